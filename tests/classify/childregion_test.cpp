// Region-map repair: flag refresh from polygon counts, split regions and where their detached
// pieces go, child regions and the merge of a child into its parent.
#include "classify/childregion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "numerics/index.h"
#include "runtime/trace.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/tempdir.h"
#include "tests/topology/region_maps.h"

namespace {

constexpr int kTraceRemap = 29104;

// Whether a "<label>" line of srfit2ResetRegionFlag carries the value.
bool tracedContains(const std::string& log, const std::string& label, int value) {
    const std::string line = "*srfit2ResetRegionFlag*";
    const std::string key = "<" + label + ">";
    size_t pos = 0;
    while ((pos = log.find(line, pos)) != std::string::npos) {
        const size_t eol = log.find('\n', pos);
        const std::string text = log.substr(pos, eol - pos);
        const size_t k = text.find(key);
        if (k != std::string::npos && std::atoi(text.c_str() + k + key.size()) == value)
            return true;
        pos = eol;
    }
    return false;
}

// The polygon set of a map over the mesh's loops with region numbers 0..n.
PolygonSet setOf(const std::vector<int>& map, int n) {
    PolygonSet set;
    srfitInitPolygonSet(&set);
    EXPECT_EQ(srfitGenPolygonSet(static_cast<int>(map.size()), n, map.data(), &set), 0);
    return set;
}

// Square (i, j) of a flatGrid with nx columns holds loops 2 (j nx + i) + 1 and + 2.
void paintSquare(std::vector<int>* map, int nx, int i, int j, int r) {
    (*map)[at(2 * (j * nx + i) + 1)] = r;
    (*map)[at(2 * (j * nx + i) + 2)] = r;
}

TEST(ChildRegion, ResetRegionFlagFollowsPolygonCounts) {
    // flatGrid(11, 1) has 22 polygons: region 1 gets 8, regions 2 and 3 get 7 each, region 4 none.
    const NamedMesh m = flatGrid(11, 1);
    ASSERT_EQ(m.status, 0);
    std::vector<int> map(at(m.mesh.loop.num), 0);
    for (int l = 1; l < m.mesh.loop.num; l++) map[at(l)] = l <= 8 ? 1 : (l <= 15 ? 2 : 3);
    struct Case {
        const char* name;
        int region;
        unsigned char oldFlag, newFlag;
        const char* label;  // logged label, or nullptr
    };
    const std::vector<Case> cases = {
        {"8 polygons, old 0: revived", 1, 0, 1, "revival="},
        {"7 polygons, old 0: stays off", 2, 0, 0, nullptr},
        {"7 polygons, old 1: stays on", 3, 1, 1, "mini_region="},
        {"no polygon, old 1: cleared", 4, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> flags(5, 0);
        flags[at(c.region)] = c.oldFlag;
        TempDir dir;
        openTraceLog(dir.file("t.log"), {kTraceRemap});
        ASSERT_EQ(srfit2ResetRegionFlag(m.mesh, 4, flags.data(), map.data()), 0);
        traceReset();
        EXPECT_EQ(flags[at(c.region)], c.newFlag);
        const std::string log = readFile(dir.file("t.log"));
        for (const char* label : {"revival=", "mini_region="}) {
            const bool logged = c.label != nullptr && std::string(c.label) == label;
            EXPECT_EQ(tracedContains(log, label, c.region), logged) << label;
        }
    }
}

// A 4 x 3 grid: region 1 is column 0 and column 3 (two pieces of 6 polygons), column 1 and
// square (2, 0) are region 2, squares (2, 1) and (2, 2) region 3.
struct SplitGrid {
    NamedMesh m = flatGrid(4, 3);
    std::vector<int> map;
    SplitGrid() : map(at(m.mesh.loop.num), 0) {
        for (int j = 0; j < 3; j++) {
            paintSquare(&map, 4, 0, j, 1);
            paintSquare(&map, 4, 1, j, 2);
            paintSquare(&map, 4, 2, j, j == 0 ? 2 : 3);
            paintSquare(&map, 4, 3, j, 1);
        }
    }
};

TEST(ChildRegion, SplitRegionKeepsFirstPieceAndHandsOtherToBestNeighbour) {
    SplitGrid g;
    ASSERT_EQ(g.m.status, 0);
    std::vector<unsigned char> flags = {0, 1, 1, 1};
    const PolygonSet set = setOf(g.map, 3);
    int count = 0;
    std::vector<unsigned char> split(4, 9);
    ASSERT_EQ(
        srfit2ChkRegionMap(g.m.mesh, 3, flags.data(), g.map.data(), set, &count, split.data()), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(split, (std::vector<unsigned char>{0, 1, 0, 0}));

    std::vector<unsigned char> changed(4, 0);
    std::vector<int> map = g.map;
    ASSERT_EQ(srfit3RemapExRegion(g.m.mesh, set, 3, split.data(), changed.data(), map.data()), 0);
    EXPECT_EQ(changed, (std::vector<unsigned char>{0, 1, 0, 0}));
    // Column 3 meets region 3 across two edges and region 2 across one: it goes to region 3.
    std::vector<int> expect = g.map;
    for (int j = 0; j < 3; j++) paintSquare(&expect, 4, 3, j, 3);
    EXPECT_EQ(map, expect);
}

TEST(ChildRegion, LocalRegionLabelsPiecesInOrderFound) {
    SplitGrid g;
    const PolygonSet set = setOf(g.map, 3);
    const std::vector<int> list(set.list.begin() + set.start[1],
                                set.list.begin() + set.start[1] + set.count[1]);
    int ntobi = 0;
    std::vector<int> tobi(256, 0), label(at(g.m.mesh.loop.num), 7);
    ASSERT_EQ(srfit3RemapLocalRegion(g.m.mesh, static_cast<int>(list.size()), list.data(), 1, 3,
                                     g.map.data(), &ntobi, tobi.data(), label.data()),
              0);
    ASSERT_EQ(ntobi, 1);
    EXPECT_EQ(tobi[0], 5);  // pieces 4 (column 0, found first, kept) and 5
    for (int l = 1; l < g.m.mesh.loop.num; l++) {
        const int col = ((l - 1) / 2) % 4;
        EXPECT_EQ(label[at(l)], col == 0 ? 4 : (col == 3 ? 5 : 0)) << l;
    }
    // A listed polygon that no longer carries the region number.
    std::vector<int> other = g.map;
    other[at(list[0])] = 2;
    EXPECT_EQ(srfit3RemapLocalRegion(g.m.mesh, static_cast<int>(list.size()), list.data(), 1, 3,
                                     other.data(), &ntobi, tobi.data(), label.data()),
              1);
}

TEST(ChildRegion, PiecesWithoutNeighbourAndStaleRegionsStay) {
    // Two separate patches of region 1: the second piece touches only the exterior.
    const NamedMesh m = twoPatches();
    ASSERT_EQ(m.status, 0);
    std::vector<int> map(at(m.mesh.loop.num), 1);
    map[0] = 0;
    std::vector<unsigned char> flags = {0, 1};
    const PolygonSet set = setOf(map, 1);
    int count = 0;
    std::vector<unsigned char> split(2, 0);
    ASSERT_EQ(srfit2ChkRegionMap(m.mesh, 1, flags.data(), map.data(), set, &count, split.data()),
              0);
    EXPECT_EQ(count, 1);
    std::vector<unsigned char> changed(2, 0);
    std::vector<int> after = map;
    ASSERT_EQ(srfit3RemapExRegion(m.mesh, set, 1, split.data(), changed.data(), after.data()), 0);
    EXPECT_EQ(changed[1], 1);
    EXPECT_EQ(after, map);

    // The region's first listed polygon no longer carries its number: not tested.
    std::vector<int> stale = map;
    stale[at(set.list[at(set.start[1])])] = 0;
    ASSERT_EQ(srfit2ChkRegionMap(m.mesh, 1, flags.data(), stale.data(), set, &count, split.data()),
              0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(split[1], 0);
}

TEST(ChildRegion, CheckChildRegionFindsSingleNeighbour) {
    struct Case {
        const char* name;
        RegionMapFixture fx;
        std::vector<unsigned char> child;
        std::vector<int> parent;
    };
    const std::vector<Case> cases = {
        // The plate's outer region meets only the island too (the exterior does not count).
        {"island20", island20(), {0, 1, 1}, {0, 2, 1}},
        {"cube4: every face has four neighbours",
         cube4(),
         {0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int count = -1;
        std::vector<unsigned char> child(at(c.fx.nregion) + 1, 9);
        std::vector<int> parent(at(c.fx.nregion) + 1, 9);
        ASSERT_EQ(srfit3CheckChildRegion(c.fx.mesh(), c.fx.nregion, c.fx.flags.data(),
                                         c.fx.map.data(), &count, child.data(), parent.data()),
                  0);
        EXPECT_EQ(child, c.child);
        EXPECT_EQ(parent, c.parent);
        int expect = 0;
        for (unsigned char b : c.child) expect += b;
        EXPECT_EQ(count, expect);
    }
}

// Region numbers are never compacted: the same island under the numbers 60000 and 99999 of a
// map with 100000 numbers gives the same children, and a neighbour whose flag is 0 does not
// count (the cube face 1 then touches only faces 3 to 6 of its four neighbours left live).
TEST(ChildRegion, CheckChildRegionOnSparseNumbersAndFreeNeighbours) {
    {
        SCOPED_TRACE("island20 renumbered");
        const RegionMapFixture fx = island20();
        const int n = 100000;
        const int number[3] = {0, 60000, 99999};
        std::vector<int> map = fx.map;
        for (int& r : map) r = number[r];
        std::vector<unsigned char> flags(at(n) + 1, 0);
        flags[at(number[1])] = flags[at(number[2])] = 1;
        std::vector<unsigned char> child(at(n) + 1, 9);
        std::vector<int> parent(at(n) + 1, 9);
        int count = -1;
        ASSERT_EQ(srfit3CheckChildRegion(fx.mesh(), n, flags.data(), map.data(), &count,
                                         child.data(), parent.data()),
                  0);
        EXPECT_EQ(count, 2);
        for (int r = 0; r <= n; r++) {
            const bool live = r == number[1] || r == number[2];
            ASSERT_EQ(child[at(r)], live ? 1 : 0) << r;
        }
        EXPECT_EQ(parent[at(number[1])], number[2]);
        EXPECT_EQ(parent[at(number[2])], number[1]);
    }
    {
        SCOPED_TRACE("cube4 with faces 3 to 6 free");
        const RegionMapFixture fx = cube4();
        std::vector<unsigned char> flags = fx.flags;
        for (int r = 3; r <= 6; r++) flags[at(r)] = 0;
        std::vector<unsigned char> child(7, 9);
        std::vector<int> parent(7, 9);
        int count = -1;
        ASSERT_EQ(srfit3CheckChildRegion(fx.mesh(), 6, flags.data(), fx.map.data(), &count,
                                         child.data(), parent.data()),
                  0);
        // Faces 1 (z = 0) and 2 (z = 4) do not touch; each has no live neighbour left.
        EXPECT_EQ(count, 0);
        EXPECT_EQ(child, std::vector<unsigned char>(7, 0));
    }
}

TEST(ChildRegion, MergeChildNeedsFlexKindDistanceAndAngle) {
    // Parent: the flat half of a plate bent by 60 degrees; child: the folded half. Its mean
    // angle to the parent's proxy is near 60 degrees.
    const NamedMesh bent = bentPlate(3, 3, 60.0);
    const RegionMapFixture island = island20();
    struct Case {
        const char* name;
        bool bentPlate;
        int kind;
        double distol, angtol;
        bool merged;
    };
    const std::vector<Case> cases = {
        {"coplanar island, biquadratic", false, 2, 0.01, 1.0, true},
        {"coplanar island, bicubic", false, 3, 0.01, 1.0, true},
        {"coplanar island, kind 4 never merges", false, 4, 0.01, 1.0, false},
        {"coplanar island, kind 1 never merges", false, 1, 0.01, 1.0, false},
        {"folded child within a wide angle limit", true, 2, 1e6, 80.0, true},
        {"folded child near in distance but at a large angle", true, 2, 1e6, 10.0, false},
        {"folded child within the angle, too far", true, 2, 1e-6, 80.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshData& mesh = c.bentPlate ? bent.mesh : island.mesh();
        const PolygonProp prop = polygonPropsOf(mesh);
        std::vector<int> map;
        if (c.bentPlate) {
            map.assign(at(mesh.loop.num), 2);
            map[0] = 0;
            for (int l = 1; l <= 18; l++) map[at(l)] = 1;
        } else {
            map = island.map;
        }
        std::vector<int> mlist, klist;
        for (int l = 1; l < mesh.loop.num; l++) (map[at(l)] == 1 ? mlist : klist).push_back(l);
        std::vector<unsigned char> flags = {0, 1, 1};
        const std::vector<int> before = map;
        ASSERT_EQ(srfit3MergeChildRegion(mesh, prop, static_cast<int>(mlist.size()), mlist.data(),
                                         static_cast<int>(klist.size()), klist.data(), 1, 2, c.kind,
                                         c.distol, c.angtol, flags.data(), map.data()),
                  0);
        if (c.merged) {
            EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 0}));
            for (int l = 1; l < mesh.loop.num; l++) EXPECT_EQ(map[at(l)], 1) << l;
        } else {
            EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
            EXPECT_EQ(map, before);
        }
    }
}

}  // namespace
