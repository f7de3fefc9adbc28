// The must-not-merge test of region pairs and the rates of a pair's union.
#include "merge/notpair.h"

#include <gtest/gtest.h>

#include <vector>

#include "classify/classes.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"

namespace {

size_t at(int i) {
    return static_cast<size_t>(i);
}

// Square (i, j) of a flatGrid with nx columns holds loops 2 (j nx + i) + 1 and + 2.
int squareOf(int l, int nx, int* j) {
    *j = ((l - 1) / 2) / nx;
    return ((l - 1) / 2) % nx;
}

TEST(NotPair, RatesOfAUnionAroundAThirdRegion) {
    // flatGrid(5, 3): region 3 is the square (2, 1), region 2 the top row, region 1 the rest. The
    // union of 1 and 2 covers 14 of its 5 x 3 rectangle; its border toward third regions is the
    // outer perimeter (16 edges) and the 4 edges around the square, which lie in the central half.
    const NamedMesh m = flatGrid(5, 3);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> map(at(m.mesh.loop.num), 0);
    for (int l = 1; l < m.mesh.loop.num; l++) {
        int j = 0;
        const int i = squareOf(l, 5, &j);
        map[at(l)] = (i == 2 && j == 1) ? 3 : (j == 2 ? 2 : 1);
    }
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(m.mesh.loop.num, 3, map.data(), &set), 0);
    const int pair[2] = {1, 2};
    double quad = 0, bound = 0, centre = 0;
    ASSERT_EQ(srfit2CalcQuadRate(m.mesh, prop, pair, set, &quad), 0);
    ASSERT_EQ(srfit2CalcBoundRate(m.mesh, pair, map.data(), set, &bound), 0);
    ASSERT_EQ(srfit2CalcCenterRate(m.mesh, pair, map.data(), set, &centre), 0);
    EXPECT_NEAR(quad, 14.0 / 15.0, 1e-6);
    EXPECT_NEAR(bound, 20.0 / 16.0, 1e-9);
    EXPECT_NEAR(centre, 4.0 / 20.0, 1e-12);
}

}  // namespace
