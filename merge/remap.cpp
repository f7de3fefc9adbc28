/*
 * Repairs or only diagnoses a region map. The two public calls open a trace frame and turn any
 * out-of-memory exception from remapRegion or doctorRegion into kStatusRemapAlloc. Both steps run
 * in the same order: build a polygon set of regions 0..numregion, run the split check on it, then
 * run the child check. The repair also renumbers the split pieces, merges children and recounts
 * the flags after each change; the diagnosis only logs. RegionSet frees its set when it leaves
 * scope, so each build sees the map as it stands at that moment.
 */
#include "merge/remap.h"

#include <algorithm>
#include <new>
#include <vector>

#include "classify/childregion.h"
#include "numerics/index.h"
#include "numerics/polyset.h"
#include "runtime/trace.h"

static constexpr int kTraceRemap = 29104;
static constexpr int kTraceDoctor = 30101;

// Sizes *v to n value-initialised entries; false (and *v empty) when memory runs out.
template <class T>
static bool allocZeroed(std::vector<T>* v, size_t n) {
    try {
        v->assign(n, T{});
        return true;
    } catch (const std::bad_alloc&) {
        v->clear();
        return false;
    }
}

// The polygon set of the map's regions 0..numregion, released when the record goes.
struct RegionSet {
    PolygonSet set;
    RegionSet() { srfitInitPolygonSet(&set); }
    ~RegionSet() { srfitFrePolygonSet(&set); }
    RegionSet(const RegionSet&) = delete;
    RegionSet& operator=(const RegionSet&) = delete;
    int build(const MeshData& mesh, int numregion, const int* map) {
        // The previous set is freed before a rebuild, so calling build again on the same record
        // does not keep the old groups.
        srfitFrePolygonSet(&set);
        return srfitGenPolygonSet(mesh.loop.num, numregion, map, &set);
    }
    // Copies the members of region r into *list.
    bool copy(int r, std::vector<int>* list) const {
        // Group indexes run 0..ngroup; an r outside that range, or an empty group, yields an empty
        // list without reading set.start.
        const int ngroup = static_cast<int>(set.count.size()) - 1;
        const int n = r >= 0 && r <= ngroup ? set.count[at(r)] : 0;
        try {
            list->assign(set.list.begin() + (n > 0 ? set.start[at(r)] : 0),
                         set.list.begin() + (n > 0 ? set.start[at(r)] + n : 0));
            return true;
        } catch (const std::bad_alloc&) {
            list->clear();
            return false;
        }
    }
};

// Runs the merge test of every child in ascending order against the polygon lists of the set
// taken before the loop.
static int mergeChildren(const MeshData& mesh, const PolygonProp& prop, const SegParam& seg,
                         int numregion, const RegionSet& rs,
                         const std::vector<unsigned char>& child, const std::vector<int>& parent,
                         unsigned char* regflg, unsigned char* merged, int* regionmap) {
    std::vector<int> plist, klist;
    // Region 0 is the blank number and is never a child.
    for (int i = 1; i <= numregion; i++) {
        if (child[at(i)] == 0) continue;
        const int p = parent[at(i)];
        traceInt("iregion=", i);
        traceInt("parent=", p);
        // A child merged into its parent earlier in the loop, or a parent merged away as a
        // child itself, is left alone: the map never loses polygons to a free number.
        if (p < 1 || p > numregion || regflg[i] == 0 || regflg[p] == 0) continue;
        // plist and klist are reused across iterations; assign overwrites them, so no stale
        // members carry over from the previous child.
        if (!rs.copy(p, &plist) || !rs.copy(i, &klist)) {
            traceError(kTraceRemap, kStatusRemapAlloc);
            return kStatusRemapAlloc;
        }
        const int status =
            srfit3MergeChildRegion(mesh, prop, static_cast<int>(plist.size()), plist.data(),
                                   static_cast<int>(klist.size()), klist.data(), p, i,
                                   seg.mergeproxy, seg.maxdistol, seg.maxangtol, regflg, regionmap);
        // A non-zero status from one merge test is dropped, and the loop moves on to the next
        // child.
        if (status == 0) merged[p] = 1;
    }
    return 0;
}

static int remapRegion(const MeshData& mesh, const PolygonProp& prop, const SegParam& seg,
                       int numregion, unsigned char* regflg, unsigned char* merged,
                       int* regionmap) {
    // A negative numregion returns at once, before merged or the flags are touched.
    if (numregion < 0) return 0;
    // merged is cleared here so that after the call it holds only the marks set by this repair.
    std::fill(merged, merged + numregion + 1, static_cast<unsigned char>(0));
    int status = srfit2ResetRegionFlag(mesh, numregion, regflg, regionmap);
    if (status != 0) return status;
    std::vector<unsigned char> split, child;
    std::vector<int> parent;
    // Each table has numregion + 1 entries so that region numbers 0..numregion index it directly.
    if (!allocZeroed(&split, at(numregion) + 1) || !allocZeroed(&child, at(numregion) + 1) ||
        !allocZeroed(&parent, at(numregion) + 1)) {
        traceError(kTraceRemap, kStatusRemapAlloc);
        return kStatusRemapAlloc;
    }
    {
        RegionSet rs;
        status = rs.build(mesh, numregion, regionmap);
        if (status != 0) return status;
        int ntobi = 0;
        status =
            srfit2ChkRegionMap(mesh, numregion, regflg, regionmap, rs.set, &ntobi, split.data());
        if (status != 0) return status;
        traceInt("tobi_region=", ntobi);
        if (ntobi > 0) {
            status = srfit3RemapExRegion(mesh, rs.set, numregion, split.data(), merged, regionmap);
            if (status == 0) status = srfit2ResetRegionFlag(mesh, numregion, regflg, regionmap);
            if (status != 0) return status;
        }
    }
    int numchild = 0;
    status = srfit3CheckChildRegion(mesh, numregion, regflg, regionmap, &numchild, child.data(),
                                    parent.data());
    if (status != 0) return status;
    traceInt("numchild=", numchild);
    // With no children the map is already final: the second set and the last recount are skipped.
    if (numchild == 0) return 0;
    // The set is rebuilt from the current map so the merge tests see the renumbered split pieces.
    RegionSet rs;
    status = rs.build(mesh, numregion, regionmap);
    if (status != 0) return status;
    status =
        mergeChildren(mesh, prop, seg, numregion, rs, child, parent, regflg, merged, regionmap);
    if (status != 0) return status;
    return srfit2ResetRegionFlag(mesh, numregion, regflg, regionmap);
}

int superRemapRegion(const MeshData& mesh, const PolygonProp& prop, const SegParam& seg,
                     int numregion, unsigned char* regflg, unsigned char* merged, int* regionmap) {
    TraceFrame frame(kTraceRemap, "superRemapRegion");
    // remapRegion reports most allocation failures itself; this catch covers a throw from any
    // other growth inside it.
    try {
        return remapRegion(mesh, prop, seg, numregion, regflg, merged, regionmap);
    } catch (const std::bad_alloc&) {
        traceError(kTraceRemap, kStatusRemapAlloc);
        return kStatusRemapAlloc;
    }
}

static int doctorRegion(const MeshData& mesh, int numregion, const unsigned char* regflg,
                        const int* regionmap) {
    traceText("*Doctor", "Region");
    // A negative count is clamped to 0 here, whereas the repair returns early: region 0 still gets
    // a table entry and a set group.
    if (numregion < 0) numregion = 0;
    std::vector<unsigned char> split, child;
    std::vector<int> parent;
    if (!allocZeroed(&split, at(numregion) + 1) || !allocZeroed(&child, at(numregion) + 1) ||
        !allocZeroed(&parent, at(numregion) + 1)) {
        traceError(kTraceDoctor, kStatusRemapAlloc);
        return kStatusRemapAlloc;
    }
    {
        RegionSet rs;
        int status = rs.build(mesh, numregion, regionmap);
        if (status != 0) return status;
        int ntobi = 0;
        status =
            srfit2ChkRegionMap(mesh, numregion, regflg, regionmap, rs.set, &ntobi, split.data());
        if (status != 0) return status;
        traceInt("numtobi=", ntobi);
        // Each split region is logged in ascending order after the count, and the set is freed
        // before the child check.
        for (int r = 1; r <= numregion; r++)
            if (split[at(r)] != 0) traceInt("tobi_region=", r);
    }
    int numchild = 0;
    const int status = srfit3CheckChildRegion(mesh, numregion, regflg, regionmap, &numchild,
                                              child.data(), parent.data());
    if (status != 0) return status;
    traceInt("numchild=", numchild);
    // Only regions flagged as children are logged, each with the parent reported by the child
    // check.
    for (int r = 1; r <= numregion; r++) {
        if (child[at(r)] == 0) continue;
        traceInt("iregion=", r);
        traceInt("parent=", parent[at(r)]);
    }
    return 0;
}

int srfit3DoctorRegion(const MeshData& mesh, int numregion, const unsigned char* regflg,
                       const int* regionmap) {
    TraceFrame frame(kTraceDoctor, "srfit3DoctorRegion");
    try {
        return doctorRegion(mesh, numregion, regflg, regionmap);
    } catch (const std::bad_alloc&) {
        traceError(kTraceDoctor, kStatusRemapAlloc);
        return kStatusRemapAlloc;
    }
}
