#pragma once
// The new-region stage: on the route of the new regions every region already has its simple
// surface; this stage measures the regions, marks the null regions (too small or too weak to
// keep a surface of their own) and builds the base map (merge/basemap.h), a smaller set of base
// regions whose simple surfaces are grown over the mesh. It also holds the surface-proxy fill
// that both steps use to hand blank polygons to neighbouring regions through their surfaces.
//
// Conventions: per-region arrays hold numregion + 1 entries (entry 0 unused), per-polygon arrays
// one entry per mesh loop; a region map gives each loop a region number, 0 meaning none. Edge
// flag words hold one int per mesh edge; a non-zero word stops every growth across the edge.
// Region adjacency is the sparse near-region map of mesh/regionmap.h.
//
// Ratio of a region: its area divided by its mean curvedness, 1e100 when the mean curvedness is
// at most 1e-100 (so flat regions compare as larger than any curved one and equal to each
// other). Every ranking of the null and base steps compares these ratios.
//
// The simple surfaces do not change during the stage, so the projection of a polygon centroid
// onto a region's surface is kept in a SurfProxyMemo and reused by every later fill; results are
// the same with and without it.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/regionmap.h"
#include "numerics/polyset.h"
#include "segment/classes.h"
#include "segment/proxy.h"

// Status of the stage driver when an argument is missing or a table is smaller than its counts.
constexpr int kStatusNewRegionArgs = 9;
// Status of the fill when a push would overrun its heap (not expected: every push comes through
// a distinct polygon edge and the heap has room for every edge of every blank polygon).
constexpr int kStatusFillHeapFull = 4;

// Projections of polygon centroids onto region surfaces, kept across fills, with counters.
struct SurfProxyMemo {
    struct Entry {
        int status;    // status of the projection (0: the foot was found)
        double uv[2];  // parameters of the foot
        double dist;   // distance from the centroid to the foot (0 when its square <= 1e-100)
    };
    std::unordered_map<long long, Entry> entries;  // key: polygon * (numregion + 1) + region
    long long made = 0;                            // projections computed
    long long saved = 0;                           // projections answered from the memo
    int addloops = 0;                              // iterations run by the add step of the base map
};

// Ratio area / mean curvedness of a region, 1e100 when curv <= 1e-100.
double superRegionRatio(double area, double curv);

// Builds the base flags and base map of the new regions. Takes the mesh and its polygon
// properties (area, centroid), the edge flag words (bits 0x1 and 0x10), the region map (numregion,
// regflg, regionmap), the simple-surface flags, PolyProxy records and simple surfaces of the
// regions, the shape count and the FragmentClass array (entry r names the shape group of region
// r), and the four stage values super.errortol, super.expandrate, super.sharerate and
// super.maxcontol. Zeroes base (numregion + 1 bytes) and basemap (one int per loop), builds the
// region adjacency and polygon set, the curvature of the polygons (edges with bit 0x1 are
// features), the area and mean curvedness of every live region, the null regions
// (superExtraNullRegion), and the base map (superMapInitBaseRegion, superMapAddBaseRegion,
// superMapGrowBaseRegion). Progress steps 49, 50 and 52; trace 30205 ("nregion=", "null="),
// base-map frame 30221. memo may be null (a memo of the call is used). curvedness may be null;
// otherwise it holds, one entry per loop, the curvedness that poly2CalcCurvatureProp gives on this
// mesh with the same feature edges (an earlier stage computed it), and the curvature step takes
// it from there instead of computing it again.
// Returns 0; kStatusNewRegionArgs when numregion is negative, an array is null, curvedness is
// shorter than the loop count, or fclass or the polygon properties are smaller than their counts;
// 2 when a region
// number lies outside 0..numregion; kStatusNearMapAlloc; the status of the curvature step; or the
// first non-zero status of the null and base steps. base and basemap keep what was written.
int superGenNewRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                      int numregion, const uint8_t* regflg, const int* regionmap,
                      const uint8_t* surfflag, const PolyProxy* proxy, const Bsf* surf,
                      int numshape, const std::vector<FragmentClass>& fclass, double errortol,
                      double expandrate, double sharerate, double maxcontol, uint8_t* base,
                      int* basemap, SurfProxyMemo* memo = nullptr,
                      const std::vector<float>* curvedness = nullptr);

// The null regions, in three passes. First (trace frame superFindNullRegion1, 30226): null[]
// zeroed, then a live region with fewer than 8 polygons, or whose simple-surface flag is 0, is
// null. Then superFindNullRegion2 ("init_nullmap=" the null count) and superFindNullRegion3
// ("last_nullmap="). area and curv: the region measures. Trace 30268. Returns 0 or the first
// non-zero status of the passes.
int superExtraNullRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                         int numregion, const uint8_t* regflg, const uint8_t* surfflag,
                         const PolyProxy* proxy, const Bsf* surf, const int* regionmap,
                         const PolygonSet& regset, const NearMap& near, const double* area,
                         const double* curv, double errortol, double expandrate, uint8_t* null,
                         SurfProxyMemo* memo = nullptr);

// Marks as null every region that is smaller and more curved than all its live neighbours: the
// live regions sorted by area ascending (heap sort; "index=", "xarea="), and in that order a
// region not yet null, of area at least 1e-10 and with at least one neighbour becomes null when
// every live neighbour has a strictly larger ratio (also when none is live). Trace 30226.
// Returns 0.
int superFindNullRegion2(const MeshData& mesh, int numregion, const uint8_t* regflg,
                         const double* area, const double* curv, const NearMap& near,
                         const PolygonSet& regset, uint8_t* null);

// Gives back the null regions that the kept regions cannot take over: kept = live, not null,
// with a simple surface (u degree not 0); their polygons are filled over the blank ones
// (superFillBlankRegionSurfProxy with errortol and expandrate) and a live null region with a
// simple-surface flag that keeps a blank polygon stops being null. Logs "numregion=", "before="
// and "after=" (blank polygons before and after the fill). Trace 30221. Returns 0 or the fill's
// status.
int superFindNullRegion3(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                         int numregion, const uint8_t* regflg, const uint8_t* surfflag,
                         const PolyProxy* proxy, const Bsf* surf, const int* regionmap,
                         const PolygonSet& regset, double errortol, double expandrate,
                         uint8_t* null, SurfProxyMemo* memo = nullptr);

// Grows the regions marked in keep over the polygons whose workmap entry is 0, best first through
// their simple surfaces. A polygon across an edge whose flag word is 0 from a polygon of kept
// region o is a candidate of o when the centroid of the measured polygon (the neighbour inside o
// for a seed, the pushed polygon during growth) projects onto o's surface inside o's widened
// parameter box (the ranges stretched by sqrt(expandrate) about their middle, bounds included)
// at a distance of at most maxdist; its key is dist x ((u / zoneU)^2 + (v / zoneV)^2), or dist
// alone when a zone width is at most 1e-10 or o's PolyProxy has no polynomial (present 0). The
// smallest key is taken first; a polygon keeps the first region it is taken by. Dead loops are
// never filled. Trace 29820.
// Returns 0; 1, 2 or 3 when the walk of a blank polygon fails (its first edge does not touch it,
// its ring is broken, it has more than 16 edges), before anything is filled;
// kStatusFillHeapFull; kStatusNewRegionArgs when the polygon properties hold fewer centroids
// than the mesh has loops.
int superFillBlankRegionSurfProxy(const MeshData& mesh, const PolygonProp& prop,
                                  const int* edgeflag, double maxdist, double expandrate,
                                  int numregion, const uint8_t* keep, const PolyProxy* proxy,
                                  const Bsf* surf, int* workmap, SurfProxyMemo* memo = nullptr);

// Zone widths of the kept regions: for the live polygons p with workmap[p] = r and keep[r] set,
// zoneU[r] = 2 x mean |(c_p - o) . a1| and zoneV[r] = 2 x mean |(c_p - o) . a2|, with c_p the
// centroid, o the proxy centre and a1, a2 its first two axes; 0 for every other entry 0..numregion.
// Trace 26828. Returns 0.
int superCalcSurfProxyZone(const MeshData& mesh, const std::array<float, 3>* centroid,
                           int numregion, const uint8_t* keep, const PolyProxy* proxy,
                           const int* workmap, double* zoneU, double* zoneV);
