/*
 * Exercises the path helpers, wildcard matching, folder and file operations inside a TempDir, and
 * the creation of temp files beside a target path. Each test checks the return codes, 0 for
 * success and 1 for failure, together with the resulting file system state.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/tempdir.h"

TEST(Paths, JoinSplitAndConvert) {
    EXPECT_EQ(platformJoinPath("/data", "part.log"), "/data/part.log");
    // Joining onto "/" or an empty folder adds no extra separator.
    EXPECT_EQ(platformJoinPath("/", "part.log"), "/part.log");
    EXPECT_EQ(platformJoinPath("", "part.log"), "part.log");

    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/jobs/part.b.txt", "/jobs", "part.b.txt"},
        {"part.txt", "", "part.txt"},
        {"C:\\jobs\\part.txt", "C:\\jobs", "part.txt"},
        {"/jobs/", "/jobs", ""},
    };
    // Each path splits at its last separator, slash or backslash. A path with no separator has an
    // empty folder, and a trailing separator leaves an empty name.
    for (const Case& c : cases) {
        // Both start as "x" so the checks show the call writes each output, empty ones included.
        std::string folder = "x", name = "x";
        platformSplitPath(c.path, &folder, &name);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    EXPECT_EQ(platformFromWindowsPath("out\\sub\\a.bsf"), "out/sub/a.bsf");
    EXPECT_TRUE(platformIsFullPath("/a"));
    EXPECT_FALSE(platformIsFullPath("a/b"));
    // An empty path is not a full path.
    EXPECT_FALSE(platformIsFullPath(""));
}

TEST(Wildcard, MatchesStarAndQuestionMark) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.bsf", "ct2surf000001.bsf", true},
        {"*.bsf", "ct2surf000001.bsf.txt", false},
        {"ct2surf??????.bsf", "ct2surf000001.bsf", true},
        {"ct2surf??????.bsf", "ct2surf01.bsf", false},
        {"*", "", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
    };
    // * matches any run of characters, the empty run included, and ? matches exactly one; the
    // whole name must match, so a trailing ".txt" fails.
    for (const Case& c : cases)
        EXPECT_EQ(platformMatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Folders, CreateListDeleteAndMove) {
    TempDir dir;
    std::string sub = dir.file("out");
    EXPECT_FALSE(platformIsFolder(sub));
    EXPECT_EQ(platformCreateFolder(sub), 0);
    // Creating a folder that already exists succeeds, but creating one whose parent is missing
    // fails.
    EXPECT_EQ(platformCreateFolder(sub), 0);  // already there
    EXPECT_TRUE(platformIsFolder(sub));
    EXPECT_EQ(platformCreateFolder(dir.file("a/b/c")), 1);  // not recursive

    for (const char* n : {"b.bsf", "a.bsf", "c.txt"}) writeFile(sub + "/" + n, n);
    std::filesystem::create_directory(sub + "/d.bsf");  // folders are not listed
    // Only matching files are listed, in name order even though b was written first, and a folder
    // whose name matches is left out.
    EXPECT_EQ(platformListFiles(sub, "*.bsf"), (std::vector<std::string>{"a.bsf", "b.bsf"}));
    EXPECT_TRUE(platformListFiles(dir.file("missing"), "*").empty());

    EXPECT_EQ(platformDeleteFile(sub + "/a.bsf"), 0);
    // Deleting a file that is already gone fails.
    EXPECT_EQ(platformDeleteFile(sub + "/a.bsf"), 1);
    EXPECT_EQ(platformDeleteFile(sub + "/d.bsf"), 1);  // a folder is not deleted

    writeFile(dir.file("target.step"), "old");
    // Moving onto an existing file replaces it; writeFile stored each file's own name, so the
    // target now reads "b.bsf".
    EXPECT_EQ(platformMoveFile(sub + "/b.bsf", dir.file("target.step")), 0);
    EXPECT_EQ(readFile(dir.file("target.step")), "b.bsf");
    EXPECT_FALSE(platformIsFile(sub + "/b.bsf"));
    EXPECT_EQ(platformMoveFile(sub + "/none", dir.file("x")), 1);

    // The working folder changes only for this check and is restored, so later tests run where
    // they started.
    std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(platformCurrentFolder(), std::filesystem::current_path().string());
    std::filesystem::current_path(old);
}

TEST(TempFiles, UniqueWritableFileBesideTheTarget) {
    TempDir dir;
    const std::string target = dir.file("part.step");
    std::string a, b;
    FILE* fa = nullptr;
    FILE* fb = nullptr;
    // Two calls for one target give distinct names, each the target plus a dot and six more
    // characters, hence 7 longer.
    ASSERT_EQ(platformCreateTempFile(target, &a, &fa), 0);
    ASSERT_EQ(platformCreateTempFile(target, &b, &fb), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(target + ".", 0), 0u) << a;
    EXPECT_EQ(a.size(), target.size() + 7);
    EXPECT_GE(std::fputs("new", fa), 0);
    EXPECT_EQ(std::fclose(fa), 0);
    EXPECT_EQ(std::fclose(fb), 0);
    EXPECT_EQ(readFile(a), "new");
    EXPECT_FALSE(platformIsFile(target));

    // The permissions of an ordinary new file, so the moved file is readable as usual.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    umask(mask);
    namespace fs = std::filesystem;
    const fs::perms perms = fs::status(a).permissions();
    // The file must carry 0666 less the umask, as an ordinary new file would.
    EXPECT_EQ(static_cast<unsigned>(perms & fs::perms::all), 0666u & ~static_cast<unsigned>(mask));

    std::string c = "x";
    // c and fc start non-empty so the failing call is seen to clear the name and null the handle.
    FILE* fc = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(platformCreateTempFile(dir.file("missing/part.step"), &c, &fc), 1);
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(fc, nullptr);
    EXPECT_EQ(platformCreateTempFile("", &c, &fc), 1);
}
