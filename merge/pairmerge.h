#pragma once
// The flex-proxy pair-merge drivers and their greedy pair-merge loops: one pass takes the region
// frames, the pairs of touching regions, their must-not-merge marks and relation values, then
// merges pairs greedily by relation value.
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
