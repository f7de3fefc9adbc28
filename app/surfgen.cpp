#include "app/surfgen.h"

#include "app/regionrefine.h"
#include "app/regionstage.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "app/brepstage.h"
#include "app/optmzstage.h"
#include "app/simpletables.h"
#include "app/surfstage.h"
#include "app/trimstage.h"
#include "mesh/loopgeom.h"
#include "mesh/sharpedge.h"
#include "mesh/simplify.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/objview.h"
#include "segment/stlview.h"

namespace {

constexpr int kTraceGen = 30101;
constexpr const char* kGenName = "superMainSurfGenerator";

// Status of a region stage that left region records the later stages cannot index.
constexpr int kBadRegions = 1;
// Status of a run out of memory.
constexpr int kNoMemory = 2;

size_t count(int n) {
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Sizes the four per-loop arrays of a PolygonProp for n loops (their owner's layout).
void alcPolygonProp(int n, PolygonProp* prop) {
    prop->area.assign(count(n), 0.0f);
    prop->center.assign(count(n), {0.0f, 0.0f, 0.0f});
    prop->normal.assign(count(n), {0.0f, 0.0f, 0.0f});
    prop->loopdata.assign(count(n), 0);
}

void frePolygonProp(PolygonProp* prop) {
    *prop = PolygonProp{};
}

// Edge flags from edge marks: bit 0x01 for a marked edge, every other bit clear.
void setEdgeFlags(const std::vector<unsigned char>& marks, std::vector<unsigned char>* flags) {
    flags->assign(marks.size(), 0);
    for (size_t e = 0; e < marks.size(); e++)
        if (marks[e] != 0) (*flags)[e] = 0x01;
}

// Names the stage that returned a non-zero status in out (when the caller asks for it); returns
// the status.
int stageStatus(SurfGenOut* out, const char* stage, int status) {
    if (status != 0 && out->failedStage != nullptr && *out->failedStage == nullptr)
        *out->failedStage = stage;
    return status;
}

}  // namespace

// The region stages of the run over the generator's records: the region generation and the
// route variants run on the working mesh, the refinements on the input mesh.
static int runGenRegion(const MeshData&, const SurfGenParams& p, SurfGenWork* w, SurfGenOut* out) {
    const int maxsurf = static_cast<int>(w->regflags.size());
    return superMainGenRegion(w->work, w->wprop, w->geom, w->wflags.data(), p.sys, p.gen, p.seg,
                              p.genshape, p.super, w->smooth, maxsurf, &w->nregion,
                              w->regflags.data(), w->wregionmap.data(), out->info, out->nshape,
                              out->fclass);
}

static int runGenOptmzRegion(const MeshData&, const SurfGenParams& p, SurfGenWork* w, SurfGenOut*) {
    return superMainGenOptmzRegion(w->work, w->wprop, w->wflags.data(), p.sys, p.seg, &w->simple,
                                   w->nregion, w->regflags.data(), w->wregionmap.data());
}

// The new-region stage needs the standard curvature of the working loops with the sharp edges as
// features. superCalcGeometricProp (sys.propflg below 2) has computed exactly that into w->geom,
// and its smoothers leave the curvedness alone, so the stage reads it from there rather than
// computing it a second time; with the other curvature routines it computes its own.
static int runGenNewRegion(const MeshData&, const SurfGenParams& p, SurfGenWork* w,
                           SurfGenOut* out) {
    const std::vector<float>* curvedness = p.sys.propflg < 2 ? &w->geom.curvedness : nullptr;
    return superMainGenNewRegion(w->work, w->wprop, w->wflags.data(), p.sys, p.gen, p.seg, p.super,
                                 w->nregion, w->regflags.data(), w->wregionmap.data(), *out->nshape,
                                 *out->fclass, &w->simple, &w->sprops, w->newflags.data(),
                                 w->newwmap.data(), curvedness);
}

static int runRefineRegion(const MeshData& mesh, const SurfGenParams& p, SurfGenWork* w,
                           SurfGenOut* out) {
    return superMainRefineRegion(mesh, w->inprop, w->inflags.data(), p.sys, p.gen, p.seg,
                                 out->fclass, w->nregion, w->regflags.data(), w->regionmap.data(),
                                 &w->simple, &w->sprops, w->basepnt.data());
}

static int runRefineNewRegion(const MeshData& mesh, const SurfGenParams& p, SurfGenWork* w,
                              SurfGenOut* out) {
    return superMainRefineNewRegion(mesh, w->inprop, w->inflags.data(), p.sys, p.gen, p.seg,
                                    out->fclass, w->nregion, w->regionmap.data(),
                                    w->newflags.data(), w->newmap.data(), &w->simple, &w->sprops,
                                    w->basepnt.data());
}

SurfRegionStages superRunRegionStages() {
    return SurfRegionStages{runGenRegion, runGenOptmzRegion, runGenNewRegion, runRefineRegion,
                            runRefineNewRegion};
}

// The super values and the input counts.
static void logSettings(const MeshData& mesh, const SuperParam& super) {
    traceInt("super.denselevel=", super.denselevel);
    traceInt("super.optmzflg=", super.optmzflg);
    traceInt("super.simpleflg=", super.simpleflg);
    traceInt("super.initsmoothflg=", super.initsmoothflg);
    traceInt("super.smoothflg=", super.smoothflg);
    traceReal("super.errortol=", super.errortol);
    traceReal("super.maxmeanlen=", super.maxmeanlen);
    traceReal("super.optmztol=", super.optmztol);
    traceInt("initlp=", mesh.loop.num);
    traceInt("inited=", mesh.edge.num);
    traceInt("initvx=", mesh.vrtx.num);
}

// Whether the caller's tables hold the entries that maxsurf and maxshapes promise.
static bool tablesFit(const SurfGenOut& out) {
    return out.maxsurf >= 2 && out.maxshapes >= 1 && out.surfflags->size() >= count(out.maxsurf) &&
           out.tbsf->size() >= count(out.maxsurf) && out.info->size() >= count(out.maxshapes);
}

// The input mesh's preparation: ridge marks, input edge flags and the input polygon properties.
static int prepareInput(const MeshData& mesh, const SurfGenParams& p, SurfGenWork* w) {
    w->loopmap.assign(count(mesh.loop.num), 0);
    w->ridge.assign(count(mesh.edge.num), 0);
    w->regionmap.assign(count(mesh.loop.num), 0);
    if (p.sys.character != 0) {
        int nridge = 0;
        const int status = polyMarkRidgeEdge(mesh, p.seg.pinangle, &nridge, w->ridge.data());
        if (status != 0) return status;
    }
    setEdgeFlags(w->ridge, &w->inflags);
    progressWriteStep(3, kGenName, 2);
    alcPolygonProp(mesh.loop.num, &w->inprop);
    const int status =
        srfit2CalcPolygonProp(mesh, w->ridge.data(), p.sys.nsmooth, &w->smooth, &w->inprop);
    if (status != 0) return status;
    progressWriteStep(4, kGenName, 3);
    return 0;
}

// The working mesh's preparation: the simplified mesh, its sharp edges and edge flags, its
// polygon and curvature properties.
static int prepareWorking(const MeshData& mesh, const SurfGenParams& p, int maxsurf,
                          SurfGenWork* w) {
    int status = superSimpleMeshData(mesh, w->inflags.data(), p.sys, p.seg, p.super, &w->work,
                                     w->loopmap.data());
    if (status != 0) return status;
    progressWriteStep(5, kGenName, 4);
    const MeshData& work = w->work;
    traceInt("numlp=", work.loop.num);
    traceInt("numed=", work.edge.num);
    traceInt("numvx=", work.vrtx.num);

    w->sharp.assign(count(work.edge.num), 0);
    w->wregionmap.assign(count(work.loop.num), 0);
    w->regflags.assign(count(maxsurf), 0);
    if (p.sys.character != 0) {
        status = srfitTraceSharpEdges(work, p.seg.pinangle, w->sharp.data());
        if (status != 0) return status;
    }
    setEdgeFlags(w->sharp, &w->wflags);

    alcPolygonProp(work.loop.num, &w->wprop);
    status = poly2AlcGeomProp(work.loop.num, &w->geom);
    if (status != 0) return status;
    if (p.sys.propflg < 2) {
        traceText("Curvature=", "Standard");
        status = superCalcGeometricProp(work, w->sharp.data(), p.sys, p.seg, w->smooth, p.sub,
                                        &w->wprop, &w->geom);
    } else if (p.sys.propflg == 2) {
        traceText("Curvature=", "Expand_Radius");
        status = superCalcGeometricProp2(work, w->sharp.data(), p.sys, p.seg, w->smooth, p.sub,
                                         p.prop, &w->wprop, &w->geom);
    } else {
        // No curvature routine: the region stages still read the working polygon properties,
        // so they are filled as both curvature routines fill them first.
        SmoothParam smooth = w->smooth;
        status = srfit2CalcPolygonProp(work, w->sharp.data(), p.sys.nsmooth, &smooth, &w->wprop);
    }
    if (status != 0) return status;
    progressWriteStep(6, kGenName, 4);
    return 0;
}

// Whether a region stage left a count and a map that the later stages can index: count within
// 0..slots - 1 and every map entry within 0..count.
static bool regionsFit(int n, size_t slots, const std::vector<int>& map) {
    if (n < 0 || count(n) >= slots) return false;
    return std::all_of(map.begin(), map.end(), [n](int r) { return r >= 0 && r <= n; });
}

// The mapping rule: the regions of the working loops carried onto the input loops. With
// super.optmzflg above 0 through the loop map (input loop 0 keeps 0); otherwise the working mesh
// keeps the input numbering and the map is copied entry for entry.
static void mapRegions(const MeshData& mesh, const SuperParam& super,
                       const std::vector<int>& loopmap, const std::vector<int>& wmap,
                       std::vector<int>* map) {
    map->assign(count(mesh.loop.num), 0);
    if (super.optmzflg > 0) {
        for (size_t i = 1; i < map->size() && i < loopmap.size(); i++) {
            const int l = loopmap[i];
            (*map)[i] = l >= 0 && count(l) < wmap.size() ? wmap[count(l)] : 0;
        }
        return;
    }
    for (size_t i = 0; i < map->size() && i < wmap.size(); i++) (*map)[i] = wmap[i];
}

// The debug region files by sys.regout, right after the mesh B-rep model.
static int writeRegionFiles(const MeshData& mesh, const SysParam& sys, const SurfGenWork& w) {
    const std::vector<unsigned char>& flags = w.route2 ? w.newflags : w.regflags;
    const std::vector<int>& map = w.route2 ? w.newmap : w.regionmap;
    switch (sys.regout) {
        case 1:
            return srfitWriteSegFile(mesh, w.nregion, flags.data(), map.data(), "last_region.stl");
        case 2:
            return polyWriteSegObjFile(mesh, w.nregion, flags.data(), map.data(),
                                       "last_region.obj");
        case 3:
            return polyWriteSegNodObjFile(mesh, w.nregion, w.regflags.data(), w.regionmap.data(),
                                          w.nodemarks.data());
        default:
            return 0;
    }
}

// The route's region work before the mesh B-rep model: the region variant of super.simpleflg
// (optimised or new regions) and the region refinement.
static int refineRoute(const MeshData& mesh, const SurfGenParams& p, const SurfRegionStages& stages,
                       SurfGenWork* w, SurfGenOut* out) {
    const int route = p.super.simpleflg;
    int status = 0;
    if (route == 1) {
        status = stageStatus(out, "the optimised-region stage (superMainGenOptmzRegion)",
                             stages.genOptmzRegion(mesh, p, w, out));
        if (status != 0) return status;
        if (!regionsFit(w->nregion, w->regflags.size(), w->wregionmap))
            return stageStatus(out, "the optimised-region stage (superMainGenOptmzRegion)",
                               kBadRegions);
        mapRegions(mesh, p.super, w->loopmap, w->wregionmap, &w->regionmap);
    } else if (route == 2) {
        w->route2 = true;
        w->newflags.assign(count(w->nregion) + 1, 0);
        w->newwmap.assign(count(w->work.loop.num), 0);
        w->newmap.assign(count(mesh.loop.num), 0);
        status = stageStatus(out, "the new-region stage (superMainGenNewRegion)",
                             stages.genNewRegion(mesh, p, w, out));
        if (status != 0) return status;
        if (!regionsFit(w->nregion, w->newflags.size(), w->newwmap))
            return stageStatus(out, "the new-region stage (superMainGenNewRegion)", kBadRegions);
        mapRegions(mesh, p.super, w->loopmap, w->newwmap, &w->newmap);
    }
    progressWriteStep(54, kGenName, 7);
    const char* refine = route == 2 ? "the region refinement (superMainRefineNewRegion)"
                                    : "the region refinement (superMainRefineRegion)";
    status = stageStatus(out, refine,
                         route == 2 ? stages.refineNewRegion(mesh, p, w, out)
                                    : stages.refineRegion(mesh, p, w, out));
    if (status != 0) return status;
    const bool fit = route == 2 ? regionsFit(w->nregion, w->newflags.size(), w->newmap)
                                : regionsFit(w->nregion, w->regflags.size(), w->regionmap);
    if (!fit) return stageStatus(out, refine, kBadRegions);
    progressWriteStep(75, kGenName, 8);
    return 0;
}

// The route from the mesh B-rep model on: the model, the debug files, the surfaces, the trimmed
// surfaces, their repair and the binding.
static int surfaceRoute(const MeshData& mesh, const SurfGenParams& p, SurfGenWork* w,
                        SurfGenOut* out) {
    const int route = p.super.simpleflg;
    const std::vector<unsigned char>& flags = w->route2 ? w->newflags : w->regflags;
    const std::vector<int>& map = w->route2 ? w->newmap : w->regionmap;
    int status = superMainGenBrepModel(mesh, w->inprop, p.sys, p.gen, w->nregion, flags.data(),
                                       map.data(), w->nodemarks.data(), &w->topo);
    if (status != 0)
        return stageStatus(out, "the mesh B-rep model (superMainGenBrepModel)", status);
    // The final region of every input loop: region i is the face of trimmed surface i.
    if (out->regionmap != nullptr) *out->regionmap = map;
    progressWriteStep(79, kGenName, 9);
    if (route != 10) {
        status = writeRegionFiles(mesh, p.sys, *w);
        if (status != 0) return stageStatus(out, "the region files of sys.regout", status);
    }
    srfit3AlcSimpleNode(w->topo.nodes.num, &w->nodes);
    srfit3AlcSimpleCurve(w->topo.lines.num, &w->curves);
    if (w->route2) {
        status = superMainGenNewSurface(mesh, w->inprop, w->inflags, p.sys, p.gen, w->nregion,
                                        w->newflags, w->regionmap, w->newmap, *out->info,
                                        *out->fclass, &w->nodes, &w->curves, &w->simple, w->sprops,
                                        w->basepnt, &w->topo);
    } else {
        status = superMainGenSurface(mesh, w->inprop, w->inflags, p.sys, p.gen, w->nregion,
                                     w->regflags, w->regionmap, *out->info, *out->fclass, &w->nodes,
                                     &w->curves, &w->simple, w->sprops, w->basepnt, &w->topo);
    }
    if (status != 0)
        return stageStatus(out,
                           w->route2 ? "the surface stage (superMainGenNewSurface)"
                                     : "the surface stage (superMainGenSurface)",
                           status);
    progressWriteStep(86, kGenName, 10);
    status = superMainGenTrimSurface(w->topo, p.sys, p.gen, p.sub, w->nregion, out->numsurf,
                                     out->surfflags, out->tbsf);
    if (status != 0)
        return stageStatus(out, "the trimmed-surface stage (superMainGenTrimSurface)", status);
    if (route == 10) {
        progressWriteStep(90, kGenName, 11);
    } else {
        progressWriteStep(87, kGenName, 11);
        status = superMainReformTrimSurface(mesh, w->nregion, map, p.sys, p.gen, p.sub, w->simple,
                                            w->basepnt, *out->numsurf, *out->surfflags, out->tbsf);
        if (status != 0)
            return stageStatus(out, "the trimmed-surface repair (superMainReformTrimSurface)",
                               status);
        progressWriteStep(93, kGenName, 12);
    }
    status = superMainOptmzTrimSurface(w->topo, p.sys, p.gen, p.sub, w->simple, *out->numsurf,
                                       *out->surfflags, out->tbsf, out->model);
    if (status != 0)
        return stageStatus(out, "the trim optimisation and binding (superMainOptmzTrimSurface)",
                           status);
    if (w->route2) {
        w->newflags = {};
        w->newwmap = {};
        w->newmap = {};
        w->route2 = false;
    }
    return 0;
}

// The generator's whole sequence after the mesh check: input and working-mesh preparation,
// regions, simple surfaces, then the route; returns at the first non-zero status.
static int runSequence(const MeshData& mesh, const SurfGenParams& p, const SurfRegionStages& stages,
                       SurfGenWork* w, SurfGenOut* out) {
    if (!tablesFit(*out)) return stageStatus(out, "the surface tables", kBadRegions);
    int status =
        stageStatus(out, "the ridge edges and polygon properties", prepareInput(mesh, p, w));
    if (status != 0) return status;
    status = stageStatus(out, "the working mesh and its curvature properties",
                         prepareWorking(mesh, p, out->maxsurf, w));
    if (status != 0) return status;

    // The region step: segment the working mesh into regions 1..nregion.
    std::fill(w->regflags.begin(), w->regflags.end(), 0);
    std::fill(w->wregionmap.begin(), w->wregionmap.end(), 0);
    w->nregion = 0;
    status = stageStatus(out, "the region stage (superMainGenRegion)",
                         stages.genRegion(mesh, p, w, out));
    if (status != 0) return status;
    if (!regionsFit(w->nregion, w->regflags.size(), w->wregionmap) ||
        *out->nshape >= out->maxshapes || *out->nshape < 0)
        return stageStatus(out, "the region stage (superMainGenRegion)", kBadRegions);
    mapRegions(mesh, p.super, w->loopmap, w->wregionmap, &w->regionmap);
    progressWriteStep(45, kGenName, 5);

    w->sprops.assign(count(w->nregion) + 1, SimpleSurfProp{});
    w->basepnt.assign(count(mesh.vrtx.num), 0);
    w->nodemarks.assign(count(mesh.vrtx.num), 0);
    status = stageStatus(out, "the simple-surface tables (srfit3AlcSimpleSurface)",
                         srfit3AlcSimpleSurface(w->nregion, &w->simple));
    if (status != 0) return status;
    status = superMainGenSimpleSurface(mesh, w->inprop, p.gen, w->nregion, w->regflags.data(),
                                       w->regionmap.data(), *out->info, *out->fclass, &w->simple,
                                       &w->sprops, w->basepnt.data());
    if (status != 0)
        return stageStatus(out, "the simple surfaces (superMainGenSimpleSurface)", status);
    progressWriteStep(47, kGenName, 6);

    const int route = p.super.simpleflg;
    if (route == 0 || route == 1 || route == 2 || route == 10) {
        status = refineRoute(mesh, p, stages, w, out);
        if (status != 0) return status;
        status = surfaceRoute(mesh, p, w, out);
        if (status != 0) return status;
    }
    progressWriteStep(95, kGenName, 13);
    return 0;
}

// The release at every exit, with the status logged between its groups.
static void releaseWork(SurfGenWork* w, int status) {
    traceInt("stat1=", status);
    topoFreBrepModel(&w->topo);
    frePolygonProp(&w->inprop);
    frePolygonProp(&w->wprop);
    w->geom = GeomProp{};
    traceInt("stat2=", status);
    w->loopmap = {};
    w->sharp = {};
    w->wflags = {};
    w->regflags = {};
    w->wregionmap = {};
    traceInt("stat3=", status);
    w->inflags = {};
    w->regionmap = {};
    w->ridge = {};
    traceInt("stat4=", status);
    traceInt("stat5=", status);
    srfit3FreSimpleTables(&w->nodes, &w->curves, &w->simple, &w->sprops);
    w->basepnt = {};
    w->nodemarks = {};
    w->newflags = {};
    w->newwmap = {};
    w->newmap = {};
    w->route2 = false;
    traceInt("stat6=", status);
    mesh3FreMeshData(&w->work);
    traceInt("stat7=", status);
}

int superSurfTableEntries(int facets, int minpoly) {
    const long long surfaces = 2LL * std::max(facets, 0) / std::max(minpoly, 1);
    const long long entries = std::max<long long>(surfaces, 1) + 1;
    return entries > 0x3fffffff ? 0 : static_cast<int>(entries);
}

int superAlcSurfTables(int entries, SurfTables* t) {
    if (entries < 1) return 1;
    const size_t n = static_cast<size_t>(entries);
    t->maxsurf = entries;
    t->numsurf = 0;
    t->nshape = 0;
    try {
        t->flags.assign(n, 0);
        t->tbsf.clear();
        t->tbsf.resize(n);
        t->info.clear();
        t->info.resize(n);
        t->fclass.assign(n, FragmentClass{});
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return 0;
}

SurfGenOut superSurfGenOut(SurfTables* t) {
    SurfGenOut o;
    o.maxsurf = t->maxsurf;
    o.numsurf = &t->numsurf;
    o.surfflags = &t->flags;
    o.tbsf = &t->tbsf;
    o.model = &t->model;
    o.maxshapes = t->maxsurf;
    o.nshape = &t->nshape;
    o.info = &t->info;
    o.fclass = &t->fclass;
    o.regionmap = &t->regionmap;
    o.failedStage = &t->failedStage;
    return o;
}

int superSurfGenerate(const MeshData& mesh, const SurfGenParams& p, const SmoothParam& smooth,
                      const SurfRegionStages& stages, SurfGenOut* out) {
    TraceFrame frame(kTraceGen, kGenName);
    *out->numsurf = 0;
    *out->nshape = 0;
    if (out->regionmap != nullptr) out->regionmap->clear();
    if (out->failedStage != nullptr) *out->failedStage = nullptr;
    progressWriteStep(2, kGenName, 1);
    traceInt("maxsurf=", out->maxsurf);
    traceInt("maxshapes=", out->maxshapes);
    srfit3FreModelData(out->model);
    logSettings(mesh, p.super);
    int status = 0;
    SurfGenWork w;
    w.smooth = smooth;
    try {
        status = runSequence(mesh, p, stages, &w, out);
    } catch (const std::bad_alloc&) {
        status = stageStatus(out, "the surface generator's memory", kNoMemory);
    }
    if (status != 0) traceError(kTraceGen, status);
    releaseWork(&w, status);
    return status;
}

int superMainSurfGenerator(const MeshData& mesh, const SysParam& sys, const GenParam& gen,
                           const SegParam& seg, const GenShapeParam& genshape,
                           const SuperParam& super, const SmoothParam& smooth, const SubParam& sub,
                           const PropParam& prop, int maxsurf, int* numsurf,
                           std::vector<unsigned char>* surfflags, std::vector<TrimSurface>* tbsf,
                           ModelData* model, int maxshapes, int* nshape,
                           std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass) {
    const SurfGenParams p{sys, gen, seg, genshape, super, sub, prop};
    SurfGenOut out;
    out.maxsurf = maxsurf;
    out.numsurf = numsurf;
    out.surfflags = surfflags;
    out.tbsf = tbsf;
    out.model = model;
    out.maxshapes = maxshapes;
    out.nshape = nshape;
    out.info = info;
    out.fclass = fclass;
    return superSurfGenerate(mesh, p, smooth, superRunRegionStages(), &out);
}
