#pragma once
// The closed loops of one region: its boundary edges cut at nodes into lines (maximal chains of
// boundary edges from a node to the next node in the region's direction), and the lines gathered
// into closed loops, each in the region's direction of travel (topology/chains.h gives the
// terms). Also the ordering that puts a region's outer loop first.
//
// Outputs of the closed-loop routines, all arrays the caller's:
//   nloop                number of loops
//   loop line counts     per loop its number of lines (room for maxloop)
//   nline                number of lines, all loops together
//   line neighbours      per line the neighbouring region (map[0], as a rule 0, on the open border)
//   line start nodes     per line the mesh vertex of its start node
//   line edge counts     per line its number of mesh edges
//   line edges           the edges of all lines one after the other, each line from its start
//                        node to its end node (room for all boundary edges of the region)
// Lines are listed loop by loop, within a loop in travel order; each line ends at the start node
// of the next and the last line of a loop ends at the loop's first start node. Outputs written
// before a failure are not cleared.
//
// Statuses of the closed-loop routines: 1 no free boundary edge leaves a line's start node; 2 an
// edge of a line does not touch the current vertex, or a line reaches an edge without successor;
// 3 a line edge's region side is not the region (the node-taking routines: or the neighbour
// changes along the line); 4 a line has more edges than the mesh; 5 no free line starts at the
// current end node; 6 a loop takes more lines than exist; 8 more lines placed than the line
// room; 9 lines left over after assembly; 10 no line (or no boundary edge, see each routine); 11
// more loops close than maxloop; 12 the lines do not cover the region's boundary edges once each
// (an edge on two lines, or a boundary edge on no line); or the status of the edge chain step.

#include <vector>

#include "mesh/mesh.h"
#include "topology/chains.h"

// The line room of the routines that take the caller's node marks.
constexpr int kTopoLineLimit = 2048;

// The closed loops of region `region` with its own nodes, from the boundary edges of its n listed
// polygons: the vertices where more than two regions meet, and on every closed boundary chain
// without such a vertex one node at the from-vertex of its first listed edge; a region without
// any node first gets a node from each half of the edge list (the first edge in each half whose
// from-vertex has a single leaving edge). Line room maxline. Trace 21015. Returns 0 (also with
// no loop when the region has no boundary edge), or a status above (10: no line).
int topo3GetCloseLoop(const MeshData& mesh, int region, int n, const int* polys, const int* map,
                      int maxloop, int* nloop, int* loopcount, int maxline, int* nline, int* nbr,
                      int* snode, int* ecount, int* edges);

// Scratch of topo3GetCloseLoopWork, sized once for a mesh by topoInitCloseLoopWork, so that a
// caller treating region after region does not set up scratch for the whole mesh per region.
// Between calls the boundary work is in its between-calls state.
struct TopoCloseLoopWork {
    TopoBoundWork bound;               // the boundary walk and the edge chain
    std::vector<int> list;             // the region's boundary edges, room for every mesh edge
    std::vector<unsigned char> marks;  // the node marks, one per vertex
};

// Sizes the scratch for the mesh.
void topoInitCloseLoopWork(const MeshData& mesh, TopoCloseLoopWork* work);

// topo3GetCloseLoop on the caller's scratch: the same loops, trace lines and statuses.
int topo3GetCloseLoopWork(const MeshData& mesh, int region, int n, const int* polys, const int* map,
                          int maxloop, int* nloop, int* loopcount, int maxline, int* nline,
                          int* nbr, int* snode, int* ecount, int* edges, TopoCloseLoopWork* work);

// The closed loops of region `region` from the boundary edges of its n listed polygons with the
// caller's node marks (one byte per vertex), which must include a vertex on every boundary chain
// and every vertex where the neighbour along the boundary changes; branches resolved by
// neighbour (topo3SetEdgeChain). Line room kTopoLineLimit. Trace 21015. Returns 0 or a status
// above (10: no boundary edge or no line).
int topo3GetCloseLoopOnNode(const MeshData& mesh, int region, int n, const int* polys,
                            const int* map, const unsigned char* marks, int maxloop, int* nloop,
                            int* loopcount, int* nline, int* nbr, int* snode, int* ecount,
                            int* edges);

// As topo3GetCloseLoopOnNode over every live boundary edge of the region in edge number order
// (topoSetEdgeChain). Trace 21015; failures are returned without a trace line.
int topoGetCloseLoop(const MeshData& mesh, const int* map, int region, const unsigned char* marks,
                     int maxloop, int* nloop, int* loopcount, int* nline, int* nbr, int* snode,
                     int* ecount, int* edges);

// Puts first the loop whose vertex chain (polyCalcVrtxChainNormal) has the largest area among
// those whose normal has a positive dot product with the region normal, moving its lines to the
// front of the five line and loop arrays, the other loops following in their former order;
// nothing moves when no loop qualifies. Trace 21029. Returns 0; 1 when a loop's edges do not
// chain from their start nodes, or the status of polyCalcVrtxChainNormal.
int topoOrderCloseLoop(const MeshData& mesh, const double normal[3], int nloop, int* loopcount,
                       int* nbr, int* snode, int* ecount, int* edges);
