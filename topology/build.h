#pragma once
// The builders of the mesh-level model (topology/brep.h): from the mesh, the region map and the
// node marks that the node steps left, every region's closed loops of boundary lines, one line
// for each pair of boundary lines that two regions share, the successors of every line on both
// its sides, the nodes, and the face and loop tables.
//
// Numbering: node k is the k-th marked vertex in ascending vertex order; boundary lines are
// listed region by region (ascending), loop by loop, line by line in loop order, and line
// numbers follow the first appearance of each line in that list, so a line's lface is the region
// in which it first appears (not necessarily the lower number). A line's rnext is the line after
// it in the loop of its rface; for a line that no loop of rface uses it is found by turning about
// the line's start node over the lines that have twins, up to a line that has none (accepted
// when it lies on the open border).
//
// Log labels, in order: "numnode="; per region "segid=", "numloop=", "nline=", "retn=" (a failed
// loop extraction); topo4GenBrep: "boundflg=", "closeflg=", "normflg=", "areablop=", "newloop=";
// "numbedg=", "numblin=", "numtlop="; "+free" "edges", "+free" "edgewk"; "numline="; warnings
// "genbrep_warning2"/"genbrep_warning3" "not find r_edge" with "iline=", "right=", "redge=";
// "+genbrep" "define all r_edge"; "lineid="; "iloop="; and "numdrop=", the number of regions
// dropped for a failed loop extraction or loop check.
//
// Statuses of the builders: 1 to 4 allocation of the face, loop, line or node table failed
// (topoAlcBrepModel); 4 the edge store is full (the boundary lines' edges reach the mesh edge
// count); 5 a loop line has the loop's face on neither side; 6 a polygon's region number lies
// outside 0..nregion (or the map is empty); 7 more loops than mesh polygons; 8 a loop's boundary
// line belongs to another face; 9 the loops filled differ from the loops counted; 10 more
// boundary lines than mesh edges; topoGenBrep also: 2 turning about a node takes more than 1024
// steps, 3 the line reached borders a region in use. Other statuses pass up from
// polyCalcLoopSetNormal or topoOrderCloseLoop. A region whose loop extraction fails is dropped
// (no loops) and the build goes on. A failure before the allocation leaves the model zeroed,
// after it the tables stay allocated and partly filled; the owner releases the model with
// topoFreBrepModel.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "topology/brep.h"

// Counts of a build (scratch of the driver).
struct TopoBrepStat {
    int numbedg = 0;  // edges over all boundary lines
    int numblin = 0;  // boundary lines
    int numtlop = 0;  // loops
};

// Builds the model with every loop of each region in use with at least 8 polygons in the set
// (topo3GetCloseLoopOnNode on the marks, maxloop 2048), the outer loop first (topoOrderCloseLoop
// about the region normal of polyCalcLoopSetNormal, for two or more loops). Turning about a node
// stops after 256 steps with a warning. Trace 21010 (statuses 4 to 10 on its error line).
int topo3GenBrep(const MeshData& mesh, int nregion, const int* map, const PolygonSet& set,
                 const unsigned char* marks, BrepModel* model, TopoBrepStat* stat);

// As topo3GenBrep, with every region's loops checked (topo3CheckCloseLoop about the
// area-weighted normal of its polygons from prop) and, for two or more loops, only the outer loop
// kept (innerloop 0, topo3ExtraOuterCloseLoop) or the outer loop and the holes of area at least
// pi minradius^2 (topo3ExtraCloseLoop); a smaller hole stays when one of its lines borders
// another region with at least 8 polygons, whose face needs the hole. A region that wraps around
// (|sum a n| below a tenth of sum a: the wall of a through hole, a closed boss) or whose loops give
// no outer loop keeps its closed loops bound by it, the largest |area| first, the others subject to
// innerloop and to minradius (or that neighbour) as holes. A single loop stays whatever its flags;
// a region left without a loop gets none. A region whose check fails is dropped. Trace 21010.
int topo4GenBrep(const MeshData& mesh, const PolygonProp& prop, int innerloop, double minradius,
                 int nregion, const int* map, const PolygonSet& set, const unsigned char* marks,
                 BrepModel* model, TopoBrepStat* stat);

// The older builder: every loop of each region in use from topoGetCloseLoop over all mesh edges
// (maxloop 1024), the outer loop first; turning about a node takes at most 1024 steps (else 2)
// and a line found there whose neighbour is a region in use gives 3. Writes no trace error line
// and of the labels only "numnode=", "retn=", "numbedg=", "numblin=", "numtlop=", the "+free"
// pairs, "numline=", "lineid=", "iloop=" and "numdrop=". Trace 21010.
int topoGenBrep(const MeshData& mesh, int nregion, const int* map, const unsigned char* marks,
                BrepModel* model, TopoBrepStat* stat);

// Checks the nloop loops of region `region` (their lines as the closed-loop routines give them):
// per loop boundflg = 1 when every edge has its region side in the region and its other side
// outside it; closeflg = 1 when the vertex chain built line by line from each line's start node
// returns to the first start node, and then areablop = the chain's area and normflg = +1 when
// the chain's unit normal (polyCalcVrtxChainNormal) has a positive dot product with `normal`,
// else -1; a loop that does not close keeps closeflg, normflg and areablop 0. Trace 21029.
// Returns 0; 1 when an edge lies outside the mesh; or the status of polyCalcVrtxChainNormal.
int topo3CheckCloseLoop(const MeshData& mesh, int region, const int* map, const double normal[3],
                        int nloop, const int* loopcount, const int* snode, const int* ecount,
                        const int* edges, int* boundflg, int* closeflg, int* normflg,
                        double* areablop);

// Keeps the outer loop only: of the loops in descending order of |areablop|, the first with
// boundflg, closeflg and normflg > 0 becomes the only loop, its lines moved to the front of the
// five loop and line arrays; *newloop 1, or 0 when no loop qualifies (the arrays unchanged).
// Trace 21029. Returns 0.
int topo3ExtraOuterCloseLoop(int nloop, const int* boundflg, const int* closeflg,
                             const int* normflg, const double* areablop, int* newloop,
                             int* loopcount, int* nbr, int* snode, int* ecount, int* edges);

// As topo3ExtraOuterCloseLoop for the outer loop, followed, in descending order of |areablop|,
// by every later loop with boundflg, closeflg > 0, normflg < 0 and |areablop| at least
// pi minradius^2 (the holes). shared (nloop flags, or null for none) names loops taken as holes
// whatever their area. Without an outer loop no hole is taken and *newloop is 0.
// Trace 21029. Returns 0.
int topo3ExtraCloseLoop(int nloop, const int* boundflg, const int* closeflg, const int* normflg,
                        const double* areablop, double minradius, int* newloop, int* loopcount,
                        int* nbr, int* snode, int* ecount, int* edges, const int* shared = nullptr);
