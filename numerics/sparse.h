#pragma once
// Square sparse matrices in compressed rows, built from (row, column, value) triplets, and their
// solution by conjugate gradients preconditioned with an incomplete L·D·Lᵀ factor that keeps the
// matrix's own pattern (no fill-in). The matrices are the symmetric normal equations of the
// surface fits; every routine reads the matrix it is given and never changes it. Indices are
// 0-based. No routine writes the trace log.

#include <vector>

// A compressed-row matrix of order n. Row i holds rowCount[i] entries from position rowStart[i]
// of col and val, columns strictly ascending; rows follow one another in order. A matrix built
// from nnz triplets has nnz places in col and val; duplicates are summed into one entry, so the
// tail may stay unused.
//
// As a preconditioner factor F (same row starts and per-row capacity as its matrix), row k holds
// its lower entries (k, h), h < k ascending, with the values l(k, h)·d(h), then the diagonal
// d(k), then the upper entries (k, c), c > k ascending, mirrored from (c, k).
struct SparseMatrix {
    int kind{};                 // 1 = compressed rows, the only kind
    int n{};                    // order of the matrix
    std::vector<int> rowCount;  // n entries: number of stored entries of each row
    std::vector<int> rowStart;  // n entries: position of each row's first entry in col and val
    std::vector<int> col;       // column of each entry
    std::vector<double> val;    // value of each entry
};

// Builds out from the nnz triplets (row[k], col[k], val[k]) as a matrix of order n: entries of a
// row ordered by column, duplicates summed in the order the heap sort of their columns leaves
// them. Every row index is tested before any column index; nothing is allocated and out is left
// as it was on failure. Returns 0; 1 when a row index lies outside 0..n - 1 (or n or nnz is
// negative); 2 when a column index lies outside 0..n - 1.
int mathGenSparseMat(int nnz, const int* row, const int* col, const double* val, int n,
                     SparseMatrix* out);

// y = a·x for the first n rows of a (n is a's order); each row's products are summed in entry
// order. t[n] is work space (may be left untouched). Returns 0.
int mathSparseMulVec(int n, const SparseMatrix& a, const double* x, double* t, double* y);

// Incomplete L·D·Lᵀ factor of the symmetric-pattern matrix a, restricted to a's pattern, into
// factor (whatever it held is replaced), with lower[k] the number of lower entries of factor row
// k and invdiag[k] = 1 / d(k) (n = a's order entries each). Pivots below 1e-15 in absolute value
// become 1e-15. Returns 0; 1 when row 0 has no diagonal entry; 2 when a later row has none;
// 3 when a factor row would hold more entries than the matrix row (a pattern that is not
// symmetric).
int mathGenSparsePrecond(const SparseMatrix& a, SparseMatrix* factor, int* lower, double* invdiag);

// z = (L·D·Lᵀ)⁻¹·r for a factor built by mathGenSparsePrecond (n = its order); y[n] and t[n]
// are work space. Returns 0; 1 when row 0 has no diagonal entry of at least 1e-100 in absolute
// value; 2 when a later row has none (z is then not set).
int mathSparseTriSolve(const SparseMatrix& factor, const int* lower, const double* invdiag,
                       const double* r, double* y, double* t, double* z);

// Solves a·x = b by preconditioned conjugate gradients from the start value in x, at most
// maxiter updates, until the residual norm |b - a·x| is below tol (absolute). converged: 1 when
// the norm fell below tol inside the iteration; iterations: completed updates of x; residual:
// the last norm computed; ratio: the smallest norm reached over the starting norm (0 when the
// starting norm is 0), set only when the iteration ends without converging. When the starting
// norm is already below tol, x and all four outputs stay as they were set first (x unchanged,
// zeros). Without convergence x is the iterate of smallest residual norm (the start included).
// Returns 0; 1 when a's kind is not 1; 2 when n is not a's order; else the status of
// mathGenSparsePrecond.
int mathSolveSparseCG(int n, const SparseMatrix& a, const double* b, int maxiter, double tol,
                      double* x, int* converged, int* iterations, double* residual, double* ratio);
