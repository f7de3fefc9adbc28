#pragma once
// The shells of the bound model: which surfaces form a shell, whether each shell is closed and
// how well its faces are bound. The shell pass fills the record; the STEP export reads it to
// choose its conformance class and to write one surface model or solid per shell.

#include <vector>

// The shell map of a model. Shells are numbered from 1; entry 0 of the per-shell arrays is
// unused. A record whose every field is 0 (as default-constructed) stands for "no shells".
struct ShellData {
    int topolevel = 0;           // 1 when the shell pass found no topological error, else 0
    int geomlevel = 0;           // 1 when it found no geometric error and the gaps are small
    int numshell = 0;            // number of shells
    std::vector<int> pattern;    // numshell + 1: 1 closed shell, -1 open shell
    std::vector<int> bindclass;  // numshell + 1: 0 no face bound, 1 some, 2 all within jointol
    std::vector<int> surfshell;  // numsurf + 1: shell of each surface, 0 for none
};

// Allocates the arrays of the shell map (trace number 26560): pattern and bindclass with
// shellroom + 1 zeroed entries (room for shells 1 to shellroom), surfshell with numsurf + 1.
// numshell becomes 0 (the grouping sets it); topolevel and geomlevel are kept. Returns 0; 1
// when a count is negative; 2 when memory runs out (the arrays are then left empty).
int srfit3AlcShellData(int shellroom, int numsurf, ShellData* shell);

// Releases the arrays and zeroes the record (trace number 26560). Returns 0.
int srfit3FreShellData(ShellData* shell);
