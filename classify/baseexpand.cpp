#include "classify/baseexpand.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "classify/groupcheck.h"
#include "mesh/regionmap.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceExpand = 26379;
static constexpr int kTraceDefine = 26871;
static constexpr int kTraceMetric = 27450;

// A base surface is a height surface over the plane of its frame. When the polygons it was
// fitted to, projected onto that plane, cover less than this share of their area, the surface
// sees them edge-on and carries them only by degenerating: a thin band round an axis (a recess
// wall much lower than its radius) spreads least along the axis once it reaches a little way
// round, and the quadric over the plane across the axis turns into a steep paraboloid about it,
// whose normals follow the band all the way round. Such a set is no longer one face.
static constexpr double kEdgeOnShare = 0.1;

int srfit2DefBaseSurf(const MeshData& mesh, const PolygonSet& frags, int nlist, const int* list,
                      int minpoly, int* made, PolyProxy* proxy, Bsf* surface) {
    TraceFrame trace(kTraceDefine, "srfit2DefBaseSurf");
    *made = 0;
    std::vector<int> polys;
    polys.reserve(static_cast<std::size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0));
    for (int i = 0; i < nlist; i++) srfitAppendFragment(frags, list[i], &polys);
    const int npoly = static_cast<int>(polys.size());
    traceInt("npoly=", npoly);
    if (npoly < minpoly) return 0;
    const int status = srfit2DefBaseSurf1(mesh, npoly, polys.data(), made, proxy, surface);
    if (status != 0) traceError(kTraceDefine, status);
    return status;
}

int srfit2CalcErrorMetricFlexSurf(const MeshData& mesh, const PolygonProp& prop, int n,
                                  const int* loops, const Bsf& s, double* angle, double result[4]) {
    TraceFrame trace(kTraceMetric, "srfit2CalcErrorMetricFlexSurf");
    for (int k = 0; k < 4; k++) result[k] = 0.0;
    for (int i = 0; i < n; i++) angle[i] = 0.0;
    PolygonWalk w;
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        const int p = loops[i];
        const int status = srfitWalkPolygon(mesh, p, &w);
        if (status != 0) {
            traceError(kTraceMetric, status);
            return status;
        }
        if (w.count != 3) continue;
        double c[3];
        srfitTriangleCentroid(mesh, w, c);
        double uv[2], foot[3], ns[3];
        if (cagdProjPntBsfInit(s, c, uv, foot) != 0) continue;
        int nstatus = 0;
        if (cagdProjPntBsfNorm(s, c, uv, foot, ns, &nstatus) != 0 || nstatus != 0) continue;
        const double sq = mathVecDot3(ns, ns);
        if (sq < 1e-100) {
            ns[0] = ns[1] = ns[2] = 0.0;
        } else {
            const double len = std::sqrt(sq);
            for (double& x : ns) x /= len;
        }
        const std::size_t pi = static_cast<std::size_t>(p);
        double np[3] = {0.0, 0.0, 0.0};
        if (pi < prop.normal.size())
            for (int d = 0; d < 3; d++) np[d] = prop.normal[pi][static_cast<std::size_t>(d)];
        const double cosine = std::fabs(mathVecDot3(np, ns));
        angle[i] = cosine < 1.0 ? std::acos(cosine) * 180.0 / (2.0 * std::acos(0.0)) : 0.0;
        sum += angle[i];
    }
    if (n > 0) result[1] = sum / n;
    return 0;
}

// The mean normal angle of fragment g's polygons against s; false when it cannot be measured.
static bool fragmentAngle(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& frags,
                          int g, const Bsf& s, double* mean) {
    std::vector<int> polys;
    srfitAppendFragment(frags, g, &polys);
    std::vector<double> angle(polys.size() + 1, 0.0);
    double result[4];
    const int status = srfit2CalcErrorMetricFlexSurf(mesh, prop, static_cast<int>(polys.size()),
                                                     polys.data(), s, angle.data(), result);
    if (status != 0) return false;
    *mean = result[1];
    return true;
}

// Whether the frame's plane sees the polygons of the nlist fragments `list` edge-on: the sum of
// area x |normal . axis2| over them is below kEdgeOnShare of their area (polygons outside prop
// add nothing; a list without area is not edge-on).
static bool seenEdgeOn(const PolygonProp& prop, const PolygonSet& frags, int nlist, const int* list,
                       const LocalAxis& axis) {
    std::vector<int> polys;
    for (int i = 0; i < nlist; i++) srfitAppendFragment(frags, list[i], &polys);
    double total = 0.0, projected = 0.0;
    for (int l : polys) {
        const std::size_t k = static_cast<std::size_t>(l);
        if (l < 0 || k >= prop.area.size() || k >= prop.normal.size()) continue;
        const double n[3] = {prop.normal[k][0], prop.normal[k][1], prop.normal[k][2]};
        total += prop.area[k];
        projected += prop.area[k] * std::fabs(mathVecDot3(n, axis.axis2));
    }
    return total > 0.0 && projected < kEdgeOnShare * total;
}

// The growth passes of srfit2ExpandBaseSurf after the seed surface was made.
static int growBaseSet(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                       const PolygonSet& frags, int rowlen, const unsigned char* bits,
                       const RegionParam& rp, int minpoly, const unsigned char* taken, int nseed,
                       const int* seeds, int* count, int* grown, PolyProxy* proxy, Bsf* surface) {
    const double preLimit = 2.0 * rp.angtol;
    const double limit = rp.angtol;
    const std::size_t nf = static_cast<std::size_t>(nfrag) + 1;
    std::vector<unsigned char> closed(nf, 0);
    for (int k = 1; k <= nfrag; k++) closed[static_cast<std::size_t>(k)] = taken[k] != 0 ? 1 : 0;
    int n = 0;
    for (int i = 0; i < nseed; i++) {
        const int f = seeds[i];
        if (f < 1 || f > nfrag || n >= nfrag) continue;
        grown[n++] = f;
        closed[static_cast<std::size_t>(f)] = 1;
    }
    std::vector<int> nbrs(nf + static_cast<std::size_t>(rowlen > 0 ? rowlen : 0), 0);
    auto hasOpenNeighbour = [&](int f) {
        int nn = 0;
        srfitRefNearFragment(f, rowlen, bits, &nn, nbrs.data());
        for (int j = 0; j < nn; j++) {
            const int g = nbrs[static_cast<std::size_t>(j)];
            if (g >= 1 && g <= nfrag && closed[static_cast<std::size_t>(g)] == 0) return true;
        }
        return false;
    };
    std::vector<int> frontier, next;
    for (int i = 0; i < n; i++)
        if (hasOpenNeighbour(grown[i])) frontier.push_back(grown[i]);

    for (int pass = 0; pass < nfrag && !frontier.empty(); pass++) {
        next.clear();
        for (int f : frontier) {
            int nn = 0;
            srfitRefNearFragment(f, rowlen, bits, &nn, nbrs.data());
            const std::vector<int> around(nbrs.begin(), nbrs.begin() + nn);
            for (int g : around) {
                if (g < 1 || g > nfrag || closed[static_cast<std::size_t>(g)] != 0) continue;
                closed[static_cast<std::size_t>(g)] = 1;
                double mean = 0.0;
                if (!fragmentAngle(mesh, prop, frags, g, *surface, &mean) || !(mean <= preLimit))
                    continue;
                grown[n] = g;
                PolyProxy trialProxy{};
                Bsf trial;
                int trialMade = 0;
                const int status = srfit2DefBaseSurf(mesh, frags, n + 1, grown, minpoly, &trialMade,
                                                     &trialProxy, &trial);
                if (status != 0) {
                    cagdFreBsf(&trial);
                    return status;
                }
                if (trialMade == 0 || seenEdgeOn(prop, frags, n + 1, grown, trialProxy.axis) ||
                    !fragmentAngle(mesh, prop, frags, g, trial, &mean) || !(mean <= limit)) {
                    cagdFreBsf(&trial);
                    continue;
                }
                n++;
                next.push_back(g);
                *proxy = trialProxy;
                cagdFreBsf(surface);
                *surface = std::move(trial);
            }
        }
        frontier.swap(next);
    }
    *count = n;
    return 0;
}

int srfit2ExpandBaseSurf(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                         const PolygonSet& frags, int rowlen, const unsigned char* bits,
                         const RegionParam& rp, int minpoly, const unsigned char* taken, int nseed,
                         const int* seeds, int* ngrown, int* grown, int* made, PolyProxy* proxy,
                         Bsf* surface) {
    TraceFrame trace(kTraceExpand, "srfit2ExpandBaseSurf");
    *ngrown = 0;
    *made = 0;
    const int nf = nfrag > 0 ? nfrag : 0;
    for (int k = 0; k <= nf; k++) grown[k] = 0;
    int status = srfit2DefBaseSurf(mesh, frags, nseed, seeds, minpoly, made, proxy, surface);
    if (status != 0) {
        traceError(kTraceExpand, status);
        return status;
    }
    if (*made == 0) return 0;
    int count = 0;
    status = growBaseSet(mesh, prop, nf, frags, rowlen, bits, rp, minpoly, taken, nseed, seeds,
                         &count, grown, proxy, surface);
    if (status != 0) {
        traceError(kTraceExpand, status);
        return status;
    }
    *ngrown = count;
    return 0;
}
