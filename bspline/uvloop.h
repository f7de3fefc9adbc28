#pragma once
// Curves between model space and a surface's parameter plane: the parameter-space loops of a
// trimmed surface made from its model-space loops (neighbouring curves meeting exactly, so every
// loop closes in the parameter plane), the parameter-space curve of one model-space curve, the
// model-space curve that follows a parameter-space curve over the surface, and the refit of a
// model-space curve onto the surface.
//
// Parameter-space curves hold (u, v, 0) control points; a parameter-space LoopCurve has para =
// its first and last breakpoint. Output curves are zeroed first (releasing nothing) and hold a
// complete curve or nothing when the routine returns; the caller releases them with cagdFreBcv.
// Evaluation and projection statuses (bspline/eval.h, bspline/project.h) and fitting statuses
// (bspline/fairing.h) are passed up unchanged unless a routine says otherwise.
#include "bspline/records.h"

// Builds the uv curves of the outer loop (when nouter is 1) and of every inner loop of t from
// their model-space curves with cagdGenUVbcv, both ends fixed: curve i runs from the surface
// parameters of its own start point to those of the next curve's start (the last curve ends where
// the first starts), so each loop closes; tol[0] is their tolerance. The first failure ends the
// routine; the loop in hand then keeps, in uv and nuv, the curves built so far. Returns 0; 1
// when tol is null or t has fewer inner loops than ninner; or the first failing status.
int cagdGenUVlop(TrimSurface* t, const double* tol);

// The parameter-space curve of the model-space loop curve lc on s: 16 samples per span in use
// (at most 512) projected onto s, the first replaced by start and the last by end when
// fix[0] / fix[1] are set, fitted by a cubic on guide knots (nsgm + 1 guide points, doubled up
// to twice until the parameter-plane distance is below tol). *maxdist receives the largest
// model-space distance of the surface points over the new curve to lc's curve. Returns 0
// (also when no curve could be fitted: out empty); 1 when no breakpoint lies above para[0] - d,
// 2 when only the last one does (d = max(tol, para length / 1024)); or the first failing
// status (out empty).
int cagdGenUVbcv(const Bsf& s, const LoopCurve& lc, const int fix[2], const double start[2],
                 const double end[2], double tol, LoopCurve* out, double* maxdist);

// The model-space curve over s of the parameter-space curve uv (degree m, nsgm segments):
// 8 nsgm + 17 surface points fitted by cagd2FairOptBcv (degree m, continuity m - 1, from
// nsgm + 2 segments, tolerance tol / 2). *made = 1 when a curve was made; *maxdist is the
// largest distance of the new curve to s at 4 (nsgm + 2) + 1 checks. Always returns 0 (made 0
// and out empty when sampling or the fit fails). Trace number 25289.
int cagd2OnSrfProjBcv(const Bsf& s, const Bcv& uv, double tol, Bcv* out, int* made,
                      double* maxdist);

// As cagd2OnSrfProjBcv with 10 nsgm + 21 surface points and continuity max(1, m - 2).
// Trace number 25289.
int cagd2OnSrfProjBcv2(const Bsf& s, const Bcv& uv, double tol, Bcv* out, int* made,
                       double* maxdist);

// The parameter-space curve of the model-space curve c on s: 8 nsgm + 1 samples projected onto
// s, their (u, v, 0) fitted by cagd2FairOptBcv (cubic, continuity 2, from nsgm segments,
// tolerance tol); *found and *maxdist (in the parameter plane) are the fit's. Always returns 0
// (found 0 and out empty when sampling or the fit fails). Trace number 25289.
int cagd2OnSrfProjUVbcv(const Bsf& s, const Bcv& c, double tol, Bcv* out, int* found,
                        double* maxdist);

// Replaces *c by the fair curve (cagdFairBcv, c's degree and segment count) through the feet on
// s of k nsgm + 1 points sampled evenly over c's range. *c changes only on success. Returns 0;
// 1 when k nsgm < 1; or the status of cagdCopyBcv, the evaluation, the projection or the fit.
int cagdOnSrfProjBcv(const Bsf& s, int k, Bcv* c);
