#pragma once
// Fitted primitives (plane, cylinder, sphere): the record that a region keeps, the plane fit with
// its local mapping, and the evaluators that measure how well a primitive fits points with unit
// normals. The cylinder fit is in numerics/cylinder.h, the sphere fit in numerics/sphere.h.
// Points and normals are n consecutive triples; angles are in degrees.

// A fitted plane, cylinder or sphere. The holder knows the kind from the region type; the head
// (axis0, axis1, axis2, point) is common to all kinds, the later fields carry meaning only for
// the kinds named beside them. The head frame is orthonormal; a plane's and a sphere's frame are
// right-handed, a cylinder's satisfies axis1 = axis0 × axis2. Copied whole as a plain value.
struct PrimitiveDef {
    double axis0[3];  // plane: in-plane x direction; cylinder: the axis; sphere: equator axis 1
    double axis1[3];  // plane: in-plane y direction; cylinder: axis0 × axis2; sphere: equator 2
    double axis2[3];  // plane: the normal; cylinder: main normal direction; sphere: the pole
    double point[3];  // plane: origin (centroid); cylinder: a point on the axis; sphere: centre

    // Plane.
    double umin, umax;  // range of (p - point) · axis0 over the fitted points
    double vmin, vmax;  // range of (p - point) · axis1 over the fitted points
    double error;       // mean absolute distance of the fitted points from the plane

    // Cylinder and sphere.
    double radius;  // 1e10 when the cross-section is a line (cylinder) or the points are planar

    // Cylinder.
    double hmin, hmax;  // range of (p - point) · axis0: the axial extent

    // Cylinder and sphere: 1 when the angular (longitude) span exceeds 324 degrees, else 0.
    int closed;

    // Cylinder.
    double angmin, angmax;  // angular range about axis0 from axis1 towards axis2; angmin may be
                            // negative

    // Sphere.
    double lonmin, lonmax;  // longitude range about axis2 from axis0 towards axis1; lonmin may be
                            // negative
    double polmin, polmax;  // polar angle range: 0 at the pole axis2, 180 at the opposite pole

    // Cylinder and sphere: four values that the fits neither set nor read; kept for later stages.
    double spare[4];
};

// Fits a plane to the n points and their unit normals: origin the centroid and normal the
// direction of least spread of a sample of the points (at most 64, numerics/axes.h), turned to
// the side the summed normals favour; axis0 is the direction of largest spread, axis1 = axis2 ×
// axis0. Fills the head, sets umin, umax, vmin, vmax and error to 0 and *defined to 1.
// Returns 0; the status of the axis computation (1 when n <= 0) with *defined = 0.
// Trace number 29201.
int pntsDefPlane(int n, const double* points, const double* normals, int* defined,
                 PrimitiveDef* plane);

// The ranges of u = (p - origin) · axis0 and v = (p - origin) · axis1 over the n points
// (urange, vrange: min then max; 1e100 and -1e100 when n = 0). axis2 is not used. Returns 0.
// Trace number 21027.
int pntsMapLocalPlane(int n, const double* points, const double origin[3], const double axis0[3],
                      const double axis1[3], const double axis2[3], double urange[2],
                      double vrange[2]);

// How well a primitive fits the n points and unit normals: result[0] the mean distance of the
// points from it, result[1] the mean angle (degrees, 0 to 90) between each normal and the
// primitive's normal direction at the point, whatever the normals' orientation. A point whose
// reference direction is undefined (on a cylinder's axis, at a sphere's centre) counts 90
// degrees. Every point counts equally; n <= 0 gives (0, 0). Returns 0.
// Trace numbers: pntsEvalPlane2 29401, pntsEvalCylinder2 and pntsEvalSphere2 23027.
int pntsEvalPlane2(int n, const double* points, const double* normals, const PrimitiveDef& plane,
                   double result[2]);
int pntsEvalCylinder2(int n, const double* points, const double* normals,
                      const PrimitiveDef& cylinder, double result[2]);
int pntsEvalSphere2(int n, const double* points, const double* normals, const PrimitiveDef& sphere,
                    double result[2]);
