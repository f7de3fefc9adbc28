#pragma once
// The independent readers of CAD files in tests/oracle: OpenCASCADE DRAW (occt-draw, run on the
// folder's check.tcl) and the text-level checker filecheck.py. A test that needs one of them
// fails with the reason when its tool is not installed (scripts/deps.sh test installs both).

#include <string>

// What occt-draw reports on a file.
struct OcctReport {
    bool loaded = false;  // the file loaded and gave a shape
    int vertices = -1;    // nbshapes counts
    int edges = -1;
    int faces = -1;
    int shells = -1;
    int solids = -1;
    bool valid = false;  // checkshape: "This shape seems to be valid"
    int freeEdges = -1;  // sewing at the first tolerance: free edges
    std::string output;  // the whole output, for messages
};

// Why the oracle cannot run here ("" when it can): occt-draw is not installed.
std::string occtUnavailableReason();
// Why the text checker cannot run here ("" when it can).
std::string fileCheckUnavailableReason();

// Reads path (format "step" or "iges") with occt-draw and fills *report. Returns false when the
// tool could not be run at all.
bool occtCheckFile(const std::string& path, const char* format, OcctReport* report);

// The volume (vprops) and the area (sprops) of the shape occt-draw reads from path (format
// "step" or "iges"; an IGES file is read as the compound of its faces). Returns false when the
// tool could not be run or printed no values; *output gets what it printed.
bool occtMassProps(const std::string& path, const char* format, double* volume, double* area,
                   std::string* output);

// Runs filecheck.py on path: *issues gets the number of issues it names and *json its whole
// report. Returns false when the checker could not be run.
bool fileCheckFile(const std::string& path, int* issues, std::string* json);
