#pragma once
// Shape definition: the last step of fragment classification. It turns the initial groups of
// fragments per shape class (an InitGroup) into numbered regions: one RegionInfo entry per region
// (its RegionType and, for a plane, sphere or cylinder, its own copy of the fitted PrimitiveDef)
// and one FragmentClass entry per fragment (zone, shape, region number). Region numbers are given
// out in this order: fillet groups (type 20, zone 2), at level 4 stream groups (type 26, zone 3),
// accepted plane, sphere and cylinder groups (types 1, 2, 3, zone 1), accepted simple (31), at
// levels 2 and 3 stream groups as sweeps (32), sweep (32), base (33) and general groups (34, one
// per still unclassified fragment, classify/shapeextract.h), all of zone 3. Live fragments still
// without a zone are then marked zone 3, shape 35, without a region. Within a class, groups are
// visited in ascending number. Every fillet group, every level-4 stream group and every accepted
// group takes the next region number, also one that owns no fragment when its class is assigned
// (a later expansion took them all, or it never had one): such a region names no fragment; it
// keeps its type (and primitive) for the fillet, stream and primitive classes, while a general
// region without a fragment is left untyped.
//
// Common arguments: the mesh and its polygon properties; GenShapeParam and RegionParam (see
// classify/shapeextract.h); nfrag; the live flags (nfrag + 1 bytes; only the leftover marking
// reads them); the fragment polygon set `frags`; the fragment adjacency bit matrix `bits` with its
// row length (mesh/regionmap.h); the InitGroup (slots 8 fillet, 5 stream, 0 plane, 1 sphere,
// 2 cylinder, 4 simple, 6 sweep, 7 base are read; each map with a non-zero count must hold
// nfrag + 1 entries); *counter, the number of the last region made (0 before the first call),
// advanced as regions are made, so that on a failure it still counts them; the RegionInfo array
// (entry r for region r; its size is its capacity) and the FragmentClass array (at least nfrag + 1
// entries).
//
// The fillet, stream and primitive assignments write the whole FragmentClass entry (zone, shape,
// region and zero into spare and word); the general ones zone, shape and region; the leftover
// marking zone and shape only. A primitive expansion may take a fragment of an earlier region (a
// fillet, stream or earlier primitive region): its entry is rewritten with the new region.
//
// Statuses (trace 26130 for every routine): 0; 3 or 4 from a debug view of the extractions (the
// OBJ file or "domain.mtl" cannot be opened; only with sys.extraout 2 or more): later classes are
// not processed and the leftover marking is skipped; 5 when a region would be numbered beyond the
// RegionInfo array (the regions made so far stay); 6 when the FragmentClass array or a used
// InitGroup map holds fewer than nfrag + 1 entries (nothing is written).

#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// Levels 2 and 3: fillet regions, srfit2DefinePrimitiveShapes, srfit2DefineGeneralShapes, then
// the leftover marking.
int srfit2DefineShapes(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                       const RegionParam& rp, int nfrag, const unsigned char* live,
                       const PolygonSet& frags, int rowlen, const unsigned char* bits,
                       const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                       std::vector<FragmentClass>* fclass);

// Level 4: fillet regions, stream regions (every stream group, without a fit),
// srfit2DefinePrimitiveShapes, srfit3DefineGeneralShapes, then the leftover marking.
int srfit4DefineShapes(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                       const RegionParam& rp, int nfrag, const unsigned char* live,
                       const PolygonSet& frags, int rowlen, const unsigned char* bits,
                       const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                       std::vector<FragmentClass>* fclass);

// The plane, sphere and cylinder regions: for each kind with groups, its extraction
// (srfit2ExtraPlaneShape, srfit2ExtraSphereShape, srfit2ExtraCylinderShape), then one region per
// accepted group (also one left without a fragment), owning a copy of the group's PrimitiveDef.
int srfit2DefinePrimitiveShapes(const MeshData& mesh, const PolygonProp& prop,
                                const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                                const PolygonSet& frags, int rowlen, const unsigned char* bits,
                                const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                                std::vector<FragmentClass>* fclass);

// Levels 2 and 3: the simple (srfit2ExtraSimpleShape, 31), stream (srfit2ExtraSweepShape, 32),
// sweep (srfit2ExtraSweepShape, 32), base (srfit2ExtraBaseShape, 33) and general
// (srfit2ExtraGeneralShape, 34) regions. The PrimitiveDef of these regions is not touched.
int srfit2DefineGeneralShapes(const MeshData& mesh, const PolygonProp& prop,
                              const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                              const PolygonSet& frags, int rowlen, const unsigned char* bits,
                              const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                              std::vector<FragmentClass>* fclass);

// Level 4: as srfit2DefineGeneralShapes without the stream class.
int srfit3DefineGeneralShapes(const MeshData& mesh, const PolygonProp& prop,
                              const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                              const PolygonSet& frags, int rowlen, const unsigned char* bits,
                              const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                              std::vector<FragmentClass>* fclass);
