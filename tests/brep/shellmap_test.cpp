// Shell grouping of bound models: connected groups, their order, closure, bind classes, the
// options of the final map, and the STEP files the result makes read back by an independent
// reader.
#include "brep/shellmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "brep/bindone.h"
#include "bspline/knots.h"
#include "export/step/exporter.h"
#include "runtime/genprm.h"
#include "runtime/params.h"
#include "tests/brep/bind_fixtures.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/oracle.h"
#include "tests/trim/trace_support.h"

namespace {

using bindtest::cubic;

using P3 = std::array<double, 3>;

// Test fixture that switches on these trace ids for every test, so that log() holds the lines
// counted later, such as "<lencrv=>" and "doc.appliedclass=".
class ShellMap : public trimtest::TraceTest {
  protected:
    void SetUp() override {
        TraceTest::SetUp();
        for (int id : {26560, 26246, 26817, 30150}) traceOn(id);
    }
};

// Only extrashell and jointol vary between tests; nodetol and unittol stay fixed. Most cases use
// the default jointol of 0.01.
SubParam subOf(int extrashell, double jointol = 0.01) {
    SubParam sub;
    sub.extrashell = extrashell;
    sub.jointol = jointol;
    sub.nodetol = 1.0;
    sub.unittol = 0.1;
    return sub;
}

// Passes the fixture's surface count, flags, trimmed surfaces and model to exportGenShellMap
// unchanged and returns its status, which the tests expect to be 0.
int group(const CadFixture& fx, const SubParam& sub, ShellData* shell) {
    return exportGenShellMap(sub, fx.numsurf, fx.surfflags, fx.tbsf, fx.model, shell);
}

// The unit box [0,1]^3 without its top face (z = 1): five faces, an open rim of four lines.
CadFixture openBox() {
    CadModelPlan plan;
    cadAddBox(&plan, 0, 0, 0, 1, 1, 1, 1);
    plan.faces.erase(plan.faces.begin() + 1);
    // One shell, given as -1, the same value the grouping is expected to report for the open box.
    plan.shellpattern = {-1};
    return cadBuildFixture(plan, false);
}

// A unit square in z = z0 at x offset x0, sharing nothing with others.
void addSquare(CadModelPlan* plan, double x0, double z0, int shell) {
    // b is the node count before this square. The face names its corners b+1 to b+4 because plan
    // node numbers start at 1.
    const int b = static_cast<int>(plan->nodes.size());
    plan->nodes.push_back({x0, 0, z0});
    plan->nodes.push_back({x0 + 1, 0, z0});
    plan->nodes.push_back({x0 + 1, 1, z0});
    plan->nodes.push_back({x0, 1, z0});
    cadAddPlanarFace(plan, {b + 1, b + 2, b + 3, b + 4}, {}, shell);
}

CadFixture twoSquaresApart() {
    CadModelPlan plan;
    addSquare(&plan, 0, 0, 1);
    addSquare(&plan, 3, 0, 2);
    plan.shellpattern = {-1, -1};
    return cadBuildFixture(plan, false);
}

// Replaces the first outer-loop curve of surface s by c (interval: its breakpoint range).
void replaceFirstCurve(CadFixture* fx, int s, Bcv c) {
    // slot refers into the fixture itself. Its old curve is released with cagdFreBcv before the
    // new one is moved in.
    LoopCurve& slot = fx->tbsf[static_cast<size_t>(s)].outer.tbcv[0];
    cagdFreBcv(&slot.bcv);
    slot.bcv = std::move(c);
    // The interval spans the first to the last breakpoint. brk holds nsgm+1 values, so for nsgm =
    // 1 the interval is brk[0] to brk[1].
    slot.para[0] = slot.bcv.brk[0];
    slot.para[1] = slot.bcv.brk[static_cast<size_t>(slot.bcv.nsgm)];
}

P3 firstCp(const Bcv& c) {
    return {c.cp[0], c.cp[1], c.cp[2]};
}
P3 lastCp(const Bcv& c) {
    // Control points are stored flat as x, y, z. For ncp = 4 the last point starts at k = 9 and
    // fills entries 9 to 11.
    const size_t k = 3 * static_cast<size_t>(c.ncp - 1);
    return {c.cp[k], c.cp[k + 1], c.cp[k + 2]};
}

}  // namespace

TEST_F(ShellMap, FixtureModelsGroupIntoTheirShells) {
    struct Case {
        const char* name;
        CadFixture fx;
        std::vector<int> pattern;    // per shell from 1
        std::vector<int> bindclass;  // per shell from 1
        std::vector<int> surfshell;  // per surface from 1
    } cases[] = {
        {"cube", cadCube(false), {1}, {2}, {1, 1, 1, 1, 1, 1}},
        {"two cubes", cadTwoCubes(false), {1, 1}, {2, 2}, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
        {"open box", openBox(), {-1}, {2}, {1, 1, 1, 1, 1}},
        {"two squares sharing a line", cadTwoSquares(false), {-1}, {2}, {1, 1}},
        // No shared line: one shell per surface, open, and bound (no neighbour inside).
        {"two squares apart", twoSquaresApart(), {-1, -1}, {2, 2}, {1, 2}},
    };
    // pattern, bindclass and surfshell leave entry 0 unused, so each comparison starts at
    // begin()+1.
    for (const Case& c : cases) {
        ShellData shell;
        shell.topolevel = 1;
        ASSERT_EQ(group(c.fx, subOf(2), &shell), 0) << c.name;
        EXPECT_EQ(shell.topolevel, 1) << c.name;
        ASSERT_EQ(shell.numshell, static_cast<int>(c.pattern.size())) << c.name;
        EXPECT_EQ(std::vector<int>(shell.pattern.begin() + 1, shell.pattern.end()), c.pattern)
            << c.name;
        EXPECT_EQ(std::vector<int>(shell.bindclass.begin() + 1, shell.bindclass.end()), c.bindclass)
            << c.name;
        EXPECT_EQ(std::vector<int>(shell.surfshell.begin() + 1, shell.surfshell.end()), c.surfshell)
            << c.name;
    }
}

TEST_F(ShellMap, ShellsAreNumberedByDecreasingFaceCountTiesInOrder) {
    CadModelPlan plan;
    addSquare(&plan, -3, 0, 1);             // surface 1
    cadAddBox(&plan, 0, 0, 0, 1, 1, 1, 1);  // surfaces 2 to 7
    addSquare(&plan, 3, 0, 1);              // surface 8
    const CadFixture fx = cadBuildFixture(plan, false);
    int n = 0;
    std::vector<int> map;
    ASSERT_EQ(srfit3GenInitShellMap(fx.model, &n, &map), 0);
    EXPECT_EQ(n, 3);
    // The box's six faces make shell 1. The two single squares then follow in surface order, so
    // surface 1 gets shell 2 and surface 8 gets shell 3. Entry 0 stays 0.
    EXPECT_EQ(map, (std::vector<int>{0, 2, 1, 1, 1, 1, 1, 1, 3}));
    // An unflagged surface has no shell.
    CadFixture cut = cadBuildFixture(plan, false);
    // Clearing the flag of surface 1 removes that square. The box keeps shell 1 and surface 8
    // moves up to shell 2.
    cut.model.surfflag[1] = 0;
    ASSERT_EQ(srfit3GenInitShellMap(cut.model, &n, &map), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[8], 2);
}

TEST_F(ShellMap, ALineConnectsOnlyItsFirstFourSurfaces) {
    // Five surfaces whose one-curve loops all lie on line 1.
    ModelData m;
    m.numsurf = 5;
    m.numline = 1;
    m.surfflag.assign(6, 1);
    m.surfflag[0] = 0;
    m.faceblop.resize(6);
    m.lineuse.assign(2, 2);
    for (int s = 1; s <= 5; s++) {
        FaceBlop& fb = m.faceblop[static_cast<size_t>(s)];
        fb.count = 1;
        fb.sign = {1};
        fb.line = {1};
        fb.snode = {1};
        fb.bound = {s};
        // Surface 1 names surface 2 in ksurf; every other surface names surface 1.
        fb.ksurf = {s == 1 ? 2 : 1};
    }
    int n = 0;
    std::vector<int> map;
    ASSERT_EQ(srfit3GenInitShellMap(m, &n, &map), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(map, (std::vector<int>{0, 1, 1, 1, 1, 2}));
}

TEST_F(ShellMap, FinalMapFollowsTheExtraShellOption) {
    const CadFixture cube = cadCube(false);
    struct Case {
        int extrashell;
        int numshell;
        std::vector<int> surfshell;
        std::vector<int> pattern;
    } cases[] = {
        {0, 6, {1, 2, 3, 4, 5, 6}, {-1, -1, -1, -1, -1, -1}},
        {1, 1, {1, 1, 1, 1, 1, 1}, {1}},
        {2, 1, {1, 1, 1, 1, 1, 1}, {1}},
        {3, 0, {0, 0, 0, 0, 0, 0}, {}},
        {-1, 0, {0, 0, 0, 0, 0, 0}, {}},
    };
    // With extrashell 0 each cube face becomes its own open shell. With 1 or 2 the cube is one
    // closed shell. With 3 or -1 there are no shells and every surfshell entry is 0.
    for (const Case& c : cases) {
        ShellData shell;
        ASSERT_EQ(group(cube, subOf(c.extrashell), &shell), 0) << c.extrashell;
        EXPECT_EQ(shell.numshell, c.numshell) << c.extrashell;
        EXPECT_EQ(std::vector<int>(shell.surfshell.begin() + 1, shell.surfshell.end()), c.surfshell)
            << c.extrashell;
        // Only the first entries after index 0 are checked. For an empty expected pattern the loop
        // checks nothing.
        ASSERT_GE(shell.pattern.size(), c.pattern.size() + 1) << c.extrashell;
        for (size_t i = 0; i < c.pattern.size(); i++)
            EXPECT_EQ(shell.pattern[i + 1], c.pattern[i]) << c.extrashell << " shell " << i + 1;
    }
}

TEST_F(ShellMap, BindClassComparesTheLargestGapWithJointol) {
    // Face 1's first loop curve moved 0.004 off its line (ends included).
    CadFixture fx = cadCube(false);
    const Bcv& old = fx.tbsf[1].outer.tbcv[0].bcv;
    const P3 a = firstCp(old), b = lastCp(old);
    // Both ends of the new curve are lowered by d in z, so the whole curve lies 0.004 off its
    // line.
    const double d = 0.004;
    replaceFirstCurve(&fx, 1,
                      cadLineCurve(std::array<double, 3>{a[0], a[1], a[2] - d}.data(),
                                   std::array<double, 3>{b[0], b[1], b[2] - d}.data()));
    // The pair the check measures: the loop curve against its line's curve in loop direction.
    const FaceBlop& fb = fx.model.faceblop[1];
    const Bcv& linecurve = fx.model.linecurve[static_cast<size_t>(fb.line[0])];
    Bcv along;
    // A sign below 1 means the loop runs against the line, so the line curve is flipped to follow
    // the loop before the gap is measured.
    ASSERT_EQ(fb.sign[0] < 1 ? cagdFlipBcv(linecurve, &along) : cagdCopyBcv(linecurve, &along), 0);
    const Bcv& moved = fx.tbsf[1].outer.tbcv[0].bcv;
    const double zl[2] = {moved.brk[0], moved.brk[static_cast<size_t>(moved.nsgm)]};
    const double za[2] = {along.brk[0], along.brk[static_cast<size_t>(along.nsgm)]};
    double gap = 0;
    ASSERT_EQ(srfit3CalcGapPairCurve(moved, along, zl, za, &gap), 0);
    ASSERT_NEAR(gap, d, 1e-12);
    // A jointol equal to the gap gives class 2. The next double below the gap gives class 1, so a
    // gap counts as within tolerance when gap <= jointol.
    for (const double jointol : {gap, std::nextafter(gap, 0.0)}) {
        ShellData shell;
        ASSERT_EQ(group(fx, subOf(2, jointol), &shell), 0);
        ASSERT_EQ(shell.numshell, 1);
        EXPECT_EQ(shell.bindclass[1], jointol == gap ? 2 : 1) << jointol;
    }
    // A loop curve that does not pair with its line (polygon three times as long) leaves its
    // surface unbound: the shell drops to class 1 and no gap is taken on the empty zones.
    CadFixture zig = cadCube(false);
    const Bcv& z0 = zig.tbsf[2].outer.tbcv[0].bcv;
    const P3 p = firstCp(z0), q = lastCp(z0);
    P3 m1, m2;
    // m1 and m2 sit at one and two thirds of the way from p to q. Pushing them 1.5 up and 1.5 down
    // in z makes a zigzag cubic.
    for (int k = 0; k < 3; k++) {
        m1[static_cast<size_t>(k)] =
            p[static_cast<size_t>(k)] + (q[static_cast<size_t>(k)] - p[static_cast<size_t>(k)]) / 3;
        m2[static_cast<size_t>(k)] =
            p[static_cast<size_t>(k)] +
            2 * (q[static_cast<size_t>(k)] - p[static_cast<size_t>(k)]) / 3;
    }
    m1[2] += 1.5;
    m2[2] -= 1.5;
    replaceFirstCurve(&zig, 2, cubic({p, m1, m2, q}));
    ShellData shell;
    ASSERT_EQ(group(zig, subOf(2), &shell), 0);
    EXPECT_EQ(shell.bindclass[1], 1);
    // The "<lencrv=>" marker must be logged at least once for the unpaired curve.
    EXPECT_GT(trimtest::countOf(log(), "<lencrv=>"), 0);
}

TEST_F(ShellMap, GroupedModelsExportAsValidStepShellsAndSolids) {
    const std::string why = occtUnavailableReason();
    // The test fails, showing the reason, when the independent STEP reader cannot run.
    ASSERT_TRUE(why.empty()) << why;
    struct Case {
        const char* name;
        CadFixture fx;
        // cls is the expected doc.appliedclass: 6 for the closed models and 4 for the open box.
        // The open box's rim gives its 4 free edges.
        int cls;
        int shells, solids, freeEdges;
    } cases[] = {
        {"cube", cadCube(false), 6, 1, 1, 0},
        {"open box", openBox(), 4, 1, 0, 4},
        {"two cubes", cadTwoCubes(false), 6, 2, 2, 0},
    };
    for (const Case& c : cases) {
        ShellData shell;
        // Both levels are set to 1 before grouping and then passed to the exporter along with the
        // shells.
        shell.topolevel = 1;
        shell.geomlevel = 1;
        const SubParam sub = subOf(2);
        ASSERT_EQ(group(c.fx, sub, &shell), 0) << c.name;
        SysParam sys;
        Genprm prm;
        prm.stepfile = dir().file(std::string(c.name) + ".stp");
        ASSERT_EQ(superMainStepExporter(sys, sub, prm, c.fx.numsurf, c.fx.surfflags, c.fx.tbsf,
                                        c.fx.model, shell),
                  0)
            << c.name;
        EXPECT_EQ(trimtest::countOf(log(), trimtest::intLine("doc.appliedclass=", c.cls)), 1)
            << c.name;
        OcctReport rep;
        ASSERT_TRUE(occtCheckFile(prm.stepfile, "step", &rep)) << c.name;
        ASSERT_TRUE(rep.loaded) << c.name << rep.output;
        EXPECT_TRUE(rep.valid) << c.name << rep.output;
        EXPECT_EQ(rep.shells, c.shells) << c.name << rep.output;
        EXPECT_EQ(rep.solids, c.solids) << c.name << rep.output;
        EXPECT_EQ(rep.freeEdges, c.freeEdges) << c.name << rep.output;
        // The trace is reset and reopened with the same ids after each case. This way the next
        // case's count of "doc.appliedclass=" lines starts from an empty log and can be exactly 1.
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        for (int id : {26560, 26246, 26817, 30150}) traceOn(id);
    }
}
