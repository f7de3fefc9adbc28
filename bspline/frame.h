#pragma once
// Moving a surface's control net between model coordinates and a local frame (an origin and
// three axes, normally orthonormal and right-handed, x axis first). Weights, knots and flags are
// untouched; only the ncpu * ncpv points of the net are moved (as many as the net holds). Nothing
// is allocated and no trace frame is opened.

#include "bspline/records.h"

// Model to frame: P := ((P - origin) . axis[0], (P - origin) . axis[1], (P - origin) . axis[2]).
// Returns 0 (a net without points is left as it is).
int cagdTranLcBsf(const double origin[3], const double axis[3][3], Bsf* s);

// Frame to model: P := origin + x axis[0] + y axis[1] + z axis[2]. Returns 0 (a net without
// points is left as it is).
int cagdTranGlBsf(const double origin[3], const double axis[3][3], Bsf* s);

// The point p in the frame: q = ((p - origin) . axis[0], (p - origin) . axis[1],
// (p - origin) . axis[2]).
void cagdPntToLocal(const double origin[3], const double axis[3][3], const double* p, double* q);
