#pragma once
// The surface stage drivers of the surface generator: once the mesh-level topology exists, every
// boundary line gets a simple curve, the node table of the simple surfaces is filled, every
// region gets a fitting control built from its simple surface, the automatic surface stage fits
// the region surfaces, and each fitted surface is stored in the topology's face of its region.
// superMainGenSurface serves the routes that keep the region stage's regions;
// superMainGenNewSurface the route of the new regions, which may also check the simple curves
// for crossings (trim/simplecross.h, a sideways call) and reports progress step 80.
//
// Arrays numbered from 1 (entry 0 unused): region flags, the RegionInfo array, the simple-surface
// tables and the SimpleSurfProp array hold at least nregion + 1 entries; the edge flags one byte
// per mesh edge; the region maps one region per mesh loop; the base-point flags one byte per mesh
// vertex.

#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "runtime/surffitctrl.h"
#include "segment/classes.h"
#include "surface/simplesurf.h"
#include "topology/brep.h"

// Fills ctrl (resized to nregion + 1 and cleared) from the simple surfaces: for every region j
// whose region flag and simple-surface flag are both set, pntnum, the six extents, fixflg,
// meanlen, maxlen, meanform and maxform from props[j]; degu, degv from the simple surface,
// contu = degu - 1, contv = degv - 1; weight 1.0, fairu = fairv = 0.1; the segment counts by
// genpara.patchlevel p: 0 the simple surface's spans; p >= 1 its spans plus k (0 when
// genpara.mintol > meanlen, 1 when meanlen < 10 mintol, else 2), then for p = 1 plus
// pntnum / 16384, for p >= 2 plus the extents divided by genpara.upatchlen / vpatchlen (a length
// not above 1e-100 adds nothing), and for p > 2 multiplied by p - 1; p < 0 leaves them 0. The
// other regions' entries stay zero. Regions beyond any of the tables are left zero.
void superGenSurfFitCtrl(const GenParam& gen, int nregion,
                         const std::vector<unsigned char>& regflags, const SimpleSurface& simple,
                         const std::vector<SimpleSurfProp>& props, std::vector<SurfFitCtrl>* ctrl);

// The surface driver of the kept regions (trace number 30105). Logs "numreg=" (flagged regions),
// "numqsrf=" (regions with a simple surface) and, when they differ, "lost=" per flagged region
// without one; sets every node of topo into nodes (flag 1, its position); fits the simple curves
// of the lines into curves (srfit3GenSimpleCurve2 with genpara.boundtol); builds the fitting
// controls (superGenSurfFitCtrl) and runs superAutoSurface; on its success each region surface it
// made is stored as a deep copy in face j of topo (face flag 1).
// Returns 0; 2 when a table holds fewer entries than the counts need (nothing done); otherwise
// the status of the curve fitting or of the automatic surface stage, unchanged (no face then
// receives a surface).
int superMainGenSurface(const MeshData& mesh, const PolygonProp& prop,
                        const std::vector<unsigned char>& edgeflags, const SysParam& sys,
                        const GenParam& gen, int nregion,
                        const std::vector<unsigned char>& regflags,
                        const std::vector<int>& regionmap, const std::vector<RegionInfo>& info,
                        const std::vector<FragmentClass>& fclass, SimpleNode* nodes,
                        SimpleCurve* curves, SimpleSurface* simple,
                        const std::vector<SimpleSurfProp>& props,
                        const std::vector<unsigned char>& basepnt, BrepModel* topo);

// The surface driver of the new regions (trace number 30105): as superMainGenSurface with the
// previous region map before the current one and superAutoNewSurface. In addition, after the
// simple curves, when sys.doctorflg is not 0 the crossing check of the simple curves runs
// (srfit3CheckXrossSimpleCurve); then progress step 80 is written (sub-step 1) whatever
// sys.doctorflg is. Returns as superMainGenSurface, or the crossing check's status.
int superMainGenNewSurface(const MeshData& mesh, const PolygonProp& prop,
                           const std::vector<unsigned char>& edgeflags, const SysParam& sys,
                           const GenParam& gen, int nregion,
                           const std::vector<unsigned char>& regflags,
                           const std::vector<int>& prevmap, const std::vector<int>& regionmap,
                           const std::vector<RegionInfo>& info,
                           const std::vector<FragmentClass>& fclass, SimpleNode* nodes,
                           SimpleCurve* curves, SimpleSurface* simple,
                           const std::vector<SimpleSurfProp>& props,
                           const std::vector<unsigned char>& basepnt, BrepModel* topo);
