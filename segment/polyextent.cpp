/*
 * Measures the size and shape of a set of polygon loops. Every public routine starts from
 * srfitGetLoopSetPoints, which collects the loops' distinct corner vertices and their coordinates.
 * pntsCalcBoundBox takes their ranges in a caller's frame. srfitCalcLoopSetExtent gets its own
 * origin and frame from polySmoothBoundLine, moves the points into that frame, then takes ranges,
 * area, slice statistics and a box ratio. Region and fragment extents first list the loops whose
 * map entry is k, then hand that list on. srfitFindCenterVrtx picks a central vertex from a slab
 * across the set's principal axis.
 */
#include "segment/polyextent.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "mesh/loopgeom.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceMinMax = 190027;
static constexpr int kTraceCenterVrtx = 26346;

// Room per loop when gathering corners: the polygon walk stops at 16 edges.
static constexpr int kCornersPerLoop = 16;

// Sizes the buffer at 16 per loop before polyGetLoopSetVrtx fills it, then trims it to the count
// returned; for example 3 loops get 48 slots. On failure vrtx is emptied and xyz stays cleared, so
// callers never see stale points.
int srfitGetLoopSetPoints(const MeshData& mesh, int nloop, const int* loops, std::vector<int>* vrtx,
                          std::vector<double>* xyz) {
    const int n = std::max(0, nloop);
    const int capacity = kCornersPerLoop * n;
    vrtx->assign(static_cast<size_t>(capacity), 0);
    xyz->clear();
    int count = 0;
    const int status = polyGetLoopSetVrtx(mesh, n, loops, capacity, &count, vrtx->data());
    if (status != 0) {
        vrtx->clear();
        return status;
    }
    vrtx->resize(static_cast<size_t>(count));
    xyz->assign(3 * static_cast<size_t>(count), 0.0);
    for (int i = 0; i < count; i++) meshVrtxPoint(mesh, (*vrtx)[i], xyz->data() + 3 * i);
    return 0;
}

// The range is zeroed before the n check, so a failed call leaves zeros. The scan starts from the
// first point, not from sentinels: points (1,5,0) and (3,2,0) give x [1,3], y [2,5], z [0,0].
int pntsCalcMinMax(int n, const double* points, double range[3][2]) {
    TraceFrame frame(kTraceMinMax, "pntsCalcMinMax");
    for (int a = 0; a < 3; a++) range[a][0] = range[a][1] = 0.0;
    if (n < 1) {
        traceError(kTraceMinMax, 1);
        return 1;
    }
    for (int a = 0; a < 3; a++) range[a][0] = range[a][1] = points[a];
    for (int i = 1; i < n; i++) {
        for (int a = 0; a < 3; a++) {
            const double v = points[3 * i + a];
            if (v < range[a][0]) range[a][0] = v;
            if (v > range[a][1]) range[a][1] = v;
        }
    }
    return 0;
}

// (p - origin) . axis for the three axes of frame.
static void toLocal(const double p[3], const double origin[3], const LocalAxis& frame,
                    double out[3]) {
    const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
    out[0] = mathVecDot3(d, frame.axis0);
    out[1] = mathVecDot3(d, frame.axis1);
    out[2] = mathVecDot3(d, frame.axis2);
}

// The ranges start from sentinels, so an empty vertex set returns 0 with every minimum (1e100)
// above its maximum (-1e100).
int pntsCalcBoundBox(const MeshData& mesh, int nloop, const int* loops, const double origin[3],
                     const LocalAxis& frame, double range[3][2]) {
    for (int a = 0; a < 3; a++) {
        range[a][0] = 1e100;
        range[a][1] = -1e100;
    }
    std::vector<int> vrtx;
    std::vector<double> xyz;
    const int status = srfitGetLoopSetPoints(mesh, nloop, loops, &vrtx, &xyz);
    if (status != 0) return status;
    for (size_t i = 0; i < vrtx.size(); i++) {
        double q[3];
        toLocal(xyz.data() + 3 * i, origin, frame, q);
        for (int a = 0; a < 3; a++) {
            range[a][0] = std::min(range[a][0], q[a]);
            range[a][1] = std::max(range[a][1], q[a]);
        }
    }
    return 0;
}

namespace {

// Vertex count and axis1 extremes of one slice along axis0.
struct Slice {
    int count = 0;
    double lo = 1e100;
    double hi = -1e100;
    double extent() const { return hi - lo; }
};

}  // namespace

// Number of slices along axis0 for c distinct vertices.
static int sliceCount(int c) {
    // Example: c = 50 gives 2 slices, c = 100 gives 3, and c = 300 gives 9, capped to 8.
    if (c < 32) return 1;
    if (c < 64) return 2;
    return std::min(c / 32, 8);
}

// Width and the two slice measures of the local points (axis0, axis1 coordinates in local[3 i],
// local[3 i + 1]) whose axis1 range is range1.
static void sliceMeasures(int c, const std::vector<double>& local, const double range0[2],
                          const double range1[2], double* width, double* centring,
                          double* evenness) {
    const int s = sliceCount(c);
    std::vector<Slice> slices(static_cast<size_t>(s));
    // Slice length along axis0; for example range0 [0,10] with s = 2 gives 5.
    const double length = (range0[1] - range0[0]) / s;
    for (int i = 0; i < c; i++) {
        int j = 0;
        // A set without length along axis0 falls into the first slice.
        if (length > 1e-100) {
            const double q = (local[3 * i] - range0[0]) / length;
            // Clamps the slice index. With length 5 and s = 2, x = 10 gives q = 2, which falls in
            // the last slice, and x = 4.9 gives slice 0. Negative q from rounding goes to slice 0.
            j = q >= s ? s - 1 : (q > 0.0 ? static_cast<int>(q) : 0);
        }
        Slice& sl = slices[j];
        const double y = local[3 * i + 1];
        sl.count++;
        sl.lo = std::min(sl.lo, y);
        sl.hi = std::max(sl.hi, y);
    }
    // Fewest vertices a slice must hold to count, half of an even share; c = 100, s = 3 gives 16.
    const int need = c / (2 * s);
    if (s == 1) {
        *width = slices[0].extent();
        *centring = 1.0;
        *evenness = 1.0;
        return;
    }
    // Counted slices: all of them with two or three slices, the inner ones with more.
    const int first = s > 3 ? 1 : 0;
    const int last = s > 3 ? s - 2 : s - 1;
    auto counted = [&](int j) { return slices[j].count >= need; };
    double w = 0.0;
    if (s <= 3) {
        double smallest = 1e100, largest = -1e100;
        bool any = false;
        for (int j = 0; j < s; j++) {
            if (!counted(j)) continue;
            smallest = std::min(smallest, slices[j].extent());
            largest = std::max(largest, slices[j].extent());
            any = true;
        }
        // Midpoint of the narrowest and widest counted slice; 0 if no slice reaches need.
        w = any ? 0.5 * (smallest + largest) : 0.0;
    } else {
        double sum = 0.0;
        int num = 0;
        for (int j = first; j <= last; j++) {
            if (!counted(j)) continue;
            sum += slices[j].extent();
            num++;
        }
        // If no inner slice counts, the whole axis1 extent is used instead.
        w = num > 0 ? sum / num : range1[1] - range1[0];
    }
    *width = w;
    const double whole = range1[1] - range1[0];
    double csum = 0.0, esum = 0.0;
    int cnum = 0, enm = 0;
    for (int j = first; j <= last; j++) {
        if (!counted(j)) continue;
        // A set without extent along axis1 has no centring to measure.
        if (whole > 1e-10) {
            const double mid = 0.5 * (slices[j].lo + slices[j].hi);
            // Centring compares each slice midpoint with the frame origin on axis1: whole 4 and
            // mid 1 give 0.75, and a midpoint on the origin gives 1.
            csum += (whole - std::fabs(mid)) / whole;
            cnum++;
        }
        const double e = slices[j].extent();
        if (e < 1e-10) continue;
        // Ratio of a slice extent to width, taken both ways so it never exceeds 1; extents 2 and 4
        // give 0.5.
        esum += std::min(e / w, w / e);
        enm++;
    }
    *centring = cnum > 0 ? csum / cnum : 0.0;
    *evenness = enm > 0 ? esum / enm : 0.0;
}

// The scalar outputs are zeroed first, so every early return leaves area and the shape measures at
// 0; origin, frame and range are written only as each step succeeds.
int srfitCalcLoopSetExtent(const MeshData& mesh, const PolygonProp& prop, int nloop,
                           const int* loops, double* area, double origin[3], LocalAxis* frame,
                           double range[3][2], double* width, double* boxRatio,
                           double* sliceCentring, double* sliceEvenness) {
    *area = 0.0;
    *width = *boxRatio = *sliceCentring = *sliceEvenness = 0.0;
    std::vector<int> vrtx;
    std::vector<double> xyz;
    int status = srfitGetLoopSetPoints(mesh, nloop, loops, &vrtx, &xyz);
    if (status != 0) return status;
    // polySmoothBoundLine writes origin and frame. It must run before the points are moved into
    // local coordinates below.
    status = polySmoothBoundLine(mesh, prop, nloop, loops, origin, frame);
    if (status != 0) return status;
    const int c = static_cast<int>(vrtx.size());
    std::vector<double> local(3 * static_cast<size_t>(c), 0.0);
    for (int i = 0; i < c; i++) toLocal(xyz.data() + 3 * i, origin, *frame, local.data() + 3 * i);
    status = pntsCalcMinMax(c, local.data(), range);
    if (status != 0) return status;
    for (int i = 0; i < nloop; i++) {
        const int l = loops[i];
        // Loop numbers outside prop.area add nothing to the area.
        if (l >= 0 && static_cast<size_t>(l) < prop.area.size()) *area += prop.area[l];
    }
    sliceMeasures(c, local, range[0], range[1], width, sliceCentring, sliceEvenness);
    // boxRatio compares the four box ends by their distance from the origin. For example range0
    // [-2,3] and range1 [-1,1] give min 1 and max 3, a ratio of 1/3.
    const double r[4] = {std::fabs(range[0][0]), std::fabs(range[0][1]), std::fabs(range[1][0]),
                         std::fabs(range[1][1])};
    const double lo = std::min(std::min(r[0], r[1]), std::min(r[2], r[3]));
    const double hi = std::max(std::max(r[0], r[1]), std::max(r[2], r[3]));
    *boxRatio = hi > 1e-10 ? lo / hi : 0.0;
    return 0;
}

int srfitCalcRegionExtent(const MeshData& mesh, const PolygonProp& prop, const int* map, int k,
                          int capacity, int* count, int* loops, double* area, double origin[3],
                          LocalAxis* frame, double range[3][2], double* width, double* boxRatio,
                          double* sliceCentring, double* sliceEvenness) {
    *count = 0;
    *area = 0.0;
    *width = *boxRatio = *sliceCentring = *sliceEvenness = 0.0;
    int n = 0;
    for (int l = 0; l < mesh.loop.num; l++) {
        if (map[l] != k) continue;
        // Stops as soon as the list would pass capacity. *count stays 0, though loops already
        // holds the first capacity entries.
        if (n >= capacity) return 1;
        loops[n++] = l;
    }
    *count = n;
    return srfitCalcLoopSetExtent(mesh, prop, n, loops, area, origin, frame, range, width, boxRatio,
                                  sliceCentring, sliceEvenness);
}

int srfitCalcFragmentExtent(const MeshData& mesh, const PolygonProp& prop, const int* map, int k,
                            int capacity, int* count, int* loops, double* area, double origin[3],
                            LocalAxis* frame, double range[3][2], double* width, double* boxRatio,
                            double* sliceCentring, double* sliceEvenness) {
    // Same arguments, same results as srfitCalcRegionExtent.
    return srfitCalcRegionExtent(mesh, prop, map, k, capacity, count, loops, area, origin, frame,
                                 range, width, boxRatio, sliceCentring, sliceEvenness);
}

int srfitFindCenterVrtx(const MeshData& mesh, int nloop, const int* loops, int* vertex,
                        double* distance) {
    TraceFrame trace(kTraceCenterVrtx, "srfitFindCenterVrtx");
    std::vector<int> vrtx;
    std::vector<double> xyz;
    int status = srfitGetLoopSetPoints(mesh, nloop, loops, &vrtx, &xyz);
    if (status != 0) {
        traceError(kTraceCenterVrtx, status);
        return status;
    }
    const int c = static_cast<int>(vrtx.size());
    double centroid[3], axes[3][3];
    // Principal axes of the vertices; axes[0] is the direction the slab is cut across.
    status = pntsCalcAxis3D(c, xyz.data(), centroid, axes);
    if (status != 0) {
        traceError(kTraceCenterVrtx, status);
        return status;
    }
    std::vector<double> proj(static_cast<size_t>(c));
    double a = 1e100, b = -1e100;
    for (int i = 0; i < c; i++) {
        const double* p = xyz.data() + 3 * i;
        const double d[3] = {p[0] - centroid[0], p[1] - centroid[1], p[2] - centroid[2]};
        proj[i] = mathVecDot3(d, axes[0]);
        a = std::min(a, proj[i]);
        b = std::max(b, proj[i]);
    }
    // Half-width of the slab, using integer division by c / 8. For example a = 0, b = 12, c = 40:
    // c / 8 = 5, h = 2.4, mid = 6, so [3.6, 8.4] is kept. Below 32 vertices the slab spans two
    // thirds of the range.
    const double h = c >= 32 ? (b - a) / (c / 8) : (b - a) / 3.0;
    const double mid = 0.5 * (a + b);
    std::vector<int> kept;
    double mean[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < c; i++) {
        // Both slab ends are kept, so a vertex exactly at mid ± h stays.
        if (proj[i] < mid - h || proj[i] > mid + h) continue;
        kept.push_back(i);
        for (int d = 0; d < 3; d++) mean[d] += xyz[3 * i + d];
    }
    // An empty slab can only occur if the projections are unusable, for example NaN coordinates.
    // It is reported as status 1.
    if (kept.empty()) {
        traceError(kTraceCenterVrtx, 1);
        return 1;
    }
    for (int d = 0; d < 3; d++) mean[d] /= static_cast<double>(kept.size());
    int best = kept[0];
    double bestd = 1e100;
    for (int i : kept) {
        const double dd = mathDistPntPnt(xyz.data() + 3 * i, mean);
        // Strict < keeps the earliest vertex when distances tie.
        if (dd < bestd) {
            bestd = dd;
            best = i;
        }
    }
    // The radius is the largest distance from the chosen vertex to any kept vertex, not to all
    // vertices.
    double far = 0.0;
    for (int i : kept)
        far = std::max(far, mathDistPntPnt(xyz.data() + 3 * best, xyz.data() + 3 * i));
    *vertex = vrtx[best];
    *distance = far;
    return 0;
}
