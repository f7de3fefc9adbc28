#pragma once
// Grid-point surface deformation: bends each surface near its boundary onto the mesh vertices of
// its boundary lines (its constraint points) while its inside stays where it is, and keeps the
// bent surface only when it still fits its own target points. Each surface is treated in its
// region frame as a height field over the frame's x-y plane.
//
// Two forms of the core step:
// - form 1 (grid heights and refit): height corrections on a regular (nu + 1) x (nv + 1)
//   parameter grid, nu = 6 max(nsgmu, 4), nv = 6 max(nsgmv, 4), from the gaps of the constraint
//   points (cagdLsqGridHeight, held at 0 inside and away from the constraint polylines), and a
//   refit through the corrected grid (srfitCalcGridPointSurface); a surface whose grid step du
//   or dv is below *tol is left alone;
// - form 2 (fair grid surface): cagd2CalcFairGridSurface of the constraint points with mode + 1
//   rounds, errtol as count tolerance and *tol as target.
// Plain variants take a constraint point's local x and y as its parameters; G and base variants
// project the point onto the surface (cagdProjPntBsfInit, then cagdProjPntBsf). A new surface is
// kept only when the mean and the largest distance of the surface's target points (LocalPntSet)
// stay within meantol and maxtol of its DeformCtrl entry, when (base variants) its control-net
// lengths stay within 1.5 times uform and vform of its SurfFitCtrl entry (meanform and maxform),
// and when it puts no more constraint points beyond errtol than the old surface. A kept surface
// replaces surf[i] (model coordinates); each of its constraint points gets as foot its projection
// onto the new surface (or, when that failed, the new surface at the point's parameters), with
// the parameters found. The DeformCtrl fixed byte is not read.
//
// Tables are numbered 1..n (entry 0 unused): made flags, frames, fit controls, target sets (in
// the region frame), deformation controls, surfaces (model coordinates) and selections. Each
// pass ends by logging the gap statistics of the made surfaces whose largest gap is within their
// maxtol ("<chkcnt_gridsurface1>=" .. "<maxlen_gridsurface1>=", "gridsurface2" for form 2).
// Statuses shared by every variant: 0; 1 when a surface's lines name more points than the
// constraint record uses, or name points or vertices outside those in use (the call ends); the
// first failing status of cagdProjPntBsfInit or cagdProjPntBsf while the constraint points of
// a surface are collected (G and base variants; the call ends, surfaces replaced before stay).
// Any other failure only skips the surface.

#include "bspline/gridsurf.h"
#include "bspline/records.h"
#include "runtime/surffitctrl.h"
#include "segment/regionprop.h"
#include "surface/deformctrl.h"
#include "surface/fitrecords.h"
#include "surftools/consurf.h"

// Form 1, plain parameters, on every made surface with a constraint point farther than *tol.
// Trace number 26248.
int srfit3DeformSurface1(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                         const DeformCtrl* dctrl, Bsf* surf, double errtol, const double* tol,
                         ConSurf* con);

// Form 2, plain parameters, on every made surface with a constraint point farther than *tol.
// Trace number 26268.
int srfit3DeformSurface2(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                         const DeformCtrl* dctrl, Bsf* surf, int mode, double errtol,
                         const double* tol, ConSurf* con);

// Form 1, projected parameters, on every surface whose selection entry is non-zero (made or
// not). Trace number 26248.
int srfit3DeformSurface1G(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                          const DeformCtrl* dctrl, Bsf* surf, const int* select, double errtol,
                          const double* tol, ConSurf* con);

// Form 2, projected parameters, on every made surface with a constraint point farther than
// seltol; select (n + 1 entries) is zeroed and set to 1 for every surface replaced.
// Trace number 26268.
int srfit3DeformSurface2G(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                          const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                          double errtol, const double* tol, int* select, ConSurf* con);

// srfit3DeformSurface1G with the form test of the fit controls. Trace number 26248.
int srfit3DeformBaseSurface1(int n, const int* made, const RegionProp* rprop,
                             const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                             const DeformCtrl* dctrl, Bsf* surf, const int* select, double errtol,
                             const double* tol, ConSurf* con);

// srfit3DeformSurface2G with the form test of the fit controls. Trace number 26268.
int srfit3DeformBaseSurface2(int n, const int* made, const RegionProp* rprop,
                             const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                             const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                             double errtol, const double* tol, int* select, ConSurf* con);

// srfit3DeformSurface2G, then, when it returned 0, srfit3DeformSurface1G on exactly the surfaces
// it replaced. keeps, when given (n + 1 entries), keeps each surface's run of the fair grid
// surface (cagd2CalcFairGridSurfaceKeep) for a later call: a call with a smaller mode on a
// surface and points left as they were takes its result from there. Returns the status of the
// last call made. Trace number 26268.
int srfit3DeformSurfaceGx(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                          const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                          double errtol, const double* tol, ConSurf* con,
                          FairGridKeep* keeps = nullptr);

// srfit3DeformBaseSurface2, then, when it returned 0, srfit3DeformBaseSurface1 on exactly the
// surfaces it replaced; keeps as in srfit3DeformSurfaceGx. Returns the status of the last call
// made. Trace number 26268.
int srfit3DeformBaseSurfaceGx(int n, const int* made, const RegionProp* rprop,
                              const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                              const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                              double errtol, const double* tol, ConSurf* con,
                              FairGridKeep* keeps = nullptr);
