#pragma once
// The whole program, or its floor, run as a child process by the benchmarks that measure it from
// outside: wall time, peak resident size and exit status.

#include <string>
#include <vector>

// What one child run gave.
struct BenchChild {
    double seconds = 0.0;  // wall time
    double peakMB = 0.0;   // peak resident size of the child (ru_maxrss), MB
    int status = -1;       // exit status; -1 when it could not be run or did not exit
};

// Runs args (args[0] the program's path) in folder dir with standard output to outPath and,
// when errPath is not empty, standard error to errPath (else to this process's).
BenchChild benchRunChild(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& outPath, const std::string& errPath = "");

// What a run's STEP file holds: its faces (the count of "ADVANCED_FACE(") and its class, told by
// the representation the writer chose: 6 with ADVANCED_BREP_SHAPE_REPRESENTATION (manifold solid
// B-reps), 4 with MANIFOLD_SURFACE_SHAPE_REPRESENTATION (shell-based surface models of open or
// closed shells), 2 otherwise (one shell-based surface model per face, under the plain shape
// representation); 0 when there is no file or it is empty.
struct BenchStep {
    long faces = 0;
    int stepClass = 0;
};
BenchStep benchReadStep(const std::string& path);
