/*
 * Cuts a region's edge chain into lines at marked node vertices and gathers the lines into closed
 * loops, writing the line count of each loop and the neighbour, start node, edge count and edges
 * of each line. Each closed-loop routine gets the boundary edges, builds the chain with the chains
 * routines and hands the chain and node marks to buildLoops. buildLoops walks one line per start
 * edge through walkLine, which appends to one shared edge store and records which line took each
 * edge; assembleLoops then joins each line's end node to the next line's start node. The routines
 * differ in how edges are listed, which chain kind runs, where the node marks come from and
 * whether the neighbour must stay fixed along a line. topoOrderCloseLoop then moves the loop of
 * largest area facing a given normal to the front.
 */
#include "topology/closeloop.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "mesh/loopgeom.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "topology/chains.h"

static constexpr int kTraceCloseLoop = 21015;
static constexpr int kTraceOrderLoop = 21029;

// One line of a region: its first edge's position in the edge store and its ends.
struct LoopLine {
    // Neighbour region of the line's first edge, read from its start node.
    int nbr;
    int snode;
    // The marked vertex at which the walk stopped.
    int enode;
    int first;  // position of its first edge in the edge store
    int nedge;
};

// What distinguishes the closed-loop routines inside the shared assembly.
struct LoopRules {
    bool sameNeighbour;  // the neighbour must not change along a line
    int maxline;         // line room
};

// The caller's outputs.
struct LoopOut {
    // Room in loopcount; reaching it fails with 11.
    int maxloop;
    // Counts loops as they are written, so after a failure it holds the loops completed so far.
    int* nloop;
    int* loopcount;
    int* nline;
    int* nbr;
    int* snode;
    int* ecount;
    int* edges;
};

// Walks one line from listed edge e0 leaving node sn along the successors to the next node,
// appending its edges to the store. usedBy (per edge) holds the line number + 1 of every edge
// taken so far. Returns 0 or a closed-loop status.
static int walkLine(const MeshData& mesh, const int* map, int region, const unsigned char* marks,
                    const TopoBoundWork& work, const LoopRules& rules, int lineNo, int e0, int sn,
                    std::vector<int>* usedBy, std::vector<int>* store, LoopLine* line) {
    line->snode = sn;
    line->first = static_cast<int>(store->size());
    line->nedge = 0;
    // A start edge that does not touch its node fails with 2 before anything is stored.
    if (!topoEdgeNeighbour(mesh, map, e0, sn, &line->nbr)) return 2;
    // No line can hold more edges than the mesh has; going past that means the walk circles
    // without reaching a node, status 4.
    const long long limit = mesh.edge.num;
    int cur = sn;
    int e = e0;
    for (;;) {
        if (!meshEdgeIn(mesh, e)) return 2;
        const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
        int next, side, other;
        // Travelling from start, polygon A is the region side and B the neighbour side; from end
        // it is the reverse, as in topoOrientEdge.
        if (cur == g.start) {
            next = g.end;
            side = g.loopA;
            other = g.loopB;
        } else if (cur == g.end) {
            next = g.start;
            side = g.loopB;
            other = g.loopA;
        } else {
            return 2;
        }
        int& owner = (*usedBy)[static_cast<std::size_t>(e)];
        // An edge already on another line gives 12; meeting an edge of this same line again is let
        // through, and such a walk stops only at the edge limit.
        if (owner != 0 && owner != lineNo + 1) return 12;
        owner = lineNo + 1;
        store->push_back(e);
        line->nedge++;
        if (line->nedge > limit) return 4;
        cur = next;
        // The line ends at the first marked vertex it reaches; the region and neighbour tests
        // below run only for edges after which it goes on.
        if (meshVrtxIn(mesh, cur) && marks[cur]) break;
        // The region side must stay in the region, status 3 otherwise.
        if (topoRegionOf(mesh, map, side) != region) return 3;
        // With sameNeighbour, a change of neighbouring region at an unmarked vertex also gives 3,
        // e.g. a line beside region 4 that reaches an edge beside region 7.
        if (rules.sameNeighbour && topoRegionOf(mesh, map, other) != line->nbr) return 3;
        // A successor of -1 fails the table test at the top of the loop with status 2.
        e = work.succ[static_cast<std::size_t>(e)];
    }
    line->enode = cur;
    return 0;
}

// Gathers the lines into closed loops and writes them out. Returns 0, 5, 6, 8, 9 or 11.
static int assembleLoops(const std::vector<LoopLine>& lines, const std::vector<int>& store,
                         const LoopRules& rules, const LoopOut& out) {
    const int nl = static_cast<int>(lines.size());
    std::vector<unsigned char> placedFlag(static_cast<std::size_t>(nl), 0);
    std::vector<int> placed;
    int lowest = 0;
    // Each loop starts at the lowest-numbered line not yet placed, so loops come out in the order
    // of their first lines.
    for (;;) {
        while (lowest < nl && placedFlag[static_cast<std::size_t>(lowest)]) lowest++;
        if (lowest >= nl) break;
        const int first = lowest;
        int inLoop = 0;
        int cur = first;
        for (;;) {
            if (inLoop + 1 > nl) return 6;
            // maxline bounds the total number of lines placed across all loops; going past it is
            // status 8.
            if (static_cast<int>(placed.size()) + 1 > rules.maxline) return 8;
            placedFlag[static_cast<std::size_t>(cur)] = 1;
            placed.push_back(cur);
            inLoop++;
            const int end = lines[static_cast<std::size_t>(cur)].enode;
            // The loop closes when a line ends at the start node of its first line.
            if (end == lines[static_cast<std::size_t>(first)].snode) break;
            int next = -1;
            for (int k = 0; k < nl; k++) {
                if (!placedFlag[static_cast<std::size_t>(k)] &&
                    lines[static_cast<std::size_t>(k)].snode == end) {
                    next = k;
                    break;
                }
            }
            if (next < 0) return 5;
            cur = next;
        }
        // More loops than the caller has room for is a failure, not a loop without a count.
        if (*out.nloop >= out.maxloop) return 11;
        out.loopcount[*out.nloop] = inLoop;
        (*out.nloop)++;
    }
    if (static_cast<int>(placed.size()) < nl) return 9;
    *out.nline = static_cast<int>(placed.size());
    // Lines are written in placed order, so each loop's lines are consecutive and loopcount says
    // how many; the edges are concatenated in the same order.
    int k = 0;
    for (std::size_t i = 0; i < placed.size(); i++) {
        const LoopLine& l = lines[static_cast<std::size_t>(placed[i])];
        out.nbr[i] = l.nbr;
        out.snode[i] = l.snode;
        out.ecount[i] = l.nedge;
        for (int j = 0; j < l.nedge; j++)
            out.edges[k++] = store[static_cast<std::size_t>(l.first + j)];
    }
    return 0;
}

// The lines of the m listed edges (chain in work) cut at the marked nodes, then the loops.
// Returns 0 or a closed-loop status.
static int buildLoops(const MeshData& mesh, const int* map, int region, int m, const int* list,
                      const unsigned char* marks, const TopoBoundWork& work, const LoopRules& rules,
                      const LoopOut& out) {
    // Start edges: the listed edges leaving a node, in list order.
    std::vector<int> starts;
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        // Only each edge's first oriented position counts; unoriented edges have pos -1.
        if (!meshEdgeIn(mesh, e) || work.pos[static_cast<std::size_t>(e)] != i) continue;
        if (marks[work.from[static_cast<std::size_t>(e)]]) starts.push_back(e);
    }
    // With no listed edge leaving a marked node there is no line to walk: status 10.
    if (starts.empty()) return 10;
    const int nl = static_cast<int>(starts.size());
    std::vector<unsigned char> taken(starts.size(), 0);
    // usedBy starts at zero and line k writes k + 1, so 0 keeps meaning unused.
    std::vector<int> usedBy(static_cast<std::size_t>(mesh.edge.num), 0);
    std::vector<int> store;
    std::vector<LoopLine> lines(starts.size());
    for (int k = 0; k < nl; k++) {
        const int sn = work.from[static_cast<std::size_t>(starts[static_cast<std::size_t>(k)])];
        int pick = -1;
        // Line k takes the first untaken start edge that leaves the same node as starts[k].
        for (int j = 0; j < nl; j++) {
            if (!taken[static_cast<std::size_t>(j)] &&
                work.from[static_cast<std::size_t>(starts[static_cast<std::size_t>(j)])] == sn) {
                pick = j;
                break;
            }
        }
        if (pick < 0) return 1;
        taken[static_cast<std::size_t>(pick)] = 1;
        // Each walk appends to the shared store, and lines[k].first records where its edges begin.
        const int status = walkLine(mesh, map, region, marks, work, rules, k,
                                    starts[static_cast<std::size_t>(pick)], sn, &usedBy, &store,
                                    &lines[static_cast<std::size_t>(k)]);
        if (status != 0) return status;
    }
    // Every boundary edge of the region lies on a line.
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        if (!meshEdgeIn(mesh, e) || work.pos[static_cast<std::size_t>(e)] != i) continue;
        // An edge not reached from any node, such as one on a closed chain without a marked
        // vertex, fails with 12.
        if (usedBy[static_cast<std::size_t>(e)] == 0) return 12;
    }
    return assembleLoops(lines, store, rules, out);
}

// Gives every closed chain of listed edges without a node one node: the from-vertex of its first
// listed edge.
static void markChainNodes(const MeshData& mesh, int m, const int* list, const TopoBoundWork& work,
                           unsigned char* marks) {
    // seen is indexed by list position (pos), so each chain is walked once.
    std::vector<unsigned char> seen(static_cast<std::size_t>(std::max(m, 0)), 0);
    for (int i = 0; i < m; i++) {
        const int e0 = list[i];
        if (!meshEdgeIn(mesh, e0) || work.pos[static_cast<std::size_t>(e0)] != i) continue;
        if (seen[static_cast<std::size_t>(i)]) continue;
        bool hasNode = false;
        int e = e0;
        // At most m steps; the walk stops at an edge already seen, at a successor of -1, or at an
        // edge that is not oriented.
        for (int step = 0; step < m; step++) {
            const int p = work.pos[static_cast<std::size_t>(e)];
            if (seen[static_cast<std::size_t>(p)]) break;
            seen[static_cast<std::size_t>(p)] = 1;
            if (marks[work.from[static_cast<std::size_t>(e)]]) hasNode = true;
            e = work.succ[static_cast<std::size_t>(e)];
            if (e < 0 || work.pos[static_cast<std::size_t>(e)] < 0) break;
        }
        // hasNode covers only the edges first visited on this walk; a chain without a node gets
        // one at its first listed edge, so buildLoops has a start edge on it.
        if (!hasNode) marks[work.from[static_cast<std::size_t>(e0)]] = 1;
    }
}

// A region without a node: a node from each half of the edge list, at the from-vertex of the
// first edge whose from-vertex has a single leaving edge.
static void markHalfNodes(const MeshData& mesh, int m, const int* list, const TopoBoundWork& work,
                          unsigned char* marks) {
    // leaving counts oriented edges per from-vertex; a vertex left by exactly one edge cannot be a
    // branch vertex.
    std::vector<int> leaving(static_cast<std::size_t>(mesh.vrtx.num), 0);
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        if (meshEdgeIn(mesh, e) && work.pos[static_cast<std::size_t>(e)] == i)
            leaving[static_cast<std::size_t>(work.from[static_cast<std::size_t>(e)])]++;
    }
    // E.g. m = 7 gives the halves at positions 0 to 2 and 3 to 6; each half marks at most one
    // vertex, so a single loop is cut into up to two lines.
    const int h = m / 2;
    const int range[2][2] = {{0, h}, {h, m}};
    for (const auto& r : range) {
        for (int i = r[0]; i < r[1]; i++) {
            const int e = list[i];
            if (!meshEdgeIn(mesh, e) || work.pos[static_cast<std::size_t>(e)] != i) continue;
            const int v = work.from[static_cast<std::size_t>(e)];
            if (leaving[static_cast<std::size_t>(v)] == 1) {
                marks[v] = 1;
                // Only the first suitable edge of each half is marked.
                break;
            }
        }
    }
}

void topoInitCloseLoopWork(const MeshData& mesh, TopoCloseLoopWork* work) {
    topoInitBoundWork(mesh, &work->bound);
    // list has one entry per mesh edge, the most a boundary list can need since each edge appears
    // in it once.
    work->list.assign(static_cast<std::size_t>(std::max(mesh.edge.num, 0)), 0);
    work->marks.assign(static_cast<std::size_t>(std::max(mesh.vrtx.num, 0)), 0);
}

int topo3GetCloseLoopWork(const MeshData& mesh, int region, int n, const int* polys, const int* map,
                          int maxloop, int* nloop, int* loopcount, int maxline, int* nline,
                          int* nbr, int* snode, int* ecount, int* edges, TopoCloseLoopWork* work) {
    TraceFrame frame(kTraceCloseLoop, "topo3GetCloseLoop");
    *nloop = 0;
    *nline = 0;
    // Leftover contents do not matter: the bound walk writes list and topo3GetRegionNode zeroes
    // marks.
    int* list = work->list.data();
    int m = 0;
    topo3GetBoundEdgeWork(mesh, region, n, polys, map, &work->bound, &m, list);
    // A region without boundary edges returns 0 with no loops and nothing to clear.
    if (m == 0) return 0;
    unsigned char* marks = work->marks.data();
    int nnode = 0;
    // The first nodes are the vertices where three or more regions meet.
    topo3GetRegionNode(mesh, region, m, list, map, &nnode, marks);
    int status =
        topoEdgeChainTraced(mesh, map, region, m, list, TopoChainKind::kList2, &work->bound);
    if (status == 0) {
        // Without such a node, two nodes are taken from the halves of the list; markChainNodes
        // then gives a node to each chain still lacking one.
        if (nnode == 0) markHalfNodes(mesh, m, list, work->bound, marks);
        markChainNodes(mesh, m, list, work->bound, marks);
        // Lines may change neighbour here, and maxline is the caller's line room.
        const LoopRules rules{false, maxline};
        const LoopOut out{maxloop, nloop, loopcount, nline, nbr, snode, ecount, edges};
        status = buildLoops(mesh, map, region, m, list, marks, work->bound, rules, out);
        if (status != 0) traceError(kTraceCloseLoop, status);
    }
    // Clearing runs on success and failure alike, restoring the work for the next region as
    // topoEdgeChainWork requires.
    topoClearChainWork(m, list, &work->bound);
    return status;
}

int topo3GetCloseLoop(const MeshData& mesh, int region, int n, const int* polys, const int* map,
                      int maxloop, int* nloop, int* loopcount, int maxline, int* nline, int* nbr,
                      int* snode, int* ecount, int* edges) {
    TopoCloseLoopWork work;
    topoInitCloseLoopWork(mesh, &work);
    return topo3GetCloseLoopWork(mesh, region, n, polys, map, maxloop, nloop, loopcount, maxline,
                                 nline, nbr, snode, ecount, edges, &work);
}

int topo3GetCloseLoopOnNode(const MeshData& mesh, int region, int n, const int* polys,
                            const int* map, const unsigned char* marks, int maxloop, int* nloop,
                            int* loopcount, int* nline, int* nbr, int* snode, int* ecount,
                            int* edges) {
    TraceFrame frame(kTraceCloseLoop, "topo3GetCloseLoopOnNode");
    *nloop = 0;
    *nline = 0;
    // Room for every mesh edge, as the boundary list holds each edge once.
    std::vector<int> list(static_cast<std::size_t>(std::max(mesh.edge.num, 0)));
    int m = 0;
    topo3GetBoundEdge(mesh, region, n, polys, map, &m, list.data());
    if (m == 0) {
        // No boundary edges is a failure here, status 10, whereas topo3GetCloseLoop returns 0.
        traceError(kTraceCloseLoop, 10);
        return 10;
    }
    TopoBoundWork work;
    topoInitBoundWork(mesh, &work);
    int status =
        topoEdgeChainTraced(mesh, map, region, m, list.data(), TopoChainKind::kList3, &work);
    // A chain failure is returned as it stands; topoEdgeChainTraced has already traced it.
    if (status != 0) return status;
    // Nodes come only from the caller's marks, and the neighbour must stay fixed along each line.
    const LoopRules rules{true, kTopoLineLimit};
    const LoopOut out{maxloop, nloop, loopcount, nline, nbr, snode, ecount, edges};
    status = buildLoops(mesh, map, region, m, list.data(), marks, work, rules, out);
    if (status != 0) traceError(kTraceCloseLoop, status);
    return status;
}

int topoGetCloseLoop(const MeshData& mesh, const int* map, int region, const unsigned char* marks,
                     int maxloop, int* nloop, int* loopcount, int* nline, int* nbr, int* snode,
                     int* ecount, int* edges) {
    TraceFrame frame(kTraceCloseLoop, "topoGetCloseLoop");
    *nloop = 0;
    *nline = 0;
    std::vector<int> list;
    // The list holds the live boundary edges of the region in edge number order, the same set
    // topoSetEdgeChain uses.
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
        if (g.flag == 0) continue;
        const int a = topoRegionOf(mesh, map, g.loopA);
        const int b = topoRegionOf(mesh, map, g.loopB);
        if (a != b && (a == region || b == region)) list.push_back(e);
    }
    const int m = static_cast<int>(list.size());
    // No edge gives 10 without a trace error line.
    if (m == 0) return 10;
    TopoBoundWork work;
    topoInitBoundWork(mesh, &work);
    const int status =
        topoEdgeChainTraced(mesh, map, region, m, list.data(), TopoChainKind::kAllEdges, &work);
    // kAllEdges chain failures, and the status of buildLoops below, are returned without a trace
    // error line.
    if (status != 0) return status;
    const LoopRules rules{true, kTopoLineLimit};
    const LoopOut out{maxloop, nloop, loopcount, nline, nbr, snode, ecount, edges};
    return buildLoops(mesh, map, region, m, list.data(), marks, work, rules, out);
}

int topoOrderCloseLoop(const MeshData& mesh, const double normal[3], int nloop, int* loopcount,
                       int* nbr, int* snode, int* ecount, int* edges) {
    TraceFrame frame(kTraceOrderLoop, "topoOrderCloseLoop");
    if (nloop <= 0) return 0;
    // Line and edge offsets of each loop.
    std::vector<int> lineAt(static_cast<std::size_t>(nloop) + 1, 0);
    std::vector<int> edgeAt(static_cast<std::size_t>(nloop) + 1, 0);
    // E.g. loopcount {2, 1} and ecount {3, 4, 5} give lineAt {0, 2, 3} and edgeAt {0, 7, 12}.
    for (int l = 0; l < nloop; l++) {
        lineAt[static_cast<std::size_t>(l) + 1] =
            lineAt[static_cast<std::size_t>(l)] + loopcount[l];
        int ne = 0;
        for (int i = lineAt[static_cast<std::size_t>(l)];
             i < lineAt[static_cast<std::size_t>(l) + 1]; i++)
            ne += ecount[i];
        edgeAt[static_cast<std::size_t>(l) + 1] = edgeAt[static_cast<std::size_t>(l)] + ne;
    }
    int chosen = -1;
    double best = -1e100;
    std::vector<int> chain;
    for (int l = 0; l < nloop; l++) {
        chain.clear();
        int k = edgeAt[static_cast<std::size_t>(l)];
        for (int i = lineAt[static_cast<std::size_t>(l)];
             i < lineAt[static_cast<std::size_t>(l) + 1]; i++) {
            // Each line is replayed from its start node, crossing each edge to its other end to
            // rebuild the loop's vertex chain; an edge that does not touch the current vertex
            // gives 1.
            int cur = snode[i];
            for (int j = 0; j < ecount[i]; j++) {
                const int e = edges[k++];
                if (!meshEdgeIn(mesh, e)) return 1;
                const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
                chain.push_back(cur);
                if (cur == g.start) {
                    cur = g.end;
                } else if (cur == g.end) {
                    cur = g.start;
                } else {
                    return 1;
                }
            }
        }
        double area, n[3];
        // A failure from polyCalcVrtxChainNormal is returned unchanged, with nothing reordered.
        const int status =
            polyCalcVrtxChainNormal(mesh, static_cast<int>(chain.size()), chain.data(), &area, n);
        if (status != 0) return status;
        // Among loops whose normal points along the given normal (positive dot product), the
        // largest area wins; best starts far below any area, so the first such loop qualifies.
        if (mathVecDot3(n, normal) > 0.0 && area > best) {
            best = area;
            chosen = l;
        }
    }
    // If no loop qualifies, or the chosen loop is already first, the arrays are left as they are.
    if (chosen <= 0) return 0;
    // The chosen loop first, then the others in their former order.
    std::vector<int> order{chosen};
    for (int l = 0; l < nloop; l++)
        if (l != chosen) order.push_back(l);
    const int nl = lineAt[static_cast<std::size_t>(nloop)];
    const int ne = edgeAt[static_cast<std::size_t>(nloop)];
    // The new order is built in temporaries first, because the outputs are still read while it is
    // assembled.
    std::vector<int> cnt(static_cast<std::size_t>(nloop)), nb(static_cast<std::size_t>(nl)),
        sn(static_cast<std::size_t>(nl)), ec(static_cast<std::size_t>(nl)),
        ed(static_cast<std::size_t>(ne));
    int li = 0, ei = 0;
    for (int t = 0; t < nloop; t++) {
        const std::size_t l = static_cast<std::size_t>(order[static_cast<std::size_t>(t)]);
        cnt[static_cast<std::size_t>(t)] = loopcount[l];
        for (int i = lineAt[l]; i < lineAt[l + 1]; i++, li++) {
            nb[static_cast<std::size_t>(li)] = nbr[i];
            sn[static_cast<std::size_t>(li)] = snode[i];
            ec[static_cast<std::size_t>(li)] = ecount[i];
        }
        for (int j = edgeAt[l]; j < edgeAt[l + 1]; j++, ei++)
            ed[static_cast<std::size_t>(ei)] = edges[j];
    }
    std::copy(cnt.begin(), cnt.end(), loopcount);
    std::copy(nb.begin(), nb.end(), nbr);
    std::copy(sn.begin(), sn.end(), snode);
    std::copy(ec.begin(), ec.end(), ecount);
    std::copy(ed.begin(), ed.end(), edges);
    return 0;
}
