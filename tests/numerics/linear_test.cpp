/*
 * Tests the dense linear solvers: mathSolveEq3, the fixed-size mathSolveEq6/10/15,
 * mathSolveLinearEq with several right-hand sides stored one after another, and
 * mathSolveLinearEq2, whose right-hand side is n points of three coordinates. Each system is built
 * from a chosen solution through multiply, so the result can be compared with it. Status 0 means
 * success, and other codes mark a zero row, a zero column or a missing pivot. The fixed-size
 * solvers must leave x untouched when they fail.
 */
#include "numerics/linear.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A well-conditioned n x n matrix, row by row: random entries plus a dominant diagonal.
std::vector<double> randomMatrix(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (double& x : a) x = u(rng);
    // Adding ±n to the diagonal, alternating in sign, makes each row strictly diagonally dominant.
    // The other n-1 entries add up to less than n in magnitude, so the matrix is nonsingular.
    for (int i = 0; i < n; i++) a[i * n + i] += (i % 2 == 0 ? 1.0 : -1.0) * n;
    return a;
}

std::vector<double> randomVector(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    std::vector<double> x(n);
    for (double& v : x) v = u(rng);
    return x;
}

// a·x with a row by row.
std::vector<double> multiply(int n, const std::vector<double>& a, const std::vector<double>& x) {
    std::vector<double> b(n, 0.0);
    for (int r = 0; r < n; r++) {
        for (int c = 0; c < n; c++) b[r] += a[r * n + c] * x[c];
    }
    return b;
}

using FixedSolver = int (*)(double*, double*, double*);

struct FixedCase {
    int n;
    FixedSolver solve;
};

// Each fixed-size solver is paired with its dimension, so the tests below run once per size.
const FixedCase kFixed[] = {{6, mathSolveEq6}, {10, mathSolveEq10}, {15, mathSolveEq15}};

}  // namespace

TEST(SolveEq3, CramersRuleSolvesAndReportsSingular) {
    const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double b[3] = {2, -3, 5};
    double x[3];
    EXPECT_EQ(mathSolveEq3(id, b, x), 0);
    EXPECT_EQ(x[0], 2.0);
    EXPECT_EQ(x[1], -3.0);
    EXPECT_EQ(x[2], 5.0);

    const double a[9] = {2, 1, -1, -3, -1, 2, -2, 1, 2};
    const double rhs[3] = {8, -11, -3};  // solution (2, 3, -1)
    EXPECT_EQ(mathSolveEq3(a, rhs, x), 0);
    EXPECT_NEAR(x[0], 2.0, 1e-12);
    EXPECT_NEAR(x[1], 3.0, 1e-12);
    EXPECT_NEAR(x[2], -1.0, 1e-12);
    EXPECT_EQ(a[0], 2.0);  // inputs unchanged
    EXPECT_EQ(rhs[0], 8.0);

    // Rows 0 and 1 are equal, so the determinant is 0. The call gives status 1 and sets x to
    // zeros, overwriting the 9s.
    const double twoEqualRows[9] = {1, 2, 3, 1, 2, 3, 0, 1, 4};
    x[0] = x[1] = x[2] = 9;
    EXPECT_EQ(mathSolveEq3(twoEqualRows, b, x), 1);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(x[2], 0.0);
}

TEST(SolveEqFixed, SolvesSystemsWithKnownSolution) {
    for (const FixedCase& c : kFixed) {
        for (unsigned seed = 1; seed <= 3; seed++) {
            std::vector<double> a = randomMatrix(c.n, seed);
            // Rows of very different magnitude exercise the equilibration.
            for (int k = 0; k < c.n; k++) a[2 * c.n + k] *= 1e6;
            const std::vector<double> truth = randomVector(c.n, seed + 10);
            std::vector<double> b = multiply(c.n, a, truth);
            std::vector<double> x(c.n);
            ASSERT_EQ(c.solve(a.data(), b.data(), x.data()), 0) << c.n;
            for (int i = 0; i < c.n; i++) EXPECT_NEAR(x[i], truth[i], 1e-9) << c.n << " " << i;
        }
    }
}

TEST(SolveEqFixed, ReportsZeroRowZeroColumnAndMissingPivot) {
    for (const FixedCase& c : kFixed) {
        const int n = c.n;
        std::vector<double> x(n, 7.0);
        std::vector<double> b(n, 1.0);

        std::vector<double> zeroRow = randomMatrix(n, 4);
        for (int k = 0; k < n; k++) zeroRow[3 * n + k] = 0.0;
        EXPECT_EQ(c.solve(zeroRow.data(), b.data(), x.data()), 1) << n;

        std::vector<double> zeroColumn = randomMatrix(n, 5);
        for (int r = 0; r < n; r++) zeroColumn[r * n + 4] = 0.0;
        EXPECT_EQ(c.solve(zeroColumn.data(), b.data(), x.data()), 2) << n;

        std::vector<double> equalColumns = randomMatrix(n, 6);
        for (int r = 0; r < n; r++) equalColumns[r * n + 1] = equalColumns[r * n];
        // Column 1 copies column 0, so no row or column is zero, and status 3 comes from the pivot
        // search alone.
        EXPECT_EQ(c.solve(equalColumns.data(), b.data(), x.data()), 3) << n;

        for (double v : x) EXPECT_EQ(v, 7.0) << n;  // untouched on failure
    }
}

// A system that becomes singular only in its last variable: the identity whose last row repeats
// the first, the first reaching into the last column. Every earlier pivot is 1.
TEST(SolveEqFixed, ReportsSingularLastVariable) {
    for (const FixedCase& c : kFixed) {
        const int n = c.n;
        std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
        for (int i = 0; i < n - 1; i++) a[i * n + i] = 1.0;
        a[0 * n + n - 1] = 1.0;
        a[(n - 1) * n + 0] = 1.0;
        a[(n - 1) * n + n - 1] = 1.0;
        std::vector<double> b(n, 1.0);
        std::vector<double> x(n, 7.0);
        // Rows 0 and n-1 are both e0 + e(n-1), so the matrix is singular even though no row or
        // column is zero.
        EXPECT_EQ(c.solve(a.data(), b.data(), x.data()), 3) << n;
        for (double v : x) EXPECT_EQ(v, 7.0) << n;
    }
}

TEST(SolveLinearEq, DiagonalSystemWithTwoRightHandSides) {
    // This diagonal matrix reads the same in row and column layout. b holds two right-hand sides,
    // (2, 4) and (4, 8), which become (1, 1) and (2, 2).
    double a[4] = {2, 0, 0, 4};
    double b[4] = {2, 4, 4, 8};
    EXPECT_EQ(mathSolveLinearEq(2, a, 2, b), 0);
    EXPECT_DOUBLE_EQ(b[0], 1.0);
    EXPECT_DOUBLE_EQ(b[1], 1.0);
    EXPECT_DOUBLE_EQ(b[2], 2.0);
    EXPECT_DOUBLE_EQ(b[3], 2.0);
}

TEST(SolveLinearEq, ColumnLayoutWithSeveralRightHandSides) {
    const int n = 9;
    const int m = 3;
    const std::vector<double> rows = randomMatrix(n, 11);
    std::vector<double> cols(static_cast<size_t>(n) * n);
    for (int r = 0; r < n; r++) {
        // mathSolveLinearEq reads a column by column, so the row-major test matrix is transposed
        // into cols. b keeps right-hand side k in b[k*n .. k*n+n-1].
        for (int c = 0; c < n; c++) cols[c * n + r] = rows[r * n + c];
    }
    std::vector<std::vector<double>> truth;
    std::vector<double> b;
    for (int k = 0; k < m; k++) {
        truth.push_back(randomVector(n, 20 + k));
        const std::vector<double> bk = multiply(n, rows, truth[k]);
        b.insert(b.end(), bk.begin(), bk.end());
    }
    ASSERT_EQ(mathSolveLinearEq(n, cols.data(), m, b.data()), 0);
    for (int k = 0; k < m; k++) {
        for (int i = 0; i < n; i++) EXPECT_NEAR(b[k * n + i], truth[k][i], 1e-10);
    }
}

TEST(SolveLinearEq, ReportsZeroRowAndMissingPivotAlsoWithoutRightHandSides) {
    double zeroRow[4] = {0, 0, 1, 0};  // row 1 is (0, 0)
    double b[2] = {1, 1};
    EXPECT_EQ(mathSolveLinearEq(2, zeroRow, 1, b), 1);
    double singular[4] = {1, 2, 2, 4};  // columns (1, 2) and (2, 4)
    EXPECT_EQ(mathSolveLinearEq(2, singular, 1, b), 2);
    double singular0[4] = {1, 2, 2, 4};
    // With no right-hand sides and a null b, the matrix is still checked: a singular one gives 2
    // and a regular one gives 0.
    EXPECT_EQ(mathSolveLinearEq(2, singular0, 0, nullptr), 2);
    double fine[4] = {1, 2, 3, 4};
    EXPECT_EQ(mathSolveLinearEq(2, fine, 0, nullptr), 0);
}

TEST(SolveLinearEq2, SolvesForPointRightHandSides) {
    const int n = 7;
    std::vector<double> a = randomMatrix(n, 12);
    // b is built from this copy, so it stays the product of the original matrix and truth whatever
    // the solver does to a.
    const std::vector<double> copy = a;
    std::vector<double> truth(3 * n);
    for (int d = 0; d < 3; d++) {
        const std::vector<double> t = randomVector(n, 30 + d);
        for (int r = 0; r < n; r++) truth[3 * r + d] = t[r];
    }
    std::vector<double> b(3 * n, 0.0);
    for (int r = 0; r < n; r++) {
        for (int c = 0; c < n; c++) {
            for (int d = 0; d < 3; d++) b[3 * r + d] += copy[r * n + c] * truth[3 * c + d];
        }
    }
    ASSERT_EQ(mathSolveLinearEq2(n, a.data(), b.data()), 0);
    for (int i = 0; i < 3 * n; i++) EXPECT_NEAR(b[i], truth[i], 1e-10);
}

TEST(SolveLinearEq2, SingleEntryDividesAndZeroFails) {
    double a[1] = {4};
    double b[3] = {2, -8, 1};
    // With n = 1, each of the three coordinates is divided by 4: 2/4, -8/4 and 1/4.
    EXPECT_EQ(mathSolveLinearEq2(1, a, b), 0);
    EXPECT_DOUBLE_EQ(b[0], 0.5);
    EXPECT_DOUBLE_EQ(b[1], -2.0);
    EXPECT_DOUBLE_EQ(b[2], 0.25);
    double zero[1] = {0};
    EXPECT_EQ(mathSolveLinearEq2(1, zero, b), 1);
    double singular[4] = {1, 2, 2, 4};
    double pts[6] = {1, 1, 1, 1, 1, 1};
    // A singular 2 x 2 gives status 1 here, while mathSolveLinearEq reports 2 for the same matrix.
    EXPECT_EQ(mathSolveLinearEq2(2, singular, pts), 1);
}
