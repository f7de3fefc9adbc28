#pragma once
// Vertex star and edge length queries on a mesh: the spokes about one vertex with the loops
// between them, its neighbours and its area-weighted unit normal; the shortest, longest and mean
// length of the live edges. Neither allocates memory, changes the mesh or opens a trace frame.

#include "mesh/mesh.h"

// The star of vertex v by the rotation from its edge: edges[i] is spoke i, nbrs[i] its other end
// and loops[i] the loop between spoke i and spoke i + 1 (after the last: spoke 0); the lists have
// room for maxspoke entries. Returns 0 when the rotation closed: *nspoke spokes, normal the unit
// area-weighted normal of the loops about v other than loop 0 (zero when they have no area) and
// *area half the length of the summed cross products. Returns 1 when the rotation meets an edge
// that does not have v as an end (v or its edge outside the tables included), 2 when maxspoke
// spokes were listed without closing; *nspoke is then the spokes listed so far, normal zero and
// *area untouched.
int polyGetVrtxStar(const MeshData& mesh, int v, int maxspoke, int* nspoke, double* area,
                    double normal[3], int* loops, int* edges, int* nbrs);

// The spokes of polyGetVrtxStar without the normal and the area: the same lists, *nspoke and
// status.
int polyWalkVrtxStar(const MeshData& mesh, int v, int maxspoke, int* nspoke, int* loops, int* edges,
                     int* nbrs);

// Shortest, longest and mean length of the live edges (lengths with a square not above 1e-100
// count 0). Without live edges: minlen 1e100, maxlen -1e100, meanlen 0. Returns 0.
int mesh3CalcEdgeLength(const MeshData& mesh, double* minlen, double* maxlen, double* meanlen);
