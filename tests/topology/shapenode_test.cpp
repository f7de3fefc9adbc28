// Shape nodes, extra nodes and the node steps: corners and fill nodes on polylines, nodes on
// closed lines around islands and on border lines.
#include "topology/shapenode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "tests/topology/region_maps.h"
#include "topology/basenode.h"
#include "topology/chains.h"
#include "topology/closeloop.h"

namespace {

std::vector<int> nodeOnBound(const std::vector<Point3>& pts, int smooth, double angle, int s) {
    std::vector<double> flat;
    for (const Point3& p : pts) flat.insert(flat.end(), p.begin(), p.end());
    std::vector<int> index(pts.size() + 4, -1);
    int count = -1;
    EXPECT_EQ(topoGetNodeOnBound(static_cast<int>(pts.size()), flat.data(), smooth, angle, s,
                                 &count, index.data()),
              0);
    index.resize(static_cast<size_t>(count));
    return index;
}

// Points 0..5 along x, then 6..9 along y from point 5: a right angle at point 5.
std::vector<Point3> lShape() {
    std::vector<Point3> p;
    for (int i = 0; i <= 5; i++) p.push_back({double(i), 0, 0});
    for (int i = 1; i <= 4; i++) p.push_back({5, double(i), 0});
    return p;
}

TEST(NodeOnBound, FindsTheCornerOfAnL) {
    EXPECT_EQ(nodeOnBound(lShape(), 0, 30, 64), (std::vector<int>{0, 5, 9}));
}

TEST(NodeOnBound, ATurnBelowTheAngleIsNoCorner) {
    // The corner value at the right angle is 1; an angle of 95 degrees asks for more.
    EXPECT_EQ(nodeOnBound(lShape(), 0, 95, 64), (std::vector<int>{0, 9}));
}

TEST(NodeOnBound, FillsLongStraightRunsAtEvenSteps) {
    std::vector<Point3> line;
    for (int i = 0; i <= 200; i++) line.push_back({double(i), 0, 0});
    // k = 200 / 64 = 3 fill nodes, step m = 201 / 4 = 50.
    EXPECT_EQ(nodeOnBound(line, 1, 30, 64), (std::vector<int>{0, 50, 100, 150, 200}));
    // k = 200 / 16 = 12, m = 201 / 13 = 15.
    const std::vector<int> dense = nodeOnBound(line, 0, 30, 16);
    ASSERT_EQ(dense.size(), 14u);
    for (int j = 1; j <= 12; j++) EXPECT_EQ(dense[static_cast<size_t>(j)], 15 * j);
}

TEST(SelectBoundPnt, TakesCornersByValueAndExcludesTheirNeighbourhood) {
    // A step: right angles at points 4 and 5.
    const std::vector<Point3> pts = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0},
                                     {4, 1, 0}, {5, 1, 0}, {6, 1, 0}, {7, 1, 0}, {8, 1, 0}};
    std::vector<double> flat;
    for (const Point3& p : pts) flat.insert(flat.end(), p.begin(), p.end());
    std::vector<int> index(pts.size(), -1);
    int count = -1;
    ASSERT_EQ(topoSelectBoundPnt(10, flat.data(), 1, 0.1, &count, index.data()), 0);
    // Values 1 at points 4 and 5: 4 comes first and excludes 3 and 4 (w before, itself, w - 1
    // after); 5 is taken in the second and last round (n / 8 + 1 = 2).
    index.resize(static_cast<size_t>(count));
    EXPECT_EQ(index, (std::vector<int>{0, 4, 5, 9}));
}

TEST(SmoothShapePnt, AppliesTheFivePointFilter) {
    // The lower row (i, 0, 0) of a strip, vertex 2 lifted to y = 1.
    NamedMesh nm = openStrip(6);
    ASSERT_EQ(nm.status, 0);
    std::vector<int> v;
    for (int i = 0; i <= 6; i++) v.push_back(vertexAt(nm.mesh, {double(i), 0, 0}));
    nm.mesh.vrtx.list[static_cast<size_t>(v[2])].y = 1.0;
    std::vector<double> p(3 * 7, -1.0);
    ASSERT_EQ(topoSmoothShapePnt(nm.mesh, 7, v.data(), 7, p.data()), 0);
    // Ends kept; (P0 + 3 P1 + P2) / 5 at 1 and 5; five-point means at 2, 3, 4.
    const double expectY[7] = {0, 0.2, 0.2, 0.2, 0.2, 0, 0};
    for (int i = 0; i < 7; i++) {
        EXPECT_DOUBLE_EQ(p[3 * static_cast<size_t>(i)], double(i)) << i;
        EXPECT_DOUBLE_EQ(p[3 * static_cast<size_t>(i) + 1], expectY[i]) << i;
    }
    // Fewer than 4 points are copied.
    ASSERT_EQ(topoSmoothShapePnt(nm.mesh, 3, v.data() + 1, 3, p.data()), 0);
    EXPECT_DOUBLE_EQ(p[4], 1.0);
    EXPECT_EQ(topoSmoothShapePnt(nm.mesh, 1, v.data(), 7, p.data()), 1);
    EXPECT_EQ(topoSmoothShapePnt(nm.mesh, 7, v.data(), 6, p.data()), 2);
}

// The base node of the island's boundary, the boundary chain of region 1 around the island
// (in region 1's direction from that node), and the marks after topo3GenNodeVrtx.
struct IslandNodes {
    std::vector<int> chain;  // vertices, the first repeated at the end
    std::vector<unsigned char> marks;
};

IslandNodes islandNodes(const RegionMapFixture& fx) {
    IslandNodes out;
    const MeshData& m = fx.mesh();
    const PolygonSet set = fx.polygonSet();
    std::vector<unsigned char> base(static_cast<size_t>(m.vrtx.num), 0);
    int count = 0;
    EXPECT_EQ(topoGenBaseNode(m, fx.map.data(), &count, base.data()), 0);
    EXPECT_EQ(
        topo3AddBaseNode(m, fx.nregion, fx.flags.data(), fx.map.data(), set, &count, base.data()),
        0);
    const LoopResult loops = closeLoopOnNode(fx, 1, base);
    EXPECT_EQ(loops.status, 0);
    for (int i = 0; i < loops.nline; i++) {
        if (loops.nbr[static_cast<size_t>(i)] != 2) continue;
        int v = loops.snode[static_cast<size_t>(i)];
        out.chain.push_back(v);
        const int first = loops.firstEdge(i);
        for (int j = 0; j < loops.ecount[static_cast<size_t>(i)]; j++) {
            v = walkEdges(m, v, &loops.edges[static_cast<size_t>(first + j)], 1);
            out.chain.push_back(v);
        }
    }
    out.marks.assign(static_cast<size_t>(m.vrtx.num), 0);
    EXPECT_EQ(topo3GenNodeVrtx(m, fx.nregion, fx.flags.data(), fx.map.data(), set, 1, 1.0, 30.0,
                               out.marks.data()),
              0);
    return out;
}

struct IslandCase {
    const char* name;
    std::function<RegionMapFixture()> make;
    int edges;                // edges around the island
    std::vector<int> marked;  // chain positions marked, from the base node in region 1's order
};

TEST(AddShapeNode, SingleLineLoopsGetNodesAtEvenSteps) {
    const IslandCase cases[] = {
        {"40 edges: P = 5 -> 3, step 10",
         [] { return islandPlate(20, 5, 15); },
         40,
         {0, 10, 20, 30}},
        {"16 edges: P = 2, step 5", [] { return island20(); }, 16, {0, 5, 10}},
        // The node at 6 leaves the island (visited second) two lines of 6 edges round the
        // corners of its 3 x 3 square; they lie between two regions, so their corners get no
        // node.
        {"12 edges: P = 1, step 6", [] { return islandPlate(20, 8, 11); }, 12, {0, 6}},
        {"5 edges: none", [] { return island5(); }, 5, {0}},
    };
    for (const IslandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RegionMapFixture fx = c.make();
        const IslandNodes in = islandNodes(fx);
        ASSERT_EQ(static_cast<int>(in.chain.size()), c.edges + 1);
        EXPECT_EQ(in.chain.front(), in.chain.back());
        std::vector<int> marked;
        for (int j = 0; j < c.edges; j++)
            if (in.marks[static_cast<size_t>(in.chain[static_cast<size_t>(j)])])
                marked.push_back(j);
        EXPECT_EQ(marked, c.marked);
    }
}

TEST(AddShapeNode, CubeGetsOnlyItsCorners) {
    const RegionMapFixture fx = cube4();
    const PolygonSet set = fx.polygonSet();
    std::vector<unsigned char> marks(static_cast<size_t>(fx.mesh().vrtx.num), 0);
    ASSERT_EQ(topo3GenNodeVrtx(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set, 1, 1.0,
                               30.0, marks.data()),
              0);
    int n = 0;
    for (unsigned char c : marks) n += c;
    EXPECT_EQ(n, 8);
}

// The 20 x 20 plate with region 2 the rectangle [0, w] x [0, h] in its corner, points not
// smoothed. Both steps cut the lines on the open border at their right-angle corners, (0, 0) for
// region 2 and (20, 0), (20, 20) and (0, 20) for region 1; the base nodes (w, 0) and (0, h) end
// the line between the two regions. That line turns through a right angle at (w, h) where no
// third region meets: one curve fitted round the corner would cut it, so the corner becomes a
// node, unless it lies fewer than 6 edges from an end of the line, where it would only leave a
// line too short for shape nodes (the island's 6-edge lines above get none either).
TEST(AddShapeNode, InnerLineGetsANodeAtItsCorner) {
    struct Case {
        const char* name;
        int w, h;
        bool corner;  // (w, h) is a node
    };
    const Case cases[] = {
        {"10 x 10: corner 10 edges from either end", 10, 10, true},
        {"10 x 6: corner 6 edges from the start", 10, 6, true},
        {"10 x 3: corner 3 edges from the start", 10, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegionMapFixture fx = cornerPlate(c.w, c.h);
        const MeshData& m = fx.mesh();
        const PolygonSet set = fx.polygonSet();
        std::vector<Point3> expected = {{0, 0, 0},           {0, double(c.h), 0}, {0, 20, 0},
                                        {double(c.w), 0, 0}, {20, 0, 0},          {20, 20, 0}};
        if (c.corner) expected.push_back({double(c.w), double(c.h), 0});
        std::sort(expected.begin(), expected.end());
        auto markedPoints = [&](const std::vector<unsigned char>& marks) {
            std::vector<Point3> p;
            for (int v = 0; v < m.vrtx.num; v++)
                if (marks[static_cast<size_t>(v)]) {
                    const MeshVrtx& x = m.vrtx.list[static_cast<size_t>(v)];
                    p.push_back({x.x, x.y, x.z});
                }
            std::sort(p.begin(), p.end());
            return p;
        };
        std::vector<unsigned char> marks(static_cast<size_t>(m.vrtx.num), 0);
        ASSERT_EQ(topo3GenNodeVrtx(m, fx.nregion, fx.flags.data(), fx.map.data(), set, 0, 1.0, 30.0,
                                   marks.data()),
                  0);
        EXPECT_EQ(markedPoints(marks), expected);

        // The older step over all edges puts the same nodes.
        std::vector<unsigned char> base(static_cast<size_t>(m.vrtx.num), 0);
        int count = 0;
        ASSERT_EQ(topoGenBaseNode(m, fx.map.data(), &count, base.data()), 0);
        ASSERT_EQ(topo2AddShapeNode(m, fx.nregion, fx.flags.data(), fx.map.data(), 0, 1.0, 30.0,
                                    &count, base.data()),
                  0);
        EXPECT_EQ(markedPoints(base), expected);
    }
}

TEST(AddShapeNode, OlderStepMatchesOnTheIsland) {
    // topo2AddShapeNode over all edges puts the island's nodes where topo3AddShapeNode does.
    const RegionMapFixture fx = island20();
    const MeshData& m = fx.mesh();
    const PolygonSet set = fx.polygonSet();
    std::vector<unsigned char> a(static_cast<size_t>(m.vrtx.num), 0), b;
    int count = 0;
    ASSERT_EQ(topoGenBaseNode(m, fx.map.data(), &count, a.data()), 0);
    ASSERT_EQ(
        topo3AddBaseNode(m, fx.nregion, fx.flags.data(), fx.map.data(), set, &count, a.data()), 0);
    b = a;
    ASSERT_EQ(topo3AddShapeNode(m, fx.nregion, fx.flags.data(), fx.map.data(), set, 0, 1.0, 30.0,
                                &count, a.data()),
              0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(topo2AddShapeNode(m, fx.nregion, fx.flags.data(), fx.map.data(), 0, 1.0, 30.0, &count,
                                b.data()),
              0);
    EXPECT_EQ(a, b);
}

std::vector<int> markedOnRow(const RegionMapFixture& fx, const std::vector<unsigned char>& marks,
                             double y, int x0, int x1) {
    std::vector<int> xs;
    for (int x = x0; x <= x1; x++) {
        const int v = vertexAt(fx.mesh(), {double(x), y, 0});
        if (v >= 0 && marks[static_cast<size_t>(v)]) xs.push_back(x);
    }
    return xs;
}

TEST(ExtraNodeVrtx, BorderLinesOfLongLoopsGetFillNodes) {
    const RegionMapFixture fx = borderStrip();
    const PolygonSet set = fx.polygonSet();
    std::vector<unsigned char> marks(static_cast<size_t>(fx.mesh().vrtx.num), 9);
    ASSERT_EQ(topo3ExtraNodeVrtx(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set, 1, 1.0,
                                 30.0, marks.data()),
              0);
    // The straight border lines of 200 edges: nodes at chain vertices 50, 100, 150.
    EXPECT_EQ(markedOnRow(fx, marks, 0, 1, 201), (std::vector<int>{1, 51, 101, 151, 201}));
    EXPECT_EQ(markedOnRow(fx, marks, 2, 1, 201), (std::vector<int>{1, 51, 101, 151, 201}));
    // The line between regions 1 and 2 lies in loops of 4 lines: no extra nodes.
    EXPECT_EQ(markedOnRow(fx, marks, 1, 1, 201), (std::vector<int>{1, 201}));
}

TEST(ExtraNodeVrtx, DropsBaseNodesOfUnflaggedRegions) {
    RegionMapFixture fx = cube4();
    std::fill(fx.flags.begin(), fx.flags.end(), 0);
    fx.flags[1] = 1;  // only the bottom z = 0
    const PolygonSet set = fx.polygonSet();
    std::vector<unsigned char> marks(static_cast<size_t>(fx.mesh().vrtx.num), 0);
    ASSERT_EQ(topo3ExtraNodeVrtx(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set, 1, 1.0,
                                 30.0, marks.data()),
              0);
    int n = 0;
    for (int v = 0; v < fx.mesh().vrtx.num; v++) {
        if (!marks[static_cast<size_t>(v)]) continue;
        n++;
        EXPECT_EQ(positionOf(fx.mesh(), v)[2], 0.0);
    }
    EXPECT_EQ(n, 4);
}

}  // namespace
