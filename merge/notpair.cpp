#include "merge/notpair.h"

#include <algorithm>
#include <cmath>
#include <iterator>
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
// An edge of a region's polygons toward another region (0: none or the exterior).
struct BorderEdge {
    int edge;
    int region;
};

struct UnionFrame {
    std::vector<int> loops;
    // The border edges of the pair's two regions, in the order a walk of the union's loops meets
    // them; null when the rates walk the loops themselves.
    const std::vector<BorderEdge>* border[2] = {nullptr, nullptr};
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

// The loops of the pair's union: the first region's group, then the second's.
static void unionLoops(const int pair[2], const PolygonSet& set, UnionFrame* u) {
    u->loops.clear();
    appendGroup(set, pair[0], &u->loops);
    appendGroup(set, pair[1], &u->loops);
}

// The principal frame (pntsCalcAxis3D) of the vertex set u->vlist[0..nv) and its extents along
// the first two axes.
static int frameOfVertices(const MeshData& mesh, int nv, UnionFrame* u) {
    u->pts.assign(3 * at(nv), 0.0);
    std::vector<double>& pts = u->pts;
    for (int i = 0; i < nv; i++) {
        const MeshVrtx& v = mesh.vrtx.list[at(u->vlist[at(i)])];
        pts[3 * at(i)] = v.x;
        pts[3 * at(i) + 1] = v.y;
        pts[3 * at(i) + 2] = v.z;
    }
    const int status = pntsCalcAxis3D(nv, pts.data(), u->c, u->axes);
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

// The union frame from scratch: the union's loops, their vertex set (polyGetLoopSetVrtx, room
// for three corners per loop) and its frame.
static int unionFrame(const MeshData& mesh, const int pair[2], const PolygonSet& set,
                      UnionFrame* u) {
    unionLoops(pair, set, u);
    u->border[0] = u->border[1] = nullptr;
    u->min0 = u->min1 = 1e100;
    u->max0 = u->max1 = -1e100;
    const int m = static_cast<int>(u->loops.size());
    u->vlist.assign(3 * at(m) + 1, 0);
    int nv = 0;
    const int status = polyGetLoopSetVrtx(mesh, m, u->loops.data(), 3 * m, &nv, u->vlist.data());
    if (status != 0) return status;
    return frameOfVertices(mesh, nv, u);
}

// The union frames of the pairs of one must-not-merge test, each made once and read by all three
// rates, with the border edges of every region listed once. A region's vertex set (ascending,
// distinct) is gathered once; the vertex set of a pair's union is then the merge of its two
// regions' sets, the very list that gathering the union's corners and sorting them gives: a region
// holds at most three corners per loop whenever its own gathering succeeds, so the union stays
// within the room of its loops too. A pair with a region whose gathering fails (polygons of more
// than three corners) is made from scratch.
class UnionFrames {
  public:
    UnionFrames(const MeshData& mesh, const PolygonSet& set, const int* map, int n, int npair)
        : mesh_(mesh),
          set_(set),
          map_(map),
          regions_(at(std::max(n, 0)) + 1),
          pairs_(at(std::max(npair, 0))) {}

    // The frame of pair k (regions pair[0], pair[1]) into *u, with the union's loops. Returns as
    // unionFrame.
    int frame(int k, const int pair[2], UnionFrame* u) {
        const int status = makeOrCopy(k, pair, u);
        u->border[0] = &border(pair[0]);
        u->border[1] = &border(pair[1]);
        return status;
    }

  private:
    int makeOrCopy(int k, const int pair[2], UnionFrame* u) {
        PairFrame& f = pairs_[at(k)];
        if (!f.known) {
            f.status = make(pair, u);
            if (f.status == 0) {
                std::copy(&u->c[0], &u->c[0] + 3, f.c);
                std::copy(&u->axes[0][0], &u->axes[0][0] + 9, &f.axes[0][0]);
                f.min0 = u->min0;
                f.max0 = u->max0;
                f.min1 = u->min1;
                f.max1 = u->max1;
            }
            f.known = true;
            return f.status;
        }
        unionLoops(pair, set_, u);
        if (f.status != 0) return f.status;
        std::copy(f.c, f.c + 3, &u->c[0]);
        std::copy(&f.axes[0][0], &f.axes[0][0] + 9, &u->axes[0][0]);
        u->min0 = f.min0;
        u->max0 = f.max0;
        u->min1 = f.min1;
        u->max1 = f.max1;
        return 0;
    }

    struct RegionCorners {
        bool gathered = false;
        int status = 0;
        std::vector<int> vrtx;  // distinct, ascending
        bool walked = false;
        std::vector<BorderEdge> border;  // edges toward other regions, in walk order
    };
    struct PairFrame {
        bool known = false;
        int status = 0;
        double c[3] = {};
        double axes[3][3] = {};
        double min0 = 0.0, max0 = 0.0, min1 = 0.0, max1 = 0.0;
    };

    const RegionCorners& corners(int g) {
        static const RegionCorners kNone{true, 0, {}, true, {}};
        if (g < 0 || at(g) >= regions_.size()) return kNone;
        RegionCorners& r = regions_[at(g)];
        if (r.gathered) return r;
        scratch_.clear();
        appendGroup(set_, g, &scratch_);
        const int m = static_cast<int>(scratch_.size());
        r.vrtx.assign(3 * at(m) + 1, 0);
        int nv = 0;
        r.status = polyGetLoopSetVrtx(mesh_, m, scratch_.data(), 3 * m, &nv, r.vrtx.data());
        r.vrtx.resize(r.status == 0 ? at(nv) : 0);
        r.vrtx.shrink_to_fit();
        r.gathered = true;
        return r;
    }

    // The edges of region g's polygons toward other regions, polygon by polygon in group order
    // and each polygon's edges in walk order (polygons whose ring does not close within 16
    // edges add none).
    const std::vector<BorderEdge>& border(int g) {
        static const std::vector<BorderEdge> kNone;
        if (g < 0 || at(g) >= regions_.size()) return kNone;
        RegionCorners& r = regions_[at(g)];
        if (r.walked) return r.border;
        scratch_.clear();
        appendGroup(set_, g, &scratch_);
        for (int p : scratch_) {
            PolygonWalk walk{};
            if (srfitWalkPolygon(mesh_, p, &walk) != 0) continue;
            for (int k = 0; k < walk.count; k++) {
                const int q = walk.nbr[k];
                const int other = q >= 0 && q < mesh_.loop.num ? map_[q] : 0;
                if (other != g) r.border.push_back({walk.edge[k], other});
            }
        }
        r.walked = true;
        return r.border;
    }

    int make(const int pair[2], UnionFrame* u) {
        const RegionCorners& a = corners(pair[0]);
        const RegionCorners& b = corners(pair[1]);
        if (a.status != 0 || b.status != 0) return unionFrame(mesh_, pair, set_, u);
        unionLoops(pair, set_, u);
        u->min0 = u->min1 = 1e100;
        u->max0 = u->max1 = -1e100;
        u->vlist.clear();
        std::set_union(a.vrtx.begin(), a.vrtx.end(), b.vrtx.begin(), b.vrtx.end(),
                       std::back_inserter(u->vlist));
        return frameOfVertices(mesh_, static_cast<int>(u->vlist.size()), u);
    }

    const MeshData& mesh_;
    const PolygonSet& set_;
    const int* map_;
    std::vector<RegionCorners> regions_;  // by region number
    std::vector<PairFrame> pairs_;        // by pair index
    std::vector<int> scratch_;
};

// The rate kernels take the union's frame from makeFrame(UnionFrame*), which returns as
// unionFrame: made from scratch for a single pair, shared by the rates in the must-not-merge test.
template <class Make>
static int quadRate(const PolygonProp& prop, UnionFrame* scratch, Make&& makeFrame, double* rate) {
    TraceFrame frame(kTraceRate, "srfit2CalcQuadRate");
    *rate = 0.0;
    UnionFrame& u = *scratch;
    const int status = makeFrame(&u);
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
                           const UnionFrame& u, Fn&& fn) {
    if (u.border[0] != nullptr && u.border[1] != nullptr) {
        for (const std::vector<BorderEdge>* list : u.border) {
            for (const BorderEdge& b : *list) {
                if (b.region == pair[0] || b.region == pair[1]) continue;
                const MeshEdge& e = mesh.edge.list[at(b.edge)];
                fn(mesh.vrtx.list[at(e.start)], mesh.vrtx.list[at(e.end)]);
            }
        }
        return;
    }
    for (int p : u.loops) {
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

template <class Make>
static int boundRate(const MeshData& mesh, const int pair[2], const int* map, UnionFrame* scratch,
                     Make&& makeFrame, double* rate) {
    TraceFrame frame(kTraceRate, "srfit2CalcBoundRate");
    *rate = 0.0;
    UnionFrame& u = *scratch;
    const int status = makeFrame(&u);
    if (status != 0) {
        traceError(kTraceRate, status);
        return status;
    }
    const double q = 2.0 * ((u.max0 - u.min0) + (u.max1 - u.min1));
    if (std::fabs(q) < 1e-10) return 0;
    double len = 0.0;
    forBorderEdges(mesh, pair, map, u, [&](const MeshVrtx& a, const MeshVrtx& b) {
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double s = dx * dx + dy * dy + dz * dz;
        if (s > 1e-100) len += std::sqrt(s);
    });
    *rate = len / q;
    return 0;
}

template <class Make>
static int centerRate(const MeshData& mesh, const int pair[2], const int* map, UnionFrame* scratch,
                      Make&& makeFrame, double* rate) {
    TraceFrame frame(kTraceRate, "srfit2CalcCenterRate");
    *rate = 0.0;
    UnionFrame& u = *scratch;
    const int status = makeFrame(&u);
    if (status != 0) {
        traceError(kTraceRate, status);
        return status;
    }
    int total = 0, within = 0;
    forBorderEdges(mesh, pair, map, u, [&](const MeshVrtx& a, const MeshVrtx& b) {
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

// The frame maker of a single pair: the union frame from scratch.
static auto fresh(const MeshData& mesh, const int pair[2], const PolygonSet& set) {
    return [&mesh, pair, &set](UnionFrame* u) { return unionFrame(mesh, pair, set, u); };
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
    return withScratch(
        rate, [&](UnionFrame* u) { return quadRate(prop, u, fresh(mesh, pair, set), rate); });
}

int srfit2CalcBoundRate(const MeshData& mesh, const int pair[2], const int* map,
                        const PolygonSet& set, double* rate) {
    return withScratch(rate, [&](UnionFrame* u) {
        return boundRate(mesh, pair, map, u, fresh(mesh, pair, set), rate);
    });
}

int srfit2CalcCenterRate(const MeshData& mesh, const int pair[2], const int* map,
                         const PolygonSet& set, double* rate) {
    return withScratch(rate, [&](UnionFrame* u) {
        return centerRate(mesh, pair, map, u, fresh(mesh, pair, set), rate);
    });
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
    // One set of union lists serves every rate, and each pair's union frame is made once for
    // the three rates; when memory runs out the whole test fails (kNotPairAlloc), since a
    // skipped bar would let a barred pair merge.
    UnionFrame u;
    UnionFrames frames(mesh, set, map, n, npair);
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        const int pr[2] = {pairs[k].a, pairs[k].b};
        auto shared = [&frames, k, &pr](UnionFrame* f) { return frames.frame(k, pr, f); };
        double rate = 0.0;
        const int status = quadRate(prop, &u, shared, &rate);
        if (status == 0 && rate < realrate) marks[k] = 1;
    }
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        const int pr[2] = {pairs[k].a, pairs[k].b};
        auto shared = [&frames, k, &pr](UnionFrame* f) { return frames.frame(k, pr, f); };
        double rate = 0.0;
        const int status = boundRate(mesh, pr, map, &u, shared, &rate);
        if (status == 0 && rate > 1.5) marks[k] = 1;
    }
    for (int k = 0; k < npair; k++) {
        if (!eligible(k)) continue;
        const int pr[2] = {pairs[k].a, pairs[k].b};
        auto shared = [&frames, k, &pr](UnionFrame* f) { return frames.frame(k, pr, f); };
        double rate = 0.0;
        const int status = centerRate(mesh, pr, map, &u, shared, &rate);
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
