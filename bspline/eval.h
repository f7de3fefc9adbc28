#pragma once
// Evaluation of B-spline curves and surfaces: points and true derivatives (not divided by
// factorials) of curves up to the third order and of surfaces up to the second, unit normals
// with a search around degenerate points, fundamental forms, principal curvatures, the signed
// radius of curvature of a curve and the control-polygon lengths of surfaces and curves.
//
// Span rule: a parameter below the first breakpoint lies in span 1; otherwise in the first span s
// of 1..nsgm-1 with brk[s-1] <= t < brk[s]; otherwise in span nsgm. So the right span wins at an
// inner breakpoint, the last breakpoint lies in the last span, and parameters outside the range
// are extrapolated on the polynomial of the end span. Periodic and pole flags play no part.
//
// Rational records: the value is A/W (A itself when |W| <= 1e-10, which is also written as an
// error line under trace number 0); derivatives follow the quotient rule.
//
// Statuses shared by every curve and surface evaluator (and passed on by the routines built on
// them): 1 when a degree lies outside 1..63; 2 when a record announces weights (curve: nwgt != 0;
// surface: nwgtu * nwgtv != 0) that do not match its control points (nwgt = ncp; nwgtu = ncpu and
// nwgtv = ncpv) or are missing; 3 when its arrays are shorter than its counts or the span of the
// parameter reaches outside the knot vector or the control points (a knot vector that is not
// clamped). On a non-zero status the output vector is zero. None allocates.

#include "bspline/records.h"

// Finds the span of t and fills rows 0..n of the basis table: row k (k = 0..n) holds the k-th
// derivatives of the m + 1 basis functions N(g-m-1) .. N(g-1) of the span at positions
// k(m+1) .. k(m+1)+m (rows of an order above m are zero). basis has room for 64 (n + 1) values;
// span receives the knot index g and the span number s. The caller guarantees 1 <= m <= 63 and
// a clamped knot vector consistent with nsgm, brk and mlt. No status.
void cagdEvalCore(int m, int nsgm, const double* knot, const double* brk, const int* mlt, double t,
                  int n, double* basis, int span[2]);

// C(t), C'(t), C''(t), C'''(t) of the curve. A curve whose first and last breakpoints differ by
// less than 1e-100 gives its first control point and zero derivatives. Returns 0 or 1 to 3 as
// above.
int cagdEvalBcv(const Bcv& c, double t, double p[3]);
int cagdEvalBcvD1(const Bcv& c, double t, double d[3]);
int cagdEvalBcvD2(const Bcv& c, double t, double d[3]);
int cagdEvalBcvD3(const Bcv& c, double t, double d[3]);

// C(t) into p and C'(t) into d1 from one span search: the same values, statuses and error lines
// (the point's first) as cagdEvalBcv then cagdEvalBcvD1; on a non-zero status both are zero.
int cagdEvalBcvD01(const Bcv& c, double t, double p[3], double d1[3]);

// S, S_u, S_v, S_uu, S_uv, S_vv of the surface at uv = (u, v). Return 0 or 1 to 3 as above.
int cagdEvalBsf(const Bsf& s, const double uv[2], double p[3]);
int cagdEvalBsfDu(const Bsf& s, const double uv[2], double d[3]);
int cagdEvalBsfDv(const Bsf& s, const double uv[2], double d[3]);
int cagdEvalBsfDuu(const Bsf& s, const double uv[2], double d[3]);
int cagdEvalBsfDuv(const Bsf& s, const double uv[2], double d[3]);
int cagdEvalBsfDvv(const Bsf& s, const double uv[2], double d[3]);

// Several partial derivatives at one uv from one span search: out[q] receives the derivative of
// order orders[q][0] in u and orders[q][1] in v (each sum at most 2), the same values (and error
// lines, in list order) as the single evaluators above. Returns 0 or their common status (1 to
// 3; every output zero).
int cagdEvalBsfOrders(const Bsf& s, const double uv[2], int count, const int orders[][2],
                      double out[][3]);

// Basis rows of one parameter direction of a surface at one parameter, to be shared by the
// evaluations of a parameter grid: ok when the span lies inside the knot vector and the control
// points, first the index of its first control point in that direction, rows 0..n of the basis
// table (stride degree + 1).
struct BsfRows {
    bool ok = false;
    int first = 0;
    int n = 0;
    double basis[3 * 64];
};

// The status every evaluator gives for the record itself: 0, or 1 to 3 as above (a span outside
// the knot vector aside).
int cagdEvalBsfCheck(const Bsf& s);

// Fills rows (orders 0..n, n <= 2) of direction dir (0: u, 1: v) at t. The record must have
// passed cagdEvalBsfCheck.
void cagdEvalBsfRows(const Bsf& s, int dir, double t, int n, BsfRows* rows);

// The derivative of order nu in u, nv in v from rows of u and of v of a record that passed
// cagdEvalBsfCheck: the same value as the single evaluator at that uv. Returns 0; 3 when a span
// lies outside the knot vector or the control points, or the rows lack an order (out zero).
int cagdEvalBsfSum(const Bsf& s, const BsfRows& ru, const BsfRows& rv, int nu, int nv,
                   double out[3]);

// Several partial derivatives from rows of u and of v, as cagdEvalBsfOrders lists them: the
// same values (and error lines, in list order) as cagdEvalBsfSum of each. Returns 0; 3 when a
// span lies outside the knot vector or the control points, or the rows lack an order (every
// output zero).
int cagdEvalBsfSums(const Bsf& s, const BsfRows& ru, const BsfRows& rv, int count,
                    const int orders[][2], double out[][3]);

// Points S of count pairs of rows of a record that passed cagdEvalBsfCheck: out[q] and
// status[q] as cagdEvalBsfSum(s, *ru[q], *rv[q], 0, 0, out[q]) gives them (pairs of a
// polynomial record whose rows share their span are summed side by side).
void cagdEvalBsfPoints(const Bsf& s, int count, const BsfRows* const ru[],
                       const BsfRows* const rv[], double out[][3], int status[]);

// The unit normal S_u x S_v (of the unit tangents) at uv. At a degenerate point it steps from uv
// in 16 equal steps towards the farthest corner of the parameter range and takes the first
// normal found where the unit tangents are not nearly parallel (|cos| <= 0.97382006). Returns 0;
// the evaluator status of the first evaluation at uv; 1 when no normal is found (n is then zero).
int cagdCalcNormBsf(const Bsf& s, const double uv[2], double n[3]);

// cagdCalcNormBsf from the derivatives du = S_u, dv = S_v already evaluated at uv (the search
// around a degenerate point evaluates the surface). Returns 0 or 1 as cagdCalcNormBsf.
int cagdCalcNormBsfFrom(const Bsf& s, const double uv[2], const double du[3], const double dv[3],
                        double n[3]);

// The first fundamental form (E, F, G) and the second (L, M, N) at uv, with the unit normal of
// S_u x S_v (zero at a degenerate point, making L, M, N zero). Returns 0 or an evaluator status.
int cagdCalcFundFormBsf(const Bsf& s, const double uv[2], double form1[3], double form2[3]);

// Principal curvatures at uv: curv[0] the one of larger magnitude, curv[1] the other; frame
// (nine doubles): the unit principal direction of curv[0], the unit normal S_u x S_v, and their
// cross product; disc the discriminant of the curvature equation. Returns 0; an evaluator
// status; 1 when the normal, a tangent or the direction degenerates (outputs written before
// that point stay; curv is cleared first).
int cagdCalcCurvBsf(const Bsf& s, const double uv[2], double frame[9], double curv[2],
                    double* disc);

// Signed radius of curvature from a curve's first and second derivatives d1, d2: the curvature
// vector K = ((d1 x d2) x d1) / |d1|^4 points to the centre; radius = 1/|K| (0 when |K| <=
// 1e-100), negative when K . ref > 0; normal = K normalised (zero when K vanishes). Returns 0;
// 1 when |d1|^2 <= 1e-100 (radius 0, zero normal).
int cagdCalcCurvRadius(const double d1[3], const double d2[3], const double ref[3], double* radius,
                       double normal[3]);

// Mean control-polygon lengths of the net: uform over the ncpv rows along u, vform over the ncpu
// columns along v (a leg whose squared length is at most 1e-100 counts 0). Returns 0; 1 when the
// net is empty or shorter than its counts (both values 0). Trace number 190519.
int cagd2CalcFormPropBsf(const Bsf& s, double* uform, double* vform);

// The length of the curve's control polygon: the sum of the distances of consecutive control
// points (a leg whose squared length is at most 1e-100 counts 0); 0 for fewer than two points.
// Returns 0. Trace number 190519.
int cagd2CalcFormPropBcv(const Bcv& c, double* polylen);
