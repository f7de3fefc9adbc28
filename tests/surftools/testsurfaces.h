#pragma once
// Exact surfaces for the surface-tool tests: the quarter cylinder of a cylinder patch and a
// parabolic cylinder whose principal directions run at chosen angles in its parameter plane.

#include <cmath>
#include <utility>

#include "bspline/primsurf.h"
#include "bspline/records.h"
#include "tests/support/named_meshes.h"

// The exact quarter of the cylinder of radius 10 about the z axis, heights 0..20, angles 0..90
// degrees from +x towards +y: u along the axis, v around it.
inline Bsf quarterCylinderSurface() {
    PrimitiveDef c{};
    c.axis0[2] = 1.0;
    c.axis1[0] = 1.0;
    c.axis2[1] = 1.0;
    c.radius = 10.0;
    const double h[2] = {0.0, 20.0}, a[2] = {0.0, 90.0};
    int made = 0;
    Bsf s;
    cagdCrePartialCylinder(c, h, a, &made, &s);
    return s;
}

// The same surface with u and v exchanged.
inline Bsf transposedSurface(const Bsf& s) {
    Bsf t = s;
    std::swap(t.mu, t.mv);
    std::swap(t.ncpu, t.ncpv);
    std::swap(t.nsgmu, t.nsgmv);
    std::swap(t.nknotu, t.nknotv);
    std::swap(t.brku, t.brkv);
    std::swap(t.knotu, t.knotv);
    std::swap(t.mltu, t.mltv);
    std::swap(t.nwgtu, t.nwgtv);
    for (int a = 0; a < t.ncpu; a++) {
        for (int b = 0; b < t.ncpv; b++) {
            for (int k = 0; k < 3; k++)
                t.cp[3 * (b * t.ncpu + a) + k] = s.cp[3 * (a * s.ncpu + b) + k];
            if (!s.wgt.empty()) t.wgt[b * t.ncpu + a] = s.wgt[a * s.ncpu + b];
        }
    }
    return t;
}

// The parabolic cylinder z = kappa x² / 2 over (u, v) in [-1, 1]², (x, y) a linear image of
// (u, v) such that the x direction (curvature kappa) runs at the angle a2 and the y direction
// (the rulings, curvature 0) at the angle a1 from u in the parameter plane (degrees, both in
// (0, 90), a1 != a2). Exact as a biquadratic patch.
struct ShearedParabola {
    double m[2][2];  // (x, y) = m (u, v)
    double kappa;

    ShearedParabola(double a1, double a2, double k) : kappa(k) {
        const double d = std::acos(-1.0) / 180.0;
        // The inverse map sends the x direction to (cos a2, sin a2) and y to (cos a1, sin a1).
        const double inv[2][2] = {{std::cos(a2 * d), std::cos(a1 * d)},
                                  {std::sin(a2 * d), std::sin(a1 * d)}};
        const double det = inv[0][0] * inv[1][1] - inv[0][1] * inv[1][0];
        m[0][0] = inv[1][1] / det;
        m[0][1] = -inv[0][1] / det;
        m[1][0] = -inv[1][0] / det;
        m[1][1] = inv[0][0] / det;
    }

    Point3 at(double u, double v) const {
        const double x = m[0][0] * u + m[0][1] * v, y = m[1][0] * u + m[1][1] * v;
        return {x, y, 0.5 * kappa * x * x};
    }

    // The Bezier net from the blossoms of 1, u, u², uv, v, v² over [-1, 1].
    Bsf surface() const {
        const double lin[3] = {-1.0, 0.0, 1.0}, quad[3] = {1.0, -1.0, 1.0};
        const double knot[6] = {-1, -1, -1, 1, 1, 1};
        double cp[27];
        for (int j = 0; j < 3; j++) {
            for (int i = 0; i < 3; i++) {
                double* p = &cp[3 * (3 * j + i)];
                p[0] = m[0][0] * lin[i] + m[0][1] * lin[j];
                p[1] = m[1][0] * lin[i] + m[1][1] * lin[j];
                p[2] = 0.5 * kappa *
                       (m[0][0] * m[0][0] * quad[i] + 2.0 * m[0][0] * m[0][1] * lin[i] * lin[j] +
                        m[0][1] * m[0][1] * quad[j]);
            }
        }
        Bsf s;
        cagdSetBsf(2, 2, 6, knot, 6, knot, 3, 3, cp, 0, 0, nullptr, &s);
        return s;
    }
};
