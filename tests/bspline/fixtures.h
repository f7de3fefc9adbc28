#pragma once
// Curve and surface makers shared by the tests of the kernel's edits and fits: random clamped
// knot vectors and control points, the Bezier cubic of the worked examples, and distances.

#include <cmath>
#include <random>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/records.h"
#include "tests/bspline/reference.h"

namespace bsplinefix {

// The Bezier cubic (0,0,0), (1,2,0), (3,2,0), (4,0,0) over [a, b].
inline Bcv bezierCubic(double a = 0.0, double b = 1.0) {
    return bsplinetest::makeCurve(3, {a, a, a, a, b, b, b, b},
                                  {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0});
}

// A random clamped knot vector of degree m with nsgm spans over [a, b] and inner multiplicities
// 1..maxInner (at most m); writes the control-point count.
inline std::vector<double> randomKnots(std::mt19937* rng, int m, int nsgm, double a, double b,
                                       int* ncp, int maxInner = 0) {
    std::uniform_real_distribution<double> gap(0.2, 1.0);
    std::uniform_int_distribution<int> mult(1, maxInner > 0 ? maxInner : m);
    std::vector<double> brk = {0.0};
    for (int s = 0; s < nsgm; s++) brk.push_back(brk.back() + gap(*rng));
    std::vector<double> knot;
    for (size_t i = 0; i < brk.size(); i++) {
        const double x = a + (b - a) * brk[i] / brk.back();
        const int r = (i == 0 || i + 1 == brk.size()) ? m + 1 : mult(*rng);
        for (int k = 0; k < r; k++) knot.push_back(x);
    }
    *ncp = static_cast<int>(knot.size()) - m - 1;
    return knot;
}

inline std::vector<double> randomPoints(std::mt19937* rng, int n, double size = 5.0) {
    std::uniform_real_distribution<double> u(-size, size);
    std::vector<double> p(3 * static_cast<size_t>(n));
    for (double& x : p) x = u(*rng);
    return p;
}

inline double distance(const double* p, const double* q) {
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

// The distance of the point to the curve by an independent dense search refined by the
// kernel's projection.
inline double distanceToCurve(const Bcv& c, const double* p) {
    const double a = c.brk.front();
    const double b = c.brk.back();
    double bestT = a;
    double best = 1e300;
    for (int i = 0; i <= 2000; i++) {
        const double t = a + (b - a) * i / 2000.0;
        double q[3];
        cagdEvalBcv(c, t, q);
        const double d = distance(p, q);
        if (d < best) {
            best = d;
            bestT = t;
        }
    }
    double foot[3];
    cagdProjPntBcv(c, p, &bestT, foot);
    if (bestT >= a && bestT <= b) best = std::fmin(best, distance(p, foot));
    return best;
}

}  // namespace bsplinefix
