/*
 * Tests the builders of primitive B-spline surfaces (a general plane, a flat parametric net,
 * partial cylinders and cones) and the mapping of point sets to cylinder or cone coordinates.
 * Local helpers build a PrimitiveDef from a frame, an origin and a radius, and place points at
 * given angles about the x axis. Each built surface is evaluated with cagdEvalBsf and checked
 * against the shape it must lie on and against its counts and breakpoints. The tests also check
 * the status codes and cleared outputs for empty, reversed or degenerate ranges.
 */
#include "bspline/primsurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "tests/bspline/reference.h"

using bsplinetest::expectPoint;

namespace {

const double kPi = 3.14159265358979323846;

// Copies three axes and a point into a zero-initialised PrimitiveDef, so every field not set here,
// hmin included, stays 0.
PrimitiveDef frameDef(const double a0[3], const double a1[3], const double a2[3],
                      const double point[3], double radius) {
    PrimitiveDef d{};
    for (int k = 0; k < 3; k++) {
        d.axis0[k] = a0[k];
        d.axis1[k] = a1[k];
        d.axis2[k] = a2[k];
        d.point[k] = point[k];
    }
    d.radius = radius;
    return d;
}

// A world-aligned frame at the origin: axis0 is x, so heights run along x and angles turn in the
// y-z plane.
PrimitiveDef unitCylinder(double r) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, o[3] = {0, 0, 0};
    return frameDef(x, y, z, o, r);
}

}  // namespace

TEST(GeneralPlane, IsOriginPlusLocalCoordinatesEvenOutsideItsBox) {
    const double o[3] = {1, 2, 3};
    // The rows make axis0 = y and axis1 = z, so the plane point is o + u*y + v*z = (1, 2 + u, 3 +
    // v).
    const double axis[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    const double ur[2] = {-1, 2}, vr[2] = {0, 4};
    int made = -1;
    Bsf s;
    ASSERT_EQ(cagdCreGeneralPlane(o, axis, ur, vr, &made, &s), 0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(s.mu, 1);
    EXPECT_EQ(s.mv, 1);
    // The plane has degree 1 both ways and no weights, so it is polynomial and extrapolates
    // linearly past ur and vr, as the samples at -3 and 5 show.
    EXPECT_EQ(s.nwgtu * s.nwgtv, 0);
    for (double u : {-3.0, -1.0, 0.25, 2.0, 5.0}) {
        for (double v : {-2.0, 0.0, 1.5, 4.0, 6.5}) {
            const double uv[2] = {u, v};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
            expectPoint(p, 1.0, 2.0 + u, 3.0 + v, 1e-12);
        }
    }
}

TEST(GeneralPlane, RefusesAZeroWidthExtent) {
    const double o[3] = {0, 0, 0};
    const double axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    struct Case {
        double ur[2], vr[2];
        int want;
    };
    // An empty or reversed u extent gives status 2; an empty v extent gives status 4.
    const Case cases[] = {{{1, 1}, {0, 1}, 2}, {{2, 1}, {0, 1}, 2}, {{0, 1}, {3, 3}, 4}};
    for (const Case& c : cases) {
        int made = -1;
        Bsf s;
        EXPECT_EQ(cagdCreGeneralPlane(o, axis, c.ur, c.vr, &made, &s), c.want);
        // On failure made is set to 0 and the surface keeps mu 0.
        EXPECT_EQ(made, 0);
        EXPECT_EQ(s.mu, 0);
    }
}

TEST(ParaBsf, IsAFlatEvenlySpacedNetOverTheRectangle) {
    const double ur[2] = {1, 3}, vr[2] = {-1, 1};
    Bsf s;
    ASSERT_EQ(cagdCreParaBsf(3, 1, 2, ur, 2, 1, 3, vr, &s), 0);
    EXPECT_EQ(s.ncpu, 3 + 1 * 2 + 1);
    EXPECT_EQ(s.ncpv, 2 + 2 * 1 + 1);
    EXPECT_EQ(s.nknotu, s.ncpu + 4);
    EXPECT_DOUBLE_EQ(s.brku[1], 2.0);
    // Second control point in u at one fifth of the width.
    EXPECT_DOUBLE_EQ(s.cp[3], 1.0 + 2.0 / 5.0);
    for (double u : {1.0, 1.7, 3.0}) {
        for (double v : {-1.0, 0.2, 1.0}) {
            const double uv[2] = {u, v};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
            // The net has z = 0 throughout, so every point lies exactly in the plane.
            EXPECT_EQ(p[2], 0.0);
        }
    }
    const double corner[2] = {3, 1};
    double p[3];
    cagdEvalBsf(s, corner, p);
    expectPoint(p, 3, 1, 0, 1e-12);
    EXPECT_EQ(cagdCreParaBsf(3, 3, 1, ur, 2, 1, 1, vr, &s), 1);
}

TEST(PartialCylinder, QuarterPatchLiesOnTheCylinder) {
    const PrimitiveDef cyl = unitCylinder(2.0);
    const double h[2] = {0, 10}, a[2] = {0, 90};
    int made = -1;
    Bsf s;
    ASSERT_EQ(cagdCrePartialCylinder(cyl, h, a, &made, &s), 0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(s.mu, 1);
    // The surface is linear along the height and uses rational quadratic arcs around it; both
    // directions carry weights.
    EXPECT_EQ(s.mv, 2);
    EXPECT_EQ(s.ncpu, 2);
    // 90 degrees take two arcs of at most 60 degrees each.
    EXPECT_EQ(s.ncpv, 5);
    EXPECT_EQ(s.nwgtu, 2);
    EXPECT_EQ(s.nwgtv, 5);
    // The height parameter is centred: [0, 10] becomes u in [-5, 5], which is why p[0] = u + 5
    // below.
    EXPECT_NEAR(s.brku[0], -5.0, 1e-15);
    EXPECT_NEAR(s.brku[1], 5.0, 1e-15);
    // The angle parameter is arc length at radius 2: 2 * π/2 = π, centred as [-π/2, π/2].
    EXPECT_NEAR(s.brkv[0], -kPi / 2, 1e-14);
    EXPECT_NEAR(s.brkv[s.nsgmv], kPi / 2, 1e-14);
    const double mid[2] = {0, 0};
    double p[3];
    ASSERT_EQ(cagdEvalBsf(s, mid, p), 0);
    // The parameter centre (0, 0) is mid-height 5 at 45°: (5, 2cos45°, 2sin45°) = (5, √2, √2).
    expectPoint(p, 5.0, std::sqrt(2.0), std::sqrt(2.0), 1e-12);
    for (int i = 0; i < 7; i++) {
        for (int j = 0; j < 7; j++) {
            const double uv[2] = {-5.0 + 10.0 * i / 6, -kPi / 2 + kPi * j / 6};
            ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
            EXPECT_NEAR(std::hypot(p[1], p[2]), 2.0, 1e-12);
            EXPECT_NEAR(p[0], uv[0] + 5.0, 1e-12);
            EXPECT_GE(p[1], -1e-12);
            EXPECT_GE(p[2], -1e-12);
        }
    }
}

TEST(PartialCylinder, ArcCountFollowsTheAngleSpan) {
    const PrimitiveDef cyl = unitCylinder(1.0);
    const double h[2] = {0, 1};
    struct Case {
        double span;
        int ncpv;
    };
    // One arc covers at most 60°. So 60° gives 1 arc (3 points), just over 60° and 120° give 2
    // arcs (5 points), and 360° gives 6 arcs (2 * 6 + 1 = 13 points).
    for (const Case& c : {Case{60.0, 3}, Case{60.001, 5}, Case{120.0, 5}, Case{360.0, 13}}) {
        const double a[2] = {10.0, 10.0 + c.span};
        int made = 0;
        Bsf s;
        ASSERT_EQ(cagdCrePartialCylinder(cyl, h, a, &made, &s), 0) << c.span;
        EXPECT_EQ(s.ncpv, c.ncpv) << c.span;
        if (c.span == 360.0) {
            // With two points per row in u, index 3 * 2 * 12 is point 24, the first point of the
            // last angle row. A full circle must close on its first point.
            for (int k = 0; k < 3; k++) EXPECT_NEAR(s.cp[k], s.cp[3 * 2 * 12 + k], 1e-12);
        }
    }
}

TEST(PartialCylinder, TiltedFrameStaysOnTheCylinder) {
    const double c = std::sqrt(0.5);
    const double ax[3] = {c, c, 0}, y[3] = {0, 0, 1}, z[3] = {c, -c, 0}, o[3] = {1, -2, 3};
    // axis0 is the tilted direction (c, c, 0); the check below measures the distance from the line
    // through o along it.
    const PrimitiveDef cyl = frameDef(ax, y, z, o, 0.75);
    const double h[2] = {-2, 5}, a[2] = {-30, 200};
    int made = 0;
    Bsf s;
    ASSERT_EQ(cagdCrePartialCylinder(cyl, h, a, &made, &s), 0);
    for (int i = 0; i <= 8; i++) {
        for (int j = 0; j <= 8; j++) {
            const double uv[2] = {s.brku[0] + (s.brku[1] - s.brku[0]) * i / 8,
                                  s.brkv[0] + (s.brkv[s.nsgmv] - s.brkv[0]) * j / 8};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
            const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
            const double along = d[0] * ax[0] + d[1] * ax[1] + d[2] * ax[2];
            // Squared distance to the axis: |d|² minus the squared component along the unit axis.
            const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - along * along;
            EXPECT_NEAR(std::sqrt(r2), 0.75, 1e-12);
        }
    }
}

TEST(PartialCone, RadiusGrowsWithTheHeightFromTheApex) {
    PrimitiveDef cone = unitCylinder(0.0);
    cone.hmin = 30.0;  // the half-angle
    const double h[2] = {1, 4}, a[2] = {0, 150};
    int made = 0;
    Bsf s;
    ASSERT_EQ(cagdCrePartialCone(cone, h, a, &made, &s), 0);
    EXPECT_EQ(made, 1);
    const double t = std::tan(30.0 * kPi / 180.0);
    // Arc length at mid-height 2.5: tan30° * 2.5 * (150° in radians), about 0.5774 * 2.5 * 2.618 =
    // 3.779.
    const double L = t * 2.5 * 150.0 * kPi / 180.0;
    EXPECT_NEAR(s.brkv[s.nsgmv] - s.brkv[0], L, 1e-12);
    for (int i = 0; i <= 5; i++) {
        for (int j = 0; j <= 5; j++) {
            // The height parameter is centred on the range, so [1, 4] becomes [-1.5, 1.5].
            const double uv[2] = {-1.5 + 3.0 * i / 5, -L / 2 + L * j / 5};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
            // The apex is at the origin and the radius is x * tan(half-angle), so x from 1 to 4
            // gives a radius from about 0.577 to 2.309.
            EXPECT_NEAR(std::hypot(p[1], p[2]), p[0] * t, 1e-12);
        }
    }
}

TEST(PartialCylinder, RefusesDegenerateRanges) {
    struct Case {
        double r, h0, h1, a0, a1;
        int want;
    };
    // Status 11 is for an angle span that is empty, reversed or over 360°. Status 12 is for radius
    // 0 or 1e-11. Status 13 is for an empty or reversed height range.
    const Case cases[] = {
        {1, 0, 1, 90, 0, 11},  {1, 0, 1, 0, 0, 11},  {1, 0, 1, -100, -160, 11},
        {1, 0, 1, 0, 361, 11}, {0, 0, 1, 0, 90, 12}, {1e-11, 0, 1, 0, 90, 12},
        {1, 2, 2, 0, 90, 13},  {1, 3, 2, 0, 90, 13},
    };
    for (const Case& c : cases) {
        const PrimitiveDef cyl = unitCylinder(c.r);
        const double h[2] = {c.h0, c.h1}, a[2] = {c.a0, c.a1};
        int made = -1;
        Bsf s;
        EXPECT_EQ(cagdCrePartialCylinder(cyl, h, a, &made, &s), c.want) << c.a0 << " " << c.a1;
        EXPECT_EQ(made, 0);
        EXPECT_EQ(s.mu, 0);
    }
    // A cone whose mid-height is 0 has no arc length.
    PrimitiveDef cone = unitCylinder(0.0);
    cone.hmin = 20.0;
    const double h[2] = {-1, 1}, a[2] = {0, 90};
    int made = -1;
    Bsf s;
    // The cone gets the same status 12 as a zero-radius cylinder.
    EXPECT_EQ(cagdCrePartialCone(cone, h, a, &made, &s), 12);
    EXPECT_EQ(made, 0);
}

namespace {

// Points at the given angles (degrees) about the x axis, radius 2, heights spread.
std::vector<double> pointsAtAngles(const std::vector<double>& deg) {
    // Point i sits at height -1 + 0.5i along x and at radius 2 in the y-z plane.
    std::vector<double> p;
    for (size_t i = 0; i < deg.size(); i++) {
        const double t = deg[i] * kPi / 180.0;
        p.insert(p.end(), {-1.0 + 0.5 * double(i), 2.0 * std::cos(t), 2.0 * std::sin(t)});
    }
    return p;
}

}  // namespace

TEST(MapLocalCylinder, ClosedFlagAndRanges) {
    const double o[3] = {0, 0, 0};
    const double axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<double> full;
    for (int k = 0; k < 12; k++) full.push_back(30.0 * k);
    std::vector<double> p = pointsAtAngles(full);
    double hr[2], ar[2];
    int closed = -1;
    ASSERT_EQ(pntsMapLocalCylinder(12, p.data(), o, axis, hr, &closed, ar), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_DOUBLE_EQ(hr[0], -1.0);
    EXPECT_DOUBLE_EQ(hr[1], 4.5);
    EXPECT_NEAR(ar[1] - ar[0], 330.0, 1e-9);

    // Every 36 degrees: the angles spread over exactly 324 degrees.
    std::vector<double> tenth;
    for (int k = 0; k < 10; k++) tenth.push_back(36.0 * k);
    p = pointsAtAngles(tenth);
    ASSERT_EQ(pntsMapLocalCone(10, p.data(), o, axis, hr, &closed, ar), 0);
    // The largest gap between angles is 36° here and 35.5° in the next case; closed changes from 0
    // to 1 between these two.
    EXPECT_EQ(closed, 0);
    EXPECT_NEAR(ar[0], 0.0, 1e-9);
    EXPECT_NEAR(ar[1], 324.0, 1e-9);
    // Every 30 degrees up to 300, then 324.5: a spread of 324.5 degrees.
    std::vector<double> wider;
    for (int k = 0; k <= 10; k++) wider.push_back(30.0 * k);
    wider.push_back(324.5);
    p = pointsAtAngles(wider);
    ASSERT_EQ(pntsMapLocalCone(12, p.data(), o, axis, hr, &closed, ar), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_NEAR(ar[1] - ar[0], 324.5, 1e-9);

    // A small range across 0 degrees is found as such.
    p = pointsAtAngles({350.0, 10.0});
    ASSERT_EQ(pntsMapLocalCylinder(2, p.data(), o, axis, hr, &closed, ar), 0);
    EXPECT_NEAR(ar[1] - ar[0], 20.0, 1e-9);
    // ar[0] may come back as -10 or as 350. Adding 720 before fmod brings both to 350, which is
    // the 20° range wrapping through 0 rather than the 340° one.
    EXPECT_NEAR(std::fmod(ar[0] + 720.0, 360.0), 350.0, 1e-9);
}

TEST(MapLocalCylinder, PointsOnTheAxisHaveAngleZero) {
    const double o[3] = {0, 0, 0};
    const double axis[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<double> p = {0, 0, 1, 0, 0, 3, 0, 0, -2};
    double hr[2], ar[2];
    int closed = -1;
    // axis0 is z, so all the points lie on the axis, at heights 1, 3 and -2.
    ASSERT_EQ(pntsMapLocalCylinder(3, p.data(), o, axis, hr, &closed, ar), 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(hr[0], -2.0);
    EXPECT_EQ(hr[1], 3.0);
    // Zero distance from the axis gives angle 0, and with a single angle the set is not closed.
    EXPECT_NEAR(ar[0], 0.0, 1e-12);
    EXPECT_NEAR(ar[1], 0.0, 1e-12);
}
