// The whole mesh generator on torus soups of about 100k, 300k and 1M facets: with the default
// parameters (weld and build), and with every stage on (refinement type 2, initial
// simplification with ridge marks, initial smoothing). The "s_per_Mfacet" counter (seconds per
// million facets) shows how the cost grows with the facet count: near-linear growth keeps it within
// 2x across the sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mesh/generator.h"
#include "mesh/mesh.h"
#include "runtime/params.h"

namespace {

// A torus (radii 40 and 12) as a soup of 2 nu nv facets in row order.
std::vector<double> torusSoup(int nu, int nv) {
    auto at = [&](int i, int j, double* p) {
        const double u = 2 * std::numbers::pi * (i % nu) / nu;
        const double v = 2 * std::numbers::pi * (j % nv) / nv;
        p[0] = (40 + 12 * std::cos(v)) * std::cos(u);
        p[1] = (40 + 12 * std::cos(v)) * std::sin(u);
        p[2] = 12 * std::sin(v);
    };
    std::vector<double> c(static_cast<size_t>(nu) * nv * 18);
    double* w = c.data();
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            at(i, j, w), at(i + 1, j, w + 3), at(i + 1, j + 1, w + 6);
            at(i, j, w + 9), at(i + 1, j + 1, w + 12), at(i, j + 1, w + 15);
            w += 18;
        }
    return c;
}

void runGenerator(benchmark::State& state, bool allStages) {
    const int nv = static_cast<int>(state.range(0));
    const int nu = 2 * nv;
    const std::vector<double> soup = torusSoup(nu, nv);
    const int nf = 2 * nu * nv;
    SysParam sys{};
    GenParam gen{};
    GenShapeParam genshape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
    zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &genshape, &seg, &smooth, &super, &sub, &prop,
                         &out);
    if (allStages) {
        sys.character = 1;
        super.denselevel = 2;
        super.initoptmzflg = 1;
        super.initopt2rate = 0.5;
        super.initsmoothflg = 1;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> facets = soup;
        MeshData mesh;
        state.ResumeTiming();
        const int status = superMainMeshGenerator(nf, facets.data(), sys, seg, super, &mesh);
        state.PauseTiming();
        if (status != 0) state.SkipWithError("the generator failed");
        mesh3FreMeshData(&mesh);
        state.ResumeTiming();
    }
    state.counters["facets"] = nf;
    state.counters["s_per_Mfacet"] = benchmark::Counter(
        static_cast<double>(nf) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GeneratorDefaults(benchmark::State& state) {
    runGenerator(state, false);
}
void BM_GeneratorAllStages(benchmark::State& state) {
    runGenerator(state, true);
}

}  // namespace

// nv = 158, 274, 500: 2 x 2nv x nv = about 100k, 300k and 1M facets.
BENCHMARK(BM_GeneratorDefaults)->Arg(158)->Arg(274)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratorAllStages)->Arg(158)->Arg(274)->Arg(500)->Unit(benchmark::kMillisecond);
