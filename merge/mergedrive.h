#pragma once
// The merge drivers of the region stage: the level-3 merge (srfit3MergeRegion) and the level-4
// merge (super4MergeRegion), with the per-edge flag words both build.
//
// MergeEdgeFlag: one int word per mesh edge, built from the edge marks of the sharp-edge step
// (one byte per edge): bit 0x1 when any of the mark's four low bits is set, 0x10 when any of its
// four high bits is set, 0x1000 (level 3 only) for a live edge between two polygons whose regions
// have different RegionZone bytes (a blank polygon counts as region 0, zone 0). Readers treat a
// non-zero word as a marked edge.
//
// Common arguments: the mesh and its polygon properties; edgemark one byte per mesh edge;
// regions 1..numregion; regflg one byte per region (1 live); zone one RegionZone byte per region;
// regionmap one region number per polygon (0 = blank). The merges rewrite regionmap in place;
// numregion never changes.
//
// Sideways calls: the level-3 merges come from classify/ (level3merge).

#include <vector>

#include "classify/errorinfo.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

constexpr int kMergeEdgeLow = 0x1;
constexpr int kMergeEdgeHigh = 0x10;
constexpr int kMergeEdgeZone = 0x1000;

// Status of a merge driver whose flag words cannot be allocated.
constexpr int kMergeDriveAlloc = 105;

// Builds the MergeEdgeFlag words of the mesh's edges into *words (resized to the edge count):
// bits 0x1 and 0x10 from edgemark; with zone and regionmap given (not null), bit 0x1000 on every
// live edge between two non-exterior polygons whose regions (values outside 1..numregion count
// as 0) have different zone bytes. Returns 0, or kMergeDriveAlloc when the words cannot be
// allocated.
int srfitGenMergeEdgeFlag(const MeshData& mesh, const unsigned char* edgemark, int numregion,
                          const unsigned char* zone, const int* regionmap, std::vector<int>* words);

// The level-3 merge: builds the flag words with bit 0x1000, runs srfit3MergePrimitiveRegion and
// srfit3MergeGeneralRegion over regset (the region PolygonSet of the map, groups
// 0..numregion, built by the caller), then rebuilds regflg: 1 for every region that some polygon
// carries, 0 for the rest. Trace 26140. Returns 0; kMergeDriveAlloc; or the first non-zero status
// of the two merges unchanged (the flags then not rebuilt).
int srfit3MergeRegion(const MeshData& mesh, const PolygonProp& prop, const unsigned char* edgemark,
                      const SegParam& seg, int numregion, const PolygonSet& regset,
                      const unsigned char* zone, unsigned char* regflg, int* regionmap);

// The level-4 merge: builds the flag words (bits 0x1 and 0x10), groups the polygons by region
// once and runs, with that one region set, the dispatchers: primitive and semi-primitive when
// rp.plnflg or rp.primflg is set, fillet when rp.fltflg is set, stream and semi-stream when
// rp.streamflg is set, general always; progress steps 35, 36 (with the primitive merges), 37,
// 39, 40; with rp.doctorflg the blank-polygon counts "numblank_initmerge=",
// "numblank_primitive=", "numblank_fillet=", "numblank_stream=", "numblank_general=". Then
// rebuilds regflg as srfit3MergeRegion does. The dispatchers share one MergeFitMemo, so a worker
// refits only the regions whose polygons changed since an earlier worker fitted them. angtol one
// angle tolerance per region; fclass the FragmentClass array read at region numbers; errinfo the
// level-4 error tolerances. Trace 29104. Returns 0; kMergeDriveAlloc; the status of the polygon
// grouping; or the first non-zero status of a dispatcher unchanged (the map keeps what earlier
// dispatchers wrote, the flags are not rebuilt).
int super4MergeRegion(const MeshData& mesh, const PolygonProp& prop, const unsigned char* edgemark,
                      const RegionParam& rp, int numregion, unsigned char* regflg,
                      const unsigned char* zone, const double* angtol, const FragmentClass* fclass,
                      const ErrorInfo& errinfo, int* regionmap);
