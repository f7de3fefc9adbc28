#include "segment/regionpair.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/trace.h"
#include "segment/regionmap.h"

static constexpr int kTracePairs = 26657;
static constexpr int kTraceTouch = 26666;

// The flagged region number 1..nreg of loop l, or 0 when the loop is the exterior, not a live
// polygon, or carries no flagged number.
static int pairNumber(const MeshData& mesh, int nreg, const unsigned char* flags, const int* map,
                      int l) {
    if (l <= 0 || l >= mesh.loop.num || mesh.loop.list[l].flag == 0) return 0;
    const int v = map[l];
    if (v < 1 || v > nreg || flags[v] == 0) return 0;
    return v;
}

int srfitGenPairRegion(const MeshData& mesh, int nreg, const unsigned char* flags, const int* map,
                       int capacity, int* npair, RegionPair* pairs) {
    TraceFrame trace(kTracePairs, "srfitGenPairRegion");
    *npair = 0;
    // One key per touching edge, a * 2^32 + b, sorted and freed of repeats: the order of the rows
    // and columns of the near-fragment map.
    std::vector<uint64_t> keys;
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[e];
        if (g.flag == 0) continue;
        const int a = pairNumber(mesh, nreg, flags, map, g.loopA);
        const int b = pairNumber(mesh, nreg, flags, map, g.loopB);
        if (a == 0 || b == 0 || a == b) continue;
        const uint64_t lo = static_cast<uint64_t>(std::min(a, b));
        const uint64_t hi = static_cast<uint64_t>(std::max(a, b));
        keys.push_back((lo << 32) | hi);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (static_cast<long long>(keys.size()) > capacity) {
        traceError(kTracePairs, 1);
        return 1;
    }
    int n = 0;
    for (uint64_t k : keys) {
        pairs[n].a = static_cast<int>(k >> 32);
        pairs[n].b = static_cast<int>(k & 0xffffffffu);
        n++;
    }
    *npair = n;
    return 0;
}

int srfitMergeCheckPairing(const MeshData& mesh, int nL, int nS, const int* list, int* count) {
    TraceFrame trace(kTraceTouch, "srfitMergeCheckPairing");
    *count = 0;
    std::vector<unsigned char> mark(static_cast<size_t>(std::max(0, mesh.loop.num)), 0);
    for (int j = nL; j < nL + nS; j++)
        if (meshLoopIn(mesh, list[j])) mark[static_cast<size_t>(list[j])] = 1;
    int n = 0;
    PolygonWalk w;
    for (int j = 0; j < nL; j++) {
        if (!meshLoopIn(mesh, list[j]) || srfitWalkPolygon(mesh, list[j], &w) != 0) continue;
        for (int k = 0; k < w.count; k++) {
            const int q = w.nbr[k];
            if (q > 0 && q < mesh.loop.num && mark[static_cast<size_t>(q)] != 0) n++;
        }
    }
    *count = n;
    return 0;
}
