#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/tempdir.h"

TEST(Paths, JoinSplitAndConvert) {
    EXPECT_EQ(platformJoinPath("/data", "part.log"), "/data/part.log");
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
    for (const Case& c : cases) {
        std::string folder = "x", name = "x";
        platformSplitPath(c.path, &folder, &name);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
    EXPECT_EQ(platformFromWindowsPath("out\\sub\\a.bsf"), "out/sub/a.bsf");
    EXPECT_TRUE(platformIsFullPath("/a"));
    EXPECT_FALSE(platformIsFullPath("a/b"));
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
    for (const Case& c : cases)
        EXPECT_EQ(platformMatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Folders, CreateListDeleteAndMove) {
    TempDir dir;
    std::string sub = dir.file("out");
    EXPECT_FALSE(platformIsFolder(sub));
    EXPECT_EQ(platformCreateFolder(sub), 0);
    EXPECT_EQ(platformCreateFolder(sub), 0);  // already there
    EXPECT_TRUE(platformIsFolder(sub));
    EXPECT_EQ(platformCreateFolder(dir.file("a/b/c")), 1);  // not recursive

    for (const char* n : {"b.bsf", "a.bsf", "c.txt"}) writeFile(sub + "/" + n, n);
    std::filesystem::create_directory(sub + "/d.bsf");  // folders are not listed
    EXPECT_EQ(platformListFiles(sub, "*.bsf"), (std::vector<std::string>{"a.bsf", "b.bsf"}));
    EXPECT_TRUE(platformListFiles(dir.file("missing"), "*").empty());

    EXPECT_EQ(platformDeleteFile(sub + "/a.bsf"), 0);
    EXPECT_EQ(platformDeleteFile(sub + "/a.bsf"), 1);
    EXPECT_EQ(platformDeleteFile(sub + "/d.bsf"), 1);  // a folder is not deleted

    writeFile(dir.file("target.step"), "old");
    EXPECT_EQ(platformMoveFile(sub + "/b.bsf", dir.file("target.step")), 0);
    EXPECT_EQ(readFile(dir.file("target.step")), "b.bsf");
    EXPECT_FALSE(platformIsFile(sub + "/b.bsf"));
    EXPECT_EQ(platformMoveFile(sub + "/none", dir.file("x")), 1);

    std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(platformCurrentFolder(), std::filesystem::current_path().string());
    std::filesystem::current_path(old);
}
