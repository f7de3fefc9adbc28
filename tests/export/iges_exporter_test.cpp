// The IGES exporter driver: the routes of the IGES levels, the output folder, the statuses, the
// exchange log and the per-surface trace lines.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>

#include "platform/files.h"
#include "tests/export/iges_support.h"

using igestest::deField;
using igestest::deTypes;
using igestest::dpText;
using igestest::has;
using igestest::IgesFile;
using igestest::IgesTest;
using igestest::paramText;

class IgesExporterTest : public IgesTest {};

TEST_F(IgesExporterTest, LevelZeroWritesOneFilePerSurfaceIntoTheFolder) {
    const std::string folder = paths().outfolder;
    // A first run creates the folder (the exchange log goes in it too).
    ASSERT_EQ(run(cadTwoSquares(false), 0), 0);
    EXPECT_EQ(platformListFiles(folder, "*"),
              (std::vector<std::string>{"ct2surf000001.bsf", "ct2surf000002.bsf", "exchange.log"}));
    // A second run deletes the old *.bsf files and keeps every other file.
    ASSERT_TRUE(writeFile(platformJoinPath(folder, "other.txt"), "keep\n"));
    ASSERT_TRUE(writeFile(platformJoinPath(folder, "old.bsf"), "old\n"));
    ASSERT_TRUE(writeFile(platformJoinPath(folder, "old.bsf.txt"), "keep\n"));
    ASSERT_EQ(platformCreateFolder(platformJoinPath(folder, "sub.bsf")), 0);
    ASSERT_EQ(run(cadUnitSquare(false, false), 0), 0);
    EXPECT_EQ(platformListFiles(folder, "*"),
              (std::vector<std::string>{"ct2surf000001.bsf", "exchange.log", "old.bsf.txt",
                                        "other.txt"}));
    EXPECT_TRUE(platformIsFolder(platformJoinPath(folder, "sub.bsf")));
    EXPECT_TRUE(has(readFile(platformJoinPath(folder, "ct2surf000001.bsf")),
                    "FILE       StdGeomFile\nVERSION    V02-001\n"));
    EXPECT_FALSE(platformIsFile(paths().igesfile));
}

TEST_F(IgesExporterTest, FolderAndMemoryRoutesWriteTheSameEntities) {
    const CadFixture fixtures[] = {cadUnitSquare(true, true), cadCube(false),
                                   cadQuarterCylinder(false, true)};
    for (const CadFixture& fx : fixtures) {
        ASSERT_EQ(run(fx, 1), 0) << exchangeLog();
        const std::string folder = dpText(iges());
        ASSERT_EQ(run(fx, 2), 0) << exchangeLog();
        const std::string memory = dpText(iges());
        EXPECT_FALSE(memory.empty());
        EXPECT_EQ(folder, memory);
    }
}

TEST_F(IgesExporterTest, LevelThreeReadsTheFolderAsItIs) {
    ASSERT_EQ(run(cadTwoSquares(false), 0), 0);
    // The model date of the Global section is the first file's modification time.
    std::tm when{};
    when.tm_year = 101;
    when.tm_mon = 1;
    when.tm_mday = 3;
    when.tm_hour = 4;
    when.tm_min = 5;
    when.tm_sec = 6;
    when.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&when);
    const struct utimbuf times = {stamp, stamp};
    ASSERT_EQ(utime(platformJoinPath(paths().outfolder, "ct2surf000001.bsf").c_str(), &times), 0);
    ASSERT_EQ(run(cadUnitSquare(false, false), 3), 0);
    EXPECT_EQ(deTypes(iges()).size(), 16u);  // both squares of the earlier run
    EXPECT_EQ(iges().G[2].substr(42, 13), "010203.040506");
    // Without *.bsf files the *.bcv files are read with the same grammar.
    const std::string folder = paths().outfolder;
    ASSERT_EQ(platformMoveFile(platformJoinPath(folder, "ct2surf000002.bsf"),
                               platformJoinPath(folder, "ct2surf000002.bcv")),
              0);
    ASSERT_EQ(run(cadUnitSquare(false, false), 3), 0);
    EXPECT_EQ(deField(iges(), 15, 2, 8), "P0000101");  // the bsf file only
    ASSERT_TRUE(platformDeleteFile(platformJoinPath(folder, "ct2surf000001.bsf")) == 0);
    ASSERT_EQ(run(cadUnitSquare(false, false), 3), 0);
    EXPECT_EQ(deField(iges(), 15, 2, 8), "P0000201");  // the bcv file
}

TEST_F(IgesExporterTest, Statuses) {
    // The output folder's path taken by a regular file.
    ASSERT_TRUE(writeFile(paths().outfolder, "file\n"));
    EXPECT_EQ(run(cadUnitSquare(false, false), 0), 103);
    EXPECT_EQ(run(cadUnitSquare(false, false), 1), 103);
    EXPECT_FALSE(platformIsFile(paths().igesfile));
    // An IGES path in a missing folder (the output folder free again for the log).
    ASSERT_EQ(std::remove(paths().outfolder.c_str()), 0);
    Genprm prm = paths();
    prm.igesfile = dir.file("missing/part.iges");
    const CadFixture fx = cadUnitSquare(false, false);
    std::vector<SurfaceAttribute> attributes(2);
    EXPECT_EQ(MainIgesExporter(2, 1, 0, prm, 1, fx.surfflags, attributes, fx.tbsf), 201);
    const std::string log = exchangeLog();
    EXPECT_TRUE(has(log, " -2 :: " + prm.igesfile + "\n")) << log;
    EXPECT_TRUE(has(log, " -2 :: スタート部・グローバル部でエラー\n")) << log;
    EXPECT_FALSE(has(log, "終了")) << log;
    // Arrays shorter than the surface count: the surfaces they hold are written.
    EXPECT_EQ(MainIgesExporter(2, 0, 0, paths(), 3, fx.surfflags, attributes, fx.tbsf), 203);
    EXPECT_EQ(deTypes(iges()).size(), 8u);
}

TEST_F(IgesExporterTest, LevelFourWritesOnlyTheLog) {
    ASSERT_EQ(run(cadUnitSquare(false, false), 4), 0);
    EXPECT_FALSE(platformIsFile(paths().igesfile));
    // The output folder is made for the log alone.
    EXPECT_EQ(platformListFiles(paths().outfolder, "*"),
              (std::vector<std::string>{"exchange.log"}));
    const std::string log = exchangeLog();
    EXPECT_EQ(log,
              "[Tue May  7 09:03:07 2024] //IgesExporter開始\n"
              "[Tue May  7 09:03:07 2024] // 終了\n");
    // The second export of the run appends.
    ASSERT_EQ(run(cadUnitSquare(false, false), 4), 0);
    EXPECT_EQ(exchangeLog(), log + log);
    // Without the switch nothing is written.
    ASSERT_EQ(run(cadUnitSquare(false, false), 4, 3, 0), 0);
    EXPECT_EQ(exchangeLog(), log + log);
}

TEST_F(IgesExporterTest, LogGoesInTheOutputFolderOnly) {
    ASSERT_EQ(run(cadUnitSquare(false, false), 2), 0);
    EXPECT_TRUE(has(exchangeLog(), "//IgesExporter開始\n"));
    EXPECT_FALSE(platformIsFile(dir.file("exchange.log")));
    EXPECT_TRUE(platformListFiles(dir.file("log"), "*").empty());
    // An output folder that cannot be made: no log, the export goes on.
    Genprm prm = paths();
    prm.outfolder = dir.file("missing/set_output");
    const CadFixture fx = cadUnitSquare(false, false);
    std::vector<SurfaceAttribute> attributes(2);
    EXPECT_EQ(MainIgesExporter(2, 1, 0, prm, 1, fx.surfflags, attributes, fx.tbsf), 0);
    EXPECT_FALSE(platformIsFolder(dir.file("missing")));
}

TEST_F(IgesExporterTest, FailedExportKeepsTheEarlierFile) {
    // A file of the user's beside the IGES file keeps its content: the scratch file of the P
    // lines takes a name of its own and is gone afterwards.
    ASSERT_TRUE(writeFile(paths().igesfile + ".pds.txt", "mine\n"));
    ASSERT_EQ(run(cadUnitSquare(false, false), 2), 0);
    const std::string earlier = igesText();
    EXPECT_EQ(readFile(paths().igesfile + ".pds.txt"), "mine\n");
    EXPECT_EQ(platformListFiles(dir.path(), "part.iges*"),
              (std::vector<std::string>{"part.iges", "part.iges.pds.txt"}));
    // A folder in the way of the IGES file's temporary names does not stop the export.
    ASSERT_EQ(platformCreateFolder(paths().igesfile + ".pds"), 0);
    ASSERT_EQ(run(cadUnitSquare(false, false), 2), 0);
    EXPECT_EQ(igestest::maskDates(igesText()), igestest::maskDates(earlier));
    // An IGES path that is a folder: the file is made but cannot take its place.
    Genprm prm = paths();
    prm.igesfile = dir.file("log");
    const CadFixture fx = cadUnitSquare(false, false);
    std::vector<SurfaceAttribute> attributes(2);
    EXPECT_EQ(MainIgesExporter(2, 1, 0, prm, 1, fx.surfflags, attributes, fx.tbsf), 204);
    EXPECT_TRUE(platformIsFolder(dir.file("log")));
    EXPECT_TRUE(has(exchangeLog(), " -2 :: IGESファイルクローズでエラー\n"));
    EXPECT_TRUE(platformListFiles(dir.path(), "log.*").empty());
    EXPECT_EQ(platformListFiles(dir.path(), "part.iges.pds.??????"), std::vector<std::string>{});
}

TEST_F(IgesExporterTest, DetailTwoTracesTheSurfaceCounts) {
    ASSERT_EQ(run(cadUnitSquare(true, false), 2, 3, 0, 2), 0);
    const std::string trace = traceLog();
    const char* labels[] = {"<isurf=>",    "<\t\tnumouter=>", "<\t\tnumcv=>", "<\t\tnuminner=>",
                            "<\t\tmup=>",  "<\t\tmvp=>",      "<\t\tuseg=>",  "<\t\tvseg=>",
                            "<\t\tncpu=>", "<\t\tncpv=>"};
    const int values[] = {1, 1, 4, 1, 1, 1, 1, 1, 2, 2};
    std::size_t at = 0;
    for (int k = 0; k < 10; k++) {
        at = trace.find(labels[k], at);
        ASSERT_NE(at, std::string::npos) << labels[k] << "\n" << trace;
        const std::size_t end = trace.find('\n', at);
        EXPECT_EQ(std::atoi(trace.substr(at + std::string(labels[k]).size(), end - at).c_str()),
                  values[k])
            << labels[k];
    }
    EXPECT_TRUE(has(trace, "<start_ExportGeoSlt=>")) << trace;
    EXPECT_TRUE(has(trace, "<igeslevel=>           2")) << trace;
}

TEST_F(IgesExporterTest, EveryFlaggedSurfaceOfAModel) {
    CadFixture fx = cadCube(true);
    fx.surfflags[3] = 0;
    std::vector<SurfaceAttribute> attributes(7, SurfaceAttribute{0, 4});
    ASSERT_EQ(MainIgesExporter(2, 0, 0, paths(), 6, fx.surfflags, attributes, fx.tbsf), 0);
    const IgesFile f = iges();
    std::vector<std::string> names;
    for (std::size_t e = 0; e < deTypes(f).size(); e++) {
        if (deTypes(f)[e] == 144) names.push_back(deField(f, static_cast<int>(2 * e + 1), 2, 8));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"P0000101", "P0000201", "P0000401", "P0000501",
                                               "P0000601"}));
    EXPECT_EQ(paramText(f, 1).substr(0, 4), "128,");
}
