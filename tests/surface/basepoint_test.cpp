// Base points: the selection rule on given angles, and the marking of whole regions against
// surfaces whose normals are known.
#include "surface/basepoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bspline/primsurf.h"
#include "tests/surface/simple_fixtures.h"

using namespace simplefix;

namespace {

TEST(BasePointSelection, TakesAtLeastEightTenthsAndAtLeastThirtyTwo) {
    struct Case {
        int measured;    // measured entries
        int within;      // of them with an angle within extraang
        int unmeasured;  // entries that could not be measured (they rank first)
        int c;           // count returned
        int marked;      // entries marked: those with the smallest angles
    };
    const Case cases[] = {
        {39, 31, 0, 39, 39},   // 0.8 x 39 = 31 < 32: all
        {39, 35, 0, 35, 35},   // those 35
        {40, 0, 0, 32, 32},    // the 32 smallest angles
        {100, 90, 0, 90, 90},  // those 90
        {100, 50, 0, 80, 80},  // the 80 smallest
        {31, 0, 0, 31, 31},    // at most 31 measured: all
        {35, 35, 5, 35, 30},   // unmeasured entries take 5 of the first 35 places
    };
    const double extraang = 30.0;
    for (const Case& c : cases) {
        const int m = c.measured + c.unmeasured;
        std::vector<uint8_t> measured(static_cast<std::size_t>(m), 1),
            take(static_cast<std::size_t>(m), 7);
        std::vector<double> angle(static_cast<std::size_t>(m), 0.0);
        // Entry order is scrambled against the angle order: entry k holds rank (7 k) mod m.
        for (int k = 0; k < m; k++) {
            const int rank = (7 * k) % m;
            if (rank < c.unmeasured) {
                measured[static_cast<std::size_t>(k)] = 0;
                continue;
            }
            const int r = rank - c.unmeasured;
            angle[static_cast<std::size_t>(k)] = r < c.within ? 29.0 * r / c.within : 40.0 + r;
        }
        ASSERT_EQ(srfit3SelectBasePoint(m, measured.data(), angle.data(), extraang, take.data()),
                  c.c)
            << c.measured << " " << c.within;
        int marked = 0;
        double largestMarked = -1.0, smallestLeft = 1e100;
        for (int k = 0; k < m; k++) {
            const double a = angle[static_cast<std::size_t>(k)];
            if (take[static_cast<std::size_t>(k)] == 1) {
                marked++;
                EXPECT_EQ(measured[static_cast<std::size_t>(k)], 1);
                largestMarked = std::max(largestMarked, a);
            } else {
                EXPECT_EQ(take[static_cast<std::size_t>(k)], 0);
                if (measured[static_cast<std::size_t>(k)] != 0)
                    smallestLeft = std::min(smallestLeft, a);
            }
        }
        EXPECT_EQ(marked, c.marked) << c.measured << " " << c.within;
        EXPECT_LT(largestMarked, smallestLeft) << c.measured << " " << c.within;
    }
}

// The plane through the origin spanned by (1, 0, slope) and (0, 1, 0) over [-5, 30]^2.
Bsf slopedPlane(double slope) {
    const double o[3] = {0, 0, 0};
    const double len = std::sqrt(1.0 + slope * slope);
    const double axis[3][3] = {
        {1.0 / len, 0, slope / len}, {0, 1, 0}, {-slope / len, 0, 1.0 / len}};
    const double ur[2] = {-5.0 * len, 30.0 * len}, vr[2] = {-5.0, 30.0};
    int made = 0;
    Bsf s;
    cagdCreGeneralPlane(o, axis, ur, vr, &made, &s);
    return s;
}

TEST(BasePoints, RegionsAreMarkedByTheirNormalsAgainstTheSurface) {
    struct Case {
        double slope;  // surface z = slope x; the mesh lies in z = 0
        int marked;    // of the 441 vertices of GRID(20, 20)
    };
    // Within extraang (30) all 441; at 45 degrees none, so the integer part of 0.8 x 441.
    for (const Case c : {Case{0.0, 441}, Case{0.3, 441}, Case{1.0, 352}}) {
        SimpleRun r(flatGrid(20, 20).mesh, 1, [](int) { return 1; });
        PolygonSet set;
        srfitInitPolygonSet(&set);
        ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 1, r.map.data(), &set), 0);
        std::vector<Bsf> surf(2);
        surf[1] = slopedPlane(c.slope);
        std::vector<uint8_t> base(static_cast<std::size_t>(r.mesh.vrtx.num), 9);
        TraceLog log({26233});
        EXPECT_EQ(srfit3GenBasePoint(r.mesh, r.poly, 1, r.flags.data(), surf.data(), set, 30.0,
                                     base.data()),
                  0);
        const std::string text = log.text();
        EXPECT_EQ(static_cast<int>(std::count(base.begin(), base.end(), 1)), c.marked) << c.slope;
        EXPECT_EQ(static_cast<int>(std::count(base.begin(), base.end(), 0)), 441 - c.marked);
        EXPECT_NE(text.find("<extranum=>"), std::string::npos);
        srfitFrePolygonSet(&set);
    }
}

TEST(BasePoints, SmallRegionsAndRegionsWithoutSurfaceHaveEveryVertexMarked) {
    // GRID(10, 2): region 1 the squares i < 2 (8 polygons), region 2 the square (2, 0) and
    // (2, 1) (4 polygons), region 3 the rest; every surface is tilted by 45 degrees except
    // region 3's, which is missing.
    SimpleRun r(flatGrid(10, 2).mesh, 3, [](int l) {
        int i = 0, j = 0;
        quadOf(l, 10, &i, &j);
        return i < 2 ? 1 : (i == 2 ? 2 : 3);
    });
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 3, r.map.data(), &set), 0);
    std::vector<Bsf> surf(4);
    surf[1] = slopedPlane(1.0);
    surf[2] = slopedPlane(1.0);
    std::vector<uint8_t> base(static_cast<std::size_t>(r.mesh.vrtx.num), 0);
    ASSERT_EQ(
        srfit3GenBasePoint(r.mesh, r.poly, 3, r.flags.data(), surf.data(), set, 30.0, base.data()),
        0);
    // Region 1 has 9 vertices, all measured at 45 degrees: fewer than 32 taken means all.
    // Region 2 (4 polygons) and region 3 (no surface) are marked whole.
    for (int v = 0; v < r.mesh.vrtx.num; v++) EXPECT_EQ(base[static_cast<std::size_t>(v)], 1) << v;
    // Unflagged regions are not marked.
    r.flags[2] = 0;
    r.flags[3] = 0;
    ASSERT_EQ(
        srfit3GenBasePoint(r.mesh, r.poly, 3, r.flags.data(), surf.data(), set, 30.0, base.data()),
        0);
    for (int v = 0; v < r.mesh.vrtx.num; v++) {
        EXPECT_EQ(base[static_cast<std::size_t>(v)], vertex(r.mesh, v)[0] <= 2.0 ? 1 : 0) << v;
    }
    srfitFrePolygonSet(&set);
}

}  // namespace
