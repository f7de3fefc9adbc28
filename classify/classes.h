#pragma once
// The shape-class codes of region classification and the two per-item records that carry them to
// the later stages: the class of a chart, the type of a region, the zone of a fragment, the
// per-fragment entry (zone, shape, region number) and the per-region entry (type and the region's
// own fitted primitive). Arrays of these entries are numbered from 1; entry 0 stays empty.

#include <cstdint>
#include <memory>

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

// Shape code of a region (the type of a RegionInfo, the shape of a FragmentClass). 0 means no
// code. Classification assigns 1, 2, 3, 20, 26 and 31 to 35; readers also accept 4 (treated like
// 3 by the projectors), 11 to 14 (like 1 to 4), 17, 19, 21 (like 20) and 22.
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
};

// Zone of a fragment (the zone of a FragmentClass): written together with its RegionType.
enum ShapeZone : int {
    kZoneUnset = 0,
    kZonePrimitive = 1,  // plane, sphere, cylinder
    kZoneFillet = 2,
    kZoneGeneral = 3,  // everything else, stream and leftover fragments included
};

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
