// Shape definition: initial groups of fragments become numbered regions with their types, zones
// and primitives.
#include "classify/shapedef.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "tests/classify/shape_fixtures.h"
#include "tests/support/tempdir.h"

namespace {

// The output arrays as the run sizes them, and the counter.
struct Outputs {
    int counter = 0;
    std::vector<RegionInfo> info;
    std::vector<FragmentClass> fclass;
    Outputs(int ninfo, int nfrag)
        : info(static_cast<size_t>(ninfo)), fclass(static_cast<size_t>(nfrag) + 1) {}
};

enum class Level { Two, Four };

int define(Level level, const FragmentedMesh& fm, const InitGroup& g, const RegionParam& rp,
           Outputs* out) {
    const GenShapeParam gsp = defaultGenShape();
    auto fn = level == Level::Two ? srfit2DefineShapes : srfit4DefineShapes;
    return fn(fm.mesh(), fm.prop, gsp, rp, fm.nfrag, fm.live.data(), fm.frags, fm.rowlen,
              fm.bits.data(), g, &out->counter, &out->info, &out->fclass);
}

// Plane groups of the box faces in decreasing area, as the plane finder numbers them.
void addPlaneGroupsByArea(const FragmentedMesh& fm, InitGroup* g) {
    const std::vector<double> area = fragmentAreas(fm);
    std::vector<int> faces = {kFaceMinusX, kFacePlusX,  kFaceMinusY,
                              kFacePlusY,  kFaceBottom, kFaceTop};
    std::stable_sort(faces.begin(), faces.end(), [&](int a, int b) {
        return area[static_cast<size_t>(a)] > area[static_cast<size_t>(b)];
    });
    int n = 0;
    for (int f : faces) g->map[kGroupPlane][static_cast<size_t>(f)] = ++n;
    g->num[kGroupPlane] = n;
}

// The box with a hole of radius 10 in its initial groups: six plane groups, one cylinder group.
TEST(ShapeDefinition, BoxWithHoleGivesSixPlanesAndOneCylinder) {
    const FragmentedMesh fm = boxWithHole(10.0);
    InitGroup g = emptyGroups(fm.nfrag);
    addPlaneGroupsByArea(fm, &g);
    g.map[kGroupCylinder][kFaceWall] = 1;
    g.num[kGroupCylinder] = 1;
    for (Level level : {Level::Two, Level::Four}) {
        SCOPED_TRACE(level == Level::Two ? "level 2" : "level 4");
        Outputs out(64, fm.nfrag);
        ASSERT_EQ(define(level, fm, g, defaultRegionParam(), &out), 0);
        EXPECT_EQ(out.counter, 7);
        for (int r = 1; r <= 6; r++) {
            EXPECT_EQ(out.info[static_cast<size_t>(r)].type, kRegionPlane) << r;
            ASSERT_NE(out.info[static_cast<size_t>(r)].prim, nullptr);
        }
        EXPECT_EQ(out.info[7].type, kRegionCylinder);
        // Bottom and top first, then the two faces of normal y, then those of normal x.
        const int expectFaces[][2] = {
            {kFaceBottom, kFaceTop}, {kFaceMinusY, kFacePlusY}, {kFaceMinusX, kFacePlusX}};
        for (int k = 0; k < 3; k++) {
            std::vector<int> got = {out.fclass[static_cast<size_t>(expectFaces[k][0])].region,
                                    out.fclass[static_cast<size_t>(expectFaces[k][1])].region};
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, (std::vector<int>{2 * k + 1, 2 * k + 2}));
        }
        // Each plane region's own primitive: its normal is its face's normal.
        for (int f = kFaceMinusX; f <= kFaceTop; f++) {
            const FragmentClass& fc = out.fclass[static_cast<size_t>(f)];
            const PrimitiveDef& p = *out.info[static_cast<size_t>(fc.region)].prim;
            const int axis = (f - 1) / 2;  // 0 x, 1 y, 2 z
            EXPECT_NEAR(std::fabs(p.axis2[axis]), 1.0, 1e-9) << f;
        }
        const FragmentClass& wall = out.fclass[kFaceWall];
        EXPECT_EQ(wall.region, 7);
        ASSERT_NE(out.info[7].prim, nullptr);
        const PrimitiveDef& cyl = *out.info[7].prim;
        EXPECT_NEAR(cyl.radius, 10.0, 0.05);
        EXPECT_GE(cyl.angmax - cyl.angmin, 324.0);
        EXPECT_EQ(cyl.closed, 1);
        EXPECT_NEAR(std::fabs(cyl.axis0[2]), 1.0, 1e-6);
        for (int f = 1; f <= fm.nfrag; f++) {
            const FragmentClass& fc = out.fclass[static_cast<size_t>(f)];
            EXPECT_EQ(fc.zone, kZonePrimitive) << f;
            EXPECT_NE(fc.shape, kRegionLeftover) << f;
            EXPECT_EQ(fc.shape, f == kFaceWall ? kRegionCylinder : kRegionPlane) << f;
        }
    }
}

// With a hole of radius 4 the cylinder is implausible: its fragment falls to the general class.
TEST(ShapeDefinition, SmallHoleWallBecomesGeneralRegion) {
    const FragmentedMesh fm = boxWithHole(4.0);
    InitGroup g = emptyGroups(fm.nfrag);
    addPlaneGroupsByArea(fm, &g);
    g.map[kGroupCylinder][kFaceWall] = 1;
    g.num[kGroupCylinder] = 1;
    Outputs out(64, fm.nfrag);
    ASSERT_EQ(define(Level::Four, fm, g, defaultRegionParam(), &out), 0);
    EXPECT_EQ(out.counter, 7);
    EXPECT_EQ(out.info[7].type, kRegionGeneral);
    EXPECT_EQ(out.info[7].prim, nullptr);
    const FragmentClass& wall = out.fclass[kFaceWall];
    EXPECT_EQ(wall.shape, kRegionGeneral);
    EXPECT_EQ(wall.zone, kZoneGeneral);
    EXPECT_EQ(wall.region, 7);
}

// One plane face cut into two coplanar fragments of areas 60 and 40: the larger group grows over
// the smaller fragment, the other group has no seed left.
TEST(ShapeDefinition, CoplanarSplitFaceGivesOnePlaneRegion) {
    const FragmentedMesh fm = stripGrid(10, {6, 4});
    const std::vector<double> area = fragmentAreas(fm);
    ASSERT_NEAR(area[1], 60.0, 1e-4);
    ASSERT_NEAR(area[2], 40.0, 1e-4);
    InitGroup g = emptyGroups(fm.nfrag);
    g.map[kGroupPlane][1] = 1;
    g.map[kGroupPlane][2] = 2;
    g.num[kGroupPlane] = 2;
    Outputs out(8, fm.nfrag);
    ASSERT_EQ(define(Level::Two, fm, g, defaultRegionParam(), &out), 0);
    EXPECT_EQ(out.counter, 1);
    EXPECT_EQ(out.info[1].type, kRegionPlane);
    for (int f = 1; f <= 2; f++) {
        EXPECT_EQ(out.fclass[static_cast<size_t>(f)].region, 1);
        EXPECT_EQ(out.fclass[static_cast<size_t>(f)].shape, kRegionPlane);
        EXPECT_EQ(out.fclass[static_cast<size_t>(f)].zone, kZonePrimitive);
    }
    ASSERT_NE(out.info[1].prim, nullptr);
    // The plane spans both fragments' interior vertices: x from 1 to 9.
    const PrimitiveDef& p = *out.info[1].prim;
    EXPECT_NEAR(p.umax - p.umin, 8.0, 1e-6);
}

// No initial group: the unclassified non-empty fragments grow into one general region; a live
// fragment without polygons gets no group and is a leftover.
TEST(ShapeDefinition, WithoutGroupsGeneralRegionTakesAllAndEmptyFragmentIsLeftover) {
    const FragmentedMesh fm = stripGrid(10, {4, 4, 4}, 1);
    ASSERT_EQ(fm.nfrag, 4);
    const InitGroup g = emptyGroups(fm.nfrag);
    for (Level level : {Level::Two, Level::Four}) {
        SCOPED_TRACE(level == Level::Two ? "level 2" : "level 4");
        Outputs out(16, fm.nfrag);
        ASSERT_EQ(define(level, fm, g, defaultRegionParam(), &out), 0);
        EXPECT_EQ(out.counter, 1);
        EXPECT_EQ(out.info[1].type, kRegionGeneral);
        for (int f = 1; f <= 3; f++) {
            const FragmentClass& fc = out.fclass[static_cast<size_t>(f)];
            EXPECT_EQ(fc.region, 1) << f;
            EXPECT_EQ(fc.shape, kRegionGeneral) << f;
            EXPECT_EQ(fc.zone, kZoneGeneral) << f;
        }
        EXPECT_EQ(out.fclass[4].zone, kZoneGeneral);
        EXPECT_EQ(out.fclass[4].shape, kRegionLeftover);
        EXPECT_EQ(out.fclass[4].region, 0);
    }
}

// A fragment that is not live is never a leftover.
TEST(ShapeDefinition, DeadFragmentIsNotMarked) {
    FragmentedMesh fm = stripGrid(10, {4}, 1);
    fm.live[2] = 0;
    Outputs out(8, fm.nfrag);
    ASSERT_EQ(define(Level::Two, fm, emptyGroups(fm.nfrag), defaultRegionParam(), &out), 0);
    EXPECT_EQ(out.fclass[2].zone, 0);
    EXPECT_EQ(out.fclass[2].shape, 0);
}

// Fillet groups become regions as they are and come first. At level 4 stream groups follow as
// stream regions; at level 2 a stream group becomes a sweep region when a base surface carries it
// (here growing over fragment 2). Every fillet and level-4 stream group takes its region number
// and type, also one that owns no fragment (fillet group 2, stream group 1): region numbers follow
// the groups, and such a region simply names no fragment.
TEST(ShapeDefinition, FilletAndStreamRegionsComeFirst) {
    const FragmentedMesh fm = stripGrid(10, {4, 4, 4});
    InitGroup g = emptyGroups(fm.nfrag);
    g.map[kGroupFillet][1] = 1;
    g.num[kGroupFillet] = 2;     // fillet group 2 owns nothing
    g.map[kGroupStream][3] = 2;  // stream group 1 owns nothing
    g.num[kGroupStream] = 2;
    struct Case {
        const char* name;
        Level level;
        int counter;
        std::vector<int> types;    // regions 1..counter
        std::vector<int> regions;  // fragments 1..3
        std::vector<int> shapes;   // fragments 1..3
        std::vector<int> zones;
    };
    const Case cases[] = {
        {"level 2",
         Level::Two,
         3,
         {kRegionFillet, kRegionFillet, kRegionSweep},
         {1, 3, 3},
         {kRegionFillet, kRegionSweep, kRegionSweep},
         {kZoneFillet, kZoneGeneral, kZoneGeneral}},
        {"level 4",
         Level::Four,
         5,
         {kRegionFillet, kRegionFillet, kRegionStream, kRegionStream, kRegionGeneral},
         {1, 5, 4},
         {kRegionFillet, kRegionGeneral, kRegionStream},
         {kZoneFillet, kZoneGeneral, kZoneGeneral}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs out(16, fm.nfrag);
        ASSERT_EQ(define(c.level, fm, g, defaultRegionParam(), &out), 0);
        ASSERT_EQ(out.counter, c.counter);
        for (int r = 1; r <= c.counter; r++)
            EXPECT_EQ(out.info[static_cast<size_t>(r)].type, c.types[static_cast<size_t>(r - 1)])
                << r;
        EXPECT_EQ(out.info[2].prim, nullptr);
        for (int f = 1; f <= 3; f++) {
            const FragmentClass& fc = out.fclass[static_cast<size_t>(f)];
            EXPECT_EQ(fc.region, c.regions[static_cast<size_t>(f - 1)]) << f;
            EXPECT_EQ(fc.shape, c.shapes[static_cast<size_t>(f - 1)]) << f;
            EXPECT_EQ(fc.zone, c.zones[static_cast<size_t>(f - 1)]) << f;
        }
    }
}

// Arrays too small for the run's regions or fragments give a status, never a write past them.
TEST(ShapeDefinition, CapacitiesAreChecked) {
    const FragmentedMesh fm = boxWithHole(10.0);
    InitGroup g = emptyGroups(fm.nfrag);
    addPlaneGroupsByArea(fm, &g);
    g.map[kGroupCylinder][kFaceWall] = 1;
    g.num[kGroupCylinder] = 1;
    struct Case {
        const char* name;
        int ninfo, nfclass, status, counter;
    };
    const Case cases[] = {
        {"room for 7 regions", 8, 8, 0, 7},
        {"room for 4 regions", 5, 8, 5, 4},
        {"no region entry at all", 0, 8, 5, 0},
        {"FragmentClass one short", 8, 7, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs out(c.ninfo, fm.nfrag);
        out.fclass.resize(static_cast<size_t>(c.nfclass));
        EXPECT_EQ(define(Level::Two, fm, g, defaultRegionParam(), &out), c.status);
        EXPECT_EQ(out.counter, c.counter);
        EXPECT_EQ(out.info.size(), static_cast<size_t>(c.ninfo));
    }
}

// Runs fn with the current folder set to path, restoring it afterwards.
template <class Fn>
void inFolder(const std::string& path, Fn&& fn) {
    const std::filesystem::path keep = std::filesystem::current_path();
    ASSERT_EQ(chdir(path.c_str()), 0);
    fn();
    std::filesystem::current_path(keep);
}

// With sys.extraout 2 the extractions write their views; in a folder where nothing can be
// written the definition stops with status 3 once the fillet (and stream) regions are made.
TEST(ShapeDefinition, UnwritableFolderStopsAfterFilletAndStreamRegions) {
    const FragmentedMesh fm = boxWithHole(10.0);
    InitGroup g = emptyGroups(fm.nfrag);
    addPlaneGroupsByArea(fm, &g);
    g.map[kGroupPlane][kFaceMinusX] = 0;  // fillet instead
    g.map[kGroupFillet][kFaceMinusX] = 1;
    g.num[kGroupFillet] = 1;
    g.map[kGroupStream][kFaceWall] = 1;
    g.num[kGroupStream] = 1;
    for (Level level : {Level::Two, Level::Four}) {
        SCOPED_TRACE(level == Level::Two ? "level 2" : "level 4");
        Outputs out(16, fm.nfrag);
        int status = -1;
        {
            TempDir dir;
            const std::string gone = dir.file("gone");
            ASSERT_TRUE(std::filesystem::create_directory(gone));
            inFolder(gone, [&] {
                std::filesystem::remove(gone);  // the current folder no longer exists
                status = define(level, fm, g, defaultRegionParam(2), &out);
            });
        }
        EXPECT_EQ(status, 3);
        const int made = level == Level::Four ? 2 : 1;
        EXPECT_EQ(out.counter, made);
        EXPECT_EQ(out.info[1].type, kRegionFillet);
        if (level == Level::Four) {
            EXPECT_EQ(out.info[2].type, kRegionStream);
        }
        // The leftover marking did not run.
        EXPECT_EQ(out.fclass[kFaceTop].zone, 0);
    }
}

// sys.extraout 0 or 1 writes no view; 2 writes the before and after views of every class run.
TEST(ShapeDefinition, ViewsOnlyFromExtraoutTwo) {
    const FragmentedMesh fm = stripGrid(10, {6, 4});
    InitGroup g = emptyGroups(fm.nfrag);
    g.map[kGroupPlane][1] = 1;
    g.num[kGroupPlane] = 1;
    struct Case {
        int extraout;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {2,
         {"domain.mtl", "general_domain1.obj", "general_domain2.obj", "plane_domain1.obj",
          "plane_domain2.obj"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extraout);
        TempDir dir;
        Outputs out(8, fm.nfrag);
        int status = -1;
        inFolder(dir.path(),
                 [&] { status = define(Level::Two, fm, g, defaultRegionParam(c.extraout), &out); });
        EXPECT_EQ(status, 0);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.files);
        EXPECT_EQ(out.counter, 1);
    }
}

}  // namespace
