/*
 * Checks the sphere fit pntsDefSphere, the mapping pntsMapSphere and their helpers against points
 * and normals sampled from known spheres by the fitsamples helpers. Each test first fits a
 * PrimitiveDef from the samples. It then checks the fitted centre and radius, or that the three
 * axes form a right-handed orthonormal frame, or the polar and longitude ranges that pntsMapSphere
 * writes into the fitted record. The edge cases are points in one plane, normals that sum to zero,
 * a point at the centre, and too few points to fix a sphere.
 */
#include "numerics/sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/axes.h"
#include "numerics/primitive.h"
#include "tests/numerics/fit_samples.h"

namespace {

using fitsamples::cross3;
using fitsamples::dot3;
using fitsamples::Frame;
using fitsamples::range;
using fitsamples::Samples;

// Passes when the three axes are pairwise perpendicular unit vectors, with each dot product 1 on
// the diagonal and 0 off it to 1e-12. It also requires axis0 × axis1 to give axis2, so the frame
// is right-handed rather than mirrored.
void expectRightHanded(const PrimitiveDef& p) {
    const double* a[3] = {p.axis0, p.axis1, p.axis2};
    for (int r = 0; r < 3; r++) {
        for (int s = 0; s < 3; s++) EXPECT_NEAR(dot3(a[r], a[s]), r == s ? 1.0 : 0.0, 1e-12);
    }
    double z[3];
    cross3(p.axis0, p.axis1, z);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(z[k], p.axis2[k], 1e-12);
}

struct SphereCase {
    double centre[3];
    double radius;
    double polmax;  // the points cover polar angles 0 to polmax about the frame's pole
    // Degrees of longitude covered; 360 means a full turn.
    double lonspan;
    // Noise amount handed to addNoise; 0 leaves the samples exact, and it also bounds the fit
    // error checked at the end.
    double sigma;
    // Tolerance for both the radius and each centre coordinate.
    double tol;
};

TEST(DefSphere, RecoversCentreAndRadiusExactAndNoisy) {
    const SphereCase cases[] = {
        {{1, -2, 3}, 4, 180, 360, 0, 1e-9},   // the whole sphere
        {{1, -2, 3}, 4, 90, 360, 0, 1e-9},    // a hemisphere
        {{-20, 5, 7}, 15, 40, 360, 0, 1e-9},  // a cap
        {{0, 0, 0}, 0.5, 120, 90, 0, 1e-9},   // a patch
        {{1, -2, 3}, 4, 180, 360, 1e-4, 1e-4},
        {{-20, 5, 7}, 15, 40, 360, 1e-3, 5e-3},  // a narrow cap amplifies the noise
    };
    // Increased after each noisy case, so every noisy case gets its own noise yet every run
    // repeats it.
    unsigned seed = 7;
    for (const SphereCase& c : cases) {
        const Frame f(0.9, -2.2);
        // A full turn stops at 345 with 24 values so that longitude 0 is not sampled again as 360;
        // a partial span takes 10 values from 0 to its end.
        const std::vector<double> lon =
            range(0, c.lonspan == 360 ? 345 : c.lonspan, c.lonspan == 360 ? 24 : 10);
        // Eight polar angles from 5 up to polmax, taken at each of the longitudes.
        Samples s = fitsamples::spherePoints(c.centre, f, c.radius, range(5, c.polmax, 8), lon);
        // The second amount is sigma divided by the radius, so it shrinks as the sphere grows.
        if (c.sigma > 0) fitsamples::addNoise(&s, c.sigma, c.sigma / c.radius, seed++);
        int defined = 0;
        PrimitiveDef sph{};
        // A zero return is success, and defined set to 1 says a sphere was found.
        ASSERT_EQ(pntsDefSphere(s.count(), s.points.data(), s.normals.data(), &defined, &sph), 0);
        EXPECT_EQ(defined, 1);
        EXPECT_NEAR(sph.radius, c.radius, c.tol) << c.polmax << " " << c.sigma;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(sph.point[k], c.centre[k], c.tol);
        // On the whole sphere the points spread most along the pole itself, and the frame
        // (pole × that direction) is left to rounding; elsewhere it is exact.
        if (c.polmax < 180) expectRightHanded(sph);
        double eval[2];
        // eval[0] must stay below twice sigma plus 1e-9, which demands a value near zero for exact
        // samples.
        pntsEvalSphere2(s.count(), s.points.data(), s.normals.data(), sph, eval);
        EXPECT_LT(eval[0], c.sigma * 2 + 1e-9);
    }
}

// Flat points cannot fix a finite sphere, so the fit is expected to report one of radius 1e10
// whose centre lies that far off the plane.
TEST(DefSphere, PlanarPointsGiveAHugeSphereTouchingTheirPlane) {
    const Frame f(0.5, 0.8);
    const double origin[3] = {2, 3, -1};
    Samples s;
    // The grid lies in the plane of the frame's first two axes, and every normal is the frame's
    // third axis.
    for (double u : range(-3, 3, 7)) {
        for (double v : range(-2, 2, 5)) {
            double p[3];
            for (int k = 0; k < 3; k++) p[k] = origin[k] + u * f.e[0][k] + v * f.e[1][k];
            s.add(p, f.e[2]);
        }
    }
    int defined = 0;
    PrimitiveDef sph{};
    ASSERT_EQ(pntsDefSphere(s.count(), s.points.data(), s.normals.data(), &defined, &sph), 0);
    EXPECT_EQ(defined, 1);
    // Exact equality: the radius is the fixed value 1e10, not a computed one.
    EXPECT_EQ(sph.radius, 1e10);
    // 1e10 from the centroid (the origin of the symmetric grid) along the points' axis 2.
    double m[3], axes[3][3];
    // m receives the mean and axes the principal directions of the points; the next check confirms
    // axes[2] is the plane's normal up to sign.
    pntsCalcAxis3D(s.count(), s.points.data(), m, axes);
    // Dividing the offset by 1e10 leaves a unit vector, which must match axes[2] component by
    // component.
    for (int k = 0; k < 3; k++) EXPECT_NEAR((sph.point[k] - origin[k]) / 1e10, axes[2][k], 1e-9);
    EXPECT_NEAR(std::fabs(dot3(axes[2], f.e[2])), 1.0, 1e-12);
    // The pole is the mean normal.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(sph.axis2[k], f.e[2][k], 1e-12);
}

// Polar angles 0 to 90 and longitudes 0 to 350 in 10-degree steps give a hemisphere, which is
// mapped after the fit.
TEST(DefSphere, HemisphereCapAboutThePole) {
    const Frame f(0.3, 1.7);
    const double centre[3] = {5, 5, 5};
    Samples s = fitsamples::spherePoints(centre, f, 2.0, range(0, 90, 10), range(0, 350, 36));
    int defined = 0;
    PrimitiveDef sph{};
    ASSERT_EQ(pntsDefSphere(s.count(), s.points.data(), s.normals.data(), &defined, &sph), 0);
    ASSERT_EQ(defined, 1);
    // The normals sum to the cap's axis: the pole.
    EXPECT_NEAR(dot3(sph.axis2, f.e[2]), 1.0, 1e-12);
    expectRightHanded(sph);
    // pntsMapSphere works from the fitted frame, so it runs after pntsDefSphere; it fills polmin,
    // polmax, lonmin, lonmax and closed.
    ASSERT_EQ(pntsMapSphere(s.count(), s.points.data(), &sph), 0);
    EXPECT_NEAR(sph.polmin, 0.0, 1e-6);
    EXPECT_NEAR(sph.polmax, 90.0, 1e-6);
    EXPECT_EQ(sph.closed, 1);
    // The samples leave a 10-degree gap before 360, so the span only has to exceed 324.
    EXPECT_GT(sph.lonmax - sph.lonmin, 324);
}

// Longitudes 340, 350, 0 and 15 straddle 0, and the mapping must report them as one range from -20
// to 15, not 0 to 350.
TEST(MapSphere, LongitudeRangeWrapsAroundZero) {
    // A frame-aligned sphere: longitudes from axis0 = x towards axis1 = y, pole z.
    PrimitiveDef sph{};
    sph.axis0[0] = 1;
    sph.axis1[1] = 1;
    sph.axis2[2] = 1;
    sph.radius = 1;
    // The expected ranges equal the sampled angles, so this frame has to coincide with the x, y
    // and z axes set on sph.
    Frame f(0, 0);
    const double centre[3] = {0, 0, 0};
    Samples s = fitsamples::spherePoints(centre, f, 1.0, {60, 100, 150}, {340, 350, 0, 15});
    ASSERT_EQ(pntsMapSphere(s.count(), s.points.data(), &sph), 0);
    EXPECT_NEAR(sph.lonmin, -20, 1e-9);
    EXPECT_NEAR(sph.lonmax, 15, 1e-9);
    EXPECT_EQ(sph.closed, 0);
    EXPECT_NEAR(sph.polmin, 60, 1e-9);
    EXPECT_NEAR(sph.polmax, 150, 1e-9);
}

TEST(MapSphere, CancellingNormalsGiveAZeroFrame) {
    // The six axis points of a sphere: their outward normals cancel.
    const double nrm[18] = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
    const double centre[3] = {0.3, -0.2, 0.1};
    double pts[18];
    // Each point lies 1.7 from the centre along its own normal, giving a sphere of radius 1.7.
    for (int i = 0; i < 18; i++) pts[i] = centre[i % 3] + 1.7 * nrm[i];
    double a0[3], a1[3], a2[3];
    // With the normals summing to zero, every axis must come back exactly zero rather than some
    // arbitrary direction.
    ASSERT_EQ(pntsCalcSphereProp(6, pts, nrm, a0, a1, a2), 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(a0[k], 0.0);
        EXPECT_EQ(a1[k], 0.0);
        EXPECT_EQ(a2[k], 0.0);
    }
    int defined = 0;
    PrimitiveDef sph{};
    ASSERT_EQ(pntsDefSphere(6, pts, nrm, &defined, &sph), 0);
    ASSERT_EQ(defined, 1);
    EXPECT_NEAR(sph.radius, 1.7, 1e-9);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(sph.point[k], centre[k], 1e-9);
    // With a zero frame, each point projects to 0 on every axis, and the expected angles for that
    // are longitude 0 and polar 90.
    ASSERT_EQ(pntsMapSphere(6, pts, &sph), 0);
    EXPECT_EQ(sph.lonmin, 0);
    EXPECT_EQ(sph.lonmax, 0);
    EXPECT_NEAR(sph.polmin, 90, 1e-12);
    EXPECT_NEAR(sph.polmax, 90, 1e-12);
}

// With an unset centre of all zeros, the point's offset is the zero vector; its polar angle must
// come out 90 rather than undefined.
TEST(MapSphere, PointAtTheCentreHasPolarAngleNinety) {
    PrimitiveDef sph{};
    sph.axis0[0] = 1;
    sph.axis1[1] = 1;
    sph.axis2[2] = 1;
    const double pts[3] = {0, 0, 0};
    ASSERT_EQ(pntsMapSphere(1, pts, &sph), 0);
    EXPECT_NEAR(sph.polmin, 90, 1e-12);
    EXPECT_NEAR(sph.polmax, 90, 1e-12);
    EXPECT_EQ(sph.lonmin, 0);
}

// Zero to three points with parallel normals. defined starts at -1 so the test can see it written,
// and any reported sphere must have a finite positive radius and a finite centre.
TEST(DefSphere, NeverReportsANotANumberAsASphere) {
    const double pts[9] = {1, 2, 3, 4, 6, 8, -1, 0, 2};
    const double nrm[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    for (int n : {0, 1, 2, 3}) {
        int defined = -1;
        PrimitiveDef sph{};
        ASSERT_EQ(pntsDefSphere(n, pts, nrm, &defined, &sph), 0);
        if (defined == 1) {
            EXPECT_TRUE(std::isfinite(sph.radius));
            EXPECT_GT(sph.radius, 0);
            for (double v : sph.point) EXPECT_TRUE(std::isfinite(v));
        } else {
            EXPECT_EQ(defined, 0);
        }
    }
}

}  // namespace
