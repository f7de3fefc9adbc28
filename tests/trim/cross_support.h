#pragma once
// Small fixtures of the crossing tests: a plane patch whose (u, v) are its x and y, curves given
// by their control points, and the loop that a fitter's answer leaves.

#include <gtest/gtest.h>

#include <vector>

#include "bspline/records.h"
#include "surface/simplesurf.h"
#include "trim/crossfit.h"

namespace crosstest {

// The bilinear plane z = 0 over [-r, r]^2 with u = x and v = y.
inline Bsf planePatch(double r) {
    const double ku[4] = {-r, -r, r, r};
    const double cp[12] = {-r, -r, 0, r, -r, 0, -r, r, 0, r, r, 0};
    Bsf s;
    EXPECT_EQ(cagdSetBsf(1, 1, 4, ku, 4, ku, 2, 2, cp, 0, 0, nullptr, &s), 0);
    return s;
}

// A Bezier curve of degree m over [0, 1] through the given (x, y) control points (z = 0).
inline Bcv bezier2D(int m, const std::vector<double>& xy) {
    std::vector<double> knot;
    for (int i = 0; i <= m; i++) knot.push_back(0.0);
    for (int i = 0; i <= m; i++) knot.push_back(1.0);
    std::vector<double> cp;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        cp.push_back(xy[i]);
        cp.push_back(xy[i + 1]);
        cp.push_back(0.0);
    }
    Bcv c;
    EXPECT_EQ(cagdSetBcv(m, static_cast<int>(knot.size()), knot.data(), m + 1, cp.data(), &c), 0);
    return c;
}

// The cubic with evenly spaced control points on the segment from (x0, y0) to (x1, y1): a
// straight curve whose point at t is the point at fraction t of the segment.
inline Bcv line2D(double x0, double y0, double x1, double y1) {
    std::vector<double> xy;
    for (int k = 0; k <= 3; k++) {
        xy.push_back(x0 + (x1 - x0) * k / 3.0);
        xy.push_back(y0 + (y1 - y0) * k / 3.0);
    }
    return bezier2D(3, xy);
}

// A degree-1 curve through the (x, y) points, one span per leg.
inline Bcv polyline2D(const std::vector<double>& xy) {
    const int n = static_cast<int>(xy.size() / 2);
    std::vector<double> knot = {0.0};
    for (int i = 0; i < n; i++) knot.push_back(i);
    knot.push_back(n - 1);
    std::vector<double> cp;
    for (int i = 0; i < n; i++) {
        cp.push_back(xy[2 * i]);
        cp.push_back(xy[2 * i + 1]);
        cp.push_back(0.0);
    }
    Bcv c;
    EXPECT_EQ(cagdSetBcv(1, n + 2, knot.data(), n, cp.data(), &c), 0);
    return c;
}

// The loop after a fitter's answer: each entry's loop curve replaced by its curve (keep 1) or
// left out (keep 0); the other curves stay, in loop order.
inline std::vector<Bcv> applyBuffer(const std::vector<Bcv>& loop, const FitBuffer& buf) {
    std::vector<int> state(loop.size(), -1);  // -1 unchanged, else the entry
    for (int i = 0; i < buf.numbuf; i++) state[static_cast<size_t>(buf.index[i])] = i;
    std::vector<Bcv> out;
    for (size_t c = 0; c < loop.size(); c++) {
        if (state[c] < 0) {
            out.push_back(loop[c]);
        } else if (buf.keep[static_cast<size_t>(state[c])] != 0) {
            out.push_back(buf.curve[static_cast<size_t>(state[c])]);
        }
    }
    return out;
}

// The figure-eight loop of four cubics on the plane: curve 0 runs from (-10, 0) to (10, 0)
// dipping to (0, -6) at t = 1/2; curve 2 runs straight down x = 0 from (0, -2) to (0, -30) and
// crosses curve 0 there; curves 1 and 3 close the loop without crossing.
inline std::vector<Bcv> figureEight() {
    return {bezier2D(3, {-10, 0, -5, -8, 5, -8, 10, 0}), line2D(10, 0, 0, -2),
            line2D(0, -2, 0, -30), line2D(0, -30, -10, 0)};
}

// A trimmed surface on the plane patch whose outer loop is the closed chain of the curves, with
// line ids `lines`, start nodes 1, 2, ..., bounds 11, 12, ..., partners 21, 22, ...; its
// parameter-space curves are copies of the model-space ones.
inline TrimSurface surfaceWith(std::vector<Bcv> curves, const std::vector<int>& lines) {
    TrimSurface t;
    t.bsf = planePatch(100);
    t.upara[0] = t.vpara[0] = -100;
    t.upara[1] = t.vpara[1] = 100;
    t.nouter = 1;
    const int n = static_cast<int>(curves.size());
    std::vector<int> sense(curves.size(), 1), node, bound, partner;
    for (int k = 0; k < n; k++) {
        node.push_back(k + 1);
        bound.push_back(11 + k);
        partner.push_back(21 + k);
    }
    EXPECT_EQ(cagdGenCloseBlop2(n, sense.data(), lines.data(), node.data(), bound.data(),
                                partner.data(), curves.data(), &t.outer),
              0);
    t.outer.uv = t.outer.tbcv;
    t.outer.nuv = n;
    return t;
}

inline std::vector<int> linesFrom(int first, int n) {
    std::vector<int> v;
    for (int k = 0; k < n; k++) v.push_back(first + k);
    return v;
}

// The square [0, 20]^2 whose bottom and top curves bulge towards each other: their control
// polygons cross, the curves stay 2 apart.
inline std::vector<Bcv> bulgingSquare() {
    return {bezier2D(3, {0, 0, 7, 12, 13, 12, 20, 0}), line2D(20, 0, 20, 20),
            bezier2D(3, {20, 20, 13, 8, 7, 8, 0, 20}), line2D(0, 20, 0, 0)};
}

// Region frames of the xy plane for regions 1 .. n.
inline SimpleSurface framesOf(int n) {
    SimpleSurface s;
    srfit3AlcSimpleSurface(n, &s);
    for (RegionProp& f : s.frames) {
        f.axisX[0] = 1;
        f.axisY[1] = 1;
    }
    return s;
}

}  // namespace crosstest
