#pragma once
// Edge collapse on a triangle mesh: edge e from A (its start) to B (its end) disappears with the
// two triangles beside it, B is merged into A and A moves to a given point. The collapse is made
// only when it keeps a valid, unfolded triangle mesh. Nothing is added to a table: removed loops
// and edges are zeroed in place and keep their numbers; compaction renumbers afterwards.
//
// Names of a collapse (A = start of e, B = end of e): c = loopB of e, b = loopA of e; cn and cp
// the edges after and before e in the walk of c (cn joins A to c's third corner X, cp joins X to
// B); bn and bp the same in b (bn joins B to b's third corner Y, bp joins Y to A); ca the loop on
// the other side of cn from c, ba the loop on the other side of bn from b; cf the edge after cn
// in the walk of ca, bf the edge after bn in the walk of ba. The collapse removes c, b, e, cn and
// bn; cp takes cn's place in ca and bp takes bn's place in ba.
//
// The ring of a collapse is four parallel lists of n = spokes(A) + spokes(B) - 4 entries: ring
// edges (opposite A and B in the triangles about them other than c and b, in ring order), ring
// vertices (entry k shared by ring edges k - 1 and k), kept loops and kept spokes (the spokes of
// the merged vertex). None of these routines allocates memory or opens a trace frame.

#include <vector>

#include "mesh/mesh.h"

// Room of every star and ring list.
constexpr int kCollapseListSize = 1024;

// Work space of the collapse routines, allocated once by the caller (mesh3AlcCollapseWork): the
// ring points and lists and the star walks about A and B, kCollapseListSize entries each.
struct CollapseWork {
    std::vector<double> points;     // 3 per entry: positions of the ring vertices
    std::vector<int> ringEdges;     // ring edges
    std::vector<int> ringVrtx;      // ring vertices
    std::vector<int> keptLoops;     // loops about A and B other than c and b
    std::vector<int> keptSpokes;    // spokes of A and B other than e, cn and bn
    std::vector<int> starEdgesA;    // spokes of the rotation about A
    std::vector<int> starLoopsA;    // loops of the rotation about A
    std::vector<int> starEdgesB;    // spokes of the rotation about B
    std::vector<int> starLoopsB;    // loops of the rotation about B
    std::vector<int> starOpposite;  // opposite edges of one rotation
    // Per vertex of the mesh being collapsed: the live edges that end at it, counted by
    // mesh3CountVrtxEdges and kept up to date by mesh3CollapseEdge. A vertex whose rotation
    // holds fewer spokes than this count is shared by fans that do not meet (non-manifold).
    std::vector<int> vrtxEdges;
};

// The names of one collapse (see the top of this file).
struct CollapseNames {
    int c, b, ca, ba, cn, bn, cp, bp, cf, bf;
};

// Sizes every list of *work to kCollapseListSize entries (points to three times that). Returns 0.
int mesh3AlcCollapseWork(CollapseWork* work);

// Counts into work->vrtxEdges, for every vertex of mesh, the live edges that end at it (edges
// with an end outside the vertex table are passed over). Returns 0.
int mesh3CountVrtxEdges(const MeshData& mesh, CollapseWork* work);

// Rotates about vertex v from its edge, recording per spoke the edge and the loop on the side
// entered, at most kCollapseListSize spokes. Returns 0 when the rotation closed (*n spokes); 1
// when it breaks (an edge or a spoke's end outside the tables, or an edge without v as an end);
// 2 when it has listed kCollapseListSize spokes without closing.
int mesh3RotateVrtx(const MeshData& mesh, int v, int* edges, int* loops, int* n);

// Whether both ends of an edge may be collapsed: 0 yes; 1 the rotation about A or B breaks or A
// has fewer than 4 spokes; 2 a star has more than kCollapseListSize spokes or B has fewer than 4;
// 11 a loop about A is loop 0; 12 a loop about B is loop 0. Tests in that order, A's first.
int mesh3GetCollapseStar(const MeshData& mesh, int A, int B, CollapseWork* work);

// Gathers the ring of collapsing e (A its start, B its end) into the four lists (room for
// kCollapseListSize entries each; the star walks use work). Returns 0 with *n the ring size; 1
// when a rotation breaks; 2 when a star exceeds kCollapseListSize spokes or the ring (spokes of A
// and B less 4) would exceed its lists, found before any list is filled; 3 when e is not a spoke
// of A or B or a star has fewer than 3 spokes; 4 when two consecutive ring edges share no vertex
// (*n is 0 on failure).
int mesh3GetCollapseRing(const MeshData& mesh, int e, int A, int B, int* n, int* ringEdges,
                         int* ringVrtx, int* keptLoops, int* keptSpokes, CollapseWork* work);

// The names of collapsing e into A (when A is the end of e, loopA and loopB exchange roles).
// Returns 0 when c, b, ca and ba are triangles, 1 when one is not, or the status of a loop walk
// (limit 1024) that fails.
int mesh3CheckCollapse(const MeshData& mesh, int e, int A, CollapseNames* names);

// Verdict on the triangle fan from P to the n ring points (3 doubles each): 0 acceptable, 1 a
// sliver (neighbouring spokes, or a spoke and its ring edge, closer than tol to parallel), 2 a
// fold (a fan triangle facing away from the ring's normal). Returns 0.
int polyChkCollapseRing(const double P[3], int n, const double* ring, double tol, int* verdict);

// Collapses edge e into its start A, moved to P, when every test passes: *done 1, *nspoke and
// spokes (room for kCollapseListSize) the kept spokes, loopmap (ca, c, ba, b). Otherwise the mesh
// is unchanged and *done 0. A or B whose rotation does not hold all its edges (a vertex shared
// by separate fans) is refused: the edge counts of work come from mesh3CountVrtxEdges, run here
// first when work->vrtxEdges is not sized for the mesh (a work passed on to another mesh of the
// same vertex count must be counted again), and follow every collapse made. Returns 0, or a
// non-zero code when the ring cannot be gathered (its code), holds A (1) or B (2), or the names
// cannot be taken (mesh3CheckCollapse's code).
int mesh3CollapseEdge(MeshData* mesh, int e, double maxdist, double tol, const double P[3],
                      int* done, int* nspoke, int* spokes, int loopmap[4], CollapseWork* work);
