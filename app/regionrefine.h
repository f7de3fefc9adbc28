#pragma once
// The region stages after the simple surfaces exist: the refinement drivers (mini-region merge,
// boundary and regular-region refinement, base points, map repair with the split of regions that
// wrap around an axis, reform of the changed simple surfaces) and the two route drivers that
// rework the regions of the region stage (merge of regions whose simple surfaces agree; new
// regions built from the simple surfaces).

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "segment/classes.h"
#include "surface/simplesurf.h"

// Refines the regions of the region stage on the full mesh. By segpara.refinelevel: 1 the
// regular-region refinement; 2 the mini-region merge (progress 56/1) and the regular-region
// refinement; 3 the mini-region merge (56/1), the boundary refinement (58/2) and the regular-
// region refinement; other values nothing. Then progress 72/3, the base points (srfit3GenBasePoint
// over the loops grouped by region when genpara.extralevel is set, else every vertex), the map
// repair (progress 74/4) followed by the split of regions that wrap around an axis, "iregion=" for
// each flagged region marked by them and "nummap=", the reform of their simple surfaces, the
// check (sys.doctorflg) and the view "refine_region.stl" / ".obj" (sys.regout 1 / 2) in the current
// folder. flags: n + 1 bytes; map: one int per mesh loop; fclass and props: n + 1 entries at least;
// basepnt: one byte per mesh vertex. Trace number 29105. Returns 0; 1 for a negative n or short
// tables (nothing changed); 2 when scratch cannot be allocated; else the first non-zero status of
// a callee or of the view writer, unchanged.
int superMainRefineRegion(const MeshData& mesh, const PolygonProp& poly, const uint8_t* edgeflags,
                          const SysParam& sys, const GenParam& gen, const SegParam& seg,
                          std::vector<FragmentClass>* fclass, int n, uint8_t* flags, int* map,
                          SimpleSurface* table, std::vector<SimpleSurfProp>* props,
                          uint8_t* basepnt);

// As superMainRefineRegion on the route of new regions: the loops are grouped by the previous map
// prevmap (one int per mesh loop) for the base points, and with genpara.extralevel 0 only the
// corners of the loops of flagged regions that close within 16 edges become base points.
int superMainRefineNewRegion(const MeshData& mesh, const PolygonProp& poly,
                             const uint8_t* edgeflags, const SysParam& sys, const GenParam& gen,
                             const SegParam& seg, std::vector<FragmentClass>* fclass, int n,
                             const int* prevmap, uint8_t* flags, int* map, SimpleSurface* table,
                             std::vector<SimpleSurfProp>* props, uint8_t* basepnt);

// Route 1: merges the regions whose simple surfaces agree (srfit3GenMergeRegion2, in its own frame
// "srfit3GenOptmzRegion"), then the view "simple_region.stl" / ".obj" (sys.regout 1 / 2). The
// merge writes its refits into the table: a surviving region's polynomial and simple surface
// become the refit over its merged union when that fits better. Trace number 26130. Returns 0; 2
// when scratch cannot be allocated; else the merge's or the writer's status, unchanged.
int superMainGenOptmzRegion(const MeshData& mesh, const PolygonProp& poly, const uint8_t* edgeflags,
                            const SysParam& sys, const SegParam& seg, SimpleSurface* table, int n,
                            uint8_t* flags, int* map);

// Route 2: new regions from the old ones and their simple surfaces. Edge marks: 0x1 when a low
// bit of the edge's feature byte is set, 0x10 when a high bit is. Logs "numsf1=" (old flags),
// runs superGenNewRegion into newflags and newmap, logs "numsf2=", repairs the new map
// (superRemapRegion, "numsf3="), logs "iregion=" for each new region flagged and marked and
// "nummap=", reforms their simple surfaces, runs the check (sys.doctorflg) and writes the view
// "new_region.stl" / ".obj" (sys.regout 1 / 2). The old flags and map are not changed.
// curvedness, when not null, is handed to superGenNewRegion: the per-loop curvedness of the
// standard curvature on this mesh with the edges of a low feature bit as features. Trace
// number 30105. Returns 0; 1 for a negative n or short tables; 2 when scratch cannot be
// allocated; else the first non-zero status of a callee or of the writer, unchanged.
int superMainGenNewRegion(const MeshData& mesh, const PolygonProp& poly, const uint8_t* edgeflags,
                          const SysParam& sys, const GenParam& gen, const SegParam& seg,
                          const SuperParam& super, int n, const uint8_t* flags, const int* map,
                          int numshape, const std::vector<FragmentClass>& fclass,
                          SimpleSurface* table, std::vector<SimpleSurfProp>* props,
                          uint8_t* newflags, int* newmap,
                          const std::vector<float>* curvedness = nullptr);
