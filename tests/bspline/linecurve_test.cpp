/*
 * Tests the straight-cubic builders (from two ends, with a segment count, or fitted to points),
 * the edits that move a curve's ends, blend two curves or mirror one about its chord, and the
 * polyline fairing fit. Each test builds Bcv records with the creators or makeCurve, checks status
 * codes, knots and control points against values worked by hand, and frees each record with
 * cagdFreBcv. The fairing tests open a trace log in a temporary directory and switch tracing on
 * before the fit. They call traceReset after it, then read the log and compare its value labels in
 * order.
 */
#include "bspline/linecurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "runtime/trace.h"
#include "tests/bspline/fixtures.h"
#include "tests/bspline/reference.h"
#include "tests/support/tempdir.h"

using bsplinetest::expectPoint;
using bsplinetest::makeCurve;

namespace {

// The value-line labels ("<label=>") written to the log, in order.
std::vector<std::string> valueLabels(const std::string& log) {
    std::vector<std::string> labels;
    // Each '<' is paired with the next '>', and only labels ending in '=' are kept: "<dist=>"
    // gives "dist=", while "<x>" is skipped.
    for (size_t at = log.find('<'); at != std::string::npos; at = log.find('<', at + 1)) {
        const size_t close = log.find('>', at);
        // No '>' after this '<' means none follows any later '<' either, so the scan can stop
        // here.
        if (close == std::string::npos) break;
        const std::string label = log.substr(at + 1, close - at - 1);
        if (!label.empty() && label.back() == '=') labels.push_back(label);
    }
    return labels;
}

// A curve whose control polygon bulges to +y: a quadratic-looking cubic over [0, 3].
Bcv bulge() {
    // Degree 3 with one inner knot at 1.5 gives five control points. The first is (0,0,0) and the
    // last is (4,0,0), so the chord is (4,0,0) along the x axis; the similarity tests rely on
    // this.
    return makeCurve(3, {0, 0, 0, 0, 1.5, 3, 3, 3, 3},
                     {0, 0, 0, 1, 1, 0.5, 2, 2, -0.5, 3, 1, 0, 4, 0, 0});
}

}  // namespace

// Three segments with single inner knots give 3 + 3 = 6 control points and 10 knots. The parameter
// runs over [0, L] = [0, 5], so the inner knots are 5/3 and 10/3 and control point i sits at x =
// i.
TEST(LineCurve, UniformSegmentsSpaceControlPointsEvenlyAndKnotsByThirds) {
    const double p0[3] = {0, 0, 0};
    const double p1[3] = {5, 0, 0};
    Bcv c;
    ASSERT_EQ(cagdCreLineBcv2(p0, p1, 3, &c), 0);
    ASSERT_EQ(c.ncp, 6);
    ASSERT_EQ(c.nknot, 10);
    for (int i = 0; i < 6; i++) {
        EXPECT_NEAR(c.cp[3 * i], i, 1e-14);
        EXPECT_EQ(c.cp[3 * i + 1], 0.0);
        EXPECT_EQ(c.cp[3 * i + 2], 0.0);
    }
    const double knots[10] = {0, 0, 0, 0, 5.0 / 3, 10.0 / 3, 5, 5, 5, 5};
    for (int i = 0; i < 10; i++) EXPECT_NEAR(c.knot[i], knots[i], 1e-14);
    EXPECT_EQ(c.m, 3);
    EXPECT_EQ(c.nsgm, 3);
    cagdFreBcv(&c);
}

TEST(LineCurve, StraightCubicRunsAlongTheSegmentByArcLength) {
    // C(t) = p0 + t d on [0, L]: control points at thirds give the linear parameterisation.
    const double p0[3] = {1, -2, 0.5};
    // The chord is (3,4,0) with length 5, so d = (3,4,0)/5.
    const double p1[3] = {4, 2, 0.5};  // L = 5, d = (0.6, 0.8, 0)
    Bcv one, two, three;
    ASSERT_EQ(cagdCreLineBcv(p0, p1, &one), 0);
    ASSERT_EQ(cagdCreLineBcv2(p0, p1, 1, &two), 0);
    ASSERT_EQ(cagdCreLineBcv2(p0, p1, 4, &three), 0);
    // One segment has clamped knots over [0, L] only, compared exactly.
    EXPECT_EQ(one.knot, (std::vector<double>{0, 0, 0, 0, 5, 5, 5, 5}));
    // A segment count of 1 must give the same record as the two-end creator.
    EXPECT_EQ(two.knot, one.knot);
    ASSERT_EQ(two.ncp, one.ncp);
    for (int i = 0; i < 12; i++) EXPECT_NEAR(two.cp[i], one.cp[i], 1e-14) << i;
    for (double t : {0.0, 0.7, 2.5, 4.2, 5.0}) {
        double q[3];
        ASSERT_EQ(cagdEvalBcv(one, t, q), 0);
        expectPoint(q, 1 + 0.6 * t, -2 + 0.8 * t, 0.5, 1e-12);
        ASSERT_EQ(cagdEvalBcv(three, t, q), 0);
        // For four segments only collinearity is checked. This is the cross product of (q - p0)
        // with d, which is 0 on the line.
        EXPECT_LT(std::fabs((q[0] - 1) * 0.8 - (q[1] + 2) * 0.6), 1e-12);  // on the line
    }
    cagdFreBcv(&one);
    cagdFreBcv(&two);
    cagdFreBcv(&three);
}

TEST(LineCurve, CoincidentEndsAndBadSegmentCountsLeaveTheRecordEmpty) {
    const double p[3] = {1, 1, 1};
    const double q[3] = {2, 1, 1};
    Bcv c;
    // A knot vector of zeros is not clamped, so the setter refuses it.
    EXPECT_EQ(cagdCreLineBcv(p, p, &c), 5);
    EXPECT_EQ(c.m, 0);
    EXPECT_TRUE(c.cp.empty());
    // A segment count of 0 gives status 2; a point count of 0 in the fit gives status 1.
    EXPECT_EQ(cagdCreLineBcv2(p, q, 0, &c), 2);
    EXPECT_TRUE(c.cp.empty());
    EXPECT_EQ(cagdFitLineBcv(0, p, &c), 1);
}

TEST(LineCurve, FitOfEvenPointsOnASegmentIsTheStraightCubic) {
    std::vector<double> pts;
    for (int i = 0; i <= 10; i++) {
        // Steps of (0.3, 0.4, 0) have length 0.5, so the eleven points span a chord of length 5.
        pts.push_back(2.0 + 0.3 * i);
        pts.push_back(-1.0 + 0.4 * i);
        pts.push_back(7.0);
    }
    Bcv fit, line;
    ASSERT_EQ(cagdFitLineBcv(11, pts.data(), &fit), 0);
    // &pts[30] is the eleventh and last point, so this is the straight cubic between the first and
    // last points.
    ASSERT_EQ(cagdCreLineBcv(&pts[0], &pts[30], &line), 0);
    ASSERT_EQ(fit.knot.size(), line.knot.size());
    for (size_t i = 0; i < fit.knot.size(); i++) EXPECT_NEAR(fit.knot[i], line.knot[i], 1e-12);
    for (int i = 0; i < 12; i++) EXPECT_NEAR(fit.cp[i], line.cp[i], 1e-12) << i;
    cagdFreBcv(&fit);
    cagdFreBcv(&line);
}

TEST(LineCurve, FitBulgesTowardsThePointsMean) {
    // Points on an arch: the inner control points are the mean -/+ L/6 along the chord.
    const std::vector<double> pts = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 4, 0, 0};
    Bcv fit;
    ASSERT_EQ(cagdFitLineBcv(5, pts.data(), &fit), 0);
    // The mean of the five points is (10/5, 3/5, 0) = (2, 0.6, 0). The chord is (4,0,0), so L/6 =
    // 4/6 along x on each side.
    expectPoint(&fit.cp[3], 2 - 4.0 / 6, 0.6, 0, 1e-14);
    expectPoint(&fit.cp[6], 2 + 4.0 / 6, 0.6, 0, 1e-14);
    cagdFreBcv(&fit);
}

TEST(SimilarBcv, MovesEndsAndKeepsShape) {
    const Bcv c = bulge();
    struct Case {
        double a[3], b[3];
    };
    // Same ends: unchanged copy. Both ends moved by (1,2,3): translated copy. Stretch: ends exact.
    const Case cases[] = {{{0, 0, 0}, {4, 0, 0}}, {{1, 2, 3}, {5, 2, 3}}, {{0, 0, 0}, {6, 1, 0}}};
    for (const Case& k : cases) {
        Bcv out;
        ASSERT_EQ(cagd2SimilarBcv(c, k.a, k.b, &out), 0);
        ASSERT_EQ(out.ncp, c.ncp);
        EXPECT_EQ(out.knot, c.knot);
        // The ends must be placed exactly, with tolerance 0. cp[12] is the fifth and last control
        // point.
        expectPoint(&out.cp[0], k.a[0], k.a[1], k.a[2], 0);
        expectPoint(&out.cp[12], k.b[0], k.b[1], k.b[2], 0);
        // With no chord change every leg is kept: the copy is c shifted by the start shift.
        const bool sameChord = k.b[0] - k.a[0] == 4 && k.b[1] == k.a[1] && k.b[2] == k.a[2];
        if (sameChord) {
            for (int i = 0; i < 5; i++) {
                for (int j = 0; j < 3; j++)
                    EXPECT_NEAR(out.cp[3 * i + j], c.cp[3 * i + j] + k.a[j], 1e-14);
            }
        }
        cagdFreBcv(&out);
    }
}

TEST(SimilarBcv, ChordChangeIsSharedByLegLength) {
    // Polygon (0,0,0) -> (1,0,0) -> (3,0,0): legs 1 and 2; the end moves by (0,3,0).
    const Bcv c = makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 3, 0, 0});
    const double a[3] = {0, 0, 0};
    const double b[3] = {3, 3, 0};
    Bcv out;
    ASSERT_EQ(cagd2SimilarBcv(c, a, b, &out), 0);
    // The legs of length 1 and 2 give the middle point 1/3 of the chord change (0,3,0), moving it
    // from (1,0,0) to (1,1,0). The end takes all of it.
    expectPoint(&out.cp[3], 1, 1, 0, 1e-14);
    expectPoint(&out.cp[6], 3, 3, 0, 0);
    cagdFreBcv(&out);
}

TEST(SimilarBcv, ZeroLengthPolygonTakesTheChordLinearlyByIndex) {
    const Bcv c = makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    const double a[3] = {0, 0, 0};
    const double b[3] = {3, 6, 0};
    Bcv out;
    ASSERT_EQ(cagd2SimilarBcv(c, a, b, &out), 0);
    // All four control points sit at (2,2,2), so the polygon has no length. Point i takes i/3 of
    // the way from a to b, which is (i, 2i, 0).
    for (int i = 0; i < 4; i++) expectPoint(&out.cp[3 * i], i, 2 * i, 0, 1e-14);
    cagdFreBcv(&out);
}

TEST(SimilarBcv, InPlaceEditMatchesTheCopy) {
    const Bcv c = bulge();
    const double a[3] = {0.5, -1, 2};
    const double b[3] = {5, 1, 1};
    Bcv copy, inplace = bulge();
    ASSERT_EQ(cagd2SimilarBcv(c, a, b, &copy), 0);
    ASSERT_EQ(cagd2SimilarBcv2(a, b, &inplace), 0);
    EXPECT_EQ(inplace.cp, copy.cp);
    EXPECT_EQ(inplace.knot, copy.knot);
    // End points read from the curve's own control points (they are replaced during the edit).
    Bcv self = bulge();
    // The new ends point into self.cp, so the result matches the copy only if the end values are
    // read before the control points are overwritten.
    ASSERT_EQ(cagd2SimilarBcv2(&self.cp[3], &self.cp[3 * (self.ncp - 1)], &self), 0);
    const Bcv ref = bulge();
    Bcv want;
    ASSERT_EQ(cagd2SimilarBcv(ref, &ref.cp[3], &ref.cp[3 * (ref.ncp - 1)], &want), 0);
    EXPECT_EQ(self.cp, want.cp);
    Bcv empty;
    // An empty record gives status 1 in both the in-place and the copying form.
    EXPECT_EQ(cagd2SimilarBcv2(a, b, &empty), 1);
    EXPECT_EQ(cagd2SimilarBcv(empty, a, b, &copy), 1);
    cagdFreBcv(&copy);
    cagdFreBcv(&inplace);
}

TEST(BlendPairBcv, BlendsControlPointsOnTheFirstCurvesKnots) {
    const Bcv a = bulge();
    Bcv b =
        makeCurve(3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, {0, 1, 0, 1, 2, 0, 2, 3, 0, 3, 2, 0, 4, 1, 0});
    Bcv out;
    // Weight 1 gives a's control points and weight 0 gives b's. The knots are always a's, even
    // though b's inner knot is 0.5 rather than 1.5.
    ASSERT_EQ(cagd2BlendPairBcv(a, b, 1.0, &out), 0);
    EXPECT_EQ(out.cp, a.cp);
    EXPECT_EQ(out.knot, a.knot);
    ASSERT_EQ(cagd2BlendPairBcv(a, b, 0.0, &out), 0);
    EXPECT_EQ(out.cp, b.cp);
    EXPECT_EQ(out.knot, a.knot);
    ASSERT_EQ(cagd2BlendPairBcv(a, b, 0.25, &out), 0);
    // Weight w gives w·a + (1 − w)·b: here 0.25 a + 0.75 b.
    for (int i = 0; i < 15; i++) EXPECT_NEAR(out.cp[i], 0.75 * b.cp[i] + 0.25 * a.cp[i], 1e-14);
    cagdFreBcv(&out);

    const Bcv quad = makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 3, 0, 0});
    const Bcv fewer = makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
    Bcv untouched = bulge();
    // A degree mismatch (2 against 3) gives status 1 and a control point count mismatch (4 against
    // 5) gives status 2. In both cases the output keeps its former points.
    EXPECT_EQ(cagd2BlendPairBcv(a, quad, 0.5, &untouched), 1);
    EXPECT_EQ(cagd2BlendPairBcv(a, fewer, 0.5, &untouched), 2);
    EXPECT_EQ(untouched.cp, a.cp);
    cagdFreBcv(&untouched);
}

TEST(MirrorBcv, TurnsInnerPointsHalfRoundTheChord) {
    const Bcv c = bulge();  // chord along the x axis
    Bcv out;
    // The chord lies along x, so a half turn about it keeps x and negates y and z of the inner
    // points. The end points stay fixed.
    ASSERT_EQ(cagd2MirrorBcv(c, &out), 0);
    for (int i = 0; i < 5; i++) {
        const bool end = i == 0 || i == 4;
        EXPECT_NEAR(out.cp[3 * i], c.cp[3 * i], 1e-14);
        EXPECT_NEAR(out.cp[3 * i + 1], end ? c.cp[3 * i + 1] : -c.cp[3 * i + 1], 1e-14);
        EXPECT_NEAR(out.cp[3 * i + 2], end ? c.cp[3 * i + 2] : -c.cp[3 * i + 2], 1e-14);
    }
    cagdFreBcv(&out);

    // A closed polygon: status 1 and an unchanged copy.
    const Bcv closed = makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0});
    // The first and last control points coincide, so there is no chord to turn about.
    ASSERT_EQ(cagd2MirrorBcv(closed, &out), 1);
    EXPECT_EQ(out.cp, closed.cp);
    cagdFreBcv(&out);
}

TEST(FairPolyBcv, EndsWithinToleranceGiveTheStraightLineAndOnlyTheDistance) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(12055);
    // The ends (0,0,0) and (0.5,0,0) lie 0.5 apart, inside the tolerance of 1.0.
    const std::vector<double> pts = {0, 0, 0, 0.2, 0.3, 0, 0.4, -0.1, 0, 0.6, 0.2, 0, 0.5, 0, 0};
    const double tol = 1.0;
    Bcv out;
    ASSERT_EQ(cagdFairPolyBcv(5, pts.data(), 0.1, 3, 2, &tol, &out), 0);
    traceReset();
    const std::vector<std::string> labels = valueLabels(readFile(dir.file("run.log")));
    // Only one value line is logged, so none of the later traced steps of the fit run.
    EXPECT_EQ(labels, std::vector<std::string>{"dist="});
    ASSERT_EQ(out.ncp, 4);
    expectPoint(&out.cp[0], 0, 0, 0, 0);
    expectPoint(&out.cp[9], 0.5, 0, 0, 0);
    // The result is the straight cubic, with its second control point at a third of the chord:
    // 0.5/3.
    expectPoint(&out.cp[3], 0.5 / 3, 0, 0, 1e-15);
    cagdFreBcv(&out);
}

TEST(FairPolyBcv, ThreePointsGiveTheStraightLineOfTheEnds) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(12055);
    const std::vector<double> pts = {0, 0, 0, 1, 0.5, 0, 2, 0, 0};
    const double tol = 0.01;
    Bcv out;
    ASSERT_EQ(cagdFairPolyBcv(3, pts.data(), 0.1, 3, 2, &tol, &out), 0);
    traceReset();
    // A single "*ncp=" line is logged. The knot end 2.0 is the chord length from (0,0,0) to
    // (2,0,0), and the middle point (1, 0.5) is not followed.
    EXPECT_EQ(valueLabels(readFile(dir.file("run.log"))), std::vector<std::string>{"*ncp="});
    ASSERT_EQ(out.ncp, 4);
    EXPECT_EQ(out.knot.back(), 2.0);
    expectPoint(&out.cp[9], 2, 0, 0, 0);
    // A single point gives status 1.
    EXPECT_EQ(cagdFairPolyBcv(1, pts.data(), 0.1, 3, 2, &tol, &out), 1);
    cagdFreBcv(&out);
}

TEST(FairPolyBcv, NoisyArcGivesAFairCurveNearTheArc) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(12055);
    // 40 points of the circle of radius 10 over 60 degrees, with a spike at point 20.
    std::vector<double> pts;
    for (int i = 0; i < 40; i++) {
        // s steps from 0 to π/3 in 39 equal steps, so the first point is (10,0,0) and the last is
        // at 60 degrees.
        const double s = (M_PI / 3) * i / 39;
        pts.push_back(10 * std::cos(s));
        pts.push_back(10 * std::sin(s));
        pts.push_back(0.0);
    }
    // Adds 1 to the x coordinate of point 20 only.
    pts[3 * 20] += 1.0;
    const double tol = 0.05;
    Bcv out;
    ASSERT_EQ(cagdFairPolyBcv(40, pts.data(), 0.1, 3, 4, &tol, &out), 0);
    traceReset();
    const std::vector<std::string> labels = valueLabels(readFile(dir.file("run.log")));
    // The first three value lines must come in this order; later lines are not checked.
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0], "ncp=");
    EXPECT_EQ(labels[1], "numpnt=");
    EXPECT_EQ(labels[2], "retn=");
    EXPECT_EQ(out.m, 3);
    // The 4 passed to the fit appears as the segment count of the result.
    EXPECT_EQ(out.nsgm, 4);
    // The curve runs from end to end and keeps near the circle; the spike is gone.
    expectPoint(&out.cp[0], 10, 0, 0, 1e-12);
    for (int k = 0; k <= 50; k++) {
        const double t = out.brk.front() + (out.brk.back() - out.brk.front()) * k / 50;
        double q[3];
        ASSERT_EQ(cagdEvalBcv(out, t, q), 0);
        // Fifty-one parameters are sampled across the breakpoint range. The radius must stay
        // within 0.1 of 10, which following the spike of 1.0 would break.
        EXPECT_NEAR(std::hypot(q[0], q[1]), 10.0, 0.1) << t;
    }
    cagdFreBcv(&out);
}
