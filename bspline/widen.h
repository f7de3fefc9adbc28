#pragma once
// Widening of the parameter domain of B-spline surfaces: gives a fitted surface room beyond the
// points it was fitted to by extending it, along its end-span polynomials, by a factor of its
// span at each end (1.5 after a classification fit: the span becomes four times as long; 0.02
// after a deformation: it grows by 4 %).

#include "bspline/records.h"

// Widens surface s by the factor f: with [umin, umax] and [vmin, vmax] its first and last
// breakpoints, du = (umax - umin) f and dv = (vmax - vmin) f, the surface is extended in place to
// [umin - du, umax + du] x [vmin - dv, vmax + dv] (cagdExpandBsf; an end that moves by no more
// than 1e-15 stays, so f = 0 leaves the surface as it is). The caller passes a polynomial
// surface. Returns the status of cagdExpandBsf (0 on success; the surface is unchanged
// otherwise; 9 also when its breakpoints are missing). Trace number 16327.
int srfitOneExpandBaseSurf(double f, Bsf* s);

// Widens by the factor f, in the order 1 to n, every surface i whose flag flags[i] is not 0 and
// which is polynomial (nwgtu × nwgtv <= 0); rational surfaces and unflagged ones are left as they
// are. flags and surfaces are tables of n + 1 entries numbered from 1 (entry 0 unused). A surface
// whose widening fails stays unchanged. Returns 0. Trace number 26327.
int srfitExpandBaseSurf(double f, int n, const int* flags, Bsf* surfaces);
