// Slim rates of polygon sets, slim-group searches over strips of regions, and the regrowth of a
// band between two regions.
#include "classify/slimgroup.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh/regionmap.h"
#include "numerics/index.h"
#include "tests/segment/plate_fixtures.h"

namespace {

// Collects loop indices 1 through num-1 in order and skips slot 0, so the result is every polygon
// of the mesh; the tests use it as the whole set or the whole band.
std::vector<int> allLoops(const MeshData& mesh) {
    std::vector<int> out;
    for (int l = 1; l < mesh.loop.num; l++) out.push_back(l);
    return out;
}

// The expected rates match the short extent over the long one: 2 / 20 = 0.1 for either orientation
// of the strip, 4 / 4 = 1.0 for the square.
TEST(SlimGroup, SlimRateOfStripsSquaresAndPoints) {
    NamedMesh point = flatGrid(3, 3);
    // Every vertex is moved onto (1, 2, 3), so both extents are zero; the expected 1.0 pins that
    // degenerate case instead of a division by zero.
    for (int v = 0; v < point.mesh.vrtx.num; v++) {
        point.mesh.vrtx.list[at(v)].x = 1.0;
        point.mesh.vrtx.list[at(v)].y = 2.0;
        point.mesh.vrtx.list[at(v)].z = 3.0;
    }
    struct Case {
        const char* name;
        NamedMesh m;
        double rate;
    };
    const std::vector<Case> cases = {
        {"20 x 2 strip", flatGrid(20, 2), 0.1},
        {"2 x 20 strip", flatGrid(2, 20), 0.1},
        {"4 x 4 square", flatGrid(4, 4), 1.0},
        {"every vertex at one point", point, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.m.status, 0);
        const std::vector<int> loops = allLoops(c.m.mesh);
        // Starts at -1 so that a call returning 0 without writing the rate fails the comparison.
        double rate = -1.0;
        ASSERT_EQ(srfit3CalcSlimRate(c.m.mesh, static_cast<int>(loops.size()), loops.data(), &rate),
                  0);
        EXPECT_NEAR(rate, c.rate, 1e-9);
    }
}

TEST(SlimGroup, FragRangeOfListedGroups) {
    // flatGrid(20, 2): group 1 the row y < 1, group 2 the row y > 1; both rows together span 20
    // along the first axis and 2 along the second, centred at (10, 1, 0).
    const NamedMesh m = flatGrid(20, 2);
    std::vector<int> map(at(m.mesh.loop.num), 0);
    // Each square is two loops, so the first row of 20 squares is loops 1..40 (group 1) and the
    // second row is loops 41..80 (group 2).
    for (int l = 1; l < m.mesh.loop.num; l++) map[at(l)] = l <= 40 ? 1 : 2;
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(m.mesh.loop.num, 2, map.data(), &set), 0);
    // The groups are listed out of order; the range covers both rows either way.
    const int groups[2] = {2, 1};
    double c[3], axes[3][3], r1[2], r2[2], r3[2];
    ASSERT_EQ(srfit2CalcFragRange(m.mesh, 2, groups, set, c, axes, r1, r2, r3), 0);
    EXPECT_NEAR(c[0], 10.0, 1e-9);
    EXPECT_NEAR(c[1], 1.0, 1e-9);
    EXPECT_NEAR(r1[1] - r1[0], 20.0, 1e-9);
    EXPECT_NEAR(r2[1] - r2[0], 2.0, 1e-9);
    // The mesh is flat, so the third range has zero width.
    EXPECT_NEAR(r3[1] - r3[0], 0.0, 1e-9);
}

// flatGrid(30, 1) cut into three regions of 10 x 1 squares (slim rate 0.1 each; all three
// together 1/30).
struct ThreeStrips {
    // 30 squares in one row give 60 loops.
    NamedMesh m = flatGrid(30, 1);
    std::vector<int> map;
    PolygonSet set;
    int rowlen = 0;
    // Slot 0 of flags is unused, and regions 1..3 are flagged; bits is the buffer that
    // srfitNearFragmentMap fills, with the row length it writes into rowlen.
    std::vector<unsigned char> bits, flags{0, 1, 1, 1};
    GeomProp geom;
    ThreeStrips() : map(at(m.mesh.loop.num), 0), bits(64, 0) {
        // (l - 1) / 20 + 1 puts loops 1..20 in region 1, 21..40 in region 2 and 41..60 in region
        // 3, each 10 squares long.
        for (int l = 1; l < m.mesh.loop.num; l++) map[at(l)] = (l - 1) / 20 + 1;
        srfitInitPolygonSet(&set);
        srfitGenPolygonSet(m.mesh.loop.num, 3, map.data(), &set);
        srfitNearFragmentMap(m.mesh, 3, flags.data(), map.data(), &rowlen, bits.data());
        poly2AlcGeomProp(m.mesh.loop.num, &geom);
    }
};

// ids holds one group id per region (0 means no group). The passing swapzone of 0.04 and the
// failing 0.03 bracket the joined rate of 1/30 ≈ 0.033. The slimrate of 0.09 falls below each
// strip's 0.1.
TEST(SlimGroup, FindSlimGroupsOverThreeStrips) {
    struct Case {
        const char* name;
        bool streamOnly;  // srfit3FindSlimStreamGroup, else srfit3FindSlimGroup
        int minslimnum;
        double slimrate, swapzone;
        float ratio2;  // curvature ratio of region 2's polygons
        std::vector<unsigned char> zone;
        std::vector<int> ids;
    };
    const std::vector<Case> cases = {
        {"stream: group of exactly minslimnum",
         true,
         3,
         0.2,
         0.04,
         0.0f,
         {0, 4, 4, 4},
         {0, 1, 1, 1}},
        {"stream: one member short", true, 4, 0.2, 0.04, 0.0f, {0, 4, 4, 4}, {0, 0, 0, 0}},
        {"stream: group too wide", true, 3, 0.2, 0.03, 0.0f, {0, 4, 4, 4}, {0, 0, 0, 0}},
        {"stream: strips not slim enough", true, 3, 0.09, 0.04, 0.0f, {0, 4, 4, 4}, {0, 0, 0, 0}},
        {"stream: curved middle strip breaks the group",
         true,
         1,
         0.2,
         0.2,
         0.3f,
         {0, 4, 4, 4},
         {0, 1, 0, 2}},
        {"stream: low curvature ratio still slim",
         true,
         3,
         0.2,
         0.04,
         0.125f,
         {0, 4, 4, 4},
         {0, 1, 1, 1}},
        {"stream: middle strip not a stream", true, 1, 0.2, 0.2, 0.0f, {0, 4, 1, 4}, {0, 1, 0, 2}},
        {"any zone: one zone", false, 3, 0.2, 0.04, 0.0f, {0, 1, 1, 1}, {0, 1, 1, 1}},
        {"any zone: zones never mix", false, 3, 0.2, 0.04, 0.0f, {0, 1, 5, 1}, {0, 0, 0, 0}},
        {"any zone: singles", false, 1, 0.2, 0.2, 0.0f, {0, 1, 5, 1}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, because the curvature ratios of region 2 are overwritten
        // below.
        ThreeStrips s;
        ASSERT_EQ(s.m.status, 0);
        // Loops 21..40 are exactly region 2.
        for (int l = 21; l <= 40; l++) s.geom.ratio[at(l)] = c.ratio2;
        RegionParam param{};
        param.minslimnum = c.minslimnum;
        param.slimrate = c.slimrate;
        param.swapzone = c.swapzone;
        int ngroup = -1;
        // The sentinels 9 and -1 catch outputs the search leaves unwritten.
        std::vector<int> ids(4, 9);
        const int status =
            c.streamOnly
                ? srfit3FindSlimStreamGroup(s.m.mesh, s.geom, param, 3, s.flags.data(),
                                            c.zone.data(), s.set, s.rowlen, s.bits.data(), &ngroup,
                                            ids.data())
                : srfit3FindSlimGroup(s.m.mesh, s.geom, param, 3, s.flags.data(), c.zone.data(),
                                      s.set, s.rowlen, s.bits.data(), &ngroup, ids.data());
        ASSERT_EQ(status, 0);
        EXPECT_EQ(ids, c.ids);
        int expect = 0;
        // Group ids run from 1 without gaps, so the expected count is the largest id.
        for (int id : c.ids) expect = std::max(expect, id);
        EXPECT_EQ(ngroup, expect);
    }
}

TEST(SlimGroup, UnfairBoundaryAppliesOnlyWithFewUnlabelled) {
    // flatGrid(10, 3): region 1 the columns x < 5, region 2 the rest; the band is all 60
    // polygons, so int(0.1 * 60) = 6 may stay unlabelled. Polygons are cut off by stopping every
    // edge they have.
    const NamedMesh m = flatGrid(10, 3);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> map0(at(m.mesh.loop.num), 0);
    // ((l - 1) / 2) % 10 is the column of the square that loop l belongs to, so columns 0..4 are
    // region 1.
    for (int l = 1; l < m.mesh.loop.num; l++) map0[at(l)] = ((l - 1) / 2) % 10 < 5 ? 1 : 2;
    const std::vector<int> band = allLoops(m.mesh);
    // Returns the two loops of the square at column i and row j.
    auto square = [](int i, int j) {
        return std::vector<int>{2 * (j * 10 + i) + 1, 2 * (j * 10 + i) + 2};
    };
    std::vector<int> six;
    // These are three corner squares, 6 loops in all, which is exactly the int(0.1 * 60)
    // allowance.
    for (auto sq : {square(0, 0), square(0, 2), square(9, 0)})
        six.insert(six.end(), sq.begin(), sq.end());
    std::vector<int> seven = six;
    // One more triangle, taken from the fourth corner, goes past the allowance.
    seven.push_back(square(9, 2)[0]);
    struct Case {
        const char* name;
        std::vector<int> cut;
        int changed;
    };
    const std::vector<Case> cases = {
        {"nothing cut off", {}, 1},
        {"exactly int(0.1 n) cut off", six, 1},
        {"one more cut off", seven, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> stop(at(m.mesh.edge.num), 0);
        std::vector<unsigned char> isCut(at(m.mesh.loop.num), 0);
        for (int l : c.cut) isCut[at(l)] = 1;
        // Every edge with a cut loop on either side is stopped; a side value of 0 or less means
        // there is no loop there.
        for (int e = 0; e < m.mesh.edge.num; e++) {
            const MeshEdge& g = m.mesh.edge.list[at(e)];
            if ((g.loopA > 0 && isCut[at(g.loopA)]) || (g.loopB > 0 && isCut[at(g.loopB)]))
                stop[at(e)] = 1;
        }
        std::vector<int> map = map0;
        int changed = -1;
        ASSERT_EQ(superSmoothUnfairBoundary(m.mesh, prop, stop.data(), 1, 2,
                                            static_cast<int>(band.size()), band.data(), &changed,
                                            map.data()),
                  0);
        EXPECT_EQ(changed, c.changed);
        // When nothing changes, the map must be left exactly as it was.
        if (c.changed == 0) {
            EXPECT_EQ(map, map0);
        } else {
            for (int l = 1; l < m.mesh.loop.num; l++) {
                if (isCut[at(l)]) {
                    // Cut-off polygons cannot be reached through a stopped edge, so they keep
                    // their old labels.
                    EXPECT_EQ(map[at(l)], map0[at(l)]) << l;
                }
                // The band is relabelled only between the two regions passed in, 1 and 2.
                EXPECT_TRUE(map[at(l)] == 1 || map[at(l)] == 2) << l;
            }
            // The growth keeps each side whole: the left end stays region 1, the right end 2.
            EXPECT_EQ(map[at(square(0, 1)[0])], 1);
            EXPECT_EQ(map[at(square(9, 1)[0])], 2);
        }
    }
}

}  // namespace
