#include "bspline/eval.h"

#include <cmath>
#include <cstddef>

#include "numerics/curvature.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

// Room of one basis row: degrees up to 63.
static constexpr int kRow = 64;
static constexpr int kMaxDegree = kRow - 1;
// |W| at or below this makes a rational record return its undivided weighted sums.
static constexpr double kZeroWeight = 1e-10;
// Breakpoints closer than this give a curve an empty parameter range.
static constexpr double kZeroRange = 1e-100;
// Squared lengths below this count as zero; tangents shorter than this are left unnormalised.
static constexpr double kZeroSquare = 1e-100;
static constexpr double kShortTangent = 1e-10;
// Unit tangents whose cosine lies beyond this (about 13.14 degrees) are nearly parallel.
static constexpr double kParallelCos = 0.97382006;
static constexpr int kFormPropTrace = 190519;

static void setZero(double v[3]) {
    v[0] = v[1] = v[2] = 0.0;
}

// a / b, or 0 when |b| <= 1e-100 (knot differences of a valid record never vanish).
static double quotient(double a, double b) {
    return std::fabs(b) <= 1e-100 ? 0.0 : a / b;
}

// The span number of t by the evaluation span rule. For non-decreasing breakpoints the first
// span with brk[s-1] <= t < brk[s] is the first s of 1..nsgm-1 with t < brk[s], found by
// bisection; breakpoints out of order (where the bisection's span may fail the rule) are
// searched span by span.
static int findSpan(int nsgm, const double* brk, double t) {
    if (t < brk[0]) return 1;
    int lo = 1;
    int hi = nsgm;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (t < brk[mid]) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    if (lo == nsgm || brk[lo - 1] <= t) return lo;
    for (int s = 1; s <= nsgm - 1; s++) {
        if (brk[s - 1] <= t && t < brk[s]) return s;
    }
    return nsgm;
}

// The knot index g of span s: mlt[0] + .. + mlt[s-1].
static long long knotIndex(const int* mlt, int s) {
    long long g = 0;
    for (int i = 0; i < s; i++) g += mlt[i];
    return g;
}

// Rows 0..min(n, m) of the basis table (row stride m + 1) for the span whose last knot copy of
// its start stands at knot[g-1]: the basis functions of every degree up to m are built by the
// Cox-de Boor triangle, and the k-th derivatives by differences of the degree m - k functions
// times m!/(m-k)!. Every value of those rows is written; rows of an order above m are the
// caller's to clear. M is the degree when known at compile time (the common degrees 2 and 3: the
// same operations, unrolled, on tables of their own size), 0 for the degree m given at run time;
// N likewise the highest order asked for (0 or 1, the orders of the projections), -1 for n.
template <int M, int N>
static void basisRowsOf(int mArg, const double* knot, int g, double t, int nArg, double* ders) {
    constexpr int kSize = M > 0 ? M + 1 : kRow;
    const int m = M > 0 ? M : mArg;
    const int n = N >= 0 ? N : nArg;
    const int i = g - 1;
    double left[kSize];
    double right[kSize];
    double ndu[kSize][kSize];  // upper triangle: functions, lower triangle: knot differences
    double a[2][kSize];
    ndu[0][0] = 1.0;
#pragma GCC unroll 4
    for (int j = 1; j <= m; j++) {
        left[j] = t - knot[i + 1 - j];
        right[j] = knot[i + j] - t;
        double saved = 0.0;
#pragma GCC unroll 4
        for (int r = 0; r < j; r++) {
            ndu[j][r] = right[r + 1] + left[j - r];
            const double temp = quotient(ndu[r][j - 1], ndu[j][r]);
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    const int stride = m + 1;
    for (int j = 0; j <= m; j++) ders[j] = ndu[j][m];

    const int top = n < m ? n : m;
    if (top == 0) return;
    if constexpr (M > 0 && N == 1) {
        // The first derivatives alone, the steps below take for k = 1: function r gets
        // 1 / ndu[m][r-1] times ndu[r-1][m-1] (r >= 1) and -1 / ndu[m][r] times ndu[r][m-1]
        // (r < m), times m. Each reciprocal serves both neighbours: -1 / x is -(1 / x) bit for
        // bit (the rounding is symmetric), the guard's zero and a quotient that is not a number
        // aside, which are formed as the general steps form them.
        double inv[M];
        double negInv[M];
#pragma GCC unroll 4
        for (int r = 0; r < M; r++) {
            const double x = ndu[M][r];
            inv[r] = quotient(1.0, x);
            negInv[r] = std::fabs(x) <= 1e-100 || std::isnan(inv[r]) ? quotient(-1.0, x) : -inv[r];
        }
        ders[stride] = 0.0 + negInv[0] * ndu[0][M - 1];
#pragma GCC unroll 4
        for (int r = 1; r < M; r++) {
            double d = inv[r - 1] * ndu[r - 1][M - 1];
            d += negInv[r] * ndu[r][M - 1];
            ders[stride + r] = d;
        }
        ders[stride + M] = inv[M - 1] * ndu[M - 1][M - 1];
        const double factor = M;
#pragma GCC unroll 4
        for (int j = 0; j <= M; j++) ders[stride + j] *= factor;
        return;
    }
#pragma GCC unroll 4
    for (int r = 0; r <= m; r++) {
        int s1 = 0;
        int s2 = 1;
        a[0][0] = 1.0;
#pragma GCC unroll 4
        for (int k = 1; k <= top; k++) {
            double d = 0.0;
            const int rk = r - k;
            const int pk = m - k;
            if (r >= k) {
                a[s2][0] = quotient(a[s1][0], ndu[pk + 1][rk]);
                d = a[s2][0] * ndu[rk][pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? k - 1 : m - r;
            for (int j = j1; j <= j2; j++) {
                a[s2][j] = quotient(a[s1][j] - a[s1][j - 1], ndu[pk + 1][rk + j]);
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = quotient(-a[s1][k - 1], ndu[pk + 1][r]);
                d += a[s2][k] * ndu[r][pk];
            }
            ders[k * stride + r] = d;
            const int swap = s1;
            s1 = s2;
            s2 = swap;
        }
    }
    double factor = m;
    for (int k = 1; k <= top; k++) {
        for (int j = 0; j <= m; j++) ders[k * stride + j] *= factor;
        factor *= (m - k);
    }
}

static void basisRows(int m, const double* knot, int g, double t, int n, double* ders) {
    if (m == 3) {
        if (n == 0) {
            basisRowsOf<3, 0>(m, knot, g, t, n, ders);
        } else if (n == 1) {
            basisRowsOf<3, 1>(m, knot, g, t, n, ders);
        } else {
            basisRowsOf<3, -1>(m, knot, g, t, n, ders);
        }
    } else if (m == 2) {
        if (n == 0) {
            basisRowsOf<2, 0>(m, knot, g, t, n, ders);
        } else if (n == 1) {
            basisRowsOf<2, 1>(m, knot, g, t, n, ders);
        } else {
            basisRowsOf<2, -1>(m, knot, g, t, n, ders);
        }
    } else {
        basisRowsOf<0, -1>(m, knot, g, t, n, ders);
    }
}

// Clears the rows of the basis table (stride m + 1) that basisRows leaves alone: those of an
// order above m among 0..n.
static void clearHighRows(int m, int n, double* basis) {
    for (int k = (m + 1) * (m + 1); k < (n + 1) * (m + 1); k++) basis[k] = 0.0;
}

void cagdEvalCore(int m, int nsgm, const double* knot, const double* brk, const int* mlt, double t,
                  int n, double* basis, int span[2]) {
    clearHighRows(m, n, basis);
    const int s = findSpan(nsgm, brk, t);
    const int g = static_cast<int>(knotIndex(mlt, s));
    basisRows(m, knot, g, t, n, basis);
    span[0] = g;
    span[1] = s;
}

namespace {

// One parameter direction of a record, as the evaluators read it.
struct Direction {
    int m;
    int ncp;
    int nsgm;
    int nknot;
    const std::vector<double>* knot;
    const std::vector<double>* brk;
    const std::vector<int>* mlt;
};
}  // namespace

// Whether the direction's arrays hold what its counts announce.
static bool directionComplete(const Direction& d) {
    return d.ncp >= 1 && d.nsgm >= 1 && d.nknot >= 1 &&
           d.brk->size() >= static_cast<std::size_t>(d.nsgm) + 1 &&
           d.mlt->size() >= static_cast<std::size_t>(d.nsgm) + 1 &&
           d.knot->size() >= static_cast<std::size_t>(d.nknot);
}

// Fills the basis table (rows 0..n, cleared first) of direction d at t and gives the index of the
// first control point of the span. Returns false when the span reaches outside the knot vector
// or the control points.
static bool directionBasis(const Direction& d, double t, int n, double* basis, int* first) {
    const int s = findSpan(d.nsgm, d.brk->data(), t);
    const long long g = knotIndex(d.mlt->data(), s);
    if (g - d.m - 1 < 0 || g - 1 >= d.ncp || g + d.m - 1 >= d.nknot) return false;
    clearHighRows(d.m, n, basis);
    basisRows(d.m, d.knot->data(), static_cast<int>(g), t, n, basis);
    *first = static_cast<int>(g) - d.m - 1;
    return true;
}

// A rational record met |W| <= 1e-10: its value is the undivided sum, reported as an error line.
static void reportZeroWeight(const char* name) {
    TraceFrame frame(0, name);
    traceError(0, 1);
}

// The status of the curve record itself (0, or 1 to 3 as for every evaluator, a span outside
// the knot vector aside).
static int curveCheck(const Bcv& c) {
    if (c.m < 1 || c.m > kMaxDegree) return 1;
    const bool rational = c.nwgt != 0;
    if (rational && (c.nwgt != c.ncp || c.wgt.size() < static_cast<std::size_t>(c.ncp))) return 2;
    const Direction d = {c.m, c.ncp, c.nsgm, c.nknot, &c.knot, &c.brk, &c.mlt};
    if (!directionComplete(d) || c.cp.size() < 3 * static_cast<std::size_t>(c.ncp)) return 3;
    return 0;
}

// The n-th derivative of a checked curve with a parameter range from the basis table (rows
// 0..n, stride m + 1) of the span whose first control point is first. A rational curve whose
// weight sum vanishes writes an error line under the evaluator's name.
static void curveSum(const Bcv& c, const double* basis, int first, int n, double out[3],
                     const char* name) {
    const bool rational = c.nwgt != 0;
    const int stride = c.m + 1;
    const double* cp = c.cp.data() + 3 * first;
    // Derivatives are summed over the points relative to the span's first point: the derivative
    // rows sum to zero, so this is the same sum, and coincident points give exact zeros.
    const double base[3] = {n == 0 ? 0.0 : cp[0], n == 0 ? 0.0 : cp[1], n == 0 ? 0.0 : cp[2]};

    if (!rational) {
        const double* row = basis + n * stride;
        for (int j = 0; j <= c.m; j++) {
            for (int k = 0; k < 3; k++) out[k] += row[j] * (cp[3 * j + k] - base[k]);
        }
        return;
    }

    const double* w = c.wgt.data() + first;
    double a[4][3] = {};
    double wsum[4] = {};
    for (int r = 0; r <= n; r++) {
        const double* row = basis + r * stride;
        for (int j = 0; j <= c.m; j++) {
            const double nw = row[j] * w[j];
            for (int k = 0; k < 3; k++) a[r][k] += nw * (cp[3 * j + k] - base[k]);
            wsum[r] += nw;
        }
    }
    if (std::fabs(wsum[0]) <= kZeroWeight) {
        for (int k = 0; k < 3; k++) out[k] = a[n][k] + wsum[n] * base[k];
        reportZeroWeight(name);
        return;
    }
    double cd[4][3];
    const double w0 = wsum[0];
    for (int k = 0; k < 3; k++) {
        cd[0][k] = a[0][k] / w0;
        if (n >= 1) cd[1][k] = (a[1][k] - wsum[1] * cd[0][k]) / w0;
        if (n >= 2) cd[2][k] = (a[2][k] - 2.0 * wsum[1] * cd[1][k] - wsum[2] * cd[0][k]) / w0;
        if (n >= 3) {
            cd[3][k] = (a[3][k] - 3.0 * wsum[1] * cd[2][k] - 3.0 * wsum[2] * cd[1][k] -
                        wsum[3] * cd[0][k]) /
                       w0;
        }
        out[k] = cd[n][k];
    }
}

// Whether the curve's parameter range is empty: it then gives its first control point and
// zero derivatives.
static bool emptyRange(const Bcv& c) {
    return c.brk[static_cast<std::size_t>(c.nsgm)] - c.brk[0] < kZeroRange;
}

// The n-th derivative (n = 0..3) of the curve at t.
static int evalCurve(const Bcv& c, double t, int n, double out[3], const char* name) {
    setZero(out);
    const int status = curveCheck(c);
    if (status != 0) return status;
    if (emptyRange(c)) {
        if (n == 0) {
            for (int k = 0; k < 3; k++) out[k] = c.cp[static_cast<std::size_t>(k)];
        }
        return 0;
    }
    const Direction d = {c.m, c.ncp, c.nsgm, c.nknot, &c.knot, &c.brk, &c.mlt};
    double basis[4 * kRow];
    int first = 0;
    if (!directionBasis(d, t, n, basis, &first)) return 3;
    curveSum(c, basis, first, n, out, name);
    return 0;
}

int cagdEvalBcvD01(const Bcv& c, double t, double p[3], double d1[3]) {
    setZero(p);
    setZero(d1);
    const int status = curveCheck(c);
    if (status != 0) return status;
    if (emptyRange(c)) {
        for (int k = 0; k < 3; k++) p[k] = c.cp[static_cast<std::size_t>(k)];
        return 0;
    }
    // Rows 0 and 1 at t: row 0 is the one the point alone would build.
    const Direction d = {c.m, c.ncp, c.nsgm, c.nknot, &c.knot, &c.brk, &c.mlt};
    double basis[2 * kRow];
    int first = 0;
    if (!directionBasis(d, t, 1, basis, &first)) return 3;
    curveSum(c, basis, first, 0, p, "cagdEvalBcv");
    curveSum(c, basis, first, 1, d1, "cagdEvalBcvD1");
    return 0;
}

int cagdEvalBcv(const Bcv& c, double t, double p[3]) {
    return evalCurve(c, t, 0, p, "cagdEvalBcv");
}

int cagdEvalBcvD1(const Bcv& c, double t, double d[3]) {
    return evalCurve(c, t, 1, d, "cagdEvalBcvD1");
}

int cagdEvalBcvD2(const Bcv& c, double t, double d[3]) {
    return evalCurve(c, t, 2, d, "cagdEvalBcvD2");
}

int cagdEvalBcvD3(const Bcv& c, double t, double d[3]) {
    return evalCurve(c, t, 3, d, "cagdEvalBcvD3");
}

// The evaluator name of the partial derivative of order nu in u and nv in v, for error lines.
static const char* surfaceEvaluatorName(int nu, int nv) {
    if (nu == 1 && nv == 0) return "cagdEvalBsfDu";
    if (nu == 0 && nv == 1) return "cagdEvalBsfDv";
    if (nu == 2) return "cagdEvalBsfDuu";
    if (nu == 1 && nv == 1) return "cagdEvalBsfDuv";
    if (nv == 2) return "cagdEvalBsfDvv";
    return "cagdEvalBsf";
}

// The two parameter directions of a surface record.
static Direction directionU(const Bsf& s) {
    return {s.mu, s.ncpu, s.nsgmu, s.nknotu, &s.knotu, &s.brku, &s.mltu};
}

static Direction directionV(const Bsf& s) {
    return {s.mv, s.ncpv, s.nsgmv, s.nknotv, &s.knotv, &s.brkv, &s.mltv};
}

int cagdEvalBsfCheck(const Bsf& s) {
    if (s.mu < 1 || s.mu > kMaxDegree || s.mv < 1 || s.mv > kMaxDegree) return 1;
    const bool rational = s.nwgtu != 0 && s.nwgtv != 0;
    const std::size_t npoint = static_cast<std::size_t>(s.ncpu > 0 ? s.ncpu : 0) *
                               static_cast<std::size_t>(s.ncpv > 0 ? s.ncpv : 0);
    if (rational && (s.nwgtu != s.ncpu || s.nwgtv != s.ncpv || s.wgt.size() < npoint)) return 2;
    if (!directionComplete(directionU(s)) || !directionComplete(directionV(s)) ||
        s.cp.size() < 3 * npoint)
        return 3;
    return 0;
}

void cagdEvalBsfRows(const Bsf& s, int dir, double t, int n, BsfRows* rows) {
    rows->n = n;
    rows->ok =
        directionBasis(dir == 0 ? directionU(s) : directionV(s), t, n, rows->basis, &rows->first);
}

// Partial derivatives of a checked non-rational surface from the basis rows of its two
// directions (stride degree + 1): out[q] of order orders[q][0] in u and orders[q][1] in v
// (each sum at most 2), every one summed in the same order as on its own, in one pass over the
// span's control points. MU and MV are the degrees and N the count when known at compile time (0:
// the record's, countArg).
// Derivatives are summed relative to the first active point of the span (see evalCurve). At
// most kSumGroup orders at a time.
static constexpr int kSumGroup = 5;
template <int MU, int MV, int N>
static void sumPlainOf(const Bsf& s, const double* bu, int fu, const double* bv, int fv,
                       int countArg, const int orders[][2], double out[][3]) {
    const int count = N > 0 ? N : countArg;
    const int mu = MU > 0 ? MU : s.mu;
    const int mv = MV > 0 ? MV : s.mv;
    const int su = mu + 1;
    const int sv = mv + 1;
    const int ncpu = s.ncpu;
    const double* cp = s.cp.data();
    const double* origin = cp + 3 * (fv * ncpu + fu);
    const double* rowu[kSumGroup];
    const double* rowv[kSumGroup];
    double base[kSumGroup][3];
    double acc[kSumGroup][3];
    for (int q = 0; q < count; q++) {
        rowu[q] = bu + orders[q][0] * su;
        rowv[q] = bv + orders[q][1] * sv;
        const bool point = orders[q][0] == 0 && orders[q][1] == 0;
        for (int c = 0; c < 3; c++) {
            base[q][c] = point ? 0.0 : origin[c];
            acc[q][c] = 0.0;
        }
    }
    for (int j = 0; j <= mv; j++) {
        const double* row = cp + 3 * ((fv + j) * ncpu + fu);
        for (int k = 0; k <= mu; k++) {
            const double* p = row + 3 * k;
            for (int q = 0; q < count; q++) {
                const double b = rowv[q][j] * rowu[q][k];
                for (int c = 0; c < 3; c++) acc[q][c] += b * (p[c] - base[q][c]);
            }
        }
    }
    for (int q = 0; q < count; q++) {
        for (int c = 0; c < 3; c++) out[q][c] = acc[q][c];
    }
}

// Two doubles side by side (SSE2 registers): the sums of two evaluations in one pass, each lane
// with the very operations of its own scalar sum, in the same order, so with the same bits.
typedef double Lanes __attribute__((vector_size(16)));

// The N sums of a side-by-side pass into out: sums 2h and 2h + 1 from the lanes of acc[h], and
// for an odd N the last one from lacc (x, y) and laccz (z).
template <int N>
static void storeLanes(const Lanes acc[][3], const Lanes& lacc, double laccz, double out[][3]) {
    constexpr int kPairs = N / 2;
    for (int h = 0; h < kPairs; h++) {
        for (int c = 0; c < 3; c++) {
            out[2 * h][c] = acc[h][c][0];
            out[2 * h + 1][c] = acc[h][c][1];
        }
    }
    if (N % 2 == 1) {
        out[N - 1][0] = lacc[0];
        out[N - 1][1] = lacc[1];
        out[N - 1][2] = laccz;
    }
}

// sumPlainOf for the degrees MU, MV and the count N (1 to 3) known at compile time: orders in
// pairs share lanes (the lane of an order does what its scalar sum does); an odd last order sums
// x and y side by side and z alone.
template <int MU, int MV, int N>
static void sumPlainLanes(const Bsf& s, const double* bu, int fu, const double* bv, int fv,
                          const int orders[][2], double out[][3]) {
    static_assert(MU > 0 && MV > 0 && N > 0 && N <= kSumGroup);
    constexpr int kPairs = N / 2;
    constexpr int kSlots = kPairs > 0 ? kPairs : 1;
    constexpr bool kOdd = N % 2 == 1;
    const int ncpu = s.ncpu;
    const double* cp = s.cp.data();
    const double* origin = cp + 3 * (fv * ncpu + fu);
    const double* rowu[N];
    const double* rowv[N];
    double base[N][3];
    for (int q = 0; q < N; q++) {
        rowu[q] = bu + orders[q][0] * (MU + 1);
        rowv[q] = bv + orders[q][1] * (MV + 1);
        const bool point = orders[q][0] == 0 && orders[q][1] == 0;
        for (int c = 0; c < 3; c++) base[q][c] = point ? 0.0 : origin[c];
    }
    Lanes pu[kSlots][MU + 1];
    Lanes pv[kSlots][MV + 1];
    Lanes pbase[kSlots][3];
    Lanes acc[kSlots][3];
    for (int h = 0; h < kPairs; h++) {
        for (int k = 0; k <= MU; k++) pu[h][k] = Lanes{rowu[2 * h][k], rowu[2 * h + 1][k]};
        for (int j = 0; j <= MV; j++) pv[h][j] = Lanes{rowv[2 * h][j], rowv[2 * h + 1][j]};
        for (int c = 0; c < 3; c++) {
            pbase[h][c] = Lanes{base[2 * h][c], base[2 * h + 1][c]};
            acc[h][c] = Lanes{0.0, 0.0};
        }
    }
    const double* lu = rowu[N - 1];
    const double* lv = rowv[N - 1];
    const Lanes lbase = {base[N - 1][0], base[N - 1][1]};
    const double lbasez = base[N - 1][2];
    Lanes lacc = {0.0, 0.0};
    double laccz = 0.0;
    for (int j = 0; j <= MV; j++) {
        const double* row = cp + 3 * ((fv + j) * ncpu + fu);
        for (int k = 0; k <= MU; k++) {
            const double* p = row + 3 * k;
            for (int h = 0; h < kPairs; h++) {
                const Lanes b = pv[h][j] * pu[h][k];
                for (int c = 0; c < 3; c++) acc[h][c] += b * (p[c] - pbase[h][c]);
            }
            if (kOdd) {
                const double b = lv[j] * lu[k];
                lacc += b * (Lanes{p[0], p[1]} - lbase);
                laccz += b * (p[2] - lbasez);
            }
        }
    }
    storeLanes<N>(acc, lacc, laccz, out);
}

// sumPlainOf for any number of orders, kSumGroup at a time.
static void sumPlain(const Bsf& s, const double* bu, int fu, const double* bv, int fv, int count,
                     const int orders[][2], double out[][3]) {
    for (int q = 0; q < count; q += kSumGroup) {
        const int n = count - q < kSumGroup ? count - q : kSumGroup;
        if (s.mu == 3 && s.mv == 3 && n == 1) {
            sumPlainLanes<3, 3, 1>(s, bu, fu, bv, fv, orders + q, out + q);
        } else if (s.mu == 3 && s.mv == 3 && n == 2) {
            sumPlainLanes<3, 3, 2>(s, bu, fu, bv, fv, orders + q, out + q);
        } else if (s.mu == 3 && s.mv == 3 && n == 3) {
            sumPlainLanes<3, 3, 3>(s, bu, fu, bv, fv, orders + q, out + q);
        } else if (s.mu == 3 && s.mv == 3) {
            sumPlainOf<3, 3, 0>(s, bu, fu, bv, fv, n, orders + q, out + q);
        } else if (s.mu == 2 && s.mv == 2 && n == 1) {
            sumPlainLanes<2, 2, 1>(s, bu, fu, bv, fv, orders + q, out + q);
        } else if (s.mu == 2 && s.mv == 2 && n == 2) {
            sumPlainLanes<2, 2, 2>(s, bu, fu, bv, fv, orders + q, out + q);
        } else if (s.mu == 2 && s.mv == 2 && n == 3) {
            sumPlainLanes<2, 2, 3>(s, bu, fu, bv, fv, orders + q, out + q);
        } else if (s.mu == 2 && s.mv == 2) {
            sumPlainOf<2, 2, 0>(s, bu, fu, bv, fv, n, orders + q, out + q);
        } else {
            sumPlainOf<0, 0, 0>(s, bu, fu, bv, fv, n, orders + q, out + q);
        }
    }
}

// The partial derivative of order nu in u and nv in v (nu + nv <= 2) of a checked surface from
// the basis rows of its two directions (rows 0..nu of bu, 0..nv of bv; stride degree + 1).
static void sumSurface(const Bsf& s, const double* bu, int fu, const double* bv, int fv, int nu,
                       int nv, double out[3]) {
    const bool rational = s.nwgtu != 0 && s.nwgtv != 0;
    if (!rational) {
        const int orders[1][2] = {{nu, nv}};
        double value[1][3];
        sumPlain(s, bu, fu, bv, fv, 1, orders, value);
        for (int c = 0; c < 3; c++) out[c] = value[0][c];
        return;
    }
    setZero(out);
    const int su = s.mu + 1;
    const int sv = s.mv + 1;
    // Derivatives are summed relative to the first active point of the span (see evalCurve).
    const double* origin = s.cp.data() + 3 * (fv * s.ncpu + fu);
    const bool point = nu == 0 && nv == 0;
    const double base[3] = {point ? 0.0 : origin[0], point ? 0.0 : origin[1],
                            point ? 0.0 : origin[2]};

    double a[3][3][3] = {};  // a[order u][order v][coordinate]
    double w[3][3] = {};
    for (int j = 0; j <= s.mv; j++) {
        for (int k = 0; k <= s.mu; k++) {
            const int idx = (fv + j) * s.ncpu + (fu + k);
            const double* p = s.cp.data() + 3 * idx;
            const double weight = s.wgt[static_cast<std::size_t>(idx)];
            for (int ou = 0; ou <= nu; ou++) {
                for (int ov = 0; ov <= nv; ov++) {
                    const double b = bv[ov * sv + j] * bu[ou * su + k] * weight;
                    for (int c = 0; c < 3; c++) a[ou][ov][c] += b * (p[c] - base[c]);
                    w[ou][ov] += b;
                }
            }
        }
    }
    if (std::fabs(w[0][0]) <= kZeroWeight) {
        for (int c = 0; c < 3; c++) out[c] = a[nu][nv][c] + w[nu][nv] * base[c];
        reportZeroWeight(surfaceEvaluatorName(nu, nv));
        return;
    }
    const double w0 = w[0][0];
    for (int c = 0; c < 3; c++) {
        const double p = a[0][0][c] / w0;
        const double pu = nu >= 1 ? (a[1][0][c] - w[1][0] * p) / w0 : 0.0;
        const double pv = nv >= 1 ? (a[0][1][c] - w[0][1] * p) / w0 : 0.0;
        double value = p;
        if (nu == 1 && nv == 0) value = pu;
        if (nu == 0 && nv == 1) value = pv;
        if (nu == 2) value = (a[2][0][c] - 2.0 * w[1][0] * pu - w[2][0] * p) / w0;
        if (nu == 1 && nv == 1) {
            value = (a[1][1][c] - w[1][0] * pv - w[0][1] * pu - w[1][1] * p) / w0;
        }
        if (nv == 2) value = (a[0][2][c] - 2.0 * w[0][1] * pv - w[0][2] * p) / w0;
        out[c] = value;
    }
}

int cagdEvalBsfSum(const Bsf& s, const BsfRows& ru, const BsfRows& rv, int nu, int nv,
                   double out[3]) {
    setZero(out);
    if (!ru.ok || !rv.ok || nu > ru.n || nv > rv.n) return 3;
    sumSurface(s, ru.basis, ru.first, rv.basis, rv.first, nu, nv, out);
    return 0;
}

int cagdEvalBsfSums(const Bsf& s, const BsfRows& ru, const BsfRows& rv, int count,
                    const int orders[][2], double out[][3]) {
    for (int q = 0; q < count; q++) setZero(out[q]);
    if (!ru.ok || !rv.ok) return 3;
    for (int q = 0; q < count; q++) {
        if (orders[q][0] > ru.n || orders[q][1] > rv.n) return 3;
    }
    if (s.nwgtu == 0 || s.nwgtv == 0) {
        sumPlain(s, ru.basis, ru.first, rv.basis, rv.first, count, orders, out);
        return 0;
    }
    for (int q = 0; q < count; q++) {
        sumSurface(s, ru.basis, ru.first, rv.basis, rv.first, orders[q][0], orders[q][1], out[q]);
    }
    return 0;
}

// The most points summed side by side: two pairs of lanes.
static constexpr int kPointGroup = 4;

// Points of a non-rational record from n pairs of basis rows that share their span (first
// control points fu, fv): out[q] from the rows bu[q], bv[q], each summed in the order of the
// single sum, side by side so that their chains of additions overlap. MU and MV are the degrees
// when known at compile time (0: the record's).
template <int MU, int MV, int N>
static void sumPointsOf(const Bsf& s, int fu, int fv, const double* const bu[],
                        const double* const bv[], double out[][3]) {
    static_assert(MU > 0 && MV > 0 && N > 0 && N <= kPointGroup);
    // Pairs of points share lanes (see sumPlainLanes); an odd last point sums x and y side by
    // side and z alone.
    constexpr int kPairs = N / 2;
    constexpr int kSlots = kPairs > 0 ? kPairs : 1;
    constexpr bool kOdd = N % 2 == 1;
    const int ncpu = s.ncpu;
    const double* cp = s.cp.data();
    Lanes pu[kSlots][MU + 1];
    Lanes pv[kSlots][MV + 1];
    Lanes acc[kSlots][3];
    for (int h = 0; h < kPairs; h++) {
        for (int k = 0; k <= MU; k++) pu[h][k] = Lanes{bu[2 * h][k], bu[2 * h + 1][k]};
        for (int j = 0; j <= MV; j++) pv[h][j] = Lanes{bv[2 * h][j], bv[2 * h + 1][j]};
        for (int c = 0; c < 3; c++) acc[h][c] = Lanes{0.0, 0.0};
    }
    const double* lu = bu[N - 1];
    const double* lv = bv[N - 1];
    Lanes lacc = {0.0, 0.0};
    double laccz = 0.0;
    for (int j = 0; j <= MV; j++) {
        const double* row = cp + 3 * ((fv + j) * ncpu + fu);
        for (int k = 0; k <= MU; k++) {
            const double* p = row + 3 * k;
            for (int h = 0; h < kPairs; h++) {
                const Lanes b = pv[h][j] * pu[h][k];
                for (int c = 0; c < 3; c++) acc[h][c] += b * p[c];
            }
            if (kOdd) {
                const double b = lv[j] * lu[k];
                lacc += b * Lanes{p[0], p[1]};
                laccz += b * p[2];
            }
        }
    }
    storeLanes<N>(acc, lacc, laccz, out);
}

template <int MU, int MV>
static void sumPointsGroup(const Bsf& s, int n, int fu, int fv, const double* const bu[],
                           const double* const bv[], double out[][3]) {
    if (n == 4) {
        sumPointsOf<MU, MV, 4>(s, fu, fv, bu, bv, out);
    } else if (n == 3) {
        sumPointsOf<MU, MV, 3>(s, fu, fv, bu, bv, out);
    } else if (n == 2) {
        sumPointsOf<MU, MV, 2>(s, fu, fv, bu, bv, out);
    } else {
        sumPointsOf<MU, MV, 1>(s, fu, fv, bu, bv, out);
    }
}

void cagdEvalBsfPoints(const Bsf& s, int count, const BsfRows* const ru[],
                       const BsfRows* const rv[], double out[][3], int status[]) {
    const bool plain = s.nwgtu == 0 || s.nwgtv == 0;
    const bool unrolled = (s.mu == 3 && s.mv == 3) || (s.mu == 2 && s.mv == 2);
    int q = 0;
    while (q < count) {
        if (!plain || !unrolled || !ru[q]->ok || !rv[q]->ok) {
            status[q] = cagdEvalBsfSum(s, *ru[q], *rv[q], 0, 0, out[q]);
            q++;
            continue;
        }
        // The pairs from q on with the same span, at most kPointGroup.
        const int fu = ru[q]->first;
        const int fv = rv[q]->first;
        const double* bu[kPointGroup];
        const double* bv[kPointGroup];
        int n = 0;
        while (q + n < count && n < kPointGroup && ru[q + n]->ok && rv[q + n]->ok &&
               ru[q + n]->first == fu && rv[q + n]->first == fv) {
            bu[n] = ru[q + n]->basis;
            bv[n] = rv[q + n]->basis;
            n++;
        }
        if (s.mu == 3) {
            sumPointsGroup<3, 3>(s, n, fu, fv, bu, bv, out + q);
        } else {
            sumPointsGroup<2, 2>(s, n, fu, fv, bu, bv, out + q);
        }
        for (int k = 0; k < n; k++) status[q + k] = 0;
        q += n;
    }
}

int cagdEvalBsfOrders(const Bsf& s, const double uv[2], int count, const int orders[][2],
                      double out[][3]) {
    for (int q = 0; q < count; q++) setZero(out[q]);
    const int status = cagdEvalBsfCheck(s);
    if (status != 0) return status;
    int nu = 0;
    int nv = 0;
    for (int q = 0; q < count; q++) {
        nu = orders[q][0] > nu ? orders[q][0] : nu;
        nv = orders[q][1] > nv ? orders[q][1] : nv;
    }
    double bu[3 * kRow];
    double bv[3 * kRow];
    int fu = 0;
    int fv = 0;
    if (!directionBasis(directionU(s), uv[0], nu, bu, &fu)) return 3;
    if (!directionBasis(directionV(s), uv[1], nv, bv, &fv)) return 3;
    if (s.nwgtu == 0 || s.nwgtv == 0) {
        sumPlain(s, bu, fu, bv, fv, count, orders, out);
        return 0;
    }
    for (int q = 0; q < count; q++)
        sumSurface(s, bu, fu, bv, fv, orders[q][0], orders[q][1], out[q]);
    return 0;
}

// The partial derivative of order nu in u and nv in v (nu + nv <= 2) of the surface at uv.
static int evalSurface(const Bsf& s, const double uv[2], int nu, int nv, double out[3]) {
    const int orders[1][2] = {{nu, nv}};
    double value[1][3];
    const int status = cagdEvalBsfOrders(s, uv, 1, orders, value);
    for (int c = 0; c < 3; c++) out[c] = value[0][c];
    return status;
}

int cagdEvalBsf(const Bsf& s, const double uv[2], double p[3]) {
    return evalSurface(s, uv, 0, 0, p);
}

int cagdEvalBsfDu(const Bsf& s, const double uv[2], double d[3]) {
    return evalSurface(s, uv, 1, 0, d);
}

int cagdEvalBsfDv(const Bsf& s, const double uv[2], double d[3]) {
    return evalSurface(s, uv, 0, 1, d);
}

int cagdEvalBsfDuu(const Bsf& s, const double uv[2], double d[3]) {
    return evalSurface(s, uv, 2, 0, d);
}

int cagdEvalBsfDuv(const Bsf& s, const double uv[2], double d[3]) {
    return evalSurface(s, uv, 1, 1, d);
}

int cagdEvalBsfDvv(const Bsf& s, const double uv[2], double d[3]) {
    return evalSurface(s, uv, 0, 2, d);
}

// Divides v by its length when its squared length is at least `least`. Returns whether it did.
static bool normaliseIfLong(double v[3], double least) {
    const double sq = mathVecDot3(v, v);
    if (sq < least) return false;
    const double len = std::sqrt(sq);
    for (int k = 0; k < 3; k++) v[k] = v[k] / len;
    return true;
}

// The normal at a degenerate point: searched on the way to the farthest corner of the range.
static int searchNormal(const Bsf& s, const double uv[2], double n[3]) {
    const double us[2] = {s.brku[0], s.brku[static_cast<std::size_t>(s.nsgmu)]};
    const double vs[2] = {s.brkv[0], s.brkv[static_cast<std::size_t>(s.nsgmv)]};
    const double corners[4][2] = {{us[0], vs[0]}, {us[1], vs[0]}, {us[0], vs[1]}, {us[1], vs[1]}};
    int far = 0;
    double farthest = -1.0;
    for (int c = 0; c < 4; c++) {
        const double du = corners[c][0] - uv[0];
        const double dv = corners[c][1] - uv[1];
        double sq = du * du + dv * dv;
        if (sq <= kZeroSquare) sq = 0.0;
        if (sq > farthest) {
            farthest = sq;
            far = c;
        }
    }
    for (int i = 1; i <= 16; i++) {
        const double f = i / 16.0;
        const double at[2] = {uv[0] + f * (corners[far][0] - uv[0]),
                              uv[1] + f * (corners[far][1] - uv[1])};
        double su[3];
        double sv[3];
        if (cagdEvalBsfDu(s, at, su) != 0 || cagdEvalBsfDv(s, at, sv) != 0) continue;
        if (!normaliseIfLong(su, kShortTangent) || !normaliseIfLong(sv, kShortTangent)) continue;
        const double cosine = mathVecDot3(su, sv);
        if (cosine < -kParallelCos || cosine > kParallelCos) continue;
        mathVecCross3(su, sv, n);
        if (mathVecNormalize3(n) == 0) return 0;
    }
    setZero(n);
    return 1;
}

// Su and Sv, as cagdEvalBsfOrders lists them.
static const int kFirst[2][2] = {{1, 0}, {0, 1}};

int cagdCalcNormBsf(const Bsf& s, const double uv[2], double n[3]) {
    setZero(n);
    double d[2][3];
    const int status = cagdEvalBsfOrders(s, uv, 2, kFirst, d);
    if (status != 0) return status;
    return cagdCalcNormBsfFrom(s, uv, d[0], d[1], n);
}

int cagdCalcNormBsfFrom(const Bsf& s, const double uv[2], const double du[3], const double dv[3],
                        double n[3]) {
    setZero(n);
    double su[3] = {du[0], du[1], du[2]};
    double sv[3] = {dv[0], dv[1], dv[2]};
    normaliseIfLong(su, kShortTangent);
    normaliseIfLong(sv, kShortTangent);
    mathVecCross3(su, sv, n);
    if (mathVecNormalize3(n) == 0) return 0;
    return searchNormal(s, uv, n);
}

// The fundamental forms from the first and second derivatives d = Su, Sv, Suu, Suv, Svv.
static void fundForms(const double d[5][3], double form1[3], double form2[3]) {
    const double* su = d[0];
    const double* sv = d[1];
    form1[0] = mathVecDot3(su, su);
    form1[1] = mathVecDot3(su, sv);
    form1[2] = mathVecDot3(sv, sv);
    double n[3];
    mathVecCross3(su, sv, n);
    mathVecNormalize3(n);
    form2[0] = mathVecDot3(d[2], n);
    form2[1] = mathVecDot3(d[3], n);
    form2[2] = mathVecDot3(d[4], n);
}

// Su, Sv, Suu, Suv, Svv, as cagdEvalBsfOrders lists them.
static const int kSecondOrders[5][2] = {{1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}};

int cagdCalcFundFormBsf(const Bsf& s, const double uv[2], double form1[3], double form2[3]) {
    double d[5][3];
    const int status = cagdEvalBsfOrders(s, uv, 5, kSecondOrders, d);
    if (status != 0) return status;
    fundForms(d, form1, form2);
    return 0;
}

int cagdCalcCurvBsf(const Bsf& s, const double uv[2], double frame[9], double curv[2],
                    double* disc) {
    curv[0] = curv[1] = 0.0;
    double t[2][3];
    int status = cagdEvalBsfOrders(s, uv, 2, kFirst, t);
    if (status != 0) return status;
    double su[3] = {t[0][0], t[0][1], t[0][2]};
    double sv[3] = {t[1][0], t[1][1], t[1][2]};
    double n[3];
    mathVecCross3(su, sv, n);
    if (mathVecNormalize3(n) != 0) return 1;
    for (int k = 0; k < 3; k++) frame[3 + k] = n[k];

    double form1[3];
    double form2[3];
    status = cagdCalcFundFormBsf(s, uv, form1, form2);
    if (status != 0) return status;
    double kn[2], hk[2], k[2];
    PrincipalSlope dir[2];
    cagdCalcPrincipalCurv(form1, form2, kn, hk, k, dir, disc);
    curv[0] = k[1];
    curv[1] = k[0];

    if (mathVecNormalize3(su) != 0 || mathVecNormalize3(sv) != 0) return 1;
    double d[3];
    for (int c = 0; c < 3; c++) {
        d[c] = dir[1].flag == 0 ? su[c] + dir[1].slope * sv[c] : dir[1].slope * su[c] + sv[c];
    }
    if (mathVecNormalize3(d) != 0) return 1;
    for (int c = 0; c < 3; c++) frame[c] = d[c];
    mathVecCross3(frame, frame + 3, frame + 6);
    return 0;
}

int cagdCalcCurvRadius(const double d1[3], const double d2[3], const double ref[3], double* radius,
                       double normal[3]) {
    *radius = 0.0;
    setZero(normal);
    const double sq = mathVecDot3(d1, d1);
    if (sq <= kZeroSquare) return 1;
    double b[3];
    double kv[3];
    mathVecCross3(d1, d2, b);
    mathVecCross3(b, d1, kv);
    const double len4 = sq * sq;
    for (int c = 0; c < 3; c++) kv[c] = kv[c] / len4;
    const double klen = std::sqrt(mathVecDot3(kv, kv));
    if (klen > 1e-100) {
        *radius = 1.0 / klen;
        if (mathVecDot3(kv, ref) > 0.0) *radius = -*radius;
    }
    for (int c = 0; c < 3; c++) normal[c] = kv[c];
    mathVecNormalize3(normal);
    return 0;
}

int cagd2CalcFormPropBsf(const Bsf& s, double* uform, double* vform) {
    TraceFrame frame(kFormPropTrace, "cagd2CalcFormPropBsf");
    *uform = 0.0;
    *vform = 0.0;
    if (s.ncpu <= 0 || s.ncpv <= 0 ||
        s.cp.size() < 3 * static_cast<std::size_t>(s.ncpu) * static_cast<std::size_t>(s.ncpv)) {
        traceError(kFormPropTrace, 1);
        return 1;
    }
    const double* cp = s.cp.data();
    double sum = 0.0;
    for (int j = 0; j < s.ncpv; j++) {
        for (int i = 1; i < s.ncpu; i++) {
            sum += mathDistPntPnt(cp + 3 * (j * s.ncpu + i - 1), cp + 3 * (j * s.ncpu + i));
        }
    }
    *uform = sum / s.ncpv;
    sum = 0.0;
    for (int i = 0; i < s.ncpu; i++) {
        for (int j = 1; j < s.ncpv; j++) {
            sum += mathDistPntPnt(cp + 3 * ((j - 1) * s.ncpu + i), cp + 3 * (j * s.ncpu + i));
        }
    }
    *vform = sum / s.ncpu;
    return 0;
}

int cagd2CalcFormPropBcv(const Bcv& c, double* polylen) {
    TraceFrame frame(kFormPropTrace, "cagd2CalcFormPropBcv");
    *polylen = 0.0;
    std::size_t n = c.cp.size() / 3;
    if (c.ncp < 0) n = 0;
    if (static_cast<std::size_t>(c.ncp) < n) n = static_cast<std::size_t>(c.ncp);
    double sum = 0.0;
    for (std::size_t i = 1; i < n; i++) sum += mathDistPntPnt(&c.cp[3 * (i - 1)], &c.cp[3 * i]);
    *polylen = sum;
    return 0;
}
