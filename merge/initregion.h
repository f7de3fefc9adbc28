#pragma once
// Initial regions: the classified fragments become the first regions of the segmentation. Every
// entry routine builds the fragment-to-region map (classify/regionmaps.h) and writes the regions
// zone by zone (primitive fragments, zone 1; fillet fragments, zone 2; general fragments, zone 3)
// into the region map (one region number per loop, 0 for none), the region flags (one byte per
// region number 0..nfrag, 1 = in use) and, at levels 3 and 4, the zone map (one RegionZone byte
// per region number). A region is numbered after one of its own fragments, so the number of
// region numbers reported is always nfrag.
//
// Common inputs: the fragment flags (nfrag + 1 bytes), the fragment map (one fragment per loop;
// the fillet rebuild rewrites the entries of the fillet fragments it merges), the fragment
// polygon set (one group per fragment), the fragment adjacency (row length and bit matrix of
// srfitNearFragmentMap), the shape regions (RegionInfo, nregion + 1 entries) and the fragment
// classes (FragmentClass, nfrag + 1 entries). The sharp-edge bytes hold one byte per mesh edge.
//
// EdgeMark of a zone step (one int per mesh edge): 0x1 when the edge's sharp-edge byte has a bit
// among its low four bits, 0x10 among its high four, 0x1000 when the edge is in use, both loops
// are not the exterior and the FragmentClass zones of their fragments differ.
//
// Every routine returns 0 or the first non-zero status of a called routine, unchanged; regions
// written by earlier steps stay, the failing step copies nothing.

#include <vector>

#include "classify/errorinfo.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// Level 2, zone 1: the primitive fragments' regions merged by the general-region generation
// (seg.mergelevel 1: srfit2GenGeneralRegion1, 2 or 3: srfit2GenGeneralRegion2, under a copy of
// seg with numsmooth 2, 0, 0 and numkloop 8, 0, 0; other levels merge nothing), then copied into
// flags and map. Trace 26130.
int srfit2InitPrimitiveRegion(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* sharp, const SegParam& seg, int nfrag,
                              const unsigned char* fflags, const int* fragmap,
                              const PolygonSet& set, const std::vector<FragmentClass>& fclass,
                              const int* regmap, unsigned char* flags, int* map);

// Level 2, zone 3: the general fragments' regions merged, when seg.mergelevel > 0, by
// srfit2MergeGeneralRegion1 under mindistol, minangtol, maxdistol and 2 minangtol, then copied.
// Trace 26130.
int srfit2InitGeneralRegion(const MeshData& mesh, const PolygonProp& prop,
                            const unsigned char* sharp, const SegParam& seg, int nfrag,
                            const unsigned char* fflags, const int* fragmap, const PolygonSet& set,
                            const std::vector<FragmentClass>& fclass, const int* regmap,
                            unsigned char* flags, int* map);

// Levels 2 and 3: numbers the fillet shape regions (type 20 whose every member fragment has shape
// 20), rebuilds them (srfit2RconFilletRegion, also with no fillet), merges the rebuilt regions
// (srfit2MergeFilletRegion under 1.5 mindistol, 1.5 minangtol, maxdistol, 3 minangtol) and copies
// them into flags and map. Trace 26132.
int srfit2InitFilletRegion(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                           const GenShapeParam& genshape, int nfrag, const unsigned char* fflags,
                           int* fragmap, int rowlen, const unsigned char* bits, int nregion,
                           const std::vector<RegionInfo>& info,
                           const std::vector<FragmentClass>& fclass, unsigned char* flags,
                           int* map);

// Level 4: as srfit2InitFilletRegion ("numfillet="), returning 0 with nothing written when there
// is no fillet; the rebuild is srfit4RconFilletRegion and the merge srfit4MergeFilletRegion1
// (errorcalc, boundlevel, filletrate x mindistol, filletrate x minangtol, maxangtol, realrate).
// Every flagged region whose own fragment has zone 2 gets zone code 2. Trace 26132.
int srfit4InitFilletRegion(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                           const GenShapeParam& genshape, int nfrag, const unsigned char* fflags,
                           int* fragmap, int rowlen, const unsigned char* bits, int nregion,
                           const std::vector<RegionInfo>& info,
                           const std::vector<FragmentClass>& fclass, unsigned char* flags, int* map,
                           unsigned char* zone);

// Writes the diagnosis of an initial segmentation to the trace log ("*Doctor" "Init_Region",
// "numblank=", and per fragment with blank polygons "blank_frag=" and its details, then
// "undef_regionmap=" for flagged fragments without region). Trace 30101. Returns 0.
int srfit3DoctorInitRegion(const MeshData& mesh, int nfrag, const unsigned char* fflags,
                           const int* fragmap, const PolygonSet& set,
                           const std::vector<FragmentClass>& fclass, const int* regmap,
                           const unsigned char* flags, const int* map, const unsigned char* zone);

// Level 2: region map, primitive, general and fillet steps. Trace 26140.
int srfit2InitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                     const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                     const GenShapeParam& genshape, const RegionParam& param, int nfrag,
                     const unsigned char* fflags, int* fragmap, const PolygonSet& set, int rowlen,
                     const unsigned char* bits, int nregion, const std::vector<RegionInfo>& info,
                     const std::vector<FragmentClass>& fclass, int* nreg, unsigned char* flags,
                     int* map);

// Level 3: region map, zone 1 written directly with code 1, zone 3 with code 5, then the level-2
// fillet step (fillet regions keep zone 0). Trace 26140.
int srfit3InitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                     const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                     const GenShapeParam& genshape, const RegionParam& param, int nfrag,
                     const unsigned char* fflags, int* fragmap, const PolygonSet& set, int rowlen,
                     const unsigned char* bits, int nregion, const std::vector<RegionInfo>& info,
                     const std::vector<FragmentClass>& fclass, int* nreg, unsigned char* flags,
                     int* map, unsigned char* zone);

// Level 4: region map (with errinfo); progress 24; zone 1 directly with code 1; progress 27;
// check "primitive"; srfit4InitFilletRegion; progress 30; check "fillet"; zone 3 directly with
// code 4 for stream fragments (shape 26) and 5 otherwise; progress 33; check "general"; with
// param.doctorflg the text line "***check***" "all_polygon" and srfit3DoctorInitRegion. A check
// (only with param.doctorflg) logs "***check***" with its name, "numblank_<name>=" (polygons
// without region), and the connectivity check's "eregnum=" and "iregion=" lines; its status ends
// the call. Trace 26140.
int srfit4InitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                     const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                     const GenShapeParam& genshape, const RegionParam& param, int nfrag,
                     const unsigned char* fflags, int* fragmap, const PolygonSet& set, int rowlen,
                     const unsigned char* bits, int nregion, const std::vector<RegionInfo>& info,
                     const std::vector<FragmentClass>& fclass, const ErrorInfo& errinfo, int* nreg,
                     unsigned char* flags, int* map, unsigned char* zone);
