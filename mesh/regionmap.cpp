/*
 * Relates numbered regions of polygon loops, where map gives each loop's number and flags say
 * which numbers count, and floods regions across loop neighbours. Adjacency between numbers is
 * built either as a dense (n+1)-square bit matrix, read by srfitRefNearFragment and the fragment
 * floods, or as a NearMap of sorted rows, read by srfitRefNearRegion and srfitIsNearRegion. Region
 * floods run through floodRegion, which marks loops with a per-flood stamp so one scratch can
 * serve many floods. A RegionFloodWork carries that scratch across calls once
 * srfitInitRegionFloodWork has sized it to the mesh.
 */
#include "mesh/regionmap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "numerics/polyset.h"
#include "runtime/trace.h"

static constexpr int kTraceNearMap = 29104;
static constexpr int kTraceRefNear = 27122;
static constexpr int kTraceRegionFlood = 26819;
static constexpr int kTraceBoundPolygon = 26519;
static constexpr int kTraceChkMap = 21999;
static constexpr int kTraceFragFlood = 27529;

// Layers that srfizExtraBoundPolygon adds beyond the polygons on the line.
static constexpr int kBoundLayers = 32;

// Returns the walk status; at most kPolygonWalkLimit corners are listed.
int srfitWalkPolygon(const MeshData& mesh, int loop, PolygonWalk* walk) {
    return polyGetLoopVrtx(mesh, loop, kPolygonWalkLimit, &walk->count, walk->nbr, walk->edge,
                           walk->vrtx);
}

// Only the first three walked corners are averaged, so the walk needs at least three.
void srfitTriangleCentroid(const MeshData& mesh, const PolygonWalk& walk, double c[3]) {
    c[0] = c[1] = c[2] = 0.0;
    for (int k = 0; k < 3; k++) {
        double q[3];
        meshVrtxPoint(mesh, walk.vrtx[k], q);
        for (int d = 0; d < 3; d++) c[d] += q[d];
    }
    for (int d = 0; d < 3; d++) c[d] /= 3.0;
}

// Bits run low first within a byte: index 10 is bit 2 of byte 1.
static bool bitSet(const unsigned char* bits, long long index) {
    return (bits[index / 8] >> (index % 8)) & 1;
}

static void setBit(unsigned char* bits, long long index) {
    bits[index / 8] = static_cast<unsigned char>(bits[index / 8] | (1u << (index % 8)));
}

// The number with which loop l enters the near-fragment map, or -1 when the edge that touches it
// counts for nothing.
static int nearNumber(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                      int l) {
    // Loop 0 always counts as number 0, with no flag check. Any other loop counts only when it is
    // live and its map value is a flagged number in 0..n.
    if (l == 0) return 0;
    if (l < 0 || l >= mesh.loop.num || mesh.loop.list[l].flag == 0) return -1;
    const int v = map[l];
    if (v < 0 || v > n || flags[v] == 0) return -1;
    return v;
}

int srfitNearFragmentMap(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                         int* rowlen, unsigned char* bits) {
    TraceFrame frame(kTraceNearMap, "srfitNearFragmentMap");
    // The row length is held in 64 bits so rl * rl cannot overflow int. The clear rounds bits up
    // to bytes: n = 2 gives 9 bits, so 2 bytes.
    const long long rl = static_cast<long long>(n) + 1;
    if (rl > 0) std::memset(bits, 0, static_cast<size_t>((rl * rl + 7) / 8));
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[e];
        if (g.flag == 0) continue;
        const int b = nearNumber(mesh, n, flags, map, g.loopB);
        if (b < 0) continue;
        const int a = nearNumber(mesh, n, flags, map, g.loopA);
        if (a < 0) continue;
        // Both bits are set so the matrix stays symmetric; an edge inside one number sets the
        // diagonal.
        setBit(bits, a * rl + b);
        setBit(bits, b * rl + a);
    }
    *rowlen = n + 1;
    return 0;
}

int srfitNearRegionMap(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                       NearMap* out) {
    TraceFrame frame(kTraceNearMap, "srfitNearRegionMap");
    out->n = 0;
    out->start.clear();
    out->items.clear();
    if (n < 0) n = 0;
    try {
        // Both directions of every counted edge, then sorted and made unique per row.
        std::vector<std::pair<int, int>> pairs;
        pairs.reserve(static_cast<std::size_t>(mesh.edge.num) / 4 + 16);
        for (int e = 0; e < mesh.edge.num; e++) {
            const MeshEdge& g = mesh.edge.list[e];
            if (g.flag == 0) continue;
            const int b = nearNumber(mesh, n, flags, map, g.loopB);
            if (b < 0) continue;
            const int a = nearNumber(mesh, n, flags, map, g.loopA);
            if (a < 0) continue;
            if (a == b) {
                pairs.emplace_back(a, a);
                continue;
            }
            pairs.emplace_back(a, b);
            pairs.emplace_back(b, a);
        }
        std::sort(pairs.begin(), pairs.end());
        // Pairs sort by row, then column, so after unique each row's items are ascending and
        // distinct, which the binary search in srfitIsNearRegion needs.
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        out->start.assign(static_cast<std::size_t>(n) + 2, 0);
        out->items.resize(pairs.size());
        // Each row's pair count lands in start[r + 1], and the prefix sums turn counts into
        // offsets. For n = 2 and pairs (0,1), (1,0), (1,2), (2,1), counts [0,1,2,1] become
        // [0,1,3,4] and items are [1,0,2,1], so row 1 is [0,2].
        for (const auto& p : pairs) out->start[static_cast<std::size_t>(p.first) + 1]++;
        for (int r = 0; r <= n; r++)
            out->start[static_cast<std::size_t>(r) + 1] += out->start[static_cast<std::size_t>(r)];
        for (std::size_t i = 0; i < pairs.size(); i++) out->items[i] = pairs[i].second;
        out->n = n;
    } catch (const std::bad_alloc&) {
        out->start.clear();
        out->items.clear();
        traceError(kTraceNearMap, kStatusNearMapAlloc);
        return kStatusNearMapAlloc;
    }
    return 0;
}

int srfitRefNearRegion(const NearMap& near, int f, int* count, int* list) {
    TraceFrame frame(kTraceRefNear, "srfitRefNearRegion");
    *count = 0;
    // An empty map, or an f outside 0..n, yields no entries.
    if (f < 0 || f > near.n || near.start.empty()) return 0;
    int k = 0;
    for (int i = near.start[static_cast<std::size_t>(f)];
         i < near.start[static_cast<std::size_t>(f) + 1]; i++) {
        const int c = near.items[static_cast<std::size_t>(i)];
        // Number 0 and f itself are left out, so list needs room for at most the row's length.
        if (c != 0 && c != f) list[k++] = c;
    }
    *count = k;
    return 0;
}

bool srfitIsNearRegion(const NearMap& near, int a, int b) {
    if (a < 0 || b < 0 || a > near.n || b > near.n || near.start.empty()) return false;
    const auto first = near.items.begin() + near.start[static_cast<std::size_t>(a)];
    const auto last = near.items.begin() + near.start[static_cast<std::size_t>(a) + 1];
    // This is valid because each row is sorted; the row of a holds a itself only when some edge
    // lay inside a.
    return std::binary_search(first, last, b);
}

int srfitRefNearFragment(int f, int rowlen, const unsigned char* bits, int* count, int* list) {
    TraceFrame frame(kTraceRefNear, "srfitRefNearFragment");
    *count = 0;
    if (f < 0 || f >= rowlen) return 0;
    const long long row = static_cast<long long>(f) * rowlen;
    int k = 0;
    // Column 0 is never listed, and f is skipped.
    for (int i = 1; i < rowlen;) {
        const long long index = row + i;
        // Rows are sparse: pass over whole zero words and bytes at once.
        if (index % 64 == 0 && i + 64 <= rowlen) {
            uint64_t word;
            // memcpy reads the eight bytes without an aligned uint64_t access.
            std::memcpy(&word, bits + index / 8, sizeof word);
            if (word == 0) {
                i += 64;
                continue;
            }
        }
        if (index % 8 == 0 && i + 8 <= rowlen && bits[index / 8] == 0) {
            i += 8;
            continue;
        }
        if (i != f && bitSet(bits, index)) list[k++] = i;
        i++;
    }
    *count = k;
    return 0;
}

namespace {

// Scratch of the region floods: the stamp of the flood that visited each loop and two fronts.
// Floods with distinct stamps share one scratch without clearing it in between.
struct FloodScratch {
    std::vector<int> stamp;
    // Each loop enters a front at most once per flood, so fronts sized to the loop count suffice.
    std::vector<int> front;
    std::vector<int> next;

    explicit FloodScratch(int nloop)
        : stamp(static_cast<size_t>(nloop), 0),
          front(static_cast<size_t>(nloop), 0),
          next(static_cast<size_t>(nloop), 0) {}
};

}  // namespace

// The work is sized by the current loop count, so it serves only meshes with no more loops. listed
// starts all zero, as gatherBand requires.
void srfitInitRegionFloodWork(const MeshData& mesh, RegionFloodWork* work) {
    const size_t nloop = static_cast<size_t>(std::max(mesh.loop.num, 0));
    work->stamp.assign(nloop, 0);
    work->front.assign(nloop, 0);
    work->next.assign(nloop, 0);
    work->last = 0;
    work->listed.assign(nloop, 0);
}

// Breadth-first flood of region `region` from `start`, marking visited loops with `stamp`.
// With a list (room `capacity`) the polygons reached are listed, the start first. Writes
// "numnext=" per front. Returns 0 with *size the number reached; 1 for a start outside the
// table or a full list; the walk status of a polygon that cannot be walked.
template <typename Scratch>
static int floodRegion(const MeshData& mesh, const int* map, int start, int region, int stamp,
                       int capacity, int* list, Scratch* s, int* size) {
    const int nloop = mesh.loop.num;
    if (start < 0 || start >= nloop) return 1;
    if (list != nullptr && capacity < 1) return 1;
    // The start is stamped and counted even when its own map value is not region.
    s->stamp[start] = stamp;
    s->front[0] = start;
    if (list != nullptr) list[0] = start;
    int nfront = 1, total = 1;
    PolygonWalk w;
    // Each step moves the whole front outward by one ring; the step cap of nloop bounds the
    // rounds.
    for (int step = 0; step < nloop && nfront > 0; step++) {
        int nnext = 0;
        for (int f = 0; f < nfront; f++) {
            const int status = srfitWalkPolygon(mesh, s->front[f], &w);
            // On a walk failure, loops already stamped stay stamped; later floods use other
            // stamps.
            if (status != 0) return status;
            for (int k = 0; k < w.count; k++) {
                const int q = w.nbr[k];
                // Negative or out-of-range neighbours, loops already seen in this flood and loops
                // of other numbers are passed over.
                if (q < 0 || q >= nloop || s->stamp[q] == stamp || map[q] != region) continue;
                if (list != nullptr) {
                    // The list is full when total reaches capacity, with the start included in
                    // total.
                    if (total >= capacity) return 1;
                    list[total] = q;
                }
                s->stamp[q] = stamp;
                s->next[nnext++] = q;
                total++;
            }
        }
        traceInt("numnext=", nnext);
        std::swap(s->front, s->next);
        nfront = nnext;
    }
    *size = total;
    return 0;
}

int srfitGetRegionSize(const MeshData& mesh, const int* map, int start, int region, int* size) {
    TraceFrame frame(kTraceRegionFlood, "srfitGetRegionSize");
    *size = 0;
    // A fresh scratch is made per call, so stamp 1 cannot collide.
    FloodScratch s(mesh.loop.num);
    const int status = floodRegion(mesh, map, start, region, 1, 0, nullptr, &s, size);
    if (status != 0) {
        *size = 0;
        traceError(kTraceRegionFlood, status);
    }
    return status;
}

int srfitGetRegionSizeWork(const MeshData& mesh, const int* map, int start, int region,
                           RegionFloodWork* work, int* size) {
    TraceFrame frame(kTraceRegionFlood, "srfitGetRegionSize");
    *size = 0;
    // A fresh stamp stands for a cleared table; when the stamps run out the table is cleared.
    if (work->last == std::numeric_limits<int>::max()) {
        std::fill(work->stamp.begin(), work->stamp.end(), 0);
        work->last = 0;
    }
    const int status = floodRegion(mesh, map, start, region, ++work->last, 0, nullptr, work, size);
    if (status != 0) {
        *size = 0;
        traceError(kTraceRegionFlood, status);
    }
    return status;
}

// The list floods of srfitGetPolygonSet and srfitGetRegionList.
static int listRegion(const MeshData& mesh, const int* map, int start, int region, int capacity,
                      int* count, int* list) {
    *count = 0;
    FloodScratch s(mesh.loop.num);
    int size = 0;
    const int status = floodRegion(mesh, map, start, region, 1, capacity, list, &s, &size);
    if (status != 0) {
        traceError(kTraceRegionFlood, status);
        return status;
    }
    *count = size;
    return 0;
}

int srfitGetPolygonSet(const MeshData& mesh, int start, const int* map, int capacity, int* count,
                       int* list) {
    TraceFrame frame(kTraceRegionFlood, "srfitGetPolygonSet");
    *count = 0;
    if (start < 0 || start >= mesh.loop.num) {
        traceError(kTraceRegionFlood, 1);
        return 1;
    }
    // The region is the start's own number, read after the range check.
    return listRegion(mesh, map, start, map[start], capacity, count, list);
}

int srfitGetRegionList(const MeshData& mesh, const int* map, int start, int region, int capacity,
                       int* count, int* list) {
    TraceFrame frame(kTraceRegionFlood, "srfitGetRegionList");
    return listRegion(mesh, map, start, region, capacity, count, list);
}

// The band gather of srfizExtraBoundPolygon over the marks `listed` (0 for every loop on entry;
// the listed loops are left marked).
static void gatherBand(const MeshData& mesh, const EdgeChain& line, const int* map, int region,
                       unsigned char* listed, int* count, int* list) {
    const int nloop = mesh.loop.num;
    int total = 0;
    // Takes loop l into the list when it is a polygon of the region not listed yet.
    auto take = [&](int l) {
        // Loop 0, loops outside the table, listed loops and loops of other numbers are not taken.
        if (l <= 0 || l >= nloop || listed[l] || map[l] != region) return;
        listed[l] = 1;
        list[total++] = l;
    };
    for (int i = 0; i < line.nedge; i++) {
        const int e = line.edge[i];
        if (e < 0 || e >= mesh.edge.num) continue;
        const MeshEdge& g = mesh.edge.list[e];
        // An edge whose loopA is out of range or already listed is skipped whole, so its loopB is
        // not taken from that edge.
        if (g.loopA <= 0 || g.loopA >= nloop || listed[g.loopA]) continue;
        take(g.loopA);
        take(g.loopB);
    }
    int first = 0;
    PolygonWalk w;
    // Each layer walks the loops the previous layer added and takes their neighbours. This runs
    // for at most kBoundLayers layers, or until a layer adds nothing; a polygon that cannot be
    // walked adds none.
    for (int layer = 0; layer < kBoundLayers; layer++) {
        const int last = total;
        for (int i = first; i < last; i++) {
            if (srfitWalkPolygon(mesh, list[i], &w) != 0) continue;
            for (int k = 0; k < w.count; k++) take(w.nbr[k]);
        }
        if (total == last) break;
        first = last;
    }
    *count = total;
}

int srfizExtraBoundPolygon(const MeshData& mesh, const EdgeChain& line, const int* map, int region,
                           int* count, int* list) {
    TraceFrame frame(kTraceBoundPolygon, "srfizExtraBoundPolygon");
    *count = 0;
    // Fresh marks per call cost a pass over all loops.
    std::vector<unsigned char> listed(static_cast<size_t>(mesh.loop.num), 0);
    gatherBand(mesh, line, map, region, listed.data(), count, list);
    return 0;
}

int srfizExtraBoundPolygonWork(const MeshData& mesh, const EdgeChain& line, const int* map,
                               int region, RegionFloodWork* work, int* count, int* list) {
    TraceFrame frame(kTraceBoundPolygon, "srfizExtraBoundPolygon");
    *count = 0;
    gatherBand(mesh, line, map, region, work->listed.data(), count, list);
    // Only the marks this call set are cleared, which restores all-zero marks in time proportional
    // to the band.
    for (int i = 0; i < *count; i++) work->listed[static_cast<size_t>(list[i])] = 0;
    return 0;
}

int srfitChkRegionMap(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                      int* count, unsigned char* bad) {
    TraceFrame frame(kTraceChkMap, "srfitChkRegionMap");
    *count = 0;
    const int nloop = mesh.loop.num;
    // Map values outside 0..n are no number: they join group 0.
    std::vector<int> group(static_cast<size_t>(nloop), 0);
    for (int l = 0; l < nloop; l++)
        if (map[l] >= 0 && map[l] <= n) group[l] = map[l];
    PolygonSet set;
    srfitInitPolygonSet(&set);
    const int status = srfitGenPolygonSet(nloop, n, group.data(), &set);
    if (status != 0) {
        traceError(kTraceChkMap, status);
        return status;
    }
    std::memset(bad, 0, static_cast<size_t>(n) + 1);
    // One scratch for all floods: each region floods under its own number as stamp, so the whole
    // check costs one pass over the polygons of the flagged regions.
    FloodScratch s(nloop);
    int nbad = 0;
    for (int i = 1; i <= n; i++) {
        if (flags[i] == 0 || set.count[i] == 0) continue;
        // Each number's polygons come from the set: set.count[i] of them, the first at
        // set.list[set.start[i]].
        const int p = set.list[set.start[i]];
        if (group[p] != i) continue;
        int size = 0;
        int fs;
        {
            TraceFrame flood(kTraceRegionFlood, "srfitGetRegionSize");
            // The stamp is the number i itself, distinct for each region and never 0 (the
            // scratch's initial value), so no clearing is needed between floods.
            fs = floodRegion(mesh, map, p, i, i, 0, nullptr, &s, &size);
            if (fs != 0) traceError(kTraceRegionFlood, fs);
        }
        // A failed flood leaves the region unmarked.
        if (fs != 0) continue;
        // Fewer loops reached than counted means the region falls into unconnected pieces: a
        // region of 5 polygons whose flood reaches 3 is marked bad.
        if (size != set.count[i]) {
            bad[i] = 1;
            nbad++;
        }
    }
    srfitFrePolygonSet(&set);
    *count = nbad;
    return 0;
}

// Flood over the near-fragment map; the caller opens the trace frame.
static int floodFragments(int rowlen, const unsigned char* bits, int start,
                          const unsigned char* member) {
    // An out-of-range start reaches 0. Otherwise the start is counted without a member check, and
    // only members are added.
    if (start < 0 || start >= rowlen) return 0;
    const size_t rl = static_cast<size_t>(rowlen);
    std::vector<unsigned char> visited(rl, 0);
    std::vector<int> front(rl, 0), next(rl, 0), nbrs(rl, 0);
    visited[start] = 1;
    front[0] = start;
    int nfront = 1, total = 1;
    for (int step = 0; step < rowlen && nfront > 0; step++) {
        int nnext = 0;
        for (int f = 0; f < nfront; f++) {
            int nn = 0;
            srfitRefNearFragment(front[f], rowlen, bits, &nn, nbrs.data());
            for (int k = 0; k < nn; k++) {
                const int g = nbrs[k];
                if (visited[g] || member[g] == 0) continue;
                visited[g] = 1;
                next[nnext++] = g;
                total++;
            }
        }
        traceInt("numnext=", nnext);
        std::swap(front, next);
        nfront = nnext;
    }
    return total;
}

int srfitGetFragmentNum(int rowlen, const unsigned char* bits, int start,
                        const unsigned char* member, int* count) {
    TraceFrame frame(kTraceFragFlood, "srfitGetFragmentNum");
    *count = floodFragments(rowlen, bits, start, member);
    return 0;
}

int srfitChkOneFragGroup(int rowlen, const unsigned char* bits, int k, const int* list,
                         int* connected) {
    TraceFrame frame(kTraceFragFlood, "srfitChkOneFragGroup");
    *connected = 0;
    // An empty list or map is reported as not connected.
    if (k <= 0 || rowlen <= 0) return 0;
    std::vector<unsigned char> member(static_cast<size_t>(rowlen), 0);
    for (int i = 0; i < k; i++)
        if (list[i] >= 0 && list[i] < rowlen) member[list[i]] = 1;
    // The flood starts at list[0] and passes only through members; an out-of-range list[0] reaches
    // 0.
    const int reached = floodFragments(rowlen, bits, list[0], member.data());
    *connected = reached == k ? 1 : 0;
    return 0;
}
