/*
 * Fits B-spline surfaces to scattered points in a local frame given by origin and axis, and refits
 * existing surfaces on uniform breakpoints. FitPoints collects the region points in the frame,
 * each using its own local x, y as its parameter. Support points can be appended: a grid sampled
 * from a guide surface whose parameter range is first widened to cover the x, y ranges, or a grid
 * from a polynomial height function. cagdLsqBsfWdir or cagdLsqMixBsfWdir does the least-squares
 * fit, and the result is mapped back to model coordinates. The refits sample the source surface on
 * a regular parameter grid and fit that grid again on uniform breakpoints.
 */
#include "bspline/basesurf.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/lsqsurface.h"
#include "numerics/polysrf.h"
#include "runtime/trace.h"

static constexpr int kSurfaceGuideTrace = 16102;
static constexpr int kHeightGuideTrace = 16302;
static constexpr int kGridTrace = 16152;
// Upper limit on nsu and nsv in cagdRefitBsf2; a larger count returns status 10 before any
// sampling.
static constexpr int kMaxRefitSegments = 65;

using Size = std::size_t;

static Size sz(int v) {
    return static_cast<Size>(v);
}

// The point set of a frame fit: local points, parameters (local x, y), weights and distances.
struct FitPoints {
    // pnt holds 3 local coordinates per point and uv holds 2 parameters per point; dist and uvout
    // are filled by the fit. The vectors are sized once from the capacity and add does no bounds
    // check, so callers must reserve room for every point they append.
    std::vector<double> pnt, uv, w, dist, uvout;
    int count = 0;

    explicit FitPoints(int capacity)
        : pnt(3 * sz(capacity)),
          uv(2 * sz(capacity)),
          w(sz(capacity)),
          dist(sz(capacity)),
          uvout(2 * sz(capacity)) {}

    // Appends the local point q with its own (x, y) as parameter and the weight.
    void add(const double* q, double weight) {
        const Size i = sz(count);
        for (Size c = 0; c < 3; c++) pnt[3 * i + c] = q[c];
        uv[2 * i] = q[0];
        uv[2 * i + 1] = q[1];
        w[i] = weight;
        count++;
    }
};

// The region's points in the frame, weight 1.0, with room for `extra` more points.
static FitPoints regionPoints(int n, const double* pnt, const double origin[3],
                              const double axis[3][3], int extra) {
    FitPoints fp(n + extra);
    for (int i = 0; i < n; i++) {
        double q[3];
        cagdPntToLocal(origin, axis, &pnt[3 * i], q);
        fp.add(q, 1.0);
    }
    return fp;
}

// Support-grid size of one direction: degree times segments, clamped into [lo, 128].
static int gridCells(int m, int nbrk, int lo) {
    // Example: m = 3 with 5 breakpoints gives 12, which is raised to 16; m = 4 with 40 breakpoints
    // gives 156, which is cut to 128.
    return std::clamp(m * (nbrk - 1), lo, 128);
}

// Samples the guide (model coordinates) in the frame over the ranges on (gu + 1) x (gv + 1)
// points and appends them with the support weight. Returns 0 or the status of cagdCopyBsf or
// cagdGenGridPoint.
static int addGuideGrid(const Bsf& guide, const double origin[3], const double axis[3][3],
                        const double urange[2], const double vrange[2], int gu, int gv, double supw,
                        FitPoints* fp) {
    Bsf local;
    int status = cagdCopyBsf(guide, &local);
    if (status != 0) return status;
    // The guide is moved into the frame so that the x, y ranges checked in cagdGenGridPoint are
    // local coordinates, like the region points.
    cagdTranLcBsf(origin, axis, &local);
    std::vector<double> grid(3 * sz(gu + 1) * sz(gv + 1));
    int count = 0;
    status = cagdGenGridPoint(local, urange, vrange, gu + 1, gv + 1, &count, grid.data());
    cagdFreBsf(&local);
    if (status != 0) return status;
    for (int i = 0; i < count; i++) fp->add(&grid[3 * sz(i)], supw);
    return 0;
}

// Fits the points densely and maps the result into *out (model coordinates); copies the first
// n distances. Returns 0 or the status of cagdLsqBsfWdir.
static int fitInFrame(FitPoints* fp, int n, const double origin[3], const double axis[3][3],
                      double wu, double wv, int mu, int cu, int mv, int cv, int nbrku,
                      const double* brku, int nbrkv, const double* brkv, Bsf* out, double* dist) {
    Bsf local;
    const int status =
        cagdLsqBsfWdir(fp->count, fp->w.data(), fp->pnt.data(), fp->uv.data(), mu, cu, nbrku, brku,
                       wu, mv, cv, nbrkv, brkv, wv, &local, fp->dist.data(), fp->uvout.data());
    if (status != 0) {
        cagdFreBsf(&local);
        return status;
    }
    // Region points were added first and support points after them, so the first n distances are
    // those of the caller's points.
    std::copy(fp->dist.begin(), fp->dist.begin() + n, dist);
    cagdTranGlBsf(origin, axis, &local);
    *out = std::move(local);
    return 0;
}

int cagdCreBaseBsf(int n, const double* pnt, const double origin[3], const double axis[3][3],
                   const double urange[2], const double vrange[2], double wu, double wv, int mu,
                   int cu, int mv, int cv, int nbrku, const double* brku, int nbrkv,
                   const double* brkv, double supw, const Bsf& guide, int* made, Bsf* out,
                   double* dist) {
    TraceFrame frame(kSurfaceGuideTrace, "cagdCreBaseBsf");
    *made = 0;
    cagdInitBsf(out);
    // A negative count is treated as no region points.
    n = std::max(n, 0);
    // Regions of 256 or more points get a denser minimum support grid, 24 cells instead of 16.
    const int lo = n < 256 ? 16 : 24;
    const int gu = gridCells(mu, nbrku, lo);
    const int gv = gridCells(mv, nbrkv, lo);
    // A guide with mu or mv of 0 counts as absent; then only the region points are fitted and no
    // room is reserved.
    const bool guided = guide.mu != 0 && guide.mv != 0;
    FitPoints fp = regionPoints(n, pnt, origin, axis, guided ? (gu + 1) * (gv + 1) : 0);
    int status = 0;
    if (guided) status = addGuideGrid(guide, origin, axis, urange, vrange, gu, gv, supw, &fp);
    if (status == 0) {
        status = fitInFrame(&fp, n, origin, axis, wu, wv, mu, cu, mv, cv, nbrku, brku, nbrkv, brkv,
                            out, dist);
    }
    if (status != 0) {
        traceError(kSurfaceGuideTrace, status);
        return status;
    }
    *made = 1;
    return 0;
}

int cagdCreBaseBsf(int n, const double* pnt, const double origin[3], const double axis[3][3],
                   const double urange[2], const double vrange[2], double wu, double wv, int mu,
                   int cu, int mv, int cv, int nbrku, const double* brku, int nbrkv,
                   const double* brkv, double supw, int type, const double* coef, int* made,
                   Bsf* out, double* dist) {
    TraceFrame frame(kHeightGuideTrace, "cagdCreBaseBsf");
    *made = 0;
    cagdInitBsf(out);
    n = std::max(n, 0);
    const int gu = gridCells(mu, nbrku, 16);
    const int gv = gridCells(mv, nbrkv, 16);
    // The height-function grid is always appended, so the reserve is unconditional.
    FitPoints fp = regionPoints(n, pnt, origin, axis, (gu + 1) * (gv + 1));
    const double umin = urange[0], umax = urange[1], vmin = vrange[0], vmax = vrange[1];
    for (int i = 0; i <= gv; i++) {
        for (int j = 0; j <= gu; j++) {
            // The points are already local coordinates and are not transformed. Example: gu = 16
            // over [0, 8] gives x steps of 0.5 from 0 to 8, 17 values.
            const double xy[2] = {umin + j * (umax - umin) / gu, vmin + i * (vmax - vmin) / gv};
            const double q[3] = {xy[0], xy[1], pntsEvalPolySrf(xy, type, coef)};
            fp.add(q, supw);
        }
    }
    const int status = fitInFrame(&fp, n, origin, axis, wu, wv, mu, cu, mv, cv, nbrku, brku, nbrkv,
                                  brkv, out, dist);
    if (status != 0) {
        traceError(kHeightGuideTrace, status);
        return status;
    }
    *made = 1;
    return 0;
}

// Moves the parameter t from its start by step up to 25 times while the coordinate c of the
// guide at the varying parameter has not passed the bound (below it when step < 0, above it when
// step > 0). The other parameter is fixed at `other`. Returns 0 or an evaluation status.
static int widenEnd(const Bsf& g, bool alongU, double other, double step, int c, double bound,
                    double* t) {
    for (int k = 0; k < 25; k++) {
        const double uv[2] = {alongU ? *t : other, alongU ? other : *t};
        double p[3];
        const int status = cagdEvalBsf(g, uv, p);
        if (status != 0) return status;
        // The position is checked before stepping, so a start that already lies past the bound
        // stays unchanged. After 25 failed checks t ends 25 steps, half the span with the 2% steps
        // used here, beyond its start, and 0 is still returned.
        if (step < 0.0 ? p[c] < bound : p[c] > bound) return 0;
        *t += step;
    }
    return 0;
}

int cagdGenGridPoint(const Bsf& guide, const double xrange[2], const double yrange[2], int nu,
                     int nv, int* count, double* pts) {
    TraceFrame frame(kGridTrace, "cagdGenGridPoint");
    *count = 0;
    if (nu < 2 || nv < 2) {
        traceError(kGridTrace, 4);
        return 4;
    }
    if (guide.nsgmu < 1 || guide.nsgmv < 1 || guide.brku.size() < sz(guide.nsgmu + 1) ||
        guide.brkv.size() < sz(guide.nsgmv + 1)) {
        traceError(kGridTrace, 3);
        return 3;
    }
    const double umin = guide.brku[0], umax = guide.brku[sz(guide.nsgmu)];
    const double vmin = guide.brkv[0], vmax = guide.brkv[sz(guide.nsgmv)];
    const double uc = (umin + umax) / 2.0, vc = (vmin + vmax) / 2.0;
    // Example: breakpoints from 0 to 10 give du = 0.2, so each end can widen by at most 5.
    const double du = 0.02 * (umax - umin), dv = 0.02 * (vmax - vmin);
    double ua = umin, ub = umax, va = vmin, vb = vmax;
    // Local x is followed along u on the line v = vc, and local y along v on the line u = uc. Each
    // of the four ends stops at the first failing evaluation.
    int status = widenEnd(guide, true, vc, -du, 0, xrange[0], &ua);
    if (status == 0) status = widenEnd(guide, true, vc, du, 0, xrange[1], &ub);
    if (status == 0) status = widenEnd(guide, false, uc, -dv, 1, yrange[0], &va);
    if (status == 0) status = widenEnd(guide, false, uc, dv, 1, yrange[1], &vb);
    for (int i = 0; i < nv && status == 0; i++) {
        for (int j = 0; j < nu && status == 0; j++) {
            // Points are stored row by row, with j along u. Example: nu = 3 puts u at ua, the
            // midpoint and ub. pts must hold 3 nu nv values.
            const double uv[2] = {ua + j * (ub - ua) / (nu - 1), va + i * (vb - va) / (nv - 1)};
            status = cagdEvalBsf(guide, uv, &pts[3 * (sz(i) * sz(nu) + sz(j))]);
        }
    }
    if (status != 0) {
        traceError(kGridTrace, status);
        return status;
    }
    *count = nu * nv;
    return 0;
}

int cagdCreFlexBsf(int n, const double* pnt, const double origin[3], const double axis[3][3],
                   const double urange[2], const double vrange[2], double wu, double wv, int mu,
                   int cu, int mv, int cv, int nbrku, const double* brku, int nbrkv,
                   const double* brkv, double supw, const Bsf& guide, int* made, Bsf* s,
                   double* dist) {
    TraceFrame frame(kSurfaceGuideTrace, "cagdCreFlexBsf");
    *made = 0;
    n = std::max(n, 0);
    const int lo = n < 256 ? 16 : 24;
    const int gu = gridCells(mu, nbrku, lo);
    const int gv = gridCells(mv, nbrkv, lo);
    // Room for the guide grid is always reserved, because this fit always appends it.
    FitPoints fp = regionPoints(n, pnt, origin, axis, (gu + 1) * (gv + 1));
    // The fit works on a copy so that the caller's surface is never left in the local frame.
    Bsf work;
    int status = cagdCopyBsf(*s, &work);
    if (status == 0) {
        cagdTranLcBsf(origin, axis, &work);
        // Unlike cagdCreBaseBsf, the guide is not checked for mu or mv of 0 before sampling.
        status = addGuideGrid(guide, origin, axis, urange, vrange, gu, gv, supw, &fp);
    }
    int flag = 0;
    if (status == 0) {
        // The fit starts from the caller's surface, held in work in the local frame. Its flag
        // decides whether that surface is replaced.
        status = cagdLsqMixBsfWdir(fp.count, fp.w.data(), fp.pnt.data(), fp.uv.data(), mu, cu,
                                   nbrku, brku, 3, wu, mv, cv, nbrkv, brkv, 3, wv, &flag, &work,
                                   fp.dist.data(), fp.uvout.data());
    }
    if (status != 0) {
        cagdFreBsf(&work);
        traceError(kSurfaceGuideTrace, status);
        return status;
    }
    // Distances are copied whenever the fit succeeds, even if the flag leaves *s unchanged.
    std::copy(fp.dist.begin(), fp.dist.begin() + n, dist);
    if (flag != 0) {
        cagdTranGlBsf(origin, axis, &work);
        *s = std::move(work);
    }
    *made = flag;
    return 0;
}

// nbrk uniform breakpoints over [a, b].
static std::vector<double> uniformBreakpoints(double a, double b, int ns) {
    // Holds ns + 1 values. Example: ns = 4 over [0, 2] gives 0, 0.5, 1, 1.5, 2. Callers guarantee
    // ns is at least 1 before dividing.
    std::vector<double> brk(sz(ns) + 1);
    for (int i = 0; i <= ns; i++) brk[sz(i)] = a + i * (b - a) / ns;
    return brk;
}

// The first and last breakpoints of the surface in each direction; false when it has none.
static bool parameterBox(const Bsf& s, double box[4]) {
    // The breakpoint arrays must hold nsgm + 1 entries so that the last index read exists.
    if (s.nsgmu < 1 || s.nsgmv < 1 || s.brku.size() < sz(s.nsgmu + 1) ||
        s.brkv.size() < sz(s.nsgmv + 1))
        return false;
    box[0] = s.brku[0];
    box[1] = s.brku[sz(s.nsgmu)];
    box[2] = s.brkv[0];
    box[3] = s.brkv[sz(s.nsgmv)];
    return true;
}

int cagdRefitBsf(const Bsf& src, int nsu, int nsv, Bsf* out) {
    cagdInitBsf(out);
    if (nsu < 1 || nsv < 1) return 1;
    // The product is computed in long long so that large segment counts cannot overflow int before
    // the comparison. Example: mu = 4, nsu = 10, mv = 4, nsv = 10 gives 196.
    if (static_cast<long long>(src.mu + nsu) * (src.mv + nsv) > kLsqMaxNet) return 6;
    double box[4];
    if (!parameterBox(src, box)) return 3;
    const double umin = box[0], umax = box[1], vmin = box[2], vmax = box[3];
    // Eight samples per segment plus the closing one; nsu = 2 gives 17 samples along u.
    const int nu = 8 * nsu + 1, nv = 8 * nsv + 1;
    const Size np = sz(nu) * sz(nv);
    std::vector<double> pnt(3 * np), uv(2 * np), w(np, 1.0), dist(np), uvout(2 * np);
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            const Size k = sz(i) * sz(nu) + sz(j);
            uv[2 * k] = umin + j * (umax - umin) / (8 * nsu);
            uv[2 * k + 1] = vmin + i * (vmax - vmin) / (8 * nsv);
            // An evaluation failure returns its status directly, with no trace, and out stays as
            // initialised.
            const int status = cagdEvalBsf(src, &uv[2 * k], &pnt[3 * k]);
            if (status != 0) return status;
        }
    }
    const std::vector<double> brku = uniformBreakpoints(umin, umax, nsu);
    const std::vector<double> brkv = uniformBreakpoints(vmin, vmax, nsv);
    // The samples keep the source parameters, so the refit keeps the source parameterization. Both
    // directions use the source's mu and mv values and a fixed weight of 0.1, and the work is in
    // model coordinates.
    return cagdLsqBsfWdir(static_cast<int>(np), w.data(), pnt.data(), uv.data(), src.mu, src.mu - 1,
                          nsu + 1, brku.data(), 0.1, src.mv, src.mv - 1, nsv + 1, brkv.data(), 0.1,
                          out, dist.data(), uvout.data());
}

int cagdRefitBsf2(const Bsf& src, const double origin[3], const double axis[3][3], int mu, int mv,
                  int nsu, int nsv, double wu, double wv, Bsf* out, double stat[3]) {
    cagdInitBsf(out);
    if (nsu < 1 || nsv < 1 || nsu > kMaxRefitSegments || nsv > kMaxRefitSegments) return 10;
    double box[4];
    if (!parameterBox(src, box)) return 3;
    const double umin = box[0], umax = box[1], vmin = box[2], vmax = box[3];
    // The grid is fixed at 32 intervals, 33 by 33 samples, whatever the segment counts. The
    // samples are moved into the frame before fitting.
    const double du = (umax - umin) / 32.0, dv = (vmax - vmin) / 32.0;
    constexpr Size np = 33 * 33;
    std::vector<double> pnt(3 * np), uv(2 * np), w(np, 1.0), dist(np), uvout(2 * np);
    for (int i = 0; i <= 32; i++) {
        for (int j = 0; j <= 32; j++) {
            const Size k = sz(i) * 33 + sz(j);
            uv[2 * k] = umin + j * du;
            uv[2 * k + 1] = vmin + i * dv;
            double p[3];
            const int status = cagdEvalBsf(src, &uv[2 * k], p);
            if (status != 0) return status;
            cagdPntToLocal(origin, axis, p, &pnt[3 * k]);
        }
    }
    const std::vector<double> brku = uniformBreakpoints(umin, umax, nsu);
    const std::vector<double> brkv = uniformBreakpoints(vmin, vmax, nsv);
    const int status = cagdLsqBsfWdir(static_cast<int>(np), w.data(), pnt.data(), uv.data(), mu,
                                      mu - 1, nsu + 1, brku.data(), wu, mv, mv - 1, nsv + 1,
                                      brkv.data(), wv, out, dist.data(), uvout.data());
    if (status != 0) return status;
    // lo starts far above any distance so the first sample replaces it. stat[2] is the mean
    // absolute distance over all 1089 samples.
    double lo = 1e100, hi = 0.0, sum = 0.0;
    for (double d : dist) {
        const double a = std::fabs(d);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
        sum += a;
    }
    stat[0] = lo;
    stat[1] = hi;
    stat[2] = sum / static_cast<double>(np);
    // The statistics are computed from the local-frame fit before it is mapped back to model
    // coordinates.
    cagdTranGlBsf(origin, axis, out);
    return 0;
}
