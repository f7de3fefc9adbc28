#pragma once
// Height-field surface deformation: in rounds and sweeps every boundary vertex moves to the centre
// of its feet on the surfaces around it and the vertices are evened out along their lines; then,
// surface by surface from the largest remaining gap down, a surface is pulled towards targets
// derived from its boundary vertices by a smooth height correction on a regular parameter grid
// and a refit through the corrected grid. A surface whose new form strays from its target points
// is frozen for the rest of the stage; between rounds, surfaces that still miss their vertices get
// finer knot vectors. The one-pass form for surfaces in model coordinates serves the
// boundary-curve pass, which alternates curves and that pass.
//
// Tables are numbered 1..n (entry 0 unused): made flags, frames, fragment classes (only the shape
// byte is read), target sets (region frame), deformation controls and surfaces. The constraint
// record holds model coordinates.

#include "bspline/records.h"
#include "segment/classes.h"
#include "segment/regionprop.h"
#include "surface/deformctrl.h"
#include "surface/fitrecords.h"
#include "surftools/consurf.h"
#include "topology/brep.h"

// A smooth height field over urange x vrange: a flat surface of degrees mu, mv (continuity one
// less, su x sv uniform segments; cagdCreParaBsf) is fitted by cagdLsqIterBsfWdirInit (three
// fairness cells per segment, weights wu, wv) to the npts samples smp (u, v, h) with weight 1
// and to the nu x nv grid nodes at height 0 with weight w0; heights (nu nv, u index fastest,
// zeroed first) are the fitted surface's z at the nodes. A solve the fitter rejects leaves the
// flat surface, so the heights stay 0. Returns 0; 1 when nu or nv is below 2; the status of
// cagdCreParaBsf, cagdLsqIterBsfWdirInit or cagdEvalBsf (heights 0).
int srfit2CalcGridHeightSurf(int nu, int nv, const double urange[2], const double vrange[2],
                             int npts, const double* smp, int mu, int mv, int su, int sv, double wu,
                             double wv, double w0, double* heights);

// Moves every vertex with points to the mean of its ring's feet (at most 32), spreads the
// vertices of every line of three or more points evenly by arc length along the polyline of their
// positions (end vertices stay), and projects each vertex onto every surface of its ring
// (cagdProjPntBsfInit first when the surface's shape byte is nonzero, else from the point's
// parameters), writing feet (model coordinates) and parameters. Every vertex visited gets
// vrtxFlag 1. Surfaces in their region frames. Trace number 26228. Returns 0 or the status of the
// first failed projection.
int srfit2BoundCalcCenterPoint3(const RegionProp* rprop, const FragmentClass* fclass,
                                const Bsf* surf, ConSurf* con);

// numform rounds of numdeform sweeps of the centre step and the height-field correction
// (surfaces in their region frames). Targets by method: 1 the vertex; 2 (1 - rate) foot + rate
// vertex; otherwise the mean of the vertex's feet on the other surfaces (the vertex when none).
// A new surface is kept when its largest distance to the targets is at most the surface's gap of
// the sweep and at most maxtol; fixed of dctrl becomes 1 when its target points' mean distance
// exceeds deformtol or the largest 5 deformtol. tol[0] is the gap tolerance. Trace number 26268.
// Returns 0; the status of srfit2BoundCalcCenterPoint3 (surfaces replaced before stay); 1 when a
// surface would collect more points than counted for it.
int srfit2DeformSurface(ConSurf* con, int method, double rate, int numform, int numdeform,
                        double deformtol, double maxtol, const double* tol, int n, const int* made,
                        const RegionProp* rprop, const FragmentClass* fclass,
                        const LocalPntSet* lps, DeformCtrl* dctrl, Bsf* surf);

// One height-field pass over the surfaces in model coordinates: every made surface, not fixed,
// with a constraint point farther than tol from its vertex is moved into its frame, bent onto its
// vertices on a (8 max(nsgmu, 4) + 1) x (8 max(nsgmv, 4) + 1) grid (weights grdwgtu, grdwgtv,
// grdwgt0; skipped when tol exceeds a grid step) and refitted; the new surface is kept when it
// puts no more constraint points beyond tol than the old one, and its points then get their new
// feet and parameters. tol2 is not read. Trace number 26248. Returns 0; 1 when a surface would
// collect more points than the record uses. Any other failure skips the surface.
int srfit2DeformBoundSurface(int n, const int* made, const RegionProp* rprop, double tol,
                             const double* tol2, ConSurf* con, const DeformCtrl* dctrl, Bsf* surf);

// Logs "numdeform=" and the "middle" gap statistics, then numdeform passes of: the boundary
// curves (srfit2GenBoundCurve), srfit2DeformBoundSurface with tol[0], the "curve" statistics
// (without surfaces whose largest gap exceeds maxdeformtol) and, between passes, dropping the
// curves of the made surfaces' lines with flag 1 so the next pass builds them anew. numdeform
// below 1 runs one pass (logged "numdeform_used="), so the lines always end with curves. Surfaces
// in model coordinates. Trace number 26268. Returns 0 or the first status of srfit2GenBoundCurve
// or srfit2DeformBoundSurface (curves made before stay).
int srfit2DeformBoundCurve(int n, const int* made, const RegionProp* rprop, const DeformCtrl* dctrl,
                           Bsf* surf, int numdeform, double maxdeformtol, const double tol[2],
                           ConSurf* con, BrepModel* topo);
