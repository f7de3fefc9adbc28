/*
 * Closes and fairs the model-space trim loops of the flagged trimmed surfaces.
 * srfit3CheckCloseBlop1 finds an open joint, and srfit3SetCloseBlop turns every curve to run head
 * to tail and moves each joint's two points to their midpoint. selectFlatJoints walks the loop and
 * skips a run of curves that leaves a joint at a sharp turn when a later curve continues the turn
 * more flatly. superReformBlop1 (level 1) only closes loops. superReformBlop2 (level 2) runs
 * fairLoop, which drops short curves (srfit3FairBlop1), selects flat joints (srfit3FairBlop2),
 * closes the result and writes it back through replaceLoop.
 */
#include "trim/loopfair.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "bspline/knots.h"
#include "bspline/queries.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kCheckCloseTrace = 26293;
static constexpr int kSetCloseTrace = 26290;
static constexpr int kLoopTrace = 26337;
static constexpr int kSelectTrace = 26328;

// The largest turn between consecutive curves that counts as a flat joint, in degrees.
static constexpr double kFlatAngle = 30.0;

// The first and the last control point of c (the origin for a curve without points).
static const double* firstPointOrOrigin(const Bcv& c) {
    // A curve without control points is measured from the origin, so its chord length is the
    // distance of its other end from the origin.
    static const double origin[3] = {0.0, 0.0, 0.0};
    return hasPoints(c) ? c.cp.data() : origin;
}
static const double* lastPointOrOrigin(const Bcv& c) {
    static const double origin[3] = {0.0, 0.0, 0.0};
    return hasPoints(c) ? c.cp.data() + 3 * at(c.ncp - 1) : origin;
}

static double chordLength(const Bcv& c) {
    return mathDistPntPnt(firstPointOrOrigin(c), lastPointOrOrigin(c));
}

// The unit chord direction of c (zero for a chord shorter than the guard).
static void chordDirection(const Bcv& c, double d[3]) {
    const double* a = firstPointOrOrigin(c);
    const double* b = lastPointOrOrigin(c);
    for (int k = 0; k < 3; k++) d[k] = b[k] - a[k];
    mathVecNormalize3(d);
}

// The angle in degrees between the chord directions of a and b (0 when their dot product is 1 or
// more).
static double chordAngle(const Bcv& a, const Bcv& b) {
    double da[3], db[3];
    chordDirection(a, da);
    chordDirection(b, db);
    const double dot = mathVecDot3(da, db);
    // A dot product rounded to 1 or above would put acos out of its domain; clamping at -1 does
    // the same at the other end. For example, perpendicular chords give dot 0 and 90 degrees.
    if (dot >= 1.0) return 0.0;
    return std::acos(std::max(dot, -1.0)) * 180.0 / std::numbers::pi;
}

// Whether the curve can be closed and turned round: a degree, points, segments and arrays that
// hold its counts.
static bool usableCurve(const Bcv& c) {
    // Every array must be as long as its count says, because flipping and closing index the knots,
    // breakpoints, multiplicities and weights by those counts.
    return c.m != 0 && c.ncp > 0 && c.nsgm > 0 && hasPoints(c) && c.nknot > 0 &&
           c.knot.size() >= at(c.nknot) && c.brk.size() >= at(c.nsgm + 1) &&
           c.mlt.size() >= at(c.nsgm + 1) && (c.nwgt == 0 || c.wgt.size() >= at(c.nwgt));
}

int srfit3CheckCloseBlop1(int n, const Bcv* curves, const double tol[2], int* open) {
    TraceFrame frame(kCheckCloseTrace, "srfit3CheckCloseBlop1");
    *open = 0;
    // The joint at k pairs the end of curve k-1 with the start of curve k, and k = 0 wraps to
    // curve n-1. The first gap above tol[0] ends the scan, and a curve without points counts as a
    // gap. The status is 0 in every case.
    for (int k = 0; k < n; k++) {
        const Bcv& prev = curves[k == 0 ? n - 1 : k - 1];
        const Bcv& cur = curves[k];
        if (!hasPoints(prev) || !hasPoints(cur) ||
            mathDistPntPnt(lastPointOrOrigin(prev), firstPointOrOrigin(cur)) > tol[0]) {
            *open = 1;
            return 0;
        }
    }
    return 0;
}

int srfit3SetCloseBlop(int n, Bcv* curves) {
    TraceFrame frame(kSetCloseTrace, "srfit3SetCloseBlop");
    if (n <= 0) return 0;
    for (int k = 0; k < n; k++) {
        // Every curve is checked before any is changed, so this failure leaves the loop untouched;
        // a later flip failure can leave some curves already flipped.
        if (!usableCurve(curves[k])) {
            traceError(kSetCloseTrace, 1);
            return 1;
        }
    }
    // The running point: the end of the last curve nearest to an end of the first one.
    const Bcv& last = curves[n - 1];
    const Bcv& first = curves[0];
    const double* ends[4][2] = {{lastPointOrOrigin(last), firstPointOrOrigin(first)},
                                {lastPointOrOrigin(last), lastPointOrOrigin(first)},
                                {firstPointOrOrigin(last), firstPointOrOrigin(first)},
                                {firstPointOrOrigin(last), lastPointOrOrigin(first)}};
    // Of the four pairings of the last curve's ends with the first curve's ends, the closest wins.
    // On a tie the earlier pairing is kept, and running starts at the last curve's end of that
    // pairing.
    int best = 0;
    double bestDist = mathDistPntPnt(ends[0][0], ends[0][1]);
    for (int k = 1; k < 4; k++) {
        const double d = mathDistPntPnt(ends[k][0], ends[k][1]);
        if (d < bestDist) {
            best = k;
            bestDist = d;
        }
    }
    double running[3];
    std::copy(ends[best][0], ends[best][0] + 3, running);

    for (int k = 0; k < n; k++) {
        Bcv& c = curves[k];
        // A curve whose start is strictly nearer the running point already runs forward, and its
        // end becomes the new running point. At equal distances the curve is flipped.
        if (mathDistPntPnt(firstPointOrOrigin(c), running) <
            mathDistPntPnt(lastPointOrOrigin(c), running)) {
            std::copy(lastPointOrOrigin(c), lastPointOrOrigin(c) + 3, running);
            continue;
        }
        // The start is copied before the flip because after cagdFlipBcv it becomes the curve's
        // end, the point the next curve must meet.
        std::copy(firstPointOrOrigin(c), firstPointOrOrigin(c) + 3, running);
        if (cagdFlipBcv(c, &c) != 0) {
            traceError(kSetCloseTrace, 1);
            return 1;
        }
    }
    // Both points of every joint to their midpoint.
    for (int k = 0; k < n; k++) {
        // This runs after orientation, so the pair averaged is the true joint. For example, an end
        // at (0,0,0) and a start at (0.2,0,0) both become (0.1,0,0). With n = 1 the curve's own
        // two ends are joined.
        Bcv& prev = curves[k == 0 ? n - 1 : k - 1];
        Bcv& cur = curves[k];
        double* a = prev.cp.data() + 3 * at(prev.ncp - 1);
        double* b = cur.cp.data();
        for (int d = 0; d < 3; d++) {
            const double mid = (a[d] + b[d]) * 0.5;
            a[d] = mid;
            b[d] = mid;
        }
    }
    return 0;
}

// The flat-joint selection shared by srfit3FairBlop3 and srfit3FairBlop2: the indices of the
// curves taken, in the order taken. Writes its trace lines under the caller's frame.
static void selectFlatJoints(int n, const Bcv* curves, double tol, std::vector<int>* chosen) {
    chosen->clear();
    traceInt("numcv=", n);
    if (n <= 0) return;
    // The walk starts after the first joint whose two curves both have chords longer than tol. For
    // example, with chords 0, 5 and 5 the first such joint is at j = 2, so b = 1. When no joint
    // qualifies, b stays at n-1.
    int b = n - 1;
    for (int j = 0; j < n; j++) {
        const int a = j == 0 ? n - 1 : j - 1;
        if (chordLength(curves[a]) > tol && chordLength(curves[j]) > tol) {
            b = a;
            break;
        }
    }
    traceInt("mcurve=", b);

    std::vector<unsigned char> processed(at(n), 0);
    for (int round = 0; round < n; round++) {
        const int p = (b + 1) % n;
        traceInt("scurve=", p);
        // The walk ends when the successor was already taken or skipped, or after n rounds; each
        // round takes exactly one curve.
        if (processed[at(p)] != 0) break;
        const double theta = chordAngle(curves[b], curves[p]);
        traceReal("len=",
                  mathDistPntPnt(lastPointOrOrigin(curves[b]), firstPointOrOrigin(curves[p])));
        traceReal("theta=", theta);
        int next = p;
        if (theta > kFlatAngle) {
            // A detour may start at p: look ahead for a curve that starts where b ends.
            traceInt("ibind=", 1);
            traceReal("fixang=", theta / 2.0);
            // A candidate must turn from b by at most half the sharp angle and by no more than the
            // best so far. For example, with theta 50 the bar is 25, and a candidate at 10 wins.
            // The look-ahead stops at the first processed curve.
            double bestAngle = theta / 2.0;
            int count = 1;
            const int reach = std::max(1, n / 2);
            for (int off = 1; off <= reach; off++) {
                const int l = (p + off) % n;
                if (processed[at(l)] != 0) break;
                const double d =
                    mathDistPntPnt(firstPointOrOrigin(curves[l]), lastPointOrOrigin(curves[b]));
                if (d > tol) continue;
                count += 1;
                traceInt("ibind=", count);
                traceReal("len=", d);
                const double angle = chordAngle(curves[l], curves[b]);
                if (angle <= bestAngle) {
                    next = l;
                    bestAngle = angle;
                    traceInt("icurve=", l);
                    traceReal("thetawk=", angle);
                }
            }
            // The curves from p up to the chosen one are marked processed and never taken; when no
            // candidate qualifies, next stays p and nothing is skipped.
            for (int q = p; q != next; q = (q + 1) % n) processed[at(q)] = 1;
        }
        traceInt("*ii=", round);
        traceInt("*scurve=", next);
        processed[at(next)] = 1;
        chosen->push_back(next);
        b = next;
    }
}

int srfit3FairBlop3(int n, const Bcv* curves, double tol, unsigned char* keep) {
    TraceFrame frame(kSelectTrace, "srfit3FairBlop3");
    // keep must hold n entries; only the curves selectFlatJoints takes get 1.
    for (int k = 0; k < n; k++) keep[k] = 0;
    std::vector<int> chosen;
    selectFlatJoints(n, curves, tol, &chosen);
    for (int k : chosen) keep[k] = 1;
    return 0;
}

int srfit3FairBlop2(int n, const Bcv* curves, double bloptol, int* change, int* nnew,
                    std::vector<Bcv>* out) {
    TraceFrame frame(kSelectTrace, "srfit3FairBlop2");
    std::vector<int> chosen;
    selectFlatJoints(n, curves, bloptol, &chosen);
    out->assign(chosen.size(), Bcv{});
    for (std::size_t k = 0; k < chosen.size(); k++) (*out)[k] = curves[chosen[k]];
    *nnew = static_cast<int>(chosen.size());
    *change = *nnew < n ? 1 : 0;
    traceInt("numcv=", n);
    traceInt("newnumcv=", *nnew);
    return 0;
}

int srfit3FairBlop1(int n, const Bcv* curves, double bloptol, const double tol[2], int* nkept,
                    std::vector<Bcv>* kept) {
    TraceFrame frame(kLoopTrace, "srfit3FairBlop1");
    kept->clear();
    for (int k = 0; k < n; k++) {
        // A curve is kept when its chord is at least bloptol. The status of the closing check is
        // not read, and a loop left with no curves returns 0 without closing.
        if (chordLength(curves[k]) >= bloptol) kept->push_back(curves[k]);
    }
    *nkept = static_cast<int>(kept->size());
    traceInt("numgap=", n - *nkept);
    if (*nkept == 0) return 0;
    int open = 0;
    srfit3CheckCloseBlop1(*nkept, kept->data(), tol, &open);
    if (open == 0) return 0;
    traceInt("openflg=", 1);
    const int status = srfit3SetCloseBlop(*nkept, kept->data());
    if (status != 0) traceError(kLoopTrace, status);
    return status;
}

// Copies of the loop's model-space curves; false when the loop holds fewer curves than n3d.
static bool loopCurves(const Blop& loop, std::vector<Bcv>* curves) {
    curves->clear();
    // A negative n3d, or fewer stored slots than n3d, makes the loop unusable for both levels.
    if (loop.n3d < 0 || loop.tbcv.size() < at(loop.n3d)) return false;
    for (int k = 0; k < loop.n3d; k++) curves->push_back(loop.tbcv[at(k)].bcv);
    return true;
}

// Replaces the loop's model-space curves by copies of curves.
static void replaceLoop(const std::vector<Bcv>& curves, Blop* loop) {
    for (LoopCurve& lc : loop->tbcv) cagdFreLoopCurve(&lc);
    loop->tbcv.assign(curves.size(), LoopCurve{});
    for (std::size_t k = 0; k < curves.size(); k++) {
        LoopCurve& lc = loop->tbcv[k];
        lc.bcv = curves[k];
        // para takes the curve's first and last breakpoint, or 0 when it has no breakpoints. The
        // parameter-space curves and nuv are left as they are.
        lc.para[0] = curves[k].brk.empty() ? 0.0 : curves[k].brk.front();
        lc.para[1] = curves[k].brk.empty() ? 0.0 : curves[k].brk[at(curves[k].nsgm)];
    }
    loop->n3d = static_cast<int>(curves.size());
}

// Level 1 on one loop: closes it when open. Returns false when it was open and could not be
// closed (or is not a complete loop).
static bool closeLoop(const double tol[2], Blop* loop) {
    std::vector<Bcv> curves;
    if (!loopCurves(*loop, &curves)) return false;
    int open = 0;
    srfit3CheckCloseBlop1(loop->n3d, curves.data(), tol, &open);
    // The stored loop is rewritten only when it was open and closing succeeded, so a failed close
    // leaves the loop as it was.
    if (open == 0) return true;
    traceInt("openflg=", 1);
    if (srfit3SetCloseBlop(loop->n3d, curves.data()) != 0) return false;
    replaceLoop(curves, loop);
    return true;
}

int superReformBlop1(int numsurf, const std::vector<unsigned char>& flags, int minnumcrv,
                     const double tol[2], std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kLoopTrace, "superReformBlop1");
    const int last =
        std::min({numsurf, static_cast<int>(flags.size()) - 1, static_cast<int>(tbsf->size()) - 1});
    for (int i = 1; i <= last; i++) {
        if (flags[at(i)] == 0) continue;
        TrimSurface& t = (*tbsf)[at(i)];
        // An outer loop with fewer than minnumcrv curves, or one that cannot be closed, makes the
        // surface's inner loops be passed over too. The inner count is capped by the stored array.
        if (t.outer.n3d < minnumcrv) continue;
        if (!closeLoop(tol, &t.outer)) continue;
        const int ninner = std::min(t.ninner, static_cast<int>(t.inner.size()));
        for (int k = 0; k < ninner; k++) {
            traceText("loop=", "Inner");
            Blop& loop = t.inner[at(k)];
            if (loop.n3d < minnumcrv) continue;
            closeLoop(tol, &loop);
        }
    }
    return 0;
}

// Level 2 on one loop (under the frame "srfit3FairBlop"). *status receives the status of the
// fairing; returns false when the fairing failed (the loop is then unchanged).
static bool fairLoop(int minnumcrv, double bloptol, const double tol[2], const char* label,
                     int number, Blop* loop, int* status) {
    TraceFrame frame(kLoopTrace, "srfit3FairBlop");
    *status = 0;
    std::vector<Bcv> curves;
    if (!loopCurves(*loop, &curves)) {
        *status = 1;
        traceError(kLoopTrace, 1);
        return false;
    }
    const int old = loop->n3d;
    int nkept = 0;
    std::vector<Bcv> kept;
    *status = srfit3FairBlop1(old, curves.data(), bloptol, tol, &nkept, &kept);
    if (*status != 0) return false;
    // When too few curves survive the length filter, the loop is left unchanged and this still
    // counts as success.
    if (nkept < minnumcrv) return true;

    int change = 0;
    int nnew = 0;
    std::vector<Bcv> fresh;
    srfit3FairBlop2(nkept, kept.data(), bloptol, &change, &nnew, &fresh);
    // Closing a large enough selection forces change to 1, so such a loop is written back even
    // when no curve was dropped.
    if (nnew >= minnumcrv) {
        *status = srfit3SetCloseBlop(nnew, fresh.data());
        if (*status != 0) return false;
        change = 1;
    }
    if (change == 1) {
        replaceLoop(fresh, loop);
        traceInt(label, number);
        // numcv reports the count before short curves were dropped, not the count handed to the
        // selection.
        traceInt("numcv=", old);
        traceInt("newnumcv=", nnew);
    }
    return true;
}

int superReformBlop2(int numsurf, const std::vector<unsigned char>& flags, int minnumcrv,
                     double bloptol, const double tol[2], std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kLoopTrace, "superReformBlop2");
    const int last =
        std::min({numsurf, static_cast<int>(flags.size()) - 1, static_cast<int>(tbsf->size()) - 1});
    int result = 0;
    // result holds the status of the most recent fairLoop call, so a later successful loop
    // overwrites an earlier failure status.
    for (int i = 1; i <= last; i++) {
        if (flags[at(i)] == 0) continue;
        TrimSurface& t = (*tbsf)[at(i)];
        if (t.outer.n3d < minnumcrv) continue;
        if (!fairLoop(minnumcrv, bloptol, tol, "*fair_blop=", i, &t.outer, &result)) continue;
        const int ninner = std::min(t.ninner, static_cast<int>(t.inner.size()));
        for (int k = 0; k < ninner; k++) {
            traceText("loop=", "Inner");
            Blop& loop = t.inner[at(k)];
            if (loop.n3d < minnumcrv) continue;
            fairLoop(minnumcrv, bloptol, tol, "*fair_ic=", k, &loop, &result);
        }
    }
    return result;
}
