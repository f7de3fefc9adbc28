#pragma once
// Bezier segments and the piecewise cubic power form of B-spline curves, as the exporters write
// them into their standard-geometry files.

#include <vector>

#include "bspline/records.h"

// The piecewise cubic power form of a cubic curve. The point at t in segment k (0-based) is
// c0 + c1 s + c2 s^2 + c3 s^3 with s = t - brk[k]; the coefficients of segment k start at
// coef[12 k] in the order c0.x, c0.y, c0.z, c1.x, c1.y, c1.z, c2.x, .., c3.z.
struct PolySpline {
    int nseg = 0;              // number of segments
    std::vector<double> brk;   // nseg + 1 breakpoints
    std::vector<double> coef;  // 12 * nseg power coefficients
};

// The Bezier control points of every span of the curve: every breakpoint is inserted
// (cagdAddKnotPnt) until it occurs m times (inner) or m + 1 times (the ends). Writes the degree,
// the segment count nsgm, the point count m nsgm + 1 and the points (segment k uses points
// m k .. m k + m) into *cp (resized). Returns 0; the status of the first failing insertion (2
// when the first breakpoint occurs fewer than m + 1 times, or the degree is above 63); 3 when the
// curve is not a complete record (no degree, arrays shorter than the counts, knot count other
// than ncp + m + 1, multiplicities that do not add up to it) or an inner breakpoint occurs
// more than m times. The outputs are written only on success.
int cagdBcvToBezier(const Bcv& c, int* m, int* nseg, int* ncp, std::vector<double>* cp);

// The power form of a cubic curve: nseg = nsgm, the breakpoints, and per segment with Bezier
// points b0..b3 and length L: c0 = b0, c1 = 3 (b1 - b0) / L, c2 = 3 (b0 - 2 b1 + b2) / L^2,
// c3 = (b3 - b0 + 3 b1 - 3 b2) / L^3. Returns 0; 1 for a degree other than 3; or the status of
// cagdBcvToBezier. A failure is written as an error line; the PolySpline is changed only on
// success. Trace number 12095.
int cagdBcvToPoly(const Bcv& c, PolySpline* ps);
