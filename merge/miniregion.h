#pragma once
// Mini-region deletion and blank refill, the first two stages of the regular-region refinement.
// Every live region first gets a biquadratic flex surface over its own principal plane; then a
// small region whose polygons a much larger neighbour's surface already explains by their normals
// is deleted, and its polygons are handed to the neighbouring regions in the order of how well
// they fit those regions' surfaces. Primitive and fillet regions (fixed marks) are never deleted.
//
// Region map conventions: n is the highest region number; regflg holds one byte per number 0..n
// (1 live, 0 free); map holds one region number per mesh loop (0 = blank; loop 0 is always 0).
// Per-region tables (surface flags, proxies, surfaces, fixed marks) hold n + 1 entries, entry 0
// unused. A surface record whose u degree is 0 holds no surface. Edge flags hold one int per mesh
// edge; an edge whose flags are non-zero is never crossed by the refill.

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "segment/proxy.h"

// Status of srfit2FillBlankRegion when its heap would overflow (cannot happen: the heap holds one
// entry per edge of the blank polygons and every edge pushes at most once).
constexpr int kStatusFillHeapFull = 5;

// Gives every live region i (regflg[i] set, at least one polygon) its centre and local axes
// (srfit2CalcLocalAxis), its quadric proxy in that frame (srfitCalcPolySetSrf1), stored with the
// centre and frame in proxies[i], and its biquadratic flex surface (srfitCalcSecondFlexSurf) in
// surfaces[i]; the three read one vertex set per region, gathered once (polyGetLoopSetVrtx, room
// for three per polygon; a region whose gathering fails is skipped) and handed to their
// vertex-set forms. When the flex fit reports a fitted surface (not the plane of the few-points
// fallback) sflag[i] becomes 1 and the surface's two parameter ranges grow by 1.5 times their
// span at both ends (srfitOneExpandBaseSurf). A region whose frame, quadric or flex fit fails is
// skipped. The outputs are expected zeroed. Trace 26501. Returns 0, or the status of grouping the
// polygons by region (srfitGenPolygonSet).
int srfit3GenSecondFlexSurf(const MeshData& mesh, int n, const unsigned char* regflg,
                            const int* map, unsigned char* sflag, PolyProxy* proxies,
                            Bsf* surfaces);

// Deletes the mini regions: a live region i that is not fixed is marked when a live neighbour j
// (the sparse region adjacency, ascending) holds area(i) / (area(i) + area(j)) <= share and the
// mean angle (degrees) between i's polygon normals and j's surface normal at their centroids'
// feet (srfitCalcErrorFlexSurf; polygons that cannot be measured enter no sum) is at most
// `angle`. Areas are sums of the polygon areas of the map on entry. The map does not change while
// regions are marked. The marked regions' polygons are then blanked in copies of regflg and map,
// refilled there (srfit2FillBlankRegion), and written back into map; the marked regions' flags
// are cleared. Polygons blank before the call stay blank. Nothing changes when no region is
// marked. Trace 26191. Returns 0; the status of the polygon grouping, of the region adjacency or
// of the refill (map and regflg then unchanged).
int srfit2DelMiniRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflags,
                        double share, double angle, const unsigned char* fixed, int n,
                        unsigned char* regflg, const Bsf* surfaces, int* map);

// Fills the blank polygons (live polygons 1 onwards whose map value is 0) from their regions
// across edges whose flags are 0, by a min-heap of (polygon, region, key): the key of polygon q
// for region r is the squared distance between q's unit normal (turned to the surface's side) and
// the unit normal of r's surface at the foot of q's centroid. Seeds: for each blank polygon d in
// ascending order, every unflagged edge to a polygon q carrying a region r (1..n, with a surface)
// pushes (d, r, key of q for r). Growth: the smallest entry (d, r) gives d the region r when d is
// still blank, and pushes (c, r, key of c for r) for every still blank c across d's unflagged
// edges. A failed projection or normal pushes nothing; a polygon whose edge walk fails (16 edges)
// takes no part. Then flags[r] = 1 for every region 1..n with a polygon, else 0. Logs "chknum="
// (blank count) before and after. Trace 26821. Returns 0; kStatusFillHeapFull (never expected).
int srfit2FillBlankRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflags,
                          int n, unsigned char* flags, const Bsf* surfaces, int* map);
