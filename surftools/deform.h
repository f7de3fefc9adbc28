#pragma once
// Base-surface deformation: refits the surfaces one by one, worst first, so that they pass
// through the target points of their boundary lines while keeping their shape. Each surface lies
// in its region's frame (RegionProp) while the ConSurf holds model coordinates.

#include "bspline/records.h"
#include "runtime/params.h"
#include "runtime/surffitctrl.h"
#include "segment/classes.h"
#include "segment/regionprop.h"
#include "surftools/consurf.h"

// Runs L passes of: srfitOptTargetPnt with the tolerance t (a non-zero status ends the routine
// with it); the gap g(s) of every flagged surface (the largest distance between a target and its
// foot point on s; logged "*top_error=" for the largest); then, walking the surfaces from the
// largest gap down, passing over those without constraint points, not flagged, fixed (fixflg of
// ctrl) or with g(s) > e, and stopping at the first of the others whose gap is below 0.5 r, a
// refit of each other surface s (logged "msurf="):
// - constraint weight w = c gu gv / q (logged "weight="), q the constraint points of s and gu =
//   min(6 nsgmu + 1, 49), gv = min(6 nsgmv + 1, 49) the grid of s;
// - stiffness h = (1 - a) 0.5 gen.hardness + a 2 gen.hardness (logged "hardness="), a = area of
//   s / largest area of the flagged surfaces (0 when that largest area is not positive); the
//   smoothing weights are h times fairu and fairv of ctrl[s];
// - the points: each constraint point of s with weight w (mode m = 1: its vertex's target;
//   otherwise the mean of its vertex's foot points on other surfaces, or the target when there
//   are none), in the frame of s with its local x, y as parameters; the gu x gv grid of s with
//   weight 1 (points that cannot be evaluated are left out);
// - a fit of a copy of s (cagdLsqMixBsfWdir: degree 3, continuity 2, nsgm + 1 uniform
//   breakpoints over the ranges of s, one fairness cell per segment). Logged "error=" (g(s) and
//   E, the largest absolute constraint error) and "error_seg" (largest and mean grid error). The
//   fit replaces s when E <= g(s) and E <= e; a failed or refused fit leaves s as it was.
// Each pass logs "outnum=", "incnt=", "*loop=", "*avelen=" (0 when no fit was accepted) and
// "*maxlen="; the end "cntnum=". flags, prop, fclass, ctrl and surfaces are tables of n + 1
// entries (entry 0 unused) that must hold every surface the ConSurf names. Returns 0, or the
// status of srfitOptTargetPnt (the ConSurf and the surfaces then hold the state reached).
// Trace number 26268.
int srfitDeformBaseSurf(ConSurf* con, const GenParam& gen, int m, int L, double c, double t,
                        double e, double r, int n, const int* flags, const RegionProp* prop,
                        const FragmentClass* fclass, const SurfFitCtrl* ctrl, Bsf* surfaces);
