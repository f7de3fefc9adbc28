// Boundary edges, edge chains and the nodes of one region.
#include "topology/chains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "tests/topology/region_maps.h"

namespace {

std::vector<int> boundEdges(const RegionMapFixture& fx, int r) {
    const std::vector<int> polys = fx.polygons(r);
    std::vector<int> list(static_cast<size_t>(fx.mesh().edge.num), -1);
    int m = -1;
    EXPECT_EQ(topo3GetBoundEdge(fx.mesh(), r, static_cast<int>(polys.size()), polys.data(),
                                fx.map.data(), &m, list.data()),
              0);
    list.resize(static_cast<size_t>(std::max(m, 0)));
    return list;
}

struct Chain {
    int status = -1;
    std::vector<int> from, succ;
};

Chain chain(const RegionMapFixture& fx, int r, const std::vector<int>& list, bool byNeighbour) {
    Chain c;
    c.from.assign(static_cast<size_t>(fx.mesh().edge.num), 99);
    c.succ.assign(static_cast<size_t>(fx.mesh().edge.num), 99);
    auto fn = byNeighbour ? topo3SetEdgeChain : topo2SetEdgeChain;
    c.status = fn(fx.mesh(), fx.map.data(), r, static_cast<int>(list.size()), list.data(),
                  c.from.data(), c.succ.data());
    return c;
}

int regionOf(const RegionMapFixture& fx, int loop) {
    return fx.map[static_cast<size_t>(loop)];
}

int edgeAt(const MeshData& m, const Point3& a, const Point3& b) {
    return edgeJoining(m, vertexAt(m, a), vertexAt(m, b));
}

TEST(RegionMapFixtures, BuildAsDescribed) {
    struct Case {
        RegionMapFixture fx;
        int facets;
        bool closed;
    };
    const Case cases[] = {{cube4(), 192, true},
                          {island20(), 800, false},
                          {plateWithHole(), 2 * 32 * 2 + 2 * (24 + 8), true},
                          {selfTouching(), 32, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.fx.nm.status, 0);
        ASSERT_EQ(c.fx.mesh().loop.num, c.facets + 1);
        bool touchesExterior = false;
        for (int e = 0; e < c.fx.mesh().edge.num; e++) {
            const MeshEdge& g = c.fx.mesh().edge.list[static_cast<size_t>(e)];
            EXPECT_EQ(g.flag, 1);
            touchesExterior = touchesExterior || g.loopA == 0 || g.loopB == 0;
        }
        EXPECT_EQ(touchesExterior, !c.closed);
    }
}

TEST(BoundEdge, ListsTheEdgesBetweenTheRegionAndOthers) {
    struct Case {
        RegionMapFixture fx;
        int region;
        int count;
    };
    const Case cases[] = {{cube4(), 1, 16},         {cube4(), 4, 16},
                          {island20(), 2, 16},      {island20(), 1, 96},
                          {plateWithHole(), 4, 16}, {plateWithHole(), 1, 32},
                          {selfTouching(), 1, 16},  {island20(), 7, 0}};
    for (const Case& c : cases) {
        const std::vector<int> list = boundEdges(c.fx, c.region);
        EXPECT_EQ(static_cast<int>(list.size()), c.count) << c.region;
        EXPECT_EQ(std::set<int>(list.begin(), list.end()).size(), list.size());
        for (int e : list) {
            const MeshEdge& g = c.fx.mesh().edge.list[static_cast<size_t>(e)];
            const int a = regionOf(c.fx, g.loopA), b = regionOf(c.fx, g.loopB);
            EXPECT_NE(a, b);
            EXPECT_TRUE(a == c.region || b == c.region);
        }
        // The polygon-set form finds the same edges in the same order.
        const PolygonSet set = c.fx.polygonSet();
        std::vector<int> list2(static_cast<size_t>(c.fx.mesh().edge.num), -1);
        int m2 = -1;
        EXPECT_EQ(topo2GetBoundEdge(c.fx.mesh(), c.fx.map.data(), set, c.region, &m2, list2.data()),
                  0);
        ASSERT_EQ(m2, c.count);
        // The set lists a region's polygons in its own order; compare as sets.
        EXPECT_EQ(std::set<int>(list2.begin(), list2.begin() + m2),
                  std::set<int>(list.begin(), list.end()));
    }
}

// Following the successors from each listed edge comes back to it after as many edges as its
// closed chain has; every edge travels with the region on its left side.
void expectClosedChains(const RegionMapFixture& fx, int r, const std::vector<int>& list,
                        const Chain& c, std::multiset<int> lengths) {
    ASSERT_EQ(c.status, 0);
    std::set<int> seen;
    std::multiset<int> found;
    for (int e : list) {
        ASSERT_GE(c.succ[static_cast<size_t>(e)], 0);
        const MeshEdge& g = fx.mesh().edge.list[static_cast<size_t>(e)];
        const int side = c.from[static_cast<size_t>(e)] == g.start ? g.loopA : g.loopB;
        EXPECT_EQ(regionOf(fx, side), r);
        if (seen.count(e)) continue;
        int n = 0, f = e;
        do {
            // The successor leaves the vertex where this edge arrives.
            const int s = c.succ[static_cast<size_t>(f)];
            EXPECT_EQ(walkEdges(fx.mesh(), c.from[static_cast<size_t>(f)], &f, 1),
                      c.from[static_cast<size_t>(s)]);
            seen.insert(f);
            f = s;
            n++;
        } while (f != e && n <= static_cast<int>(list.size()));
        found.insert(n);
    }
    EXPECT_EQ(found, lengths);
    // Edges not listed have no from-vertex and no successor.
    for (int e = 0; e < fx.mesh().edge.num; e++) {
        if (std::find(list.begin(), list.end(), e) != list.end()) continue;
        EXPECT_EQ(c.from[static_cast<size_t>(e)], -1);
        EXPECT_EQ(c.succ[static_cast<size_t>(e)], -1);
    }
}

TEST(EdgeChain, ClosesEveryBoundaryChainOfTheRegion) {
    const RegionMapFixture island = island20(), plate = plateWithHole();
    for (bool byNeighbour : {false, true}) {
        const std::vector<int> outer = boundEdges(island, 1);
        expectClosedChains(island, 1, outer, chain(island, 1, outer, byNeighbour), {16, 80});
        const std::vector<int> inner = boundEdges(island, 2);
        expectClosedChains(island, 2, inner, chain(island, 2, inner, byNeighbour), {16});
        const std::vector<int> wall = boundEdges(plate, 4);
        expectClosedChains(plate, 4, wall, chain(plate, 4, wall, byNeighbour), {8, 8});
    }
}

TEST(EdgeChain, EdgeZeroIsAValidSuccessor) {
    const RegionMapFixture fx = island20();
    const std::vector<int> list = boundEdges(fx, 1);
    ASSERT_NE(std::find(list.begin(), list.end(), 0), list.end());
    const Chain c = chain(fx, 1, list, false);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(std::count(c.succ.begin(), c.succ.end(), 0), 1);
}

TEST(EdgeChain, AMissingEdgeLeavesNoSuccessorRatherThanEdgeZero) {
    const RegionMapFixture fx = island20();
    std::vector<int> list = boundEdges(fx, 2);
    const int dropped = list[5];
    list.erase(list.begin() + 5);
    // The plain chain checks that the successors form a permutation: the edge after the gap has
    // no predecessor.
    EXPECT_EQ(chain(fx, 2, list, false).status, 4);
    // The neighbour chain checks nothing: the edge before the gap has no successor.
    const Chain c = chain(fx, 2, list, true);
    EXPECT_EQ(c.status, 0);
    int gapFrom = -1, gapTo = -1;
    ASSERT_TRUE(topoOrientEdge(fx.mesh(), fx.map.data(), 2, dropped, &gapFrom, &gapTo));
    for (int e : list) {
        const bool arrivesAtGap =
            walkEdges(fx.mesh(), c.from[static_cast<size_t>(e)], &e, 1) == gapFrom;
        EXPECT_EQ(c.succ[static_cast<size_t>(e)] < 0, arrivesAtGap) << e;
    }
    EXPECT_EQ(c.succ[static_cast<size_t>(dropped)], -1);
}

TEST(EdgeChain, EdgesOutsideTheTableAreLeftOut) {
    const RegionMapFixture fx = island20();
    std::vector<int> list = boundEdges(fx, 2);
    const std::vector<int> good = list;
    list.insert(list.begin() + 3, -3);
    list.push_back(fx.mesh().edge.num + 5);
    for (bool byNeighbour : {false, true}) {
        const Chain c = chain(fx, 2, list, byNeighbour);
        expectClosedChains(fx, 2, good, c, {16});
    }
}

TEST(EdgeChain, SelfTouchingRegionPairsByNeighbour) {
    const RegionMapFixture fx = selfTouching();
    const MeshData& m = fx.mesh();
    const std::vector<int> list = boundEdges(fx, 1);
    const Chain c = chain(fx, 1, list, true);
    ASSERT_EQ(c.status, 0);
    // Arriving at the centre along x = 2 from below (neighbour 2), leaving along y = 2 to the
    // right (neighbour 2); arriving along x = 2 from above (neighbour 3), leaving to the left.
    const int fromBelow = edgeAt(m, {2, 1, 0}, {2, 2, 0});
    const int toRight = edgeAt(m, {2, 2, 0}, {3, 2, 0});
    const int fromAbove = edgeAt(m, {2, 3, 0}, {2, 2, 0});
    const int toLeft = edgeAt(m, {2, 2, 0}, {1, 2, 0});
    ASSERT_GE(std::min({fromBelow, toRight, fromAbove, toLeft}), 0);
    const int centre = vertexAt(m, selfTouchingCentre());
    EXPECT_EQ(c.from[static_cast<size_t>(toRight)], centre);
    EXPECT_EQ(c.from[static_cast<size_t>(toLeft)], centre);
    EXPECT_EQ(c.succ[static_cast<size_t>(fromBelow)], toRight);
    EXPECT_EQ(c.succ[static_cast<size_t>(fromAbove)], toLeft);
    // The plain chain resolves the branch too, as a permutation.
    EXPECT_EQ(chain(fx, 1, list, false).status, 0);
}

TEST(EdgeChain, SelfTouchingAmongThreeNeighboursStillCloses) {
    // At the centre the lower left part of region 1 arrives with neighbour 2 and leaves with 3,
    // the upper right part arrives with 3 and leaves with 4. The plain chain closes each part
    // (8 and 9 edges); by neighbour the arrival with 3 crosses to the lower left part, and the
    // arrival with 2, whose neighbour no edge leaving the centre has, takes the edge left over:
    // one chain through the centre twice, every boundary edge with a successor.
    const RegionMapFixture fx = selfTouchingThree();
    ASSERT_EQ(fx.nm.status, 0);
    const std::vector<int> list = boundEdges(fx, 1);
    ASSERT_EQ(list.size(), 17u);
    expectClosedChains(fx, 1, list, chain(fx, 1, list, false), {8, 9});
    const Chain c = chain(fx, 1, list, true);
    expectClosedChains(fx, 1, list, c, {17});
    const MeshData& m = fx.mesh();
    const int fromBelow = edgeAt(m, {2, 1, 0}, {2, 2, 0});  // neighbour 2
    const int toUp = edgeAt(m, {2, 2, 0}, {3, 3, 0});       // neighbour 4
    const int fromAbove = edgeAt(m, {2, 3, 0}, {2, 2, 0});  // neighbour 3
    const int toLeft = edgeAt(m, {2, 2, 0}, {1, 2, 0});     // neighbour 3
    ASSERT_GE(std::min({fromBelow, toUp, fromAbove, toLeft}), 0);
    EXPECT_EQ(c.succ[static_cast<size_t>(fromAbove)], toLeft);
    EXPECT_EQ(c.succ[static_cast<size_t>(fromBelow)], toUp);
}

TEST(EdgeChain, AllEdgesFormMarksTheRegionsBoundary) {
    const RegionMapFixture fx = island20();
    const MeshData& m = fx.mesh();
    std::vector<unsigned char> vmarks(static_cast<size_t>(m.vrtx.num), 9),
        emarks(static_cast<size_t>(m.edge.num), 9);
    std::vector<int> from(static_cast<size_t>(m.edge.num)), succ(static_cast<size_t>(m.edge.num));
    ASSERT_EQ(topoSetEdgeChain(m, fx.map.data(), 2, vmarks.data(), emarks.data(), from.data(),
                               succ.data()),
              0);
    const std::vector<int> list = boundEdges(fx, 2);
    EXPECT_EQ(std::count(emarks.begin(), emarks.end(), 1), 16);
    EXPECT_EQ(std::count(vmarks.begin(), vmarks.end(), 1), 16);
    for (int e : list) EXPECT_EQ(emarks[static_cast<size_t>(e)], 1);
    Chain c{0, from, succ};
    expectClosedChains(fx, 2, list, c, {16});
}

TEST(RegionNode, MarksTheVerticesWhereThreeRegionsMeet) {
    const RegionMapFixture fx = cube4();
    const MeshData& m = fx.mesh();
    for (int r = 1; r <= 6; r++) {
        const std::vector<int> list = boundEdges(fx, r);
        std::vector<unsigned char> marks(static_cast<size_t>(m.vrtx.num), 7);
        int count = -1;
        ASSERT_EQ(topo3GetRegionNode(m, r, static_cast<int>(list.size()), list.data(),
                                     fx.map.data(), &count, marks.data()),
                  0);
        EXPECT_EQ(count, 4);
        int marked = 0;
        for (int v = 0; v < m.vrtx.num; v++) {
            if (!marks[static_cast<size_t>(v)]) continue;
            EXPECT_EQ(marks[static_cast<size_t>(v)], 1);
            marked++;
            for (double x : positionOf(m, v)) EXPECT_TRUE(x == 0 || x == 4);
        }
        EXPECT_EQ(marked, 4);
    }
    // The island's boundary meets one neighbour only.
    const RegionMapFixture is = island20();
    const std::vector<int> list = boundEdges(is, 2);
    std::vector<unsigned char> marks(static_cast<size_t>(is.mesh().vrtx.num), 7);
    int count = -1;
    topo3GetRegionNode(is.mesh(), 2, 16, list.data(), is.map.data(), &count, marks.data());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 0), is.mesh().vrtx.num);
}

}  // namespace
