#pragma once
// Runs the built quillon program in a folder and collects what it printed, for end-to-end
// tests of the entry point.

#include <map>
#include <string>
#include <vector>

#include "tests/support/oracle.h"
#include "tests/support/tempdir.h"

struct ProgramResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the quillon binary with args (argv[1]...) in folder.
ProgramResult runQuillon(const std::string& folder, const std::vector<std::string>& args);

// The path the quillon binary was started with (its argv[0]).
std::string quillonBinary();

// The value lines of the frame `name` at depth 1 in a log text, in order: label (without the
// angle brackets) and the value text with its padding removed.
std::vector<std::pair<std::string, std::string>> frameValues(const std::string& log,
                                                             const std::string& name);

// The same as a map from label to value (the last line of a label wins).
std::map<std::string, std::string> frameValueMap(const std::string& log, const std::string& name);

// The folder of the test data files of tests/app.
std::string appTestData(const std::string& name);

// The run's quillon.iges and quillon.step in dir as an independent kernel reads them, for a
// converted box [0,x] x [0,y] x [0,z] (size: x, y, z): six valid faces each that sew without a
// free edge, lie on the box's faces (points of the box within 0.01 mm of them) and enclose its
// volume (within 0.1 %), which surfaces left in their region frames cannot. Fails the test when
// the kernel is not available. *step (when given) gets the STEP file's report.
void expectClosedBox(const TempDir& dir, const double size[3], OcctReport* step = nullptr);
