#include "bspline/eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/bspline/reference.h"
#include "tests/support/tempdir.h"

using bsplinetest::expectPoint;
using bsplinetest::makeCurve;
using bsplinetest::makeRationalCurve;
using bsplinetest::makeSurface;

namespace {

using CurveEval = int (*)(const Bcv&, double, double*);
const CurveEval kCurveEval[4] = {cagdEvalBcv, cagdEvalBcvD1, cagdEvalBcvD2, cagdEvalBcvD3};

using SurfaceEval = int (*)(const Bsf&, const double*, double*);
struct SurfaceOrder {
    SurfaceEval eval;
    int a, b;  // orders in u and v
};
const SurfaceOrder kSurfaceEval[6] = {{cagdEvalBsf, 0, 0},    {cagdEvalBsfDu, 1, 0},
                                      {cagdEvalBsfDv, 0, 1},  {cagdEvalBsfDuu, 2, 0},
                                      {cagdEvalBsfDuv, 1, 1}, {cagdEvalBsfDvv, 0, 2}};

// The Bezier cubic (0,0,0), (1,2,0), (3,2,0), (4,0,0) on [0, 1].
Bcv bezierCubic() {
    return makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0});
}

// The bilinear patch (0,0,0), (1,0,0), (0,1,0), (1,1,1) on [0, 1]^2.
const std::vector<double> kBilinearNet = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};

// A random clamped knot vector of degree m with nsgm spans over [a, b] and inner
// multiplicities 1..m; writes the control-point count.
std::vector<double> randomKnots(std::mt19937* rng, int m, int nsgm, double a, double b, int* ncp) {
    std::uniform_real_distribution<double> gap(0.2, 1.0);
    std::uniform_int_distribution<int> mult(1, m);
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

std::vector<double> randomPoints(std::mt19937* rng, int n) {
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    std::vector<double> p(3 * static_cast<size_t>(n));
    for (double& x : p) x = u(*rng);
    return p;
}

}  // namespace

TEST(EvalCurve, BezierCubicValuesAndExtrapolation) {
    const Bcv c = bezierCubic();
    struct Case {
        double t, x, y;
    };
    const Case cases[] = {{0.5, 2, 1.5}, {1.0, 4, 0}, {1.5, 4.5, -4.5}, {-0.5, -0.5, -4.5}};
    for (const Case& k : cases) {
        double p[3];
        ASSERT_EQ(cagdEvalBcv(c, k.t, p), 0);
        expectPoint(p, k.x, k.y, 0, 1e-12);
    }
    double d[3];
    ASSERT_EQ(cagdEvalBcvD1(c, 0.5, d), 0);
    expectPoint(d, 4.5, 0, 0, 1e-12);
}

TEST(EvalCurve, TwoSpanCubicValues) {
    const Bcv c =
        makeCurve(3, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 4, 0, 0});
    double p[3];
    ASSERT_EQ(cagdEvalBcv(c, 0.5, p), 0);
    expectPoint(p, 1.1875, 0.875, 0, 1e-12);
    ASSERT_EQ(cagdEvalBcv(c, 1.0, p), 0);
    expectPoint(p, 2, 1, 0, 1e-12);
    ASSERT_EQ(cagdEvalBcv(c, 1.5, p), 0);
    expectPoint(p, 2.8125, 0.875, 0, 1e-12);
}

TEST(EvalCurve, MatchesDeBoorForRandomCurvesAndOrders) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 60; trial++) {
        const int m = 1 + trial % 6;
        const int nsgm = 1 + trial % 4;
        int ncp = 0;
        const std::vector<double> knot = randomKnots(&rng, m, nsgm, -1.0, 3.0, &ncp);
        const std::vector<double> cp = randomPoints(&rng, ncp);
        const Bcv c = makeCurve(m, knot, cp);
        const bsplinetest::RefCurve ref = bsplinetest::refCurve(m, knot, cp);
        std::vector<double> ts = {-1.5, -1.0, 3.0, 3.7};
        for (int i = 0; i < 9; i++) ts.push_back(-1.0 + 4.0 * i / 8.3);
        for (double k : c.brk) ts.push_back(k);  // inner breakpoints: the right span wins
        for (double t : ts) {
            for (int n = 0; n <= 3; n++) {
                double got[3];
                ASSERT_EQ(kCurveEval[n](c, t, got), 0);
                const bsplinetest::Point4 want = bsplinetest::refHomDerivative(ref, t, n);
                const double scale =
                    1.0 + std::fabs(want[0]) + std::fabs(want[1]) + std::fabs(want[2]);
                for (int k = 0; k < 3; k++) {
                    EXPECT_NEAR(got[k], want[k], 1e-9 * scale)
                        << "degree " << m << " order " << n << " t " << t;
                }
            }
        }
    }
}

TEST(EvalCurve, CircleAsRationalQuadraticIsExact) {
    // Full circle of radius 2 from four quarter arcs (doubled inner knots).
    const double w = std::sqrt(0.5);
    const std::vector<double> cp = {2, 0,  0,  2, 2, 0,  0, 2, 0,  -2, 2, 0, -2, 0,
                                    0, -2, -2, 0, 0, -2, 0, 2, -2, 0,  2, 0, 0};
    const std::vector<double> wgt = {1, w, 1, w, 1, w, 1, w, 1};
    const std::vector<double> knot = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    const Bcv c = makeRationalCurve(2, knot, cp, wgt);
    const bsplinetest::RefCurve ref = bsplinetest::refCurve(2, knot, cp, wgt);
    for (int i = 0; i <= 40; i++) {
        const double t = 4.0 * i / 40;
        double p[3], d1[3], d2[3];
        ASSERT_EQ(cagdEvalBcv(c, t, p), 0);
        ASSERT_EQ(cagdEvalBcvD1(c, t, d1), 0);
        ASSERT_EQ(cagdEvalBcvD2(c, t, d2), 0);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 2.0, 1e-12);
        EXPECT_NEAR(p[0] * d1[0] + p[1] * d1[1], 0.0, 1e-12);  // tangent at right angles
        for (int n = 0; n <= 3; n++) {
            double got[3];
            ASSERT_EQ(kCurveEval[n](c, t, got), 0);
            const std::array<double, 3> want = bsplinetest::refCurveDerivative(ref, t, n);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-9);
        }
        // The curvature vector of a circle points at its centre with length 1/2.
        const double ref0[3] = {p[0], p[1], 0};
        double radius = 0, normal[3];
        ASSERT_EQ(cagdCalcCurvRadius(d1, d2, ref0, &radius, normal), 0);
        EXPECT_NEAR(radius, 2.0, 1e-9);
        expectPoint(normal, -p[0] / 2, -p[1] / 2, 0, 1e-9);
    }
    // The quarter point is exact: (0, 2).
    double p[3];
    cagdEvalBcv(c, 1.0, p);
    expectPoint(p, 0, 2, 0, 1e-15);
}

TEST(EvalCurve, EmptyRangeAndHighOrders) {
    Bcv c = bezierCubic();
    c.brk = {2, 2};
    double p[3], d[3];
    ASSERT_EQ(cagdEvalBcv(c, 5.0, p), 0);
    expectPoint(p, 0, 0, 0, 0);
    c.cp[0] = 7;
    ASSERT_EQ(cagdEvalBcv(c, 5.0, p), 0);
    EXPECT_EQ(p[0], 7.0);
    ASSERT_EQ(cagdEvalBcvD1(c, 5.0, d), 0);
    expectPoint(d, 0, 0, 0, 0);

    const Bcv quad = makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 3, 0, 2, -1, 5});
    for (double t : {-1.0, 0.3, 1.0, 2.0}) {
        ASSERT_EQ(cagdEvalBcvD3(quad, t, d), 0);
        expectPoint(d, 0, 0, 0, 0);
    }
}

TEST(EvalCurve, VanishingWeightSumGivesUndividedSumAndAnErrorLine) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    // Weights (1, -1, 1) make W(0.5) = 0: the value is A = P0/4 - P1/2 + P2/4.
    const Bcv c = makeRationalCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 0, 0}, {1, -1, 1});
    double p[3];
    ASSERT_EQ(cagdEvalBcv(c, 0.5, p), 0);
    expectPoint(p, 0, -1, 0, 1e-15);
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("***********Error occured  cagdEvalBcv           1\n"), std::string::npos)
        << log;
}

TEST(EvalCurve, RefusesBadRecords) {
    struct Case {
        const char* what;
        void (*spoil)(Bcv*);
        int status;
    };
    const Case cases[] = {
        {"degree 0", [](Bcv* c) { c->m = 0; }, 1},
        {"degree 64", [](Bcv* c) { c->m = 64; }, 1},
        {"weights fewer than points",
         [](Bcv* c) {
             c->nwgt = 2;
             c->wgt.assign(2, 1.0);
         },
         2},
        {"weights announced, array missing",
         [](Bcv* c) {
             c->nwgt = 4;
             c->wgt.clear();
         },
         2},
        {"negative weight count", [](Bcv* c) { c->nwgt = -1; }, 2},
        {"control points missing", [](Bcv* c) { c->cp.resize(6); }, 3},
        {"breakpoints missing", [](Bcv* c) { c->brk.clear(); }, 3},
        {"unclamped start", [](Bcv* c) { c->mlt[0] = 2; }, 3},
        {"end multiplicity too large", [](Bcv* c) { c->mlt[0] = 7; }, 3},
    };
    for (const Case& k : cases) {
        Bcv c = bezierCubic();
        k.spoil(&c);
        for (int n = 0; n <= 3; n++) {
            double out[3] = {9, 9, 9};
            EXPECT_EQ(kCurveEval[n](c, 0.5, out), k.status) << k.what;
            expectPoint(out, 0, 0, 0, 0);
        }
    }
}

TEST(EvalSurface, BilinearPatchPointsAndDerivatives) {
    const Bsf s = makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, kBilinearNet);
    const double uv[2] = {0.5, 0.5};
    double p[3];
    ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
    expectPoint(p, 0.5, 0.5, 0.25, 1e-15);
    ASSERT_EQ(cagdEvalBsfDuv(s, uv, p), 0);
    expectPoint(p, 0, 0, 1, 1e-15);
    ASSERT_EQ(cagdEvalBsfDuu(s, uv, p), 0);
    expectPoint(p, 0, 0, 0, 0);
    ASSERT_EQ(cagdEvalBsfDvv(s, uv, p), 0);
    expectPoint(p, 0, 0, 0, 0);
    double n[3];
    ASSERT_EQ(cagdCalcNormBsf(s, uv, n), 0);
    expectPoint(n, -0.408248, -0.408248, 0.816497, 1e-6);

    // All weights 1.0: the same points and derivatives.
    const Bsf r = makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, kBilinearNet, {1, 1, 1, 1});
    const double inside[2] = {0.1, 0.9};
    const double outside[2] = {1.3, -0.2};
    for (const double* at : {uv, inside, outside}) {
        for (const SurfaceOrder& e : kSurfaceEval) {
            double a[3], b[3];
            ASSERT_EQ(e.eval(s, at, a), 0);
            ASSERT_EQ(e.eval(r, at, b), 0);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], 1e-14);
        }
    }
}

TEST(EvalSurface, MatchesDeBoorForRandomRationalSurfaces) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> wd(0.5, 2.0);
    for (int trial = 0; trial < 24; trial++) {
        const int mu = 1 + trial % 4, mv = 1 + (trial / 4) % 3;
        int ncpu = 0, ncpv = 0;
        const std::vector<double> ku = randomKnots(&rng, mu, 1 + trial % 3, 0.0, 2.0, &ncpu);
        const std::vector<double> kv = randomKnots(&rng, mv, 1 + trial % 2, -1.0, 1.0, &ncpv);
        const std::vector<double> cp = randomPoints(&rng, ncpu * ncpv);
        std::vector<double> wgt;
        if (trial % 2 == 1) {
            for (int i = 0; i < ncpu * ncpv; i++) wgt.push_back(wd(rng));
        }
        const Bsf s = makeSurface(mu, mv, ku, kv, ncpu, ncpv, cp, wgt);
        for (double u : {-0.3, 0.0, 0.7, 1.4, 2.0, 2.2}) {
            for (double v : {-1.2, -1.0, 0.1, 1.0}) {
                const double uv[2] = {u, v};
                // Reference by the quotient rule on de Boor's homogeneous derivatives.
                bsplinetest::Point4 h[3][3];
                for (int a = 0; a <= 2; a++) {
                    for (int b = 0; a + b <= 2; b++) {
                        h[a][b] = bsplinetest::refSurfaceHom(mu, mv, ku, kv, ncpu, ncpv, cp, wgt, u,
                                                             v, a, b);
                    }
                }
                for (const SurfaceOrder& e : kSurfaceEval) {
                    double got[3];
                    ASSERT_EQ(e.eval(s, uv, got), 0);
                    for (int k = 0; k < 3; k++) {
                        const double w0 = h[0][0][3];
                        const double p = h[0][0][k] / w0;
                        const double pu = (h[1][0][k] - h[1][0][3] * p) / w0;
                        const double pv = (h[0][1][k] - h[0][1][3] * p) / w0;
                        double want = p;
                        if (e.a == 1 && e.b == 0) want = pu;
                        if (e.a == 0 && e.b == 1) want = pv;
                        if (e.a == 2)
                            want = (h[2][0][k] - 2 * h[1][0][3] * pu - h[2][0][3] * p) / w0;
                        if (e.b == 2)
                            want = (h[0][2][k] - 2 * h[0][1][3] * pv - h[0][2][3] * p) / w0;
                        if (e.a == 1 && e.b == 1) {
                            want =
                                (h[1][1][k] - h[1][0][3] * pv - h[0][1][3] * pu - h[1][1][3] * p) /
                                w0;
                        }
                        EXPECT_NEAR(got[k], want, 1e-8 * (1.0 + std::fabs(want)))
                            << "degrees " << mu << "," << mv << " order " << e.a << e.b;
                    }
                }
            }
        }
    }
}

// The evaluations that share one span search (several orders at one uv; basis rows shared by
// a parameter grid) give the single evaluators' values bit for bit, and those follow de Boor's
// algorithm with the right span at every inner breakpoint of knot vectors of many spans
// (found by bisection) and of repeated knots, where the one-sided derivatives differ.
TEST(EvalSurface, SharedSpanEvaluationsMatchSingleEvaluatorsAndDeBoor) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> wd(0.5, 2.0);
    const int all[6][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}};
    for (int trial = 0; trial < 12; trial++) {
        const int mu = 1 + trial % 3, mv = 1 + (trial / 3) % 3;
        const int nsgmu = 1 + 5 * (trial % 4), nsgmv = 2 + 7 * (trial % 3);
        int ncpu = 0, ncpv = 0;
        const std::vector<double> ku = randomKnots(&rng, mu, nsgmu, 0.0, 2.0, &ncpu);
        const std::vector<double> kv = randomKnots(&rng, mv, nsgmv, -1.0, 1.0, &ncpv);
        const std::vector<double> cp = randomPoints(&rng, ncpu * ncpv);
        std::vector<double> wgt;
        if (trial % 2 == 1) {
            for (int i = 0; i < ncpu * ncpv; i++) wgt.push_back(wd(rng));
        }
        const Bsf s = makeSurface(mu, mv, ku, kv, ncpu, ncpv, cp, wgt);
        ASSERT_EQ(cagdEvalBsfCheck(s), 0);
        // Every distinct knot (so every breakpoint), the midpoints between them and points
        // beyond both ends.
        auto params = [](const std::vector<double>& k) {
            std::vector<double> t = {k.front() - 0.25, k.back() + 0.25};
            for (size_t i = 0; i < k.size(); i++) {
                t.push_back(k[i]);
                if (i + 1 < k.size() && k[i + 1] > k[i]) t.push_back((k[i] + k[i + 1]) / 2);
            }
            return t;
        };
        const std::vector<double> us = params(ku), vs = params(kv);
        std::vector<BsfRows> ru(us.size()), rv(vs.size());
        for (size_t i = 0; i < us.size(); i++) cagdEvalBsfRows(s, 0, us[i], 2, &ru[i]);
        for (size_t j = 0; j < vs.size(); j++) cagdEvalBsfRows(s, 1, vs[j], 2, &rv[j]);
        for (size_t i = 0; i < us.size(); i++) {
            for (size_t j = 0; j < vs.size(); j++) {
                const double uv[2] = {us[i], vs[j]};
                double together[6][3];
                ASSERT_EQ(cagdEvalBsfOrders(s, uv, 6, all, together), 0);
                for (int q = 0; q < 6; q++) {
                    const SurfaceOrder& e = kSurfaceEval[q];
                    double single[3], shared[3];
                    ASSERT_EQ(e.eval(s, uv, single), 0);
                    ASSERT_EQ(cagdEvalBsfSum(s, ru[i], rv[j], e.a, e.b, shared), 0);
                    for (int k = 0; k < 3; k++) {
                        EXPECT_EQ(together[q][k], single[k]);
                        EXPECT_EQ(shared[k], single[k]);
                    }
                }
                // Positions and first derivatives against de Boor (the quotient rule).
                bsplinetest::Point4 h[2][2];
                for (int a = 0; a <= 1; a++)
                    for (int b = 0; a + b <= 1; b++)
                        h[a][b] = bsplinetest::refSurfaceHom(mu, mv, ku, kv, ncpu, ncpv, cp, wgt,
                                                             us[i], vs[j], a, b);
                for (int k = 0; k < 3; k++) {
                    const double w0 = h[0][0][3];
                    const double p = h[0][0][k] / w0;
                    const double pu = (h[1][0][k] - h[1][0][3] * p) / w0;
                    const double pv = (h[0][1][k] - h[0][1][3] * p) / w0;
                    EXPECT_NEAR(together[0][k], p, 1e-9 * (1.0 + std::fabs(p)));
                    EXPECT_NEAR(together[1][k], pu, 1e-8 * (1.0 + std::fabs(pu)))
                        << "u " << us[i] << " degree " << mu;
                    EXPECT_NEAR(together[2][k], pv, 1e-8 * (1.0 + std::fabs(pv)))
                        << "v " << vs[j] << " degree " << mv;
                }
            }
        }
        // The normal from derivatives already at hand is the normal.
        const double uv[2] = {us[2], vs[3]};
        double d[6][3], n1[3], n2[3];
        ASSERT_EQ(cagdEvalBsfOrders(s, uv, 6, all, d), 0);
        ASSERT_EQ(cagdCalcNormBsf(s, uv, n1), cagdCalcNormBsfFrom(s, uv, d[1], d[2], n2));
        for (int k = 0; k < 3; k++) EXPECT_EQ(n1[k], n2[k]);
    }
}

// Rows whose span leaves the knot vector, or that lack the order asked for, give status 3 and
// a zero sum.
TEST(EvalSurface, SharedRowsRefuseMissingSpansAndOrders) {
    Bsf s = makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, kBilinearNet);
    BsfRows ru, rv;
    cagdEvalBsfRows(s, 0, 0.5, 1, &ru);
    cagdEvalBsfRows(s, 1, 0.5, 0, &rv);
    double out[3] = {9, 9, 9};
    EXPECT_EQ(cagdEvalBsfSum(s, ru, rv, 1, 0, out), 0);
    expectPoint(out, 1, 0, 0.5, 1e-15);
    EXPECT_EQ(cagdEvalBsfSum(s, ru, rv, 0, 1, out), 3);
    expectPoint(out, 0, 0, 0, 0);
    s.mltu[0] = 1;  // unclamped start: the first span reaches outside the knot vector
    cagdEvalBsfRows(s, 0, 0.5, 1, &ru);
    out[0] = 9;
    EXPECT_EQ(cagdEvalBsfSum(s, ru, rv, 0, 0, out), 3);
    expectPoint(out, 0, 0, 0, 0);
}

TEST(EvalSurface, RefusesBadRecords) {
    struct Case {
        const char* what;
        void (*spoil)(Bsf*);
        int status;
    };
    const Case cases[] = {
        {"u degree 0", [](Bsf* s) { s->mu = 0; }, 1},
        {"v degree 64", [](Bsf* s) { s->mv = 64; }, 1},
        {"weights announced, array missing", [](Bsf* s) { s->nwgtu = s->nwgtv = 2; }, 2},
        {"weight counts smaller than the net",
         [](Bsf* s) {
             s->nwgtu = 1;
             s->nwgtv = 2;
             s->wgt.assign(2, 1.0);
         },
         2},
        {"net missing", [](Bsf* s) { s->cp.clear(); }, 3},
        {"v knots missing", [](Bsf* s) { s->knotv.clear(); }, 3},
        {"unclamped u start", [](Bsf* s) { s->mltu[0] = 1; }, 3},
    };
    for (const Case& k : cases) {
        Bsf s = makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, kBilinearNet);
        k.spoil(&s);
        const double uv[2] = {0.5, 0.5};
        for (const SurfaceOrder& e : kSurfaceEval) {
            double out[3] = {9, 9, 9};
            EXPECT_EQ(e.eval(s, uv, out), k.status) << k.what;
            expectPoint(out, 0, 0, 0, 0);
        }
        const int orders[2][2] = {{0, 0}, {1, 1}};
        double two[2][3] = {{9, 9, 9}, {9, 9, 9}};
        EXPECT_EQ(cagdEvalBsfOrders(s, uv, 2, orders, two), k.status) << k.what;
        expectPoint(two[0], 0, 0, 0, 0);
        expectPoint(two[1], 0, 0, 0, 0);
        // The record itself is sound when only its span reaches outside the knot vector.
        const bool spanOnly = std::string(k.what) == "unclamped u start";
        EXPECT_EQ(cagdEvalBsfCheck(s), spanOnly ? 0 : k.status) << k.what;
        double n[3], f1[3], f2[3], frame[9], curv[2], disc = 0;
        EXPECT_EQ(cagdCalcNormBsf(s, uv, n), k.status) << k.what;
        EXPECT_EQ(cagdCalcFundFormBsf(s, uv, f1, f2), k.status) << k.what;
        EXPECT_EQ(cagdCalcCurvBsf(s, uv, frame, curv, &disc), k.status) << k.what;
    }
}

TEST(EvalSurface, NormalFoundBesideCollapsedEdge) {
    // The v = 0 edge collapses to the origin.
    const Bsf s =
        makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, {0, 0, 0, 0, 0, 0, -1, 1, 0, 1, 1, 0});
    const double uv[2] = {0.5, 0.0};
    double n[3];
    ASSERT_EQ(cagdCalcNormBsf(s, uv, n), 0);
    expectPoint(n, 0, 0, 1, 1e-12);

    // A surface collapsed to one point has no normal anywhere.
    const Bsf point =
        makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, std::vector<double>(12, 1.0));
    n[0] = 5;
    EXPECT_EQ(cagdCalcNormBsf(point, uv, n), 1);
    expectPoint(n, 0, 0, 0, 0);
}

TEST(EvalSurface, CylinderFormsAndCurvatures) {
    const double r = 2.0;
    const Bsf s = bsplinetest::quarterCylinder(r, 3.0);
    for (double v : {0.0, 0.3, 0.5, 0.9}) {
        const double uv[2] = {1.2, v};
        double p[3], su[3], sv[3];
        ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
        EXPECT_NEAR(std::hypot(p[0], p[1]), r, 1e-12);
        EXPECT_NEAR(p[2], 1.2, 1e-12);
        cagdEvalBsfDu(s, uv, su);
        cagdEvalBsfDv(s, uv, sv);
        double f1[3], f2[3];
        ASSERT_EQ(cagdCalcFundFormBsf(s, uv, f1, f2), 0);
        EXPECT_NEAR(f1[0], 1.0, 1e-12);  // unit speed along the axis
        EXPECT_NEAR(f1[1], 0.0, 1e-12);
        EXPECT_NEAR(f1[2], sv[0] * sv[0] + sv[1] * sv[1], 1e-12);
        EXPECT_NEAR(f2[0], 0.0, 1e-12);
        EXPECT_NEAR(f2[1], 0.0, 1e-12);
        // Normal curvature around the cylinder is ±1/r.
        EXPECT_NEAR(std::fabs(f2[2] / f1[2]), 1.0 / r, 1e-9);

        double frame[9], curv[2], disc = 0;
        ASSERT_EQ(cagdCalcCurvBsf(s, uv, frame, curv, &disc), 0);
        EXPECT_NEAR(std::fabs(curv[0]), 1.0 / r, 1e-9);
        EXPECT_NEAR(curv[1], 0.0, 1e-9);
        // Second axis: the radial normal; the three axes are orthonormal, the third first x second.
        EXPECT_NEAR(std::fabs(frame[3] * p[0] + frame[4] * p[1]) / r, 1.0, 1e-9);
        const double* a = frame;
        const double* b = frame + 3;
        const double* c = frame + 6;
        EXPECT_NEAR(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], 0.0, 1e-9);
        EXPECT_NEAR(a[0] * a[0] + a[1] * a[1] + a[2] * a[2], 1.0, 1e-9);
        EXPECT_NEAR(c[0], a[1] * b[2] - a[2] * b[1], 1e-12);
        EXPECT_NEAR(c[1], a[2] * b[0] - a[0] * b[2], 1e-12);
        EXPECT_NEAR(c[2], a[0] * b[1] - a[1] * b[0], 1e-12);
    }
}

TEST(EvalSurface, SaddlePrincipalDirections) {
    // The bilinear patch is z = uv: at the origin the curvatures are +1 along (1, 1) and -1.
    const Bsf s = makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, kBilinearNet);
    const double uv[2] = {0.0, 0.0};
    double frame[9], curv[2], disc = 0;
    ASSERT_EQ(cagdCalcCurvBsf(s, uv, frame, curv, &disc), 0);
    EXPECT_NEAR(curv[0], 1.0, 1e-12);
    EXPECT_NEAR(curv[1], -1.0, 1e-12);
    EXPECT_NEAR(disc, 4.0, 1e-12);
    const double h = std::sqrt(0.5);
    expectPoint(frame, h, h, 0, 1e-12);
    expectPoint(frame + 3, 0, 0, 1, 1e-12);
    expectPoint(frame + 6, h, -h, 0, 1e-12);
}

TEST(EvalCurve, SignedRadiusOfCurvature) {
    const double d1[3] = {0, 1, 0};
    const double d2[3] = {-0.5, 0, 0};  // unit-speed circle of radius 2 at (2, 0, 0)
    const double out[3] = {1, 0, 0}, in[3] = {-1, 0, 0}, zero[3] = {0, 0, 0};
    double radius = 0, normal[3];
    ASSERT_EQ(cagdCalcCurvRadius(d1, d2, out, &radius, normal), 0);
    EXPECT_NEAR(radius, 2.0, 1e-15);
    expectPoint(normal, -1, 0, 0, 1e-15);
    ASSERT_EQ(cagdCalcCurvRadius(d1, d2, in, &radius, normal), 0);
    EXPECT_NEAR(radius, -2.0, 1e-15);
    ASSERT_EQ(cagdCalcCurvRadius(d1, zero, out, &radius, normal), 0);
    EXPECT_EQ(radius, 0.0);
    expectPoint(normal, 0, 0, 0, 0);
    // A vanishing first derivative gives no radius instead of a division by zero.
    ASSERT_EQ(cagdCalcCurvRadius(zero, d2, out, &radius, normal), 1);
    EXPECT_EQ(radius, 0.0);
    expectPoint(normal, 0, 0, 0, 0);
}

TEST(FormProp, ControlPolygonLengths) {
    // 3 x 2 net with unit spacing.
    const Bsf s = makeSurface(2, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, 3, 2,
                              {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0});
    double uform = 0, vform = 0;
    ASSERT_EQ(cagd2CalcFormPropBsf(s, &uform, &vform), 0);
    EXPECT_DOUBLE_EQ(uform, 2.0);
    EXPECT_DOUBLE_EQ(vform, 1.0);
    EXPECT_EQ(cagd2CalcFormPropBsf(Bsf{}, &uform, &vform), 1);
    EXPECT_EQ(uform, 0.0);

    const Bcv c = makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 3, 4, 0, 3, 4, 0, 3, 4, 12});
    double len = -1;
    ASSERT_EQ(cagd2CalcFormPropBcv(c, &len), 0);
    EXPECT_DOUBLE_EQ(len, 5.0 + 0.0 + 12.0);
    Bcv one;
    ASSERT_EQ(cagdAlcBcv(1, 0, 1, 2, &one), 0);
    ASSERT_EQ(cagd2CalcFormPropBcv(one, &len), 0);
    EXPECT_EQ(len, 0.0);
    ASSERT_EQ(cagd2CalcFormPropBcv(Bcv{}, &len), 0);
    EXPECT_EQ(len, 0.0);
}

TEST(EvalCore, RowsOfTheBasisTable) {
    // Bezier cubic at t = 0.5: Bernstein values and their derivatives; the span record is
    // (g, s) = (4, 1).
    const double knot[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const double brk[2] = {0, 1};
    const int mlt[2] = {4, 4};
    double basis[4 * 64];
    int span[2];
    cagdEvalCore(3, 1, knot, brk, mlt, 0.5, 3, basis, span);
    EXPECT_EQ(span[0], 4);
    EXPECT_EQ(span[1], 1);
    const double want[4][4] = {
        {0.125, 0.375, 0.375, 0.125}, {-0.75, -0.75, 0.75, 0.75}, {3, -3, -3, 3}, {-6, 18, -18, 6}};
    for (int k = 0; k < 4; k++) {
        for (int j = 0; j < 4; j++) EXPECT_NEAR(basis[k * 4 + j], want[k][j], 1e-12);
    }
    // An inner breakpoint belongs to the span on its right; the end to the last span.
    const double knot2[9] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    const double brk2[3] = {0, 1, 2};
    const int mlt2[3] = {4, 1, 4};
    cagdEvalCore(3, 2, knot2, brk2, mlt2, 1.0, 0, basis, span);
    EXPECT_EQ(span[0], 5);
    EXPECT_EQ(span[1], 2);
    cagdEvalCore(3, 2, knot2, brk2, mlt2, 2.0, 0, basis, span);
    EXPECT_EQ(span[1], 2);
    cagdEvalCore(3, 2, knot2, brk2, mlt2, -3.0, 0, basis, span);
    EXPECT_EQ(span[1], 1);
    // Derivative rows above the degree are zero.
    const double knot3[5] = {0, 0, 1, 2, 2};
    const int mlt3[3] = {2, 1, 2};
    cagdEvalCore(1, 2, knot3, brk2, mlt3, 0.5, 3, basis, span);
    for (int k = 2 * 2; k < 4 * 2; k++) EXPECT_EQ(basis[k], 0.0);
}

namespace {

// The sum of a non-rational record's derivative of order (a, b) from rows ru, rv written out in
// its defined order: v outer, u inner, each term (N_v N_u) (P - base) added in turn, base the
// span's first point for a derivative and 0 for the point.
void plainSum(const Bsf& s, const BsfRows& ru, const BsfRows& rv, int a, int b, double out[3]) {
    const double* origin = &s.cp[3 * static_cast<size_t>(rv.first * s.ncpu + ru.first)];
    double acc[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j <= s.mv; j++) {
        for (int k = 0; k <= s.mu; k++) {
            const double* p =
                &s.cp[3 * static_cast<size_t>((rv.first + j) * s.ncpu + ru.first + k)];
            const double w = rv.basis[b * (s.mv + 1) + j] * ru.basis[a * (s.mu + 1) + k];
            for (int c = 0; c < 3; c++) acc[c] += w * (p[c] - (a + b == 0 ? 0.0 : origin[c]));
        }
    }
    for (int c = 0; c < 3; c++) out[c] = acc[c];
}

}  // namespace

// The sums that evaluate several points or orders side by side (shared spans, pairs in one
// register) give each the bits of its own sum in the defined order: every count of orders from
// 1 to 6 in several arrangements, and points of rows in the same span and in different spans, on
// the degrees summed apart (2, 3) and others, with parameters on knots and between them.
TEST(EvalSurface, SideBySideSumsKeepTheOrderOfEachSum) {
    std::mt19937 rng(5);
    const int degrees[][2] = {{2, 2}, {3, 3}, {4, 4}, {2, 3}, {1, 1}};
    const int all[6][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}};
    const int shuffled[6][2] = {{1, 1}, {0, 0}, {0, 2}, {1, 0}, {2, 0}, {0, 1}};
    for (const auto& m : degrees) {
        SCOPED_TRACE(::testing::Message() << "degrees " << m[0] << " " << m[1]);
        int ncpu = 0, ncpv = 0;
        const std::vector<double> ku = randomKnots(&rng, m[0], 4, 0.0, 2.0, &ncpu);
        const std::vector<double> kv = randomKnots(&rng, m[1], 3, -1.0, 1.0, &ncpv);
        const Bsf s = makeSurface(m[0], m[1], ku, kv, ncpu, ncpv, randomPoints(&rng, ncpu * ncpv));
        std::vector<double> us = ku, vs = kv;
        std::uniform_real_distribution<double> tu(-0.1, 2.1), tv(-1.1, 1.1);
        for (int i = 0; i < 6; i++) {
            us.push_back(tu(rng));
            vs.push_back(tv(rng));
        }
        // Nine parameters inside the first span each way: runs of points sharing their span.
        for (int i = 0; i < 9; i++) {
            us.push_back(ku[m[0]] + (ku[m[0] + 1] - ku[m[0]]) * (0.1 + 0.09 * i));
            vs.push_back(kv[m[1]] + (kv[m[1] + 1] - kv[m[1]]) * (0.9 - 0.08 * i));
        }
        std::vector<BsfRows> ru(us.size()), rv(vs.size());
        for (size_t i = 0; i < us.size(); i++) cagdEvalBsfRows(s, 0, us[i], 2, &ru[i]);
        for (size_t j = 0; j < vs.size(); j++) cagdEvalBsfRows(s, 1, vs[j], 2, &rv[j]);
        for (size_t i = 0; i < us.size(); i++) {
            for (size_t j = 0; j < vs.size(); j++) {
                for (const auto* list : {all, shuffled}) {
                    for (int count = 1; count <= 6; count++) {
                        double got[6][3];
                        ASSERT_EQ(cagdEvalBsfSums(s, ru[i], rv[j], count, list, got), 0);
                        for (int q = 0; q < count; q++) {
                            double want[3];
                            plainSum(s, ru[i], rv[j], list[q][0], list[q][1], want);
                            for (int c = 0; c < 3; c++)
                                ASSERT_EQ(got[q][c], want[c]) << "count " << count << " q " << q;
                        }
                    }
                }
            }
        }
        // Points of up to nine pairs of rows: runs that share a span and runs that do not, the
        // nine pairs inside the first spans (one run of shared spans, rows all different) and
        // those alternating with pairs of other spans.
        const size_t cu = us.size() - 9, cv = vs.size() - 9;
        for (size_t start = 0; start + 9 <= us.size() && start + 9 <= vs.size(); start++) {
            for (int count = 1; count <= 9; count++) {
                const BsfRows* pu[9];
                const BsfRows* pv[9];
                for (int q = 0; q < count; q++) {
                    pu[q] = &ru[start + (q < 4 ? 0 : q)];  // the first four share their u rows
                    pv[q] = &rv[start + (q % 3 == 0 ? 0 : q)];
                    if (start == 0) {
                        pu[q] = &ru[cu + q];
                        pv[q] = &rv[cv + q];
                    }
                    if (start == 1) {  // spans alternating: the clustered ones and others
                        pu[q] = &ru[q % 2 == 0 ? cu + q : ku.size() + q % 6];
                        pv[q] = &rv[q % 2 == 0 ? cv + q : kv.size() + q % 6];
                    }
                }
                double got[9][3];
                int status[9];
                cagdEvalBsfPoints(s, count, pu, pv, got, status);
                for (int q = 0; q < count; q++) {
                    ASSERT_EQ(status[q], 0);
                    double want[3];
                    plainSum(s, *pu[q], *pv[q], 0, 0, want);
                    for (int c = 0; c < 3; c++)
                        ASSERT_EQ(got[q][c], want[c]) << "count " << count << " q " << q;
                }
            }
        }
    }
}

// The rows of the lower orders do not depend on how many orders are asked for: degrees 2 and 3
// build orders 0 and 1 by paths of their own, which must give the bits of the general one
// (asked for orders up to 3) at knots, between them and beyond the ends.
TEST(EvalCore, LowerRowsAgreeWhateverTheOrdersAskedFor) {
    std::mt19937 rng(17);
    for (int m = 1; m <= 4; m++) {
        int ncp = 0;
        const std::vector<double> knot = randomKnots(&rng, m, 5, -1.0, 2.0, &ncp);
        std::vector<double> brk;
        std::vector<int> mlt;
        for (double k : knot) {
            if (brk.empty() || k > brk.back()) {
                brk.push_back(k);
                mlt.push_back(0);
            }
            mlt.back()++;
        }
        const int nsgm = static_cast<int>(brk.size()) - 1;
        std::vector<double> ts = knot;
        for (int i = 0; i <= 40; i++) ts.push_back(-1.3 + 3.6 * i / 40.0);
        for (double t : ts) {
            double all[4 * 64], fewer[4 * 64];
            int span[2], fspan[2];
            cagdEvalCore(m, nsgm, knot.data(), brk.data(), mlt.data(), t, 3, all, span);
            for (int n = 0; n <= 2; n++) {
                cagdEvalCore(m, nsgm, knot.data(), brk.data(), mlt.data(), t, n, fewer, fspan);
                EXPECT_EQ(fspan[0], span[0]);
                for (int k = 0; k < (n + 1) * (m + 1); k++)
                    ASSERT_EQ(fewer[k], all[k]) << "degree " << m << " t " << t << " n " << n;
            }
        }
    }
}

// The point and first derivative from one span search give the single evaluators' bits and
// statuses: polynomial and rational curves of several degrees, at breakpoints, between them,
// beyond both ends, a curve with an empty range and bad records; a vanishing weight sum writes
// the point's error line, then the derivative's.
TEST(EvalCurve, PointAndFirstDerivativeTogetherMatchTheSingleEvaluators) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> wd(0.5, 2.0);
    std::vector<Bcv> curves;
    for (int trial = 0; trial < 16; trial++) {
        const int m = 1 + trial % 4;
        int ncp = 0;
        const std::vector<double> knot = randomKnots(&rng, m, 1 + trial % 5, -1.0, 3.0, &ncp);
        const std::vector<double> cp = randomPoints(&rng, ncp);
        std::vector<double> w;
        for (int i = 0; i < ncp; i++) w.push_back(wd(rng));
        curves.push_back(trial % 2 == 0 ? makeCurve(m, knot, cp)
                                        : makeRationalCurve(m, knot, cp, w));
    }
    Bcv empty = curves[2];
    for (double& b : empty.brk) b = empty.brk[0];  // an empty parameter range
    curves.push_back(empty);
    Bcv unclamped = curves[0];
    unclamped.mlt[0] = 1;
    curves.push_back(unclamped);
    Bcv badDegree = curves[1];
    badDegree.m = 0;
    curves.push_back(badDegree);
    Bcv badWeights = curves[1];
    badWeights.wgt.pop_back();
    curves.push_back(badWeights);
    for (size_t i = 0; i < curves.size(); i++) {
        const Bcv& c = curves[i];
        std::vector<double> ts = {-1.5, 3.7, 0.3};
        for (double k : c.knot) ts.push_back(k);
        for (double t : ts) {
            double p[3] = {9, 9, 9}, d[3] = {9, 9, 9}, rp[3], rd[3];
            const int status = cagdEvalBcvD01(c, t, p, d);
            const int rstatus = cagdEvalBcv(c, t, rp);
            ASSERT_EQ(status, rstatus) << "curve " << i;
            if (rstatus == 0) {
                ASSERT_EQ(cagdEvalBcvD1(c, t, rd), 0);
            } else {
                rd[0] = rd[1] = rd[2] = 0.0;
            }
            for (int k = 0; k < 3; k++) {
                ASSERT_EQ(p[k], rp[k]) << "curve " << i << " t " << t;
                ASSERT_EQ(d[k], rd[k]) << "curve " << i << " t " << t;
            }
        }
    }
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    const Bcv c = makeRationalCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 0, 0}, {1, -1, 1});
    double p[3], d[3];
    ASSERT_EQ(cagdEvalBcvD01(c, 0.5, p, d), 0);
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    const size_t point = log.find("Error occured  cagdEvalBcv ");
    const size_t derivative = log.find("Error occured  cagdEvalBcvD1 ");
    ASSERT_NE(point, std::string::npos) << log;
    ASSERT_NE(derivative, std::string::npos) << log;
    EXPECT_LT(point, derivative);
}
