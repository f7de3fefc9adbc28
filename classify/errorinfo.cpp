/*
 * Sets per-fragment error tolerances from two measurements over the flagged fragments: a weakly
 * curved selection and a strongly curved one, chosen by curvature magnitude. For each selection,
 * srfitGenSecondFlexSurf fits proxy surfaces, and the mean absolute distance and angle over the
 * selection's polygons become that measurement's tolerances. srfit2CalceErrorInfo runs the flat
 * measurement, then the high one, and caps the high tolerances at twice the flat ones. It then
 * gives each flagged fragment an angle tolerance interpolated between the two by its curvature
 * magnitude. A failing fit status is traced and returned at once.
 */
#include "classify/errorinfo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/records.h"
#include "classify/groupcheck.h"
#include "numerics/sort.h"
#include "runtime/trace.h"
#include "segment/proxy.h"

static constexpr int kTraceErrorInfo = 26525;

// Selection rates of the flat and the high measurement, and the cap of a selection.
static constexpr double kFlatRate = 0.15;
static constexpr double kHighRate = 0.05;
static constexpr int kMaxSelection = 64;

// The curvature magnitude of fragment f.
static double magnitude(const FragProp* fprop, int f) {
    return std::fabs(fprop[f].curv);
}

// The proxies of the selected fragments and the mean absolute distance and angle over their
// polygons. Returns 0 or the status of srfitGenSecondFlexSurf (the means then untouched).
static int measureSelection(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                            const unsigned char* selected, const int* fragOf, const PolygonSet& set,
                            double* distol, double* angtol) {
    // The per-polygon distance and angle arrays are indexed by polygon number, so they span the
    // whole loop table; a negative count gives empty arrays.
    const std::size_t nloop = static_cast<std::size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0);
    std::vector<double> dist(nloop, 0.0), angle(nloop, 0.0);
    // Fragments are numbered 1 to nfrag, so slot 0 of the proxy and surface arrays is unused.
    std::vector<PolyProxy> proxies(static_cast<std::size_t>(nfrag) + 1);
    std::vector<FlexProxy> surfaces(static_cast<std::size_t>(nfrag) + 1);
    const int status = srfitGenSecondFlexSurf(mesh, prop, nfrag, selected, fragOf, proxies.data(),
                                              surfaces.data(), dist.data(), angle.data());
    if (status == 0) {
        double sd = 0.0, sa = 0.0;
        long npoly = 0;
        for (int f = 1; f <= nfrag; f++) {
            if (selected[f] == 0) continue;
            int start = 0, count = 0;
            srfitFragmentRange(set, f, &start, &count);
            for (int j = 0; j < count; j++) {
                const int p = set.list[static_cast<std::size_t>(start + j)];
                // Polygon numbers outside the loop table have no distance or angle and are left
                // out of the count.
                if (p < 0 || static_cast<std::size_t>(p) >= nloop) continue;
                sd += std::fabs(dist[static_cast<std::size_t>(p)]);
                sa += std::fabs(angle[static_cast<std::size_t>(p)]);
                npoly++;
            }
        }
        // A selection without polygons has nothing to measure: its tolerances are 0.
        *distol = npoly > 0 ? sd / static_cast<double>(npoly) : 0.0;
        *angtol = npoly > 0 ? sa / static_cast<double>(npoly) : 0.0;
    }
    // The surfaces are released whether or not the fit succeeded.
    for (FlexProxy& s : surfaces) cagdFreBsf(&s);
    return status;
}

// One measurement; high selects the most curved fragments. See srfit2CalceErrorFlatTol.
static int measureTolerance(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                            const unsigned char* flags, const int* fragOf, const PolygonSet& set,
                            const FragProp* fprop, double rate, bool high, double* distol,
                            double* angtol, double* value) {
    *distol = 0.0;
    *angtol = 0.0;
    *value = 0.0;
    std::vector<double> mag;
    std::vector<int> frag;
    for (int f = 1; f <= nfrag; f++) {
        if (flags[f] == 0) continue;
        mag.push_back(magnitude(fprop, f));
        frag.push_back(f);
    }
    const int m = static_cast<int>(mag.size());
    if (m == 0) return 0;
    // After the sort, the flat measurement takes the first k entries and the high one the last k.
    // The index array keeps each magnitude paired with its fragment.
    mathHeapSortRealIndex(m, mag.data(), frag.data());
    // k is the rate's share of the m flagged fragments, rounded down; a share that rounds to 0
    // means every fragment is taken, capped at 64. For example, m = 10 gives k = trunc(1.5) = 1 at
    // rate 0.15, but trunc(0.5) = 0 at rate 0.05, so the high measurement then uses all 10. With m
    // = 1000, k = 150 is capped to 64.
    int k = static_cast<int>(std::trunc(m * rate));
    if (k == 0) k = m;
    k = std::min(k, kMaxSelection);
    const int first = high ? m - k : 0;
    std::vector<unsigned char> selected(static_cast<std::size_t>(nfrag) + 1, 0);
    for (int i = first; i < first + k; i++) selected[static_cast<std::size_t>(frag[i])] = 1;
    double d = 0.0, a = 0.0;
    const int status = measureSelection(mesh, prop, nfrag, selected.data(), fragOf, set, &d, &a);
    if (status != 0) return status;
    traceReal("meandist=", d);
    traceReal("meanangl=", a);
    *distol = d;
    *angtol = a;
    *value = high ? mag[static_cast<std::size_t>(m - k)] : mag[static_cast<std::size_t>(k - 1)];
    return 0;
}

int srfit2CalceErrorFlatTol(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                            const unsigned char* flags, const int* fragOf, const PolygonSet& set,
                            const FragProp* fprop, double rate, double* distol, double* angtol,
                            double* value) {
    TraceFrame trace(kTraceErrorInfo, "srfit2CalceErrorFlatTol");
    const int status = measureTolerance(mesh, prop, nfrag, flags, fragOf, set, fprop, rate, false,
                                        distol, angtol, value);
    if (status != 0) traceError(kTraceErrorInfo, status);
    return status;
}

int srfit2CalceErrorHighTol(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                            const unsigned char* flags, const int* fragOf, const PolygonSet& set,
                            const FragProp* fprop, double rate, double* distol, double* angtol,
                            double* value) {
    TraceFrame trace(kTraceErrorInfo, "srfit2CalceErrorHighTol");
    const int status = measureTolerance(mesh, prop, nfrag, flags, fragOf, set, fprop, rate, true,
                                        distol, angtol, value);
    if (status != 0) traceError(kTraceErrorInfo, status);
    return status;
}

// The angle tolerance of a fragment of magnitude c between the flat and the high tolerances.
static double interpolatedAngle(const ErrorInfo& e, double c) {
    // Nearly equal boundary values would make the division below unstable, so the flat tolerance
    // is used.
    if (e.highvalue - e.flatvalue < 1e-5) return e.flatangtol;
    if (c < e.flatvalue) return e.flatangtol;
    if (c > e.highvalue) return e.highangtol;
    // This is linear interpolation between the boundaries. For example, with flatvalue 0.1,
    // highvalue 0.5 and angle tolerances 2 and 4, c = 0.3 gives 2 + 0.2 / 0.4 * 2 = 3.
    return e.flatangtol +
           (c - e.flatvalue) / (e.highvalue - e.flatvalue) * (e.highangtol - e.flatangtol);
}

int srfit2CalceErrorInfo(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                         const unsigned char* flags, const int* fragOf, const PolygonSet& set,
                         const FragProp* fprop, double* angtol, ErrorInfo* info) {
    TraceFrame trace(kTraceErrorInfo, "srfit2CalceErrorInfo");
    *info = ErrorInfo{};
    double d = 0.0, a = 0.0, v = 0.0;
    int status = srfit2CalceErrorFlatTol(mesh, prop, nfrag, flags, fragOf, set, fprop, kFlatRate,
                                         &d, &a, &v);
    if (status != 0) {
        traceError(kTraceErrorInfo, status);
        return status;
    }
    traceReal("flatdistol=", d);
    traceReal("flatangtol=", a);
    traceReal("flatvalue=", v);
    info->flatdistol = d;
    info->flatangtol = a;
    info->flatvalue = v;
    status = srfit2CalceErrorHighTol(mesh, prop, nfrag, flags, fragOf, set, fprop, kHighRate, &d,
                                     &a, &v);
    if (status != 0) {
        traceError(kTraceErrorInfo, status);
        return status;
    }
    traceReal("highdistol=", d);
    traceReal("highangtol=", a);
    traceReal("highvalue=", v);
    // A high tolerance may not exceed twice the flat one. For example, a flat distance of 0.01 and
    // a measured high distance of 0.05 give 0.02.
    info->highdistol = std::min(d, 2.0 * info->flatdistol);
    info->highangtol = std::min(a, 2.0 * info->flatangtol);
    info->highvalue = v;
    // angtol must hold nfrag + 1 entries. Slot 0 and fragments without the flag keep 0.
    for (int f = 0; f <= nfrag; f++) angtol[f] = 0.0;
    for (int f = 1; f <= nfrag; f++)
        if (flags[f] != 0) angtol[f] = interpolatedAngle(*info, magnitude(fprop, f));
    return 0;
}
