#include "numerics/cylinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/primitive.h"
#include "tests/numerics/fit_samples.h"

namespace {

using fitsamples::cross3;
using fitsamples::dot3;
using fitsamples::Frame;
using fitsamples::range;
using fitsamples::Samples;

// Distance of p from the line through q along the unit direction d.
double lineDistance(const double p[3], const double q[3], const double d[3]) {
    const double r[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const double t = dot3(r, d);
    double s = 0;
    for (int k = 0; k < 3; k++) s += (r[k] - t * d[k]) * (r[k] - t * d[k]);
    return std::sqrt(s);
}

void expectCylinderFrame(const PrimitiveDef& c) {
    const double* a[3] = {c.axis0, c.axis1, c.axis2};
    for (int r = 0; r < 3; r++) {
        for (int s = 0; s < 3; s++) EXPECT_NEAR(dot3(a[r], a[s]), r == s ? 1.0 : 0.0, 1e-9);
    }
    double x[3];
    cross3(c.axis0, c.axis2, x);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(x[k], c.axis1[k], 1e-9);
}

TEST(DefCylinder, TwoExactRingsAboutAVerticalAxis) {
    // 36 points on each of two circles of radius 5 about the axis through (1, 2, ·) along z, at
    // z = 0 and z = 10, with exact radial normals.
    const Frame up(0.0, 0.0);
    const double base[3] = {1, 2, 0};
    std::vector<double> angles;
    for (int i = 0; i < 36; i++) angles.push_back(10.0 * i);
    Samples s = fitsamples::cylinderPoints(base, up, 5.0, {0.0, 10.0}, angles);
    ASSERT_EQ(s.count(), 72);

    int defined = 0;
    PrimitiveDef cyl{};
    ASSERT_EQ(pntsDefCylinder(72, s.points.data(), s.normals.data(), &defined, &cyl), 0);
    EXPECT_EQ(defined, 1);
    EXPECT_NEAR(cyl.radius, 5.0, 1e-9);
    EXPECT_NEAR(std::fabs(cyl.axis0[2]), 1.0, 1e-12);
    const double z[3] = {0, 0, 1};
    EXPECT_NEAR(lineDistance(cyl.point, base, z), 0.0, 1e-9);
    expectCylinderFrame(cyl);

    ASSERT_EQ(pntsMapCylinder(72, s.points.data(), &cyl), 0);
    EXPECT_NEAR(cyl.hmax - cyl.hmin, 10.0, 1e-9);
    EXPECT_EQ(cyl.closed, 1);
    EXPECT_GT(cyl.angmax - cyl.angmin, 324.0);

    double eval[2];
    pntsEvalCylinder2(72, s.points.data(), s.normals.data(), cyl, eval);
    EXPECT_LT(eval[0], 1e-9);
    EXPECT_LT(eval[1], 1e-4);
}

struct CylinderCase {
    double tilt, turn;  // axis direction
    double base[3];
    double radius;
    double arc;    // degrees covered, starting at 40
    double sigma;  // point noise (normals get sigma / radius)
    // Tolerances: radius; 1 - |cos| of the axis angle; distance of point from the true axis.
    double tolRadius, tolAxis, tolPoint;
};

TEST(DefCylinder, RecoversTiltedCylindersExactAndNoisy) {
    const CylinderCase cases[] = {
        {0.7, 1.1, {-3, 4, 2}, 2.5, 360, 0, 1e-9, 1e-9, 1e-9},
        {1.3, -0.4, {10, 0, -5}, 12.0, 150, 0, 1e-8, 1e-9, 1e-8},
        {0.4, 2.5, {1, 1, 1}, 0.8, 270, 0, 1e-9, 1e-9, 1e-9},
        {0.7, 1.1, {-3, 4, 2}, 2.5, 360, 1e-4, 1e-4, 1e-9, 1e-4},
        {1.3, -0.4, {10, 0, -5}, 12.0, 150, 1e-3, 5e-3, 1e-9, 5e-3},
    };
    unsigned seed = 1;
    for (const CylinderCase& c : cases) {
        const Frame f(c.tilt, c.turn);
        const int steps = 24;
        const std::vector<double> angles = range(40.0, 40.0 + c.arc * (steps - 1) / steps, steps);
        Samples s = fitsamples::cylinderPoints(c.base, f, c.radius, range(-3, 5, 5), angles);
        if (c.sigma > 0) fitsamples::addNoise(&s, c.sigma, c.sigma / c.radius, seed++);
        int defined = 0;
        PrimitiveDef cyl{};
        ASSERT_EQ(pntsDefCylinder(s.count(), s.points.data(), s.normals.data(), &defined, &cyl), 0);
        EXPECT_EQ(defined, 1);
        EXPECT_NEAR(cyl.radius, c.radius, c.tolRadius) << c.arc << " " << c.sigma;
        EXPECT_NEAR(std::fabs(dot3(cyl.axis0, f.e[2])), 1.0, c.tolAxis);
        EXPECT_NEAR(lineDistance(cyl.point, c.base, f.e[2]), 0.0, c.tolPoint);
        expectCylinderFrame(cyl);

        ASSERT_EQ(pntsMapCylinder(s.count(), s.points.data(), &cyl), 0);
        EXPECT_NEAR(cyl.hmax - cyl.hmin, 8.0, 10 * c.sigma + 1e-6);
        const double span = c.arc * (steps - 1) / steps;
        EXPECT_NEAR(cyl.angmax - cyl.angmin, span, 0.1 + 1e-6);
        EXPECT_EQ(cyl.closed, span > 324 ? 1 : 0);
    }
}

TEST(DefCylinder, FlatStripGivesAHugeRadius) {
    // A 4 x 8 strip of a tilted plane with the plane's normal at every point: the cross-section
    // is a straight line.
    for (const Frame& f : {Frame(0.3, 0.2), Frame(1.2, -0.5), Frame(0.05, 0.0)}) {
        const double origin[3] = {1, 2, 3};
        Samples s;
        for (double u : range(-2, 2, 5)) {
            for (double v : range(0, 8, 9)) {
                double p[3];
                for (int k = 0; k < 3; k++) p[k] = origin[k] + u * f.e[0][k] + v * f.e[1][k];
                s.add(p, f.e[2]);
            }
        }
        int defined = 0;
        PrimitiveDef cyl{};
        ASSERT_EQ(pntsDefCylinder(s.count(), s.points.data(), s.normals.data(), &defined, &cyl), 0);
        EXPECT_EQ(defined, 1);
        EXPECT_EQ(cyl.radius, 1e10);
        // The axis lies in the strip's plane; the point is 1e10 away from it, across it.
        EXPECT_NEAR(dot3(cyl.axis0, f.e[2]), 0.0, 1e-12);
        const double d[3] = {cyl.point[0] - 1, cyl.point[1] - 2, cyl.point[2] - 3};
        EXPECT_NEAR(std::fabs(dot3(d, f.e[2])), 1e10, 1e-2);
    }
}

TEST(DefCylinder, NoPointsDefineNothing) {
    int defined = 1;
    PrimitiveDef cyl{};
    cyl.radius = 3;
    ASSERT_EQ(pntsDefCylinder(0, nullptr, nullptr, &defined, &cyl), 0);
    EXPECT_EQ(defined, 0);
    EXPECT_EQ(cyl.radius, 0.0);
    for (double v : cyl.point) EXPECT_EQ(v, 0.0);
}

TEST(DefCircle, RecoversExactAndNoisyCircles) {
    std::mt19937 gen(21);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (double sigma : {0.0, 1e-3}) {
        const double cx = 3, cy = -7, r = 4;
        std::vector<double> pts;
        for (double a : range(0.2, 2.6, 20)) {  // an arc of about 140 degrees
            pts.push_back(cx + r * std::cos(a) + sigma * noise(gen));
            pts.push_back(cy + r * std::sin(a) + sigma * noise(gen));
        }
        int defined = 0;
        double radius = 0, centre[2], coef[4];
        ASSERT_EQ(pntsDefCircle(20, pts.data(), &defined, &radius, centre, coef), 0);
        EXPECT_EQ(defined, 1);
        const double tol = sigma > 0 ? 1e-2 : 1e-9;
        EXPECT_NEAR(radius, r, tol);
        EXPECT_NEAR(centre[0], cx, tol);
        EXPECT_NEAR(centre[1], cy, tol);
        // Scaled so that B² + C² - 4AD = 1, and then radius = 1 / (2|A|).
        EXPECT_NEAR(coef[1] * coef[1] + coef[2] * coef[2] - 4 * coef[0] * coef[3], 1.0, 1e-9);
        EXPECT_NEAR(radius, 1 / (2 * std::fabs(coef[0])), 1e-9);
    }
}

TEST(DefCircle, CollinearPointsGiveAHugeCircleTouchingTheLine) {
    // Points on the line through (1, 2) along (3, 4)/5.
    std::vector<double> pts;
    for (double t : range(-5, 5, 11)) {
        pts.push_back(1 + 0.6 * t);
        pts.push_back(2 + 0.8 * t);
    }
    int defined = 0;
    double radius = 0, centre[2], coef[4];
    ASSERT_EQ(pntsDefCircle(11, pts.data(), &defined, &radius, centre, coef), 0);
    EXPECT_EQ(defined, 1);
    EXPECT_EQ(radius, 1e10);
    // From the points' mean (1, 2), 1e10 along the line's normal ±(-0.8, 0.6).
    const double dx = centre[0] - 1, dy = centre[1] - 2;
    EXPECT_NEAR(std::fabs(dx * 0.6 + dy * 0.8), 0.0, 1e-3);
    EXPECT_NEAR(std::hypot(dx, dy), 1e10, 1e-2);
}

TEST(DefCircle, NeverReportsANotANumberAsACircle) {
    // Too few points leave the eigen problem degenerate: whatever comes out is either no circle
    // or a finite one.
    const double pts[4] = {1, 2, 4, 6};
    for (int n : {0, 1, 2}) {
        int defined = -1;
        double radius = -1, centre[2] = {-1, -1}, coef[4];
        ASSERT_EQ(pntsDefCircle(n, pts, &defined, &radius, centre, coef), 0);
        if (defined == 1) {
            EXPECT_TRUE(std::isfinite(radius));
            EXPECT_GT(radius, 0);
            EXPECT_TRUE(std::isfinite(centre[0]) && std::isfinite(centre[1]));
        } else {
            EXPECT_EQ(defined, 0);
            EXPECT_EQ(radius, 0.0);
            EXPECT_EQ(centre[0], 0.0);
        }
    }
}

// A cylinder about z through the origin with axis1 = x and axis2 = -y (axis1 = axis0 × axis2).
PrimitiveDef zCylinder() {
    PrimitiveDef c{};
    c.axis0[2] = 1;
    c.axis1[0] = 1;
    c.axis2[1] = -1;
    c.radius = 1;
    return c;
}

// Points at the given angles (degrees) about zCylinder, measured from axis1 towards axis2.
std::vector<double> pointsAtAngles(const std::vector<double>& deg) {
    std::vector<double> pts;
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < deg.size(); i++) {
        const double a = deg[i] * pi / 180;
        pts.insert(pts.end(), {std::cos(a), -std::sin(a), static_cast<double>(i)});
    }
    return pts;
}

TEST(MapCylinder, AnglesAroundZeroGiveANarrowRange) {
    PrimitiveDef c = zCylinder();
    const std::vector<double> pts = pointsAtAngles({350, 355, 0, 5, 10});
    ASSERT_EQ(pntsMapCylinder(5, pts.data(), &c), 0);
    EXPECT_NEAR(c.angmin, -10, 1e-9);
    EXPECT_NEAR(c.angmax, 10, 1e-9);
    EXPECT_EQ(c.closed, 0);
    EXPECT_EQ(c.hmin, 0);
    EXPECT_EQ(c.hmax, 4);
}

TEST(MapCylinder, ClosedOnlyAboveThreeHundredTwentyFourDegrees) {
    struct Case {
        double span;
        int closed;
    };
    for (const Case& k : {Case{323.5, 0}, Case{324.5, 1}, Case{350, 1}, Case{180, 0}}) {
        PrimitiveDef c = zCylinder();
        const std::vector<double> pts = pointsAtAngles(range(0, k.span, 200));
        ASSERT_EQ(pntsMapCylinder(200, pts.data(), &c), 0);
        EXPECT_EQ(c.closed, k.closed) << k.span;
        EXPECT_NEAR(c.angmax - c.angmin, k.span, 1e-9);
    }
}

TEST(MapCylinder, PointOnTheAxisHasAngleZero) {
    PrimitiveDef c = zCylinder();
    const double pts[6] = {0, 0, 3, std::cos(0.5), -std::sin(0.5), -1};
    ASSERT_EQ(pntsMapCylinder(2, pts, &c), 0);
    EXPECT_NEAR(c.angmin, 0, 1e-12);
    EXPECT_NEAR(c.angmax, 0.5 * 180 / std::acos(-1.0), 1e-9);
    EXPECT_EQ(c.hmin, -1);
    EXPECT_EQ(c.hmax, 3);
}

}  // namespace

// Exact points of many random cylinders: every fit is defined and recovers its cylinder. Fits
// whose eigenvalue estimate is exact (the shifted matrix singular to the solver) are among them.
TEST(DefCylinder, EveryRandomExactCylinderIsRecovered) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int undefined = 0;
    for (int trial = 0; trial < 400; trial++) {
        const Frame f(3.0 * unit(gen), 6.0 * unit(gen));
        const double base[3] = {20 * unit(gen) - 10, 20 * unit(gen) - 10, 20 * unit(gen) - 10};
        const double radius = 0.5 + 20 * unit(gen);
        Samples s = fitsamples::cylinderPoints(base, f, radius, range(-4, 4, 4), range(0, 300, 16));
        int defined = 0;
        PrimitiveDef cyl{};
        ASSERT_EQ(pntsDefCylinder(s.count(), s.points.data(), s.normals.data(), &defined, &cyl), 0);
        if (defined != 1) {
            undefined++;
            continue;
        }
        EXPECT_NEAR(cyl.radius, radius, 1e-6 * radius) << trial;
        EXPECT_NEAR(std::fabs(dot3(cyl.axis0, f.e[2])), 1.0, 1e-9) << trial;
    }
    EXPECT_EQ(undefined, 0);
}
