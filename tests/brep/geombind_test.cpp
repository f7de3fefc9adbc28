// Geometric binding and mean curves: the curve comparison, flex pairing, loop joins, the
// bounding-box pruning, and the mean curve of two opposite curves against a known cubic.
#include "brep/geombind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/fairing.h"
#include "bspline/knots.h"
#include "tests/support/cad_fixtures.h"
#include "tests/trim/trace_support.h"

using trimtest::countOf;
using trimtest::intLine;

namespace {

using P3 = std::array<double, 3>;

class GeomBind : public trimtest::TraceTest {
  protected:
    void SetUp() override {
        TraceTest::SetUp();
        for (int id : {26560, 26555, 26246, 26234}) traceOn(id);
    }
};

std::string realLine(const char* label, double value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<%s>  %20.8f\n", label, value);
    return buf;
}

Bcv seg(const P3& a, const P3& b) {
    return cadLineCurve(a.data(), b.data());
}

// A clamped polynomial curve of degree m from its knots and control points.
Bcv curveOf(int m, const std::vector<double>& knots, const std::vector<P3>& pts) {
    Bcv c;
    const int ncp = static_cast<int>(pts.size());
    const int nk = static_cast<int>(knots.size());
    std::vector<double> cp;
    for (const P3& p : pts) cp.insert(cp.end(), p.begin(), p.end());
    EXPECT_EQ(cagdAlcBcv(ncp, 0, nk - 2 * m - 1, nk, &c), 0);
    EXPECT_EQ(cagdSetBcv(m, nk, knots.data(), ncp, cp.data(), &c), 0);
    return c;
}

// A table of bounds of sides 2 on the given surfaces with the given curves, every curve present.
struct Table {
    std::vector<BoundRecord> recs{BoundRecord{}};
    std::vector<unsigned char> cflags{0};
    std::vector<Bcv> curves{Bcv{}};
    std::vector<int> status{0};

    int add(int surf, const Bcv& c, int loop = 1) {
        BoundRecord r;
        r.surf = surf;
        r.loop = loop;
        r.sides = 2;
        r.sign = 1;
        recs.push_back(r);
        cflags.push_back(1);
        curves.push_back(c);
        status.push_back(-2);
        return static_cast<int>(recs.size()) - 1;
    }
    int num() const { return static_cast<int>(recs.size()) - 1; }
};

struct FlexResult {
    int npair = -1;
    std::vector<BoundPair> pairs;
    std::vector<double> gaps;
};

FlexResult flex(const Table& t, double tol, double unitlen, bool prune = true) {
    std::vector<int> list;
    for (int b = 1; b <= t.num(); b++) list.push_back(b);
    FlexResult r;
    EXPECT_EQ(srfit3BrepBindFlexBound(t.num(), list.data(), t.cflags, t.curves, t.recs, tol,
                                      unitlen, &r.npair, &r.pairs, &r.gaps, prune),
              0);
    return r;
}

}  // namespace

// --- Curve comparison ---

TEST_F(GeomBind, ComparisonSamplesByUnitLength) {
    const Bcv c1 = seg({0, 0, 0}, {1, 0, 0});
    struct Case {
        const char* name;
        Bcv c2;
        double tol, unitlen, gap, rate;
    };
    const std::vector<Case> cases = {
        {"same line", seg({1, 0, 0}, {0, 0, 0}), 0.005, 0.1, 0.0, 1.0},
        {"parallel beyond tol", seg({0, 0.01, 0}, {1, 0.01, 0}), 0.005, 0.1, 0.01, 0.0},
        {"parallel within tol", seg({0, 0.004, 0}, {1, 0.004, 0}), 0.005, 0.1, 0.004, 1.0},
        // 12 samples on C1 (int(1 / 0.1) + 2), 7 on C2 up to x = 0.5: samples 0 .. 6 of C1
        // (x <= 0.545) lie within 0.05.
        {"half curve", seg({0, 0, 0}, {0.5, 0, 0}), 0.05, 0.1, -1.0, 7.0 / 12.0},
        {"no curve", Bcv{}, 0.005, 0.1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        double gap = -1, rate = -1;
        ASSERT_EQ(srfit3BrepEvalPairCurve(c1, c.c2, c.tol, c.unitlen, &gap, &rate), 0);
        if (c.gap >= 0) {
            EXPECT_NEAR(gap, c.gap, 1e-12) << c.name;
        }
        EXPECT_NEAR(rate, c.rate, 1e-12) << c.name;
    }
    double gap = -1, rate = -1;
    ASSERT_EQ(srfit3BrepEvalPairCurve(Bcv{}, c1, 0.005, 0.1, &gap, &rate), 0);
    EXPECT_EQ(gap, 0.0);
    EXPECT_EQ(rate, 0.0);
}

// Long curves (about a thousand samples each): the nearest sample of C2 for each sample of C1,
// against a scan over the sample points worked out here from the curves' definitions (lines
// sampled at equal steps; polylines of degree 1 on uniform knots sampled piecewise linearly).
TEST_F(GeomBind, ComparisonOfLongCurvesFindsNearestSamples) {
    struct Poly {
        std::vector<P3> pts;
        Bcv curve;
    };
    auto polyline = [](const std::vector<P3>& pts) {
        std::vector<double> knots = {0.0};
        for (size_t i = 0; i < pts.size(); i++) knots.push_back(static_cast<double>(i));
        knots.push_back(static_cast<double>(pts.size() - 1));
        return Poly{pts, curveOf(1, knots, pts)};
    };
    auto length = [](const std::vector<P3>& pts) {
        double len = 0.0;
        for (size_t i = 1; i < pts.size(); i++)
            len += std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1],
                              pts[i][2] - pts[i - 1][2]);
        return len;
    };
    // n samples at equal parameter steps of the polyline with uniform knots 0 .. npts-1.
    auto samples = [](const std::vector<P3>& pts, int n) {
        std::vector<P3> out;
        const double top = static_cast<double>(pts.size() - 1);
        for (int k = 0; k < n; k++) {
            const double t = k * top / (n - 1);
            const int i = std::min(static_cast<int>(t), static_cast<int>(pts.size()) - 2);
            const double f = t - i;
            out.push_back({pts[i][0] + f * (pts[i + 1][0] - pts[i][0]),
                           pts[i][1] + f * (pts[i + 1][1] - pts[i][1]),
                           pts[i][2] + f * (pts[i + 1][2] - pts[i][2])});
        }
        return out;
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> box(-10.0, 10.0), wobble(-0.06, 0.06);
    std::vector<P3> walk, near, far;
    for (int i = 0; i < 60; i++) {
        walk.push_back({box(rng), box(rng), box(rng)});
        near.push_back({walk[i][0] + wobble(rng), walk[i][1] + wobble(rng), walk[i][2]});
        far.push_back({walk[i][0], walk[i][1], walk[i][2] + 3.0});
    }
    struct Case {
        const char* name;
        Poly c1, c2;
        double tol, unitlen;
    };
    const std::vector<Case> cases = {
        {"parallel lines within tol", polyline({{0, 0, 0}, {100, 0, 0}}),
         polyline({{0, 0.004, 0}, {100, 0.004, 0}}), 0.005, 0.1},
        {"half-length line", polyline({{0, 0, 0}, {100, 0, 0}}),
         polyline({{0, 0.01, 0}, {50, 0.01, 0}}), 0.05, 0.1},
        {"random walk and its wobbled copy", polyline(walk), polyline(near), 0.05, 0.5},
        {"random walk and its copy raised", polyline(walk), polyline(far), 0.05, 0.5},
        {"random walk reversed against itself", polyline(walk),
         polyline(std::vector<P3>(walk.rbegin(), walk.rend())), 1e-6, 0.5},
    };
    for (const Case& c : cases) {
        const int n1 = static_cast<int>(length(c.c1.pts) / c.unitlen) + 2;
        const int n2 = static_cast<int>(length(c.c2.pts) / c.unitlen) + 2;
        ASSERT_GT(static_cast<long long>(n1) * n2, 100000) << c.name;
        const std::vector<P3> s1 = samples(c.c1.pts, n1), s2 = samples(c.c2.pts, n2);
        double sum = 0.0;
        int bound = 0;
        for (const P3& p : s1) {
            double best = 1e300;
            for (const P3& q : s2)
                best = std::min(best, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
            sum += best;
            if (best < c.tol) bound++;
        }
        double gap = -1, rate = -1;
        ASSERT_EQ(srfit3BrepEvalPairCurve(c.c1.curve, c.c2.curve, c.tol, c.unitlen, &gap, &rate),
                  0);
        EXPECT_NEAR(gap, sum / n1, 1e-9 * (1.0 + sum / n1)) << c.name;
        EXPECT_EQ(rate, static_cast<double>(bound) / n1) << c.name;
    }
}

TEST_F(GeomBind, UnitLengthNotPositiveIsReadAsOne) {
    const Bcv c1 = seg({0, 0, 0}, {1, 0, 0});
    const Bcv c2 = seg({0, 0, 0}, {0.5, 0, 0});
    double g1, r1, g0, r0, gn, rn;
    srfit3BrepEvalPairCurve(c1, c2, 0.3, 1.0, &g1, &r1);
    srfit3BrepEvalPairCurve(c1, c2, 0.3, 0.0, &g0, &r0);
    srfit3BrepEvalPairCurve(c1, c2, 0.3, std::nan(""), &gn, &rn);
    EXPECT_EQ(g0, g1);
    EXPECT_EQ(r0, r1);
    EXPECT_EQ(gn, g1);
    EXPECT_EQ(rn, r1);
    EXPECT_NEAR(r1, 2.0 / 3.0, 1e-12);  // 3 samples on C1: 0 and 0.5 within 0.3, 1 not
    EXPECT_EQ(countOf(log(), realLine("unitlen=", 1.0)), 2);
}

// --- Flex pairing ---

TEST_F(GeomBind, FlexPairsOnlyMutualBestMatches) {
    const double tol = 0.005;
    // Mutual: A and B choose each other.
    {
        Table t;
        const int a = t.add(1, seg({0, 0, 0}, {1, 0, 0}));
        const int b = t.add(2, seg({1, 0.001, 0}, {0, 0.001, 0}));
        const FlexResult r = flex(t, tol, 0.05);
        ASSERT_EQ(r.npair, 1);
        EXPECT_EQ(r.pairs[0].bound, a);
        EXPECT_EQ(r.pairs[0].kbound, b);
        EXPECT_EQ(r.pairs[0].surf, 1);
        EXPECT_EQ(r.pairs[0].ksurf, 2);
        EXPECT_NEAR(r.gaps[0], 0.001, 1e-9);
    }
    // A chooses B, B chooses C, C chooses B: only B and C pair; A stays unbound.
    {
        Table t;
        const int a = t.add(1, seg({0, 0.003, 0}, {1, 0.003, 0}));
        const int b = t.add(2, seg({0, 0, 0}, {1, 0, 0}));
        const int c = t.add(3, seg({0, -0.001, 0}, {1, -0.001, 0}));
        const FlexResult r = flex(t, tol, 0.05);
        ASSERT_EQ(r.npair, 1);
        EXPECT_EQ(r.pairs[0].bound, b);
        EXPECT_EQ(r.pairs[0].kbound, c);
        EXPECT_NE(r.pairs[0].bound, a);
        EXPECT_NE(r.pairs[0].kbound, a);
    }
    // A candidate within tol along less than half of the curve is never chosen, even with
    // the smallest mean gap: V takes W2 (gap 0.0045, rate 1), not W1 (gap ~0.003, rate ~0.4).
    {
        Table t;
        const int v = t.add(1, seg({0, 0, 0}, {1, 0, 0}));
        const int w1 =
            t.add(2, curveOf(1, {0, 0, 0.4, 0.4051, 1.0051, 1.0051},
                             {{0, 0, 0}, {0.4, 0, 0}, {0.4, 0.0051, 0}, {1, 0.0051, 0}}));
        const int w2 = t.add(3, seg({1, -0.0045, 0}, {0, -0.0045, 0}));
        double gap1, rate1, gap2, rate2;
        srfit3BrepEvalPairCurve(t.curves[v], t.curves[w1], tol, 0.01, &gap1, &rate1);
        srfit3BrepEvalPairCurve(t.curves[v], t.curves[w2], tol, 0.01, &gap2, &rate2);
        ASSERT_LT(gap1, gap2);
        ASSERT_LT(rate1, 0.5);
        const FlexResult r = flex(t, tol, 0.01);
        ASSERT_EQ(r.npair, 1);
        EXPECT_EQ(r.pairs[0].bound, v);
        EXPECT_EQ(r.pairs[0].kbound, w2);
    }
    // Bounds of sides 1 and bounds without a curve take no part.
    {
        Table t;
        t.add(1, seg({0, 0, 0}, {1, 0, 0}));
        t.add(2, seg({1, 0, 0}, {0, 0, 0}));
        t.add(3, seg({1, 0, 0}, {0, 0, 0}));
        t.recs[1].sides = 1;
        t.cflags[3] = 0;
        EXPECT_EQ(flex(t, tol, 0.05).npair, 0);
    }
}

TEST_F(GeomBind, FlexPairBeyondTheToleranceIsLoggedNotApplied) {
    // A runs along B for 70 % of its parameter range and then turns away: A chooses B (rate
    // 0.7) with a mean gap above tol; B chooses A. The pair is logged and not applied.
    const double tol = 0.005;
    Table t;
    const int a = t.add(1, curveOf(1, {0, 0, 0.7, 1, 1}, {{0, 0, 0}, {1, 0, 0}, {1, 0.3, 0}}));
    const int b = t.add(2, seg({1, 0, 0}, {0, 0, 0}));
    // A third pair, well within tol, is applied.
    const int c = t.add(3, seg({5, 0, 0}, {6, 0, 0}));
    const int d = t.add(4, seg({6, 0.001, 0}, {5, 0.001, 0}));
    const BrepModel none;
    ASSERT_EQ(srfit3BrepBindGeomBound(none, 4, tol, 0.01, t.num(), t.cflags, t.curves, &t.status,
                                      &t.recs),
              0);
    EXPECT_EQ(t.status[a], -2);
    EXPECT_EQ(t.status[b], -2);
    EXPECT_EQ(t.recs[a].kbound, 0);
    EXPECT_EQ(t.recs[b].kbound, 0);
    EXPECT_EQ(t.status[c], 0);
    EXPECT_EQ(t.status[d], 0);
    EXPECT_EQ(t.recs[c].kbound, d);
    EXPECT_EQ(t.recs[c].ksurf, 4);
    EXPECT_EQ(t.recs[d].kbound, c);
    EXPECT_EQ(t.recs[d].ksurf, 3);
    const std::string text = log();
    EXPECT_EQ(countOf(text, "<pairlen=>"), 2);
    EXPECT_NE(text.find(intLine("**numpair=", 2)), std::string::npos);
    EXPECT_NE(text.find(intLine("numonly=", 2)), std::string::npos);
}

TEST_F(GeomBind, PruningChangesNoPairOnARandomModel) {
    // Random short segments, a third of them with a noisy reversed twin, some near-crossings.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0), n(-0.002, 0.002);
    Table t;
    for (int k = 0; k < 150; k++) {
        const P3 a = {u(rng), u(rng), u(rng) * 0.1};
        const P3 b = {a[0] + 0.2 * (u(rng) - 0.5), a[1] + 0.2 * (u(rng) - 0.5), a[2]};
        t.add(k + 1, seg(a, b));
        if (k % 3 == 0)
            t.add(k + 1000, seg({b[0] + n(rng), b[1] + n(rng), b[2]}, {a[0], a[1] + n(rng), a[2]}));
    }
    const FlexResult pruned = flex(t, 0.005, 0.02, true);
    const FlexResult full = flex(t, 0.005, 0.02, false);
    ASSERT_GT(full.npair, 20);
    ASSERT_EQ(pruned.npair, full.npair);
    for (int q = 0; q < full.npair; q++) {
        EXPECT_EQ(pruned.pairs[q].bound, full.pairs[q].bound);
        EXPECT_EQ(pruned.pairs[q].kbound, full.pairs[q].kbound);
        EXPECT_EQ(pruned.gaps[q], full.gaps[q]);
    }
}

// Flex pairing chooses, for each bound, the partner the comparison itself ranks first: the
// least mean gap among partners whose bound rate reaches 0.5 (the first of equal gaps). Curves
// long enough to be compared through the tree, with partners that cover a whole curve, just over
// half of it, exactly half, or just under half, so that rates fall on both sides of 0.5.
TEST_F(GeomBind, FlexChoicesAreTheBestByTheComparisonItself) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> u(0.0, 1.0), n(-0.001, 0.001);
    Table t;
    const double shares[] = {1.0, 0.55, 0.5, 0.45, 0.3};
    for (int k = 0; k < 40; k++) {
        const P3 a = {4.0 * u(rng), 4.0 * u(rng), 0.2 * u(rng)};
        const P3 b = {a[0] + (u(rng) - 0.5), a[1] + (u(rng) - 0.5), a[2]};
        t.add(k + 1, seg(a, b));
        const double f = shares[k % 5];
        const P3 m = {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2]};
        t.add(k + 1000, seg({m[0] + n(rng), m[1] + n(rng), m[2]}, {a[0], a[1] + n(rng), a[2]}));
    }
    const double tol = 0.01, unitlen = 0.004;
    const FlexResult got = flex(t, tol, unitlen);
    // The choices by the public comparison, as the header states them, and the mutual ones.
    std::vector<int> choice(static_cast<size_t>(t.num()) + 1, 0);
    std::vector<double> choiceGap(choice.size(), 0.0);
    int longPairs = 0;
    for (int v = 1; v <= t.num(); v++) {
        for (int w = 1; w <= t.num(); w++) {
            if (w == v) continue;
            double gap = 0.0, rate = 0.0;
            ASSERT_EQ(srfit3BrepEvalPairCurve(t.curves[v], t.curves[w], tol, unitlen, &gap, &rate),
                      0);
            if (rate < 0.5) continue;
            longPairs++;
            if (choice[v] == 0 || gap < choiceGap[v]) {
                choice[v] = w;
                choiceGap[v] = gap;
            }
        }
    }
    std::vector<int> want;
    for (int v = 1; v <= t.num(); v++) {
        const int w = choice[v];
        if (w != 0 && choice[w] == v && v < w) want.push_back(v);
    }
    ASSERT_GT(longPairs, 40);
    ASSERT_EQ(got.npair, static_cast<int>(want.size()));
    for (int q = 0; q < got.npair; q++) {
        EXPECT_EQ(got.pairs[q].bound, want[q]);
        EXPECT_EQ(got.pairs[q].kbound, choice[want[q]]);
        EXPECT_EQ(got.gaps[q], choiceGap[want[q]]);
    }
}

// A partner that binds exactly half of a bound's samples is chosen; one that binds one sample
// fewer is not. The partner's end is searched so that the comparison itself gives rate 0.5.
TEST_F(GeomBind, FlexTakesARateOfExactlyHalf) {
    const Bcv line = seg({0, 0, 0}, {1, 0, 0});
    const double tol = 0.01;
    double half = -1.0, below = -1.0, unitlen = 0.0;
    for (double ul : {0.004, 0.0041, 0.0042, 0.0043}) {
        half = below = -1.0;
        for (int k = 0; k <= 800; k++) {
            const double x = 0.3 + 0.0005 * k;
            double gap = 0.0, rate = 0.0;
            srfit3BrepEvalPairCurve(line, seg({0, 0.001, 0}, {x, 0.001, 0}), tol, ul, &gap, &rate);
            if (rate < 0.5) below = x;
            if (rate == 0.5 && half < 0.0) half = x;
        }
        unitlen = ul;
        if (half > 0.0 && below > 0.0) break;
    }
    ASSERT_GT(half, 0.0);
    ASSERT_GT(below, 0.0);
    for (double x : {half, below}) {
        Table t;
        t.add(1, line);
        t.add(2, seg({0, 0.001, 0}, {x, 0.001, 0}));
        const FlexResult r = flex(t, tol, unitlen);
        EXPECT_EQ(r.npair, x == half ? 1 : 0) << x;
    }
}

// --- Loop joins ---

namespace {

// Three faces: face 1's loop runs along lines 1 and 2, both shared with face 2; face 3 is no
// neighbour of face 1.
BrepModel threeFaces() {
    BrepModel m;
    EXPECT_EQ(topoAlcBrepModel(4, 4, 3, 2, &m), 0);
    m.faces.num = 3;
    m.loops.num = 3;
    m.lines.num = 2;
    for (int f = 1; f <= 3; f++) {
        m.faces.entries[f].nloop = 1;
        m.faces.entries[f].loop = {f};
        m.loops.entries[f].face = f;
    }
    m.loops.entries[1].nline = 2;
    m.loops.entries[1].line = {1, 2};
    m.loops.entries[1].sense = {1, 1};
    for (int l = 1; l <= 2; l++) {
        m.lines.entries[l].lface = 1;
        m.lines.entries[l].rface = 2;
    }
    return m;
}

}  // namespace

TEST_F(GeomBind, LoopJoinBindsAWholeLoopAndOverwritesPartners) {
    // Bound 1 (surface 1) is unbound; bounds 3 (surface 2) and 5 (surface 3) match it, but 3
    // and 5 pair with each other in flex pairing (gap 0 < 0.001). The loop of bound 1 is then
    // joined as a whole with surface 2: 1 <-> 3 and 2 <-> 4; bound 5 keeps its partner 3.
    const BrepModel m = threeFaces();
    Table t;
    const int b1 = t.add(1, seg({0, 0, 0.001}, {1, 0, 0.001}));
    const int b2 = t.add(1, seg({1, 0, 0}, {1, 1, 0}));
    const int b3 = t.add(2, seg({1, 0, 0}, {0, 0, 0}));
    const int b4 = t.add(2, seg({1, 1, 0}, {1, 0, 0}));
    const int b5 = t.add(3, seg({0, 0, 0}, {1, 0, 0}));
    t.status[b2] = 0;
    t.status[b4] = 0;
    t.recs[b2].kbound = b4;
    t.recs[b4].kbound = b2;
    ASSERT_EQ(
        srfit3BrepBindGeomBound(m, 3, 0.005, 0.05, t.num(), t.cflags, t.curves, &t.status, &t.recs),
        0);
    EXPECT_EQ(t.recs[b1].kbound, b3);
    EXPECT_EQ(t.recs[b1].ksurf, 2);
    EXPECT_EQ(t.recs[b3].kbound, b1);
    EXPECT_EQ(t.recs[b3].ksurf, 1);
    EXPECT_EQ(t.recs[b2].kbound, b4);
    EXPECT_EQ(t.recs[b4].kbound, b2);
    EXPECT_EQ(t.recs[b5].kbound, b3);
    for (int b = 1; b <= 5; b++) EXPECT_EQ(t.status[b], 0) << b;
    const std::string text = log();
    EXPECT_NE(text.find(intLine("**numjoin=", 2)), std::string::npos);
    EXPECT_NE(text.find(intLine("numcrv=", 2)), std::string::npos);
    EXPECT_NE(text.find(intLine("bnum=", 2)), std::string::npos);
}

TEST_F(GeomBind, LoopJoinStopsAtTheFirstItemWithoutCandidate) {
    // The shorter bound of the loop has no match: the longer one, which has, is not tried.
    Table t;
    t.add(1, seg({0, 0, 0}, {1, 0, 0}));
    t.add(1, seg({1, 0, 0}, {1, 0.5, 0}));
    t.add(2, seg({1, 0, 0}, {0, 0, 0}));
    const std::vector<unsigned char> marks = {0, 0, 1};
    int ncrv = -1, njoin = -1;
    std::vector<BoundPair> joins;
    std::vector<double> gaps;
    ASSERT_EQ(srfit3BrepBindGeomBlop(1, 1, marks, 0.005, 0.05, t.num(), t.cflags, t.curves, t.recs,
                                     &ncrv, &njoin, &joins, &gaps),
              0);
    EXPECT_EQ(ncrv, 2);
    EXPECT_EQ(njoin, 0);
    // Without the short bound the long one joins.
    t.recs[2].surf = 5;
    ASSERT_EQ(srfit3BrepBindGeomBlop(1, 1, marks, 0.005, 0.05, t.num(), t.cflags, t.curves, t.recs,
                                     &ncrv, &njoin, &joins, &gaps),
              0);
    EXPECT_EQ(ncrv, 1);
    ASSERT_EQ(njoin, 1);
    EXPECT_EQ(joins[0].bound, 1);
    EXPECT_EQ(joins[0].kbound, 3);
    EXPECT_EQ(joins[0].ksurf, 2);
}

TEST_F(GeomBind, LoopOfTooManyBoundsIsRefused) {
    Table t;
    for (int k = 0; k <= kBindBlopCap; k++) {
        BoundRecord r;
        r.surf = 1;
        r.loop = 1;
        t.recs.push_back(r);
        t.cflags.push_back(0);
        t.curves.push_back(Bcv{});
    }
    const std::vector<unsigned char> marks = {0, 0};
    int ncrv = -1, njoin = -1;
    std::vector<BoundPair> joins;
    std::vector<double> gaps;
    EXPECT_EQ(srfit3BrepBindGeomBlop(1, 1, marks, 0.005, 0.05, t.num(), t.cflags, t.curves, t.recs,
                                     &ncrv, &njoin, &joins, &gaps),
              1);
}

TEST_F(GeomBind, MeanGapOfPairedBounds) {
    Table t;
    t.add(1, seg({0, 0, 0}, {1, 0, 0}));
    t.add(2, seg({1, 0.002, 0}, {0, 0.002, 0}));
    t.add(3, seg({0, 0, 0}, {1, 0, 0}));
    t.recs[1].kbound = 2;
    t.recs[2].kbound = 1;
    std::vector<double> gaps;
    ASSERT_EQ(srfit3BrepEvalGeomBound(t.num(), t.cflags, t.curves, 0.005, 0.05, t.recs, &gaps), 0);
    ASSERT_EQ(gaps.size(), 4u);
    EXPECT_NEAR(gaps[1], 0.002, 1e-12);
    EXPECT_NEAR(gaps[2], 0.002, 1e-12);
    EXPECT_EQ(gaps[3], 0.0);
}

// --- Mean curves ---

namespace {

// The cubic p(t) = (t, t^2 / 2, 3 t^3 / 10) on [0, 1] as a one-span Bezier curve.
Bcv knownCubic() {
    return curveOf(3, {0, 0, 0, 0, 1, 1, 1, 1},
                   {{0, 0, 0}, {1.0 / 3.0, 0, 0}, {2.0 / 3.0, 1.0 / 6.0, 0}, {1, 0.5, 0.3}});
}

P3 cubicAt(double t) {
    return {t, t * t / 2.0, 0.3 * t * t * t};
}

// The largest distance of the curve's samples from the cubic (a dense polyline of it).
double distanceFromCubic(const Bcv& c) {
    std::vector<P3> poly;
    for (int k = 0; k <= 4000; k++) poly.push_back(cubicAt(k / 4000.0));
    double worst = 0.0;
    for (int k = 0; k <= 200; k++) {
        double p[3];
        cagdEvalBcv(c, c.brk[0] + k * (c.brk[c.nsgm] - c.brk[0]) / 200.0, p);
        double best = 1e100;
        for (size_t q = 0; q + 1 < poly.size(); q++) {
            const P3& a = poly[q];
            const P3& b = poly[q + 1];
            double ab[3], ap[3], l2 = 0, dot = 0;
            for (int d = 0; d < 3; d++) {
                ab[d] = b[d] - a[d];
                ap[d] = p[d] - a[d];
                l2 += ab[d] * ab[d];
                dot += ab[d] * ap[d];
            }
            const double s = std::clamp(dot / l2, 0.0, 1.0);
            double d2 = 0;
            for (int d = 0; d < 3; d++) d2 += (ap[d] - s * ab[d]) * (ap[d] - s * ab[d]);
            best = std::min(best, d2);
        }
        worst = std::max(worst, std::sqrt(best));
    }
    return worst;
}

void perturbInner(Bcv* c, std::mt19937* rng) {
    std::uniform_real_distribution<double> dir(-1.0, 1.0);
    for (int i = 1; i + 1 < c->ncp; i++) {
        double v[3], len = 0;
        for (double& x : v) {
            x = dir(*rng);
            len += x * x;
        }
        len = std::sqrt(len);
        for (int d = 0; d < 3; d++) c->cp[3 * i + d] += 0.005 * v[d] / len;
    }
}

}  // namespace

TEST_F(GeomBind, MeanOfTwoPerturbedCopiesLiesNearTheCubic) {
    const double tol[2] = {0.001, 0.5};
    std::mt19937 rng(11);
    for (int trial = 0; trial < 5; trial++) {
        Bcv in[2];
        in[0] = knownCubic();
        ASSERT_EQ(cagdFlipBcv(knownCubic(), &in[1]), 0);
        perturbInner(&in[0], &rng);
        perturbInner(&in[1], &rng);
        ASSERT_LT(0.0, distanceFromCubic(in[0]));
        int kind = -1;
        Bcv out[2];
        ASSERT_EQ(srfit3CreMean2Curves(in, tol, &kind, out), 0);
        ASSERT_EQ(kind, 1);
        EXPECT_LT(distanceFromCubic(out[0]), 0.005) << trial;
        Bcv flipped;
        ASSERT_EQ(cagdFlipBcv(out[0], &flipped), 0);
        EXPECT_EQ(out[1].cp, flipped.cp);
        EXPECT_EQ(out[1].knot, flipped.knot);
        EXPECT_EQ(out[1].m, flipped.m);
    }
    EXPECT_EQ(countOf(log(), "<errlen=>"), 5);
}

TEST_F(GeomBind, MeanCurveKinds) {
    const double tol[2] = {0.001, 0.5};
    // Ends apart: kind 0, no output.
    {
        Bcv in[2] = {seg({0, 0, 0}, {1, 0, 0}), seg({1, 0, 0}, {0, 0.002, 0})};
        int kind = -1;
        Bcv out[2];
        ASSERT_EQ(srfit3CreMean2Curves(in, tol, &kind, out), 0);
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(out[0].m, 0);
        EXPECT_EQ(out[1].m, 0);
    }
    // Control points coinciding in reverse order: kind 2 and copies.
    {
        Bcv in[2] = {seg({0, 0, 0}, {1, 0, 0}), seg({1, 0.0005, 0}, {0, 0, 0.0005})};
        int kind = -1;
        Bcv out[2];
        ASSERT_EQ(srfit3CreMean2Curves(in, tol, &kind, out), 0);
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(out[0].cp, in[0].cp);
        EXPECT_EQ(out[1].cp, in[1].cp);
        EXPECT_EQ(out[1].knot, in[1].knot);
    }
    // Different spans: fitted with the larger span count and degree through 8 s + 1 midpoints.
    {
        std::vector<double> pts, rev;
        for (int k = 0; k <= 30; k++) {
            const P3 p = cubicAt(k / 30.0);
            pts.insert(pts.end(), p.begin(), p.end());
        }
        for (int k = 30; k >= 0; k--) {
            const P3 p = cubicAt(k / 30.0);
            rev.insert(rev.end(), p.begin(), p.end());
        }
        Bcv in[2];
        ASSERT_EQ(cagdFairBcv(31, pts.data(), 3, 2, &in[0]), 0);
        ASSERT_EQ(cagdFairBcv(31, rev.data(), 2, 3, &in[1]), 0);
        int kind = -1;
        Bcv out[2];
        ASSERT_EQ(srfit3CreMean2Curves(in, tol, &kind, out), 0);
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(out[0].nsgm, 3);
        EXPECT_EQ(out[0].m, 3);
        EXPECT_EQ(out[1].nsgm, 3);
        for (int d = 0; d < 3; d++) {
            EXPECT_NEAR(out[0].cp[d], in[0].cp[d], 1e-9);
            EXPECT_NEAR(out[1].cp[d], in[1].cp[d], 1e-9);
        }
    }
    // A curve without control points: status 1, kind 0.
    {
        Bcv in[2] = {seg({0, 0, 0}, {1, 0, 0}), Bcv{}};
        int kind = -1;
        Bcv out[2];
        EXPECT_EQ(srfit3CreMean2Curves(in, tol, &kind, out), 1);
        EXPECT_EQ(kind, 0);
    }
}
