#pragma once
// The simple-surface region merge of the optimised-region route: adjacent regions are merged
// greedily, the pair of smallest relation value first, while the union of two regions still fits
// the simple surface of the larger one within angle and distance tolerances; the surface of every
// merged region is refitted over the union and kept when it fits the union better.
//
// Regions 1..nreg of a region map (one region per polygon loop, 0 for none); flags one byte per
// region 0..nreg (1 = in use); PolyProxy and surface arrays nreg + 1 entries (entry 0 unused): per
// region its polynomial height surface in its frame and its simple surface (model coordinates).
// Angles in degrees, distances in model units. The region PolygonSet groups the loops by region
// as they stood when the loop started.
//
// Polygons that srfitCalcErrorFlexSurf leaves unmeasured (not triangles, failed projections) enter
// no sum: neither their area nor their angle or distance; an RMS or mean over no measured polygon
// fails its test, and their weighted error is 0.
//
// Sideways: region frames, flatness, pair lists, must-not-merge marks, relation values and the
// quadric proxies come from segment/ (proxymerge, regionpair, proxy).

#include <cstdint>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/localaxis.h"
#include "numerics/polyset.h"
#include "numerics/polysrf.h"
#include "runtime/params.h"
#include "segment/proxy.h"
#include "segment/regionpair.h"
#include "segment/regionprop.h"

// Status of the merge routines when a working table cannot be allocated.
constexpr int kSimpleMergeAlloc = 2;

// The entry of the optimised-region stage. Counts the regions in use ("number_of_region="), logs
// "numregion=" nreg, builds one flag word per mesh edge (its edgemark byte, plus 0x1000 where the
// second mark is set) and runs srfit2MergeRegionSimpleSurf with the base distance tolerance
// seg.mindistol, the base angle tolerance seg.minangtol, the maximum distance tolerance
// seg.maxdistol and the maximum angle tolerance 2 seg.minangtol. regflg, map and the caller's
// tables are rewritten in place: a surviving region whose refit over the merged union fits
// better gets that refit as its polynomial surface (proxies) and simple surface (surfaces); the
// entries of regions merged away are left as they were, for the table's owner to release. Trace
// number 26190. Returns 0; 1 for a negative nreg; kSimpleMergeAlloc when a table cannot be
// allocated; else the driver's status.
int srfit3GenMergeRegion2(const MeshData& mesh, const PolygonProp& prop, const uint8_t* edgemark,
                          uint8_t* edgemark2, const SegParam& seg, int nreg, uint8_t* regflg,
                          int* map, PolyProxy* proxies, Bsf* surfaces);

// The merge driver. Logs "basetol=", "baseang=", "maxangtol="; groups the loops by region
// (srfitGenPolygonSet), takes the region frames and areas (srfitCalcBaseRegionProp) and flatness
// (srfitCalcFlatRegionProp), the pairs of touching regions in use (srfitGenPairRegion, room
// 16 nreg + 1), their must-not-merge marks (srfitFindNotPairing2 with the edge words emarks) and
// the relation values of the unmarked pairs against the surfaces (srfitCalcRelationValueFlexSurf),
// logs "start_region=" (regions in use) and runs srfit2MergeRegionSimpleSurf2 on the pairs with a
// relation value. When the loop returns 0 a region keeps its flag exactly when some loop
// 1..nloop - 1 carries it, and "end_region=" logs the regions in use. proxies, surfaces, map and
// weights (one per loop) are updated as the loop says. Trace number 26235. Returns 0, or the first
// non-zero status of the grouping (2 for a map value outside 0..nreg), the frames, the pair list
// (1 for more pairs than room) or the loop, without rebuilding the flags; kSimpleMergeAlloc when
// a table cannot be allocated.
int srfit2MergeRegionSimpleSurf(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                                double basetol, double baseang, double maxdistol, double maxangtol,
                                int nreg, uint8_t* regflg, PolyProxy* proxies, Bsf* surfaces,
                                int* map, double* weights);

// The greedy loop (the shared body mergeLoopRun of merge/pairmerge.h with the steps below). Takes
// the open pairs in ascending order of relation value (ties by ascending pair index) while the
// value is at most maxangtol, closing each pair it takes; a pair whose regions (through their
// representatives) are one region or not in use is passed over for good. The larger region J of a
// taken pair (by area; on equal areas the b side) keeps its number, the other is S. A pair whose
// two sides do not touch ("numtouch=", "not_touch_region=" J and S), or whose J has no surface, is
// closed without a merge. All polygons of the union are measured against J's surface
// (srfitCalcErrorFlexSurf); the merge is rejected when the union's area-weighted RMS angle exceeds
// baseang, else when the mean of its distances exceeds basetol, else when the largest exceeds
// maxdistol. A merge gives the union J's number in map and flags, rewrites the weighted errors
// (area times angle squared) of the union and leaves S's surface as it is ("snum=", "relation=",
// "errorsum="). When J's surface has non-zero degrees and u segments, the union's quadric
// (srfitCalcPolySetSrf2) and its general flex surface (srfit2CalcGeneralFlexSurf with J's degrees
// and J's u segment count both ways) are measured; when they lower the weighted error of the
// polygons measured both times, J's proxy and surface are replaced (the new surface built before
// the old one is released) and the weighted errors rewritten. Logs "**maxloop=" npair and "**loop="
// the number of pairs taken. Trace number 26667. Returns 0; 1 when a region in use still points to
// a region merged away; kSimpleMergeAlloc when a working table cannot be allocated.
int srfit2MergeRegionSimpleSurf2(const MeshData& mesh, const PolygonProp& prop, int npair,
                                 const RegionPair* pairs, unsigned char* open,
                                 const double* relation, double basetol, double baseang,
                                 double maxdistol, double maxangtol, int nreg,
                                 const RegionProp* rprop, const PolygonSet& set, uint8_t* regflg,
                                 PolyProxy* proxies, Bsf* surfaces, int* map, double* weights);

// The refit surface of n listed loops over the frame (centre, axis): the surface is released and
// *made cleared; the distinct vertices of the loops (polyGetLoopSetVrtx, room 3 n) with their
// frame extents [umin, umax] x [vmin, vmax]. With 8 or more vertices: the least-squares surface
// of degrees degu, degv (continuity one less) on nsegu x nsegv uniform segments of the extents,
// guided by the height polynomial poly with weight 0.0002 (cagdCreBaseBsf, fairing weights 1.0);
// when that makes no surface the routine returns 0 with *made 0. With 7 or fewer vertices
// ("**few_polygon_pntnum="): the bilinear plane of the frame over the extents widened by half
// their span at each end (cagdCreGeneralPlane). Then the domain is widened by 0.02 of its span at
// each end in u and v (cagdExpandBsf). Trace number 26731. Returns 0; 1 when, with 8 or more
// vertices, a segment count is below 1 (nothing made); the status of the vertex listing, the fit,
// the plane or the widening.
int srfit2CalcGeneralFlexSurf(const MeshData& mesh, int n, const int* list, const double centre[3],
                              const LocalAxis& axis, int degu, int degv, int nsegu, int nsegv,
                              const PolySrf& poly, int* made, Bsf* surface);
