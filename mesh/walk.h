#pragma once
// Mesh walks and queries: the corners, edges and neighbour loops of one loop, the vertices that a
// set of loops covers or encloses, the loops, edges and vertices within a few rings of a vertex or
// about a loop, and the vertices that a chain of edges passes. Every routine walks the
// winged-edge links by the loop walk and the rotation about a vertex (mesh/mesh.h) and none
// changes the mesh.
//
// Limits are part of the behaviour: the set queries walk at most 16 corners per loop (a loop of
// exactly 16 corners is complete), rotations about a vertex stop after 256 steps, and the ring
// lists hold at most 4096 entries. A full list gives a non-zero status. Mark arrays are one byte
// per vertex or per edge of the mesh (1 marked, 0 not).

#include <vector>

#include "mesh/mesh.h"

// A chain of mesh edges with the vertices it passes.
struct EdgeChain {
    int closed;             // 1 when the first and the last edge have a vertex in common, else 0
    int nedge;              // number of edges
    std::vector<int> edge;  // the edge numbers in chain order (a copy of the caller's list)
    int nvrtx;              // number of vertices: nedge + 1
    std::vector<int> vrtx;  // vrtx[i] is where the chain enters edge[i]; vrtx[nedge] is its end;
                            // for a closed chain the last equals the first
};

// The room a loop walk needs in most callers, and the room of the ring lists.
constexpr int kLoopWalkLimit = 256;
constexpr int kRingListSize = 4096;

// Walks loop `loop` from its edge for at most `limit` steps. For step i: edges[i] is the edge,
// vrtx[i] the vertex at which the edge is entered and nbrs[i] the loop on its other side (loopB
// when walked from start to end, loopA when walked from end to start); vertex i and vertex i + 1
// are the ends of edge i. The arrays hold `limit` entries. Returns 0 when the walk closed (count =
// number of corners); 1 when the loop's edge does not have the loop on either side (or the loop
// or its edge is not in the tables; count 0); 2 when the walk breaks (count = steps recorded); 3
// when it has not closed after `limit` steps (count = limit; 0 for limit <= 0).
int polyGetLoopVrtx(const MeshData& mesh, int loop, int limit, int* count, int* nbrs, int* edges,
                    int* vrtx);

// The distinct corner vertices of the nloop listed loops, increasing, into list (room for
// `capacity`). With 3 * nloop > capacity the vertices are marked (loop 0 and dead loops are
// walked too); otherwise the corners of the live polygon loops are gathered, sorted and freed of
// repeats, so the list must hold every corner. A loop whose walk fails adds nothing. Returns 0; 1
// when the result would exceed the capacity (count 0).
int polyGetLoopSetVrtx(const MeshData& mesh, int nloop, const int* loops, int capacity, int* count,
                       int* list);

// The corners of a set of loops as polyGetLoopSetVrtx gathers them when its room suffices.
struct LoopSetCorners {
    std::vector<int> vrtx;  // the distinct corners, increasing
    long long total = 0;    // the corners walked, repeats included: polyGetLoopSetVrtx with
                            // room for c fails exactly when total exceeds c
};

// The corners of the live polygon loops of the list (those polyGetLoopSetVrtx gathers): with a
// capacity of at least 3 * nloop polyGetLoopSetVrtx lists the same vertices, and fails with status
// 1 exactly when corners->total exceeds that capacity.
void polyGatherLoopSetVrtx(const MeshData& mesh, int nloop, const int* loops,
                           LoopSetCorners* corners);

// The corners of the union of two lists of loops from the corners of each: the ordered merge of
// their vertices without repeats, and the sum of their totals. out may not be a or b.
void polyUniteLoopSetCorners(const LoopSetCorners& a, const LoopSetCorners& b, LoopSetCorners* out);

// Fills *chain from the nedge edges: a copy of the edges and the nedge + 1 vertices passed,
// starting at the end of edge 0 that edge 1 does not touch; closed = 1 when the first and the last
// edge share a vertex. Returns 0; 1 when nedge < 2 (chain untouched); 2 when the first two edges
// share no vertex; 3 when an edge does not touch the vertex the chain has reached (an edge number
// outside the table counts as touching nothing). On 2 and 3 the arrays are allocated but closed,
// nedge and nvrtx are not set.
int polyGetEdgeChainVrtx(const MeshData& mesh, int nedge, const int* edges, EdgeChain* chain);

// Clears the vertex marks and edge marks, then marks the corners and edges of the listed loops in
// list order, stopping at the first loop whose walk fails (marks made stay). Returns 0.
int polyMarkLoopSet(const MeshData& mesh, int nloop, const int* loops, unsigned char* vmarks,
                    unsigned char* emarks);

// The loops (not 0), edges and vertices within nring rings of the seed vertex. The vertex list
// starts with the seed; rotating about each vertex of ring r (in list order) appends, in rotation
// order, its new loops, then its new edges, then its new neighbour vertices, which form ring
// r + 1. A rotation that breaks or takes more than 256 steps adds nothing. Each list has room for
// kRingListSize entries. Returns 0; 1, 2 or 3 when the loop, edge or vertex list would overflow
// (all three counts 0).
int polyGrowVrtxRing(const MeshData& mesh, int seed, int nring, int* nloop, int* loops, int* nedge,
                     int* edges, int* nvrtx, int* vrtxs);

// The inner vertices of the loop set, increasing: the corners of listed loops every loop about
// which (the rotation from the vertex's edge, 256 steps at most) is listed. A boundary vertex
// meets loop 0 and qualifies only when loop 0 is listed. Returns 0; 1 when more vertices qualify
// than the capacity (count 0).
int polyGetLoopSetPnts(const MeshData& mesh, int nloop, const int* loops, int capacity, int* count,
                       int* list);

// The loops about loop `loop`: its neighbour loops in walk order (repeats and loop 0 included),
// then for each corner in walk order the loops of the rotation about it, in rotation order, up to
// the first that is `loop` itself or already listed. list has room for kLoopWalkLimit entries.
// Returns 0; a status of polyGetLoopVrtx (limit 256); 1 when a rotation breaks or the list would
// overflow; 2 when a rotation takes more than 256 steps. count is meaningful with status 0 only.
int polyGetLoopRingSweep(const MeshData& mesh, int loop, int* count, int* list);
