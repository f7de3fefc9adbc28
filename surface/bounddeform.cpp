/*
 * Bends made surfaces toward the constraint vertices of their boundary lines in repeated passes.
 * deformBound runs numform cycles of numdeform passes. Each pass first recentres the vertices and
 * puts every point's foot back on its surface (srfit2BoundCalcCenterPoint4), then measures each
 * surface's largest gap and treats the surfaces in gap order until it meets a gap below a tenth of
 * the tolerance. A treatment samples the vertices' offsets from the surface, fits a g×g height
 * grid, shifts a grid of surface points by those heights and refits a surface; the new surface
 * replaces the old one only if it passes the target, count and (G and M forms) shape tests.
 * Between cycles, surfaces still off by tol get more segments.
 */
#include "surface/bounddeform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/gridsurf.h"
#include "bspline/project.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surface/deformsetup.h"
#include "surftools/fairing.h"

namespace {

using Size = std::size_t;

// Trace numbers of the centre-point step and of the deformation passes.
constexpr int kTraceCentre = 26228;
constexpr int kTraceDeform = 26268;

// Plain reads the drift tolerances from the call and freezes through the caller's controls. G and
// M scale each surface's own tolerances per cycle, freeze in per-call marks and check the new
// surface's shape. M alone samples along the surface normal instead of along local z.
enum class Form { Plain, G, M };

// The arguments of one call of any form.
struct Args {
    Form form;
    // Start positions of the vertices, three per vertex number, against which gateHolds measures
    // drift.
    const double* start;
    double meantol;  // plain form
    double maxtol;   // plain form
    // Cycles of passes, and passes per cycle; the plain form always gets 2 and 5.
    int numform;
    int numdeform;
    double errtol;
    // Gap tolerance: tol[0] of the entry point.
    double tol;
    int n;
    const int* made;
    const RegionProp* rprop;
    const SurfFitCtrl* fctrl;  // G and M forms
    const LocalPntSet* lps;
    const DeformCtrl* dread;
    // The plain form passes the same array as dread, so a freeze there outlives the call.
    DeformCtrl* dwrite;  // plain form only
    Bsf* surf;
    ConSurf* con;
};

// The state of one call.
struct State {
    // Indexed by surface number with entry 0 unused; grid and frozen hold n + 1 entries.
    std::vector<int> points;      // P per surface
    std::vector<int> grid;        // g per surface
    std::vector<uint8_t> frozen;  // G and M forms: this cycle's marks
    std::vector<double> gap;      // D per surface
    int accepted = 0;             // over the call
};

// The points of one treated surface and the working arrays of its treatment.
struct Treat {
    // Parallel per point: index and lineEnd hold one entry each, loc and smp three; lineEnd marks
    // the last point of each line.
    std::vector<int> index;  // constraint point numbers
    std::vector<unsigned char> lineEnd;
    std::vector<double> loc;  // vertex in the surface's frame
    std::vector<double> smp;  // samples (u, v, height)
    std::vector<double> nrm;  // M form: unit normal at each foot
};

}  // namespace

static Size sz(int i) {
    return static_cast<Size>(i);
}

// Grid size from point count p: starts at 32 and grows while g² ≤ p, capped at 48. For p = 1100 it
// becomes 33 (1024 ≤ 1100), then 34 (1089 ≤ 1100), and stops because 1156 > 1100. Any p below 1024
// gives 32.
int srfit3CalcBoundGridSize(int p) {
    int g = 32;
    while (g * g <= p && g < 48) g++;
    return g;
}

// Respaces the lines: the vertices of every line with a shared inner vertex slide along the chord
// to even spacing.
static void respaceLines(const std::vector<int>& ringSize, ConSurf* con) {
    for (int k = 0; k < con->nlineUsed; k++) {
        const int st = con->lineStart[sz(k)];
        const int c = con->lineCount[sz(k)];
        // A line with fewer than three points has no inner vertex to move.
        if (c < 3) continue;
        bool inside = true;
        for (int q = 0; q < c; q++) inside = inside && deformPointInRecord(*con, st + q);
        // A line with any point outside the record is left alone.
        if (!inside) continue;
        int inner = 0;
        for (int q = 1; q <= c - 2; q++)
            inner = std::max(inner, ringSize[sz(con->pntVrtx[sz(st + q)])]);
        // Only lines where some inner vertex has a ring size of at least 2, as
        // deformCentreVertices counted it, are respaced.
        if (inner < 2) continue;
        // Positions are copied first, so the chord ends p0 and p1 stay fixed while vertices are
        // written back.
        std::vector<double> p(3 * sz(c));
        for (int q = 0; q < c; q++)
            for (int d = 0; d < 3; d++)
                p[3 * sz(q) + sz(d)] = con->vrtxXyz[3 * sz(con->pntVrtx[sz(st + q)]) + sz(d)];
        const double* p0 = &p[0];
        const double* p1 = &p[3 * sz(c - 1)];
        // b is the even step along the chord. A chord shorter than 1e-50 gives a zero direction,
        // so no inner vertex moves.
        const double b = mathDistPntPnt(p0, p1) / (c - 1);
        double dir[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double q2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
        for (int d = 0; d < 3; d++) dir[d] = q2 < 1e-100 ? 0.0 : dir[d] / std::sqrt(q2);
        for (int q = 0; q < c; q++) {
            double x[3];
            const double* pl = &p[3 * sz(q)];
            for (int d = 0; d < 3; d++) x[d] = pl[d];
            if (q > 0 && q < c - 1) {
                double dot = 0.0;
                // Only the along-chord component changes. Ends (0,0,0) and (2,0,0) with inner
                // (0.5,1,0) give b = 1, dot = 0.5 and a new position (1,1,0), keeping the offset
                // from the chord.
                for (int d = 0; d < 3; d++) dot += (p0[d] + q * b * dir[d] - pl[d]) * dir[d];
                for (int d = 0; d < 3; d++) x[d] = pl[d] + dot * dir[d];
            }
            const Size v = sz(con->pntVrtx[sz(st + q)]);
            for (int d = 0; d < 3; d++) con->vrtxXyz[3 * v + sz(d)] = x[d];
            // Every vertex of a respaced line, ends included, is flagged 1.
            con->vrtxFlag[v] = 1;
        }
    }
}

// Recentres the vertices (deformCentreVertices, then respaceLines). Then, for each vertex, it
// projects the vertex onto the surface of every point in its ring and stores the foot and
// parameters on that point. Ring points with a surface number below 1 are skipped. The first
// failed projection is logged and its status returned; points already updated keep their new feet.
int srfit2BoundCalcCenterPoint4(const RegionProp* rprop, const Bsf* surf, ConSurf* con) {
    TraceFrame frame(kTraceCentre, "srfit2BoundCalcCenterPoint4");
    std::vector<int> ringSize(sz(std::max(con->nvrtxUsed, 0)), 0);
    deformCentreVertices(true, con, &ringSize);
    respaceLines(ringSize, con);
    for (int v = 0; v < con->nvrtxUsed; v++) {
        int ring[kDeformRingMax];
        const int cnt = deformWalkRing(*con, v, true, ring);
        const double* x = &con->vrtxXyz[3 * sz(v)];
        for (int r = 0; r < cnt; r++) {
            const int p = ring[r];
            const int s = con->pntSurf[sz(p)];
            if (s < 1) continue;
            double loc[3], uv[2], foot[3];
            deformToLocal(rprop[s], x, loc);
            // The initial projection seeds (u, v); the second call refines from it and runs only
            // if the first succeeded.
            int st = cagdProjPntBsfInit(surf[s], loc, uv, foot);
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

// Largest gap of every made surface (0 for the others) and the statistics over all of them.
static DeformGaps surfaceGaps(const Args& a, State* s) {
    DeformGaps g;
    deformCalcGaps(*a.con, a.n, a.made, a.tol, &s->gap, &g);
    return g;
}

// The plain form reads the caller's fixed flag, so surfaces fixed before the call are never
// treated; the other forms read this cycle's marks.
static bool isFrozen(const Args& a, const State& s, int i) {
    if (a.form == Form::Plain) return a.dread[i].fixed != 0;
    return s.frozen[sz(i)] != 0;
}

static void freeze(const Args& a, State* s, int i) {
    if (a.form == Form::Plain)
        a.dwrite[i].fixed = 1;
    else
        s->frozen[sz(i)] = 1;
}

// Gate: mean and largest drift of the surface's vertices from their start positions.
static bool gateHolds(const Args& a, int i, double mt, double xt) {
    // Each point counts its own vertex, so a vertex that several points refer to weighs several
    // times. Without points the mean and largest drift are 0.
    const ConSurf& con = *a.con;
    double sum = 0.0, mx = 0.0;
    int cnt = 0;
    for (int k = 0; k < con.nlineUsed; k++) {
        if (!deformLineOf(con, k, i)) continue;
        const int st = con.lineStart[sz(k)];
        for (int j = st; j < st + con.lineCount[sz(k)]; j++) {
            const Size v = sz(con.pntVrtx[sz(j)]);
            const double d = mathDistPntPnt(&con.vrtxXyz[3 * v], &a.start[3 * v]);
            sum += d;
            mx = std::max(mx, d);
            cnt++;
        }
    }
    const double mean = cnt > 0 ? sum / cnt : 0.0;
    return !(mean > mt || mx > xt);
}

// Samples of surface i: local vertex positions with their line-end marks and (u, v, height).
static void collectSamples(const Args& a, int i, Treat* t) {
    // The buffers are cleared so that one Treat can be reused across surfaces.
    const ConSurf& con = *a.con;
    const Bsf& s = a.surf[i];
    t->index.clear();
    t->lineEnd.clear();
    t->loc.clear();
    t->smp.clear();
    t->nrm.clear();
    for (int k = 0; k < con.nlineUsed; k++) {
        if (!deformLineOf(con, k, i)) continue;
        const int st = con.lineStart[sz(k)];
        for (int j = st; j < st + con.lineCount[sz(k)]; j++) {
            double x[3];
            deformToLocal(a.rprop[i], &con.vrtxXyz[3 * sz(con.pntVrtx[sz(j)])], x);
            double smp[3] = {0.0, 0.0, 0.0};
            double nrm[3] = {0.0, 0.0, 0.0};
            // Non-M forms take the local x, y as surface parameters and store the height surface z
            // minus vertex z. A failed evaluation leaves a zero sample, which is still pushed.
            if (a.form != Form::M) {
                const double uv[2] = {x[0], x[1]};
                double p[3];
                if (cagdEvalBsf(s, uv, p) == 0) {
                    smp[0] = x[0];
                    smp[1] = x[1];
                    smp[2] = p[2] - x[2];
                }
            } else {
                // M form projects the vertex and stores its parameters and its signed distance
                // along the unit normal at the foot. A failed projection or normal leaves a zero
                // sample.
                double uv[2], foot[3];
                int stp = cagdProjPntBsfInit(s, x, uv, foot);
                if (stp == 0) stp = cagdProjPntBsf(s, x, uv, foot);
                if (stp == 0 && cagdCalcNormBsf(s, uv, nrm) == 0) {
                    const double q = nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2];
                    if (q < 1e-100) {
                        nrm[0] = nrm[1] = nrm[2] = 0.0;
                    } else {
                        for (double& c : nrm) c /= std::sqrt(q);
                    }
                    smp[0] = uv[0];
                    smp[1] = uv[1];
                    smp[2] = (x[0] - foot[0]) * nrm[0] + (x[1] - foot[1]) * nrm[1] +
                             (x[2] - foot[2]) * nrm[2];
                }
            }
            t->index.push_back(j);
            t->lineEnd.push_back(0);
            t->loc.insert(t->loc.end(), x, x + 3);
            t->smp.insert(t->smp.end(), smp, smp + 3);
        }
        // Marks the last point gathered so far as a line end; the empty check covers a first line
        // without points.
        if (!t->lineEnd.empty()) t->lineEnd.back() = 1;
    }
}

// Heights, grid and refit of surface i; true when *fresh holds the new surface.
static bool bendSurface(const Args& a, int i, int g, const Treat& t, Bsf* fresh) {
    const Bsf& s = a.surf[i];
    const int np = static_cast<int>(t.index.size());
    // The parameter box starts at the surface's breakpoint range and widens to take in every
    // sample's (u, v), so the grid covers all samples.
    double ur[2] = {s.brku[0], s.brku[sz(s.nsgmu)]};
    double vr[2] = {s.brkv[0], s.brkv[sz(s.nsgmv)]};
    for (int q = 0; q < np; q++) {
        ur[0] = std::min(ur[0], t.smp[3 * sz(q)]);
        ur[1] = std::max(ur[1], t.smp[3 * sz(q)]);
        vr[0] = std::min(vr[0], t.smp[3 * sz(q) + 1]);
        vr[1] = std::max(vr[1], t.smp[3 * sz(q) + 1]);
    }
    const DeformCtrl& dc = a.dread[i];
    std::vector<double> h(sz(g) * sz(g), 0.0);
    // Least-squares heights on a g×g grid from the samples, with the line-end marks and the
    // surface's boundary weights. A non-zero status ends the treatment before any surface is made.
    if (cagdLsqGridHeight(g, g, ur, vr, np, t.lineEnd.data(), t.smp.data(), 3, 3, s.nsgmu, s.nsgmv,
                          dc.bndwgtu, dc.bndwgtv, dc.bndwgt0, h.data()) != 0)
        return false;
    std::vector<double> grid(3 * sz(g) * sz(g));
    for (int r = 0; r < g; r++) {
        // Row r takes v and column c takes u, both evenly spaced; with g = 32 and ur = [0, 1],
        // column c sits at u = c/31.
        const double v = vr[0] + r * (vr[1] - vr[0]) / (g - 1);
        for (int c = 0; c < g; c++) {
            const double uv[2] = {ur[0] + c * (ur[1] - ur[0]) / (g - 1), v};
            const Size at = sz(r) * sz(g) + sz(c);
            double p[3];
            if (cagdEvalBsf(s, uv, p) != 0) return false;
            if (a.form != Form::M) {
                // The sample height was surface z minus vertex z, so subtracting it moves the grid
                // point toward the vertices.
                p[2] -= h[at];
            } else {
                double nrm[3];
                if (cagdCalcNormBsf(s, uv, nrm) != 0) return false;
                const double q = nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2];
                // M form: the sample height was the vertex's distance along the unit normal, so
                // adding h times the normal moves toward it; a degenerate normal leaves the point
                // where it is.
                for (int d = 0; d < 3; d++)
                    p[d] += q < 1e-100 ? 0.0 : h[at] * nrm[d] / std::sqrt(q);
            }
            for (int d = 0; d < 3; d++) grid[3 * at + sz(d)] = p[d];
        }
    }
    int fit = 0;
    // A failed or empty fit frees fresh. On false the caller therefore owns nothing; on true it
    // owns fresh.
    if (srfitCalcGridPointSurface(g, g, ur, vr, grid.data(), s, &fit, fresh) != 0 || fit == 0) {
        cagdFreBsf(fresh);
        return false;
    }
    return true;
}

// Target test: mean and largest distance of the target points to the new surface.
static void targetErrors(const LocalPntSet& t, const Bsf& fresh, double* emean, double* emax) {
    // Each target point is projected from its stored parameters. A failed projection adds nothing,
    // but the mean still divides by the full count.
    double sum = 0.0, mx = 0.0;
    for (int q = 0; q < t.count; q++) {
        double uv[2] = {t.uv[2 * sz(q)], t.uv[2 * sz(q) + 1]};
        double foot[3];
        if (cagdProjPntBsf(fresh, &t.xyz[3 * sz(q)], uv, foot) != 0) continue;
        const double d = mathDistPntPnt(&t.xyz[3 * sz(q)], foot);
        sum += d;
        mx = std::max(mx, d);
    }
    *emean = t.count > 0 ? sum / t.count : 0.0;
    *emax = mx;
}

// Count test: points beyond errtol on the old and on the new surface, and the sum and largest
// distance to the new one.
static void countErrors(const Args& a, int i, const Treat& t, const Bsf& fresh, int* cold,
                        int* cnew, double* sum, double* mx) {
    *cold = *cnew = 0;
    *sum = *mx = 0.0;
    const int np = static_cast<int>(t.index.size());
    for (int q = 0; q < np; q++) {
        const double* x = &t.loc[3 * sz(q)];
        // Start parameters are local x, y in the non-M forms and the projected (u, v) from the
        // samples in M form; the same start is used on both surfaces.
        double st[2] = {x[0], x[1]};
        if (a.form == Form::M) {
            st[0] = t.smp[3 * sz(q)];
            st[1] = t.smp[3 * sz(q) + 1];
        }
        double uv[2] = {st[0], st[1]}, foot[3];
        // Only successful projections count, on each surface separately.
        if (cagdProjPntBsf(a.surf[i], x, uv, foot) == 0 && mathDistPntPnt(x, foot) > a.errtol)
            (*cold)++;
        uv[0] = st[0];
        uv[1] = st[1];
        if (cagdProjPntBsf(fresh, x, uv, foot) == 0) {
            const double d = mathDistPntPnt(x, foot);
            if (d > a.errtol) (*cnew)++;
            *sum += d;
            *mx = std::max(*mx, d);
        }
    }
}

// The pass statistics.
struct PassSums {
    // sum and mx cover point distances to accepted new surfaces; count adds each accepted
    // surface's entry in State.points; accepted counts the replacements in this pass.
    double sum = 0.0;
    double mx = 0.0;
    int count = 0;
    int accepted = 0;
};

// Treats surface i in cycle r.
static void treatSurface(const Args& a, int r, int i, State* s, Treat* t, PassSums* ps) {
    traceInt("msurf=", i);
    // G and M forms scale the surface's own tolerances by (r + 1)/numform: with numform 2, cycle 0
    // allows half and cycle 1 the full value.
    double mt = a.meantol, xt = a.maxtol;
    if (a.form != Form::Plain) {
        mt = a.dread[i].meantol * (r + 1) / a.numform;
        xt = a.dread[i].maxtol * (r + 1) / a.numform;
    }
    // A surface whose vertices drifted too far from their start positions is not treated in this
    // pass.
    if (!gateHolds(a, i, mt, xt)) return;
    traceInt("mmsurf=", i);
    collectSamples(a, i, t);
    Bsf fresh;
    if (!bendSurface(a, i, s->grid[sz(i)], *t, &fresh)) return;
    double emean = 0.0, emax = 0.0;
    targetErrors(a.lps[i], fresh, &emean, &emax);
    const double eseg[2] = {emax, emean};
    traceRealArray("error_seg", eseg, 2);
    // A target miss freezes the surface before the acceptance test. The new surface is then
    // dropped, and the surface is skipped for the rest of the cycle; in the plain form this lasts
    // for the rest of the call and beyond, through the caller's controls.
    if (emean > mt || emax > xt) freeze(a, s, i);
    int cold = 0, cnew = 0;
    double sum = 0.0, mx = 0.0;
    countErrors(a, i, *t, fresh, &cold, &cnew, &sum, &mx);
    const int np = static_cast<int>(t->index.size());
    const double ebnd[2] = {np > 0 ? sum / np : 0.0, mx};
    traceRealArray("error_bnd=", ebnd, 2);
    bool formOk = true;
    if (a.form != Form::Plain) {
        double uf = 0.0, vf = 0.0;
        // The new surface's shape values may be at most 1.5 times meanform and maxform of the
        // surface's fit controls; a failing call rejects it.
        formOk = cagd2CalcFormPropBsf(fresh, &uf, &vf) == 0 && !(uf > 1.5 * a.fctrl[i].meanform) &&
                 !(vf > 1.5 * a.fctrl[i].maxform);
    }
    // Accepted only if the new surface leaves no more points beyond errtol than the old one did.
    if (!isFrozen(a, *s, i) && cnew <= cold && formOk) {
        // The new surface takes the place of the old one only once it is complete.
        cagdFreBsf(&a.surf[i]);
        a.surf[i] = std::move(fresh);
        ps->sum += sum;
        ps->mx = std::max(ps->mx, mx);
        ps->count += s->points[sz(i)];
        ps->accepted++;
        s->accepted++;
    }
    cagdFreBsf(&fresh);
}

// Measures every surface's gap to its vertices; with log, also sorts the gaps and logs them with
// the worst surface.
static void gapsAndOrder(const Args& a, State* s, std::vector<double>* sorted,
                         std::vector<int>* order, bool log) {
    // Without log, only the per-surface gaps are refreshed; sorted and order stay untouched.
    const DeformGaps g = surfaceGaps(a, s);
    if (!log) return;
    deformLogSweepGaps(g);
    deformGapOrder(s->gap, a.n, sorted, order);
    // Position n of the order is logged as the top error and its surface.
    const int top = std::max(a.n, 0);
    traceReal("*top_error=", (*sorted)[sz(top)]);
    traceInt("surf_id=", (*order)[sz(top)]);
}

// Doubles the segments of every surface that still misses its vertices.
static void refineSurfaces(const Args& a, State* s) {
    std::vector<double> sorted;
    std::vector<int> order;
    gapsAndOrder(a, s, &sorted, &order, false);
    for (int i = 1; i <= a.n; i++) {
        if (s->points[sz(i)] == 0 || a.made[i] == 0 || isFrozen(a, *s, i)) continue;
        // Only surfaces whose largest gap still reaches tol and that have fewer than 8 segments in
        // both directions are split.
        if (s->gap[sz(i)] < a.tol) continue;
        Bsf& f = a.surf[i];
        if (f.nsgmu >= 8 || f.nsgmv >= 8) continue;
        deformSplitSegments(&f);
    }
}

static void initialStatistics(const Args& a, State* s) {
    const DeformGaps g = surfaceGaps(a, s);
    deformLogInitialGaps(g);
    traceInt("maxcid=", g.cid);
}

// Runs numform cycles of numdeform passes; the plain form thus makes 10 passes, with one
// refinement between its two cycles. Returns 0, or the status of the first failed centre-point
// step, which stops the call at once.
static int deformBound(const char* name, const Args& a) {
    TraceFrame frame(kTraceDeform, name);
    traceInt("numform=", a.numform);
    traceInt("numdeform=", a.numdeform);
    if (a.form == Form::Plain) {
        traceReal("meandeformtol=", a.meantol);
        traceReal("maxdeformtol=", a.maxtol);
    }
    State s;
    const int n = std::max(a.n, 0);
    // Unmade surfaces keep grid 0 and are never treated.
    s.grid.assign(sz(n) + 1, 0);
    s.frozen.assign(sz(n) + 1, 0);
    deformCountPoints(*a.con, a.n, a.made, &s.points);
    for (int i = 1; i <= a.n; i++)
        if (a.made[i] != 0) s.grid[sz(i)] = srfit3CalcBoundGridSize(s.points[sz(i)]);
    traceInt("*init=", 0);
    initialStatistics(a, &s);
    Treat t;
    int number = 0;
    for (int r = 0; r < a.numform; r++) {
        // G and M forms restart each cycle from the fit controls' fixflg for made surfaces; the
        // plain form keeps its marks in the caller's controls.
        if (a.form != Form::Plain)
            for (int i = 1; i <= a.n; i++)
                s.frozen[sz(i)] = a.made[i] != 0 && a.fctrl[i].fixflg != 0 ? 1 : 0;
        for (int pass = 1; pass <= a.numdeform; pass++) {
            number++;
            traceInt("*number=", number);
            // Each pass recentres vertices and refreshes feet before measuring gaps, so both gaps
            // and samples use the moved vertices.
            const int st = srfit2BoundCalcCenterPoint4(a.rprop, a.surf, a.con);
            if (st != 0) {
                traceError(kTraceDeform, st);
                return st;
            }
            std::vector<double> sorted;
            std::vector<int> order;
            gapsAndOrder(a, &s, &sorted, &order, true);
            PassSums ps;
            // Walks from position n down; order entries below 1 and ineligible surfaces are
            // skipped, and the first gap under a tenth of tol ends the pass.
            for (int pos = a.n; pos >= 1; pos--) {
                const int i = order[sz(pos)];
                if (i < 1 || s.points[sz(i)] == 0 || a.made[i] == 0 || isFrozen(a, s, i)) continue;
                if (sorted[sz(pos)] < 0.1 * a.tol) break;
                treatSurface(a, r, i, &s, &t, &ps);
            }
            traceInt("outnum=", ps.count);
            traceInt("incnt=", ps.accepted);
            traceInt("*number=", number);
            traceReal("*avelen=", ps.count > 0 ? ps.sum / ps.count : 0.0);
            traceReal("*maxlen=", ps.mx);
        }
        // Refinement runs between cycles only, not after the last.
        if (r < a.numform - 1) refineSurfaces(a, &s);
    }
    traceInt("cntnum=", s.accepted);
    return 0;
}

// Plain form: 2 cycles of 5 passes, with dctrl both read and written, and no fit controls, which
// this form never reads.
static Args plainArgs(const double* start, double meandeformtol, double maxdeformtol, double errtol,
                      const double tol[2], int n, const int* made, const RegionProp* rprop,
                      const LocalPntSet* lps, DeformCtrl* dctrl, Bsf* surf, ConSurf* con) {
    return Args{Form::Plain, start, meandeformtol, maxdeformtol, 2,     5,     errtol, tol[0], n,
                made,        rprop, nullptr,       lps,          dctrl, dctrl, surf,   con};
}

int srfit3DeformBoundSurface(const double* start, double meandeformtol, double maxdeformtol,
                             double errtol, const double tol[2], int n, const int* made,
                             const RegionProp* rprop, const LocalPntSet* lps, DeformCtrl* dctrl,
                             Bsf* surf, ConSurf* con) {
    return deformBound("srfit3DeformBoundSurface",
                       plainArgs(start, meandeformtol, maxdeformtol, errtol, tol, n, made, rprop,
                                 lps, dctrl, surf, con));
}

int srfit3DeformBoundSurfaceEx(const double* start, double meandeformtol, double maxdeformtol,
                               double errtol, const double tol[2], int n, const int* made,
                               const RegionProp* rprop, const LocalPntSet* lps, DeformCtrl* dctrl,
                               Bsf* surf, ConSurf* con) {
    return deformBound("srfit3DeformBoundSurfaceEx",
                       plainArgs(start, meandeformtol, maxdeformtol, errtol, tol, n, made, rprop,
                                 lps, dctrl, surf, con));
}

int srfit3DeformBoundSurfaceGx(const double* start, int numform, int numdeform, double errtol,
                               const double tol[2], int n, const int* made, const RegionProp* rprop,
                               const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                               const DeformCtrl* dctrl, Bsf* surf, ConSurf* con) {
    // Tolerances come from each surface's DeformCtrl, so the call-level ones are 0; freezes go to
    // per-call marks, so no controls are written.
    const Args a{Form::G, start, 0.0,   0.0, numform, numdeform, errtol, tol[0], n,
                 made,    rprop, fctrl, lps, dctrl,   nullptr,   surf,   con};
    return deformBound("srfit3DeformBoundSurfaceGx", a);
}

int srfit3DeformBoundSurfaceMx(const double* start, int numform, int numdeform, double errtol,
                               const double tol[2], int n, const int* made, const RegionProp* rprop,
                               const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                               const DeformCtrl* dctrl, Bsf* surf, ConSurf* con) {
    // As the G form, but samples and grid shifts follow the surface normal.
    const Args a{Form::M, start, 0.0,   0.0, numform, numdeform, errtol, tol[0], n,
                 made,    rprop, fctrl, lps, dctrl,   nullptr,   surf,   con};
    return deformBound("srfit3DeformBoundSurfaceMx", a);
}
