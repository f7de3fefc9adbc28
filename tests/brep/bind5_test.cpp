// Binding level 5: the bound model of two squares and of the cube (paired lines, line bounds,
// loop lists copied into the loops, clean checks), the line direction when the higher face is
// on a line's left or a face has lost its surface, the node map, the steps' statuses, and the
// bound cube read back by an independent reader.
#include "brep/bind5.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "brep/loopexchange.h"
#include "brep/topobind.h"
#include "bspline/uvloop.h"
#include "export/iges/exporter.h"
#include "export/step/exporter.h"
#include "runtime/genprm.h"
#include "tests/brep/bind_support.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/oracle.h"
#include "tests/support/topo_fixtures.h"

using bindtest::lastInt;
using trimtest::countOf;
using trimtest::labelOf;

namespace {

GenParam genParams() {
    GenParam g;
    g.mintol = 0.01;
    g.minang = 0.0038053;
    g.minicrv2 = 0.1;
    g.minnumcrv = 2;
    return g;
}

SubParam subParams(int joinlevel) {
    SubParam s;
    s.joinlevel = joinlevel;
    s.jointol = 0.01;
    s.unitlen = 1.0;
    s.bindlevel = 6;
    return s;
}

// A region topology with the trimmed surfaces of the same plan, bound at level 5.
struct Bound {
    BrepModel topo;
    CadFixture fx;
    ModelData model;
    int status = -1;
};

void bind(Bound* b, int joinlevel = 1) {
    ASSERT_EQ(srfit3AlcModelData(b->topo, b->fx.numsurf, b->fx.surfflags, b->fx.tbsf, &b->model),
              0);
    b->status = superBrepTrimSurface5(b->topo, genParams(), subParams(joinlevel), b->fx.numsurf,
                                      b->fx.surfflags, &b->fx.tbsf, &b->model);
}

std::vector<double> reversedPoints(const Bcv& c) {
    std::vector<double> out;
    for (int p = c.ncp - 1; p >= 0; p--)
        for (int k = 0; k < 3; k++) out.push_back(c.cp[3 * p + k]);
    return out;
}

void expectNearPoints(const std::vector<double>& a, const std::vector<double>& b, double tol,
                      const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t k = 0; k < a.size(); k++) EXPECT_NEAR(a[k], b[k], tol) << what << " at " << k;
}

// Every loop curve of every bound surface is its line's curve, turned round where the loop runs
// against the line; every loop's attribute arrays are the model's lists.
void expectLoopsOnLines(const Bound& b, double tol) {
    const ModelData& m = b.model;
    for (int i = 1; i <= b.fx.numsurf; i++) {
        if (m.surfflag[i] == 0) continue;
        const TrimSurface& t = b.fx.tbsf[i];
        const FaceBlop& fb = m.faceblop[i];
        ASSERT_EQ(t.outer.n3d, fb.count) << i;
        EXPECT_EQ(t.outer.sense, fb.sign) << i;
        EXPECT_EQ(t.outer.line, fb.line) << i;
        EXPECT_EQ(t.outer.node, fb.snode) << i;
        EXPECT_EQ(t.outer.bound, fb.bound) << i;
        EXPECT_EQ(t.outer.partner, fb.ksurf) << i;
        for (int j = 0; j < t.outer.n3d; j++) {
            const Bcv& line = m.linecurve[t.outer.line[j]];
            const std::vector<double> want = t.outer.sense[j] >= 1 ? line.cp : reversedPoints(line);
            expectNearPoints(t.outer.tbcv[j].bcv.cp, want, tol,
                             "surface " + std::to_string(i) + " curve " + std::to_string(j));
        }
    }
}

// Every line of the model runs along its region-topology line, from its start node's point.
void expectLinesAlongTopology(const Bound& b) {
    const ModelData& m = b.model;
    for (int l = 1; l <= m.numline; l++) {
        if (m.lineflag[l] == 0) continue;
        const BrepLine& tl = b.topo.lines.entries[l];
        EXPECT_EQ(m.linenode[2 * l], tl.snode) << l;
        EXPECT_EQ(m.linenode[2 * l + 1], tl.enode) << l;
        const Bcv& c = m.linecurve[l];
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(c.cp[k], m.nodepoint[3 * tl.snode + k], 1e-9) << l;
            EXPECT_NEAR(c.cp[3 * (c.ncp - 1) + k], m.nodepoint[3 * tl.enode + k], 1e-9) << l;
        }
    }
}

class Bind5 : public bindtest::BindTraceTest {};

TEST_F(Bind5, TwoFacesShareOneLine) {
    Bound b{topoTwoSquares(), cadTwoSquares(false), {}, -1};
    bind(&b);
    ASSERT_EQ(b.status, 0);
    const ModelData& m = b.model;
    // Line 2 from node 2 (1,0,0) to node 3 (1,1,0): face 1's second curve (bound 2) runs along
    // it, face 2's first curve (bound 5) against it.
    EXPECT_EQ(m.lineuse[2], 2);
    EXPECT_EQ(m.linebound[4], 2);
    EXPECT_EQ(m.linebound[5], 5);
    EXPECT_EQ(lastInt(log(), "doc.errgeom="), 0);
    EXPECT_EQ(lastInt(log(), "doc.errtopo="), 0);
    EXPECT_EQ(m.surfflag, (std::vector<unsigned char>{0, 1, 1}));
    const Bcv& line = m.linecurve[2];
    const double s[3] = {1, 0, 0}, e[3] = {1, 1, 0};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(line.cp[k], s[k], 1e-12);
        EXPECT_NEAR(line.cp[3 * (line.ncp - 1) + k], e[k], 1e-12);
    }
    for (int p = 0; p < line.ncp; p++) {
        EXPECT_NEAR(line.cp[3 * p], 1.0, 1e-12);
        EXPECT_NEAR(line.cp[3 * p + 2], 0.0, 1e-12);
    }
    EXPECT_EQ(b.fx.tbsf[1].outer.tbcv[1].bcv.cp, line.cp);
    EXPECT_EQ(b.fx.tbsf[2].outer.tbcv[0].bcv.cp, reversedPoints(line));
    expectLoopsOnLines(b, 0.0);
    for (int l = 1; l <= m.numline; l++) EXPECT_EQ(m.lineuse[l], l == 2 ? 2 : 1) << l;
}

TEST_F(Bind5, LineWithTheHigherFaceOnItsLeftKeepsItsDirection) {
    // The squares of TwoFacesShareOneLine, the standing one built first so that it owns the
    // shared line, then numbered second.
    CadModelPlan plan;
    plan.nodes = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    cadAddPlanarFace(&plan, {3, 2, 5, 6}, {}, 1);
    cadAddPlanarFace(&plan, {1, 2, 3, 4}, {}, 1);
    std::swap(plan.faces[0], plan.faces[1]);
    plan.shellpattern = {-1};
    Bound b{topoModelFromPlan(plan), cadBuildFixture(plan, false), {}, -1};
    int shared = 0;
    for (int l = 1; l <= b.topo.lines.num; l++)
        if (b.topo.lines.entries[l].rface != 0) shared = l;
    ASSERT_GT(shared, 0);
    ASSERT_EQ(b.topo.lines.entries[shared].lface, 2);
    ASSERT_EQ(b.topo.lines.entries[shared].rface, 1);
    bind(&b);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(lastInt(log(), "doc.errtopo="), 0);
    EXPECT_EQ(lastInt(log(), "doc.errgeom="), 0);
    EXPECT_EQ(b.model.lineuse[shared], 2);
    // linebound: face 1's bound first.
    EXPECT_EQ(b.model.boundsurf.size(), 9u);
    const int b1 = b.model.linebound[2 * shared], b2 = b.model.linebound[2 * shared + 1];
    EXPECT_LT(b1, b2);
    EXPECT_LE(b1, 4);  // face 1 holds bounds 1 to 4
    expectLinesAlongTopology(b);
    expectLoopsOnLines(b, 0.0);
}

TEST_F(Bind5, CubeWithoutFaceOneRunsAlongTheTopology) {
    Bound b{topoCube(), cadCube(false), {}, -1};
    b.fx.surfflags[1] = 0;  // its trimmed surface was lost
    bind(&b);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(lastInt(log(), "doc.errtopo="), 0);
    EXPECT_EQ(lastInt(log(), "doc.errgeom="), 0);
    int single = 0;
    for (int l = 1; l <= b.model.numline; l++) single += b.model.lineuse[l] == 1;
    EXPECT_EQ(single, 4);  // the four lines of face 1
    expectLinesAlongTopology(b);
    expectLoopsOnLines(b, 0.0);
}

TEST_F(Bind5, NodeMapIsOneLevelDeep) {
    struct Case {
        const char* name;
        std::vector<int> vanished;  // lines no loop curve carries
        std::vector<int> map;       // expected map of nodes 0..4
    };
    // The unit square: nodes 1..4 each used by two lines; line k runs from node k to k % 4 + 1.
    const std::vector<Case> cases = {
        {"no line vanished", {}, {0, 1, 2, 3, 4}},
        {"one line: on a tie the start node goes", {1}, {0, 2, 2, 3, 4}},
        {"two lines in a row: no chain", {1, 2}, {0, 2, 3, 3, 4}},
    };
    const BrepModel topo = topoUnitSquare(false);
    for (int l = 1; l <= 4; l++) {
        ASSERT_EQ(topo.lines.entries[l].snode, l);
        ASSERT_EQ(topo.lines.entries[l].enode, l % 4 + 1);
    }
    for (const Case& c : cases) {
        CadFixture fx = cadUnitSquare(false, false);
        for (int l : c.vanished)
            for (int& x : fx.tbsf[1].outer.line)
                if (x == l) x = 0;
        std::vector<int> use, map;
        std::vector<double> pnt;
        srfit3BrepInitNodePoint4(topo, 1, fx.surfflags, 4, &use, &pnt);
        const size_t before = log().size();
        EXPECT_EQ(srfit3BrepCalcExNode(topo, 1, fx.surfflags, fx.tbsf, 4, use, pnt, &map), 0);
        EXPECT_EQ(map, c.map) << c.name;
        EXPECT_EQ(lastInt(log().substr(before), "unuse="), static_cast<int>(c.vanished.size()))
            << c.name;
    }
    // Unequal use: on two squares node 1 (two uses) goes into node 2 (four uses) when line 1
    // vanishes, and node 5 (two uses) into node 2 when line 5 (node 2 -> 5) vanishes.
    const BrepModel two = topoTwoSquares();
    ASSERT_EQ(two.lines.entries[5].snode, 2);
    ASSERT_EQ(two.lines.entries[5].enode, 5);
    CadFixture fx = cadTwoSquares(false);
    for (int i = 1; i <= 2; i++)
        for (int& x : fx.tbsf[i].outer.line)
            if (x == 1 || x == 5) x = 0;
    std::vector<int> use, map;
    std::vector<double> pnt;
    srfit3BrepInitNodePoint4(two, 2, fx.surfflags, 6, &use, &pnt);
    srfit3BrepCalcExNode(two, 2, fx.surfflags, fx.tbsf, 6, use, pnt, &map);
    EXPECT_EQ(map, (std::vector<int>{0, 2, 2, 3, 4, 2, 6}));
}

TEST_F(Bind5, GeometricBindingReportOnlyWhenJoining) {
    for (int joinlevel : {0, 1}) {
        const size_t before = log().size();
        Bound b{topoTwoSquares(), cadTwoSquares(false), {}, -1};
        bind(&b, joinlevel);
        ASSERT_EQ(b.status, 0);
        const std::string text = log().substr(before);
        EXPECT_EQ(countOf(text, labelOf("doc.unbind2=")), joinlevel) << joinlevel;
        EXPECT_EQ(countOf(text, labelOf("doc.unbind=")), 1) << joinlevel;
    }
}

TEST_F(Bind5, Statuses) {
    // Records that would pass numbound.
    Bound b{topoTwoSquares(), cadTwoSquares(false), {}, -1};
    std::vector<int> use, map;
    std::vector<double> pnt;
    std::vector<BoundRecord> recs;
    srfit3BrepInitNodePoint4(b.topo, 2, b.fx.surfflags, 6, &use, &pnt);
    srfit3BrepCalcExNode(b.topo, 2, b.fx.surfflags, b.fx.tbsf, 6, use, pnt, &map);
    EXPECT_EQ(
        srfit3BrepGenInitBound5(b.topo, 2, b.fx.surfflags, b.fx.tbsf, use, map, pnt, 7, &recs), 1);
    EXPECT_EQ(
        srfit3BrepGenInitBound5(b.topo, 2, b.fx.surfflags, b.fx.tbsf, use, map, pnt, 8, &recs), 0);
    // A model allocated for other surfaces: nothing is touched.
    ModelData wrong;
    std::vector<unsigned char> one = b.fx.surfflags;
    one[2] = 0;
    ASSERT_EQ(srfit3AlcModelData(b.topo, 2, one, b.fx.tbsf, &wrong), 0);
    const std::vector<double> before = b.fx.tbsf[1].outer.tbcv[0].bcv.cp;
    EXPECT_EQ(superBrepTrimSurface5(b.topo, genParams(), subParams(1), 2, b.fx.surfflags,
                                    &b.fx.tbsf, &wrong),
              9);
    EXPECT_EQ(b.fx.tbsf[1].outer.tbcv[0].bcv.cp, before);
}

TEST_F(Bind5, BoundKeepsItsCurveWhenItCannotBeReshaped) {
    std::vector<BoundRecord> recs(2);
    recs[1].snode = 1;
    recs[1].enode = 2;
    const double a[3] = {0, 0, 0}, e[3] = {1, 0, 0};
    std::vector<Bcv> curves(2);
    curves[1] = cadLineCurve(a, e);
    curves[1].nknot = 0;  // cannot be copied, so cannot be reshaped
    const std::vector<double> cp = curves[1].cp;
    const std::vector<unsigned char> cflags = {0, 1}, nodeflag = {0, 1, 1};
    const std::vector<double> nodepoint = {0, 0, 0, 0, 0, 0.1, 1, 0, 0.1};
    EXPECT_EQ(srfit3BrepNewCurve5(nodeflag, nodepoint, 1, recs, cflags, &curves), 0);
    EXPECT_EQ(curves[1].cp, cp);
    EXPECT_EQ(countOf(log(), labelOf("keep_boundcurve=")), 1);
    // A sound curve moves onto the node points.
    curves[1] = cadLineCurve(a, e);
    srfit3BrepNewCurve5(nodeflag, nodepoint, 1, recs, cflags, &curves);
    EXPECT_NEAR(curves[1].cp[2], 0.1, 1e-12);
    EXPECT_NEAR(curves[1].cp[3 * (curves[1].ncp - 1) + 2], 0.1, 1e-12);
}

TEST_F(Bind5, LostBoundAgainstItsLineGivesTheFlippedCurve) {
    // One bound of sign -1 on line 1 (node 1 -> 2), its curve running from node 2 to node 1.
    std::vector<BoundRecord> recs(2);
    recs[1].line = 1;
    recs[1].sign = -1;
    recs[1].snode = 2;
    recs[1].enode = 1;
    const double p1[3] = {0, 0, 0}, p2[3] = {2, 0, 0};
    std::vector<Bcv> curves = {Bcv{}, cadLineCurve(p2, p1)};
    const std::vector<unsigned char> cflags = {0, 1};
    const std::vector<double> nodepoint = {0, 0, 0, 0, 0, 0, 2, 0, 0};
    const double tol[2] = {0.01, 0.0038053};
    std::vector<unsigned char> lineflag = {0, 0};
    std::vector<int> linenode = {0, 0, 0, 0};
    std::vector<Bcv> linecurve(2);
    EXPECT_EQ(srfit3BrepInterNewCurve4(nodepoint, 1, recs, cflags, curves, tol, &lineflag,
                                       &linenode, &linecurve),
              0);
    EXPECT_EQ(lineflag[1], 1);
    EXPECT_EQ(linenode[2], 1);
    EXPECT_EQ(linenode[3], 2);
    EXPECT_NEAR(linecurve[1].cp[0], 0.0, 1e-12);
    EXPECT_NEAR(linecurve[1].cp[3 * (linecurve[1].ncp - 1)], 2.0, 1e-12);
    // Nodes closer than mintol: no curve.
    const std::vector<double> close = {0, 0, 0, 0, 0, 0, 0.005, 0, 0};
    lineflag = {0, 0};
    linecurve.assign(2, Bcv{});
    srfit3BrepInterNewCurve4(close, 1, recs, cflags, curves, tol, &lineflag, &linenode, &linecurve);
    EXPECT_EQ(lineflag[1], 0);
    EXPECT_EQ(linecurve[1].m, 0);
}

// A small deterministic generator: values in [-1, 1].
struct Lcg {
    uint64_t s = 12345;
    double next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>((s >> 11) & ((1ULL << 52) - 1)) / double(1ULL << 52) * 2 - 1;
    }
};

// The cube whose every face's loop curves have their inner control points moved independently
// by up to 0.05 in each coordinate.
Bound perturbedCube() {
    Bound b{topoCube(), cadCube(false), {}, -1};
    Lcg rng;
    for (int i = 1; i <= b.fx.numsurf; i++)
        for (LoopCurve& lc : b.fx.tbsf[i].outer.tbcv)
            for (int p = 1; p + 1 < lc.bcv.ncp; p++)
                for (int k = 0; k < 3; k++) lc.bcv.cp[3 * p + k] += 0.05 * rng.next();
    return b;
}

TEST_F(Bind5, PerturbedCubeSharesOneCurvePerLine) {
    Bound b = perturbedCube();
    // Neighbours differ before binding.
    EXPECT_NE(b.fx.tbsf[1].outer.tbcv[0].bcv.cp, b.fx.tbsf[2].outer.tbcv[0].bcv.cp);
    bind(&b);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(lastInt(log(), "doc.errtopo="), 0);
    EXPECT_EQ(lastInt(log(), "doc.errgeom="), 0);
    for (int l = 1; l <= 12; l++) EXPECT_EQ(b.model.lineuse[l], 2) << l;
    expectLinesAlongTopology(b);
    expectLoopsOnLines(b, 1e-9);
}

class Bind5ReadBack : public bindtest::BindTraceTest {
  protected:
    void SetUp() override {
        const std::string why = occtUnavailableReason();
        ASSERT_TRUE(why.empty()) << why;
        BindTraceTest::SetUp();
    }
};

TEST_F(Bind5ReadBack, BoundCubeIsOneValidSolid) {
    Bound b = perturbedCube();
    bind(&b);
    ASSERT_EQ(b.status, 0);
    ShellData shells;
    ASSERT_EQ(srfit3AlcShellData(1, 6, &shells), 0);
    shells.topolevel = 1;
    shells.geomlevel = 1;
    shells.numshell = 1;
    shells.pattern[1] = 1;
    shells.bindclass[1] = 2;
    for (int i = 1; i <= 6; i++) shells.surfshell[i] = 1;
    const double tol[2] = {0.01, 0.0038053};
    for (int uvflg : {0, 1}) {
        if (uvflg == 1) {
            for (int i = 1; i <= 6; i++) ASSERT_EQ(cagdGenUVlop(&b.fx.tbsf[i], tol), 0) << i;
            ASSERT_EQ(srfit3Set2dBlopModel(6, b.fx.surfflags, b.fx.tbsf, &b.model), 0);
        }
        SysParam sys;
        sys.uvflg = uvflg;
        SubParam sub = subParams(1);
        Genprm prm;
        prm.stepfile = dir().file("cube" + std::to_string(uvflg) + ".step");
        ASSERT_EQ(
            superMainStepExporter(sys, sub, prm, 6, b.fx.surfflags, b.fx.tbsf, b.model, shells), 0);
        OcctReport rep;
        ASSERT_TRUE(occtCheckFile(prm.stepfile, "step", &rep));
        ASSERT_TRUE(rep.loaded) << rep.output;
        EXPECT_EQ(rep.solids, 1) << rep.output;
        EXPECT_TRUE(rep.valid) << rep.output;
        EXPECT_EQ(rep.faces, 6) << rep.output;
        EXPECT_EQ(rep.edges, 12) << rep.output;
        EXPECT_EQ(rep.vertices, 8) << rep.output;
    }
    // The exchanged surfaces as IGES sew without free edges at 0.001.
    Genprm prm;
    prm.igesfile = dir().file("cube.iges");
    prm.outfolder = prm.igesfile + "_output";
    std::vector<SurfaceAttribute> attr(7);
    ASSERT_EQ(MainIgesExporter(2, 0, 1, prm, 6, b.fx.surfflags, attr, b.fx.tbsf), 0);
    setenv("CHECK_SEWTOLS", "0.001", 1);
    OcctReport rep;
    const bool ran = occtCheckFile(prm.igesfile, "iges", &rep);
    unsetenv("CHECK_SEWTOLS");
    ASSERT_TRUE(ran);
    EXPECT_EQ(rep.faces, 6) << rep.output;
    EXPECT_EQ(rep.freeEdges, 0) << rep.output;
}

}  // namespace

namespace {

// A cubic of one span from a to b over [0, 1] whose two inner control points are lifted by h
// in z.
Bcv liftedCurve(const double a[3], const double b[3], double h) {
    std::vector<double> cp;
    for (int p = 0; p < 4; p++)
        for (int k = 0; k < 3; k++) cp.push_back(a[k] + (b[k] - a[k]) * p / 3.0);
    cp[5] += h;
    cp[8] += h;
    const double knot[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    Bcv c;
    EXPECT_EQ(cagdAlcBcv(4, 0, 1, 8, &c), 0);
    EXPECT_EQ(cagdSetBcv(3, 8, knot, 4, cp.data(), &c), 0);
    return c;
}

TEST_F(Bind5, LineCurveOfAPair) {
    // Line 1 from node 1 (0,0,0) to node 2 (1,0,0); its bound of sign +1 is lifted by +0.1, the
    // other (running from node 2 to node 1) by -0.1, so their mean is the straight line.
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, off[3] = {1, 0.1, 0};
    const double tol[2] = {0.01, 0.0038053};
    struct Case {
        const char* name;
        bool plusFirst;   // the bound of sign +1 is record 1
        double minicrv2;  // short-curve length
        bool endsApart;   // the -1 bound's curve ends 0.1 away from node 2
        int expect;       // 0 the straight mean, 1 the +1 bound's curve unaveraged
    };
    const std::vector<Case> cases = {
        {"mean of the pair", true, 0.1, false, 0},
        {"mean, the first record against the line", false, 0.1, false, 0},
        {"short curve unaveraged", true, 10.0, false, 1},
        {"short curve of the +1 bound, recorded second", false, 10.0, false, 1},
        {"ends apart: no mean", true, 0.1, true, 1},
    };
    for (const Case& c : cases) {
        const Bcv up = liftedCurve(p0, p1, 0.1);
        const Bcv downLifted = liftedCurve(p1, p0, -0.1);
        const Bcv& other = c.endsApart ? liftedCurve(off, p0, -0.1) : downLifted;
        std::vector<BoundRecord> recs(3);
        const int plus = c.plusFirst ? 1 : 2, minus = 3 - plus;
        recs[plus] = {1, 2, 1, 1, 0, 2, minus, 1, 1, 2};
        recs[minus] = {2, 1, 2, 1, 0, 1, plus, 1, -1, 2};
        std::vector<Bcv> curves(3);
        curves[plus] = up;
        curves[minus] = other;
        const std::vector<unsigned char> cflags = {0, 1, 1};
        std::vector<unsigned char> lineflag;
        std::vector<int> linenode;
        std::vector<Bcv> linecurve;
        EXPECT_EQ(srfit3BrepBindNewCurve5(2, recs, cflags, curves, c.minicrv2, tol, 1, &lineflag,
                                          &linenode, &linecurve),
                  0);
        ASSERT_EQ(lineflag, (std::vector<unsigned char>{0, 1})) << c.name;
        EXPECT_EQ(linenode, (std::vector<int>{0, 0, 1, 2})) << c.name;
        const Bcv& lc = linecurve[1];
        if (c.expect == 1) {
            EXPECT_EQ(lc.cp, up.cp) << c.name;
            continue;
        }
        EXPECT_NEAR(lc.cp[0], 0.0, 1e-9) << c.name;
        EXPECT_NEAR(lc.cp[3 * (lc.ncp - 1)], 1.0, 1e-9) << c.name;
        for (int p = 0; p < lc.ncp; p++) {
            EXPECT_NEAR(lc.cp[3 * p + 1], 0.0, 1e-9) << c.name;
            EXPECT_NEAR(lc.cp[3 * p + 2], 0.0, 1e-9) << c.name;
        }
    }
}

TEST_F(Bind5, FarReachingLineCurveBecomesStraight) {
    // The unit square's surface (net radius sqrt(1/2)); line 1's curve bulges 2 away from the
    // net's centroid, line 2's stays near. A net of radius 1e-6 reshapes nothing.
    for (double scale : {1.0, 1e-6}) {
        CadFixture fx = cadUnitSquare(false, false);
        const double o[3] = {0, 0, 0}, du[3] = {scale, 0, 0}, dv[3] = {0, scale, 0};
        fx.tbsf[1].bsf = topoPlane(o, du, dv);
        std::vector<BoundRecord> recs(3);
        recs[1].surf = recs[2].surf = 1;
        recs[1].line = 1;
        recs[2].line = 2;
        const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {1, 1, 0};
        std::vector<Bcv> linecurve = {Bcv{}, liftedCurve(a, b, 2.0), liftedCurve(b, c, 0.1)};
        const std::vector<Bcv> before = linecurve;
        EXPECT_EQ(srfit3BrepReformNewCurve4(1, fx.surfflags, fx.tbsf, 2, recs, &linecurve), 0);
        EXPECT_EQ(linecurve[2].cp, before[2].cp) << scale;
        if (scale < 1e-5) {
            EXPECT_EQ(linecurve[1].cp, before[1].cp);
            continue;
        }
        const double straight[12] = {0, 0, 0, 1.0 / 3, 0, 0, 2.0 / 3, 0, 0, 1, 0, 0};
        ASSERT_EQ(linecurve[1].ncp, 4);
        for (int k = 0; k < 12; k++) EXPECT_NEAR(linecurve[1].cp[k], straight[k], 1e-12);
    }
}

}  // namespace
