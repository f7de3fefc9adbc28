#pragma once
// The shape-class codes of region classification and the records that carry them between the
// stages: the class of a chart, the pattern of a fragment (zone and shape), the slot of an initial
// group, the type of a region, the zone of a fragment and of a region; the per-fragment curve
// properties, the per-fragment pattern, the initial groups, the per-fragment entry (zone, shape,
// region number) and the per-region entry (type and the region's own fitted primitive).
//
// Polygons, fragments, charts, flow domains, the groups of one class and regions are each
// numbered from 1; every per-item array has n + 1 entries and entry 0 stays empty. Number 0 in a
// per-polygon or per-fragment map means "none". The maps passed between the stages are plain int
// arrays: the chart map (one chart number per polygon), the class map (one ChartClass per chart),
// the flow map (one flow-domain number per polygon) and the fragment map (one fragment number per
// polygon).
//
// Two per-edge arrays travel between the stages and must not be confused: the feature-edge bytes
// (one unsigned char per mesh edge, from the sharp-edge step of the run) and the edge marks (one
// int per mesh edge, the EdgeMarkBit values below).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "numerics/primitive.h"

// Class code of a chart in the class map (one int per chart). Classification assigns only
// 0, 102, 103, 106, 107, 109 and 110; readers accept every code listed.
enum ChartClass : int {
    kChartNone = 0,
    kChartPlane = 101,
    kChartSphere = 102,
    kChartCylinder = 103,
    kChartCone = 104,
    kChartTorus = 105,
    kChartStream = 106,
    kChartFillet = 107,
    kChartSimple = 109,
    kChartSweep = 110,
    kChartRotation = 117,
    kChartSemiRotation = 119,
};

// Zone code of a fragment pattern (the zone of a FragPattern), always written with its
// PatternShape.
enum PatternZone : int {
    kPatternZoneUnset = 0,
    kPatternZoneSurface = 1,  // a surface class (plane, sphere, cylinder, simple, sweep, base;
                              // also the level-2 stream pattern)
    kPatternZoneFillet = 2,
    kPatternZoneStream = 3,    // level-4 stream
    kPatternZoneNoClass = 11,  // in a chart without class
};

// Shape code of a fragment pattern (the shape of a FragPattern). For the classes with a chart
// code it is the ChartClass minus 100, except sweep (110 gives 11).
enum PatternShape : int {
    kPatternNone = 0,
    kPatternPlane = 1,
    kPatternSphere = 2,
    kPatternCylinder = 3,
    kPatternStream = 6,
    kPatternFillet = 7,
    kPatternSimple = 9,
    kPatternSweep = 11,
    kPatternBase = 19,
};

// Slot of an initial group: the index into the nine counts and maps of an InitGroup. The cone
// slot is never filled.
enum GroupClass : int {
    kGroupPlane = 0,
    kGroupSphere = 1,
    kGroupCylinder = 2,
    kGroupCone = 3,
    kGroupSimple = 4,
    kGroupStream = 5,
    kGroupSweep = 6,
    kGroupBase = 7,
    kGroupFillet = 8,
};
inline constexpr int kGroupClassCount = 9;

// Shape code of a region (the type of a RegionInfo, the shape of a FragmentClass). 0 means no
// code. Classification assigns 1, 2, 3, 20, 26 and 31 to 35; readers also accept 4 (treated like
// 3 by the projectors), 11 to 14 (like 1 to 4), 17, 19, 21 (like 20), 22 and 40 to 45 (the codes
// of the colour step's own pattern).
enum RegionType : int {
    kRegionNone = 0,
    kRegionPlane = 1,
    kRegionSphere = 2,
    kRegionCylinder = 3,
    kRegionCone = 4,
    kRegionPlane2 = 11,
    kRegionSphere2 = 12,
    kRegionCylinder2 = 13,
    kRegionCone2 = 14,
    kRegionRotation = 17,
    kRegionSemiRotation = 19,
    kRegionFillet = 20,
    kRegionFillet2 = 21,
    kRegionFillet3 = 22,
    kRegionStream = 26,
    kRegionSimple = 31,
    kRegionSweep = 32,
    kRegionBase = 33,
    kRegionGeneral = 34,
    kRegionLeftover = 35,
    kRegionColour0 = 40,
    kRegionColour1 = 41,
    kRegionColour2 = 42,
    kRegionColour3 = 43,
    kRegionColour4 = 44,
    kRegionColour5 = 45,
};

// True for every code a ChartClass reader accepts: 0, 101 to 107, 109, 110, 117, 119.
bool chartClassKnown(int code);
// True for every code a RegionType reader accepts: 0 to 4, 11 to 14, 17, 19 to 22, 26, 31 to
// 35 and 40 to 45.
bool regionTypeKnown(int code);

// Zone of a fragment (the zone of a FragmentClass): written together with its RegionType.
enum ShapeZone : int {
    kZoneUnset = 0,
    kZonePrimitive = 1,  // plane, sphere, cylinder
    kZoneFillet = 2,
    kZoneGeneral = 3,  // everything else, stream and leftover fragments included
};

// Zone of a region in the per-region zone map (one byte per region number).
enum RegionZone : int {
    kRegionZoneNone = 0,       // unset; also the fillet regions of level 3
    kRegionZonePrimitive = 1,  // plane, sphere, cylinder
    kRegionZoneFillet = 2,     // level 4
    kRegionZoneStream = 4,     // level 4: general regions whose fragment has RegionType 26
    kRegionZoneGeneral = 5,    // every other general region
};

// Bits of an edge mark (one int per mesh edge). A pair of regions separated by an edge with any
// bit set is never merged.
enum EdgeMarkBit : int {
    kEdgeMarkSharpLow = 0x1,    // the edge's feature byte has a bit among its low four bits
    kEdgeMarkSharpHigh = 0x10,  // ... among its high four bits
    kEdgeMarkZone = 0x1000,     // in use, between two non-exterior polygons whose fragments (or
                                // regions) lie in different zones
};

// The curve properties of one fragment, in an array numbered by fragment (entry 0 unused),
// zeroed before it is filled. area and curv are set for every fragment with a polygon; dir,
// normal and valid only when the fragment's least-squares plane could be fitted.
struct FragProp {
    uint8_t valid;     // 1 when the least-squares plane of the fragment was fitted
    double area;       // sum of the areas of the fragment's polygons
    double curv;       // mean absolute curvedness over the polygons with valid curvature; 0 if none
    double dir[3];     // normalised sum of the valid polygons' principal directions (zero when
                       // the squared length of that sum is below 1e-100)
    double normal[3];  // unit normal of the fragment's least-squares plane
};

// The pattern of one fragment, in an array numbered by fragment (entry 0 unused).
struct FragPattern {
    uint8_t zone;   // PatternZone
    uint8_t shape;  // PatternShape
    int chart;      // the chart whose class the fragment took; 0 for plane fragments and for
                    // fragments that never took a chart's class
    int flow;       // level 4: the flow domain covering the largest share of the fragment when
                    // that share reaches 20 percent; else 0
};

// The initial groups of all classes, indexed by GroupClass.
struct InitGroup {
    std::array<int, kGroupClassCount> num{};  // number of groups of each class
    // Per class, nfrag + 1 ints: for fragment f the group (1..num[k]) of class k holding it, or 0.
    std::array<std::vector<int>, kGroupClassCount> map;
};

// Clears the whole record and gives each of the nine maps nfrag + 1 zeros (trace number 29011).
// Returns 0; 1 when nfrag is negative or memory runs out (the record is left cleared).
int srfit2AlcInitGroup(int nfrag, InitGroup* group);

// Releases the nine maps and clears every count (trace number 27026). A record whose maps were
// never allocated is only cleared. Returns 0.
int srfit2FreInitGroup(InitGroup* group);

// The class of one fragment, in an array numbered by fragment (entry 0 unused). A zeroed entry
// means "not classified".
struct FragmentClass {
    uint8_t zone;   // ShapeZone
    uint8_t shape;  // RegionType
    int region;     // the region the fragment belongs to (index into the RegionInfo array); 0
                    // for a fragment left without a region
    int spare;      // cleared by the shape definitions that write the whole entry; not read
    uint64_t word;  // cleared with spare; not read
};

// One region, in an array numbered by region (entry 0 unused). The entry owns its primitive: a
// plane for type 1, a sphere for type 2, a cylinder for type 3; empty for every other type.
// Clearing an entry (entry = RegionInfo{}) releases it.
struct RegionInfo {
    uint8_t type;                        // RegionType
    std::unique_ptr<PrimitiveDef> prim;  // the region's own copy of its fitted primitive, or null
};
