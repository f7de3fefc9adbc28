#pragma once
// Slim-region swaps: chains of small, slim regions that together form a blend between two
// surfaces are found as groups, rebuilt as fillet regions, merged by the fillet merge and written
// into the region map; and the level-4 slim-region stage that picks one of the slim passes.
//
// Region map conventions: the map gives every mesh loop (polygon) a region number 0..n, 0 meaning
// none; loop 0 is the exterior. Flags and zone bytes hold one byte per region 0..n.
//
// Sideways calls: the slim groups and the fillet rebuild come from classify/ (slimgroup,
// filletrebuild), the region adjacency from segment/ (regionmap). The fillet merge is the merge
// worker of this folder (mergework).

#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"

// Status of a swap or of the stage when its scratch memory cannot be had.
constexpr int kSlimSwapNoMemory = 9;

// The swap over every flagged region 1..n: finds the slim groups (srfit3FindSlimGroup: a group
// holds regions of one zone; reads rp.slimrate, rp.minslimnum, rp.swapzone) and logs "numslim="
// with their number; with none, nothing changes. Otherwise rebuilds the groups as fillet regions
// (srfit4RconFilletRegion, on a copy of the map; edgemark one byte per mesh edge) and merges them
// (srfit4MergeFilletRegion1 with rp.errorcalc, rp.boundlevel, rp.mindistol x rp.filletrate,
// rp.minangtol x rp.filletrate, rp.maxangtol, rp.realrate and no marked edge); when the merge
// succeeds every polygon of a group takes its rebuilt region r in map and flags[r] becomes 1
// (other polygons, the flags of emptied regions and the zone bytes stay). Trace 29105. Returns 0;
// 1 for a negative n or null arrays; kSlimSwapNoMemory; or the first non-zero status of the
// adjacency, the polygon set, the group search, the rebuild or the merge (map and flags are then
// unchanged).
int srfit4SwapSlimRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                         const unsigned char* edgemark, const GenParam& gen,
                         const GenShapeParam& shape, const RegionParam& rp, int n,
                         unsigned char* flags, const unsigned char* zone, int* map);

// As srfit4SwapSlimRegion over the flagged regions of zone 4 (stream) only
// (srfit3FindSlimStreamGroup). Trace 29105. Returns as srfit4SwapSlimRegion.
int srfit4SwapSlimStreamRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                               const unsigned char* edgemark, const GenParam& gen,
                               const GenShapeParam& shape, const RegionParam& rp, int n,
                               unsigned char* flags, const unsigned char* zone, int* map);

// The level-4 slim-region stage, by seg.swaplevel: 1 the slim boundary refinement
// (srfit4RefineCurveBoundary with 3.0 and rp.slimrate), 2 srfit4SwapSlimRegion, 3
// srfit4SwapSlimStreamRegion, any other value nothing. Trace 29105. Returns 0 or the status of
// the routine run, unchanged.
int super4SwapRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                     const unsigned char* edgemark, const GenParam& gen, const SegParam& seg,
                     const GenShapeParam& shape, const RegionParam& rp, int numregion,
                     unsigned char* regflg, unsigned char* zone, int* regionmap);
