#pragma once
// Region growth over the mesh loops, shared by the extensions of a region towards its surface:
// the ring of a loop, the box test in a local frame, and the breadth-first growth that queues the
// neighbours a caller's test accepts.

#include <cstddef>
#include <vector>

#include "mesh/mesh.h"

// Loop rings are walked for at most this many edges.
inline constexpr int kLoopRingLimit = 16;

// The ring of a loop: its edges, the loops across them and its corners, in walk order.
struct LoopRing {
    int count = 0;
    int edges[kLoopRingLimit];
    int nbrs[kLoopRingLimit];
    int vrtx[kLoopRingLimit];
};

// Walks the ring of loop l into ring. Returns the walk status (0 closed).
int surfWalkLoopRing(const MeshData& mesh, int l, LoopRing* ring);

// True when every corner of loop q lies in the box urange x vrange of the local x and y of the
// frame (origin, axis rows), bounds included; false also when q cannot be walked.
bool surfLoopInBox(const MeshData& mesh, int q, const double origin[3], const double axis[3][3],
                   const double urange[2], const double vrange[2]);

// Grows the loop list polys (*npoly loops on entry, room for cap) breadth first. The listed loops
// are marked; each listed loop p, and then each queued loop in turn, tests its neighbours: a
// neighbour that is unmarked, in the mesh, across an edge with emarks 0 and accepted by
// accept(q) is queued and marked. prepare(p) runs before p's neighbours are tested (after p's
// ring is walked) and returns false when p tests none; a loop whose ring cannot be walked tests
// none. A queued loop joins the list when surfLoopInBox holds for it, and then tests its own
// neighbours. Returns 0 with *npoly the new count; 1 when the queue (one entry a mesh loop) is
// full; 2 when the list would exceed cap. *npoly is unchanged on failure.
template <class Prepare, class Accept>
int surfGrowLoopRegion(const MeshData& mesh, const int* emarks, const double origin[3],
                       const double axis[3][3], const double urange[2], const double vrange[2],
                       int cap, int* npoly, int* polys, Prepare prepare, Accept accept) {
    const int nloop = mesh.loop.num > 0 ? mesh.loop.num : 0;
    std::vector<unsigned char> mark(static_cast<std::size_t>(nloop), 0);
    std::vector<int> queue(static_cast<std::size_t>(nloop), 0);
    int nqueue = 0;
    auto testNeighbours = [&](int p) {
        LoopRing ring;
        if (surfWalkLoopRing(mesh, p, &ring) != 0) return 0;
        if (!prepare(p)) return 0;
        for (int i = 0; i < ring.count; i++) {
            const int q = ring.nbrs[i];
            if (q == 0 || !meshLoopIn(mesh, q) || mark[q] != 0) continue;
            if (emarks[ring.edges[i]] != 0) continue;
            if (!accept(q)) continue;
            if (nqueue >= static_cast<int>(queue.size())) return 1;
            queue[nqueue++] = q;
            mark[q] = 1;
        }
        return 0;
    };
    const int n0 = *npoly;
    for (int i = 0; i < n0; i++)
        if (meshLoopIn(mesh, polys[i])) mark[polys[i]] = 1;
    for (int i = 0; i < n0; i++) {
        if (!meshLoopIn(mesh, polys[i])) continue;
        if (testNeighbours(polys[i]) != 0) return 1;
    }
    int count = n0;
    for (int k = 0; k < nqueue; k++) {
        const int q = queue[k];
        if (!surfLoopInBox(mesh, q, origin, axis, urange, vrange)) continue;
        if (count >= cap) return 2;
        polys[count++] = q;
        if (testNeighbours(q) != 0) return 1;
    }
    *npoly = count;
    return 0;
}
