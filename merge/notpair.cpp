#include "merge/notpair.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/index.h"
#include "runtime/trace.h"

static constexpr int kTraceRate = 29120;
static constexpr int kTraceNotPair = 26229;

static double degrees(double cosine) {
    return std::acos(cosine) * 180.0 / (2.0 * std::acos(0.0));
}

// The union of the pair's regions in its principal frame, with the lists it is built from (kept
// between pairs so that a run over many pairs allocates them once).
struct UnionFrame {
    std::vector<int> loops;
    std::vector<int> vlist;
    std::vector<double> pts;
    double c[3] = {};
    double axes[3][3] = {};
    double min0 = 1e100, max0 = -1e100, min1 = 1e100, max1 = -1e100;
};

static void appendGroup(const PolygonSet& set, int g, std::vector<int>* loops) {
    if (g < 0 || at(g) >= set.count.size()) return;
    for (int k = 0; k < set.count[at(g)]; k++) loops->push_back(set.list[at(set.start[at(g)] + k)]);
}

static int unionFrame(const MeshData& mesh, const int pair[2], const PolygonSet& set,
                      UnionFrame* u) {
    u->loops.clear();
    u->min0 = u->min1 = 1e100;
    u->max0 = u->max1 = -1e100;
    appendGroup(set, pair[0], &u->loops);
    appendGroup(set, pair[1], &u->loops);
    const int m = static_cast<int>(u->loops.size());
    u->vlist.assign(3 * at(m) + 1, 0);
    int nv = 0;
    int status = polyGetLoopSetVrtx(mesh, m, u->loops.data(), 3 * m, &nv, u->vlist.data());
    if (status != 0) return status;
    u->pts.assign(3 * at(nv), 0.0);
    std::vector<double>& pts = u->pts;
    for (int i = 0; i < nv; i++) {
        const MeshVrtx& v = mesh.vrtx.list[at(u->vlist[at(i)])];
        pts[3 * at(i)] = v.x;
        pts[3 * at(i) + 1] = v.y;
        pts[3 * at(i) + 2] = v.z;
    }
    status = pntsCalcAxis3D(nv, pts.data(), u->c, u->axes);
    if (status != 0) return status;
    for (int i = 0; i < nv; i++) {
        double t0 = 0.0, t1 = 0.0;
        for (int k = 0; k < 3; k++) {
            const double d = pts[3 * at(i) + at(k)] - u->c[k];
            t0 += d * u->axes[0][k];
            t1 += d * u->axes[1][k];
        }
        u->min0 = std::min(u->min0, t0);
        u->max0 = std::max(u->max0, t0);
        u->min1 = std::min(u->min1, t1);
        u->max1 = std::max(u->max1, t1);
    }
    return 0;
}

static int quadRate(const MeshData& mesh, const PolygonProp& prop, const int pair[2],
                    const PolygonSet& set, UnionFrame* scratch, double* rate) {
    TraceFrame frame(kTraceRate, "srfit2CalcQuadRate");
    *rate = 0.0;
    UnionFrame& u = *scratch;
    const int status = unionFrame(mesh, pair, set, &u);
    if (status != 0) {
        traceError(kTraceRate, status);
        return status;
    }
    const double d = (u.max0 - u.min0) * (u.max1 - u.min1);
    if (std::fabs(d) < 1e-10) return 0;
    double area = 0.0;
    for (int p : u.loops) area += prop.area[at(p)];
    *rate = area / d;
    return 0;
}

// Calls fn(start, end) for every border edge of the union toward a third region.
template <class Fn>
static void forBorderEdges(const MeshData& mesh, const int pair[2], const int* map,
                           const std::vector<int>& loops, Fn&& fn) {
    for (int p : loops) {
        PolygonWalk walk{};
        if (srfitWalkPolygon(mesh, p, &walk) != 0) continue;
        for (int k = 0; k < walk.count; k++) {
            const int q = walk.nbr[k];
            const int r = q >= 0 && q < mesh.loop.num ? map[q] : 0;
            if (r == pair[0] || r == pair[1]) continue;
            const MeshEdge& e = mesh.edge.list[at(walk.edge[k])];
            fn(mesh.vrtx.list[at(e.start)], mesh.vrtx.list[at(e.end)]);
        }
    }
}

static int boundRate(const MeshData& mesh, const int pair[2], const int* map, const PolygonSet& set,
                     UnionFrame* scratch, double* rate) {
    TraceFrame frame(kTraceRate, "srfit2CalcBoundRate");
    *rate = 0.0;
    UnionFrame& u = *scratch;
    const int status = unionFrame(mesh, pair, set, &u);
    if (status != 0) {
        traceError(kTraceRate, status);
        return status;
    }
    const double q = 2.0 * ((u.max0 - u.min0) + (u.max1 - u.min1));
    if (std::fabs(q) < 1e-10) return 0;
    double len = 0.0;
    forBorderEdges(mesh, pair, map, u.loops, [&](const MeshVrtx& a, const MeshVrtx& b) {
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double s = dx * dx + dy * dy + dz * dz;
        if (s > 1e-100) len += std::sqrt(s);
    });
    *rate = len / q;
    return 0;
}

static int centerRate(const MeshData& mesh, const int pair[2], const int* map,
                      const PolygonSet& set, UnionFrame* scratch, double* rate) {
    TraceFrame frame(kTraceRate, "srfit2CalcCenterRate");
    *rate = 0.0;
    UnionFrame& u = *scratch;
    const int status = unionFrame(mesh, pair, set, &u);
    if (status != 0) {
        traceError(kTraceRate, status);
        return status;
    }
    int total = 0, within = 0;
    forBorderEdges(mesh, pair, map, u.loops, [&](const MeshVrtx& a, const MeshVrtx& b) {
        const double m[3] = {0.5 * (a.x + b.x) - u.c[0], 0.5 * (a.y + b.y) - u.c[1],
                             0.5 * (a.z + b.z) - u.c[2]};
        double t0 = 0.0, t1 = 0.0;
        for (int k = 0; k < 3; k++) {
            t0 += m[k] * u.axes[0][k];
            t1 += m[k] * u.axes[1][k];
        }
        total++;
        if (t0 >= u.min0 / 2 && t0 <= u.max0 / 2 && t1 >= u.min1 / 2 && t1 <= u.max1 / 2) within++;
    });
    // Without border edges the rate is undefined: -1 never exceeds a positive limit.
    *rate = total == 0 ? -1.0 : static_cast<double>(within) / total;
    return 0;
}

// Runs a rate kernel with scratch lists of its own; an allocation failure gives kNotPairAlloc.
template <class Fn>
static int withScratch(double* rate, Fn&& fn) {
    try {
        UnionFrame u;
        return fn(&u);
    } catch (const std::bad_alloc&) {
        *rate = 0.0;
        traceError(kTraceRate, kNotPairAlloc);
        return kNotPairAlloc;
    }
}

int srfit2CalcQuadRate(const MeshData& mesh, const PolygonProp& prop, const int pair[2],
                       const PolygonSet& set, double* rate) {
    return withScratch(rate,
                       [&](UnionFrame* u) { return quadRate(mesh, prop, pair, set, u, rate); });
}

int srfit2CalcBoundRate(const MeshData& mesh, const int pair[2], const int* map,
                        const PolygonSet& set, double* rate) {
    return withScratch(rate,
                       [&](UnionFrame* u) { return boundRate(mesh, pair, map, set, u, rate); });
}

int srfit2CalcCenterRate(const MeshData& mesh, const int pair[2], const int* map,
                         const PolygonSet& set, double* rate) {
    return withScratch(rate,
                       [&](UnionFrame* u) { return centerRate(mesh, pair, map, set, u, rate); });
}

static double normalAngle(const RegionProp& a, const RegionProp& b, bool* defined) {
    const double d =
        std::fabs(a.axisZ[0] * b.axisZ[0] + a.axisZ[1] * b.axisZ[1] + a.axisZ[2] * b.axisZ[2]);
    *defined = d < 1.0;
    return *defined ? degrees(d) : 0.0;
}

// The index of the first listed pair {a, b}, or -1; index holds (a, b, k) sorted by a, b, k.
struct PairKey {
    int a, b, k;
};

static int firstPair(const std::vector<PairKey>& index, int a, int b) {
    const auto it = std::lower_bound(index.begin(), index.end(), PairKey{a, b, -1},
                                     [](const PairKey& x, const PairKey& y) {
                                         if (x.a != y.a) return x.a < y.a;
                                         if (x.b != y.b) return x.b < y.b;
                                         return x.k < y.k;
                                     });
    return it != index.end() && it->a == a && it->b == b ? it->k : -1;
}

static int findNotPairing(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int n,
                          const unsigned char* flags, const RegionProp* rprop,
                          const double* flatness, const int* map, const PolygonSet& set,
                          double realrate, int npair, const RegionPair* pairs,
                          unsigned char* marks) {
    std::fill(marks, marks + std::max(npair, 0), static_cast<unsigned char>(0));
    auto inUse = [&](int r) { return r >= 1 && r <= n && flags[r] != 0; };
    std::vector<PairKey> index(at(std::max(npair, 0)));
    for (int k = 0; k < npair; k++) index[at(k)] = {pairs[k].a, pairs[k].b, k};
    std::sort(index.begin(), index.end(), [](const PairKey& x, const PairKey& y) {
        if (x.a != y.a) return x.a < y.a;
        if (x.b != y.b) return x.b < y.b;
        return x.k < y.k;
    });
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[at(e)];
        if (g.flag == 0 || emarks[e] == 0 || g.loopA <= 0 || g.loopB <= 0) continue;
        const int ra = map[g.loopA], rb = map[g.loopB];
        if (!inUse(ra) || !inUse(rb) || ra == rb) continue;
        const int k = firstPair(index, std::min(ra, rb), std::max(ra, rb));
        if (k >= 0) marks[k] = 1;
    }
    auto eligible = [&](int k) { return inUse(pairs[k].a) && inUse(pairs[k].b); };
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        bool defined = false;
        if (normalAngle(rprop[pairs[k].a], rprop[pairs[k].b], &defined) > 30.0 && defined)
            marks[k] = 1;
    }
    // One set of union lists serves every rate; when memory runs out the whole test fails
    // (kNotPairAlloc), since a skipped bar would let a barred pair merge.
    UnionFrame u;
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        const int pr[2] = {pairs[k].a, pairs[k].b};
        double rate = 0.0;
        const int status = quadRate(mesh, prop, pr, set, &u, &rate);
        if (status == 0 && rate < realrate) marks[k] = 1;
    }
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        const int pr[2] = {pairs[k].a, pairs[k].b};
        double rate = 0.0;
        const int status = boundRate(mesh, pr, map, set, &u, &rate);
        if (status == 0 && rate > 1.5) marks[k] = 1;
    }
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        const int pr[2] = {pairs[k].a, pairs[k].b};
        double rate = 0.0;
        const int status = centerRate(mesh, pr, map, set, &u, &rate);
        if (status == 0 && rate > 0.25) marks[k] = 1;
    }
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        if (flatness[pairs[k].a] > 2.5 || flatness[pairs[k].b] > 2.5) continue;
        bool defined = false;
        if (normalAngle(rprop[pairs[k].a], rprop[pairs[k].b], &defined) > 2.5 && defined)
            marks[k] = 1;
    }
    return 0;
}

int srfit2FindNotPairing2(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int n,
                          const unsigned char* flags, const RegionProp* rprop,
                          const double* flatness, const int* map, const PolygonSet& set,
                          double realrate, int npair, const RegionPair* pairs,
                          unsigned char* marks) {
    TraceFrame frame(kTraceNotPair, "srfit2FindNotPairing2");
    int status = 0;
    try {
        status = findNotPairing(mesh, prop, emarks, n, flags, rprop, flatness, map, set, realrate,
                                npair, pairs, marks);
    } catch (const std::bad_alloc&) {
        status = kNotPairAlloc;
    }
    if (status != 0) traceError(kTraceNotPair, status);
    return status;
}
