#include "bspline/uvloop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "bspline/fairing.h"
#include "bspline/linecurve.h"
#include "tests/bspline/fixtures.h"
#include "tests/bspline/reference.h"
#include "tests/support/cad_fixtures.h"

using bsplinefix::distance;
using bsplinetest::expectPoint;
using bsplinetest::makeCurve;
using bsplinetest::makeSurface;

namespace {

Bcv line(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    Bcv c;
    EXPECT_EQ(cagdCreLineBcv(a.data(), b.data(), &c), 0);
    return c;
}

// The plane S(u, v) = (u, v, 0) over [0, 4]^2.
Bsf plane4() {
    return makeSurface(1, 1, {0, 0, 4, 4}, {0, 0, 4, 4}, 2, 2,
                       {0, 0, 0, 4, 0, 0, 0, 4, 0, 4, 4, 0});
}

// A closed loop of straight cubics through the given corners.
Blop polygonLoop(const std::vector<std::array<double, 3>>& corners) {
    std::vector<Bcv> curves;
    for (size_t i = 0; i < corners.size(); i++)
        curves.push_back(line(corners[i], corners[(i + 1) % corners.size()]));
    Blop loop;
    EXPECT_EQ(cagdGenCloseBlop(static_cast<int>(curves.size()), curves.data(), &loop), 0);
    for (Bcv& c : curves) cagdFreBcv(&c);
    return loop;
}

// Distance of the point (x, y) to the segment a-b in the xy plane.
double segmentDistance(const double* p, const double* a, const double* b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// Largest distance from the surface image of the uv curve (sampled over its range) to the
// model curve.
double imageDistance(const Bsf& s, const LoopCurve& model, const LoopCurve& uv) {
    double most = 0.0;
    for (int k = 0; k <= 40; k++) {
        const double tu = uv.para[0] + (uv.para[1] - uv.para[0]) * k / 40;
        double q[3], img[3];
        EXPECT_EQ(cagdEvalBcv(uv.bcv, tu, q), 0);
        const double pair[2] = {q[0], q[1]};
        EXPECT_EQ(cagdEvalBsf(s, pair, img), 0);
        most = std::fmax(most, bsplinefix::distanceToCurve(model.bcv, img));
    }
    return most;
}

// Checks that each uv curve starts exactly where the previous one ends, with z = 0 throughout.
void expectClosedUVLoop(const Blop& loop) {
    ASSERT_EQ(loop.nuv, loop.n3d);
    for (int i = 0; i < loop.nuv; i++) {
        const Bcv& c = loop.uv[i].bcv;
        const Bcv& prev = loop.uv[(i + loop.nuv - 1) % loop.nuv].bcv;
        ASSERT_GT(c.m, 0);
        for (int k = 0; k < 3; k++) EXPECT_EQ(c.cp[k], prev.cp[3 * (prev.ncp - 1) + k]) << i;
        for (int j = 0; j < c.ncp; j++) EXPECT_EQ(c.cp[3 * j + 2], 0.0);
        EXPECT_EQ(loop.uv[i].para[0], c.brk.front());
        EXPECT_EQ(loop.uv[i].para[1], c.brk.back());
    }
}

const double kTol[2] = {1e-4, 1e-3};

}  // namespace

TEST(GenUVlop, SquareOnAPlaneMapsToItsOwnCoordinates) {
    TrimSurface t;
    t.bsf = plane4();
    t.nouter = 1;
    t.outer = polygonLoop({{{1, 1, 0}}, {{3, 1, 0}}, {{3, 3, 0}}, {{1, 3, 0}}});
    ASSERT_EQ(cagdGenUVlop(&t, kTol), 0);
    EXPECT_EQ(t.outer.nuv, 4);
    expectClosedUVLoop(t.outer);
    for (int i = 0; i < 4; i++) {
        const Bcv& uv = t.outer.uv[i].bcv;
        const Bcv& model = t.outer.tbcv[i].bcv;
        const double* a = &model.cp[0];
        const double* b = &model.cp[3 * (model.ncp - 1)];
        for (int j = 0; j < uv.ncp; j++) EXPECT_LT(segmentDistance(&uv.cp[3 * j], a, b), 1e-6);
        // A straight model curve gets the straight cubic: control points at thirds.
        ASSERT_EQ(uv.ncp, model.ncp);
        for (int j = 0; j < uv.ncp; j++) {
            EXPECT_NEAR(uv.cp[3 * j], model.cp[3 * j], 1e-6);
            EXPECT_NEAR(uv.cp[3 * j + 1], model.cp[3 * j + 1], 1e-6);
        }
        EXPECT_LT(imageDistance(t.bsf, t.outer.tbcv[i], t.outer.uv[i]), 1e-6);
    }
    cagdFreTbsf(&t);
}

TEST(GenUVlop, UnitSquareFixtureWithAHoleMapsExactly) {
    CadFixture fx = cadUnitSquare(true, false);
    TrimSurface& t = fx.tbsf[1];
    ASSERT_EQ(t.ninner, 1);
    ASSERT_EQ(cagdFreUVlop(&t), 0);
    ASSERT_EQ(cagdGenUVlop(&t, kTol), 0);
    for (Blop* loop : {&t.outer, &t.inner[0]}) {
        expectClosedUVLoop(*loop);
        for (int i = 0; i < loop->n3d; i++) {
            // On the unit square the parameters are the coordinates.
            double q[3], p[3];
            ASSERT_EQ(cagdEvalBcv(loop->uv[i].bcv, loop->uv[i].para[0], q), 0);
            ASSERT_EQ(cagdEvalBcv(loop->tbcv[i].bcv, loop->tbcv[i].para[0], p), 0);
            expectPoint(q, p[0], p[1], 0, 1e-9);
            EXPECT_LT(imageDistance(t.bsf, loop->tbcv[i], loop->uv[i]), 1e-6);
        }
    }
}

TEST(GenUVlop, QuarterCylinderBoundaryMapsToTheEdgesOfItsParameterSquare) {
    CadFixture fx = cadQuarterCylinder(true, false);
    TrimSurface& t = fx.tbsf[1];
    ASSERT_EQ(cagdFreUVlop(&t), 0);
    ASSERT_EQ(cagdGenUVlop(&t, kTol), 0);
    expectClosedUVLoop(t.outer);
    for (int i = 0; i < t.outer.n3d; i++) {
        const Bcv& uv = t.outer.uv[i].bcv;
        // Every uv control point lies on an edge of the parameter range.
        for (int j = 0; j < uv.ncp; j++) {
            const double u = uv.cp[3 * j], v = uv.cp[3 * j + 1];
            const double edge = std::fmin(
                std::fmin(std::fabs(u - t.bsf.brku.front()), std::fabs(u - t.bsf.brku.back())),
                std::fmin(std::fabs(v - t.bsf.brkv.front()), std::fabs(v - t.bsf.brkv.back())));
            EXPECT_LT(edge, 1e-5) << i << " " << j;
        }
        EXPECT_LT(imageDistance(t.bsf, t.outer.tbcv[i], t.outer.uv[i]), 1e-4) << i;
    }
}

TEST(GenUVlop, OneCurveLoopStartsAndEndsAtTheSamePair) {
    // A closed cubic of four segments round (2, 2) on the plane.
    Bcv ring = makeCurve(3, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4},
                         {3, 2, 0, 3, 3, 0, 2, 3.4, 0, 1, 3, 0, 0.7, 2, 0, 1.5, 0.8, 0, 3, 2, 0});
    TrimSurface t;
    t.bsf = plane4();
    t.nouter = 1;
    ASSERT_EQ(cagdGenCloseBlop(1, &ring, &t.outer), 0);
    ASSERT_EQ(cagdGenUVlop(&t, kTol), 0);
    ASSERT_EQ(t.outer.nuv, 1);
    const Bcv& uv = t.outer.uv[0].bcv;
    for (int k = 0; k < 3; k++) EXPECT_EQ(uv.cp[k], uv.cp[3 * (uv.ncp - 1) + k]);
    expectPoint(&uv.cp[0], 3, 2, 0, 1e-9);
    // A wavy closed curve: the guide fit follows it to a few thousandths.
    EXPECT_LT(imageDistance(t.bsf, t.outer.tbcv[0], t.outer.uv[0]), 5e-3);
    cagdFreBcv(&ring);
    cagdFreTbsf(&t);
}

TEST(GenUVlop, FailureKeepsTheCurvesBuiltSoFar) {
    TrimSurface t;
    t.bsf = plane4();
    t.nouter = 1;
    t.outer = polygonLoop({{{1, 1, 0}}, {{3, 1, 0}}, {{3, 3, 0}}, {{1, 3, 0}}});
    // The third curve claims a range beyond its last breakpoint: its span count fails.
    t.outer.tbcv[2].para[0] = 10;
    t.outer.tbcv[2].para[1] = 11;
    EXPECT_EQ(cagdGenUVlop(&t, kTol), 1);
    EXPECT_EQ(t.outer.nuv, 2);
    ASSERT_EQ(t.outer.uv.size(), 2u);
    EXPECT_GT(t.outer.uv[1].bcv.m, 0);
    EXPECT_EQ(cagdGenUVlop(&t, nullptr), 1);
    cagdFreTbsf(&t);
}

TEST(GenUVbcv, SpanCountFailuresAndFreeEnds) {
    const Bsf s = plane4();
    LoopCurve lc;
    lc.bcv = line({{1, 1, 0}}, {{3, 2, 0}});
    const double len = std::sqrt(5.0);
    const int free2[2] = {0, 0};
    const double pair[2] = {0, 0};
    LoopCurve out;
    double maxdist = -1;
    lc.para[0] = len + 1;
    lc.para[1] = len + 2;
    EXPECT_EQ(cagdGenUVbcv(s, lc, free2, pair, pair, 1e-4, &out, &maxdist), 1);
    lc.para[0] = len - 1e-6;
    EXPECT_EQ(cagdGenUVbcv(s, lc, free2, pair, pair, 1e-4, &out, &maxdist), 2);
    EXPECT_EQ(out.bcv.m, 0);
    // Free ends: the samples' own feet, so the curve runs from (1, 1) to (3, 2).
    lc.para[0] = 0;
    lc.para[1] = len;
    ASSERT_EQ(cagdGenUVbcv(s, lc, free2, pair, pair, 1e-4, &out, &maxdist), 0);
    expectPoint(&out.bcv.cp[0], 1, 1, 0, 1e-9);
    expectPoint(&out.bcv.cp[3 * (out.bcv.ncp - 1)], 3, 2, 0, 1e-9);
    EXPECT_LT(maxdist, 1e-6);
    EXPECT_GE(maxdist, 0.0);
    cagdFreLoopCurve(&out);
    cagdFreLoopCurve(&lc);
}

TEST(OnSrfProjBcv, CurveProjectedOntoACylinderStaysOnIt) {
    const Bsf cyl = bsplinetest::quarterCylinder(1.0, 1.0);  // radius 1 about z, 0 <= z <= 1
    Bcv c;
    const double p0[3] = {1.2, 0.1, 0.2};
    const double p1[3] = {0.1, 1.2, 0.8};
    ASSERT_EQ(cagdCreLineBcv2(p0, p1, 3, &c), 0);
    ASSERT_EQ(cagdOnSrfProjBcv(cyl, 8, &c), 0);
    EXPECT_EQ(c.m, 3);
    EXPECT_EQ(c.nsgm, 3);
    for (int k = 0; k <= 100; k++) {
        const double t = c.brk.front() + (c.brk.back() - c.brk.front()) * k / 100;
        double q[3];
        ASSERT_EQ(cagdEvalBcv(c, t, q), 0);
        EXPECT_NEAR(std::hypot(q[0], q[1]), 1.0, 1e-3) << t;
    }
    // The feet of the ends are the ends' radial projections.
    const double r0 = std::hypot(1.2, 0.1);
    expectPoint(&c.cp[0], 1.2 / r0, 0.1 / r0, 0.2, 1e-5);
    cagdFreBcv(&c);
}

TEST(OnSrfProjBcv, FailingRefitKeepsTheCurve) {
    const Bsf s = plane4();
    // A closed curve: its first and last feet coincide, which the fair fit refuses.
    Bcv ring =
        makeCurve(3, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {3, 2, 1, 3, 3, 1, 1, 3, 1, 1, 1, 1, 3, 2, 1});
    const std::vector<double> before = ring.cp;
    EXPECT_NE(cagdOnSrfProjBcv(s, 8, &ring), 0);
    EXPECT_EQ(ring.cp, before);
    EXPECT_EQ(cagdOnSrfProjBcv(s, 0, &ring), 1);
    EXPECT_EQ(ring.cp, before);
    Bcv empty;
    EXPECT_EQ(cagdOnSrfProjBcv(s, 8, &empty), 1);
    cagdFreBcv(&ring);
}

TEST(OnSrfProjBcv, ParameterCurveGivesAModelCurveOnTheSurface) {
    const Bsf cyl = bsplinetest::quarterCylinder(1.0, 1.0);
    // A uv curve of two segments across the patch: u (height) and v (arc) both vary.
    Bcv uv = makeCurve(3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1},
                       {0.1, 0.1, 0, 0.3, 0.3, 0, 0.5, 0.4, 0, 0.7, 0.7, 0, 0.9, 0.9, 0});
    for (int variant = 0; variant < 2; variant++) {
        Bcv out;
        int made = -1;
        double maxdist = -1;
        if (variant == 0) {
            ASSERT_EQ(cagd2OnSrfProjBcv(cyl, uv, 1e-3, &out, &made, &maxdist), 0);
        } else {
            ASSERT_EQ(cagd2OnSrfProjBcv2(cyl, uv, 1e-3, &out, &made, &maxdist), 0);
        }
        ASSERT_EQ(made, 1) << variant;
        EXPECT_EQ(out.m, 3);
        EXPECT_GE(out.nsgm, 4);
        EXPECT_LT(maxdist, 1e-3);
        for (int k = 0; k <= 60; k++) {
            const double t = out.brk.front() + (out.brk.back() - out.brk.front()) * k / 60;
            double q[3];
            ASSERT_EQ(cagdEvalBcv(out, t, q), 0);
            EXPECT_NEAR(std::hypot(q[0], q[1]), 1.0, 1e-3);
        }
        // It starts at the surface point of the uv curve's start.
        double start[3];
        const double pair[2] = {0.1, 0.1};
        ASSERT_EQ(cagdEvalBsf(cyl, pair, start), 0);
        expectPoint(&out.cp[0], start[0], start[1], start[2], 1e-9);
        cagdFreBcv(&out);
    }
    // An empty uv curve makes nothing.
    Bcv empty, out;
    int made = -1;
    double maxdist = -1;
    ASSERT_EQ(cagd2OnSrfProjBcv(cyl, empty, 1e-3, &out, &made, &maxdist), 0);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(out.m, 0);
    cagdFreBcv(&uv);
}

TEST(OnSrfProjUVbcv, ModelCurveOnAPlaneGivesItsCoordinates) {
    const Bsf s = plane4();
    Bcv model = makeCurve(3, {0, 0, 0, 0, 1, 2, 2, 2, 2},
                          {0.5, 0.5, 0, 1.2, 0.9, 0, 2.0, 1.5, 0, 2.8, 2.0, 0, 3.5, 2.2, 0});
    Bcv uv;
    int found = -1;
    double maxdist = -1;
    ASSERT_EQ(cagd2OnSrfProjUVbcv(s, model, 1e-3, &uv, &found, &maxdist), 0);
    ASSERT_EQ(found, 1);
    EXPECT_LT(maxdist, 5e-3);
    EXPECT_EQ(uv.m, 3);
    for (int j = 0; j < uv.ncp; j++) EXPECT_EQ(uv.cp[3 * j + 2], 0.0);
    // Every point of the uv curve, read as (x, y, 0), lies on the model curve.
    for (int k = 0; k <= 40; k++) {
        const double t = uv.brk.front() + (uv.brk.back() - uv.brk.front()) * k / 40;
        double q[3];
        ASSERT_EQ(cagdEvalBcv(uv, t, q), 0);
        EXPECT_LT(bsplinefix::distanceToCurve(model, q), 5e-3) << t;
    }
    cagdFreBcv(&uv);
    cagdFreBcv(&model);
}
