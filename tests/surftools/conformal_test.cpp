// The conformal line: the principal-direction walk, its domain, the faired line and its turn.
#include "surftools/conformal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bspline/primsurf.h"
#include "bspline/records.h"
#include "tests/surftools/testsurfaces.h"

namespace {

const double kPi = 2.0 * std::acos(0.0);

Bsf planePatch(double u0, double u1, double v0, double v1) {
    const double o[3] = {0, 0, 0};
    const double axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double ur[2] = {u0, u1}, vr[2] = {v0, v1};
    int made = 0;
    Bsf s;
    EXPECT_EQ(cagdCreGeneralPlane(o, axis, ur, vr, &made, &s), 0);
    return s;
}

TEST(SlopeDir, SteepSlopesBecomeTheVDirectionOnlyBeyond100000) {
    struct Case {
        double slope, x, y;
    };
    const double e = 1.0 / std::sqrt(1.0 + 1e10);
    const Case cases[] = {{0.0, 1.0, 0.0},        {1.0, std::sqrt(0.5), std::sqrt(0.5)},
                          {100000.0, e, 1e5 * e}, {-100000.0, e, -1e5 * e},
                          {100000.5, 0.0, 1.0},   {-100000.5, 0.0, -1.0},
                          {1e6, 0.0, 1.0}};
    for (const Case& c : cases) {
        double d[2];
        srfit3SlopeDir(c.slope, d);
        EXPECT_NEAR(d[0], c.x, 1e-15) << c.slope;
        EXPECT_NEAR(d[1], c.y, 1e-15) << c.slope;
    }
}

TEST(ConformalWalk, SeventeenGiveSixtyFiveSamplesAboutSample32) {
    // A plane has no principal direction but the fallback v: the walk runs straight along v.
    const Bsf s = planePatch(0.0, 8.0, -4.0, 4.0);
    std::vector<double> uv(2 * 65, -1.0);
    int lo = -1, hi = -1;
    ASSERT_EQ(srfit3WalkConformalLine(s, 17, uv.data(), &lo, &hi), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 64);
    EXPECT_DOUBLE_EQ(uv[2 * 32], 4.0);
    EXPECT_DOUBLE_EQ(uv[2 * 32 + 1], 0.0);
    const double h = 8.0 / 64;
    for (int k = 0; k < 65; k++) {
        EXPECT_DOUBLE_EQ(uv[2 * k], 4.0);
        EXPECT_NEAR(uv[2 * k + 1], (k - 32) * h, 1e-12);
    }
}

TEST(ConformalWalk, WalksOnBeyondTheDomainOfANarrowSurface) {
    // v spans only 2 while the steps are 10 / 64 long: the walk along v leaves the domain after
    // 6 steps each way and goes on over the extended surface to all 65 samples, so the faired
    // line exists and runs straight along v through the centre.
    const Bsf s = planePatch(0.0, 10.0, 0.0, 2.0);
    std::vector<double> uv(2 * 65);
    int lo = -1, hi = -1;
    ASSERT_EQ(srfit3WalkConformalLine(s, 17, uv.data(), &lo, &hi), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 64);
    const double h = 10.0 / 64;
    for (int k = lo; k <= hi; k++) {
        EXPECT_DOUBLE_EQ(uv[2 * k], 5.0);
        EXPECT_NEAR(uv[2 * k + 1], 1.0 + (k - 32) * h, 1e-12);
    }
    Bcv line;
    ASSERT_EQ(srfit3GenConformalLine(s, 17, &line), 0);
    EXPECT_EQ(line.m, 3);
    EXPECT_EQ(line.nsgm, 2);
    EXPECT_NEAR(line.cp[1], 1.0 - 32 * h, 1e-12);
    EXPECT_NEAR(line.cp[3 * (line.ncp - 1) + 1], 1.0 + 32 * h, 1e-12);
    cagdFreBcv(&line);
}

TEST(ConformalWalk, OnACylinderStartsAlongVThenTurnsToU) {
    // u runs along the axis (curvature 0), v around it (curvature 1 / 10).
    const Bsf s = quarterCylinderSurface();
    std::vector<double> uv(2 * 65);
    int lo = -1, hi = -1;
    ASSERT_EQ(srfit3WalkConformalLine(s, 17, uv.data(), &lo, &hi), 0);
    const double h = 20.0 / 64;
    EXPECT_NEAR(uv[2 * 33] - uv[2 * 32], 0.0, 1e-9);
    EXPECT_NEAR(uv[2 * 33 + 1] - uv[2 * 32 + 1], h, 1e-9);
    EXPECT_NEAR(uv[2 * 34] - uv[2 * 33], h, 1e-9);
    EXPECT_NEAR(uv[2 * 34 + 1] - uv[2 * 33 + 1], 0.0, 1e-9);
}

TEST(ConformalLine, MixesBothPrincipalDirections) {
    // After two steps along one direction the rule takes the other; after one step along each
    // the two candidates tie with their mean, so rounding decides. Each direction thus takes
    // between a third and two thirds of the steps: on the quarter cylinder, whose principal
    // directions run along u and v, the line turns between atan(1/2) and atan(2) from u.
    for (bool swap : {false, true}) {
        const Bsf s = swap ? transposedSurface(quarterCylinderSurface()) : quarterCylinderSurface();
        Bcv line;
        ASSERT_EQ(srfit3GenConformalLine(s, 17, &line), 0);
        double ave = 0.0, mx = 0.0;
        ASSERT_EQ(srfit3CheckConformalLine(17, line, &ave, &mx), 0);
        EXPECT_GT(ave, std::atan(0.5) * 180.0 / kPi - 1.0) << swap;
        EXPECT_LT(ave, std::atan(2.0) * 180.0 / kPi + 1.0) << swap;
        EXPECT_GE(mx, ave);
        for (int i = 0; i < line.ncp; i++) EXPECT_EQ(line.cp[3 * i + 2], 0.0);
        cagdFreBcv(&line);
    }
}

TEST(ConformalLine, RunsBetweenThePrincipalDirectionsOfTheParameterPlane) {
    // Principal directions at a1 and a2 degrees from u everywhere: the line turns between them.
    struct Case {
        double a1, a2;
    };
    for (const Case& c : {Case{35.0, 15.0}, Case{15.0, 35.0}, Case{70.0, 50.0}}) {
        const ShearedParabola sp(c.a1, c.a2, 0.5);
        const Bsf s = sp.surface();
        ASSERT_EQ(s.mu, 2);
        Bcv line;
        ASSERT_EQ(srfit3GenConformalLine(s, 17, &line), 0);
        double ave = 0.0, mx = 0.0;
        ASSERT_EQ(srfit3CheckConformalLine(17, line, &ave, &mx), 0);
        EXPECT_GT(ave, std::min(c.a1, c.a2) - 1.0) << c.a1 << " " << c.a2;
        EXPECT_LT(ave, std::max(c.a1, c.a2) + 1.0) << c.a1 << " " << c.a2;
        cagdFreBcv(&line);
    }
}

TEST(ConformalLine, ACountBelowTwoIsRefused) {
    const Bsf s = planePatch(0.0, 1.0, 0.0, 1.0);
    Bcv line;
    EXPECT_EQ(srfit3GenConformalLine(s, 1, &line), 1);
    EXPECT_EQ(line.m, 0);
}

// The straight cubic of one span from (0, 0, 0) to (x, y, 0).
Bcv straightLine(double x, double y) {
    const double knot[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const double cp[12] = {0, 0, 0, x / 3, y / 3, 0, 2 * x / 3, 2 * y / 3, 0, x, y, 0};
    Bcv c;
    EXPECT_EQ(cagdSetBcv(3, 8, knot, 4, cp, &c), 0);
    return c;
}

TEST(CheckConformalLine, MeasuresTheTurnFromU) {
    struct Case {
        double x, y, angle;
    };
    const Case cases[] = {
        {1.0, 0.0, 0.0}, {-3.0, 0.0, 0.0}, {0.0, 2.0, 90.0}, {1.0, 1.0, 45.0}, {-1.0, 1.0, 45.0}};
    for (const Case& c : cases) {
        const Bcv line = straightLine(c.x, c.y);
        double ave = -1.0, mx = -1.0;
        ASSERT_EQ(srfit3CheckConformalLine(17, line, &ave, &mx), 0);
        EXPECT_NEAR(ave, c.angle, 1e-9) << c.x << " " << c.y;
        EXPECT_NEAR(mx, c.angle, 1e-9);
    }
    EXPECT_EQ(straightLine(1.0, 0.0).ncp, 4);
}

TEST(CheckConformalLine, AveragesOverTheSamples) {
    // A quarter turn from u to v, sampled evenly in its parameter: the mean lies strictly
    // between 0 and 90 and the largest turn is 90.
    const double knot[6] = {0, 0, 0, 1, 1, 1};
    const double cp[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    Bcv c;
    ASSERT_EQ(cagdSetBcv(2, 6, knot, 3, cp, &c), 0);
    double ave = 0.0, mx = 0.0;
    ASSERT_EQ(srfit3CheckConformalLine(17, c, &ave, &mx), 0);
    EXPECT_GT(ave, 30.0);
    EXPECT_LT(ave, 60.0);
    EXPECT_NEAR(mx, 90.0, 1e-9);
}

}  // namespace
