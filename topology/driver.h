#pragma once
// The topology driver: turns the final region map of the segmented mesh into the mesh-level
// model (topology/brep.h), once per run. Two generations exist side by side; the B-rep stage of
// run control takes topo4BrepModel when sys.netflg is above 4, else topo2BrepModel. Both write
// the node marks (one byte per mesh vertex, 1 at a node, the caller's array) as a by-product.
// The model must be released by its owner with topoFreBrepModel, also after a failed build.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "topology/brep.h"

// The current driver. Checks the region map (one region number per mesh polygon; polygons 1 and
// up must hold 0..nregion), groups the polygons by region (srfitGenPolygonSet), zeroes the
// model, and by gen.extranode runs: 0 topo3GenNodeVrtx then topo3GenBrep; 1 topo3GenNodeVrtx
// then topo4GenBrep (gen.innerloop, gen.minradius); 2 topo3ExtraNodeVrtx then topo4GenBrep;
// any other value nothing (status 0, empty model, marks untouched). The node steps take
// gen.node_curve_smooth, gen.node_curve_dist and gen.node_curve_ang; between the node step and
// the builder progress step 77 ("topo4BrepModel", 1) is written. prop gives the polygons' areas
// and unit normals; flags (one byte per region number 1..nregion) name the regions whose
// boundaries get nodes. Trace 19010. Returns 0; 6 when a region number lies outside 0..nregion
// (before anything is grouped; the model is then left as it was); or the status of the grouping,
// of the node step (the builder is then skipped and the model stays zeroed) or of the builder.
int topo4BrepModel(const MeshData& mesh, const PolygonProp& prop, int nregion,
                   const unsigned char* flags, const int* map, const GenParam& gen,
                   unsigned char* marks, BrepModel* model);

// The older driver, over all mesh edges: zeroes the model, runs topoGenBaseNode, topoAddBaseNode
// and topo2AddShapeNode (gen.node_curve_smooth, gen.node_curve_dist, gen.node_curve_ang) inside
// the frame "topo2GenNodeVrtx" (trace 21019), then topoGenBrep. No progress step. Trace 19010.
// Returns 0 or the first non-zero status of the node steps or of the builder (6 for a region
// number outside 0..nregion).
int topo2BrepModel(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                   const GenParam& gen, unsigned char* marks, BrepModel* model);
