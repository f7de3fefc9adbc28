#pragma once
// Curvature of the mesh about one vertex: the normal-cycle curvature tensor over a ball about the
// vertex, and its eigen-analysis into two curvature values and two principal directions
// perpendicular to a given normal. The neighbourhood is gathered over at most 12 vertex rings
// into three lists (loops, edges, vertices) of 4096 entries each. Curvatures are in 1 / model
// units, positive where the surface is convex.

#include "mesh/mesh.h"

// The curvature tensor (3 x 3, row by row) of the mesh about vertex p over the ball of the given
// radius: the loops and edges within 12 rings of p, expanding only vertices within the radius
// (poly2GrowVrtxRing). Every gathered edge between two loops other than loop 0 adds
// l * angle * e eT: l its length inside the ball (poly2CalcEdgeDist), e its unit direction from
// start to end and angle the angle between the unit normals of its two loops (poly2CalcVrtxNormal),
// negated when the centre of the other loop lies above the plane of the reference loop (the
// second loop when its area is strictly larger, else the first); an edge for which a step fails
// adds nothing. The sum is divided by A, the area of the gathered loops inside the ball
// (poly2CalcLocalProj; a loop for which it fails adds nothing). Returns 0; 1, 2 or 3 when the
// loop, edge or vertex list would exceed 4096 entries (1 also for a vertex outside the table); 4
// when A is not above 1e-100, so the vertex has no tensor (tensor zero).
int srfitCalcVrtxTensor(const MeshData& mesh, int vertex, double radius, double tensor[3][3]);

// The two curvature values at vertex `vertex` over the ball of the given radius: with the tensor's
// eigenvalues ordered by decreasing magnitude la, lb, lc (unit vectors ea, eb, ec), k[0] = lb and
// k[1] = la (the smaller magnitude first). The directions lie perpendicular to the unit normal N:
// d1 = normalise(eb x N) and d2 = normalise(N x d1); when eb x N cannot be normalised, d2 =
// normalise(N x ea) and d1 = normalise(d2 x N). A direction that cannot be normalised is zero.
// Returns 0, or the status of srfitCalcVrtxTensor (k, d1 and d2 then zero).
int srfitCalcLocalCurvature(const MeshData& mesh, int vertex, double radius, const double N[3],
                            double k[2], double d1[3], double d2[3]);
