#pragma once
// Region generation: the drivers that turn the welded mesh into its first segmentation, from
// fragments (the finest pieces) through charts, initial groups per shape class and shapes to
// the initial regions and their region map.
//
// The region map, shared by every region stage after this one:
// - numregion: the highest region number in use. The initial-region step sets it to the
//   fragment count numfrag and numbers the regions within 1..numfrag, so many numbers start
//   free; numbers are never reused nor compacted.
// - regflg: one byte per region number 0..maxfrag - 1, 1 for a live region, 0 for a free number
//   (entry 0 stays 0). maxfrag is the caller's capacity (the run's maximum surface count).
// - regionmap: one region number per loop of the mesh (loop 0, the exterior, stays 0); 0 means
//   blank.
// - numshape with one RegionInfo entry per shape 1..numshape, and one FragmentClass entry per
//   fragment (zone, shape, shape number).
// - At levels 3 and 4 a RegionZone byte per region number, and at level 4 the ErrorInfo record
//   and one angle tolerance per fragment 1..numfrag.
//
// Common arguments: the mesh with its polygon properties and (levels 2 and 4) its curvature
// properties; edgemark, one byte per mesh edge (bit 0x1 marks a sharp edge; the low four bits
// mark feature edges); the parameter records; the region-stage record rp; maxfrag, the number of
// entries of regflg, fclass and (levels 3 and 4) zone and angtol, which also bounds the fragments.
// info holds the RegionInfo entries (its size is its capacity), fclass at least maxfrag entries.
// On entry *numregion and *numshape are set to 0.
//
// Debug files, all written in the current folder, replacing files of the same name: by
// sys.regout 1 "fragment.stl" and "init_region.stl" (segment STL), 2 "fragment.obj" and
// "init_region.obj" (OBJ with colour file), other values none; with rp.extraout "chartmap.obj"
// and "shapemap.obj" (and at level 4 "classmap.obj" and "shape.obj"; the classification steps
// write their own views under the same switch). A failing writer ends the driver with its status.
//
// Statuses: 0; kStatusFragPropAlloc, kStatusFragAdjacencyAlloc, kStatusChartMapAlloc,
// kStatusChartClassAlloc, kStatusRegionScratchAlloc when memory runs out (written on the trace
// error line under 29104); kStatusQuickLevel for a super.quicklevel other than 0 and 1 where it
// chooses the generator (refused before any fragment is made); kStatusRegionCapacity when maxfrag
// is below 2 or the fragments fill every number below maxfrag; otherwise the first non-zero status
// of a called step, unchanged. On a failure the region outputs keep what the steps wrote so far.
// Every driver opens its trace frame under 29104 and frees its scratch before it returns.

#include <vector>

#include "classify/errorinfo.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// Memory for the FragProp array ran out.
constexpr int kStatusFragPropAlloc = 101;
// Memory for the fragment adjacency bit matrix ran out.
constexpr int kStatusFragAdjacencyAlloc = 102;
// Memory for the chart map ran out.
constexpr int kStatusChartMapAlloc = 103;
// Memory for the chart classes ran out.
constexpr int kStatusChartClassAlloc = 104;
// Memory for any other scratch array ran out (fragment flags, map and work records, edge bytes,
// the bytes of the connectivity checks, the shape-map view).
constexpr int kStatusRegionScratchAlloc = 105;
// super.quicklevel is neither 0 nor 1 where it chooses the fragment generator.
constexpr int kStatusQuickLevel = 106;
// maxfrag leaves no room: below 2, or the fragment count reaches maxfrag.
constexpr int kStatusRegionCapacity = 107;

// The level-2 driver (sys.segflg 6): fragments by super.quicklevel (0 superGenOptmzFragment, 1
// superGenSimpleFragment), the fragment file, the chart map ("chartmap.obj" with rp.extraout),
// the fragment adjacency and properties, srfit2GenInitGroup, srfit2DefineShapes ("shapemap.obj"
// with rp.extraout), srfit2InitRegion and the region file. Logs "genpara.minpoly=",
// "genpara.genang=", "numfrag=". Returns as above.
int superGenRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                   const unsigned char* edgemark, const SysParam& sys, const GenParam& gen,
                   const SegParam& seg, const GenShapeParam& shape, const SuperParam& super,
                   const SmoothParam& smooth, const RegionParam& rp, int maxfrag, int* numregion,
                   unsigned char* regflg, int* regionmap, int* numshape,
                   std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass);

// The driver of sys.segflg 5 or less: as superGenRegion with the plain generator
// superGenFragment (super.quicklevel is not read) and its own curvature properties
// (poly2CalcCurvatureProp with an edge byte 1 wherever one of the low four mark bits is set).
// Returns as above.
int srfit3GenRegion(const MeshData& mesh, const PolygonProp& prop, const unsigned char* edgemark,
                    const SysParam& sys, const GenParam& gen, const SegParam& seg,
                    const GenShapeParam& shape, const RegionParam& rp, int maxfrag, int* numregion,
                    unsigned char* regflg, int* regionmap, int* numshape,
                    std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass);

// The level-3 driver (sys.segflg 7): as superGenRegion with srfit3InitRegion, which also fills
// zone (maxfrag RegionZone bytes, read by the level-3 merge). With sys.doctorflg it logs after the
// fragment file "numblank_fragment=" and the fragments' connectivity check "eregnum=", and after
// the region file "numblank_initregion=", "eregnum=" and one "iregion=" per region that is not one
// connected piece; these diagnostics change nothing. Returns as above.
int superGenInitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                       const unsigned char* edgemark, const SysParam& sys, const GenParam& gen,
                       const SegParam& seg, const GenShapeParam& shape, const SuperParam& super,
                       const SmoothParam& smooth, const RegionParam& rp, int maxfrag,
                       int* numregion, unsigned char* regflg, int* regionmap, unsigned char* zone,
                       int* numshape, std::vector<RegionInfo>* info,
                       std::vector<FragmentClass>* fclass);

// The level-4 driver (sys.segflg 8, the default): fragments (genpara.cluster 0: the quick
// generator srfit3GenQuickFragment with the edge bytes, genpara.minpoly, genpara.genang,
// genpara.pinang and 0.9; otherwise by super.quicklevel as superGenRegion), progress 16; the
// fragment file and the doctor's fragment lines; the chart map (progress 17, "chartmap.obj"); the
// class map srfit3DefClassMap3 (progress 18, "classmap.obj"); the fragment adjacency and
// properties; the error tolerances srfit2CalceErrorInfo into *errinfo and angtol[1..numfrag];
// srfit4GenInitGroup (progress 22, then the nine group counts "initgroup.numbase=" ...
// "initgroup.numsweep="); srfit4DefineShapes (progress 23; with rp.extraout "shape.obj" and
// "shapemap.obj", the latter under the frame poly2WriteShapeMapObjFile, 21152); srfit4InitRegion,
// which fills zone; the region file and the doctor's region lines. zone and angtol hold maxfrag
// entries. Progress is reported under "super4GenInitRegion". Returns as above.
int super4GenInitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                        const unsigned char* edgemark, const SysParam& sys, const GenParam& gen,
                        const SegParam& seg, const GenShapeParam& shape, const SuperParam& super,
                        const SmoothParam& smooth, const RegionParam& rp, int maxfrag,
                        int* numregion, unsigned char* regflg, int* regionmap, unsigned char* zone,
                        double* angtol, int* numshape, std::vector<RegionInfo>* info,
                        std::vector<FragmentClass>* fclass, ErrorInfo* errinfo);
