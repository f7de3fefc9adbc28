// Self-crossing tests of trim loops on a plane patch:
//   BM_ConfirmedTest   the confirmed test (sampling, projection, crossing search, location and
//                      filter) on a loop of 50 cubic arcs around a circle of radius 500 whose
//                      first curve reaches across the circle and crosses the far side twice;
//                      the counter "crossings" is the number of confirmed records.
//   BM_CrossTwoCurves  the crossing count of two curves of 256 sample segments each (65,536
//                      segment pairs, the largest case), crossing each other twice.
// Times are per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bspline/records.h"
#include "trim/crossfit.h"
#include "trim/crossing.h"

namespace {

Bsf planePatch(double r) {
    const double ku[4] = {-r, -r, r, r};
    const double cp[12] = {-r, -r, 0, r, -r, 0, -r, r, 0, r, r, 0};
    Bsf s;
    cagdSetBsf(1, 1, 4, ku, 4, ku, 2, 2, cp, 0, 0, nullptr, &s);
    return s;
}

Bcv cubic(const double xy[8]) {
    const double knot[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    double cp[12];
    for (int i = 0; i < 4; i++) {
        cp[3 * i] = xy[2 * i];
        cp[3 * i + 1] = xy[2 * i + 1];
        cp[3 * i + 2] = 0.0;
    }
    Bcv c;
    cagdSetBcv(3, 8, knot, 4, cp, &c);
    return c;
}

std::vector<Bcv> circleLoop() {
    const int n = 50;
    const double r = 500.0;
    const double th = 2.0 * std::numbers::pi / n;
    const double k = 4.0 / 3.0 * std::tan(th / 4.0) * r;
    std::vector<Bcv> loop;
    for (int i = 0; i < n; i++) {
        const double a = i * th, b = (i + 1) * th;
        const double xy[8] = {r * std::cos(a),
                              r * std::sin(a),
                              r * std::cos(a) - k * std::sin(a),
                              r * std::sin(a) + k * std::cos(a),
                              r * std::cos(b) + k * std::sin(b),
                              r * std::sin(b) - k * std::cos(b),
                              r * std::cos(b),
                              r * std::sin(b)};
        loop.push_back(cubic(xy));
    }
    // The first curve reaches across to x = -625 and back: it crosses the far side twice.
    loop[0].cp[3] = -1000.0;
    loop[0].cp[4] = -150.0;
    loop[0].cp[6] = -1000.0;
    loop[0].cp[7] = 213.0;
    return loop;
}

void BM_ConfirmedTest(benchmark::State& state) {
    const std::vector<Bcv> loop = circleLoop();
    const Bsf s = planePatch(2000.0);
    const double tol[2] = {0.01, 0.5};
    std::vector<CrossPair> pairs(kCrossTableSize);
    std::vector<double> xpara(2 * kCrossTableSize);
    int count = 0;
    for (auto _ : state) {
        srfit3CheckSelfInterBlop2(static_cast<int>(loop.size()), loop.data(), s, tol, &count,
                                  pairs.data(), xpara.data());
        benchmark::DoNotOptimize(count);
    }
    state.counters["crossings"] = count;
}
BENCHMARK(BM_ConfirmedTest)->Unit(benchmark::kMillisecond);

void BM_CrossTwoCurves(benchmark::State& state) {
    const double a[8] = {-150, -150, -50, 150, 50, -150, 150, 150};
    const double b[8] = {-170, -120, -40, 110, 60, -180, 130, 160};
    const Bcv c1 = cubic(a);
    const Bcv c2 = cubic(b);
    const Bsf s = planePatch(2000.0);
    int count = 0;
    for (auto _ : state) {
        srfit3CheckXross2Curves(c1, c2, s, &count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["crossings"] = count;
}
BENCHMARK(BM_CrossTwoCurves)->Unit(benchmark::kMillisecond);

}  // namespace
