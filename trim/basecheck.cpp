/*
 * Builds the fit data of a trimmed region and measures a base surface against it: how far the
 * control net reaches beyond the base points, the mean and largest distance of point sets from the
 * surface, and whether the domain suits the loop samples. Every cached projection goes through
 * footOf, which reads and records each point's foot in an optional PointFeet, so callers that pass
 * the same feet for the same surface and points pay for one projection per point. The size check
 * copies the surface into *result and, when the sample box and the domain disagree, widens that
 * copy through expandToFeet.
 */
#include "trim/basecheck.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "bspline/knots.h"
#include "bspline/project.h"
#include "bspline/queries.h"
#include "mesh/walk.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "trim/curverefit.h"

static constexpr int kCheckTrace = 26225;
static constexpr int kExpandTrace = 27111;

// Corners allowed per polygon when collecting the vertices of a region.
static constexpr int kCornersPerPolygon = 3;
// At most this many points of a set are measured: every (n div 256)-th.
static constexpr int kMeasureDivisor = 256;

int srfit3ReformInitFormData(const MeshData& mesh, const PolygonSet& polys,
                             const std::vector<TrimSurface>& tbsf, const unsigned char* marks,
                             int isurf, int* nump, double* bpnt, int* nbp, double* lpnt) {
    TraceFrame frame(kCheckTrace, "srfit3ReformInitFormData");
    *nump = 0;
    *nbp = 0;
    // Rejects a negative isurf, or one past either polygon-group array or the surface array,
    // before any of them is indexed.
    if (isurf < 0 || at(isurf) >= polys.start.size() || at(isurf) >= polys.count.size() ||
        at(isurf) >= tbsf.size()) {
        traceError(kCheckTrace, 1);
        return 1;
    }
    const int start = polys.start[at(isurf)], npoly = polys.count[at(isurf)];
    // The group must lie wholly inside the polygon list; for example, start 10 and npoly 4 need at
    // least 14 entries.
    if (start < 0 || npoly < 0 || at(start) + at(npoly) > polys.list.size()) {
        traceError(kCheckTrace, 1);
        return 1;
    }
    std::vector<int> loops(polys.list.begin() + start, polys.list.begin() + start + npoly);
    const int capacity = kCornersPerPolygon * npoly;
    // At least one slot, so the buffer is non-empty even for a group with no polygons.
    std::vector<int> vrtx(at(std::max(capacity, 1)));
    int nv = 0;
    const int status = polyGetLoopSetVrtx(mesh, npoly, loops.data(), capacity, &nv, vrtx.data());
    if (status != 0) {
        traceError(kCheckTrace, status);
        return status;
    }
    for (int k = 0; k < nv; k++) {
        const int v = vrtx[at(k)];
        // Vertices outside the mesh or with a zero mark are skipped; kept ones are packed from the
        // start of bpnt, three doubles each, in the order vrtx lists them.
        if (!meshVrtxIn(mesh, v) || marks[v] == 0) continue;
        const MeshVrtx& p = mesh.vrtx.list[at(v)];
        double* q = bpnt + 3 * at(*nump);
        q[0] = p.x;
        q[1] = p.y;
        q[2] = p.z;
        (*nump)++;
    }
    // The loop samples are gathered whatever number of vertices was kept, with the mesh's vertex
    // count passed as their limit.
    srfit3ReformInitCurveData(tbsf[at(isurf)], mesh.vrtx.num, nbp, lpnt);
    return 0;
}

int superCheckBaseSurface(const Bsf& s, int n, const double* pnt, double* rate) {
    TraceFrame frame(kCheckTrace, "superCheckBaseSurface");
    *rate = 0.0;
    // An empty point set or a surface without control points in a direction leaves the rate at 0.
    if (n <= 0 || s.ncpu <= 0 || s.ncpv <= 0) return 0;
    double c[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++) c[k] += pnt[3 * i + k];
    for (double& x : c) x /= n;
    double r = 0.0;
    for (int i = 0; i < n; i++) r = std::max(r, mathDistPntPnt(c, pnt + 3 * i));
    double big = 0.0;
    // Counts only control points the cp array really holds, three doubles each, even if ncpu *
    // ncpv is larger.
    const int ncp = std::min(s.ncpu * s.ncpv, static_cast<int>(s.cp.size() / 3));
    for (int i = 0; i < ncp; i++) big = std::max(big, mathDistPntPnt(c, s.cp.data() + 3 * i));
    // Example: points (-1,0,0) and (1,0,0) give centroid 0 and r = 1; a control point at distance
    // 3 gives rate 3. Points collapsed to one spot leave 0.
    if (r >= 1e-10) *rate = big / r;
    return 0;
}

void srfit3ClearPointFeet(int n, PointFeet* f) {
    const size_t m = at(std::max(n, 0));
    // Every state restarts at 0; uv and dist are only sized, since their values are read only once
    // a state is 1.
    f->state.assign(m, 0);
    f->uv.resize(2 * m);
    f->dist.resize(m);
}

// The foot of point i of pnt on s: its parameters and its distance. Taken from feet when it was
// found before, and kept there when it is found now (feet may be null). Returns 0, or non-zero
// when the point does not project.
static int footOf(const Bsf& s, const double* pnt, int i, PointFeet* feet, double uv[2],
                  double* d) {
    const bool kept = feet != nullptr && at(i) < feet->state.size();
    // State 2 records an earlier failure: returns 1 at once, without retrying and without setting
    // uv or d.
    if (kept && feet->state[at(i)] != 0) {
        if (feet->state[at(i)] != 1) return 1;
        uv[0] = feet->uv[2 * at(i)];
        uv[1] = feet->uv[2 * at(i) + 1];
        *d = feet->dist[at(i)];
        return 0;
    }
    double foot[3];
    // Only a point with no recorded foot reaches the projection, and d is set only when it
    // succeeds.
    const int status = projectOnSurface(s, pnt + 3 * at(i), uv, foot);
    if (status == 0) *d = mathDistPntPnt(pnt + 3 * at(i), foot);
    // An index beyond the cache's size is projected but not recorded.
    if (kept) {
        feet->state[at(i)] = status == 0 ? 1 : 2;
        if (status == 0) {
            feet->uv[2 * at(i)] = uv[0];
            feet->uv[2 * at(i) + 1] = uv[1];
            feet->dist[at(i)] = *d;
        }
    }
    return status;
}

// Mean and largest distance of every max(1, n div 256)-th point from the surface.
static void measureSet(const Bsf& s, int n, const double* pnt, PointFeet* feet, double err[2]) {
    err[0] = err[1] = 0.0;
    if (n <= 0 || pnt == nullptr) return;
    // Example: n = 1000 gives step 3, measuring points 0, 3, ..., 999 (334 of them); any n below
    // 512 measures every point.
    const int step = std::max(1, n / kMeasureDivisor);
    double sum = 0.0, big = 0.0;
    int done = 0;
    for (int i = 0; i < n; i += step) {
        double uv[2], d = 0.0;
        if (footOf(s, pnt, i, feet, uv, &d) != 0) continue;
        sum += d;
        big = std::max(big, d);
        done++;
    }
    // With no measured point err stays {0, 0}, the same as for an empty set.
    if (done == 0) return;
    err[0] = sum / done;
    err[1] = big;
}

int superCheckTrimSurface(const Bsf& s, int count1, const double* pnt1, int count2,
                          const double* pnt2, double err1[2], double err2[2]) {
    return superCheckTrimSurfaceFeet(s, count1, pnt1, nullptr, count2, pnt2, nullptr, err1, err2);
}

int superCheckTrimSurfaceFeet(const Bsf& s, int count1, const double* pnt1, PointFeet* feet1,
                              int count2, const double* pnt2, PointFeet* feet2, double err1[2],
                              double err2[2]) {
    TraceFrame frame(kCheckTrace, "superCheckTrimSurface");
    measureSet(s, count1, pnt1, feet1, err1);
    measureSet(s, count2, pnt2, feet2, err2);
    return 0;
}

double srfit3MeanPointDistance(const Bsf& s, int n, const double* pnt, PointFeet* feet,
                               bool* found) {
    double sum = 0.0;
    int done = 0;
    // Unlike measureSet, every point is measured, not a sampled subset.
    for (int i = 0; i < n; i++) {
        double uv[2], d = 0.0;
        if (footOf(s, pnt, i, feet, uv, &d) != 0) continue;
        sum += d;
        done++;
    }
    *found = done > 0;
    return done > 0 ? sum / done : 0.0;
}

// Extends *s to the box of the feet umin..umax, vmin..vmax widened by rate times the domain's
// extents (never narrower than the domain); *changed = 1 when that succeeded.
static void expandToFeet(double umin, double umax, double vmin, double vmax, double rate,
                         int* changed, Bsf* s) {
    const double us = s->brku[0], ue = s->brku[at(s->nsgmu)];
    const double vs = s->brkv[0], ve = s->brkv[at(s->nsgmv)];
    const double du = ue - us, dv = ve - vs;
    // The min and max keep the range at least as wide as the domain. Example: domain [0, 10], rate
    // 0.1, umin 0.2 give urange[0] = min(0, 0.2 - 1) = -0.8; feet inside [1, 9] leave [0, 10].
    const double urange[2] = {std::min(us, umin - rate * du), std::max(ue, umax + rate * du)};
    const double vrange[2] = {std::min(vs, vmin - rate * dv), std::max(ve, vmax + rate * dv)};
    // When cagdExpandBsf fails, *changed keeps the value the caller set.
    if (cagdExpandBsf(urange, vrange, s) == 0) *changed = 1;
}

int cagd2ExpandBoundBsf(int n, const double* pnt, double rate, int* changed, Bsf* s) {
    TraceFrame frame(kExpandTrace, "cagd2ExpandBoundBsf");
    *changed = 0;
    // With n = 0 the sentinels remain, and expandToFeet's min and max then reduce the range to the
    // domain itself.
    double umin = 1e100, umax = -1e100, vmin = 1e100, vmax = -1e100;
    for (int i = 0; i < n; i++) {
        double uv[2], foot[3];
        const int status = projectOnSurface(*s, pnt + 3 * at(i), uv, foot);
        // Any projection failure aborts before *s is touched, whereas the size check merely skips
        // failed samples.
        if (status != 0) {
            traceError(kExpandTrace, status);
            return status;
        }
        umin = std::min(umin, uv[0]);
        umax = std::max(umax, uv[0]);
        vmin = std::min(vmin, uv[1]);
        vmax = std::max(vmax, uv[1]);
    }
    expandToFeet(umin, umax, vmin, vmax, rate, changed, s);
    return 0;
}

int srfit3ReformSizeBaseSurface(const Bsf& s, int nbp, const double* lpnt, double rate,
                                int* changed, Bsf* result) {
    return srfit3ReformSizeBaseSurfaceFeet(s, nbp, lpnt, nullptr, rate, changed, result);
}

int srfit3ReformSizeBaseSurfaceFeet(const Bsf& s, int nbp, const double* lpnt, PointFeet* feet,
                                    double rate, int* changed, Bsf* result) {
    TraceFrame frame(kCheckTrace, "srfit3ReformSizeBaseSurface");
    *changed = 0;
    // *result is released first, so on every later return it is either empty or a copy of s.
    cagdFreBsf(result);
    if (!hasDomain(s)) return 0;

    double umin = 1e100, umax = -1e100, vmin = 1e100, vmax = -1e100;
    // The samples that project: the extension below projects them onto a copy of s.
    std::vector<double> kept;
    kept.reserve(3 * at(std::max(nbp, 0)));
    for (int i = 0; i < nbp; i++) {
        double uv[2], d = 0.0;
        if (footOf(s, lpnt, i, feet, uv, &d) != 0) continue;
        umin = std::min(umin, uv[0]);
        umax = std::max(umax, uv[0]);
        vmin = std::min(vmin, uv[1]);
        vmax = std::max(vmax, uv[1]);
        kept.insert(kept.end(), lpnt + 3 * at(i), lpnt + 3 * at(i) + 3);
    }
    const double uminmax[2] = {umin, umax}, vminmax[2] = {vmin, vmax};
    traceRealArray("uminmax=", uminmax, 2);
    traceRealArray("vminmax=", vminmax, 2);

    const double du = umax - umin, dv = vmax - vmin;
    const double uzone[2] = {umin - rate * du, umax + rate * du};
    const double vzone[2] = {vmin - rate * dv, vmax + rate * dv};
    traceRealArray("uzone=", uzone, 2);
    traceRealArray("vzone=", vzone, 2);

    const double us = s.brku[0], ue = s.brku[at(s.nsgmu)];
    const double vs = s.brkv[0], ve = s.brkv[at(s.nsgmv)];
    const double DU = ue - us, DV = ve - vs;
    // Example: domain [0, 10] with rate 0.1 gives ubox [0.5, 9.5].
    const double ubox[2] = {us + rate * DU / 2, ue - rate * DU / 2};
    const double vbox[2] = {vs + rate * DV / 2, ve - rate * DV / 2};
    traceRealArray("ubox=", ubox, 2);
    traceRealArray("vbox=", vbox, 2);

    // Example with ubox [0.5, 9.5]: samples over [1, 9] give zone [0.2, 9.8] and neither test
    // fires; samples over [2, 8] give zone [1.4, 8.6] and large fires, though expandToFeet then
    // keeps u at [0, 10].
    const bool small = ubox[0] > umin || umax > ubox[1] || vbox[0] > vmin || vmax > vbox[1];
    const bool large =
        uzone[0] > ubox[0] || ubox[1] > uzone[1] || vzone[0] > vbox[0] || vbox[1] > vzone[1];
    if (!small && !large) return 0;

    // How far the samples pass the domain box at each side, as fractions of DU and DV, negative
    // when inside; only traced.
    const double over[4] = {(ubox[0] - umin) / DU, (umax - ubox[1]) / DU, (vbox[0] - vmin) / DV,
                            (vmax - vbox[1]) / DV};
    traceRealArray("overrate=", over, 4);

    int status = cagdCopyBsf(s, result);
    if (status != 0) {
        traceError(kCheckTrace, status);
        return status;
    }
    // Without feet, the extension projects the kept samples onto the copy and may fail; its status
    // is returned with *changed reset to 0.
    if (feet == nullptr) {
        status = cagd2ExpandBoundBsf(static_cast<int>(kept.size() / 3), kept.data(), rate, changed,
                                     result);
        if (status != 0) {
            *changed = 0;
            traceError(kCheckTrace, status);
        }
        return status;
    }
    // The copy is s itself: its feet of the kept samples are those found above, and their box
    // is the box found above.
    TraceFrame expand(kExpandTrace, "cagd2ExpandBoundBsf");
    *changed = 0;
    // Reuses the box found above instead of projecting again, under a frame with the extension
    // step's trace number and name.
    expandToFeet(umin, umax, vmin, vmax, rate, changed, result);
    return 0;
}
