#include "numerics/gridsmooth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using Grid = std::vector<double>;

// Values f(u, v) at the nodes of an nu x nv grid over [u0, u1] x [v0, v1].
template <class F>
Grid sample(int nu, int nv, double u0, double u1, double v0, double v1, F f) {
    Grid g(static_cast<size_t>(nu) * nv);
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            g[i * nu + j] = f(u0 + j * (u1 - u0) / (nu - 1), v0 + i * (v1 - v0) / (nv - 1));
        }
    }
    return g;
}

int smooth(int nu, int nv, const Grid& weight, Grid* value) {
    int iterations = -1;
    EXPECT_EQ(pntsSmoothWGridPointLap(nu, nv, weight.data(), value->data(), &iterations), 0);
    return iterations;
}

double lookup(int nu, int nv, const double ur[2], const double vr[2], const Grid& g, double u,
              double v, int expectStatus = 0) {
    const double q[2] = {u, v};
    double result = -99;
    EXPECT_EQ(pntsPlnGridSrf(nu, nv, ur, vr, g.data(), q, &result), expectStatus);
    return result;
}

}  // namespace

TEST(SmoothWGridPointLap, LeavesASingleRowOrColumnUnchanged) {
    const Grid row = {1, 5, -2, 7, 3};
    for (auto [nu, nv] : {std::pair{5, 1}, std::pair{1, 5}}) {
        Grid g = row;
        EXPECT_EQ(smooth(nu, nv, Grid(5, 0.0), &g), 10);
        EXPECT_EQ(g, row);
    }
}

TEST(SmoothWGridPointLap, MovesEachNodeByItsFreeShareOfTheLaplacian) {
    // 2 x 2 checkerboard, every node with two neighbours of the other colour.
    const Grid board = {1, 0, 0, 1};
    // Weight 0: each sweep swaps the colours, so ten sweeps give the board back.
    Grid g = board;
    EXPECT_EQ(smooth(2, 2, Grid(4, 0.0), &g), 10);
    EXPECT_EQ(g, board);
    // Weight 0.5: one sweep meets in the middle, where it stays.
    g = board;
    smooth(2, 2, Grid(4, 0.5), &g);
    EXPECT_EQ(g, Grid(4, 0.5));
    // Weight 1 holds a node: with two held nodes the free ones take their mean at once.
    g = {1, 0, 0, 3};
    smooth(2, 2, {1, 0, 0, 1}, &g);
    EXPECT_EQ(g, (Grid{1, 2, 2, 3}));
    // Equal values stay.
    g = Grid(12, 4.25);
    smooth(4, 3, Grid(12, 0.3), &g);
    EXPECT_EQ(g, Grid(12, 4.25));
}

// Ten sweeps of the documented step, written out here: each node's Laplacian is the mean of its
// existing neighbours (summed left, right, below, above from 0) less its own value, all from the
// values at the start of the sweep, added times 1 - weight. The result agrees bit for bit, signs
// of zeros included, on grids with and without inner nodes.
TEST(SmoothWGridPointLap, EverySweepIsTheDocumentedStepBitForBit) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> val(-3.0, 3.0), w(0.0, 1.0);
    // Value kinds: plain (with -0.0 nodes), mostly held nodes (weight 1) with -0.0 and +0 values,
    // huge values whose sums overflow, an infinite node, a NaN node.
    const double huge = std::numeric_limits<double>::max() / 2;
    const double inf = std::numeric_limits<double>::infinity();
    for (int kind = 0; kind < 5; kind++)
        for (auto [nu, nv] :
             {std::pair{2, 2}, std::pair{2, 7}, std::pair{9, 3}, std::pair{17, 23}}) {
            Grid g(static_cast<size_t>(nu) * nv), weight(g.size());
            for (size_t k = 0; k < g.size(); k++) {
                g[k] = k % 11 == 0 ? -0.0 : val(rng);
                weight[k] = k % 5 == 0 ? 1.0 : k % 7 == 0 ? 0.0 : w(rng);
                if (kind == 1) {
                    weight[k] = k % 4 == 0 ? w(rng) : 1.0;
                    if (k % 3 == 0) g[k] = k % 2 == 0 ? 0.0 : -0.0;
                }
                if (kind == 2 && k % 3 == 0) g[k] = k % 2 == 0 ? huge : -huge;
            }
            if (kind == 3) g[g.size() / 2] = inf;
            if (kind == 4) g[g.size() / 3] = std::nan("");
            Grid want = g;
            for (int sweep = 0; sweep < 10; sweep++) {
                Grid lap(want.size());
                for (int i = 0; i < nv; i++) {
                    for (int j = 0; j < nu; j++) {
                        const int k = i * nu + j;
                        double sum = 0.0;
                        int count = 0;
                        if (j > 0) sum += want[k - 1], count++;
                        if (j + 1 < nu) sum += want[k + 1], count++;
                        if (i > 0) sum += want[k - nu], count++;
                        if (i + 1 < nv) sum += want[k + nu], count++;
                        lap[k] = sum / count - want[k];
                    }
                }
                for (size_t k = 0; k < want.size(); k++)
                    want[k] = want[k] + (1 - weight[k]) * lap[k];
            }
            smooth(nu, nv, weight, &g);
            for (size_t k = 0; k < g.size(); k++)
                EXPECT_EQ(std::memcmp(&g[k], &want[k], sizeof(double)), 0)
                    << "kind " << kind << ", " << nu << " x " << nv << " node " << k;
        }
}

TEST(SmoothWGridPointLap, KeepsAPlaneOnlyWhereItsBorderIsHeld) {
    const int nu = 6, nv = 5;
    auto plane = [](double u, double v) { return 2.0 + 0.5 * u - 0.25 * v; };
    const Grid truth = sample(nu, nv, 0, 5, 0, 4, plane);

    // A held border: every interior node's neighbours average to its own value.
    Grid weight(nu * nv, 0.0);
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            if (i == 0 || j == 0 || i == nv - 1 || j == nu - 1) weight[i * nu + j] = 1.0;
        }
    }
    Grid g = truth;
    smooth(nu, nv, weight, &g);
    for (int k = 0; k < nu * nv; k++) EXPECT_NEAR(g[k], truth[k], 1e-12);

    // A free border: a corner averages only two neighbours, so the plane bends there.
    g = truth;
    smooth(nu, nv, Grid(nu * nv, 0.0), &g);
    EXPECT_GT(std::fabs(g[0] - truth[0]), 0.05);
    EXPECT_GT(std::fabs(g[nu * nv - 1] - truth[nu * nv - 1]), 0.05);
}

TEST(PlnGridSrf, NeedsTwoNodesAlongEachDirection) {
    const double ur[2] = {0, 1}, vr[2] = {0, 1};
    const Grid g = {1, 2, 3};
    EXPECT_EQ(lookup(1, 3, ur, vr, g, 0.5, 0.5, 1), 0.0);
    EXPECT_EQ(lookup(3, 1, ur, vr, g, 0.5, 0.5, 1), 0.0);
}

TEST(PlnGridSrf, ReproducesACellwisePlanarSurfaceAndExtrapolatesTheBorderCells) {
    // A roof over u with its ridge on the grid line u = 2 and a slope along v: planar in every
    // cell, so every query reads the roof itself, and a query outside the box extends the
    // plane of the border cell.
    const int nu = 5, nv = 4;
    const double ur[2] = {0, 4}, vr[2] = {-1, 2};
    auto roof = [](double u, double v) { return std::fabs(u - 2) + 0.3 * v; };
    const Grid g = sample(nu, nv, ur[0], ur[1], vr[0], vr[1], roof);
    struct Case {
        double u, v, expect;
    };
    const Case cases[] = {
        {0, -1, roof(0, -1)},          // a node
        {2, 1, roof(2, 1)},            // on the ridge
        {1.5, 0.25, roof(1.5, 0.25)},  // inside a cell
        {2.5, 1.75, roof(2.5, 1.75)},
        {4, 0.5, roof(4, 0.5)},  // exactly at umax: the last cell
        {4, 2, roof(4, 2)},      // the far corner
        {5.5, 0.5, 3.5 + 0.15},  // beyond umax: the last cell's plane u - 2
        {-1, 0.5, 3 + 0.15},     // below umin: the first cell's plane 2 - u
        {1, -3, 1 - 0.9},        // below vmin
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(lookup(nu, nv, ur, vr, g, c.u, c.v), c.expect, 1e-12) << c.u << " " << c.v;
    }
}

TEST(PlnGridSrf, GivesTheCornerMeanAtTheCentreOfAWarpedCell) {
    // Corners 0, 0, 0, 1: not coplanar. The fitted plane passes through their centroid.
    const double ur[2] = {0, 1}, vr[2] = {0, 1};
    const Grid g = {0, 0, 0, 1};
    EXPECT_NEAR(lookup(2, 2, ur, vr, g, 0.5, 0.5), 0.25, 1e-12);
}

TEST(PlnGridSrf, ReportsAVerticalPlane) {
    // A box of no width along u: the four corners lie in the plane u = 1.
    const double ur[2] = {1, 1}, vr[2] = {0, 1};
    const Grid g = {0, 1, 2, 5};
    EXPECT_EQ(lookup(2, 2, ur, vr, g, 1.0, 0.5, 1), 0.0);
    EXPECT_EQ(lookup(2, 2, ur, vr, g, 3.0, 0.5, 1), 0.0);
}

// The lookup of many queries fits each cell's plane once; it must give every query the single
// lookup's value bit for bit: queries inside cells, on grid lines and nodes, outside the box (the
// border cells), several per cell, on a warped grid; and stop at the first failing query with
// its status (a box of no width gives vertical planes).
TEST(PlnGridSrf, ManyQueriesMatchTheSingleLookupBitForBit) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> height(-2.0, 2.0), at(-0.7, 1.7);
    const int nu = 6, nv = 5;
    const double ur[2] = {-1.0, 2.0}, vr[2] = {0.5, 1.5};
    std::vector<double> value(nu * nv);
    for (double& x : value) x = height(rng);
    std::vector<double> query;
    for (int k = 0; k < 400; k++) {
        query.push_back(ur[0] + at(rng) * (ur[1] - ur[0]));
        query.push_back(vr[0] + at(rng) * (vr[1] - vr[0]));
    }
    for (int i = 0; i < nu; i++) {
        for (int j = 0; j < nv; j++) {  // every node and the midpoints of the grid lines
            query.insert(query.end(), {ur[0] + i * 0.6, vr[0] + j * 0.25});
            query.insert(query.end(), {ur[0] + i * 0.6 + 0.3, vr[0] + j * 0.25});
        }
    }
    const int n = static_cast<int>(query.size() / 2);
    std::vector<double> many(n, -7.0);
    ASSERT_EQ(pntsPlnGridSrfSet(nu, nv, ur, vr, value.data(), n, query.data(), many.data()), 0);
    for (int k = 0; k < n; k++) {
        double one = -7.0;
        ASSERT_EQ(pntsPlnGridSrf(nu, nv, ur, vr, value.data(), &query[2 * k], &one), 0);
        ASSERT_EQ(std::memcmp(&one, &many[k], sizeof one), 0) << "query " << k;
    }

    const double flat[2] = {1.0, 1.0};
    std::vector<double> out(2, -7.0);
    const double two[4] = {1.0, 0.5, 1.0, 0.7};
    EXPECT_EQ(pntsPlnGridSrfSet(nu, nv, flat, vr, value.data(), 2, two, out.data()), 1);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(pntsPlnGridSrfSet(1, nv, ur, vr, value.data(), 2, two, out.data()), 1);
    EXPECT_EQ(pntsPlnGridSrfSet(nu, nv, ur, vr, value.data(), 0, two, out.data()), 0);
}

// Grid after grid, as a deformation's passes look them up: each changes some nodes of the one
// before (to other values, to -0.0 for +0, a single corner of a cell), or its ranges or counts;
// every lookup gives the single lookup's bits on its own grid.
TEST(PlnGridSrf, SuccessiveGridsMatchTheSingleLookupBitForBit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> height(-2.0, 2.0), at(-0.2, 1.2);
    std::uniform_int_distribution<int> node(0, 1 << 20);
    int nu = 7, nv = 6;
    double ur[2] = {-1.0, 2.0}, vr[2] = {0.5, 1.5};
    std::vector<double> value(static_cast<size_t>(nu) * nv);
    for (size_t k = 0; k < value.size(); k++) value[k] = k % 9 == 0 ? 0.0 : height(rng);
    std::vector<double> query;
    for (int k = 0; k < 300; k++) query.insert(query.end(), {at(rng), at(rng)});
    for (int step = 0; step < 12; step++) {
        // The first two rounds repeat the grid; later ones change a few nodes, then flip the sign
        // of the zeros, move the ranges, or change the counts.
        if (step >= 2 && step % 4 != 3) {
            for (int c = 0; c < 1 + step % 3; c++) value[node(rng) % value.size()] = height(rng);
        }
        if (step == 3 || step == 7) {
            for (double& x : value) {
                if (x == 0.0) x = std::signbit(x) ? 0.0 : -0.0;
            }
        }
        if (step == 5) ur[1] = 2.5;
        if (step == 9) {
            nu = 6;
            value.resize(static_cast<size_t>(nu) * nv);
        }
        std::vector<double> scaled;
        for (size_t k = 0; k < query.size(); k += 2) {
            scaled.push_back(ur[0] + query[k] * (ur[1] - ur[0]));
            scaled.push_back(vr[0] + query[k + 1] * (vr[1] - vr[0]));
        }
        const int n = static_cast<int>(scaled.size() / 2);
        std::vector<double> many(n, -7.0);
        ASSERT_EQ(pntsPlnGridSrfSet(nu, nv, ur, vr, value.data(), n, scaled.data(), many.data()),
                  0);
        for (int k = 0; k < n; k++) {
            double one = -7.0;
            ASSERT_EQ(pntsPlnGridSrf(nu, nv, ur, vr, value.data(), &scaled[2 * k], &one), 0);
            ASSERT_EQ(std::memcmp(&one, &many[k], sizeof one), 0)
                << "step " << step << " query " << k;
        }
    }
}
