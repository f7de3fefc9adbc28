/*
 * Walks a line through a B-spline surface's parameter plane along principal-curvature directions,
 * smooths it and fairs it into a planar cubic, and measures how far a line turns from the u
 * direction. srfit3GenConformalLine calls srfit3WalkConformalLine. The walk fills a sample array
 * centred on index c and grows it both ways, choosing each new direction against the recent
 * walking directions. The walked samples lo..hi are then smoothed in place and handed to
 * cagdFairBcv. srfit3CheckConformalLine reads only the finished curve.
 */
#include "surftools/conformal.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/fairing.h"
#include "numerics/curvature.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceConformal = 26534;

// Slopes beyond this magnitude are taken as the v direction itself.
static constexpr double kSteepSlope = 100000.0;
static constexpr int kSmoothPasses = 20;
// The faired line: a cubic of two segments.
static constexpr int kLineDegree = 3;
static constexpr int kLineSegments = 2;

// Beyond ±100000 the slope is treated as straight along v. In between, the normalised (1, slope)
// always has a positive u component: slope 1 gives (0.7071, 0.7071).
void srfit3SlopeDir(double slope, double dir[2]) {
    if (slope < -kSteepSlope) {
        dir[0] = 0.0;
        dir[1] = -1.0;
    } else if (slope > kSteepSlope) {
        dir[0] = 0.0;
        dir[1] = 1.0;
    } else {
        dir[0] = 1.0;
        dir[1] = slope;
        mathVecNormalize2(dir);
    }
}

// The unit directions d1 (principal curvature of smaller magnitude) and d2 (larger) at uv.
// Returns 0 or the status of the fundamental forms or the principal directions.
static int principalDirs(const Bsf& s, const double uv[2], double d1[2], double d2[2]) {
    double form1[3], form2[3];
    int status = cagdCalcFundFormBsf(s, uv, form1, form2);
    if (status != 0) return status;
    double kn[2], hk[2], k[2], slope[2], disc;
    // kn, hk, k and disc are filled but not read here; only the two slopes are used, slope[0]
    // giving d1 and slope[1] giving d2.
    status = cagdCalcPrincipalDir(form1, form2, kn, hk, k, slope, &disc);
    if (status != 0) return status;
    srfit3SlopeDir(slope[0], d1);
    srfit3SlopeDir(slope[1], d2);
    return 0;
}

static double dot2(const double a[2], const double b[2]) {
    return a[0] * b[0] + a[1] * b[1];
}

// The direction of the two whose dot product with r is smaller (d2 on equal products).
static void chooseDir(const double d1[2], const double d2[2], const double r[2], double w[2]) {
    const double* d = dot2(d1, r) < dot2(d2, r) ? d1 : d2;
    w[0] = d[0];
    w[1] = d[1];
}

int srfit3WalkConformalLine(const Bsf& s, int m, double* uv, int* lo, int* hi) {
    *lo = *hi = 0;
    // Rejecting m < 2 keeps 4m - 4 from being zero in h. The breakpoint size checks make
    // brku[nsgmu] and brkv[nsgmv] readable.
    if (m < 2 || s.nsgmu < 1 || s.nsgmv < 1 ||
        s.brku.size() < static_cast<std::size_t>(s.nsgmu) + 1 ||
        s.brkv.size() < static_cast<std::size_t>(s.nsgmv) + 1)
        return 1;
    // Example: m = 3 gives 9 samples, the centre at index 4 and h = (ub - ua) / 8, so four steps
    // of length h lead from the centre to each end.
    const int nsample = 4 * m - 3;
    const int c = 2 * m - 2;
    const double ua = s.brku[0], ub = s.brku[static_cast<std::size_t>(s.nsgmu)];
    const double va = s.brkv[0], vb = s.brkv[static_cast<std::size_t>(s.nsgmv)];
    const double h = (ub - ua) / (4 * m - 4);

    // Every sample is zeroed first, so entries outside lo..hi read as zero if the walk stops
    // early. w holds the unit walking direction chosen at each sample.
    for (int i = 0; i < 2 * nsample; i++) uv[i] = 0.0;
    std::vector<double> w(2 * static_cast<std::size_t>(nsample), 0.0);
    uv[2 * c] = (ua + ub) / 2.0;
    uv[2 * c + 1] = (va + vb) / 2.0;
    *lo = *hi = c;
    double d1[2], d2[2];
    int status = principalDirs(s, &uv[2 * c], d1, d2);
    if (status != 0) return status;
    // At the centre there is no walking direction yet, so the one of d1 and d2 with the smaller u
    // component is taken.
    const double* wc = d1[0] < d2[0] ? d1 : d2;
    w[2 * c] = wc[0];
    w[2 * c + 1] = wc[1];

    // Forward, then backward; each walk's reference is the centre direction for its first step
    // and afterwards the mean of its two latest walking directions.
    for (int dir = 1; dir >= -1; dir -= 2) {
        // Forward runs k = c .. N-2 and fills c+1 .. N-1. Backward runs k = c .. 1, fills c-1 .. 0
        // and steps by -h along the stored direction. For the backward walk pk = k + 1, so its
        // reference at k = c - 1 averages w[c] and w[c-1].
        for (int k = c; dir > 0 ? k <= nsample - 2 : k >= 1; k += dir) {
            const int nk = k + dir;
            // Each step has length h in the parameter plane because the stored directions are unit
            // vectors.
            const double next[2] = {uv[2 * k] + dir * h * w[2 * k],
                                    uv[2 * k + 1] + dir * h * w[2 * k + 1]};
            status = principalDirs(s, next, d1, d2);
            if (status != 0) return status;
            double r[2] = {w[2 * c], w[2 * c + 1]};
            if (k != c) {
                const int pk = k - dir;
                r[0] = (w[2 * pk] + w[2 * k]) / 2.0;
                r[1] = (w[2 * pk + 1] + w[2 * k + 1]) / 2.0;
            }
            chooseDir(d1, d2, r, &w[2 * nk]);
            uv[2 * nk] = next[0];
            uv[2 * nk + 1] = next[1];
            // lo and hi advance after each stored sample, so when an evaluation fails they bound
            // the samples already walked.
            if (dir > 0)
                *hi = nk;
            else
                *lo = nk;
        }
    }
    return 0;
}

int srfit3GenConformalLine(const Bsf& s, int m, Bcv* line) {
    TraceFrame trace(kTraceConformal, "srfit3GenConformalLine");
    // The curve is freed first, so a failure leaves *line empty rather than holding an earlier
    // curve.
    cagdFreBcv(line);
    // The array holds a single sample when m < 2; the walk then rejects m before writing to it.
    const int nsample = m >= 2 ? 4 * m - 3 : 1;
    std::vector<double> uv(2 * static_cast<std::size_t>(nsample), 0.0);
    int lo = 0, hi = 0;
    int status = srfit3WalkConformalLine(s, m, uv.data(), &lo, &hi);
    if (status != 0) {
        traceError(kTraceConformal, status);
        return status;
    }
    for (int pass = 0; pass < kSmoothPasses; pass++) {
        // Smoothing is in place and ascending, so sample k already uses the smoothed k - 1 of the
        // same pass; samples lo and hi never move.
        for (int k = lo + 1; k <= hi - 1; k++) {
            for (int j = 0; j < 2; j++)
                uv[2 * k + j] = (uv[2 * (k - 1) + j] + uv[2 * k + j] + uv[2 * (k + 1) + j]) / 3.0;
        }
    }
    const int n = hi - lo + 1;
    // The points to fair lie in the plane z = 0, with x = u and y = v.
    std::vector<double> pts(3 * static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; i++) {
        pts[3 * i] = uv[2 * (lo + i)];
        pts[3 * i + 1] = uv[2 * (lo + i) + 1];
    }
    Bcv work;
    status = cagdFairBcv(n, pts.data(), kLineDegree, kLineSegments, &work);
    // The working curve is freed whether or not the copy succeeds.
    if (status == 0) status = cagdCopyBcv(work, line);
    cagdFreBcv(&work);
    if (status != 0) {
        cagdFreBcv(line);
        traceError(kTraceConformal, status);
        return status;
    }
    return 0;
}

int srfit3CheckConformalLine(int m, const Bcv& line, double* aveang, double* maxang) {
    TraceFrame trace(kTraceConformal, "srfit3CheckConformalLine");
    *aveang = 0.0;
    *maxang = 0.0;
    // A curve without segments gives both angles 0.
    if (line.nsgm < 1 || line.brk.size() < static_cast<std::size_t>(line.nsgm) + 1) return 0;
    const double pi = 2.0 * std::acos(0.0);
    const int nsample = m >= 2 ? 4 * m - 3 : 1;
    const double t0 = line.brk[0], t1 = line.brk[static_cast<std::size_t>(line.nsgm)];
    // With this step the samples run from t0 to t1 inclusive; m = 2 evaluates 5 parameters at the
    // quarters of the range.
    const double step = m >= 2 ? (t1 - t0) / (4 * m - 4) : 0.0;
    double sum = 0.0;
    for (int i = 0; i < nsample; i++) {
        double d[3];
        cagdEvalBcvD1(line, t0 + i * step, d);
        mathVecNormalize3(d);
        const double c = std::fabs(d[0]);
        // acos is applied only below 1, so rounding to 1 gives 0 degrees. Example: tangent (1, 1,
        // 0) has |x| = 0.7071 and turns 45 degrees.
        const double ang = c < 1.0 ? std::acos(c) * 180.0 / pi : 0.0;
        sum += ang;
        if (ang > *maxang) *maxang = ang;
    }
    *aveang = sum / nsample;
    return 0;
}
