#pragma once
// Binding level 1: makes the trim curves of neighbouring trimmed surfaces agree along every line
// of the region topology without building a bound model. For each line the loop curve that runs
// along it on the left face (A) and the one that runs against it on the right face (B, turned
// round) are found by their end points, checked to run along each other over their whole
// length, and when the gap between them exceeds the line tolerance the longer curve takes the
// shape of the shorter one between its own end points. The pair-zone check and the gap measure
// also grade the gaps of the shells (brep/shellmap.h).

#include <vector>

#include "bspline/records.h"
#include "runtime/params.h"
#include "topology/brep.h"

// Binds the run's trimmed surfaces (tbsf, numbered from 1 like the topology's faces) along the
// lines of topo, in line order (trace number 26560). A line is skipped when a face is 0, outside
// the flag or surface arrays, or not flagged; its end points are the first and last control
// points of its curve when it has one, else its nodes. Logs "linetol=", "nodetol=", "unittol=",
// per measured pair "maxdist=", per reshaped pair "**gap_distance=", "l_seg=", "r_seg=", per
// partial pair "***find_gap=" "partial_zone" with the zones and end gaps. Curves are changed in
// place; every failure is local to its line. Returns 0.
int superBindTrimSurface(const BrepModel& topo, const SubParam& sub,
                         const std::vector<unsigned char>& surfflags,
                         std::vector<TrimSurface>* tbsf);

// The loop curve of t that runs from p0 to p1 (trace number 26561): among the model-space curves
// of the outer loop, then of the inner loops in order, the one whose first control point lies
// within distol = max(1, 0.05 |p0 - p1|) of p0 and whose last lies within distol of p1, with the
// smallest sum of the two distances (ties keep the earlier curve). *found 1 with *loop (0 outer,
// i the i-th inner loop), *curve (its index in the loop, from 0) and a deep copy in *out; *found
// 0 and *out zeroed when none qualifies. Logs "distol=" and, when found, "minlen=". Returns 0.
int srfit3ExtraInitTargetCurve1(const double p0[3], const double p1[3], const TrimSurface& t,
                                int* found, int* loop, int* curve, Bcv* out);

// As srfit3ExtraInitTargetCurve1 for the curve that runs from p1 to p0, written turned round so
// that it runs from p0 to p1. Returns 0.
int srfit3ExtraInitTargetCurve2(const double p0[3], const double p1[3], const TrimSurface& t,
                                int* found, int* loop, int* curve, Bcv* out);

// Whether curves a and b, running the same way, pair (trace number 26563): *zone 1 over their
// whole length (zones the whole breakpoint ranges), -1 over a part only (zones the stretches
// between their closest approaches at both ends), 0 not at all (a curve of degree 0 or with a
// polygon or chord shorter than unittol, polygon lengths differing by a factor above 1.5, or
// zones that fail the length tests). lengths gets the two control-polygon lengths, endgap the
// gaps at the zones' starts and ends. Ends that agree within nodetol pair at once without
// sampling. Logs "curverate=", "slen2=", "elen2=", "endlen1=", "endlen2=", "zlen1=", "zlen2=".
// Returns 0, or the status of the first failed evaluation or projection (then *zone is 0 and the
// other outputs may be partly written).
int srfit3CheckPairZone(const Bcv& a, const Bcv& b, double nodetol, double unittol, int* zone,
                        double zoneA[2], double zoneB[2], double lengths[2], double endgap[2]);

// The largest gap between curves a and b over their zones (trace number 26562): at six stations
// splitting each zone into five equal parts, the distance between the two curves' points, or the
// distance to the point's foot on the other curve when that foot lies within the other zone
// widened by 2 % of its length on each side, from a to b and from b to a. A station whose
// evaluation or projection fails is left out; *gap is 0 when none was measured. Returns 0.
int srfit3CalcGapPairCurve(const Bcv& a, const Bcv& b, const double zoneA[2], const double zoneB[2],
                           double* gap);

// Reshapes the longer curve of the pair onto the shape of the shorter (trace number 26564): when
// a's polygon is longer, b's shape moved onto a's end points replaces curve curve[0] of loop
// loop[0] of ta (turned round when sign[0] is below 1); otherwise a's shape moved onto b's end
// points replaces curve curve[1] of loop loop[1] of tb (turned round when sign[1] is below 1,
// as it is for the right face). The replaced slot's parameter interval becomes the new curve's
// breakpoint range and that loop's parameter-space curves are released (they no longer match).
// Logs "slen=" and "elen=", the moves of the slot's end points. A failed reshaping or a slot
// outside the loop leaves the loops unchanged. ta and tb may be the same surface. Returns 0.
int srfit3ReformPairCurve(const Bcv& a, const Bcv& b, const int loop[2], const int curve[2],
                          const int sign[2], TrimSurface* ta, TrimSurface* tb);
