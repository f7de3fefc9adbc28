/*
 * Computes loop geometry from the mesh's loop walks and vertex positions, and only reads the mesh.
 * walkCorners underlies the single-loop queries: it walks a loop through polyGetLoopVrtx and cuts
 * the corner list at the first vertex outside the table. The ridge pass computes every loop normal
 * once through RidgeNormals, then tests each live edge against the two normals. The frame queries
 * gather a loop list's distinct vertices with loopSetPoints and derive the normal and centre in
 * smoothBoundLine. They then hand those vertices to loopSetFrame, so its first pass does not
 * gather them again.
 */
#include "mesh/loopgeom.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <vector>

#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/geometry.h"
#include "numerics/sort.h"
#include "numerics/vector.h"

// Corners walked by the loop-set and ridge queries.
static constexpr int kShortWalk = 16;
// The frame search drops loops in at most this many passes, and stops once the least spread lies
// within 18 degrees of the normal (the cosine of 18 degrees).
static constexpr int kFramePasses = 5;
static constexpr double kCos18 = 0.9510565;

static double guardedLength(const double a[3]) {
    const double s = mathVecDot3(a, a);
    return s > 1e-100 ? std::sqrt(s) : 0.0;
}

// Walks loop `loop` for at most `limit` steps into corners (room for `limit`). A corner outside
// the vertex table breaks the walk there. Returns the status of the walk.
static int walkCorners(const MeshData& mesh, int loop, int limit, int* n, int* corners) {
    // Sixteen-entry stack buffers serve the usual short walks; only a larger limit allocates, and
    // the pointers switch to the vectors so polyGetLoopVrtx has room for `limit` entries.
    int nbrsBuf[kShortWalk], edgesBuf[kShortWalk];
    std::vector<int> nbrsVec, edgesVec;
    int* nbrs = nbrsBuf;
    int* edges = edgesBuf;
    if (limit > kShortWalk) {
        nbrsVec.resize(static_cast<size_t>(limit));
        edgesVec.resize(static_cast<size_t>(limit));
        nbrs = nbrsVec.data();
        edges = edgesVec.data();
    }
    const int status = polyGetLoopVrtx(mesh, loop, limit, n, nbrs, edges, corners);
    // Corners are checked even when the walk failed, so a corner outside the table still gives 2
    // and cuts *n to the corners before it; callers that read *n corners never pass that vertex to
    // meshVrtxPoint.
    for (int k = 0; k < *n; k++) {
        if (!meshVrtxIn(mesh, corners[k])) {
            *n = k;
            return 2;
        }
    }
    return status;
}

int polyCalcLoopNormal(const MeshData& mesh, int loop, int limit, int* ncorner, double* area,
                       double normal[3]) {
    *ncorner = 0;
    *area = 0.0;
    normal[0] = normal[1] = normal[2] = 0.0;
    int cornerBuf[kShortWalk];
    std::vector<int> cornerVec;
    int* corners = cornerBuf;
    if (limit > kShortWalk) {
        cornerVec.resize(static_cast<size_t>(limit));
        corners = cornerVec.data();
    }
    int n = 0;
    const int status = walkCorners(mesh, loop, limit, &n, corners);
    // Returning here, before any output is written, keeps the zeros set above on every failure.
    if (status != 0) return status;
    // Cross products are taken about the mean c rather than the origin, which keeps the terms
    // small for a loop far from the origin; for a closed loop the sum S does not depend on c,
    // since the c terms cancel.
    double c[3] = {0.0, 0.0, 0.0}, p[3];
    for (int k = 0; k < n; k++) {
        meshVrtxPoint(mesh, corners[k], p);
        c[0] += p[0];
        c[1] += p[1];
        c[2] += p[2];
    }
    c[0] /= n;
    c[1] /= n;
    c[2] /= n;
    double s[3] = {0.0, 0.0, 0.0}, q[3], a[3], b[3], t[3];
    // Unit square (0,0,0),(1,0,0),(1,1,0),(0,1,0): c = (0.5,0.5,0), and each of the four terms is
    // (0,0,0.5), so S = (0,0,2), area = 1 and normal = (0,0,1).
    for (int k = 0; k < n; k++) {
        meshVrtxPoint(mesh, corners[k], p);
        meshVrtxPoint(mesh, corners[(k + 1) % n], q);
        for (int j = 0; j < 3; j++) {
            a[j] = p[j] - c[j];
            b[j] = q[j] - c[j];
        }
        mathVecCross3(a, b, t);
        s[0] += t[0];
        s[1] += t[1];
        s[2] += t[2];
    }
    *ncorner = n;
    *area = 0.5 * guardedLength(s);
    normal[0] = s[0];
    normal[1] = s[1];
    normal[2] = s[2];
    mathVecNormalize3(normal);
    return 0;
}

int polyCalcLoopSetNormal(const MeshData& mesh, int region, const int* map, double* area,
                          double normal[3]) {
    *area = 0.0;
    normal[0] = normal[1] = normal[2] = 0.0;
    // Loop 0 is never counted, so a table of one entry has nothing to sum.
    if (mesh.loop.num <= 1) return 1;
    double sum[3] = {0.0, 0.0, 0.0}, total = 0.0;
    bool any = false;
    int corners[kShortWalk];
    double pts[3 * kShortWalk];
    for (int l = 1; l < mesh.loop.num; l++) {
        // Only loops flagged 1 and mapped to the region count; a failing walk of any one of them
        // aborts the whole sum with that walk's status.
        if (mesh.loop.list[l].flag != 1 || map[l] != region) continue;
        int n = 0;
        const int status = walkCorners(mesh, l, kShortWalk, &n, corners);
        if (status != 0) return status;
        for (int k = 0; k < n; k++) meshVrtxPoint(mesh, corners[k], pts + 3 * k);
        double centre[3], unit[3], a = 0.0;
        pntsCalcPolygonNorm(n, pts, centre, unit, &a);
        // The weight is |a|, so a loop never subtracts from the sum, whatever sign
        // pntsCalcPolygonNorm gives its area.
        sum[0] += unit[0] * std::fabs(a);
        sum[1] += unit[1] * std::fabs(a);
        sum[2] += unit[2] * std::fabs(a);
        total += std::fabs(a);
        any = true;
    }
    if (!any) return 1;
    normal[0] = sum[0];
    normal[1] = sum[1];
    normal[2] = sum[2];
    mathVecNormalize3(normal);
    *area = total;
    return 0;
}

int polyCalcLoopCenter(const MeshData& mesh, int loop, int* ncorner, double centre[3]) {
    centre[0] = centre[1] = centre[2] = 0.0;
    int corners[kShortWalk];
    int n = 0;
    const int status = walkCorners(mesh, loop, kShortWalk, &n, corners);
    *ncorner = n;
    // With n = 0 the centre stays zero and the division is skipped; with status 2 or 3 the corners
    // visited are still averaged.
    if (n == 0) return status;
    double p[3];
    for (int k = 0; k < n; k++) {
        meshVrtxPoint(mesh, corners[k], p);
        centre[0] += p[0];
        centre[1] += p[1];
        centre[2] += p[2];
    }
    centre[0] /= n;
    centre[1] /= n;
    centre[2] /= n;
    return status;
}

int polyCalcVrtxChainNormal(const MeshData& mesh, int n, const int* vlist, double* area,
                            double normal[3]) {
    *area = 0.0;
    normal[0] = normal[1] = normal[2] = 0.0;
    // Every vertex is checked before any position is read, so one bad entry leaves both outputs
    // zero.
    if (n < 1) return 1;
    for (int i = 0; i < n; i++)
        if (!meshVrtxIn(mesh, vlist[i])) return 1;
    double c[3] = {0.0, 0.0, 0.0}, p[3], q[3];
    for (int i = 0; i < n; i++) {
        meshVrtxPoint(mesh, vlist[i], p);
        c[0] += p[0];
        c[1] += p[1];
        c[2] += p[2];
    }
    c[0] /= n;
    c[1] /= n;
    c[2] /= n;
    double s[3] = {0.0, 0.0, 0.0}, sumLen = 0.0, a[3], b[3], t[3];
    for (int i = 0; i < n; i++) {
        // Each term pairs a vertex with its predecessor, the first wrapping to the last; for the
        // same corner order this is the same sum as in polyCalcLoopNormal, so the normal points
        // the same way.
        meshVrtxPoint(mesh, vlist[i == 0 ? n - 1 : i - 1], q);
        meshVrtxPoint(mesh, vlist[i], p);
        for (int j = 0; j < 3; j++) {
            a[j] = q[j] - c[j];
            b[j] = p[j] - c[j];
        }
        mathVecCross3(a, b, t);
        s[0] += t[0];
        s[1] += t[1];
        s[2] += t[2];
        // Summing |C_i| rather than taking |Σ C_i| gives the fan area: for a flat convex chain the
        // two agree, while for a bent chain, whose C_i point different ways, this area is the
        // larger.
        sumLen += guardedLength(t);
    }
    normal[0] = s[0];
    normal[1] = s[1];
    normal[2] = s[2];
    mathVecNormalize3(normal);
    *area = 0.5 * sumLen;
    return 0;
}

// Loop normals of the ridge pass: the status of polyCalcLoopNormal (16 steps) and the normal of
// every loop of the table, taken in one pass in loop order. That pass reads the mesh much as it
// lies in memory; taking each normal when an edge first asks for it reads it at random.
struct RidgeNormals {
    std::vector<std::array<double, 3>> normal;
    std::vector<unsigned char> failed;
    // Loop 0 is computed too, so the table index equals the loop number; a loop whose walk fails
    // is flagged and keeps the zero normal polyCalcLoopNormal leaves.
    explicit RidgeNormals(const MeshData& mesh) {
        const size_t nloop = static_cast<size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0);
        normal.resize(nloop);
        failed.resize(nloop);
        for (int l = 0; l < mesh.loop.num; l++) {
            const size_t i = static_cast<size_t>(l);
            int n = 0;
            double area = 0.0;
            failed[i] = polyCalcLoopNormal(mesh, l, kShortWalk, &n, &area, normal[i].data()) != 0;
        }
    }
    // The normal of loop l into n; false when polyCalcLoopNormal fails for it.
    bool get(const MeshData& mesh, int l, double n[3]) const {
        if (l >= 0 && static_cast<size_t>(l) < normal.size()) {
            const size_t i = static_cast<size_t>(l);
            for (int c = 0; c < 3; c++) n[c] = normal[i][static_cast<size_t>(c)];
            return failed[i] == 0;
        }
        // A loop number outside the table is computed directly, so get answers for any l as
        // polyCalcLoopNormal would.
        int count = 0;
        double area = 0.0;
        return polyCalcLoopNormal(mesh, l, kShortWalk, &count, &area, n) == 0;
    }
};

int polyMarkRidgeEdge(const MeshData& mesh, double angle, int* count, unsigned char* marks) {
    *count = 0;
    if (mesh.edge.num > 0) std::memset(marks, 0, static_cast<size_t>(mesh.edge.num));
    // For angle 30 the limit is 0.866. Normals 40 degrees apart give 0.766, so the edge is marked;
    // normals 170 degrees apart give |dot| = 0.985, so the edge stays unmarked, like a near-flat
    // edge whose loops face opposite ways.
    const double limit = std::cos(angle * std::numbers::pi / 180.0);
    const RidgeNormals normals(mesh);
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[e];
        // Dead edges and edges with loop 0 on either side keep the zero mark from the memset.
        if (g.flag == 0 || g.loopA == 0 || g.loopB == 0) continue;
        double na[3], nb[3];
        if (!normals.get(mesh, g.loopA, na) || !normals.get(mesh, g.loopB, nb)) continue;
        if (std::fabs(mathVecDot3(na, nb)) <= limit) {
            marks[e] = 1;
            (*count)++;
        }
    }
    return 0;
}

// The unit normal of loop l from prop as doubles; zero when prop holds no entry for it.
static void propNormal(const PolygonProp& prop, int l, double n[3]) {
    n[0] = n[1] = n[2] = 0.0;
    // A missing entry gives the zero vector, so the loop adds nothing to a weighted sum and has
    // the largest deviation, 1, in the frame search.
    if (l < 0 || static_cast<size_t>(l) >= prop.normal.size()) return;
    n[0] = prop.normal[l][0];
    n[1] = prop.normal[l][1];
    n[2] = prop.normal[l][2];
}

// The distinct vertices of a loop list and their positions, three per vertex.
struct LoopPoints {
    std::vector<int> vrtx;
    std::vector<double> pts;
};

// The distinct vertices of the listed loops (capacity `capacity`) and their positions.
static int loopSetPoints(const MeshData& mesh, int nloop, const int* loops, int capacity,
                         std::vector<int>* vrtx, std::vector<double>* pts) {
    // The buffer is sized to the capacity for the call and then cut to the count, so pts holds
    // exactly three doubles per distinct vertex.
    vrtx->assign(static_cast<size_t>(capacity > 0 ? capacity : 0), 0);
    int count = 0;
    const int status = polyGetLoopSetVrtx(mesh, nloop, loops, capacity, &count, vrtx->data());
    if (status != 0) return status;
    vrtx->resize(static_cast<size_t>(count));
    pts->assign(3 * static_cast<size_t>(count), 0.0);
    for (int i = 0; i < count; i++) meshVrtxPoint(mesh, (*vrtx)[i], pts->data() + 3 * i);
    return 0;
}

// pntsCalcLoopSetFrame; first, when not null, holds the vertices and positions of the whole
// list as loopSetPoints gathers them for the first pass.
static int loopSetFrame(const MeshData& mesh, const PolygonProp& prop, int nloop, const int* loops,
                        const double centre[3], const double normal[3], const LoopPoints* first,
                        LocalAxis* axis) {
    // Every pass gives polyGetLoopSetVrtx room for three vertices per loop, the same room
    // polySmoothBoundLine gives.
    const int capacity = 3 * nloop;
    std::vector<int> work(loops, loops + (nloop > 0 ? nloop : 0));
    std::vector<int> vrtx;
    std::vector<double> pts;
    double mid[3], frame[3][3];
    for (int pass = 0; pass < kFramePasses; pass++) {
        // The first pass reuses the caller's gathered points; later passes gather again from the
        // loops still kept.
        if (pass == 0 && first != nullptr) {
            vrtx = first->vrtx;
            pts = first->pts;
        } else {
            const int status = loopSetPoints(mesh, static_cast<int>(work.size()), work.data(),
                                             capacity, &vrtx, &pts);
            if (status != 0) return status;
        }
        const int status = pntsCalcAxis3D(static_cast<int>(vrtx.size()), pts.data(), mid, frame);
        if (status != 0) return status;
        // frame[2] is taken as the least-spread axis; the search stops once it lies within 18
        // degrees of N either way, and the last pass always stops with the frame of the loops then
        // kept.
        if (std::fabs(mathVecDot3(normal, frame[2])) > kCos18 || pass == kFramePasses - 1) break;
        // Keep the loops whose normals deviate least from N: up to the sorted deviation at
        // 80 % of the set.
        const int size = static_cast<int>(work.size());
        std::vector<double> dev(static_cast<size_t>(size)), sorted;
        double n[3];
        for (int i = 0; i < size; i++) {
            propNormal(prop, work[i], n);
            dev[i] = 1.0 - std::fabs(mathVecDot3(n, normal));
        }
        sorted = dev;
        mathHeapSortReal(size, sorted.data());
        // The threshold is the deviation at index floor(0.8 * size). With 10 loops it is the ninth
        // smallest, so at most one loop goes (fewer on ties). With 5 or fewer loops it is the
        // largest, so every loop is kept and the next pass repeats this one.
        const double threshold = sorted[static_cast<size_t>(0.8 * size)];
        std::vector<int> kept;
        for (int i = 0; i < size; i++)
            if (dev[i] <= threshold) kept.push_back(work[i]);
        work.swap(kept);
    }
    // u lies along frame[1] × N and v completes the pair, so u and v span the plane normal to N,
    // and projecting onto them drops the component along N.
    double u[3], v[3];
    mathVecCross3(frame[1], normal, u);
    mathVecNormalize3(u);
    mathVecCross3(normal, u, v);
    mathVecNormalize3(v);
    const int count = static_cast<int>(vrtx.size());
    std::vector<double> plane(2 * static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        // Positions are measured from the given centre, not from the mean that pntsCalcAxis3D
        // returned.
        const double d[3] = {pts[3 * i] - centre[0], pts[3 * i + 1] - centre[1],
                             pts[3 * i + 2] - centre[2]};
        plane[2 * i] = mathVecDot3(u, d);
        plane[2 * i + 1] = mathVecDot3(v, d);
    }
    double mid2[2], frame2[2][2];
    const int status = pntsCalcAxis2D(count, plane.data(), mid2, frame2);
    if (status != 0) return status;
    double dx[3], ex[3];
    // The first 2D axis is lifted back into space through u and v; axis1 = N × axis0 then makes
    // axis0 × axis1 = N, a right-handed frame.
    for (int j = 0; j < 3; j++) dx[j] = frame2[0][0] * u[j] + frame2[0][1] * v[j];
    mathVecNormalize3(dx);
    mathVecCross3(normal, dx, ex);
    mathVecNormalize3(ex);
    for (int j = 0; j < 3; j++) {
        axis->axis0[j] = dx[j];
        axis->axis1[j] = ex[j];
        axis->axis2[j] = normal[j];
    }
    return 0;
}

int pntsCalcLoopSetFrame(const MeshData& mesh, const PolygonProp& prop, int nloop, const int* loops,
                         const double centre[3], const double normal[3], LocalAxis* axis) {
    return loopSetFrame(mesh, prop, nloop, loops, centre, normal, nullptr, axis);
}

// polySmoothBoundLine with the vertices and positions of the whole list gathered.
static int smoothBoundLine(const MeshData& mesh, const PolygonProp& prop, int nloop,
                           const int* loops, const LoopPoints& points, double centre[3],
                           LocalAxis* axis) {
    double sum[3] = {0.0, 0.0, 0.0}, n[3];
    for (int i = 0; i < nloop; i++) {
        const int l = loops[i];
        propNormal(prop, l, n);
        // The weight is 1 unless normalflg is set and prop holds an area for the loop, so with the
        // flag off every loop counts equally.
        double w = 1.0;
        if (prop.normalflg != 0 && l >= 0 && static_cast<size_t>(l) < prop.area.size())
            w = prop.area[l];
        sum[0] += n[0] * w;
        sum[1] += n[1] * w;
        sum[2] += n[2] * w;
    }
    mathVecNormalize3(sum);
    const std::vector<double>& pts = points.pts;
    // The centre is the plain mean of the distinct vertices, so a vertex shared by several loops
    // counts once.
    centre[0] = centre[1] = centre[2] = 0.0;
    const int count = static_cast<int>(points.vrtx.size());
    for (int i = 0; i < count; i++) {
        centre[0] += pts[3 * i];
        centre[1] += pts[3 * i + 1];
        centre[2] += pts[3 * i + 2];
    }
    if (count > 0) {
        centre[0] /= count;
        centre[1] /= count;
        centre[2] /= count;
    }
    // Passing &points lets the first frame pass reuse these vertices instead of gathering them
    // again.
    return loopSetFrame(mesh, prop, nloop, loops, centre, sum, &points, axis);
}

int polySmoothBoundLine(const MeshData& mesh, const PolygonProp& prop, int nloop, const int* loops,
                        double centre[3], LocalAxis* axis) {
    LoopPoints points;
    const int status = loopSetPoints(mesh, nloop, loops, 3 * nloop, &points.vrtx, &points.pts);
    if (status != 0) return status;
    return smoothBoundLine(mesh, prop, nloop, loops, points, centre, axis);
}

int polySmoothBoundLineOfCorners(const MeshData& mesh, const PolygonProp& prop, int nloop,
                                 const int* loops, int nv, const int* vrtx, double centre[3],
                                 LocalAxis* axis) {
    LoopPoints points;
    // The caller's list takes the place of polyGetLoopSetVrtx's output; a negative nv gives an
    // empty set.
    points.vrtx.assign(vrtx, vrtx + (nv > 0 ? nv : 0));
    points.pts.assign(3 * points.vrtx.size(), 0.0);
    for (size_t i = 0; i < points.vrtx.size(); i++)
        meshVrtxPoint(mesh, points.vrtx[i], points.pts.data() + 3 * i);
    return smoothBoundLine(mesh, prop, nloop, loops, points, centre, axis);
}
