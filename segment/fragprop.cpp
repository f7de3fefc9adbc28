/*
 * Computes geometric records for regions and fragments from the loops that each number owns in a
 * loop map. Each routine first indexes the map once with LoopLists, then works through each
 * flagged number 1..n. Regions and fragments get an extent frame plus the curvature at a centre
 * vertex, using a radius never below twice the mean edge length. Region records can replace the
 * extent frame with the curvature directions when that box is smaller, and plane regions take
 * their frame from their fitted primitive. Proxy records hold only a normal and a seed polygon.
 */
#include "segment/fragprop.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "mesh/star.h"
#include "runtime/trace.h"
#include "segment/localcurv.h"
#include "segment/polyextent.h"
#include "segment/seedflood.h"

static constexpr int kTraceRegionProp = 26201;
static constexpr int kTraceFragmentProp = 26509;
static constexpr int kTraceFragmentProxy = 26591;

namespace {

// The loops of every number 1..n of a map, each list ascending, built in one pass over the map:
// number k owns loops[start[k] .. start[k + 1] - 1]. Map values outside 1..n own nothing.
struct LoopLists {
    // start has n + 2 entries so that start[k + 1] exists for every k in 1..n; loops holds every
    // loop mapped into 1..n.
    std::vector<int> start;
    std::vector<int> loops;

    LoopLists(const MeshData& mesh, int n, const int* map) {
        const int nloop = mesh.loop.num;
        start.assign(static_cast<size_t>(n) + 2, 0);
        // In the counting pass start[k + 1] counts the loops of number k, and the prefix sum turns
        // those counts into offsets. Example: map {0, 2, 1, 2} with n = 2 gives start {0, 0, 1, 3}
        // and loops {2, 1, 3}, so number 1 owns loop 2 and number 2 owns loops 1 and 3.
        for (int l = 0; l < nloop; l++)
            if (map[l] >= 1 && map[l] <= n) start[map[l] + 1]++;
        for (int k = 1; k <= n + 1; k++) start[k] += start[k - 1];
        loops.assign(static_cast<size_t>(start[n + 1]), 0);
        // fill holds each number's next free position; scanning loops in order keeps every list
        // ascending.
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int l = 0; l < nloop; l++)
            if (map[l] >= 1 && map[l] <= n) loops[fill[map[l]]++] = l;
    }
    int count(int k) const { return start[k + 1] - start[k]; }
    const int* of(int k) const { return loops.data() + start[k]; }
};

// The extent of one region in its own frame, as srfitCalcLoopSetExtent gives it.
struct Extent {
    double area = 0.0;
    double origin[3] = {0.0, 0.0, 0.0};
    LocalAxis frame{};
    double range[3][2] = {};
    double width = 0.0, boxRatio = 0.0, centring = 0.0, evenness = 0.0;
};

}  // namespace

static int calcExtent(const MeshData& mesh, const PolygonProp& poly, const LoopLists& lists, int k,
                      Extent* x) {
    return srfitCalcLoopSetExtent(mesh, poly, lists.count(k), lists.of(k), &x->area, x->origin,
                                  &x->frame, x->range, &x->width, &x->boxRatio, &x->centring,
                                  &x->evenness);
}

// Twice the mean length of the live edges: the least neighbourhood radius of the curvature.
static double leastRadius(const MeshData& mesh) {
    double lo = 0.0, hi = 0.0, mean = 0.0;
    mesh3CalcEdgeLength(mesh, &lo, &hi, &mean);
    return 2.0 * mean;
}

// Centre vertex and curvature of the nloop polygons with normal N, and their bounding box in the
// frame (d1, d2, N) about origin. Returns the first non-zero status.
static int centreCurvature(const MeshData& mesh, int nloop, const int* loops, double least,
                           const double origin[3], const double N[3], double k[2], LocalAxis* dir,
                           double box[3][2]) {
    int vertex = 0;
    double distance = 0.0;
    int status = srfitFindCenterVrtx(mesh, nloop, loops, &vertex, &distance);
    if (status != 0) return status;
    // The curvature neighbourhood is never smaller than twice the mean edge length, even when the
    // returned distance is tiny.
    const double radius = std::max(distance, least);
    status = srfitCalcLocalCurvature(mesh, vertex, radius, N, k, dir->axis0, dir->axis1);
    if (status != 0) return status;
    // The box frame is the two curvature directions plus the given normal.
    std::memcpy(dir->axis2, N, sizeof(dir->axis2));
    return pntsCalcBoundBox(mesh, nloop, loops, origin, *dir, box);
}

static void copy3(const double* from, double* to) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// The plane frame of region i when its class is a plane with a primitive at hand; false when the
// class, the region index or the primitive is missing.
static bool primitiveFrame(int i, const std::vector<RegionInfo>& info,
                           const std::vector<FragmentClass>& fclass, RegionProp* p) {
    // i indexes fclass directly, while the primitive is found through the region number stored in
    // that entry; both indices are range-checked against their vector sizes.
    if (i < 0 || static_cast<size_t>(i) >= fclass.size()) return false;
    const int shape = fclass[i].shape;
    if (shape != kRegionPlane && shape != kRegionPlane2) return false;
    const int r = fclass[i].region;
    if (r < 1 || static_cast<size_t>(r) >= info.size() || !info[r].prim) return false;
    const PrimitiveDef& def = *info[r].prim;
    // Only the frame is set; the plane region's ranges, curvature and area keep the zeros stored
    // by the caller's reset.
    copy3(def.point, p->origin);
    copy3(def.axis0, p->axisX);
    copy3(def.axis1, p->axisY);
    copy3(def.axis2, p->axisZ);
    return true;
}

int srfitCalcRegionProp(const MeshData& mesh, const PolygonProp& poly, int n,
                        const unsigned char* flags, const int* map,
                        const std::vector<RegionInfo>& info,
                        const std::vector<FragmentClass>& fclass, RegionProp* prop) {
    TraceFrame trace(kTraceRegionProp, "srfitCalcRegionProp");
    const double least = leastRadius(mesh);
    // Entries 0..n are reset so that skipped and failed regions leave zero records.
    for (int i = 0; i <= n; i++) prop[i] = RegionProp{};
    const LoopLists lists(mesh, n, map);
    for (int i = 1; i <= n; i++) {
        if (flags[i] == 0) continue;
        RegionProp& p = prop[i];
        // A plane region with a primitive skips the extent, curvature and box steps entirely.
        if (primitiveFrame(i, info, fclass, &p)) continue;
        Extent x;
        const int status = calcExtent(mesh, poly, lists, i, &x);
        // Only an extent failure aborts the routine; later failures just skip the region.
        if (status != 0) {
            traceError(kTraceRegionProp, status);
            return status;
        }
        copy3(x.origin, p.origin);
        copy3(x.frame.axis0, p.axisX);
        copy3(x.frame.axis1, p.axisY);
        copy3(x.frame.axis2, p.axisZ);
        p.range0[0] = x.range[0][0];
        p.range0[1] = x.range[0][1];
        p.range1[0] = x.range[1][0];
        p.range1[1] = x.range[1][1];
        int vertex = 0;
        double distance = 0.0;
        if (srfitFindCenterVrtx(mesh, lists.count(i), lists.of(i), &vertex, &distance) != 0)
            continue;
        double k[2];
        LocalAxis dir{};
        const double radius = std::max(distance, least);
        // The curvature is taken about the extent frame's normal axisZ.
        if (srfitCalcLocalCurvature(mesh, vertex, radius, p.axisZ, k, dir.axis0, dir.axis1) != 0)
            continue;
        p.k1 = k[0];
        p.k2 = k[1];
        copy3(p.axisZ, dir.axis2);
        double box[3][2];
        if (pntsCalcBoundBox(mesh, lists.count(i), lists.of(i), p.origin, dir, box) != 0) continue;
        // Example: extent ranges [-2, 2] by [-1, 1] give 8, and a box of [-1.5, 1.5] by [-1, 1] in
        // the curvature directions gives 6, so that frame and box win. On equal areas the extent
        // frame stays.
        const double before = (p.range0[1] - p.range0[0]) * (p.range1[1] - p.range1[0]);
        const double after = (box[0][1] - box[0][0]) * (box[1][1] - box[1][0]);
        if (after < before) {
            copy3(dir.axis0, p.axisX);
            copy3(dir.axis1, p.axisY);
            p.range0[0] = box[0][0];
            p.range0[1] = box[0][1];
            p.range1[0] = box[1][0];
            p.range1[1] = box[1][1];
        }
        // This is reached only when every step succeeded, so a region that stopped early keeps
        // area 0.
        p.area = x.area;
    }
    return 0;
}

int srfitCalcFragmentProp(const MeshData& mesh, const PolygonProp& poly, int n,
                          const unsigned char* flags, const int* map, FragShapeProp* prop) {
    TraceFrame trace(kTraceFragmentProp, "srfitCalcFragmentProp");
    const double least = leastRadius(mesh);
    const LoopLists lists(mesh, n, map);
    for (int i = 1; i <= n; i++) {
        if (flags[i] == 0) continue;
        traceInt("ifrag=", i);
        FragShapeProp& p = prop[i];
        Extent x;
        // An extent failure aborts. Fragment records are not reset here, so entries of unflagged
        // numbers keep what the caller stored.
        const int status = calcExtent(mesh, poly, lists, i, &x);
        if (status != 0) {
            traceError(kTraceFragmentProp, status);
            return status;
        }
        copy3(x.origin, p.center);
        p.axis = x.frame;
        p.area = x.area;
        p.range0[0] = x.range[0][0];
        p.range0[1] = x.range[0][1];
        p.range1[0] = x.range[1][0];
        p.range1[1] = x.range[1][1];
        p.width = x.width;
        p.boxRatio = x.boxRatio;
        p.sliceCentring = x.centring;
        p.sliceEvenness = x.evenness;
        double k[2], box[3][2];
        LocalAxis dir{};
        if (centreCurvature(mesh, lists.count(i), lists.of(i), least, p.center, p.axis.axis2, k,
                            &dir, box) != 0)
            continue;
        p.k1 = k[0];
        p.k2 = k[1];
        // Example: k = (0.1, 0.5) gives ratio 0.2 and k1k2 0.26. When |k2| is below 1e-4 the ratio
        // is 1 instead of a division by nearly zero.
        p.ratio = std::fabs(k[1]) < 1e-4 ? 1.0 : std::fabs(k[0] / k[1]);
        p.k1k2 = k[0] * k[0] + k[1] * k[1];
    }
    return 0;
}

int srfitCalcFragmentProxy(const MeshData& mesh, const PolygonProp& poly, int n,
                           const unsigned char* flags, const int* map, FragmentProxy* proxy) {
    TraceFrame trace(kTraceFragmentProxy, "srfitCalcFragmentProxy");
    const LoopLists lists(mesh, n, map);
    for (int i = 1; i <= n; i++) {
        // Fragments with no mapped loop are skipped before any axis call.
        if (flags[i] == 0 || lists.count(i) == 0) continue;
        double centre[3];
        LocalAxis axis{};
        if (srfitCalcLoopListAxis1(mesh, lists.count(i), lists.of(i), centre, &axis) != 0) continue;
        int seed = 0;
        // The seed search uses the per-polygon normals of poly together with the fragment's own
        // axis2.
        if (srfitFindLoopListSeed(mesh, poly.normal.data(), lists.count(i), lists.of(i), axis.axis2,
                                  &seed) != 0)
            continue;
        // Results are stored only after both calls have succeeded, so a failing fragment keeps its
        // previous proxy.
        copy3(axis.axis2, proxy[i].normal);
        proxy[i].seed = seed;
    }
    return 0;
}
