#pragma once
// Vertex curvature tensors and vertex principal curvatures. At a vertex of a mesh a symmetric
// 3 x 3 tensor (row by row, double precision) is built from the vertex's neighbourhood, either
// from its one-ring (method 1) or from every edge inside a ball about it (method 2); its eigen
// decomposition gives the principal values and the principal direction of the vertex.
//
// The ball method works in three neighbourhood lists (loops, edges, vertices) of kRingListSize
// (4096) entries each; a neighbourhood that does not fit gives a non-zero status. Edge marks are
// one byte per edge of the mesh (nonzero = marked, a sharp edge); a null mark array marks nothing.
// Distances are in model units; a distance whose square is at most 1e-100 counts as 0.

#include <array>

#include "mesh/mesh.h"

// Area and unit normal of loop `loop`: with c the mean of its corners (walked from its edge, at
// most 16 edges) and N the sum over the corners k of (v(k-1) - c) × (v(k) - c), area = |N| / 2
// and normal = N normalised (zero when |N|² < 1e-100). A dead loop gives area 0 and the zero
// normal. Returns 0; 1, 2 or 3 when the walk fails (loop outside the table, broken walk, not
// closed within 16 edges), with area 0 and the zero normal.
int poly2CalcVrtxNormal(const MeshData& mesh, int loop, double* area, double normal[3]);

// Method 1: the tensor of vertex `vertex` from its one-ring. Rotating about the vertex (at most
// 256 edges), spoke k has the neighbour u(k) and the loop L(k) after it, of area A(k) and unit
// normal n(k) (poly2CalcVrtxNormal; a loop that fails adds area 0). normal = Σ A(k) n(k)
// normalised; each spoke weighs w(k) = (A(k-1) + A(k)) / W, W the sum of those numerators; with d
// = u(k) - p, the directional value 2 (normal · d/|d|) times t tᵀ, t the unit projection of d
// into the tangent plane, is summed with weight w(k). Returns 0; 1 when the rotation breaks (or
// the vertex lies outside the table); 2 when it has not closed after 256 edges; 3 when the loops
// about the vertex have no area (W is not positive), so the vertex has no tensor. normal and
// tensor are zero on a non-zero status.
int poly2CalcVrtxFrame(const MeshData& mesh, int vertex, double normal[3], double tensor[3][3]);

// Method 2: the tensor of vertex `vertex` at p from the ball of the given radius about p. The
// loops and edges within five rings (poly2GrowVrtxRing) are restricted to those reachable from
// the vertex without crossing a marked edge (poly2GetNearLoops). Each gathered edge between two
// polygon loops adds ℓ β ê êᵀ: ℓ its length inside the ball (poly2CalcEdgeDist), ê its unit
// direction from start to end and β the signed angle between the normals of its two loops
// (positive where the surface is convex: the centre of the smaller loop lies below the plane of
// the larger; with equal areas the centre of loopB is measured against loopA). The sum is divided
// by Ā, the area of the gathered loops inside the ball (poly2CalcLocalProj). Returns 0; the
// status of poly2GrowVrtxRing (1, 2, 3) or of poly2GetNearLoops (1, 2); 1 also when the vertex
// lies outside the table; 4 when Ā is not positive, so the vertex has no tensor (tensor zero).
int poly2CalcLocalProp(const MeshData& mesh, const unsigned char* emarks, int vertex, double radius,
                       double tensor[3][3]);

// The loops (not 0), edges and vertices near vertex `vertex` at p: the vertex list starts with
// the vertex; for each ring 1 to nring, every vertex added by the ring before (ring 0: the vertex
// itself) whose distance from p is at most radius is expanded by one rotation about it (at most
// 256 edges; a broken or unclosed rotation expands nothing), appending in this order its loops
// (nonzero), its edges and its neighbour vertices, each not yet listed. Vertices farther than
// radius stay listed but are not expanded. Each list has room for 4096 entries. Returns 0; 1, 2
// or 3 when the loop, edge or vertex list would exceed 4096 entries (the counts then give what
// was listed before).
int poly2GrowVrtxRing(const MeshData& mesh, int vertex, int nring, double radius, int* nloop,
                      int loops[], int* nedge, int edges[], int* nvrtx, int vrtxs[]);

// Restricts gathered loops and edges to the part reachable from vertex `vertex` without crossing
// a marked edge. When no listed edge is marked the lists stay as they are. Otherwise the new loop
// list starts with the listed loops about the vertex in rotation order (at most 256 edges) and
// grows, in at most five passes, by the listed loops across the unmarked edges of the loops added
// by the pass before (each walked for at most 256 edges; a failing walk adds nothing); the new
// edge list holds every edge of the new loops once, in walk order. Returns 0; 1 when the rotation
// about the vertex breaks or the loop list would exceed 4096 entries; 2 when the rotation has not
// closed after 256 edges or the edge list would exceed 4096 entries.
int poly2GetNearLoops(const MeshData& mesh, const unsigned char* emarks, int vertex, int* nloop,
                      int loops[], int* nedge, int edges[]);

// The area of triangle `loop` inside the ball about centre: each side that crosses the sphere
// (its ends' distances from centre differing by more than 1e-10, one below and one above
// radius) gets the crossing point by linear interpolation of the distances and puts its far
// corner outside; the area is that of the polygon of the corners left inside and the crossing
// points, in walk order (0 with fewer than three points). A corner is put outside only through a
// crossing side. Returns 0; 1 when the loop is not a triangle or its record is broken (the walk
// cannot start); 2 when the walk breaks; 3 when it has not closed after 16 edges. area is 0 on a
// non-zero status.
int poly2CalcLocalProj(const MeshData& mesh, int loop, const double centre[3], double radius,
                       double* area);

// The length of edge `edge` inside the ball about centre: the whole length when both ends lie
// inside (distance <= radius), the share g |d_in - radius| / |d_out - d_in| when one end lies
// inside (g the length, d the ends' distances; the whole length when the distances differ by at
// most 1e-10), 0 when both lie outside or the edge is outside the table. Returns 0.
int poly2CalcEdgeDist(const MeshData& mesh, int edge, const double centre[3], double radius,
                      double* length);

// Principal curvatures of every vertex from its tensor. All three arrays (one entry per vertex)
// are zeroed first. Vertices that are an end of a marked edge in use, and vertices not in use,
// get no curvature. Every other vertex gets its tensor by mode: 1 poly2CalcVrtxFrame (radius not
// used), 2 poly2CalcLocalProp with radius; any other mode gives no vertex a curvature. A vertex
// whose tensor fails, whose determinant is not finite or below 1e-30 in magnitude, or whose
// eigen decomposition (mathEgnEq3, mathSortEgn3) fails has none. Otherwise, with the eigenvalues
// ordered by decreasing magnitude λ0, λ1, λ2: valid = 1, k = (λ1, λ0) and dir the unit
// eigenvector of λ0, in single precision. Trace 29119. Returns 0.
int poly2CalcCurvatureVrtxProp(const MeshData& mesh, const unsigned char* emarks, int mode,
                               double radius, unsigned char valid[], std::array<float, 2> k[],
                               std::array<float, 3> dir[]);
