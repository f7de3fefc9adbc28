#pragma once
// The greedy merge loops of regions carried by proxies: the pairs of touching regions are taken
// in order of increasing relation value (degrees); a pair is joined when its two groups touch and
// the proxy of the larger group carries their union within the tolerances. The loops rewrite the
// region map and the region flags in place and refit the proxy of every merged region, keeping
// the refit only when it lowers the union's error. Region numbers are never renumbered: the
// merged group keeps the number of the larger partner (of the second one on equal areas).
//
// Common inputs: the mesh and its polygon properties (unit normal and area per loop); npair pairs
// (segment/regionpair.h) with one active byte each (1 = the pair may be merged; cleared when the
// pair is taken) and one relation value each; nreg, the region records (only area is read) and
// the PolygonSet of the region map as it was before the loop (its groups are the input regions);
// the flags (one byte per region 0..nreg), the region map (one int per loop) and the error
// weights (one double per loop: squared angle error times polygon area), all updated in place.
// Errors are measured per triangle by the proxy error routines (segment/proxy.h); a polygon they
// give no angle adds nothing to the angle sums and gets the error weight 0; one they give no
// distance adds nothing to the distance sums.
//
// Trace 26667: "numtouch=", "not_touch_region=" (twice), "snum=", "relation=", "errorsum=" per
// taken pair; "**maxloop=", "**loop=" and "**merging=" (see each loop).

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "segment/proxy.h"
#include "segment/regionpair.h"
#include "segment/regionprop.h"

// The merge loop under quadric proxies. A pair is rejected when, against L's proxy, the RMS angle
// of the smaller group's polygons exceeds that of L's own by more than baseang, their mean
// distance exceeds L's by more than basetol, or the union's RMS angle exceeds baseang or its mean
// distance basetol. The refit is the quadric of the union (srfitCalcPolySetSrf2). Pairs whose
// relation value exceeds maxangtol end the loop once they are the best remaining. Writes
// "**merging=" once after the loop: 1 when it stopped after npair choices, 0 when the scan ended
// it. Returns 0; 1 when a flagged region still names the absorbed group as its representative
// (the merges made stay).
int srfitMergeRegionPolySurf1(const MeshData& mesh, const PolygonProp& prop, int npair,
                              const RegionPair* pairs, unsigned char* active,
                              const double* relation, double basetol, double baseang,
                              double maxangtol, int nreg, const RegionProp* rprop,
                              const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                              int* map, double* weights);

// The merge loop under flex proxies: as srfitMergeRegionPolySurf1, measured against L's flex
// surface (surfaces, nreg + 1 records owned by the array); a pair is rejected when the union's
// RMS angle exceeds baseang, its mean distance basetol or its largest distance distlimit. The
// refit is the quadric of the union and then its biquadratic flex surface; both replace L's
// together (the old surface released) when the surface was made and lowers the error. Writes
// "**merging=" 1 every time a pair is chosen. Returns as srfitMergeRegionPolySurf1.
int srfitMergeRegionFlexSurf2(const MeshData& mesh, const PolygonProp& prop, int npair,
                              const RegionPair* pairs, unsigned char* active,
                              const double* relation, double basetol, double baseang,
                              double distlimit, double maxangtol, int nreg, const RegionProp* rprop,
                              const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                              FlexProxy* surfaces, int* map, double* weights);
