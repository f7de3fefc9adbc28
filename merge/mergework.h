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

#include <vector>

#include "classify/errorinfo.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"
#include "segment/proxy.h"

// Status of a dispatcher whose selection or work map cannot be allocated.
constexpr int kMergeDispatchAlloc = 91;
// Status of a worker whose error arrays or proxy arrays cannot be allocated.
constexpr int kMergeWorkAlloc = 92;
// Status of a stream or general worker asked for a proxy type other than 2 or 3 (no proxy is
// fitted and nothing is merged).
constexpr int kMergeProxyRefused = 93;

// ---- Fit memo ----
// The flex proxy fits made by the workers of one merge, kept per region number with the polygons
// each was made from, so that a later worker refits only the regions whose polygons changed.
// A region's fit (its quadric proxy, flex surface and the dist and angle values of its polygons)
// depends on nothing but the mesh, the polygon properties, the proxy degree and the set of its
// polygons: the quadric and the flex surface are fitted to the region's vertex set, which is
// gathered sorted and without repeats, and each polygon's errors are measured on their own, so
// the order in which the polygons are listed does not enter. An entry is reused only when the
// degree and the whole polygon set are equal, so a reused fit is the one a fresh fit would give,
// bit for bit. The memo belongs to one mesh and one PolygonProp, neither changed while it lives:
// a call with another mesh or prop record, or another polygon count, first empties it.
struct MergeFit {
    bool valid = false;
    int degree = 0;                   // 2 biquadratic, 3 bicubic
    std::vector<int> loops;           // the region's polygons, ascending, when the fit was made
    PolyProxy proxy{};                // as stored in the proxy array (zero when the quadric failed)
    FlexProxy surface;                // as left in the surface array by the fit
    std::vector<double> dist, angle;  // the values written at loops[k]
};
struct MergeFitMemo {
    const MeshData* mesh = nullptr;
    const PolygonProp* prop = nullptr;
    int npoly = 0;
    std::vector<MergeFit> fits;  // indexed by region number
};

// Empties the memo and releases its surfaces.
void srfit4FreMergeFitMemo(MergeFitMemo* memo);

// The flex proxies of degree 2 or 3 of every flagged region 1..nregion of regionOf, as
// srfitGenSecondFlexSurf (degree 2) or srfitGenThirdFlexSurf (degree 3) make them. With memo null
// it is exactly that call; with a memo, a region whose degree and polygon set equal those of its
// memo entry gets the entry's proxy, surface and values instead of a new fit, and every region
// fitted anew replaces its entry. The "iregion=" line is logged for every flagged region with
// polygons either way. Trace 26501. Returns 0, or the status of srfitGenPolygonSet (nothing
// fitted).
int srfit4GenMergeFlexSurf(const MeshData& mesh, const PolygonProp& prop, int degree, int nregion,
                           const unsigned char* flags, const int* regionOf, MergeFitMemo* memo,
                           PolyProxy* proxies, FlexProxy* surfaces, double* dist, double* angle);

// ---- Dispatchers (trace 26130) ----
// Common arguments: rp the region-stage parameters (reads mergelevel, mergeproxy, errorcalc,
// numsmooth3, boundlevel, mergerate, filletrate, bindrate, realrate, mindistol, minangtol,
// maxangtol); errinfo the level-4 error tolerances (variant 2 reads its flat angle tolerance);
// set the region PolygonSet of the map as it was before the level-4 merges (groups 0..n);
// regflg and zone one byte per region; angtol one angle tolerance per region (variant 3);
// fclass the FragmentClass array read at region numbers (stream workers). The map is rewritten
// only for the polygons of the selected regions; everything else is left unchanged.
// memo (may be null) is handed to the worker: the fits of one merge's dispatchers, kept between
// them (see MergeFitMemo).
// Each returns 0 (also when no region is selected or mergelevel is not 1, 2 or 3);
// kMergeDispatchAlloc; or the worker's status unchanged (the map then as before the call).

// Zone 1, stream worker, base tolerances segpara.mindistol / minangtol times segpara.mergerate,
// passes: numsmooth3.
int srfit4MergePrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                               const RegionParam& rp, const ErrorInfo& errinfo, int n,
                               const PolygonSet& set, const unsigned char* regflg,
                               const unsigned char* zone, const double* angtol,
                               const FragmentClass* fclass, int* map, MergeFitMemo* memo = nullptr);
// Zones 1 and 5, stream worker, rate segpara.mergerate, passes: numsmooth3.
int srfit4MergeSemiPrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                                   const RegionParam& rp, const ErrorInfo& errinfo, int n,
                                   const PolygonSet& set, const unsigned char* regflg,
                                   const unsigned char* zone, const double* angtol,
                                   const FragmentClass* fclass, int* map,
                                   MergeFitMemo* memo = nullptr);
// Zone 2, fillet worker, rate segpara.filletrate, one pass.
int srfit4MergeFilletRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                            const RegionParam& rp, const ErrorInfo& errinfo, int n,
                            const PolygonSet& set, const unsigned char* regflg,
                            const unsigned char* zone, const double* angtol,
                            const FragmentClass* fclass, int* map, MergeFitMemo* memo = nullptr);
// Zone 4, stream worker, rate segpara.mergerate, passes: 2 numsmooth3 at mergelevel 3, else
// numsmooth3.
int srfit4MergeStreamRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                            const RegionParam& rp, const ErrorInfo& errinfo, int n,
                            const PolygonSet& set, const unsigned char* regflg,
                            const unsigned char* zone, const double* angtol,
                            const FragmentClass* fclass, int* map, MergeFitMemo* memo = nullptr);
// Zones 4 and 5, stream worker, rate 1, passes as srfit4MergeStreamRegion.
int srfit4MergeSemiStreamRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                                const RegionParam& rp, const ErrorInfo& errinfo, int n,
                                const PolygonSet& set, const unsigned char* regflg,
                                const unsigned char* zone, const double* angtol,
                                const FragmentClass* fclass, int* map,
                                MergeFitMemo* memo = nullptr);
// Zone 5, general worker, rate segpara.mergerate, passes as srfit4MergeStreamRegion.
int srfit4MergeGeneralRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             const RegionParam& rp, const ErrorInfo& errinfo, int n,
                             const PolygonSet& set, const unsigned char* regflg,
                             const unsigned char* zone, const double* angtol,
                             const FragmentClass* fclass, int* map, MergeFitMemo* memo = nullptr);

// ---- Workers (trace 26525) ----
// Arguments in this order: kind the proxy type (stream and general only; 2 or 3); errorcalc the
// pair-merge mode; npass the pass count (stream and general only; 0 or less: no pass); boundlevel
// (1, 2, 3: the zone-boundary refinement after every pass; other: none); distol, angtol the base
// tolerances; maxangtol the largest relation value merged; bindrate (stream only); realrate the
// quad-rate threshold of the must-not-merge test; the angle allowance (variant 2: one double,
// variant 3: one per region); n and flags (the selection); fclass (stream only); map (the work
// map); memo (may be null) the fits kept from earlier workers, used and updated by the proxy fit
// (srfit4GenMergeFlexSurf). flags and map are rewritten.
// Logs "errorsum3-0=", "meanang=" and "upperang=" (the area-weighted RMS angle error over the
// whole mesh area), then per pass "*ismooth=", "errorsum3=", "meanang=", "region_enum=".
// Returns 0; kMergeProxyRefused (stream, general: kind not 2 or 3, checked first);
// kMergeWorkAlloc; the status of the proxy fit, of the pair-merge pass or of the refinement
// unchanged.

int srfit4MergeStreamRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             int n, unsigned char* flags, const FragmentClass* fclass, int* map,
                             MergeFitMemo* memo = nullptr);
int srfit4MergeStreamRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             double allow, int n, unsigned char* flags, const FragmentClass* fclass,
                             int* map, MergeFitMemo* memo = nullptr);
int srfit4MergeStreamRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             const double* allow, int n, unsigned char* flags,
                             const FragmentClass* fclass, int* map, MergeFitMemo* memo = nullptr);

int srfit4MergeGeneralRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, int n,
                              unsigned char* flags, int* map, MergeFitMemo* memo = nullptr);
int srfit4MergeGeneralRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, double allow, int n,
                              unsigned char* flags, int* map, MergeFitMemo* memo = nullptr);
int srfit4MergeGeneralRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, const double* allow,
                              int n, unsigned char* flags, int* map, MergeFitMemo* memo = nullptr);

// The fillet workers make exactly one pass with proxy type 2. srfit4MergeFilletRegion1 is also
// called by the level-4 fillet-region initialisation and by the slim-region swaps.
int srfit4MergeFilletRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, int n, unsigned char* flags,
                             int* map, MergeFitMemo* memo = nullptr);
int srfit4MergeFilletRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, double allow, int n,
                             unsigned char* flags, int* map, MergeFitMemo* memo = nullptr);
int srfit4MergeFilletRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, const double* allow, int n,
                             unsigned char* flags, int* map, MergeFitMemo* memo = nullptr);
