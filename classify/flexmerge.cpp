/*
 * Merges regions by flex surfaces. One flex fit over the regions gives a distance and an angle per
 * polygon. Then a fixed number of merge passes rewrite the flags and the map, and each pass is
 * followed by a log of an area-weighted error sum, the mean angle and the count of flagged
 * regions. The merit helpers sum over loops 1 onward, so loop 0 never adds anything. The two entry
 * points differ only in the pass count (two or one) and in whether passes are numbered in the log.
 */
#include "classify/flexmerge.h"

#include <cmath>
#include <vector>

#include "bspline/records.h"
#include "runtime/trace.h"
#include "segment/proxy.h"

static constexpr int kTraceMergeDriver = 26525;

double srfitMeritArea(const MeshData& mesh, const PolygonProp& prop) {
    double a = 0.0;
    // Starts at loop 1, so the area of loop 0 is left out of the total.
    for (int l = 1; l < mesh.loop.num; l++) a += static_cast<double>(prop.area[l]);
    return a;
}

double srfitMeritErrors(const MeshData& mesh, const PolygonProp& prop,
                        const std::vector<double>& angle, std::vector<double>* weights) {
    // Each weight is the area times the squared angle. The merge passes receive these weights, and
    // the later error sums read them back through srfitMeritSum.
    for (int l = 1; l < mesh.loop.num; l++) {
        const size_t i = static_cast<size_t>(l);
        (*weights)[i] = static_cast<double>(prop.area[i]) * angle[i] * angle[i];
    }
    return srfitMeritSum(mesh, *weights);
}

double srfitMeritSum(const MeshData& mesh, const std::vector<double>& weights) {
    double s = 0.0;
    for (int l = 1; l < mesh.loop.num; l++) s += weights[static_cast<size_t>(l)];
    return s;
}

double srfitMeritAngle(double e, double a) {
    // This is an area-weighted root-mean-square angle: e = 50 and a = 2 give sqrt(25) = 5. A total
    // area at or below 1e-100 yields 0 instead of a division.
    return a > 1e-100 ? std::sqrt(e / a) : 0.0;
}

int srfitFlaggedRegions(int n, const unsigned char* flags) {
    int c = 0;
    // Entry 0 is not counted; only regions 1..n are.
    for (int i = 1; i <= n; i++)
        if (flags[i] != 0) c++;
    return c;
}

// Both drivers: npass merge passes after one flex fit; numbered logs "*ismooth=" when numbered.
static int mergeDriver(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                       double basetol, double baseang, double maxdist, double maxangtol, int n,
                       unsigned char* flags, int* map, int npass, bool numbered) {
    if (n < 0 || emarks == nullptr || flags == nullptr || map == nullptr) return 1;
    const size_t np = static_cast<size_t>(mesh.loop.num);
    // There is one proxy per region number 0..n, so the arrays have n + 1 entries.
    const size_t nr = static_cast<size_t>(n) + 1;
    std::vector<double> dist(np, 0.0), angle(np, 0.0), weights(np, 0.0);
    std::vector<PolyProxy> poly(nr, PolyProxy{});
    std::vector<FlexProxy> flex(nr, FlexProxy{});
    const double area = srfitMeritArea(mesh, prop);
    int status = srfitGenSecondFlexSurf(mesh, prop, n, flags, map, poly.data(), flex.data(),
                                        dist.data(), angle.data());
    // When the first flex fit fails, no pass runs and its status is returned.
    if (status == 0) {
        const double e0 = srfitMeritErrors(mesh, prop, angle, &weights);
        traceReal("errorsum3-0=", e0);
        traceReal("meanang=", srfitMeritAngle(e0, area));
        traceReal("upperang=", srfitMeritAngle(e0, area));
        // The passes stop at the first nonzero status, which is then returned.
        for (int pass = 0; pass < npass && status == 0; pass++) {
            if (numbered) traceInt("*ismooth=", pass);
            status =
                srfit2MergeRegionFlexSurf(mesh, prop, emarks, basetol, baseang, maxdist, maxangtol,
                                          n, flags, poly.data(), flex.data(), map, weights.data());
            if (status != 0) break;
            const double e = srfitMeritSum(mesh, weights);
            traceReal("errorsum3=", e);
            traceReal("meanang=", srfitMeritAngle(e, area));
            traceInt("region_enum=", srfitFlaggedRegions(n, flags));
        }
    }
    // Each flex surface is freed on every path, failed fits included.
    for (FlexProxy& s : flex) cagdFreBsf(&s);
    return status;
}

int srfit2MergeGeneralRegion1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              double basetol, double baseang, double maxdist, double maxangtol,
                              int n, unsigned char* flags, int* map) {
    TraceFrame trace(kTraceMergeDriver, "srfit2MergeGeneralRegion1");
    // Statuses pass up unchanged; no error line is written.
    return mergeDriver(mesh, prop, emarks, basetol, baseang, maxdist, maxangtol, n, flags, map, 2,
                       true);
}

int srfit2MergeFilletRegion(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                            double basetol, double baseang, double maxdist, double maxangtol, int n,
                            unsigned char* flags, int* map) {
    TraceFrame trace(kTraceMergeDriver, "srfit2MergeFilletRegion");
    return mergeDriver(mesh, prop, emarks, basetol, baseang, maxdist, maxangtol, n, flags, map, 1,
                       false);
}
