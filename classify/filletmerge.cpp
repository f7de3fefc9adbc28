#include "classify/filletmerge.h"

#include <cmath>
#include <vector>

#include "bspline/records.h"
#include "runtime/trace.h"
#include "segment/proxy.h"

static constexpr int kTraceWorker = 26525;

static size_t at(int i) {
    return static_cast<size_t>(i);
}

int srfit4MergeFilletRegion1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int errorcalc, int boundlevel, double distol, double angtol,
                             double maxangtol, double realrate, int n, unsigned char* flags,
                             int* map) {
    TraceFrame frame(kTraceWorker, "srfit4MergeFilletRegion1");
    (void)emarks;
    (void)errorcalc;
    (void)boundlevel;
    (void)distol;
    (void)angtol;
    (void)maxangtol;
    (void)realrate;
    if (n < 0) return 0;
    const int np = mesh.loop.num;
    std::vector<double> dist(at(np), 0.0), angle(at(np), 0.0), weight(at(np), 0.0);
    std::vector<PolyProxy> proxies(at(n) + 1);
    std::vector<FlexProxy> surfaces(at(n) + 1);
    double area = 0.0;
    for (int p = 1; p < np; p++) area += prop.area[at(p)];
    int status = srfitGenSecondFlexSurf(mesh, prop, n, flags, map, proxies.data(), surfaces.data(),
                                        dist.data(), angle.data());
    if (status == 0) {
        double e = 0.0;
        for (int p = 1; p < np; p++) {
            weight[at(p)] = prop.area[at(p)] * angle[at(p)] * angle[at(p)];
            e += weight[at(p)];
        }
        const double rms = area > 1e-100 ? std::sqrt(e / area) : 0.0;
        traceReal("errorsum3-0=", e);
        traceReal("meanang=", rms);
        traceReal("upperang=", rms);
        bool any = false;
        for (int p = 1; p < np && !any; p++) {
            const int r = map[p];
            any = r >= 1 && r <= n && flags[r] != 0;
        }
        if (any) {
            traceInt("*ismooth=", 0);
            status = kFilletMergePassMissing;
        }
    }
    for (FlexProxy& s : surfaces) cagdFreBsf(&s);
    if (status != 0) traceError(kTraceWorker, status);
    return status;
}
