// Binding level 1: the curve search, the pair-zone check, the gap measure and the reshaping of
// the longer curve of a pair, on straight and bent cubics whose zones and gaps follow from the
// geometry, and through the whole pass on two squares sharing a line.
#include "brep/bindone.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/knots.h"
#include "bspline/records.h"
#include "export/iges/exporter.h"
#include "runtime/genprm.h"
#include "runtime/params.h"
#include "tests/brep/bind_fixtures.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/oracle.h"
#include "tests/support/topo_fixtures.h"
#include "tests/trim/trace_support.h"

using trimtest::countOf;

namespace {

using bindtest::cubic;

using P3 = std::array<double, 3>;

class BindOne : public trimtest::TraceTest {
  protected:
    void SetUp() override {
        TraceTest::SetUp();
        for (int id : {26560, 26561, 26562, 26563, 26564}) traceOn(id);
    }
};

Bcv line(const P3& a, const P3& b) {
    return cadLineCurve(a.data(), b.data());
}

P3 cpAt(const Bcv& c, int i) {
    return {c.cp[3 * i], c.cp[3 * i + 1], c.cp[3 * i + 2]};
}

double dist(const P3& a, const P3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The index of the outer-loop curve of t running from a to b (-1 when none).
int slotOf(const TrimSurface& t, const P3& a, const P3& b) {
    for (int k = 0; k < t.outer.n3d; k++) {
        const Bcv& c = t.outer.tbcv[static_cast<size_t>(k)].bcv;
        if (dist(cpAt(c, 0), a) < 1e-9 && dist(cpAt(c, c.ncp - 1), b) < 1e-9) return k;
    }
    return -1;
}

// Puts curve c into slot k of t's outer loop with its breakpoint range as the interval.
void putSlot(TrimSurface* t, int k, Bcv c) {
    LoopCurve& slot = t->outer.tbcv[static_cast<size_t>(k)];
    cagdFreBcv(&slot.bcv);
    slot.bcv = std::move(c);
    slot.para[0] = slot.bcv.brk[0];
    slot.para[1] = slot.bcv.brk[static_cast<size_t>(slot.bcv.nsgm)];
}

SubParam subOf(double linetol, double nodetol) {
    SubParam sub;
    sub.linetol = linetol;
    sub.nodetol = nodetol;
    sub.unittol = 0.1;
    return sub;
}

const P3 kP0{1, 0, 0};  // the shared line of the two squares runs from kP0 to kP1
const P3 kP1{1, 1, 0};

}  // namespace

TEST_F(BindOne, PairZoneFollowsTheGeometryOfTheTwoCurves) {
    struct Case {
        const char* name;
        Bcv a, b;
        int zone;
        double za0, za1, zb0, zb1;  // expected zones when zone != 0
        bool sampled;               // the closest approaches were searched
    } cases[] = {
        {"ends within nodetol pair at once", line({0, 0, 0}, {10, 0, 0}),
         line({0, 0.5, 0}, {10, 0.5, 0}), 1, 0, 10, 0, 10, false},
        {"polygon lengths 10 and 16 do not pair", line({0, 0, 0}, {10, 0, 0}),
         line({0, 0, 0}, {16, 0, 0}), 0, 0, 0, 0, 0, false},
        {"overlap of 70 % of both chords is partial", line({0, 0, 0}, {10, 0, 0}),
         line({3, 0.1, 0}, {13, 0.1, 0}), -1, 3, 10, 0, 7, true},
        {"overlap of 85 % is whole", line({0, 0, 0}, {10, 0, 0}),
         line({1.5, 0.1, 0}, {11.5, 0.1, 0}), 1, 0, 10, 0, 10, true},
        {"chord shorter than unittol", line({0, 0, 0}, {0.05, 0, 0}), line({0, 0, 0}, {0.05, 0, 0}),
         0, 0, 0, 0, 0, false},
        {"empty curve", Bcv{}, line({0, 0, 0}, {10, 0, 0}), 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        traceOn(26563);
        int zone = 7;
        double za[2], zb[2], len[2], gap[2];
        ASSERT_EQ(srfit3CheckPairZone(c.a, c.b, 1.0, 0.1, &zone, za, zb, len, gap), 0) << c.name;
        EXPECT_EQ(zone, c.zone) << c.name;
        if (c.zone != 0) {
            EXPECT_NEAR(za[0], c.za0, 1e-9) << c.name;
            EXPECT_NEAR(za[1], c.za1, 1e-9) << c.name;
            EXPECT_NEAR(zb[0], c.zb0, 1e-9) << c.name;
            EXPECT_NEAR(zb[1], c.zb1, 1e-9) << c.name;
        }
        EXPECT_EQ(countOf(log(), "<slen2=>") > 0, c.sampled) << c.name;
    }
}

TEST_F(BindOne, GapOfParallelCurvesIsTheirDistance) {
    const Bcv a = line({0, 0, 0}, {10, 0, 0});
    const Bcv b = line({0, 0, 0.5}, {10, 0, 0.5});
    const double za[2] = {0, 10}, zb[2] = {0, 10};
    double gap = -1;
    ASSERT_EQ(srfit3CalcGapPairCurve(a, b, za, zb, &gap), 0);
    EXPECT_NEAR(gap, 0.5, 1e-12);
    // Zones on a shifted copy: the feet inside the other zone give the offset, not the shift.
    const Bcv s = line({2, 0, 0.5}, {12, 0, 0.5});
    const double za2[2] = {2, 10}, zs[2] = {0, 8};
    ASSERT_EQ(srfit3CalcGapPairCurve(a, s, za2, zs, &gap), 0);
    EXPECT_NEAR(gap, 0.5, 1e-9);
}

TEST_F(BindOne, CurveSearchTakesTheClosestEndsWithinDistol) {
    // Loop curves of one surface: outer loop from (0,0,0) to (1,0,0) off by 0.9 at its end, an
    // inner-loop curve off by 0.5 (closer), and one off by 1.1 (outside distol 1).
    TrimSurface t;
    t.nouter = 1;
    t.outer.n3d = 2;
    t.outer.tbcv.resize(2);
    t.outer.tbcv[0].bcv = line({0, 0, 0}, {1.9, 0, 0});
    t.outer.tbcv[1].bcv = line({0, 0, 0}, {2.1, 0, 0});
    t.ninner = 1;
    t.inner.resize(1);
    t.inner[0].n3d = 2;
    t.inner[0].tbcv.resize(2);
    t.inner[0].tbcv[0].bcv = line({5, 5, 5}, {6, 6, 6});
    t.inner[0].tbcv[1].bcv = line({0, 0, 0}, {1.5, 0, 0});
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    int found = 0, loop = -1, curve = -1;
    Bcv out;
    ASSERT_EQ(srfit3ExtraInitTargetCurve1(p0, p1, t, &found, &loop, &curve, &out), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(loop, 1);
    EXPECT_EQ(curve, 1);
    EXPECT_NEAR(dist(cpAt(out, out.ncp - 1), {1.5, 0, 0}), 0, 1e-12);
    // Variant 2 looks for the curve from p1 to p0 and hands it back turned round.
    ASSERT_EQ(srfit3ExtraInitTargetCurve2(p1, p0, t, &found, &loop, &curve, &out), 0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(dist(cpAt(out, 0), {1.5, 0, 0}), 0, 1e-12);
    EXPECT_NEAR(dist(cpAt(out, out.ncp - 1), {0, 0, 0}), 0, 1e-12);
    // Equal sums: the earlier curve stays.
    t.inner[0].tbcv[1].bcv = line({0, 0, 0}, {1.9, 0, 0});
    ASSERT_EQ(srfit3ExtraInitTargetCurve1(p0, p1, t, &found, &loop, &curve, &out), 0);
    EXPECT_EQ(loop, 0);
    EXPECT_EQ(curve, 0);
    // Nothing within 1 of the far end: not found, output cleared.
    const double far[3] = {4, 0, 0};
    ASSERT_EQ(srfit3ExtraInitTargetCurve1(p0, far, t, &found, &loop, &curve, &out), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(out.m, 0);
}

TEST_F(BindOne, EqualLengthsReshapeTheRightFace) {
    BrepModel topo = topoTwoSquares();
    CadFixture fx = cadTwoSquares(true);
    const int ka = slotOf(fx.tbsf[1], kP0, kP1);
    const int kb = slotOf(fx.tbsf[2], kP1, kP0);
    ASSERT_GE(ka, 0);
    ASSERT_GE(kb, 0);
    // Mirrored bends of equal polygon length, each in its own face's plane.
    putSlot(&fx.tbsf[1], ka, cubic({{1, 0, 0}, {0.75, 0.25, 0}, {0.75, 0.75, 0}, {1, 1, 0}}));
    putSlot(&fx.tbsf[2], kb, cubic({{1, 1, 0}, {1, 0.75, 0.25}, {1, 0.25, 0.25}, {1, 0, 0}}));
    ASSERT_GT(fx.tbsf[1].outer.nuv, 0);
    ASSERT_EQ(superBindTrimSurface(topo, subOf(0.01, 1.0), fx.surfflags, &fx.tbsf), 0);
    EXPECT_EQ(countOf(log(), "<**gap_distance=>"), 1);
    // Face 1 keeps its bend and its parameter curves; face 2 takes face 1's shape.
    const Bcv& a = fx.tbsf[1].outer.tbcv[static_cast<size_t>(ka)].bcv;
    EXPECT_NEAR(dist(cpAt(a, 1), {0.75, 0.25, 0}), 0, 1e-12);
    EXPECT_GT(fx.tbsf[1].outer.nuv, 0);
    const LoopCurve& b = fx.tbsf[2].outer.tbcv[static_cast<size_t>(kb)];
    const P3 want[4] = {{1, 1, 0}, {0.75, 0.75, 0}, {0.75, 0.25, 0}, {1, 0, 0}};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(dist(cpAt(b.bcv, i), want[i]), 0, 1e-12) << i;
    // The slot's interval is the new curve's range, and the stale parameter curves are gone.
    EXPECT_EQ(b.para[0], b.bcv.brk[0]);
    EXPECT_EQ(b.para[1], b.bcv.brk[static_cast<size_t>(b.bcv.nsgm)]);
    EXPECT_EQ(fx.tbsf[2].outer.nuv, 0);
    EXPECT_TRUE(fx.tbsf[2].outer.uv.empty());
}

TEST_F(BindOne, OnlyAGapAboveLinetolReshapes) {
    BrepModel topo = topoTwoSquares();
    // The pair the pass will measure: face 1's curve and face 2's lifted curve turned round.
    const Bcv a = line(kP0, kP1);
    Bcv lifted;
    ASSERT_EQ(cagdFlipBcv(line({1, 1, 0.5}, {1, 0, 0.5}), &lifted), 0);
    const double za[2] = {0, 1}, zb[2] = {-1, 0};
    double gap = 0;
    ASSERT_EQ(srfit3CalcGapPairCurve(a, lifted, za, zb, &gap), 0);
    ASSERT_NEAR(gap, 0.5, 1e-12);
    for (const double linetol : {gap, std::nextafter(gap, 0.0)}) {
        CadFixture fx = cadTwoSquares(false);
        const int kb = slotOf(fx.tbsf[2], kP1, kP0);
        putSlot(&fx.tbsf[2], kb, line({1, 1, 0.5}, {1, 0, 0.5}));
        ASSERT_EQ(superBindTrimSurface(topo, subOf(linetol, 1.0), fx.surfflags, &fx.tbsf), 0);
        const Bcv& b = fx.tbsf[2].outer.tbcv[static_cast<size_t>(kb)].bcv;
        // Equal lengths: face 2's curve takes face 1's straight shape onto its own ends, which
        // are where they were: the curve is unchanged in shape either way, so look at the log.
        EXPECT_NEAR(dist(cpAt(b, 0), {1, 1, 0.5}), 0, 1e-12);
        EXPECT_EQ(countOf(log(), "<**gap_distance=>"), linetol == gap ? 0 : 1) << linetol;
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        for (int id : {26560, 26561, 26562, 26563, 26564}) traceOn(id);
    }
}

TEST_F(BindOne, PartialZonesAndUnflaggedFacesAreLeftAlone) {
    BrepModel topo = topoTwoSquares();
    CadFixture fx = cadTwoSquares(false);
    const int kb = slotOf(fx.tbsf[2], kP1, kP0);
    // Face 2's curve slid 0.3 along the line and lifted: it overlaps 70 % of the line.
    putSlot(&fx.tbsf[2], kb, line({1, 1.3, 0.05}, {1, 0.3, 0.05}));
    const std::vector<TrimSurface> before = fx.tbsf;
    ASSERT_EQ(superBindTrimSurface(topo, subOf(0.01, 0.01), fx.surfflags, &fx.tbsf), 0);
    EXPECT_EQ(countOf(log(), "partial_zone"), 1);
    EXPECT_EQ(countOf(log(), "<**gap_distance=>"), 0);
    EXPECT_EQ(fx.tbsf[2].outer.tbcv[static_cast<size_t>(kb)].bcv.cp,
              before[2].outer.tbcv[static_cast<size_t>(kb)].bcv.cp);
    // Face 2 unflagged: its lines are skipped whatever their gaps.
    putSlot(&fx.tbsf[2], kb, line({1, 1, 0.5}, {1, 0, 0.5}));
    fx.surfflags[2] = 0;
    ASSERT_EQ(superBindTrimSurface(topo, subOf(0.01, 1.0), fx.surfflags, &fx.tbsf), 0);
    EXPECT_EQ(countOf(log(), "<**gap_distance=>"), 0);
}

TEST_F(BindOne, BoundSquaresReadBackAsValidFaces) {
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    BrepModel topo = topoTwoSquares();
    CadFixture fx = cadTwoSquares(false);
    const int kb = slotOf(fx.tbsf[2], kP1, kP0);
    // Face 2's curve bends 0.2 into its face: longer, so it takes face 1's straight shape.
    putSlot(&fx.tbsf[2], kb, cubic({{1, 1, 0}, {1, 0.75, 0.2}, {1, 0.25, 0.2}, {1, 0, 0}}));
    ASSERT_EQ(superBindTrimSurface(topo, subOf(0.01, 1.0), fx.surfflags, &fx.tbsf), 0);
    const Bcv& b = fx.tbsf[2].outer.tbcv[static_cast<size_t>(kb)].bcv;
    for (int i = 0; i < b.ncp; i++) EXPECT_NEAR(cpAt(b, i)[2], 0.0, 1e-12) << i;
    // Every loop interval lies within its curve's knots (the exporter writes them as V0, V1).
    for (int s = 1; s <= 2; s++) {
        for (const LoopCurve& lc : fx.tbsf[static_cast<size_t>(s)].outer.tbcv) {
            EXPECT_GE(lc.para[0], lc.bcv.brk[0]);
            EXPECT_LE(lc.para[1], lc.bcv.brk[static_cast<size_t>(lc.bcv.nsgm)]);
        }
    }
    Genprm prm;
    prm.outfolder = dir().file("out");
    prm.igesfile = dir().file("squares.iges");
    std::vector<SurfaceAttribute> attr(fx.surfflags.size());
    ASSERT_EQ(MainIgesExporter(2, 0, 1, prm, fx.numsurf, fx.surfflags, attr, fx.tbsf), 0);
    OcctReport rep;
    ASSERT_TRUE(occtCheckFile(prm.igesfile, "iges", &rep));
    ASSERT_TRUE(rep.loaded) << rep.output;
    EXPECT_TRUE(rep.valid) << rep.output;
    EXPECT_EQ(rep.faces, 2) << rep.output;
    EXPECT_EQ(rep.freeEdges, 6) << rep.output;
}
