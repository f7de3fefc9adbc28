// The base surface over an extended region: smoothing weight, acceptance and spacing of the
// tries, the sample points and their uniform centroids, and whole fits on a known surface.
#include "surftools/basesurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "mesh/walk.h"
#include "tests/surftools/gridmesh.h"

namespace {

// With the origin and identity axes, sample x and y are compared directly against the u and v
// ranges.
const double kOrigin[3] = {0.0, 0.0, 0.0};
const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST(BaseWeight, FillRatioChoosesBetweenLambdaAndATenthOfIt) {
    const double ur[2] = {0.0, 10.0}, vr[2] = {0.0, 10.0};
    struct Case {
        double area, lambda, w2;  // w2 = w squared
    };
    // The box is 10 × 10 = 100, so area / 100 is the fill ratio. Up to 0.25, w² is lambda; from
    // 0.75 it is lambda / 10. Between them it falls on a straight line: a ratio of 0.625 gives 1 −
    // 0.9 × (0.375 / 0.5) = 0.325 times lambda.
    const Case cases[] = {{10.0, 2.0, 2.0},  {25.0, 2.0, 2.0},  {50.0, 2.0, 0.55 * 2.0},
                          {75.0, 2.0, 0.2},  {100.0, 2.0, 0.2}, {62.5, 1.0, 0.325},
                          {50.0, 0.5, 0.275}};
    for (const Case& c : cases)
        EXPECT_NEAR(srfitBaseSmoothWeight(c.area, ur, vr, c.lambda), std::sqrt(c.w2), 1e-14)
            << c.area;
    const double flat[2] = {3.0, 3.0};
    // A v-range of zero width makes the box area 0, so the weight is √4 = 2.
    EXPECT_DOUBLE_EQ(srfitBaseSmoothWeight(5.0, ur, flat, 4.0), 2.0);  // no box: ratio 0
}

// Acceptance needs the mean to be no greater than the allowance; the third argument is the try
// number.
TEST(BaseTries, MeanEqualToTheAllowanceAccepts) {
    EXPECT_TRUE(srfitBaseAccepts(0.1, 0.1, 0));
    EXPECT_TRUE(srfitBaseAccepts(0.05, 0.1, 1));
    EXPECT_FALSE(srfitBaseAccepts(std::nextafter(0.1, 1.0), 0.1, 0));
    // No positive allowance: nothing before try 2.
    EXPECT_FALSE(srfitBaseAccepts(0.0, 0.0, 0));
    EXPECT_FALSE(srfitBaseAccepts(0.0, 0.0, 1));
    // With a zero allowance only try 2 accepts, and a negative allowance is refused even then.
    EXPECT_TRUE(srfitBaseAccepts(0.0, 0.0, 2));
    EXPECT_FALSE(srfitBaseAccepts(0.0, -1.0, 2));
}

TEST(BaseTries, SpacingShrinksByTheRootOfTheErrorRatioWithinOneAndAHalfAndThree) {
    // The divisor is √(error / allowance) clamped to [1.5, 3]. So 0.4 / 0.1 = 4 gives 2, 0.15 /
    // 0.1 gives √1.5, raised to 1.5, and 100 gives 10, lowered to 3.
    EXPECT_DOUBLE_EQ(srfitBaseSpacingDivisor(0.4, 0.1), 2.0);
    EXPECT_DOUBLE_EQ(srfitBaseSpacingDivisor(0.15, 0.1), 1.5);
    EXPECT_DOUBLE_EQ(srfitBaseSpacingDivisor(10.0, 0.1), 3.0);
    // A zero or negative allowance takes the largest divisor, 3.
    EXPECT_DOUBLE_EQ(srfitBaseSpacingDivisor(0.3, 0.0), 3.0);
    EXPECT_DOUBLE_EQ(srfitBaseSpacingDivisor(0.3, -0.5), 3.0);
    // Two shrinks leave at most 1 / 2.25 of the first spacing.
    EXPECT_LE(1.0 / srfitBaseSpacingDivisor(0.11, 0.1) / srfitBaseSpacingDivisor(0.11, 0.1),
              1.0 / 2.25);
}

TEST(BaseSamples, FifteenPointsBecomeAGridSixteenStayAndFiveThousandAreThinned) {
    const double ur[2] = {0.0, 8.0}, vr[2] = {0.0, 4.0};
    std::vector<double> pts(3 * 5000);
    std::vector<unsigned char> flags(5000);
    // Points run along x at x = k with flags alternating 0 and 1, so the thinned output can be
    // traced back to its source index.
    for (int k = 0; k < 5000; k++) {
        pts[3 * k] = k;
        pts[3 * k + 1] = 0.5;
        pts[3 * k + 2] = 0.0;
        flags[k] = static_cast<unsigned char>(k % 2);
    }
    // Fifteen points sit in a 1024-point buffer so that a replacement grid has room.
    int n = 15;
    std::vector<double> few(pts.begin(), pts.begin() + 3 * 1024);
    std::vector<unsigned char> fewflags(flags.begin(), flags.begin() + 1024);
    ASSERT_EQ(srfitBaseSamplePoints(kOrigin, kIdentity, ur, vr, &n, few.data(), fewflags.data()),
              0);
    // Fewer than 16 points are replaced by a grid of at least 25 points inside the ranges, all
    // with flag 0.
    EXPECT_GE(n, 25);
    EXPECT_LT(n, 1024);
    for (int k = 0; k < n; k++) {
        EXPECT_EQ(fewflags[k], 0);
        EXPECT_GE(few[3 * k], ur[0] - 1e-9);
        EXPECT_LE(few[3 * k], ur[1] + 1e-9);
        EXPECT_GE(few[3 * k + 1], vr[0] - 1e-9);
        EXPECT_LE(few[3 * k + 1], vr[1] + 1e-9);
        EXPECT_NEAR(few[3 * k + 2], 0.0, 1e-12);  // fewer than 16 points: the plane h = 0
    }

    n = 16;
    std::vector<double> sixteen(pts.begin(), pts.begin() + 3 * 1024);
    ASSERT_EQ(
        srfitBaseSamplePoints(kOrigin, kIdentity, ur, vr, &n, sixteen.data(), fewflags.data()), 0);
    // Sixteen points are kept unchanged, in their order.
    EXPECT_EQ(n, 16);
    EXPECT_EQ(sixteen[3 * 15], 15.0);

    n = 5000;
    ASSERT_EQ(srfitBaseSamplePoints(kOrigin, kIdentity, ur, vr, &n, pts.data(), flags.data()), 0);
    // 5000 points are cut to 4096 by taking index floor(5000 / 4096 × k). The last pick is
    // floor(4095 × 1.2207…) = 4998, whose flag 4998 % 2 is 0.
    EXPECT_EQ(n, 4096);
    EXPECT_EQ(pts[0], 0.0);
    EXPECT_EQ(pts[3 * 4095], 4998.0);
    EXPECT_EQ(flags[4095], 0);
    for (int k = 0; k < 4096; k++) {
        const double from = std::floor(5000.0 / 4096.0 * k);
        ASSERT_EQ(pts[3 * k], from) << k;
        ASSERT_EQ(flags[k], static_cast<int>(from) % 2) << k;
    }
}

// A grid of 2 x 1 unit quads (four triangles of area 0.5) with hand-set polygon areas.
struct AreaFixture {
    // Every loop has area 0.5 and the mean area is 1.0, so setting area[1] sets loop 1's ratio to
    // the mean.
    NamedMesh g = flatGrid(2, 1);
    PolygonProp prop{};
    std::vector<unsigned char> vmarks;

    AreaFixture() {
        prop.area.assign(static_cast<std::size_t>(g.mesh.loop.num), 0.5f);
        prop.avearea = 1.0;
        vmarks.assign(static_cast<std::size_t>(g.mesh.vrtx.num), 0);
    }
};

TEST(UniformPoints, BigPolygonsAddFourToTheLevelCentroids) {
    struct Case {
        float ratio;
        int added;
    };
    // The added count is the largest power of four not above the ratio, and 0 below 4: 15.9 still
    // gives 4, and 16 gives 16.
    const Case cases[] = {{3.9f, 0}, {4.0f, 4}, {15.9f, 4}, {16.0f, 16}, {64.0f, 64}};
    for (const Case& c : cases) {
        AreaFixture fx;
        ASSERT_EQ(fx.g.status, 0);
        fx.prop.area[1] = c.ratio;
        const int polys[2] = {1, 2};
        std::vector<double> pts(3 * 200);
        // Flags start at 9 and n at −1, so the test can see that both are written.
        std::vector<unsigned char> flags(200, 9);
        int n = -1;
        ASSERT_EQ(srfitGenUniformPoint(fx.g.mesh, fx.prop, fx.vmarks.data(), 2, polys, 200, &n,
                                       flags.data(), pts.data()),
                  0);
        // Loops 1 and 2 make the unit square: its 4 corners, then the centroids.
        EXPECT_EQ(n, 4 + c.added) << c.ratio;
        // The count function predicts the same number without writing any points.
        EXPECT_EQ(srfitCountUniformCentroids(fx.g.mesh, fx.prop, 2, polys), c.added);
        if (c.added == 0) continue;
        // The centroids lie in loop 1 and average to its centroid.
        int count = 0, nbrs[16], edges[16], vrtx[16];
        // The three vertices of loop 1 give the centroid that the added points must average to.
        ASSERT_EQ(polyGetLoopVrtx(fx.g.mesh, 1, 16, &count, nbrs, edges, vrtx), 0);
        double centre[3] = {0, 0, 0}, mean[3] = {0, 0, 0};
        for (int k = 0; k < 3; k++) {
            const Point3 p = positionOf(fx.g.mesh, vrtx[k]);
            for (int d = 0; d < 3; d++) centre[d] += p[d] / 3.0;
        }
        for (int k = 4; k < n; k++) {
            EXPECT_EQ(flags[k], 0);
            for (int d = 0; d < 3; d++) mean[d] += pts[3 * k + d] / c.added;
            // Loop 1 is the triangle (0,0), (1,0), (1,1): below the diagonal y = x.
            EXPECT_LT(pts[3 * k + 1], pts[3 * k]);
        }
        for (int d = 0; d < 3; d++) EXPECT_NEAR(mean[d], centre[d], 1e-12);
        // Distinct centroids.
        for (int a = 4; a < n; a++)
            for (int b = a + 1; b < n; b++)
                EXPECT_GT(
                    std::fabs(pts[3 * a] - pts[3 * b]) + std::fabs(pts[3 * a + 1] - pts[3 * b + 1]),
                    1e-9);
    }
}

TEST(UniformPoints, CapacityIsCheckedBeforeSplittingAndMarksGiveFlags) {
    AreaFixture fx;
    ASSERT_EQ(fx.g.status, 0);
    fx.prop.area[1] = 4.0f;
    const int corner = vertexAt(fx.g.mesh, {1, 1, 0});
    ASSERT_GE(corner, 0);
    // Marking vertex (1, 1, 0) must give flag 1 to exactly that corner point.
    fx.vmarks[corner] = 1;
    const int polys[2] = {1, 2};
    std::vector<double> pts(3 * 8, -1.0);
    std::vector<unsigned char> flags(8, 9);
    int n = -1;
    // Four corners plus four centroids need 8 slots, so a capacity of 7 returns 1 before any
    // centroid is written.
    EXPECT_EQ(srfitGenUniformPoint(fx.g.mesh, fx.prop, fx.vmarks.data(), 2, polys, 7, &n,
                                   flags.data(), pts.data()),
              1);
    EXPECT_EQ(pts[3 * 4], -1.0);  // nothing split
    ASSERT_EQ(srfitGenUniformPoint(fx.g.mesh, fx.prop, fx.vmarks.data(), 2, polys, 8, &n,
                                   flags.data(), pts.data()),
              0);
    EXPECT_EQ(n, 8);
    int marked = 0;
    for (int k = 0; k < 4; k++) {
        const bool at = pts[3 * k] == 1.0 && pts[3 * k + 1] == 1.0;
        EXPECT_EQ(flags[k], at ? 1 : 0);
        marked += flags[k];
    }
    EXPECT_EQ(marked, 1);
    // The largest level is 16, and a huge polygon is refused by the count, not split.
    fx.prop.area[1] = 1e12f;
    // 4¹⁶ = 2³² is the cap, so 1e12 counts 2³², which is far over the capacity of 8.
    EXPECT_EQ(srfitCountUniformCentroids(fx.g.mesh, fx.prop, 2, polys), int64_t{1} << 32);
    EXPECT_EQ(srfitGenUniformPoint(fx.g.mesh, fx.prop, fx.vmarks.data(), 2, polys, 8, &n,
                                   flags.data(), pts.data()),
              1);
    // No mean area: no polygon counts as big.
    fx.prop.avearea = 0.0;
    EXPECT_EQ(srfitCountUniformCentroids(fx.g.mesh, fx.prop, 2, polys), 0);
}

// The paraboloid z = 0.02 (x² + y²) over [-6, 6]², 12 x 12 quads; region 1 is all of it.
struct BaseFixture {
    // At the apex, z = 0.02(x² + y²) has both principal curvatures 0.04, which are the k1 and k2
    // set below.
    NamedMesh g = gridMesh(12, 12, [](int i, int j) {
        const double x = i - 6.0, y = j - 6.0;
        return Point3{x, y, 0.02 * (x * x + y * y)};
    });
    PolygonProp prop{};
    std::vector<unsigned char> vmarks;
    std::vector<int> emarks, map;
    std::vector<RegionProp> rprop{4};
    std::vector<Bsf> guides{4}, surfs{4};
    std::vector<unsigned char> sflags{0, 1, 1, 1};
    std::vector<int> made{0, 0, 0, 0};
    std::vector<SurfFitCtrl> ctrl{4};
    GenParam gen{};

    BaseFixture() {
        srfit2CalcPolygonProp(g.mesh, nullptr, 0, nullptr, &prop);
        vmarks.assign(static_cast<std::size_t>(g.mesh.vrtx.num), 0);
        emarks.assign(static_cast<std::size_t>(g.mesh.edge.num), 0);
        // Loop 0 maps to region 0; every other loop belongs to region 1.
        map.assign(static_cast<std::size_t>(g.mesh.loop.num), 1);
        map[0] = 0;
        for (int r = 1; r < 4; r++) {
            RegionProp& rp = rprop[r];
            rp = RegionProp{};
            rp.axisX[0] = rp.axisY[1] = rp.axisZ[2] = 1.0;
            rp.k1 = rp.k2 = 0.04;
        }
        // The area of region 1 is the sum of all loop areas from 1 on.
        double area = 0.0;
        for (int l = 1; l < g.mesh.loop.num; l++) area += prop.area[l];
        rprop[1].area = area;
        // The smoothing weights start at 0.1, so any region the run does not fit still shows 0.1
        // afterwards.
        for (SurfFitCtrl& c : ctrl) c.fairu = c.fairv = 0.1;
        gen.allowance = 0.1;
        gen.dfactor = 1.0;
        gen.lambda = 1.0;
    }
    int run(int* nslot) {
        // Fits regions 1 to 3 where sflags is set, returning the status and reporting the slot
        // count through nslot.
        return srfitGenBaseSurf(g.mesh, vmarks.data(), prop, emarks.data(), 3, sflags.data(),
                                rprop.data(), map.data(), guides.data(), gen, nslot, made.data(),
                                ctrl.data(), surfs.data());
    }
    ~BaseFixture() {
        for (Bsf& s : surfs) cagdFreBsf(&s);
    }
};

// The largest distance of the mesh vertices from the surface.
double largestDistance(const MeshData& mesh, const Bsf& s) {
    double worst = 0.0;
    for (int v = 0; v < mesh.vrtx.num; v++) {
        // Vertices with flag 0 are skipped.
        if (mesh.vrtx.list[v].flag == 0) continue;
        double p[3], uv[2], foot[3];
        meshVrtxPoint(mesh, v, p);
        // A failed projection returns 1e100, so any distance bound in the caller fails.
        if (cagdProjPntBsfInit(s, p, uv, foot) != 0 || cagdProjPntBsf(s, p, uv, foot) != 0)
            return 1e100;
        worst = std::max(worst, std::hypot(p[0] - foot[0], p[1] - foot[1], p[2] - foot[2]));
    }
    return worst;
}

TEST(BaseSurface, FitsTheRegionAndLeavesOthersAlone) {
    BaseFixture fx;
    ASSERT_EQ(fx.g.status, 0);
    fx.made[3] = 5;    // made before
    fx.sflags[2] = 1;  // region 2 has no polygons: passed over
    int nslot = -1;
    // Region 3 is flagged but was made before, so its count of 5 and its empty surface must
    // survive.
    ASSERT_EQ(fx.run(&nslot), 0);
    EXPECT_EQ(nslot, 3);
    EXPECT_EQ(fx.made[1], 1);
    EXPECT_EQ(fx.made[2], 0);
    EXPECT_EQ(fx.made[3], 5);
    EXPECT_EQ(fx.surfs[2].mu, 0);
    EXPECT_EQ(fx.surfs[3].mu, 0);
    EXPECT_EQ(fx.surfs[1].mu, 3);
    EXPECT_EQ(fx.surfs[1].mv, 3);
    EXPECT_LT(largestDistance(fx.g.mesh, fx.surfs[1]), 0.1);
    // The region fills its box: the smaller weight, in both smoothing weights.
    EXPECT_NEAR(fx.ctrl[1].fairu, std::sqrt(0.1), 1e-12);
    EXPECT_NEAR(fx.ctrl[1].fairv, std::sqrt(0.1), 1e-12);
    EXPECT_EQ(fx.ctrl[2].fairu, 0.1);
    EXPECT_EQ(fx.ctrl[3].fairu, 0.1);
}

TEST(BaseSurface, NoAllowanceRunsAllTriesAndTheFlexibleRefit) {
    BaseFixture fx;
    ASSERT_EQ(fx.g.status, 0);
    // With a zero allowance nothing is accepted before try 2, so every try runs.
    fx.gen.allowance = 0.0;
    fx.sflags = {0, 1, 0, 0};
    int nslot = -1;
    ASSERT_EQ(fx.run(&nslot), 0);
    EXPECT_EQ(nslot, 3);
    ASSERT_EQ(fx.made[1], 1);
    EXPECT_EQ(fx.surfs[1].mu, 3);
    // The refit has continuity 1: every inner breakpoint twice.
    for (int b = 1; b < fx.surfs[1].nsgmu; b++) EXPECT_EQ(fx.surfs[1].mltu[b], 2) << b;
    EXPECT_LT(largestDistance(fx.g.mesh, fx.surfs[1]), 0.1);
}

TEST(BaseSurface, AGuideSurfaceTakesPartInEveryTry) {
    BaseFixture fx;
    ASSERT_EQ(fx.g.status, 0);
    const double ur[2] = {-7.0, 7.0}, vr[2] = {-7.0, 7.0};
    int madeplane = 0;
    // A plane over [−7, 7]² covers the whole mesh, which spans [−6, 6]².
    ASSERT_EQ(cagdCreGeneralPlane(kOrigin, kIdentity, ur, vr, &madeplane, &fx.guides[1]), 0);
    fx.sflags = {0, 1, 0, 0};
    for (double allowance : {0.1, 0.0}) {
        fx.gen.allowance = allowance;
        // The count and the previous surface are reset before each run, so made[1] = 1 and the
        // distance refer to this run alone.
        fx.made[1] = 0;
        cagdFreBsf(&fx.surfs[1]);
        int nslot = -1;
        ASSERT_EQ(fx.run(&nslot), 0) << allowance;
        ASSERT_EQ(fx.made[1], 1);
        EXPECT_LT(largestDistance(fx.g.mesh, fx.surfs[1]), 0.1) << allowance;
    }
    // The fixture's destructor frees only the fitted surfaces, so the guide is freed here.
    cagdFreBsf(&fx.guides[1]);
}

}  // namespace
