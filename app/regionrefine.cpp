/*
 * Drives the region stages that follow the simple surfaces: two refinement drivers share one
 * static routine, and two route drivers rework the regions. Each driver opens a trace frame and
 * allocates its per-region or per-edge scratch inside a try block, so std::bad_alloc becomes
 * status 2. Steps run in a fixed order, each only while the status is still 0, and the first
 * non-zero status is returned unchanged. The region flags (indexed 1..n) and the per-loop map are
 * changed in place by the steps in turn, and the remap bytes filled by superRemapRegion pick which
 * regions are logged and reformed.
 */
#include "app/regionrefine.h"

#include <cstring>
#include <new>

#include "merge/boundrefine.h"
#include "merge/minimerge.h"
#include "merge/newregion.h"
#include "merge/regularrefine.h"
#include "merge/remap.h"
#include "merge/simplemerge.h"
#include "merge/wrapsplit.h"
#include "mesh/regionmap.h"
#include "numerics/polyset.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/objview.h"
#include "segment/stlview.h"
#include "surface/basepoint.h"
#include "surface/reform.h"

// Both refinement drivers share kTraceRefine, so their log lines differ only by the frame name
// each passes in.
static constexpr int kTraceRefine = 29105;
static constexpr int kTraceOptmz = 26130;
static constexpr int kTraceNew = 30105;

// The number of regions 1..n in use.
static int countLive(int n, const uint8_t* flags) {
    // Index 0 is skipped because regions are numbered from 1, so flags needs n + 1 bytes; for n =
    // 0 the loop does not run and the count is 0.
    int k = 0;
    for (int i = 1; i <= n; i++)
        if (flags[i] != 0) k++;
    return k;
}

// The debug view of a region map by sys.regout: 1 the STL file stem.stl, 2 the OBJ file stem.obj,
// both in the current folder; other values write nothing.
static int writeRegionView(const MeshData& mesh, int regout, int n, const uint8_t* flags,
                           const int* map, const char* stl, const char* obj) {
    // A writer's non-zero status goes back to the driver, which ends with it; any other regout
    // value skips the view and lets the driver finish with 0.
    if (regout == 1) return srfitWriteSegFile(mesh, n, flags, map, stl);
    if (regout == 2) return polyWriteSegObjFile(mesh, n, flags, map, obj);
    return 0;
}

// "iregion=" for each region flagged and marked, then "nummap=" with their number.
static void logRemapped(int n, const uint8_t* flags, const uint8_t* remap) {
    // A region must be both live and marked to be listed; for example flags {_,1,0,1} with remap
    // {_,1,1,0} logs iregion=1, then nummap=1.
    int k = 0;
    for (int i = 1; i <= n; i++) {
        if (flags[i] != 0 && remap[i] != 0) {
            traceInt("iregion=", i);
            k++;
        }
    }
    traceInt("nummap=", k);
}

// Marks the corners of the loops of the flagged regions (grouped in set) that close within 16
// edges; a loop whose walk fails marks nothing.
static void markClosedLoopCorners(const MeshData& mesh, int n, const uint8_t* flags,
                                  const PolygonSet& set, uint8_t* basepnt) {
    for (int i = 1; i <= n; i++) {
        // A region number at or beyond set.count has no loops in the polygon set and is skipped
        // even when flagged.
        if (flags[i] == 0 || i >= static_cast<int>(set.count.size())) continue;
        for (int k = 0; k < set.count[static_cast<size_t>(i)]; k++) {
            const int loop = set.list[static_cast<size_t>(set.start[static_cast<size_t>(i)] + k)];
            PolygonWalk walk;
            // basepnt was zeroed by refineRegions before this runs, so a skipped loop adds no base
            // point while the other loops of the same region still do.
            if (srfitWalkPolygon(mesh, loop, &walk) != 0) continue;
            // The walk's vertex indices address basepnt, which has one byte per mesh vertex; a
            // corner shared by two loops is set twice with the same result.
            for (int c = 0; c < walk.count; c++) basepnt[walk.vrtx[c]] = 1;
        }
    }
}

// The refinement steps shared by both refinement drivers; prevmap is the map to group the loops
// by for the base points, newroute whether only closed-loop corners are marked at extralevel 0.
static int refineRegions(const char* name, const MeshData& mesh, const PolygonProp& poly,
                         const uint8_t* edgeflags, const SysParam& sys, const GenParam& gen,
                         const SegParam& seg, std::vector<FragmentClass>* fclass, int n,
                         const int* groupmap, bool newroute, uint8_t* flags, int* map,
                         SimpleSurface* table, std::vector<SimpleSurfProp>* props,
                         uint8_t* basepnt) {
    TraceFrame frame(kTraceRefine, name);
    // Checked before any output is touched: fclass and props are indexed by region 1..n, so both
    // need n + 1 entries; n = 10 with 10 props returns 1 with flags, map and basepnt unchanged.
    if (n < 0 || static_cast<int>(fclass->size()) < n + 1 ||
        static_cast<int>(props->size()) < n + 1) {
        traceError(kTraceRefine, 1);
        return 1;
    }
    // Declared outside the try so that srfitFrePolygonSet below runs after a bad_alloc as well as
    // after a failed step.
    PolygonSet set;
    int status = 0;
    try {
        // One byte per region plus index 0, all zero; filled by superRemapRegion, then read by the
        // wrap split, the log and the reform.
        std::vector<uint8_t> remap(static_cast<size_t>(n) + 1, 0);
        // Cleared before any refinement so every base-point branch below starts from no base
        // points.
        std::memset(basepnt, 0, static_cast<size_t>(mesh.vrtx.num));
        const int level = seg.refinelevel;
        // A refinelevel other than 1, 2 or 3 runs no refinement, but the polygon set, base points,
        // remap and reform below still run.
        if (level == 1) {
            status = superRefineRegularRegion(mesh, poly, edgeflags, seg, *fclass, n, flags, map);
        } else if (level == 2 || level == 3) {
            status = superMergeMiniRegion(mesh, poly, seg.mindistol, seg.minangtol, seg.turboval,
                                          seg.zonerate, seg.slimrate, seg.exzone, *table,
                                          props->data(), n, flags, map);
            if (status == 0) progressWriteStep(56, name, 1);
            // Level 3 places the boundary refinement between the mini-region merge and the regular
            // refinement; level 2 goes straight on to the regular refinement.
            if (status == 0 && level == 3) {
                status = superRefineBoundary(mesh, poly, n, flags, map);
                if (status == 0) progressWriteStep(58, name, 2);
            }
            if (status == 0)
                status =
                    superRefineRegularRegion(mesh, poly, edgeflags, seg, *fclass, n, flags, map);
        }
        if (status == 0) {
            progressWriteStep(72, name, 3);
            // Built after the refinement, from groupmap: the refined map itself for the main
            // driver, the previous map for the new-region driver.
            status = srfitGenPolygonSet(mesh.loop.num, n, groupmap, &set);
        }
        if (status == 0) {
            // With extralevel set, both drivers take their base points from srfit3GenBasePoint
            // over the simple surfaces; only at extralevel 0 do the two drivers differ.
            if (gen.extralevel != 0) {
                status = srfit3GenBasePoint(mesh, poly, n, flags, table->simplesrf.data(), set,
                                            gen.extraang, basepnt);
            } else if (!newroute) {
                std::memset(basepnt, 1, static_cast<size_t>(mesh.vrtx.num));
            } else {
                markClosedLoopCorners(mesh, n, flags, set, basepnt);
            }
        }
        if (status == 0) {
            // Runs after the base points, so those are computed from the map as the refinement
            // left it, before this step repairs it.
            status = superRemapRegion(mesh, poly, seg, n, flags, remap.data(), map);
            if (status == 0) progressWriteStep(74, name, 4);
        }
        // A region that wraps around an axis cannot become one trimmed surface: split it.
        if (status == 0)
            status = superSplitWrapRegion(mesh, gen, fclass, n, flags, remap.data(), map);
        if (status == 0) {
            logRemapped(n, flags, remap.data());
            status = superReformSimpleSurface(mesh, n, flags, remap.data(), map, gen, table,
                                              props->data());
        }
        if (status == 0 && sys.doctorflg != 0) status = srfit3DoctorRegion(mesh, n, flags, map);
        if (status == 0)
            status = writeRegionView(mesh, sys.regout, n, flags, map, "refine_region.stl",
                                     "refine_region.obj");
    } catch (const std::bad_alloc&) {
        // Only allocation failure is caught; on this path the polygon set is still released below.
        status = 2;
    }
    // Reached on every path after the size check, success or failure.
    srfitFrePolygonSet(&set);
    return status;
}

int superMainRefineRegion(const MeshData& mesh, const PolygonProp& poly, const uint8_t* edgeflags,
                          const SysParam& sys, const GenParam& gen, const SegParam& seg,
                          std::vector<FragmentClass>* fclass, int n, uint8_t* flags, int* map,
                          SimpleSurface* table, std::vector<SimpleSurfProp>* props,
                          uint8_t* basepnt) {
    // map is given both as the grouping map and as the map to refine, and newroute false makes
    // extralevel 0 mark every vertex.
    return refineRegions("superMainRefineRegion", mesh, poly, edgeflags, sys, gen, seg, fclass, n,
                         map, false, flags, map, table, props, basepnt);
}

int superMainRefineNewRegion(const MeshData& mesh, const PolygonProp& poly,
                             const uint8_t* edgeflags, const SysParam& sys, const GenParam& gen,
                             const SegParam& seg, std::vector<FragmentClass>* fclass, int n,
                             const int* prevmap, uint8_t* flags, int* map, SimpleSurface* table,
                             std::vector<SimpleSurfProp>* props, uint8_t* basepnt) {
    // prevmap only groups the loops while map is the one refined; newroute true selects the
    // closed-loop corner marking.
    return refineRegions("superMainRefineNewRegion", mesh, poly, edgeflags, sys, gen, seg, fclass,
                         n, prevmap, true, flags, map, table, props, basepnt);
}

int superMainGenOptmzRegion(const MeshData& mesh, const PolygonProp& poly, const uint8_t* edgeflags,
                            const SysParam& sys, const SegParam& seg, SimpleSurface* table, int n,
                            uint8_t* flags, int* map) {
    TraceFrame frame(kTraceOptmz, "superMainGenOptmzRegion");
    int status = 0;
    try {
        // One zero byte per mesh edge handed to the merge; nothing here reads it afterwards.
        std::vector<uint8_t> scratch(static_cast<size_t>(mesh.edge.num), 0);
        {
            // The inner frame closes at the brace, so the view writing below is traced under the
            // outer frame only.
            TraceFrame inner(kTraceOptmz, "srfit3GenOptmzRegion");
            status = srfit3GenMergeRegion2(mesh, poly, edgeflags, scratch.data(), seg, n, flags,
                                           map, table->polysrf.data(), table->simplesrf.data());
        }
        if (status == 0)
            status = writeRegionView(mesh, sys.regout, n, flags, map, "simple_region.stl",
                                     "simple_region.obj");
    } catch (const std::bad_alloc&) {
        status = 2;
    }
    return status;
}

int superMainGenNewRegion(const MeshData& mesh, const PolygonProp& poly, const uint8_t* edgeflags,
                          const SysParam& sys, const GenParam& gen, const SegParam& seg,
                          const SuperParam& super, int n, const uint8_t* flags, const int* map,
                          int numshape, const std::vector<FragmentClass>& fclass,
                          SimpleSurface* table, std::vector<SimpleSurfProp>* props,
                          uint8_t* newflags, int* newmap, const std::vector<float>* curvedness) {
    TraceFrame frame(kTraceNew, "superMainGenNewRegion");
    // props is indexed by region 1..n, so it needs n + 1 entries; a negative n or a short props
    // returns 1 before any output is written.
    if (n < 0 || static_cast<int>(props->size()) < n + 1) {
        traceError(kTraceNew, 1);
        return 1;
    }
    int status = 0;
    try {
        std::vector<int> emarks(static_cast<size_t>(mesh.edge.num), 0);
        std::vector<uint8_t> remap(static_cast<size_t>(n) + 1, 0);
        for (int e = 0; e < mesh.edge.num; e++) {
            const uint8_t f = edgeflags[e];
            // Each feature byte folds to two bits: f = 0x21 gives 0x11, f = 0x04 gives 0x1, f =
            // 0x30 gives 0x10, f = 0 gives 0.
            emarks[static_cast<size_t>(e)] = ((f & 0x0F) ? 0x1 : 0) | ((f & 0xF0) ? 0x10 : 0);
        }
        traceInt("numsf1=", countLive(n, flags));
        // flags and map are only read; from here on every step works on newflags and newmap, which
        // this call fills.
        status = superGenNewRegion(mesh, poly, emarks.data(), n, flags, map, table->flags.data(),
                                   table->polysrf.data(), table->simplesrf.data(), numshape, fclass,
                                   super.errortol, super.expandrate, super.sharerate,
                                   super.maxcontol, newflags, newmap, nullptr, curvedness);
        if (status == 0) {
            // numsf2 counts the new flags as generated, numsf3 below the same flags after the map
            // repair, so the log shows what the repair changed.
            traceInt("numsf2=", countLive(n, newflags));
            status = superRemapRegion(mesh, poly, seg, n, newflags, remap.data(), newmap);
        }
        if (status == 0) {
            traceInt("numsf3=", countLive(n, newflags));
            logRemapped(n, newflags, remap.data());
            status = superReformSimpleSurface(mesh, n, newflags, remap.data(), newmap, gen, table,
                                              props->data());
        }
        // The check runs only on success and only when sys.doctorflg is set; its status ends the
        // driver like any other step's.
        if (status == 0 && sys.doctorflg != 0)
            status = srfit3DoctorRegion(mesh, n, newflags, newmap);
        if (status == 0)
            status = writeRegionView(mesh, sys.regout, n, newflags, newmap, "new_region.stl",
                                     "new_region.obj");
    } catch (const std::bad_alloc&) {
        status = 2;
    }
    return status;
}
