/*
 * Both zone merges run the same steps through two static helpers. selectZone marks the zone's
 * regions in sel and copies their polygons' numbers into a loop-sized local map that is otherwise
 * zero. The merge then works on sel and local, and writeBack copies local onto the polygons of the
 * regions marked in a copy of sel taken before the merge. A failing merge returns before the
 * write-back, so map keeps its old numbers.
 */
#include "classify/level3merge.h"

#include <vector>

#include "classify/flexmerge.h"
#include "classify/generalregion.h"
#include "numerics/index.h"
#include "runtime/trace.h"

static constexpr int kTraceMerge = 26130;

// Selects the regions 1..n of the given zone (flagged ones only when flags is not null) and copies
// their polygons' region numbers into local.
static void selectZone(const PolygonSet& set, int n, const unsigned char* zone,
                       const unsigned char* flags, int code, const int* map,
                       std::vector<unsigned char>* sel, std::vector<int>* local) {
    // The set holds groups 0..ngroup, so r stops at the smaller of n and ngroup, and region 0 is
    // never selected.
    const int ngroup = static_cast<int>(set.count.size()) - 1;
    for (int r = 1; r <= n && r <= ngroup; r++) {
        if (zone[r] != code || (flags != nullptr && flags[r] == 0)) continue;
        for (int k = 0; k < set.count[at(r)]; k++) {
            const int p = set.list[at(set.start[at(r)] + k)];
            (*local)[at(p)] = map[p];
        }
        (*sel)[at(r)] = 1;
    }
}

// Writes the local numbers of the selected regions' polygons back into map.
static void writeBack(const PolygonSet& set, int n, const std::vector<unsigned char>& sel,
                      const std::vector<int>& local, int* map) {
    const int ngroup = static_cast<int>(set.count.size()) - 1;
    for (int r = 1; r <= n && r <= ngroup; r++) {
        if (sel[at(r)] == 0) continue;
        for (int k = 0; k < set.count[at(r)]; k++) {
            const int p = set.list[at(set.start[at(r)] + k)];
            map[p] = local[at(p)];
        }
    }
}

int srfit3MergePrimitiveRegion(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                               const SegParam& seg, int n, const PolygonSet& set,
                               const unsigned char* zone, const unsigned char* flags, int* map) {
    TraceFrame frame(kTraceMerge, "srfit3MergePrimitiveRegion");
    // A negative n merges nothing and leaves map as it is.
    if (n < 0) return 0;
    // sel needs n + 1 entries because regions are numbered 1..n. local starts all zero, so
    // polygons outside the zone read as region 0 to the merge.
    std::vector<unsigned char> sel(at(n) + 1, 0);
    std::vector<int> local(at(mesh.loop.num), 0);
    selectZone(set, n, zone, flags, 1, map, &sel, &local);
    const std::vector<unsigned char> taken = sel;  // the merge rewrites the selection's flags
    // The smoothing and loop counts are overridden on a copy, so the caller's seg keeps its
    // values.
    SegParam own = seg;
    own.numsmooth1 = 2;
    own.numsmooth2 = 0;
    own.numsmooth3 = 0;
    own.numkloop1 = 8;
    own.numkloop2 = 0;
    own.numkloop3 = 0;
    if (own.mergelevel > 0) {
        const int status =
            srfit2GenGeneralRegion1(mesh, prop, emarks, own, n, sel.data(), local.data());
        if (status != 0) {
            traceError(kTraceMerge, status);
            return status;
        }
    }
    writeBack(set, n, taken, local, map);
    return 0;
}

int srfit3MergeGeneralRegion(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             const SegParam& seg, int n, const PolygonSet& set,
                             const unsigned char* zone, int* map) {
    TraceFrame frame(kTraceMerge, "srfit3MergeGeneralRegion");
    // Same negative-n rule and buffer sizes as the primitive merge; here the zone code is 5 and no
    // flag filter applies.
    if (n < 0) return 0;
    std::vector<unsigned char> sel(at(n) + 1, 0);
    std::vector<int> local(at(mesh.loop.num), 0);
    selectZone(set, n, zone, nullptr, 5, map, &sel, &local);
    const std::vector<unsigned char> taken = sel;  // the merge rewrites the selection's flags
    if (seg.mergelevel > 0) {
        const int status = srfit2MergeGeneralRegion1(
            mesh, prop, emarks, seg.mindistol, seg.minangtol, seg.maxdistol, 2.0 * seg.minangtol, n,
            sel.data(), local.data());
        if (status != 0) {
            traceError(kTraceMerge, status);
            return status;
        }
    }
    writeBack(set, n, taken, local, map);
    return 0;
}
