// The per-fragment and per-region records of classification.
#include "classify/classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

TEST(ClassRecords, ZeroedArraysHoldNoClassAndNoPrimitive) {
    // Value-initialised fragment records start with an unset zone, no region shape and region
    // number 0.
    const std::vector<FragmentClass> frag(4, FragmentClass{});
    for (const FragmentClass& f : frag) {
        EXPECT_EQ(f.zone, kZoneUnset);
        EXPECT_EQ(f.shape, kRegionNone);
        EXPECT_EQ(f.region, 0);
    }
    // Default-constructed region entries start with no type and no primitive pointer.
    const std::vector<RegionInfo> info(4);
    for (const RegionInfo& r : info) {
        EXPECT_EQ(r.type, kRegionNone);
        EXPECT_EQ(r.prim, nullptr);
    }
}

TEST(ClassRecords, RegionEntryOwnsItsPrimitiveUntilCleared) {
    std::vector<RegionInfo> info(3);
    PrimitiveDef plane{};
    plane.axis2[2] = 1.0;
    plane.point[0] = 4.0;
    info[1].type = kRegionPlane;
    // The primitive is built by copying the local definition.
    info[1].prim = std::make_unique<PrimitiveDef>(plane);
    plane.point[0] = 5.0;  // the entry keeps its own copy
    EXPECT_EQ(info[1].prim->point[0], 4.0);
    // Moving the vector carries each entry's unique primitive along without copying it.
    std::vector<RegionInfo> moved = std::move(info);
    ASSERT_NE(moved[1].prim, nullptr);
    EXPECT_EQ(moved[1].prim->axis2[2], 1.0);
    // Assigning a fresh entry frees the held primitive and resets the type.
    moved[1] = RegionInfo{};
    EXPECT_EQ(moved[1].prim, nullptr);
    EXPECT_EQ(moved[1].type, kRegionNone);
}

}  // namespace
