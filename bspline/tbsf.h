#pragma once
// Trimmed surfaces made from their parts: the assembly of a TrimSurface from the data of a base
// surface and its loops, and the transposed surface (u and v exchanged) that the orientation of a
// trimmed surface's outer loop asks for. Inputs are read, never changed or taken over; the
// outputs are fresh records the caller releases (cagdFreTbsf, cagdFreBsf).
#include "bspline/records.h"

// Zeroes *out and fills it: the base surface of degrees mu, mv from the knot vectors (nknotu and
// nknotv values; the segment counts are the numbers of distinct values less one, breakpoints and
// multiplicities derived from the knots), ncpu * ncpv control points (u fastest) and nwgtu * nwgtv
// weights (none when that product is 0); pole and periodic flags 0; the ranges upara and vpara;
// nouter and ninner; a deep copy of the outer loop when nouter is 1 and of the ninner loops of
// inner, in order. The arrays must hold what their counts say. Returns 0; the status of cagdAlcBsf
// (1 to 8); 1 from the breakpoint derivation; 9 when a knot vector is missing or decreases; 10
// when nouter is not 0 or 1, ninner is negative or inner is missing while ninner > 0; or the first
// failing loop copy. *out stays zeroed when the surface cannot be made; after a failing loop copy
// it holds the surface and the loops copied so far (the later ones zeroed), for cagdFreTbsf.
int cagdCreTbsf(int mu, int mv, int nknotu, const double* knotu, int nknotv, const double* knotv,
                int ncpu, int ncpv, const double* cp, int nwgtu, int nwgtv, const double* wgt,
                const double upara[2], const double vpara[2], int nouter, int ninner,
                const Blop& outer, const Blop* inner, TrimSurface* out);

// The transposed surface: mu' = mv, mv' = mu, the knot vectors, segment and control-point counts
// exchanged, control point (i, j) of the new net (i fastest over ncpu' = ncpv) being control point
// (j, i) of the old one, the weights likewise (one per control point). Pole and periodic flags are
// 0. src and dst may be the same record. Returns 0; the status of cagdAlcBsf (1 to 8) or of
// cagdSetBsf (1 to 5, named for the new surface's directions); 9 when the source's arrays are
// shorter than its counts. On a failure *dst is zeroed.
int cagdTransposeBsf(const Bsf& src, Bsf* dst);
