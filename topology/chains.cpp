/*
 * Finds one region's boundary edges and links them into an edge chain, in which each boundary
 * edge, travelled with the region on its side, names the edge that follows it. topoBoundEdgeWork
 * gathers the edges from a polygon list. topoEdgeChainWork orients them, counts for each vertex
 * the edges leaving it, and then links each edge in one of two ways: to the single edge leaving
 * its to-vertex, or, where several edges leave one vertex, by pairing them in resolveBranches.
 * checkPermutation then tests that every linked edge has exactly one predecessor. All of them
 * share a TopoBoundWork that is sized once per mesh and must be back in its between-calls state
 * after each call: the walks undo their own marks and vertex counts, while pos, from and succ stay
 * set for the caller until topoClearChainWork. topo3GetRegionNode walks vertex rings to find where
 * three or more regions meet.
 */
#include "topology/chains.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "mesh/walk.h"
#include "runtime/trace.h"

static constexpr int kTraceChain = 21013;
static constexpr int kTraceRegionNode = 26364;

// Edges a polygon is walked for at most.
static constexpr int kPolygonRing = 16;

int topoRegionOf(const MeshData& mesh, const int* map, int l) {
    // A loop number outside the table is never looked up in map; it gets kTopoNoRegion instead.
    return meshLoopIn(mesh, l) ? map[l] : kTopoNoRegion;
}

bool topoOrientEdge(const MeshData& mesh, const int* map, int region, int e, int* from, int* to) {
    if (!meshEdgeIn(mesh, e)) return false;
    const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
    // Polygon A is tested first, so an edge with both polygons in the region would be oriented
    // start to end.
    if (topoRegionOf(mesh, map, g.loopA) == region) {
        *from = g.start;
        *to = g.end;
        return true;
    }
    if (topoRegionOf(mesh, map, g.loopB) == region) {
        *from = g.end;
        *to = g.start;
        return true;
    }
    return false;
}

bool topoEdgeNeighbour(const MeshData& mesh, const int* map, int e, int v, int* nbr) {
    if (!meshEdgeIn(mesh, e)) return false;
    const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
    // The neighbour is the region across the edge when it is travelled from v: leaving start means
    // polygon A is on the travelling side, so B is across, matching topoOrientEdge, where region A
    // travels start to end.
    if (v == g.start) {
        *nbr = topoRegionOf(mesh, map, g.loopB);
    } else if (v == g.end) {
        *nbr = topoRegionOf(mesh, map, g.loopA);
    } else {
        return false;
    }
    return true;
}

int topoCountRingRegion(const MeshData& mesh, const int* map, int v, int* nedge, int* nregion) {
    *nedge = 0;
    *nregion = 0;
    // A vertex outside the table counts as a broken ring, status 1, with both counts left at 0.
    if (!meshVrtxIn(mesh, v)) return 1;
    // seen holds at most three distinct regions; once three are found it stops adding, since
    // callers only ask whether more than two meet.
    int seen[3] = {0, 0, 0};
    int nseen = 0;
    const int first = mesh.vrtx.list[static_cast<std::size_t>(v)].edge;
    int f = first;
    for (int step = 0; step < kTopoRingLimit; step++) {
        if (!meshEdgeIn(mesh, f)) return 1;
        const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(f)];
        int loop, next;
        // Around v the ring follows the B links of edges that start at v and the A links of edges
        // that end there, counting that side's polygon.
        if (v == g.start) {
            loop = g.loopB;
            next = g.nextB;
        } else if (v == g.end) {
            loop = g.loopA;
            next = g.nextA;
        } else {
            return 1;
        }
        if (nseen < 3) {
            const int r = topoRegionOf(mesh, map, loop);
            if (std::find(seen, seen + nseen, r) == seen + nseen) seen[nseen++] = r;
        }
        // The ring closes on coming back to the first edge; e.g. a vertex with four ring edges
        // closes at step 3, giving *nedge 4.
        if (next == first) {
            *nedge = step + 1;
            *nregion = nseen;
            return 0;
        }
        f = next;
    }
    // The walk did not return to the first edge within kTopoRingLimit steps.
    return 2;
}

void topoInitBoundWork(const MeshData& mesh, TopoBoundWork* work) {
    // Negative counts are clamped to 0, so the tables come out empty rather than huge.
    const std::size_t ne = static_cast<std::size_t>(std::max(mesh.edge.num, 0));
    const std::size_t nv = static_cast<std::size_t>(std::max(mesh.vrtx.num, 0));
    // These fill values are the between-calls state that every routine using the work expects on
    // entry and must restore.
    work->emark.assign(ne, 0);
    work->from.assign(ne, -1);
    work->succ.assign(ne, -1);
    work->pos.assign(ne, -1);
    work->vcount.assign(nv, 0);
    work->leave.assign(nv, -1);
    work->touched.clear();
}

void topoBoundEdgeWork(const MeshData& mesh, const int* map, int region, int n, const int* polys,
                       TopoBoundWork* work, int* count, int* list) {
    int m = 0;
    int nbrs[kPolygonRing], edges[kPolygonRing], vrtx[kPolygonRing];
    // touched records each edge marked here, so the marks are undone in time proportional to the
    // region rather than to the mesh.
    work->touched.clear();
    for (int i = 0; i < n; i++) {
        int k = 0;
        // A polygon whose loop cannot be walked within kPolygonRing edges (nonzero status)
        // contributes no edges.
        if (polyGetLoopVrtx(mesh, polys[i], kPolygonRing, &k, nbrs, edges, vrtx) != 0) continue;
        for (int j = 0; j < k; j++) {
            const int e = edges[j];
            // An edge shared by two listed polygons is met twice; the mark keeps it to one list
            // entry.
            if (work->emark[static_cast<std::size_t>(e)]) continue;
            work->emark[static_cast<std::size_t>(e)] = 1;
            work->touched.push_back(e);
            const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
            const int a = topoRegionOf(mesh, map, g.loopA);
            const int b = topoRegionOf(mesh, map, g.loopB);
            // Kept only if it separates the region from another region; edges inside the region
            // and edges between two other regions are dropped.
            if (a != b && (a == region || b == region)) list[m++] = e;
        }
    }
    // Undoing the marks leaves emark all zero again, as checkPermutation and the next call
    // require.
    for (int e : work->touched) work->emark[static_cast<std::size_t>(e)] = 0;
    work->touched.clear();
    *count = m;
}

int topo3GetBoundEdgeWork(const MeshData& mesh, int region, int n, const int* polys, const int* map,
                          TopoBoundWork* work, int* count, int* list) {
    // The frame spans the whole walk under the public name, so callers of this work variant are
    // traced like topo3GetBoundEdge.
    TraceFrame frame(kTraceChain, "topo3GetBoundEdge");
    topoBoundEdgeWork(mesh, map, region, n, polys, work, count, list);
    return 0;
}

int topo3GetBoundEdge(const MeshData& mesh, int region, int n, const int* polys, const int* map,
                      int* count, int* list) {
    // A work sized for the mesh is built and dropped on each call; callers treating region after
    // region can reuse one through the work variant.
    TopoBoundWork work;
    topoInitBoundWork(mesh, &work);
    return topo3GetBoundEdgeWork(mesh, region, n, polys, map, &work, count, list);
}

int topo2GetBoundEdge(const MeshData& mesh, const int* map, const PolygonSet& set, int region,
                      int* count, int* list) {
    TraceFrame frame(kTraceChain, "topo2GetBoundEdge");
    *count = 0;
    // region doubles as the group index into the polygon set; any out-of-range index gives an
    // empty list.
    if (region < 0 || static_cast<std::size_t>(region) >= set.count.size() ||
        static_cast<std::size_t>(region) >= set.start.size())
        return 0;
    const long long s = set.start[static_cast<std::size_t>(region)];
    const long long c = set.count[static_cast<std::size_t>(region)];
    // The sum is formed in long long so that start plus count cannot wrap before the bound test;
    // e.g. start 5 and count 3 need a list of at least 8 entries.
    if (s < 0 || c <= 0 || s + c > static_cast<long long>(set.list.size())) return 0;
    TopoBoundWork work;
    topoInitBoundWork(mesh, &work);
    // The group's polygons are the c entries of set.list starting at s.
    topoBoundEdgeWork(mesh, map, region, static_cast<int>(c), set.list.data() + s, &work, count,
                      list);
    return 0;
}

// Whether listed edge e stands oriented at list position i (false for an edge outside the table).
static bool listedAt(const TopoBoundWork& work, int e, int i) {
    // pos records only the first position at which an edge was oriented, so a repeated entry of
    // the same edge fails this test and is skipped by every loop over the list.
    return e >= 0 && static_cast<std::size_t>(e) < work.pos.size() &&
           work.pos[static_cast<std::size_t>(e)] == i;
}

// One edge leaving a branch vertex, waiting for the edge that arrives there.
struct BranchPair {
    // The branch vertex this edge leaves.
    int vrtx;
    int edge;
    // The edge's neighbour region, read from that vertex.
    int nbr;
    // Set once the edge has been claimed as some arriving edge's successor.
    bool taken;
};

// The branch resolution: pairs the edges arriving at branch vertices with the edges leaving
// them. Returns 0, 1, 2 or 5 as the chain routines.
static int resolveBranches(const MeshData& mesh, const int* map, int m, const int* list,
                           const std::vector<int>& tov, TopoChainKind kind, TopoBoundWork* work) {
    // Table room is the vertex count for kList2 and kTopoPairLimit otherwise; going past it is
    // status 5.
    const std::size_t cap = kind == TopoChainKind::kList2
                                ? static_cast<std::size_t>(std::max(mesh.vrtx.num, 0))
                                : static_cast<std::size_t>(kTopoPairLimit);
    std::vector<BranchPair> pairs;
    // First pass: each oriented edge leaving a vertex with two or more leaving edges becomes a
    // free pair, stored in list order so the searches below meet them in list order.
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        if (!listedAt(*work, e, i)) continue;
        const int v = work->from[static_cast<std::size_t>(e)];
        if (work->vcount[static_cast<std::size_t>(v)] < 2) continue;
        if (pairs.size() >= cap) return 5;
        int nbr = kTopoNoRegion;
        topoEdgeNeighbour(mesh, map, e, v, &nbr);
        pairs.push_back({v, e, nbr, false});
    }
    std::vector<int> unmatched;  // list positions of the edges left for a leftover pair
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        if (!listedAt(*work, e, i)) continue;
        const int to = tov[static_cast<std::size_t>(i)];
        // A to-vertex with 0 or 1 leaving edges needs no choice: succ is its single leaving edge,
        // or -1 when none leaves.
        if (work->vcount[static_cast<std::size_t>(to)] < 2) {
            work->succ[static_cast<std::size_t>(e)] = work->leave[static_cast<std::size_t>(to)];
            continue;
        }
        int nbr = kTopoNoRegion;
        // For kList3 the arriving edge's own neighbour must equal the leaving edge's, so the
        // successor keeps the same region across the boundary.
        if (kind == TopoChainKind::kList3)
            topoEdgeNeighbour(mesh, map, e, work->from[static_cast<std::size_t>(e)], &nbr);
        BranchPair* hit = nullptr;
        for (BranchPair& p : pairs) {
            if (p.taken || p.vrtx != to) continue;
            if (kind == TopoChainKind::kList3 && p.nbr != nbr) continue;
            hit = &p;
            break;
        }
        if (hit == nullptr && kind == TopoChainKind::kList3) {
            // No free leaving edge shares the neighbour: the region touches itself at a vertex
            // where it meets two or more other regions, a node at which its lines end whichever
            // edge leaves next. The edge waits for a pair left over by the matched edges.
            unmatched.push_back(i);
            continue;
        }
        // For kList2 and kAllEdges an arriving edge with no free leaving edge is status 1.
        if (hit == nullptr) return 1;
        hit->taken = true;
        work->succ[static_cast<std::size_t>(e)] = hit->edge;
    }
    // The waiting edges take, in list order, the first free pair at their to-vertex.
    for (int i : unmatched) {
        const int to = tov[static_cast<std::size_t>(i)];
        auto hit = std::find_if(pairs.begin(), pairs.end(),
                                [to](const BranchPair& p) { return !p.taken && p.vrtx == to; });
        if (hit == pairs.end()) return 1;
        hit->taken = true;
        work->succ[static_cast<std::size_t>(list[i])] = hit->edge;
    }
    // An untaken leaving edge means more edges leave a branch vertex than arrive there (e.g. two
    // leave and one arrives); kList3 accepts this, the other kinds report 2.
    if (kind != TopoChainKind::kList3)
        for (const BranchPair& p : pairs)
            if (!p.taken) return 2;
    return 0;
}

// The successors must form a permutation of the oriented listed edges. Returns 0, 3 or 4.
static int checkPermutation(int m, const int* list, TopoBoundWork* work) {
    // emark, all zero on entry, serves as a predecessor counter that stops at 2.
    int status = 0;
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        if (!listedAt(*work, e, i)) continue;
        const int s = work->succ[static_cast<std::size_t>(e)];
        if (s < 0) continue;
        unsigned char& c = work->emark[static_cast<std::size_t>(s)];
        // A second predecessor of one edge gives status 3; the loop goes on so the reset below
        // sees every raised count.
        if (c >= 1) status = 3;
        if (c < 2) c++;
    }
    // Only when no edge has two predecessors: an oriented edge with none gives 4, e.g. the first
    // edge of an open chain whose last edge has succ -1.
    if (status == 0) {
        for (int i = 0; i < m; i++) {
            const int e = list[i];
            if (listedAt(*work, e, i) && work->emark[static_cast<std::size_t>(e)] == 0) {
                status = 4;
                break;
            }
        }
    }
    // Every emark raised above belongs to a successor, so zeroing the successors restores all of
    // emark.
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        if (!listedAt(*work, e, i)) continue;
        const int s = work->succ[static_cast<std::size_t>(e)];
        if (s >= 0) work->emark[static_cast<std::size_t>(s)] = 0;
    }
    return status;
}

int topoEdgeChainWork(const MeshData& mesh, const int* map, int region, int m, const int* list,
                      TopoChainKind kind, TopoBoundWork* work) {
    // Orient the listed edges; an edge listed twice counts at its first position only.
    std::vector<int> tov(static_cast<std::size_t>(std::max(m, 0)), -1);
    bool branch = false;
    // An entry counts only if it is oriented for the region, both its vertices lie in the table
    // and its edge has not been oriented at an earlier position.
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        int from, to;
        if (!topoOrientEdge(mesh, map, region, e, &from, &to)) continue;
        if (!meshVrtxIn(mesh, from) || !meshVrtxIn(mesh, to)) continue;
        // pos is -1 in the between-calls state, so any other value means the edge was already
        // taken at an earlier position.
        if (work->pos[static_cast<std::size_t>(e)] >= 0) continue;
        work->pos[static_cast<std::size_t>(e)] = i;
        work->from[static_cast<std::size_t>(e)] = from;
        tov[static_cast<std::size_t>(i)] = to;
        int& c = work->vcount[static_cast<std::size_t>(from)];
        int& leave = work->leave[static_cast<std::size_t>(from)];
        c++;
        // A second leaving edge at one vertex makes it a branch vertex and sends the linking
        // through resolveBranches.
        if (c >= 2) branch = true;
        // The edge that leaves a plain vertex: the last listed, or the lowest-numbered.
        if (kind != TopoChainKind::kAllEdges || leave < 0 || e < leave) leave = e;
    }
    int status = 0;
    // With no branch vertex each to-vertex has at most one leaving edge, so the successor is read
    // straight from leave.
    if (!branch) {
        for (int i = 0; i < m; i++) {
            const int e = list[i];
            if (!listedAt(*work, e, i)) continue;
            work->succ[static_cast<std::size_t>(e)] =
                work->leave[static_cast<std::size_t>(tov[static_cast<std::size_t>(i)])];
        }
    } else {
        status = resolveBranches(mesh, map, m, list, tov, kind, work);
    }
    // kList3 skips the permutation check, so its edges may end without a successor or share one.
    if (status == 0 && kind != TopoChainKind::kList3) status = checkPermutation(m, list, work);
    // Restore the per-vertex scratch.
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        if (!listedAt(*work, e, i)) continue;
        // vcount and leave are reset for exactly the vertices raised above; pos, from and succ
        // stay for the caller to read and then clear.
        const int v = work->from[static_cast<std::size_t>(e)];
        work->vcount[static_cast<std::size_t>(v)] = 0;
        work->leave[static_cast<std::size_t>(v)] = -1;
    }
    return status;
}

int topoEdgeChainTraced(const MeshData& mesh, const int* map, int region, int m, const int* list,
                        TopoChainKind kind, TopoBoundWork* work) {
    // The frame name follows the kind, so each chain routine traces the same whether it is called
    // directly or through here.
    const char* name = kind == TopoChainKind::kList2   ? "topo2SetEdgeChain"
                       : kind == TopoChainKind::kList3 ? "topo3SetEdgeChain"
                                                       : "topoSetEdgeChain";
    TraceFrame frame(kTraceChain, name);
    const int status = topoEdgeChainWork(mesh, map, region, m, list, kind, work);
    // kAllEdges failures are returned without a trace error line.
    if (status != 0 && kind != TopoChainKind::kAllEdges) traceError(kTraceChain, status);
    return status;
}

void topoClearChainWork(int m, const int* list, TopoBoundWork* work) {
    const int ne = static_cast<int>(work->pos.size());
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        // Entries outside the table are skipped; since only listed edges were written, resetting
        // them restores the between-calls state, also after a failure or with repeated entries.
        if (e < 0 || e >= ne) continue;
        work->from[static_cast<std::size_t>(e)] = -1;
        work->succ[static_cast<std::size_t>(e)] = -1;
        work->pos[static_cast<std::size_t>(e)] = -1;
    }
}

// Runs a chain of the given kind into the caller's per-edge outputs.
static int setEdgeChain(const MeshData& mesh, const int* map, int region, int m, const int* list,
                        TopoChainKind kind, int* from, int* succ) {
    // All ne caller entries start at -1, so unlisted edges read as having no from-vertex and no
    // successor.
    const std::size_t ne = static_cast<std::size_t>(std::max(mesh.edge.num, 0));
    if (ne > 0) {
        std::fill(from, from + ne, -1);
        std::fill(succ, succ + ne, -1);
    }
    // The work is local and dropped on return, so no topoClearChainWork is needed.
    TopoBoundWork work;
    topoInitBoundWork(mesh, &work);
    const int status = topoEdgeChainWork(mesh, map, region, m, list, kind, &work);
    for (int i = 0; i < m; i++) {
        const int e = list[i];
        // Only each edge's first oriented position is copied out.
        if (!listedAt(work, e, i)) continue;
        from[e] = work.from[static_cast<std::size_t>(e)];
        succ[e] = work.succ[static_cast<std::size_t>(e)];
    }
    return status;
}

int topo2SetEdgeChain(const MeshData& mesh, const int* map, int region, int m, const int* list,
                      int* from, int* succ) {
    TraceFrame frame(kTraceChain, "topo2SetEdgeChain");
    const int status = setEdgeChain(mesh, map, region, m, list, TopoChainKind::kList2, from, succ);
    if (status != 0) traceError(kTraceChain, status);
    return status;
}

int topo3SetEdgeChain(const MeshData& mesh, const int* map, int region, int m, const int* list,
                      int* from, int* succ) {
    TraceFrame frame(kTraceChain, "topo3SetEdgeChain");
    const int status = setEdgeChain(mesh, map, region, m, list, TopoChainKind::kList3, from, succ);
    if (status != 0) traceError(kTraceChain, status);
    return status;
}

// The live boundary edges of the region in edge number order.
static std::vector<int> regionEdges(const MeshData& mesh, const int* map, int region) {
    std::vector<int> list;
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[static_cast<std::size_t>(e)];
        // Edges with flag 0 are skipped as not live.
        if (g.flag == 0) continue;
        const int a = topoRegionOf(mesh, map, g.loopA);
        const int b = topoRegionOf(mesh, map, g.loopB);
        if (a != b && (a == region || b == region)) list.push_back(e);
    }
    return list;
}

int topoSetEdgeChain(const MeshData& mesh, const int* map, int region, unsigned char* vmarks,
                     unsigned char* emarks, int* from, int* succ) {
    TraceFrame frame(kTraceChain, "topoSetEdgeChain");
    // Both mark arrays are zeroed over the whole mesh before the boundary is marked.
    if (mesh.vrtx.num > 0) std::memset(vmarks, 0, static_cast<std::size_t>(mesh.vrtx.num));
    if (mesh.edge.num > 0) std::memset(emarks, 0, static_cast<std::size_t>(mesh.edge.num));
    const std::vector<int> list = regionEdges(mesh, map, region);
    const int m = static_cast<int>(list.size());
    const int status =
        setEdgeChain(mesh, map, region, m, list.data(), TopoChainKind::kAllEdges, from, succ);
    for (int e : list) {
        // Every boundary edge gets its emark, even one left unoriented; vmarks is set only where
        // the chain gave a from-vertex.
        emarks[e] = 1;
        if (from[e] >= 0) vmarks[from[e]] = 1;
    }
    return status;
}

int topo3GetRegionNode(const MeshData& mesh, int region, int m, const int* list, const int* map,
                       int* count, unsigned char* marks) {
    TraceFrame frame(kTraceRegionNode, "topo3GetRegionNode");
    if (mesh.vrtx.num > 0) std::memset(marks, 0, static_cast<std::size_t>(mesh.vrtx.num));
    *count = 0;
    for (int i = 0; i < m; i++) {
        int from, to;
        // Edges with neither polygon in the region are skipped.
        if (!topoOrientEdge(mesh, map, region, list[i], &from, &to)) continue;
        int nedge, nregion;
        // A ring that is broken or does not close within the limit leaves its vertex unmarked.
        if (topoCountRingRegion(mesh, map, from, &nedge, &nregion) != 0) continue;
        // E.g. a closed ring of 3 edges about polygons of regions 1, 2 and 5 has nregion 3 and is
        // marked; a vertex on a line between just two regions has nregion 2 and is not.
        if (nedge < 3 || nregion <= 2) continue;
        // The count rises once per listed edge leaving the vertex, so a vertex left by two listed
        // edges counts twice.
        marks[from] = 1;
        (*count)++;
    }
    return 0;
}
