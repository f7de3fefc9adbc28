// Geometric binding on grids of unit planar faces whose loops name distinct lines: topology pairs
// nothing, so every bound is left to geometric binding (flex pairing pairs the inner edges, the
// loops on the grid's border go on to loop joins). The time per bound should stay about the same
// from the smaller to the larger grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "brep/geombind.h"
#include "bspline/eval.h"
#include "bspline/linecurve.h"
#include "bspline/records.h"
#include "topology/brep.h"

namespace {

struct Grid {
    BrepModel model;
    int numsurf = 0;
    std::vector<BoundRecord> recs;
    std::vector<unsigned char> cflags;
    std::vector<Bcv> curves;
};

// An n x n grid of unit squares in z = 0; face f = 1 + i + n j; each loop has its own four lines
// (left face f, right face the neighbour across the edge, 0 on the border) and four bounds.
void makeGrid(int n, Grid* g) {
    const int nf = n * n;
    topoAlcBrepModel(nf + 1, nf + 1, 4 * nf + 1, 2, &g->model);
    g->model.faces.num = nf;
    g->model.loops.num = nf;
    g->model.lines.num = 4 * nf;
    g->numsurf = nf;
    g->recs.assign(1, BoundRecord{});
    g->cflags.assign(1, 0);
    g->curves.assign(1, Bcv{});
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int f = 1 + i + n * j;
            const double c[4][3] = {{double(i), double(j), 0},
                                    {double(i + 1), double(j), 0},
                                    {double(i + 1), double(j + 1), 0},
                                    {double(i), double(j + 1), 0}};
            const int nbr[4] = {j > 0 ? f - n : 0, i + 1 < n ? f + 1 : 0, j + 1 < n ? f + n : 0,
                                i > 0 ? f - 1 : 0};
            BrepFace& face = g->model.faces.entries[f];
            face.nloop = 1;
            face.loop = {f};
            BrepLoop& loop = g->model.loops.entries[f];
            loop.face = f;
            loop.nline = 4;
            for (int k = 0; k < 4; k++) {
                const int l = 4 * (f - 1) + k + 1;
                loop.line.push_back(l);
                loop.sense.push_back(1);
                g->model.lines.entries[l].lface = f;
                g->model.lines.entries[l].rface = nbr[k];
                BoundRecord r;
                r.surf = f;
                r.loop = 1;
                r.curve = k;
                r.line = l;
                r.sign = 1;
                r.sides = 2;
                g->recs.push_back(r);
                Bcv bcv;
                cagdCreLineBcv(c[k], c[(k + 1) % 4], &bcv);
                g->curves.push_back(bcv);
                g->cflags.push_back(1);
            }
        }
}

void BM_GeomBindGrid(benchmark::State& state) {
    Grid g;
    makeGrid(static_cast<int>(state.range(0)), &g);
    const int numbound = static_cast<int>(g.recs.size()) - 1;
    for (auto _ : state) {
        std::vector<BoundRecord> recs = g.recs;
        std::vector<int> status(recs.size(), -2);
        status[0] = 0;
        srfit3BrepBindGeomBound(g.model, g.numsurf, 0.01, 0.1, numbound, g.cflags, g.curves,
                                &status, &recs);
        benchmark::DoNotOptimize(recs.data());
    }
    state.counters["per_bound"] = benchmark::Counter(
        numbound, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GeomBindGrid)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

// A cubic through n control points on a helix of radius 20 and pitch 5 per turn (a turn every
// 16 points), lifted by dz: about 7.9 units of control polygon per point.
Bcv helixCurve(int n, double dz) {
    std::vector<double> cp, knots;
    for (int i = 0; i < n; i++) {
        const double a = i * 0.39269908169872414;  // pi / 8
        cp.insert(cp.end(), {20.0 * std::cos(a), 20.0 * std::sin(a), 5.0 * i / 16.0 + dz});
    }
    const int m = 3;
    for (int k = 0; k <= m; k++) knots.push_back(0.0);
    for (int i = 1; i < n - m; i++) knots.push_back(i);
    for (int k = 0; k <= m; k++) knots.push_back(n - m);
    Bcv c;
    const int nk = static_cast<int>(knots.size());
    cagdAlcBcv(n, 0, nk - 2 * m - 1, nk, &c);
    cagdSetBcv(m, nk, knots.data(), n, cp.data(), &c);
    return c;
}

// The comparison of two long neighbouring curves: a helix and its copy lifted by 0.001, sampled
// every 0.1 units (range(0) control points each: about 79 range(0) samples per curve). The time
// per sample of C1 should stay about the same as the curves grow.
void BM_GeomBindLongPair(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Bcv c1 = helixCurve(n, 0.0);
    const Bcv c2 = helixCurve(n, 0.001);
    double len = 0.0;
    cagd2CalcFormPropBcv(c1, &len);
    const int samples = static_cast<int>(len / 0.1) + 2;
    for (auto _ : state) {
        double gap = 0.0, rate = 0.0;
        srfit3BrepEvalPairCurve(c1, c2, 0.01, 0.1, &gap, &rate);
        benchmark::DoNotOptimize(gap);
        benchmark::DoNotOptimize(rate);
    }
    state.counters["samples"] = samples;
    state.counters["per_sample"] = benchmark::Counter(
        samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GeomBindLongPair)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
