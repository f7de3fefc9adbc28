// The must-not-merge test of region pairs and the rates of a pair's union.
#include "merge/notpair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "numerics/index.h"
#include "segment/classes.h"
#include "segment/proxymerge.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/grids.h"
#include "tests/support/shapes.h"

namespace {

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

// Everything the must-not-merge test reads, built for a map as a pair-merge driver builds it.
struct NotPairInput {
    NamedMesh m;
    PolygonProp prop;
    int n = 0;
    std::vector<int> map;
    std::vector<unsigned char> flags;
    PolygonSet set;
    std::vector<RegionProp> rprop;
    std::vector<double> flatness;
    std::vector<RegionPair> pairs;
    int npair = 0;

    NotPairInput(NamedMesh mesh, int regions, const std::function<int(int)>& paint)
        : m(std::move(mesh)), n(regions) {
        EXPECT_EQ(m.status, 0);
        prop = polygonPropsOf(m.mesh);
        map = grids::paint(m.mesh, paint);
        flags = grids::flagsOf(map, n);
        srfitInitPolygonSet(&set);
        EXPECT_EQ(srfitGenPolygonSet(m.mesh.loop.num, n, map.data(), &set), 0);
        rprop.assign(at(n) + 1, RegionProp{});
        flatness.assign(at(n) + 1, 0.0);
        EXPECT_EQ(srfitCalcBaseRegionProp(m.mesh, prop, n, flags.data(), set, rprop.data()), 0);
        EXPECT_EQ(srfitCalcFlatRegionProp(m.mesh, prop, n, flags.data(), set, rprop.data(),
                                          flatness.data()),
                  0);
        pairs.assign(16 * at(n) + 1, RegionPair{});
        EXPECT_EQ(srfitGenPairRegion(m.mesh, n, flags.data(), map.data(),
                                     static_cast<int>(pairs.size()), &npair, pairs.data()),
                  0);
    }

    std::vector<unsigned char> marks(const std::vector<int>& emarks, double realrate) {
        std::vector<unsigned char> out(at(npair), 7);
        EXPECT_EQ(srfit2FindNotPairing2(m.mesh, prop, emarks.data(), n, flags.data(), rprop.data(),
                                        flatness.data(), map.data(), set, realrate, npair,
                                        pairs.data(), out.data()),
                  0);
        return out;
    }
};

// Two GRID(10, 10) sheets sharing the edge x = 10: the second turned by theta degrees about it.
NamedMesh twoSheets(double theta) {
    const double pi = 2.0 * std::acos(0.0);
    const double c = std::cos(theta * pi / 180.0), s = std::sin(theta * pi / 180.0);
    return grids::gridMesh(20, 10, [&](int i, int j) {
        if (i <= 10) return Point3{double(i), double(j), 0.0};
        return Point3{10.0 + (i - 10) * c, double(j), (i - 10) * s};
    });
}

int sheetOf(int loop) {
    int i = 0, j = 0;
    grids::quadOf(loop, 20, &i, &j);
    return i < 10 ? 1 : 2;
}

TEST(NotPair, MarksTwoSheetsByTheirAngleAndTheirEdgeFlags) {
    struct Case {
        const char* name;
        double theta;
        int edgeflag;  // MergeEdgeFlag word on one shared edge
        unsigned char mark;
    };
    const std::vector<Case> cases = {
        {"2 degrees apart", 2.0, 0, 0},
        {"3 degrees apart, both flat", 3.0, 0, 1},
        {"31 degrees apart", 31.0, 0, 1},
        {"coplanar with a flagged shared edge", 0.0, 0x10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotPairInput in(twoSheets(c.theta), 2, sheetOf);
        ASSERT_EQ(in.npair, 1);
        std::vector<int> emarks(at(in.m.mesh.edge.num), 0);
        if (c.edgeflag != 0) {
            for (int e = 0; e < in.m.mesh.edge.num; e++) {
                const MeshEdge& g = in.m.mesh.edge.list[at(e)];
                if (g.loopA > 0 && g.loopB > 0 && in.map[at(g.loopA)] != in.map[at(g.loopB)]) {
                    emarks[at(e)] = c.edgeflag;
                    break;
                }
            }
        }
        EXPECT_EQ(in.marks(emarks, 0.2), (std::vector<unsigned char>{c.mark}));
    }
}

TEST(NotPair, AClosedUnionWithoutThirdRegionHasNoCentreRateAndIsNotMarked) {
    // A sphere cut into two hemispheres: no border edge toward a third region.
    const Soup soup = makeSphere(10.0, 12, 24);
    NamedMesh sphere = buildNamed(soup.corners);
    ASSERT_EQ(sphere.status, 0);
    std::vector<int> hemi(at(sphere.mesh.loop.num), 0);
    for (int l = 1; l < sphere.mesh.loop.num; l++) {
        double z = 0.0;
        for (int k = 0; k < 3; k++) z += sphere.facets[9 * at(l - 1) + 3 * at(k) + 2];
        hemi[at(l)] = z > 0.0 ? 1 : 2;
    }
    NotPairInput in(std::move(sphere), 2, [&](int l) { return hemi[at(l)]; });
    ASSERT_EQ(in.npair, 1);
    const int pair[2] = {1, 2};
    double centre = 0.0, bound = 0.0, quad = 0.0;
    EXPECT_EQ(srfit2CalcCenterRate(in.m.mesh, pair, in.map.data(), in.set, &centre), 0);
    EXPECT_EQ(srfit2CalcBoundRate(in.m.mesh, pair, in.map.data(), in.set, &bound), 0);
    EXPECT_EQ(srfit2CalcQuadRate(in.m.mesh, in.prop, pair, in.set, &quad), 0);
    EXPECT_FALSE(std::isnan(centre));
    EXPECT_LT(centre, 0.0);
    EXPECT_EQ(bound, 0.0);
    EXPECT_FALSE(std::isnan(quad));
    std::vector<int> emarks(at(in.m.mesh.edge.num), 0);
    EXPECT_EQ(in.marks(emarks, 0.2), (std::vector<unsigned char>{0}));
}

TEST(NotPair, QuadRateOfAFullRectangleIsOneAndMarksOnlyBelowTheThreshold) {
    NotPairInput in(grids::grid(10, 1), 2, [](int l) { return l <= 10 ? 1 : 2; });
    ASSERT_EQ(in.npair, 1);
    const int pair[2] = {1, 2};
    double quad = 0.0;
    ASSERT_EQ(srfit2CalcQuadRate(in.m.mesh, in.prop, pair, in.set, &quad), 0);
    EXPECT_NEAR(quad, 1.0, 1e-9);
    std::vector<int> emarks(at(in.m.mesh.edge.num), 0);
    struct Case {
        double threshold;
        unsigned char mark;
    };
    const std::vector<Case> cases = {{0.2, 0}, {quad, 0}, {std::nextafter(quad, 2.0), 1}, {1.5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        EXPECT_EQ(in.marks(emarks, c.threshold), (std::vector<unsigned char>{c.mark}));
    }
}

// A torus (R 20, r 6) cut into regions by the angle around its axis (uneven sectors) and by the
// angle around its tube (four bands): many touching pairs whose unions share vertices.
int torusPatch(const std::vector<double>& facets, int loop) {
    const double pi = 2.0 * std::acos(0.0);
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++)
        for (int d = 0; d < 3; d++) c[d] += facets[9 * at(loop - 1) + 3 * at(k) + at(d)] / 3.0;
    const double around = std::atan2(c[1], c[0]) + pi;  // 0 .. 2 pi
    const double tube = std::atan2(c[2], std::hypot(c[0], c[1]) - 20.0) + pi;
    static const double kSector[] = {0.4, 1.1, 1.5, 2.6, 3.0, 4.2, 4.9, 5.5};
    int sector = 0;
    while (sector < 8 && around > kSector[sector]) sector++;
    sector %= 8;
    const int band = std::min(3, static_cast<int>(tube / (pi / 2.0)));
    return 1 + 4 * sector + band;
}

// GRID(16, 16) laid in 20 bricks of 4 x 4 squares, every other row of squares shifted by two:
// regions with toothed borders, whose unions have bound and centre rates on both sides of their
// limits.
int brick(int loop) {
    int i = 0, j = 0;
    grids::quadOf(loop, 16, &i, &j);
    return 1 + ((i + 2 * (j % 2)) / 4) % 5 + 5 * (j / 4);
}

// The marks of every pair of in, for the quad-rate limit set at and just above each pair's quad
// rate, against the rules applied to the rates of each pair's own union (the stand-alone rate
// routines). Returns the number of pairs barred by the bound or the centre rate.
int checkMarksAgainstOwnRates(NotPairInput& in) {
    const double pi = 2.0 * std::acos(0.0);
    std::vector<double> quad(at(in.npair)), bound(at(in.npair)), centre(at(in.npair));
    std::vector<unsigned char> barred(at(in.npair), 0);
    for (int k = 0; k < in.npair; k++) {
        const int pr[2] = {in.pairs[at(k)].a, in.pairs[at(k)].b};
        EXPECT_EQ(srfit2CalcQuadRate(in.m.mesh, in.prop, pr, in.set, &quad[at(k)]), 0);
        EXPECT_EQ(srfit2CalcBoundRate(in.m.mesh, pr, in.map.data(), in.set, &bound[at(k)]), 0);
        EXPECT_EQ(srfit2CalcCenterRate(in.m.mesh, pr, in.map.data(), in.set, &centre[at(k)]), 0);
        const RegionProp& a = in.rprop[at(pr[0])];
        const RegionProp& b = in.rprop[at(pr[1])];
        const double d =
            std::fabs(a.axisZ[0] * b.axisZ[0] + a.axisZ[1] * b.axisZ[1] + a.axisZ[2] * b.axisZ[2]);
        const double angle = d < 1.0 ? std::acos(d) * 180.0 / pi : 0.0;
        const bool flat = in.flatness[at(pr[0])] <= 2.5 && in.flatness[at(pr[1])] <= 2.5;
        barred[at(k)] =
            angle > 30.0 || bound[at(k)] > 1.5 || centre[at(k)] > 0.25 || (flat && angle > 2.5);
    }
    // The rates differ from pair to pair, and both bars and passes occur.
    EXPECT_GT(*std::max_element(quad.begin(), quad.end()),
              *std::min_element(quad.begin(), quad.end()));
    const std::vector<int> emarks(at(in.m.mesh.edge.num), 0);
    int marked = 0, unmarked = 0;
    for (int j = 0; j < in.npair; j++) {
        for (double limit : {quad[at(j)], std::nextafter(quad[at(j)], 2.0)}) {
            const std::vector<unsigned char> marks = in.marks(emarks, limit);
            for (int k = 0; k < in.npair; k++) {
                const unsigned char expected = barred[at(k)] || quad[at(k)] < limit ? 1 : 0;
                EXPECT_EQ(marks[at(k)], expected) << "pair " << k << ", limit " << limit;
                (expected != 0 ? marked : unmarked)++;
            }
        }
    }
    EXPECT_GT(marked, 0);
    EXPECT_GT(unmarked, 0);
    int byBorder = 0;
    for (int k = 0; k < in.npair; k++)
        byBorder += bound[at(k)] > 1.5 || centre[at(k)] > 0.25 ? 1 : 0;
    return byBorder;
}

TEST(NotPair, MarksOfManyPairsFollowTheRatesOfEachPairsOwnUnion) {
    // The test shares each pair's union frame and the regions' border edges between its three
    // rates and builds the frame from the regions' vertex sets; every mark must still be the one
    // the rules give with the rates of the pair's own union. A rate off by one bit changes a
    // quad-rate mark; the grid's pairs are barred by their bound and centre rates too.
    const Soup soup = makeTorus(20.0, 6.0, 48, 16);
    NamedMesh torus = buildNamed(soup.corners);
    ASSERT_EQ(torus.status, 0);
    const std::vector<double> facets = torus.facets;
    NotPairInput onTorus(std::move(torus), 32, [&](int l) { return torusPatch(facets, l); });
    ASSERT_GT(onTorus.npair, 40);
    checkMarksAgainstOwnRates(onTorus);
    NotPairInput onGrid(grids::grid(16, 16), 20, brick);
    ASSERT_GT(onGrid.npair, 30);
    EXPECT_GT(checkMarksAgainstOwnRates(onGrid), 5);
}

TEST(NotPair, UnionsOfQuadrilateralsHaveNoRatesAndAreNotBarredByThem) {
    // Three unit quadrilaterals in a row, one region each: a union holds four corners per loop,
    // more than the room of three per loop that the rates gather in, so no rate is made and no
    // rate bars a pair, however high the quad-rate limit. (The region frames, which the frame
    // fit cannot give for such regions either, are set by hand: one normal, none flat.)
    NamedMesh q = quadStrip(3);
    ASSERT_EQ(q.status, 0);
    const PolygonProp prop = polygonPropsOf(q.mesh);
    const std::vector<int> map = grids::paint(q.mesh, [](int l) { return l; });
    const std::vector<unsigned char> flags = grids::flagsOf(map, 3);
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(q.mesh.loop.num, 3, map.data(), &set), 0);
    std::vector<RegionProp> rprop(4, RegionProp{});
    for (RegionProp& r : rprop) r.axisZ[2] = 1.0;
    const std::vector<double> flatness(4, 10.0);
    std::vector<RegionPair> pairs(49, RegionPair{});
    int npair = 0;
    ASSERT_EQ(srfitGenPairRegion(q.mesh, 3, flags.data(), map.data(), 49, &npair, pairs.data()), 0);
    ASSERT_EQ(npair, 2);
    const int pair[2] = {pairs[0].a, pairs[0].b};
    double quad = 0.0, bound = 0.0, centre = 0.0;
    EXPECT_NE(srfit2CalcQuadRate(q.mesh, prop, pair, set, &quad), 0);
    EXPECT_NE(srfit2CalcBoundRate(q.mesh, pair, map.data(), set, &bound), 0);
    EXPECT_NE(srfit2CalcCenterRate(q.mesh, pair, map.data(), set, &centre), 0);
    const std::vector<int> emarks(at(q.mesh.edge.num), 0);
    std::vector<unsigned char> marks(2, 7);
    ASSERT_EQ(srfit2FindNotPairing2(q.mesh, prop, emarks.data(), 3, flags.data(), rprop.data(),
                                    flatness.data(), map.data(), set, 1e9, npair, pairs.data(),
                                    marks.data()),
              0);
    EXPECT_EQ(marks, (std::vector<unsigned char>{0, 0}));
}

}  // namespace
