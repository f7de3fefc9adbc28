// Initial regions: a box with a hole whose seven fragments are classified by hand is written zone
// by zone at levels 2, 3 and 4; blank polygons, zone codes and the level-4 checks in the log and
// the progress file.
#include "merge/initregion.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/curvprop.h"
#include "mesh/regionmap.h"
#include "numerics/index.h"
#include "runtime/params.h"
#include "runtime/progress.h"
#include "runtime/regionparam.h"
#include "runtime/trace.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/tempdir.h"
#include "tests/topology/region_maps.h"

namespace {

// The trace ids that run switches on; the tests then read srfit4InitRegion, srfit4InitFilletRegion
// and srfit3DoctorInitRegion lines from the resulting log.
constexpr int kTraceEntry = 26140;
constexpr int kTraceFillet = 26132;
constexpr int kTraceDoctor = 30101;

// Parameters from zmainSetDefaultParam; the smooth, super, sub, prop and out sets are only needed
// for that call and are dropped. region is derived once here from sys, seg and shape, so a test
// that later changes seg.mergelevel or seg.boundlevel changes only what run passes as seg, not
// region.
struct Params {
    SysParam sys{};
    GenParam gen{};
    GenShapeParam shape{};
    SegParam seg{};
    RegionParam region{};
    Params() {
        SmoothParam smooth{};
        SuperParam super{};
        SubParam sub{};
        PropParam prop{};
        OutParam out{};
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &prop,
                             &out);
        region = superMakeRegionParam(sys, seg, shape);
        // Set after superMakeRegionParam so it overrides whatever value that call derived.
        region.doctorflg = 1;
    }
};

// The box with a hole: fragment f = region f of the fixture (1..6 the planes, 7 the hole wall),
// each its own shape region (planes of type 1, the wall a cylinder of type 3), all zone 1.
struct BoxFragments {
    // fx is declared first because prop and fragmap are built from it, and members are initialised
    // in declaration order.
    RegionMapFixture fx = boxWithHole();
    PolygonProp prop = polygonPropsOf(fx.mesh());
    GeomProp geom;
    PolygonSet set;
    int rowlen = 0;
    std::vector<unsigned char> bits, fflags;
    std::vector<int> fragmap;
    std::vector<unsigned char> sharp;
    std::vector<RegionInfo> info;
    std::vector<FragmentClass> fclass;
    // Index 0 of the per-fragment vectors is an unused slot: its flag is 0, and fragments 1..7
    // start flagged.
    BoxFragments() : fflags(8, 1), fragmap(fx.map), info(8), fclass(8) {
        fflags[0] = 0;
        poly2AlcGeomProp(fx.mesh().loop.num, &geom);
        srfitInitPolygonSet(&set);
        srfitGenPolygonSet(fx.mesh().loop.num, 7, fragmap.data(), &set);
        // The 64 bytes are zeroed before srfitNearFragmentMap writes the near-fragment bits and
        // their row length into rowlen.
        bits.assign(64, 0);
        srfitNearFragmentMap(fx.mesh(), 7, fflags.data(), fragmap.data(), &rowlen, bits.data());
        // No edge is marked sharp.
        sharp.assign(at(fx.mesh().edge.num), 0);
        // Every fragment is its own shape region (region = f) and starts in zone kZonePrimitive;
        // only fragment 7 is a cylinder. Tests edit info and fclass before calling run.
        for (int f = 1; f <= 7; f++) {
            info[at(f)].type = f == 7 ? kRegionCylinder : kRegionPlane;
            fclass[at(f)].zone = kZonePrimitive;
            fclass[at(f)].shape = static_cast<uint8_t>(info[at(f)].type);
            fclass[at(f)].region = f;
        }
    }
};

// -1 defaults make a value that the routine never wrote easy to spot.
struct Result {
    int status = -1;
    int nreg = -1;
    std::vector<unsigned char> flags, zone;
    std::vector<int> map;
    std::string log, progress;
};

Result run(int level, BoxFragments& b, const Params& pa) {
    Result r;
    // Filled with 9 so an entry the level does not write stays 9; level 2 takes no zone array, so
    // its case expects all 9s.
    r.flags.assign(8, 9);
    r.zone.assign(8, 9);
    // Indexed by polygon; -1 marks a polygon left unwritten.
    r.map.assign(at(b.fx.mesh().loop.num), -1);
    TempDir dir;
    traceReset();
    // Progress lines go to p.txt and trace lines to t.log, both inside the temporary directory.
    EXPECT_EQ(traceOpen(dir.file("p.txt").c_str(), dir.file("t.log").c_str()), 0);
    for (int id : {kTraceEntry, kTraceFillet, kTraceDoctor}) traceOn(id);
    // Only the level-4 routine takes an ErrorInfo.
    const ErrorInfo e{};
    if (level == 2)
        r.status = srfit2InitRegion(b.fx.mesh(), b.prop, b.geom, b.sharp.data(), pa.gen, pa.seg,
                                    pa.shape, pa.region, 7, b.fflags.data(), b.fragmap.data(),
                                    b.set, b.rowlen, b.bits.data(), 7, b.info, b.fclass, &r.nreg,
                                    r.flags.data(), r.map.data());
    else if (level == 3)
        r.status = srfit3InitRegion(b.fx.mesh(), b.prop, b.geom, b.sharp.data(), pa.gen, pa.seg,
                                    pa.shape, pa.region, 7, b.fflags.data(), b.fragmap.data(),
                                    b.set, b.rowlen, b.bits.data(), 7, b.info, b.fclass, &r.nreg,
                                    r.flags.data(), r.map.data(), r.zone.data());
    else
        r.status = srfit4InitRegion(b.fx.mesh(), b.prop, b.geom, b.sharp.data(), pa.gen, pa.seg,
                                    pa.shape, pa.region, 7, b.fflags.data(), b.fragmap.data(),
                                    b.set, b.rowlen, b.bits.data(), 7, b.info, b.fclass, e, &r.nreg,
                                    r.flags.data(), r.map.data(), r.zone.data());
    // Progress and tracing are ended before the two files are read back.
    progressWriteEnd();
    traceReset();
    r.log = readFile(dir.file("t.log"));
    r.progress = readFile(dir.file("p.txt"));
    return r;
}

// The steps of the progress lines of the routine.
std::vector<int> progressSteps(const std::string& text, const std::string& name) {
    // Keeps only lines that start with "TRACE@" and name the routine between two spaces. Each such
    // line is mapped back to its step by searching s = 1..100 for the first s whose
    // progressThousandths equals the five digits after the prefix; a line whose value matches no
    // step is dropped.
    std::vector<int> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TRACE@", 0) != 0 || line.find("  " + name + " ") == std::string::npos)
            continue;
        // Characters 6..10 hold the thousandths value, immediately after "TRACE@".
        const int th = std::stoi(line.substr(6, 5));
        for (int s = 1; s <= 100; s++)
            if (progressThousandths(s, 1.0) == th) {
                out.push_back(s);
                break;
            }
    }
    return out;
}

// With every fragment flagged and classed as a primitive, level 4 keeps the fragment numbering as
// the region map, finds no blank polygon or fillet, and reports progress at steps 24, 27, 30 and
// 33.
TEST(InitRegion, BoxWithHoleLevelFourWritesEveryFragment) {
    BoxFragments b;
    ASSERT_EQ(b.fx.nm.status, 0);
    Params pa;
    const Result r = run(4, b, pa);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nreg, 7);
    EXPECT_EQ(r.flags, (std::vector<unsigned char>{0, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(r.zone, (std::vector<unsigned char>{0, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(r.map, b.fragmap);
    for (const char* label :
         {"numblank_primitive=", "numblank_fillet=", "numblank_general=", "eregnum="})
        EXPECT_EQ(tracedInt(r.log, "srfit4InitRegion", label), 0) << label;
    EXPECT_EQ(tracedInt(r.log, "srfit3DoctorInitRegion", "numblank="), 0);
    EXPECT_EQ(tracedInt(r.log, "srfit4InitFilletRegion", "numfillet="), 0);
    EXPECT_NE(r.log.find("all_polygon"), std::string::npos);
    EXPECT_EQ(progressSteps(r.progress, "srfit4InitRegion"), (std::vector<int>{24, 27, 30, 33}));
}

// Each case alters one fragment and runs one level. The expected flags and zone vectors are
// indexed by fragment, with slot 0 always 0 except the unwritten zone of level 2.
TEST(InitRegion, ZonesAndBlankPolygonsByLevel) {
    struct Case {
        const char* name;
        int level;
        int mergelevel;
        int unflagged;           // a fragment with flag 0, or 0
        bool wallIsStream;       // fragment 7 general (zone 3) with shape 26
        bool wallIsMixedFillet;  // fragments 6, 7 one fillet shape region, 6 not a fillet
        std::vector<unsigned char> flags, zone;
    };
    const std::vector<Case> cases = {
        {"level 2, merge level 0: the fragment numbering",
         2,
         0,
         0,
         false,
         false,
         {0, 1, 1, 1, 1, 1, 1, 1},
         {9, 9, 9, 9, 9, 9, 9, 9}},
        {"level 3 writes primitives with zone 1",
         3,
         2,
         0,
         false,
         false,
         {0, 1, 1, 1, 1, 1, 1, 1},
         {0, 1, 1, 1, 1, 1, 1, 1}},
        {"level 3: a stream wall is general (zone 5)",
         3,
         2,
         0,
         true,
         false,
         {0, 1, 1, 1, 1, 1, 1, 1},
         {0, 1, 1, 1, 1, 1, 1, 5}},
        {"level 4: a stream wall gets zone 4",
         4,
         2,
         0,
         true,
         false,
         {0, 1, 1, 1, 1, 1, 1, 1},
         {0, 1, 1, 1, 1, 1, 1, 4}},
        {"level 4: an unflagged fragment stays blank",
         4,
         2,
         1,
         false,
         false,
         {0, 0, 1, 1, 1, 1, 1, 1},
         {0, 0, 1, 1, 1, 1, 1, 1}},
        {"level 4: a fillet region with a non-fillet member is not rebuilt",
         4,
         2,
         0,
         false,
         true,
         {0, 1, 1, 1, 1, 1, 0, 0},
         {0, 1, 1, 1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxFragments b;
        Params pa;
        pa.seg.mergelevel = c.mergelevel;
        // Clears one fragment's flag so its polygons should come out blank (map 0).
        if (c.unflagged != 0) b.fflags[at(c.unflagged)] = 0;
        if (c.wallIsStream) {
            b.info[7].type = kRegionStream;
            b.fclass[7].zone = kZoneGeneral;
            b.fclass[7].shape = kRegionStream;
        }
        // Fragments 6 and 7 share fillet region 6 but 6 keeps a plane shape; the case expects both
        // blank with zone 0.
        if (c.wallIsMixedFillet) {
            b.info[6].type = kRegionFillet;
            for (int f : {6, 7}) {
                b.fclass[at(f)].zone = kZoneFillet;
                b.fclass[at(f)].region = 6;
            }
            b.fclass[6].shape = kRegionPlane;
            b.fclass[7].shape = kRegionFillet;
        }
        const Result r = run(c.level, b, pa);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.nreg, 7);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.zone, c.zone);
        // Each polygon should keep its fragment number when that fragment's expected flag is set,
        // and 0 otherwise; blank counts the 0s so the level-4 log can be checked against it.
        int blank = 0;
        for (int p = 1; p < b.fx.mesh().loop.num; p++) {
            const int f = b.fragmap[at(p)];
            EXPECT_EQ(r.map[at(p)], c.flags[at(f)] != 0 ? f : 0) << p;
            if (c.flags[at(f)] == 0) blank++;
        }
        // Only level 4 writes these log labels.
        if (c.level == 4) {
            EXPECT_EQ(tracedInt(r.log, "srfit4InitRegion", "numblank_general="), blank);
            EXPECT_EQ(tracedInt(r.log, "srfit4InitFilletRegion", "numfillet="), 0);
            if (c.unflagged != 0) {
                EXPECT_EQ(tracedInt(r.log, "srfit3DoctorInitRegion", "blank_frag="), c.unflagged);
            }
        }
    }
}

}  // namespace

namespace {

// boundlevel 0 is set before running; the wall's polygons may end up in one or more regions, each
// numbered 1..7 and in zone 2, while the six plane fragments keep their own numbers.
TEST(InitRegion, LevelFourRebuildsAFilletWall) {
    // The hole wall as a fillet shape region: rebuilt and merged by the fillet step, its regions
    // get zone 2 and the map still covers every polygon.
    BoxFragments b;
    ASSERT_EQ(b.fx.nm.status, 0);
    b.info[7].type = kRegionFillet;
    b.fclass[7].zone = kZoneFillet;
    b.fclass[7].shape = kRegionFillet;
    Params pa;
    pa.seg.boundlevel = 0;
    const Result r = run(4, b, pa);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(tracedInt(r.log, "srfit4InitFilletRegion", "numfillet="), 1);
    EXPECT_EQ(tracedInt(r.log, "srfit4InitRegion", "numblank_general="), 0);
    for (int f = 1; f <= 6; f++) {
        EXPECT_EQ(r.flags[at(f)], 1) << f;
        EXPECT_EQ(r.zone[at(f)], 1) << f;
    }
    int wallRegions = 0;
    for (int p = 1; p < b.fx.mesh().loop.num; p++) {
        const int reg = r.map[at(p)];
        ASSERT_GE(reg, 1) << p;
        ASSERT_LE(reg, 7) << p;
        EXPECT_EQ(r.flags[at(reg)], 1) << p;
        // Plane polygons must keep their fragment number; wall polygons only need to land in a
        // zone-2 region.
        if (b.fx.map[at(p)] != 7) {
            EXPECT_EQ(reg, b.fx.map[at(p)]) << p;
        } else {
            EXPECT_EQ(r.zone[at(reg)], 2) << p;
        }
    }
    // Counts the regions in zone 2; at least one must exist for the wall.
    for (int f = 1; f <= 7; f++) wallRegions += r.zone[at(f)] == 2 ? 1 : 0;
    EXPECT_GE(wallRegions, 1);
}

}  // namespace
