// Dense against sparse least-squares surface fits of the same bicubic net, from 4 x 4 segments up
// to 65 x 65 segments (a 68 x 68 net, the largest segment count a refit accepts). The dense fit
// grows faster than the cube of the net size (about its fourth power here: 1.7 s at 32 segments,
// 42 s at 48, about 10 minutes at 65): once the dense fit of a size is predicted (from the last
// one, by the fourth power) to pass 20 seconds, it is skipped and the output says so, which keeps
// `make bench` within minutes. The sparse fit runs at every size. Per size (best of three runs for
// the quick sizes) it reports:
//   dense_s   seconds of the dense fit (all three coordinates, cagdLsqBsfWdir); 0 when skipped;
//   sparse_s  seconds of the sparse conjugate-gradient fit of the heights on the same net
//             (cagdLsqIterBsfWdirInit, starting from a flat net);
//   fill      the fill rate of the normal matrix (the mixed fit goes sparse below 0.2);
//   dense_MB  the normal matrix and right-hand sides both fits assemble;
//   sparse_MB what the sparse path holds on top of that (triplets, compressed matrix, factor);
//   maxrss_MB the process's peak resident size so far.
// Target: from the first size whose fill rate is below 0.2 on, the sparse fit is faster than
// the dense one; a miss marks the benchmark failed. Times are the thread's processor time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bspline/lsqsurface.h"
#include "bspline/primsurf.h"

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A smooth height field sampled 3 times per segment and direction over [0, 1]^2.
struct Samples {
    std::vector<double> pnt, uv, w;
    int n = 0;
};

Samples samples(int segments) {
    Samples s;
    const int k = 3 * segments + 1;
    for (int i = 0; i < k; i++) {
        for (int j = 0; j < k; j++) {
            const double u = j / double(k - 1), v = i / double(k - 1);
            s.pnt.insert(s.pnt.end(), {u, v, std::sin(3.0 * u) * std::cos(2.0 * v) + 0.3 * u * v});
            s.uv.insert(s.uv.end(), {u, v});
            s.w.push_back(1.0);
            s.n++;
        }
    }
    return s;
}

// The last dense fit that ran: its net size and seconds.
double lastDenseNet = 0.0, lastDenseSeconds = 0.0;
// Longest predicted dense fit that is still run, and the power of the net size it grows with.
constexpr double kDenseLimit = 20.0;
constexpr double kDenseGrowth = 4.0;

double peakMegabytes() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_maxrss) / 1024.0;
}

void BM_DenseVsSparseFit(benchmark::State& state) {
    const int segments = static_cast<int>(state.range(0));
    const Samples s = samples(segments);
    std::vector<double> brk(static_cast<size_t>(segments) + 1);
    for (int i = 0; i <= segments; i++) brk[static_cast<size_t>(i)] = i / double(segments);
    const double ncp = segments + 3.0;
    const double nn = ncp * ncp;
    std::vector<double> dist(static_cast<size_t>(s.n)), uvout(2 * static_cast<size_t>(s.n));
    // Best of three runs for the quick sizes (up to 32 segments, dense fit predicted under 2 s),
    // one run for the others.
    const double predicted =
        lastDenseNet > 0.0 ? lastDenseSeconds * std::pow(nn / lastDenseNet, kDenseGrowth) : 0.0;
    const int runs = segments <= 32 && predicted < 2.0 ? 3 : 1;
    const bool skipDense = predicted > kDenseLimit;
    if (skipDense)
        std::printf("%d segments: dense fit skipped, about %.0f s predicted (over %.0f s)\n",
                    segments, predicted, kDenseLimit);
    double dense = skipDense ? 0.0 : 1e300, sparse = 1e300;
    for (auto _ : state) {
        for (int run = 0; run < runs; run++) {
            int ds = 0;
            if (!skipDense) {
                Bsf out;
                double t0 = threadSeconds();
                ds = cagdLsqBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 2, segments + 1,
                                    brk.data(), 0.001, 3, 2, segments + 1, brk.data(), 0.001, &out,
                                    dist.data(), uvout.data());
                dense = std::fmin(dense, threadSeconds() - t0);
                cagdFreBsf(&out);
            }

            Bsf flat;
            const double r[2] = {0.0, 1.0};
            cagdCreParaBsf(3, 2, segments, r, 3, 2, segments, r, &flat);
            int flag = 0;
            const double t1 = threadSeconds();
            const int ss =
                cagdLsqIterBsfWdirInit(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 0.001, 3,
                                       0.001, &flag, &flat, dist.data(), uvout.data());
            sparse = std::fmin(sparse, threadSeconds() - t1);
            cagdFreBsf(&flat);
            if (ds != 0 || ss != 0) {
                state.SkipWithError("a fit failed");
                return;
            }
        }
    }
    // Non-zero entries of a row: the control points whose spans overlap, 7 per direction inside.
    double nnz = 0.0;
    for (int a = 0; a < segments + 3; a++) {
        const double lo = std::fmax(0.0, a - 3.0), hi = std::fmin(segments + 2.0, a + 3.0);
        nnz += hi - lo + 1.0;
    }
    nnz = nnz * nnz;
    const double fill = nnz / (nn * nn);
    state.counters["net"] = nn;
    state.counters["dense_s"] = dense;
    state.counters["sparse_s"] = sparse;
    state.counters["fill"] = fill;
    state.counters["dense_MB"] = (nn * nn + 3.0 * nn) * 8.0 / 1e6;
    state.counters["sparse_MB"] = (nnz * 16.0 * 3.0 + nn * 32.0) / 1e6;
    state.counters["maxrss_MB"] = peakMegabytes();
    if (!skipDense) {
        lastDenseNet = nn;
        lastDenseSeconds = dense;
    }
    if (!skipDense && fill < 0.2 && sparse >= dense)
        state.SkipWithError("the sparse fit is not faster");
}

}  // namespace

BENCHMARK(BM_DenseVsSparseFit)
    ->Arg(4)
    ->Arg(8)
    ->Arg(12)
    ->Arg(16)
    ->Arg(24)
    ->Arg(32)
    ->Arg(48)
    ->Arg(65)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
