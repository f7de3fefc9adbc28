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

// What a run's STEP file holds: its faces (the count of "ADVANCED_FACE(") and its class (6 with
// MANIFOLD_SOLID_BREP, 4 with SHELL_BASED_SURFACE_MODEL, 2 otherwise, also without a file).
struct BenchStep {
    long faces = 0;
    int stepClass = 2;
};
BenchStep benchReadStep(const std::string& path);
