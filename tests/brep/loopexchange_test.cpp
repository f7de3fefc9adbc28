// Loop exchange: loops rebuilt from the model's line curves (flipped against their lines), the
// closing of open junctions, the transposed base adopted by the model, dropped inner loops, the
// kept record on a failure, the list copy, and the parameter-space bounds.
#include "brep/loopexchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bspline/knots.h"
#include "tests/brep/bind_support.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/topo_fixtures.h"

using trimtest::countOf;
using trimtest::labelOf;

namespace {

const double kTol[2] = {0.01, 0.0038053};

class LoopExchange : public bindtest::BindTraceTest {};

int exchange(CadFixture* fx) {
    return srfit3BrepExchangeTrimSurface5(fx->model, 2, 0.01, kTol, &fx->tbsf);
}

// The control points of c in reverse order.
std::vector<double> reversedPoints(const Bcv& c) {
    std::vector<double> out;
    for (int p = c.ncp - 1; p >= 0; p--)
        for (int k = 0; k < 3; k++) out.push_back(c.cp[3 * p + k]);
    return out;
}

template <typename List>
void expectAttributes(const Blop& b, const List& l, const std::string& what) {
    EXPECT_EQ(b.n3d, l.count) << what;
    EXPECT_EQ(b.sense, l.sign) << what;
    EXPECT_EQ(b.line, l.line) << what;
    EXPECT_EQ(b.node, l.snode) << what;
    EXPECT_EQ(b.bound, l.bound) << what;
    EXPECT_EQ(b.partner, l.ksurf) << what;
}

TEST_F(LoopExchange, LoopsFollowTheLineCurves) {
    CadFixture fx = cadTwoSquares(false);
    // A bent line curve on the shared line 2: both loops must take it, one turned round.
    fx.model.linecurve[2].cp[4] += 0.2;
    ASSERT_EQ(exchange(&fx), 0);
    EXPECT_EQ(countOf(log(), labelOf("openflg=")), 0);
    const Bcv& line = fx.model.linecurve[2];
    // Face 1 runs along line 2 at position 1, face 2 against it at position 0.
    EXPECT_EQ(fx.tbsf[1].outer.tbcv[1].bcv.cp, line.cp);
    EXPECT_EQ(fx.tbsf[2].outer.tbcv[0].bcv.cp, reversedPoints(line));
    for (int i = 1; i <= 2; i++)
        expectAttributes(fx.tbsf[i].outer, fx.model.faceblop[i], "surface " + std::to_string(i));
}

TEST_F(LoopExchange, OneWideJunctionMovesOnlyItsTwoCurves) {
    CadFixture fx = cadUnitSquare(false, false);
    std::vector<Bcv> curves;
    for (const LoopCurve& lc : fx.tbsf[1].outer.tbcv) curves.push_back(lc.bcv);
    const std::vector<Bcv> before = curves;
    // The junction between curve 0 and curve 1 (at (1,0,0)) opened by 0.05 > 2 mintol: curve
    // 1's start moved, its end left where curve 2 starts.
    curves[1].cp[0] += 0.05;
    const std::vector<Bcv> moved = curves;
    ASSERT_EQ(srfit3SetCloseBlop2(4, curves.data(), kTol), 0);
    const double j[3] = {1.025, 0, 0};
    EXPECT_NE(curves[0].cp, before[0].cp);
    EXPECT_NE(curves[1].cp, moved[1].cp);
    EXPECT_EQ(curves[2].cp, moved[2].cp);
    EXPECT_EQ(curves[3].cp, moved[3].cp);
    const Bcv& a = curves[0];
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(a.cp[3 * (a.ncp - 1) + k], j[k], 1e-12);
        EXPECT_NEAR(curves[1].cp[k], j[k], 1e-12);
        EXPECT_EQ(a.cp[k], before[0].cp[k]);  // the closed end stays
    }
    // An empty curve refuses the loop and changes nothing.
    std::vector<Bcv> withEmpty = moved;
    withEmpty[2] = Bcv{};
    EXPECT_EQ(srfit3SetCloseBlop2(4, withEmpty.data(), kTol), 1);
    EXPECT_EQ(withEmpty[0].cp, moved[0].cp);
}

TEST_F(LoopExchange, OpenLoopIsClosedOnExchange) {
    CadFixture fx = cadUnitSquare(false, false);
    // Line 2 (from (1,0,0) to (1,1,0)) shifted by 0.05 along x: both its junctions open.
    Bcv& c = fx.model.linecurve[2];
    for (int p = 0; p < c.ncp; p++) c.cp[3 * p] += 0.05;
    ASSERT_EQ(exchange(&fx), 0);
    EXPECT_EQ(countOf(log(), labelOf("openflg=")), 1);
    EXPECT_EQ(countOf(log(), labelOf("maxlen=")), 1);
    const Blop& b = fx.tbsf[1].outer;
    ASSERT_EQ(b.n3d, 4);
    for (int j = 0; j < 4; j++) {
        const Bcv& p = b.tbcv[j].bcv;
        const Bcv& q = b.tbcv[(j + 1) % 4].bcv;
        for (int k = 0; k < 3; k++) EXPECT_EQ(p.cp[3 * (p.ncp - 1) + k], q.cp[k]);
    }
    EXPECT_EQ(b.tbcv[3].bcv.cp, fx.model.linecurve[4].cp);  // far from the gap: unchanged
}

TEST_F(LoopExchange, ClockwiseLoopTransposesTheBaseAndTheModelAdoptsIt) {
    CadFixture fx = cadUnitSquare(false, false);
    const Bsf ccw = fx.model.surface[1];
    // The same plane with u and v exchanged: the square's loop now runs clockwise in (u, v).
    const double o[3] = {0, 0, 0}, du[3] = {0, 1, 0}, dv[3] = {1, 0, 0};
    fx.model.surface[1] = topoPlane(o, du, dv);
    ASSERT_EQ(exchange(&fx), 0);
    EXPECT_EQ(fx.tbsf[1].bsf.cp, ccw.cp);
    EXPECT_EQ(fx.model.surface[1].cp, fx.tbsf[1].bsf.cp);
    EXPECT_EQ(fx.model.surface[1].knotu, fx.tbsf[1].bsf.knotu);
}

TEST_F(LoopExchange, DroppedInnerLoopKeepsZeroArrays) {
    CadModelPlan plan;
    plan.nodes = {{0, 0, 0},       {3, 0, 0},       {3, 1, 0},       {0, 1, 0},
                  {0.25, 0.25, 0}, {0.75, 0.25, 0}, {0.75, 0.75, 0}, {0.25, 0.75, 0},
                  {2.25, 0.25, 0}, {2.75, 0.25, 0}, {2.75, 0.75, 0}, {2.25, 0.75, 0}};
    cadAddPlanarFace(&plan, {1, 2, 3, 4}, {{5, 8, 7, 6}, {9, 12, 11, 10}}, 1);
    plan.shellpattern = {-1};
    CadFixture fx = cadBuildFixture(plan, false);
    ASSERT_EQ(fx.tbsf[1].ninner, 2);
    // The first hole's lines lose their curves: that inner loop cannot be built.
    for (int l : fx.model.faceblop[1].inner[0].line) cagdFreBcv(&fx.model.linecurve[l]);
    const std::vector<int> keptLines = fx.model.faceblop[1].inner[1].line;
    ASSERT_EQ(exchange(&fx), 0);
    const TrimSurface& t = fx.tbsf[1];
    ASSERT_EQ(t.ninner, 1);
    expectAttributes(t.outer, fx.model.faceblop[1], "outer");
    EXPECT_EQ(t.inner[0].n3d, 4);
    EXPECT_EQ(t.inner[0].line, std::vector<int>(4, 0));
    EXPECT_EQ(t.inner[0].sense, std::vector<int>(4, 0));
    EXPECT_EQ(t.inner[0].bound, std::vector<int>(4, 0));
    // The kept loop is the second hole: its first curve is the first line curve of its list.
    EXPECT_EQ(t.inner[0].tbcv[0].bcv.cp[0], fx.model.linecurve[keptLines[0]].cp[0]);
}

TEST_F(LoopExchange, SurfaceThatCannotBeRebuiltKeepsItsRecord) {
    CadFixture fx = cadTwoSquares(false);
    const TrimSurface old = fx.tbsf[1];
    // Every line of surface 1 without a curve: its outer loop cannot be built.
    for (int l : fx.model.faceblop[1].line) cagdFreBcv(&fx.model.linecurve[l]);
    // Surface 2's base cannot be copied: the construction fails, its old record stays.
    const TrimSurface old2 = fx.tbsf[2];
    fx.model.surface[2] = Bsf{};
    ASSERT_EQ(exchange(&fx), 0);
    EXPECT_EQ(fx.tbsf[1].outer.n3d, old.outer.n3d);
    EXPECT_EQ(fx.tbsf[1].outer.tbcv[0].bcv.cp, old.outer.tbcv[0].bcv.cp);
    EXPECT_EQ(fx.tbsf[1].bsf.cp, old.bsf.cp);
    EXPECT_EQ(fx.tbsf[2].bsf.cp, old2.bsf.cp);
    EXPECT_EQ(fx.tbsf[2].outer.n3d, 4);
    EXPECT_EQ(countOf(log(), labelOf("keep_surface=")), 2);
}

TEST_F(LoopExchange, CopyFaceBlopSkipsInnerListsThatDoNotMatch) {
    CadFixture fx = cadUnitSquare(true, false);
    TrimSurface t = fx.tbsf[1];
    // Two inner loops on the surface, three inner lists in the model.
    t.inner.push_back(t.inner[0]);
    t.ninner = 2;
    for (Blop* b : {&t.outer, &t.inner[0], &t.inner[1]}) {
        b->sense.assign(4, 0);
        b->line.assign(4, 0);
        b->node.assign(4, 0);
        b->bound.assign(4, 0);
        b->partner.assign(4, 0);
    }
    FaceBlop fb = fx.model.faceblop[1];
    fb.inner.push_back(fb.inner[0]);
    fb.inner.push_back(fb.inner[0]);
    fb.ninner = 3;
    EXPECT_EQ(srfit3CopyFaceBlop(fb, fx.model, &t), 0);
    expectAttributes(t.outer, fb, "outer");
    EXPECT_EQ(t.inner[0].line, std::vector<int>(4, 0));
    EXPECT_EQ(t.inner[1].line, std::vector<int>(4, 0));
}

TEST_F(LoopExchange, ParameterSpaceCurvesGoToTheirBounds) {
    const CadFixture ref = cadUnitSquare(true, true);
    struct Case {
        const char* name;
        int edit;  // 0 none, 1 one parameter-space curve fewer, 2 a bound 0, 3 a bound too large
        int outerWritten;
    };
    const std::vector<Case> cases = {{"matching loops", 0, 1},
                                     {"fewer uv curves", 1, 0},
                                     {"bound 0", 2, 0},
                                     {"bound beyond", 3, 0}};
    for (const Case& c : cases) {
        CadFixture fx = cadUnitSquare(true, true);
        ModelData& m = fx.model;
        for (int b = 0; b <= m.numbound; b++) {
            m.boundflag[b] = 0;
            m.boundsurf[b] = m.boundline[b] = 0;
            cagdFreBcv(&m.boundcurve[b]);
        }
        Blop& outer = fx.tbsf[1].outer;
        if (c.edit == 1) outer.nuv = 3;
        if (c.edit == 2) outer.bound[1] = 0;
        if (c.edit == 3) outer.bound[1] = m.numbound + 1;
        const size_t before = log().size();
        EXPECT_EQ(srfit3Set2dBlopModel(1, fx.surfflags, fx.tbsf, &m), 0);
        const std::string text = log().substr(before);
        EXPECT_EQ(countOf(text, labelOf("skip_uvloop=")), c.outerWritten ? 0 : 1) << c.name;
        EXPECT_EQ(m.boundflag[0], 0) << c.name;
        EXPECT_EQ(m.boundcurve[0].m, 0) << c.name;
        for (int j = 0; j < 4; j++) {
            const int b = ref.tbsf[1].outer.bound[j];
            EXPECT_EQ(m.boundflag[b], c.outerWritten) << c.name;
            if (c.outerWritten) {
                EXPECT_EQ(m.boundsurf[b], 1);
                EXPECT_EQ(m.boundline[b], ref.tbsf[1].outer.line[j]);
                EXPECT_EQ(m.boundcurve[b].cp, ref.model.boundcurve[b].cp);
            }
        }
        // The inner loop is written in every case.
        for (int j = 0; j < 4; j++) {
            const int b = ref.tbsf[1].inner[0].bound[j];
            EXPECT_EQ(m.boundflag[b], 1) << c.name;
            EXPECT_EQ(m.boundcurve[b].cp, ref.model.boundcurve[b].cp) << c.name;
        }
    }
    // Loops without parameter-space curves write nothing.
    CadFixture fx = cadUnitSquare(true, false);
    for (int b = 0; b <= fx.model.numbound; b++) fx.model.boundflag[b] = 0;
    srfit3Set2dBlopModel(1, fx.surfflags, fx.tbsf, &fx.model);
    EXPECT_EQ(fx.model.boundflag, std::vector<unsigned char>(fx.model.boundflag.size(), 0));
}

}  // namespace
