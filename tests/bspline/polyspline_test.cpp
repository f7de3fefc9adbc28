/*
 * Checks the conversion of cubic B-spline curves into a piecewise power form (cagdBcvToPoly) and
 * into Bezier control points with shared segment ends (cagdBcvToBezier). A local evaluator reads
 * the power form back, so it can be compared with exact coefficients, with a point traced by hand
 * and with cagdEvalBcv on random curves. The failure statuses are pinned as well: 1 with a trace
 * line and untouched output for a non-cubic curve, 2 for an unclamped start and 3 for an empty
 * record.
 */
#include "bspline/polyspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "runtime/trace.h"
#include "tests/bspline/fixtures.h"
#include "tests/bspline/reference.h"
#include "tests/support/tempdir.h"

using bsplinefix::bezierCubic;
using bsplinetest::expectPoint;
using bsplinetest::makeCurve;

namespace {

// The point of the power form at t.
void evalPoly(const PolySpline& ps, double t, double p[3]) {
    // A linear scan picks the segment, and k stops at nseg - 1. So a t past the last breakpoint
    // extrapolates the last piece, and a t before the first breakpoint stays in piece 0.
    int k = 0;
    while (k < ps.nseg - 1 && t >= ps.brk[static_cast<size_t>(k) + 1]) k++;
    // The polynomial is in the unscaled offset from the segment start, not in a 0..1 fraction.
    const double s = t - ps.brk[static_cast<size_t>(k)];
    // Each segment has twelve coefficients, grouped by power (constant, linear, quadratic, cubic)
    // with x, y and z interleaved.
    const double* c = &ps.coef[12 * static_cast<size_t>(k)];
    for (int x = 0; x < 3; x++)
        p[x] = c[x] + c[3 + x] * s + c[6 + x] * s * s + c[9 + x] * s * s * s;
}

}  // namespace

TEST(BcvToPoly, SingleBezierSegmentOnZeroToTwo) {
    const Bcv c = bezierCubic(0.0, 2.0);
    PolySpline ps;
    ASSERT_EQ(cagdBcvToPoly(c, &ps), 0);
    ASSERT_EQ(ps.nseg, 1);
    EXPECT_EQ(ps.brk, (std::vector<double>{0, 2}));
    // These are the triples in s = t on [0, 2]. At s = 2 they give x = 3 + 3 - 2 = 4 and y = 6 - 6
    // = 0.
    const double want[12] = {0, 0, 0, 1.5, 3, 0, 0.75, -1.5, 0, -0.25, 0, 0};
    for (int i = 0; i < 12; i++) EXPECT_NEAR(ps.coef[static_cast<size_t>(i)], want[i], 1e-15) << i;
    double p[3], q[3];
    evalPoly(ps, 0.6, p);
    // Traced: x = 1.5*0.6 + 0.75*0.36 - 0.25*0.216 = 1.116, and y = 3*0.6 - 1.5*0.36 = 1.26.
    expectPoint(p, 1.116, 1.26, 0, 1e-12);
    ASSERT_EQ(cagdEvalBcv(bezierCubic(), 0.3, q), 0);
    expectPoint(p, q[0], q[1], q[2], 1e-12);
}

TEST(BcvToPoly, MatchesRandomCubicsWithRepeatedKnots) {
    std::mt19937 rng(21);
    for (int trial = 0; trial < 20; trial++) {
        int ncp = 0;
        const std::vector<double> knot =
            bsplinefix::randomKnots(&rng, 3, 1 + trial % 5, -2.0, 3.0, &ncp);
        const Bcv c = makeCurve(3, knot, bsplinefix::randomPoints(&rng, ncp));
        PolySpline ps;
        ASSERT_EQ(cagdBcvToPoly(c, &ps), 0);
        ASSERT_EQ(ps.nseg, c.nsgm);
        ASSERT_EQ(ps.coef.size(), 12 * static_cast<size_t>(c.nsgm));
        for (int i = 0; i <= 50; i++) {
            // Fifty-one samples at steps of 0.1 over [-2, 3], ends included.
            const double t = -2.0 + 5.0 * i / 50.0;
            double p[3], q[3];
            evalPoly(ps, t, p);
            ASSERT_EQ(cagdEvalBcv(c, t, q), 0);
            expectPoint(p, q[0], q[1], q[2], 1e-9);
        }
    }
}

TEST(BcvToPoly, RefusesOtherDegreesWithAnErrorLineAndNoChange) {
    TempDir dir;
    // Tracing writes to run.log only around the call and is reset before the file is read.
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    const Bcv quadratic = makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 0, 2, 0, 0});
    PolySpline ps;
    ps.nseg = 7;
    ps.brk = {1, 2};
    ps.coef = {5};
    EXPECT_EQ(cagdBcvToPoly(quadratic, &ps), 1);
    traceReset();
    EXPECT_EQ(ps.nseg, 7);
    EXPECT_EQ(ps.brk, (std::vector<double>{1, 2}));
    EXPECT_EQ(ps.coef, (std::vector<double>{5}));
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("***********Error occured  cagdBcvToPoly           1\n"), std::string::npos)
        << log;
}

TEST(BcvToBezier, SegmentsShareTheirEndPoints) {
    const Bcv c = makeCurve(3, {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3},
                            {0, 0, 0, 1, 2, 0, 2, 3, 1, 3, 1, 0, 4, 0, 2, 5, 1, 1, 6, 0, 0});
    int m = 0, nseg = 0, ncp = 0;
    std::vector<double> cp;
    ASSERT_EQ(cagdBcvToBezier(c, &m, &nseg, &ncp, &cp), 0);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(nseg, 3);
    // Three segments that share their ends give 3 * 3 + 1 = 10 points, which is 30 doubles.
    EXPECT_EQ(ncp, 10);
    ASSERT_EQ(cp.size(), 30u);
    for (int k = 0; k <= nseg; k++) {
        double p[3];
        ASSERT_EQ(cagdEvalBcv(c, c.brk[static_cast<size_t>(k)], p), 0);
        // Segment k starts at Bezier point 3k, which is double 9k; k = nseg reaches the last
        // point.
        expectPoint(&cp[9 * static_cast<size_t>(k)], p[0], p[1], p[2], 1e-12);
    }
}

TEST(BcvToBezier, RefusesAnUnclampedStartAndIncompleteCurves) {
    // Knots (0,0,0,1,2,2,2,2) with four points: the first breakpoint occurs only three times.
    Bcv open;
    open.m = 3;
    open.ncp = 4;
    open.nsgm = 2;
    open.nknot = 8;
    open.brk = {0, 1, 2};
    open.mlt = {3, 1, 4};
    open.knot = {0, 0, 0, 1, 2, 2, 2, 2};
    open.cp = std::vector<double>(12, 1.0);
    int m = 0, nseg = 0, ncp = 0;
    std::vector<double> cp;
    EXPECT_EQ(cagdBcvToBezier(open, &m, &nseg, &ncp, &cp), 2);
    EXPECT_EQ(ncp, 0);
    EXPECT_EQ(cagdBcvToBezier(Bcv{}, &m, &nseg, &ncp, &cp), 3);
    PolySpline ps;
    // The conversion to power form reports the same status 2 for this curve.
    EXPECT_EQ(cagdBcvToPoly(open, &ps), 2);
    EXPECT_EQ(ps.nseg, 0);
}
