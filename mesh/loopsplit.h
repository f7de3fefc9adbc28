#pragma once
// Cutting a set of mesh loops (polygons) in two along a line of mesh edges: the shortest edge
// path between two vertices over an allowed part of the mesh, and the split of a polygon set into
// the polygons on either side of an edge chain. Masks are one byte per vertex or per edge of the
// mesh, non-zero where the item may be used.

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

// The shortest path of allowed edges from vertex ends[0] to vertex ends[1], each edge weighing
// weight[edge] (one per mesh edge), both directions open. path receives the path's edges in order
// from ends[0] and count their number. Every allowed edge is to join two allowed vertices (an
// edge that does not is passed over). Returns 0; 1 when an end vertex is not allowed; 2 when the
// end cannot be reached (also when it equals the start); 3 when the path has more than maxlen
// edges; or the status of mathShortGraph. Trace number 26512.
int polyExtraShortPath(const MeshData& mesh, const double* weight, const int ends[2],
                       const unsigned char* vallowed, const unsigned char* eallowed, int maxlen,
                       int* count, int* path);
