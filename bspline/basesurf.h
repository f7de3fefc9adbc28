#pragma once
// Fitted surfaces over a local frame and refits of existing surfaces.
//
// cagdCreBaseBsf fits a surface to the points of a region by weighted least squares in the
// region's frame; a support grid sampled from a guide (a B-spline surface, or a polynomial height
// field in the same frame) keeps it well shaped where the region has no points. cagdCreFlexBsf
// updates an existing surface in the same frame by the mixed fit. cagdRefitBsf and cagdRefitBsf2
// resample a surface and fit it again with new segment counts (and degrees).
//
// A frame is an origin and three orthonormal axes (axis[0] = x axis first); points are mapped to
// local coordinates ((P - O).X, (P - O).Y, (P - O).Z) and every point's fit parameter is its local
// (x, y). Layouts per direction: degree m, continuity c, nbrk ascending breakpoints. Region points
// weigh 1.0, support points the support weight (callers pass 0.0002). Distances are those of
// cagdLsqBsfWdir, n values for the region's points only. Output surfaces are zeroed (nothing
// released), polynomial and in model coordinates; a made flag is 0 at entry and 1 when complete.
// Statuses of the fits are those of bspline/lsqsurface.h, passed up unchanged.

#include "bspline/records.h"

// The surface-guided base surface. Support grid: gu = mu (nbrku - 1), gv = mv (nbrkv - 1), each
// clamped into [16, 128] (into [24, 128] when n >= 256); (gu + 1)(gv + 1) points of the guide
// (model coordinates), sampled over urange x vrange in the frame by cagdGenGridPoint, when both
// guide degrees are non-zero (else the region's points alone are fitted). Returns 0; the status
// of cagdCopyBsf, cagdGenGridPoint or cagdLsqBsfWdir. Trace number 16102.
int cagdCreBaseBsf(int n, const double* pnt, const double origin[3], const double axis[3][3],
                   const double urange[2], const double vrange[2], double wu, double wv, int mu,
                   int cu, int mv, int cv, int nbrku, const double* brku, int nbrkv,
                   const double* brkv, double supw, const Bsf& guide, int* made, Bsf* out,
                   double* dist);

// The height-field-guided base surface: as above with gu, gv clamped into [16, 128] whatever n,
// and the support grid always made over urange x vrange from the height field (type, coef) of
// numerics/polysrf.h in the same frame: point (i, j) = (umin + j du, vmin + i dv, h), column
// index fastest. Returns 0 or the status of cagdLsqBsfWdir. Trace number 16302.
int cagdCreBaseBsf(int n, const double* pnt, const double origin[3], const double axis[3][3],
                   const double urange[2], const double vrange[2], double wu, double wv, int mu,
                   int cu, int mv, int cv, int nbrku, const double* brku, int nbrkv,
                   const double* brkv, double supw, int type, const double* coef, int* made,
                   Bsf* out, double* dist);

// Samples the guide (already in the local frame) on nv rows and nu columns, column index
// fastest, over its parameter box widened, side by side in up to 25 steps of 2 % of the span,
// until its points pass the bounds of xrange (u ends, at the middle v) and yrange (v ends, at the
// middle u). *count = nu nv. Returns 0; 4 when nu or nv is below 2; else the status of
// cagdEvalBsf (with *count 0). Trace number 16152.
int cagdGenGridPoint(const Bsf& guide, const double xrange[2], const double yrange[2], int nu,
                     int nv, int* count, double* pts);

// Refits the surface s (model coordinates) to the points and the support grid of the guide,
// which is always sampled, by cagdLsqMixBsfWdir in the frame (three fairness cells per segment
// and direction). s must have been built on the given layout. *made is the mixed fit's flag: 0
// when it kept the net, 1 or 2 when it wrote a new one. s changes only when the call returns 0
// with a non-zero flag; on every other return it is as it was. dist: n distances. Returns 0; 4
// when the support grid would be empty; the status of cagdCopyBsf, cagdGenGridPoint or
// cagdLsqMixBsfWdir. Trace number 16102.
int cagdCreFlexBsf(int n, const double* pnt, const double origin[3], const double axis[3][3],
                   const double urange[2], const double vrange[2], double wu, double wv, int mu,
                   int cu, int mv, int cv, int nbrku, const double* brku, int nbrkv,
                   const double* brkv, double supw, const Bsf& guide, int* made, Bsf* s,
                   double* dist);

// Refits src with its degrees (simple inner knots) over nsu x nsv uniform segments of its own
// parameter box, from (8 nsu + 1)(8 nsv + 1) samples, fairing weight 0.1 both ways. Returns 0;
// 1 when nsu or nsv is below 1; 6 when the net would exceed kLsqMaxNet; 3 when src has no
// breakpoints; the status of cagdEvalBsf or cagdLsqBsfWdir.
int cagdRefitBsf(const Bsf& src, int nsu, int nsv, Bsf* out);

// Refits src with degrees mu, mv (simple inner knots) over nsu x nsv uniform segments of its own
// parameter box, fitting 33 x 33 samples mapped into the frame (fairing weights wu, wv), and maps
// the result back. stat: minimum, maximum and mean of the 1089 absolute distances. Returns 0;
// 10 when nsu or nsv lies outside 1..65; 3 when src has no breakpoints; the status of
// cagdEvalBsf or cagdLsqBsfWdir.
int cagdRefitBsf2(const Bsf& src, const double origin[3], const double axis[3][3], int mu, int mv,
                  int nsu, int nsv, double wu, double wv, Bsf* out, double stat[3]);
