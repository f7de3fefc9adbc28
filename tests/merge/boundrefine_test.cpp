// Boundary-line refinement on painted grids: which lines are examined (length, area ratio,
// neighbour), what a re-division keeps (polygon counts, connected regions, a straighter line),
// the path tracing along a curve and the side flood, and the refusals that leave the map alone.
#include "merge/boundrefine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bspline/linecurve.h"
#include "tests/merge/merge_fixtures.h"

namespace {

using mfix::Painted;

constexpr int kTracePass = 29105;
constexpr int kTraceSmooth = 29115;

using PassFn = int (*)(const MeshData&, const PolygonProp&, int, const unsigned char*, int*);

Painted stair(int h, int a) {
    return Painted(grids::grid(40, h), 2, [a](int l) { return grids::stairRegion(l, a); });
}

// Runs a pass and returns its log.
std::string runPass(PassFn pass, Painted* p, int* status) {
    mfix::LogCapture log({kTracePass});
    *status = pass(p->m.mesh, p->prop, p->n, p->flags.data(), p->map.data());
    return log.text();
}

long refinedLines(const std::string& log) {
    const std::vector<long> v = mfix::intValues(log, "**refine_line=");
    return v.empty() ? -1 : v.back();
}

TEST(RefineBoundary, ExaminesLinesOfSixtyFourEdgesOrMore) {
    struct Case {
        int h;
        bool examined;
    };
    // STAIR(16, 3): 61 edges; STAIR(17, 3): 65 edges.
    for (const Case& c : {Case{16, false}, Case{17, true}}) {
        SCOPED_TRACE(c.h);
        Painted p = stair(c.h, 3);
        const std::vector<int> before = p.map;
        const int total = p.size(1) + p.size(2);
        const double offBefore = mfix::largestOffLine(p.boundary(1, 2));
        int status = -1;
        const std::string log = runPass(superRefineBoundary, &p, &status);
        EXPECT_EQ(status, 0);
        if (!c.examined) {
            EXPECT_EQ(refinedLines(log), 0);
            EXPECT_EQ(p.map, before);
            continue;
        }
        EXPECT_GE(refinedLines(log), 1);
        ASSERT_GE(mfix::textCount(log, "**refine**", "complete"), 1) << log;
        EXPECT_EQ(p.size(1) + p.size(2), total);
        EXPECT_GT(p.size(1), 0);
        EXPECT_GT(p.size(2), 0);
        EXPECT_EQ(p.size(0), 0);
        EXPECT_TRUE(p.connected());
        EXPECT_LT(mfix::largestOffLine(p.boundary(1, 2)), offBefore);
    }
}

// Three regions on GRID(40, 17): A the narrow stair i < 2 + 3 (j mod 2) (58 squares, its line
// to B 65 edges), C a block at the right border, B the rest; C's size sets the ratio B / A.
TEST(RefineBoundary, AreaRatioTenIsExaminedTenAndAHalfIsNot) {
    struct Case {
        int cwidth, cheight;  // C: squares with i >= 40 - cwidth and j < cheight
        bool examined;        // 580 / 58 = 10 exactly; 609 / 58 = 10.5
    };
    for (const Case& c : {Case{3, 14, true}, Case{1, 13, false}}) {
        SCOPED_TRACE(c.cwidth);
        Painted p(grids::grid(40, 17), 3, [&c](int l) {
            int i = 0, j = 0;
            grids::quadOf(l, 40, &i, &j);
            if (i < 2 + 3 * (j % 2)) return 1;
            if (i >= 40 - c.cwidth && j < c.cheight) return 3;
            return 2;
        });
        ASSERT_EQ(p.size(1), 116);
        ASSERT_EQ(p.size(2), c.examined ? 1160 : 1218);
        int status = -1;
        const std::string log = runPass(superRefineBoundary, &p, &status);
        EXPECT_EQ(status, 0);
        if (c.examined)
            EXPECT_GE(refinedLines(log), 1);
        else
            EXPECT_EQ(refinedLines(log), 0);
    }
}

TEST(RefineBoundary, LinesTowardsTheBorderOrBlankPolygonsAreNotExamined) {
    // Only L is a region, R is blank: the long stair line borders region 0.
    Painted blank(grids::grid(40, 17), 1,
                  [](int l) { return grids::stairRegion(l, 3) == 1 ? 1 : 0; });
    // One region over the whole grid: its only line runs along the border.
    Painted whole(grids::grid(40, 17), 1, [](int) { return 1; });
    for (Painted* p : {&blank, &whole}) {
        const std::vector<int> before = p->map;
        int status = -1;
        const std::string log = runPass(superRefineBoundary, p, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(refinedLines(log), 0);
        EXPECT_EQ(p->map, before);
    }
}

TEST(RefineBoundary, ZoneVariantsKeepThePolygonsOfBothRegions) {
    struct Case {
        const char* name;
        PassFn pass;
    };
    std::vector<std::vector<int>> maps;
    for (const Case& c :
         {Case{"zone1", srfit4RefineZoneBoundary1}, Case{"zone2", srfit4RefineZoneBoundary2},
          Case{"zone3", srfit4RefineZoneBoundary3}}) {
        SCOPED_TRACE(c.name);
        Painted p = stair(17, 3);
        const int total = p.size(1) + p.size(2);
        int status = -1;
        const std::string log = runPass(c.pass, &p, &status);
        EXPECT_EQ(status, 0);
        EXPECT_GE(refinedLines(log), 1);
        EXPECT_EQ(p.size(1) + p.size(2), total);
        EXPECT_TRUE(p.connected());
        maps.push_back(p.map);
    }
    // The quadratic variants are one pass under two names.
    EXPECT_EQ(maps[1], maps[2]);
}

TEST(RefineBoundary, BadMapIsReportedAndLeftAlone) {
    Painted p = stair(17, 3);
    p.map[5] = 7;  // outside 0..n
    const std::vector<int> before = p.map;
    int status = 0;
    runPass(superRefineBoundary, &p, &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(p.map, before);
}

// --- The path along a curve ---

struct Grid {
    NamedMesh g;
    explicit Grid(int n, int m) : g(grids::grid(n, m)) {}
    int v(double x, double y) const { return vertexAt(g.mesh, {x, y, 0.0}); }
};

Bcv lineCurve(std::array<double, 3> p0, std::array<double, 3> p1) {
    Bcv c;
    cagdCreLineBcv(p0.data(), p1.data(), &c);
    return c;
}

TEST(GetBoundEdge, FollowsAStraightCurveAlongAGridLine) {
    Grid g(20, 6);
    const Bcv c = lineCurve({0, 3, 0}, {20, 3, 0});
    std::vector<int> edges(64);
    int count = 0;
    ASSERT_EQ(srfit3GetBoundEdge(g.g.mesh, g.v(2, 3), g.v(10, 3), c, 1.0, 64, &count, edges.data()),
              0);
    ASSERT_EQ(count, 8);
    for (int i = 0; i < count; i++) {
        const MeshEdge& e = g.g.mesh.edge.list[static_cast<size_t>(edges[static_cast<size_t>(i)])];
        EXPECT_EQ(positionOf(g.g.mesh, e.start)[1], 3.0);
        EXPECT_EQ(positionOf(g.g.mesh, e.end)[1], 3.0);
    }
}

TEST(GetBoundEdge, RingNeighbourOfTheTargetGivesOneEdge) {
    Grid g(20, 6);
    const Bcv c = lineCurve({0, 3, 0}, {20, 3, 0});
    std::vector<int> edges(8);
    int count = 0;
    ASSERT_EQ(srfit3GetBoundEdge(g.g.mesh, g.v(4, 2), g.v(5, 3), c, 1.0, 8, &count, edges.data()),
              0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(edges[0], edgeJoining(g.g.mesh, g.v(4, 2), g.v(5, 3)));
}

TEST(GetBoundEdge, RefusesWithoutRoomOrOutsideTheWindow) {
    Grid g(20, 6);
    const Bcv c = lineCurve({0, 3, 0}, {20, 3, 0});
    std::vector<int> edges(64);
    int count = 0;
    // Eight edges do not fit into room for three.
    EXPECT_EQ(srfit3GetBoundEdge(g.g.mesh, g.v(2, 3), g.v(10, 3), c, 1.0, 3, &count, edges.data()),
              1);
    // Start and target have the same foot: the window is one parameter and the first step
    // leaves it.
    EXPECT_EQ(
        srfit3GetBoundEdge(g.g.mesh, g.v(10, 3), g.v(10, 5), c, 1.0, 64, &count, edges.data()), 2);
    // A mean length of 0 allows no step.
    EXPECT_EQ(srfit3GetBoundEdge(g.g.mesh, g.v(2, 3), g.v(10, 3), c, 0.0, 64, &count, edges.data()),
              2);
}

// --- The side flood ---

TEST(DividOneRegion, FloodStopsAtMarkedEdgesAndUnlistedPolygons) {
    Grid g(10, 6);
    const MeshData& mesh = g.g.mesh;
    // Listed: rows 0..3; walls: the edges along y = 2.
    std::vector<int> list;
    for (int l = 1; l < mesh.loop.num; l++) {
        int i = 0, j = 0;
        grids::quadOf(l, 10, &i, &j);
        if (j <= 3) list.push_back(l);
    }
    std::vector<unsigned char> walls(static_cast<size_t>(mesh.edge.num), 0);
    for (int x = 0; x < 10; x++)
        walls[static_cast<size_t>(edgeJoining(mesh, g.v(x, 2), g.v(x + 1, 2)))] = 1;
    std::vector<int> labels(static_cast<size_t>(mesh.loop.num), 0);
    ASSERT_EQ(srfit3DividOneRegion(mesh, static_cast<int>(list.size()), list.data(), walls.data(),
                                   5, 1, labels.data()),
              0);
    for (int l = 1; l < mesh.loop.num; l++) {
        int i = 0, j = 0;
        grids::quadOf(l, 10, &i, &j);
        EXPECT_EQ(labels[static_cast<size_t>(l)], j <= 1 ? 5 : 0) << l;
    }
}

// --- The smoothing of one line ---

// The stair line of STAIR(h, a) from its bottom end, as the pass would give it.
EdgeChain stairChain(const Grid& g, int h, int a) {
    std::vector<int> edges;
    for (int j = 0; j < h; j++) {
        const int x = 20 + a * (j % 2);
        edges.push_back(edgeJoining(g.g.mesh, g.v(x, j), g.v(x, j + 1)));
        if (j + 1 < h) {
            const int nx = 20 + a * ((j + 1) % 2);
            for (int s = 0; s < a; s++) {
                const int x0 = nx > x ? x + s : x - s;
                const int x1 = nx > x ? x0 + 1 : x0 - 1;
                edges.push_back(edgeJoining(g.g.mesh, g.v(x0, j + 1), g.v(x1, j + 1)));
            }
        }
    }
    EdgeChain chain;
    polyGetEdgeChainVrtx(g.g.mesh, static_cast<int>(edges.size()), edges.data(), &chain);
    return chain;
}

std::vector<int> regionList(const Painted& p, int a, int k) {
    std::vector<int> list;
    for (int r : {a, k})
        for (int l = 1; l < p.m.mesh.loop.num; l++)
            if (p.map[static_cast<size_t>(l)] == r) list.push_back(l);
    return list;
}

TEST(SmoothRegionBoundary, StraightCurveGivesANearlyStraightLine) {
    Painted p = stair(10, 3);
    Grid g(40, 10);
    const EdgeChain chain = stairChain(g, 10, 3);
    ASSERT_EQ(chain.nedge, 37);
    const Bcv c = lineCurve({20, 0, 0}, {23, 10, 0});
    const std::vector<int> list = regionList(p, 1, 2);
    const int total = p.size(1) + p.size(2);
    int moved = 0;
    ASSERT_EQ(superSmoothRegionBoundary(p.m.mesh, chain, c, 1, 2, static_cast<int>(list.size()),
                                        list.data(), 1.0, &moved, p.map.data()),
              0);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(p.size(1) + p.size(2), total);
    EXPECT_TRUE(p.connected());
    // Apart from the kept end edges, the new boundary stays within one square of the segment.
    for (const auto& q : p.boundary(1, 2)) {
        const double x = 20.0 + 0.3 * q[1];
        if (q[1] > 1.0 && q[1] < 9.0) {
            EXPECT_LE(std::fabs(q[0] - x), 1.0 + 1e-9) << q[1];
        }
    }
}

// Region k is the block 2 <= i < 18, 1 <= j <= 2 inside region a on GRID(20, 6); the old line
// is k's lower side and the curve runs along its upper side. The new line leaves k's side with
// its start polygon only: status 6, nothing moves.
TEST(SmoothRegionBoundary, OnePolygonOnASideLeavesTheMapAlone) {
    Painted p(grids::grid(20, 6), 2, [](int l) {
        int i = 0, j = 0;
        grids::quadOf(l, 20, &i, &j);
        return (i >= 2 && i < 18 && j >= 1 && j <= 2) ? 2 : 1;
    });
    Grid g(20, 6);
    std::vector<int> edges;
    for (int x = 2; x < 18; x++) edges.push_back(edgeJoining(g.g.mesh, g.v(x, 1), g.v(x + 1, 1)));
    EdgeChain chain;
    ASSERT_EQ(polyGetEdgeChainVrtx(g.g.mesh, 16, edges.data(), &chain), 0);
    const Bcv c = lineCurve({2, 3, 0}, {18, 3, 0});
    const std::vector<int> list = regionList(p, 1, 2);
    const std::vector<int> before = p.map;
    int moved = 1;
    int status = -1;
    {
        mfix::LogCapture log({kTraceSmooth});
        status = superSmoothRegionBoundary(p.m.mesh, chain, c, 1, 2, static_cast<int>(list.size()),
                                           list.data(), 1.0, &moved, p.map.data());
        const std::string text = log.text();
        EXPECT_EQ(mfix::intValues(text, "numkpoly="), std::vector<long>{1});
    }
    EXPECT_EQ(status, 6);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(p.map, before);
}

TEST(SmoothRegionBoundary, RefusesAFirstEdgeOutsideTheTwoRegions) {
    Painted p = stair(10, 3);
    Grid g(40, 10);
    const EdgeChain chain = stairChain(g, 10, 3);
    const Bcv c = lineCurve({20, 0, 0}, {23, 10, 0});
    const std::vector<int> list = regionList(p, 1, 2);
    const std::vector<int> before = p.map;
    int moved = 1;
    // Regions 1 and 3: the old line does not lie between them.
    EXPECT_EQ(superSmoothRegionBoundary(p.m.mesh, chain, c, 1, 3, static_cast<int>(list.size()),
                                        list.data(), 1.0, &moved, p.map.data()),
              3);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(p.map, before);
    // A chain too short for the kept end edges.
    EdgeChain shortChain;
    const int two[2] = {chain.edge[0], chain.edge[1]};
    polyGetEdgeChainVrtx(p.m.mesh, 2, two, &shortChain);
    EXPECT_EQ(
        superSmoothRegionBoundary(p.m.mesh, shortChain, c, 1, 2, static_cast<int>(list.size()),
                                  list.data(), 1.0, &moved, p.map.data()),
        7);
    EXPECT_EQ(p.map, before);
}

TEST(GetNewPolygonSet, FollowsTheCurrentMap) {
    Painted p = stair(4, 3);
    PolygonSet set;
    ASSERT_EQ(srfitGenPolygonSet(p.m.mesh.loop.num, 2, p.map.data(), &set), 0);
    // Region 2 takes everything: region 1 has no polygon left, region 2 all of them.
    for (size_t l = 1; l < p.map.size(); l++) p.map[l] = 2;
    std::vector<int> list(p.map.size());
    int count = 0;
    EXPECT_EQ(srfit3GetNewPolygonSet(p.m.mesh, set, p.map.data(), 1, static_cast<int>(list.size()),
                                     &count, list.data()),
              1);
    EXPECT_EQ(srfit3GetNewPolygonSet(p.m.mesh, set, p.map.data(), 2, static_cast<int>(list.size()),
                                     &count, list.data()),
              0);
    EXPECT_EQ(count, static_cast<int>(p.map.size()) - 1);
}

}  // namespace
