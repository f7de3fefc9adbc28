#include "bspline/lsqcurve.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "bspline/project.h"
#include "numerics/axes.h"
#include "numerics/banded.h"
#include "numerics/mlsfair.h"
#include "numerics/polyline.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

// The basis recurrence runs in a work array of this many values, one per knot.
static constexpr int kMaxKnots = 2048;
// Denominators of at most this magnitude make their quotient 0.
static constexpr double kZeroDenominator = 1e-100;
static constexpr int kMaxDegree = 63;
static constexpr int kLsqTrace = 21070;
static constexpr int kFrontTrace = 12578;

// a / b, or 0 when |b| <= 1e-100.
static double quotient(double a, double b) {
    return (b > kZeroDenominator || b < -kZeroDenominator) ? a / b : 0.0;
}

// The span search of cagdFitSpan from span `from` on (t already clamped).
static int spanFrom(int from, int ncp, const double* knot, double t) {
    for (int i = from; i <= ncp - 1; i++) {
        if (knot[i] < knot[i + 1] && knot[i] <= t && t <= knot[i + 1]) return i;
    }
    return -1;
}

int cagdFitSpan(int k, int ncp, const double* knot, double t) {
    const double lo = knot[k - 1];
    const double hi = knot[ncp];
    if (t < lo) t = lo;
    if (t > hi) t = hi;
    return spanFrom(k - 1, ncp, knot, t);
}

bool cagdKnotsAscend(int k, int ncp, const double* knot) {
    if (k < 1 || ncp < 1) return false;
    for (int i = k - 1; i < ncp; i++) {
        if (!(knot[i + 1] >= knot[i])) return false;
    }
    return true;
}

// cagdFitSpan for ascending knots: every span i before the first whose end knot[i+1] is not
// below t ends below t and so cannot hold it; the search steps on from that first one.
static int fitSpanAscending(int k, int ncp, const double* knot, double t) {
    const double lo = knot[k - 1];
    const double hi = knot[ncp];
    if (t < lo) t = lo;
    if (t > hi) t = hi;
    const double* end = std::lower_bound(knot + k, knot + ncp + 1, t);
    return spanFrom(static_cast<int>(end - knot) - 1, ncp, knot, t);
}

void cagdBasisFunc(int k, int ncp, int d, const double* knot, double t, double* values) {
    for (int i = 0; i < ncp; i++) values[i] = 0.0;
    if (k < 1 || ncp < 1 || d < 0 || d >= k || ncp + k > kMaxKnots) return;
    const int span = cagdFitSpan(k, ncp, knot, t);
    if (span < 0) return;
    const double lo = knot[k - 1];
    const double hi = knot[ncp];
    if (t < lo) t = lo;
    if (t > hi) t = hi;

    // Only the first nk values take part in the recurrence.
    std::array<double, kMaxKnots> nb;
    const int nk = ncp + k;
    for (int i = 0; i < nk; i++) nb[static_cast<std::size_t>(i)] = 0.0;
    nb[static_cast<std::size_t>(span)] = 1.0;
    // Values of order p (nk - p of them) become values of order p + 1.
    for (int p = 1; p < k - d; p++) {
        for (int i = 0; i < nk - p - 1; i++) {
            const std::size_t s = static_cast<std::size_t>(i);
            nb[s] = quotient(t - knot[i], knot[i + p] - knot[i]) * nb[s] +
                    quotient(knot[i + p + 1] - t, knot[i + p + 1] - knot[i + 1]) * nb[s + 1];
        }
    }
    // Each further order takes one more derivative.
    for (int p = k - d; p < k; p++) {
        for (int i = 0; i < nk - p - 1; i++) {
            const std::size_t s = static_cast<std::size_t>(i);
            nb[s] = p * (quotient(nb[s], knot[i + p] - knot[i]) -
                         quotient(nb[s + 1], knot[i + p + 1] - knot[i + 1]));
        }
    }
    for (int i = 0; i < ncp; i++) values[i] = nb[static_cast<std::size_t>(i)];
}

// The recurrence of cagdBasisSpan over the window of span (t clamped, d and the knot count
// checked). K is the order when known at compile time (the common orders 3 and 4: the same
// operations, unrolled, in a window of their own size), 0 for the order k given at run time.
template <int K>
static void basisWindow(int kArg, int d, const double* knot, double t, int span, double* values) {
    const int k = K > 0 ? K : kArg;
    // The order-k values of functions span - k + 1 .. span depend on the order-1 values of
    // functions first .. span + k - 1 alone (each order reads a function and its successor), so
    // the recurrence of cagdBasisFunc runs over that window, shrinking by one per order. The
    // window's length 2k - 1 never exceeds the knot count, which the caller's check bounds.
    const int first = span - k + 1;
    const int len = 2 * k - 1;
    constexpr std::size_t kWindow = K > 0 ? 2 * K - 1 : kMaxKnots;
    std::array<double, kWindow> nb;
    for (int j = 0; j < len; j++) nb[static_cast<std::size_t>(j)] = 0.0;
    nb[static_cast<std::size_t>(k - 1)] = 1.0;
    for (int p = 1; p < k - d; p++) {
        for (int j = 0; j < len - p; j++) {
            const std::size_t s = static_cast<std::size_t>(j);
            const int i = first + j;
            nb[s] = quotient(t - knot[i], knot[i + p] - knot[i]) * nb[s] +
                    quotient(knot[i + p + 1] - t, knot[i + p + 1] - knot[i + 1]) * nb[s + 1];
        }
    }
    for (int p = k - d; p < k; p++) {
        for (int j = 0; j < len - p; j++) {
            const std::size_t s = static_cast<std::size_t>(j);
            const int i = first + j;
            nb[s] = p * (quotient(nb[s], knot[i + p] - knot[i]) -
                         quotient(nb[s + 1], knot[i + p + 1] - knot[i + 1]));
        }
    }
    for (int j = 0; j < k; j++) values[j] = nb[static_cast<std::size_t>(j)];
}

int cagdBasisSpan(int k, int ncp, int d, const double* knot, double t, double* values,
                  bool ascending) {
    if (k < 1 || ncp < 1) return -1;
    const int span = ascending ? fitSpanAscending(k, ncp, knot, t) : cagdFitSpan(k, ncp, knot, t);
    if (span < 0) return -1;
    for (int j = 0; j < k; j++) values[j] = 0.0;
    if (d < 0 || d >= k || ncp + k > kMaxKnots) return span;
    const double lo = knot[k - 1];
    const double hi = knot[ncp];
    if (t < lo) t = lo;
    if (t > hi) t = hi;
    if (k == 4) {
        basisWindow<4>(k, d, knot, t, span, values);
    } else if (k == 3) {
        basisWindow<3>(k, d, knot, t, span, values);
    } else {
        basisWindow<0>(k, d, knot, t, span, values);
    }
    return span;
}

// Adds factor * b b^T to the entries of rows and columns span - m .. span, column by column:
// b holds the m + 1 basis values of those functions and entry(r, c) is the matrix entry of row r,
// column c in whatever storage the caller has (dense or banded).
template <class Entry>
static void addOuter(double factor, const double* b, int span, int m, Entry& entry) {
    const int lo = span - m;
    for (int c = 0; c <= m; c++) {
        for (int r = 0; r <= m; r++) entry(lo + r, lo + c) += factor * b[r] * b[c];
    }
}

// The data term of cagdLsqMatBcv into any entry accessor; the caller has checked the counts.
template <class Entry>
static void addDataTerm(int n, const double* w, const double* t, int m, int ncp, const double* knot,
                        Entry& entry) {
    std::vector<double> b(static_cast<std::size_t>(m) + 1);
    const bool up = cagdKnotsAscend(m + 1, ncp, knot);
    for (int j = 0; j < n; j++) {
        const int span = cagdBasisSpan(m + 1, ncp, 0, knot, t[j], b.data(), up);
        if (span < 0) continue;
        addOuter(w[j], b.data(), span, m, entry);
    }
}

// The fairness term of cagdLsqFairMatBcv into any entry accessor; the caller has checked the
// counts and ns >= 1.
template <class Entry>
static void addFairTerm(double lambda, int ns, double lo, double hi, int m, int ncp,
                        const double* knot, Entry& entry) {
    std::vector<double> b2(static_cast<std::size_t>(m) + 1);
    const double h = (hi - lo) / ns;
    const bool up = cagdKnotsAscend(m + 1, ncp, knot);
    for (int i = 0; i < ns; i++) {
        const double s = lo + (i + 0.5) * h;
        const int span = cagdBasisSpan(m + 1, ncp, 2, knot, s, b2.data(), up);
        if (span < 0) continue;
        addOuter(lambda * h, b2.data(), span, m, entry);
    }
}

int cagdLsqMatBcv(int n, const double* w, const double* t, int m, int ncp, int nknot,
                  const double* knot, double* a) {
    if (m < 0 || ncp < 1 || nknot != ncp + m + 1) return 1;
    auto entry = [a, ncp](int r, int c) -> double& {
        return a[static_cast<std::size_t>(c) * static_cast<std::size_t>(ncp) +
                 static_cast<std::size_t>(r)];
    };
    addDataTerm(n, w, t, m, ncp, knot, entry);
    return 0;
}

int cagdLsqFairMatBcv(double lambda, int ns, double lo, double hi, int m, int ncp, int nknot,
                      const double* knot, double* a) {
    if (m < 0 || ncp < 1 || nknot != ncp + m + 1) return 1;
    if (ns < 1) return 0;
    auto entry = [a, ncp](int r, int c) -> double& {
        return a[static_cast<std::size_t>(c) * static_cast<std::size_t>(ncp) +
                 static_cast<std::size_t>(r)];
    };
    addFairTerm(lambda, ns, lo, hi, m, ncp, knot, entry);
    return 0;
}

// One pass of cagdLsqBcv: solves at the parameters t, sets the curve into *out (zeroed first)
// and projects the points onto it, updating t and dist. Returns 0 or the failing step's status.
// A control point couples only with the m on either side (their basis functions share a span),
// so the normal matrix is assembled as cagdLsqMatBcv and cagdLsqFairMatBcv make it, entry by
// entry in the same order, but in band storage, and solved by mathSolveBandEq, which takes the
// steps of mathSolveLinearEq on those entries.
static int lsqPass(int n, const double* w, const double* pnt, int m, int ncp, int nknot,
                   const double* knot, int nbrk, const double* brk, double lambda, Bcv* out,
                   double* dist, double* t) {
    const std::size_t size = static_cast<std::size_t>(ncp);
    BandMatrix a;
    int status = mathAlcBandMat(ncp, m, m, &a);
    if (status != 0) return status;
    auto entry = [&a](int r, int c) -> double& { return mathBandAt(a, r, c); };
    addDataTerm(n, w, t, m, ncp, knot, entry);
    if (3 * (nbrk - 1) >= 1)
        addFairTerm(lambda, 3 * (nbrk - 1), brk[0], brk[nbrk - 1], m, ncp, knot, entry);
    std::vector<double> rhs(3 * size, 0.0);
    std::vector<double> b(static_cast<std::size_t>(m) + 1);
    const bool up = cagdKnotsAscend(m + 1, ncp, knot);
    for (int j = 0; j < n; j++) {
        const int span = cagdBasisSpan(m + 1, ncp, 0, knot, t[j], b.data(), up);
        if (span < 0) continue;
        for (int r = span - m; r <= span; r++) {
            const double br = b[static_cast<std::size_t>(r - (span - m))];
            for (int c = 0; c < 3; c++) rhs[c * size + r] += w[j] * br * pnt[3 * j + c];
        }
    }
    status = mathSolveBandEq(&a, 3, rhs.data());
    if (status != 0) return status;
    mathFreBandMat(&a);
    std::vector<double> cp(3 * size);
    for (std::size_t i = 0; i < size; i++) {
        for (int c = 0; c < 3; c++) cp[3 * i + c] = rhs[c * size + i];
    }
    cagdInitBcv(out);
    status = cagdAlcBcv(ncp, 0, nbrk - 1, nknot, out);
    if (status != 0) return status;
    status = cagdSetBcv(m, nknot, knot, ncp, cp.data(), out);
    if (status != 0) return status;
    for (int j = 0; j < n; j++) {
        double foot[3];
        status = cagdProjPntBcv(*out, &pnt[3 * j], &t[j], foot);
        if (status != 0) return status;
        dist[j] = mathDistPntPnt(&pnt[3 * j], foot);
    }
    return 0;
}

int cagdLsqBcv(int n, const double* w, const double* pnt, const double* t0, int m, int c, int nbrk,
               const double* brk, double lambda, Bcv* out, double* dist, double* t) {
    TraceFrame frame(kLsqTrace, "cagdLsqBcv");
    int status = 0;
    if (nbrk < 2 || m < 0) {
        status = 1;
    } else if (m < 1 || m > kMaxDegree) {
        status = 4;
    } else if (c < 0 || c >= m) {
        status = 5;
    }
    if (status != 0) {
        traceError(kLsqTrace, status);
        return status;
    }
    n = std::max(n, 0);
    const int ncp = (nbrk - 2) * (m - c) + m + 1;
    std::vector<double> knot(static_cast<std::size_t>(ncp + m + 1));
    int nknot = 0;
    cagdBrkptToKnot(m, c, nbrk, brk, &nknot, knot.data());
    std::copy(t0, t0 + n, t);
    for (int pass = 0; pass < 2; pass++) {
        status = lsqPass(n, w, pnt, m, ncp, nknot, knot.data(), nbrk, brk, lambda, out, dist, t);
        if (status != 0) {
            traceError(kLsqTrace, status);
            return status;
        }
        if (pass == 0) cagdFreBcv(out);
    }
    return 0;
}

// nsgm + 1 uniform breakpoints from a to b.
static std::vector<double> uniformBreakpoints(double a, double b, int nsgm) {
    std::vector<double> brk(static_cast<std::size_t>(nsgm) + 1);
    for (int i = 0; i <= nsgm; i++) brk[static_cast<std::size_t>(i)] = a + i * (b - a) / nsgm;
    return brk;
}

// The number of control points of a degree m, continuity c curve of nsgm segments.
static long long controlCount(int m, int c, int nsgm) {
    return (m + 1) + static_cast<long long>(nsgm - 1) * (m - c);
}

int cagdLsqFairBcv(int n, const double* w, const double* pnt, int m, int c, int nsgm, double lambda,
                   double tol, Bcv* out, double resid[2]) {
    TraceFrame frame(kFrontTrace, "cagdLsqFairBcv");
    cagdInitBcv(out);
    resid[0] = 0.0;
    resid[1] = 0.0;
    n = std::max(n, 0);
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> kept(3 * size);
    std::vector<int> source(size);
    int count = 0;
    int status = pntsFairLine(n, pnt, tol, &count, kept.data(), source.data());
    std::vector<double> t(size);
    if (status == 0) status = pntsCalcChordParam(count, kept.data(), t.data());
    if (status == 0 && (nsgm < 1 || count < controlCount(m, c, nsgm))) status = 1;
    if (status == 0) {
        // Each kept point keeps the weight of the input point it came from.
        std::vector<double> wk(static_cast<std::size_t>(count));
        for (int i = 0; i < count; i++) {
            wk[static_cast<std::size_t>(i)] = w[source[static_cast<std::size_t>(i)]];
        }
        const std::vector<double> brk =
            uniformBreakpoints(t[0], t[static_cast<std::size_t>(count) - 1], nsgm);
        std::vector<double> dist(static_cast<std::size_t>(count));
        std::vector<double> tout(static_cast<std::size_t>(count));
        status = cagdLsqBcv(count, wk.data(), kept.data(), t.data(), m, c, nsgm + 1, brk.data(),
                            lambda, out, dist.data(), tout.data());
        if (status == 0) {
            double sum = 0.0;
            double most = 0.0;
            for (double d : dist) {
                sum += d;
                most = std::max(most, d);
            }
            resid[0] = sum / count;
            resid[1] = most;
        }
    }
    if (status != 0) traceError(kFrontTrace, status);
    return status;
}

// The common part of the main-direction front ends: parameters along the oriented main axis,
// the count test, nsgm uniform segments and the fit. t receives the final parameters.
static int fitAlongAxis(int n, const double* w, const double* pnt, int m, int c, int nsgm,
                        double lambda, Bcv* out, double* dist, double* t) {
    double centre[3];
    double axis[3][3];
    int status = pntsCalcAxis3D(n, pnt, centre, axis);
    if (status != 0) return status;
    double e1[3] = {axis[0][0], axis[0][1], axis[0][2]};
    const double* last = &pnt[3 * (static_cast<std::size_t>(n) - 1)];
    double dir[3] = {last[0] - pnt[0], last[1] - pnt[1], last[2] - pnt[2]};
    mathVecNormalize3(dir);
    if (mathVecDot(3, e1, dir) < 0.0) {
        for (double& x : e1) x = -x;
    }
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> t0(size);
    double lo = 0.0;
    double hi = 0.0;
    for (std::size_t j = 0; j < size; j++) {
        const double d[3] = {pnt[3 * j] - centre[0], pnt[3 * j + 1] - centre[1],
                             pnt[3 * j + 2] - centre[2]};
        t0[j] = mathVecDot(3, d, e1);
        if (j == 0 || t0[j] < lo) lo = t0[j];
        if (j == 0 || t0[j] > hi) hi = t0[j];
    }
    if (nsgm < 1 || n < controlCount(m, c, nsgm)) return 1;
    const std::vector<double> brk = uniformBreakpoints(lo, hi, nsgm);
    return cagdLsqBcv(n, w, pnt, t0.data(), m, c, nsgm + 1, brk.data(), lambda, out, dist, t);
}

int cagd2LsqFairBcv(int n, const double* w, const double* pnt, int m, int c, int nsgm,
                    double lambda, Bcv* out, double* dist) {
    TraceFrame frame(kFrontTrace, "cagd2LsqFairBcv");
    cagdInitBcv(out);
    int status = 2;
    if (n >= 2) {
        std::vector<double> t(static_cast<std::size_t>(n));
        status = fitAlongAxis(n, w, pnt, m, c, nsgm, lambda, out, dist, t.data());
    }
    if (status != 0) traceError(kFrontTrace, status);
    return status;
}

int cagd2LsqFairBcv2(int n, const double* w, const double* pnt, int nsgm, double lambda, Bcv* out,
                     double* dist, double* t) {
    TraceFrame frame(kFrontTrace, "cagd2LsqFairBcv2");
    cagdInitBcv(out);
    int status = 1;
    if (nsgm >= 1 && n >= nsgm + 3) {
        status = fitAlongAxis(n, w, pnt, 3, 2, nsgm, lambda, out, dist, t);
    }
    if (status != 0) traceError(kFrontTrace, status);
    return status;
}
