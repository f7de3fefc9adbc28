// Mini-fragment removal: neighbour listing, the quadric pair check and the merge of small
// fragments into their neighbours.
#include "segment/minifrag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr int kMini = 6;

struct MiniCase {
    const char* name;
    int sizeB;          // loops of fragment B, which follow A's 50 loops on the grid
    bool bFarAway;      // B placed away from A, among loops of no fragment
    bool aRetired;      // A's flag cleared
    bool flagBoundary;  // every edge of B flagged
    bool merged;        // B expected to take A's number
};

class MiniFragmentCase : public testing::TestWithParam<MiniCase> {};

// A 20 x 5 grid: A = loops 1..50 (row 0 and five squares of row 1), B the next sizeB loops (or
// loops 151.. on row 3 when far away); the other loops have no fragment.
TEST_P(MiniFragmentCase, MergesIntoItsNeighbourWhenSmallEnough) {
    const MiniCase& c = GetParam();
    NamedMesh g = flatGrid(20, 5);
    ASSERT_EQ(g.status, 0);
    const int n = g.mesh.loop.num;
    ASSERT_EQ(n, 201);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    std::vector<int> map(n, 0);
    for (int l = 1; l <= 50; l++) map[l] = 1;
    const int firstB = c.bFarAway ? 151 : 51;
    for (int l = firstB; l < firstB + c.sizeB; l++) map[l] = 2;
    std::vector<unsigned char> flags{0, static_cast<unsigned char>(c.aRetired ? 0 : 1), 1};
    std::vector<unsigned char> eflags(static_cast<size_t>(g.mesh.edge.num), 0);
    if (c.flagBoundary)
        for (int e = 0; e < g.mesh.edge.num; e++) eflags[e] = 1;
    const std::vector<int> before = map;
    ASSERT_EQ(srfitDelMiniFragment(g.mesh, prop, eflags.data(), prop.normal.data(), kMini, 0.9, 2,
                                   flags.data(), map.data()),
              0);
    for (int l = 0; l < n; l++) {
        const int want = (c.merged && before[l] == 2) ? 1 : before[l];
        EXPECT_EQ(map[l], want) << "loop " << l;
    }
    EXPECT_EQ(flags[2], c.merged ? 0 : 1);
    EXPECT_EQ(flags[1], c.aRetired ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Mini, MiniFragmentCase,
    testing::Values(MiniCase{"ExactlyTheMiniSize", kMini, false, false, false, true},
                    MiniCase{"OneAboveTheMiniSize", kMini + 1, false, false, false, false},
                    MiniCase{"SingleNeighbourAcrossFlaggedEdges", kMini, false, false, true, true},
                    MiniCase{"NoNeighbourAtAll", kMini, true, false, false, false},
                    MiniCase{"OnlyNeighbourRetired", kMini, false, true, false, false}),
    [](const testing::TestParamInfo<MiniCase>& i) { return i.param.name; });

// Bent plate: flat half fragment 1, bent half fragment 2 except the four triangles of its first
// column with y < 2, fragment 3, which touches fragment 1 along the crease.
struct BentPlate {
    NamedMesh p = bentPlate(4, 4, 40.0);
    std::vector<int> map;
    std::vector<int> small;
    BentPlate() {
        map.assign(static_cast<size_t>(p.mesh.loop.num), 0);
        for (int l = 1; l < p.mesh.loop.num; l++) map[l] = l <= 32 ? 1 : 2;
        small = loopsWhere(p.mesh, [](double x, double y, double) {
            return x > 0 && x < std::cos(40 * kDeg) && y < 2;
        });
        for (int l : small) map[l] = 3;
    }
};

TEST(MiniFragment, NeighboursAreListedWithSharedAndFlaggedEdges) {
    BentPlate b;
    ASSERT_EQ(b.p.status, 0);
    ASSERT_EQ(b.small.size(), 4u);
    std::vector<unsigned char> eflags(static_cast<size_t>(b.p.mesh.edge.num), 0);
    // Flag the crease edges.
    for (int e : edgesWhere(b.p.mesh, [](double x, double, double) { return std::fabs(x) < 1e-9; }))
        eflags[e] = 1;
    const std::vector<unsigned char> flags{0, 1, 1, 1};
    int count = -1, nbr[4], shared[4], flagged[4];
    ASSERT_EQ(srfitRefRotChart(b.p.mesh, eflags.data(), 3, flags.data(), b.map.data(), 3, &count,
                               nbr, shared, flagged),
              0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(nbr[0], 1);
    EXPECT_EQ(shared[0], 2);
    EXPECT_EQ(flagged[0], 2);
    EXPECT_EQ(nbr[1], 2);
    EXPECT_EQ(shared[1], 3);
    EXPECT_EQ(flagged[1], 0);
}

TEST(MiniFragment, RetiredNeighbourIsNotListed) {
    BentPlate b;
    std::vector<unsigned char> eflags(static_cast<size_t>(b.p.mesh.edge.num), 0);
    const std::vector<unsigned char> flags{0, 0, 1, 1};
    int count = -1, nbr[4], shared[4], flagged[4];
    ASSERT_EQ(srfitRefRotChart(b.p.mesh, eflags.data(), 3, flags.data(), b.map.data(), 3, &count,
                               nbr, shared, flagged),
              0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(nbr[0], 2);
}

// The small fragment lies in the bent plane: the quadric of its union with the bent half fits
// it exactly, that with the flat half does not, so the later-listed neighbour 2 wins. With its
// boundary flagged no neighbour qualifies and the lowest-numbered takes it without a fit.
TEST(MiniFragment, TinyFragmentGoesToTheBestFittingNeighbour) {
    for (bool flagged : {false, true}) {
        BentPlate b;
        ASSERT_EQ(b.p.status, 0);
        const PolygonProp prop = polygonPropsOf(b.p.mesh);
        std::vector<unsigned char> eflags(static_cast<size_t>(b.p.mesh.edge.num), 0);
        if (flagged)
            for (int e = 0; e < b.p.mesh.edge.num; e++) eflags[e] = 1;
        std::vector<unsigned char> flags{0, 1, 1, 1};
        ASSERT_EQ(srfitDelMiniFragment(b.p.mesh, prop, eflags.data(), prop.normal.data(), 4, 0.9, 3,
                                       flags.data(), b.map.data()),
                  0);
        const int want = flagged ? 1 : 2;
        for (int l : b.small) EXPECT_EQ(b.map[l], want) << "flagged " << flagged;
        EXPECT_EQ(flags[3], 0);
        EXPECT_EQ(flags[1], 1);
        EXPECT_EQ(flags[2], 1);
    }
}

// Strip of loops: fragment 3 (50 loops), then fragment 2 (6), then fragment 1 (6). Fragment 1
// merges into 2 first; 2 then holds 12 loops and stays.
TEST(MiniFragment, MergedPolygonsCountWhenTheReceiverComesUp) {
    NamedMesh s = openStrip(31);
    ASSERT_EQ(s.status, 0);
    const PolygonProp prop = polygonPropsOf(s.mesh);
    std::vector<int> map(static_cast<size_t>(s.mesh.loop.num), 0);
    for (int l = 1; l <= 50; l++) map[l] = 3;
    for (int l = 51; l <= 56; l++) map[l] = 2;
    for (int l = 57; l <= 62; l++) map[l] = 1;
    std::vector<unsigned char> eflags(static_cast<size_t>(s.mesh.edge.num), 0);
    std::vector<unsigned char> flags{0, 1, 1, 1};
    ASSERT_EQ(srfitDelMiniFragment(s.mesh, prop, eflags.data(), prop.normal.data(), 6, 0.9, 3,
                                   flags.data(), map.data()),
              0);
    for (int l = 1; l <= 50; l++) EXPECT_EQ(map[l], 3);
    for (int l = 51; l <= 62; l++) EXPECT_EQ(map[l], 2) << "loop " << l;
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 1);
}

TEST(MiniFragment, NoFragmentsChangesNothing) {
    NamedMesh s = openStrip(2);
    const PolygonProp prop = polygonPropsOf(s.mesh);
    std::vector<int> map(static_cast<size_t>(s.mesh.loop.num), 0);
    std::vector<unsigned char> eflags(static_cast<size_t>(s.mesh.edge.num), 0);
    unsigned char flags[1] = {0};
    EXPECT_EQ(srfitDelMiniFragment(s.mesh, prop, eflags.data(), prop.normal.data(), 6, 0.9, 0,
                                   flags, map.data()),
              0);
    for (int v : map) EXPECT_EQ(v, 0);
}

struct QuantileCase {
    int ny;     // grid rows of 10 squares; loops beyond fragment a form fragment b
    int sizeA;  // loops of fragment a (tilted normals of 1, 2, ... degrees, listed backwards)
    double rate;
    double angle;  // degrees of the expected quantile deviation
};

class MiniQuantile : public testing::TestWithParam<QuantileCase> {};

// On a flat grid the fitted quadric is the plane, so a loop's deviation is the chord 2 sin(t/2)
// of the tilt t of its stored normal.
TEST_P(MiniQuantile, ErrorIsTheDeviationAtTheQuantilePosition) {
    const QuantileCase& c = GetParam();
    NamedMesh g = flatGrid(10, c.ny);
    ASSERT_EQ(g.status, 0);
    const int n = g.mesh.loop.num;
    std::vector<std::array<float, 3>> normals(static_cast<size_t>(n), {0.0f, 0.0f, 1.0f});
    std::vector<int> map(static_cast<size_t>(n), 2);
    map[0] = 0;
    for (int j = 0; j < c.sizeA; j++) {
        const int l = c.sizeA - j;  // loop sizeA gets 1 degree, loop 1 gets sizeA degrees
        const double t = (j + 1) * kDeg;
        normals[l] = {0.0f, static_cast<float>(std::sin(t)), static_cast<float>(std::cos(t))};
        map[l] = 1;
    }
    double errors[2] = {-1, -1};
    ASSERT_EQ(srfitChkMiniFragment(g.mesh, normals.data(), map.data(), 1, 2, c.rate, errors), 0);
    EXPECT_NEAR(errors[0], 2 * std::sin(0.5 * c.angle * kDeg), 1e-6);
    EXPECT_NEAR(errors[1], 0.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Mini, MiniQuantile,
                         testing::Values(QuantileCase{3, 10, 0.9, 10.0},
                                         QuantileCase{3, 20, 0.9, 19.0},
                                         QuantileCase{3, 10, 0.5, 6.0},
                                         QuantileCase{3, 10, 0.0, 1.0}));

// A single row of squares has only two distinct y values: the quadric's normal equations are
// singular, the check fails and writes no errors.
TEST(MiniFragment, PairCheckFailsOnASingularQuadric) {
    NamedMesh g = flatGrid(10, 1);
    ASSERT_EQ(g.status, 0);
    const std::vector<std::array<float, 3>> normals = loopNormals(g.mesh);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 2);
    map[0] = 0;
    for (int l = 1; l <= 4; l++) map[l] = 1;
    double errors[2] = {-1, -1};
    EXPECT_NE(srfitChkMiniFragment(g.mesh, normals.data(), map.data(), 1, 2, 0.9, errors), 0);
    EXPECT_EQ(errors[0], -1);
    EXPECT_EQ(errors[1], -1);
}

}  // namespace
