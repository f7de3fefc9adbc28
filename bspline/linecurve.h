#pragma once
// Small curve constructors and control-polygon edits: straight cubics between two points, the
// near-straight cubic of a point run, moving a curve's end points while keeping its shape, the
// blend of two control polygons, the mirror of a curve across its chord, and the fair curve of a
// noisy polyline with a straight line as its fallback.
//
// Points are three doubles. Straight cubics run over [0, L], L the distance of their end points
// (0 when its square is at most 1e-100), with clamped knots. Every routine fills a caller's
// record that is empty on entry (it is zeroed or overwritten by a fresh deep copy); the caller
// releases it with cagdFreBcv. A constructor whose setting fails leaves the record empty.
#include "bspline/records.h"

// The one-segment straight cubic from p0 to p1: knots 0,0,0,0,L,L,L,L, control points p0,
// (2 p0 + p1)/3, (p0 + 2 p1)/3, p1. Returns 0 or the status of cagdAlcBcv / cagdSetBcv (5 when
// the points coincide: a knot vector of zeros is not clamped).
int cagdCreLineBcv(const double p0[3], const double p1[3], Bcv* out);

// The straight cubic from p0 to p1 with nsgm uniform segments (inner knots i L / nsgm) and
// nsgm + 3 control points evenly spaced along the chord (spacing L / (nsgm + 2)). Returns 0 or
// the status of cagdAlcBcv (2 for -2 <= nsgm <= 0, 1 below) / cagdSetBcv.
int cagdCreLineBcv2(const double p0[3], const double p1[3], int nsgm, Bcv* out);

// The one-segment cubic over [0, L] from the first to the last of the n points, its inner control
// points at M -/+ (L/6) d (M the mean of the points, d the unit direction first to last).
// Returns 0; 1 when n < 1; or the status of cagdAlcBcv / cagdSetBcv.
int cagdFitLineBcv(int n, const double* pnt, Bcv* out);

// A deep copy of c whose control polygon runs from p0 to p1: each leg keeps its direction and
// length up to its share of the chord change, in proportion to its length. A polygon of zero
// length is translated by the start shift and takes the chord change linearly by index.
// Degree, knots and weights stay. Returns 0 or the status of cagdCopyBcv (1 for an empty curve).
// Trace number 190541.
int cagd2SimilarBcv(const Bcv& c, const double p0[3], const double p1[3], Bcv* out);

// The same edit in place on *c. Returns 0 or the status of cagdCopyBcv (the curve is then
// unchanged). Trace number 190541.
int cagd2SimilarBcv2(const double p0[3], const double p1[3], Bcv* c);

// A deep copy of a whose control point i becomes (1 - t) b_i + t a_i. Returns 0; 1 when the
// degrees differ; 2 when the control-point counts differ (out untouched); or the status of
// cagdCopyBcv. Trace number 190541.
int cagd2BlendPairBcv(const Bcv& a, const Bcv& b, double t, Bcv* out);

// A deep copy of c whose inner control points are turned half round the chord line (p becomes
// 2 f - p, f its foot on the line through the first and the last control point). Returns 0;
// 1 when the chord is shorter than 1e-10 (the copy is unchanged); or the status of cagdCopyBcv.
// Trace number 190541.
int cagd2MirrorBcv(const Bcv& c, Bcv* out);

// A fair curve of degree m with nsgm segments through the polyline of n points: spikes are
// smoothed away one at a time (threshold x times the mean segment length), the smoothed polyline
// is thinned and faired under tol[0] (pntsFairPolyline) and fitted with cagdFairBcv; when the
// ends lie closer than tol[0], when fewer than 4 points remain or when the fit fails, the
// straight cubic between the ends is made instead. Trace lines "dist=", "ncp=", "*ncp=",
// "numpnt=", "*numpnt=", "retn=". Returns 0; 1 when n < 2 or tol is null; the status of
// pntsSmoothPolyline or pntsFairPolyline; or the status of the straight line. Trace number
// 12055.
int cagdFairPolyBcv(int n, const double* pnt, double x, int m, int nsgm, const double* tol,
                    Bcv* out);
