/*
 * Level-1 binding. For each region-topology line, it finds the left face's loop curve running from
 * the line's start to its end and the right face's loop curve running the other way, which is
 * turned round. It tests whether the two curves pair over their whole length and measures the
 * largest gap between them. When that gap exceeds linetol, it replaces the longer curve with the
 * shorter one's shape moved onto the longer one's end points. The trimmed surfaces are the only
 * state shared between lines. Changes are made in place, line by line, so a line sees curves
 * already reshaped by earlier lines.
 */
#include "brep/bindone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "bspline/eval.h"
#include "bspline/knots.h"
#include "bspline/linecurve.h"
#include "bspline/project.h"
#include "bspline/queries.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

namespace {

const int kTraceBind = 26560;
const int kTraceTarget = 26561;
const int kTraceGap = 26562;
const int kTraceZone = 26563;
const int kTraceReform = 26564;

// Bounds on the sample count that sampleCurve derives from a curve's parameter span.
const int kMinSamples = 8;
const int kMaxSamples = 4096;

// The first and last breakpoints of a curve (0, 0 when it has none).
void range(const Bcv& c, double* t0, double* t1) {
    *t0 = 0.0;
    *t1 = 0.0;
    // A negative segment count, or a breakpoint array too short for it, leaves the range at 0, 0
    // instead of reading past the array.
    if (c.nsgm < 0 || c.brk.size() < static_cast<std::size_t>(c.nsgm) + 1) return;
    *t0 = c.brk[0];
    *t1 = c.brk[static_cast<std::size_t>(c.nsgm)];
}

double polygonLength(const Bcv& c) {
    double len = 0.0;
    // The status of cagd2CalcFormPropBcv is not checked.
    cagd2CalcFormPropBcv(c, &len);
    return len;
}

// The loop of a trimmed surface numbered as the binding numbers them: 0 the outer loop, i the
// i-th inner loop; null when the surface has no such loop.
Blop* loopOf(TrimSurface* t, int loop) {
    // The outer loop is used only when nouter is exactly 1.
    if (loop == 0) return t->nouter == 1 ? &t->outer : nullptr;
    // The index is checked against both ninner and the inner array's size, so disagreeing counts
    // give null instead of an out-of-range read.
    if (loop < 0 || loop > t->ninner || static_cast<std::size_t>(loop) > t->inner.size())
        return nullptr;
    return &t->inner[static_cast<std::size_t>(loop - 1)];
}

// Searches the curves of one loop for the best one from `from` to `to` within distol.
void searchLoop(const Blop& lp, int loopno, const double from[3], const double to[3], double distol,
                double* best, int* found, int* loop, int* curve) {
    // Only the first n3d curves count, clamped to the array so a larger n3d cannot overrun it.
    const int n = std::min(lp.n3d, static_cast<int>(lp.tbcv.size()));
    for (int k = 0; k < n; k++) {
        const Bcv& c = lp.tbcv[static_cast<std::size_t>(k)].bcv;
        if (!hasPoints(c)) continue;
        const double d0 = mathDistPntPnt(firstPoint(c), from);
        const double d1 = mathDistPntPnt(lastPoint(c), to);
        // Both ends must lie within distol; one close end is not enough.
        if (d0 > distol || d1 > distol) continue;
        const double sum = d0 + d1;
        // The comparison is strict and best is shared across all loops of the surface, so ties
        // keep the earlier curve and the outer loop wins over inner ones.
        if (*found == 0 || sum < *best) {
            *best = sum;
            *found = 1;
            *loop = loopno;
            *curve = k;
        }
    }
}

// The two search variants: variant 1 a curve from p0 to p1 copied, variant 2 a curve from p1 to
// p0 turned round.
int extraTargetCurve(bool flip, const char* name, const double p0[3], const double p1[3],
                     const TrimSurface& t, int* found, int* loop, int* curve, Bcv* out) {
    TraceFrame frame(kTraceTarget, name);
    *found = 0;
    *loop = 0;
    *curve = 0;
    // Released first so that a failed search leaves *out empty.
    cagdFreBcv(out);
    // Example: ends 100 apart give distol 5; ends 10 apart give max(1, 0.5) = 1, so short lines
    // still get a tolerance of at least 1.
    const double distol = std::max(1.0, 0.05 * mathDistPntPnt(p0, p1));
    traceReal("distol=", distol);
    // The flipped variant looks for a curve running from p1 to p0, which is how the right face's
    // curve runs.
    const double* from = flip ? p1 : p0;
    const double* to = flip ? p0 : p1;
    // best is only read after *found has been set, so its starting value never decides a match.
    double best = 0.0;
    if (t.nouter == 1) searchLoop(t.outer, 0, from, to, distol, &best, found, loop, curve);
    const int ninner = std::min(t.ninner, static_cast<int>(t.inner.size()));
    for (int i = 0; i < ninner; i++)
        searchLoop(t.inner[static_cast<std::size_t>(i)], i + 1, from, to, distol, &best, found,
                   loop, curve);
    if (*found == 0) return 0;
    const Blop& lp = *loop == 0 ? t.outer : t.inner[static_cast<std::size_t>(*loop - 1)];
    const Bcv& c = lp.tbcv[static_cast<std::size_t>(*curve)].bcv;
    // Turned round so the result runs from p0 to p1 like the left face's curve, letting the two be
    // compared end to end.
    if (flip)
        cagdFlipBcv(c, out);
    else
        cagdCopyBcv(c, out);
    traceReal("minlen=", best);
    return 0;
}

// n sample parameters from t0 to t1 inclusive, n = trunc(t1 - t0) clamped to 8..4096, and the
// curve's points there. Returns 0 or the first failed evaluation's status.
int sampleCurve(const Bcv& c, double t0, double t1, std::vector<double>* par,
                std::vector<double>* pts) {
    const double span = t1 - t0;
    // Example: span 3 gives 8 samples, span 100.7 gives 100, span 5000 gives 4096, and a
    // non-finite span gives 8. n is at least 8, so n - 1 is never 0.
    int n = kMinSamples;
    if (std::isfinite(span) && span > kMinSamples)
        n = span >= kMaxSamples ? kMaxSamples : static_cast<int>(span);
    par->resize(static_cast<std::size_t>(n));
    pts->resize(3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) {
        // The last sample takes t1 exactly, so rounding in the step cannot leave it short of the
        // curve's end.
        const double t = i == n - 1 ? t1 : t0 + i * (span / (n - 1));
        (*par)[static_cast<std::size_t>(i)] = t;
        const int status = cagdEvalBcv(c, t, pts->data() + 3 * i);
        if (status != 0) return status;
    }
    return 0;
}

// One end of the shared zone of a and b (called for the start, then for the end). ia and ib are the
// indexes of the end samples of a and b; (ta, tb) are set to the zone ends and *gap to the
// distance at them. Returns 0 or the projection's status.
int zoneEnd(const Bcv& a, const Bcv& b, const std::vector<double>& pa,
            const std::vector<double>& pta, const std::vector<double>& pb,
            const std::vector<double>& ptb, std::size_t ia, std::size_t ib, double* ta, double* tb,
            double* gap) {
    // The b sample closest to a's end sample.
    std::size_t jb = 0;
    double best = 0.0;
    for (std::size_t j = 0; j < pb.size(); j++) {
        const double d = mathDistPntPnt(&ptb[3 * j], &pta[3 * ia]);
        // The first sample always seeds best, so jb is the index of the nearest b sample.
        if (j == 0 || d < best) {
            best = d;
            jb = j;
        }
    }
    // An a sample strictly closer to b's end sample takes over.
    bool fromA = false;
    std::size_t ja = 0;
    for (std::size_t j = 0; j < pa.size(); j++) {
        const double d = mathDistPntPnt(&pta[3 * j], &ptb[3 * ib]);
        // Strictly closer only: on a tie the end of a stays fixed and b is projected onto it.
        if (d < best) {
            best = d;
            ja = j;
            fromA = true;
        }
    }
    double foot[3];
    if (fromA) {
        // The nearest sample's parameter is the projection's start value.
        double t = pa[ja];
        // b's end sample is projected onto a, so the zone end moves along a while b keeps its end
        // parameter.
        const int status = cagdProjPntBcv(a, &ptb[3 * ib], &t, foot);
        if (status != 0) return status;
        *ta = t;
        *tb = pb[ib];
        *gap = mathDistPntPnt(foot, &ptb[3 * ib]);
    } else {
        double t = pb[jb];
        const int status = cagdProjPntBcv(b, &pta[3 * ia], &t, foot);
        if (status != 0) return status;
        *ta = pa[ia];
        *tb = t;
        *gap = mathDistPntPnt(foot, &pta[3 * ia]);
    }
    return 0;
}

int checkPairZone(const Bcv& a, const Bcv& b, double nodetol, double unittol, int* zone,
                  double zoneA[2], double zoneB[2], double lengths[2], double endgap[2]) {
    // A curve with m of 0 or without control points gives zone 0 with status 0.
    if (a.m == 0 || b.m == 0 || !hasPoints(a) || !hasPoints(b)) return 0;
    const double lenA = polygonLength(a);
    const double lenB = polygonLength(b);
    lengths[0] = lenA;
    lengths[1] = lenB;
    if (lenA < unittol || lenB < unittol) return 0;
    // Example: polygons 12 and 10 give 1.2 and go on; 16 and 10 give 1.6 and are rejected.
    const double curverate = std::max(lenA, lenB) / std::min(lenA, lenB);
    traceReal("curverate=", curverate);
    if (curverate > 1.5) return 0;
    const double endlen1 = mathDistPntPnt(firstPoint(a), lastPoint(a));
    const double endlen2 = mathDistPntPnt(firstPoint(b), lastPoint(b));
    // The chords are the denominators of the zone tests below, so near-zero chords are rejected
    // here.
    if (endlen1 < unittol || endlen2 < unittol) return 0;
    double a0, a1, b0, b1;
    range(a, &a0, &a1);
    range(b, &b0, &b1);
    double n = mathDistPntPnt(firstPoint(a), firstPoint(b));
    double o = mathDistPntPnt(lastPoint(a), lastPoint(b));
    // Both ends agreeing within nodetol pair the whole ranges without sampling or projection.
    if (n <= nodetol && o <= nodetol) {
        *zone = 1;
        zoneA[0] = a0;
        zoneA[1] = a1;
        zoneB[0] = b0;
        zoneB[1] = b1;
        endgap[0] = n;
        endgap[1] = o;
        return 0;
    }
    std::vector<double> pa, pta, pb, ptb;
    int status = sampleCurve(a, a0, a1, &pa, &pta);
    if (status == 0) status = sampleCurve(b, b0, b1, &pb, &ptb);
    if (status != 0) return status;
    // Ends that already agree keep the full breakpoint bounds; only ends beyond nodetol are
    // searched.
    double za0 = a0, zb0 = b0, za1 = a1, zb1 = b1;
    if (n > nodetol) {
        // Start end: index 0 of both sample lists; n becomes the gap at the zone start.
        status = zoneEnd(a, b, pa, pta, pb, ptb, 0, 0, &za0, &zb0, &n);
        if (status != 0) return status;
    }
    traceReal("slen2=", n);
    if (o > nodetol) {
        status = zoneEnd(a, b, pa, pta, pb, ptb, pa.size() - 1, pb.size() - 1, &za1, &zb1, &o);
        if (status != 0) return status;
    }
    traceReal("elen2=", o);
    endgap[0] = n;
    endgap[1] = o;
    traceReal("endlen1=", endlen1);
    traceReal("endlen2=", endlen2);
    double s[3], e[3];
    if ((status = cagdEvalBcv(a, za0, s)) != 0 || (status = cagdEvalBcv(a, za1, e)) != 0)
        return status;
    const double zlen1 = mathDistPntPnt(s, e);
    if ((status = cagdEvalBcv(b, zb0, s)) != 0 || (status = cagdEvalBcv(b, zb1, e)) != 0)
        return status;
    const double zlen2 = mathDistPntPnt(s, e);
    traceReal("zlen1=", zlen1);
    traceReal("zlen2=", zlen2);
    if (zlen1 < unittol || zlen2 < unittol) return 0;
    // A zone chord more than 1.1 times the curve's own chord is rejected.
    if (zlen1 / endlen1 > 1.1 || zlen2 / endlen2 > 1.1) return 0;
    // Example: zone chords 9 and 7 give 0.78 and are rejected as too unlike.
    if (std::min(zlen1, zlen2) / std::max(zlen1, zlen2) < 0.8) return 0;
    // Example: chord 10 and zone chord 9 give 0.9, so the whole ranges are used; zone chords 5 on
    // both give 0.5 and the pair is partial (-1).
    if (zlen1 / endlen1 > 0.8 || zlen2 / endlen2 > 0.8) {
        *zone = 1;
        za0 = a0;
        za1 = a1;
        zb0 = b0;
        zb1 = b1;
    } else {
        *zone = -1;
    }
    zoneA[0] = za0;
    zoneA[1] = za1;
    zoneB[0] = zb0;
    zoneB[1] = zb1;
    return 0;
}

// The gaps from curve p at the stations of its zone to curve q (one direction of the measure).
void gapPass(const Bcv& p, const Bcv& q, const double zp[2], const double zq[2], double* gap) {
    // Example: zq = [0, 10] gives wide 0.2, so a foot parameter is accepted within [-0.2, 10.2].
    const double wide = 0.02 * std::fabs(zq[1] - zq[0]);
    const double lo = std::min(zq[0], zq[1]) - wide;
    const double hi = std::max(zq[0], zq[1]) + wide;
    for (int i = 0; i <= 5; i++) {
        const double tp = zp[0] + i * (zp[1] - zp[0]) / 5.0;
        // The matching station on q serves both as the point-to-point partner and as the
        // projection's start value.
        double tq = zq[0] + i * (zq[1] - zq[0]) / 5.0;
        double pp[3], pq[3], foot[3];
        if (cagdEvalBcv(p, tp, pp) != 0 || cagdEvalBcv(q, tq, pq) != 0) continue;
        double d = mathDistPntPnt(pp, pq);
        if (cagdProjPntBcv(q, pp, &tq, foot) != 0) continue;
        // The foot is used only when it lands near q's zone, so a projection onto an unrelated
        // stretch of q cannot shrink the gap.
        if (tq >= lo && tq <= hi) d = std::min(d, mathDistPntPnt(pp, foot));
        *gap = std::max(*gap, d);
    }
}

}  // namespace

int srfit3ExtraInitTargetCurve1(const double p0[3], const double p1[3], const TrimSurface& t,
                                int* found, int* loop, int* curve, Bcv* out) {
    return extraTargetCurve(false, "srfit3ExtraInitTargetCurve1", p0, p1, t, found, loop, curve,
                            out);
}

int srfit3ExtraInitTargetCurve2(const double p0[3], const double p1[3], const TrimSurface& t,
                                int* found, int* loop, int* curve, Bcv* out) {
    return extraTargetCurve(true, "srfit3ExtraInitTargetCurve2", p0, p1, t, found, loop, curve,
                            out);
}

int srfit3CheckPairZone(const Bcv& a, const Bcv& b, double nodetol, double unittol, int* zone,
                        double zoneA[2], double zoneB[2], double lengths[2], double endgap[2]) {
    TraceFrame frame(kTraceZone, "srfit3CheckPairZone");
    *zone = 0;
    // All outputs are zeroed first, so early rejections inside checkPairZone leave defined values.
    for (int i = 0; i < 2; i++) {
        zoneA[i] = 0.0;
        zoneB[i] = 0.0;
        lengths[i] = 0.0;
        endgap[i] = 0.0;
    }
    const int status = checkPairZone(a, b, nodetol, unittol, zone, zoneA, zoneB, lengths, endgap);
    if (status != 0) {
        *zone = 0;
        traceError(kTraceZone, status);
    }
    return status;
}

int srfit3CalcGapPairCurve(const Bcv& a, const Bcv& b, const double zoneA[2], const double zoneB[2],
                           double* gap) {
    TraceFrame frame(kTraceGap, "srfit3CalcGapPairCurve");
    *gap = 0.0;
    // Measured in both directions because the distance from a's stations to b differs from that
    // from b's stations to a.
    gapPass(a, b, zoneA, zoneB, gap);
    gapPass(b, a, zoneB, zoneA, gap);
    return 0;
}

int srfit3ReformPairCurve(const Bcv& a, const Bcv& b, const int loop[2], const int curve[2],
                          const int sign[2], TrimSurface* ta, TrimSurface* tb) {
    TraceFrame frame(kTraceReform, "srfit3ReformPairCurve");
    if (!hasPoints(a) || !hasPoints(b)) return 0;
    // k: the side whose place is reshaped; the other side lends its shape.
    const int k = polygonLength(a) > polygonLength(b) ? 0 : 1;
    const Bcv& target = k == 0 ? a : b;
    const Bcv& shape = k == 0 ? b : a;
    Blop* lp = loopOf(k == 0 ? ta : tb, loop[k]);
    // A slot outside the loop's counted curves, or outside its array, leaves both surfaces
    // untouched.
    if (lp == nullptr || curve[k] < 0 || curve[k] >= lp->n3d ||
        static_cast<std::size_t>(curve[k]) >= lp->tbcv.size())
        return 0;
    Bcv moved;
    // The moved curve keeps the shorter curve's shape but ends at the longer curve's end points,
    // so the slot's loop stays closed.
    if (cagd2SimilarBcv(shape, firstPoint(target), lastPoint(target), &moved) != 0) return 0;
    Bcv fresh;
    // The right face's curve runs against the line, and sign -1 turns the new curve back to its
    // loop's direction.
    const int status = sign[k] < 1 ? cagdFlipBcv(moved, &fresh) : cagdCopyBcv(moved, &fresh);
    cagdFreBcv(&moved);
    if (status != 0) return 0;
    LoopCurve& slot = lp->tbcv[static_cast<std::size_t>(curve[k])];
    if (hasPoints(slot.bcv)) {
        traceReal("slen=", mathDistPntPnt(firstPoint(slot.bcv), firstPoint(fresh)));
        traceReal("elen=", mathDistPntPnt(lastPoint(slot.bcv), lastPoint(fresh)));
    }
    // The old curve is released before the move so its storage is not leaked.
    cagdFreBcv(&slot.bcv);
    slot.bcv = std::move(fresh);
    // The slot's parameter interval follows the new curve's breakpoints.
    range(slot.bcv, &slot.para[0], &slot.para[1]);
    // The loop's parameter-space curves were made for the old curve; the stage rebuilds them.
    for (LoopCurve& uv : lp->uv) cagdFreBcv(&uv.bcv);
    lp->uv.clear();
    lp->nuv = 0;
    return 0;
}

int superBindTrimSurface(const BrepModel& topo, const SubParam& sub,
                         const std::vector<unsigned char>& surfflags,
                         std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kTraceBind, "superBindTrimSurface");
    traceReal("linetol=", sub.linetol);
    traceReal("nodetol=", sub.nodetol);
    traceReal("unittol=", sub.unittol);
    const auto usable = [&](int f) {
        // Face 0 and faces outside either array are never usable, so the indexing below stays in
        // range.
        return f > 0 && static_cast<std::size_t>(f) < surfflags.size() &&
               static_cast<std::size_t>(f) < tbsf->size() &&
               surfflags[static_cast<std::size_t>(f)] != 0;
    };
    const auto nodePoint = [&](int n, double p[3]) {
        // Node numbers run from 1 to nodes.num and are also bounded by the entries array.
        if (n < 1 || n > topo.nodes.num || static_cast<std::size_t>(n) >= topo.nodes.entries.size())
            return false;
        const BrepNode& node = topo.nodes.entries[static_cast<std::size_t>(n)];
        p[0] = node.x;
        p[1] = node.y;
        p[2] = node.z;
        return true;
    };
    // Entries are numbered from 1, so entry 0 is skipped and the count is clamped to the array
    // size minus 1.
    const int nline = std::min(topo.lines.num, static_cast<int>(topo.lines.entries.size()) - 1);
    for (int i = 1; i <= nline; i++) {
        const BrepLine& line = topo.lines.entries[static_cast<std::size_t>(i)];
        const int l = line.lface;
        const int r = line.rface;
        if (!usable(l) || !usable(r)) continue;
        double p0[3], p1[3];
        // A line whose curve is missing or empty falls back to its node points, and a line whose
        // node lookup fails is skipped.
        const bool hasCurve = line.flag != 0 && line.bcv != nullptr && hasPoints(*line.bcv);
        if (hasCurve) {
            for (int d = 0; d < 3; d++) {
                p0[d] = firstPoint(*line.bcv)[d];
                p1[d] = lastPoint(*line.bcv)[d];
            }
        } else if (!nodePoint(line.snode, p0) || !nodePoint(line.enode, p1)) {
            continue;
        }
        TrimSurface& left = (*tbsf)[static_cast<std::size_t>(l)];
        TrimSurface& right = (*tbsf)[static_cast<std::size_t>(r)];
        int foundA = 0, foundB = 0;
        int loop[2] = {0, 0}, curve[2] = {0, 0};
        // The left face's curve runs along the line and the right face's against it; these signs
        // tell the reshape which way to store its result.
        const int sign[2] = {1, -1};
        Bcv a, b;
        // With a line curve each search runs inside a frame of its own.
        for (int side = 0; side < 2; side++) {
            std::optional<TraceFrame> search;
            // The optional frame closes at the end of each iteration, so each search sits in a
            // frame of its own.
            if (hasCurve) search.emplace(kTraceTarget, "srfit3ExtraTargetCurve");
            if (side == 0)
                srfit3ExtraInitTargetCurve1(p0, p1, left, &foundA, &loop[0], &curve[0], &a);
            else
                srfit3ExtraInitTargetCurve2(p0, p1, right, &foundB, &loop[1], &curve[1], &b);
        }
        // A line is reshaped only when both faces yield a curve.
        if (foundA != 0 && foundB != 0) {
            int zone = 0;
            double zoneA[2], zoneB[2], lengths[2], endgap[2];
            const int status = srfit3CheckPairZone(a, b, sub.nodetol, sub.unittol, &zone, zoneA,
                                                   zoneB, lengths, endgap);
            if (status == 0 && zone == 1) {
                double gap = 0.0;
                srfit3CalcGapPairCurve(a, b, zoneA, zoneB, &gap);
                traceReal("maxdist=", gap);
                // Only gaps above linetol trigger a reshape; smaller gaps are logged through
                // maxdist alone.
                if (gap > sub.linetol) {
                    traceReal("**gap_distance=", gap);
                    traceInt("l_seg=", l);
                    traceInt("r_seg=", r);
                    srfit3ReformPairCurve(a, b, loop, curve, sign, &left, &right);
                }
            } else if (status == 0 && zone == -1) {
                traceText("***find_gap=", "partial_zone");
                traceInt("l_seg=", l);
                traceInt("r_seg=", r);
                traceRealArray("minmax1=", zoneA, 2);
                traceRealArray("minmax2=", zoneB, 2);
                traceRealArray("endgap=", endgap, 2);
            }
        }
        // The copies are freed each line, including when a search found nothing.
        cagdFreBcv(&a);
        cagdFreBcv(&b);
    }
    return 0;
}
