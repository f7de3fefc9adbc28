// Closed loops of one region and their ordering.
#include "topology/closeloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <ostream>
#include <set>
#include <vector>

#include "tests/topology/region_maps.h"
#include "topology/basenode.h"

namespace {

std::vector<unsigned char> baseNodes(const RegionMapFixture& fx) {
    std::vector<unsigned char> marks(static_cast<size_t>(fx.mesh().vrtx.num), 0);
    int count = -1;
    EXPECT_EQ(topoGenBaseNode(fx.mesh(), fx.map.data(), &count, marks.data()), 0);
    return marks;
}

// Base nodes and the added nodes of every region.
std::vector<unsigned char> allNodes(const RegionMapFixture& fx) {
    std::vector<unsigned char> marks = baseNodes(fx);
    const PolygonSet set = fx.polygonSet();
    int count = -1;
    EXPECT_EQ(topo3AddBaseNode(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set, &count,
                               marks.data()),
              0);
    return marks;
}

// Twice the signed area vector of the closed vertex chain (sum of p_i x p_(i+1)).
std::array<double, 3> chainAreaVector(const MeshData& m, const std::vector<int>& vrtx) {
    std::array<double, 3> s{0, 0, 0};
    for (size_t i = 0; i < vrtx.size(); i++) {
        const Point3 p = positionOf(m, vrtx[i]), q = positionOf(m, vrtx[(i + 1) % vrtx.size()]);
        s[0] += p[1] * q[2] - p[2] * q[1];
        s[1] += p[2] * q[0] - p[0] * q[2];
        s[2] += p[0] * q[1] - p[1] * q[0];
    }
    return s;
}

// The vertices of loop l of a result, in travel order.
std::vector<int> loopVertices(const MeshData& m, const LoopResult& r, int l) {
    int line = 0;
    for (int k = 0; k < l; k++) line += r.loopcount[static_cast<size_t>(k)];
    std::vector<int> vrtx;
    for (int i = line; i < line + r.loopcount[static_cast<size_t>(l)]; i++) {
        int v = r.snode[static_cast<size_t>(i)];
        const int k0 = r.firstEdge(i);
        for (int j = 0; j < r.ecount[static_cast<size_t>(i)]; j++) {
            vrtx.push_back(v);
            v = walkEdges(m, v, &r.edges[static_cast<size_t>(k0 + j)], 1);
        }
    }
    return vrtx;
}

// The common shape of every result: lines chain within each loop, each loop closes, every edge
// of line i separates the region from the line's neighbour.
void expectConsistent(const RegionMapFixture& fx, int region, const LoopResult& r) {
    const MeshData& m = fx.mesh();
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(std::accumulate(r.loopcount.begin(), r.loopcount.begin() + r.nloop, 0), r.nline);
    int line = 0;
    for (int l = 0; l < r.nloop; l++) {
        const int n = r.loopcount[static_cast<size_t>(l)];
        for (int i = line; i < line + n; i++) {
            const int next = i + 1 < line + n ? i + 1 : line;
            const int k0 = r.firstEdge(i);
            EXPECT_EQ(
                walkEdges(m, r.snode[static_cast<size_t>(i)], &r.edges[static_cast<size_t>(k0)],
                          r.ecount[static_cast<size_t>(i)]),
                r.snode[static_cast<size_t>(next)]);
            for (int j = 0; j < r.ecount[static_cast<size_t>(i)]; j++) {
                const MeshEdge& g =
                    m.edge.list[static_cast<size_t>(r.edges[static_cast<size_t>(k0 + j)])];
                const std::set<int> sides{fx.map[static_cast<size_t>(g.loopA)],
                                          fx.map[static_cast<size_t>(g.loopB)]};
                EXPECT_EQ(sides, (std::set<int>{region, r.nbr[static_cast<size_t>(i)]}));
            }
        }
        line += n;
    }
}

// Outward normals of the cube's faces.
const std::array<double, 3> kCubeNormal[7] = {{0, 0, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0},
                                              {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};

TEST(CloseLoopOnNode, CubeFacesHaveOneLoopOfFourLines) {
    const RegionMapFixture fx = cube4();
    const MeshData& m = fx.mesh();
    const std::vector<unsigned char> marks = baseNodes(fx);
    for (bool allEdges : {false, true}) {
        for (int f = 1; f <= 6; f++) {
            const LoopResult r =
                allEdges ? closeLoopAllEdges(fx, f, marks, 4) : closeLoopOnNode(fx, f, marks, 4);
            SCOPED_TRACE(testing::Message() << "face " << f << " all edges " << allEdges);
            expectConsistent(fx, f, r);
            EXPECT_EQ(r.nloop, 1);
            EXPECT_EQ(r.loopcount[0], 4);
            ASSERT_EQ(r.nline, 4);
            std::set<int> nbrs;
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(r.ecount[static_cast<size_t>(i)], 4);
                EXPECT_TRUE(marks[static_cast<size_t>(r.snode[static_cast<size_t>(i)])]);
                nbrs.insert(r.nbr[static_cast<size_t>(i)]);
                // Each neighbour is adjacent: neither the face nor its opposite.
                const auto& a = kCubeNormal[f];
                const auto& b = kCubeNormal[r.nbr[static_cast<size_t>(i)]];
                EXPECT_EQ(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], 0.0);
            }
            EXPECT_EQ(nbrs.size(), 4u);
            // Travel in the face's own direction: counter-clockwise about its outward normal.
            const auto s = chainAreaVector(m, loopVertices(m, r, 0));
            const auto& n = kCubeNormal[f];
            EXPECT_DOUBLE_EQ(s[0] * n[0] + s[1] * n[1] + s[2] * n[2], 2 * 16.0);
        }
    }
}

TEST(CloseLoop, NodelessIslandGetsTwoLines) {
    const RegionMapFixture fx = island20();
    const LoopResult r = closeLoop(fx, 2);
    expectConsistent(fx, 2, r);
    EXPECT_EQ(r.nloop, 1);
    EXPECT_EQ(r.nline, 2);
    EXPECT_EQ(r.ecount[0] + r.ecount[1], 16);
    EXPECT_EQ(r.nbr[0], 1);
    EXPECT_EQ(r.nbr[1], 1);
    // The node-taking form needs a node on the chain.
    const std::vector<unsigned char> none(static_cast<size_t>(fx.mesh().vrtx.num), 0);
    EXPECT_EQ(closeLoopOnNode(fx, 2, none).status, 10);
    EXPECT_EQ(closeLoopAllEdges(fx, 2, none).status, 10);
}

TEST(CloseLoop, RegionWithoutBoundaryHasNoLoop) {
    const RegionMapFixture fx = island20();
    const LoopResult r = closeLoop(fx, 5);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.nloop, 0);
    EXPECT_EQ(r.nline, 0);
    const std::vector<unsigned char> none(static_cast<size_t>(fx.mesh().vrtx.num), 0);
    EXPECT_EQ(closeLoopOnNode(fx, 5, none).status, 10);
    EXPECT_EQ(closeLoopAllEdges(fx, 5, none).status, 10);
}

// Total edges and the neighbours of each loop.
struct LoopSummary {
    int edges;
    std::set<int> nbrs;
    bool operator<(const LoopSummary& o) const {
        return edges != o.edges ? edges < o.edges : nbrs < o.nbrs;
    }
    bool operator==(const LoopSummary& o) const { return edges == o.edges && nbrs == o.nbrs; }
};

void PrintTo(const LoopSummary& s, std::ostream* os) {
    *os << s.edges << " edges, neighbours";
    for (int n : s.nbrs) *os << " " << n;
}

std::vector<LoopSummary> summarise(const LoopResult& r) {
    std::vector<LoopSummary> out;
    int line = 0;
    for (int l = 0; l < r.nloop; l++) {
        LoopSummary s{0, {}};
        for (int i = line; i < line + r.loopcount[static_cast<size_t>(l)]; i++) {
            s.edges += r.ecount[static_cast<size_t>(i)];
            s.nbrs.insert(r.nbr[static_cast<size_t>(i)]);
        }
        line += r.loopcount[static_cast<size_t>(l)];
        out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(CloseLoop, EveryNodelessChainOfARegionBecomesALoop) {
    // The hole wall has two closed chains and no vertex where three regions meet; so do the
    // plate's top and bottom. No boundary edge is left out.
    const RegionMapFixture fx = plateWithHole();
    struct Case {
        int region;
        std::vector<LoopSummary> loops;
    };
    const Case cases[] = {{4, {{8, {1}}, {8, {2}}}},
                          {1, {{8, {4}}, {24, {3}}}},
                          {2, {{8, {4}}, {24, {3}}}},
                          {3, {{24, {1}}, {24, {2}}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        const LoopResult r = closeLoop(fx, c.region);
        expectConsistent(fx, c.region, r);
        EXPECT_EQ(summarise(r), c.loops);
        // The same loops from the added nodes with the node-taking forms.
        const std::vector<unsigned char> marks = allNodes(fx);
        const LoopResult on = closeLoopOnNode(fx, c.region, marks);
        expectConsistent(fx, c.region, on);
        EXPECT_EQ(summarise(on), c.loops);
        const LoopResult all = closeLoopAllEdges(fx, c.region, marks);
        expectConsistent(fx, c.region, all);
        EXPECT_EQ(summarise(all), c.loops);
    }
}

TEST(CloseLoopOnNode, SelfTouchingAmongThreeNeighboursKeepsItsLoop) {
    // The centre, where regions 1 to 4 meet, is a node: region 1's boundary is cut there and at
    // its other nodes into lines that cover its 17 boundary edges once each.
    const RegionMapFixture fx = selfTouchingThree();
    ASSERT_EQ(fx.nm.status, 0);
    const std::vector<unsigned char> marks = allNodes(fx);
    ASSERT_EQ(marks[static_cast<size_t>(vertexAt(fx.mesh(), {2, 2, 0}))], 1);
    for (int region = 1; region <= 4; region++) {
        SCOPED_TRACE(region);
        const LoopResult r = closeLoopOnNode(fx, region, marks);
        expectConsistent(fx, region, r);
        EXPECT_GE(r.nloop, 1);
        if (region == 1) {
            EXPECT_EQ(std::accumulate(r.ecount.begin(), r.ecount.begin() + r.nline, 0), 17);
            std::set<int> edges(r.edges.begin(), r.edges.begin() + 17);
            EXPECT_EQ(edges.size(), 17u);
        }
    }
}

// One scratch serves region after region, failures included: every call gives what the call on
// fresh scratch gives.
TEST(CloseLoop, OneScratchServesRegionAfterRegion) {
    const RegionMapFixture fixtures[] = {plateWithHole(), island20(), boxWithHole(), cornerPlate(),
                                         selfTouching()};
    for (const RegionMapFixture& fx : fixtures) {
        TopoCloseLoopWork work;
        topoInitCloseLoopWork(fx.mesh(), &work);
        // Each region with ample room, with room for one loop and with room for one line.
        for (const std::array<int, 2>& room : {std::array<int, 2>{16, 2048}, {1, 2048}, {16, 1}}) {
            for (int r = 1; r <= fx.nregion; r++) {
                SCOPED_TRACE(testing::Message()
                             << "region " << r << " room " << room[0] << " " << room[1]);
                const LoopResult fresh = closeLoop(fx, r, room[0], room[1]);
                LoopResult got;
                got.loopcount.assign(static_cast<size_t>(room[0]), -7);
                got.nbr.assign(static_cast<size_t>(room[1]), -7);
                got.snode.assign(static_cast<size_t>(room[1]), -7);
                got.ecount.assign(static_cast<size_t>(room[1]), -7);
                got.edges.assign(static_cast<size_t>(fx.mesh().edge.num), -7);
                const std::vector<int> polys = fx.polygons(r);
                got.status = topo3GetCloseLoopWork(
                    fx.mesh(), r, static_cast<int>(polys.size()), polys.data(), fx.map.data(),
                    room[0], &got.nloop, got.loopcount.data(), room[1], &got.nline, got.nbr.data(),
                    got.snode.data(), got.ecount.data(), got.edges.data(), &work);
                EXPECT_EQ(got.status, fresh.status);
                EXPECT_EQ(got.nloop, fresh.nloop);
                EXPECT_EQ(got.nline, fresh.nline);
                EXPECT_EQ(got.loopcount, fresh.loopcount);
                EXPECT_EQ(got.nbr, fresh.nbr);
                EXPECT_EQ(got.snode, fresh.snode);
                EXPECT_EQ(got.ecount, fresh.ecount);
                EXPECT_EQ(got.edges, fresh.edges);
            }
        }
    }
}

TEST(CloseLoop, MoreLoopsThanRoomIsAFailure) {
    const RegionMapFixture fx = plateWithHole();
    const LoopResult r = closeLoop(fx, 4, 1);
    EXPECT_EQ(r.status, 11);
    EXPECT_EQ(r.nloop, 1);
    EXPECT_EQ(closeLoop(fx, 4, 2).status, 0);
    const std::vector<unsigned char> marks = allNodes(fx);
    EXPECT_EQ(closeLoopOnNode(fx, 4, marks, 1).status, 11);
    EXPECT_EQ(closeLoopAllEdges(fx, 4, marks, 1).status, 11);
}

TEST(CloseLoop, TooFewLinesOfRoomIsAFailure) {
    const RegionMapFixture fx = island20();
    EXPECT_EQ(closeLoop(fx, 2, 16, 1).status, 8);
    EXPECT_EQ(closeLoop(fx, 2, 16, 2).status, 0);
}

TEST(CloseLoopOnNode, AChainWithoutANodeIsReportedNotDropped) {
    // Nodes on the wall's upper rim only: the lower rim's edges would be on no line.
    const RegionMapFixture fx = plateWithHole();
    const MeshData& m = fx.mesh();
    std::vector<unsigned char> marks(static_cast<size_t>(m.vrtx.num), 0);
    marks[static_cast<size_t>(vertexAt(m, {2, 2, 1}))] = 1;
    EXPECT_EQ(closeLoopOnNode(fx, 4, marks).status, 12);
    EXPECT_EQ(closeLoopAllEdges(fx, 4, marks).status, 12);
    marks[static_cast<size_t>(vertexAt(m, {4, 4, 0}))] = 1;
    const LoopResult r = closeLoopOnNode(fx, 4, marks);
    expectConsistent(fx, 4, r);
    EXPECT_EQ(r.nloop, 2);
}

TEST(CloseLoopOnNode, NeighbourChangeWithoutANodeFails) {
    // Region 3 takes two squares beside the island: its boundary with the island then changes
    // neighbour at (12,9) and (12,11); a single node elsewhere on the island is not enough.
    RegionMapFixture fx = island20();
    fx.nregion = 3;
    fx.flags.assign(4, 1);
    fx.flags[0] = 0;
    const std::vector<int> polys = fx.polygons(1);
    for (int l : polys) {
        // The facets are laid out row by row, two per unit square.
        const int sq = (l - 1) / 2, x = sq % 20, y = sq / 20;
        if (x == 12 && (y == 9 || y == 10)) fx.map[static_cast<size_t>(l)] = 3;
    }
    std::vector<unsigned char> marks(static_cast<size_t>(fx.mesh().vrtx.num), 0);
    marks[static_cast<size_t>(vertexAt(fx.mesh(), {8, 8, 0}))] = 1;
    EXPECT_EQ(closeLoopOnNode(fx, 2, marks).status, 3);
    // With the base nodes it works: two lines, along region 3 and along region 1.
    const LoopResult r = closeLoopOnNode(fx, 2, allNodes(fx));
    expectConsistent(fx, 2, r);
    EXPECT_EQ(r.nloop, 1);
    ASSERT_EQ(r.nline, 2);
    EXPECT_EQ(std::set<int>({r.nbr[0], r.nbr[1]}), std::set<int>({1, 3}));
}

// The island plate's region 1 loops with the outer loop moved behind the inner one.
LoopResult innerFirst(const RegionMapFixture& fx) {
    LoopResult r = closeLoopOnNode(fx, 1, allNodes(fx));
    EXPECT_EQ(r.nloop, 2);
    if (r.ecount[0] == 80) {
        // Lines: one per loop. Swap them.
        std::swap(r.nbr[0], r.nbr[1]);
        std::swap(r.snode[0], r.snode[1]);
        std::swap(r.ecount[0], r.ecount[1]);
        std::rotate(r.edges.begin(), r.edges.begin() + 80, r.edges.begin() + 96);
    }
    return r;
}

TEST(OrderCloseLoop, PutsTheLargestLoopAlongTheNormalFirst) {
    const RegionMapFixture fx = island20();
    const MeshData& m = fx.mesh();
    const LoopResult given = innerFirst(fx);
    ASSERT_EQ(given.nline, 2);
    ASSERT_EQ(given.ecount[0], 16);
    ASSERT_EQ(given.ecount[1], 80);
    // The inner loop runs clockwise (area 16 against +z), the outer counter-clockwise.
    EXPECT_DOUBLE_EQ(chainAreaVector(m, loopVertices(m, given, 0))[2], -2 * 16.0);
    EXPECT_DOUBLE_EQ(chainAreaVector(m, loopVertices(m, given, 1))[2], 2 * 400.0);
    struct Case {
        double nz;
        int firstEdges;  // edge count of the loop that ends up first
    };
    for (const Case c : {Case{1.0, 80}, Case{-1.0, 16}}) {
        LoopResult r = given;
        const double normal[3] = {0, 0, c.nz};
        ASSERT_EQ(topoOrderCloseLoop(m, normal, r.nloop, r.loopcount.data(), r.nbr.data(),
                                     r.snode.data(), r.ecount.data(), r.edges.data()),
                  0);
        EXPECT_EQ(r.ecount[0], c.firstEdges);
        expectConsistent(fx, 1, r);
        const int other = c.firstEdges == 80 ? 16 : 80;
        EXPECT_EQ(r.ecount[1], other);
        EXPECT_EQ(r.nbr[0], c.firstEdges == 80 ? 0 : 2);
    }
    // Already first: nothing moves.
    LoopResult r = given;
    const double down[3] = {0, 0, -1};
    topoOrderCloseLoop(m, down, r.nloop, r.loopcount.data(), r.nbr.data(), r.snode.data(),
                       r.ecount.data(), r.edges.data());
    EXPECT_EQ(r.edges, given.edges);
}

TEST(OrderCloseLoop, OneLoopOpposingTheNormalStays) {
    const RegionMapFixture fx = island20();
    const LoopResult given = closeLoop(fx, 2);
    LoopResult r = given;
    const double down[3] = {0, 0, -1};
    ASSERT_EQ(topoOrderCloseLoop(fx.mesh(), down, r.nloop, r.loopcount.data(), r.nbr.data(),
                                 r.snode.data(), r.ecount.data(), r.edges.data()),
              0);
    EXPECT_EQ(r.snode, given.snode);
    EXPECT_EQ(r.edges, given.edges);
}

TEST(OrderCloseLoop, EdgesThatDoNotChainFail) {
    const RegionMapFixture fx = island20();
    LoopResult r = closeLoop(fx, 2);
    std::swap(r.edges[0], r.edges[3]);
    const double up[3] = {0, 0, 1};
    EXPECT_EQ(topoOrderCloseLoop(fx.mesh(), up, r.nloop, r.loopcount.data(), r.nbr.data(),
                                 r.snode.data(), r.ecount.data(), r.edges.data()),
              1);
}

}  // namespace
