// Allocation, deep copy and release of the mesh record.
#include <gtest/gtest.h>

#include "mesh/mesh.h"

namespace {

// Release must clear every count and capacity, empty every list and zero the three head words.
void expectReleased(const MeshData& m) {
    EXPECT_EQ(m.loop.size + m.loop.num + m.loop.limit, 0);
    EXPECT_EQ(m.edge.size + m.edge.num + m.edge.limit, 0);
    EXPECT_EQ(m.vrtx.size + m.vrtx.num + m.vrtx.limit, 0);
    EXPECT_EQ(m.bound.size + m.bound.num + m.bound.limit, 0);
    EXPECT_TRUE(m.loop.list.empty() && m.edge.list.empty() && m.vrtx.list.empty());
    EXPECT_TRUE(m.tab.empty() && m.bound.list.empty());
    EXPECT_EQ(m.tabnum, 0);
    // The bitwise OR is zero only when all three are zero.
    EXPECT_EQ(m.head[0] | m.head[1] | m.head[2], 0);
}

}  // namespace

// The capacities are 16 times the requested sizes here: 4 gives 64, 5 gives 80 and 6 gives 96, and
// a bound size of 3 gives 48.
TEST(MeshData, AllocationSizesAndZeroesEveryTable) {
    MeshData m;
    ASSERT_EQ(mesh3AlcMeshData(4, 5, 6, 0, &m), 0);
    EXPECT_EQ(m.loop.size, 4);
    EXPECT_EQ(m.edge.size, 5);
    EXPECT_EQ(m.vrtx.size, 6);
    EXPECT_EQ(m.loop.limit, 64);
    EXPECT_EQ(m.edge.limit, 80);
    EXPECT_EQ(m.vrtx.limit, 96);
    EXPECT_EQ(m.loop.num + m.edge.num + m.vrtx.num, 0);
    ASSERT_EQ(m.edge.list.size(), 5u);
    for (const MeshEdge& e : m.edge.list)
        EXPECT_EQ(e.flag | e.loopA | e.loopB | e.start | e.end | e.nextA | e.nextB, 0);
    for (const MeshVrtx& v : m.vrtx.list) EXPECT_EQ(v.x + v.y + v.z, 0.0);
    // No bound capacity: the reserved tables stay empty.
    EXPECT_TRUE(m.tab.empty());
    EXPECT_TRUE(m.bound.list.empty());
    EXPECT_EQ(m.bound.size, 0);
    EXPECT_EQ(m.tabnum, 0);
    mesh3FreMeshData(&m);

    // A nonzero bound size also allocates the 256-entry tab.
    ASSERT_EQ(mesh3AlcMeshData(1, 0, 0, 3, &m), 0);
    EXPECT_EQ(m.tab.size(), 256u);
    EXPECT_EQ(m.bound.size, 3);
    EXPECT_EQ(m.bound.limit, 48);
    EXPECT_EQ(m.bound.list.size(), 3u);
    mesh3FreMeshData(&m);
}

TEST(MeshData, AllocationFailureNamesTheTable) {
    const struct {
        int loops, edges, verts, status;
    } cases[] = {{-1, 1, 1, 1}, {1, -1, 1, 2}, {1, 1, -1, 3}};
    for (const auto& c : cases) {
        MeshData m;
        EXPECT_EQ(mesh3AlcMeshData(c.loops, c.edges, c.verts, 0, &m), c.status);
        EXPECT_EQ(mesh3FreMeshData(&m), 0);
        expectReleased(m);
    }
}

// The copy's sizes are the source's counts (2, 3, 3), not its capacities (10, 20, 30), and the
// bound tables are not copied.
TEST(MeshData, CopyHasCapacitiesEqualToTheCounts) {
    MeshData src;
    ASSERT_EQ(mesh3AlcMeshData(10, 20, 30, 0, &src), 0);
    src.loop.num = 2;
    src.edge.num = 3;
    src.vrtx.num = 3;
    src.loop.list[1] = MeshLoop{1, 2};
    src.edge.list[2] = MeshEdge{1, 1, 0, 2, 0, 0, 1};
    src.vrtx.list[2] = MeshVrtx{1, 1, 1.5, -2.5, 3.5};
    src.head[1] = 7;
    MeshData dst;
    ASSERT_EQ(mesh3CopyMeshData(src, &dst), 0);
    EXPECT_EQ(dst.loop.size, 2);
    EXPECT_EQ(dst.edge.size, 3);
    EXPECT_EQ(dst.vrtx.size, 3);
    EXPECT_EQ(dst.loop.num, 2);
    EXPECT_EQ(dst.edge.num, 3);
    EXPECT_EQ(dst.vrtx.num, 3);
    EXPECT_EQ(dst.loop.list[1].edge, 2);
    EXPECT_EQ(dst.edge.list[2].loopA, 1);
    EXPECT_EQ(dst.edge.list[2].nextB, 1);
    EXPECT_EQ(dst.vrtx.list[2].y, -2.5);
    EXPECT_EQ(dst.head[1], 7);
    EXPECT_TRUE(dst.tab.empty());
    EXPECT_TRUE(dst.bound.list.empty());
    // A deep copy: changing the source leaves the copy alone.
    src.vrtx.list[2].y = 9;
    EXPECT_EQ(dst.vrtx.list[2].y, -2.5);
    mesh3FreMeshData(&src);
    mesh3FreMeshData(&dst);
}

// Release must work on a zeroed record and on one already released, and the record can then be
// allocated again.
TEST(MeshData, ReleasingTwiceOrReleasingAZeroedRecordIsHarmless) {
    MeshData zero;
    EXPECT_EQ(mesh3FreMeshData(&zero), 0);
    expectReleased(zero);
    MeshData m;
    ASSERT_EQ(mesh3AlcMeshData(3, 3, 3, 2, &m), 0);
    m.head[0] = 5;
    EXPECT_EQ(mesh3FreMeshData(&m), 0);
    expectReleased(m);
    EXPECT_EQ(mesh3FreMeshData(&m), 0);
    expectReleased(m);
    // A released record can be allocated anew.
    EXPECT_EQ(mesh3AlcMeshData(2, 2, 2, 0, &m), 0);
    EXPECT_EQ(m.loop.size, 2);
    mesh3FreMeshData(&m);
}

// Live vertices span 4 in x, 2 in y and 1.5 in z. With vertex 0 dead they span 3, 1.5 and 1.5.
// With no live vertex, or after release, the extent is 0.
TEST(MeshData, ExtentIsTheLargestSideOverLiveVertices) {
    MeshData m;
    ASSERT_EQ(mesh3AlcMeshData(1, 1, 4, 0, &m), 0);
    m.vrtx.num = 4;
    const double p[4][3] = {{-1, 2, 0}, {3, 2.5, 1}, {0, 4, -0.5}, {100, -100, 100}};
    for (int v = 0; v < 4; v++) {
        MeshVrtx& x = m.vrtx.list[static_cast<size_t>(v)];
        x.flag = v < 3 ? 1 : 0;  // the last vertex is dead and counts for nothing
        x.x = p[v][0];
        x.y = p[v][1];
        x.z = p[v][2];
    }
    EXPECT_DOUBLE_EQ(mesh3CalcExtent(m), 4.0);  // x from -1 to 3
    m.vrtx.list[0].flag = 0;
    EXPECT_DOUBLE_EQ(mesh3CalcExtent(m), 3.0);  // x from 0 to 3
    for (MeshVrtx& x : m.vrtx.list) x.flag = 0;
    EXPECT_EQ(mesh3CalcExtent(m), 0.0);
    mesh3FreMeshData(&m);
    EXPECT_EQ(mesh3CalcExtent(m), 0.0);
}
