// The base-region map: the first base regions by the local-maximum rule and the shape vote, the
// adding of new base regions, the deletable regions, the share of the live area, and the search
// for the point where surfaces meet, checked against planes whose meeting line is known.
#include "merge/basemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bspline/primsurf.h"
#include "mesh/polyprop.h"
#include "numerics/index.h"
#include "tests/support/grids.h"
#include "tests/surface/simple_fixtures.h"

namespace {

// The bilinear patch origin + u X + v Y over [-1, 1]^2.
Bsf patch(const double origin[3], const double x[3], const double y[3]) {
    double axis[3][3];
    for (int k = 0; k < 3; k++) {
        axis[0][k] = x[k];
        axis[1][k] = y[k];
    }
    axis[2][0] = x[1] * y[2] - x[2] * y[1];
    axis[2][1] = x[2] * y[0] - x[0] * y[2];
    axis[2][2] = x[0] * y[1] - x[1] * y[0];
    const double r[2] = {-1.0, 1.0};
    int made = 0;
    Bsf s;
    EXPECT_EQ(cagdCreGeneralPlane(origin, axis, r, r, &made, &s), 0);
    EXPECT_EQ(made, 1);
    return s;
}

TEST(NearPoint, TwoPlanesMeetOnTheirCommonLine) {
    const double o[3] = {0, 0, 0}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
    // (u, v) -> (u, v, 0), normal +z; (u, v) -> (0, u, v), normal +x.
    std::vector<Bsf> s = {patch(o, ex, ey), patch(o, ey, ez)};
    const double p[3] = {0.1, 0.5, 0.1};
    int found = 0;
    double nearp[3], uv[2][2], foot[2][3], mean = -1.0;
    ASSERT_EQ(superCalcNearPoint2(p, 2, s.data(), (std::sqrt(2.0) - 1.0) / 2.0, &found, nearp, uv,
                                  foot, &mean),
              0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(nearp[0], 0.0, 1e-9);
    EXPECT_NEAR(nearp[1], 0.5, 1e-9);
    EXPECT_NEAR(nearp[2], 0.0, 1e-9);
    EXPECT_LE(mean, 1e-9);
}

TEST(NearPoint, OpposedNormalsMakeNoProgress) {
    const double o[3] = {0, 0, 0}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, my[3] = {0, -1, 0};
    // The plane z = 0 twice, with normals +z and -z: the normal sum vanishes, so the step line
    // meets no tangent plane.
    std::vector<Bsf> s = {patch(o, ex, ey), patch(o, ex, my)};
    const double p[3] = {0.1, 0.5, 0.1};
    int found = 1;
    double nearp[3], uv[2][2], foot[2][3], mean = -1.0;
    EXPECT_EQ(superCalcNearPoint2(p, 2, s.data(), 0.2, &found, nearp, uv, foot, &mean), 1);
    EXPECT_EQ(found, 0);
}

TEST(NearPoint, SurfaceCountOutsideOneToThirtyTwoIsRefused) {
    std::vector<Bsf> s(33);
    const double p[3] = {0, 0, 0};
    int found = 1;
    double nearp[3], uv[33][2], foot[33][3], mean;
    EXPECT_EQ(superCalcNearPoint2(p, 0, s.data(), 0.2, &found, nearp, uv, foot, &mean),
              kStatusNearPointCount);
    EXPECT_EQ(superCalcNearPoint2(p, 33, s.data(), 0.2, &found, nearp, uv, foot, &mean),
              kStatusNearPointCount);
    EXPECT_EQ(found, 0);
}

// Three regions in a row on GRID(6, 2): 1 | 2 | 3, 8 polygons each, with their adjacency.
struct Row3 {
    NamedMesh g = grids::grid(6, 2);
    std::vector<int> map;
    std::vector<uint8_t> regflg = {0, 1, 1, 1}, surfflag = {0, 1, 1, 1};
    NearMap near;
    PolygonSet regset;
    Row3() {
        map = grids::paint(g.mesh, [](int l) {
            int i, j;
            grids::quadOf(l, 6, &i, &j);
            return i / 2 + 1;
        });
        srfitNearRegionMap(g.mesh, 3, regflg.data(), map.data(), &near);
        srfitGenPolygonSet(g.mesh.loop.num, 3, map.data(), &regset);
    }
    ~Row3() { srfitFrePolygonSet(&regset); }
};

TEST(InitBaseRegion, LocalMaximaAndTheShapeVote) {
    Row3 row;
    struct Case {
        const char* name;
        std::vector<double> area, curv;
        std::vector<uint8_t> null;
        std::vector<int> shape;  // shape group per region
        int numshape;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        {"localMaxOnly", {0, 2, 1, 1.5}, {0, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, {0, 1, 0, 1}},
        {"noLiveNonNullNeighbour",
         {0, 1, 5, 1},
         {0, 1, 1, 1},
         {0, 0, 1, 0},
         {0, 0, 0, 0},
         0,
         {0, 1, 0, 1}},
        {"equalHalvesMakeTheGroupBase",
         {0, 2, 1, 1},
         {0, 1, 1, 1},
         {0, 0, 0, 0},
         {0, 1, 1, 1},
         1,
         {0, 1, 1, 1}},
        {"smallerBaseHalfDropsTheGroup",
         {0, 2, 1.5, 1},
         {0, 1, 1, 1},
         {0, 0, 0, 0},
         {0, 1, 1, 1},
         1,
         {0, 0, 0, 0}},
        {"groupWithoutAreaBecomesBase",
         {0, 0, 0, 0},
         {0, 1, 1, 1},
         {0, 0, 0, 0},
         {0, 1, 1, 1},
         1,
         {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FragmentClass> fclass(4, FragmentClass{});
        for (int r = 1; r <= 3; r++) fclass[at(r)].region = c.shape[at(r)];
        std::vector<uint8_t> base(4, 9);
        ASSERT_EQ(superMapInitBaseRegion(3, row.regflg.data(), row.surfflag.data(), row.regset,
                                         row.near, c.area.data(), c.curv.data(), c.numshape, fclass,
                                         c.null.data(), base.data()),
                  0);
        EXPECT_EQ(base, c.expect);
    }
}

TEST(AddBaseRegion, LocalMaximaAmongCandidatesOrTheLargestRatio) {
    Row3 row;
    struct Case {
        const char* name;
        std::vector<double> area;
        std::vector<uint8_t> cand, null;
        std::vector<int> expect;
    };
    const std::vector<double> curv = {0, 1, 1, 1};
    const Case cases[] = {
        {"oneLocalMax", {0, 1, 3, 2}, {0, 1, 1, 1}, {0, 0, 0, 0}, {2}},
        {"twoLocalMaxima", {0, 3, 1, 2}, {0, 1, 1, 1}, {0, 0, 0, 0}, {1, 3}},
        // Equal ratios: no strict local maximum, the lowest number of the largest ratio.
        {"noLocalMax", {0, 2, 2, 2}, {0, 1, 1, 1}, {0, 0, 0, 0}, {1}},
        // Non-candidates and null regions are not considered as neighbours.
        {"neighboursNotCandidates", {0, 1, 3, 2}, {0, 1, 0, 1}, {0, 0, 0, 0}, {1, 3}},
        {"nullNotAdded", {0, 1, 3, 2}, {0, 1, 1, 1}, {0, 0, 1, 0}, {1, 3}},
        {"noCandidate", {0, 1, 3, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> add(4, 0);
        int nadd = -1;
        ASSERT_EQ(
            superAddBaseRegion3(3, row.regflg.data(), row.surfflag.data(), row.near, c.area.data(),
                                curv.data(), c.cand.data(), c.null.data(), &nadd, add.data()),
            0);
        EXPECT_EQ(std::vector<int>(add.begin(), add.begin() + nadd), c.expect);
    }
}

// GRID(6, 2) in three regions whose simple surfaces are planes of the grid; a base map in which
// regions 1 and 3 have taken region 2 over.
TEST(DelBaseRegion, RegionTakenOverWithoutMeetingVerticesIsDeletable) {
    Row3 row;
    std::vector<Bsf> surf(4);
    const double ur[2] = {0, 6}, vr[2] = {0, 2};
    for (int r = 1; r <= 3; r++)
        ASSERT_EQ(cagdCreParaBsf(1, 0, 1, ur, 1, 0, 1, vr, &surf[at(r)]), 0);
    std::vector<uint8_t> base = {0, 1, 0, 1}, del(4, 9);
    struct Case {
        const char* name;
        int split;  // polygons of region 2 with quad column below split go to 1, others to 3
        bool blankOne;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        {"allToOneBase", 9, false, {0, 0, 1, 0}},     // no vertex where two base regions meet
        {"splitBetweenTwo", 3, false, {0, 0, 1, 0}},  // planes meet exactly: distance 0
        {"oneBlankPolygon", 9, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> basemap = row.map;
        for (int l = 1; l < row.g.mesh.loop.num; l++) {
            if (row.map[at(l)] != 2) continue;
            int i, j;
            grids::quadOf(l, 6, &i, &j);
            basemap[at(l)] = i < c.split ? 1 : 3;
        }
        if (c.blankOne) basemap[at(5)] = 0;  // loop 5: quad (2, 0), region 2
        ASSERT_EQ(superMapDelBaseRegion2(row.g.mesh, 3, row.regflg.data(), row.map.data(),
                                         row.regset, row.surfflag.data(), surf.data(), base.data(),
                                         basemap.data(), 2.0, 0.1, del.data()),
                  0);
        EXPECT_EQ(del, c.expect);
    }
}

TEST(CheckConbineSurf, MeasuresInnerVerticesWhereTwoBaseRegionsMeet) {
    // GRID(4, 4): all 32 polygons listed; base regions 1 (x < 2) and 2 (x > 2) with planes
    // z = 0 and z = 0.05 (both flat): the inner vertices on x = 2 (y = 1, 2, 3) are measured.
    NamedMesh g = grids::grid(4, 4);
    std::vector<int> polys;
    for (int l = 1; l < g.mesh.loop.num; l++) polys.push_back(l);
    std::vector<int> basemap = grids::paint(g.mesh, [](int l) {
        int i, j;
        grids::quadOf(l, 4, &i, &j);
        return i < 2 ? 1 : 2;
    });
    std::vector<Bsf> surf(3);
    const double ur[2] = {0, 4}, vr[2] = {0, 4};
    ASSERT_EQ(cagdCreParaBsf(1, 0, 1, ur, 1, 0, 1, vr, &surf[1]), 0);
    ASSERT_EQ(cagdCreParaBsf(1, 0, 1, ur, 1, 0, 1, vr, &surf[2]), 0);
    const std::vector<uint8_t> surfflag = {0, 1, 1};
    std::vector<int> vertex(3 * polys.size());
    std::vector<double> dist(3 * polys.size());
    int npoint = -1;
    // Parallel planes 0.05 apart: the search settles half-way, 0.025 from both.
    for (std::size_t k = 2; k < surf[2].cp.size(); k += 3) surf[2].cp[k] = 0.05;
    ASSERT_EQ(superCheckConbineSurf(g.mesh, static_cast<int>(polys.size()), polys.data(),
                                    basemap.data(), 2, surfflag.data(), surf.data(), 2.0, &npoint,
                                    vertex.data(), dist.data()),
              0);
    ASSERT_EQ(npoint, 3);
    for (int k = 0; k < npoint; k++) {
        EXPECT_NEAR(positionOf(g.mesh, vertex[at(k)])[0], 2.0, 1e-12);
        EXPECT_NEAR(dist[at(k)], 0.025, 1e-9);
    }
    // The plane z = (x - 2) / 2 meets z = 0 on the line x = 2: all three vertices, distance 0.
    for (int j = 0; j < 2; j++) {
        surf[2].cp[3 * at(2 * j) + 2] = -1.0;     // u = 0 -> x = 0
        surf[2].cp[3 * at(2 * j + 1) + 2] = 1.0;  // u = 4 -> x = 4
    }
    ASSERT_EQ(superCheckConbineSurf(g.mesh, static_cast<int>(polys.size()), polys.data(),
                                    basemap.data(), 2, surfflag.data(), surf.data(), 2.0, &npoint,
                                    vertex.data(), dist.data()),
              0);
    ASSERT_EQ(npoint, 3);
    for (int k = 0; k < npoint; k++) {
        const Point3 p = positionOf(g.mesh, vertex[at(k)]);
        EXPECT_NEAR(p[0], 2.0, 1e-12);
        EXPECT_LE(dist[at(k)], 1e-9);
    }
}

TEST(GrowBaseRegion, ShareReachedStopsAtTheFirstCheck) {
    Row3 row;
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(row.g.mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<Bsf> surf(4);
    const double ur[2] = {0, 6}, vr[2] = {0, 2};
    for (int r = 1; r <= 3; r++)
        ASSERT_EQ(cagdCreParaBsf(1, 0, 1, ur, 1, 0, 1, vr, &surf[at(r)]), 0);
    std::vector<PolyProxy> proxy(4, PolyProxy{});
    std::vector<int> edgeflag(at(row.g.mesh.edge.num), 0);
    const std::vector<double> area = {0, 4, 4, 4}, curv = {0, 1, 2, 3};
    const std::vector<uint8_t> null(4, 0);
    struct Case {
        const char* name;
        double sharerate;
        int baserateLines;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        {"shareZero", 0.0, 1, {0, 0, 0, 0}},
        // A third of the area: the largest ratio (region 1) is enough; its surface covers all.
        {"shareThird", 0.3, 1, {0, 1, 0, 0}},
        {"shareAll", 1.0, 1, {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> base(4, 0);
        std::vector<int> basemap(at(row.g.mesh.loop.num), 0);
        simplefix::TraceLog log({30221});
        ASSERT_EQ(superMapGrowBaseRegion(row.g.mesh, prop, edgeflag.data(), 3, row.regflg.data(),
                                         row.map.data(), row.regset, proxy.data(), surf.data(),
                                         area.data(), curv.data(), 0.2, 2.0, c.sharerate,
                                         null.data(), base.data(), basemap.data()),
                  0);
        const std::string text = log.text();
        int lines = 0;
        for (std::size_t pos = text.find("baserate="); pos != std::string::npos;
             pos = text.find("baserate=", pos + 1))
            lines++;
        EXPECT_EQ(lines, c.baserateLines);
        EXPECT_EQ(base, c.expect);
        if (c.sharerate > 0.0) {
            for (int l = 1; l < row.g.mesh.loop.num; l++) EXPECT_NE(basemap[at(l)], 0) << l;
        }
    }
}

TEST(AddBaseRegionStep, AddedRegionBringsItsShapeGroup) {
    // Regions 1 and 3 are the local maxima; every surface covers the whole grid, so once 1 and
    // 3 are base the fill takes region 2 over, unless 2 shares the shape group of 1.
    Row3 row;
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(row.g.mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<Bsf> surf(4);
    const double ur[2] = {0, 6}, vr[2] = {0, 2};
    for (int r = 1; r <= 3; r++)
        ASSERT_EQ(cagdCreParaBsf(1, 0, 1, ur, 1, 0, 1, vr, &surf[at(r)]), 0);
    std::vector<PolyProxy> proxy(4, PolyProxy{});
    std::vector<int> edgeflag(at(row.g.mesh.edge.num), 0);
    const std::vector<double> area = {0, 3, 1, 2}, curv = {0, 1, 1, 1};
    const std::vector<uint8_t> null(4, 0);
    struct Case {
        const char* name;
        std::vector<int> shape;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        {"ownGroups", {0, 1, 2, 3}, {0, 1, 0, 1}},
        {"sharedGroup", {0, 1, 1, 2}, {0, 1, 1, 1}},
        {"noGroups", {0, 0, 0, 0}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FragmentClass> fclass(4, FragmentClass{});
        for (int r = 1; r <= 3; r++) fclass[at(r)].region = c.shape[at(r)];
        std::vector<uint8_t> base(4, 0);
        std::vector<int> basemap(at(row.g.mesh.loop.num), 0);
        ASSERT_EQ(
            superMapAddBaseRegion(row.g.mesh, prop, edgeflag.data(), 3, row.regflg.data(),
                                  row.map.data(), row.regset, row.surfflag.data(), proxy.data(),
                                  surf.data(), row.near, area.data(), curv.data(), fclass, 0.2, 2.0,
                                  0.1, null.data(), base.data(), basemap.data()),
            0);
        EXPECT_EQ(base, c.expect);
        for (int l = 1; l < row.g.mesh.loop.num; l++) EXPECT_NE(basemap[at(l)], 0) << l;
    }
}

}  // namespace
