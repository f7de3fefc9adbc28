#pragma once
// Cylinder and circle fits. The cylinder axis comes from the point normals alone (the direction
// they avoid); the cross-section across it is a circle fitted algebraically (Pratt's fit). A
// mapping step then measures the axial extent, the angular range and whether the cylinder is
// closed. Points and normals are n consecutive triples (2D points for the circle: pairs); angles
// are in degrees.

#include "numerics/primitive.h"

// Fits the cylinder form of cylinder to the n points and unit normals: axis0 the axis (the
// normals' direction of least spread), axis2 the normals' direction of largest spread turned
// towards their mean, axis1 = axis0 × axis2; the circle fitted to the points in the plane of
// axis2 and axis1 through their mean m gives the radius and the axis point. A cross-section on a
// straight line gives radius 1e10 and a point 1e10 away from it. *defined is 1 when a circle was
// found; otherwise 0 with radius 0 and point m (m = 0 when n <= 0). Other fields are not touched.
// Returns 0; the status of the normal frame or of the circle fit (defined 0).
// Trace number 23027; writes the point lists "xyz=" and "norm=".
int pntsDefCylinder(int n, const double* points, const double* normals, int* defined,
                    PrimitiveDef* cylinder);

// Fits the circle A·(x² + y²) + B·x + C·y + D = 0 to the n 2D points, minimising the algebraic
// residual subject to B² + C² - 4AD = 1 (Pratt). coef receives (A, B, C, D) so scaled, radius
// and centre the circle; points on a straight line give radius 1e10 and a centre 1e10 from their
// mean along the line's counter-clockwise normal. *defined is 0 (radius 0, centre (0, 0), coef 0)
// when the eigen problem gives no vector or B² + C² - 4AD of that vector is not positive.
// Returns 0, or the status of the eigen routine. Trace number 26710; writes "mat=", "numegn=",
// "egn=" and "evec=".
int pntsDefCircle(int n, const double* pts, int* defined, double* radius, double centre[2],
                  double coef[4]);

// Maps the n points about the axis of cylinder (axis0, axis1, axis2, point read) and writes hmin,
// hmax (range of (p - point) · axis0; 1e100 and -1e100 when n = 0), angmin, angmax (the
// narrowest range covering the angles about axis0 from axis1 towards axis2; angmin may be
// negative; a point on the axis has angle 0) and closed (1 when that range spans more than 324
// degrees). Returns 0. Trace number 23027.
int pntsMapCylinder(int n, const double* points, PrimitiveDef* cylinder);
