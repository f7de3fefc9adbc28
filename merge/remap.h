#pragma once
// Repair and diagnosis of a region map (merge/regiongen.h describes the map). Merges, swaps and
// refinements can leave a region split into separate pieces (a "tobi" region) or wholly inside
// one other region (a child: a live region whose neighbours in the region adjacency are all one
// region, its parent). The repair renumbers the pieces and merges a child into its parent when
// the union still fits one flex surface; the diagnosis only reports both defects. Neither
// changes numregion. The map and the flags hold numregion + 1 region entries at least.
//
// Sideways calls: the flag recount, the split check and remap and the child test and merge come
// from classify/ (childregion).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"

// Memory for the repair's scratch ran out (the split, child and parent tables or the polygon
// lists of a child test).
constexpr int kStatusRemapAlloc = 105;

// Repairs the map in place (trace 29104): merged[0..numregion] is zeroed; the flags are recounted
// (srfit2ResetRegionFlag: "revival=", "mini_region="); the split regions are found
// ("tobi_region=" their count) and, when there are any, renumbered by srfit3RemapExRegion (which
// sets merged[r] for each split region r) before a second recount; the children are found
// ("numchild="). When there are children, each child i in ascending order with parent p
// ("iregion=", "parent=") is tested for a merge with seg.mergeproxy, seg.maxdistol and
// seg.maxangtol against the polygon lists the two regions had before the first test; the test
// runs only while both i and p still have flag 1 (two regions that are each other's only
// neighbour are both children: the first merge stands and the second is skipped, so no polygon
// ever ends under a free number). A test that ran without failure sets merged[p] = 1, merged or
// not; a failed test leaves the child and the loop goes on. A last recount ends the repair.
// Returns 0, kStatusRemapAlloc, or the first non-zero status of the recount, the polygon sets,
// the two checks or the remap (the map keeps what was done until then).
int superRemapRegion(const MeshData& mesh, const PolygonProp& prop, const SegParam& seg,
                     int numregion, unsigned char* regflg, unsigned char* merged, int* regionmap);

// Writes the map's defects into the trace log and changes nothing (trace 30101): "*Doctor"
// "Region"; "numtobi=" with the number of split regions and one "tobi_region=" per split region
// in ascending order; "numchild=" and for each child in ascending order "iregion=" and "parent=".
// Returns 0, kStatusRemapAlloc, or the status of its first failing step.
int srfit3DoctorRegion(const MeshData& mesh, int numregion, const unsigned char* regflg,
                       const int* regionmap);
