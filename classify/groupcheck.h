#pragma once

#include <cmath>
// Base-surface checks of fragment groups: whether a set of fragments can be carried by one
// free-form surface. A base surface is fitted to the polygons of the listed fragments (a quadric
// proxy in the polygons' principal frame, then a one-span biquadratic B-spline over that frame,
// widened well beyond the polygons) and the mesh polygons are measured against it: the Base checks
// measure the fitted polygons themselves, the Add checks the polygons of one further candidate
// fragment that took no part in the fit. The 2Val checks give the mean distance and the mean
// normal angle (degrees), the 3Val checks also the mean direction angle (degrees) between the
// polygons' principal directions and the surface's direction of smaller curvature.
//
// Sideways calls: the frame and the widening come from surftools/ (loopsetaxis, widen), the
// quadric, flex surface and the two-value error measure from segment/ (proxy).
//
// Every check logs "npoly=" (the number of polygons the surface is fitted to) and, when the fit
// ran without error, "calflg=" (the made flag). A made surface always belongs to the caller, who
// releases it with cagdFreBsf, also when the check returns a non-zero status. Per-polygon values
// that the measures leave unwritten (polygons that are not triangles, failed projections or
// evaluations) count as 0 in the means.

#include <vector>

#include "bspline/records.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/polyset.h"
#include "segment/proxy.h"

// The members of fragment f in the fragment set: *count polygons from set.list[*start], or none
// when the set does not hold f. Group 0 gathers the polygons without a fragment (the exterior loop
// among them): it is no fragment.
void srfitFragmentRange(const PolygonSet& set, int f, int* start, int* count);

// Appends the polygons of fragment f to *polys, in set order.
void srfitAppendFragment(const PolygonSet& set, int f, std::vector<int>* polys);

// The base surface of the n polygons `loops`: *made = 0; the centre and LocalAxis of their
// vertices (srfit2CalcLocalAxis); the quadric height surface in that frame (srfitCalcPolySetSrf1);
// centre, axis and quadric are written into *proxy (its `present` field is left alone); then the
// biquadratic flex surface (srfitCalcSecondFlexSurf, its domain already grown by 0.2 of its span
// at each end) into *surface. When it is made, *made = 1 and its domain is widened by 1.5 times its
// span at each end in u and in v (srfitOneExpandBaseSurf): [a, b] becomes
// [a - 1.5 (b - a), b + 1.5 (b - a)]. Trace number 28771. Returns 0 (also with made 0 when no flex
// surface was made); otherwise the status of the first failing step (srfit2CalcLocalAxis,
// srfitCalcPolySetSrf1, srfitCalcSecondFlexSurf or srfitOneExpandBaseSurf); made is 1 only when
// the flex surface was made.
int srfit2DefBaseSurf1(const MeshData& mesh, int n, const int* loops, int* made, PolyProxy* proxy,
                       Bsf* surface);

// srfit2DefBaseSurf1 with the corners of the n polygons `loops` gathered by the caller
// (polyGatherLoopSetVrtx, or the union of the corners of parts of the list), so that fits of
// growing lists gather each part once. Same trace frames and results as srfit2DefBaseSurf1.
int srfit2DefBaseSurf1OfCorners(const MeshData& mesh, int n, const int* loops,
                                const LoopSetCorners& corners, int* made, PolyProxy* proxy,
                                Bsf* surface);

// Base check, two means: gathers the polygons of the k fragments `frags` of the fragment polygon
// set `set` (fragment after fragment in list order, each in set order; a number below 1 or one the
// set does not hold adds nothing), logs their number ("npoly="), and when they are at least minpoly
// fits the base surface (srfit2DefBaseSurf1), logs "calflg=" and, when a surface was made,
// measures those polygons against it (srfitCalcErrorFlexSurf). mean[0] is the mean distance,
// mean[1] the mean normal angle in degrees, over the measured polygons. made and the means are 0
// at entry. Trace number 26872. Returns 0, also when the polygons are too few or no surface was
// made (means 0); the status of srfit2DefBaseSurf1 (means 0); the status of the measure, 1 to 3
// when a polygon's ring cannot be walked within 16 edges (means 0, the made surface stays with the
// caller). With angleCap finite the measure is srfitCalcErrorFlexSurfCapped: once a mean angle
// above angleCap is certain the rest is not measured, and the means are those of the values
// written (mean[1] then above angleCap, as the full mean would be). corners, when given, are the
// corners of the fitted polygons gathered by the caller (srfit2DefBaseSurf1OfCorners); means, when
// given, keeps the corner means of the measured triangles from check to check on one mesh
// (srfitCalcErrorFlexSurf); the result is the same either way.
int srfit2ChkBaseSurf2Val(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& set,
                          int k, const int* frags, int minpoly, int* made, PolyProxy* proxy,
                          Bsf* surface, double mean[2], double angleCap = HUGE_VAL,
                          const LoopSetCorners* corners = nullptr, TriangleMeans* means = nullptr);

// Add check, two means: as srfit2ChkBaseSurf2Val, but the polygons measured are those of the
// candidate fragment `cand` alone (set order), which take no part in the fit. A candidate without
// polygons (or not held by the set) gives status 0 with made 0 and means 0, and no surface is
// fitted ("calflg=" is not logged). Trace number 26872. Returns as srfit2ChkBaseSurf2Val; angleCap
// and corners (those of the k fitted fragments) and means as there.
int srfit2ChkAddSurf2Val(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& set,
                         int k, const int* frags, int cand, int minpoly, int* made,
                         PolyProxy* proxy, Bsf* surface, double mean[2], double angleCap = HUGE_VAL,
                         const LoopSetCorners* corners = nullptr, TriangleMeans* means = nullptr);

// Base check, three means: as srfit2ChkBaseSurf2Val, measuring with srfit2CalcErrorFlexSurf3:
// mean[0] distance, mean[1] normal angle, mean[2] direction angle (degrees). Trace number 26872.
// Returns as srfit2ChkBaseSurf2Val.
int srfit2ChkBaseSurf3Val(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                          const PolygonSet& set, int k, const int* frags, int minpoly, int* made,
                          PolyProxy* proxy, Bsf* surface, double mean[3]);

// Add check, three means: as srfit2ChkAddSurf2Val, measuring with srfit2CalcErrorFlexSurf3.
// Trace number 26872. Returns as srfit2ChkBaseSurf2Val.
int srfit2ChkAddSurf3Val(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                         const PolygonSet& set, int k, const int* frags, int cand, int minpoly,
                         int* made, PolyProxy* proxy, Bsf* surface, double mean[3]);

// Errors of the n polygons `loops` against the surface s, entry i for the i-th polygon: each
// polygon is walked from its first edge (at most 16 edges); only triangles are measured. With c
// the mean of the three corners and q its foot point on s (cagdProjPntBsfInit, cagdProjPntBsf):
// dist[i] = |c - q| (0 when its square is at most 1e-100); angle[i] = acos(|np . ns|) in degrees,
// np the polygon's unit normal in prop, ns the unit surface normal at the foot (cagdCalcNormBsf);
// dirang[i] = acos(|dp . t|) in degrees, dp the polygon's principal direction in geom and t the
// surface's unit tangent at right angles to its direction of larger-magnitude curvature
// (cagdCalcCurvBsf). An angle whose cosine reaches 1 is 0. A failed projection leaves entry i
// unwritten, a failed normal its two angles, a failed curvature frame its direction angle.
// Trace number 27450. Returns 0; 1 when a polygon's first edge does not border it, 2 when its edge
// ring breaks, 3 when it has more than 16 edges (entries of earlier polygons keep their values).
int srfit2CalcErrorFlexSurf3(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                             int n, const int* loops, const Bsf& s, double* dist, double* angle,
                             double* dirang);
