#pragma once
// Reform methods for the crossing pairs of one trim loop. A reform pass (trim/curvereform.h) finds
// the confirmed crossings of a loop and hands the whole list to one method, which repairs the
// pairs one after the other: for each pair it asks a fitter (trim/crossfit.h, trim/curvedel.h)
// for new curves of the pair's run (the curves from mcurve forward to kcurve, wrapping from the
// last curve to the first) and applies the fitter's answer to the loop's working curves.
//
// The four methods differ in their fitters ("method=" names the one used):
//   31: one-curve run "cross_1curve" (nothing); longer run "smooth_curve", then "target_2curve"
//   32: one-curve run "cross_1curve" (nothing); longer run "cut_2curve", no fallback
//   33: one-curve run "cross_1curve" (nothing); longer run "delete_curve" (one end curve deleted,
//       its neighbour stretched), then "delete_all"
//   34: one-curve run "smooth_curve"; longer run "delete_curve" (the run replaced by a
//       one-segment chord at kcurve), then "delete_all"; a run covering the whole loop is skipped
// The fallback runs only when the first fitter succeeded with no entries; a fitter status other
// than 0 leaves the pair.
//
// Common arguments: surf the base surface of the trimmed surface; npair pairs (CrossPair list,
// trim/crossing.h) with their xpara (tm, tk per pair; read by method 32 only); lentol the length
// tolerance of the cutting fitter (method 32 only); tol the tolerance pair (tol[0] =
// genpara.mintol; read by methods 31, 32 and 34); ncurve the loop's curve count, inuse one flag
// per curve (1 = in the loop), curves the loop's working curves in loop order. A repaired pair
// replaces curves in place (a replaced curve counts as changed for the rest of the call) and
// clears the in-use flag of every curve it removes; the curve stays in the array for the pass to
// compact. A pair whose run holds a curve no longer in use or already changed in this call is
// skipped, so earlier pairs win. A pair that is not a run of the loop (positions outside the
// loop, numlin outside 1 .. ncurve) is skipped. *nreformed receives the number of repaired
// pairs. Trace lines per pair "ipair=", "mcurve=", "kcurve=", "numlin=", "method=", "numbuf="
// (and "numnewlin=" in method 34). Each returns 0 (trace number 26337).
#include "bspline/records.h"
#include "trim/crossfit.h"
#include "trim/crossing.h"

int srfit3ReformBlopCurve31(const Bsf& surf, int npair, const CrossPair* pairs, const double* xpara,
                            double lentol, const double tol[2], int* nreformed, int ncurve,
                            char* inuse, Bcv* curves);

int srfit3ReformBlopCurve32(const Bsf& surf, int npair, const CrossPair* pairs, const double* xpara,
                            double lentol, const double tol[2], int* nreformed, int ncurve,
                            char* inuse, Bcv* curves);

int srfit3ReformBlopCurve33(const Bsf& surf, int npair, const CrossPair* pairs, const double* xpara,
                            double lentol, const double tol[2], int* nreformed, int ncurve,
                            char* inuse, Bcv* curves);

int srfit3ReformBlopCurve34(const Bsf& surf, int npair, const CrossPair* pairs, const double* xpara,
                            double lentol, const double tol[2], int* nreformed, int ncurve,
                            char* inuse, Bcv* curves);

// The one-curve method of methods 31 to 33 (trace number 26337): a curve that crosses itself is
// left as it is; clears the buffer (numbuf 0, its size kept). Returns 0.
int srfit3FitSmoothingOneCurve(FitBuffer* buf);
