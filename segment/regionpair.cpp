#include "segment/regionpair.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "mesh/regionmap.h"
#include "runtime/trace.h"

static constexpr int kTracePairs = 26657;
static constexpr int kTraceTouch = 26666;

int srfitGenPairRegion(const MeshData& mesh, int nreg, const unsigned char* flags, const int* map,
                       int capacity, int* npair, RegionPair* pairs) {
    TraceFrame trace(kTracePairs, "srfitGenPairRegion");
    *npair = 0;
    // Row a of the near-region map lists a's neighbours ascending; the pairs are its entries
    // b > a (the exterior, number 0, never pairs).
    NearMap near;
    const int status = srfitNearRegionMap(mesh, std::max(nreg, 0), flags, map, &near);
    if (status != 0) {
        traceError(kTracePairs, status);
        return status;
    }
    long long total = 0;
    for (int a = 1; a <= near.n; a++)
        for (int k = near.start[static_cast<size_t>(a)]; k < near.start[static_cast<size_t>(a) + 1];
             k++)
            if (near.items[static_cast<size_t>(k)] > a) total++;
    if (total > capacity) {
        traceError(kTracePairs, 1);
        return 1;
    }
    int n = 0;
    for (int a = 1; a <= near.n; a++) {
        for (int k = near.start[static_cast<size_t>(a)]; k < near.start[static_cast<size_t>(a) + 1];
             k++) {
            const int b = near.items[static_cast<size_t>(k)];
            if (b <= a) continue;
            pairs[n].a = a;
            pairs[n].b = b;
            n++;
        }
    }
    *npair = n;
    return 0;
}

int srfitMergeCheckPairing(const MeshData& mesh, int nL, int nS, const int* list, int* count) {
    TraceFrame trace(kTraceTouch, "srfitMergeCheckPairing");
    *count = 0;
    // The second part, sorted, stands in for a mark table over the whole mesh: the routine runs
    // once per pair of a merge loop, so its cost follows the two lists only.
    std::vector<int> second;
    second.reserve(static_cast<size_t>(std::max(0, nS)));
    for (int j = nL; j < nL + nS; j++)
        if (meshLoopIn(mesh, list[j])) second.push_back(list[j]);
    std::sort(second.begin(), second.end());
    int n = 0;
    PolygonWalk w;
    for (int j = 0; j < nL; j++) {
        if (!meshLoopIn(mesh, list[j]) || srfitWalkPolygon(mesh, list[j], &w) != 0) continue;
        for (int k = 0; k < w.count; k++) {
            const int q = w.nbr[k];
            if (q > 0 && q < mesh.loop.num && std::binary_search(second.begin(), second.end(), q))
                n++;
        }
    }
    *count = n;
    return 0;
}
