#pragma once
// The trace log: the system's diagnostic channel.
//
// Every routine opens a frame with its trace number and name when it starts and closes it at
// every return (use TraceFrame so that every return closes it). While a frame is open and its
// trace number is switched on, the routine writes labelled value lines into the log. An error
// reported with traceError under the innermost frame's own number is written whatever the
// switch, and releases that frame's later lines until the frame closes or a routine it calls
// returns. Trace number n uses switch n modulo 65536; all switches start off. Every line is
// flushed at once. One global state per process; not reentrant.

#include <cstdint>

#include "platform/clock.h"

// Stage figures. Trace number kTraceStageFigures belongs to no routine: switched on
// ("debugflagon=9000"), every frame of depth 1 to kTraceFigureDepth (the entry point's stages and
// the stage drivers they call) writes one line when it closes, whatever its own switch:
//   "*%s* %2d  Figures\tstart %.3f  elapse %.3f  peak %.1f MB\n"
// with its name and depth, the seconds since the run started at which it opened, the seconds it
// was open and the peak resident size of the process while it was open (0.0 when the system does
// not tell it). Such a frame resets the process's peak when it opens, so that its own peak is
// measured; the peaks of the frames around it still count what came before. traceWriteRunEnd
// writes the same line for the whole run (empty name, depth 0, start 0.000) before the run end
// line. Times come from a steady clock, not from the clock of the other lines.
constexpr int kTraceStageFigures = 9000;
constexpr int kTraceFigureDepth = 2;

// Starts the facility for the run: resets the progress state, clears every switch, opens
// (truncating) the progress file when progressPath is non-empty and the log file (logPath, or
// "dbgSnapFile.txt" in the current folder when logPath is null or empty), writes the log's run
// start line and the progress file's header. Returns 0; a log that cannot be created is
// reported once on standard error and tried again at the next line.
int traceOpen(const char* progressPath, const char* logPath);

// Opens a frame for the routine `name` with trace number id (names are cut to 63 characters).
void traceStart(int id, const char* name);
// Closes the innermost frame; does nothing when no frame is open.
void traceEnd();

// One labelled value line under the innermost frame (labels end in "=", e.g. "npoly=").
void traceText(const char* label, const char* text);
void traceInt(const char* label, int value);
void traceReal(const char* label, double value);
// The same for a double written with 15 significant digits ("*%s* %2d\t<%s>   %23.15g\n").
void traceRealLong(const char* label, double value);
// A labelled list of n values, five per line; n <= 0 writes only the header.
void traceIntArray(const char* label, const int* values, int n);
void traceRealArray(const char* label, const double* values, int n);
// A labelled list of n points, x y z consecutive.
void tracePoints(const char* label, const double* points, int n);

// Reports status code `code` of the routine with trace number id; writes only when id is the
// innermost frame's number.
void traceError(int id, int code);

// How many lines routines have asked the log to write so far (frame, value, error and figures
// lines), counted whether or not the log could take them. A stretch of work that leaves it
// unchanged wrote nothing, so repeating the same work under the same switches writes nothing
// either: callers use it to skip such a repeat without changing the log.
int64_t traceLineRequests();

// Whether a value line written now would be asked for: the innermost frame is switched on or
// carries an error mark.
bool traceValueLinesOn();

// Switch trace number id on or off (negative numbers are ignored).
void traceOn(int id);
void traceOff(int id);

// Writes the run end line with the seconds since the run started, when the log is open; with the
// stage figures switched on, the run's figures line before it.
void traceWriteRunEnd();
// Closes the log file (the progress file is closed by progressWriteEnd).
void traceClose();

// Opens a frame on construction and closes it on destruction, so every return closes it.
class TraceFrame {
  public:
    TraceFrame(int id, const char* name) { traceStart(id, name); }
    ~TraceFrame() { traceEnd(); }
    TraceFrame(const TraceFrame&) = delete;
    TraceFrame& operator=(const TraceFrame&) = delete;
};

// --- Shared with the progress file ---

// Clock seconds and local time as the facility sees them (the system clock unless a test has
// installed its own).
int64_t traceClockSeconds();
LocalTime traceLocalNow();
// Clock seconds at which the run started (traceOpen); 0 before it.
int64_t traceRunStartTime();
// The current date text "%4d/%2d/%2d", as last formatted by traceOpen or a Start/End line.
const char* traceDateText();

// --- For tests ---

// Closes both files and returns the facility (and the progress state) to its state before
// traceOpen: depth 0, every switch off, no paths.
void traceReset();
// Installs a clock for tests: seconds() gives the clock seconds, localNow() the local time.
// Null pointers restore the system clock.
void traceSetClock(int64_t (*seconds)(), LocalTime (*localNow)());
