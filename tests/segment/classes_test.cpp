// The per-fragment and per-region records of classification.
#include "segment/classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A value-initialized FragmentClass must read as kZoneUnset and kRegionNone with region 0, and a
// default RegionInfo as kRegionNone with no primitive. Arrays sized up front therefore already
// hold the "unclassified" state without a separate clearing pass.
TEST(ClassRecords, ZeroedArraysHoldNoClassAndNoPrimitive) {
    const std::vector<FragmentClass> frag(4, FragmentClass{});
    for (const FragmentClass& f : frag) {
        EXPECT_EQ(f.zone, kZoneUnset);
        EXPECT_EQ(f.shape, kRegionNone);
        EXPECT_EQ(f.region, 0);
    }
    const std::vector<RegionInfo> info(4);
    for (const RegionInfo& r : info) {
        EXPECT_EQ(r.type, kRegionNone);
        EXPECT_EQ(r.prim, nullptr);
    }
}

// prim is filled with std::make_unique, so each region entry owns its own heap copy of the
// PrimitiveDef. Later writes to the local plane (the 5.0 at the next steps) must not reach the
// stored 4.0.
TEST(ClassRecords, RegionEntryOwnsItsPrimitiveUntilCleared) {
    std::vector<RegionInfo> info(3);
    PrimitiveDef plane{};
    plane.axis2[2] = 1.0;
    plane.point[0] = 4.0;
    info[1].type = kRegionPlane;
    info[1].prim = std::make_unique<PrimitiveDef>(plane);
    plane.point[0] = 5.0;  // the entry keeps its own copy
    EXPECT_EQ(info[1].prim->point[0], 4.0);
    // Moving the vector hands over the owning pointers, so the moved-to vector still sees the same
    // primitive with axis2[2] = 1.
    std::vector<RegionInfo> moved = std::move(info);
    ASSERT_NE(moved[1].prim, nullptr);
    EXPECT_EQ(moved[1].prim->axis2[2], 1.0);
    // Assigning a fresh RegionInfo releases the owned primitive and resets the type together; this
    // is how a single region entry is cleared.
    moved[1] = RegionInfo{};
    EXPECT_EQ(moved[1].prim, nullptr);
    EXPECT_EQ(moved[1].type, kRegionNone);
}

// One row per shape class of the numbering table: the code of each numbering, -1 where the
// numbering has none.
struct ClassRow {
    // Used only to label failures through SCOPED_TRACE.
    const char* name;
    // Each column is checked against one family of named constants: chart with kChart*, pzone with
    // kPatternZone*, pshape with kPattern*, group with kGroup*, type with kRegion*, szone with
    // kZone* and rzone with kRegionZone*.
    int chart, pzone, pshape, group, type, szone, rzone;
};
// Row i must describe the same class as index i of every array in the test below. Adding a class
// means adding a row here and an entry at the same position in all seven arrays. For example, row
// 4 (torus) has only chart 105, so every other array holds -1 at index 4.
constexpr ClassRow kClassRows[] = {
    {"plane", 101, 1, 1, 0, 1, 1, 1},          {"sphere", 102, 1, 2, 1, 2, 1, 1},
    {"cylinder", 103, 1, 3, 2, 3, 1, 1},       {"cone", 104, -1, -1, 3, 4, -1, -1},
    {"torus", 105, -1, -1, -1, -1, -1, -1},    {"stream", 106, 3, 6, 5, 26, 3, 4},
    {"fillet", 107, 2, 7, 8, 20, 2, 2},        {"simple", 109, 1, 9, 4, 31, 3, 5},
    {"sweep", 110, 1, 11, 6, 32, 3, 5},        {"base", -1, 1, 19, 7, 33, 3, 5},
    {"general", -1, -1, -1, -1, 34, 3, 5},     {"leftover", -1, -1, -1, -1, 35, 3, 5},
    {"rotation", 117, -1, -1, -1, 17, -1, -1}, {"semirotation", 119, -1, -1, -1, 19, -1, -1},
};

// Pins each named constant to the literal number in kClassRows, so renumbering any constant fails
// here, class by class.
TEST(ClassCodes, NumberingsAgreeClassByClass) {
    const int charts[] = {
        kChartPlane,  kChartSphere, kChartCylinder, kChartCone,        kChartTorus,
        kChartStream, kChartFillet, kChartSimple,   kChartSweep,       -1,
        -1,           -1,           kChartRotation, kChartSemiRotation};
    const int pzones[] = {kPatternZoneSurface,
                          kPatternZoneSurface,
                          kPatternZoneSurface,
                          -1,
                          -1,
                          kPatternZoneStream,
                          kPatternZoneFillet,
                          kPatternZoneSurface,
                          kPatternZoneSurface,
                          kPatternZoneSurface,
                          -1,
                          -1,
                          -1,
                          -1};
    const int pshapes[] = {kPatternPlane,
                           kPatternSphere,
                           kPatternCylinder,
                           -1,
                           -1,
                           kPatternStream,
                           kPatternFillet,
                           kPatternSimple,
                           kPatternSweep,
                           kPatternBase,
                           -1,
                           -1,
                           -1,
                           -1};
    const int groups[] = {
        kGroupPlane,  kGroupSphere, kGroupCylinder, kGroupCone, -1, kGroupStream, kGroupFillet,
        kGroupSimple, kGroupSweep,  kGroupBase,     -1,         -1, -1,           -1};
    const int types[] = {
        kRegionPlane,   kRegionSphere,   kRegionCylinder, kRegionCone,        -1,
        kRegionStream,  kRegionFillet,   kRegionSimple,   kRegionSweep,       kRegionBase,
        kRegionGeneral, kRegionLeftover, kRegionRotation, kRegionSemiRotation};
    const int szones[] = {kZonePrimitive,
                          kZonePrimitive,
                          kZonePrimitive,
                          -1,
                          -1,
                          kZoneGeneral,
                          kZoneFillet,
                          kZoneGeneral,
                          kZoneGeneral,
                          kZoneGeneral,
                          kZoneGeneral,
                          kZoneGeneral,
                          -1,
                          -1};
    const int rzones[] = {kRegionZonePrimitive,
                          kRegionZonePrimitive,
                          kRegionZonePrimitive,
                          -1,
                          -1,
                          kRegionZoneStream,
                          kRegionZoneFillet,
                          kRegionZoneGeneral,
                          kRegionZoneGeneral,
                          kRegionZoneGeneral,
                          kRegionZoneGeneral,
                          kRegionZoneGeneral,
                          -1,
                          -1};
    for (size_t i = 0; i < std::size(kClassRows); i++) {
        const ClassRow& r = kClassRows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(charts[i], r.chart);
        EXPECT_EQ(pzones[i], r.pzone);
        EXPECT_EQ(pshapes[i], r.pshape);
        EXPECT_EQ(groups[i], r.group);
        EXPECT_EQ(types[i], r.type);
        EXPECT_EQ(szones[i], r.szone);
        EXPECT_EQ(rzones[i], r.rzone);
        // The pattern shape of a class with a chart code is that code minus 100, sweep aside.
        if (r.chart > 0 && r.pshape > 0 && r.chart != kChartSweep) {
            EXPECT_EQ(r.pshape, r.chart - 100);
        }
    }
    // These constants lie outside the table but are pinned as well. The three edge marks are the
    // distinct single bits 0x1, 0x10 and 0x1000.
    EXPECT_EQ(kPatternZoneNoClass, 11);
    EXPECT_EQ(kGroupClassCount, 9);
    EXPECT_EQ(kEdgeMarkSharpLow, 0x1);
    EXPECT_EQ(kEdgeMarkSharpHigh, 0x10);
    EXPECT_EQ(kEdgeMarkZone, 0x1000);
}

// Readers accept the codes no stage assigns (cone, the second series, rotation, semi-rotation,
// the colour codes 40 to 45), and nothing else.
TEST(ClassCodes, ReadersAcceptEveryListedCodeOnly) {
    // The accepted region types are 0..4, 11..14, the listed singles and 40..45. Everything else
    // in the scan below must be rejected, including gaps such as 5..10, 15, 18 and 36..39.
    std::vector<int> types;
    for (int c = 0; c <= 4; c++) types.push_back(c);
    for (int c = 11; c <= 14; c++) types.push_back(c);
    for (int c : {17, 19, 20, 21, 22, 26, 31, 32, 33, 34, 35}) types.push_back(c);
    for (int c = 40; c <= 45; c++) types.push_back(c);
    // The scan runs from -2 to 300, so negative values, zero and codes far past the table are all
    // covered.
    for (int c = -2; c <= 300; c++) {
        const bool listed = std::find(types.begin(), types.end(), c) != types.end();
        EXPECT_EQ(regionTypeKnown(c), listed) << c;
    }
    // Chart codes accepted are 0 and the 100-series of the table. Gaps such as 108, 111..116 and
    // 118 must be rejected.
    const std::vector<int> charts = {0, 101, 102, 103, 104, 105, 106, 107, 109, 110, 117, 119};
    for (int c = -2; c <= 300; c++) {
        const bool listed = std::find(charts.begin(), charts.end(), c) != charts.end();
        EXPECT_EQ(chartClassKnown(c), listed) << c;
    }
}

TEST(ClassRecords, ZeroedPropertyAndPatternEntries) {
    const std::vector<FragProp> prop(3, FragProp{});
    const std::vector<FragPattern> pat(3, FragPattern{});
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(prop[i].valid, 0);
        EXPECT_EQ(prop[i].area, 0.0);
        EXPECT_EQ(prop[i].curv, 0.0);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(prop[i].dir[k], 0.0);
            EXPECT_EQ(prop[i].normal[k], 0.0);
        }
        EXPECT_EQ(pat[i].zone, kPatternZoneUnset);
        EXPECT_EQ(pat[i].shape, kPatternNone);
        EXPECT_EQ(pat[i].chart, 0);
        EXPECT_EQ(pat[i].flow, 0);
    }
}

// A run that classifies nothing leaves nine zero counts and nine zero maps of nfrag + 1 entries.
TEST(InitGroupRecord, AllocationGivesNineZeroMaps) {
    // The record is prefilled with junk (num[4] = 3, a two-entry map[2]) to show that allocation
    // overwrites earlier content rather than relying on an empty record.
    InitGroup g;
    g.num[4] = 3;
    g.map[2] = {7, 7};
    // With nfrag 5 each of the nine maps gets 5 + 1 = 6 entries, all zero, and every count is
    // reset.
    ASSERT_EQ(srfit2AlcInitGroup(5, &g), 0);
    for (int k = 0; k < kGroupClassCount; k++) {
        EXPECT_EQ(g.num[k], 0);
        ASSERT_EQ(g.map[k].size(), 6u);
        for (int v : g.map[k]) EXPECT_EQ(v, 0);
    }
    // Nonzero entries are set before release to show that freeing empties the maps and zeroes the
    // counts, not just the storage.
    g.num[kGroupFillet] = 1;
    g.map[kGroupFillet][2] = 1;
    EXPECT_EQ(srfit2FreInitGroup(&g), 0);
    for (int k = 0; k < kGroupClassCount; k++) {
        EXPECT_EQ(g.num[k], 0);
        EXPECT_TRUE(g.map[k].empty());
    }
}

TEST(InitGroupRecord, ReleaseOfUnallocatedRecordOnlyClearsAndBadCountIsRefused) {
    InitGroup g;
    g.num[0] = 2;
    // Releasing a record that was never allocated still succeeds and zeroes the counts.
    EXPECT_EQ(srfit2FreInitGroup(&g), 0);
    EXPECT_EQ(g.num[0], 0);
    g.num[1] = 4;
    // A negative count is refused with status 1, yet the record is still left cleared: zero counts
    // and empty maps.
    EXPECT_EQ(srfit2AlcInitGroup(-1, &g), 1);
    for (int k = 0; k < kGroupClassCount; k++) {
        EXPECT_EQ(g.num[k], 0);
        EXPECT_TRUE(g.map[k].empty());
    }
    // A count of 0 is accepted and gives maps of 0 + 1 = 1 entry.
    ASSERT_EQ(srfit2AlcInitGroup(0, &g), 0);
    EXPECT_EQ(g.map[8].size(), 1u);
}

}  // namespace
