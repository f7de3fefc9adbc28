#pragma once
// The run of one conversion, from the command line to the end lines of the log and the
// progress file.

// Runs the converter with the command line (argv[1]: the parameter file, default
// "quillon.txt" in the current folder; argv[2] exactly "snap" with three arguments prints the
// run's paths and its status on standard output). Returns the run status: 0 on success; 1 when
// the parameter file cannot be opened ("Cannot open %s\n" on standard output), holds a line
// longer than 1 MB, or a setting is refused after the parameter dump (zmainCheckSysParam; the
// message on standard error); otherwise the status of the mesh reading or of the mesh generator.
int zmainRun(int argc, const char* const* argv);
