// The colour step: one IGES colour per flagged surface from the region type of its region.

#include "app/attribute.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Surfaces 1..n, surface i of region i with type types[i - 1] and zone zones[i - 1].
struct Surfaces {
    std::vector<unsigned char> flags;
    std::vector<RegionInfo> info;
    std::vector<FragmentClass> fclass;
    Surfaces(const std::vector<int>& types, const std::vector<int>& zones)
        : flags(types.size() + 1, 1),
          info(types.size() + 1),
          fclass(types.size() + 1, FragmentClass{}) {
        flags[0] = 0;
        for (size_t i = 1; i <= types.size(); i++) {
            info[i].type = static_cast<uint8_t>(types[i - 1]);
            fclass[i].zone = static_cast<uint8_t>(zones[i - 1]);
            fclass[i].region = static_cast<int>(i);
        }
    }
    std::vector<int> colours(int pattern) const {
        std::vector<SurfaceAttribute> attr(3, SurfaceAttribute{9, 9});
        const int n = static_cast<int>(flags.size()) - 1;
        EXPECT_EQ(srfit3SetAttribute(pattern, n, flags, info, fclass, &attr), 0);
        EXPECT_EQ(attr.size(), flags.size());
        std::vector<int> c;
        for (size_t i = 0; i < attr.size(); i++) {
            EXPECT_EQ(attr[i].level, 0);
            c.push_back(attr[i].colour);
        }
        return c;
    }
};

TEST(ColourAttribute, PatternTable) {
    // Types 0 (zone 0), 0 (zone 3), 0 (zone 2), 1, 11, 2, 12, 3, 13, 4, 14, 20, 21, 22, 26, 40..45.
    const std::vector<int> types = {0,  0,  0,  1,  11, 2,  12, 3,  13, 4, 14,
                                    20, 21, 22, 26, 40, 41, 42, 43, 44, 45};
    const std::vector<int> zones = {0, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 0, 0, 0, 0, 0, 0};
    const Surfaces s(types, zones);
    struct Case {
        int pattern;
        std::vector<int> colours;  // entry 0, then surfaces 1..21
    };
    const Case cases[] = {
        {0, {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
        {1, {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3}},
        {2, {0, 3, 4, 0, 8, 8, 6, 6, 5, 5, 7, 7, 2, 2, 3, 0, 0, 0, 0, 0, 0, 0}},
        {3, {0, 3, 3, 3, 8, 8, 6, 6, 5, 5, 7, 7, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3}},
        // Pattern 4: the fillet of region 12 takes (12 mod 5) + 4 = 6.
        {4, {0, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 6, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {11, {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 5, 6, 2, 7}},
        {7, std::vector<int>(22, 0)},
        {-1, std::vector<int>(22, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(s.colours(c.pattern), c.colours) << c.pattern;
}

TEST(ColourAttribute, FilletsCycleByRegionNumber) {
    Surfaces s({20, 20, 20}, {2, 2, 2});
    const int regions[] = {5, 6, 12};
    s.info.resize(13);
    for (int i = 1; i <= 3; i++) {
        s.fclass[i].region = regions[i - 1];
        s.info[regions[i - 1]].type = kRegionFillet;
    }
    EXPECT_EQ(s.colours(4), (std::vector<int>{0, 4, 5, 6}));
}

TEST(ColourAttribute, UnflaggedSurfacesAndEmptyRuns) {
    Surfaces s({1, 1, 1}, {1, 1, 1});
    s.flags[2] = 0;
    EXPECT_EQ(s.colours(0), (std::vector<int>{0, 3, 0, 3}));
    const Surfaces none({}, {});
    EXPECT_EQ(none.colours(0), (std::vector<int>{0}));
}

TEST(ColourAttribute, RegionOutsideTheRegionTableCountsAsTypeZero) {
    Surfaces s({1, 1, 1}, {0, 3, 0});
    s.fclass[1].region = 99;  // beyond the RegionInfo array
    s.fclass[2].region = -4;
    s.fclass[3].region = 3;
    // Pattern 2: type 0 with zone 0 gives 3, with zone 3 gives 4; region 3 is a plane.
    EXPECT_EQ(s.colours(2), (std::vector<int>{0, 3, 4, 8}));
    // Surfaces beyond the flag and class arrays are left without colour.
    std::vector<SurfaceAttribute> attr;
    EXPECT_EQ(srfit3SetAttribute(0, 5, s.flags, s.info, s.fclass, &attr), 0);
    ASSERT_EQ(attr.size(), 6u);
    EXPECT_EQ(attr[4].colour, 0);
    EXPECT_EQ(attr[5].colour, 0);
}

}  // namespace
