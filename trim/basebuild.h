#pragma once
// Candidate base surfaces for the base-surface check-and-repair passes. Every builder fits a
// B-spline surface over the region frame to the region's base points (and, all but
// srfit3CreBaseSurface2, also to its loop samples; the fit points are the base points followed
// by the loop samples) with the kernel's bounded-surface fits (bspline/boundsurf.h) and fixed
// degrees, segment counts and weights. Three builders make one fit (or two); three run a graded
// sequence of fits and keep the candidate that best lowers the base rate (trim/basecheck.h)
// while fitting the points closely enough. A builder never touches a trimmed surface.
//
// Common arguments: points are x y z triples; origin and axis are the region frame (the first
// twelve doubles of the region's RegionProp: origin, then the x, y and z axes); widen is the
// widening rate handed unchanged to every kernel fit (the passes give genpara.widerate - 1).
// Results: the status, *flag = 1 when *out holds a surface for the pass to consider, and *out,
// zeroed on entry; the caller releases *out whatever the flag. A non-zero status of a kernel fit
// ends a builder with that status (the flag and *out keep what was accepted before); a kernel fit
// that makes no surface ends it with 0.

#include "bspline/records.h"

// One fit of the fit points (trace number 26332): cagd2CreBoundBsf2, degrees 3, 3, segments 2, 2,
// fairing weights 1, 1, grid weight 0.001; *flag is the made flag. Returns 0 or the fit's status.
int srfit3CreInitBoundSurface(int count1, const double* pnt1, int count2, const double* pnt2,
                              const double origin[3], const double axis[3][3], double widen,
                              int* flag, Bsf* out);

// One fit of the fit points from the start surface (trace number 26332): cagd2CreBoundBsf3 with
// its degrees and its segment counts lowered together by 1 at most min(nsgmu, nsgmv) - 2 times
// while 16 u v >= count1; fairing weights 1, 1, grid weight 0.001; *flag is the made flag.
// Returns 0 or the fit's status.
int srfit3CreBoundSurface(const Bsf& start, int count1, const double* pnt1, int count2,
                          const double* pnt2, const double origin[3], const double axis[3][3],
                          double widen, int* flag, Bsf* out);

// Two fits of the base points alone (trace number 26332) with the start surface's degrees and
// its segment counts raised together by 1 at most 8 times while 16 u v <= count: cagd2CreBoundBsf2
// (fairing weights 10, 10) into *out, then cagd2CreBoundBsf3 from that result (weights 1, 1),
// grid weight 0.01 both; the second result replaces *out when its mean distance is smaller.
// *flag is the made flag of the second fit (0 when the first makes nothing). Returns 0 or the
// status of a fit.
int srfit3CreBaseSurface2(const Bsf& start, int count, const double* pnt, const double origin[3],
                          const double axis[3][3], double widen, int* flag, Bsf* out);

// Graded sequence with a plane (trace number 26225). Nothing for count1 = 0. The plane of the
// fit points (cagd2CreBoundBsf0) is accepted when tol > its mean distance. Then, while the best
// rate (from rate0) is at least normalrate and count1 reaches 0, 128, 256, 512, the stages fit
// degrees 2, 2 with 1 x 1 segments, then 3, 3 with 1 x 1, 2 x 2, 4 x 4 segments
// (cagd2CreBoundBsf2, fairing weights 100, 100, grid weight 0.001), log the candidate's base rate
// r as "baserate1=" .. "baserate4=" and accept it when best > r and tol > its mean (best = r).
// Returns 0 or the status of a fit.
int srfit3CreHardBoundSurface(int count1, const double* pnt1, int count2, const double* pnt2,
                              const double origin[3], const double axis[3][3], double rate0,
                              double tol, double normalrate, double widen, int* flag, Bsf* out);

// Graded sequence from the start surface (trace number 26225). Nothing for count1 = 0. Six
// stages of cagd2CreBoundBsf3 with the start surface's degrees: its segment counts with fairing
// weights 10, 100, 1000, then twice its segment counts with the same weights; grid weight 0.001.
// Each logs the candidate's base rate r ("baserate1=" .. "baserate6=") and accepts it when
// best > r and tol > its mean distance (best from rate0, lowered to r). A stage after the first
// runs only while best >= normalrate, stage 4 also only when count1 >= 256. Returns 0 or the
// status of a fit.
int srfit3CreOptmzBoundSurface(const Bsf& start, int count1, const double* pnt1, int count2,
                               const double* pnt2, const double origin[3], const double axis[3][3],
                               double rate0, double tol, double normalrate, double widen, int* flag,
                               Bsf* out);

// Graded sequence with largest distances (trace number 26225). Nothing for count1 = 0. Six
// stages of cagd2CreBoundBsf4 with the start surface's degrees: its segment counts with fairing
// weights 5, 1, 0.2, then twice its segment counts with the same weights; grid weight 0.001.
// Each logs the candidate's base rate r ("baserate1=" .. "baserate6=") and accepts it when
// max(rate0, normalrate) > r and the mean bar (from meantol, lowered to the accepted mean) is
// above its mean distance. A stage after the first runs only while the previous candidate's
// largest distance is at least maxtol. Returns 0 or the status of a fit.
int srfit3CreOptmzBoundSurface2(const Bsf& start, int count1, const double* pnt1, int count2,
                                const double* pnt2, const double origin[3], const double axis[3][3],
                                double meantol, double maxtol, double rate0, double normalrate,
                                double widen, int* flag, Bsf* out);
