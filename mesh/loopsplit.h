#pragma once
// Cutting a set of mesh loops (polygons) in two along a line of mesh edges: the shortest edge
// path between two vertices over an allowed part of the mesh, and the split of a polygon set into
// the polygons on either side of an edge chain. Masks are one byte per vertex or per edge of the
// mesh, non-zero where the item may be used.

#include <vector>

#include "mesh/mesh.h"
#include "mesh/walk.h"

// Splits the nset loops of `set` along `chain`: the set's entries of label are first set to 0;
// along every chain edge the loop running with the chain (loopA when the chain enters the edge at
// its start, loopB at its end) receives labelA and the loop on the other side labelB, when it is
// in the set; then each label spreads through the set by breadth-first floods across shared
// edges (a loop whose edge ring does not close within 16 edges is labelled but not passed
// through). Members that no label reaches keep 0. countA and countB count the set's entries
// labelled labelA and labelB. Only the set's entries of label are written. Returns 0; 1 when a
// chain vertex is not an end of its chain edge. Trace number 27160.
int polySeparatePolySet(const MeshData& mesh, int nset, const int* set, const EdgeChain& chain,
                        int labelA, int labelB, int* countA, int* countB, int* label);

// Scratch of repeated splits and path searches on one mesh, sized once by polyInitLoopSplitWork:
// the per-loop and per-vertex tables are back at rest (0, or -1) after every call, so a call costs
// the size of its own set or band, not of the mesh.
struct LoopSplitWork {
    std::vector<int> slot;                    // per loop: its place among the set's rings, or -1
    std::vector<unsigned char> done, queued;  // per loop: labelled; queued for a flood level
    std::vector<int> ringCount, ringList;     // per set place: ring size (-1: open), 16 loops
    std::vector<int> node;                    // per vertex: graph node of a path search, or -1
};
void polyInitLoopSplitWork(const MeshData& mesh, LoopSplitWork* work);

// polySeparatePolySet on the scratch of polyInitLoopSplitWork: the same labels and counts; each
// member's edge ring is walked once per call.
int polySeparatePolySetWork(const MeshData& mesh, int nset, const int* set, const EdgeChain& chain,
                            int labelA, int labelB, int* countA, int* countB, int* label,
                            LoopSplitWork* work);

// The shortest path of allowed edges from vertex ends[0] to vertex ends[1], each edge weighing
// weight[edge] (one per mesh edge), both directions open. path receives the path's edges in order
// from ends[0] and count their number. Every allowed edge is to join two allowed vertices (an
// edge that does not is passed over). Returns 0; 1 when an end vertex is not allowed; 2 when the
// end cannot be reached (also when it equals the start); 3 when the path has more than maxlen
// edges; or the status of mathShortGraph. Trace number 26512.
int polyExtraShortPath(const MeshData& mesh, const double* weight, const int ends[2],
                       const unsigned char* vallowed, const unsigned char* eallowed, int maxlen,
                       int* count, int* path);

// polyExtraShortPath over the allowed vertices verts (nverts, ascending) and allowed edges edges
// (nedges, ascending), on the scratch of polyInitLoopSplitWork: the same path and statuses as the
// masks that hold exactly these items, without a pass over the whole mesh.
int polyExtraShortPathListed(const MeshData& mesh, const double* weight, const int ends[2],
                             int nverts, const int* verts, int nedges, const int* edges, int maxlen,
                             int* count, int* path, LoopSplitWork* work);
