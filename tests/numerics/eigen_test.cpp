#include "numerics/eigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/support/tempdir.h"

namespace {

const double kHalf = std::sqrt(0.5);

void expectRow(const double* v, double x, double y, double z, double tol) {
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

// Whether the rows of vec are an orthonormal right-handed frame.
void expectRightHandedFrame(const double vec[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int s = 0; s < 3; s++) {
            double d = 0;
            for (int c = 0; c < 3; c++) d += vec[r][c] * vec[s][c];
            EXPECT_NEAR(d, r == s ? 1.0 : 0.0, 1e-12);
        }
    }
    const double det = vec[0][0] * (vec[1][1] * vec[2][2] - vec[1][2] * vec[2][1]) -
                       vec[0][1] * (vec[1][0] * vec[2][2] - vec[1][2] * vec[2][0]) +
                       vec[0][2] * (vec[1][0] * vec[2][1] - vec[1][1] * vec[2][0]);
    EXPECT_NEAR(det, 1.0, 1e-12);
}

// A random rotation (rows orthonormal) from Gram-Schmidt of random vectors.
void randomRotation(std::mt19937* rng, double q[3][3]) {
    std::uniform_real_distribution<double> u(-1, 1);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) q[r][c] = u(*rng);
        for (int s = 0; s < r; s++) {
            double d = 0;
            for (int c = 0; c < 3; c++) d += q[r][c] * q[s][c];
            for (int c = 0; c < 3; c++) q[r][c] -= d * q[s][c];
        }
        double len = 0;
        for (int c = 0; c < 3; c++) len += q[r][c] * q[r][c];
        for (int c = 0; c < 3; c++) q[r][c] /= std::sqrt(len);
    }
}

}  // namespace

TEST(EgnEq3, DiagonalMatrixKeepsTheAxes) {
    const double a[9] = {3, 0, 0, 0, 2, 0, 0, 0, 1};
    double val[3];
    double vec[3][3];
    EXPECT_EQ(mathEgnEq3(a, val, vec), 0);
    EXPECT_EQ(val[0], 3.0);
    EXPECT_EQ(val[1], 2.0);
    EXPECT_EQ(val[2], 1.0);
    expectRow(vec[0], 1, 0, 0, 0);
    expectRow(vec[1], 0, 1, 0, 0);
    expectRow(vec[2], 0, 0, 1, 0);
}

// Equal diagonal entries are rotated by a quarter of a right angle in every one of the ten
// sweeps that always run.
TEST(EgnEq3, EqualDiagonalEntriesTurnTheirVectorsInEverySweep) {
    const double twoEqual[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    double val[3];
    double vec[3][3];
    mathEgnEq3(twoEqual, val, vec);
    EXPECT_NEAR(val[0], 2.0, 1e-15);
    EXPECT_NEAR(val[1], 2.0, 1e-15);
    EXPECT_NEAR(val[2], 1.0, 1e-15);
    expectRow(vec[0], 0, -1, 0, 1e-12);
    expectRow(vec[1], 1, 0, 0, 1e-12);
    expectRow(vec[2], 0, 0, 1, 1e-12);

    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    mathEgnEq3(identity, val, vec);
    for (double v : val) EXPECT_NEAR(v, 1.0, 1e-15);
    expectRow(vec[0], 0.3881, 0.1248, 0.9131, 5e-5);
    expectRightHandedFrame(vec);
}

TEST(EgnEq3, BlockMatrixThenSortGivesTheOrderedFrame) {
    const double a[9] = {2, 1, 0, 1, 2, 0, 0, 0, 5};
    double val[3];
    double vec[3][3];
    mathEgnEq3(a, val, vec);
    EXPECT_NEAR(val[0], 1, 1e-12);
    EXPECT_NEAR(val[1], 3, 1e-12);
    EXPECT_NEAR(val[2], 5, 1e-12);
    expectRow(vec[0], kHalf, -kHalf, 0, 1e-12);
    expectRow(vec[1], kHalf, kHalf, 0, 1e-12);
    expectRow(vec[2], 0, 0, 1, 1e-12);

    EXPECT_EQ(mathSortEgn3(val, vec), 0);
    EXPECT_NEAR(val[0], 5, 1e-12);
    EXPECT_NEAR(val[1], 3, 1e-12);
    EXPECT_NEAR(val[2], 1, 1e-12);
    expectRow(vec[0], 0, 0, 1, 1e-12);
    expectRow(vec[1], -kHalf, -kHalf, 0, 1e-12);
    expectRow(vec[2], kHalf, -kHalf, 0, 1e-12);
}

TEST(EgnEq3, RecoversKnownEigenpairs) {
    std::mt19937 rng(5);
    const double spectra[][3] = {{4, -1, 0.5}, {10, 9.999, 0.001}, {-3, 2, 1}, {7, 0, 0}};
    for (const auto& lambda : spectra) {
        double q[3][3];
        randomRotation(&rng, q);
        double a[9];
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                a[r * 3 + c] = 0;
                for (int k = 0; k < 3; k++) a[r * 3 + c] += q[k][r] * lambda[k] * q[k][c];
            }
        }
        double val[3];
        double vec[3][3];
        mathEgnEq3(a, val, vec);
        expectRightHandedFrame(vec);
        for (int r = 0; r < 3; r++) {
            // a·v = λ·v for every pair, and λ is one of the known values.
            for (int c = 0; c < 3; c++) {
                double av = 0;
                for (int k = 0; k < 3; k++) av += a[c * 3 + k] * vec[r][k];
                EXPECT_NEAR(av, val[r] * vec[r][c], 1e-9);
            }
            const double nearest =
                std::min({std::fabs(val[r] - lambda[0]), std::fabs(val[r] - lambda[1]),
                          std::fabs(val[r] - lambda[2])});
            EXPECT_LT(nearest, 1e-9);
        }
        mathSortEgn3(val, vec);
        EXPECT_GE(std::fabs(val[0]), std::fabs(val[1]));
        EXPECT_GE(std::fabs(val[1]), std::fabs(val[2]));
        expectRightHandedFrame(vec);
    }
}

namespace {

// The plain cyclic Jacobi of mathEgnEq3 with full 3 x 3 products per rotation: the reference the
// routine must match bit for bit.
void refMul3(const double p[3][3], const double q[3][3], double out[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            double s = 0.0;
            for (int k = 0; k < 3; k++) s += p[r][k] * q[k][c];
            out[r][c] = s;
        }
    }
}

void refMul3T(const double p[3][3], const double q[3][3], double out[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            double s = 0.0;
            for (int k = 0; k < 3; k++) s += p[r][k] * q[c][k];
            out[r][c] = s;
        }
    }
}

void refEgnEq3(const double a[9], double val[3], double vec[3][3]) {
    const double limit = 2.0 * std::acos(0.0) / 4.0;
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double w[3][3];
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) w[r][c] = a[r * 3 + c];
    }
    static const int kPairs[3][2] = {{1, 0}, {2, 0}, {2, 1}};
    for (int k = 0; k < 144; k++) {
        for (const auto& pair : kPairs) {
            const int i = pair[0];
            const int j = pair[1];
            const double off = w[i][j], d = w[i][i] - w[j][j];
            double theta = limit;
            if (!(std::fabs(d) < 1e-10)) {
                theta = 0.5 * std::atan(2.0 * off / d);
                if (theta > limit) theta = limit;
                if (theta < -limit) theta = -limit;
            }
            double rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            rot[i][i] = rot[j][j] = std::cos(theta);
            rot[i][j] = std::sin(theta);
            rot[j][i] = -std::sin(theta);
            double t[3][3];
            refMul3(rot, v, t);
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) v[r][c] = t[r][c];
            }
            refMul3(rot, w, t);
            refMul3T(t, rot, w);
        }
        if (k >= 9) {
            double m = std::fabs(w[1][0]);
            if (std::fabs(w[2][0]) > m) m = std::fabs(w[2][0]);
            if (std::fabs(w[2][1]) > m) m = std::fabs(w[2][1]);
            if (m < 1e-10) break;
        }
    }
    for (int r = 0; r < 3; r++) {
        val[r] = w[r][r];
        for (int c = 0; c < 3; c++) vec[r][c] = v[r][c];
    }
}

// Whether x and y are the same number: the same bits, or both NaN. The sign and payload of a NaN
// are not part of a result: IEEE 754 leaves them unspecified, and the compiler may swap the
// operands of a product or a sum (which picks the NaN that propagates) differently in two
// places of one build. Every caller tests a NaN as a NaN, never its sign.
bool sameNumber(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return std::memcmp(&x, &y, sizeof(double)) == 0;
}

// Runs mathEgnEq3 and the reference on a and expects the same bits in every value and vector
// entry (-0.0 apart from +0.0), and NaN where the reference has NaN.
void expectSameBitsAsReference(const double a[9], const std::string& what) {
    double val[3], vec[3][3], rval[3], rvec[3][3];
    ASSERT_EQ(mathEgnEq3(a, val, vec), 0);
    refEgnEq3(a, rval, rvec);
    for (int r = 0; r < 3; r++) {
        EXPECT_TRUE(sameNumber(val[r], rval[r]))
            << what << " value " << r << ": " << val[r] << " vs " << rval[r];
        for (int c = 0; c < 3; c++) {
            EXPECT_TRUE(sameNumber(vec[r][c], rvec[r][c]))
                << what << " vector " << r << "," << c << ": " << vec[r][c] << " vs " << rvec[r][c];
        }
    }
}

}  // namespace

TEST(EgnEq3, MatchesThePlainJacobiBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = std::numeric_limits<double>::max();
    // Symmetric matrices, row by row: diagonal ones, zeros and -0.0 entries, repeated
    // eigenvalues, entries that overflow in the products, infinite and NaN entries.
    const double table[][9] = {
        {3, 0, 0, 0, 2, 0, 0, 0, 1},
        {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, -0.0, 0, -0.0, 1, -0.0, 0, -0.0, 1},
        {-0.0, 1, -0.0, 1, -0.0, 0, -0.0, 0, -0.0},
        {2, 0, 0, 0, 2, 0, 0, 0, 5},
        {2, 1, 1, 1, 2, 1, 1, 1, 2},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1e-300, 1e-310, 0, 1e-310, -1e-300, 0, 0, 0, 1e-320},
        {4, 0, -0.0, 0, 4, 1e-12, -0.0, 1e-12, 4},
        {big, big, 0, big, big, 0, 0, 0, 1},
        {big, big / 2, big / 3, big / 2, -big, big / 5, big / 3, big / 5, big / 7},
        {1e300, 1e300, -1e300, 1e300, -1e300, 1e300, -1e300, 1e300, 1e300},
        {1e300, 2e300, 0, 2e300, -1e300, 0, 0, 0, 1},
        {1, inf, 0, inf, 2, 0, 0, 0, 3},
        {inf, 0, 0, 0, 1, 0, 0, 0, 2},
        {1, 0, 0, 0, 2, -0.0, 0, -0.0, -inf},
        {1, nan, 0, nan, 2, 0, 0, 0, 3},
        {nan, 0, 0, 0, 1, 0, 0, 0, 2},
        {1, 2, 3, 2, nan, 4, 3, 4, 5},
    };
    int row = 0;
    for (const auto& a : table) expectSameBitsAsReference(a, "table " + std::to_string(row++));

    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> pick(0, 5);
    for (int trial = 0; trial < 2000; trial++) {
        double a[9];
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c <= r; c++) {
                double x = u(rng) * std::pow(10.0, 6 * u(rng));
                // Some entries exact zeros or -0.0, some diagonals repeated.
                const int k = pick(rng);
                if (k == 0) x = 0.0;
                if (k == 1) x = -0.0;
                if (k == 2 && r == c && r > 0) x = a[0];
                a[r * 3 + c] = a[c * 3 + r] = x;
            }
        }
        expectSameBitsAsReference(a, "random " + std::to_string(trial));
    }
    // Scatter matrices of point sets, as the plane fits form them (repeated eigenvalues of
    // symmetric point sets included).
    for (int trial = 0; trial < 500; trial++) {
        double q[3][3];
        randomRotation(&rng, q);
        double d[3] = {u(rng), u(rng), u(rng)};
        if (trial % 3 == 0) d[1] = d[0];
        if (trial % 5 == 0) d[2] = d[0] = d[1];
        double a[9];
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                double s = 0.0;
                for (int k = 0; k < 3; k++) s += q[k][r] * d[k] * q[k][c];
                a[r * 3 + c] = s;
            }
        }
        expectSameBitsAsReference(a, "rotated " + std::to_string(trial));
    }
}

// The Jacobi rotations skip atan, sin and cos for |2 off / d| below 2^-27, taking the angle's
// cosine as 1 and its sine as half the ratio. That is what the library returns there: the
// correctly rounded values, checked here on this machine's library from the threshold down to
// the subnormals, both signs.
TEST(EgnEq3, TinyRotationAnglesNeedNoTrigonometry) {
    std::mt19937 rng(1215);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::vector<double> ratios = {std::nextafter(0x1p-27, 0.0),
                                  0x1p-28,
                                  1e-9,
                                  1e-30,
                                  1e-300,
                                  std::numeric_limits<double>::denorm_min(),
                                  4e-320};
    for (int e = -28; e >= -1074; e -= 7)
        for (int k = 0; k < 20; k++) ratios.push_back(std::ldexp(mantissa(rng), e));
    for (const double r : ratios) {
        for (const double x : {r, -r}) {
            if (!(std::fabs(x) < 0x1p-27) || x == 0.0) continue;
            const double theta = 0.5 * std::atan(x);
            EXPECT_EQ(theta, 0.5 * x) << x;
            EXPECT_EQ(std::cos(theta), 1.0) << x;
            EXPECT_EQ(std::sin(theta), theta) << x;
        }
    }
}

TEST(SortEgn3, OrdersByMagnitudeAndKeepsEqualMagnitudesInPlace) {
    double val[3] = {1, -5, 3};
    double vec[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mathSortEgn3(val, vec);
    EXPECT_EQ(val[0], -5.0);
    EXPECT_EQ(val[1], 3.0);
    EXPECT_EQ(val[2], 1.0);
    expectRow(vec[0], 0, 1, 0, 0);
    expectRow(vec[1], 0, 0, 1, 0);
    expectRow(vec[2], 1, 0, 0, 0);  // (0,1,0)·((0,0,1)×(1,0,0)) > 0: no sign change

    double same[3] = {2, 2, -2};
    double left[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};  // left-handed
    mathSortEgn3(same, left);
    EXPECT_EQ(same[0], 2.0);
    EXPECT_EQ(same[1], 2.0);
    EXPECT_EQ(same[2], -2.0);
    expectRow(left[0], 1, 0, 0, 0);
    expectRow(left[1], 0, 0, -1, 0);
    expectRow(left[2], 0, 1, 0, 0);
}

TEST(EgnEq2, OneRotationGivesBothPairs) {
    const double identity[4] = {1, 0, 0, 1};
    double val[2];
    double vec[2][2];
    EXPECT_EQ(mathEgnEq2(identity, val, vec), 0);
    EXPECT_NEAR(val[0], 1, 1e-15);
    EXPECT_NEAR(val[1], 1, 1e-15);
    EXPECT_NEAR(vec[0][0], kHalf, 1e-15);
    EXPECT_NEAR(vec[0][1], -kHalf, 1e-15);
    EXPECT_NEAR(vec[1][0], kHalf, 1e-15);
    EXPECT_NEAR(vec[1][1], kHalf, 1e-15);

    // [[2, 1], [1, 3]]: eigenvalues (5 ± √5) / 2.
    const double a[4] = {2, 1, 1, 3};
    mathEgnEq2(a, val, vec);
    for (int r = 0; r < 2; r++) {
        EXPECT_NEAR(vec[r][0] * vec[r][0] + vec[r][1] * vec[r][1], 1.0, 1e-15);
        EXPECT_NEAR(a[0] * vec[r][0] + a[1] * vec[r][1], val[r] * vec[r][0], 1e-12);
        EXPECT_NEAR(a[2] * vec[r][0] + a[3] * vec[r][1], val[r] * vec[r][1], 1e-12);
    }
    EXPECT_NEAR(val[0] + val[1], 5.0, 1e-12);
    EXPECT_NEAR(std::fabs(val[0] - val[1]), std::sqrt(5.0), 1e-12);
}

TEST(MatExHessen, SmallAndDiagonalMatricesStayAsTheyAre) {
    double one[1] = {3};
    mathMatExHessen(1, one);
    EXPECT_EQ(one[0], 3.0);
    double two[4] = {1, 2, 3, 4};
    mathMatExHessen(2, two);
    EXPECT_EQ(two[0], 1.0);
    EXPECT_EQ(two[1], 2.0);
    EXPECT_EQ(two[2], 3.0);
    EXPECT_EQ(two[3], 4.0);
    double diag[16] = {1, 0, 0, 0, 0, -2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4};
    const std::vector<double> before(diag, diag + 16);
    mathMatExHessen(4, diag);
    EXPECT_EQ(std::vector<double>(diag, diag + 16), before);
}

TEST(MatExHessen, ReducesToSimilarUpperHessenberg) {
    const int n = 5;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-2, 2);
    std::vector<double> a(n * n);
    for (double& x : a) x = u(rng);
    std::vector<double> h = a;
    EXPECT_EQ(mathMatExHessen(n, h.data()), 0);
    auto at = [n](const std::vector<double>& m, int r, int c) { return m[c * n + r]; };
    for (int c = 0; c < n; c++) {
        for (int r = c + 2; r < n; r++) EXPECT_EQ(at(h, r, c), 0.0);
    }
    // First column: row 0 unchanged, the norm below it moved into row 1.
    EXPECT_EQ(at(h, 0, 0), at(a, 0, 0));
    double below = 0;
    for (int r = 1; r < n; r++) below += at(a, r, 0) * at(a, r, 0);
    EXPECT_NEAR(std::fabs(at(h, 1, 0)), std::sqrt(below), 1e-12);
    // Orthogonal similarity keeps trace, the trace of the square and the Frobenius norm.
    auto traces = [n, &at](const std::vector<double>& m, double* t1, double* t2, double* f) {
        *t1 = *t2 = *f = 0;
        for (int i = 0; i < n; i++) {
            *t1 += at(m, i, i);
            for (int k = 0; k < n; k++) {
                *t2 += at(m, i, k) * at(m, k, i);
                *f += at(m, i, k) * at(m, i, k);
            }
        }
    };
    double a1, a2, af, h1, h2, hf;
    traces(a, &a1, &a2, &af);
    traces(h, &h1, &h2, &hf);
    EXPECT_NEAR(h1, a1, 1e-12);
    EXPECT_NEAR(h2, a2, 1e-11);
    EXPECT_NEAR(hf, af, 1e-11);
}

TEST(EgnGenEq, SmallestEigenvalueOfTwoByTwoMatrices) {
    const double general[4] = {1, 3, 2, 1};  // [[1, 2], [3, 1]] column by column
    int found = -1;
    double value = 0;
    double vec[2];
    EXPECT_EQ(mathEgnGenEq(2, general, &found, &value, vec), 0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(value, -1.45044, 1e-5);  // 1 - √6 as eight QR sweeps estimate it
    const double sign = vec[0] > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(sign * vec[0], 0.6325, 5e-5);
    EXPECT_NEAR(sign * vec[1], -0.7746, 5e-5);
    // The exact eigenvector of 1 - √6 of [[1, 2], [3, 1]] is (√2, -√3) / √5.
    EXPECT_NEAR(sign * vec[0], std::sqrt(2.0 / 5.0), 1e-9);
    EXPECT_NEAR(sign * vec[1], -std::sqrt(3.0 / 5.0), 1e-9);

    const double sym[4] = {2, 1, 1, 2};
    EXPECT_EQ(mathEgnGenEq(2, sym, &found, &value, vec), 0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(value, 1.0, 5e-8);
    EXPECT_NEAR(std::fabs(vec[0]), kHalf, 1e-12);
    EXPECT_NEAR(vec[0] + vec[1], 0.0, 1e-12);
}

TEST(EgnGenEq, FindsTheSmallestEigenpairOfAnOrderFourMatrix) {
    // a = S·diag(λ)·S⁻¹ with a known eigenvector basis S (a unit lower triangle).
    const int n = 4;
    const double lambda[n] = {6, -3, 0.2, 2};
    const double s[n][n] = {{1, 0, 0, 0}, {0.5, 1, 0, 0}, {-1, 0.25, 1, 0}, {2, -1, 0.5, 1}};
    // S⁻¹ by forward substitution.
    double inv[n][n] = {};
    for (int c = 0; c < n; c++) {
        for (int r = 0; r < n; r++) {
            double v = r == c ? 1.0 : 0.0;
            for (int k = 0; k < r; k++) v -= s[r][k] * inv[k][c];
            inv[r][c] = v;
        }
    }
    std::vector<double> a(n * n);
    for (int r = 0; r < n; r++) {
        for (int c = 0; c < n; c++) {
            double v = 0;
            for (int k = 0; k < n; k++) v += s[r][k] * lambda[k] * inv[k][c];
            a[c * n + r] = v;
        }
    }
    int found = 0;
    double value = 0;
    double vec[n];
    mathEgnGenEq(n, a.data(), &found, &value, vec);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(value, 0.2, 1e-8);
    // The eigenvector of 0.2 is column 2 of S, (0, 0, 1, 0.5), normalised.
    const double len = std::sqrt(1.25);
    const double sign = vec[2] > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(sign * vec[0], 0.0, 1e-8);
    EXPECT_NEAR(sign * vec[1], 0.0, 1e-8);
    EXPECT_NEAR(sign * vec[2], 1.0 / len, 1e-8);
    EXPECT_NEAR(sign * vec[3], 0.5 / len, 1e-8);
}

// When the QR estimate is an exact eigenvalue the shifted matrix is singular to the solver and
// the inverse iteration gives no vector; the eigenvector is then the null vector of the shifted
// matrix, even where the iteration's start vector has no component along it.
TEST(EgnGenEq, ExactEigenvalueGivesTheNullVector) {
    struct Case {
        int n;
        std::vector<double> a;  // column by column
        double value;
        std::vector<double> vec;  // up to sign
    } cases[] = {
        {3, {3, 0, 0, 0, 1, 0, 0, 0, 2}, 1.0, {0, 1, 0}},
        {2, {0, 0, 0, 5}, 0.0, {1, 0}},
        // Columns (1,1,0), (1,1,0), (0,0,4): eigenvalue 0 with vector (1,-1,0)/sqrt 2.
        {3, {1, 1, 0, 1, 1, 0, 0, 0, 4}, 0.0, {std::sqrt(0.5), -std::sqrt(0.5), 0}},
    };
    for (const Case& c : cases) {
        int found = -1;
        double value = 99;
        double vec[3] = {5, 5, 5};
        EXPECT_EQ(mathEgnGenEq(c.n, c.a.data(), &found, &value, vec), 0);
        ASSERT_EQ(found, 1) << "n=" << c.n;
        EXPECT_NEAR(value, c.value, 1e-12);
        const double sign =
            vec[0] * c.vec[0] + vec[1] * c.vec[1] + (c.n > 2 ? vec[2] * c.vec[2] : 0) < 0 ? -1 : 1;
        for (int k = 0; k < c.n; k++) EXPECT_NEAR(sign * vec[k], c.vec[k], 1e-12) << k;
        // a . vec = value . vec, column by column storage.
        for (int i = 0; i < c.n; i++) {
            double av = 0;
            for (int j = 0; j < c.n; j++) av += c.a[j * c.n + i] * vec[j];
            EXPECT_NEAR(av, value * vec[i], 1e-12);
        }
    }
    int found = -1;
    double value = 0;
    double vec[1];
    EXPECT_EQ(mathEgnGenEq(0, nullptr, &found, &value, vec), 0);
    EXPECT_EQ(found, 0);
}

TEST(EgnGenEq, WritesItsIterationLinesWhenSwitchedOn) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(190056);
    const double sym[4] = {2, 1, 1, 2};
    int found = 0;
    double value = 0;
    double vec[2];
    mathEgnGenEq(2, sym, &found, &value, vec);
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("*mathEgnGenEq*  1\t<hmat=> \n"), std::string::npos) << log;
    EXPECT_NE(log.find("*mathEgnGenEq*  1\t<alpha=>  "), std::string::npos);
    EXPECT_NE(log.find("*mathEgnGenEq*  1\t<wvec=> \n"), std::string::npos);
    EXPECT_NE(log.find("*mathEgnGenEq*  1\t<retn=>           0\n"), std::string::npos);
    // The convergence measure with 15 significant digits.
    const size_t at = log.find("*mathEgnGenEq*  1\t<val=>   ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(line.size(), std::string("*mathEgnGenEq*  1\t<val=>   ").size() + 23) << line;
    // mathMatExHessen has its own switch.
    EXPECT_EQ(log.find("*mathMatExHessen*"), std::string::npos);
}
