// Simplification of finely tessellated tori of about 100k, 300k and 1M facets down to about 5%
// of their edges (both passes aim at a fifth, 4% in all; the quadric pass stops a little short).
// The time per facet is reported so that the growth can be read off: it should grow like log n,
// so the time per facet of the three sizes stays within 2x of each other. The run of the largest
// size checks that and marks the benchmark as failed when it is missed.
//
// The sweeps benchmark runs each pass on a fresh copy of plate_200k_bin.stl
// (when present, else of the 300k-facet torus) with its initial form: pass 1 to a fifth of the
// edges, pass 2 to half and to a fifth, and prints per pass the sweeps made and the
// milliseconds per sweep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "bench/shared_meshes.h"
#include "mesh/build.h"
#include "mesh/mesh.h"
#include "mesh/simplify.h"
#include "runtime/params.h"

namespace {

// A torus (ring radius 40, tube radius 12) from an nu x nv grid of quads, two facets each.
std::vector<double> torusSoup(int nu, int nv) {
    std::vector<double> c;
    c.reserve(static_cast<size_t>(nu) * nv * 18);
    auto push = [&](int i, int j) {
        const double u = 2 * std::numbers::pi * (i % nu) / nu;
        const double v = 2 * std::numbers::pi * (j % nv) / nv;
        const double r = 40 + 12 * std::cos(v);
        c.insert(c.end(), {r * std::cos(u), r * std::sin(u), 12 * std::sin(v)});
    };
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            push(i, j), push(i + 1, j), push(i + 1, j + 1);
            push(i, j), push(i + 1, j + 1), push(i, j + 1);
        }
    return c;
}

int liveLoops(const MeshData& m) {
    int n = 0;
    for (int i = 1; i < m.loop.num; i++) n += m.loop.list[i].flag != 0;
    return n;
}

// Seconds per input facet of each size run so far.
std::map<int, double> secondsPerFacet;

void BM_SimplifyTorus(benchmark::State& state) {
    const int nu = static_cast<int>(state.range(0)), nv = static_cast<int>(state.range(1));
    std::vector<double> soup = torusSoup(nu, nv);
    MeshData mesh;
    if (mesh3GenMeshData(static_cast<int>(soup.size() / 9), soup.data(), &mesh) != 0) {
        state.SkipWithError("the mesh build failed");
        return;
    }
    const int facets = liveLoops(mesh);
    std::vector<unsigned char> flags(static_cast<size_t>(mesh.edge.num), 0);
    std::vector<int> loopmap(static_cast<size_t>(mesh.loop.num), 0);
    SuperParam super{};
    super.initopt1flg = 1;
    super.initopt1rate = 0.2;
    super.initopt2flg = 1;
    super.initopt2rate = 0.2;
    super.optmztol = 0.1;
    int outFacets = 0;
    double seconds = 0;
    for (auto _ : state) {
        MeshData out;
        const auto t0 = std::chrono::steady_clock::now();
        const int status = superGenSimpleMesh(mesh, flags.data(), super, &out, loopmap.data());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (status != 0) {
            state.SkipWithError("the simplification failed");
            break;
        }
        outFacets = liveLoops(out);
        mesh3FreMeshData(&out);
    }
    mesh3FreMeshData(&mesh);
    state.counters["facets"] = facets;
    state.counters["out_facets"] = outFacets;
    state.counters["out_share"] = static_cast<double>(outFacets) / facets;
    state.counters["us_per_facet"] = 1e6 * seconds / facets;
    secondsPerFacet[facets] = seconds / facets;
    std::printf("%d facets -> %d facets in %.3f s: %.3f us per facet\n", facets, outFacets, seconds,
                1e6 * seconds / facets);
    if (secondsPerFacet.size() == 3) {
        double lo = 1e100, hi = 0;
        for (const auto& [n, s] : secondsPerFacet) lo = std::min(lo, s), hi = std::max(hi, s);
        std::printf("time per facet: largest / smallest = %.2f (target <= 2)\n", hi / lo);
        if (hi > 2 * lo) state.SkipWithError("time per facet grows faster than n log n");
    }
}

// Runs one pass on a copy of mesh; prints its sweeps and time per sweep.
template <class Pass>
void timePass(const char* name, const MeshData& mesh, const std::vector<float>& form, double rate,
              Pass pass) {
    MeshData work;
    if (mesh3CopyMeshData(mesh, &work) != 0) return;
    std::vector<unsigned char> flags(static_cast<size_t>(work.edge.num), 0);
    std::vector<int> collapsemap(static_cast<size_t>(work.loop.num));
    for (size_t i = 0; i < collapsemap.size(); i++) collapsemap[i] = static_cast<int>(i);
    int sweeps = 0;
    const auto t0 = std::chrono::steady_clock::now();
    pass(&work, flags.data(), form.data(), rate, 0.1, collapsemap.data(), &sweeps);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf(
        "  %s to %.2f of the edges: %d -> %d live loops, %d sweeps, %.3f s, %.2f ms per sweep\n",
        name, rate, liveLoops(mesh), liveLoops(work), sweeps, seconds,
        sweeps > 0 ? 1e3 * seconds / sweeps : 0.0);
    mesh3FreMeshData(&work);
}

void BM_SimplifySweeps(benchmark::State& state) {
    const std::filesystem::path plate = benchMeshPath("plate_200k_bin.stl");
    std::vector<double> soup;
    std::string name = "plate_200k_bin.stl";
    FacetSoup read;
    if (std::filesystem::exists(plate) &&
        zmainReadFacetSoup(plate.string().c_str(), "binary", 0, &read) == 0) {
        soup.swap(read.facets);
    } else {
        soup = torusSoup(500, 300);
        name = "torus of 300,000 facets";
    }
    MeshData mesh;
    if (mesh3GenMeshData(static_cast<int>(soup.size() / 9), soup.data(), &mesh) != 0) {
        state.SkipWithError("the mesh build failed");
        return;
    }
    std::vector<float> form(6 * static_cast<size_t>(mesh.vrtx.num));
    mesh3GenInitForm(mesh, form.data());
    for (auto _ : state) {
        std::printf("%s:\n", name.c_str());
        timePass("pass 1", mesh, form, 0.2, mesh3SimpleMeshOpt1Sweeps);
        timePass("pass 2", mesh, form, 0.5, mesh3SimpleMeshOpt2Sweeps);
        timePass("pass 2", mesh, form, 0.2, mesh3SimpleMeshOpt2Sweeps);
    }
    mesh3FreMeshData(&mesh);
}

}  // namespace

// 100,000, 300,000 and 1,000,000 facets.
BENCHMARK(BM_SimplifyTorus)
    ->Args({250, 200})
    ->Args({500, 300})
    ->Args({1000, 500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SimplifySweeps)->Unit(benchmark::kMillisecond)->Iterations(1);
