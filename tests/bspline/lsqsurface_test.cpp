#include "bspline/lsqsurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/lsqcurve.h"
#include "bspline/primsurf.h"
#include "bspline/records.h"
#include "numerics/linear.h"
#include "runtime/trace.h"
#include "tests/bspline/reference.h"
#include "tests/support/tempdir.h"

namespace {

// Samples (x, y, f(x, y)) on a k x k grid of [0, 1]^2 with parameters (x, y).
struct Samples {
    std::vector<double> pnt, uv, w;
    int n = 0;
};

Samples gridSamples(int k, const std::function<double(double, double)>& f, double x0 = 0.0,
                    double sx = 1.0) {
    Samples s;
    for (int i = 0; i < k; i++) {
        for (int j = 0; j < k; j++) {
            const double u = j / double(k - 1), v = i / double(k - 1);
            s.pnt.insert(s.pnt.end(), {x0 + sx * u, x0 + sx * v, f(u, v)});
            s.uv.insert(s.uv.end(), {u, v});
            s.w.push_back(1.0);
            s.n++;
        }
    }
    return s;
}

double maxOf(const std::vector<double>& d) {
    double m = 0.0;
    for (double x : d) m = std::fmax(m, x);
    return m;
}

const std::vector<double> kHalf = {0.0, 0.5, 1.0};

}  // namespace

TEST(LsqBsfWdir, RefitsASeparableCubicExactly) {
    const Samples s = gridSamples(21, [](double x, double y) { return x * x * x + y * y; });
    Bsf out;
    std::vector<double> dist(s.n, -1.0), uvout(2 * s.n, -1.0);
    ASSERT_EQ(cagdLsqBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 2, 3, kHalf.data(), 1.0,
                             3, 2, 3, kHalf.data(), 1.0, &out, dist.data(), uvout.data()),
              0);
    EXPECT_LT(maxOf(dist), 1e-8);
    EXPECT_EQ(uvout, s.uv);
    EXPECT_EQ(out.mu, 3);
    EXPECT_EQ(out.ncpu, 5);
    EXPECT_EQ(out.ncpv, 5);
    EXPECT_EQ(out.nwgtu * out.nwgtv, 0);
    // Between the samples too.
    for (double u : {0.03, 0.41, 0.77}) {
        for (double v : {0.11, 0.5, 0.93}) {
            const double uv[2] = {u, v};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(out, uv, p), 0);
            bsplinetest::expectPoint(p, u, v, u * u * u + v * v, 1e-8);
        }
    }
    cagdFreBsf(&out);
}

// The smoothness energy penalises the twist (and the mixed fourth derivative) only: a twisted
// surface is pulled away from its samples, unlike the separable one above.
TEST(LsqBsfWdir, PenalisesTheTwistOnly) {
    const Samples s = gridSamples(21, [](double x, double y) { return x * y; });
    Bsf out;
    std::vector<double> dist(s.n), uvout(2 * s.n);
    ASSERT_EQ(cagdLsqBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 2, 3, kHalf.data(), 1.0,
                             3, 2, 3, kHalf.data(), 1.0, &out, dist.data(), uvout.data()),
              0);
    EXPECT_GT(maxOf(dist), 1e-6);
    EXPECT_LT(maxOf(dist), 0.1);
    cagdFreBsf(&out);
}

// The quadratic form c^T A c of the fairness matrix equals the cell sum of
// du dv wu wv (2 S_uuvv^2 + S_uv^2), derivatives by the independent reference evaluator, with
// (wu, wv) in cells holding data (also data outside the rectangle, counted at the border) and
// (wu0, wv0) elsewhere.
TEST(LsqFairMatBsf, IsTheMidpointRuleOfTheMixedEnergy) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> r(-1.0, 1.0);
    const int mu = 3, mv = 2;
    const std::vector<double> knotu = {0, 0, 0, 0, 0.4, 1, 1.7, 1.7, 1.7, 1.7};
    const std::vector<double> knotv = {-1, -1, -1, 0, 2, 2, 2};
    const int ncpu = 6, ncpv = 4, nn = ncpu * ncpv;
    const int nu = 5, nv = 4;
    const double ur[2] = {0.0, 1.7}, vr[2] = {-1.0, 2.0};
    // Data in cell (0, 0), (4, 3) by a parameter outside the rectangle, and (2, 1).
    const std::vector<double> uv = {0.1, -0.9, 9.0, 5.0, 0.85, 0.1};
    const double wu = 0.3, wv = 0.7, wu0 = 3.0, wv0 = 7.0;
    std::vector<double> a(nn * nn, 0.0);
    ASSERT_EQ(cagdLsqFairMatBsf(3, uv.data(), wu, wv, wu0, wv0, nu, nv, ur, vr, mu, mv, ncpu, ncpv,
                                10, knotu.data(), 7, knotv.data(), a.data()),
              0);
    for (int trial = 0; trial < 3; trial++) {
        std::vector<double> c(nn), cp(3 * nn, 0.0);
        for (int i = 0; i < nn; i++) cp[3 * i] = c[i] = r(rng);
        double form = 0.0;
        for (int i = 0; i < nn; i++)
            for (int j = 0; j < nn; j++) form += c[i] * a[j * nn + i] * c[j];
        const double du = 1.7 / nu, dv = 3.0 / nv;
        double energy = 0.0;
        for (int k = 0; k < nv; k++) {
            for (int j = 0; j < nu; j++) {
                const bool data = (j == 0 && k == 0) || (j == 4 && k == 3) || (j == 2 && k == 1);
                const double uc = (j + 0.5) * du, vc = -1.0 + (k + 0.5) * dv;
                const double s22 = bsplinetest::refSurfaceHom(mu, mv, knotu, knotv, ncpu, ncpv, cp,
                                                              {}, uc, vc, 2, 2)[0];
                const double s11 = bsplinetest::refSurfaceHom(mu, mv, knotu, knotv, ncpu, ncpv, cp,
                                                              {}, uc, vc, 1, 1)[0];
                energy +=
                    du * (data ? wu : wu0) * dv * (data ? wv : wv0) * (2.0 * s22 * s22 + s11 * s11);
            }
        }
        EXPECT_NEAR(form, energy, 1e-9 * (1.0 + std::fabs(energy)));
    }
    // A separable net c = f(u) + g(v) costs nothing.
    std::vector<double> c(nn);
    for (int j = 0; j < ncpv; j++)
        for (int i = 0; i < ncpu; i++) c[j * ncpu + i] = i * i * 0.3 - 2.0 * j * j;
    double form = 0.0;
    for (int i = 0; i < nn; i++)
        for (int j = 0; j < nn; j++) form += c[i] * a[j * nn + i] * c[j];
    EXPECT_NEAR(form, 0.0, 1e-9);
}

TEST(LsqBsfWdir, RefusesBadLayouts) {
    const Samples s = gridSamples(5, [](double, double) { return 0.0; });
    const std::vector<double> down = {0.0, 0.5, 0.5};
    struct Case {
        int mu, cu, nbrku;
        const double* brku;
        int mv, cv;
        int want;
    };
    const Case cases[] = {
        {3, 2, 1, kHalf.data(), 3, 2, 1},  {0, 0, 3, kHalf.data(), 3, 2, 1},
        {64, 2, 3, kHalf.data(), 3, 2, 1}, {3, 3, 3, kHalf.data(), 3, 2, 2},
        {3, 2, 3, down.data(), 3, 2, 2},   {3, 2, 3, kHalf.data(), 64, 2, 3},
        {3, 2, 3, kHalf.data(), 3, -1, 4},
    };
    for (const Case& c : cases) {
        Bsf out;
        std::vector<double> dist(s.n), uvout(2 * s.n);
        EXPECT_EQ(
            cagdLsqBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), c.mu, c.cu, c.nbrku, c.brku,
                           1.0, c.mv, c.cv, 3, kHalf.data(), 1.0, &out, dist.data(), uvout.data()),
            c.want)
            << c.mu << " " << c.cu << " " << c.mv << " " << c.cv;
        EXPECT_EQ(out.mu, 0);
    }
    // A net too large for the dense normal matrix.
    std::vector<double> many(200);
    for (int i = 0; i < 200; i++) many[i] = i;
    Bsf out;
    std::vector<double> dist(s.n), uvout(2 * s.n);
    EXPECT_EQ(cagdLsqBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 2, 200, many.data(),
                             1.0, 3, 2, 200, many.data(), 1.0, &out, dist.data(), uvout.data()),
              6);
}

namespace {

// Breakpoints over [0, 1], uneven when stretch is not 0 (t + stretch t (1 - t) on an even grid).
std::vector<double> breakpoints(int nsgm, double stretch) {
    std::vector<double> b;
    for (int i = 0; i <= nsgm; i++) {
        const double t = i / double(nsgm);
        b.push_back(t + stretch * t * (1.0 - t));
    }
    return b;
}

// The control points (three columns of N: all x, then y, then z) of the dense fit: the normal
// equations assembled by the public dense routines and solved by mathSolveLinearEq, with the
// fitter's fairness layout (three cells per segment, ten times the weights in empty cells).
// Returns the solver's status.
int denseFit(const Samples& s, int mu, int cu, const std::vector<double>& bu, double wu, int mv,
             int cv, const std::vector<double>& bv, double wv, std::vector<double>* x) {
    const int nbu = static_cast<int>(bu.size()), nbv = static_cast<int>(bv.size());
    const int ncpu = (mu + 1) + (nbu - 2) * (mu - cu);
    const int ncpv = (mv + 1) + (nbv - 2) * (mv - cv);
    std::vector<double> ku(ncpu + mu + 1), kv(ncpv + mv + 1);
    int nku = 0, nkv = 0;
    EXPECT_EQ(cagdBrkptToKnot(mu, cu, nbu, bu.data(), &nku, ku.data()), 0);
    EXPECT_EQ(cagdBrkptToKnot(mv, cv, nbv, bv.data(), &nkv, kv.data()), 0);
    const size_t nn = static_cast<size_t>(ncpu) * ncpv;
    std::vector<double> a(nn * nn, 0.0);
    x->assign(3 * nn, 0.0);
    const double ur[2] = {bu.front(), bu.back()}, vr[2] = {bv.front(), bv.back()};
    EXPECT_EQ(cagdLsqMatBsf(s.n, s.w.data(), s.uv.data(), mu, mv, ncpu, ncpv, nku, ku.data(), nkv,
                            kv.data(), a.data()),
              0);
    EXPECT_EQ(
        cagdLsqFairMatBsf(s.n, s.uv.data(), wu, wv, 10 * wu, 10 * wv, 3 * (nbu - 1), 3 * (nbv - 1),
                          ur, vr, mu, mv, ncpu, ncpv, nku, ku.data(), nkv, kv.data(), a.data()),
        0);
    EXPECT_EQ(cagdLsqRhsBsf(s.n, s.w.data(), s.pnt.data(), s.uv.data(), mu, mv, ncpu, ncpv,
                            ku.data(), kv.data(), x->data()),
              0);
    return mathSolveLinearEq(static_cast<int>(nn), a.data(), 3, x->data());
}

}  // namespace

// The fitter's banded solve gives the control points of the dense solve of the same normal
// equations (within 1e-9 relative), and fails with the dense solve's status where that fails:
// nets up to 20 x 20, equal and unequal degrees, multiple knots, uneven breakpoints, and a net
// whose upper half holds no data and no fairness (a singular system). A plane is reproduced.
TEST(LsqBsfWdir, BandedSolveMatchesTheDenseSolve) {
    struct Case {
        int mu, cu, nsu, mv, cv, nsv;
        double stretch, weight;
        bool plane, halfEmpty;
    };
    const Case cases[] = {
        {3, 2, 17, 3, 2, 17, 0.0, 0.001, false, false},  // 20 x 20, bicubic
        {3, 2, 17, 3, 2, 17, 0.4, 0.01, true, false},    // 20 x 20, a plane
        {2, 1, 9, 4, 2, 6, 0.3, 0.01, false, false},     // 11 x 15, double inner v knots
        {1, 0, 12, 5, 4, 8, -0.2, 0.1, false, false},    // 13 x 13, bilinear-quintic
        {5, 2, 4, 2, 0, 5, 0.0, 0.001, false, false},    // 15 x 13, triple and double knots
        {3, 2, 6, 3, 2, 6, 0.0, 0.0, false, true},       // singular: no data, no fairness above
    };
    auto bumpy = [](double x, double y) {
        return std::sin(3.0 * x) * std::cos(2.0 * y) + 0.3 * x * y;
    };
    auto plane = [](double x, double y) { return 0.3 * x - 0.7 * y + 2.0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mu << " " << c.cu << " " << c.nsu << " / " << c.mv
                                          << " " << c.cv << " " << c.nsv);
        Samples s = c.plane ? gridSamples(61, plane) : gridSamples(61, bumpy);
        if (c.halfEmpty) {
            Samples lower;
            for (int i = 0; i < s.n; i++) {
                if (s.uv[2 * i + 1] > 0.4) continue;
                lower.pnt.insert(lower.pnt.end(), &s.pnt[3 * i], &s.pnt[3 * i + 3]);
                lower.uv.insert(lower.uv.end(), &s.uv[2 * i], &s.uv[2 * i + 2]);
                lower.w.push_back(1.0);
                lower.n++;
            }
            s = lower;
        }
        const std::vector<double> bu = breakpoints(c.nsu, c.stretch);
        const std::vector<double> bv = breakpoints(c.nsv, -c.stretch);
        std::vector<double> dense;
        const int want = denseFit(s, c.mu, c.cu, bu, c.weight, c.mv, c.cv, bv, c.weight, &dense);
        EXPECT_EQ(want == 0, !c.halfEmpty);
        Bsf out;
        std::vector<double> dist(s.n), uvout(2 * s.n);
        ASSERT_EQ(cagdLsqBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), c.mu, c.cu, c.nsu + 1,
                                 bu.data(), c.weight, c.mv, c.cv, c.nsv + 1, bv.data(), c.weight,
                                 &out, dist.data(), uvout.data()),
                  want);
        if (want != 0) continue;
        const size_t nn = dense.size() / 3;
        ASSERT_EQ(out.cp.size(), 3 * nn);
        double scale = 0.0;
        for (double v : dense) scale = std::fmax(scale, std::fabs(v));
        for (size_t i = 0; i < nn; i++) {
            for (size_t k = 0; k < 3; k++)
                EXPECT_NEAR(out.cp[3 * i + k], dense[k * nn + i], 1e-9 * scale) << i << " " << k;
        }
        if (c.plane) {
            // The fairness energy of a plane is zero, so the fit is the plane itself.
            for (double u : {0.02, 0.37, 0.81}) {
                for (double v : {0.13, 0.5, 0.96}) {
                    const double uv[2] = {u, v};
                    double p[3];
                    ASSERT_EQ(cagdEvalBsf(out, uv, p), 0);
                    bsplinetest::expectPoint(p, u, v, plane(u, v), 1e-9);
                }
            }
        }
        cagdFreBsf(&out);
    }
}

// The banded normal equations are assembled row by row with the products of each point and
// cell formed once per row, the dense ones by the public routines entry by entry; both hold the
// same sums, and the banded elimination takes the dense one's steps, so the control points agree
// bit for bit: the degrees the assembly treats apart (2, 3, 5) and others, even and uneven
// breakpoints, double knots.
TEST(LsqBsfWdir, BandedFitEqualsTheDenseFitBitForBit) {
    struct Case {
        int mu, cu, nsu, mv, cv, nsv;
        double stretch, weight;
    };
    const Case cases[] = {
        {3, 2, 7, 3, 2, 6, 0.0, 0.001}, {3, 2, 5, 3, 1, 6, 0.3, 0.01},
        {2, 1, 8, 2, 1, 7, 0.2, 0.01},  {2, 1, 6, 4, 2, 5, -0.3, 0.01},
        {1, 0, 9, 5, 4, 4, 0.1, 0.1},   {3, 2, 4, 2, 1, 5, 0.0, 0.001},
        {5, 4, 3, 5, 4, 2, 0.2, 0.01},  {5, 3, 2, 5, 4, 3, -0.1, 0.1},
    };
    auto bumpy = [](double x, double y) {
        return std::sin(3.0 * x) * std::cos(2.0 * y) + 0.3 * x * y;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mu << " " << c.cu << " " << c.nsu << " / " << c.mv
                                          << " " << c.cv << " " << c.nsv);
        // Uneven weights, so that each point's products differ; then points off the grid, each
        // with its own u.
        Samples s = gridSamples(37, bumpy);
        for (int i = 0; i < 300; i++) {
            const double u = std::fmod(0.618034 * i, 1.0), v = std::fmod(0.414214 * i, 1.0);
            s.pnt.insert(s.pnt.end(), {u, v, bumpy(u, v) + 0.01 * (i % 5)});
            s.uv.insert(s.uv.end(), {u, v});
            s.w.push_back(1.0);
            s.n++;
        }
        for (int i = 0; i < s.n; i++) s.w[i] = 0.5 + 0.01 * (i % 7);
        const std::vector<double> bu = breakpoints(c.nsu, c.stretch);
        const std::vector<double> bv = breakpoints(c.nsv, -c.stretch);
        std::vector<double> dense;
        ASSERT_EQ(denseFit(s, c.mu, c.cu, bu, c.weight, c.mv, c.cv, bv, c.weight, &dense), 0);
        Bsf out;
        std::vector<double> dist(s.n), uvout(2 * s.n);
        ASSERT_EQ(cagdLsqBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), c.mu, c.cu, c.nsu + 1,
                                 bu.data(), c.weight, c.mv, c.cv, c.nsv + 1, bv.data(), c.weight,
                                 &out, dist.data(), uvout.data()),
                  0);
        const size_t nn = dense.size() / 3;
        ASSERT_EQ(out.cp.size(), 3 * nn);
        for (size_t i = 0; i < nn; i++) {
            for (size_t k = 0; k < 3; k++) ASSERT_EQ(out.cp[3 * i + k], dense[k * nn + i]) << i;
        }
        // The distances are those of the single evaluator at each parameter pair (the grid
        // repeats its u values, which the fit's evaluation shares).
        for (int i = 0; i < s.n; i++) {
            double p[3];
            ASSERT_EQ(cagdEvalBsf(out, &s.uv[2 * i], p), 0);
            const double d[3] = {s.pnt[3 * i] - p[0], s.pnt[3 * i + 1] - p[1],
                                 s.pnt[3 * i + 2] - p[2]};
            ASSERT_EQ(dist[i], std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])) << i;
        }
        cagdFreBsf(&out);
    }
}

// Points that share a parameter bit for bit take that parameter's basis values once found;
// every other point gets its own: the right-hand sides are bit for bit the sums over basis
// values found point by point by cagdBasisSpan. Grids repeat u row after row and keep v along a
// row; parameters one unit in the last place apart, 0 and -0, far more distinct parameters than
// kept slots and parameters outside the range (no span) are mixed in, for a bicubic and a
// quadratic layout.
TEST(LsqRhsBsf, SharedParametersTakeTheBasisValuesOfTheirOwn) {
    struct Case {
        int mu, cu, nsu, mv, cv, nsv;
    };
    const Case cases[] = {{3, 2, 5, 3, 2, 4}, {2, 1, 6, 2, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mu << " / " << c.mv);
        Samples s = gridSamples(23, [](double x, double y) { return std::sin(3 * x) + x * y; });
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> r(0.0, 1.0);
        for (int i = 0; i < 400; i++) {
            double u = r(rng), v = s.uv[2 * static_cast<size_t>(i % 60) + 1];
            if (i % 5 == 0) u = std::nextafter(s.uv[2 * static_cast<size_t>(i)], 2.0);
            if (i % 7 == 0) u = i % 2 == 0 ? 0.0 : -0.0;
            if (i % 11 == 0) v = std::nextafter(v, -1.0);
            if (i % 13 == 0) u = 1.5;
            if (i % 17 == 0) v = -0.25;
            s.pnt.insert(s.pnt.end(), {u + 0.1, v - 0.2, 0.3 * u * v + 0.01 * i});
            s.uv.insert(s.uv.end(), {u, v});
            s.w.push_back(0.5 + 0.01 * (i % 9));
            s.n++;
        }
        const int ncpu = (c.mu + 1) + (c.nsu - 1) * (c.mu - c.cu);
        const int ncpv = (c.mv + 1) + (c.nsv - 1) * (c.mv - c.cv);
        const std::vector<double> bu = breakpoints(c.nsu, 0.2), bv = breakpoints(c.nsv, -0.1);
        std::vector<double> ku(ncpu + c.mu + 1), kv(ncpv + c.mv + 1);
        int nku = 0, nkv = 0;
        ASSERT_EQ(cagdBrkptToKnot(c.mu, c.cu, c.nsu + 1, bu.data(), &nku, ku.data()), 0);
        ASSERT_EQ(cagdBrkptToKnot(c.mv, c.cv, c.nsv + 1, bv.data(), &nkv, kv.data()), 0);
        const size_t nn = static_cast<size_t>(ncpu) * ncpv;
        std::vector<double> want(3 * nn, 0.0);
        const bool upu = cagdKnotsAscend(c.mu + 1, ncpu, ku.data());
        const bool upv = cagdKnotsAscend(c.mv + 1, ncpv, kv.data());
        for (int i = 0; i < s.n; i++) {
            std::vector<double> fu(c.mu + 1, 0.0), fv(c.mv + 1, 0.0);
            const int su = cagdBasisSpan(c.mu + 1, ncpu, 0, ku.data(), s.uv[2 * i], fu.data(), upu);
            const int sv =
                cagdBasisSpan(c.mv + 1, ncpv, 0, kv.data(), s.uv[2 * i + 1], fv.data(), upv);
            if (su < 0 || sv < 0) continue;
            for (int b = sv - c.mv; b <= sv; b++) {
                for (int a = su - c.mu; a <= su; a++) {
                    const double g = s.w[i] * fu[a - (su - c.mu)] * fv[b - (sv - c.mv)];
                    for (size_t k = 0; k < 3; k++)
                        want[k * nn + a + static_cast<size_t>(ncpu) * b] += g * s.pnt[3 * i + k];
                }
            }
        }
        std::vector<double> rhs(3 * nn, 7.0);
        ASSERT_EQ(cagdLsqRhsBsf(s.n, s.w.data(), s.pnt.data(), s.uv.data(), c.mu, c.mv, ncpu, ncpv,
                                ku.data(), kv.data(), rhs.data()),
                  0);
        for (size_t e = 0; e < 3 * nn; e++)
            ASSERT_EQ(std::memcmp(&rhs[e], &want[e], sizeof(double)), 0) << e;
    }
}

// A net too large to build is refused at once with status 6 and an error line under the fit's
// own trace number, before any normal matrix is built.
TEST(LsqBsfWdir, RefusesAHugeNetWithAnErrorLine) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(21070);
    const Samples s = gridSamples(5, [](double, double) { return 0.0; });
    // 2000 + 3 by 30000 + 3 control points: a dense matrix of 3.6e15 doubles.
    const std::vector<double> bu = breakpoints(2000, 0.0), bv = breakpoints(30000, 0.0);
    Bsf out;
    std::vector<double> dist(s.n), uvout(2 * s.n);
    EXPECT_EQ(cagdLsqBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 2, 2001, bu.data(), 1.0,
                             3, 2, 30001, bv.data(), 1.0, &out, dist.data(), uvout.data()),
              6);
    EXPECT_EQ(out.ncpu, 0);
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("Error occured  cagdLsqBsfWdir"), std::string::npos) << log;
}

namespace {

// A flat start surface over [0, 1]^2 of bicubic segments.
Bsf flatStart(int nsu, int nsv) {
    Bsf s;
    const double r[2] = {0.0, 1.0};
    EXPECT_EQ(cagdCreParaBsf(3, 2, nsu, r, 3, 2, nsv, r, &s), 0);
    return s;
}

std::vector<double> coordinate(const Bsf& s, int c) {
    std::vector<double> x;
    for (size_t i = 0; i < s.cp.size() / 3; i++) x.push_back(s.cp[3 * i + c]);
    return x;
}

std::vector<double> uniform(int ns) {
    std::vector<double> b;
    for (int i = 0; i <= ns; i++) b.push_back(i / double(ns));
    return b;
}

}  // namespace

TEST(LsqIterBsfWdirInit, FitsHeightsKeepingXYAndKnots) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(21097);
    const Samples s = gridSamples(25, [](double x, double y) { return x * x + 0.5 * y; });
    Bsf surf = flatStart(3, 3);
    const Bsf before = surf;
    int flag = -1;
    std::vector<double> dist(s.n, -1.0), uvout(2 * s.n);
    ASSERT_EQ(cagdLsqIterBsfWdirInit(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 0.01, 3, 0.01,
                                     &flag, &surf, dist.data(), uvout.data()),
              0);
    traceReset();
    EXPECT_GT(flag, 0);
    EXPECT_EQ(coordinate(surf, 0), coordinate(before, 0));
    EXPECT_EQ(coordinate(surf, 1), coordinate(before, 1));
    EXPECT_EQ(surf.knotu, before.knotu);
    EXPECT_EQ(surf.knotv, before.knotv);
    EXPECT_NE(coordinate(surf, 2), coordinate(before, 2));
    EXPECT_EQ(uvout, s.uv);
    // The heights follow the samples; distances are those at the given parameters.
    double worst = 0.0;
    for (int i = 0; i < s.n; i++) {
        double p[3];
        ASSERT_EQ(cagdEvalBsf(surf, &s.uv[2 * i], p), 0);
        const double d = std::sqrt((p[0] - s.pnt[3 * i]) * (p[0] - s.pnt[3 * i]) +
                                   (p[1] - s.pnt[3 * i + 1]) * (p[1] - s.pnt[3 * i + 1]) +
                                   (p[2] - s.pnt[3 * i + 2]) * (p[2] - s.pnt[3 * i + 2]));
        EXPECT_NEAR(dist[i], d, 1e-12);
        worst = std::fmax(worst, std::fabs(p[2] - s.pnt[3 * i + 2]));
    }
    EXPECT_LT(worst, 1e-3);
    const std::string log = readFile(dir.file("run.log"));
    for (const char* label : {"srate=", "nsiz=", "fiterr=", "itenum="})
        EXPECT_NE(log.find(label), std::string::npos) << label << "\n" << log;

    // Started at its own solution the solver takes no step: accepted unchanged with flag 2, and
    // the distances are filled.
    const Bsf solved = surf;
    std::fill(dist.begin(), dist.end(), -1.0);
    ASSERT_EQ(cagdLsqIterBsfWdirInit(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 0.01, 3, 0.01,
                                     &flag, &surf, dist.data(), uvout.data()),
              0);
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(surf.cp, solved.cp);
    for (double d : dist) EXPECT_GE(d, 0.0);
}

TEST(LsqIterBsfWdirInit, RefusesAnIncompleteSurface) {
    const Samples s = gridSamples(5, [](double, double) { return 0.0; });
    Bsf empty;
    int flag = -1;
    std::vector<double> dist(s.n), uvout(2 * s.n);
    EXPECT_EQ(cagdLsqIterBsfWdirInit(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 1, 3, 1, &flag,
                                     &empty, dist.data(), uvout.data()),
              9);
    EXPECT_EQ(flag, 0);
}

TEST(LsqMixBsfWdir, RefusesASurfaceOfAnotherLayout) {
    const Samples s = gridSamples(9, [](double x, double) { return x; });
    const std::vector<double> b1 = uniform(1), b2 = uniform(2), b3 = uniform(3);
    const double r[2] = {0.0, 1.0}, r2[2] = {0.0, 2.0};
    struct Case {
        const char* what;
        int mu, cu, nsu, mv, cv, nsv;  // the given surface
        const double* vr;
        const std::vector<double>* brku;  // the layout asked (bicubic, simple knots)
        const std::vector<double>* brkv;
    };
    const Case cases[] = {
        {"4 x 6 net for 5 x 5", 3, 2, 1, 3, 2, 3, r, &b2, &b2},
        {"6 x 4 net for 4 x 6", 3, 2, 3, 3, 2, 1, r, &b1, &b3},
        {"same size, other degrees", 4, 3, 1, 2, 1, 3, r, &b2, &b2},
        {"same size and degrees, other knots", 3, 2, 2, 3, 2, 2, r2, &b2, &b2},
    };
    for (const Case& c : cases) {
        Bsf surf;
        ASSERT_EQ(cagdCreParaBsf(c.mu, c.cu, c.nsu, r, c.mv, c.cv, c.nsv, c.vr, &surf), 0);
        const Bsf before = surf;
        int flag = -1;
        std::vector<double> dist(s.n, -7.0), uvout(2 * s.n);
        EXPECT_EQ(
            cagdLsqMixBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 2, int(c.brku->size()),
                              c.brku->data(), 3, 0.01, 3, 2, int(c.brkv->size()), c.brkv->data(), 3,
                              0.01, &flag, &surf, dist.data(), uvout.data()),
            1)
            << c.what;
        EXPECT_EQ(flag, 0) << c.what;
        EXPECT_EQ(surf.cp, before.cp) << c.what;
        EXPECT_EQ(surf.knotv, before.knotv) << c.what;
        EXPECT_EQ(dist[0], -7.0) << c.what;
    }
}

TEST(LsqMixBsfWdir, SolvesOneBicubicSpanDenselyForAllCoordinates) {
    // Points whose x and y differ from their parameters, so x, y and z must all move.
    const Samples s = gridSamples(
        11, [](double x, double y) { return 1.0 + x * y; }, 0.3, 2.0);
    Bsf surf = flatStart(1, 1);
    const Bsf before = surf;
    const std::vector<double> b1 = uniform(1);
    int flag = -1;
    std::vector<double> dist(s.n), uvout(2 * s.n);
    ASSERT_EQ(
        cagdLsqMixBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 2, 2, b1.data(), 3, 0.001,
                          3, 2, 2, b1.data(), 3, 0.001, &flag, &surf, dist.data(), uvout.data()),
        0);
    EXPECT_EQ(flag, 1);
    for (int c = 0; c < 3; c++) EXPECT_NE(coordinate(surf, c), coordinate(before, c)) << c;
    EXPECT_EQ(surf.knotu, before.knotu);
    EXPECT_LT(maxOf(dist), 0.05);
}

TEST(LsqMixBsfWdir, SolvesLargeNetsSparselyForZAlone) {
    const Samples s = gridSamples(40, [](double x, double y) { return std::sin(3 * x) + y * y; });
    Bsf surf = flatStart(16, 16);  // 19 x 19 net: fill rate well below 0.2
    const Bsf before = surf;
    const std::vector<double> b = uniform(16);
    int flag = -1;
    std::vector<double> dist(s.n), uvout(2 * s.n);
    ASSERT_EQ(
        cagdLsqMixBsfWdir(s.n, s.w.data(), s.pnt.data(), s.uv.data(), 3, 2, 17, b.data(), 1, 0.001,
                          3, 2, 17, b.data(), 1, 0.001, &flag, &surf, dist.data(), uvout.data()),
        0);
    EXPECT_GT(flag, 0);
    EXPECT_EQ(coordinate(surf, 0), coordinate(before, 0));
    EXPECT_EQ(coordinate(surf, 1), coordinate(before, 1));
    // x and y stay those of the flat net; the heights follow the samples.
    for (int i = 0; i < s.n; i++) {
        double p[3];
        ASSERT_EQ(cagdEvalBsf(surf, &s.uv[2 * i], p), 0);
        EXPECT_NEAR(p[2], s.pnt[3 * i + 2], 1e-2);
    }
}
