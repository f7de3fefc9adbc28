#include "bspline/lsqcurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bspline/eval.h"
#include "tests/bspline/fixtures.h"
#include "tests/bspline/reference.h"

using bsplinefix::distanceToCurve;
using bsplinefix::randomKnots;
using bsplinetest::expectPoint;
using bsplinetest::makeCurve;

namespace {

// The d-th derivative of basis function i by the reference evaluator: the curve whose control
// points are the unit vector e_i (x coordinate).
double refBasis(int k, const std::vector<double>& knot, int i, int d, double t) {
    const int ncp = static_cast<int>(knot.size()) - k;
    std::vector<double> cp(3 * static_cast<size_t>(ncp), 0.0);
    cp[3 * static_cast<size_t>(i)] = 1.0;
    return bsplinetest::refHomDerivative(bsplinetest::refCurve(k - 1, knot, cp), t, d)[0];
}

// Points of the cubic C(t) = (t, 0.5 t^2 - 0.1 t^3, 0.2 t) at the parameters.
std::vector<double> cubicPoints(const std::vector<double>& t) {
    std::vector<double> p;
    for (double s : t) {
        p.push_back(s);
        p.push_back(0.5 * s * s - 0.1 * s * s * s);
        p.push_back(0.2 * s);
    }
    return p;
}

}  // namespace

TEST(BasisFunc, MatchesTheReferenceAwayFromKnots) {
    std::mt19937 rng(31);
    for (int trial = 0; trial < 24; trial++) {
        const int m = 1 + trial % 5;
        int ncp = 0;
        const std::vector<double> knot = randomKnots(&rng, m, 1 + trial % 4, 0.0, 3.0, &ncp);
        std::vector<double> b(static_cast<size_t>(ncp));
        for (double t : {0.0, 0.13, 0.77, 1.41, 2.29, 2.93}) {
            for (int d = 0; d <= m; d++) {
                cagdBasisFunc(m + 1, ncp, d, knot.data(), t, b.data());
                double sum = 0.0;
                for (int i = 0; i < ncp; i++) {
                    const double want = refBasis(m + 1, knot, i, d, t);
                    EXPECT_NEAR(b[static_cast<size_t>(i)], want, 1e-8 * (1.0 + std::fabs(want)))
                        << "degree " << m << " d " << d << " t " << t << " i " << i;
                    sum += b[static_cast<size_t>(i)];
                }
                if (d == 0) {
                    EXPECT_NEAR(sum, 1.0, 1e-14);
                }
            }
        }
    }
}

TEST(BasisFunc, SpanRulesAndLimits) {
    // Quadratic over two spans: the second derivative is constant on each span.
    const std::vector<double> knot = {0, 0, 0, 1, 2, 2, 2};
    double left[4], at[4], right[4];
    cagdBasisFunc(3, 4, 2, knot.data(), 0.5, left);
    cagdBasisFunc(3, 4, 2, knot.data(), 1.0, at);
    cagdBasisFunc(3, 4, 2, knot.data(), 1.5, right);
    for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(at[i], left[i]);
    EXPECT_NE(left[0], right[0]);

    // Outside the range: the end knots.
    double below[4], start[4], above[4], end[4];
    cagdBasisFunc(3, 4, 0, knot.data(), -5.0, below);
    cagdBasisFunc(3, 4, 0, knot.data(), 0.0, start);
    cagdBasisFunc(3, 4, 0, knot.data(), 9.0, above);
    cagdBasisFunc(3, 4, 0, knot.data(), 2.0, end);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(below[i], start[i]);
        EXPECT_EQ(above[i], end[i]);
    }
    EXPECT_EQ(end[3], 1.0);

    // Derivative order equal to the order, and an empty knot range: zeros.
    double z[4] = {7, 7, 7, 7};
    cagdBasisFunc(3, 4, 3, knot.data(), 0.5, z);
    for (double v : z) EXPECT_EQ(v, 0.0);
    const std::vector<double> flat(7, 1.0);
    double e[4] = {7, 7, 7, 7};
    cagdBasisFunc(3, 4, 0, flat.data(), 1.0, e);
    for (double v : e) EXPECT_EQ(v, 0.0);

    // The largest knot vector handled has 2048 values.
    for (int ncp : {2044, 2045}) {
        std::vector<double> big(static_cast<size_t>(ncp) + 4);
        for (size_t i = 0; i < big.size(); i++) {
            big[i] = std::min(std::max(static_cast<double>(i) - 3.0, 0.0), ncp - 3.0);
        }
        std::vector<double> b(static_cast<size_t>(ncp));
        cagdBasisFunc(4, ncp, 0, big.data(), 100.5, b.data());
        double sum = 0.0;
        for (double v : b) sum += v;
        EXPECT_NEAR(sum, ncp == 2044 ? 1.0 : 0.0, 1e-14) << ncp;
    }
}

// The windowed basis gives, for the k functions of the span, exactly the bits of the full
// basis (signed zeros included), with the span found by bisection or by stepping, and the full
// basis is zero outside them: degrees 1 to 5, inner
// multiplicities up to the degree, parameters at knots, between them and outside the range, every
// derivative order.
TEST(BasisSpan, EqualsTheFullBasisBitForBitOnItsSpan) {
    std::mt19937 rng(57);
    for (int trial = 0; trial < 30; trial++) {
        const int m = 1 + trial % 5;
        int ncp = 0;
        const std::vector<double> knot = randomKnots(&rng, m, 2 + trial % 7, -1.0, 2.0, &ncp);
        const int k = m + 1;
        std::vector<double> ts = {-3.0, -1.0, 2.0, 5.0, 0.0, 1.3};
        for (double x : knot) ts.push_back(x);
        for (size_t i = 0; i + 1 < knot.size(); i++) ts.push_back(0.5 * (knot[i] + knot[i + 1]));
        std::vector<double> full(static_cast<size_t>(ncp));
        std::vector<double> part(static_cast<size_t>(k));
        for (double t : ts) {
            for (int d = 0; d <= k; d++) {
                SCOPED_TRACE(::testing::Message() << "degree " << m << " t " << t << " d " << d);
                cagdBasisFunc(k, ncp, d, knot.data(), t, full.data());
                ASSERT_TRUE(cagdKnotsAscend(k, ncp, knot.data()));
                std::vector<double> bisected(static_cast<size_t>(k));
                ASSERT_EQ(cagdBasisSpan(k, ncp, d, knot.data(), t, bisected.data(), true),
                          cagdBasisSpan(k, ncp, d, knot.data(), t, part.data(), false));
                EXPECT_EQ(std::memcmp(bisected.data(), part.data(), sizeof(double) * k), 0);
                const int span = cagdBasisSpan(k, ncp, d, knot.data(), t, part.data(), false);
                ASSERT_EQ(span, cagdFitSpan(k, ncp, knot.data(), t));
                ASSERT_GE(span, k - 1);
                for (int i = 0; i < ncp; i++) {
                    const int q = i - (span - k + 1);
                    if (q < 0 || q >= k) {
                        EXPECT_EQ(full[static_cast<size_t>(i)], 0.0) << i;
                        continue;
                    }
                    EXPECT_EQ(std::memcmp(&full[static_cast<size_t>(i)],
                                          &part[static_cast<size_t>(q)], sizeof(double)),
                              0)
                        << i << ": " << full[static_cast<size_t>(i)] << " "
                        << part[static_cast<size_t>(q)];
                }
            }
        }
    }
}

// The windowed basis keeps the limits of the full one: zeros beyond the largest knot vector
// (with the span still given), -1 without an order, control points or a span.
TEST(BasisSpan, LimitsFollowTheFullBasis) {
    for (int ncp : {2044, 2045}) {
        std::vector<double> big(static_cast<size_t>(ncp) + 4);
        for (size_t i = 0; i < big.size(); i++) {
            big[i] = std::min(std::max(static_cast<double>(i) - 3.0, 0.0), ncp - 3.0);
        }
        double b[4] = {7, 7, 7, 7};
        EXPECT_EQ(cagdBasisSpan(4, ncp, 0, big.data(), 100.5, b, true), 103) << ncp;
        EXPECT_NEAR(b[0] + b[1] + b[2] + b[3], ncp == 2044 ? 1.0 : 0.0, 1e-14) << ncp;
    }
    const std::vector<double> knot = {0, 0, 0, 1, 2, 2, 2};
    double v[3] = {7, 7, 7};
    EXPECT_EQ(cagdBasisSpan(3, 4, 3, knot.data(), 0.5, v, true), 2);
    for (double x : v) EXPECT_EQ(x, 0.0);
    double u[3] = {7, 7, 7};
    EXPECT_EQ(cagdBasisSpan(0, 4, 0, knot.data(), 0.5, u, false), -1);
    EXPECT_EQ(cagdBasisSpan(3, 0, 0, knot.data(), 0.5, u, false), -1);
    const std::vector<double> flat(7, 1.0);
    EXPECT_EQ(cagdBasisSpan(3, 4, 0, flat.data(), 1.0, u, true), -1);
    for (double x : u) EXPECT_EQ(x, 7.0);
}

// Knots ascend when the looked-up values never decrease and none is NaN; values outside
// knot[k-1 .. ncp] do not count. On ascending knots the bisecting lookup finds cagdFitSpan's span
// for parameters inside, outside, at every knot, between equal knots and NaN.
TEST(BasisSpan, AscendingKnotsAndTheBisectingLookup) {
    const double nan = std::nan("");
    struct Case {
        std::vector<double> knot;
        int k, ncp;
        bool up;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 1, 2, 3, 3, 3}, 3, 6, true},
        {{5, 0, 0, 0, 1, 2, 2, 2, -4}, 3, 5, true},  // the unread ends do not count
        {{0, 0, 0, 2, 1, 3, 3, 3}, 3, 5, false},
        {{0, 0, 0, nan, 2, 2, 2}, 3, 4, false},
        {{1, 1, 1, 1, 1, 1}, 3, 3, true},  // no span at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cagdKnotsAscend(c.k, c.ncp, c.knot.data()), c.up);
        if (!c.up) continue;
        std::vector<double> ts = {-9.0, 9.0, nan, 0.5, 1.5, 2.5};
        for (double x : c.knot) ts.push_back(x);
        for (double t : ts) {
            double a[3], b[3];
            const int want = cagdFitSpan(c.k, c.ncp, c.knot.data(), t);
            EXPECT_EQ(cagdBasisSpan(c.k, c.ncp, 0, c.knot.data(), t, a, true), want) << t;
            EXPECT_EQ(cagdBasisSpan(c.k, c.ncp, 0, c.knot.data(), t, b, false), want) << t;
        }
    }
    EXPECT_FALSE(cagdKnotsAscend(0, 3, cases[0].knot.data()));
}

// A long curve of many segments (its normal equations solved in band storage) whose points lie
// on a spline of the fit's own space is recovered control point by control point, with and
// without fairness' help, through both passes.
TEST(LsqBcv, RecoversALongSplineFromItsOwnPoints) {
    std::mt19937 rng(5);
    const int nsgm = 150;
    std::vector<double> brk;
    for (int i = 0; i <= nsgm; i++) brk.push_back(10.0 * i);
    for (int c : {2, 0}) {
        const int ncp = 4 + (nsgm - 1) * (3 - c);
        std::vector<double> knot(static_cast<size_t>(ncp) + 4);
        int nknot = 0;
        cagdBrkptToKnot(3, c, nsgm + 1, brk.data(), &nknot, knot.data());
        ASSERT_EQ(nknot, ncp + 4);
        const std::vector<double> cp = bsplinefix::randomPoints(&rng, ncp, 50.0);
        const bsplinetest::RefCurve truth = bsplinetest::refCurve(3, knot, cp);
        std::vector<double> t0, p;
        const int n = 8 * nsgm + 1;
        for (int j = 0; j < n; j++) {
            const double s = brk.back() * j / (n - 1);
            t0.push_back(s);
            const std::array<double, 3> q = bsplinetest::refCurveDerivative(truth, s, 0);
            p.insert(p.end(), q.begin(), q.end());
        }
        const std::vector<double> w(static_cast<size_t>(n), 1.0);
        Bcv out;
        std::vector<double> dist(static_cast<size_t>(n)), t(static_cast<size_t>(n));
        ASSERT_EQ(cagdLsqBcv(n, w.data(), p.data(), t0.data(), 3, c, nsgm + 1, brk.data(), 0.0,
                             &out, dist.data(), t.data()),
                  0);
        ASSERT_EQ(out.ncp, ncp);
        for (size_t i = 0; i < cp.size(); i++) EXPECT_NEAR(out.cp[i], cp[i], 1e-7) << i;
        for (double d : dist) EXPECT_LT(d, 1e-7);
        cagdFreBcv(&out);
    }
}

TEST(LsqMatBcv, DataAndFairnessTermsMatchTheirDefinitions) {
    const int m = 3;
    const std::vector<double> knot = {0, 0, 0, 0, 0.4, 1.3, 2, 2, 2, 2};
    const int ncp = 6;
    const std::vector<double> t = {-0.2, 0.0, 0.4, 0.9, 1.3, 1.8, 2.0, 2.5};
    const std::vector<double> w = {1, 2, 0.5, 1, 3, 1, 1, 2};
    std::vector<double> a(ncp * ncp, 0.0);
    ASSERT_EQ(cagdLsqMatBcv(8, w.data(), t.data(), m, ncp, 10, knot.data(), a.data()), 0);
    std::vector<double> want(ncp * ncp, 0.0);
    std::vector<double> b(ncp);
    for (size_t j = 0; j < t.size(); j++) {
        cagdBasisFunc(m + 1, ncp, 0, knot.data(), t[j], b.data());
        for (int r = 0; r < ncp; r++) {
            for (int c = 0; c < ncp; c++) want[c * ncp + r] += w[j] * b[r] * b[c];
        }
    }
    for (int i = 0; i < ncp * ncp; i++) EXPECT_NEAR(a[i], want[i], 1e-14);
    EXPECT_EQ(cagdLsqMatBcv(8, w.data(), t.data(), m, ncp, 9, knot.data(), a.data()), 1);

    // x^T F x = lambda h sum |C''(s_i)|^2 for the curve with control points x.
    std::mt19937 rng(7);
    const std::vector<double> cp = bsplinefix::randomPoints(&rng, ncp);
    const Bcv c = makeCurve(m, knot, cp);
    std::vector<double> f(ncp * ncp, 0.0);
    const int ns = 9;
    ASSERT_EQ(cagdLsqFairMatBcv(0.5, ns, 0.0, 2.0, m, ncp, 10, knot.data(), f.data()), 0);
    double energy = 0.0;
    for (int i = 0; i < ns; i++) {
        double d2[3];
        cagdEvalBcvD2(c, (i + 0.5) * 2.0 / ns, d2);
        energy += 0.5 * (2.0 / ns) * (d2[0] * d2[0] + d2[1] * d2[1] + d2[2] * d2[2]);
    }
    double quad = 0.0;
    for (int k = 0; k < 3; k++) {
        for (int r = 0; r < ncp; r++) {
            for (int col = 0; col < ncp; col++)
                quad += cp[3 * r + k] * f[col * ncp + r] * cp[3 * col + k];
        }
    }
    EXPECT_NEAR(quad, energy, 1e-9 * energy);
}

TEST(LsqBcv, StraightLineIsReproducedWithItsParameters) {
    const int n = 50;
    const double dir[3] = {2.0 / 7, 3.0 / 7, 6.0 / 7};
    const double length = 35.0;
    std::vector<double> p, t0, w(n, 1.0);
    for (int j = 0; j < n; j++) {
        const double s = length * j / (n - 1);
        t0.push_back(s);
        for (int k = 0; k < 3; k++) p.push_back(1.0 + s * dir[k]);
    }
    const std::vector<double> brk = {0.0, length / 2, length};
    const std::vector<double> t0copy = t0;
    Bcv out;
    std::vector<double> dist(n, -1.0), t(n, -1.0);
    ASSERT_EQ(cagdLsqBcv(n, w.data(), p.data(), t0.data(), 3, 2, 3, brk.data(), 1.0, &out,
                         dist.data(), t.data()),
              0);
    EXPECT_EQ(out.m, 3);
    EXPECT_EQ(out.ncp, 5);
    EXPECT_EQ(out.nsgm, 2);
    EXPECT_EQ(t0, t0copy);
    for (int j = 0; j < n; j++) {
        EXPECT_LT(dist[j], 1e-9);
        EXPECT_NEAR(t[j], t0[j], 1e-9);
    }
    cagdFreBcv(&out);
}

TEST(LsqBcv, PointsOfAKnownCubicAreRefitted) {
    // Without fairness the cubic lies in the spline space and is recovered exactly.
    std::vector<double> t0;
    for (int j = 0; j <= 40; j++) t0.push_back(3.0 * j / 40);
    const std::vector<double> p = cubicPoints(t0);
    const std::vector<double> w(t0.size(), 1.0);
    const std::vector<double> brk = {0.0, 1.0, 2.0, 3.0};
    for (int c : {2, 1, 0}) {
        Bcv out;
        std::vector<double> dist(t0.size()), t(t0.size());
        ASSERT_EQ(cagdLsqBcv(41, w.data(), p.data(), t0.data(), 3, c, 4, brk.data(), 0.0, &out,
                             dist.data(), t.data()),
                  0);
        EXPECT_EQ(out.ncp, 4 + 2 * (3 - c));
        for (double s : {0.0, 0.35, 1.0, 1.7, 2.95, 3.0}) {
            double q[3];
            cagdEvalBcv(out, s, q);
            const std::vector<double> want = cubicPoints({s});
            expectPoint(q, want[0], want[1], want[2], 1e-9);
        }
        for (double d : dist) EXPECT_LT(d, 1e-9);
        cagdFreBcv(&out);
    }
}

TEST(LsqBcv, FailuresPassTheirStatus) {
    // All parameters in the first span and no fairness: the second span's points are free.
    const std::vector<double> t0 = {0.0, 0.2, 0.5, 0.7, 0.9};
    const std::vector<double> p = cubicPoints(t0);
    const std::vector<double> w(5, 1.0);
    const std::vector<double> brk = {0.0, 1.0, 2.0};
    std::vector<double> dist(5), t(5);
    struct Case {
        const char* what;
        int m, c, nbrk;
        double lambda;
        bool singular;
        int status;
    } cases[] = {
        {"one breakpoint", 3, 2, 1, 1.0, false, 1},
        {"degree 0", 0, -1, 3, 1.0, false, 4},
        {"continuity not below the degree", 3, 3, 3, 1.0, false, 5},
        {"negative continuity", 3, -1, 3, 1.0, false, 5},
    };
    for (const Case& e : cases) {
        Bcv out;
        EXPECT_EQ(cagdLsqBcv(5, w.data(), p.data(), t0.data(), e.m, e.c, e.nbrk, brk.data(),
                             e.lambda, &out, dist.data(), t.data()),
                  e.status)
            << e.what;
        EXPECT_EQ(out.m, 0) << e.what;
    }
    Bcv out;
    EXPECT_NE(cagdLsqBcv(5, w.data(), p.data(), t0.data(), 3, 2, 3, brk.data(), 0.0, &out,
                         dist.data(), t.data()),
              0);
    EXPECT_EQ(out.m, 0);
    // With fairness the same data has a solution.
    EXPECT_EQ(cagdLsqBcv(5, w.data(), p.data(), t0.data(), 3, 2, 3, brk.data(), 1.0, &out,
                         dist.data(), t.data()),
              0);
    cagdFreBcv(&out);
}

TEST(LsqFairAlongAxis, FitsPointsAlongTheirMainDirection) {
    // A gentle arc along -x, given from right to left: the curve runs from the first point on.
    std::vector<double> p;
    for (int j = 0; j < 30; j++) {
        const double x = 10.0 - j * 0.5;
        p.insert(p.end(), {x, 0.02 * (x - 3) * (x - 3), 1.0});
    }
    const std::vector<double> w(30, 1.0);
    Bcv out;
    std::vector<double> dist(30, -1.0);
    ASSERT_EQ(cagd2LsqFairBcv(30, w.data(), p.data(), 3, 2, 3, 1e-4, &out, dist.data()), 0);
    EXPECT_EQ(out.nsgm, 3);
    double start[3];
    cagdEvalBcv(out, out.brk.front(), start);
    EXPECT_LT(bsplinefix::distance(start, &p[0]), 1e-3);
    for (int j = 0; j < 30; j++) {
        EXPECT_LT(dist[j], 1e-3);
        EXPECT_NEAR(dist[j], distanceToCurve(out, &p[3 * j]), 1e-6);
    }
    cagdFreBcv(&out);

    // The cubic form returns the parameters too; four points and one segment give one cubic.
    std::vector<double> t(4, -1.0);
    ASSERT_EQ(cagd2LsqFairBcv2(4, w.data(), p.data(), 1, 0.0, &out, dist.data(), t.data()), 0);
    EXPECT_EQ(out.ncp, 4);
    for (int j = 0; j < 4; j++) EXPECT_LT(dist[j], 1e-9);
    EXPECT_LT(t[0], t[3]);
    cagdFreBcv(&out);
}

TEST(LsqFairAlongAxis, CountTests) {
    const std::vector<double> p = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 0, 0, 4, 1, 0, 5, 0, 0};
    const std::vector<double> w(6, 1.0);
    std::vector<double> dist(6), t(6);
    Bcv out = makeCurve(1, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 0});
    EXPECT_EQ(cagd2LsqFairBcv(1, w.data(), p.data(), 3, 2, 1, 1.0, &out, dist.data()), 2);
    EXPECT_EQ(out.m, 0);  // zeroed first
    EXPECT_EQ(cagd2LsqFairBcv(5, w.data(), p.data(), 3, 2, 3, 1.0, &out, dist.data()), 1);
    EXPECT_EQ(cagd2LsqFairBcv(6, w.data(), p.data(), 3, 2, 0, 1.0, &out, dist.data()), 1);
    struct Case {
        int n, nsgm;
    } cases[] = {{0, 1}, {3, 1}, {4, 2}, {6, 0}, {6, -2}};
    for (const Case& e : cases) {
        EXPECT_EQ(
            cagd2LsqFairBcv2(e.n, w.data(), p.data(), e.nsgm, 1.0, &out, dist.data(), t.data()), 1)
            << e.n << " " << e.nsgm;
    }
    ASSERT_EQ(cagd2LsqFairBcv2(5, w.data(), p.data(), 2, 1.0, &out, dist.data(), t.data()), 0);
    cagdFreBcv(&out);
}

TEST(LsqFairBcv, KeptPointsKeepTheirOwnWeights) {
    // Points along the x axis; a bunched point after x = 5 is thinned away, and the point at
    // x = 12 lies 2 off the axis with weight 0. Every other point lies on y = 0, so the curve's
    // y component vanishes only when the zero weight stays with the point it belongs to.
    std::vector<double> p, w;
    for (int i = 0; i <= 20; i++) {
        p.insert(p.end(), {static_cast<double>(i), i == 12 ? 2.0 : 0.0, 0.0});
        w.push_back(i == 12 ? 0.0 : 1.0);
        if (i == 5) {
            p.insert(p.end(), {5.1, 0.0, 0.0});
            w.push_back(1.0);
        }
    }
    Bcv out;
    double resid[2] = {-1, -1};
    ASSERT_EQ(cagdLsqFairBcv(22, w.data(), p.data(), 3, 2, 4, 1.0, 10.0, &out, resid), 0);
    EXPECT_EQ(out.nsgm, 4);
    for (int i = 0; i < out.ncp; i++)
        EXPECT_NEAR(out.cp[3 * static_cast<size_t>(i) + 1], 0.0, 1e-12);
    EXPECT_NEAR(resid[1], 2.0, 1e-9);
    EXPECT_GT(resid[0], 2.0 / 21 - 1e-12);
    cagdFreBcv(&out);
}

TEST(LsqFairBcv, StraightLineAndClosedSequence) {
    std::vector<double> p;
    for (int i = 0; i < 30; i++) p.insert(p.end(), {1.0 + 0.5 * i, 2.0 - 0.25 * i, 0.1 * i});
    const std::vector<double> w(30, 1.0);
    Bcv out;
    double resid[2];
    ASSERT_EQ(cagdLsqFairBcv(30, w.data(), p.data(), 3, 2, 3, 1.0, 1e-3, &out, resid), 0);
    EXPECT_LT(resid[1], 1e-9);
    for (int j = 0; j < 30; j++) EXPECT_LT(distanceToCurve(out, &p[3 * j]), 1e-9);
    cagdFreBcv(&out);

    // First and last point closer than the tolerance: two points remain, too few.
    std::vector<double> loop = p;
    loop[87] = p[0] + 1e-4;
    loop[88] = p[1];
    loop[89] = p[2];
    out = makeCurve(1, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 0});
    EXPECT_EQ(cagdLsqFairBcv(30, w.data(), loop.data(), 3, 2, 1, 1.0, 1e-3, &out, resid), 1);
    EXPECT_EQ(out.m, 0);
    EXPECT_EQ(cagdLsqFairBcv(30, w.data(), p.data(), 3, 2, 0, 1.0, 1e-3, &out, resid), 1);
}
