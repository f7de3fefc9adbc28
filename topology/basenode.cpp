/*
 * Marks base nodes (one byte per mesh vertex) on the region boundaries of a segmented mesh, and
 * later unmarks some of them. topoGenBaseNode clears the marks and then marks vertices where more
 * than two regions meet. The three add entries gather each flagged region's boundary edges, either
 * from the polygon set or from one pass over all edges, and chain them through one shared
 * TopoBoundWork. They then walk lines between marked vertices, marking where the neighbouring
 * region changes and giving a node to any closed chain without one. Work is cleared after each
 * region while marks accumulate across regions; topo3DelMultiBaseNode unmarks nodes that a region
 * boundary touches other than twice.
 */
#include "topology/basenode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime/trace.h"
#include "topology/chains.h"

// Trace frame numbers: node generation and node removal share 21012, the three add entries use
// 21115, and topoGetEdgeLine and the line walks use 21819.
static constexpr int kTraceBaseNode = 21012;
static constexpr int kTraceAddNode = 21115;
static constexpr int kTraceEdgeLine = 21819;

int topoGenBaseNode(const MeshData& mesh, const int* map, int* count, unsigned char* marks) {
    TraceFrame frame(kTraceBaseNode, "topoGenBaseNode");
    // A negative vertex count is taken as zero, so the count vector and the memset both stay
    // empty.
    const int nv = std::max(mesh.vrtx.num, 0);
    std::vector<int> nbound(static_cast<std::size_t>(nv), 0);
    // Counts, per vertex, the live edges whose two polygons map to different regions; a vertex
    // where one boundary simply passes through gets 2.
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
        if (g.flag == 0) continue;
        if (topoRegionOf(mesh, map, g.loopA) == topoRegionOf(mesh, map, g.loopB)) continue;
        // meshVrtxIn guards each end separately, so an edge with one out-of-range end still counts
        // at its other end.
        if (meshVrtxIn(mesh, g.start)) nbound[static_cast<std::size_t>(g.start)]++;
        if (meshVrtxIn(mesh, g.end)) nbound[static_cast<std::size_t>(g.end)]++;
    }
    if (nv > 0) std::memset(marks, 0, static_cast<std::size_t>(nv));
    int n = 0;
    for (int v = 0; v < nv; v++) {
        if (mesh.vrtx.list[static_cast<std::size_t>(v)].flag == 0) continue;
        // Vertices with fewer than 3 boundary edges are rejected before their ring is walked.
        if (nbound[static_cast<std::size_t>(v)] < 3) continue;
        int nedge, nregion;
        // A vertex whose ring count fails (non-zero return) or touches only one or two regions
        // stays unmarked.
        if (topoCountRingRegion(mesh, map, v, &nedge, &nregion) != 0 || nregion <= 2) continue;
        marks[v] = 1;
        n++;
    }
    *count = n;
    return 0;
}

int topoGetEdgeLine(const MeshData& mesh, const int* map, int region, const int* fromv, int n,
                    const int* edges, int* count, unsigned char* marks) {
    TraceFrame frame(kTraceEdgeLine, "topoGetEdgeLine");
    // An empty line succeeds without touching *count or the marks.
    if (n <= 0) return 0;
    int current;
    // The starting neighbour comes from topoEdgeNeighbour on the first pair; if that fails, the
    // line ends with status 1 before any mark is set.
    if (!topoEdgeNeighbour(mesh, map, edges[0], fromv[0], &current)) {
        traceError(kTraceEdgeLine, 1);
        return 1;
    }
    // Additions are summed locally and added to *count only at the end, so an error return leaves
    // *count unchanged while marks already set stay.
    int added = 0;
    for (int i = 0; i < n; i++) {
        const int e = edges[i];
        const int v = fromv[i];
        if (!meshEdgeIn(mesh, e)) {
            traceError(kTraceEdgeLine, 1);
            return 1;
        }
        const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
        int side, other;
        // The from-vertex sets the direction: leaving g.start the region side is loopA, leaving
        // g.end it is loopB, so the region must stay on the same side along the whole line.
        if (v == g.start) {
            side = g.loopA;
            other = g.loopB;
        } else if (v == g.end) {
            side = g.loopB;
            other = g.loopA;
        } else {
            traceError(kTraceEdgeLine, 1);
            return 1;
        }
        if (topoRegionOf(mesh, map, side) != region) {
            traceError(kTraceEdgeLine, 2);
            return 2;
        }
        const int nbr = topoRegionOf(mesh, map, other);
        // Example: with current starting at 4 and neighbours 4, 4, 7, 7, 4 along five edges, the
        // from-vertices of the third and fifth edges are marked and added becomes 2.
        if (nbr != current) {
            marks[v] = 1;
            added++;
            current = nbr;
        }
    }
    *count += added;
    return 0;
}

// How one add step finds a region's boundary and names its line walks.
struct AddRules {
    TopoChainKind kind;
    const char* walkName;
    bool walkErrors;  // the walk writes its failures on the trace error line
};

// Walks one line from edge e leaving vertex v along the successors until the to-vertex of the
// last collected edge is marked. Returns 0, or 1 (an edge does not touch the current vertex or
// has no successor), 2 (as many edges collected as remain unvisited without reaching a node).
static int walkEdgeLine(const MeshData& mesh, const TopoBoundWork& work, const unsigned char* marks,
                        const AddRules& rules, int e, int v, int remaining, std::vector<int>* fromv,
                        std::vector<int>* edges) {
    TraceFrame frame(kTraceEdgeLine, rules.walkName);
    fromv->clear();
    edges->clear();
    int status = 0;
    int cur = v;
    for (;;) {
        // The limit is checked before each edge, so at most `remaining` edges are collected; this
        // bounds a walk that circles a chain without reaching a marked vertex.
        if (static_cast<int>(edges->size()) >= remaining) {
            status = 2;
            break;
        }
        if (!meshEdgeIn(mesh, e)) {
            status = 1;
            break;
        }
        const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
        int to;
        if (cur == g.start) {
            to = g.end;
        } else if (cur == g.end) {
            to = g.start;
        } else {
            status = 1;
            break;
        }
        fromv->push_back(cur);
        edges->push_back(e);
        // The walk stops after the edge whose far vertex is marked, so each line runs from one
        // node to the next.
        if (meshVrtxIn(mesh, to) && marks[to]) break;
        cur = to;
        // The successor comes from the chain built for this region in work.
        e = work.succ[static_cast<std::size_t>(e)];
    }
    // Only the set-based entries report walk failures on the error line; the walks of
    // topoAddBaseNode fail silently.
    if (status != 0 && rules.walkErrors) traceError(kTraceEdgeLine, status);
    return status;
}

// Marks vertex v; counts it when it was not marked before.
static void markNode(unsigned char* marks, int v, int* added) {
    // Only a 0-to-1 change is counted, so a vertex marked by several steps adds to the count once.
    if (!marks[v]) (*added)++;
    marks[v] = 1;
}

// Walks the line from listed position i, marks its neighbour changes and sets its edges
// visited. Returns false on a failure (which ends the region's treatment).
static bool treatLine(const MeshData& mesh, const int* map, int region, const int* list, int i,
                      const AddRules& rules, const TopoBoundWork& work,
                      std::vector<unsigned char>* visited, int* remaining, int* added,
                      unsigned char* marks) {
    std::vector<int> fromv, edges;
    const int e = list[i];
    // The walk leaves the chain's from-vertex of the edge at listed position i and is limited to
    // the edges still unvisited.
    if (walkEdgeLine(mesh, work, marks, rules, e, work.from[static_cast<std::size_t>(e)],
                     *remaining, &fromv, &edges) != 0)
        return false;
    int n = static_cast<int>(edges.size());
    // Neighbour changes are marked here, before later lines are walked, so later walks also stop
    // at them.
    if (topoGetEdgeLine(mesh, map, region, fromv.data(), n, edges.data(), added, marks) != 0)
        return false;
    for (int f : edges) {
        const int p = work.pos[static_cast<std::size_t>(f)];
        // pos maps an edge back to its listed position; a negative value means the edge is not on
        // this region's list. An already visited position is not counted again, which keeps
        // remaining equal to the unvisited positions.
        if (p < 0 || (*visited)[static_cast<std::size_t>(p)]) continue;
        (*visited)[static_cast<std::size_t>(p)] = 1;
        (*remaining)--;
    }
    return true;
}

// The add step on one region whose m boundary edges are listed. The chain is left in work.
static void addRegionNodes(const MeshData& mesh, const int* map, int region, int m, const int* list,
                           const AddRules& rules, TopoBoundWork* work, int* added,
                           unsigned char* marks) {
    if (m <= 0) return;
    // A chain failure leaves the region without new nodes; the caller still clears work
    // afterwards.
    if (topoEdgeChainTraced(mesh, map, region, m, list, rules.kind, work) != 0) return;
    // A position counts only when its edge is valid and the chain records it at that very
    // position, so a repeated edge is treated once.
    auto oriented = [&](int i) {
        return meshEdgeIn(mesh, list[i]) && work->pos[static_cast<std::size_t>(list[i])] == i;
    };
    auto fromOf = [&](int i) { return work->from[static_cast<std::size_t>(list[i])]; };
    std::vector<int> starts;
    int remaining = 0;
    for (int i = 0; i < m; i++) {
        if (!oriented(i)) continue;
        remaining++;
        // Every edge leaving an already marked vertex starts a line.
        if (marks[fromOf(i)]) starts.push_back(i);
    }
    if (remaining == 0) return;
    // A region with no marked vertex on its boundary gets one at the from-vertex of its first
    // oriented edge; remaining > 0 guarantees the search stops inside the list.
    if (starts.empty()) {
        int i0 = 0;
        while (!oriented(i0)) i0++;
        markNode(marks, fromOf(i0), added);
        starts.push_back(i0);
    }
    std::vector<unsigned char> visited(static_cast<std::size_t>(m), 0);
    for (int i : starts)
        if (!treatLine(mesh, map, region, list, i, rules, *work, &visited, &remaining, added,
                       marks))
            return;
    // Closed chains without a node.
    const int rounds = remaining;
    // Each round visits at least one edge, so rounds bounds the loop; it stops once fewer than 3
    // edges of the region remain unvisited.
    for (int t = 0; t < rounds && remaining >= 3; t++) {
        int i = 0;
        while (i < m && (!oriented(i) || visited[static_cast<std::size_t>(i)])) i++;
        if (i >= m) break;
        // The closed chain gets its node at the from-vertex of its first unvisited edge, and the
        // walk then runs around the chain back to that node.
        markNode(marks, fromOf(i), added);
        if (!treatLine(mesh, map, region, list, i, rules, *work, &visited, &remaining, added,
                       marks))
            return;
    }
}

// The polygons of group r of the set; false when the set has no such group.
static bool groupOf(const PolygonSet& set, int r, int* n, const int** polys) {
    *n = 0;
    *polys = nullptr;
    // Both arrays must hold group r; start and count are widened to long long so that s + c cannot
    // overflow when checked against the list size.
    if (r < 0 || static_cast<std::size_t>(r) >= set.count.size() ||
        static_cast<std::size_t>(r) >= set.start.size())
        return false;
    const long long s = set.start[static_cast<std::size_t>(r)];
    const long long c = set.count[static_cast<std::size_t>(r)];
    if (s < 0 || c < 0 || s + c > static_cast<long long>(set.list.size())) return false;
    *n = static_cast<int>(c);
    *polys = set.list.data() + s;
    return true;
}

// The add steps that take each region's polygons from the polygon set.
static int addBaseNodeFromSet(const MeshData& mesh, int nregion, const unsigned char* flags,
                              const int* map, const PolygonSet& set, const AddRules& rules,
                              int* count, unsigned char* marks) {
    traceInt("numregion=", nregion);
    int added = 0;
    TopoBoundWork work;
    topoInitBoundWork(mesh, &work);
    // The list is sized for every mesh edge and reused for each region.
    std::vector<int> list(static_cast<std::size_t>(std::max(mesh.edge.num, 0)));
    for (int r = 1; r <= nregion; r++) {
        // flags is read for region numbers 1 to nregion, so it needs nregion + 1 bytes.
        if (!flags[r]) continue;
        int n;
        const int* polys;
        if (!groupOf(set, r, &n, &polys)) continue;
        // The boundary edges of topo2GetBoundEdge (topo3GetBoundEdge on the same polygons).
        int m = 0;
        topoBoundEdgeWork(mesh, map, r, n, polys, &work, &m, list.data());
        addRegionNodes(mesh, map, r, m, list.data(), rules, &work, &added, marks);
        // work is shared across regions, so this region's chain entries must be cleared before the
        // next region.
        topoClearChainWork(m, list.data(), &work);
    }
    *count = added;
    return 0;
}

int topo3AddBaseNode(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                     const PolygonSet& set, int* count, unsigned char* marks) {
    TraceFrame frame(kTraceAddNode, "topo3AddBaseNode");
    const AddRules rules{TopoChainKind::kList2, "topo3GetEdgeLine", true};
    return addBaseNodeFromSet(mesh, nregion, flags, map, set, rules, count, marks);
}

int topo3AddNewBaseNode(const MeshData& mesh, int nregion, const unsigned char* flags,
                        const int* map, const PolygonSet& set, int* count, unsigned char* marks) {
    TraceFrame frame(kTraceAddNode, "topo3AddNewBaseNode");
    // Differs from topo3AddBaseNode only in the chain kind.
    const AddRules rules{TopoChainKind::kList3, "topo3GetEdgeLine", true};
    return addBaseNodeFromSet(mesh, nregion, flags, map, set, rules, count, marks);
}

int topoAddBaseNode(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                    int* count, unsigned char* marks) {
    TraceFrame frame(kTraceAddNode, "topoAddBaseNode");
    traceInt("numregion=", nregion);
    const AddRules rules{TopoChainKind::kAllEdges, "topoGetEdgeLine", false};
    // One pass over the edges gives every flagged region its boundary edges in edge order.
    const int nr = std::max(nregion, 0);
    std::vector<std::vector<int>> bound(static_cast<std::size_t>(nr) + 1);
    // Index 0 is unused, and take rejects region 0 and numbers above nregion. An edge that borders
    // region 0 goes only to its other side's list; an edge between two flagged regions goes into
    // both.
    auto take = [&](int r) { return r >= 1 && r <= nr && flags[r]; };
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
        if (g.flag == 0) continue;
        const int a = topoRegionOf(mesh, map, g.loopA);
        const int b = topoRegionOf(mesh, map, g.loopB);
        if (a == b) continue;
        if (take(a)) bound[static_cast<std::size_t>(a)].push_back(e);
        if (take(b)) bound[static_cast<std::size_t>(b)].push_back(e);
    }
    int added = 0;
    TopoBoundWork work;
    topoInitBoundWork(mesh, &work);
    for (int r = 1; r <= nr; r++) {
        const std::vector<int>& list = bound[static_cast<std::size_t>(r)];
        const int m = static_cast<int>(list.size());
        // Unflagged regions have empty lists and return at once from addRegionNodes.
        addRegionNodes(mesh, map, r, m, list.data(), rules, &work, &added, marks);
        topoClearChainWork(m, list.data(), &work);
    }
    *count = added;
    return 0;
}

int topo3DelMultiBaseNode(const MeshData& mesh, int nregion, const unsigned char* flags,
                          const int* map, const PolygonSet& set, int* count, unsigned char* marks) {
    TraceFrame frame(kTraceBaseNode, "topo3DelMultiBaseNode");
    TopoBoundWork work;
    topoInitBoundWork(mesh, &work);
    std::vector<int> list(static_cast<std::size_t>(std::max(mesh.edge.num, 0)));
    std::vector<int> touched, removal;
    for (int r = 1; r <= nregion; r++) {
        if (!flags[r]) continue;
        int n;
        const int* polys;
        if (!groupOf(set, r, &n, &polys)) continue;
        int m = 0;
        topoBoundEdgeWork(mesh, map, r, n, polys, &work, &m, list.data());
        if (m == 0) continue;
        touched.clear();
        for (int i = 0; i < m; i++) {
            const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(list[i])];
            // Each boundary edge adds one to the count of both its end vertices; touched records
            // each vertex the first time, so only those vertices are read and reset.
            for (int v : {g.start, g.end}) {
                if (!meshVrtxIn(mesh, v)) continue;
                if (work.vcount[static_cast<std::size_t>(v)]++ == 0) touched.push_back(v);
            }
        }
        for (int v : touched) {
            const int c = work.vcount[static_cast<std::size_t>(v)];
            // Example: a boundary passing through once gives 2 and keeps the mark; a chain ending
            // at the vertex gives 1, or a boundary passing twice gives 4, and the mark is removed.
            if (marks[v] && c != 2) removal.push_back(v);
            // Resetting leaves vcount zero for the next region's count.
            work.vcount[static_cast<std::size_t>(v)] = 0;
        }
    }
    // Marks are cleared only after all regions, so every region sees the same marks; a vertex
    // listed by several regions is simply cleared again.
    for (int v : removal) marks[v] = 0;
    // *count is recounted over all vertices only when something was removed; otherwise it keeps
    // the caller's value.
    if (!removal.empty()) {
        int left = 0;
        for (int v = 0; v < mesh.vrtx.num; v++) left += marks[v] ? 1 : 0;
        *count = left;
    }
    return 0;
}
