// The level-4 region generation (fragments, charts, classes, error tolerances, initial groups,
// shapes and initial regions) on the realistic meshes of the bench mesh folder: the 200k-facet
// plate and the 20k-facet meshes. Each mesh is welded, its sharp edges traced and its polygon and
// curvature properties computed once, outside the timed loop; the benchmark times
// super4GenInitRegion alone with the level defaults (maxsurf = 2 x facets / genpara.minpoly).
// Counters: polygons, fragments, live regions, the bytes of the fragment adjacency bit matrix
// that the driver builds once ((numfrag + 1) x ((numfrag + 1) / 8 + 1)) and the peak resident
// size of the process.
//
// The meshes are looked for in the bench mesh folder (build/bench/meshes, filled by `make bench`);
// meshes that are absent are skipped with a message.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "bench/shared_meshes.h"
#include "classify/errorinfo.h"
#include "merge/regiongen.h"
#include "mesh/build.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/sharpedge.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

namespace {

const char* const kMeshes[] = {"plate_200k_bin.stl", "plate_20k_bin.stl", "box_fillet_20k_bin.stl",
                               "cyl_hemi_20k_bin.stl", "torus_20k_bin.stl"};

struct Params {
    SysParam sys{};
    GenParam gen{};
    GenShapeParam shape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam propp{};
    OutParam out{};
    RegionParam rp{};
    Params() {
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &propp,
                             &out);
        rp = superMakeRegionParam(sys, seg, shape);
    }
};

struct Fixture {
    bool ok = false;
    MeshData mesh;
    PolygonProp prop{};
    GeomProp geom;
    std::vector<unsigned char> edgemark;
    int maxfrag = 0;
};

const Params& params() {
    static const Params pa;
    return pa;
}

const Fixture& fixture(const std::string& name) {
    static std::map<std::string, Fixture> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    Fixture& x = cache[name];
    const Params& pa = params();
    const std::filesystem::path folder = benchMeshFolder();
    if (folder.empty()) return x;
    const std::filesystem::path path = folder / name;
    FacetSoup soup;
    if (!std::filesystem::exists(path) ||
        zmainReadFacetSoup(path.string().c_str(), "binary", 2, &soup) != 0)
        return x;
    if (mesh3GenMeshData(soup.n, soup.facets.data(), &x.mesh) != 0) return x;
    std::vector<unsigned char> sharp(static_cast<size_t>(x.mesh.edge.num), 0);
    if (pa.sys.character != 0 && srfitTraceSharpEdges(x.mesh, pa.seg.pinangle, sharp.data()) != 0)
        return x;
    x.edgemark.assign(sharp.size(), 0);
    for (size_t e = 0; e < sharp.size(); e++) x.edgemark[e] = sharp[e] != 0 ? 1 : 0;
    if (poly2AlcGeomProp(x.mesh.loop.num, &x.geom) != 0) return x;
    if (superCalcGeometricProp(x.mesh, sharp.data(), pa.sys, pa.seg, pa.smooth, pa.sub, &x.prop,
                               &x.geom) != 0)
        return x;
    x.maxfrag = 2 * soup.n / pa.gen.minpoly;
    x.ok = true;
    std::printf("region bench mesh: %s, %d polygons, maxsurf %d\n", name.c_str(),
                x.mesh.loop.num - 1, x.maxfrag);
    return x;
}

void BM_Super4GenInitRegion(benchmark::State& state) {
    const std::string name = kMeshes[state.range(0)];
    const Fixture& f = fixture(name);
    if (!f.ok)
        return state.SkipWithError(
            ("no mesh " + name + " in the bench mesh folder (run make bench)").c_str());
    state.SetLabel(name);
    const Params& pa = params();
    const size_t cap = static_cast<size_t>(f.maxfrag);
    std::vector<unsigned char> regflg(cap), zone(cap);
    std::vector<double> angtol(cap);
    std::vector<int> map(static_cast<size_t>(f.mesh.loop.num));
    std::vector<RegionInfo> info(cap);
    std::vector<FragmentClass> fclass(cap);
    ErrorInfo errinfo{};
    int numregion = 0, numshape = 0, status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(regflg.begin(), regflg.end(), 0);
        std::fill(zone.begin(), zone.end(), 0);
        std::fill(angtol.begin(), angtol.end(), 0.0);
        std::fill(map.begin(), map.end(), 0);
        for (RegionInfo& r : info) r = RegionInfo{};
        std::fill(fclass.begin(), fclass.end(), FragmentClass{});
        state.ResumeTiming();
        status = super4GenInitRegion(f.mesh, f.prop, f.geom, f.edgemark.data(), pa.sys, pa.gen,
                                     pa.seg, pa.shape, pa.super, pa.smooth, pa.rp, f.maxfrag,
                                     &numregion, regflg.data(), map.data(), zone.data(),
                                     angtol.data(), &numshape, &info, &fclass, &errinfo);
        benchmark::DoNotOptimize(map.data());
    }
    if (status != 0)
        return state.SkipWithError(("driver status " + std::to_string(status)).c_str());
    int live = 0;
    for (int r = 1; r <= numregion; r++)
        if (regflg[static_cast<size_t>(r)] != 0) live++;
    const double rl = numregion + 1.0;  // numregion is the fragment count
    state.counters["polygons"] = f.mesh.loop.num - 1;
    state.counters["fragments"] = numregion;
    state.counters["regions"] = live;
    state.counters["adjacency_bytes"] = rl * (static_cast<int>(rl) / 8 + 1);
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
}
BENCHMARK(BM_Super4GenInitRegion)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
