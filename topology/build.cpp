#include "topology/build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include "mesh/loopgeom.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "topology/chains.h"
#include "topology/closeloop.h"
#include "topology/loopbuf.h"

static constexpr int kTraceBuild = 21010;
static constexpr int kTraceLoopCheck = 21029;

// Regions with fewer polygons in the set get no loops from topo3GenBrep and topo4GenBrep.
static constexpr int kMinRegionPolygons = 8;
// Loop room of the loop extraction per region.
static constexpr int kMaxLoop3 = 2048;
static constexpr int kMaxLoopOld = 1024;
// A region whose |sum a n| is below this share of sum a wraps around.
static constexpr double kWrapShare = 0.1;

// One boundary line: a line of one loop of one region.
struct BoundLine {
    int face;
    int nbr;
    int sv, ev;      // start and end vertex
    int next, prev;  // boundary lines before and after it in its loop (cyclic)
    int ordinal;     // the loop's ordinal within its region
    int first;       // position of its first edge in the edge store
    int nedge;
    int twin = -1;        // the boundary line of the neighbour that runs back along it
    bool second = false;  // the second of a twin pair
    int right = -1;       // right successor, -1 when none was found
    int line = 0;         // line number
};

// What happened to a region's loop extraction.
enum class RegionLoops { kLoops, kNone, kDropped };

// What distinguishes the three builders.
struct BuildRules {
    bool old;       // topoGenBrep: turning limit 1024 and statuses 2, 3; no trace error lines
    int turnLimit;  // steps when turning about a node
    bool fullLog;   // the labels of topo3GenBrep and topo4GenBrep
    // Fills buf with the kept loops of region r (n polygons from the set); *what tells the
    // outcome. Returns a status that ends the build.
    std::function<int(int r, int n, const int* polys, TopoLoopBuf* buf, RegionLoops* what)> loops;
};

// Line and edge offsets of the loops in buf.
static void loopOffsets(int nloop, const int* loopcount, const int* ecount,
                        std::vector<int>* lineAt, std::vector<int>* edgeAt) {
    lineAt->assign(static_cast<std::size_t>(nloop) + 1, 0);
    edgeAt->assign(static_cast<std::size_t>(nloop) + 1, 0);
    for (int l = 0; l < nloop; l++) {
        const std::size_t u = static_cast<std::size_t>(l);
        (*lineAt)[u + 1] = (*lineAt)[u] + loopcount[l];
        int ne = 0;
        for (int i = (*lineAt)[u]; i < (*lineAt)[u + 1]; i++) ne += ecount[i];
        (*edgeAt)[u + 1] = (*edgeAt)[u] + ne;
    }
}

// Rewrites the five loop arrays with the loops of `order` first (in that order), then the other
// loops in their former order.
static void reorderLoops(int nloop, const std::vector<int>& order, int* loopcount, int* nbr,
                         int* snode, int* ecount, int* edges) {
    std::vector<int> lineAt, edgeAt;
    loopOffsets(nloop, loopcount, ecount, &lineAt, &edgeAt);
    std::vector<int> all(order);
    std::vector<unsigned char> taken(static_cast<std::size_t>(nloop), 0);
    for (int l : order) taken[static_cast<std::size_t>(l)] = 1;
    for (int l = 0; l < nloop; l++)
        if (!taken[static_cast<std::size_t>(l)]) all.push_back(l);
    const std::size_t nl = static_cast<std::size_t>(lineAt[static_cast<std::size_t>(nloop)]);
    const std::size_t ne = static_cast<std::size_t>(edgeAt[static_cast<std::size_t>(nloop)]);
    std::vector<int> cnt, nb, sn, ec, ed;
    cnt.reserve(static_cast<std::size_t>(nloop));
    nb.reserve(nl);
    sn.reserve(nl);
    ec.reserve(nl);
    ed.reserve(ne);
    for (int l : all) {
        const std::size_t u = static_cast<std::size_t>(l);
        cnt.push_back(loopcount[l]);
        for (int i = lineAt[u]; i < lineAt[u + 1]; i++) {
            nb.push_back(nbr[i]);
            sn.push_back(snode[i]);
            ec.push_back(ecount[i]);
        }
        for (int j = edgeAt[u]; j < edgeAt[u + 1]; j++) ed.push_back(edges[j]);
    }
    std::copy(cnt.begin(), cnt.end(), loopcount);
    std::copy(nb.begin(), nb.end(), nbr);
    std::copy(sn.begin(), sn.end(), snode);
    std::copy(ec.begin(), ec.end(), ecount);
    std::copy(ed.begin(), ed.end(), edges);
}

// The loops in descending order of |area|, equal areas in their former order.
static std::vector<int> byArea(int nloop, const double* areablop) {
    std::vector<int> order(static_cast<std::size_t>(std::max(nloop, 0)));
    for (int l = 0; l < nloop; l++) order[static_cast<std::size_t>(l)] = l;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return std::fabs(areablop[a]) > std::fabs(areablop[b]); });
    return order;
}

// Whether loop l is taken as a hole by its size: |area| >= minarea, or shared[l] set (a loop
// along a face of its own, which needs the hole whatever its size).
static bool holeKept(int l, const double* areablop, double minarea, const int* shared) {
    return std::fabs(areablop[l]) >= minarea || (shared != nullptr && shared[l] != 0);
}

// The outer loop (first of `order` with boundflg, closeflg and normflg > 0) and, when `holes`,
// the later loops with boundflg, closeflg > 0, normflg < 0 kept by holeKept.
static std::vector<int> chooseLoops(const std::vector<int>& order, const int* boundflg,
                                    const int* closeflg, const int* normflg, const double* areablop,
                                    bool holes, double minarea, const int* shared) {
    std::vector<int> kept;
    std::size_t k = 0;
    for (; k < order.size(); k++) {
        const int l = order[k];
        if (boundflg[l] > 0 && closeflg[l] > 0 && normflg[l] > 0) break;
    }
    if (k == order.size()) return kept;
    kept.push_back(order[k]);
    if (!holes) return kept;
    for (std::size_t j = k + 1; j < order.size(); j++) {
        const int l = order[j];
        if (boundflg[l] > 0 && closeflg[l] > 0 && normflg[l] < 0 &&
            holeKept(l, areablop, minarea, shared))
            kept.push_back(l);
    }
    return kept;
}

int topo3ExtraOuterCloseLoop(int nloop, const int* boundflg, const int* closeflg,
                             const int* normflg, const double* areablop, int* newloop,
                             int* loopcount, int* nbr, int* snode, int* ecount, int* edges) {
    TraceFrame frame(kTraceLoopCheck, "topo3ExtraOuterCloseLoop");
    const std::vector<int> kept = chooseLoops(byArea(nloop, areablop), boundflg, closeflg, normflg,
                                              areablop, false, 0.0, nullptr);
    *newloop = static_cast<int>(kept.size());
    if (!kept.empty()) reorderLoops(nloop, kept, loopcount, nbr, snode, ecount, edges);
    return 0;
}

// pi minradius^2, pi taken as 2 acos 0.
static double holeArea(double minradius) {
    return 2.0 * std::acos(0.0) * minradius * minradius;
}

int topo3ExtraCloseLoop(int nloop, const int* boundflg, const int* closeflg, const int* normflg,
                        const double* areablop, double minradius, int* newloop, int* loopcount,
                        int* nbr, int* snode, int* ecount, int* edges, const int* shared) {
    TraceFrame frame(kTraceLoopCheck, "topo3ExtraCloseLoop");
    const std::vector<int> kept = chooseLoops(byArea(nloop, areablop), boundflg, closeflg, normflg,
                                              areablop, true, holeArea(minradius), shared);
    *newloop = static_cast<int>(kept.size());
    if (!kept.empty()) reorderLoops(nloop, kept, loopcount, nbr, snode, ecount, edges);
    return 0;
}

int topo3CheckCloseLoop(const MeshData& mesh, int region, const int* map, const double normal[3],
                        int nloop, const int* loopcount, const int* snode, const int* ecount,
                        const int* edges, int* boundflg, int* closeflg, int* normflg,
                        double* areablop) {
    TraceFrame frame(kTraceLoopCheck, "topo3CheckCloseLoop");
    std::vector<int> chain;
    for (int l = 0, li = 0, ei = 0; l < nloop; l++) {
        const int nl = loopcount[l];
        boundflg[l] = 1;
        closeflg[l] = 0;
        normflg[l] = 0;
        areablop[l] = 0.0;
        chain.clear();
        bool broken = false;
        int cur = nl > 0 ? snode[li] : -1;
        for (int i = 0; i < nl; i++, li++) {
            cur = snode[li];
            for (int j = 0; j < ecount[li]; j++, ei++) {
                const int e = edges[ei];
                if (!meshEdgeIn(mesh, e)) return 1;
                if (broken) continue;
                const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
                int side, other, to;
                if (cur == g.start) {
                    side = g.loopA;
                    other = g.loopB;
                    to = g.end;
                } else if (cur == g.end) {
                    side = g.loopB;
                    other = g.loopA;
                    to = g.start;
                } else {
                    broken = true;
                    boundflg[l] = 0;
                    continue;
                }
                if (topoRegionOf(mesh, map, side) != region ||
                    topoRegionOf(mesh, map, other) == region)
                    boundflg[l] = 0;
                chain.push_back(cur);
                cur = to;
            }
            if (broken) cur = -1;
        }
        if (nl == 0 || broken || cur != snode[li - nl]) continue;
        closeflg[l] = 1;
        double area, n[3];
        const int status =
            polyCalcVrtxChainNormal(mesh, static_cast<int>(chain.size()), chain.data(), &area, n);
        if (status != 0) {
            traceError(kTraceLoopCheck, status);
            return status;
        }
        areablop[l] = area;
        normflg[l] = mathVecDot3(n, normal) > 0.0 ? 1 : -1;
    }
    return 0;
}

// The builder's run over the regions, shared by the three builders.
class BrepBuild {
  public:
    BrepBuild(const MeshData& mesh, int nregion, const int* map, const unsigned char* marks,
              const BuildRules& rules)
        : mesh_(mesh), nregion_(nregion), map_(map), marks_(marks), rules_(rules) {}

    int run(const PolygonSet* set, BrepModel* model, TopoBrepStat* stat);

  private:
    int fail(int status) const {
        if (!rules_.old && status >= 4 && status <= 10) traceError(kTraceBuild, status);
        return status;
    }
    int checkMap();
    int gatherLoops(const PolygonSet* set);
    int appendLoops(int r, const TopoLoopBuf& buf);
    void pairLines();
    int rightSuccessors();
    int fillModel(BrepModel* model);

    const MeshData& mesh_;
    int nregion_;
    const int* map_;
    const unsigned char* marks_;
    const BuildRules& rules_;

    std::vector<int> polyCount_;        // polygons per region number 0..nregion
    std::vector<unsigned char> inUse_;  // per region number
    std::vector<int> nodeOf_;           // node number per vertex, 0 for none
    int nnode_ = 0;
    std::vector<BoundLine> blines_;
    std::vector<int> store_;      // the edges of all boundary lines
    std::vector<int> loopFirst_;  // per loop: its first boundary line
    std::vector<int> loopLines_;  // per loop: its number of boundary lines
    std::vector<int> loopFace_;   // per loop: its region
    int nline_ = 0;
    int ndrop_ = 0;
};

int BrepBuild::checkMap() {
    const int npoly = mesh_.loop.num;
    if (nregion_ < 0 || npoly < 1) return 6;
    polyCount_.assign(static_cast<std::size_t>(nregion_) + 1, 0);
    for (int p = 1; p < npoly; p++) {
        const int r = map_[p];
        if (r < 0 || r > nregion_) return 6;
        polyCount_[static_cast<std::size_t>(r)]++;
    }
    inUse_.assign(static_cast<std::size_t>(nregion_) + 1, 0);
    for (int r = 1; r <= nregion_; r++)
        inUse_[static_cast<std::size_t>(r)] = polyCount_[static_cast<std::size_t>(r)] > 0;
    return 0;
}

int BrepBuild::appendLoops(int r, const TopoLoopBuf& buf) {
    const int nedgeMesh = mesh_.edge.num;
    for (int l = 0, li = 0, ei = 0; l < buf.nloop; l++) {
        const int nl = buf.loopcount[static_cast<std::size_t>(l)];
        if (static_cast<int>(loopFirst_.size()) + 1 > mesh_.loop.num) return fail(7);
        const int base = static_cast<int>(blines_.size());
        loopFirst_.push_back(base);
        loopLines_.push_back(nl);
        loopFace_.push_back(r);
        for (int i = 0; i < nl; i++, li++) {
            if (static_cast<int>(blines_.size()) + 1 > nedgeMesh) return fail(10);
            const int ne = buf.ecount[static_cast<std::size_t>(li)];
            if (static_cast<long long>(store_.size()) + ne >= nedgeMesh) return fail(4);
            BoundLine b{};
            b.face = r;
            b.nbr = buf.nbr[static_cast<std::size_t>(li)];
            b.sv = buf.snode[static_cast<std::size_t>(li)];
            b.ev = buf.snode[static_cast<std::size_t>(li - i + (i + 1) % nl)];
            b.next = base + (i + 1) % nl;
            b.prev = base + (i + nl - 1) % nl;
            b.ordinal = l;
            b.first = static_cast<int>(store_.size());
            b.nedge = ne;
            for (int j = 0; j < ne; j++, ei++)
                store_.push_back(buf.edges[static_cast<std::size_t>(ei)]);
            blines_.push_back(b);
        }
    }
    return 0;
}

int BrepBuild::gatherLoops(const PolygonSet* set) {
    TopoLoopBuf buf;
    topoSizeLoopBuf(mesh_, rules_.old ? kMaxLoopOld : kMaxLoop3, &buf);
    for (int r = 1; r <= nregion_; r++) {
        if (!inUse_[static_cast<std::size_t>(r)]) continue;
        if (rules_.fullLog) traceInt("segid=", r);
        int n = 0;
        const int* polys = nullptr;
        if (set != nullptr) topoSetGroup(*set, r, &n, &polys);
        RegionLoops what = RegionLoops::kNone;
        buf.nloop = 0;
        buf.nline = 0;
        const int status = rules_.loops(r, n, polys, &buf, &what);
        if (status != 0) return status;
        if (what == RegionLoops::kDropped) {
            inUse_[static_cast<std::size_t>(r)] = 0;
            ndrop_++;
            continue;
        }
        if (what == RegionLoops::kNone || buf.nloop == 0) continue;
        const int st = appendLoops(r, buf);
        if (st != 0) return st;
    }
    return 0;
}

void BrepBuild::pairLines() {
    // Boundary lines by (face, neighbour, start vertex, end vertex), ascending within a key.
    std::map<std::array<int, 4>, std::vector<int>> byKey;
    for (int b = 0; b < static_cast<int>(blines_.size()); b++) {
        const BoundLine& l = blines_[static_cast<std::size_t>(b)];
        byKey[{l.face, l.nbr, l.sv, l.ev}].push_back(b);
    }
    nline_ = 0;
    for (int b = 0; b < static_cast<int>(blines_.size()); b++) {
        BoundLine& l = blines_[static_cast<std::size_t>(b)];
        if (l.twin >= 0 || l.second) continue;
        l.line = ++nline_;
        const auto it = byKey.find({l.nbr, l.face, l.ev, l.sv});
        if (it == byKey.end()) continue;
        const std::vector<int>& cands = it->second;
        for (auto c = std::upper_bound(cands.begin(), cands.end(), b); c != cands.end(); ++c) {
            BoundLine& t = blines_[static_cast<std::size_t>(*c)];
            if (t.twin >= 0) continue;
            l.twin = *c;
            t.twin = b;
            t.second = true;
            t.line = l.line;
            break;
        }
    }
    if (rules_.fullLog || rules_.old) traceInt("numline=", nline_);
}

int BrepBuild::rightSuccessors() {
    for (int b = 0; b < static_cast<int>(blines_.size()); b++) {
        BoundLine& l = blines_[static_cast<std::size_t>(b)];
        if (l.twin >= 0) {
            l.right = blines_[static_cast<std::size_t>(l.twin)].next;
            continue;
        }
        int p = l.prev;
        int steps = 0;
        bool lost = false;
        while (blines_[static_cast<std::size_t>(p)].twin >= 0) {
            if (++steps > rules_.turnLimit) {
                lost = true;
                break;
            }
            p = blines_[static_cast<std::size_t>(blines_[static_cast<std::size_t>(p)].twin)].prev;
        }
        if (lost) {
            if (rules_.old) return 2;
            traceText("genbrep_warning2", "not find r_edge");
            traceInt("iline=", b);
            traceInt("redge=", p);
            continue;
        }
        const int q = blines_[static_cast<std::size_t>(p)].nbr;
        if (rules_.old) {
            if (q >= 1 && q <= nregion_ && inUse_[static_cast<std::size_t>(q)]) return 3;
            l.right = p;
        } else if (q == 0) {
            l.right = p;
        } else {
            traceText("genbrep_warning3", "not find r_edge");
            traceInt("iline=", b);
            traceInt("right=", q);
            traceInt("redge=", p);
        }
    }
    if (rules_.fullLog) traceText("+genbrep", "define all r_edge");
    return 0;
}

int BrepBuild::fillModel(BrepModel* model) {
    const int ntlop = static_cast<int>(loopFirst_.size());
    int status = topoAlcBrepModel(nregion_ + 1, ntlop + 1, nline_ + 1, nnode_ + 1, model);
    if (status != 0) return status;
    // Lines, in the order of their first appearance.
    for (const BoundLine& b : blines_) {
        if (b.second) continue;
        BrepLine& line = model->lines.entries[static_cast<std::size_t>(b.line)];
        line.flag = 0;
        line.lface = b.face;
        line.rface = b.nbr;
        line.snode = nodeOf_[static_cast<std::size_t>(b.sv)];
        line.enode = nodeOf_[static_cast<std::size_t>(b.ev)];
        line.lnext = blines_[static_cast<std::size_t>(b.next)].line;
        line.rnext = blines_[static_cast<std::size_t>(b.right >= 0 ? b.right : b.prev)].line;
        line.nedge = b.nedge;
        line.edge.assign(store_.begin() + b.first, store_.begin() + b.first + b.nedge);
    }
    if (rules_.fullLog || rules_.old) traceInt("lineid=", nline_);
    // Nodes: a line incident to each, the end of a line before its start.
    for (int k = 1; k <= nline_; k++) {
        const BrepLine& line = model->lines.entries[static_cast<std::size_t>(k)];
        model->nodes.entries[static_cast<std::size_t>(line.snode)].line = k;
    }
    for (int k = 1; k <= nline_; k++) {
        const BrepLine& line = model->lines.entries[static_cast<std::size_t>(k)];
        model->nodes.entries[static_cast<std::size_t>(line.enode)].line = k;
    }
    for (int v = 0; v < mesh_.vrtx.num; v++) {
        const int k = nodeOf_[static_cast<std::size_t>(v)];
        if (k == 0) continue;
        BrepNode& node = model->nodes.entries[static_cast<std::size_t>(k)];
        const MeshVrtx& mv = mesh_.vrtx.list[static_cast<std::size_t>(v)];
        node.flag = 1;
        node.vrtx = v;
        node.x = mv.x;
        node.y = mv.y;
        node.z = mv.z;
    }
    // Faces and loops, numbered face by face.
    int iloop = 0;
    for (int l = 0; l < ntlop;) {
        const int r = loopFace_[static_cast<std::size_t>(l)];
        int nl = 0;
        while (l + nl < ntlop && loopFace_[static_cast<std::size_t>(l + nl)] == r) nl++;
        BrepFace& face = model->faces.entries[static_cast<std::size_t>(r)];
        face.flag = 0;
        face.nloop = nl;
        face.loop.assign(static_cast<std::size_t>(nl), 0);
        for (int j = 0; j < nl; j++, l++) {
            const int number = ++iloop;
            face.loop[static_cast<std::size_t>(j)] = number;
            BrepLoop& loop = model->loops.entries[static_cast<std::size_t>(number)];
            const int first = loopFirst_[static_cast<std::size_t>(l)];
            const int count = loopLines_[static_cast<std::size_t>(l)];
            loop.face = r;
            loop.nline = count;
            loop.line.assign(static_cast<std::size_t>(count), 0);
            loop.sense.assign(static_cast<std::size_t>(count), 0);
            for (int i = 0; i < count; i++) {
                const BoundLine& b = blines_[static_cast<std::size_t>(first + i)];
                if (b.face != r) return fail(8);
                const BrepLine& line = model->lines.entries[static_cast<std::size_t>(b.line)];
                loop.line[static_cast<std::size_t>(i)] = b.line;
                if (line.lface == r) {
                    loop.sense[static_cast<std::size_t>(i)] = 1;
                } else if (line.rface == r) {
                    loop.sense[static_cast<std::size_t>(i)] = -1;
                } else {
                    return fail(5);
                }
            }
        }
    }
    if (rules_.fullLog || rules_.old) traceInt("iloop=", iloop);
    if (iloop != ntlop) return fail(9);
    model->faces.num = nregion_;
    model->loops.num = ntlop;
    model->lines.num = nline_;
    model->nodes.num = nnode_;
    model->numblin = static_cast<int>(blines_.size());
    model->numbedg = static_cast<int>(store_.size());
    model->numbvrtx = model->numblin + model->numbedg;
    return 0;
}

int BrepBuild::run(const PolygonSet* set, BrepModel* model, TopoBrepStat* stat) {
    int status = checkMap();
    if (status != 0) return fail(status);
    nodeOf_.assign(static_cast<std::size_t>(std::max(mesh_.vrtx.num, 1)), 0);
    for (int v = 0; v < mesh_.vrtx.num; v++)
        if (marks_[v]) nodeOf_[static_cast<std::size_t>(v)] = ++nnode_;
    traceInt("numnode=", nnode_);
    status = gatherLoops(set);
    if (status != 0) return status;
    stat->numbedg = static_cast<int>(store_.size());
    stat->numblin = static_cast<int>(blines_.size());
    stat->numtlop = static_cast<int>(loopFirst_.size());
    traceInt("numbedg=", stat->numbedg);
    traceInt("numblin=", stat->numblin);
    traceInt("numtlop=", stat->numtlop);
    traceText("+free", "edges");
    traceText("+free", "edgewk");
    pairLines();
    status = rightSuccessors();
    if (status != 0) return status;
    status = fillModel(model);
    traceInt("numdrop=", ndrop_);
    return status;
}

// Takes region r's loops into buf by the loop routine of the topo3 and topo4 builders. Returns
// false (with *what set) when the region has none or is dropped.
static bool extractLoops3(const MeshData& mesh, const int* map, const unsigned char* marks, int r,
                          int n, const int* polys, TopoLoopBuf* buf, RegionLoops* what) {
    *what = RegionLoops::kNone;
    if (n < kMinRegionPolygons) return false;
    const int status = topoLoopsOnNode(mesh, r, n, polys, map, marks, buf);
    traceInt("numloop=", buf->nloop);
    traceInt("nline=", buf->nline);
    if (status != 0) {
        traceInt("retn=", status);
        *what = RegionLoops::kDropped;
        return false;
    }
    if (buf->nloop == 0) return false;
    *what = RegionLoops::kLoops;
    return true;
}

// Puts the outer loop first about the region normal of polyCalcLoopSetNormal (two or more
// loops). Returns the status of either routine.
static int orderLoops(const MeshData& mesh, const int* map, int r, TopoLoopBuf* buf) {
    if (buf->nloop < 2) return 0;
    double area, normal[3];
    int status = polyCalcLoopSetNormal(mesh, r, map, &area, normal);
    if (status == 0)
        status =
            topoOrderCloseLoop(mesh, normal, buf->nloop, buf->loopcount.data(), buf->nbr.data(),
                               buf->snode.data(), buf->ecount.data(), buf->edges.data());
    return status;
}

int topo3GenBrep(const MeshData& mesh, int nregion, const int* map, const PolygonSet& set,
                 const unsigned char* marks, BrepModel* model, TopoBrepStat* stat) {
    TraceFrame frame(kTraceBuild, "topo3GenBrep");
    BuildRules rules{false, 256, true, nullptr};
    rules.loops = [&](int r, int n, const int* polys, TopoLoopBuf* buf, RegionLoops* what) {
        if (!extractLoops3(mesh, map, marks, r, n, polys, buf, what)) return 0;
        return orderLoops(mesh, map, r, buf);
    };
    BrepBuild build(mesh, nregion, map, marks, rules);
    return build.run(&set, model, stat);
}

// The region normal of topo4GenBrep: sum of area x unit normal over the region's polygons from
// prop (polygons prop does not cover add nothing), normalised (zero below 1e-100); *length is
// |sum a n| and *total sum a.
static void regionNormal(const PolygonProp& prop, int n, const int* polys, double normal[3],
                         double* length, double* total) {
    normal[0] = normal[1] = normal[2] = 0.0;
    *total = 0.0;
    for (int i = 0; i < n; i++) {
        const int p = polys[i];
        if (p < 0 || static_cast<std::size_t>(p) >= prop.area.size() ||
            static_cast<std::size_t>(p) >= prop.normal.size())
            continue;
        const double a = prop.area[static_cast<std::size_t>(p)];
        const std::array<float, 3>& u = prop.normal[static_cast<std::size_t>(p)];
        normal[0] += a * u[0];
        normal[1] += a * u[1];
        normal[2] += a * u[2];
        *total += a;
    }
    const double s = mathVecDot3(normal, normal);
    *length = s < 1e-100 ? 0.0 : std::sqrt(s);
    if (s < 1e-100) {
        normal[0] = normal[1] = normal[2] = 0.0;
    } else {
        for (int k = 0; k < 3; k++) normal[k] /= *length;
    }
}

// Per loop of region r in buf: 1 when one of its lines borders another region that gets loops of
// its own (a region number 1 and up with at least kMinRegionPolygons polygons in the set), else
// 0. Such a loop must stay with r however small it is: dropping it would leave the lines of the
// neighbour's face along it with one face only (a bolt hole through a small floor).
static std::vector<int> sharedLoops(const PolygonSet& set, int r, const TopoLoopBuf& buf) {
    std::vector<int> shared(static_cast<std::size_t>(std::max(buf.nloop, 0)), 0);
    for (int l = 0, li = 0; l < buf.nloop; l++) {
        for (int i = 0; i < buf.loopcount[static_cast<std::size_t>(l)]; i++, li++) {
            const int q = buf.nbr[static_cast<std::size_t>(li)];
            int n = 0;
            const int* polys = nullptr;
            if (q >= 1 && q != r && topoSetGroup(set, q, &n, &polys) && n >= kMinRegionPolygons)
                shared[static_cast<std::size_t>(l)] = 1;
        }
    }
    return shared;
}

// The loops of a region that wraps around, or whose loops give no outer loop: its closed loops
// bound by it, the largest |area| first, then (with innerloop) the others kept by holeKept
// (|area| at least pi minradius^2, or shared). Returns the new loop count.
static int keepBoundLoops(int innerloop, double minradius, const std::vector<int>& bflg,
                          const std::vector<int>& cflg, const std::vector<double>& area,
                          const std::vector<int>& shared, TopoLoopBuf* buf) {
    const std::vector<int> order = byArea(buf->nloop, area.data());
    std::vector<int> kept;
    for (int l : order) {
        if (bflg[static_cast<std::size_t>(l)] <= 0 || cflg[static_cast<std::size_t>(l)] <= 0)
            continue;
        if (!kept.empty() &&
            (innerloop == 0 || !holeKept(l, area.data(), holeArea(minradius), shared.data())))
            continue;
        kept.push_back(l);
    }
    if (!kept.empty())
        reorderLoops(buf->nloop, kept, buf->loopcount.data(), buf->nbr.data(), buf->snode.data(),
                     buf->ecount.data(), buf->edges.data());
    return static_cast<int>(kept.size());
}

int topo4GenBrep(const MeshData& mesh, const PolygonProp& prop, int innerloop, double minradius,
                 int nregion, const int* map, const PolygonSet& set, const unsigned char* marks,
                 BrepModel* model, TopoBrepStat* stat) {
    TraceFrame frame(kTraceBuild, "topo4GenBrep");
    BuildRules rules{false, 256, true, nullptr};
    std::vector<int> bflg, cflg, nflg;
    std::vector<double> area;
    rules.loops = [&](int r, int n, const int* polys, TopoLoopBuf* buf, RegionLoops* what) {
        if (!extractLoops3(mesh, map, marks, r, n, polys, buf, what)) return 0;
        double normal[3], length, total;
        regionNormal(prop, n, polys, normal, &length, &total);
        const std::size_t nl = static_cast<std::size_t>(buf->nloop);
        bflg.assign(nl, 0);
        cflg.assign(nl, 0);
        nflg.assign(nl, 0);
        area.assign(nl, 0.0);
        if (topo3CheckCloseLoop(mesh, r, map, normal, buf->nloop, buf->loopcount.data(),
                                buf->snode.data(), buf->ecount.data(), buf->edges.data(),
                                bflg.data(), cflg.data(), nflg.data(), area.data()) != 0) {
            *what = RegionLoops::kDropped;
            return 0;
        }
        traceIntArray("boundflg=", bflg.data(), buf->nloop);
        traceIntArray("closeflg=", cflg.data(), buf->nloop);
        traceIntArray("normflg=", nflg.data(), buf->nloop);
        traceRealArray("areablop=", area.data(), buf->nloop);
        if (buf->nloop < 2) return 0;
        int newloop = 0;
        const bool wraps = length < kWrapShare * total;
        const std::vector<int> shared = sharedLoops(set, r, *buf);
        if (!wraps) {
            if (innerloop == 0) {
                topo3ExtraOuterCloseLoop(buf->nloop, bflg.data(), cflg.data(), nflg.data(),
                                         area.data(), &newloop, buf->loopcount.data(),
                                         buf->nbr.data(), buf->snode.data(), buf->ecount.data(),
                                         buf->edges.data());
            } else {
                topo3ExtraCloseLoop(buf->nloop, bflg.data(), cflg.data(), nflg.data(), area.data(),
                                    minradius, &newloop, buf->loopcount.data(), buf->nbr.data(),
                                    buf->snode.data(), buf->ecount.data(), buf->edges.data(),
                                    shared.data());
            }
        }
        if (wraps || newloop == 0)
            newloop = keepBoundLoops(innerloop, minradius, bflg, cflg, area, shared, buf);
        traceInt("newloop=", newloop);
        // Only the kept loops and their lines stay.
        int lines = 0;
        for (int l = 0; l < newloop; l++) lines += buf->loopcount[static_cast<std::size_t>(l)];
        buf->nloop = newloop;
        buf->nline = lines;
        if (newloop == 0) *what = RegionLoops::kNone;
        return 0;
    };
    BrepBuild build(mesh, nregion, map, marks, rules);
    return build.run(&set, model, stat);
}

int topoGenBrep(const MeshData& mesh, int nregion, const int* map, const unsigned char* marks,
                BrepModel* model, TopoBrepStat* stat) {
    TraceFrame frame(kTraceBuild, "topoGenBrep");
    BuildRules rules{true, 1024, false, nullptr};
    rules.loops = [&](int r, int, const int*, TopoLoopBuf* buf, RegionLoops* what) {
        *what = RegionLoops::kNone;
        const int status = topoLoopsAllEdges(mesh, r, map, marks, buf);
        if (status != 0) {
            traceInt("retn=", status);
            *what = RegionLoops::kDropped;
            return 0;
        }
        if (buf->nloop == 0) return 0;
        *what = RegionLoops::kLoops;
        return orderLoops(mesh, map, r, buf);
    };
    BrepBuild build(mesh, nregion, map, marks, rules);
    return build.run(nullptr, model, stat);
}
