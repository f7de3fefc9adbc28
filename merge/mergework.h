#pragma once
// The level-4 merge workers: each merges the flagged regions of a work map under fitted proxies by
// passes of a pair-merge driver. The initial-region step of classify/ calls the fillet worker
// (a sideways call).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "segment/proxy.h"
#include "segment/regionpair.h"
#include "segment/regionprop.h"

// Status of srfit4MergeFilletRegion1 for a zone-boundary refinement level (1, 2 or 3) whose
// refinement is not available in this tree.
constexpr int kFilletMergeRefineMissing = 90;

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
