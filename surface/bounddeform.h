#pragma once
// Bound-surface deformation: closes the gaps between neighbouring surfaces along their boundary
// lines before the boundary curves are built. In repeated passes every constraint vertex moves to
// the centre of its feet on the surfaces that share it; then the surfaces with the largest gaps
// are bent towards those centres by height corrections spread smoothly over a parameter grid
// (cagdLsqGridHeight) and a refit through the corrected grid (srfitCalcGridPointSurface). A new
// surface is kept only when it stays near its own target points (LocalPntSet) and puts no more
// constraint points beyond errtol than the old one. Between cycles of passes, surfaces that still
// show gaps of at least tol[0] and have fewer than 8 segments each way get twice as many.
//
// Tables are numbered 1..n (entry 0 unused): made flags, frames, fit controls, target sets (in
// the region frame), deformation controls and surfaces (each in its region frame). The
// constraint record holds model coordinates; start holds 3 coordinates per vertex entry in use,
// the vertex positions before the deformation stage ran any method.

#include "bspline/records.h"
#include "runtime/surffitctrl.h"
#include "segment/regionprop.h"
#include "surface/deformctrl.h"
#include "surface/fitrecords.h"
#include "surftools/consurf.h"

// The size g of the g x g height grid of a surface with p constraint points: the smallest value
// from 32 up whose square exceeds p, at most 48 (g = min(48, max(32, floor(sqrt(p)) + 1))).
int srfit3CalcBoundGridSize(int p);

// Gives every constraint vertex with points the centre of its feet (the mean over its ring of at
// most 32 points, walked from the first point's successor), re-spaces the vertices of every line
// with an inner vertex shared by two or more surfaces evenly along the chord between the line's
// end vertices (keeping each vertex's offset across the chord), and projects every vertex again
// onto each surface of its ring (cagdProjPntBsfInit, then cagdProjPntBsf), writing the feet
// (model coordinates) and their parameters. Every vertex moved gets vrtxFlag 1. Trace number
// 26228. Returns 0; the status of the first failed projection (vertices and points handled
// before keep their new values).
int srfit2BoundCalcCenterPoint4(const RegionProp* rprop, const Bsf* surf, ConSurf* con);

// The plain form: two cycles of five passes; the gate and target tests use meandeformtol and
// maxdeformtol; height differences are taken along the frame's z axis at the parameters (x, y)
// of the vertex in the frame. The fixed byte of dctrl keeps a surface out and is set to 1 when a
// new surface misses the target tolerances. Trace number 26268. Returns 0 or the status of
// srfit2BoundCalcCenterPoint4 (surfaces accepted before stay).
int srfit3DeformBoundSurface(const double* start, double meandeformtol, double maxdeformtol,
                             double errtol, const double tol[2], int n, const int* made,
                             const RegionProp* rprop, const LocalPntSet* lps, DeformCtrl* dctrl,
                             Bsf* surf, ConSurf* con);
// The same, under its own frame name.
int srfit3DeformBoundSurfaceEx(const double* start, double meandeformtol, double maxdeformtol,
                               double errtol, const double tol[2], int n, const int* made,
                               const RegionProp* rprop, const LocalPntSet* lps, DeformCtrl* dctrl,
                               Bsf* surf, ConSurf* con);

// The G form: numform cycles of numdeform passes; the tolerances of cycle r are meantol and
// maxtol of the surface's DeformCtrl entry times (r + 1) / numform; freezing lasts one cycle,
// each cycle starting from the fixed flags of the fit controls (DeformCtrl is not written); a
// new surface whose control-net lengths exceed 1.5 times meanform (u) or maxform (v) of its fit
// control is rejected. Heights along the frame's z axis as in the plain form. Trace number
// 26268. Returns as srfit3DeformBoundSurface.
int srfit3DeformBoundSurfaceGx(const double* start, int numform, int numdeform, double errtol,
                               const double tol[2], int n, const int* made, const RegionProp* rprop,
                               const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                               const DeformCtrl* dctrl, Bsf* surf, ConSurf* con);
// The M form: as the G form, but each vertex is projected onto the surface and its height
// difference is the signed distance along the surface normal at the foot, and the grid moves
// along the normal.
int srfit3DeformBoundSurfaceMx(const double* start, int numform, int numdeform, double errtol,
                               const double tol[2], int n, const int* made, const RegionProp* rprop,
                               const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                               const DeformCtrl* dctrl, Bsf* surf, ConSurf* con);
