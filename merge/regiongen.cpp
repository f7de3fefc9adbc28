/*
 * Builds the initial segmentation of a mesh into regions at levels 2, 3 and 4. A route picks how
 * fragments are generated. Charts, fragment properties, the fragment adjacency matrix and an
 * initial grouping are then computed, shapes are defined from the groups, and regions are formed.
 * All intermediate data lives in a RegionScratch that is released on every return path. Each
 * public entry opens its own trace frame, zeroes its counts and runs its body under guarded, so
 * running out of memory becomes a status. sys.regout, rp.extraout and sys.doctorflg switch on
 * debug files and map checks between the steps.
 */
#include "merge/regiongen.h"

#include <algorithm>
#include <new>
#include <string>

#include "classify/chartmap.h"
#include "classify/fragprop.h"
#include "classify/initgroup.h"
#include "classify/pipeline2.h"
#include "classify/pipeline4.h"
#include "classify/shapedef.h"
#include "merge/initregion.h"
#include "mesh/regionmap.h"
#include "numerics/index.h"
#include "numerics/polyset.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/fraggen.h"
#include "segment/objview.h"
#include "segment/seedflood.h"
#include "segment/stlview.h"

// Trace identifiers of the driver frame and of the shape-map writer's frame.
static constexpr int kTrace = 29104;
static constexpr int kTraceShapeMap = 21152;

// The fixed argument of the quick generator's mini-fragment quantile.
static constexpr double kQuickRate = 0.9;

// Sizes *v to n value-initialised entries; false (and *v empty) when memory runs out.
template <class T>
static bool allocZeroed(std::vector<T>* v, size_t n) {
    try {
        // assign replaces any earlier content. If it throws, the vector is cleared so callers
        // never see a partly sized table.
        v->assign(n, T{});
        return true;
    } catch (const std::bad_alloc&) {
        v->clear();
        return false;
    }
}

// Runs a driver body; memory that runs out inside a called step ends the driver with
// kStatusRegionScratchAlloc instead of leaving it as an exception.
template <class Body>
static int guarded(Body body) {
    try {
        // Only std::bad_alloc is caught; a status returned by the body passes through unchanged.
        return body();
    } catch (const std::bad_alloc&) {
        traceError(kTrace, kStatusRegionScratchAlloc);
        return kStatusRegionScratchAlloc;
    }
}

// Reports an allocation failure of the driver under its own frame.
static int failAlloc(int code) {
    traceError(kTrace, code);
    return code;
}

// How the fragments are generated.
enum class FragmentRoute { Optmz, Simple, Plain, Quick };

// Scratch state of one driver call; everything is released with the record.
struct RegionScratch {
    // numfrag is the fragment count written by the generator. fflags has maxfrag bytes, which is
    // why numfrag is checked against maxfrag once the generator returns.
    int numfrag = 0;
    std::vector<unsigned char> fflags;  // maxfrag bytes
    std::vector<int> fmap;              // one fragment per loop
    int numchart = 0;
    std::vector<int> chartmap;  // one chart per loop
    std::vector<int> chartclass;
    PolygonSet chartset;
    PolygonSet fragset;
    std::vector<FragProp> fprop;
    // The row length of the adjacency bit matrix, as reported by srfitNearFragmentMap; every
    // consumer of adjacency is passed it.
    int rowlen = 0;
    std::vector<unsigned char> adjacency;
    InitGroup group;
    // The sets are initialised up front so that the destructor can release them even when a step
    // fails before they are filled.
    RegionScratch() {
        srfitInitPolygonSet(&chartset);
        srfitInitPolygonSet(&fragset);
    }
    // The destructor runs on every early return of a driver, so no step has to free scratch state
    // itself.
    ~RegionScratch() {
        srfitFrePolygonSet(&chartset);
        srfitFrePolygonSet(&fragset);
        srfit2FreInitGroup(&group);
    }
    // Copying is disabled so that only one record releases the sets and the group.
    RegionScratch(const RegionScratch&) = delete;
    RegionScratch& operator=(const RegionScratch&) = delete;
};

// One byte per mesh edge: 1 where one of the low four bits of the edge's mark is set.
static bool lowMarkBytes(const MeshData& mesh, const unsigned char* edgemark,
                         std::vector<unsigned char>* bytes) {
    // The bytes are sized to the edge count even when edgemark is null; in that case they stay all
    // zero. For example, a mark of 0x10 gives 0 and a mark of 0x03 gives 1.
    if (!allocZeroed(bytes, at(std::max(mesh.edge.num, 0)))) return false;
    if (edgemark == nullptr) return true;
    for (int e = 0; e < mesh.edge.num; e++) (*bytes)[at(e)] = (edgemark[e] & 0x0F) != 0 ? 1 : 0;
    return true;
}

// The fragment route chosen by super.quicklevel; kStatusQuickLevel for any other value.
static int quickRoute(const SuperParam& super, FragmentRoute* route) {
    // quicklevel 0 selects the optimised generator and 1 selects the simple one. Any other value
    // is logged and rejected.
    if (super.quicklevel == 0) {
        *route = FragmentRoute::Optmz;
        return 0;
    }
    if (super.quicklevel == 1) {
        *route = FragmentRoute::Simple;
        return 0;
    }
    traceInt("super.quicklevel=", super.quicklevel);
    traceError(kTrace, kStatusQuickLevel);
    return kStatusQuickLevel;
}

// Allocates the fragment flags and map and runs the generator of the route, then checks that
// the fragment numbers left room in the maxfrag-entry region arrays.
static int generateFragments(FragmentRoute route, const MeshData& mesh, const PolygonProp& prop,
                             const unsigned char* edgemark, const SysParam& sys,
                             const GenParam& gen, const SegParam& seg, const SuperParam* super,
                             const SmoothParam* smooth, int maxfrag, RegionScratch* s) {
    // fmap has at least one entry, so data() stays usable for an empty mesh. It is indexed by loop
    // number.
    if (!allocZeroed(&s->fflags, at(maxfrag)) ||
        !allocZeroed(&s->fmap, at(std::max(mesh.loop.num, 1))))
        return failAlloc(kStatusRegionScratchAlloc);
    int status = 0;
    switch (route) {
        case FragmentRoute::Optmz:
            status = superGenOptmzFragment(mesh, prop, edgemark, gen, maxfrag, &s->numfrag,
                                           s->fflags.data(), s->fmap.data());
            break;
        case FragmentRoute::Simple:
            status = superGenSimpleFragment(mesh, prop, edgemark, sys, gen, seg, *super, *smooth,
                                            maxfrag, &s->numfrag, s->fflags.data(), s->fmap.data());
            break;
        case FragmentRoute::Plain:
            status = superGenFragment(mesh, prop, edgemark, gen, maxfrag, &s->numfrag,
                                      s->fflags.data(), s->fmap.data());
            break;
        case FragmentRoute::Quick: {
            // The quick generator needs the low-bit edge bytes and maxfrag FragmentProxy work
            // entries. Both are released when this case ends.
            std::vector<unsigned char> ebytes;
            std::vector<FragmentProxy> work;
            if (!lowMarkBytes(mesh, edgemark, &ebytes) || !allocZeroed(&work, at(maxfrag)))
                return failAlloc(kStatusRegionScratchAlloc);
            status = srfit3GenQuickFragment(mesh, prop, ebytes.data(), gen.minpoly, gen.genang,
                                            gen.pinang, kQuickRate, maxfrag, &s->numfrag,
                                            s->fflags.data(), s->fmap.data(), work.data());
            break;
        }
    }
    if (status != 0) return status;
    traceInt("numfrag=", s->numfrag);
    // Arrays indexed by fragment number need numfrag + 1 entries within maxfrag. For example, with
    // maxfrag 100, numfrag 99 passes and numfrag 100 fails.
    if (s->numfrag < 0 || s->numfrag >= maxfrag) {
        traceError(kTrace, kStatusRegionCapacity);
        return kStatusRegionCapacity;
    }
    return 0;
}

// The segmentation debug file "<stem>.stl" (regout 1) or "<stem>.obj" (regout 2) of the numbers
// 1..n of map; other regout values write nothing. Returns 0 or the writer's status.
static int writeSegView(const MeshData& mesh, int regout, int n, const unsigned char* flags,
                        const int* map, const char* stem) {
    // The stem carries no extension; the suffix is chosen by regout.
    if (regout == 1)
        return srfitWriteSegFile(mesh, n, flags, map, (std::string(stem) + ".stl").c_str());
    if (regout == 2)
        return polyWriteSegObjFile(mesh, n, flags, map, (std::string(stem) + ".obj").c_str());
    return 0;
}

// The number of polygons 1..nloop-1 whose map value is 0.
static int countBlank(const MeshData& mesh, const int* map) {
    int blank = 0;
    // Loop 0 is skipped, as in the other per-polygon sweeps.
    for (int p = 1; p < mesh.loop.num; p++)
        if (map[p] == 0) blank++;
    return blank;
}

// The doctor's lines of the fragments: "numblank_fragment=" and the connectivity check's
// "eregnum=".
static int doctorFragments(const MeshData& mesh, const RegionScratch& s) {
    traceInt("numblank_fragment=", countBlank(mesh, s.fmap.data()));
    std::vector<unsigned char> bad;
    // numfrag + 1 bytes, so fragments 1..numfrag index the table directly.
    if (!allocZeroed(&bad, at(s.numfrag) + 1)) return failAlloc(kStatusRegionScratchAlloc);
    int nbad = 0;
    const int status =
        srfitChkRegionMap(mesh, s.numfrag, s.fflags.data(), s.fmap.data(), &nbad, bad.data());
    // When the check fails, its status is returned before "eregnum=" is logged.
    if (status != 0) return status;
    traceInt("eregnum=", nbad);
    return 0;
}

// The doctor's lines of the initial regions: "numblank_initregion=", "eregnum=" and one
// "iregion=" per region that is not one connected piece.
static int doctorRegions(const MeshData& mesh, int numregion, const unsigned char* regflg,
                         const int* regionmap) {
    traceInt("numblank_initregion=", countBlank(mesh, regionmap));
    std::vector<unsigned char> bad;
    // Clamping at 0 keeps a negative region count from sizing the table below one entry.
    if (!allocZeroed(&bad, at(std::max(numregion, 0)) + 1))
        return failAlloc(kStatusRegionScratchAlloc);
    int nbad = 0;
    const int status = srfitChkRegionMap(mesh, numregion, regflg, regionmap, &nbad, bad.data());
    if (status != 0) return status;
    traceInt("eregnum=", nbad);
    // A non-zero byte marks region r as not one connected piece.
    for (int r = 1; r <= numregion; r++)
        if (bad[at(r)] != 0) traceInt("iregion=", r);
    return 0;
}

// The chart map ("chartmap.obj" with extraout) and the polygons grouped by chart; progress 17
// when progressName is given.
static int buildCharts(const MeshData& mesh, const GeomProp& geom, const RegionParam& rp,
                       const char* progressName, RegionScratch* s) {
    if (!allocZeroed(&s->chartmap, at(std::max(mesh.loop.num, 1))))
        return failAlloc(kStatusChartMapAlloc);
    int status = srfit2GenChartMap(mesh, geom, rp, &s->numchart, s->chartmap.data());
    if (status != 0) return status;
    // The level-2/3 body passes a null name, so only level 4 reports this progress step.
    if (progressName != nullptr) progressWriteStep(17, progressName, 2);
    if (rp.extraout != 0) {
        status = poly2WriteDomainObjFile(mesh, s->numchart, s->chartmap.data(), "chartmap.obj");
        if (status != 0) return status;
    }
    // The chart file is written from chartmap before chartset is built, so extraout does not
    // depend on the set.
    return srfitGenPolygonSet(mesh.loop.num, s->numchart, s->chartmap.data(), &s->chartset);
}

// The FragProp array, the fragment adjacency bit matrix (built once and handed to every
// classification step), the polygons grouped by fragment and the fragment curve properties.
static int buildFragmentRecords(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                                RegionScratch* s) {
    if (!allocZeroed(&s->fprop, at(s->numfrag) + 1)) return failAlloc(kStatusFragPropAlloc);
    // rl counts fragments 0..numfrag. The byte count is the larger of rl rows of rl/8 + 1 bytes
    // and rl*rl bits rounded up. For example, numfrag 15 gives rl 16, so max(16*3, 263/8) = 48
    // bytes.
    const size_t rl = at(s->numfrag) + 1;
    if (!allocZeroed(&s->adjacency, std::max(rl * (rl / 8 + 1), (rl * rl + 7) / 8)))
        return failAlloc(kStatusFragAdjacencyAlloc);
    // This fills rowlen and the adjacency bits. Group generation, shape definition and region
    // forming all read them.
    int status = srfitNearFragmentMap(mesh, s->numfrag, s->fflags.data(), s->fmap.data(),
                                      &s->rowlen, s->adjacency.data());
    if (status != 0) return status;
    status = srfitGenPolygonSet(mesh.loop.num, s->numfrag, s->fmap.data(), &s->fragset);
    if (status != 0) return status;
    return srfit2CalcFragCurveProp(mesh, prop, geom, s->numfrag, s->fragset, s->fprop.data());
}

// The three drivers of levels 2 and 3 are one algorithm: route chooses the fragment generator,
// ownGeom (srfit3GenRegion) computes the curvature record after the fragment file, and zone
// (superGenInitRegion) selects the level-3 initial regions and the doctor's lines.
static int genRegionLevel23(FragmentRoute route, bool ownGeom, const MeshData& mesh,
                            const PolygonProp& prop, const GeomProp* geomIn,
                            const unsigned char* edgemark, const SysParam& sys, const GenParam& gen,
                            const SegParam& seg, const GenShapeParam& shape,
                            const SuperParam* super, const SmoothParam* smooth,
                            const RegionParam& rp, int maxfrag, int* numregion,
                            unsigned char* regflg, int* regionmap, unsigned char* zone,
                            int* numshape, std::vector<RegionInfo>* info,
                            std::vector<FragmentClass>* fclass) {
    *numregion = 0;
    *numshape = 0;
    // The counts were zeroed first, so any failure below leaves the caller with no regions and no
    // shapes.
    traceInt("genpara.minpoly=", gen.minpoly);
    traceReal("genpara.genang=", gen.genang);
    // Fewer than two fragment slots cannot hold even fragment 1, so the capacity check fails
    // before anything is allocated.
    if (maxfrag < 2) {
        traceError(kTrace, kStatusRegionCapacity);
        return kStatusRegionCapacity;
    }
    RegionScratch s;
    int status =
        generateFragments(route, mesh, prop, edgemark, sys, gen, seg, super, smooth, maxfrag, &s);
    if (status != 0) return status;
    status = writeSegView(mesh, sys.regout, s.numfrag, s.fflags.data(), s.fmap.data(), "fragment");
    if (status != 0) return status;
    // Only the level-3 entry passes a zone array; its presence switches on the doctor checks and
    // srfit3InitRegion.
    const bool level3 = zone != nullptr;
    if (level3 && sys.doctorflg != 0) {
        status = doctorFragments(mesh, s);
        if (status != 0) return status;
    }
    GeomProp own;
    // The srfit3GenRegion path has no caller-supplied GeomProp (geomIn is null). Its curvature
    // record is computed here from the low-bit edge bytes after the fragment file is written.
    if (ownGeom) {
        std::vector<unsigned char> ebytes;
        if (!lowMarkBytes(mesh, edgemark, &ebytes)) return failAlloc(kStatusRegionScratchAlloc);
        status = poly2AlcGeomProp(mesh.loop.num, &own);
        if (status == 0) status = poly2CalcCurvatureProp(mesh, ebytes.data(), &own);
        if (status != 0) return status;
    }
    // From here on, every step reads geom, whichever source supplied it.
    const GeomProp& geom = ownGeom ? own : *geomIn;
    status = buildCharts(mesh, geom, rp, nullptr, &s);
    if (status == 0) status = buildFragmentRecords(mesh, prop, geom, &s);
    if (status != 0) return status;
    // The group is allocated for numfrag fragments before srfit2GenInitGroup fills it. The scratch
    // destructor releases it either way.
    status = srfit2AlcInitGroup(s.numfrag, &s.group);
    if (status == 0)
        status = srfit2GenInitGroup(mesh, prop, geom, rp, s.numfrag, s.fflags.data(), s.fmap.data(),
                                    s.rowlen, s.adjacency.data(), s.fragset, s.fprop.data(),
                                    s.numchart, s.chartmap.data(), s.chartset, &s.group);
    if (status == 0)
        status = srfit2DefineShapes(mesh, prop, shape, rp, s.numfrag, s.fflags.data(), s.fragset,
                                    s.rowlen, s.adjacency.data(), s.group, numshape, info, fclass);
    // shapemap.obj is written here from the fragment classes. Level 4 writes shape.obj and a
    // separate shapemap.obj instead.
    if (status == 0 && rp.extraout != 0)
        status = poly2WriteShapeObjFile(mesh, s.numfrag, s.fragset, fclass->data(), "shapemap.obj");
    if (status != 0) return status;
    // Level 3 forms regions with srfit3InitRegion and fills zone; level 2 uses srfit2InitRegion,
    // which has no zone.
    if (level3)
        status = srfit3InitRegion(mesh, prop, geom, edgemark, gen, seg, shape, rp, s.numfrag,
                                  s.fflags.data(), s.fmap.data(), s.fragset, s.rowlen,
                                  s.adjacency.data(), *numshape, *info, *fclass, numregion, regflg,
                                  regionmap, zone);
    else
        status = srfit2InitRegion(mesh, prop, geom, edgemark, gen, seg, shape, rp, s.numfrag,
                                  s.fflags.data(), s.fmap.data(), s.fragset, s.rowlen,
                                  s.adjacency.data(), *numshape, *info, *fclass, numregion, regflg,
                                  regionmap);
    if (status != 0) return status;
    // The region view is written only after region forming succeeds; a failure in it ends the
    // driver.
    status = writeSegView(mesh, sys.regout, *numregion, regflg, regionmap, "init_region");
    if (status != 0) return status;
    if (level3 && sys.doctorflg != 0) return doctorRegions(mesh, *numregion, regflg, regionmap);
    return 0;
}

int superGenRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                   const unsigned char* edgemark, const SysParam& sys, const GenParam& gen,
                   const SegParam& seg, const GenShapeParam& shape, const SuperParam& super,
                   const SmoothParam& smooth, const RegionParam& rp, int maxfrag, int* numregion,
                   unsigned char* regflg, int* regionmap, int* numshape,
                   std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass) {
    // Outputs are zeroed before the route is chosen, so a rejected quicklevel also returns zero
    // counts.
    TraceFrame frame(kTrace, "superGenRegion");
    *numregion = 0;
    *numshape = 0;
    FragmentRoute route = FragmentRoute::Optmz;
    // Choosing the route allocates nothing, so it runs outside guarded.
    const int status = quickRoute(super, &route);
    if (status != 0) return status;
    return guarded([&] {
        return genRegionLevel23(route, false, mesh, prop, &geom, edgemark, sys, gen, seg, shape,
                                &super, &smooth, rp, maxfrag, numregion, regflg, regionmap, nullptr,
                                numshape, info, fclass);
    });
}

int srfit3GenRegion(const MeshData& mesh, const PolygonProp& prop, const unsigned char* edgemark,
                    const SysParam& sys, const GenParam& gen, const SegParam& seg,
                    const GenShapeParam& shape, const RegionParam& rp, int maxfrag, int* numregion,
                    unsigned char* regflg, int* regionmap, int* numshape,
                    std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass) {
    TraceFrame frame(kTrace, "srfit3GenRegion");
    // The plain route with ownGeom computes the curvature record itself. Neither super nor smooth
    // is read on this path, so both are passed as null.
    return guarded([&] {
        return genRegionLevel23(FragmentRoute::Plain, true, mesh, prop, nullptr, edgemark, sys, gen,
                                seg, shape, nullptr, nullptr, rp, maxfrag, numregion, regflg,
                                regionmap, nullptr, numshape, info, fclass);
    });
}

int superGenInitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                       const unsigned char* edgemark, const SysParam& sys, const GenParam& gen,
                       const SegParam& seg, const GenShapeParam& shape, const SuperParam& super,
                       const SmoothParam& smooth, const RegionParam& rp, int maxfrag,
                       int* numregion, unsigned char* regflg, int* regionmap, unsigned char* zone,
                       int* numshape, std::vector<RegionInfo>* info,
                       std::vector<FragmentClass>* fclass) {
    TraceFrame frame(kTrace, "superGenInitRegion");
    *numregion = 0;
    *numshape = 0;
    FragmentRoute route = FragmentRoute::Optmz;
    const int status = quickRoute(super, &route);
    if (status != 0) return status;
    // Identical to superGenRegion except that zone is passed, which selects the level-3 regions
    // and doctor lines.
    return guarded([&] {
        return genRegionLevel23(route, false, mesh, prop, &geom, edgemark, sys, gen, seg, shape,
                                &super, &smooth, rp, maxfrag, numregion, regflg, regionmap, zone,
                                numshape, info, fclass);
    });
}

// The shape-map view "shapemap.obj": every polygon of a fragment whose zone byte is set and
// whose shape byte lies in 1..29 shows the fragment's shape number; free-form fragments (shapes
// 30 and up) and the rest stay blank.
static int writeShapeMap(const MeshData& mesh, const RegionScratch& s, int numshape,
                         const std::vector<FragmentClass>& fclass) {
    // This view logs under its own trace frame, so an allocation failure here is reported with
    // kTraceShapeMap rather than the driver's identifier.
    TraceFrame frame(kTraceShapeMap, "poly2WriteShapeMapObjFile");
    std::vector<int> map;
    if (!allocZeroed(&map, at(std::max(mesh.loop.num, 1)))) {
        traceError(kTraceShapeMap, kStatusRegionScratchAlloc);
        return kStatusRegionScratchAlloc;
    }
    // The loop stops at fclass's size as well as numfrag, so a short class table is never read
    // past its end.
    for (int f = 1; f <= s.numfrag && at(f) < fclass.size(); f++) {
        const FragmentClass& fc = fclass[at(f)];
        // Fragments outside the zone, with shape 0 or with shape 30 and up, are skipped; their
        // polygons keep 0.
        if (fc.zone == 0 || fc.shape == 0 || fc.shape >= 30) continue;
        int n = 0;
        const int* members = srfitSetMembers(s.fragset, f, &n);
        // Each member polygon is given the fragment's region number from its FragmentClass entry.
        for (int k = 0; k < n; k++) map[at(members[k])] = fc.region;
    }
    // numshape is passed as the domain count of the view.
    return poly2WriteDomainObjFile(mesh, numshape, map.data(), "shapemap.obj");
}

// Logs the group counts of the nine classes in alphabetical order of their names.
static void traceGroupCounts(const InitGroup& group) {
    // The order follows the names alphabetically, not the group index constants.
    traceInt("initgroup.numbase=", group.num[kGroupBase]);
    traceInt("initgroup.numcone=", group.num[kGroupCone]);
    traceInt("initgroup.numcylinder=", group.num[kGroupCylinder]);
    traceInt("initgroup.numfillet=", group.num[kGroupFillet]);
    traceInt("initgroup.numplane=", group.num[kGroupPlane]);
    traceInt("initgroup.numsimple=", group.num[kGroupSimple]);
    traceInt("initgroup.numsphere=", group.num[kGroupSphere]);
    traceInt("initgroup.numstream=", group.num[kGroupStream]);
    traceInt("initgroup.numsweep=", group.num[kGroupSweep]);
}

// The name is shared by the trace frame and the progress steps, so both report the same driver.
static const char* const kName4 = "super4GenInitRegion";

static int genRegionLevel4(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                           const unsigned char* edgemark, const SysParam& sys, const GenParam& gen,
                           const SegParam& seg, const GenShapeParam& shape, const SuperParam& super,
                           const SmoothParam& smooth, const RegionParam& rp, int maxfrag,
                           int* numregion, unsigned char* regflg, int* regionmap,
                           unsigned char* zone, double* angtol, int* numshape,
                           std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass,
                           ErrorInfo* errinfo) {
    const char* const kName = kName4;
    // The quick route is the default. Only a non-zero gen.cluster lets super.quicklevel choose
    // between the optimised and simple generators.
    FragmentRoute route = FragmentRoute::Quick;
    int status = 0;
    if (gen.cluster != 0) {
        status = quickRoute(super, &route);
        if (status != 0) return status;
    }
    traceInt("genpara.minpoly=", gen.minpoly);
    traceReal("genpara.genang=", gen.genang);
    if (maxfrag < 2) {
        traceError(kTrace, kStatusRegionCapacity);
        return kStatusRegionCapacity;
    }
    RegionScratch s;
    status =
        generateFragments(route, mesh, prop, edgemark, sys, gen, seg, &super, &smooth, maxfrag, &s);
    if (status != 0) return status;
    // Progress steps 16, 17, 18, 22 and 23 are reported in that order as each stage succeeds.
    progressWriteStep(16, kName, 1);
    status = writeSegView(mesh, sys.regout, s.numfrag, s.fflags.data(), s.fmap.data(), "fragment");
    // Level 4 always runs the doctor checks when doctorflg is set; no zone test applies here,
    // unlike levels 2 and 3.
    if (status == 0 && sys.doctorflg != 0) status = doctorFragments(mesh, s);
    if (status == 0) status = buildCharts(mesh, geom, rp, kName, &s);
    if (status != 0) return status;

    // numchart + 1 entries, so charts 1..numchart index the class table directly.
    if (!allocZeroed(&s.chartclass, at(s.numchart) + 1)) return failAlloc(kStatusChartClassAlloc);
    status = srfit3DefClassMap3(mesh, prop, geom, rp, s.numchart, s.chartset, s.chartclass.data());
    if (status != 0) return status;
    progressWriteStep(18, kName, 3);
    if (rp.extraout != 0) {
        // The class map view depends on chartclass, so it is written only after classification
        // succeeds.
        status =
            poly2WriteClassMapObjFile(mesh, s.numchart, s.chartmap.data(), s.chartclass.data());
        if (status != 0) return status;
    }

    status = buildFragmentRecords(mesh, prop, geom, &s);
    if (status == 0)
        status = srfit2CalceErrorInfo(mesh, prop, s.numfrag, s.fflags.data(), s.fmap.data(),
                                      s.fragset, s.fprop.data(), angtol, errinfo);
    if (status == 0) status = srfit2AlcInitGroup(s.numfrag, &s.group);
    // Unlike level 2/3, the grouping also takes the error info and the chart classes.
    if (status == 0)
        status = srfit4GenInitGroup(mesh, prop, geom, rp, *errinfo, s.numfrag, s.fflags.data(),
                                    s.fmap.data(), s.rowlen, s.adjacency.data(), s.fragset,
                                    s.fprop.data(), s.numchart, s.chartmap.data(), s.chartset,
                                    s.chartclass.data(), &s.group);
    if (status != 0) return status;
    progressWriteStep(22, kName, 5);
    traceGroupCounts(s.group);

    status = srfit4DefineShapes(mesh, prop, shape, rp, s.numfrag, s.fflags.data(), s.fragset,
                                s.rowlen, s.adjacency.data(), s.group, numshape, info, fclass);
    if (status != 0) return status;
    progressWriteStep(23, kName, 6);
    // With extraout, the fragment shape view and the zone-filtered shape map are written one after
    // the other; the first failure stops the driver.
    if (rp.extraout != 0) {
        status = poly2WriteShapeObjFile(mesh, s.numfrag, s.fragset, fclass->data(), "shape.obj");
        if (status == 0) status = writeShapeMap(mesh, s, *numshape, *fclass);
        if (status != 0) return status;
    }

    status =
        srfit4InitRegion(mesh, prop, geom, edgemark, gen, seg, shape, rp, s.numfrag,
                         s.fflags.data(), s.fmap.data(), s.fragset, s.rowlen, s.adjacency.data(),
                         *numshape, *info, *fclass, *errinfo, numregion, regflg, regionmap, zone);
    if (status != 0) return status;
    // The initial regions are written under the stem "init_region", the same stem levels 2 and 3
    // use.
    status = writeSegView(mesh, sys.regout, *numregion, regflg, regionmap, "init_region");
    if (status != 0) return status;
    if (sys.doctorflg != 0) return doctorRegions(mesh, *numregion, regflg, regionmap);
    return 0;
}

int super4GenInitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                        const unsigned char* edgemark, const SysParam& sys, const GenParam& gen,
                        const SegParam& seg, const GenShapeParam& shape, const SuperParam& super,
                        const SmoothParam& smooth, const RegionParam& rp, int maxfrag,
                        int* numregion, unsigned char* regflg, int* regionmap, unsigned char* zone,
                        double* angtol, int* numshape, std::vector<RegionInfo>* info,
                        std::vector<FragmentClass>* fclass, ErrorInfo* errinfo) {
    // Unlike the level-2/3 entries, route selection runs inside guarded here, because it happens
    // in the body.
    TraceFrame frame(kTrace, kName4);
    *numregion = 0;
    *numshape = 0;
    return guarded([&] {
        return genRegionLevel4(mesh, prop, geom, edgemark, sys, gen, seg, shape, super, smooth, rp,
                               maxfrag, numregion, regflg, regionmap, zone, angtol, numshape, info,
                               fclass, errinfo);
    });
}
