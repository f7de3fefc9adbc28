#pragma once
// The region stage of the surface generator: assembles the region-stage parameters and runs the
// region generation chosen by sys.segflg (fragments, classification, initial regions and, at
// level 4, the merge, the slim-region swap and the map repair), then the optional check and
// debug view.

#include <cstdint>
#include <vector>

#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// Generates the regions of mesh. Clears the outputs (flags and fclass: maxsurf entries; map: one
// per mesh loop; info: its capacity; *numregion and *numshape 0), then by sys.segflg: 5 or less
// srfit3GenRegion; 6 superGenRegion; 7 superGenInitRegion and, when segpara.mergelevel > 0, the
// level-3 merge; 8 super4GenInitRegion, logs "numsf0=", progress 34/2, the level-4 merge when
// segpara.mergelevel > 0 ("numsf0_merge="), progress 42/3, the slim swap when sys.swapflg > 0,
// progress 43/4, superRemapRegion ("numsf3="); 9 or more generates nothing. Then the check
// srfit3DoctorRegion when sys.doctorflg is set, and the view "region.stl" (sys.regout 1) or
// "region.obj" (2) in the current folder. Trace number 29105. Returns 0; 1 when maxsurf is below
// 1 or an output array is shorter than it must be (nothing changed); 2 when scratch cannot be
// allocated; else the first non-zero status of a callee or of the view writer, unchanged.
int superMainGenRegion(const MeshData& mesh, const PolygonProp& poly, const GeomProp& geom,
                       const uint8_t* edgeflags, const SysParam& sys, const GenParam& gen,
                       const SegParam& seg, const GenShapeParam& shape, const SuperParam& super,
                       const SmoothParam& smooth, int maxsurf, int* numregion, uint8_t* regflg,
                       int* regionmap, std::vector<RegionInfo>* info, int* numshape,
                       std::vector<FragmentClass>* fclass);
