#pragma once
// Exact surfaces of a prescribed kind: the bilinear patch of a plane over a parameter box, a flat
// net of given degrees over a rectangle, rational patches of a cylinder and a cone over a height
// range and an angle range, and the height and angle ranges of a point set about an axis that
// those patches then cover.
//
// A frame is an origin and three orthonormal axes (axis[0] = x axis first); a model point P has
// the local coordinates ((P - O).X, (P - O).Y, (P - O).Z) and (x, y, z) maps back to
// O + x X + y Y + z Z. Angles are in degrees. Output surfaces are zeroed (nothing released),
// allocated and set; only the cylinder and cone patches carry weights; no result is marked
// periodic or pole-degenerate. A made flag is 0 at entry and 1 when the surface is complete.

#include "bspline/records.h"
#include "numerics/primitive.h"

// The plane patch S(u, v) = O + u X + v Y over urange x vrange: degree 1 by 1, one segment each
// way, 2 x 2 control points. Returns 0; 2 when the u range is shorter than 1e-10 (or reversed),
// 4 the same for v (nothing made, s untouched); else the status of cagdAlcBsf or cagdSetBsf.
// Trace number 18101.
int cagdCreGeneralPlane(const double origin[3], const double axis[3][3], const double urange[2],
                        const double vrange[2], int* made, Bsf* s);

// A flat polynomial net in z = 0 over urange x vrange: degrees mu, mv, continuities cu, cv at the
// uniform inner breakpoints of nsu x nsv segments, ncpu = mu + (nsu - 1)(mu - cu) + 1 control
// points (likewise v) evenly spaced over the rectangle (not at the knot averages). Returns 0;
// 1 when nsu or nsv is below 1, a degree lies outside 1..63 or a continuity outside 0..m-1 (out
// zeroed); else the status of cagdAlcBsf or cagdSetBsf.
int cagdCreParaBsf(int mu, int cu, int nsu, const double urange[2], int mv, int cv, int nsv,
                   const double vrange[2], Bsf* out);

// The rational patch of the cylinder (axis0 the axis, axis1 and axis2 the perpendiculars, point
// on the axis, radius) over the height range hrange along the axis and the angle range arange
// measured from axis1 towards axis2: u along the axis on [-Dh/2, Dh/2] (degree 1, 2 control
// points), v the arc length on [-L/2, L/2], L = r Da pi/180 (degree 2, one exact arc per at most
// 60 degrees, 2 na + 1 control points, middle weights cos(d/2), inner knots doubled).
// Returns 0; 11 when the angle range does not increase or spans more than 360 degrees; 12 when
// the radius (cone: the arc length at mid-height) is at most 1e-10; 13 when the height range is
// shorter than 1e-10 (made 0, s untouched); else the status of cagdAlcBsf or cagdSetBsf.
// Trace number 18013.
int cagdCrePartialCylinder(const PrimitiveDef& cylinder, const double hrange[2],
                           const double arange[2], int* made, Bsf* s);

// The same patch of the cone whose frame is the cylinder's, whose point is the apex and whose
// half-angle alpha (degrees) is held in the field that follows the radius (hmin; the cone record
// is laid out this way only here): radius x tan(alpha) at height x from the apex; the arc length
// is taken at mid-height. Statuses as cagdCrePartialCylinder. Trace number 18014.
int cagdCrePartialCone(const PrimitiveDef& cone, const double hrange[2], const double arange[2],
                       int* made, Bsf* s);

// The half-angle of a cone record as cagdCrePartialCone reads it.
inline double coneHalfAngle(const PrimitiveDef& cone) {
    return cone.hmin;
}

// The height range (along axis[0] from the origin) and the narrowest angle range (degrees, from
// axis[1] towards axis[2], pntsCalcAngleRange) of the n points about the axis; points on the axis
// have angle 0. closed is 1 when the covered span exceeds 324 degrees. Returns 0 (the status of
// pntsCalcAngleRange). Trace numbers: pntsMapLocalCylinder 21029, pntsMapLocalCone 21028.
int pntsMapLocalCylinder(int n, const double* pnt, const double origin[3], const double axis[3][3],
                         double hrange[2], int* closed, double arange[2]);
int pntsMapLocalCone(int n, const double* pnt, const double origin[3], const double axis[3][3],
                     double hrange[2], int* closed, double arange[2]);
