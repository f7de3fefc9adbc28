#pragma once
// Region merges under proxies: the two merge drivers of the general-region stage
// (srfitMergeRegionPolySurf for regions carried by quadric proxies, srfitMergeRegionFlexSurf for
// regions carried by flex proxies) and the pair building blocks they share with the pair-merge
// drivers of region merging: base region properties, flatness, region pairs
// (segment/regionpair.h), must-not-merge marks and relation values. The drivers hand the pairs to
// the merge loops of segment/mergeloop.h, which rewrite the region map and flags in place.
//
// Conventions: the region map holds one region number per loop (0 = none), flags one byte per
// region 0..nreg (nonzero = taking part); RegionProp, PolyProxy and flex proxy arrays hold
// nreg + 1 records (entry 0 unused); the PolygonSet groups the loops of the map by region over
// nreg groups. Per-edge marks are one int per edge slot: a nonzero mark on an edge between two
// regions forbids merging them. Angles are in degrees.
//
// The proxy error routines (segment/proxy.h) give no values for polygons that are not triangles,
// and a flex proxy gives none where a foot point or a normal cannot be found: such a polygon adds
// nothing to a relation value or to the merge tests.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/localaxis.h"
#include "numerics/polyset.h"
#include "segment/proxy.h"
#include "segment/regionpair.h"
#include "segment/regionprop.h"

// Frame, extents and area of the n listed polygons: origin and frame from polySmoothBoundLine
// (origin the mean of the distinct vertices, axis2 the polygons' mean normal); range[a] the
// minimum and maximum of (v - origin) . axis a over the distinct vertices (polyGetLoopSetVrtx with
// room for three per polygon); area the sum of the polygons' areas. Returns 0 or the status of
// the vertex gathering (1 when the vertices exceed three per polygon), of polySmoothBoundLine (1
// for a set without vertices) or of pntsCalcMinMax.
int srfitCalcBaseRegionExtent(const MeshData& mesh, const PolygonProp& prop, int n,
                              const int* loops, double origin[3], LocalAxis* frame,
                              double range[3][2], double* area);

// Zeroes rprop[0..nreg] and fills origin, axisX, axisY, axisZ, area, range0 and range1 of every
// flagged region 1..nreg from srfitCalcBaseRegionExtent on its polygons in set (k1, k2 stay 0).
// Trace 26500. Returns 0; 1 when a region's list exceeds the loop count or the set has fewer
// than nreg groups; or the status of srfitCalcBaseRegionExtent (the first failure stops, later
// records stay zero).
int srfitCalcBaseRegionProp(const MeshData& mesh, const PolygonProp& prop, int nreg,
                            const unsigned char* flags, const PolygonSet& set, RegionProp* rprop);

// flatness[0..nreg]: for each flagged region the mean over its polygons of acos(|n . axisZ|) in
// degrees (0 when |n . axisZ| reaches 1), n the polygon's stored unit normal; 0 for the others.
// Trace 26505. Returns 0.
int srfitCalcFlatRegionProp(const MeshData& mesh, const PolygonProp& prop, int nreg,
                            const unsigned char* flags, const PolygonSet& set,
                            const RegionProp* rprop, double* flatness);

// Must-not-merge marks of the npair pairs: cleared, then a pair is marked when a live edge with a
// nonzero per-edge mark lies between a polygon of each of its regions (both loops not 0, both
// regions flagged numbers in 1..nreg; the first listed match is marked), or when the normals
// (axisZ) of its two flagged regions differ by more than 30 degrees (|cos| of 1 or more counts as
// no angle). Trace 26229. Returns 0.
int srfitFindNotPairing(const MeshData& mesh, const int* emarks, int nreg,
                        const unsigned char* flags, const RegionProp* rprop, const int* map,
                        int npair, const RegionPair* pairs, unsigned char* marks);

// As srfitFindNotPairing, then also marks every pair of two flagged regions whose flatness values
// are both at most 2.5 degrees and whose normals differ by more than 2.5 degrees. Trace 26229.
// Returns 0.
int srfitFindNotPairing2(const MeshData& mesh, const int* emarks, int nreg,
                         const unsigned char* flags, const RegionProp* rprop, const int* map,
                         int npair, const RegionPair* pairs, const double* flatness,
                         unsigned char* marks);

// Relation values of the npair pairs against quadric proxies: done and value cleared; for each
// unmarked pair of two flagged regions (numbers within the set's groups) the polygons of the
// smaller region (a when area(a) <= area(b)) are measured against the larger one's proxy
// (srfitCalcErrorPolySetSrf); the value is sqrt(sum(angle^2 * area) / sum(area)) over the
// measured ones, in degrees, and done is set. A pair whose measurement fails, or leaves every
// polygon unmeasured, keeps done 0 and value 0. Trace 26331.
// Returns 0.
int srfitCalcRelationValuePolySurf(const MeshData& mesh, const PolygonProp& prop,
                                   const unsigned char* flags, const RegionProp* rprop,
                                   const PolygonSet& set, const PolyProxy* proxies, int npair,
                                   const RegionPair* pairs, const unsigned char* marks,
                                   unsigned char* done, double* value);

// As srfitCalcRelationValuePolySurf against the flex proxy surfaces (srfitCalcErrorFlexSurf).
// Trace 26331. Returns 0.
int srfitCalcRelationValueFlexSurf(const MeshData& mesh, const PolygonProp& prop,
                                   const unsigned char* flags, const RegionProp* rprop,
                                   const PolygonSet& set, const FlexProxy* surfaces, int npair,
                                   const RegionPair* pairs, const unsigned char* marks,
                                   unsigned char* done, double* value);

// The merge of regions under quadric proxies: logs "basetol=", "baseang=", "maxangtol=", builds
// the PolygonSet of map over nreg groups, the base region properties, the pairs (capacity
// 16 * nreg + 1), the marks (srfitFindNotPairing) and the relation values against proxies, logs
// "fragmentnum=" (the flagged regions), runs srfitMergeRegionPolySurf1 over the pairs with a
// relation value and, when it returns 0, rebuilds the flags from the map (a number keeps its
// flag exactly when a loop 1..nloop-1 carries it). map, flags, proxies and weights (one per loop)
// are updated. Trace 26225. Returns 0, or the first nonzero status of the grouping (2 for a map
// value outside 0..nreg), the properties, the pair list (1 for more than 16 * nreg + 1 pairs, no
// merge made) or the merge loop.
int srfitMergeRegionPolySurf(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             double basetol, double baseang, double maxangtol, int nreg,
                             unsigned char* flags, PolyProxy* proxies, int* map, double* weights);

// The merge of regions under flex proxies: as srfitMergeRegionPolySurf with the flatness
// (srfitCalcFlatRegionProp), the marks of srfitFindNotPairing2, relation values against the flex
// surfaces and the loop srfitMergeRegionFlexSurf2 with the distance limit; logs "start_region="
// instead of "fragmentnum=" and, after rebuilding the flags, "end_region=". Trace 26235.
// Returns as srfitMergeRegionPolySurf.
int srfitMergeRegionFlexSurf(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             double basetol, double baseang, double distlimit, double maxangtol,
                             int nreg, unsigned char* flags, PolyProxy* proxies,
                             FlexProxy* surfaces, int* map, double* weights);

// The same pass as srfitMergeRegionFlexSurf, step for step, under the name the classification
// stage gives it (its trace frame carries this name; trace 26235). Returns as
// srfitMergeRegionFlexSurf.
int srfit2MergeRegionFlexSurf(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              double basetol, double baseang, double distlimit, double maxangtol,
                              int nreg, unsigned char* flags, PolyProxy* proxies,
                              FlexProxy* surfaces, int* map, double* weights);
