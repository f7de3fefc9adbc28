#include "numerics/banded.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "numerics/linear.h"

namespace {

// A dense n x n matrix, column by column (entry of row r, column c at c * n + r).
struct Dense {
    int n = 0;
    std::vector<double> a;
    double& at(int r, int c) { return a[static_cast<size_t>(c) * n + r]; }
};

enum class Kind { Spd, General, ZeroDiagonal };

// A random matrix whose entries lie within kl below and ku above the diagonal.
// Spd: symmetric (kl = ku) with a dominant positive diagonal. General: random entries.
// ZeroDiagonal: random entries with a zero diagonal, so every step has to exchange rows.
Dense randomBand(int n, int kl, int ku, Kind kind, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    Dense m{n, std::vector<double>(static_cast<size_t>(n) * n, 0.0)};
    for (int c = 0; c < n; c++) {
        for (int r = 0; r < n; r++) {
            if (r - c > kl || c - r > ku) continue;
            if (kind == Kind::Spd && r < c) continue;
            m.at(r, c) = d(gen);
        }
    }
    if (kind == Kind::Spd) {
        for (int c = 0; c < n; c++) {
            for (int r = 0; r < c; r++) m.at(r, c) = m.at(c, r);
        }
        for (int r = 0; r < n; r++) {
            double s = 1.0;
            for (int c = 0; c < n; c++) {
                if (c != r) s += std::fabs(m.at(r, c));
            }
            m.at(r, r) = s;
        }
    }
    if (kind == Kind::ZeroDiagonal) {
        for (int r = 0; r < n; r++) m.at(r, r) = 0.0;
    }
    return m;
}

BandMatrix toBand(Dense& m, int kl, int ku) {
    BandMatrix b;
    EXPECT_EQ(mathAlcBandMat(m.n, kl, ku, &b), 0);
    for (int r = 0; r < m.n; r++) {
        for (int c = 0; c < m.n; c++) {
            if (r - c > kl || c - r > ku) continue;
            mathBandAt(b, r, c) = m.at(r, c);
        }
    }
    return b;
}

// Right-hand sides b = A x for nrhs known solution columns x.
std::vector<double> product(Dense& m, const std::vector<double>& x, int nrhs) {
    std::vector<double> b(static_cast<size_t>(m.n) * nrhs, 0.0);
    for (int k = 0; k < nrhs; k++) {
        for (int r = 0; r < m.n; r++) {
            for (int c = 0; c < m.n; c++) b[k * m.n + r] += m.at(r, c) * x[k * m.n + c];
        }
    }
    return b;
}

}  // namespace

// The banded solve against the dense solve of the same system, and both against the known
// solution, over bandwidths from diagonal to full and matrices with and without row exchanges.
TEST(SolveBandEq, MatchesTheDenseSolveAndTheKnownSolution) {
    struct Case {
        int n, kl, ku;
        Kind kind;
    };
    const Case cases[] = {
        {1, 0, 0, Kind::Spd},           {7, 0, 0, Kind::Spd},
        {40, 1, 1, Kind::Spd},          {60, 5, 5, Kind::Spd},
        {50, 12, 12, Kind::Spd},        {25, 24, 24, Kind::Spd},
        {30, 29, 29, Kind::General},    {45, 3, 7, Kind::General},
        {45, 7, 2, Kind::General},      {64, 6, 6, Kind::ZeroDiagonal},
        {33, 4, 9, Kind::ZeroDiagonal}, {20, 19, 0, Kind::General},
        {20, 0, 19, Kind::General},     {80, 11, 11, Kind::ZeroDiagonal},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n=" << c.n << " kl=" << c.kl << " ku=" << c.ku);
        Dense m = randomBand(c.n, c.kl, c.ku, c.kind, seed++);
        const int nrhs = 3;
        std::mt19937 gen(seed++);
        std::uniform_real_distribution<double> d(-2.0, 2.0);
        std::vector<double> x(static_cast<size_t>(c.n) * nrhs);
        for (double& v : x) v = d(gen);
        const std::vector<double> rhs = product(m, x, nrhs);

        BandMatrix band = toBand(m, c.kl, c.ku);
        std::vector<double> banded = rhs;
        ASSERT_EQ(mathSolveBandEq(&band, nrhs, banded.data()), 0);
        Dense copy = m;
        std::vector<double> dense = rhs;
        ASSERT_EQ(mathSolveLinearEq(c.n, copy.a.data(), nrhs, dense.data()), 0);
        for (size_t i = 0; i < x.size(); i++) {
            EXPECT_NEAR(banded[i], dense[i], 1e-12 * std::fmax(1.0, std::fabs(dense[i])));
            EXPECT_NEAR(banded[i], x[i], 1e-7 * std::fmax(1.0, std::fabs(x[i])));
        }
    }
}

// The banded solve gives the dense solve's numbers bit for bit, signs of zeros included: the
// rows' non-zeros end at different columns (some rows short, some reaching the band's edge),
// matrices with and without row exchanges, with -0 entries, with negative pivots, with entries
// far apart in magnitude, and with right-hand sides holding zeros of both signs; and so does
// the eliminated matrix where the back substitution reads it.
TEST(SolveBandEq, GivesTheDenseSolveBitForBit) {
    struct Case {
        int n, kl, ku;
        Kind kind;
        bool ragged, negZero, negate, spread;
    };
    const Case cases[] = {
        {60, 5, 5, Kind::Spd, false, false, false, false},
        {60, 5, 5, Kind::Spd, true, false, false, false},
        {70, 9, 9, Kind::Spd, true, false, true, true},
        {64, 6, 6, Kind::ZeroDiagonal, true, false, false, false},
        {45, 3, 7, Kind::General, true, false, true, false},
        {45, 7, 2, Kind::General, true, false, false, true},
        {50, 12, 12, Kind::Spd, true, true, true, false},
        {33, 4, 9, Kind::ZeroDiagonal, false, true, false, true},
    };
    unsigned seed = 101;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n=" << c.n << " kl=" << c.kl << " ku=" << c.ku);
        Dense m = randomBand(c.n, c.kl, c.ku, c.kind, seed++);
        std::mt19937 gen(seed++);
        std::uniform_int_distribution<int> cut(0, c.ku);
        for (int r = 0; r < c.n && c.ragged; r++) {
            // Row r ends cut columns before the edge of the band (never before the diagonal).
            const int end = std::min(c.n - 1, r + c.ku - cut(gen));
            for (int col = std::max(end + 1, r + 1); col < c.n; col++) m.at(r, col) = 0.0;
        }
        for (int r = 0; r < c.n; r++) {
            for (int col = 0; col < c.n; col++) {
                double& x = m.at(r, col);
                if (c.negate && r % 3 == 0 && x != 0.0) x = -x;
                if (c.spread && (r + col) % 5 == 0) x *= 1e-150;
                if (c.negZero && x == 0.0 && r - col <= c.kl && col - r <= c.ku &&
                    (r + col) % 4 == 0)
                    x = -0.0;
            }
        }
        const int nrhs = 3;
        std::uniform_real_distribution<double> d(-2.0, 2.0);
        std::vector<double> rhs(static_cast<size_t>(c.n) * nrhs);
        for (size_t i = 0; i < rhs.size(); i++) rhs[i] = i % 7 == 0 ? (i % 2 ? -0.0 : 0.0) : d(gen);
        BandMatrix band = toBand(m, c.kl, c.ku);
        std::vector<double> banded = rhs;
        Dense copy = m;
        std::vector<double> dense = rhs;
        const int want = mathSolveLinearEq(c.n, copy.a.data(), nrhs, dense.data());
        ASSERT_EQ(mathSolveBandEq(&band, nrhs, banded.data()), want);
        ASSERT_EQ(want, 0);
        for (size_t i = 0; i < rhs.size(); i++)
            EXPECT_EQ(std::memcmp(&banded[i], &dense[i], sizeof(double)), 0)
                << i << ": " << banded[i] << " " << dense[i];
        // The eliminated matrices agree as well on what back substitution reads: each row from
        // its diagonal to kl + ku columns right of it.
        int differ = 0;
        for (int r = 0; r < c.n; r++) {
            for (int col = r; col <= std::min(c.n - 1, r + c.kl + c.ku); col++) {
                if (std::memcmp(&mathBandAt(band, r, col), &copy.at(r, col), sizeof(double)) != 0)
                    differ++;
            }
        }
        EXPECT_EQ(differ, 0);
    }
}

// Singular systems fail with the status the dense solve gives them, at the same step.
TEST(SolveBandEq, ReportsSingularSystemsAsTheDenseSolveDoes) {
    struct Case {
        const char* what;
        int zeroRow, zeroColumn, copyColumn;  // -1: none
        int want;
    };
    const Case cases[] = {
        {"zero row", 4, -1, -1, 1},
        {"zero column", -1, 6, -1, 2},
        {"two equal columns", -1, -1, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = 12, kl = 3, ku = 3;
        Dense m = randomBand(n, kl, ku, Kind::General, 7);
        if (c.zeroRow >= 0) {
            for (int k = 0; k < n; k++) m.at(c.zeroRow, k) = 0.0;
        }
        if (c.zeroColumn >= 0) {
            for (int r = 0; r < n; r++) m.at(r, c.zeroColumn) = 0.0;
        }
        if (c.copyColumn >= 0) {
            // Columns j and j + 1 equal: non-zero only on the rows both bands cover.
            const int j = c.copyColumn;
            for (int r = 0; r < n; r++) {
                const bool both = r >= j + 1 - ku && r <= j + kl;
                m.at(r, j + 1) = both ? m.at(r, j) : 0.0;
                m.at(r, j) = m.at(r, j + 1);
            }
        }
        std::vector<double> b(n, 1.0);
        BandMatrix band = toBand(m, kl, ku);
        std::vector<double> bb = b;
        Dense copy = m;
        EXPECT_EQ(mathSolveLinearEq(n, copy.a.data(), 1, b.data()), c.want);
        EXPECT_EQ(mathSolveBandEq(&band, 1, bb.data()), c.want);
        // With no right-hand side the matrix is still checked.
        BandMatrix again = toBand(m, kl, ku);
        EXPECT_EQ(mathSolveBandEq(&again, 0, nullptr), c.want);
    }
}

TEST(SolveBandEq, RefusesARecordItDidNotAllocate) {
    BandMatrix empty;
    double b[1] = {1.0};
    EXPECT_EQ(mathSolveBandEq(&empty, 1, b), 3);
    BandMatrix shrunk;
    ASSERT_EQ(mathAlcBandMat(10, 2, 2, &shrunk), 0);
    shrunk.a.resize(5);
    EXPECT_EQ(mathSolveBandEq(&shrunk, 1, b), 3);
}

// The storage is refused before anything is allocated when it would exceed kBandMaxBytes, and
// bad sizes are refused; the record stays untouched. Diagonals beyond the matrix are dropped.
TEST(AlcBandMat, RefusesBadAndTooLargeSizes) {
    struct Case {
        int n, kl, ku, want;
    };
    const Case cases[] = {
        {0, 0, 0, 1},
        {5, -1, 0, 1},
        {5, 0, -1, 1},
        {1000000, 100000, 100000, 2},  // 1e6 rows of 300001 doubles: 2.4 TB
        {200000, 1000, 1000, 2},       // 200000 x 3001 doubles: 4.8 GB
        {10000, 50, 20, 0},            // 10000 x 121 doubles: 9.7 MB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.kl << " " << c.ku);
        BandMatrix m;
        EXPECT_EQ(mathAlcBandMat(c.n, c.kl, c.ku, &m), c.want);
        if (c.want != 0) {
            EXPECT_EQ(m.n, 0);
            EXPECT_TRUE(m.a.empty());
        } else {
            EXPECT_EQ(m.width, 2 * c.kl + c.ku + 1);
            EXPECT_EQ(m.a.size(), static_cast<size_t>(c.n) * m.width);
        }
    }
    BandMatrix wide;
    ASSERT_EQ(mathAlcBandMat(6, 50, 50, &wide), 0);
    EXPECT_EQ(wide.kl, 5);
    EXPECT_EQ(wide.ku, 5);
    EXPECT_EQ(wide.width, 6);
    mathFreBandMat(&wide);
    EXPECT_EQ(wide.n, 0);
    EXPECT_TRUE(wide.a.empty());
}
