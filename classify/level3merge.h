#pragma once
// Level-3 merges: the initial regions of level 3 are merged afterwards zone by zone. Each routine
// copies the region numbers of the polygons of its zone's regions into a local polygon map (all
// other polygons read as 0 there), merges in that map, and writes the result back over exactly
// the polygons it took (taken from the region polygon set, as it was before the calls), so
// polygons of other zones are never touched. The region flags are not rebuilt here: the caller
// recomputes them after both calls.
//
// Inputs: the EdgeMark array (one int per mesh edge, bits 0x1, 0x10 and 0x1000 as the merges read
// them), the region polygon set (one group per region number 0..n), the zone map (one RegionZone
// byte per region number: 1 primitive, 5 general) and the region map (one number per loop).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/params.h"

// Merges the flagged regions of zone 1 with the general-region generation
// (srfit2GenGeneralRegion1) under a copy of seg with numsmooth1 = 2, numsmooth2 = numsmooth3 = 0,
// numkloop1 = 8, numkloop2 = numkloop3 = 0; only when seg.mergelevel > 0 (else every selected
// polygon gets its own number back). Trace 26130. Returns 0, or the merge's status unchanged (the
// region map then as before).
int srfit3MergePrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                               const SegParam& seg, int n, const PolygonSet& set,
                               const unsigned char* zone, const unsigned char* flags, int* map);

// Merges the regions of zone 5 (flagged or not) with the general-region merge
// (srfit2MergeGeneralRegion1) under the tolerances seg.mindistol, seg.minangtol, seg.maxdistol
// and 2 seg.minangtol, when seg.mergelevel > 0. Trace 26130. Returns 0, or the merge's status
// unchanged (the region map then as before).
int srfit3MergeGeneralRegion(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             const SegParam& seg, int n, const PolygonSet& set,
                             const unsigned char* zone, int* map);
