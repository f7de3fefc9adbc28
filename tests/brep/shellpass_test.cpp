// The shell pass: deleted lines, lines still without a curve, the gap rate, the early stop on a
// shell model with errors, and a box whose split top front edge lost its short line in a later
// loop repair, repaired and exported again (read back by an independent reader).
#include "brep/shellpass.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brep/bind5.h"
#include "bspline/linecurve.h"
#include "export/iges/exporter.h"
#include "export/step/exporter.h"
#include "runtime/genprm.h"
#include "tests/brep/bind_fixtures.h"
#include "tests/brep/bind_support.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/oracle.h"
#include "tests/support/topo_fixtures.h"

using bindtest::lastInt;
using trimtest::countOf;
using trimtest::intLine;

namespace {

GenParam genParams() {
    GenParam g;
    g.mintol = 0.01;
    g.minang = 0.0038053;
    g.minicrv = 0.2;
    g.minicrv2 = 0.1;
    g.minnumcrv = 2;
    return g;
}

SubParam subParams() {
    SubParam s;
    s.joinlevel = 1;
    s.jointol = 0.01;
    s.unitlen = 1.0;
    s.bindlevel = 6;
    s.extrashell = 2;
    s.shellrate = 1.1;
    return s;
}

// A region topology with the trimmed surfaces of the same plan, bound at level 5.
struct Bound {
    BrepModel topo;
    CadFixture fx;
    ModelData model;
};

void bind(Bound* b) {
    ASSERT_EQ(srfit3AlcModelData(b->topo, b->fx.numsurf, b->fx.surfflags, b->fx.tbsf, &b->model),
              0);
    ASSERT_EQ(superBrepTrimSurface5(b->topo, genParams(), subParams(), b->fx.numsurf,
                                    b->fx.surfflags, &b->fx.tbsf, &b->model),
              0);
}

// A planar face over the rectangle with corner nodes c0, c1 (u) and c3 (v), trimmed by the
// straight lines between consecutive nodes of loop (counter-clockwise seen from outside).
void addFace(CadModelPlan* plan, const std::vector<int>& loop, int c0, int c1, int c3) {
    const auto& p0 = plan->nodes[c0 - 1];
    double du[3], dv[3];
    for (int k = 0; k < 3; k++) {
        du[k] = plan->nodes[c1 - 1][k] - p0[k];
        dv[k] = plan->nodes[c3 - 1][k] - p0[k];
    }
    CadFace face;
    face.surface = topoPlane(p0.data(), du, dv);
    std::vector<CadUse> uses;
    for (size_t k = 0; k < loop.size(); k++) {
        CadUse use;
        use.line = cadFindOrAddLine(plan, loop[k], loop[(k + 1) % loop.size()], &use.sign);
        const auto& p = plan->nodes[loop[k] - 1];
        double uu = 0, vv = 0, lu = 0, lv = 0;
        for (int k2 = 0; k2 < 3; k2++) {
            uu += (p[k2] - p0[k2]) * du[k2];
            vv += (p[k2] - p0[k2]) * dv[k2];
            lu += du[k2] * du[k2];
            lv += dv[k2] * dv[k2];
        }
        use.u = uu / lu;
        use.v = vv / lv;
        uses.push_back(use);
    }
    face.loops.push_back(uses);
    plan->faces.push_back(face);
}

// The box [0,2] x [0,1] x [0,1] (node 1 + i + 2j + 4k at corner (2i, j, k)) whose top front
// edge from node 5 (0,0,1) to node 6 (2,0,1) is split by node 9 at (0.5,0,1) into a line of
// 0.5 and one of 1.5. Faces: bottom, top, front (y = 0), back, left (x = 0), right.
CadModelPlan splitBoxPlan() {
    CadModelPlan plan;
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++) plan.nodes.push_back({2.0 * i, 1.0 * j, 1.0 * k});
    plan.nodes.push_back({0.5, 0.0, 1.0});
    addFace(&plan, {1, 3, 4, 2}, 1, 3, 2);
    addFace(&plan, {5, 9, 6, 8, 7}, 5, 6, 7);
    addFace(&plan, {1, 2, 6, 9, 5}, 1, 2, 5);
    addFace(&plan, {3, 7, 8, 4}, 3, 7, 4);
    addFace(&plan, {1, 5, 7, 3}, 1, 5, 3);
    addFace(&plan, {2, 4, 8, 6}, 2, 4, 6);
    plan.shellpattern = {1};
    return plan;
}

// The number of the line between nodes a and b in the plan.
int lineOf(const CadModelPlan& plan, int a, int b) {
    for (size_t l = 0; l < plan.lines.size(); l++) {
        const CadLine& cl = plan.lines[l];
        if ((cl.snode == a && cl.enode == b) || (cl.snode == b && cl.enode == a))
            return static_cast<int>(l) + 1;
    }
    return 0;
}

// Removes the curve on line l from the outer loop of t, as a later loop repair does, and
// stretches the neighbour that ended or started on node `gone` onto point p.
void dropCurve(TrimSurface* t, int l, int gone, const double p[3]) {
    Blop& b = t->outer;
    cagdFreUVlop(t);
    int j = -1;
    for (int k = 0; k < b.n3d; k++)
        if (b.line[k] == l) j = k;
    ASSERT_GE(j, 0);
    cagdFreBcv(&b.tbcv[j].bcv);
    b.tbcv.erase(b.tbcv.begin() + j);
    for (std::vector<int>* a : {&b.sense, &b.line, &b.node, &b.bound, &b.partner})
        a->erase(a->begin() + j);
    b.n3d--;
    const int next = j % b.n3d, prev = (j + b.n3d - 1) % b.n3d;
    if (b.node[next] == gone) {
        Bcv& c = b.tbcv[next].bcv;
        const double e[3] = {c.cp[3 * (c.ncp - 1)], c.cp[3 * (c.ncp - 1) + 1],
                             c.cp[3 * (c.ncp - 1) + 2]};
        ASSERT_EQ(cagd2SimilarBcv2(p, e, &c), 0);
    } else {
        Bcv& c = b.tbcv[prev].bcv;
        const double st[3] = {c.cp[0], c.cp[1], c.cp[2]};
        ASSERT_EQ(cagd2SimilarBcv2(st, p, &c), 0);
    }
}

// The split box bound at level 5, then its short line removed from both loops.
struct SplitBox {
    CadModelPlan plan;
    Bound b;
    int shortline = 0;
};

void makeSplitBox(SplitBox* s) {
    s->plan = splitBoxPlan();
    s->b.topo = topoModelFromPlan(s->plan);
    s->b.fx = cadBuildFixture(s->plan, false);
    bind(&s->b);
    s->shortline = lineOf(s->plan, 5, 9);
    ASSERT_GT(s->shortline, 0);
    const double p5[3] = {0, 0, 1};
    for (int i : {2, 3}) dropCurve(&s->b.fx.tbsf[i], s->shortline, 9, p5);
}

int flagged(const std::vector<unsigned char>& f) {
    int n = 0;
    for (size_t i = 1; i < f.size(); i++) n += f[i] != 0;
    return n;
}

class ShellPass : public bindtest::BindTraceTest {
  protected:
    void SetUp() override {
        BindTraceTest::SetUp();
        for (int id : {30101, 28337, 30150}) traceOn(id);
    }
};

TEST_F(ShellPass, LoopsCarryingEveryLineDeleteNone) {
    Bound b{topoCube(), cadCube(false), {}};
    bind(&b);
    std::vector<int> del;
    ASSERT_EQ(srfit3ExtraDeletedBoundCurve(b.model, 6, b.fx.surfflags, b.fx.tbsf, 12, &del), 0);
    EXPECT_EQ(del, std::vector<int>(13, 0));
    // A surface not flagged in the run no longer clears the lines of its loops: its lines that
    // no other loop carries stay marked; here every line has a second face.
    std::vector<unsigned char> flags = b.fx.surfflags;
    flags[1] = 0;
    ASSERT_EQ(srfit3ExtraDeletedBoundCurve(b.model, 6, flags, b.fx.tbsf, 12, &del), 0);
    EXPECT_EQ(del, std::vector<int>(13, 0));

    ModelData shell;
    ShellData sd;
    SysParam sys;
    ASSERT_EQ(superMainShellGenerator(b.model, sys, genParams(), subParams(), 6, b.fx.surfflags,
                                      &b.fx.tbsf, &shell, &sd),
              0);
    const std::string lg = log();
    EXPECT_NE(lg.find(intLine("*numxline=", 0)), std::string::npos);
    EXPECT_EQ(flagged(shell.lineflag), 12);
    EXPECT_EQ(sd.geomlevel, 1);
    EXPECT_EQ(sd.topolevel, 1);
    EXPECT_EQ(sd.numshell, 1);
    // With sys.uvflg 0 the model's bound tables stay empty.
    EXPECT_EQ(flagged(shell.boundflag), 0);
    srfit3FreShellData(&sd);
    srfit3FreModelData(&shell);
    srfit3FreModelData(&b.model);
}

TEST_F(ShellPass, DeletedLineIsTheOneNoLoopCarries) {
    SplitBox s;
    makeSplitBox(&s);
    std::vector<int> del;
    ASSERT_EQ(srfit3ExtraDeletedBoundCurve(s.b.model, 6, s.b.fx.surfflags, s.b.fx.tbsf,
                                           s.b.model.numline, &del),
              0);
    std::vector<int> want(s.b.model.numline + 1, 0);
    want[s.shortline] = 1;
    EXPECT_EQ(del, want);
    srfit3FreModelData(&s.b.model);
}

TEST_F(ShellPass, GapRate) {
    struct Case {
        std::string name;
        std::vector<double> beforeAve, afterAve, beforeMax, afterMax;
        std::vector<unsigned char> flags;
        double rate;
    };
    const std::vector<Case> cases = {
        {"mean doubles",
         {0, 0.01, 0.02},
         {0, 0.02, 0.04},
         {0, 0.1, 0.1},
         {0, 0.1, 0.1},
         {0, 1, 1},
         2.0},
        // c = 1: only surface 4 (largest "after" maxbperr) decides: 0.4 / 0.1.
        {"4 surfaces, c = 1",
         {0, 0, 0, 0, 0},
         {0, 1, 1, 1, 1},
         {0, 0.3, 0.3, 0.3, 0.1},
         {0, 0.1, 0.2, 0.3, 0.4},
         {0, 1, 1, 1, 1},
         4.0},
        // c = 3: surfaces 8, 9, 10: (0.8 + 0.9 + 1.0) / (0.2 + 0.3 + 0.4) = 3.
        {"10 surfaces, c = 3",
         std::vector<double>(11, 0.0),
         std::vector<double>(11, 0.0),
         {0, 9, 9, 9, 9, 9, 9, 9, 0.2, 0.3, 0.4},
         {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0},
         std::vector<unsigned char>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         3.0},
        {"before mean at most 1e-5",
         {0, 1e-5, 1e-5},
         {0, 5, 5},
         {0, 0, 0},
         {0, 5, 5},
         {0, 1, 1},
         0.0},
        {"no flagged surface", {0, 0.01}, {0, 0.02}, {0, 0.01}, {0, 0.02}, {0, 0}, 0.0},
        // An unflagged surface counts in neither mean.
        {"unflagged left out", {0, 0.01, 5}, {0, 0.02, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 2.0},
    };
    for (const Case& c : cases) {
        traceReset();
        SetUp();
        GeomInfoData before, after;
        before.avebperr = c.beforeAve;
        before.maxbperr = c.beforeMax;
        after.avebperr = c.afterAve;
        after.maxbperr = c.afterMax;
        const int n = static_cast<int>(c.flags.size()) - 1;
        double rate = -1;
        // Tolerances 0: the rates of the measured errors as they are.
        ASSERT_EQ(srfit3EvalGapData(n, c.flags, before, after, 0.0, 0.0, &rate), 0);
        EXPECT_NEAR(rate, c.rate, 1e-12) << c.name;
        if (c.name == "mean doubles") {
            EXPECT_NE(log().find("meanrate="), std::string::npos);
            EXPECT_EQ(lastInt(log(), "numsf="), 2);
        }
    }
}

// Errors within tolerance are no gap. The trim refit leaves curves almost exactly on their
// surfaces (a "before" of a few micrometres); an exchange onto shared curves that stay within
// genpara.mintol (mean) and genpara.maxtol (largest) of the surfaces is no growth, while one
// that leaves them farther off is measured against the tolerance.
TEST_F(ShellPass, GapRateCountsErrorsWithinToleranceAsNoGap) {
    struct Case {
        std::string name;
        double beforeAve, afterAve, beforeMax, afterMax;
        double rate;
    };
    const double mintol = 0.01, maxtol = 0.1;
    const std::vector<Case> cases = {
        // Before the floors this gave max(0, 0.003 / 5.7e-5) = 52.6 and refused the model.
        {"both within tolerance", 1.8e-6, 2.4e-4, 5.7e-5, 0.003, 1.0},
        {"mean beyond mintol", 9e-4, 0.028, 0.027, 0.05, 2.8},
        {"largest beyond maxtol", 3e-4, 0.004, 0.012, 0.25, 2.5},
        {"both beyond", 0.02, 0.03, 0.2, 0.3, 1.5},
        {"errors shrink", 0.05, 0.02, 0.4, 0.2, 0.5},
    };
    for (const Case& c : cases) {
        GeomInfoData before, after;
        before.avebperr = {0, c.beforeAve, c.beforeAve};
        before.maxbperr = {0, c.beforeMax, c.beforeMax};
        after.avebperr = {0, c.afterAve, c.afterAve};
        after.maxbperr = {0, c.afterMax, c.afterMax};
        double rate = -1;
        ASSERT_EQ(srfit3EvalGapData(2, {0, 1, 1}, before, after, mintol, maxtol, &rate), 0);
        EXPECT_NEAR(rate, c.rate, 1e-9) << c.name;
    }
}

TEST_F(ShellPass, RepairGivesStraightLinesWithinRange) {
    struct Case {
        std::string name;
        double len;
        int sign;
        bool flag;  // lineflag before
        bool made;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"no flag, along", 1.0, 1, false, true, "lost_newflg="},
        {"no flag, against", 1.0, -1, false, true, "lost_newflg="},
        {"flag without curve", 1.0, 1, true, true, "lost_newcurve="},
        {"too far", 20.0, 1, true, false, "lost_newcurve="},
        {"too close", 0.001, 1, false, false, "lost_newflg="},
    };
    const double tol[2] = {0.01, 0.0038053};
    for (const Case& c : cases) {
        traceReset();
        SetUp();
        // One surface whose list runs line 1 from node 1 to node 2 and line 2 back.
        ModelData m;
        m.numsurf = 1;
        m.surfflag = {0, 1};
        m.faceblop.resize(2);
        m.surface.resize(2);
        FaceBlop& fb = m.faceblop[1];
        fb.count = 2;
        fb.line = {1, 2};
        fb.sign = {c.sign, 1};
        fb.snode = {c.sign > 0 ? 1 : 2, c.sign > 0 ? 2 : 1};
        fb.bound = {0, 0};
        fb.ksurf = {0, 0};
        m.numline = 2;
        m.lineflag = {0, static_cast<unsigned char>(c.flag), 1};
        m.linenode = {0, 0, 1, 2, 2, 1};
        m.lineuse = {0, 1, 1};
        m.linebound = {0, 0, 0, 0, 0, 0};
        m.linecurve.resize(3);
        const double a[3] = {0, 0, 0}, e[3] = {c.len, 0, 0};
        ASSERT_EQ(cagdCreLineBcv(e, a, &m.linecurve[2]), 0);
        m.numnode = 2;
        m.nodeflag = {0, 1, 1};
        m.nodepoint = {0, 0, 0, 0, 0, 0, c.len, 0, 0};
        ASSERT_EQ(superRepairShellTrimSurface(&m, tol), 0);
        const std::string lg = log();
        EXPECT_NE(lg.find(intLine(c.label, 1)), std::string::npos) << c.name;
        EXPECT_EQ(m.lineflag[1], (c.made || c.flag) ? 1 : 0) << c.name;
        const Bcv& l = m.linecurve[1];
        if (!c.made) {
            EXPECT_EQ(l.m, 0) << c.name;
            continue;
        }
        ASSERT_EQ(l.m, 3) << c.name;
        ASSERT_EQ(l.nsgm, 1) << c.name;
        // The line runs from the line's start node 1 to its end node 2 either way.
        EXPECT_NEAR(l.cp[0], 0.0, 1e-12) << c.name;
        EXPECT_NEAR(l.cp[3 * (l.ncp - 1)], c.len, 1e-12) << c.name;
        srfit3FreModelData(&m);
    }
}

TEST_F(ShellPass, ShellModelWithErrorsStopsBeforeTheExchange) {
    Bound b{topoCube(), cadCube(false), {}};
    bind(&b);
    // Line 1 keeps its place in the loops, but both its loop curves are lost, and its nodes lie
    // farther apart than 1000 mintol: no curve can be made for it.
    for (int i = 1; i <= 6; i++) {
        Blop& o = b.fx.tbsf[i].outer;
        for (int j = 0; j < o.n3d; j++)
            if (o.line[j] == 1) cagdFreBcv(&o.tbcv[j].bcv);
    }
    std::vector<std::vector<double>> before;
    for (int i = 1; i <= 6; i++) before.push_back(b.fx.tbsf[i].outer.tbcv[1].bcv.cp);
    GenParam gen = genParams();
    gen.mintol = 0.0001;
    ModelData shell;
    ShellData sd;
    SysParam sys;
    ASSERT_EQ(superMainShellGenerator(b.model, sys, gen, subParams(), 6, b.fx.surfflags, &b.fx.tbsf,
                                      &shell, &sd),
              0);
    const std::string lg = log();
    EXPECT_NE(lg.find(intLine("lost_newcurve=", 1)), std::string::npos);
    EXPECT_GT(lastInt(lg, "doc.errgeommodel="), 0);
    EXPECT_EQ(lg.find("before_model"), std::string::npos);
    EXPECT_EQ(sd.geomlevel, 0);
    EXPECT_EQ(sd.topolevel, 0);
    EXPECT_EQ(sd.numshell, 0);
    for (int i = 1; i <= 6; i++) EXPECT_EQ(b.fx.tbsf[i].outer.tbcv[1].bcv.cp, before[i - 1]) << i;
    srfit3FreModelData(&shell);
    srfit3FreModelData(&b.model);
}

TEST_F(ShellPass, GapRateAboveShellrateDropsTheGeometricLevel) {
    SplitBox s;
    makeSplitBox(&s);
    ModelData shell;
    ShellData sd;
    SysParam sys;
    SubParam sub = subParams();
    sub.shellrate = -1.0;  // any rate exceeds it
    ASSERT_EQ(superMainShellGenerator(s.b.model, sys, genParams(), sub, 6, s.b.fx.surfflags,
                                      &s.b.fx.tbsf, &shell, &sd),
              0);
    EXPECT_EQ(sd.geomlevel, 0);
    EXPECT_EQ(sd.topolevel, 1);
    EXPECT_EQ(sd.numshell, 1);  // the shells are still grouped
    srfit3FreShellData(&sd);
    srfit3FreModelData(&shell);
    srfit3FreModelData(&s.b.model);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The exports of a run: IGES (exchange log on) and STEP at the run's paths in dir.
struct Exports {
    Genprm prm;
    std::vector<SurfaceAttribute> attr = std::vector<SurfaceAttribute>(7);
};

int exportIges(const Exports& e, const CadFixture& fx) {
    return MainIgesExporter(2, 1, 1, e.prm, 6, fx.surfflags, e.attr, fx.tbsf);
}

int exportStep(const Exports& e, int uvflg, const CadFixture& fx, const ModelData& model,
               const ShellData& sd) {
    SysParam sys;
    sys.uvflg = uvflg;
    return superMainStepExporter(sys, subParams(), e.prm, 6, fx.surfflags, fx.tbsf, model, sd);
}

TEST_F(ShellPass, SplitBoxLosesItsShortLineAndIsOneSolidAgain) {
    SplitBox s;
    makeSplitBox(&s);
    Exports ex;
    ex.prm.outfolder = dir().file("box_output");
    ex.prm.igesfile = dir().file("box.iges");
    ex.prm.stepfile = dir().file("box.step");
    // The first export, before the pass: class 2 from a cleared ShellData.
    ShellData sd;
    ASSERT_EQ(exportIges(ex, s.b.fx), 0);
    ASSERT_EQ(exportStep(ex, 0, s.b.fx, s.b.model, sd), 0);
    EXPECT_EQ(lastInt(log(), "doc.appliedclass="), 2);
    const std::string firstIges = fileText(ex.prm.igesfile);

    ModelData shell;
    SysParam sys;
    sys.uvflg = 1;
    ASSERT_EQ(superMainShellGenerator(s.b.model, sys, genParams(), subParams(), 6, s.b.fx.surfflags,
                                      &s.b.fx.tbsf, &shell, &sd),
              0);
    const std::string lg = log();
    EXPECT_NE(lg.find(intLine("*numxline=", 1)), std::string::npos);
    EXPECT_NE(lg.find(intLine("*deleted_line=", s.shortline)), std::string::npos);
    EXPECT_EQ(lastInt(lg, "numgrp="), 1);
    EXPECT_EQ(flagged(shell.lineflag), 12);
    EXPECT_EQ(shell.lineflag[s.shortline], 0);
    EXPECT_EQ(flagged(shell.nodeflag), 8);
    EXPECT_EQ(shell.nodeflag[9], 0);
    EXPECT_EQ(sd.geomlevel, 1);
    EXPECT_EQ(sd.topolevel, 1);
    ASSERT_EQ(sd.numshell, 1);
    EXPECT_EQ(sd.pattern[1], 1);
    // The repaired box: every loop of four curves, every line from corner to corner.
    for (int i = 1; i <= 6; i++) EXPECT_EQ(s.b.fx.tbsf[i].outer.n3d, 4) << i;
    for (int l = 1; l <= shell.numline; l++) {
        if (shell.lineflag[l] == 0) continue;
        const Bcv& c = shell.linecurve[l];
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(c.cp[k], shell.nodepoint[3 * shell.linenode[2 * l] + k], 1e-9) << l;
            const double x = c.cp[k] / (k == 0 ? 2.0 : 1.0);
            EXPECT_TRUE(std::abs(x) < 1e-9 || std::abs(x - 1) < 1e-9) << l;
        }
    }
    // The parameter-space curves of the new loops went into the shell model's bounds.
    EXPECT_EQ(flagged(shell.boundflag), 24);

    // The second export, as the entry point makes it when geomlevel is above 0.
    ASSERT_EQ(exportIges(ex, s.b.fx), 0);
    EXPECT_NE(fileText(ex.prm.igesfile), firstIges);
    EXPECT_EQ(countOf(fileText(ex.prm.outfolder + "/exchange.log"), "//IgesExporter"), 2);
    const std::string why = occtUnavailableReason();
    for (int uvflg : {0, 1}) {
        ex.prm.stepfile = dir().file("box" + std::to_string(uvflg) + ".step");
        ASSERT_EQ(exportStep(ex, uvflg, s.b.fx, shell, sd), 0);
        EXPECT_EQ(lastInt(log(), "doc.appliedclass="), 6);
        const std::string text = fileText(ex.prm.stepfile);
        EXPECT_EQ(countOf(text, "EDGE_CURVE("), 12);
        EXPECT_EQ(countOf(text, "ORIENTED_EDGE("), 24);
        EXPECT_EQ(countOf(text, "PCURVE("), uvflg == 1 ? 24 : 0);
        if (!why.empty()) continue;
        OcctReport rep;
        ASSERT_TRUE(occtCheckFile(ex.prm.stepfile, "step", &rep));
        ASSERT_TRUE(rep.loaded) << rep.output;
        EXPECT_EQ(rep.solids, 1) << rep.output;
        EXPECT_TRUE(rep.valid) << rep.output;
        EXPECT_EQ(rep.faces, 6) << rep.output;
        EXPECT_EQ(rep.edges, 12) << rep.output;
        EXPECT_EQ(rep.vertices, 8) << rep.output;
    }
    if (why.empty()) {
        setenv("CHECK_SEWTOLS", "0.01", 1);
        OcctReport rep;
        const bool ran = occtCheckFile(ex.prm.igesfile, "iges", &rep);
        unsetenv("CHECK_SEWTOLS");
        ASSERT_TRUE(ran);
        EXPECT_TRUE(rep.valid) << rep.output;
        EXPECT_EQ(rep.faces, 6) << rep.output;
        EXPECT_EQ(rep.freeEdges, 0) << rep.output;
    }
    srfit3FreShellData(&sd);
    srfit3FreModelData(&shell);
    srfit3FreModelData(&s.b.model);
    ASSERT_TRUE(why.empty()) << "read-back: " << why;
}

}  // namespace
