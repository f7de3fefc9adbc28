// The IGES file writer: line layout, the Start, Global and Terminate sections, field writing and
// wrapping, directory entries, and the temporary file that replaces the target only on success.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "export/iges/exchlog.h"
#include "export/iges/writer.h"
#include "platform/files.h"
#include "tests/export/iges_support.h"

using igestest::IgesFile;
using igestest::IgesTest;
using igestest::maskDates;
using igestest::parseIges;

namespace {

// Pads or truncates to the 72 data columns of an IGES line, so a test can append the section
// letter and sequence number of columns 73-80 and compare whole lines.
std::string pad72(const std::string& s) {
    std::string t = s;
    t.resize(72, ' ');
    return t;
}

}  // namespace

class IgesWriterTest : public IgesTest {};

TEST_F(IgesWriterTest, EmptyFileHasOneStartThreeGlobalAndOneTerminateLine) {
    OutputUtility& w = igesOutputUtility();
    // The writer is driven in file order: Create, then the Start and Global sections, then Close,
    // which adds the Terminate line.
    ASSERT_EQ(w.Create(paths().igesfile, paths().igesfile), 0);
    ASSERT_EQ(w.WriteStartSection(), 0);
    ASSERT_EQ(w.WriteGlobalSection(w.Global()), 0);
    ASSERT_EQ(w.Close(), 0);
    const std::string text = igesText();
    EXPECT_EQ(igestest::layoutFaults(text), std::vector<std::string>{});
    const IgesFile f = parseIges(text);
    ASSERT_EQ(f.S.size(), 1u);
    EXPECT_EQ(f.S[0], pad72(" MKW-Varnolix Quillon Engineering System 2.3.1 IGES Version 5.0") +
                          "S      1");
    ASSERT_EQ(f.G.size(), 3u);
    EXPECT_EQ(maskDates(f.G[0]),
              "1H,,1H;,7HUnknown,7HUnknown,32HMKW-Varnolix Quillon Engineering,5H2.3.1,G      1");
    // Offset 55: "32,38,6,308,15," (15), "7HUnknown," (10), "1.000000," (9), "2," (2), "2HMM,"
    // (5), "1," (2), "1.000000," (9) and "13H" (3) add up to 55, so the 13 date characters start
    // there.
    EXPECT_EQ(maskDates(f.G[1]),
              "32,38,6,308,15,7HUnknown,1.000000,2,2HMM,1,1.000000,13HDDDDDD.DDDDDD,   G      2");
    EXPECT_EQ(maskDates(f.G[2]),
              "0.010000,1000.000000,4HNONE,4HNONE,8,0,13HDDDDDD.DDDDDD;                G      3");
    // The generation date is the (fixed) local time of Create.
    EXPECT_EQ(f.G[1].substr(55, 13), "240507.090307");
    ASSERT_EQ(f.T.size(), 1u);
    // Each section's line count fills an eight-column field: one Start line, three Global, no D or
    // P lines.
    EXPECT_EQ(f.T[0], pad72("S      1G      3D      0P      0") + "T      1");
    // The temporary files are gone; only the IGES file and the log folder remain.
    EXPECT_EQ(platformListFiles(dir.path(), "*.iges*").size(), 1u);
}

TEST_F(IgesWriterTest, TerminateLineCountsEverySection) {
    OutputUtility& w = igesOutputUtility();
    ASSERT_EQ(w.Create(paths().igesfile, paths().igesfile), 0);
    ASSERT_EQ(w.WriteStartSection(), 0);
    ASSERT_EQ(w.WriteGlobalSection(w.Global()), 0);
    // Ten entities of five P lines each: 20 D and 50 P lines.
    for (int e = 0; e < 10; e++) {
        // Section kind 3 is the Parameter section; its fields end by column 64, leaving columns
        // 65-72 for the D pointer.
        SectionBuffer b = OutputUtility::NewSection(3);
        // Each "1.000000," takes 9 columns, so 7 fit in 64 (63 used) and 35 values make 35 / 7 = 5
        // lines.
        for (int k = 0; k < 35; k++) OutputUtility::WriteReal(&b, 1.0);  // 7 per line
        // The returned line count becomes the entity's P line count in its D entry.
        const int n = OutputUtility::CloseSection(&b);
        ASSERT_EQ(n, 5);
        // Both counters are read before the entity is written, so they are where it starts: entity
        // 1 gets P 1 and D 1, entity 2 gets P 6 and D 3, since each entity takes 5 P and 2 D
        // lines.
        const int pointer = w.Counter(3);
        const int de = w.Counter(2);
        ASSERT_EQ(w.IGESWrite(&b, de), 0);
        DirEntry entry;
        ASSERT_EQ(w.WriteDirEntry(126, pointer, n, entry), 0);
        ASSERT_EQ(w.Commit(), 0);
    }
    ASSERT_EQ(w.Close(), 0);
    const std::string text = igesText();
    EXPECT_EQ(igestest::layoutFaults(text), std::vector<std::string>{});
    const IgesFile f = parseIges(text);
    EXPECT_EQ(f.T[0], pad72("S      1G      3D     20P     50") + "T      1");
    EXPECT_EQ(f.P[5].substr(64, 8), "       3");  // the second entity's first P line
}

TEST_F(IgesWriterTest, NumbersMoveToTheNextLineAndStringsSplit) {
    // Eight fields of 8 characters fill 64 columns exactly; the ninth starts a new line.
    SectionBuffer p = OutputUtility::NewSection(3);
    // Each "1234567," is 8 columns, so eight end exactly at column 64.
    for (int k = 0; k < 9; k++) OutputUtility::WriteInt(&p, 1234567);
    ASSERT_EQ(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[0].size(), 64u);
    EXPECT_EQ(p.lines[1], "1234567,");
    // A field that would end in column 65 moves to the next line; column 65 stays blank.
    SectionBuffer q = OutputUtility::NewSection(3);
    for (int k = 0; k < 7; k++) OutputUtility::WriteInt(&q, 1234567);  // 56 columns
    OutputUtility::WriteInt(&q, 12345678);                             // 9 characters
    ASSERT_EQ(q.lines.size(), 2u);
    EXPECT_EQ(q.lines[0].size(), 56u);
    // Closing turns the last comma into the terminator ";" and returns 2.
    EXPECT_EQ(OutputUtility::CloseSection(&q), 2);
    EXPECT_EQ(q.lines[1], "12345678;");

    // A Global string reaching column 72 continues on the next line within its text.
    SectionBuffer g = OutputUtility::NewSection(1);
    OutputUtility::WriteString(&g, std::string(60, 'a'));  // "60H" + 60 + "," = 64 columns
    OutputUtility::WriteString(&g, "bcdefghijk");          // "10Hbcdefghijk,"
    ASSERT_EQ(g.lines.size(), 2u);
    EXPECT_EQ(g.lines[0], "60H" + std::string(60, 'a') + ",10Hbcdef");
    EXPECT_EQ(g.lines[1], "ghijk,");
    // A number never splits.
    OutputUtility::WriteInt(&g, 12345);
    EXPECT_EQ(g.lines[1], "ghijk,12345,");
}

TEST_F(IgesWriterTest, RealsAreFixedWithSixDecimals) {
    struct Case {
        double value;
        const char* text;
    };
    // Six-decimal rounding: 4e-7 rounds down to 0.000000, 6e-7 up to 0.000001, and -1e-7 keeps its
    // minus sign though it rounds to zero.
    const Case cases[] = {
        {-1e-7, "-0.000000,"}, {4e-7, "0.000000,"},      {6e-7, "0.000001,"},
        {-2.5, "-2.500000,"},  {1000.0, "1000.000000,"},
    };
    for (const Case& c : cases) {
        SectionBuffer b = OutputUtility::NewSection(3);
        ASSERT_EQ(OutputUtility::WriteReal(&b, c.value), 0);
        EXPECT_EQ(b.lines[0], c.text) << c.value;
    }
    SectionBuffer e = OutputUtility::NewSection(3);
    // The exponent form gives an eight-decimal mantissa and a two-digit exponent: -0.125 is
    // -1.25000000E-01.
    ASSERT_EQ(OutputUtility::WriteRealExp(&e, -0.125), 0);
    EXPECT_EQ(e.lines[0], "-1.25000000E-01,");
}

TEST_F(IgesWriterTest, RefusedFieldsFailTheBuffer) {
    // The log is opened first so the refusals below are recorded and can be checked.
    ASSERT_EQ(igesOpenExchangeLog(paths().outfolder), 0);
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 1e80};
    for (double v : bad) {
        SectionBuffer b = OutputUtility::NewSection(3);
        OutputUtility::WriteInt(&b, 128);
        EXPECT_EQ(OutputUtility::WriteReal(&b, v), -1) << v;
        // A refused field marks the buffer failed, so closing it returns -1 instead of a line
        // count.
        EXPECT_EQ(OutputUtility::CloseSection(&b), -1) << v;
        EXPECT_EQ(b.lines[0], "128,") << v;  // nothing of the value was written
    }
    // A real in the Directory section and an integer in the Start section are not supported.
    SectionBuffer d = OutputUtility::NewSection(2);
    // Section kind 2 is the Directory; it takes no reals, and the Start section (kind 0) takes no
    // integers.
    EXPECT_EQ(OutputUtility::WriteReal(&d, 1.0), -1);
    SectionBuffer s = OutputUtility::NewSection(0);
    EXPECT_EQ(OutputUtility::WriteInt(&s, 1), -1);
    EXPECT_EQ(OutputUtility::WriteInt(nullptr, 1), -1);
    igesCloseExchangeLog();
    const std::string log = exchangeLog();
    // Both refusals are logged with code -2, with different messages for the unsupported section
    // kind and the null buffer.
    EXPECT_TRUE(igestest::has(log, " -2 :: [ｾｸｼｮﾝ種別]未サポート\n")) << log;
    EXPECT_TRUE(igestest::has(log, " -2 :: ｾｸｼｮﾝ記述子がNULL\n")) << log;
}

TEST_F(IgesWriterTest, StatusNumbers) {
    struct Case {
        int flags;
        const char* text;
    };
    const Case cases[] = {
        {0, "00000000"},     {4169, "00010000"}, {0x2 | 0x20 | 0x800 | 0x4000, "01030502"},
        {0x3 | 0xC, "0000"}, {0x8, "01"},        {0x10 | 0x100 | 0x2000, "020201"},
    };
    // The text's length as well as its digits depend on the flags, as the table fixes; 4169 gives
    // "00010000", the status later seen in columns 65-72 of a D line.
    for (const Case& c : cases) EXPECT_EQ(OutputUtility::MakeStatus(c.flags), c.text) << c.flags;
}

TEST_F(IgesWriterTest, DirectoryEntryLabels) {
    OutputUtility& w = igesOutputUtility();
    ASSERT_EQ(w.Create(paths().igesfile, paths().igesfile), 0);
    ASSERT_EQ(w.WriteStartSection(), 0);
    ASSERT_EQ(w.WriteGlobalSection(w.Global()), 0);
    // An 8-character label, a 9-character one and an empty one; each entry takes two D lines, so
    // three give six.
    const char* labels[] = {"ABCDEFGH", "ABCDEFGHI", ""};
    for (const char* label : labels) {
        DirEntry de;
        de.label = label;
        de.level = 255;
        de.colour = 3;
        de.status = 4169;
        ASSERT_EQ(w.WriteDirEntry(102, 7, 2, de), 0);
    }
    ASSERT_EQ(w.Commit(), 0);
    ASSERT_EQ(w.Close(), 0);
    const IgesFile f = parseIges(igesText());
    ASSERT_EQ(f.D.size(), 6u);
    const std::string first = "     102       7       0       0     255       0       0       0";
    EXPECT_EQ(f.D[0], first + "00010000D      1");
    const std::string second = "     102       0       3       2       0" + std::string(16, ' ');
    EXPECT_EQ(f.D[1], second + "ABCDEFGH" + std::string(8, ' ') + "D      2");
    // A 9-character label no longer fits field 8, so it is right-aligned across fields 8 and 9
    // together.
    EXPECT_EQ(f.D[3], second + "       ABCDEFGHI" + "D      4");
    EXPECT_EQ(f.D[5], second + std::string(16, ' ') + "D      6");
}

TEST_F(IgesWriterTest, CloseWithoutCreateWritesNothing) {
    EXPECT_EQ(igesOutputUtility().Close(), 0);
    EXPECT_FALSE(platformIsFile(paths().igesfile));
}

TEST_F(IgesWriterTest, UnfinishedExportLeavesTheEarlierFile) {
    ASSERT_TRUE(writeFile(paths().igesfile, "earlier file\n"));
    OutputUtility& w = igesOutputUtility();
    ASSERT_EQ(w.Create(paths().igesfile, paths().igesfile), 0);
    ASSERT_EQ(w.WriteStartSection(), 0);
    ASSERT_EQ(w.WriteGlobalSection(w.Global()), 0);
    SectionBuffer b = OutputUtility::NewSection(3);
    OutputUtility::WriteInt(&b, 126);
    OutputUtility::CloseSection(&b);
    ASSERT_EQ(w.IGESWrite(&b, 1), 0);
    // The run ends without Close: the writer's release removes both temporary files.
    igesResetOutputUtility();
    EXPECT_EQ(igesText(), "earlier file\n");
    // Only the earlier part.iges matches; no temporary file is left beside it.
    EXPECT_EQ(platformListFiles(dir.path(), "part.iges*").size(), 1u);
    // A Close after a Rollback leaves no half entity.
    ASSERT_EQ(w.Create(paths().igesfile, paths().igesfile), 0);
    ASSERT_EQ(w.IGESWrite(&b, 1), 0);
    // Rollback drops the entity written since the last Commit, so Close writes no P line.
    w.Rollback();
    ASSERT_EQ(w.Close(), 0);
    const IgesFile f = parseIges(igesText());
    EXPECT_TRUE(f.P.empty());
    EXPECT_EQ(f.T[0], pad72("S      0G      0D      0P      0") + "T      1");
}

TEST_F(IgesWriterTest, MissingFolderFailsCreate) {
    ASSERT_EQ(igesOpenExchangeLog(paths().outfolder), 0);
    const std::string path = dir.file("missing/part.iges");
    // Create fails on a missing folder and leaves the writer in state 0.
    EXPECT_EQ(igesOutputUtility().Create(path, path), -1);
    EXPECT_EQ(igesOutputUtility().State(), 0);
    igesCloseExchangeLog();
    EXPECT_TRUE(igestest::has(exchangeLog(), " -2 :: " + path + "\n"));
}
