// Binding level 5 with its checks and loop exchange on grids of unit planar faces that share
// their lines (every inner line between two faces, the higher-numbered one on its left for the
// horizontal lines), and the quality measure of the same surfaces alone. The time per face
// should stay about the same from the smaller to the larger grid.
#include <benchmark/benchmark.h>

#include <vector>

#include "brep/bind5.h"
#include "brep/model.h"
#include "brep/modelcheck.h"
#include "bspline/knots.h"
#include "bspline/linecurve.h"
#include "runtime/params.h"
#include "topology/brep.h"

namespace {

struct Grid {
    BrepModel topo;
    int numsurf = 0;
    std::vector<unsigned char> flags;
    std::vector<TrimSurface> tbsf;
};

// The n x n grid of unit squares in z = 0: node (i, j) = 1 + i + (n + 1) j; horizontal line
// (i, j) from node (i, j) to (i + 1, j), vertical line (i, j) from node (i, j) to (i, j + 1);
// face (i, j) = 1 + i + n j runs counter-clockwise: bottom and right along their lines, top and
// left against them.
void makeGrid(int n, Grid* g) {
    const int nf = n * n, nn = (n + 1) * (n + 1), nh = n * (n + 1), nl = 2 * nh;
    topoAlcBrepModel(nf + 1, nf + 1, nl + 1, nn + 1, &g->topo);
    g->topo.faces.num = nf;
    g->topo.loops.num = nf;
    g->topo.lines.num = nl;
    g->topo.nodes.num = nn;
    auto node = [n](int i, int j) { return 1 + i + (n + 1) * j; };
    auto hline = [n](int i, int j) { return 1 + i + n * j; };
    auto vline = [n, nh](int i, int j) { return 1 + nh + j + n * i; };
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            BrepNode& nd = g->topo.nodes.entries[node(i, j)];
            nd.flag = 1;
            nd.x = i;
            nd.y = j;
        }
    for (int j = 0; j <= n; j++)
        for (int i = 0; i < n; i++) {
            BrepLine& h = g->topo.lines.entries[hline(i, j)];
            h.snode = node(i, j);
            h.enode = node(i + 1, j);
            h.lface = j < n ? 1 + i + n * j : 0;
            h.rface = j > 0 ? 1 + i + n * (j - 1) : 0;
            BrepLine& v = g->topo.lines.entries[vline(j, i)];
            v.snode = node(j, i);
            v.enode = node(j, i + 1);
            v.lface = j > 0 ? j + n * i : 0;
            v.rface = j < n ? 1 + j + n * i : 0;
        }
    g->numsurf = nf;
    g->flags.assign(nf + 1, 0);
    g->tbsf.assign(nf + 1, TrimSurface{});
    const double knot[4] = {0, 0, 1, 1};
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int f = 1 + i + n * j;
            BrepFace& face = g->topo.faces.entries[f];
            face.nloop = 1;
            face.loop = {f};
            BrepLoop& lp = g->topo.loops.entries[f];
            lp.face = f;
            lp.nline = 4;
            lp.line = {hline(i, j), vline(i + 1, j), hline(i, j + 1), vline(i, j)};
            lp.sense = {1, 1, -1, -1};
            const double c[4][3] = {{double(i), double(j), 0},
                                    {double(i + 1), double(j), 0},
                                    {double(i + 1), double(j + 1), 0},
                                    {double(i), double(j + 1), 0}};
            const double net[12] = {c[0][0], c[0][1], 0, c[1][0], c[1][1], 0,
                                    c[3][0], c[3][1], 0, c[2][0], c[2][1], 0};
            TrimSurface& t = g->tbsf[f];
            cagdSetBsf(1, 1, 4, knot, 4, knot, 2, 2, net, 0, 0, nullptr, &t.bsf);
            t.upara[1] = t.vpara[1] = 1.0;
            Bcv curves[4];
            for (int k = 0; k < 4; k++) cagdCreLineBcv(c[k], c[(k + 1) % 4], &curves[k]);
            const int sense[4] = {1, 1, -1, -1};
            const int line[4] = {lp.line[0], lp.line[1], lp.line[2], lp.line[3]};
            const int snode[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
            const int zero[4] = {0, 0, 0, 0};
            cagdGenCloseBlop2(4, sense, line, snode, zero, zero, curves, &t.outer);
            t.nouter = 1;
            g->flags[f] = 1;
        }
}

void BM_BindLevel5(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Grid g;
    makeGrid(n, &g);
    GenParam gen;
    gen.mintol = 0.01;
    gen.minang = 0.0038053;
    gen.minicrv2 = 0.1;
    gen.minnumcrv = 2;
    SubParam sub;
    sub.joinlevel = 1;
    sub.jointol = 0.01;
    sub.unitlen = 1.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TrimSurface> tbsf = g.tbsf;
        ModelData model;
        srfit3AlcModelData(g.topo, g.numsurf, g.flags, tbsf, &model);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            superBrepTrimSurface5(g.topo, gen, sub, g.numsurf, g.flags, &tbsf, &model));
        state.PauseTiming();
        srfit3FreModelData(&model);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * g.numsurf);
}

void BM_QualityMeasure(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Grid g;
    makeGrid(n, &g);
    const double tol[2] = {0.01, 0.0038053};
    for (auto _ : state) {
        GeomInfoData geom;
        benchmark::DoNotOptimize(srfit3EvalGeomData(g.numsurf, g.flags, g.tbsf, 2, tol, &geom));
    }
    state.SetItemsProcessed(state.iterations() * g.numsurf);
}

}  // namespace

BENCHMARK(BM_BindLevel5)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QualityMeasure)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);
