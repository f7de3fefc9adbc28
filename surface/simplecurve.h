#pragma once
// The simple curves of the boundary lines: a first cubic B-spline per line of the mesh-level
// B-rep model that follows the line's chain of mesh vertices, smoothed, with as few segments as
// the tolerance allows. They are the reference shapes that the boundary-curve reform of the
// surface stage compares the final line curves with.

#include <cstdint>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "surface/fitrecords.h"
#include "topology/brep.h"

// Gives every line j = 1..topo.lines.num its simple curve. curveflg, curve and ctrl hold
// topo.lines.num + 1 entries; curveflg and curve are zeroed first. A line's chain runs from its
// start node's vertex over its edges to its end node's vertex. Chains of at most 3 vertices give
// the straight cubic between their ends; 4 to 7 vertices are densified to 2c - 1 points,
// smoothed (pntsFairPolyline2 under 10 tol2[0]) and fitted once with ctrl[j]'s degree, cont,
// nsgm and fair; 8 or more are smoothed and fitted with a segment count growing from nsgm until
// the mean distance falls below tol or the count reaches min(c / 8 + 1, 8) (at most 8 tries; the
// straight one-segment cubic of the smoothed points when none is accepted). Both fits place the
// points by their position along the main axis, so smoothed points that run back along that
// axis by more than tol (a line bending round by more than a half turn) leave the line without a
// curve rather than with one that folds over and misses the chain. A built curve sets
// curveflg[j] = 1 and writes npoint, nsgm and plen (control-polygon length) into ctrl[j]. A line
// whose edges do not chain, or whose smoothing or fit fails, keeps flag 0 and its ctrl entry.
// Logs "lineid=" per line. Trace number 26288. Returns 0.
int srfit3GenSimpleCurve2(const MeshData& mesh, const BrepModel& topo, double tol,
                          const double tol2[2], uint8_t* curveflg, Bcv* curve, CurveFitCtrl* ctrl);
