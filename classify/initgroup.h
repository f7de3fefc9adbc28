#pragma once
// Initial-group definition: the last step of both classification pipelines. Once every fragment
// carries its FragPattern, the group finders run one after the other, each filling one slot of the
// InitGroup (slot = GroupClass): plane, sphere, cylinder, fillet, (level 4: stream), simple, sweep,
// base. The cone slot is never written; at level 2 neither is the stream slot.
//
// In-chart flags (one byte per mesh loop, built here): 1 for the loops of a fragment whose
// pattern has a non-zero zone and a non-zero chart c, when the chart map gives the loop that same
// chart c; 0 for every other loop. Plane fragments carry chart 0, so their loops are never flagged.
//
// Inputs: the mesh, polygon and curvature properties, the region parameters; nfrag and the
// fragment polygon set; the FragProp table, the adjacency row length and bits, the FragPattern
// table (nfrag + 1 entries each); the chart map (one chart per mesh loop). The InitGroup must hold
// nine maps of at least nfrag + 1 ints (srfit2AlcInitGroup); the routines write the counts of the
// slots whose finders ran, the finders the maps.

#include "classify/errorinfo.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// Level 2 (trace number 26551): srfit2FindPlaneGroup, srfit2FindSphereGroup,
// srfit2FindCylinderGroup, srfit2FindFilletGroup, srfit2FindSimpleGroup, srfit2FindSweepGroup,
// srfit2FindBaseGroup. Returns 0; 1 when nfrag is negative or a map of group is shorter than
// nfrag + 1 (nothing is written); or the first non-zero status of a finder, which stops the
// routine (the counts before it stay written, the failing finder's count is not).
int srfit2DefInitGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, int nfrag, const PolygonSet& frags,
                       const FragProp* prop, int adjrow, const unsigned char* adjbits,
                       const FragPattern* pattern, const int* chartmap, InitGroup* group);

// Level 4 (trace number 26551): the first four finders of level 2; the stream count set to 0 and,
// when param.streamflg is not 0, srfit3FindStreamGroup (with the live-fragment flags, nfrag + 1
// bytes); then srfit3FindSimpleGroup, srfit3FindSweepGroup, srfit3FindBaseGroup with errinfo.
// Returns as srfit2DefInitGroup.
int srfit3DefInitGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                       const unsigned char* fragflag, const PolygonSet& frags, const FragProp* prop,
                       int adjrow, const unsigned char* adjbits, const FragPattern* pattern,
                       const int* chartmap, InitGroup* group);
