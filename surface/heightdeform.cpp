/*
 * Bends surfaces toward the vertices of their constraint lines by subtracting a fitted correction
 * height field from a grid of surface points and refitting through them. srfit2CalcGridHeightSurf
 * fits that field to sampled gaps while a grid of zero heights holds it down, and heightRefit
 * applies it. srfit2DeformSurface runs rounds of sweeps: each sweep first re-spaces the line
 * vertices and re-projects their points (srfit2BoundCalcCenterPoint3), then refits eligible
 * surfaces from the largest gap down, with segment splitting between rounds.
 * srfit2DeformBoundCurve alternates boundary-curve generation with the one-pass refit of
 * srfit2DeformBoundSurface. The constraint record, surfaces and deformation controls are updated
 * in place.
 */
#include "surface/heightdeform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/lsqsurface.h"
#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surface/boundcurve.h"
#include "surface/bounddeform.h"
#include "surface/deformsetup.h"
#include "surftools/fairing.h"

namespace {

using Size = std::size_t;

constexpr int kTraceCentre = 26228;
constexpr int kTraceDeform = 26268;
constexpr int kTraceBound = 26248;

}  // namespace

static Size sz(int i) {
    return static_cast<Size>(i);
}

// Fits a parametric height field by weighted least squares to the npts samples (u, v, height;
// weight 1) plus an nu x nv grid of zero heights (weight w0), with wu and wv as fairness weights,
// and returns its z on that grid, row j starting at heights[j * nu]. Once nu and nv are at least 1
// the heights stay 0 on every failure; nu or nv below 2 returns 1, which keeps the (nu - 1) and
// (nv - 1) divisions away from zero.
int srfit2CalcGridHeightSurf(int nu, int nv, const double urange[2], const double vrange[2],
                             int npts, const double* smp, int mu, int mv, int su, int sv, double wu,
                             double wv, double w0, double* heights) {
    if (nu >= 1 && nv >= 1) std::fill(heights, heights + sz(nu) * sz(nv), 0.0);
    if (nu < 2 || nv < 2) return 1;
    Bsf s;
    int st = cagdCreParaBsf(mu, mu - 1, su, urange, mv, mv - 1, sv, vrange, &s);
    if (st != 0) return st;
    // A negative npts counts as no samples; samples take the first np slots, grid nodes the rest.
    const int np = std::max(npts, 0);
    const Size total = sz(np) + sz(nu) * sz(nv);
    std::vector<double> w(total, w0), pnt(3 * total), uv(2 * total), dist(total), uvout(2 * total);
    for (int q = 0; q < np; q++) {
        w[sz(q)] = 1.0;
        for (int d = 0; d < 3; d++) pnt[3 * sz(q) + sz(d)] = smp[3 * sz(q) + sz(d)];
        uv[2 * sz(q)] = smp[3 * sz(q)];
        uv[2 * sz(q) + 1] = smp[3 * sz(q) + 1];
    }
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const Size at = sz(np) + sz(j) * sz(nu) + sz(i);
            // Nodes span the range inclusively: nu 4 over [0, 3] gives u = 0, 1, 2, 3.
            const double u = urange[0] + i * (urange[1] - urange[0]) / (nu - 1);
            const double v = vrange[0] + j * (vrange[1] - vrange[0]) / (nv - 1);
            pnt[3 * at] = u;
            pnt[3 * at + 1] = v;
            pnt[3 * at + 2] = 0.0;
            uv[2 * at] = u;
            uv[2 * at + 1] = v;
        }
    int flag = 0;
    st = cagdLsqIterBsfWdirInit(static_cast<int>(total), w.data(), pnt.data(), uv.data(), 3, wu, 3,
                                wv, &flag, &s, dist.data(), uvout.data());
    if (st != 0) return st;
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            const Size at = sz(np) + sz(j) * sz(nu) + sz(i);
            double p[3];
            // Each height is the field's z at its grid node; a failed evaluation zeroes the whole
            // array before its status is returned.
            st = cagdEvalBsf(s, &uv[2 * at], p);
            if (st != 0) {
                std::fill(heights, heights + sz(nu) * sz(nv), 0.0);
                return st;
            }
            heights[sz(j) * sz(nu) + sz(i)] = p[2];
        }
    return 0;
}

// Re-spaces the vertices of each constraint line evenly by arc length along its own polyline, then
// projects every point around each vertex onto its surface and writes foot (model coordinates) and
// parameters back. Returns 0 or the first failing projection status, which ends the call with the
// vertices already moved.
int srfit2BoundCalcCenterPoint3(const RegionProp* rprop, const FragmentClass* fclass,
                                const Bsf* surf, ConSurf* con) {
    TraceFrame frame(kTraceCentre, "srfit2BoundCalcCenterPoint3");
    deformCentreVertices(false, con, nullptr);
    for (int k = 0; k < con->nlineUsed; k++) {
        const int st = con->lineStart[sz(k)];
        const int m = con->lineCount[sz(k)];
        // Lines with an empty or out-of-range point run are skipped, and so are lines with any
        // point that deformPointInRecord rejects.
        if (m <= 0 || st < 0 || st + m > con->npntUsed) continue;
        bool inside = true;
        for (int j = st; j < st + m; j++) inside = inside && deformPointInRecord(*con, j);
        if (!inside) continue;
        // p keeps the original positions, so moving vertices below never changes the polyline
        // being sampled; len is the cumulative length with len[0] = 0.
        std::vector<double> p(3 * sz(m)), len(sz(m), 0.0);
        for (int q = 0; q < m; q++) {
            const Size v = sz(con->pntVrtx[sz(st + q)]);
            for (int d = 0; d < 3; d++) p[3 * sz(q) + sz(d)] = con->vrtxXyz[3 * v + sz(d)];
            con->vrtxFlag[v] = 1;
            if (q > 0)
                len[sz(q)] = len[sz(q - 1)] + mathDistPntPnt(&p[3 * sz(q - 1)], &p[3 * sz(q)]);
        }
        // Fewer than 3 points leave no inner vertex: such a line's vertices are only flagged.
        if (m < 3) continue;
        const double total = len[sz(m - 1)];
        int seg = 1;
        // Inner vertex q goes to arc length q total / (m - 1); seg only moves forward since at
        // grows. Example: lengths 0, 1, 4 give at = 2 for q = 1, seg = 2 and t = 1/3, a third of
        // the way from the second vertex to the third. End vertices stay.
        for (int q = 1; q <= m - 2; q++) {
            const double at = q * total / (m - 1);
            while (seg < m - 1 && len[sz(seg)] < at) seg++;
            const double l0 = len[sz(seg - 1)], l1 = len[sz(seg)];
            // A segment of near-zero length puts the vertex at its start.
            const double t = l1 - l0 > 1e-100 ? (at - l0) / (l1 - l0) : 0.0;
            const Size v = sz(con->pntVrtx[sz(st + q)]);
            for (int d = 0; d < 3; d++) {
                const double a = p[3 * sz(seg - 1) + sz(d)], b = p[3 * sz(seg) + sz(d)];
                con->vrtxXyz[3 * v + sz(d)] = a + t * (b - a);
            }
        }
    }
    // Every point in a vertex's ring is re-projected from its stored parameters; points whose
    // surface entry is below 1 are left as they are.
    for (int v = 0; v < con->nvrtxUsed; v++) {
        int ring[kDeformRingMax];
        const int cnt = deformWalkRing(*con, v, false, ring);
        for (int r = 0; r < cnt; r++) {
            const int p = ring[r];
            const int s = con->pntSurf[sz(p)];
            if (s < 1) continue;
            double loc[3], foot[3];
            double uv[2] = {con->pntUv[2 * sz(p)], con->pntUv[2 * sz(p) + 1]};
            deformToLocal(rprop[s], &con->vrtxXyz[3 * sz(v)], loc);
            int st = 0;
            // The starting projection runs only for surfaces whose fragment class has a non-zero
            // shape.
            if (fclass[s].shape != 0) st = cagdProjPntBsfInit(surf[s], loc, uv, foot);
            if (st == 0) st = cagdProjPntBsf(surf[s], loc, uv, foot);
            if (st != 0) {
                traceError(kTraceCentre, st);
                return st;
            }
            deformToModel(rprop[s], foot, &con->pntXyz[3 * sz(p)]);
            con->pntUv[2 * sz(p)] = uv[0];
            con->pntUv[2 * sz(p) + 1] = uv[1];
        }
    }
    return 0;
}

namespace {

// The arguments and state of one call of srfit2DeformSurface.
struct HeightRun {
    ConSurf* con;
    int method;
    double rate;
    // Target mean limit; 5 deformtol is the target maximum beyond which a surface is fixed.
    double deformtol;
    // Largest boundary residual a kept refit may have.
    double maxtol;
    // tol[0]: the sweep stops below 0.1 tol, and refinement skips gaps below tol.
    double tol;
    int n;
    const int* made;
    const RegionProp* rprop;
    const LocalPntSet* lps;
    DeformCtrl* dctrl;
    Bsf* surf;
    std::vector<double> gap;  // largest gap per surface
    std::vector<int> points;  // point count per made surface
    std::vector<int> grid;    // grid size k per made surface
    std::vector<int> count;   // replacements per surface
};

// Per-sweep totals of the refits kept: boundary-residual sum and maximum, their point count and
// the number kept.
struct SweepSums {
    double sum = 0.0;
    double mx = 0.0;
    int points = 0;
    int replaced = 0;
};

}  // namespace

// Gaps over the made surfaces: the largest per surface into gap; counts and sums over all.
static DeformGaps heightGaps(HeightRun* h) {
    DeformGaps g;
    deformCalcGaps(*h->con, h->n, h->made, h->tol, &h->gap, &g);
    return g;
}

// Heights of degrees mu, mv on an nu x nv grid over the box, grid points moved by them and the
// refit; true when *fresh holds the new surface.
static bool heightRefit(const Bsf& s, int mu, int mv, int nu, int nv, const double ur[2],
                        const double vr[2], const std::vector<double>& smp, double wu, double wv,
                        double w0, Bsf* fresh) {
    std::vector<double> hgt(sz(nu) * sz(nv));
    // nu or nv below 2 fails here, before the (nu - 1) divisions below.
    if (srfit2CalcGridHeightSurf(nu, nv, ur, vr, static_cast<int>(smp.size() / 3), smp.data(), mu,
                                 mv, s.nsgmu, s.nsgmv, wu, wv, w0, hgt.data()) != 0)
        return false;
    std::vector<double> grid(3 * sz(nu) * sz(nv));
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            // The node formula of srfit2CalcGridHeightSurf, so hgt[at] belongs to this grid point.
            const double uv[2] = {ur[0] + i * (ur[1] - ur[0]) / (nu - 1),
                                  vr[0] + j * (vr[1] - vr[0]) / (nv - 1)};
            const Size at = sz(j) * sz(nu) + sz(i);
            double p[3];
            if (cagdEvalBsf(s, uv, p) != 0) return false;
            grid[3 * at] = p[0];
            grid[3 * at + 1] = p[1];
            // Samples hold surface z minus target z, so subtracting the fitted height lands the
            // grid on the targets where the field reproduces its samples.
            grid[3 * at + 2] = p[2] - hgt[at];
        }
    int fit = 0;
    // A zero fit flag also counts as failure; fresh is freed either way.
    if (srfitCalcGridPointSurface(nu, nv, ur, vr, grid.data(), s, &fit, fresh) != 0 || fit == 0) {
        cagdFreBsf(fresh);
        return false;
    }
    return true;
}

// Deforms surface K in one sweep; 1 when it collects more points than counted.
static int deformOne(HeightRun* h, int K, double gapK, SweepSums* sw) {
    const ConSurf& con = *h->con;
    const Bsf& s = h->surf[K];
    // Each constraint point of K's lines is sampled as (local x, y, surface z at that x, y minus
    // target z); a failed evaluation gives gap 0.
    std::vector<double> loc, smp;
    for (int k = 0; k < con.nlineUsed; k++) {
        if (!deformLineOf(con, k, K)) continue;
        const int st = con.lineStart[sz(k)];
        for (int j = st; j < st + con.lineCount[sz(k)]; j++) {
            // The point count of K bounds the samples: one point more than counted returns 1 and
            // ends the whole call.
            if (static_cast<int>(loc.size() / 3) >= h->points[sz(K)]) return 1;
            double x[3], t[3], p[3];
            deformTarget(con, h->method, h->rate, K, j, x);
            deformToLocal(h->rprop[K], x, t);
            loc.insert(loc.end(), t, t + 3);
            const double uv[2] = {t[0], t[1]};
            const double z = cagdEvalBsf(s, uv, p) == 0 ? p[2] - t[2] : 0.0;
            smp.insert(smp.end(), {t[0], t[1], z});
        }
    }
    // The parameter box is widened to every target's x and y: brku [0, 10] with a target at x =
    // -0.5 gives ur = [-0.5, 10].
    double ur[2] = {s.brku[0], s.brku[sz(s.nsgmu)]};
    double vr[2] = {s.brkv[0], s.brkv[sz(s.nsgmv)]};
    for (Size q = 0; q < loc.size() / 3; q++) {
        ur[0] = std::min(ur[0], loc[3 * q]);
        ur[1] = std::max(ur[1], loc[3 * q]);
        vr[0] = std::min(vr[0], loc[3 * q + 1]);
        vr[1] = std::max(vr[1], loc[3 * q + 1]);
    }
    const DeformCtrl& dc = h->dctrl[K];
    const int k = h->grid[sz(K)];
    Bsf fresh;
    // Cubic field on a k x k grid with K's boundary weights; a failed refit leaves K as it was.
    if (!heightRefit(s, 3, 3, k, k, ur, vr, smp, dc.bndwgtu, dc.bndwgtv, dc.bndwgt0, &fresh))
        return 0;
    const int np = static_cast<int>(loc.size() / 3);
    double bsum = 0.0, bmax = 0.0;
    // Boundary residual: each target against the new surface at the target's own x and y, not a
    // projection.
    for (int q = 0; q < np; q++) {
        const double* t = &loc[3 * sz(q)];
        double p[3];
        if (cagdEvalBsf(fresh, t, p) != 0) continue;
        const double d = mathDistPntPnt(t, p);
        bsum += d;
        bmax = std::max(bmax, d);
    }
    const double ebnd[2] = {np > 0 ? bsum / np : 0.0, bmax};
    traceRealArray("error_bnd=", ebnd, 2);
    const LocalPntSet& tg = h->lps[K];
    double tsum = 0.0, tmax = 0.0;
    int tcnt = 0;
    // Target residual from projections started at the stored parameters; failed projections count
    // in neither mean nor maximum.
    for (int q = 0; q < tg.count; q++) {
        double uv[2] = {tg.uv[2 * sz(q)], tg.uv[2 * sz(q) + 1]}, foot[3];
        if (cagdProjPntBsf(fresh, &tg.xyz[3 * sz(q)], uv, foot) != 0) continue;
        const double d = mathDistPntPnt(&tg.xyz[3 * sz(q)], foot);
        tsum += d;
        tmax = std::max(tmax, d);
        tcnt++;
    }
    const double tmean = tcnt > 0 ? tsum / tcnt : 0.0;
    const double eseg[2] = {tmax, tmean};
    traceRealArray("error_seg", eseg, 2);
    // This test never blocks the replacement below; it marks K fixed, which keeps it out of later
    // sweeps and out of refinement.
    if (tmean > h->deformtol || tmax > 5.0 * h->deformtol) h->dctrl[K].fixed = 1;
    // Kept only when the largest boundary residual is within both K's gap in this sweep and
    // maxtol.
    if (bmax <= gapK && bmax <= h->maxtol) {
        // The complete new surface takes the old one's place.
        cagdFreBsf(&h->surf[K]);
        h->surf[K] = std::move(fresh);
        h->count[sz(K)]++;
        sw->sum += bsum;
        sw->mx = std::max(sw->mx, bmax);
        sw->points += np;
        sw->replaced++;
    }
    cagdFreBsf(&fresh);
    return 0;
}

// Doubles the segments of every surface that still misses its vertices.
static void refineHeight(HeightRun* h) {
    // Gaps are recomputed first, since the sweeps changed the surfaces.
    heightGaps(h);
    for (int i = 1; i <= h->n; i++) {
        if (h->points[sz(i)] == 0 || h->made[i] == 0 || h->dctrl[i].fixed != 0) continue;
        Bsf& f = h->surf[i];
        // Surfaces within tol, or with 8 or more segments either way, are not split: nsgmu 4 with
        // nsgmv 6 splits, nsgmu 8 does not.
        if (h->gap[sz(i)] < h->tol || f.nsgmu >= 8 || f.nsgmv >= 8) continue;
        deformSplitSegments(&f);
    }
}

// Runs numform rounds of numdeform sweeps; refinement follows every round but the last. Returns 0,
// or the first non-zero status of srfit2BoundCalcCenterPoint3 or deformOne, with surfaces replaced
// before staying.
int srfit2DeformSurface(ConSurf* con, int method, double rate, int numform, int numdeform,
                        double deformtol, double maxtol, const double* tol, int n, const int* made,
                        const RegionProp* rprop, const FragmentClass* fclass,
                        const LocalPntSet* lps, DeformCtrl* dctrl, Bsf* surf) {
    TraceFrame frame(kTraceDeform, "srfit2DeformSurface");
    traceInt("method=", method);
    traceReal("reformrate=", rate);
    traceInt("numform=", numform);
    traceInt("numdeform=", numdeform);
    traceReal("maxtol=", maxtol);
    const int nn = std::max(n, 0);
    HeightRun h{con,   method, rate,  deformtol, maxtol, tol[0], n,  made,
                rprop, lps,    dctrl, surf,      {},     {},     {}, {}};
    h.grid.assign(sz(nn) + 1, 0);
    h.count.assign(sz(nn) + 1, 0);
    deformCountPoints(*con, n, made, &h.points);
    for (int i = 1; i <= n; i++)
        if (made[i] != 0) h.grid[sz(i)] = srfit3CalcBoundGridSize(h.points[sz(i)]);
    const DeformGaps g0 = heightGaps(&h);
    deformLogInitialGaps(g0);
    traceReal("maxerr=", g0.maxg);
    traceInt("maxcid=", g0.cid);
    traceReal("deformtol=", deformtol);
    // uppertol is the target maximum at which deformOne fixes a surface.
    traceReal("uppertol=", 5.0 * deformtol);
    int sweep = 0, replaced = 0;
    for (int r = 1; r <= numform; r++) {
        for (int s = 1; s <= numdeform; s++) {
            sweep++;
            int st = srfit2BoundCalcCenterPoint3(rprop, fclass, surf, con);
            if (st != 0) {
                traceError(kTraceDeform, st);
                return st;
            }
            const DeformGaps g = heightGaps(&h);
            deformLogSweepGaps(g);
            std::vector<double> sorted;
            std::vector<int> order;
            deformGapOrder(h.gap, n, &sorted, &order);
            traceReal("*top_error=", sorted[sz(nn)]);
            traceInt("surf_id=", order[sz(nn)]);
            SweepSums sw;
            // The walk goes from entry nn downwards through the gap order.
            for (int pos = nn; pos >= 1; pos--) {
                const int K = order[sz(pos)];
                if (K < 1 || h.points[sz(K)] == 0 || made[K] == 0 || dctrl[K].fixed != 0) continue;
                // The break follows the eligibility test, so an ineligible surface with a small
                // gap does not end the sweep; the first eligible one below 0.1 tol does (tol 0.01
                // gives 0.001).
                if (sorted[sz(pos)] < 0.1 * h.tol) break;
                traceInt("msurf=", K);
                st = deformOne(&h, K, sorted[sz(pos)], &sw);
                if (st != 0) {
                    traceError(kTraceDeform, st);
                    return st;
                }
            }
            replaced += sw.replaced;
            traceInt("outnum=", sw.points);
            traceInt("incnt=", sw.replaced);
            traceInt("*number=", sweep);
            traceReal("*avelen=", sw.points > 0 ? sw.sum / sw.points : 0.0);
            traceReal("*maxlen=", sw.mx);
        }
        if (r < numform) refineHeight(&h);
    }
    traceInt("cntnum=", replaced);
    return 0;
}

// The one-pass treatment of surface i; 1 when its points outgrow the record.
static int boundOne(int i, const RegionProp& f, double tol, ConSurf* con, const DeformCtrl& dc,
                    Bsf* surf) {
    // Works on a copy taken into the frame of i; the vertices themselves are sampled, with their
    // local x and y as parameters.
    Bsf work;
    if (cagdCopyBsf(*surf, &work) != 0) return 0;
    double axis[3][3];
    deformFrameAxes(f, axis);
    cagdTranLcBsf(f.origin, axis, &work);
    std::vector<int> index;
    std::vector<double> loc, uv;
    for (int k = 0; k < con->nlineUsed; k++) {
        if (!deformLineOf(*con, k, i)) continue;
        const int st = con->lineStart[sz(k)];
        for (int j = st; j < st + con->lineCount[sz(k)]; j++) {
            // More collected points than the record uses returns 1.
            if (static_cast<int>(index.size()) >= con->npntUsed) return 1;
            double x[3];
            deformToLocal(f, &con->vrtxXyz[3 * sz(con->pntVrtx[sz(j)])], x);
            index.push_back(j);
            loc.insert(loc.end(), x, x + 3);
            uv.insert(uv.end(), {x[0], x[1]});
        }
    }
    // The grid has nu + 1 by nv + 1 nodes, nu = 8 max(nsgmu, 4): nsgmu 2 gives 32 steps. A step
    // below tol skips the surface, e.g. range [0, 3.2] in 32 steps is 0.1, skipped when tol is
    // 0.2.
    const int nu = 8 * std::max(work.nsgmu, 4), nv = 8 * std::max(work.nsgmv, 4);
    const double ur[2] = {work.brku[0], work.brku[sz(work.nsgmu)]};
    const double vr[2] = {work.brkv[0], work.brkv[sz(work.nsgmv)]};
    if (tol > (ur[1] - ur[0]) / nu || tol > (vr[1] - vr[0]) / nv) return 0;
    const Size np = index.size();
    std::vector<double> smp(3 * np);
    for (Size q = 0; q < np; q++) {
        double p[3];
        smp[3 * q] = uv[2 * q];
        smp[3 * q + 1] = uv[2 * q + 1];
        if (cagdEvalBsf(work, &uv[2 * q], p) != 0) return 0;
        smp[3 * q + 2] = p[2] - loc[3 * q + 2];
    }
    Bsf fresh;
    // Unlike deformOne, the field takes the surface's own degrees and the grid weights, over the
    // unwidened range.
    if (!heightRefit(work, work.mu, work.mv, nu + 1, nv + 1, ur, vr, smp, dc.grdwgtu, dc.grdwgtv,
                     dc.grdwgt0, &fresh))
        return 0;
    int cold = 0, cnew = 0;
    std::vector<double> feet(3 * np), fuv(2 * np);
    std::vector<uint8_t> found(np, 0);
    for (Size q = 0; q < np; q++) {
        const double* x = &loc[3 * q];
        double st[2] = {uv[2 * q], uv[2 * q + 1]}, foot[3];
        // Both projections start from the same parameters, reset between them.
        if (cagdProjPntBsf(work, x, st, foot) == 0 && mathDistPntPnt(x, foot) > tol) cold++;
        st[0] = uv[2 * q];
        st[1] = uv[2 * q + 1];
        if (cagdProjPntBsf(fresh, x, st, foot) == 0) {
            if (mathDistPntPnt(x, foot) > tol) cnew++;
            for (int d = 0; d < 3; d++) feet[3 * q + sz(d)] = foot[d];
            fuv[2 * q] = st[0];
            fuv[2 * q + 1] = st[1];
            found[q] = 1;
        }
    }
    // Rejected when the new surface leaves more points beyond tol than the old one.
    if (cnew > cold) {
        cagdFreBsf(&fresh);
        return 0;
    }
    cagdTranGlBsf(f.origin, axis, &fresh);
    // Only points whose projection onto the new surface succeeded get new feet and parameters; the
    // rest keep theirs.
    for (Size q = 0; q < np; q++) {
        if (found[q] == 0) continue;
        const Size j = sz(index[q]);
        deformToModel(f, &feet[3 * q], &con->pntXyz[3 * j]);
        con->pntUv[2 * j] = fuv[2 * q];
        con->pntUv[2 * j + 1] = fuv[2 * q + 1];
    }
    cagdFreBsf(surf);
    *surf = std::move(fresh);
    return 0;
}

// Runs boundOne on every made, non-fixed surface with a constraint point beyond tol; the fifth
// argument is not read. Returns 0 or the first status of boundOne.
int srfit2DeformBoundSurface(int n, const int* made, const RegionProp* rprop, double tol,
                             const double*, ConSurf* con, const DeformCtrl* dctrl, Bsf* surf) {
    TraceFrame frame(kTraceBound, "srfit2DeformBoundSurface");
    for (int i = 1; i <= n; i++) {
        if (made[i] == 0 || dctrl[i].fixed != 0) continue;
        int cnt = 0, over = 0;
        double stat[3];
        srfitEvalGapSurf(i, *con, tol, &cnt, &over, stat);
        if (over == 0) continue;
        traceInt("isurf=", i);
        const int st = boundOne(i, rprop[i], tol, con, dctrl[i], &surf[i]);
        if (st != 0) {
            traceError(kTraceBound, st);
            return st;
        }
    }
    return 0;
}

// Drops the curves of the lines with flag 1 used by the loops of the made surfaces.
static void dropCurves(int n, const int* made, BrepModel* topo) {
    for (int i = 1; i <= n && i <= topo->faces.num; i++) {
        if (made[i] == 0) continue;
        const BrepFace& face = topo->faces.entries[sz(i)];
        for (int li = 0; li < face.nloop && li < static_cast<int>(face.loop.size()); li++) {
            const int lp = face.loop[sz(li)];
            if (lp <= 0 || lp > topo->loops.num) continue;
            const BrepLoop& loop = topo->loops.entries[sz(lp)];
            for (int u = 0; u < loop.nline && u < static_cast<int>(loop.line.size()); u++) {
                const int ln = loop.line[sz(u)];
                if (ln < 1 || ln > topo->lines.num) continue;
                BrepLine& line = topo->lines.entries[sz(ln)];
                // Faces, loops and lines are bounded by both their table sizes and stored counts;
                // any line with a non-zero flag and a curve loses the curve.
                if (line.flag == 0 || !line.bcv) continue;
                cagdFreBcv(line.bcv.get());
                line.bcv.reset();
            }
        }
    }
}

// Alternates srfit2GenBoundCurve and srfit2DeformBoundSurface for numdeform passes, at least one,
// logging gap statistics before the first pass and after each. Curves are dropped between passes
// but not after the last, so the call ends with its last pass's curves; the first failing status
// ends the call.
int srfit2DeformBoundCurve(int n, const int* made, const RegionProp* rprop, const DeformCtrl* dctrl,
                           Bsf* surf, int numdeform, double maxdeformtol, const double tol[2],
                           ConSurf* con, BrepModel* topo) {
    TraceFrame frame(kTraceDeform, "srfit2DeformBoundCurve");
    traceInt("numdeform=", numdeform);
    int passes = numdeform;
    if (passes < 1) {
        // Without a pass the lines would end without curves: one pass runs.
        passes = 1;
        traceInt("numdeform_used=", passes);
    }
    boundCurveGapStatistics(n, made, *con, tol[0], maxdeformtol, false);
    for (int r = 1; r <= passes; r++) {
        int st = srfit2GenBoundCurve(n, made, surf, maxdeformtol, tol, con, topo);
        if (st == 0) st = srfit2DeformBoundSurface(n, made, rprop, tol[0], tol, con, dctrl, surf);
        if (st != 0) {
            traceError(kTraceDeform, st);
            return st;
        }
        boundCurveGapStatistics(n, made, *con, tol[0], maxdeformtol, true);
        if (r < passes) dropCurves(n, made, topo);
    }
    return 0;
}
