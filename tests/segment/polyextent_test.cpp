// Extents of polygon sets: coordinate ranges, bounding boxes, slice statistics and centre vertex.
#include "segment/polyextent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/segment/plate_fixtures.h"

namespace {

TEST(PolyExtent, MinMaxRunsOverEveryPoint) {
    const double pts[9] = {1, -2, 3, -4, 5, 0, 2, 1, -6};
    double r[3][2];
    ASSERT_EQ(pntsCalcMinMax(3, pts, r), 0);
    EXPECT_EQ(r[0][0], -4);
    EXPECT_EQ(r[0][1], 2);
    EXPECT_EQ(r[1][0], -2);
    EXPECT_EQ(r[1][1], 5);
    EXPECT_EQ(r[2][0], -6);
    EXPECT_EQ(r[2][1], 3);
    EXPECT_EQ(pntsCalcMinMax(0, pts, r), 1);
}

std::vector<int> allLoops(const MeshData& m) {
    std::vector<int> l;
    for (int i = 1; i < m.loop.num; i++) l.push_back(i);
    return l;
}

TEST(PolyExtent, BoundBoxInAGivenFrame) {
    NamedMesh g = flatGrid(20, 10);
    ASSERT_EQ(g.status, 0);
    const std::vector<int> loops = allLoops(g.mesh);
    const double origin[3] = {10, 5, 1};
    const LocalAxis f{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    double r[3][2];
    ASSERT_EQ(pntsCalcBoundBox(g.mesh, static_cast<int>(loops.size()), loops.data(), origin, f, r),
              0);
    EXPECT_DOUBLE_EQ(r[0][0], -5);
    EXPECT_DOUBLE_EQ(r[0][1], 5);
    EXPECT_DOUBLE_EQ(r[1][0], -10);
    EXPECT_DOUBLE_EQ(r[1][1], 10);
    EXPECT_DOUBLE_EQ(r[2][0], -1);
    EXPECT_DOUBLE_EQ(r[2][1], -1);
}

struct SliceCase {
    int nx, ny;  // grid of unit squares, at most 64 vertices: the axis fits use every vertex
    double width, boxRatio;
};

class SliceExtent : public testing::TestWithParam<SliceCase> {};

// A rectangle of nx x ny squares is its own frame: ranges +-nx/2 and +-ny/2, every slice as wide
// as the rectangle and centred on it.
TEST_P(SliceExtent, RectangleMeasures) {
    const SliceCase& c = GetParam();
    NamedMesh g = flatGrid(c.nx, c.ny);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 3);
    map[0] = 0;
    std::vector<int> loops(static_cast<size_t>(g.mesh.loop.num));
    int count = 0;
    double area, origin[3], r[3][2], width, ratio, centring, evenness;
    LocalAxis f;
    ASSERT_EQ(
        srfitCalcFragmentExtent(g.mesh, prop, map.data(), 3, g.mesh.loop.num, &count, loops.data(),
                                &area, origin, &f, r, &width, &ratio, &centring, &evenness),
        0);
    EXPECT_EQ(count, 2 * c.nx * c.ny);
    EXPECT_NEAR(area, c.nx * c.ny, 1e-9);
    EXPECT_NEAR(origin[0], 0.5 * c.nx, 1e-9);
    EXPECT_NEAR(origin[1], 0.5 * c.ny, 1e-9);
    EXPECT_NEAR(std::fabs(f.axis0[0]), 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(f.axis2[2]), 1.0, 1e-9);
    EXPECT_NEAR(r[0][0], -0.5 * c.nx, 1e-9);
    EXPECT_NEAR(r[0][1], 0.5 * c.nx, 1e-9);
    EXPECT_NEAR(r[1][0], -0.5 * c.ny, 1e-9);
    EXPECT_NEAR(r[1][1], 0.5 * c.ny, 1e-9);
    EXPECT_NEAR(width, c.width, 1e-9);
    EXPECT_NEAR(ratio, c.boxRatio, 1e-9);
    EXPECT_NEAR(centring, 1.0, 1e-9);
    EXPECT_NEAR(evenness, 1.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Slices, SliceExtent,
                         testing::Values(SliceCase{4, 2, 2.0, 0.5},       // 15 vertices: 1 slice
                                         SliceCase{11, 3, 3.0, 3 / 11.},  // 48: 2 slices
                                         SliceCase{15, 3, 3.0, 0.2}));    // 64: 2 slices

// An H on its side: a bar of len x 2 squares over y in [0, 2] with uprights of 2 x h squares
// above and below both ends. Symmetric about its centre, so its frame is the bar's.
NamedMesh sidewaysH(int len, int h) {
    std::vector<double> f = flatGrid(len, 2).facets;
    for (double x0 : {0.0, len - 2.0})
        for (double y0 : {2.0, -static_cast<double>(h)}) {
            const NamedMesh u = flatGrid(2, h, x0, y0);
            f.insert(f.end(), u.facets.begin(), u.facets.end());
        }
    return buildNamed(f);
}

struct HCase {
    int len, h;
    double width;  // expected
};

class SliceWidth : public testing::TestWithParam<HCase> {};

// With three slices the width is the mean of the narrowest (the bar, 2) and the widest counted
// slice (an end with its uprights, 2 + 2h); with more than three the end slices are left out and
// the width is the bar's. The axis fits sample large sets, so the frame may turn slightly.
TEST_P(SliceWidth, CountedSlicesGiveTheWidth) {
    const HCase& c = GetParam();
    NamedMesh g = sidewaysH(c.len, c.h);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<int> loops = allLoops(g.mesh);
    double area, origin[3], r[3][2], width, ratio, centring, evenness;
    LocalAxis fr;
    ASSERT_EQ(srfitCalcLoopSetExtent(g.mesh, prop, static_cast<int>(loops.size()), loops.data(),
                                     &area, origin, &fr, r, &width, &ratio, &centring, &evenness),
              0);
    EXPECT_NEAR(area, 2.0 * c.len + 8.0 * c.h, 1e-9);
    EXPECT_NEAR(width, c.width, 0.05 * c.width);
}

INSTANTIATE_TEST_SUITE_P(Slices, SliceWidth,
                         testing::Values(HCase{20, 3, 5.0},    // 99 vertices: 3 slices
                                         HCase{40, 4, 2.0}));  // 171 vertices: 5 slices

TEST(PolyExtent, ListOverflowGivesStatusOne) {
    NamedMesh g = flatGrid(2, 2);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 1);
    map[0] = 0;
    std::vector<int> loops(4);
    int count = -1;
    double area, origin[3], r[3][2], width, ratio, centring, evenness;
    LocalAxis f;
    EXPECT_EQ(srfitCalcRegionExtent(g.mesh, prop, map.data(), 1, 4, &count, loops.data(), &area,
                                    origin, &f, r, &width, &ratio, &centring, &evenness),
              1);
}

TEST(CenterVrtx, MiddleOfARectangle) {
    NamedMesh g = flatGrid(20, 10);
    ASSERT_EQ(g.status, 0);
    const std::vector<int> loops = allLoops(g.mesh);
    int v = -1;
    double d = -1;
    ASSERT_EQ(srfitFindCenterVrtx(g.mesh, static_cast<int>(loops.size()), loops.data(), &v, &d), 0);
    EXPECT_EQ(v, vertexAt(g.mesh, {10, 5, 0}));
    EXPECT_NEAR(d, 5.0, 1e-9);
}

TEST(CenterVrtx, TwoPatchesAtTheEndsOfTheAxisHaveNoCentre) {
    NamedMesh g = twoPatches();
    ASSERT_EQ(g.status, 0);
    const std::vector<int> loops = allLoops(g.mesh);
    int v = -1;
    double d = -1;
    EXPECT_EQ(srfitFindCenterVrtx(g.mesh, static_cast<int>(loops.size()), loops.data(), &v, &d), 1);
}

}  // namespace
