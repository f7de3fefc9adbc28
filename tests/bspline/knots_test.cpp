/*
 * Tests knot insertion, domain expansion, reversal, breakpoint spacing and knot-vector building
 * for B-spline curves and surfaces. Each success test builds a curve or surface from fixtures,
 * runs the operation, then checks counts, knot values, and that evaluated points match the
 * original within a tolerance. Each refusal test checks the returned status and that the input
 * arrays are left unchanged. Polygon and its helpers hold the raw arrays that cagdAddKnotPnt grows
 * in place, so those arrays need spare room before each call.
 */
#include "bspline/knots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "bspline/eval.h"
#include "tests/bspline/fixtures.h"
#include "tests/bspline/reference.h"

using bsplinefix::bezierCubic;
using bsplinefix::randomKnots;
using bsplinefix::randomPoints;
using bsplinetest::expectPoint;
using bsplinetest::makeCurve;
using bsplinetest::makeSurface;

namespace {

// A polygon with room for a few insertions.
struct Polygon {
    // Counts of control points and knots in use. The vectors may be longer; the tail is the room
    // left for later insertions.
    int ncp;
    int nknot;
    std::vector<double> cp;
    std::vector<double> knot;
};

// Copies the curve's counts and arrays, then enlarges them by room points (3 doubles each) and
// room knots. For example, the Bezier cubic with 4 points and 8 knots and room 3 gets 21 doubles
// and 11 knots, enough for three single insertions.
Polygon polygonOf(const Bcv& c, int room) {
    Polygon p{c.ncp, c.nknot, c.cp, c.knot};
    p.cp.resize(3 * static_cast<size_t>(c.ncp + room));
    p.knot.resize(static_cast<size_t>(c.nknot + room));
    return p;
}

// Rebuilds a curve of degree m from only the used prefix of each array, dropping the spare room.
Bcv curveOf(int m, const Polygon& p) {
    return makeCurve(m, std::vector<double>(p.knot.begin(), p.knot.begin() + p.nknot),
                     std::vector<double>(p.cp.begin(), p.cp.begin() + 3 * p.ncp));
}

// Compares two surfaces on a 7 by 7 grid that includes the corners of the given rectangle.
// ASSERT_EQ returns from this helper on the first failed evaluation, skipping the remaining grid
// points.
void expectSameSurfacePoints(const Bsf& a, const Bsf& b, double u0, double u1, double v0, double v1,
                             double tol) {
    for (int i = 0; i <= 6; i++) {
        for (int j = 0; j <= 6; j++) {
            const double uv[2] = {u0 + (u1 - u0) * i / 6.0, v0 + (v1 - v0) * j / 6.0};
            double p[3], q[3];
            ASSERT_EQ(cagdEvalBsf(a, uv, p), 0);
            ASSERT_EQ(cagdEvalBsf(b, uv, q), 0);
            expectPoint(q, p[0], p[1], p[2], tol);
        }
    }
}

// A random bicubic-by-quadratic polynomial surface over [0, 2] x [-1, 1].
Bsf randomSurface(std::mt19937* rng) {
    // randomKnots reports the control point count for each direction through its last argument.
    // Those counts size the random net of ncpu * ncpv points.
    int ncpu = 0, ncpv = 0;
    const std::vector<double> ku = randomKnots(rng, 3, 3, 0.0, 2.0, &ncpu);
    const std::vector<double> kv = randomKnots(rng, 2, 2, -1.0, 1.0, &ncpv);
    return makeSurface(3, 2, ku, kv, ncpu, ncpv, randomPoints(rng, ncpu * ncpv));
}

}  // namespace

// The argument 4 is the order, degree 3 plus one. The room of 3 covers exactly the three
// insertions made below, each adding one point and one knot.
TEST(AddKnotPnt, InsertsIntoTheBezierCubicWithoutChangingIt) {
    const Bcv c = bezierCubic();
    Polygon p = polygonOf(c, 3);
    ASSERT_EQ(cagdAddKnotPnt(0.5, 4, &p.ncp, p.cp.data(), &p.nknot, p.knot.data()), 0);
    EXPECT_EQ(p.ncp, 5);
    EXPECT_EQ(p.nknot, 9);
    EXPECT_EQ(std::vector<double>(p.knot.begin(), p.knot.begin() + 9),
              (std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
    // The refined curve must match the original at 11 parameters across [0, 1].
    const Bcv refined = curveOf(3, p);
    for (int i = 0; i <= 10; i++) {
        double a[3], b[3];
        ASSERT_EQ(cagdEvalBcv(c, i / 10.0, a), 0);
        ASSERT_EQ(cagdEvalBcv(refined, i / 10.0, b), 0);
        expectPoint(b, a[0], a[1], a[2], 1e-12);
    }
    // Two more copies split the curve into its Bezier halves: point 3 is C(0.5).
    ASSERT_EQ(cagdAddKnotPnt(0.5, 4, &p.ncp, p.cp.data(), &p.nknot, p.knot.data()), 0);
    ASSERT_EQ(cagdAddKnotPnt(0.5, 4, &p.ncp, p.cp.data(), &p.nknot, p.knot.data()), 0);
    EXPECT_EQ(p.ncp, 7);
    // Point 3 starts at index 9, since each point takes 3 doubles.
    expectPoint(&p.cp[9], 2, 1.5, 0, 1e-15);
}

TEST(AddKnotPnt, RefusesValuesOutsideTheInsertablePart) {
    struct Case {
        double t;
        int k;
        int status;
    } cases[] = {
        {1.2, 4, 1},   // beyond the last knot
        {-0.1, 4, 1},  // before the first knot
        {1.0, 4, 2},   // the last knot lies in no span
        {0.5, 65, 2},  // order beyond the scratch
        {0.5, 3, 2},   // knot count does not match the order
    };
    // Each case starts from a fresh polygon with one spare slot. On any refusal, the point count
    // and the whole point array must stay as they were.
    for (const Case& e : cases) {
        Polygon p = polygonOf(bezierCubic(), 1);
        const std::vector<double> before = p.cp;
        EXPECT_EQ(cagdAddKnotPnt(e.t, e.k, &p.ncp, p.cp.data(), &p.nknot, p.knot.data()), e.status)
            << "t " << e.t << " k " << e.k;
        EXPECT_EQ(p.ncp, 4);
        EXPECT_EQ(p.cp, before);
    }
}

TEST(AddKnotPnt, KeepsRandomCurvesExactlyAsTheyWere) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> at(-1.0, 2.0);
    // Degrees cycle through 1 to 5, and the third randomKnots argument cycles through 1 to 4, over
    // 40 trials.
    for (int trial = 0; trial < 40; trial++) {
        const int m = 1 + trial % 5;
        int ncp = 0;
        const std::vector<double> knot = randomKnots(&rng, m, 1 + trial % 4, -1.0, 2.0, &ncp);
        const Bcv c = makeCurve(m, knot, randomPoints(&rng, ncp));
        // The reference is built from the arrays before any insertion, so it records the unrefined
        // curve.
        const bsplinetest::RefCurve ref = bsplinetest::refCurve(m, c.knot, c.cp);
        Polygon p = polygonOf(c, 3);
        for (int i = 0; i < 3; i++) {
            // Three random values from [-1, 2) go in at order m + 1. polygonOf left room for
            // exactly three.
            ASSERT_EQ(cagdAddKnotPnt(at(rng), m + 1, &p.ncp, p.cp.data(), &p.nknot, p.knot.data()),
                      0);
        }
        const bsplinetest::RefCurve got =
            bsplinetest::refCurve(m, std::vector<double>(p.knot.begin(), p.knot.begin() + p.nknot),
                                  std::vector<double>(p.cp.begin(), p.cp.begin() + 3 * p.ncp));
        for (int i = 0; i <= 20; i++) {
            // Samples 21 parameters from -1 to 2 in steps of 0.15, covering the whole knot range.
            const double t = -1.0 + 3.0 * i / 20.0;
            const bsplinetest::Point4 a = bsplinetest::refDeBoor(ref, t);
            const bsplinetest::Point4 b = bsplinetest::refDeBoor(got, t);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(b[k], a[k], 1e-10) << "degree " << m;
        }
    }
}

TEST(AddKnotBsf, RefinesPolynomialSurfaceAndKeepsFlags) {
    std::mt19937 rng(8);
    const Bsf original = randomSurface(&rng);
    Bsf s = original;
    // Flags are set only to check that insertion carries them through unchanged.
    s.uperiod = 1;
    s.vpole = 1;
    // The repeated 0.3 adds a control point but no new segment. So u gains 3 points but only 2
    // segments, while v gains one of each.
    const double uval[3] = {0.3, 0.3, 1.7};
    const double vval[1] = {0.25};
    ASSERT_EQ(cagdAddKnotBsf(3, uval, 1, vval, &s), 0);
    EXPECT_EQ(s.ncpu, original.ncpu + 3);
    EXPECT_EQ(s.ncpv, original.ncpv + 1);
    EXPECT_EQ(s.nsgmu, original.nsgmu + 2);
    EXPECT_EQ(s.nsgmv, original.nsgmv + 1);
    EXPECT_EQ(s.uperiod, 1);
    EXPECT_EQ(s.vpole, 1);
    // A zero product means the surface stays polynomial and no weights were added.
    EXPECT_EQ(s.nwgtu * s.nwgtv, 0);
    expectSameSurfacePoints(original, s, 0.0, 2.0, -1.0, 1.0, 1e-10);
}

TEST(AddKnotBsf, RationalCylinderKeepsItsWeightsAndShape) {
    // The distance check below expects points at 2 from the z axis, matching the first argument.
    // The surface is sampled over u in [0, 3] and v in [0, 1].
    const Bsf original = bsplinetest::quarterCylinder(2.0, 3.0);
    Bsf s = original;
    const double uval[1] = {1.0};
    const double vval[2] = {0.5, 0.25};
    ASSERT_EQ(cagdAddKnotBsf(1, uval, 2, vval, &s), 0);
    // Inserted control points each get a weight, so the weight counts keep matching the net in
    // both directions.
    EXPECT_EQ(s.nwgtu, s.ncpu);
    EXPECT_EQ(s.nwgtv, s.ncpv);
    // Two v insertions raise the count to 5, so the cylinder starts with 3 points in v.
    EXPECT_EQ(s.ncpv, 5);
    expectSameSurfacePoints(original, s, 0.0, 3.0, 0.0, 1.0, 1e-12);
    for (int j = 0; j <= 8; j++) {
        const double uv[2] = {1.5, j / 8.0};
        double p[3];
        ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
        // The rational surface must keep its exact circular cross-section, not just stay close to
        // the old polynomial pieces.
        EXPECT_NEAR(std::hypot(p[0], p[1]), 2.0, 1e-12);
    }
}

TEST(AddKnotBsf, FailureLeavesTheSurfaceAsItWas) {
    std::mt19937 rng(9);
    const Bsf original = randomSurface(&rng);
    Bsf s = original;
    const double uval[2] = {0.5, 2.5};  // the second lies beyond the u range
    // The batch is refused even though 0.5 is valid, so no partial insertion happens: the counts,
    // net and knots all stay unchanged.
    EXPECT_EQ(cagdAddKnotBsf(2, uval, 0, nullptr, &s), 1);
    EXPECT_EQ(s.ncpu, original.ncpu);
    EXPECT_EQ(s.cp, original.cp);
    EXPECT_EQ(s.knotu, original.knotu);
    const double vval[1] = {-3.0};
    // -3.0 lies outside the v range [-1, 1].
    EXPECT_EQ(cagdAddKnotBsf(0, nullptr, 1, vval, &s), 1);
    EXPECT_EQ(s.cp, original.cp);
    // Four copies of an inner value exceed the degree: the setter refuses the knot vector.
    const double four[4] = {0.9, 0.9, 0.9, 0.9};
    // Status 2 marks values that lie inside the range but give an invalid knot vector, unlike the
    // status 1 range refusals above.
    EXPECT_EQ(cagdAddKnotBsf(4, four, 0, nullptr, &s), 2);
    EXPECT_EQ(s.cp, original.cp);
    Bsf empty;
    // An empty record and weight counts of one against a larger net are both refused with status
    // 9.
    EXPECT_EQ(cagdAddKnotBsf(1, uval, 0, nullptr, &empty), 9);
    Bsf shortWeights = original;
    shortWeights.nwgtu = 1;
    shortWeights.nwgtv = 1;
    EXPECT_EQ(cagdAddKnotBsf(1, uval, 0, nullptr, &shortWeights), 9);
}

TEST(ExpandPnt, MovesTheStartAndKeepsTheFirstSpan) {
    // A straight segment from (0,0,0) to (1,0,0) with knots {0, 0, 1, 1}.
    double knot[4] = {0, 0, 1, 1};
    double cp[6] = {0, 0, 0, 1, 0, 0};
    // Moving the start by 1 gives the knots {-1, -1, 1, 1}. The first point slides along the same
    // line to x = -1, and the end point stays exactly where it was.
    ASSERT_EQ(cagdExpandPnt(1.0, 2, knot, cp), 0);
    expectPoint(cp, -1, 0, 0, 1e-15);
    expectPoint(cp + 3, 1, 0, 0, 0.0);
    EXPECT_EQ(std::vector<double>(knot, knot + 4), (std::vector<double>{-1, -1, 1, 1}));

    // A cubic over two spans: the moved first span is the old polynomial.
    std::mt19937 rng(4);
    // 0.7 extends the start back to -0.7, and -0.2 shrinks it forward to 0.2. The loop samples t
    // from -d up to 1.
    for (double d : {0.7, -0.2}) {
        const std::vector<double> k = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
        const Bcv c = makeCurve(3, k, randomPoints(&rng, 5));
        std::vector<double> kk = k;
        std::vector<double> pp = c.cp;
        ASSERT_EQ(cagdExpandPnt(d, 4, kk.data(), pp.data()), 0);
        const Bcv moved = makeCurve(3, kk, pp);
        for (int i = 0; i <= 10; i++) {
            const double t = -d + (1.0 + d) * i / 10.0;
            double a[3], b[3];
            cagdEvalBcv(c, t, a);  // extrapolated on the first span where t < 0
            cagdEvalBcv(moved, t, b);
            expectPoint(b, a[0], a[1], a[2], 1e-10);
        }
    }
}

TEST(ExpandPnt, RefusesACutPastTheFirstSpan) {
    // A single Bezier cubic span over [0, 1].
    double knot[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    double cp[12] = {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0};
    // -1.0 would move the start to 1.0, the end of the only span, and -1.5 beyond it. Both give
    // status 1, and the knot and point checks below confirm nothing was written.
    EXPECT_EQ(cagdExpandPnt(-1.0, 4, knot, cp), 1);
    EXPECT_EQ(cagdExpandPnt(-1.5, 4, knot, cp), 1);
    EXPECT_EQ(knot[0], 0.0);
    EXPECT_EQ(cp[3], 1.0);
}

TEST(FlipPnt, TurnsPolygonAndKnotsRound) {
    double knot[6] = {0, 0, 0, 2, 3, 3};
    double cp[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Three points and six knots. The knots are reversed and negated, for example 2 becomes -2 at
    // the mirrored position. The points are reversed as whole xyz triples.
    ASSERT_EQ(cagdFlipPnt(3, cp, 6, knot), 0);
    EXPECT_EQ(std::vector<double>(knot, knot + 6), (std::vector<double>{-3, -3, -2, 0, 0, 0}));
    EXPECT_EQ(std::vector<double>(cp, cp + 9), (std::vector<double>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(FlipBcv, TurnsTheCurveRoundAndTwiceGivesItBack) {
    std::mt19937 rng(6);
    int ncp = 0;
    const std::vector<double> knot = randomKnots(&rng, 3, 3, 0.5, 2.5, &ncp);
    std::vector<double> wgt(static_cast<size_t>(ncp));
    // The weights rise from 1.0 in steps of 0.1, so the first weight of the flipped curve must be
    // the old last one.
    for (int i = 0; i < ncp; i++) wgt[static_cast<size_t>(i)] = 1.0 + 0.1 * i;
    Bcv c = bsplinetest::makeRationalCurve(3, knot, randomPoints(&rng, ncp), wgt);
    c.period = 1;
    Bcv once, twice;
    ASSERT_EQ(cagdFlipBcv(c, &once), 0);
    // The range [0.5, 2.5] maps to [-2.5, -0.5], and the flipped curve at -t matches the original
    // at t.
    EXPECT_DOUBLE_EQ(once.brk.front(), -2.5);
    EXPECT_DOUBLE_EQ(once.brk.back(), -0.5);
    EXPECT_EQ(once.period, 1);
    EXPECT_EQ(once.wgt.front(), wgt.back());
    for (int i = 0; i <= 10; i++) {
        const double t = 0.5 + 2.0 * i / 10.0;
        double a[3], b[3];
        ASSERT_EQ(cagdEvalBcv(c, t, a), 0);
        ASSERT_EQ(cagdEvalBcv(once, -t, b), 0);
        expectPoint(b, a[0], a[1], a[2], 1e-12);
    }
    // Negating a double is exact, so flipping twice must restore every field bit for bit. That is
    // why the comparisons use plain equality.
    ASSERT_EQ(cagdFlipBcv(once, &twice), 0);
    EXPECT_EQ(twice.m, c.m);
    EXPECT_EQ(twice.ncp, c.ncp);
    EXPECT_EQ(twice.nsgm, c.nsgm);
    EXPECT_EQ(twice.nknot, c.nknot);
    EXPECT_EQ(twice.brk, c.brk);
    EXPECT_EQ(twice.knot, c.knot);
    EXPECT_EQ(twice.mlt, c.mlt);
    EXPECT_EQ(twice.cp, c.cp);
    EXPECT_EQ(twice.wgt, c.wgt);
    // In place.
    ASSERT_EQ(cagdFlipBcv(once, &once), 0);
    EXPECT_EQ(once.cp, c.cp);
    EXPECT_EQ(once.knot, c.knot);
}

TEST(FlipBcv, RefusesEmptyAndIncompleteCurves) {
    Bcv out = bezierCubic();
    // An empty input gives status 1, and the output, which started as a Bezier cubic, is reset to
    // no points.
    EXPECT_EQ(cagdFlipBcv(Bcv{}, &out), 1);
    EXPECT_EQ(out.ncp, 0);
    Bcv broken = bezierCubic();
    // Two points' worth of coordinates against a count of 4 gives status 5, again clearing the
    // output.
    broken.cp.resize(6);
    EXPECT_EQ(cagdFlipBcv(broken, &out), 5);
    EXPECT_EQ(out.ncp, 0);
}

TEST(ExpandBsf, OwnRangesKeepTheNetButDropWeightsAndFlags) {
    // Rational with all weights 1: the same polynomial surface.
    Bsf s = makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2,
                        {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1}, {1, 1, 1, 1});
    s.upole = s.vpole = s.uperiod = s.vperiod = 1;
    const std::vector<double> net = s.cp;
    const double ur[2] = {0, 1}, vr[2] = {0, 1};
    // The requested ranges equal the knot range, so the net is untouched. The weights, all 1, are
    // dropped, and all four flags are cleared.
    ASSERT_EQ(cagdExpandBsf(ur, vr, &s), 0);
    EXPECT_EQ(s.cp, net);
    EXPECT_EQ(s.nwgtu * s.nwgtv, 0);
    EXPECT_EQ(s.upole + s.vpole + s.uperiod + s.vperiod, 0);
    EXPECT_EQ(s.knotu, (std::vector<double>{0, 0, 1, 1}));
}

TEST(ExpandBsf, ExtendsAndShrinksKeepingTheEndPolynomials) {
    std::mt19937 rng(12);
    const Bsf original = randomSurface(&rng);  // [0, 2] x [-1, 1]
    struct Case {
        double u0, u1, v0, v1;
    } cases[] = {{-0.5, 2.4, -1.3, 1.2}, {0.05, 1.9, -0.9, 0.95}, {-0.2, 2.0, -1.0, 1.5}};
    for (const Case& e : cases) {
        Bsf s = original;
        const double ur[2] = {e.u0, e.u1}, vr[2] = {e.v0, e.v1};
        ASSERT_EQ(cagdExpandBsf(ur, vr, &s), 0);
        EXPECT_DOUBLE_EQ(s.brku.front(), e.u0);
        EXPECT_DOUBLE_EQ(s.brku.back(), e.u1);
        EXPECT_DOUBLE_EQ(s.brkv.front(), e.v0);
        EXPECT_DOUBLE_EQ(s.brkv.back(), e.v1);
        // Expansion moves only the end breakpoints; the u segment count and the v point count stay
        // the same.
        EXPECT_EQ(s.nsgmu, original.nsgmu);
        EXPECT_EQ(s.ncpv, original.ncpv);
        // The original evaluates outside its range on its end spans: the same polynomials.
        expectSameSurfacePoints(original, s, e.u0, e.u1, e.v0, e.v1, 1e-8);
    }
}

TEST(ExpandBsf, RefusalsLeaveTheSurfaceUnchanged) {
    std::mt19937 rng(13);
    const Bsf original = randomSurface(&rng);
    const Bsf cylinder = bsplinetest::quarterCylinder(1.0, 2.0);
    struct Case {
        const char* what;
        Bsf surface;
        double u0, u1, v0, v1;
        int status;
    } cases[] = {
        {"cut past the first u span", original, 1.99, 2.0, -1.0, 1.0, 11},
        {"cut past the last v span", original, 0.0, 2.0, -1.0, -0.99, 11},
        {"rational with unequal weights", cylinder, -1.0, 3.0, 0.0, 1.0, 10},
        {"empty record", Bsf{}, 0.0, 1.0, 0.0, 1.0, 9},
    };
    // Each refusal must leave the points, both knot vectors and the weights unchanged.
    for (Case& e : cases) {
        Bsf s = e.surface;
        const double ur[2] = {e.u0, e.u1}, vr[2] = {e.v0, e.v1};
        EXPECT_EQ(cagdExpandBsf(ur, vr, &s), e.status) << e.what;
        EXPECT_EQ(s.cp, e.surface.cp) << e.what;
        EXPECT_EQ(s.knotu, e.surface.knotu) << e.what;
        EXPECT_EQ(s.knotv, e.surface.knotv) << e.what;
        EXPECT_EQ(s.wgt, e.surface.wgt) << e.what;
    }
}

// cmin and cmax bound the number of breakpoints, so cmax 17 caps each direction at 16 segments and
// cmin 3 raises it to at least 2. A unit or zero-length range still gets a single segment despite
// the lower bound.
TEST(BrkptUniform, SegmentCountsFromCurvatureRangesAndBounds) {
    struct Case {
        const char* what;
        double curv, tol, lu, lv;
        int cmin, cmax;
        int nu, nv;  // segments
    } cases[] = {
        {"capped by the upper bound", 0.0, 0.001, 100, 100, 3, 17, 16, 16},
        {"size cap of a unit range", 0.0, 0.001, 1, 100, 3, 17, 1, 16},
        {"balancing refines the long direction", 0.0, 100, 100, 4, 3, 17, 13, 2},
        {"raised to the lower bound", 0.0, 100, 10, 10, 3, 17, 2, 2},
        {"zero tolerance", 0.0, 0.0, 100, 100, 3, 17, 16, 16},
        {"zero-length ranges", 0.0, 0.001, 0, 0, 3, 17, 1, 1},
        {"one zero-length range", 0.0, 0.001, 0, 50, 3, 17, 1, 16},
        {"strong curvature", 20.0, 0.001, 100, 100, 2, 3, 2, 2},
    };
    for (const Case& e : cases) {
        const double curv[2] = {e.curv, e.curv};
        // Ranges start at 1 in u and at -2 in v, so the expected breakpoints are offset from those
        // starts.
        const double ur[2] = {1.0, 1.0 + e.lu}, vr[2] = {-2.0, -2.0 + e.lv};
        std::vector<double> bu(20, -99), bv(20, -99);
        int nbu = 0, nbv = 0;
        ASSERT_EQ(cagdBrkptUniform(curv, e.tol, 3, 3, ur, vr, e.cmin, e.cmax, &nbu, bu.data(),
                                   e.cmin, e.cmax, &nbv, bv.data()),
                  0)
            << e.what;
        EXPECT_EQ(nbu, e.nu + 1) << e.what;
        EXPECT_EQ(nbv, e.nv + 1) << e.what;
        // Every case has at least one segment, so dividing by nu and nv is defined.
        for (int i = 0; i < nbu; i++) EXPECT_DOUBLE_EQ(bu[i], 1.0 + i * e.lu / e.nu) << e.what;
        for (int i = 0; i < nbv; i++) EXPECT_DOUBLE_EQ(bv[i], -2.0 + i * e.lv / e.nv) << e.what;
        // The -99 fill just past the count shows nothing is written beyond the reported
        // breakpoints.
        EXPECT_EQ(bu[static_cast<size_t>(nbu)], -99) << e.what;
    }
}

TEST(KnotBuilders, UniformAndCubicKnotVectors) {
    const double params[4] = {1.0, 1.5, 2.5, 4.0};
    double knot[16];
    int nknot = 0;
    // With order 4 and parameters 1 to 4, the ends are repeated four times and the inner knots are
    // spaced evenly at 2 and 3. The inner parameters 1.5 and 2.5 are not used.
    ASSERT_EQ(cagdBrkptToKnot2(4, 3, 4, params, &nknot, knot), 0);
    EXPECT_EQ(std::vector<double>(knot, knot + nknot),
              (std::vector<double>{1, 1, 1, 1, 2, 3, 4, 4, 4, 4}));
    ASSERT_EQ(cagdBrkptToKnot2(3, 1, 4, params, &nknot, knot), 0);
    EXPECT_EQ(nknot, 6);
    ASSERT_EQ(cagdBrkptToKnot2(2, 0, 4, params, &nknot, knot), 0);
    EXPECT_EQ(nknot, 4);
    // No parameters gives status 1 and resets the knot count to 0.
    EXPECT_EQ(cagdBrkptToKnot2(4, 2, 0, params, &nknot, knot), 1);
    EXPECT_EQ(nknot, 0);

    const double p3[3] = {0, 0.3, 1};
    // Each end parameter appears four times and the inner parameter once.
    ASSERT_EQ(cagdGenCubicKnot(3, p3, &nknot, knot), 0);
    EXPECT_EQ(std::vector<double>(knot, knot + nknot),
              (std::vector<double>{0, 0, 0, 0, 0.3, 1, 1, 1, 1}));
    ASSERT_EQ(cagdGenCubicKnot(2, p3, &nknot, knot), 0);
    EXPECT_EQ(nknot, 8);
    ASSERT_EQ(cagdGenCubicKnot(1, p3, &nknot, knot), 0);
    // A single parameter gives eight knots, all equal to it.
    EXPECT_EQ(std::vector<double>(knot, knot + nknot), std::vector<double>(8, 0.0));
    EXPECT_EQ(cagdGenCubicKnot(0, p3, &nknot, knot), 1);
}
