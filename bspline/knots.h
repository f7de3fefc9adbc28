#pragma once
// Structural edits of control polygons, curves and surfaces: knot insertion (Boehm), moving the
// start of a parameter range while keeping the end polynomial, turning the parameter direction
// round, and the knot vectors and breakpoints the fitting routines are built on.
//
// Control polygons are arrays of points (x, y, z consecutive) with their counts; the polygon
// routines work in place on arrays the caller sized with room for the result. Surface nets are
// u-fastest (bspline/records.h). Only cagdBrkptUniform writes the trace log (its frame only).

#include "bspline/records.h"

// Inserts the knot t once into the control polygon of order k (degree k - 1) with *ncp points
// (cp, 3 * *ncp doubles) and the knot vector of *nknot values (knot): the span r is the first
// index with knot[r] <= t < knot[r+1]; the points up to r - k + 1 stay, points r - k + 2 .. r
// become the Boehm combinations of their neighbours, the later points and knots move up by one,
// and both counts grow by 1. cp needs room for *ncp + 1 points and knot for *nknot + 1 values.
// Returns 0; 1 when t lies below the first or above the last knot; 2 when no span of the part of
// the knot vector where an order-k knot can be inserted holds t (r < k - 1 or r >= *nknot - k,
// which includes t equal to the last knot), or k lies outside 1..64 or *nknot != *ncp + k.
// Nothing changes on a non-zero status.
int cagdAddKnotPnt(double t, int k, int* ncp, double* cp, int* nknot, double* knot);

// Inserts the nu knots uval (in order, into the u knot vector) and the nv knots vval (into the v
// knot vector) into the surface without changing its shape: every row of the net is refined in
// u, then every column of the result in v. A rational surface is refined in homogeneous
// coordinates and keeps its weights; the four flags are kept. The surface is rebuilt (counts,
// breakpoints and multiplicities grow) only when everything succeeded. Returns 0; 1 or 2 from a
// failing u insertion (status of cagdAddKnotPnt) or when a row does not end with ncpu + nu
// points; the status of a failing v insertion, 2 when a column does not end with ncpv + nv
// points; 9 when the surface is not a complete record (degree outside 1..63, arrays shorter
// than the counts, weight counts other than the net's). On a non-zero status the surface is
// unchanged.
int cagdAddKnotBsf(int nu, const double* uval, int nv, const double* vval, Bsf* s);

// Moves the start of the parameter range of a control polygon of order k by d (d > 0 extends the
// range to knot[k-1] - d, d < 0 cuts it back) while keeping the polynomial of the first span.
// The first k knots must be equal; only the first k points and knots k .. 2k - 2 are read, and
// the first k points and knots are rewritten. Returns 0; 1 when k < 1 or the new start would not
// lie before knot k (a cut past the first span); nothing changes then.
int cagdExpandPnt(double d, int k, double* knot, double* cp);

// Turns the polygon of ncp points and its knot vector of nknot values round: both are put in the
// opposite order and the knots are negated, so a range [a, b] becomes [-b, -a] and the point at
// t becomes the point at -t. Returns 0.
int cagdFlipPnt(int ncp, double* cp, int nknot, double* knot);

// Extends or shrinks the surface to the u range urange and the v range vrange, keeping the
// polynomials of the end spans: an end that moves by more than 1e-15 is moved row by row (u) or
// column by column (v), the far end by turning the polygons round. The result keeps the degrees
// and the counts; only the end knots and the points of the end spans change. It is polynomial
// with the four flags cleared; a rational surface whose weights are all equal becomes the same
// polynomial surface. The result is built aside and replaces the surface only on success.
// Returns 0; 9 when the surface is not a complete record (as cagdAddKnotBsf); 10 when it is
// rational with weights that are not all equal (it is not changed: dropping them would change
// its shape); 11 when a shrink reaches past the first or last span of a direction; or the status
// of cagdAlcBsf or cagdSetBsf. On a non-zero status the surface is unchanged.
int cagdExpandBsf(const double urange[2], const double vrange[2], Bsf* s);

// The curve with the opposite parameter direction: breakpoints -brk[nsgm-i], multiplicities,
// control points and weights in the opposite order, knots -knot[nknot-1-j]; m, the counts, nwgt
// and period are copied. The result lies on [-brk[nsgm], -brk[0]] and passes the same points in
// the opposite order. src and dst may be the same record. Returns 0; the status of cagdAlcBcv
// (dst zeroed); 5 when the source's arrays are shorter than its counts (dst zeroed).
int cagdFlipBcv(const Bcv& src, Bcv* dst);

// Uniform breakpoints for a surface over the parameter rectangle urange x vrange, per direction
// from the curvature (curv[0] for u, curv[1] for v), the tolerance, the degree, the range length
// and the bounds of the breakpoint count (cmin .. cmax): the segment count is the smaller of
// 1 + trunc(L/2) and 1 + trunc(L / (r 0.05 tol degree) * ((cmin + cmax) / 2)) clamped to
// cmin - 1 .. cmax - 1 (r = 1/|curv|, 10000 below 1e-4 and 0.1 above 10), then a direction whose
// segments are more than four times longer than the other's is refined (kept within its
// bounds). Counts are formed in double and clamped before conversion; every direction gets at
// least one segment (a zero-length range exactly one) and no balancing is done against a
// zero-length direction. Writes *nbrku breakpoints umin + i Lu/nu (i = 0..nu) into brku, likewise
// v; each array needs room for max(cmax, 2) values. Returns 0. Trace number 16102.
int cagdBrkptUniform(const double curv[2], double tol, int mu, int mv, const double urange[2],
                     const double vrange[2], int cminu, int cmaxu, int* nbrku, double* brku,
                     int cminv, int cmaxv, int* nbrkv, double* brkv);

// A clamped uniform knot vector over the first and last of the n parameters: the first k times,
// the nseg - 1 values first + i (last - first) / nseg (i = 1 .. nseg - 1; none when nseg <= 1),
// the last k times. *nknot = 2k + nseg - 1 (2k when nseg <= 1). Only params[0] and params[n-1]
// are read. Returns 0; 1 when n < 1 or k < 1 (nothing written, *nknot = 0).
int cagdBrkptToKnot2(int k, int nseg, int n, const double* params, int* nknot, double* knot);

// A cubic knot vector with every inner parameter as a knot: params[0] four times, params[1] ..
// params[n-2], params[n-1] four times. *nknot = n + 6 (8 when n <= 2). Returns 0; 1 when n < 1
// (nothing written, *nknot = 0).
int cagdGenCubicKnot(int n, const double* params, int* nknot, double* knot);
