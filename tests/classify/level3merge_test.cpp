// Level-3 merges zone by zone: only the selected zone's polygons change, and merge level 0
// leaves the map as it was.
#include "classify/level3merge.h"

#include <gtest/gtest.h>

#include <vector>

#include "numerics/index.h"
#include "tests/segment/plate_fixtures.h"

namespace {

SegParam params(int mergelevel) {
    SegParam p{};
    p.mergelevel = mergelevel;
    p.mergeproxy = 2;
    p.numsmooth1 = 3;
    p.numsmooth2 = 3;
    p.numsmooth3 = 2;
    p.numkloop1 = 2;
    p.numkloop2 = 2;
    p.numkloop3 = 2;
    p.mindistol = 0.5;
    p.minangtol = 5.0;
    p.maxdistol = 1.0;
    p.basedistol = 0.5;
    p.baseangtol = 5.0;
    return p;
}

// flatGrid(8, 2), coplanar: region r (1..4) is the pair of columns 2 (r - 1) and 2 r - 1.
struct FourRegions {
    NamedMesh m = flatGrid(8, 2);
    PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> map;
    std::vector<int> emarks;
    PolygonSet set;
    FourRegions() : map(at(m.mesh.loop.num), 0), emarks(at(m.mesh.edge.num), 0) {
        for (int l = 1; l < m.mesh.loop.num; l++) map[at(l)] = ((l - 1) / 2) % 8 / 2 + 1;
        srfitInitPolygonSet(&set);
        srfitGenPolygonSet(m.mesh.loop.num, 4, map.data(), &set);
    }
    // The region number of every loop of region r of the original map.
    std::vector<int> numbersOf(const std::vector<int>& now, int r) const {
        std::vector<int> out;
        for (int l = 1; l < m.mesh.loop.num; l++)
            if (map[at(l)] == r) out.push_back(now[at(l)]);
        return out;
    }
};

TEST(Level3Merge, MergesOnlyTheSelectedZone) {
    enum Routine { Primitive, General };
    struct Case {
        const char* name;
        Routine routine;
        int mergelevel;
        std::vector<unsigned char> zone, flags;
        bool mergesOneAndTwo;
    };
    const std::vector<Case> cases = {
        {"primitive, level 0", Primitive, 0, {0, 1, 1, 1, 0}, {0, 1, 1, 0, 1}, false},
        {"general, level 0", General, 0, {0, 5, 5, 1, 5}, {0, 1, 1, 1, 1}, false},
        // Region 3: zone 1 but unflagged; region 4: a fillet (zone 0).
        {"primitive merges flagged zone 1", Primitive, 2, {0, 1, 1, 1, 0}, {0, 1, 1, 0, 1}, true},
        // Region 4 (zone 5) is cut off from 1 and 2 by region 3 (zone 1).
        {"general merges zone 5", General, 2, {0, 5, 5, 1, 5}, {0, 1, 1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FourRegions g;
        ASSERT_EQ(g.m.status, 0);
        std::vector<int> map = g.map;
        const int status =
            c.routine == Primitive
                ? srfit3MergePrimitiveRegion(g.m.mesh, g.prop, g.emarks.data(),
                                             params(c.mergelevel), 4, g.set, c.zone.data(),
                                             c.flags.data(), map.data())
                : srfit3MergeGeneralRegion(g.m.mesh, g.prop, g.emarks.data(), params(c.mergelevel),
                                           4, g.set, c.zone.data(), map.data());
        ASSERT_EQ(status, 0);
        if (!c.mergesOneAndTwo) {
            EXPECT_EQ(map, g.map);
            continue;
        }
        // Regions 1 and 2 end as one of their own numbers; 3 and 4 are untouched.
        const int survivor = map[1];

        EXPECT_TRUE(survivor == 1 || survivor == 2);
        for (int r : {1, 2})
            for (int v : g.numbersOf(map, r)) EXPECT_EQ(v, survivor);
        for (int r : {3, 4})
            for (int v : g.numbersOf(map, r)) EXPECT_EQ(v, r);
        EXPECT_EQ(map[0], 0);
    }
}

}  // namespace
