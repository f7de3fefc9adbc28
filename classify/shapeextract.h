#pragma once
// Shape extraction: one routine per shape class takes the groups of that class (a group count n
// and the group number of every fragment, one InitGroup slot) and decides which groups become
// regions. It clears its outputs, writes the "before" debug view of the input groups, runs the
// class's merging step (the base-surface merging below for the simple, sweep, base and general
// classes, the primitive merging of classify/primmerge.h for plane, sphere and cylinder), writes
// the "after" view of the fragment group array, and returns. The views are written only when
// sys.extraout (the copy in RegionParam) is 2 or more, by poly2WriteDomainObjFile into the
// current folder, replacing files of the same name:
//   simple "simple_domain1.obj" / "simple_domain2.obj", sweep "sweep_domain1.obj" /
//   "sweep_domain2.obj", base "base_domain1.obj" / "base_domain2.obj", general
//   "general_domain1.obj" / "general_domain2.obj", plane "plane_domain1.obj" /
//   "plane_domain2.obj", sphere "sph_domain1.obj" / "sph_domain2.obj", cylinder
//   "cyl_domain1.obj" / "cyl_domain2.obj", each with "domain.mtl".
//
// Common arguments, in this order: the mesh and its polygon properties; GenShapeParam (its first
// integer, shapeval, is the minimum polygon count of a fit; distol and angtol the growth
// tolerances of the primitives) and RegionParam (extraout; distol and angtol, the base-surface
// angle limits and the primitive acceptance); nfrag and the fragment polygon set `frags` (group k
// lists the polygons of fragment k); the FragmentClass array (nfrag + 1 entries, read only: a
// fragment whose shape is not 0 is already classified and never seeds a group); the fragment
// adjacency bit matrix `bits` with its row length (mesh/regionmap.h); then n and groupOf (the
// group number 1..n or 0 of every fragment, nfrag + 1 entries).
//
// Outputs: accept (n + 1 bytes; 1 when group i became a shape), for the primitive classes prims
// (n + 1 PrimitiveDef, entry i the last fit of group i) and fraggroup (nfrag + 1 ints: the
// accepted group that took each fragment, or 0; it may differ from the input group since the
// merging steps grow groups over neighbouring fragments).
//
// Statuses (trace 26129 for every routine): 0; 3 when a view's OBJ file cannot be opened, 4 when
// "domain.mtl" cannot be opened (the status of poly2WriteDomainObjFile). A failed "before" view
// ends the routine before the merging; a failed "after" view ends it with the outputs filled
// (for cylinders before the plausibility filter). Failed fits only leave groups unaccepted.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "numerics/primitive.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// The simple, sweep and base extraction: the same routine under three names and three pairs of
// view names; the merging step is srfit2ExtraBaseMerging.
int srfit2ExtraSimpleShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                           const RegionParam& rp, int nfrag, const PolygonSet& frags,
                           const FragmentClass* fclass, int rowlen, const unsigned char* bits,
                           int n, const int* groupOf, unsigned char* accept, int* fraggroup);
int srfit2ExtraSweepShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                          const RegionParam& rp, int nfrag, const PolygonSet& frags,
                          const FragmentClass* fclass, int rowlen, const unsigned char* bits, int n,
                          const int* groupOf, unsigned char* accept, int* fraggroup);
int srfit2ExtraBaseShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                         const RegionParam& rp, int nfrag, const PolygonSet& frags,
                         const FragmentClass* fclass, int rowlen, const unsigned char* bits, int n,
                         const int* groupOf, unsigned char* accept, int* fraggroup);

// The general extraction: one group per fragment whose FragmentClass shape is 0 and which has a
// polygon, numbered 1, 2, ... in fragment order; then as srfit2ExtraSimpleShape. accept holds
// nfrag + 1 bytes.
int srfit2ExtraGeneralShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                            const RegionParam& rp, int nfrag, const PolygonSet& frags,
                            const FragmentClass* fclass, int rowlen, const unsigned char* bits,
                            unsigned char* accept, int* fraggroup);

// The primitive extractions with srfit2ExtraPlaneMerging, srfit2ExtraSphereMerging and
// srfit2ExtraCylinderMerging. The cylinder extraction then filters the accepted groups: a group
// whose angular span (angmax - angmin, degrees) is below 30, or whose radius is below 5 or above
// 100, loses its flag and every fraggroup entry equal to its number becomes 0 (30, 5 and 100
// pass; a span or radius that is not a number does not).
int srfit2ExtraPlaneShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                          const RegionParam& rp, int nfrag, const PolygonSet& frags,
                          const FragmentClass* fclass, int rowlen, const unsigned char* bits, int n,
                          const int* groupOf, unsigned char* accept, int* fraggroup,
                          PrimitiveDef* prims);
int srfit2ExtraSphereShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                           const RegionParam& rp, int nfrag, const PolygonSet& frags,
                           const FragmentClass* fclass, int rowlen, const unsigned char* bits,
                           int n, const int* groupOf, unsigned char* accept, int* fraggroup,
                           PrimitiveDef* prims);
int srfit2ExtraCylinderShape(const MeshData& mesh, const PolygonProp& prop,
                             const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                             const PolygonSet& frags, const FragmentClass* fclass, int rowlen,
                             const unsigned char* bits, int n, const int* groupOf,
                             unsigned char* accept, int* fraggroup, PrimitiveDef* prims);

// The plausibility filter of the cylinder extraction over the accepted groups 1..n of accept
// (n + 1 entries) with their fitted prims: see srfit2ExtraCylinderShape. fraggroup holds nfrag + 1
// entries. No trace frame.
void srfit2FilterCylinderShape(int nfrag, int n, const PrimitiveDef* prims, unsigned char* accept,
                               int* fraggroup);

// Base-surface merging: clears fraggroup and accept; for each group i = 1..n in turn, the seeds
// are its fragments not yet taken (taken: a FragmentClass shape not 0, or grown into an earlier
// accepted group), ascending; a group without seeds is skipped. srfit2ExpandBaseSurf grows the
// seeds with the minimum polygon count shapeval; when it returns 0 with a surface made, accept[i]
// = 1 and every fragment of the grown list is taken with fraggroup = i. The base surface is
// released. Trace 26129. Always returns 0.
int srfit2ExtraBaseMerging(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                           const RegionParam& rp, int nfrag, const PolygonSet& frags,
                           const FragmentClass* fclass, int rowlen, const unsigned char* bits,
                           int n, const int* groupOf, unsigned char* accept, int* fraggroup);
