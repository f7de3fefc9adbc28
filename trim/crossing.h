#pragma once
// Self-crossings of a trim loop. A loop is a closed chain of model-space curves; after fitting,
// deformation and closing, two of its curves (or two pieces of one curve) may cross. Two tests
// find such crossings:
// - the polygon test maps the control polygons of the curves onto a plane and counts crossing
//   polygon legs (cheap, a count only);
// - the confirmed test samples the curves, maps the samples into the (u, v) plane of the base
//   surface, finds where that closed polyline crosses itself, locates each crossing on both
//   curves and keeps the crossings whose two points also meet on the surface.
//
// Curves are an array of n Bcv in loop order (positions 0 .. n-1), expected closed: the end of
// curve i meets the start of curve i + 1, the end of the last the start of the first. They are
// read and evaluated, never changed. Distances whose square is below 1e-100 count as 0.
//
// Ordering of a crossing between the scanned curve b and curve c: with dF = (c - b) mod n and
// dB = (b - c) mod n (dF = 0 and dB = n when b = c) the record is (b, c, dF + 1, 0) when
// dF <= dB, and (c, b, dB + 1, 0) otherwise: the first curve is the one from which the forward
// run to the other is shorter, the scanned curve on a tie.
#include "bspline/records.h"

// One self-crossing of a loop.
struct CrossPair {
    int mcurve = 0;  // position (loop order, from 0) of the first curve
    int kcurve = 0;  // position of the second curve (mcurve for a curve crossing itself)
    int numlin = 0;  // curves on the forward run from mcurve to kcurve, both counted
    int endflg = 0;  // 1 when the crossing lies at the shared end of mcurve and kcurve
};

// The capacity of every crossing table; the tables are arrays of this many records, and an xpara
// table holds two doubles per record: tm (parameter on mcurve) and tk (parameter on kcurve).
constexpr int kCrossTableSize = 1024;

// Polygon test (trace number 26296): runs srfit3CheckSelfInterCurve0 on a table of its own and
// gives back only the count. origin, a1, a2: the plane frame (origin and first two axes of the
// region frame). Returns 0; 1 when more than 1024 crossings were found (*xnum is then 0).
int srfit3CheckSelfInterBlop1(int n, const Bcv* curves, const double origin[3], const double a1[3],
                              const double a2[3], int* xnum);

// Polygon test proper (trace number 26338): the control-polygon legs, numbered through the curves
// in loop order, are mapped to (u, v) = ((P - origin) . a1, (P - origin) . a2); every leg j is
// tested against every leg k other than j - 1, j, j + 1 (not cyclic) for a proper crossing, so
// each crossing is recorded twice, ordered by the rule above with b the owner of leg j. Trace
// lines "nline=", "xnum=". table: kCrossTableSize records. Returns 0; 1 when a 1025th crossing
// is found (*xnum is then 0).
int srfit3CheckSelfInterCurve0(int n, const Bcv* curves, const double origin[3], const double a1[3],
                               const double a2[3], int* xnum, CrossPair* table);

// Confirmed test (trace number 26296): the raw search, then (when it found anything) the filter
// with maxlen = 1.0 and neartol = 10 tol[0] into the caller's tables of kCrossTableSize records
// (xpara: 2 doubles each). Trace lines "init_numxrs=", "numxrs4=". Returns the status of the
// filter (0 when there was nothing to filter); *numxrs4 is 0 whenever nothing was found; 1 when
// an output pointer is null.
int srfit3CheckSelfInterBlop2(int n, const Bcv* curves, const Bsf& surf, const double tol[2],
                              int* numxrs4, CrossPair* pairs, double* xpara);

// Raw search (trace number 26336): samples every curve whose control polygon is at least 1 long
// (min(trunc(L) + 1, 256) samples, its end left out), projects the samples onto surf and
// finds the proper crossings of the closed (u, v) polyline between each curve and its neighbours
// within n / 2 positions (1 when that is 0), locates each on both curves and records it by the
// ordering rule with its parameters (mcurve's first), setting its flag. Records come in the order
// curve, neighbour offset (-o .. +o), segment of the curve, segment of the neighbour. Trace lines
// "xlenwk1=", "mrate=", "krate=", "minlen=", "xlenwk2=". When a sample cannot be evaluated or
// projected, or a 1025th crossing is found, *count is 0. Tables: kCrossTableSize records each.
// Returns 0.
int srfit3CheckSelfInterCurve1(int n, const Bcv* curves, const Bsf& surf, int* count, int* flags,
                               CrossPair* pairs, double* xpara);

// Filter (trace number 26338): keeps each flagged raw record whose two points, projected onto
// surf, lie at most maxlen apart (and, for a curve crossing itself, at least neartol apart), and
// which repeats no accepted crossing (foot on mcurve or on kcurve within neartol of an accepted
// one's); sets endflg when the two curves join (last control point of mcurve within neartol of
// the first of kcurve) and a foot lies within neartol of that joint. Trace lines "ipair=",
// "xpair=", "xpara=", "len=", "bindflg=", "endflg=". Output tables hold at least rawcount
// records. Returns the status of the last projection attempted (0 when none).
int srfit3CheckSelfInterCurve4(const Bcv* curves, const Bsf& surf, int rawcount,
                               const int* rawflags, const CrossPair* rawpairs,
                               const double* rawxpara, double maxlen, double neartol, int* count,
                               CrossPair* pairs, double* xpara);
