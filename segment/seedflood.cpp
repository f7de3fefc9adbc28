/*
 * Grows fragments of a polygon mesh from seed loops and measures them. floodBlank is the one
 * breadth-first walker behind the block and region floods; the two lambdas each caller hands it
 * decide which loops may be entered and how a claim is recorded. The frame and seed searches share
 * loopsNumbered, which gathers a fragment's loops by a full pass over the map, while the loop-list
 * entry points take the lists srfitIndexFragmentLoops builds once, so a pass over every fragment
 * stays linear. srfitSegmentMultiRegion then rebuilds the whole map from one seed per fragment
 * through a least-key queue.
 */
#include "segment/seedflood.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "mesh/regionmap.h"
#include "numerics/axes.h"
#include "numerics/heap.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceBlank = 26221;
static constexpr int kTraceSeedIndex = 27688;
static constexpr int kTraceErrorMetric = 26912;
static constexpr int kTraceMulti = 26012;
static constexpr int kTraceZero = 0;

// Squared distance; for two unit vectors it equals 2 - 2cos of their angle, so a smaller value
// means closer directions.
static double dist2(const double a[3], const double b[3]) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The normal n as doubles, negated when it points against ref.
static void turnedTo(const std::array<float, 3>& n, const double ref[3], double m[3]) {
    m[0] = n[0];
    m[1] = n[1];
    m[2] = n[2];
    // Only the sign of the dot product is tested, so a normal and its negative rank alike: n =
    // (0,0,-1) with ref = (0,0,1) turns to (0,0,1) and lies at distance 0. An exactly
    // perpendicular normal is left as it is.
    if (mathVecDot3(m, ref) < 0.0) {
        m[0] = -m[0];
        m[1] = -m[1];
        m[2] = -m[2];
    }
}

// Breadth-first flood from `seed` across unflagged edges (at most n steps): `enter(q)` tells
// whether loop q (1..n-1) may be entered and `take(q)` claims it; the seed is claimed first.
// Logs "numnext=" per step and "numpoly=". Returns 0 with *size the loops claimed, or the walk
// status of a polygon that cannot be walked.
template <class Enter, class Take>
static int floodBlank(const MeshData& mesh, const unsigned char* eflags, int seed, Enter&& enter,
                      Take&& take, int* size) {
    const int nloop = mesh.loop.num;
    // Two frontier vectors swapped after each step, so a loop is queued at most once: take marks
    // it before the next neighbour is tested, and enter must then refuse it.
    std::vector<int> front(1, seed), next;
    // The seed is claimed without asking enter, so the caller's range check is the only guard on
    // it.
    take(seed);
    int total = 1;
    PolygonWalk w;
    for (int step = 0; step < nloop && !front.empty(); step++) {
        next.clear();
        for (int p : front) {
            const int status = srfitWalkPolygon(mesh, p, &w);
            // Stops at the first unwalkable polygon; loops claimed so far keep their marks.
            if (status != 0) return status;
            for (int k = 0; k < w.count; k++) {
                const int q = w.nbr[k];
                // Flagged edges, loop 0, indices beyond the loop table and loops enter refuses are
                // never crossed.
                if (eflags[w.edge[k]] != 0 || q <= 0 || q >= nloop || !enter(q)) continue;
                take(q);
                next.push_back(q);
            }
        }
        traceInt("numnext=", static_cast<int>(next.size()));
        total += static_cast<int>(next.size());
        std::swap(front, next);
    }
    traceInt("numpoly=", total);
    *size = total;
    return 0;
}

int srfitRegionGrowOneBlock(const MeshData& mesh, const unsigned char* eflags, int seed,
                            const int* map, unsigned char* blank, int* size, int* members) {
    TraceFrame frame(kTraceBlank, "srfitRegionGrowOneBlock");
    *size = 0;
    if (seed < 0 || seed >= mesh.loop.num) {
        traceError(kTraceBlank, 1);
        return 1;
    }
    int n = 0;
    // Only loops that are still blank and carry no fragment number can join the block.
    auto enter = [&](int q) { return blank[q] != 0 && map[q] == 0; };
    auto take = [&](int q) {
        blank[q] = 0;
        members[n++] = q;
    };
    int total = 0;
    const int status = floodBlank(mesh, eflags, seed, enter, take, &total);
    if (status != 0) {
        traceError(kTraceBlank, status);
        return status;
    }
    *size = total;
    return 0;
}

int srfitRegionGrowOneRegion(const MeshData& mesh, const unsigned char* eflags, int seed,
                             int* nfrag, unsigned char* fflags, int* map) {
    TraceFrame frame(kTraceBlank, "srfitRegionGrowOneRegion");
    if (seed < 0 || seed >= mesh.loop.num) {
        traceError(kTraceBlank, 1);
        return 1;
    }
    // The next fragment number is fixed before the flood, and *nfrag and the flag change only
    // after it succeeds.
    const int number = *nfrag + 1;
    auto enter = [&](int q) { return map[q] == 0; };
    auto take = [&](int q) { map[q] = number; };
    int total = 0;
    const int status = floodBlank(mesh, eflags, seed, enter, take, &total);
    if (status != 0) {
        traceError(kTraceBlank, status);
        return status;
    }
    fflags[number] = 1;
    *nfrag = number;
    return 0;
}

// The loops l (0 <= l < loop.num) with map[l] == num, ascending.
static void loopsNumbered(const MeshData& mesh, const int* map, int num, std::vector<int>* loops) {
    loops->clear();
    for (int l = 0; l < mesh.loop.num; l++)
        if (map[l] == num) loops->push_back(l);
}

// srfitCalcLocalAxis2 over the n loops of the fragment, ascending, under its trace frame.
static int localAxis2(const MeshData& mesh, int nloop, const int* loops, int capacity, int* nvrtx,
                      int* vrtx, double centre[3], LocalAxis* axis) {
    TraceFrame frame(kTraceZero, "srfitCalcLocalAxis2");
    double orient[3] = {0.0, 0.0, 0.0};
    int n = 0;
    PolygonWalk w;
    for (int i = 0; i < nloop; i++) {
        const int l = loops[i];
        if (srfitWalkPolygon(mesh, l, &w) != 0 || w.count != 3) continue;
        // Checked before any corner is written, so vrtx never overflows; the corners are listed
        // with repeats until the distinct sort below.
        if (n + 3 > capacity) {
            traceError(kTraceZero, 1);
            return 1;
        }
        double p[3][3], c[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < 3; k++) {
            const MeshVrtx& v = mesh.vrtx.list[w.vrtx[k]];
            p[k][0] = v.x;
            p[k][1] = v.y;
            p[k][2] = v.z;
            vrtx[n++] = w.vrtx[k];
            for (int d = 0; d < 3; d++) c[d] += p[k][d];
        }
        for (int d = 0; d < 3; d++) c[d] /= 3.0;
        // Sums, over each triangle's corners in walk order, the cross product of the previous
        // corner and this corner taken from the centroid, giving a vector along the walk's winding
        // normal.
        for (int k = 0; k < 3; k++) {
            const double* a = p[(k + 2) % 3];
            const double* b = p[k];
            const double u[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
            const double v[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
            orient[0] += u[1] * v[2] - u[2] * v[1];
            orient[1] += u[2] * v[0] - u[0] * v[2];
            orient[2] += u[0] * v[1] - u[1] * v[0];
        }
    }
    mathVecNormalize3(orient);
    // Triangles sharing a corner list it more than once; the fit below sees each vertex once, in
    // ascending order.
    n = mathSortDistinctInt(n, vrtx);
    std::vector<double> xyz(3 * static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; i++) {
        const MeshVrtx& v = mesh.vrtx.list[vrtx[i]];
        xyz[3 * i] = v.x;
        xyz[3 * i + 1] = v.y;
        xyz[3 * i + 2] = v.z;
    }
    double f[3][3];
    const int status = pntsCalcAxis3D(n, xyz.data(), centre, f);
    if (status != 0) {
        traceError(kTraceZero, status);
        return status;
    }
    // Negating axis1 and axis2 together keeps the frame's determinant, and turns axis2 to the same
    // side as the triangles' summed winding.
    const double sign = mathVecDot3(f[2], orient) < 0.0 ? -1.0 : 1.0;
    for (int d = 0; d < 3; d++) {
        axis->axis0[d] = f[0][d];
        axis->axis1[d] = sign * f[1][d];
        axis->axis2[d] = sign * f[2][d];
    }
    *nvrtx = n;
    return 0;
}

// srfitCalcLocalAxis1 over the n loops of the fragment, ascending, under its trace frame.
static int localAxis1(const MeshData& mesh, int n, const int* loops, double centre[3],
                      LocalAxis* axis) {
    TraceFrame frame(kTraceZero, "srfitCalcLocalAxis1");
    if (n == 0) {
        traceError(kTraceZero, 1);
        return 1;
    }
    // Three corners per loop is the most localAxis2 can list, so its room check never fails here.
    std::vector<int> vrtx(3 * static_cast<size_t>(n), 0);
    int nvrtx = 0;
    const int status = localAxis2(mesh, n, loops, 3 * n, &nvrtx, vrtx.data(), centre, axis);
    if (status != 0) traceError(kTraceZero, status);
    return status;
}

// srfitFindSeed over the n loops of the fragment, ascending (loop 0 passed over), under its
// trace frame.
static int findSeed(const MeshData& /*mesh*/, const std::array<float, 3>* normals, int n,
                    const int* loops, const double ref[3], int* seed) {
    TraceFrame frame(kTraceZero, "srfitFindSeed");
    *seed = 0;
    // found, not the 1e100 start, decides the first pick; later loops win only when strictly
    // nearer, so ties keep the earliest loop.
    double best = 1e100;
    bool found = false;
    for (int i = 0; i < n; i++) {
        const int l = loops[i];
        // Loop 0 is never a seed, so a fragment holding only loop 0 ends with status 1.
        if (l < 1) continue;
        double m[3];
        turnedTo(normals[l], ref, m);
        const double d = dist2(ref, m);
        if (!found || d < best) {
            best = d;
            *seed = l;
            found = true;
        }
    }
    if (!found) {
        traceError(kTraceZero, 1);
        return 1;
    }
    return 0;
}

int srfitCalcLocalAxis1(const MeshData& mesh, const int* map, int num, double centre[3],
                        LocalAxis* axis) {
    std::vector<int> loops;
    loopsNumbered(mesh, map, num, &loops);
    return localAxis1(mesh, static_cast<int>(loops.size()), loops.data(), centre, axis);
}

int srfitCalcLocalAxis2(const MeshData& mesh, const int* map, int num, int capacity, int* nvrtx,
                        int* vrtx, double centre[3], LocalAxis* axis) {
    std::vector<int> loops;
    loopsNumbered(mesh, map, num, &loops);
    return localAxis2(mesh, static_cast<int>(loops.size()), loops.data(), capacity, nvrtx, vrtx,
                      centre, axis);
}

int srfitFindSeed(const MeshData& mesh, const std::array<float, 3>* normals, const int* map,
                  int num, const double ref[3], int* seed) {
    std::vector<int> loops;
    loopsNumbered(mesh, map, num, &loops);
    return findSeed(mesh, normals, static_cast<int>(loops.size()), loops.data(), ref, seed);
}

void srfitIndexFragmentLoops(const MeshData& mesh, const int* map, int nfrag,
                             FragmentLoops* index) {
    const int n = nfrag > 0 ? nfrag : 0;
    const int nloop = mesh.loop.num > 0 ? mesh.loop.num : 0;
    // Counting sort. start[k + 1] first counts fragment k, and a prefix sum then turns the counts
    // into offsets; start[0] and start[1] stay 0. Example: map = {0, 2, 1, 2} with nfrag 2 gives
    // start {0, 0, 1, 3} and loops {2, 1, 3}, so fragment 1 is loop 2 and fragment 2 is loops 1
    // and 3.
    index->start.assign(static_cast<size_t>(n) + 2, 0);
    for (int l = 0; l < nloop; l++)
        if (map[l] >= 1 && map[l] <= n) index->start[static_cast<size_t>(map[l]) + 1]++;
    for (int k = 1; k <= n + 1; k++) index->start[k] += index->start[k - 1];
    index->loops.assign(static_cast<size_t>(index->start[static_cast<size_t>(n) + 1]), 0);
    // Write cursors, one per fragment, starting at each fragment's offset; since loops are scanned
    // upward, each fragment's list comes out ascending.
    std::vector<int> fill(index->start.begin(), index->start.end() - 1);
    for (int l = 0; l < nloop; l++)
        if (map[l] >= 1 && map[l] <= n) index->loops[static_cast<size_t>(fill[map[l]]++)] = l;
}

int srfitCalcLoopListAxis1(const MeshData& mesh, int n, const int* loops, double centre[3],
                           LocalAxis* axis) {
    return localAxis1(mesh, n, loops, centre, axis);
}

int srfitFindLoopListSeed(const MeshData& mesh, const std::array<float, 3>* normals, int n,
                          const int* loops, const double ref[3], int* seed) {
    return findSeed(mesh, normals, n, loops, ref, seed);
}

int srfitFindSeedIndex(int nlist, const int* list, const std::array<float, 3>* normals,
                       const int* map, int num, int* seed, double mean[3]) {
    TraceFrame frame(kTraceSeedIndex, "srfitFindSeedIndex");
    *seed = 0;
    mean[0] = mean[1] = mean[2] = 0.0;
    int count = 0;
    for (int i = 0; i < nlist; i++) {
        // normals is indexed by list position i, while the fragment test uses the loop number
        // list[i].
        if (map[list[i]] != num) continue;
        for (int d = 0; d < 3; d++) mean[d] += normals[i][d];
        count++;
    }
    if (count == 0) {
        traceError(kTraceSeedIndex, 1);
        return 1;
    }
    // The mean is not normalized. Opposed normals such as (0,0,1) and (0,0,-1) give (0,0,0):
    // neither is turned, both lie at distance 1, and the first listed wins.
    for (int d = 0; d < 3; d++) mean[d] /= count;
    double best = 1e100;
    int winner = -1;
    for (int i = 0; i < nlist; i++) {
        if (map[list[i]] != num) continue;
        double m[3];
        turnedTo(normals[i], mean, m);
        const double d = dist2(mean, m);
        if (winner < 0 || d < best) {
            best = d;
            winner = list[i];
        }
    }
    // The nearest loop can be 0 only when loop 0 is listed and carries the number; the seed then
    // stays 0.
    if (winner == 0) {
        traceError(kTraceSeedIndex, 2);
        return 2;
    }
    *seed = winner;
    return 0;
}

int srfitCalcErrorMetric21(const MeshData& mesh, const std::array<float, 3>* normals, int m,
                           const unsigned char* fflags, const int* map, const FragmentProxy* proxy,
                           double* error) {
    TraceFrame frame(kTraceErrorMetric, "srfitCalcErrorMetric21");
    double sum = 0.0;
    for (int l = 1; l < mesh.loop.num; l++) {
        const int k = map[l];
        // Loop 0 is skipped by the loop start and dead loops by their flag; the range test on k
        // comes before fflags is read through it.
        if (mesh.loop.list[l].flag == 0 || k < 0 || k > m || fflags[k] == 0) continue;
        double n[3];
        turnedTo(normals[l], proxy[k].normal, n);
        sum += dist2(proxy[k].normal, n);
    }
    *error = sum;
    return 0;
}

namespace {

// The flood queue of the multi-source flood: a min-heap of (loop, fragment, key) entries that
// grows as entries come, since a loop is queued once per taken neighbour, which on polygons of
// more than three edges exceeds three per loop.
struct FloodQueue {
    KeyHeap heap{};

    void push(int loop, int frag, double key) {
        if (heap.count == static_cast<int>(heap.items.size()))
            heap.items.resize(std::max<size_t>(16, 2 * heap.items.size()));
        heap.items[heap.count] = KeyItem{loop, frag, key};
        heap.count++;
        pntsHeapUp(&heap, heap.count - 1);
    }
    // Moves the root to the last used slot, shrinks the heap and restores order from the top; the
    // removed item still sits just past count and is returned from there.
    KeyItem pop() {
        std::swap(heap.items[0], heap.items[heap.count - 1]);
        heap.count--;
        pntsHeapDown(&heap, 0);
        return heap.items[heap.count];
    }
};

}  // namespace

int srfitSegmentMultiRegion(const MeshData& mesh, const unsigned char* eflags,
                            const std::array<float, 3>* normals, int m, const unsigned char* fflags,
                            const FragmentProxy* proxy, int* map) {
    TraceFrame frame(kTraceMulti, "srfitSegmentMultiRegion");
    const int nloop = mesh.loop.num;
    // Every loop starts unassigned; the map gains a number only when a walk succeeds.
    std::fill(map, map + nloop, 0);
    std::vector<unsigned char> isFree(static_cast<size_t>(nloop), 1);
    if (nloop > 0) isFree[0] = 0;
    FloodQueue queue;
    // Every push comes from one edge of a taken polygon: twice the edge count bounds them.
    queue.heap.items.resize(std::max<size_t>(16, 2 * static_cast<size_t>(mesh.edge.num)));
    PolygonWalk w;
    // Takes loop l for fragment k and queues its free neighbours across unflagged edges.
    auto takeLoop = [&](int l, int k) {
        // Cleared before the walk, so a loop whose walk fails is never offered again even though
        // it stays 0.
        isFree[l] = 0;
        if (srfitWalkPolygon(mesh, l, &w) != 0) return;  // stays 0, not expanded
        map[l] = k;
        const double* nk = proxy[k].normal;
        for (int e = 0; e < w.count; e++) {
            const int q = w.nbr[e];
            if (eflags[w.edge[e]] != 0 || q <= 0 || q >= nloop || !isFree[q]) continue;
            const double nq[3] = {normals[q][0], normals[q][1], normals[q][2]};
            // The key compares the proxy normal with the loop's normal as stored, not turned to
            // its side, so a loop facing the opposite way gets the largest key.
            queue.push(q, k, dist2(nk, nq));
        }
    };
    for (int k = 1; k <= m; k++) {
        if (fflags[k] == 0) continue;
        const int s = proxy[k].seed;
        // A seed outside 1..n-1 leaves that fragment without loops.
        if (s <= 0 || s >= nloop) continue;
        takeLoop(s, k);
    }
    while (queue.heap.count > 0) {
        const KeyItem item = queue.pop();
        // A loop may sit in the queue several times, once per taking neighbour; the entry of least
        // key takes it and the rest are dropped here because it is no longer free.
        if (isFree[item.id]) takeLoop(item.id, item.id2);
    }
    return 0;
}
