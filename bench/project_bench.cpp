// Projection of points onto a B-spline surface, as the fit measures project polygon centres.
//
// BM_ProjectCentres: 20000 targets just off a waved bicubic sheet of 12 x 12 spans, in row order
// like the centres of neighbouring polygons, each projected with its start, Newton steps and the
// normal at the foot (cagdProjPntBsfInit, cagdProjPntBsfNorm). Arg 0: one surface for all
// targets (the start's kept passes serve them all); arg 1: two surfaces in turn, so that each
// start is made anew. Reports s_per_point, the seconds per target.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/records.h"

namespace {

// A bicubic sheet over [0, 1]^2 with nsgm uniform spans each way and a gentle wave of height h.
Bsf wavedSheet(int nsgm, double h) {
    std::vector<double> knot = {0, 0, 0};
    for (int i = 0; i <= nsgm; i++) knot.push_back(static_cast<double>(i) / nsgm);
    knot.insert(knot.end(), {1, 1, 1});
    const int ncp = nsgm + 3;
    std::vector<double> cp;
    for (int j = 0; j < ncp; j++) {
        for (int i = 0; i < ncp; i++) {
            const double x = static_cast<double>(i) / (ncp - 1);
            const double y = static_cast<double>(j) / (ncp - 1);
            cp.insert(cp.end(), {x, y, h * std::sin(7.0 * x) * std::cos(5.0 * y)});
        }
    }
    const int nk = static_cast<int>(knot.size());
    Bsf s;
    cagdAlcBsf(ncp, ncp, 0, 0, nsgm, nsgm, nk, nk, &s);
    cagdSetBsf(3, 3, nk, knot.data(), nk, knot.data(), ncp, ncp, cp.data(), 0, 0, nullptr, &s);
    return s;
}

void BM_ProjectCentres(benchmark::State& state) {
    const bool alternate = state.range(0) == 1;
    const Bsf sheets[2] = {wavedSheet(12, 0.1), wavedSheet(12, 0.12)};
    const int side = 141;  // about 20000 targets
    std::vector<double> targets;
    for (int j = 0; j < side; j++) {
        for (int i = 0; i < side; i++) {
            const double uv[2] = {(i + 0.37) / side, (j + 0.61) / side};
            double p[3];
            cagdEvalBsf(sheets[0], uv, p);
            p[2] += 0.003 * std::sin(1.3 * i + 0.7 * j);
            targets.insert(targets.end(), p, p + 3);
        }
    }
    const int n = static_cast<int>(targets.size() / 3);
    double sum = 0.0;
    for (auto _ : state) {
        for (int k = 0; k < n; k++) {
            const Bsf& s = sheets[alternate ? k % 2 : 0];
            double uv[2], foot[3], normal[3];
            int nstatus = 0;
            if (cagdProjPntBsfInit(s, &targets[3 * k], uv, foot) != 0) continue;
            if (cagdProjPntBsfNorm(s, &targets[3 * k], uv, foot, normal, &nstatus) != 0) continue;
            sum += foot[2] + normal[2];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["s_per_point"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ProjectCentres)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
