#pragma once
// Sphere fit: an algebraic fit of centre and radius to the points (Pratt's fit in three
// dimensions), a frame whose pole is the mean normal, and a mapping step that measures the
// longitude and polar ranges and whether the sphere is closed about its pole. Points and normals
// are n consecutive triples; angles are in degrees.

#include "numerics/primitive.h"

// Fits the sphere form of sphere to the n points and unit normals: the sphere
// A·(x² + y² + z²) + B·x + C·y + D·z + E = 0 minimising the algebraic residual subject to
// B² + C² + D² - 4AE = 1 gives point (the centre) and radius; planar points give radius 1e10 and
// a centre 1e10 from their centroid along their plane normal (axis 2 of numerics/axes.h). The
// frame is that of pntsCalcSphereProp. *defined is 1 when a sphere was produced; 0 when the eigen
// problem gives no vector or B² + C² + D² - 4AE of that vector is not positive (the record is then
// not touched). Other fields are not touched. Returns 0; the status of the eigen routine or of
// the frame step (defined 0). Trace number 26715.
int pntsDefSphere(int n, const double* points, const double* normals, int* defined,
                  PrimitiveDef* sphere);

// The sphere frame of the n points and unit normals: axis2 the summed normals normalised (zero
// when they cancel), axis1 = axis2 × (the points' direction of largest spread), normalised,
// axis0 = axis1 × axis2, normalised: right-handed. Returns 0; 1 when n <= 0.
// Trace number 26729.
int pntsCalcSphereProp(int n, const double* points, const double* normals, double axis0[3],
                       double axis1[3], double axis2[3]);

// Maps the n points about the centre of sphere (axis0, axis1, axis2, point read) and writes
// lonmin, lonmax (the narrowest range covering the longitudes about axis2 from axis0 towards
// axis1; lonmin may be negative), closed (1 when that range spans more than 324 degrees) and
// polmin, polmax (range of the polar angle, 0 at axis2 and 180 opposite; a point at the centre
// has 90; 1e100 and -1e100 when n = 0). Returns 0. Trace number 23027.
int pntsMapSphere(int n, const double* points, PrimitiveDef* sphere);
