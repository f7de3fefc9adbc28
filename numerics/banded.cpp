#include "numerics/banded.h"

#include <algorithm>
#include <cmath>

static constexpr double kTiny = 1e-100;

using Size = std::size_t;

static Size sz(long long v) {
    return static_cast<Size>(v);
}

int mathAlcBandMat(int n, int kl, int ku, BandMatrix* m) {
    if (n < 1 || kl < 0 || ku < 0) return 1;
    // Diagonals beyond the matrix hold nothing.
    kl = std::min(kl, n - 1);
    ku = std::min(ku, n - 1);
    const long long width = std::min<long long>(n, 2LL * kl + ku + 1);
    if (static_cast<long long>(n) * width > kBandMaxBytes / static_cast<long long>(sizeof(double)))
        return 2;
    m->n = n;
    m->kl = kl;
    m->ku = ku;
    m->width = static_cast<int>(width);
    m->a.assign(sz(n) * sz(width), 0.0);
    return 0;
}

void mathFreBandMat(BandMatrix* m) {
    std::vector<double>().swap(m->a);
    m->n = 0;
    m->kl = 0;
    m->ku = 0;
    m->width = 0;
}

// True when the record is one that mathAlcBandMat made.
static bool isAllocated(const BandMatrix& m) {
    if (m.n < 1 || m.kl < 0 || m.ku < 0 || m.kl >= m.n || m.ku >= m.n) return false;
    const long long width = std::min<long long>(m.n, 2LL * m.kl + m.ku + 1);
    return m.width == width && m.a.size() == sz(m.n) * sz(width);
}

int mathSolveBandEq(BandMatrix* a, int m, double* b) {
    if (!isAllocated(*a)) return 3;
    const int n = a->n;
    const int kl = a->kl;
    // Row exchanges move entries of a pivot row up to kl rows, so after elimination step i no
    // row holds a non-zero beyond column i + kl + ku.
    const int reach = kl + a->ku;
    const Size width = sz(a->width);
    double* base = a->a.data();
    // Row r as an array indexed by column (valid for the stored window of the row).
    auto row = [&](int r) { return base + (sz(r) * width - sz(mathBandFirst(*a, r))); };
    auto rhs = [b, n](int k, int r) -> double& { return b[sz(k) * sz(n) + sz(r)]; };

    // Row equilibration: the window holds every non-zero of the row. last[i]: the last column
    // of row i that holds a non-zero (see below).
    bool negativeZero = false;
    std::vector<int> last(sz(n));
    for (int i = 0; i < n; i++) {
        double* w = base + sz(i) * width;
        double s = 0.0;
        for (Size c = 0; c < width; c++) {
            if (std::fabs(w[c]) > s) s = std::fabs(w[c]);
        }
        if (s < kTiny) return 1;
        Size nz = 0;
        for (Size c = 0; c < width; c++) {
            w[c] = w[c] / s;
            if (w[c] != 0.0) nz = c;
            if (w[c] == 0.0 && std::signbit(w[c])) negativeZero = true;
        }
        last[sz(i)] = mathBandFirst(*a, i) + static_cast<int>(nz);
        for (int k = 0; k < m; k++) rhs(k, i) = rhs(k, i) / s;
    }

    // last[r] follows row r through the exchanges and grows with the rows subtracted from it.
    // Beyond it a row that is not yet a pivot row holds +0 (the matrix has no -0 after the
    // equilibration, and x - y gives -0 only for x = -0) and a pivot row +0 / v = +-0, so
    // subtracting f times such an entry (f finite) gives back the entry: the elimination leaves
    // those columns out with the same result. A -0 in the matrix, or a pivot or a factor that is
    // not finite, takes the whole window as the dense steps do.
    for (int i = 0; i < n; i++) {
        const int lastRow = std::min(n - 1, i + kl);
        const int lastCol = std::min(n - 1, i + reach);
        int p = i;
        double big = std::fabs(row(i)[i]);
        for (int k = i + 1; k <= lastRow; k++) {
            const double x = std::fabs(row(k)[i]);
            if (x > big) {
                big = x;
                p = k;
            }
        }
        if (big < kTiny) return 2;
        double* ri = row(i);
        if (p != i) {
            double* rp = row(p);
            for (int c = i; c <= lastCol; c++) std::swap(ri[c], rp[c]);
            for (int k = 0; k < m; k++) std::swap(rhs(k, i), rhs(k, p));
            std::swap(last[sz(i)], last[sz(p)]);
        }
        const double v = ri[i];
        for (int c = i; c <= lastCol; c++) ri[c] = ri[c] / v;
        for (int k = 0; k < m; k++) rhs(k, i) = rhs(k, i) / v;
        const bool limited = !negativeZero && std::isfinite(v);
        const int pivotLast = limited ? std::min(last[sz(i)], lastCol) : lastCol;
        for (int r = i + 1; r <= lastRow; r++) {
            double* rr = row(r);
            const double f = rr[i];
            const int end = std::isfinite(f) ? pivotLast : lastCol;
            for (int c = i + 1; c <= end; c++) rr[c] -= f * ri[c];
            for (int k = 0; k < m; k++) rhs(k, r) -= f * rhs(k, i);
            last[sz(r)] = std::max(last[sz(r)], end);
        }
    }

    for (int u = n - 1; u >= 1; u--) {
        for (int j = std::max(0, u - reach); j < u; j++) {
            const double f = row(j)[u];
            for (int k = 0; k < m; k++) rhs(k, j) -= f * rhs(k, u);
        }
    }
    return 0;
}
