#include "numerics/linear.h"

#include <cmath>

// Pivots and row or column maxima below this count as zero.
static constexpr double kTiny = 1e-100;

// The determinant of a row-by-row 3 x 3 matrix, summed from 0 in a fixed order.
static double det3(const double m[9]) {
    double d = 0.0;
    d += m[0] * m[4] * m[8];
    d += m[1] * m[5] * m[6];
    d += m[2] * m[3] * m[7];
    d -= m[5] * m[0] * m[7];
    d -= m[1] * m[3] * m[8];
    d -= m[4] * m[2] * m[6];
    return d;
}

int mathSolveEq3(const double a[9], const double b[3], double x[3]) {
    x[0] = x[1] = x[2] = 0.0;
    const double det = det3(a);
    if (std::fabs(det) < kTiny) return 1;
    for (int k = 0; k < 3; k++) {
        double m[9];
        for (int i = 0; i < 9; i++) m[i] = a[i];
        for (int r = 0; r < 3; r++) m[r * 3 + k] = b[r];
        x[k] = det3(m) / det;
    }
    return 0;
}

// The equilibrated solve of the fixed-size systems, its size fixed at compile time. The column
// scales are the only scratch; the back substitution runs in x, which is written only once
// every pivot has passed.
template <int N>
static int solveEquilibrated(double* a, double* b, double* x) {
    auto at = [a](int r, int c) -> double& { return a[r * N + c]; };
    for (int i = 0; i < N; i++) {
        double s = 0.0;
        for (int c = 0; c < N; c++) {
            if (std::fabs(at(i, c)) > s) s = std::fabs(at(i, c));
        }
        if (s < kTiny) return 1;
        for (int c = 0; c < N; c++) at(i, c) = at(i, c) / s;
        b[i] = b[i] / s;
    }
    double t[N];
    for (int c = 0; c < N; c++) {
        double s = 0.0;
        for (int r = 0; r < N; r++) {
            if (std::fabs(at(r, c)) > s) s = std::fabs(at(r, c));
        }
        if (s < kTiny) return 2;
        for (int r = 0; r < N; r++) at(r, c) = at(r, c) / s;
        t[c] = s;
    }
    for (int i = 0; i < N - 1; i++) {
        int p = i;
        double big = std::fabs(at(i, i));
        for (int k = i + 1; k < N; k++) {
            if (std::fabs(at(k, i)) > big) {
                big = std::fabs(at(k, i));
                p = k;
            }
        }
        if (big < kTiny) return 3;
        if (p != i) {
            for (int c = i; c < N; c++) {
                const double h = at(i, c);
                at(i, c) = at(p, c);
                at(p, c) = h;
            }
            const double h = b[i];
            b[i] = b[p];
            b[p] = h;
        }
        const double v = at(i, i);
        for (int c = i + 1; c < N; c++) at(i, c) = at(i, c) / v;
        b[i] = b[i] / v;
        for (int k = i + 1; k < N; k++) {
            const double f = at(k, i);
            for (int c = i + 1; c < N; c++) at(k, c) -= f * at(i, c);
            b[k] -= f * b[i];
        }
    }
    // The last variable has its own pivot: a system singular only there is reported too.
    if (std::fabs(at(N - 1, N - 1)) < kTiny) return 3;
    x[N - 1] = b[N - 1] / at(N - 1, N - 1);
    for (int j = N - 1; j >= 1; j--) {
        for (int k = 0; k < j; k++) b[k] -= at(k, j) * x[j];
        x[j - 1] = b[j - 1];
    }
    for (int c = 0; c < N; c++) x[c] = x[c] / t[c];
    return 0;
}

int mathSolveEq6(double a[36], double b[6], double x[6]) {
    return solveEquilibrated<6>(a, b, x);
}

int mathSolveEq10(double a[100], double b[10], double x[10]) {
    return solveEquilibrated<10>(a, b, x);
}

int mathSolveEq15(double a[225], double b[15], double x[15]) {
    return solveEquilibrated<15>(a, b, x);
}

// The Gaussian elimination of the two general solvers: row equilibration, partial pivoting,
// elimination and back substitution of m right-hand sides at once. at(r, c) is the matrix entry
// of row r, column c and rhs(k, r) entry r of right-hand side k, in whatever storage order the
// caller has. clearPivotColumn: the elimination also updates the pivot column below the pivot
// (leaving zeros there), else only the columns right of it; the solution is the same. Returns
// 0; zeroRow when a row is zero; noPivot when a column has no pivot of at least 1e-100.
template <class At, class Rhs>
static int eliminate(int n, int m, At at, Rhs rhs, bool clearPivotColumn, int zeroRow,
                     int noPivot) {
    for (int i = 0; i < n; i++) {
        double s = 0.0;
        for (int c = 0; c < n; c++) {
            if (std::fabs(at(i, c)) > s) s = std::fabs(at(i, c));
        }
        if (s < kTiny) return zeroRow;
        for (int c = 0; c < n; c++) at(i, c) = at(i, c) / s;
        for (int k = 0; k < m; k++) rhs(k, i) = rhs(k, i) / s;
    }
    for (int i = 0; i < n; i++) {
        int p = i;
        double big = std::fabs(at(i, i));
        for (int k = i + 1; k < n; k++) {
            if (std::fabs(at(k, i)) > big) {
                big = std::fabs(at(k, i));
                p = k;
            }
        }
        if (big < kTiny) return noPivot;
        if (p != i) {
            for (int c = i; c < n; c++) {
                const double h = at(i, c);
                at(i, c) = at(p, c);
                at(p, c) = h;
            }
            for (int k = 0; k < m; k++) {
                const double h = rhs(k, i);
                rhs(k, i) = rhs(k, p);
                rhs(k, p) = h;
            }
        }
        const double v = at(i, i);
        for (int c = i; c < n; c++) at(i, c) = at(i, c) / v;
        for (int k = 0; k < m; k++) rhs(k, i) = rhs(k, i) / v;
        const int first = clearPivotColumn ? i : i + 1;
        for (int r = i + 1; r < n; r++) {
            const double f = at(r, i);
            for (int c = first; c < n; c++) at(r, c) -= f * at(i, c);
            for (int k = 0; k < m; k++) rhs(k, r) -= f * rhs(k, i);
        }
    }
    for (int u = n - 1; u >= 1; u--) {
        for (int j = 0; j < u; j++) {
            const double f = at(j, u);
            for (int k = 0; k < m; k++) rhs(k, j) -= f * rhs(k, u);
        }
    }
    return 0;
}

int mathSolveLinearEq(int n, double* a, int m, double* b) {
    // Column by column; the m right-hand sides one column of n values after another.
    auto at = [a, n](int r, int c) -> double& { return a[c * n + r]; };
    auto rhs = [b, n](int k, int r) -> double& { return b[k * n + r]; };
    return eliminate(n, m, at, rhs, false, 1, 2);
}

int mathSolveLinearEq2(int n, double* a, double* b) {
    // Row by row; the right-hand sides of row r are the three coordinates of point r.
    auto at = [a, n](int r, int c) -> double& { return a[r * n + c]; };
    auto rhs = [b](int d, int r) -> double& { return b[3 * r + d]; };
    return eliminate(n, 3, at, rhs, true, 1, 1);
}
