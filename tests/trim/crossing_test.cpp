// Self-crossings of trim loops: the polygon test, the raw search and its filter, the confirmed
// test.
#include "trim/crossing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "numerics/geometry.h"
#include "tests/trim/cross_support.h"

using crosstest::bezier2D;
using crosstest::line2D;
using crosstest::planePatch;
using crosstest::polyline2D;

namespace {

// Origin and the x and y unit axes, handed to the polygon tests as their frame, so the legs are
// read in the xy plane.
const double kOrigin[3] = {0, 0, 0};
const double kA1[3] = {1, 0, 0};
const double kA2[3] = {0, 1, 0};
// Default tolerance pair of the confirmed test; the looped-curve test below sets a first entry of
// 1e-4 against it.
const double kTol[2] = {0.01, 0.5};

// Runs the polygon test with a table of kCrossTableSize records; xnum starts at -1, so a call that
// never writes it shows up as -1. The table is copied out only when the caller asks for it.
int polygonCount(const std::vector<Bcv>& loop, std::vector<CrossPair>* table = nullptr) {
    std::vector<CrossPair> t(kCrossTableSize);
    int xnum = -1;
    EXPECT_EQ(srfit3CheckSelfInterCurve0(static_cast<int>(loop.size()), loop.data(), kOrigin, kA1,
                                         kA2, &xnum, t.data()),
              0);
    if (table != nullptr) *table = t;
    return xnum;
}

// Outputs of one confirmed-test call. status stays -1 until the call; xpara holds two parameters
// per record, on the record's mcurve first and its kcurve second.
struct Confirmed {
    int status = -1;
    int count = 0;
    std::vector<CrossPair> pairs = std::vector<CrossPair>(kCrossTableSize);
    std::vector<double> xpara = std::vector<double>(2 * kCrossTableSize);
};

Confirmed confirmed(const std::vector<Bcv>& loop, const Bsf& s, const double tol[2] = kTol) {
    Confirmed c;
    c.status = srfit3CheckSelfInterBlop2(static_cast<int>(loop.size()), loop.data(), s, tol,
                                         &c.count, c.pairs.data(), c.xpara.data());
    return c;
}

// Checks all four fields, so a record with the right curves but a wrong run length or end flag
// still fails.
void expectPair(const CrossPair& p, int m, int k, int numlin, int endflg) {
    EXPECT_EQ(p.mcurve, m);
    EXPECT_EQ(p.kcurve, k);
    EXPECT_EQ(p.numlin, numlin);
    EXPECT_EQ(p.endflg, endflg);
}

// The bow tie: curves 0 and 2 (straight lines) cross at (1, 1).
std::vector<Bcv> bowTie(double scale) {
    // Curve 0 runs from (0, 0) to (2s, 2s) and curve 2 from (2s, 0) to (0, 2s), so they cross at
    // (s, s). The forward run 0 → 2 is 2 curves, giving numlin 3.
    const double s = scale;
    return {polyline2D({0, 0, 2 * s, 2 * s}), polyline2D({2 * s, 2 * s, 2 * s, 0}),
            polyline2D({2 * s, 0, 0, 2 * s}), polyline2D({0, 2 * s, 0, 0})};
}

// A loop of eight straight curves in which curves 7 and 1 cross at (10, 10).
std::vector<Bcv> eightCurves() {
    // Eight joints; curve i runs from joint i to joint i + 1, wrapping. Curve 7 is (0, 0) → (20,
    // 20) and curve 1 is (20, 0) → (0, 20).
    const std::vector<double> p = {20, 20, 20, 0, 0, 20, -10, 30, -30, 30, -40, 10, -30, -10, 0, 0};
    std::vector<Bcv> loop;
    for (int i = 0; i < 8; i++) {
        const int j = (i + 1) % 8;
        loop.push_back(polyline2D({p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]}));
    }
    return loop;
}

}  // namespace

// With four curves the run between 0 and 2 is 2 in either direction. The tie keeps each leg's own
// order, so the crossing is listed as (0, 2) and again as (2, 0).
TEST(SelfCrossingPolygon, CountsEachProperCrossingFromBothLegs) {
    std::vector<CrossPair> table;
    EXPECT_EQ(polygonCount(bowTie(1.0), &table), 2);
    expectPair(table[0], 0, 2, 3, 0);
    expectPair(table[1], 2, 0, 3, 0);
}

TEST(SelfCrossingPolygon, TouchingAndCollinearLegsAreNoCrossing) {
    // Leg 2 ends on leg 0 and leg 3 lies on leg 0.
    const std::vector<Bcv> touching = {polyline2D({0, 0, 4, 0}), polyline2D({4, 0, 4, 1}),
                                       polyline2D({4, 1, 2, 0}), polyline2D({2, 0, 0, 0})};
    EXPECT_EQ(polygonCount(touching), 0);
    // A square crosses nothing.
    const std::vector<Bcv> square = {polyline2D({0, 0, 4, 0, 4, 4}),
                                     polyline2D({4, 4, 0, 4, 0, 0})};
    EXPECT_EQ(polygonCount(square), 0);
}

// Comb a's 40 legs each span y 0.5 .. 40.5 over one unit of x, and comb b's 40 legs each span x -1
// .. 41 over one unit of y. That makes 40 x 40 = 1600 crossings, more than the table holds.
TEST(SelfCrossingPolygon, MoreThanTheTableFailsWithCountZero) {
    // Two combs of 40 legs each: every leg of one crosses every leg of the other.
    std::vector<double> a, b;
    for (int i = 0; i <= 40; i++) {
        a.push_back(i);
        a.push_back(i % 2 == 0 ? 0.5 : 40.5);
        b.push_back(i % 2 == 0 ? -1.0 : 41.0);
        b.push_back(i + 0.25);
    }
    const std::vector<Bcv> loop = {polyline2D(a), polyline2D(b)};
    std::vector<CrossPair> t(kCrossTableSize);
    int xnum = -1;
    EXPECT_EQ(srfit3CheckSelfInterCurve0(2, loop.data(), kOrigin, kA1, kA2, &xnum, t.data()), 1);
    EXPECT_EQ(xnum, 0);
    xnum = -1;
    EXPECT_EQ(srfit3CheckSelfInterBlop1(2, loop.data(), kOrigin, kA1, kA2, &xnum), 1);
    EXPECT_EQ(xnum, 0);
    // The raw search gives up too: no crossings, status 0.
    const Bsf s = planePatch(100);
    const Confirmed c = confirmed(loop, s);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.count, 0);
}

// Seen from curve 1, the forward run to 7 is 6 and the backward run is 2, so both records start at
// curve 7 with numlin 2 + 1 = 3.
TEST(SelfCrossingPolygon, FirstCurveIsTheOneWithTheShorterForwardRun) {
    std::vector<CrossPair> table;
    EXPECT_EQ(polygonCount(eightCurves(), &table), 2);
    expectPair(table[0], 7, 1, 3, 0);
    expectPair(table[1], 7, 1, 3, 0);
    // The confirmed test agrees and keeps one record.
    const Bsf s = planePatch(100);
    // Both raw finds name the same crossing; the confirmed test reports it once.
    const Confirmed c = confirmed(eightCurves(), s);
    EXPECT_EQ(c.status, 0);
    ASSERT_EQ(c.count, 1);
    expectPair(c.pairs[0], 7, 1, 3, 0);
}

// The polygon test lists the crossing from both legs (2), while the confirmed test keeps a single
// record.
TEST(SelfCrossingConfirmed, FindsTheFigureEightCrossingOnTheSurface) {
    const std::vector<Bcv> loop = crosstest::figureEight();
    EXPECT_EQ(polygonCount(loop), 2);
    const Bsf s = planePatch(100);
    const Confirmed c = confirmed(loop, s);
    EXPECT_EQ(c.status, 0);
    ASSERT_EQ(c.count, 1);
    expectPair(c.pairs[0], 0, 2, 3, 0);
    // Curve 0 passes (0, -6) at t = 1/2: (P0 + 3 P1 + 3 P2 + P3) / 8.
    double p[3], uv[2], foot[3];
    // On the plane patch u = x and v = y, so the projected (u, v) of curve 0's point is the point
    // itself. The init call gives the start that the projection refines.
    ASSERT_EQ(cagdEvalBcv(loop[0], c.xpara[0], p), 0);
    ASSERT_EQ(cagdProjPntBsfInit(s, p, uv, foot), 0);
    ASSERT_EQ(cagdProjPntBsf(s, p, uv, foot), 0);
    EXPECT_NEAR(uv[0], 0.0, 1e-6);
    EXPECT_NEAR(uv[1], -6.0, 1e-6);
    // The parameter on curve 2 lies where it reaches y = -6 to within the sampling.
    ASSERT_EQ(cagdEvalBcv(loop[2], c.xpara[1], p), 0);
    // Curve 2 lies exactly on x = 0, so only y carries the sampling error.
    EXPECT_NEAR(p[0], 0.0, 1e-12);
    EXPECT_NEAR(p[1], -6.0, 0.1);
}

TEST(SelfCrossingConfirmed, LoopWithoutCrossingsGivesNothing) {
    const std::vector<Bcv> loop = {line2D(0, 0, 20, 0), line2D(20, 0, 20, 20),
                                   line2D(20, 20, 0, 20), line2D(0, 20, 0, 0)};
    EXPECT_EQ(polygonCount(loop), 0);
    const Confirmed c = confirmed(loop, planePatch(100));
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.count, 0);
}

TEST(SelfCrossingConfirmed, SelfCrossingCurveIsDroppedOnlyWhenItsFeetAreNear) {
    // One curve with a loop, symmetric about x = 5, closed by a straight return. Its crossing is
    // located at mirrored parameters t and 1 - t whose points lie about 0.01 apart.
    const std::vector<Bcv> loop = {bezier2D(3, {0, 0, 30, 20, -20, 20, 10, 0}),
                                   line2D(10, 0, 0, 0)};
    const Bsf s = planePatch(100);
    // A first tolerance entry of 1e-4 keeps two feet about 0.01 apart distinct; with kTol (0.01)
    // they merge.
    const double fine[2] = {1e-4, 0.5};
    const Confirmed c = confirmed(loop, s, fine);
    ASSERT_GE(c.count, 1);
    // A curve against itself gets run length 1: the forward distance is 0, plus one.
    expectPair(c.pairs[0], 0, 0, 1, 0);
    EXPECT_NEAR(c.xpara[0] + c.xpara[1], 1.0, 1e-9);
    double p[3];
    ASSERT_EQ(cagdEvalBcv(loop[0], c.xpara[0], p), 0);
    EXPECT_NEAR(p[0], 5.0, 0.01);
    // With the near tolerance 10 x 0.01 the two points count as one: the record goes.
    const Confirmed d = confirmed(loop, s, kTol);
    EXPECT_EQ(d.count, 0);
}

namespace {

// Runs the filter on hand-made raw records.
int filterRecords(const std::vector<Bcv>& loop, const std::vector<CrossPair>& raw,
                  const std::vector<double>& rawx, double neartol, std::vector<CrossPair>* out) {
    // Every raw record enters with flag 1. The 1.0 passed below is the foot distance that the next
    // test probes at 0.9 and 1.1.
    const Bsf s = planePatch(100);
    const int n = static_cast<int>(raw.size());
    std::vector<int> flags(raw.size(), 1);
    std::vector<double> xp(2 * raw.size());
    // Sized to the raw records, the most the filter can keep.
    out->assign(raw.size(), CrossPair{});
    int count = -1;
    EXPECT_EQ(srfit3CheckSelfInterCurve4(loop.data(), s, n, flags.data(), raw.data(), rawx.data(),
                                         1.0, neartol, &count, out->data(), xp.data()),
              0);
    return count;
}

}  // namespace

TEST(SelfCrossingFilter, FeetFartherThanOneUnitGiveNoRecord) {
    // Curve 0 runs along y = 0 and curve 1 along y = 0.9 / 1.1; the feet lie that far apart.
    struct Case {
        double gap;
        int count;
    } cases[] = {{0.9, 1}, {1.1, 0}};
    for (const Case& c : cases) {
        // At t = 0.5 curve 0 is at (5, 0) and curve 1 at (5, gap), since a line2D point is the
        // point at fraction t, so the feet lie exactly gap apart.
        const std::vector<Bcv> loop = {line2D(0, 0, 10, 0), line2D(10, c.gap, 0, c.gap)};
        std::vector<CrossPair> out;
        EXPECT_EQ(filterRecords(loop, {CrossPair{0, 1, 2, 0}}, {0.5, 0.5}, 0.1, &out), c.count)
            << c.gap;
    }
}

TEST(SelfCrossingFilter, CrossingAtTheJointGetsEndFlagAndRepeatsGo) {
    // Curves 0 and 1 meet at (10, 0); a crossing 0.05 before the joint is at its end.
    const std::vector<Bcv> loop = {line2D(0, 0, 10, 0), line2D(10, 0, 10, 10),
                                   line2D(10, 10, 0, 0)};
    struct Case {
        double tm, tk;
        int endflg;
    } cases[] = {{0.995, 0.0, 1}, {0.95, 0.05, 0}};
    for (const Case& c : cases) {
        std::vector<CrossPair> out;
        ASSERT_EQ(filterRecords(loop, {CrossPair{0, 1, 2, 0}}, {c.tm, c.tk}, 0.1, &out), 1);
        EXPECT_EQ(out[0].endflg, c.endflg) << c.tm;
    }
    // The same crossing found twice is kept once.
    std::vector<CrossPair> out;
    // The second record's m parameter differs by only 1e-4, so both name one crossing and the
    // count is 1.
    EXPECT_EQ(filterRecords(loop, {CrossPair{0, 2, 3, 0}, CrossPair{0, 2, 3, 0}},
                            {0.01, 0.99, 0.01 + 1e-4, 0.99}, 0.1, &out),
              1);
}

namespace {

// The raw search written out as plainly as it reads: every curve against its neighbours at
// offsets -o .. +o, every segment against every segment.
struct RawRef {
    std::vector<CrossPair> pairs;
    std::vector<double> xpara;
};

// Each curve whose control polygon is at least 1 long gets floor(length) + 1 samples, at most 256,
// evenly spaced in parameter. For example, a length of 7.3 gives 8 samples, h = span / 8. Curves
// shorter than 1 get no samples and take no part. The projected samples of all curves form one
// closed polygon indexed 0 .. total - 1.
RawRef rawReference(const std::vector<Bcv>& loop, const Bsf& s) {
    const int n = static_cast<int>(loop.size());
    std::vector<int> first(n, -1), num(n, 0);
    std::vector<double> h(n, 0.0), uv;
    int total = 0;
    for (int i = 0; i < n; i++) {
        const Bcv& c = loop[i];
        double len = 0.0;
        for (int k = 0; k + 1 < c.ncp; k++) {
            const double* a = &c.cp[3 * k];
            const double* b = &c.cp[3 * k + 3];
            const double d2 = (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                              (b[2] - a[2]) * (b[2] - a[2]);
            // Near-zero legs add nothing rather than a square root of round-off.
            len += d2 < 1e-100 ? 0.0 : std::sqrt(d2);
        }
        if (len < 1.0) continue;
        num[i] = std::min(static_cast<int>(len) + 1, 256);
        h[i] = (c.brk[c.nsgm] - c.brk[0]) / num[i];
        first[i] = total;
        for (int k = 0; k < num[i]; k++) {
            double p[3], q[2], f[3];
            EXPECT_EQ(cagdEvalBcv(c, c.brk[0] + k * h[i], p), 0);
            EXPECT_EQ(cagdProjPntBsfInit(s, p, q, f), 0);
            EXPECT_EQ(cagdProjPntBsf(s, p, q, f), 0);
            uv.push_back(q[0]);
            uv.push_back(q[1]);
        }
        total += num[i];
    }
    auto seg = [&](int v, double out[4]) {
        // Wrapping to index 0 closes the polygon, and a curve's last sample joins the next curve's
        // first sample.
        const int w = (v + 1) % total;
        out[0] = uv[2 * v];
        out[1] = uv[2 * v + 1];
        out[2] = uv[2 * w];
        out[3] = uv[2 * w + 1];
    };
    RawRef ref;
    // A loop of one curve still gets offset 1. For even n the opposite curve is reached at both -o
    // and +o.
    const int o = n / 2 == 0 ? 1 : n / 2;
    for (int j = 0; j < n; j++) {
        if (num[j] == 0) continue;
        for (int d = -o; d <= o; d++) {
            const int c = ((j + d) % n + n) % n;
            if (num[c] == 0) continue;
            for (int f = 0; f < num[j]; f++) {
                const int v = first[j] + f;
                for (int m = 0; m < num[c]; m++) {
                    const int l = first[c] + m;
                    // Skips a segment against itself and against its neighbours on either side,
                    // including the wrap at total, since they share an end point.
                    if (l == v || l == (v + 1) % total || v == (l + 1) % total) continue;
                    double sv[4], sl[4];
                    seg(v, sv);
                    seg(l, sl);
                    if (mathChkXrossLn2D(sv, sl) == 0) continue;
                    double mr, kr, dist, p1[2], p2[2];
                    mathNearLnLn2D(sv, sl, &mr, &kr, &dist, p1, p2);
                    // mr and kr are fractions along the two segments, turned into curve parameters
                    // brk[0] + (f + mr) h.
                    const double tj = loop[j].brk[0] + f * h[j] + mr * h[j];
                    const double tc = loop[c].brk[0] + m * h[c] + kr * h[c];
                    // df counts forward steps from j to c and db backward steps. For example, with
                    // n = 8, j = 1 and c = 7: df = 6 and db = 2, so the record becomes (7, 1, 3).
                    // For j == c, df = 0 and db = n keep the order with numlin 1.
                    int df = ((c - j) % n + n) % n, db = ((j - c) % n + n) % n;
                    if (j == c) {
                        df = 0;
                        db = n;
                    }
                    if (df <= db) {
                        ref.pairs.push_back(CrossPair{j, c, df + 1, 0});
                        ref.xpara.insert(ref.xpara.end(), {tj, tc});
                    } else {
                        ref.pairs.push_back(CrossPair{c, j, db + 1, 0});
                        ref.xpara.insert(ref.xpara.end(), {tc, tj});
                    }
                }
            }
        }
    }
    return ref;
}

}  // namespace

// Twelve seeded loops of 1 to 6 random cubics; each record must match the reference in order,
// curves, run length and exact parameter values.
TEST(SelfCrossingRaw, MatchesTheAllPairsSearchOnRandomLoops) {
    const Bsf s = planePatch(100);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-12.0, 12.0);
    int compared = 0;
    for (int trial = 0; trial < 12; trial++) {
        const int n = 1 + trial % 6;
        std::vector<double> joints;
        for (int i = 0; i < 2 * n; i++) joints.push_back(coord(rng));
        std::vector<Bcv> loop;
        for (int i = 0; i < n; i++) {
            const int j = (i + 1) % n;
            loop.push_back(bezier2D(3, {joints[2 * i], joints[2 * i + 1], coord(rng), coord(rng),
                                        coord(rng), coord(rng), joints[2 * j], joints[2 * j + 1]}));
        }
        const RawRef ref = rawReference(loop, s);
        std::vector<int> flags(kCrossTableSize);
        std::vector<CrossPair> pairs(kCrossTableSize);
        std::vector<double> xp(2 * kCrossTableSize);
        int count = -1;
        ASSERT_EQ(srfit3CheckSelfInterCurve1(n, loop.data(), s, &count, flags.data(), pairs.data(),
                                             xp.data()),
                  0);
        // Past 1024 raw records the search reports none, matching the comb test above.
        const int expected = ref.pairs.size() > 1024 ? 0 : static_cast<int>(ref.pairs.size());
        ASSERT_EQ(count, expected) << "trial " << trial;
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(pairs[i].mcurve, ref.pairs[i].mcurve) << trial << " " << i;
            EXPECT_EQ(pairs[i].kcurve, ref.pairs[i].kcurve) << trial << " " << i;
            EXPECT_EQ(pairs[i].numlin, ref.pairs[i].numlin) << trial << " " << i;
            EXPECT_EQ(xp[2 * i], ref.xpara[2 * i]) << trial << " " << i;
            EXPECT_EQ(xp[2 * i + 1], ref.xpara[2 * i + 1]) << trial << " " << i;
            EXPECT_EQ(flags[i], 1);
        }
        compared += count;
    }
    // Requires more than 20 compared records in all, so the comparison is not met by empty results
    // alone.
    EXPECT_GT(compared, 20);
}
