/*
 * Decides which regions are null and then builds the base map. superGenNewRegion groups the
 * polygons by region and derives each live region's area and mean absolute curvedness. It then
 * runs the three null passes of superExtraNullRegion and hands their marks to the base-map steps
 * in order. A region is null when it has fewer than eight polygons or no surface flag, or when its
 * area-to-curvedness ratio is below that of each live neighbour; the third pass revives a flagged
 * null region that a refill from the kept regions cannot fully reach. The refill grows kept
 * regions into blank polygons through a min-heap keyed by centroid distance to the region's
 * surface, within its widened parameter box, sharing projections through a memo keyed by polygon
 * and region.
 */
#include "merge/newregion.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "bspline/project.h"
#include "merge/basemap.h"
#include "mesh/curvprop.h"
#include "numerics/heap.h"
#include "numerics/index.h"
#include "numerics/polyset.h"
#include "numerics/sort.h"
#include "runtime/progress.h"
#include "runtime/trace.h"

namespace {

constexpr int kTraceGenNewRegion = 30205;
constexpr int kTraceMapNewRegion = 30221;
constexpr int kTraceExtraNull = 30268;
constexpr int kTraceFindNull1 = 30226;
constexpr int kTraceFindNull2 = 30226;
constexpr int kTraceFindNull3 = 30221;
constexpr int kTraceFill = 29820;
constexpr int kTraceZone = 26828;

// A live region with fewer polygons than this is null in the first pass.
constexpr int kMinNullPolygons = 8;

// Bounds-checks l before reading the flag, so neighbour indices from an edge walk that are 0 or
// past the last loop count as not live.
bool loopLive(const MeshData& mesh, int l) {
    return l >= 1 && l < mesh.loop.num && mesh.loop.list[at(l)].flag != 0;
}

// The parameter box of a region's surface widened by d x span at both ends; valid 0 when the
// surface has no usable breakpoints.
struct ParamBox {
    int valid;
    double u0, u1, v0, v1;
};

// Reads the first and last breakpoint in each direction; the checks on degrees, segment counts and
// array sizes keep those reads in range, and an invalid box makes every candidate against that
// region fail. Example: u breakpoints 0..2 with d = 0.5 give u0 = -1 and u1 = 3.
ParamBox widenedBox(const Bsf& s, double d) {
    ParamBox b{0, 0.0, 0.0, 0.0, 0.0};
    if (s.mu <= 0 || s.mv <= 0 || s.nsgmu <= 0 || s.nsgmv <= 0 || s.brku.size() < at(s.nsgmu) + 1 ||
        s.brkv.size() < at(s.nsgmv) + 1)
        return b;
    const double ua = s.brku[0], ub = s.brku[at(s.nsgmu)];
    const double va = s.brkv[0], vb = s.brkv[at(s.nsgmv)];
    b.valid = 1;
    b.u0 = ua - d * (ub - ua);
    b.u1 = ub + d * (ub - ua);
    b.v0 = va - d * (vb - va);
    b.v1 = vb + d * (vb - va);
    return b;
}

// The projection of the centroid of polygon n onto the surface of region o, from the memo or
// computed (cagdProjPntBsfInit, then cagdProjPntBsf) and stored.
const SurfProxyMemo::Entry& projectCentroid(const PolygonProp& prop, const Bsf& s, int numregion,
                                            int n, int o, SurfProxyMemo* memo) {
    // The key is unique for o in 0..numregion, since o stays below the multiplier numregion + 1;
    // 64-bit arithmetic keeps the product from overflowing int. Example: numregion 9, n 3, o 4
    // gives key 34.
    const long long key = static_cast<long long>(n) * (static_cast<long long>(numregion) + 1) + o;
    auto found = memo->entries.find(key);
    if (found != memo->entries.end()) {
        // saved counts memo hits and made counts fresh projections.
        memo->saved++;
        return found->second;
    }
    memo->made++;
    SurfProxyMemo::Entry e{0, {0.0, 0.0}, 0.0};
    const std::array<float, 3>& c = prop.center[at(n)];
    const double p[3] = {c[0], c[1], c[2]};
    double foot[3];
    e.status = cagdProjPntBsfInit(s, p, e.uv, foot);
    // The second projection starts from the parameters of the first. A failure of either leaves
    // its status and dist 0 in the entry, and that failure is memoised too, so the same pair is
    // not projected again.
    if (e.status == 0) e.status = cagdProjPntBsf(s, p, e.uv, foot);
    if (e.status == 0) {
        double d2 = 0.0;
        for (int k = 0; k < 3; k++) d2 += (p[k] - foot[k]) * (p[k] - foot[k]);
        e.dist = d2 <= 1e-100 ? 0.0 : std::sqrt(d2);
    }
    return memo->entries.emplace(key, e).first->second;
}

// Everything a fill needs to measure a candidate.
struct FillContext {
    const PolygonProp* prop;
    const PolyProxy* proxy;
    const Bsf* surf;
    int numregion;
    // Largest centroid-to-surface distance a candidate may have.
    double maxdist;
    std::vector<ParamBox> box;
    // Per-region zone widths along the proxy's first two axes, from superCalcSurfProxyZone.
    std::vector<double> zoneU, zoneV;
    // Never null: the fill points it at a local memo when the caller gives none.
    SurfProxyMemo* memo;
};

// Measures polygon n against region o: true with its key when the projection succeeded, lies in
// the widened box and within maxdist.
bool measureCandidate(FillContext& fc, int n, int o, double* key) {
    const ParamBox& b = fc.box[at(o)];
    if (!b.valid) return false;
    const SurfProxyMemo::Entry& e =
        projectCentroid(*fc.prop, fc.surf[o], fc.numregion, n, o, fc.memo);
    if (e.status != 0) return false;
    const double u = e.uv[0], v = e.uv[1];
    // The box test uses the foot's surface parameters and is written as a negation, so NaN
    // parameters fail it; the distance test below works the same way.
    if (!(u >= b.u0 && u <= b.u1 && v >= b.v0 && v <= b.v1)) return false;
    if (!(e.dist <= fc.maxdist)) return false;
    const double zu = fc.zoneU[at(o)], zv = fc.zoneV[at(o)];
    // Without usable zone widths or a present proxy the key is the distance alone. Otherwise the
    // distance is scaled by the squared parameters in units of the zone widths, so a foot at u = v
    // = 0 gets key 0. Example: dist 0.2, u = 1, zu = 2, v = 0 gives 0.2 × 0.25 = 0.05.
    if (zu <= 1e-10 || zv <= 1e-10 || fc.proxy[o].present == 0) {
        *key = e.dist;
    } else {
        *key = e.dist * ((u / zu) * (u / zu) + (v / zv) * (v / zv));
    }
    return true;
}

// Pushes an item, checking the room of the heap.
bool pushItem(KeyHeap* heap, int id, int id2, double key) {
    // Refuses the push once count reaches the preallocated size instead of growing the vector.
    if (heap->count >= static_cast<int>(heap->items.size())) return false;
    heap->items[at(heap->count)] = KeyItem{id, id2, key};
    heap->count++;
    pntsHeapUp(heap, heap->count - 1);
    return true;
}

// The number of live polygons 1..nloop - 1 whose map entry is 0.
int countBlank(const MeshData& mesh, const int* map) {
    int n = 0;
    for (int l = 1; l < mesh.loop.num; l++)
        if (mesh.loop.list[at(l)].flag != 0 && map[l] == 0) n++;
    return n;
}

int countFlags(int n, const uint8_t* flags) {
    int c = 0;
    for (int i = 1; i <= n; i++)
        if (flags[i]) c++;
    return c;
}

}  // namespace

// Area per unit of mean curvedness. A region whose curvedness is at most 1e-100 gets 1e100, so it
// ranks above any curved neighbour. Example: area 4 and curvedness 0.5 give 8.
double superRegionRatio(double area, double curv) {
    return curv <= 1e-100 ? 1e100 : area / curv;
}

// A kept region's zone width along an axis is twice the mean absolute offset of its live polygons'
// centroids from the proxy centre along that proxy axis. Example: offsets 1 and -3 along the first
// axis give zoneU = 4. Always returns 0.
int superCalcSurfProxyZone(const MeshData& mesh, const std::array<float, 3>* centroid,
                           int numregion, const uint8_t* keep, const PolyProxy* proxy,
                           const int* workmap, double* zoneU, double* zoneV) {
    TraceFrame frame(kTraceZone, "superCalcSurfProxyZone");
    std::vector<int> count(at(numregion) + 1, 0);
    for (int r = 0; r <= numregion; r++) zoneU[r] = zoneV[r] = 0.0;
    for (int l = 1; l < mesh.loop.num; l++) {
        if (mesh.loop.list[at(l)].flag == 0) continue;
        const int r = workmap[l];
        if (r < 1 || r > numregion || !keep[r]) continue;
        const PolyProxy& px = proxy[r];
        double d[3];
        for (int k = 0; k < 3; k++) d[k] = centroid[l][at(k)] - px.centre[k];
        zoneU[r] +=
            std::fabs(d[0] * px.axis.axis0[0] + d[1] * px.axis.axis0[1] + d[2] * px.axis.axis0[2]);
        zoneV[r] +=
            std::fabs(d[0] * px.axis.axis1[0] + d[1] * px.axis.axis1[1] + d[2] * px.axis.axis1[2]);
        count[at(r)]++;
    }
    // Entry 0 and regions with no counted polygon stay 0, which sends measureCandidate to the
    // plain-distance key.
    for (int r = 1; r <= numregion; r++) {
        if (count[at(r)] == 0) continue;
        zoneU[r] = 2.0 * zoneU[r] / count[at(r)];
        zoneV[r] = 2.0 * zoneV[r] / count[at(r)];
    }
    return 0;
}

int superFillBlankRegionSurfProxy(const MeshData& mesh, const PolygonProp& prop,
                                  const int* edgeflag, double maxdist, double expandrate,
                                  int numregion, const uint8_t* keep, const PolyProxy* proxy,
                                  const Bsf* surf, int* workmap, SurfProxyMemo* memo) {
    TraceFrame frame(kTraceFill, "superFillBlankRegionSurfProxy");
    const int nloop = mesh.loop.num;
    // Every measured polygon's centroid is read from center, so it must hold one entry per loop.
    if (prop.center.size() < at(nloop)) {
        traceError(kTraceFill, kStatusNewRegionArgs);
        return kStatusNewRegionArgs;
    }
    SurfProxyMemo local;
    FillContext fc{&prop, proxy, surf, numregion, maxdist, {}, {}, {}, memo ? memo : &local};

    // Widened boxes and zone widths of the kept regions.
    const double d = (std::sqrt(expandrate) - 1.0) * 0.5;
    // d = (sqrt(expandrate) - 1) / 2 widens each span by the factor sqrt(expandrate), so the box's
    // parameter area grows by expandrate. Example: expandrate 4 gives d = 0.5, and a span of 2
    // becomes 4. Regions not kept keep an invalid box.
    fc.box.assign(at(numregion) + 1, ParamBox{0, 0.0, 0.0, 0.0, 0.0});
    for (int r = 1; r <= numregion; r++)
        if (keep[r]) fc.box[at(r)] = widenedBox(surf[r], d);
    fc.zoneU.assign(at(numregion) + 1, 0.0);
    fc.zoneV.assign(at(numregion) + 1, 0.0);
    // The zones read the work map as it stands on entry, before any polygon is filled.
    superCalcSurfProxyZone(mesh, prop.center.data(), numregion, keep, proxy, workmap,
                           fc.zoneU.data(), fc.zoneV.data());

    // Walk the ring of every blank polygon once, before anything is filled: a broken polygon
    // leaves the work map unchanged, and the growth reads only these rings.
    std::vector<int> first(at(nloop) + 1, 0);
    std::vector<int> ringEdge, ringNbr;
    // first is a prefix index: loop t's ring entries occupy first[t] to first[t + 1] - 1. The
    // range is empty for loop 0, for dead loops and for polygons already mapped, so only blank
    // live polygons have rings.
    for (int t = 0; t < nloop; t++) {
        first[at(t) + 1] = first[at(t)];
        if (t == 0 || mesh.loop.list[at(t)].flag == 0 || workmap[t] != 0) continue;
        PolygonWalk w;
        const int st = srfitWalkPolygon(mesh, t, &w);
        if (st != 0) {
            traceError(kTraceFill, st);
            return st;
        }
        for (int k = 0; k < w.count; k++) {
            ringEdge.push_back(w.edge[k]);
            ringNbr.push_back(w.nbr[k]);
        }
        first[at(t) + 1] = static_cast<int>(ringEdge.size());
    }

    // Every push comes through a distinct edge of a blank polygon's ring.
    KeyHeap heap;
    // Seed entries have a neighbour mapped to a kept region, and growth entries have a blank
    // neighbour. Mapped polygons never become blank again, and each polygon's ring is scanned once
    // per phase, so no entry pushes twice.
    heap.items.assign(ringEdge.size(), KeyItem{0, 0, 0.0});
    heap.count = 0;

    // Seeds: blank polygons beside a kept region, measured by the neighbour inside the region.
    for (int t = 1; t < nloop; t++) {
        for (int k = first[at(t)]; k < first[at(t) + 1]; k++) {
            if (edgeflag[ringEdge[at(k)]] != 0) continue;
            const int n = ringNbr[at(k)];
            if (!loopLive(mesh, n)) continue;
            // The seed key measures the mapped neighbour n, not the blank polygon t. A blank
            // polygon's first rank therefore comes from how well its neighbour fits that region.
            const int o = workmap[n];
            if (o < 1 || o > numregion || !keep[o]) continue;
            double key = 0.0;
            if (!measureCandidate(fc, n, o, &key)) continue;
            if (!pushItem(&heap, t, o, key)) {
                traceError(kTraceFill, kStatusFillHeapFull);
                return kStatusFillHeapFull;
            }
        }
    }

    // Growth, smallest key first; the pushed polygon is the one measured.
    while (heap.count > 0) {
        // Pops the minimum: the root is swapped to the end, the heap shrinks and sifts down, and
        // the removed item is read from the slot just freed.
        std::swap(heap.items[0], heap.items[at(heap.count - 1)]);
        heap.count--;
        pntsHeapDown(&heap, 0);
        const KeyItem item = heap.items[at(heap.count)];
        const int p = item.id, o = item.id2;
        // Stale entries for a polygon already filled through a smaller key are dropped, so each
        // polygon keeps the region of its first pop.
        if (workmap[p] != 0) continue;
        workmap[p] = o;
        for (int k = first[at(p)]; k < first[at(p) + 1]; k++) {
            if (edgeflag[ringEdge[at(k)]] != 0) continue;
            const int n = ringNbr[at(k)];
            if (!loopLive(mesh, n) || workmap[n] != 0) continue;
            double key = 0.0;
            // Growth measures the blank neighbour itself against o. A neighbour that fails the box
            // or distance test is not reached from here, though another filled polygon may still
            // reach it.
            if (!measureCandidate(fc, n, o, &key)) continue;
            if (!pushItem(&heap, n, o, key)) {
                traceError(kTraceFill, kStatusFillHeapFull);
                return kStatusFillHeapFull;
            }
        }
    }
    return 0;
}

// Marks a live region null when each live neighbour has a strictly larger area-to-curvedness
// ratio; a tie or a NaN comparison keeps it unmarked. Regions already null, with area below 1e-10
// or with no neighbours are skipped, while a region whose neighbours are all dead is marked. The
// test reads only area, curv and regflg, so the area sort orders the visits and the trace without
// changing the result. Example: own ratio 2 against neighbours at 5 and 3 is marked; against a
// neighbour at 2 it is not.
int superFindNullRegion2(const MeshData& mesh, int numregion, const uint8_t* regflg,
                         const double* area, const double* curv, const NearMap& near,
                         const PolygonSet& regset, uint8_t* null) {
    (void)mesh;
    (void)regset;
    TraceFrame frame(kTraceFindNull2, "superFindNullRegion2");
    std::vector<int> index;
    std::vector<double> xarea;
    for (int r = 1; r <= numregion; r++) {
        if (!regflg[r]) continue;
        index.push_back(r);
        xarea.push_back(area[r]);
    }
    const int nlive = static_cast<int>(index.size());
    mathHeapSortRealIndex(nlive, xarea.data(), index.data());
    traceIntArray("index=", index.data(), nlive);
    traceRealArray("xarea=", xarea.data(), nlive);
    std::vector<int> list(at(numregion) + 1, 0);
    for (int i = 0; i < nlive; i++) {
        const int r = index[at(i)];
        if (null[r] || area[r] < 1e-10) continue;
        int count = 0;
        const int st = srfitRefNearRegion(near, r, &count, list.data());
        if (st != 0) {
            traceError(kTraceFindNull2, st);
            return st;
        }
        if (count == 0) continue;
        const double own = superRegionRatio(area[r], curv[r]);
        bool smallest = true;
        for (int k = 0; k < count && smallest; k++) {
            const int j = list[at(k)];
            if (!regflg[j]) continue;
            if (!(superRegionRatio(area[j], curv[j]) > own)) smallest = false;
        }
        if (smallest) null[r] = 1;
    }
    return 0;
}

// Tests the null marks by refilling. Kept regions (live, not null, with a surface) are painted
// into a fresh work map, every other polygon starts blank, and the fill grows the kept regions
// within errortol of their surfaces.
int superFindNullRegion3(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                         int numregion, const uint8_t* regflg, const uint8_t* surfflag,
                         const PolyProxy* proxy, const Bsf* surf, const int* regionmap,
                         const PolygonSet& regset, double errortol, double expandrate,
                         uint8_t* null, SurfProxyMemo* memo) {
    TraceFrame frame(kTraceFindNull3, "superFindNullRegion3");
    traceInt("numregion=", numregion);
    const int nloop = mesh.loop.num;
    std::vector<uint8_t> kept(at(numregion) + 1, 0);
    for (int r = 1; r <= numregion; r++)
        kept[at(r)] = regflg[r] && !null[r] && surf[r].mu != 0 ? 1 : 0;
    std::vector<int> work(at(nloop), 0);
    for (int r = 1; r <= numregion; r++) {
        if (!kept[at(r)]) continue;
        for (int k = 0; k < regset.count[at(r)]; k++) {
            const int p = regset.list[at(regset.start[at(r)] + k)];
            work[at(p)] = r;
        }
    }
    traceInt("before=", countBlank(mesh, work.data()));
    const int st =
        superFillBlankRegionSurfProxy(mesh, prop, edgeflag, errortol, expandrate, numregion,
                                      kept.data(), proxy, surf, work.data(), memo);
    if (st != 0) {
        traceError(kTraceFindNull3, st);
        return st;
    }
    std::vector<int> blank(at(numregion) + 1, 0);
    int total = 0;
    // Counts, per original region, the live polygons the fill left blank. Polygons without a
    // region in 1..numregion are not counted here, though "before=" counted them.
    for (int l = 1; l < nloop; l++) {
        const int r = regionmap[l];
        if (r < 1 || r > numregion || work[at(l)] != 0) continue;
        if (mesh.loop.list[at(l)].flag == 0) continue;
        blank[at(r)]++;
        total++;
    }
    traceInt("after=", total);
    for (int r = 1; r <= numregion; r++)
        if (null[r] && regflg[r] && surfflag[r] && blank[at(r)] > 0) null[r] = 0;
    return 0;
}

// Runs three passes in order, each on the marks of the one before. The first resets null and marks
// live regions with fewer than kMinNullPolygons polygons or no surface flag; the second adds ratio
// minima; the third clears marks. Regions marked for lacking a surface flag stay null, since the
// third pass revives only flagged regions.
int superExtraNullRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                         int numregion, const uint8_t* regflg, const uint8_t* surfflag,
                         const PolyProxy* proxy, const Bsf* surf, const int* regionmap,
                         const PolygonSet& regset, const NearMap& near, const double* area,
                         const double* curv, double errortol, double expandrate, uint8_t* null,
                         SurfProxyMemo* memo) {
    TraceFrame frame(kTraceExtraNull, "superExtraNullRegion");
    {
        TraceFrame first(kTraceFindNull1, "superFindNullRegion1");
        for (int r = 0; r <= numregion; r++) null[r] = 0;
        for (int r = 1; r <= numregion; r++) {
            if (!regflg[r]) continue;
            if (regset.count[at(r)] < kMinNullPolygons || surfflag[r] == 0) null[r] = 1;
        }
    }
    int st = superFindNullRegion2(mesh, numregion, regflg, area, curv, near, regset, null);
    if (st != 0) {
        traceError(kTraceExtraNull, st);
        return st;
    }
    traceInt("init_nullmap=", countFlags(numregion, null));
    st = superFindNullRegion3(mesh, prop, edgeflag, numregion, regflg, surfflag, proxy, surf,
                              regionmap, regset, errortol, expandrate, null, memo);
    if (st != 0) {
        traceError(kTraceExtraNull, st);
        return st;
    }
    traceInt("last_nullmap=", countFlags(numregion, null));
    return 0;
}

int superGenNewRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflag,
                      int numregion, const uint8_t* regflg, const int* regionmap,
                      const uint8_t* surfflag, const PolyProxy* proxy, const Bsf* surf,
                      int numshape, const std::vector<FragmentClass>& fclass, double errortol,
                      double expandrate, double sharerate, double maxcontol, uint8_t* base,
                      int* basemap, SurfProxyMemo* memo, const std::vector<float>* curvedness) {
    static const char* const kName = "superGenNewRegion";
    TraceFrame frame(kTraceGenNewRegion, kName);
    const int nloop = mesh.loop.num;
    // Every output pointer and every per-region or per-loop table is checked before anything is
    // written, so on kStatusNewRegionArgs base and basemap are untouched.
    if (numregion < 0 || !edgeflag || !regflg || !regionmap || !surfflag || !proxy || !surf ||
        !base || !basemap || fclass.size() < at(numregion) + 1 || prop.area.size() < at(nloop) ||
        prop.center.size() < at(nloop) || (curvedness && curvedness->size() < at(nloop))) {
        traceError(kTraceGenNewRegion, kStatusNewRegionArgs);
        return kStatusNewRegionArgs;
    }
    SurfProxyMemo local;
    // The memo, the caller's or a local one, is handed to the null passes and the base-map steps
    // alike.
    if (!memo) memo = &local;

    // 1. Clear the outputs; adjacency and polygon set of the regions.
    for (int r = 0; r <= numregion; r++) base[r] = 0;
    for (int l = 0; l < nloop; l++) basemap[l] = 0;
    NearMap near;
    int st = srfitNearRegionMap(mesh, numregion, regflg, regionmap, &near);
    if (st != 0) {
        traceError(kTraceGenNewRegion, st);
        return st;
    }
    PolygonSet regset;
    srfitInitPolygonSet(&regset);
    st = srfitGenPolygonSet(nloop, numregion, regionmap, &regset);
    if (st != 0) {
        traceError(kTraceGenNewRegion, st);
        return st;
    }
    progressWriteStep(49, kName, 1);

    // 2. Curvature of the polygons with the 0x1 edges as features, unless the caller has it.
    GeomProp geom;
    if (!curvedness) {
        std::vector<unsigned char> sharp(at(mesh.edge.num), 0);
        for (int e = 0; e < mesh.edge.num; e++) sharp[at(e)] = (edgeflag[e] & 0x1) ? 1 : 0;
        st = poly2AlcGeomProp(nloop, &geom);
        if (st == 0) st = poly2CalcCurvatureProp(mesh, sharp.data(), &geom);
        if (st != 0) {
            srfitFrePolygonSet(&regset);
            traceError(kTraceGenNewRegion, st);
            return st;
        }
    }
    // curvOf needs one value per loop: the caller's vector was size-checked above, and the
    // computed one comes from geom.
    const std::vector<float>& curvOf = curvedness ? *curvedness : geom.curvedness;

    // 3. Area and mean curvedness of the live regions.
    std::vector<double> area(at(numregion) + 1, 0.0), curv(at(numregion) + 1, 0.0);
    for (int r = 1; r <= numregion; r++) {
        const int cnt = regset.count[at(r)];
        // Dead or empty regions keep area 0 and curvedness 0, whose ratio is 1e100. Curvedness is
        // the mean of absolute values: polygons at 0.2 and -0.4 give 0.3.
        if (!regflg[r] || cnt == 0) continue;
        double a = 0.0, c = 0.0;
        for (int k = 0; k < cnt; k++) {
            const int p = regset.list[at(regset.start[at(r)] + k)];
            a += prop.area[at(p)];
            c += std::fabs(static_cast<double>(curvOf[at(p)]));
        }
        area[at(r)] = a;
        curv[at(r)] = c / cnt;
    }
    progressWriteStep(50, kName, 2);
    traceInt("nregion=", countFlags(numregion, regflg));

    // 4. Null regions.
    std::vector<uint8_t> null(at(numregion) + 1, 0);
    st = superExtraNullRegion(mesh, prop, edgeflag, numregion, regflg, surfflag, proxy, surf,
                              regionmap, regset, near, area.data(), curv.data(), errortol,
                              expandrate, null.data(), memo);
    // Each base-map step runs only when the null passes and every earlier step returned 0; base is
    // cleared again before initialisation.
    if (st == 0) {
        progressWriteStep(52, kName, 3);
        traceInt("null=", countFlags(numregion, null.data()));

        // 5. The base map.
        TraceFrame mapFrame(kTraceMapNewRegion, "superMapNewRegion1");
        for (int r = 0; r <= numregion; r++) base[r] = 0;
        st = superMapInitBaseRegion(numregion, regflg, surfflag, regset, near, area.data(),
                                    curv.data(), numshape, fclass, null.data(), base);
        if (st == 0)
            st = superMapAddBaseRegion(mesh, prop, edgeflag, numregion, regflg, regionmap, regset,
                                       surfflag, proxy, surf, near, area.data(), curv.data(),
                                       fclass, errortol, expandrate, maxcontol, null.data(), base,
                                       basemap, memo);
        if (st == 0)
            st = superMapGrowBaseRegion(mesh, prop, edgeflag, numregion, regflg, regionmap, regset,
                                        proxy, surf, area.data(), curv.data(), errortol, expandrate,
                                        sharerate, null.data(), base, basemap, memo);
        if (st != 0) traceError(kTraceMapNewRegion, st);
    }
    // The polygon set is freed on every path that reaches here, whatever the status.
    srfitFrePolygonSet(&regset);
    if (st != 0) traceError(kTraceGenNewRegion, st);
    return st;
}
