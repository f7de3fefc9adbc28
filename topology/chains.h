#pragma once
// The boundary of one region of a region map: its boundary edges, the successor of each boundary
// edge along the boundary (the edge chain) and the vertices of the boundary where three or more
// regions meet.
//
// Terms. The region of polygon p is map[p]; the exterior polygon 0 has the region map[0]. A
// boundary edge of region R is an edge whose two polygons lie in different regions, one of them
// R. It is travelled in R's direction: from start to end when R owns polygon A, from end to start
// when R owns polygon B; its from-vertex and to-vertex follow that direction. Its region side is
// the polygon of R, its neighbour the region of the other polygon. The vertex ring of a vertex is
// the rotation about it from the edge its record names (mesh/mesh.h), at most 256 edges.
//
// "No successor" and "no from-vertex" are -1 in every per-edge output (edge 0 and vertex 0 are
// valid numbers).

#include <vector>

#include "mesh/mesh.h"
#include "numerics/polyset.h"

// Rooms of the chain routines' branch tables.
constexpr int kTopoPairLimit = 4196;
// Edges a vertex ring is walked for at most.
constexpr int kTopoRingLimit = 256;

// The boundary edges of region `region` among the n listed polygons: each polygon is walked from
// the edge its record names (at most 16 edges; a polygon whose walk breaks or does not close is
// skipped), and every edge not met before whose two polygons lie in different regions, one of
// them the region, is appended to list (room for the mesh edge count). Trace 21013. Returns 0.
int topo3GetBoundEdge(const MeshData& mesh, int region, int n, const int* polys, const int* map,
                      int* count, int* list);

// As topo3GetBoundEdge for the polygons of group `region` of the polygon set (none when the set
// has no such group). Trace 21013. Returns 0.
int topo2GetBoundEdge(const MeshData& mesh, const int* map, const PolygonSet& set, int region,
                      int* count, int* list);

// The edge chain of the m listed boundary edges of `region`: from[e] is the from-vertex and
// succ[e] the successor of every listed edge e (both arrays one entry per mesh edge; -1 for every
// edge not listed, for a listed edge that neither polygon of which lies in the region, and for an
// edge after which no listed edge leaves). Where two or more listed edges leave one vertex (a
// branch vertex), each edge arriving there takes, in list order, the first free edge leaving it.
// Trace 21013, which carries the failures. Returns 0; 1 when an edge arrives at a branch vertex
// and no free leaving edge is left; 2 when a leaving edge at a branch vertex is taken by no edge;
// 3 when an edge is the successor of two edges; 4 when a listed edge is no edge's successor; 5
// when more edges leave branch vertices than the mesh has vertices.
int topo2SetEdgeChain(const MeshData& mesh, const int* map, int region, int m, const int* list,
                      int* from, int* succ);

// As topo2SetEdgeChain, except that an edge arriving at a branch vertex takes the first free
// leaving edge whose neighbour is its own neighbour, that the branch table holds 4196 edges, and
// that nothing is checked beyond statuses 1 and 5 (an edge may stay without successor, -1). An
// arriving edge for which no such edge is free (the region touching itself where it meets two or
// more other regions) takes, after all others, the first free leaving edge at its to-vertex, so
// that the region keeps its loops. Trace 21013. Returns 0, 1 or 5.
int topo3SetEdgeChain(const MeshData& mesh, const int* map, int region, int m, const int* list,
                      int* from, int* succ);

// The edge chain of every live boundary edge of `region`, in edge number order, as
// topo2SetEdgeChain with a branch table of 4196 edges; vmarks (one byte per vertex) gets 1 where a
// boundary edge of the region leaves the vertex, emarks (one byte per edge) 1 at the region's
// boundary edges. Trace 21013 (failures are returned without a trace line). Returns 0 to 5 as
// topo2SetEdgeChain.
int topoSetEdgeChain(const MeshData& mesh, const int* map, int region, unsigned char* vmarks,
                     unsigned char* emarks, int* from, int* succ);

// The vertices of region `region` where more than two regions meet: zeroes marks (one byte per
// vertex), then, for the from-vertex of each of the m listed edges, walks its vertex ring; a ring
// that closes with 3 or more edges about polygons of more than 2 distinct regions marks the vertex
// and adds 1 to *count (once per listed edge leaving it). Trace 26364. Returns 0.
int topo3GetRegionNode(const MeshData& mesh, int region, int m, const int* list, const int* map,
                       int* count, unsigned char* marks);

// --- Shared by the topology routines ---

// The region of loop l (kTopoNoRegion when l is outside the loop table).
constexpr int kTopoNoRegion = -2147483647 - 1;
int topoRegionOf(const MeshData& mesh, const int* map, int l);

// Orients edge e for region `region`. Returns true with *from and *to when one of its polygons
// lies in the region (polygon A first), false otherwise (or for an edge outside the table).
bool topoOrientEdge(const MeshData& mesh, const int* map, int region, int e, int* from, int* to);

// The neighbour of edge e travelled from vertex v: the region of polygon B when v is its start,
// of polygon A when v is its end. Returns false when e does not touch v (or lies outside).
bool topoEdgeNeighbour(const MeshData& mesh, const int* map, int e, int v, int* nbr);

// Walks the vertex ring of v: *nedge its edges, *nregion the number of distinct regions of the
// polygons met, counted up to 3. Returns 0 when the ring closed; 1 when it meets an edge that
// does not touch v (or v lies outside); 2 when it has not closed within 256 edges.
int topoCountRingRegion(const MeshData& mesh, const int* map, int v, int* nedge, int* nregion);

// The kinds of edge chain: topo2SetEdgeChain's, topo3SetEdgeChain's and topoSetEdgeChain's.
enum class TopoChainKind { kList2, kList3, kAllEdges };

// Scratch of the per-region boundary routines, sized once for a mesh so that a caller treating
// region after region touches only each region's own edges and vertices. Between calls every
// emark is 0, every from, succ and pos -1 and every vcount 0.
struct TopoBoundWork {
    std::vector<unsigned char> emark;  // per edge
    std::vector<int> from, succ, pos;  // per edge: from-vertex, successor, list position
    std::vector<int> vcount, leave;    // per vertex: leaving edges counted, an edge leaving
    std::vector<int> touched;          // edges marked by the boundary walk
};

// Sizes the work for the mesh in its between-calls state.
void topoInitBoundWork(const MeshData& mesh, TopoBoundWork* work);

// topo3GetBoundEdge on the caller's work, inside the frame of topo3GetBoundEdge (trace 21013);
// the work is left in its between-calls state. Returns 0.
int topo3GetBoundEdgeWork(const MeshData& mesh, int region, int n, const int* polys, const int* map,
                          TopoBoundWork* work, int* count, int* list);

// topo3GetBoundEdge on the work (no trace frame).
void topoBoundEdgeWork(const MeshData& mesh, const int* map, int region, int n, const int* polys,
                       TopoBoundWork* work, int* count, int* list);

// The edge chain of the m listed edges into work->from and work->succ (entries of listed edges
// only) and work->pos (list position of each listed edge); returns the status of the chain kind
// (no trace frame). The caller restores the work with topoClearChainWork, also after a failure.
int topoEdgeChainWork(const MeshData& mesh, const int* map, int region, int m, const int* list,
                      TopoChainKind kind, TopoBoundWork* work);

// topoEdgeChainWork inside the trace frame of the chain routine of its kind (trace 21013:
// "topo2SetEdgeChain", "topo3SetEdgeChain" or "topoSetEdgeChain"), whose failures the first two
// write on the trace error line.
int topoEdgeChainTraced(const MeshData& mesh, const int* map, int region, int m, const int* list,
                        TopoChainKind kind, TopoBoundWork* work);

// Restores the entries of the m listed edges to the between-calls state.
void topoClearChainWork(int m, const int* list, TopoBoundWork* work);
