#pragma once
// Closing and fairing the model-space curves of trim loops. The curves of a loop come from
// separate boundary lines, so consecutive curves need not meet exactly, may point the wrong way
// after repairs, and may include tiny curves or short detours. Here are the closure test and the
// closing routine that the loop repairs share, the flat-joint selection that removes detours, and
// the two loop levels of the optimisation stage: level 1 closes every open loop, level 2 drops
// tiny curves, removes detours and closes the loop again.
//
// Curve arrays are plain arrays of Bcv in loop order. The chord of a curve is the segment from
// its first to its last control point; a joint is the pair (last control point of curve k - 1,
// first control point of curve k), the predecessor of the first curve being the last. Angles are
// in degrees. Tolerance pair: tol[0] the distance tolerance (genpara.mintol); tol[1] is not read.
// A pass that replaces a loop frees its old model-space curves, stores copies of the new ones
// with para = their first and last breakpoint, and sets n3d; the attribute arrays and the
// parameter-space curves stay as they are. Loops with fewer than minnumcrv curves are never
// changed.
#include <vector>

#include "bspline/records.h"

// Closure test (trace number 26293): *open = 1 when a joint is wider than tol[0] or a curve has
// no control points, 0 otherwise (also for n <= 0). Returns 0.
int srfit3CheckCloseBlop1(int n, const Bcv* curves, const double tol[2], int* open);

// Closes the loop in place (trace number 26290). The running point starts at the end of the last
// curve nearest to an end of the first curve (of the four end-to-end distances the smallest; the
// last curve's end wins ties over its start, the first curve's start over its end). Each curve in
// order is kept when its first control point is nearer the running point than its last one (its
// last point becomes the running point), and turned round otherwise, ties included (its former
// first point becomes the running point). Then both control points of every joint move to their
// midpoint. Returns 0; 1 when a curve has degree 0, no control points, no segments or arrays
// shorter than its counts (nothing is changed then).
int srfit3SetCloseBlop(int n, Bcv* curves);

// Flat-joint selection (trace number 26328), which removes short detours from a loop: from a
// start curve (the first of the cyclic pairs (n-1, 0), (0, 1), ... whose chords are both longer
// than tol, else n - 1) the loop is walked; where the next curve turns by more than 30 degrees
// from the current one, the curves within n / 2 ahead whose start lies within tol of the current
// curve's end are candidates, the one turning least (not more than half the turn) is taken and
// the curves skipped on the way are dropped. keep (n entries) receives 1 for every curve taken.
// Trace lines "numcv=", "mcurve=", "scurve=", "len=", "theta=", "ibind=", "fixang=", "icurve=",
// "thetawk=", "*ii=", "*scurve=". Returns 0.
int srfit3FairBlop3(int n, const Bcv* curves, double tol, unsigned char* keep);

// The flat-joint selection of srfit3FairBlop3 with bloptol (trace number 26328), returning copies
// of the curves taken in the order taken (starting after the start curve) in *out (*nnew of them)
// and *change = 1 when they are fewer than n. Also logs "numcv=" after and "newnumcv=". Returns 0.
int srfit3FairBlop2(int n, const Bcv* curves, double bloptol, int* change, int* nnew,
                    std::vector<Bcv>* out);

// Drops tiny curves (trace number 26337): copies the curves whose chord is at least bloptol into
// *kept (*nkept of them; "numgap=" the number dropped); when any is kept and they are open
// (srfit3CheckCloseBlop1 with tol), logs "openflg=" 1 and closes them (srfit3SetCloseBlop).
// Returns 0, or 1 when that closing failed.
int srfit3FairBlop1(int n, const Bcv* curves, double bloptol, const double tol[2], int* nkept,
                    std::vector<Bcv>* kept);

// Loop level 1 (trace number 26337): for each flagged surface 1 .. numsurf, its outer loop and
// then its inner loops ("loop=" "Inner"): a loop of at least minnumcrv curves that is open
// ("openflg=" 1) is replaced by its closed copy. An outer loop that is too short or cannot be
// closed ends the surface's turn (its inner loops are not examined); an inner loop that cannot be
// closed is left as it was. Surfaces beyond the arrays are not touched. Returns 0.
int superReformBlop1(int numsurf, const std::vector<unsigned char>& flags, int minnumcrv,
                     const double tol[2], std::vector<TrimSurface>* tbsf);

// Loop level 2 (trace number 26337): for each flagged surface, the outer loop and then each inner
// loop ("loop=" "Inner") of at least minnumcrv curves is faired under a trace frame
// "srfit3FairBlop": tiny curves dropped (srfit3FairBlop1), and when that succeeded with at least
// minnumcrv curves, detours removed (srfit3FairBlop2) and the result closed again when it still has
// minnumcrv curves. A changed loop is replaced ("*fair_blop=" surface or "*fair_ic=" inner index,
// "numcv=", "newnumcv="). A failed closing leaves the loop unchanged; a too short or failed outer
// loop ends the surface's turn. Returns the status of the last loop fairing that ran (0 when it
// succeeded, 1 when its closing failed).
int superReformBlop2(int numsurf, const std::vector<unsigned char>& flags, int minnumcrv,
                     double bloptol, const double tol[2], std::vector<TrimSurface>* tbsf);
