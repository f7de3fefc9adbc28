#pragma once
// The run of one conversion, from the command line to the end lines of the log and the
// progress file: parameters, mesh, mesh generator, surface generator, colours, IGES and STEP
// export, shell pass with the second export, release.

#include "app/surfgen.h"

// Runs the converter with the command line (argv[1]: the parameter file, default
// "quillon.txt" in the current folder; argv[2] exactly "snap" with three arguments prints the
// run's paths and its status on standard output). Returns the run status: 0 on success (also
// while the surface generator has no region stage: the run then ends after the generator's
// region step without surfaces and without CAD files); 1 when the parameter file cannot be
// opened ("Cannot open %s\n" on standard output), holds a line longer than 1 MB, or a setting is
// refused after the parameter dump (zmainCheckSysParam; the message on standard error); 4 when
// the surface tables cannot be had; 65 when the files are written but the model check finds a
// face farther than 10 x genpara.maxtol from its region, more than 3 % of the mesh area
// uncovered, or a closed mesh giving open shells (the summary line on standard output and one
// warning line per problem on standard error; every completed run prints the summary); 64 when an
// IGES or STEP file the parameters ask for cannot be written (a message naming the file and the
// exporter's status on standard error; a file written with surfaces left out only warns); otherwise
// the status of the mesh reading, the mesh generator, the surface generator, the colour step or the
// shell pass. A failing run writes no "END" line.
int zmainRun(int argc, const char* const* argv);

// The same run with the given region stages of the surface generator in place of the run's own
// (superRunRegionStages), so that the steps after the region stage can run from any region map.
int zmainRunWithStages(int argc, const char* const* argv, const SurfRegionStages& stages);
