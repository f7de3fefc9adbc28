/*
 * Checks the curve fitting routines by what they return. cagzFairPnt takes points, their
 * parameters and a knot vector. cagdFairBcv, cagdFairConBcv and cagdFairGuideBcv build a whole
 * curve from points alone. cagd2FairOptBcv runs trials against a tolerance. The local helpers do
 * four jobs: sample a noisy cubic arc, measure the worst point-to-curve distance, compute a
 * discrete bending energy, and compute chord-length parameters, so that results can be compared
 * with known shapes. The trace tests follow one order: open a log in a temporary directory, switch
 * a trace number on, run, and reset the trace before reading the log for the expected lines.
 */
#include "bspline/fairing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "runtime/trace.h"
#include "tests/bspline/fixtures.h"
#include "tests/bspline/reference.h"
#include "tests/support/tempdir.h"

using bsplinefix::distance;
using bsplinefix::distanceToCurve;
using bsplinetest::expectPoint;
using bsplinetest::makeCurve;

namespace {

// n points of the planar cubic arc (4 cos s, 3 sin s, 0.5 s) for s in [0, 2], with noise.
std::vector<double> arcPoints(int n, double noise, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-noise, noise);
    std::vector<double> p;
    for (int j = 0; j < n; j++) {
        // Samples are even in s; for example n = 120 puts j = 119 at s = 2 exactly.
        const double s = 2.0 * j / (n - 1);
        // The first and last points get no noise, so a fit that keeps its ends can be compared
        // with the noise-free arc without tolerance. Only inner points draw from rng, so two calls
        // with one seed and noise levels differ only in amplitude.
        const bool end = j == 0 || j == n - 1;
        p.push_back(4 * std::cos(s) + (end ? 0.0 : u(rng)));
        p.push_back(3 * std::sin(s) + (end ? 0.0 : u(rng)));
        // z never gets noise; all distortion lies in x and y.
        p.push_back(0.5 * s);
    }
    return p;
}

// Largest distance of the points to the curve.
double largestDistance(const Bcv& c, const std::vector<double>& p) {
    double most = 0.0;
    // Uses p.size() / 3 points, so an empty vector gives 0.
    for (size_t j = 0; j < p.size() / 3; j++) most = std::fmax(most, distanceToCurve(c, &p[3 * j]));
    return most;
}

// Bending energy of a sequence of points at the given parameters: the sum over inner points of
// the squared second divided difference times the local spacing.
double bending(const std::vector<double>& p, const std::vector<double>& t) {
    double e = 0.0;
    // Only inner points carry a term, so fewer than three parameters give 0.
    for (size_t j = 1; j + 1 < t.size(); j++) {
        const double h0 = t[j] - t[j - 1], h1 = t[j + 1] - t[j];
        for (int k = 0; k < 3; k++) {
            // Twice the second divided difference approximates the second derivative; for example
            // x = t² at t = 0, 1, 2 gives 2 · ((4 − 1) − (1 − 0)) / 2 = 2.
            const double d2 = 2.0 *
                              ((p[3 * (j + 1) + k] - p[3 * j + k]) / h1 -
                               (p[3 * j + k] - p[3 * (j - 1) + k]) / h0) /
                              (h0 + h1);
            // Weighted by half the span around the inner point, the length of curve it stands for.
            e += d2 * d2 * 0.5 * (h0 + h1);
        }
    }
    return e;
}

// Cumulative chord length starting at 0; for example (0,0,0), (3,4,0), (3,4,1) give 0, 5, 6.
std::vector<double> chordParameters(const std::vector<double>& p) {
    std::vector<double> t = {0.0};
    for (size_t j = 1; j < p.size() / 3; j++)
        t.push_back(t.back() + distance(&p[3 * j - 3], &p[3 * j]));
    return t;
}

}  // namespace

TEST(FairPnt, RefusesFewerPointsThanControlPoints) {
    const double p[9] = {0, 0, 0, 1, 1, 0, 2, 0, 0};
    const double t[3] = {0, 1, 2};
    const double knot[8] = {0, 0, 0, 0, 2, 2, 2, 2};
    double cp[12] = {};
    // Order 4 with 4 control points but only 3 points: the call must refuse with status 1 and
    // leave cp unwritten.
    EXPECT_EQ(cagzFairPnt(4, 4, 3, p, t, knot, cp), 1);
    EXPECT_EQ(cp[0], 0.0);
}

// Points sampled from a long spline at its own parameters give back its control points (the
// system is large and solved in band storage), for degrees 1 to 4 and inner knots of every
// multiplicity; with every inner parameter in one span the system is singular: status 1 and the
// control points untouched.
TEST(FairPnt, RecoversALongSplineAndRefusesASingularOne) {
    std::mt19937 rng(11);
    for (int m = 1; m <= 4; m++) {
        SCOPED_TRACE(::testing::Message() << "degree " << m);
        int ncp = 0;
        // Degree m, 120 spans over [0, 500], inner multiplicities up to m, so knots of full
        // multiplicity are covered; ncp receives the control-point count.
        const std::vector<double> knot = bsplinefix::randomKnots(&rng, m, 120, 0.0, 500.0, &ncp, m);
        const std::vector<double> cp = bsplinefix::randomPoints(&rng, ncp, 40.0);
        const bsplinetest::RefCurve truth = bsplinetest::refCurve(m, knot, cp);
        // Six points per control point make the system well overdetermined.
        const int n = 6 * ncp;
        std::vector<double> t, p;
        for (int j = 0; j < n; j++) {
            t.push_back(500.0 * j / (n - 1));
            const std::array<double, 3> q = bsplinetest::refCurveDerivative(truth, t.back(), 0);
            p.insert(p.end(), q.begin(), q.end());
        }
        std::vector<double> got(cp.size(), 0.0);
        // The first argument is the order, degree + 1.
        ASSERT_EQ(cagzFairPnt(m + 1, ncp, n, p.data(), t.data(), knot.data(), got.data()), 0);
        for (size_t i = 0; i < cp.size(); i++) EXPECT_NEAR(got[i], cp[i], 1e-7) << i / 3;

        // In a clamped vector knot[m + 1] is the first inner knot, so half of it lies inside the
        // first span; only the two end parameters stay elsewhere, which makes the system singular.
        std::vector<double> crowded(t.size(), knot[static_cast<size_t>(m) + 1] * 0.5);
        crowded.front() = t.front();
        crowded.back() = t.back();
        // Filled with 7.0 so the loop below can see that a refused fit writes nothing.
        std::vector<double> kept(cp.size(), 7.0);
        EXPECT_EQ(cagzFairPnt(m + 1, ncp, n, p.data(), crowded.data(), knot.data(), kept.data()),
                  1);
        for (double x : kept) EXPECT_EQ(x, 7.0);
    }
}

TEST(FairBcv, InterpolatesWhenPointsMatchControlPoints) {
    // Five points with degree 3 and 2 segments give 3 + 2 = 5 control points, so the fit is square
    // and must interpolate.
    const std::vector<double> p = {0, 0, 0, 1, 2, 0.5, 3, 2.5, -1, 5, 1, 0, 6, -1, 2};
    Bcv out;
    ASSERT_EQ(cagdFairBcv(5, p.data(), 3, 2, &out), 0);
    EXPECT_EQ(out.ncp, 5);
    EXPECT_EQ(out.nsgm, 2);
    for (int j = 0; j < 5; j++) EXPECT_LT(distanceToCurve(out, &p[3 * j]), 1e-9) << j;
    double a[3], b[3];
    cagdEvalBcv(out, out.brk.front(), a);
    cagdEvalBcv(out, out.brk.back(), b);
    expectPoint(a, 0, 0, 0, 0.0);
    // The start must match exactly; the end may differ by rounding.
    expectPoint(b, 6, -1, 2, 1e-15);
    cagdFreBcv(&out);
}

TEST(FairBcv, StraightLineStaysStraight) {
    std::vector<double> p;
    for (int j = 0; j < 25; j++) {
        // s = j²/24 runs from 0 to 24, crowding the points near the start.
        const double s = j * j / 24.0;  // uneven spacing along the line
        p.insert(p.end(), {1 + 2 * s, -1 + s, 3 - 2 * s});
    }
    Bcv out;
    ASSERT_EQ(cagdFairBcv(25, p.data(), 3, 4, &out), 0);
    for (int i = 0; i < out.ncp; i++) {
        const double* q = &out.cp[3 * static_cast<size_t>(i)];
        // On the line (1, -1, 3) + s (2, 1, -2).
        const double s = q[1] + 1;
        expectPoint(q, 1 + 2 * s, -1 + s, 3 - 2 * s, 1e-10);
    }
    EXPECT_LT(largestDistance(out, p), 1e-9);
    cagdFreBcv(&out);
}

TEST(FairBcv, FairingLowersBendingAndKeepsTheEnds) {
    const std::vector<double> truth = arcPoints(120, 0.0, 1);
    // Same seed as truth, so both share x and y up to the noise and have identical ends.
    const std::vector<double> noisy = arcPoints(120, 0.02, 1);
    Bcv out;
    ASSERT_EQ(cagdFairBcv(120, noisy.data(), 3, 6, &out), 0);
    double a[3], b[3];
    cagdEvalBcv(out, out.brk.front(), a);
    cagdEvalBcv(out, out.brk.back(), b);
    expectPoint(a, noisy[0], noisy[1], noisy[2], 0.0);
    // Indices 357..359 are the last of the 120 points.
    expectPoint(b, noisy[357], noisy[358], noisy[359], 1e-14);
    // The curve at the chord parameters bends far less than the noisy polyline ...
    const std::vector<double> t = chordParameters(noisy);
    std::vector<double> onCurve;
    for (double s : t) {
        double q[3];
        cagdEvalBcv(out, s, q);
        onCurve.insert(onCurve.end(), q, q + 3);
    }
    // Both energies use the same chord parameters, so the fitted curve must bend under 5% of the
    // noisy polyline.
    EXPECT_LT(bending(onCurve, t), 0.05 * bending(noisy, t));
    // ... and stays close to the noise-free arc.
    EXPECT_LT(largestDistance(out, truth), 0.02);
    cagdFreBcv(&out);
}

TEST(FairBcv, ChecksComeInOrderAndLeaveTheOutputAlone) {
    const std::vector<double> open = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0, 4, 1, 0};
    std::vector<double> closed = open;
    closed[12] = 0;
    closed[13] = 0;
    // Moves the last point to within 1e-11 of the first, so only the closure check can fail for
    // this sequence.
    closed[14] = 1e-11;
    // Each case passes the earlier checks and fails exactly one; the expected statuses 1 to 4 give
    // the order in which the checks run.
    struct Case {
        const char* what;
        const std::vector<double>* p;
        int n, m, nsgm, status;
    } cases[] = {
        {"fewer points than control points", &open, 4, 3, 2, 1},
        {"no segment", &open, 5, 3, 0, 2},
        {"closed sequence", &closed, 5, 3, 2, 3},
        {"degree out of range", &open, 5, 0, 2, 4},
    };
    for (const Case& e : cases) {
        // A prefilled degree-1 curve whose first control value is 9; after a refusal its degree
        // and data must still be there.
        Bcv out = makeCurve(1, {0, 0, 1, 1}, {9, 9, 9, 8, 8, 8});
        EXPECT_EQ(cagdFairBcv(e.n, e.p->data(), e.m, e.nsgm, &out), e.status) << e.what;
        EXPECT_EQ(out.m, 1) << e.what;
        EXPECT_EQ(out.cp[0], 9.0) << e.what;
    }
}

TEST(FairConBcv, ContinuityDecidesTheInnerMultiplicity) {
    const std::vector<double> p = arcPoints(40, 0.0, 2);
    // c is the continuity at inner breaks. With degree 3 and 3 segments the inner multiplicity is
    // 3 − c and ncp = 8 + 2(3 − c) − 4; for example c = 1 gives 8.
    for (int c : {2, 1, 0}) {
        Bcv out;
        ASSERT_EQ(cagdFairConBcv(40, p.data(), 3, c, 3, &out), 0);
        EXPECT_EQ(out.ncp, 4 + 2 * (3 - c));
        EXPECT_EQ(out.mlt[1], 3 - c);
        EXPECT_LT(largestDistance(out, p), 5e-3) << c;
        cagdFreBcv(&out);
    }
    Bcv out;
    // Continuity equal to the degree is refused with status 5.
    EXPECT_EQ(cagdFairConBcv(40, p.data(), 3, 3, 3, &out), 5);
    // With c = 0 and 2 segments the curve needs 7 control points, more than 6 points, so the
    // status is 1 and the default record keeps degree 0.
    EXPECT_EQ(cagdFairConBcv(6, p.data(), 3, 0, 2, &out), 1);
    EXPECT_EQ(out.m, 0);
}

TEST(FairGuideBcv, KnotsFromACoarseGuideFitTheWholeSequence) {
    // Dense samples of a half circle; the guide has five points on it, so its polyline is
    // shorter than the samples' and the sample parameters are scaled to the guide's range.
    std::vector<double> p, g;
    for (int j = 0; j <= 80; j++) {
        const double a = M_PI * j / 80;
        p.insert(p.end(), {std::cos(a), std::sin(a), 0});
    }
    for (int k = 0; k <= 4; k++) {
        const double a = M_PI * k / 4;
        g.insert(g.end(), {std::cos(a), std::sin(a), 0});
    }
    Bcv out;
    // A guide of five points yields four segments, so a cubic has 3 + 4 = 7 control points.
    ASSERT_EQ(cagdFairGuideBcv(81, p.data(), 5, g.data(), &out), 0);
    EXPECT_EQ(out.m, 3);
    EXPECT_EQ(out.ncp, 7);
    EXPECT_EQ(out.nsgm, 4);
    // The guide's parameter range is its polyline length: four chords of a unit circle over π/4
    // each, 4 · 2 sin(π/8) ≈ 3.061.
    EXPECT_NEAR(out.brk.back(), 4 * 2 * std::sin(M_PI / 8), 1e-12);
    EXPECT_LT(largestDistance(out, p), 2e-3);
    // cp[18..20] is the last of the 7 control points; it must hit the last sample (−1, 0, 0).
    expectPoint(&out.cp[18], -1, 0, 0, 1e-15);
    cagdFreBcv(&out);

    EXPECT_EQ(cagdFairGuideBcv(6, p.data(), 5, g.data(), &out), 1);
    // A one-point guide is refused with status 2, after the too-few-points case above gave status
    // 1.
    EXPECT_EQ(cagdFairGuideBcv(81, p.data(), 1, g.data(), &out), 2);
    EXPECT_EQ(out.m, 0);
}

TEST(FairOptBcv, NothingToTryLeavesTheOutputEmpty) {
    const std::vector<double> p = arcPoints(30, 0.0, 3);
    struct Case {
        int ntry, nsgm0;
    } cases[] = {{0, 2}, {1, 2}, {-3, 2}, {6, 40}};
    for (const Case& e : cases) {
        Bcv out = makeCurve(1, {0, 0, 1, 1}, {9, 9, 9, 8, 8, 8});
        int found = 7;
        double maxdist = 7;
        EXPECT_EQ(
            cagd2FairOptBcv(30, p.data(), 3, 2, e.nsgm0, e.ntry, 1e-3, &out, &found, &maxdist), 0);
        EXPECT_EQ(found, 0);
        EXPECT_EQ(maxdist, 0.0);
        EXPECT_EQ(out.m, 0);
        EXPECT_TRUE(out.cp.empty());
    }
}

TEST(FairOptBcv, FirstTrialWithinToleranceIsReturnedWithoutUpdateLine) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    // Switches on trace number 12068, under which the lines searched for below are written.
    traceOn(12068);
    const std::vector<double> p = arcPoints(60, 0.0, 4);
    Bcv out;
    int found = 0;
    double maxdist = -1;
    ASSERT_EQ(cagd2FairOptBcv(60, p.data(), 3, 2, 4, 8, 0.01, &out, &found, &maxdist), 0);
    traceReset();
    EXPECT_EQ(found, 1);
    // The first trial uses the starting 4 segments and already meets 0.01, so it is the one
    // returned.
    EXPECT_EQ(out.nsgm, 4);
    EXPECT_LT(maxdist, 0.01);
    // The reported distance must agree with an independent measurement of the returned curve.
    EXPECT_NEAR(maxdist, largestDistance(out, p), 1e-9);
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("cagd2FairOptBcv"), std::string::npos) << log;
    // No update line is logged when the first trial is accepted.
    EXPECT_EQ(log.find("update_maxdist="), std::string::npos) << log;
    cagdFreBcv(&out);
}

TEST(FairOptBcv, UnreachedToleranceKeepsTheBestCurveAndReportsInputDistances) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(12068);
    // A noisy arc with two outliers; the tolerance is below the noise.
    std::vector<double> p = arcPoints(80, 0.01, 5);
    // Two outliers: point 30's z raised by 0.3 and point 55's y lowered by 0.2.
    p[3 * 30 + 2] += 0.3;
    p[3 * 55 + 1] -= 0.2;
    Bcv out;
    int found = 0;
    double maxdist = -1;
    ASSERT_EQ(cagd2FairOptBcv(80, p.data(), 3, 2, 2, 6, 1e-4, &out, &found, &maxdist), 0);
    traceReset();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(out.m, 3);
    // The distance reported is that of the input points, outliers included.
    EXPECT_GT(maxdist, 0.15);
    EXPECT_NEAR(maxdist, largestDistance(out, p), 1e-6);
    const std::string log = readFile(dir.file("run.log"));
    size_t lines = 0;
    // Counts occurrences, restarting each search one character past the last hit.
    for (size_t at = log.find("update_maxdist="); at != std::string::npos;
         at = log.find("update_maxdist=", at + 1)) {
        lines++;
    }
    EXPECT_GE(lines, 1u) << log;
    cagdFreBcv(&out);
}
