// The level-4 region merge (super4MergeRegion with the default keys) on the realistic meshes of
// the bench mesh folder: the 200k-facet plate and the 20k-facet meshes. Each mesh is welded, its
// sharp edges and properties computed and its initial regions generated (super4GenInitRegion) once;
// the benchmark times the merge alone, on a fresh copy of the initial region map each time.
// Counters: polygons, initial and final live regions, the pairs listed and the iterations of the
// greedy pair-merge loops (summed over every pass of every dispatcher, read from the loop's
// "**maxloop=" and "**loop=" trace lines), and the peak resident size of the process.
//
// The meshes are looked for in the bench mesh folder (build/bench/meshes, filled by `make bench`);
// meshes that are absent are skipped with a message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "bench/shared_meshes.h"
#include "merge/mergedrive.h"
#include "merge/regiongen.h"
#include "mesh/build.h"
#include "mesh/curvprop.h"
#include "mesh/sharpedge.h"
#include "numerics/index.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "runtime/trace.h"

namespace {

const char* const kMeshes[] = {"plate_200k_bin.stl", "plate_20k_bin.stl", "box_fillet_20k_bin.stl",
                               "cyl_hemi_20k_bin.stl", "torus_20k_bin.stl"};

// The parameter records of the default level keys and the region-stage record built from them.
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
    Params() {
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &propp,
                             &out);
    }
    RegionParam region() const { return superMakeRegionParam(sys, seg, shape); }
};

// A mesh with its initial regions.
struct Fixture {
    bool ok = false;
    MeshData mesh;
    std::vector<unsigned char> edgemark;
    PolygonProp prop{};
    GeomProp geom;
    int numregion = 0, numshape = 0;
    std::vector<unsigned char> regflg, zone;
    std::vector<int> map;
    std::vector<double> angtol;
    std::vector<RegionInfo> info;
    std::vector<FragmentClass> fclass;
    ErrorInfo errinfo{};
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
    const std::filesystem::path folder = benchMeshFolder();
    if (folder.empty()) return x;
    const std::filesystem::path path = folder / name;
    FacetSoup soup;
    if (!std::filesystem::exists(path) ||
        zmainReadFacetSoup(path.string().c_str(), "binary", 0, &soup) != 0)
        return x;
    const int nf = static_cast<int>(soup.facets.size() / 9);
    if (mesh3GenMeshData(nf, soup.facets.data(), &x.mesh) != 0) return x;
    const Params& pa = params();
    std::vector<unsigned char> sharp(at(x.mesh.edge.num), 0);
    if (pa.sys.character != 0 && srfitTraceSharpEdges(x.mesh, pa.seg.pinangle, sharp.data()) != 0)
        return x;
    x.edgemark.assign(sharp.size(), 0);
    for (size_t e = 0; e < sharp.size(); e++) x.edgemark[e] = sharp[e] != 0 ? 1 : 0;
    if (poly2AlcGeomProp(x.mesh.loop.num, &x.geom) != 0) return x;
    if (superCalcGeometricProp(x.mesh, sharp.data(), pa.sys, pa.seg, pa.smooth, pa.sub, &x.prop,
                               &x.geom) != 0)
        return x;
    const int maxfrag = std::max(2 * nf / std::max(pa.gen.minpoly, 1), 1);
    x.regflg.assign(at(maxfrag), 0);
    x.zone.assign(at(maxfrag), 0);
    x.angtol.assign(at(maxfrag), 0.0);
    x.info.resize(at(maxfrag));
    x.fclass.assign(at(maxfrag), FragmentClass{});
    x.map.assign(at(x.mesh.loop.num), 0);
    if (super4GenInitRegion(x.mesh, x.prop, x.geom, x.edgemark.data(), pa.sys, pa.gen, pa.seg,
                            pa.shape, pa.super, pa.smooth, pa.region(), maxfrag, &x.numregion,
                            x.regflg.data(), x.map.data(), x.zone.data(), x.angtol.data(),
                            &x.numshape, &x.info, &x.fclass, &x.errinfo) != 0)
        return x;
    x.ok = true;
    std::printf("merge4 bench mesh: %s, %d polygons, %d initial region numbers\n", name.c_str(),
                x.mesh.loop.num - 1, x.numregion);
    return x;
}

// Sum of the values of the "<label>" int lines in the log text.
long sumOf(const std::string& text, const std::string& label) {
    const std::string key = "<" + label + ">";
    long sum = 0;
    for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + 1))
        sum += std::strtol(text.c_str() + p + key.size(), nullptr, 10);
    return sum;
}

int liveOf(const std::vector<unsigned char>& flags, int n) {
    int live = 0;
    for (int r = 1; r <= n; r++) live += flags[at(r)] != 0 ? 1 : 0;
    return live;
}

void BM_Merge4(benchmark::State& state) {
    const std::string name = kMeshes[state.range(0)];
    const Fixture& f = fixture(name);
    if (!f.ok)
        return state.SkipWithError(
            ("no mesh " + name + " (run the benchmarks with make bench)").c_str());
    state.SetLabel(name);
    const std::filesystem::path log = std::filesystem::temp_directory_path() / "bench_merge4.log";
    const RegionParam rp = params().region();
    int status = 0;
    std::vector<unsigned char> flags;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int> map = f.map;
        flags = f.regflg;
        traceReset();
        traceOpen("", log.string().c_str());
        traceOn(26667);  // the loop's "**maxloop=" and "**loop=" lines
        state.ResumeTiming();
        status = super4MergeRegion(f.mesh, f.prop, f.edgemark.data(), rp, f.numregion, flags.data(),
                                   f.zone.data(), f.angtol.data(), f.fclass.data(), f.errinfo,
                                   map.data());
        benchmark::DoNotOptimize(map.data());
        state.PauseTiming();
        traceReset();
        state.ResumeTiming();
    }
    if (status != 0) return state.SkipWithError("merge failed");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    state.counters["polygons"] = f.mesh.loop.num - 1;
    state.counters["initial_regions"] = liveOf(f.regflg, f.numregion);
    state.counters["final_regions"] = liveOf(flags, f.numregion);
    state.counters["pairs"] = static_cast<double>(sumOf(text.str(), "**maxloop="));
    state.counters["loop_iterations"] = static_cast<double>(sumOf(text.str(), "**loop="));
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
    std::filesystem::remove(log);
}
BENCHMARK(BM_Merge4)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
