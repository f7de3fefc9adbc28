// STEP classes 4 and 6: the bound model with shared edges and vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "export/step/numbering.h"
#include "tests/export/step_support.h"

using steptest::countOf;
using steptest::has;
using steptest::instances;
using steptest::refsOf;
using steptest::StepOptions;
using steptest::StepRun;
using steptest::StepTest;

namespace {

// Options for one conformance class, with or without parameter-space curves; every other option
// keeps its default.
StepOptions classOf(int cls, int uvflg = 0) {
    StepOptions o;
    o.conformclass = cls;
    o.uvflg = uvflg;
    return o;
}

// The entity name of an instance text.
std::string kind(const std::string& instance) {
    // Text before the first "("; an instance without one comes back whole, as find then gives
    // npos.
    return instance.substr(0, instance.find('('));
}

}  // namespace

TEST_F(StepTest, ClassSixNumbersTheFrameShellsAndFaces) {
    // Two separate cubes with default options, which the trace shows applied as class 6.
    const StepRun r = run(cadTwoCubes(false));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(steptest::tracedInt(r.log, "doc.appliedclass="), 6);
    const std::string& t = r.text;
    // The frame takes 11-21, the solids 22-23, their closed shells 24-25, and faces follow from
    // 26, each shell listing its six faces in order.
    for (const char* line : {
             "#11=SHAPE_REPRESENTATION_RELATIONSHIP('','',#12,#21);\n",
             "#12=SHAPE_REPRESENTATION('Document',(#13,#14),#",
             "#13=AXIS2_PLACEMENT_3D('',#19,#15,#16);\n",
             "#20=CARTESIAN_POINT('',(0.,0.,0.));\n",
             "#21=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#22,#23,#13),#",
             "#22=MANIFOLD_SOLID_BREP('S00000001',#24);\n",
             "#23=MANIFOLD_SOLID_BREP('S00000002',#25);\n",
             "#24=CLOSED_SHELL('',(#26,#27,#28,#29,#30,#31));\n",
             "#25=CLOSED_SHELL('',(#32,#33,#34,#35,#36,#37));\n",
             "#26=ADVANCED_FACE('P00000001',(#38),#",
         }) {
        EXPECT_TRUE(has(t, line)) << line;
    }
    // Two cubes of 12 edges and 8 vertices each; every face uses 4 oriented edges, 12 × 4 = 48.
    EXPECT_EQ(countOf(t, "=EDGE_CURVE("), 24);
    EXPECT_EQ(countOf(t, "=VERTEX_POINT("), 16);
    EXPECT_EQ(countOf(t, "=ORIENTED_EDGE("), 48);
    // 24 instances end in ".F.", one reversed use for each of the 24 edges.
    EXPECT_EQ(countOf(t, ".F.);\n"), 24);
    EXPECT_EQ(countOf(t, "=STYLED_ITEM("), 2);
    EXPECT_TRUE(has(t, "STYLED_ITEM('',(#") && has(t, "),#22);\n"));
}

TEST_F(StepTest, ClassFourWritesOpenAndClosedShellsByPattern) {
    CadFixture fx = cadTwoCubes(false);
    // A negative pattern entry makes the second shell open while the first stays closed.
    fx.shell.pattern[2] = -1;
    const StepRun r = run(fx, classOf(4));
    ASSERT_EQ(r.status, 0);
    // Class 4 writes shell-based surface models in a manifold surface representation instead of
    // breps.
    EXPECT_TRUE(has(r.text, "#21=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#22,#23,#13),#"));
    EXPECT_TRUE(has(r.text, "#22=SHELL_BASED_SURFACE_MODEL('S00000001',(#24));\n"));
    EXPECT_TRUE(has(r.text, "#24=CLOSED_SHELL('',(#26,"));
    EXPECT_TRUE(has(r.text, "#25=OPEN_SHELL('',(#32,"));
    EXPECT_TRUE(has(r.log, "<open_shell=>"));
    EXPECT_TRUE(has(r.log, "<close_shell=>"));
}

// The line shared by the two squares: one edge, used by a ".T." and a ".F." oriented edge, and
// with parameter-space curves one surface curve carrying the two bounds' pcurves.
TEST_F(StepTest, SharedLineIsOneEdgeWithTwoOrientedUsesAndTwoPcurves) {
    const StepRun r = run(cadTwoSquares(true), classOf(4, 1));
    ASSERT_EQ(r.status, 0);
    const std::map<int, std::string> inst = instances(r.text);
    std::map<int, std::vector<std::string>> uses;  // edge -> senses of its oriented edges
    for (const auto& [n, text] : inst) {
        if (kind(text) != "ORIENTED_EDGE") continue;
        // An ORIENTED_EDGE's first reference is its edge, and its text ends in the sense and ")",
        // so the 3 characters before the last are ".T." or ".F.".
        uses[refsOf(text)[0]].push_back(text.substr(text.size() - 4, 3));
    }
    // 4 + 4 edges with one shared gives 7 distinct edges.
    ASSERT_EQ(uses.size(), 7u);
    int shared = 0;
    for (const auto& [edge, senses] : uses) {
        if (senses.size() == 1) {
            EXPECT_EQ(senses[0], ".T.");
            continue;
        }
        // Uses are collected in instance order, so the first square's forward use precedes the
        // second square's reversed one.
        ASSERT_EQ(senses.size(), 2u);
        EXPECT_EQ(senses[0], ".T.");
        EXPECT_EQ(senses[1], ".F.");
        shared = edge;
    }
    ASSERT_NE(shared, 0);
    // EDGE_CURVE('',#start,#end,#surfacecurve,.T.) from (1,0,0) to (1,1,0).
    const std::vector<int> e = refsOf(inst.at(shared));
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(inst.at(refsOf(inst.at(e[0]))[0]),
              "CARTESIAN_POINT('',(1.000000,0.000000,0.000000))");
    EXPECT_EQ(inst.at(refsOf(inst.at(e[1]))[0]),
              "CARTESIAN_POINT('',(1.000000,1.000000,0.000000))");
    const std::string& sc = inst.at(e[2]);
    // The surface curve refers to the 3D curve, then one pcurve per face using the edge.
    const std::vector<int> s = refsOf(sc);
    ASSERT_EQ(s.size(), 3u);
    char expected[128];
    std::snprintf(expected, sizeof expected, "SURFACE_CURVE('',#%d,(#%d,#%d),.PCURVE_S1.)", s[0],
                  s[1], s[2]);
    EXPECT_EQ(sc, expected);
    // With uv curves every edge, shared or not, gets a surface curve: 7.
    EXPECT_EQ(countOf(r.text, "=SURFACE_CURVE("), 7);
    // The first pcurve lies on the first face's surface, the second on the second's.
    EXPECT_EQ(kind(inst.at(24)), "ADVANCED_FACE");
    // A face's last reference is its surface; instances 24 and 25 are the two faces.
    EXPECT_EQ(refsOf(inst.at(s[1]))[0], refsOf(inst.at(24)).back());
    EXPECT_EQ(refsOf(inst.at(s[2]))[0], refsOf(inst.at(25)).back());
    // Each pcurve runs with the edge, from (1,0,0) to (1,1,0): on the first square that is
    // (u, v) = (1, 0) to (1, 1); on the standing square (origin (1,1,0), u towards (1,0,0)) it
    // is (1, 0) to (0, 0), against that face's loop.
    const struct {
        int pcurve;
        const char* first;
        const char* last;
    } ends[] = {{s[1], "(1.000000,0.000000)", "(1.000000,1.000000)"},
                {s[2], "(1.000000,0.000000)", "(0.000000,0.000000)"}};
    for (const auto& c : ends) {
        // A pcurve refers to its surface, then its definitional representation, whose first
        // reference is the 2D curve; the first and last of its four points are the curve's ends.
        const int defrep = refsOf(inst.at(c.pcurve))[1];
        const int curve = refsOf(inst.at(defrep))[0];
        const std::vector<int> pts = refsOf(inst.at(curve));
        ASSERT_EQ(pts.size(), 4u);
        EXPECT_EQ(inst.at(pts.front()), std::string("CARTESIAN_POINT('',") + c.first + ")");
        EXPECT_EQ(inst.at(pts.back()), std::string("CARTESIAN_POINT('',") + c.last + ")");
    }
}

TEST_F(StepTest, ModelWithoutBoundCurvesIsWrittenWithoutPcurves) {
    CadFixture fx = cadTwoSquares(true);
    // Clearing one bound-curve flag drops every pcurve, yet the export still succeeds and leaves
    // no dangling reference.
    fx.model.boundflag[3] = 0;
    const StepRun r = run(fx, classOf(4, 1));
    ASSERT_EQ(r.status, 0);
    EXPECT_FALSE(has(r.text, "PCURVE"));
    EXPECT_TRUE(has(r.log, "written_without_uv_curves"));
    EXPECT_TRUE(steptest::referenceFaults(r.text).empty());
}

TEST_F(StepTest, ModelThatDoesNotFitItsListsIsRefusedBeforeWriting) {
    struct Case {
        const char* name;
        void (*spoil)(CadFixture*);
        int status;
    } cases[] = {
        {"loops outnumber numloop", [](CadFixture* f) { f->model.numloop = 5; }, 3},
        {"curves outnumber numbound", [](CadFixture* f) { f->model.numbound = 23; }, 4},
        {"bound used twice",
         [](CadFixture* f) { f->model.faceblop[3].bound[0] = f->model.faceblop[1].bound[0]; }, 5},
        {"bound out of range", [](CadFixture* f) { f->model.faceblop[1].bound[2] = 25; }, 5},
        {"line not in the model", [](CadFixture* f) { f->model.lineflag[4] = 0; }, 5},
        {"node not in the model", [](CadFixture* f) { f->model.nodeflag[8] = 0; }, 5},
        {"list shorter than its count", [](CadFixture* f) { f->model.faceblop[2].count = 5; }, 5},
        {"used line without a curve", [](CadFixture* f) { f->model.linecurve[2] = Bcv{}; }, 7},
        {"surface not finite", [](CadFixture* f) { f->model.surface[6].cp[0] = NAN; }, 7},
        {"node not finite", [](CadFixture* f) { f->model.nodepoint[5] = INFINITY; }, 7},
        {"surface of degree 0", [](CadFixture* f) { f->model.surface[1].mu = 0; }, 7},
    };
    // Each case spoils a fresh cube; the status tells which check refused it: 3 loops, 4 bound
    // curves, 5 lists and membership, 7 geometry.
    for (const Case& c : cases) {
        CadFixture fx = cadCube(false);
        c.spoil(&fx);
        writeFile(target(), "earlier");
        const StepRun r = run(fx, classOf(6));
        EXPECT_EQ(r.status, c.status) << c.name;
        // The earlier text survives, so the refusal comes before anything is written.
        EXPECT_EQ(r.text, "earlier") << c.name;
    }
}

TEST_F(StepTest, UnusedLineWithoutCurveAndFaceWithoutListAreLeftOut) {
    CadFixture fx = cadTwoSquares(false);
    // Line 8: flagged, no curve, used by no loop.
    ModelData& m = fx.model;
    // An eighth line is appended to every per-line array so all keep the same length: a flag, a
    // use count, two bound entries, two nodes and an empty curve.
    m.numline = 8;
    m.lineflag.push_back(1);
    m.lineuse.push_back(0);
    m.linebound.insert(m.linebound.end(), {0, 0});
    m.linenode.insert(m.linenode.end(), {1, 2});
    m.linecurve.push_back(Bcv{});
    // Face 2 without its outer list.
    m.faceblop[2] = FaceBlop{};
    const StepRun r = run(fx, classOf(4));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(countOf(r.text, "=ADVANCED_FACE("), 1);
    EXPECT_EQ(countOf(r.text, "=EDGE_CURVE("), 7);
    EXPECT_TRUE(has(r.log, "no_curve_skipped"));
    EXPECT_TRUE(has(r.log, "no_outer_list_skipped"));
    EXPECT_TRUE(steptest::referenceFaults(r.text).empty());
}

TEST_F(StepTest, ShellWithoutFacesIsLeftOutWithItsReferences) {
    CadFixture fx = cadTwoCubes(false);
    // Faces 7-12, all of the second cube, lose their lists, leaving its shell empty.
    for (int i = 7; i <= 12; i++) fx.model.faceblop[static_cast<size_t>(i)] = FaceBlop{};
    const StepRun r = run(fx, classOf(6));
    ASSERT_EQ(r.status, 0);
    // The brep lists only solid #22 and the placement; #23, #25 and the second styled item are
    // gone.
    EXPECT_TRUE(has(r.text, "#21=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#22,#13),#"));
    EXPECT_FALSE(has(r.text, "\n#23=") || has(r.text, "\n#25="));
    EXPECT_EQ(countOf(r.text, "=STYLED_ITEM("), 1);
    EXPECT_TRUE(has(r.log, "<empty_shell=>"));
    EXPECT_TRUE(steptest::referenceFaults(r.text).empty());
}

TEST(StepNumbering, ModelItemsFollowTheModelOrder) {
    // The square with a hole as a class-4 model: numbers from 22 + 2 after one shell.
    CadFixture fx = cadUnitSquare(true, true);
    ExternalShellNum num;
    StepFrameNum frame;
    int next = 0;
    // The numbering steps run in order: allocate, frame and shells, shape items, view, then free,
    // each continuing from next.
    ASSERT_EQ(exportAlcExternalShellNum(fx.model, fx.shell, &num), 0);
    ASSERT_EQ(exportSetExternalShellNum4(fx.shell, &num, &frame, &next), 0);
    // The frame takes 11, 12 and 21; the one class-4 model and its shell follow at 22 and 23.
    EXPECT_EQ(frame.relationship, 11);
    EXPECT_EQ(frame.shaperep, 12);
    EXPECT_EQ(frame.surfshaperep, 21);
    EXPECT_EQ(num.model[1], 22);
    EXPECT_EQ(num.shell[1], 23);
    ASSERT_EQ(next, 24);
    ASSERT_EQ(exportSetExternalShellFullShapeNum(fx.model, fx.shell, &num, &next), 0);
    ASSERT_TRUE(num.uv);
    // One face with a hole: face 24, its loop lists 25-26, edge loops 27-28, then 8 each of
    // oriented edges (29-36), vertices (37-44), edge curves (45-52), surface curves (53-60),
    // pcurves (61-68), definitional representations (69-76) and bound curves (77-84).
    EXPECT_EQ(num.face[1].face, 24);
    EXPECT_EQ(num.face[1].outerbound, 25);
    EXPECT_EQ(num.face[1].innerbound, std::vector<int>{26});
    EXPECT_EQ(num.edgeloop[1], 27);
    EXPECT_EQ(num.edgeloop[2], 28);
    for (int b = 1; b <= 8; b++) EXPECT_EQ(num.orientededge[static_cast<size_t>(b)], 28 + b);
    for (int v = 1; v <= 8; v++) EXPECT_EQ(num.vertex[static_cast<size_t>(v)].entity, 36 + v);
    for (int l = 1; l <= 8; l++) EXPECT_EQ(num.edgecurve[static_cast<size_t>(l)], 44 + l);
    for (int l = 1; l <= 8; l++) EXPECT_EQ(num.surfacecurve[static_cast<size_t>(l)], 52 + l);
    for (int b = 1; b <= 8; b++) EXPECT_EQ(num.pcurve[static_cast<size_t>(b)], 60 + b);
    for (int b = 1; b <= 8; b++) EXPECT_EQ(num.defrep[static_cast<size_t>(b)], 68 + b);
    for (int b = 1; b <= 8; b++) EXPECT_EQ(num.boundcurve[static_cast<size_t>(b)].entity, 76 + b);
    // The 2D context 85 separates the bound curves from the 8 line curves 86-93 and the surface
    // 94.
    EXPECT_EQ(num.context2d, 85);
    for (int l = 1; l <= 8; l++) EXPECT_EQ(num.linecurve[static_cast<size_t>(l)].entity, 85 + l);
    EXPECT_EQ(num.surface[1].entity, 94);
    // Points: nodes 95..102, bound curves 4 each from 103, line curves, then the surface.
    EXPECT_EQ(num.vertex[1].first, 95);
    EXPECT_EQ(num.vertex[8].first, 102);
    EXPECT_EQ(num.boundcurve[1].first, 103);
    EXPECT_EQ(num.boundcurve[8].first, 131);
    EXPECT_EQ(num.linecurve[1].first, 135);
    EXPECT_EQ(num.surface[1].first, 167);
    EXPECT_EQ(next, 171);
    ASSERT_EQ(exportSetExternalShellViewNum(&num, &frame, &next), 0);
    // The view continues at next: presentation 171, first view item 172.
    EXPECT_EQ(frame.presentation, 171);
    EXPECT_EQ(num.view[1].item[0], 172);
    EXPECT_EQ(frame.shapedef, 181 + 12);
    EXPECT_EQ(frame.productdef, 181 + 15);
    EXPECT_EQ(frame.context, 181 + 29);
    EXPECT_EQ(exportFreExternalShellNum(&num), 0);
    EXPECT_TRUE(num.face.empty());
}
