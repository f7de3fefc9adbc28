// The written STEP files judged by independent readers: OpenCASCADE (load, shape check, counts,
// sewing) and the text-level checker. One file per class fixture.
#include <gtest/gtest.h>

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
    int freeEdges;  // after sewing; -1: not checked
};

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
        ASSERT_TRUE(occtCheckFile(target(), "step", &rep)) << name;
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
    }
};

TEST_F(StepOracleTest, ClassTwoPlaneAndCylinderPatchLoadAsValidFaces) {
    StepOptions o;
    o.firstExport = true;
    check("square with hole and uv curves", cadUnitSquare(true, true), o, {1, 8, 8, 1, 0, 8});
    check("rational cylinder patch", cadQuarterCylinder(true, true), o, {1, 4, 4, 1, 0, 4});
    check("bicubic cylinder patch", cadQuarterCylinder(false, false), o, {1, 4, 4, 1, 0, 4});
}

TEST_F(StepOracleTest, ClassFourTwoSquaresShareTheirEdge) {
    StepOptions o;
    o.conformclass = 4;
    o.uvflg = 1;
    check("two squares", cadTwoSquares(true), o, {2, 7, 6, 1, 0, 6});
}

TEST_F(StepOracleTest, ClassSixCubeIsAClosedValidSolid) {
    StepOptions o;
    o.uvflg = 1;
    check("cube", cadCube(true), o, {6, 12, 8, 1, 1, 0});
    o.uvflg = 0;
    check("two cubes", cadTwoCubes(false), o, {12, 24, 16, 2, 2, 0});
}
