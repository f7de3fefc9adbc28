/*
 * Tests the base-surface fits and their helpers: cagdCreBaseBsf with a plane guide, with no guide
 * and with a polynomial guide, grid sampling by cagdGenGridPoint, in-place refitting by
 * cagdCreFlexBsf, and the refits cagdRefitBsf and cagdRefitBsf2. Frame maps local (x, y, z) to
 * model points, and heightPoints uses it to sample a local height field into model coordinates.
 * The fitted surfaces are then evaluated and compared with the frame's points or heights. Most
 * tests pass the same degree, segment and breakpoint arguments, so their results differ only by
 * the points, weights and guide.
 */
#include "bspline/basesurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "bspline/primsurf.h"
#include "tests/bspline/reference.h"

using bsplinetest::expectPoint;

namespace {

// A rotated, shifted right-handed frame.
struct Frame {
    // The origin of the frame; row i of axis is the model direction of local axis i.
    double o[3] = {1.0, -2.0, 0.5};
    double axis[3][3];
    Frame() {
        const double c = std::cos(0.4), s = std::sin(0.4);
        // The rows are orthonormal, and the third is the cross product of the first two: (c, s, 0)
        // x (-0.8s, 0.8c, 0.6) = (0.6s, -0.6c, 0.8).
        const double a[3][3] = {{c, s, 0.0}, {-s * 0.8, c * 0.8, 0.6}, {s * 0.6, -c * 0.6, 0.8}};
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++) axis[i][k] = a[i][k];
    }
    // The model point of local (x, y, z).
    void toModel(double x, double y, double z, double* p) const {
        // Because the rows are orthonormal, height() undoes the z part of this map.
        for (int k = 0; k < 3; k++) p[k] = o[k] + x * axis[0][k] + y * axis[1][k] + z * axis[2][k];
    }
    double height(const double* p) const {
        double h = 0.0;
        // The projection of p - o on the third axis, so height(toModel(x, y, z)) gives back z.
        for (int k = 0; k < 3; k++) h += (p[k] - o[k]) * axis[2][k];
        return h;
    }
};

// n x n model points of the local height field h(x, y) over [x0, x1]^2.
template <class H>
std::vector<double> heightPoints(const Frame& f, int n, double x0, double x1, H h) {
    std::vector<double> p;
    // Points come row by row, with x varying fastest; n must be at least 2, since the spacing
    // divides by n - 1 (n = 9 over [-0.8, 0.8] gives a step of 0.2).
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            const double x = x0 + (x1 - x0) * j / (n - 1), y = x0 + (x1 - x0) * i / (n - 1);
            double q[3];
            f.toModel(x, y, h(x, y), q);
            p.insert(p.end(), q, q + 3);
        }
    }
    return p;
}

// Breakpoints -1, 0, 1: two equal segments over [-1, 1], passed for both directions.
const std::vector<double> kBrk = {-1.0, 0.0, 1.0};

double maxOf(const std::vector<double>& d) {
    // Starting at zero, an empty vector gives 0 and negative entries never raise the result.
    double m = 0.0;
    for (double x : d) m = std::fmax(m, x);
    return m;
}

}  // namespace

TEST(CreBaseBsf, PlanarPointsWithAPlanarGuideGiveThePlane) {
    const Frame f;
    // 81 points of the frame plane z = 0, inside the guide's final box.
    const std::vector<double> p = heightPoints(f, 9, -0.8, 0.8, [](double, double) { return 0.0; });
    const int n = 81;
    // The guide's box is widened in 25 steps of 2 % of its span: exactly onto [-1, 1].
    const double small[2] = {-0.5, 0.5};
    Bsf guide;
    int made = 0;
    ASSERT_EQ(cagdCreGeneralPlane(f.o, f.axis, small, small, &made, &guide), 0);
    const double ur[2] = {-1.0, 1.0};
    Bsf out;
    // Filled with -1 so that entries the fit does not write stay distinguishable from real
    // distances.
    std::vector<double> dist(n, -1.0);
    made = -1;
    ASSERT_EQ(cagdCreBaseBsf(n, p.data(), f.o, f.axis, ur, ur, 0.1, 0.1, 3, 2, 3, 2, 3, kBrk.data(),
                             3, kBrk.data(), 0.0002, guide, &made, &out, dist.data()),
              0);
    EXPECT_EQ(made, 1);
    EXPECT_LT(maxOf(dist), 1e-9);
    // The surface is in model coordinates: S(u, v) is the frame point of local (u, v, 0).
    for (double u : {-1.0, -0.3, 0.6, 1.0}) {
        for (double v : {-1.0, 0.2, 1.0}) {
            const double uv[2] = {u, v};
            double q[3], want[3];
            ASSERT_EQ(cagdEvalBsf(out, uv, q), 0);
            // The expected point is the frame point at local (u, v, 0), because the fit's
            // parameters are the local coordinates.
            f.toModel(u, v, 0.0, want);
            expectPoint(q, want[0], want[1], want[2], 1e-9);
        }
    }
}

TEST(CreBaseBsf, GuideOfDegreeZeroFitsTheRegionAlone) {
    const Frame f;
    // Each term is a polynomial of degree at most 3 in one variable.
    auto h = [](double x, double y) { return 0.3 * x * x * x - y * y; };
    const std::vector<double> p = heightPoints(f, 15, -1.0, 1.0, h);
    const int n = 225;
    const double ur[2] = {-1.0, 1.0};
    // A default Bsf serves as the guide here.
    Bsf none, out;
    int made = -1;
    std::vector<double> dist(n, -1.0);
    ASSERT_EQ(cagdCreBaseBsf(n, p.data(), f.o, f.axis, ur, ur, 1.0, 1.0, 3, 2, 3, 2, 3, kBrk.data(),
                             3, kBrk.data(), 0.0002, none, &made, &out, dist.data()),
              0);
    EXPECT_EQ(made, 1);
    EXPECT_LT(maxOf(dist), 1e-8);  // separable: the fairness term does not pull
}

TEST(CreBaseBsf, HeightFieldGuideFollowsItsPolynomial) {
    const Frame f;
    auto h = [](double x, double y) { return 0.5 * x * x + 0.25 * y * y - 0.1 * x + 0.2; };
    // The samples cover only [-0.5, 0.5]^2, while the surface spans [-1, 1]^2.
    const std::vector<double> p = heightPoints(f, 7, -0.5, 0.5, h);
    const int n = 49;
    // Type 2: u^2, uv, v^2, u, v, 1.
    const double coef[15] = {0.5, 0.0, 0.25, -0.1, 0.0, 0.2};
    const double ur[2] = {-1.0, 1.0};
    Bsf out;
    int made = -1;
    std::vector<double> dist(n, -1.0);
    ASSERT_EQ(cagdCreBaseBsf(n, p.data(), f.o, f.axis, ur, ur, 1.0, 1.0, 3, 2, 3, 2, 3, kBrk.data(),
                             3, kBrk.data(), 0.0002, 2, coef, &made, &out, dist.data()),
              0);
    EXPECT_EQ(made, 1);
    EXPECT_LT(maxOf(dist), 1e-8);
    // Also where only the support grid holds the shape.
    const double corner[2] = {0.95, -0.9};
    double q[3];
    ASSERT_EQ(cagdEvalBsf(out, corner, q), 0);
    EXPECT_NEAR(f.height(q), h(0.95, -0.9), 1e-8);
}

TEST(GenGridPoint, SamplesTheOwnBoxWhenItCoversTheRanges) {
    const Bsf g = bsplinetest::flatPatch();  // (u, v, 0) over [0, 1]^2
    const double xr[2] = {0.2, 0.8};
    int count = -1;
    std::vector<double> pts(3 * 12);
    // A 4 x 3 grid over the patch's own box [0, 1]^2: u steps of 1/3, v steps of 1/2, point 11 at
    // (1, 1).
    ASSERT_EQ(cagdGenGridPoint(g, xr, xr, 4, 3, &count, pts.data()), 0);
    EXPECT_EQ(count, 12);
    expectPoint(&pts[0], 0.0, 0.0, 0.0, 1e-15);
    expectPoint(&pts[3 * 1], 1.0 / 3.0, 0.0, 0.0, 1e-15);
    expectPoint(&pts[3 * 11], 1.0, 1.0, 0.0, 1e-15);
}

TEST(GenGridPoint, WidensUntilTheBoundsArePassedOrHalfTheSpan) {
    const Bsf g = bsplinetest::flatPatch();
    // x: the low side passes -0.05 after 3 steps of 0.02; the high side never reaches 9.
    const double xr[2] = {-0.05, 9.0}, yr[2] = {-0.01, 0.5};
    int count = 0;
    // Room for the 2 x 2 grid of the first call.
    std::vector<double> pts(3 * 4);
    ASSERT_EQ(cagdGenGridPoint(g, xr, yr, 2, 2, &count, pts.data()), 0);
    // Low x: -0.02, -0.04 and -0.06 after three steps, the first beyond -0.05.
    EXPECT_NEAR(pts[0], -0.06, 1e-12);
    // High x stops at half the span beyond the box: 1 + 0.5.
    EXPECT_NEAR(pts[3], 1.5, 1e-12);
    // y: the low bound is passed after one step; the high one at the start.
    EXPECT_NEAR(pts[1], -0.02, 1e-12);
    EXPECT_NEAR(pts[3 * 2 + 1], 1.0, 1e-12);
    // A grid of one column is refused with status 4, and count is left at 0.
    EXPECT_EQ(cagdGenGridPoint(g, xr, yr, 1, 2, &count, pts.data()), 4);
    EXPECT_EQ(count, 0);
}

TEST(CreFlexBsf, RefitsTheSurfaceInPlace) {
    const Frame f;
    auto h0 = [](double x, double y) { return 0.1 * x * y; };
    auto h1 = [](double x, double y) { return 0.2 * x * x - 0.1 * y + 0.05 * x * y; };
    const double ur[2] = {-1.0, 1.0};
    // A guide box wider than the region, so the guide covers every sample.
    const double big[2] = {-2.0, 2.0};
    Bsf guide;
    int made = 0;
    ASSERT_EQ(cagdCreGeneralPlane(f.o, f.axis, big, big, &made, &guide), 0);
    const std::vector<double> p0 = heightPoints(f, 11, -1.0, 1.0, h0);
    Bsf s;
    std::vector<double> dist(121);
    ASSERT_EQ(cagdCreBaseBsf(121, p0.data(), f.o, f.axis, ur, ur, 0.01, 0.01, 3, 2, 3, 2, 3,
                             kBrk.data(), 3, kBrk.data(), 0.0002, guide, &made, &s, dist.data()),
              0);
    const std::vector<double> p1 = heightPoints(f, 11, -1.0, 1.0, h1);
    // A copy, so the in-place refit can be compared with the surface it replaced.
    const Bsf before = s;
    made = -1;
    ASSERT_EQ(cagdCreFlexBsf(121, p1.data(), f.o, f.axis, ur, ur, 0.01, 0.01, 3, 2, 3, 2, 3,
                             kBrk.data(), 3, kBrk.data(), 0.0002, guide, &made, &s, dist.data()),
              0);
    EXPECT_EQ(made, 1);  // a 5 x 5 net: dense
    // The control net is new while the u knots stay, so the refit keeps the layout and changes
    // only the points.
    EXPECT_NE(s.cp, before.cp);
    EXPECT_EQ(s.knotu, before.knotu);
    EXPECT_LT(maxOf(dist), 0.02);
    const double mid[2] = {0.3, -0.4};
    double q[3];
    ASSERT_EQ(cagdEvalBsf(s, mid, q), 0);
    EXPECT_NEAR(f.height(q), h1(0.3, -0.4), 0.02);
}

TEST(CreFlexBsf, LeavesTheSurfaceAsItWasOnFailure) {
    const Frame f;
    const double ur[2] = {-1.0, 1.0};
    Bsf guide;
    int made = 0;
    // Here the guide box is exactly [-1, 1]^2.
    ASSERT_EQ(cagdCreGeneralPlane(f.o, f.axis, ur, ur, &made, &guide), 0);
    const std::vector<double> p = heightPoints(f, 5, -1.0, 1.0, [](double, double) { return 0.0; });
    // A surface of another layout (4 x 4) for a 5 x 5 fit.
    Bsf s;
    ASSERT_EQ(cagdCreParaBsf(3, 2, 1, ur, 3, 2, 1, ur, &s), 0);
    const Bsf before = s;
    std::vector<double> dist(25, -1.0);
    made = -1;
    EXPECT_EQ(cagdCreFlexBsf(25, p.data(), f.o, f.axis, ur, ur, 0.01, 0.01, 3, 2, 3, 2, 3,
                             kBrk.data(), 3, kBrk.data(), 0.0002, guide, &made, &s, dist.data()),
              1);
    // On failure, made is reset to 0 and the control net is left untouched.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(s.cp, before.cp);
}

namespace {

// A bicubic patch over [0, 2] x [1, 3] whose coordinates are each f(u) + g(v).
Bsf separablePatch() {
    std::vector<double> cp;
    // Control points run with u (i) fastest inside each v row (j); each coordinate is f(i) + g(j).
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 4; i++) {
            cp.insert(cp.end(), {double(i), double(j) + 0.3 * i * i, 0.5 * i * i * i - j * j});
        }
    }
    // Clamped single-span bicubic knots over [0, 2] and [1, 3]: a 4 x 4 net.
    return bsplinetest::makeSurface(3, 3, {0, 0, 0, 0, 2, 2, 2, 2}, {1, 1, 1, 1, 3, 3, 3, 3}, 4, 4,
                                    cp);
}

}  // namespace

TEST(RefitBsf, KeepsDegreesAndBoxAndReproducesTheSource) {
    const Bsf src = separablePatch();
    Bsf out;
    // Asks for 3 u and 2 v segments; the checks show that degree 3 and the parameter box [0, 2] x
    // [1, 3] are kept.
    ASSERT_EQ(cagdRefitBsf(src, 3, 2, &out), 0);
    EXPECT_EQ(out.mu, 3);
    EXPECT_EQ(out.nsgmu, 3);
    EXPECT_EQ(out.nsgmv, 2);
    EXPECT_DOUBLE_EQ(out.brku[0], 0.0);
    EXPECT_DOUBLE_EQ(out.brkv[2], 3.0);
    for (double u : {0.0, 0.7, 1.9}) {
        for (double v : {1.0, 2.2, 3.0}) {
            const double uv[2] = {u, v};
            double a[3], b[3];
            cagdEvalBsf(src, uv, a);
            ASSERT_EQ(cagdEvalBsf(out, uv, b), 0);
            expectPoint(b, a[0], a[1], a[2], 1e-8);
        }
    }
    // Zero u segments are refused with status 1.
    EXPECT_EQ(cagdRefitBsf(src, 0, 2, &out), 1);
}

TEST(RefitBsf2, APlaneStaysAPlaneInTheFrame) {
    const Frame f;
    const double ur[2] = {-1.0, 2.0}, vr[2] = {0.0, 1.0};
    Bsf plane;
    int made = 0;
    ASSERT_EQ(cagdCreGeneralPlane(f.o, f.axis, ur, vr, &made, &plane), 0);
    Bsf out;
    double stat[3] = {-1, -1, -1};
    // Degrees 3 and 2 with 4 and 3 segments, fitted in the frame f.
    ASSERT_EQ(cagdRefitBsf2(plane, f.o, f.axis, 3, 2, 4, 3, 0.1, 0.1, &out, stat), 0);
    EXPECT_EQ(out.mu, 3);
    EXPECT_EQ(out.mv, 2);
    EXPECT_EQ(out.nsgmu, 4);
    // stat[2] must lie between stat[0] and stat[1], and stat[1] must stay below 1e-9 for a plane.
    EXPECT_LE(stat[0], stat[2]);
    EXPECT_LE(stat[2], stat[1]);
    EXPECT_LT(stat[1], 1e-9);
    for (double u : {-1.0, 0.3, 2.0}) {
        for (double v : {0.0, 0.45, 1.0}) {
            const double uv[2] = {u, v};
            double q[3], want[3];
            ASSERT_EQ(cagdEvalBsf(out, uv, q), 0);
            f.toModel(u, v, 0.0, want);
            expectPoint(q, want[0], want[1], want[2], 1e-9);
        }
    }
}

TEST(RefitBsf2, SegmentCountsMustLieInOneToSixtyFive) {
    const Frame f;
    const double ur[2] = {0.0, 1.0};
    Bsf plane;
    int made = 0;
    ASSERT_EQ(cagdCreGeneralPlane(f.o, f.axis, ur, ur, &made, &plane), 0);
    double stat[3];
    Bsf out;
    // 66 u segments and 0 v segments both fall outside 1 to 65 and give status 10.
    EXPECT_EQ(cagdRefitBsf2(plane, f.o, f.axis, 1, 1, 66, 1, 0.1, 0.1, &out, stat), 10);
    EXPECT_EQ(cagdRefitBsf2(plane, f.o, f.axis, 1, 1, 1, 0, 0.1, 0.1, &out, stat), 10);
    // 65 segments pass the count test; 33 sample columns cannot fix 66 control columns, so the
    // solve reports the singular system.
    EXPECT_NE(cagdRefitBsf2(plane, f.o, f.axis, 1, 1, 65, 1, 0.1, 0.1, &out, stat), 10);
    // 32 segments need 33 control columns, which the sample columns can fix, so this fit succeeds.
    ASSERT_EQ(cagdRefitBsf2(plane, f.o, f.axis, 1, 1, 32, 1, 0.1, 0.1, &out, stat), 0);
    EXPECT_EQ(out.nsgmu, 32);
}
