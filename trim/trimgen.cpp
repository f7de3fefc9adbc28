/*
 * Turns the topology's faces into trimmed surfaces. Each flagged face with a base surface gets its
 * loops assembled from its lines' curves, checked, and handed with the base to
 * srfitGenOrientTrimSurf. Before any face is visited, superExtraMiniTrimCurve finds clusters of
 * short lines whose end nodes lie close together; those lines are left out of every loop and the
 * curves ending at the cluster's nodes are bent onto the cluster's mean point. The three public
 * generators share generateTrimSurfaces and differ only in variant. Variant 2 projects the curves
 * onto the base and compacts empty slots, variant 3 drops curves that collapse onto a cluster
 * point, and variant 4 also fairs each loop and abandons loops with fewer than minnumcrv curves.
 * The first loop of a face is its outer loop; when it is rejected the face gets no surface, while
 * a rejected inner loop is merely left out.
 */
#include "trim/trimgen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "bspline/eval.h"
#include "bspline/knots.h"
#include "bspline/linecurve.h"
#include "bspline/loopcheck.h"
#include "bspline/uvloop.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "trim/loopfair.h"
#include "trim/orient.h"

// Trace numbers: 26225 for the generators and the short-line grouping, the others for the helper
// whose frame opens with them.
static constexpr int kGenTrace = 26225;
static constexpr int kCompactTrace = 26298;
static constexpr int kUvTrace = 26291;
static constexpr int kFairNewTrace = 26337;

// Largest number of nodes, and of lines, in one group of short lines.
static constexpr int kMaxGroup = 257;

// The curve of line l when it is usable (present and of non-zero degree), else null.
static const Bcv* lineCurve(const BrepModel& model, int l) {
    // Every caller passes l between 1 and itemCount(model.lines); a curve of degree 0 (m == 0)
    // counts as no curve.
    const BrepLine& line = model.lines.entries[at(l)];
    if (line.bcv == nullptr || line.bcv->m == 0) return nullptr;
    return line.bcv.get();
}

// The number of items of a table that its entries hold.
template <typename T>
static int itemCount(const BrepTable<T>& table) {
    // Entry 0 is unused, so a table holds at most entries.size() - 1 items: num 5 with 4 entries
    // gives 3. The result is never negative, so loops over an empty table do not run.
    return std::max(0, std::min(table.num, static_cast<int>(table.entries.size()) - 1));
}

// ---------------------------------------------------------------------------------------------
// Short-line grouping

int superExtraMiniTrimCurve(const BrepModel& model, double minicrv,
                            std::vector<unsigned char>* linemarks,
                            std::vector<unsigned char>* nodemarks,
                            std::vector<double>* nodepoints) {
    TraceFrame frame(kGenTrace, "superExtraMiniTrimCurve");
    const int nline = itemCount(model.lines);
    const int nnode = itemCount(model.nodes);
    // All three outputs are indexed by line or node number with entry 0 unused; nodepoints holds x
    // y z per node, 0 for a node that no curve reaches.
    linemarks->assign(at(nline + 1), 0);
    nodemarks->assign(at(nnode + 1), 0);
    nodepoints->assign(3 * at(nnode + 1), 0.0);
    auto validNode = [nnode](int v) { return v >= 1 && v <= nnode; };

    // Node points from the curve ends; the highest-numbered line wins.
    for (int l = 1; l <= nline; l++) {
        const Bcv* c = lineCurve(model, l);
        // A curve needs nsgm + 1 breakpoints for its ends to be evaluated. A node shared by
        // several lines keeps the end point of the last line evaluated, so end points that
        // disagree are not reconciled here.
        if (c == nullptr || c->brk.size() < at(c->nsgm + 1)) continue;
        const BrepLine& line = model.lines.entries[at(l)];
        double p[3];
        if (validNode(line.snode) && cagdEvalBcv(*c, c->brk[0], p) == 0)
            std::copy(p, p + 3, nodepoints->begin() + 3 * line.snode);
        if (validNode(line.enode) && cagdEvalBcv(*c, c->brk[at(c->nsgm)], p) == 0)
            std::copy(p, p + 3, nodepoints->begin() + 3 * line.enode);
    }

    // Short lines and their end nodes; each node lists the short lines ending there.
    std::vector<unsigned char> xnode(at(nnode + 1), 0);
    std::vector<std::vector<int>> shortAt(at(nnode + 1));
    for (int l = 1; l <= nline; l++) {
        const Bcv* c = lineCurve(model, l);
        // A line with no usable curve counts as short and is marked at once, so it is left out of
        // every loop even when its group is rejected below.
        bool isShort = c == nullptr;
        if (c == nullptr) {
            (*linemarks)[at(l)] = 1;
        } else {
            double len = 0.0;
            // Length of the curve in space; a line exactly as long as minicrv still counts as
            // short.
            cagd2CalcFormPropBcv(*c, &len);
            isShort = len <= minicrv;
        }
        if (!isShort) continue;
        const BrepLine& line = model.lines.entries[at(l)];
        for (int v : {line.snode, line.enode}) {
            if (!validNode(v)) continue;
            xnode[at(v)] = 1;
            // The back() test keeps a line whose two ends are the same node from being listed
            // twice at that node.
            if (shortAt[at(v)].empty() || shortAt[at(v)].back() != l) shortAt[at(v)].push_back(l);
        }
    }
    traceInt("numxnod=", static_cast<int>(std::count(xnode.begin(), xnode.end(), 1)));

    // Groups grow breadth-first from the lowest marked node without a group.
    std::vector<int> nodeGroup(at(nnode + 1), 0);
    std::vector<int> lineGroup(at(nline + 1), 0);
    int ngroup = 0;
    // Seeds are tried in node order. A node already in a group, even a rejected one, is never a
    // seed again, so each node ends in at most one group.
    for (int seed = 1; seed <= nnode; seed++) {
        if (xnode[at(seed)] == 0 || nodeGroup[at(seed)] != 0) continue;
        ngroup += 1;
        std::vector<int> nodes = {seed};
        std::vector<int> lines;
        nodeGroup[at(seed)] = ngroup;
        for (std::size_t q = 0; q < nodes.size(); q++) {
            const int v = nodes[q];
            for (int l : shortAt[at(v)]) {
                // A line reached from both of its ends is taken into the group once.
                if (lineGroup[at(l)] == ngroup) continue;
                lineGroup[at(l)] = ngroup;
                lines.push_back(l);
                // More than kMaxGroup lines (or nodes, below) aborts the whole grouping with
                // status 1, leaving the marks filled so far; generateTrimSurfaces then returns
                // that status.
                if (static_cast<int>(lines.size()) > kMaxGroup) {
                    traceError(kGenTrace, 1);
                    return 1;
                }
                const BrepLine& line = model.lines.entries[at(l)];
                // For a line running from v back to v, other is v itself, which is already
                // grouped, so the walk moves on.
                const int other = line.snode == v ? line.enode : line.snode;
                if (!validNode(other) || nodeGroup[at(other)] != 0) continue;
                nodeGroup[at(other)] = ngroup;
                nodes.push_back(other);
                if (static_cast<int>(nodes.size()) > kMaxGroup) {
                    traceError(kGenTrace, 1);
                    return 1;
                }
            }
        }
        traceInt("groupid=", ngroup);
        traceInt("numxnode=", static_cast<int>(nodes.size()));
        // A lone node or a group without lines changes nothing.
        if (nodes.size() < 2 || lines.empty()) continue;

        double mean[3] = {0.0, 0.0, 0.0};
        for (int v : nodes) {
            for (int k = 0; k < 3; k++) mean[k] += (*nodepoints)[3 * at(v) + at(k)];
        }
        for (double& x : mean) x /= static_cast<double>(nodes.size());
        bool accepted = true;
        // The group is accepted only when every node lies within minicrv of the mean. Nodes at
        // (0,0,0) and (0.4,0,0) with minicrv 0.5 have mean (0.2,0,0) at distance 0.2 from each, so
        // both move to it; with minicrv 0.1 the group is rejected and nothing is marked.
        for (int v : nodes) {
            if (mathDistPntPnt(nodepoints->data() + 3 * at(v), mean) > minicrv) accepted = false;
        }
        if (!accepted) continue;
        for (int l : lines) (*linemarks)[at(l)] = 1;
        for (int v : nodes) {
            (*nodemarks)[at(v)] = 1;
            std::copy(mean, mean + 3, nodepoints->begin() + 3 * v);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Slot compaction, parameter-space curves, fairing of a new loop

int srfit3CompactCloseBlop1(int n, int* nnew, const unsigned char* uvflag, Bcv* uvcurves,
                            const unsigned char* flag, Bcv* curves) {
    TraceFrame frame(kCompactTrace, "srfit3CompactCloseBlop1");
    // Keeps the flagged slots in their order at the front of both arrays and frees the rest: flags
    // 1, 0, 1 leave curves 0 and 2 in slots 0 and 1, and *nnew 2. A kept slot takes its
    // parameter-space curve along only when uvflag marks it; otherwise that slot's parameter-space
    // curve ends empty. uvflag itself is not compacted.
    int kept = 0;
    for (int k = 0; k < n; k++) {
        if (flag[k] == 0) {
            cagdFreBcv(&curves[k]);
            cagdFreBcv(&uvcurves[k]);
            continue;
        }
        if (kept != k) {
            // Moving and then freeing the source leaves each curve in exactly one slot.
            curves[kept] = std::move(curves[k]);
            cagdFreBcv(&curves[k]);
            cagdFreBcv(&uvcurves[kept]);
            if (uvflag[k] != 0) uvcurves[kept] = std::move(uvcurves[k]);
            cagdFreBcv(&uvcurves[k]);
        } else if (uvflag[k] == 0) {
            cagdFreBcv(&uvcurves[k]);
        }
        kept += 1;
    }
    *nnew = kept;
    return 0;
}

int srfit3GenUVlop(const Bsf& s, int n, const unsigned char* flag, const Bcv* curves,
                   const double tol[2], unsigned char* uvflag, Bcv* uvcurves) {
    TraceFrame frame(kUvTrace, "srfit3GenUVlop");
    // All outputs are reset first, so a curve that is skipped or fails to project leaves its slot
    // empty with uvflag 0.
    for (int k = 0; k < n; k++) {
        uvflag[k] = 0;
        cagdFreBcv(&uvcurves[k]);
    }
    for (int k = 0; k < n; k++) {
        const Bcv& c = curves[k];
        if (flag[k] == 0 || c.ncp < 1 || c.cp.size() < 3 * at(c.ncp)) continue;
        // far is the control point numbered nsgm, capped at the last one; a curve whose first
        // control point and that one lie closer than tol[0] gets no parameter-space curve.
        const int far = std::min(std::max(c.nsgm, 0), c.ncp - 1);
        if (mathDistPntPnt(c.cp.data(), c.cp.data() + 3 * at(far)) < tol[0]) continue;
        Bcv uv;
        int found = 0;
        double dev = 0.0;
        // Projection onto the base within tol[0]; a non-zero status or found 0 leaves the slot
        // without a parameter-space curve.
        if (cagd2OnSrfProjUVbcv(s, c, tol[0], &uv, &found, &dev) != 0 || found == 0) continue;
        uvcurves[k] = std::move(uv);
        uvflag[k] = 1;
    }
    // Consecutive parameter-space curves share their joint.
    for (int k = 0; k < n; k++) {
        Bcv& a = uvcurves[k];
        // The last curve wraps to the first, so the loop's closing joint is shared too; a joint
        // with a missing curve on either side is left as it is.
        Bcv& b = uvcurves[(k + 1) % n];
        if (a.m == 0 || b.m == 0 || a.ncp < 1 || b.ncp < 1) continue;
        double* pa = a.cp.data() + 3 * at(a.ncp - 1);
        double* pb = b.cp.data();
        for (int d = 0; d < 3; d++) {
            // Both ends move to their midpoint: ends (0.2, 0.5, 0) and (0.22, 0.5, 0) both become
            // (0.21, 0.5, 0).
            const double mid = (pa[d] + pb[d]) * 0.5;
            pa[d] = mid;
            pb[d] = mid;
        }
    }
    return 0;
}

int srfit3FairNewBlop(int n, const unsigned char* flag, const int* sense, const int* line,
                      const int* node, const int* bound, const int* partner, const Bcv* curves,
                      double bloptol, int* nnew, int* nsense, int* nline, int* nnode, int* nbound,
                      int* npartner, Bcv* ncurves) {
    TraceFrame frame(kFairNewTrace, "srfit3FairNewBlop");
    std::vector<int> slot;
    std::vector<Bcv> gathered;
    // Only the flagged slots are handed to srfit3FairBlop3, which marks in keep the curves to
    // retain. The kept curves and their attributes go to the front of the outputs in their
    // original order, so each output needs room for as many entries as there are flagged slots.
    for (int k = 0; k < n; k++) {
        if (flag[k] == 0) continue;
        slot.push_back(k);
        gathered.push_back(curves[k]);
    }
    const int m = static_cast<int>(slot.size());
    std::vector<unsigned char> keep(at(m), 0);
    const int status = srfit3FairBlop3(m, gathered.data(), bloptol, keep.data());
    *nnew = 0;
    if (status != 0) return status;
    for (int j = 0; j < m; j++) {
        if (keep[at(j)] == 0) continue;
        const int k = slot[at(j)];
        nsense[*nnew] = sense[k];
        nline[*nnew] = line[k];
        nnode[*nnew] = node[k];
        nbound[*nnew] = bound[k];
        npartner[*nnew] = partner[k];
        ncurves[*nnew] = std::move(gathered[at(j)]);
        *nnew += 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The generators

namespace {

// The slots of one loop under construction: one per line of the topology loop that is not
// marked (and, in variants 3 and 4, whose curve did not collapse onto a group point).
struct LoopSlots {
    std::vector<unsigned char> flag;  // 1 when the slot holds a curve
    std::vector<Bcv> curve;
    // Parallel to curve: the loop's sense for the line, the line number, the start node in the
    // loop's direction, a bound always stored as 0, and the face across the line (rface for
    // positive sense, else lface).
    std::vector<int> sense, line, node, bound, partner;

    // The count follows curve; add and resize keep every array the same length.
    int count() const { return static_cast<int>(curve.size()); }
    void add(int s, int l, int n, int p, Bcv c, bool present) {
        flag.push_back(present ? 1 : 0);
        curve.push_back(std::move(c));
        sense.push_back(s);
        line.push_back(l);
        node.push_back(n);
        bound.push_back(0);
        partner.push_back(p);
    }
    void resize(int n) {
        flag.resize(at(n));
        curve.resize(at(n));
        sense.resize(at(n));
        line.resize(at(n));
        node.resize(at(n));
        bound.resize(at(n));
        partner.resize(at(n));
    }
};

// The scratch of one generator call.
struct GenScratch {
    std::vector<unsigned char> linemarks, nodemarks;
    std::vector<double> nodepoints;
};

// The common settings of one generator call.
struct GenSetup {
    // Variant 4 by default, and each generator sets it. tol[0] is used for projection, loop checks
    // and the area limit; bloptol and minnumcrv matter only in variant 4.
    int variant = 4;
    double minicrv = 0.0;
    const double* tol = nullptr;
    double bloptol = 0.0;
    int minnumcrv = 0;
};

}  // namespace

// Moves the ends of curve c (running from node sn to node en) onto the common points of marked
// nodes. Returns false when variants 3 and 4 drop it (its new ends closer than minicrv).
static bool moveOntoGroupPoints(const GenSetup& g, const GenScratch& w, int sn, int en, Bcv* c) {
    // nodemarks has one entry per node plus entry 0.
    const int nnode = static_cast<int>(w.nodemarks.size()) - 1;
    const bool smark = sn >= 1 && sn <= nnode && w.nodemarks[at(sn)] != 0;
    const bool emark = en >= 1 && en <= nnode && w.nodemarks[at(en)] != 0;
    // A curve touching no grouped node is kept unchanged in every variant.
    if (!smark && !emark) return true;
    double p0[3] = {0.0, 0.0, 0.0};
    double p1[3] = {0.0, 0.0, 0.0};
    // Ends are evaluated only when the curve has its nsgm + 1 breakpoints; a marked end is then
    // replaced by its group's mean point.
    if (c->brk.size() >= at(c->nsgm + 1)) {
        cagdEvalBcv(*c, c->brk[0], p0);
        cagdEvalBcv(*c, c->brk[at(c->nsgm)], p1);
    }
    if (smark) std::copy(w.nodepoints.begin() + 3 * sn, w.nodepoints.begin() + 3 * sn + 3, p0);
    if (emark) std::copy(w.nodepoints.begin() + 3 * en, w.nodepoints.begin() + 3 * en + 3, p1);
    // In variants 3 and 4 a curve whose new ends lie closer than minicrv has collapsed into the
    // group and gets no slot at all; variant 2 keeps it.
    if (g.variant != 2 && mathDistPntPnt(p0, p1) < g.minicrv) return false;
    Bcv moved;
    // cagd2SimilarBcv maps the curve onto the new ends; when it fails the curve keeps its old
    // ends.
    if (cagd2SimilarBcv(*c, p0, p1, &moved) == 0) *c = std::move(moved);
    return true;
}

// Builds the slots of topology loop lp.
static void buildSlots(const BrepModel& model, const BrepLoop& lp, const GenSetup& g,
                       const GenScratch& w, LoopSlots* slots) {
    const int nline = static_cast<int>(w.linemarks.size()) - 1;
    const int count =
        std::min({lp.nline, static_cast<int>(lp.line.size()), static_cast<int>(lp.sense.size())});
    for (int k = 0; k < count; k++) {
        const int l = lp.line[at(k)];
        const int sense = lp.sense[at(k)];
        // Lines marked by the grouping (group members and lines without a curve) get no slot; a
        // line number outside the line table gets an empty slot instead.
        if (l >= 1 && l <= nline && w.linemarks[at(l)] != 0) continue;
        const Bcv* src = (l >= 1 && l <= nline) ? lineCurve(model, l) : nullptr;
        // A line of sense 0 or without a usable curve keeps its place as an empty slot with node
        // and partner 0. allPresent then rejects the loop, unless variant 2 compaction or variant
        // 4 fairing leaves that slot out.
        if (sense == 0 || src == nullptr) {
            slots->add(sense, l, 0, 0, Bcv{}, false);
            continue;
        }
        const BrepLine& line = model.lines.entries[at(l)];
        Bcv c;
        // Against the line's direction the curve is reversed, and its start node and the face
        // across it are taken from the other side.
        const int status = sense > 0 ? cagdCopyBcv(*src, &c) : cagdFlipBcv(*src, &c);
        const int sn = sense > 0 ? line.snode : line.enode;
        const int en = sense > 0 ? line.enode : line.snode;
        const int partner = sense > 0 ? line.rface : line.lface;
        if (status != 0) {
            // A failed copy also leaves an empty slot, but keeps the node and the partner.
            slots->add(sense, l, sn, partner, Bcv{}, false);
            continue;
        }
        if (!moveOntoGroupPoints(g, w, sn, en, &c)) continue;
        slots->add(sense, l, sn, partner, std::move(c), true);
    }
    traceInt("numline=", slots->count());
}

// Variant 2: parameter-space curves and compaction of the empty slots.
static void prepareVariant2(const Bsf& s, const GenSetup& g, LoopSlots* slots) {
    const int n = slots->count();
    std::vector<unsigned char> uvflag(at(n), 0);
    std::vector<Bcv> uv(at(n));
    // srfit3GenUVlop returns 0 in every case; its status is only logged.
    const int retn = srfit3GenUVlop(s, n, slots->flag.data(), slots->curve.data(), g.tol,
                                    uvflag.data(), uv.data());
    traceInt("retn_2dcrv=", retn);
    // Compaction runs only when some slot lacks a curve or a projected curve. It removes the empty
    // slots, while a slot with a curve but no projection stays.
    bool complete = true;
    for (int k = 0; k < n; k++) {
        if (slots->flag[at(k)] == 0 || uvflag[at(k)] == 0) complete = false;
    }
    int nnew = n;
    if (!complete) {
        srfit3CompactCloseBlop1(n, &nnew, uvflag.data(), uv.data(), slots->flag.data(),
                                slots->curve.data());
        // The compacted slots hold curves only; their attributes are not stored (all zero).
        slots->resize(nnew);
        std::fill(slots->flag.begin(), slots->flag.end(), 1);
    }
    traceInt("numcrv=", nnew);
    // The loop is stored with model-space curves only.
}

// Variant 4: drops a loop of too few curves and fairs the others. Returns false to abandon it.
static bool prepareVariant4(const GenSetup& g, LoopSlots* slots) {
    const int n = slots->count();
    // A loop with fewer than minnumcrv slots, empty ones included, is abandoned before fairing;
    // fairing may drop curves, so the count is checked again after it.
    if (n < g.minnumcrv) return false;
    LoopSlots out;
    // The outputs are sized for all n slots, the most srfit3FairNewBlop can write.
    out.resize(n);
    int nnew = 0;
    const int status =
        srfit3FairNewBlop(n, slots->flag.data(), slots->sense.data(), slots->line.data(),
                          slots->node.data(), slots->bound.data(), slots->partner.data(),
                          slots->curve.data(), g.bloptol, &nnew, out.sense.data(), out.line.data(),
                          out.node.data(), out.bound.data(), out.partner.data(), out.curve.data());
    if (status != 0) return false;
    traceInt("numcrv=", nnew);
    if (nnew < g.minnumcrv) return false;
    out.resize(nnew);
    // Only flagged slots reach the fairing, so every surviving slot holds a curve.
    std::fill(out.flag.begin(), out.flag.end(), 1);
    *slots = std::move(out);
    return true;
}

static bool allPresent(const LoopSlots& slots) {
    // An empty slot has degree 0 (m == 0), and one such slot rejects the whole loop.
    for (const Bcv& c : slots.curve) {
        if (c.m == 0) return false;
    }
    return true;
}

// Closes the slots into *loop (variant 2 without attributes). Returns the closing status.
static int closeSlots(const GenSetup& g, LoopSlots* slots, Blop* loop) {
    *loop = Blop{};
    const int n = slots->count();
    // Variant 2 closes from the curves alone, so the attributes its compaction leaves behind are
    // never read; variants 3 and 4 pass each slot's sense, line, node, bound and partner.
    if (g.variant == 2) return cagdGenCloseBlop(n, slots->curve.data(), loop);
    return cagdGenCloseBlop2(n, slots->sense.data(), slots->line.data(), slots->node.data(),
                             slots->bound.data(), slots->partner.data(), slots->curve.data(), loop);
}

// Builds and checks the outer loop into loops->outer; returns true when it is accepted. Gives
// the face up (false) on every failure, setting *code where the failure has one.
static bool acceptOuterLoop(const GenSetup& g, LoopSlots* slots, TrimLoops* loops, int* code) {
    // A loop with an empty slot sets no code, but its face is still given up.
    if (!allPresent(*slots)) {
        traceInt("***outerrflg=", 1);
        return false;
    }
    Blop& loop = loops->outer;
    int status = closeSlots(g, slots, &loop);
    if (status != 0) {
        // A loop that could not be closed may hold curves that were never set: give it up.
        *code = kTrimOuterNotClosed;
        traceInt("errflg_3=", status);
        return false;
    }
    // The joint check and the property evaluation below fail without setting a code.
    if (cagdCheckBlop(loop, g.tol) != 0) {
        *code = kTrimOuterBadLoop;
        traceInt("errflg_4=", loop.n3d);
        return false;
    }
    int bad = 0, joint = -1;
    if (cagdCheckJointBlop(loop, g.tol, &bad, &joint) != 0) return false;
    double centre[3], normal[3];
    double area = 0.0;
    if (cagdCalcPropBlop(loop, centre, &area, normal) != 0) return false;
    // The outer loop must enclose at least tol[0] squared: with tol[0] 0.01, an area below 0.0001
    // in either orientation (hence fabs) is rejected with kTrimOuterTooSmall.
    if (g.tol[0] * g.tol[0] > std::fabs(area)) {
        *code = kTrimOuterTooSmall;
        traceReal("errflg_5=", area);
        return false;
    }
    return true;
}

// Builds and checks an inner loop; an accepted loop is appended to loops->inner.
static void acceptInnerLoop(const GenSetup& g, LoopSlots* slots, TrimLoops* loops, int* code) {
    // Inner loops get no area check. A rejected one is simply left out of the surface, but its
    // code still lands in codes[f], replacing any earlier code.
    if (!allPresent(*slots)) return;
    Blop loop;
    const int status = closeSlots(g, slots, &loop);
    if (status != 0) {
        *code = kTrimInnerNotClosed;
        traceInt("errflg_8=", status);
        return;
    }
    if (cagdCheckBlop(loop, g.tol) != 0) {
        *code = kTrimInnerBadLoop;
        traceInt("errflg_9=", loop.n3d);
        return;
    }
    int bad = 0, joint = -1;
    if (cagdCheckJointBlop(loop, g.tol, &bad, &joint) != 0) return;
    loops->inner.push_back(std::move(loop));
}

// One face: its loops and, when the outer loop is accepted, its trimmed surface.
static void generateFace(const BrepModel& model, const GenSetup& g, const GenScratch& w, int f,
                         std::vector<int>* codes, std::vector<unsigned char>* surfflags,
                         std::vector<TrimSurface>* tbsf) {
    const BrepFace& face = model.faces.entries[at(f)];
    const int nloopTable = itemCount(model.loops);
    // Loops are counted by the face's declared number, capped at the entries present.
    const int nloop = std::min(face.nloop, static_cast<int>(face.loop.size()));
    traceInt("isurf=", f);
    traceInt("numblop=", nloop);
    TrimLoops loops;
    bool outerAccepted = false;
    for (int k = 0; k < nloop; k++) {
        const int id = face.loop[at(k)];
        traceInt("tlopid=", id);
        // Position 0 is the outer loop; when its number is out of range or it has no lines it is
        // skipped, outerAccepted stays false and the face gets no surface.
        if (id < 1 || id > nloopTable) continue;
        const BrepLoop& lp = model.loops.entries[at(id)];
        traceInt("numlinz=", lp.nline);
        if (lp.nline <= 0) continue;
        LoopSlots slots;
        buildSlots(model, lp, g, w, &slots);
        if (g.variant == 2) prepareVariant2(*face.bsf, g, &slots);
        // An outer loop abandoned in variant 4 is skipped the same way: the inner loops are still
        // built, then discarded at the end.
        if (g.variant == 4 && !prepareVariant4(g, &slots)) continue;
        if (k == 0) {
            // A rejected outer loop ends the face at once: the remaining loops are not looked at
            // and surfflags[f] stays 0.
            if (!acceptOuterLoop(g, &slots, &loops, &(*codes)[at(f)])) return;
            outerAccepted = true;
        } else {
            acceptInnerLoop(g, &slots, &loops, &(*codes)[at(f)]);
        }
    }
    if (!outerAccepted) return;
    loops.nouter = 1;
    loops.ninner = static_cast<int>(loops.inner.size());
    // Only a successful orientation sets surfflags[f]; codes[f] may still hold an inner-loop code.
    if (srfitGenOrientTrimSurf(*face.bsf, loops, &(*tbsf)[at(f)]) == 0) {
        (*surfflags)[at(f)] = 1;
        traceInt("gen_isurf=", f);
    }
    if (g.variant == 4 && loops.ninner > 0) traceInt("numinlop=", loops.ninner);
}

// The body shared by the three generators (under the caller's frame).
static int generateTrimSurfaces(const BrepModel& model, const GenSetup& g, int* numsurf,
                                std::vector<int>* codes, std::vector<unsigned char>* surfflags,
                                std::vector<TrimSurface>* tbsf) {
    const int nface = itemCount(model.faces);
    // Every output is indexed by face number up to nface, so each needs nface + 1 entries; shorter
    // ones return 2 before anything is cleared or written.
    const std::size_t need = at(nface + 1);
    if (codes->size() < need || surfflags->size() < need || tbsf->size() < need) {
        traceError(kGenTrace, 2);
        return 2;
    }
    traceReal("minicrv=", g.minicrv);
    if (g.variant == 4) traceInt("minnumcrv=", g.minnumcrv);
    // codes and surfflags are cleared for all faces; tbsf is not cleared here.
    std::fill(codes->begin(), codes->begin() + static_cast<std::ptrdiff_t>(need), 0);
    std::fill(surfflags->begin(), surfflags->begin() + static_cast<std::ptrdiff_t>(need), 0);

    GenScratch w;
    // The grouping runs once for the whole model before any face, since every face's loops use its
    // marks and moved node points. A group larger than kMaxGroup ends the call with status 1 and
    // *numsurf unset.
    const int status =
        superExtraMiniTrimCurve(model, g.minicrv, &w.linemarks, &w.nodemarks, &w.nodepoints);
    if (status != 0) {
        traceError(kGenTrace, status);
        return status;
    }
    // Counts every marked line, those without a curve included.
    traceInt("nummini=", static_cast<int>(std::count(w.linemarks.begin(), w.linemarks.end(), 1)));

    for (int f = 1; f <= nface; f++) {
        const BrepFace& face = model.faces.entries[at(f)];
        // Faces without the flag or without a base surface keep code 0 and flag 0.
        if (face.flag == 0 || face.bsf == nullptr) continue;
        generateFace(model, g, w, f, codes, surfflags, tbsf);
    }
    if (g.variant != 4) {
        traceInt("errnum=", 0);
        traceInt("numgap=", 0);
    }
    *numsurf = nface;
    return 0;
}

int superGenTrimSurface2(const BrepModel& model, double minicrv, const double tol[2], int* numsurf,
                         std::vector<int>* codes, std::vector<unsigned char>* surfflags,
                         std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kGenTrace, "superGenTrimSurface2");
    GenSetup g;
    // Variants 2 and 3 leave bloptol and minnumcrv at 0, since only variant 4 reads them.
    g.variant = 2;
    g.minicrv = minicrv;
    g.tol = tol;
    return generateTrimSurfaces(model, g, numsurf, codes, surfflags, tbsf);
}

int superGenTrimSurface3(const BrepModel& model, double minicrv, const double tol[2], int* numsurf,
                         std::vector<int>* codes, std::vector<unsigned char>* surfflags,
                         std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kGenTrace, "superGenTrimSurface3");
    GenSetup g;
    // Variant 3 differs from 2 by dropping collapsed curves, skipping the projection and closing
    // loops with their attributes.
    g.variant = 3;
    g.minicrv = minicrv;
    g.tol = tol;
    return generateTrimSurfaces(model, g, numsurf, codes, surfflags, tbsf);
}

int superGenTrimSurface4(const BrepModel& model, double minicrv, const double tol[2],
                         double bloptol, int minnumcrv, int* numsurf, std::vector<int>* codes,
                         std::vector<unsigned char>* surfflags, std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kGenTrace, "superGenTrimSurface4");
    GenSetup g;
    g.variant = 4;
    g.minicrv = minicrv;
    g.tol = tol;
    g.bloptol = bloptol;
    g.minnumcrv = minnumcrv;
    return generateTrimSurfaces(model, g, numsurf, codes, surfflags, tbsf);
}
