/*
 * Drives the two region-merge levels over a polygon-to-region map. Both drivers first turn the
 * per-edge marks into flag words with srfitGenMergeEdgeFlag. The level-3 driver adds a zone-change
 * bit and runs two classify merges. The level-4 driver groups the polygons by region once and runs
 * its dispatchers in a fixed order, each seeing the map the previous one left, with one shared fit
 * memo that it frees at the end. On success both drivers recompute regflg from the final map; on
 * failure they return the first non-zero status and skip that rebuild.
 */
#include "merge/mergedrive.h"

#include <new>

#include "classify/level3merge.h"
#include "merge/mergework.h"
#include "numerics/index.h"
#include "runtime/progress.h"
#include "runtime/trace.h"

// Trace frame codes of the two drivers; the same codes tag the errors they report.
static constexpr int kTraceMerge3 = 26140;
static constexpr int kTraceMerge4 = 29104;

// The region of loop l for reading zone bytes: 0 for the exterior, a missing loop or a value
// outside 1..numregion.
static int regionOfLoop(const MeshData& mesh, int numregion, const int* regionmap, int l) {
    // Loop 0 and indexes at or past the loop count never read regionmap, so the map needs entries
    // only for 1..loop.num-1.
    if (l <= 0 || l >= mesh.loop.num) return 0;
    const int r = regionmap[l];
    return r >= 1 && r <= numregion ? r : 0;
}

int srfitGenMergeEdgeFlag(const MeshData& mesh, const unsigned char* edgemark, int numregion,
                          const unsigned char* zone, const int* regionmap,
                          std::vector<int>* words) {
    // A negative edge count is treated as no edges, giving an empty word vector and status 0.
    const int ne = mesh.edge.num > 0 ? mesh.edge.num : 0;
    try {
        words->assign(at(ne), 0);
    } catch (const std::bad_alloc&) {
        return kMergeDriveAlloc;
    }
    for (int e = 0; e < ne; e++) {
        int w = 0;
        // Each nibble of the mark counts as a whole: a mark of 0x21 sets both bits and gives 0x11,
        // while 0x08 gives 0x1 alone.
        if ((edgemark[e] & 0x0F) != 0) w |= kMergeEdgeLow;
        if ((edgemark[e] & 0xF0) != 0) w |= kMergeEdgeHigh;
        const MeshEdge& edge = mesh.edge.list[at(e)];
        // The zone bit needs both arrays, a live edge and a polygon on each side; level 4 passes
        // null arrays, so its words never carry 0x1000.
        if (zone != nullptr && regionmap != nullptr && edge.flag != 0 && edge.loopA > 0 &&
            edge.loopB > 0) {
            const int ra = regionOfLoop(mesh, numregion, regionmap, edge.loopA);
            const int rb = regionOfLoop(mesh, numregion, regionmap, edge.loopB);
            // Region 0 reads no zone byte and counts as zone 0. An edge between a region-3 polygon
            // of zone 2 and a blank polygon compares 2 with 0 and gets the bit.
            const int za = ra == 0 ? 0 : zone[ra], zb = rb == 0 ? 0 : zone[rb];
            if (za != zb) w |= kMergeEdgeZone;
        }
        (*words)[at(e)] = w;
    }
    return 0;
}

// Sets regflg[r] = 1 exactly for the regions 1..numregion that some polygon carries.
static void rebuildRegionFlags(const MeshData& mesh, int numregion, const int* regionmap,
                               unsigned char* regflg) {
    // Index 0 is cleared too and never set again, since only regions 1..numregion are marked.
    for (int r = 0; r <= numregion; r++) regflg[r] = 0;
    for (int p = 1; p < mesh.loop.num; p++) {
        const int r = regionmap[p];
        if (r >= 1 && r <= numregion) regflg[r] = 1;
    }
}

int srfit3MergeRegion(const MeshData& mesh, const PolygonProp& prop, const unsigned char* edgemark,
                      const SegParam& seg, int numregion, const PolygonSet& regset,
                      const unsigned char* zone, unsigned char* regflg, int* regionmap) {
    TraceFrame frame(kTraceMerge3, "srfit3MergeRegion");
    // A negative region count does nothing: no words, no merges, and regflg and regionmap are
    // untouched.
    if (numregion < 0) return 0;
    std::vector<int> words;
    // Each step runs only when every earlier one returned 0, so the first failure's status is the
    // one reported.
    int status = srfitGenMergeEdgeFlag(mesh, edgemark, numregion, zone, regionmap, &words);
    if (status == 0)
        status = srfit3MergePrimitiveRegion(mesh, prop, words.data(), seg, numregion, regset, zone,
                                            regflg, regionmap);
    if (status == 0)
        status = srfit3MergeGeneralRegion(mesh, prop, words.data(), seg, numregion, regset, zone,
                                          regionmap);
    if (status != 0) {
        traceError(kTraceMerge3, status);
        return status;
    }
    // Reached only on success; this clears the flags of regions the merges emptied.
    rebuildRegionFlags(mesh, numregion, regionmap, regflg);
    return 0;
}

// Logs the number of blank polygons (region 0) under label.
static void traceBlank(const MeshData& mesh, const int* regionmap, const char* label) {
    int blank = 0;
    // Polygon 0 is not counted, matching the other loops over polygons 1..loop.num-1.
    for (int p = 1; p < mesh.loop.num; p++) blank += regionmap[p] == 0 ? 1 : 0;
    traceInt(label, blank);
}

namespace {
using Dispatcher = int (*)(const MeshData&, const PolygonProp&, const int*, const RegionParam&,
                           const ErrorInfo&, int, const PolygonSet&, const unsigned char*,
                           const unsigned char*, const double*, const FragmentClass*, int*,
                           MergeFitMemo*);
}

int super4MergeRegion(const MeshData& mesh, const PolygonProp& prop, const unsigned char* edgemark,
                      const RegionParam& rp, int numregion, unsigned char* regflg,
                      const unsigned char* zone, const double* angtol, const FragmentClass* fclass,
                      const ErrorInfo& errinfo, int* regionmap) {
    static const char* const kName = "super4MergeRegion";
    TraceFrame frame(kTraceMerge4, kName);
    if (numregion < 0) return 0;
    std::vector<int> words;
    PolygonSet regset;
    // Initialised before the grouping can fail, so the free below is valid on every path.
    srfitInitPolygonSet(&regset);
    // The dispatchers' proxy fits, kept so that each worker refits only the regions that an
    // earlier one changed.
    MergeFitMemo memo;
    int status = srfitGenMergeEdgeFlag(mesh, edgemark, numregion, nullptr, nullptr, &words);
    // The grouping is made once from the incoming map and handed unchanged to every dispatcher.
    // Dispatchers therefore find a region's polygons by where those polygons stood when the merge
    // began.
    if (status == 0) status = srfitGenPolygonSet(mesh.loop.num, numregion, regionmap, &regset);
    // Once status is non-zero every later run does nothing, so a failure skips the remaining
    // dispatchers but still reaches the frees.
    auto run = [&](Dispatcher d) {
        if (status == 0)
            status = d(mesh, prop, words.data(), rp, errinfo, numregion, regset, regflg, zone,
                       angtol, fclass, regionmap, &memo);
    };
    if (status == 0) {
        if (rp.doctorflg != 0) traceBlank(mesh, regionmap, "numblank_initmerge=");
        progressWriteStep(35, kName, 1);
        if (rp.plnflg != 0 || rp.primflg != 0) {
            run(srfit4MergePrimitiveRegion);
            if (status == 0) progressWriteStep(36, kName, 2);
            run(srfit4MergeSemiPrimitiveRegion);
            if (status == 0 && rp.doctorflg != 0)
                traceBlank(mesh, regionmap, "numblank_primitive=");
        }
        if (status == 0) progressWriteStep(37, kName, 3);
    }
    if (status == 0 && rp.fltflg != 0) {
        run(srfit4MergeFilletRegion);
        if (status == 0 && rp.doctorflg != 0) traceBlank(mesh, regionmap, "numblank_fillet=");
    }
    if (status == 0) progressWriteStep(39, kName, 4);
    if (status == 0 && rp.streamflg != 0) {
        run(srfit4MergeStreamRegion);
        run(srfit4MergeSemiStreamRegion);
        if (status == 0 && rp.doctorflg != 0) traceBlank(mesh, regionmap, "numblank_stream=");
    }
    if (status == 0) progressWriteStep(40, kName, 5);
    // The general dispatcher is the one stage run regardless of the flags.
    run(srfit4MergeGeneralRegion);
    if (status == 0 && rp.doctorflg != 0) traceBlank(mesh, regionmap, "numblank_general=");
    srfitFrePolygonSet(&regset);
    srfit4FreMergeFitMemo(&memo);
    if (status != 0) {
        traceError(kTraceMerge4, status);
        return status;
    }
    // A dispatcher reads regflg as given, so regions emptied by earlier dispatchers stay flagged
    // until this rebuild.
    rebuildRegionFlags(mesh, numregion, regionmap, regflg);
    return 0;
}
