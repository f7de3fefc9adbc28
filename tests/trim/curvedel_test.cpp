// The curve deletion fitters: deleting an end curve of a crossing run, and replacing the run by
// a chord on the surface.
#include "trim/curvedel.h"

#include <gtest/gtest.h>

#include <vector>

#include "bspline/linecurve.h"
#include "tests/trim/cross_support.h"

using crosstest::planePatch;

namespace {

// The straight cubic from (x0, y0) to (x1, y1) with nsgm segments over [0, length].
Bcv seg(double x0, double y0, double x1, double y1, int nsgm = 1) {
    const double a[3] = {x0, y0, 0.0};
    const double b[3] = {x1, y1, 0.0};
    Bcv c;
    EXPECT_EQ(cagdCreLineBcv2(a, b, nsgm, &c), 0);
    return c;
}

const double* lastCp(const Bcv& c) {
    return &c.cp[3 * static_cast<size_t>(c.ncp - 1)];
}

void expectPoint(const double* p, double x, double y, double tol) {
    EXPECT_NEAR(p[0], x, tol);
    EXPECT_NEAR(p[1], y, tol);
}

// The unit square of side 10 whose curves 3, 0, 1 have 3, 2 and 4 segments.
std::vector<Bcv> square() {
    return {seg(0, 0, 10, 0, 2), seg(10, 0, 10, 10, 4), seg(10, 10, 0, 10, 1), seg(0, 10, 0, 0, 3)};
}

}  // namespace

TEST(DeletedAllCurve, ReplacesTheRunByAChordWithAllItsSegments) {
    const std::vector<Bcv> loop = square();
    const Bsf s = planePatch(100);
    const CrossPair pair{3, 1, 3, 0};  // the run 3, 0, 1
    FitBuffer buf;
    ASSERT_EQ(srfit3FitDeletedAllCurve(4, loop.data(), s, &pair, &buf), 0);
    ASSERT_EQ(buf.numbuf, 3);
    const int keep[3] = {1, 0, 0};
    const int index[3] = {3, 0, 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(buf.keep[i], keep[i]) << i;
        EXPECT_EQ(buf.index[i], index[i]) << i;
    }
    EXPECT_EQ(buf.curve[0].nsgm, 9);
    expectPoint(buf.curve[0].cp.data(), 0, 10, 1e-9);
    expectPoint(lastCp(buf.curve[0]), 10, 10, 1e-9);
    // What is left is the chord and curve 2 back along the top.
    EXPECT_EQ(crosstest::applyBuffer(loop, buf).size(), 2u);
}

TEST(DeletedCurveMin, KeepsTheLastCurvesSlotForAOneSegmentChord) {
    const std::vector<Bcv> loop = square();
    const Bsf s = planePatch(100);
    const CrossPair pair{3, 1, 3, 0};
    FitBuffer buf;
    ASSERT_EQ(srfit3FitDeletedCurveMin(4, loop.data(), s, &pair, &buf), 0);
    ASSERT_EQ(buf.numbuf, 3);
    const int keep[3] = {0, 0, 1};
    const int index[3] = {3, 0, 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(buf.keep[i], keep[i]) << i;
        EXPECT_EQ(buf.index[i], index[i]) << i;
    }
    EXPECT_EQ(buf.curve[2].nsgm, 1);
    expectPoint(buf.curve[2].cp.data(), 0, 10, 1e-6);
    expectPoint(lastCp(buf.curve[2]), 10, 10, 1e-6);
}

TEST(DeletedCurve, RemovesExactlyTheDetour) {
    // Curve 1 is a short spike out of the corner (10, 0); curve 2 comes back from its tip.
    const std::vector<Bcv> loop = {seg(0, 0, 10, 0), seg(10, 0, 10.6, -0.4),
                                   seg(10.6, -0.4, 10, 10), seg(10, 10, 0, 10), seg(0, 10, 0, 0)};
    const Bsf s = planePatch(100);
    const CrossPair pair{1, 2, 2, 0};
    FitBuffer buf;
    ASSERT_EQ(srfit3FitDeletedCurve(5, loop.data(), s, &pair, &buf), 0);
    ASSERT_EQ(buf.numbuf, 2);
    EXPECT_EQ(buf.keep[0], 0);
    EXPECT_EQ(buf.index[0], 1);
    ASSERT_EQ(buf.keep[1], 1);
    EXPECT_EQ(buf.index[1], 2);
    expectPoint(buf.curve[1].cp.data(), 10, 0, 1e-9);
    expectPoint(lastCp(buf.curve[1]), 10, 10, 1e-9);
    EXPECT_EQ(crosstest::applyBuffer(loop, buf).size(), 4u);

    // The chord fitters on the run of the spike and its return remove the same curves.
    FitBuffer all;
    ASSERT_EQ(srfit3FitDeletedAllCurve(5, loop.data(), s, &pair, &all), 0);
    EXPECT_EQ(all.keep[0], 1);
    EXPECT_EQ(all.keep[1], 0);
    expectPoint(all.curve[0].cp.data(), 10, 0, 1e-9);
    expectPoint(lastCp(all.curve[0]), 10, 10, 1e-9);
}

TEST(DeletedCurve, CandidatesAndTheirOutcomes) {
    const Bsf s = planePatch(100);
    struct Case {
        const char* name;
        std::vector<Bcv> loop;
        CrossPair pair;
        int status;
        std::vector<int> keep;  // empty: no entries
        int stretched;          // entry whose curve must end at P1 / start at P0, -1 none
    };
    const std::vector<Case> cases = {
        // kcurve is loop curve 0 and ends at P1: the curve before it is loop curve 3.
        {"back wraps",
         {seg(0, 0.5, 0, 0), seg(0, 0, 10, 0), seg(10, 0, 0, 10), seg(0, 10, 0, 0.5)},
         CrossPair{3, 0, 2, 0},
         0,
         {1, 0},
         0},
        // kcurve is loop curve 1: the curve before it is loop curve 0.
        {"back",
         {seg(0, 10, 0, 0.5), seg(0, 0.5, 0, 0), seg(0, 0, 10, 0), seg(10, 0, 0, 10)},
         CrossPair{0, 1, 2, 0},
         0,
         {1, 0},
         0},
        // The shortest curve lies inside the run and closes the gap within 1: no entries.
        {"middle",
         {seg(0, 0, 10, 0), seg(10, 0, 10, 0.5), seg(10, 0.5, 10, 10), seg(10, 10, 0, 0)},
         CrossPair{0, 2, 3, 0},
         0,
         {},
         -1},
        // The shortest curve inside the run is 2 long: deleting it breaks the chain.
        {"middle gap",
         {seg(0, 0, 10, 0), seg(10, 0, 10, 2), seg(10, 2, 10, 12), seg(10, 12, 0, 0)},
         CrossPair{0, 2, 3, 0},
         2,
         {},
         -1},
        // kcurve starts near P0: its next curve is stretched, but mcurve then misses P1.
        {"end missed",
         {seg(0, 0, 5, 0), seg(0.5, 0, 0.5, 0.3), seg(0.5, 0.3, -3, 4)},
         CrossPair{0, 1, 2, 0},
         3,
         {},
         -1},
        // A run of one curve has no candidate.
        {"single",
         {seg(0, 0, 10, 0), seg(10, 0, 0, 10), seg(0, 10, 0, 0)},
         CrossPair{1, 1, 1, 0},
         0,
         {},
         -1},
    };
    for (const Case& c : cases) {
        FitBuffer buf;
        EXPECT_EQ(
            srfit3FitDeletedCurve(static_cast<int>(c.loop.size()), c.loop.data(), s, &c.pair, &buf),
            c.status)
            << c.name;
        ASSERT_EQ(buf.numbuf, static_cast<int>(c.keep.size())) << c.name;
        for (size_t i = 0; i < c.keep.size(); i++) EXPECT_EQ(buf.keep[i], c.keep[i]) << c.name;
        if (c.stretched >= 0) {
            const double* p0 = c.loop[static_cast<size_t>(c.pair.mcurve)].cp.data();
            const double* p1 = lastCp(c.loop[static_cast<size_t>(c.pair.kcurve)]);
            const Bcv& w = buf.curve[static_cast<size_t>(c.stretched)];
            expectPoint(w.cp.data(), p0[0], p0[1], 1e-9);
            expectPoint(lastCp(w), p1[0], p1[1], 1e-9);
        }
    }
}

TEST(DeletionFitters, RefuseAPairThatIsNoRunOfTheLoop) {
    const std::vector<Bcv> loop = square();
    const Bsf s = planePatch(100);
    const CrossPair bad[] = {{0, 2, 2, 0}, {4, 0, 1, 0}, {0, 0, 5, 0}};
    for (const CrossPair& p : bad) {
        FitBuffer buf;
        EXPECT_EQ(srfit3FitDeletedCurve(4, loop.data(), s, &p, &buf), kFitBadRun);
        EXPECT_EQ(srfit3FitDeletedAllCurve(4, loop.data(), s, &p, &buf), kFitBadRun);
        EXPECT_EQ(srfit3FitDeletedCurveMin(4, loop.data(), s, &p, &buf), kFitBadRun);
        EXPECT_EQ(buf.numbuf, 0);
    }
}
