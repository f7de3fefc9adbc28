/*
 * Generates the regions of the mesh with one of four generators chosen by sys.segflg, after
 * clearing every output so that each generator starts from zeroed flags, map, info and fragment
 * classes. Routes 7 and 8 allocate a per-region zone array shared by their later steps, and route
 * 8 also tolerances, remap bytes and an ErrorInfo. An allocation failure becomes status 2. Steps
 * run in order, each only while the status is 0, and the check and debug view follow for every
 * segflg.
 */
#include "app/regionstage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "classify/errorinfo.h"
#include "merge/mergedrive.h"
#include "merge/regiongen.h"
#include "merge/remap.h"
#include "merge/slimswap.h"
#include "numerics/polyset.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/objview.h"
#include "segment/stlview.h"

// kTrace equals the refinement drivers' number, so this stage and the refinement log under one
// trace number; the level-3 merge has its own.
static constexpr int kTrace = 29105;
static constexpr int kTraceMerge3 = 29104;

// The number of regions 1..n in use.
static int countLive(int n, const uint8_t* flags) {
    int k = 0;
    for (int i = 1; i <= n; i++)
        if (flags[i] != 0) k++;
    return k;
}

// The level-3 merge step: groups the loops by region and merges them.
static int superMergeRegion(const MeshData& mesh, const PolygonProp& poly, const uint8_t* edgeflags,
                            const SegParam& seg, int n, uint8_t* zone, uint8_t* regflg,
                            int* regionmap) {
    TraceFrame frame(kTraceMerge3, "superMergeRegion");
    PolygonSet set;
    // Groups the mesh loops by regionmap into n regions; the set is released below whether
    // building or merging failed.
    int status = srfitGenPolygonSet(mesh.loop.num, n, regionmap, &set);
    if (status == 0)
        status = srfit3MergeRegion(mesh, poly, edgeflags, seg, n, set, zone, regflg, regionmap);
    srfitFrePolygonSet(&set);
    return status;
}

int superMainGenRegion(const MeshData& mesh, const PolygonProp& poly, const GeomProp& geom,
                       const uint8_t* edgeflags, const SysParam& sys, const GenParam& gen,
                       const SegParam& seg, const GenShapeParam& shape, const SuperParam& super,
                       const SmoothParam& smooth, int maxsurf, int* numregion, uint8_t* regflg,
                       int* regionmap, std::vector<RegionInfo>* info, int* numshape,
                       std::vector<FragmentClass>* fclass) {
    TraceFrame frame(kTrace, "superMainGenRegion");
    // fclass is cleared over its first maxsurf entries below, so it must hold at least that many;
    // maxsurf 0 returns 1 with nothing cleared.
    if (maxsurf < 1 || static_cast<int>(fclass->size()) < maxsurf) {
        traceError(kTrace, 1);
        return 1;
    }
    // Clearing before the branch means a segflg of 9 or more returns empty outputs rather than
    // stale ones.
    std::memset(regflg, 0, static_cast<size_t>(maxsurf));
    std::fill(regionmap, regionmap + mesh.loop.num, 0);
    for (RegionInfo& r : *info) r = RegionInfo{};
    std::fill(fclass->begin(), fclass->begin() + maxsurf, FragmentClass{});
    *numregion = 0;
    *numshape = 0;
    // Built once and passed to every generator and to the level-4 merge and swap.
    const RegionParam rp = superMakeRegionParam(sys, seg, shape);

    int status = 0;
    try {
        if (sys.segflg <= 5) {
            status = srfit3GenRegion(mesh, poly, edgeflags, sys, gen, seg, shape, rp, maxsurf,
                                     numregion, regflg, regionmap, numshape, info, fclass);
        } else if (sys.segflg == 6) {
            status =
                superGenRegion(mesh, poly, geom, edgeflags, sys, gen, seg, shape, super, smooth, rp,
                               maxsurf, numregion, regflg, regionmap, numshape, info, fclass);
        } else if (sys.segflg == 7) {
            // maxsurf zero bytes, written by the initial-region step and read by the merge.
            std::vector<uint8_t> zone(static_cast<size_t>(maxsurf), 0);
            status = superGenInitRegion(mesh, poly, geom, edgeflags, sys, gen, seg, shape, super,
                                        smooth, rp, maxsurf, numregion, regflg, regionmap,
                                        zone.data(), numshape, info, fclass);
            // The merge works on the region count the generator produced, not on maxsurf.
            if (status == 0 && seg.mergelevel > 0)
                status = superMergeRegion(mesh, poly, edgeflags, seg, *numregion, zone.data(),
                                          regflg, regionmap);
        } else if (sys.segflg == 8) {
            std::vector<uint8_t> zone(static_cast<size_t>(maxsurf), 0);
            std::vector<double> tol(static_cast<size_t>(maxsurf), 0.0);
            std::vector<uint8_t> remap(static_cast<size_t>(maxsurf));
            // Filled by super4GenInitRegion and handed on to the level-4 merge.
            ErrorInfo err{};
            status = super4GenInitRegion(mesh, poly, geom, edgeflags, sys, gen, seg, shape, super,
                                         smooth, rp, maxsurf, numregion, regflg, regionmap,
                                         zone.data(), tol.data(), numshape, info, fclass, &err);
            if (status == 0) {
                traceInt("numsf0=", countLive(*numregion, regflg));
                progressWriteStep(34, "superMainGenRegion", 2);
                if (seg.mergelevel > 0) {
                    status =
                        super4MergeRegion(mesh, poly, edgeflags, rp, *numregion, regflg,
                                          zone.data(), tol.data(), fclass->data(), err, regionmap);
                    if (status == 0) traceInt("numsf0_merge=", countLive(*numregion, regflg));
                }
            }
            if (status == 0) {
                progressWriteStep(42, "superMainGenRegion", 3);
                if (sys.swapflg > 0)
                    status = super4SwapRegion(mesh, poly, geom, edgeflags, gen, seg, shape, rp,
                                              *numregion, regflg, zone.data(), regionmap);
            }
            if (status == 0) {
                progressWriteStep(43, "superMainGenRegion", 4);
                // The map repair runs last on route 8, after any merge and swap, and fills the
                // remap bytes, which nothing here reads afterwards.
                status =
                    superRemapRegion(mesh, poly, seg, *numregion, regflg, remap.data(), regionmap);
                if (status == 0) traceInt("numsf3=", countLive(*numregion, regflg));
            }
        }
    } catch (const std::bad_alloc&) {
        status = 2;
    }
    // Placed after the try, so the check and view run only on status 0, for any segflg, including
    // one that generated nothing.
    if (status == 0 && sys.doctorflg != 0)
        status = srfit3DoctorRegion(mesh, *numregion, regflg, regionmap);
    // regout 1 writes an STL view and 2 an OBJ view; any other value writes nothing and leaves the
    // status as it is.
    if (status == 0 && sys.regout == 1)
        status = srfitWriteSegFile(mesh, *numregion, regflg, regionmap, "region.stl");
    else if (status == 0 && sys.regout == 2)
        status = polyWriteSegObjFile(mesh, *numregion, regflg, regionmap, "region.obj");
    return status;
}
