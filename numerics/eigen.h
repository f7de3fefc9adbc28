#pragma once
// Eigen problems of small matrices. 3 x 3 and 2 x 2 matrices are stored row by row; eigenvectors
// are returned as rows, vec[r] being the unit eigenvector of val[r]. mathEgnGenEq and
// mathMatExHessen take their n x n matrix column by column (entry of row r, column c at c*n + r),
// as mathSolveLinearEq does.

// All eigenpairs of the symmetric 3 x 3 matrix a by cyclic Jacobi rotations (at least ten and at
// most 144 sweeps, stopping once every entry below the diagonal is under 1e-10). The values come
// in diagonal order, unsorted; the rows of vec form a right-handed orthonormal frame. a is
// unchanged. Returns 0. Trace number 190056.
int mathEgnEq3(const double a[9], double val[3], double vec[3][3]);

// Orders three eigenpairs by decreasing magnitude (equal magnitudes keep their order) and makes
// the vectors right-handed by negating vec[1] when needed. Values keep their signs. Returns 0.
int mathSortEgn3(double val[3], double vec[3][3]);

// Both eigenpairs of the symmetric 2 x 2 matrix a by one rotation; the values are not sorted.
// Returns 0.
int mathEgnEq2(const double a[4], double val[2], double vec[2][2]);

// The eigenvalue of smallest magnitude of the general n x n matrix a (column by column) and its
// unit eigenvector (a·vec = value·vec): Hessenberg reduction, 2n² unshifted QR sweeps, then
// inverse iteration for the vector. When the estimate is an exact eigenvalue, so that no solve
// of the inverse iteration succeeds, the vector is the null vector of a - value I found by
// elimination. *found is 1 when a vector was produced; it is 0 for n <= 0 and when neither way
// gives one (value is then not written and the n entries of vec are 0). a is unchanged.
// Returns 0. Trace number 190056.
int mathEgnGenEq(int n, const double* a, int* found, double* value, double* vec);

// Reduces the n x n matrix a (column by column) in place to a similar upper Hessenberg matrix by
// Householder reflections; matrices of order 2 or less are left as they are. Returns 0.
// Trace number 19018.
int mathMatExHessen(int n, double* a);
