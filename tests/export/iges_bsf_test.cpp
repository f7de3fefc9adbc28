// Standard-geometry (.bsf) files: the keyword layout as written, the names, the read-back into
// IGES entities through the folder route, the reader's error lines and the refusal of values
// the fixed layout cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "export/iges/bsfwrite.h"
#include "export/iges/exchlog.h"
#include "platform/files.h"
#include "tests/export/iges_support.h"

using igestest::deField;
using igestest::deTypes;
using igestest::has;
using igestest::IgesFile;
using igestest::IgesTest;
using igestest::paramText;

namespace {

// Splits on newlines; a trailing newline adds no empty last element.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The text with its first line equal to `from` replaced by `to`.
std::string replaceLine(const std::string& text, const std::string& from, const std::string& to) {
    // Matching with a newline on each side finds only a whole line, so the first and last lines of
    // the text can never be replaced. at points at the newline before the match, and at + 1 +
    // from.size() points at the newline after it.
    const std::size_t at = text.find("\n" + from + "\n");
    EXPECT_NE(at, std::string::npos) << from;
    // After a failed expectation the text is returned unchanged, so the case runs on and fails on
    // its own checks.
    if (at == std::string::npos) return text;
    return text.substr(0, at + 1) + to + text.substr(at + 1 + from.size());
}

}  // namespace

class IgesBsfTest : public IgesTest {
  protected:
    // The text of the standard-geometry file of the fixture's surface 1 as surface isurf.
    std::string bsfText(const TrimSurface& t, int isurf = 1, int colour = 3) {
        const std::string path = dir.file("one.bsf");
        EXPECT_EQ(cagdWriteTbsfFile(path, isurf, t, colour), 0);
        const std::string text = readFile(path);
        // The file is deleted so that the directory holds no .bsf between calls; the last test
        // relies on that.
        platformDeleteFile(path);
        return text;
    }
    // Puts the texts into the output folder as ct2surf000001.bsf, ... and runs the folder route
    // (level 3).
    int readBack(const std::vector<std::string>& texts) {
        EXPECT_EQ(platformCreateFolder(paths().outfolder), 0);
        for (std::size_t k = 0; k < texts.size(); k++) {
            char name[64];
            // Six-digit numbering from 1: the first text becomes ct2surf000001.bsf.
            std::snprintf(name, sizeof name, "ct2surf%06d.bsf", static_cast<int>(k + 1));
            EXPECT_TRUE(writeFile(platformJoinPath(paths().outfolder, name), texts[k]));
        }
        return runSurfaces({TrimSurface{}}, 3);
    }
};

TEST_F(IgesBsfTest, KeywordsAsWritten) {
    // The name is P followed by the surface number in five digits and the entity number in two:
    // surface 1, entity 01 gives P0000101.
    const std::vector<std::string> l = lines(bsfText(cadUnitSquare(false, true).tbsf[1]));
    const std::vector<std::string> head = {
        "FILE       StdGeomFile",
        "VERSION    V02-001",
        "NUMBERS        1",
        "***",
        "DATA       P0000101",
        "TYPE       BEZIER",
        "GEOMETRY   TRIM_S",
        "LAYER      0",
        "COLOR      GREEN",
        "*",
        "NUM_OUTER      1",
        "NUM_INNER      0",
        "*",
        "DATA       P0000102",
        "TYPE       BEZIER",
        "GEOMETRY   BASE_S",
        "LAYER      0",
        "COLOR      GREEN",
        "*",
        "UM            1",
        "VM            1",
        "UPATCH        1",
        "VPATCH        1",
        "NUP           2",
        "NVP           2",
        "RATU          0",
        "RATV          0",
        "FORMU         0",
        "FORMV         0",
        "UNIMLTU       0",
        "UNIMLTV       0",
        "BLNK      ",
        "BLNK      ",
        "NUM_CP        4",
        "CP     0            0.00000000          0.00000000          0.00000000",
    };
    // There must be lines past the header, so the tail checks below index within range.
    ASSERT_GT(l.size(), head.size());
    for (std::size_t k = 0; k < head.size(); k++) EXPECT_EQ(l[k], head[k]) << k;
    EXPECT_EQ(l[l.size() - 2], "***");
    EXPECT_EQ(l.back(), "END");
    // The same surface written again gives the same text, which is searched for whole-line
    // fragments.
    const std::string text = bsfText(cadUnitSquare(false, true).tbsf[1]);
    EXPECT_TRUE(has(text, "\nPU            0.00000000            1.00000000\n"));
    EXPECT_TRUE(
        has(text, "\nKU      7            1.00000000\nNUM_MLTU       2\nMU      0           4\n"));
    EXPECT_TRUE(has(text, "\nP            0.00000000            1.00000000\n"));
    // The first parameter-space curve: x = t, y = 0 over [0, 1], end values at t = 1.
    EXPECT_TRUE(has(text,
                    "\nBS            2\nNDIM          1\nNUM_BP        2\n"
                    "BP        0.00000000e+00\nBP        1.00000000e+00\n"
                    "X_CRD    0      0.00000000e+00      1.00000000e+00      0.00000000e+00      "
                    "0.00000000e+00\n"))
        << text;
    EXPECT_TRUE(has(text,
                    "\nVAL           1.00000000e+00      0.00000000e+00      0.00000000e+00\n"
                    "FST_D         1.00000000e+00      0.00000000e+00      0.00000000e+00\n"))
        << text;
    // Names run on through the loop: OUTER 103, four 3D_EDGE 104..107, four UV_EDGE 108..111.
    EXPECT_TRUE(has(text, "DATA       P0000103\nTYPE       BEZIER\nGEOMETRY   OUTER\n"));
    EXPECT_TRUE(has(text, "DATA       P0000111\nTYPE       BEZIER\nGEOMETRY   UV_EDGE\n"));
}

TEST_F(IgesBsfTest, NamesOfSurfaceTwelveAndColourWords) {
    // For surface 12 the names run from P0001201 and stop at 07. Colour 6 writes MAGENTA, colour 3
    // writes GREEN as in the header above, and colour 0 writes no COLOR line at all.
    const std::string text = bsfText(cadUnitSquare(false, false).tbsf[1], 12, 6);
    EXPECT_TRUE(has(text, "DATA       P0001201\n"));
    EXPECT_TRUE(has(text, "DATA       P0001202\n"));
    EXPECT_TRUE(has(text, "DATA       P0001207\n"));
    EXPECT_FALSE(has(text, "DATA       P0001208\n"));
    EXPECT_TRUE(has(text, "COLOR      MAGENTA\n"));
    EXPECT_FALSE(has(bsfText(cadUnitSquare(false, false).tbsf[1], 1, 0), "COLOR"));
}

TEST_F(IgesBsfTest, RationalSurfaceIsMarkedAndKeepsItsWeights) {
    const std::string text = bsfText(cadQuarterCylinder(true, false).tbsf[1]);
    EXPECT_TRUE(has(text, "\nRATU          1\n"));
    // 0.70710678 is √2/2, the middle weight of a quarter-circle arc.
    EXPECT_TRUE(has(text,
                    "\nNUM_WP        6\nWP     0            1.00000000\n"
                    "WP     1            0.70710678\n"));
    EXPECT_TRUE(has(text, "\nRAT            1\n"));  // the arcs
    ASSERT_EQ(readBack({text}), 0);
    const IgesFile f = iges();
    // These are the IGES entity types in order: surface 128, four 126 curves, the 102 composite,
    // the 142 curve on surface and the 144 trimmed surface.
    ASSERT_EQ(deTypes(f), (std::vector<int>{128, 126, 126, 126, 126, 102, 142, 144}));
    EXPECT_TRUE(has(paramText(f, 1), "128,2,1,2,1,0,0,0,0,0,"));  // PROP3 0: rational
}

TEST_F(IgesBsfTest, SurfaceWithoutLoopsIsAStandaloneSurface) {
    TrimSurface t = cadUnitSquare(false, false).tbsf[1];
    t.nouter = 0;
    const std::string text = bsfText(t);
    EXPECT_TRUE(has(text, "***\nDATA       P0000101\nTYPE       BEZIER\nGEOMETRY   SURFACE\n"));
    EXPECT_FALSE(has(text, "NUM_OUTER"));
    EXPECT_FALSE(has(text, "P0000102"));
    ASSERT_EQ(readBack({text}), 0);
    const IgesFile f = iges();
    ASSERT_EQ(deTypes(f), (std::vector<int>{128}));
    // With no loops only a bare 128 is written. Its entity label on the second directory line
    // carries the name P0000101 from the file.
    EXPECT_EQ(deField(f, 1, 1, 9), "00000000");
    EXPECT_EQ(deField(f, 1, 2, 8), "P0000101");
}

TEST_F(IgesBsfTest, ReadBackGivesTheInMemoryEntities) {
    const CadFixture fx = cadUnitSquare(true, true);
    ASSERT_EQ(readBack({bsfText(fx.tbsf[1])}), 0);
    const IgesFile f = iges();
    EXPECT_EQ(deTypes(f).size(), 24u);
    // The 144 at directory entry 47 points to the surface at 1, the outer boundary at 23 and one
    // inner boundary at 45. The composite at 11 joins the four curves at 3, 5, 7 and 9.
    EXPECT_EQ(paramText(f, 47), "144,1,1,1,23,45,0,0;");
    EXPECT_EQ(paramText(f, 11), "102,4,3,5,7,9,0,0;");
}

TEST_F(IgesBsfTest, ReaderErrors) {
    const std::string good = bsfText(cadUnitSquare(false, true).tbsf[1]);
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Each case changes one line of a file that is otherwise valid. The code at the start of each
    // expected message is -1 for a bad value, while a key left without a value gives -2.
    const Case cases[] = {
        {"uv curve of NDIM 2", replaceLine(good, "NDIM          1", "NDIM          2"),
         " -1 :: UV Curve：NDIM\n"},
        {"version", replaceLine(good, "VERSION    V02-001", "VERSION    V02-002"),
         " -1 :: ヘッダセクション：VRESION\n"},
        {"numbers 0", replaceLine(good, "NUMBERS        1", "NUMBERS        0"),
         " -1 :: ヘッダセクション：NUMBERS\n"},
        {"numbers 2", replaceLine(good, "NUMBERS        1", "NUMBERS        2"),
         " -1 :: ヘッダセクション：NUMBERSと実データ数が一致しません\n"},
        {"outer before base", replaceLine(good, "GEOMETRY   BASE_S", "GEOMETRY   OUTER"),
         " -1 :: トリム面：構造(基底面)エラー\n"},
        {"ratu 2", replaceLine(good, "RATU          0", "RATU          2"),
         " -1 :: B-Spline Surf：RATU\n"},
        {"key without value", replaceLine(good, "UM            1", "UM"),
         " -2 :: トリム面：基底面入力処理エラー\n"},
        {"unknown surface key", replaceLine(good, "UPATCH        1", "UPATCHES      1"),
         " -1 :: B-Spline Surface：項目::UPATCHES??\n"},
        {"control points against NUP", replaceLine(good, "NUP           2", "NUP           3"),
         " -1 :: B-Spline Surface：CP::NUM_CP\n"},
        {"knots against the degree", replaceLine(good, "UM            1", "UM            2"),
         " -1 :: B-Spline Surface：KU::NUM_KNOTU\n"},
        {"curve knots against the degree",
         replaceLine(good, "M              3", "M              2"),
         " -1 :: B-Spline Curve:KU::NUM_KNOT\n"},
        {"weights against control points", replaceLine(good, "NUM_WP        0", "NUM_WP        3"),
         " -1 :: B-Spline Surface：WP::NUM_WP\n"},
        {"short control point line",
         replaceLine(good, "CP     3            1.00000000          1.00000000          0.00000000",
                     "CP     3            1.00000000          1.00000000"),
         " -1 :: B-Spline Surface：CP::CP\n"},
        {"breakpoint line of another key",
         replaceLine(good, "BP        1.00000000e+00", "BQ        1.00000000e+00"),
         " -1 :: UV Curve:BP::BQ\n"},
        {"missing end value",
         replaceLine(good, "VAL           1.00000000e+00      0.00000000e+00      0.00000000e+00",
                     "VAL           1.00000000e+00"),
         " -1 :: UV Curve：VAL\n"},
    };
    for (const Case& c : cases) {
        igesResetExchangeLog();
        // Any reader error gives status 203, and the log has the matching line but no 終了 line.
        EXPECT_EQ(readBack({c.text}), 203) << c.name;
        const std::string log = exchangeLog();
        EXPECT_TRUE(has(log, c.message)) << c.name << "\n" << log;
        EXPECT_FALSE(has(log, "終了")) << c.name;
        // Nothing of the failed surface is in the file.
        EXPECT_TRUE(iges().D.empty() || c.name == std::string("numbers 2")) << c.name;
    }
}

TEST_F(IgesBsfTest, BlankLinesAndNdimValues) {
    std::string text = bsfText(cadUnitSquare(false, true).tbsf[1]);
    // Blank lines inside the block of control points do not count.
    text =
        replaceLine(text, "CP     0            0.00000000          0.00000000          0.00000000",
                    "CP     0            0.00000000          0.00000000          0.00000000\n");
    // NDIM 0 gives a non-planar 112 (NDIM 3).
    text = replaceLine(text, "NDIM          1", "NDIM          0");
    ASSERT_EQ(readBack({text}), 0) << exchangeLog();
    const IgesFile f = iges();
    ASSERT_EQ(deTypes(f).size(), 13u);
    // In IGES 112 the parameters are CTYPE 6, H 2, NDIM, N. The edited uv curve reads NDIM 3,
    // while the next uv curve keeps NDIM 2.
    EXPECT_EQ(paramText(f, 3).substr(0, 12), "112,6,2,3,1,");
    EXPECT_EQ(paramText(f, 5).substr(0, 12), "112,6,2,2,1,");
}

TEST_F(IgesBsfTest, VersionErrorSkipsOnlyItsFile) {
    const std::string good = bsfText(cadUnitSquare(false, false).tbsf[1], 2);
    const std::string bad = replaceLine(bsfText(cadUnitSquare(false, false).tbsf[1], 1),
                                        "VERSION    V02-001", "VERSION    V02-002");
    // The bad first file still makes the run return 203, but the second file's eight entities are
    // written; its trimmed surface at entry 15 is named P0000201.
    EXPECT_EQ(readBack({bad, good}), 203);
    const IgesFile f = iges();
    ASSERT_EQ(deTypes(f).size(), 8u);
    EXPECT_EQ(deField(f, 15, 2, 8), "P0000201");
    EXPECT_TRUE(has(exchangeLog(), " -1 :: ヘッダセクション：VRESION\n"));
}

TEST_F(IgesBsfTest, ValuesThatDoNotFitTheLayoutAreRefused) {
    struct Case {
        double x;
        int status;
    };
    // Values from -9.9e8 to 9.9e9 pass, while -1e9, 1e10, 1e11, NaN and infinity are refused with
    // -3.
    const Case cases[] = {
        {1e11, -3},
        {-1e9, -3},
        {-9.9e8, 0},
        {9.9e9, 0},
        {1e10, -3},
        {std::numeric_limits<double>::quiet_NaN(), -3},
        {std::numeric_limits<double>::infinity(), -3},
    };
    for (const Case& c : cases) {
        TrimSurface t = cadUnitSquare(false, false).tbsf[1];
        t.bsf.cp[3] = c.x;
        const std::string path = dir.file("big.bsf");
        EXPECT_EQ(cagdWriteTbsfFile(path, 1, t, 3), c.status) << c.x;
        // A refused write leaves no file behind.
        EXPECT_EQ(platformIsFile(path), c.status == 0) << c.x;  // no partial file
        platformDeleteFile(path);
    }
}

TEST_F(IgesBsfTest, UnusableSurfacesAndUnopenablePaths) {
    TrimSurface t = cadUnitSquare(false, false).tbsf[1];
    // A zero mu, a uv curve with no segments, and a loop claiming more curves than it holds each
    // give -1. A path inside a folder that was never created gives -2.
    t.bsf.mu = 0;
    EXPECT_EQ(cagdWriteTbsfFile(dir.file("a.bsf"), 1, t, 3), -1);
    TrimSurface u = cadUnitSquare(false, true).tbsf[1];
    u.outer.uv[2].bcv.nsgm = 0;
    EXPECT_EQ(cagdWriteTbsfFile(dir.file("b.bsf"), 1, u, 3), -1);
    TrimSurface w = cadUnitSquare(false, false).tbsf[1];
    w.outer.n3d = 9;  // more curves than the loop holds
    EXPECT_EQ(cagdWriteTbsfFile(dir.file("c.bsf"), 1, w, 3), -1);
    EXPECT_EQ(
        cagdWriteTbsfFile(dir.file("missing/d.bsf"), 1, cadUnitSquare(false, false).tbsf[1], 3),
        -2);
    // None of the failed writes left a .bsf file in the directory.
    EXPECT_TRUE(platformListFiles(dir.path(), "*.bsf").empty());
}
