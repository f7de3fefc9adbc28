#include "merge/mergework.h"

#include <cmath>
#include <vector>

#include "bspline/records.h"
#include "merge/pairmerge.h"
#include "runtime/trace.h"
#include "segment/proxymerge.h"

static constexpr int kTraceWorker = 26525;

static size_t at(int i) {
    return static_cast<size_t>(i);
}

int srfit4MergeFilletRegion1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, int n, unsigned char* flags,
                             int* map) {
    TraceFrame frame(kTraceWorker, "srfit4MergeFilletRegion1");
    if (n < 0) return 0;
    const int np = mesh.loop.num;
    std::vector<double> dist(at(np), 0.0), angle(at(np), 0.0), weight(at(np), 0.0);
    std::vector<PolyProxy> proxies(at(n) + 1);
    std::vector<FlexProxy> surfaces(at(n) + 1);
    double area = 0.0;
    for (int p = 1; p < np; p++) area += prop.area[at(p)];
    auto rms = [&](double e) { return area > 1e-100 ? std::sqrt(e / area) : 0.0; };
    auto errorSum = [&] {
        double e = 0.0;
        for (int p = 1; p < np; p++) e += weight[at(p)];
        return e;
    };
    int status = srfitGenSecondFlexSurf(mesh, prop, n, flags, map, proxies.data(), surfaces.data(),
                                        dist.data(), angle.data());
    if (status == 0) {
        for (int p = 1; p < np; p++) weight[at(p)] = prop.area[at(p)] * angle[at(p)] * angle[at(p)];
        const double e = errorSum();
        traceReal("errorsum3-0=", e);
        traceReal("meanang=", rms(e));
        traceReal("upperang=", rms(e));
        traceInt("*ismooth=", 0);
        status = srfit4MergePairFlexSurf1(mesh, prop, emarks, 2, errorcalc, distol, angtol,
                                          maxangtol, realrate, n, flags, proxies.data(),
                                          surfaces.data(), map, weight.data());
    }
    if (status == 0) {
        const double e = errorSum();
        traceReal("errorsum3=", e);
        traceReal("meanang=", rms(e));
        int enumr = 0;
        for (int j = 1; j <= n; j++) enumr += flags[j] != 0 ? 1 : 0;
        traceInt("region_enum=", enumr);
        // The zone-boundary refinements are not part of this tree yet.
        if (boundlevel >= 1 && boundlevel <= 3) status = kFilletMergeRefineMissing;
    }
    for (int j = 0; j <= n; j++)
        if (flags[j] != 0) cagdFreBsf(&surfaces[at(j)]);
    for (FlexProxy& s : surfaces) cagdFreBsf(&s);  // safe form: no surface is left behind
    if (status != 0) traceError(kTraceWorker, status);
    return status;
}
