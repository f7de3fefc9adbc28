// Widening of surface domains.
#include "bspline/widen.h"

#include <gtest/gtest.h>

#include <vector>

#include "bspline/eval.h"
#include "bspline/records.h"

namespace {

// A biquadratic one-span surface over [u0, u0 + 1] x [v0, v0 + 1] with a curved net; with
// rational set, weights of 1 but 2 at the centre.
Bsf patch(bool rational = false, double u0 = 0.0, double v0 = 0.0) {
    // Three equal knots at each end give a clamped one-span quadratic in each direction, so the
    // net holds 3 x 3 control points.
    const double ku[6] = {u0, u0, u0, u0 + 1, u0 + 1, u0 + 1};
    const double kv[6] = {v0, v0, v0, v0 + 1, v0 + 1, v0 + 1};
    std::vector<double> cp;
    // Points are stored row by row with i running fastest, so point (i, j) sits at index 3 j + i
    // and the centre (1, 1) is index 4.
    for (int j = 0; j < 3; j++) {
        for (int i = 0; i < 3; i++) {
            cp.push_back(i);
            cp.push_back(j + 0.1 * i);
            cp.push_back(0.3 * i * j - 0.2 * i * i + 0.1 * j);
        }
    }
    std::vector<double> w(9, 1.0);
    w[4] = 2.0;
    // A weight count of 0 in both directions makes the surface polynomial, which the table tests
    // rely on to tell patch() from patch(true).
    const int nw = rational ? 3 : 0;
    Bsf s;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_EQ(cagdAlcBsf(3, 3, nw, nw, 1, 1, 6, 6, &s), 0);
    EXPECT_EQ(cagdSetBsf(2, 2, 6, ku, 6, kv, 3, 3, cp.data(), nw, nw, w.data(), &s), 0);
    return s;
}

// Compares every field exactly, so even a rounding change to a knot or control point counts as a
// difference.
void expectSame(const Bsf& a, const Bsf& b) {
    EXPECT_EQ(a.mu, b.mu);
    EXPECT_EQ(a.mv, b.mv);
    EXPECT_EQ(a.ncpu, b.ncpu);
    EXPECT_EQ(a.ncpv, b.ncpv);
    EXPECT_EQ(a.nsgmu, b.nsgmu);
    EXPECT_EQ(a.nsgmv, b.nsgmv);
    EXPECT_EQ(a.nknotu, b.nknotu);
    EXPECT_EQ(a.nknotv, b.nknotv);
    EXPECT_EQ(a.brku, b.brku);
    EXPECT_EQ(a.brkv, b.brkv);
    EXPECT_EQ(a.knotu, b.knotu);
    EXPECT_EQ(a.knotv, b.knotv);
    EXPECT_EQ(a.mltu, b.mltu);
    EXPECT_EQ(a.mltv, b.mltv);
    EXPECT_EQ(a.cp, b.cp);
    EXPECT_EQ(a.nwgtu, b.nwgtu);
    EXPECT_EQ(a.nwgtv, b.nwgtv);
    EXPECT_EQ(a.wgt, b.wgt);
    EXPECT_EQ(a.upole, b.upole);
    EXPECT_EQ(a.vpole, b.vpole);
    EXPECT_EQ(a.uperiod, b.uperiod);
    EXPECT_EQ(a.vperiod, b.vperiod);
}

void expectRanges(const Bsf& s, double u0, double u1, double v0, double v1) {
    // Checked first so that indexing brku[nsgmu] and brkv[nsgmv] reads a real last breakpoint.
    ASSERT_GE(s.nsgmu, 1);
    ASSERT_GE(s.nsgmv, 1);
    EXPECT_NEAR(s.brku[0], u0, 1e-12);
    EXPECT_NEAR(s.brku[s.nsgmu], u1, 1e-12);
    EXPECT_NEAR(s.brkv[0], v0, 1e-12);
    EXPECT_NEAR(s.brkv[s.nsgmv], v1, 1e-12);
}

void expectSamePoints(const Bsf& a, const Bsf& b, double u0, double v0) {
    // The samples include both ends 0 and 1, so the old domain boundary is checked as well as
    // interior points.
    for (double u : {0.0, 0.25, 0.5, 1.0}) {
        for (double v : {0.0, 0.5, 0.75, 1.0}) {
            const double uv[2] = {u0 + u, v0 + v};
            double p[3], q[3];
            ASSERT_EQ(cagdEvalBsf(a, uv, p), 0);
            ASSERT_EQ(cagdEvalBsf(b, uv, q), 0);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], q[k], 1e-12) << u << " " << v;
        }
    }
}

// Each end moves out by f times the span; the shape over the old domain stays.
TEST(Widen, OneSurfaceGrowsByTheFactorAtEachEnd) {
    struct Case {
        double f, u0, v0;
    };
    // With a span of 1 each end moves by f; for f = 1.5, u0 = -3 the range [-3, -2] becomes [-4.5,
    // -0.5].
    for (const Case& k : {Case{1.5, 0.0, 0.0}, Case{0.02, 0.0, 0.0}, Case{1.5, -3.0, 2.0}}) {
        SCOPED_TRACE(k.f);
        const Bsf before = patch(false, k.u0, k.v0);
        Bsf s = before;
        ASSERT_EQ(srfitOneExpandBaseSurf(k.f, &s), 0);
        expectRanges(s, k.u0 - k.f, k.u0 + 1 + k.f, k.v0 - k.f, k.v0 + 1 + k.f);
        // Widening keeps the control point count, so no knots are inserted.
        EXPECT_EQ(s.ncpu, 3);
        EXPECT_EQ(s.ncpv, 3);
        expectSamePoints(before, s, k.u0, k.v0);
    }
    // The worked case: ranges [-1.5, 2.5] in both directions, the point at (0.5, 0.5) kept.
    const Bsf before = patch();
    Bsf s = before;
    ASSERT_EQ(srfitOneExpandBaseSurf(1.5, &s), 0);
    expectRanges(s, -1.5, 2.5, -1.5, 2.5);
    const double uv[2] = {0.5, 0.5};
    double p[3], q[3];
    ASSERT_EQ(cagdEvalBsf(before, uv, p), 0);
    ASSERT_EQ(cagdEvalBsf(s, uv, q), 0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], q[k], 1e-12);
}

TEST(Widen, FactorZeroLeavesTheSurfaceAsItIs) {
    const Bsf before = patch();
    Bsf s = before;
    // A factor of 0 must leave every field bit for bit unchanged.
    ASSERT_EQ(srfitOneExpandBaseSurf(0.0, &s), 0);
    expectSame(before, s);
}

TEST(Widen, IncompleteSurfaceGivesAStatusAndStaysEmpty) {
    Bsf s;
    // A default Bsf has no segments or control points; the call reports a nonzero status and
    // leaves it that way.
    EXPECT_NE(srfitOneExpandBaseSurf(1.5, &s), 0);
    EXPECT_EQ(s.nsgmu, 0);
    EXPECT_TRUE(s.cp.empty());
}

// Only flagged polynomial surfaces are widened; entry 0 is never visited.
TEST(Widen, TableWidensFlaggedPolynomialSurfacesOnly) {
    std::vector<Bsf> table = {patch(), patch(), patch(), patch(true), patch()};
    // Count 4 visits entries 1 to 4: entry 2 is unflagged, entry 3 is rational, and entry 4's flag
    // of 2 still counts as set, so only entries 1 and 4 grow.
    const std::vector<int> flags = {1, 1, 0, 1, 2};
    const std::vector<Bsf> before = table;
    ASSERT_EQ(srfitExpandBaseSurf(1.5, 4, flags.data(), table.data()), 0);
    expectSame(before[0], table[0]);
    expectRanges(table[1], -1.5, 2.5, -1.5, 2.5);
    expectSamePoints(before[1], table[1], 0.0, 0.0);
    expectSame(before[2], table[2]);
    expectSame(before[3], table[3]);
    expectRanges(table[4], -1.5, 2.5, -1.5, 2.5);
}

// A surface with weights in one direction only counts as polynomial.
TEST(Widen, TableTakesAOneSidedWeightCountAsPolynomial) {
    Bsf s = patch();
    // Weights only along u (nwgtv stays 0) are not treated as rational, so this surface is
    // widened.
    s.nwgtu = 3;
    std::vector<Bsf> table = {Bsf{}, s};
    const std::vector<int> flags = {0, 1};
    // A factor of 0.5 on a unit span moves each end by 0.5, giving [-0.5, 1.5].
    ASSERT_EQ(srfitExpandBaseSurf(0.5, 1, flags.data(), table.data()), 0);
    expectRanges(table[1], -0.5, 1.5, -0.5, 1.5);
}

}  // namespace
