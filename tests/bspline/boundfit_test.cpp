// Curves of the boundary lines: the interpolating cubic, the fallback fair fit and the coupled
// fits with their search over segment counts.
#include "bspline/boundfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "runtime/trace.h"
#include "tests/bspline/fixtures.h"
#include "tests/support/tempdir.h"

namespace {

using namespace bsplinefix;

// A trace log with the given numbers on; text() closes it.
class Log {
  public:
    explicit Log(std::initializer_list<int> ids) {
        traceReset();
        traceOpen("", dir_.file("run.log").c_str());
        for (int id : ids) traceOn(id);
    }
    ~Log() { traceReset(); }
    std::string text() {
        traceReset();
        return readFile(dir_.file("run.log"));
    }

  private:
    TempDir dir_;
};

// n points on the arc of radius r about the origin in z = 0, angles 0 .. span.
std::vector<double> arc(int n, double r, double span) {
    std::vector<double> p;
    for (int i = 0; i < n; i++) {
        const double a = span * i / (n - 1);
        p.insert(p.end(), {r * std::cos(a), r * std::sin(a), 0.0});
    }
    return p;
}

// The plane z = 0 over [-20, 20]^2, bilinear.
Bsf planeZ0() {
    Bsf s;
    const double knot[4] = {0, 0, 1, 1};
    const double net[12] = {-20, -20, 0, 20, -20, 0, -20, 20, 0, 20, 20, 0};
    EXPECT_EQ(cagdAlcBsf(2, 2, 0, 0, 1, 1, 4, 4, &s), 0);
    EXPECT_EQ(cagdSetBsf(1, 1, 4, knot, 4, knot, 2, 2, net, 0, 0, nullptr, &s), 0);
    return s;
}

TEST(InterpBcv, RunsStraightThroughTheCornerOfTwoUnitSteps) {
    const double p[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    Bcv c;
    ASSERT_EQ(cagdCreInterpBcv(3, p, &c), 0);
    const double cp[21] = {0, 0, 0,       1.0 / 3, 0, 0,       2.0 / 3, 0, 0, 1, 0,
                           0, 1, 1.0 / 3, 0,       1, 2.0 / 3, 0,       1, 1, 0};
    const double knot[11] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2};
    EXPECT_EQ(c.m, 3);
    ASSERT_EQ(c.ncp, 7);
    for (int i = 0; i < 21; i++) EXPECT_NEAR(c.cp[static_cast<size_t>(i)], cp[i], 1e-15) << i;
    ASSERT_EQ(c.nknot, 11);
    for (int i = 0; i < 11; i++) EXPECT_NEAR(c.knot[static_cast<size_t>(i)], knot[i], 1e-15) << i;
    EXPECT_EQ(c.brk.front(), 0.0);
    EXPECT_NEAR(c.brk.back(), 2.0, 1e-15);
    // It passes the middle point and stays on the two legs.
    double q[3];
    cagdEvalBcv(c, 1.0, q);
    EXPECT_NEAR(distance(q, p + 3), 0.0, 1e-12);
    cagdEvalBcv(c, 0.5, q);
    EXPECT_NEAR(q[1], 0.0, 1e-12);
    cagdEvalBcv(c, 1.5, q);
    EXPECT_NEAR(q[0], 1.0, 1e-12);
    cagdFreBcv(&c);
}

TEST(InterpBcv, RefusesTooFewOrCoincidentPointsAndKeepsTheOldCurve) {
    const double p[9] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
    Bcv c = bezierCubic();
    EXPECT_NE(cagdCreInterpBcv(1, p, &c), 0);
    EXPECT_NE(cagdCreInterpBcv(3, p, &c), 0);
    EXPECT_EQ(c.m, 3);
    EXPECT_EQ(c.ncp, 4);
    cagdFreBcv(&c);
}

TEST(FairSimpleBcv, ArcGetsAFairCurveAndTwoPointsOnlyTheCoarseOne) {
    const double tol[2] = {0.01, 0.0};
    const std::vector<double> p = arc(40, 10.0, 1.5);
    Bcv out;
    int done = -1;
    double maxdist = -1;
    ASSERT_EQ(cagdFairSimpleBcv(40, p.data(), tol, &out, &done, &maxdist), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(out.m, 3);
    // Against the true circle, sampled densely.
    for (int i = 0; i <= 100; i++) {
        double q[3];
        cagdEvalBcv(out, out.brk.front() + (out.brk.back() - out.brk.front()) * i / 100, q);
        EXPECT_NEAR(std::hypot(q[0], q[1]), 10.0, 0.05);
        EXPECT_NEAR(q[2], 0.0, 1e-12);
    }
    const double two[6] = {0, 0, 0, 3, 4, 0};
    ASSERT_EQ(cagdFairSimpleBcv(2, two, tol, &out, &done, &maxdist), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(maxdist, 0.0);
    double q[3];
    cagdEvalBcv(out, out.brk.back() / 2, q);
    EXPECT_NEAR(q[0], 1.5, 1e-12);
    EXPECT_NEAR(q[1], 2.0, 1e-12);
    cagdFreBcv(&out);
}

// The coupled fits over the plane z = 0 for the arc's points: every curve in that plane lies at
// distance 0 from it, so the distance of a curve is known without the code.
struct Couple {
    std::vector<double> p, uv;
    Bsf a = planeZ0();
    explicit Couple(int m) : p(arc(m, 10.0, 1.5)) {
        for (int q = 0; q < m; q++) {
            uv.push_back((p[3 * static_cast<size_t>(q)] + 20) / 40);
            uv.push_back((p[3 * static_cast<size_t>(q) + 1] + 20) / 40);
        }
    }
    ~Couple() { cagdFreBsf(&a); }
    int run(bool lsq, int s0, double acc, Bcv* out, int* found, double* e, int useA = 1) {
        const int m = static_cast<int>(p.size() / 3);
        if (lsq)
            return cagdFairCoupleBcv(m, p.data(), useA, uv.data(), a, 0, uv.data(), a, s0, acc, out,
                                     found, e);
        const double pair[2] = {acc, 0.0};
        return cagdFairCoupleConBcv(m, p.data(), useA, uv.data(), a, 0, uv.data(), a, s0, pair, out,
                                    found, e);
    }
};

TEST(FairCoupleBcv, FivePointsTryTwoSegmentsOnly) {
    for (bool lsq : {false, true}) {
        SCOPED_TRACE(lsq ? "least squares" : "fair");
        Couple k(5);
        Log log({12058, 12055, 21070});
        Bcv out;
        int found = 0;
        double e = -1;
        ASSERT_EQ(k.run(lsq, 2, 0.001, &out, &found, &e), 0);
        const std::string text = log.text();
        EXPECT_EQ(found, 1);
        EXPECT_EQ(out.nsgm, 2);
        EXPECT_LT(e, 1e-9);
        EXPECT_EQ(text.find("optimize_nseg="), std::string::npos) << text;
        cagdFreBcv(&out);
    }
}

TEST(FairCoupleBcv, PhaseTwoTieReplacesTheBestWithMoreSegments) {
    // No surface takes part, so every curve has distance exactly 0. m = 12, s0 = 2: phase 1
    // keeps 2 segments (0 is not below 0); phase 2 tries 5 and 6, and each tie replaces the best.
    for (bool lsq : {false, true}) {
        SCOPED_TRACE(lsq ? "least squares" : "fair");
        Couple k(12);
        Log log({12058});
        Bcv out;
        int found = 0;
        double e = -1;
        ASSERT_EQ(k.run(lsq, 2, 0.0, &out, &found, &e, 0), 0);
        const std::string text = log.text();
        EXPECT_EQ(found, 1);
        EXPECT_EQ(out.nsgm, 6);
        EXPECT_EQ(e, 0.0);
        if (lsq) {
            EXPECT_NE(text.find("before_nseg="), std::string::npos) << text;
            EXPECT_NE(text.find("optimize_nseg="), std::string::npos) << text;
        }
        cagdFreBcv(&out);
    }
}

TEST(FairCoupleBcv, DistanceEqualToTheAcceptanceIsNotAccepted) {
    // B lies 0.25 above A (plane z = 0.25 by moving the points): a curve in z = 0 is then at
    // exactly 0.25 from B. With 12 points, s0 = 2: when accepted at 2 segments, phase 2 keeps 3
    // and 4; when not, 2 is the best, and phase 2 keeps 5 and 6.
    for (const double acc : {0.25, std::nextafter(0.25, 1.0)}) {
        SCOPED_TRACE(acc);
        Couple k(12);
        Bsf b = planeZ0();
        for (size_t i = 2; i < b.cp.size(); i += 3) b.cp[i] = 0.25;
        Log log({12058});
        Bcv out;
        int found = 0;
        double e = -1;
        ASSERT_EQ(cagdFairCoupleBcv(12, k.p.data(), 1, k.uv.data(), k.a, 1, k.uv.data(), b, 2, acc,
                                    &out, &found, &e),
                  0);
        const std::string text = log.text();
        EXPECT_EQ(found, 1);
        EXPECT_NEAR(e, 0.25, 1e-12);
        const bool accepted = acc > 0.25;
        EXPECT_EQ(text.find("update_maxdist=") == std::string::npos, accepted) << text;
        EXPECT_EQ(out.nsgm, accepted ? 4 : 6) << text;
        cagdFreBcv(&out);
        cagdFreBsf(&b);
    }
}

}  // namespace
