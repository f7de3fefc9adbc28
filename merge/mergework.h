#pragma once
// The level-4 region merges, zone by zone: six dispatchers and the nine workers they call.
//
// A dispatcher selects the live regions of its zones (RegionZone bytes: 1 primitive, 2 fillet,
// 4 stream, 5 general), copies their polygons' region numbers into a private work map, runs the
// worker that segpara.mergelevel chooses on that work map and, only when the worker returned 0,
// writes the work map back over exactly the polygons it took (those the region PolygonSet lists
// under the selected regions). A failed worker leaves the run's map as it was.
//
// A worker fits a flex proxy to every flagged region (biquadratic for proxy type 2, bicubic for
// 3; the fillet workers always biquadratic), weighs each polygon's angle error against its
// region's proxy by its area, and runs its passes: one pair-merge pass each, the error sums, and
// the zone-boundary refinement that boundlevel chooses. The three families (stream, general,
// fillet) differ in their pair-merge driver and in the arguments marked below; the three variants
// of a family in the angle allowance handed to the pair-merge loop (none; one double; one double
// per region).
//
// Common arguments: the mesh and its polygon properties (only the polygon areas are read here);
// eflag, one MergeEdgeFlag word per mesh edge (non-zero = marked edge), handed to the
// must-not-merge test; regions 1..n; flags one byte per region (non-zero = in use); map one
// region number per polygon (0 = none). Angles in degrees, distances in model units.
//
// Sideways calls: the proxies come from segment/ (proxy), the pair-merge drivers from
// merge/pairmerge, the zone-boundary refinements from merge/boundrefine; the FragmentClass and
// ErrorInfo records are those of classify/.

#include "classify/errorinfo.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// Status of a dispatcher whose selection or work map cannot be allocated.
constexpr int kMergeDispatchAlloc = 91;
// Status of a worker whose error arrays or proxy arrays cannot be allocated.
constexpr int kMergeWorkAlloc = 92;
// Status of a stream or general worker asked for a proxy type other than 2 or 3 (no proxy is
// fitted and nothing is merged).
constexpr int kMergeProxyRefused = 93;

// ---- Dispatchers (trace 26130) ----
// Common arguments: rp the region-stage parameters (reads mergelevel, mergeproxy, errorcalc,
// numsmooth3, boundlevel, mergerate, filletrate, bindrate, realrate, mindistol, minangtol,
// maxangtol); errinfo the level-4 error tolerances (variant 2 reads its flat angle tolerance);
// set the region PolygonSet of the map as it was before the level-4 merges (groups 0..n);
// regflg and zone one byte per region; angtol one angle tolerance per region (variant 3);
// fclass the FragmentClass array read at region numbers (stream workers). The map is rewritten
// only for the polygons of the selected regions; everything else is left unchanged.
// Each returns 0 (also when no region is selected or mergelevel is not 1, 2 or 3);
// kMergeDispatchAlloc; or the worker's status unchanged (the map then as before the call).

// Zone 1, stream worker, base tolerances segpara.mindistol / minangtol times segpara.mergerate,
// passes: numsmooth3.
int srfit4MergePrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                               const RegionParam& rp, const ErrorInfo& errinfo, int n,
                               const PolygonSet& set, const unsigned char* regflg,
                               const unsigned char* zone, const double* angtol,
                               const FragmentClass* fclass, int* map);
// Zones 1 and 5, stream worker, rate segpara.mergerate, passes: numsmooth3.
int srfit4MergeSemiPrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                                   const RegionParam& rp, const ErrorInfo& errinfo, int n,
                                   const PolygonSet& set, const unsigned char* regflg,
                                   const unsigned char* zone, const double* angtol,
                                   const FragmentClass* fclass, int* map);
// Zone 2, fillet worker, rate segpara.filletrate, one pass.
int srfit4MergeFilletRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                            const RegionParam& rp, const ErrorInfo& errinfo, int n,
                            const PolygonSet& set, const unsigned char* regflg,
                            const unsigned char* zone, const double* angtol,
                            const FragmentClass* fclass, int* map);
// Zone 4, stream worker, rate segpara.mergerate, passes: 2 numsmooth3 at mergelevel 3, else
// numsmooth3.
int srfit4MergeStreamRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                            const RegionParam& rp, const ErrorInfo& errinfo, int n,
                            const PolygonSet& set, const unsigned char* regflg,
                            const unsigned char* zone, const double* angtol,
                            const FragmentClass* fclass, int* map);
// Zones 4 and 5, stream worker, rate 1, passes as srfit4MergeStreamRegion.
int srfit4MergeSemiStreamRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                                const RegionParam& rp, const ErrorInfo& errinfo, int n,
                                const PolygonSet& set, const unsigned char* regflg,
                                const unsigned char* zone, const double* angtol,
                                const FragmentClass* fclass, int* map);
// Zone 5, general worker, rate segpara.mergerate, passes as srfit4MergeStreamRegion.
int srfit4MergeGeneralRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             const RegionParam& rp, const ErrorInfo& errinfo, int n,
                             const PolygonSet& set, const unsigned char* regflg,
                             const unsigned char* zone, const double* angtol,
                             const FragmentClass* fclass, int* map);

// ---- Workers (trace 26525) ----
// Arguments in this order: kind the proxy type (stream and general only; 2 or 3); errorcalc the
// pair-merge mode; npass the pass count (stream and general only; 0 or less: no pass); boundlevel
// (1, 2, 3: the zone-boundary refinement after every pass; other: none); distol, angtol the base
// tolerances; maxangtol the largest relation value merged; bindrate (stream only); realrate the
// quad-rate threshold of the must-not-merge test; the angle allowance (variant 2: one double,
// variant 3: one per region); n and flags (the selection); fclass (stream only); map (the work
// map). flags and map are rewritten.
// Logs "errorsum3-0=", "meanang=" and "upperang=" (the area-weighted RMS angle error over the
// whole mesh area), then per pass "*ismooth=", "errorsum3=", "meanang=", "region_enum=".
// Returns 0; kMergeProxyRefused (stream, general: kind not 2 or 3, checked first);
// kMergeWorkAlloc; the status of the proxy fit, of the pair-merge pass or of the refinement
// unchanged.

int srfit4MergeStreamRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             int n, unsigned char* flags, const FragmentClass* fclass, int* map);
int srfit4MergeStreamRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             double allow, int n, unsigned char* flags, const FragmentClass* fclass,
                             int* map);
int srfit4MergeStreamRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             const double* allow, int n, unsigned char* flags,
                             const FragmentClass* fclass, int* map);

int srfit4MergeGeneralRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, int n,
                              unsigned char* flags, int* map);
int srfit4MergeGeneralRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, double allow, int n,
                              unsigned char* flags, int* map);
int srfit4MergeGeneralRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, const double* allow,
                              int n, unsigned char* flags, int* map);

// The fillet workers make exactly one pass with proxy type 2. srfit4MergeFilletRegion1 is also
// called by the level-4 fillet-region initialisation and by the slim-region swaps.
int srfit4MergeFilletRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, int n, unsigned char* flags,
                             int* map);
int srfit4MergeFilletRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, double allow, int n,
                             unsigned char* flags, int* map);
int srfit4MergeFilletRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, const double* allow, int n,
                             unsigned char* flags, int* map);
