#include "bspline/fairing.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/knots.h"
#include "bspline/lsqcurve.h"
#include "bspline/project.h"
#include "numerics/banded.h"
#include "numerics/polyline.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kFairTrace = 12055;
static constexpr int kOptTrace = 12068;
// End points closer than this make a closed sequence, which these fits do not take.
static constexpr double kClosedEnds = 1e-10;
static constexpr int kMaxDegree = 63;
// Robust refits after the segment-count search.
static constexpr int kRobustPasses = 16;

// The inner control points of cagzFairPnt into cp[3 .. 3 ncp - 4]. Unknown r (control point
// r + 1) only couples with the unknowns whose basis functions share a span with its own, at most
// k - 1 away, so the normal equations are assembled and solved in band storage: the band solver
// takes the same elimination steps as the dense one on the same entries (the dense one only adds
// the clearing of the pivot column below the pivot, which no later step reads), so the
// solution is the same. Returns 0; 1 for a singular system.
static int solveInner(int k, int ncp, int n, const double* pnt, const double* t, const double* knot,
                      double* cp) {
    const double* first = &pnt[0];
    const double* last = &pnt[3 * (static_cast<std::size_t>(n) - 1)];
    const int inner = ncp - 2;
    const std::size_t size = static_cast<std::size_t>(inner);
    BandMatrix a;
    if (mathAlcBandMat(inner, k - 1, k - 1, &a) != 0) return 1;
    std::vector<double> rhs(3 * size, 0.0);  // one column of inner values per coordinate
    std::vector<double> b(static_cast<std::size_t>(k));
    const bool up = cagdKnotsAscend(k, ncp, knot);
    for (int j = 1; j <= n - 2; j++) {
        // b[q] is the value of basis function lo + q; the others are zero at t[j].
        const int span = cagdBasisSpan(k, ncp, 0, knot, t[j], b.data(), up);
        if (span < 0) continue;
        const int lo = span - k + 1;
        const double b0 = lo == 0 ? b[0] : 0.0;
        const double bl = span == ncp - 1 ? b[static_cast<std::size_t>(k) - 1] : 0.0;
        double r[3];
        for (int c = 0; c < 3; c++) r[c] = pnt[3 * j + c] - b0 * first[c] - bl * last[c];
        // Unknown u is control point u + 1.
        const int ulo = std::max(lo - 1, 0);
        const int uhi = std::min(span - 1, inner - 1);
        for (int row = ulo; row <= uhi; row++) {
            const double br = b[static_cast<std::size_t>(row + 1 - lo)];
            if (br == 0.0) continue;
            for (int col = ulo; col <= uhi; col++) {
                mathBandAt(a, row, col) += br * b[static_cast<std::size_t>(col + 1 - lo)];
            }
            for (int c = 0; c < 3; c++) rhs[static_cast<std::size_t>(c) * size + row] += br * r[c];
        }
    }
    if (mathSolveBandEq(&a, 3, rhs.data()) != 0) return 1;
    for (std::size_t row = 0; row < size; row++) {
        for (std::size_t c = 0; c < 3; c++) cp[3 * (row + 1) + c] = rhs[c * size + row];
    }
    return 0;
}

int cagzFairPnt(int k, int ncp, int n, const double* pnt, const double* t, const double* knot,
                double* cp) {
    TraceFrame frame(kFairTrace, "cagzFairPnt");
    if (n < ncp || ncp < 2) {
        traceError(kFairTrace, 1);
        return 1;
    }
    const double* first = &pnt[0];
    const double* last = &pnt[3 * (static_cast<std::size_t>(n) - 1)];
    const int inner = ncp - 2;
    if (inner > 0) {
        const int status = solveInner(k, ncp, n, pnt, t, knot, cp);
        if (status != 0) {
            traceError(kFairTrace, status);
            return status;
        }
    }
    for (int c = 0; c < 3; c++) {
        cp[c] = first[c];
        cp[3 * (ncp - 1) + c] = last[c];
    }
    return 0;
}

// The checks of the uniform front ends, in their order: too few points (1), no segment (2),
// closed sequence (3), degree (4), continuity (5).
static int checkUniform(int n, const double* pnt, int m, int c, int nsgm) {
    const long long ncp = (m + 1) + static_cast<long long>(nsgm - 1) * (m - c);
    if (n < ncp) return 1;
    if (nsgm < 1) return 2;
    if (mathDistPntPnt(&pnt[0], &pnt[3 * (static_cast<std::size_t>(n) - 1)]) < kClosedEnds)
        return 3;
    if (m < 1 || m > kMaxDegree) return 4;
    if (c < 0 || c >= m) return 5;
    return 0;
}

// Fits the control points of the knot vector at the parameters t and sets the curve into *out
// (zeroed first).
static int fitAndSet(int n, const double* pnt, const double* t, int m, int nsgm, int nknot,
                     const double* knot, Bcv* out) {
    const int ncp = nknot - m - 1;
    std::vector<double> cp(3 * static_cast<std::size_t>(ncp));
    int status = cagzFairPnt(m + 1, ncp, n, pnt, t, knot, cp.data());
    if (status != 0) return status;
    cagdInitBcv(out);
    status = cagdAlcBcv(ncp, 0, nsgm, nknot, out);
    if (status != 0) return status;
    return cagdSetBcv(m, nknot, knot, ncp, cp.data(), out);
}

// The fit of the uniform front ends over the chord parameters; simple says whether the knots
// are those of simple inner knots (cagdBrkptToKnot2) or of continuity c.
static int fairUniform(int n, const double* pnt, int m, int c, int nsgm, bool simple, Bcv* out) {
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> t(size);
    int status = pntsCalcChordParam(n, pnt, t.data());
    if (status != 0) return status;
    const long long ncp = (m + 1) + static_cast<long long>(nsgm - 1) * (m - c);
    std::vector<double> knot(static_cast<std::size_t>(ncp + m + 1));
    int nknot = 0;
    if (simple) {
        status = cagdBrkptToKnot2(m + 1, nsgm, n, t.data(), &nknot, knot.data());
    } else {
        std::vector<double> brk(static_cast<std::size_t>(nsgm) + 1);
        const double first = t[0];
        const double last = t[size - 1];
        for (int i = 0; i <= nsgm; i++) {
            brk[static_cast<std::size_t>(i)] = first + i * (last - first) / nsgm;
        }
        status = cagdBrkptToKnot(m, c, nsgm + 1, brk.data(), &nknot, knot.data());
    }
    if (status != 0) return status;
    return fitAndSet(n, pnt, t.data(), m, nsgm, nknot, knot.data(), out);
}

int cagdFairBcv(int n, const double* pnt, int m, int nsgm, Bcv* out) {
    TraceFrame frame(kFairTrace, "cagdFairBcv");
    int status = checkUniform(n, pnt, m, m - 1, nsgm);
    if (status == 0) status = fairUniform(n, pnt, m, m - 1, nsgm, true, out);
    if (status != 0) traceError(kFairTrace, status);
    return status;
}

int cagdFairConBcv(int n, const double* pnt, int m, int c, int nsgm, Bcv* out) {
    TraceFrame frame(kFairTrace, "cagdFairConBcv");
    int status = checkUniform(n, pnt, m, c, nsgm);
    if (status == 0) status = fairUniform(n, pnt, m, c, nsgm, false, out);
    if (status != 0) traceError(kFairTrace, status);
    return status;
}

int cagdFairGuideBcv(int n, const double* pnt, int ng, const double* guide, Bcv* out) {
    if (n < ng + 2) return 1;
    if (ng < 2) return 2;
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> t(size);
    int status = pntsCalcChordParam(n, pnt, t.data());
    if (status != 0) return status;
    std::vector<double> g(static_cast<std::size_t>(ng));
    status = pntsCalcChordParam(ng, guide, g.data());
    if (status != 0) return status;
    // The data parameters run over the guide's range, so no data point falls beyond the knots.
    const double dataLength = t[size - 1];
    const double guideLength = g[static_cast<std::size_t>(ng) - 1];
    if (dataLength > 1e-100) {
        const double scale = guideLength / dataLength;
        for (double& x : t) x = x * scale;
    }
    std::vector<double> knot(static_cast<std::size_t>(ng) + 6);
    int nknot = 0;
    status = cagdGenCubicKnot(ng, g.data(), &nknot, knot.data());
    if (status != 0) return status;
    return fitAndSet(n, pnt, t.data(), 3, ng - 1, nknot, knot.data(), out);
}

// Distances of the n points to the curve, each projected from its parameter in t (which is not
// changed), into dist; a point whose projection fails keeps its distance. Returns the largest
// distance of the points whose projection succeeded (0 when none did).
static double measure(const Bcv& curve, int n, const double* pnt, const double* t, double* dist) {
    double most = 0.0;
    for (int j = 0; j < n; j++) {
        double tj = t[j];
        double foot[3];
        if (cagdProjPntBcv(curve, &pnt[3 * j], &tj, foot) != 0) continue;
        dist[j] = mathDistPntPnt(&pnt[3 * j], foot);
        most = std::max(most, dist[j]);
    }
    return most;
}

// Makes the trial the result: the previous result is released.
static void takeTrial(Bcv* trial, Bcv* out) {
    cagdFreBcv(out);
    *out = std::move(*trial);
    cagdInitBcv(trial);
}

// The robust passes after the search: points beyond the median distance are drawn onto the
// current result and refitted with nbest segments until the working points lie within tol.
// best is the distance of the current result, dist the last measured distance list, t the
// parameters (updated by the projections onto the result).
static void refitRobustly(int n, const double* pnt, int m, int c, int nbest, double tol,
                          double best, std::vector<double>* dist, std::vector<double>* t, Bcv* out,
                          double* maxdist) {
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> work(pnt, pnt + 3 * size);
    std::vector<double> sorted(size);
    std::vector<double> inputDist(size, 0.0);
    for (int pass = 0; pass < kRobustPasses && best >= tol; pass++) {
        sorted = *dist;
        mathHeapSortReal(n, sorted.data());
        const double thr = sorted[size / 2];
        for (std::size_t j = 0; j < size; j++) {
            double tj = (*t)[j];
            double foot[3];
            if (cagdProjPntBcv(*out, &pnt[3 * j], &tj, foot) != 0) continue;
            (*t)[j] = tj;
            const bool near = mathDistPntPnt(&pnt[3 * j], foot) < thr;
            for (int k = 0; k < 3; k++) work[3 * j + k] = near ? pnt[3 * j + k] : foot[k];
        }
        Bcv trial;
        if (cagdFairConBcv(n, work.data(), m, c, nbest, &trial) != 0) {
            cagdFreBcv(&trial);
            return;
        }
        const double d = measure(trial, n, work.data(), t->data(), dist->data());
        if (d < tol || d < best) {
            if (d >= tol) traceReal("update_maxdist=", d);
            best = d;
            takeTrial(&trial, out);
            // The distance reported is that of the input points, not of the working points.
            *maxdist = measure(*out, n, pnt, t->data(), inputDist.data());
            if (d < tol) return;
            continue;
        }
        cagdFreBcv(&trial);
        if (nbest <= 2) return;
        nbest -= 1;
    }
}

int cagd2FairOptBcv(int n, const double* pnt, int m, int c, int nsgm0, int ntry, double tol,
                    Bcv* out, int* found, double* maxdist) {
    TraceFrame frame(kOptTrace, "cagd2FairOptBcv");
    *found = 0;
    *maxdist = 0.0;
    cagdInitBcv(out);
    n = std::max(n, 0);
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> t(size);
    const int status = pntsCalcChordParam(n, pnt, t.data());
    if (status != 0) {
        traceError(kOptTrace, status);
        return status;
    }
    std::vector<double> dist(size, 0.0);
    double best = 1e100;
    int nbest = 0;
    const int counts = ntry / 2;
    for (int i = 0; i < counts; i++) {
        const int nsgm = nsgm0 + i;
        if ((m + 1) + static_cast<long long>(nsgm - 1) * (m - c) > n) break;
        Bcv trial;
        if (cagdFairConBcv(n, pnt, m, c, nsgm, &trial) != 0) {
            cagdFreBcv(&trial);
            break;
        }
        const double d = measure(trial, n, pnt, t.data(), dist.data());
        if (d < tol) {
            takeTrial(&trial, out);
            *found = 1;
            *maxdist = d;
            return 0;
        }
        if (d < best) {
            traceReal("update_maxdist=", d);
            *found = 1;
            best = d;
            *maxdist = d;
            nbest = nsgm;
            takeTrial(&trial, out);
        }
        cagdFreBcv(&trial);
    }
    if (*found == 0) return 0;
    refitRobustly(n, pnt, m, c, nbest, tol, best, &dist, &t, out, maxdist);
    return 0;
}
