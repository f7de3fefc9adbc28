#pragma once
// The base-region map of the new-region stage (merge/newregion.h): from the regions that are not
// null, a smaller set of base regions is chosen, each carrying its simple surface, and grown over
// the mesh through those surfaces (superFillBlankRegionSurfProxy). Three steps, in this order:
// the locally largest and flattest regions, made uniform per shape group (superMapInitBaseRegion);
// repeated fills that drop regions the base surfaces already explain and add new base regions
// where polygons stay uncovered (superMapAddBaseRegion); and further base regions until they
// cover a share of the live area (superMapGrowBaseRegion).
//
// Per-region arrays hold numregion + 1 entries (entry 0 unused), per-polygon arrays one entry per
// mesh loop. area and curv are the region measures of the stage, compared through
// superRegionRatio. The shape group of region r is fclass[r].region; groups are numbered from 1.
// Region adjacency is the sparse near-region map of mesh/regionmap.h.

#include <cstdint>
#include <vector>

#include "bspline/records.h"
#include "merge/newregion.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/regionmap.h"
#include "numerics/polyset.h"
#include "segment/classes.h"
#include "segment/proxy.h"

// Most surfaces and iterations of the near-point search.
constexpr int kNearPointMaxSurf = 32;
constexpr int kNearPointMaxIter = 32;
// Status of superCalcNearPoint2 when the surface count lies outside 1..32.
constexpr int kStatusNearPointCount = 4;

// The first base regions. base is zeroed; a region that is live, has a simple surface, is not
// null and has a polygon becomes base when its ratio is strictly larger than that of every live,
// non-null neighbour (also when it has none). Then per shape group s = 1..numshape: with A the
// area of its base regions and B that of the others, every live region of the group with a
// simple surface becomes base when A >= B and stops being base otherwise. fclass holds at least
// numregion + 1 entries. Trace 30206, frame superInitBaseRegion3 (30232). Returns 0 or the status
// of a neighbour listing.
int superMapInitBaseRegion(int numregion, const uint8_t* regflg, const uint8_t* surfflag,
                           const PolygonSet& regset, const NearMap& near, const double* area,
                           const double* curv, int numshape,
                           const std::vector<FragmentClass>& fclass, const uint8_t* null,
                           uint8_t* base);

// Up to 256 iterations ("*newloop="): the base map from the base flags, filled through the base
// surfaces (errortol, expandrate); "after=" its blank live polygons (none: done); the deletable
// regions (superMapDelBaseRegion2 with maxcontol); the candidates (live, simple surface, neither
// base nor deletable); the new base regions among them (superAddBaseRegion3, "addbuf="; none:
// done); each added region a becomes base together with every live, non-null region with a
// simple surface of its shape group (when a's group number is at least 1). Trace 30221.
// Returns 0, or the status of the fill, the deletion test or the adding step.
int superMapAddBaseRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                          int numregion, const uint8_t* regflg, const int* regionmap,
                          const PolygonSet& regset, const uint8_t* surfflag, const PolyProxy* proxy,
                          const Bsf* surf, const NearMap& near, const double* area,
                          const double* curv, const std::vector<FragmentClass>& fclass,
                          double errortol, double expandrate, double maxcontol, const uint8_t* null,
                          uint8_t* base, int* basemap, SurfProxyMemo* memo = nullptr);

// At most two passes: sumarea = area of the live regions; "baserate=" (basearea / sumarea, 0
// when sumarea <= 1e-100), "basearea=", "sumarea="; stop when basearea >= sumarea x sharerate.
// Otherwise the live regions neither base nor null ("index=") become base from the largest
// ratio down until the share is met; the base map is rebuilt ("before=") and filled; "after="
// counts the region-map polygons still blank (none: done). Trace 30221. Returns 0 or the fill's
// status.
int superMapGrowBaseRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                           int numregion, const uint8_t* regflg, const int* regionmap,
                           const PolygonSet& regset, const PolyProxy* proxy, const Bsf* surf,
                           const double* area, const double* curv, double errortol,
                           double expandrate, double sharerate, const uint8_t* null, uint8_t* base,
                           int* basemap, SurfProxyMemo* memo = nullptr);

// Marks in del the regions the base surfaces already explain: a live region with a simple
// surface, not base, with at least one polygon and none left blank in the base map, whose
// polygons pass superCheckConbineSurf with no measured vertex or a mean measured distance
// strictly below maxcontol. A failing check leaves the region unmarked. Trace 30238. Returns 0.
int superMapDelBaseRegion2(const MeshData& mesh, int numregion, const uint8_t* regflg,
                           const int* regionmap, const PolygonSet& regset, const uint8_t* surfflag,
                           const Bsf* surf, const uint8_t* base, const int* basemap,
                           double expandrate, double maxcontol, uint8_t* del);

// New base regions among the candidates (cand set, live, simple surface, not null): a candidate
// with at least one neighbour whose ratio is strictly larger than that of every live, non-null
// candidate neighbour is added; when none is, the candidate with the largest ratio (the lower
// number on ties). add (room for numregion entries) gets them ascending, *nadd their number.
// Trace 30208. Returns 0 or the status of a neighbour listing.
int superAddBaseRegion3(int numregion, const uint8_t* regflg, const uint8_t* surfflag,
                        const NearMap& near, const double* area, const double* curv,
                        const uint8_t* cand, const uint8_t* null, int* nadd, int* add);

// Whether the surfaces that took a region over meet consistently at its vertices: for each
// vertex of the npoly listed polygons whose surrounding polygons (a rotation of at most 256
// steps) are all listed and carry at least two distinct base-map regions, the near point of the
// simple surfaces of those regions (1 to 32 with a simple-surface flag, ascending) is searched
// (superCalcNearPoint2, widen (sqrt(expandrate) - 1) x 0.5); vertex[] and meandist[] (room for
// 3 x npoly entries) get each vertex with a found point and its mean distance, *npoint their
// number. Trace 30255. Returns 0, or 1 when the polygons' vertices cannot be listed.
int superCheckConbineSurf(const MeshData& mesh, int npoly, const int* polys, const int* basemap,
                          int numregion, const uint8_t* surfflag, const Bsf* surf,
                          double expandrate, int* npoint, int* vertex, double* meandist);

// A point where nsurf surfaces (1..32, contiguous in surf) nearly meet, searched from p: the
// surfaces' boxes widened by widen x span at both ends; p projected onto each; limit = 10 x the
// mean distance; then up to 32 steps along the normalised sum of the surface normals to the mean
// of the tangent-plane crossings, projected again from the previous parameters; a step is taken
// (found 1, near, meandist, limit = its mean distance) unless its mean distance exceeds the limit
// or a parameter leaves its widened box. uv[nsurf][2] and foot[nsurf][3] hold the last
// projections. Trace 26633. Returns 0; kStatusNearPointCount; the status of a failing projection
// or normal; 1 when the step direction is parallel to a tangent plane (or zero).
int superCalcNearPoint2(const double p[3], int nsurf, const Bsf* surf, double widen, int* found,
                        double near[3], double (*uv)[2], double (*foot)[3], double* meandist);
