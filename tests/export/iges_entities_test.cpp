// Translation of trimmed surfaces into IGES entities, written by the in-memory route: the entity
// tree and its order, the parameter texts, the directory entries, rational flags and the
// handling of a surface that cannot be translated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tests/export/iges_support.h"

using igestest::deField;
using igestest::deTypes;
using igestest::has;
using igestest::IgesFile;
using igestest::IgesTest;
using igestest::paramLineCount;
using igestest::paramText;

namespace {

// The field list of a parameter text (without the closing ";").
std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ',' || c == ';') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

// A quadratic parameter-space curve along the same chord (0,0) -> (1,0) over [0, 1].
Bcv quadraticUv() {
    const double knot[6] = {0, 0, 0, 1, 1, 1};
    const double cp[9] = {0, 0, 0, 0.5, 0, 0, 1, 0, 0};
    Bcv c;
    EXPECT_EQ(cagdSetBcv(2, 6, knot, 3, cp, &c), 0);
    return c;
}

}  // namespace

class IgesEntitiesTest : public IgesTest {};

TEST_F(IgesEntitiesTest, SquareWithParameterSpaceCurvesGivesTheEntityTree) {
    ASSERT_EQ(run(cadUnitSquare(false, true), 2, 5), 0);
    EXPECT_EQ(igestest::layoutFaults(igesText()), std::vector<std::string>{});
    const IgesFile f = iges();
    EXPECT_EQ(deTypes(f),
              (std::vector<int>{128, 112, 112, 112, 112, 102, 126, 126, 126, 126, 102, 142, 144}));
    EXPECT_EQ(f.D.size(), 26u);
    EXPECT_EQ(paramText(f, 11), "102,4,3,5,7,9,0,0;");
    EXPECT_EQ(paramText(f, 21), "102,4,13,15,17,19,0,0;");
    EXPECT_EQ(paramText(f, 23), "142,0,1,11,21,0,0,0;");
    EXPECT_EQ(paramText(f, 25), "144,1,1,0,23,0,0;");
    // The first parameter-space curve runs from (0,0) to (1,0) over [0,1]: x = t, y = 0, in
    // the power form written with exponents; its end point (1,0) with derivative (1,0).
    const std::string zero4 = "0.00000000E+00,0.00000000E+00,0.00000000E+00,0.00000000E+00,";
    EXPECT_EQ(paramText(f, 3),
              "112,6,2,2,1,0.000000,1.000000,0.00000000E+00,1.00000000E+00,0.00000000E+00,"
              "0.00000000E+00," +
                  zero4 + zero4 +
                  "1.000000,1.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
                  "0.000000,0.000000,0.000000,0.000000,0,0;");
    // Model-space members: straight cubics of the square's edges.
    EXPECT_EQ(paramText(f, 13),
              "126,3,3,0,0,1,0,0.000000,0.000000,0.000000,0.000000,1.000000,1.000000,1.000000,"
              "1.000000,1.000000,1.000000,1.000000,1.000000,0.000000,0.000000,0.000000,0.333333,"
              "0.000000,0.000000,0.666667,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
              "1.000000,0.000000,0.000000,0.000000,0,0;");
}

TEST_F(IgesEntitiesTest, SquareWithoutParameterSpaceCurves) {
    ASSERT_EQ(run(cadUnitSquare(false, false), 2), 0);
    const IgesFile f = iges();
    EXPECT_EQ(deTypes(f), (std::vector<int>{128, 126, 126, 126, 126, 102, 142, 144}));
    EXPECT_EQ(f.D.size(), 16u);
    EXPECT_EQ(paramText(f, 13), "142,0,1,0,11,0,0,0;");
    EXPECT_EQ(paramText(f, 15), "144,1,1,0,13,0,0;");
}

TEST_F(IgesEntitiesTest, UnitSquareSurfaceText) {
    ASSERT_EQ(run(cadUnitSquare(false, false), 2), 0);
    const IgesFile f = iges();
    EXPECT_EQ(paramText(f, 1),
              "128,1,1,1,1,0,0,1,0,0,0.000000,0.000000,1.000000,1.000000,0.000000,0.000000,"
              "1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,0.000000,0.000000,0.000000,"
              "1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,1.000000,1.000000,0.000000,"
              "0.000000,1.000000,0.000000,1.000000,0,0;");
    EXPECT_EQ(paramLineCount(f, 1), 5);
    // No field is split: every P line's data ends with a delimiter.
    for (const std::string& line : f.P) {
        std::string data = line.substr(0, 64);
        while (!data.empty() && data.back() == ' ') data.pop_back();
        ASSERT_FALSE(data.empty());
        EXPECT_TRUE(data.back() == ',' || data.back() == ';') << line;
    }
    EXPECT_EQ(f.D[0],
              "     128       1       0       0       0       0       0       000010000D      1");
}

TEST_F(IgesEntitiesTest, DirectoryEntriesCarryStatusLevelColourAndLabel) {
    ASSERT_EQ(run(cadUnitSquare(false, true), 2, 5), 0);
    const IgesFile f = iges();
    // D order 128, 112 x4, 102, 126 x4, 102, 142, 144; names: 144, 128, 142, 126s, 112s.
    const char* labels[13] = {"P0000102", "P0000108", "P0000109", "P0000110", "P0000111",
                              "",         "P0000104", "P0000105", "P0000106", "P0000107",
                              "",         "P0000103", "P0000101"};
    for (int e = 0; e < 13; e++) {
        const int de = 2 * e + 1;
        const int type = std::atoi(deField(f, de, 1, 1).c_str());
        std::string label = deField(f, de, 2, 8);
        label.erase(0, label.find_first_not_of(' '));
        EXPECT_EQ(label, labels[e]) << de;
        EXPECT_EQ(deField(f, de, 1, 9), type == 144 ? "00000000" : "00010000") << de;
        const int level = std::atoi(deField(f, de, 1, 5).c_str());
        const int colour = std::atoi(deField(f, de, 2, 3).c_str());
        if (type == 102) {
            EXPECT_EQ(level, 255) << de;
            EXPECT_EQ(colour, 0) << de;
        } else if (type == 144) {
            EXPECT_EQ(level, 0) << de;
            EXPECT_EQ(colour, 5) << de;  // the surface's attribute colour
        } else {
            EXPECT_EQ(level, 0) << de;
            EXPECT_EQ(colour, 3) << de;
        }
        EXPECT_EQ(deField(f, de, 2, 5), "       0") << de;  // form
    }
}

TEST_F(IgesEntitiesTest, InnerLoopsFollowTheOuterLoop) {
    ASSERT_EQ(run(cadUnitSquare(true, false), 2), 0);
    EXPECT_EQ(igestest::layoutFaults(igesText()), std::vector<std::string>{});
    const IgesFile f = iges();
    EXPECT_EQ(deTypes(f), (std::vector<int>{128, 126, 126, 126, 126, 102, 142, 126, 126, 126, 126,
                                            102, 142, 144}));
    EXPECT_EQ(paramText(f, 25), "142,0,1,0,23,0,0,0;");
    EXPECT_EQ(paramText(f, 27), "144,1,1,1,13,25,0,0;");
    // Names: 144, base, outer 142, its four curves, inner 142 (P0000108), its curves.
    EXPECT_EQ(deField(f, 25, 2, 8), "P0000108");
    EXPECT_EQ(deField(f, 15, 2, 8), "P0000109");
}

TEST_F(IgesEntitiesTest, RationalGeometryIsFlaggedRational) {
    ASSERT_EQ(run(cadQuarterCylinder(true, false), 2), 0);
    IgesFile f = iges();
    ASSERT_EQ(deTypes(f), (std::vector<int>{128, 126, 126, 126, 126, 102, 142, 144}));
    EXPECT_EQ(fields(paramText(f, 1))[7], "0");  // PROP3 of the surface: rational
    EXPECT_EQ(fields(paramText(f, 3))[5], "0");  // the arc at z = 0
    EXPECT_EQ(fields(paramText(f, 5))[5], "1");  // the straight line
    EXPECT_TRUE(has(paramText(f, 1), "0.707107"));
    ASSERT_EQ(run(cadQuarterCylinder(false, false), 2), 0);
    f = iges();
    EXPECT_EQ(fields(paramText(f, 1))[7], "1");
    EXPECT_EQ(fields(paramText(f, 3))[5], "1");
}

TEST_F(IgesEntitiesTest, UntranslatableSurfaceIsLeftOutWhole) {
    // Surface 1's first parameter-space curve is quadratic (only cubics have a 112); surface 2
    // is sound and is still written.
    CadFixture bad = cadUnitSquare(false, true);
    bad.tbsf[1].outer.uv[0].bcv = quadraticUv();
    const CadFixture good = cadUnitSquare(false, true);
    std::vector<TrimSurface> tbsf = {TrimSurface{}, bad.tbsf[1], good.tbsf[1]};
    EXPECT_EQ(runSurfaces(tbsf, 2), 203);
    const std::string log = exchangeLog();
    const std::size_t member = log.find(" -2 :: トリム面：UV境界線エラー::1本目\n");
    const std::size_t loop = log.find(" -2 :: トリム面：外周ループ入力処理エラー\n");
    const std::size_t stop =
        log.find(" -2 :: " + paths().igesfile + "ファイル:P0000101以降の要素変換不可能\n");
    ASSERT_NE(member, std::string::npos) << log;
    ASSERT_NE(loop, std::string::npos) << log;
    ASSERT_NE(stop, std::string::npos) << log;
    EXPECT_LT(member, loop);
    EXPECT_LT(loop, stop);
    EXPECT_FALSE(has(log, "終了")) << log;
    // Only surface 2 is in the file, complete and numbered from 1.
    const IgesFile f = iges();
    EXPECT_EQ(f.D.size(), 26u);
    EXPECT_EQ(deField(f, 25, 2, 8), "P0000201");
    EXPECT_EQ(paramText(f, 25), "144,1,1,0,23,0,0;");
    // The trace log holds an error line of the exporter.
    EXPECT_TRUE(has(traceLog(), "Error occured  MainOutputIgesFile2")) << traceLog();
}

TEST_F(IgesEntitiesTest, NonFiniteValueRefusesItsSurface) {
    CadFixture bad = cadUnitSquare(false, false);
    bad.tbsf[1].bsf.cp[2] = std::nan("");
    const CadFixture good = cadUnitSquare(true, false);
    std::vector<TrimSurface> tbsf = {TrimSurface{}, bad.tbsf[1], good.tbsf[1]};
    EXPECT_EQ(runSurfaces(tbsf, 2), 203);
    const std::string text = igesText();
    EXPECT_FALSE(has(text, "nan")) << text;
    const IgesFile f = iges();
    // No line of surface 1 was kept: surface 2's base surface is entity 1.
    EXPECT_EQ(deTypes(f).size(), 14u);
    EXPECT_EQ(deField(f, 1, 2, 8), "P0000202");
    EXPECT_TRUE(has(exchangeLog(), " -2 :: トリム面：出力処理エラー\n")) << exchangeLog();
}

TEST_F(IgesEntitiesTest, SurfacesWithoutOuterCurvesAreSkippedSilently) {
    CadFixture fx = cadUnitSquare(false, false);
    fx.tbsf[1].outer.n3d = 0;
    EXPECT_EQ(run(fx, 2), 0);
    EXPECT_TRUE(iges().D.empty());
    const std::string log = exchangeLog();
    EXPECT_TRUE(has(log, "終了")) << log;
    EXPECT_FALSE(has(log, "::")) << log;
}
