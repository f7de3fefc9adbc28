#pragma once
// Shell grouping: the surfaces of the bound model gathered into shells (connected groups of
// surfaces sharing lines), numbered by decreasing face count, each marked closed or open and
// graded by how well its faces are bound (the gaps between loop curves and line curves). The
// STEP export chooses its conformance class and writes one surface model or solid per shell
// from the result.

#include <vector>

#include "brep/model.h"
#include "brep/shell.h"
#include "bspline/records.h"
#include "runtime/params.h"

// Fills *shell (trace number 26560) from the bound model: the initial shells
// (srfit3GenInitShellMap), the final shells with their patterns by sub.extrashell
// (srfit3GenShellMap, every surface usable), then per shell the gap check
// (srfit3CheckGapInShell over the run's numsurf trimmed surfaces tbsf and their flags) and its
// bindclass: 2 when every face is bound and the largest gap is within sub.jointol, 1 when some
// face is bound, else 0. topolevel and geomlevel are kept. Logs "extrashell=", "jointol=",
// "numshell=", per shell "ishell=", "bindclass=", "bindval=", "numbind=", "maxval=". Returns 0;
// the status of srfit3AlcShellData; or that of srfit3GenShellMap.
int exportGenShellMap(const SubParam& sub, int numsurf, const std::vector<unsigned char>& surfflags,
                      const std::vector<TrimSurface>& tbsf, const ModelData& model,
                      ShellData* shell);

// The initial shells (trace number 26560): the connected groups of flagged surfaces sharing
// lines (a line connects at most the first four surfaces whose loops use it), grown breadth
// first from the lowest-numbered surface without a shell, then renumbered by decreasing face
// count (ties keep their order). *shellmap gets numsurf + 1 entries, 0 for an unflagged surface.
// Logs "shell=", "ishell=", "numdef=", "numshell=", "numface=". Returns 0.
int srfit3GenInitShellMap(const ModelData& model, int* nshell, std::vector<int>* shellmap);

// The final shells into shell->numshell and shell->surfshell (trace number 26560), whose arrays
// the caller allocated: extrashell 0 one open shell per surface of an initial shell, in surface
// order; 1 the initial shells; 2 the initial shells that hold a usable surface (usable[s] not
// negative), renumbered in order; any other value nothing (numshell stays 0). For 1 and 2 the
// patterns follow (srfit3CalcShellPattern). Logs "ishell=", "   numface=", "numok=", "mshell=".
// Returns 0 or the status of srfit3CalcShellPattern.
int srfit3GenShellMap(const ModelData& model, int extrashell, const std::vector<int>& usable,
                      int nshell, const std::vector<int>& initmap, ShellData* shell);

// The pattern of shells 1..nshell of surfshell into pattern[1..nshell] (trace number 26560): 1
// when every surface of the shell is fully shared (srfit3CalcSurfBoundMap) and the shell is
// closed (srfit3CheckClosedShell), else -1. Logs "ishell=", "numclose=", "numopen=". Returns 0.
int srfit3CalcShellPattern(const ModelData& model, int nshell, const std::vector<int>& surfshell,
                           std::vector<int>* pattern);

// Per flagged surface of the model (trace number 26246): 1 when at least one curve of its loops
// lies on a line used by two bounds and none lies on another line, else -1; 0 for an unflagged
// surface. *mark gets numsurf + 1 entries. Returns 0.
int srfit3CalcSurfBoundMap(const ModelData& model, std::vector<int>* mark);

// Whether shell ishell is closed (trace number 26560): *closed 1 when no loop of its surfaces has
// a curve without a neighbouring surface or with a neighbour outside the shell, else -1. Returns 0.
int srfit3CheckClosedShell(int ishell, const std::vector<int>& surfshell, const ModelData& model,
                           int* closed);

// The gap check of shell ishell (trace number 26817): for every surface of the shell that the
// run's flags mark, each loop curve whose neighbour lies in the shell is paired with its line's
// curve (turned to the curve's direction) by srfit3CheckPairZone and measured by
// srfit3CalcGapPairCurve over the zones found. A pair counts as measured when the check succeeds
// (and, for a whole or partial pair, the measure too) and as good only for a whole pair; a pair
// that does not pair at all is measured but not good and no gap is taken on its empty zones.
// bindflag[s] is 1 when every measured pair is good (also when none was measured) and maxgap[s]
// the largest gap. A loop whose curve count differs from its list, or a curve whose line differs
// from its list entry, is logged and left out. Both outputs get numsurf + 1 entries (the model's
// surface count), cleared first. Returns 0.
int srfit3CheckGapInShell(int ishell, const std::vector<int>& surfshell, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          const std::vector<TrimSurface>& tbsf, const ModelData& model,
                          std::vector<int>* bindflag, std::vector<double>* maxgap);
