#pragma once
// The must-not-merge test of region pairs and its three rates over the union of a pair's regions.
//
// Regions 1..n of a region map (one region per loop, 0 for none); flags one byte per region
// (1 = in use); the region PolygonSet groups the loops by region. Angles in degrees.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "segment/proxy.h"
#include "segment/regionpair.h"
#include "segment/regionprop.h"

// Status of the must-not-merge test and of the rates when a working list cannot be allocated.
constexpr int kNotPairAlloc = 2;

// Quad rate of the union of the pair's two regions: the sum of its polygon areas over the area of
// its bounding rectangle in its principal plane (0 when that area is below 1e-10). Trace 29120.
// Returns 0, or the status of the vertex listing or of the axis computation (*rate 0);
// kNotPairAlloc when the union's lists cannot be allocated.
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
// An edge finds its pair through a sorted index of the list (the first listed pair is marked); one
// set of union lists serves all rates, and each pair's union frame is made once for the three
// rates from the vertex sets of its two regions, each region's gathered once, as are the border
// edges of each region. Trace 26229. Returns
// 0; kNotPairAlloc when a working list cannot be allocated (the marks are then incomplete).
int srfit2FindNotPairing2(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int n,
                          const unsigned char* flags, const RegionProp* rprop,
                          const double* flatness, const int* map, const PolygonSet& set,
                          double realrate, int npair, const RegionPair* pairs,
                          unsigned char* marks);
