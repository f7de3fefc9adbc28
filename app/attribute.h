#pragma once
// The colour step of the run: after the surface generator, every flagged surface gets the IGES
// colour of its kind of shape (plane, sphere, cylinder, cone, fillet ...), read from the region
// type of its region, so that the exported file shows the kinds at a glance.

#include <vector>

#include "export/iges/exporter.h"
#include "segment/classes.h"

// Fills attr (resized to n + 1 entries, every entry zeroed, entry 0 unused) with one colour per
// flagged surface 1..n by the colour pattern (out.colorpattern); t is the region type of the
// region that fclass[i] names:
//   0: 3 for every flagged surface;
//   1: 2 for t 20 or 21 (fillets), else 3;
//   2: t 1 or 11: 8; 2 or 12: 6; 3 or 13: 5; 4 or 14: 7; 20 or 21: 2; 22: 3; t 0: 3 when the
//      surface's zone is 0, 4 when it is 3, else 0; any other t: 0;
//   3: t 1 or 11: 8; 2 or 12: 6; 3 or 13: 5; 4 or 14: 7; 20, 21 or 22: 2; any other t: 3;
//   4: t 0, 1 or 11: 3; t 20: (region number mod 5) + 4; t 21: 2; any other t: 0;
//   11: t 40: 3; 41: 4; 42: 5; 43: 6; 44: 2; 45: 7; any other t: 3;
//   any other pattern: every colour 0.
// A surface beyond flags or fclass is taken as unflagged or as a zeroed entry; a region number
// outside info counts as t = 0. Trace number 31205. Returns 0.
int srfit3SetAttribute(int pattern, int n, const std::vector<unsigned char>& flags,
                       const std::vector<RegionInfo>& info,
                       const std::vector<FragmentClass>& fclass,
                       std::vector<SurfaceAttribute>* attr);
