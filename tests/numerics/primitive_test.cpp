#include "numerics/primitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/numerics/fit_samples.h"

namespace {

using fitsamples::cross3;
using fitsamples::dot3;
using fitsamples::Frame;
using fitsamples::Samples;

void expectRightHanded(const PrimitiveDef& p) {
    const double* a[3] = {p.axis0, p.axis1, p.axis2};
    for (int r = 0; r < 3; r++) {
        for (int s = 0; s < 3; s++) EXPECT_NEAR(dot3(a[r], a[s]), r == s ? 1.0 : 0.0, 1e-12);
    }
    double z[3];
    cross3(p.axis0, p.axis1, z);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(z[k], p.axis2[k], 1e-12);
}

// n points on the plane through origin with frame f, spread 10 x 4 in the plane, each with the
// plane normal f.e[2] (tilted a little per point when tilt > 0, always on the same side).
Samples planePoints(const double origin[3], const Frame& f, int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    Samples s;
    for (int i = 0; i < n; i++) {
        const double u = 10 * uni(gen);
        const double v = 4 * uni(gen);
        double p[3];
        for (int k = 0; k < 3; k++) p[k] = origin[k] + u * f.e[0][k] + v * f.e[1][k];
        s.add(p, f.e[2]);
    }
    return s;
}

// A symmetric 5 x 3 grid (spread 10 : 4) on the plane: its scatter's axes are exactly f's.
Samples planeGrid(const double origin[3], const Frame& f) {
    Samples s;
    for (double u : {-10.0, -5.0, 0.0, 5.0, 10.0}) {
        for (double v : {-4.0, 0.0, 4.0}) {
            double p[3];
            for (int k = 0; k < 3; k++) p[k] = origin[k] + u * f.e[0][k] + v * f.e[1][k];
            s.add(p, f.e[2]);
        }
    }
    return s;
}

const double kOrigin[3] = {3, -1, 2};

TEST(DefPlane, RecoversAKnownPlaneWithNormalsOnItsSide) {
    const Frame f(0.7, 2.1);
    Samples s = planeGrid(kOrigin, f);
    int defined = 0;
    PrimitiveDef plane{};
    plane.umin = plane.error = 9;
    ASSERT_EQ(pntsDefPlane(s.count(), s.points.data(), s.normals.data(), &defined, &plane), 0);
    EXPECT_EQ(defined, 1);
    EXPECT_NEAR(dot3(plane.axis2, f.e[2]), 1.0, 1e-12);
    expectRightHanded(plane);
    // Origin: the centroid of the points; axis0 the direction of largest spread.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(plane.point[k], kOrigin[k], 1e-12);
    EXPECT_NEAR(std::fabs(dot3(plane.axis0, f.e[0])), 1.0, 1e-12);
    EXPECT_EQ(plane.umin, 0.0);
    EXPECT_EQ(plane.error, 0.0);
}

TEST(DefPlane, NoisyPointsGiveTheNormalWithinNoise) {
    const Frame f(1.2, -0.4);
    Samples s = planePoints(kOrigin, f, 60, 2);
    fitsamples::addNoise(&s, 1e-3, 0.05, 3);
    int defined = 0;
    PrimitiveDef plane{};
    ASSERT_EQ(pntsDefPlane(s.count(), s.points.data(), s.normals.data(), &defined, &plane), 0);
    EXPECT_EQ(defined, 1);
    // Noise 1e-3 over a 20 x 8 patch tilts the normal by well under 1e-3 radians.
    EXPECT_GT(dot3(plane.axis2, f.e[2]), std::cos(1e-3));
    double dist[2];
    pntsEvalPlane2(s.count(), s.points.data(), s.normals.data(), plane, dist);
    EXPECT_LT(dist[0], 2e-3);
}

TEST(DefPlane, NegatedNormalsNegateAxis2AndAxis1Only) {
    const Frame f(0.3, 0.9);
    Samples s = planePoints(kOrigin, f, 40, 4);
    int defined = 0;
    PrimitiveDef up{};
    ASSERT_EQ(pntsDefPlane(s.count(), s.points.data(), s.normals.data(), &defined, &up), 0);
    for (double& v : s.normals) v = -v;
    PrimitiveDef down{};
    ASSERT_EQ(pntsDefPlane(s.count(), s.points.data(), s.normals.data(), &defined, &down), 0);
    EXPECT_EQ(defined, 1);
    EXPECT_NEAR(dot3(down.axis2, f.e[2]), -1.0, 1e-12);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(down.axis0[k], up.axis0[k], 1e-12);
        EXPECT_NEAR(down.axis1[k], -up.axis1[k], 1e-12);
        EXPECT_NEAR(down.axis2[k], -up.axis2[k], 1e-12);
    }
    expectRightHanded(down);
}

TEST(DefPlane, LargeSetsTakeTheOriginFromTheSample) {
    // 200 points: every fourth (200 / 64 + 1) is used; the centroid of those differs from that
    // of all.
    const Frame f(0.5, 0.5);
    Samples s = planePoints(kOrigin, f, 200, 6);
    int defined = 0;
    PrimitiveDef plane{};
    ASSERT_EQ(pntsDefPlane(s.count(), s.points.data(), s.normals.data(), &defined, &plane), 0);
    double sampled[3] = {0, 0, 0}, all[3] = {0, 0, 0};
    int used = 0;
    for (int i = 0; i < 200; i++) {
        for (int k = 0; k < 3; k++) all[k] += s.points[3 * i + k] / 200;
    }
    for (int i = 0; i < 200; i += 4, used++) {
        for (int k = 0; k < 3; k++) sampled[k] += s.points[3 * i + k];
    }
    double gap = 0;
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(plane.point[k], sampled[k] / used, 1e-12);
        gap += std::fabs(all[k] - sampled[k] / used);
    }
    EXPECT_GT(gap, 1e-3);
}

TEST(DefPlane, NoPointsReportTheAxisStatus) {
    int defined = 1;
    PrimitiveDef plane{};
    EXPECT_EQ(pntsDefPlane(0, nullptr, nullptr, &defined, &plane), 1);
    EXPECT_EQ(defined, 0);
}

TEST(MapLocalPlane, GivesTheRangesAlongTheFirstTwoAxes) {
    const Frame f(0.4, 1.0);
    const double uv[4][2] = {{-2, 1}, {5, -3}, {1, 4}, {0, 0}};
    std::vector<double> pts;
    for (const auto& q : uv) {
        for (int k = 0; k < 3; k++) {
            // Height along the third axis does not matter.
            pts.push_back(kOrigin[k] + q[0] * f.e[0][k] + q[1] * f.e[1][k] + 7 * f.e[2][k]);
        }
    }
    double ur[2], vr[2];
    EXPECT_EQ(pntsMapLocalPlane(4, pts.data(), kOrigin, f.e[0], f.e[1], f.e[2], ur, vr), 0);
    EXPECT_NEAR(ur[0], -2, 1e-12);
    EXPECT_NEAR(ur[1], 5, 1e-12);
    EXPECT_NEAR(vr[0], -3, 1e-12);
    EXPECT_NEAR(vr[1], 4, 1e-12);

    EXPECT_EQ(pntsMapLocalPlane(0, pts.data(), kOrigin, f.e[0], f.e[1], f.e[2], ur, vr), 0);
    EXPECT_EQ(ur[0], 1e100);
    EXPECT_EQ(ur[1], -1e100);
    EXPECT_EQ(vr[0], 1e100);
    EXPECT_EQ(vr[1], -1e100);
}

// A point with its normal turned by the angle deg (degrees) from the direction dir towards the
// perpendicular side, optionally reversed.
void turned(const double dir[3], const double side[3], double deg, bool reverse, double out[3]) {
    const double a = deg * std::acos(-1.0) / 180.0;
    for (int k = 0; k < 3; k++) {
        out[k] = std::cos(a) * dir[k] + std::sin(a) * side[k];
        if (reverse) out[k] = -out[k];
    }
}

TEST(EvalPlane2, MeasuresMeanDistanceAndMeanAngle) {
    const Frame f(0.8, -1.3);
    PrimitiveDef plane{};
    for (int k = 0; k < 3; k++) {
        plane.axis0[k] = f.e[0][k];
        plane.axis1[k] = f.e[1][k];
        plane.axis2[k] = f.e[2][k];
        plane.point[k] = kOrigin[k];
    }
    // Heights 0.1, -0.3, 0.2, 0: mean distance 0.15. Angles 30, 60 (reversed normal), 0 and
    // exactly opposite (0): mean 22.5.
    const double heights[4] = {0.1, -0.3, 0.2, 0};
    const double angles[4] = {30, 60, 0, 0};
    const bool reverse[4] = {false, true, false, true};
    std::vector<double> pts, nrm;
    for (int i = 0; i < 4; i++) {
        double n[3];
        turned(f.e[2], f.e[0], angles[i], reverse[i], n);
        for (int k = 0; k < 3; k++) {
            pts.push_back(kOrigin[k] + i * f.e[0][k] - 2 * i * f.e[1][k] + heights[i] * f.e[2][k]);
            nrm.push_back(n[k]);
        }
    }
    double result[2];
    EXPECT_EQ(pntsEvalPlane2(4, pts.data(), nrm.data(), plane, result), 0);
    EXPECT_NEAR(result[0], 0.15, 1e-12);
    // acos is steep near 1: a cosine one rounding step below 1 already counts 1e-6 degrees.
    EXPECT_NEAR(result[1], 22.5, 2e-6);
}

TEST(EvalCylinder2, MeasuresRadialErrorAndCountsAxisPointsAsNinetyDegrees) {
    // Cylinder of radius 2 about the line through (1, 1, 0) along z.
    PrimitiveDef cyl{};
    const double axis[3] = {0, 0, 1};
    for (int k = 0; k < 3; k++) cyl.axis0[k] = axis[k];
    cyl.axis1[0] = 1;
    cyl.axis2[1] = -1;
    cyl.point[0] = cyl.point[1] = 1;
    cyl.radius = 2;
    // On the surface with the radial normal; 0.5 outside with a normal 45 degrees off; on the
    // axis (distance error = radius, 90 degrees).
    const double h = std::sqrt(0.5);
    const double pts[9] = {3, 1, 5, 1, -1.5, -4, 1, 1, 2};
    const double nrm[9] = {1, 0, 0, 0, -h, h, 1, 0, 0};
    double result[2];
    EXPECT_EQ(pntsEvalCylinder2(3, pts, nrm, cyl, result), 0);
    EXPECT_NEAR(result[0], (0 + 0.5 + 2) / 3.0, 1e-12);
    EXPECT_NEAR(result[1], (0 + 45 + 90) / 3.0, 1e-9);
}

TEST(EvalSphere2, MeasuresRadialErrorAndAngle) {
    PrimitiveDef sph{};
    sph.point[0] = 1;
    sph.point[1] = 2;
    sph.point[2] = 3;
    sph.radius = 4;
    // Inside by 1 with the inward normal (0 degrees); outside by 2 with a normal 60 degrees off;
    // at the centre (distance 4, 90 degrees).
    const double s = std::sqrt(3.0) / 2;
    const double pts[9] = {1, 2, 6, 7, 2, 3, 1, 2, 3};
    const double nrm[9] = {0, 0, -1, 0.5, s, 0, 0, 1, 0};
    double result[2];
    EXPECT_EQ(pntsEvalSphere2(3, pts, nrm, sph, result), 0);
    EXPECT_NEAR(result[0], (1 + 2 + 4) / 3.0, 1e-12);
    EXPECT_NEAR(result[1], (0 + 60 + 90) / 3.0, 1e-9);
}

TEST(EvalPrimitive, NoPointsGiveZeros) {
    PrimitiveDef p{};
    double result[2] = {5, 5};
    EXPECT_EQ(pntsEvalSphere2(0, nullptr, nullptr, p, result), 0);
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(result[1], 0);
}

}  // namespace
