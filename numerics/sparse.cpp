#include "numerics/sparse.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "numerics/sort.h"
#include "numerics/vector.h"

static constexpr double kPivotFloor = 1e-15;
static constexpr double kTiny = 1e-100;

// Tests the triplet indices: every row index first, then every column index.
static int checkTriplets(int nnz, const int* row, const int* col, int n) {
    if (n < 0 || nnz < 0) return 1;
    for (int k = 0; k < nnz; k++) {
        if (row[k] < 0 || row[k] > n - 1) return 1;
    }
    for (int k = 0; k < nnz; k++) {
        if (col[k] < 0 || col[k] > n - 1) return 2;
    }
    return 0;
}

int mathGenSparseMat(int nnz, const int* row, const int* col, const double* val, int n,
                     SparseMatrix* out) {
    int status = checkTriplets(nnz, row, col, n);
    if (status != 0) return status;

    // Bucket the triplets by row, keeping their order within each row (a counting sort), so that
    // each row sees its triplets exactly as a scan of the whole list in order would gather them.
    std::vector<int> first(static_cast<size_t>(n) + 1, 0);
    for (int k = 0; k < nnz; k++) first[static_cast<size_t>(row[k]) + 1]++;
    int widest = 0;
    for (int j = 0; j < n; j++) {
        if (first[j + 1] > widest) widest = first[j + 1];
        first[j + 1] += first[j];
    }
    std::vector<int> order(static_cast<size_t>(nnz));
    {
        std::vector<int> next(first.begin(), first.end() - 1);
        for (int k = 0; k < nnz; k++) order[next[row[k]]++] = k;
    }

    SparseMatrix m;
    m.kind = 1;
    m.n = n;
    m.rowCount.assign(static_cast<size_t>(n), 0);
    m.rowStart.assign(static_cast<size_t>(n), 0);
    m.col.assign(static_cast<size_t>(nnz), 0);
    m.val.assign(static_cast<size_t>(nnz), 0.0);

    // Per-row scratch, as wide as the most triplets any row received.
    std::vector<int> gcol(static_cast<size_t>(widest));
    std::vector<int> gpos(static_cast<size_t>(widest));
    std::vector<double> gval(static_cast<size_t>(widest));
    int s = 0;
    for (int j = 0; j < n; j++) {
        const int cnt = first[j + 1] - first[j];
        for (int g = 0; g < cnt; g++) {
            const int k = order[first[j] + g];
            gcol[g] = col[k];
            gval[g] = val[k];
            gpos[g] = g;
        }
        mathHeapSortIntIndex(cnt, gcol.data(), gpos.data());
        int stored = 0;
        for (int g = 0; g < cnt; g++) {
            const double v = gval[gpos[g]];
            if (stored > 0 && gcol[g] == m.col[s + stored - 1]) {
                m.val[s + stored - 1] += v;
            } else {
                m.col[s + stored] = gcol[g];
                m.val[s + stored] = v;
                stored++;
            }
        }
        m.rowStart[j] = s;
        m.rowCount[j] = stored;
        s += stored;
    }
    *out = std::move(m);
    return 0;
}

int mathSparseMulVec(int n, const SparseMatrix& a, const double* x, double* /*t*/, double* y) {
    const int rows = n < a.n ? n : a.n;
    const int* cols = a.col.data();
    const double* vals = a.val.data();
    for (int i = 0; i < rows; i++) {
        const int b = a.rowStart[i];
        const int e = b + a.rowCount[i];
        double sum = 0.0;
        for (int k = b; k < e; k++) sum += vals[k] * x[cols[k]];
        y[i] = sum;
    }
    for (int i = rows; i < n; i++) y[i] = 0.0;
    return 0;
}

// Position of the entry (i, c) of m, or -1 when row i has none.
static int findEntry(const SparseMatrix& m, int i, int c) {
    const int b = m.rowStart[i];
    const int e = b + m.rowCount[i];
    for (int k = b; k < e; k++) {
        if (m.col[k] == c) return k;
    }
    return -1;
}

// Rows 1..n - 1 of the factor: the lower entries and the diagonal of each row, from the rows
// above it. w holds the row's values by column and is zero again on return.
static int factorRows(const SparseMatrix& a, SparseMatrix* f, int* lower, double* invdiag,
                      std::vector<double>& w, std::vector<int>& list) {
    const int n = a.n;
    for (int k = 1; k < n; k++) {
        const int b = a.rowStart[k];
        const int e = b + a.rowCount[k];
        int len = 0;
        int diag = -1;
        // The columns h < k of row k, ascending: the same h, in the same order, as a search of
        // the row for every column from its first one up to k - 1.
        for (int p = b; p < e; p++) {
            const int h = a.col[p];
            if (h == k) diag = p;
            if (h >= k) continue;
            double sum = 0.0;
            const int fb = f->rowStart[h];
            const int fe = fb + lower[h];
            for (int q = fb; q < fe; q++) {
                const int c = f->col[q];
                sum += w[c] * invdiag[c] * f->val[q];
            }
            w[h] = a.val[p] - sum;
            list[len++] = h;
        }
        if (diag < 0) {
            for (int g = 0; g < len; g++) w[list[g]] = 0.0;
            return 2;
        }
        double sum = 0.0;
        for (int g = 0; g < len; g++) sum += w[list[g]] * w[list[g]] * invdiag[list[g]];
        double d = a.val[diag] - sum;
        if (std::fabs(d) < kPivotFloor) d = kPivotFloor;
        w[k] = d;
        list[len++] = k;
        if (len > a.rowCount[k]) {
            for (int g = 0; g < len; g++) w[list[g]] = 0.0;
            return 3;
        }
        const int fs = f->rowStart[k];
        for (int g = 0; g < len; g++) {
            f->col[fs + g] = list[g];
            f->val[fs + g] = w[list[g]];
            w[list[g]] = 0.0;
        }
        f->rowCount[k] = len;
        lower[k] = len - 1;
        invdiag[k] = 1.0 / d;
    }
    return 0;
}

// Appends to each factor row c the mirror (c, g) of every lower entry (g, c), g ascending.
static int mirrorLower(const SparseMatrix& a, SparseMatrix* f, const int* lower) {
    for (int g = 1; g < a.n; g++) {
        const int b = f->rowStart[g];
        for (int p = b; p < b + lower[g]; p++) {
            const int c = f->col[p];
            if (f->rowCount[c] >= a.rowCount[c]) return 3;
            const int at = f->rowStart[c] + f->rowCount[c];
            f->col[at] = g;
            f->val[at] = f->val[p];
            f->rowCount[c]++;
        }
    }
    return 0;
}

int mathGenSparsePrecond(const SparseMatrix& a, SparseMatrix* factor, int* lower, double* invdiag) {
    const int n = a.n;
    // The factor has a's row starts and the room of a's rows.
    int capacity = 0;
    for (int i = 0; i < n; i++) {
        if (a.rowStart[i] + a.rowCount[i] > capacity) capacity = a.rowStart[i] + a.rowCount[i];
    }
    SparseMatrix f;
    f.kind = a.kind;
    f.n = n;
    f.rowStart = a.rowStart;
    f.rowCount.assign(static_cast<size_t>(n), 0);
    f.col.assign(static_cast<size_t>(capacity), 0);
    f.val.assign(static_cast<size_t>(capacity), 0.0);
    if (n <= 0) {
        *factor = std::move(f);
        return 0;
    }

    const int p0 = findEntry(a, 0, 0);
    if (p0 < 0) return 1;
    double d0 = a.val[p0];
    if (std::fabs(d0) < kPivotFloor) d0 = kPivotFloor;
    f.col[f.rowStart[0]] = 0;
    f.val[f.rowStart[0]] = d0;
    f.rowCount[0] = 1;
    lower[0] = 0;
    invdiag[0] = 1.0 / d0;

    std::vector<double> w(static_cast<size_t>(n), 0.0);
    std::vector<int> list(static_cast<size_t>(n));
    int status = factorRows(a, &f, lower, invdiag, w, list);
    if (status == 0) status = mirrorLower(a, &f, lower);
    if (status != 0) return status;
    *factor = std::move(f);
    return 0;
}

int mathSparseTriSolve(const SparseMatrix& factor, const int* lower, const double* invdiag,
                       const double* r, double* y, double* /*t*/, double* z) {
    const int n = factor.n;
    if (n <= 0) return 0;
    const int* cols = factor.col.data();
    const double* vals = factor.val.data();

    // Forward: (L·D)·y = r.
    const int d0 = findEntry(factor, 0, 0);
    if (d0 < 0 || std::fabs(vals[d0]) < kTiny) return 1;
    y[0] = r[0] / vals[d0];
    for (int j = 1; j < n; j++) {
        const int b = factor.rowStart[j];
        double sum = 0.0;
        for (int k = b; k < b + lower[j]; k++) sum += vals[k] * y[cols[k]];
        const double e = r[j] - sum;
        // The diagonal sits right after the lower entries in a factor of this module; search the
        // row when it does not.
        int dj = b + lower[j];
        if (lower[j] >= factor.rowCount[j] || cols[dj] != j) dj = findEntry(factor, j, j);
        if (dj < 0 || std::fabs(vals[dj]) < kTiny) return 2;
        y[j] = e / vals[dj];
    }

    // Backward: Lᵀ·z = y.
    z[n - 1] = y[n - 1];
    for (int j = n - 2; j >= 0; j--) {
        const int b = factor.rowStart[j];
        const int e = b + factor.rowCount[j];
        double sum = 0.0;
        for (int k = b + lower[j] + 1; k < e; k++) sum += vals[k] * z[cols[k]];
        z[j] = y[j] - invdiag[j] * sum;
    }
    return 0;
}

// The vectors of one solve.
struct CgWork {
    std::vector<double> r, z, p, q, xbest, y, t, invdiag;
    std::vector<int> lower;
    SparseMatrix factor;
    explicit CgWork(int n)
        : r(static_cast<size_t>(n)),
          z(static_cast<size_t>(n)),
          p(static_cast<size_t>(n)),
          q(static_cast<size_t>(n)),
          xbest(static_cast<size_t>(n)),
          y(static_cast<size_t>(n)),
          t(static_cast<size_t>(n)),
          invdiag(static_cast<size_t>(n)),
          lower(static_cast<size_t>(n)) {}
};

int mathSolveSparseCG(int n, const SparseMatrix& a, const double* b, int maxiter, double tol,
                      double* x, int* converged, int* iterations, double* residual, double* ratio) {
    *converged = 0;
    *iterations = 0;
    *residual = 0.0;
    *ratio = 0.0;
    if (a.kind != 1) return 1;
    if (n != a.n) return 2;

    CgWork v(n);
    double* invdiag = v.invdiag.data();
    int status = mathGenSparsePrecond(a, &v.factor, v.lower.data(), invdiag);
    if (status != 0) return status;

    mathSparseMulVec(n, a, x, v.t.data(), v.q.data());
    for (int i = 0; i < n; i++) v.r[i] = b[i] - v.q[i];
    double w = mathVecNorm(n, v.r.data());
    const double start = w;
    if (tol > w) return 0;

    for (int i = 0; i < n; i++) v.xbest[i] = x[i];
    mathSparseTriSolve(v.factor, v.lower.data(), invdiag, v.r.data(), v.y.data(), v.t.data(),
                       v.z.data());
    double rho = mathVecDot(n, v.r.data(), v.z.data());
    for (int i = 0; i < n; i++) v.p[i] = v.z[i];
    double f = 0.0;
    int steps = 0;
    while (maxiter >= 1) {
        mathSparseMulVec(n, a, v.p.data(), v.t.data(), v.q.data());
        const double h = mathVecDot(n, v.p.data(), v.q.data());
        if (std::fabs(h) < kTiny) break;
        const double alpha = rho / h;
        for (int i = 0; i < n; i++) {
            x[i] = x[i] + alpha * v.p[i];
            v.r[i] = v.r[i] - alpha * v.q[i];
        }
        f = mathVecNorm(n, v.r.data());
        if (f < w) {
            for (int i = 0; i < n; i++) v.xbest[i] = x[i];
            w = f;
        }
        mathSparseTriSolve(v.factor, v.lower.data(), invdiag, v.r.data(), v.y.data(), v.t.data(),
                           v.z.data());
        const double rhoNext = mathVecDot(n, v.r.data(), v.z.data());
        *iterations += 1;
        if (tol > f) {
            *converged = 1;
            *residual = f;
            return 0;
        }
        if (std::fabs(rho) < kTiny) break;
        const double beta = rhoNext / rho;
        for (int i = 0; i < n; i++) v.p[i] = v.z[i] + beta * v.p[i];
        steps++;
        if (steps >= maxiter) break;
        rho = rhoNext;
    }
    // A start that is already exact (norm 0, reached only with tol <= 0) has ratio 0.
    *ratio = start > 0.0 ? w / start : 0.0;
    for (int i = 0; i < n; i++) x[i] = v.xbest[i];
    *residual = f;
    return 0;
}
