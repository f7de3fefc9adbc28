// Closing and fairing trim loops: the closure test, the closing routine, the flat-joint
// selection and the two loop levels.
#include "trim/loopfair.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bspline/knots.h"
#include "tests/support/cad_fixtures.h"
#include "tests/trim/trace_support.h"

using trimtest::intLine;

namespace {

const double kTol[2] = {0.001, 0.5};
using Point = std::array<double, 3>;

// Straight curves from each point to the next, the last back to the first.
std::vector<Bcv> polygon(const std::vector<Point>& pts) {
    std::vector<Bcv> curves;
    for (size_t k = 0; k < pts.size(); k++)
        curves.push_back(cadLineCurve(pts[k].data(), pts[(k + 1) % pts.size()].data()));
    return curves;
}

Bcv flipped(const Bcv& c) {
    Bcv f;
    EXPECT_EQ(cagdFlipBcv(c, &f), 0);
    return f;
}

// A loop holding the curves as they are (not closed), each interval its breakpoint range.
Blop loopOf(const std::vector<Bcv>& curves) {
    Blop b;
    b.close = 1;
    b.n3d = static_cast<int>(curves.size());
    for (const Bcv& c : curves) {
        LoopCurve lc;
        lc.para[0] = c.brk.front();
        lc.para[1] = c.brk.back();
        lc.bcv = c;
        b.tbcv.push_back(lc);
    }
    b.sense.assign(curves.size(), 1);
    return b;
}

Point firstOf(const Bcv& c) {
    return {c.cp[0], c.cp[1], c.cp[2]};
}
Point lastOf(const Bcv& c) {
    const size_t k = 3 * static_cast<size_t>(c.ncp - 1);
    return {c.cp[k], c.cp[k + 1], c.cp[k + 2]};
}

// Every joint shared exactly.
void expectClosed(const std::vector<Bcv>& c) {
    for (size_t k = 0; k < c.size(); k++)
        EXPECT_EQ(lastOf(c[(k + c.size() - 1) % c.size()]), firstOf(c[k])) << "joint " << k;
}
void expectClosed(const Blop& b) {
    std::vector<Bcv> c;
    for (const LoopCurve& lc : b.tbcv) c.push_back(lc.bcv);
    expectClosed(c);
}

// The square with small gaps at its corners: each side ends 0.002 short of the next corner.
std::vector<Bcv> gappySquare() {
    const Point p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<Bcv> curves;
    for (int k = 0; k < 4; k++) {
        const Point& a = p[k];
        const Point& b = p[(k + 1) % 4];
        Point e;
        for (int d = 0; d < 3; d++) e[d] = b[d] - 0.002 * (b[d] - a[d]);
        curves.push_back(cadLineCurve(a.data(), e.data()));
    }
    return curves;
}

// The square with a spike of two curves out of the middle of its bottom side and back.
std::vector<Bcv> spikedSquare() {
    return polygon(
        {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.2, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
}

// The square with a tiny curve (0.002 long) after its first corner.
std::vector<Bcv> tinyCurveSquare() {
    return polygon({{0, 0, 0}, {1, 0, 0}, {1, 0.002, 0}, {1, 1, 0}, {0, 1, 0}});
}

}  // namespace

class LoopFair : public trimtest::TraceTest {};

TEST_F(LoopFair, ClosureTest) {
    int open = -1;
    std::vector<Bcv> closed = polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    EXPECT_EQ(srfit3CheckCloseBlop1(3, closed.data(), kTol, &open), 0);
    EXPECT_EQ(open, 0);
    std::vector<Bcv> gaps = gappySquare();
    EXPECT_EQ(srfit3CheckCloseBlop1(4, gaps.data(), kTol, &open), 0);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(srfit3CheckCloseBlop1(0, nullptr, kTol, &open), 0);
    EXPECT_EQ(open, 0);
}

TEST_F(LoopFair, ClosingTurnsReversedCurvesAndMeetsAtMidpoints) {
    std::vector<Bcv> c = gappySquare();
    const std::vector<Bcv> before = c;
    c[2] = flipped(c[2]);
    ASSERT_EQ(srfit3SetCloseBlop(4, c.data()), 0);
    expectClosed(c);
    // Curve 2 runs from (1,1) again; its breakpoints are those of the twice-turned curve.
    EXPECT_EQ(c[2].brk, before[2].brk);
    // Joint 1: the midpoint of (1 - 0.002 * 0, 0.998) and (1, 1)... computed exactly.
    const Point end0 = lastOf(before[0]);
    const Point start1 = firstOf(before[1]);
    for (int d = 0; d < 3; d++) EXPECT_EQ(firstOf(c[1])[d], (end0[d] + start1[d]) * 0.5);

    // A tie turns the curve round: both ends of curve 1 lie 1 from the running point (1,0,0).
    std::vector<Bcv> tie = {cadLineCurve(Point{0, 0, 0}.data(), Point{1, 0, 0}.data()),
                            cadLineCurve(Point{1, 1, 0}.data(), Point{1, -1, 0}.data()),
                            cadLineCurve(Point{1, 1, 0}.data(), Point{0, 0, 0}.data())};
    ASSERT_EQ(srfit3SetCloseBlop(3, tie.data()), 0);
    EXPECT_EQ(tie[1].brk.back(), 0.0);  // turned: its range is now [-2, 0]
    EXPECT_EQ(firstOf(tie[1]), (Point{1, -0.5, 0}));

    // An empty curve: status 1, nothing changed.
    std::vector<Bcv> withEmpty = gappySquare();
    withEmpty[1] = Bcv{};
    const std::vector<Bcv> copy = withEmpty;
    EXPECT_EQ(srfit3SetCloseBlop(4, withEmpty.data()), 1);
    EXPECT_EQ(withEmpty[0].cp, copy[0].cp);
}

TEST_F(LoopFair, FlatJointSelectionDropsDetours) {
    const std::vector<Bcv> spike = spikedSquare();
    std::vector<unsigned char> keep(7, 9);
    EXPECT_EQ(srfit3FairBlop3(7, spike.data(), 0.01, keep.data()), 0);
    EXPECT_EQ(keep, (std::vector<unsigned char>{1, 0, 0, 1, 1, 1, 1}));
    const std::vector<Bcv> square = polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    keep.assign(4, 9);
    EXPECT_EQ(srfit3FairBlop3(4, square.data(), 0.01, keep.data()), 0);
    EXPECT_EQ(keep, (std::vector<unsigned char>{1, 1, 1, 1}));

    int change = -1, nnew = -1;
    std::vector<Bcv> out;
    EXPECT_EQ(srfit3FairBlop2(7, spike.data(), 0.01, &change, &nnew, &out), 0);
    EXPECT_EQ(change, 1);
    ASSERT_EQ(nnew, 5);
    // In the order taken, from the curve after the start curve (the last one).
    EXPECT_EQ(out[0].cp, spike[0].cp);
    EXPECT_EQ(out[1].cp, spike[3].cp);
    EXPECT_EQ(out[4].cp, spike[6].cp);
}

TEST_F(LoopFair, LevelOneClosesOnlyOpenLoops) {
    std::vector<TrimSurface> t(4);
    std::vector<Bcv> closed = polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    closed[1].cp[0] += 0.0004;  // a joint gap within mintol
    t[1].nouter = 1;
    t[1].outer = loopOf(closed);
    std::vector<Bcv> open = gappySquare();
    open[2] = flipped(open[2]);
    t[2].nouter = 1;
    t[2].outer = loopOf(open);
    t[2].ninner = 1;
    t[2].inner = {loopOf(gappySquare())};
    t[3].nouter = 1;
    t[3].outer = loopOf(gappySquare());  // not flagged
    const std::vector<unsigned char> flags = {0, 1, 1, 0};
    const std::vector<TrimSurface> before = t;

    ASSERT_EQ(superReformBlop1(3, flags, 3, kTol, &t), 0);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(t[1].outer.tbcv[k].bcv.cp, before[1].outer.tbcv[k].bcv.cp);
        EXPECT_EQ(t[3].outer.tbcv[k].bcv.cp, before[3].outer.tbcv[k].bcv.cp);
    }
    expectClosed(t[2].outer);
    expectClosed(t[2].inner[0]);
    // The turned curve runs along the loop again and its interval is its breakpoint range.
    EXPECT_EQ(firstOf(t[2].outer.tbcv[2].bcv)[0], 1.0);
    EXPECT_EQ(t[2].outer.tbcv[2].para[0], t[2].outer.tbcv[2].bcv.brk.front());
    EXPECT_EQ(t[2].outer.tbcv[2].para[1], t[2].outer.tbcv[2].bcv.brk.back());
    EXPECT_NE(log().find(intLine("openflg=", 1)), std::string::npos);

    // Too few curves: left open.
    std::vector<TrimSurface> few(2);
    few[1].nouter = 1;
    few[1].outer = loopOf(gappySquare());
    ASSERT_EQ(superReformBlop1(1, {0, 1}, 5, kTol, &few), 0);
    EXPECT_EQ(few[1].outer.tbcv[0].bcv.cp, gappySquare()[0].cp);
}

TEST_F(LoopFair, LevelTwoDropsTinyCurvesAndDetours) {
    struct Case {
        const char* name;
        std::vector<Bcv> curves;
        int minnumcrv;
        int n3d;       // curves after the pass
        bool changed;  // the loop was replaced (its joints then shared exactly)
        int numgap;    // tiny curves dropped
    } cases[] = {
        {"tiny curve", tinyCurveSquare(), 3, 4, true, 1},
        {"tiny curve, too few left", tinyCurveSquare(), 5, 5, false, 1},
        {"spike", spikedSquare(), 3, 5, true, 0},
        {"spike, too few left after the detour step", spikedSquare(), 6, 5, true, 0},
    };
    for (const Case& c : cases) {
        const size_t logStart = log().size();
        std::vector<TrimSurface> t(2);
        t[1].nouter = 1;
        t[1].outer = loopOf(c.curves);
        EXPECT_EQ(superReformBlop2(1, {0, 1}, c.minnumcrv, 0.01, kTol, &t), 0) << c.name;
        EXPECT_EQ(t[1].outer.n3d, c.n3d) << c.name;
        EXPECT_EQ(t[1].outer.tbcv.size(), static_cast<size_t>(c.n3d)) << c.name;
        if (c.changed) {
            expectClosed(t[1].outer);
        } else {
            for (int k = 0; k < c.n3d; k++)
                EXPECT_EQ(t[1].outer.tbcv[k].bcv.cp, c.curves[k].cp) << c.name;
        }
        const std::string log = this->log().substr(logStart);
        EXPECT_NE(log.find(intLine("numgap=", c.numgap)), std::string::npos) << c.name << log;
        if (c.changed) {
            EXPECT_NE(log.find(intLine("*fair_blop=", 1)), std::string::npos) << c.name;
        }
    }
}
