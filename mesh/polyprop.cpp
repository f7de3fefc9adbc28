/*
 * Computes, for each loop in use of a mesh, its area, centroid and unit normal from a walk of at
 * most kWalkLimit corners, along with the mesh's edge-length statistics, and can then smooth the
 * normals. srfit2CalcPolygonProp drives the pass in order: edge statistics, then
 * poly2CalcLoopNormArea, then area statistics, then one of two smoothing paths. The ring path
 * gathers loops breadth-first across unmarked edges through polyGetLoopRingStamped. Its
 * LoopRingScratch caches each loop's neighbours once per call and stamps listed loops with a
 * per-query id, so a membership check costs one look-up. The filter path hands a copy of the
 * smoothing parameters to the vertex filter and turns each refitted normal to the side of the
 * unsmoothed one.
 */
#include "mesh/polyprop.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "mesh/normsmooth.h"
#include "mesh/smoothfile.h"
#include "mesh/star.h"
#include "mesh/walk.h"
#include "runtime/trace.h"

static constexpr int kTracePolygonProp = 26107;
// Edges a loop walk of these routines follows at most.
static constexpr int kWalkLimit = 16;
// Rings of the loop-normal average.
static constexpr int kNormalRings = 3;

using Float3 = std::array<float, 3>;

// Walks loop `loop` (at most kWalkLimit edges) into corners and nbrs (the loop across each edge)
// and edges. A corner outside the vertex table breaks the walk there. Returns the walk's status.
static int walkLoop(const MeshData& mesh, int loop, int* n, int* corners, int* nbrs, int* edges) {
    // The walk's own status is kept unless a corner lies outside the vertex table. In that case n
    // is cut to the corners before it and 2 is returned, so callers never index the vertex list
    // with that corner.
    const int status = polyGetLoopVrtx(mesh, loop, kWalkLimit, n, nbrs, edges, corners);
    for (int k = 0; k < *n; k++) {
        if (!meshVrtxIn(mesh, corners[k])) {
            *n = k;
            return 2;
        }
    }
    return status;
}

int polyCalcEdgeLength(const MeshData& mesh, double* min, double* max, double* mean) {
    return mesh3CalcEdgeLength(mesh, min, max, mean);
}

// Centroid, area and unit normal of one walked loop of n corners.
static void loopNormArea(const MeshData& mesh, int n, const int* corners, float* area,
                         Float3* center, Float3* normal) {
    // The centroid comes first because the cross products below are taken about it.
    double c[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < n; k++) {
        const MeshVrtx& v = mesh.vrtx.list[corners[k]];
        c[0] += v.x;
        c[1] += v.y;
        c[2] += v.z;
    }
    for (double& x : c) x = x / n;
    // Summing (p − c) × (q − c) around the loop gives twice the vector area. For example, the unit
    // square (0,0,0),(1,0,0),(1,1,0),(0,1,0) has c = (0.5,0.5,0) and each term is (0,0,0.5), so s
    // = (0,0,2), the area is 1 and the normal is (0,0,1).
    double s[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < n; k++) {
        const MeshVrtx& p = mesh.vrtx.list[corners[k == 0 ? n - 1 : k - 1]];
        const MeshVrtx& q = mesh.vrtx.list[corners[k]];
        const double a[3] = {p.x - c[0], p.y - c[1], p.z - c[2]};
        const double b[3] = {q.x - c[0], q.y - c[1], q.z - c[2]};
        s[0] += a[1] * b[2] - a[2] * b[1];
        s[1] += a[2] * b[0] - a[0] * b[2];
        s[2] += a[0] * b[1] - a[1] * b[0];
    }
    // Area and normal both come from this squared length, so a loop with collinear or repeated
    // corners gets area 0 and the zero normal.
    const double sq = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
    *area = static_cast<float>(sq > 1e-100 ? 0.5 * std::sqrt(sq) : 0.0);
    for (int i = 0; i < 3; i++) {
        (*center)[i] = static_cast<float>(c[i]);
        (*normal)[i] = static_cast<float>(sq >= 1e-100 ? s[i] / std::sqrt(sq) : 0.0);
    }
}

int poly2CalcLoopNormArea(const MeshData& mesh, float* area, Float3* center, Float3* normal) {
    int corners[kWalkLimit], nbrs[kWalkLimit], edges[kWalkLimit];
    for (int l = 0; l < mesh.loop.num; l++) {
        // All three outputs are cleared before the skip, so loop 0 and loops not in use end up
        // zero. A failing walk returns at once and leaves the entries of later loops as they were.
        area[l] = 0.0f;
        center[l] = Float3{0.0f, 0.0f, 0.0f};
        normal[l] = Float3{0.0f, 0.0f, 0.0f};
        if (l == 0 || mesh.loop.list[l].flag == 0) continue;
        int n = 0;
        const int status = walkLoop(mesh, l, &n, corners, nbrs, edges);
        if (status != 0) return status;
        loopNormArea(mesh, n, corners, &area[l], &center[l], &normal[l]);
    }
    return 0;
}

// Whether loop l is already among the first n entries of list.
static bool listed(const int* list, int n, int l) {
    for (int i = 0; i < n; i++)
        if (list[i] == l) return true;
    return false;
}

// Whether loop l is among the first n entries of list: by the stamp table of scratch for the
// loops it covers (those entries carry the query's stamp), by a scan for any other number.
static bool listedIn(const LoopRingScratch* scratch, const int* list, int n, int l) {
    // Only loops inside the stamp table are judged by stamp. Stamps start at 0 and the id is at
    // least 1 during a query, so untouched entries never read as listed.
    if (scratch != nullptr && l >= 0 && static_cast<size_t>(l) < scratch->stamp.size())
        return scratch->stamp[static_cast<size_t>(l)] == scratch->id;
    return listed(list, n, l);
}

static void noteListed(LoopRingScratch* scratch, int l) {
    if (scratch != nullptr && l >= 0 && static_cast<size_t>(l) < scratch->stamp.size())
        scratch->stamp[static_cast<size_t>(l)] = scratch->id;
}

void polyInitLoopRingScratch(const MeshData& mesh, const unsigned char* emarks,
                             LoopRingScratch* scratch) {
    const int nloop = mesh.loop.num > 0 ? mesh.loop.num : 0;
    const size_t nl = static_cast<size_t>(nloop);
    // start holds nl + 1 offsets, so the neighbours of loop l are nbrs[start[l] .. start[l+1]), an
    // empty range for a loop whose walk fails.
    scratch->stamp.assign(nl, 0);
    scratch->id = 0;
    scratch->walked.assign(nl, 0);
    scratch->start.assign(nl + 1, 0);
    scratch->nbrs.clear();
    scratch->nbrs.reserve(3 * nl);
    int corners[kWalkLimit], nbrs[kWalkLimit], edges[kWalkLimit];
    for (int l = 0; l < nloop; l++) {
        int n = 0;
        if (walkLoop(mesh, l, &n, corners, nbrs, edges) == 0) {
            scratch->walked[static_cast<size_t>(l)] = 1;
            for (int k = 0; k < n; k++) {
                // Marked edges and the exterior loop 0 are dropped here, so queries need not test
                // them again; the table is therefore tied to this emarks.
                if (emarks != nullptr && emarks[edges[k]] != 0) continue;
                if (nbrs[k] != 0) scratch->nbrs.push_back(nbrs[k]);
            }
        }
        // This is written after every loop, failed walks included, so the offsets never decrease
        // and start[nloop] equals the size of nbrs.
        scratch->start[static_cast<size_t>(l) + 1] = scratch->nbrs.size();
    }
}

void polyFreLoopRingScratch(LoopRingScratch* scratch) {
    *scratch = LoopRingScratch{};
}

// The loops across the unmarked edges of loop l (loop 0 left out) as *first .. *last, from the
// table of scratch or by a walk into buf (room kWalkLimit). False when the walk fails.
static bool ringNbrs(const MeshData& mesh, const unsigned char* emarks,
                     const LoopRingScratch* scratch, int l, const int** first, const int** last,
                     int* buf) {
    // Loops inside the table read their cached neighbours, and a loop whose walk failed reports
    // false just as a fresh walk would. Loops outside the table are walked into buf, whose
    // kWalkLimit slots match the most edges a walk yields.
    if (scratch != nullptr && l >= 0 && static_cast<size_t>(l) < scratch->walked.size()) {
        const size_t li = static_cast<size_t>(l);
        if (scratch->walked[li] == 0) return false;
        *first = scratch->nbrs.data() + scratch->start[li];
        *last = scratch->nbrs.data() + scratch->start[li + 1];
        return true;
    }
    int corners[kWalkLimit], nbrs[kWalkLimit], edges[kWalkLimit];
    int n = 0;
    if (walkLoop(mesh, l, &n, corners, nbrs, edges) != 0) return false;
    int m = 0;
    for (int k = 0; k < n; k++) {
        if (emarks != nullptr && emarks[edges[k]] != 0) continue;
        if (nbrs[k] != 0) buf[m++] = nbrs[k];
    }
    *first = buf;
    *last = buf + m;
    return true;
}

int polyGetLoopRingStamped(const MeshData& mesh, int loop, const unsigned char* emarks, int nring,
                           int maxcount, int* count, int* list, LoopRingScratch* scratch) {
    *count = 0;
    // Loop 0, the exterior, never has a ring: count 0, status 0.
    if (loop == 0) return 0;
    if (maxcount < 1) return 1;
    if (scratch != nullptr) {
        // A fresh stamp per query; on wrap-around the table starts over.
        if (scratch->id == std::numeric_limits<int>::max()) {
            std::fill(scratch->stamp.begin(), scratch->stamp.end(), 0);
            scratch->id = 0;
        }
        scratch->id++;
    }
    list[0] = loop;
    noteListed(scratch, loop);
    int total = 1;
    int ringStart = 0;
    int buf[kWalkLimit];
    // The growth is breadth-first by rings: list[ringStart .. ringEnd) is the previous ring, and
    // loops found across its edges are appended as the next ring. For example, loop 5 with
    // neighbours 4 and 6 and nring 1 gives the list 5,4,6 and count 3.
    for (int r = 1; r <= nring; r++) {
        const int ringEnd = total;
        for (int i = ringStart; i < ringEnd; i++) {
            const int *first = nullptr, *last = nullptr;
            // A failed walk ends the query with status 0 and count still 0, discarding the loops
            // already listed.
            if (!ringNbrs(mesh, emarks, scratch, list[i], &first, &last, buf)) return 0;
            for (const int* q = first; q != last; q++) {
                const int other = *q;
                // Repeats, such as a loop reached over two edges of one loop, are skipped before
                // the capacity test. A full list therefore fails only when a new loop needs a
                // slot.
                if (listedIn(scratch, list, total, other)) continue;
                // When the list is full the status is 1 and count stays 0.
                if (total >= maxcount) return 1;
                list[total++] = other;
                noteListed(scratch, other);
            }
        }
        // A ring that adds nothing has no loops to grow from, so later rings would add nothing
        // either.
        if (total == ringEnd) break;
        ringStart = ringEnd;
    }
    *count = total;
    return 0;
}

int polyGetLoopRing(const MeshData& mesh, int loop, const unsigned char* emarks, int nring,
                    int maxcount, int* count, int* list) {
    return polyGetLoopRingStamped(mesh, loop, emarks, nring, maxcount, count, list, nullptr);
}

int poly2SmoothLoopProp(const MeshData& mesh, const unsigned char* emarks, const float* area,
                        const Float3* normal, Float3* out) {
    const int nloop = mesh.loop.num;
    // The ring list holds nloop entries (at least 1), and nloop is also passed as maxcount, so
    // queries write within it.
    std::vector<int> ring(static_cast<size_t>(nloop > 0 ? nloop : 1));
    LoopRingScratch scratch;
    // The scratch is built once, so each loop is walked once for all the queries below.
    polyInitLoopRingScratch(mesh, emarks, &scratch);
    int status = 0;
    for (int i = 0; i < nloop; i++) {
        if (mesh.loop.list[i].flag == 0) continue;
        int count = 0;
        // status is overwritten by each query, so the value returned reflects the last loop
        // queried. A loop whose query reports 1 is skipped, and its out entry is left untouched.
        status = polyGetLoopRingStamped(mesh, i, emarks, kNormalRings, nloop, &count, ring.data(),
                                        &scratch);
        if (status != 0) continue;
        double s[3] = {0.0, 0.0, 0.0};
        // The loop itself is list[0], and area weighting lets large loops dominate. For example,
        // area 1 with normal (0,0,1) plus area 3 with normal (1,0,0) gives s = (3,0,1) and out ≈
        // (0.949,0,0.316).
        for (int k = 0; k < count; k++) {
            const int j = ring[static_cast<size_t>(k)];
            for (int c = 0; c < 3; c++)
                s[c] += static_cast<double>(area[j]) * static_cast<double>(normal[j][c]);
        }
        const double sq = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
        for (int c = 0; c < 3; c++)
            out[i][c] = static_cast<float>(sq >= 1e-100 ? s[c] / std::sqrt(sq) : 0.0);
    }
    return status;
}

// Mean loop area over the loops 1 and up in use (0 without any) and the large-polygon flag.
static void areaStatistics(const MeshData& mesh, PolygonProp* prop) {
    // Loop 0 and loops not in use are excluded both from the mean and from the count of large
    // loops.
    double sum = 0.0;
    int used = 0;
    for (int l = 1; l < mesh.loop.num; l++) {
        if (mesh.loop.list[l].flag == 0) continue;
        sum += prop->area[static_cast<size_t>(l)];
        used++;
    }
    prop->avearea = used > 0 ? sum / used : 0.0;
    int large = 0;
    for (int l = 1; l < mesh.loop.num; l++) {
        if (mesh.loop.list[l].flag == 0) continue;
        if (prop->area[static_cast<size_t>(l)] > 4.0 * prop->avearea) large++;
    }
    // The test is strictly above 1 %. With 200 loops in use, 3 loops larger than four times the
    // mean give 0.015 and set the flag, while 2 give exactly 0.01 and do not.
    prop->simplflg = (used > 0 && static_cast<double>(large) / used > 0.01) ? 1 : 0;
}

// Replaces each loop normal in use (loops 1 and up) by its smoothed one, turned to the side of
// the unsmoothed normal. The dot product sums single-precision products in double precision and
// is compared in single precision.
static void alignSmoothedNormals(const MeshData& mesh, const std::vector<Float3>& lnorm,
                                 PolygonProp* prop) {
    for (int l = 1; l < mesh.loop.num; l++) {
        if (mesh.loop.list[l].flag == 0) continue;
        const Float3& s = lnorm[static_cast<size_t>(l)];
        Float3& n = prop->normal[static_cast<size_t>(l)];
        double d = 0.0;
        for (int c = 0; c < 3; c++) d += static_cast<double>(s[c] * n[c]);
        // A dot product of zero or below takes the negated smoothed normal; a zero smoothed normal
        // stays zero either way.
        if (static_cast<float>(d) > 0.0f) {
            n = s;
        } else {
            n = Float3{-s[0], -s[1], -s[2]};
        }
    }
}

// The vertex-filter branch of the normal smoothing (methods 2 to 5).
static int smoothByVrtxFilter(const MeshData& mesh, SmoothParam* smooth, PolygonProp* prop) {
    // The radii are written into the caller's parameters, and the filter is given a copy of them.
    // For example, neigh 4 and aveedge 2 give frad 4 and grad 1.
    smooth->frad = smooth->neigh * 0.5 * prop->aveedge;
    smooth->grad = 0.5 * prop->aveedge;
    traceReal("spara.frad=", smooth->frad);
    traceReal("spara.grad=", smooth->grad);
    const size_t nv = static_cast<size_t>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 0);
    const size_t nl = static_cast<size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0);
    std::vector<Float3> vpos(nv), lnorm(nl);
    const SmoothParam copy = *smooth;
    int status = polySmoothNormVec(mesh, copy, vpos.data(), lnorm.data());
    if (status != 0) return status;
    // Alignment happens before the file is written, so the STL carries the aligned normals
    // together with the filtered positions.
    alignSmoothedNormals(mesh, lnorm, prop);
    if (smooth->outflg != 0) {
        status = poly2WriteSmoothStlFile(mesh, vpos.data(), prop->normal.data());
        if (status != 0) return status;
    }
    return 0;
}

int srfit2CalcPolygonProp(const MeshData& mesh, const unsigned char* emarks, int nsmooth,
                          SmoothParam* smooth, PolygonProp* prop) {
    TraceFrame frame(kTracePolygonProp, "srfit2CalcPolygonProp");
    const size_t nl = static_cast<size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0);
    // The arrays are grown to the loop count but never shrunk, so larger caller arrays keep their
    // extra entries.
    if (prop->area.size() < nl) prop->area.resize(nl);
    if (prop->center.size() < nl) prop->center.resize(nl);
    if (prop->normal.size() < nl) prop->normal.resize(nl);

    // The flags are cleared first, so a failing loop walk leaves them 0 while the arrays may be
    // partly filled.
    prop->areaflg = 0;
    prop->centerflg = 0;
    prop->normalflg = 0;
    // The status of this call is not checked.
    polyCalcEdgeLength(mesh, &prop->minedge, &prop->maxedge, &prop->aveedge);
    int status =
        poly2CalcLoopNormArea(mesh, prop->area.data(), prop->center.data(), prop->normal.data());
    if (status != 0) {
        traceError(kTracePolygonProp, status);
        return status;
    }
    prop->areaflg = 1;
    prop->normalflg = 1;
    prop->centerflg = 1;
    areaStatistics(mesh, prop);
    traceReal("basprop.minedge=", prop->minedge);
    traceReal("basprop.maxedge=", prop->maxedge);
    traceReal("basprop.aveedge=", prop->aveedge);
    traceInt("basprop.simplflg=", prop->simplflg);
    // Without a smoothing request or parameters, the unsmoothed normals stand.
    if (nsmooth == 0 || smooth == nullptr) return 0;

    if (smooth->init_smoothing == 1) {
        // The smoothing writes into a separate buffer because each average reads its neighbours'
        // normals; writing in place would let already smoothed normals feed later averages. The
        // copy-back covers every entry, so loops the smoothing skipped (not in use, or with a full
        // ring list) take out's zero vector.
        std::vector<Float3> out(nl);
        status =
            poly2SmoothLoopProp(mesh, emarks, prop->area.data(), prop->normal.data(), out.data());
        for (size_t l = 0; l < nl; l++) prop->normal[l] = out[l];
    } else if (smooth->init_smoothing >= 2 && smooth->init_smoothing <= 5) {
        status = smoothByVrtxFilter(mesh, smooth, prop);
    }
    // A smoothing failure is traced and returned, but the basic properties and their flags are
    // already set by this point.
    if (status != 0) traceError(kTracePolygonProp, status);
    return status;
}
