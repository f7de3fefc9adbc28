// Model checks and quality measures: the geometric and topological checks on hand-made bound
// models with one fault each, the quality rate against hand-computed control-net radii, the
// loop measure on loops lifted off their planes by a known distance, and loop closure.
#include "brep/modelcheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/brep/bind_support.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/topo_fixtures.h"

using bindtest::lastInt;
using bindtest::realArrayText;
using trimtest::countOf;
using trimtest::labelOf;

namespace {

const double kTol[2] = {0.01, 0.0038053};

std::vector<int> flaggedOf(const std::vector<unsigned char>& flags) {
    std::vector<int> out;
    for (size_t i = 1; i < flags.size(); i++)
        if (flags[i] != 0) out.push_back(static_cast<int>(i));
    return out;
}

class ModelCheck : public bindtest::BindTraceTest {};

// Two unit squares sharing line 2 (nodes 2 -> 3). Face 1 runs 1-2-3-4 over lines 1 to 4; face
// 2 runs 3-2-5-6 over line 2 (against it) and lines 5, 6, 7. Every other line has one bound.
struct GeomCase {
    const char* name;
    std::function<void(ModelData*)> edit;
    std::vector<int> errsurf, errline, errnode;
    const char* label;  // a label expected in the log ...
    int count;          // ... this many times
};

TEST_F(ModelCheck, GeometricCheckFlagsWhatIsMissing) {
    const std::vector<GeomCase> cases = {
        {"sound model, lines of one bound", [](ModelData*) {}, {}, {}, {}, "lost_blop=", 0},
        {"empty outer list",
         [](ModelData* m) { m->faceblop[1] = FaceBlop{}; },
         {1},
         {},
         {},
         "lost_blop=",
         1},
        {"line out of the model",
         [](ModelData* m) { m->lineflag[2] = 0; },
         {1, 2},
         {2},
         {},
         "lost_newflg=",
         2},
        {"line without curve",
         [](ModelData* m) { cagdFreBcv(&m->linecurve[3]); },
         {1},
         {3},
         {},
         "lost_newcurve=",
         1},
        {"node without point",
         [](ModelData* m) { m->nodeflag[4] = 0; },
         {1},
         {3, 4},
         {4},
         "lost_nodflg=",
         1},
        {"partner out of the model",
         [](ModelData* m) { m->surfflag[2] = 0; },
         {1},
         {},
         {},
         "lost_ksurf=",
         1},
        {"line without bound",
         [](ModelData* m) { m->lineuse[5] = 0; },
         {},
         {5},
         {},
         "lost_lineid=",
         1},
        {"line without start node",
         [](ModelData* m) { m->linenode[2 * 6] = 0; },
         {},
         {6},
         {},
         "lost_snode=",
         1},
    };
    for (const GeomCase& c : cases) {
        CadFixture fx = cadTwoSquares(false);
        c.edit(&fx.model);
        const size_t before = log().size();
        ModelInfo info;
        int nerr = -1;
        EXPECT_EQ(srfit3EvalGeomModelData(fx.model, &info, &nerr), 0) << c.name;
        const std::string text = log().substr(before);
        EXPECT_EQ(flaggedOf(info.errsurf), c.errsurf) << c.name;
        EXPECT_EQ(flaggedOf(info.errline), c.errline) << c.name;
        EXPECT_EQ(flaggedOf(info.errnode), c.errnode) << c.name;
        EXPECT_EQ(flaggedOf(info.errbound), std::vector<int>{}) << c.name;
        EXPECT_EQ(countOf(text, labelOf(c.label)), c.count) << c.name;
        EXPECT_EQ(nerr, static_cast<int>(c.errsurf.size() + c.errline.size() + c.errnode.size()))
            << c.name;
        EXPECT_EQ(lastInt(text, "errnum="), nerr) << c.name;
    }
}

TEST_F(ModelCheck, EmptyOuterListGivesOneLineAndNoOtherTest) {
    CadFixture fx = cadUnitSquare(true, false);
    fx.model.faceblop[1].count = 0;  // the inner list stays, but is not looked at
    ModelInfo info;
    int nerr = 0;
    srfit3EvalGeomModelData(fx.model, &info, &nerr);
    EXPECT_EQ(countOf(log(), labelOf("lost_blop=")), 1);
    EXPECT_EQ(countOf(log(), labelOf("isurf=")), 0);
    EXPECT_EQ(nerr, 1);
}

TEST_F(ModelCheck, TopologicalCheckFollowsTheLineEnds) {
    const std::vector<GeomCase> cases = {
        {"sound model", [](ModelData*) {}, {}, {}, {}, "errsurf=", 0},
        // The third entry runs the wrong way round its line: it starts at node 4, not at node 3
        // where the second entry ends. Everything it names exists.
        {"broken chain",
         [](ModelData* m) { m->faceblop[1].sign[2] = -1; },
         {1},
         {},
         {},
         "errsurf=",
         1},
        {"line out of the model",
         [](ModelData* m) { m->lineflag[2] = 0; },
         {1, 2},
         {2},
         {},
         "errline=",
         1},
        {"node without point",
         [](ModelData* m) { m->nodeflag[5] = 0; },
         {2},
         {},
         {5},
         "errnode=",
         1},
    };
    for (const GeomCase& c : cases) {
        CadFixture fx = cadTwoSquares(false);
        c.edit(&fx.model);
        const size_t before = log().size();
        ModelInfo info;
        int nerr = -1;
        EXPECT_EQ(srfit3EvalTopoModelData(fx.model, &info, &nerr), 0) << c.name;
        const std::string text = log().substr(before);
        EXPECT_EQ(flaggedOf(info.errsurf), c.errsurf) << c.name;
        EXPECT_EQ(flaggedOf(info.errline), c.errline) << c.name;
        EXPECT_EQ(flaggedOf(info.errnode), c.errnode) << c.name;
        EXPECT_EQ(countOf(text, labelOf(c.label)), c.count) << c.name;
        EXPECT_EQ(nerr, static_cast<int>(c.errsurf.size() + c.errline.size() + c.errnode.size()))
            << c.name;
        // The broken chain exists in full: the geometric check finds nothing.
        if (std::string(c.name) == "broken chain") {
            int ngeom = -1;
            srfit3EvalGeomModelData(fx.model, &info, &ngeom);
            EXPECT_EQ(ngeom, 0);
        }
    }
}

TEST_F(ModelCheck, QualityRateIsLoopReachOverNetRadius) {
    // The unit square's loop (corners (0,0)..(1,1)) on the plane x = s u, y = s v: net centroid
    // (s/2, s/2), radius s / sqrt(2); the farthest loop point is the corner farthest from it.
    struct Case {
        double s;
        double qrate;
    };
    const double r2 = std::sqrt(2.0);
    const std::vector<Case> cases = {
        {1.0, 1.0},
        {2.0, 1.0},
        {0.5, (0.75 * r2) / (0.25 * r2)},
        {1e-6 * r2, 0.0},  // radius 1e-6: too small to rate
    };
    for (const Case& c : cases) {
        CadFixture fx = cadUnitSquare(true, false);
        const double o[3] = {0, 0, 0}, du[3] = {c.s, 0, 0}, dv[3] = {0, c.s, 0};
        fx.tbsf[1].bsf = topoPlane(o, du, dv);
        GeomInfoData geom;
        EXPECT_EQ(srfit3EvalGeomData(1, fx.surfflags, fx.tbsf, 2, kTol, &geom), 0);
        ASSERT_EQ(geom.qrate.size(), 2u);
        EXPECT_NEAR(geom.qrate[1], c.qrate, 1e-12) << c.s;
        EXPECT_EQ(geom.qrate[0], 0.0);
    }
}

// Moves every control point of the loop's curves by d.
void shiftLoop(Blop* b, const double d[3]) {
    for (LoopCurve& lc : b->tbcv)
        for (int p = 0; p < lc.bcv.ncp; p++)
            for (int k = 0; k < 3; k++) lc.bcv.cp[3 * p + k] += d[k];
}

TEST_F(ModelCheck, LoopMeasureAndSortedLargestError) {
    CadFixture fx = cadCube(false);
    // Surface 1: its loop lifted 0.1 off its plane; surface 2: three curves, fewer than the
    // minimum of four; surfaces 5 and 6 not flagged; 3 and 4 exact.
    const Bsf& s1 = fx.tbsf[1].bsf;
    double n[3] = {0, 0, 0};
    {
        const double* p00 = &s1.cp[0];
        const double* p10 = &s1.cp[3];
        const double* p01 = &s1.cp[6];
        const double a[3] = {p10[0] - p00[0], p10[1] - p00[1], p10[2] - p00[2]};
        const double b[3] = {p01[0] - p00[0], p01[1] - p00[1], p01[2] - p00[2]};
        n[0] = 0.1 * (a[1] * b[2] - a[2] * b[1]);
        n[1] = 0.1 * (a[2] * b[0] - a[0] * b[2]);
        n[2] = 0.1 * (a[0] * b[1] - a[1] * b[0]);
    }
    shiftLoop(&fx.tbsf[1].outer, n);
    fx.tbsf[2].outer.n3d = 3;
    fx.tbsf[2].outer.tbcv.resize(3);
    fx.surfflags[5] = fx.surfflags[6] = 0;
    GeomInfoData geom;
    EXPECT_EQ(srfit3EvalGeomData(6, fx.surfflags, fx.tbsf, 4, kTol, &geom), 0);
    EXPECT_NEAR(geom.avebperr[1], 0.1, 1e-9);
    EXPECT_NEAR(geom.maxbperr[1], 0.1, 1e-9);
    EXPECT_EQ(geom.avebperr[2], 0.0);
    EXPECT_EQ(geom.maxbperr[2], 0.0);
    EXPECT_LT(geom.maxbperr[3], 1e-9);
    EXPECT_EQ(geom.maxbperr[5], 0.0);
    EXPECT_NE(log().find(realArrayText("sorted_maxbperr=", {0, 0, 0, 0, 0, 0, 0.1})),
              std::string::npos)
        << log();
    EXPECT_EQ(countOf(log(), labelOf("isurf=")), 4);  // flagged surfaces only
    EXPECT_EQ(countOf(log(), labelOf("bpxerror=")), 3);
}

TEST_F(ModelCheck, OpenLoopIsReportedAndStillMeasured) {
    CadFixture fx = cadUnitSquare(false, false);
    // The first curve moved 2 mintol along the plane: two junctions open.
    const double d[3] = {0.02, 0, 0};
    Bcv& c = fx.tbsf[1].outer.tbcv[0].bcv;
    for (int p = 0; p < c.ncp; p++)
        for (int k = 0; k < 3; k++) c.cp[3 * p + k] += d[k];
    GeomInfoData geom;
    srfit3EvalGeomData(1, fx.surfflags, fx.tbsf, 2, kTol, &geom);
    EXPECT_EQ(countOf(log(), labelOf("openflg=")), 1);
    EXPECT_EQ(countOf(log(), labelOf("bpxerror=")), 1);
    EXPECT_LT(geom.maxbperr[1], 1e-9);
}

TEST_F(ModelCheck, LoopClosureGaps) {
    struct Case {
        double gap;  // the first curve's start moved along x by this much
        int open;
    };
    for (const Case& c : std::vector<Case>{{0.0, 0}, {0.005, 0}, {0.02, 1}}) {
        CadFixture fx = cadUnitSquare(false, false);
        std::vector<Bcv> curves;
        for (const LoopCurve& lc : fx.tbsf[1].outer.tbcv) curves.push_back(lc.bcv);
        curves[0].cp[0] -= c.gap;
        int open = -1;
        double gap = -1.0;
        EXPECT_EQ(srfit3CheckCloseBlop2(4, curves.data(), kTol, &open, &gap), 0);
        EXPECT_EQ(open, c.open) << c.gap;
        EXPECT_NEAR(gap, c.gap, 1e-15) << c.gap;
    }
    int open = -1;
    double gap = -1.0;
    srfit3CheckCloseBlop2(0, nullptr, kTol, &open, &gap);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(gap, 0.0);
}

}  // namespace
