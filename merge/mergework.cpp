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

static constexpr int kTraceDispatch = 26130;
static constexpr int kTraceWorker = 26525;

namespace {

enum class Family { Stream, General, Fillet };

// Everything a worker hands on to its pair-merge driver, one record for the nine workers.
struct WorkerArgs {
    Family family;
    int variant;  // 1, 2 or 3
    int kind;     // proxy type (2 or 3; the fillet workers 2)
    int errorcalc;
    int npass;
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
    for (int p = 1; p < np; p++) e += weight[at(p)];
    return e;
}

// The worker of every family and variant; name is the routine's own name for its trace frame.
static int mergeWorker(const char* name, const WorkerArgs& w, const MeshData& mesh,
                       const PolygonProp& prop, const int* eflag, int n, unsigned char* flags,
                       int* map) {
    TraceFrame frame(kTraceWorker, name);
    if (w.family != Family::Fillet && w.kind != 2 && w.kind != 3) {
        // No proxy type to fit: refused before anything is touched.
        traceError(kTraceWorker, kMergeProxyRefused);
        return kMergeProxyRefused;
    }
    if (n < 0) return 0;
    const int np = mesh.loop.num;
    std::vector<double> dist, angle, weight;
    std::vector<PolyProxy> proxies;
    std::vector<FlexProxy> surfaces;
    if (!allocate(&dist, at(np), 0.0) || !allocate(&angle, at(np), 0.0) ||
        !allocate(&weight, at(np), 0.0) || !allocate(&proxies, at(n) + 1, PolyProxy{}) ||
        !allocate(&surfaces, at(n) + 1, FlexProxy{})) {
        traceError(kTraceWorker, kMergeWorkAlloc);
        return kMergeWorkAlloc;
    }
    double area = 0.0;
    for (int p = 1; p < np; p++) area += prop.area[at(p)];
    if (dropEmptyRegions(mesh, n, map, flags) != 0) {
        traceError(kTraceWorker, kMergeWorkAlloc);
        return kMergeWorkAlloc;
    }
    auto rms = [&](double e) { return area > 1e-100 ? std::sqrt(e / area) : 0.0; };

    int status = 0;
    if (w.family == Family::Fillet || w.kind == 2)
        status = srfitGenSecondFlexSurf(mesh, prop, n, flags, map, proxies.data(), surfaces.data(),
                                        dist.data(), angle.data());
    else
        status = srfitGenThirdFlexSurf(mesh, prop, n, flags, map, proxies.data(), surfaces.data(),
                                       dist.data(), angle.data());
    if (status == 0) {
        for (int p = 1; p < np; p++) {
            // A polygon left unmeasured (negative angle) weighs nothing.
            const double a = angle[at(p)];
            weight[at(p)] = a >= 0.0 ? prop.area[at(p)] * a * a : 0.0;
        }
        const double e = errorSum(weight, np);
        traceReal("errorsum3-0=", e);
        traceReal("meanang=", rms(e));
        traceReal("upperang=", rms(e));
    }
    const int npass = w.family == Family::Fillet ? 1 : w.npass;
    for (int i = 0; status == 0 && i < npass; i++) {
        traceInt("*ismooth=", i);
        status = pairMergePass(w, mesh, prop, eflag, n, flags, proxies.data(), surfaces.data(), map,
                               weight.data());
        if (status != 0) break;
        const double e = errorSum(weight, np);
        traceReal("errorsum3=", e);
        traceReal("meanang=", rms(e));
        int live = 0;
        for (int j = 1; j <= n; j++) live += flags[j] != 0 ? 1 : 0;
        traceInt("region_enum=", live);
        status = refineZoneBoundary(w.boundlevel, mesh, prop, n, flags, map);
    }
    for (int j = 0; j <= n; j++)
        if (flags[j] != 0) cagdFreBsf(&surfaces[at(j)]);
    // Safe form: surfaces of regions merged away are released too, none is left behind.
    for (FlexProxy& s : surfaces) cagdFreBsf(&s);
    if (status != 0) traceError(kTraceWorker, status);
    return status;
}

static WorkerArgs streamArgs(int variant, int kind, int errorcalc, int npass, int boundlevel,
                             double distol, double angtol, double maxangtol, double bindrate,
                             double realrate, const FragmentClass* fclass) {
    WorkerArgs w{Family::Stream, variant,   kind,     errorcalc, npass, boundlevel, distol,
                 angtol,         maxangtol, bindrate, realrate,  0.0,   nullptr,    fclass};
    return w;
}

static WorkerArgs flexArgs(Family family, int variant, int kind, int errorcalc, int npass,
                           int boundlevel, double distol, double angtol, double maxangtol,
                           double realrate) {
    WorkerArgs w{family, variant,   kind, errorcalc, npass, boundlevel, distol,
                 angtol, maxangtol, 0.0,  realrate,  0.0,   nullptr,    nullptr};
    return w;
}

int srfit4MergeStreamRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             int n, unsigned char* flags, const FragmentClass* fclass, int* map) {
    const WorkerArgs w = streamArgs(1, kind, errorcalc, npass, boundlevel, distol, angtol,
                                    maxangtol, bindrate, realrate, fclass);
    return mergeWorker("srfit4MergeStreamRegion1", w, mesh, prop, eflag, n, flags, map);
}

int srfit4MergeStreamRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             double allow, int n, unsigned char* flags, const FragmentClass* fclass,
                             int* map) {
    WorkerArgs w = streamArgs(2, kind, errorcalc, npass, boundlevel, distol, angtol, maxangtol,
                              bindrate, realrate, fclass);
    w.allow = allow;
    return mergeWorker("srfit4MergeStreamRegion2", w, mesh, prop, eflag, n, flags, map);
}

int srfit4MergeStreamRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int kind, int errorcalc, int npass, int boundlevel, double distol,
                             double angtol, double maxangtol, double bindrate, double realrate,
                             const double* allow, int n, unsigned char* flags,
                             const FragmentClass* fclass, int* map) {
    WorkerArgs w = streamArgs(3, kind, errorcalc, npass, boundlevel, distol, angtol, maxangtol,
                              bindrate, realrate, fclass);
    w.allows = allow;
    return mergeWorker("srfit4MergeStreamRegion3", w, mesh, prop, eflag, n, flags, map);
}

int srfit4MergeGeneralRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, int n,
                              unsigned char* flags, int* map) {
    const WorkerArgs w = flexArgs(Family::General, 1, kind, errorcalc, npass, boundlevel, distol,
                                  angtol, maxangtol, realrate);
    return mergeWorker("srfit4MergeGeneralRegion1", w, mesh, prop, eflag, n, flags, map);
}

int srfit4MergeGeneralRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, double allow, int n,
                              unsigned char* flags, int* map) {
    WorkerArgs w = flexArgs(Family::General, 2, kind, errorcalc, npass, boundlevel, distol, angtol,
                            maxangtol, realrate);
    w.allow = allow;
    return mergeWorker("srfit4MergeGeneralRegion2", w, mesh, prop, eflag, n, flags, map);
}

int srfit4MergeGeneralRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                              int kind, int errorcalc, int npass, int boundlevel, double distol,
                              double angtol, double maxangtol, double realrate, const double* allow,
                              int n, unsigned char* flags, int* map) {
    WorkerArgs w = flexArgs(Family::General, 3, kind, errorcalc, npass, boundlevel, distol, angtol,
                            maxangtol, realrate);
    w.allows = allow;
    return mergeWorker("srfit4MergeGeneralRegion3", w, mesh, prop, eflag, n, flags, map);
}

int srfit4MergeFilletRegion1(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, int n, unsigned char* flags,
                             int* map) {
    const WorkerArgs w = flexArgs(Family::Fillet, 1, 2, errorcalc, 1, boundlevel, distol, angtol,
                                  maxangtol, realrate);
    return mergeWorker("srfit4MergeFilletRegion1", w, mesh, prop, eflag, n, flags, map);
}

int srfit4MergeFilletRegion2(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, double allow, int n,
                             unsigned char* flags, int* map) {
    WorkerArgs w = flexArgs(Family::Fillet, 2, 2, errorcalc, 1, boundlevel, distol, angtol,
                            maxangtol, realrate);
    w.allow = allow;
    return mergeWorker("srfit4MergeFilletRegion2", w, mesh, prop, eflag, n, flags, map);
}

int srfit4MergeFilletRegion3(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, const double* allow, int n,
                             unsigned char* flags, int* map) {
    WorkerArgs w = flexArgs(Family::Fillet, 3, 2, errorcalc, 1, boundlevel, distol, angtol,
                            maxangtol, realrate);
    w.allows = allow;
    return mergeWorker("srfit4MergeFilletRegion3", w, mesh, prop, eflag, n, flags, map);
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
    if (regflg[j] == 0) return false;
    return zone[j] == d.zoneA || (d.zoneB != 0 && zone[j] == d.zoneB);
}

// Calls the worker of the family in the variant mergelevel chooses; 0 for other levels.
static int runWorker(const DispatchKind& d, const MeshData& mesh, const PolygonProp& prop,
                     const int* eflag, const RegionParam& rp, const ErrorInfo& errinfo, int n,
                     const double* angtol, const FragmentClass* fclass, unsigned char* sel,
                     int* work) {
    const double rate = d.rate == 0 ? rp.mergerate : (d.rate == 1 ? rp.filletrate : 1.0);
    const double distol = rp.mindistol * rate;
    const double angtolb = rp.minangtol * rate;
    const int npass = rp.mergelevel == 3 ? d.passes3 * rp.numsmooth3 : rp.numsmooth3;
    const int kind = rp.mergeproxy;
    const double flat = errinfo.flatangtol;
    switch (d.family) {
        case Family::Stream:
            if (rp.mergelevel == 1)
                return srfit4MergeStreamRegion1(mesh, prop, eflag, kind, rp.errorcalc, npass,
                                                rp.boundlevel, distol, angtolb, rp.maxangtol,
                                                rp.bindrate, rp.realrate, n, sel, fclass, work);
            if (rp.mergelevel == 2)
                return srfit4MergeStreamRegion2(
                    mesh, prop, eflag, kind, rp.errorcalc, npass, rp.boundlevel, distol, angtolb,
                    rp.maxangtol, rp.bindrate, rp.realrate, flat, n, sel, fclass, work);
            if (rp.mergelevel == 3)
                return srfit4MergeStreamRegion3(
                    mesh, prop, eflag, kind, rp.errorcalc, npass, rp.boundlevel, distol, angtolb,
                    rp.maxangtol, rp.bindrate, rp.realrate, angtol, n, sel, fclass, work);
            return 0;
        case Family::General:
            if (rp.mergelevel == 1)
                return srfit4MergeGeneralRegion1(mesh, prop, eflag, kind, rp.errorcalc, npass,
                                                 rp.boundlevel, distol, angtolb, rp.maxangtol,
                                                 rp.realrate, n, sel, work);
            if (rp.mergelevel == 2)
                return srfit4MergeGeneralRegion2(mesh, prop, eflag, kind, rp.errorcalc, npass,
                                                 rp.boundlevel, distol, angtolb, rp.maxangtol,
                                                 rp.realrate, flat, n, sel, work);
            if (rp.mergelevel == 3)
                return srfit4MergeGeneralRegion3(mesh, prop, eflag, kind, rp.errorcalc, npass,
                                                 rp.boundlevel, distol, angtolb, rp.maxangtol,
                                                 rp.realrate, angtol, n, sel, work);
            return 0;
        case Family::Fillet:
            if (rp.mergelevel == 1)
                return srfit4MergeFilletRegion1(mesh, prop, eflag, rp.errorcalc, rp.boundlevel,
                                                distol, angtolb, rp.maxangtol, rp.realrate, n, sel,
                                                work);
            if (rp.mergelevel == 2)
                return srfit4MergeFilletRegion2(mesh, prop, eflag, rp.errorcalc, rp.boundlevel,
                                                distol, angtolb, rp.maxangtol, rp.realrate, flat, n,
                                                sel, work);
            if (rp.mergelevel == 3)
                return srfit4MergeFilletRegion3(mesh, prop, eflag, rp.errorcalc, rp.boundlevel,
                                                distol, angtolb, rp.maxangtol, rp.realrate, angtol,
                                                n, sel, work);
            return 0;
    }
    return 0;
}

// The dispatcher of every kind: selection, private work map, worker, write-back on success.
static int mergeDispatch(const DispatchKind& d, const MeshData& mesh, const PolygonProp& prop,
                         const int* eflag, const RegionParam& rp, const ErrorInfo& errinfo, int n,
                         const PolygonSet& set, const unsigned char* regflg,
                         const unsigned char* zone, const double* angtol,
                         const FragmentClass* fclass, int* map) {
    TraceFrame frame(kTraceDispatch, d.name);
    if (n < 0) return 0;
    std::vector<unsigned char> sel;
    std::vector<int> work;
    if (!allocate(&sel, at(n) + 1, static_cast<unsigned char>(0)) ||
        !allocate(&work, at(mesh.loop.num), 0)) {
        traceError(kTraceDispatch, kMergeDispatchAlloc);
        return kMergeDispatchAlloc;
    }
    const int ngroup = static_cast<int>(set.count.size()) - 1;
    int count = 0;
    for (int j = 1; j <= n; j++) {
        if (!selects(d, regflg, zone, j)) continue;
        for (int k = 0; j <= ngroup && k < set.count[at(j)]; k++) {
            const int p = set.list[at(set.start[at(j)] + k)];
            work[at(p)] = map[p];
        }
        sel[at(j)] = 1;
        count++;
    }
    if (count == 0) return 0;
    const int status =
        runWorker(d, mesh, prop, eflag, rp, errinfo, n, angtol, fclass, sel.data(), work.data());
    if (status != 0) {
        traceError(kTraceDispatch, status);
        return status;
    }
    for (int j = 1; j <= n && j <= ngroup; j++) {
        if (!selects(d, regflg, zone, j)) continue;
        for (int k = 0; k < set.count[at(j)]; k++) {
            const int p = set.list[at(set.start[at(j)] + k)];
            map[p] = work[at(p)];
        }
    }
    return 0;
}

static const DispatchKind kPrimitive{"srfit4MergePrimitiveRegion", 1, 0, Family::Stream, 0, 1};
static const DispatchKind kSemiPrimitive{
    "srfit4MergeSemiPrimitiveRegion", 1, 5, Family::Stream, 0, 1};
static const DispatchKind kFillet{"srfit4MergeFilletRegion", 2, 0, Family::Fillet, 1, 0};
static const DispatchKind kStream{"srfit4MergeStreamRegion", 4, 0, Family::Stream, 0, 2};
static const DispatchKind kSemiStream{"srfit4MergeSemiStreamRegion", 4, 5, Family::Stream, 2, 2};
static const DispatchKind kGeneral{"srfit4MergeGeneralRegion", 5, 0, Family::General, 0, 2};

int srfit4MergePrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                               const RegionParam& rp, const ErrorInfo& errinfo, int n,
                               const PolygonSet& set, const unsigned char* regflg,
                               const unsigned char* zone, const double* angtol,
                               const FragmentClass* fclass, int* map) {
    return mergeDispatch(kPrimitive, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map);
}

int srfit4MergeSemiPrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                                   const RegionParam& rp, const ErrorInfo& errinfo, int n,
                                   const PolygonSet& set, const unsigned char* regflg,
                                   const unsigned char* zone, const double* angtol,
                                   const FragmentClass* fclass, int* map) {
    return mergeDispatch(kSemiPrimitive, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone,
                         angtol, fclass, map);
}

int srfit4MergeFilletRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                            const RegionParam& rp, const ErrorInfo& errinfo, int n,
                            const PolygonSet& set, const unsigned char* regflg,
                            const unsigned char* zone, const double* angtol,
                            const FragmentClass* fclass, int* map) {
    return mergeDispatch(kFillet, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map);
}

int srfit4MergeStreamRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                            const RegionParam& rp, const ErrorInfo& errinfo, int n,
                            const PolygonSet& set, const unsigned char* regflg,
                            const unsigned char* zone, const double* angtol,
                            const FragmentClass* fclass, int* map) {
    return mergeDispatch(kStream, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map);
}

int srfit4MergeSemiStreamRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                                const RegionParam& rp, const ErrorInfo& errinfo, int n,
                                const PolygonSet& set, const unsigned char* regflg,
                                const unsigned char* zone, const double* angtol,
                                const FragmentClass* fclass, int* map) {
    return mergeDispatch(kSemiStream, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map);
}

int srfit4MergeGeneralRegion(const MeshData& mesh, const PolygonProp& prop, const int* eflag,
                             const RegionParam& rp, const ErrorInfo& errinfo, int n,
                             const PolygonSet& set, const unsigned char* regflg,
                             const unsigned char* zone, const double* angtol,
                             const FragmentClass* fclass, int* map) {
    return mergeDispatch(kGeneral, mesh, prop, eflag, rp, errinfo, n, set, regflg, zone, angtol,
                         fclass, map);
}
