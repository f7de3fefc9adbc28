/*
 * Builds a new B-rep model from the selected trimmed surfaces, in the order superBrepTrimSurface5
 * calls the steps below. Each loop curve of a surface becomes a bound record; the bounds are then
 * bound to each other and to nodes, first by topology and then by geometry. New node points are
 * averaged from the bound ends, and the bound curves are moved onto those points. Each line then
 * gets one curve, from a pair of bounds or a single bound, and the face loop lists are filled. The
 * shared tables (records, bound curves, model tables) are 1-based, with slot 0 unused, and are
 * sized once from the bound, line and node counts.
 */
#include "brep/bind5.h"

#include <cstddef>
#include <utility>

#include "brep/geombind.h"
#include "brep/loopexchange.h"
#include "brep/modelcheck.h"
#include "brep/topobind.h"
#include "bspline/eval.h"
#include "bspline/knots.h"
#include "bspline/linecurve.h"
#include "bspline/queries.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

namespace {

// Trace frame id for the binding routines.
const int kTraceBind = 26560;
// Trace frame id for the model allocation wrapper.
const int kTraceModel = 30188;
// Upper limit on the evaluate-and-bind rounds of srfit3BrepBindTopoBoundNod.
const int kNodePasses = 8;

// Size of a 1-based table for n entries, with slot 0 left unused; a negative n counts as 0, so n =
// 5 gives 6 and n = -3 gives 1.
std::size_t tableSize(int n) {
    return static_cast<std::size_t>(n < 0 ? 0 : n) + 1;
}

// Null for ids outside 1..faces.num or past the stored entries, so callers can skip bad ids
// instead of indexing past the vector.
const BrepFace* topoFace(const BrepModel& topo, int f) {
    if (f < 1 || f > topo.faces.num || at(f) >= topo.faces.entries.size()) return nullptr;
    return &topo.faces.entries[at(f)];
}

// Same checks as topoFace, for loop ids.
const BrepLoop* topoLoop(const BrepModel& topo, int l) {
    if (l < 1 || l > topo.loops.num || at(l) >= topo.loops.entries.size()) return nullptr;
    return &topo.loops.entries[at(l)];
}

// Same checks as topoFace, for line ids.
const BrepLine* topoLine(const BrepModel& topo, int l) {
    if (l < 1 || l > topo.lines.num || at(l) >= topo.lines.entries.size()) return nullptr;
    return &topo.lines.entries[at(l)];
}

// The line count of the loop at position pos of face f; 0 when there is none.
int faceLoopLines(const BrepModel& topo, int f, int pos) {
    const BrepFace* face = topoFace(topo, f);
    // Position 0 is the face's outer loop and position m + 1 is inner loop m (see
    // srfit3BrepGenInitBound5). A missing face or position gives 0, which callers take as "skip
    // this loop".
    if (face == nullptr || pos < 0 || pos >= face->nloop || at(pos) >= face->loop.size()) return 0;
    const BrepLoop* lp = topoLoop(topo, face->loop[at(pos)]);
    return lp == nullptr ? 0 : lp->nline;
}

// The smaller of n3d and the stored curve count, never negative: n3d = 5 with 3 stored curves
// gives 3, and n3d = -1 gives 0.
int curveCount(const Blop& b) {
    const int n = b.n3d < static_cast<int>(b.tbcv.size()) ? b.n3d : static_cast<int>(b.tbcv.size());
    return n < 0 ? 0 : n;
}

// Requires three coordinates per control point, so ncp = 4 needs at least 12 values in cp.
// firstPoint and lastPoint are only read after this check passes.
bool hasCurvePoints(const Bcv& c) {
    return c.m != 0 && c.ncp > 0 && c.cp.size() >= 3 * at(c.ncp);
}

// Whether bound b exists in the tables and has a curve with points.
bool boundCurve(int b, int numbound, const std::vector<unsigned char>& cflags,
                const std::vector<Bcv>& curves) {
    // A nonzero cflags entry marks a bound that srfit3BrepInitCurve4 gave a curve.
    return b >= 1 && b <= numbound && at(b) < cflags.size() && at(b) < curves.size() &&
           cflags[at(b)] != 0 && hasCurvePoints(curves[at(b)]);
}

// Node ids are 1-based, so 0 and negative ids mean "no node".
bool validNode(int n, int numnode) {
    return n >= 1 && n <= numnode;
}

// The records of each surface 1..numsurf, in record order, in one pass.
std::vector<std::vector<int>> recordsBySurface(int numsurf, int numbound,
                                               const std::vector<BoundRecord>& recs) {
    // Records whose surface lies outside 1..numsurf are dropped. Because b rises, each list keeps
    // record order, and fillList passes that order on to the loop lists.
    std::vector<std::vector<int>> by(tableSize(numsurf));
    for (int b = 1; b <= numbound && at(b) < recs.size(); b++) {
        const int s = recs[at(b)].surf;
        if (s >= 1 && s <= numsurf) by[at(s)].push_back(b);
    }
    return by;
}

// The model-space curve count of a trimmed surface's loops, and its loop count.
void countLoops(const TrimSurface& t, long long* nbound, long long* nblop) {
    // The outer loop counts as a loop whenever nouter > 0, even with no curves. Example: an outer
    // loop of 4 curves and inner loops of 3 and 1 add 8 to nbound and 3 to nblop.
    if (t.nouter > 0) {
        *nbound += curveCount(t.outer);
        *nblop += 1;
    }
    for (int k = 0; k < t.ninner && at(k) < t.inner.size(); k++) {
        *nbound += curveCount(t.inner[at(k)]);
        *nblop += 1;
    }
}

// Writes line l's curve from a bound's curve: turned round with its nodes swapped when the bound
// runs against the line, so the line always runs along its region-topology line. The previous
// curve is released first. Returns false when the copy fails (the line then has no curve).
bool setLine(int l, const Bcv& c, int sign, int snode, int enode, std::vector<int>* linenode,
             std::vector<Bcv>* linecurve) {
    // linecurve must already be sized past l; dst refers into it.
    Bcv& dst = (*linecurve)[at(l)];
    cagdFreBcv(&dst);
    // A sign of 0 or below takes the flipped curve, so the curve runs in the line's own direction.
    const int st = sign >= 1 ? cagdCopyBcv(c, &dst) : cagdFlipBcv(c, &dst);
    if (st != 0) {
        // Resets the entry to a default Bcv so nothing half-written is left in it.
        dst = Bcv{};
        return false;
    }
    (*linenode)[2 * at(l)] = sign >= 1 ? snode : enode;
    (*linenode)[2 * at(l) + 1] = sign >= 1 ? enode : snode;
    return true;
}

// Logs the bounds left unbound after topological and geometric binding (the driver's
// "doc.unbind=" count): each with its status, gap, surface, faces and chord. Returns their number.
int reportUnbound(const BrepModel& topo, int numbound, const std::vector<BoundRecord>& recs,
                  const std::vector<unsigned char>& cflags, const std::vector<Bcv>& curves,
                  const std::vector<int>& status, const std::vector<double>& gaps) {
    // A negative status means the bound stayed unbound; bounds without a curve are never counted.
    int n = 0;
    for (int b = 1; b <= numbound; b++) {
        if (!boundCurve(b, numbound, cflags, curves) || status[at(b)] >= 0) continue;
        const BoundRecord& r = recs[at(b)];
        // A missing line logs 0 for both faces.
        const BrepLine* ln = topoLine(topo, r.line);
        const Bcv& c = curves[at(b)];
        traceInt("error_boundid=", b);
        traceInt("error_code=", status[at(b)]);
        traceReal("bindlen=", gaps[at(b)]);
        traceInt("isurf=", r.surf);
        traceInt("left=", ln != nullptr ? ln->lface : 0);
        traceInt("right=", ln != nullptr ? ln->rface : 0);
        // The chord is the distance between the curve's two ends.
        traceReal("len=", mathDistPntPnt(firstPoint(c), lastPoint(c)));
        n++;
    }
    return n;
}

// Logs the bound curve ends that lie farther than mintol from their new node points.
void reportBoundEnds(int numbound, const std::vector<BoundRecord>& recs,
                     const std::vector<unsigned char>& cflags, const std::vector<Bcv>& curves,
                     const ModelData& model, double mintol) {
    // Returns null for ids outside 1..numnode, so bounds with an unbound end are skipped.
    // nodepoint has room for every valid id, as modelFits checks.
    auto node = [&](int n) -> const double* {
        return validNode(n, model.numnode) ? &model.nodepoint[3 * at(n)] : nullptr;
    };
    for (int b = 1; b <= numbound; b++) {
        if (!boundCurve(b, numbound, cflags, curves)) continue;
        const BoundRecord& r = recs[at(b)];
        const double* s = node(r.snode);
        const double* e = node(r.enode);
        if (s == nullptr || e == nullptr) continue;
        // The bound curve runs from snode to enode, so its first point is compared with snode and
        // its last point with enode.
        const double sl = mathDistPntPnt(s, firstPoint(curves[at(b)]));
        const double el = mathDistPntPnt(e, lastPoint(curves[at(b)]));
        if (sl > mintol) traceReal("slen2_bound=", sl);
        if (el > mintol) traceReal("elen2_bound=", el);
    }
}

// Logs the line curve ends that lie farther than mintol from the node points of the bounds
// using them, once the line curves are made.
void reportLineEnds(int numbound, const std::vector<BoundRecord>& recs, const ModelData& model,
                    double mintol) {
    auto node = [&](int n) -> const double* {
        return validNode(n, model.numnode) ? &model.nodepoint[3 * at(n)] : nullptr;
    };
    for (int b = 1; b <= numbound && at(b) < recs.size(); b++) {
        const BoundRecord& r = recs[at(b)];
        // Records without a line, or with sign 0, have no direction on the line and are skipped.
        if (r.line < 1 || r.line > model.numline || r.sign == 0) continue;
        const Bcv& c = model.linecurve[at(r.line)];
        if (!hasCurvePoints(c)) continue;
        const double* s = node(r.snode);
        const double* e = node(r.enode);
        if (s == nullptr || e == nullptr) continue;
        // The line curve runs along the line, so for sign -1 the bound's snode is compared with
        // the curve's last point.
        const double sl = mathDistPntPnt(s, r.sign > 0 ? firstPoint(c) : lastPoint(c));
        const double el = mathDistPntPnt(e, r.sign > 0 ? lastPoint(c) : firstPoint(c));
        if (sl > mintol) traceReal("slen3_bound=", sl);
        if (el > mintol) traceReal("elen3_bound=", el);
    }
}

// Whether the model was allocated for this topology and these surfaces.
bool modelFits(const BrepModel& topo, int numsurf, int numbound, const ModelData& m) {
    // Later steps index these tables without size checks and rely on this test. Each table holds
    // count + 1 entries, linebound and linenode hold two per line, and nodepoint holds three per
    // node; numline = 10 needs 11 lineflag entries and 22 linenode entries.
    const std::size_t ns = tableSize(numsurf), nl = tableSize(m.numline), nn = tableSize(m.numnode),
                      nb = tableSize(m.numbound);
    return m.numsurf == numsurf && m.numline == topo.lines.num && m.numnode == topo.nodes.num &&
           m.numbound == numbound && m.surfflag.size() == ns && m.faceblop.size() == ns &&
           m.surface.size() == ns && m.lineflag.size() == nl && m.lineuse.size() == nl &&
           m.linebound.size() == 2 * nl && m.linenode.size() == 2 * nl &&
           m.linecurve.size() == nl && m.boundflag.size() == nb && m.boundsurf.size() == nb &&
           m.boundline.size() == nb && m.boundcurve.size() == nb && m.nodeflag.size() == nn &&
           m.nodepoint.size() == 3 * nn;
}

// A list of the records of one loop whose line has lineflag 1.
template <typename List>
void fillList(const std::vector<int>& mine, const std::vector<BoundRecord>& recs, int loop,
              const ModelData& model, List* list) {
    *list = List{};
    // Loop 1 is the outer loop, and loop m + 2 is inner loop m. Only records whose line ended with
    // a curve (lineflag 1) enter the list.
    for (int b : mine) {
        const BoundRecord& r = recs[at(b)];
        if (r.loop != loop || r.line < 1 || r.line > model.numline ||
            model.lineflag[at(r.line)] != 1)
            continue;
        list->sign.push_back(r.sign);
        list->line.push_back(r.line);
        list->snode.push_back(r.snode);
        list->bound.push_back(b);
        list->ksurf.push_back(r.ksurf);
    }
    // count always equals the length of each parallel vector.
    list->count = static_cast<int>(list->sign.size());
}

template <typename List>
void countLineUse(const List& list, ModelData* model) {
    for (int j = 0; j < list.count; j++) {
        const int l = list.line[at(j)];
        if (l < 1 || l > model->numline) continue;
        int& use = model->lineuse[at(l)];
        if (use < 2) {
            model->linebound[2 * at(l) + at(use)] = list.bound[at(j)];
            use++;
        }
    }
}

}  // namespace

// Passes the loop, line and node counts of topo to the count-based overload; a nonzero status is
// logged under the model trace id and returned.
int srfit3AlcModelData(const BrepModel& topo, int numsurf,
                       const std::vector<unsigned char>& surfflags,
                       const std::vector<TrimSurface>& tbsf, ModelData* model) {
    TraceFrame frame(kTraceModel, "srfit3AlcModelData");
    const int st = srfit3AlcModelData(topo.loops.num, topo.lines.num, topo.nodes.num, numsurf,
                                      surfflags, tbsf, model);
    if (st != 0) traceError(kTraceModel, st);
    return st;
}

// nodemap starts as the identity. Any line used by a selected face's loops but carried by no loop
// curve of its trimmed surface has its two nodes merged. The end with the smaller or equal nodeuse
// is mapped to the other end. Example: snode 3 with use 1 and enode 8 with use 4 set nodemap[3] =
// 8. The map is one level deep, and the function always returns 0.
int srfit3BrepCalcExNode(const BrepModel& topo, int numsurf,
                         const std::vector<unsigned char>& surfflags,
                         const std::vector<TrimSurface>& tbsf, int numnode,
                         const std::vector<int>& nodeuse, const std::vector<double>& nodepnt,
                         std::vector<int>* nodemap) {
    TraceFrame frame(kTraceBind, "srfit3BrepCalcExNode");
    const int nn = numnode < 0 ? 0 : numnode;
    nodemap->assign(tableSize(nn), 0);
    for (int n = 0; n <= nn; n++) (*nodemap)[at(n)] = n;
    const int nline = topo.lines.num < 0 ? 0 : topo.lines.num;
    std::vector<unsigned char> used(tableSize(nline), 0), carried(tableSize(nline), 0);
    auto markLine = [nline](std::vector<unsigned char>* v, int l) {
        if (l >= 1 && l <= nline) (*v)[at(l)] = 1;
    };
    for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < tbsf.size(); i++) {
        if (surfflags[at(i)] == 0) continue;
        const BrepFace* face = topoFace(topo, i);
        if (face != nullptr) {
            for (int p = 0; p < face->nloop && at(p) < face->loop.size(); p++) {
                if (face->loop[at(p)] == 0) continue;
                const BrepLoop* lp = topoLoop(topo, face->loop[at(p)]);
                if (lp == nullptr) continue;
                for (int j = 0; j < lp->nline && at(j) < lp->line.size(); j++)
                    markLine(&used, lp->line[at(j)]);
            }
        }
        const TrimSurface& t = tbsf[at(i)];
        // A surface without an outer loop marks no carried lines.
        if (t.nouter < 1) continue;
        auto markBlop = [&](const Blop& b) {
            const int n = curveCount(b);
            for (int j = 0; j < n && at(j) < b.line.size(); j++) markLine(&carried, b.line[at(j)]);
        };
        markBlop(t.outer);
        // When the outer loop has no curves, the inner loops' lines are not marked as carried
        // either.
        if (curveCount(t.outer) == 0) continue;
        for (int k = 0; k < t.ninner && at(k) < t.inner.size(); k++) markBlop(t.inner[at(k)]);
    }
    auto use = [&](int n) { return n >= 0 && at(n) < nodeuse.size() ? nodeuse[at(n)] : 0; };
    int unuse = 0;
    for (int l = 1; l <= nline; l++) {
        if (!used[at(l)] || carried[at(l)]) continue;
        const BrepLine* ln = topoLine(topo, l);
        const int s = ln->snode, e = ln->enode;
        // Counted before the node check, so lines with invalid nodes still add to unuse.
        unuse++;
        if (!validNode(s, nn) || !validNode(e, nn)) continue;
        if (use(s) <= use(e))
            (*nodemap)[at(s)] = e;
        else
            (*nodemap)[at(e)] = s;
        // The length is logged only when nodepnt holds every node.
        if (3 * at(nn) + 2 < nodepnt.size())
            traceReal("len=", mathDistPntPnt(&nodepnt[3 * at(s)], &nodepnt[3 * at(e)]));
    }
    traceInt("unuse=", unuse);
    return 0;
}

// Records are numbered from 1 in surface and loop order, with loop 1 for the outer loop and m + 2
// for inner loop m. Node ids pass through nodemap before srfit3BrepCloseBound sees them. Loops
// whose matching topology loop has no lines are skipped. Returns 1 when the entries exceed
// numbound, the count taken from countLoops.
int srfit3BrepGenInitBound5(const BrepModel& topo, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            const std::vector<TrimSurface>& tbsf, const std::vector<int>& nodeuse,
                            const std::vector<int>& nodemap, const std::vector<double>& nodepnt,
                            int numbound, std::vector<BoundRecord>* recs) {
    TraceFrame frame(kTraceBind, "srfit3BrepGenInitBound5");
    const int nb = numbound < 0 ? 0 : numbound;
    recs->assign(tableSize(nb), BoundRecord{});
    // Ids outside the map are passed through unchanged.
    auto mapNode = [&](int n) { return n >= 0 && at(n) < nodemap.size() ? nodemap[at(n)] : n; };
    int next = 1;
    auto append = [&](int i, int loop, const Blop& b) {
        std::vector<CurveMapEntry> ent = srfit3BrepCurveMap(topo, b);
        for (CurveMapEntry& e : ent) {
            e.snode = mapNode(e.snode);
            e.enode = mapNode(e.enode);
        }
        srfit3BrepCloseBound(nodeuse, nodepnt, static_cast<int>(ent.size()), &ent);
        for (const CurveMapEntry& e : ent) {
            if (next > nb) return false;
            BoundRecord& r = (*recs)[at(next)];
            // Clears the whole record, so the fields later binding steps set start from their
            // defaults.
            r = BoundRecord{};
            r.snode = e.snode;
            r.enode = e.enode;
            r.surf = i;
            r.loop = loop;
            r.curve = e.curve;
            r.line = e.line;
            r.sign = e.sign;
            next++;
        }
        return true;
    };
    for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < tbsf.size(); i++) {
        if (surfflags[at(i)] == 0) continue;
        const TrimSurface& t = tbsf[at(i)];
        // A surface whose outer loop yields nothing is skipped whole, inner loops included.
        if (t.nouter < 1 || curveCount(t.outer) == 0 || faceLoopLines(topo, i, 0) == 0) continue;
        if (!append(i, 1, t.outer)) {
            traceError(kTraceBind, 1);
            return 1;
        }
        for (int m = 0; m < t.ninner && at(m) < t.inner.size(); m++) {
            if (curveCount(t.inner[at(m)]) == 0 || faceLoopLines(topo, i, m + 1) == 0) continue;
            if (!append(i, m + 2, t.inner[at(m)])) {
                traceError(kTraceBind, 1);
                return 1;
            }
        }
    }
    return 0;
}

int srfit3BrepBindTopoBoundNod(const BrepModel& topo, int numsurf,
                               const std::vector<unsigned char>& surfflags, int numnode,
                               const std::vector<double>& nodepnt, int numbound,
                               std::vector<BoundRecord>* recs) {
    // Each round evaluates the node binding and counts the selected surfaces flagged unbound. It
    // stops when that count is zero or no longer falls; otherwise it binds nodes again. prev
    // starts above any possible count, so a first nonzero count always leads to a bind. Example:
    // counts 5, 2, 2 bind twice and stop on the second 2.
    TraceFrame frame(kTraceBind, "srfit3BrepBindTopoBoundNod");
    int prev = numsurf + 1;
    std::vector<int> flags;
    for (int pass = 0; pass < kNodePasses; pass++) {
        int st = srfit3BrepEvalTopoNode(topo, numsurf, surfflags, nodepnt, numbound, *recs, &flags);
        if (st != 0) {
            traceError(kTraceBind, st);
            return st;
        }
        int k = 0;
        for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < flags.size(); i++) {
            if (surfflags[at(i)] == 0 || flags[at(i)] == 0) continue;
            traceInt("unbind_node=", i);
            k++;
        }
        traceInt("**numunnode=", k);
        if (k == 0 || k >= prev) break;
        prev = k;
        st = srfit3BrepBindTopoNode(numnode, nodepnt, numbound, recs);
        if (st != 0) {
            traceError(kTraceBind, st);
            return st;
        }
    }
    return 0;
}

int srfit3BrepNewNodePoint5(int numnode, const std::vector<double>& nodepnt, int numbound,
                            const std::vector<BoundRecord>& recs,
                            const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, std::vector<unsigned char>* nodeflag,
                            std::vector<double>* nodepoint) {
    TraceFrame frame(kTraceBind, "srfit3BrepNewNodePoint5");
    const int nn = numnode < 0 ? 0 : numnode;
    nodeflag->assign(tableSize(nn), 0);
    nodepoint->assign(3 * tableSize(nn), 0.0);
    std::vector<int> count(tableSize(nn), 0);
    auto add = [&](int n, const double* p) {
        if (!validNode(n, nn)) return;
        for (int d = 0; d < 3; d++) (*nodepoint)[3 * at(n) + at(d)] += p[d];
        count[at(n)]++;
    };
    for (int b = 1; b <= numbound && at(b) < recs.size(); b++) {
        if (!boundCurve(b, numbound, cflags, curves)) continue;
        add(recs[at(b)].snode, firstPoint(curves[at(b)]));
        add(recs[at(b)].enode, lastPoint(curves[at(b)]));
    }
    for (int n = 1; n <= nn; n++) {
        (*nodeflag)[at(n)] = 1;
        for (int d = 0; d < 3; d++) {
            double& v = (*nodepoint)[3 * at(n) + at(d)];
            if (count[at(n)] > 0)
                v /= count[at(n)];
            else
                v = 3 * at(n) + at(d) < nodepnt.size() ? nodepnt[3 * at(n) + at(d)] : 0.0;
        }
    }
    return 0;
}

// Replaces each bound curve with one whose ends lie on its node points. The node count is taken
// from the size of nodeflag.
int srfit3BrepNewCurve5(const std::vector<unsigned char>& nodeflag,
                        const std::vector<double>& nodepoint, int numbound,
                        const std::vector<BoundRecord>& recs,
                        const std::vector<unsigned char>& cflags, std::vector<Bcv>* curves) {
    TraceFrame frame(kTraceBind, "srfit3BrepNewCurve5");
    const int nn = static_cast<int>(nodeflag.size()) - 1;
    auto ok = [&](int n) {
        return validNode(n, nn) && nodeflag[at(n)] != 0 && 3 * at(n) + 2 < nodepoint.size();
    };
    for (int b = 1; b <= numbound && at(b) < recs.size(); b++) {
        if (!boundCurve(b, numbound, cflags, *curves)) continue;
        const BoundRecord& r = recs[at(b)];
        if (!ok(r.snode) || !ok(r.enode)) continue;
        Bcv moved;
        // The old curve is freed only after the moved one exists; on failure it is kept and
        // logged.
        if (cagd2SimilarBcv((*curves)[at(b)], &nodepoint[3 * at(r.snode)],
                            &nodepoint[3 * at(r.enode)], &moved) != 0) {
            traceInt("keep_boundcurve=", b);
            continue;
        }
        cagdFreBcv(&(*curves)[at(b)]);
        (*curves)[at(b)] = std::move(moved);
    }
    return 0;
}

// Gives each line one curve, from the first bound in record order that has a curve on it. A bound
// paired with another (sides 2, kbound set) shares the line with its partner, and both are marked
// done.
int srfit3BrepBindNewCurve5(int numbound, const std::vector<BoundRecord>& recs,
                            const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, double minicrv2, const double tol[2],
                            int numline, std::vector<unsigned char>* lineflag,
                            std::vector<int>* linenode, std::vector<Bcv>* linecurve) {
    TraceFrame frame(kTraceBind, "srfit3BrepBindNewCurve5");
    const int nl = numline < 0 ? 0 : numline;
    // Frees the old line curves before the tables are rebuilt.
    for (Bcv& c : *linecurve) cagdFreBcv(&c);
    lineflag->assign(tableSize(nl), 0);
    linenode->assign(2 * tableSize(nl), 0);
    linecurve->assign(tableSize(nl), Bcv{});
    std::vector<unsigned char> done(tableSize(numbound), 0);
    for (int b = 1; b <= numbound && at(b) < recs.size(); b++) {
        if (done[at(b)] || !boundCurve(b, numbound, cflags, curves)) continue;
        const BoundRecord& rb = recs[at(b)];
        const int l = rb.line;
        if (l < 1 || l > nl) continue;
        const int k = rb.kbound;
        const bool paired = rb.sides == 2 && k >= 1 && k <= numbound && k != b;
        if (paired && boundCurve(k, numbound, cflags, curves)) {
            // The line runs like the pair's bound of sign +1.
            const int base = rb.sign >= 1 || recs[at(k)].sign < 1 ? b : k;
            const int other = base == b ? k : b;
            const BoundRecord& r = recs[at(base)];
            double len = 0.0;
            cagd2CalcFormPropBcv(curves[at(base)], &len);
            bool set = false;
            // Curves shorter than minicrv2 take the base curve as is. Longer ones take the mean
            // curve when srfit3CreMean2Curves reports kind 1, and the base curve otherwise.
            if (len < minicrv2) {
                set = setLine(l, curves[at(base)], r.sign, r.snode, r.enode, linenode, linecurve);
            } else {
                const Bcv pair[2] = {curves[at(base)], curves[at(other)]};
                int kind = 0;
                Bcv mean[2];
                srfit3CreMean2Curves(pair, tol, &kind, mean);
                const Bcv& use = kind == 1 ? mean[0] : curves[at(base)];
                set = setLine(l, use, r.sign, r.snode, r.enode, linenode, linecurve);
                // setLine has already written its own curve, so both mean curves are released
                // here.
                cagdFreBcv(&mean[0]);
                cagdFreBcv(&mean[1]);
            }
            if (set) {
                (*lineflag)[at(l)] = 1;
                done[at(b)] = done[at(k)] = 1;
            }
            continue;
        }
        // Either an unpaired bound or a pair whose partner has no curve; the bound's own curve is
        // used, and a partner is still marked done.
        if (setLine(l, curves[at(b)], rb.sign, rb.snode, rb.enode, linenode, linecurve)) {
            (*lineflag)[at(l)] = 1;
            done[at(b)] = 1;
            if (paired) done[at(k)] = 1;
        }
    }
    // Lines whose curve ended with m below 1 are marked as having no curve.
    for (int l = 1; l <= nl; l++)
        if ((*linecurve)[at(l)].m < 1) (*lineflag)[at(l)] = 0;
    return 0;
}

// Fills the lines srfit3BrepBindNewCurve5 left without a curve. Each bound with a curve on such a
// line is stretched between its node points. The first success sets lineflag 1, so later bounds on
// that line are skipped by the test below.
int srfit3BrepInterNewCurve4(const std::vector<double>& nodepoint, int numbound,
                             const std::vector<BoundRecord>& recs,
                             const std::vector<unsigned char>& cflags,
                             const std::vector<Bcv>& curves, const double tol[2],
                             std::vector<unsigned char>* lineflag, std::vector<int>* linenode,
                             std::vector<Bcv>* linecurve) {
    TraceFrame frame(kTraceBind, "srfit3BrepInterNewCurve4");
    const int nl = static_cast<int>(lineflag->size()) - 1;
    const int nn = static_cast<int>(nodepoint.size() / 3) - 1;
    for (int b = 1; b <= numbound && at(b) < recs.size(); b++) {
        const BoundRecord& r = recs[at(b)];
        const int l = r.line;
        if (l < 1 || l > nl || (*lineflag)[at(l)] != 0) continue;
        if (!boundCurve(b, numbound, cflags, curves)) continue;
        traceInt("*lost_bound=", b);
        if (!validNode(r.snode, nn) || !validNode(r.enode, nn)) continue;
        const double* ps = &nodepoint[3 * at(r.snode)];
        const double* pe = &nodepoint[3 * at(r.enode)];
        const double d = mathDistPntPnt(ps, pe);
        traceReal("crvlen=", d);
        // Ends closer than tol[0] would give a degenerate curve, so the line stays empty.
        if (d < tol[0]) continue;
        Bcv made;
        int st = 0;
        if (r.sign > 0) {
            st = cagd2SimilarBcv(curves[at(b)], ps, pe, &made);
        } else {
            Bcv flipped;
            st = cagdFlipBcv(curves[at(b)], &flipped);
            if (st == 0) st = cagd2SimilarBcv(flipped, pe, ps, &made);
            cagdFreBcv(&flipped);
        }
        if (st != 0) continue;
        cagdFreBcv(&(*linecurve)[at(l)]);
        (*linecurve)[at(l)] = std::move(made);
        (*linenode)[2 * at(l)] = r.sign > 0 ? r.snode : r.enode;
        (*linenode)[2 * at(l) + 1] = r.sign > 0 ? r.enode : r.snode;
        (*lineflag)[at(l)] = 1;
        traceInt("msurf=", r.surf);
        traceInt("lineid=", l);
        traceInt("sign=", r.sign);
        traceInt("kbound=", r.kbound);
        traceIntArray("ends=", &(*linenode)[2 * at(l)], 2);
    }
    return 0;
}

// For each selected surface, srfit3CalcQrate1 gives a value r and a point c. Any line curve of
// that surface whose farthest control point lies at least 2r from c is replaced by the straight
// segment between its ends. Example: r = 10 with a farthest distance of 25 gives rate 2.5, so the
// curve is straightened; a distance of 15 keeps it.
int srfit3BrepReformNewCurve4(int numsurf, const std::vector<unsigned char>& surfflags,
                              const std::vector<TrimSurface>& tbsf, int numbound,
                              const std::vector<BoundRecord>& recs, std::vector<Bcv>* linecurve) {
    TraceFrame frame(kTraceBind, "srfit3BrepReformNewCurve4");
    const std::vector<std::vector<int>> by = recordsBySurface(numsurf, numbound, recs);
    const int nl = static_cast<int>(linecurve->size()) - 1;
    for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < tbsf.size(); i++) {
        if (surfflags[at(i)] == 0) continue;
        double r = 0.0, c[3];
        srfit3CalcQrate1(tbsf[at(i)].bsf, &r, c);
        // Written as a negation so that a NaN r is skipped as well.
        if (!(r > 1e-5)) continue;
        for (int b : by[at(i)]) {
            const int l = recs[at(b)].line;
            if (l < 1 || l > nl) continue;
            Bcv& lc = (*linecurve)[at(l)];
            if (!hasCurvePoints(lc)) continue;
            double reach = 0.0;
            for (int p = 0; p < lc.ncp; p++) {
                const double d = mathDistPntPnt(c, &lc.cp[3 * at(p)]);
                if (d > reach) reach = d;
            }
            const double rate = reach / r;
            if (rate < 2.0) continue;
            traceReal("qrate=", rate);
            traceReal("len=", mathDistPntPnt(firstPoint(lc), lastPoint(lc)));
            Bcv straight;
            // If the segment cannot be made, the curve stays unchanged.
            if (cagdCreLineBcv(firstPoint(lc), lastPoint(lc), &straight) != 0) continue;
            cagdFreBcv(&lc);
            lc = std::move(straight);
        }
    }
    return 0;
}

// Fills each selected surface's outer and inner loop lists, up to the smaller of the two surface
// counts. It then rebuilds lineuse and linebound from those lists alone.
int srfit3BrepGenNewModel(int numbound, const std::vector<BoundRecord>& recs, int numsurf,
                          const std::vector<unsigned char>& surfflags,
                          const std::vector<TrimSurface>& tbsf, ModelData* model) {
    TraceFrame frame(kTraceBind, "srfit3BrepGenNewModel");
    const std::vector<std::vector<int>> by = recordsBySurface(numsurf, numbound, recs);
    const int ns = model->numsurf < numsurf ? model->numsurf : numsurf;
    for (int i = 1; i <= ns && at(i) < surfflags.size() && at(i) < tbsf.size(); i++) {
        if (surfflags[at(i)] == 0) continue;
        model->surfflag[at(i)] = 1;
        FaceBlop& fb = model->faceblop[at(i)];
        // Cleared even when the outer loop is skipped below, so no old lists remain.
        fb = FaceBlop{};
        const TrimSurface& t = tbsf[at(i)];
        if (t.nouter < 1 || curveCount(t.outer) == 0) continue;
        fillList(by[at(i)], recs, 1, *model, &fb);
        fb.ninner = t.ninner > 0 ? t.ninner : 0;
        fb.inner.assign(at(fb.ninner), BlopList{});
        for (int m = 0; m < fb.ninner && at(m) < t.inner.size(); m++) {
            if (curveCount(t.inner[at(m)]) == 0) continue;
            fillList(by[at(i)], recs, m + 2, *model, &fb.inner[at(m)]);
        }
    }
    // Reset here so the use counts come only from the lists just built.
    model->lineuse.assign(tableSize(model->numline), 0);
    model->linebound.assign(2 * tableSize(model->numline), 0);
    for (int i = 1; i <= ns; i++) {
        if (model->surfflag[at(i)] == 0) continue;
        const FaceBlop& fb = model->faceblop[at(i)];
        countLineUse(fb, model);
        for (const BlopList& in : fb.inner) countLineUse(in, model);
    }
    return 0;
}

// Counts the bounds of the selected surfaces and checks that the model was allocated for exactly
// that count. It then runs the binding steps. The steps up to srfit3BrepEvalGeomBound stop at the
// first nonzero status, and the statuses of later steps are not checked. Returns 9 on a size
// mismatch, and otherwise the status of srfit3BrepExchangeTrimSurface5.
int superBrepTrimSurface5(const BrepModel& topo, const GenParam& gen, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          std::vector<TrimSurface>* tbsf, ModelData* model) {
    TraceFrame frame(kTraceBind, "superBrepTrimSurface5");
    traceInt("joinlevel=", sub.joinlevel);
    traceReal("jointol=", sub.jointol);
    traceReal("unitlen=", sub.unitlen);
    traceReal("mintol=", sub.jointol);
    if (numsurf < 0 || surfflags.size() < tableSize(numsurf) || tbsf->size() < tableSize(numsurf)) {
        traceError(kTraceBind, 9);
        return 9;
    }
    long long nbound = 0, nblop = 0;
    for (int i = 1; i <= numsurf; i++)
        if (surfflags[at(i)] != 0) countLoops((*tbsf)[at(i)], &nbound, &nblop);
    traceInt("numbound=", static_cast<int>(nbound));
    traceInt("numzblop=", static_cast<int>(nblop));
    // The total is kept in long long while summing and narrowed to int here.
    const int numbound = static_cast<int>(nbound);
    if (!modelFits(topo, numsurf, numbound, *model)) {
        traceError(kTraceBind, 9);
        return 9;
    }
    // tol[0] is the distance tolerance and tol[1] the angle tolerance passed on to the curve
    // steps.
    const double tol[2] = {gen.mintol, gen.minang};
    const int numnode = topo.nodes.num;
    const std::vector<TrimSurface>& trims = *tbsf;

    std::vector<int> nodeuse, nodemap, status;
    std::vector<double> nodepnt, gaps;
    std::vector<BoundRecord> recs;
    std::vector<unsigned char> cflags;
    std::vector<Bcv> curves;
    srfit3BrepInitNodePoint4(topo, numsurf, surfflags, numnode, &nodeuse, &nodepnt);
    traceInt("numnode=", numnode);
    srfit3BrepCalcExNode(topo, numsurf, surfflags, trims, numnode, nodeuse, nodepnt, &nodemap);
    int st = srfit3BrepGenInitBound5(topo, numsurf, surfflags, trims, nodeuse, nodemap, nodepnt,
                                     numbound, &recs);
    if (st == 0) st = srfit3BrepBindTopoBound(topo, numbound, &recs);
    if (st == 0)
        st =
            srfit3BrepBindTopoBoundNod(topo, numsurf, surfflags, numnode, nodepnt, numbound, &recs);
    if (st == 0) st = srfit3BrepInitCurve4(trims, numbound, recs, &cflags, &curves);
    if (st == 0) st = srfit3BrepEvalTopoBound(numbound, recs, &status);
    if (st == 0)
        st = srfit3BrepEvalGeomBound(numbound, cflags, curves, sub.jointol, sub.unitlen, recs,
                                     &gaps);
    if (st != 0) {
        traceError(kTraceBind, st);
        return st;
    }
    traceInt("doc.unbind=", reportUnbound(topo, numbound, recs, cflags, curves, status, gaps));
    // Geometric binding runs only for a positive joinlevel; it can change both status and the
    // records.
    if (sub.joinlevel > 0) {
        st = srfit3BrepBindGeomBound(topo, numsurf, sub.jointol, sub.unitlen, numbound, cflags,
                                     curves, &status, &recs);
        if (st != 0) {
            traceError(kTraceBind, st);
            return st;
        }
        int n = 0;
        for (int b = 1; b <= numbound; b++) {
            if (status[at(b)] >= 0) continue;
            traceInt("error2_boundid=", b);
            traceInt("error2_code=", status[at(b)]);
            n++;
        }
        traceInt("doc.unbind2=", n);
    }
    // Node points must exist before the bound curves are moved onto them, and the line curves are
    // built from the moved curves.
    srfit3BrepNewNodePoint5(numnode, nodepnt, numbound, recs, cflags, curves, &model->nodeflag,
                            &model->nodepoint);
    srfit3BrepNewCurve5(model->nodeflag, model->nodepoint, numbound, recs, cflags, &curves);
    reportBoundEnds(numbound, recs, cflags, curves, *model, gen.mintol);
    srfit3BrepBindNewCurve5(numbound, recs, cflags, curves, gen.minicrv2, tol, model->numline,
                            &model->lineflag, &model->linenode, &model->linecurve);
    srfit3BrepInterNewCurve4(model->nodepoint, numbound, recs, cflags, curves, tol,
                             &model->lineflag, &model->linenode, &model->linecurve);
    srfit3BrepReformNewCurve4(numsurf, surfflags, trims, numbound, recs, &model->linecurve);
    reportLineEnds(numbound, recs, *model, gen.mintol);
    srfit3BrepGenNewModel(numbound, recs, numsurf, surfflags, trims, model);
    // Each selected surface's old model surface is freed before the trimmed surface is copied in.
    for (int i = 1; i <= numsurf; i++) {
        if (surfflags[at(i)] == 0) continue;
        cagdFreBsf(&model->surface[at(i)]);
        cagdCopyBsf(trims[at(i)].bsf, &model->surface[at(i)]);
    }
    ModelInfo info;
    srfit3AlcModelInfo(*model, &info);
    int nerr = 0;
    // Runs the geometric check and then the topological check on the finished model, logging the
    // error count of each; both share info.
    srfit3EvalGeomModelData(*model, &info, &nerr);
    traceInt("doc.errgeom=", nerr);
    traceText("evalmodel=", "model");
    srfit3EvalTopoModelData(*model, &info, &nerr);
    traceInt("doc.errtopo=", nerr);
    srfit3FreModelInfo(&info);
    return srfit3BrepExchangeTrimSurface5(*model, gen.minnumcrv, sub.jointol, tol, tbsf);
}
