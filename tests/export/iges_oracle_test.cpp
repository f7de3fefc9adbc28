// The written IGES files judged by independent readers: OpenCASCADE (load, one face per trimmed
// surface, shape check) and the text-level checker.
#include <gtest/gtest.h>

#include "tests/export/iges_support.h"
#include "tests/support/oracle.h"

using igestest::IgesTest;

class IgesOracleTest : public IgesTest {
  protected:
    void SetUp() override {
        IgesTest::SetUp();
        const std::string occt = occtUnavailableReason();
        const std::string text = fileCheckUnavailableReason();
        ASSERT_TRUE(occt.empty() && text.empty()) << occt << " " << text;
    }

    // Exports the first surface of every fixture into one file (in memory), then has both
    // readers judge it: every trimmed surface must come back as one valid face.
    void check(const char* name, const std::vector<CadFixture>& fixtures) {
        std::vector<TrimSurface> tbsf(1);
        for (const CadFixture& fx : fixtures) tbsf.push_back(fx.tbsf[1]);
        ASSERT_EQ(runSurfaces(tbsf, 2), 0) << name << exchangeLog();
        int issues = -1;
        std::string json;
        ASSERT_TRUE(fileCheckFile(paths().igesfile, &issues, &json)) << name << json;
        EXPECT_EQ(issues, 0) << name << json;
        OcctReport rep;
        ASSERT_TRUE(occtCheckFile(paths().igesfile, "iges", &rep)) << name;
        ASSERT_TRUE(rep.loaded) << name << rep.output;
        EXPECT_EQ(rep.faces, static_cast<int>(fixtures.size())) << name << rep.output;
        EXPECT_TRUE(rep.valid) << name << rep.output;
    }
};

TEST_F(IgesOracleTest, PlaneWithAndWithoutHoleAndParameterCurves) {
    check("squares", {cadUnitSquare(false, false), cadUnitSquare(false, true),
                      cadUnitSquare(true, false), cadUnitSquare(true, true)});
}

TEST_F(IgesOracleTest, RationalAndBicubicCylinderPatches) {
    check("cylinder patches", {cadQuarterCylinder(true, true), cadQuarterCylinder(false, false)});
}
