#pragma once
// Refitting the crossing run of a trim loop. The reform methods find two curves of a loop that
// cross and ask a fitter for replacement curves of the run from the first crossing curve
// (mcurve) forward to the second (kcurve). Here are the crossing test the fitters accept their
// results by, which works in the (u, v) plane of the loop's base surface (two trim curves cross
// when their images on the surface cross), and three fitters: cutting the run at the crossing,
// smoothing its two end curves, and blending them towards straight or mirrored targets.
//
// Curves: ncurve Bcv in loop order, read and never changed. Surface: the trimmed surface's base.
// Tolerance pair: tol[0] = genpara.mintol (tol[1] is not read); every least-squares fit here
// fairs under 10 tol[0]. Lengths are in model units. A sample whose evaluation or projection
// onto the surface fails is left out (the crossing test's polylines and the fitters' point sets
// run through the remaining samples).
//
// Result buffer: the caller's FitBuffer. Every fitter first clears it to ncurve empty entries and
// numbuf 0. On success it holds numlin entries in run order: entry i belongs to loop curve
// (mcurve + i) mod ncurve (its index); keep 1 carries the curve that replaces that loop curve,
// keep 0 carries no curve and removes the loop curve from the loop. The curves belong to the
// caller, who releases them (srfit3ClearFitBuffer does).
//
// Every fitter returns kFitBadRun when the curves, the pair or the buffer are missing, or the
// pair is not a run of the loop (mcurve, kcurve outside 0 .. ncurve-1, numlin outside
// 1 .. ncurve, or kcurve != (mcurve + numlin - 1) mod ncurve).
#include <vector>

#include "bspline/records.h"
#include "trim/crossing.h"

// The fitters' answer to a reform method.
struct FitBuffer {
    std::vector<char> keep;  // per entry: 1 replace the loop curve by curve[i], 0 remove it
    std::vector<int> index;  // per entry: the loop curve it belongs to
    std::vector<Bcv> curve;  // per entry: the new curve (empty when keep is 0)
    int numbuf = 0;          // entries written
};

// Status of a fitter called with a run that does not fit the loop.
constexpr int kFitBadRun = 9;

// Sizes the buffer to ncurve (at least 0) cleared entries, releasing its curves; numbuf 0.
void srfit3ClearFitBuffer(int ncurve, FitBuffer* buf);

// Whether pair is a run of a loop of ncurve curves (see above).
bool srfit3IsFitRun(int ncurve, const Bcv* curves, const CrossPair* pair, const FitBuffer* buf);

// Crossing test (trace number 26336): each curve becomes the (u, v) polyline of its feet on surf
// at n + 1 evenly spread parameters, n = 1 for a control polygon shorter than 1, else
// min(trunc(L) + 1, 256); *count receives the number of properly crossing segment pairs (one of
// each polyline). When c1's first control point meets c2's last (within 1e-10) the pair (first
// segment of c1, last of c2) is left out, otherwise when c1's last meets c2's first the pair
// (last of c1, first of c2). The same curve twice counts its own crossings twice. Returns 0.
int srfit3CheckXross2Curves(const Bcv& c1, const Bcv& c2, const Bsf& surf, int* count);

// Cutting fitter (trace number 26337): cuts the run at the crossing (xpara: tm on mcurve, tk on
// kcurve). When the crossing's two feet on surf lie more than lentol apart, no entries. mcurve
// keeps its part before tm and kcurve its part after tk, each refitted on the surface; a part
// shorter than lentol in parameter leaves the loop, as do the curves between. When both new
// parts exist and cross, no entries. Trace lines "len_con=", "len=", "xrsflg=",
// "newmcrvwk.mp=", "newkcrvwk.mp=". For numlin 1 the kcurve entry is written last and is the
// one kept. Returns 0; kFitBadRun; or the status of the evaluation, projection or fit that
// failed (no entries then).
int srfit3FitCuttingCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                          const double xpara[2], double lentol, const double tol[2],
                          FitBuffer* buf);

// Smoothing fitter (trace number 26337): up to five attempts smooth the samples of mcurve and of
// kcurve once more (pntsFairPolyline3), refit them, project them onto surf and pin their ends;
// the first attempt whose two curves do not cross (srfit3CheckXross2Curves) writes mcurve's
// and kcurve's new curves and removes the curves between. Trace lines "loop=", "xrsflg=".
// Returns 0 (no entries when every attempt fails or crosses); kFitBadRun.
int srfit3FitSmoothingCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                            const double tol[2], FitBuffer* buf);

// Target fitter (trace number 26337): chooses targets (srfit3FitInitTargetCurve), then up to five
// attempts blend mcurve and kcurve towards them with weights 1, 0.75, 0.5, 0.25, 0 on the input
// curves, project the blends onto surf and pin their ends; the first pair that does not cross
// is written as the smoothing fitter does. Trace lines "targetflg=", "xrsflg=". Returns 0 (no
// entries when no target pair exists or every attempt crosses); kFitBadRun; or the status of
// the target choice.
int srfit3FitTargetCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                         FitBuffer* buf);

// Target choice (trace number 26337): builds the chords Lm, Lk and the mirrored curves Mm, Mk of m
// and k on surf (ends pinned), then tests the pairs (Lm, Lk), (m, Lk), (Lm, k), (Lm, Mk),
// (Mm, Lk), (m, Mk), (Mm, k), (Mm, Mk) in this order ("xrsflg1=" .. "xrsflg8="); the first pair
// that does not cross gives *targetflg 1 .. 8 and deep copies in *tm and *tk. *targetflg is 0
// (no targets) when every pair crosses. Returns 0, or the first kernel status of building the
// candidates (*targetflg 0).
int srfit3FitInitTargetCurve(const Bcv& m, const Bcv& k, const Bsf& surf, int* targetflg, Bcv* tm,
                             Bcv* tk);
