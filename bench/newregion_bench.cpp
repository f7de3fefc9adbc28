// The new-region stage (superGenNewRegion: null regions and base-region map) on the realistic
// parts of the bench mesh folder: plate_200k_bin.stl and the 20k parts box_fillet, cyl_hemi, torus
// and plate. Outside the timed loop each part is welded, its sharp edges traced (segpara.pinangle)
// and its polygon properties computed; the default fragment generator (superGenOptmzFragment)
// cuts it into the regions the stage starts from, and the simple-surface stage gives every
// region its simple surface. The timed call runs the stage once on fresh outputs with a fresh
// projection memo, with the default super.errortol, expandrate, sharerate and maxcontol.
// Counters: regions, base regions, add iterations, projections made and answered by the memo,
// seconds and the peak resident size of the process (peak_rss_MB, ru_maxrss).
//
// The meshes are looked for in the bench mesh folder (build/bench/meshes, filled by `make bench`);
// a part whose mesh is absent is skipped with a message.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "bench/shared_meshes.h"
#include "merge/newregion.h"
#include "mesh/build.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/sharpedge.h"
#include "numerics/index.h"
#include "runtime/params.h"
#include "segment/classes.h"
#include "segment/fraggen.h"
#include "surface/simplestage.h"
#include "surface/simplesurf.h"

namespace {

const char* const kMeshes[] = {"plate_200k_bin.stl", "box_fillet_20k_bin.stl",
                               "cyl_hemi_20k_bin.stl", "torus_20k_bin.stl", "plate_20k_bin.stl"};

// A part after the region and simple-surface stages.
struct Part {
    bool ok = false;
    std::string why;
    MeshData mesh;
    PolygonProp prop{};
    std::vector<int> edgeflag;
    int nreg = 0;
    std::vector<uint8_t> flags;
    std::vector<int> map;
    std::vector<FragmentClass> fclass;
    SimpleSurface table;
    SuperParam super{};
};

void preparePart(const char* name, Part* f) {
    const std::filesystem::path path = benchMeshFolder() / name;
    FacetSoup soup;
    if (benchMeshFolder().empty() || !std::filesystem::exists(path) ||
        zmainReadFacetSoup(path.string().c_str(), "binary", 0, &soup) != 0) {
        f->why = std::string("no mesh ") + name;
        return;
    }
    const int nf = static_cast<int>(soup.facets.size() / 9);
    if (mesh3GenMeshData(nf, soup.facets.data(), &f->mesh) != 0) {
        f->why = "weld failed";
        return;
    }
    SysParam sys{};
    GenParam gen{};
    GenShapeParam genshape{};
    SegParam seg{};
    SmoothParam smooth{};
    SubParam sub{};
    PropParam propparam{};
    OutParam out{};
    zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &genshape, &seg, &smooth, &f->super, &sub,
                         &propparam, &out);
    std::vector<unsigned char> sharp(at(f->mesh.edge.num), 0);
    if (srfitTraceSharpEdges(f->mesh, seg.pinangle, sharp.data()) != 0 ||
        srfit2CalcPolygonProp(f->mesh, sharp.data(), sys.nsmooth, &smooth, &f->prop) != 0) {
        f->why = "properties failed";
        return;
    }
    f->edgeflag.assign(at(f->mesh.edge.num), 0);
    for (int e = 0; e < f->mesh.edge.num; e++) f->edgeflag[at(e)] = sharp[at(e)] ? 0x1 : 0;
    const int nloop = f->mesh.loop.num;
    const int maxfrag = nloop + 2;
    f->flags.assign(at(maxfrag), 0);
    f->map.assign(at(nloop), 0);
    if (superGenOptmzFragment(f->mesh, f->prop, sharp.data(), gen, maxfrag, &f->nreg,
                              f->flags.data(), f->map.data()) != 0) {
        f->why = "fragments failed";
        return;
    }
    f->flags.resize(at(f->nreg) + 1);
    f->fclass.assign(at(f->nreg) + 1, FragmentClass{});
    std::vector<RegionInfo> info(at(f->nreg) + 1);
    std::vector<SimpleFitCtrl> ctrl;
    srfit3SetSimpleFitCtrl(f->nreg, f->flags.data(), &ctrl);
    std::vector<SimpleSurfProp> stat(at(f->nreg) + 1, SimpleSurfProp{});
    std::vector<uint8_t> basepnt(at(f->mesh.vrtx.num), 0);
    if (srfit3AlcSimpleSurface(f->nreg, &f->table) != 0 ||
        srfit3GenSimpleSurface(f->mesh, f->prop, f->nreg, f->flags.data(), f->map.data(), info,
                               f->fclass, ctrl.data(), gen, &f->table, &stat,
                               basepnt.data()) != 0) {
        f->why = "simple surfaces failed";
        return;
    }
    f->ok = true;
    std::printf("new-region bench mesh: %s, %d polygons, %d regions\n", name, nloop - 1, f->nreg);
}

const Part& part(int k) {
    static std::map<int, Part> parts;
    auto it = parts.find(k);
    if (it == parts.end()) {
        it = parts.emplace(k, Part{}).first;
        preparePart(kMeshes[k], &it->second);
    }
    return it->second;
}

void BM_GenNewRegion(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    state.SetLabel(kMeshes[k]);
    const Part& f = part(k);
    if (!f.ok) return state.SkipWithError(f.why.c_str());
    std::vector<uint8_t> base;
    std::vector<int> basemap;
    SurfProxyMemo memo;
    int status = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        base.assign(at(f.nreg) + 1, 0);
        basemap.assign(at(f.mesh.loop.num), 0);
        memo = SurfProxyMemo{};
        const auto t0 = std::chrono::steady_clock::now();
        status = superGenNewRegion(f.mesh, f.prop, f.edgeflag.data(), f.nreg, f.flags.data(),
                                   f.map.data(), f.table.flags.data(), f.table.polysrf.data(),
                                   f.table.simplesrf.data(), 0, f.fclass, f.super.errortol,
                                   f.super.expandrate, f.super.sharerate, f.super.maxcontol,
                                   base.data(), basemap.data(), &memo);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(basemap.data());
    }
    if (status != 0) return state.SkipWithError("superGenNewRegion failed");
    int nbase = 0;
    for (int r = 1; r <= f.nreg; r++) nbase += base[at(r)];
    state.counters["regions"] = f.nreg;
    state.counters["base_regions"] = nbase;
    state.counters["add_iterations"] = memo.addloops;
    state.counters["projections_made"] = static_cast<double>(memo.made);
    state.counters["projections_saved"] = static_cast<double>(memo.saved);
    state.counters["seconds"] = seconds;
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
}
BENCHMARK(BM_GenNewRegion)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
