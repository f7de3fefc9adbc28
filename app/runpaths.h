#pragma once
// The command line and the run's paths. A run is named by its parameter file: its name without
// folder and last extension is the set name, which names the run's own files (output folder,
// progress file, trace log). The path keys of the parameter file say where those files live
// ("pathname="), which mesh to read ("filename=", "filetype=") and under which name the CAD
// files are written ("exportname="). Paths join with "/"; a full path starts with "/"; path
// values read from the file have every "\" turned into "/" (files written on Windows).

#include <string>

#include "runtime/genprm.h"

// Reads the command line. Without an argument (argc 1 or less) the set name is "quillon" and
// the parameter file is hostname/quillon.txt. Otherwise the first argument names the parameter
// file: with a folder in it ("/" or "\") it is used unchanged and the set name is its base name
// without the last extension; without one the parameter file is hostname/argument and the set
// name is the argument without its last extension. Returns 0.
int zmainGetArgument(int argc, const char* const* argv, const std::string& hostname,
                     std::string* setname, std::string* textname);

// A file of the run named by its set name: pathname/<setname><ending> (ending "_output" for the
// output folder, "_progress.txt" for the progress file, ".log" for the trace log).
std::string zmainRunFile(const std::string& pathname, const std::string& setname,
                         const char* ending);

// Reads the path keys of the parameter file textname. "pathname=", "filename=", "filetype=" and
// "exportname=" take the whole text after the key, without blanks in front and at the end (so
// "filename=my scan.stl" names "my scan.stl"); "exportname=" has an ending ".igs", ".iges",
// ".stp", ".step" or ".stl" cut off. A key without a value leaves its value as it was. *pathname
// comes in as the run folder to use without a "pathname=" line (empty: the current folder). Builds
// the mesh path (pathname/filename unless filename is a full path) and the IGES and STEP paths
// (pathname/exportname.iges and .step unless exportname is a full path). Defaults: filename
// "quillon.stl", filetype "binary", exportname "quillon"; without a "filename=" line that
// names a file, one warning line on standard error says so and names the mesh path read.
// Returns 0; 1 after printing "Cannot open %s\n" on standard output when the file cannot be
// opened; 1 when a line is too long (paramReadLines).
int zmainReadPathParam(const std::string& textname, std::string* pathname, std::string* meshpath,
                       std::string* filetype, std::string* igesfile, std::string* stepfile);
