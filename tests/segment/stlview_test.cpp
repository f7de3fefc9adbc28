// Binary STL dumps: the layout and attributes of segment files, the loops left out or refused,
// and the whole-mesh file.
#include "segment/stlview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/segment/view_fixtures.h"
#include "tests/support/tempdir.h"

namespace {

// One facet read back from a file.
struct ReadFacet {
    // Fields of one 50-byte record: the facet normal, three corners and the 16-bit attribute word.
    float normal[3];
    float corner[3][3];
    int attribute;
};

// A binary STL file as read byte by byte (little-endian).
struct ReadStl {
    // ok is set only when the file size is exactly 84 + 50 * count.
    bool ok = false;
    uint32_t count = 0;
    bool zeroHeader = false;
    std::vector<ReadFacet> facets;
};

uint32_t getU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies the bits unchanged, reading the four bytes as a float.
float getFloat(const unsigned char* p) {
    const uint32_t bits = getU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The layout is an 80-byte header, a 32-bit count and then 50-byte records. Ten facets give 84 +
// 500 = 584 bytes.
ReadStl readStl(const std::string& path) {
    ReadStl stl;
    const std::vector<unsigned char> b = fileBytes(path);
    if (b.size() < 84) return stl;
    stl.zeroHeader = std::all_of(b.begin(), b.begin() + 80, [](unsigned char c) { return c == 0; });
    stl.count = getU32(&b[80]);
    if (b.size() != 84 + 50 * size_t(stl.count)) return stl;
    for (uint32_t i = 0; i < stl.count; i++) {
        const unsigned char* r = &b[84 + 50 * i];
        ReadFacet f{};
        for (int k = 0; k < 3; k++) f.normal[k] = getFloat(r + 4 * k);
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++) f.corner[c][k] = getFloat(r + 12 + 12 * c + 4 * k);
        f.attribute = r[48] | r[49] << 8;
        stl.facets.push_back(f);
    }
    stl.ok = true;
    return stl;
}

// Whether facet f has the corners of soup facet i in the same cyclic order.
bool sameFacet(const ReadFacet& f, const std::vector<double>& facets, int i) {
    for (int shift = 0; shift < 3; shift++) {
        bool same = true;
        for (int c = 0; c < 3 && same; c++)
            for (int k = 0; k < 3; k++)
                if (f.corner[(c + shift) % 3][k] != float(facets[9 * i + 3 * c + k])) same = false;
        if (same) return true;
    }
    return false;
}

// The unit normal of soup facet i by the right-hand rule, computed here.
std::array<double, 3> facetNormal(const std::vector<double>& facets, int i) {
    // The normal is (p1 - p0) x (p2 - p0), normalised; a zero-area facet gives the zero vector.
    const double* p = &facets[9 * i];
    const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& x : n) x = len > 0 ? x / len : 0;
    return n;
}

class StlTest : public ::testing::Test {
  protected:
    // Trace state is reset before and after each test, so log switches do not carry over between
    // tests.
    void SetUp() override { traceReset(); }
    void TearDown() override { traceReset(); }
    TempDir dir;
    InViewFolder here{dir.path()};
};

TEST_F(StlTest, SegmentFileOfACubeCarriesTheRegionNumbers) {
    // Of the cube's 12 triangles, the two on the +x face are left out, leaving 10 records.
    FacedCube cube = facedCube();
    ASSERT_EQ(cube.named.status, 0);
    const MeshData& m = cube.named.mesh;
    std::vector<unsigned char> flags(7, 1);
    flags[2] = 0;  // the +x face is not selected
    ASSERT_EQ(srfitWriteSegFile(m, 6, flags.data(), cube.map.data(), "cube.stl"), 0);
    const ReadStl stl = readStl("cube.stl");
    ASSERT_TRUE(stl.ok);
    EXPECT_TRUE(stl.zeroHeader);
    ASSERT_EQ(stl.count, 10u);
    EXPECT_EQ(fileBytes("cube.stl").size(), 84u + 50u * 10u);
    // Facets in loop order: every selected loop, its corners, its outward normal, its region.
    size_t k = 0;
    for (int l = 1; l < m.loop.num; l++) {
        if (cube.map[l] == 2) continue;
        ASSERT_LT(k, stl.facets.size());
        const ReadFacet& f = stl.facets[k++];
        EXPECT_EQ(f.attribute, cube.map[l]);
        EXPECT_TRUE(sameFacet(f, cube.named.facets, l - 1)) << l;
        const std::array<double, 3> n = facetNormal(cube.named.facets, l - 1);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(f.normal[i], n[i], 1e-6);
    }
}

TEST_F(StlTest, AttributeKeepsTheLow16Bits) {
    NamedMesh s = openStrip(2);  // loops 1..4
    ASSERT_EQ(s.status, 0);
    // Attributes keep the low 16 bits: 65536 gives 0, 65537 gives 1 and 70000 gives 4464. flags
    // has 70001 entries so that index maxseg is in range.
    const std::vector<int> map{0, 65535, 65536, 65537, 70000};
    std::vector<unsigned char> flags(70001, 0);
    for (int i = 1; i < 5; i++) flags[map[i]] = 1;
    ASSERT_EQ(srfitWriteSegFile(s.mesh, 70000, flags.data(), map.data(), "big.stl"), 0);
    const ReadStl stl = readStl("big.stl");
    ASSERT_TRUE(stl.ok);
    ASSERT_EQ(stl.facets.size(), 4u);
    const int want[4] = {65535, 0, 1, 70000 - 65536};
    for (int i = 0; i < 4; i++) EXPECT_EQ(stl.facets[i].attribute, want[i]);
}

TEST_F(StlTest, DegenerateTriangleIsNeitherWrittenNorCounted) {
    NamedMesh s = singleTriangle();
    ASSERT_EQ(s.status, 0);
    // Corner (0,1,0) onto the line through the other two: no area.
    const int v = vertexAt(s.mesh, {0, 1, 0});
    ASSERT_GE(v, 0);
    s.mesh.vrtx.list[v].x = 2;
    s.mesh.vrtx.list[v].y = 0;
    const std::vector<int> map{0, 1};
    const std::vector<unsigned char> flags{0, 1};
    ASSERT_EQ(srfitWriteSegFile(s.mesh, 1, flags.data(), map.data(), "flat.stl"), 0);
    const ReadStl stl = readStl("flat.stl");
    ASSERT_TRUE(stl.ok);
    EXPECT_EQ(stl.count, 0u);
    EXPECT_EQ(fileBytes("flat.stl").size(), 84u);

    // In a strip, one triangle made flat among good ones: the count matches the records.
    NamedMesh u = openStrip(2);
    ASSERT_EQ(u.status, 0);
    const int w = vertexAt(u.mesh, {0, 0, 0});  // a corner of loop 1 only
    ASSERT_GE(w, 0);
    // (2, -1) lies on x + y = 1. The count of 3 matches the records written, not the four loops
    // selected.
    u.mesh.vrtx.list[w].x = 2;  // onto the line through (1,0,0) and (0,1,0)
    u.mesh.vrtx.list[w].y = -1;
    const std::vector<int> umap{0, 1, 1, 1, 1};
    ASSERT_EQ(srfitWriteSegFile(u.mesh, 1, flags.data(), umap.data(), "strip.stl"), 0);
    const ReadStl us = readStl("strip.stl");
    ASSERT_TRUE(us.ok);
    EXPECT_EQ(us.count, 3u);
}

struct RefuseCase {
    const char* what;
    int quad;  // 1: the mesh is a strip of quadrilaterals
    std::vector<int> map;
    std::vector<unsigned char> flags;
    int maxseg;
    int deadLoop;  // loop whose live flag is cleared (0: none)
    int want;
    bool file;
};

TEST_F(StlTest, SelectionsThatWriteNoFile) {
    // Each case writes no file. An empty selection gives 1, and a selected quadrilateral gives 3.
    const std::vector<RefuseCase> cases{
        {"every flagged number above maxseg", 0, {0, 3, 3, 4, 4}, {0, 0, 0, 1, 1}, 2, 0, 1, false},
        {"nothing flagged", 0, {0, 1, 1, 2, 2}, {0, 0, 0}, 2, 0, 1, false},
        {"only a dead loop selected", 0, {0, 1, 2, 2, 2}, {0, 1, 0}, 2, 1, 1, false},
        {"a selected quadrilateral", 1, {0, 1, 2}, {0, 0, 1}, 2, 0, 3, false},
        {"an unselected quadrilateral", 1, {0, 1, 2}, {0, 0, 0}, 2, 0, 1, false},
    };
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(c.what);
        NamedMesh s = c.quad ? quadStrip(2) : openStrip(2);
        ASSERT_EQ(s.status, 0);
        ASSERT_EQ(static_cast<size_t>(s.mesh.loop.num), c.map.size());
        if (c.deadLoop > 0) s.mesh.loop.list[c.deadLoop].flag = 0;
        // The file is removed before each case so the existence check tests that case alone.
        std::filesystem::remove("x.stl");
        EXPECT_EQ(srfitWriteSegFile(s.mesh, c.maxseg, c.flags.data(), c.map.data(), "x.stl"),
                  c.want);
        EXPECT_EQ(fileExists("x.stl"), c.file);
    }
}

TEST_F(StlTest, TheTwoFailuresOfStatusOneLeaveDistinctTraceLines) {
    openTraceLog(dir.file("stl.log"), {});
    NamedMesh s = openStrip(1);
    ASSERT_EQ(s.status, 0);
    const std::vector<int> map{0, 1, 1};
    const std::vector<unsigned char> none{0, 0};
    EXPECT_EQ(srfitWriteSegFile(s.mesh, 1, none.data(), map.data(), "x.stl"), 1);
    // Loop 2's first edge made to belong to neither side of it.
    const std::vector<unsigned char> all{0, 1};
    int other = -1;
    // Any edge that does not border loop 2 will do.
    for (int e = 0; e < s.mesh.edge.num && other < 0; e++)
        if (s.mesh.edge.list[e].loopA != 2 && s.mesh.edge.list[e].loopB != 2) other = e;
    ASSERT_GE(other, 0);
    s.mesh.loop.list[2].edge = other;
    EXPECT_EQ(srfitWriteSegFile(s.mesh, 1, all.data(), map.data(), "x.stl"), 1);
    EXPECT_FALSE(fileExists("x.stl"));
    traceClose();
    const std::string log = readFile(dir.file("stl.log"));
    // The two status-1 failures are told apart by their trace fields: numselect=0 for the empty
    // selection and badloop=2 for the broken ring.
    EXPECT_EQ(tracedInt(log, "srfitWriteSegFile", "numselect="), 0);
    EXPECT_EQ(tracedInt(log, "srfitWriteSegFile", "badloop="), 2);
}

TEST_F(StlTest, UnwritableSegmentFileGivesTwo) {
    NamedMesh s = openStrip(1);
    ASSERT_EQ(s.status, 0);
    const std::vector<int> map{0, 1, 1};
    const std::vector<unsigned char> flags{0, 1};
    // A directory under the target name cannot be opened as a file, which gives status 2.
    std::filesystem::create_directory("taken.stl");
    EXPECT_EQ(srfitWriteSegFile(s.mesh, 1, flags.data(), map.data(), "taken.stl"), 2);
    if (std::filesystem::exists("/dev/full")) {
        // A full device: the writes or the close fail and are reported.
        EXPECT_EQ(srfitWriteSegFile(s.mesh, 1, flags.data(), map.data(), "/dev/full"), 2);
    }
}

// --- Whole-mesh file ---

TEST_F(StlTest, WholeMeshFileHoldsEveryLiveTriangle) {
    // Loop 5 is marked dead, so 11 of the 12 triangles are written, each with attribute 0, under
    // the fixed name.
    FacedCube cube = facedCube();
    ASSERT_EQ(cube.named.status, 0);
    cube.named.mesh.loop.list[5].flag = 0;
    ASSERT_EQ(polyWriteStlFile(cube.named.mesh), 0);
    EXPECT_STREQ(kWholeMeshStlName, "quillon_export.stl");
    const ReadStl stl = readStl("quillon_export.stl");
    ASSERT_TRUE(stl.ok);
    EXPECT_TRUE(stl.zeroHeader);
    ASSERT_EQ(stl.count, 11u);
    size_t k = 0;
    for (int l = 1; l < cube.named.mesh.loop.num; l++) {
        if (l == 5) continue;
        EXPECT_EQ(stl.facets[k].attribute, 0);
        EXPECT_TRUE(sameFacet(stl.facets[k], cube.named.facets, l - 1)) << l;
        k++;
    }
}

TEST_F(StlTest, WholeMeshFileRefusesQuadrilateralsAndFlatTriangles) {
    NamedMesh q = quadStrip(1);
    ASSERT_EQ(q.status, 0);
    // A quadrilateral gives 11 and a zero-area triangle gives 12, and neither writes a file. An
    // unopenable path gives 1 here, not the 2 of the segment writer.
    EXPECT_EQ(polyWriteStlFile(q.mesh), 11);
    EXPECT_FALSE(fileExists("quillon_export.stl"));

    NamedMesh s = singleTriangle();
    ASSERT_EQ(s.status, 0);
    const int v = vertexAt(s.mesh, {0, 1, 0});
    s.mesh.vrtx.list[v].x = 0.5;
    s.mesh.vrtx.list[v].y = 0;
    EXPECT_EQ(polyWriteStlFile(s.mesh), 12);
    EXPECT_FALSE(fileExists("quillon_export.stl"));

    NamedMesh t = openStrip(1);
    ASSERT_EQ(t.status, 0);
    std::filesystem::create_directory("quillon_export.stl");
    EXPECT_EQ(polyWriteStlFile(t.mesh), 1);
}

}  // namespace
