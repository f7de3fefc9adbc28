/*
 * Makes the bounded surfaces of point regions. cagd2CrePolyBsf2 fits a height field to the points
 * in the frame, samples it on a grid parameterised by cagdCalcGridPara2 and fits a start surface
 * to that grid alone. The bounded fits project the region's points onto a start surface, sample
 * the start over the widened box of the feet, and fit points and support grid together. Regions
 * below kMinFitPoints points get a plane patch, as cagd2CreBoundBsf0 always does. A BoundStartKeep
 * given to methods 3 and 4 carries feet, grid and normal-equation data from one fit over a start
 * to the next.
 */
#include "bspline/boundsurf.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/lsqsurface.h"
#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "numerics/polysrf.h"
#include "runtime/trace.h"

static constexpr int kBoundTrace = 25112;
static constexpr int kPolyTrace = 27111;
// Regions with fewer points get a plane patch.
static constexpr int kMinFitPoints = 8;

using Size = std::size_t;

static Size sz(int v) {
    return static_cast<Size>(v);
}

// |p - q|, 0 when the squared distance is at most 1e-100.
static double pointDistance(const double* p, const double* q) {
    const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const double s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return s <= 1e-100 ? 0.0 : std::sqrt(s);
}

// The local x and y extents of the points: xr = [min, max], yr = [min, max].
static void localExtents(int n, const double* pnt, const double origin[3], const double axis[3][3],
                         double xr[2], double yr[2]) {
    // With no points the ranges stay at [1e100, -1e100].
    xr[0] = yr[0] = 1e100;
    xr[1] = yr[1] = -1e100;
    for (int i = 0; i < n; i++) {
        double q[3];
        cagdPntToLocal(origin, axis, &pnt[3 * i], q);
        xr[0] = std::min(xr[0], q[0]);
        xr[1] = std::max(xr[1], q[0]);
        yr[0] = std::min(yr[0], q[1]);
        yr[1] = std::max(yr[1], q[1]);
    }
}

// The feet of the points on s (cagdProjPntBsfInit, then cagdProjPntBsf): the mean and the largest
// distance, and the foot parameters when uv is given. Returns 0 or the first projection status.
static int projectPoints(int n, const double* pnt, const Bsf& s, double* mean, double* maxdist,
                         double* uv) {
    double sum = 0.0, hi = 0.0;
    for (int i = 0; i < n; i++) {
        double t[2], foot[3];
        // Each point gets its own starting foot from cagdProjPntBsfInit before the refining
        // projection; on the first failure the call returns at once, with uv written only for the
        // points before it.
        int status = cagdProjPntBsfInit(s, &pnt[3 * i], t, foot);
        if (status == 0) status = cagdProjPntBsf(s, &pnt[3 * i], t, foot);
        if (status != 0) return status;
        const double d = pointDistance(&pnt[3 * i], foot);
        sum += d;
        hi = std::max(hi, d);
        if (uv != nullptr) {
            uv[2 * i] = t[0];
            uv[2 * i + 1] = t[1];
        }
    }
    *mean = n > 0 ? sum / n : 0.0;
    *maxdist = hi;
    return 0;
}

int cagd2CreBoundBsf0(int n, const double* pnt, const double origin[3], const double axis[3][3],
                      int* made, Bsf* s, double* mean) {
    TraceFrame frame(kBoundTrace, "cagd2CreBoundBsf0");
    *made = 0;
    *mean = 0.0;
    // Fewer than three points return 0 with *made still 0.
    if (n < 3) return 0;
    traceInt("pntnum=", n);
    double xr[2], yr[2];
    localExtents(n, pnt, origin, axis, xr, yr);
    // The plane covers the local extents widened by half their span on each side: x in [0, 10]
    // gives u in [-5, 15].
    const double ur[2] = {xr[0] - (xr[1] - xr[0]) / 2.0, xr[1] + (xr[1] - xr[0]) / 2.0};
    const double vr[2] = {yr[0] - (yr[1] - yr[0]) / 2.0, yr[1] + (yr[1] - yr[0]) / 2.0};
    int plane = 0;
    int status = cagdCreGeneralPlane(origin, axis, ur, vr, &plane, s);
    double m = 0.0, hi = 0.0;
    // The plane's result is measured as the mean distance of the points to their feet on it.
    if (status == 0) status = projectPoints(n, pnt, *s, &m, &hi, nullptr);
    if (status != 0) {
        traceError(kBoundTrace, status);
        return status;
    }
    traceReal("meanlen=", m);
    *made = 1;
    *mean = m;
    return 0;
}

// The plane patch of a small region over the ranges, with the mean and largest projection
// distance. Returns 0 or the status of cagdCreGeneralPlane or a projection.
static int smallRegionPlane(int n, const double* pnt, const double origin[3],
                            const double axis[3][3], const double ur[2], const double vr[2],
                            int* made, Bsf* s, double* mean, double* maxdist) {
    traceInt("numvx=", n);
    int plane = 0;
    // The ranges are used as given, with no widening.
    int status = cagdCreGeneralPlane(origin, axis, ur, vr, &plane, s);
    double m = 0.0, hi = 0.0;
    if (status == 0) status = projectPoints(n, pnt, *s, &m, &hi, nullptr);
    if (status != 0) return status;
    traceReal("meanlen=", m);
    *made = 1;
    *mean = m;
    if (maxdist != nullptr) *maxdist = hi;
    return 0;
}

// The bounded fit over the start surface S (at least eight points). Returns 0 or the status of
// a projection, cagdEvalBsf or cagdLsqBsfWdir.
static int boundedFit(int n, const double* pnt, const Bsf& start, int mu, int mv, int nsu, int nsv,
                      double wu, double wv, double supw, double e, int* made, Bsf* s, double* mean,
                      double* maxdist, BoundStartKeep* keep) {
    // Grid size grows with degree and segment count, clamped into [16, 64]: mu = 3, nsu = 2 gives
    // 24 intervals (25 samples), mu = 3, nsu = 8 gives 64.
    const int gu = std::clamp(4 * mu * nsu, 16, 64);
    const int gv = std::clamp(4 * mv * nsv, 16, 64);
    // Region points fill indices 0..n-1 with weight 1; the grid follows from index n with weight
    // supw.
    const Size total = sz(n) + sz(gu + 1) * sz(gv + 1);
    std::vector<double> p(3 * total), uv(2 * total), w(total, 1.0), dist(total), uvout(2 * total);
    std::copy(pnt, pnt + 3 * sz(n), p.begin());
    double m = 0.0, hi = 0.0;
    int status = 0;
    // A rational start may write an error line at each zero-weight sum: its work is always made.
    if (start.nwgtu != 0 && start.nwgtv != 0) keep = nullptr;
    // Only n is compared, so a keep must come back with the same points and the same start; reused
    // feet leave m and hi at 0, which the code below overwrites.
    if (keep != nullptr && keep->projected && keep->projStatus == 0 && keep->n == n) {
        // The feet on the same start: the projections would repeat themselves bit for bit. A
        // failed projection is made again, so that it writes its lines again.
        std::copy(keep->uv.begin(), keep->uv.end(), uv.begin());
    } else {
        status = projectPoints(n, pnt, start, &m, &hi, uv.data());
        if (keep != nullptr) {
            keep->projected = true;
            keep->projStatus = status;
            keep->n = n;
            keep->uv.assign(uv.begin(), uv.begin() + 2 * static_cast<std::ptrdiff_t>(n));
            // New feet can move the parameter box, so the kept grid is dropped with them.
            keep->gu = keep->gv = 0;
            keep->grid.clear();
        }
    }
    if (status != 0) return status;
    double ur[2] = {1e100, -1e100}, vr[2] = {1e100, -1e100};
    for (int i = 0; i < n; i++) {
        ur[0] = std::min(ur[0], uv[2 * sz(i)]);
        ur[1] = std::max(ur[1], uv[2 * sz(i)]);
        vr[0] = std::min(vr[0], uv[2 * sz(i) + 1]);
        vr[1] = std::max(vr[1], uv[2 * sz(i) + 1]);
    }
    // The box of the feet widened by the fraction e of its span on each side: u in [0.2, 0.8] with
    // e = 0.1 gives [0.14, 0.86].
    const double u0 = ur[0] - e * (ur[1] - ur[0]), u1 = ur[1] + e * (ur[1] - ur[0]);
    const double v0 = vr[0] - e * (vr[1] - vr[0]), v1 = vr[1] + e * (vr[1] - vr[0]);
    // The supporting grid: each point is the sum of the basis rows of its u and its v, made once
    // per grid column and row (the values and statuses of cagdEvalBsf at each point).
    // A grid of the same sizes kept from an earlier fit over the same start and feet is the same
    // grid; its samples are copied.
    const bool kept = keep != nullptr && keep->gu == gu && keep->gv == gv && keep->gridStatus == 0;
    // The start is checked once here instead of at each grid point; a failed check is stored as
    // gridStatus, so no later call reuses a grid of these sizes.
    status = kept ? 0 : cagdEvalBsfCheck(start);
    if (status != 0) {
        if (keep != nullptr) {
            keep->gu = gu;
            keep->gv = gv;
            keep->gridStatus = status;
        }
        return status;
    }
    // One u row per grid column, built before the loop and reused for every grid row; rowv is
    // rebuilt once per row.
    std::vector<BsfRows> rowu(kept ? 0 : sz(gu) + 1);
    if (!kept) {
        for (int j = 0; j <= gu; j++)
            cagdEvalBsfRows(start, 0, u0 + j * (u1 - u0) / gu, 0, &rowu[sz(j)]);
    }
    BsfRows rowv;
    Size k = sz(n);
    for (int i = 0; i <= gv && status == 0; i++) {
        if (!kept) cagdEvalBsfRows(start, 1, v0 + i * (v1 - v0) / gv, 0, &rowv);
        // Grid point (i, j) lands at index n + i (gu + 1) + j, column index fastest; its
        // parameters are written for a kept grid too, since uv is new on each call.
        for (int j = 0; j <= gu; j++, k++) {
            uv[2 * k] = u0 + j * (u1 - u0) / gu;
            uv[2 * k + 1] = v0 + i * (v1 - v0) / gv;
            w[k] = supw;
            if (kept) continue;
            status = cagdEvalBsfSum(start, rowu[sz(j)], rowv, 0, 0, &p[3 * k]);
            if (status != 0) break;
        }
    }
    // The grid is stored with its status also after a failed evaluation; a non-zero gridStatus
    // keeps it from being reused.
    if (kept) {
        std::copy(keep->grid.begin(), keep->grid.end(),
                  p.begin() + 3 * static_cast<std::ptrdiff_t>(n));
    } else if (keep != nullptr) {
        keep->gu = gu;
        keep->gv = gv;
        keep->gridStatus = status;
        keep->grid.assign(p.begin() + 3 * static_cast<std::ptrdiff_t>(n), p.end());
    }
    if (status != 0) return status;
    // Uniform breakpoints over the widened box; continuity mu - 1 gives simple inner knots.
    std::vector<double> brku(sz(nsu) + 1), brkv(sz(nsv) + 1);
    for (int i = 0; i <= nsu; i++) brku[sz(i)] = u0 + i * (u1 - u0) / nsu;
    for (int i = 0; i <= nsv; i++) brkv[sz(i)] = v0 + i * (v1 - v0) / nsv;
    // The data part of the normal equations is shared only by fits over the kept grid: the
    // points, weights and parameters are then the same (supw is the builder's constant).
    LsqDataKeep* data = nullptr;
    if (keep != nullptr) {
        // A new grid or another support weight changes the normal equations, so the kept data is
        // marked unmade.
        if (!kept || keep->supw != supw) keep->data.made = false;
        keep->supw = supw;
        data = &keep->data;
    }
    status = cagdLsqBsfWdirKeep(static_cast<int>(total), w.data(), p.data(), uv.data(), mu, mu - 1,
                                nsu + 1, brku.data(), wu, mv, mv - 1, nsv + 1, brkv.data(), wv, s,
                                dist.data(), uvout.data(), data);
    if (status != 0) return status;
    double sum = 0.0;
    hi = 0.0;
    // Mean and largest distance count the region's points only, by absolute value; n >= 8 here, so
    // the division never meets zero.
    for (int i = 0; i < n; i++) {
        const double d = std::fabs(dist[sz(i)]);
        sum += d;
        hi = std::max(hi, d);
    }
    m = sum / n;
    traceReal("meanlen=", m);
    *made = 1;
    *mean = m;
    if (maxdist != nullptr) *maxdist = hi;
    return 0;
}

// Methods 3 and 4 (maxdist null for method 3).
static int boundOverStart(int n, const double* pnt, const double origin[3], const double axis[3][3],
                          const Bsf& start, int mu, int mv, int nsu, int nsv, double wu, double wv,
                          double supw, double e, int* made, Bsf* s, double* mean, double* maxdist,
                          BoundStartKeep* keep) {
    *made = 0;
    *mean = 0.0;
    if (maxdist != nullptr) *maxdist = 0.0;
    cagdInitBsf(s);
    // n <= 0 returns 1 with s initialised and nothing made.
    if (n <= 0) return 1;
    // Small regions take a plane over their unwidened local extents and need no valid segment
    // counts, which are checked only after this.
    if (n < kMinFitPoints) {
        double xr[2], yr[2];
        localExtents(n, pnt, origin, axis, xr, yr);
        return smallRegionPlane(n, pnt, origin, axis, xr, yr, made, s, mean, maxdist);
    }
    if (nsu < 1 || nsv < 1) return 1;
    return boundedFit(n, pnt, start, mu, mv, nsu, nsv, wu, wv, supw, e, made, s, mean, maxdist,
                      keep);
}

int cagd2CreBoundBsf2(int n, const double* pnt, const double origin[3], const double axis[3][3],
                      int mu, int mv, int nsu, int nsv, double wu, double wv, double supw, double e,
                      int* made, Bsf* s, double* mean) {
    TraceFrame frame(kBoundTrace, "cagd2CreBoundBsf2");
    *made = 0;
    *mean = 0.0;
    cagdInitBsf(s);
    Bsf start;
    int startMade = 0;
    double ur[2], vr[2];
    // The start is made also for small regions: the small case takes its plane over the ranges
    // returned here, which are the grid's parameter ranges from cagdCalcGridPara2, not the local
    // extents.
    int status = cagd2CrePolyBsf2(n, pnt, origin, axis, mu, mv, nsu, nsv, wu, wv, supw, e,
                                  &startMade, &start, ur, vr);
    if (status == 0) {
        if (n < kMinFitPoints) {
            status = smallRegionPlane(n, pnt, origin, axis, ur, vr, made, s, mean, nullptr);
        } else {
            status = boundedFit(n, pnt, start, mu, mv, nsu, nsv, wu, wv, supw, e, made, s, mean,
                                nullptr, nullptr);
        }
    }
    // start is freed on every path, also after a failed fit.
    cagdFreBsf(&start);
    if (status != 0) traceError(kBoundTrace, status);
    return status;
}

int cagd2CreBoundBsf3(int n, const double* pnt, const double origin[3], const double axis[3][3],
                      const Bsf& start, int mu, int mv, int nsu, int nsv, double wu, double wv,
                      double supw, double e, int* made, Bsf* s, double* mean,
                      BoundStartKeep* keep) {
    TraceFrame frame(kBoundTrace, "cagd2CreBoundBsf3");
    const int status = boundOverStart(n, pnt, origin, axis, start, mu, mv, nsu, nsv, wu, wv, supw,
                                      e, made, s, mean, nullptr, keep);
    if (status != 0) traceError(kBoundTrace, status);
    return status;
}

int cagd2CreBoundBsf4(int n, const double* pnt, const double origin[3], const double axis[3][3],
                      const Bsf& start, int mu, int mv, int nsu, int nsv, double wu, double wv,
                      double supw, double e, int* made, Bsf* s, double* mean, double* maxdist,
                      BoundStartKeep* keep) {
    TraceFrame frame(kBoundTrace, "cagd2CreBoundBsf4");
    const int status = boundOverStart(n, pnt, origin, axis, start, mu, mv, nsu, nsv, wu, wv, supw,
                                      e, made, s, mean, maxdist, keep);
    if (status != 0) traceError(kBoundTrace, status);
    return status;
}

int cagd2CrePolyBsf2(int n, const double* pnt, const double origin[3], const double axis[3][3],
                     int mu, int mv, int nsu, int nsv, double wu, double wv, double supw, double e,
                     int* made, Bsf* s, double urange[2], double vrange[2]) {
    TraceFrame frame(kPolyTrace, "cagd2CrePolyBsf2");
    *made = 0;
    cagdInitBsf(s);
    // A negative count is treated as no points.
    n = std::max(n, 0);
    std::vector<double> local(3 * sz(n));
    for (int i = 0; i < n; i++) cagdPntToLocal(origin, axis, &pnt[3 * i], &local[3 * sz(i)]);
    int type = 0;
    double coef[15] = {};
    double fitError = 0.0;
    int status = pntsGenPolySrfSimple(n, local.data(), &type, coef, &fitError);
    if (status != 0) {
        traceError(kPolyTrace, status);
        return status;
    }
    double xr[2], yr[2];
    localExtents(n, pnt, origin, axis, xr, yr);
    urange[0] = xr[0];
    urange[1] = xr[1];
    vrange[0] = yr[0];
    vrange[1] = yr[1];
    traceRealArray("uminmax=", urange, 2);
    traceRealArray("vminmax=", vrange, 2);

    // Same grid sizes as boundedFit for the same degrees and segment counts.
    const int gu = std::clamp(4 * mu * nsu, 16, 64);
    const int gv = std::clamp(4 * mv * nsv, 16, 64);
    // The grid covers the local extents widened by the fraction e of their span on each side; each
    // sample is the height-field point at its local x, y.
    const double x0 = xr[0] - e * (xr[1] - xr[0]), x1 = xr[1] + e * (xr[1] - xr[0]);
    const double y0 = yr[0] - e * (yr[1] - yr[0]), y1 = yr[1] + e * (yr[1] - yr[0]);
    const int nu = gu + 1, nv = gv + 1;
    const Size np = sz(nu) * sz(nv);
    // Every sample weighs supw; the region's own points do not enter this fit.
    std::vector<double> grid(3 * np), start(2 * np), uv(2 * np), w(np, supw), dist(np),
        uvout(2 * np);
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            const Size k = sz(i) * sz(nu) + sz(j);
            const double xy[2] = {x0 + j * (x1 - x0) / gu, y0 + i * (y1 - y0) / gv};
            grid[3 * k] = xy[0];
            grid[3 * k + 1] = xy[1];
            grid[3 * k + 2] = pntsEvalPolySrf(xy, type, coef);
            start[2 * k] = xy[0];
            start[2 * k + 1] = xy[1];
        }
    }
    // Replaces the local x, y as parameters by chord-length ones and overwrites urange and vrange,
    // which held the traced local extents up to here; nu, nv >= 17, so its status 1 cannot occur.
    cagdCalcGridPara2(nu, nv, grid.data(), start.data(), uv.data(), urange, vrange);
    // Segment counts are checked only after the grid is built; 1 is returned with *made 0.
    if (nsu < 1 || nsv < 1) {
        traceError(kPolyTrace, 1);
        return 1;
    }
    std::vector<double> brku(sz(nsu) + 1), brkv(sz(nsv) + 1);
    for (int i = 0; i <= nsu; i++) brku[sz(i)] = urange[0] + i * (urange[1] - urange[0]) / nsu;
    for (int i = 0; i <= nsv; i++) brkv[sz(i)] = vrange[0] + i * (vrange[1] - vrange[0]) / nsv;
    status = cagdLsqBsfWdir(static_cast<int>(np), w.data(), grid.data(), uv.data(), mu, mu - 1,
                            nsu + 1, brku.data(), wu, mv, mv - 1, nsv + 1, brkv.data(), wv, s,
                            dist.data(), uvout.data());
    if (status != 0) {
        traceError(kPolyTrace, status);
        return status;
    }
    double sum = 0.0;
    // The mean runs over all grid samples, as no region point was fitted.
    for (double d : dist) sum += std::fabs(d);
    traceReal("meanlen=", sum / static_cast<double>(np));
    *made = 1;
    // The fit was made in local coordinates; the result is mapped back to model coordinates.
    cagdTranGlBsf(origin, axis, s);
    return 0;
}

int cagdCalcGridPara2(int nu, int nv, const double* pnt, const double* startuv, double* uv,
                      double urange[2], double vrange[2]) {
    if (nu < 1 || nv < 1) return 1;
    auto at = [&](int i, int j) { return &pnt[3 * (sz(i) * sz(nu) + sz(j))]; };
    // U[j + 1] adds to U[j] the mean distance between columns j and j + 1 over all rows, and V
    // does the same for rows: two rows with column-0 to column-1 distances 1 and 3 give U[1] =
    // U[0] + 2.
    std::vector<double> U(sz(nu), 0.0), V(sz(nv), 0.0);
    for (int j = 0; j + 1 < nu; j++) {
        double sum = 0.0;
        for (int i = 0; i < nv; i++) sum += pointDistance(at(i, j), at(i, j + 1));
        U[sz(j) + 1] = U[sz(j)] + sum / nv;
    }
    for (int i = 0; i + 1 < nv; i++) {
        double sum = 0.0;
        for (int j = 0; j < nu; j++) sum += pointDistance(at(i, j), at(i + 1, j));
        V[sz(i) + 1] = V[sz(i)] + sum / nu;
    }
    // The whole grid is shifted so that the middle point (row nv / 2, column nu / 2) keeps its
    // starting parameters; nu = 17 takes column 8.
    const int jm = nu / 2, im = nv / 2;
    const Size mid = sz(im) * sz(nu) + sz(jm);
    const double su = startuv[2 * mid] - U[sz(jm)];
    const double sv = startuv[2 * mid + 1] - V[sz(im)];
    for (double& x : U) x += su;
    for (double& x : V) x += sv;
    // The parameters form a tensor grid: each point of column j gets U[j] and each point of row i
    // gets V[i].
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            const Size k = sz(i) * sz(nu) + sz(j);
            uv[2 * k] = U[sz(j)];
            uv[2 * k + 1] = V[sz(i)];
        }
    }
    // The ranges are the first and last parameters, ascending since every added distance is
    // non-negative.
    urange[0] = U.front();
    urange[1] = U.back();
    vrange[0] = V.front();
    vrange[1] = V.back();
    return 0;
}
