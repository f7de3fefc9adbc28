// Base nodes: where regions meet, where the neighbour changes, one per closed chain, and the
// removal where a boundary passes twice.
#include "topology/basenode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/topology/region_maps.h"
#include "topology/chains.h"

namespace {

// Fills the marks with 5 before the call, so any vertex entry the call leaves unwritten stays
// nonzero and shows up as marked; the cube test then checks that every marked entry is exactly 1.
std::vector<unsigned char> genBaseNode(const RegionMapFixture& fx, int* count) {
    std::vector<unsigned char> marks(static_cast<size_t>(fx.mesh().vrtx.num), 5);
    EXPECT_EQ(topoGenBaseNode(fx.mesh(), fx.map.data(), count, marks.data()), 0);
    return marks;
}

// Indices of the nonzero entries, in ascending vertex order.
std::vector<int> marked(const std::vector<unsigned char>& marks) {
    std::vector<int> v;
    for (size_t i = 0; i < marks.size(); i++)
        if (marks[i]) v.push_back(static_cast<int>(i));
    return v;
}

enum class AddStep { kAdd3, kAddNew3, kAddAllEdges };

// Runs the chosen add routine on the marks in place and returns the count it reports; count starts
// at -1 so an unwritten count shows. Only the topo3 variants take the polygon set.
int addBaseNode(AddStep step, const RegionMapFixture& fx, std::vector<unsigned char>* marks) {
    const PolygonSet set = fx.polygonSet();
    int count = -1;
    int status = -1;
    switch (step) {
        case AddStep::kAdd3:
            status = topo3AddBaseNode(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set,
                                      &count, marks->data());
            break;
        case AddStep::kAddNew3:
            status = topo3AddNewBaseNode(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set,
                                         &count, marks->data());
            break;
        case AddStep::kAddAllEdges:
            status = topoAddBaseNode(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), &count,
                                     marks->data());
            break;
    }
    EXPECT_EQ(status, 0);
    return count;
}

// Each add test loops over all three variants, so they must agree on every fixture.
const AddStep kAddSteps[] = {AddStep::kAdd3, AddStep::kAddNew3, AddStep::kAddAllEdges};

// On the cube every corner already sees three regions, so each add variant must find nothing more:
// count 0 and the marks unchanged.
TEST(GenBaseNode, MarksTheCubeCorners) {
    const RegionMapFixture fx = cube4();
    int count = -1;
    const std::vector<unsigned char> marks = genBaseNode(fx, &count);
    EXPECT_EQ(count, 8);
    const std::vector<int> nodes = marked(marks);
    ASSERT_EQ(nodes.size(), 8u);
    for (int v : nodes) {
        EXPECT_EQ(marks[static_cast<size_t>(v)], 1);
        for (double x : positionOf(fx.mesh(), v)) EXPECT_TRUE(x == 0 || x == 4);
    }
    for (AddStep step : kAddSteps) {
        std::vector<unsigned char> added = marks;
        EXPECT_EQ(addBaseNode(step, fx, &added), 0);
        EXPECT_EQ(added, marks);
    }
}

TEST(GenBaseNode, OpenBorderCountsAsARegion) {
    // Two regions meeting the open border: the exterior is the third region there.
    const RegionMapFixture fx = selfTouching();
    int count = -1;
    const std::vector<unsigned char> marks = genBaseNode(fx, &count);
    std::vector<Point3> at;
    for (int v : marked(marks)) at.push_back(positionOf(fx.mesh(), v));
    std::sort(at.begin(), at.end());
    // Sorted positions compare by value; five nodes where the two regions and the exterior meet
    // along the open border.
    EXPECT_EQ(at, (std::vector<Point3>{{0, 2, 0}, {2, 0, 0}, {2, 2, 0}, {2, 4, 0}, {4, 2, 0}}));
    EXPECT_EQ(count, 5);
}

TEST(GenBaseNode, GivesUpOnRingsBeyond256Edges) {
    // A fan of 300 triangles in three alternating regions: the centre's ring is too long; every
    // rim vertex sees two regions and the exterior.
    NamedMesh fanMesh = fan(300);
    ASSERT_EQ(fanMesh.status, 0);
    RegionMapFixture fx;
    fx.nm = std::move(fanMesh);
    // Entry 0 stays 0 and loop l gets 1 + l % 3, so loops 1, 2, 3 get regions 2, 3, 1 and the
    // cycle repeats around the fan.
    fx.map.assign(static_cast<size_t>(fx.mesh().loop.num), 0);
    for (int l = 1; l < fx.mesh().loop.num; l++) fx.map[static_cast<size_t>(l)] = 1 + l % 3;
    int count = -1;
    const std::vector<unsigned char> marks = genBaseNode(fx, &count);
    EXPECT_EQ(count, 300);
    // The centre's entry must be overwritten with 0, not left at the prefill 5, even though its
    // ring is rejected.
    EXPECT_EQ(marks[static_cast<size_t>(vertexAt(fx.mesh(), {0, 0, 0}))], 0);
}

// No vertex of the island plate sees three regions, so the add step must supply one node on the
// outer border and one on the island's boundary.
TEST(AddBaseNode, OneNodePerClosedChainOfTheIslandPlate) {
    const RegionMapFixture fx = island20();
    int count = -1;
    const std::vector<unsigned char> base = genBaseNode(fx, &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(marked(base).empty());
    for (AddStep step : kAddSteps) {
        std::vector<unsigned char> marks = base;
        EXPECT_EQ(addBaseNode(step, fx, &marks), 2);
        const std::vector<int> nodes = marked(marks);
        ASSERT_EQ(nodes.size(), 2u);
        int border = 0, island = 0;
        for (int v : nodes) {
            const Point3 p = positionOf(fx.mesh(), v);
            // A border node has a coordinate of 0 or 20; an island node lies on the closed square
            // [8, 12]² but not in its open interior.
            if (p[0] == 0 || p[0] == 20 || p[1] == 0 || p[1] == 20) border++;
            const bool inSquare = p[0] >= 8 && p[0] <= 12 && p[1] >= 8 && p[1] <= 12;
            const bool inside = p[0] > 8 && p[0] < 12 && p[1] > 8 && p[1] < 12;
            if (inSquare && !inside) island++;
        }
        EXPECT_EQ(border, 1);
        EXPECT_EQ(island, 1);
    }
}

TEST(AddBaseNode, OneNodePerClosedChainOfThePlateWithAHole) {
    const RegionMapFixture fx = plateWithHole();
    int count = -1;
    const std::vector<unsigned char> base = genBaseNode(fx, &count);
    EXPECT_EQ(count, 0);
    for (AddStep step : kAddSteps) {
        std::vector<unsigned char> marks = base;
        EXPECT_EQ(addBaseNode(step, fx, &marks), 4);
        // One on each rim: outer and hole, top and bottom.
        int rims[2][2] = {{0, 0}, {0, 0}};
        for (int v : marked(marks)) {
            const Point3 p = positionOf(fx.mesh(), v);
            const bool hole = p[0] >= 2 && p[0] <= 4 && p[1] >= 2 && p[1] <= 4;
            rims[hole ? 1 : 0][p[2] == 1 ? 1 : 0]++;
        }
        for (auto& row : rims)
            for (int n : row) EXPECT_EQ(n, 1);
    }
}

TEST(AddBaseNode, OnlyFlaggedRegionsAreTreated) {
    RegionMapFixture fx = island20();
    fx.flags[1] = 0;
    for (AddStep step : kAddSteps) {
        // Marks start at zero here, without the base-node pass; clearing region 1's flag leaves a
        // single node added.
        std::vector<unsigned char> marks(static_cast<size_t>(fx.mesh().vrtx.num), 0);
        EXPECT_EQ(addBaseNode(step, fx, &marks), 1);
        ASSERT_EQ(marked(marks).size(), 1u);
    }
}

TEST(EdgeLine, MarksEveryVertexWhereTheNeighbourChanges) {
    // Region 3 beside the island: along the island's boundary the neighbour runs 1, 3, 1.
    RegionMapFixture fx = island20();
    const MeshData& m = fx.mesh();
    for (int l = 1; l < m.loop.num; l++) {
        // Two triangles per unit square, loops numbered from 1: loop l lies in square (l - 1) / 2,
        // e.g. loops 385 and 386 are square 192, at x 12 and y 9.
        const int sq = (l - 1) / 2, x = sq % 20, y = sq / 20;
        if (x == 12 && (y == 9 || y == 10)) fx.map[static_cast<size_t>(l)] = 3;
    }
    // The island's boundary in travel order from (8,8), counter-clockwise.
    std::vector<Point3> ring;
    for (int x = 8; x < 12; x++) ring.push_back({double(x), 8, 0});
    for (int y = 8; y < 12; y++) ring.push_back({12, double(y), 0});
    for (int x = 12; x > 8; x--) ring.push_back({double(x), 12, 0});
    for (int y = 12; y > 8; y--) ring.push_back({8, double(y), 0});
    std::vector<int> fromv, edges;
    for (size_t i = 0; i < ring.size(); i++) {
        fromv.push_back(vertexAt(m, ring[i]));
        // Edge i joins ring[i] to the next ring vertex, wrapping from (9, 8)... back to (8, 8) at
        // the end.
        edges.push_back(edgeJoining(m, fromv.back(), vertexAt(m, ring[(i + 1) % ring.size()])));
    }
    std::vector<unsigned char> marks(static_cast<size_t>(m.vrtx.num), 0);
    // Count starts at 10 and ends at 12: the call adds its marks to the count it is given.
    int count = 10;
    ASSERT_EQ(topoGetEdgeLine(m, fx.map.data(), 2, fromv.data(), static_cast<int>(edges.size()),
                              edges.data(), &count, marks.data()),
              0);
    EXPECT_EQ(count, 12);
    std::vector<Point3> at;
    for (int v : marked(marks)) at.push_back(positionOf(m, v));
    std::sort(at.begin(), at.end());
    // The neighbour changes from 1 to 3 at (12, 9) and back to 1 at (12, 11).
    EXPECT_EQ(at, (std::vector<Point3>{{12, 9, 0}, {12, 11, 0}}));
    // Walked against the region's direction, the region side is the neighbour's: status 2.
    std::reverse(edges.begin(), edges.end());
    std::vector<int> back;
    for (size_t i = 0; i < ring.size(); i++)
        back.push_back(vertexAt(m, ring[(ring.size() - i) % ring.size()]));
    EXPECT_EQ(topoGetEdgeLine(m, fx.map.data(), 2, back.data(), static_cast<int>(edges.size()),
                              edges.data(), &count, marks.data()),
              2);
    // The count is left at 12 by the call that returns status 2.
    EXPECT_EQ(count, 12);
    // An edge that does not touch its from-vertex: status 1.
    std::vector<int> wrong = fromv;
    // Vertex 0 becomes ring[5], (12, 9), which the first edge from (8, 8) to (9, 8) does not
    // touch.
    std::swap(wrong[0], wrong[5]);
    EXPECT_EQ(topoGetEdgeLine(m, fx.map.data(), 2, wrong.data(), static_cast<int>(edges.size()),
                              edges.data(), &count, marks.data()),
              1);
}

TEST(DelMultiBaseNode, ClearsTheVertexWhereARegionTouchesItself) {
    const RegionMapFixture fx = selfTouching();
    int count = -1;
    std::vector<unsigned char> marks = genBaseNode(fx, &count);
    const int centre = vertexAt(fx.mesh(), selfTouchingCentre());
    ASSERT_EQ(marks[static_cast<size_t>(centre)], 1);
    // Region 1's boundary passes the centre twice: four of its boundary edges touch it.
    int touching = 0;
    {
        const std::vector<int> polys = fx.polygons(1);
        // Sized by the mesh's edge count, which bounds the region's boundary edges.
        std::vector<int> list(static_cast<size_t>(fx.mesh().edge.num));
        int m = 0;
        topo3GetBoundEdge(fx.mesh(), 1, static_cast<int>(polys.size()), polys.data(), fx.map.data(),
                          &m, list.data());
        for (int i = 0; i < m; i++) {
            const MeshEdge& g =
                fx.mesh().edge.list[static_cast<size_t>(list[static_cast<size_t>(i)])];
            // A boundary passing the centre once touches it with two edge ends; four means two
            // passes.
            touching += (g.start == centre) + (g.end == centre);
        }
    }
    EXPECT_EQ(touching, 4);
    const PolygonSet set = fx.polygonSet();
    count = -1;
    ASSERT_EQ(topo3DelMultiBaseNode(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set,
                                    &count, marks.data()),
              0);
    EXPECT_EQ(marks[static_cast<size_t>(centre)], 0);
    // Four of the five nodes from the base-node pass remain.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(marked(marks).size(), 4u);
    // Nothing more to remove: the count is not written.
    count = -1;
    topo3DelMultiBaseNode(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set, &count,
                          marks.data());
    // With no node to remove the count keeps its -1 and the marks keep their four nodes.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(marked(marks).size(), 4u);
}

}  // namespace
