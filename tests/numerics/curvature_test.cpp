#include "numerics/curvature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

struct CurvCase {
    double form1[3];
    double form2[3];
    double kn[2];
    double hk[2];
    double k[2];
    PrincipalSlope dir[2];
    double slope[2];  // cagdCalcPrincipalDir
    double disc;
};

}  // namespace

TEST(PrincipalCurv, WorkedCases) {
    const double inf = 1e6;
    const CurvCase cases[] = {
        // Parabolic point: k = 0 has a vanishing direction equation, so both fall back.
        {{1, 0, 1}, {2, 0, 0}, {2, 0}, {1, 0}, {0, 2}, {{1, inf}, {0, 0}}, {inf, 0}, 4},
        // Umbilic of curvature 1: both principal curvatures reported as 0.
        {{1, 0, 1}, {1, 0, 1}, {1, 1}, {1, 1}, {0, 0}, {{0, 0}, {0, 0}}, {0, 0}, 0},
        {{1, 0, 1}, {1, 1, 1}, {1, 1}, {1, 0}, {0, 2}, {{1, -1}, {1, 1}}, {-1, 1}, 4},
        // Degenerate first form.
        {{0, 0, 1}, {1, 0, 1}, {0, 1}, {0, 0}, {0, 0}, {{0, 0}, {0, 0}}, {0, 0}, 1},
        // Flat point.
        {{1, 0, 1}, {0, 0, 0}, {0, 0}, {0, 0}, {0, 0}, {{1, inf}, {1, inf}}, {inf, inf}, 0},
        // Saddle z = xy at the origin: k = ∓1 along (1, -1) and (1, 1).
        {{1, 0, 1}, {0, 1, 0}, {0, 0}, {0, -1}, {-1, 1}, {{1, -1}, {1, 1}}, {-1, 1}, 4},
    };
    for (const CurvCase& c : cases) {
        double kn[2], hk[2], k[2], disc;
        PrincipalSlope dir[2];
        EXPECT_EQ(cagdCalcPrincipalCurv(c.form1, c.form2, kn, hk, k, dir, &disc), 0);
        for (int i = 0; i < 2; i++) {
            EXPECT_DOUBLE_EQ(kn[i], c.kn[i]);
            EXPECT_DOUBLE_EQ(hk[i], c.hk[i]);
            EXPECT_DOUBLE_EQ(k[i], c.k[i]);
            EXPECT_EQ(dir[i].flag, c.dir[i].flag) << c.form2[0] << " " << i;
            EXPECT_DOUBLE_EQ(dir[i].slope, c.dir[i].slope);
        }
        EXPECT_DOUBLE_EQ(disc, c.disc);

        double slope[2];
        EXPECT_EQ(cagdCalcPrincipalDir(c.form1, c.form2, kn, hk, k, slope, &disc), 0);
        for (int i = 0; i < 2; i++) {
            EXPECT_DOUBLE_EQ(k[i], c.k[i]);
            EXPECT_DOUBLE_EQ(slope[i], c.slope[i]);
        }
        EXPECT_DOUBLE_EQ(disc, c.disc);
    }
}

// A cylinder of radius 2 parameterised by (angle, height): curvature 1/2 around, 0 along.
TEST(PrincipalCurv, CylinderCurvesAroundItsCircle) {
    const double r = 2;
    const double form1[3] = {r * r, 0, 1};
    const double form2[3] = {r, 0, 0};
    double kn[2], hk[2], k[2], disc;
    PrincipalSlope dir[2];
    cagdCalcPrincipalCurv(form1, form2, kn, hk, k, dir, &disc);
    EXPECT_DOUBLE_EQ(k[0], 0.0);
    EXPECT_DOUBLE_EQ(k[1], 1 / r);
    EXPECT_DOUBLE_EQ(hk[0], 1 / (2 * r));
    EXPECT_DOUBLE_EQ(hk[1], 0.0);
    EXPECT_EQ(dir[1].flag, 0);  // direction (1, 0): around the circle
    EXPECT_EQ(dir[1].slope, 0.0);
}

// General forms: each principal curvature solves det(II - k·I) = 0 and each direction solves the
// first row (L - kE)·du + (M - kF)·dv = 0 of the principal-curvature equation, which the
// routines do not use.
TEST(PrincipalCurv, DirectionsSolveThePrincipalEquation) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int round = 0; round < 50; round++) {
        const double e = 1 + u(rng) * 0.5, g = 2 + u(rng), f = 0.4 * u(rng);
        const double form1[3] = {e, f, g};
        const double form2[3] = {u(rng), u(rng), u(rng)};
        double kn[2], hk[2], k[2], disc;
        PrincipalSlope dir[2];
        cagdCalcPrincipalCurv(form1, form2, kn, hk, k, dir, &disc);
        double slope[2];
        double k2[2];
        cagdCalcPrincipalDir(form1, form2, kn, hk, k2, slope, &disc);
        EXPECT_LE(std::fabs(k[0]), std::fabs(k[1]));
        for (int c = 0; c < 2; c++) {
            const double l = form2[0] - k[c] * e, m = form2[1] - k[c] * f, n = form2[2] - k[c] * g;
            EXPECT_NEAR(l * n - m * m, 0.0, 1e-9);
            const double du = dir[c].flag == 0 ? 1.0 : dir[c].slope;
            const double dv = dir[c].flag == 0 ? dir[c].slope : 1.0;
            EXPECT_LE(std::fabs(dir[c].slope), 1.0);
            EXPECT_NEAR(l * du + m * dv, 0.0, 1e-9);
            EXPECT_NEAR(l + m * slope[c], 0.0, 1e-9 * (1 + std::fabs(slope[c])));
        }
        const double det = e * g - f * f;
        const double q = hk[0] * hk[0] - hk[1];
        EXPECT_NEAR(disc, 4 * det * det * q, 1e-9);
    }
}

// Rounding near an umbilic can leave H² - K slightly negative: treated as an umbilic.
TEST(PrincipalCurv, NegativeDiscriminantFromRoundingCountsAsUmbilic) {
    const double lambda = 0.317;
    const double form1[3] = {1.013, 0.0007, 2.011};
    const double form2[3] = {lambda * form1[0], lambda * form1[1], lambda * form1[2]};
    double kn[2], hk[2], k[2], disc;
    PrincipalSlope dir[2];
    cagdCalcPrincipalCurv(form1, form2, kn, hk, k, dir, &disc);
    ASSERT_LT(hk[0] * hk[0] - hk[1], -1e-30);
    EXPECT_EQ(k[0], 0.0);
    EXPECT_EQ(k[1], 0.0);
    EXPECT_NEAR(hk[0], lambda, 1e-12);
    EXPECT_TRUE(std::isfinite(dir[0].slope) && std::isfinite(dir[1].slope));
}
