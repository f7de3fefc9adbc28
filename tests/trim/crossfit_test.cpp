// The crossing test of two curves and the cutting, smoothing and target fitters.
#include "trim/crossfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/cad_fixtures.h"
#include "tests/trim/cross_support.h"

using crosstest::bezier2D;
using crosstest::line2D;
using crosstest::planePatch;

namespace {

const double kTol[2] = {0.01, 0.5};

// The straight cubic from (x0, y0) to (x1, y1) over [0, length].
Bcv lineLen(double x0, double y0, double x1, double y1) {
    const double a[3] = {x0, y0, 0.0};
    const double b[3] = {x1, y1, 0.0};
    return cadLineCurve(a, b);
}

int crossings(const Bcv& a, const Bcv& b) {
    const Bsf s = planePatch(100);
    int n = -1;
    EXPECT_EQ(srfit3CheckXross2Curves(a, b, s, &n), 0);
    return n;
}

void expectPoint(const double* p, double x, double y, double tol) {
    EXPECT_NEAR(p[0], x, tol);
    EXPECT_NEAR(p[1], y, tol);
}

const double* lastCp(const Bcv& c) {
    return &c.cp[3 * static_cast<size_t>(c.ncp - 1)];
}

int confirmedCount(const std::vector<Bcv>& loop) {
    const Bsf s = planePatch(100);
    std::vector<CrossPair> pairs(kCrossTableSize);
    std::vector<double> xp(2 * kCrossTableSize);
    int count = -1;
    EXPECT_EQ(srfit3CheckSelfInterBlop2(static_cast<int>(loop.size()), loop.data(), s, kTol, &count,
                                        pairs.data(), xp.data()),
              0);
    return count;
}

}  // namespace

TEST(CrossTwoCurves, CountsProperCrossingsOfTheSurfaceImages) {
    struct Case {
        const char* name;
        Bcv a, b;
        int count;
    } cases[] = {
        {"plus", line2D(-10, 0, 10, 0), line2D(0, -10, 0, 10), 1},
        {"apart", line2D(-10, 0, 10, 0), line2D(-10, 1, 10, 1), 0},
        {"touching", line2D(-10, 0, 10, 0), line2D(0, 0, 0, 10), 0},
        {"collinear", line2D(-10, 0, 10, 0), line2D(-5, 0, 5, 0), 0},
        {"short", line2D(0, -0.2, 0, 0.2), line2D(-0.2, 0, 0.2, 0), 1},
        // A loop of one curve: its own crossing counts twice, as (a, b) and (b, a).
        {"self", bezier2D(3, {0, 0, 30, 20, -20, 20, 10, 0}),
         bezier2D(3, {0, 0, 30, 20, -20, 20, 10, 0}), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(crossings(c.a, c.b), c.count) << c.name;
}

TEST(CrossTwoCurves, LeavesOutOnlyTheSegmentPairAtAJoint) {
    // c2 starts within 1e-10 of c1's end, just below its line, and runs back over it: the two
    // joint segments cross properly. Within 1e-10 the pair is a joint and left out; at 1e-9 it
    // counts.
    const Bcv c1 = line2D(0, 0, 10, 0);
    EXPECT_EQ(crossings(c1, line2D(10 - 2e-11, -1e-11, 9.5, 1)), 0);
    EXPECT_EQ(crossings(c1, line2D(10 - 2e-9, -1e-9, 9.5, 1)), 1);
    // A crossing elsewhere still counts.
    EXPECT_EQ(crossings(c1, bezier2D(3, {10 - 2e-11, -1e-11, 9.5, 3, 3, 3, 2, -4})), 1);

    // A closed pair: the same fold at both joints. Only (first of c1, last of c2) is left out.
    const Bcv a = line2D(0, 0, 10, 0);
    const Bcv b = bezier2D(3, {10 - 2e-11, -1e-11, 9, 4, 1, 4, 2e-11, -1e-11});
    EXPECT_EQ(crossings(a, b), 1);
    // Both folds counted when neither end meets within 1e-10.
    const Bcv far = bezier2D(3, {10 - 2e-9, -1e-9, 9, 4, 1, 4, 2e-9, -1e-9});
    EXPECT_EQ(crossings(a, far), 2);
}

TEST(CuttingFitter, CutsTheRunAtTheCrossing) {
    // m along y = 0, k down x = 0, crossing at (0, 0) at t = 10 on both; one curve between.
    const std::vector<Bcv> loop = {lineLen(-10, 0, 10, 0), lineLen(10, 0, 0, 10),
                                   lineLen(0, 10, 0, -10), lineLen(0, -10, -10, 0)};
    const Bsf s = planePatch(100);
    const CrossPair pair{0, 2, 3, 0};
    FitBuffer buf;
    const double xp[2] = {10.0, 10.0};
    ASSERT_EQ(srfit3FitCuttingCurve(4, loop.data(), s, &pair, xp, 1.0, kTol, &buf), 0);
    ASSERT_EQ(buf.numbuf, 3);
    ASSERT_EQ(buf.keep[0], 1);
    EXPECT_EQ(buf.keep[1], 0);
    ASSERT_EQ(buf.keep[2], 1);
    EXPECT_EQ(buf.index[0], 0);
    EXPECT_EQ(buf.index[1], 1);
    EXPECT_EQ(buf.index[2], 2);
    expectPoint(buf.curve[0].cp.data(), -10, 0, 0.05);
    expectPoint(lastCp(buf.curve[0]), 0, 0, 0.05);
    expectPoint(buf.curve[2].cp.data(), 0, 0, 0.05);
    expectPoint(lastCp(buf.curve[2]), 0, -10, 0.05);
    EXPECT_EQ(buf.curve[1].m, 0);
}

TEST(CuttingFitter, EdgeCasesOfTheCut) {
    const Bsf s = planePatch(100);
    FitBuffer buf;
    // Feet 2 apart: no entries.
    {
        const std::vector<Bcv> loop = {lineLen(-10, 0, 10, 0), lineLen(0, 10, 0, -10)};
        const CrossPair pair{0, 1, 2, 0};
        const double xp[2] = {10.0, 12.0};
        ASSERT_EQ(srfit3FitCuttingCurve(2, loop.data(), s, &pair, xp, 1.0, kTol, &buf), 0);
        EXPECT_EQ(buf.numbuf, 0);
    }
    // The crossing 0.5 after m's start: m leaves the loop, k keeps its back part.
    {
        const std::vector<Bcv> loop = {lineLen(-10, 0, 10, 0), lineLen(-9.5, 10, -9.5, -10)};
        const CrossPair pair{0, 1, 2, 0};
        const double xp[2] = {0.5, 10.0};
        ASSERT_EQ(srfit3FitCuttingCurve(2, loop.data(), s, &pair, xp, 1.0, kTol, &buf), 0);
        ASSERT_EQ(buf.numbuf, 2);
        EXPECT_EQ(buf.keep[0], 0);
        EXPECT_EQ(buf.curve[0].m, 0);
        ASSERT_EQ(buf.keep[1], 1);
        expectPoint(lastCp(buf.curve[1]), -9.5, -10, 0.05);
    }
    // A pair that is no run of the loop.
    {
        const std::vector<Bcv> loop = {line2D(-10, 0, 10, 0), line2D(0, 10, 0, -10)};
        const CrossPair bad{0, 0, 2, 0};
        const double xp[2] = {0.5, 0.5};
        EXPECT_EQ(srfit3FitCuttingCurve(2, loop.data(), s, &bad, xp, 1.0, kTol, &buf), kFitBadRun);
        EXPECT_EQ(buf.numbuf, 0);
    }
}

TEST(SmoothingFitter, RemovesTheFigureEightCrossing) {
    const std::vector<Bcv> loop = crosstest::figureEight();
    ASSERT_EQ(confirmedCount(loop), 1);
    const Bsf s = planePatch(100);
    const CrossPair pair{0, 2, 3, 0};
    FitBuffer buf;
    ASSERT_EQ(srfit3FitSmoothingCurve(4, loop.data(), s, &pair, kTol, &buf), 0);
    ASSERT_EQ(buf.numbuf, 3);
    EXPECT_EQ(buf.keep[0], 1);
    EXPECT_EQ(buf.keep[1], 0);
    EXPECT_EQ(buf.keep[2], 1);
    // The new curves keep the old ends.
    expectPoint(buf.curve[0].cp.data(), -10, 0, 1e-9);
    expectPoint(lastCp(buf.curve[0]), 10, 0, 1e-9);
    expectPoint(buf.curve[2].cp.data(), 0, -2, 1e-9);
    expectPoint(lastCp(buf.curve[2]), 0, -30, 1e-9);
    EXPECT_EQ(confirmedCount(crosstest::applyBuffer(loop, buf)), 0);
}

TEST(SmoothingFitter, GivesUpWhenEveryAttemptStillCrosses) {
    // Two straight curves crossing between fixed ends cannot be smoothed apart.
    const std::vector<Bcv> loop = {line2D(-10, -10, 10, 10), line2D(10, 10, 10, -10),
                                   line2D(10, -10, -10, 10), line2D(-10, 10, -10, -10)};
    const Bsf s = planePatch(100);
    const CrossPair pair{0, 2, 3, 0};
    FitBuffer buf;
    ASSERT_EQ(srfit3FitSmoothingCurve(4, loop.data(), s, &pair, kTol, &buf), 0);
    EXPECT_EQ(buf.numbuf, 0);
}

TEST(TargetChoice, TakesTheFirstPairOfTheTableThatDoesNotCross) {
    const Bsf s = planePatch(100);
    struct Case {
        const char* name;
        Bcv m, k;
        int targetflg;
    } cases[] = {
        // The chords do not cross.
        {"chords", bezier2D(3, {-10, 0, -5, -8, 5, -8, 10, 0}), line2D(0, -2, 0, -30), 1},
        // The chords cross; m arches over k's chord.
        {"m arches", bezier2D(3, {-10, 0, -5, 6, 5, 6, 10, 0}), line2D(0, -1, 0, 1), 2},
        // The chords cross; k arches over m's chord.
        {"k arches", line2D(0, -1, 0, 1), bezier2D(3, {-10, 0, -5, 6, 5, 6, 10, 0}), 3},
        // k dips through m's short chord; its mirror passes above it.
        {"k mirrored", line2D(0, -1, 0, 0.2),
         bezier2D(3, {-10, 0, -5, -2 / 3.0, 5, -2 / 3.0, 10, 0}), 4},
        // m dips through k's short chord; its mirror passes above it.
        {"m mirrored", bezier2D(3, {-10, 0, -5, -2 / 3.0, 5, -2 / 3.0, 10, 0}),
         line2D(0, -1, 0, 0.2), 5},
        // Two straight curves crossing: every pair crosses.
        {"straight", line2D(-10, -10, 10, 10), line2D(10, -10, -10, 10), 0},
    };
    for (Case& c : cases) {
        int flg = -1;
        Bcv tm, tk;
        ASSERT_EQ(srfit3FitInitTargetCurve(c.m, c.k, s, &flg, &tm, &tk), 0) << c.name;
        EXPECT_EQ(flg, c.targetflg) << c.name;
        if (flg != 0) {
            // The targets run between the input curves' ends.
            expectPoint(tm.cp.data(), c.m.cp[0], c.m.cp[1], 1e-9);
            expectPoint(tk.cp.data(), c.k.cp[0], c.k.cp[1], 1e-9);
            EXPECT_EQ(crossings(tm, tk), 0) << c.name;
        } else {
            EXPECT_EQ(tm.m, 0);
            EXPECT_EQ(tk.m, 0);
        }
    }
}

TEST(TargetFitter, BlendsTheFigureEightApart) {
    const std::vector<Bcv> loop = crosstest::figureEight();
    const Bsf s = planePatch(100);
    const CrossPair pair{0, 2, 3, 0};
    FitBuffer buf;
    ASSERT_EQ(srfit3FitTargetCurve(4, loop.data(), s, &pair, &buf), 0);
    ASSERT_EQ(buf.numbuf, 3);
    EXPECT_EQ(buf.keep[0], 1);
    EXPECT_EQ(buf.keep[1], 0);
    EXPECT_EQ(buf.keep[2], 1);
    expectPoint(buf.curve[0].cp.data(), -10, 0, 1e-9);
    expectPoint(lastCp(buf.curve[0]), 10, 0, 1e-9);
    EXPECT_EQ(crossings(buf.curve[0], buf.curve[2]), 0);
    EXPECT_EQ(confirmedCount(crosstest::applyBuffer(loop, buf)), 0);
}
