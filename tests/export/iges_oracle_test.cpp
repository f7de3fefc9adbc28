// The written IGES files judged by independent readers: OpenCASCADE (load, one face per trimmed
// surface, shape check, points of the fixtures' known shapes on the faces read back) and the
// text-level checker.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
    // readers judge it: every trimmed surface must come back as one valid face, and every point
    // of the fixtures' shapes must lie within `within` of the faces.
    void check(const char* name, const std::vector<CadFixture>& fixtures,
               const std::vector<double>& points, double within) {
        std::vector<TrimSurface> tbsf(1);
        for (const CadFixture& fx : fixtures) tbsf.push_back(fx.tbsf[1]);
        ASSERT_EQ(runSurfaces(tbsf, 2), 0) << name << exchangeLog();
        int issues = -1;
        std::string json;
        ASSERT_TRUE(fileCheckFile(paths().igesfile, &issues, &json)) << name << json;
        EXPECT_EQ(issues, 0) << name << json;
        OcctReport rep;
        ASSERT_TRUE(occtCheckFileWithPoints(paths().igesfile, "iges", points, &rep))
            << name << rep.output;
        ASSERT_TRUE(rep.loaded) << name << rep.output;
        EXPECT_EQ(rep.faces, static_cast<int>(fixtures.size())) << name << rep.output;
        EXPECT_TRUE(rep.valid) << name << rep.output;
        EXPECT_EQ(occtShapeMisses(rep, within, within, 0.0, 0.0), "") << name;
    }
};

TEST_F(IgesOracleTest, PlaneWithAndWithoutHoleAndParameterCurves) {
    // The four squares lie on one another: the points of the square with the hole lie on all.
    const double o[3] = {0, 0, 0}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    check("squares",
          {cadUnitSquare(false, false), cadUnitSquare(false, true), cadUnitSquare(true, false),
           cadUnitSquare(true, true)},
          parallelogramPoints(o, a, b, 9, 0.25, 0.75), 1e-6);
}

TEST_F(IgesOracleTest, RationalAndBicubicCylinderPatches) {
    // The bicubic patch is the cubic Bezier approximation of the quarter circle (within 2.8e-4 of
    // the radius), the rational one exact: each point of the quarter cylinder lies on both.
    std::vector<double> points;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 4; ++j) {
            const double t = std::acos(0.0) * i / 8;
            points.insert(points.end(), {std::cos(t), std::sin(t), j / 4.0});
        }
    check("cylinder patches", {cadQuarterCylinder(true, true), cadQuarterCylinder(false, false)},
          points, 5e-4);
}
