#include "numerics/eigen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "numerics/linear.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceEgn = 190056;
static constexpr int kTraceHessen = 19018;

// 3 x 3 row-by-row products, each entry summed from 0 in index order.
static void mul3(const double p[3][3], const double q[3][3], double out[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            double s = 0.0;
            for (int k = 0; k < 3; k++) s += p[r][k] * q[k][c];
            out[r][c] = s;
        }
    }
}

// p·qᵀ.
static void mul3T(const double p[3][3], const double q[3][3], double out[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            double s = 0.0;
            for (int k = 0; k < 3; k++) s += p[r][k] * q[c][k];
            out[r][c] = s;
        }
    }
}

// The Jacobi angle that annihilates an off-diagonal entry: π/4 when the diagonal difference d is
// below 1e-10, else ½·atan(2·off / d) clamped to [-π/4, π/4].
static double jacobiAngle(double off, double d, double limit) {
    if (std::fabs(d) < 1e-10) return limit;
    double theta = 0.5 * std::atan(2.0 * off / d);
    if (theta > limit) theta = limit;
    if (theta < -limit) theta = -limit;
    return theta;
}

// Below this |2·off / d| the Jacobi angle's atan, sin and cos are the identity, the identity and
// 1, correctly rounded: atan x and sin x differ from x by under |x|³/3, cos x from 1 by under
// x²/2, each far below half a unit in the last place there. Most rotations of a converging
// Jacobi are that small (or zero), so they skip the three library calls.
static constexpr double kTinyJacobiRatio = 0x1p-27;

// The cosine and sine of the Jacobi angle jacobiAngle(off, d, limit).
static void jacobiCosSin(double off, double d, double limit, double* c, double* s) {
    if (std::fabs(d) >= 1e-10) {
        const double ratio = 2.0 * off / d;
        if (std::fabs(ratio) < kTinyJacobiRatio) {
            *c = 1.0;
            *s = 0.5 * ratio;
            return;
        }
    }
    const double theta = jacobiAngle(off, d, limit);
    *c = std::cos(theta);
    *s = std::sin(theta);
}

// The cyclic Jacobi of mathEgnEq3 with full 3 x 3 products per rotation, for matrices with an
// infinite, NaN or huge entry: there a zero term 0·x of a product may be NaN, and the products
// may overflow.
static void jacobiFull(double v[3][3], double w[3][3], double limit) {
    static const int kPairs[3][2] = {{1, 0}, {2, 0}, {2, 1}};
    for (int k = 0; k < 144; k++) {
        for (const auto& pair : kPairs) {
            const int i = pair[0];
            const int j = pair[1];
            const double theta = jacobiAngle(w[i][j], w[i][i] - w[j][j], limit);
            double rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            rot[i][i] = rot[j][j] = std::cos(theta);
            rot[i][j] = std::sin(theta);
            rot[j][i] = -rot[i][j];
            double t[3][3];
            mul3(rot, v, t);
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) v[r][c] = t[r][c];
            }
            mul3(rot, w, t);
            mul3T(t, rot, w);
        }
        if (k >= 9) {
            double m = std::fabs(w[1][0]);
            if (std::fabs(w[2][0]) > m) m = std::fabs(w[2][0]);
            if (std::fabs(w[2][1]) > m) m = std::fabs(w[2][1]);
            if (m < 1e-10) break;
        }
    }
}

// One rotation of rows i > j (cosine c, sine s, ms = -s) of jacobiPlane: rows i and j of v, then
// rows i and j and columns i and j of w, in place. UnitCos: c is exactly 1, so c·x is x.
template <bool UnitCos>
static void rotatePlane(int i, int j, double c, double s, double ms, double v[3][3],
                        double w[3][3]) {
    auto byCos = [c](double x) { return UnitCos ? x : c * x; };
    for (int q = 0; q < 3; q++) {
        const double vi = v[i][q], vj = v[j][q];
        v[i][q] = (0.0 + s * vj) + byCos(vi);
        v[j][q] = (0.0 + byCos(vj)) + ms * vi;
    }
    for (int q = 0; q < 3; q++) {
        const double wi = w[i][q], wj = w[j][q];
        w[i][q] = (0.0 + s * wj) + byCos(wi);
        w[j][q] = (0.0 + byCos(wj)) + ms * wi;
    }
    for (int r = 0; r < 3; r++) {
        const double wi = w[r][i], wj = w[r][j];
        w[r][i] = (0.0 + wj * s) + byCos(wi);
        w[r][j] = (0.0 + byCos(wj)) + wi * ms;
    }
}

// The same Jacobi for finite entries of magnitude at most 1e300, where nothing overflows (the
// rotations keep the matrix's norm): a rotation of rows i > j (rot[i][i] = rot[j][j] = c,
// rot[i][j] = s, rot[j][i] = -s) changes rows i and j of v, then rows i and j and columns i and j
// of w, in place. Each changed entry is the full product's sum, 0 + (lower-index term) +
// (higher-index term); the full sum's other term is 0·x (±0 for finite x) or 1·x, and adding ±0
// to a sum that starts from +0, and so is never -0, leaves it as it is. The entries left in
// place equal the full product's 0 + 1·x once no entry is -0: v starts as the identity and
// every later entry is such a sum, and the entries of w start as 0 + a.
static void jacobiPlane(double v[3][3], double w[3][3], double limit) {
    static const int kPairs[3][2] = {{1, 0}, {2, 0}, {2, 1}};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) w[r][c] = 0.0 + w[r][c];
    }
    for (int k = 0; k < 144; k++) {
        for (const auto& pair : kPairs) {
            const int i = pair[0];
            const int j = pair[1];
            double c = 1.0;
            double s = 0.0;
            jacobiCosSin(w[i][j], w[i][i] - w[j][j], limit, &c, &s);
            const double ms = -s;
            // A rotation by ±0 (cosine 1, sine ±0) leaves every entry as it is, none being -0;
            // a cosine of exactly 1 multiplies as the identity.
            if (c == 1.0) {
                if (s != 0.0) rotatePlane<true>(i, j, c, s, ms, v, w);
            } else {
                rotatePlane<false>(i, j, c, s, ms, v, w);
            }
        }
        if (k >= 9) {
            double m = std::fabs(w[1][0]);
            if (std::fabs(w[2][0]) > m) m = std::fabs(w[2][0]);
            if (std::fabs(w[2][1]) > m) m = std::fabs(w[2][1]);
            if (m < 1e-10) break;
        }
    }
}

int mathEgnEq3(const double a[9], double val[3], double vec[3][3]) {
    TraceFrame frame(kTraceEgn, "mathEgnEq3");
    const double limit = 2.0 * std::acos(0.0) / 4.0;
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double w[3][3];
    bool moderate = true;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            w[r][c] = a[r * 3 + c];
            moderate &= std::fabs(w[r][c]) <= 1e300;
        }
    }
    if (moderate) {
        jacobiPlane(v, w, limit);
    } else {
        jacobiFull(v, w, limit);
    }
    for (int r = 0; r < 3; r++) {
        val[r] = w[r][r];
        for (int c = 0; c < 3; c++) vec[r][c] = v[r][c];
    }
    return 0;
}

static void swapPair(double val[3], double vec[3][3], int p, int q) {
    const double h = val[p];
    val[p] = val[q];
    val[q] = h;
    for (int c = 0; c < 3; c++) {
        const double t = vec[p][c];
        vec[p][c] = vec[q][c];
        vec[q][c] = t;
    }
}

int mathSortEgn3(double val[3], double vec[3][3]) {
    int p = 0;
    for (int r = 1; r < 3; r++) {
        if (std::fabs(val[r]) > std::fabs(val[p])) p = r;
    }
    if (p != 0) swapPair(val, vec, 0, p);
    if (std::fabs(val[2]) > std::fabs(val[1])) swapPair(val, vec, 1, 2);
    const double cx = vec[1][1] * vec[2][2] - vec[1][2] * vec[2][1];
    const double cy = vec[1][2] * vec[2][0] - vec[1][0] * vec[2][2];
    const double cz = vec[1][0] * vec[2][1] - vec[1][1] * vec[2][0];
    if (vec[0][0] * cx + vec[0][1] * cy + vec[0][2] * cz < 0.0) {
        for (int c = 0; c < 3; c++) vec[1][c] = -vec[1][c];
    }
    return 0;
}

int mathEgnEq2(const double a[4], double val[2], double vec[2][2]) {
    const double limit = 2.0 * std::acos(0.0) / 4.0;
    const double theta = jacobiAngle(a[2], a[3] - a[0], limit);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double rot[2][2] = {{c, -s}, {s, c}};
    vec[0][0] = c;
    vec[0][1] = -s;
    vec[1][0] = s;
    vec[1][1] = c;
    double t[2][2];
    for (int r = 0; r < 2; r++) {
        for (int q = 0; q < 2; q++) {
            double sum = 0.0;
            for (int k = 0; k < 2; k++) sum += rot[r][k] * a[k * 2 + q];
            t[r][q] = sum;
        }
    }
    for (int r = 0; r < 2; r++) {
        double sum = 0.0;
        for (int k = 0; k < 2; k++) sum += t[r][k] * rot[r][k];
        val[r] = sum;
    }
    return 0;
}

// out = p·q for n x n matrices stored column by column, each entry summed from 0.
static void mulColumns(int n, const std::vector<double>& p, const std::vector<double>& q,
                       std::vector<double>* out) {
    for (int r = 0; r < n; r++) {
        for (int c = 0; c < n; c++) {
            double s = 0.0;
            for (int k = 0; k < n; k++) s += p[k * n + r] * q[c * n + k];
            (*out)[c * n + r] = s;
        }
    }
}

int mathMatExHessen(int n, double* a) {
    TraceFrame frame(kTraceHessen, "mathMatExHessen");
    if (n <= 2) return 0;
    const size_t nn = static_cast<size_t>(n) * n;
    std::vector<double> h(a, a + nn);
    std::vector<double> p(nn);
    std::vector<double> t(nn);
    std::vector<double> v(n);
    auto at = [n](std::vector<double>& m, int r, int c) -> double& { return m[c * n + r]; };
    for (int i = 0; i <= n - 3; i++) {
        double sq = 0.0;
        for (int k = i + 1; k < n; k++) sq += at(h, k, i) * at(h, k, i);
        const double sigma = std::sqrt(sq);
        const double sub = at(h, i + 1, i);
        const double alpha = sub > 0.0 ? -sigma : sigma;
        const double e = std::sqrt(2.0 * alpha * (alpha - sub));
        if (std::fabs(e) < 1e-30) continue;
        for (int k = 0; k < n; k++) v[k] = 0.0;
        v[i + 1] = (sub - alpha) / e;
        for (int k = i + 2; k < n; k++) v[k] = at(h, k, i) / e;
        for (int r = 0; r < n; r++) {
            for (int c = 0; c < n; c++) at(p, r, c) = (r == c ? 1.0 : 0.0) - 2.0 * v[r] * v[c];
        }
        mulColumns(n, p, h, &t);
        mulColumns(n, t, p, &h);
        // The reflection clears column i below its first subdiagonal entry; keep those entries
        // exactly zero rather than as rounding noise.
        for (int k = i + 2; k < n; k++) at(h, k, i) = 0.0;
    }
    for (size_t k = 0; k < nn; k++) a[k] = h[k];
    return 0;
}

// One unshifted QR sweep of the Hessenberg matrix h (column by column): h = R·Qᵀ with Q·h = R by
// Givens rotations, the last row of R made non-negative on its diagonal.
static void qrSweep(int n, std::vector<double>* h, std::vector<double>* r, std::vector<double>* q) {
    auto R = [n, r](int row, int col) -> double& { return (*r)[col * n + row]; };
    auto Q = [n, q](int row, int col) -> double& { return (*q)[col * n + row]; };
    *r = *h;
    for (int row = 0; row < n; row++) {
        for (int col = 0; col < n; col++) Q(row, col) = row == col ? 1.0 : 0.0;
    }
    for (int i = 1; i < n; i++) {
        const double rho = std::sqrt(R(i - 1, i - 1) * R(i - 1, i - 1) + R(i, i - 1) * R(i, i - 1));
        traceReal("alpha=", rho);
        if (std::fabs(rho) < 1e-100) continue;
        const double c = R(i - 1, i - 1) / rho;
        const double s = R(i, i - 1) / rho;
        R(i - 1, i - 1) = rho;
        R(i, i - 1) = 0.0;
        for (int k = i; k < n; k++) {
            const double up = R(i - 1, k);
            const double lo = R(i, k);
            R(i - 1, k) = c * up + s * lo;
            R(i, k) = -s * up + c * lo;
        }
        for (int k = 0; k <= i; k++) {
            const double up = Q(i - 1, k);
            const double lo = Q(i, k);
            Q(i - 1, k) = c * up + s * lo;
            Q(i, k) = -s * up + c * lo;
        }
    }
    if (R(n - 1, n - 1) < 0.0) {
        for (int k = 0; k < n; k++) {
            R(n - 1, k) = -R(n - 1, k);
            Q(n - 1, k) = -Q(n - 1, k);
        }
    }
    for (int row = 0; row < n; row++) {
        for (int col = 0; col < n; col++) {
            double sum = 0.0;
            for (int k = 0; k < n; k++) sum += R(row, k) * Q(col, k);
            (*h)[col * n + row] = sum;
        }
    }
}

// A unit null vector of b (n x n, column by column), which the caller knows to be singular to
// the solver: Gaussian elimination with full pivoting for at most n - 1 pivots; the variable of
// the first column without a pivot is set to 1, later free variables to 0, and the pivot
// variables follow by back substitution. Returns false when the vector found is not a null
// vector of b to 1e-6 of its largest entry.
static bool nullVector(int n, const std::vector<double>& b0, double* v) {
    std::vector<double> b = b0;
    auto at = [&](int i, int j) -> double& { return b[static_cast<size_t>(j) * n + i]; };
    double scale = 0.0;
    for (double e : b) scale = std::max(scale, std::fabs(e));
    std::vector<int> col(n);
    for (int k = 0; k < n; k++) col[k] = k;
    int rank = 0;
    for (; rank < n - 1; rank++) {
        int pr = rank, pc = rank;
        for (int j = rank; j < n; j++)
            for (int i = rank; i < n; i++)
                if (std::fabs(at(i, j)) > std::fabs(at(pr, pc))) pr = i, pc = j;
        if (!(std::fabs(at(pr, pc)) >= 1e-100 * scale) || scale == 0.0) break;
        for (int j = 0; j < n; j++) std::swap(at(rank, j), at(pr, j));
        for (int i = 0; i < n; i++) std::swap(at(i, rank), at(i, pc));
        std::swap(col[rank], col[pc]);
        for (int i = rank + 1; i < n; i++) {
            const double f = at(i, rank) / at(rank, rank);
            for (int j = rank; j < n; j++) at(i, j) -= f * at(rank, j);
        }
    }
    // Permuted unknowns y: y[rank] = 1, later free ones 0, pivot ones by back substitution.
    std::vector<double> y(n, 0.0);
    y[rank] = 1.0;
    for (int i = rank - 1; i >= 0; i--) {
        double sum = at(i, rank);
        for (int j = i + 1; j < rank; j++) sum += at(i, j) * y[j];
        y[i] = -sum / at(i, i);
    }
    for (int k = 0; k < n; k++) v[col[k]] = y[k];
    if (mathVecNormalize(n, v) != 0) return false;
    for (int i = 0; i < n; i++) {
        double r = 0.0;
        for (int j = 0; j < n; j++) r += b0[static_cast<size_t>(j) * n + i] * v[j];
        if (!(std::fabs(r) <= 1e-6 * scale)) return false;
    }
    return true;
}

int mathEgnGenEq(int n, const double* a, int* found, double* value, double* vec) {
    TraceFrame frame(kTraceEgn, "mathEgnGenEq");
    *found = 0;
    if (n <= 0) return 0;
    const size_t nn = static_cast<size_t>(n) * n;
    std::vector<double> h(a, a + nn);
    mathMatExHessen(n, h.data());
    traceRealArray("hmat=", h.data(), n * n);

    std::vector<double> r(nn);
    std::vector<double> q(nn);
    for (int sweep = 0; sweep < 2 * n * n; sweep++) qrSweep(n, &h, &r, &q);

    std::vector<double> d(n);
    std::vector<int> idx(n);
    for (int k = 0; k < n; k++) {
        d[k] = std::fabs(h[k * n + k]);
        idx[k] = k;
    }
    mathHeapSortRealIndex(n, d.data(), idx.data());
    const int l = idx[0];
    const double mu = h[l * n + l];

    for (int k = 0; k < n; k++) vec[k] = 0.0;
    std::vector<double> x(n, 0.0);
    std::vector<double> prev(n);
    std::vector<double> b(nn);
    x[0] = 1.0;
    bool solved = false;
    for (int step = 0; step < n * n; step++) {
        prev = x;
        b.assign(a, a + nn);
        for (int k = 0; k < n; k++) b[k * n + k] = a[k * n + k] - mu;
        if (mathSolveLinearEq(n, b.data(), 1, x.data()) != 0) continue;
        solved = true;
        traceRealArray("wvec=", x.data(), n);
        traceInt("retn=", mathVecNormalize(n, x.data()));
        const double v = std::fabs(mathVecDot(n, prev.data(), x.data()));
        traceRealLong("val=", v);
        if (std::fabs(1.0 - v) < 1e-10) break;
    }
    // The shifted matrix is singular to the solver when mu is an exact eigenvalue: no vector
    // comes out of the iteration, and the eigenvector is then a null vector of a - mu I.
    if (!solved) {
        b.assign(a, a + nn);
        for (int k = 0; k < n; k++) b[k * n + k] = a[k * n + k] - mu;
        if (!nullVector(n, b, x.data())) {
            for (int k = 0; k < n; k++) vec[k] = 0.0;
            return 0;
        }
    }
    *value = mu;
    for (int k = 0; k < n; k++) vec[k] = x[k];
    *found = 1;
    return 0;
}
