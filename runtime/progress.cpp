/*
 * Writes a progress log, one line per pipeline step from 1 to 100, giving the step's position in
 * thousandths, elapsed seconds, the estimated total, elapsed as a percentage of it, and the time
 * of day. One static state holds the path, the open file, the weight and the last estimate.
 * progressStartRun resets that state and opens the file, the step and loop writers append lines
 * and reopen the file if it is closed, and progressWriteEnd writes END and closes it. From step 15
 * on, the total is extrapolated from elapsed time unless progressFixTotalTime has fixed it.
 */
#include "runtime/progress.h"

#include <cstdio>
#include <string>

#include "runtime/trace.h"

namespace {

// Front-loaded table for small meshes, thousandths per step 0..100.
constexpr int kTableB[101] = {
    0,   10,  20,  30,  40,  50,  60,  71,  82,  93,  104, 124, 144, 164, 184, 204, 224,
    244, 264, 284, 302, 320, 338, 356, 374, 390, 406, 422, 438, 454, 468, 482, 496, 510,
    524, 536, 548, 560, 572, 584, 595, 606, 617, 628, 639, 650, 660, 670, 680, 690, 700,
    709, 718, 727, 736, 744, 752, 760, 768, 776, 783, 790, 797, 804, 811, 818, 825, 832,
    839, 846, 852, 858, 864, 870, 876, 882, 888, 894, 900, 906, 911, 916, 921, 926, 931,
    936, 941, 946, 951, 956, 961, 965, 969, 973, 977, 981, 985, 989, 993, 997, 1000};

struct ProgressState {
    std::string path;
    FILE* file = nullptr;
    // Blend factor for progressThousandths: 1.0 gives the linear 10 per step, 0.0 gives kTableB.
    double weight = 1.0;
    int fixedTotal = 0;    // 1 when out.maxtime fixes the estimate
    int lastEstimate = 0;  // seconds
};

ProgressState& state() {
    static ProgressState s;
    return s;
}

bool openOnDemand() {
    ProgressState& s = state();
    if (s.file == nullptr) progressReopen();
    return s.file != nullptr;
}

// The rate is elapsed time as a percentage of the estimate, and 0 while no estimate exists. Each
// line is flushed so the file can be read during the run.
void writeLine(int step, int elapsed, int estimate, const char* name, int substep) {
    ProgressState& s = state();
    double rate = estimate > 0 ? elapsed * 100.0 / estimate : 0.0;
    LocalTime now = traceLocalNow();
    std::fprintf(s.file, "TRACE@%05d  %10d sec  %10d  %10.5lf  %s  %2d:%2d:%2d  %s %3d\n",
                 progressThousandths(step, s.weight), elapsed, estimate, rate, traceDateText(),
                 now.hour, now.minute, now.second, name, substep);
    std::fflush(s.file);
}

// Seconds since the run started; 0 before the trace log has set the start time (a progress step
// written before it would otherwise count from the clock's origin and overflow the estimate).
int elapsedSeconds() {
    if (traceRunStartTime() == 0) return 0;
    return static_cast<int>(traceClockSeconds() - traceRunStartTime());
}

}  // namespace

// Step is clamped to 0..100 before indexing the table. For example, step 10 gives a=100 and b=104,
// so weight 1.0 yields 100, weight 0.5 yields 102 and weight 0.0 yields 104.
int progressThousandths(int step, double weight) {
    step = step < 0 ? 0 : (step > 100 ? 100 : step);
    int a = 10 * step;
    int b = kTableB[step];
    return static_cast<int>(b + (a - b) * weight);
}

void progressWriteStep(int step, const char* name, int substep) {
    ProgressState& s = state();
    // A set path with a closed file (as after progressWriteEnd) reopens it with "w", which starts
    // the file anew.
    if (!s.path.empty() && s.file == nullptr) progressReopen();
    if (step < 1 || step > 100) return;
    int elapsed = elapsedSeconds();
    int estimate = s.lastEstimate;
    if (s.fixedTotal == 0 && step >= 15) {
        // Linear extrapolation: elapsed 30 s at step 20 gives 30 + 1.5 × 80 = 150. Before step 15
        // the previous estimate is kept.
        estimate = elapsed + static_cast<int>((static_cast<double>(elapsed) / step) * (100 - step));
        s.lastEstimate = estimate;
    }
    if (s.file != nullptr) writeLine(step, elapsed, estimate, name, substep);
}

void progressWriteLoop(int first, int last, int count, int item, const char* name) {
    ProgressState& s = state();
    int span = last - first + 1;
    if (span <= 0) return;
    // Items per step. With first 40, last 49 and count 100, per is 10: item 1 maps to 40, item 100
    // to 49, item 21 to 42, and item 22 writes nothing.
    int per = count / span;
    if (per == 0) return;
    int step;
    if (item == 1) {
        step = first;
    } else if (item == count) {
        step = last;
    } else if ((item - 1) % per == 0) {
        step = first + (item - 1) / per;
        // Middle items that land on first or last are dropped so those steps are not written
        // twice.
        if (!(first < step && step < last)) return;
    } else {
        return;
    }
    if (step == 0) return;
    if (!openOnDemand()) return;
    int elapsed = elapsedSeconds();
    int estimate = s.lastEstimate;
    if (s.fixedTotal == 0 && step >= 15) {
        estimate = elapsed + static_cast<int>(static_cast<double>(elapsed) / step) * (100 - step);
        s.lastEstimate = estimate;
    }
    writeLine(step < 1 ? 1 : step, elapsed, estimate, name, 1);
}

void progressReopen() {
    ProgressState& s = state();
    if (s.path.empty()) return;
    // Any open file is closed before the path is opened again.
    if (s.file != nullptr) std::fclose(s.file);
    s.file = std::fopen(s.path.c_str(), "w");
}

void progressSetWeight(double weight) {
    state().weight = weight;
}

void progressFixTotalTime(int seconds) {
    // With fixedTotal set, both writers stop extrapolating and keep this value as the estimate.
    state().fixedTotal = 1;
    state().lastEstimate = seconds;
}

void progressWriteEnd() {
    ProgressState& s = state();
    if (s.file == nullptr) return;
    std::fputs("END\n", s.file);
    std::fflush(s.file);
    std::fclose(s.file);
    s.file = nullptr;
}

void progressStartRun(const char* path) {
    progressReset();
    state().path = path;
    progressReopen();
}

void progressWriteHeader() {
    ProgressState& s = state();
    if (s.file == nullptr) return;
    std::fprintf(s.file,
                 "START\t       Elapsed-Time    Max-Time\t   (Rate %%)\tDate\t  Time\t     "
                 "Function_Name\n");
    std::fflush(s.file);
}

void progressReset() {
    ProgressState& s = state();
    if (s.file != nullptr) std::fclose(s.file);
    // Restores an empty path, weight 1.0 and no fixed total after closing the file.
    s = ProgressState{};
}
