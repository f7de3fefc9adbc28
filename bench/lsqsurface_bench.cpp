// Least-squares surface fits of bicubic nets.
//
// BM_DenseVsSparseFit: the direct fit against the sparse fit of the same net, from 4 x 4 segments
// up to 65 x 65 segments (a 68 x 68 net, the largest segment count a refit accepts). The direct
// fit solves its normal equations by banded elimination; when it still was a dense elimination it
// grew faster than the cube of the net size (1.7 s at 32 segments, 42 s at 48, about 10 minutes
// at 65). Once the direct fit of a size is predicted (from the last one, by the fourth power) to
// pass 20 seconds, it is skipped and the output says so, which keeps `make bench` within minutes.
// The sparse fit runs at every size. Per size (best of three runs for the quick sizes) it
// reports:
//   dense_s   seconds of the direct fit (all three coordinates, cagdLsqBsfWdir); 0 when skipped;
//   sparse_s  seconds of the sparse conjugate-gradient fit of the heights on the same net
//             (cagdLsqIterBsfWdirInit, starting from a flat net);
//   fill      the fill rate of the normal matrix (the mixed fit goes sparse below 0.2);
//   dense_MB  the banded normal matrix and right-hand sides both fits assemble (the name is kept
//             from when it was the dense matrix);
//   sparse_MB what the sparse path holds on top of that (triplets, compressed matrix, factor);
//   maxrss_MB the process's peak resident size so far.
// Target: at 48 and 65 segments the direct fit is faster than the sparse fit (by 3 to 4 times
// when measured); a miss marks the benchmark failed, and every smaller size where the sparse fit
// is faster is printed. (While the direct fit was a dense elimination the target was the
// reverse, from the first size whose fill rate is below 0.2 on; the mixed fit still chooses its
// path by that fill rate.) Times are the thread's processor time.
//
// BM_BandedFit: the direct fit of a 68 x 90 net (65 x 87 bicubic segments, 6120 unknowns) to
// 51544 samples, three per segment and direction; reports fit_s, its seconds, and band_MB, the
// band storage. Target: under 10 seconds.
//
// BM_DenseSolve: the dense elimination (mathSolveLinearEq) of the normal equations of a 39 x 39
// net (1521 unknowns, assembled by cagdLsqMatBsf, cagdLsqFairMatBsf and cagdLsqRhsBsf as the
// fit assembles them) beside the direct fit of the same net, one run each: dense_s, fit_s. The
// dense solve of the 6120-unknown net is not run (its cost grows with at least the cube of the
// order: over 64 times the 1521-unknown one).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bspline/lsqsurface.h"
#include "bspline/primsurf.h"
#include "bspline/records.h"
#include "numerics/linear.h"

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

Samples samples(int segmentsu, int segmentsv) {
    Samples s;
    const int ku = 3 * segmentsu + 1, kv = 3 * segmentsv + 1;
    for (int i = 0; i < kv; i++) {
        for (int j = 0; j < ku; j++) {
            const double u = j / double(ku - 1), v = i / double(kv - 1);
            s.pnt.insert(s.pnt.end(), {u, v, std::sin(3.0 * u) * std::cos(2.0 * v) + 0.3 * u * v});
            s.uv.insert(s.uv.end(), {u, v});
            s.w.push_back(1.0);
            s.n++;
        }
    }
    return s;
}

Samples samples(int segments) {
    return samples(segments, segments);
}

std::vector<double> uniformBreakpoints(int segments) {
    std::vector<double> brk(static_cast<size_t>(segments) + 1);
    for (int i = 0; i <= segments; i++) brk[static_cast<size_t>(i)] = i / double(segments);
    return brk;
}

// The direct bicubic fit of segmentsu x segmentsv segments with fairness weights 0.001; its
// seconds, or a negative value when it fails.
double directFit(const Samples& s, int segmentsu, int segmentsv) {
    const std::vector<double> bu = uniformBreakpoints(segmentsu);
    const std::vector<double> bv = uniformBreakpoints(segmentsv);
    std::vector<double> dist(static_cast<size_t>(s.n)), uvout(2 * static_cast<size_t>(s.n));
    Bsf out;
    const double t0 = threadSeconds();
    const int status = cagdLsqBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 2,
                                      segmentsu + 1, bu.data(), 0.001, 3, 2, segmentsv + 1,
                                      bv.data(), 0.001, &out, dist.data(), uvout.data());
    const double seconds = threadSeconds() - t0;
    cagdFreBsf(&out);
    return status == 0 ? seconds : -1.0;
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
    const double width = std::fmin(nn, 3.0 * (3.0 + 3.0 * ncp) + 1.0);
    state.counters["dense_MB"] = (nn * width + 3.0 * nn) * 8.0 / 1e6;
    state.counters["sparse_MB"] = (nnz * 16.0 * 3.0 + nn * 32.0) / 1e6;
    state.counters["maxrss_MB"] = peakMegabytes();
    if (!skipDense) {
        lastDenseNet = nn;
        lastDenseSeconds = dense;
    }
    if (!skipDense && segments >= 48 && dense >= sparse)
        state.SkipWithError("the direct fit is not faster than the sparse fit");
    else if (!skipDense && sparse < dense)
        std::printf("%d segments: the sparse fit is faster\n", segments);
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

namespace {

void BM_BandedFit(benchmark::State& state) {
    const int su = 65, sv = 87;
    const Samples s = samples(su, sv);
    double seconds = 0.0;
    for (auto _ : state) {
        seconds = directFit(s, su, sv);
        if (seconds < 0.0) {
            state.SkipWithError("the fit failed");
            return;
        }
    }
    const double nn = (su + 3.0) * (sv + 3.0);
    const double band = 3.0 + 3.0 * (su + 3.0);
    state.counters["net"] = nn;
    state.counters["fit_s"] = seconds;
    state.counters["band_MB"] = nn * (3.0 * band + 1.0) * 8.0 / 1e6;
    state.counters["maxrss_MB"] = peakMegabytes();
    if (seconds > 10.0) state.SkipWithError("the 6120-unknown fit takes over 10 seconds");
}

void BM_DenseSolve(benchmark::State& state) {
    const int segments = 36, m = 3, c = 2;
    const Samples s = samples(segments);
    const std::vector<double> brk = uniformBreakpoints(segments);
    const int ncp = segments + m, nknot = ncp + m + 1;
    std::vector<double> knot(static_cast<size_t>(nknot));
    int nk = 0;
    cagdBrkptToKnot(m, c, segments + 1, brk.data(), &nk, knot.data());
    const size_t nn = static_cast<size_t>(ncp) * static_cast<size_t>(ncp);
    double dense = 0.0, fit = 0.0;
    for (auto _ : state) {
        std::vector<double> a(nn * nn, 0.0), rhs(3 * nn, 0.0);
        const double range[2] = {0.0, 1.0};
        cagdLsqMatBsf(s.n, s.w.data(), s.uv.data(), m, m, ncp, ncp, nk, knot.data(), nk,
                      knot.data(), a.data());
        cagdLsqFairMatBsf(s.n, s.uv.data(), 0.001, 0.001, 0.01, 0.01, 3 * segments, 3 * segments,
                          range, range, m, m, ncp, ncp, nk, knot.data(), nk, knot.data(), a.data());
        cagdLsqRhsBsf(s.n, s.w.data(), s.pnt.data(), s.uv.data(), m, m, ncp, ncp, knot.data(),
                      knot.data(), rhs.data());
        const double t0 = threadSeconds();
        const int status = mathSolveLinearEq(static_cast<int>(nn), a.data(), 3, rhs.data());
        dense = threadSeconds() - t0;
        fit = directFit(s, segments, segments);
        if (status != 0 || fit < 0.0) {
            state.SkipWithError("a solve failed");
            return;
        }
    }
    state.counters["net"] = static_cast<double>(nn);
    state.counters["dense_s"] = dense;
    state.counters["fit_s"] = fit;
}

}  // namespace

BENCHMARK(BM_BandedFit)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseSolve)->Iterations(1)->Unit(benchmark::kMillisecond);
