#include "segment/kmeans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/records.h"
#include "mesh/loopgeom.h"
#include "mesh/regionmap.h"
#include "mesh/sharpedge.h"
#include "numerics/heap.h"
#include "numerics/polyset.h"
#include "numerics/polysrf.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceGrowFlat = 26889;
static constexpr int kTraceGrowProxy = 26820;
static constexpr int kTraceBlockFlat = 26659;
static constexpr int kTraceBlockProxy = 26652;

// The least zone width a growth key divides by.
static constexpr double kLeastZone = 1e-10;

using Vec3f = std::array<float, 3>;

enum class ProxyKind { Flat, Quadric, Flex };

// |ref - n|² for the unit normal n turned to the side of ref.
static double turnedDist2(const double ref[3], const Vec3f& nf) {
    double n[3] = {nf[0], nf[1], nf[2]};
    if (mathVecDot3(n, ref) < 0.0)
        for (double& v : n) v = -v;
    const double d[3] = {ref[0] - n[0], ref[1] - n[1], ref[2] - n[2]};
    return mathVecDot3(d, d);
}

static size_t sz(int n) {
    return static_cast<size_t>(std::max(0, n));
}

// The unit normal of a height field in local coordinates at (x, y); zero for a degree type
// outside 0 to 4, which has no normal.
static void heightNormal(const PolySrf& surf, const double uv[2], double n[3]) {
    const double* c = surf.coef;
    n[0] = n[1] = 0.0;
    n[2] = 1.0;
    switch (surf.type) {
        case 0:
            return;
        case 1:
            n[0] = -c[0];
            n[1] = -c[1];
            mathVecNormalize3(n);
            return;
        case 2:
            n[0] = -(2.0 * c[0] * uv[0] + c[1] * uv[1] + c[3]);
            n[1] = -(c[1] * uv[0] + 2.0 * c[2] * uv[1] + c[4]);
            mathVecNormalize3(n);
            return;
        case 3:
            pntsCalcPolySrfNorm3(uv, c, n);
            return;
        case 4:
            pntsCalcPolySrfNorm4(uv, c, n);
            return;
        default:
            n[2] = 0.0;
            return;
    }
}

namespace {

// One call of the growth iterations on a block: its inputs, the caller's arrays and the working
// state. Positions are list positions 0..k-1; labels are 1..nlabel.
struct Growth {
    ProxyKind kind;
    const MeshData& mesh;
    const PolygonProp& prop;
    const int* border;
    int k;
    const int* list;
    const Vec3f* centroid;  // null for the flat kind
    const Vec3f* normal;
    int nlabel;
    std::vector<int>& pos;  // loop -> list position + 1, 0 outside the block

    // Working state: flags, labels and errors per position (flex: labels only; its errors live
    // in the caller's array), the proxies the keys read (quadric: a copy; flex: the caller's).
    std::vector<unsigned char> flags{};
    std::vector<int> lab{};
    std::vector<double> err{};
    double* flexErr = nullptr;
    std::vector<PolyProxy> proxyCopy{};
    PolyProxy* prox = nullptr;
    FlexProxy* surfs = nullptr;

    // Per iteration.
    std::vector<int> seed{};  // position of each label's seed, -1 for none
    std::vector<std::array<double, 3>> mean{};
    std::vector<int> count{};
    std::vector<double> zone0{}, zone1{};
    std::vector<unsigned char> visited{};
    KeyHeap heap{};

    // The block's loops grouped by label, in list order: label L holds member positions
    // first[L] .. first[L + 1] - 1 of memLoop and memPos.
    std::vector<int> first{}, memLoop{}, memPos{};
    std::vector<double> dist{}, angle{};
};

// Marks the block's loops in pos on construction and clears them again on every return.
struct BlockMarks {
    std::vector<int>& pos;
    int k;
    const int* list;
    int marked = 0;
    ~BlockMarks() {
        for (int i = 0; i < marked; i++) pos[static_cast<size_t>(list[i])] = 0;
    }
};

}  // namespace

static bool isFlagged(const Growth& g, int L) {
    return L >= 1 && L <= g.nlabel && g.flags[static_cast<size_t>(L)] != 0;
}

// The seed of every flagged label, in one pass over the block: mean[L] is the plain mean of the
// normals of L's loops in list order and its seed the loop whose normal, turned to the mean's
// side, lies nearest the mean (the first in list order on equal distances), as
// srfitFindSeedIndex gives it label by label. A label without loops gets no seed.
static void findSeeds(Growth* g) {
    std::fill(g->seed.begin(), g->seed.end(), -1);
    std::fill(g->count.begin(), g->count.end(), 0);
    for (std::array<double, 3>& m : g->mean) m = {0.0, 0.0, 0.0};
    for (int i = 0; i < g->k; i++) {
        const int L = g->lab[static_cast<size_t>(i)];
        if (!isFlagged(*g, L)) continue;
        for (int d = 0; d < 3; d++) g->mean[static_cast<size_t>(L)][d] += g->normal[i][d];
        g->count[static_cast<size_t>(L)]++;
    }
    for (int L = 1; L <= g->nlabel; L++)
        if (g->count[static_cast<size_t>(L)] > 0)
            for (int d = 0; d < 3; d++)
                g->mean[static_cast<size_t>(L)][d] /= g->count[static_cast<size_t>(L)];
    std::vector<double> best(sz(g->nlabel + 1), 1e100);
    for (int i = 0; i < g->k; i++) {
        const size_t L = static_cast<size_t>(g->lab[static_cast<size_t>(i)]);
        if (!isFlagged(*g, static_cast<int>(L))) continue;
        const double d = turnedDist2(g->mean[L].data(), g->normal[i]);
        if (g->seed[L] < 0 || d < best[L]) {
            best[L] = d;
            g->seed[L] = i;
        }
    }
}

// The zone widths of the flagged labels from the centroids, the current labels and the proxies.
// The zone routine reads labels by list entry, so it gets the positions as its list.
static void findZones(Growth* g) {
    std::vector<int> positions(sz(g->k));
    for (int i = 0; i < g->k; i++) positions[static_cast<size_t>(i)] = i;
    srfitMultiRegionGrowGenProxyZone1(g->k, positions.data(), g->centroid, g->nlabel,
                                      g->flags.data(), g->prox, g->lab.data(), g->zone0.data(),
                                      g->zone1.data());
}

// The growth key of the block polygon at position p for label L. Returns false when it has none
// (flex: no foot point or no surface normal on L's surface).
static bool growthKey(const Growth& g, int p, int L, double* key) {
    const Vec3f& nJ = g.normal[p];
    if (g.kind == ProxyKind::Flat) {
        *key = turnedDist2(g.mean[static_cast<size_t>(L)].data(), nJ);
        return true;
    }
    const Vec3f& cf = g.centroid[p];
    const double c[3] = {cf[0], cf[1], cf[2]};
    double uv[2];
    double n[3];
    if (g.kind == ProxyKind::Quadric) {
        const PolyProxy& P = g.prox[L];
        const double d[3] = {c[0] - P.centre[0], c[1] - P.centre[1], c[2] - P.centre[2]};
        uv[0] = mathVecDot3(d, P.axis.axis0);
        uv[1] = mathVecDot3(d, P.axis.axis1);
        double local[3];
        heightNormal(P.surf, uv, local);
        for (int j = 0; j < 3; j++)
            n[j] = local[0] * P.axis.axis0[j] + local[1] * P.axis.axis1[j] +
                   local[2] * P.axis.axis2[j];
        mathVecNormalize3(n);
    } else {
        const FlexProxy& S = g.surfs[L];
        double foot[3];
        if (cagdProjPntBsfInit(S, c, uv, foot) != 0) return false;
        int nstatus = 0;
        if (cagdProjPntBsfNorm(S, c, uv, foot, n, &nstatus) != 0 || nstatus != 0) return false;
        mathVecNormalize3(n);
    }
    const double z0 = std::max(g.zone0[static_cast<size_t>(L)], kLeastZone);
    const double z1 = std::max(g.zone1[static_cast<size_t>(L)], kLeastZone);
    const double a = uv[0] / z0, b = uv[1] / z1;
    *key = (a * a + b * b) * turnedDist2(n, nJ);
    return true;
}

static void pushEntry(KeyHeap* h, int p, int L, double key) {
    if (h->count == static_cast<int>(h->items.size()))
        h->items.resize(std::max<size_t>(16, 2 * h->items.size()));
    h->items[static_cast<size_t>(h->count)] = KeyItem{p, L, key};
    h->count++;
    pntsHeapUp(h, h->count - 1);
}

static KeyItem popEntry(KeyHeap* h) {
    std::swap(h->items[0], h->items[static_cast<size_t>(h->count) - 1]);
    h->count--;
    pntsHeapDown(h, 0);
    return h->items[static_cast<size_t>(h->count)];
}

// Gives the block polygon at position p label L and queues its unvisited block neighbours across
// edges without a border flag. Returns 0 or the walk status (1, 2, 3).
static int takePolygon(Growth* g, int p, int L) {
    g->lab[static_cast<size_t>(p)] = L;
    g->visited[static_cast<size_t>(p)] = 1;
    g->count[static_cast<size_t>(L)]++;
    PolygonWalk w;
    const int status = srfitWalkPolygon(g->mesh, g->list[p], &w);
    if (status != 0) return status;
    for (int j = 0; j < w.count; j++) {
        const int q = w.nbr[j];
        if (q <= 0 || q >= g->mesh.loop.num) continue;
        const int pq = g->pos[static_cast<size_t>(q)] - 1;
        if (pq < 0 || g->visited[static_cast<size_t>(pq)] != 0 || g->border[w.edge[j]] != 0)
            continue;
        double key = 0.0;
        if (growthKey(*g, pq, L, &key)) pushEntry(&g->heap, pq, L, key);
    }
    return 0;
}

// Regrows every flagged label with a seed from it, best key first. Returns 0; the walk status of
// a polygon that cannot be walked; 3 when block loops stay unreached ("chknum=").
static int growLabels(Growth* g) {
    std::fill(g->visited.begin(), g->visited.end(), 0);
    std::fill(g->count.begin(), g->count.end(), 0);
    g->heap.count = 0;
    for (int L = 1; L <= g->nlabel; L++) {
        const int s = g->seed[static_cast<size_t>(L)];
        if (!isFlagged(*g, L) || s < 0) continue;
        const int status = takePolygon(g, s, L);
        if (status != 0) return status;
    }
    while (g->heap.count > 0) {
        const KeyItem item = popEntry(&g->heap);
        if (g->visited[static_cast<size_t>(item.id)] != 0) continue;
        const int status = takePolygon(g, item.id, item.id2);
        if (status != 0) return status;
    }
    int open = 0;
    for (unsigned char v : g->visited)
        if (v == 0) open++;
    traceInt("chknum=", open);
    return open > 0 ? 3 : 0;
}

// Groups the block's positions by their current label (flagged labels only), in list order.
static void groupByLabel(Growth* g) {
    const size_t nl = sz(g->nlabel + 2);
    g->first.assign(nl, 0);
    for (int i = 0; i < g->k; i++) {
        const int L = g->lab[static_cast<size_t>(i)];
        if (isFlagged(*g, L)) g->first[static_cast<size_t>(L) + 1]++;
    }
    for (size_t L = 1; L < nl; L++) g->first[L] += g->first[L - 1];
    std::vector<int> fill(g->first.begin(), g->first.end());
    g->memLoop.assign(sz(g->first[nl - 1]), 0);
    g->memPos.assign(sz(g->first[nl - 1]), 0);
    for (int i = 0; i < g->k; i++) {
        const int L = g->lab[static_cast<size_t>(i)];
        if (!isFlagged(*g, L)) continue;
        const size_t at = static_cast<size_t>(fill[static_cast<size_t>(L)]++);
        g->memLoop[at] = g->list[i];
        g->memPos[at] = i;
    }
}

static int memberCount(const Growth& g, int L) {
    return g.first[static_cast<size_t>(L) + 1] - g.first[static_cast<size_t>(L)];
}

static const int* memberLoops(const Growth& g, int L) {
    return g.memLoop.data() + g.first[static_cast<size_t>(L)];
}

// Scratch distance and angle arrays for n measured loops; angles start below 0 so that loops
// the measurement gives no value (not triangles) can be told apart.
static void clearMeasure(Growth* g, int n) {
    g->dist.assign(sz(n), 0.0);
    g->angle.assign(sz(n), -1.0);
}

// The error of the block polygon at position p, in the working array or (flex) the caller's.
static double& errorAt(Growth* g, int p) {
    if (g->kind == ProxyKind::Flex) return g->flexErr[g->list[p]];
    return g->err[static_cast<size_t>(p)];
}

// Stores area × angle² for every measured member of label L.
static void storeErrors(Growth* g, int L) {
    const int n = memberCount(*g, L);
    const int f = g->first[static_cast<size_t>(L)];
    for (int j = 0; j < n; j++) {
        const double a = g->angle[static_cast<size_t>(j)];
        if (a < 0.0) continue;
        const int p = g->memPos[static_cast<size_t>(f + j)];
        const double area = g->prop.area[static_cast<size_t>(g->list[p])];
        errorAt(g, p) = area * a * a;
    }
}

// The flat proxy of every flagged label on its loops, each measured when mea is set. Returns 0
// or the status of the first failing flat fit.
static int refitFlat(Growth* g, bool measure) {
    for (int L = 1; L <= g->nlabel; L++) {
        if (!isFlagged(*g, L)) continue;
        const int n = memberCount(*g, L);
        FlatProxy fp{};
        const int status = srfitCalcFlatSrf(g->mesh, n, memberLoops(*g, L), fp.centre, &fp.axis);
        if (status != 0) return status;
        if (!measure) continue;
        clearMeasure(g, n);
        if (srfitCalcErrorFlatSrf(g->mesh, g->prop, n, memberLoops(*g, L), fp.centre, fp.axis,
                                  g->dist.data(), g->angle.data()) == 0)
            storeErrors(g, L);
    }
    return 0;
}

// Whether label L is flagged and not empty and its quadric proxy, started from its current one,
// refits into *np.
static bool refitQuadricOf(const Growth& g, int L, PolyProxy* np) {
    if (!isFlagged(g, L)) return false;
    const int n = memberCount(g, L);
    if (n <= 0) return false;
    *np = g.prox[L];
    double resid = 0.0;
    return srfitCalcPolySetSrf2(g.mesh, n, memberLoops(g, L), np->centre, &np->axis, &np->surf,
                                &resid) == 0;
}

// The quadric proxy of every flagged label refitted and measured; a label whose fit or
// measurement fails keeps its proxy and errors.
static void refitQuadric(Growth* g) {
    for (int L = 1; L <= g->nlabel; L++) {
        const int n = memberCount(*g, L);
        PolyProxy np{};
        if (!refitQuadricOf(*g, L, &np)) continue;
        clearMeasure(g, n);
        if (srfitCalcErrorPolySetSrf(g->mesh, g->prop, n, memberLoops(*g, L), np.centre, np.axis,
                                     np.surf, g->dist.data(), g->angle.data()) != 0)
            continue;
        storeErrors(g, L);
        g->prox[L] = np;
    }
}

// The quadric and biquadratic flex proxy of every flagged label refitted and measured; a label
// whose fits or measurement fail keeps its proxy, surface and errors.
static void refitFlex(Growth* g) {
    for (int L = 1; L <= g->nlabel; L++) {
        const int n = memberCount(*g, L);
        PolyProxy np{};
        if (!refitQuadricOf(*g, L, &np)) continue;
        FlexProxy scratch{};
        int made = 0;
        const int status = srfitCalcSecondFlexSurf(g->mesh, n, memberLoops(*g, L), np.centre,
                                                   np.axis, np.surf, &made, &scratch);
        if (status == 0 && made == 1) {
            clearMeasure(g, n);
            if (srfitCalcErrorFlexSurf(g->mesh, g->prop, n, memberLoops(*g, L), scratch,
                                       g->dist.data(), g->angle.data()) == 0) {
                storeErrors(g, L);
                g->prox[L] = np;
                cagdFreBsf(&g->surfs[L]);
                g->surfs[L] = std::move(scratch);
                scratch = FlexProxy{};
            }
        }
        cagdFreBsf(&scratch);
    }
}

static double blockTotal(Growth* g) {
    double total = 0.0;
    for (int i = 0; i < g->k; i++) total += errorAt(g, i);
    return total;
}

// Writes the working flags, labels, errors and (quadric) proxies into the caller's arrays.
static void keepWorking(Growth* g, unsigned char* flags, PolyProxy* proxies, int* labelOf,
                        double* err) {
    std::copy(g->flags.begin(), g->flags.end(), flags);
    for (int i = 0; i < g->k; i++) {
        labelOf[g->list[i]] = g->lab[static_cast<size_t>(i)];
        err[g->list[i]] = g->err[static_cast<size_t>(i)];
    }
    if (g->kind == ProxyKind::Quadric) std::copy(g->proxyCopy.begin(), g->proxyCopy.end(), proxies);
}

// The iterations of all three kinds (see the header) under the trace frame of the kind's routine,
// with the membership array pos (one int per loop, all 0) lent by the caller and left all 0
// again.
static int growBlock(ProxyKind kind, const MeshData& mesh, const PolygonProp& prop,
                     const int* border, int k, const int* list, const Vec3f* centroid,
                     const Vec3f* normal, int niter, int nlabel, unsigned char* flags,
                     PolyProxy* proxies, FlexProxy* surfaces, int* labelOf, double* err,
                     std::vector<int>* pos) {
    const int trace = kind == ProxyKind::Flat ? kTraceGrowFlat : kTraceGrowProxy;
    TraceFrame frame(trace, kind == ProxyKind::Flat      ? "srfitMultiRegionGrowFlatSrfProxyOpt"
                            : kind == ProxyKind::Quadric ? "srfitMultiRegionGrowPolySrfProxyOpt"
                                                         : "srfitMultiRegionGrowFlexSrfProxy");
    k = std::max(0, k);
    nlabel = std::max(0, nlabel);
    BlockMarks marks{*pos, k, list};
    for (int i = 0; i < k; i++) {
        const int l = list[i];
        if (l <= 0 || l >= mesh.loop.num || (*pos)[static_cast<size_t>(l)] != 0) {
            traceError(trace, 1);
            return 1;
        }
        (*pos)[static_cast<size_t>(l)] = i + 1;
        marks.marked = i + 1;
    }
    Growth g{kind, mesh, prop, border, k, list, centroid, normal, nlabel, *pos};
    g.flags.assign(flags, flags + nlabel + 1);
    int numseg = 0;
    for (int L = 1; L <= nlabel; L++)
        if (flags[L] != 0) numseg++;
    traceInt("numseg=", numseg);
    g.lab.resize(sz(k));
    g.err.resize(sz(k));
    for (int i = 0; i < k; i++) {
        g.lab[static_cast<size_t>(i)] = labelOf[list[i]];
        g.err[static_cast<size_t>(i)] = err[list[i]];
    }
    if (kind == ProxyKind::Quadric) {
        g.proxyCopy.assign(proxies, proxies + nlabel + 1);
        g.prox = g.proxyCopy.data();
    } else {
        g.prox = proxies;
        g.surfs = surfaces;
        g.flexErr = err;
    }
    g.seed.assign(sz(nlabel + 1), -1);
    g.mean.assign(sz(nlabel + 1), {0.0, 0.0, 0.0});
    g.count.assign(sz(nlabel + 1), 0);
    g.zone0.assign(sz(nlabel + 1), 0.0);
    g.zone1.assign(sz(nlabel + 1), 0.0);
    g.visited.assign(sz(k), 0);
    g.heap.items.resize(3 * sz(k) + 16);

    if (kind == ProxyKind::Flat) {
        groupByLabel(&g);
        const int status = refitFlat(&g, false);
        if (status != 0) {
            traceError(trace, status);
            return status;
        }
    }
    if (kind == ProxyKind::Flex) traceReal("init_ErrorMetric=", blockTotal(&g));

    double best = 1e100;
    for (int it = 0; it < niter; it++) {
        findSeeds(&g);
        if (kind != ProxyKind::Flat) findZones(&g);
        int status = growLabels(&g);
        if (kind == ProxyKind::Flex)
            for (int i = 0; i < k; i++) labelOf[list[i]] = g.lab[static_cast<size_t>(i)];
        if (status != 0) {
            traceError(trace, status);
            return status;
        }
        int nsum = 0;
        for (int L = 1; L <= nlabel; L++)
            if (g.flags[static_cast<size_t>(L)] != 0) nsum += g.count[static_cast<size_t>(L)];
        traceInt("nsum=", nsum);
        if (kind == ProxyKind::Flex && it == niter - 1) return 0;

        groupByLabel(&g);
        if (kind == ProxyKind::Flat) {
            status = refitFlat(&g, true);
            if (status != 0) {
                traceError(trace, status);
                return status;
            }
        } else if (kind == ProxyKind::Quadric) {
            refitQuadric(&g);
        } else {
            refitFlex(&g);
        }
        const double total = blockTotal(&g);
        traceReal("NewErrorMetric=", total);
        if (kind != ProxyKind::Flex && total < best) {
            keepWorking(&g, flags, proxies, labelOf, err);
            best = total;
        }
    }
    return 0;
}

int srfitMultiRegionGrowFlatSrfProxyOpt(const MeshData& mesh, const PolygonProp& prop,
                                        const int* borderFlags, int k, const int* list,
                                        const std::array<float, 3>* normal, int niter, int nlabel,
                                        unsigned char* flags, int* labelOf, double* err) {
    std::vector<int> pos(sz(mesh.loop.num), 0);
    return growBlock(ProxyKind::Flat, mesh, prop, borderFlags, k, list, nullptr, normal, niter,
                     nlabel, flags, nullptr, nullptr, labelOf, err, &pos);
}

int srfitMultiRegionGrowPolySrfProxyOpt(const MeshData& mesh, const PolygonProp& prop,
                                        const int* borderFlags, int k, const int* list,
                                        const std::array<float, 3>* centroid,
                                        const std::array<float, 3>* normal, int niter, int nlabel,
                                        unsigned char* flags, PolyProxy* proxies, int* labelOf,
                                        double* err) {
    std::vector<int> pos(sz(mesh.loop.num), 0);
    return growBlock(ProxyKind::Quadric, mesh, prop, borderFlags, k, list, centroid, normal, niter,
                     nlabel, flags, proxies, nullptr, labelOf, err, &pos);
}

int srfitMultiRegionGrowFlexSrfProxy(const MeshData& mesh, const PolygonProp& prop,
                                     const int* borderFlags, int k, const int* list,
                                     const std::array<float, 3>* centroid,
                                     const std::array<float, 3>* normal, int niter, int nlabel,
                                     unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                     int* labelOf, double* err) {
    std::vector<int> pos(sz(mesh.loop.num), 0);
    return growBlock(ProxyKind::Flex, mesh, prop, borderFlags, k, list, centroid, normal, niter,
                     nlabel, flags, proxies, surfaces, labelOf, err, &pos);
}

namespace {

// One call of a block driver: its inputs, the caller's arrays and the scratch shared by all
// blocks (arrays over the loops or regions are allocated once per call, not per block).
struct Refinement {
    ProxyKind kind;
    const MeshData& mesh;
    const PolygonProp& prop;
    const int* border;
    int niter;
    int nregion;
    unsigned char* regionFlags;
    PolyProxy* proxies;
    FlexProxy* surfaces;
    int* regionOf;
    double* err;

    std::vector<int> pos{};      // block membership lent to the growth, one int per loop
    std::vector<int> label{};    // local label of each loop of the current block
    std::vector<double> nerr{};  // new errors of the current block (flat, quadric)
    std::vector<int> localOf{};  // local number of each region in the current block
    std::vector<int> present{};  // the regions of the current block, ascending
    std::vector<Vec3f> centroid{}, normal{};
};

}  // namespace

// Gives every loop of the block its new region from its local label and (flat, quadric) its new
// error, and copies the local flags to the regions' flags.
static void takeOverBlock(Refinement* r, int k, const int* list,
                          const std::vector<unsigned char>& lflags) {
    const int len = static_cast<int>(r->present.size());
    for (int i = 0; i < k; i++) {
        const int l = list[i];
        const int L = r->label[static_cast<size_t>(l)];
        if (L >= 1 && L <= len) r->regionOf[l] = r->present[static_cast<size_t>(L) - 1];
        if (r->kind != ProxyKind::Flex) r->err[l] = r->nerr[static_cast<size_t>(l)];
    }
    for (int L = 1; L <= len; L++)
        r->regionFlags[r->present[static_cast<size_t>(L) - 1]] = lflags[static_cast<size_t>(L)];
}

// Runs the growth of the driver's kind on a block of several regions and takes its outcome over
// as the kind prescribes. Returns 0 or the growth's status (nothing taken over).
static int refineBlock(Refinement* r, int k, const int* list) {
    const int len = static_cast<int>(r->present.size());
    std::vector<unsigned char> lflags(sz(len + 1), 1);
    lflags[0] = 0;
    for (int i = 0; i < k; i++) {
        const int l = list[i];
        const int region = r->regionOf[l];
        r->label[static_cast<size_t>(l)] = region > 0 ? r->localOf[static_cast<size_t>(region)] : 0;
    }
    std::vector<PolyProxy> lproxy;
    if (r->kind != ProxyKind::Flat) {
        lproxy.assign(sz(len + 1), PolyProxy{});
        for (int L = 1; L <= len; L++)
            lproxy[static_cast<size_t>(L)] = r->proxies[r->present[static_cast<size_t>(L) - 1]];
    }
    if (r->kind == ProxyKind::Flex) {
        std::vector<FlexProxy> lsurf(sz(len + 1));
        for (int L = 1; L <= len; L++)
            cagdCopyBsf(r->surfaces[r->present[static_cast<size_t>(L) - 1]],
                        &lsurf[static_cast<size_t>(L)]);
        const int status =
            growBlock(ProxyKind::Flex, r->mesh, r->prop, r->border, k, list, r->centroid.data(),
                      r->normal.data(), r->niter, len, lflags.data(), lproxy.data(), lsurf.data(),
                      r->label.data(), r->err, &r->pos);
        if (status == 0) {
            takeOverBlock(r, k, list, lflags);
            for (int L = 1; L <= len; L++) {
                const int region = r->present[static_cast<size_t>(L) - 1];
                r->proxies[region] = lproxy[static_cast<size_t>(L)];
                cagdFreBsf(&r->surfaces[region]);
                cagdCopyBsf(lsurf[static_cast<size_t>(L)], &r->surfaces[region]);
            }
        }
        for (FlexProxy& s : lsurf) cagdFreBsf(&s);
        return status;
    }

    double sum = 0.0;
    for (int i = 0; i < k; i++) {
        sum += r->err[list[i]];
        r->nerr[static_cast<size_t>(list[i])] = r->err[list[i]];
    }
    traceReal("init_ErrorMetric=", sum);
    const int status = growBlock(r->kind, r->mesh, r->prop, r->border, k, list,
                                 r->kind == ProxyKind::Flat ? nullptr : r->centroid.data(),
                                 r->normal.data(), r->niter, len, lflags.data(), lproxy.data(),
                                 nullptr, r->label.data(), r->nerr.data(), &r->pos);
    if (status != 0) return status;
    double total = 0.0;
    for (int i = 0; i < k; i++) total += r->nerr[static_cast<size_t>(list[i])];
    traceReal("last_ErrorMetric=", total);
    if (total < sum) {
        takeOverBlock(r, k, list, lflags);
        if (r->kind == ProxyKind::Quadric)
            for (int L = 1; L <= len; L++)
                r->proxies[r->present[static_cast<size_t>(L) - 1]] = lproxy[static_cast<size_t>(L)];
    }
    return 0;
}

// One block: centroids and normals of its loops, its regions numbered locally ("numsect="), then
// nothing (no region), the one region taking every loop, or the growth. Returns 0, the status of
// a failing corner centre or of the growth.
static int processBlock(Refinement* r, int k, const int* list) {
    r->centroid.resize(sz(k));
    r->normal.resize(sz(k));
    for (int i = 0; i < k; i++) {
        int ncorner = 0;
        double c[3];
        const int status = polyCalcLoopCenter(r->mesh, list[i], &ncorner, c);
        if (status != 0) return status;
        r->centroid[static_cast<size_t>(i)] = {static_cast<float>(c[0]), static_cast<float>(c[1]),
                                               static_cast<float>(c[2])};
        r->normal[static_cast<size_t>(i)] = r->prop.normal[static_cast<size_t>(list[i])];
    }
    r->present.clear();
    for (int i = 0; i < k; i++) {
        const int region = r->regionOf[list[i]];
        if (region <= 0 || r->localOf[static_cast<size_t>(region)] != 0) continue;
        r->localOf[static_cast<size_t>(region)] = -1;
        r->present.push_back(region);
    }
    std::sort(r->present.begin(), r->present.end());
    const int len = static_cast<int>(r->present.size());
    for (int L = 1; L <= len; L++) r->localOf[static_cast<size_t>(r->present[L - 1])] = L;
    traceInt("numsect=", len);

    int status = 0;
    if (len == 1) {
        for (int i = 0; i < k; i++) r->regionOf[list[i]] = r->present[0];
        r->regionFlags[r->present[0]] = 1;
    } else if (len >= 2) {
        status = refineBlock(r, k, list);
    }
    for (int region : r->present) r->localOf[static_cast<size_t>(region)] = 0;
    return status;
}

// Sets the flag of every region that owns a polygon of loops 1..npoly-1, clearing the others.
static void flagOwningRegions(Refinement* r) {
    std::fill(r->regionFlags, r->regionFlags + r->nregion + 1, 0);
    for (int l = 1; l < r->mesh.loop.num; l++)
        if (r->regionOf[l] > 0) r->regionFlags[r->regionOf[l]] = 1;
}

// The common course of the three block drivers (see the header).
static int refineByBlocks(Refinement* r, int trace) {
    const int npoly = r->mesh.loop.num;
    if (r->nregion < 0) {
        traceError(trace, 2);
        return 2;
    }
    for (int l = 1; l < npoly; l++)
        if (r->regionOf[l] < 0 || r->regionOf[l] > r->nregion) {
            traceError(trace, 2);
            return 2;
        }
    std::vector<unsigned char> bflags(sz(r->nregion + 1), 0);
    std::vector<int> bmap(sz(npoly), 0);
    int nblock = 0;
    int status =
        srfitGenBlock2(r->mesh, r->border, r->nregion + 1, &nblock, bflags.data(), bmap.data());
    if (status != 0) {
        traceError(trace, status);
        return status;
    }
    traceInt("numblock=", nblock);
    PolygonSet set;
    srfitInitPolygonSet(&set);
    status = srfitGenPolygonSet(npoly, nblock, bmap.data(), &set);
    if (status != 0) {
        srfitFrePolygonSet(&set);
        traceError(trace, status);
        return status;
    }
    std::fill(r->regionFlags, r->regionFlags + r->nregion + 1, 0);
    r->pos.assign(sz(npoly), 0);
    r->label.assign(sz(npoly), 0);
    if (r->kind != ProxyKind::Flex) r->nerr.assign(sz(npoly), 0.0);
    r->localOf.assign(sz(r->nregion + 1), 0);
    for (int b = 1; b <= nblock && status == 0; b++) {
        if (bflags[static_cast<size_t>(b)] == 0) continue;
        const int k = set.count[static_cast<size_t>(b)];
        status = processBlock(r, k, set.list.data() + set.start[static_cast<size_t>(b)]);
    }
    srfitFrePolygonSet(&set);
    // The flags follow the map on every path once they were cleared, also after a failing block.
    flagOwningRegions(r);
    if (status != 0) traceError(trace, status);
    return status;
}

int srfitKmeansRegionFlatSurf(const MeshData& mesh, const PolygonProp& prop, const int* borderFlags,
                              int niter, int nregion, unsigned char* regionFlags, int* regionOf,
                              double* err) {
    TraceFrame trace(kTraceBlockFlat, "srfitKmeansRegionFlatSurf");
    Refinement r{ProxyKind::Flat, mesh,    prop,    borderFlags, niter, nregion,
                 regionFlags,     nullptr, nullptr, regionOf,    err};
    return refineByBlocks(&r, kTraceBlockFlat);
}

int srfitKmeansRegionPolySurf(const MeshData& mesh, const PolygonProp& prop, const int* borderFlags,
                              int niter, int nregion, unsigned char* regionFlags,
                              PolyProxy* proxies, int* regionOf, double* err) {
    TraceFrame trace(kTraceBlockProxy, "srfitKmeansRegionPolySurf");
    Refinement r{ProxyKind::Quadric, mesh,    prop,    borderFlags, niter, nregion,
                 regionFlags,        proxies, nullptr, regionOf,    err};
    return refineByBlocks(&r, kTraceBlockProxy);
}

int srfitKmeansRegionFlexSurf(const MeshData& mesh, const PolygonProp& prop, const int* borderFlags,
                              int niter, int nregion, unsigned char* regionFlags,
                              PolyProxy* proxies, FlexProxy* surfaces, int* regionOf, double* err) {
    TraceFrame trace(kTraceBlockProxy, "srfitKmeansRegionFlexSurf");
    Refinement r{ProxyKind::Flex, mesh,    prop,     borderFlags, niter, nregion,
                 regionFlags,     proxies, surfaces, regionOf,    err};
    return refineByBlocks(&r, kTraceBlockProxy);
}
