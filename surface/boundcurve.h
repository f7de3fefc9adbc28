#pragma once
// Boundary curves between surfaces: every boundary line between made surfaces gets one cubic
// curve in model coordinates that follows the line's constraint vertices and stays close to the
// surfaces on both sides; the line's constraint vertices are then moved onto the curve and every
// foot refreshed. The passes wrap the curve driver with gap statistics before and after.
// Surfaces are numbered 1..n (entry 0 unused), in model coordinates; face i of the topology is
// surface i; the constraint record is the one srfit3GenConSurf filled.

#include "bspline/records.h"
#include "segment/regionprop.h"
#include "surface/deformctrl.h"
#include "surface/fitrecords.h"
#include "surftools/consurf.h"
#include "topology/brep.h"

// Gives every line used along its direction by a loop of a made surface, and still without a
// curve, its curve (srfitCalcBoundCurve into a new record owned by the line, flag 1), then
// spreads the vertices of the line's constraint line evenly over the curve's parameter range,
// and finally re-projects every point of every made surface's constraint lines onto its surface
// from its parameters (a failed projection leaves the point as it was). The uses are numbered
// like the constraint lines: a use with sense 0 or of a line without mesh edges is skipped, and
// a use whose number lies beyond the record's lines gets no curve. A line whose curve cannot be
// made keeps flag 0 and no curve. Trace number 26013.
// Returns 0; 1 when a line's positive use comes from a face other than its left face (the walk
// stops; the feet are not refreshed).
int srfit2GenBoundCurve(int n, const int* made, const Bsf* surf, double maxdeformtol,
                        const double tol[2], ConSurf* con, BrepModel* topo);

// The curve of constraint line k between surface a (the side of its points) and surface b (0 or
// an unmade surface: none): a straight cubic for a short or straight chain, the interpolating
// cubic for three or four points, else a coupled fit chosen by the mean gap of the chain's
// vertices to the surfaces (at most tol[0]: fair; below maxdeformtol: least squares; else none),
// else the fallback fair fit. *done = 1 when *out holds the new curve. made and surf need
// max(a, b) + 1 entries. Trace number 26013.
// Returns 0 (also for coincident end vertices: no curve); 1 when a is not positive or not made;
// 2 when the line has no points or names entries outside the record; otherwise the status of the
// curve maker that ran.
int srfitCalcBoundCurve(int k, int a, int b, const ConSurf& con, const int* made, const Bsf* surf,
                        double maxdeformtol, const double tol[2], int* done, Bcv* out);

// Logs one set of gap statistics over the made surfaces 1..n (srfitEvalGapSurf with the gap
// tolerance tol): the point count, the count beyond tol, the error rate in percent (0 without
// counted points), the mean gap and the largest gap of a surface with points. The "middle" set
// (curveKind false) takes every made surface and logs "<chkcnt_middle>=", "<errcnt_middle>=",
// "<errate_middler>=", "<avelen_middle>=", "<maxlen_middle>="; the "curve" set (curveKind true)
// leaves out the surfaces whose largest gap exceeds maxdeformtol and logs "<chkcnt_curve>=",
// "<errcnt_curve>=", "<errate_curve>=", "<avelen_curve>=", "<maxlen_curve>=". Writes no frame of
// its own.
void boundCurveGapStatistics(int n, const int* made, const ConSurf& con, double tol,
                             double maxdeformtol, bool curveKind);

// Logs "maxdeformtol=", the gap statistics of the made surfaces (the "middle" set), makes the
// curves (srfit2GenBoundCurve), and logs the statistics again without the surfaces whose largest
// gap exceeds maxdeformtol (the "curve" set). An error rate without counted points is 0. Trace
// number 26268. Returns 0 or the status of srfit2GenBoundCurve.
int srfit3DeformBoundCurve(int n, const int* made, const Bsf* surf, double maxdeformtol,
                           const double tol[2], ConSurf* con, BrepModel* topo);
// The same, under its own frame name.
int srfit3DeformBoundCurveEx(int n, const int* made, const Bsf* surf, double maxdeformtol,
                             const double tol[2], ConSurf* con, BrepModel* topo);
// The same, under its own frame name: the boundary curves of the default route.
int srfit3GenRegularCurve(int n, const int* made, const Bsf* surf, double maxdeformtol,
                          const double tol[2], ConSurf* con, BrepModel* topo);

// The same curve steps under its own frame name, then srfit3DeformSurface1G (grid-point
// deformation, form 1) on every made surface with the frames, target sets, deformation controls
// and errtol (the stage passes 5 tol[0]). Trace number 26268. Returns 0, the status of
// srfit2GenBoundCurve (no grid step then) or that of srfit3DeformSurface1G.
int srfit3DeformBoundCurveGx(int n, const int* made, const RegionProp* rprop,
                             const LocalPntSet* lps, const DeformCtrl* dctrl, Bsf* surf,
                             double maxdeformtol, double errtol, const double tol[2], ConSurf* con,
                             BrepModel* topo);
