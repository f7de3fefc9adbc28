// Primitive and sweep projections on points sampled from known spheres, cylinders and curves.
#include "surftools/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bspline/project.h"
#include "numerics/vector.h"

namespace {

// Pi is built as twice acos(0), which is pi / 2.
const double kPi = 2.0 * std::acos(0.0);

// Vertex positions, unit normals and curvature centres.
struct Samples {
    // n counts the samples. pos, nrm and ctr each hold 3 * n doubles, with sample i at indices
    // 3i..3i+2, which is the flat layout the projection calls take through data().
    int n = 0;
    std::vector<double> pos, nrm, ctr;
    // Appends one sample to all three arrays and increments n, so the arrays and the count stay in
    // step; tests add outliers this way after a generator returns.
    void add(const double p[3], const double nv[3], const double c[3]) {
        pos.insert(pos.end(), p, p + 3);
        nrm.insert(nrm.end(), nv, nv + 3);
        ctr.insert(ctr.end(), c, c + 3);
        n++;
    }
};

// The centre is off the origin in every coordinate, so a fit that returned the origin or swapped
// coordinates fails the centre checks.
const double kCentre[3] = {1.0, -2.0, 3.0};

// Points on the sphere of radius r about kCentre, normals outward (or inward).
Samples sphereSamples(double r, bool inward) {
    Samples s;
    // Polar angles run from 30 to 150 degrees in 30-degree steps, skipping the poles where all ten
    // azimuths would give one point. That gives 5 x 10 = 50 samples.
    for (int i = 1; i < 6; i++) {
        for (int j = 0; j < 10; j++) {
            const double th = kPi * i / 6, ph = 2 * kPi * j / 10;
            double d[3] = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
            const double p[3] = {kCentre[0] + r * d[0], kCentre[1] + r * d[1],
                                 kCentre[2] + r * d[2]};
            // Only the normal flips; the position and the stored centre are the same for both
            // orientations.
            if (inward)
                for (double& v : d) v = -v;
            s.add(p, d, kCentre);
        }
    }
    return s;
}

// The axis of the test cylinders: unit, tilted.
void tiltedAxis(double a[3], double b[3], double c[3]) {
    // (1, 2, 2) has length 3, so a becomes (1/3, 2/3, 2/3). b = a x z normalised is (2, -1, 0) /
    // sqrt(5). c = a x b is already unit because a and b are unit and perpendicular, so a, b, c
    // form a right-handed orthonormal frame.
    a[0] = 1.0;
    a[1] = 2.0;
    a[2] = 2.0;
    mathVecNormalize3(a);
    const double e[3] = {0.0, 0.0, 1.0};
    mathVecCross3(a, e, b);
    mathVecNormalize3(b);
    mathVecCross3(a, b, c);
}

// Points on the cylinder of radius r about the line through kCentre along the tilted axis,
// angles 0..span degrees, heights 0..h; normals outward, centres on the axis.
Samples cylinderSamples(double r, double h, double span) {
    double a[3], b[3], c[3];
    tiltedAxis(a, b, c);
    Samples s;
    // Nine angle steps by five height steps gives 45 samples; with span 90 the angle step is 11.25
    // degrees, and with h 20 the height step is 5.
    for (int i = 0; i <= 8; i++) {
        for (int j = 0; j <= 4; j++) {
            const double t = span * kPi / 180.0 * i / 8, z = h * j / 4;
            double nv[3], p[3], q[3];
            for (int k = 0; k < 3; k++) {
                // The normal is a unit combination of b and c, so it is perpendicular to the axis.
                // q, the axis point at height z, is both the foot of the sample and its stored
                // curvature centre.
                nv[k] = std::cos(t) * b[k] + std::sin(t) * c[k];
                q[k] = kCentre[k] + z * a[k];
                p[k] = q[k] + r * nv[k];
            }
            s.add(p, nv, q);
        }
    }
    return s;
}

LocalAxis identityFrame() {
    return LocalAxis{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

// Checks that all three axes have unit length and are pairwise perpendicular, to 1e-12.
void expectOrthonormal(const LocalAxis& a) {
    EXPECT_NEAR(mathVecDot3(a.axis0, a.axis0), 1.0, 1e-12);
    EXPECT_NEAR(mathVecDot3(a.axis1, a.axis1), 1.0, 1e-12);
    EXPECT_NEAR(mathVecDot3(a.axis2, a.axis2), 1.0, 1e-12);
    EXPECT_NEAR(mathVecDot3(a.axis0, a.axis1), 0.0, 1e-12);
    EXPECT_NEAR(mathVecDot3(a.axis0, a.axis2), 0.0, 1e-12);
    EXPECT_NEAR(mathVecDot3(a.axis1, a.axis2), 0.0, 1e-12);
}

// Both orientations must be accepted with the same radius and centre, so inward normals have to be
// treated like outward ones.
TEST(SphereTest, AcceptsOutwardAndInwardNormalsAndFindsTheSphere) {
    for (bool inward : {false, true}) {
        const Samples s = sphereSamples(5.0, inward);
        int accept = -1;
        double radius = 0.0, centre[3];
        LocalAxis axes;
        ASSERT_EQ(srfit2CalcProjSphere(s.n, s.pos.data(), s.nrm.data(), s.ctr.data(),
                                       identityFrame(), &accept, &radius, centre, &axes),
                  0);
        EXPECT_EQ(accept, 1) << inward;
        EXPECT_NEAR(radius, 5.0, 1e-12);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(centre[k], kCentre[k], 1e-12);
        // Exact equality, because the z axis of the identity frame is expected to come through
        // unchanged.
        EXPECT_EQ(axes.axis2[2], 1.0);
    }
}

// The extra sample lies 12 above the centre with a radial normal. Only its distance, more than the
// diameter of 10, can cause the rejection.
TEST(SphereTest, OneFarOutlierRejectsWhateverTheAngles) {
    Samples s = sphereSamples(5.0, false);
    const double d[3] = {0.0, 0.0, 1.0};
    const double p[3] = {kCentre[0], kCentre[1], kCentre[2] + 12.0};
    s.add(p, d, kCentre);
    int accept = -1;
    double radius = 0.0, centre[3];
    LocalAxis axes;
    ASSERT_EQ(srfit2CalcProjSphere(s.n, s.pos.data(), s.nrm.data(), s.ctr.data(), identityFrame(),
                                   &accept, &radius, centre, &axes),
              0);
    EXPECT_GT(12.0, 2.0 * radius);
    EXPECT_EQ(accept, 0);
}

TEST(SphereTest, RejectsPointsWhoseNormalsAreNotRadial) {
    Samples s = sphereSamples(5.0, false);
    // Turn every normal by 20 degrees about a direction across it.
    for (int i = 0; i < s.n; i++) {
        double* nv = &s.nrm[3 * i];
        double t[3];
        const double e[3] = {0.3, 0.5, 0.7};
        // t = n x e is perpendicular to n, so after normalising, cos a n + sin a t stays unit and
        // sits exactly 20 degrees from the radial direction.
        mathVecCross3(nv, e, t);
        mathVecNormalize3(t);
        const double a = 20.0 * kPi / 180.0;
        for (int k = 0; k < 3; k++) nv[k] = std::cos(a) * nv[k] + std::sin(a) * t[k];
    }
    int accept = -1;
    double radius = 0.0, centre[3];
    LocalAxis axes;
    ASSERT_EQ(srfit2CalcProjSphere(s.n, s.pos.data(), s.nrm.data(), s.ctr.data(), identityFrame(),
                                   &accept, &radius, centre, &axes),
              0);
    EXPECT_EQ(accept, 0);
}

// The first argument acts as the direction from centre to vertex. A zero vector has no direction,
// and the expected result is exactly 90.
TEST(NormalAngle, AVertexOnTheCentreCountsNinetyDegrees) {
    const double zero[3] = {0.0, 0.0, 0.0}, n[3] = {0.0, 0.0, 1.0};
    const double along[3] = {0.0, 0.0, 2.0}, against[3] = {0.0, 0.0, -2.0};
    const double side[3] = {3.0, 0.0, 3.0};
    EXPECT_EQ(srfit2CalcNormalAngle(zero, n), 90.0);
    EXPECT_EQ(srfit2CalcNormalAngle(along, n), 0.0);
    // Exactly opposite: 180, so that inward normals fold to 0 like nearly opposite ones.
    EXPECT_EQ(srfit2CalcNormalAngle(against, n), 180.0);
    // (3, 0, 3) makes equal angles with x and z, hence 45 degrees.
    EXPECT_NEAR(srfit2CalcNormalAngle(side, n), 45.0, 1e-12);
}

// The frame is a permutation of the identity, so axes copied from it can be told apart from
// defaults. Axes are compared exactly; centre and radius are compared to 1e-12.
TEST(SphereProjection, CentreIsTheMeanOfTheCentresAndAxesTheFrame) {
    const Samples s = sphereSamples(4.0, false);
    const LocalAxis frame{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    double radius = 0.0, centre[3];
    LocalAxis axes;
    ASSERT_EQ(srfit2CalcProjSphere2(s.n, s.pos.data(), s.ctr.data(), frame, &radius, centre, &axes),
              0);
    EXPECT_NEAR(radius, 4.0, 1e-12);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(centre[k], kCentre[k], 1e-12);
        EXPECT_EQ(axes.axis0[k], frame.axis0[k]);
        EXPECT_EQ(axes.axis2[k], frame.axis2[k]);
    }
}

// The samples cover a quarter turn of radius 10 and height 20. The axis is compared up to sign,
// since a fitted direction may point either way along the line.
TEST(CylinderProjection, FindsTheAxisAndTheRadius) {
    const Samples s = cylinderSamples(10.0, 20.0, 90.0);
    double a[3], b[3], c[3];
    tiltedAxis(a, b, c);
    double radius = 0.0, point[3];
    LocalAxis axes;
    ASSERT_EQ(srfit2CalcProjCylinder2(s.n, s.pos.data(), s.nrm.data(), s.ctr.data(), &radius, point,
                                      &axes),
              0);
    EXPECT_GE(std::fabs(mathVecDot3(axes.axis0, a)), 1.0 - 1e-12);
    EXPECT_NEAR(radius, 10.0, 1e-9);
    // The fitted point must lie on the axis line: its offset from kCentre crossed with a is zero,
    // wherever along the line it sits.
    const double off[3] = {point[0] - kCentre[0], point[1] - kCentre[1], point[2] - kCentre[2]};
    double cr[3];
    mathVecCross3(off, a, cr);
    EXPECT_NEAR(mathVecNorm(3, cr), 0.0, 1e-9);
    expectOrthonormal(axes);
    // axis1 runs across the mean normal: the normals' sum lies in the plane of axis0 and axis2.
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < s.n; i++)
        for (int k = 0; k < 3; k++) sum[k] += s.nrm[3 * i + k];
    EXPECT_NEAR(mathVecDot3(sum, axes.axis1), 0.0, 1e-9);
}

// Setting every normal to the axis direction removes all information about the axis. Only an
// orthonormal frame and the correct radius are asked for.
TEST(CylinderProjection, NormalsAlongTheAxisStillGiveAFullFrame) {
    Samples s = cylinderSamples(10.0, 20.0, 90.0);
    double a[3], b[3], c[3];
    tiltedAxis(a, b, c);
    for (int i = 0; i < s.n; i++)
        for (int k = 0; k < 3; k++) s.nrm[3 * i + k] = a[k];
    double radius = 0.0, point[3];
    LocalAxis axes;
    ASSERT_EQ(srfit2CalcProjCylinder2(s.n, s.pos.data(), s.nrm.data(), s.ctr.data(), &radius, point,
                                      &axes),
              0);
    expectOrthonormal(axes);
    EXPECT_NEAR(radius, 10.0, 1e-9);
}

// Outputs are pre-filled with non-zero values, so the zero checks show that the failing call
// clears them.
TEST(CylinderProjection, NoPointsGiveTheAxisFitStatusAndZeroOutputs) {
    double radius = 5.0, point[3] = {1, 1, 1};
    LocalAxis axes{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_NE(srfit2CalcProjCylinder2(0, nullptr, nullptr, nullptr, &radius, point, &axes), 0);
    EXPECT_EQ(radius, 0.0);
    EXPECT_EQ(axes.axis0[0], 0.0);
    EXPECT_EQ(axes.axis2[2], 0.0);
}

TEST(CylinderTest, AcceptsACylinderAndRejectsAnOutlierOrASphere) {
    const LocalAxis frame = identityFrame();
    {
        // A 120-degree span must be accepted with the radius recovered.
        const Samples s = cylinderSamples(10.0, 20.0, 120.0);
        int accept = -1;
        double radius = 0.0, point[3];
        LocalAxis axes;
        ASSERT_EQ(srfit2CalcProjCylinder(s.n, s.pos.data(), s.nrm.data(), s.ctr.data(), frame,
                                         &accept, &radius, point, &axes),
                  0);
        EXPECT_EQ(accept, 1);
        EXPECT_NEAR(radius, 10.0, 1e-9);
        expectOrthonormal(axes);
    }
    {
        Samples s = cylinderSamples(10.0, 20.0, 120.0);
        double a[3], b[3], c[3];
        tiltedAxis(a, b, c);
        double p[3];
        // The added sample is 40 from the axis at height 0 with a radial normal, so only its
        // distance differs from the other samples.
        for (int k = 0; k < 3; k++) p[k] = kCentre[k] + 40.0 * b[k];
        s.add(p, b, kCentre);
        int accept = -1;
        double radius = 0.0, point[3];
        LocalAxis axes;
        ASSERT_EQ(srfit2CalcProjCylinder(s.n, s.pos.data(), s.nrm.data(), s.ctr.data(), frame,
                                         &accept, &radius, point, &axes),
                  0);
        EXPECT_EQ(accept, 0);
    }
}

// n points along a quarter arc of radius 20 in the plane z = 1.
std::vector<double> arcPoints(int n) {
    std::vector<double> p;
    for (int i = 0; i < n; i++) {
        // t runs from 0 to a quarter turn over n - 1 gaps, so n must be at least 2; every point
        // has z = 1.
        const double t = 0.5 * kPi * i / (n - 1);
        p.insert(p.end(), {20.0 * std::cos(t), 20.0 * std::sin(t), 1.0});
    }
    return p;
}

TEST(SweepCurve, SixtyThreeCentresGiveOneSegmentAndSixtyFourUseBinMeans) {
    struct Case {
        int n, nsgm;
    };
    // 63: one segment through all points; 64: 16 bin means fitted with 16 / 8 = 2 segments.
    for (const Case& c : {Case{63, 1}, Case{64, 2}, Case{400, 6}}) {
        const std::vector<double> pts = arcPoints(c.n);
        Bcv curve;
        ASSERT_EQ(srfit2CalcProjSweepCurve(c.n, pts.data(), &curve), 0) << c.n;
        // The order is 3 whatever the count; only the segment count varies.
        EXPECT_EQ(curve.m, 3);
        EXPECT_EQ(curve.nsgm, c.nsgm) << c.n;
        // Every seventh sample is projected onto the fitted curve, first with an initial guess and
        // then with refinement.
        for (int i = 0; i < c.n; i += 7) {
            double t = 0.0, foot[3];
            ASSERT_EQ(cagdProjPntBcvInit(curve, &pts[3 * i], &t, foot), 0);
            ASSERT_EQ(cagdProjPntBcv(curve, &pts[3 * i], &t, foot), 0);
            const double d[3] = {foot[0] - pts[3 * i], foot[1] - pts[3 * i + 1],
                                 foot[2] - pts[3 * i + 2]};
            // Within 1 % of the radius of the arc.
            EXPECT_LT(mathVecNorm(3, d), 0.2) << c.n << " " << i;
        }
        // Each case frees its curve before the next iteration declares a new one.
        cagdFreBcv(&curve);
    }
}

TEST(SweepCurve, TooFewPointsGiveTheFitStatus) {
    const std::vector<double> pts = arcPoints(3);
    Bcv curve;
    // Fitting three points returns a non-zero status and leaves m at 0.
    EXPECT_NE(srfit2CalcProjSweepCurve(3, pts.data(), &curve), 0);
    EXPECT_EQ(curve.m, 0);
}

TEST(SweepProjection, SizeIsTheDistanceFromTheCentreCurve) {
    const Samples s = cylinderSamples(10.0, 20.0, 90.0);
    double size = 0.0, origin[3];
    LocalAxis axes;
    Bcv curve;
    ASSERT_EQ(srfit2CalcProjSweepSurf2(s.n, s.pos.data(), s.nrm.data(), s.ctr.data(), &size, origin,
                                       &axes, &curve),
              0);
    // The size is the distance of the samples from the curve through their centres, which equals
    // the cylinder radius of 10.
    EXPECT_NEAR(size, 10.0, 1e-6);
    EXPECT_GT(curve.nsgm, 0);
    double a[3], b[3], c[3];
    tiltedAxis(a, b, c);
    EXPECT_GE(std::fabs(mathVecDot3(axes.axis0, a)), 1.0 - 1e-12);
    // The origin is expected 10 along a from kCentre, the middle of the 0..20 height range of the
    // samples.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(origin[k], kCentre[k] + 10.0 * a[k], 1e-9);
    cagdFreBcv(&curve);
}

}  // namespace
