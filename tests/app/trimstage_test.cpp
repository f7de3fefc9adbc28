// The trimmed-surface drivers: which builder and which repair each sys.reformflg runs, the model
// measures around them, and a model the arrays cannot hold.
#include "app/trimstage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mesh/build.h"
#include "surface/simplesurf.h"
#include "tests/app/stage_support.h"
#include "tests/support/topo_fixtures.h"

namespace {

using stagetest::countOf;
using stagetest::framesRan;
using stagetest::Params;
using stagetest::Trimmed;

// Logs are filtered to these builder, repair and measure frames, so other frames do not disturb
// the order being compared.
const std::set<std::string> kTrimFrames = {
    "superMainGenTrimSurface", "superGenTrimSurface2",    "superGenTrimSurface3",
    "superGenTrimSurface4",    "srfit3EvalGeomData",      "superMainReformTrimSurface",
    "superReformTrimSurface2", "superReformTrimSurface3", "superReformTrimSurface5"};

// Two triangles in z = 0, one region: enough mesh for the repair passes to group by region.
struct TinyMesh {
    MeshData mesh;
    std::vector<int> regionmap;
    std::vector<unsigned char> marks;
    TinyMesh() {
        // Four corners of the unit square in z = 0, split into two triangles along the diagonal
        // from vertex 0 to vertex 2.
        const double v[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        const int tri[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_EQ(mesh3GenTopology(4, v, 2, tri, &mesh), 0);
        // Every loop maps to region 1, and slot 0 is cleared; the marks hold one entry per vertex
        // plus one.
        regionmap.assign(static_cast<size_t>(mesh.loop.num) + 1, 1);
        regionmap[0] = 0;
        marks.assign(static_cast<size_t>(mesh.vrtx.num) + 1, 0);
    }
};

class TrimStage : public stagetest::StageTest {};

struct RouteCase {
    int reformflg;
    int doctorflg;
    std::vector<std::string> frames;  // the frames of kTrimFrames in the order they ran
    int initmodel;                    // "initmodel" lines
    int reformmodel;                  // "reformmodel" lines
};

TEST_F(TrimStage, ReformFlagChoosesBuilderRepairAndMeasures) {
    // Flags -1 to 2 use builder 2, flag 3 uses builder 3, flags 4 and 5 use builder 4, and 6 and 9
    // use no builder. The repair is 2 for flag 1, 3 for flags 2 to 4, and 5 for flag 5. doctorflg
    // 1 adds a second measure and a reformmodel line.
    const std::vector<RouteCase> cases = {
        {-1,
         0,
         {"superMainGenTrimSurface", "superGenTrimSurface2", "srfit3EvalGeomData",
          "superMainReformTrimSurface"},
         1,
         0},
        {0,
         1,
         {"superMainGenTrimSurface", "superGenTrimSurface2", "srfit3EvalGeomData",
          "superMainReformTrimSurface", "srfit3EvalGeomData"},
         1,
         1},
        {1,
         0,
         {"superMainGenTrimSurface", "superGenTrimSurface2", "srfit3EvalGeomData",
          "superMainReformTrimSurface", "superReformTrimSurface2"},
         1,
         0},
        {2,
         0,
         {"superMainGenTrimSurface", "superGenTrimSurface2", "srfit3EvalGeomData",
          "superMainReformTrimSurface", "superReformTrimSurface3"},
         1,
         0},
        {3,
         1,
         {"superMainGenTrimSurface", "superGenTrimSurface3", "srfit3EvalGeomData",
          "superMainReformTrimSurface", "superReformTrimSurface3", "srfit3EvalGeomData"},
         1,
         1},
        {4,
         0,
         {"superMainGenTrimSurface", "superGenTrimSurface4", "srfit3EvalGeomData",
          "superMainReformTrimSurface", "superReformTrimSurface3"},
         1,
         0},
        {5,
         1,
         {"superMainGenTrimSurface", "superGenTrimSurface4", "srfit3EvalGeomData",
          "superMainReformTrimSurface", "superReformTrimSurface5", "srfit3EvalGeomData"},
         1,
         1},
        {6,
         0,
         {"superMainGenTrimSurface", "srfit3EvalGeomData", "superMainReformTrimSurface"},
         1,
         0},
        {9,
         1,
         {"superMainGenTrimSurface", "srfit3EvalGeomData", "superMainReformTrimSurface",
          "srfit3EvalGeomData"},
         1,
         1},
    };
    // These inputs are shared by all cases; the simple surface is left empty.
    const BrepModel cube = topoCube();
    const TinyMesh tiny;
    const SimpleSurface simple;
    for (const RouteCase& c : cases) {
        SCOPED_TRACE("reformflg " + std::to_string(c.reformflg));
        const std::string before = log();
        Params p;
        p.sys.reformflg = c.reformflg;
        p.sys.doctorflg = c.doctorflg;
        // The arrays have room for six surfaces, one per cube face.
        Trimmed t(6);
        ASSERT_EQ(
            superMainGenTrimSurface(cube, p.sys, p.gen, p.sub, 6, &t.numsurf, &t.flags, &t.tbsf),
            0);
        // The repair runs over the one-region tiny mesh after each build.
        ASSERT_EQ(superMainReformTrimSurface(tiny.mesh, 1, tiny.regionmap, p.sys, p.gen, p.sub,
                                             simple, tiny.marks, t.numsurf, t.flags, &t.tbsf),
                  0);
        const std::string ran = log().substr(before.size());
        EXPECT_EQ(framesRan(ran, kTrimFrames), c.frames);
        EXPECT_EQ(countOf(ran, "<doc.blopcheck=>  initmodel"), c.initmodel);
        EXPECT_EQ(countOf(ran, "<doc.blopcheck=>  reformmodel"), c.reformmodel);
        // A builder numbers all six faces; without one the count stays as given (0).
        EXPECT_EQ(t.numsurf, c.reformflg <= 5 ? 6 : 0);
        int flagged = 0;
        for (int i = 1; i <= 6; i++) flagged += t.flags[static_cast<size_t>(i)];
        EXPECT_EQ(flagged, c.reformflg <= 5 ? 6 : 0);
    }
}

TEST_F(TrimStage, WithoutBuilderTheGivenSurfacesAreMeasured) {
    const BrepModel cube = topoCube();
    Params p;
    Trimmed t(6);
    // Flag 4 uses a builder, so this first call fills all six surfaces.
    p.sys.reformflg = 4;
    ASSERT_EQ(superMainGenTrimSurface(cube, p.sys, p.gen, p.sub, 6, &t.numsurf, &t.flags, &t.tbsf),
              0);
    ASSERT_EQ(t.numsurf, 6);
    const std::string before = log();
    // With no builder, the count handed in (two of the six surfaces) is what gets measured.
    p.sys.reformflg = 6;
    t.numsurf = 2;
    ASSERT_EQ(superMainGenTrimSurface(cube, p.sys, p.gen, p.sub, 6, &t.numsurf, &t.flags, &t.tbsf),
              0);
    const std::string ran = log().substr(before.size());
    EXPECT_EQ(t.numsurf, 2);
    // There is one minicrv header, with measure lines only for surfaces 1 and 2.
    EXPECT_EQ(countOf(ran, "<minicrv=>"), 1);
    EXPECT_EQ(countOf(ran, stagetest::intLine("isurf=", 1)), 1);
    EXPECT_EQ(countOf(ran, stagetest::intLine("isurf=", 2)), 1);
    EXPECT_EQ(countOf(ran, stagetest::intLine("isurf=", 3)), 0);
}

TEST_F(TrimStage, ModelWithMoreFacesThanTheArraysIsRefusedBeforeBuilding) {
    const BrepModel cube = topoCube();
    for (int reformflg : {0, 3, 4}) {
        SCOPED_TRACE(reformflg);
        const std::string before = log();
        Params p;
        p.sys.reformflg = reformflg;
        Trimmed t(3);  // room for three surfaces, the cube has six faces
        // The sentinel shows that the refusal leaves the count untouched.
        t.numsurf = -7;
        EXPECT_NE(
            superMainGenTrimSurface(cube, p.sys, p.gen, p.sub, 6, &t.numsurf, &t.flags, &t.tbsf),
            0);
        EXPECT_EQ(t.numsurf, -7);
        const std::string ran = log().substr(before.size());
        // For each of flags 0, 3 and 4, only the driver's frame appears: no builder and no measure
        // run.
        EXPECT_EQ(framesRan(ran, kTrimFrames), std::vector<std::string>{"superMainGenTrimSurface"});
        EXPECT_EQ(countOf(ran, "initmodel"), 0);
    }
}

TEST_F(TrimStage, FailedBuildIsPassedUpWithoutMeasure) {
    const BrepModel cube = topoCube();
    Params p;
    p.sys.reformflg = 3;
    Trimmed t(6);
    const std::string before = log();
    // A region count below the face count leaves the builder's per-region scratch too short.
    EXPECT_EQ(superMainGenTrimSurface(cube, p.sys, p.gen, p.sub, 2, &t.numsurf, &t.flags, &t.tbsf),
              2);
    const std::string ran = log().substr(before.size());
    // The failing builder is the last frame; no measure follows it.
    EXPECT_EQ(framesRan(ran, kTrimFrames),
              (std::vector<std::string>{"superMainGenTrimSurface", "superGenTrimSurface3"}));
    EXPECT_EQ(countOf(ran, "initmodel"), 0);
    // The driver logs its error line with status 2.
    EXPECT_EQ(countOf(ran, "***********Error occured  superMainGenTrimSurface           2"), 1);
}

}  // namespace
