/*
 * Checks the vector helpers' zero guard. A vector whose squared length is as small as 1e-102
 * counts as zero: normalizing it returns 1 and zeroes it, while its norm and a point distance that
 * small read 0. Ordinary inputs give the usual unit vectors, lengths and dot products, and a count
 * of zero or below gives 1 or 0.
 */
#include "numerics/vector.h"

#include <gtest/gtest.h>

TEST(VecNormalize, ScalesToUnitLengthOrZeroesBelowGuard) {
    double v3[3] = {3, 0, 4};
    EXPECT_EQ(mathVecNormalize3(v3), 0);
    EXPECT_DOUBLE_EQ(v3[0], 0.6);
    EXPECT_DOUBLE_EQ(v3[1], 0.0);
    EXPECT_DOUBLE_EQ(v3[2], 0.8);

    double tiny3[3] = {0, 0, 1e-51};  // squared length 1e-102
    EXPECT_EQ(mathVecNormalize3(tiny3), 1);
    EXPECT_EQ(tiny3[2], 0.0);

    double v2[2] = {-5, 12};
    EXPECT_EQ(mathVecNormalize2(v2), 0);
    EXPECT_DOUBLE_EQ(v2[0], -5.0 / 13.0);
    EXPECT_DOUBLE_EQ(v2[1], 12.0 / 13.0);
    double tiny2[2] = {1e-51, 0};
    EXPECT_EQ(mathVecNormalize2(tiny2), 1);
    EXPECT_EQ(tiny2[0], 0.0);

    double v4[4] = {1, 1, 1, 1};
    EXPECT_EQ(mathVecNormalize(4, v4), 0);
    for (double x : v4) EXPECT_DOUBLE_EQ(x, 0.5);
    // A squared length of 1e-102 plus 1e-104 is still under the guard, so all four components
    // become zero.
    double tiny4[4] = {1e-51, 0, 0, 1e-52};
    EXPECT_EQ(mathVecNormalize(4, tiny4), 1);
    for (double x : tiny4) EXPECT_EQ(x, 0.0);
}

TEST(VecNormalize, EmptyVectorReportsZeroAndChangesNothing) {
    double v[1] = {7};
    // The return of 1 signals there was no vector to scale, and v is left unwritten.
    EXPECT_EQ(mathVecNormalize(0, v), 1);
    EXPECT_EQ(v[0], 7.0);
}

TEST(VecNorm, NormDotAndDistanceWithZeroGuard) {
    const double v[3] = {2, 3, 6};
    EXPECT_DOUBLE_EQ(mathVecNorm(3, v), 7.0);
    const double zero[3] = {0, 0, 0};
    EXPECT_EQ(mathVecNorm(3, zero), 0.0);
    const double tiny[1] = {1e-51};
    EXPECT_EQ(mathVecNorm(1, tiny), 0.0);

    const double b[3] = {1, -1, 2};
    EXPECT_DOUBLE_EQ(mathVecDot(3, v, b), 2 - 3 + 12);
    EXPECT_EQ(mathVecDot(0, v, b), 0.0);
    // A negative count is treated as empty.
    EXPECT_EQ(mathVecDot(-2, v, b), 0.0);

    const double p[3] = {1, 2, 3};
    const double q[3] = {4, 6, 3};
    EXPECT_DOUBLE_EQ(mathDistPntPnt(p, q), 5.0);
    EXPECT_EQ(mathDistPntPnt(p, p), 0.0);
    const double pNear[3] = {1, 2, 3 + 1e-51};
    // The points differ by 1e-51, inside the guard, so their distance reads exactly 0.
    EXPECT_EQ(mathDistPntPnt(p, pNear), 0.0);
}
