// End-to-end tests of the program: each runs the built quillon in a temporary folder and
// checks its log, its progress file and what it printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "app/paramfile.h"
#include "mesh/generator.h"
#include "mesh/mesh.h"
#include "runtime/params.h"
#include "tests/app/quillon_runner.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/oracle.h"
#include "tests/support/shapes.h"
#include "tests/support/stl_writer.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// A run folder; its path as the program sees its current folder.
// It holds a small mesh under the default mesh name and under "scan.stl": a box whose faces
// hold 8 x 8 squares, enough polygons for a region per face, so that a run converts it.
class RunTest : public ::testing::Test {
  protected:
    RunTest() {
        writeBox(dir.file("quillon.stl"));
        writeBox(dir.file("scan.stl"));
    }
    static void writeBox(const std::string& path) {
        ASSERT_TRUE(writeBinaryStl(path, makeBox(0, 0, 0, 1, 2, 3, 8)));
    }
    std::string folder() const { return fs::canonical(dir.path()).string(); }
    // Writes p.txt and runs "quillon p.txt" (plus extra words). A text without "filename=" gets
    // a last line naming the default mesh, so that standard error holds only what the test is
    // about (a file without it is warned of: runExactly tries that).
    ProgramResult run(const std::string& params, const std::vector<std::string>& extra = {}) {
        const bool named = params.find("filename=") != std::string::npos;
        if (named) return runExactly(params, extra);
        const bool ended = params.empty() || params.back() == '\n';
        return runExactly(params + (ended ? "" : "\n") + "filename=quillon.stl\n", extra);
    }
    // Writes p.txt exactly as given and runs "quillon p.txt" (plus extra words).
    ProgramResult runExactly(const std::string& params,
                             const std::vector<std::string>& extra = {}) {
        writeFile(dir.file("p.txt"), params);
        std::vector<std::string> args = {"p.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runQuillon(dir.path(), args);
    }
    std::string log() const { return readFile(dir.file("p.log")); }
    std::map<std::string, std::string> dump() const {
        return frameValueMap(log(), "zmainSnapSysParam");
    }
    TempDir dir;
};

const char* const kDump = "debugflagon=26101\n";

// The summary line of a run on the fixture's box: six planar faces on the mesh's own planes, so
// no vertex lies off its face and every polygon is covered, bound into one solid.
const char* const kBoxSummary =
    "quillon: 6 faces written, one closed solid; distance from the mesh: largest 0.000 mm, mean "
    "0.000 mm; 0.00 % of the mesh area uncovered\n";

// The frame's lines as the log holds them, without the five path lines.
std::string dumpBody(const std::string& log) {
    std::string body;
    size_t at = 0;
    const std::string head = "*zmainSnapSysParam*  1\t<";
    while ((at = log.find(head, at)) != std::string::npos) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end - at + 1);
        at = end;
        if (line.find("<pathname=>") != std::string::npos ||
            line.find("<setname=>") != std::string::npos ||
            line.find("<filename=>") != std::string::npos ||
            line.find("<igesfile=>") != std::string::npos ||
            line.find("<stepfile=>") != std::string::npos)
            continue;
        body += line;
    }
    return body;
}

// The run's summary line on standard output, taken apart; parsed is false when the output does
// not begin with one.
struct SummaryLine {
    bool parsed = false;
    int faces = -1;
    std::string shells;
    double largest = -1.0, mean = -1.0, uncovered = -1.0;
};

SummaryLine readSummaryLine(const std::string& out) {
    SummaryLine line;
    char shells[64] = "";
    line.parsed = std::sscanf(out.c_str(),
                              "quillon: %d faces written, %63[^;]; distance from the mesh: largest "
                              "%lf mm, mean %lf mm; %lf %% of the mesh area uncovered\n",
                              &line.faces, shells, &line.largest, &line.mean, &line.uncovered) == 5;
    line.shells = shells;
    return line;
}

}  // namespace

// Without "filename=" the default mesh is read, and one warning line says so.
TEST_F(RunTest, EmptyParameterFileDumpsEveryDefault) {
    ProgramResult r = runExactly(kDump);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kBoxSummary);
    EXPECT_EQ(r.err, "Warning: " + dir.file("p.txt") + ": filename= is missing; reading the mesh " +
                         folder() + "/quillon.stl\n");
    const std::string text = log();
    EXPECT_NE(text.find("\n*zmainSnapSysParam*  1  Start\t"), std::string::npos) << text;

    // 5 paths, 4 levels, 226 labelled fields, 14 keyed fields under their keys.
    const auto values = frameValues(text, "zmainSnapSysParam");
    EXPECT_EQ(values.size(), 249u);
    const std::vector<std::pair<std::string, std::string>> paths(values.begin(),
                                                                 values.begin() + 5);
    const std::string w = folder();
    const std::vector<std::pair<std::string, std::string>> wantPaths = {
        {"pathname=", w},
        {"setname=", "p"},
        {"filename=", w + "/quillon.stl"},
        {"igesfile=", w + "/quillon.iges"},
        {"stepfile=", w + "/quillon.step"}};
    EXPECT_EQ(paths, wantPaths);
    EXPECT_EQ(dumpBody(text), readFile(appTestData("snap_defaults.txt")));

    for (const char* line : {
             "*zmainSnapSysParam*  1\t<segment=>           8\n",
             "*zmainSnapSysParam*  1\t<reformflg=>           5\n",
             "*zmainSnapSysParam*  1\t<csmooth=>           3\n",
             "*zmainSnapSysParam*  1\t<propflg=>           1\n",
             "*zmainSnapSysParam*  1\t<precision=>           2\n",
             "*zmainSnapSysParam*  1\t<shellflg=>           1\n",
             "*zmainSnapSysParam*  1\t<genpara.minang=>            0.00380530\n",
             "*zmainSnapSysParam*  1\t<super.initnumloop.numloop=>          50\n",
             "*zmainSnapSysParam*  1\t<setname=>  p\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The keyed fields without a label of their own come last, under their keys.
    const size_t labelled = text.find("<proppara.objout=>");
    for (const char* line : {
             "*zmainSnapSysParam*  1\t<out.maxtime=>           0\n",
             "*zmainSnapSysParam*  1\t<sys.regout=>           0\n",
             "*zmainSnapSysParam*  1\t<genpara.conang=>           10.00000000\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
        EXPECT_GT(text.find(line), labelled) << line;
    }
    EXPECT_EQ(text.find("<regout=>"), std::string::npos);
}

// Every dotted key sets its own field: each key gets a value of its own, and the dump shows
// each where it belongs (fields without a dump line aside).
TEST_F(RunTest, EveryKeySetsItsOwnField) {
    ProgramResult r = run(kDump + readFile(appTestData("all_keys_param.txt")));
    // Values of their own are no sound settings: the first of them the stages cannot run with
    // is refused, after the dump.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("super.init.relaxval=309.125"), std::string::npos) << r.err;
    EXPECT_EQ(dumpBody(log()), readFile(appTestData("snap_all_keys.txt")));
}

TEST_F(RunTest, LevelKeysChooseTheDefaults) {
    ProgramResult r = run(std::string(kDump) + "syslevel=9\nmodeltype=2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> d = dump();
    const std::map<std::string, std::string> want = {
        {"syslevel=", "9"},
        {"modeltype=", "2"},
        {"genpara.genang=", "15.00000000"},
        {"csmooth=", "1"},
        {"propflg=", "2"},
        {"stream=", "1"},
        {"plane=", "0"},
        {"primitive=", "0"},
        {"segpara.streamang=", "12.00000000"},
        {"segpara.errorcalc=", "1"},
        {"segpara.mergeproxy=", "2"},
        {"pform=", "1"},
        {"update=", "1"},
    };
    for (const auto& [label, value] : want) EXPECT_EQ(d[label], value) << label;
}

TEST_F(RunTest, QualitylevelFourChangesOnlyQuality) {
    ASSERT_EQ(run(std::string(kDump) + "qualitylevel=4\n").status, 0);
    std::vector<std::pair<std::string, std::string>> four = frameValues(log(), "zmainSnapSysParam");
    ASSERT_EQ(run(kDump).status, 0);
    std::vector<std::pair<std::string, std::string>> base = frameValues(log(), "zmainSnapSysParam");
    ASSERT_EQ(four.size(), base.size());
    for (size_t i = 0; i < base.size(); i++) {
        if (base[i].first == "quality=" || base[i].first == "qualitylevel=")
            EXPECT_EQ(four[i].second, "4") << base[i].first;
        else
            EXPECT_EQ(four[i], base[i]);
    }
}

TEST_F(RunTest, NoiselevelDropsTheShellPassUntilAKeyTurnsItOn) {
    ASSERT_EQ(run(std::string(kDump) + "noiselevel=1\n").status, 0);
    std::map<std::string, std::string> d = dump();
    EXPECT_EQ(d["shellflg="], "0");
    EXPECT_EQ(d["subpara.crosslevel="], "5");
    EXPECT_EQ(d["super.errortol="], "0.50000000");

    ASSERT_EQ(run(std::string(kDump) + "noiselevel=1\nsys.shellflg=1\n").status, 0);
    EXPECT_EQ(dump()["shellflg="], "1");
}

// One parameter file per row; the dump shows what each line did.
TEST_F(RunTest, KeyLinesParseAsWritten) {
    struct Row {
        const char* lines;
        std::vector<std::pair<const char*, const char*>> want;
    };
    const Row rows[] = {
        {"sys.segflg= 6\n", {{"segment=", "6"}}},
        {" sys.segflg=6\n", {{"segment=", "8"}}},
        {"sys.segflg=3.7\n", {{"segment=", "3"}}},
        {"separation=20\n",
         {{"genpara.filang=", "20.00000000"}, {"genpara.baseang=", "20.00000000"}}},
        {"genpara.reform_minrate=0.5\n", {{"genpara.reform_minrate=", "0.00000000"}}},
        {"errorinfo=2\n", {{"segout=", "2"}}},
        {"sys.segflg=5\nsys.segflg=4\n", {{"segment=", "4"}}},
        {"sys.segflg=6\r\n", {{"segment=", "6"}}},
        {"//sys.segflg=6\nSys.segflg=6\n", {{"segment=", "8"}}},
        {"sys.segflg=abc\n", {{"segment=", "8"}}},
        {"tolerance=0.02\nallowance=0.3\nminpolysiz=16\n",
         {{"genpara.mintol=", "0.02000000"},
          {"genpara.allowance=", "0.30000000"},
          {"genpara.minpoly=", "16"}}},
        {"segment=6\nsurface=7\nconnection=0\nsmoothing=2\nfraginfo=1\n",
         {{"segment=", "6"},
          {"surface=", "7"},
          {"connection=", "0"},
          {"nsmooth=", "2"},
          {"fragout=", "1"}}},
        {"syslevel=9\ngenpara.genang=7.5\n", {{"genpara.genang=", "7.50000000"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines);
        ASSERT_EQ(run(std::string(kDump) + r.lines).status, 0);
        std::map<std::string, std::string> d = dump();
        for (const auto& [label, value] : r.want) EXPECT_EQ(d[label], value) << label;
    }
}

TEST_F(RunTest, DebugFlagOffSwitchesANumberBackOff) {
    ProgramResult r = run("debugflagon=30101\ndebugflagoff=30101\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(log().find("superMainSurfGenerator"), std::string::npos);
    EXPECT_EQ(log().find("zmainSnapSysParam"), std::string::npos);
}

// The run's paths as the "snap" lines show them, cwd being the run folder w.
TEST_F(RunTest, PathKeysPlaceTheRunFiles) {
    const std::string w = folder();
    struct Row {
        std::string lines;
        std::map<std::string, std::string> want;  // snap line name -> value
        int status = 0;  // 64: the CAD files go to a folder that does not exist
    };
    const std::string data = w + "/data";
    fs::create_directory(data);
    writeBox(data + "/quillon.stl");
    writeBox(data + "/scan.stl");
    const Row rows[] = {
        {"pathname=" + data + "\nfilename=scan.stl\n",
         {{"pathname", data},
          {"filename", data + "/scan.stl"},
          {"igesfile", data + "/quillon.iges"},
          {"stepfile", data + "/quillon.step"},
          {"runfile", data + "/p_progress.txt"},
          {"logfile", data + "/p.log"}}},
        {"pathname=" + data + "\nexportname=model.igs\n",
         {{"igesfile", data + "/model.iges"}, {"stepfile", data + "/model.step"}}},
        {"pathname=" + data + "\nexportname=model.b\n",
         {{"igesfile", data + "/model.b.iges"}, {"stepfile", data + "/model.b.step"}}},
        {"pathname=" + data + "\nexportname=/out/model.stp\n",
         {{"igesfile", "/out/model.iges"}, {"stepfile", "/out/model.step"}},
         64},
        {"filename=scan.stl\n",
         {{"pathname", w},
          {"filename", w + "/scan.stl"},
          {"runfile", w + "/p_progress.txt"},
          {"logfile", w + "/p.log"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines);
        ProgramResult res = run(r.lines, {"snap"});
        ASSERT_EQ(res.status, r.status) << res.err;
        std::map<std::string, std::string> got;
        size_t at = 0;
        while (at < res.out.size()) {
            size_t end = res.out.find('\n', at);
            std::string line = res.out.substr(at, end - at);
            size_t eq = line.find(" = ");
            if (eq != std::string::npos) got[line.substr(0, eq)] = line.substr(eq + 3);
            at = end + 1;
        }
        for (const auto& [name, value] : r.want) EXPECT_EQ(got[name], value) << name;
    }
    // The run files of the pathname rows were written there.
    EXPECT_TRUE(fs::exists(data + "/p.log"));
    EXPECT_TRUE(fs::exists(data + "/p_progress.txt"));
}

TEST_F(RunTest, ArgumentNamesTheSetAndTheParameterFile) {
    const std::string w = folder();
    // No argument: quillon.txt in the current folder, set quillon.
    ProgramResult none = runQuillon(dir.path(), {});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "Cannot open " + w + "/quillon.txt\n");
    writeFile(dir.file("quillon.txt"), kDump);
    ASSERT_EQ(runQuillon(dir.path(), {}).status, 0);
    EXPECT_EQ(frameValueMap(readFile(dir.file("quillon.log")), "zmainSnapSysParam")["setname="],
              "quillon");

    // A full path is used unchanged; the set name drops only the last extension.
    fs::create_directory(dir.file("jobs"));
    writeFile(dir.file("jobs/part.b.txt"), "");
    ProgramResult full = runQuillon(dir.path(), {w + "/jobs/part.b.txt", "snap"});
    ASSERT_EQ(full.status, 0);
    EXPECT_NE(full.out.find("setname = part.b\ntextname = " + w + "/jobs/part.b.txt\n"),
              std::string::npos)
        << full.out;
    EXPECT_TRUE(fs::exists(dir.file("part.b.log")));

    // A bare name is looked up in the current folder.
    writeFile(dir.file("part.txt"), "");
    ProgramResult bare = runQuillon(dir.path(), {"part.txt", "snap"});
    ASSERT_EQ(bare.status, 0);
    EXPECT_NE(bare.out.find("setname = part\ntextname = " + w + "/part.txt\n"), std::string::npos)
        << bare.out;
}

TEST_F(RunTest, MissingParameterFileEndsWithStatusOneAndNoLog) {
    ProgramResult r = runQuillon(dir.path(), {"nofile.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Cannot open " + folder() + "/nofile.txt\n");
    EXPECT_FALSE(fs::exists(dir.file("nofile.log")));
    EXPECT_FALSE(fs::exists(dir.file("nofile_progress.txt")));

    ProgramResult snap = runQuillon(dir.path(), {"nofile.txt", "snap"});
    EXPECT_EQ(snap.status, 1);
    EXPECT_NE(snap.out.find("Cannot open " + folder() + "/nofile.txt\nstat = 1\n"),
              std::string::npos)
        << snap.out;
    EXPECT_FALSE(fs::exists(dir.file("nofile.log")));
}

TEST_F(RunTest, SnapPrintsTheRunInOrder) {
    const std::string w = folder();
    ProgramResult r = run("", {"snap"});
    ASSERT_EQ(r.status, 0);
    const std::string want =
        "argc = 3\n"
        "argv[0] = " +
        quillonBinary() +
        "\n"
        "argv[1] = p.txt\n"
        "argv[2] = snap\n"
        "hostname = " +
        w + "\nsetname = p\ntextname = " + w + "/p.txt\npathname = " + w + "\nfilename = " + w +
        "/quillon.stl\nfiletype = binary\nigesfile = " + w + "/quillon.iges\nstepfile = " + w +
        "/quillon.step\nrunfile = " + w + "/p_progress.txt\nlogfile = " + w + "/p.log\n" +
        kBoxSummary + "stat = 0\n";
    EXPECT_EQ(r.out, want);
    for (const char* word : {"SNAP", "snapshot"}) {
        ProgramResult quiet = run("", {word});
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.out, kBoxSummary) << word;
    }
    EXPECT_EQ(run("", {"snap", "more"}).out, kBoxSummary);
}

// A completed run: the log opens and closes, the progress file reports step 100 and ends.
TEST_F(RunTest, CompletedRunWritesTheEndLines) {
    ASSERT_EQ(run("").status, 0);
    const std::string text = log();
    EXPECT_EQ(text.rfind("\n/////Start LogPrint  < 0>\t", 0), 0u) << text;
    EXPECT_NE(text.find("\n/////End LogPrint  < 0>\t"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    const std::string progress = readFile(dir.file("p_progress.txt"));
    EXPECT_EQ(progress.rfind("START\t       Elapsed-Time    Max-Time\t   (Rate %)\tDate\t  Time\t"
                             "     Function_Name\n",
                             0),
              0u)
        << progress;
    EXPECT_NE(progress.find("\nTRACE@01000 "), std::string::npos) << progress;
    EXPECT_NE(progress.find("  Main   5\nEND\n"), std::string::npos) << progress;
}

TEST_F(RunTest, MaxtimeFixesTheReportedTotal) {
    ASSERT_EQ(run("out.maxtime=3600\n").status, 0);
    // Every step line reports 3600 as its estimated total, whatever the elapsed time.
    const std::string progress = readFile(dir.file("p_progress.txt"));
    int lines = 0;
    for (size_t at = progress.find("TRACE@"); at != std::string::npos;
         at = progress.find("TRACE@", at + 1)) {
        EXPECT_EQ(progress.substr(at + 23, 16), " sec        3600") << progress;
        lines++;
    }
    // The entry point's first and last steps, the surface generator's steps between them.
    EXPECT_GE(lines, 2) << progress;
    EXPECT_NE(progress.find("  Main   1\n"), std::string::npos) << progress;
    EXPECT_NE(progress.find("  Main   5\nEND\n"), std::string::npos) << progress;
}

// The whole conversion with the default keys: the box of 8 x 8 squares per face becomes six
// trimmed surfaces, written as IGES and, with out.stepfile 1, as STEP; an independent CAD kernel
// reads both as six valid faces that sew without a free edge, the STEP file as one closed solid.
TEST_F(RunTest, DefaultRunConvertsTheBoxToIgesAndStep) {
    ProgramResult r = run("debugflagon=30101\nout.stepfile=1\n", {"snap"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("stat = 0\n"), std::string::npos);
    const std::string progress = readFile(dir.file("p_progress.txt"));
    for (const char* step : {"   1", "   5", "   9", "  13"})
        EXPECT_NE(progress.find(std::string("superMainSurfGenerator") + step + "\n"),
                  std::string::npos)
            << step << "\n"
            << progress;
    EXPECT_NE(progress.find("  Main   5\nEND\n"), std::string::npos) << progress;
    const std::string lg = log();
    for (int k = 1; k <= 7; k++)
        EXPECT_NE(lg.find("<stat" + std::to_string(k) + "=>"), std::string::npos) << k;
    ASSERT_TRUE(fs::exists(dir.file("quillon.iges")));
    ASSERT_TRUE(fs::exists(dir.file("quillon.step")));

    const double size[3] = {1, 2, 3};
    OcctReport step;
    expectClosedBox(dir, size, &step);
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(step.solids, 1) << step.output;
}

// An open mesh converts into an open shell, never a solid: the box without its top face
// gives STEP class 2 or 4 (no MANIFOLD_SOLID_BREP) and status 0.
TEST_F(RunTest, OpenBoxGivesNoSolid) {
    const Soup box = makeBox(0, 0, 0, 1, 2, 3, 8);
    Soup open;
    for (int f = 0; f < box.facetCount(); f++) {
        const double* c = &box.corners[9 * f];
        if (c[2] == 3.0 && c[5] == 3.0 && c[8] == 3.0) continue;
        open.corners.insert(open.corners.end(), c, c + 9);
    }
    ASSERT_EQ(open.facetCount(), box.facetCount() - 128);
    ASSERT_TRUE(writeBinaryStl(dir.file("open.stl"), open));
    ProgramResult r = run("filename=open.stl\nout.stepfile=1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string step = readFile(dir.file("quillon.step"));
    ASSERT_FALSE(step.empty());
    EXPECT_EQ(step.find("MANIFOLD_SOLID_BREP"), std::string::npos);
    EXPECT_NE(step.find("ADVANCED_FACE"), std::string::npos);
}

TEST_F(RunTest, MinpolyBelowOneIsRejected) {
    ProgramResult r = run(std::string(kDump) + "genpara.minpoly=0\n", {"snap"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("genpara.minpoly=0"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("stat = 1\n"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("p_progress.txt")).find("END"), std::string::npos);
    EXPECT_EQ(dump()["genpara.minpoly="], "0");
}

// Levels outside the tables warn once on standard error; the open switches are 0. With
// syslevel 10 no stage makes a surface, which a second warning line says and why; a model without a
// face covers none of the mesh, so the run ends with the status of a suspect model.
TEST_F(RunTest, LevelsOutsideTheTablesWarn) {
    ProgramResult r = run(std::string(kDump) + "syslevel=10\n");
    EXPECT_EQ(r.status, 65);
    EXPECT_NE(r.out.find("quillon: 0 faces written"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("100.00 % of the mesh area uncovered"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("syslevel=10"), std::string::npos) << r.err;
    // The line says why itself (the log holds no stage line with the default switches).
    EXPECT_NE(r.err.find("no surface could be made of this mesh, so the CAD files hold no face: "
                         "the stages made "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    std::map<std::string, std::string> d = dump();
    EXPECT_EQ(d["segment="], "0");
    EXPECT_EQ(d["precision="], "2");

    r = run(std::string(kDump) + "modeltype=13\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("modeltype=13"), std::string::npos) << r.err;
    EXPECT_EQ(dump()["character="], "0");

    r = run(std::string(kDump) + "syslevel=9\nmodeltype=12\n");
    EXPECT_EQ(r.err, "");
}

// The mesh is read after the parameter dump; its frame names the file, its type and the count.
TEST_F(RunTest, MeshIsReadAfterTheParameters) {
    ProgramResult r = run(std::string(kDump) + "filename=scan.stl\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = log();
    size_t dump = text.find("*zmainSnapSysParam*  1  Start");
    size_t mesh = text.find("\n*superSnapMeshData*  1  Start");
    ASSERT_NE(dump, std::string::npos);
    ASSERT_NE(mesh, std::string::npos) << text;
    EXPECT_LT(dump, mesh);
    auto values = frameValueMap(text, "superSnapMeshData");
    EXPECT_EQ(values["filename="], folder() + "/scan.stl");
    EXPECT_EQ(values["filetype="], "binary");
    EXPECT_EQ(values["npoly="], "768");
    // Progress step 1 is reported once the mesh is read: 768 facets weigh next to nothing.
    EXPECT_NE(readFile(dir.file("p_progress.txt")).find("\nTRACE@00010 "), std::string::npos);
}

// Bad input in a complete run, one row each: the status, no "END" in the progress file and no
// CAD file left by a failing row.
TEST_F(RunTest, MeshFileProblemsEndTheRunWithTheirStatus) {
    const std::string w = folder();
    struct Row {
        const char* what;
        std::string lines;
        int status;
    } rows[] = {
        {"missing mesh", std::string(kDump) + "filename=none.stl\n", 1},
        {"unknown file type", "filetype=stp\n", 1},
        {"binary shorter than its count", "filename=short.stl\n", 2},
        {"NaN coordinate", "filename=nan.stl\n", 3},
        {"no facet", "filename=empty.stl\n", 5},
        {"no facet left", "filename=degenerate.stl\n", 5},
        {"minpoly 0", "genpara.minpoly=0\n", 1},
        {"export folder missing", "exportname=" + w + "/nowhere/model\nout.stepfile=1\n", 64},
        {"negative refinement type", "super.denselevel=-2\n", 1},
        {"single precision reads alike", "sys.precision=1\n", 0},
        {"ascii", "filename=ascii.stl\nfiletype=ascii\n", 0},
    };
    const Soup box = makeBox(0, 0, 0, 1, 1, 1, 8);
    ASSERT_TRUE(writeBinaryStl(dir.file("empty.stl"), Soup{}));
    ASSERT_TRUE(writeAsciiStl(dir.file("ascii.stl"), box));
    ASSERT_TRUE(writeBinaryStl(dir.file("short.stl"), box));
    fs::resize_file(dir.file("short.stl"), fs::file_size(dir.file("short.stl")) - 50);
    Soup nan = box;
    nan.corners[9 * 100 + 4] = std::nan("");
    ASSERT_TRUE(writeBinaryStl(dir.file("nan.stl"), nan));
    Soup degenerate;
    for (int f = 0; f < 4; f++)
        degenerate.corners.insert(degenerate.corners.end(), {0, 0, 0, 0, 0, 0, 1.0 * f, 0, 0});
    ASSERT_TRUE(writeBinaryStl(dir.file("degenerate.stl"), degenerate));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* name : {"quillon.iges", "quillon.step"}) fs::remove(dir.file(name));
        ProgramResult r = run(row.lines);
        EXPECT_EQ(r.status, row.status) << r.err;
        const std::string progress = readFile(dir.file("p_progress.txt"));
        EXPECT_EQ(progress.find("END\n") != std::string::npos, row.status == 0) << progress;
        if (row.status != 0) {
            EXPECT_NE(r.err, "");
            EXPECT_FALSE(fs::exists(dir.file("quillon.iges")));
            EXPECT_FALSE(fs::exists(dir.file("quillon.step")));
            EXPECT_FALSE(fs::exists(w + "/nowhere"));
        }
    }
    // The missing mesh stops the run after the parameter frames.
    run(std::string(kDump) + "filename=none.stl\n");
    EXPECT_NE(log().find("*zmainSnapSysParam*  1  End"), std::string::npos);
    // The missing folder of the CAD files stops the run before it starts: no log, no mesh read.
    fs::remove(dir.file("p.log"));
    ProgramResult r = run("exportname=" + w + "/nowhere/model\n");
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.err.find(w + "/nowhere/model.iges: the folder of the CAD files does not exist"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.file("p.log")));
}

// The signed volume enclosed by the facets of a soup (divergence theorem), in the soup's units.
double soupVolume(const FacetSoup& soup) {
    const std::vector<double> c =
        soup.sfacets.empty() ? soup.facets
                             : std::vector<double>(soup.sfacets.begin(), soup.sfacets.end());
    double v = 0.0;
    for (size_t f = 0; f + 9 <= c.size(); f += 9) {
        const double* a = &c[f];
        const double* b = a + 3;
        const double* d = a + 6;
        v += a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
             a[2] * (b[0] * d[1] - b[1] * d[0]);
    }
    return v / 6.0;
}

// The working mesh of a run as the program makes it: the parameter file read by the program's
// own readers, the mesh file read and handed to the mesh generator of its precision.
struct WorkingMesh {
    int status = -1;
    double inputVolume = 0.0;  // of the facets read, before any scaling
    double scale = 1.0;        // the scale applied (1 without scaling)
    MeshData mesh;
};

WorkingMesh workingMesh(const std::string& paramPath, const std::string& meshPath,
                        const char* type) {
    WorkingMesh w;
    int syslevel = 0, modeltype = 0, noiselevel = 0, qualitylevel = 0;
    SysParam sys{};
    GenParam gen{};
    GenShapeParam genshape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
    if (zmainReadLevelParam(paramPath, &syslevel, &modeltype, &noiselevel, &qualitylevel) != 0)
        return w;
    zmainSetDefaultParam(syslevel, modeltype, noiselevel, qualitylevel, &sys, &gen, &genshape, &seg,
                         &smooth, &super, &sub, &prop, &out);
    if (zmainReadSysParam(paramPath, &sys, &gen, &genshape, &seg, &super, &sub, &prop, &out) != 0)
        return w;
    FacetSoup soup;
    w.status = zmainReadFacetSoup(meshPath.c_str(), type, sys.precision, &soup);
    if (w.status != 0) return w;
    w.inputVolume = soupVolume(soup);
    if (super.scaling != 0) w.scale = super.scale;
    w.status = sys.precision == 1
                   ? superMainMeshGeneratorS(soup.n, soup.sfacets.data(), sys, seg, super, &w.mesh)
                   : superMainMeshGenerator(soup.n, soup.facets.data(), sys, seg, super, &w.mesh);
    zmainFreFacetSoup(&soup);
    return w;
}

// The realistic meshes through the program with the initial simplification and smoothing on:
// the run ends with status 0, the generator's frame shows the counts of the closed mesh it
// built (one loop per facet besides the exterior, Euler characteristic of the part's genus),
// and the working mesh the run goes on with is closed and keeps the part's volume: within
// 2 % of the volume the facets enclose (scaled by the cube of the scale), though the
// simplification removes most facets and the smoothing moves every vertex.
TEST_F(RunTest, MeshGeneratorRunsOnRealisticMeshes) {
    const std::string data = testDataFolder();
    const double kVolumeFraction = 0.02;
    struct Row {
        const char* file;
        const char* type;
        int genus;
        const char* extra;
    } rows[] = {
        {"box_fillet_2k_ascii.stl", "ascii", 0, ""},
        {"box_fillet_20k_bin.stl", "binary", 0, "sys.precision=1\n"},
        {"torus_20k_bin.stl", "binary", 1, "super.denselevel=2\n"},
        {"cyl_hemi_20k_bin.stl", "binary", 0, "super.scaling=1\nsuper.scale=25.4\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = data + "/meshes/" + row.file;
        ProgramResult r =
            run(std::string("debugflagon=30101\nfilename=") + path + "\nfiletype=" + row.type +
                "\nsuper.initoptmzflg=1\nsuper.initsmoothflg=1\n" + row.extra);
        // The run completes; what the model check says of the model the later stages make from
        // this mesh (status 65 with its warning lines only) is not this test's concern.
        ASSERT_TRUE(r.status == 0 || r.status == 65) << r.status << "\n" << r.err;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(r.status, 65) << line;
            EXPECT_EQ(line.rfind("Warning: " + path + ": ", 0), 0u) << line;
            EXPECT_TRUE(line.find("miss their mesh regions") != std::string::npos ||
                        line.find("lie away from the mesh") != std::string::npos ||
                        line.find("the mesh is closed but the model is not") != std::string::npos)
                << line;
        }
        const std::string text = log();
        const bool single = std::string(row.extra).find("precision=1") != std::string::npos;
        auto v = frameValueMap(text, single ? "superMainMeshGeneratorS" : "superMainMeshGenerator");
        ASSERT_FALSE(v.empty()) << text.substr(0, 4000);
        EXPECT_EQ(v["numridge="], "0");
        const int facets = std::stoi(v["numfac="]);
        const int loops = std::stoi(v["initlp="]) - 1;
        const int edges = std::stoi(v["inited="]);
        const int vertices = std::stoi(v["initvx="]);
        EXPECT_GT(facets, 1000);
        // The refined torus has more loops than facets; the others one loop per facet.
        if (std::string(row.extra).find("denselevel") != std::string::npos) {
            EXPECT_GT(loops, facets);
        } else {
            EXPECT_EQ(loops, facets);
        }
        // A closed triangle mesh: 3 loops = 2 edges, and V - E + F = 2 - 2 genus.
        EXPECT_EQ(3 * loops, 2 * edges);
        EXPECT_EQ(vertices - edges + loops, 2 - 2 * row.genus);
        if (std::string(row.extra).find("scale=") != std::string::npos) {
            EXPECT_NEAR(std::stod(v["scale="]), 25.4, 1e-9);
        }
        EXPECT_NE(readFile(dir.file("p_progress.txt")).find("END\n"), std::string::npos);

        // The final working mesh: closed, no fewer polygons than a part needs, the volume kept.
        WorkingMesh w = workingMesh(dir.file("p.txt"), path, row.type);
        ASSERT_EQ(w.status, 0);
        EXPECT_EQ(checkMesh(w.mesh), "");
        const MeshCounts c = countLive(w.mesh);
        EXPECT_EQ(c.boundaryEdges, 0);
        EXPECT_GT(c.loops, 100);
        EXPECT_EQ(c.vertices - 3 * c.loops / 2 + c.loops, 2 - 2 * row.genus);
        const double want = w.inputVolume * w.scale * w.scale * w.scale;
        ASSERT_GT(want, 0.0);
        EXPECT_NEAR(meshVolume(w.mesh) / want, 1.0, kVolumeFraction);
        mesh3FreMeshData(&w.mesh);
    }
}

// What a user meets with bad input and settings: each row one parameter file (and the files it
// names), the status the run ends with, the pieces its standard error must hold, and what it
// must leave behind.
TEST_F(RunTest, MistakesGetAClearAnswer) {
    const std::string w = folder();
    Soup box = makeBox(0, 0, 0, 1, 2, 3);
    // The last facet turned the other way: the build turns it back to agree with the box. The
    // first facet given twice: the copy runs each of its edges a second time in the same
    // direction, and the build, keeping the first use, leaves out that copy alone.
    Soup flipped = box;
    std::swap_ranges(flipped.corners.end() - 6, flipped.corners.end() - 3,
                     flipped.corners.end() - 3);
    flipped.corners.insert(flipped.corners.end(), box.corners.begin(), box.corners.begin() + 9);
    // A facet whose three corners coincide is degenerate.
    for (int k = 0; k < 3; k++) flipped.corners.insert(flipped.corners.end(), {0.5, 0.5, 0.0});
    ASSERT_TRUE(writeBinaryStl(dir.file("flipped.stl"), flipped));
    ASSERT_TRUE(writeAsciiStl(dir.file("ascii.stl"), box));
    const std::string ascii = readFile(dir.file("ascii.stl"));
    // Cut inside facet 12 (the last one) right after its "outer loop".
    const size_t lastFacet = ascii.rfind("facet normal");
    ASSERT_TRUE(
        writeFile(dir.file("cut.stl"), ascii.substr(0, ascii.find("outer loop", lastFacet) + 10)));
    ASSERT_TRUE(writeFile(dir.file("note.stl"), "These are the notes of a part.\nNo mesh here.\n"));

    struct Row {
        const char* what;
        std::string lines;
        int status;
        std::vector<std::string> err;  // pieces of standard error
        bool dumped;                   // the parameter dump reached the log
        int errlines = 1;              // lines of standard error when err names pieces
    };
    const std::string head = kDump;
    const Row rows[] = {
        {"run folder missing",
         "pathname=" + w + "/nowhere\n",
         1,
         {w + "/nowhere", "pathname="},
         false},
        {"ascii read as binary",
         head + "filename=ascii.stl\n",
         2,
         {"too few for the", "ASCII STL", "filetype=ascii"},
         true},
        {"text that is no STL",
         head + "filename=note.stl\nfiletype=ascii\n",
         5,
         {"note.stl", "no complete ASCII STL facet"},
         true},
        {"ascii cut inside a facet",
         head + "filename=cut.stl\nfiletype=ascii\n",
         3,
         {"cut.stl", "ends inside facet 12"},
         true},
        {"misspelt key",
         head + "super.initoptmzflag=1\n",
         0,
         {"line 2", "unknown key \"super.initoptmzflag=\"", "ignored"},
         true},
        {"value not a number",
         head + "sys.segflg=abc\n",
         0,
         {"line 2", "sys.segflg=", "not a number", "ignored"},
         true},
        {"fraction for an int key",
         head + "\n// whole\nsys.segflg=3.7\n",
         0,
         {"line 4", "sys.segflg=", "whole number", "read as 3"},
         true},
        {"scale zero", head + "super.scaling=1\nsuper.scale=0\n", 1, {"super.scale=0"}, true},
        {"scale negative",
         head + "super.scaling=1\nsuper.scale=-2.5\n",
         1,
         {"super.scale=-2.5", "greater than 0"},
         true},
        {"scale too large to be a number",
         head + "super.scaling=1\nsuper.scale=1e999\n",
         0,
         {"line 3", "super.scale=", "not a number"},
         true},
        {"negative scale without scaling", head + "super.scale=-1\n", 0, {}, true},
        // The 12 facets left are too few for regions: the warning, then the end of the run.
        {"facets left out",
         head + "debugflagon=30101\nfilename=flipped.stl\n",
         1,
         {"flipped.stl: 2 of the 14 facets were left out", "1 degenerate",
          "1 with corners welded together or an orientation that conflicts",
          "; 1 facet was turned over to agree with the orientation of its piece",
          "too few facets for genpara.minpoly=32: 12 facets give at most 0 regions"},
         true,
         2},
        {"facets left out in single precision",
         head + "debugflagon=30101\nfilename=flipped.stl\nsys.precision=1\n",
         1,
         {"2 of the 14 facets were left out", "1 facet was turned over"},
         true,
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(dir.file("p.log"));
        fs::remove(dir.file("p_progress.txt"));
        ProgramResult r = run(row.lines);
        EXPECT_EQ(r.status, row.status) << r.err;
        for (const std::string& piece : row.err)
            EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
        if (row.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            // One line per mistake.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), row.errlines) << r.err;
        }
        EXPECT_EQ(fs::exists(dir.file("p.log")), row.dumped);
        EXPECT_EQ(log().find("*zmainSnapSysParam*  1  End") != std::string::npos, row.dumped);
        const std::string progress = readFile(dir.file("p_progress.txt"));
        EXPECT_EQ(progress.find("END\n") != std::string::npos, row.status == 0) << progress;
    }

    // The fields of the refused lines keep their values; the fraction gives its whole part.
    run(head + "sys.segflg=abc\n");
    EXPECT_EQ(dump()["segment="], "8");
    run(head + "sys.segflg=3.7\n");
    EXPECT_EQ(dump()["segment="], "3");
    // The counts of the facets left out are in the log too.
    run(head + "debugflagon=30101\nfilename=flipped.stl\n");
    auto drops = frameValueMap(log(), "zmainDroppedFacets");
    EXPECT_EQ(drops["numdegen="], "1");
    EXPECT_EQ(drops["numconflict="], "1");
    EXPECT_EQ(drops["numflip="], "1");
    EXPECT_EQ(frameValueMap(log(), "superMainMeshGenerator")["initlp="], "13");
}

// Hostile settings and geometry: each row is the reproducer of a run that once crashed, hung or
// ended with status 0 on a broken mesh; now each ends with a clear status and one message.
TEST_F(RunTest, HostileSettingsAndGeometryGetAClearAnswer) {
    const std::string head = kDump;
    ASSERT_TRUE(writeAsciiStl(dir.file("huge.stl"), Soup{{0, 0, 0, 1, 0, -1e100, 0, 1, 0}}));
    Soup stray = makeBox(0, 0, 0, 3, 3, 3, 20);
    appendSoup(&stray, Soup{{100, 100, 100, 1e5, 100, 100, 100, 1e5, 100}});
    ASSERT_TRUE(writeBinaryStl(dir.file("stray.stl"), stray));
    Soup touching = makeBox(0, 0, 0, 3, 3, 3, 2);
    appendSoup(&touching, makeBox(3, 3, 3, 6, 6, 6, 2));
    ASSERT_TRUE(writeBinaryStl(dir.file("touching.stl"), touching));
    ASSERT_TRUE(writeBinaryStl(dir.file("tjoint.stl"),
                               Soup{{0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 0, 0, 2, -1, 0, 2, 0, 0}}));
    ASSERT_TRUE(writeAsciiStl(dir.file("ascii.stl"), makeBox(0, 0, 0, 1, 1, 1)));
    std::string ascii = readFile(dir.file("ascii.stl"));
    const size_t endloop = ascii.find("endloop");
    ASSERT_NE(endloop, std::string::npos);
    std::string noEndloop = ascii;
    noEndloop.erase(endloop, 7);
    ASSERT_TRUE(writeFile(dir.file("noendloop.stl"), noEndloop));
    std::string tiny = ascii;
    const size_t first = tiny.find("vertex ") + 7;
    tiny.replace(first, tiny.find(' ', first) - first, "1e-5000");
    ASSERT_TRUE(writeFile(dir.file("tiny.stl"), tiny));

    struct Row {
        const char* what;
        std::string lines;
        int status;
        std::vector<std::string> err;  // pieces of standard error; none: it stays empty
        int errlines = 1;              // lines of standard error when err names pieces
    };
    const std::string smooth3 = "super.initsmoothflg=1\nsuper.init.method=3\n";
    const Row rows[] = {
        {"rate far above 1", head + "super.initoptmzflg=1\nsuper.initopt2rate=1e300\n", 0, {}},
        {"negative rate",
         head + "super.initoptmzflg=1\nsuper.initopt2rate=-2\n",
         1,
         {"super.initopt2rate=-2", "rate"}},
        {"coordinate beyond 1e30, method 3",
         head + "filename=huge.stl\nfiletype=ascii\n" + smooth3,
         3,
         {"huge.stl", "out of range"}},
        {"coordinate beyond 1e30, method 4",
         head + "filename=huge.stl\nfiletype=ascii\nsuper.initsmoothflg=1\nsuper.init.method=4\n",
         3,
         {"out of range"}},
        {"coordinate beyond 1e30, general mode",
         head + "filename=huge.stl\nfiletype=ascii\nmodeltype=10\nsuper.initsmoothflg=1\n",
         3,
         {"out of range"}},
        {"step factor far above 1",
         head + "super.initsmoothflg=1\nsuper.init.relaxval=1e300\n",
         1,
         {"super.init.relaxval=1e+300", "from 0 to 1"}},
        {"scale far above 1",
         head + "super.scaling=1\nsuper.scale=1e308\n",
         1,
         {"super.scale=1e+308"}},
        {"scale far below 1",
         head + "super.scaling=1\nsuper.scale=1e-300\nsuper.denselevel=5\nsuper.initsmoothflg=1\n",
         1,
         {"super.scale=1e-300"}},
        // A part over 80 m across: the run warns that it expects millimetres, and its model
        // covers none of the mesh.
        {"search radius spanning the mesh",
         head + "filename=stray.stl\nsuper.initsmoothflg=1\n",
         65,
         {"stray.stl", "mm across", "expects millimetres", "100.00 % of the mesh area"},
         2},
        // Meshes of a few facets are too small for regions: a run without regions converts
        // nothing and says that the mesh has too few facets for them.
        {"cubes touching at a corner",
         head +
             "filename=touching.stl\nmodeltype=10\nsuper.initoptmzflg=1\nsuper.initopt1rate=0.5\n"
             "super.initopt2rate=0.5\n",
         65,
         {"touching.stl",
          "too few facets for genpara.minpoly=32: 34 facets give at most 1 regions"}},
        // Refined, the small mesh has the polygons its regions need, and the surface tables are
        // sized for them: it converts.
        {"corner on an edge, refined",
         head + "filename=tjoint.stl\nsuper.denselevel=17\nsuper.initoptmzflg=1\n",
         0,
         {}},
        {"endless loop count",
         head + "super.initsmoothflg=1\nsuper.init.numloop=2000000000\n",
         1,
         {"super.init.numloop=2000000000", "at most 1000"}},
        {"missing endloop",
         head + "filename=noendloop.stl\nfiletype=ascii\n",
         3,
         {"noendloop.stl", "\"endloop\" was expected"}},
        {"underflowing coordinate",
         head + "filename=tiny.stl\nfiletype=ascii\n",
         3,
         {"\"1e-5000\"", "out of range"}},
        {"line longer than 1 MB",
         head + std::string(kParamLineLimit + 10, '/') + "\n",
         1,
         {"line 2 is longer than 1 MB"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(dir.file("p.log"));
        ProgramResult r = run(row.lines);
        EXPECT_EQ(r.status, row.status) << r.err;
        for (const std::string& piece : row.err)
            EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
        if (row.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), row.errlines) << r.err;
        }
    }
    // The settings are refused after the parameter dump.
    run(head + "super.scaling=1\nsuper.scale=1e308\n");
    EXPECT_NE(log().find("*zmainSnapSysParam*  1  End"), std::string::npos);

    // A parameter file without a line end: the reading stops at its first (zero) byte and the
    // run goes on with the defaults.
    if (fs::exists("/dev/zero")) {
        ProgramResult r = runQuillon(dir.path(), {"/dev/zero"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// A run writes nothing outside its run folder: with the run folder elsewhere the current
// folder is left as it was, and the run folder gets only the log, the progress file and the
// IGES file.
TEST_F(RunTest, RunWritesOnlyInItsRunFolder) {
    const std::string w = folder();
    fs::create_directory(dir.file("data"));
    writeBox(dir.file("data/quillon.stl"));
    auto names = [](const std::string& folder) {
        std::vector<std::string> list;
        for (const auto& entry : fs::directory_iterator(folder))
            list.push_back(entry.path().filename().string());
        std::sort(list.begin(), list.end());
        return list;
    };
    writeFile(dir.file("p.txt"), "");
    const std::vector<std::string> before = names(w);
    ProgramResult r = run("pathname=" + w + "/data\nsuper.initoptmzflg=1\nsuper.initsmoothflg=1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names(w), before);
    EXPECT_EQ(names(w + "/data"),
              (std::vector<std::string>{"p.log", "p_progress.txt", "quillon.iges", "quillon.stl"}));
}

// The area of the facets of a soup, in the soup's units.
double soupArea(const FacetSoup& soup) {
    double s = 0.0;
    for (size_t f = 0; f + 9 <= soup.facets.size(); f += 9) {
        const double* a = &soup.facets[f];
        const double u[3] = {a[3] - a[0], a[4] - a[1], a[5] - a[2]};
        const double v[3] = {a[6] - a[0], a[7] - a[1], a[8] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        s += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return s;
}

// Occurrences of text in s.
int countText(const std::string& s, const std::string& text) {
    int n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) n++;
    return n;
}

// What a run wrote into its folder, counted in the files, and what the independent readers make
// of it.
struct WrittenModel {
    int stepFaces = 0;   // ADVANCED_FACE entities
    int igesFaces = 0;   // trimmed surfaces (entity 144)
    int stepSolids = 0;  // MANIFOLD_SOLID_BREP entities
    OcctReport step, iges;
    double stepVolume = 0.0, igesArea = 0.0;
};

// The mesh a run converted, as its files read back must match it: every sampled mesh vertex
// within `within` mm of the faces of each file, `meanWithin` mm on average, and, for a closed
// mesh, the STEP shape's volume within 1 % of the volume the facets enclose.
struct MeshMatch {
    std::vector<double> corners;  // the facets, 9 coordinates each
    double within = 0.0;
    double meanWithin = 0.0;
    bool closed = true;
};

// Mesh vertices measured per file: an even sample keeps the reader's run short.
constexpr int kSampledVertices = 120;

// How far the sampled vertices of each test's mesh may lie from the faces read back (mm), at
// most and on average: the figures measured with some room (filleted box 0.27 mm, mean 0.042 mm;
// the plates 0.019 mm clean and 0.06 mm with 0.02 mm of noise, mean 0.014 mm; coarse block
// 0.29 mm, mean 0.060 mm), below the half millimetre a whole-model shift or a face moved off its
// mesh region gives.
constexpr double kFilletedBoxWithin = 0.4;
constexpr double kFilletedBoxMeanWithin = 0.1;
constexpr double kPlateWithin = 0.15;
constexpr double kPlateMeanWithin = 0.05;
constexpr double kBlockWithin = 0.4;
constexpr double kBlockMeanWithin = 0.15;

// Reads back the run's quillon.step and quillon.iges: each passes the text checker, loads into
// a valid shape with as many faces as the file writes and lies on the mesh as `mesh` asks; the
// STEP volume and the IGES area are measured. Prints the counts under label. The files are
// <exportname>.step and .iges.
void readBackModel(const TempDir& dir, const char* label, const MeshMatch& mesh, WrittenModel* m,
                   const std::string& exportname = "quillon") {
    const std::string stepFile = dir.file(exportname + ".step");
    const std::string igesFile = dir.file(exportname + ".iges");
    const std::string step = readFile(stepFile);
    const std::string iges = readFile(igesFile);
    m->stepSolids = countText(step, "MANIFOLD_SOLID_BREP(");
    m->stepFaces = countText(step, "ADVANCED_FACE(");
    // Two directory lines per trimmed surface, both opening "     144".
    m->igesFaces = 0;
    std::istringstream lines(iges);
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= 73 && line.compare(0, 8, "     144") == 0 && line[72] == 'D')
            m->igesFaces++;
    m->igesFaces /= 2;
    for (const std::string& name : {stepFile, igesFile}) {
        int issues = -1;
        std::string json;
        ASSERT_TRUE(fileCheckFile(name, &issues, &json)) << name << json;
        EXPECT_EQ(issues, 0) << name << json;
    }
    const std::vector<double> points = soupSamplePoints(mesh.corners, kSampledVertices);
    ASSERT_TRUE(occtCheckFileWithPoints(stepFile, "step", points, &m->step)) << m->step.output;
    ASSERT_TRUE(m->step.loaded) << m->step.output;
    EXPECT_TRUE(m->step.valid) << m->step.output;
    EXPECT_EQ(m->step.faces, m->stepFaces) << m->step.output;
    m->stepVolume = m->step.volume;
    const double volume = mesh.closed ? soupEnclosedVolume(mesh.corners) : 0.0;
    EXPECT_EQ(occtShapeMisses(m->step, mesh.within, mesh.meanWithin, volume, 0.01), "")
        << "STEP " << label;
    ASSERT_TRUE(occtCheckFileWithPoints(igesFile, "iges", points, &m->iges)) << m->iges.output;
    ASSERT_TRUE(m->iges.loaded) << m->iges.output;
    EXPECT_TRUE(m->iges.valid) << m->iges.output;
    EXPECT_EQ(m->iges.faces, m->igesFaces) << m->iges.output;
    m->igesArea = m->iges.area;
    EXPECT_EQ(occtShapeMisses(m->iges, mesh.within, mesh.meanWithin, 0.0, 0.0), "")
        << "IGES " << label;
    std::printf(
        "%s: %d STEP faces, %d IGES trimmed surfaces, %d solids, %d shells and %d free "
        "edges after sewing; vertices from the faces: largest %.3f mm, mean %.3f mm (STEP)\n",
        label, m->stepFaces, m->igesFaces, m->stepSolids, m->step.shells, m->step.freeEdges,
        m->step.maxDistance, m->step.meanDistance);
}

// A default run on the filleted box of the test meshes closes: the STEP file, read back by
// an independent kernel, is valid, has as many faces as it writes, sews at 0.01 into one shell
// without a free edge and holds one manifold solid (class 6) whose volume is within 1 % of the
// volume the facets enclose; the IGES file has the same faces and their area is within 1 % of
// the facets' area.
TEST_F(RunTest, DefaultRunClosesTheFilletedBox) {
    const std::string data = testDataFolder();
    for (const std::string& why : {occtUnavailableReason(), fileCheckUnavailableReason()})
        ASSERT_TRUE(why.empty()) << why;
    const std::string path = data + "/meshes/box_fillet_2k_bin.stl";
    FacetSoup soup;
    ASSERT_EQ(zmainReadFacetSoup(path.c_str(), "binary", 2, &soup), 0);
    const double meshVolume = soupVolume(soup), meshArea = soupArea(soup);
    const MeshMatch match{soup.facets, kFilletedBoxWithin, kFilletedBoxMeanWithin, true};
    zmainFreFacetSoup(&soup);
    ASSERT_GT(meshVolume, 0.0);

    ProgramResult r = run("filename=" + path + "\nout.stepfile=1\ndebugflagon=30150\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(frameValueMap(log(), "superMainStepExporter")["doc.appliedclass="], "6");
    WrittenModel m;
    readBackModel(dir, "filleted box", match, &m);
    if (HasFatalFailure()) return;
    // The summary line: the faces the STEP file holds, one solid, every face within half a
    // millimetre of its mesh region and next to nothing of the mesh uncovered.
    const SummaryLine sum = readSummaryLine(r.out);
    ASSERT_TRUE(sum.parsed) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(sum.faces, m.stepFaces);
    EXPECT_EQ(sum.shells, "one closed solid");
    EXPECT_GE(sum.largest, 0.0);
    EXPECT_LT(sum.largest, 0.5);
    EXPECT_LE(sum.mean, sum.largest);
    EXPECT_LT(sum.uncovered, 1.0);
    EXPECT_GT(m.stepFaces, 5);
    EXPECT_EQ(m.igesFaces, m.stepFaces);
    EXPECT_EQ(m.stepSolids, 1);
    EXPECT_EQ(m.step.shells, 1) << m.step.output;
    EXPECT_EQ(m.step.solids, 1) << m.step.output;
    EXPECT_EQ(m.step.freeEdges, 0) << m.step.output;
    EXPECT_NEAR(m.stepVolume, meshVolume, 0.01 * meshVolume);
    EXPECT_NEAR(m.igesArea, meshArea, 0.01 * meshArea);
}

// The soup with every distinct corner moved along its area-weighted normal by a Gaussian of
// standard deviation sigma (Box-Muller on a seeded Mersenne twister, corners taken in sorted
// order), so that the noise is the same on every machine. Shared corners stay shared.
Soup addNormalNoise(const FacetSoup& soup, double sigma, unsigned seed) {
    using Corner = std::array<double, 3>;
    std::map<Corner, Corner> normal;
    const auto corner = [&](int f, int k) {
        const double* p = soup.facets.data() + 9 * f + 3 * k;
        return Corner{p[0], p[1], p[2]};
    };
    for (int f = 0; f < soup.n; ++f) {
        const Corner a = corner(f, 0), b = corner(f, 1), c = corner(f, 2);
        const Corner u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Corner v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const Corner n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                          u[0] * v[1] - u[1] * v[0]};
        for (const Corner& q : {a, b, c})
            for (int i = 0; i < 3; ++i) normal[q][i] += n[i];
    }
    std::mt19937 random(seed);
    const auto uniform = [&] { return (random() + 0.5) / 4294967296.0; };
    std::map<Corner, Corner> moved;
    for (const auto& [p, n] : normal) {
        const double g =
            sigma * std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * M_PI * uniform());
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        moved[p] = {p[0] + g * n[0] / len, p[1] + g * n[1] / len, p[2] + g * n[2] / len};
    }
    Soup out;
    for (int f = 0; f < soup.n; ++f)
        for (int k = 0; k < 3; ++k) {
            const Corner& q = moved.at(corner(f, k));
            out.corners.insert(out.corners.end(), q.begin(), q.end());
        }
    return out;
}

// Noise far below the edge length does not change what a dense part converts into: the
// free-form plate of the test meshes (about 0.5 mm edges), clean and with 0.001, 0.01 and
// 0.02 mm of normal noise, gives status 0, the same face count and STEP class 6 each time,
// and the independent kernel reads one solid sewn without a free edge.
TEST_F(RunTest, SmallNoiseKeepsTheFaceCountAndTheSolid) {
    for (const std::string& why : {occtUnavailableReason(), fileCheckUnavailableReason()})
        ASSERT_TRUE(why.empty()) << why;
    FacetSoup clean;
    const std::string path = testDataFolder() + "/meshes/plate_20k_bin.stl";
    ASSERT_EQ(zmainReadFacetSoup(path.c_str(), "binary", 2, &clean), 0);
    int cleanFaces = -1;
    for (double sigma : {0.0, 0.001, 0.01, 0.02}) {
        SCOPED_TRACE("sigma " + std::to_string(sigma));
        Soup soup;
        if (sigma == 0.0)
            soup.corners = clean.facets;
        else
            soup = addNormalNoise(clean, sigma, 1);
        ASSERT_TRUE(writeBinaryStl(dir.file("part.stl"), soup));
        ProgramResult r = run("filename=part.stl\nout.stepfile=1\ndebugflagon=30150\n");
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        EXPECT_EQ(frameValueMap(log(), "superMainStepExporter")["doc.appliedclass="], "6");
        WrittenModel m;
        readBackModel(dir, "plate", {soup.corners, kPlateWithin, kPlateMeanWithin, true}, &m);
        if (HasFatalFailure()) break;
        if (cleanFaces < 0) cleanFaces = m.stepFaces;
        EXPECT_EQ(m.stepFaces, cleanFaces);
        EXPECT_EQ(m.stepSolids, 1);
        EXPECT_EQ(m.step.solids, 1) << m.step.output;
        EXPECT_EQ(m.step.freeEdges, 0) << m.step.output;
    }
    zmainFreFacetSoup(&clean);
}

// The demo's sample, run as `make demo` runs it (its own parameter file, in its own folder):
// status 0, the end lines in the progress file, and one closed solid read back by the
// independent kernel, valid, sewn without a free edge, with the volume the facets enclose.
TEST_F(RunTest, DemoSampleConvertsIntoOneClosedSolid) {
    for (const std::string& why : {occtUnavailableReason(), fileCheckUnavailableReason()})
        ASSERT_TRUE(why.empty()) << why;
    const std::string examples = std::string(QUILLON_SOURCE_DIR) + "/examples/";
    for (const char* name : {"plate.stl", "plate.txt"})
        fs::copy_file(examples + name, dir.file(name));
    FacetSoup soup;
    ASSERT_EQ(zmainReadFacetSoup(dir.file("plate.stl").c_str(), "binary", 2, &soup), 0);
    const double meshVolume = soupVolume(soup);
    const MeshMatch match{soup.facets, kPlateWithin, kPlateMeanWithin, true};
    zmainFreFacetSoup(&soup);

    ProgramResult r = runQuillon(dir.path(), {"plate.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" faces written, one closed solid; "), std::string::npos) << r.out;
    const std::string progress = readFile(dir.file("plate_progress.txt"));
    EXPECT_TRUE(progress.ends_with("  Main   5\nEND\n")) << progress;
    WrittenModel m;
    readBackModel(dir, "demo sample", match, &m, "plate");
    if (HasFatalFailure()) return;
    EXPECT_EQ(m.igesFaces, m.stepFaces);
    EXPECT_EQ(m.stepSolids, 1);
    EXPECT_EQ(m.step.solids, 1) << m.step.output;
    EXPECT_EQ(m.step.freeEdges, 0) << m.step.output;
    EXPECT_NEAR(m.stepVolume, meshVolume, 0.01 * meshVolume);
}

// The coarse block of the examples (a CAD-style tessellation the converter is not made for),
// run in its own folder, gives what the README tells of it: 18 faces as 18 open shells (STEP
// class 2), 26.7 % of the mesh area left farther than 1 mm from the faces of its regions, two
// faces reaching 1.9 mm beyond the mesh's bounding box, a warning for each and status 65. The
// end lines are in the progress file, and the IGES and STEP files pass the text checker and load
// into valid shapes with every face written, the mesh's vertices on their faces and the area of
// the facets.
TEST_F(RunTest, CoarseBlockConvertsIntoValidFaces) {
    for (const std::string& why : {occtUnavailableReason(), fileCheckUnavailableReason()})
        ASSERT_TRUE(why.empty()) << why;
    const std::string examples = std::string(QUILLON_SOURCE_DIR) + "/examples/";
    for (const char* name : {"block.stl", "block.txt"})
        fs::copy_file(examples + name, dir.file(name));
    FacetSoup soup;
    ASSERT_EQ(zmainReadFacetSoup(dir.file("block.stl").c_str(), "binary", 2, &soup), 0);
    const double meshArea = soupArea(soup);
    const MeshMatch match{soup.facets, kBlockWithin, kBlockMeanWithin, false};
    zmainFreFacetSoup(&soup);
    EXPECT_NEAR(meshArea, 21458.0, 1.0);

    ProgramResult r = runQuillon(dir.path(), {"block.txt"});
    ASSERT_EQ(r.status, 65) << r.err;
    const SummaryLine sum = readSummaryLine(r.out);
    ASSERT_TRUE(sum.parsed) << r.out;
    EXPECT_EQ(sum.faces, 18) << r.out;
    EXPECT_EQ(sum.shells, "18 open shells") << r.out;
    // Within a point of the README's 26.7 %: a sliver more or less of a region moves it a little,
    // a region's face gained or lost moves it by several points.
    EXPECT_NEAR(sum.uncovered, 26.7, 1.0) << r.out;
    // One warning line for each problem.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
    const std::string blockPath = dir.file("block.stl");
    EXPECT_NE(r.err.find("Warning: " + blockPath +
                         ": 2 of the 18 faces lie away from the mesh by more than 1.000 mm (10 x "
                         "genpara.maxtol): face "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(countText(r.err, " by 2.0"), 2) << r.err;
    EXPECT_NE(r.err.find("Warning: " + blockPath +
                         ": 2 of the 18 faces reach beyond the mesh's bounding box by more than "
                         "1.000 mm: face "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(countText(r.err, " by 1.9"), 2) << r.err;
    EXPECT_NE(r.err.find("Warning: " + blockPath + ": 26."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" % of the mesh area ("), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("Warning: " + blockPath +
                   ": the mesh is closed but the model is not: 18 open shells of 18 faces; the "
                   "shell pass refused its shell model for its gaps"),
        std::string::npos)
        << r.err;
    const std::string progress = readFile(dir.file("block_progress.txt"));
    EXPECT_TRUE(progress.ends_with("  Main   5\nEND\n")) << progress;
    WrittenModel m;
    readBackModel(dir, "coarse block", match, &m);
    if (HasFatalFailure()) return;
    EXPECT_EQ(m.stepFaces, 18);
    EXPECT_EQ(m.igesFaces, m.stepFaces);
    EXPECT_EQ(m.stepSolids, 0);
    EXPECT_EQ(countText(readFile(dir.file("quillon.step")), "OPEN_SHELL("), 18);
    EXPECT_EQ(m.step.shells, 18) << m.step.output;
    EXPECT_EQ(m.step.solids, 0) << m.step.output;
    EXPECT_NEAR(m.igesArea, meshArea, 0.01 * meshArea);
}

// A run whose model misses its mesh still writes its files and completes, prints its summary,
// and ends with a status of its own and one warning line per problem: a spike 1.5 mm high on the
// box's top face leaves the spike's vertex more than 10 x genpara.maxtol (1 mm) off the plane
// face of its region, and a shell pass told to accept no gap (subpara.shellrate=-1) leaves the
// closed mesh's six faces as six open shells.
TEST_F(RunTest, SuspectModelEndsWithItsOwnStatus) {
    Soup box = makeBox(0, 0, 0, 1, 2, 3, 8);
    int moved = 0;
    for (size_t i = 0; i < box.corners.size(); i += 3)
        if (box.corners[i] == 0.5 && box.corners[i + 1] == 1.0 && box.corners[i + 2] == 3.0) {
            box.corners[i + 2] = 4.5;
            moved++;
        }
    ASSERT_EQ(moved, 6);
    ASSERT_TRUE(writeBinaryStl(dir.file("spike.stl"), box));
    ProgramResult r = run("filename=spike.stl\nout.stepfile=1\nsubpara.shellrate=-1\n");
    EXPECT_EQ(r.status, 65) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("quillon.iges")));
    const std::string step = readFile(dir.file("quillon.step"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("1 of the 6 faces miss their mesh regions by more than 1.000 mm"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("the mesh is closed but the model is not: 6 open shells of 6 faces"),
              std::string::npos)
        << r.err;
    // The spike's vertex lies 1.5 mm above the mesh's top plane; the plane face it belongs to
    // lies between the two.
    int faces = -1;
    double largest = -1.0;
    ASSERT_EQ(std::sscanf(r.out.c_str(),
                          "quillon: %d faces written, 6 open shells; distance from the mesh: "
                          "largest %lf mm",
                          &faces, &largest),
              2)
        << r.out;
    size_t advanced = 0;
    for (size_t at = step.find("ADVANCED_FACE"); at != std::string::npos;
         at = step.find("ADVANCED_FACE", at + 1))
        advanced++;
    EXPECT_EQ(faces, 6);
    EXPECT_EQ(advanced, 6u);
    EXPECT_GT(largest, 1.0);
    EXPECT_LE(largest, 1.5 + 1e-6);
    // A completed run: the progress file ends.
    EXPECT_NE(readFile(dir.file("p_progress.txt")).find("END\n"), std::string::npos);
}

// A mesh whose size says metres or microns gets one line naming its size, millimetres and the
// scaling keys (the run goes on; super.simpleflg=3 stops the generator after its region step to
// keep the run short); a mesh with too few facets for its regions says so in place of the line
// of a failed stage or of an empty model: 12 facets / 32 give at most 0 regions.
TEST_F(RunTest, MeshSizeAndFacetCountGetTheirOwnLines) {
    struct Row {
        const char* what;
        Soup soup;
        const char* extra;
        std::vector<std::string> err;
        std::vector<std::string> notErr;
    } rows[] = {
        {"metres",
         makeBox(0, 0, 0, 10000, 20000, 30000, 8),
         "super.simpleflg=3\n",
         {"is 30000 mm across", "expects millimetres", "super.scaling", "super.scale",
          "no surface could be made of this mesh, so the CAD files hold no face: "
          "super.simpleflg=3 selects no surface route\n"},
         {"tells why"}},
        {"microns",
         makeBox(0, 0, 0, 0.001, 0.002, 0.003, 8),
         "super.simpleflg=3\n",
         {"is 0.003 mm across", "expects millimetres", "super.scaling", "super.scale"},
         {}},
        {"12-facet cube",
         makeBox(0, 0, 0, 1, 1, 1),
         "",
         {"too few facets for genpara.minpoly=32: 12 facets give at most 0 regions\n"},
         {"no CAD model could be made", "no surface could be made", "across"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(writeBinaryStl(dir.file("part.stl"), row.soup));
        ProgramResult r = run(std::string("filename=part.stl\n") + row.extra);
        for (const std::string& piece : row.err)
            EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
        for (const std::string& piece : row.notErr)
            EXPECT_EQ(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
    }
}

// A run asked for an IGES file (out.igesfile is on by default) that its level does not write says
// so once: levels 1 to 3 write quillon.iges; level 0 only the per-surface files; others nothing.
// super.simpleflg=3 stops the generator after its region step (no face, no second export); the
// full conversion of the box closes one solid, and the shell pass then exports the IGES file a
// second time, which must not tell it again.
TEST_F(RunTest, AnIgesFileTheLevelDoesNotWriteIsToldOnce) {
    ASSERT_TRUE(writeBinaryStl(dir.file("part.stl"), makeBox(0, 0, 0, 10, 20, 30, 8)));
    for (const char* route : {"super.simpleflg=3\n", ""}) {
        for (int level : {0, 2, 5, -1}) {
            SCOPED_TRACE(std::string(route) + "out.igeslevel=" + std::to_string(level));
            std::remove(dir.file("quillon.iges").c_str());
            ProgramResult r = run(std::string("filename=part.stl\n") + route +
                                  "out.igeslevel=" + std::to_string(level) + "\n");
            if (route[0] == '\0') {
                EXPECT_EQ(r.status, 0) << r.err;
            }
            const bool written = level >= 1 && level <= 3;
            EXPECT_EQ(!readFile(dir.file("quillon.iges")).empty(), written);
            const std::string warning =
                "no IGES file was written: out.igeslevel=" + std::to_string(level) +
                " writes none (levels 1 to 3 write it)\n";
            int told = 0;
            for (size_t at = r.err.find(warning); at != std::string::npos;
                 at = r.err.find(warning, at + warning.size()))
                told++;
            EXPECT_EQ(told, written ? 0 : 1) << r.err;
        }
    }
}

// super.denselevel 16 refines every facet into 16: the surface tables are sized from the refined
// mesh, so a small box converts (tables sized from its 48 facets have room for 3 surfaces only).
TEST_F(RunTest, DenselevelSixteenConvertsASmallMesh) {
    ASSERT_TRUE(writeBinaryStl(dir.file("small.stl"), makeBox(0, 0, 0, 1, 2, 3, 2)));
    ProgramResult r = run("filename=small.stl\nsuper.denselevel=16\ndebugflagon=22159\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("quillon: 6 faces written, ", 0), 0u) << r.out;
}
