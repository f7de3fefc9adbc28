#pragma once
// Primitive and sweep projections: the frame, characteristic length and (for a sweep) the curve
// of a region's projector, made from the region's vertex positions, their unit normals and their
// curvature centres (all n consecutive triples in one vertex order). Two routines test whether
// the points form a sphere or a cylinder at all; the others describe a region whose form is
// known. A frame is the three unit axes of the region's frame (LocalAxis layout: X, Y, Z).
//
// The cylinder frame, shared by both cylinder routines and the sweep: the centroid and the axis
// of largest spread of the curvature centres (pntsCalcAxis3D: every centre up to 64, else every
// (n / 64 + 1)-th) give the axis point and axis0; with a reference direction r, axis1 =
// unit(r × axis0) and axis2 = unit(axis0 × axis1). When r × axis0 vanishes, axis1 is the unit
// vector perpendicular to axis0 made from the coordinate axis least aligned with it, so the
// frame is never left with zero axes.
//
// Every routine first zeroes its length, accept flag, point and axes; those values remain when
// it fails. Angles are in degrees. Each opens a trace frame with trace number 26781. With n <= 0
// there is nothing to measure: the outputs stay zero and the cylinder and sweep routines return
// the status of the axis fit (1).

#include "bspline/records.h"
#include "numerics/localaxis.h"

// The angle in degrees between the unit direction of d and the unit normal: acos(c), c their dot
// product, when |c| < 1; 0 when c >= 1 and 180 when c <= -1; a vanishing d (squared length below
// 1e-100) counts 90.
double srfit2CalcNormalAngle(const double d[3], const double normal[3]);

// Sphere projection: axes = frame; centre = the mean of the n curvature centres; radius = the
// mean distance of the positions from it. Returns 0.
int srfit2CalcProjSphere2(int n, const double* pos, const double* centres, const LocalAxis& frame,
                          double* radius, double centre[3], LocalAxis* axes);

// Cylinder projection: the cylinder frame with r the unit sum of the normals; radius = the mean
// distance of the positions from the line through the axis point along axis0. Returns 0 or the
// status of pntsCalcAxis3D.
int srfit2CalcProjCylinder2(int n, const double* pos, const double* normals, const double* centres,
                            double* radius, double point[3], LocalAxis* axes);

// Sphere test: axes, centre and radius as srfit2CalcProjSphere2. The points are rejected when a
// position lies nearer than half the radius or farther than twice the radius from the centre.
// a = the mean over the vertices of srfit2CalcNormalAngle(radial, normal) (radial the direction
// from the centre; a vertex on the centre counts 90), folded to 180 - a above 90. *accept is 1 when
// the points are not rejected and a <= 10. Returns 0.
int srfit2CalcProjSphere(int n, const double* pos, const double* normals, const double* centres,
                         const LocalAxis& frame, int* accept, double* radius, double centre[3],
                         LocalAxis* axes);

// Cylinder test: the cylinder frame with r the frame's third axis, the radius as
// srfit2CalcProjCylinder2, and the rejection and angle rule of the sphere test with distances
// and radial directions taken across the axis. Returns 0 or the status of pntsCalcAxis3D.
int srfit2CalcProjCylinder(int n, const double* pos, const double* normals, const double* centres,
                           const LocalAxis& frame, int* accept, double* radius, double point[3],
                           LocalAxis* axes);

// Sweep projection: the cylinder frame with r the unit sum of the normals gives origin and axes;
// the sweep curve is fitted to the curvature centres (srfit2CalcProjSweepCurve, into *curve,
// which the caller releases with cagdFreBcv); size = the sum of the distances of the positions
// from their feet on the curve divided by n (a position whose projection fails adds nothing).
// Returns 0, the status of pntsCalcAxis3D or of srfit2CalcProjSweepCurve.
int srfit2CalcProjSweepSurf2(int n, const double* pos, const double* normals, const double* centres,
                             double* size, double origin[3], LocalAxis* axes, Bcv* curve);

// Sweep curve through n points, in two fits with unit weights and fairing weight 1
// (cagd2LsqFairBcv2): first all points with min(max(n / 64, 1), 16) segments; then, for n < 64,
// all points again with 1 segment, else the means of the non-empty ones of B = min(max(n / 8 +
// 1, 16), 64) equal bins of the first curve's parameter range (both bin ends included, so a point
// on a border counts in both bins), m of them, with min(max(m / 8, 1), 16) segments. The second
// curve goes into *curve (zeroed first; the caller releases it). Returns 0 or the status of the
// failing fit.
int srfit2CalcProjSweepCurve(int n, const double* points, Bcv* curve);
