/*
 * Builds candidate base surfaces. Each builder clears *flag, releases *out, joins its points with
 * fitPoints and runs kernel fits. A candidate goes into *out through accept, and the caller
 * releases *out afterwards. The graded builders compare each candidate's base rate from
 * superCheckBaseSurface and its mean distance against bars held across stages. A stage ends the
 * loop once the bars stop it, and a kernel failure returns at once.
 */
#include "trim/basebuild.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "bspline/boundsurf.h"
#include "numerics/index.h"
#include "runtime/trace.h"
#include "trim/basecheck.h"

static constexpr int kSingleTrace = 26332;
static constexpr int kGradedTrace = 26225;

// Weight of the start surface's grid samples in the fits (the fit points weigh 1).
static constexpr double kGridWeight = 0.001;
// Grid weight of srfit3CreBaseSurface2 only, ten times the weight the other builders use.
static constexpr double kBaseGridWeight = 0.01;
// A fit keeps about 16 points per segment pair.
static constexpr int kPointsPerPatch = 16;
// srfit3CreBaseSurface2 raises the segment counts at most this many times.
static constexpr int kMaxRaise = 8;

// The fit points: the base points followed by the loop samples.
static std::vector<double> fitPoints(int count1, const double* pnt1, int count2,
                                     const double* pnt2) {
    std::vector<double> pts;
    // Negative counts count as zero here, and the inserts below skip them too, so a negative count
    // adds no points.
    pts.reserve(3 * at(std::max(count1, 0) + std::max(count2, 0)));
    if (count1 > 0) pts.insert(pts.end(), pnt1, pnt1 + 3 * at(count1));
    if (count2 > 0) pts.insert(pts.end(), pnt2, pnt2 + 3 * at(count2));
    return pts;
}

static int pointCount(const std::vector<double>& pts) {
    // fitPoints only inserts whole triples, so the size is always a multiple of 3.
    return static_cast<int>(pts.size() / 3);
}

// Makes the candidate the output (the previous output released).
static void accept(Bsf* cand, Bsf* out, int* flag) {
    // Releasing out first keeps its previous surface from leaking. Resetting cand to an empty Bsf
    // means the caller's later cagdFreBsf(&cand) does not release the surface that out now owns.
    cagdFreBsf(out);
    *out = std::move(*cand);
    *cand = Bsf{};
    *flag = 1;
}

// The "baserate<k>=" line of stage k.
static void logRate(int stage, double r) {
    // The stage numbers are 1 to 6, so "baserate6=" fits the 32-byte buffer with room to spare.
    char label[32];
    std::snprintf(label, sizeof label, "baserate%d=", stage);
    traceReal(label, r);
}

int srfit3CreInitBoundSurface(int count1, const double* pnt1, int count2, const double* pnt2,
                              const double origin[3], const double axis[3][3], double widen,
                              int* flag, Bsf* out) {
    TraceFrame frame(kSingleTrace, "srfit3CreInitBoundSurface");
    *flag = 0;
    // Clearing *out before any fit means every early return leaves no stale surface behind.
    cagdFreBsf(out);
    const std::vector<double> pts = fitPoints(count1, pnt1, count2, pnt2);
    double mean = 0.0;
    const int status = cagd2CreBoundBsf2(pointCount(pts), pts.data(), origin, axis, 3, 3, 2, 2, 1.0,
                                         1.0, kGridWeight, widen, flag, out, &mean);
    if (status != 0) traceError(kSingleTrace, status);
    return status;
}

int srfit3CreBoundSurface(const Bsf& start, int count1, const double* pnt1, int count2,
                          const double* pnt2, const double origin[3], const double axis[3][3],
                          double widen, int* flag, Bsf* out) {
    TraceFrame frame(kSingleTrace, "srfit3CreBoundSurface");
    *flag = 0;
    cagdFreBsf(out);
    int u = start.nsgmu, v = start.nsgmv;
    // Lowering stops while either count is still at least 2. For example, start 5 x 4 with count1
    // = 100 gives lowers = 2. The first pass has 320 >= 100 and goes to 4 x 3. The second has 192
    // >= 100 and goes to 3 x 2, where the limit ends the loop.
    const int lowers = std::min(u, v) - 2;
    for (int k = 0; k < lowers && kPointsPerPatch * u * v >= count1; k++) {
        u--;
        v--;
    }
    const std::vector<double> pts = fitPoints(count1, pnt1, count2, pnt2);
    double mean = 0.0;
    const int status =
        cagd2CreBoundBsf3(pointCount(pts), pts.data(), origin, axis, start, start.mu, start.mv, u,
                          v, 1.0, 1.0, kGridWeight, widen, flag, out, &mean);
    if (status != 0) traceError(kSingleTrace, status);
    return status;
}

int srfit3CreBaseSurface2(const Bsf& start, int count, const double* pnt, const double origin[3],
                          const double axis[3][3], double widen, int* flag, Bsf* out) {
    TraceFrame frame(kSingleTrace, "srfit3CreBaseSurface2");
    *flag = 0;
    cagdFreBsf(out);
    int u = start.nsgmu, v = start.nsgmv;
    // For example, start 2 x 2 with count = 200: 64 <= 200 raises it to 3 x 3, 144 <= 200 raises
    // it to 4 x 4, and 256 > 200 stops.
    for (int k = 0; k < kMaxRaise && kPointsPerPatch * u * v <= count; k++) {
        u++;
        v++;
    }
    int made1 = 0;
    double m1 = 0.0;
    int status = cagd2CreBoundBsf2(count, pnt, origin, axis, start.mu, start.mv, u, v, 10.0, 10.0,
                                   kBaseGridWeight, widen, &made1, out, &m1);
    if (status != 0) {
        traceError(kSingleTrace, status);
        return status;
    }
    // *out keeps whatever the first fit left and *flag stays 0.
    if (made1 == 0) return 0;  // no first surface to start the second fit from
    int made2 = 0;
    double m2 = 0.0;
    Bsf cand;
    // The second fit starts from the first fit's result in *out.
    status = cagd2CreBoundBsf3(count, pnt, origin, axis, *out, start.mu, start.mv, u, v, 1.0, 1.0,
                               kBaseGridWeight, widen, &made2, &cand, &m2);
    if (status != 0) {
        cagdFreBsf(&cand);
        traceError(kSingleTrace, status);
        return status;
    }
    *flag = made2;
    // When made2 is set but m2 is not smaller, *flag is still 1 and *out keeps the first fit.
    if (made2 != 0 && m1 > m2) accept(&cand, out, flag);
    cagdFreBsf(&cand);
    return 0;
}

int srfit3CreHardBoundSurface(int count1, const double* pnt1, int count2, const double* pnt2,
                              const double origin[3], const double axis[3][3], double rate0,
                              double tol, double normalrate, double widen, int* flag, Bsf* out) {
    TraceFrame frame(kGradedTrace, "srfit3CreHardBoundSurface");
    *flag = 0;
    cagdFreBsf(out);
    // Returns before any fit even when loop samples are given.
    if (count1 == 0) return 0;
    const std::vector<double> pts = fitPoints(count1, pnt1, count2, pnt2);
    const int n = pointCount(pts);

    Bsf cand;
    int made = 0;
    double m = 0.0;
    int status = cagd2CreBoundBsf0(n, pts.data(), origin, axis, &made, &cand, &m);
    if (status != 0 || made == 0) {
        cagdFreBsf(&cand);
        if (status != 0) traceError(kGradedTrace, status);
        return status;
    }
    // Accepting the plane leaves best at rate0, so any stage candidate that beats rate0 and tol
    // replaces it.
    if (tol > m) accept(&cand, out, flag);
    cagdFreBsf(&cand);

    struct Stage {
        int deg, nsgm, minCount;
    };
    // Each entry is degree, segment count per direction, and the least count1 that stage needs.
    // For count1 = 300 stages 1 to 3 run, and stage 4 needs 512, so the loop ends.
    static constexpr Stage kStages[] = {{2, 1, 0}, {3, 1, 128}, {3, 2, 256}, {3, 4, 512}};
    double best = rate0;
    int k = 0;
    for (const Stage& st : kStages) {
        k++;
        // The negated test also ends the loop when best is NaN. Once an accepted rate falls below
        // normalrate, no later stage runs.
        if (!(best >= normalrate) || count1 < st.minCount) break;
        status = cagd2CreBoundBsf2(n, pts.data(), origin, axis, st.deg, st.deg, st.nsgm, st.nsgm,
                                   100.0, 100.0, kGridWeight, widen, &made, &cand, &m);
        if (status != 0 || made == 0) {
            cagdFreBsf(&cand);
            if (status != 0) traceError(kGradedTrace, status);
            return status;
        }
        double r = 0.0;
        // The rate is measured on the base points alone, not on the loop samples.
        superCheckBaseSurface(cand, count1, pnt1, &r);
        logRate(k, r);
        if (best > r && tol > m) {
            accept(&cand, out, flag);
            best = r;
        }
        cagdFreBsf(&cand);
    }
    return 0;
}

// Segment counts and fairing weight of stage k (1..6) of the two start-surface sequences.
static void optmzStage(const Bsf& start, int k, const double weights[3], int* u, int* v,
                       double* w) {
    // Stages 1 to 3 use the start's segment counts and stages 4 to 6 double them. The weight index
    // cycles, so stage 5 takes weights[1].
    const int scale = k <= 3 ? 1 : 2;
    *u = scale * start.nsgmu;
    *v = scale * start.nsgmv;
    *w = weights[(k - 1) % 3];
}

int srfit3CreOptmzBoundSurface(const Bsf& start, int count1, const double* pnt1, int count2,
                               const double* pnt2, const double origin[3], const double axis[3][3],
                               double rate0, double tol, double normalrate, double widen, int* flag,
                               Bsf* out) {
    TraceFrame frame(kGradedTrace, "srfit3CreOptmzBoundSurface");
    *flag = 0;
    cagdFreBsf(out);
    if (count1 == 0) return 0;
    const std::vector<double> pts = fitPoints(count1, pnt1, count2, pnt2);
    const int n = pointCount(pts);
    static constexpr double kWeights[3] = {10.0, 100.0, 1000.0};
    double best = rate0;
    // The same keep object is handed to all six stage fits.
    BoundStartKeep keep;  // the stages share the start, the points and the widening
    for (int k = 1; k <= 6; k++) {
        if (k > 1 && !(best >= normalrate)) break;
        // Breaking rather than skipping means stages 5 and 6 are dropped too when count1 < 256.
        if (k == 4 && count1 < 256) break;
        int u = 0, v = 0;
        double w = 0.0;
        optmzStage(start, k, kWeights, &u, &v, &w);
        Bsf cand;
        int made = 0;
        double m = 0.0;
        const int status =
            cagd2CreBoundBsf3(n, pts.data(), origin, axis, start, start.mu, start.mv, u, v, w, w,
                              kGridWeight, widen, &made, &cand, &m, &keep);
        if (status != 0 || made == 0) {
            cagdFreBsf(&cand);
            if (status != 0) traceError(kGradedTrace, status);
            return status;
        }
        double r = 0.0;
        superCheckBaseSurface(cand, count1, pnt1, &r);
        logRate(k, r);
        if (best > r && tol > m) {
            accept(&cand, out, flag);
            best = r;
        }
        cagdFreBsf(&cand);
    }
    return 0;
}

int srfit3CreOptmzBoundSurface2(const Bsf& start, int count1, const double* pnt1, int count2,
                                const double* pnt2, const double origin[3], const double axis[3][3],
                                double meantol, double maxtol, double rate0, double normalrate,
                                double widen, int* flag, Bsf* out) {
    TraceFrame frame(kGradedTrace, "srfit3CreOptmzBoundSurface2");
    *flag = 0;
    cagdFreBsf(out);
    if (count1 == 0) return 0;
    const std::vector<double> pts = fitPoints(count1, pnt1, count2, pnt2);
    const int n = pointCount(pts);
    static constexpr double kWeights[3] = {5.0, 1.0, 0.2};
    // The rate bar stays fixed, while meanbar falls to each accepted mean, so each later
    // acceptance must fit more closely on average.
    const double ratebar = std::max(rate0, normalrate);
    double meanbar = meantol;
    double lastmax = 0.0;
    BoundStartKeep keep;  // the stages share the start, the points and the widening
    for (int k = 1; k <= 6; k++) {
        // lastmax is the largest distance of the previous candidate, whether or not it was
        // accepted. The negated test also ends the loop on NaN.
        if (k > 1 && !(lastmax >= maxtol)) break;
        int u = 0, v = 0;
        double w = 0.0;
        optmzStage(start, k, kWeights, &u, &v, &w);
        Bsf cand;
        int made = 0;
        double m = 0.0, big = 0.0;
        const int status =
            cagd2CreBoundBsf4(n, pts.data(), origin, axis, start, start.mu, start.mv, u, v, w, w,
                              kGridWeight, widen, &made, &cand, &m, &big, &keep);
        if (status != 0 || made == 0) {
            cagdFreBsf(&cand);
            if (status != 0) traceError(kGradedTrace, status);
            return status;
        }
        // Recorded before the acceptance test, so a rejected candidate still decides whether the
        // next stage runs.
        lastmax = big;
        double r = 0.0;
        superCheckBaseSurface(cand, count1, pnt1, &r);
        logRate(k, r);
        if (ratebar > r && meanbar > m) {
            accept(&cand, out, flag);
            meanbar = m;
        }
        cagdFreBsf(&cand);
    }
    return 0;
}
