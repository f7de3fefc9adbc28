// The greedy merge loops: pair order, maxangtol, groups, survivors, untouching pairs and the
// acceptance thresholds.
#include "segment/mergeloop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"

namespace {

// A flat 6 x 2 grid cut into three regions of 2 x 2 unit squares (regions 1, 2, 3 along x), their
// quadric and flex proxies, error weights, region areas and polygon set.
struct Strip {
    NamedMesh g = flatGrid(6, 2);
    PolygonProp prop;
    std::vector<int> map;
    std::vector<unsigned char> flags = {0, 1, 1, 1};
    std::vector<PolyProxy> poly = std::vector<PolyProxy>(4, PolyProxy{});
    std::vector<FlexProxy> flex = std::vector<FlexProxy>(4);
    std::vector<double> weights;
    std::vector<RegionProp> rp = std::vector<RegionProp>(4, RegionProp{});
    PolygonSet set;

    Strip() {
        prop = polygonPropsOf(g.mesh);
        map.assign(static_cast<size_t>(g.mesh.loop.num), 0);
        for (int l = 1; l < g.mesh.loop.num; l++)
            map[static_cast<size_t>(l)] = (l - 1) / 2 % 6 / 2 + 1;
        std::vector<double> dist(map.size()), angle(map.size());
        EXPECT_EQ(srfitGenSecondFlexSurf(g.mesh, prop, 3, flags.data(), map.data(), poly.data(),
                                         flex.data(), dist.data(), angle.data()),
                  0);
        weights.assign(map.size(), 0.0);
        for (int i = 1; i <= 3; i++) rp[static_cast<size_t>(i)].area = 4.0;
        EXPECT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 3, map.data(), &set), 0);
    }
    ~Strip() {
        srfitFrePolygonSet(&set);
        for (FlexProxy& s : flex) cagdFreBsf(&s);
    }
    // The regions of the squares of the first row.
    std::vector<int> regionsOfSquares() const {
        std::vector<int> r;
        for (size_t l = 1; l < 12; l += 2) r.push_back(map[l]);
        return r;
    }
};

TEST(MergeLoop, PairOrderGroupsAndSurvivors) {
    struct Case {
        const char* name;
        std::vector<RegionPair> pairs;
        std::vector<double> relation;
        std::vector<unsigned char> activeAfter;
        std::vector<unsigned char> flags;
        std::vector<int> squares;  // region of each square along the strip
    };
    const std::vector<Case> cases = {
        {"a pair above maxangtol ends the loop when it is the best left",
         {{1, 2}, {2, 3}},
         {10, 1},
         {1, 0},
         {0, 1, 0, 1},
         {1, 1, 3, 3, 3, 3}},
        {"the grown group survives by its group area",
         {{1, 2}, {2, 3}},
         {1, 2},
         {0, 0},
         {0, 0, 1, 0},
         {2, 2, 2, 2, 2, 2}},
        {"a pair inside one group is passed over and stays active",
         {{1, 2}, {2, 3}, {1, 3}},
         {1, 2, 3},
         {0, 0, 1},
         {0, 0, 1, 0},
         {2, 2, 2, 2, 2, 2}},
        {"a pair that does not touch is used up",
         {{1, 3}},
         {0},
         {0},
         {0, 1, 1, 1},
         {1, 1, 2, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s;
        const int npair = static_cast<int>(c.pairs.size());
        std::vector<unsigned char> active(c.pairs.size(), 1);
        ASSERT_EQ(srfitMergeRegionPolySurf1(s.g.mesh, s.prop, npair, c.pairs.data(), active.data(),
                                            c.relation.data(), 0.1, 1.0, 5.0, 3, s.rp.data(), s.set,
                                            s.flags.data(), s.poly.data(), s.map.data(),
                                            s.weights.data()),
                  0);
        EXPECT_EQ(active, c.activeAfter);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.regionsOfSquares(), c.squares);
    }
}

TEST(MergeLoop, UntouchedPairIsLoggedWithBothGroups) {
    const std::string path = testing::TempDir() + "mergeloop_touch.log";
    openTraceLog(path, {26667});
    Strip s;
    const RegionPair pair{1, 3};
    unsigned char active = 1;
    const double relation = 0;
    ASSERT_EQ(srfitMergeRegionPolySurf1(s.g.mesh, s.prop, 1, &pair, &active, &relation, 0.1, 1.0,
                                        5.0, 3, s.rp.data(), s.set, s.flags.data(), s.poly.data(),
                                        s.map.data(), s.weights.data()),
              0);
    traceReset();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_EQ(tracedInt(log, "srfitMergeRegionPolySurf1", "numtouch="), 0);
    // Equal areas: the second group (3) is L and is logged first.
    EXPECT_EQ(tracedInt(log, "srfitMergeRegionPolySurf1", "not_touch_region="), 3);
    size_t count = 0;
    for (size_t at = log.find("not_touch_region="); at != std::string::npos;
         at = log.find("not_touch_region=", at + 1))
        count++;
    EXPECT_EQ(count, 2u);
}

TEST(MergeLoop, ThresholdsAreStrict) {
    // Coplanar regions: every error is 0, so a tolerance of 0 passes and a negative one fails.
    struct Case {
        const char* name;
        bool flex;
        double basetol, baseang, distlimit;
        bool merged;
    };
    const std::vector<Case> cases = {
        {"quadric, zero tolerances", false, 0.0, 0.0, 0.0, true},
        {"quadric, negative angle", false, 0.1, -1.0, 0.0, false},
        {"quadric, negative distance", false, -1.0, 1.0, 0.0, false},
        // The flex surface of a region covers it with a margin only: the other region's centroids
        // beyond it are measured to its border, so the flex cases give distance room.
        {"flex, zero angle tolerance", true, 10.0, 0.0, 10.0, true},
        {"flex, negative distance limit", true, 10.0, 1.0, -1.0, false},
        {"flex, negative angle", true, 10.0, -1.0, 10.0, false},
        {"flex, negative distance", true, -1.0, 1.0, 10.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s;
        const RegionPair pair{1, 2};
        unsigned char active = 1;
        const double relation = 0;
        const int status =
            c.flex ? srfitMergeRegionFlexSurf2(s.g.mesh, s.prop, 1, &pair, &active, &relation,
                                               c.basetol, c.baseang, c.distlimit, 5.0, 3,
                                               s.rp.data(), s.set, s.flags.data(), s.poly.data(),
                                               s.flex.data(), s.map.data(), s.weights.data())
                   : srfitMergeRegionPolySurf1(s.g.mesh, s.prop, 1, &pair, &active, &relation,
                                               c.basetol, c.baseang, 5.0, 3, s.rp.data(), s.set,
                                               s.flags.data(), s.poly.data(), s.map.data(),
                                               s.weights.data());
        ASSERT_EQ(status, 0);
        EXPECT_EQ(active, 0);
        EXPECT_EQ(s.regionsOfSquares(), c.merged ? (std::vector<int>{2, 2, 2, 2, 3, 3})
                                                 : (std::vector<int>{1, 1, 2, 2, 3, 3}));
    }
}

}  // namespace
