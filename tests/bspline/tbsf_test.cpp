// Assembly of trimmed surfaces from their parts and the transposed surface.
#include "bspline/tbsf.h"

#include <gtest/gtest.h>

#include <vector>

#include "bspline/eval.h"
#include "tests/bspline/fixtures.h"
#include "tests/bspline/reference.h"

using bsplinetest::makeSurface;
using bsplinetest::quarterCylinder;

namespace {

// A polynomial surface with different degrees, spans and counts in u and v: degree 1 with two
// spans over [0, 2] in u, degree 3 with one span over [0, 1] in v, its net wavy in z.
Bsf unevenSurface() {
    // The net is u-fastest: three points per row and four rows. x is i, y is j/3, and z bends with
    // both indices; for example, i = 2 and j = 3 gives z = 0.6 - 0.45 = 0.15.
    std::vector<double> cp;
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 3; i++) {
            cp.push_back(i);
            cp.push_back(j / 3.0);
            cp.push_back(0.1 * i * j - 0.05 * j * j);
        }
    }
    // The u knots {0, 0, 1, 2, 2} have breakpoints 0, 1 and 2, so the surface has two degree-1
    // spans over three points. The eight clamped v knots give one cubic span over four points.
    return makeSurface(1, 3, {0, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1}, 3, 4, cp);
}

// A closed loop of three curves with attributes.
Blop triangleLoop() {
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    Bcv curves[3] = {bsplinefix::bezierCubic(), bsplinefix::bezierCubic(),
                     bsplinefix::bezierCubic()};
    // Curve k runs from pts[k] to pts[k + 1], and the repeated a closes the loop. Control points
    // at i/3 make each cubic a straight segment; for example, point 1 of the b-to-c curve is (2/3,
    // 1/3, 0).
    const double* pts[4] = {a, b, c, a};
    for (int k = 0; k < 3; k++) {
        for (int i = 0; i < 4; i++) {
            for (int d = 0; d < 3; d++)
                curves[k].cp[3 * i + d] = pts[k][d] + (pts[k + 1][d] - pts[k][d]) * i / 3.0;
        }
    }
    const int sense[3] = {1, -1, 1}, line[3] = {4, 5, 6}, node[3] = {1, 2, 3}, bound[3] = {0, 0, 0},
              partner[3] = {7, 0, 9};
    Blop loop;
    EXPECT_EQ(cagdGenCloseBlop2(3, sense, line, node, bound, partner, curves, &loop), 0);
    return loop;
}

// Both surfaces are evaluated at parameters given separately for each one. This lets the transpose
// test compare S'(v, u) with S(u, v).
void expectSamePoint(const Bsf& a, double ua, double va, const Bsf& b, double ub, double vb) {
    const double uva[2] = {ua, va}, uvb[2] = {ub, vb};
    double pa[3], pb[3];
    ASSERT_EQ(cagdEvalBsf(a, uva, pa), 0);
    ASSERT_EQ(cagdEvalBsf(b, uvb, pb), 0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(pa[k], pb[k], 1e-13) << ua << " " << va;
}

}  // namespace

// Two surfaces are run through the same checks: the uneven polynomial one and the rational quarter
// cylinder. The second one also exercises the handling of weights.
TEST(TransposeBsf, ExchangesDirectionsAndKeepsEveryPoint) {
    for (const Bsf& s : {unevenSurface(), quarterCylinder(2.0, 3.0)}) {
        Bsf t;
        ASSERT_EQ(cagdTransposeBsf(s, &t), 0);
        EXPECT_EQ(t.mu, s.mv);
        EXPECT_EQ(t.mv, s.mu);
        EXPECT_EQ(t.ncpu, s.ncpv);
        EXPECT_EQ(t.ncpv, s.ncpu);
        EXPECT_EQ(t.nsgmu, s.nsgmv);
        EXPECT_EQ(t.nsgmv, s.nsgmu);
        EXPECT_EQ(t.knotu, s.knotv);
        EXPECT_EQ(t.knotv, s.knotu);
        EXPECT_EQ(t.brku, s.brkv);
        EXPECT_EQ(t.mltv, s.mltu);
        EXPECT_EQ(t.nwgtu, s.nwgtv);
        EXPECT_EQ(t.nwgtv, s.nwgtu);
        // S'(v, u) = S(u, v) over the whole range.
        const double u0 = s.brku.front(), u1 = s.brku.back();
        const double v0 = s.brkv.front(), v1 = s.brkv.back();
        // The grid has 5 by 5 samples, ends included. On the uneven surface, u steps by 0.5 over
        // [0, 2] and v steps by 0.25 over [0, 1].
        for (int i = 0; i <= 4; i++) {
            for (int j = 0; j <= 4; j++) {
                const double u = u0 + (u1 - u0) * i / 4, v = v0 + (v1 - v0) * j / 4;
                expectSamePoint(t, v, u, s, u, v);
            }
        }
        // Transposing twice gives the surface back, in place too.
        ASSERT_EQ(cagdTransposeBsf(t, &t), 0);
        // This second call passes the same record as both source and result. Matching cp and wgt
        // here shows that the in-place transpose reads its input before it overwrites it.
        EXPECT_EQ(t.cp, s.cp);
        EXPECT_EQ(t.wgt, s.wgt);
        EXPECT_EQ(t.knotu, s.knotu);
    }
}

TEST(TransposeBsf, RefusesAnIncompleteSurface) {
    Bsf s = unevenSurface();
    // A full net needs 3 * 3 * 4 = 36 values, and only three points are left.
    s.cp.resize(9);
    Bsf t = unevenSurface();
    EXPECT_EQ(cagdTransposeBsf(s, &t), 9);
    EXPECT_EQ(t.ncpu, 0);
    EXPECT_TRUE(t.cp.empty());
    Bsf w = quarterCylinder(1.0, 1.0);
    w.nwgtu = 1;  // weights that do not match the net
    EXPECT_EQ(cagdTransposeBsf(w, &t), 9);
}

TEST(CreTbsf, AssemblesSurfaceRangesAndLoopCopies) {
    const Bsf s = unevenSurface();
    const Blop outer = triangleLoop();
    const std::vector<Blop> inner = {triangleLoop(), triangleLoop()};
    const double upara[2] = {0.25, 1.5}, vpara[2] = {0.0, 1.0};
    TrimSurface t;
    t.ninner = 7;  // overwritten: the record is zeroed first
    ASSERT_EQ(
        cagdCreTbsf(s.mu, s.mv, s.nknotu, s.knotu.data(), s.nknotv, s.knotv.data(), s.ncpu, s.ncpv,
                    s.cp.data(), 0, 0, nullptr, upara, vpara, 1, 2, outer, inner.data(), &t),
        0);
    EXPECT_EQ(t.bsf.mu, 1);
    EXPECT_EQ(t.bsf.mv, 3);
    EXPECT_EQ(t.bsf.nsgmu, 2);
    EXPECT_EQ(t.bsf.nsgmv, 1);
    EXPECT_EQ(t.bsf.brku, (std::vector<double>{0, 1, 2}));
    // For the knots {0, 0, 1, 2, 2}, breakpoint 0 appears twice, 1 once and 2 twice.
    EXPECT_EQ(t.bsf.mltu, (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(t.bsf.mltv, (std::vector<int>{4, 4}));
    EXPECT_EQ(t.bsf.cp, s.cp);
    EXPECT_EQ(t.bsf.nwgtu * t.bsf.nwgtv, 0);
    EXPECT_EQ(t.upara[0], 0.25);
    EXPECT_EQ(t.upara[1], 1.5);
    EXPECT_EQ(t.nouter, 1);
    ASSERT_EQ(t.ninner, 2);
    ASSERT_EQ(t.inner.size(), 2u);
    EXPECT_EQ(t.outer.n3d, 3);
    EXPECT_EQ(t.outer.partner, outer.partner);
    EXPECT_EQ(t.inner[1].tbcv[2].bcv.cp, inner[1].tbcv[2].bcv.cp);
    // The surface is sampled at u = 0, 0.5, 1, 1.5 and v = 0, 1/3, 2/3, 1.
    for (int i = 0; i <= 3; i++) expectSamePoint(t.bsf, i / 2.0, i / 3.0, s, i / 2.0, i / 3.0);
}

TEST(CreTbsf, CopiesWeightsAndInnerLoopsWithoutOuterLoop) {
    const Bsf s = quarterCylinder(1.0, 2.0);
    const Blop outer = triangleLoop();
    const Blop inner = triangleLoop();
    const double upara[2] = {0, 2}, vpara[2] = {0, 1};
    TrimSurface t;
    ASSERT_EQ(cagdCreTbsf(s.mu, s.mv, s.nknotu, s.knotu.data(), s.nknotv, s.knotv.data(), s.ncpu,
                          s.ncpv, s.cp.data(), s.nwgtu, s.nwgtv, s.wgt.data(), upara, vpara, 0, 1,
                          outer, &inner, &t),
              0);
    EXPECT_EQ(t.bsf.wgt, s.wgt);
    EXPECT_EQ(t.nouter, 0);
    EXPECT_EQ(t.outer.n3d, 0);
    EXPECT_TRUE(t.outer.tbcv.empty());
    ASSERT_EQ(t.ninner, 1);
    EXPECT_EQ(t.inner[0].n3d, 3);
    expectSamePoint(t.bsf, 1.0, 0.5, s, 1.0, 0.5);
}

// Every case passes a null inner-loop array. That is why a positive inner count fails with status
// 10.
TEST(CreTbsf, StatusesOfBadInput) {
    const Bsf s = unevenSurface();
    const Blop outer = triangleLoop();
    const double r[2] = {0, 1};
    const std::vector<double> down = {1, 1, 0, 0, 0};
    struct Case {
        const char* name;
        int ncpu;
        const double* knotu;
        int nouter;
        int ninner;
        int status;
    } cases[] = {
        {"no control points in u", 0, s.knotu.data(), 1, 0, 1},
        {"decreasing knots", 3, down.data(), 1, 0, 9},
        {"missing knots", 3, nullptr, 1, 0, 9},
        {"two outer loops", 3, s.knotu.data(), 2, 0, 10},
        {"negative inner count", 3, s.knotu.data(), 1, -1, 10},
        {"inner loops missing", 3, s.knotu.data(), 1, 1, 10},
    };
    for (const Case& c : cases) {
        TrimSurface t;
        EXPECT_EQ(
            cagdCreTbsf(s.mu, s.mv, s.nknotu, c.knotu, s.nknotv, s.knotv.data(), c.ncpu, s.ncpv,
                        s.cp.data(), 0, 0, nullptr, r, r, c.nouter, c.ninner, outer, nullptr, &t),
            c.status)
            << c.name;
        // Whatever the status, a failed call leaves no net and no outer loop in the record.
        EXPECT_EQ(t.bsf.ncpu, 0) << c.name;
        EXPECT_TRUE(t.bsf.cp.empty()) << c.name;
        EXPECT_EQ(t.nouter, 0) << c.name;
    }
}
