#pragma once
// Base nodes of the mesh-level topology: node marks (one byte per mesh vertex, 1 at a node) at
// the vertices where three or more regions meet, then along each region's boundary wherever the
// neighbouring region changes and on every closed boundary chain that has none; and the removal
// of base nodes at which a region's boundary passes other than once. Terms as in
// topology/chains.h; region flags are one byte per region number 1 to nregion, and the add and
// remove steps treat only flagged regions. The exterior polygon's region (map[0]) takes part like
// any region, so a vertex where two regions meet the open border is a base node.
//
// The add steps treat region after region; a failure inside one region (of its edge chain, of a
// line walk or of topoGetEdgeLine) ends that region's treatment, keeps the marks made so far and
// is not reported upwards. Each logs "numregion=" on entry, and its line walks open frames
// "topo3GetEdgeLine" (topo3AddBaseNode, topo3AddNewBaseNode; failures 1, an edge does not touch
// the current vertex or a line reaches an edge without successor, and 2, the walk has collected
// as many edges as the region has unvisited without reaching a node, on the trace error line) or
// "topoGetEdgeLine" (topoAddBaseNode, no error line), trace number 21819.

#include "mesh/mesh.h"
#include "numerics/polyset.h"

// Clears marks and marks every live vertex with 3 or more boundary edges (live edges between
// polygons of different regions) whose vertex ring closes within 256 edges about polygons of more
// than 2 regions; *count is the number marked. Trace 21012. Returns 0.
int topoGenBaseNode(const MeshData& mesh, const int* map, int* count, unsigned char* marks);

// The nodes where the neighbour changes along one line of `region`: the n (from-vertex, edge)
// pairs in travel order; the current neighbour starts as the first edge's neighbour, and every
// from-vertex at which the neighbour differs from the current one is marked (added to *count)
// and the neighbour taken as the current one. Trace 21819. Returns 0; 1 when an edge does not
// touch its from-vertex; 2 when an edge's region side is not the region (both on the trace error
// line; *count is then left as it was).
int topoGetEdgeLine(const MeshData& mesh, const int* map, int region, const int* fromv, int n,
                    const int* edges, int* count, unsigned char* marks);

// Adds base nodes region by region (flagged regions 1 to nregion): the boundary edges of each
// from the polygon set (topo2GetBoundEdge) and their chain (topo2SetEdgeChain); lines are walked
// from every listed edge leaving a marked vertex, a region without one first getting the
// from-vertex of its first listed edge; topoGetEdgeLine marks the neighbour changes along each
// line; then every closed chain left without a node (3 or more edges) gets one at the
// from-vertex of its first unvisited edge. *count: the vertices newly marked. Trace 21115.
// Returns 0.
int topo3AddBaseNode(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                     const PolygonSet& set, int* count, unsigned char* marks);

// As topo3AddBaseNode with the boundary edges from topo3GetBoundEdge on the region's polygons and
// the chain of topo3SetEdgeChain (branches resolved by neighbour). Trace 21115. Returns 0.
int topo3AddNewBaseNode(const MeshData& mesh, int nregion, const unsigned char* flags,
                        const int* map, const PolygonSet& set, int* count, unsigned char* marks);

// As topo3AddBaseNode over every live boundary edge of each region in edge number order with the
// chain of topoSetEdgeChain. Trace 21115. Returns 0.
int topoAddBaseNode(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                    int* count, unsigned char* marks);

// Clears the mark of every marked vertex touched by a number of boundary edges of some flagged
// region other than 0 and 2 (a boundary passing twice, or a chain ending there); when any was
// cleared, *count becomes the number of vertices still marked (otherwise it is not written).
// Trace 21012. Returns 0.
int topo3DelMultiBaseNode(const MeshData& mesh, int nregion, const unsigned char* flags,
                          const int* map, const PolygonSet& set, int* count, unsigned char* marks);
