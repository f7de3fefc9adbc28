// OBJ and MTL debug views: colour files, the layout of the segment views and their colour
// repair, the domain, shape, class-map and pattern views, and open failures.
#include "segment/objview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/segment/view_fixtures.h"
#include "tests/support/tempdir.h"

namespace {

// The start colours of the segment views, in segment order.
const int kSegStart[64] = {62, 23, 59, 49, 19, 8,  44, 24, 21, 13, 20, 4,  50, 53, 17, 5,
                           36, 48, 32, 18, 33, 22, 11, 12, 38, 34, 57, 40, 9,  60, 55, 29,
                           64, 25, 28, 30, 3,  41, 26, 46, 1,  14, 51, 27, 52, 58, 54, 35,
                           45, 42, 63, 7,  16, 43, 6,  37, 61, 31, 15, 56, 39, 10, 2,  47};

// Whether OBJ face `face` draws facet f of the soup (corners equal up to a cyclic shift, so the
// orientation is kept).
bool drawsFacet(const ObjFile& obj, const std::vector<int>& face, const std::vector<double>& facets,
                int f) {
    // Only three-corner faces can draw a soup facet, since each facet in `facets` is nine doubles,
    // three corners of x, y, z; `face` holds 1-based OBJ vertex numbers, hence the `- 1` below.
    if (face.size() != 3) return false;
    // Trying the three cyclic shifts accepts a face that starts at any corner but rejects the
    // reversed order. For example, face (a, b, c) drawing facet corners (b, c, a) matches at shift
    // 1, while (a, c, b) matches at no shift, so a flipped triangle counts as not drawn.
    for (int shift = 0; shift < 3; shift++) {
        bool same = true;
        for (int k = 0; k < 3 && same; k++) {
            const std::array<double, 3>& p = obj.vertices[face[(k + shift) % 3] - 1];
            // The comparison is exact, so a face matches only when the coordinates read back from
            // the OBJ file equal the soup's doubles bit for bit.
            for (int i = 0; i < 3; i++)
                if (p[i] != facets[9 * f + 3 * k + i]) same = false;
        }
        if (same) return true;
    }
    return false;
}

// The loops (1-based, facet f + 1) that the faces of a group draw, in face order; -1 for a face
// that draws no facet.
std::vector<int> groupLoops(const ObjFile& obj, const ObjGroup& g, const NamedMesh& m) {
    // Each face scans the facets from the first, and the first facet it draws wins. The cost is
    // faces times facets, which suits the small meshes used here.
    std::vector<int> out;
    // Facets are stored as nine doubles each, so the division gives the facet count.
    const int nf = static_cast<int>(m.facets.size() / 9);
    for (const std::vector<int>& face : g.faces) {
        int loop = -1;
        // The `loop < 0` test stops the scan at the first match. Loop numbers are facet index plus
        // one because slot 0 of every loop map here is the unused loop 0.
        for (int f = 0; f < nf && loop < 0; f++)
            if (drawsFacet(obj, face, m.facets, f)) loop = f + 1;
        // An unmatched face still adds an entry (-1), so a stray face shows up as a difference in
        // the compared vector instead of being dropped.
        out.push_back(loop);
    }
    return out;
}

// The same, ascending: the views that go through a polygon set write a group's polygons in the
// set's order.
std::vector<int> sortedLoops(const ObjFile& obj, const ObjGroup& g, const NamedMesh& m) {
    // Sorting makes the result independent of the order in which a writer emits a group's faces.
    // Any -1 entries sort to the front, where they still break an equality check.
    std::vector<int> out = groupLoops(obj, g, m);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> groupNames(const ObjFile& obj) {
    // The names keep file order, so comparing against a list checks both which groups exist and
    // the order they come in.
    std::vector<std::string> out;
    for (const ObjGroup& g : obj.groups) out.push_back(g.name);
    return out;
}

// The lines of a file from the first group line on.
std::vector<std::string> linesFromFirstGroup(const std::string& path) {
    // `rfind(prefix, 0) == 0` is a prefix test. The returned vector starts at the first line
    // beginning with "g " and is empty when no such line exists.
    std::vector<std::string> lines = fileLines(path);
    auto it = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& s) { return s.rfind("g ", 0) == 0; });
    return std::vector<std::string>(it, lines.end());
}

// Every view test shares a fresh temporary folder and a reset trace state.
class ViewTest : public ::testing::Test {
  protected:
    // Trace settings are reset both before and after each test, so a log opened by one test cannot
    // catch or alter output of another.
    void SetUp() override { traceReset(); }
    void TearDown() override { traceReset(); }
    // Member order matters: `here` is built from `dir`'s path, so `dir` must be declared first.
    // Destruction runs in reverse, so `here` is torn down before the folder goes. The writers
    // below are given bare file names and the files are read back by bare names.
    TempDir dir;
    InViewFolder here{dir.path()};
};

// --- Colour files ---

struct MtlCase {
    // The colour file written by one of the writers.
    const char* file;
    // The number of colour entries expected, each taking exactly five lines.
    size_t entries;
    // Sample `Kd` values checked by name, each within 5e-7.
    std::vector<std::pair<std::string, std::array<double, 3>>> kd;  // samples
};

// Each writer is called once only for the colour file it leaves in the folder;
// `poly2WriteShapeColorFile` writes `shape.mtl` with no OBJ.
TEST_F(ViewTest, ColourFilesHoldTheirTables) {
    NamedMesh s = openStrip(1);
    ASSERT_EQ(s.status, 0);
    const std::vector<int> map{0, 1, 1};
    const std::vector<unsigned char> flags{0, 1};
    const std::vector<FragPattern> pattern(2, FragPattern{});
    ASSERT_EQ(polyWriteSegObjFile(s.mesh, 1, flags.data(), map.data(), "a.obj"), 0);
    ASSERT_EQ(poly2WriteDomainObjFile(s.mesh, 1, map.data(), "b.obj"), 0);
    ASSERT_EQ(poly2WriteShapeColorFile(), 0);
    ASSERT_EQ(poly2WriteFragPatternObjFile(s.mesh, 1, flags.data(), map.data(), pattern.data()), 0);

    const std::vector<MtlCase> cases{
        {"quillon.mtl",
         64,
         {{"color1", {0, 0, 0}},
          {"color2", {0, 0, 1.0 / 3}},
          {"color22", {1.0 / 3, 1.0 / 3, 1.0 / 3}},
          {"color64", {1, 1, 1}}}},
        {"domain.mtl",
         37,
         {{"color0", {1, 0.625, 0.625}},
          {"color2", {0, 0, 0.2}},
          {"color8", {0, 0.2, 0.2}},
          {"color36", {0, 1, 1}}}},
        {"shape.mtl",
         16,
         {{"color0", {1, 0.625, 0.625}},
          {"color9", {0.75, 0.5, 0}},
          {"color11", {0.2, 0.2, 0.2}},
          {"color33", {1, 0.75, 0.75}}}},
        {"pattern.mtl",
         9,
         {{"color5", {0, 0.5, 0.5}}, {"color9", {0.5, 0.25, 0}}, {"color10", {0.4, 0.4, 0.4}}}},
    };
    for (const MtlCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::string> lines = fileLines(c.file);
        // Exactly five lines per entry means the file has no header and no extra trailing lines.
        ASSERT_EQ(lines.size(), 5 * c.entries);
        for (size_t i = 0; i < c.entries; i++) {
            EXPECT_EQ(lines[5 * i].rfind("newmtl color", 0), 0u);
            EXPECT_EQ(lines[5 * i + 1], "Ka 0.500000 0.500000 0.500000");
            EXPECT_EQ(lines[5 * i + 2].rfind("Kd ", 0), 0u);
            EXPECT_EQ(lines[5 * i + 3], "Ks 0.000000 0.000000 0.000000");
            EXPECT_EQ(lines[5 * i + 4], "");
        }
        const std::vector<MtlEntry> mtl = readMtl(c.file);
        // The tolerance 5e-7 covers rounding to six decimals. For example, 1/3 is written as
        // 0.333333, an error of about 3.3e-7.
        for (const auto& [name, kd] : c.kd) {
            auto it = std::find_if(mtl.begin(), mtl.end(),
                                   [&](const MtlEntry& e) { return e.name == name; });
            ASSERT_NE(it, mtl.end()) << name;
            for (int k = 0; k < 3; k++) EXPECT_NEAR(it->kd[k], kd[k], 5e-7) << name;
        }
    }
    const std::vector<std::string> q = fileLines("quillon.mtl");
    EXPECT_EQ(std::vector<std::string>(q.begin(), q.begin() + 5),
              (std::vector<std::string>{"newmtl color1", "Ka 0.500000 0.500000 0.500000",
                                        "Kd 0.000000 0.000000 0.000000",
                                        "Ks 0.000000 0.000000 0.000000", ""}));
    EXPECT_EQ(q[7], "Kd 0.000000 0.000000 0.333333");
    EXPECT_EQ(q[5 * 63 + 2], "Kd 1.000000 1.000000 1.000000");
    const std::vector<std::string> d = fileLines("domain.mtl");
    // Unlike the segment colours, the domain table starts at colour 0.
    EXPECT_EQ(d[0], "newmtl color0");
    EXPECT_EQ(d[2], "Kd 1.000000 0.625000 0.625000");
    EXPECT_EQ(d[5 * 2 + 2], "Kd 0.000000 0.000000 0.200000");
    EXPECT_EQ(d[5 * 36 + 2], "Kd 0.000000 1.000000 1.000000");

    // Colour numbers in file order.
    auto names = [](const std::string& file) {
        std::vector<std::string> out;
        // `substr(5)` drops the five letters "color" and keeps the colour number as text.
        for (const MtlEntry& e : readMtl(file)) out.push_back(e.name.substr(5));
        return out;
    };
    // The shape table is not ascending (9, 11, 10 and a jump to 33), so the expected list pins the
    // exact file order.
    EXPECT_EQ(names("shape.mtl"),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "9", "11", "10",
                                        "16", "17", "18", "19", "33"}));
    EXPECT_EQ(names("pattern.mtl"),
              (std::vector<std::string>{"0", "1", "2", "3", "5", "6", "7", "9", "10"}));
    const std::vector<std::string> qn = names("quillon.mtl");
    // The segment table holds colours 1 through 64 in ascending order.
    for (int c = 1; c <= 64; c++) EXPECT_EQ(qn[c - 1], std::to_string(c));
}

// --- Segment views ---

TEST_F(ViewTest, TouchingSegmentsWithOneStartColourAreRepaired) {
    // Both segments start with `kSegStart[0]` = 62, because segment 65 wraps to index (65 - 1) %
    // 64 = 0. Segment 1 is handled first, finds its neighbour using 62 and takes colour 1, the
    // smallest one no neighbour uses. Segment 65 then no longer clashes and keeps 62.
    NamedMesh s = openStrip(1);  // two triangles sharing an edge
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(s.mesh.loop.num, 3);
    // Loop 0 is the unused slot; loop 1 is segment 1 and loop 2 is segment 65.
    const std::vector<int> map{0, 1, 65};
    // The flags are indexed by segment number, so 66 slots cover segments 0 through 65.
    std::vector<unsigned char> flags(66, 0);
    flags[1] = flags[65] = 1;
    ASSERT_EQ(polyWriteSegObjFile(s.mesh, 65, flags.data(), map.data(), "seg.obj"), 0);

    const std::vector<std::string> lines = fileLines("seg.obj");
    const int nv = s.mesh.vrtx.num;
    // The expected count is three header lines, one line per vertex, one blank line, and four
    // lines (g, usemtl, f, blank) for each of the two segments.
    ASSERT_EQ(lines.size(), static_cast<size_t>(3 + nv + 1 + 8));
    EXPECT_EQ(lines[0], "#Obj File : Exported From QUILLON (Ostvale)");
    EXPECT_EQ(lines[1], "mtllib quillon.mtl");
    EXPECT_EQ(lines[2], "");
    for (int v = 0; v < nv; v++) {
        double x, y, z;
        // The values are read back and compared exactly, so the vertex lines must print enough
        // digits to restore each coordinate unchanged.
        ASSERT_EQ(std::sscanf(lines[3 + v].c_str(), "v %lf %lf %lf", &x, &y, &z), 3);
        const MeshVrtx& p = s.mesh.vrtx.list[v];
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
        EXPECT_EQ(z, p.z);
    }
    // `tail` starts at the blank line that follows the last vertex.
    const std::vector<std::string> tail(lines.begin() + 3 + nv, lines.end());
    EXPECT_EQ(tail[0], "");
    EXPECT_EQ(tail[1], "g segment1");
    EXPECT_EQ(tail[2], "usemtl color1");
    EXPECT_EQ(tail[4], "");
    EXPECT_EQ(tail[5], "g segment65");
    EXPECT_EQ(tail[6], "usemtl color62");
    EXPECT_EQ(tail[8], "");
    const ObjFile obj = readObj("seg.obj");
    ASSERT_TRUE(obj.ok) << obj.error;
    ASSERT_EQ(obj.groups.size(), 2u);
    EXPECT_EQ(groupLoops(obj, obj.groups[0], s), std::vector<int>{1});
    EXPECT_EQ(groupLoops(obj, obj.groups[1], s), std::vector<int>{2});
    // The face lines have the exact form "f a// b// c//".
    int a, b, c;
    char rest;
    // `sscanf` returns 3 only when nothing follows the last "//". The literal rebuild then rejects
    // any spacing that `sscanf`'s whitespace matching would have let through.
    EXPECT_EQ(std::sscanf(tail[3].c_str(), "f %d// %d// %d//%c", &a, &b, &c, &rest), 3);
    EXPECT_EQ(tail[3], "f " + std::to_string(a) + "// " + std::to_string(b) + "// " +
                           std::to_string(c) + "//");
}

TEST_F(ViewTest, CubeOfSixRegionsLoadsInAnObjReader) {
    FacedCube cube = facedCube();
    ASSERT_EQ(cube.named.status, 0);
    // Seven flags cover slot 0 and all six regions, so every region is written.
    const std::vector<unsigned char> flags(7, 1);
    ASSERT_EQ(polyWriteSegObjFile(cube.named.mesh, 6, flags.data(), cube.map.data(), "cube.obj"),
              0);
    const ObjFile obj = readObj("cube.obj");
    ASSERT_TRUE(obj.ok) << obj.error;
    ASSERT_EQ(obj.mtllibs, std::vector<std::string>{"quillon.mtl"});
    const std::vector<MtlEntry> mtl = readMtl(obj.mtllibs[0]);
    ASSERT_EQ(obj.groups.size(), 6u);
    for (int m = 1; m <= 6; m++) {
        const ObjGroup& g = obj.groups[m - 1];
        EXPECT_EQ(g.name, "segment" + std::to_string(m));
        // The six start colours differ and no face touches one of its own colour: no repair.
        EXPECT_EQ(g.material, "color" + std::to_string(kSegStart[m - 1]));
        EXPECT_TRUE(std::any_of(mtl.begin(), mtl.end(),
                                [&](const MtlEntry& e) { return e.name == g.material; }));
        std::vector<int> want;
        for (int l = 1; l < cube.named.mesh.loop.num; l++)
            if (cube.map[l] == m) want.push_back(l);
        std::vector<int> got = sortedLoops(obj, g, cube.named);
        EXPECT_EQ(got, want) << g.name;
    }
}

// Each of the 140 fan loops is its own segment. The expected colours follow `kSegStart[(m - 1) %
// 64]` with no repair; for example segment 65 gets 62 and segment 130 gets `kSegStart[1]` = 23.
TEST_F(ViewTest, StartColoursRepeatWithPeriod64) {
    NamedMesh f = fan(140);
    ASSERT_EQ(f.status, 0);
    std::vector<int> map(static_cast<size_t>(f.mesh.loop.num), 0);
    for (int l = 1; l < f.mesh.loop.num; l++) map[l] = l;
    const std::vector<unsigned char> flags(141, 1);
    ASSERT_EQ(polyWriteSegObjFile(f.mesh, 140, flags.data(), map.data(), "fan.obj"), 0);
    const ObjFile obj = readObj("fan.obj");
    ASSERT_TRUE(obj.ok) << obj.error;
    ASSERT_EQ(obj.groups.size(), 140u);
    for (int m = 1; m <= 140; m++)
        EXPECT_EQ(obj.groups[m - 1].material, "color" + std::to_string(kSegStart[(m - 1) % 64]))
            << m;
}

TEST_F(ViewTest, SegmentWhoseNeighboursUseEveryColourKeepsIt) {
    // A fan of 128 triangles: the odd loops form the hub segment 1, each even loop 2j is segment
    // j + 1 (2..65) and touches only the hub. The hub's neighbours start with all 64 colours, 65
    // with the hub's own colour 62.
    NamedMesh f = fan(128);
    ASSERT_EQ(f.status, 0);
    std::vector<int> map(static_cast<size_t>(f.mesh.loop.num), 0);
    // Odd loops go to segment 1. Even loop l goes to segment l / 2 + 1, so loop 2 is segment 2 and
    // loop 128 is segment 65.
    for (int l = 1; l < f.mesh.loop.num; l++) map[l] = l % 2 == 1 ? 1 : l / 2 + 1;
    // The 66 flags cover slot 0 plus segments 1 through 65, all written.
    const std::vector<unsigned char> flags(66, 1);
    ASSERT_EQ(polyWriteSegObjFile(f.mesh, 65, flags.data(), map.data(), "hub.obj"), 0);
    const ObjFile obj = readObj("hub.obj");
    ASSERT_TRUE(obj.ok) << obj.error;
    ASSERT_EQ(obj.groups.size(), 65u);
    EXPECT_EQ(obj.groups[0].material, "color62");  // every colour taken: kept
    EXPECT_EQ(obj.groups[64].material, "color1");  // clashed with the hub: smallest free
    // Segments 2 through 64 neither clash with the hub's 62 nor with each other, so they keep
    // their start colours.
    for (int m = 2; m <= 64; m++)
        EXPECT_EQ(obj.groups[m - 1].material, "color" + std::to_string(kSegStart[m - 1]));
}

TEST_F(ViewTest, SegmentViewSkipsUnflaggedSegmentsDeadLoopsAndKeepsFreeVertexSlots) {
    NamedMesh s = openStrip(3);  // loops 1..6
    ASSERT_EQ(s.status, 0);
    // A free vertex slot in front: every vertex number moves up by one.
    MeshData& m = s.mesh;
    // Only the three coordinates of the inserted slot are read back below; its other fields are
    // left as given.
    m.vrtx.list.insert(m.vrtx.list.begin(), MeshVrtx{0, -1, 7.0, 8.0, 9.0});
    // Count and capacity both grow by one, matching the list that just grew.
    m.vrtx.num++;
    m.vrtx.size++;
    // Edges refer to vertices by index, so every edge end moves up by one to keep pointing at the
    // same point.
    for (int e = 0; e < m.edge.num; e++) {
        m.edge.list[e].start++;
        m.edge.list[e].end++;
    }
    // Loop 4 belongs to segment 2 (`map[4]` = 2), so segment 2 should draw only loop 3.
    m.loop.list[4].flag = 0;  // a dead slot in segment 2
    const std::vector<int> map{0, 1, 1, 2, 2, 3, 3};
    // `flags[3]` = 0 drops segment 3 (loops 5 and 6) from the file entirely.
    const std::vector<unsigned char> flags{0, 1, 1, 0};
    ASSERT_EQ(polyWriteSegObjFile(m, 3, flags.data(), map.data(), "strip.obj"), 0);
    const ObjFile obj = readObj("strip.obj");
    ASSERT_TRUE(obj.ok) << obj.error;
    // Every vertex slot is written, including the free one. This keeps OBJ vertex number = index +
    // 1 for all faces.
    ASSERT_EQ(obj.vertices.size(), static_cast<size_t>(m.vrtx.num));
    EXPECT_EQ(obj.vertices[0], (std::array<double, 3>{7.0, 8.0, 9.0}));
    EXPECT_EQ(groupNames(obj), (std::vector<std::string>{"segment1", "segment2"}));
    EXPECT_EQ(sortedLoops(obj, obj.groups[0], s), (std::vector<int>{1, 2}));
    EXPECT_EQ(sortedLoops(obj, obj.groups[1], s), (std::vector<int>{3}));
}

// The node view writes to a fixed file name and also leaves the segment colour file behind.
TEST_F(ViewTest, NodeViewListsFlaggedVertices) {
    NamedMesh s = openStrip(2);
    ASSERT_EQ(s.status, 0);
    const std::vector<int> map{0, 1, 1, 2, 2};
    const std::vector<unsigned char> flags{0, 1, 1};
    std::vector<unsigned char> vflags(static_cast<size_t>(s.mesh.vrtx.num), 0);
    // Vertices 0 and 3 appear below as nodes 1 and 4, so the comment lines use 1-based numbers.
    vflags[0] = vflags[3] = 1;
    ASSERT_EQ(polyWriteSegNodObjFile(s.mesh, 2, flags.data(), map.data(), vflags.data()), 0);
    const std::vector<std::string> lines = fileLines("face_region.obj");
    const int nv = s.mesh.vrtx.num;
    // The file must reach past the vertex block, the node lines and the first group head checked
    // below.
    ASSERT_GT(lines.size(), static_cast<size_t>(nv + 7));
    EXPECT_EQ(lines[3 + nv], "");
    EXPECT_EQ(lines[4 + nv], "# node 1");
    EXPECT_EQ(lines[5 + nv], "# node 4");
    EXPECT_EQ(lines[6 + nv], "");
    EXPECT_EQ(lines[7 + nv], "g segment1");
    const ObjFile obj = readObj("face_region.obj");
    ASSERT_TRUE(obj.ok) << obj.error;
    EXPECT_EQ(groupNames(obj), (std::vector<std::string>{"segment1", "segment2"}));
    EXPECT_TRUE(fileExists("quillon.mtl"));
}

// --- Domain view ---

TEST_F(ViewTest, DomainViewPutsPolygonsWithoutRegionIntoGroupZeroFirst) {
    FacedCube cube = facedCube();
    ASSERT_EQ(cube.named.status, 0);
    std::vector<int> map = cube.map;
    for (int& r : map)
        if (r == 5 || r == 6) r = 0;  // -z and +z without region; regions 5 and 6 stay empty
    ASSERT_EQ(poly2WriteDomainObjFile(cube.named.mesh, 6, map.data(), "dom.obj"), 0);
    const ObjFile obj = readObj("dom.obj");
    ASSERT_TRUE(obj.ok) << obj.error;
    EXPECT_EQ(obj.mtllibs, std::vector<std::string>{"domain.mtl"});
    EXPECT_EQ(groupNames(obj), (std::vector<std::string>{"segment0", "segment1", "segment2",
                                                         "segment3", "segment4"}));
    // Colour 0, then the 36-colour start order 10, 11, 35, 29 (no two touching regions share one).
    const std::vector<std::string> mats{"color0", "color10", "color11", "color35", "color29"};
    // The materials are fixed for this cube layout and are checked in group order.
    for (size_t g = 0; g < mats.size(); g++) EXPECT_EQ(obj.groups[g].material, mats[g]);
    std::vector<int> zero;
    for (int l = 1; l < cube.named.mesh.loop.num; l++)
        if (map[l] == 0) zero.push_back(l);
    // The group-0 loops are compared unsorted, so they must come out in ascending loop order.
    EXPECT_EQ(groupLoops(obj, obj.groups[0], cube.named), zero);
    // Each cube face is two triangles, so each remaining region group holds two faces.
    for (int r = 1; r <= 4; r++) EXPECT_EQ(obj.groups[r].faces.size(), 2u);
    // An empty line closes every group.
    const std::vector<std::string> tail = linesFromFirstGroup("dom.obj");
    // Group 0 has `g`, `usemtl`, then one face line per loop, then a blank line. With the four
    // loops of -z and +z, the blank line is `tail[6]` and "g segment1" is `tail[7]`.
    EXPECT_EQ(tail[2 + zero.size()], "");
    EXPECT_EQ(tail[3 + zero.size()], "g segment1");
    EXPECT_EQ(tail.back(), "");
}

TEST_F(ViewTest, DomainViewOfFragmentsEqualsTheViewOfTheirMap) {
    FacedCube cube = facedCube();
    ASSERT_EQ(cube.named.status, 0);
    const MeshData& m = cube.named.mesh;
    // Every polygon its own fragment; fragment i takes its face as region, except the +z face.
    const int nfrag = m.loop.num - 1;
    std::vector<int> fragmap(static_cast<size_t>(m.loop.num), 0);
    // Fragment numbers start at 1, hence one slot more than `nfrag`.
    std::vector<int> fragregion(static_cast<size_t>(nfrag) + 1, 0);
    std::vector<int> map(static_cast<size_t>(m.loop.num), 0);
    for (int l = 1; l < m.loop.num; l++) {
        fragmap[l] = l;
        // Polygons of the +z face get region 0 here, so region 6 is left with no polygons.
        fragregion[l] = cube.map[l] == 6 ? 0 : cube.map[l];
        map[l] = fragregion[l];
    }
    PolygonSet frags;
    ASSERT_EQ(srfitGenPolygonSet(m.loop.num, nfrag, fragmap.data(), &frags), 0);
    ASSERT_EQ(poly2WriteDomainObjFile(m, 6, map.data(), "by_map.obj"), 0);
    // This overload takes the fragment polygon set and a region per fragment instead of a region
    // per loop. Both calls must give byte-identical files.
    ASSERT_EQ(poly2WriteDomainObjFile(m, nfrag, frags, 6, fragregion.data(), "by_frag.obj"), 0);
    // The set is freed only after both writers are done with it.
    srfitFrePolygonSet(&frags);
    const std::vector<unsigned char> a = fileBytes("by_map.obj");
    // A non-empty first file keeps the equality from passing on two empty results.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, fileBytes("by_frag.obj"));
}

// --- Shape, class-map and pattern views ---

// Every loop of the mesh its own fragment (fragment i = loop i).
PolygonSet loopFragments(const MeshData& m) {
    // This helper uses `EXPECT_EQ` rather than `ASSERT_EQ`, because `ASSERT_*` may only be used in
    // functions returning void. The caller owns the returned set and must free it with
    // `srfitFrePolygonSet`.
    std::vector<int> fragmap(static_cast<size_t>(m.loop.num), 0);
    for (int l = 1; l < m.loop.num; l++) fragmap[l] = l;
    PolygonSet set;
    EXPECT_EQ(srfitGenPolygonSet(m.loop.num, m.loop.num - 1, fragmap.data(), &set), 0);
    return set;
}

struct ShapeCase {
    const char* what;
    // Shape codes for fragments 1..16, in fragment order.
    std::vector<int> shapes;                               // shape code per fragment 1..16
    // The expected groups, in file order.
    std::vector<std::pair<int, std::vector<int>>> groups;  // group number and its loops
};

TEST_F(ViewTest, ShapeViewWritesGroupsInTheFixedOrder) {
    NamedMesh s = openStrip(8);  // loops 1..16
    ASSERT_EQ(s.status, 0);
    PolygonSet frags = loopFragments(s.mesh);
    // In the first case, groups follow a fixed order rather than code order. Code 26 lands in
    // group 6, code 20 in group 7, codes 31 and 32 in groups 9 and 10, and codes 34 and 33 share
    // group 33. Codes 35 and 12 are written in no group.
    const std::vector<ShapeCase> cases{
        {"every code",
         {34, 33, 32, 31, 20, 26, 11, 19, 17, 4, 3, 2, 1, 35, 0, 12},
         {{1, {13}},
          {2, {12}},
          {3, {11}},
          {4, {10}},
          {17, {9}},
          {19, {8}},
          {11, {7}},
          {6, {6}},
          {7, {5}},
          {9, {4}},
          {10, {3}},
          {33, {1, 2}},
          {0, {15}}}},
        {"absent codes have no group; group 0 is written empty",
         {1, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 1},
         {{1, {1, 16}}, {0, {}}}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Slot 0 is unused; fragments 1..16 take their codes from the case.
        std::vector<FragmentClass> fclass(17, FragmentClass{});
        for (int i = 1; i <= 16; i++) fclass[i].shape = static_cast<uint8_t>(c.shapes[i - 1]);
        ASSERT_EQ(poly2WriteShapeObjFile(s.mesh, 16, frags, fclass.data(), "shape.obj"), 0);
        const ObjFile obj = readObj("shape.obj");
        ASSERT_TRUE(obj.ok) << obj.error;
        EXPECT_EQ(obj.mtllibs, std::vector<std::string>{"shape.mtl"});
        ASSERT_EQ(obj.groups.size(), c.groups.size());
        for (size_t g = 0; g < c.groups.size(); g++) {
            const int number = c.groups[g].first;
            EXPECT_EQ(obj.groups[g].name, "segment" + std::to_string(number));
            EXPECT_EQ(obj.groups[g].material, "color" + std::to_string(number));
            EXPECT_EQ(groupLoops(obj, obj.groups[g], s), c.groups[g].second) << number;
        }
        // No empty lines between groups.
        for (const std::string& line : linesFromFirstGroup("shape.obj")) EXPECT_NE(line, "");
        // Writing the shape view also leaves the 16-entry shape colour file behind.
        EXPECT_EQ(readMtl("shape.mtl").size(), 16u);
    }
    srfitFrePolygonSet(&frags);
}

TEST_F(ViewTest, ClassMapViewGroupsLoopsByChartClassAndLogsTheCounts) {
    // Trace output goes to `view.log`, so the per-class counts can be read back after
    // `traceClose`.
    openTraceLog(dir.file("view.log"), {21152});
    NamedMesh s = openStrip(7);  // loops 1..14
    ASSERT_EQ(s.status, 0);
    // Chart c = loop c; chart 13 and 14 share class 103.
    const std::vector<int> classmap{0,   101, 102, 103, 104, 105, 106, 107,
                                    109, 110, 117, 119, 0,   103, 103};
    std::vector<int> chartmap(static_cast<size_t>(s.mesh.loop.num), 0);
    for (int l = 1; l < s.mesh.loop.num; l++) chartmap[l] = l;
    ASSERT_EQ(poly2WriteClassMapObjFile(s.mesh, 14, chartmap.data(), classmap.data()), 0);
    traceClose();
    const ObjFile obj = readObj("classmap.obj");
    ASSERT_TRUE(obj.ok) << obj.error;
    EXPECT_EQ(obj.mtllibs, std::vector<std::string>{"shape.mtl"});
    const std::vector<std::pair<int, std::vector<int>>> want{
        {1, {1}}, {2, {2}}, {3, {3, 13, 14}}, {4, {4}},  {17, {10}}, {19, {11}},
        {7, {7}}, {6, {6}}, {9, {8}},         {10, {9}}, {0, {12}}};
    ASSERT_EQ(obj.groups.size(), want.size());
    for (size_t g = 0; g < want.size(); g++) {
        EXPECT_EQ(obj.groups[g].name, "segment" + std::to_string(want[g].first));
        EXPECT_EQ(obj.groups[g].material, "color" + std::to_string(want[g].first));
        EXPECT_EQ(groupLoops(obj, obj.groups[g], s), want[g].second);
    }
    for (const std::string& line : linesFromFirstGroup("classmap.obj")) EXPECT_NE(line, "");
    EXPECT_TRUE(fileExists("shape.mtl"));
    const std::string log = readFile(dir.file("view.log"));
    const char* name = "poly2WriteClassMapObjFile";
    // The only count of 3 matches the three charts of class 103. All counts add up to 13, the
    // number of charts with a nonzero class.
    const std::vector<std::pair<const char*, int>> counts{
        {"numplane=", 1},  {"numsphere=", 1}, {"numcylinder=", 3}, {"numcone=", 1},
        {"numtorus=", 1},  {"numstream=", 1}, {"numfillet=", 1},   {"numrotation=", 1},
        {"numsimple=", 1}, {"numsweep=", 1},  {"numsemirot=", 1}};
    for (const auto& [label, n] : counts) EXPECT_EQ(tracedInt(log, name, label), n) << label;
    // The labels come in the fixed order.
    size_t at = 0;
    for (const auto& [label, n] : counts) {
        // Each label is searched in its "<label>" form from the previous hit onward, so a label
        // that comes out of order is not found.
        const size_t next = log.find(std::string("<") + label + ">", at);
        EXPECT_NE(next, std::string::npos) << label;
        at = next;
    }
}

// Here codes 11 and 19, which have their own groups in the shape view, fall into group 0. Group 2
// is written empty because its only fragment is unflagged.
TEST_F(ViewTest, PatternViewGroupsFlaggedFragmentsByPatternShape) {
    NamedMesh s = openStrip(4);  // loops 1..8, fragment i = loop i
    ASSERT_EQ(s.status, 0);
    std::vector<int> map(static_cast<size_t>(s.mesh.loop.num), 0);
    for (int l = 1; l < s.mesh.loop.num; l++) map[l] = l;
    const std::vector<int> shapes{7, 1, 11, 19, 2, 3, 10, 0};
    std::vector<FragPattern> pattern(9, FragPattern{});
    for (int i = 1; i <= 8; i++) pattern[i].shape = static_cast<uint8_t>(shapes[i - 1]);
    std::vector<unsigned char> flags(9, 1);
    // Fragment slot 0 is unused and stays unflagged.
    flags[0] = 0;
    flags[5] = 0;  // the only sphere fragment: its group stays empty
    ASSERT_EQ(poly2WriteFragPatternObjFile(s.mesh, 8, flags.data(), map.data(), pattern.data()), 0);
    const ObjFile obj = readObj("pattern.obj");
    ASSERT_TRUE(obj.ok) << obj.error;
    EXPECT_EQ(obj.mtllibs, std::vector<std::string>{"pattern.mtl"});
    const std::vector<std::pair<int, std::vector<int>>> want{{1, {2}}, {2, {}},   {3, {6}},
                                                             {7, {1}}, {10, {7}}, {0, {3, 4, 8}}};
    ASSERT_EQ(obj.groups.size(), want.size());
    for (size_t g = 0; g < want.size(); g++) {
        EXPECT_EQ(obj.groups[g].name, "segment" + std::to_string(want[g].first));
        EXPECT_EQ(obj.groups[g].material, "color" + std::to_string(want[g].first));
        EXPECT_EQ(groupLoops(obj, obj.groups[g], s), want[g].second);
    }
    // Every written fragment is followed by an empty line; group heads are not.
    const std::vector<std::string> tail = linesFromFirstGroup("pattern.obj");
    const std::vector<std::string> heads{"g segment1", "usemtl color1"};
    EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + 2), heads);
    // Group 1 is head, usemtl, one face, then a blank line. Empty group 2 has only its two head
    // lines, so group 3 starts at `tail[6]`.
    EXPECT_EQ(tail[3], "");
    EXPECT_EQ(tail[4], "g segment2");
    EXPECT_EQ(tail[6], "g segment3");
    // The seven blank lines come one per written fragment: fragments 1..8 minus unflagged fragment
    // 5.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), ""), 7);
    EXPECT_EQ(readMtl("pattern.mtl").size(), 9u);
}

// --- Brep-map view ---

// The square [0,4]^2 of unit cells in z = 0, each cell (i, j) split along its diagonal from
// (i, j) to (i+1, j+1) into two triangles counter-clockwise from +z, cell by cell.
NamedMesh grid4() {
    // 16 cells of two triangles each give 32 facets, numbered as loops 1..32 in push order.
    std::vector<double> f;
    auto corner = [&](double x, double y) {
        f.push_back(x);
        f.push_back(y);
        f.push_back(0);
    };
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            // The comma operator simply runs the three corner pushes of a triangle in order.
            corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
            corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        }
    return buildNamed(f);
}

// Whether soup facet f has a corner at (x, y).
bool hasCorner(const std::vector<double>& facets, int f, double x, double y) {
    // Only x and y are compared, and exactly, since every grid corner lies on z = 0 at integer
    // coordinates.
    for (int k = 0; k < 3; k++)
        if (facets[9 * f + 3 * k] == x && facets[9 * f + 3 * k + 1] == y) return true;
    return false;
}

// A model of the two regions x < 2 and x > 2 of grid4: one line along x = 2 from node 1 at
// (2, 0) to node 2 at (2, 4).
struct GridModel {
    // `grid` is declared before `model`, so the mesh exists when the constructor body looks up
    // vertices and edges in it.
    NamedMesh grid = grid4();
    BrepModel model;
    GridModel() {
        EXPECT_EQ(grid.status, 0);
        // The model's tables are indexed from 1, so `num` = 2 with entries 1 and 2 below.
        EXPECT_EQ(topoAlcBrepModel(3, 2, 2, 3, &model), 0);
        model.nodes.num = 2;
        model.nodes.entries[1].vrtx = vertexAt(grid.mesh, {2, 0, 0});
        model.nodes.entries[2].vrtx = vertexAt(grid.mesh, {2, 4, 0});
        model.lines.num = 1;
        BrepLine& line = model.lines.entries[1];
        line.lface = 1;
        line.rface = 2;
        line.snode = 1;
        line.enode = 2;
        // The line's edges run from y = 0 up to y = 4, one unit step at a time, matching the order
        // the blue group is expected in.
        for (int k = 0; k < 4; k++)
            line.edge.push_back(edgeJoining(grid.mesh, vertexAt(grid.mesh, {2, double(k), 0}),
                                            vertexAt(grid.mesh, {2, double(k + 1), 0})));
        // `nedge` is set to the four edges just pushed.
        line.nedge = 4;
    }
    // The model is freed with its matching release call when the fixture goes out of scope.
    ~GridModel() { topoFreBrepModel(&model); }
};

TEST_F(ViewTest, BrepMapViewColoursNodesLinesAndTheRest) {
    GridModel g;
    const std::vector<double>& facets = g.grid.facets;
    const int nf = static_cast<int>(facets.size() / 9);
    struct Case {
        const char* what;
        bool breakFirstNode;  // the first node's vertex points at an edge away from it
    };
    for (const Case c : {Case{"two nodes", false}, Case{"first node's rotation broken", true}}) {
        SCOPED_TRACE(c.what);
        MeshData mesh;
        // Each case works on a copy, so breaking a vertex in one case leaves the shared grid
        // intact for the next.
        ASSERT_EQ(mesh3CopyMeshData(g.grid.mesh, &mesh), 0);
        if (c.breakFirstNode) {
            const int v = g.model.nodes.entries[1].vrtx;
            // The node's vertex now points at an edge along the top border, away from (2, 0). The
            // red group then loses the polygons around that node.
            mesh.vrtx.list[v].edge =
                edgeJoining(mesh, vertexAt(mesh, {0, 4, 0}), vertexAt(mesh, {1, 4, 0}));
        }
        ASSERT_EQ(poly2WriteBrepMapObjFile(mesh, g.model), 0);
        mesh3FreMeshData(&mesh);
        const ObjFile obj = readObj("brepmap.obj");
        ASSERT_TRUE(obj.ok) << obj.error;
        EXPECT_EQ(obj.mtllibs, std::vector<std::string>{"brep.mtl"});
        ASSERT_EQ(groupNames(obj), (std::vector<std::string>{"segment3", "segment2", "segment1"}));
        EXPECT_EQ(obj.groups[0].material, "color3");
        EXPECT_EQ(obj.groups[1].material, "color2");
        EXPECT_EQ(obj.groups[2].material, "color1");

        // Red: the polygons with a corner at a node whose rotation works.
        std::vector<int> red;
        std::vector<unsigned char> taken(static_cast<size_t>(nf) + 1, 0);
        for (int f = 0; f < nf; f++)
            if ((!c.breakFirstNode && hasCorner(facets, f, 2, 0)) || hasCorner(facets, f, 2, 4)) {
                red.push_back(f + 1);
                taken[f + 1] = 1;
            }
        EXPECT_EQ(sortedLoops(obj, obj.groups[0], g.grid), red);
        // Blue: along the line from (2, 0) upwards, per edge the left polygon (x < 2) first.
        std::vector<int> blue;
        // For each unit edge of the line, bottom to top, the triangle on the x < 2 side is listed
        // before the one on the x > 2 side. Triangles already red are skipped, so with both nodes
        // working, edges k = 0 and k = 3 add no blue polygons.
        for (int k = 0; k < 4; k++)
            for (const bool leftSide : {true, false})
                for (int f = 0; f < nf; f++) {
                    if (taken[f + 1] || !hasCorner(facets, f, 2, k) ||
                        !hasCorner(facets, f, 2, k + 1))
                        continue;
                    // A triangle on the line's edge lies left when its third corner has x = 1.
                    const bool left = hasCorner(facets, f, 1, k) || hasCorner(facets, f, 1, k + 1);
                    if (left != leftSide) continue;
                    blue.push_back(f + 1);
                    taken[f + 1] = 1;
                }
        EXPECT_EQ(groupLoops(obj, obj.groups[1], g.grid), blue);
        // Grey: the rest in loop order.
        std::vector<int> grey;
        // Loop numbers run 1..nf, one per facet, so `taken` is indexed by loop.
        for (int l = 1; l <= nf; l++)
            if (!taken[l]) grey.push_back(l);
        EXPECT_EQ(groupLoops(obj, obj.groups[2], g.grid), grey);
        // An empty line follows each group.
        const std::vector<std::string> tail = linesFromFirstGroup("brepmap.obj");
        // Each of the three groups is followed by exactly one blank line.
        EXPECT_EQ(std::count(tail.begin(), tail.end(), ""), 3);
        EXPECT_EQ(tail.back(), "");
    }
    const std::vector<MtlEntry> mtl = readMtl("brep.mtl");
    ASSERT_EQ(mtl.size(), 3u);
    EXPECT_EQ(mtl[0].name, "color1");
    EXPECT_EQ(mtl[1].name, "color2");
    EXPECT_EQ(mtl[2].name, "color3");
    // Only one channel of each brep colour is pinned; the other channels are left unchecked.
    EXPECT_EQ(mtl[1].kd[2], 1.0);
    EXPECT_EQ(mtl[2].kd[0], 1.0);
    EXPECT_NEAR(mtl[0].kd[1], 0.6, 1e-6);
}

// --- Open failures ---

struct FailCase {
    const char* what;
    const char* blocked;  // name made a folder before the call
    int want;
    const char* obj;  // OBJ file that must exist afterwards (null: none)
    const char* mtl;  // colour file that must not exist afterwards as a file (null: none)
};

TEST_F(ViewTest, UnwritableFilesGiveTheirStatus) {
    NamedMesh s = openStrip(1);
    ASSERT_EQ(s.status, 0);
    const std::vector<int> map{0, 1, 1};
    const std::vector<unsigned char> flags{0, 1};
    std::vector<FragmentClass> fclass(3, FragmentClass{});
    PolygonSet frags = loopFragments(s.mesh);
    const std::vector<int> chartmap{0, 1, 2};
    const std::vector<int> classmap{0, 101, 0};
    // Each entry runs one writer and names the OBJ and colour file it touches. `mtlReported` tells
    // whether a colour-file failure shows in the returned status.
    struct Writer {
        const char* name;
        std::function<int()> run;
        const char* obj;
        const char* mtl;
        bool mtlReported;
    };
    const std::vector<Writer> writers{
        {"segment",
         [&] { return polyWriteSegObjFile(s.mesh, 1, flags.data(), map.data(), "v.obj"); }, "v.obj",
         "quillon.mtl", true},
        {"node",
         [&] {
             // The vertex-flag vector is a temporary that lives until the writer returns.
             return polyWriteSegNodObjFile(s.mesh, 1, flags.data(), map.data(),
                                           std::vector<unsigned char>(8, 0).data());
         },
         "face_region.obj", "quillon.mtl", true},
        {"domain", [&] { return poly2WriteDomainObjFile(s.mesh, 1, map.data(), "v.obj"); }, "v.obj",
         "domain.mtl", true},
        {"pattern",
         [&] {
             std::vector<FragPattern> p(2, FragPattern{});
             return poly2WriteFragPatternObjFile(s.mesh, 1, flags.data(), map.data(), p.data());
         },
         "pattern.obj", "pattern.mtl", true},
        {"brep map",
         [&] {
             // Even a default model must produce an OBJ with at least one group, as checked below.
             BrepModel model;
             return poly2WriteBrepMapObjFile(s.mesh, model);
         },
         "brepmap.obj", "brep.mtl", true},
        {"shape", [&] { return poly2WriteShapeObjFile(s.mesh, 2, frags, fclass.data(), "v.obj"); },
         "v.obj", "shape.mtl", false},
        {"class map",
         [&] { return poly2WriteClassMapObjFile(s.mesh, 2, chartmap.data(), classmap.data()); },
         "classmap.obj", "shape.mtl", false},
    };
    namespace fs = std::filesystem;
    // Several writers share `v.obj` and `shape.mtl`, so both paths are cleared before each run.
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        // The OBJ target is a folder: 3 and no colour file.
        fs::remove_all(w.obj);
        fs::remove_all(w.mtl);
        // With a folder at the OBJ path, the open fails and the writer must return 3. The colour
        // file must not appear, so the OBJ is opened before the colour file.
        fs::create_directory(w.obj);
        EXPECT_EQ(w.run(), 3);
        EXPECT_FALSE(fs::exists(w.mtl));
        fs::remove_all(w.obj);
        // The colour file is a folder: 4 after the OBJ was written (0 for shape and class map).
        fs::create_directory(w.mtl);
        EXPECT_EQ(w.run(), w.mtlReported ? 4 : 0);
        EXPECT_TRUE(fs::is_regular_file(w.obj));
        const ObjFile obj = readObj(w.obj);
        EXPECT_TRUE(obj.ok) << obj.error;
        EXPECT_FALSE(obj.groups.empty());
        fs::remove_all(w.mtl);
        fs::remove_all(w.obj);
    }
    // Blocked on its own, the standalone shape colour writer does report 4.
    std::filesystem::create_directory("shape.mtl");
    EXPECT_EQ(poly2WriteShapeColorFile(), 4);
    srfitFrePolygonSet(&frags);
}

}  // namespace
