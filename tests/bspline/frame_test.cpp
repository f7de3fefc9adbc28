/*
 * Checks that cagdTranLcBsf rewrites a surface's control points as coordinates in a given origin
 * and axis frame, and that cagdTranGlBsf takes them back. The known-point test sets control points
 * from chosen frame coordinates and expects those coordinates after the transform, with weights
 * untouched. The round-trip test applies both transforms to random control points and expects them
 * back. An empty surface is accepted with status 0.
 */
#include "bspline/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/bspline/fixtures.h"
#include "tests/bspline/reference.h"

using bsplinetest::expectPoint;

namespace {

// An orthonormal right-handed frame: the coordinate axes turned about (1, 2, 2)/3 by 40 degrees.
void rotatedFrame(double axis[3][3]) {
    // A unit axis: (1² + 2² + 2²)/9 = 1.
    const double k[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    const double a = 40.0 * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 3; i++) {
        double e[3] = {0, 0, 0};
        e[i] = 1.0;
        const double kd = k[0] * e[0] + k[1] * e[1] + k[2] * e[2];
        const double kx[3] = {k[1] * e[2] - k[2] * e[1], k[2] * e[0] - k[0] * e[2],
                              k[0] * e[1] - k[1] * e[0]};
        // Rodrigues' rotation of basis vector e about k by the angle a; the rows stay orthonormal
        // and right-handed.
        for (int j = 0; j < 3; j++) axis[i][j] = e[j] * c + kx[j] * s + k[j] * kd * (1 - c);
    }
}

}  // namespace

TEST(FrameTransform, LocalCoordinatesOfKnownPoints) {
    const double origin[3] = {1, -2, 3};
    double axis[3][3];
    rotatedFrame(axis);
    // Net points origin + 2 X + 3 Y - Z and the origin itself.
    Bsf s = bsplinetest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2,
                                     std::vector<double>(12, 0.0), {1, 2, 3, 4});
    for (int c = 0; c < 3; c++) {
        // Point 0 has frame coordinates (2, 3, −1), and point 1 is the origin, which must map to
        // zero exactly.
        s.cp[c] = origin[c] + 2 * axis[0][c] + 3 * axis[1][c] - axis[2][c];
        s.cp[3 + c] = origin[c];
    }
    const std::vector<double> wgt = s.wgt;
    ASSERT_EQ(cagdTranLcBsf(origin, axis, &s), 0);
    expectPoint(&s.cp[0], 2, 3, -1, 1e-14);
    expectPoint(&s.cp[3], 0, 0, 0, 0.0);
    EXPECT_EQ(s.wgt, wgt);
}

TEST(FrameTransform, ToFrameAndBackReturnsTheNet) {
    std::mt19937 rng(2);
    const double origin[3] = {10.5, -3.25, 7.0};
    double axis[3][3];
    rotatedFrame(axis);
    Bsf s = bsplinetest::makeSurface(2, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 2, 2}, 3, 2,
                                     bsplinefix::randomPoints(&rng, 6, 50.0));
    const std::vector<double> net = s.cp;
    ASSERT_EQ(cagdTranLcBsf(origin, axis, &s), 0);
    ASSERT_EQ(cagdTranGlBsf(origin, axis, &s), 0);
    for (size_t i = 0; i < net.size(); i++) EXPECT_NEAR(s.cp[i], net[i], 1e-12);

    Bsf empty;
    // An empty surface is accepted with status 0 and nothing is created.
    EXPECT_EQ(cagdTranGlBsf(origin, axis, &empty), 0);
    EXPECT_TRUE(empty.cp.empty());
}
