#pragma once
// The conformal line of a surface: a curve in the surface's parameter plane (points (u, v, 0))
// that starts at the centre of the parameter domain and steps forwards and backwards along
// principal-curvature directions, choosing one of the two directions at every step by a fixed
// rule; the samples are smoothed and faired into a cubic. The parameterisation of a region
// measures v from this line, so that it becomes the line v = 0.
//
// For a count m the walk has N = 4m - 3 samples numbered 0 to N - 1; the centre sample has the
// index c = 2m - 2, so that c steps of length h = (u range) / (4m - 4) lead to each end. The walk
// is not held inside the surface's parameter domain: beyond it the surface is evaluated on its
// extended end spans. (A walk stopped at the domain's border leaves a narrow surface with too
// few samples for the faired line, and the stage that needs the line would fail.)

#include "bspline/records.h"

// The unit direction (dir[0], dir[1]) in the parameter plane of the principal slope dv/du:
// (0, -1) below -100000, (0, 1) above 100000, else the unit vector of (1, slope).
void srfit3SlopeDir(double slope, double dir[2]);

// The walk of the conformal line with count m: the samples lo to hi (lo <= c <= hi) of the
// N = 4m - 3, as (u, v) pairs in uv (room for 2N doubles; entries outside lo..hi are zero),
// before smoothing; lo and hi are 0 and N - 1 on success. Returns 0; 1 when m < 2 or the surface
// has no parameter range; the status of cagdCalcFundFormBsf or cagdCalcPrincipalDir at a sample. No
// trace frame.
int srfit3WalkConformalLine(const Bsf& s, int m, double* uv, int* lo, int* hi);

// Clears *line, walks the conformal line with count m (srfit3WalkConformalLine), smooths the
// samples walked in 20 passes (each inner sample, in ascending order, becomes the mean of itself
// and its two neighbours; the ends stay) and fairs a cubic of two segments through them
// (cagdFairBcv); *line receives a deep copy of that curve. Returns 0 or the status of the first
// failing step (nothing of *line is then to be used). Trace number 26534.
int srfit3GenConformalLine(const Bsf& s, int m, Bcv* line);

// The turn of a line away from the u direction: at N = 4m - 3 parameters evenly spread over the
// line's range (the first only, when m < 2) the angle acos|x component of the unit tangent|;
// aveang = their mean, maxang = their largest (degrees; a vanishing tangent counts 90). Returns 0.
// Trace number 26534.
int srfit3CheckConformalLine(int m, const Bcv& line, double* aveang, double* maxang);
