// The facet grid of the model check and the weld of the mesh build on a part with a small piece
// far away, next to the same part alone. The part is a wavy sheet of 2 x 300 x 300 triangles
// with 0.2 mm edges (a 60 mm plate, as the shared 200k plate), made in code; the stray piece is
// a 2 mm cube of 12 triangles whose corner lies at (d, d, 0), d given by the benchmark's argument
// (0: no stray piece).
//   BM_TriGridBuild   building the grid over the triangles;
//   BM_TriGridQueryNear  nearest triangles of 200000 points 0.05 mm off the sheet, in rows, each
//                        with the answer of the one before as its hint (as the model check walks
//                        a face);
//   BM_TriGridQueryFar   the same for 1000 points on the line from the part to the stray piece
//                        (beyond the part when there is none), far from every triangle;
//   BM_WeldSoup       welding the triangles' corners at the build's tolerance (0.01 x the
//                     shortest edge).
// Counters: cells (kept cells of the grid), vertices (of the weld).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/weld.h"
#include "numerics/trigrid.h"

namespace {

constexpr int kSide = 300;
constexpr double kEdge = 0.2;

double sheetZ(double x, double y) {
    return 2.0 * std::sin(0.1 * x) * std::cos(0.07 * y);
}

// The sheet's triangles, then those of the stray cube when d > 0.
std::vector<double> partWithStray(double d) {
    std::vector<double> tri;
    for (int i = 0; i < kSide; i++)
        for (int j = 0; j < kSide; j++) {
            const double x = kEdge * i, y = kEdge * j, u = x + kEdge, v = y + kEdge;
            tri.insert(tri.end(), {x, y, sheetZ(x, y), u, y, sheetZ(u, y), x, v, sheetZ(x, v)});
            tri.insert(tri.end(), {u, y, sheetZ(u, y), u, v, sheetZ(u, v), x, v, sheetZ(x, v)});
        }
    if (d > 0.0) {
        // Two triangles on each side of the cube d..d+2.
        for (int axis = 0; axis < 3; axis++)
            for (int side = 0; side < 2; side++) {
                double q[4][3];
                for (int c = 0; c < 4; c++) {
                    q[c][axis] = side * 2.0;
                    q[c][(axis + 1) % 3] = (c == 1 || c == 2) ? 2.0 : 0.0;
                    q[c][(axis + 2) % 3] = c >= 2 ? 2.0 : 0.0;
                    q[c][0] += d;
                    q[c][1] += d;
                }
                for (int c : {0, 1, 2, 0, 2, 3}) tri.insert(tri.end(), q[c], q[c] + 3);
            }
    }
    return tri;
}

void BM_TriGridBuild(benchmark::State& state) {
    const std::vector<double> tri = partWithStray(static_cast<double>(state.range(0)));
    const int nt = static_cast<int>(tri.size() / 9);
    TriGrid grid;
    for (auto _ : state) {
        mathBuildTriGrid(nt, tri.data(), &grid);
        benchmark::DoNotOptimize(grid.cellTris.data());
    }
    state.counters["cells"] = static_cast<double>(grid.cellStart.size() - 1);
}

// Points 0.05 mm off the sheet, in rows (far = false), or between the part and the stray piece
// (far = true).
std::vector<double> queryPoints(double d, bool far) {
    std::vector<double> pts;
    if (far) {
        for (int k = 0; k < 1000; k++) {
            const double s = std::max(d, 100.0) * (0.5 + 0.5 * k / 1000.0);
            pts.insert(pts.end(), {30.0 + s, 30.0 + s, 5.0});
        }
        return pts;
    }
    const int rows = 200000 / kSide;
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < kSide; k++) {
            const double x = 0.7 + 0.9 * kEdge * k * kSide / (kSide + 1.0),
                         y = 0.3 + 58.0 * r / rows;
            pts.insert(pts.end(), {x, y, sheetZ(x, y) + 0.05});
        }
    return pts;
}

void queryBench(benchmark::State& state, bool far) {
    const double d = static_cast<double>(state.range(0));
    const std::vector<double> tri = partWithStray(d);
    TriGrid grid;
    mathBuildTriGrid(static_cast<int>(tri.size() / 9), tri.data(), &grid);
    const std::vector<double> pts = queryPoints(d, far);
    for (auto _ : state) {
        double sum = 0.0;
        int near = -1;
        for (size_t i = 0; i + 2 < pts.size(); i += 3)
            sum += mathNearestTri(grid, &pts[i], near, &near);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["cells"] = static_cast<double>(grid.cellStart.size() - 1);
}

void BM_TriGridQueryNear(benchmark::State& state) {
    queryBench(state, false);
}

void BM_TriGridQueryFar(benchmark::State& state) {
    queryBench(state, true);
}

void BM_WeldSoup(benchmark::State& state) {
    const std::vector<double> tri = partWithStray(static_cast<double>(state.range(0)));
    const int nf = static_cast<int>(tri.size() / 9);
    const double t = 0.01 * kEdge;
    std::vector<int> vnum(3 * static_cast<size_t>(nf));
    std::vector<double> vrtx(tri.size());
    int nv = 0;
    for (auto _ : state) {
        pntsWeldPoints(nf, tri.data(), t, vnum.data(), &nv, vrtx.data());
        benchmark::DoNotOptimize(vnum.data());
    }
    state.counters["vertices"] = nv;
}

}  // namespace

BENCHMARK(BM_TriGridBuild)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriGridQueryNear)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriGridQueryFar)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldSoup)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
