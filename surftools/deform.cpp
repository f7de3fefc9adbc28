/*
 * Pulls the base surfaces of flagged regions towards their boundary targets over L passes. Each
 * pass first refreshes the targets with srfitOptTargetPnt and takes each surface's largest
 * vertex-to-foot-point distance. It then sorts the surfaces by that distance and, from the largest
 * down, refits each eligible surface by weighted least squares to its constraint points in the
 * region frame plus a grid sampled from the surface itself. A refit replaces the surface only when
 * its constraint error stays within both that gap and e.
 */
#include "surftools/deform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/lsqsurface.h"
#include "numerics/index.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surftools/target.h"

static constexpr int kTraceDeform = 26268;

// Ring walks take at most this many point entries.
static constexpr int kRingLimit = 32;

// Model point p in the frame of f.
static void toLocal(const RegionProp& f, const double* p, double* q) {
    // The local coordinates are the dot products of the offset from the origin with the three
    // axes.
    const double d[3] = {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
    q[0] = d[0] * f.axisX[0] + d[1] * f.axisX[1] + d[2] * f.axisX[2];
    q[1] = d[0] * f.axisY[0] + d[1] * f.axisY[1] + d[2] * f.axisY[2];
    q[2] = d[0] * f.axisZ[0] + d[1] * f.axisZ[1] + d[2] * f.axisZ[2];
}

// Whether the surface of line k is s.
static bool lineOf(const ConSurf& con, int k, int s) {
    // A line with no point entries belongs to no surface.
    return con.lineSurf[at(k)] == s && con.lineCount[at(k)] > 0;
}

// What the passes need of one surface, fixed at the start.
struct SurfSetup {
    // Set from ctrl's fixflg; a fixed surface is never refitted.
    bool fixed = false;
    // Sum of lineCount over the surface's lines; stays 0 for unflagged surfaces.
    int q = 0;   // constraint points
    int gu = 0;  // grid columns
    int gv = 0;  // grid rows
};

// Per-pass totals of the accepted fits.
struct PassTotals {
    int points = 0;      // constraint points of the accepted fits
    double sum = 0.0;    // sum of their absolute errors
    double worst = 0.0;  // largest E accepted
    int fits = 0;        // fits accepted
};

// Grid size of a direction with nsgm segments.
static int gridSize(int nsgm) {
    // Six grid points per segment plus one, at most 49: 1 segment gives 7, 3 give 19, and 8 or
    // more give 49.
    return std::min(6 * nsgm + 1, 49);
}

// The position a constraint point p of surface s is pulled to (model coordinates): the target of
// its vertex in mode 1, else the mean of the vertex's foot points on other surfaces (the target
// when there are none).
static void constraintTarget(const ConSurf& con, int p, int s, int m, double out[3]) {
    const int v = con.pntVrtx[at(p)];
    const double* target = &con.vrtxXyz[3 * at(v)];
    for (int k = 0; k < 3; k++) out[k] = target[k];
    // Otherwise the vertex's ring of foot points is walked, counting only entries on other
    // surfaces. Example: a vertex on surfaces 2 and 5 pulls a point of surface 2 to its foot point
    // on surface 5.
    if (m == 1) return;
    const int first = con.vrtxFirst[at(v)];
    if (first < 0 || first >= con.npntUsed) return;
    double sum[3] = {0.0, 0.0, 0.0};
    int found = 0, taken = 0, e = first;
    do {
        if (con.pntSurf[at(e)] != s) {
            for (int k = 0; k < 3; k++) sum[k] += con.pntXyz[3 * at(e) + at(k)];
            found++;
        }
        taken++;
        e = con.pntNext[at(e)];
    } while (e != first && e >= 0 && e < con.npntUsed && taken < kRingLimit);
    if (found == 0) return;
    for (int k = 0; k < 3; k++) out[k] = sum[k] / found;
}

// Uniform breakpoints: nsgm + 1 values over [a, b].
static std::vector<double> uniformBreaks(int nsgm, double a, double b) {
    std::vector<double> brk(at(nsgm + 1));
    for (int i = 0; i <= nsgm; i++) brk[at(i)] = a + i * (b - a) / nsgm;
    // The last value is set to b exactly, so rounding in the division cannot move the end. nsgm =
    // 4 over [0, 1] gives 0, 0.25, 0.5, 0.75, 1.
    brk[at(nsgm)] = b;
    return brk;
}

// Refits surface s to its constraint points and its own grid; replaces it when the fit is
// accepted and adds to the totals.
static void refitSurface(const ConSurf& con, const GenParam& gen, int m, double c, double e,
                         double gap, double amax, int s, const SurfSetup& setup,
                         const RegionProp& frame, const SurfFitCtrl& ctrl, Bsf* surf,
                         PassTotals* totals) {
    traceInt("msurf=", s);
    const double ua = surf->brku[0], ub = surf->brku[at(surf->nsgmu)];
    const double va = surf->brkv[0], vb = surf->brkv[at(surf->nsgmv)];
    // The q constraint points together weigh c times the gu·gv grid points of weight 1. Example: c
    // = 1, a 19 x 19 grid and q = 38 give w = 361 / 38 = 9.5.
    const double w = c * setup.gu * setup.gv / setup.q;
    traceReal("weight=", w);
    // a is the ratio of the region's area to the largest flagged area, so h runs from 0.5 hardness
    // for a tiny region to 2 hardness for the largest. a = 0.5 gives 1.25 hardness.
    const double a = amax > 0.0 ? frame.area / amax : 0.0;
    const double h = (1.0 - a) * 0.5 * gen.hardness + a * 2.0 * gen.hardness;
    traceReal("hardness=", h);
    const std::vector<double> brku = uniformBreaks(surf->nsgmu, ua, ub);
    const std::vector<double> brkv = uniformBreaks(surf->nsgmv, va, vb);

    std::vector<double> pnt, uv, wgt;
    const std::size_t room = at(setup.q + setup.gu * setup.gv);
    pnt.reserve(3 * room);
    uv.reserve(2 * room);
    wgt.reserve(room);
    for (int k = 0; k < con.nlineUsed; k++) {
        if (!lineOf(con, k, s)) continue;
        const int b = con.lineStart[at(k)];
        for (int p = b; p < b + con.lineCount[at(k)]; p++) {
            double model[3], q[3];
            constraintTarget(con, p, s, m, model);
            // Targets are moved into the region frame, and their local x and y serve as the
            // points' parameters.
            toLocal(frame, model, q);
            pnt.insert(pnt.end(), q, q + 3);
            uv.push_back(q[0]);
            uv.push_back(q[1]);
            wgt.push_back(w);
        }
    }
    const int nc = static_cast<int>(wgt.size());
    for (int i = 0; i < setup.gv; i++) {
        for (int j = 0; j < setup.gu; j++) {
            // gu and gv are at least 7, because the caller passes only surfaces with at least one
            // segment each way, so gu - 1 is never zero. Grid points whose evaluation fails are
            // left out, so np can fall below q + gu·gv.
            const double at[2] = {ua + j * (ub - ua) / (setup.gu - 1),
                                  va + i * (vb - va) / (setup.gv - 1)};
            double p[3];
            if (cagdEvalBsf(*surf, at, p) != 0) continue;
            pnt.insert(pnt.end(), p, p + 3);
            uv.insert(uv.end(), at, at + 2);
            wgt.push_back(1.0);
        }
    }
    const int np = static_cast<int>(wgt.size());
    Bsf fit;
    // The fit starts as a copy of the current surface; on any failure the surface stays as it was.
    if (cagdCopyBsf(*surf, &fit) != 0) {
        cagdFreBsf(&fit);
        return;
    }
    std::vector<double> dist(at(np)), uvout(2 * at(np));
    int made = 0;
    const int status =
        cagdLsqMixBsfWdir(np, wgt.data(), pnt.data(), uv.data(), 3, 2, surf->nsgmu + 1, brku.data(),
                          1, h * ctrl.fairu, 3, 2, surf->nsgmv + 1, brkv.data(), 1, h * ctrl.fairv,
                          &made, &fit, dist.data(), uvout.data());
    if (status != 0 || made == 0) {
        cagdFreBsf(&fit);
        return;
    }
    double worst = 0.0, sum = 0.0, gridWorst = 0.0, gridSum = 0.0;
    // The first nc distances belong to constraint points and the rest to grid points, in the order
    // they were appended.
    for (int i = 0; i < nc; i++) {
        worst = std::max(worst, std::fabs(dist[at(i)]));
        sum += std::fabs(dist[at(i)]);
    }
    for (int i = nc; i < np; i++) {
        gridWorst = std::max(gridWorst, std::fabs(dist[at(i)]));
        gridSum += std::fabs(dist[at(i)]);
    }
    const double errors[2] = {gap, worst};
    traceRealArray("error=", errors, 2);
    const double gridErrors[2] = {gridWorst, np > nc ? gridSum / (np - nc) : 0.0};
    traceRealArray("error_seg", gridErrors, 2);
    // The old surface is freed and the fit moved in only when the largest constraint distance is
    // within both the gap measured at the start of the pass and e.
    if (worst <= gap && worst <= e) {
        cagdFreBsf(surf);
        *surf = std::move(fit);
        totals->points += nc;
        totals->sum += sum;
        totals->worst = std::max(totals->worst, worst);
        totals->fits++;
    } else {
        cagdFreBsf(&fit);
    }
}

int srfitDeformBaseSurf(ConSurf* con, const GenParam& gen, int m, int L, double c, double t,
                        double e, double r, int n, const int* flags, const RegionProp* prop,
                        const FragmentClass* fclass, const SurfFitCtrl* ctrl, Bsf* surfaces) {
    TraceFrame trace(kTraceDeform, "srfitDeformBaseSurf");
    // Sized n + 1 so surfaces can be indexed from 1.
    std::vector<SurfSetup> setup(at(n + 1));
    double amax = 0.0;
    for (int s = 1; s <= n; s++) {
        // fixed is read for every surface; the grid sizes and the largest area are taken only from
        // flagged ones.
        setup[at(s)].fixed = ctrl[s].fixflg != 0;
        if (flags[s] == 0) continue;
        setup[at(s)].gu = gridSize(surfaces[s].nsgmu);
        setup[at(s)].gv = gridSize(surfaces[s].nsgmv);
        amax = std::max(amax, prop[s].area);
    }
    // The point counts read stay within the sizes of the line arrays, and lines of surfaces
    // outside 1..n are ignored.
    for (int k = 0;
         k < con->nlineUsed && at(k) < con->lineSurf.size() && at(k) < con->lineCount.size(); k++) {
        const int s = con->lineSurf[at(k)];
        if (s >= 1 && s <= n && flags[s] != 0 && con->lineCount[at(k)] > 0) {
            setup[at(s)].q += con->lineCount[at(k)];
        }
    }
    int accepted = 0;
    std::vector<double> gap(at(n + 1));
    std::vector<int> order(at(n + 1));
    for (int pass = 0; pass < L; pass++) {
        // Targets are recomputed from the current surfaces at the start of every pass. A failure
        // returns at once and keeps the surfaces refitted so far.
        const int status = srfitOptTargetPnt(flags, prop, fclass, surfaces, t, con);
        if (status != 0) {
            traceError(kTraceDeform, status);
            return status;
        }
        // Entry 0 keeps gap 0, so the surfaces numbered from 1 sort alongside it.
        for (int s = 0; s <= n; s++) {
            gap[at(s)] = 0.0;
            order[at(s)] = s;
        }
        for (int k = 0; k < con->nlineUsed; k++) {
            const int s = con->lineSurf[at(k)];
            if (s < 1 || s > n || flags[s] == 0) continue;
            const int b = con->lineStart[at(k)];
            for (int p = b; p < b + con->lineCount[at(k)]; p++) {
                const double d = mathDistPntPnt(&con->vrtxXyz[3 * at(con->pntVrtx[at(p)])],
                                                &con->pntXyz[3 * at(p)]);
                gap[at(s)] = std::max(gap[at(s)], d);
            }
        }
        // After sorting, gap[i] belongs to surface order[i] in ascending gap, so gap[n] is the
        // largest.
        mathHeapSortRealIndex(n + 1, gap.data(), order.data());
        traceReal("*top_error=", gap[at(n)]);
        PassTotals totals;
        for (int i = n; i >= 0; i--) {
            const int s = order[at(i)];
            const SurfSetup& su = setup[at(s)];
            // A surface whose gap exceeds e is skipped rather than refitted, but the walk goes on
            // to smaller gaps.
            if (s < 1 || su.q == 0 || flags[s] == 0 || su.fixed || gap[at(i)] > e) continue;
            if (surfaces[s].nsgmu < 1 || surfaces[s].nsgmv < 1) continue;
            // Because the gaps descend, once one falls below half of r no later surface is
            // refitted.
            if (gap[at(i)] < 0.5 * r) break;
            // The refits take the ConSurf record read-only, so within a pass every refit sees the
            // foot points measured at its start.
            refitSurface(*con, gen, m, c, e, gap[at(i)], amax, s, su, prop[s], ctrl[s],
                         &surfaces[s], &totals);
        }
        accepted += totals.fits;
        traceInt("outnum=", totals.points);
        traceInt("incnt=", totals.fits);
        traceInt("*loop=", pass);
        traceReal("*avelen=", totals.points > 0 ? totals.sum / totals.points : 0.0);
        traceReal("*maxlen=", totals.worst);
    }
    traceInt("cntnum=", accepted);
    // Returns 0 even when no fit was accepted.
    return 0;
}
