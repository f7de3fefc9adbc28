/*
 * Runs the surface generator on a shared mesh with its refinement stage replaced by refineHook.
 * The hook copies the generator's working records into a RoutePart and returns kStopped, which
 * ends the generator early. The hook is a bare function pointer, so benchRunBaseRoute passes the
 * target part and the refine choice through g_part and g_refine; these are set before
 * superSurfGenerate, and g_part is cleared after it, so only one route can run at a time. keep
 * snapshots the region records into base before refinement and into after once refinement
 * succeeds.
 */
#include "bench/base_route.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "app/meshfile.h"
#include "app/surfgen.h"
#include "bench/shared_meshes.h"
#include "brep/model.h"
#include "mesh/generator.h"
#include "runtime/trace.h"

namespace {

// The status the hook stops the generator with.
constexpr int kStopped = 99;

// The part the hook fills and whether it runs the refinement driver (the hook is a plain
// function pointer).
RoutePart* g_part = nullptr;
bool g_refine = false;

// Each field is copied, so the snapshot stays valid after the generator's work records are gone;
// fclass is read through out's pointer.
void keep(const SurfGenWork& w, const SurfGenOut& out, RouteRegions* r) {
    r->flags = w.newflags;
    r->map = w.newmap;
    r->simple = w.simple;
    r->props = w.sprops;
    r->basepnt = w.basepnt;
    r->fclass = *out.fclass;
}

int refineHook(const MeshData& mesh, const SurfGenParams& p, SurfGenWork* w, SurfGenOut* out) {
    RoutePart& part = *g_part;
    part.prop = w->inprop;
    part.edgeflags = w->inflags;
    part.nregion = w->nregion;
    part.prevmap = w->regionmap;
    part.nshape = *out->nshape;
    keep(*w, *out, &part.base);
    // ok is set before refinement, so a part without refinement counts as usable at this point.
    part.ok = true;
    if (g_refine) {
        const int status = superRunRegionStages().refineNewRegion(mesh, p, w, out);
        // A refinement failure is returned as is instead of kStopped; why is already filled, so
        // benchRunBaseRoute keeps this message and returns at its ok check.
        if (status != 0) {
            part.ok = false;
            part.why = "refinement driver failed with status " + std::to_string(status);
            return status;
        }
        keep(*w, *out, &part.after);
        part.refined = true;
    }
    // RegionInfo is not copyable; the generator stops here and reads the table no more.
    part.info = std::move(*out->info);
    return kStopped;
}

}  // namespace

// Index 0 is skipped; an empty or one-entry vector counts 0.
int benchCountLive(const std::vector<unsigned char>& flags) {
    int n = 0;
    for (size_t k = 1; k < flags.size(); k++)
        if (flags[k] != 0) n++;
    return n;
}

void benchRunBaseRoute(const std::string& name, bool refine, RoutePart* part) {
    const std::filesystem::path path = benchMeshPath(name);
    if (path.empty()) {
        part->why = "no mesh " + name + " (run the benchmarks with make bench)";
        return;
    }
    ParamRecords& p = part->p;
    zmainSetDefaultRecords(8, 0, 0, 0, &p);
    FacetSoup soup;
    if (zmainReadFacetSoup(path.string().c_str(), "binary", p.sys.precision, &soup) != 0) {
        part->why = "cannot read " + name;
        return;
    }
    part->facets = soup.n;
    // precision 1 selects the single-precision facets (sfacets); any other value uses facets.
    const int status =
        p.sys.precision == 1
            ? superMainMeshGeneratorSSoup(soup.n, &soup.sfacets, p.sys, p.seg, p.super, &part->mesh)
            : superMainMeshGeneratorSoup(soup.n, &soup.facets, p.sys, p.seg, p.super, &part->mesh);
    // The soup is freed before the status test, so both paths release it.
    zmainFreFacetSoup(&soup);
    if (status != 0) {
        part->why = "mesh generator failed";
        return;
    }
    // The surface tables as a run sizes them.
    SurfTables tables;
    if (superAlcSurfTables(superSurfTableEntries(part->facets, p.gen.minpoly), &tables) != 0) {
        part->why = "no memory for the surface tables";
        return;
    }
    SurfGenOut out = superSurfGenOut(&tables);
    const SurfGenParams gp{p.sys, p.gen, p.seg, p.genshape, p.super, p.sub, p.prop};
    SurfRegionStages stages = superRunRegionStages();
    stages.refineNewRegion = refineHook;
    g_part = part;
    g_refine = refine;
    const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                      ("quillon_route_" + std::to_string(getpid()) + ".log");
    // The log file name carries the process id, so separate benchmark processes do not share one
    // file.
    traceOpen("", log.string().c_str());
    const auto t0 = std::chrono::steady_clock::now();
    const int gen = superSurfGenerate(part->mesh, gp, p.smooth, stages, &out);
    // Wall-clock time that includes the hook, and so the refinement when it runs.
    part->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    traceReset();
    std::error_code ec;
    std::filesystem::remove(log, ec);
    g_part = nullptr;
    srfit3FreModelData(&tables.model);
    // An empty why with a status other than kStopped means the generator returned without the hook
    // stopping it, for example with 0.
    if (gen != kStopped && part->why.empty()) {
        part->ok = false;
        part->why = "surface generator ended with status " + std::to_string(gen) +
                    " before the refinement (route super.simpleflg " +
                    std::to_string(p.super.simpleflg) + ")";
        return;
    }
    if (!part->ok) return;
    std::printf("%s: %d facets, %d polygons, %d regions in the base map", name.c_str(),
                part->facets, part->mesh.loop.num - 1, benchCountLive(part->base.flags));
    if (part->refined) std::printf(", %d after the refinement", benchCountLive(part->after.flags));
    std::printf("; %.2f s to get there\n", part->seconds);
}
