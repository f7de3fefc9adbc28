/*
 * Repairs the crossing pairs of one loop by choosing fitters from a method number and the run
 * length, then writing the fitters' results into the caller's curve array. The four entry points
 * differ only in the method number they pass to reformPairs. reformPairs takes the pairs in order
 * and drops any pair that is not a valid run or that touches curves already handled. For each
 * remaining pair it asks planOf for a fitter and a fallback and runs them through runFitter into
 * one FitBuffer, and applyEntries copies a non-empty result into the loop. The inuse flags and a
 * per-call changed vector are the state that lets earlier pairs win.
 */
#include "trim/crossreform.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "numerics/index.h"
#include "runtime/trace.h"
#include "trim/curvedel.h"

// The same trace number is used as kFitTrace in curvedel.cpp, so the reform loop and its deletion
// fitters share one trace group.
static constexpr int kReformTrace = 26337;

// The fitters a method calls for a one-curve run and for a longer run.
enum class Fitter { None, Smooth, Target, Cut, DeleteCurve, DeleteAll, DeleteMin };

// Each fitter is paired with the text traced after "method=". The name is used only for tracing,
// never for dispatch.
struct MethodPlan {
    Fitter first;
    const char* firstName;
    Fitter fallback;  // Fitter::None: no fallback
    const char* fallbackName;
};

// What method `method` does with a run of numlin curves.
static MethodPlan planOf(int method, int numlin) {
    // For a one-curve run, only method 34 runs a fitter. Every other method gets Fitter::None,
    // which reformPairs treats as "clear the buffer and move on".
    if (numlin == 1) {
        if (method == 34) return {Fitter::Smooth, "smooth_curve", Fitter::DeleteAll, "delete_all"};
        return {Fitter::None, "cross_1curve", Fitter::None, ""};
    }
    switch (method) {
        case 31:
            return {Fitter::Smooth, "smooth_curve", Fitter::Target, "target_2curve"};
        case 32:
            return {Fitter::Cut, "cut_2curve", Fitter::None, ""};
        case 33:
            return {Fitter::DeleteCurve, "delete_curve", Fitter::DeleteAll, "delete_all"};
        // Only method 34 reaches the default here. It traces "delete_curve" like method 33, so the
        // trace alone does not tell DeleteMin from DeleteCurve.
        default:
            return {Fitter::DeleteMin, "delete_curve", Fitter::DeleteAll, "delete_all"};
    }
}

// Bundles the per-pair inputs so runFitter has one signature. xpara already points at this pair's
// two values, or is null.
struct MethodArgs {
    const Bsf* surf;
    const double* xpara;  // tm, tk of the pair
    double lentol;
    const double* tol;
    int ncurve;
    const Bcv* curves;
};

// Runs one fitter on the pair into buf. Returns its status.
static int runFitter(Fitter f, const MethodArgs& a, const CrossPair* pair, FitBuffer* buf) {
    switch (f) {
        case Fitter::Smooth:
            return srfit3FitSmoothingCurve(a.ncurve, a.curves, *a.surf, pair, a.tol, buf);
        case Fitter::Target:
            return srfit3FitTargetCurve(a.ncurve, a.curves, *a.surf, pair, buf);
        case Fitter::Cut:
            return srfit3FitCuttingCurve(a.ncurve, a.curves, *a.surf, pair, a.xpara, a.lentol,
                                         a.tol, buf);
        case Fitter::DeleteCurve:
            return srfit3FitDeletedCurve(a.ncurve, a.curves, *a.surf, pair, buf);
        case Fitter::DeleteAll:
            return srfit3FitDeletedAllCurve(a.ncurve, a.curves, *a.surf, pair, buf);
        case Fitter::DeleteMin:
            return srfit3FitDeletedCurveMin(a.ncurve, a.curves, *a.surf, pair, buf);
        case Fitter::None:
            break;
    }
    // reformPairs never calls runFitter with Fitter::None: plan.first is checked before the first
    // call and plan.fallback before the second.
    return srfit3FitSmoothingOneCurve(buf);
}

// Whether every curve of the run is still in use and unchanged in this call. The pair must be a
// run of the loop (positions inside it, numlin 1 .. ncurve).
static bool runIsFree(const CrossPair& p, int ncurve, const char* inuse,
                      const std::vector<char>& changed) {
    for (int i = 0; i < p.numlin; i++) {
        // Walks the run with wraparound. For example, with ncurve 5, mcurve 3 and numlin 3, the
        // positions are 3, 4 and 0.
        const int c = (p.mcurve + i) % ncurve;
        // A cleared inuse flag means an earlier pair removed the curve, and a changed mark means
        // an earlier pair replaced it in this call.
        if (inuse[c] == 0 || changed[at(c)] != 0) return false;
    }
    return true;
}

// Must be checked before runIsFree, because the modulo in runIsFree keeps positions inside the
// arrays only when mcurve is non-negative.
static bool isRunOfLoop(const CrossPair& p, int ncurve) {
    return p.mcurve >= 0 && p.mcurve < ncurve && p.kcurve >= 0 && p.kcurve < ncurve &&
           p.numlin >= 1 && p.numlin <= ncurve;
}

// Applies the fitter's entries to the loop: keep 1 moves the entry's curve into its position
// (the old curve released) and marks it changed, keep 0 takes the curve out of the loop.
static void applyEntries(FitBuffer* buf, int ncurve, char* inuse, Bcv* curves,
                         std::vector<char>* changed) {
    for (int l = 0; l < buf->numbuf; l++) {
        const int pos = buf->index[at(l)];
        // An entry whose position lies outside the loop is ignored rather than rejected.
        if (pos < 0 || pos >= ncurve) continue;
        if (buf->keep[at(l)] != 0) {
            // The old curve is freed before the move. The buffer slot is then reset to an empty
            // Bcv, so the buffer no longer holds any part of the moved curve.
            cagdFreBcv(&curves[pos]);
            curves[pos] = std::move(buf->curve[at(l)]);
            buf->curve[at(l)] = Bcv{};
            (*changed)[at(pos)] = 1;
        } else {
            // A removed curve stays in the array; only its flag drops, which also makes runIsFree
            // reject any later pair containing it.
            inuse[pos] = 0;
        }
    }
}

// The method loop shared by the four routines.
static int reformPairs(int method, const Bsf& surf, int npair, const CrossPair* pairs,
                       const double* xpara, double lentol, const double tol[2], int* nreformed,
                       int ncurve, char* inuse, Bcv* curves) {
    *nreformed = 0;
    // If any input is empty, the call returns 0 with *nreformed set to 0 and leaves the loop
    // untouched.
    if (npair <= 0 || pairs == nullptr || ncurve <= 0 || inuse == nullptr || curves == nullptr)
        return 0;
    // Method 33's fitters never read tol, so only that method may run without it.
    if (tol == nullptr && method != 33) return 0;
    std::vector<char> changed(at(ncurve), 0);
    FitBuffer buf;
    // Sizing the buffer to ncurve once is enough, because isRunOfLoop limits numlin, and so any
    // fitter's entries, to ncurve.
    srfit3ClearFitBuffer(ncurve, &buf);
    int count = 0;
    for (int p = 0; p < npair; p++) {
        const CrossPair& pair = pairs[p];
        traceInt("ipair=", p);
        traceInt("mcurve=", pair.mcurve);
        traceInt("kcurve=", pair.kcurve);
        traceInt("numlin=", pair.numlin);
        if (method == 34) {
            traceInt("numnewlin=", ncurve - pair.numlin);
            // Example: with ncurve 4 and numlin 4, no curve would remain outside the run, so the
            // pair is skipped.
            if (ncurve - pair.numlin < 1) continue;
        }
        if (!isRunOfLoop(pair, ncurve)) continue;
        if (!runIsFree(pair, ncurve, inuse, changed)) continue;

        const MethodPlan plan = planOf(method, pair.numlin);
        const MethodArgs args{
            &surf, xpara != nullptr ? xpara + 2 * at(p) : nullptr, lentol, tol, ncurve, curves};
        traceText("method=", plan.firstName);
        // One-curve runs of methods 31 to 33 trace a zero result and are not counted.
        if (plan.first == Fitter::None) {
            srfit3FitSmoothingOneCurve(&buf);
            traceInt("numbuf=", 0);
            continue;
        }
        // The cutting fitter needs the pair's parameters, so without xpara the pair is skipped
        // silently.
        if (plan.first == Fitter::Cut && args.xpara == nullptr) continue;
        // A non-zero status skips the pair outright; the fallback is never tried after a failure.
        if (runFitter(plan.first, args, &pair, &buf) != 0) continue;
        if (method == 34 && pair.numlin == 1) traceInt("numbuf=", buf.numbuf);
        if (buf.numbuf < 1) {
            if (plan.fallback == Fitter::None) continue;
            traceText("method=", plan.fallbackName);
            if (runFitter(plan.fallback, args, &pair, &buf) != 0) continue;
            if (buf.numbuf < 1) continue;
        }
        // The pair is counted once its entries are applied, even if every entry's position was out
        // of range.
        applyEntries(&buf, ncurve, inuse, curves, &changed);
        count += 1;
    }
    // Clearing with size 0 is the counterpart of the sizing clear before the loop.
    srfit3ClearFitBuffer(0, &buf);
    *nreformed = count;
    return 0;
}

int srfit3FitSmoothingOneCurve(FitBuffer* buf) {
    TraceFrame frame(kReformTrace, "srfit3FitSmoothingOneCurve");
    // Clearing with the current keep size empties the entries but keeps the buffer as large as the
    // caller made it.
    if (buf != nullptr) srfit3ClearFitBuffer(static_cast<int>(buf->keep.size()), buf);
    return 0;
}

// All four entry points pass every argument through unchanged and add only their own trace frame.
int srfit3ReformBlopCurve31(const Bsf& surf, int npair, const CrossPair* pairs, const double* xpara,
                            double lentol, const double tol[2], int* nreformed, int ncurve,
                            char* inuse, Bcv* curves) {
    TraceFrame frame(kReformTrace, "srfit3ReformBlopCurve31");
    return reformPairs(31, surf, npair, pairs, xpara, lentol, tol, nreformed, ncurve, inuse,
                       curves);
}

int srfit3ReformBlopCurve32(const Bsf& surf, int npair, const CrossPair* pairs, const double* xpara,
                            double lentol, const double tol[2], int* nreformed, int ncurve,
                            char* inuse, Bcv* curves) {
    TraceFrame frame(kReformTrace, "srfit3ReformBlopCurve32");
    return reformPairs(32, surf, npair, pairs, xpara, lentol, tol, nreformed, ncurve, inuse,
                       curves);
}

int srfit3ReformBlopCurve33(const Bsf& surf, int npair, const CrossPair* pairs, const double* xpara,
                            double lentol, const double tol[2], int* nreformed, int ncurve,
                            char* inuse, Bcv* curves) {
    TraceFrame frame(kReformTrace, "srfit3ReformBlopCurve33");
    return reformPairs(33, surf, npair, pairs, xpara, lentol, tol, nreformed, ncurve, inuse,
                       curves);
}

int srfit3ReformBlopCurve34(const Bsf& surf, int npair, const CrossPair* pairs, const double* xpara,
                            double lentol, const double tol[2], int* nreformed, int ncurve,
                            char* inuse, Bcv* curves) {
    TraceFrame frame(kReformTrace, "srfit3ReformBlopCurve34");
    return reformPairs(34, surf, npair, pairs, xpara, lentol, tol, nreformed, ncurve, inuse,
                       curves);
}
