#pragma once
// The mesh B-rep model stage of the surface generator: turns the final region map into the
// mesh-level model (faces, loops, lines, nodes) with one of the two topology drivers
// (topology/driver.h), marks the mesh vertices that became nodes, and can write a debug view of
// the model (segment/objview.h).

#include <cstdint>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "topology/brep.h"

// Builds the model of the regions 1..n. Takes the mesh with its polygon properties, sys and
// genpara, the region count n, the region flags (n + 1 bytes, 1 = in use), the region map (one
// region number 0..n per mesh loop), the node marks (out, one byte per mesh vertex) and the
// model (out, the caller's; released by the caller with topoFreBrepModel also after a failure).
// sys.netflg above 4 runs topo4BrepModel (which writes progress step 77), 4 or below
// topo2BrepModel (frames "topo2BrepModel" 19010 and "topo2GenNodeVrtx" 21019). When the builder
// succeeds and sys.brepout is non-zero, the view "brepmap.obj" with "brep.mtl" is written to the
// current folder by poly2WriteBrepMapObjFile. Trace number 19010. Returns 0; the builder's
// status unchanged (no view is then written); else the writer's status (3 when "brepmap.obj",
// 4 when "brep.mtl" cannot be written).
int superMainGenBrepModel(const MeshData& mesh, const PolygonProp& poly, const SysParam& sys,
                          const GenParam& gen, int n, const uint8_t* rflags, const int* regionmap,
                          uint8_t* nodemarks, BrepModel* model);
