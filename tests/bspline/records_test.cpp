/*
 * Tests for the B-spline record routines: allocation, setting from knots and control points,
 * release, deep copy and loop closing for curves (Bcv), surfaces (Bsf), loop curves, loops (Blop)
 * and trimmed surfaces. Each routine returns 0 on success or a positive status naming the first
 * check that failed, and the tests pin both that order and what the record holds after a refusal.
 * Often that is the zeroed record, which isZeroCurve and isZeroSurface recognise. Records built by
 * the allocation or set calls here are later fed to the release and copy calls.
 */
#include "bspline/records.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/trace.h"
#include "tests/bspline/reference.h"
#include "tests/support/tempdir.h"

using bsplinetest::makeCurve;
using bsplinetest::makeSurface;

namespace {

// Whether the curve is the zeroed record.
bool isZeroCurve(const Bcv& c) {
    return c.m == 0 && c.ncp == 0 && c.nsgm == 0 && c.nknot == 0 && c.nwgt == 0 && c.period == 0 &&
           c.brk.empty() && c.knot.empty() && c.mlt.empty() && c.cp.empty() && c.wgt.empty();
}

// Counterpart of isZeroCurve for surfaces, also requiring the pole and period flags to be zero.
bool isZeroSurface(const Bsf& s) {
    return s.mu == 0 && s.mv == 0 && s.ncpu == 0 && s.ncpv == 0 && s.nsgmu == 0 && s.nsgmv == 0 &&
           s.nknotu == 0 && s.nknotv == 0 && s.nwgtu == 0 && s.nwgtv == 0 && s.upole == 0 &&
           s.vpole == 0 && s.uperiod == 0 && s.vperiod == 0 && s.brku.empty() && s.brkv.empty() &&
           s.knotu.empty() && s.knotv.empty() && s.mltu.empty() && s.mltv.empty() && s.cp.empty() &&
           s.wgt.empty();
}

// A cubic with one inner breakpoint: knots (0,0,0,0,1,2,2,2,2), five control points.
Bcv twoSpanCubic(double shift = 0.0) {
    // Nine knots fit five control points at degree 3 (5 + 3 + 1). The shift moves only the x of
    // the first and last points, so two shifted copies start and end at different places.
    return makeCurve(3, {0, 0, 0, 0, 1, 2, 2, 2, 2},
                     {shift, 0, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 4 + shift, 0, 0});
}

// A trimmed surface with an outer loop of two curves and one inner loop of one curve, each loop
// also holding parameter-space curves.
TrimSurface sampleTrimSurface() {
    TrimSurface t;
    // The parameter range is set to [0, 1] in both directions; the lower ends stay at their
    // default.
    t.bsf = bsplinetest::flatPatch();
    t.upara[1] = t.vpara[1] = 1.0;
    Bcv a = twoSpanCubic();
    Bcv b = twoSpanCubic(1.0);
    Bcv curves[2] = {a, b};
    EXPECT_EQ(cagdGenCloseBlop(2, curves, &t.outer), 0);
    // The 3D loop curves are reused as the parameter-space curves, so nuv must match the entry
    // count by hand.
    t.outer.uv = t.outer.tbcv;
    t.outer.nuv = 2;
    t.nouter = 1;
    t.inner.resize(1);
    Bcv one[1] = {twoSpanCubic()};
    EXPECT_EQ(cagdGenCloseBlop(1, one, &t.inner[0]), 0);
    t.inner[0].uv = t.inner[0].tbcv;
    t.inner[0].nuv = 1;
    t.ninner = 1;
    return t;
}

}  // namespace

TEST(Alloc, CurveCountsTestedInOrderAndRecordZeroedOnRefusal) {
    struct Case {
        int ncp, nwgt, nsgm, nknot, status;
    };
    // The counts are checked as ncp, then nsgm, then nknot, giving statuses 1, 2, 3. The last case
    // fails every check and still reports 1, the first. Each record starts out holding a full
    // curve and must come back zeroed.
    const Case cases[] = {{0, 0, 1, 8, 1}, {4, 0, 0, 8, 2}, {4, 0, 1, 0, 3}, {-1, 0, 0, 0, 1}};
    for (const Case& k : cases) {
        Bcv c = twoSpanCubic();
        EXPECT_EQ(cagdAlcBcv(k.ncp, k.nwgt, k.nsgm, k.nknot, &c), k.status);
        EXPECT_TRUE(isZeroCurve(c));
    }
}

TEST(Alloc, CurveArraysSizedZeroedWithUnitWeights) {
    Bcv c;
    ASSERT_EQ(cagdAlcBcv(5, 5, 2, 9, &c), 0);
    EXPECT_EQ(c.m, 0);
    EXPECT_EQ(c.ncp, 5);
    EXPECT_EQ(c.nwgt, 5);
    EXPECT_EQ(c.nsgm, 2);
    EXPECT_EQ(c.nknot, 9);
    // brk and mlt hold nsgm + 1 entries (3 for two segments), knot holds nknot entries and cp
    // holds three doubles per point (15).
    EXPECT_EQ(c.brk, std::vector<double>(3, 0.0));
    EXPECT_EQ(c.mlt, std::vector<int>(3, 0));
    EXPECT_EQ(c.knot, std::vector<double>(9, 0.0));
    EXPECT_EQ(c.cp, std::vector<double>(15, 0.0));
    EXPECT_EQ(c.wgt, std::vector<double>(5, 1.0));

    // Reallocating with nwgt 0 leaves no weight array, even though the record held five weights
    // before.
    ASSERT_EQ(cagdAlcBcv(4, 0, 1, 8, &c), 0);
    EXPECT_TRUE(c.wgt.empty());
}

TEST(Alloc, SurfaceCountsTestedInOrder) {
    struct Case {
        int ncpu, ncpv, nwgtu, nwgtv, nsgmu, nsgmv, nknotu, nknotv, status;
    };
    // Statuses 1 to 6 follow the argument order ncpu, ncpv, nsgmu, nsgmv, nknotu, nknotv, and
    // negative weight counts give 7 and 8. The last case fails several checks and reports the
    // first.
    const Case cases[] = {
        {0, 2, 0, 0, 1, 1, 4, 4, 1},  {2, 0, 0, 0, 1, 1, 4, 4, 2},  {2, 2, 0, 0, 0, 1, 4, 4, 3},
        {2, 2, 0, 0, 1, 0, 4, 4, 4},  {2, 2, 0, 0, 1, 1, 0, 4, 5},  {2, 2, 0, 0, 1, 1, 4, 0, 6},
        {2, 2, -1, 0, 1, 1, 4, 4, 7}, {2, 2, 0, -1, 1, 1, 4, 4, 8}, {0, 0, -1, -1, 0, 0, 0, 0, 1},
    };
    for (const Case& k : cases) {
        Bsf s = bsplinetest::flatPatch();
        EXPECT_EQ(
            cagdAlcBsf(k.ncpu, k.ncpv, k.nwgtu, k.nwgtv, k.nsgmu, k.nsgmv, k.nknotu, k.nknotv, &s),
            k.status);
        EXPECT_TRUE(isZeroSurface(s));
    }
}

TEST(Alloc, SurfaceWeightsOnlyWhenBothCountsPositive) {
    Bsf s;
    ASSERT_EQ(cagdAlcBsf(3, 2, 0, 0, 1, 1, 6, 4, &s), 0);
    EXPECT_TRUE(s.wgt.empty());
    // 3 by 2 control points give 18 doubles, and brku holds nsgmu + 1 = 2 entries.
    EXPECT_EQ(s.cp.size(), 18u);
    EXPECT_EQ(s.brku.size(), 2u);
    EXPECT_EQ(s.knotu.size(), 6u);
    ASSERT_EQ(cagdAlcBsf(3, 2, 3, 2, 1, 1, 6, 4, &s), 0);
    // With both weight counts positive, the weights are filled with ones (3 * 2 = 6). Header
    // fields such as the degree and flags stay zero.
    EXPECT_EQ(s.wgt, std::vector<double>(6, 1.0));
    EXPECT_EQ(s.mu, 0);
    EXPECT_EQ(s.upole + s.vpole + s.uperiod + s.vperiod, 0);
}

TEST(Knots, CountBreakpoints) {
    const double cubic[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    // A clamped cubic knot vector has two distinct values, 0 and 1. A single knot and an empty
    // vector both count as one breakpoint.
    EXPECT_EQ(cagdCountBrkpt(8, cubic), 2);
    const double one = 3.0;
    EXPECT_EQ(cagdCountBrkpt(1, &one), 1);
    EXPECT_EQ(cagdCountBrkpt(0, nullptr), 1);
    const double close[4] = {0, 1e-101, 1, 2};
    // Values 1e-101 apart count as one breakpoint, so four knots give three.
    EXPECT_EQ(cagdCountBrkpt(4, close), 3);
}

TEST(Knots, KnotVectorToBreakpoints) {
    double knot[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    int nbrk = 0;
    double brk[9];
    int mlt[9];
    // Each breakpoint's multiplicity is its run length: 4, 1, 4 for a clamped cubic with one inner
    // knot.
    ASSERT_EQ(cagdKnotToBrkpt(9, knot, &nbrk, brk, mlt), 0);
    ASSERT_EQ(nbrk, 3);
    EXPECT_EQ(brk[0], 0.0);
    EXPECT_EQ(brk[1], 0.5);
    EXPECT_EQ(brk[2], 1.0);
    EXPECT_EQ(mlt[0], 4);
    EXPECT_EQ(mlt[1], 1);
    EXPECT_EQ(mlt[2], 4);

    // Unsorted input is sorted in place first.
    double shuffled[5] = {2, 0, 1, 0, 2};
    // The shuffled array is sorted in place to 0, 0, 1, 2, 2 before counting, so the caller's
    // buffer changes.
    ASSERT_EQ(cagdKnotToBrkpt(5, shuffled, &nbrk, brk, mlt), 0);
    EXPECT_EQ(nbrk, 3);
    EXPECT_EQ(shuffled[0], 0.0);
    EXPECT_EQ(shuffled[4], 2.0);
    EXPECT_EQ(mlt[0], 2);
    EXPECT_EQ(mlt[1], 1);
    EXPECT_EQ(mlt[2], 2);

    // An empty knot vector is refused with status 1 and nbrk reset to 0.
    EXPECT_EQ(cagdKnotToBrkpt(0, shuffled, &nbrk, brk, mlt), 1);
    EXPECT_EQ(nbrk, 0);
}

TEST(Knots, BreakpointsToClampedKnotVector) {
    const double brk[3] = {0, 0.5, 1};
    double knot[16];
    int nknot = 0;
    // With second argument 2 the inner breakpoint appears once, giving the nine knots below.
    ASSERT_EQ(cagdBrkptToKnot(3, 2, 3, brk, &nknot, knot), 0);
    const std::vector<double> simple = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    EXPECT_EQ(std::vector<double>(knot, knot + nknot), simple);

    // With second argument 0 the inner breakpoint appears three times (knots 4 to 6), so 4 + 3 + 4
    // = 11 knots.
    ASSERT_EQ(cagdBrkptToKnot(3, 0, 3, brk, &nknot, knot), 0);
    EXPECT_EQ(nknot, 11);
    EXPECT_EQ(knot[4], 0.5);
    EXPECT_EQ(knot[6], 0.5);
    EXPECT_EQ(knot[7], 1.0);

    // The refusal also resets nknot to 0.
    EXPECT_EQ(cagdBrkptToKnot(3, 2, 1, brk, &nknot, knot), 1);
    EXPECT_EQ(nknot, 0);
}

TEST(Set, CurveDerivesBreakpointsAndDropsWeights) {
    Bcv c;
    ASSERT_EQ(cagdAlcBcv(5, 5, 2, 9, &c), 0);
    const double knot[9] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    const double cp[15] = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 4, 0, 0};
    // The segment count and brk/mlt come from the knots: 0, 1, 2 with multiplicities 4, 1, 4.
    // Weights are dropped (nwgt 0) although five were allocated.
    ASSERT_EQ(cagdSetBcv(3, 9, knot, 5, cp, &c), 0);
    EXPECT_EQ(c.m, 3);
    EXPECT_EQ(c.nsgm, 2);
    EXPECT_EQ(c.nknot, 9);
    EXPECT_EQ(c.ncp, 5);
    EXPECT_EQ(c.nwgt, 0);
    EXPECT_EQ(c.brk, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(c.mlt, (std::vector<int>{4, 1, 4}));
    EXPECT_EQ(c.cp, std::vector<double>(cp, cp + 15));
}

TEST(Set, CurveRefusesBadDegreeAndUnclampedKnots) {
    const std::vector<double> cp(3 * 8, 1.0);
    struct Case {
        int m;
        std::vector<double> knot;
        int ncp;
        int status;
    };
    // Degree 0 and degree 64 give status 4. The 64 case has 130 = 65 + 64 + 1 knots, so its count
    // is right and only the degree is refused. Every knot-vector fault gives status 5.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 1, 1, 1, 1}, 4, 4},
        {64, std::vector<double>(130, 0.0), 65, 4},
        {3, {0, 0, 0, 1, 2, 2, 2, 2}, 4, 5},        // first multiplicity below m + 1
        {3, {0, 0, 0, 0, 0, 1, 1, 1, 1}, 5, 5},     // first multiplicity above m + 1
        {3, {0, 0, 0, 0, 1, 1, 1, 1, 1}, 5, 5},     // last multiplicity above m + 1
        {3, {0, 0, 0, 0, 1, 1, 1, 1, 2}, 5, 5},     // inner multiplicity above m
        {3, {0, 0, 0, 0, 2, 1, 3, 3, 3, 3}, 6, 5},  // decreasing
        {3, {0, 0, 0, 0, 1, 1, 1, 1}, 5, 5},        // count other than ncp + m + 1
        {3, std::vector<double>(8, 0.0), 4, 5},     // all knots equal
        // Repeated end parameter, as a cubic knot builder gives for coinciding points.
        {3, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, 6, 5},
    };
    for (const Case& k : cases) {
        Bcv c = twoSpanCubic();
        // A refused call must leave the record as it was, so its degree and knots are compared
        // with this copy.
        const Bcv before = c;
        EXPECT_EQ(
            cagdSetBcv(k.m, static_cast<int>(k.knot.size()), k.knot.data(), k.ncp, cp.data(), &c),
            k.status)
            << "degree " << k.m << " knots " << k.knot.size();
        EXPECT_EQ(c.m, before.m);
        EXPECT_EQ(c.knot, before.knot);
    }
}

TEST(Set, LoopCurveAllocatesAndSetsInterval) {
    LoopCurve lc;
    const double knot[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const double cp[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    const double para[2] = {0.25, 0.75};
    // The call allocates the curve itself. para is copied as given and need not match the knot
    // range [0, 1].
    ASSERT_EQ(cagdSetLoopCurve(3, 8, knot, 4, cp, para, &lc), 0);
    EXPECT_EQ(lc.bcv.nsgm, 1);
    EXPECT_EQ(lc.bcv.mlt, (std::vector<int>{4, 4}));
    EXPECT_EQ(lc.bcv.brk, (std::vector<double>{0, 1}));
    EXPECT_EQ(lc.bcv.nwgt, 0);
    EXPECT_TRUE(lc.bcv.wgt.empty());
    EXPECT_EQ(lc.para[0], 0.25);
    EXPECT_EQ(lc.para[1], 0.75);

    // Refusals leave the loop curve zeroed.
    EXPECT_EQ(cagdSetLoopCurve(3, 8, knot, 0, cp, para, &lc), 1);
    EXPECT_TRUE(isZeroCurve(lc.bcv));
    // Degree 70 gives status 4, as the curve set does. Besides the curve, para is reset too, as
    // the next check shows.
    EXPECT_EQ(cagdSetLoopCurve(70, 8, knot, 4, cp, para, &lc), 4);
    EXPECT_TRUE(isZeroCurve(lc.bcv));
    EXPECT_EQ(lc.para[1], 0.0);
}

TEST(Set, SurfaceKeepsFlagsAndRefusesBadData) {
    Bsf s = bsplinetest::flatPatch();
    EXPECT_EQ(s.nsgmu, 1);
    EXPECT_EQ(s.mltv, (std::vector<int>{2, 2}));
    s.upole = 1;
    s.vperiod = 1;
    const double k[4] = {0, 0, 1, 1};
    const double bad[4] = {0, 1, 1, 1};
    const double cp[12] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0};
    const double w[4] = {1, 2, 1, 1};
    const double wz[4] = {1, 0, 1, 1};
    // Arguments run degrees, u knots, v knots, control-point counts, points, weight counts and
    // weights. The pole and period flags set just before survive the call.
    ASSERT_EQ(cagdSetBsf(1, 1, 4, k, 4, k, 2, 2, cp, 2, 2, w, &s), 0);
    EXPECT_EQ(s.upole, 1);
    EXPECT_EQ(s.vperiod, 1);
    EXPECT_EQ(s.nwgtu, 2);
    EXPECT_EQ(s.wgt, std::vector<double>(w, w + 4));
    EXPECT_EQ(s.cp[3], 2.0);

    struct Case {
        int mu, mv;
        const double* ku;
        const double* kv;
        const double* cp;
        int nwgtu, nwgtv;
        const double* wgt;
        int status;
    };
    // Status 1 for a bad mu (0 or 64), 2 for bad u knots, 3 for a bad mv, 4 for bad v knots.
    // Status 5 covers missing points and weights that do not fit: counts 2 by 1 for a 2 by 2 net,
    // null weights, or a zero weight.
    const Case cases[] = {
        {0, 1, k, k, cp, 0, 0, nullptr, 1},   {64, 1, k, k, cp, 0, 0, nullptr, 1},
        {1, 1, bad, k, cp, 0, 0, nullptr, 2}, {1, 0, k, k, cp, 0, 0, nullptr, 3},
        {1, 1, k, bad, cp, 0, 0, nullptr, 4}, {1, 1, k, k, nullptr, 0, 0, nullptr, 5},
        {1, 1, k, k, cp, 2, 1, w, 5},         {1, 1, k, k, cp, 2, 2, nullptr, 5},
        {1, 1, k, k, cp, 2, 2, wz, 5},
    };
    for (const Case& c : cases) {
        Bsf t = bsplinetest::flatPatch();
        EXPECT_EQ(cagdSetBsf(c.mu, c.mv, 4, c.ku, 4, c.kv, 2, 2, c.cp, c.nwgtu, c.nwgtv, c.wgt, &t),
                  c.status);
        // flatPatch has 1.0 there, and the successful call above changed only s, so any write by a
        // refused call would show.
        EXPECT_EQ(t.cp[3], 1.0);  // unchanged
    }
}

TEST(Release, FreesEveryCurveWhateverItHoldsAndTwiceIsHarmless) {
    Bcv set = twoSpanCubic();
    Bcv allocated;
    // Allocated but never set, so its degree is still 0 and it fails the release test.
    ASSERT_EQ(cagdAlcBcv(4, 4, 1, 8, &allocated), 0);  // degree still 0
    Bcv unusual = twoSpanCubic();
    unusual.mlt[0] = 8;  // fails the release test
    Bcv zero;
    // Release returns 0 and zeroes the record whatever it holds, including records that fail the
    // release test. A second release of the zeroed record does the same.
    for (Bcv* c : {&set, &allocated, &unusual, &zero}) {
        EXPECT_EQ(cagdFreBcv(c), 0);
        EXPECT_TRUE(isZeroCurve(*c));
        EXPECT_EQ(cagdFreBcv(c), 0);
        EXPECT_TRUE(isZeroCurve(*c));
    }
    // A null record is also accepted with status 0.
    EXPECT_EQ(cagdFreBcv(nullptr), 0);
}

TEST(Release, FailedReleaseTestIsTracedAsWarning) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    // Trace output goes to run.log in the temporary directory, so the warnings can be read back.
    traceOn(0);
    Bcv allocated;
    ASSERT_EQ(cagdAlcBcv(4, 0, 1, 8, &allocated), 0);
    EXPECT_EQ(cagdFreBcv(&allocated), 0);
    Bcv zero;
    EXPECT_EQ(cagdFreBcv(&zero), 0);  // a zeroed record passes silently
    Bcv set = twoSpanCubic();
    // Of the three releases, only the allocated-but-unset curve fails the test. The zeroed and the
    // set curve pass, so the warning line must appear exactly once.
    EXPECT_EQ(cagdFreBcv(&set), 0);
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    const std::string line = "*cagdFreBcv*  1\t<warning=>  release_test_failed\n";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
}

TEST(Release, FreesEverySurfaceAndLoop) {
    Bsf s = bsplinetest::flatPatch();
    Bsf odd = bsplinetest::flatPatch();
    // A degree no valid surface has still does not stop the release.
    odd.mu = 200;
    for (Bsf* x : {&s, &odd}) {
        EXPECT_EQ(cagdFreBsf(x), 0);
        EXPECT_TRUE(isZeroSurface(*x));
        EXPECT_EQ(cagdFreBsf(x), 0);
    }
    TrimSurface t = sampleTrimSurface();
    EXPECT_EQ(cagdFreLoopCurve(&t.outer.tbcv[0]), 0);
    EXPECT_TRUE(isZeroCurve(t.outer.tbcv[0].bcv));
    // Releasing the loop empties its curve and attribute arrays and zeroes n3d, after the first
    // entry was already released alone.
    EXPECT_EQ(cagdFreBlop(&t.outer), 0);
    EXPECT_EQ(t.outer.n3d, 0);
    EXPECT_TRUE(t.outer.tbcv.empty());
    EXPECT_TRUE(t.outer.sense.empty());
}

TEST(Release, TrimSurfaceTestsBeforeReleasing) {
    TrimSurface zero;
    // A zeroed trimmed surface is refused with status 1 by both release calls.
    EXPECT_EQ(cagdFreTbsf(&zero), 1);
    EXPECT_EQ(cagdFreUVlop(&zero), 1);

    TrimSurface t = sampleTrimSurface();
    t.ninner = 5000;
    // An inner-loop count far above the vector size gives status 3, and nothing is released:
    // loops, surface and inner curves are intact.
    EXPECT_EQ(cagdFreTbsf(&t), 3);
    EXPECT_EQ(t.outer.n3d, 2);
    EXPECT_EQ(t.bsf.mu, 1);
    EXPECT_EQ(t.inner[0].tbcv.size(), 1u);
    t.ninner = 1;
    t.nouter = -1;
    // A negative outer count gives status 2 in both calls, again with no release.
    EXPECT_EQ(cagdFreTbsf(&t), 2);
    EXPECT_EQ(cagdFreUVlop(&t), 2);
    EXPECT_EQ(t.outer.nuv, 2);
    t.nouter = 1;

    // With consistent counts, everything is released and both counts reset to 0.
    EXPECT_EQ(cagdFreTbsf(&t), 0);
    EXPECT_TRUE(isZeroSurface(t.bsf));
    EXPECT_EQ(t.nouter + t.ninner, 0);
    EXPECT_TRUE(t.inner.empty());
    EXPECT_EQ(t.outer.n3d, 0);
}

TEST(Release, ParameterSpaceLoopsOnly) {
    TrimSurface t = sampleTrimSurface();
    // Only the parameter-space curves go, in the outer and every inner loop. The 3D curves and the
    // surface stay.
    ASSERT_EQ(cagdFreUVlop(&t), 0);
    EXPECT_EQ(t.outer.nuv, 0);
    EXPECT_TRUE(t.outer.uv.empty());
    EXPECT_EQ(t.inner[0].nuv, 0);
    EXPECT_TRUE(t.inner[0].uv.empty());
    EXPECT_EQ(t.outer.n3d, 2);
    EXPECT_EQ(t.outer.tbcv[1].bcv.m, 3);
    EXPECT_EQ(t.inner[0].tbcv[0].bcv.m, 3);
    EXPECT_EQ(t.bsf.mu, 1);
}

TEST(Copy, CurveIsDeepAndEmptySourceFails) {
    Bcv src = bsplinetest::makeRationalCurve(3, {0, 0, 0, 0, 1, 1, 1, 1},
                                             {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, {1, 2, 2, 1});
    src.period = 1;
    Bcv dst;
    ASSERT_EQ(cagdCopyBcv(src, &dst), 0);
    EXPECT_EQ(dst.m, 3);
    EXPECT_EQ(dst.nwgt, 4);
    EXPECT_EQ(dst.period, 1);
    EXPECT_EQ(dst.wgt, src.wgt);
    EXPECT_EQ(dst.knot, src.knot);
    EXPECT_EQ(dst.mlt, src.mlt);
    EXPECT_EQ(dst.brk, src.brk);
    src.cp[0] = 99.0;
    // The copy is deep: a later change to the source does not reach it.
    EXPECT_EQ(dst.cp[0], 0.0);

    const Bcv empty;
    // A source without data is refused with status 1 and the destination left zeroed.
    EXPECT_EQ(cagdCopyBcv(empty, &dst), 1);
    EXPECT_TRUE(isZeroCurve(dst));
}

TEST(Copy, SurfaceCarriesFlags) {
    Bsf src = bsplinetest::quarterCylinder(2.0, 1.0);
    src.upole = 1;
    src.uperiod = 1;
    Bsf dst;
    ASSERT_EQ(cagdCopyBsf(src, &dst), 0);
    // The degrees 1 and 2 come from quarterCylinder.
    EXPECT_EQ(dst.mu, 1);
    EXPECT_EQ(dst.mv, 2);
    EXPECT_EQ(dst.upole, 1);
    EXPECT_EQ(dst.uperiod, 1);
    EXPECT_EQ(dst.cp, src.cp);
    EXPECT_EQ(dst.wgt, src.wgt);
    EXPECT_EQ(dst.knotv, src.knotv);
    EXPECT_EQ(cagdCopyBsf(Bsf{}, &dst), 1);
    EXPECT_TRUE(isZeroSurface(dst));
}

TEST(Copy, LoopReportsFirstFailureButCopiesEveryCurve) {
    Blop src;
    src.close = 1;
    src.n3d = 3;
    src.tbcv.resize(3);
    src.tbcv[1].bcv = twoSpanCubic();
    src.tbcv[1].para[1] = 2.0;
    src.tbcv[2].bcv = twoSpanCubic();
    // Entry 0 is an empty curve, which cagdCopyBcv refuses, so a failure already occurs at index
    // 0. Entries 1 and 2 are still attempted, as entry 1 arriving intact shows.
    src.tbcv[2].bcv.nsgm = 0;  // copy fails with status 2
    src.line = {7, 8, 9};
    Blop dst;
    EXPECT_EQ(cagdCopyBlop(src, &dst), 1);
    EXPECT_EQ(dst.n3d, 3);
    EXPECT_EQ(dst.close, 1);
    EXPECT_EQ(dst.tbcv[1].bcv.m, 3);
    EXPECT_EQ(dst.tbcv[1].para[1], 2.0);
    EXPECT_EQ(dst.line, src.line);
    // Arrays the source lacks stay empty in the copy instead of being filled with defaults.
    EXPECT_TRUE(dst.sense.empty());  // absent arrays stay absent
}

TEST(Copy, TrimSurfaceIsDeep) {
    TrimSurface src = sampleTrimSurface();
    TrimSurface dst;
    ASSERT_EQ(cagdCopyTbsf(src, &dst), 0);
    EXPECT_EQ(dst.nouter, 1);
    EXPECT_EQ(dst.ninner, 1);
    EXPECT_EQ(dst.upara[1], 1.0);
    EXPECT_EQ(dst.outer.n3d, 2);
    EXPECT_EQ(dst.outer.nuv, 2);
    EXPECT_EQ(dst.inner[0].tbcv[0].bcv.cp, src.inner[0].tbcv[0].bcv.cp);
    src.outer.tbcv[0].bcv.cp[0] = 42.0;
    // The copy shares no storage with the source.
    EXPECT_NE(dst.outer.tbcv[0].bcv.cp[0], 42.0);
    EXPECT_EQ(cagdFreTbsf(&dst), 0);

    // An inner loop that cannot be copied stops the copy; what was copied can be released.
    src.inner[0].tbcv[0].bcv = Bcv{};
    EXPECT_EQ(cagdCopyTbsf(src, &dst), 1);
    EXPECT_EQ(cagdFreTbsf(&dst), 0);
}

TEST(CloseLoop, OneCurveIsClosedOnItself) {
    Bcv curves[1] = {twoSpanCubic()};
    Blop loop;
    ASSERT_EQ(cagdGenCloseBlop(1, curves, &loop), 0);
    EXPECT_EQ(loop.close, 1);
    EXPECT_EQ(loop.n3d, 1);
    EXPECT_EQ(loop.nuv, 0);
    EXPECT_TRUE(loop.uv.empty());
    const Bcv& c = loop.tbcv[0].bcv;
    // cp[12..14] is the fifth point (index 4 times 3); it is moved onto the first so the single
    // curve closes.
    EXPECT_EQ(c.cp[12], c.cp[0]);
    EXPECT_EQ(c.cp[13], c.cp[1]);
    EXPECT_EQ(c.cp[14], c.cp[2]);
    EXPECT_EQ(loop.tbcv[0].para[0], 0.0);
    // The interval is the knot range, first to last knot: 0 to 2.
    EXPECT_EQ(loop.tbcv[0].para[1], 2.0);
    EXPECT_EQ(curves[0].cp[12], curves[0].cp[0]);  // the caller's curve was snapped too
    EXPECT_EQ(loop.sense, std::vector<int>(1, 0));
    EXPECT_EQ(loop.partner, std::vector<int>(1, 0));
}

// Each curve's first point must equal the previous curve's last point, taken cyclically: (j + 2) %
// 3 is 2 for j = 0.
TEST(CloseLoop, JointsMeetAndAttributesAreCopied) {
    Bcv curves[3] = {twoSpanCubic(0.0), twoSpanCubic(10.0), twoSpanCubic(20.0)};
    curves[1].nwgt = 5;
    curves[1].wgt.assign(5, 2.0);
    const int sense[3] = {1, -1, 1}, line[3] = {4, 5, 6}, node[3] = {1, 2, 3};
    const int bound[3] = {7, 8, 9}, partner[3] = {2, 3, 4};
    Blop loop;
    ASSERT_EQ(cagdGenCloseBlop2(3, sense, line, node, bound, partner, curves, &loop), 0);
    for (int j = 0; j < 3; j++) {
        const Bcv& prev = loop.tbcv[(j + 2) % 3].bcv;
        const Bcv& c = loop.tbcv[j].bcv;
        for (int k = 0; k < 3; k++) EXPECT_EQ(c.cp[k], prev.cp[12 + k]);
        // Weights are dropped in the loop even where the caller's curve had them (curve 1, five
        // weights of 2).
        EXPECT_EQ(c.nwgt, 0);
    }
    // The end of curve 0 moved onto the start of curve 1 (x = 10).
    EXPECT_EQ(loop.tbcv[0].bcv.cp[12], 10.0);
    EXPECT_EQ(loop.sense, std::vector<int>(sense, sense + 3));
    EXPECT_EQ(loop.partner, std::vector<int>(partner, partner + 3));
    EXPECT_EQ(loop.node, std::vector<int>(node, node + 3));
}

TEST(CloseLoop, FailureLeavesEntriesForRelease) {
    Bcv curves[3] = {twoSpanCubic(), twoSpanCubic(), twoSpanCubic()};
    curves[2].m = 0;  // cannot be set
    Blop loop;
    // The degree-0 curve fails with status 4, the same as cagdSetBcv. All three entries already
    // exist, so the loop can still be released.
    EXPECT_EQ(cagdGenCloseBlop(3, curves, &loop), 4);
    EXPECT_EQ(loop.n3d, 3);
    EXPECT_EQ(loop.tbcv.size(), 3u);
    EXPECT_EQ(loop.tbcv[0].bcv.m, 3);
    EXPECT_EQ(cagdFreBlop(&loop), 0);
    EXPECT_TRUE(loop.tbcv.empty());

    Bcv broken[2] = {twoSpanCubic(), Bcv{}};
    // An empty curve gives status 5 before any point is moved: the first curve still ends at x =
    // 4.
    EXPECT_EQ(cagdGenCloseBlop(2, broken, &loop), 5);
    EXPECT_EQ(broken[0].cp[12], 4.0);  // nothing snapped
}
