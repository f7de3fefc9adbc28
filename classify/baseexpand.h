#pragma once
// Base-surface expansion: a simple, sweep, base or general group becomes a region only when one
// free-form base surface (classify/groupcheck.h) carries it. The surface is defined on the
// group's fragments and the set then grows breadth-first over neighbouring fragments: a
// neighbour joins when its polygon normals agree with the surface, tested first against the
// current surface with a loose angle limit (twice genshape.angtol) and then against a surface
// refitted with the neighbour included, with the plain limit (genshape.angtol), both the copies
// held in RegionParam. Equality passes both limits.
//
// Common arguments: the mesh and its polygon properties; nfrag fragments 1..nfrag; the fragment
// polygon set `frags` (group k lists the polygons of fragment k); the fragment adjacency bit
// matrix `bits` with its row length `rowlen` (mesh/regionmap.h).

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"
#include "segment/proxy.h"

// Grows one group from its nseed fragments `seeds`. taken (nfrag + 1 bytes) marks the fragments
// classified or taken by an earlier group: they are never tried. The base surface is defined on
// the seeds (srfit2DefBaseSurf) into *proxy and *surface; when none is made the group fails
// (*made 0, nothing grown). Otherwise the grown list (room for nfrag + 1) starts as the seeds and
// passes (at most nfrag) run over the frontier (first the seeds with an open neighbour, then the
// fragments that joined in the pass before): each open neighbour g of a frontier fragment, in
// ascending order, is closed at once (tried only once, whatever the outcome); g's polygons are
// measured against the current surface (srfit2CalcErrorMetricFlexSurf) and skipped when that
// fails or their mean angle exceeds twice angtol; else the surface is refitted on the grown list
// plus g, and g joins when the refit is made, its frame does not see the polygons of the grown
// list and g edge-on (their area projected on the frame's plane, sum of area x |n . axis2|, at
// least a tenth of their area: a thin band round an axis is otherwise carried all the way round
// by a degenerate steep quadric) and g's mean angle against it is at most angtol:
// the refitted proxy and surface then replace *proxy and *surface (the old surface released).
// The passes stop when one adds nothing. *made is 1 when a surface was made on the seeds; the
// caller owns *surface and releases it with cagdFreBsf. Logs through its steps. Trace 26379.
// Returns 0 (*ngrown the list length); the status of srfit2DefBaseSurf on the seeds or on a trial
// (*ngrown 0; a surface made before stays the caller's).
int srfit2ExpandBaseSurf(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                         const PolygonSet& frags, int rowlen, const unsigned char* bits,
                         const RegionParam& rp, int minpoly, const unsigned char* taken, int nseed,
                         const int* seeds, int* ngrown, int* grown, int* made, PolyProxy* proxy,
                         Bsf* surface);

// The base surface on the nlist fragments `list`: gathers their polygons (fragment by fragment
// in list order, each in set order; a number the set does not hold adds nothing), logs "npoly="
// and, when they are at least minpoly, fits srfit2DefBaseSurf1 (classify/groupcheck.h), which
// clears and sets *made and fills *proxy and *surface. With fewer polygons *made is 0. Trace
// 26871. Returns 0; the status of srfit2DefBaseSurf1.
int srfit2DefBaseSurf(const MeshData& mesh, const PolygonSet& frags, int nlist, const int* list,
                      int minpoly, int* made, PolyProxy* proxy, Bsf* surface);

// Normal angles of the n polygons `loops` against the surface s: only triangles are measured;
// the mean of the three corners is projected onto s (cagdProjPntBsfInit, cagdProjPntBsf) and
// angle[i] = acos(|np . ns|) in degrees, np the polygon's unit normal in prop and ns the unit
// surface normal at the foot (cagdCalcNormBsf), 0 once the cosine reaches 1. Other polygons,
// failed projections and failed normals keep angle 0. result[1] is the mean angle over all n
// polygons (0 when n <= 0); result[0], result[2] and result[3] are 0. Trace 27450. Returns 0; 1
// when a polygon's first edge does not border it, 2 when its edge ring breaks, 3 when it has
// more than 16 edges.
int srfit2CalcErrorMetricFlexSurf(const MeshData& mesh, const PolygonProp& prop, int n,
                                  const int* loops, const Bsf& s, double* angle, double result[4]);
