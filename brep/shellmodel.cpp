/*
 * Builds a shell model from the bound model with the marked (deleted) lines taken out. Nodes
 * joined by deleted lines are merged onto one node, and each surviving node is placed at the mean
 * start point of the loop curves around it. Lines that merging shrinks to a point are marked, and
 * the surface lists and line data are copied without deleted or shrunk lines. Each line curve is
 * then rebuilt from the loop curves of its bounds, moved onto the node points.
 * superBrepShellTrimSurface runs these steps in order, and each step reads what the one before it
 * wrote: the node map, node points, short-line marks, shell lists, and the bound records indexed
 * by bound number.
 */
#include "brep/shellmodel.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "brep/geombind.h"
#include "bspline/knots.h"
#include "bspline/linecurve.h"
#include "numerics/index.h"
#include "runtime/trace.h"

namespace {

// Trace numbers for the frames: kTraceShell for the driver, node points, short lines, topology and
// geometry; kTraceFair for node merging, bound records and line curves; kTraceMatch for matching a
// list with its loop and writing its records.
const int kTraceShell = 26337;
const int kTraceFair = 26560;
const int kTraceMatch = 26335;

// Entry j of an int array, 0 when the array is shorter.
int attr(const std::vector<int>& v, int j) {
    return j >= 0 && at(j) < v.size() ? v[at(j)] : 0;
}

// Whether line l is marked in the marks (numbered from 1).
bool marked(const std::vector<int>& marks, int l) {
    return l >= 1 && at(l) < marks.size() && marks[at(l)] == 1;
}

// The node n is merged into; 0 for a node outside the map.
int mapped(const std::vector<int>& nodemap, int n) {
    return n >= 1 && at(n) < nodemap.size() ? nodemap[at(n)] : 0;
}

// The number of usable entries of a list: its count, cut to its arrays.
template <typename List>
int listLength(const List& l) {
    // Taking the smallest of the count and the five array sizes keeps every index below n readable
    // in all of them. A count of 5 with only 4 line entries gives 4, and a count of 0 or below
    // gives 0.
    std::size_t n = l.count > 0 ? at(l.count) : 0;
    for (const std::vector<int>* a : {&l.sign, &l.line, &l.snode, &l.bound, &l.ksurf})
        if (a->size() < n) n = a->size();
    return static_cast<int>(n);
}

// The number of model-space curves of a loop that can be read.
int loopLength(const Blop& b) {
    int n = b.n3d > 0 ? b.n3d : 0;
    if (at(n) > b.tbcv.size()) n = static_cast<int>(b.tbcv.size());
    return n;
}

// Distance of two points.
double distance(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Copies a list without the entries of marked lines, start nodes through the node map.
template <typename List>
void copyList(const List& from, const std::vector<int>& delline, const std::vector<int>& minline,
              const std::vector<int>& nodemap, List* to) {
    to->sign.clear();
    to->line.clear();
    to->snode.clear();
    to->bound.clear();
    to->ksurf.clear();
    const int n = listLength(from);
    for (int j = 0; j < n; j++) {
        const int l = from.line[at(j)];
        if (marked(delline, l) || marked(minline, l)) continue;
        to->sign.push_back(from.sign[at(j)]);
        to->line.push_back(l);
        to->snode.push_back(mapped(nodemap, from.snode[at(j)]));
        to->bound.push_back(from.bound[at(j)]);
        to->ksurf.push_back(from.ksurf[at(j)]);
    }
    to->count = static_cast<int>(to->line.size());
}

// Marks the short lines of one list of the bound model.
template <typename List>
void markShort(const ModelData& model, const List& list, const std::vector<int>& delline,
               const std::vector<int>& nodemap, std::vector<int>* minline) {
    std::vector<int> lines, starts;
    const int n = listLength(list);
    for (int j = 0; j < n; j++) {
        if (marked(delline, list.line[at(j)])) continue;
        lines.push_back(list.line[at(j)]);
        starts.push_back(mapped(nodemap, list.snode[at(j)]));
    }
    const std::size_t k = lines.size();
    for (std::size_t j = 0; j < k; j++) {
        // The next entry's start (wrapping around) is taken as the end of line j, so equal starts
        // mean both ends fell on one merged node. For starts {2, 5, 5, 9}, only entry 1's line is
        // marked. With k == 1 the entry is compared with itself, so its line is marked unless it
        // was closed already.
        if (starts[(j + 1) % k] != starts[j]) continue;
        const int l = lines[j];
        if (l < 1 || at(l) >= minline->size()) continue;
        // A closed line (one node at both ends) was not shrunk by merging.
        if (at(2 * l + 1) < model.linenode.size() &&
            model.linenode[at(2 * l)] == model.linenode[at(2 * l + 1)])
            continue;
        (*minline)[at(l)] = 1;
        traceInt("minlin=", l);
    }
}

// Writes record b from curve j of a loop; next is the curve whose start node ends it (-1: none).
void writeRecord(int surf, int iloop, const Blop& loop, int j, int next,
                 const std::vector<int>& nodemap, std::vector<BoundRecord>* recs,
                 std::vector<unsigned char>* cflags, std::vector<Bcv>* curves) {
    // Records are indexed by the bound number the loop stores for curve j. A bound outside
    // 1..recs->size()-1 writes nothing. Node numbers pass through the node map, so merged nodes
    // share one number.
    const int b = attr(loop.bound, j);
    if (b < 1 || at(b) >= recs->size()) return;
    BoundRecord& r = (*recs)[at(b)];
    r.snode = mapped(nodemap, attr(loop.node, j));
    // With next < 0 (no curve found for the next list entry), the end node is 0, which movedBound
    // later rejects.
    r.enode = next >= 0 ? mapped(nodemap, attr(loop.node, next)) : 0;
    r.surf = surf;
    r.loop = iloop;
    r.curve = j;
    r.ksurf = attr(loop.partner, j);
    r.line = attr(loop.line, j);
    r.sign = attr(loop.sense, j);
    Bcv& c = (*curves)[at(b)];
    // cflags is 1 only when the copy succeeded. fairGeomModel frees slots by this flag, and
    // movedBound uses only flagged slots.
    cagdFreBcv(&c);
    (*cflags)[at(b)] = cagdCopyBcv(loop.tbcv[at(j)].bcv, &c) == 0 ? 1 : 0;
}

// Sets *kind to 2 when list and loop have equal length and the same line at every position. It
// sets 1 when the lengths differ and the list's lines appear in order among the loop's undeleted
// lines, and 0 otherwise, including for an empty list or loop. Equal lengths that differ at some
// position give 0 without the in-order test.
template <typename List>
void matchKind(const List& list, const Blop& loop, const std::vector<int>& delline, int* kind) {
    *kind = 0;
    const int nl = listLength(list);
    const int nc = loopLength(loop);
    if (nl == 0 || nc == 0) return;
    if (nl == nc) {
        for (int j = 0; j < nl; j++)
            if (list.line[at(j)] != attr(loop.line, j)) return;
        *kind = 2;
        return;
    }
    // For list {3, 5, 7} and loop lines {3, 9, 5, 7}: 3 matches (k = 1), 9 is passed over, then 5
    // and 7 match, so k reaches 3 and kind is 1. List {5, 3} against the same loop stops at k = 1
    // and gives 0.
    int k = 0;
    for (int j = 0; j < nc && k < nl; j++) {
        const int l = attr(loop.line, j);
        if (marked(delline, l)) continue;
        if (l == list.line[at(k)]) k++;
    }
    if (k == nl) *kind = 1;
}

// Writes the records of a loop that does not follow its list. Each list entry takes the first loop
// curve on its line, and ends at the start of the curve found for the next list entry, cyclically.
// An entry with no curve writes nothing and leaves its predecessor's end node 0.
template <typename List>
void writeByList(int surf, int iloop, const List& list, const Blop& loop,
                 const std::vector<int>& nodemap, std::vector<BoundRecord>* recs,
                 std::vector<unsigned char>* cflags, std::vector<Bcv>* curves) {
    const int nl = listLength(list);
    const int nc = loopLength(loop);
    std::vector<int> found(at(nl), -1);
    for (int k = 0; k < nl; k++) {
        for (int j = 0; j < nc; j++) {
            if (attr(loop.line, j) == list.line[at(k)]) {
                found[at(k)] = j;
                break;
            }
        }
    }
    for (int k = 0; k < nl; k++) {
        if (found[at(k)] < 0) continue;
        writeRecord(surf, iloop, loop, found[at(k)], found[at((k + 1) % nl)], nodemap, recs, cflags,
                    curves);
    }
}

// Matches one list against its loop and writes the loop's records by the kind found.
template <typename List>
void writeLoop(int surf, int iloop, const List& list, const Blop& loop,
               const std::vector<int>& delline, const std::vector<int>& nodemap,
               std::vector<BoundRecord>* recs, std::vector<unsigned char>* cflags,
               std::vector<Bcv>* curves) {
    // Kind 2 writes every curve, kind 1 the curves on undeleted lines, both ending each curve at
    // the next loop curve's start. Kind 0 follows the list.
    int kind = 0;
    srfit3BrepCheckMatchBound(list, loop, delline, &kind);
    if (kind == 2)
        srfit3BrepExtraFairBound2(surf, iloop, loop, nodemap, recs, cflags, curves);
    else if (kind == 1)
        srfit3BrepExtraFairBound1(surf, iloop, loop, delline, nodemap, recs, cflags, curves);
    else
        srfit3BrepExtraFairBound(surf, iloop, list, loop, nodemap, recs, cflags, curves);
}

// The curve of bound b moved onto its node points into *slot, when its nodes are set, distinct,
// flagged and at least tol apart. Returns whether the slot was filled.
bool movedBound(const ModelData& shell, const std::vector<BoundRecord>& recs,
                const std::vector<unsigned char>& cflags, const std::vector<Bcv>& curves, int b,
                double tol, Bcv* slot) {
    if (b < 1 || at(b) >= recs.size() || at(b) >= cflags.size() || at(b) >= curves.size())
        return false;
    if (cflags[at(b)] != 1) return false;
    const BoundRecord& r = recs[at(b)];
    const int s = r.snode, e = r.enode;
    // A bound counts only with distinct start and end nodes in 1..numnode that
    // srfit3BrepFairNodeModel placed (nodeflag 1).
    if (s < 1 || e < 1 || s == e || s > shell.numnode || e > shell.numnode) return false;
    if (shell.nodeflag[at(s)] != 1 || shell.nodeflag[at(e)] != 1) return false;
    const double* ps = &shell.nodepoint[at(3 * s)];
    const double* pe = &shell.nodepoint[at(3 * e)];
    // End points closer than tol give no curve from this bound, so a line that collapsed to nearly
    // a point gets no new curve from it.
    if (distance(ps, pe) < tol) return false;
    Bcv moved;
    // The copied loop curve is mapped by cagd2SimilarBcv onto the two node points. On a nonzero
    // status the slot is left as it was.
    if (cagd2SimilarBcv(curves[at(b)], ps, pe, &moved) != 0) return false;
    cagdFreBcv(slot);
    *slot = std::move(moved);
    return true;
}

// The bound records and the line curves of the shell model from the current loops, in the
// frame srfit3BrepFairGeomModel. Returns the status of the record step, else of the curve step.
int fairGeomModel(const std::vector<int>& delline, const std::vector<int>& nodemap,
                  const std::vector<TrimSurface>& tbsf, const double tol[2], int numbound,
                  ModelData* shell) {
    TraceFrame frame(kTraceShell, "srfit3BrepFairGeomModel");
    std::vector<BoundRecord> recs;
    std::vector<unsigned char> cflags;
    std::vector<Bcv> curves;
    int status =
        srfit3BrepFairInitBound5(*shell, delline, nodemap, tbsf, numbound, &recs, &cflags, &curves);
    // Every record must exist before any line curve is built, because one line draws on the
    // records of both its bounds. A nonzero record status skips the curve step.
    if (status == 0) status = srfit3BrepFairCurveModel(recs, cflags, curves, tol, shell);
    // Only slots whose copy succeeded are freed. Records and flags go with their vectors.
    for (std::size_t b = 0; b < curves.size(); b++)
        if (cflags[b] == 1) cagdFreBcv(&curves[b]);
    if (status != 0) traceError(kTraceShell, status);
    return status;
}

}  // namespace

// Fills *nodemap (numnode + 1 entries) mapping each node to itself, except nodes linked through
// chains of deleted lines. Those form one group, and every member maps to the member with the most
// line ends. Logs the groups and each changed node, and returns 0.
int srfit3BrepFairExNode(const ModelData& model, int numline, const std::vector<int>& delline,
                         int numnode, std::vector<int>* nodemap) {
    TraceFrame frame(kTraceFair, "srfit3BrepFairExNode");
    const int nn = numnode > 0 ? numnode : 0;
    std::vector<int> degree(at(nn + 1), 0), group(at(nn + 1), 0);
    auto nodeOf = [&](int l, int k) {
        const std::size_t i = at(2 * l + k);
        const int n = i < model.linenode.size() ? model.linenode[i] : 0;
        return n >= 1 && n <= nn ? n : 0;
    };
    // Degree counts both ends of every line with valid nodes, deleted lines included, so a closed
    // line adds 2 to its node.
    for (int l = 1; l <= numline; l++)
        for (int k = 0; k < 2; k++)
            if (nodeOf(l, k) > 0) degree[at(nodeOf(l, k))]++;
    int numgrp = 0;
    for (int l = 1; l <= numline; l++) {
        if (!marked(delline, l)) continue;
        const int s = nodeOf(l, 0), e = nodeOf(l, 1);
        if (s == 0 || e == 0) continue;
        const int gs = group[at(s)], ge = group[at(e)];
        if (gs == 0 && ge == 0) {
            numgrp++;
            group[at(s)] = group[at(e)] = numgrp;
        } else if (gs == 0) {
            group[at(s)] = ge;
        } else if (ge == 0) {
            group[at(e)] = gs;
        } else {
            const int mainid = gs < ge ? gs : ge, delid = gs < ge ? ge : gs;
            for (int n = 1; n <= nn; n++)
                if (group[at(n)] == delid) group[at(n)] = mainid;
            traceInt("mainnum=", mainid);
            traceInt("delnum=", delid);
        }
    }
    traceInt("numgrp=", numgrp);
    nodemap->assign(at(nn + 1), 0);
    for (int n = 0; n <= nn; n++) (*nodemap)[at(n)] = n;
    for (int g = 1; g <= numgrp; g++) {
        traceInt("grpid=", g);
        std::vector<int> members;
        for (int n = 1; n <= nn; n++)
            if (group[at(n)] == g) members.push_back(n);
        if (members.empty()) continue;
        traceIntArray("delgroup=", members.data(), static_cast<int>(members.size()));
        // Only a strictly larger degree replaces best, so a tie keeps the lowest-numbered member.
        // Groups emptied by merging were skipped above.
        int best = members[0];
        for (int n : members)
            if (degree[at(n)] > degree[at(best)]) best = n;
        traceInt("xrsnode=", best);
        traceInt("maxcon=", degree[at(best)]);
        for (int n : members) (*nodemap)[at(n)] = best;
    }
    traceText("change", "node");
    for (int n = 1; n <= nn; n++) {
        if ((*nodemap)[at(n)] == n) continue;
        traceInt("nodeid=", n);
        traceInt("\t\tchangeid=", (*nodemap)[at(n)]);
    }
    return 0;
}

// Places each merged node at the mean of the first three control values of the loop curves
// starting there. It covers the outer and inner loops of every flagged surface with an outer loop.
// A corner with a deleted line on either side adds nothing, and nodes no curve reaches keep flag 0
// and point 0. Returns 0.
int srfit3BrepFairNodeModel(const std::vector<int>& delline, int numnode,
                            const std::vector<int>& nodemap, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            const std::vector<TrimSurface>& tbsf, ModelData* shell) {
    TraceFrame frame(kTraceShell, "srfit3BrepFairNodeModel");
    const int nn = numnode > 0 ? numnode : 0;
    shell->nodeflag.assign(at(nn + 1), 0);
    shell->nodepoint.assign(at(3 * (nn + 1)), 0.0);
    std::vector<int> count(at(nn + 1), 0);
    auto addLoop = [&](const Blop& loop) {
        const int n = loopLength(loop);
        for (int j = 0; j < n; j++) {
            // The previous curve, which wraps to the last for j = 0, meets curve j at this corner.
            // With n = 1, both are curve 0.
            const int prev = j == 0 ? n - 1 : j - 1;
            if (marked(delline, attr(loop.line, j)) || marked(delline, attr(loop.line, prev)))
                continue;
            const int node = mapped(nodemap, attr(loop.node, j));
            const Bcv& c = loop.tbcv[at(j)].bcv;
            if (node < 1 || node > nn || c.ncp < 1 || c.cp.size() < 3) continue;
            // For example, a node reached by curves starting at (0,0,0) and (2,0,0) gets (1,0,0)
            // after the division below.
            for (int k = 0; k < 3; k++) shell->nodepoint[at(3 * node + k)] += c.cp[at(k)];
            count[at(node)]++;
        }
    };
    for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < tbsf.size(); i++) {
        const TrimSurface& t = tbsf[at(i)];
        if (surfflags[at(i)] == 0 || t.nouter < 1) continue;
        addLoop(t.outer);
        for (int m = 0; m < t.ninner && at(m) < t.inner.size(); m++) addLoop(t.inner[at(m)]);
    }
    for (int n = 1; n <= nn; n++) {
        if (count[at(n)] == 0) continue;
        shell->nodeflag[at(n)] = 1;
        for (int k = 0; k < 3; k++) shell->nodepoint[at(3 * n + k)] /= count[at(n)];
    }
    return 0;
}

// Clears *minline to numline + 1 entries. It then marks each line in the outer or inner lists of
// flagged surfaces whose ends land on one node after merging, unless the line was closed in the
// model already. numnode is not used. Returns 0.
int srfit3BrepExtraMiniCurve(const ModelData& model, int numline, const std::vector<int>& delline,
                             int numnode, const std::vector<int>& nodemap,
                             std::vector<int>* minline) {
    TraceFrame frame(kTraceShell, "srfit3BrepExtraMiniCurve");
    (void)numnode;
    minline->assign(at((numline > 0 ? numline : 0) + 1), 0);
    for (int i = 1; i <= model.numsurf && at(i) < model.surfflag.size(); i++) {
        const FaceBlop& fb = model.faceblop[at(i)];
        if (model.surfflag[at(i)] == 0 || fb.count == 0) continue;
        markShort(model, fb, delline, nodemap, minline);
        for (const BlopList& in : fb.inner) markShort(model, in, delline, nodemap, minline);
    }
    return 0;
}

// Copies the lists of flagged surfaces into the shell, leaving out deleted and short lines and
// renumbering start nodes by the node map. Inner lists with a count of 0 or below, or with no
// source, become empty. Kept lines (flagged, not deleted, not short) get their flag, use, both
// bounds and mapped end nodes; other lines are not written. Returns 0.
int srfit3BrepFairTopoModel(int numline, const std::vector<int>& delline,
                            const std::vector<int>& minline, const std::vector<int>& nodemap,
                            const ModelData& model, ModelData* shell) {
    TraceFrame frame(kTraceShell, "srfit3BrepFairTopoModel");
    for (int i = 1; i <= model.numsurf && at(i) < model.surfflag.size(); i++) {
        if (model.surfflag[at(i)] == 0) continue;
        shell->surfflag[at(i)] = 1;
        const FaceBlop& from = model.faceblop[at(i)];
        FaceBlop& to = shell->faceblop[at(i)];
        copyList(from, delline, minline, nodemap, &to);
        to.ninner = from.ninner > 0 ? from.ninner : 0;
        to.inner.resize(at(to.ninner));
        for (std::size_t k = 0; k < to.inner.size(); k++) {
            if (k < from.inner.size() && from.inner[k].count > 0)
                copyList(from.inner[k], delline, minline, nodemap, &to.inner[k]);
            else
                to.inner[k] = BlopList{};
        }
    }
    for (int l = 1; l <= numline && l <= model.numline; l++) {
        if (model.lineflag[at(l)] == 0 || marked(delline, l) || marked(minline, l)) continue;
        shell->lineflag[at(l)] = model.lineflag[at(l)];
        shell->lineuse[at(l)] = model.lineuse[at(l)];
        for (int k = 0; k < 2; k++) {
            shell->linebound[at(2 * l + k)] = model.linebound[at(2 * l + k)];
            shell->linenode[at(2 * l + k)] = mapped(nodemap, model.linenode[at(2 * l + k)]);
        }
    }
    return 0;
}

// Outer-list form of the match check; inner lists use the overload below. Both fill *kind through
// matchKind and return 0.
int srfit3BrepCheckMatchBound(const FaceBlop& list, const Blop& loop,
                              const std::vector<int>& delline, int* kind) {
    TraceFrame frame(kTraceMatch, "srfit3BrepCheckMatchBound");
    matchKind(list, loop, delline, kind);
    return 0;
}

int srfit3BrepCheckMatchBound(const BlopList& list, const Blop& loop,
                              const std::vector<int>& delline, int* kind) {
    TraceFrame frame(kTraceMatch, "srfit3BrepCheckMatchBound");
    matchKind(list, loop, delline, kind);
    return 0;
}

// Used when the loop matched its list exactly (kind 2). Writes one record per curve, each ending
// where the next curve starts and the last ending at curve 0's start. Returns 0.
int srfit3BrepExtraFairBound2(int surf, int iloop, const Blop& loop,
                              const std::vector<int>& nodemap, std::vector<BoundRecord>* recs,
                              std::vector<unsigned char>* cflags, std::vector<Bcv>* curves) {
    TraceFrame frame(kTraceMatch, "srfit3BrepExtraFairBound2");
    const int n = loopLength(loop);
    for (int j = 0; j < n; j++)
        writeRecord(surf, iloop, loop, j, (j + 1) % n, nodemap, recs, cflags, curves);
    return 0;
}

// Used when the list's lines appear in order within the loop (kind 1). Curves on deleted lines
// write no record; the rest end at the mapped start node of the next loop curve. Returns 0.
int srfit3BrepExtraFairBound1(int surf, int iloop, const Blop& loop,
                              const std::vector<int>& delline, const std::vector<int>& nodemap,
                              std::vector<BoundRecord>* recs, std::vector<unsigned char>* cflags,
                              std::vector<Bcv>* curves) {
    TraceFrame frame(kTraceMatch, "srfit3BrepExtraFairBound1");
    const int n = loopLength(loop);
    for (int j = 0; j < n; j++) {
        if (marked(delline, attr(loop.line, j))) continue;
        writeRecord(surf, iloop, loop, j, (j + 1) % n, nodemap, recs, cflags, curves);
    }
    return 0;
}

// Used when there is no match (kind 0): the records follow the outer list through writeByList.
// Returns 0.
int srfit3BrepExtraFairBound(int surf, int iloop, const FaceBlop& list, const Blop& loop,
                             const std::vector<int>& nodemap, std::vector<BoundRecord>* recs,
                             std::vector<unsigned char>* cflags, std::vector<Bcv>* curves) {
    TraceFrame frame(kTraceMatch, "srfit3BrepExtraFairBound");
    writeByList(surf, iloop, list, loop, nodemap, recs, cflags, curves);
    return 0;
}

int srfit3BrepExtraFairBound(int surf, int iloop, const BlopList& list, const Blop& loop,
                             const std::vector<int>& nodemap, std::vector<BoundRecord>* recs,
                             std::vector<unsigned char>* cflags, std::vector<Bcv>* curves) {
    TraceFrame frame(kTraceMatch, "srfit3BrepExtraFairBound");
    writeByList(surf, iloop, list, loop, nodemap, recs, cflags, curves);
    return 0;
}

// Fills recs, cflags and curves with numbound + 1 entries each, cleared first, indexed by bound
// number. The outer loop of each flagged shell surface is loop 1, matched against the outer list,
// and inner loop m is loop m + 2, matched against inner list m. Unwritten bounds keep an empty
// record and flag 0. Returns 0.
int srfit3BrepFairInitBound5(const ModelData& shell, const std::vector<int>& delline,
                             const std::vector<int>& nodemap, const std::vector<TrimSurface>& tbsf,
                             int numbound, std::vector<BoundRecord>* recs,
                             std::vector<unsigned char>* cflags, std::vector<Bcv>* curves) {
    TraceFrame frame(kTraceFair, "srfit3BrepFairInitBound5");
    const std::size_t nb = at((numbound > 0 ? numbound : 0) + 1);
    recs->assign(nb, BoundRecord{});
    cflags->assign(nb, 0);
    curves->clear();
    curves->resize(nb);
    for (int i = 1; i <= shell.numsurf && at(i) < shell.surfflag.size() && at(i) < tbsf.size();
         i++) {
        if (shell.surfflag[at(i)] == 0) continue;
        const TrimSurface& t = tbsf[at(i)];
        const FaceBlop& fb = shell.faceblop[at(i)];
        // A surface without an outer loop is matched against an empty loop. That gives kind 0 and
        // a list walk that finds no curve, so it writes nothing.
        static const Blop kEmpty;
        writeLoop(i, 1, fb, t.nouter > 0 ? t.outer : kEmpty, delline, nodemap, recs, cflags,
                  curves);
        // Inner loops beyond the shell's inner lists have no list to follow: they write no
        // records.
        if (at(t.ninner) > fb.inner.size()) traceInt("skip_inner=", i);
        for (int m = 0; m < t.ninner && at(m) < t.inner.size(); m++) {
            if (at(m) >= fb.inner.size()) break;
            writeLoop(i, m + 2, fb.inner[at(m)], t.inner[at(m)], delline, nodemap, recs, cflags,
                      curves);
        }
    }
    return 0;
}

// Rebuilds each line curve from its bounds' records moved onto the node points. A line used twice
// takes its positive-sense bound as forward and its negative one as reverse. With both,
// srfit3CreMean2Curves combines them; with one, it takes the forward copy or the flipped reverse.
// A line used once takes its first bound, flipped at sense 0 or below. Only lines given a curve
// are flagged and replaced. Returns 0.
int srfit3BrepFairCurveModel(const std::vector<BoundRecord>& recs,
                             const std::vector<unsigned char>& cflags,
                             const std::vector<Bcv>& curves, const double tol[2],
                             ModelData* shell) {
    TraceFrame frame(kTraceFair, "srfit3BrepFairCurveModel");
    const double t = tol[0];
    for (int l = 1; l <= shell->numline; l++) {
        const int use = shell->lineuse[at(l)];
        Bcv slot[2];
        bool has[2] = {false, false};
        Bcv result;
        bool made = false;
        if (use == 2) {
            for (int k = 0; k < 2; k++) {
                const int b = shell->linebound[at(2 * l + k)];
                if (b < 1 || at(b) >= recs.size()) continue;
                const int sign = recs[at(b)].sign;
                if (sign == 0) continue;
                // Bounds with sense 0 were skipped above. Two bounds with the same sense fill one
                // slot, the second replacing the first.
                const int s = sign > 0 ? 0 : 1;
                if (movedBound(*shell, recs, cflags, curves, b, t, &slot[s])) has[s] = true;
            }
            if (has[0] && has[1]) {
                int kind = 0;
                Bcv mean[2];
                // Kind 1 takes the first mean curve. Any other kind falls back to a copy of the
                // forward curve.
                if (srfit3CreMean2Curves(slot, tol, &kind, mean) == 0) {
                    made = kind == 1 ? (result = std::move(mean[0]), true)
                                     : cagdCopyBcv(slot[0], &result) == 0;
                }
                cagdFreBcv(&mean[0]);
                cagdFreBcv(&mean[1]);
            } else if (has[0]) {
                made = cagdCopyBcv(slot[0], &result) == 0;
            } else if (has[1]) {
                made = cagdFlipBcv(slot[1], &result) == 0;
            }
        } else if (use == 1) {
            // tol[0] is the shortest allowed node distance here, while the mean above receives
            // both tolerances.
            const int b = shell->linebound[at(2 * l)];
            if (movedBound(*shell, recs, cflags, curves, b, t, &slot[0])) {
                made = recs[at(b)].sign <= 0 ? cagdFlipBcv(slot[0], &result) == 0
                                             : cagdCopyBcv(slot[0], &result) == 0;
            }
        }
        // When no curve is made, the line keeps its flag and curve as the topology step left them.
        if (made) {
            shell->lineflag[at(l)] = 1;
            cagdFreBcv(&shell->linecurve[at(l)]);
            shell->linecurve[at(l)] = std::move(result);
        } else {
            cagdFreBcv(&result);
        }
        cagdFreBcv(&slot[0]);
        cagdFreBcv(&slot[1]);
    }
    return 0;
}

// Resets *shell and builds it from the model without the deleted lines. Returns 1 when numline
// differs from model.numline, or when delline, surfflags or tbsf hold fewer than their count + 1
// entries. Otherwise it returns the status of srfit3AlcNewModelData, then that of the geometry
// step, or 0.
int superBrepShellTrimSurface(int numline, const std::vector<int>& delline, const double tol[2],
                              int numsurf, const std::vector<unsigned char>& surfflags,
                              const std::vector<TrimSurface>& tbsf, const ModelData& model,
                              ModelData* shell) {
    TraceFrame frame(kTraceShell, "superBrepShellTrimSurface");
    *shell = ModelData{};
    if (numline != model.numline || at(numline + 1) > delline.size() || numsurf < 0 ||
        at(numsurf + 1) > surfflags.size() || at(numsurf + 1) > tbsf.size()) {
        traceError(kTraceShell, 1);
        return 1;
    }
    std::vector<int> nodemap(at(model.numnode + 1), 0), minline(at(numline + 1), 0);
    const int st = srfit3AlcNewModelData(model, shell);
    if (st != 0) {
        traceError(kTraceShell, st);
        return st;
    }
    // Order matters here. Node points and short lines need the node map, and the topology needs
    // the short lines. The geometry step reads the shell lists, line uses, bounds and node points
    // written before it. These four steps always return 0.
    srfit3BrepFairExNode(model, numline, delline, model.numnode, &nodemap);
    srfit3BrepFairNodeModel(delline, model.numnode, nodemap, numsurf, surfflags, tbsf, shell);
    srfit3BrepExtraMiniCurve(model, numline, delline, model.numnode, nodemap, &minline);
    srfit3BrepFairTopoModel(numline, delline, minline, nodemap, model, shell);
    // model.numbound sizes the bound records, so each loop's bound numbers must stay below it + 1
    // to be written.
    const int geom = fairGeomModel(delline, nodemap, tbsf, tol, model.numbound, shell);
    if (geom != 0) {
        traceError(kTraceShell, geom);
        return geom;
    }
    // Each flagged surface is copied unchanged from the model into the shell.
    for (int i = 1; i <= model.numsurf && at(i) < model.surfflag.size(); i++)
        if (model.surfflag[at(i)] != 0 && at(i) < model.surface.size())
            cagdCopyBsf(model.surface[at(i)], &shell->surface[at(i)]);
    return 0;
}
