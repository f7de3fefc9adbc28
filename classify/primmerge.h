#pragma once
// Primitive merging and expansion: the plane, sphere and cylinder groups of classification are
// seeds. For each group the primitive is fitted to the group's fragments (classify/loopfit.h),
// the set then grows greedily over neighbouring fragments, one per iteration, while the primitive
// still fits, and the group is finally accepted or rejected against twice the shape tolerances.
// The three kinds run the same algorithm with their own fit and evaluator.
//
// Common arguments: the mesh and its polygon properties; nfrag fragments numbered 1..nfrag; the
// fragment polygon set `frags` (group k lists the polygons of fragment k); the fragment adjacency
// bit matrix `bits` with its row length `rowlen` (mesh/regionmap.h). Fragment lists and flag
// arrays hold nfrag + 1 entries (entry 0 unused).
//
// Tolerances: the growth tests use genshape.distol and genshape.angtol of GenShapeParam as they
// are; the acceptance of a group uses twice the copies held in RegionParam. The minimum polygon
// count of a fit is the first integer of GenShapeParam (shapeval). Metrics are the pair (mean
// distance, mean angle in degrees) of points against a primitive (numerics/primitive.h). A
// metric that is not a number never passes a tolerance.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "numerics/primitive.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// Merging steps. For each group i = 1..n (groupOf: the group number of every fragment, nfrag + 1
// entries) the seeds are its fragments whose FragmentClass shape (fclass, nfrag + 1 entries) is
// still 0, in ascending order; a group without seeds is skipped. The primitive is fitted to the
// seeds into prims[i] (which keeps the last fit also when the group is not accepted) and
// expanded; the group is accepted (accept[i] = 1) when every step returned 0, a primitive was
// made and its mean distance and mean angle are at most twice the RegionParam tolerances. Every
// fragment of an accepted group's final set gets fraggroup[f] = i; the expansion may take any
// neighbouring fragment, also one of an earlier group, which then belongs to the later group.
// accept and prims hold n + 1 entries, fraggroup nfrag + 1; all three are cleared first. Each
// opens trace 26129 and, per group, an inner growth frame 26370 ("srfit2ExpandPlaneSurf",
// "srfit2ExpandCylinderSurf"; the sphere step opens both frames under the cylinder step's
// names). Always return 0: a failed fit only leaves its group unaccepted.
int srfit2ExtraPlaneMerging(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                            const RegionParam& rp, int nfrag, const PolygonSet& frags, int rowlen,
                            const unsigned char* bits, const FragmentClass* fclass, int n,
                            const int* groupOf, unsigned char* accept, PrimitiveDef* prims,
                            int* fraggroup);
int srfit2ExtraCylinderMerging(const MeshData& mesh, const PolygonProp& prop,
                               const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                               const PolygonSet& frags, int rowlen, const unsigned char* bits,
                               const FragmentClass* fclass, int n, const int* groupOf,
                               unsigned char* accept, PrimitiveDef* prims, int* fraggroup);
int srfit2ExtraSphereMerging(const MeshData& mesh, const PolygonProp& prop,
                             const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                             const PolygonSet& frags, int rowlen, const unsigned char* bits,
                             const FragmentClass* fclass, int n, const int* groupOf,
                             unsigned char* accept, PrimitiveDef* prims, int* fraggroup);

// Definitions: gathers the polygons of the nlist fragments `list` (fragment by fragment in list
// order, each in set order; a number the set does not hold adds nothing), logs "npoly=", and when
// they are at least minpoly fits the kind's primitive to them (polyDefPlane2, polyDefCylinder2,
// polyDefSpherer2) into *prim and metrics. *made is cleared first and set by the fit. Trace 26371.
// Returns 0 (also with made 0 when the polygons are too few or no primitive was made); the status
// of the fit.
int srfit2DefPlane(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& frags,
                   int nlist, const int* list, int minpoly, int* made, PrimitiveDef* prim,
                   double metrics[2]);
int srfit2DefCylinder(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& frags,
                      int nlist, const int* list, int minpoly, int* made, PrimitiveDef* prim,
                      double metrics[2]);
int srfit2DefSphere(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& frags,
                    int nlist, const int* list, int minpoly, int* made, PrimitiveDef* prim,
                    double metrics[2]);

// Expansions: grows the set (*nlist fragments in list, room for nfrag + 1) one fragment per
// iteration. Each iteration evaluates every non-member neighbour of every member (in list order,
// neighbours ascending; a fragment next to several members is evaluated once for each) with its
// vertices and vertex normals (srfitGetFragmentVrtxNorm) against the current primitive; a
// candidate qualifies when its mean distance is at most distol and its mean angle at most angtol,
// and the qualifying one of least mean distance is chosen (the first met on equal distances).
// The set plus the chosen candidate is refitted (the kind's definition, writing *made); the
// candidate joins when the refit was made and stays within both tolerances, and the refit then
// replaces *prim and metrics. The expansion stops at the first iteration without a qualifying
// candidate or whose refit is not made or fails a tolerance (set, primitive and metrics stay
// those of the iteration before). Logs the set size ("npln=", "ncyl=", "nsph="), the start set
// ("plnset_strt", "cylset_strt"; the sphere uses the cylinder's label), "maxfrag=", per member
// "ifrag=", per candidate "mfrag=", the chosen "xfrag=" and "minval=", the refit's "evalw=", the
// accepted set ("*plnset=", "*cylset=", "*sphset="); cylinder and sphere also "radius=",
// "cyl_axis=" and "cylx_axis=". Trace 26379. Returns 0; the status of srfitGetFragmentVrtxNorm
// or of the refit; 1 when the set would grow beyond nfrag fragments.
int srfit2ExpandPlane(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                      const PolygonSet& frags, int rowlen, const unsigned char* bits, int minpoly,
                      double distol, double angtol, int* nlist, int* list, int* made,
                      PrimitiveDef* prim, double metrics[2]);
int srfit2ExpandCylinder(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                         const PolygonSet& frags, int rowlen, const unsigned char* bits,
                         int minpoly, double distol, double angtol, int* nlist, int* list,
                         int* made, PrimitiveDef* prim, double metrics[2]);
int srfit2ExpandSphere(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                       const PolygonSet& frags, int rowlen, const unsigned char* bits, int minpoly,
                       double distol, double angtol, int* nlist, int* list, int* made,
                       PrimitiveDef* prim, double metrics[2]);

// The distinct vertices of fragment `frag`'s polygons in ascending order (polyGetLoopSetVrtx
// with room for `capacity`) with their positions (points, 3 doubles each) and unweighted vertex
// normals (normals, 3 doubles each): the normalised sum of the unit normals (prop) of all polygons
// about the vertex, whether or not they belong to the fragment (the zero vector when the sum's
// squared length is below 1e-100). points and normals hold 3 * capacity doubles. *count is 0 on
// every failure. No trace frame. Returns 0; 1 when the vertices exceed the capacity or a rotation
// about a vertex meets an edge that does not end there; 2 when a rotation has not closed after
// 256 edges; 3 when the polygon properties hold fewer entries than the mesh has loops.
int srfitGetFragmentVrtxNorm(const MeshData& mesh, const PolygonProp& prop, int frag,
                             const PolygonSet& frags, int capacity, int* count, double* points,
                             double* normals);
