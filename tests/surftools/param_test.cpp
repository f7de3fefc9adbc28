// The parameterisation of region points through the projector: cylinder and sphere angles, the
// guide-line kinds, the re-parameterised surface and the parameter grid.
#include "surftools/param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bspline/eval.h"
#include "bspline/primsurf.h"
#include "bspline/records.h"

namespace {

const double kPi = 2.0 * std::acos(0.0);

// The cylinder projector of the acceptance: origin 0, axis0 = z, axis1 = x, axis2 = y, size 10.
Projector cylinderProjector() {
    Projector p;
    p.paraform = 2;
    p.axis0[2] = 1.0;
    p.axis1[0] = 1.0;
    p.axis2[1] = 1.0;
    p.size = 10.0;
    return p;
}

// The bicubic plane z = 0 over [0, 4] x [0, 2] with 4 u segments and 1 v segment; S(u, v) =
// (u, v, 0) exactly (control points at the Greville abscissae).
Bsf cubicPlane() {
    const double ku[11] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    const double kv[8] = {0, 0, 0, 0, 2, 2, 2, 2};
    std::vector<double> cp;
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 7; i++) {
            const double x = (ku[i + 1] + ku[i + 2] + ku[i + 3]) / 3.0;
            const double y = (kv[j + 1] + kv[j + 2] + kv[j + 3]) / 3.0;
            cp.insert(cp.end(), {x, y, 0.0});
        }
    }
    Bsf s;
    EXPECT_EQ(cagdSetBsf(3, 3, 11, ku, 8, kv, 7, 4, cp.data(), 0, 0, nullptr, &s), 0);
    return s;
}

// The straight guide line from (a0, b0) to (a1, b1) in the parameter plane over t in [0, 1].
std::unique_ptr<Bcv> guideLine(double a0, double b0, double a1, double b1) {
    const double knot[4] = {0, 0, 1, 1};
    const double cp[6] = {a0, b0, 0.0, a1, b1, 0.0};
    auto c = std::make_unique<Bcv>();
    EXPECT_EQ(cagdSetBcv(1, 4, knot, 2, cp, c.get()), 0);
    return c;
}

TEST(Parameterization, CylinderGivesHeightAndSignedAngle) {
    const Projector p = cylinderProjector();
    struct Case {
        double x, y, z, u, v;
    };
    const Case cases[] = {
        {0.0, 0.0, 3.0, 3.0, 0.0},                     // on the axis
        {0.0, 10.0, 5.0, 5.0, 0.0},                    // along axis2
        {10.0, 0.0, 5.0, 5.0, 10.0 * std::asin(1.0)},  // along axis1
        {-10.0, 0.0, 1.0, 1.0, -10.0 * kPi / 2},       // the other side of axis2
        {0.0, -10.0, 2.0, 2.0, 10.0 * kPi},            // opposite axis2: not folded back onto 0
        {5.0, -5.0, 0.0, 0.0, 10.0 * 3.0 * kPi / 4},   // beyond a quarter turn
    };
    for (const Case& c : cases) {
        const double pt[3] = {c.x, c.y, c.z};
        double uv[2] = {-1, -1};
        int flag = -1;
        ASSERT_EQ(srfit3Parameterization(Bsf{}, p, 1, pt, &flag, uv), 0);
        EXPECT_EQ(flag, 1);
        EXPECT_NEAR(uv[0], c.u, 1e-12) << c.x << " " << c.y;
        EXPECT_NEAR(uv[1], c.v, 1e-12) << c.x << " " << c.y;
    }
    EXPECT_NEAR(10.0 * std::asin(1.0), 15.708, 1e-4);
}

TEST(Parameterization, CylinderParametersAreDistinctAllAround) {
    // A hole wall spans the whole turn: points 30 degrees apart keep distinct angles.
    const Projector p = cylinderProjector();
    std::vector<double> pts, uv(2 * 12);
    for (int k = 0; k < 12; k++) {
        const double a = (k * 30.0 - 165.0) * kPi / 180.0;  // angle from axis2 towards axis1
        pts.insert(pts.end(), {10.0 * std::sin(a), 10.0 * std::cos(a), 0.0});
    }
    int flag = 0;
    ASSERT_EQ(srfit3Parameterization(Bsf{}, p, 12, pts.data(), &flag, uv.data()), 0);
    for (int k = 0; k < 12; k++)
        EXPECT_NEAR(uv[2 * k + 1], 10.0 * (k * 30.0 - 165.0) * kPi / 180.0, 1e-12) << k;
}

// Sphere angles are the arcsines of the unit direction's components along axis0 and axis1
// (both measured against axis2, which is orthogonal to them): a point on axis2 gets (0, 0), the
// direction (0.5, 0.5, sqrt(0.5)) 30 degrees each way (not the 35.26 degrees of the angles in the
// axis0-axis2 and axis1-axis2 planes), and a point behind the great circle normal to axis2 folds
// back onto its mirror image in front of it.
TEST(Parameterization, SphereGivesTheArcsinesOfTheDirection) {
    Projector p;
    p.paraform = 3;
    p.origin[0] = 1.0;
    p.axis0[0] = 1.0;
    p.axis1[1] = 1.0;
    p.axis2[2] = 1.0;
    p.size = 2.0;
    const double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        double d[3];  // the point minus the origin
        double u, v;  // in degrees
    };
    const Case cases[] = {
        {"on axis2", {0.0, 0.0, 2.0}, 0.0, 0.0},
        {"at the origin", {0.0, 0.0, 0.0}, 0.0, 0.0},
        {"45 degrees towards axis0", {2.0, 0.0, 2.0}, 45.0, 0.0},
        {"45 degrees towards -axis1", {0.0, -3.0, 3.0}, 0.0, -45.0},
        {"(0.5, 0.5, sqrt 0.5)", {0.5, 0.5, h}, 30.0, 30.0},
        {"on the great circle, along axis0", {5.0, 0.0, 0.0}, 90.0, 0.0},
        {"45 degrees behind the great circle: folded", {2.0, 0.0, -2.0}, 45.0, 0.0},
        {"behind, mirror of (0.5, 0.5, sqrt 0.5)", {0.5, 0.5, -h}, 30.0, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double pt[3] = {1.0 + c.d[0], c.d[1], c.d[2]};
        double uv[2] = {-9, -9};
        int flag = 0;
        ASSERT_EQ(srfit3Parameterization(Bsf{}, p, 1, pt, &flag, uv), 0);
        EXPECT_EQ(flag, 1);
        EXPECT_NEAR(uv[0], 2.0 * c.u * kPi / 180.0, 1e-12);
        EXPECT_NEAR(uv[1], 2.0 * c.v * kPi / 180.0, 1e-12);
    }
}

TEST(Parameterization, GuideLineKinds) {
    const Bsf s = cubicPlane();
    const double pts[6] = {1.0, 0.5, 0.3, 3.0, 1.5, -0.2};
    for (int form : {4, 5}) {
        Projector p;
        p.paraform = form;
        double uv[4] = {-7, -7, -7, -7};
        int flag = -1;
        // Without a guide line: nothing to do, status 0, flag clear.
        ASSERT_EQ(srfit3Parameterization(s, p, 2, pts, &flag, uv), 0);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(uv[0], -7);
        // A guide line along u leaves the foot parameters unchanged.
        p.uguide = guideLine(0.0, 0.0, 4.0, 0.0);
        ASSERT_EQ(srfit3Parameterization(s, p, 2, pts, &flag, uv), 0);
        EXPECT_EQ(flag, 1);
        EXPECT_NEAR(uv[0], 1.0, 1e-8);
        EXPECT_NEAR(uv[1], 0.5, 1e-8);
        EXPECT_NEAR(uv[2], 3.0, 1e-8);
        EXPECT_NEAR(uv[3], 1.5, 1e-8);
        // A rising line: v is measured from it, at the guide parameter that maps u onto [0, 1].
        p.uguide = guideLine(0.0, 0.0, 4.0, 1.0);
        ASSERT_EQ(srfit3Parameterization(s, p, 2, pts, &flag, uv), 0);
        EXPECT_NEAR(uv[1], 0.5 - 0.25, 1e-8);
        EXPECT_NEAR(uv[3], 1.5 - 0.75, 1e-8);
    }
}

TEST(Parameterization, OtherKindsLeaveTheFlagClearAndNoPointsSetIt) {
    Projector p = cylinderProjector();
    int flag = -1;
    ASSERT_EQ(srfit3Parameterization(Bsf{}, p, 0, nullptr, &flag, nullptr), 0);
    EXPECT_EQ(flag, 1);
    p.paraform = 1;
    double uv[2];
    const double pt[3] = {1, 2, 3};
    ASSERT_EQ(srfit3Parameterization(Bsf{}, p, 1, pt, &flag, uv), 0);
    EXPECT_EQ(flag, 0);
}

TEST(ParaGrid, CountsFollowDegreeTimesSegmentsWithinSixteenAnd128) {
    EXPECT_EQ(srfit3ParaGridCount(3, 4), 17);
    EXPECT_EQ(srfit3ParaGridCount(3, 6), 19);
    EXPECT_EQ(srfit3ParaGridCount(3, 50), 129);
    EXPECT_EQ(srfit3ParaGridCount(1, 1), 17);
}

TEST(Reparameterization, KindTwelveProjectsOntoTheChordLengthCopy) {
    const Bsf s = cubicPlane();
    ASSERT_EQ(s.nsgmu, 4);
    // The chord-length copy of a uniformly parameterised plane is the plane itself.
    Bsf copy;
    double stats[3];
    ASSERT_EQ(srfit3ExParaGridBsf12(s, srfit3ParaGridCount(s.mu, s.nsgmu),
                                    srfit3ParaGridCount(s.mv, s.nsgmv), 0.1, 0.1, &copy, stats),
              0);
    EXPECT_EQ(copy.mu, 3);
    EXPECT_EQ(copy.mv, 3);
    EXPECT_EQ(copy.nsgmu, 4);
    EXPECT_EQ(copy.nsgmv, 1);
    EXPECT_NEAR(copy.brku[0], 0.0, 1e-9);
    EXPECT_NEAR(copy.brku[4], 4.0, 1e-9);
    EXPECT_NEAR(copy.brkv[1], 2.0, 1e-9);
    EXPECT_LT(stats[1], 1e-8);
    EXPECT_LE(stats[0], stats[2]);
    EXPECT_LE(stats[2], stats[1]);
    cagdFreBsf(&copy);

    Projector p;
    p.paraform = 12;
    const double pts[6] = {1.0, 0.5, 0.0, 3.5, 1.75, 0.0};
    double uv[4];
    int flag = 0;
    ASSERT_EQ(srfit3Parameterization(s, p, 2, pts, &flag, uv), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(uv[0], 1.0, 1e-6);
    EXPECT_NEAR(uv[1], 0.5, 1e-6);
    EXPECT_NEAR(uv[2], 3.5, 1e-6);
    EXPECT_NEAR(uv[3], 1.75, 1e-6);
}

TEST(ParameterizationGrid, SamplesTheBoxAndStraightensAlongTheGuide) {
    const Bsf s = cubicPlane();
    const int nu = 5, nv = 3;
    std::vector<double> pts(3 * nu * nv), uv(2 * nu * nv);
    Projector p;
    p.paraform = 12;
    ASSERT_EQ(srfit3ParameterizationGrid(s, p, nu, nv, pts.data(), uv.data()), 0);
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const int k = j * nu + i;
            EXPECT_DOUBLE_EQ(uv[2 * k], i * 1.0);
            EXPECT_DOUBLE_EQ(uv[2 * k + 1], j * 1.0);
            EXPECT_NEAR(pts[3 * k], i * 1.0, 1e-12);
            EXPECT_NEAR(pts[3 * k + 1], j * 1.0, 1e-12);
        }
    }
    p.paraform = 4;
    p.uguide = guideLine(0.0, 0.0, 4.0, 2.0);
    ASSERT_EQ(srfit3ParameterizationGrid(s, p, nu, nv, pts.data(), uv.data()), 0);
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const int k = j * nu + i;
            EXPECT_NEAR(uv[2 * k], i * 1.0, 1e-8);
            EXPECT_NEAR(uv[2 * k + 1], j - 0.5 * i, 1e-8);
        }
    }
}

TEST(ParameterizationGrid, StopsAtTheFirstNodeThatCannotBeEvaluated) {
    Bsf s = cubicPlane();
    s.mu = 0;  // every evaluation fails
    std::vector<double> pts(3 * 4, -1.0), uv(2 * 4, -1.0);
    Projector p;
    p.paraform = 12;
    EXPECT_NE(srfit3ParameterizationGrid(s, p, 2, 2, pts.data(), uv.data()), 0);
    EXPECT_EQ(srfit3ParameterizationGrid(cubicPlane(), p, 1, 2, pts.data(), uv.data()), 1);
    Bsf out;
    double stats[3];
    EXPECT_NE(srfit3ExParaGridBsf12(s, 17, 17, 0.1, 0.1, &out, stats), 0);
    EXPECT_EQ(out.mu, 0);
}

}  // namespace
