#pragma once
// Penalised least-squares fitting of B-spline curves to ordered point sequences: weighted squared
// distances of the points to the curve plus lambda times the integral of the squared second
// derivative, with a parameter correction by point projection between two solves; the basis
// functions and normal-matrix terms every least-squares fit of the kernel is built on; and three
// front ends that choose the parameters (chord lengths after thinning, or the coordinate along
// the points' main direction).
//
// Points are n triples x, y, z; weights, parameters and distances are n doubles in the same
// order. Knot vectors are clamped: a degree m curve with ncp control points has ncp + m + 1
// knots. With continuity c each inner breakpoint occurs m - c times, so a curve of nsgm
// segments has (m + 1) + (nsgm - 1)(m - c) control points. Normal matrices are dense, ncp x ncp,
// symmetric (so row and column order agree) as mathSolveLinearEq takes them.
//
// Output curves: a fit zeroes the caller's Bcv first (releasing nothing), then fills it as a
// polynomial, non-periodic curve; the caller passes an empty record and releases the result with
// cagdFreBcv. When a step after the zeroing fails the record is empty or holds a complete curve.

#include "bspline/records.h"

// The fitting span of t for order k over ncp control points: the first i from k - 1 to ncp - 1
// with knot[i] < knot[i+1] and knot[i] <= t <= knot[i+1], after clamping t into
// [knot[k-1], knot[ncp]]; -1 when none. The non-zero basis functions are i - k + 1 .. i.
int cagdFitSpan(int k, int ncp, const double* knot, double t);

// True when knot[k-1 .. ncp], the values the fitting span is looked up in, never decrease (and
// none is NaN). Then no span before the first one whose end reaches t can hold t, and the
// lookups of cagdBasisSpan bisect to that one before stepping on as cagdFitSpan does.
bool cagdKnotsAscend(int k, int ncp, const double* knot);

// The d-th derivative at t of every basis function of order k over the knot vector of ncp + k
// values, into values[0 .. ncp-1]. t is clamped into [knot[k-1], knot[ncp]]; the order-1 span is
// the first non-empty span from k - 1 up that holds t with both ends counted inside, so the left
// span wins at an inner knot and the last non-empty span at the last knot. Quotients with a
// denominator of magnitude at most 1e-100 count as 0. All values are 0 when d >= k, d < 0, the
// knot range is empty or ncp + k exceeds 2048 (the largest knot vector handled). No status.
void cagdBasisFunc(int k, int ncp, int d, const double* knot, double t, double* values);

// The d-th derivatives at t of the k basis functions of order k that can be non-zero at t, the
// functions span - k + 1 .. span of the fitting span of t (cagdFitSpan): values[j] (j = 0..k-1)
// is bit for bit what cagdBasisFunc gives for function span - k + 1 + j, found by the same
// recurrence over only the knots those functions depend on, so the cost does not grow with ncp.
// All k values are 0 where cagdBasisFunc gives zeros (d >= k, d < 0, ncp + k above 2048).
// ascending: the caller has found cagdKnotsAscend true for these knots (the span is the same,
// found by bisection). Returns the span; -1 when k < 1, ncp < 1 or no span holds t (values
// untouched).
int cagdBasisSpan(int k, int ncp, int d, const double* knot, double t, double* values,
                  bool ascending);

// Adds the data term sum_j w[j] b_j b_j^T (b_j the degree-m basis values at t[j]) of the n
// weighted parameters to the ncp x ncp matrix a, only over the rows of the basis functions that
// are non-zero at t[j]. Returns 0; 1 when nknot != ncp + m + 1 (nothing added).
int cagdLsqMatBcv(int n, const double* w, const double* t, int m, int ncp, int nknot,
                  const double* knot, double* a);

// Adds the fairness term lambda h sum_i b2_i b2_i^T to the ncp x ncp matrix a: the midpoint rule
// with ns samples s_i = lo + (i + 1/2) h, h = (hi - lo) / ns, of lambda times the integral over
// [lo, hi] of the squared second derivative (b2_i the second derivatives of the degree-m basis
// at s_i). Returns 0; 1 when nknot != ncp + m + 1 (nothing added).
int cagdLsqFairMatBcv(double lambda, int ns, double lo, double hi, int m, int ncp, int nknot,
                      const double* knot, double* a);

// The curve of degree m and continuity c over the nbrk breakpoints brk that minimises
// sum_j w_j |C(t_j) - P_j|^2 + lambda h sum_i |C''(s_i)|^2 (three midpoint samples per segment
// over [brk[0], brk[nbrk-1]]). Two passes: solve at the parameters, then project every point
// onto the curve from its parameter (cagdProjPntBcv) and take the foot parameter; the second
// curve is the result. t0 (the initial parameters) is not changed; t receives the final
// parameters and dist the distances of the points to their feet on the result. Returns 0;
// 1 when nbrk < 2 or m < 0; 4 when m lies outside 1..63; 5 when c lies outside 0..m-1; the status
// of the normal equations' solve (1 or 2 for a singular system, as mathSolveLinearEq gives them;
// the matrix is banded and solved in band storage by mathSolveBandEq), cagdAlcBcv, cagdSetBcv
// or cagdProjPntBcv. Trace number 21070.
int cagdLsqBcv(int n, const double* w, const double* pnt, const double* t0, int m, int c, int nbrk,
               const double* brk, double lambda, Bcv* out, double* dist, double* t);

// Thins and fairs the points (pntsFairLine under tol), parameterises the kept points by chord
// length, and fits them with cagdLsqBcv over nsgm uniform segments; each kept point keeps the
// weight of the input point it came from. resid receives the mean and the maximum distance over
// the kept points. Returns 0; 1 when nsgm < 1 or fewer points are kept than the curve has
// control points; or the status of pntsFairLine, pntsCalcChordParam or cagdLsqBcv. Trace
// number 12578.
int cagdLsqFairBcv(int n, const double* w, const double* pnt, int m, int c, int nsgm, double lambda,
                   double tol, Bcv* out, double resid[2]);

// Fits the points with cagdLsqBcv over nsgm uniform segments, each point parameterised by its
// coordinate (P - centre) . e1 along the main axis e1 of the points (pntsCalcAxis3D), turned to
// run from the first point towards the last. dist receives the distances. Returns 0; 2 when
// n < 2; 1 when nsgm < 1 or n is below the control-point count; or the status of pntsCalcAxis3D
// or cagdLsqBcv. Trace number 12578.
int cagd2LsqFairBcv(int n, const double* w, const double* pnt, int m, int c, int nsgm,
                    double lambda, Bcv* out, double* dist);

// As cagd2LsqFairBcv for a cubic with simple inner knots (m = 3, c = 2); the count test
// (n >= nsgm + 3 and nsgm >= 1, else 1) comes first. dist receives the distances and t the
// final parameters. Returns 0; 1; or the status of pntsCalcAxis3D or cagdLsqBcv. Trace number
// 12578.
int cagd2LsqFairBcv2(int n, const double* w, const double* pnt, int nsgm, double lambda, Bcv* out,
                     double* dist, double* t);
