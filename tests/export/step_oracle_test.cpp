// The written STEP files judged by independent readers: OpenCASCADE (load, shape check, counts,
// sewing, and the faces' geometry: points of the fixture's known shape on the faces, the solids'
// volume) and the text-level checker. One file per class fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/export/step_support.h"
#include "tests/support/oracle.h"

using steptest::StepOptions;
using steptest::StepRun;
using steptest::StepTest;

namespace {

struct Expect {
    int faces;
    int edges;
    int vertices;
    int shells;
    int solids;
    int freeEdges;               // after sewing; -1: not checked
    std::vector<double> points;  // points of the fixture's shape, each on one of its faces
    double within;               // how far each may lie from the faces read back (mm)
    double volume;               // the solids' volume; 0: not checked
};

// Points on the known shapes of the fixtures.
std::vector<double> unitSquarePoints(bool hole) {
    const double o[3] = {0, 0, 0}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    return hole ? parallelogramPoints(o, a, b, 9, 0.25, 0.75) : parallelogramPoints(o, a, b, 9);
}

std::vector<double> twoSquaresPoints() {
    std::vector<double> p = unitSquarePoints(false);
    const double o[3] = {1, 0, 0}, a[3] = {0, 1, 0}, b[3] = {0, 0, 1};
    const std::vector<double> up = parallelogramPoints(o, a, b, 9);
    p.insert(p.end(), up.begin(), up.end());
    return p;
}

// The quarter cylinder of radius 1 about the z axis, 0 <= z <= 1, from (1,0,z) to (0,1,z).
std::vector<double> quarterCylinderPoints() {
    std::vector<double> p;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 4; ++j) {
            const double t = std::acos(0.0) * i / 8;
            p.insert(p.end(), {std::cos(t), std::sin(t), j / 4.0});
        }
    return p;
}

std::vector<double> twoCubesPoints() {
    std::vector<double> p = boxPoints(0, 0, 0, 1, 1, 1, 5);
    const std::vector<double> q = boxPoints(2, 0, 0, 3, 1, 1, 5);
    p.insert(p.end(), q.begin(), q.end());
    return p;
}

// The exact shapes come back to rounding; the bicubic cylinder patch is the cubic Bezier
// approximation of the quarter circle, within 2.8e-4 of the radius.
constexpr double kExact = 1e-6;
constexpr double kBezierArc = 5e-4;

}  // namespace

class StepOracleTest : public StepTest {
  protected:
    void SetUp() override {
        StepTest::SetUp();
        const std::string occt = occtUnavailableReason();
        const std::string text = fileCheckUnavailableReason();
        ASSERT_TRUE(occt.empty() && text.empty()) << occt << " " << text;
    }

    // Exports the fixture, then has both readers judge the file.
    void check(const char* name, const CadFixture& fx, const StepOptions& opt, const Expect& e) {
        const StepRun r = run(fx, opt);
        ASSERT_EQ(r.status, 0) << name;
        int issues = -1;
        std::string json;
        ASSERT_TRUE(fileCheckFile(target(), &issues, &json)) << name << json;
        EXPECT_EQ(issues, 0) << name << json;
        OcctReport rep;
        ASSERT_TRUE(occtCheckFileWithPoints(target(), "step", e.points, &rep))
            << name << rep.output;
        ASSERT_TRUE(rep.loaded) << name << rep.output;
        EXPECT_TRUE(rep.valid) << name << rep.output;
        EXPECT_EQ(rep.faces, e.faces) << name << rep.output;
        EXPECT_EQ(rep.edges, e.edges) << name << rep.output;
        EXPECT_EQ(rep.vertices, e.vertices) << name << rep.output;
        EXPECT_EQ(rep.shells, e.shells) << name << rep.output;
        EXPECT_EQ(rep.solids, e.solids) << name << rep.output;
        if (e.freeEdges >= 0) {
            EXPECT_EQ(rep.freeEdges, e.freeEdges) << name << rep.output;
        }
        EXPECT_EQ(occtShapeMisses(rep, e.within, e.within, e.volume, 1e-6), "") << name;
    }
};

TEST_F(StepOracleTest, ClassTwoPlaneAndCylinderPatchLoadAsValidFaces) {
    StepOptions o;
    o.firstExport = true;
    check("square with hole and uv curves", cadUnitSquare(true, true), o,
          {1, 8, 8, 1, 0, 8, unitSquarePoints(true), kExact, 0});
    check("rational cylinder patch", cadQuarterCylinder(true, true), o,
          {1, 4, 4, 1, 0, 4, quarterCylinderPoints(), kExact, 0});
    check("bicubic cylinder patch", cadQuarterCylinder(false, false), o,
          {1, 4, 4, 1, 0, 4, quarterCylinderPoints(), kBezierArc, 0});
}

TEST_F(StepOracleTest, ClassFourTwoSquaresShareTheirEdge) {
    StepOptions o;
    o.conformclass = 4;
    o.uvflg = 1;
    check("two squares", cadTwoSquares(true), o, {2, 7, 6, 1, 0, 6, twoSquaresPoints(), kExact, 0});
}

TEST_F(StepOracleTest, ClassSixCubeIsAClosedValidSolid) {
    StepOptions o;
    o.uvflg = 1;
    check("cube", cadCube(true), o, {6, 12, 8, 1, 1, 0, boxPoints(0, 0, 0, 1, 1, 1, 5), kExact, 1});
    o.uvflg = 0;
    check("two cubes", cadTwoCubes(false), o, {12, 24, 16, 2, 2, 0, twoCubesPoints(), kExact, 2});
}

// The unit cube with every face turned to face into it (each outer loop given the other way
// round): a solid written inside out. Its read-back must fail the volume comparison, which takes
// the sign: the faces enclose the cube's volume with the opposite sign.
TEST_F(StepOracleTest, InsideOutCubeFailsTheVolumeReadBack) {
    CadModelPlan plan;
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++)
                plan.nodes.push_back(
                    {static_cast<double>(i), static_cast<double>(j), static_cast<double>(k)});
    auto n = [](int i, int j, int k) { return 1 + i + 2 * j + 4 * k; };
    // Clockwise seen from outside: the faces' normals point into the cube.
    const std::vector<std::vector<int>> faces = {
        {n(0, 0, 0), n(1, 0, 0), n(1, 1, 0), n(0, 1, 0)},
        {n(0, 0, 1), n(0, 1, 1), n(1, 1, 1), n(1, 0, 1)},
        {n(0, 0, 0), n(0, 0, 1), n(1, 0, 1), n(1, 0, 0)},
        {n(0, 1, 0), n(1, 1, 0), n(1, 1, 1), n(0, 1, 1)},
        {n(0, 0, 0), n(0, 1, 0), n(0, 1, 1), n(0, 0, 1)},
        {n(1, 0, 0), n(1, 0, 1), n(1, 1, 1), n(1, 1, 0)},
    };
    for (const std::vector<int>& f : faces) cadAddPlanarFace(&plan, f, {}, 1);
    plan.shellpattern = {1};
    StepOptions o;
    o.uvflg = 1;
    const StepRun r = run(cadBuildFixture(plan, true), o);
    ASSERT_EQ(r.status, 0);
    OcctReport rep;
    ASSERT_TRUE(occtCheckFileWithPoints(target(), "step", boxPoints(0, 0, 0, 1, 1, 1, 5), &rep))
        << rep.output;
    ASSERT_TRUE(rep.loaded) << rep.output;
    EXPECT_EQ(rep.faces, 6) << rep.output;
    EXPECT_NEAR(rep.volume, -1.0, 1e-6) << rep.output;
    EXPECT_NE(occtShapeMisses(rep, kExact, kExact, 1.0, 1e-6).find("volume"), std::string::npos);
}
