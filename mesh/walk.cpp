/*
 * Walks the connectivity of a mesh through its edge table. It turns about a vertex from its edge
 * by the next-edge link of the side the vertex holds, and goes round a loop from its edge by the
 * link of the side the loop lies on. The static rotateVrtx and polyGetLoopVrtx are these two
 * primitives. The set queries build on them to collect or mark the corners of a list of loops,
 * grow rings of loops, edges and vertices from a seed, find the vertices inside a set of loops,
 * and list the loops around a loop. Stack arrays sized by the walk limits bound every walk.
 */
#include "mesh/walk.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "numerics/sort.h"

// Corners a set query walks per loop, and the steps of a rotation about a vertex.
static constexpr int kSetWalkLimit = 16;
// Also sizes the stack arrays that every caller of rotateVrtx passes in.
static constexpr int kRotationLimit = 256;

// Rotates about vertex v from its edge, recording per spoke the edge, the loop on the side
// entered and the other end. The arrays hold kRotationLimit entries. Returns 0 when the rotation
// closed (*n spokes); 1 when it breaks; 2 when it has not closed after kRotationLimit steps.
static int rotateVrtx(const MeshData& mesh, int v, int* edges, int* loops, int* others, int* n) {
    *n = 0;
    if (!meshVrtxIn(mesh, v)) return 1;
    const int first = mesh.vrtx.list[v].edge;
    int f = first;
    for (int step = 0; step < kRotationLimit; step++) {
        // The link is checked before it is read; a link outside the table is a break, status 1.
        if (!meshEdgeIn(mesh, f)) return 1;
        const MeshEdge& e = mesh.edge.list[f];
        int next;
        // From the start of an edge the rotation goes on along side B; from its end, along side A.
        if (v == e.start) {
            loops[step] = e.loopB;
            others[step] = e.end;
            next = e.nextB;
        } else if (v == e.end) {
            loops[step] = e.loopA;
            others[step] = e.start;
            next = e.nextA;
        } else {
            return 1;
        }
        edges[step] = f;
        // The rotation closes only when the link returns to the vertex's own first edge; a vertex
        // with 5 spokes closes at step 4 with *n = 5.
        if (next == first) {
            *n = step + 1;
            return 0;
        }
        f = next;
    }
    return 2;
}

int polyGetLoopVrtx(const MeshData& mesh, int loop, int limit, int* count, int* nbrs, int* edges,
                    int* vrtx) {
    *count = 0;
    if (!meshLoopIn(mesh, loop)) return 1;
    const int first = mesh.loop.list[loop].edge;
    if (!meshEdgeIn(mesh, first)) return 1;
    const MeshEdge& e0 = mesh.edge.list[first];
    int d;
    // The side the loop lies on picks the start corner: side A starts at the edge's start, side B
    // at its end, so the walk follows the loop's own direction.
    if (loop == e0.loopA) {
        d = e0.start;
    } else if (loop == e0.loopB) {
        d = e0.end;
    } else {
        return 1;
    }
    const int firstVrtx = d;
    int f = first;
    for (int step = 0; step < limit; step++) {
        if (!meshEdgeIn(mesh, f)) return 2;
        const MeshEdge& e = mesh.edge.list[f];
        int next, to, nbr;
        // On side A the loop runs start to end by nextA, on side B end to start by nextB; nbrs
        // records the loop across the edge.
        if (d == e.start) {
            nbr = e.loopB;
            next = e.nextA;
            to = e.end;
        } else if (d == e.end) {
            nbr = e.loopA;
            next = e.nextB;
            to = e.start;
        } else {
            return 2;
        }
        edges[step] = f;
        vrtx[step] = d;
        nbrs[step] = nbr;
        *count = step + 1;
        // Both the first edge and the first corner must recur, so passing the first edge from its
        // other end does not end the walk; a loop of 4 edges returns 0 with *count 4.
        if (next == first && to == firstVrtx) return 0;
        f = next;
        d = to;
    }
    // limit steps without closing give status 3, with the lists holding limit corners.
    return 3;
}

// Walks a loop for a set query: at most kSetWalkLimit corners. Returns the walk's status.
static int walkSetLoop(const MeshData& mesh, int loop, int* n, int* edges, int* vrtx) {
    // The loops across the edges are dropped; a loop of more than kSetWalkLimit corners fails with
    // status 3.
    int nbrs[kSetWalkLimit];
    return polyGetLoopVrtx(mesh, loop, kSetWalkLimit, n, nbrs, edges, vrtx);
}

// Hands the corners of each live polygon loop of the list (not loop 0, flagged, walked within
// kSetWalkLimit corners; a loop whose walk fails is passed over) to take(corners, n), in list
// order, until take returns false. Returns whether every loop was taken.
template <class Take>
static bool gatherLiveCorners(const MeshData& mesh, int nloop, const int* loops, Take&& take) {
    int edges[kSetWalkLimit], corners[kSetWalkLimit];
    int n = 0;
    for (int i = 0; i < nloop; i++) {
        const int l = loops[i];
        // Loop 0, loops outside the table and unflagged loops give no corners.
        if (l == 0 || !meshLoopIn(mesh, l) || mesh.loop.list[l].flag == 0) continue;
        if (walkSetLoop(mesh, l, &n, edges, corners) != 0) continue;
        // Corners reach take with repeats across loops; when take stops, corners of earlier loops
        // have already been taken.
        if (!take(corners, n)) return false;
    }
    return true;
}

int polyGetLoopSetVrtx(const MeshData& mesh, int nloop, const int* loops, int capacity, int* count,
                       int* list) {
    *count = 0;
    int edges[kSetWalkLimit], corners[kSetWalkLimit];
    int n = 0;
    // The product is formed in 64 bits, so a large nloop cannot overflow. Example: 3 loops against
    // capacity 10 gives 9 and the direct path; capacity 8 takes the marking path.
    if (3 * static_cast<long long>(nloop) > capacity) {
        // This path marks the corners of each loop of the list whose walk succeeds and counts each
        // vertex once; the result comes out in ascending vertex order.
        std::vector<unsigned char> mark(static_cast<size_t>(mesh.vrtx.num), 0);
        for (int i = 0; i < nloop; i++) {
            if (walkSetLoop(mesh, loops[i], &n, edges, corners) != 0) continue;
            for (int k = 0; k < n; k++)
                if (meshVrtxIn(mesh, corners[k])) mark[corners[k]] = 1;
        }
        int total = 0;
        for (int v = 0; v < mesh.vrtx.num; v++) total += mark[v];
        // Too many distinct corners fail the query before anything is written, leaving *count 0.
        if (total > capacity) return 1;
        for (int v = 0; v < mesh.vrtx.num; v++)
            if (mark[v]) list[(*count)++] = v;
        return 0;
    }
    int total = 0;
    // The direct path copies corners with repeats and fails once a loop's corners would pass
    // capacity; mathSortDistinctInt then reduces them.
    const bool fits = gatherLiveCorners(mesh, nloop, loops, [&](const int* c, int k) {
        if (total + k > capacity) return false;
        for (int j = 0; j < k; j++) list[total++] = c[j];
        return true;
    });
    if (!fits) return 1;
    *count = mathSortDistinctInt(total, list);
    return 0;
}

void polyGatherLoopSetVrtx(const MeshData& mesh, int nloop, const int* loops,
                           LoopSetCorners* corners) {
    std::vector<int>& list = corners->vrtx;
    list.clear();
    gatherLiveCorners(mesh, nloop, loops, [&](const int* c, int k) {
        list.insert(list.end(), c, c + k);
        return true;
    });
    // total counts corners before repeats are removed: a vertex shared by three loops adds 3 to
    // total and one entry to vrtx.
    corners->total = static_cast<long long>(list.size());
    list.resize(
        static_cast<size_t>(mathSortDistinctInt(static_cast<int>(list.size()), list.data())));
}

void polyUniteLoopSetCorners(const LoopSetCorners& a, const LoopSetCorners& b,
                             LoopSetCorners* out) {
    out->vrtx.clear();
    out->vrtx.reserve(a.vrtx.size() + b.vrtx.size());
    // std::set_union requires both inputs sorted ascending and keeps a value found in both once.
    std::set_union(a.vrtx.begin(), a.vrtx.end(), b.vrtx.begin(), b.vrtx.end(),
                   std::back_inserter(out->vrtx));
    // total adds the raw corner counts, so it is not the size of the union.
    out->total = a.total + b.total;
}

// True when vertex v is an end of edge e (false for an edge outside the table).
static bool touches(const MeshData& mesh, int e, int v) {
    if (!meshEdgeIn(mesh, e)) return false;
    return mesh.edge.list[e].start == v || mesh.edge.list[e].end == v;
}

int polyGetEdgeChainVrtx(const MeshData& mesh, int nedge, const int* edges, EdgeChain* chain) {
    // Fewer than two edges give status 1 before *chain is touched.
    if (nedge < 2) return 1;
    chain->edge.assign(edges, edges + nedge);
    chain->vrtx.assign(static_cast<size_t>(nedge) + 1, 0);
    // chain->edge and the sized chain->vrtx are already set when a later check fails.
    if (!meshEdgeIn(mesh, edges[0])) return 2;
    const MeshEdge& e0 = mesh.edge.list[edges[0]];
    int v;
    // The start is the end of edge 0 not shared with edge 1: edges (3, 5) then (5, 8) start at 3
    // and give the vertices 3, 5, 8.
    if (touches(mesh, edges[1], e0.end)) {
        v = e0.start;
    } else if (touches(mesh, edges[1], e0.start)) {
        v = e0.end;
    } else {
        return 2;
    }
    for (int i = 0; i < nedge; i++) {
        // Each edge must hold the current vertex; otherwise status 3 with the chain partly filled.
        if (!touches(mesh, edges[i], v)) return 3;
        chain->vrtx[i] = v;
        const MeshEdge& e = mesh.edge.list[edges[i]];
        v = (v == e.start) ? e.end : e.start;
    }
    chain->vrtx[nedge] = v;
    const MeshEdge& last = mesh.edge.list[edges[nedge - 1]];
    // closed is 1 whenever the first and last edges share any end.
    chain->closed = (e0.start == last.start || e0.start == last.end || e0.end == last.start ||
                     e0.end == last.end)
                        ? 1
                        : 0;
    chain->nedge = nedge;
    chain->nvrtx = nedge + 1;
    return 0;
}

int polyMarkLoopSet(const MeshData& mesh, int nloop, const int* loops, unsigned char* vmarks,
                    unsigned char* emarks) {
    // Both mark tables are cleared in full first, so the marks describe this set alone.
    if (mesh.vrtx.num > 0) std::memset(vmarks, 0, static_cast<size_t>(mesh.vrtx.num));
    if (mesh.edge.num > 0) std::memset(emarks, 0, static_cast<size_t>(mesh.edge.num));
    int edges[kSetWalkLimit], corners[kSetWalkLimit];
    int n = 0;
    for (int i = 0; i < nloop; i++) {
        // The first loop whose walk fails ends the marking; later loops stay unmarked.
        if (walkSetLoop(mesh, loops[i], &n, edges, corners) != 0) break;
        for (int k = 0; k < n; k++) {
            if (meshVrtxIn(mesh, corners[k])) vmarks[corners[k]] = 1;
            emarks[edges[k]] = 1;
        }
    }
    return 0;
}

static bool listed(const int* list, int n, int item) {
    for (int i = 0; i < n; i++)
        if (list[i] == item) return true;
    return false;
}

namespace {

// The values already appended to one ring list, looked up in an open-addressed table that grows
// with the list instead of by a scan of the list.
class ListedSet {
  public:
    // 64 slots, doubled at each growth, so the size stays a power of two and the bucket mask
    // works.
    ListedSet() : slots_(64, kEmpty) {}

    bool contains(int v) const {
        if (v == kEmpty) return haveEmpty_;
        // Linear probing stops at the value or at the first empty slot; the half-full bound keeps
        // an empty slot in the table.
        for (size_t h = bucket(v);; h = (h + 1) & (slots_.size() - 1)) {
            if (slots_[h] == v) return true;
            if (slots_[h] == kEmpty) return false;
        }
    }

    // Enters v, which is not held yet.
    void add(int v) {
        if (v == kEmpty) {
            haveEmpty_ = true;
            return;
        }
        // Grows before the table would pass half full: with 64 slots, the 33rd value grows it to
        // 128.
        if (2 * (count_ + 1) > slots_.size()) grow();
        place(v);
        count_++;
    }

  private:
    static constexpr int kEmpty = INT_MIN;

    // The value's bits are scrambled by a multiplication and masked to the table size.
    size_t bucket(int v) const {
        return (static_cast<size_t>(static_cast<unsigned>(v)) * 2654435761u) & (slots_.size() - 1);
    }
    void place(int v) {
        size_t h = bucket(v);
        while (slots_[h] != kEmpty) h = (h + 1) & (slots_.size() - 1);
        slots_[h] = v;
    }
    void grow() {
        // The doubled empty table is swapped in and the old values placed again; count_ stays the
        // same.
        std::vector<int> old(2 * slots_.size(), kEmpty);
        old.swap(slots_);
        for (int v : old)
            if (v != kEmpty) place(v);
    }

    std::vector<int> slots_;
    size_t count_ = 0;
    bool haveEmpty_ = false;  // the value that marks an empty slot is held apart
};

}  // namespace

int polyGrowVrtxRing(const MeshData& mesh, int seed, int nring, int* nloop, int* loops, int* nedge,
                     int* edges, int* nvrtx, int* vrtxs) {
    int nl = 0, ne = 0, nv = 0;
    *nloop = *nedge = *nvrtx = 0;
    ListedSet haveLoop, haveEdge, haveVrtx;
    // The seed forms ring 0; each round of r expands the vertices added in the round before.
    vrtxs[nv++] = seed;
    haveVrtx.add(seed);
    int ringStart = 0, ringEnd = 1;
    int spokes[kRotationLimit], sides[kRotationLimit], others[kRotationLimit];
    for (int r = 0; r < nring; r++) {
        for (int i = ringStart; i < ringEnd; i++) {
            int n = 0;
            // A vertex whose rotation fails contributes nothing and is not tried again.
            if (rotateVrtx(mesh, vrtxs[i], spokes, sides, others, &n) != 0) continue;
            for (int k = 0; k < n; k++) {
                // Loop 0 and negative sides are not collected.
                if (sides[k] <= 0 || haveLoop.contains(sides[k])) continue;
                // Each list holds kRingListSize entries; filling one ends the growth with 1, 2 or
                // 3 (loops, edges or vertices), leaving the output counts at 0.
                if (nl == kRingListSize) return 1;
                haveLoop.add(sides[k]);
                loops[nl++] = sides[k];
            }
            for (int k = 0; k < n; k++) {
                if (haveEdge.contains(spokes[k])) continue;
                if (ne == kRingListSize) return 2;
                haveEdge.add(spokes[k]);
                edges[ne++] = spokes[k];
            }
            for (int k = 0; k < n; k++) {
                if (haveVrtx.contains(others[k])) continue;
                if (nv == kRingListSize) return 3;
                haveVrtx.add(others[k]);
                vrtxs[nv++] = others[k];
            }
        }
        ringStart = ringEnd;
        // The last ring added is not expanded; nring 0 gives the seed alone.
        ringEnd = nv;
    }
    *nloop = nl;
    *nedge = ne;
    *nvrtx = nv;
    return 0;
}

int polyGetLoopSetPnts(const MeshData& mesh, int nloop, const int* loops, int capacity, int* count,
                       int* list) {
    *count = 0;
    // inSet marks every listed loop in the table, even one whose walk fails, so it still counts as
    // surrounding a vertex.
    std::vector<unsigned char> inSet(static_cast<size_t>(mesh.loop.num), 0);
    std::vector<unsigned char> corner(static_cast<size_t>(mesh.vrtx.num), 0);
    int nbrs[kLoopWalkLimit], wedges[kLoopWalkLimit], wvrtx[kLoopWalkLimit];
    for (int i = 0; i < nloop; i++) {
        const int l = loops[i];
        if (!meshLoopIn(mesh, l)) continue;
        inSet[l] = 1;
        int n = 0;
        if (polyGetLoopVrtx(mesh, l, kLoopWalkLimit, &n, nbrs, wedges, wvrtx) != 0) continue;
        for (int k = 0; k < n; k++)
            if (meshVrtxIn(mesh, wvrtx[k])) corner[wvrtx[k]] = 1;
    }
    std::vector<int> found;
    int spokes[kRotationLimit], sides[kRotationLimit], others[kRotationLimit];
    for (int v = 0; v < mesh.vrtx.num; v++) {
        if (!corner[v]) continue;
        int n = 0;
        // A corner whose rotation fails is left out.
        if (rotateVrtx(mesh, v, spokes, sides, others, &n) != 0) continue;
        bool inner = true;
        // A corner is inner only when every loop of its rotation is in the set; loop 0 or any loop
        // outside the set excludes it.
        for (int k = 0; k < n && inner; k++) inner = meshLoopIn(mesh, sides[k]) && inSet[sides[k]];
        if (inner) found.push_back(v);
    }
    // Capacity is checked once for the whole result, so an overflow writes nothing.
    if (static_cast<long long>(found.size()) > capacity) return 1;
    for (int v : found) list[(*count)++] = v;
    return 0;
}

int polyGetLoopRingSweep(const MeshData& mesh, int loop, int* count, int* list) {
    *count = 0;
    int nbrs[kLoopWalkLimit], wedges[kLoopWalkLimit], wvrtx[kLoopWalkLimit];
    int ncorner = 0;
    const int status = polyGetLoopVrtx(mesh, loop, kLoopWalkLimit, &ncorner, nbrs, wedges, wvrtx);
    // A failed loop walk passes its status, 1, 2 or 3, through.
    if (status != 0) return status;
    int n = 0;
    // The list first holds the loop across each edge, one per corner in walk order, repeats kept.
    for (int k = 0; k < ncorner; k++) list[n++] = nbrs[k];
    int spokes[kRotationLimit], sides[kRotationLimit], others[kRotationLimit];
    for (int c = 0; c < ncorner; c++) {
        int ns = 0;
        // A failed rotation returns its status, 1 or 2, with *count still 0.
        const int rot = rotateVrtx(mesh, wvrtx[c], spokes, sides, others, &ns);
        if (rot != 0) return rot;
        for (int k = 0; k < ns; k++) {
            // A corner's rotation is read only up to the first side that is the loop itself or
            // already listed; loops past it in that rotation are not added.
            if (sides[k] == loop || listed(list, n, sides[k])) break;
            // list needs room for kLoopWalkLimit entries; a full list returns 1.
            if (n == kLoopWalkLimit) return 1;
            list[n++] = sides[k];
        }
    }
    *count = n;
    return 0;
}
