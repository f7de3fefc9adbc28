#include "merge/miniregion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/widen.h"
#include "mesh/loopsetaxis.h"
#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/heap.h"
#include "numerics/index.h"
#include "numerics/polyset.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceSecondFlex = 26501;
static constexpr int kTraceDelMini = 26191;
static constexpr int kTraceFillBlank = 26821;

static bool liveLoop(const MeshData& mesh, int p) {
    return meshLoopIn(mesh, p) && mesh.loop.list[at(p)].flag != 0;
}

int srfit3GenSecondFlexSurf(const MeshData& mesh, int n, const unsigned char* regflg,
                            const int* map, unsigned char* sflag, PolyProxy* proxies,
                            Bsf* surfaces) {
    TraceFrame frame(kTraceSecondFlex, "srfit3GenSecondFlexSurf");
    PolygonSet set;
    const int status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    if (status != 0) {
        traceError(kTraceSecondFlex, status);
        return status;
    }
    // The frame, the quadric and the flex surface of a region all read the distinct corners of
    // its polygons (three per polygon at most): they are gathered once per region.
    std::vector<int> vrtx;
    for (int i = 1; i <= n; i++) {
        const int count = set.count[at(i)];
        if (regflg[i] == 0 || count <= 0) continue;
        const int* list = set.list.data() + set.start[at(i)];
        vrtx.resize(3 * at(count) + 1);
        int nv = 0;
        if (polyGetLoopSetVrtx(mesh, count, list, 3 * count, &nv, vrtx.data()) != 0) continue;
        double centre[3];
        LocalAxis axis{};
        if (srfit2CalcVrtxSetLocalAxis(mesh, nv, vrtx.data(), centre, &axis) != 0) continue;
        PolySrf poly{};
        double resid = 0.0;
        if (srfitCalcVrtxSetSrf1(mesh, nv, vrtx.data(), centre, axis, &poly, &resid) != 0) continue;
        PolyProxy& proxy = proxies[i];
        std::copy(centre, centre + 3, proxy.centre);
        proxy.axis = axis;
        proxy.surf = poly;
        int made = 0;
        if (srfitCalcVrtxSetSecondFlexSurf(mesh, nv, vrtx.data(), centre, axis, poly, &made,
                                           &surfaces[i]) != 0)
            continue;
        if (made == 0) continue;
        sflag[i] = 1;
        srfitOneExpandBaseSurf(1.5, &surfaces[i]);
    }
    return 0;
}

// Polygons measured per call of the error routine, so that a surface that cannot pass the angle
// test is given up after the part that shows it.
static constexpr int kMeasureChunk = 256;

// The mean angle of the n listed polygons against surface s: entries left at -1 by the
// measurement (not triangles, failed projections or normals) enter no sum. Returns 0 and the
// mean; 1 when the measurement fails or no polygon was measured; 2 as soon as the mean is sure to
// exceed limit. The angles are never negative nor NaN, so a running sum over the n polygons (at
// least the number measured) only grows, and sum / n > limit means the mean is above the limit
// too. The polygons are measured in chunks in list order; each polygon's measure does not depend
// on the others.
static int meanAngle(const MeshData& mesh, const PolygonProp& prop, int n, const int* list,
                     const Bsf& s, double limit, std::vector<double>* dist,
                     std::vector<double>* ang, double* mean) {
    dist->assign(at(n), -1.0);
    ang->assign(at(n), -1.0);
    double running = 0.0;
    for (int k0 = 0; k0 < n; k0 += kMeasureChunk) {
        const int m = std::min(kMeasureChunk, n - k0);
        if (srfitCalcErrorFlexSurf(mesh, prop, m, list + k0, s, dist->data() + k0,
                                   ang->data() + k0) != 0)
            return 1;
        for (int k = k0; k < k0 + m; k++) {
            if ((*dist)[at(k)] < 0.0 || (*ang)[at(k)] < 0.0) continue;
            running += (*ang)[at(k)];
        }
        if (running / n > limit) return 2;
    }
    double sum = 0.0;
    int measured = 0;
    for (int k = 0; k < n; k++) {
        if ((*dist)[at(k)] < 0.0 || (*ang)[at(k)] < 0.0) continue;
        sum += (*ang)[at(k)];
        measured++;
    }
    if (measured == 0) return 1;
    *mean = sum / measured;
    return 0;
}

int srfit2DelMiniRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflags,
                        double share, double angle, const unsigned char* fixed, int n,
                        unsigned char* regflg, const Bsf* surfaces, int* map) {
    TraceFrame frame(kTraceDelMini, "srfit2DelMiniRegion");
    PolygonSet set;
    int status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    if (status != 0) {
        traceError(kTraceDelMini, status);
        return status;
    }
    NearMap nearmap;
    status = srfitNearRegionMap(mesh, n, regflg, map, &nearmap);
    if (status != 0) {
        traceError(kTraceDelMini, status);
        return status;
    }
    std::vector<double> area(at(n) + 1, 0.0);
    for (int p = 1; p < mesh.loop.num; p++) {
        const int r = map[p];
        if (r >= 1 && r <= n) area[at(r)] += prop.area[at(p)];
    }
    std::vector<unsigned char> marked(at(n) + 1, 0);
    std::vector<int> nbrs(at(n) + 1, 0);
    std::vector<double> dist, ang;
    int nmarked = 0;
    for (int i = 1; i <= n; i++) {
        if (regflg[i] == 0 || fixed[i] != 0) continue;
        const int count = set.count[at(i)];
        if (count <= 0) continue;
        const int* list = set.list.data() + set.start[at(i)];
        int nnbr = 0;
        srfitRefNearRegion(nearmap, i, &nnbr, nbrs.data());
        for (int t = 0; t < nnbr && marked[at(i)] == 0; t++) {
            const int j = nbrs[at(t)];
            if (regflg[j] == 0) continue;
            const double both = area[at(i)] + area[at(j)];
            if (!(both > 0.0) || area[at(i)] / both > share) continue;
            if (surfaces[j].mu == 0) continue;
            double mean = 0.0;
            if (meanAngle(mesh, prop, count, list, surfaces[j], angle, &dist, &ang, &mean) != 0)
                continue;
            if (mean <= angle) {
                marked[at(i)] = 1;
                nmarked++;
            }
        }
    }
    if (nmarked == 0) return 0;
    std::vector<unsigned char> flags(regflg, regflg + n + 1);
    std::vector<int> copy(map, map + mesh.loop.num);
    for (int r = 1; r <= n; r++) {
        if (marked[at(r)] == 0) continue;
        flags[at(r)] = 0;
        for (int k = 0; k < set.count[at(r)]; k++) copy[at(set.list[at(set.start[at(r)] + k)])] = 0;
    }
    status = srfit2FillBlankRegion(mesh, prop, edgeflags, n, flags.data(), surfaces, copy.data());
    if (status != 0) {
        traceError(kTraceDelMini, status);
        return status;
    }
    for (int r = 1; r <= n; r++) {
        if (marked[at(r)] == 0) continue;
        for (int k = 0; k < set.count[at(r)]; k++) {
            const int p = set.list[at(set.start[at(r)] + k)];
            map[p] = copy[at(p)];
        }
        regflg[r] = 0;
    }
    return 0;
}

// The key of polygon q for surface s: the squared distance between the unit surface normal at
// the foot of q's centroid and q's unit normal turned to its side. Returns false when the
// projection or the normal fails.
static bool fillKey(const PolygonProp& prop, int q, const Bsf& s, double* key) {
    if (s.mu == 0) return false;
    const auto& c = prop.center[at(q)];
    const double target[3] = {c[0], c[1], c[2]};
    double uv[2], foot[3];
    if (cagdProjPntBsfInit(s, target, uv, foot) != 0) return false;
    double ns[3];
    int nstatus = 0;
    if (cagdProjPntBsfNorm(s, target, uv, foot, ns, &nstatus) != 0 || nstatus != 0) return false;
    if (mathVecNormalize3(ns) != 0) return false;
    const auto& nq = prop.normal[at(q)];
    double np[3] = {nq[0], nq[1], nq[2]};
    if (np[0] * ns[0] + np[1] * ns[1] + np[2] * ns[2] < 0.0)
        for (double& x : np) x = -x;
    double sum = 0.0;
    for (int k = 0; k < 3; k++) sum += (ns[k] - np[k]) * (ns[k] - np[k]);
    *key = sum;
    return true;
}

static int countBlank(const MeshData& mesh, const int* map) {
    int count = 0;
    for (int p = 1; p < mesh.loop.num; p++)
        if (liveLoop(mesh, p) && map[p] == 0) count++;
    return count;
}

// Pushes (d, r, key) after checking the room. Returns false when the heap is full.
static bool pushFill(KeyHeap* heap, int d, int r, double key) {
    if (heap->count >= static_cast<int>(heap->items.size())) return false;
    heap->items[at(heap->count)] = KeyItem{d, r, key};
    heap->count += 1;
    pntsHeapUp(heap, heap->count - 1);
    return true;
}

int srfit2FillBlankRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflags,
                          int n, unsigned char* flags, const Bsf* surfaces, int* map) {
    TraceFrame frame(kTraceFillBlank, "srfit2FillBlankRegion");
    traceInt("chknum=", countBlank(mesh, map));
    // Room: every push goes through a distinct edge of a blank polygon.
    std::vector<int> blank;
    int room = 0;
    for (int p = 1; p < mesh.loop.num; p++) {
        if (!liveLoop(mesh, p) || map[p] != 0) continue;
        PolygonWalk walk{};
        if (srfitWalkPolygon(mesh, p, &walk) != 0) continue;
        blank.push_back(p);
        room += walk.count;
    }
    KeyHeap heap;
    heap.items.assign(at(room), KeyItem{});
    heap.count = 0;
    for (int d : blank) {
        PolygonWalk walk{};
        if (srfitWalkPolygon(mesh, d, &walk) != 0) continue;
        for (int k = 0; k < walk.count; k++) {
            const int q = walk.nbr[k];
            if (edgeflags[walk.edge[k]] != 0 || q <= 0 || !liveLoop(mesh, q)) continue;
            const int r = map[q];
            if (r < 1 || r > n) continue;
            double key = 0.0;
            if (!fillKey(prop, q, surfaces[r], &key)) continue;
            if (!pushFill(&heap, d, r, key)) {
                traceError(kTraceFillBlank, kStatusFillHeapFull);
                return kStatusFillHeapFull;
            }
        }
    }
    while (heap.count > 0) {
        std::swap(heap.items[0], heap.items[at(heap.count - 1)]);
        heap.count -= 1;
        pntsHeapDown(&heap, 0);
        const KeyItem top = heap.items[at(heap.count)];
        const int d = top.id;
        if (map[d] != 0) continue;
        map[d] = top.id2;
        PolygonWalk walk{};
        if (srfitWalkPolygon(mesh, d, &walk) != 0) continue;
        for (int k = 0; k < walk.count; k++) {
            const int c = walk.nbr[k];
            if (edgeflags[walk.edge[k]] != 0 || c <= 0 || !liveLoop(mesh, c) || map[c] != 0)
                continue;
            double key = 0.0;
            if (!fillKey(prop, c, surfaces[top.id2], &key)) continue;
            if (!pushFill(&heap, c, top.id2, key)) {
                traceError(kTraceFillBlank, kStatusFillHeapFull);
                return kStatusFillHeapFull;
            }
        }
    }
    std::vector<int> used(at(n) + 1, 0);
    for (int p = 1; p < mesh.loop.num; p++)
        if (map[p] >= 1 && map[p] <= n) used[at(map[p])] = 1;
    for (int r = 1; r <= n; r++) flags[r] = used[at(r)] != 0 ? 1 : 0;
    traceInt("chknum=", countBlank(mesh, map));
    return 0;
}
