#pragma once
// Checks of a boundary loop's model-space curves before a trimmed surface is built from it:
// sizes, curve lengths and joint gaps; adjacent curves folding back across each other near their
// common joint; and the loop's centre, mean normal and enclosed area. The joint check rests on
// two curve routines: the closest approach of two curve pieces by sampling, confirmed by an
// intersection of the two curves in a coordinate plane found by damped Newton steps.
//
// Loops are read, never changed; only their model-space curves (tbcv) with their used parameter
// ranges (para) are looked at. Tolerance pair: tol[0] a distance, tol[1] a parallel tolerance.
// Plane codes: 1 or 4 the xy plane, 2 or 5 the yz plane, 3 or 6 the zx plane.
// Evaluation statuses (1 to 3, bspline/eval.h) are passed up at once.
#include "bspline/records.h"

// Validates the loop; the first failing test gives the result: 1 when close is neither 0 nor 1,
// n3d lies outside 1..4096 or the loop holds fewer curves than n3d; 2 when a curve's degree lies
// outside 0..256, its ncp outside 1..4096, its nsgm or nknot outside 0..4096 or its control
// points are fewer than ncp; 3 when a curve's first and last control points lie closer than
// tol[0]; 4 when a joint gap (last control point of a curve to the first of the next, the last
// curve preceding the first whatever close says) exceeds tol[0]; otherwise 0.
int cagdCheckBlop(const Blop& loop, const double tol[2]);

// Looks for a curve whose first half (less its first hundredth) crosses the second half (less
// its last hundredth) of the curve before it, closer than the larger of the two hundredth steps
// (cagdCalcNearPairBcv). *flag = 1 and *index = that curve at the first such joint; otherwise
// flag 0 and index -1 (always so for fewer than 3 curves). Returns 0; 1 when the loop holds fewer
// curves than n3d; or the first failing evaluation's or search's status.
int cagdCheckJointBlop(const Blop& loop, const double tol[2], int* flag, int* index);

// The centre (mean of points sampled about five per curve, in proportion to the curves' chords),
// the enclosed area |N| / 2 and the unit normal of N, N the sum of the cross products of
// consecutive samples about the centre (anticlockwise seen from the normal's tip). Returns 0;
// 4 when every chord vanishes (centre = mean of the curve starts, area 0, zero normal); 5 when
// n3d < 1 or the loop holds fewer curves (all zero); or the first failing evaluation's status.
int cagdCalcPropBlop(const Blop& loop, double centre[3], double* area, double normal[3]);

// Closest approach of curve a on [ra[0], ra[1]] and curve b on [rb[0], rb[1]]: inner samples of
// both pieces (128 sampling steps shared in proportion to their chords) are compared; the
// closest pair below threshold starts cagzXrsPairBcv over both whole curves. *found = 1 when
// that finds a crossing inside both intervals; *r and *s receive the crossing's (or the start
// pair's) parameters. Pieces of zero total length, or a piece a shorter than 1/127 of the whole,
// give found 0 without sampling. Returns 0 or the first failing status.
int cagdCalcNearPairBcv(const Bcv& a, const double ra[2], const Bcv& b, const double rb[2],
                        double threshold, const double tol[2], int* found, double* r, double* s);

// Intersection of curves a and b in the coordinate plane of code plane by at most 16 damped
// Newton passes from (r0, s0), with ranges ra of a and rb of b (parameters leaving a range by
// more than 10 tol[0] are set back to its nearer end; nearly parallel tangents, |1 - |cos|| <
// tol[1], are nudged by a thousandth of the ranges). *found = 1 when the plane distance fell
// below 0.1 tol[0] (or below tol[0] at the last pass) with r and s within tol[0] of their ranges.
// *r, *s receive the parameters, pa and pb the last evaluated points. Returns 0 (also when
// nothing is found); -1 for a plane code outside 1..6 (found 0, r = s = 0); 1 for a singular
// Newton system; or an evaluation status (found 0, r and s the current parameters). Trace lines
// "minmaxR=", "minmaxS=", "initR=", "initS=", "dis=", "pallel=", "nflag=", "parfr=", "parfs=".
// Trace number 190502.
int cagzXrsPairBcv(int plane, const Bcv& a, const Bcv& b, const double ra[2], const double rb[2],
                   double r0, double s0, const double tol[2], int* found, double* r, double* s,
                   double pa[3], double pb[3]);
