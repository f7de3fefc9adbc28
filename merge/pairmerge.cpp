#include "merge/pairmerge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bspline/records.h"
#include "merge/notpair.h"
#include "numerics/sort.h"
#include "runtime/trace.h"
#include "segment/proxymerge.h"
#include "segment/regionmap.h"

static constexpr int kTraceDriver = 26235;
static constexpr int kTraceLoop = 26667;

static size_t at(int i) {
    return static_cast<size_t>(i);
}

static double degrees(double cosine) {
    return std::acos(cosine) * 180.0 / (2.0 * std::acos(0.0));
}

static void appendGroup(const PolygonSet& set, int g, std::vector<int>* loops) {
    if (g < 0 || at(g) >= set.count.size()) return;
    for (int k = 0; k < set.count[at(g)]; k++) loops->push_back(set.list[at(set.start[at(g)] + k)]);
}

// Area-weighted root-mean-square of the angles of list entries [from, to).
static double rmsAngle(const PolygonProp& prop, const std::vector<int>& list,
                       const std::vector<double>& angle, size_t from, size_t to) {
    double s = 0.0, a = 0.0;
    for (size_t i = from; i < to; i++) {
        const double w = prop.area[at(list[i])];
        s += w * angle[i] * angle[i];
        a += w;
    }
    return a > 1e-100 ? std::sqrt(s / a) : 0.0;
}

// Refits the survivor's proxies over the union; keeps them when they lower its weighted error.
static void refitSurvivor(const MeshData& mesh, const PolygonProp& prop, int kind,
                          const std::vector<int>& list, int J, PolyProxy* proxies,
                          FlexProxy* surfaces, double* weight) {
    const int P = static_cast<int>(list.size());
    if (kind != 2 && kind != 3) return;
    PolyProxy q{};
    double resid = 0.0;
    if (srfitCalcPolySetSrf2(mesh, P, list.data(), q.centre, &q.axis, &q.surf, &resid) != 0) return;
    FlexProxy fresh{};
    int made = 0;
    int status =
        kind == 2
            ? srfitCalcSecondFlexSurf(mesh, P, list.data(), q.centre, q.axis, q.surf, &made, &fresh)
            : srfitCalcThirdFlexSurf(mesh, P, list.data(), q.centre, q.axis, q.surf, &made, &fresh);
    if (status == 0 && made != 0) {
        std::vector<double> dist(at(P), 0.0), angle(at(P), 0.0);
        status =
            srfitCalcErrorFlexSurf(mesh, prop, P, list.data(), fresh, dist.data(), angle.data());
        if (status == 0) {
            double G = 0.0, H = 0.0;
            for (int i = 0; i < P; i++) {
                G += weight[list[at(i)]];
                H += prop.area[at(list[at(i)])] * angle[at(i)] * angle[at(i)];
            }
            if (G > H) {
                std::copy(q.centre, q.centre + 3, proxies[J].centre);
                proxies[J].axis = q.axis;
                proxies[J].surf = q.surf;
                cagdFreBsf(&surfaces[J]);
                cagdCopyBsf(fresh, &surfaces[J]);
                for (int i = 0; i < P; i++)
                    weight[list[at(i)]] = prop.area[at(list[at(i)])] * angle[at(i)] * angle[at(i)];
            }
        }
    }
    cagdFreBsf(&fresh);
}

int srfit4MergePairRegionFlexSurf1(const MeshData& mesh, const PolygonProp& prop, int npair,
                                   const RegionPair* pairs, unsigned char* open,
                                   const double* relation, int kind, int mode, double angtol,
                                   double maxangtol, int n, const RegionProp* rprop,
                                   const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                                   FlexProxy* surfaces, int* map, double* weight) {
    TraceFrame frame(kTraceLoop, "srfit4MergePairRegionFlexSurf1");
    const double pi = 2.0 * std::acos(0.0);
    std::vector<int> rep(at(n) + 1, 0);
    std::vector<double> area(at(n) + 1, 0.0);
    for (int j = 1; j <= n; j++) {
        if (flags[j] == 0) continue;
        rep[at(j)] = j;
        area[at(j)] = rprop[j].area;
    }
    const double cosMax = std::cos(maxangtol * pi / 180.0);
    std::vector<double> cosv(at(std::max(npair, 0)));
    std::vector<int> idx(at(std::max(npair, 0)));
    std::vector<int> list;
    int loop = 0;
    while (npair > 0) {
        for (int m = 0; m < npair; m++) {
            cosv[at(m)] = open[m] != 0 ? std::cos(relation[m] * pi / 180.0) : 0.0;
            idx[at(m)] = m;
        }
        mathHeapSortRealIndex(npair, cosv.data(), idx.data());
        int taken = -1;
        double takenCos = 0.0;
        bool stop = false;
        for (int s = npair - 1; s >= 0 && taken < 0 && !stop; s--) {
            const int m = idx[at(s)];
            if (open[m] == 0) continue;
            if (cosv[at(s)] < cosMax) {
                stop = true;
                break;
            }
            const int ra = rep[at(pairs[m].a)], rb = rep[at(pairs[m].b)];
            if (ra >= 1 && rb >= 1 && flags[ra] != 0 && flags[rb] != 0 && ra != rb) {
                taken = m;
                takenCos = cosv[at(s)];
            }
        }
        if (stop || taken < 0) break;
        open[taken] = 0;
        const int ra = rep[at(pairs[taken].a)], rb = rep[at(pairs[taken].b)];
        const int J = area[at(ra)] <= area[at(rb)] ? rb : ra;
        const int S = J == rb ? ra : rb;
        list.clear();
        std::vector<int> members;
        size_t L = 0;
        for (int side : {J, S}) {
            for (int j = 1; j <= n; j++) {
                if (rep[at(j)] != side) continue;
                members.push_back(j);
                appendGroup(set, j, &list);
            }
            if (side == J) L = list.size();
        }
        const int P = static_cast<int>(list.size());
        int touch = 0;
        if (srfitMergeCheckPairing(mesh, static_cast<int>(L), P - static_cast<int>(L), list.data(),
                                   &touch) == 0) {
            traceInt("numtouch=", touch);
            std::vector<double> dist(at(P), 0.0), angle(at(P), 0.0);
            if (touch == 0) {
                traceInt("not_touch_region=", J);
                traceInt("not_touch_region=", S);
            } else if (srfitCalcErrorFlexSurf(mesh, prop, P, list.data(), surfaces[J], dist.data(),
                                              angle.data()) == 0) {
                const double RJ = rmsAngle(prop, list, angle, 0, L);
                const double RS = rmsAngle(prop, list, angle, L, list.size());
                const double RU = rmsAngle(prop, list, angle, 0, list.size());
                bool reject = false;
                if (mode == 1) reject = RJ > angtol || RS > angtol;
                if (mode == 2 || mode == 3) reject = RJ > angtol || RU > angtol;
                if (!reject) {
                    for (int m : members) {
                        rep[at(m)] = J;
                        flags[m] = 0;
                    }
                    flags[J] = 1;
                    for (int i = 0; i < P; i++) {
                        const int p = list[at(i)];
                        map[p] = J;
                        weight[p] = prop.area[at(p)] * angle[at(i)] * angle[at(i)];
                    }
                    area[at(J)] += area[at(S)];
                    area[at(S)] = 0.0;
                    cagdFreBsf(&surfaces[S]);
                    for (int j = 1; j <= n; j++) {
                        if (flags[j] != 0 && rep[at(j)] == S) {
                            traceError(kTraceLoop, 1);
                            return 1;
                        }
                    }
                    int snum = 0;
                    for (int j = 1; j <= n; j++) snum += flags[j] != 0 ? 1 : 0;
                    double esum = 0.0;
                    for (int p = 1; p < mesh.loop.num; p++) esum += weight[p];
                    traceInt("snum=", snum);
                    traceReal("relation=", takenCos < 1.0 ? degrees(takenCos) : 0.0);
                    traceReal("errorsum=", esum);
                    refitSurvivor(mesh, prop, kind, list, J, proxies, surfaces, weight);
                }
            }
        }
        loop++;
        if (loop >= npair) break;
    }
    traceInt("**maxloop=", npair);
    traceInt("**loop=", loop);
    return 0;
}

int srfit4MergePairFlexSurf1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int kind, int mode, double distol, double angtol, double maxangtol,
                             double realrate, int n, unsigned char* flags, PolyProxy* proxies,
                             FlexProxy* surfaces, int* map, double* weight) {
    TraceFrame frame(kTraceDriver, "srfit4MergePairFlexSurf1");
    traceReal("basetol=", distol);
    traceReal("baseang=", angtol);
    traceReal("maxangtol=", maxangtol);
    std::vector<RegionProp> rprop(at(n) + 1, RegionProp{});
    std::vector<double> flatness(at(n) + 1, 0.0);
    const int capacity = 16 * n + 1;
    std::vector<RegionPair> pairs(at(capacity), RegionPair{});
    PolygonSet set;
    srfitInitPolygonSet(&set);
    int status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    if (status == 0) status = srfitCalcBaseRegionProp(mesh, prop, n, flags, set, rprop.data());
    if (status == 0)
        status = srfitCalcFlatRegionProp(mesh, prop, n, flags, set, rprop.data(), flatness.data());
    int npair = 0;
    if (status == 0)
        status = srfitGenPairRegion(mesh, n, flags, map, capacity, &npair, pairs.data());
    std::vector<unsigned char> marks(at(npair), 0), open(at(npair), 0);
    std::vector<double> relation(at(npair), 0.0);
    if (status == 0)
        status = srfit2FindNotPairing2(mesh, prop, emarks, n, flags, rprop.data(), flatness.data(),
                                       map, set, realrate, npair, pairs.data(), marks.data());
    if (status == 0)
        status = srfitCalcRelationValueFlexSurf(mesh, prop, flags, rprop.data(), set, surfaces,
                                                npair, pairs.data(), marks.data(), open.data(),
                                                relation.data());
    if (status == 0) {
        int start = 0;
        for (int j = 1; j <= n; j++) start += flags[j] != 0 ? 1 : 0;
        traceInt("start_region=", start);
        status = srfit4MergePairRegionFlexSurf1(
            mesh, prop, npair, pairs.data(), open.data(), relation.data(), kind, mode, angtol,
            maxangtol, n, rprop.data(), set, flags, proxies, surfaces, map, weight);
    }
    if (status != 0) {
        traceError(kTraceDriver, status);
        return status;
    }
    std::vector<int> count(at(n) + 1, 0);
    for (int p = 1; p < mesh.loop.num; p++)
        if (map[p] >= 0 && map[p] <= n) count[at(map[p])]++;
    std::fill(flags, flags + n + 1, static_cast<unsigned char>(0));
    int end = 0;
    for (int j = 1; j <= n; j++) {
        if (count[at(j)] == 0) continue;
        flags[j] = 1;
        end++;
    }
    traceInt("end_region=", end);
    return 0;
}
