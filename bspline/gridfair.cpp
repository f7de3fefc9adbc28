/*
 * Fairs a regular grid of surface points by comparing the bending of its grid lines with smoothed
 * target bending. bendField computes each inner node's value with bendValue and extrapolates the
 * border. srfitCalcTargetBend box-filters these fields into targets, srfitSmoothGridPnt moves
 * nodes along their normals towards them, and srfitLsqGridSurf fits a correction surface from the
 * sample residuals. srfitFairGridIter chains these steps and accepts a step only while the
 * fairness energy from mathGridFairEnergy does not rise. All fields share the node() layout.
 */
#include "bspline/gridfair.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/lsqsurface.h"
#include "bspline/records.h"
#include "numerics/vector.h"

using Size = std::size_t;

static Size sz(int v) {
    return static_cast<Size>(v);
}

// Entry of node (i, j) in a grid with nu nodes along u (u index fastest).
static Size node(int nu, int i, int j) {
    // The product is taken in size_t, so a large grid does not overflow int before indexing.
    return sz(j) * sz(nu) + sz(i);
}

static double len3(const double* a) {
    return std::sqrt(mathVecDot3(a, a));
}

// Normalises v; a vector whose squared length is below 1e-100 becomes zero.
static void unit3(double* v) {
    const double q = mathVecDot3(v, v);
    if (q < 1e-100) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    const double l = std::sqrt(q);
    for (int k = 0; k < 3; k++) v[k] /= l;
}

// The bending value of node m between its line neighbours a and b with normal nn.
static double bendValue(const double* a, const double* m, const double* b, const double* nn) {
    double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    // When A and B coincide, d becomes zero, so bi is zero too and nothing is removed from V1 or
    // V2.
    unit3(d);
    // bi = nn x d lies across the grid line; removing it from V1 and V2 keeps only the shape in
    // the plane of the line and the normal, so a sideways kink of M does not count.
    double bi[3] = {nn[1] * d[2] - nn[2] * d[1], nn[2] * d[0] - nn[0] * d[2],
                    nn[0] * d[1] - nn[1] * d[0]};
    unit3(bi);
    double v1[3] = {b[0] - m[0], b[1] - m[1], b[2] - m[2]};
    double v2[3] = {m[0] - a[0], m[1] - a[1], m[2] - a[2]};
    const double c1 = mathVecDot3(v1, bi);
    const double c2 = mathVecDot3(v2, bi);
    for (int k = 0; k < 3; k++) {
        v1[k] -= c1 * bi[k];
        v2[k] -= c2 * bi[k];
    }
    const double l = (len3(v1) + len3(v2)) / 2.0;
    // Coincident nodes have no length to bend over.
    if (l < 1e-100) return 0.0;
    // Example: A = (0,0,0), M = (1,0,0.1), B = (2,0,0) and nn = (0,0,1) give d = (1,0,0), bi =
    // (0,1,0), V1 = (1,0,-0.1), V2 = (1,0,0.1), L ≈ 1.005 and a value of ≈ -0.199, so a bump along
    // the normal is negative.
    const double w[3] = {(v1[0] - v2[0]) / l, (v1[1] - v2[1]) / l, (v1[2] - v2[2]) / l};
    return mathVecDot3(w, nn);
}

// Fills the border values of field f from the two lines inward: rows, columns, then corners.
static void extrapolateBorder(int nu, int nv, double* f) {
    for (int i = 1; i <= nu - 2; i++) {
        f[node(nu, i, 0)] = 2.0 * f[node(nu, i, 1)] - f[node(nu, i, 2)];
        f[node(nu, i, nv - 1)] = 2.0 * f[node(nu, i, nv - 2)] - f[node(nu, i, nv - 3)];
    }
    for (int j = 1; j <= nv - 2; j++) {
        f[node(nu, 0, j)] = 2.0 * f[node(nu, 1, j)] - f[node(nu, 2, j)];
        f[node(nu, nu - 1, j)] = 2.0 * f[node(nu, nu - 2, j)] - f[node(nu, nu - 3, j)];
    }
    f[node(nu, 0, 0)] = 2.0 * f[node(nu, 1, 1)] - f[node(nu, 2, 2)];
    f[node(nu, nu - 1, 0)] = 2.0 * f[node(nu, nu - 2, 1)] - f[node(nu, nu - 3, 2)];
    f[node(nu, 0, nv - 1)] = 2.0 * f[node(nu, 1, nv - 2)] - f[node(nu, 2, nv - 3)];
    f[node(nu, nu - 1, nv - 1)] = 2.0 * f[node(nu, nu - 2, nv - 2)] - f[node(nu, nu - 3, nv - 3)];
}

// The bending field along u (alongU) or v. Grids below 3 x 3 get a zero field.
static void bendField(int nu, int nv, const double* pnt, const double* nrm, bool alongU,
                      double* f) {
    std::fill(f, f + sz(nu) * sz(nv), 0.0);
    if (nu < 3 || nv < 3) return;
    for (int j = 1; j <= nv - 2; j++) {
        for (int i = 1; i <= nu - 2; i++) {
            const Size m = node(nu, i, j);
            const Size a = alongU ? node(nu, i - 1, j) : node(nu, i, j - 1);
            const Size b = alongU ? node(nu, i + 1, j) : node(nu, i, j + 1);
            f[m] = bendValue(pnt + 3 * a, pnt + 3 * m, pnt + 3 * b, nrm + 3 * m);
        }
    }
    extrapolateBorder(nu, nv, f);
}

int mathGridSecondDiff(int nu, int nv, const double* pnt, const double* nrm, double* cu) {
    bendField(nu, nv, pnt, nrm, true, cu);
    return 0;
}

int mathGridFairMat(int nu, int nv, const double* pnt, const double* nrm, double* cv) {
    bendField(nu, nv, pnt, nrm, false, cv);
    return 0;
}

int mathGridFairEnergy(int nu, int nv, const double* cu, const double* cv, double* energy) {
    double su = 0.0;
    double sv = 0.0;
    // The loops start at 2 because, for cu at i = 1, the difference would be 2f(1) - (2f(1) -
    // f(2)) - f(2) = 0 by the border extrapolation.
    for (int j = 2; j <= nv - 3; j++) {
        for (int i = 2; i <= nu - 3; i++) {
            const double a =
                2.0 * cu[node(nu, i, j)] - cu[node(nu, i - 1, j)] - cu[node(nu, i + 1, j)];
            su += a * a;
        }
    }
    for (int j = 2; j <= nv - 3; j++) {
        for (int i = 2; i <= nu - 3; i++) {
            const double b =
                2.0 * cv[node(nu, i, j)] - cv[node(nu, i, j - 1)] - cv[node(nu, i, j + 1)];
            sv += b * b;
        }
    }
    *energy = 10000.0 * (su + sv);
    return 0;
}

// Eight passes of the box filter of radius r over field f.
static void boxFilter(int nu, int nv, int r, double* f) {
    // prev holds the previous pass, so each pass averages values that this pass has not yet
    // changed, and the result does not depend on the visiting order.
    std::vector<double> prev(sz(nu) * sz(nv));
    for (int pass = 0; pass < 8; pass++) {
        std::copy(f, f + prev.size(), prev.begin());
        for (int j = 0; j < nv; j++) {
            for (int i = 0; i < nu; i++) {
                double sum = 0.0;
                // count includes the node itself, so it is never 0. Near the border fewer nodes
                // fall in the window: with r = 1 a corner averages 4, an edge node 6 and an inner
                // node 9. With r = 0 the field is left unchanged.
                int count = 0;
                for (int jj = std::max(0, j - r); jj <= std::min(nv - 1, j + r); jj++) {
                    for (int ii = std::max(0, i - r); ii <= std::min(nu - 1, i + r); ii++) {
                        sum += prev[node(nu, ii, jj)];
                        count++;
                    }
                }
                f[node(nu, i, j)] = sum / count;
            }
        }
    }
}

int srfitCalcTargetBend(int nu, int nv, const double* pnt, const double* nrm, int r, double* tu,
                        double* tv) {
    // The checks come first, so on failure tu and tv are not written.
    if (nu < 3 || nv < 3 || r < 0) return 1;
    bendField(nu, nv, pnt, nrm, true, tu);
    bendField(nu, nv, pnt, nrm, false, tv);
    boxFilter(nu, nv, r, tu);
    boxFilter(nu, nv, r, tv);
    return 0;
}

// The length of node (i, j) along its grid line: its two segments, twice the one at a line end.
static double lineLength(int nu, int nv, const double* p, int i, int j, bool alongU) {
    const int k = alongU ? i : j;
    const int n = alongU ? nu : nv;
    auto at = [&](int t) { return p + 3 * (alongU ? node(nu, t, j) : node(nu, i, t)); };
    auto dist = [](const double* a, const double* b) {
        const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        return len3(d);
    };
    // Doubling the end segment gives an end node a length comparable to inner ones: segments of 1
    // and 2 along a line give lengths 2, 3 and 4.
    if (k == 0) return 2.0 * dist(at(0), at(1));
    if (k == n - 1) return 2.0 * dist(at(n - 2), at(n - 1));
    return dist(at(k - 1), at(k)) + dist(at(k), at(k + 1));
}

// One move of every node along its normal towards the target field t along u or v.
static void moveTowards(int nu, int nv, const double* nrm, const double* t, double step,
                        bool alongU, double* p) {
    const Size total = sz(nu) * sz(nv);
    std::vector<double> f(total);
    std::vector<double> len(total);
    // Bending and lengths are taken from p before any node moves, so all nodes of this call move
    // at once; the v call then sees the u moves.
    bendField(nu, nv, p, nrm, alongU, f.data());
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) len[node(nu, i, j)] = lineLength(nu, nv, p, i, j, alongU);
    }
    for (Size m = 0; m < total; m++) {
        // In the bendValue example (value -0.199, target 0, step 0.2, length ≈ 2.01), d ≈ -0.080,
        // which lowers M along nn from z 0.1 to about 0.02. Border nodes move too, by their
        // extrapolated values.
        const double d = (f[m] - t[m]) * step * len[m];
        for (int k = 0; k < 3; k++) p[3 * m + sz(k)] += d * nrm[3 * m + sz(k)];
    }
}

int srfitSmoothGridPnt(int nu, int nv, const double* pnt, const double* nrm, const double* tu,
                       const double* tv, double step, double* out, double* cu, double* cv,
                       double* energy) {
    if (nu < 3 || nv < 3) return 1;
    const Size total = sz(nu) * sz(nv);
    std::copy(pnt, pnt + 3 * total, out);
    for (int sweep = 0; sweep < 2; sweep++) {
        moveTowards(nu, nv, nrm, tu, step, true, out);
        moveTowards(nu, nv, nrm, tv, step, false, out);
    }
    bendField(nu, nv, out, nrm, true, cu);
    bendField(nu, nv, out, nrm, false, cv);
    return mathGridFairEnergy(nu, nv, cu, cv, energy);
}

// The cell index of parameter t on a grid of n nodes from t0 with step d, clamped to 0..n-2.
static int cellIndex(double t, double t0, double d, int n) {
    double c = std::trunc((t - t0) / d);
    if (!(c >= 0.0)) c = 0.0;
    // Example: t0 = 0, d = 0.5, n = 5 and t = 2.3 give trunc(4.6) = 4, clamped to 3. The caller's
    // s is then (2.3 - 1.5) / 0.5 = 1.6, so the bilinear formula extrapolates beyond the cell. The
    // negated test above also sends NaN to cell 0.
    if (c > n - 2) c = n - 2;
    return static_cast<int>(c);
}

int srfitLsqGridSurf(int nu, int nv, const double* pnt, int n, const double* uv, const double* smp,
                     const double urange[2], const double vrange[2], double tol, double wgrid,
                     double* corr) {
    const Size total = sz(nu < 0 ? 0 : nu) * sz(nv < 0 ? 0 : nv);
    // corr is zeroed before any check, and again below when an evaluation fails, so any non-zero
    // status leaves all corrections 0.
    std::fill(corr, corr + total, 0.0);
    if (nu < 2 || nv < 2 || !(urange[1] > urange[0]) || !(vrange[1] > vrange[0])) return 1;
    const double du = (urange[1] - urange[0]) / (nu - 1);
    const double dv = (vrange[1] - vrange[0]) / (nv - 1);
    const Size ns = sz(n < 0 ? 0 : n);
    std::vector<double> res(ns);
    double mean = 0.0;
    for (Size k = 0; k < ns; k++) {
        const double u = uv[2 * k];
        const double v = uv[2 * k + 1];
        const int ci = cellIndex(u, urange[0], du, nu);
        const int cj = cellIndex(v, vrange[0], dv, nv);
        const double s = (u - (urange[0] + ci * du)) / du;
        const double t = (v - (vrange[0] + cj * dv)) / dv;
        const double z00 = pnt[3 * node(nu, ci, cj) + 2];
        const double z10 = pnt[3 * node(nu, ci + 1, cj) + 2];
        const double z01 = pnt[3 * node(nu, ci, cj + 1) + 2];
        const double z11 = pnt[3 * node(nu, ci + 1, cj + 1) + 2];
        const double z =
            (1.0 - s) * (1.0 - t) * z00 + s * (1.0 - t) * z10 + (1.0 - s) * t * z01 + s * t * z11;
        // The residual is grid height minus sample height. srfitFairGridIter subtracts the
        // correction, so a grid lying above its samples is lowered.
        res[k] = z - smp[3 * k + 2];
        mean += std::fabs(res[k]);
    }
    if (ns > 0) mean /= static_cast<double>(ns);
    if (0.2 * tol > mean) return 0;

    // The ns samples come first, then one fit point per node at entry ns + node(i, j). These nodes
    // carry z 0 and weight wgrid, which holds the correction near 0 away from the samples.
    const Size nfit = ns + total;
    std::vector<double> w(nfit, 1.0);
    std::vector<double> fp(3 * nfit, 0.0);
    std::vector<double> fuv(2 * nfit, 0.0);
    for (Size k = 0; k < ns; k++) {
        // x and y of each fit point are its own parameters, so the fitted surface's z at (u, v) is
        // the correction there.
        fp[3 * k] = uv[2 * k];
        fp[3 * k + 1] = uv[2 * k + 1];
        fp[3 * k + 2] = res[k];
        fuv[2 * k] = uv[2 * k];
        fuv[2 * k + 1] = uv[2 * k + 1];
    }
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const Size k = ns + node(nu, i, j);
            const double u = urange[0] + i * du;
            const double v = vrange[0] + j * dv;
            w[k] = wgrid;
            fp[3 * k] = u;
            fp[3 * k + 1] = v;
            fuv[2 * k] = u;
            fuv[2 * k + 1] = v;
        }
    }
    const double brku[2] = {urange[0], urange[1]};
    const double brkv[2] = {vrange[0], vrange[1]};
    Bsf s;
    std::vector<double> dist(nfit);
    std::vector<double> uvout(2 * nfit);
    int status = cagdLsqBsfWdir(static_cast<int>(nfit), w.data(), fp.data(), fuv.data(), 5, 4, 2,
                                brku, 0.01, 5, 4, 2, brkv, 0.01, &s, dist.data(), uvout.data());
    if (status == 0 && s.mu != 0 && s.mv != 0) {
        for (int j = 0; j < nv && status == 0; j++) {
            for (int i = 0; i < nu && status == 0; i++) {
                const double q[2] = {urange[0] + i * du, vrange[0] + j * dv};
                double p[3];
                status = cagdEvalBsf(s, q, p);
                corr[node(nu, i, j)] = p[2];
            }
        }
        if (status != 0) std::fill(corr, corr + total, 0.0);
    }
    cagdFreBsf(&s);
    return status;
}

// The largest |z - z0| over the marked nodes with 2 <= i <= nu - 3 and 2 <= j <= nv - 3.
static double markedMove(int nu, int nv, const unsigned char* mask, const double* p,
                         const double* p0) {
    double mx = 0.0;
    for (int j = 2; j <= nv - 3; j++) {
        for (int i = 2; i <= nu - 3; i++) {
            const Size m = node(nu, i, j);
            if (mask[m] == 0) continue;
            // The move is measured from p0, the iteration's input, so it is the drift summed over
            // all steps, not the move of one step.
            mx = std::max(mx, std::fabs(p[3 * m + 2] - p0[3 * m + 2]));
        }
    }
    return mx;
}

int srfitFairGridIter(int nu, int nv, const double* pnt, const double* nrm, const unsigned char* m2,
                      const unsigned char* m1, int n, const double* uv, const double* smp,
                      const double urange[2], const double vrange[2], double tol1, double tol2,
                      double ctol, double* out, double* tu, double* tv, double* cu, double* cv) {
    if (nu < 3 || nv < 3) return 1;
    const Size total = sz(nu) * sz(nv);
    // out starts as pnt and tu, tv as copies of cu, cv, so an iteration that accepts no step
    // returns them unchanged.
    std::copy(pnt, pnt + 3 * total, out);
    std::copy(cu, cu + total, tu);
    std::copy(cv, cv + total, tv);
    std::vector<double> bu(total), bv(total), ttu(total), ttv(total), sp(3 * total), corr(total);
    bendField(nu, nv, out, nrm, true, bu.data());
    bendField(nu, nv, out, nrm, false, bv.data());
    double e = 0.0;
    mathGridFairEnergy(nu, nv, bu.data(), bv.data(), &e);
    for (int step = 0; step < 32; step++) {
        srfitCalcTargetBend(nu, nv, out, nrm, 1, ttu.data(), ttv.data());
        double et = 0.0;
        mathGridFairEnergy(nu, nv, ttu.data(), ttv.data(), &et);
        // The targets are tested before smoothing, so a rejected step leaves out, tu, tv, cu and
        // cv as the last accepted step set them.
        if (et > e) break;
        double es = 0.0;
        srfitSmoothGridPnt(nu, nv, out, nrm, ttu.data(), ttv.data(), 0.2, sp.data(), bu.data(),
                           bv.data(), &es);
        if (es > e) break;
        std::copy(sp.begin(), sp.end(), out);
        std::copy(ttu.begin(), ttu.end(), tu);
        std::copy(ttv.begin(), ttv.end(), tv);
        std::copy(bu.begin(), bu.end(), cu);
        std::copy(bv.begin(), bv.end(), cv);
        // e is the energy of the smoothed points before the correction below, and the next step is
        // compared against it.
        e = es;
        const int status =
            srfitLsqGridSurf(nu, nv, out, n, uv, smp, urange, vrange, ctol, 0.01, corr.data());
        // When the correction fails, out already holds this step's smoothed but uncorrected
        // points.
        if (status != 0) return status;
        for (Size m = 0; m < total; m++) out[3 * m + 2] -= corr[m];
        // The tolerance checks come after the correction is applied, so a stop keeps the step that
        // crossed the tolerance.
        if (markedMove(nu, nv, m1, out, pnt) > tol1) break;
        if (markedMove(nu, nv, m2, out, pnt) > tol2) break;
    }
    return 0;
}
