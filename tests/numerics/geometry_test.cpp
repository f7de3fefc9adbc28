#include "numerics/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct NearCase {
    double s1[4];
    double s2[4];
    double t1, t2, dist;
    double p1[2], p2[2];
};

TEST(NearLnLn2D, SamplesSixteenthsAndKeepsTheFirstClosestPair) {
    const NearCase cases[] = {
        // Parallel segments: every pair with equal fractions is at distance 1; the first wins.
        {{0, 0, 1, 0}, {0, 1, 1, 1}, 0, 0, 1, {0, 0}, {0, 1}},
        // Crossing at the middle of both.
        {{0, 0, 2, 0}, {1, -1, 1, 1}, 0.5, 0.5, 0, {1, 0}, {1, 0}},
        // A segment of no length contributes its start point only.
        {{3, 4, 3, 4}, {0, 0, 8, 0}, 0, 6.0 / 16.0, 4, {3, 4}, {3, 0}},
        // The closest ends: fraction 1 on the first, 0 on the second.
        {{0, 0, 1, 0}, {4, 4, 5, 8}, 1, 0, 5, {1, 0}, {4, 4}},
    };
    for (const NearCase& c : cases) {
        double t1 = -1, t2 = -1, dist = -1, p1[2], p2[2];
        EXPECT_EQ(mathNearLnLn2D(c.s1, c.s2, &t1, &t2, &dist, p1, p2), 0);
        EXPECT_DOUBLE_EQ(t1, c.t1);
        EXPECT_DOUBLE_EQ(t2, c.t2);
        EXPECT_NEAR(dist, c.dist, 1e-12);
        EXPECT_NEAR(p1[0], c.p1[0], 1e-12);
        EXPECT_NEAR(p1[1], c.p1[1], 1e-12);
        EXPECT_NEAR(p2[0], c.p2[0], 1e-12);
        EXPECT_NEAR(p2[1], c.p2[1], 1e-12);
    }
}

TEST(NearLnLn2D, CrossingOffTheSampleGridGivesTheNearestSampledPair) {
    // The segments cross at fraction 0.3 of each; the samples nearest are 5/16 on both.
    const double s1[4] = {0, 0, 10, 0};
    const double s2[4] = {3, -3, 3, 7};
    double t1, t2, dist, p1[2], p2[2];
    mathNearLnLn2D(s1, s2, &t1, &t2, &dist, p1, p2);
    EXPECT_DOUBLE_EQ(t1, 5.0 / 16.0);
    EXPECT_DOUBLE_EQ(t2, 5.0 / 16.0);
    EXPECT_NEAR(dist, std::hypot(3.125 - 3.0, 0.125), 1e-12);
}

struct CrossCase {
    double s1[4];
    double s2[4];
    int crosses;
};

TEST(ChkXrossLn2D, OnlyProperCrossingsCount) {
    const CrossCase cases[] = {
        {{0, 0, 2, 2}, {0, 2, 2, 0}, 1},        // an X
        {{0, 0, 1, 0}, {1, 0, 1, 1}, 0},        // touching at an end point
        {{0, 0, 2, 0}, {1, 0, 1, 1}, 0},        // an end on the other segment (a T)
        {{0, 0, 2, 0}, {1, 0, 3, 0}, 0},        // collinear overlap
        {{0, 0, 1, 1}, {2, 0, 3, -1}, 0},       // apart
        {{0, 0, 1, 0}, {0.5, 1, 0.5, 0.1}, 0},  // the other segment's line crosses, it does not
        {{-1, -1, 1, 1}, {1, -1, -1, 1}, 1},
    };
    for (const CrossCase& c : cases) {
        EXPECT_EQ(mathChkXrossLn2D(c.s1, c.s2), c.crosses);
        EXPECT_EQ(mathChkXrossLn2D(c.s2, c.s1), c.crosses);
    }
}

TEST(DistPntLn, MeasuresTheDistanceFromTheLine) {
    const double q[3] = {1, 1, 1};
    const double d[3] = {0, 0, 1};
    const double p[3] = {4, 5, -20};
    EXPECT_NEAR(mathDistPntLn(p, q, d), 5.0, 1e-12);
    const double onLine[3] = {1, 1, 7};
    EXPECT_EQ(mathDistPntLn(onLine, q, d), 0.0);
    // An oblique unit direction.
    const double h = std::sqrt(0.5);
    const double d2[3] = {h, h, 0};
    const double origin[3] = {0, 0, 0};
    const double p2[3] = {1, -1, 3};
    EXPECT_NEAR(mathDistPntLn(p2, origin, d2), std::sqrt(2.0 + 9.0), 1e-12);
}

TEST(Xp2PlnLn, MeetsThePlaneOrReportsAParallelLine) {
    const double p[3] = {0, 0, 0};
    const double nrm[3] = {0, 0, 1};
    const double q[3] = {1, 2, 5};
    const double down[3] = {0, 0, 2};
    double out[3];
    EXPECT_EQ(mathXp2PlnLn(p, nrm, q, down, out), 0);
    EXPECT_NEAR(out[0], 1, 1e-15);
    EXPECT_NEAR(out[1], 2, 1e-15);
    EXPECT_NEAR(out[2], 0, 1e-15);

    const double along[3] = {1, 0, 0};
    EXPECT_EQ(mathXp2PlnLn(p, nrm, q, along, out), 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 5);

    // An oblique plane x + y + z = 3 and the line through the origin along (1, 1, 1).
    const double p3[3] = {3, 0, 0};
    const double n3[3] = {1, 1, 1};
    const double o[3] = {0, 0, 0};
    EXPECT_EQ(mathXp2PlnLn(p3, n3, o, n3, out), 0);
    for (double v : out) EXPECT_NEAR(v, 1.0, 1e-15);
}

TEST(CalcArea2D, GivesMeanAndSignedArea) {
    const double ccw[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const double cw[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    double mean[2], area;
    EXPECT_EQ(mathCalcArea2D(4, ccw, mean, &area), 0);
    EXPECT_DOUBLE_EQ(mean[0], 0.5);
    EXPECT_DOUBLE_EQ(mean[1], 0.5);
    EXPECT_DOUBLE_EQ(area, 1.0);
    EXPECT_EQ(mathCalcArea2D(4, cw, mean, &area), 0);
    EXPECT_DOUBLE_EQ(area, -1.0);
    // A triangle far from the origin: area ½·4·3.
    const double tri[6] = {100, 200, 104, 200, 100, 203};
    mathCalcArea2D(3, tri, mean, &area);
    EXPECT_NEAR(area, 6.0, 1e-9);
    // No points: no mean to divide by.
    EXPECT_EQ(mathCalcArea2D(0, ccw, mean, &area), 0);
    EXPECT_EQ(mean[0], 0.0);
    EXPECT_EQ(mean[1], 0.0);
    EXPECT_EQ(area, 0.0);
}

TEST(PolygonNorm, GivesCentreNormalAndArea) {
    const double square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    double c[3], nrm[3], area;
    EXPECT_EQ(pntsCalcPolygonNorm(4, square, c, nrm, &area), 0);
    EXPECT_DOUBLE_EQ(c[0], 0.5);
    EXPECT_DOUBLE_EQ(c[1], 0.5);
    EXPECT_DOUBLE_EQ(c[2], 0.0);
    EXPECT_DOUBLE_EQ(nrm[0], 0.0);
    EXPECT_DOUBLE_EQ(nrm[1], 0.0);
    EXPECT_DOUBLE_EQ(nrm[2], 1.0);
    EXPECT_DOUBLE_EQ(area, 1.0);

    // A tilted right triangle with legs 2 and 3 in the plane x = z, ordered clockwise seen from
    // +x: the normal follows the right-hand rule.
    const double tri[9] = {0, 0, 0, 0, 3, 0, 2, 0, 2};
    EXPECT_EQ(pntsCalcPolygonNorm(3, tri, c, nrm, &area), 0);
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(nrm[0], h, 1e-15);
    EXPECT_NEAR(nrm[1], 0, 1e-15);
    EXPECT_NEAR(nrm[2], -h, 1e-15);
    EXPECT_NEAR(area, 0.5 * 3 * 2 * std::sqrt(2.0), 1e-12);
}

TEST(PolygonNorm, DegeneratePolygonHasNoNormal) {
    const double line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    double c[3], nrm[3] = {9, 9, 9}, area = 9;
    EXPECT_EQ(pntsCalcPolygonNorm(3, line, c, nrm, &area), 1);
    EXPECT_DOUBLE_EQ(c[0], 1.0);
    for (double v : nrm) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(pntsCalcPolygonNorm(0, line, c, nrm, &area), 1);
    for (double v : c) EXPECT_EQ(v, 0.0);
}

struct AngleCase {
    std::vector<double> angles;
    double offset, amin, amax;
};

TEST(AngleRange, FindsTheNarrowestCoveringRange) {
    const AngleCase cases[] = {
        // Across 0: shifted by 30 the angles are 20 and 40, the range -10 to 10.
        {{350, 10}, -30, 20, 40},
        {{90}, 0, 90, 90},
        // No shift narrows a spread set; ties keep the smallest shift.
        {{0, 90, 180, 270}, 0, 0, 270},
        {{100, 200}, 0, 100, 200},
        // 360 itself is not wrapped: shifted by 30, 330 stays 360 and the span stays wide.
        {{330, 340, 20}, -60, 30, 80},
        {{10, 330}, -60, 30, 70},
        {{300, 359, 1, 50}, -90, 30, 140},
    };
    for (const AngleCase& c : cases) {
        double offset = 1, amin = 1, amax = 1;
        EXPECT_EQ(pntsCalcAngleRange(static_cast<int>(c.angles.size()), c.angles.data(), &offset,
                                     &amin, &amax),
                  0);
        EXPECT_DOUBLE_EQ(offset, c.offset);
        EXPECT_DOUBLE_EQ(amin, c.amin);
        EXPECT_DOUBLE_EQ(amax, c.amax);
    }
}

TEST(AngleRange, NoAnglesGiveZeros) {
    double offset = 1, amin = 1, amax = 1;
    EXPECT_EQ(pntsCalcAngleRange(0, nullptr, &offset, &amin, &amax), 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(amin, 0);
    EXPECT_EQ(amax, 0);
}

}  // namespace
