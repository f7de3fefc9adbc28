/*
 * Pulls the fitted free-form surfaces toward target points on their boundary lines over up to
 * maxloop rounds. Each round re-places the targets (srfitOptTargetPnt), measures each surface's
 * gap, and visits surfaces from the last sorted entry downward, refitting each from its line
 * targets plus a grid sampled from the surface itself. A refit takes the surface's place only when
 * it stays inside three error limits. FlexRun carries the arguments and per-surface tables,
 * numbered from 1, that refitOne reads; LoopSums gathers one round's accepted refits.
 */
#include "surface/flexdeform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/knots.h"
#include "bspline/lsqsurface.h"
#include "runtime/trace.h"
#include "surface/deformsetup.h"
#include "surftools/target.h"

namespace {

using Size = std::size_t;

// Trace number of every trace frame and error report of the deformation.
constexpr int kTrace = 26268;

// The working data and arguments of one call.
struct FlexRun {
    ConSurf* con;
    int method;
    double rate;
    double wfactor;
    double maxtol;
    double tol;
    int n;
    const int* made;
    const RegionProp* rprop;
    const SurfFitCtrl* fctrl;
    Bsf* surf;
    // Per-surface gap from deformCalcGaps, refreshed each round; a refit's largest target distance
    // must not exceed it.
    std::vector<double> gap;
    // Largest allowed deviation of a refit from the grid sampled off the old surface.
    std::vector<double> errlim;
    // Number of accepted refits per surface.
    std::vector<int> count;
    // Target point count per surface from deformCountPoints; a surface with none is never
    // refitted.
    std::vector<int> points;
    // Copy of fctrl[i].fixflg; a non-zero entry keeps surface i as it is.
    std::vector<uint8_t> fixed;
    // Grid sample counts in u and v, zero for surfaces not made.
    std::vector<int> gu, gv;
};

// Totals over the refits accepted in one round, for its log lines.
struct LoopSums {
    double sum = 0.0;
    double mx = 0.0;
    int points = 0;
    int replaced = 0;
};

}  // namespace

static Size sz(int i) {
    return static_cast<Size>(i);
}

// Refits surface K; 1 when its point set outgrows its allocation.
static int refitOne(FlexRun* f, int K, LoopSums* ls) {
    const ConSurf& con = *f->con;
    const Bsf& s = f->surf[K];
    const int gu = f->gu[sz(K)], gv = f->gv[sz(K)];
    // Room for every target point plus the full grid; outgrowing it aborts the whole deformation
    // with status 1.
    const int cap = f->points[sz(K)] + gu * gv;
    // Gives the targets together about wfactor times the grid's total weight, e.g. a 13 x 13 grid,
    // wfactor 1 and 169 targets give each target weight 1.
    const double wt = static_cast<double>(gu) * gv * f->wfactor / f->points[sz(K)];
    traceReal("weight=", wt);
    std::vector<double> w, pnt, uv;
    w.reserve(sz(cap));
    const RegionProp& fr = f->rprop[K];
    for (int k = 0; k < con.nlineUsed; k++) {
        if (!deformLineOf(con, k, K)) continue;
        const int st = con.lineStart[sz(k)];
        for (int j = st; j < st + con.lineCount[sz(k)]; j++) {
            if (static_cast<int>(w.size()) >= cap) return 1;
            double x[3], t[3];
            deformTarget(con, f->method, f->rate, K, j, x);
            // The local x and y of a target serve as its starting (u, v) parameters.
            deformToLocal(fr, x, t);
            w.push_back(wt);
            pnt.insert(pnt.end(), t, t + 3);
            uv.insert(uv.end(), {t[0], t[1]});
        }
    }
    const int ntarget = static_cast<int>(w.size());
    const double u0 = s.brku[0], u1 = s.brku[sz(s.nsgmu)];
    const double v0 = s.brkv[0], v1 = s.brkv[sz(s.nsgmv)];
    for (int j = 0; j < gv; j++)
        for (int i = 0; i < gu; i++) {
            const double q[2] = {u0 + i * (u1 - u0) / (gu - 1), v0 + j * (v1 - v0) / (gv - 1)};
            double p[3];
            // Grid points the surface cannot evaluate are left out, so np may fall below cap.
            if (cagdEvalBsf(s, q, p) != 0) continue;
            if (static_cast<int>(w.size()) >= cap) return 1;
            w.push_back(1.0);
            pnt.insert(pnt.end(), p, p + 3);
            uv.insert(uv.end(), q, q + 2);
        }
    const int np = static_cast<int>(w.size());
    if (np == 0) return 0;
    double box[4] = {uv[0], uv[0], uv[1], uv[1]};
    for (int q = 0; q < np; q++) {
        box[0] = std::min(box[0], uv[2 * sz(q)]);
        box[1] = std::max(box[1], uv[2 * sz(q)]);
        box[2] = std::min(box[2], uv[2 * sz(q) + 1]);
        box[3] = std::max(box[3], uv[2 * sz(q) + 1]);
    }
    Bsf copy;
    // A failed copy, expansion or fit leaves surface K unchanged and is not an error.
    if (cagdCopyBsf(s, &copy) != 0) return 0;
    const double ur[2] = {box[0], box[1]}, vr[2] = {box[2], box[3]};
    // The copy is widened to the box of all parameters so that targets outside the old breakpoint
    // range can be fitted.
    if (cagdExpandBsf(ur, vr, &copy) != 0) {
        cagdFreBsf(&copy);
        return 0;
    }
    const SurfFitCtrl& fc = f->fctrl[K];
    std::vector<double> dist(sz(np)), uvout(2 * sz(np));
    int flag = 0;
    const int st =
        cagdLsqIterBsfWdirInit(np, w.data(), pnt.data(), uv.data(), 1, fc.weight * fc.fairu, 1,
                               fc.weight * fc.fairv, &flag, &copy, dist.data(), uvout.data());
    if (st != 0 || flag == 0) {
        cagdFreBsf(&copy);
        return 0;
    }
    double tsum = 0.0, tmax = 0.0, gsum = 0.0, gmax = 0.0;
    // dist keeps the order of the points: the first ntarget entries are targets, the rest grid
    // samples.
    for (int q = 0; q < ntarget; q++) {
        tsum += dist[sz(q)];
        tmax = std::max(tmax, dist[sz(q)]);
    }
    for (int q = ntarget; q < np; q++) {
        gsum += dist[sz(q)];
        gmax = std::max(gmax, dist[sz(q)]);
    }
    const double gapK = f->gap[sz(K)];
    const double ebnd[3] = {tsum, tmax, gapK};
    traceRealArray("error_bnd=", ebnd, 3);
    const double eseg[2] = {gmax, np > ntarget ? gsum / (np - ntarget) : 0.0};
    traceRealArray("error_seg", eseg, 2);
    // The refit is kept only if it neither leaves the old shape by more than errlim nor misses any
    // target by more than the gap or maxtol.
    if (gmax <= f->errlim[sz(K)] && tmax <= gapK && tmax <= f->maxtol) {
        // The complete refit takes the old surface's place.
        cagdFreBsf(&f->surf[K]);
        f->surf[K] = std::move(copy);
        f->count[sz(K)]++;
        ls->sum += tsum;
        ls->mx = std::max(ls->mx, tmax);
        ls->points += ntarget;
        ls->replaced++;
    }
    cagdFreBsf(&copy);
    return 0;
}

int srfit2DeformFlexSurf(ConSurf* con, int method, double rate, int maxloop, double wfactor,
                         double allowance, double maxtol, const double* tol, int n, const int* made,
                         const RegionProp* rprop, const FragmentClass* fclass,
                         const SurfFitCtrl* fctrl, const SurfFitErr* ferr, Bsf* surf) {
    TraceFrame frame(kTrace, "srfit2DeformFlexSurf");
    traceInt("method=", method);
    traceReal("reformrate=", rate);
    traceInt("maxloop=", maxloop);
    traceReal("maxtol=", maxtol);
    // nn clamps a negative n so the tables still hold entry 0.
    const int nn = std::max(n, 0);
    FlexRun f{con,   method, rate, wfactor, maxtol, tol[0], n,  made, rprop,
              fctrl, surf,   {},   {},      {},     {},     {}, {},   {}};
    f.errlim.assign(sz(nn) + 1, 0.0);
    f.count.assign(sz(nn) + 1, 0);
    f.fixed.assign(sz(nn) + 1, 0);
    f.gu.assign(sz(nn) + 1, 0);
    f.gv.assign(sz(nn) + 1, 0);
    for (int i = 1; i <= n; i++) {
        f.fixed[sz(i)] = fctrl[i].fixflg;
        if (made[i] == 0) continue;
        // Six samples per segment plus one, capped at 49: two segments give 13, eight or more give
        // 49.
        f.gu[sz(i)] = std::min(6 * surf[i].nsgmu + 1, 49);
        f.gv[sz(i)] = std::min(6 * surf[i].nsgmv + 1, 49);
    }
    deformCountPoints(*con, n, made, &f.points);
    double esum = 0.0;
    int nmade = 0;
    for (int i = 1; i <= n; i++)
        if (made[i] != 0) {
            esum += ferr[i].maxerr;
            nmade++;
        }
    // Without made surfaces the base falls back to ten times tol[0].
    const double upper = nmade > 0 ? esum / nmade : 10.0 * f.tol;
    traceReal("uppertol=", upper);
    for (int i = 1; i <= n; i++)
        if (made[i] != 0) f.errlim[sz(i)] = 1.2 * std::max(upper, ferr[i].maxerr);
    traceRealArray("errlim=", f.errlim.data(), nn + 1);
    int replaced = 0;
    for (int loop = 1; loop <= maxloop; loop++) {
        int st = srfitOptTargetPnt(made, rprop, fclass, surf, allowance, con);
        if (st != 0) {
            traceError(kTrace, st);
            return st;
        }
        DeformGaps stats;
        deformCalcGaps(*con, n, made, f.tol, &f.gap, &stats);
        std::vector<double> sorted;
        std::vector<int> order;
        deformGapOrder(f.gap, n, &sorted, &order);
        // The last sorted entry is logged as the round's top error.
        traceReal("*top_error=", sorted[sz(nn)]);
        LoopSums ls;
        for (int pos = nn; pos >= 1; pos--) {
            const int K = order[sz(pos)];
            if (K < 1 || f.points[sz(K)] == 0 || made[K] == 0 || f.fixed[sz(K)] != 0 ||
                sorted[sz(pos)] > maxtol)
                continue;
            // Walking down from the largest gaps, the first gap below half of tol ends the round.
            if (sorted[sz(pos)] < 0.5 * f.tol) break;
            traceInt("msurf=", K);
            st = refitOne(&f, K, &ls);
            if (st != 0) {
                traceError(kTrace, st);
                return st;
            }
        }
        replaced += ls.replaced;
        traceInt("outnum=", ls.points);
        traceInt("incnt=", ls.replaced);
        // The round number is logged counting from 0.
        traceInt("*loop=", loop - 1);
        traceReal("*avelen=", ls.points > 0 ? ls.sum / ls.points : 0.0);
        traceReal("*maxlen=", ls.mx);
    }
    traceInt("cntnum=", replaced);
    return 0;
}
