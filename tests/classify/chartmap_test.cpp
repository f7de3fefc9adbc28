// Curvature charts grown over synthetic curvature values.
#include "classify/chartmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "tests/support/named_meshes.h"

namespace {

// A zigzag strip of n triangles in z = 0: triangle t (loop t + 1) shares one edge with triangle
// t - 1 and one with t + 1, so the loops form one chain 1 - 2 - ... - n.
NamedMesh chainMesh(int n) {
    auto pt = [](int j) { return std::vector<double>{0.5 * j, (j % 2 == 0) ? 0.0 : 1.0, 0.0}; };
    std::vector<double> soup;
    for (int t = 0; t < n; t++) {
        // Counter-clockwise from +z: a bottom-first triangle takes its corners as t, t+2, t+1.
        const int c[3] = {t, (t % 2 == 0) ? t + 2 : t + 1, (t % 2 == 0) ? t + 1 : t + 2};
        for (int k : c) {
            const std::vector<double> p = pt(k);
            soup.insert(soup.end(), p.begin(), p.end());
        }
    }
    return buildNamed(soup);
}

// A grid of nx x ny unit squares in z = 0, each split into two triangles; square (i, j) gives
// loops 2 (j nx + i) + 1 and + 2.
NamedMesh gridMesh(int nx, int ny) {
    std::vector<double> soup;
    auto add = [&soup](double x, double y) { soup.insert(soup.end(), {x, y, 0.0}); };
    for (int j = 0; j < ny; j++) {
        for (int i = 0; i < nx; i++) {
            add(i, j), add(i + 1, j), add(i + 1, j + 1);
            add(i, j), add(i + 1, j + 1), add(i, j + 1);
        }
    }
    return buildNamed(soup);
}

// Curvatures per loop 1..n (values[p - 1]); every loop valid, the larger value signed -.
GeomProp curvatures(const MeshData& mesh, const std::vector<double>& values) {
    GeomProp gp;
    EXPECT_EQ(poly2AlcGeomProp(mesh.loop.num, &gp), 0);
    for (int p = 1; p < mesh.loop.num && p <= static_cast<int>(values.size()); p++) {
        gp.valid[p] = 1;
        gp.kappa[p] = {0.0f, static_cast<float>(-values[p - 1])};
    }
    return gp;
}

RegionParam flat(double flatval) {
    RegionParam rp;
    rp.flatval = flatval;
    return rp;
}

struct ChartResult {
    int status = -1;
    int nchart = -1;
    std::vector<int> map;
};

ChartResult charts(const MeshData& mesh, const GeomProp& gp, double flatval) {
    ChartResult r;
    r.map.assign(static_cast<size_t>(mesh.loop.num), -7);
    r.status = srfit2GenChartMap(mesh, gp, flat(flatval), &r.nchart, r.map.data());
    return r;
}

// The chart numbers of loops 1..n of a chain.
std::vector<int> chainCharts(const ChartResult& r) {
    return std::vector<int>(r.map.begin() + 1, r.map.end());
}

std::vector<double> repeat(int n, double v) {
    return std::vector<double>(static_cast<size_t>(n), v);
}
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(ChartBand, EdgeCasesOfTheBandAndTheFloor) {
    struct Case {
        double c, lower, upper;
    };
    const Case cases[] = {
        {1.0, 0.9, 1.1},    // a front of 1.0 admits 0.9 .. 1.1
        {1.1, 0.99, 1.21},  // 1.15 joins from a front of 1.1
        {0.3, 0.25, 0.35},  // above flatval, the flatval margin wins
        {0.05, 0.0, 0.1},   // at flatval: from 0 to c + flatval
        {0.0, 0.0, 0.05},
    };
    for (const Case& c : cases) {
        double lo = -1, hi = -1;
        srfit2ChartBand(c.c, 0.05, &lo, &hi);
        EXPECT_NEAR(lo, c.lower, 1e-15) << c.c;
        EXPECT_NEAR(hi, c.upper, 1e-15) << c.c;
    }
    double lo, hi;
    srfit2ChartBand(1.0, 0.05, &lo, &hi);
    EXPECT_TRUE(1.15 > hi);
    srfit2ChartBand(1.1, 0.05, &lo, &hi);
    EXPECT_TRUE(1.15 >= lo && 1.15 <= hi);
    EXPECT_DOUBLE_EQ(srfit2ChartFloor(2.0, 0.05), 0.2);
    EXPECT_EQ(srfit2ChartFloor(0.3, 0.05), 0.0);  // 0.03 is below flatval
    EXPECT_DOUBLE_EQ(srfit2ChartFloor(0.5, 0.05), 0.05);
}

// 40 contiguous curved polygons make one chart, 31 make none.
TEST(ChartMap, ContiguousCurvedPatchStandsFromThirtyTwoPolygons) {
    const NamedMesh g = gridMesh(10, 8);  // 160 loops; the first two rows are loops 1..40
    ASSERT_EQ(g.status, 0);
    const ChartResult r40 =
        charts(g.mesh, curvatures(g.mesh, repeat(40, 1.0) + repeat(120, 0.0)), 0.05);
    ASSERT_EQ(r40.status, 0);
    EXPECT_EQ(r40.nchart, 1);
    EXPECT_EQ(r40.map[0], 0);
    for (int p = 1; p < g.mesh.loop.num; p++) EXPECT_EQ(r40.map[p], p <= 40 ? 1 : 0) << p;

    const NamedMesh c = chainMesh(80);
    ASSERT_EQ(c.status, 0);
    const ChartResult r31 = charts(
        c.mesh, curvatures(c.mesh, repeat(20, 0.0) + repeat(31, 1.0) + repeat(29, 0.0)), 0.05);
    ASSERT_EQ(r31.status, 0);
    EXPECT_EQ(r31.nchart, 0);
    for (int v : r31.map) EXPECT_EQ(v, 0);
    const ChartResult r32 = charts(
        c.mesh, curvatures(c.mesh, repeat(20, 0.0) + repeat(32, 1.0) + repeat(28, 0.0)), 0.05);
    EXPECT_EQ(r32.nchart, 1);
    EXPECT_EQ(chainCharts(r32),
              std::vector<int>(20, 0) + std::vector<int>(32, 1) + std::vector<int>(28, 0));
}

TEST(ChartMap, FlatMeshHasNoChart) {
    const NamedMesh g = gridMesh(6, 6);
    const ChartResult r = charts(g.mesh, curvatures(g.mesh, repeat(72, 0.049)), 0.05);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nchart, 0);
    for (int v : r.map) EXPECT_EQ(v, 0);
}

// Along a chain each step is decided by the band of the polygon it is reached from.
TEST(ChartMap, NeighbourJoinsWithinTheBandOfItsFrontPolygon) {
    struct Case {
        const char* what;
        std::vector<double> values;
        std::vector<int> expect;
    };
    const std::vector<int> none;
    const Case cases[] = {
        // 1.15 joins from a front of 1.1 (band 0.99 .. 1.21) ...
        {"from 1.1", std::vector<double>{1.2, 1.1, 1.15} + repeat(35, 1.1),
         std::vector<int>(38, 1)},
        // ... but not from a front of 1.0 (band 0.9 .. 1.1); it then seeds a dropped chart.
        {"from 1.0", std::vector<double>{1.2, 1.1} + repeat(35, 1.0) + std::vector<double>{1.15},
         std::vector<int>(37, 1) + std::vector<int>{0}},
        // A front of 1.0 admits 1.09 and 0.91 and refuses 0.89.
        {"up to 1.09", std::vector<double>{1.2, 1.1} + repeat(34, 1.0) + std::vector<double>{1.09},
         std::vector<int>(37, 1)},
        {"down to 0.91", repeat(34, 1.0) + std::vector<double>{0.91, 0.5},
         std::vector<int>(35, 1) + std::vector<int>{0}},
        {"not 0.89", repeat(34, 1.0) + std::vector<double>{0.89, 0.91, 0.91},
         std::vector<int>(34, 1) + std::vector<int>{0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NamedMesh m = chainMesh(static_cast<int>(c.values.size()));
        ASSERT_EQ(m.status, 0);
        const ChartResult r = charts(m.mesh, curvatures(m.mesh, c.values), 0.05);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(chainCharts(r), c.expect);
    }
}

// A seed of 2.0 has the floor 0.2: a chain falling by 5 % per polygon stops at the first polygon
// below 0.2 although the band would admit it. A seed of 0.3 has no floor.
TEST(ChartMap, SeedFloorBoundsTheChart) {
    std::vector<double> strong, weak;
    for (int i = 0; i < 65; i++) strong.push_back(2.0 * std::pow(0.95, i));
    for (int i = 0; i < 60; i++) weak.push_back(0.3 * std::pow(0.95, i));
    const NamedMesh m1 = chainMesh(65);
    const ChartResult r1 = charts(m1.mesh, curvatures(m1.mesh, strong), 0.05);
    ASSERT_EQ(r1.status, 0);
    EXPECT_EQ(r1.nchart, 1);  // polygons 45.. form a second, dropped chart of 20
    EXPECT_EQ(chainCharts(r1), std::vector<int>(45, 1) + std::vector<int>(20, 0));
    EXPECT_GE(strong[44], 0.2);
    EXPECT_LT(strong[45], 0.2);

    const NamedMesh m2 = chainMesh(60);
    const ChartResult r2 = charts(m2.mesh, curvatures(m2.mesh, weak), 0.05);
    ASSERT_EQ(r2.status, 0);
    EXPECT_EQ(r2.nchart, 1);
    EXPECT_EQ(chainCharts(r2), std::vector<int>(60, 1));  // down to 0.3 * 0.95^59 < 0.03
}

// A dropped chart keeps its polygons: a later, weaker seed whose band would take them does not.
TEST(ChartMap, DroppedChartPolygonsAreNotTakenLater) {
    // 31 polygons falling from 1.2 to 0.905 (a front of 0.905 refuses 1.0), then 40 of 1.0 (a
    // front of 1.0 would admit 0.905).
    const std::vector<double> values =
        std::vector<double>{1.2, 1.1, 1.0, 0.95} + repeat(27, 0.905) + repeat(40, 1.0);
    const NamedMesh m = chainMesh(static_cast<int>(values.size()));
    const ChartResult r = charts(m.mesh, curvatures(m.mesh, values), 0.05);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nchart, 1);
    EXPECT_EQ(chainCharts(r), std::vector<int>(31, 0) + std::vector<int>(40, 1));
}

// Charts are numbered by decreasing seed curvature; polygons without a valid curvature never
// join, and a GeomProp shorter than the loop table leaves the rest out.
TEST(ChartMap, ChartsNumberedByDecreasingSeedAndInvalidPolygonsStayOut) {
    const std::vector<double> values = repeat(35, 0.5) + repeat(2, 0.0) + repeat(40, 2.0);
    const NamedMesh m = chainMesh(77);
    GeomProp gp = curvatures(m.mesh, values);
    gp.valid[36] = 0;  // loops 36, 37 separate the two patches
    gp.valid[37] = 0;
    ChartResult r = charts(m.mesh, gp, 0.05);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nchart, 2);
    EXPECT_EQ(chainCharts(r),
              std::vector<int>(35, 2) + std::vector<int>(2, 0) + std::vector<int>(40, 1));
    gp.valid.resize(60);
    gp.kappa.resize(60);
    r = charts(m.mesh, gp, 0.05);
    EXPECT_EQ(r.nchart, 1);  // the strong patch keeps only loops 38..59: 22 polygons
    EXPECT_EQ(chainCharts(r), std::vector<int>(35, 1) + std::vector<int>(42, 0));
}

// Swaps the numbers of loops a and b throughout the mesh.
static void swapLoops(MeshData* m, int a, int b) {
    std::swap(m->loop.list[a], m->loop.list[b]);
    for (int e = 0; e < m->edge.num; e++) {
        MeshEdge& x = m->edge.list[e];
        for (int* l : {&x.loopA, &x.loopB}) {
            if (*l == a) {
                *l = b;
            } else if (*l == b) {
                *l = a;
            }
        }
    }
}

// A broken ring stops the growth with its status; nchart stays 0.
TEST(ChartMap, BrokenPolygonRingReturnsItsStatus) {
    for (int status = 1; status <= 3; status++) {
        SCOPED_TRACE(status);
        NamedMesh m = status == 3 ? fan(17) : chainMesh(40);
        ASSERT_EQ(m.status, 0);
        MeshData& mesh = m.mesh;
        std::vector<double> values = repeat(mesh.loop.num - 1, 1.0);
        const int seed = 1;
        values[seed - 1] = 3.0;  // loop 1 is the first seed
        if (status == 1) {
            // Loop 1's first edge is an edge of loop 40 only.
            const int e = mesh.loop.list[40].edge;
            const MeshEdge& x = mesh.edge.list[e];
            ASSERT_TRUE(x.loopA != 1 && x.loopB != 1);
            mesh.loop.list[1].edge = e;
        } else if (status == 2) {
            // The successor of loop 1's first edge is an edge of loop 40 only.
            MeshEdge& x = mesh.edge.list[mesh.loop.list[1].edge];
            int far = mesh.loop.list[40].edge;
            for (int e = 0; e < mesh.edge.num; e++) {
                const MeshEdge& y = mesh.edge.list[e];
                if (y.loopA == 40 && y.loopB == 0) far = e;
            }
            if (x.loopA == 1) {
                x.nextA = far;
            } else {
                x.nextB = far;
            }
        } else {
            swapLoops(&mesh, 0, 1);  // loop 1 becomes the rim of 17 edges
        }
        const ChartResult r = charts(mesh, curvatures(mesh, values), 0.05);
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.nchart, 0);
    }
}
