/*
 * Builds the curve of each B-rep line that bounds a made surface from the constraint record's
 * points on that line, and runs the curve passes around that building. srfit2GenBoundCurve walks
 * the made faces' loops in order and numbers each line use that carries a constraint line. For a
 * line's positive use it calls srfitCalcBoundCurve, which picks a straight line, an interpolant, a
 * fit coupled to the adjacent surfaces, or a simple fair fit. An accepted curve is stored in its
 * line and the line's constraint vertices are respread along it. Every constraint point's foot is
 * then recomputed, and the passes log gap statistics before and after, the Gx pass also deforming
 * the surfaces.
 */
#include "surface/boundcurve.h"

#include "surface/griddeform.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "bspline/boundfit.h"
#include "bspline/eval.h"
#include "bspline/linecurve.h"
#include "bspline/project.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surface/deformsetup.h"

using Size = std::size_t;

static constexpr int kTraceCurve = 26013;
static constexpr int kTracePass = 26268;
static constexpr int kRingMax = 32;

// Starting parameters of the m points of line k on surface s: for each point the first point of
// its ring lying on s. False (logged) when 32 ring points pass without one.
static bool ringParams(const ConSurf& con, int k, int s, std::vector<double>* uv) {
    const int m = con.lineCount[static_cast<Size>(k)];
    uv->assign(2 * static_cast<Size>(m), 0.0);
    for (int q = 0; q < m; q++) {
        int j = con.lineStart[static_cast<Size>(k)] + q;
        bool found = false;
        // The walk starts at the point's own entry and follows the pntNext links; it also stops
        // when a link leaves the used entries.
        for (int step = 0; step < kRingMax && j >= 0 && j < con.npntUsed; step++) {
            if (con.pntSurf[static_cast<Size>(j)] == s) {
                found = true;
                break;
            }
            j = con.pntNext[static_cast<Size>(j)];
        }
        if (!found) {
            traceInt("**checking_line=", k);
            traceInt("surfnum=", s);
            return false;
        }
        (*uv)[2 * static_cast<Size>(q)] = con.pntUv[2 * static_cast<Size>(j)];
        (*uv)[2 * static_cast<Size>(q) + 1] = con.pntUv[2 * static_cast<Size>(j) + 1];
    }
    return true;
}

// Whether the points of line k and their vertices lie within the record's used entries.
static bool lineInRecord(const ConSurf& con, int k) {
    const int st = con.lineStart[static_cast<Size>(k)];
    const int m = con.lineCount[static_cast<Size>(k)];
    if (st < 0 || m < 0 || st + m > con.npntUsed) return false;
    for (int j = st; j < st + m; j++) {
        const int v = con.pntVrtx[static_cast<Size>(j)];
        if (v < 0 || v >= con.nvrtxUsed) return false;
    }
    return true;
}

// The straight cubic from the first to the last point; *done = 1 on success.
static int straightCurve(const std::vector<double>& p, int* done, Bcv* out) {
    // p holds three coordinates per point, so size - 3 is where the last point starts; the callers
    // pass at least one point.
    const Size last = p.size() - 3;
    const int status = cagdCreLineBcv(&p[0], &p[last], out);
    if (status == 0) *done = 1;
    return status;
}

int srfitCalcBoundCurve(int k, int a, int b, const ConSurf& con, const int* made, const Bsf* surf,
                        double maxdeformtol, const double tol[2], int* done, Bcv* out) {
    TraceFrame trace(kTraceCurve, "srfitCalcBoundCurve");
    *done = 0;
    // Surface a must be made, since every fit below projects onto it. Otherwise the status is 1,
    // and it is 2 for a line number or point range outside the record.
    if (a <= 0 || made[a] == 0) {
        traceError(kTraceCurve, 1);
        return 1;
    }
    if (k < 0 || k >= con.nlineUsed || con.lineCount[static_cast<Size>(k)] == 0 ||
        !lineInRecord(con, k)) {
        traceError(kTraceCurve, 2);
        return 2;
    }
    const int m = con.lineCount[static_cast<Size>(k)];
    const double t = tol[0];
    std::vector<double> p(3 * static_cast<Size>(m));
    for (int q = 0; q < m; q++) {
        const Size v = static_cast<Size>(
            con.pntVrtx[static_cast<Size>(con.lineStart[static_cast<Size>(k)] + q)]);
        for (int d = 0; d < 3; d++)
            p[3 * static_cast<Size>(q) + static_cast<Size>(d)] =
                con.vrtxXyz[3 * v + static_cast<Size>(d)];
    }
    const double* p0 = &p[0];
    const double* p1 = &p[3 * static_cast<Size>(m - 1)];
    const double d = mathDistPntPnt(p0, p1);
    // Start and end coincide, as on a closed line: no curve is made, done stays 0 and the status
    // is 0.
    if (d <= 1e-100) return 0;
    if (d < t) return straightCurve(p, done, out);

    // Parameters on each surface and the mean gap.
    int useA = 1, useB = b > 0 && made[b] != 0 ? 1 : 0;
    std::vector<double> uvA, uvB;
    if (!ringParams(con, k, a, &uvA)) useA = 0;
    if (useB && !ringParams(con, k, b, &uvB)) useB = 0;
    if (!useB) uvB.assign(2 * static_cast<Size>(m), 0.0);
    if (!useA) uvA.assign(2 * static_cast<Size>(m), 0.0);
    double sum = 0.0, largest = 0.0;
    int cnt = 0;
    for (int q = 0; q < m; q++) {
        for (int side = 0; side < 2; side++) {
            if ((side == 0 ? useA : useB) == 0) continue;
            double* uv =
                side == 0 ? &uvA[2 * static_cast<Size>(q)] : &uvB[2 * static_cast<Size>(q)];
            double foot[3];
            const double* pq = &p[3 * static_cast<Size>(q)];
            // The projection starts from and updates the ring parameters, so the coupled fits
            // start from the refined feet; a failed projection leaves that sample out of the gap.
            if (cagdProjPntBsf(surf[side == 0 ? a : b], pq, uv, foot) != 0) continue;
            const double e = mathDistPntPnt(pq, foot);
            sum += e;
            cnt++;
            if (e > largest) largest = e;
        }
    }
    // With no successful projection g = 1e10, so a coupled fit then runs only for an extremely
    // large t or maxdeformtol.
    const double g = cnt > 0 ? sum / cnt : 1e10;
    traceReal("gapval=", g);
    traceReal("maxdist=", largest);
    // Example: m = 30 gives s0 = 11; m = 120 gives 41, capped to 32.
    int s0 = m / 3 + 1;
    if (s0 > 32) s0 = 32;

    // Straightness against the chord.
    double dir[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double len2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    for (int c = 0; c < 3; c++) dir[c] = len2 < 1e-100 ? 0.0 : dir[c] / std::sqrt(len2);
    bool straight = true;
    // Every interior point must lie within t of the chord line, measured perpendicular to it; the
    // loop stops at the first that does not.
    for (int q = 1; q + 1 < m && straight; q++) {
        const double* pq = &p[3 * static_cast<Size>(q)];
        const double w[3] = {pq[0] - p0[0], pq[1] - p0[1], pq[2] - p0[2]};
        const double along = w[0] * dir[0] + w[1] * dir[1] + w[2] * dir[2];
        const double off[3] = {w[0] - along * dir[0], w[1] - along * dir[1], w[2] - along * dir[2]};
        const double zero[3] = {0, 0, 0};
        if (mathDistPntPnt(off, zero) > t) straight = false;
    }
    if (m <= 2 || straight) return straightCurve(p, done, out);
    if (m < 5) {
        const int status = cagdCreInterpBcv(m, p.data(), out);
        if (status == 0) *done = 1;
        return status;
    }

    // Coupled fits by the mean gap.
    const Bsf& sa = surf[a];
    // Without side B, surface a is passed in its place, and useB tells the fit to ignore it.
    const Bsf& sb = useB ? surf[b] : surf[a];
    int found = 0;
    double err = 0.0;
    Bcv fit;
    // Example with t = 0.01: g = 0.005 runs the constrained coupled fit with accuracy {0.001,
    // tol[1]}. g = 0.05 with maxdeformtol = 0.1 runs the plain coupled fit with 0.001. g = 0.5
    // makes no coupled fit.
    if (g <= t) {
        const double acc[2] = {0.1 * t, tol[1]};
        const int status = cagdFairCoupleConBcv(m, p.data(), useA, uvA.data(), sa, useB, uvB.data(),
                                                sb, s0, acc, &fit, &found, &err);
        traceReal("maxerr1=", err);
        if (status != 0) return status;
    } else if (g < maxdeformtol) {
        const int status = cagdFairCoupleBcv(m, p.data(), useA, uvA.data(), sa, useB, uvB.data(),
                                             sb, s0, 0.1 * t, &fit, &found, &err);
        traceReal("maxerr3=", err);
        if (status != 0) {
            cagdFreBcv(&fit);
            return status;
        }
    } else {
        traceInt("**nogen_curve=", k);
    }
    // A found fit replaces whatever out held. Otherwise, including the no-fit case, the simple
    // fair fit through the points is tried, and done is set only when it reports d2 > 0.
    if (found) {
        cagdFreBcv(out);
        *out = std::move(fit);
        *done = 1;
        return 0;
    }
    cagdFreBcv(&fit);

    // Fallback.
    int d2 = 0;
    double e = 0.0;
    const int status = cagdFairSimpleBcv(m, p.data(), tol, out, &d2, &e);
    if (status != 0) return status;
    if (d2 > 0) *done = 1;
    traceInt("*recovering=", d2);
    traceReal("*maxerr=", e);
    return 0;
}

// Moves the vertices of constraint line k evenly over curve c's parameter range.
static void spreadVertices(const Bcv& c, int k, ConSurf* con) {
    const int cnt = con->lineCount[static_cast<Size>(k)];
    if (cnt < 2) return;
    // Example: five vertices on the breakpoint range 0..2 go to parameters 0, 0.5, 1, 1.5 and 2. A
    // failed evaluation leaves its vertex where it was, and fewer than two vertices are never
    // moved, which avoids dividing by zero.
    const double t0 = c.brk[0], t1 = c.brk[static_cast<Size>(c.nsgm)];
    for (int q = 0; q < cnt; q++) {
        const int j = con->lineStart[static_cast<Size>(k)] + q;
        const Size v = static_cast<Size>(con->pntVrtx[static_cast<Size>(j)]);
        double x[3];
        if (cagdEvalBcv(c, t0 + q * (t1 - t0) / (cnt - 1), x) != 0) continue;
        for (int d = 0; d < 3; d++) con->vrtxXyz[3 * v + static_cast<Size>(d)] = x[d];
    }
}

// Re-projects every point of the made surfaces' constraint lines from its parameters.
static void refreshFeet(int n, const int* made, const Bsf* surf, ConSurf* con) {
    for (int k = 0; k < con->nlineUsed; k++) {
        const int s = con->lineSurf[static_cast<Size>(k)];
        if (s < 1 || s > n || made[s] == 0 || !lineInRecord(*con, k)) continue;
        const int st = con->lineStart[static_cast<Size>(k)];
        for (int j = st; j < st + con->lineCount[static_cast<Size>(k)]; j++) {
            const Size sj = static_cast<Size>(j);
            const Size v = static_cast<Size>(con->pntVrtx[sj]);
            double uv[2] = {con->pntUv[2 * sj], con->pntUv[2 * sj + 1]}, foot[3];
            if (cagdProjPntBsf(surf[s], &con->vrtxXyz[3 * v], uv, foot) != 0) continue;
            for (int d = 0; d < 3; d++) con->pntXyz[3 * sj + static_cast<Size>(d)] = foot[d];
            con->pntUv[2 * sj] = uv[0];
            con->pntUv[2 * sj + 1] = uv[1];
        }
    }
}

int srfit2GenBoundCurve(int n, const int* made, const Bsf* surf, double maxdeformtol,
                        const double tol[2], ConSurf* con, BrepModel* topo) {
    TraceFrame trace(kTraceCurve, "srfit2GenBoundCurve");
    int k = 0;
    // Only faces up to n and up to the model's face count are walked, and of those only made ones.
    for (int i = 1; i <= n && i <= topo->faces.num; i++) {
        if (made[i] == 0) continue;
        const BrepFace& face = topo->faces.entries[static_cast<Size>(i)];
        for (int li = 0; li < face.nloop && li < static_cast<int>(face.loop.size()); li++) {
            const int lp = face.loop[static_cast<Size>(li)];
            if (lp <= 0 || lp > topo->loops.num) continue;
            const BrepLoop& loop = topo->loops.entries[static_cast<Size>(lp)];
            for (int u = 0; u < loop.nline && u < static_cast<int>(loop.line.size()) &&
                            u < static_cast<int>(loop.sense.size());
                 u++) {
                const int ln = loop.line[static_cast<Size>(u)];
                if (ln < 1 || ln > topo->lines.num) continue;
                BrepLine& line = topo->lines.entries[static_cast<Size>(ln)];
                const int sense = loop.sense[static_cast<Size>(u)];
                // The uses that carry no constraint line have no number.
                if (sense == 0 || line.nedge == 0) continue;
                // The counter advances for every use that carries a constraint line, including
                // uses skipped below, so kk is the use's position in this walk order and is the
                // record line passed to the fit.
                const int kk = k++;
                // A line that already has a curve keeps it and its flag; any other line's flag is
                // cleared until a curve is stored.
                if (line.bcv) continue;
                line.flag = 0;
                if (line.snode < 1 || line.snode > topo->nodes.num || line.enode < 1 ||
                    line.enode > topo->nodes.num)
                    continue;
                // Closed lines, with both nodes on one vertex, and negative uses get no curve
                // here, so each line is built at most once, from its positive use.
                if (topo->nodes.entries[static_cast<Size>(line.snode)].vrtx ==
                        topo->nodes.entries[static_cast<Size>(line.enode)].vrtx ||
                    sense < 0)
                    continue;
                // A positive use must belong to the line's left face; otherwise the walk stops
                // with status 1, and curves already stored stay.
                if (line.lface != i) {
                    traceError(kTraceCurve, 1);
                    return 1;
                }
                if (kk >= con->nlineUsed) continue;
                // A right face outside 1..n makes the fit one-sided.
                const int b = line.rface >= 1 && line.rface <= n ? line.rface : 0;
                auto curve = std::make_unique<Bcv>();
                int done = 0;
                // Its status is not checked; only done and a non-empty curve decide whether the
                // line takes it.
                srfitCalcBoundCurve(kk, i, b, *con, made, surf, maxdeformtol, tol, &done,
                                    curve.get());
                if (done == 0 || curve->m == 0) {
                    cagdFreBcv(curve.get());
                    continue;
                }
                spreadVertices(*curve, kk, con);
                line.bcv = std::move(curve);
                line.flag = 1;
            }
        }
    }
    // This runs once after all lines, so the feet of points whose vertices spreadVertices moved
    // match them again; a failed projection keeps the old foot and parameters.
    refreshFeet(n, made, surf, con);
    return 0;
}

void boundCurveGapStatistics(int n, const int* made, const ConSurf& con, double tol,
                             double maxdeformtol, bool curveKind) {
    static const char* const kCurve[5] = {"<chkcnt_curve>=", "<errcnt_curve>=", "<errate_curve>=",
                                          "<avelen_curve>=", "<maxlen_curve>="};
    static const char* const kMiddle[5] = {
        "<chkcnt_middle>=", "<errcnt_middle>=", "<errate_middler>=", "<avelen_middle>=",
        "<maxlen_middle>="};
    // The middle statistics pass an empty limit; the curve statistics use maxdeformtol for every
    // surface.
    std::function<double(int)> limit;
    if (curveKind) limit = [maxdeformtol](int) { return maxdeformtol; };
    deformLogGapTotals(deformGapTotals(n, made, con, tol, limit), curveKind ? kCurve : kMiddle);
}

// The steps of the curve passes inside the caller's frame.
static int curveSteps(int n, const int* made, const Bsf* surf, double maxdeformtol,
                      const double tol[2], ConSurf* con, BrepModel* topo) {
    traceReal("maxdeformtol=", maxdeformtol);
    // Gaps are logged under the middle labels before the curves are built and under the curve
    // labels after; a failed build skips the second log.
    boundCurveGapStatistics(n, made, *con, tol[0], maxdeformtol, false);
    const int status = srfit2GenBoundCurve(n, made, surf, maxdeformtol, tol, con, topo);
    if (status != 0) {
        traceError(kTracePass, status);
        return status;
    }
    boundCurveGapStatistics(n, made, *con, tol[0], maxdeformtol, true);
    return 0;
}

// The shared body of the three curve passes.
static int curvePass(const char* name, int n, const int* made, const Bsf* surf, double maxdeformtol,
                     const double tol[2], ConSurf* con, BrepModel* topo) {
    TraceFrame trace(kTracePass, name);
    return curveSteps(n, made, surf, maxdeformtol, tol, con, topo);
}

// The three passes differ only in the trace frame's name.
int srfit3DeformBoundCurve(int n, const int* made, const Bsf* surf, double maxdeformtol,
                           const double tol[2], ConSurf* con, BrepModel* topo) {
    return curvePass("srfit3DeformBoundCurve", n, made, surf, maxdeformtol, tol, con, topo);
}

int srfit3DeformBoundCurveEx(int n, const int* made, const Bsf* surf, double maxdeformtol,
                             const double tol[2], ConSurf* con, BrepModel* topo) {
    return curvePass("srfit3DeformBoundCurveEx", n, made, surf, maxdeformtol, tol, con, topo);
}

int srfit3GenRegularCurve(int n, const int* made, const Bsf* surf, double maxdeformtol,
                          const double tol[2], ConSurf* con, BrepModel* topo) {
    return curvePass("srfit3GenRegularCurve", n, made, surf, maxdeformtol, tol, con, topo);
}

int srfit3DeformBoundCurveGx(int n, const int* made, const RegionProp* rprop,
                             const LocalPntSet* lps, const DeformCtrl* dctrl, Bsf* surf,
                             double maxdeformtol, double errtol, const double tol[2], ConSurf* con,
                             BrepModel* topo) {
    TraceFrame trace(kTracePass, "srfit3DeformBoundCurveGx");
    int status = curveSteps(n, made, surf, maxdeformtol, tol, con, topo);
    if (status == 0)
        status = srfit3DeformSurface1G(n, made, rprop, lps, dctrl, surf, made, errtol, tol, con);
    if (status != 0) traceError(kTracePass, status);
    return status;
}
