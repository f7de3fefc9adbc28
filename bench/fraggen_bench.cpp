// The default fragment generator (initial fragments, detail fragments, fine step) on the
// realistic meshes of the bench mesh folder: the 200k-facet plate, and the 20k-facet meshes to show
// how the cost grows with the mesh. Each mesh is welded, its polygon properties computed and its
// sharp edges traced once; the benchmark times the generator alone. Counters: polygons, live
// fragments, seconds per 100k polygons and the peak resident size of the process.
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
#include "mesh/build.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/sharpedge.h"
#include "runtime/params.h"
#include "segment/fraggen.h"

namespace {

const char* const kMeshes[] = {"plate_200k_bin.stl", "plate_20k_bin.stl", "box_fillet_20k_bin.stl",
                               "cyl_hemi_20k_bin.stl", "torus_20k_bin.stl"};

struct Fixture {
    bool ok = false;
    MeshData mesh;
    PolygonProp prop{};
    std::vector<unsigned char> sharp;
    GenParam gen{};
};

const Fixture& fixture(const std::string& name) {
    static std::map<std::string, Fixture> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    Fixture& x = cache[name];
    const std::filesystem::path path = benchMeshFolder() / name;
    FacetSoup soup;
    if (!std::filesystem::exists(path) ||
        zmainReadFacetSoup(path.string().c_str(), "binary", 0, &soup) != 0)
        return x;
    const int nf = static_cast<int>(soup.facets.size() / 9);
    if (mesh3GenMeshData(nf, soup.facets.data(), &x.mesh) != 0) return x;
    SysParam sys{};
    GenShapeParam genshape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
    zmainSetDefaultParam(8, 0, 0, 0, &sys, &x.gen, &genshape, &seg, &smooth, &super, &sub, &prop,
                         &out);
    x.sharp.assign(static_cast<size_t>(x.mesh.edge.num), 0);
    if (srfitTraceSharpEdges(x.mesh, seg.pinangle, x.sharp.data()) != 0) return x;
    if (srfit2CalcPolygonProp(x.mesh, x.sharp.data(), sys.nsmooth, &smooth, &x.prop) != 0) return x;
    x.ok = true;
    std::printf("fragment bench mesh: %s, %d polygons, %d edges\n", name.c_str(),
                x.mesh.loop.num - 1, x.mesh.edge.num);
    return x;
}

void BM_OptmzFragment(benchmark::State& state) {
    const std::string name = kMeshes[state.range(0)];
    const Fixture& f = fixture(name);
    if (!f.ok) return state.SkipWithError(("no mesh " + name).c_str());
    state.SetLabel(name);
    const int nloop = f.mesh.loop.num;
    const int maxfrag = nloop + 2;  // room for a fragment per polygon
    std::vector<unsigned char> flags(static_cast<size_t>(maxfrag), 0);
    std::vector<int> map(static_cast<size_t>(nloop), 0);
    int numfrag = 0, status = 0;
    for (auto _ : state) {
        status = superGenOptmzFragment(f.mesh, f.prop, f.sharp.data(), f.gen, maxfrag, &numfrag,
                                       flags.data(), map.data());
        benchmark::DoNotOptimize(map.data());
    }
    if (status != 0) return state.SkipWithError("generator failed");
    int live = 0;
    for (int k = 1; k <= numfrag; k++)
        if (flags[static_cast<size_t>(k)] != 0) live++;
    state.counters["polygons"] = nloop - 1;
    state.counters["fragments"] = live;
    state.counters["s_per_100k_polygons"] = benchmark::Counter(
        (nloop - 1) / 1e5, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MB"] = benchPeakResidentMB();
}
BENCHMARK(BM_OptmzFragment)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
