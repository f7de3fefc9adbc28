/*
 * Tests the run-path helpers. It checks how the command line gives a set name and a parameter
 * file, and how run files join a folder, a name and a suffix. It checks how the path keys of a
 * parameter file build the mesh and CAD export paths, and what is reported when the file or its
 * filename key is missing. readPaths writes the given text to a temporary file and captures
 * standard error around zmainReadPathParam, so the table-driven tests can compare both the outputs
 * and the warning text. One test starts the whole program through runQuillon in an empty folder.
 */
#include "app/runpaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/quillon_runner.h"
#include "tests/support/tempdir.h"

namespace {

// The path keys of a parameter file holding text, read with "/w" as the current folder, and
// what the reading wrote on standard error.
struct PathsRead {
    // Stays -1 until readPaths stores the reader's return value; the tests expect 0 for a file
    // that was read and 1 for one that could not be opened.
    int status = -1;
    // pathname starts as "/w" and is the folder the reader falls back on when no pathname= key
    // gives one, so empty text yields a meshpath of "/w/quillon.stl".
    std::string pathname = "/w", meshpath, filetype, igesfile, stepfile, err;
};

PathsRead readPaths(const TempDir& dir, const std::string& text) {
    PathsRead p;
    writeFile(dir.file("p.txt"), text);
    // Capture begins before the call so that the missing-filename warning ends up in err rather
    // than the test log; p.txt is rewritten for each row in the same folder.
    testing::internal::CaptureStderr();
    p.status = zmainReadPathParam(dir.file("p.txt"), &p.pathname, &p.meshpath, &p.filetype,
                                  &p.igesfile, &p.stepfile);
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

}  // namespace

TEST(RunPaths, CommandLineGivesSetNameAndParameterFile) {
    struct Row {
        std::vector<const char*> argv;
        const char* setname;
        const char* textname;
    };
    // With no argument, or an empty argv, the set name is quillon and the file is /w/quillon.txt.
    // Otherwise the set name is the last path part with only its last extension cut, as in
    // "/jobs/part.b.txt" giving "part.b". A bare name is placed under /w, while a name with a
    // folder stays as given. Backslashes also separate folders, a dot in a folder name is not an
    // extension, and a third argument leaves both outputs unchanged.
    const Row rows[] = {
        {{"prog"}, "quillon", "/w/quillon.txt"},
        {{}, "quillon", "/w/quillon.txt"},
        {{"prog", "/jobs/part.b.txt"}, "part.b", "/jobs/part.b.txt"},
        {{"prog", "part.txt", "snap"}, "part", "/w/part.txt"},
        {{"prog", "part"}, "part", "/w/part"},
        {{"prog", "sub/my.part.txt"}, "my.part", "sub/my.part.txt"},
        {{"prog", "C:\\jobs\\job.txt"}, "job", "C:\\jobs\\job.txt"},
        {{"prog", "a.b/part"}, "part", "a.b/part"},
    };
    for (const Row& r : rows) {
        // Both start as "x" so each row proves the function overwrites them, even for an empty
        // argv.
        std::string setname = "x";
        std::string textname = "x";
        EXPECT_EQ(zmainGetArgument(static_cast<int>(r.argv.size()), r.argv.data(), "/w", &setname,
                                   &textname),
                  0);
        EXPECT_EQ(setname, r.setname);
        EXPECT_EQ(textname, r.textname);
    }
}

TEST(RunPaths, RunFilesLieInTheRunFolder) {
    EXPECT_EQ(zmainRunFile("/data", "part", "_output"), "/data/part_output");
    EXPECT_EQ(zmainRunFile("/data", "part", "_progress.txt"), "/data/part_progress.txt");
    // A trailing slash on the folder is not doubled, and an empty folder yields just the name and
    // suffix.
    EXPECT_EQ(zmainRunFile("/data/", "part", ".log"), "/data/part.log");
    EXPECT_EQ(zmainRunFile("", "part", ".log"), "part.log");
}

// The path keys of one parameter file, read with the run folder /w.
TEST(RunPaths, PathKeysBuildMeshAndCadPaths) {
    struct Row {
        const char* text;
        const char* pathname;
        const char* meshpath;
        const char* filetype;
        const char* igesfile;
        const char* stepfile;
    };
    // exportname drops a known extension (.igs, .step, .stp, .stl) and gets .iges and .step
    // appended; an unknown one such as ".b" is kept, so "model.b" becomes "model.b.iges". Relative
    // names go under pathname, and filetype defaults to binary. Backslashes become slashes, and
    // blank values keep the defaults. Only the first pathname= counts, and lines starting with a
    // blank or "//" are ignored.
    const Row rows[] = {
        {"", "/w", "/w/quillon.stl", "binary", "/w/quillon.iges", "/w/quillon.step"},
        {"pathname=/data\nfilename=scan.stl\n", "/data", "/data/scan.stl", "binary",
         "/data/quillon.iges", "/data/quillon.step"},
        {"pathname=/data\nexportname=model.igs\n", "/data", "/data/quillon.stl", "binary",
         "/data/model.iges", "/data/model.step"},
        {"pathname=/data\nexportname=model.step\n", "/data", "/data/quillon.stl", "binary",
         "/data/model.iges", "/data/model.step"},
        {"pathname=/data\nexportname=model.b\n", "/data", "/data/quillon.stl", "binary",
         "/data/model.b.iges", "/data/model.b.step"},
        {"exportname=/out/model.stp\n", "/w", "/w/quillon.stl", "binary", "/out/model.iges",
         "/out/model.step"},
        {"exportname=part.stl\nfiletype=ascii\n", "/w", "/w/quillon.stl", "ascii", "/w/part.iges",
         "/w/part.step"},
        {"exportname=iges\n", "/w", "/w/quillon.stl", "binary", "/w/iges.iges", "/w/iges.step"},
        {"filename=/scans/a.stl\n", "/w", "/scans/a.stl", "binary", "/w/quillon.iges",
         "/w/quillon.step"},
        // A value is the whole text after the key, blanks at both ends and a CR left out.
        {"filename=my scan.stl\n", "/w", "/w/my scan.stl", "binary", "/w/quillon.iges",
         "/w/quillon.step"},
        {"pathname= /data/my jobs \t\r\nfilename=\tscan 2.stl  \r\nexportname=my part.igs \n",
         "/data/my jobs", "/data/my jobs/scan 2.stl", "binary", "/data/my jobs/my part.iges",
         "/data/my jobs/my part.step"},
        {"exportname=/out/part v2.stp\r\nfiletype= ascii STL \n", "/w", "/w/quillon.stl",
         "ascii STL", "/out/part v2.iges", "/out/part v2.step"},
        {"pathname=\\data\\jobs\r\nfilename=sub\\scan.stl\r\n", "/data/jobs",
         "/data/jobs/sub/scan.stl", "binary", "/data/jobs/quillon.iges", "/data/jobs/quillon.step"},
        {"pathname=\nfilename=   \n", "/w", "/w/quillon.stl", "binary", "/w/quillon.iges",
         "/w/quillon.step"},
        {"pathname=/a\npathname=/b\n pathname=/c\n//pathname=/d\n", "/b", "/b/quillon.stl",
         "binary", "/b/quillon.iges", "/b/quillon.step"},
    };
    TempDir dir;
    for (const Row& r : rows) {
        // All rows share one loop, so the trace names the text of the row that failed.
        SCOPED_TRACE(r.text);
        const PathsRead p = readPaths(dir, r.text);
        ASSERT_EQ(p.status, 0);
        EXPECT_EQ(p.pathname, r.pathname);
        EXPECT_EQ(p.meshpath, r.meshpath);
        EXPECT_EQ(p.filetype, r.filetype);
        EXPECT_EQ(p.igesfile, r.igesfile);
        EXPECT_EQ(p.stepfile, r.stepfile);
    }
}

// The default mesh name is kept, but a file that names no mesh gets one warning line naming
// the mesh read.
TEST(RunPaths, AMissingFilenameIsToldOnStandardError) {
    struct Row {
        const char* text;
        bool warns;
    };
    // The warning appears unless some line starts exactly with filename= and has a non-blank
    // value. Once a mesh has been named, a later empty filename= does not bring the warning back,
    // and naming quillon.stl itself also silences it.
    const Row rows[] = {
        {"", true},
        {"pathname=/data\nfiletype=ascii\n", true},
        {"filename=\n", true},
        {"filename=   \r\n", true},
        {" filename=scan.stl\n", true},
        {"//filename=scan.stl\n", true},
        {"filename=scan.stl\n", false},
        {"filename=quillon.stl\n", false},
        {"filename=scan.stl\nfilename=\n", false},
    };
    TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const PathsRead p = readPaths(dir, r.text);
        ASSERT_EQ(p.status, 0);
        if (!r.warns) {
            EXPECT_EQ(p.err, "");
            continue;
        }
        EXPECT_EQ(p.err, "Warning: " + dir.file("p.txt") +
                             ": filename= is missing; reading the mesh " + p.meshpath + "\n");
        // A warned read still uses the default mesh name under whatever folder pathname resolved
        // to.
        EXPECT_EQ(p.meshpath, p.pathname + "/quillon.stl");
    }
}

TEST(RunPaths, AMissingParameterFileIsReported) {
    TempDir dir;
    std::string pathname, meshpath = "m", filetype, igesfile = "i", stepfile = "s";
    // The reader reports an unopened file on standard output, not standard error. meshpath and
    // igesfile start non-empty to show they are cleared on that failure.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zmainReadPathParam(dir.file("nofile.txt"), &pathname, &meshpath, &filetype, &igesfile,
                                 &stepfile),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Cannot open " + dir.file("nofile.txt") + "\n");
    EXPECT_EQ(meshpath, "");
    EXPECT_EQ(igesfile, "");
}

// The program called without a parameter file it can open: "Cannot open" as before (status 1),
// and after no argument or an option word a usage line on standard error; a parameter file
// named but missing gets no usage line.
TEST(RunPaths, CallsWithoutAParameterFileSayHowToCall) {
    const struct {
        std::vector<std::string> args;
        const char* opened;  // the file "Cannot open" names, in the run folder
        bool usage;
    } rows[] = {
        {{}, "quillon.txt", true},
        {{"--help"}, "--help", true},
        {{"-h"}, "-h", true},
        {{"part.txt"}, "part.txt", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.opened);
        TempDir dir;
        // Each row gets a new folder with no parameter file, so every call fails to open; an
        // option word such as --help is itself taken as the file name.
        const ProgramResult p = runQuillon(dir.path(), r.args);
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(p.out, "Cannot open " + dir.file(r.opened) + "\n");
        EXPECT_EQ(p.err.starts_with("usage: quillon [parameter-file] [snap]\n"), r.usage) << p.err;
    }
}

TEST(RunPaths, GenprmStartsAndEndsEmpty) {
    // The non-empty starting strings show that srfit3AlcGenprm empties the out folder and the IGES
    // and STEP names, and srfit2FreGenprm empties an IGES name set afterwards.
    Genprm prm{"a", "b", "c"};
    EXPECT_EQ(srfit3AlcGenprm(&prm), 0);
    EXPECT_TRUE(prm.outfolder.empty() && prm.igesfile.empty() && prm.stepfile.empty());
    prm.igesfile = "x.iges";
    EXPECT_EQ(srfit2FreGenprm(&prm), 0);
    EXPECT_TRUE(prm.igesfile.empty());
}
