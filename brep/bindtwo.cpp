/*
 * Binds the flagged trimmed surfaces in one fixed order of steps. Every model-space loop curve
 * becomes an initial bound whose ends snap to topology nodes, and the node points are averaged as
 * they snap. The closed chains of bounds are then renumbered as new bounds with curves moved onto
 * the averaged points. Opposite bounds are paired and given a mean curve, and the result is
 * compared with the topology only to log differences. Finally, surfaces whose slots all passed the
 * end test have their loops rebuilt. Each step fills tables numbered from 1, and each later step
 * reads them by those numbers.
 */
#include "brep/bindtwo.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "brep/bindfour.h"
#include "brep/geombind.h"
#include "bspline/linecurve.h"
#include "bspline/queries.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

namespace {

const int kTraceBind = 26560;
const double kMinLen = 5.0;  // pieces shorter than this (in mm) are left out of the check

// Index 0 and indexes past the end of flags read as unflagged, so a short flag vector leaves out
// the surfaces beyond it.
bool flagged(const std::vector<unsigned char>& flags, int i) {
    return i >= 1 && at(i) < flags.size() && flags[at(i)] != 0;
}

// Node n's point sits at newpnt[3n..3n+2]; for example, n = 2 needs a size of at least 9.
bool nodeIn(int n, const std::vector<double>& pnt) {
    return n >= 1 && 3 * at(n) + 2 < pnt.size();
}

// The loops of a surface in bound order: the outer loop, then the inner loops that have curves.
std::vector<const Blop*> loopsOf(const TrimSurface& t) {
    std::vector<const Blop*> loops;
    // A surface with no single outer loop, or with an outer loop that has no curves, gives no
    // loops even when its inner loops have curves, so it gets no bounds and a loop count of 0.
    if (t.nouter != 1 || t.outer.n3d == 0) return loops;
    loops.push_back(&t.outer);
    const int ninner = std::min(t.ninner, static_cast<int>(t.inner.size()));
    for (int k = 0; k < ninner; k++)
        if (t.inner[at(k)].n3d != 0) loops.push_back(&t.inner[at(k)]);
    return loops;
}

// The topology node nearest to p (the first of equal distances); 0 when there is none.
int nearestNode(const BrepModel& model, int numnode, const double* p) {
    // best == 0 marks "none yet"; the strict < below keeps the first of equal distances.
    int best = 0;
    double bestd = 0.0;
    for (int n = 1; n <= numnode && at(n) < model.nodes.entries.size(); n++) {
        const BrepNode& node = model.nodes.entries[at(n)];
        const double q[3] = {node.x, node.y, node.z};
        const double d = mathDistPntPnt(p, q);
        if (best == 0 || d < bestd) {
            best = n;
            bestd = d;
        }
    }
    return best;
}

}  // namespace

int srfit3BrepInitCurve2(const BrepModel& model, int numsurf,
                         const std::vector<unsigned char>& surfflags,
                         const std::vector<TrimSurface>& tbsf, int numnode,
                         std::vector<int>* nodeuse, std::vector<double>* newpnt,
                         std::vector<int>* loopcount, int capacity, int* nbound,
                         std::vector<InitBound2>* init, std::vector<Bcv>* curves) {
    TraceFrame frame(kTraceBind, "srfit3BrepInitCurve2");
    // Node points are indexed by node number, so the tables get numnode + 1 entries; a negative
    // numnode still gives one entry.
    const std::size_t nn = at(std::max(numnode, 0)) + 1;
    nodeuse->assign(nn, 0);
    newpnt->assign(3 * nn, 0.0);
    loopcount->assign(at(std::max(numsurf, 0)) + 1, 0);
    *nbound = 0;
    init->assign(at(std::max(capacity, 1)), InitBound2{});
    // Curves left from an earlier call are freed before the table is replaced.
    for (Bcv& c : *curves) cagdFreBcv(&c);
    curves->assign(at(std::max(capacity, 1)), Bcv{});
    // Moves the nearest node's new point to the running mean of the ends snapped to it: (u*v +
    // p)/(u + 1). With a point at x = 10 after one end and a new end at 14, it becomes 12; a third
    // end at 15 gives (2*12 + 15)/3 = 13. When there are no nodes it returns 0 and changes
    // nothing.
    const auto snap = [&](const double* p) {
        const int n = nearestNode(model, numnode, p);
        if (n == 0) return 0;
        const int u = (*nodeuse)[at(n)];
        for (std::size_t d = 0; d < 3; d++) {
            double& v = (*newpnt)[3 * at(n) + d];
            v = (u * v + p[d]) / (u + 1);
        }
        (*nodeuse)[at(n)]++;
        return n;
    };
    for (int k = 1; k <= numsurf && at(k) < tbsf.size(); k++) {
        if (!flagged(surfflags, k)) continue;
        const std::vector<const Blop*> loops = loopsOf(tbsf[at(k)]);
        for (std::size_t j = 0; j < loops.size(); j++) {
            const Blop& lp = *loops[j];
            const int n = std::min(lp.n3d, static_cast<int>(lp.tbcv.size()));
            for (int c = 0; c < n; c++) {
                const Bcv& src = lp.tbcv[at(c)].bcv;
                // Curves of degree 0 take no bound number.
                if (src.m == 0) continue;
                // The count is raised before the test, so the bounds occupy 1..capacity-1; with
                // capacity numcurve + 1, numcurve bounds fit. On overflow the entries already
                // written stay as they are.
                if (++*nbound >= capacity) {
                    traceError(kTraceBind, 1);
                    return 1;
                }
                InitBound2& b = (*init)[at(*nbound)];
                b.surf = k;
                b.loop = static_cast<int>(j) + 1;
                Bcv& copy = (*curves)[at(*nbound)];
                // A bound whose copy fails or has no points keeps its number, surface and loop,
                // with nodes 0; the next step drops it because its two nodes are equal.
                if (cagdCopyBcv(src, &copy) != 0 || !hasPoints(copy)) continue;
                b.snode = snap(firstPoint(copy));
                b.enode = snap(lastPoint(copy));
            }
        }
        (*loopcount)[at(k)] = static_cast<int>(loops.size());
    }
    return 0;
}

int srfit3BrepNewCurve2(int numsurf, const std::vector<unsigned char>& surfflags,
                        const std::vector<int>& loopcount, const std::vector<double>& newpnt,
                        int nbound, const std::vector<InitBound2>& init,
                        const std::vector<Bcv>& curves, std::vector<NewBound2>* newb,
                        std::vector<unsigned char>* nflags, std::vector<Bcv>* ncurves) {
    TraceFrame frame(kTraceBind, "srfit3BrepNewCurve2");
    const std::size_t n = at(std::max(nbound, 0)) + 1;
    newb->assign(n, NewBound2{});
    nflags->assign(n, 0);
    for (Bcv& c : *ncurves) cagdFreBcv(&c);
    ncurves->assign(n, Bcv{});
    const std::vector<std::vector<int>> bySurf =
        srfit3BrepRecordsBySurf(nbound, numsurf, [&](int b) { return init[at(b)].surf; });
    // New bounds are numbered consecutively over surfaces and loops, apart from the initial
    // numbering; each initial bound is kept at most once, so next stays within nbound + 1.
    int next = 1;
    for (int i = 1; i <= numsurf; i++) {
        if (!flagged(surfflags, i)) continue;
        traceInt("isurf=", i);
        const int nloop = at(i) < loopcount.size() ? loopcount[at(i)] : 0;
        for (int j = 1; j <= nloop; j++) {
            std::vector<int> list;
            // Bounds whose two ends snapped to the same node are left out, including those with
            // nodes 0.
            for (int b : bySurf[at(i)])
                if (init[at(b)].loop == j && init[at(b)].snode != init[at(b)].enode)
                    list.push_back(b);
            if (list.empty()) continue;
            traceInt("iblop=", j);
            // The chain must close: prev starts at the last bound's end. For 1→2, 2→3, 3→1, prev =
            // 1 matches start 1, then 2, then 3. A lone bound 4→5 fails because 5 ≠ 4.
            bool chained = true;
            int prev = init[at(list.back())].enode;
            for (int b : list) {
                if (init[at(b)].snode != prev) {
                    chained = false;
                    break;
                }
                prev = init[at(b)].enode;
            }
            // A loop that does not close contributes no new bounds at all.
            if (!chained) {
                traceText("**error=", "noloop");
                continue;
            }
            traceInt("ncurve=", static_cast<int>(list.size()));
            for (int b : list) {
                const InitBound2& r = init[at(b)];
                NewBound2& nb = (*newb)[at(next)];
                nb.snode = r.snode;
                nb.enode = r.enode;
                nb.surf = r.surf;
                nb.loop = r.loop;
                // A slot whose node points are missing, or whose curve cannot be moved onto them,
                // keeps its nodes, surface and loop with flag 0; superBrepTrimSurface2 then marks
                // its surface as a lost curve.
                if (nodeIn(r.snode, newpnt) && nodeIn(r.enode, newpnt) &&
                    cagd2SimilarBcv(curves[at(b)], &newpnt[3 * at(r.snode)],
                                    &newpnt[3 * at(r.enode)], &(*ncurves)[at(next)]) == 0)
                    (*nflags)[at(next)] = 1;
                next++;
            }
        }
    }
    return 0;
}

int srfit3BrepBindNewCurve2(int nbound, std::vector<NewBound2>* newb, const double tol[2],
                            const std::vector<unsigned char>& nflags, std::vector<Bcv>* ncurves) {
    TraceFrame frame(kTraceBind, "srfit3BrepBindNewCurve2");
    // done keeps a pair from being handled a second time from its higher-numbered member.
    std::vector<unsigned char> done(at(std::max(nbound, 0)) + 1, 0);
    for (int i = 1; i <= nbound; i++) {
        if (nflags[at(i)] == 0 || done[at(i)] != 0) continue;
        traceInt("mbound=", i);
        done[at(i)] = 1;
        NewBound2& bi = (*newb)[at(i)];
        int j = 0;
        for (int q = 1; q <= nbound; q++) {
            const NewBound2& bq = (*newb)[at(q)];
            // The partner is the first bound in number order that joins the same two nodes the
            // other way and has a curve.
            if (q != i && nflags[at(q)] != 0 && bq.snode == bi.enode && bq.enode == bi.snode) {
                j = q;
                break;
            }
        }
        if (j == 0) continue;
        done[at(j)] = 1;
        NewBound2& bj = (*newb)[at(j)];
        // Partners are recorded before the mean is tried, so a pair whose mean cannot be made
        // stays partnered with its own curves.
        bi.ksurf = bj.surf;
        bi.kbound = j;
        bj.ksurf = bi.surf;
        bj.kbound = i;
        // The mean is made from copies, so the slot curves are untouched when it fails.
        Bcv pair[2];
        if (cagdCopyBcv((*ncurves)[at(i)], &pair[0]) != 0 ||
            cagdCopyBcv((*ncurves)[at(j)], &pair[1]) != 0)
            continue;
        int kind = 0;
        Bcv out[2];
        // Kind 0 means the curves' ends do not meet within tol[0]. Otherwise out holds either
        // copies of both curves (kind 2) or a fitted mean and its flip (kind 1).
        if (srfit3CreMean2Curves(pair, tol, &kind, out) != 0 || kind == 0) continue;
        cagdFreBcv(&(*ncurves)[at(i)]);
        cagdFreBcv(&(*ncurves)[at(j)]);
        (*ncurves)[at(i)] = std::move(out[0]);
        (*ncurves)[at(j)] = std::move(out[1]);
    }
    return 0;
}

int srfit3BrepCheckBindSurf2(const BrepModel& model, int numsurf, const std::vector<double>& newpnt,
                             int nbound, const std::vector<NewBound2>& newb, int* nent,
                             std::vector<LoopCheckEntry>* entries) {
    TraceFrame frame(kTraceBind, "srfit3BrepCheckBindSurf2");
    traceReal("minlen=", kMinLen);
    *nent = 0;
    entries->clear();
    // Pieces whose node points lie less than kMinLen apart are left out of both sides; ends 3.0
    // apart, for example, are not counted.
    const auto apart = [&](int a, int b) {
        return nodeIn(a, newpnt) && nodeIn(b, newpnt) &&
               mathDistPntPnt(&newpnt[3 * at(a)], &newpnt[3 * at(b)]) >= kMinLen;
    };
    const std::vector<std::vector<int>> bySurf =
        srfit3BrepRecordsBySurf(nbound, numsurf, [&](int b) { return newb[at(b)].surf; });
    const auto inRange = [&](int s) { return s >= 0 && s <= numsurf; };
    std::vector<int> mark(at(std::max(numsurf, 0)) + 1);
    // Face g of the topology is compared with surface g.
    for (int g = 1; g <= numsurf && g <= model.faces.num && at(g) < model.faces.entries.size();
         g++) {
        const BrepFace& face = model.faces.entries[at(g)];
        if (face.flag == 0) continue;
        const int nloop = std::min(face.nloop, static_cast<int>(face.loop.size()));
        for (int h = 1; h <= nloop; h++) {
            std::vector<int> newside, toposide;
            for (int b : bySurf[at(g)]) {
                const NewBound2& nb = newb[at(b)];
                // An unpaired bound adds partner surface 0, which inRange accepts, so it counts as
                // a difference unless the topology side also gives face 0.
                if (nb.loop == h && apart(nb.snode, nb.enode)) newside.push_back(nb.ksurf);
            }
            // New loop h is compared with the face's h-th topology loop.
            const int lno = face.loop[at(h - 1)];
            if (lno >= 1 && lno <= model.loops.num && at(lno) < model.loops.entries.size()) {
                const BrepLoop& lp = model.loops.entries[at(lno)];
                const int nl = std::min({lp.nline, static_cast<int>(lp.line.size()),
                                         static_cast<int>(lp.sense.size())});
                for (int k = 0; k < nl; k++) {
                    const int l = lp.line[at(k)];
                    if (l < 1 || l > model.lines.num || at(l) >= model.lines.entries.size())
                        continue;
                    const BrepLine& line = model.lines.entries[at(l)];
                    if (!apart(line.snode, line.enode)) continue;
                    // The face across the line depends on the loop's sense of the line: rface when
                    // positive, lface otherwise.
                    toposide.push_back(lp.sense[at(k)] > 0 ? line.rface : line.lface);
                }
            }
            // Bit 1: noted on the new side; bit 2: on the topology side.
            std::fill(mark.begin(), mark.end(), 0);
            for (int s : newside)
                if (inRange(s)) mark[at(s)] |= 1;
            for (int s : toposide)
                if (inRange(s)) mark[at(s)] |= 2;
            // Counts the surfaces noted on one side only. With newside {4, 7} and toposide {4, 9},
            // the marks are 4 → 3, 7 → 1 and 9 → 2, giving m = 2. Repeated surfaces count once.
            const int m = static_cast<int>(
                std::count_if(mark.begin(), mark.end(), [](int v) { return v == 1 || v == 2; }));
            if (m == 0) continue;
            entries->push_back({g, h, m});
            traceInt("check_surf=", g);
            traceInt("check_blop=", h);
            traceIntArray("check_newblop=", newside.data(), static_cast<int>(newside.size()));
            traceIntArray("check_blop=", toposide.data(), static_cast<int>(toposide.size()));
        }
    }
    *nent = static_cast<int>(entries->size());
    return 0;
}

int srfit3BrepExchangeTrimSurface(int nbound, const std::vector<NewBound2>& newb,
                                  const std::vector<unsigned char>& nflags,
                                  const std::vector<Bcv>& ncurves, int numsurf,
                                  const std::vector<unsigned char>& surfflags,
                                  const std::vector<int>& errors, std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kTraceBind, "srfit3BrepExchangeTrimSurface");
    const std::vector<std::vector<int>> bySurf =
        srfit3BrepRecordsBySurf(nbound, numsurf, [&](int b) { return newb[at(b)].surf; });
    // Copies of the new curves of a loop's new bounds.
    const auto collect = [&](int s, int loop, std::vector<Bcv>* list) {
        // Only bounds of the requested loop that have a moved curve are collected; a failed copy
        // is dropped without notice.
        for (int b : bySurf[at(s)]) {
            if (newb[at(b)].loop != loop || nflags[at(b)] == 0) continue;
            Bcv c;
            if (cagdCopyBcv(ncurves[at(b)], &c) == 0) list->push_back(std::move(c));
        }
    };
    return srfit3BrepExchangeLoops(numsurf, surfflags, errors, true, collect, tbsf);
}

int superBrepTrimSurface2(const BrepModel& model, const GenParam& gen, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kTraceBind, "superBrepTrimSurface2");
    traceReal("jointol=", sub.jointol);
    // Keeps every surface index within tbsf; an empty tbsf gives -1, and no surface is visited.
    numsurf = std::min(numsurf, static_cast<int>(tbsf->size()) - 1);
    int numcurve = 0, numzblop = 0;
    // numcurve sums n3d, including degree-0 curves, so it is at least the number of bounds made,
    // and numcurve + 1 leaves room for all of them.
    for (int s = 1; s <= numsurf; s++) {
        if (!flagged(surfflags, s)) continue;
        for (const Blop* lp : loopsOf((*tbsf)[at(s)])) {
            numcurve += lp->n3d;
            numzblop++;
        }
    }
    traceInt("numcurve=", numcurve);
    traceInt("numzblop=", numzblop);
    const int numnode = model.nodes.num;

    std::vector<int> nodeuse, loopcount;
    std::vector<double> newpnt;
    std::vector<InitBound2> init;
    std::vector<Bcv> curves;
    int n = 0;
    int status = srfit3BrepInitCurve2(model, numsurf, surfflags, *tbsf, numnode, &nodeuse, &newpnt,
                                      &loopcount, numcurve + 1, &n, &init, &curves);
    if (status != 0) {
        traceError(kTraceBind, status);
        return status;
    }
    traceInt("numnode=", numnode);
    traceInt("numbound=", n);
    // Logs how far each averaged node point lies from the curve end that snapped to it.
    for (int b = 1; b <= n; b++) {
        const InitBound2& r = init[at(b)];
        // A bound whose copy failed has no curve to measure.
        if (!hasPoints(curves[at(b)]) || !nodeIn(r.snode, newpnt) || !nodeIn(r.enode, newpnt))
            continue;
        traceReal("slen_bound=",
                  mathDistPntPnt(&newpnt[3 * at(r.snode)], firstPoint(curves[at(b)])));
        traceReal("elen_bound=",
                  mathDistPntPnt(&newpnt[3 * at(r.enode)], lastPoint(curves[at(b)])));
    }
    std::vector<NewBound2> newb;
    std::vector<unsigned char> nflags;
    std::vector<Bcv> ncurves;
    srfit3BrepNewCurve2(numsurf, surfflags, loopcount, newpnt, n, init, curves, &newb, &nflags,
                        &ncurves);
    const double tol[2] = {gen.mintol, gen.minang};
    srfit3BrepBindNewCurve2(n, &newb, tol, nflags, &ncurves);
    int nent = 0;
    std::vector<LoopCheckEntry> entries;
    // The neighbour check is only logged; it does not feed the error codes.
    srfit3BrepCheckBindSurf2(model, numsurf, newpnt, n, newb, &nent, &entries);
    traceInt("numerror=", nent);
    for (const LoopCheckEntry& e : entries) {
        traceInt("error_surf=", e.surf);
        traceInt("error_blop=", e.loop);
        traceInt("errcode=", e.count);
    }
    // Slot test: every slot's new curve must meet its new node points.
    std::vector<int> errors(at(std::max(numsurf, 0)) + 1, 0);
    for (int i = 1; i <= n; i++) {
        const NewBound2& nb = newb[at(i)];
        const int s = nb.surf;
        // Slots no new bound filled have surface 0 and flag 0, so they set errors[0], which
        // belongs to no surface.
        if (s < 0 || s > numsurf) continue;
        if (nflags[at(i)] == 0) {
            traceInt("++isurf=", s);
            traceInt("iblop=", nb.loop);
            traceInt("lost_curve=", i);
            errors[at(s)] = 1;
            continue;
        }
        if (!nodeIn(nb.snode, newpnt) || !nodeIn(nb.enode, newpnt)) continue;
        const double ds = mathDistPntPnt(&newpnt[3 * at(nb.snode)], firstPoint(ncurves[at(i)]));
        const double de = mathDistPntPnt(&newpnt[3 * at(nb.enode)], lastPoint(ncurves[at(i)]));
        // The start is tested first, so a slot logs at most one of the two distances.
        if (ds > gen.mintol) {
            traceInt("++isurf=", s);
            traceReal("slen_newbound=", ds);
            errors[at(s)] = 2;
        } else if (de > gen.mintol) {
            traceInt("++isurf=", s);
            traceReal("elen_newbound=", de);
            errors[at(s)] = 2;
        }
    }
    return srfit3BrepExchangeTrimSurface(n, newb, nflags, ncurves, numsurf, surfflags, errors,
                                         tbsf);
}
