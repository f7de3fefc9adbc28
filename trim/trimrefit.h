#pragma once
// The trimmed-surface refit of the optimisation stage. After binding, the trim curves of a
// surface are the bound model-space curves, which need not lie on its base surface. The refit
// rebuilds every loop of one trimmed surface on its base: it drops very short curves, measures
// how far the loop leaves the surface, replaces the curves by curves on the surface made through
// their parameter-space images, and closes the loop again by averaging its joints.
//
// When curves are dropped the loop's five attribute arrays (sense, line, node, bound, partner)
// keep the entries of the kept curves, in order, the surplus curve slots are released, so the
// curve count, the curve array and the arrays agree; the loop's parameter-space curves, which
// followed the old curve order, are released (nuv 0). The stage builds them again when asked.
//
// Tolerance pair tol: tol[0] genpara.mintol, tol[1] genpara.minang (not read).

#include "bspline/records.h"

// The refit of one trimmed surface (trace number 30155), outer loop first, then "numinlop=" and
// each inner loop in order ("ic=" with its index). Per loop: "numcv=" (its curve count), the
// curves of non-zero degree whose control polygon is at least minicrv long are kept in order
// ("numcurve="), the gap check with trimtol (srfit3CheckGapBlop), their parameter-space curves
// (srfit3GenUVlop with tol), the rebuild on the surface (srfit3GenBlopOnSurf2 with trimtol and
// tol[0]; "maxlength=" its largest accepted deviation); then the loop holds the kept curves,
// each with para its first and last breakpoint. Variant 1 rebuilds only a loop whose gap flag is
// not 0 and leaves the others exactly as they were; variant 2 rebuilds every loop and logs the
// outer loop's gap flag as "gapflg=". A loop of which no curve is kept is left as it was.
// Returns 0; 1 when the base surface has a zero degree in u or v (nothing changed); the status
// of a curve copy (the loop in hand unchanged).
int srfit3RefitTrimSurface1(double minicrv, double trimtol, const double tol[2], TrimSurface* t);
int srfit3RefitTrimSurface2(double minicrv, double trimtol, const double tol[2], TrimSurface* t);

// Gap check of n curves on s (trace number 26288). Every curve whose flag is set is sampled at
// 5 nsgm parameters t0 + j (t1 - t0) / (5 nsgm), j = 1 .. 5 nsgm (t0, t1 its first and last
// breakpoint); each sample that evaluates and projects (cagdProjPntBsfInit, cagdProjPntBsf) is
// counted, and counted off when it lies farther than tol from its foot. gaps[i] = 1 when more
// than a tenth of curve i's counted samples are off, else 0. *gapflg = 1 when more than a tenth
// of all counted samples are off, 0 otherwise, and -1 when a flagged curve has degree 0.
// Returns 0.
int srfit3CheckGapBlop(const Bsf& s, int n, const unsigned char* flag, const Bcv* curves,
                       double tol, int* gapflg, int* gaps);

// Rebuild of n model-space curves on s (trace number 26289). A curve whose model-space flag and
// parameter-space flag are both set, and whose parameter-space curve's first control point lies
// at least mintol from its control point at index nsgm, is made anew on the surface from its
// parameter-space curve (cagd2OnSrfProjBcv with trimtol, and cagd2OnSrfProjBcv2 when that
// deviation exceeds trimtol); the new curve replaces it only when its control polygon is at most
// 1.5 times as long as the old one's. *maxdev receives the largest deviation of the curves taken
// (0 when none). Then every pair of consecutive curves of non-zero degree (the last followed by
// the first) meets at the midpoint of the first's last and the second's first control point.
// Returns 0.
int srfit3GenBlopOnSurf2(const Bsf& s, double trimtol, double mintol, int n,
                         const unsigned char* uvflag, const Bcv* uvcurves,
                         const unsigned char* flag, Bcv* curves, double* maxdev);
