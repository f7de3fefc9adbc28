// Reading STL files into facet soups: binary and ASCII grammars, both precisions, and the
// rejection of files that would give garbage facets.
#include "app/meshfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/support/shapes.h"
#include "tests/support/stl_writer.h"
#include "tests/support/tempdir.h"

namespace {

// One facet of ASCII STL with the given corner texts and words.
std::string asciiFacet(const std::string& a, const std::string& b, const std::string& c,
                       const char* eol = "\n") {
    // The normal is always written as 0 0 1 whatever the corners are; eol lets the CRLF case build
    // every line ending with "\r\n" instead of "\n".
    std::string s = std::string("facet normal 0 0 1") + eol + "outer loop" + eol;
    // Each corner text goes into its vertex line verbatim, so malformed coordinates such as "nan 0
    // 2", "1.5x" or raw control bytes reach the file exactly as the case spells them.
    for (const std::string* v : {&a, &b, &c}) s += "vertex " + *v + eol;
    return s + "endloop" + eol + "endfacet" + eol;
}

// Binary STL bytes: header, the given count, and the facets of soup (as floats).
std::string binaryStl(uint32_t count, const std::vector<float>& corners) {
    // An 80-byte header of spaces, then the facet count as the four bytes of a uint32_t in host
    // byte order. The count is written as given, not taken from corners, so a file can claim more
    // facets than it holds.
    std::string s(80, ' ');
    s.append(reinterpret_cast<const char*>(&count), 4);
    // One record per full group of nine floats; any floats left over are dropped.
    for (size_t f = 0; f < corners.size() / 9; f++) {
        // Twelve floats make the 48-byte body: the normal (0, 0, 1) in the first three, the nine
        // corner coordinates copied after it. Two zero bytes then close each 50-byte record.
        float rec[12] = {0, 0, 1};
        std::memcpy(rec + 3, &corners[9 * f], 9 * sizeof(float));
        s.append(reinterpret_cast<const char*>(rec), 48);
        s.append(2, '\0');
    }
    return s;
}

// Facet f gets the coordinates f + 0.25 k for k = 0..8; facet 1, for example, runs 1, 1.25, ...,
// 3. Quarters of small integers are exact in float, so coordinates read back can be compared with
// ==.
std::vector<float> triangles(int n) {
    std::vector<float> c;
    for (int f = 0; f < n; f++)
        for (int k = 0; k < 9; k++) c.push_back(static_cast<float>(f + 0.25 * k));
    return c;
}

// status is the reader's return code, soup what it filled in, and err everything it wrote to
// standard error.
struct Result {
    int status;
    FacetSoup soup;
    std::string err;
};

// Standard error is captured around the one call, so a test can check both the wording of a
// failure and that a success prints nothing.
Result readSoup(const std::string& path, const char* type, int precision) {
    Result r;
    testing::internal::CaptureStderr();
    r.status = zmainReadFacetSoup(path.c_str(), type, precision, &r.soup);
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// The coordinates as doubles, whichever precision they were read in.
std::vector<double> coords(const FacetSoup& s) {
    // A soup read in single precision holds its coordinates in sfacets; they are widened to double
    // so that both precisions compare against the same expected values. An empty soup gives an
    // empty vector.
    if (!s.sfacets.empty()) return std::vector<double>(s.sfacets.begin(), s.sfacets.end());
    return s.facets;
}

}  // namespace

// Status codes as the table fixes them: 0 read, 1 for an unknown type or a missing file, 2 for a
// binary file shorter than its count, 3 for a bad or cut-off facet, 5 for ASCII text with no whole
// facet.
TEST(MeshFile, ReadingCases) {
    TempDir dir;
    const std::string a0 = "0 0 0", a1 = "1 0 0", a2 = "0 1 0", b0 = "0 0 2", b1 = "1 0 2",
                      b2 = "0 1 2";
    const std::string twoFacets = asciiFacet(a0, a1, a2) + asciiFacet(b0, b1, b2);
    const std::string longName(500, 'x');
    // status and facets are the expected return code and facet count for each case.
    const struct {
        const char* name;
        std::string content;
        const char* type;
        int status;
        int facets;
    } cases[] = {
        {"binary count 0", binaryStl(0, {}), "binary", 0, 0},
        {"binary with 3 facets", binaryStl(3, triangles(3)), "binary", 0, 3},
        {"binaryX reads binary", binaryStl(2, triangles(2)), "binaryX", 0, 2},
        {"binary with trailing bytes", binaryStl(2, triangles(2)) + "extra", "binary", 0, 2},
        {"binary count 1000 with 10 facets", binaryStl(1000, triangles(10)), "binary", 2, 0},
        {"binary count 0xFFFFFFFF", binaryStl(0xFFFFFFFFu, triangles(1)), "binary", 2, 0},
        {"binary shorter than its header", std::string(50, ' '), "binary", 2, 0},
        {"ASCII", "solid s\n" + twoFacets + "endsolid s\n", "ascii", 0, 2},
        {"obj reads ASCII STL", "solid s\n" + twoFacets + "endsolid s\n", "obj", 0, 2},
        // The type is compared without case.
        {"ASCII in capitals", "solid s\n" + twoFacets + "endsolid s\n", "ASCII", 0, 2},
        {"Ascii", "solid s\n" + twoFacets + "endsolid s\n", "Ascii", 0, 2},
        {"OBJ", "solid s\n" + twoFacets + "endsolid s\n", "OBJ", 0, 2},
        {"BINARY", binaryStl(3, triangles(3)), "BINARY", 0, 3},
        {"Binary-LE", binaryStl(2, triangles(2)), "Binary-LE", 0, 2},
        {"asc is too short", "solid s\n" + twoFacets + "endsolid s\n", "asc", 1, 0},
        {"two solids: the first only",
         "solid a\n" + twoFacets + "endsolid a\nsolid b\n" + asciiFacet(a0, a1, a2) +
             "endsolid b\n",
         "ascii", 0, 2},
        {"without endsolid", "solid s\n" + twoFacets, "ascii", 0, 2},
        // A facet cut off is lost data, not an end of the file.
        {"cut inside a facet",
         "solid s\n" + twoFacets + "facet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4",
         "ascii", 3, 0},
        {"cut before endfacet", "solid s\n" + twoFacets + asciiFacet(a0, a1, a2).substr(0, 70),
         "ascii", 3, 0},
        {"cut inside the only facet", "solid s\n" + asciiFacet(a0, a1, a2).substr(0, 70), "ascii",
         5, 0},
        {"text that is no STL", "Notes on the part.\nThe mesh is elsewhere.\n", "ascii", 5, 0},
        {"solid without facets", "solid s\nendsolid s\n", "ascii", 5, 0},
        {"first line of 500 characters with spaces",
         "solid " + longName + " a b c d e f g\n" + twoFacets + "endsolid\n", "ascii", 0, 2},
        {"CRLF lines",
         "solid s\r\n" + asciiFacet(a0, a1, a2, "\r\n") + asciiFacet(b0, b1, b2, "\r\n") +
             "endsolid s\r\n",
         "ascii", 0, 2},
        {"other words in the STL places", "header\nf n 0 0 1 o l v 0 0 0 v 1 0 0 v 0 1 0 el ef\n",
         "ascii", 0, 1},
        {"empty ASCII file", "", "ascii", 5, 0},
        {"NaN coordinate", "solid s\n" + asciiFacet(a0, a1, a2) + asciiFacet(b0, "nan 0 2", b2),
         "ascii", 3, 0},
        {"infinite coordinate", "solid s\n" + asciiFacet(a0, a1, "0 -inf 0"), "ascii", 3, 0},
        {"coordinate beyond the double range", "solid s\n" + asciiFacet(a0, a1, "0 1e400 0"),
         "ascii", 3, 0},
        {"coordinate below the double range", "solid s\n" + asciiFacet(a0, a1, "1e-400 1 0"),
         "ascii", 0, 1},
        {"word for a coordinate", "solid s\n" + asciiFacet(a0, a1, "0 one 0"), "ascii", 3, 0},
        {"number with trailing letters", "solid s\n" + asciiFacet(a0, a1, "0 1.5x 0"), "ascii", 3,
         0},
        {"unknown file type", binaryStl(2, triangles(2)), "stl", 1, 0},
        {"empty file type", binaryStl(2, triangles(2)), "", 1, 0},
    };
    // Every case runs in both precisions, double (2) and then single (1). The file is rewritten at
    // the same path each time, so no case can read another's content.
    for (int precision : {2, 1}) {
        for (const auto& c : cases) {
            std::string path = dir.file("part.stl");
            ASSERT_TRUE(writeFile(path, c.content));
            Result r = readSoup(path, c.type, precision);
            EXPECT_EQ(r.status, c.status) << c.name << ", precision " << precision;
            // A failed read leaves the soup with no facets, whatever it got through before the
            // failure.
            EXPECT_EQ(r.soup.n, c.facets) << c.name << ", precision " << precision;
            // Nine coordinates per facet, three corners of three values, in whichever array the
            // precision chose.
            EXPECT_EQ(coords(r.soup).size(), 9u * c.facets) << c.name;
            // Every failure says why on standard error; success says nothing.
            EXPECT_EQ(r.err.empty(), c.status == 0) << c.name << ": " << r.err;
            // The soup lives in the array of its precision.
            if (c.facets > 0) {
                // Precision 1 fills only sfacets and precision 2 only facets; with no facets both
                // arrays are empty, so the check is skipped.
                EXPECT_TRUE(precision == 1 ? r.soup.facets.empty() : r.soup.sfacets.empty());
            }
        }
    }
}

TEST(MeshFile, CoordinatesArriveInCornerOrder) {
    TempDir dir;
    std::vector<float> corners = triangles(4);
    // Index 5 is the z of facet 0's second corner and index 30 the x of facet 3's second corner.
    // Both are float literals, so they widen to double exactly.
    corners[5] = 1.0e-7f;
    corners[30] = -3.25e6f;
    ASSERT_TRUE(writeFile(dir.file("b.stl"), binaryStl(4, corners)));
    // The ASCII corners cover a leading +, exponents in both cases, "-0", ".5" and "5.".
    std::string ascii =
        "solid s\n" + asciiFacet("1.5 -2.5e-3 +3", "1e+2 -0 7.25", "-1E1 .5 5.") + "endsolid s\n";
    ASSERT_TRUE(writeFile(dir.file("a.stl"), ascii));
    for (int precision : {2, 1}) {
        Result b = readSoup(dir.file("b.stl"), "binary", precision);
        ASSERT_EQ(b.status, 0);
        // Binary coordinates are floats in the file, so at either precision they must equal the
        // written floats widened to double.
        EXPECT_EQ(coords(b.soup), std::vector<double>(corners.begin(), corners.end()));
        Result a = readSoup(dir.file("a.stl"), "ascii", precision);
        ASSERT_EQ(a.status, 0);
        std::vector<double> expect = {1.5, -2.5e-3, 3, 100, 0, 7.25, -10, 0.5, 5};
        // At single precision each expected value is rounded to float first: 1.5 is unchanged, but
        // -2.5e-3 is not exact in binary and becomes the nearest float.
        if (precision == 1)
            for (double& x : expect) x = static_cast<float>(x);
        EXPECT_EQ(coords(a.soup), expect) << "precision " << precision;
    }
}

TEST(MeshFile, FailuresNameTheirCause) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("nan.stl"), "solid s\n" + asciiFacet("0 0 0", "1 0 0", "0 1 0") +
                                                   asciiFacet("0 0 0", "1 0 0", "0 nan 0")));
    Result nan = readSoup(dir.file("nan.stl"), "ascii", 2);
    // Facets are counted from 1 in the message, so the bad second facet is named "facet 2".
    EXPECT_EQ(nan.status, 3);
    EXPECT_NE(nan.err.find("facet 2"), std::string::npos) << nan.err;
    // Beyond 1e30 in size, out of range in both precisions.
    ASSERT_TRUE(
        writeFile(dir.file("big.stl"), "solid s\n" + asciiFacet("0 0 0", "1e39 0 0", "0 1 0")));
    // 1e39 lies beyond both the float range and the 1e30 limit, so both precisions refuse it.
    for (int precision : {2, 1}) {
        Result big = readSoup(dir.file("big.stl"), "ascii", precision);
        EXPECT_EQ(big.status, 3);
        EXPECT_NE(big.err.find("facet 1"), std::string::npos) << big.err;
        EXPECT_NE(big.err.find("out of range"), std::string::npos) << big.err;
    }
    // Binary coordinates that are not finite.
    std::vector<float> corners = triangles(3);
    // Index 13 = 9 + 4 is the y of the second corner of facet index 1, the second facet, hence
    // "facet 2".
    corners[9 + 4] = std::nanf("");
    ASSERT_TRUE(writeFile(dir.file("nanb.stl"), binaryStl(3, corners)));
    Result nanb = readSoup(dir.file("nanb.stl"), "binary", 1);
    EXPECT_EQ(nanb.status, 3);
    EXPECT_NE(nanb.err.find("facet 2"), std::string::npos) << nanb.err;
    // A short binary file and an unknown type say so.
    ASSERT_TRUE(writeFile(dir.file("short.stl"), binaryStl(1000, triangles(10))));
    // The header claims 1000 facets while the file holds 10; the message quotes the claimed count.
    Result shortFile = readSoup(dir.file("short.stl"), "binary", 2);
    EXPECT_EQ(shortFile.status, 2);
    EXPECT_NE(shortFile.err.find("1000 facets"), std::string::npos) << shortFile.err;
    // Only the message is checked here; the table fixes the status of an unknown type at 1.
    Result unknown = readSoup(dir.file("short.stl"), "stl", 1);
    EXPECT_NE(unknown.err.find("\"stl\""), std::string::npos) << unknown.err;
}

TEST(MeshFile, MissingFileGivesStatus1InEveryPath) {
    TempDir dir;
    for (const char* type : {"binary", "ascii", "obj"})
        for (int precision : {2, 1}) {
            // Each type and precision must fail the same way on a file that does not exist, and
            // the message names that file.
            Result r = readSoup(dir.file("none.stl"), type, precision);
            EXPECT_EQ(r.status, 1) << type << " " << precision;
            EXPECT_EQ(r.soup.n, 0);
            EXPECT_NE(r.err.find("none.stl"), std::string::npos) << r.err;
        }
    // count starts at 5 so the test sees the counter reset it to 0 on failure rather than leave it
    // untouched.
    int count = 5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(zmainCountStlAscii(dir.file("none.stl").c_str(), &count), 1);
    // The captured text is discarded; the capture only keeps the message off the terminal.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, 0);
}

TEST(MeshFile, AsciiReaderStoresNoMoreThanItsRoom) {
    // A file that grew after it was counted: the reading pass keeps to the counted room.
    TempDir dir;
    std::string text = "solid s\n";
    // Facet i's third vertex is (i, 1, 0), so each facet can be told apart by that x.
    for (int i = 0; i < 5; i++) text += asciiFacet("0 0 0", "1 0 0", std::to_string(i) + " 1 0");
    ASSERT_TRUE(writeFile(dir.file("a.stl"), text));
    int count = 0;
    ASSERT_EQ(zmainCountStlAscii(dir.file("a.stl").c_str(), &count), 0);
    EXPECT_EQ(count, 5);
    // Room for three facets, 27 doubles, and one extra sentinel of -1.0 after them.
    std::vector<double> room(9 * 3 + 1, -1.0);
    // count goes in as the number of facets the room can hold, three, though the counting pass
    // found five.
    count = 3;
    ASSERT_EQ(zmainReadStlAscii(dir.file("a.stl").c_str(), &count, room.data()), 0);
    EXPECT_EQ(count, 3);
    // Index 9 * 2 + 6 is the x of the third facet's third vertex, which is 2.
    EXPECT_EQ(room[9 * 2 + 6], 2.0);
    // The sentinel at index 27 is still -1.0, so nothing was written past the three facets.
    EXPECT_EQ(room[27], -1.0);
}

TEST(MeshFile, SharedMeshReadsAlikeAsBinaryAndAscii) {
    const std::string data = testDataFolder();
    Result bin = readSoup(data + "/meshes/box_fillet_2k_bin.stl", "binary", 2);
    Result asc = readSoup(data + "/meshes/box_fillet_2k_ascii.stl", "ascii", 2);
    ASSERT_EQ(bin.status, 0);
    ASSERT_EQ(asc.status, 0);
    ASSERT_EQ(bin.soup.n, asc.soup.n);
    // The shared repository mesh has over a thousand facets, so this compares a whole real part.
    EXPECT_GT(bin.soup.n, 1000);
    // The tolerance is relative, 1e-6 of the coordinate's size with a floor of 1, since ASCII text
    // and binary floats need not hold the same digits.
    for (size_t i = 0; i < bin.soup.facets.size(); i++)
        ASSERT_NEAR(bin.soup.facets[i], asc.soup.facets[i],
                    1e-6 * std::fmax(1.0, std::fabs(asc.soup.facets[i])))
            << i;
}

TEST(MeshFile, SnapFrameLogsNameTypeAndFirstCount) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(26101);
    ASSERT_TRUE(writeBinaryStl(dir.file("box.stl"), makeBox(0, 0, 0, 1, 1, 1)));
    FacetSoup soup;
    EXPECT_EQ(zmainReadFacetSoup(dir.file("box.stl").c_str(), "binary", 2, &soup), 0);
    traceReset();
    std::string log = readFile(dir.file("run.log"));
    // The frame's fields are searched only after its header, and must appear in the order file
    // name, file type, facet count.
    size_t start = log.find("*superSnapMeshData*");
    ASSERT_NE(start, std::string::npos) << log;
    size_t name = log.find("<filename=>  " + dir.file("box.stl"), start);
    size_t type = log.find("<filetype=>  binary", start);
    // The box from makeBox is expected to give 12 polygons, two triangles for each of its six
    // faces.
    size_t npoly = log.find("<npoly=>          12", start);
    EXPECT_NE(name, std::string::npos) << log;
    EXPECT_NE(type, std::string::npos) << log;
    EXPECT_NE(npoly, std::string::npos) << log;
    EXPECT_LT(name, type);
    EXPECT_LT(type, npoly);
    // Freeing the soup leaves it empty: no facets and a count of 0.
    zmainFreFacetSoup(&soup);
    EXPECT_EQ(soup.n, 0);
    EXPECT_TRUE(soup.facets.empty());
}

// What the stages working in single precision cannot hold is refused at reading: a coordinate
// beyond 1e30 in size (ASCII and binary), and a number too small to be held at all. A word
// where a coordinate should stand names the word that was expected.
TEST(MeshFile, HostileCoordinatesAndWordsNameTheirCause) {
    TempDir dir;
    const std::string good = asciiFacet("0 0 0", "1 0 0", "0 1 0");
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> err;  // pieces of the message
    } cases[] = {
        {"beyond 1e30",
         "solid s\n" + good + asciiFacet("0 0 0", "1 0 -1e100", "0 1 0"),
         {"facet 2", "\"-1e100\"", "out of range", "1e+30"}},
        {"just beyond 1e30",
         "solid s\n" + asciiFacet("0 0 0", "1.000001e30 0 0", "0 1 0"),
         {"facet 1", "out of range"}},
        {"underflow",
         "solid s\n" + asciiFacet("0 0 0", "1e-5000 0 0", "0 1 0"),
         {"facet 1", "\"1e-5000\"", "out of range", "too small"}},
        {"infinity",
         "solid s\n" + asciiFacet("0 0 0", "inf 0 0", "0 1 0"),
         {"not a finite number"}},
        {"missing endloop",
         "solid s\n" + good.substr(0, good.find("endloop")) + "endfacet\n" + good,
         {"facet 1", "\"endfacet\"", "\"endloop\" was expected"}},
        {"missing outer",
         "solid s\nfacet normal 0 0 1\nloop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
         "endfacet\n",
         {"facet 1", "\"loop\"", "\"outer\" was expected"}},
        {"word for a coordinate",
         "solid s\n" + asciiFacet("0 0 0", "1 zero 0", "0 1 0"),
         {"\"zero\"", "not a number"}},
        {"four vertices",
         "solid s\n" + good +
             "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\n"
             "vertex 0 1 0\nendloop\nendfacet\n" +
             good,
         {"facet 2 has more than three vertices"}},
        // Control bytes are shown escaped, never written raw to the terminal.
        {"control bytes for a coordinate",
         "solid s\n" + asciiFacet("0 0 0", "1 \x1b[2J\x07 0", "0 1 0"),
         {"\"\\x1B[2J\\x07\"", "not a number"}},
    };
    // Every case must fail with status 3 and no facets in both precisions, and its message must
    // contain every listed piece.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(dir.file("h.stl"), c.content));
        for (int precision : {2, 1}) {
            Result r = readSoup(dir.file("h.stl"), "ascii", precision);
            EXPECT_EQ(r.status, 3);
            EXPECT_EQ(r.soup.n, 0);
            for (const std::string& piece : c.err)
                EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
            // Control bytes are shown escaped, never written raw to the terminal.
            for (char ch : r.err) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << r.err;
        }
    }
    // A binary STL whose header begins "solid", read as ASCII: the reader says to read it as
    // binary; the same hint is not given for a text file.
    std::string header = "solid binary part";
    // The header starts with "solid" as an ASCII file would, padded to 80 bytes, and the binary
    // body after binaryStl's own header follows it.
    header.resize(80, ' ');
    ASSERT_TRUE(writeFile(dir.file("solidb.stl"), header + binaryStl(2, triangles(2)).substr(80)));
    // Read as ASCII it fails and the message suggests binary; read as binary it succeeds.
    Result asText = readSoup(dir.file("solidb.stl"), "ascii", 2);
    EXPECT_NE(asText.status, 0);
    EXPECT_NE(asText.err.find("set filetype=binary"), std::string::npos) << asText.err;
    EXPECT_EQ(readSoup(dir.file("solidb.stl"), "binary", 2).status, 0);
    // h.stl still holds the last case, control bytes in a text file, which must get no binary
    // hint.
    EXPECT_EQ(readSoup(dir.file("h.stl"), "ascii", 2).err.find("filetype=binary"),
              std::string::npos);
    // Exactly 1e30 is taken.
    ASSERT_TRUE(writeFile(dir.file("edge.stl"),
                          "solid s\n" + asciiFacet("0 0 0", "1e30 0 0", "0 -1e30 0")));
    // The limit is inclusive: 1e30 and -1e30 themselves are read.
    EXPECT_EQ(readSoup(dir.file("edge.stl"), "ascii", 2).status, 0);
    // Binary: a float beyond 1e30.
    std::vector<float> corners = triangles(3);
    // Index 20 = 18 + 2 is the z of the first corner of facet index 2, the third facet. 3e38 fits
    // in a float but lies beyond 1e30.
    corners[18 + 2] = 3e38f;
    ASSERT_TRUE(writeFile(dir.file("bigb.stl"), binaryStl(3, corners)));
    for (int precision : {2, 1}) {
        Result r = readSoup(dir.file("bigb.stl"), "binary", precision);
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find("facet 3"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("out of range"), std::string::npos) << r.err;
    }
}
