#pragma once
// Flex-surface deformation: in loops over the surfaces from the largest remaining gap down, each
// surface is refitted by weighted least squares to a regular grid of samples of its own shape
// (weight 1) and to targets derived from its boundary vertices (a heavy weight), after its
// parameter range has been widened to cover every target. A refit is kept only when the
// surface's own shape moved less than its error limit and its boundary came closer to the
// targets.
//
// Tables are numbered 1..n (entry 0 unused): made flags, frames, fragment classes (passed on),
// fit controls (fixflg, weight, fairu and fairv as the u and v fairness), fitting errors
// (maxerr) and surfaces (each in its region frame). The constraint record holds model
// coordinates.

#include "bspline/records.h"
#include "runtime/surffitctrl.h"
#include "segment/classes.h"
#include "segment/regionprop.h"
#include "surface/fitrecords.h"
#include "surftools/consurf.h"

// Logs the settings, "uppertol=" (the mean maxerr of the made surfaces, 10 tol[0] when none) and
// "errlim=" (1.2 max(uppertol, maxerr) per made surface), then maxloop loops of:
// srfitOptTargetPnt with allowance; the largest gap per made surface; every surface with points,
// made, not fixed and with a gap of at most maxtol, from the largest gap down until one below
// 0.5 tol[0], refitted (cagdLsqIterBsfWdirInit, one fairness cell per segment) to its
// min(6 nsgmu + 1, 49) x min(6 nsgmv + 1, 49) own grid points (weight 1) and its targets (weight
// gu gv wfactor / points; by method: 1 the vertex, 2 rate vertex + (1 - rate) foot, otherwise the
// mean of the vertex's feet on the other surfaces, the vertex when none) over the copy widened to
// all parameters; kept when the largest grid residual is within the error limit and the largest
// target residual within the surface's gap and maxtol. Trace number 26268. Returns 0; the
// status of srfitOptTargetPnt (surfaces replaced before stay); 1 when a surface's point set would
// outgrow its point count plus its grid.
int srfit2DeformFlexSurf(ConSurf* con, int method, double rate, int maxloop, double wfactor,
                         double allowance, double maxtol, const double* tol, int n, const int* made,
                         const RegionProp* rprop, const FragmentClass* fclass,
                         const SurfFitCtrl* fctrl, const SurfFitErr* ferr, Bsf* surf);
