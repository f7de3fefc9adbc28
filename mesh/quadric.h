#pragma once
// Quadric collapse cost: every vertex carries the area-weighted sum of the squared-distance forms
// of the planes of the triangles about it, E(x) = x'Qx + 2 g.x + k; an edge's cost is the least
// value of its two ends' summed form, at a point within the edge's sphere that keeps the merged
// fan valid, or else at the last valid of five points along the edge. Nothing here allocates.

#include "mesh/collapse.h"
#include "mesh/mesh.h"

// Fills entry v of the quadric tables Q (6 per vertex: xx, xy, xz, yy, yz, zz), g (3 per vertex)
// and k (1 per vertex) from the triangles about v. A dead vertex or a rotation that breaks or
// exceeds kCollapseListSize spokes leaves the entry zero. Returns 0, or 1 when a triangle about v
// has no normal (entry zero).
int mesh3CalcVrtxQuadric(const MeshData& mesh, int v, double* Q, double* g, double* k,
                         CollapseWork* work);

// The least-error point x of the summed quadric of A and B and its error. Returns 0, or 1 when
// the summed matrix is singular (*err 0, x zero).
int mesh3CalcQuadricPoint(const double QA[6], const double gA[3], double kA, const double QB[6],
                          const double gB[3], double kB, double* err, double x[3]);

// The fallback point on the edge PA-PB: the last of t = 0, 0.25, 0.5, 0.75, 1 whose fan to the
// n ring points passes polyChkCollapseRing with tol, else the midpoint; *err its summed error.
// Returns 0.
int mesh3CalcCollapsePoint(const double PA[3], const double QA[6], const double gA[3], double kA,
                           const double PB[3], const double QB[6], const double gB[3], double kB,
                           int n, const double* ring, double tol, double* err, double x[3]);

// Cost (1e100 when e is dead or its ends may not be collapsed; never negative) and target point
// of collapsing edge e into its start, from the vertex quadric tables. Returns 0.
int mesh3CalcCollapseCost(const MeshData& mesh, int e, const double* Q, const double* g,
                          const double* k, double tol, double* cost, double x[3],
                          CollapseWork* work);
