#include "merge/simplemerge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "bspline/basesurf.h"
#include "bspline/knots.h"
#include "bspline/primsurf.h"
#include "merge/pairqueue.h"
#include "mesh/walk.h"
#include "runtime/trace.h"
#include "segment/proxymerge.h"

static constexpr int kTraceEntry = 26190;
static constexpr int kTraceDriver = 26235;
static constexpr int kTraceLoop = 26667;
static constexpr int kTraceGeneral = 26731;

// An entry that srfitCalcErrorFlexSurf leaves as it was: the polygon is unmeasured.
static constexpr double kUnmeasured = -1.0;
static constexpr double kGuideWeight = 0.0002;
static constexpr double kWiden = 0.02;
static constexpr int kFewVertices = 7;
static constexpr int kSecondMark = 0x1000;

using Size = std::size_t;

static Size at(int i) {
    return static_cast<Size>(i);
}

static bool measured(double v) {
    return v >= 0.0;
}

static bool hasSurface(const Bsf& s) {
    return s.mu > 0 && s.mv > 0 && !s.cp.empty();
}

static int liveCount(int nreg, const uint8_t* regflg) {
    int k = 0;
    for (int j = 1; j <= nreg; j++) k += regflg[j] != 0 ? 1 : 0;
    return k;
}

// ---------------------------------------------------------------------------------------------
// The general flex surface.

// The frame coordinates (x, y) of the vertices and their extents.
static void frameExtents(const MeshData& mesh, int nv, const std::vector<int>& verts,
                         const double centre[3], const LocalAxis& axis, std::vector<double>* pnts,
                         double urange[2], double vrange[2]) {
    urange[0] = vrange[0] = 1e100;
    urange[1] = vrange[1] = -1e100;
    pnts->assign(3 * at(nv), 0.0);
    for (int k = 0; k < nv; k++) {
        double p[3];
        meshVrtxPoint(mesh, verts[at(k)], p);
        const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        const double u = d[0] * axis.axis0[0] + d[1] * axis.axis0[1] + d[2] * axis.axis0[2];
        const double v = d[0] * axis.axis1[0] + d[1] * axis.axis1[1] + d[2] * axis.axis1[2];
        urange[0] = std::min(urange[0], u);
        urange[1] = std::max(urange[1], u);
        vrange[0] = std::min(vrange[0], v);
        vrange[1] = std::max(vrange[1], v);
        for (int c = 0; c < 3; c++) (*pnts)[3 * at(k) + at(c)] = p[c];
    }
}

static std::vector<double> uniformBreakpoints(const double range[2], int nseg) {
    std::vector<double> brk(at(nseg) + 1);
    for (int i = 0; i <= nseg; i++) brk[at(i)] = range[0] + i * (range[1] - range[0]) / nseg;
    return brk;
}

int srfit2CalcGeneralFlexSurf(const MeshData& mesh, int n, const int* list, const double centre[3],
                              const LocalAxis& axis, int degu, int degv, int nsegu, int nsegv,
                              const PolySrf& poly, int* made, Bsf* surface) {
    TraceFrame trace(kTraceGeneral, "srfit2CalcGeneralFlexSurf");
    *made = 0;
    cagdFreBsf(surface);
    *surface = Bsf{};
    const int cap = 3 * std::max(n, 0);
    std::vector<int> verts(at(std::max(cap, 1)));
    int nv = 0;
    int status = polyGetLoopSetVrtx(mesh, n, list, cap, &nv, verts.data());
    if (status != 0) {
        traceError(kTraceGeneral, status);
        return status;
    }
    double frame[3][3];
    for (int c = 0; c < 3; c++) {
        frame[0][c] = axis.axis0[c];
        frame[1][c] = axis.axis1[c];
        frame[2][c] = axis.axis2[c];
    }
    std::vector<double> pnts;
    double urange[2], vrange[2];
    frameExtents(mesh, nv, verts, centre, axis, &pnts, urange, vrange);
    if (nv > kFewVertices) {
        if (nsegu < 1 || nsegv < 1) {
            traceError(kTraceGeneral, 1);
            return 1;
        }
        const std::vector<double> brku = uniformBreakpoints(urange, nsegu);
        const std::vector<double> brkv = uniformBreakpoints(vrange, nsegv);
        std::vector<double> dist(at(nv), 0.0);
        status =
            cagdCreBaseBsf(nv, pnts.data(), centre, frame, urange, vrange, 1.0, 1.0, degu, degu - 1,
                           degv, degv - 1, nsegu + 1, brku.data(), nsegv + 1, brkv.data(),
                           kGuideWeight, poly.type, poly.coef, made, surface, dist.data());
        if (status != 0) {
            traceError(kTraceGeneral, status);
            return status;
        }
        if (*made == 0) return 0;
    } else {
        traceInt("**few_polygon_pntnum=", nv);
        const double du = 0.5 * (urange[1] - urange[0]), dv = 0.5 * (vrange[1] - vrange[0]);
        const double ur[2] = {urange[0] - du, urange[1] + du};
        const double vr[2] = {vrange[0] - dv, vrange[1] + dv};
        status = cagdCreGeneralPlane(centre, frame, ur, vr, made, surface);
        if (status != 0) {
            traceError(kTraceGeneral, status);
            return status;
        }
    }
    const double u0 = surface->brku.front(), u1 = surface->brku.back();
    const double v0 = surface->brkv.front(), v1 = surface->brkv.back();
    const double ur[2] = {u0 - kWiden * (u1 - u0), u1 + kWiden * (u1 - u0)};
    const double vr[2] = {v0 - kWiden * (v1 - v0), v1 + kWiden * (v1 - v0)};
    status = cagdExpandBsf(ur, vr, surface);
    if (status != 0) traceError(kTraceGeneral, status);
    return status;
}

// ---------------------------------------------------------------------------------------------
// The greedy loop.

// The working arrays of one loop call, sized once.
struct LoopTables {
    MergeQueue queue;
    std::vector<int> list;  // the union: J's polygons, then S's
    std::vector<double> dist, angle, dist2, angle2;
};

static void allocTables(const MeshData& mesh, int npair, int nreg, const RegionProp* rprop,
                        const uint8_t* regflg, const unsigned char* open, const double* relation,
                        double maxangtol, LoopTables* w) {
    mergeQueueInit(npair, open, relation, maxangtol, nreg, rprop, regflg, &w->queue);
    const Size np = at(std::max(mesh.loop.num, 1));
    w->list.reserve(np);
    w->dist.assign(np, 0.0);
    w->angle.assign(np, 0.0);
    w->dist2.assign(np, 0.0);
    w->angle2.assign(np, 0.0);
}

// The union's acceptance: area-weighted RMS angle, mean and largest distance over the measured
// polygons. Returns true when the merge is rejected.
static bool rejects(const PolygonProp& prop, const LoopTables& w, int P, double baseang,
                    double basetol, double maxdistol) {
    double s = 0.0, a = 0.0, dsum = 0.0, dmax = 0.0;
    int nang = 0, ndist = 0;
    for (int i = 0; i < P; i++) {
        const double ang = w.angle[at(i)];
        if (measured(ang)) {
            const double ar = prop.area[at(w.list[at(i)])];
            s += ar * ang * ang;
            a += ar;
            nang++;
        }
        const double d = w.dist[at(i)];
        if (measured(d)) {
            dsum += std::fabs(d);
            dmax = std::max(dmax, std::fabs(d));
            ndist++;
        }
    }
    if (nang == 0 || ndist == 0) return true;
    const double ru = a > 1e-100 ? std::sqrt(s / a) : 0.0;
    if (ru > baseang) return true;
    if (dsum / ndist > basetol) return true;
    return dmax > maxdistol;
}

// Refits J's surface over the union; keeps the quadric and the new surface when they lower the
// weighted error of the polygons measured both times. The old surface is released only after the
// new one has taken its place.
static void refitSurvivor(const MeshData& mesh, const PolygonProp& prop, int J, LoopTables* w,
                          PolyProxy* proxies, Bsf* surfaces, double* weights) {
    const Bsf& sj = surfaces[J];
    if (sj.mu == 0 || sj.mv == 0 || sj.nsgmu == 0) return;
    const int P = static_cast<int>(w->list.size());
    PolyProxy q{};
    double resid = 0.0;
    if (srfitCalcPolySetSrf2(mesh, P, w->list.data(), q.centre, &q.axis, &q.surf, &resid) != 0)
        return;
    Bsf fresh;
    int made = 0;
    int status = srfit2CalcGeneralFlexSurf(mesh, P, w->list.data(), q.centre, q.axis, sj.mu, sj.mv,
                                           sj.nsgmu, sj.nsgmu, q.surf, &made, &fresh);
    if (status == 0 && made != 0) {
        std::fill(w->dist2.begin(), w->dist2.begin() + P, kUnmeasured);
        std::fill(w->angle2.begin(), w->angle2.begin() + P, kUnmeasured);
        status = srfitCalcErrorFlexSurf(mesh, prop, P, w->list.data(), fresh, w->dist2.data(),
                                        w->angle2.data());
        if (status == 0) {
            double G = 0.0, H = 0.0;
            for (int i = 0; i < P; i++) {
                const double a1 = w->angle[at(i)], a2 = w->angle2[at(i)];
                if (!measured(a1) || !measured(a2)) continue;
                G += weights[w->list[at(i)]];
                H += prop.area[at(w->list[at(i)])] * a2 * a2;
            }
            if (G > H) {
                std::copy(q.centre, q.centre + 3, proxies[J].centre);
                proxies[J].axis = q.axis;
                proxies[J].surf = q.surf;
                std::swap(surfaces[J], fresh);  // the old surface is released below
                for (int i = 0; i < P; i++) {
                    const int p = w->list[at(i)];
                    weights[p] = mergeQueueWeighted(prop, p, w->angle2[at(i)]);
                }
            }
        }
    }
    cagdFreBsf(&fresh);
}

static int runLoop(const MeshData& mesh, const PolygonProp& prop, int npair,
                   const RegionPair* pairs, unsigned char* open, const double* relation,
                   double basetol, double baseang, double maxdistol, double maxangtol, int nreg,
                   const RegionProp* rprop, const PolygonSet& set, uint8_t* regflg,
                   PolyProxy* proxies, Bsf* surfaces, int* map, double* weights) {
    LoopTables w;
    allocTables(mesh, std::max(npair, 0), nreg, rprop, regflg, open, relation, maxangtol, &w);
    int loop = 0;
    while (npair > 0) {
        double takenCos = 0.0;
        int J = 0, S = 0;
        const int taken = mergeQueueTake(pairs, open, regflg, &w.queue, &takenCos, &J, &S);
        if (taken < 0) break;
        const int L = mergeQueueUnion(set, w.queue, J, S, &w.list);
        const int P = static_cast<int>(w.list.size());
        if (mergeQueueTouches(mesh, w.list, L, J, S) && hasSurface(surfaces[J])) {
            std::fill(w.dist.begin(), w.dist.begin() + P, kUnmeasured);
            std::fill(w.angle.begin(), w.angle.begin() + P, kUnmeasured);
            if (srfitCalcErrorFlexSurf(mesh, prop, P, w.list.data(), surfaces[J], w.dist.data(),
                                       w.angle.data()) == 0 &&
                !rejects(prop, w, P, baseang, basetol, maxdistol)) {
                if (mergeQueueJoin(prop, J, S, w.list, w.angle.data(), regflg, map, weights,
                                   &w.queue) != 0) {
                    traceError(kTraceLoop, 1);
                    return 1;
                }
                mergeQueueLogMerge(mesh, w.queue, takenCos, weights);
                refitSurvivor(mesh, prop, J, &w, proxies, surfaces, weights);
            }
        }
        loop++;
        if (loop >= npair) break;
    }
    traceInt("**maxloop=", npair);
    traceInt("**loop=", loop);
    return 0;
}

int srfit2MergeRegionSimpleSurf2(const MeshData& mesh, const PolygonProp& prop, int npair,
                                 const RegionPair* pairs, unsigned char* open,
                                 const double* relation, double basetol, double baseang,
                                 double maxdistol, double maxangtol, int nreg,
                                 const RegionProp* rprop, const PolygonSet& set, uint8_t* regflg,
                                 PolyProxy* proxies, Bsf* surfaces, int* map, double* weights) {
    TraceFrame trace(kTraceLoop, "srfit2MergeRegionSimpleSurf2");
    int status = 0;
    try {
        status = runLoop(mesh, prop, npair, pairs, open, relation, basetol, baseang, maxdistol,
                         maxangtol, nreg, rprop, set, regflg, proxies, surfaces, map, weights);
    } catch (const std::bad_alloc&) {
        status = kSimpleMergeAlloc;
        traceError(kTraceLoop, status);
    }
    return status;
}

// ---------------------------------------------------------------------------------------------
// The driver and the entry.

// Steps 3 to 9 of the driver on its private tables. Returns 0 or the first failing status.
static int runDriver(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                     double basetol, double baseang, double maxdistol, double maxangtol, int nreg,
                     uint8_t* regflg, PolyProxy* proxies, Bsf* surfaces, int* map,
                     double* weights) {
    PolygonSet set;
    int status = srfitGenPolygonSet(mesh.loop.num, nreg, map, &set);
    if (status != 0) return status;
    std::vector<RegionProp> rprop(at(nreg) + 1, RegionProp{});
    std::vector<double> flatness(at(nreg) + 1, 0.0);
    status = srfitCalcBaseRegionProp(mesh, prop, nreg, regflg, set, rprop.data());
    if (status == 0)
        status =
            srfitCalcFlatRegionProp(mesh, prop, nreg, regflg, set, rprop.data(), flatness.data());
    if (status != 0) return status;
    const int capacity = 16 * nreg + 1;
    std::vector<RegionPair> pairs(at(capacity), RegionPair{0, 0});
    int npair = 0;
    status = srfitGenPairRegion(mesh, nreg, regflg, map, capacity, &npair, pairs.data());
    if (status != 0) return status;
    std::vector<unsigned char> marks(at(std::max(npair, 1)), 0), open(at(std::max(npair, 1)), 0);
    std::vector<double> relation(at(std::max(npair, 1)), 0.0);
    status = srfitFindNotPairing2(mesh, emarks, nreg, regflg, rprop.data(), map, npair,
                                  pairs.data(), flatness.data(), marks.data());
    if (status == 0)
        status = srfitCalcRelationValueFlexSurf(mesh, prop, regflg, rprop.data(), set, surfaces,
                                                npair, pairs.data(), marks.data(), open.data(),
                                                relation.data());
    if (status != 0) return status;
    traceInt("start_region=", liveCount(nreg, regflg));
    status = srfit2MergeRegionSimpleSurf2(
        mesh, prop, npair, pairs.data(), open.data(), relation.data(), basetol, baseang, maxdistol,
        maxangtol, nreg, rprop.data(), set, regflg, proxies, surfaces, map, weights);
    if (status != 0) return status;
    traceInt("end_region=", mergeQueueEndFlags(mesh, nreg, map, regflg));
    return 0;
}

int srfit2MergeRegionSimpleSurf(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                                double basetol, double baseang, double maxdistol, double maxangtol,
                                int nreg, uint8_t* regflg, PolyProxy* proxies, Bsf* surfaces,
                                int* map, double* weights) {
    TraceFrame trace(kTraceDriver, "srfit2MergeRegionSimpleSurf");
    traceReal("basetol=", basetol);
    traceReal("baseang=", baseang);
    traceReal("maxangtol=", maxangtol);
    int status = 0;
    try {
        status = runDriver(mesh, prop, emarks, basetol, baseang, maxdistol, maxangtol, nreg, regflg,
                           proxies, surfaces, map, weights);
    } catch (const std::bad_alloc&) {
        status = kSimpleMergeAlloc;
    }
    if (status != 0) traceError(kTraceDriver, status);
    return status;
}

int srfit3GenMergeRegion2(const MeshData& mesh, const PolygonProp& prop, const uint8_t* edgemark,
                          uint8_t* edgemark2, const SegParam& seg, int nreg, uint8_t* regflg,
                          int* map, const PolyProxy* proxies, const Bsf* surfaces) {
    TraceFrame trace(kTraceEntry, "srfit3GenMergeRegion2");
    if (nreg < 0) {
        traceError(kTraceEntry, 1);
        return 1;
    }
    traceInt("number_of_region=", liveCount(nreg, regflg));
    traceInt("numregion=", nreg);
    int status = 0;
    try {
        std::vector<int> words(at(std::max(mesh.edge.num, 1)), 0);
        for (int e = 0; e < mesh.edge.num; e++)
            words[at(e)] = edgemark[e] + (edgemark2[e] != 0 ? kSecondMark : 0);
        std::vector<double> weights(at(std::max(mesh.loop.num, 1)), 0.0);
        std::vector<PolyProxy> proxy(proxies, proxies + nreg + 1);
        std::vector<Bsf> surf(surfaces, surfaces + nreg + 1);
        status = srfit2MergeRegionSimpleSurf(mesh, prop, words.data(), seg.mindistol, seg.minangtol,
                                             seg.maxdistol, 2.0 * seg.minangtol, nreg, regflg,
                                             proxy.data(), surf.data(), map, weights.data());
    } catch (const std::bad_alloc&) {
        status = kSimpleMergeAlloc;
    }
    if (status != 0) traceError(kTraceEntry, status);
    return status;
}
