/*
 * Implements binding levels 3 and 4: bindLevel runs one fixed chain of steps that makes
 * neighbouring trimmed surfaces share one curve per region-topology line and then rebuilds their
 * loops from those line curves. The steps share the bound record table recs, the per-bound curve
 * copies with their flags (cflags, curves) and the per-bound status bstatus, each step reading
 * what the previous one left. The order is: node points, initial bounds, topological binding, node
 * merge passes, curve copies, geometric binding, new node points, curves moved onto them, line
 * curves, a line-curve test and the loop exchange. The exported helpers for node passes, record
 * grouping and loop rebuilding take their level-specific work as callbacks.
 */
#include "brep/bindfour.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "brep/geombind.h"
#include "brep/topobind.h"
#include "bspline/knots.h"
#include "bspline/linecurve.h"
#include "bspline/queries.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "trim/orient.h"

namespace {

// Trace number under which every frame and error of this file is reported.
const int kTraceBind = 26560;
// Cap on merge rounds in srfit3BrepRunNodePasses, so the passes end even while the failing count
// keeps falling.
const int kMaxMerges = 16;

// True when node n has all three coordinates in pnt, i.e. 3n + 2 is inside it; node 2 needs at
// least 9 entries.
bool nodeIn(int n, const std::vector<double>& pnt) {
    return n >= 1 && 3 * at(n) + 2 < pnt.size();
}

// Index 0 and indices past the end count as unflagged, so a short flag table silently leaves out
// the surfaces beyond it.
bool flagged(const std::vector<unsigned char>& flags, int i) {
    return i >= 1 && at(i) < flags.size() && flags[at(i)] != 0;
}

// The curves and loops of the flagged surfaces: the outer loop when present and every inner loop.
void countCurves(int numsurf, const std::vector<unsigned char>& surfflags,
                 const std::vector<TrimSurface>& tbsf, int* ncurve, int* nloop) {
    *ncurve = 0;
    *nloop = 0;
    // Stops at the end of tbsf even when numsurf is larger; inner loops count as loops even with
    // no model-space curves, the outer loop only when nouter is 1.
    for (int s = 1; s <= numsurf && at(s) < tbsf.size(); s++) {
        if (!flagged(surfflags, s)) continue;
        const TrimSurface& t = tbsf[at(s)];
        if (t.nouter == 1) {
            *ncurve += t.outer.n3d;
            (*nloop)++;
        }
        const int ninner = std::min(t.ninner, static_cast<int>(t.inner.size()));
        for (int k = 0; k < ninner; k++) {
            *ncurve += t.inner[at(k)].n3d;
            (*nloop)++;
        }
    }
}

// The faces of a line of the region topology (0, 0 when it has none).
void lineFaces(const BrepModel& model, int line, int* left, int* right) {
    *left = 0;
    *right = 0;
    // A line number outside the topology's line table leaves both faces 0 instead of reading past
    // the table.
    if (line < 1 || line > model.lines.num || at(line) >= model.lines.entries.size()) return;
    *left = model.lines.entries[at(line)].lface;
    *right = model.lines.entries[at(line)].rface;
}

// The level only selects the initial-bound generator (3, or 4 for any other value); all other
// steps are shared. Statuses up to the geometric binding end the run; later steps' statuses are
// ignored, and the result is the exchange's status.
int bindLevel(int level, const BrepModel& model, const GenParam& gen, const SubParam& sub,
              int numsurf, const std::vector<unsigned char>& surfflags,
              std::vector<TrimSurface>* tbsf) {
    traceReal("jointol=", sub.jointol);
    // Clamped so that tbsf[s] exists for every surface index used below.
    numsurf = std::min(numsurf, static_cast<int>(tbsf->size()) - 1);
    int numbound = 0, numzblop = 0;
    // numbound, the total number of model-space loop curves, is also the capacity of the bound
    // record table; numzblop is only traced.
    countCurves(numsurf, surfflags, *tbsf, &numbound, &numzblop);
    traceInt("numbound=", numbound);
    traceInt("numzblop=", numzblop);
    const int numnode = model.nodes.num;
    const int numline = model.lines.num;

    std::vector<int> nodeuse;
    std::vector<double> nodepnt;
    int status = srfit3BrepInitNodePoint4(model, numsurf, surfflags, numnode, &nodeuse, &nodepnt);
    if (status != 0) return status;
    traceInt("numnode=", numnode);
    std::vector<BoundRecord> recs;
    status = level == 3 ? srfit3BrepGenInitBound3(model, numsurf, surfflags, *tbsf, nodeuse,
                                                  nodepnt, numbound, &recs)
                        : srfit3BrepGenInitBound4(model, numsurf, surfflags, *tbsf, nodeuse,
                                                  nodepnt, numbound, &recs);
    if (status != 0) return status;
    status = srfit3BrepBindTopoBound(model, numbound, &recs);
    if (status != 0) return status;

    std::vector<int> nodeflags;
    // The count callback reruns the node test and counts flagged surfaces whose node flag is set;
    // the merge callback merges disagreeing nodes in recs. The number of merges returned is not
    // used.
    srfit3BrepRunNodePasses(
        numsurf,
        [&] {
            srfit3BrepEvalTopoNode(model, numsurf, surfflags, nodepnt, numbound, recs, &nodeflags);
            int c = 0;
            for (int s = 1; s <= numsurf; s++) {
                if (!flagged(surfflags, s) || at(s) >= nodeflags.size() || nodeflags[at(s)] == 0)
                    continue;
                traceInt("unbind_surf=", s);
                c++;
            }
            return c;
        },
        [&] { srfit3BrepBindTopoNode(numnode, nodepnt, numbound, &recs); });

    std::vector<unsigned char> cflags;
    std::vector<Bcv> curves;
    std::vector<int> bstatus;
    if ((status = srfit3BrepInitCurve4(*tbsf, numbound, recs, &cflags, &curves)) != 0)
        return status;
    // A negative bstatus entry marks a bound that failed the topological test; the loop below
    // traces each such bound with its line's faces.
    if ((status = srfit3BrepEvalTopoBound(numbound, recs, &bstatus)) != 0) return status;
    int unbind = 0;
    for (int j = 1; j <= numbound; j++) {
        if (bstatus[at(j)] >= 0) continue;
        int left, right;
        lineFaces(model, recs[at(j)].line, &left, &right);
        traceInt("error_boundid=", j);
        traceInt("error_code=", bstatus[at(j)]);
        traceInt("isurf=", recs[at(j)].surf);
        traceInt("left=", left);
        traceInt("right=", right);
        // A bound whose curve copy failed has no curve to measure.
        if (cflags[at(j)] != 0 && hasPoints(curves[at(j)]))
            traceReal("len=", mathDistPntPnt(firstPoint(curves[at(j)]), lastPoint(curves[at(j)])));
        unbind++;
    }
    traceInt("doc.unbind=", unbind);
    // Geometric binding may repair bounds and rewrite bstatus, so the second tally shows only what
    // is still unbound.
    status = srfit3BrepBindGeomBound(model, numsurf, sub.jointol, sub.unitlen, numbound, cflags,
                                     curves, &bstatus, &recs);
    if (status != 0) return status;
    int unbind2 = 0;
    for (int j = 1; j <= numbound; j++) {
        if (bstatus[at(j)] >= 0) continue;
        traceInt("error2_boundid=", j);
        traceInt("error2_code=", bstatus[at(j)]);
        unbind2++;
    }
    traceInt("doc.unbind2=", unbind2);

    std::vector<double> newpnt;
    srfit3BrepNewNodePoint4(numnode, nodepnt, numbound, recs, cflags, curves, &newpnt);
    // Traces the gap between each new node point and the curve end lying on it. Called before
    // moving the curves it traces every gap; after moving, only gaps above mintol, i.e. where the
    // move did not close the end.
    const auto endGaps = [&](const char* slabel, const char* elabel, bool overTol) {
        for (int j = 1; j <= numbound; j++) {
            const BoundRecord& r = recs[at(j)];
            if (cflags[at(j)] == 0 || !hasPoints(curves[at(j)]) || !nodeIn(r.snode, newpnt) ||
                !nodeIn(r.enode, newpnt))
                continue;
            const double s = mathDistPntPnt(&newpnt[3 * at(r.snode)], firstPoint(curves[at(j)]));
            const double e = mathDistPntPnt(&newpnt[3 * at(r.enode)], lastPoint(curves[at(j)]));
            if (!overTol || s > gen.mintol) traceReal(slabel, s);
            if (!overTol || e > gen.mintol) traceReal(elabel, e);
        }
    };
    endGaps("slen_bound=", "elen_bound=", false);
    srfit3BrepNewCurve4(newpnt, numbound, recs, cflags, &curves);
    endGaps("slen2_bound=", "elen2_bound=", true);
    const double tol[2] = {gen.mintol, gen.minang};
    std::vector<unsigned char> lflags;
    std::vector<Bcv> lcurves;
    // Its status is not checked; lines it could not give a curve keep lflags 0 and are caught by
    // the test below.
    srfit3BrepBindNewCurve4(numbound, recs, cflags, curves, tol, numline, &lflags, &lcurves);

    // Line-curve test: the line curve, read along the bound, must meet the bound's new nodes.
    std::vector<int> errors(at(numsurf) + 1, 0);
    for (int j = 1; j <= numbound; j++) {
        const BoundRecord& r = recs[at(j)];
        if (r.line == 0 || r.sign == 0 || r.surf < 1 || r.surf > numsurf) continue;
        const int s = r.surf;
        if (r.line < 1 || r.line > numline || lflags[at(r.line)] == 0) {
            traceInt("unform_surf=", s);
            traceInt("iblop=", r.loop);
            traceInt("lost_curve=", r.line);
            errors[at(s)] = 1;
            continue;
        }
        if (!nodeIn(r.snode, newpnt) || !nodeIn(r.enode, newpnt)) continue;
        const Bcv& lc = lcurves[at(r.line)];
        const double* ps = &newpnt[3 * at(r.snode)];
        const double* pe = &newpnt[3 * at(r.enode)];
        // Line curves run along the bound of sign +1, so a bound of sign -1 reads its line curve
        // backwards: its start node is compared with the curve's last point.
        const double* cs = r.sign > 0 ? firstPoint(lc) : lastPoint(lc);
        const double* ce = r.sign > 0 ? lastPoint(lc) : firstPoint(lc);
        const double ds = mathDistPntPnt(ps, cs);
        const double de = mathDistPntPnt(pe, ce);
        // When both ends are off, only the start gap is traced; the surface gets error 2 either
        // way.
        if (ds > gen.mintol) {
            traceInt("unform_surf=", s);
            traceReal("slen_newcurve=", ds);
            errors[at(s)] = 2;
        } else if (de > gen.mintol) {
            traceInt("unform_surf=", s);
            traceReal("elen_newcurve=", de);
            errors[at(s)] = 2;
        }
    }
    int numerr = 0;
    for (int s = 1; s <= numsurf; s++) {
        if (!flagged(surfflags, s) || errors[at(s)] == 0) continue;
        traceInt("errr_surf=", s);
        numerr++;
    }
    traceInt("**numerrsurf=", numerr);
    return srfit3BrepExchangeTrimSurface4(numbound, recs, lflags, lcurves, numsurf, surfflags,
                                          errors, tbsf);
}

}  // namespace

// Example: numsurf 5 starts prev at 6; a count of 3 merges and sets prev 3; a second count of 3 is
// not below prev, so the loop stops and returns 1.
int srfit3BrepRunNodePasses(int numsurf, const std::function<int()>& countFailing,
                            const std::function<void()>& merge) {
    int prev = numsurf + 1;
    int merges = 0;
    while (true) {
        const int c = countFailing();
        traceInt("**numunnode=", c);
        // Stops when nothing fails or the failing count did not fall since the last round, since
        // merging further would not help.
        if (c == 0 || c >= prev) break;
        merge();
        prev = c;
        if (++merges >= kMaxMerges) break;
    }
    return merges;
}

int srfit3BrepNewNodePoint4(int numnode, const std::vector<double>& nodepnt, int numbound,
                            const std::vector<BoundRecord>& recs,
                            const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, std::vector<double>* newpnt) {
    TraceFrame frame(kTraceBind, "srfit3BrepNewNodePoint4");
    // Slots 0..numnode; a negative numnode leaves only the unused slot 0.
    const std::size_t n = at(std::max(numnode, 0)) + 1;
    newpnt->assign(3 * n, 0.0);
    std::vector<int> count(n, 0);
    const auto add = [&](int node, const double* p) {
        if (node < 1 || at(node) >= n) return;
        for (int d = 0; d < 3; d++) (*newpnt)[3 * at(node) + at(d)] += p[d];
        count[at(node)]++;
    };
    // Sums, per node, the first point of each bound curve starting there and the last point of
    // each bound curve ending there.
    for (int b = 1; b <= numbound; b++) {
        if (cflags[at(b)] == 0 || !hasPoints(curves[at(b)])) continue;
        add(recs[at(b)].snode, firstPoint(curves[at(b)]));
        add(recs[at(b)].enode, lastPoint(curves[at(b)]));
    }
    // Example: node 4 starts a curve at (0,0,0) and ends one at (2,0,0), count 2, new point
    // (1,0,0).
    for (std::size_t i = 1; i < n; i++) {
        for (std::size_t d = 0; d < 3; d++) {
            double& v = (*newpnt)[3 * i + d];
            if (count[i] > 0)
                v /= count[i];
            else
                v = 3 * i + d < nodepnt.size() ? nodepnt[3 * i + d] : 0.0;
        }
    }
    return 0;
}

int srfit3BrepNewCurve4(const std::vector<double>& newpnt, int numbound,
                        const std::vector<BoundRecord>& recs,
                        const std::vector<unsigned char>& cflags, std::vector<Bcv>* curves) {
    TraceFrame frame(kTraceBind, "srfit3BrepNewCurve4");
    for (int b = 1; b <= numbound; b++) {
        const BoundRecord& r = recs[at(b)];
        // Skipped bounds keep their curve unmoved; the curve's emptiness is not checked here.
        if (cflags[at(b)] == 0 || !nodeIn(r.snode, newpnt) || !nodeIn(r.enode, newpnt)) continue;
        Bcv moved;
        if (cagd2SimilarBcv((*curves)[at(b)], &newpnt[3 * at(r.snode)], &newpnt[3 * at(r.enode)],
                            &moved) != 0) {
            // The bound keeps its curve rather than losing it.
            traceInt("keep_boundid=", b);
            continue;
        }
        cagdFreBcv(&(*curves)[at(b)]);
        (*curves)[at(b)] = std::move(moved);
    }
    return 0;
}

int srfit3BrepBindNewCurve4(int numbound, const std::vector<BoundRecord>& recs,
                            const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, const double tol[2], int numline,
                            std::vector<unsigned char>* lflags, std::vector<Bcv>* lcurves) {
    TraceFrame frame(kTraceBind, "srfit3BrepBindNewCurve4");
    const std::size_t nl = at(std::max(numline, 0)) + 1;
    lflags->assign(nl, 0);
    // Old line curves are released before the table is reset, as every stored curve is replaced.
    for (Bcv& c : *lcurves) cagdFreBcv(&c);
    lcurves->assign(nl, Bcv{});
    // Marks bounds already handled, so a pair's second bound does not give its line a curve again.
    std::vector<unsigned char> done(at(std::max(numbound, 0)) + 1, 0);
    const auto hasCurve = [&](int b) {
        return b >= 1 && b <= numbound && cflags[at(b)] != 0 && hasPoints(curves[at(b)]);
    };
    // Stores c as the curve of bound b's line, turned to run along the line.
    const auto store = [&](int b, Bcv c) {
        const int l = recs[at(b)].line;
        Bcv along;
        // Bounds of sign below 1 run against their line, so their curve is flipped; if the copy or
        // flip fails the line keeps its previous curve and flag.
        if (recs[at(b)].sign < 1 ? cagdFlipBcv(c, &along) != 0 : cagdCopyBcv(c, &along) != 0)
            return;
        cagdFreBcv(&(*lcurves)[at(l)]);
        (*lcurves)[at(l)] = std::move(along);
        (*lflags)[at(l)] = 1;
    };
    for (int b = 1; b <= numbound; b++) {
        const BoundRecord& r = recs[at(b)];
        if (done[at(b)] != 0 || !hasCurve(b) || r.line < 1 || r.line > numline) continue;
        const int k = r.kbound;
        // Both sides of the line have curves: the line gets their mean under tol (mintol, minang).
        if (r.sides == 2 && hasCurve(k)) {
            Bcv pair[2];
            if (cagdCopyBcv(curves[at(b)], &pair[0]) != 0 ||
                cagdCopyBcv(curves[at(k)], &pair[1]) != 0)
                continue;
            int kind = 0;
            Bcv out[2];
            // When no mean is made neither bound is marked done, so k is still visited later on
            // its own.
            if (srfit3CreMean2Curves(pair, tol, &kind, out) != 0) continue;
            // kind 0 means no mean was kept and the bound's own curve is used; otherwise the first
            // output curve.
            store(b, kind == 0 ? curves[at(b)] : out[0]);
            done[at(b)] = 1;
            done[at(k)] = 1;
        } else if (r.sides == 2) {
            store(b, curves[at(b)]);
            done[at(b)] = 1;
            if (k >= 1 && k <= numbound) done[at(k)] = 1;
        } else {
            // One-sided bound: a later bound on the same line overwrites this curve.
            store(b, curves[at(b)]);
            done[at(b)] = 1;
        }
    }
    for (std::size_t l = 1; l < nl; l++) {
        // A stored curve whose m is below 1 is not counted as a line curve, so later steps treat
        // the line as lost.
        if ((*lflags)[l] != 0 && (*lcurves)[l].m < 1) (*lflags)[l] = 0;
    }
    return 0;
}

// Rebuilds t from an outer curve list and inner curve lists through the orienting trim
// constructor; on any failure t is left as it was and 'keep_surf=' is traced.
int srfit3BrepRebuildTrimSurface(int surf, std::vector<Bcv>* outer,
                                 std::vector<std::vector<Bcv>>* inner, TrimSurface* t) {
    // An outer loop needs at least two curves to close; returns 1 without touching t.
    if (outer->size() < 2) return 1;
    TrimLoops loops;
    loops.nouter = 1;
    int status = cagdGenCloseBlop(static_cast<int>(outer->size()), outer->data(), &loops.outer);
    for (std::vector<Bcv>& list : *inner) {
        // The first failure to close a loop stops the inner lists and makes the whole rebuild
        // fail; lists of fewer than two curves are dropped without failing.
        if (status != 0) break;
        if (list.size() < 2) continue;
        Blop lp;
        status = cagdGenCloseBlop(static_cast<int>(list.size()), list.data(), &lp);
        if (status == 0)
            loops.inner.push_back(std::move(lp));
        else
            cagdFreBlop(&lp);
    }
    loops.ninner = static_cast<int>(loops.inner.size());
    Bsf base;
    if (status == 0) status = cagdCopyBsf(t->bsf, &base);
    TrimSurface fresh;
    if (status == 0) status = srfitGenOrientTrimSurf(base, loops, &fresh);
    cagdFreBsf(&base);
    cagdFreBlop(&loops.outer);
    for (Blop& lp : loops.inner) cagdFreBlop(&lp);
    if (status != 0) {
        cagdFreTbsf(&fresh);
        traceInt("keep_surf=", surf);
        return status;
    }
    // The old trimmed surface is released only after the new one was built.
    cagdFreTbsf(t);
    *t = std::move(fresh);
    return 0;
}

// Groups record numbers 1..n by the surface surfOf gives, keeping ascending record order; records
// with surfaces outside 1..numsurf are dropped.
std::vector<std::vector<int>> srfit3BrepRecordsBySurf(int n, int numsurf,
                                                      const std::function<int(int)>& surfOf) {
    std::vector<std::vector<int>> bySurf(at(std::max(numsurf, 0)) + 1);
    for (int i = 1; i <= n; i++) {
        const int s = surfOf(i);
        if (s >= 1 && s <= numsurf) bySurf[at(s)].push_back(i);
    }
    return bySurf;
}

// Replaces the loops of each flagged, error-free surface that has an outer loop with curves, using
// collect(surface, loop number, list) for each loop's curves. Returns 0; a surface whose rebuild
// fails keeps its loops.
int srfit3BrepExchangeLoops(int numsurf, const std::vector<unsigned char>& surfflags,
                            const std::vector<int>& errors, bool countInner,
                            const std::function<void(int, int, std::vector<Bcv>*)>& collect,
                            std::vector<TrimSurface>* tbsf) {
    numsurf = std::min(numsurf, static_cast<int>(tbsf->size()) - 1);
    for (int s = 1; s <= numsurf; s++) {
        TrimSurface& t = (*tbsf)[at(s)];
        if (!flagged(surfflags, s) || (at(s) < errors.size() && errors[at(s)] != 0) ||
            t.nouter != 1 || t.outer.n3d == 0)
            continue;
        std::vector<Bcv> outer;
        collect(s, 1, &outer);
        // Fewer than two outer curves cannot close, so the surface is left alone.
        if (outer.size() < 2) continue;
        std::vector<std::vector<Bcv>> inner;
        int counter = 1;
        const int ninner = std::min(t.ninner, static_cast<int>(t.inner.size()));
        for (int k = 0; k < ninner; k++) {
            if (t.inner[at(k)].n3d == 0) continue;
            counter++;
            inner.emplace_back();
            // Only inner loops with curves get a list. Example: inner loops with 0, 3 and 2 curves
            // are asked for as loops 2 and 3 when countInner is set, else as loops 3 and 4
            // (position plus 2).
            collect(s, countInner ? counter : k + 2, &inner.back());
        }
        // Its status is ignored; a failed rebuild only leaves this surface unchanged.
        srfit3BrepRebuildTrimSurface(s, &outer, &inner, &t);
    }
    return 0;
}

int srfit3BrepExchangeTrimSurface4(int numbound, const std::vector<BoundRecord>& recs,
                                   const std::vector<unsigned char>& lflags,
                                   const std::vector<Bcv>& lcurves, int numsurf,
                                   const std::vector<unsigned char>& surfflags,
                                   const std::vector<int>& errors, std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kTraceBind, "srfit3BrepExchangeTrimSurface4");
    const std::vector<std::vector<int>> bySurf =
        srfit3BrepRecordsBySurf(numbound, numsurf, [&](int b) { return recs[at(b)].surf; });
    // Copies of the line curves of a loop's records, read along each record.
    const auto collect = [&](int s, int loop, std::vector<Bcv>* list) {
        for (int b : bySurf[at(s)]) {
            const BoundRecord& r = recs[at(b)];
            if (r.loop != loop || r.line < 1 || at(r.line) >= lflags.size() ||
                lflags[at(r.line)] == 0)
                continue;
            Bcv c;
            if ((r.sign == 1 ? cagdCopyBcv(lcurves[at(r.line)], &c)
                             : cagdFlipBcv(lcurves[at(r.line)], &c)) == 0)
                list->push_back(std::move(c));
        }
    };
    return srfit3BrepExchangeLoops(numsurf, surfflags, errors, false, collect, tbsf);
}

int superBrepTrimSurface3(const BrepModel& model, const GenParam& gen, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kTraceBind, "superBrepTrimSurface3");
    // Level 3: bindLevel with the level-3 initial bounds; a non-zero status is also reported as a
    // trace error.
    const int status = bindLevel(3, model, gen, sub, numsurf, surfflags, tbsf);
    if (status != 0) traceError(kTraceBind, status);
    return status;
}

int superBrepTrimSurface4(const BrepModel& model, const GenParam& gen, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kTraceBind, "superBrepTrimSurface4");
    // Level 4: the same chain with the level-4 initial bounds.
    const int status = bindLevel(4, model, gen, sub, numsurf, surfflags, tbsf);
    if (status != 0) traceError(kTraceBind, status);
    return status;
}
