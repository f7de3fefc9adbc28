// Mini-region deletion and blank refill on flat unit-square grids.

#include "merge/miniregion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "merge/regularrefine.h"
#include "tests/merge/refine_fixtures.h"

namespace {

constexpr int kTraceFill = 26821;

// GRID(10, 10) with region 1 on the squares (i, j) that `inSmall` selects and region 2 on the rest,
// both given their second flex surfaces.
struct TwoRegions {
    NamedMesh g;
    PolygonProp prop;
    std::vector<int> map;
    std::vector<unsigned char> flags, sflag;
    std::vector<PolyProxy> proxies;
    std::vector<Bsf> surfaces;

    template <class F>
    explicit TwoRegions(F inSmall) : g(grids::grid(10, 10)) {
        prop = refine::propsOf(g.mesh);
        map = grids::paint(g.mesh, [&](int loop) {
            int i = 0, j = 0;
            grids::quadOf(loop, 10, &i, &j);
            return inSmall(i, j) ? 1 : 2;
        });
        flags = grids::flagsOf(map, 2);
        sflag.assign(3, 0);
        proxies.assign(3, PolyProxy{});
        surfaces.assign(3, Bsf{});
        EXPECT_EQ(srfit3GenSecondFlexSurf(g.mesh, 2, flags.data(), map.data(), sflag.data(),
                                          proxies.data(), surfaces.data()),
                  0);
    }
    ~TwoRegions() { refine::freeAll(&surfaces); }
};

// 20 triangles in the corner: the squares i < 5, j < 2.
bool corner20(int i, int j) {
    return i < 5 && j < 2;
}
// 22 triangles: the same block and the square (0, 2).
bool corner22(int i, int j) {
    return (i < 5 && j < 2) || (i == 0 && j == 2);
}

}  // namespace

TEST(SecondFlexSurf, EveryLiveRegionGetsAFittedSurfaceOnItsPlane) {
    TwoRegions t(corner20);
    for (int r = 1; r <= 2; r++) {
        EXPECT_EQ(t.sflag[at(r)], 1) << r;
        ASSERT_EQ(t.surfaces[at(r)].mu, 2) << r;
        // The region lies on z = 0: the surface passes through its polygons' centroids.
        double uv[2], foot[3];
        const double p[3] = {2.5, 0.5, 0.0};
        ASSERT_EQ(cagdProjPntBsfInit(t.surfaces[at(r)], p, uv, foot), 0);
        ASSERT_EQ(cagdProjPntBsf(t.surfaces[at(r)], p, uv, foot), 0);
        EXPECT_NEAR(foot[2], 0.0, 1e-9);
    }
    EXPECT_EQ(t.sflag[0], 0);
}

TEST(DelMiniRegion, DeletesBySharedAreaAndKeepsLargerOrFixedRegions) {
    struct Case {
        const char* name;
        bool (*small)(int, int);
        unsigned char fixedMark;
        bool deleted;
    };
    const Case cases[] = {
        {"share exactly 0.1 is deleted", corner20, 0, true},
        {"share 0.11 is kept", corner22, 0, false},
        {"fixed region is kept", corner20, 1, false},
    };
    for (const Case& c : cases) {
        TwoRegions t(c.small);
        const std::vector<int> before = t.map;
        const std::vector<unsigned char> flagsBefore = t.flags;
        const std::vector<int> edgeflags(at(t.g.mesh.edge.num), 0);
        const std::vector<unsigned char> fixed = {0, c.fixedMark, 0};
        ASSERT_EQ(srfit2DelMiniRegion(t.g.mesh, t.prop, edgeflags.data(), 0.1, 6.0, fixed.data(), 2,
                                      t.flags.data(), t.surfaces.data(), t.map.data()),
                  0)
            << c.name;
        if (c.deleted) {
            EXPECT_EQ(t.flags[1], 0) << c.name;
            EXPECT_EQ(t.flags[2], 1) << c.name;
            for (int l = 1; l < t.g.mesh.loop.num; l++) EXPECT_EQ(t.map[at(l)], 2) << c.name;
        } else {
            // Nothing marked: map and flags byte for byte as they were.
            EXPECT_EQ(t.map, before) << c.name;
            EXPECT_EQ(t.flags, flagsBefore) << c.name;
        }
    }
}

TEST(DelMiniRegion, LargeRegionIsJudgedOnTheMeanAngleOverAllItsPolygons) {
    // GRID(60, 40): region 1 the squares i < 20, j < 10 (400 triangles, measured in several
    // parts, share 200 / 2400), region 2 the rest on a plane sloped against the grid: every
    // triangle of region 1 meets it at the slope's angle, below or above the limit of 6 degrees.
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    for (double slopeAngle : {3.0, 9.0}) {
        SCOPED_TRACE(slopeAngle);
        NamedMesh g = grids::grid(60, 40);
        const PolygonProp prop = refine::propsOf(g.mesh);
        std::vector<int> map = grids::paint(g.mesh, [&](int loop) {
            int i = 0, j = 0;
            grids::quadOf(loop, 60, &i, &j);
            return i < 20 && j < 10 ? 1 : 2;
        });
        ASSERT_EQ(std::count(map.begin(), map.end(), 1), 400);
        std::vector<unsigned char> flags = grids::flagsOf(map, 2);
        std::vector<Bsf> surfaces(3, Bsf{});
        surfaces[1] = refine::flatPlane();
        surfaces[2] = refine::slopedPlane(0.0, std::tan(slopeAngle * kDeg));
        const std::vector<int> edgeflags(at(g.mesh.edge.num), 0);
        const std::vector<unsigned char> fixed = {0, 0, 0};
        ASSERT_EQ(srfit2DelMiniRegion(g.mesh, prop, edgeflags.data(), 0.1, 6.0, fixed.data(), 2,
                                      flags.data(), surfaces.data(), map.data()),
                  0);
        EXPECT_EQ(flags[1], slopeAngle < 6.0 ? 0 : 1);
        EXPECT_EQ(std::count(map.begin() + 1, map.end(), 2),
                  slopeAngle < 6.0 ? g.mesh.loop.num - 1 : g.mesh.loop.num - 1 - 400);
        refine::freeAll(&surfaces);
    }
}

TEST(DelMiniRegion, ZoneBytesOfTheRefinementFixPrimitiveAndFilletRegions) {
    // Through the refinement: the fixed marks come from the FragmentClass zone byte.
    for (uint8_t zone : {0, 1, 2, 3}) {
        TwoRegions t(corner20);
        std::vector<FragmentClass> fclass(3, FragmentClass{});
        fclass[1].zone = zone;
        SegParam seg{};
        seg.minangtol = 3.0;
        seg.numring = 3;
        seg.sharelimit = 0.1;
        const std::vector<unsigned char> edgemark(at(t.g.mesh.edge.num), 0);
        const std::vector<int> before = t.map;
        ASSERT_EQ(superRefineRegularRegion(t.g.mesh, t.prop, edgemark.data(), seg, fclass, 2,
                                           t.flags.data(), t.map.data()),
                  0);
        const bool fixed = zone == 1 || zone == 2;
        if (fixed) {
            EXPECT_EQ(t.map, before) << int(zone);
            EXPECT_EQ(t.flags[1], 1) << int(zone);
        } else {
            EXPECT_EQ(t.flags[1], 0) << int(zone);
            for (int l = 1; l < t.g.mesh.loop.num; l++) EXPECT_EQ(t.map[at(l)], 2) << int(zone);
        }
    }
}

TEST(FillBlankRegion, FillsByNormalFitAndNeverCrossesFlaggedEdges) {
    // GRID(4, 4): columns i < 2 region 1 (z = 0 plane), i >= 2 region 2 (a steep plane); the
    // triangles of column 1 are blank and fit region 1's normal exactly.
    NamedMesh g = grids::grid(4, 4);
    const PolygonProp prop = refine::propsOf(g.mesh);
    std::vector<int> map = grids::paint(g.mesh, [](int loop) {
        int i = 0, j = 0;
        grids::quadOf(loop, 4, &i, &j);
        return i == 1 ? 0 : (i < 2 ? 1 : 2);
    });
    std::vector<Bsf> surfaces = {Bsf{}, refine::flatPlane(), refine::slopedPlane(2.0, 1.0)};
    std::vector<unsigned char> flags = {0, 1, 1};
    std::vector<int> edgeflags(at(g.mesh.edge.num), 0);
    // One blank polygon is closed off by flagged edges on all sides.
    const int closed = 2 * (2 * 4 + 1) + 1;  // a triangle of square (1, 2)
    PolygonWalk walk{};
    ASSERT_EQ(srfitWalkPolygon(g.mesh, closed, &walk), 0);
    for (int k = 0; k < walk.count; k++) edgeflags[at(walk.edge[k])] = 0x10;
    refine::Log log({kTraceFill});
    ASSERT_EQ(srfit2FillBlankRegion(g.mesh, prop, edgeflags.data(), 2, flags.data(),
                                    surfaces.data(), map.data()),
              0);
    log.finish();
    for (int l = 1; l < g.mesh.loop.num; l++) {
        int i = 0, j = 0;
        grids::quadOf(l, 4, &i, &j);
        if (l == closed)
            EXPECT_EQ(map[at(l)], 0);
        else
            EXPECT_EQ(map[at(l)], i < 2 ? 1 : 2) << l;
    }
    EXPECT_EQ(refine::intValues(log.text(), "chknum="), (std::vector<int>{8, 1}));
    EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
    refine::freeAll(&surfaces);
}

TEST(FillBlankRegion, RewritesFlagsFromTheMap) {
    NamedMesh g = grids::grid(2, 2);
    const PolygonProp prop = refine::propsOf(g.mesh);
    std::vector<int> map = grids::paint(g.mesh, [](int) { return 1; });
    std::vector<Bsf> surfaces = {Bsf{}, refine::flatPlane(), Bsf{}, Bsf{}};
    std::vector<unsigned char> flags = {0, 0, 1, 1};
    const std::vector<int> edgeflags(at(g.mesh.edge.num), 0);
    ASSERT_EQ(srfit2FillBlankRegion(g.mesh, prop, edgeflags.data(), 3, flags.data(),
                                    surfaces.data(), map.data()),
              0);
    EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 0, 0}));
    refine::freeAll(&surfaces);
}
