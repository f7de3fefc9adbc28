// The trimmed-surface refit: loops left alone or rebuilt on their base surface, short curves
// dropped with their attributes, rebuilt curves that grow too long refused, and a loop lifted off
// a cylinder brought back onto it.
#include "trim/trimrefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/linecurve.h"
#include "bspline/project.h"
#include "bspline/records.h"
#include "tests/support/cad_fixtures.h"
#include "tests/trim/base_fixtures.h"
#include "tests/trim/trace_support.h"

namespace {

using basetest::planeBsf;
using trimtest::countOf;
using trimtest::labelOf;

const double kTol[2] = {0.001, 0.0038053};
constexpr double kTrimtol = 0.01;
constexpr double kMinicrv = 0.05;

// A loop of twelve straight curves around [0,4] x [0,1] in z = 0: ten of length about 1 and two
// of length 0.01 (positions 4 and 10); the curve at position 1 is lifted 0.5, so exactly one in
// ten of the gap samples (5 of 50) lies off the plane. Attribute k of curve i is 100 k + i;
// the loop also holds parameter-space copies of its curves.
TrimSurface tenthOffLoop() {
    const double pts[13][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0},    {3.99, 0}, {4, 0}, {4, 1},
                               {3, 1}, {2, 1}, {1, 1}, {0.01, 1}, {0, 1},    {0, 0}};
    TrimSurface t;
    cagdCopyBsf(planeBsf(3, 2, 2, 4.0), &t.bsf);
    t.upara[1] = t.vpara[1] = 1.0;
    t.nouter = 1;
    Blop& b = t.outer;
    b.close = 1;
    b.n3d = b.nuv = 12;
    b.tbcv.resize(12);
    b.uv.resize(12);
    for (int i = 0; i < 12; i++) {
        const double z = i == 1 ? 0.5 : 0.0;
        const double p[3] = {pts[i][0], pts[i][1], z}, q[3] = {pts[i + 1][0], pts[i + 1][1], z};
        LoopCurve& lc = b.tbcv[static_cast<size_t>(i)];
        cagdCreLineBcv(p, q, &lc.bcv);
        lc.para[0] = lc.bcv.brk.front();
        lc.para[1] = lc.bcv.brk.back();
        cagdCopyBcv(lc.bcv, &b.uv[static_cast<size_t>(i)].bcv);
        b.sense.push_back(100 + i);
        b.line.push_back(200 + i);
        b.node.push_back(300 + i);
        b.bound.push_back(400 + i);
        b.partner.push_back(500 + i);
    }
    return t;
}

void expectSameLoop(const Blop& a, const Blop& b) {
    EXPECT_EQ(a.close, b.close);
    EXPECT_EQ(a.n3d, b.n3d);
    EXPECT_EQ(a.nuv, b.nuv);
    EXPECT_EQ(a.sense, b.sense);
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.node, b.node);
    EXPECT_EQ(a.bound, b.bound);
    EXPECT_EQ(a.partner, b.partner);
    ASSERT_EQ(a.tbcv.size(), b.tbcv.size());
    for (size_t i = 0; i < a.tbcv.size(); i++) {
        EXPECT_EQ(a.tbcv[i].para[0], b.tbcv[i].para[0]);
        EXPECT_EQ(a.tbcv[i].para[1], b.tbcv[i].para[1]);
        EXPECT_EQ(a.tbcv[i].bcv.cp, b.tbcv[i].bcv.cp);
        EXPECT_EQ(a.tbcv[i].bcv.knot, b.tbcv[i].bcv.knot);
    }
    ASSERT_EQ(a.uv.size(), b.uv.size());
    for (size_t i = 0; i < a.uv.size(); i++) EXPECT_EQ(a.uv[i].bcv.cp, b.uv[i].bcv.cp);
}

class TrimRefit : public trimtest::TraceTest {
  protected:
    void SetUp() override {
        TraceTest::SetUp();
        traceOn(30155);
        traceOn(26288);
        traceOn(26289);
    }
};

TEST_F(TrimRefit, LevelOneKeepsALoopWithinToleranceLevelTwoRebuildsIt) {
    for (const int level : {1, 2}) {
        SCOPED_TRACE(level);
        TrimSurface t = tenthOffLoop();
        TrimSurface before;
        cagdCopyTbsf(t, &before);
        const int status = level == 1 ? srfit3RefitTrimSurface1(kMinicrv, kTrimtol, kTol, &t)
                                      : srfit3RefitTrimSurface2(kMinicrv, kTrimtol, kTol, &t);
        EXPECT_EQ(status, 0);
        if (level == 1) {
            expectSameLoop(t.outer, before.outer);
        } else {
            const Blop& b = t.outer;
            EXPECT_NE(log().find(trimtest::intLine("gapflg=", 0)), std::string::npos);
            // The short curves 4 and 10 are gone, and so are their attributes.
            const std::vector<int> kept = {0, 1, 2, 3, 5, 6, 7, 8, 9, 11};
            EXPECT_EQ(b.n3d, 10);
            EXPECT_EQ(b.tbcv.size(), 10u);
            std::vector<int> sense, line, node, bound, partner;
            for (int i : kept) {
                sense.push_back(100 + i);
                line.push_back(200 + i);
                node.push_back(300 + i);
                bound.push_back(400 + i);
                partner.push_back(500 + i);
            }
            EXPECT_EQ(b.sense, sense);
            EXPECT_EQ(b.line, line);
            EXPECT_EQ(b.node, node);
            EXPECT_EQ(b.bound, bound);
            EXPECT_EQ(b.partner, partner);
            EXPECT_EQ(b.nuv, 0);
            EXPECT_TRUE(b.uv.empty());
            for (int i = 0; i < 10; i++) {
                const Bcv& c = b.tbcv[static_cast<size_t>(i)].bcv;
                const Bcv& next = b.tbcv[static_cast<size_t>((i + 1) % 10)].bcv;
                // Joints averaged: each curve ends where the next begins.
                for (int k = 0; k < 3; k++)
                    EXPECT_EQ(c.cp[static_cast<size_t>(3 * (c.ncp - 1) + k)],
                              next.cp[static_cast<size_t>(k)]);
                EXPECT_EQ(b.tbcv[static_cast<size_t>(i)].para[0], c.brk.front());
                EXPECT_EQ(b.tbcv[static_cast<size_t>(i)].para[1], c.brk.back());
                // Every curve lies on the plane within trimtol, the lifted one included.
                for (int s = 0; s <= 20; s++) {
                    double p[3];
                    cagdEvalBcv(c, c.brk.front() + (c.brk.back() - c.brk.front()) * s / 20, p);
                    EXPECT_LE(std::fabs(p[2]), kTrimtol) << i;
                }
            }
        }
        cagdFreTbsf(&t);
        cagdFreTbsf(&before);
    }
}

TEST_F(TrimRefit, GapCheckCountsTenthsAndEmptyCurves) {
    // The curves of the loop above, without the short ones: 5 of 50 samples off is no gap;
    // with a second lifted curve, 10 of 50 is. An empty curve marks the loop -1.
    TrimSurface t = tenthOffLoop();
    std::vector<Bcv> curves;
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8, 9, 11})
        curves.push_back(t.outer.tbcv[static_cast<size_t>(i)].bcv);
    const std::vector<unsigned char> flags(11, 1);
    std::vector<int> gaps(11, 7);
    int gapflg = 7;
    EXPECT_EQ(
        srfit3CheckGapBlop(t.bsf, 10, flags.data(), curves.data(), kTrimtol, &gapflg, gaps.data()),
        0);
    EXPECT_EQ(gapflg, 0);
    EXPECT_EQ(gaps, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 7}));
    for (size_t k = 2; k < curves[5].cp.size(); k += 3) curves[5].cp[k] = -0.5;
    srfit3CheckGapBlop(t.bsf, 10, flags.data(), curves.data(), kTrimtol, &gapflg, gaps.data());
    EXPECT_EQ(gapflg, 1);
    curves.push_back(Bcv{});
    srfit3CheckGapBlop(t.bsf, 11, flags.data(), curves.data(), kTrimtol, &gapflg, gaps.data());
    EXPECT_EQ(gapflg, -1);
    cagdFreTbsf(&t);
}

TEST_F(TrimRefit, RebuiltCurveMoreThanHalfAgainLongerIsRefused) {
    // The straight curve from (1, 1) to (2, 1) on the plane x = 10 u, y = 10 v, given a parameter
    // curve from (0.1, 0.1) to (ue, 0.1): the rebuilt curve runs from x = 1 to x = 10 ue.
    const Bsf plane = planeBsf(3, 2, 2, 10.0);
    const struct {
        double ue;
        bool taken;
    } cases[] = {{0.24, true}, {0.26, false}, {0.5, false}, {0.15, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ue);
        std::vector<Bcv> curves(2), uv(2);  // the second slot is empty: no joints to average
        const double a[3] = {1, 1, 0}, b[3] = {2, 1, 0};
        cagdCreLineBcv(a, b, &curves[0]);
        const double ua[3] = {0.1, 0.1, 0}, ub[3] = {c.ue, 0.1, 0};
        cagdCreLineBcv(ua, ub, &uv[0]);
        const std::vector<double> before = curves[0].cp;
        const unsigned char flags[2] = {1, 0}, uvflags[2] = {1, 0};
        double maxdev = -1.0;
        EXPECT_EQ(srfit3GenBlopOnSurf2(plane, kTrimtol, 0.001, 2, uvflags, uv.data(), flags,
                                       curves.data(), &maxdev),
                  0);
        if (c.taken) {
            double p[3];
            cagdEvalBcv(curves[0], curves[0].brk.back(), p);
            EXPECT_NEAR(p[0], 10 * c.ue, kTrimtol);
            EXPECT_NEAR(p[1], 1.0, kTrimtol);
            EXPECT_LE(maxdev, kTrimtol);
        } else {
            EXPECT_EQ(curves[0].cp, before);
            EXPECT_EQ(maxdev, 0.0);
        }
        for (Bcv& k : curves) cagdFreBcv(&k);
        for (Bcv& k : uv) cagdFreBcv(&k);
    }
}

// The cubic arc of radius r about the z axis at height z from angle a to angle b (radians).
Bcv arc(double r, double z, double a, double b) {
    const double k = 4.0 / 3.0 * std::tan((b - a) / 4.0) * r;
    const double cp[12] = {r * std::cos(a),
                           r * std::sin(a),
                           z,
                           r * std::cos(a) - k * std::sin(a),
                           r * std::sin(a) + k * std::cos(a),
                           z,
                           r * std::cos(b) + k * std::sin(b),
                           r * std::sin(b) - k * std::cos(b),
                           z,
                           r * std::cos(b),
                           r * std::sin(b),
                           z};
    const double knot[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    Bcv c;
    cagdSetBcv(3, 8, knot, 4, cp, &c);
    return c;
}

TEST_F(TrimRefit, LoopLiftedOffACylinderComesBackOntoIt) {
    // A patch of the unit cylinder about z (bicubic, within 3e-4 of the true cylinder) and a
    // loop around 15..75 degrees, z 0.2 .. 0.8, lifted 0.5 off it (radius 1.5).
    CadFixture fx = cadQuarterCylinder(false, false);
    TrimSurface t;
    cagdCopyBsf(fx.tbsf[1].bsf, &t.bsf);
    t.nouter = 1;
    const double a0 = 15 * std::numbers::pi / 180, a1 = 75 * std::numbers::pi / 180, r = 1.5;
    std::vector<Bcv> curves = {arc(r, 0.2, a0, a1), Bcv{}, arc(r, 0.8, a1, a0), Bcv{}};
    const double p1[3] = {r * std::cos(a1), r * std::sin(a1), 0.2};
    const double q1[3] = {r * std::cos(a1), r * std::sin(a1), 0.8};
    const double p0[3] = {r * std::cos(a0), r * std::sin(a0), 0.8};
    const double q0[3] = {r * std::cos(a0), r * std::sin(a0), 0.2};
    cagdCreLineBcv2(p1, q1, 2, &curves[1]);
    cagdCreLineBcv2(p0, q0, 2, &curves[3]);
    cagdGenCloseBlop(4, curves.data(), &t.outer);
    for (Bcv& c : curves) cagdFreBcv(&c);

    EXPECT_EQ(srfit3RefitTrimSurface2(0.01, kTrimtol, kTol, &t), 0);
    EXPECT_NE(log().find(trimtest::intLine("gapflg=", 1)), std::string::npos);
    ASSERT_EQ(t.outer.n3d, 4);
    for (int i = 0; i < 4; i++) {
        const Bcv& c = t.outer.tbcv[static_cast<size_t>(i)].bcv;
        for (int s = 0; s <= 40; s++) {
            double p[3], uv[2], foot[3];
            cagdEvalBcv(c, c.brk.front() + (c.brk.back() - c.brk.front()) * s / 40, p);
            cagdProjPntBsfInit(t.bsf, p, uv, foot);
            cagdProjPntBsf(t.bsf, p, uv, foot);
            EXPECT_LE(std::hypot(p[0] - foot[0], p[1] - foot[1], p[2] - foot[2]), kTrimtol) << i;
            EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, kTrimtol + 3e-4) << i;
            const double angle = std::atan2(p[1], p[0]);
            EXPECT_GT(angle, a0 - 0.01);
            EXPECT_LT(angle, a1 + 0.01);
            EXPECT_GT(p[2], 0.2 - 0.01);
            EXPECT_LT(p[2], 0.8 + 0.01);
        }
    }
    cagdFreTbsf(&t);
    for (auto& s : fx.tbsf) cagdFreTbsf(&s);
}

TEST_F(TrimRefit, BaseWithoutDegreesIsRefused) {
    TrimSurface t = tenthOffLoop();
    TrimSurface before;
    cagdCopyTbsf(t, &before);
    Bsf flat = t.bsf;
    t.bsf.mv = 0;
    EXPECT_EQ(srfit3RefitTrimSurface2(kMinicrv, kTrimtol, kTol, &t), 1);
    expectSameLoop(t.outer, before.outer);
    t.bsf.mv = flat.mv;
    cagdFreTbsf(&t);
    cagdFreTbsf(&before);
}

}  // namespace
