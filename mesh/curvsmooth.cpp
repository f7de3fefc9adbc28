#include "mesh/curvsmooth.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "mesh/walk.h"
#include "runtime/trace.h"

static constexpr int kTraceCurvSmooth = 26158;
// Edges of the loop walk of the edge neighbours.
static constexpr int kShortWalk = 16;
// Passes of the three smoothers.
static constexpr int kBandPasses = 5;
static constexpr int kPlainPasses = 25;
static constexpr int kRingPasses = 30;

// New values of one loop.
namespace {
struct LoopCurv {
    double k2;
    double ratio;
    float direction[3];
};
}  // namespace

static bool arraysFit(const MeshData& mesh, const PolygonProp& prop, const GeomProp& gp) {
    const size_t n = static_cast<size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0);
    return prop.area.size() >= n && gp.kappa.size() >= n && gp.ratio.size() >= n &&
           gp.direction.size() >= n;
}

// The area-weighted mean over the n listed loops (entries outside the loop table left out). Returns
// false when the weights do not sum to a positive value (no mean).
static bool weightedMean(const MeshData& mesh, const PolygonProp& prop, const GeomProp& gp, int n,
                         const int* list, LoopCurv* out) {
    double w = 0.0, k2 = 0.0, ratio = 0.0, d[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; i++) {
        if (list[i] < 0 || list[i] >= mesh.loop.num) continue;
        const size_t j = static_cast<size_t>(list[i]);
        const double a = prop.area[j];
        w += a;
        k2 += a * gp.kappa[j][1];
        ratio += a * gp.ratio[j];
        for (int c = 0; c < 3; c++) d[c] += a * gp.direction[j][static_cast<size_t>(c)];
    }
    if (!(w > 0.0)) return false;
    out->k2 = k2 / w;
    out->ratio = ratio / w;
    const double s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (int c = 0; c < 3; c++)
        out->direction[c] = static_cast<float>(s < 1e-100 ? 0.0 : d[c] / std::sqrt(s));
    return true;
}

static void writeLoop(int l, const LoopCurv& v, GeomProp* gp) {
    const size_t i = static_cast<size_t>(l);
    gp->kappa[i][1] = static_cast<float>(v.k2);
    gp->ratio[i] = static_cast<float>(v.ratio);
    gp->direction[i] = {v.direction[0], v.direction[1], v.direction[2]};
}

// Loop l followed by its edge neighbours: the loops across its edges (walked within 16 edges),
// leaving out loop 0, loops outside the table and the loops across marked edges. list has room
// for 1 + kShortWalk entries. Returns the walk's status.
static int edgeNeighbours(const MeshData& mesh, const unsigned char* emarks, int l, int* n,
                          int* list) {
    int corners[kShortWalk], nbrs[kShortWalk], edges[kShortWalk];
    int count = 0;
    *n = 0;
    const int status = polyGetLoopVrtx(mesh, l, kShortWalk, &count, nbrs, edges, corners);
    if (status != 0) return status;
    list[(*n)++] = l;
    for (int k = 0; k < count; k++) {
        const int other = nbrs[k];
        if (other <= 0 || other >= mesh.loop.num) continue;
        if (emarks != nullptr && emarks[edges[k]] != 0) continue;
        list[(*n)++] = other;
    }
    return 0;
}

// Whether the new magnitude n lies in the band that the old magnitude o and flatval f allow.
static bool withinBand(double o, double n, double f) {
    if (o > f) {
        const double m = f > 0.1 * o ? f : 0.1 * o;
        return o - m <= n && n <= o + m;
    }
    return n <= o + (f > 0.1 * f ? f : 0.1 * f);
}

// Passes over the loops 1 to num - 1 with the edge-neighbour mean; with `band` the new values
// are taken only within the band of withinBand. Returns 0 or the status of a failing walk.
static int smoothOverEdgeNeighbours(const MeshData& mesh, const PolygonProp& prop,
                                    const unsigned char* emarks, int passes, bool band,
                                    double flatval, GeomProp* gp) {
    int list[1 + kShortWalk];
    for (int pass = 0; pass < passes; pass++) {
        for (int l = 1; l < mesh.loop.num; l++) {
            int n = 0;
            const int status = edgeNeighbours(mesh, emarks, l, &n, list);
            if (status != 0) return status;
            LoopCurv v;
            if (!weightedMean(mesh, prop, *gp, n, list, &v)) continue;
            if (band) {
                const double o = std::fabs(gp->kappa[static_cast<size_t>(l)][1]);
                if (!withinBand(o, std::fabs(v.k2), flatval)) continue;
            }
            writeLoop(l, v, gp);
        }
    }
    return 0;
}

int poly2SmoothCurvatureProp(const MeshData& mesh, const PolygonProp& prop,
                             const unsigned char* emarks, double flatval, GeomProp* gp) {
    TraceFrame frame(kTraceCurvSmooth, "poly2SmoothCurvatureProp");
    int status = kCurvSmoothShortArrays;
    if (arraysFit(mesh, prop, *gp))
        status = smoothOverEdgeNeighbours(mesh, prop, emarks, kBandPasses, true, flatval, gp);
    if (status != 0) traceError(kTraceCurvSmooth, status);
    return status;
}

int poly2SmoothCurvatureProp2(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* emarks, GeomProp* gp) {
    TraceFrame frame(kTraceCurvSmooth, "poly2SmoothCurvatureProp2");
    int status = kCurvSmoothShortArrays;
    if (arraysFit(mesh, prop, *gp))
        status = smoothOverEdgeNeighbours(mesh, prop, emarks, kPlainPasses, false, 0.0, gp);
    if (status != 0) traceError(kTraceCurvSmooth, status);
    return status;
}

// Σ a(j) k2(j)² over the loops 1 and up in use.
static double curvatureEnergy(const MeshData& mesh, const PolygonProp& prop, const GeomProp& gp) {
    double e = 0.0;
    for (int l = 1; l < mesh.loop.num; l++) {
        if (mesh.loop.list[static_cast<size_t>(l)].flag == 0) continue;
        const double k2 = gp.kappa[static_cast<size_t>(l)][1];
        e += prop.area[static_cast<size_t>(l)] * k2 * k2;
    }
    return e;
}

// The rings of the loops 1 and up in loop order, kept from the first ring pass for the passes
// after it (the rings depend on the mesh and the marks only): items[start[l]..start[l + 1]) is the
// ring of loop l, empty for a loop not in use or whose ring query failed (a loop the passes leave
// alone either way). Kept only within kRingCacheShare entries per loop on average; past that the
// passes query the rings again.
namespace {
struct RingCache {
    std::vector<uint32_t> start;
    std::vector<int> items;
    bool complete = false;
    size_t budget = 0;
};
}  // namespace

static constexpr size_t kRingCacheShare = 12;

static void startRingCache(int nloop, RingCache* cache) {
    const size_t n = static_cast<size_t>(nloop > 0 ? nloop : 0);
    cache->budget = kRingCacheShare * n;
    if (n == 0 || cache->budget > std::numeric_limits<uint32_t>::max()) return;
    cache->start.assign(n + 1, 0);
    // Reserved at once (pages are only taken as the rings fill them) so that growing the list
    // never copies it.
    cache->items.reserve(cache->budget);
    cache->complete = true;
}

// Records the ring of loop l (l = 1, 2, ... in turn) of count entries.
static void keepRing(int l, int count, const int* list, RingCache* cache) {
    if (!cache->complete) return;
    const size_t li = static_cast<size_t>(l);
    if (cache->items.size() + static_cast<size_t>(count) > cache->budget) {
        cache->complete = false;
        cache->start = std::vector<uint32_t>();
        cache->items = std::vector<int>();
        return;
    }
    cache->items.insert(cache->items.end(), list, list + count);
    cache->start[li + 1] = static_cast<uint32_t>(cache->items.size());
}

int poly2SmoothCurvatureProp3(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* emarks, int nring, double threshold,
                              GeomProp* gp) {
    TraceFrame frame(kTraceCurvSmooth, "poly2SmoothCurvatureProp3");
    if (!arraysFit(mesh, prop, *gp)) {
        traceError(kTraceCurvSmooth, kCurvSmoothShortArrays);
        return kCurvSmoothShortArrays;
    }
    const int nloop = mesh.loop.num;
    std::vector<int> ring(static_cast<size_t>(nloop > 0 ? nloop : 1));
    LoopRingScratch scratch;
    polyInitLoopRingScratch(mesh, emarks, &scratch);
    RingCache cache;
    startRingCache(nloop, &cache);
    double e0 = 0.0;
    for (int pass = 0; pass < kRingPasses; pass++) {
        const bool cached = pass > 0 && cache.complete;
        for (int l = 1; l < nloop; l++) {
            const int* list = ring.data();
            int count = 0;
            if (cached) {
                const size_t li = static_cast<size_t>(l);
                list = cache.items.data() + cache.start[li];
                count = static_cast<int>(cache.start[li + 1] - cache.start[li]);
            } else {
                if (mesh.loop.list[static_cast<size_t>(l)].flag != 0 &&
                    polyGetLoopRingStamped(mesh, l, emarks, nring, nloop, &count, ring.data(),
                                           &scratch) != 0)
                    count = 0;
                if (pass == 0) keepRing(l, count, ring.data(), &cache);
            }
            if (count == 0) continue;
            LoopCurv v;
            if (weightedMean(mesh, prop, *gp, count, list, &v)) writeLoop(l, v, gp);
        }
        // With every ring kept, the query tables are no longer needed.
        if (pass == 0 && cache.complete) polyFreLoopRingScratch(&scratch);
        const double e = curvatureEnergy(mesh, prop, *gp);
        if (pass == 0) {
            e0 = e;
        } else {
            // Without energy after the first pass, the energy counts as having fallen to 0.
            const double fall = e0 > 0.0 ? e / e0 : 0.0;
            if (threshold * threshold > fall) break;
        }
    }
    return 0;
}
