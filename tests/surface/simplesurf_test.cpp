/*
 * Exercises the tables of regions, nodes and lines, which are numbered from 1. Allocation sizes
 * each vector to count plus one entries, with three coordinates per node point. A negative count
 * returns 1 and leaves the table as it was. Release empties every table and the property vector
 * and zeroes the counts. The fit-control setup fills defaults only for regions whose flag is set.
 * Each test allocates before it releases, so the release always sees tables made by allocation.
 */
#include "surface/simplesurf.h"

#include <gtest/gtest.h>

namespace {

// A small flagged curve and surface so the release has arrays to free.
Bcv lineCurve() {
    // Two control points of three coordinates each, (0, 0, 0) and (1, 0, 0), so the released curve
    // owns a non-empty control array.
    Bcv c;
    c.m = 1;
    c.ncp = 2;
    c.cp = {0, 0, 0, 1, 0, 0};
    return c;
}

}  // namespace

TEST(SimpleTables, AllocationSizesEveryTableFromOne) {
    SimpleSurface s;
    SimpleNode nodes;
    SimpleCurve curves;
    EXPECT_EQ(srfit3AlcSimpleSurface(4, &s), 0);
    EXPECT_EQ(srfit3AlcSimpleNode(3, &nodes), 0);
    EXPECT_EQ(srfit3AlcSimpleCurve(5, &curves), 0);
    // A count of 4 gives 5 entries: entry 0 plus the numbered entries 1 to 4.
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.flags.size(), 5u);
    EXPECT_EQ(s.polysrf.size(), 5u);
    EXPECT_EQ(s.simplesrf.size(), 5u);
    EXPECT_EQ(s.frames.size(), 5u);
    // Every flag starts at zero, so no item counts as in use before the caller sets it.
    for (uint8_t f : s.flags) EXPECT_EQ(f, 0);
    EXPECT_EQ(nodes.count, 3);
    // Three nodes give (3 + 1) × 3 = 12 coordinates.
    EXPECT_EQ(nodes.pnts.size(), 12u);
    EXPECT_EQ(curves.count, 5);
    EXPECT_EQ(curves.curves.size(), 6u);
}

// No region, node or line is a legal count: the tables get count 0 and two zeroed entries, as
// every table numbered from 1 does. A negative count is refused and leaves the table as it was.
TEST(SimpleTables, EmptyCountsGiveTwoEntriesNegativeCountsAreRefused) {
    SimpleSurface s;
    SimpleNode nodes;
    SimpleCurve curves;
    ASSERT_EQ(srfit3AlcSimpleSurface(0, &s), 0);
    ASSERT_EQ(srfit3AlcSimpleNode(0, &nodes), 0);
    ASSERT_EQ(srfit3AlcSimpleCurve(0, &curves), 0);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.flags, std::vector<uint8_t>(2, 0));
    EXPECT_EQ(s.polysrf.size(), 2u);
    EXPECT_EQ(s.simplesrf.size(), 2u);
    EXPECT_EQ(s.frames.size(), 2u);
    EXPECT_EQ(nodes.count, 0);
    EXPECT_EQ(nodes.flags.size(), 2u);
    EXPECT_EQ(nodes.pnts, std::vector<double>(6, 0.0));
    EXPECT_EQ(curves.count, 0);
    EXPECT_EQ(curves.flags.size(), 2u);
    EXPECT_EQ(curves.curves.size(), 2u);

    // A second, sized set is used to show that a refused count neither clears nor resizes what is
    // there.
    SimpleSurface s3;
    SimpleNode n3;
    SimpleCurve c3;
    srfit3AlcSimpleSurface(3, &s3);
    srfit3AlcSimpleNode(3, &n3);
    srfit3AlcSimpleCurve(3, &c3);
    // Flag 2 is set by hand, so any reallocation would show up as a zeroed flag.
    s3.flags[2] = 1;
    EXPECT_EQ(srfit3AlcSimpleSurface(-3, &s3), 1);
    EXPECT_EQ(srfit3AlcSimpleNode(-1, &n3), 1);
    EXPECT_EQ(srfit3AlcSimpleCurve(-2, &c3), 1);
    EXPECT_EQ(s3.count, 3);
    // The four entries with flag 2 still set prove the table was not reassigned.
    EXPECT_EQ(s3.flags, (std::vector<uint8_t>{0, 0, 1, 0}));
    EXPECT_EQ(n3.count, 3);
    EXPECT_EQ(n3.pnts.size(), 12u);
    EXPECT_EQ(c3.count, 3);
    EXPECT_EQ(c3.curves.size(), 4u);

    std::vector<SimpleSurfProp> props(1);
    // The release also empties the caller's property vector, whatever its size.
    EXPECT_EQ(srfit3FreSimpleTables(&nodes, &curves, &s, &props), 0);
    EXPECT_TRUE(props.empty());
    EXPECT_TRUE(s.flags.empty());
    EXPECT_TRUE(nodes.pnts.empty());
    EXPECT_TRUE(curves.curves.empty());
    // This call only releases the second set; its status is not checked.
    srfit3FreSimpleTables(&n3, &c3, &s3, nullptr);
}

TEST(SimpleTables, ControlRecordsOnlyForRegionsInUse) {
    const uint8_t rflags[] = {1, 1, 0, 1};  // entry 0 is never read
    std::vector<SimpleFitCtrl> ctrl;
    // Count 3 with four flags gives four records, one per entry including the unread entry 0.
    srfit3SetSimpleFitCtrl(3, rflags, &ctrl);
    ASSERT_EQ(ctrl.size(), 4u);
    // Regions whose flag is 0 keep all-zero records.
    for (int i : {0, 2}) {
        EXPECT_EQ(ctrl[i].degu, 0);
        EXPECT_EQ(ctrl[i].weight, 0.0);
        EXPECT_EQ(ctrl[i].wgtv, 0.0);
    }
    // Regions in use get degree 3, continuity 2 and two segments in each direction, weight 1 and
    // direction weights 20.
    for (int i : {1, 3}) {
        EXPECT_EQ(ctrl[i].degu, 3);
        EXPECT_EQ(ctrl[i].degv, 3);
        EXPECT_EQ(ctrl[i].contu, 2);
        EXPECT_EQ(ctrl[i].contv, 2);
        EXPECT_EQ(ctrl[i].nsegu, 2);
        EXPECT_EQ(ctrl[i].nsegv, 2);
        EXPECT_EQ(ctrl[i].weight, 1.0);
        EXPECT_EQ(ctrl[i].wgtu, 20.0);
        EXPECT_EQ(ctrl[i].wgtv, 20.0);
    }
}

TEST(SimpleTables, ReleaseFreesFlaggedItemsAndZeroesCounts) {
    SimpleSurface s;
    SimpleNode nodes;
    SimpleCurve curves;
    srfit3AlcSimpleSurface(2, &s);
    srfit3AlcSimpleNode(2, &nodes);
    srfit3AlcSimpleCurve(2, &curves);
    // Entry 1 is flagged so the release frees its curve through the kernel.
    curves.curves[1] = lineCurve();
    curves.flags[1] = 1;
    curves.curves[2] = lineCurve();  // unflagged: freed with its table, never by the kernel
    // Surface 2 gets a degree and 12 control values and is flagged, so the release has a surface
    // to free as well.
    s.simplesrf[2].mu = 1;
    s.simplesrf[2].cp.assign(12, 1.0);
    s.flags[2] = 1;
    std::vector<SimpleSurfProp> props(3);
    // The release still returns 0 with flagged curves and surfaces present.
    EXPECT_EQ(srfit3FreSimpleTables(&nodes, &curves, &s, &props), 0);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(s.simplesrf.empty());
    EXPECT_EQ(nodes.count, 0);
    EXPECT_EQ(curves.count, 0);
    EXPECT_TRUE(curves.curves.empty());
    EXPECT_TRUE(props.empty());
}
