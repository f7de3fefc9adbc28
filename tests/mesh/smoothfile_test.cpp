// The files of a smoothed mesh: "smoothed.stl" (binary, smoothed normals) and "smoothed.obj"
// (text), their number form and their failures.
#include "mesh/smoothfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/polyprop.h"
#include "tests/mesh/smooth_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/tempdir.h"

namespace {

using F3 = std::array<float, 3>;

// Assembles four bytes as a little-endian unsigned value, independent of host byte order: bytes 01
// 00 00 00 give 1.
uint32_t u32At(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}
// memcpy reinterprets the bit pattern as a float without breaking aliasing rules, matching the
// little-endian IEEE floats of binary STL.
float floatAt(const std::string& s, size_t at) {
    const uint32_t bits = u32At(s, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
F3 float3At(const std::string& s, size_t at) {
    return {floatAt(s, at), floatAt(s, at + 4), floatAt(s, at + 8)};
}

// Results are indexed by vertex number and dead vertices stay at the origin, so the indexes still
// line up with the vertex table.
std::vector<F3> positions(const MeshData& m) {
    std::vector<F3> p(m.vrtx.num, F3{0, 0, 0});
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& x = m.vrtx.list[v];
        if (x.flag) p[v] = F3{float(x.x), float(x.y), float(x.z)};
    }
    return p;
}

// Whether the three points are a cyclic rotation of a, b, c.
bool cyclicOf(const std::vector<F3>& got, const F3& a, const F3& b, const F3& c) {
    // Rotation r compares got[k] with want[(k+r)%3], so got = b, c, a matches at r = 1; the
    // reversed order c, b, a never matches, so orientation is checked too.
    for (int r = 0; r < 3; r++) {
        const F3 want[3] = {a, b, c};
        bool same = true;
        for (int k = 0; k < 3; k++) same = same && got[k] == want[(k + r) % 3];
        if (same) return true;
    }
    return false;
}

TEST(SmoothedStl, OneTriangleFromThePolygonProperties) {
    TempDir dir;
    InFolder in(dir.path());
    const NamedMesh t = singleTriangle();  // counter-clockwise in z = 0
    ASSERT_EQ(t.status, 0);
    PolygonProp p{};
    SmoothParam sp{};
    sp.init_smoothing = 2;
    sp.neigh = 4;
    sp.outflg = 1;
    // With outflg set, computing the properties also writes smoothed.stl into the current folder,
    // which InFolder made the temporary one.
    ASSERT_EQ(srfit2CalcPolygonProp(t.mesh, nullptr, 1, &sp, &p), 0);
    const std::string s = readFile("smoothed.stl");
    // 80-byte header + 4-byte count + one 50-byte record (12-byte normal, three 12-byte corners,
    // 2-byte attribute) = 134.
    ASSERT_EQ(s.size(), 134u);
    EXPECT_EQ(s.substr(0, 80), std::string(80, '\0'));
    EXPECT_EQ(s.substr(80, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(float3At(s, 84), (F3{0, 0, 1}));
    EXPECT_TRUE(cyclicOf({float3At(s, 96), float3At(s, 108), float3At(s, 120)}, F3{0, 0, 0},
                         F3{1, 0, 0}, F3{0, 1, 0}));
    EXPECT_EQ(s.substr(132, 2), std::string(2, '\0'));
    EXPECT_EQ(p.normal[1], (F3{0, 0, 1}));
}

TEST(SmoothedStl, WritesTheTrianglesInUseInLoopOrder) {
    TempDir dir;
    InFolder in(dir.path());
    NamedMesh m = openStrip(3);  // six triangles
    ASSERT_EQ(m.status, 0);
    // Loops are numbered from 1 here, loop l holding facet l-1, so killing loop 2 leaves loops 1,
    // 3, 4, 5, 6 to be written.
    m.mesh.loop.list[2].flag = 0;
    const std::vector<F3> vpos = positions(m.mesh);
    std::vector<F3> lnorm(m.mesh.loop.num);
    // Each loop's normal carries its own index as x, so a record's normal shows which loop
    // produced it.
    for (int l = 0; l < m.mesh.loop.num; l++) lnorm[l] = F3{float(l), -1.0f, 0.5f};
    ASSERT_EQ(poly2WriteSmoothStlFile(m.mesh, vpos.data(), lnorm.data()), 0);
    const std::string s = readFile("smoothed.stl");
    // Five live loops give 84 + 50 * 5 = 334 bytes.
    ASSERT_EQ(s.size(), 84u + 50u * 5u);
    EXPECT_EQ(u32At(s, 80), 5u);
    const int loops[5] = {1, 3, 4, 5, 6};
    for (int i = 0; i < 5; i++) {
        const size_t at = 84 + 50 * i;
        EXPECT_EQ(float3At(s, at), lnorm[loops[i]]);
        const int f = loops[i] - 1;  // facet of the loop
        const auto corner = [&](int k) {
            return F3{float(m.facets[9 * f + 3 * k]), float(m.facets[9 * f + 3 * k + 1]),
                      float(m.facets[9 * f + 3 * k + 2])};
        };
        EXPECT_TRUE(cyclicOf({float3At(s, at + 12), float3At(s, at + 24), float3At(s, at + 36)},
                             corner(0), corner(1), corner(2)))
            << "loop " << loops[i];
        EXPECT_EQ(s.substr(at + 48, 2), std::string(2, '\0'));
    }
}

TEST(SmoothedObj, WritesEveryVertexAndTheLoopsInUse) {
    TempDir dir;
    InFolder in(dir.path());
    // Two triangles as eighteen numbers sharing the corners (3, 0.05, 2) and (1, 1, 2), so
    // buildNamed yields four vertices; 0.05 and -2e-7 exercise the exponential coordinate form.
    NamedMesh m = buildNamed({1, 0.05, 2, 3, 0.05, 2, 1, 1, 2, 3, 0.05, 2, 3, 1, -2e-7, 1, 1, 2});
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m.mesh.vrtx.num, 4);
    ASSERT_EQ(m.mesh.loop.num, 3);
    const int a = vertexAt(m.mesh, {1, 0.05, 2}), b = vertexAt(m.mesh, {3, 0.05, 2}),
              c = vertexAt(m.mesh, {1, 1, 2}), d = vertexAt(m.mesh, {3, 1, -2e-7});
    ASSERT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 1, 2, 3}));
    // The walk of a loop starts at its edge: make those the edges a-b and b-d.
    m.mesh.loop.list[1].edge = edgeJoining(m.mesh, a, b);
    m.mesh.loop.list[2].edge = edgeJoining(m.mesh, b, d);
    ASSERT_EQ(poly2WriteSmoothObjFile(m.mesh), 0);
    // Face lines use 1-based vertex numbers, with empty texture and normal slots after each "//".
    EXPECT_EQ(readFile("smoothed.obj"),
              "g object\n"
              "v 1. 5.e-02 2.\n"
              "v 3. 5.e-02 2.\n"
              "v 1. 1. 2.\n"
              "v 3. 1. -2.e-07\n"
              "f 1// 2// 3//\n"
              "f 2// 4// 3//\n");
    // Kill the second triangle and its own vertex: the vertex keeps its line, the loop has none.
    m.mesh.loop.list[2].flag = 0;
    m.mesh.vrtx.list[d].flag = 0;
    // Starting loop 1's walk at edge c-a makes its face line begin at vertex 3, a rotation of the
    // earlier 1 2 3.
    m.mesh.loop.list[1].edge = edgeJoining(m.mesh, c, a);
    ASSERT_EQ(poly2WriteSmoothObjFile(m.mesh), 0);
    EXPECT_EQ(readFile("smoothed.obj"),
              "g object\n"
              "v 1. 5.e-02 2.\n"
              "v 3. 5.e-02 2.\n"
              "v 1. 1. 2.\n"
              "v 3. 1. -2.e-07\n"
              "f 3// 1// 2//\n");
}

TEST(SmoothedObj, CoordinatesCarryFifteenSignificantDigits) {
    struct Case {
        double x;
        const char* text;
    };
    // Expected texts keep the decimal point on whole numbers ("1.", "100000000000000.") and write
    // exponents with at least two digits ("e-02"), using three when needed ("e-100").
    const Case cases[] = {
        {1.0, "1."},
        {0.05, "5.e-02"},
        {2.0, "2."},
        {0.0, "0."},
        {-0.5, "-0.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {-2.0 / 3.0, "-0.666666666666667"},
        {123456.789, "123456.789"},
        {1e14, "100000000000000."},
        {99999999999999.99, "100000000000000."},  // rounds up, stays fixed
        {999999999999999.9, "1.e+15"},            // rounds up into exponential form
        {1e15, "1.e+15"},
        {-1.5e-7, "-1.5e-07"},
        {1e-100, "1.e-100"},
        {0.0999999999999999, "9.99999999999999e-02"},
        {0.09999999999999999, "0.1"},  // rounds up into fixed form
        {12345678901234567.0, "1.23456789012346e+16"},
        {2.5e300, "2.5e+300"},
    };
    for (const Case& c : cases) {
        // 48 bytes hold a sign, fifteen digits, the point and a three-digit exponent with room to
        // spare.
        char buf[48];
        poly2FormatObjCoord(c.x, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.x;
    }
}

TEST(SmoothedObj, ReportsTheFirstFailedWalkAndWritesTheRest) {
    TempDir dir;
    InFolder in(dir.path());
    NamedMesh m = openStrip(2);  // four triangles
    ASSERT_EQ(m.status, 0);
    // Loop 1 points at an edge that is not its own; loop 4 stays sound.
    int foreign = -1;
    // Takes the first edge on which loop 1 lies on neither side, so the walk from it cannot close
    // loop 1.
    for (int e = 0; e < m.mesh.edge.num && foreign < 0; e++)
        if (m.mesh.edge.list[e].loopA != 1 && m.mesh.edge.list[e].loopB != 1) foreign = e;
    m.mesh.loop.list[1].edge = foreign;
    // A failed walk returns 1, yet the remaining three of the four loops are still written.
    EXPECT_EQ(poly2WriteSmoothObjFile(m.mesh), 1);
    const std::string text = readFile("smoothed.obj");
    size_t faces = 0;
    // Each search resumes one past the last hit; face lines always follow the "g object" and
    // vertex lines, so each is preceded by a newline.
    for (size_t at = text.find("\nf "); at != std::string::npos; at = text.find("\nf ", at + 1))
        faces++;
    EXPECT_EQ(faces, 3u);
}

TEST(SmoothedFiles, FolderInTheWayCannotBeOpened) {
    TempDir dir;
    InFolder in(dir.path());
    // A directory occupying an output name makes opening that file for writing fail: the STL
    // writer reports 1, the OBJ writer 3.
    std::filesystem::create_directory("smoothed.stl");
    std::filesystem::create_directory("smoothed.obj");
    const NamedMesh t = singleTriangle();
    const std::vector<F3> vpos = positions(t.mesh);
    const std::vector<F3> lnorm(t.mesh.loop.num, F3{0, 0, 1});
    EXPECT_EQ(poly2WriteSmoothStlFile(t.mesh, vpos.data(), lnorm.data()), 1);
    EXPECT_EQ(poly2WriteSmoothObjFile(t.mesh), 3);
    // The polygon properties pass the failure up after replacing the normals.
    PolygonProp p{};
    SmoothParam sp{};
    sp.init_smoothing = 3;
    sp.outflg = 1;
    EXPECT_EQ(srfit2CalcPolygonProp(t.mesh, nullptr, 1, &sp, &p), 1);
}

TEST(SmoothedFiles, FullDiskIsReported) {
    // /dev/full accepts the open but fails writes for lack of space; systems without it skip the
    // test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    InFolder in(dir.path());
    std::filesystem::create_symlink("/dev/full", "smoothed.stl");
    std::filesystem::create_symlink("/dev/full", "smoothed.obj");
    // A small file fails at the close, a large one already at a write.
    for (int n : {1, 200}) {
        // Tags every failure with the strip size that caused it.
        SCOPED_TRACE(n);
        const NamedMesh m = openStrip(n);
        const std::vector<F3> vpos = positions(m.mesh);
        const std::vector<F3> lnorm(m.mesh.loop.num, F3{0, 0, 1});
        EXPECT_EQ(poly2WriteSmoothStlFile(m.mesh, vpos.data(), lnorm.data()),
                  kSmoothFileWriteError);
        EXPECT_EQ(poly2WriteSmoothObjFile(m.mesh), kSmoothFileWriteError);
        PolygonProp p{};
        SmoothParam sp{};
        sp.init_smoothing = 2;
        sp.outflg = 1;
        EXPECT_EQ(srfit2CalcPolygonProp(m.mesh, nullptr, 1, &sp, &p), kSmoothFileWriteError);
    }
}

}  // namespace

// With a folder set (the run's output folder) both files go there, the folder is made when it
// is missing, and the current folder gets nothing.
TEST(SmoothedFiles, GoInTheFolderSet) {
    TempDir dir;
    InFolder in(dir.path());
    // A path inside the temporary folder that does not exist yet, so the writers must create it.
    const std::string folder = dir.file("set_output");
    poly2SetSmoothFileFolder(folder);
    const NamedMesh t = singleTriangle();
    const std::vector<F3> vpos = positions(t.mesh);
    const std::vector<F3> lnorm(t.mesh.loop.num, F3{0, 0, 1});
    const int stl = poly2WriteSmoothStlFile(t.mesh, vpos.data(), lnorm.data());
    const int obj = poly2WriteSmoothObjFile(t.mesh);
    // A folder whose parent is missing cannot be made.
    poly2SetSmoothFileFolder(dir.file("missing/set_output"));
    const int stlMissing = poly2WriteSmoothStlFile(t.mesh, vpos.data(), lnorm.data());
    const int objMissing = poly2WriteSmoothObjFile(t.mesh);
    // Both results are captured and the folder setting is cleared before any check, so the shared
    // setting does not carry over into later tests.
    poly2SetSmoothFileFolder("");
    EXPECT_EQ(stl, 0);
    EXPECT_EQ(obj, 0);
    EXPECT_EQ(stlMissing, 1);
    EXPECT_EQ(objMissing, 3);
    // One triangle gives 84 + 50 = 134 bytes.
    EXPECT_EQ(readFile(folder + "/smoothed.stl").size(), 84u + 50u);
    EXPECT_EQ(readFile(folder + "/smoothed.obj").rfind("g object\n", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists("smoothed.stl"));
    EXPECT_FALSE(std::filesystem::exists("smoothed.obj"));
    // The failed attempt left no parent folder behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}
