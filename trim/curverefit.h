#pragma once
// Refitting trim curves onto their base surfaces. A trim curve should lie on its base surface
// within genpara.maxtol. The curves of every loop are sampled, the samples are measured against
// the base surface, and a surface whose curves stray is repaired on a copy: the loop's joints are
// pulled onto the surface, the curves at moved joints are stretched onto them and then refitted
// through their samples' foot points on the surface. The copy replaces the surface only when its
// largest deviation is smaller than before.
//
// Samples of a curve: the 8 nsgm + 1 parameters t0 + l (t1 - t0) / (8 nsgm), l = 0 .. 8 nsgm, over
// its whole breakpoint range t0 .. t1; the common end points of consecutive curves appear twice.
// Tolerance pair: tol[0] = genpara.mintol, tol[1] = genpara.minang (not read). Surface flags and
// the TrimSurface array are numbered from 1; entries beyond the arrays are not touched.

#include <vector>

#include "bspline/records.h"
#include "runtime/params.h"

// Capacity of the sample buffer of the refit pass: 163840 points.
inline constexpr int kTrimCurveSampleCapacity = 0x28000;

// The refit pass (trace number 26225): logs "maxtol=", then for every flagged surface whose base
// surface has non-zero degrees and segment counts and which has an outer loop, samples its
// trim curves (at most 163840 points) and measures them; when the largest deviation g exceeds
// maxtol it logs "*isurf=", "numbp=", "***warning6=" "nonfit_curve", "bpxerror=" (mean, max),
// builds a repaired copy (srfit3RefitTrimCurve) and, when that changed something, measures it
// ("bperror3="); a copy whose largest deviation is below g replaces the surface ("***change6"
// "new_curve", then "bpxerror=" of the replaced surface). Returns 0.
int superRefitTrimCurve(const GenParam& gen, int numsurf, const std::vector<unsigned char>& flags,
                        std::vector<TrimSurface>* tbsf);

// Samples the model-space curves of the outer loop (when present) and then of every inner loop,
// in loop order, into pnt (room for capacity points, x y z each); *count is the number written.
// A failed evaluation adds no point; sampling stops when the buffer is full. Trace number 26225.
// Returns 0.
int srfit3ReformInitCurveData(const TrimSurface& t, int capacity, int* count, double* pnt);

// Deviation of n points from the surface (trace number 26225): every max(1, n div 256)-th point,
// from the first, is projected (cagdProjPntBsfInit, cagdProjPntBsf); dev receives the mean and
// the largest distance of those that project, {0, 0} when none does. Returns 0.
int superCheckTrimCurve(const Bsf& s, int n, const double* pnt, double dev[2]);

// Repaired copy of one trimmed surface (trace number 26990): logs "maxtol=", then per loop, the
// outer one first ("ic=" before each inner loop), refits a copy of its curves (srfit3RefitBlop),
// logs "chgflg=", "aveerr=", "maxerr=" and stores them back into the copy with para = their
// first and last breakpoint (the parameter-space curves are left as they are). *change = 1 when
// a curve changed and no curve's mean error exceeds 10 tol[0], else 0. *out is overwritten
// (initialised and made a deep copy of t); the caller releases it in every case.
// Returns 0; the status of cagdCopyTbsf.
int srfit3RefitTrimCurve(const TrimSurface& t, double maxtol, const double tol[2], int* change,
                         TrimSurface* out);

// Refit of the n curves of one loop on the surface (trace number 26990). A curve's start point
// (first control point) whose foot on the surface lies maxtol or farther away moves to the foot;
// a start point that does not project stays. Every curve whose start or whose successor's start
// moved is stretched onto the joints (cagd2SimilarBcv; chg 1), then refitted through the foot
// points of its 8 nsgm + 1 samples (cagd2LsqFairBcv, cubic, C2, its own segment count, fairing
// weight 10; chg 2, meanerr and maxerr from the fit's point errors). Samples that do not
// project are left out of the fit; a fit that fails leaves the stretched curve (chg 1), a
// stretch that fails the original (chg 0). chg, meanerr, maxerr: n entries each. Returns 0.
int srfit3RefitBlop(const Bsf& s, double maxtol, int n, int* chg, Bcv* curves, double* meanerr,
                    double* maxerr);
