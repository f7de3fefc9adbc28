#pragma once
// Dense linear solvers for the small systems of the fits (mostly normal equations). None of them
// allocates or writes the trace log; the pivot threshold is 1e-100 throughout.
//
// Layouts: mathSolveEq3/6/10/15 and mathSolveLinearEq2 take their matrix row by row (entry of
// row r, column c at r*N + c). mathSolveLinearEq takes it column by column (entry of row r,
// column c at c*n + r), with m right-hand sides stored one column of n values after another.
// For symmetric matrices both layouts are the same.

// Solves the 3 x 3 system a·x = b by Cramer's rule; a and b are unchanged. x is first set to
// zeros. Returns 0; 1 when the absolute determinant is below 1e-100 (x stays (0, 0, 0)).
int mathSolveEq3(const double a[9], const double b[3], double x[3]);

// Solves the 6 x 6 system a·x = b with row and column equilibration and partial pivoting;
// a and b are overwritten. Returns 0; 1 when a row is zero (largest absolute entry below 1e-100);
// 2 when a column is zero after row scaling; 3 when a pivot step, the last diagonal included,
// finds no entry of at least 1e-100. On a non-zero status x is left untouched.
int mathSolveEq6(double a[36], double b[6], double x[6]);

// As mathSolveEq6 for a 10 x 10 system.
int mathSolveEq10(double a[100], double b[10], double x[10]);

// As mathSolveEq6 for a 15 x 15 system.
int mathSolveEq15(double a[225], double b[15], double x[15]);

// Solves the n x n system a (column by column) for m right-hand sides b[n*m] at once, by row
// equilibration and partial pivoting; b is replaced by the m solution columns, a is overwritten.
// With m = 0 the matrix is still checked and eliminated. Returns 0; 1 when a row is zero; 2 when
// a column has no pivot of at least 1e-100. On failure a and b are left as far as the steps had
// come.
int mathSolveLinearEq(int n, double* a, int m, double* b);

// Solves the n x n system a (row by row) whose right-hand sides are n points b[3*n] (row r has the
// point r as its three right-hand sides); b is replaced by the n solution points, a is
// overwritten. Returns 0; 1 when a row is zero or a column has no pivot of at least 1e-100.
int mathSolveLinearEq2(int n, double* a, double* b);
