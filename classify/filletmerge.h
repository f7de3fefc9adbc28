#pragma once
// The level-4 merge of rebuilt fillet regions with its pieces: the must-not-merge test of region
// pairs and its three rates, the flex-proxy pair-merge driver and the greedy pair-merge loop. The
// region-merge stage calls them too (its fillet dispatcher and the slim-region swaps); they live
// here until that stage has a folder of its own.
//
// Regions 1..n of a region map (one region per loop, 0 for none); flags one byte per region
// (1 = in use); the region PolygonSet groups the loops by region. Angles in degrees.
//
// Sideways calls: region frames, flatness, pair lists, relation values and proxies come from
// segment/ (proxymerge, regionpair, proxy).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "segment/proxy.h"
#include "segment/regionpair.h"
#include "segment/regionprop.h"

// Status of srfit4MergeFilletRegion1 for a zone-boundary refinement level (1, 2 or 3) whose
// refinement is not available in this tree.
constexpr int kFilletMergeRefineMissing = 90;

// Quad rate of the union of the pair's two regions: the sum of its polygon areas over the area of
// its bounding rectangle in its principal plane (0 when that area is below 1e-10). Trace 29120.
// Returns 0, or the status of the vertex listing or of the axis computation (*rate 0).
int srfit2CalcQuadRate(const MeshData& mesh, const PolygonProp& prop, const int pair[2],
                       const PolygonSet& set, double* rate);

// Bound rate: the length of the union's border edges toward third regions (the exterior
// included; polygons whose ring does not close within 16 edges add nothing) over the perimeter of
// its bounding rectangle (0 when that is below 1e-10). Trace 29120. Returns as
// srfit2CalcQuadRate.
int srfit2CalcBoundRate(const MeshData& mesh, const int pair[2], const int* map,
                        const PolygonSet& set, double* rate);

// Centre rate: the share of those border edges whose midpoint lies in the central half of the
// bounding rectangle (bounds included); *rate is -1 when there is no border edge (undefined).
// Trace 29120. Returns as srfit2CalcQuadRate.
int srfit2CalcCenterRate(const MeshData& mesh, const int pair[2], const int* map,
                         const PolygonSet& set, double* rate);

// Must-not-merge marks of the npair pairs (cleared first): a live edge with a non-zero emarks
// entry between two flagged regions marks their pair; then, for pairs of two flagged regions,
// normals more than 30 degrees apart, a quad rate below realrate, a bound rate above 1.5, a
// centre rate above 0.25, and two flat regions (flatness at most 2.5) more than 2.5 degrees apart.
// Trace 26229. Returns 0.
int srfit2FindNotPairing2(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int n,
                          const unsigned char* flags, const RegionProp* rprop,
                          const double* flatness, const int* map, const PolygonSet& set,
                          double realrate, int npair, const RegionPair* pairs,
                          unsigned char* marks);

// The greedy loop: takes the open pair of smallest relation value (at most maxangtol) whose
// regions are still apart, merges the smaller into the larger (equal areas: into the pair's b
// side) when they touch and the angle tests of the mode pass (mode 1: RJ > t or RS > t rejects;
// 2 and 3: RJ > t or RU > t; others: no test), and refits the survivor's proxies when that lowers
// its weighted error. Logs "numtouch=", "not_touch_region=", "snum=", "relation=", "errorsum=",
// "**maxloop=", "**loop=". Trace 26667. Returns 0; 1 when a region in use still points to a
// region merged away.
int srfit4MergePairRegionFlexSurf1(const MeshData& mesh, const PolygonProp& prop, int npair,
                                   const RegionPair* pairs, unsigned char* open,
                                   const double* relation, int kind, int mode, double angtol,
                                   double maxangtol, int n, const RegionProp* rprop,
                                   const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                                   FlexProxy* surfaces, int* map, double* weight);

// One flex-proxy pair-merge pass: logs "basetol=", "baseang=", "maxangtol="; region frames,
// flatness, pairs (room 16 n + 1), must-not-merge marks, relation values, "start_region=", the
// loop, and on success the flags rebuilt from the map ("end_region="). Trace 26235. Returns 0 or
// the first non-zero status of a step (1 for more pairs than room).
int srfit4MergePairFlexSurf1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int kind, int mode, double distol, double angtol, double maxangtol,
                             double realrate, int n, unsigned char* flags, PolyProxy* proxies,
                             FlexProxy* surfaces, int* map, double* weight);

// Merges the flagged regions 1..n of map under biquadratic flex proxies: fits the proxies
// (srfitGenSecondFlexSurf), weighs every polygon's angle error by its area, logs "errorsum3-0=",
// "meanang=" and "upperang=" (the area-weighted RMS angle over the whole mesh area), then makes
// one pass ("*ismooth=" 0) of srfit4MergePairFlexSurf1 (proxy type 2) followed by "errorsum3=",
// "meanang=", "region_enum=" and the zone-boundary refinement chosen by boundlevel. emarks: one
// int per mesh edge; errorcalc the error mode; distol, angtol the base tolerances. flags and map
// are rewritten in place. Trace 26525. Returns 0; the status of the proxy fit or of the pass;
// kFilletMergeRefineMissing for boundlevel 1, 2 or 3 (after the pass).
int srfit4MergeFilletRegion1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, int n, unsigned char* flags,
                             int* map);
