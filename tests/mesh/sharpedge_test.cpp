// Sharp edges by the dihedral angle with the removal of small blocks, and the block builders.
#include "mesh/sharpedge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

// srfitTraceSharpEdges writes its count lines under this trace number, and traceSharp switches on
// only this one.
constexpr int kTraceSharp = 29101;

// Holds the result of one traced run; a -1 stays where the run or the log gave no value. numblock
// is the block count before small blocks merge away and numblock2 the count after, as
// SmallBlocksLoseTheirCrease shows.
struct SharpRun {
    int status = -1;
    std::vector<unsigned char> sharp;
    int numsharp = -1, numblock = -1, numblock2 = -1;
};

// Runs srfitTraceSharpEdges with its trace lines switched on and reads the three counts back.
SharpRun traceSharp(const MeshData& mesh, double angle) {
    TempDir dir;
    openTraceLog(dir.file("sharp.log"), {kTraceSharp});
    SharpRun r;
    // Every byte starts at 7, so an edge the routine leaves unwritten shows up as a value above 1.
    r.sharp.assign(static_cast<size_t>(mesh.edge.num), 7);
    r.status = srfitTraceSharpEdges(mesh, angle, r.sharp.data());
    // Tracing is switched off before the log file is read back.
    traceReset();
    const std::string log = readFile(dir.file("sharp.log"));
    // Each count is the value that follows its label on a srfitTraceSharpEdges trace line.
    r.numsharp = tracedInt(log, "srfitTraceSharpEdges", "numsharp=");
    r.numblock = tracedInt(log, "srfitTraceSharpEdges", "numblock=");
    r.numblock2 = tracedInt(log, "srfitTraceSharpEdges", "numblock2=");
    return r;
}

bool near(double a, double b) {
    return std::fabs(a - b) < 1e-9;
}

// The edges of the [0,3]^3 cube mesh that lie along one of the cube's twelve edges: both ends
// share two coordinates, each 0 or 3.
std::vector<int> cubeEdgeEdges(const MeshData& m) {
    std::vector<int> out;
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        const MeshVrtx& a = m.vrtx.list[g.start];
        const MeshVrtx& b = m.vrtx.list[g.end];
        const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
        int onRim = 0;
        for (int k = 0; k < 3; k++)
            if (near(pa[k], pb[k]) && (near(pa[k], 0) || near(pa[k], 3))) onRim++;
        if (onRim >= 2) out.push_back(e);
    }
    return out;
}

TEST(SharpEdges, CubeOfThreeByThreeFacesHasThirtySixSharpEdgesAndSixBlocks) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    // Six faces of nine squares, two triangles each, give 108 loops, plus loop 0. In the same way,
    // twoComponents' five facets give six loops.
    ASSERT_EQ(c.mesh.loop.num, 109);
    const SharpRun r = traceSharp(c.mesh, 30.0);
    ASSERT_EQ(r.status, 0);
    const std::vector<int> want = cubeEdgeEdges(c.mesh);
    // The cube has twelve edges of three segments each.
    EXPECT_EQ(want.size(), 36u);
    EXPECT_EQ(markedEdges(c.mesh, r.sharp.data()), want);
    for (unsigned char b : r.sharp) EXPECT_LE(b, 1);
    EXPECT_EQ(r.numsharp, 36);
    // Each face holds 18 triangles, at least the 8 a block needs to keep its creases, so no block
    // merges and the count stays 6.
    EXPECT_EQ(r.numblock, 6);
    EXPECT_EQ(r.numblock2, 6);
}

TEST(SharpEdges, BentPlateHasOneSharpLine) {
    NamedMesh p = bentPlate(3, 2, 60.0);
    ASSERT_EQ(p.status, 0);
    const SharpRun r = traceSharp(p.mesh, 30.0);
    ASSERT_EQ(r.status, 0);
    const std::vector<int> line =
        edgesWhere(p.mesh, [](double x, double, double) { return near(x, 0); });
    // The bend line at x = 0 holds two mesh edges, and only those are marked.
    EXPECT_EQ(line.size(), 2u);
    EXPECT_EQ(markedEdges(p.mesh, r.sharp.data()), line);
    EXPECT_EQ(r.numblock, 2);
    EXPECT_EQ(r.numblock2, 2);
}

TEST(SharpEdges, CylinderWithFlatCapsIsCutAtBothRims) {
    const int around = 16;
    // Neighbouring side facets of a 16-sided cylinder turn by 360/16 = 22.5 degrees, under the
    // 30-degree limit. Only the 90-degree rims are sharp, giving three blocks: the side and two
    // caps.
    NamedMesh c = buildNamed(makeCylinder(1.0, 2.0, around, 2).corners);
    ASSERT_EQ(c.status, 0);
    const SharpRun r = traceSharp(c.mesh, 30.0);
    ASSERT_EQ(r.status, 0);
    const std::vector<int> rims = edgesWhere(c.mesh, [](double x, double y, double z) {
        return near(x * x + y * y, 1) && (near(z, 0) || near(z, 2));
    });
    EXPECT_EQ(rims.size(), 2u * around);
    EXPECT_EQ(markedEdges(c.mesh, r.sharp.data()), rims);
    EXPECT_EQ(r.numsharp, 2 * around);
    EXPECT_EQ(r.numblock, 3);
    EXPECT_EQ(r.numblock2, 3);
}

// A strip of ten squares folded once: the flat part holds 6, 7 or 8 triangles. Blocks below 8
// polygons lose the crease towards their neighbour; a block of exactly 8 keeps it; a fold of
// almost 180 degrees is no crease at all.
TEST(SharpEdges, SmallBlocksLoseTheirCrease) {
    struct Case {
        const char* what;
        int k;
        bool diagonal;
        double angle;
        int numsharp, numblock, numblock2, flagged;
    };
    for (const Case& c : std::vector<Case>{
             {"6 polygons merge", 3, false, 60.0, 1, 2, 1, 0},
             {"7 polygons merge", 3, true, 60.0, 1, 2, 1, 0},
             {"8 polygons stay", 4, false, 60.0, 1, 2, 2, 1},
             {"folded back", 5, false, 179.0, 0, 1, 1, 0},
         }) {
        NamedMesh s = foldedStrip(10, c.k, c.diagonal, c.angle);
        ASSERT_EQ(s.status, 0) << c.what;
        const SharpRun r = traceSharp(s.mesh, 30.0);
        ASSERT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.numsharp, c.numsharp) << c.what;
        EXPECT_EQ(r.numblock, c.numblock) << c.what;
        EXPECT_EQ(r.numblock2, c.numblock2) << c.what;
        // flagged counts the marks left after merging, while numsharp counts the creases found
        // before it. A merged block of 6 or 7 polygons has numsharp 1 but flagged 0.
        EXPECT_EQ(static_cast<int>(markedEdges(s.mesh, r.sharp.data()).size()), c.flagged)
            << c.what;
    }
}

// Blocks of 18, 6 and 16 triangles: the middle one shares one edge with each neighbour and joins
// the lower-numbered one, keeping the crease towards the other.
TEST(SharpEdges, EqualTalliesGoToTheLowestNumberedBlock) {
    NamedMesh s = zigzagStrip(20, {{9, 60.0}, {12, 60.0}});
    ASSERT_EQ(s.status, 0);
    const SharpRun r = traceSharp(s.mesh, 30.0);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.numsharp, 2);
    EXPECT_EQ(r.numblock, 3);
    // Only the 6-triangle middle block is under 8 polygons. It merges, so 3 blocks become 2 and
    // one of the two creases loses its mark.
    EXPECT_EQ(r.numblock2, 2);
    const std::vector<int> kept = markedEdges(s.mesh, r.sharp.data());
    ASSERT_EQ(kept.size(), 1u);
    const MeshEdge& g = s.mesh.edge.list[kept[0]];
    // The kept crease is the one at the second bend, 3 units along the turned part.
    const double x12 = 9 + 3 * std::cos(std::acos(-1.0) / 3);
    EXPECT_NEAR(s.mesh.vrtx.list[g.start].x, x12, 1e-9);
    EXPECT_NEAR(s.mesh.vrtx.list[g.end].x, x12, 1e-9);
}

TEST(SharpEdges, SmallComponentWithoutNeighbourKeepsItsEdges) {
    Soup soup = makeBox(0, 0, 0, 3, 3, 3, 3);
    // A lone triangle far from the box adds a seventh block of one polygon. With no neighbour to
    // join, it stays, so numblock2 is still 7 and the box keeps its 36 marks.
    appendSoup(&soup, Soup{{10, 10, 10, 11, 10, 10, 10, 11, 10}});
    NamedMesh m = buildNamed(soup.corners);
    ASSERT_EQ(m.status, 0);
    const SharpRun r = traceSharp(m.mesh, 30.0);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.numblock, 7);
    EXPECT_EQ(r.numblock2, 7);
    EXPECT_EQ(r.numsharp, 36);
    EXPECT_EQ(markedEdges(m.mesh, r.sharp.data()), cubeEdgeEdges(m.mesh));
}

// A tetrahedron facet, a separate triangle, then the other three tetrahedron facets: loops 1, 3,
// 4, 5 form one set and loop 2 the other.
NamedMesh twoComponents() {
    const double t[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    auto facet = [&](int a, int b, int c, std::vector<double>* f) {
        for (int v : {a, b, c}) f->insert(f->end(), t[v], t[v] + 3);
    };
    std::vector<double> f;
    facet(0, 2, 1, &f);
    f.insert(f.end(), {5, 5, 5, 6, 5, 5, 5, 6, 5});
    facet(0, 1, 3, &f);
    facet(0, 3, 2, &f);
    facet(1, 2, 3, &f);
    return buildNamed(f);
}

TEST(GenBlock, BlocksAreNumberedByTheirLowestLoopWithinTheCapacity) {
    NamedMesh m = twoComponents();
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m.mesh.loop.num, 6);
    // With no edge marked, the blocks are the connected sets of loops.
    const std::vector<unsigned char> marks(static_cast<size_t>(m.mesh.edge.num), 0);
    const std::vector<int> imarks(static_cast<size_t>(m.mesh.edge.num), 0);
    // The array is filled with 9, so the expected {0, 1, 1} shows that every entry was written.
    std::vector<unsigned char> flags(3, 9);
    std::vector<int> map(6, -1);
    int count = -1;
    EXPECT_EQ(srfitGenBlock(m.mesh, marks.data(), 3, &count, flags.data(), map.data()), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
    // Loop 0 maps to 0. The tetrahedron's loops 1, 3, 4 and 5 form block 1 because loop 1 is their
    // lowest, and loop 2 forms block 2.
    EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 1, 1, 1}));

    std::fill(map.begin(), map.end(), -1);
    count = -1;
    EXPECT_EQ(srfitGenBlock2(m.mesh, imarks.data(), 3, &count, flags.data(), map.data()), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 1, 1, 1}));

    count = -1;
    // Capacity 2 leaves no room for block 2. The call returns 1 and reports count 0, block 1 stays
    // assigned, and loop 2 is left at 0.
    EXPECT_EQ(srfitGenBlock(m.mesh, marks.data(), 2, &count, flags.data(), map.data()), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(map, (std::vector<int>{0, 1, 0, 1, 1, 1}));  // the first block stays made
    EXPECT_EQ(flags[1], 1);
}

TEST(GenBlock, MarksOfEitherWidthSeparateBlocks) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const std::vector<int> rim = cubeEdgeEdges(c.mesh);
    std::vector<unsigned char> marks(static_cast<size_t>(c.mesh.edge.num), 0);
    std::vector<int> imarks(static_cast<size_t>(c.mesh.edge.num), 0);
    for (int e : rim) {
        marks[e] = 1;
        // The int marks use 0x1000 rather than 1, and the test requires them to cut blocks exactly
        // where the byte mark 1 does.
        imarks[e] = 0x1000;
    }
    const int n = c.mesh.loop.num;
    std::vector<unsigned char> f1(n), f2(n);
    std::vector<int> m1(n), m2(n);
    int c1 = -1, c2 = -1;
    ASSERT_EQ(srfitGenBlock(c.mesh, marks.data(), n, &c1, f1.data(), m1.data()), 0);
    ASSERT_EQ(srfitGenBlock2(c.mesh, imarks.data(), n, &c2, f2.data(), m2.data()), 0);
    EXPECT_EQ(c1, 6);
    EXPECT_EQ(c2, 6);
    EXPECT_EQ(m1, m2);
    // Each block is one face of the cube.
    const std::vector<int> face = boxFaceMap(c.mesh);
    // The check runs pairwise over loops 1 to n-1: two loops share a block exactly when they lie
    // on the same cube face.
    for (int l = 1; l < n; l++)
        for (int q = 1; q < n; q++) EXPECT_EQ(face[l] == face[q], m1[l] == m1[q]);
}

TEST(GenBlock, PolygonThatCannotBeWalkedStopsTheBlocks) {
    int big = 0;
    NamedMesh f = fanWithBigPolygon(20, 18, &big);
    ASSERT_EQ(f.status, 0);
    std::vector<unsigned char> marks(static_cast<size_t>(f.mesh.edge.num), 0);
    std::vector<unsigned char> flags(4);
    std::vector<int> map(4);
    int count = -1;
    // On this mesh srfitGenBlock returns 3 with count 0, and srfitTraceSharpEdges returns the same
    // 3.
    EXPECT_EQ(srfitGenBlock(f.mesh, marks.data(), 4, &count, flags.data(), map.data()), 3);
    EXPECT_EQ(count, 0);
    std::vector<unsigned char> sharp(static_cast<size_t>(f.mesh.edge.num));
    EXPECT_EQ(srfitTraceSharpEdges(f.mesh, 30.0, sharp.data()), 3);
}

}  // namespace
