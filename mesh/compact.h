#pragma once
// Compaction and structural check of a mesh. Edge collapses leave dead loops, edges and vertices
// (and vertices that nothing refers to) in the tables; compaction builds a dense copy of the items
// still in use with old-to-new number maps, and the check is the structural test applied before
// and after a simplification. Both read the mesh and change nothing in it.

#include "mesh/mesh.h"

// Builds in *out (zeroed first) a mesh of the items that live edges refer to, in table order:
// loops from 1, edges and vertices from 0; every item of out is live. loopmap, edgemap and
// vrtxmap (one entry per loop, edge and vertex of mesh) receive the new numbers, 0 for dropped
// items (loop 0 keeps 0). Out's loop 0 names mesh's loop-0 edge through the edge map when that
// edge is live (and on the boundary, unless no live edge is), otherwise the first live edge with
// loop 0 on one side, otherwise edge 0. Logs the old and new counts. Trace 22131. Returns 0, or
// the status of mesh3AlcMeshData.
int mesh3GenCompactObj(const MeshData& mesh, int* loopmap, int* edgemap, int* vrtxmap,
                       MeshData* out);

// Structural check: 0 valid; 1 a live loop that is not a triangle or whose edge does not have it
// on either side; 2 a loop walk that breaks; 3 a loop walk not closed after 256 steps; 5 a live
// edge that shares no vertex with its nextA or nextB; 11 a live edge with a dead end vertex; 12 a
// live edge whose nextA or nextB is dead; 13 a live edge whose loopA or loopB is dead; 15 a live
// loop whose edge is dead; 14 a vertex that live edges end at whose own edge is dead or does not
// end at it. The first failing test ends the check.
int mesh3CheckMeshData(const MeshData& mesh);
