/*
 * Checks and measures loops of curves, each curve used over its parameter range para, and finds
 * places where two curves come close. cagdCheckBlop validates the counts and the end-point gaps,
 * cagdCheckJointBlop looks at each joint for a spot where the curves on either side come near
 * again away from the joint, and cagdCalcPropBlop samples the loop for its centre, area and
 * normal. The near-pair search samples a grid of parameter pairs and hands the best pair to
 * cagzXrsPairBcv, a damped Newton iteration that closes the gap between the two curves projected
 * on a coordinate plane. A failing cagdEvalBcv status is returned at once.
 */
#include "bspline/loopcheck.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/queries.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

namespace {

// kXrsTrace is the trace number of the intersection; kMaxLoopCount bounds the curve count of a
// loop and the point, segment and knot counts of each curve.
constexpr int kXrsTrace = 190502;
constexpr int kMaxLoopCount = 4096;

}  // namespace

// True when the loop holds at least n3d curves.
static bool hasCurves(const Blop& loop) {
    return loop.n3d >= 0 && loop.tbcv.size() >= static_cast<size_t>(loop.n3d);
}

static bool curveSizeOk(const Bcv& c) {
    // Only the counts and the control-point array are checked; the degree may be 0 .. 256 and a
    // curve needs at least one point.
    if (c.m < 0 || c.m > 256) return false;
    if (c.ncp < 1 || c.ncp > kMaxLoopCount) return false;
    if (c.nsgm < 0 || c.nsgm > kMaxLoopCount) return false;
    if (c.nknot < 0 || c.nknot > kMaxLoopCount) return false;
    return c.cp.size() >= 3 * static_cast<size_t>(c.ncp);
}

int cagdCheckBlop(const Blop& loop, const double tol[2]) {
    // The stages run in order and the first failure gives the status: the loop's own fields (1),
    // every curve's sizes (2), each curve's end-to-end distance (3), then the joints (4); no end
    // point is read until every curve has passed the size check.
    if ((loop.close != 0 && loop.close != 1) || loop.n3d < 1 || loop.n3d > kMaxLoopCount ||
        !hasCurves(loop)) {
        return 1;
    }
    const int n = loop.n3d;
    for (int i = 0; i < n; i++) {
        if (!curveSizeOk(loop.tbcv[i].bcv)) return 2;
    }
    for (int i = 0; i < n; i++) {
        const Bcv& c = loop.tbcv[i].bcv;
        // A curve whose first and last points lie within tol[0] of each other is rejected, so no
        // single curve may be closed or collapsed.
        if (mathDistPntPnt(firstPoint(c), lastPoint(c)) < tol[0]) return 3;
    }
    for (int i = 0; i < n; i++) {
        // Curve i joins curve i - 1 and curve 0 joins curve n - 1, so the loop is checked as
        // closed whatever its close flag says.
        const Bcv& prev = loop.tbcv[(i + n - 1) % n].bcv;
        const Bcv& next = loop.tbcv[i].bcv;
        if (mathDistPntPnt(lastPoint(prev), firstPoint(next)) > tol[0]) return 4;
    }
    return 0;
}

int cagdCheckJointBlop(const Blop& loop, const double tol[2], int* flag, int* index) {
    *flag = 0;
    *index = -1;
    if (!hasCurves(loop)) return 1;
    const int n = loop.n3d;
    // With fewer than three curves no joint is examined and the flag stays 0.
    if (n < 3) return 0;
    for (int i = 0; i < n; i++) {
        const LoopCurve& ci = loop.tbcv[i];
        const LoopCurve& cp = loop.tbcv[(i + n - 1) % n];
        const double si = ci.para[0];
        const double li = ci.para[1] - ci.para[0];
        // ep and lp are the end and length of the previous curve's range; w and v below are the
        // distances the two curves cover in the 1 % of their ranges next to the joint.
        const double ep = cp.para[1];
        const double lp = cp.para[1] - cp.para[0];
        double p0[3], p1[3], q0[3], q1[3];
        int status = cagdEvalBcv(ci.bcv, si, p0);
        if (status == 0) status = cagdEvalBcv(ci.bcv, si + 0.01 * li, p1);
        if (status == 0) status = cagdEvalBcv(cp.bcv, ep, q0);
        if (status == 0) status = cagdEvalBcv(cp.bcv, ep - 0.01 * lp, q1);
        if (status != 0) return status;
        const double w = mathDistPntPnt(p0, p1);
        const double v = mathDistPntPnt(q0, q1);
        // The search stays off the joint: curve i from 1 % to 49 % of its range, the previous
        // curve from 51 % to 99 %; e.g. para = [0, 10] gives ra = [0.1, 4.9]. The larger of w and
        // v is the distance below which a sample pair counts as near.
        const double ra[2] = {si + 0.01 * li, si + 0.49 * li};
        const double rb[2] = {ep - 0.49 * lp, ep - 0.01 * lp};
        int found = 0;
        double r = 0.0, s = 0.0;
        status = cagdCalcNearPairBcv(ci.bcv, ra, cp.bcv, rb, w > v ? w : v, tol, &found, &r, &s);
        if (status != 0) return status;
        // The first joint with a near pair ends the search; index names curve i, whose start meets
        // the previous curve.
        if (found != 0) {
            *flag = 1;
            *index = i;
            return 0;
        }
    }
    return 0;
}

// Centre of the loop when its chords all vanish: the mean of the curve starts.
static int meanOfStarts(const Blop& loop, double centre[3]) {
    const int n = loop.n3d;
    for (int i = 0; i < n; i++) {
        double p[3];
        const int status = cagdEvalBcv(loop.tbcv[i].bcv, loop.tbcv[i].para[0], p);
        if (status != 0) return status;
        // Adds into centre, so centre must be zero on entry, as cagdCalcPropBlop leaves it.
        for (int k = 0; k < 3; k++) centre[k] += p[k] / n;
    }
    return 0;
}

int cagdCalcPropBlop(const Blop& loop, double centre[3], double* area, double normal[3]) {
    for (int k = 0; k < 3; k++) centre[k] = normal[k] = 0.0;
    *area = 0.0;
    // The outputs are zeroed before this check, so they read zero on every early return.
    if (loop.n3d < 1 || !hasCurves(loop)) return 5;
    const int n = loop.n3d;
    std::vector<double> chord(static_cast<size_t>(n));
    double total = 0.0;
    for (int j = 0; j < n; j++) {
        const LoopCurve& c = loop.tbcv[j];
        double p[3], q[3];
        int status = cagdEvalBcv(c.bcv, c.para[0], p);
        if (status == 0) status = cagdEvalBcv(c.bcv, c.para[1], q);
        if (status != 0) return status;
        chord[j] = mathDistPntPnt(p, q);
        total += chord[j];
    }
    // A total chord of zero gives no sampling step: centre becomes the mean of the curve starts,
    // area and normal stay zero and the status is 4.
    if (total <= 1e-100) {
        const int status = meanOfStarts(loop, centre);
        return status != 0 ? status : 4;
    }
    // About five samples per curve on average, shared in proportion to chord length with at least
    // two each; e.g. chords 3 and 1 give step 0.4 and counts 8 and 3, 11 samples in all.
    const double step = total / (5.0 * n);
    std::vector<int> count(static_cast<size_t>(n));
    int nsample = 0;
    for (int j = 0; j < n; j++) {
        const int k = static_cast<int>(std::trunc(chord[j] / step)) + 1;
        count[j] = k > 2 ? k : 2;
        nsample += count[j];
    }
    // Samples of every curve from its start, its end left to the next curve's start.
    std::vector<double> pts;
    pts.reserve(3 * static_cast<size_t>(nsample));
    for (int j = 0; j < n; j++) {
        const LoopCurve& c = loop.tbcv[j];
        const double h = (c.para[1] - c.para[0]) / count[j];
        for (int m = 0; m < count[j]; m++) {
            double p[3];
            const int status = cagdEvalBcv(c.bcv, c.para[0] + m * h, p);
            if (status != 0) return status;
            pts.insert(pts.end(), p, p + 3);
        }
    }
    for (int i = 0; i < nsample; i++) {
        for (int k = 0; k < 3; k++) centre[k] += pts[3 * static_cast<size_t>(i) + k];
    }
    for (int k = 0; k < 3; k++) centre[k] /= nsample;

    double nv[3] = {0.0, 0.0, 0.0};
    // Each curve is walked again from start to end and the cross products of consecutive samples,
    // taken from centre, are summed: half the norm of the sum is the vector area of the sampled
    // polygon and its direction the normal by the right-hand rule along the loop. When every curve
    // end meets the next start the polygon is closed and the sum does not depend on centre.
    for (int j = 0; j < n; j++) {
        const LoopCurve& c = loop.tbcv[j];
        const double h = (c.para[1] - c.para[0]) / count[j];
        double prev[3];
        int status = cagdEvalBcv(c.bcv, c.para[0], prev);
        if (status != 0) return status;
        for (int m = 1; m <= count[j]; m++) {
            double cur[3];
            status = cagdEvalBcv(c.bcv, c.para[0] + m * h, cur);
            if (status != 0) return status;
            const double a[3] = {prev[0] - centre[0], prev[1] - centre[1], prev[2] - centre[2]};
            const double b[3] = {cur[0] - centre[0], cur[1] - centre[1], cur[2] - centre[2]};
            nv[0] += a[1] * b[2] - a[2] * b[1];
            nv[1] += a[2] * b[0] - a[0] * b[2];
            nv[2] += a[0] * b[1] - a[1] * b[0];
            for (int k = 0; k < 3; k++) prev[k] = cur[k];
        }
    }
    *area = mathVecNorm(3, nv) / 2.0;
    for (int k = 0; k < 3; k++) normal[k] = nv[k];
    mathVecNormalize3(normal);
    return 0;
}

int cagdCalcNearPairBcv(const Bcv& a, const double ra[2], const Bcv& b, const double rb[2],
                        double threshold, const double tol[2], int* found, double* r, double* s) {
    *found = 0;
    double a0[3], a1[3], b0[3], b1[3];
    int status = cagdEvalBcv(a, ra[0], a0);
    if (status == 0) status = cagdEvalBcv(a, ra[1], a1);
    if (status == 0) status = cagdEvalBcv(b, rb[0], b0);
    if (status == 0) status = cagdEvalBcv(b, rb[1], b1);
    if (status != 0) return status;
    const double la = mathDistPntPnt(a0, a1);
    const double lb = mathDistPntPnt(b0, b1);
    // When both pieces have zero chord there is no grid; found stays 0 and r and s are left as
    // they were.
    if (la + lb <= 1e-100) return 0;
    // About 128 intervals are shared between the pieces by chord length; e.g. la = 3, lb = 1 gives
    // step 1/32, na = 97, nb = 33. A piece a shorter than one step ends the search.
    const double step = (la + lb) / 128.0;
    const int na = static_cast<int>(std::trunc(la / step)) + 1;
    const int nb = static_cast<int>(std::trunc(lb / step)) + 1;
    if (na <= 1) return 0;

    // Only inner grid parameters are sampled, not the range ends, and a pair counts only when
    // nearer than threshold; r and s receive the nearest pair.
    double best = threshold;
    bool have = false;
    for (int i = 1; i <= na - 1; i++) {
        const double ta = ra[0] + i * (ra[1] - ra[0]) / na;
        double pa[3];
        status = cagdEvalBcv(a, ta, pa);
        if (status != 0) return status;
        for (int j = 1; j <= nb - 1; j++) {
            const double tb = rb[0] + j * (rb[1] - rb[0]) / nb;
            double pb[3];
            status = cagdEvalBcv(b, tb, pb);
            if (status != 0) return status;
            const double d = mathDistPntPnt(pa, pb);
            if (d < best) {
                best = d;
                *r = ta;
                *s = tb;
                have = true;
            }
        }
    }
    if (!have) return 0;

    // The plane across which the two pieces' chords are most spread.
    double da[3], db[3];
    for (int k = 0; k < 3; k++) {
        da[k] = lastPoint(a)[k] - firstPoint(a)[k];
        db[k] = lastPoint(b)[k] - firstPoint(b)[k];
    }
    mathVecNormalize3(da);
    mathVecNormalize3(db);
    // The largest absolute component of the chords' cross product picks the coordinate plane to
    // project on: x gives code 2 (y, z), y gives 3 (z, x), z gives 1 (x, y). Parallel chords give
    // a zero product and keep code 1.
    const double nv[3] = {std::fabs(da[1] * db[2] - da[2] * db[1]),
                          std::fabs(da[2] * db[0] - da[0] * db[2]),
                          std::fabs(da[0] * db[1] - da[1] * db[0])};
    int plane = 1;
    if (nv[0] != 0.0 || nv[1] != 0.0 || nv[2] != 0.0) {
        int big = 0;
        for (int k = 1; k < 3; k++) {
            if (nv[k] > nv[big]) big = k;
        }
        const int codes[3] = {2, 3, 1};
        plane = codes[big];
    }

    // Newton may move over each curve's whole breakpoint range, fa and fb, but a result counts
    // only when it lies inside the search ranges ra and rb, taken in either order.
    const double fa[2] = {a.brk.front(), a.brk[static_cast<size_t>(a.nsgm)]};
    const double fb[2] = {b.brk.front(), b.brk[static_cast<size_t>(b.nsgm)]};
    int xfound = 0;
    double pa[3], pb[3];
    const double r0 = *r;
    const double s0 = *s;
    status = cagzXrsPairBcv(plane, a, b, fa, fb, r0, s0, tol, &xfound, r, s, pa, pb);
    if (status != 0) return status;
    const double alo = std::fmin(ra[0], ra[1]), ahi = std::fmax(ra[0], ra[1]);
    const double blo = std::fmin(rb[0], rb[1]), bhi = std::fmax(rb[0], rb[1]);
    if (xfound != 0 && *r >= alo && *r <= ahi && *s >= blo && *s <= bhi) *found = 1;
    return 0;
}

// The two coordinate indices of a plane code (1..6), or false for another code.
static bool planeAxes(int plane, int* i, int* j) {
    // Codes 4 .. 6 name the planes of codes 1 .. 3 with their two axes swapped.
    static const int first[6] = {0, 1, 2, 1, 2, 0};
    static const int second[6] = {1, 2, 0, 0, 1, 2};
    if (plane < 1 || plane > 6) return false;
    *i = first[plane - 1];
    *j = second[plane - 1];
    return true;
}

static void traceRanges(const double ra[2], const double rb[2], double r0, double s0) {
    traceRealArray("minmaxR=", ra, 2);
    traceRealArray("minmaxS=", rb, 2);
    traceReal("initR=", r0);
    traceReal("initS=", s0);
}

// Ends the intersection with a failure: the error line, the ranges once more, found 0.
static int xrsFailure(int status, const double ra[2], const double rb[2], double r0, double s0,
                      int* found) {
    // Callers store the last parameters in r and s before this, so a failure reports where the
    // iteration stopped.
    traceError(kXrsTrace, status);
    traceRanges(ra, rb, r0, s0);
    *found = 0;
    return status;
}

// The damping of a Newton step in pass k for tangents whose |1 - |cos|| is q.
static double damping(double q, int k) {
    // Near-parallel tangents (q below 0.3) take a step of 0.3 in passes 0 .. 2, 0.6 in passes 3 ..
    // 7 and a full step after; otherwise early passes are damped by q itself, e.g. q = 0.5 in pass
    // 1 gives half a step.
    if (q < 0.3) return k <= 2 ? 0.3 : (k <= 7 ? 0.6 : 1.0);
    return k <= 2 ? q : 1.0;
}

// Sets a parameter that left [lo - margin, hi + margin] back to the nearer range end.
static double keepInRange(double t, double lo, double hi, double margin) {
    // A parameter within margin of the range stays; beyond it, it goes to the nearer end, lo on a
    // tie; e.g. range [0, 1] with margin 0.01 sends 1.5 to 1 and keeps -0.005.
    if (t < lo - margin || t > hi + margin) return std::fabs(t - lo) <= std::fabs(t - hi) ? lo : hi;
    return t;
}

int cagzXrsPairBcv(int plane, const Bcv& a, const Bcv& b, const double ra[2], const double rb[2],
                   double r0, double s0, const double tol[2], int* found, double* r, double* s,
                   double pa[3], double pb[3]) {
    TraceFrame frame(kXrsTrace, "cagzXrsPairBcv");
    traceRanges(ra, rb, r0, s0);
    *r = 0.0;
    *s = 0.0;
    *found = 0;
    // r, s and found are cleared first so every exit, including a bad plane code (-1), leaves
    // defined values.
    int ix = 0, iy = 0;
    if (!planeAxes(plane, &ix, &iy)) return xrsFailure(-1, ra, rb, r0, s0, found);
    const double dtol = tol[0];
    const double ptol = tol[1];
    // Nudges of 0.1 % of each range step off points where a projected tangent vanishes or the
    // tangents are parallel; a moves forward and b backward.
    const double dr = 0.001 * (ra[1] - ra[0]);
    const double ds = 0.001 * (rb[1] - rb[0]);
    double tr = r0;
    double ts = s0;
    bool converged = false;
    double dis = 0.0;
    for (int k = 0; k < 16; k++) {
        int status = cagdEvalBcv(a, tr, pa);
        if (status == 0) status = cagdEvalBcv(b, ts, pb);
        if (status != 0) {
            *r = tr;
            *s = ts;
            return xrsFailure(status, ra, rb, r0, s0, found);
        }
        const double gap[2] = {pb[ix] - pa[ix], pb[iy] - pa[iy]};
        dis = mathVecNorm(2, gap);
        traceReal("dis=", dis);
        // Converged when the projected gap is under a tenth of tol[0]; only the two plane
        // coordinates count, not the third.
        if (dis < 0.1 * dtol) {
            converged = true;
            break;
        }
        double da[3], db[3];
        status = cagdEvalBcvD1(a, tr, da);
        if (status == 0) status = cagdEvalBcvD1(b, ts, db);
        if (status != 0) {
            *r = tr;
            *s = ts;
            return xrsFailure(status, ra, rb, r0, s0, found);
        }
        double ta[2] = {da[ix], da[iy]};
        double tb[2] = {db[ix], db[iy]};
        if (mathVecNorm(2, ta) < 1e-10) {
            tr += dr;
            continue;
        }
        if (mathVecNorm(2, tb) < 1e-10) {
            ts -= ds;
            continue;
        }
        double ua[2] = {ta[0], ta[1]};
        double ub[2] = {tb[0], tb[1]};
        mathVecNormalize2(ua);
        mathVecNormalize2(ub);
        const double c = ua[0] * ub[0] + ua[1] * ub[1];
        const double q = std::fabs(1.0 - std::fabs(c));
        // q is near 0 when the projected tangents are parallel and the linear system is
        // ill-conditioned; tol[1] sets that limit.
        if (q < ptol) {
            traceReal("pallel=", q);
            tr += dr;
            ts -= ds;
            continue;
        }
        const double damp = damping(q, k);
        // ta dr' - tb ds' = gap, solved by Cramer's rule.
        const double det = ta[0] * (-tb[1]) - (-tb[0]) * ta[1];
        if (std::fabs(det) < 1e-100) {
            *r = tr;
            *s = ts;
            return xrsFailure(1, ra, rb, r0, s0, found);
        }
        const double stepr = (gap[0] * (-tb[1]) - (-tb[0]) * gap[1]) / det;
        const double steps = (ta[0] * gap[1] - ta[1] * gap[0]) / det;
        tr += damp * stepr;
        ts += damp * steps;
        // A step may leave the range by up to ten times tol[0] before it is pulled back to the
        // nearer end.
        tr = keepInRange(tr, ra[0], ra[1], 10.0 * dtol);
        ts = keepInRange(ts, rb[0], rb[1], 10.0 * dtol);
    }
    // Without convergence, a gap under tol[0] at the last evaluation still counts; either way, a
    // result more than tol[0] outside its range is not reported as found.
    int flag = converged ? 1 : (dis < dtol ? 1 : 0);
    if (tr < ra[0] - dtol || tr > ra[1] + dtol || ts < rb[0] - dtol || ts > rb[1] + dtol) flag = 0;
    *found = flag;
    *r = tr;
    *s = ts;
    traceInt("nflag=", flag);
    traceReal("parfr=", tr);
    traceReal("parfs=", ts);
    return 0;
}
