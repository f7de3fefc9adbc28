#pragma once
// Removing a crossing of a trim loop by deleting curves of the crossing run instead of refitting
// them: deleting the first or the last curve of the run and stretching its neighbour over the
// gap, or replacing the whole run by one chord curve drawn on the surface.
//
// Inputs and the result buffer are those of the refitting fitters (trim/crossfit.h): ncurve loop
// curves (never changed), the base surface, the run's CrossPair and the caller's FitBuffer, which
// each fitter clears first. P0 is the first control point of mcurve (the run's start), P1 the last
// control point of kcurve (its end). The chord length of a curve is the distance of its first
// and last control points. The fixed length 1.0 (model units) decides whether a curve lies at the
// front or the back of the run and how far the remaining curves may gap. None of these fitters
// runs the crossing test. Each returns kFitBadRun for a run that does not fit the loop.
#include "bspline/records.h"
#include "trim/crossfit.h"
#include "trim/crossing.h"

// Deletes one end curve of the run (trace number 26337). The numlin - 1 curves of the run with
// the shortest chords are candidates, shortest first (equal chords in the order of
// mathHeapSortRealIndex). A candidate starting within 1 of P0 ("front") has its next curve's
// start moved onto P0; one ending within 1 of P1 ("back") has its previous curve's end moved
// onto P1; the moved curve is projected onto the surface and its ends pinned again. Any other
// candidate ("middle") leaves its next curve as it is. The first candidate whose deformation
// succeeds is deleted; the remaining curves of the run must then chain from P0 to P1 with gaps of
// at most 1. Only the deletion of mcurve or kcurve is written out: keep 0 for it, keep 1 with the
// (deformed) copy for every other curve of the run. Trace lines "numlin=", "length=", "index=",
// "maxlen=", "delete_curve=", "slen=", "elen=", "position=", "deform_curve=", "delta=", "len=",
// "len_last=". Returns 0 (no entries when no candidate succeeds or the deleted curve lies inside
// the run); 2 when two remaining curves gap by more than 1; 3 when the last remaining curve
// misses P1 by more than 1 (no entries for either); kFitBadRun.
int srfit3FitDeletedCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                          FitBuffer* buf);

// Replaces the run by the straight curve from P0 to P1 with as many segments as the run's curves
// together (at least 1), projected onto the surface and pinned to P0 and P1: entry 0 (mcurve)
// keeps it, every other entry removes its curve (trace number 26337). Trace lines "numlin=",
// "maxlen=", "mseg=". Returns 0; kFitBadRun; or the status of the construction, projection or
// pinning (no entries then).
int srfit3FitDeletedAllCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                             FitBuffer* buf);

// Replaces the run by the one-segment straight curve from P0 to P1 projected onto the surface
// (ends not pinned again): the last entry (kcurve) keeps it, every other entry removes its curve
// (trace number 26337). Trace lines "numlin=", "length=", "index=", "maxlen=", "delete_curve=".
// Returns 0 (numbuf 0 when the construction or projection fails); kFitBadRun.
int srfit3FitDeletedCurveMin(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                             FitBuffer* buf);
