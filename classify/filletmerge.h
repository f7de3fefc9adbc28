#pragma once
// The level-4 merge of rebuilt fillet regions. The region-merge stage calls it too (its fillet
// dispatcher and the slim-region swaps); it lives here until that stage has a folder of its own.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"

// Status of srfit4MergeFilletRegion1 while its pair-merge pass is not available in this tree.
constexpr int kFilletMergePassMissing = 90;

// Merges the flagged regions 1..n of map (one region per loop) under biquadratic flex proxies:
// fits the proxies (srfitGenSecondFlexSurf), weighs every polygon's angle error by its area, logs
// "errorsum3-0=", "meanang=" and "upperang=" (the area-weighted RMS angle over the whole mesh
// area), then makes one pass ("*ismooth=" 0) of the flex pair merge followed by the zone-boundary
// refinement chosen by boundlevel (1, 2 or 3; none otherwise). emarks: one int per mesh edge;
// errorcalc the error mode; distol, angtol the base tolerances; maxangtol, realrate as the pair
// merge reads them. flags and map are rewritten in place. Trace 26525. Returns 0 when no flagged
// region has polygons (nothing to merge); the status of the proxy fit; kFilletMergePassMissing
// when there are regions to merge, since the pair-merge pass is not built yet (map and flags
// unchanged).
int srfit4MergeFilletRegion1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, int n, unsigned char* flags,
                             int* map);
