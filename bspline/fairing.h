#pragma once
// Fair B-spline curves through ordered point sequences whose end points are fixed: the first and
// the last control point are the first and the last point, and the inner control points
// minimise the squared distances of the inner points at their chord-length parameters. There is
// no fairness term; smoothness comes from using fewer control points than points. Front ends
// choose the knot vector (uniform segments, uniform segments of a given continuity, or knots at
// the chord parameters of a coarser guide polyline), and a search finds the segment count whose
// curve meets a distance tolerance, refitting robustly when none does.
//
// Points are n triples x, y, z. Chord parameters run from 0 to the polyline length. Output
// curves: the front ends leave the caller's Bcv as it was when a check fails before the fit;
// otherwise they zero it (releasing nothing) and fill it as a polynomial curve. The caller
// passes an empty record and releases the result with cagdFreBcv.

#include "bspline/records.h"

// The ncp control points (cp, 3 * ncp doubles) of the order-k curve over the knot vector (ncp +
// k values) that interpolates the first and the last of the n points and fits the inner points
// at their parameters t[1 .. n-2] by least squares (the normal equations of the inner control
// points, banded since each couples only with those at most k - 1 away, solved in band storage by
// the elimination steps of mathSolveLinearEq2). Returns 0; 1 when n < ncp or ncp < 2 (before any
// allocation); 1 for a singular system. Trace number 12055.
int cagzFairPnt(int k, int ncp, int n, const double* pnt, const double* t, const double* knot,
                double* cp);

// The end-interpolating fair curve of degree m with nsgm uniform segments over the chord
// parameters (simple inner knots, m + nsgm control points). Checks in this order: 1 when
// n < m + nsgm; 2 when nsgm < 1; 3 when the first and the last point lie closer than 1e-10;
// 4 when m lies outside 1..63. Then returns 0 or the status of pntsCalcChordParam, cagzFairPnt,
// cagdAlcBcv or cagdSetBcv. Trace number 12055.
int cagdFairBcv(int n, const double* pnt, int m, int nsgm, Bcv* out);

// As cagdFairBcv with continuity c at the uniform breakpoints (each inner one m - c times,
// (m + 1) + (nsgm - 1)(m - c) control points). Checks in this order: 1 when n is below the
// control-point count; 2 when nsgm < 1; 3 when the first and the last point lie closer than
// 1e-10; 4 when m lies outside 1..63; 5 when c lies outside 0..m-1. Then as cagdFairBcv. Trace
// number 12055.
int cagdFairConBcv(int n, const double* pnt, int m, int c, int nsgm, Bcv* out);

// The end-interpolating fair cubic whose knots are the chord parameters of the ng guide points
// (the first and last four times, the inner ones once: ng - 1 segments, ng + 2 control points).
// The data points' chord parameters are scaled by the guide length over the data length so that
// both run over the knot range. Checks in this order: 1 when n < ng + 2; 2 when ng < 2. Then
// returns 0 or the status of pntsCalcChordParam, cagzFairPnt, cagdAlcBcv or cagdSetBcv.
int cagdFairGuideBcv(int n, const double* pnt, int ng, const double* guide, Bcv* out);

// Searches the segment count: tries cagdFairConBcv(m, c) with nsgm0, nsgm0 + 1, .. segments for
// at most ntry / 2 counts while the curve has no more control points than n; the first trial
// whose largest point distance (projection from the chord parameters) is below tol is returned.
// Otherwise the best trial is refitted robustly for at most 16 passes: the points farther than
// the median distance are replaced by their feet on the current result, refitted with the best
// count (lowered by one after a pass that does not improve, down to 2), until the working points
// lie within tol. Every improvement writes "update_maxdist=" with its distance. *found is 1 when
// a curve was returned; *maxdist is the largest distance of the input points to it (projected
// from their last parameters). The output record is zeroed first; with nothing tried it stays
// empty (found 0). Returns 0, or the status of pntsCalcChordParam. Trace number 12068.
int cagd2FairOptBcv(int n, const double* pnt, int m, int c, int nsgm0, int ntry, double tol,
                    Bcv* out, int* found, double* maxdist);
