/*
 * Replaces groups of slim regions with rebuilt fillet regions, or refines their boundaries.
 * super4SwapRegion chooses by seg.swaplevel among boundary refinement and the plain or stream slim
 * swap; any other level does nothing and returns 0. swapSlim builds the region adjacency bits and
 * the polygon set, then finds slim groups with the chosen finder. It rebuilds fillet regions on a
 * copy of the map and merges them with fillet-scaled tolerances. Finally it copies the rebuilt
 * region numbers back into map and flags. Each step runs only when all earlier ones returned 0.
 */
#include "merge/slimswap.h"

#include <algorithm>
#include <new>
#include <vector>

#include "classify/filletrebuild.h"
#include "classify/slimgroup.h"
#include "merge/mergework.h"
#include "merge/slimrefine.h"
#include "mesh/regionmap.h"
#include "numerics/index.h"
#include "numerics/polyset.h"
#include "runtime/trace.h"

static constexpr int kTraceSwap = 29105;

// Scratch of one swap.
struct SwapWork {
    // The bit count is computed in long long so that (n + 1) squared cannot overflow int; n 3
    // gives 16 bits, which is 2 bytes.
    std::vector<unsigned char> bits;       // region adjacency, (n + 1)^2 bits
    std::vector<int> ids;                  // slim-group number per region
    std::vector<unsigned char> selection;  // rebuilt regions
    std::vector<int> workmap;              // rebuilt region per polygon of a group
    std::vector<int> mapcopy;              // the map handed to the rebuild
    std::vector<int> emarks;               // per edge, all zero: no edge is marked
};

static int allocSwapWork(const MeshData& mesh, int n, const int* map, SwapWork* w) {
    try {
        const long long rl = static_cast<long long>(n) + 1;
        w->bits.assign(static_cast<size_t>((rl * rl + 7) / 8), 0);
        w->ids.assign(at(n) + 1, 0);
        w->selection.assign(at(n) + 1, 0);
        w->workmap.assign(at(std::max(mesh.loop.num, 0)), 0);
        // The rebuild works on this copy, so map is written only after every step has succeeded.
        w->mapcopy.assign(map, map + std::max(mesh.loop.num, 0));
        w->emarks.assign(at(std::max(mesh.edge.num, 0)), 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

// The swap shared by both names; stream chooses the finder.
static int swapSlim(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                    const unsigned char* edgemark, const GenParam& gen, const GenShapeParam& shape,
                    const RegionParam& rp, int n, unsigned char* flags, const unsigned char* zone,
                    int* map, bool stream) {
    // Any negative n or null array is refused before allocation.
    if (n < 0 || edgemark == nullptr || flags == nullptr || zone == nullptr || map == nullptr) {
        traceError(kTraceSwap, 1);
        return 1;
    }
    SwapWork w;
    if (allocSwapWork(mesh, n, map, &w) != 0) {
        traceError(kTraceSwap, kSlimSwapNoMemory);
        return kSlimSwapNoMemory;
    }
    int rowlen = 0;
    // rowlen, the row length of the adjacency bit matrix, is passed on to the finders and the
    // rebuild.
    int status = srfitNearFragmentMap(mesh, n, flags, map, &rowlen, w.bits.data());
    PolygonSet set;
    if (status == 0) status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    int ngroup = 0;
    if (status == 0)
        status = stream ? srfit3FindSlimStreamGroup(mesh, geom, rp, n, flags, zone, set, rowlen,
                                                    w.bits.data(), &ngroup, w.ids.data())
                        : srfit3FindSlimGroup(mesh, geom, rp, n, flags, zone, set, rowlen,
                                              w.bits.data(), &ngroup, w.ids.data());
    if (status != 0) {
        traceError(kTraceSwap, status);
        return status;
    }
    traceInt("numslim=", ngroup);
    // With no slim group found, map and flags are left unchanged.
    if (ngroup == 0) return 0;
    status = srfit4RconFilletRegion(mesh, prop, edgemark, gen, shape, n, flags, w.mapcopy.data(),
                                    rowlen, w.bits.data(), ngroup, w.ids.data(), w.selection.data(),
                                    w.workmap.data());
    if (status == 0)
        status = srfit4MergeFilletRegion1(mesh, prop, w.emarks.data(), rp.errorcalc, rp.boundlevel,
                                          rp.mindistol * rp.filletrate,
                                          rp.minangtol * rp.filletrate, rp.maxangtol, rp.realrate,
                                          n, w.selection.data(), w.workmap.data());
    if (status != 0) {
        traceError(kTraceSwap, status);
        return status;
    }
    // Only polygons whose rebuilt region lies in 1..n are copied back; the others keep their map
    // value, and every region written is flagged in use.
    for (int p = 0; p < mesh.loop.num; p++) {
        const int r = w.workmap[at(p)];
        if (r < 1 || r > n) continue;
        map[p] = r;
        flags[r] = 1;
    }
    return 0;
}

int srfit4SwapSlimRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                         const unsigned char* edgemark, const GenParam& gen,
                         const GenShapeParam& shape, const RegionParam& rp, int n,
                         unsigned char* flags, const unsigned char* zone, int* map) {
    TraceFrame frame(kTraceSwap, "srfit4SwapSlimRegion");
    return swapSlim(mesh, prop, geom, edgemark, gen, shape, rp, n, flags, zone, map, false);
}

int srfit4SwapSlimStreamRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                               const unsigned char* edgemark, const GenParam& gen,
                               const GenShapeParam& shape, const RegionParam& rp, int n,
                               unsigned char* flags, const unsigned char* zone, int* map) {
    TraceFrame frame(kTraceSwap, "srfit4SwapSlimStreamRegion");
    return swapSlim(mesh, prop, geom, edgemark, gen, shape, rp, n, flags, zone, map, true);
}

int super4SwapRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                     const unsigned char* edgemark, const GenParam& gen, const SegParam& seg,
                     const GenShapeParam& shape, const RegionParam& rp, int numregion,
                     unsigned char* regflg, unsigned char* zone, int* regionmap) {
    TraceFrame frame(kTraceSwap, "super4SwapRegion");
    int status = 0;
    switch (seg.swaplevel) {
        case 1:
            // Level 1 refines wandering boundaries with a fixed minratio of 3 and rp.slimrate as
            // the slim limit.
            status = srfit4RefineCurveBoundary(mesh, prop, edgemark, 3.0, rp.slimrate, numregion,
                                               regflg, regionmap);
            break;
        case 2:
            status = srfit4SwapSlimRegion(mesh, prop, geom, edgemark, gen, shape, rp, numregion,
                                          regflg, zone, regionmap);
            break;
        case 3:
            status = srfit4SwapSlimStreamRegion(mesh, prop, geom, edgemark, gen, shape, rp,
                                                numregion, regflg, zone, regionmap);
            break;
        default:
            break;
    }
    if (status != 0) traceError(kTraceSwap, status);
    return status;
}
