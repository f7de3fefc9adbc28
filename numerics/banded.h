#pragma once
// Banded square matrices and their direct solve. The normal equations of tensor-product B-spline
// fits couple only control points whose basis functions overlap, so all their entries lie within
// a band around the diagonal; storing and eliminating only that band turns the O(n^3) dense
// solve into O(n kl (kl + ku)).
//
// Storage: row by row, each row holding `width` consecutive columns starting at
// mathBandFirst(m, r). The window is wide enough for the kl sub-diagonals, the ku
// super-diagonals and the kl further super-diagonals that row exchanges of the partial-pivoting
// elimination can fill in (width = min(n, 2 kl + ku + 1)); every entry of the window outside
// the band as assembled is zero.
//
// mathSolveBandEq performs exactly the steps of mathSolveLinearEq (numerics/linear.h): row
// equilibration, partial pivoting with the first largest candidate winning, elimination and
// back substitution of several right-hand sides at once. It only leaves out the operations on
// entries that are zero outside the band, and the subtractions of the zeros beyond the last
// non-zero of a pivot row (which give back the entry they are subtracted from), so it yields the
// same solution, bit for bit, and the same statuses.

#include <cstddef>
#include <vector>

// The largest band storage mathAlcBandMat allocates: 2 GiB of doubles.
constexpr long long kBandMaxBytes = 2LL * 1024 * 1024 * 1024;

// A banded n x n matrix. a holds n rows of width doubles (see above); entry (r, c) with
// c - r in -kl..ku is at r * width + c - mathBandFirst(m, r).
struct BandMatrix {
    int n = 0;      // order
    int kl = 0;     // sub-diagonals of the matrix as assembled
    int ku = 0;     // super-diagonals of the matrix as assembled
    int width = 0;  // stored columns per row
    std::vector<double> a;
};

// Sizes m for an n x n matrix with kl sub- and ku super-diagonals and zeroes it. Returns 0;
// 1 when n < 1, kl < 0 or ku < 0 (m untouched); 2 when the storage would exceed kBandMaxBytes
// (checked before anything is allocated; m untouched).
int mathAlcBandMat(int n, int kl, int ku, BandMatrix* m);

// Clears the storage and zeroes the counts.
void mathFreBandMat(BandMatrix* m);

// The first stored column of row r.
inline int mathBandFirst(const BandMatrix& m, int r) {
    int lo = r - m.kl;
    if (lo > m.n - m.width) lo = m.n - m.width;
    return lo < 0 ? 0 : lo;
}

// The entry (r, c); c - r must lie in -kl..kl + ku and both indices in 0..n-1.
inline double& mathBandAt(BandMatrix& m, int r, int c) {
    return m.a[static_cast<std::size_t>(r) * static_cast<std::size_t>(m.width) +
               static_cast<std::size_t>(c - mathBandFirst(m, r))];
}

// Solves the banded system a for m right-hand sides b[n*m] (column by column: entry r of
// right-hand side k at k*n + r) as mathSolveLinearEq does; b is replaced by the m solution
// columns, a is overwritten. With m = 0 the matrix is still checked and eliminated. Returns 0;
// 1 when a row is zero (largest absolute entry below 1e-100); 2 when a column has no pivot of at
// least 1e-100; 3 when a has not been allocated by mathAlcBandMat. On failure a and b are left as
// far as the steps had come.
int mathSolveBandEq(BandMatrix* a, int m, double* b);
