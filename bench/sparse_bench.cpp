// The sparse solver on a 2D Laplacian-like SPD system of 10^5 unknowns (a 250 x 400 grid, five
// points per row, a small diagonal shift), measured in one run:
//   one conjugate-gradient iteration <= 3 x one sparse matrix-vector product of the same matrix.
// The product is timed back to back (warm in cache); the iteration cost is the difference of two
// capped solves over the difference of their iteration counts, so the preconditioner and the
// set-up cancel out. Times are the thread's processor time, best of several runs, so that other
// programs on the machine disturb the comparison as little as possible. The build from triplets
// is reported too, per triplet at two sizes: an O(nnz log nnz) build keeps that time nearly flat
// when the system grows four times. A missed target marks the benchmark failed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "numerics/sparse.h"

namespace {

// Seconds of processor time of this thread, so that other programs on the machine disturb the
// comparison as little as possible.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Best of `runs` timings of f.
template <class F>
double bestOf(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; i++) {
        const double t0 = threadSeconds();
        f();
        best = std::min(best, threadSeconds() - t0);
    }
    return best;
}

struct Triplets {
    std::vector<int> row, col;
    std::vector<double> val;
};

// The 5-point Laplacian of an nu x nv grid plus 0.01 on the diagonal, rows of the grid given
// from the last to the first and each row's neighbours before and after its diagonal, as an
// assembly loop over elements would scatter them.
Triplets laplacian(int nu, int nv) {
    Triplets t;
    const size_t cap = static_cast<size_t>(5) * nu * nv;
    t.row.reserve(cap);
    t.col.reserve(cap);
    t.val.reserve(cap);
    auto add = [&t](int r, int c, double v) {
        t.row.push_back(r);
        t.col.push_back(c);
        t.val.push_back(v);
    };
    for (int i = nv - 1; i >= 0; i--) {
        for (int j = 0; j < nu; j++) {
            const int k = i * nu + j;
            if (i + 1 < nv) add(k, k + nu, -1.0);
            if (j > 0) add(k, k - 1, -1.0);
            add(k, k, 4.01);
            if (j + 1 < nu) add(k, k + 1, -1.0);
            if (i > 0) add(k, k - nu, -1.0);
        }
    }
    return t;
}

double buildSeconds(const Triplets& t, int n, SparseMatrix* a) {
    int status = 0;
    double s = bestOf(3, [&] {
        status = mathGenSparseMat(static_cast<int>(t.row.size()), t.row.data(), t.col.data(),
                                  t.val.data(), n, a);
    });
    return status == 0 ? s : -1.0;
}

void BM_SparseSolve(benchmark::State& state) {
    const int nu = 250, nv = 400, n = nu * nv;
    for (auto _ : state) {
        const Triplets t = laplacian(nu, nv);
        SparseMatrix a;
        const double buildTime = buildSeconds(t, n, &a);
        const Triplets t4 = laplacian(2 * nu, 2 * nv);
        SparseMatrix a4;
        const double build4Time = buildSeconds(t4, 4 * n, &a4);
        if (buildTime < 0 || build4Time < 0) {
            state.SkipWithError("the matrix build failed");
            break;
        }

        std::vector<double> x(n), y(n), work(n), b(n);
        for (int i = 0; i < n; i++) x[i] = std::sin(0.001 * i);
        const int products = 20;
        const double mulTime =
            bestOf(10,
                   [&] {
                       for (int k = 0; k < products; k++) {
                           mathSparseMulVec(n, a, x.data(), work.data(), y.data());
                       }
                   }) /
            products;
        benchmark::DoNotOptimize(y.data());

        // A right-hand side with a known solution, and a tolerance no capped solve reaches.
        mathSparseMulVec(n, a, x.data(), work.data(), b.data());
        int converged = 0, iterations[2] = {0, 0};
        double residual = 0, ratio = 0;
        const int caps[2] = {10, 110};
        double solveTime[2];
        for (int c = 0; c < 2; c++) {
            solveTime[c] = bestOf(5, [&] {
                std::vector<double> sol(n, 0.0);
                mathSolveSparseCG(n, a, b.data(), caps[c], 1e-30, sol.data(), &converged,
                                  &iterations[c], &residual, &ratio);
            });
        }
        if (iterations[1] <= iterations[0]) {
            state.SkipWithError("the capped solves did not iterate");
            break;
        }
        const double iterTime = (solveTime[1] - solveTime[0]) / (iterations[1] - iterations[0]);

        // A full solve to the callers' tolerance, for information.
        std::vector<double> sol(n, 0.0);
        int fullIterations = 0;
        const double fullTime = bestOf(1, [&] {
            mathSolveSparseCG(n, a, b.data(), 2 * n, 1e-4, sol.data(), &converged, &fullIterations,
                              &residual, &ratio);
        });

        const double nnz = static_cast<double>(t.row.size());
        state.counters["unknowns"] = n;
        state.counters["build_s"] = buildTime;
        state.counters["build_ns_per_triplet"] = 1e9 * buildTime / nnz;
        state.counters["build4x_ns_per_triplet"] = 1e9 * build4Time / (4 * nnz);
        state.counters["matvec_ms"] = 1e3 * mulTime;
        state.counters["cg_iter_ms"] = 1e3 * iterTime;
        state.counters["iter_x_matvec"] = iterTime / mulTime;
        state.counters["full_solve_s"] = fullTime;
        state.counters["full_solve_iters"] = fullIterations;
        std::printf(
            "%d unknowns: build %.4fs (%.1f ns/triplet; %.1f ns/triplet at 4x size); matvec "
            "%.3f ms; CG iteration %.3f ms = %.2f x matvec (target <= 3); solve to 1e-4: %d "
            "iterations, %.3fs, converged %d\n",
            n, buildTime, 1e9 * buildTime / nnz, 1e9 * build4Time / (4 * nnz), 1e3 * mulTime,
            1e3 * iterTime, iterTime / mulTime, fullIterations, fullTime, converged);
        if (iterTime > 3 * mulTime) state.SkipWithError("a performance target is missed");
    }
}
BENCHMARK(BM_SparseSolve)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
