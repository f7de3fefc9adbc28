/*
 * Runs the level-4 merge stages. Six dispatchers each select regions by zone, copy those regions'
 * polygons into a private work map, and hand it to one of nine workers; the result is written back
 * only when the worker succeeds. A worker fits a proxy and flex surface per live region through
 * srfit4GenMergeFlexSurf, weighs each polygon's angle error by its area, then alternates
 * pair-merge passes with zone-boundary refinement. srfit4GenMergeFlexSurf keeps each region's fit
 * in a caller-owned MergeFitMemo, keyed by mesh, prop record, polygon count, degree and the
 * region's sorted polygon list. A later worker therefore refits only regions whose membership
 * changed, and the memo must be released with srfit4FreMergeFitMemo.
 */
#include "merge/mergework.h"

#include <cmath>
#include <new>
#include <vector>

#include "bspline/records.h"
#include "merge/boundrefine.h"
#include "merge/pairmerge.h"
#include "numerics/index.h"
#include "runtime/trace.h"
#include "segment/proxy.h"

// Dispatcher frames and their errors use 26130; worker frames and their errors use 26525.
static constexpr int kTraceDispatch = 26130;
static constexpr int kTraceWorker = 26525;

namespace {

// Stream workers call the sweep-surface pair drivers, which also take bindrate and fclass. General
// and fillet workers call the flex-surface drivers, and fillet workers are further held to degree
// 2 and one pass.
enum class Family { Stream, General, Fillet };

// Everything a worker hands on to its pair-merge driver, one record for the nine workers.
struct WorkerArgs {
    Family family;
    int variant;  // 1, 2 or 3
    int kind;     // proxy type (2 or 3; the fillet workers 2)
    int errorcalc;
    // Number of pair-merge passes; the worker replaces it with 1 for the fillet family.
    int npass;
    // Selects the zone-boundary refinement that runs after each pass, as refineZoneBoundary
    // dispatches it.
    int boundlevel;
    double distol, angtol, maxangtol, bindrate, realrate;
    double allow;                 // variant 2
    const double* allows;         // variant 3
    const FragmentClass* fclass;  // stream family
};

}  // namespace

// Sizes v to n copies of value; false when the memory cannot be had.
template <class T>
static bool allocate(std::vector<T>* v, size_t n, const T& value) {
    // assign replaces any previous contents, so the vector ends with exactly n fresh copies.
    try {
        v->assign(n, value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The one dispatch point of the zone-boundary refinements chosen by boundlevel (other levels
// refine nothing).
static int refineZoneBoundary(int boundlevel, const MeshData& mesh, const PolygonProp& prop, int n,
                              const unsigned char* flags, int* map) {
    switch (boundlevel) {
        case 1:
            return srfit4RefineZoneBoundary1(mesh, prop, n, flags, map);
        case 2:
            return srfit4RefineZoneBoundary2(mesh, prop, n, flags, map);
        case 3:
            return srfit4RefineZoneBoundary3(mesh, prop, n, flags, map);
        default:
            return 0;
    }
}

// One pair-merge pass by the family's driver of the worker's variant.
static int pairMergePass(const WorkerArgs& w, const MeshData& mesh, const PolygonProp& prop,
                         const int* eflag, int n, unsigned char* flags, PolyProxy* proxies,
                         FlexProxy* surfaces, int* map, double* weight) {
    // Only the stream drivers take bindrate and fclass; any variant other than 1 or 2 goes to the
    // variant-3 driver with the allows array.
    if (w.family == Family::Stream) {
        switch (w.variant) {
            case 1:
                return srfit4MergePairSweepSurf1(mesh, prop, eflag, w.kind, w.errorcalc, w.distol,
                                                 w.angtol, w.maxangtol, w.bindrate, w.realrate, n,
                                                 flags, proxies, surfaces, w.fclass, map, weight);
            case 2:
                return srfit4MergePairSweepSurf2(mesh, prop, eflag, w.kind, w.errorcalc, w.distol,
                                                 w.angtol, w.maxangtol, w.bindrate, w.realrate,
                                                 w.allow, n, flags, proxies, surfaces, w.fclass,
                                                 map, weight);
            default:
                return srfit4MergePairSweepSurf3(mesh, prop, eflag, w.kind, w.errorcalc, w.distol,
                                                 w.angtol, w.maxangtol, w.bindrate, w.realrate,
                                                 w.allows, n, flags, proxies, surfaces, w.fclass,
                                                 map, weight);
        }
    }
    // General and fillet workers share the flex drivers; the family has already fixed kind, pass
    // count and degree before this point.
    switch (w.variant) {
        case 1:
            return srfit4MergePairFlexSurf1(mesh, prop, eflag, w.kind, w.errorcalc, w.distol,
                                            w.angtol, w.maxangtol, w.realrate, n, flags, proxies,
                                            surfaces, map, weight);
        case 2:
            return srfit4MergePairFlexSurf2(mesh, prop, eflag, w.kind, w.errorcalc, w.distol,
                                            w.angtol, w.maxangtol, w.realrate, w.allow, n, flags,
                                            proxies, surfaces, map, weight);
        default:
            return srfit4MergePairFlexSurf3(mesh, prop, eflag, w.kind, w.errorcalc, w.distol,
                                            w.angtol, w.maxangtol, w.realrate, w.allows, n, flags,
                                            proxies, surfaces, map, weight);
    }
}

// Clears the flag of every region 1..n that no polygon of map carries. A region emptied by an
// earlier dispatcher is still flagged in the run's flags; it has no polygon to take a frame
// from, and the region frames of the pair-merge pass fail on such a region. Dropping it changes
// no merge: it has no proxy, no pair, and the pass would drop it when it rebuilds the flags.
// Returns 0, or kMergeWorkAlloc (flags unchanged).
static int dropEmptyRegions(const MeshData& mesh, int n, const int* map, unsigned char* flags) {
    // Indexed by region number, so it holds n+1 bytes and index 0 stays unused.
    std::vector<unsigned char> carried;
    if (!allocate(&carried, at(n) + 1, static_cast<unsigned char>(0))) return kMergeWorkAlloc;
    for (int p = 1; p < mesh.loop.num; p++)
        if (map[p] >= 1 && map[p] <= n) carried[at(map[p])] = 1;
    for (int j = 1; j <= n; j++)
        if (carried[at(j)] == 0) flags[j] = 0;
    return 0;
}

// Sum of the weighted errors of polygons 1..np-1.
static double errorSum(const std::vector<double>& weight, int np) {
    double e = 0.0;
    // Polygon 0 is skipped, as in every polygon loop here.
    for (int p = 1; p < np; p++) e += weight[at(p)];
    return e;
}

// ---- Fit memo ----

static constexpr int kTraceFlexGen = 26501;

void srfit4FreMergeFitMemo(MergeFitMemo* memo) {
    // Releases every kept surface and clears the key, so the next prepareMemo starts empty for any
    // mesh.
    for (MergeFit& f : memo->fits) cagdFreBsf(&f.surface);
    memo->fits.clear();
    memo->mesh = nullptr;
    memo->prop = nullptr;
    memo->npoly = 0;
}

// Whether entry f holds the fit of degree `degree` made from exactly the n polygons of list
// (both ascending).
static bool fitMatches(const MergeFit& f, int degree, int n, const int* list) {
    // The size check comes first so the element loop never reads past f.loops; a region of 4
    // polygons never matches an entry of 5.
    if (!f.valid || f.degree != degree || f.loops.size() != at(n)) return false;
    for (int k = 0; k < n; k++)
        if (f.loops[at(k)] != list[k]) return false;
    return true;
}

// Puts the fit of entry f into region i's slots; false (slots as they were) when the surface
// cannot be copied.
static bool reuseFit(const MergeFit& f, int i, PolyProxy* proxies, FlexProxy* surfaces,
                     double* dist, double* angle) {
    try {
        // The surface is copied first. If the copy throws, the slot is freed and false sends the
        // caller to a fresh fit, with proxy and errors not yet written.
        surfaces[i] = f.surface;
    } catch (const std::bad_alloc&) {
        cagdFreBsf(&surfaces[i]);
        return false;
    }
    proxies[i] = f.proxy;
    // Errors are stored by entry position and scattered back by polygon number, so they land on
    // the right polygons whatever order the current group lists them in.
    for (size_t k = 0; k < f.loops.size(); k++) {
        dist[f.loops[k]] = f.dist[k];
        angle[f.loops[k]] = f.angle[k];
    }
    return true;
}

// Region i's fit as the flex proxy generator makes it: the quadric proxy of its polygons, the
// flex surface of degree `degree` in its frame and the polygons' errors against that surface.
// What a failing step leaves is left, and the other regions go on.
static void fitRegion(const MeshData& mesh, const PolygonProp& prop, int degree, int i, int n,
                      const int* list, PolyProxy* proxies, FlexProxy* surfaces, double* dist,
                      double* angle, std::vector<double>* d, std::vector<double>* a) {
    PolyProxy p{};
    double resid = 0.0;
    // If the quadric fit fails, the region keeps the empty proxy and freed surface that
    // srfit4GenMergeFlexSurf set, and its polygons keep errors of 0.
    if (srfitCalcPolySetSrf2(mesh, n, list, p.centre, &p.axis, &p.surf, &resid) != 0) return;
    proxies[i] = p;
    // d and a are caller-owned scratch reused for every region; they hold the errors in list order
    // until every step has succeeded.
    d->assign(at(n), 0.0);
    a->assign(at(n), 0.0);
    int made = 0;
    const int fstatus =
        degree == 2
            ? srfitCalcSecondFlexSurf(mesh, n, list, p.centre, p.axis, p.surf, &made, &surfaces[i])
            : srfitCalcThirdFlexSurf(mesh, n, list, p.centre, p.axis, p.surf, &made, &surfaces[i]);
    // A surface counts only when the generator returns 0 and reports made == 1; otherwise the
    // proxy stays but no errors are written.
    if (fstatus != 0 || made != 1) return;
    if (srfitCalcErrorFlexSurf(mesh, prop, n, list, surfaces[i], d->data(), a->data()) != 0) return;
    // Errors reach the per-polygon arrays only after the error pass has succeeded.
    for (int k = 0; k < n; k++) {
        dist[list[k]] = (*d)[at(k)];
        angle[list[k]] = (*a)[at(k)];
    }
}

// Records region i's fit, just made from the n polygons of list (ascending), in entry f; an entry
// that cannot be filled is left invalid (it only costs a refit later).
static void keepFit(int degree, int i, int n, const int* list, const PolyProxy* proxies,
                    const FlexProxy* surfaces, const double* dist, const double* angle,
                    MergeFit* f) {
    // Marked invalid first, so an allocation failure below leaves an entry that fitMatches rejects
    // rather than a half-written one.
    f->valid = false;
    try {
        f->loops.assign(list, list + n);
        f->dist.resize(at(n));
        f->angle.resize(at(n));
        f->surface = surfaces[i];
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int k = 0; k < n; k++) {
        f->dist[at(k)] = dist[list[k]];
        f->angle[at(k)] = angle[list[k]];
    }
    f->proxy = proxies[i];
    // Degree is part of the key, so a degree-2 fit of a region is never reused for a degree-3
    // request.
    f->degree = degree;
    f->valid = true;
}

// Empties the memo when it was made for another mesh, prop record or polygon count, and sizes it
// to regions 0..nregion; false when the entries cannot be had (the fits are then made without it).
static bool prepareMemo(const MeshData& mesh, const PolygonProp& prop, int nregion,
                        MergeFitMemo* memo) {
    // The key is the addresses of mesh and prop plus the polygon count; any change discards all
    // fits.
    if (memo->mesh != &mesh || memo->prop != &prop || memo->npoly != mesh.loop.num) {
        srfit4FreMergeFitMemo(memo);
        memo->mesh = &mesh;
        memo->prop = &prop;
        memo->npoly = mesh.loop.num;
    }
    try {
        // The vector only grows, so entries for regions above nregion left by an earlier, larger
        // call survive.
        if (memo->fits.size() < at(nregion) + 1) memo->fits.resize(at(nregion) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The members of every group of set in ascending order, laid out as set.list (same starts and
// counts): the polygon set's own lists come out of an unstable sort, so their order within a
// group depends on the rest of the map. False when the array cannot be had.
static bool ascendingMembers(int nitem, const int* group, const PolygonSet& set,
                             std::vector<int>* members) {
    std::vector<int> next;
    try {
        members->assign(set.list.size(), 0);
        // next starts at each group's start and advances as members are placed, in the manner of a
        // counting sort.
        next.assign(set.start.begin(), set.start.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Polygons are visited in increasing order, so each group's slice comes out ascending. With
    // groups 0,2,1,2 for polygons 0..3 and starts 0,1,2, the result is 0,2,1,3, and group 2 holds
    // 1,3.
    for (int p = 0; p < nitem; p++) (*members)[at(next[at(group[p])]++)] = p;
    return true;
}

int srfit4GenMergeFlexSurf(const MeshData& mesh, const PolygonProp& prop, int degree, int nregion,
                           const unsigned char* flags, const int* regionOf, MergeFitMemo* memo,
                           PolyProxy* proxies, FlexProxy* surfaces, double* dist, double* angle) {
    // Without a memo, the plain second- or third-degree generator is called and nothing is reused.
    if (memo == nullptr)
        return degree == 2 ? srfitGenSecondFlexSurf(mesh, prop, nregion, flags, regionOf, proxies,
                                                    surfaces, dist, angle)
                           : srfitGenThirdFlexSurf(mesh, prop, nregion, flags, regionOf, proxies,
                                                   surfaces, dist, angle);
    TraceFrame trace(kTraceFlexGen,
                     degree == 2 ? "srfitGenSecondFlexSurf" : "srfitGenThirdFlexSurf");
    const int np = mesh.loop.num;
    // Every polygon's errors and every region's proxy and surface, index 0 included, are reset, so
    // a region that is skipped or fails reads as unfitted.
    for (int l = 0; l < np; l++) dist[l] = angle[l] = 0.0;
    for (int i = 0; i <= nregion; i++) {
        proxies[i] = PolyProxy{};
        cagdFreBsf(&surfaces[i]);
    }
    PolygonSet set;
    srfitInitPolygonSet(&set);
    const int status = srfitGenPolygonSet(np, nregion, regionOf, &set);
    // A grouping failure returns its status with the slots already reset.
    if (status != 0) {
        traceError(kTraceFlexGen, status);
        return status;
    }
    // Without room for the memo's keys every region is simply fitted anew.
    std::vector<int> members;
    // keyed is false when either the memo or the sorted members cannot be allocated; every region
    // is then fitted anew and nothing is kept.
    const bool keyed =
        prepareMemo(mesh, prop, nregion, memo) && ascendingMembers(np, regionOf, set, &members);
    std::vector<double> d, a;
    for (int i = 1; i <= nregion; i++) {
        // Unflagged regions and regions with no polygons keep the reset slots.
        if (flags[i] == 0 || set.count[at(i)] == 0) continue;
        traceInt("iregion=", i);
        const int n = set.count[at(i)];
        // list is the set's own member order and is what the fit uses; sorted below is the memo
        // key.
        const int* list = &set.list[at(set.start[at(i)])];
        if (!keyed) {
            fitRegion(mesh, prop, degree, i, n, list, proxies, surfaces, dist, angle, &d, &a);
            continue;
        }
        const int* sorted = &members[at(set.start[at(i)])];
        MergeFit& f = memo->fits[at(i)];
        // Reuse needs the same degree and an identical ascending polygon list; a failed copy falls
        // through to a refit.
        if (fitMatches(f, degree, n, sorted) && reuseFit(f, i, proxies, surfaces, dist, angle))
            continue;
        fitRegion(mesh, prop, degree, i, n, list, proxies, surfaces, dist, angle, &d, &a);
        // The fresh result replaces the entry, so a later worker can reuse it while the region's
        // membership is unchanged.
        keepFit(degree, i, n, sorted, proxies, surfaces, dist, angle, &f);
    }
    srfitFrePolygonSet(&set);
    return 0;
}

// The worker of every family and variant; name is the routine's own name for its trace frame.
static int mergeWorker(const char* name, const WorkerArgs& w, const MeshData& mesh,
                       const PolygonProp& prop, const int* eflag, int n, unsigned char* flags,
                       int* map, MergeFitMemo* memo) {
    TraceFrame frame(kTraceWorker, name);
    // Fillet workers skip this check; they always fit degree 2 whatever the kind.
    if (w.family != Family::Fillet && w.kind != 2 && w.kind != 3) {
        // No proxy type to fit: refused before anything is touched.
        traceError(kTraceWorker, kMergeProxyRefused);
        return kMergeProxyRefused;
    }
    // A negative region count returns 0. It is tested after the kind, so a bad kind is refused
    // even then.
    if (n < 0) return 0;
    const int np = mesh.loop.num;
    std::vector<double> dist, angle, weight;
    std::vector<PolyProxy> proxies;
    std::vector<FlexProxy> surfaces;
    // Per-polygon arrays have loop.num entries and per-region arrays n+1, so region numbers index
    // them directly.
    if (!allocate(&dist, at(np), 0.0) || !allocate(&angle, at(np), 0.0) ||
        !allocate(&weight, at(np), 0.0) || !allocate(&proxies, at(n) + 1, PolyProxy{}) ||
        !allocate(&surfaces, at(n) + 1, FlexProxy{})) {
        traceError(kTraceWorker, kMergeWorkAlloc);
        return kMergeWorkAlloc;
    }
    double area = 0.0;
    // Total area of polygons 1..np-1, used to normalise the error traces.
    for (int p = 1; p < np; p++) area += prop.area[at(p)];
    if (dropEmptyRegions(mesh, n, map, flags) != 0) {
        traceError(kTraceWorker, kMergeWorkAlloc);
        return kMergeWorkAlloc;
    }
    // Root of the area-weighted mean squared angle error: an error sum of 0.08 over area 2 gives
    // 0.2, and a near-zero area gives 0.
    auto rms = [&](double e) { return area > 1e-100 ? std::sqrt(e / area) : 0.0; };

    // Proxy kind 2 and all fillet work use degree 2; kind 3 uses degree 3.
    const int degree = w.family == Family::Fillet || w.kind == 2 ? 2 : 3;
    int status = srfit4GenMergeFlexSurf(mesh, prop, degree, n, flags, map, memo, proxies.data(),
                                        surfaces.data(), dist.data(), angle.data());
    if (status == 0) {
        for (int p = 1; p < np; p++) {
            // A polygon left unmeasured (negative angle) weighs nothing.
            const double a = angle[at(p)];
            // Weight is area times squared angle error: area 0.5 and angle 0.2 give 0.02.
            weight[at(p)] = a >= 0.0 ? prop.area[at(p)] * a * a : 0.0;
        }
        const double e = errorSum(weight, np);
        traceReal("errorsum3-0=", e);
        traceReal("meanang=", rms(e));
        traceReal("upperang=", rms(e));
    }
    // Fillet work always makes exactly one pass; the other families make npass, which may be 0.
    const int npass = w.family == Family::Fillet ? 1 : w.npass;
    for (int i = 0; status == 0 && i < npass; i++) {
        traceInt("*ismooth=", i);
        // The pass updates flags, proxies, surfaces, map and weight in place, and the next error
        // sum reads the weights it left.
        status = pairMergePass(w, mesh, prop, eflag, n, flags, proxies.data(), surfaces.data(), map,
                               weight.data());
        if (status != 0) break;
        const double e = errorSum(weight, np);
        traceReal("errorsum3=", e);
        traceReal("meanang=", rms(e));
        int live = 0;
        // Counts the regions still flagged after the pass.
        for (int j = 1; j <= n; j++) live += flags[j] != 0 ? 1 : 0;
        traceInt("region_enum=", live);
        // Refinement runs after every successful pass, and a non-zero status from it ends the
        // loop.
        status = refineZoneBoundary(w.boundlevel, mesh, prop, n, flags, map);
    }
    // Surfaces are released on every path, success or failure, before the status is returned.
    for (int j = 0; j <= n; j++)
        if (flags[j] != 0) cagdFreBsf(&surfaces[at(j)]);
    // Safe form: surfaces of regions merged away are released too, none is left behind.
    for (FlexProxy& s : surfaces) cagdFreBsf(&s);
    if (status != 0) traceError(kTraceWorker, status);
    return status;
}

// Stream argument record; allow and allows start empty, and the variant-2 and variant-3 wrappers
// fill the one they use.
static WorkerArgs streamArgs(int variant, int kind, int errorcalc, int npass, int boundlevel,
                             double distol, double angtol, double maxangtol, double bindrate,
                             double realrate, const FragmentClass* fclass) {
    WorkerArgs w{Family::Stream, variant,   kind,     errorcalc, npass, boundlevel, distol,
                 angtol,         maxangtol, bindrate, realrate,  0.0,   nullptr,    fclass};
    return w;
}

// Record for general and fillet workers; bindrate and fclass are left as 0 and null, since the
// flex drivers take neither.
static WorkerArgs flexArgs(Family family, int variant, int kind, int errorcalc, int npass,
                           int boundlevel, double distol, double angtol, double maxangtol,
                           double realrate) {
    WorkerArgs w{family, variant,   kind, errorcalc, npass, boundlevel, distol,
                 angtol, maxangtol, 0.0,  realrate,  0.0,   nullptr,    nullptr};
    return w;
}

// Each public worker packs its arguments into one record and passes its own name for the trace
// frame.
int srfit4MergeStreamRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             int n, unsigned char* flags, const FragmentClass* fclass, int* map,
                             MergeFitMemo* memo) {
    const WorkerArgs w = streamArgs(1, kind, errorcalc, npass, boundlevel, distol, angtol,
                                    maxangtol, bindrate, realrate, fclass);
    return mergeWorker("srfit4MergeStreamRegion1", w, mesh, prop, eflag, n, flags, map, memo);
}

int srfit4MergeStreamRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             double allow, int n, unsigned char* flags, const FragmentClass* fclass,
                             int* map, MergeFitMemo* memo) {
    WorkerArgs w = streamArgs(2, kind, errorcalc, npass, boundlevel, distol, angtol, maxangtol,
                              bindrate, realrate, fclass);
    w.allow = allow;
    return mergeWorker("srfit4MergeStreamRegion2", w, mesh, prop, eflag, n, flags, map, memo);
}

int srfit4MergeStreamRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             const double* allow, int n, unsigned char* flags,
                             const FragmentClass* fclass, int* map, MergeFitMemo* memo) {
    WorkerArgs w = streamArgs(3, kind, errorcalc, npass, boundlevel, distol, angtol, maxangtol,
                              bindrate, realrate, fclass);
    w.allows = allow;
    return mergeWorker("srfit4MergeStreamRegion3", w, mesh, prop, eflag, n, flags, map, memo);
}

int srfit4MergeGeneralRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, int n,
                              unsigned char* flags, int* map, MergeFitMemo* memo) {
    const WorkerArgs w = flexArgs(Family::General, 1, kind, errorcalc, npass, boundlevel, distol,
                                  angtol, maxangtol, realrate);
    return mergeWorker("srfit4MergeGeneralRegion1", w, mesh, prop, eflag, n, flags, map, memo);
}

int srfit4MergeGeneralRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, double allow, int n,
                              unsigned char* flags, int* map, MergeFitMemo* memo) {
    WorkerArgs w = flexArgs(Family::General, 2, kind, errorcalc, npass, boundlevel, distol, angtol,
                            maxangtol, realrate);
    w.allow = allow;
    return mergeWorker("srfit4MergeGeneralRegion2", w, mesh, prop, eflag, n, flags, map, memo);
}

int srfit4MergeGeneralRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, const double* allow,
                              int n, unsigned char* flags, int* map, MergeFitMemo* memo) {
    WorkerArgs w = flexArgs(Family::General, 3, kind, errorcalc, npass, boundlevel, distol, angtol,
                            maxangtol, realrate);
    w.allows = allow;
    return mergeWorker("srfit4MergeGeneralRegion3", w, mesh, prop, eflag, n, flags, map, memo);
}

int srfit4MergeFilletRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, int n, unsigned char* flags,
                             int* map, MergeFitMemo* memo) {
    // Fillet workers fix kind 2 and one pass, whatever the caller's settings.
    const WorkerArgs w = flexArgs(Family::Fillet, 1, 2, errorcalc, 1, boundlevel, distol, angtol,
                                  maxangtol, realrate);
    return mergeWorker("srfit4MergeFilletRegion1", w, mesh, prop, eflag, n, flags, map, memo);
}

int srfit4MergeFilletRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, double allow, int n,
                             unsigned char* flags, int* map, MergeFitMemo* memo) {
    WorkerArgs w = flexArgs(Family::Fillet, 2, 2, errorcalc, 1, boundlevel, distol, angtol,
                            maxangtol, realrate);
    w.allow = allow;
    return mergeWorker("srfit4MergeFilletRegion2", w, mesh, prop, eflag, n, flags, map, memo);
}

int srfit4MergeFilletRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, const double* allow, int n,
                             unsigned char* flags, int* map, MergeFitMemo* memo) {
    WorkerArgs w = flexArgs(Family::Fillet, 3, 2, errorcalc, 1, boundlevel, distol, angtol,
                            maxangtol, realrate);
    w.allows = allow;
    return mergeWorker("srfit4MergeFilletRegion3", w, mesh, prop, eflag, n, flags, map, memo);
}

// ---- Dispatchers ----

namespace {

// What tells the six dispatchers apart.
struct DispatchKind {
    const char* name;
    unsigned char zoneA, zoneB;  // the selected zones (zoneB 0: one zone)
    Family family;
    int rate;     // 0 segpara.mergerate, 1 segpara.filletrate, 2 none (1.0)
    int passes3;  // passes at mergelevel 3, in units of numsmooth3 (0: one pass, fillet)
};

}  // namespace

// Whether region j is selected by the dispatcher: in use and of one of its zones.
static bool selects(const DispatchKind& d, const unsigned char* regflg, const unsigned char* zone,
                    int j) {
    // Regions cleared in regflg are never selected, whatever their zone.
    if (regflg[j] == 0) return false;
    // A zoneB of 0 disables the second test, so a dispatcher with a non-zero zoneA never picks a
    // region of zone 0.
    return zone[j] == d.zoneA || (d.zoneB != 0 && zone[j] == d.zoneB);
}

// Calls the worker of the family in the variant mergelevel chooses; 0 for other levels.
static int runWorker(const DispatchKind& d, const MeshData& mesh, const PolygonProp& prop,
                     const int* eflag, const RegionParam& rp, const ErrorInfo& errinfo, int n,
                     const double* angtol, const FragmentClass* fclass, unsigned char* sel,
                     int* work, MergeFitMemo* memo) {
    // With rate code 0, mindistol 0.1 and mergerate 2 give a distol of 0.2; code 2 uses the
    // minimum tolerances as they are.
    const double rate = d.rate == 0 ? rp.mergerate : (d.rate == 1 ? rp.filletrate : 1.0);
    const double distol = rp.mindistol * rate;
    const double angtolb = rp.minangtol * rate;
    // At mergelevel 3, passes scale by passes3. A numsmooth3 of 3 gives 3 passes for the primitive
    // kinds, 6 for stream and general, and 0 for fillet, which its worker raises to 1. Other
    // levels use numsmooth3 directly.
    const int npass = rp.mergelevel == 3 ? d.passes3 * rp.numsmooth3 : rp.numsmooth3;
    const int kind = rp.mergeproxy;
    // Level-2 workers get this single flat angle tolerance from errinfo; level-3 workers get the
    // per-region angtol array.
    const double flat = errinfo.flatangtol;
    switch (d.family) {
        case Family::Stream:
            if (rp.mergelevel == 1)
                return srfit4MergeStreamRegion1(
                    mesh, prop, eflag, kind, rp.errorcalc, npass, rp.boundlevel, distol, angtolb,
                    rp.maxangtol, rp.bindrate, rp.realrate, n, sel, fclass, work, memo);
            if (rp.mergelevel == 2)
                return srfit4MergeStreamRegion2(
                    mesh, prop, eflag, kind, rp.errorcalc, npass, rp.boundlevel, distol, angtolb,
                    rp.maxangtol, rp.bindrate, rp.realrate, flat, n, sel, fclass, work, memo);
            if (rp.mergelevel == 3)
                return srfit4MergeStreamRegion3(
                    mesh, prop, eflag, kind, rp.errorcalc, npass, rp.boundlevel, distol, angtolb,
                    rp.maxangtol, rp.bindrate, rp.realrate, angtol, n, sel, fclass, work, memo);
            // Mergelevels other than 1 to 3 run no worker and report success.
            return 0;
        case Family::General:
            if (rp.mergelevel == 1)
                return srfit4MergeGeneralRegion1(mesh, prop, eflag, kind, rp.errorcalc, npass,
                                                 rp.boundlevel, distol, angtolb, rp.maxangtol,
                                                 rp.realrate, n, sel, work, memo);
            if (rp.mergelevel == 2)
                return srfit4MergeGeneralRegion2(mesh, prop, eflag, kind, rp.errorcalc, npass,
                                                 rp.boundlevel, distol, angtolb, rp.maxangtol,
                                                 rp.realrate, flat, n, sel, work, memo);
            if (rp.mergelevel == 3)
                return srfit4MergeGeneralRegion3(mesh, prop, eflag, kind, rp.errorcalc, npass,
                                                 rp.boundlevel, distol, angtolb, rp.maxangtol,
                                                 rp.realrate, angtol, n, sel, work, memo);
            return 0;
        case Family::Fillet:
            if (rp.mergelevel == 1)
                return srfit4MergeFilletRegion1(mesh, prop, eflag, rp.errorcalc, rp.boundlevel,
                                                distol, angtolb, rp.maxangtol, rp.realrate, n, sel,
                                                work, memo);
            if (rp.mergelevel == 2)
                return srfit4MergeFilletRegion2(mesh, prop, eflag, rp.errorcalc, rp.boundlevel,
                                                distol, angtolb, rp.maxangtol, rp.realrate, flat, n,
                                                sel, work, memo);
            if (rp.mergelevel == 3)
                return srfit4MergeFilletRegion3(mesh, prop, eflag, rp.errorcalc, rp.boundlevel,
                                                distol, angtolb, rp.maxangtol, rp.realrate, angtol,
                                                n, sel, work, memo);
            return 0;
    }
    return 0;
}

// The dispatcher of every kind: selection, private work map, worker, write-back on success.
static int mergeDispatch(const DispatchKind& d, const MeshData& mesh, const PolygonProp& prop,
                         const int* eflag, const RegionParam& rp, const ErrorInfo& errinfo, int n,
                         const PolygonSet& set, const unsigned char* regflg,
                         const unsigned char* zone, const double* angtol,
                         const FragmentClass* fclass, int* map, MergeFitMemo* memo) {
    TraceFrame frame(kTraceDispatch, d.name);
    if (n < 0) return 0;
    std::vector<unsigned char> sel;
    std::vector<int> work;
    // work starts all zero, so polygons outside the selected regions look blank to the worker.
    if (!allocate(&sel, at(n) + 1, static_cast<unsigned char>(0)) ||
        !allocate(&work, at(mesh.loop.num), 0)) {
        traceError(kTraceDispatch, kMergeDispatchAlloc);
        return kMergeDispatchAlloc;
    }
    // The set has groups 0..ngroup; regions above ngroup have no members to copy.
    const int ngroup = static_cast<int>(set.count.size()) - 1;
    int count = 0;
    for (int j = 1; j <= n; j++) {
        if (!selects(d, regflg, zone, j)) continue;
        // Selected regions copy their polygons' current map entries; a selected region beyond the
        // set copies nothing but still counts and stays flagged in sel.
        for (int k = 0; j <= ngroup && k < set.count[at(j)]; k++) {
            const int p = set.list[at(set.start[at(j)] + k)];
            work[at(p)] = map[p];
        }
        sel[at(j)] = 1;
        count++;
    }
    // With no selected region, the worker is not run and the map is unchanged.
    if (count == 0) return 0;
    // The worker receives sel and the private work map in place of regflg and the real map.
    const int status = runWorker(d, mesh, prop, eflag, rp, errinfo, n, angtol, fclass, sel.data(),
                                 work.data(), memo);
    // On failure this dispatcher leaves the real map untouched, and what earlier dispatchers wrote
    // stays.
    if (status != 0) {
        traceError(kTraceDispatch, status);
        return status;
    }
    // Write-back covers exactly the polygons copied in, so polygons of unselected regions keep
    // their map entries whatever the worker put in work.
    for (int j = 1; j <= n && j <= ngroup; j++) {
        if (!selects(d, regflg, zone, j)) continue;
        for (int k = 0; k < set.count[at(j)]; k++) {
            const int p = set.list[at(set.start[at(j)] + k)];
            map[p] = work[at(p)];
        }
    }
    return 0;
}

// Zone choices are primitive 1, semi-primitive 1 or 5, fillet 2, stream 4, semi-stream 4 or 5, and
// general 5; semi-stream runs at rate 1.0 and fillet at filletrate.
static const DispatchKind kPrimitive{"srfit4MergePrimitiveRegion", 1, 0, Family::Stream, 0, 1};
static const DispatchKind kSemiPrimitive{
    "srfit4MergeSemiPrimitiveRegion", 1, 5, Family::Stream, 0, 1};
static const DispatchKind kFillet{"srfit4MergeFilletRegion", 2, 0, Family::Fillet, 1, 0};
static const DispatchKind kStream{"srfit4MergeStreamRegion", 4, 0, Family::Stream, 0, 2};
static const DispatchKind kSemiStream{"srfit4MergeSemiStreamRegion", 4, 5, Family::Stream, 2, 2};
static const DispatchKind kGeneral{"srfit4MergeGeneralRegion", 5, 0, Family::General, 0, 2};

// The six public dispatchers differ only in their DispatchKind record.
int srfit4MergePrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                               const RegionParam& rp, const ErrorInfo& errinfo, int n,
                               const PolygonSet& set, const unsigned char* regflg,
                               const unsigned char* zone, const double* angtol,
                               const FragmentClass* fclass, int* map, MergeFitMemo* memo) {
    return mergeDispatch(kPrimitive, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map, memo);
}

int srfit4MergeSemiPrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                                   const RegionParam& rp, const ErrorInfo& errinfo, int n,
                                   const PolygonSet& set, const unsigned char* regflg,
                                   const unsigned char* zone, const double* angtol,
                                   const FragmentClass* fclass, int* map, MergeFitMemo* memo) {
    return mergeDispatch(kSemiPrimitive, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone,
                         angtol, fclass, map, memo);
}

int srfit4MergeFilletRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                            const RegionParam& rp, const ErrorInfo& errinfo, int n,
                            const PolygonSet& set, const unsigned char* regflg,
                            const unsigned char* zone, const double* angtol,
                            const FragmentClass* fclass, int* map, MergeFitMemo* memo) {
    return mergeDispatch(kFillet, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map, memo);
}

int srfit4MergeStreamRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                            const RegionParam& rp, const ErrorInfo& errinfo, int n,
                            const PolygonSet& set, const unsigned char* regflg,
                            const unsigned char* zone, const double* angtol,
                            const FragmentClass* fclass, int* map, MergeFitMemo* memo) {
    return mergeDispatch(kStream, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map, memo);
}

int srfit4MergeSemiStreamRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                                const RegionParam& rp, const ErrorInfo& errinfo, int n,
                                const PolygonSet& set, const unsigned char* regflg,
                                const unsigned char* zone, const double* angtol,
                                const FragmentClass* fclass, int* map, MergeFitMemo* memo) {
    return mergeDispatch(kSemiStream, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map, memo);
}

int srfit4MergeGeneralRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             const RegionParam& rp, const ErrorInfo& errinfo, int n,
                             const PolygonSet& set, const unsigned char* regflg,
                             const unsigned char* zone, const double* angtol,
                             const FragmentClass* fclass, int* map, MergeFitMemo* memo) {
    return mergeDispatch(kGeneral, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map, memo);
}
