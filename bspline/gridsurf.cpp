#include "bspline/gridsurf.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/fairing.h"
#include "bspline/knots.h"
#include "bspline/lsqcurve.h"
#include "bspline/lsqsurface.h"
#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "numerics/banded.h"
#include "numerics/gridsmooth.h"
#include "numerics/polysrf.h"
#include "runtime/trace.h"

static constexpr int kPolyFairTrace = 19051;
static constexpr int kFairGridTrace = 26218;
static constexpr int kGridPointTrace = 26029;
// cagdLsqGridHeight: the height fit rejected its solve.
static constexpr int kHeightFitRejected = 20;

using Size = std::size_t;

static Size sz(int v) {
    return static_cast<Size>(v);
}

static Size node(int nu, int i, int j) {
    return sz(j) * sz(nu) + sz(i);
}

static bool badGrid(int nu, int nv, const double urange[2], const double vrange[2]) {
    return nu < 2 || nv < 2 || !(urange[1] > urange[0]) || !(vrange[1] > vrange[0]);
}

// Parameter of node k of n over range, the last one at the range end exactly.
static double gridParam(const double range[2], int k, int n) {
    if (k == n - 1) return range[1];
    return range[0] + k * (range[1] - range[0]) / (n - 1);
}

int cagdAlcParaGrid(int nu, int nv, ParaGrid* g) {
    *g = ParaGrid();
    if (nu < 1 || nv < 1) return 1;
    const Size total = sz(nu) * sz(nv);
    g->points.assign(3 * total, 0.0);
    g->uv.assign(2 * total, 0.0);
    g->dir0.assign(2 * total, 0.0);
    g->dir1.assign(2 * total, 0.0);
    g->nu = nu;
    g->nv = nv;
    return 0;
}

static double pointDist(const double* a, const double* b) {
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return q < 1e-100 ? 0.0 : std::sqrt(q);
}

int cagdCalcGridPara(int nu, int nv, const double* pnt, double* uv, double urange[2],
                     double vrange[2]) {
    if (nu < 1 || nv < 1) return 1;
    std::vector<double> up(sz(nu), 0.0);
    std::vector<double> vp(sz(nv), 0.0);
    for (int k = 0; k + 1 < nu; k++) {
        double sum = 0.0;
        for (int j = 0; j < nv; j++) {
            sum += pointDist(pnt + 3 * node(nu, k, j), pnt + 3 * node(nu, k + 1, j));
        }
        up[sz(k) + 1] = up[sz(k)] + sum / nv;
    }
    for (int k = 0; k + 1 < nv; k++) {
        double sum = 0.0;
        for (int i = 0; i < nu; i++) {
            sum += pointDist(pnt + 3 * node(nu, i, k), pnt + 3 * node(nu, i, k + 1));
        }
        vp[sz(k) + 1] = vp[sz(k)] + sum / nu;
    }
    const double lu = up.back();
    const double lv = vp.back();
    for (double& u : up) u -= lu / 2.0;
    for (double& v : vp) v -= lv / 2.0;
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            uv[2 * node(nu, i, j)] = up[sz(i)];
            uv[2 * node(nu, i, j) + 1] = vp[sz(j)];
        }
    }
    urange[0] = -lu / 2.0;
    urange[1] = lu / 2.0;
    vrange[0] = -lv / 2.0;
    vrange[1] = lv / 2.0;
    return 0;
}

// The trace number and name of cagzFairPnt, whose frames fairRows opens for each sequence.
static constexpr int kFairPntTrace = 12055;
static constexpr const char* kFairPntName = "cagzFairPnt";

// cagzFairPnt of count point sequences that share the order k, the ncp control points, the n
// parameters t and the knots: sequence q has its points at pnt + q * pstride and its control
// points go to cp + q * cstride. The normal matrix of cagzFairPnt depends on t and the knots
// alone, so it is assembled once, and the right-hand sides of every sequence are eliminated
// together with it; each right-hand side takes the same steps as in its own solve (the banded
// elimination treats every column by itself), so the control points are cagzFairPnt's bit for
// bit. A frame of cagzFairPnt is opened and closed per sequence, as the separate calls do. When a
// check or the solve fails, the first sequence is handed to cagzFairPnt, which fails in the same
// way for every sequence, and its status is returned.
static int fairRows(int k, int ncp, int n, const double* t, const double* knot, int count,
                    const double* pnt, Size pstride, double* cp, Size cstride) {
    if (count < 1) return 0;
    const int inner = ncp - 2;
    const Size size = sz(inner > 0 ? inner : 0);
    const Size cols = 3 * sz(count);
    BandMatrix a;
    std::vector<double> rhs;
    bool solved = !(n < ncp || ncp < 2);
    if (solved && inner > 0) {
        solved = mathAlcBandMat(inner, k - 1, k - 1, &a) == 0;
        rhs.assign(cols * size, 0.0);
        std::vector<double> b(sz(k));
        const bool up = cagdKnotsAscend(k, ncp, knot);
        for (int j = 1; solved && j <= n - 2; j++) {
            const int span = cagdBasisSpan(k, ncp, 0, knot, t[j], b.data(), up);
            if (span < 0) continue;
            const int lo = span - k + 1;
            const double b0 = lo == 0 ? b[0] : 0.0;
            const double bl = span == ncp - 1 ? b[sz(k) - 1] : 0.0;
            const int ulo = std::max(lo - 1, 0);
            const int uhi = std::min(span - 1, inner - 1);
            for (int row = ulo; row <= uhi; row++) {
                const double br = b[sz(row + 1 - lo)];
                if (br == 0.0) continue;
                for (int col = ulo; col <= uhi; col++)
                    mathBandAt(a, row, col) += br * b[sz(col + 1 - lo)];
            }
            for (int q = 0; q < count; q++) {
                const double* p = pnt + sz(q) * pstride;
                const double* last = p + 3 * (sz(n) - 1);
                double r[3];
                for (Size c = 0; c < 3; c++) r[c] = p[3 * sz(j) + c] - b0 * p[c] - bl * last[c];
                for (int row = ulo; row <= uhi; row++) {
                    const double br = b[sz(row + 1 - lo)];
                    if (br == 0.0) continue;
                    for (Size c = 0; c < 3; c++) rhs[(3 * sz(q) + c) * size + sz(row)] += br * r[c];
                }
            }
        }
        if (solved) solved = mathSolveBandEq(&a, static_cast<int>(cols), rhs.data()) == 0;
    }
    if (!solved) return cagzFairPnt(k, ncp, n, pnt, t, knot, cp);
    for (int q = 0; q < count; q++) {
        TraceFrame frame(kFairPntTrace, kFairPntName);
        const double* p = pnt + sz(q) * pstride;
        double* out = cp + sz(q) * cstride;
        for (Size row = 0; row < size; row++) {
            for (Size c = 0; c < 3; c++) out[3 * (row + 1) + c] = rhs[(3 * sz(q) + c) * size + row];
        }
        for (Size c = 0; c < 3; c++) {
            out[c] = p[c];
            out[3 * (sz(ncp) - 1) + c] = p[3 * (sz(n) - 1) + c];
        }
    }
    return 0;
}

int cagdFairGridBsf(int mu, int /*cu*/, int su, int mv, int /*cv*/, int sv, int nu,
                    const double* upar, int nv, const double* vpar, const double* pnt, Bsf* out) {
    cagdInitBsf(out);
    const int ncpu = mu + su;
    const int ncpv = mv + sv;
    if (nu < ncpu) return 1;
    if (nv < ncpv) return 2;
    if (mu < 1 || mu > 63 || mv < 1 || mv > 63 || su < 1 || sv < 1) return 3;

    std::vector<double> knotu(sz(ncpu + mu + 1));
    std::vector<double> knotv(sz(ncpv + mv + 1));
    int nknotu = 0;
    int nknotv = 0;
    int status = cagdBrkptToKnot2(mu + 1, su, nu, upar, &nknotu, knotu.data());
    if (status != 0) return status;
    // Every row of points along u gives ncpu control points (the rows share their parameters).
    std::vector<double> rows(3 * sz(ncpu) * sz(nv));
    status = fairRows(mu + 1, ncpu, nu, upar, knotu.data(), nv, pnt, 3 * sz(nu), rows.data(),
                      3 * sz(ncpu));
    if (status != 0) return status;
    status = cagdBrkptToKnot2(mv + 1, sv, nv, vpar, &nknotv, knotv.data());
    if (status != 0) return status;
    // Every column of the row results, along v, gives ncpv control points.
    std::vector<double> cols(3 * sz(nv) * sz(ncpu));
    for (int i = 0; i < ncpu; i++) {
        for (int j = 0; j < nv; j++) {
            for (int k = 0; k < 3; k++)
                cols[3 * (sz(i) * sz(nv) + sz(j)) + sz(k)] = rows[3 * node(ncpu, i, j) + sz(k)];
        }
    }
    std::vector<double> colcp(3 * sz(ncpv) * sz(ncpu));
    status = fairRows(mv + 1, ncpv, nv, vpar, knotv.data(), ncpu, cols.data(), 3 * sz(nv),
                      colcp.data(), 3 * sz(ncpv));
    if (status != 0) return status;
    std::vector<double> net(3 * sz(ncpu) * sz(ncpv));
    for (int i = 0; i < ncpu; i++) {
        for (int j = 0; j < ncpv; j++) {
            for (int k = 0; k < 3; k++)
                net[3 * node(ncpu, i, j) + sz(k)] = colcp[3 * (sz(i) * sz(ncpv) + sz(j)) + sz(k)];
        }
    }
    status = cagdAlcBsf(ncpu, ncpv, 0, 0, su, sv, nknotu, nknotv, out);
    if (status != 0) return status;
    status = cagdSetBsf(mu, mv, nknotu, knotu.data(), nknotv, knotv.data(), ncpu, ncpv, net.data(),
                        0, 0, nullptr, out);
    if (status != 0) cagdFreBsf(out);
    return status;
}

int cagd2CrePolyFairBsf(int type, const double* coef, int mu, int mv, int su, int sv,
                        const double urange[2], const double vrange[2], Bsf* out) {
    TraceFrame frame(kPolyFairTrace, "cagd2CrePolyFairBsf");
    cagdInitBsf(out);
    traceRealArray("uminmax=", urange, 2);
    traceRealArray("vminmax=", vrange, 2);
    if (su < 1 || sv < 1) {
        traceError(kPolyFairTrace, 1);
        return 1;
    }
    const int nu = 8 * su + 1;
    const int nv = 8 * sv + 1;
    std::vector<double> upar(sz(nu));
    std::vector<double> vpar(sz(nv));
    for (int i = 0; i < nu; i++) upar[sz(i)] = gridParam(urange, i, nu);
    for (int j = 0; j < nv; j++) vpar[sz(j)] = gridParam(vrange, j, nv);
    std::vector<double> pnt(3 * sz(nu) * sz(nv));
    double wminmax[2] = {1e100, -1e100};
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const double q[2] = {upar[sz(i)], vpar[sz(j)]};
            const double h = pntsEvalPolySrf(q, type, coef);
            double* p = pnt.data() + 3 * node(nu, i, j);
            p[0] = q[0];
            p[1] = q[1];
            p[2] = h;
            wminmax[0] = std::min(wminmax[0], h);
            wminmax[1] = std::max(wminmax[1], h);
        }
    }
    traceRealArray("wminmax=", wminmax, 2);
    // A fit always has non-zero degrees (cagdFairGridBsf refuses degree 0), so a failure is
    // passed on rather than replaced by a flat surface.
    const int status = cagdFairGridBsf(mu, mu - 1, su, mv, mv - 1, sv, nu, upar.data(), nv,
                                       vpar.data(), pnt.data(), out);
    if (status != 0) {
        traceError(kPolyFairTrace, status);
        return status;
    }
    return 0;
}

int cagdLsqGridHeight(int nu, int nv, const double urange[2], const double vrange[2], int n,
                      const unsigned char* loopend, const double* smp, int mu, int mv, int su,
                      int sv, double wu, double wv, double wfree, double* height) {
    if (nu > 0 && nv > 0) std::fill(height, height + sz(nu) * sz(nv), 0.0);
    if (badGrid(nu, nv, urange, vrange)) return 1;
    const Size ns = sz(n < 0 ? 0 : n);
    const Size total = sz(nu) * sz(nv);
    const Size nfit = ns + total;
    std::vector<double> w(nfit, 1.0);
    std::vector<double> fp(3 * nfit, 0.0);
    std::vector<double> fuv(2 * nfit, 0.0);
    for (Size k = 0; k < ns; k++) {
        for (Size c = 0; c < 3; c++) fp[3 * k + c] = smp[3 * k + c];
        fuv[2 * k] = smp[3 * k];
        fuv[2 * k + 1] = smp[3 * k + 1];
    }
    std::vector<unsigned char> fixed(total);
    int status = cagd2ExtraFixedGridPoint(nu, nv, urange, vrange, static_cast<int>(ns), loopend,
                                          fuv.data(), fixed.data());
    if (status != 0) return status;
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const Size k = ns + node(nu, i, j);
            fp[3 * k] = gridParam(urange, i, nu);
            fp[3 * k + 1] = gridParam(vrange, j, nv);
            fuv[2 * k] = fp[3 * k];
            fuv[2 * k + 1] = fp[3 * k + 1];
            w[k] = fixed[node(nu, i, j)] != 0 ? 1.0 : wfree;
        }
    }
    Bsf s;
    status = cagdCreParaBsf(mu, mu - 1, su, urange, mv, mv - 1, sv, vrange, &s);
    if (status != 0) {
        cagdFreBsf(&s);
        return status;
    }
    std::vector<double> dist(nfit);
    std::vector<double> uvout(2 * nfit);
    int flag = 0;
    status = cagdLsqIterBsfWdirInit(static_cast<int>(nfit), w.data(), fp.data(), fuv.data(), 3, wu,
                                    3, wv, &flag, &s, dist.data(), uvout.data());
    // A rejected solve leaves the flat start surface: report it instead of heights of 0.
    if (status == 0 && flag == 0) status = kHeightFitRejected;
    if (status == 0 && s.mu != 0 && s.mv != 0) {
        // The heights at the nodes: the basis rows of a grid column or row are found once and
        // summed per node, the values and statuses of cagdEvalBsf at each node.
        status = cagdEvalBsfCheck(s);
        if (status == 0) {
            std::vector<BsfRows> ru(sz(nu));
            for (int i = 0; i < nu; i++)
                cagdEvalBsfRows(s, 0, gridParam(urange, i, nu), 0, &ru[sz(i)]);
            BsfRows rv;
            for (int j = 0; j < nv && status == 0; j++) {
                cagdEvalBsfRows(s, 1, gridParam(vrange, j, nv), 0, &rv);
                for (int i = 0; i < nu && status == 0; i++) {
                    double p[3];
                    status = cagdEvalBsfSum(s, ru[sz(i)], rv, 0, 0, p);
                    height[node(nu, i, j)] = p[2];
                }
            }
        }
        if (status != 0) std::fill(height, height + total, 0.0);
    }
    cagdFreBsf(&s);
    return status;
}

int cagd2ExtraFixedGridPoint(int nu, int nv, const double urange[2], const double vrange[2], int n,
                             const unsigned char* loopend, const double* uv, unsigned char* fixed) {
    TraceFrame frame(kGridPointTrace, "cagd2ExtraFixedGridPoint");
    if (badGrid(nu, nv, urange, vrange)) {
        traceError(kGridPointTrace, 1);
        return 1;
    }
    const Size total = sz(nu) * sz(nv);
    const double du = (urange[1] - urange[0]) / (nu - 1);
    const double dv = (vrange[1] - vrange[0]) / (nv - 1);
    std::vector<unsigned char> near(total);
    std::vector<unsigned char> inside(total);
    int status = cagd2ExtraBoundGridPoint(nu, nv, urange, vrange, du, dv, n, uv, near.data());
    if (status == 0) {
        status = cagd2ExtraInnerGridPoint(nu, nv, urange, vrange, n, loopend, uv, inside.data());
    }
    if (status != 0) {
        traceError(kGridPointTrace, status);
        return status;
    }
    for (Size m = 0; m < total; m++) fixed[m] = (near[m] == 0 && inside[m] == 2) ? 1 : 0;
    return 0;
}

// The index range [lo, hi] of the nodes within one step d of parameter t on n nodes from t0.
static void nearRange(double t, double t0, double t1, double d, int n, int* lo, int* hi) {
    double a = 0.0;
    if (!(t0 > t - d)) a = std::trunc((t - d - t0) / d) + 1.0;
    double b = n - 1;
    if (t1 >= t + d) b = std::min(b, std::trunc((t + d - t0) / d));
    a = std::max(a, 0.0);
    b = std::min(b, static_cast<double>(n - 1));
    if (!(a <= b)) {
        *lo = 1;
        *hi = 0;
        return;
    }
    *lo = static_cast<int>(a);
    *hi = static_cast<int>(b);
}

int cagd2ExtraBoundGridPoint(int nu, int nv, const double urange[2], const double vrange[2],
                             double du, double dv, int n, const double* uv, unsigned char* marks) {
    TraceFrame frame(kGridPointTrace, "cagd2ExtraBoundGridPoint");
    if (badGrid(nu, nv, urange, vrange) || !(du > 0.0) || !(dv > 0.0)) {
        traceError(kGridPointTrace, 1);
        return 1;
    }
    std::fill(marks, marks + sz(nu) * sz(nv), 0);
    for (int k = 0; k < n; k++) {
        int i0, i1, j0, j1;
        nearRange(uv[2 * sz(k)], urange[0], urange[1], du, nu, &i0, &i1);
        nearRange(uv[2 * sz(k) + 1], vrange[0], vrange[1], dv, nv, &j0, &j1);
        for (int j = j0; j <= j1; j++) {
            for (int i = i0; i <= i1; i++) marks[node(nu, i, j)] = 1;
        }
    }
    return 0;
}

// The crossings of the line (coordinate c of the samples equal to x) by the polyline segments,
// their other coordinate sorted ascending with values within 1e-5 of the previous kept one
// dropped.
static std::vector<double> lineCrossings(int n, const unsigned char* loopend, const double* uv,
                                         int c, double x) {
    std::vector<double> cross;
    for (int k = 0; k + 1 < n; k++) {
        if (loopend[k] != 0) continue;
        const double* a = uv + 2 * sz(k);
        const double* b = uv + 2 * sz(k + 1);
        const double lo = std::min(a[c], b[c]);
        const double hi = std::max(a[c], b[c]);
        if (x < lo || x > hi || std::fabs(b[c] - a[c]) < 1e-5) continue;
        const double t = (x - a[c]) / (b[c] - a[c]);
        cross.push_back(a[1 - c] + t * (b[1 - c] - a[1 - c]));
    }
    std::sort(cross.begin(), cross.end());
    std::vector<double> kept;
    for (double y : cross) {
        if (kept.empty() || y - kept.back() >= 1e-5) kept.push_back(y);
    }
    return kept;
}

// Adds 1 to the count of every node of the line whose position y has an odd number of crossings
// below it, when the line has an even number of crossings.
static void countInside(const std::vector<double>& cross, double y, unsigned char* count) {
    if (cross.size() % 2 != 0) return;
    Size below = 0;
    while (below < cross.size() && cross[below] < y) below++;
    if (below % 2 == 1) (*count)++;
}

int cagd2ExtraInnerGridPoint(int nu, int nv, const double urange[2], const double vrange[2], int n,
                             const unsigned char* loopend, const double* uv,
                             unsigned char* counts) {
    TraceFrame frame(kGridPointTrace, "cagd2ExtraInnerGridPoint");
    if (badGrid(nu, nv, urange, vrange)) {
        traceError(kGridPointTrace, 1);
        return 1;
    }
    std::fill(counts, counts + sz(nu) * sz(nv), 0);
    for (int j = 0; j < nv; j++) {
        const std::vector<double> cross =
            lineCrossings(n, loopend, uv, 1, gridParam(vrange, j, nv));
        for (int i = 0; i < nu; i++) {
            countInside(cross, gridParam(urange, i, nu), &counts[node(nu, i, j)]);
        }
    }
    for (int i = 0; i < nu; i++) {
        const std::vector<double> cross =
            lineCrossings(n, loopend, uv, 0, gridParam(urange, i, nu));
        for (int j = 0; j < nv; j++) {
            countInside(cross, gridParam(vrange, j, nv), &counts[node(nu, i, j)]);
        }
    }
    return 0;
}

// Mean and largest absolute value of the n values (0 when n is 0).
static void absMeanMax(const std::vector<double>& v, double* mean, double* mx) {
    double sum = 0.0;
    double big = 0.0;
    for (double x : v) {
        sum += std::fabs(x);
        big = std::max(big, std::fabs(x));
    }
    *mean = v.empty() ? 0.0 : sum / static_cast<double>(v.size());
    *mx = big;
}

// A bound on squared parameter distances beyond which hypot certainly exceeds best: the sum of
// squares and hypot are each within a few units in the last place of the true values, far
// inside the 1e-9 margin, so a point whose sum of squares exceeds the bound is farther than best
// and is never taken; the bound is infinite (nothing skipped) where best squared would lose
// precision or overflow.
static double farBound(double best) {
    if (!(best > 1e-100 && best < 1e100)) return std::numeric_limits<double>::infinity();
    return best * best * (1.0 + 1e-9);
}

// For every node that is not fixed, the point the scan "d = hypot(uv_k - node); take k when
// d <= best" over k = 0, 1, .. with best starting at radius ends on: the nearest point within
// radius, the last of equally near ones; -1 when none lies within radius (fixed nodes: -1). The
// points are first put into square buckets of side radius, so a node looks only at the buckets
// around it: a point within radius differs by at most radius in each parameter (the hypotenuse
// is never below a leg, rounded or not), and the search takes one bucket more on every side.
// Points that are not finite or lie farther than twice the radius outside the grid are never
// taken and are left out. The same distances are compared, so the result is the scan's.
static std::vector<int> nearestSamples(int nu, int nv, const double urange[2],
                                       const double vrange[2], double du, double dv, double radius,
                                       Size np, const double* uv, const unsigned char* fixed) {
    const Size total = sz(nu) * sz(nv);
    std::vector<int> near(total, -1);
    auto nodeUV = [&](int i, int j, double* u, double* v) {
        *u = urange[0] + i * du;
        *v = vrange[0] + j * dv;
    };
    // The scan over every point, for grids the buckets cannot cover.
    auto scan = [&](Size m, double u, double v) {
        double best = radius;
        for (Size k = 0; k < np; k++) {
            const double d = std::hypot(uv[2 * k] - u, uv[2 * k + 1] - v);
            if (d <= best) {
                best = d;
                near[m] = static_cast<int>(k);
            }
        }
    };
    // Buckets over the grid widened by twice the radius on every side (a margin beyond the
    // radius, so no rounding of a difference near it can matter).
    const double margin = 2.0 * radius;
    const double lo[2] = {urange[0] - margin, vrange[0] - margin};
    const double span[2] = {urange[1] - urange[0] + 2.0 * margin,
                            vrange[1] - vrange[0] + 2.0 * margin};
    const double nb[2] = {std::floor(span[0] / radius) + 1.0, std::floor(span[1] / radius) + 1.0};
    const bool bucketed = radius > 0.0 && std::isfinite(span[0]) && std::isfinite(span[1]) &&
                          nb[0] * nb[1] <= 4.0 * static_cast<double>(total) + 16.0;
    if (!bucketed) {
        for (int j = 0; j < nv; j++) {
            for (int i = 0; i < nu; i++) {
                const Size m = node(nu, i, j);
                if (fixed[m] != 0) continue;
                double u = 0.0, v = 0.0;
                nodeUV(i, j, &u, &v);
                scan(m, u, v);
            }
        }
        return near;
    }
    const int nbu = static_cast<int>(nb[0]);
    const int nbv = static_cast<int>(nb[1]);
    auto bucketOf = [&](double x, int d, int n) {
        return std::clamp(static_cast<int>(std::floor((x - lo[d]) / radius)), 0, n - 1);
    };
    // Points bucket by bucket (counting sort), ascending within each bucket.
    std::vector<int> start(sz(nbu) * sz(nbv) + 1, 0);
    std::vector<int> bucket(np, -1);
    for (Size k = 0; k < np; k++) {
        const double u = uv[2 * k];
        const double v = uv[2 * k + 1];
        if (!std::isfinite(u) || !std::isfinite(v)) continue;
        if (u < lo[0] || u > urange[1] + margin || v < lo[1] || v > vrange[1] + margin) continue;
        bucket[k] = bucketOf(v, 1, nbv) * nbu + bucketOf(u, 0, nbu);
        start[sz(bucket[k]) + 1]++;
    }
    for (Size b = 1; b < start.size(); b++) start[b] += start[b - 1];
    std::vector<int> fill(start.begin(), start.end() - 1);
    std::vector<int> order(sz(start.back()));
    for (Size k = 0; k < np; k++) {
        if (bucket[k] >= 0) order[sz(fill[sz(bucket[k])]++)] = static_cast<int>(k);
    }
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const Size m = node(nu, i, j);
            if (fixed[m] != 0) continue;
            double u = 0.0, v = 0.0;
            nodeUV(i, j, &u, &v);
            const int bu = bucketOf(u, 0, nbu);
            const int bv = bucketOf(v, 1, nbv);
            double best = radius;
            double bound = farBound(best);
            int pick = -1;
            for (int y = std::max(bv - 2, 0); y <= std::min(bv + 2, nbv - 1); y++) {
                for (int x = std::max(bu - 2, 0); x <= std::min(bu + 2, nbu - 1); x++) {
                    const Size b = sz(y) * sz(nbu) + sz(x);
                    for (int q = start[b]; q < start[b + 1]; q++) {
                        const Size k = sz(order[sz(q)]);
                        const double eu = uv[2 * k] - u;
                        const double ev = uv[2 * k + 1] - v;
                        if (eu * eu + ev * ev > bound) continue;
                        const double d = std::hypot(eu, ev);
                        if (d < best || (d == best && static_cast<int>(k) > pick)) {
                            best = d;
                            bound = farBound(best);
                            pick = static_cast<int>(k);
                        }
                    }
                }
            }
            near[m] = pick;
        }
    }
    return near;
}

int cagd2CalcDiffGridPointBndZ(int nu, int nv, const double urange[2], const double vrange[2],
                               int n, const double* uv, const unsigned char* fixed,
                               const double* resid, double* offset) {
    TraceFrame frame(kGridPointTrace, "cagd2CalcDiffGridPointBndZ");
    if (badGrid(nu, nv, urange, vrange)) {
        traceError(kGridPointTrace, 1);
        return 1;
    }
    const Size total = sz(nu) * sz(nv);
    const Size np = sz(n < 0 ? 0 : n);
    const double du = (urange[1] - urange[0]) / (nu - 1);
    const double dv = (vrange[1] - vrange[0]) / (nv - 1);
    const double radius = 2.0 * std::sqrt(du * du + dv * dv);
    std::vector<double> cur(resid, resid + np);
    double prev = 0.0;
    double mx = 0.0;
    absMeanMax(cur, &prev, &mx);
    traceReal("errchk=", prev);
    traceReal("errmax=", mx);
    std::fill(offset, offset + total, 0.0);
    // The nearest point of each node does not change from pass to pass: only its residual does.
    const std::vector<int> near =
        nearestSamples(nu, nv, urange, vrange, du, dv, radius, np, uv, fixed);
    std::vector<double> value(total), weight(total), cand(total), next(np), height(np);
    for (int pass = 0; pass < 5; pass++) {
        for (Size m = 0; m < total; m++) {
            value[m] = 0.0;
            weight[m] = 0.0;
            if (fixed[m] != 0) {
                weight[m] = 1.0;
            } else if (near[m] >= 0) {
                value[m] = cur[sz(near[m])];
                weight[m] = 1.0;
            }
        }
        int iterations = 0;
        int status = pntsSmoothWGridPointLap(nu, nv, weight.data(), value.data(), &iterations);
        if (status != 0) {
            traceError(kGridPointTrace, status);
            return status;
        }
        for (Size m = 0; m < total; m++) cand[m] = offset[m] + value[m];
        // The heights of every point on the candidate grid, each cell's plane fitted once.
        status = pntsPlnGridSrfSet(nu, nv, urange, vrange, cand.data(), static_cast<int>(np), uv,
                                   height.data());
        if (status != 0) {
            traceError(kGridPointTrace, status);
            return status;
        }
        for (Size k = 0; k < np; k++) next[k] = resid[k] - height[k];
        double mean = 0.0;
        absMeanMax(next, &mean, &mx);
        if (mean > prev) break;
        traceReal("errsum=", mean);
        std::copy(cand.begin(), cand.end(), offset);
        cur = next;
        prev = mean;
    }
    return 0;
}

// Residuals of the points against surface s: each point is projected from its (x, y) start xy,
// its foot's parameters going to uv, and its residual is its z less the foot's z; a failed
// projection keeps the point's earlier residual and parameters. Writes the count above cnttol, the
// largest and the mean absolute residual.
static void measure(const Bsf& s, int n, const double* pnt, double cnttol, const double* xy,
                    double* uv, std::vector<double>* res, int* count, double* mx, double* mean) {
    for (int k = 0; k < n; k++) {
        const double* p = pnt + 3 * sz(k);
        double q[2] = {xy[2 * sz(k)], xy[2 * sz(k) + 1]};
        double foot[3];
        if (cagdProjPntBsf(s, p, q, foot) != 0) continue;
        uv[2 * sz(k)] = q[0];
        uv[2 * sz(k) + 1] = q[1];
        (*res)[sz(k)] = p[2] - foot[2];
    }
    *count = 0;
    for (double r : *res) {
        if (std::fabs(r) > cnttol) (*count)++;
    }
    absMeanMax(*res, mean, mx);
}

// The new segment count of a direction after a cycle.
static int grownSegments(int s) {
    return std::max(s + 1, static_cast<int>(std::trunc(1.5 * s)));
}

// The points of surface s at the nu x nv grid parameters, each lifted by its offset in z, node
// by node until an evaluation fails (that node zero but for its offset, as cagdEvalBsf leaves
// it). The basis rows of a grid column or row are the same for all its nodes, so they are found
// once per parameter and summed per node: the values and statuses of cagdEvalBsf at each node.
// Returns 0 or the first evaluation status.
static int gridNodes(const Bsf& s, int nu, int nv, const std::vector<double>& upar,
                     const std::vector<double>& vpar, const std::vector<double>& offset,
                     std::vector<double>* nodes) {
    const int check = cagdEvalBsfCheck(s);
    if (check != 0) {
        double* p = nodes->data();
        p[0] = p[1] = p[2] = 0.0;
        p[2] += offset[0];
        return check;
    }
    std::vector<BsfRows> ru(sz(nu)), rv(sz(nv));
    for (int i = 0; i < nu; i++) cagdEvalBsfRows(s, 0, upar[sz(i)], 0, &ru[sz(i)]);
    for (int j = 0; j < nv; j++) cagdEvalBsfRows(s, 1, vpar[sz(j)], 0, &rv[sz(j)]);
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            double* p = nodes->data() + 3 * node(nu, i, j);
            const int status = cagdEvalBsfSum(s, ru[sz(i)], rv[sz(j)], 0, 0, p);
            p[2] += offset[node(nu, i, j)];
            if (status != 0) return status;
        }
    }
    return 0;
}

// The output of a run at the end of a cycle (or where it returned), stored in a keep.
static void keepState(const Bsf& out, int changed, std::vector<Bsf>* states,
                      std::vector<int>* flags) {
    states->emplace_back();
    cagdCopyBsf(out, &states->back());
    flags->push_back(changed);
}

// The run of cagd2CalcFairGridSurface; with record given, the output after every cycle run to
// its end and the one it returned early with go into it.
static int fairGridRun(int n, const unsigned char* loopend, const double* pnt, const Bsf& base,
                       int r, double cnttol, double target, Bsf* out, int* changed,
                       FairGridKeep* record) {
    *changed = 0;
    const int np = n < 0 ? 0 : n;
    std::vector<double> xy(2 * sz(np));
    for (int k = 0; k < np; k++) {
        xy[2 * sz(k)] = pnt[3 * sz(k)];
        xy[2 * sz(k) + 1] = pnt[3 * sz(k) + 1];
    }
    std::vector<double> uv = xy;
    int status = cagdCopyBsf(base, out);
    if (status == 0 && (out->brku.empty() || out->brkv.empty())) status = 1;
    if (status == 0) {
        const double q[2] = {out->brku[0], out->brkv[0]};
        double p[3];
        status = cagdEvalBsf(*out, q, p);
    }
    if (status != 0) {
        traceError(kFairGridTrace, status);
        return status;
    }
    // The working surface is the one the residuals refer to: the last one measured.
    Bsf work;
    cagdCopyBsf(base, &work);
    std::vector<double> res(sz(np), 0.0);
    int count = 0;
    double mx = 0.0;
    double mean = 0.0;
    measure(work, np, pnt, cnttol, xy.data(), uv.data(), &res, &count, &mx, &mean);
    traceReal("init_maxlen=", mx);
    traceReal("init_meanlen=", mean);

    const int nu = std::max(base.nsgmu, 4) * 6 + 1;
    const int nv = std::max(base.nsgmv, 4) * 6 + 1;
    const double urange[2] = {base.brku[0], base.brku[sz(base.nsgmu)]};
    const double vrange[2] = {base.brkv[0], base.brkv[sz(base.nsgmv)]};
    const Size total = sz(nu) * sz(nv);
    std::vector<unsigned char> fixed(total);
    status = cagd2ExtraFixedGridPoint(nu, nv, urange, vrange, np, loopend, xy.data(), fixed.data());
    if (status != 0) {
        cagdFreBsf(&work);
        traceError(kFairGridTrace, status);
        return status;
    }
    std::vector<double> upar(sz(nu)), vpar(sz(nv)), offset(total), nodes(3 * total);
    for (int i = 0; i < nu; i++) upar[sz(i)] = gridParam(urange, i, nu);
    for (int j = 0; j < nv; j++) vpar[sz(j)] = gridParam(vrange, j, nv);
    int su = base.nsgmu;
    int sv = base.nsgmv;
    for (int cycle = 0; cycle <= r; cycle++) {
        const int ref = count;
        for (int pass = 0; pass < 2; pass++) {
            status = cagd2CalcDiffGridPointBndZ(nu, nv, urange, vrange, np, uv.data(), fixed.data(),
                                                res.data(), offset.data());
            if (status != 0) {
                cagdFreBsf(&work);
                traceError(kFairGridTrace, status);
                return status;
            }
            status = gridNodes(work, nu, nv, upar, vpar, offset, &nodes);
            Bsf fit;
            if (status == 0) {
                status = cagdFairGridBsf(3, 2, su, 3, 2, sv, nu, upar.data(), nv, vpar.data(),
                                         nodes.data(), &fit);
            }
            if (status != 0) {
                // A failed fit uses up the pass and changes nothing.
                cagdFreBsf(&fit);
                status = 0;
                continue;
            }
            measure(fit, np, pnt, cnttol, xy.data(), uv.data(), &res, &count, &mx, &mean);
            traceReal("maxlen=", mx);
            traceReal("meanlen=", mean);
            cagdFreBsf(&work);
            cagdCopyBsf(fit, &work);
            if (count > ref) {
                cagdFreBsf(&fit);
                break;
            }
            *changed = 1;
            cagdFreBsf(out);
            *out = std::move(fit);
            if (target > mx) {
                cagdFreBsf(&work);
                if (record != nullptr) {
                    record->ended = true;
                    keepState(*out, *changed, &record->after, &record->changedAfter);
                }
                return 0;
            }
        }
        if (record != nullptr) keepState(*out, *changed, &record->after, &record->changedAfter);
        su = grownSegments(out->nsgmu);
        sv = grownSegments(out->nsgmv);
    }
    cagdFreBsf(&work);
    return 0;
}

template <typename T>
static bool sameBytes(const std::vector<T>& a, const T* b, Size n) {
    return a.size() == n && (n == 0 || std::memcmp(a.data(), b, n * sizeof(T)) == 0);
}

template <typename T>
static bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return sameBytes(a, b.data(), b.size());
}

// Whether two surface records hold the same counts and flags and every array bit for bit.
static bool sameSurface(const Bsf& a, const Bsf& b) {
    const int ca[14] = {a.mu,     a.mv,    a.ncpu,  a.ncpv,  a.nsgmu, a.nsgmv,   a.nknotu,
                        a.nknotv, a.nwgtu, a.nwgtv, a.upole, a.vpole, a.uperiod, a.vperiod};
    const int cb[14] = {b.mu,     b.mv,    b.ncpu,  b.ncpv,  b.nsgmu, b.nsgmv,   b.nknotu,
                        b.nknotv, b.nwgtu, b.nwgtv, b.upole, b.vpole, b.uperiod, b.vperiod};
    return std::memcmp(ca, cb, sizeof ca) == 0 && sameBytes(a.brku, b.brku) &&
           sameBytes(a.brkv, b.brkv) && sameBytes(a.knotu, b.knotu) &&
           sameBytes(a.knotv, b.knotv) && sameBytes(a.mltu, b.mltu) && sameBytes(a.mltv, b.mltv) &&
           sameBytes(a.cp, b.cp) && sameBytes(a.wgt, b.wgt);
}

// The index of the kept output that is this call's result, or -1 when keep holds no run of the
// same input that covers r cycles.
static int keptResult(const FairGridKeep& keep, int n, const unsigned char* loopend,
                      const double* pnt, const Bsf& base, int r, double cnttol, double target) {
    if (!keep.made || keep.n != n) return -1;
    const Size np = sz(n < 0 ? 0 : n);
    if (!sameBytes(keep.loopend, loopend, np) || !sameBytes(keep.pnt, pnt, 3 * np)) return -1;
    if (std::memcmp(&keep.cnttol, &cnttol, sizeof cnttol) != 0 ||
        std::memcmp(&keep.target, &target, sizeof target) != 0 || !sameSurface(keep.base, base))
        return -1;
    const int runs = static_cast<int>(keep.after.size());
    // A run that returned early in its last stored cycle gives that result to every call that
    // reaches the cycle; the outputs of the cycles before serve calls that stop there.
    if (keep.ended && r >= runs - 1) return runs - 1;
    return r < runs && (!keep.ended || r < runs - 1) ? r : -1;
}

int cagd2CalcFairGridSurfaceKeep(int n, const unsigned char* loopend, const double* pnt,
                                 const Bsf& base, int r, double cnttol, double target, Bsf* out,
                                 int* changed, FairGridKeep* keep) {
    TraceFrame frame(kFairGridTrace, "cagd2CalcFairGridSurface");
    if (keep != nullptr) {
        const int k = keptResult(*keep, n, loopend, pnt, base, r, cnttol, target);
        if (k >= 0) {
            *changed = keep->changedAfter[sz(k)];
            return cagdCopyBsf(keep->after[sz(k)], out);
        }
    }
    FairGridKeep run;
    const int64_t lines = traceLineRequests();
    const int status = fairGridRun(n, loopend, pnt, base, r, cnttol, target, out, changed,
                                   keep != nullptr ? &run : nullptr);
    // Kept only when the run succeeded and asked for no line, so that a repeat served from it
    // writes to the log exactly what the run wrote: nothing.
    if (keep != nullptr && status == 0 && traceLineRequests() == lines) {
        const Size np = sz(n < 0 ? 0 : n);
        run.made = true;
        run.n = n;
        run.loopend.assign(loopend, loopend + np);
        run.pnt.assign(pnt, pnt + 3 * np);
        cagdCopyBsf(base, &run.base);
        run.cnttol = cnttol;
        run.target = target;
        *keep = std::move(run);
    }
    return status;
}

int cagd2CalcFairGridSurface(int n, const unsigned char* loopend, const double* pnt,
                             const Bsf& base, int r, double cnttol, double target, Bsf* out,
                             int* changed) {
    return cagd2CalcFairGridSurfaceKeep(n, loopend, pnt, base, r, cnttol, target, out, changed,
                                        nullptr);
}
