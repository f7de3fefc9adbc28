#pragma once
// The progress file: lets another program follow a run. The run is divided into 100 steps;
// each report writes one line with the progress in thousandths, the elapsed and the estimated
// total seconds, the rate, the date and time, the reporting routine and a sub-step number.
// The thousandths mix a front-loaded table (small meshes) and a linear one by a weight that
// grows with the facet count. Started by traceOpen; one global state per process.

// Reports step 1..100 for the routine `name` with the caller's sub-step number; other steps
// write nothing. Opens the file on demand.
void progressWriteStep(int step, const char* name, int substep);

// Reports item `item` (from 1) of `count` items spread over steps first..last, sub-step 1.
// Fewer items than steps report nothing; the first item reports `first`, the last item `last`,
// and every per-th item in between the steps strictly between.
void progressWriteLoop(int first, int last, int count, int item, const char* name);

// Opens (truncating) the progress file when its path is non-empty.
void progressReopen();

// Sets the weight of the linear table: facet count / 300000.0 below 300000 facets, else 1.0.
void progressSetWeight(double weight);
// Fixes the estimated total time (seconds) that every later line reports.
void progressFixTotalTime(int seconds);
// The thousandths of step s at weight w: B[s] + (A[s] - B[s]) * w, truncated toward zero;
// s is clamped to 0..100.
int progressThousandths(int step, double weight);

// Writes "END\n" to the progress file, flushes and closes it.
void progressWriteEnd();

// Used by traceOpen: resets the state (weight 1.0, no fixed total, last estimate 0), takes the
// path, opens the file truncating it when the path is non-empty.
void progressStartRun(const char* path);
// Used by traceOpen: writes the header line when the file is open.
void progressWriteHeader();
// Closes the file and clears the path and state (tests).
void progressReset();
