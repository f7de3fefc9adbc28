#include "runtime/trace.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "runtime/progress.h"

namespace {

constexpr int kSwitchCount = 65536;
constexpr int kNameSize = 64;  // names are cut to kNameSize - 1 characters

struct TraceItem {
    int on;         // switch state of the frame's trace number when it opened
    int64_t start;  // clock seconds when the frame opened
    int id;         // trace number
    char name[kNameSize];
};

// The stage figures of one stack entry (see kTraceStageFigures), beside the frame stack.
struct FrameFigures {
    bool on;         // the frame writes its figures line when it closes
    double start;    // steady-clock seconds when the frame opened
    int64_t peakKB;  // highest peak resident size seen before a reset inside the frame, -1 none
};

enum : int { kStateOn = 1, kStateError = 2 };

struct TraceState {
    unsigned char switches[kSwitchCount];
    std::vector<TraceItem> stack;       // entry 0 is the run itself
    std::vector<FrameFigures> figures;  // one per stack entry
    int depth;
    int current;  // kStateOn / kStateError bits of the innermost frame
    std::string logPath;
    FILE* log;
    bool logEverOpened;    // a later reopen appends rather than truncates
    bool logFailReported;  // a log that cannot be created is reported once
    char date[32];
    int64_t (*clockSeconds)();
    LocalTime (*localNow)();
    int64_t requests;  // lines asked for (traceLineRequests)
};

LocalTime systemLocalNow() {
    return platformLocalTime(platformClockSeconds());
}

TraceState& state() {
    static TraceState s = [] {
        TraceState t{};
        t.stack.resize(1024);
        t.figures.resize(1024);
        t.clockSeconds = platformClockSeconds;
        t.localNow = systemLocalNow;
        return t;
    }();
    return s;
}

TraceItem& top() {
    return state().stack[static_cast<size_t>(state().depth)];
}

void formatDate(const LocalTime& t) {
    std::snprintf(state().date, sizeof state().date, "%4d/%2d/%2d", t.year, t.month, t.day);
}

// Opens the log when it is not open and its path is known. Returns whether it is open.
bool openLog() {
    TraceState& s = state();
    if (s.log != nullptr) return true;
    if (s.logPath.empty()) return false;
    s.log = std::fopen(s.logPath.c_str(), s.logEverOpened ? "a" : "w");
    if (s.log == nullptr) {
        if (!s.logFailReported) {
            std::fprintf(stderr, "Cannot create the log file %s\n", s.logPath.c_str());
            s.logFailReported = true;
        }
        return false;
    }
    s.logEverOpened = true;
    return true;
}

void flushLog() {
    std::fflush(state().log);
}

void closeLog() {
    TraceState& s = state();
    if (s.log != nullptr) std::fclose(s.log);
    s.log = nullptr;
}

// Whether value lines are written now: the innermost frame is on or carries an error mark, and
// the log is open (opened on demand).
bool valueLinesOn() {
    if (state().current == 0) return false;
    state().requests += 1;
    return openLog();
}

bool figuresOn() {
    return state().switches[kTraceStageFigures] != 0;
}

// Starts the figures of the frame at depth: the peak so far goes to every frame around it,
// then the process's peak is reset so that it counts from here.
void startFigures(int depth) {
    TraceState& s = state();
    const int64_t peak = platformPeakResidentKB();
    for (int d = 0; d < depth; d++) {
        FrameFigures& f = s.figures[static_cast<size_t>(d)];
        if (peak > f.peakKB) f.peakKB = peak;
    }
    platformResetPeakResident();
    FrameFigures& f = s.figures[static_cast<size_t>(depth)];
    f.on = true;
    f.start = platformSteadySeconds();
    f.peakKB = -1;
}

// Writes the figures line of the frame at depth under name, when the log is open or can be.
void writeFigures(int depth, const char* name) {
    TraceState& s = state();
    s.requests += 1;
    const FrameFigures& f = s.figures[static_cast<size_t>(depth)];
    int64_t peak = platformPeakResidentKB();
    if (f.peakKB > peak) peak = f.peakKB;
    if (peak < 0) peak = 0;
    const double now = platformSteadySeconds();
    const double start = f.start - s.figures[0].start;
    if (!openLog()) return;
    std::fprintf(s.log, "*%s* %2d  Figures\tstart %.3f  elapse %.3f  peak %.1f MB\n", name, depth,
                 start, now - f.start, static_cast<double>(peak) / 1024.0);
    flushLog();
}

}  // namespace

int traceOpen(const char* progressPath, const char* logPath) {
    TraceState& s = state();
    closeLog();
    s.current = 0;
    s.depth = 0;
    s.logPath = (logPath != nullptr && logPath[0] != '\0') ? logPath : "dbgSnapFile.txt";
    s.logEverOpened = false;
    s.logFailReported = false;
    std::memset(s.switches, 0, sizeof s.switches);
    progressStartRun(progressPath != nullptr ? progressPath : "");

    LocalTime now = s.localNow();
    formatDate(now);
    if (openLog()) {
        std::fprintf(s.log, "\n/////Start LogPrint  <%2d>\t%s  %2d:%2d:%2d\n", 0, s.date, now.hour,
                     now.minute, now.second);
        flushLog();
    }
    TraceItem& run = s.stack[0];
    run.on = 0;
    run.start = s.clockSeconds();
    run.id = 0;
    run.name[0] = '\0';
    s.figures[0] = FrameFigures{false, platformSteadySeconds(), -1};
    progressWriteHeader();
    return 0;
}

void traceStart(int id, const char* name) {
    TraceState& s = state();
    s.depth += 1;
    if (static_cast<size_t>(s.depth) >= s.stack.size()) {
        s.stack.resize(s.stack.size() * 2);
        s.figures.resize(s.stack.size());
    }
    s.figures[static_cast<size_t>(s.depth)].on = false;
    if (s.depth <= kTraceFigureDepth && figuresOn()) startFigures(s.depth);
    TraceItem& item = top();
    item.on = (id >= 0 && s.switches[id % kSwitchCount] != 0) ? 1 : 0;
    item.start = s.clockSeconds();
    item.id = id;
    std::strncpy(item.name, name != nullptr ? name : "", kNameSize - 1);
    item.name[kNameSize - 1] = '\0';
    s.current = item.on;
    if (item.on == 1) s.requests += 1;
    if (item.on == 1 && openLog()) {
        LocalTime now = s.localNow();
        formatDate(now);
        std::fprintf(s.log, "\n*%s* %2d  Start\t%s  %2d:%2d:%2d\n", item.name, s.depth, s.date,
                     now.hour, now.minute, now.second);
        flushLog();
    }
}

void traceEnd() {
    TraceState& s = state();
    if (s.depth <= 0) return;
    const TraceItem& item = top();
    if (s.figures[static_cast<size_t>(s.depth)].on) writeFigures(s.depth, item.name);
    if (s.current != 0) s.requests += 1;
    if (s.current != 0 && s.log != nullptr) {
        LocalTime now = s.localNow();
        formatDate(now);
        std::fprintf(s.log, "*%s* %2d  End\t%s  %2d:%2d:%2d\telapse  %5d\n", item.name, s.depth,
                     s.date, now.hour, now.minute, now.second,
                     static_cast<int>(s.clockSeconds() - item.start));
        flushLog();
    }
    s.depth -= 1;
    s.current = top().on;
}

void traceText(const char* label, const char* text) {
    if (!valueLinesOn()) return;
    TraceState& s = state();
    std::fprintf(s.log, "*%s* %2d\t<%s>  %s\n", top().name, s.depth, label, text);
    flushLog();
}

void traceInt(const char* label, int value) {
    if (!valueLinesOn()) return;
    TraceState& s = state();
    std::fprintf(s.log, "*%s* %2d\t<%s>  %10d\n", top().name, s.depth, label, value);
    flushLog();
}

void traceReal(const char* label, double value) {
    if (!valueLinesOn()) return;
    TraceState& s = state();
    std::fprintf(s.log, "*%s* %2d\t<%s>  %20.8f\n", top().name, s.depth, label, value);
    flushLog();
}

void traceRealLong(const char* label, double value) {
    if (!valueLinesOn()) return;
    TraceState& s = state();
    std::fprintf(s.log, "*%s* %2d\t<%s>   %23.15g\n", top().name, s.depth, label, value);
    flushLog();
}

namespace {

template <typename T>
void writeArray(const char* label, const T* values, int n, const char* valueFormat) {
    if (!valueLinesOn()) return;
    TraceState& s = state();
    std::fprintf(s.log, "*%s* %2d\t<%s> \n", top().name, s.depth, label);
    for (int first = 0; first < n; first += 5) {
        std::fprintf(s.log, "\t%5d)", first);
        for (int i = first; i < n && i < first + 5; i++)
            std::fprintf(s.log, valueFormat, values[i]);
        std::fputs("\n", s.log);
    }
    flushLog();
}

}  // namespace

void traceIntArray(const char* label, const int* values, int n) {
    writeArray(label, values, n, "\t%10d");
}

void traceRealArray(const char* label, const double* values, int n) {
    writeArray(label, values, n, "\t%15.7f");
}

void tracePoints(const char* label, const double* points, int n) {
    if (!valueLinesOn()) return;
    TraceState& s = state();
    std::fprintf(s.log, "*%s* %2d\t<%s> \n", top().name, s.depth, label);
    for (int i = 0; i < n; i++) {
        std::fprintf(s.log, "\t%5d)\t%20.10f\t%20.10f\t%20.10f\n", i, points[3 * i],
                     points[3 * i + 1], points[3 * i + 2]);
    }
    flushLog();
}

void traceError(int id, int code) {
    TraceState& s = state();
    const TraceItem& item = top();
    if (id != item.id) return;
    s.current |= kStateError;
    s.requests += 1;
    if (!openLog()) return;
    std::fprintf(s.log, "***********Error occured  %s  %10d\n", item.name, code);
    flushLog();
}

int64_t traceLineRequests() {
    return state().requests;
}

bool traceValueLinesOn() {
    return state().current != 0;
}

void traceOn(int id) {
    if (id >= 0) state().switches[id % kSwitchCount] = 1;
}

void traceOff(int id) {
    if (id >= 0) state().switches[id % kSwitchCount] = 0;
}

void traceWriteRunEnd() {
    TraceState& s = state();
    s.requests += 1;
    if (s.log == nullptr) return;
    if (figuresOn()) writeFigures(0, "");
    LocalTime now = s.localNow();
    std::fprintf(s.log, "/////End LogPrint  <%2d>\t%s  %2d:%2d:%2d\telapse  %10d\n", s.depth,
                 s.date, now.hour, now.minute, now.second,
                 static_cast<int>(s.clockSeconds() - s.stack[0].start));
    flushLog();
}

void traceClose() {
    closeLog();
}

int64_t traceClockSeconds() {
    return state().clockSeconds();
}

LocalTime traceLocalNow() {
    return state().localNow();
}

int64_t traceRunStartTime() {
    return state().stack[0].start;
}

const char* traceDateText() {
    return state().date;
}

void traceReset() {
    TraceState& s = state();
    closeLog();
    progressReset();
    std::memset(s.switches, 0, sizeof s.switches);
    s.stack.assign(1024, TraceItem{});
    s.figures.assign(1024, FrameFigures{});
    s.depth = 0;
    s.current = 0;
    s.logPath.clear();
    s.logEverOpened = false;
    s.logFailReported = false;
    s.date[0] = '\0';
}

void traceSetClock(int64_t (*seconds)(), LocalTime (*localNow)()) {
    state().clockSeconds = seconds != nullptr ? seconds : platformClockSeconds;
    state().localNow = localNow != nullptr ? localNow : systemLocalNow;
}
