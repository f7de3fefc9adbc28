#include "bspline/lsqsurface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bspline/eval.h"
#include "bspline/lsqcurve.h"
#include "numerics/banded.h"
#include "numerics/sparse.h"
#include "runtime/trace.h"

static constexpr int kDenseTrace = 21070;
static constexpr int kIterTrace = 21097;
static constexpr int kMaxDegree = 63;
// Room for the basis values of one span: degrees up to 63.
static constexpr int kRowMax = kMaxDegree + 1;
// Matrix entries of at least this magnitude enter the sparse matrix.
static constexpr double kSparseCut = 1e-30;
static constexpr double kCgTolerance = 0.0001;
static constexpr double kAcceptRatio = 0.05;
static constexpr double kSparseFill = 0.2;
// Cells without data get this multiple of the direction weights.
static constexpr double kEmptyCellFactor = 10.0;
// Knots of a given surface and of the computed layout that differ by less than this (relative)
// count as the same.
static constexpr double kKnotMatch = 1e-10;

using Size = std::size_t;

static Size sz(int v) {
    return static_cast<Size>(v);
}

namespace {

// One direction of a fit: degree, control-point count, clamped knot vector, parameter range.
struct Direction {
    int m = 0;
    int ncp = 0;
    int nknot = 0;
    std::vector<double> knot;
    double range[2] = {0.0, 0.0};
};
}  // namespace

// Builds the direction of degree m, continuity c over nbrk breakpoints. The caller has checked
// nbrk >= 2 and m >= 0. Returns 0; 1 when m lies outside 1..63; 2 when c lies outside 0..m-1 or
// the breakpoints do not ascend strictly (the codes of the u direction; v adds 2).
static int buildDirection(int m, int c, int nbrk, const double* brk, Direction* d) {
    if (m < 1 || m > kMaxDegree) return 1;
    if (c < 0 || c >= m) return 2;
    for (int i = 1; i < nbrk; i++) {
        if (!(brk[i] > brk[i - 1])) return 2;
    }
    d->m = m;
    d->ncp = (m + 1) + (nbrk - 2) * (m - c);
    d->knot.assign(sz(d->ncp + m + 1), 0.0);
    cagdBrkptToKnot(m, c, nbrk, brk, &d->nknot, d->knot.data());
    d->range[0] = brk[0];
    d->range[1] = brk[nbrk - 1];
    return 0;
}

// Both directions of a fit from breakpoints, with the shared statuses (see the header).
static int buildLayout(int mu, int cu, int nbrku, const double* brku, int mv, int cv, int nbrkv,
                       const double* brkv, Direction* du, Direction* dv) {
    if (nbrku < 2 || mu < 0) return 1;
    if (nbrkv < 2 || mv < 0) return 1;
    int status = buildDirection(mu, cu, nbrku, brku, du);
    if (status != 0) return status;
    status = buildDirection(mv, cv, nbrkv, brkv, dv);
    if (status != 0) return status + 2;
    if (static_cast<long long>(du->ncp) * dv->ncp > kLsqMaxNet) return 6;
    return 0;
}

// Adds factor * (gu gu^T) x (gv gv^T) style products: for the non-zero rows a = su-mu..su,
// b = sv-mv..sv and columns a', b' adds f(a, a', b, b') to entry(a + ncpu b, a' + ncpu b'), the
// matrix entry of that row and column in whatever storage the caller has (dense or banded).
// Each entry is added to once per call, so the order of the entries does not matter: storage
// that gives a row as an array (row(r)[c] the entry of row r, column c) is visited row by row,
// other storage column by column.
template <class Entry, class F>
static void addTensor(int su, int mu, int sv, int mv, int ncpu, Entry& entry, F&& f) {
    if constexpr (requires { entry.row(0); }) {
        for (int b1 = sv - mv; b1 <= sv; b1++) {
            for (int a1 = su - mu; a1 <= su; a1++) {
                double* row = entry.row(a1 + ncpu * b1);
                for (int b2 = sv - mv; b2 <= sv; b2++) {
                    for (int a2 = su - mu; a2 <= su; a2++) {
                        row[a2 + ncpu * b2] += f(a1, a2, b1, b2);
                    }
                }
            }
        }
    } else {
        for (int b2 = sv - mv; b2 <= sv; b2++) {
            for (int a2 = su - mu; a2 <= su; a2++) {
                const int col = a2 + ncpu * b2;
                for (int b1 = sv - mv; b1 <= sv; b1++) {
                    for (int a1 = su - mu; a1 <= su; a1++) {
                        entry(a1 + ncpu * b1, col) += f(a1, a2, b1, b2);
                    }
                }
            }
        }
    }
}

// The dense N x N matrix a, column by column, as an entry accessor.
struct DenseEntry {
    double* a;
    Size nn;
    double& operator()(int r, int c) { return a[sz(c) * nn + sz(r)]; }
};

// The banded normal matrix as an entry accessor; row(r)[c] is entry (r, c) for the columns of
// row r's stored window. The offset of every row's start is found once, when the accessor is
// made: the assembly loops ask for a row per basis function of every point and cell.
struct BandEntry {
    BandMatrix* m;
    double* base;
    std::unique_ptr<Size[]> start;  // row r: r * width - mathBandFirst(r)
    explicit BandEntry(BandMatrix* a)
        : m(a), base(a->a.data()), start(std::make_unique_for_overwrite<Size[]>(sz(a->n))) {
        for (int r = 0; r < a->n; r++)
            start[sz(r)] = sz(r) * sz(a->width) - sz(mathBandFirst(*a, r));
    }
    double& operator()(int r, int c) { return mathBandAt(*m, r, c); }
    double* row(int r) { return base + start[sz(r)]; }
};

// The rows and columns that one control point's basis function shares support with lie within
// mu + ncpu mv of it: the band of the normal matrix on either side of the diagonal.
static int normalBand(int mu, int mv, int ncpu) {
    return mu + ncpu * mv;
}

// The non-zero basis values of every data parameter, found once for the matrix and the
// right-hand sides: span[i] (-1: outside, the point takes no part) and bu (bv) from i (m + 1) on,
// the values of the functions span - m .. span (zeros outside). Every entry is written by
// paramBasis, so the arrays are not zeroed first.
struct PointBasis {
    std::unique_ptr<int[]> su, sv;
    std::unique_ptr<double[]> bu, bv;
};

// Slots of the caches of parameters by their bits (pointDistances, pointBasis).
static constexpr int kRowSlots = 128;

// The slot of parameter t among kRowSlots: a hash of its bits.
static int rowSlot(double t) {
    std::uint64_t b = 0;
    std::memcpy(&b, &t, sizeof b);
    b ^= b >> 29;
    b *= 0x9e3779b97f4a7c15ULL;
    return static_cast<int>(b >> 57);
}

// Whether a and b are the same bit for bit.
static bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The span and the k basis values of one direction at parameter c (coordinate c of each pair)
// of every point into span[i] and values from i k on (zeros without a span). Fit points often
// share parameters (a grid keeps v along a row and repeats its u values row after row), so the
// last point seen with each slot's parameter is kept, and a point whose parameter matches it bit
// for bit takes a copy of that point's span and values: what cagdBasisSpan writes for the same
// input.
static void paramBasis(int n, const double* uv, int c, int m, int ncp, const double* knot,
                       int* span, double* values) {
    const Size k = sz(m) + 1;
    const bool up = cagdKnotsAscend(m + 1, ncp, knot);
    int seen[kRowSlots];
    std::fill(seen, seen + kRowSlots, -1);
    for (int i = 0; i < n; i++) {
        const double t = uv[2 * i + c];
        const int slot = rowSlot(t);
        const int j = seen[slot];
        double* out = &values[sz(i) * k];
        if (j >= 0 && sameBits(uv[2 * j + c], t)) {
            span[sz(i)] = span[sz(j)];
            std::copy_n(&values[sz(j) * k], k, out);
            continue;
        }
        span[sz(i)] = cagdBasisSpan(m + 1, ncp, 0, knot, t, out, up);
        // cagdBasisSpan leaves the values untouched when no span holds t.
        if (span[sz(i)] < 0) std::fill_n(out, k, 0.0);
        seen[slot] = i;
    }
}

static void pointBasis(int n, const double* uv, int mu, int mv, int ncpu, int ncpv,
                       const double* knotu, const double* knotv, PointBasis* pb) {
    const Size ku = sz(mu) + 1;
    const Size kv = sz(mv) + 1;
    const Size count = sz(std::max(n, 0));
    pb->su = std::make_unique_for_overwrite<int[]>(count);
    pb->sv = std::make_unique_for_overwrite<int[]>(count);
    pb->bu = std::make_unique_for_overwrite<double[]>(count * ku);
    pb->bv = std::make_unique_for_overwrite<double[]>(count * kv);
    paramBasis(n, uv, 0, mu, ncpu, knotu, pb->su.get(), pb->bu.get());
    paramBasis(n, uv, 1, mv, ncpv, knotv, pb->sv.get(), pb->bv.get());
}

// Two doubles operated on lane by lane (SSE2 on x86-64): each lane takes the same IEEE product
// or sum as the scalar operation, so entries taken two at a time get the same values.
using Pair = double __attribute__((vector_size(16)));

// One point's share of the right-hand sides of a bicubic fit: entry a + ncpu b of each column
// (from rhs, the entry of the point's first function pair) takes (w bu[a]) bv[b] p[c], four
// entries of a column per step.
static void addRhsBicubic(double w, const double* p, const double* bu, const double* bv, int ncpu,
                          Size nn, double* rhs) {
    const Pair wu[2] = {Pair{w * bu[0], w * bu[1]}, Pair{w * bu[2], w * bu[3]}};
    for (int b = 0; b < 4; b++) {
        const Pair vb = {bv[b], bv[b]};
        const Pair g[2] = {wu[0] * vb, wu[1] * vb};
        for (Size c = 0; c < 3; c++) {
            const Pair pc = {p[c], p[c]};
            double* e = rhs + c * nn + sz(ncpu) * sz(b);
            for (int h = 0; h < 2; h++) {
                Pair x;
                std::memcpy(&x, e + 2 * h, sizeof x);
                x += g[h] * pc;
                std::memcpy(e + 2 * h, &x, sizeof x);
            }
        }
    }
}

// The right-hand sides of cagdLsqRhsBsf from the points' basis values.
static void addRhs(int n, const double* w, const double* pnt, int mu, int mv, int ncpu, int ncpv,
                   const PointBasis& pb, double* rhs) {
    const Size nn = sz(ncpu) * sz(ncpv);
    std::fill(rhs, rhs + 3 * nn, 0.0);
    for (int i = 0; i < n; i++) {
        const int su = pb.su[sz(i)];
        const int sv = pb.sv[sz(i)];
        if (su < 0 || sv < 0) continue;
        const double* bu = &pb.bu[sz(i) * (sz(mu) + 1)];
        const double* bv = &pb.bv[sz(i) * (sz(mv) + 1)];
        if (mu == 3 && mv == 3) {
            addRhsBicubic(w[i], &pnt[3 * i], bu, bv, ncpu, nn, &rhs[sz(su - 3 + ncpu * (sv - 3))]);
            continue;
        }
        for (int b = sv - mv; b <= sv; b++) {
            for (int a = su - mu; a <= su; a++) {
                const double g = w[i] * bu[sz(a - (su - mu))] * bv[sz(b - (sv - mv))];
                const Size e = sz(a + ncpu * b);
                for (int c = 0; c < 3; c++) rhs[sz(c) * nn + e] += g * pnt[3 * i + c];
            }
        }
    }
}

int cagdLsqRhsBsf(int n, const double* w, const double* pnt, const double* uv, int mu, int mv,
                  int ncpu, int ncpv, const double* knotu, const double* knotv, double* rhs) {
    PointBasis pb;
    pointBasis(n, uv, mu, mv, ncpu, ncpv, knotu, knotv, &pb);
    addRhs(n, w, pnt, mu, mv, ncpu, ncpv, pb, rhs);
    return 0;
}

// The data term of cagdLsqMatBsf into any entry accessor from the points' basis values; the
// caller has checked the counts. Each entry of point i gets (w_i g1) g2 with g = bu[a] bv[b].
template <class Entry>
static void addDataTerm(int n, const double* w, int mu, int mv, int ncpu, const PointBasis& pb,
                        Entry& entry) {
    std::vector<double> g((sz(mu) + 1) * (sz(mv) + 1));
    for (int i = 0; i < n; i++) {
        const int su = pb.su[sz(i)];
        const int sv = pb.sv[sz(i)];
        if (su < 0 || sv < 0) continue;
        const double* bu = &pb.bu[sz(i) * (sz(mu) + 1)];
        const double* bv = &pb.bv[sz(i) * (sz(mv) + 1)];
        const double wi = w[i];
        const int ou = su - mu;
        const int ov = sv - mv;
        // g[(b - ov) (mu + 1) + a - ou] = bu[a] bv[b], the product each term takes twice.
        for (int b = 0; b <= mv; b++)
            for (int a = 0; a <= mu; a++) g[sz(b) * (sz(mu) + 1) + sz(a)] = bu[sz(a)] * bv[sz(b)];
        auto at = [&](int a, int b) { return g[sz(b - ov) * (sz(mu) + 1) + sz(a - ou)]; };
        addTensor(su, mu, sv, mv, ncpu, entry,
                  [&](int a1, int a2, int b1, int b2) { return wi * at(a1, b1) * at(a2, b2); });
    }
}

// r[a] += h g[a] for the four entries of a run of band entries r (unaligned); g holds the four
// products as two pairs.
static inline void addScaledRun4(double h, const Pair g[2], double* r) {
    Pair r0, r1;
    std::memcpy(&r0, r, sizeof r0);
    std::memcpy(&r1, r + 2, sizeof r1);
    const Pair hh = {h, h};
    r0 += hh * g[0];
    r1 += hh * g[1];
    std::memcpy(r, &r0, sizeof r0);
    std::memcpy(r + 2, &r1, sizeof r1);
}

// addDataTerm into the banded matrix, row by row: the row of (a1, b1) takes h g2 with
// h = w_i g1 formed once per row, the same products. MU and MV are the degrees when known at
// compile time (0: mu, mv).
template <int MU, int MV>
static void addDataTermBandOf(int n, const double* w, int muArg, int mvArg, int ncpu,
                              const PointBasis& pb, BandEntry& entry) {
    const int mu = MU > 0 ? MU : muArg;
    const int mv = MV > 0 ? MV : mvArg;
    const int ku = mu + 1;
    const int kv = mv + 1;
    // The products of one point: a local array when the degrees are known.
    constexpr int kFixed = MU > 0 && MV > 0 ? (MU + 1) * (MV + 1) : 1;
    double local[kFixed];
    std::vector<double> g(MU > 0 && MV > 0 ? 0 : sz(ku) * sz(kv));
    double* gp = MU > 0 && MV > 0 ? local : g.data();
    for (int i = 0; i < n; i++) {
        const int su = pb.su[sz(i)];
        const int sv = pb.sv[sz(i)];
        if (su < 0 || sv < 0) continue;
        const double* bu = &pb.bu[sz(i) * sz(ku)];
        const double* bv = &pb.bv[sz(i) * sz(kv)];
        const double wi = w[i];
        const int ou = su - mu;
        const int ov = sv - mv;
        for (int b = 0; b < kv; b++)
            for (int a = 0; a < ku; a++) gp[b * ku + a] = bu[a] * bv[b];
        if constexpr (MU == 3 && MV == 3) {
            // Bicubic rows: the products of each v function as two pairs, four entries of a
            // row added per call.
            Pair pairs[kFixed / 2];
            for (int q = 0; q < kFixed / 2; q++) pairs[q] = Pair{gp[2 * q], gp[2 * q + 1]};
            for (int b1 = 0; b1 < kv; b1++) {
                for (int a1 = 0; a1 < ku; a1++) {
                    const double h = wi * gp[b1 * ku + a1];
                    double* row = entry.row(ou + a1 + ncpu * (ov + b1)) + ou;
                    for (int b2 = 0; b2 < kv; b2++)
                        addScaledRun4(h, &pairs[2 * b2], row + ncpu * (ov + b2));
                }
            }
            continue;
        }
        for (int b1 = 0; b1 < kv; b1++) {
            for (int a1 = 0; a1 < ku; a1++) {
                const double h = wi * gp[b1 * ku + a1];
                double* row = entry.row(ou + a1 + ncpu * (ov + b1)) + ou;
                for (int b2 = 0; b2 < kv; b2++) {
                    double* r = row + ncpu * (ov + b2);
                    const double* g2 = gp + b2 * ku;
                    for (int a2 = 0; a2 < ku; a2++) r[a2] += h * g2[a2];
                }
            }
        }
    }
}

static void addDataTermBand(int n, const double* w, int mu, int mv, int ncpu, const PointBasis& pb,
                            BandEntry& entry) {
    if (mu == 3 && mv == 3) {
        addDataTermBandOf<3, 3>(n, w, mu, mv, ncpu, pb, entry);
    } else if (mu == 2 && mv == 2) {
        addDataTermBandOf<2, 2>(n, w, mu, mv, ncpu, pb, entry);
    } else if (mu == 5 && mv == 5) {
        addDataTermBandOf<5, 5>(n, w, mu, mv, ncpu, pb, entry);
    } else {
        addDataTermBandOf<0, 0>(n, w, mu, mv, ncpu, pb, entry);
    }
}

int cagdLsqMatBsf(int n, const double* w, const double* uv, int mu, int mv, int ncpu, int ncpv,
                  int nknotu, const double* knotu, int nknotv, const double* knotv, double* a) {
    if (mu < 0 || mv < 0 || ncpu < 1 || ncpv < 1) return 1;
    if (nknotu != ncpu + mu + 1 || nknotv != ncpv + mv + 1) return 1;
    DenseEntry entry{a, sz(ncpu) * sz(ncpv)};
    PointBasis pb;
    pointBasis(n, uv, mu, mv, ncpu, ncpv, knotu, knotv, &pb);
    addDataTerm(n, w, mu, mv, ncpu, pb, entry);
    return 0;
}

// The index of the cell that holds x on a grid of n cells of width h from lo, clamped to the
// grid (a zero width puts everything into cell 0).
static int cellIndex(double x, double lo, double h, int n) {
    if (!(h > 0.0)) return 0;
    const double q = (x - lo) / h;
    if (!(q >= 0.0)) return 0;
    if (q >= n) return n - 1;
    return std::min(static_cast<int>(q), n - 1);
}

// One cell's fairness products into row storage: entry (a1 + ncpu b1, a2 + ncpu b2) of the
// functions ou + p, ov + q takes f (X + Y) with X = ((2 u2[p1]) u2[p2]) v2[q1]) v2[q2] and
// Y = ((u1[p1] u1[p2]) v1[q1]) v1[q2], the u factors given in xu, yu (p1 outer), the row's
// factors times v2[q1] (v1[q1]) formed once per row: the same products, in the same order.
// MU and MV are the degrees when known at compile time (0: mu, mv).
template <int MU, int MV, class Entry>
static void addFairCellOf(int muArg, int mvArg, int ncpu, int ou, int ov, double f,
                          const double* xu, const double* yu, const double* v1, const double* v2,
                          Entry& entry) {
    const int mu = MU > 0 ? MU : muArg;
    const int mv = MV > 0 ? MV : mvArg;
    const int ku = mu + 1;
    const int kv = mv + 1;
    if constexpr (MU == 3 && MV == 3) {
        // Bicubic: the row factors as two pairs each, four entries of a row per step, lane by
        // lane the same products and sums.
        const Pair ff = {f, f};
        for (int q1 = 0; q1 < kv; q1++) {
            for (int p1 = 0; p1 < ku; p1++) {
                Pair xr[2], yr[2];
                for (int h = 0; h < 2; h++) {
                    const double* x = xu + p1 * ku + 2 * h;
                    const double* y = yu + p1 * ku + 2 * h;
                    xr[h] = Pair{x[0] * v2[q1], x[1] * v2[q1]};
                    yr[h] = Pair{y[0] * v1[q1], y[1] * v1[q1]};
                }
                double* row = entry.row(ou + p1 + ncpu * (ov + q1)) + ou;
                for (int q2 = 0; q2 < kv; q2++) {
                    double* r = row + ncpu * (ov + q2);
                    const Pair w2 = {v2[q2], v2[q2]};
                    const Pair w1 = {v1[q2], v1[q2]};
                    for (int h = 0; h < 2; h++) {
                        Pair e;
                        std::memcpy(&e, r + 2 * h, sizeof e);
                        e += ff * (xr[h] * w2 + yr[h] * w1);
                        std::memcpy(r + 2 * h, &e, sizeof e);
                    }
                }
            }
        }
        return;
    }
    double xr[kRowMax];
    double yr[kRowMax];
    for (int q1 = 0; q1 < kv; q1++) {
        for (int p1 = 0; p1 < ku; p1++) {
            for (int p2 = 0; p2 < ku; p2++) {
                xr[p2] = xu[p1 * ku + p2] * v2[q1];
                yr[p2] = yu[p1 * ku + p2] * v1[q1];
            }
            double* row = entry.row(ou + p1 + ncpu * (ov + q1)) + ou;
            for (int q2 = 0; q2 < kv; q2++) {
                double* r = row + ncpu * (ov + q2);
                for (int p2 = 0; p2 < ku; p2++) r[p2] += f * (xr[p2] * v2[q2] + yr[p2] * v1[q2]);
            }
        }
    }
}

template <class Entry>
static void addFairCell(int mu, int mv, int ncpu, int ou, int ov, double f, const double* xu,
                        const double* yu, const double* v1, const double* v2, Entry& entry) {
    if (mu == 3 && mv == 3) {
        addFairCellOf<3, 3>(mu, mv, ncpu, ou, ov, f, xu, yu, v1, v2, entry);
    } else if (mu == 2 && mv == 2) {
        addFairCellOf<2, 2>(mu, mv, ncpu, ou, ov, f, xu, yu, v1, v2, entry);
    } else if (mu == 5 && mv == 5) {
        addFairCellOf<5, 5>(mu, mv, ncpu, ou, ov, f, xu, yu, v1, v2, entry);
    } else {
        addFairCellOf<0, 0>(mu, mv, ncpu, ou, ov, f, xu, yu, v1, v2, entry);
    }
}

// The fairness term of cagdLsqFairMatBsf into any entry accessor; the caller has checked the
// counts.
template <class Entry>
static void addFairTerm(int n, const double* uv, double wu, double wv, double wu0, double wv0,
                        int nu, int nv, const double urange[2], const double vrange[2], int mu,
                        int mv, int ncpu, int ncpv, const double* knotu, const double* knotv,
                        Entry& entry) {
    const double du = (urange[1] - urange[0]) / nu;
    const double dv = (vrange[1] - vrange[0]) / nv;

    // Data parameters per cell, row k (v) by column j (u).
    std::vector<int> count(sz(nu) * sz(nv), 0);
    for (int i = 0; i < n; i++) {
        const int j = cellIndex(uv[2 * i], urange[0], du, nu);
        const int k = cellIndex(uv[2 * i + 1], vrange[0], dv, nv);
        count[sz(k) * sz(nu) + sz(j)]++;
    }

    // First and second derivatives at the cell centres of each column and row of the basis
    // functions that can be non-zero there: mu + 1 (mv + 1) values from function span - mu
    // (span - mv) on.
    const Size ku = sz(mu) + 1;
    const Size kv = sz(mv) + 1;
    std::vector<double> bu1(sz(nu) * ku), bu2(sz(nu) * ku);
    std::vector<double> bv1(sz(nv) * kv), bv2(sz(nv) * kv);
    std::vector<int> spanu(sz(nu)), spanv(sz(nv));
    const bool upu = cagdKnotsAscend(mu + 1, ncpu, knotu);
    const bool upv = cagdKnotsAscend(mv + 1, ncpv, knotv);
    for (int j = 0; j < nu; j++) {
        const double uc = urange[0] + (j + 0.5) * du;
        spanu[sz(j)] = cagdBasisSpan(mu + 1, ncpu, 1, knotu, uc, &bu1[sz(j) * ku], upu);
        cagdBasisSpan(mu + 1, ncpu, 2, knotu, uc, &bu2[sz(j) * ku], upu);
    }
    for (int k = 0; k < nv; k++) {
        const double vc = vrange[0] + (k + 0.5) * dv;
        spanv[sz(k)] = cagdBasisSpan(mv + 1, ncpv, 1, knotv, vc, &bv1[sz(k) * kv], upv);
        cagdBasisSpan(mv + 1, ncpv, 2, knotv, vc, &bv2[sz(k) * kv], upv);
    }

    // Per column of cells the u factors of the fairness products, (2 u2[p1]) u2[p2] and
    // u1[p1] u1[p2], formed once for all its cells (row storage only).
    std::vector<double> xu, yu;
    if constexpr (requires { entry.row(0); }) {
        xu.resize(sz(nu) * ku * ku);
        yu.resize(sz(nu) * ku * ku);
        for (int j = 0; j < nu; j++) {
            const double* u1 = &bu1[sz(j) * ku];
            const double* u2 = &bu2[sz(j) * ku];
            for (Size p1 = 0; p1 < ku; p1++) {
                for (Size p2 = 0; p2 < ku; p2++) {
                    xu[(sz(j) * ku + p1) * ku + p2] = 2.0 * u2[p1] * u2[p2];
                    yu[(sz(j) * ku + p1) * ku + p2] = u1[p1] * u1[p2];
                }
            }
        }
    }

    for (int k = 0; k < nv; k++) {
        const int sv = spanv[sz(k)];
        if (sv < 0) continue;
        const int ov = sv - mv;
        const double* v1 = &bv1[sz(k) * kv];
        const double* v2 = &bv2[sz(k) * kv];
        for (int j = 0; j < nu; j++) {
            const int su = spanu[sz(j)];
            if (su < 0) continue;
            const int ou = su - mu;
            const bool data = count[sz(k) * sz(nu) + sz(j)] > 0;
            const double cwu = data ? wu : wu0;
            const double cwv = data ? wv : wv0;
            const double f = du * cwu * dv * cwv;
            const double* u1 = &bu1[sz(j) * ku];
            const double* u2 = &bu2[sz(j) * ku];
            if constexpr (requires { entry.row(0); }) {
                addFairCell(mu, mv, ncpu, ou, ov, f, &xu[sz(j) * ku * ku], &yu[sz(j) * ku * ku], v1,
                            v2, entry);
            } else {
                addTensor(su, mu, sv, mv, ncpu, entry, [&](int a1, int a2, int b1, int b2) {
                    const Size p1 = sz(a1 - ou), p2 = sz(a2 - ou), q1 = sz(b1 - ov),
                               q2 = sz(b2 - ov);
                    return f * (2.0 * u2[p1] * u2[p2] * v2[q1] * v2[q2] +
                                u1[p1] * u1[p2] * v1[q1] * v1[q2]);
                });
            }
        }
    }
}

int cagdLsqFairMatBsf(int n, const double* uv, double wu, double wv, double wu0, double wv0, int nu,
                      int nv, const double urange[2], const double vrange[2], int mu, int mv,
                      int ncpu, int ncpv, int nknotu, const double* knotu, int nknotv,
                      const double* knotv, double* a) {
    if (mu < 0 || mv < 0 || ncpu < 1 || ncpv < 1 || nu < 1 || nv < 1) return 1;
    if (nknotu != ncpu + mu + 1 || nknotv != ncpv + mv + 1) return 1;
    DenseEntry entry{a, sz(ncpu) * sz(ncpv)};
    addFairTerm(n, uv, wu, wv, wu0, wv0, nu, nv, urange, vrange, mu, mv, ncpu, ncpv, knotu, knotv,
                entry);
    return 0;
}

// The banded normal matrix (data term, then fairness term with cells per segment times the
// segment counts) of the layout, and the right-hand sides. The entries are the ones the dense
// assembly of cagdLsqMatBsf and cagdLsqFairMatBsf makes, summed in the same order. Returns 0;
// 10 when the band storage would exceed kBandMaxBytes (nothing built).
// The data part of the normal equations: the band of the weighted point products (the matrix
// zeroed first) and the right-hand sides. Returns 0; 10 when the band cannot be allocated.
static int buildDataEquations(int n, const double* w, const double* pnt, const double* uv,
                              const Direction& du, const Direction& dv, BandMatrix* a,
                              std::vector<double>* rhs) {
    const Size nn = sz(du.ncp) * sz(dv.ncp);
    const int band = normalBand(du.m, dv.m, du.ncp);
    if (mathAlcBandMat(static_cast<int>(nn), band, band, a) != 0) return 10;
    rhs->assign(3 * nn, 0.0);
    BandEntry entry{a};
    PointBasis pb;
    pointBasis(n, uv, du.m, dv.m, du.ncp, dv.ncp, du.knot.data(), dv.knot.data(), &pb);
    addDataTermBand(n, w, du.m, dv.m, du.ncp, pb, entry);
    addRhs(n, w, pnt, du.m, dv.m, du.ncp, dv.ncp, pb, rhs->data());
    return 0;
}

// Adds the fairness term to a band that holds the data part.
static void addFairEquations(int n, const double* uv, const Direction& du, const Direction& dv,
                             int nu, int nv, double wu, double wv, BandMatrix* a) {
    BandEntry entry{a};
    addFairTerm(n, uv, wu, wv, kEmptyCellFactor * wu, kEmptyCellFactor * wv, nu, nv, du.range,
                dv.range, du.m, dv.m, du.ncp, dv.ncp, du.knot.data(), dv.knot.data(), entry);
}

// The normal equations: the data part, then the fairness term added to each entry after its data
// products (the right-hand sides do not depend on the fairness term).
static int buildNormalEquations(int n, const double* w, const double* pnt, const double* uv,
                                const Direction& du, const Direction& dv, int nu, int nv, double wu,
                                double wv, BandMatrix* a, std::vector<double>* rhs) {
    const int status = buildDataEquations(n, w, pnt, uv, du, dv, a, rhs);
    if (status != 0) return status;
    addFairEquations(n, uv, du, dv, nu, nv, wu, wv, a);
    return 0;
}

// The distances |P_i - S(u_i, v_i)|. Returns 0 or the first evaluation status. Each point is the
// sum of the basis rows of its u and its v, the values and statuses of cagdEvalBsf: the fits'
// supporting grids repeat their u values row after row and keep v along a row, so the rows of a
// u are kept in a small cache by the parameter's bits and those of the last v are kept.
static int pointDistances(int n, const double* pnt, const double* uv, const Bsf& s, double* dist) {
    if (n <= 0) return 0;
    int status = cagdEvalBsfCheck(s);
    if (status != 0) return status;
    // Default-initialised: the basis tables (1.5 KB a slot) are not zeroed, as a slot is filled
    // by cagdEvalBsfRows before it is first read (used[k]).
    const auto urows = std::make_unique_for_overwrite<BsfRows[]>(kRowSlots);
    double ukey[kRowSlots];
    unsigned char used[kRowSlots] = {};
    BsfRows vrows;
    double vkey = 0.0;
    bool vused = false;
    for (int i = 0; i < n; i++) {
        const double u = uv[2 * i];
        const double v = uv[2 * i + 1];
        const int slot = rowSlot(u);
        const Size k = sz(slot);
        if (used[k] == 0 || std::memcmp(&ukey[k], &u, sizeof u) != 0) {
            cagdEvalBsfRows(s, 0, u, 0, &urows[k]);
            ukey[k] = u;
            used[k] = 1;
        }
        if (!vused || std::memcmp(&vkey, &v, sizeof v) != 0) {
            cagdEvalBsfRows(s, 1, v, 0, &vrows);
            vkey = v;
            vused = true;
        }
        double p[3];
        status = cagdEvalBsfSum(s, urows[k], vrows, 0, 0, p);
        if (status != 0) return status;
        const double d[3] = {pnt[3 * i] - p[0], pnt[3 * i + 1] - p[1], pnt[3 * i + 2] - p[2]};
        dist[i] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    return 0;
}

// Whether keep holds the data part of this layout.
static bool keptLayout(const LsqDataKeep& keep, int n, int mu, int cu, int nbrku,
                       const double* brku, int mv, int cv, int nbrkv, const double* brkv) {
    auto same = [](const std::vector<double>& kept, int nbrk, const double* brk) {
        return kept.size() == sz(nbrk) &&
               std::memcmp(kept.data(), brk, sz(nbrk) * sizeof(double)) == 0;
    };
    return keep.made && keep.n == n && keep.mu == mu && keep.cu == cu && keep.mv == mv &&
           keep.cv == cv && same(keep.brku, nbrku, brku) && same(keep.brkv, nbrkv, brkv);
}

// The normal equations of cagdLsqBsfWdir, their data part taken from or stored in keep when given.
static int keptNormalEquations(int n, const double* w, const double* pnt, const double* uv, int mu,
                               int cu, int nbrku, const double* brku, double wu, int mv, int cv,
                               int nbrkv, const double* brkv, double wv, const Direction& du,
                               const Direction& dv, LsqDataKeep* keep, BandMatrix* a,
                               std::vector<double>* rhs) {
    const int nu = 3 * (nbrku - 1), nv = 3 * (nbrkv - 1);
    if (keep == nullptr) return buildNormalEquations(n, w, pnt, uv, du, dv, nu, nv, wu, wv, a, rhs);
    if (!keptLayout(*keep, n, mu, cu, nbrku, brku, mv, cv, nbrkv, brkv)) {
        keep->made = false;
        const int status = buildDataEquations(n, w, pnt, uv, du, dv, &keep->a, &keep->rhs);
        if (status != 0) return status;
        keep->made = true;
        keep->n = n;
        keep->mu = mu;
        keep->cu = cu;
        keep->mv = mv;
        keep->cv = cv;
        keep->brku.assign(brku, brku + nbrku);
        keep->brkv.assign(brkv, brkv + nbrkv);
    }
    *a = keep->a;
    *rhs = keep->rhs;
    addFairEquations(n, uv, du, dv, nu, nv, wu, wv, a);
    return 0;
}

int cagdLsqBsfWdir(int n, const double* w, const double* pnt, const double* uv, int mu, int cu,
                   int nbrku, const double* brku, double wu, int mv, int cv, int nbrkv,
                   const double* brkv, double wv, Bsf* out, double* dist, double* uvout) {
    return cagdLsqBsfWdirKeep(n, w, pnt, uv, mu, cu, nbrku, brku, wu, mv, cv, nbrkv, brkv, wv, out,
                              dist, uvout, nullptr);
}

int cagdLsqBsfWdirKeep(int n, const double* w, const double* pnt, const double* uv, int mu, int cu,
                       int nbrku, const double* brku, double wu, int mv, int cv, int nbrkv,
                       const double* brkv, double wv, Bsf* out, double* dist, double* uvout,
                       LsqDataKeep* keep) {
    TraceFrame frame(kDenseTrace, "cagdLsqBsfWdir");
    n = std::max(n, 0);
    std::copy(uv, uv + 2 * sz(n), uvout);
    Direction du, dv;
    int status = buildLayout(mu, cu, nbrku, brku, mv, cv, nbrkv, brkv, &du, &dv);
    if (status != 0) {
        traceError(kDenseTrace, status);
        return status;
    }
    const Size nn = sz(du.ncp) * sz(dv.ncp);
    BandMatrix a;
    std::vector<double> rhs;
    status = keptNormalEquations(n, w, pnt, uv, mu, cu, nbrku, brku, wu, mv, cv, nbrkv, brkv, wv,
                                 du, dv, keep, &a, &rhs);
    if (status == 0) status = mathSolveBandEq(&a, 3, rhs.data());
    if (status == 0) {
        mathFreBandMat(&a);
        std::vector<double> cp(3 * nn);
        for (Size i = 0; i < nn; i++) {
            for (Size c = 0; c < 3; c++) cp[3 * i + c] = rhs[c * nn + i];
        }
        cagdInitBsf(out);
        status = cagdAlcBsf(du.ncp, dv.ncp, 0, 0, nbrku - 1, nbrkv - 1, du.nknot, dv.nknot, out);
        if (status == 0) {
            status = cagdSetBsf(mu, mv, du.nknot, du.knot.data(), dv.nknot, dv.knot.data(), du.ncp,
                                dv.ncp, cp.data(), 0, 0, nullptr, out);
        }
    }
    if (status == 0) status = pointDistances(n, pnt, uv, *out, dist);
    if (status != 0) traceError(kDenseTrace, status);
    return status;
}

// The triplets of the normal matrix entries of magnitude at least 1e-30.
struct Triplets {
    std::vector<int> row, col;
    std::vector<double> val;
};

// Calls f(r, c, x) for every entry x of the assembled band, column by column and row by row
// within a column; every entry outside the band is zero.
template <class F>
static void forBandEntries(BandMatrix& a, F&& f) {
    for (int c = 0; c < a.n; c++) {
        const int last = std::min(a.n - 1, c + a.kl);
        for (int r = std::max(0, c - a.ku); r <= last; r++) f(r, c, mathBandAt(a, r, c));
    }
}

// The number of entries of magnitude at least 1e-30.
static long long countEntries(BandMatrix& a) {
    long long count = 0;
    forBandEntries(a, [&](int, int, double x) {
        if (std::fabs(x) >= kSparseCut) count++;
    });
    return count;
}

// The entries of magnitude at least 1e-30 as triplets, column by column.
static void collectEntries(BandMatrix& a, Triplets* t) {
    forBandEntries(a, [&](int r, int c, double x) {
        if (std::fabs(x) < kSparseCut) return;
        t->row.push_back(r);
        t->col.push_back(c);
        t->val.push_back(x);
    });
}

// Solves for the z column by conjugate gradients from the start values z (replaced by the
// accepted solution) and sets *flag: 1 converged, 2 accepted on the residual ratio, 0 rejected.
// Writes the trace lines "nsiz=", "fiterr=", "itenum=". Returns 0 or the solver's status.
static int solveSparseZ(BandMatrix& a, int nn, const double* rhsz, int maxiter,
                        std::vector<double>* z, int* flag) {
    Triplets t;
    collectEntries(a, &t);
    SparseMatrix sp;
    int status = mathGenSparseMat(static_cast<int>(t.val.size()), t.row.data(), t.col.data(),
                                  t.val.data(), nn, &sp);
    if (status != 0) return status;
    std::vector<double> x(*z);
    int converged = 0;
    int iterations = 0;
    double residual = 0.0;
    double ratio = 0.0;
    status = mathSolveSparseCG(nn, sp, rhsz, maxiter, kCgTolerance, x.data(), &converged,
                               &iterations, &residual, &ratio);
    if (status != 0) return status;
    traceInt("nsiz=", nn);
    traceReal("fiterr=", residual);
    traceInt("itenum=", iterations);
    if (converged == 1) {
        *flag = 1;
    } else if (ratio < kAcceptRatio) {
        *flag = 2;
    } else {
        *flag = 0;
        return 0;
    }
    *z = x;
    return 0;
}

// Writes coordinate c of the nn net points from col into s and drops any weights.
static void writeCoordinate(const double* col, Size nn, int c, Bsf* s) {
    for (Size i = 0; i < nn; i++) s->cp[3 * i + sz(c)] = col[i];
    s->nwgtu = 0;
    s->nwgtv = 0;
    s->wgt.clear();
}

// The direction data of a set surface, or false when the record is not complete.
static bool surfaceLayout(const Bsf& s, Direction* du, Direction* dv) {
    if (s.mu < 1 || s.mu > kMaxDegree || s.mv < 1 || s.mv > kMaxDegree) return false;
    if (s.ncpu < 1 || s.ncpv < 1 || s.nsgmu < 1 || s.nsgmv < 1) return false;
    if (s.nknotu != s.ncpu + s.mu + 1 || s.nknotv != s.ncpv + s.mv + 1) return false;
    if (s.knotu.size() < sz(s.nknotu) || s.knotv.size() < sz(s.nknotv)) return false;
    if (s.brku.size() < sz(s.nsgmu + 1) || s.brkv.size() < sz(s.nsgmv + 1)) return false;
    if (s.cp.size() < 3 * sz(s.ncpu) * sz(s.ncpv)) return false;
    if (s.nwgtu * s.nwgtv != 0 &&
        (s.nwgtu != s.ncpu || s.nwgtv != s.ncpv || s.wgt.size() < sz(s.ncpu) * sz(s.ncpv)))
        return false;
    du->m = s.mu;
    du->ncp = s.ncpu;
    du->nknot = s.nknotu;
    du->knot.assign(s.knotu.begin(), s.knotu.begin() + s.nknotu);
    du->range[0] = s.brku[0];
    du->range[1] = s.brku[sz(s.nsgmu)];
    dv->m = s.mv;
    dv->ncp = s.ncpv;
    dv->nknot = s.nknotv;
    dv->knot.assign(s.knotv.begin(), s.knotv.begin() + s.nknotv);
    dv->range[0] = s.brkv[0];
    dv->range[1] = s.brkv[sz(s.nsgmv)];
    return true;
}

// The fill rate of the matrix, written as "srate=".
static double fillRate(BandMatrix& a, Size nn) {
    const double rate =
        static_cast<double>(countEntries(a)) / (static_cast<double>(nn) * static_cast<double>(nn));
    traceReal("srate=", rate);
    return rate;
}

int cagdLsqIterBsfWdirInit(int n, const double* w, const double* pnt, const double* uv, int cellsu,
                           double wu, int cellsv, double wv, int* flag, Bsf* s, double* dist,
                           double* uvout) {
    TraceFrame frame(kIterTrace, "cagdLsqIterBsfWdirInit");
    *flag = 0;
    n = std::max(n, 0);
    Direction du, dv;
    int status = 0;
    if (!surfaceLayout(*s, &du, &dv)) {
        status = 9;
    } else if (static_cast<long long>(du.ncp) * dv.ncp > kLsqMaxNet) {
        status = 6;
    } else if (cellsu < 1 || cellsv < 1) {
        status = 1;
    }
    if (status != 0) {
        traceError(kIterTrace, status);
        return status;
    }
    std::copy(uv, uv + 2 * sz(n), uvout);
    const Size nn = sz(du.ncp) * sz(dv.ncp);
    std::vector<double> z(nn);
    for (Size i = 0; i < nn; i++) z[i] = s->cp[3 * i + 2];

    BandMatrix a;
    std::vector<double> rhs;
    status = buildNormalEquations(n, w, pnt, uv, du, dv, cellsu * s->nsgmu, cellsv * s->nsgmv, wu,
                                  wv, &a, &rhs);
    if (status != 0) {
        traceError(kIterTrace, status);
        return status;
    }
    fillRate(a, nn);
    status =
        solveSparseZ(a, static_cast<int>(nn), &rhs[2 * nn], static_cast<int>(nn) / 2, &z, flag);
    if (status == 0 && *flag != 0) writeCoordinate(z.data(), nn, 2, s);
    if (status == 0) status = pointDistances(n, pnt, uv, *s, dist);
    if (status != 0) traceError(kIterTrace, status);
    return status;
}

// True when the surface's layout matches the computed one: counts, degrees and every knot.
static bool sameLayout(const Bsf& s, const Direction& du, const Direction& dv) {
    if (s.ncpu != du.ncp || s.ncpv != dv.ncp || s.mu != du.m || s.mv != dv.m) return false;
    if (s.nknotu != du.nknot || s.nknotv != dv.nknot) return false;
    if (s.knotu.size() < sz(du.nknot) || s.knotv.size() < sz(dv.nknot)) return false;
    if (s.cp.size() < 3 * sz(du.ncp) * sz(dv.ncp)) return false;
    auto close = [](double x, double y) {
        return std::fabs(x - y) <= kKnotMatch * std::max(1.0, std::max(std::fabs(x), std::fabs(y)));
    };
    for (int i = 0; i < du.nknot; i++) {
        if (!close(s.knotu[sz(i)], du.knot[sz(i)])) return false;
    }
    for (int i = 0; i < dv.nknot; i++) {
        if (!close(s.knotv[sz(i)], dv.knot[sz(i)])) return false;
    }
    return true;
}

int cagdLsqMixBsfWdir(int n, const double* w, const double* pnt, const double* uv, int mu, int cu,
                      int nbrku, const double* brku, int cellsu, double wu, int mv, int cv,
                      int nbrkv, const double* brkv, int cellsv, double wv, int* flag, Bsf* s,
                      double* dist, double* uvout) {
    TraceFrame frame(kIterTrace, "cagdLsqMixBsfWdir");
    *flag = 0;
    n = std::max(n, 0);
    Direction du, dv;
    int status = buildLayout(mu, cu, nbrku, brku, mv, cv, nbrkv, brkv, &du, &dv);
    if (status == 0 && (cellsu < 1 || cellsv < 1)) status = 1;
    if (status == 0) std::copy(uv, uv + 2 * sz(n), uvout);
    if (status == 0 && !sameLayout(*s, du, dv)) status = 1;
    if (status != 0) {
        traceError(kIterTrace, status);
        return status;
    }
    const Size nn = sz(du.ncp) * sz(dv.ncp);
    BandMatrix a;
    std::vector<double> rhs;
    status = buildNormalEquations(n, w, pnt, uv, du, dv, cellsu * (nbrku - 1), cellsv * (nbrkv - 1),
                                  wu, wv, &a, &rhs);
    if (status != 0) {
        traceError(kIterTrace, status);
        return status;
    }
    const double rate = fillRate(a, nn);
    if (rate < kSparseFill) {
        std::vector<double> z(nn);
        for (Size i = 0; i < nn; i++) z[i] = s->cp[3 * i + 2];
        status =
            solveSparseZ(a, static_cast<int>(nn), &rhs[2 * nn], 2 * static_cast<int>(nn), &z, flag);
        if (status == 0 && *flag != 0) writeCoordinate(z.data(), nn, 2, s);
    } else {
        status = mathSolveBandEq(&a, 3, rhs.data());
        if (status == 0) {
            for (int c = 0; c < 3; c++) writeCoordinate(&rhs[sz(c) * nn], nn, c, s);
            *flag = 1;
        }
    }
    if (status == 0) status = pointDistances(n, pnt, uv, *s, dist);
    if (status != 0) traceError(kIterTrace, status);
    return status;
}
