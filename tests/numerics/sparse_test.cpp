/*
 * Tests the sparse matrix routines: building a row-compressed matrix from triplets, the
 * matrix-vector product, the incomplete-factor preconditioner with its triangular solve, and the
 * preconditioned conjugate-gradient solver. Helpers turn triplets into a SparseMatrix through
 * build and expand one back into a dense row-major array, so each sparse result is checked against
 * plain dense arithmetic. Test matrices come from hand-written triplets, a grid Laplacian, or a
 * random diagonally dominant pattern. referenceCg repeats the solver's iteration with the public
 * routines, and the last test demands that the solver's counts, norms and iterate equal it bit for
 * bit.
 */
#include "numerics/sparse.h"

#include "numerics/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Parallel row, column and value lists, one entry per add; a repeated (row, column) pair stays as
// separate entries, so the builder's summing is exercised.
struct Triplets {
    std::vector<int> row, col;
    std::vector<double> val;
    void add(int r, int c, double v) {
        row.push_back(r);
        col.push_back(c);
        val.push_back(v);
    }
    int size() const { return static_cast<int>(row.size()); }
};

SparseMatrix build(const Triplets& t, int n) {
    SparseMatrix m;
    // EXPECT rather than ASSERT: a failed build is reported, but the test goes on with whatever m
    // then holds.
    EXPECT_EQ(mathGenSparseMat(t.size(), t.row.data(), t.col.data(), t.val.data(), n, &m), 0);
    return m;
}

// The dense n x n matrix (row by row) that a sparse one stands for.
std::vector<double> dense(const SparseMatrix& m) {
    std::vector<double> d(static_cast<size_t>(m.n) * m.n, 0.0);
    for (int i = 0; i < m.n; i++) {
        // Only the first rowCount[i] places from rowStart[i] are read, so unused tail places of
        // col and val never count.
        for (int k = m.rowStart[i]; k < m.rowStart[i] + m.rowCount[i]; k++) {
            d[static_cast<size_t>(i) * m.n + m.col[k]] += m.val[k];
        }
    }
    return d;
}

// The 5-point Laplacian of a side x side grid with Dirichlet borders (SPD), as triplets given
// in a scrambled order.
Triplets laplacian(int side) {
    Triplets t;
    // Maps grid cell (i, j) to unknown i * side + j.
    auto at = [side](int i, int j) { return i * side + j; };
    // Rows are emitted bottom-up with neighbours in right, up, diagonal, left, down order, so the
    // builder must sort columns itself; for side 2, row 0 gets columns 1, 0 and 2 in that order,
    // and a border row simply has fewer -1 entries.
    for (int i = side - 1; i >= 0; i--) {
        for (int j = 0; j < side; j++) {
            const int k = at(i, j);
            if (j + 1 < side) t.add(k, at(i, j + 1), -1.0);
            if (i > 0) t.add(k, at(i - 1, j), -1.0);
            t.add(k, k, 4.0);
            if (j > 0) t.add(k, at(i, j - 1), -1.0);
            if (i + 1 < side) t.add(k, at(i + 1, j), -1.0);
        }
    }
    return t;
}

std::vector<double> multiply(const std::vector<double>& a, const std::vector<double>& x) {
    // n comes from x, so a must hold at least n * n values row by row.
    const int n = static_cast<int>(x.size());
    std::vector<double> y(n, 0.0);
    for (int r = 0; r < n; r++) {
        for (int c = 0; c < n; c++) y[r] += a[static_cast<size_t>(r) * n + c] * x[c];
    }
    return y;
}

double residualNorm(const std::vector<double>& a, const std::vector<double>& x,
                    const std::vector<double>& b) {
    // The residual b - a·x computed densely, independent of the solver's own updated residual.
    const std::vector<double> ax = multiply(a, x);
    double s = 0.0;
    for (size_t i = 0; i < b.size(); i++) s += (b[i] - ax[i]) * (b[i] - ax[i]);
    return std::sqrt(s);
}

struct CgResult {
    int status, converged, iterations;
    double residual, ratio;
};

CgResult solve(const SparseMatrix& a, const std::vector<double>& b, int maxiter, double tol,
               std::vector<double>* x) {
    // Value-initialised, so any output the solver leaves unset reads as zero.
    CgResult r{};
    // a.n is passed as the order, so the order-mismatch path is only reached by calling the solver
    // directly.
    r.status = mathSolveSparseCG(a.n, a, b.data(), maxiter, tol, x->data(), &r.converged,
                                 &r.iterations, &r.residual, &r.ratio);
    return r;
}

// A random symmetric pattern with a dominant diagonal (SPD), rows of irregular length.
Triplets randomSpd(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> idx(0, n - 1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Triplets t;
    std::vector<double> rowSum(n, 0.0);
    // 3n random draws; a diagonal draw is skipped, and each other one is entered at (r, c) and (c,
    // r) with the same value, so pattern and values are symmetric; a pair drawn twice becomes
    // duplicate triplets that build sums.
    for (int k = 0; k < 3 * n; k++) {
        const int r = idx(rng), c = idx(rng);
        if (r == c) continue;
        const double v = u(rng);
        t.add(r, c, v);
        t.add(c, r, v);
        rowSum[r] += std::fabs(v);
        rowSum[c] += std::fabs(v);
    }
    // Each diagonal exceeds the sum of absolute off-diagonal triplet values by 0.5; summing
    // duplicates can only lower a row's absolute sum, so every row stays strictly dominant with a
    // positive diagonal, which with symmetry makes the matrix positive definite.
    for (int i = 0; i < n; i++) t.add(i, i, rowSum[i] + 0.5);
    return t;
}

// The iteration written out step by step with the public routines, one vector operation at a
// time, as the reference for the solver's own faster passes.
CgResult referenceCg(const SparseMatrix& a, const std::vector<double>& b, int maxiter, double tol,
                     std::vector<double>* xio) {
    const int n = a.n;
    std::vector<double>& x = *xio;
    CgResult res{};
    SparseMatrix f;
    std::vector<int> lower(n);
    std::vector<double> invdiag(n), r(n), z(n), p(n), q(n), y(n), t(n), best(x);
    res.status = mathGenSparsePrecond(a, &f, lower.data(), invdiag.data());
    // A failing preconditioner ends the run with only status set and x untouched.
    if (res.status != 0) return res;
    mathSparseMulVec(n, a, x.data(), t.data(), q.data());
    for (int i = 0; i < n; i++) r[i] = b[i] - q[i];
    double w = mathVecNorm(n, r.data());
    // g keeps the starting norm as the ratio's denominator, while w becomes the lowest norm seen.
    const double g = w;
    // A start already inside the tolerance returns with converged, iterations, residual and ratio
    // all 0 and x unchanged.
    if (tol > w) return res;
    mathSparseTriSolve(f, lower.data(), invdiag.data(), r.data(), y.data(), t.data(), z.data());
    double rho = mathVecDot(n, r.data(), z.data());
    p = z;
    double fn = 0.0;
    int i = 0;
    // With maxiter 0 the loop never runs: ratio is w / g = 1 and x is the start.
    while (maxiter >= 1) {
        mathSparseMulVec(n, a, p.data(), t.data(), q.data());
        const double h = mathVecDot(n, p.data(), q.data());
        // Stops before dividing by a vanishing p·Ap.
        if (std::fabs(h) < 1e-100) break;
        const double alpha = rho / h;
        for (int k = 0; k < n; k++) x[k] = x[k] + alpha * p[k];
        for (int k = 0; k < n; k++) r[k] = r[k] - alpha * q[k];
        fn = mathVecNorm(n, r.data());
        // best keeps the iterate with the lowest residual norm, which need not be the last one.
        if (fn < w) {
            best = x;
            w = fn;
        }
        mathSparseTriSolve(f, lower.data(), invdiag.data(), r.data(), y.data(), t.data(), z.data());
        const double rho2 = mathVecDot(n, r.data(), z.data());
        // Counted before the convergence test, so the converging step counts: a diagonal system
        // solved in one step reports 1 iteration.
        res.iterations++;
        // A converged return keeps the current x and leaves ratio at 0.
        if (tol > fn) {
            res.converged = 1;
            res.residual = fn;
            return res;
        }
        // rho is still the previous step's value here, tested before it becomes beta's divisor.
        if (std::fabs(rho) < 1e-100) break;
        const double beta = rho2 / rho;
        for (int k = 0; k < n; k++) p[k] = z[k] + beta * p[k];
        i++;
        // i counts direction updates; with maxiter 3 the loop makes three steps and breaks before
        // the third rho update.
        if (i >= maxiter) break;
        rho = rho2;
    }
    // Without convergence x is reset to the best iterate and ratio is best norm over start norm,
    // but residual is the last step's norm, which may be larger.
    res.ratio = w / g;
    x = best;
    res.residual = fn;
    return res;
}

}  // namespace

TEST(SparseMat, SumsDuplicatesAndOrdersColumns) {
    Triplets t;
    t.add(0, 1, 2.0);
    t.add(0, 1, 3.0);
    SparseMatrix m = build(t, 2);
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.n, 2);
    ASSERT_EQ(m.rowCount[0], 1);
    EXPECT_EQ(m.col[m.rowStart[0]], 1);
    EXPECT_EQ(m.val[m.rowStart[0]], 5.0);
    EXPECT_EQ(m.rowCount[1], 0);
    // col is sized by the 2 triplets, not the 1 merged entry.
    EXPECT_EQ(m.col.size(), 2u);  // one place per triplet, the tail unused

    Triplets u;
    u.add(1, 2, 7.0);
    u.add(0, 2, 1.0);
    u.add(1, 0, 5.0);
    u.add(0, 0, 3.0);
    u.add(1, 1, 6.0);
    SparseMatrix v = build(u, 3);
    // Row starts accumulate the counts: row 0 has 2 entries, row 1 has 3, so the empty row 2
    // starts at 5.
    EXPECT_EQ(v.rowStart[0], 0);
    EXPECT_EQ(v.rowStart[1], 2);
    EXPECT_EQ(v.rowStart[2], 5);
    // The triplets came in scrambled; within each row columns now ascend.
    const int cols[5] = {0, 2, 0, 1, 2};
    const double vals[5] = {3, 1, 5, 6, 7};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(v.col[k], cols[k]);
        EXPECT_EQ(v.val[k], vals[k]);
    }
}

TEST(SparseMat, MatchesDenseAccumulationOfRandomTriplets) {
    std::mt19937 rng(7);
    const int n = 40;
    std::uniform_int_distribution<int> idx(0, n - 1);
    std::uniform_int_distribution<int> small(-8, 8);
    Triplets t;
    std::vector<double> expect(static_cast<size_t>(n) * n, 0.0);
    // Many duplicates, and rows receiving far more than n triplets (integer values keep the sums
    // exact in any order).
    for (int k = 0; k < 3000; k++) {
        // Every third triplet is forced into row 5, giving it about 1000 triplets for 40 columns,
        // so nearly every column repeats there.
        const int r = k % 3 == 0 ? 5 : idx(rng);
        const int c = idx(rng);
        const double v = small(rng);
        t.add(r, c, v);
        expect[static_cast<size_t>(r) * n + c] += v;
    }
    SparseMatrix m = build(t, n);
    EXPECT_EQ(dense(m), expect);
    for (int i = 0; i < n; i++) {
        for (int k = m.rowStart[i] + 1; k < m.rowStart[i] + m.rowCount[i]; k++) {
            // Strictly ascending means no repeated column survives in any row.
            EXPECT_LT(m.col[k - 1], m.col[k]);
        }
    }

    std::vector<double> x(n), y(n), work(n);
    for (int i = 0; i < n; i++) x[i] = 0.5 * i - 3;
    EXPECT_EQ(mathSparseMulVec(n, m, x.data(), work.data(), y.data()), 0);
    const std::vector<double> truth = multiply(expect, x);
    // DOUBLE_EQ allows for the sparse product summing in a different order from the dense one.
    for (int i = 0; i < n; i++) EXPECT_DOUBLE_EQ(y[i], truth[i]);
}

TEST(SparseMat, RejectsIndicesOutsideTheOrder) {
    struct Case {
        int row, col, status;
    };
    // Rows are tested before columns, negative indices included.
    const Case cases[] = {{2, 0, 1}, {-1, 0, 1}, {0, 2, 2}, {1, -1, 2}, {2, 2, 1}, {-3, -3, 1}};
    // Status 1 marks a bad row, 2 a bad column; (2, 2) and (-3, -3) give 1, showing the row is
    // checked first.
    for (const Case& c : cases) {
        Triplets t;
        t.add(0, 0, 1.0);
        t.add(c.row, c.col, 1.0);
        SparseMatrix m;
        m.n = 99;
        EXPECT_EQ(mathGenSparseMat(t.size(), t.row.data(), t.col.data(), t.val.data(), 2, &m),
                  c.status)
            << c.row << "," << c.col;
        // A rejected build leaves m as it was.
        EXPECT_EQ(m.n, 99);  // untouched
        EXPECT_TRUE(m.col.empty());
    }
    SparseMatrix m;
    // A negative order is rejected with 1 even with no triplets, while order 0 builds an empty
    // matrix.
    EXPECT_EQ(mathGenSparseMat(0, nullptr, nullptr, nullptr, -1, &m), 1);
    EXPECT_EQ(mathGenSparseMat(0, nullptr, nullptr, nullptr, 0, &m), 0);
    EXPECT_EQ(m.n, 0);
}

TEST(SparsePrecond, IsExactForATridiagonalMatrix) {
    // A tridiagonal SPD matrix has no fill-in, so the incomplete factor is the exact one.
    const int n = 6;
    Triplets t;
    for (int i = 0; i < n; i++) {
        // The diagonal 3 + i outweighs the row's off-diagonals, at most 1.4 + 1.5 = 2.9 against 7
        // for row 4, so the matrix is SPD.
        t.add(i, i, 3.0 + i);
        if (i > 0) t.add(i, i - 1, -1.0 - 0.1 * i);
        if (i > 0) t.add(i - 1, i, -1.0 - 0.1 * i);
    }
    SparseMatrix a = build(t, n);
    SparseMatrix f;
    std::vector<int> lower(n);
    std::vector<double> invdiag(n);
    ASSERT_EQ(mathGenSparsePrecond(a, &f, lower.data(), invdiag.data()), 0);
    for (int i = 0; i < n; i++) {
        // lower[i] counts the entries left of the diagonal: one in every row but the first.
        EXPECT_EQ(lower[i], i > 0 ? 1 : 0);
        // The factor keeps a's pattern, row for row.
        EXPECT_EQ(f.rowCount[i], a.rowCount[i]);
        // Lower entries, then the diagonal, then the mirrored upper entries.
        const int s = f.rowStart[i];
        EXPECT_EQ(f.col[s + lower[i]], i);
        EXPECT_DOUBLE_EQ(invdiag[i], 1.0 / f.val[s + lower[i]]);
        if (i + 1 < n) {
            EXPECT_EQ(f.col[s + lower[i] + 1], i + 1);
        }
    }

    const std::vector<double> xs = {1, -2, 3, 0.5, -1, 2};
    const std::vector<double> r = multiply(dense(a), xs);
    std::vector<double> y(n), work(n), z(n);
    // With an exact factor the triangular solves invert A, so A·xs comes back as xs.
    ASSERT_EQ(mathSparseTriSolve(f, lower.data(), invdiag.data(), r.data(), y.data(), work.data(),
                                 z.data()),
              0);
    for (int i = 0; i < n; i++) EXPECT_NEAR(z[i], xs[i], 1e-12);
}

TEST(SparsePrecond, ReportsMissingDiagonalsAndBrokenPatterns) {
    std::vector<int> lower(3);
    std::vector<double> invdiag(3);
    SparseMatrix f;
    {
        Triplets t;  // row 0 without its diagonal
        t.add(0, 1, 1.0);
        t.add(1, 0, 1.0);
        t.add(1, 1, 2.0);
        t.add(2, 2, 2.0);
        // Row 0 lacks its diagonal: status 1.
        EXPECT_EQ(mathGenSparsePrecond(build(t, 3), &f, lower.data(), invdiag.data()), 1);
    }
    {
        Triplets t;  // row 2 without its diagonal, and an empty row
        t.add(0, 0, 1.0);
        t.add(1, 1, 2.0);
        // Row 2 is empty and so lacks its diagonal: status 2.
        EXPECT_EQ(mathGenSparsePrecond(build(t, 3), &f, lower.data(), invdiag.data()), 2);
    }
    {
        Triplets t;  // (2, 0) without its mirror (0, 2): row 0 has no room for it
        t.add(0, 0, 4.0);
        t.add(1, 1, 4.0);
        t.add(2, 2, 4.0);
        t.add(2, 0, 1.0);
        // An entry without its mirror makes the pattern unsymmetric: status 3.
        EXPECT_EQ(mathGenSparsePrecond(build(t, 3), &f, lower.data(), invdiag.data()), 3);
    }
    {
        Triplets t;  // a zero pivot is replaced by 1e-15
        t.add(0, 0, 0.0);
        t.add(1, 1, 2.0);
        t.add(2, 2, -1e-20);
        ASSERT_EQ(mathGenSparsePrecond(build(t, 3), &f, lower.data(), invdiag.data()), 0);
        // Row 0 holds only its diagonal, so that pivot is its first place; the zero and the tiny
        // negative pivot both become 1e-15.
        EXPECT_EQ(f.val[f.rowStart[0]], 1e-15);
        EXPECT_EQ(invdiag[0], 1.0 / 1e-15);
        EXPECT_EQ(invdiag[2], 1.0 / 1e-15);
    }
}

TEST(SparseCG, DiagonalSystemConvergesInOneStep) {
    Triplets t;
    t.add(0, 0, 2.0);
    t.add(1, 1, 4.0);
    SparseMatrix a = build(t, 2);
    const std::vector<double> b = {2, 4};
    std::vector<double> x = {0, 0};
    // For a diagonal matrix the preconditioner is exact, so one step solves the system.
    CgResult r = solve(a, b, 10, 1e-4, &x);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.converged, 1);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], 1.0);

    // No steps allowed: x unchanged, ratio 1.
    x = {0, 0};
    r = solve(a, b, 0, 1e-4, &x);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.converged, 0);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.residual, 0.0);
    // With no steps the best norm is the start norm, giving ratio 1.
    EXPECT_EQ(r.ratio, 1.0);
    EXPECT_EQ(x, (std::vector<double>{0, 0}));

    // A start that already solves the system returns at once with zeros.
    x = {1, 1};
    r = solve(a, b, 10, 1e-4, &x);
    EXPECT_EQ(r.converged, 0);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.residual, 0.0);
    EXPECT_EQ(r.ratio, 0.0);
    EXPECT_EQ(x, (std::vector<double>{1, 1}));

    // An exact start under a tolerance of 0 gives no NaN ratio; nor does an empty system.
    r = solve(a, b, 10, 0.0, &x);
    EXPECT_EQ(r.converged, 0);
    EXPECT_EQ(r.ratio, 0.0);
    EXPECT_EQ(x, (std::vector<double>{1, 1}));
    SparseMatrix empty = build(Triplets(), 0);
    std::vector<double> none;
    r = solve(empty, none, 10, 0.0, &none);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.ratio, 0.0);
}

TEST(SparseCG, SolvesALaplacianToAKnownSolution) {
    const int side = 20, n = side * side;
    SparseMatrix a = build(laplacian(side), n);
    const std::vector<double> d = dense(a);
    std::vector<double> xs(n);
    for (int k = 0; k < n; k++) xs[k] = std::sin(0.1 * k) + 0.01 * (k % 7);
    const std::vector<double> b = multiply(d, xs);
    std::vector<double> x(n, 0.0);
    // 2n steps is a generous cap; the test requires fewer than n / 2.
    CgResult r = solve(a, b, 2 * n, 1e-8, &x);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.converged, 1);
    EXPECT_GT(r.iterations, 1);
    EXPECT_LT(r.iterations, n / 2);
    EXPECT_LT(r.residual, 1e-8);
    // The norm the solver reports tracks the true residual computed densely to within 1e-9.
    EXPECT_NEAR(residualNorm(d, x, b), r.residual, 1e-9);
    for (int k = 0; k < n; k++) EXPECT_NEAR(x[k], xs[k], 1e-7);
}

TEST(SparseCG, ReturnsTheBestIterateWhenStoppedEarly) {
    const int side = 12, n = side * side;
    SparseMatrix a = build(laplacian(side), n);
    const std::vector<double> d = dense(a);
    std::vector<double> b(n);
    for (int k = 0; k < n; k++) b[k] = (k % 5) - 2.0;
    std::vector<double> x(n, 0.0);
    const double start = residualNorm(d, x, b);
    // A tolerance of 1e-12 cannot be met in three steps, forcing the early-stop path.
    CgResult r = solve(a, b, 3, 1e-12, &x);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.converged, 0);
    EXPECT_EQ(r.iterations, 3);
    EXPECT_GT(r.ratio, 0.0);
    EXPECT_LT(r.ratio, 1.0);
    // x is the best iterate: its residual is the best norm, ratio times the starting norm.
    EXPECT_NEAR(residualNorm(d, x, b), r.ratio * start, 1e-9);
    // The reported residual is the last step's, never below the best one.
    EXPECT_GE(r.residual, r.ratio * start - 1e-12);
}

TEST(SparseCG, RejectsAnotherKindOrOrderAndPassesPreconditionerFailures) {
    Triplets t;
    t.add(0, 0, 2.0);
    t.add(1, 1, 4.0);
    SparseMatrix a = build(t, 2);
    const std::vector<double> b = {2, 4};
    std::vector<double> x = {0, 0};
    int converged = 9, iterations = 9;
    double residual = 9, ratio = 9;
    // Order 3 differs from a.n = 2: status 2, and the outputs preset to 9 come back zeroed.
    EXPECT_EQ(mathSolveSparseCG(3, a, b.data(), 5, 1e-4, x.data(), &converged, &iterations,
                                &residual, &ratio),
              2);
    EXPECT_EQ(converged, 0);
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(residual, 0.0);
    EXPECT_EQ(ratio, 0.0);
    SparseMatrix other = a;
    other.kind = 2;
    // A kind other than the 1 that build gives is rejected with 1.
    EXPECT_EQ(solve(other, b, 5, 1e-4, &x).status, 1);

    Triplets u;  // row 1 without a diagonal
    u.add(0, 0, 2.0);
    u.add(1, 0, 1.0);
    u.add(0, 1, 1.0);
    // The preconditioner failure surfaces as status 2 and x stays at its start.
    EXPECT_EQ(solve(build(u, 2), b, 5, 1e-4, &x).status, 2);
    EXPECT_EQ(x, (std::vector<double>{0, 0}));
}

TEST(SparseCG, AgreesToTheLastBitWithTheStepByStepIteration) {
    // Irregular patterns (and a grid) exercise the solver's reordered triangular solves.
    for (unsigned seed : {1u, 2u, 3u}) {
        const int n = 300;
        SparseMatrix a = build(randomSpd(n, seed), n);
        std::vector<double> b(n), x0(n);
        for (int k = 0; k < n; k++) {
            b[k] = std::cos(0.3 * k + seed);
            x0[k] = 0.01 * (k % 11);
        }
        for (int maxiter : {1, 2, 5, 40}) {
            for (double tol : {1e-4, 1e-13}) {
                // Both runs begin from the same x0, so any difference comes from the iteration
                // itself.
                std::vector<double> x = x0, xr = x0;
                const CgResult got = solve(a, b, maxiter, tol, &x);
                const CgResult want = referenceCg(a, b, maxiter, tol, &xr);
                EXPECT_EQ(got.status, want.status);
                EXPECT_EQ(got.converged, want.converged);
                EXPECT_EQ(got.iterations, want.iterations);
                // Doubles compared with EXPECT_EQ: exact equality, not a tolerance.
                EXPECT_EQ(got.residual, want.residual);
                EXPECT_EQ(got.ratio, want.ratio);
                EXPECT_EQ(x, xr) << "seed " << seed << " maxiter " << maxiter << " tol " << tol;
            }
        }
    }
    // A grid run to convergence over up to 2n steps, checked for the same exact agreement.
    const int side = 15, n = side * side;
    SparseMatrix a = build(laplacian(side), n);
    std::vector<double> b(n);
    for (int k = 0; k < n; k++) b[k] = std::sin(0.7 * k);
    std::vector<double> x(n, 0.0), xr(n, 0.0);
    const CgResult got = solve(a, b, 2 * n, 1e-10, &x);
    const CgResult want = referenceCg(a, b, 2 * n, 1e-10, &xr);
    EXPECT_EQ(got.iterations, want.iterations);
    EXPECT_EQ(got.residual, want.residual);
    EXPECT_EQ(x, xr);
}
