#pragma once
// Test fixtures for the B-spline kernel: record builders and an independent reference evaluator
// (de Boor's corner-cutting algorithm on homogeneous points, derivatives by hodographs), which
// shares no code with the kernel's basis-function evaluation.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "bspline/records.h"

namespace bsplinetest {

using Point4 = std::array<double, 4>;  // (w x, w y, w z, w)

// A curve in homogeneous form: degree, knot vector, control points.
struct RefCurve {
    int p;
    std::vector<double> knot;
    std::vector<Point4> cp;
};

// The span index k (knot[k] <= t < knot[k+1]) by the kernel's rule: the right span at an inner
// breakpoint, the first span below the range and the last span at or beyond its end.
inline int refSpan(const RefCurve& c, double t) {
    const int n = static_cast<int>(c.cp.size());
    int k = c.p;
    for (int i = c.p; i < n; i++) {
        if (c.knot[i] <= t && c.knot[i] < c.knot[i + 1]) k = i;
    }
    return k;
}

// The curve one degree lower whose points are the derivative (hodograph).
inline RefCurve refDerivative(const RefCurve& c) {
    RefCurve d;
    d.p = c.p - 1;
    d.knot.assign(c.knot.begin() + 1, c.knot.end() - 1);
    for (size_t i = 0; i + 1 < c.cp.size(); i++) {
        const double den = c.knot[i + c.p + 1] - c.knot[i + 1];
        Point4 q{};
        for (int k = 0; k < 4; k++)
            q[k] = den == 0.0 ? 0.0 : c.p * (c.cp[i + 1][k] - c.cp[i][k]) / den;
        d.cp.push_back(q);
    }
    return d;
}

// The homogeneous point of the curve at t by de Boor's algorithm (polynomial extended beyond
// the range on the end spans).
inline Point4 refDeBoor(const RefCurve& c, double t) {
    if (c.p < 0 || c.cp.empty()) return Point4{};
    if (c.p == 0) {
        // Piecewise constant: the span's own point.
        const int k = refSpan(c, t);
        return c.cp[static_cast<size_t>(k)];
    }
    const int k = refSpan(c, t);
    std::vector<Point4> d(static_cast<size_t>(c.p) + 1);
    for (int j = 0; j <= c.p; j++)
        d[static_cast<size_t>(j)] = c.cp[static_cast<size_t>(j + k - c.p)];
    for (int r = 1; r <= c.p; r++) {
        for (int j = c.p; j >= r; j--) {
            const double lo = c.knot[static_cast<size_t>(j + k - c.p)];
            const double hi = c.knot[static_cast<size_t>(j + 1 + k - r)];
            const double alpha = (t - lo) / (hi - lo);
            for (int q = 0; q < 4; q++) {
                d[static_cast<size_t>(j)][q] = (1.0 - alpha) * d[static_cast<size_t>(j) - 1][q] +
                                               alpha * d[static_cast<size_t>(j)][q];
            }
        }
    }
    return d[static_cast<size_t>(c.p)];
}

// The homogeneous derivative of order n (A^(n), W^(n)) at t.
inline Point4 refHomDerivative(const RefCurve& c, double t, int n) {
    RefCurve d = c;
    for (int i = 0; i < n; i++) {
        if (d.p == 0) return Point4{};
        d = refDerivative(d);
    }
    return refDeBoor(d, t);
}

// The n-th derivative (n = 0..3) of the rational curve A/W by the quotient rule.
inline std::array<double, 3> refCurveDerivative(const RefCurve& c, double t, int n) {
    Point4 h[4];
    for (int i = 0; i <= n; i++) h[i] = refHomDerivative(c, t, i);
    const double w = h[0][3];
    std::array<double, 3> d[4];
    for (int k = 0; k < 3; k++) {
        d[0][k] = h[0][k] / w;
        if (n >= 1) d[1][k] = (h[1][k] - h[1][3] * d[0][k]) / w;
        if (n >= 2) d[2][k] = (h[2][k] - 2 * h[1][3] * d[1][k] - h[2][3] * d[0][k]) / w;
        if (n >= 3) {
            d[3][k] =
                (h[3][k] - 3 * h[1][3] * d[2][k] - 3 * h[2][3] * d[1][k] - h[3][3] * d[0][k]) / w;
        }
    }
    return d[n];
}

// A reference curve from kernel-style arrays (3 coordinates per point, optional weights).
inline RefCurve refCurve(int p, const std::vector<double>& knot, const std::vector<double>& cp,
                         const std::vector<double>& wgt = {}) {
    RefCurve c{p, knot, {}};
    for (size_t i = 0; i < cp.size() / 3; i++) {
        const double w = wgt.empty() ? 1.0 : wgt[i];
        c.cp.push_back({w * cp[3 * i], w * cp[3 * i + 1], w * cp[3 * i + 2], w});
    }
    return c;
}

// The partial derivative of order (a, b) of the homogeneous tensor surface at (u, v); the net is
// u-fastest with ncpu points per row.
inline Point4 refSurfaceHom(int pu, int pv, const std::vector<double>& knotu,
                            const std::vector<double>& knotv, int ncpu, int ncpv,
                            const std::vector<double>& cp, const std::vector<double>& wgt, double u,
                            double v, int a, int b) {
    RefCurve column{pv, knotv, {}};
    for (int j = 0; j < ncpv; j++) {
        std::vector<double> row(cp.begin() + 3 * j * ncpu, cp.begin() + 3 * (j + 1) * ncpu);
        std::vector<double> w;
        if (!wgt.empty()) w.assign(wgt.begin() + j * ncpu, wgt.begin() + (j + 1) * ncpu);
        column.cp.push_back(refHomDerivative(refCurve(pu, knotu, row, w), u, a));
    }
    return refHomDerivative(column, v, b);
}

// Builds a polynomial curve through the kernel's allocation and setting routines.
inline Bcv makeCurve(int m, const std::vector<double>& knot, const std::vector<double>& cp) {
    Bcv c;
    const int ncp = static_cast<int>(cp.size() / 3);
    const int nknot = static_cast<int>(knot.size());
    EXPECT_EQ(cagdAlcBcv(ncp, 0, cagdCountBrkpt(nknot, knot.data()) - 1, nknot, &c), 0);
    EXPECT_EQ(cagdSetBcv(m, nknot, knot.data(), ncp, cp.data(), &c), 0);
    return c;
}

// The same curve made rational with the given weights.
inline Bcv makeRationalCurve(int m, const std::vector<double>& knot, const std::vector<double>& cp,
                             const std::vector<double>& wgt) {
    Bcv c = makeCurve(m, knot, cp);
    c.nwgt = static_cast<int>(wgt.size());
    c.wgt = wgt;
    return c;
}

// Builds a surface through the kernel's allocation and setting routines (weights optional).
inline Bsf makeSurface(int mu, int mv, const std::vector<double>& knotu,
                       const std::vector<double>& knotv, int ncpu, int ncpv,
                       const std::vector<double>& cp, const std::vector<double>& wgt = {}) {
    Bsf s;
    const int nku = static_cast<int>(knotu.size());
    const int nkv = static_cast<int>(knotv.size());
    const int nw = wgt.empty() ? 0 : 1;
    EXPECT_EQ(cagdAlcBsf(ncpu, ncpv, nw * ncpu, nw * ncpv, cagdCountBrkpt(nku, knotu.data()) - 1,
                         cagdCountBrkpt(nkv, knotv.data()) - 1, nku, nkv, &s),
              0);
    EXPECT_EQ(cagdSetBsf(mu, mv, nku, knotu.data(), nkv, knotv.data(), ncpu, ncpv, cp.data(),
                         nw * ncpu, nw * ncpv, wgt.empty() ? nullptr : wgt.data(), &s),
              0);
    return s;
}

// The flat bilinear patch S(u, v) = (u, v, 0) over [0, 1]^2.
inline Bsf flatPatch() {
    return makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2,
                       {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
}

// A quarter cylinder of radius r about the z axis: u along the axis over [0, h] (degree 1), v
// the quarter arc from (r, 0) to (0, r) as a rational quadratic over [0, 1].
inline Bsf quarterCylinder(double r, double h) {
    const double w = std::sqrt(0.5);
    const std::vector<double> cp = {r, 0, 0, r, 0, h,   //
                                    r, r, 0, r, r, h,   //
                                    0, r, 0, 0, r, h};  // u fastest: (u0, u1) per row
    const std::vector<double> wgt = {1, 1, w, w, 1, 1};
    return makeSurface(1, 2, {0, 0, h, h}, {0, 0, 0, 1, 1, 1}, 2, 3, cp, wgt);
}

inline void expectPoint(const double* got, double x, double y, double z, double tol) {
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

}  // namespace bsplinetest
