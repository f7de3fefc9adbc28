// The projector stage on regions sampled from known cylinders, spheres and planes, with exact
// simple surfaces.
#include "surftools/projector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bspline/primsurf.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surftools/conformal.h"
#include "tests/support/tempdir.h"
#include "tests/surftools/gridmesh.h"
#include "tests/surftools/testsurfaces.h"

namespace {

// Pi is built the same way as in the projection tests, as twice acos(0).
const double kPi = 2.0 * std::acos(0.0);

// One mesh with region 1 (and possibly others) and everything the stage reads.
struct Stage {
    // The per-region arrays below have three entries, so the region number indexes them directly:
    // 0 is unused, 1 is the region under test, and 2 holds the remaining loops.
    NamedMesh g;
    // The region count passed to every projector call; the constructor sets it to 2.
    int n = 1;
    // Gives each mesh loop its region number.
    std::vector<int> map;
    std::vector<unsigned char> flags;
    std::vector<RegionProp> prop;
    PolygonSet set;
    std::vector<RegionInfo> info;
    std::vector<FragmentClass> fclass;
    std::vector<Bsf> surf;
    std::vector<Projector> proj;

    // Region 1 holds the loops 1..count (all loops when count is 0), region 2 the rest.
    Stage(NamedMesh mesh, int count, const RegionProp& rp, uint8_t type, const Bsf& s)
        : g(std::move(mesh)) {
        // There are two regions even when count is 0, in which case region 2 has no loops.
        n = 2;
        const int nloop = g.mesh.loop.num;
        map.assign(static_cast<std::size_t>(nloop), 0);
        // Loop 0 stays in region 0. With count 31 on the 64-triangle grid, loops 1..31 go to
        // region 1 and loops 32..64 to region 2.
        for (int l = 1; l < nloop; l++) map[l] = (count == 0 || l <= count) ? 1 : 2;
        // Only region 1 is flagged, and the checks confirm that entries 0 and 2 come back with
        // paraform 0.
        flags = {0, 1, 0};
        prop.assign(3, RegionProp{});
        prop[1] = rp;
        srfitInitPolygonSet(&set);
        // Builds the polygon set from the loop map; it must exist before any run, and the
        // destructor frees it.
        EXPECT_EQ(srfitGenPolygonSet(nloop, n, map.data(), &set), 0);
        info.resize(3);
        // The region type chosen by the caller selects the row of the variant table that is
        // exercised.
        info[1].type = type;
        fclass.assign(3, FragmentClass{});
        // Fragment class 1 names region 1. One test overwrites this with 0 or 7 to reach the case
        // where the class names no usable region.
        fclass[1].region = 1;
        surf.resize(3);
        surf[1] = s;
        proj.resize(3);
    }
    // Frees every projector, flagged or not, then the polygon set.
    ~Stage() {
        for (Projector& p : proj) srfit3FreProjector(&p);
        srfitFrePolygonSet(&set);
    }

    int run(int variant) {
        // Earlier results are released first, so one Stage can run variant after variant without
        // keeping curves from the previous run.
        for (Projector& p : proj) srfit3FreProjector(&p);
        switch (variant) {
            case 2:
                return srfit3CalcProjector2(g.mesh, n, flags.data(), prop.data(), set, info, fclass,
                                            surf.data(), proj.data());
            case 3:
                return srfit3CalcProjector3(g.mesh, n, flags.data(), prop.data(), set, info, fclass,
                                            surf.data(), proj.data());
            case 4:
                return srfit3CalcProjector4(g.mesh, n, flags.data(), prop.data(), set, info, fclass,
                                            surf.data(), proj.data());
            case 5:
                return srfit3CalcProjector5(g.mesh, n, flags.data(), prop.data(), set, info, fclass,
                                            surf.data(), proj.data());
            // Any variant outside 2..5 takes the mesh-based call, which gets per-loop normals and
            // receives neither the region info nor the simple surfaces.
            default: {
                PolygonProp poly;
                const auto normals = loopNormals(g.mesh);
                poly.normal = normals;
                return srfit3CalcProjector(g.mesh, poly, n, flags.data(), prop.data(), set,
                                           proj.data());
            }
        }
    }
};

RegionProp frameProp(const double o[3], const double x[3], const double y[3], const double z[3]) {
    RegionProp rp{};
    for (int k = 0; k < 3; k++) {
        rp.origin[k] = o[k];
        rp.axisX[k] = x[k];
        rp.axisY[k] = y[k];
        rp.axisZ[k] = z[k];
    }
    return rp;
}

// The region frame of the quarter cylinder (angles 0..90 about the z axis): Z the middle normal.
RegionProp quarterProp() {
    // s = sqrt(1/2) places the origin at radius 10 and 45 degrees, height 10, the middle of the
    // quarter cylinder. x runs along the axis, z is the outward normal there, and y = z x x, so
    // the frame is right-handed.
    const double s = std::sqrt(0.5);
    const double o[3] = {10.0 * s, 10.0 * s, 10.0}, x[3] = {0, 0, 1}, y[3] = {s, -s, 0},
                 z[3] = {s, s, 0};
    return frameProp(o, x, y, z);
}

// The quarter cylinder region: 8 x 4 quads, 64 triangles.
Stage quarterStage(uint8_t type, int count = 0) {
    // The default count of 0 puts all 64 triangles in region 1.
    return Stage(cylinderGrid(10.0, 20.0, 90.0, 8, 4), count, quarterProp(), type,
                 quarterCylinderSurface());
}

// A region of 64 triangles sampled from a parabolic cylinder whose principal directions run at
// a1 and a2 degrees from u in its parameter plane, with that surface as its simple surface.
Stage shearedStage(uint8_t type, double a1, double a2) {
    // The arguments are passed as (a1, a2, 0.5) in that order, so kTurn25 passes 35 first and then
    // 15.
    const ShearedParabola sp(a1, a2, 0.5);
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    // i / 4 - 1 and j / 2 - 1 sample the parameter square [-1, 1] x [-1, 1] on the 8 x 4 grid, and
    // the world frame at the origin serves as the region frame.
    return Stage(
        gridMesh(8, 4, [&](int i, int j) { return sp.at(-1.0 + i / 4.0, -1.0 + j / 2.0); }), 0,
        frameProp(o, x, y, z), type, sp.surface());
}

// Exact equality, because these entries are expected to be copied from the region record, not
// recomputed.
void expectRegionFrame(const Projector& p, const RegionProp& rp) {
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(p.origin[k], rp.origin[k]);
        EXPECT_EQ(p.axis0[k], rp.axisX[k]);
        EXPECT_EQ(p.axis1[k], rp.axisY[k]);
        EXPECT_EQ(p.axis2[k], rp.axisZ[k]);
    }
}

// Region type 3 under all four surface variants must give paraform 2, with the axis along z, size
// equal to the radius 10, and the axis point on the z axis.
TEST(ProjectorStage, ACylinderRegionBecomesACylinderUnderEverySurfaceVariant) {
    Stage st = quarterStage(3);
    ASSERT_EQ(st.g.status, 0);
    // There are 65 loops: loop 0, which map leaves in region 0, plus the 64 triangles.
    ASSERT_EQ(st.g.mesh.loop.num, 65);
    for (int variant = 2; variant <= 5; variant++) {
        ASSERT_EQ(st.run(variant), 0) << variant;
        const Projector& p = st.proj[1];
        EXPECT_EQ(p.paraform, 2) << variant;
        EXPECT_GE(std::fabs(p.axis0[2]), 1.0 - 1e-6) << variant;
        EXPECT_NEAR(p.size, 10.0, 0.01) << variant;
        // The axis point lies on the z axis.
        EXPECT_NEAR(std::hypot(p.origin[0], p.origin[1]), 0.0, 1e-6) << variant;
        EXPECT_NEAR(mathVecDot3(p.axis0, p.axis1), 0.0, 1e-12);
        EXPECT_NEAR(mathVecDot3(p.axis1, p.axis1), 1.0, 1e-12);
        EXPECT_FALSE(p.sweepcrv || p.uguide || p.extracrv);
        // Unflagged entries stay untouched.
        EXPECT_EQ(st.proj[0].paraform, 0);
        EXPECT_EQ(st.proj[2].paraform, 0);
    }
}

// This is the size threshold. With 31 polygons the region frame is kept (paraform 1); with 32 the
// surface is examined and the cylinder is found (paraform 2).
TEST(ProjectorStage, ThirtyOnePolygonsKeepTheRegionFrameAndThirtyTwoAreExamined) {
    for (int count : {31, 32}) {
        Stage st = quarterStage(3, count);
        ASSERT_EQ(st.g.status, 0);
        ASSERT_EQ(st.run(2), 0);
        EXPECT_EQ(st.proj[1].paraform, count == 31 ? 1 : 2) << count;
        if (count == 31) expectRegionFrame(st.proj[1], st.prop[1]);
    }
}

// A plane gives paraform 1, the unchanged region frame and size 0, for types 1, 3 and 20 under
// every variant.
TEST(ProjectorStage, APlanarRegionKeepsTheRegionFrame) {
    const double o[3] = {4.0, 2.0, 0.0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const RegionProp rp = frameProp(o, x, y, z);
    const double ur[2] = {-5.0, 5.0}, vr[2] = {-3.0, 3.0};
    const double axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int made = 0;
    Bsf plane;
    ASSERT_EQ(cagdCreGeneralPlane(o, axis, ur, vr, &made, &plane), 0);
    for (uint8_t type : {uint8_t{1}, uint8_t{3}, uint8_t{20}}) {
        // A new Stage is built for each type and reused across the variants through run.
        Stage st(flatGrid(8, 4), 0, rp, type, plane);
        ASSERT_EQ(st.g.status, 0);
        for (int variant = 2; variant <= 5; variant++) {
            ASSERT_EQ(st.run(variant), 0);
            EXPECT_EQ(st.proj[1].paraform, 1) << variant;
            expectRegionFrame(st.proj[1], rp);
            EXPECT_EQ(st.proj[1].size, 0.0);
        }
    }
}

// Each row names the region type, variant and sample shape, then the expected paraform and which
// curve is present: a sweep curve, a u guide line, or neither.
TEST(ProjectorStage, FilletAndOtherRegionsFollowTheVariantTable) {
    enum Shape { kQuarter, kTurn25, kTurn60 };
    struct Case {
        uint8_t type;
        int variant;
        Shape shape;
        int paraform;
        bool sweep, guide;
    };
    // kTurn25 and kTurn60: principal directions at 15 and 35, or at 50 and 70 degrees from u,
    // so that the conformal line turns between those angles: variant 5 keeps only the first.
    const Case cases[] = {
        {20, 2, kQuarter, 4, true, false},   {20, 3, kQuarter, 12, false, false},
        {20, 4, kQuarter, 4, false, true},   {20, 5, kTurn25, 4, false, true},
        {20, 5, kTurn60, 4, false, false},   {20, 4, kTurn60, 4, false, true},
        {31, 2, kQuarter, 12, false, false}, {31, 3, kQuarter, 12, false, false},
        {31, 4, kQuarter, 12, false, false}, {31, 5, kTurn25, 5, false, true},
        {31, 5, kTurn60, 5, false, false},   {33, 5, kTurn25, 5, false, true},
        {20, 3, kTurn25, 12, false, false},
    };
    for (const Case& c : cases) {
        // kTurn25 passes 35 then 15 to shearedStage; kTurn60 passes 70 then 50.
        Stage st = c.shape == kQuarter  ? quarterStage(c.type)
                   : c.shape == kTurn25 ? shearedStage(c.type, 35.0, 15.0)
                                        : shearedStage(c.type, 70.0, 50.0);
        ASSERT_EQ(st.g.status, 0);
        ASSERT_EQ(st.run(c.variant), 0);
        const Projector& p = st.proj[1];
        // The type/variant/shape tag identifies the failing row in the messages.
        const std::string tag = std::to_string(c.type) + "/" + std::to_string(c.variant) + "/" +
                                std::to_string(static_cast<int>(c.shape));
        EXPECT_EQ(p.paraform, c.paraform) << tag;
        EXPECT_EQ(static_cast<bool>(p.sweepcrv), c.sweep) << tag;
        EXPECT_EQ(static_cast<bool>(p.uguide), c.guide) << tag;
        EXPECT_FALSE(p.extracrv) << tag;
        if (c.sweep) {
            // The sweep curve runs along the axis; the vertices lie 10 from it.
            ASSERT_TRUE(p.sweepcrv);
            EXPECT_NEAR(p.size, 10.0, 0.01) << tag;
            EXPECT_GE(std::fabs(p.axis0[2]), 1.0 - 1e-6) << tag;
            EXPECT_GT(p.sweepcrv->nsgm, 0);
        } else {
            // Rows without a sweep curve must keep the region frame exactly and size 0, even where
            // paraform becomes 4, 5 or 12.
            expectRegionFrame(p, st.prop[1]);
            EXPECT_EQ(p.size, 0.0) << tag;
        }
        if (c.guide) {
            // The stored line lies in the parameter plane of the surface.
            ASSERT_TRUE(p.uguide);
            EXPECT_EQ(p.uguide->m, 3);
            // Every control point of the guide has z exactly 0, which places it in the parameter
            // plane.
            for (int i = 0; i < p.uguide->ncp; i++) EXPECT_EQ(p.uguide->cp[3 * i + 2], 0.0);
        }
    }
}

TEST(ProjectorStage, LogsTheRegionAndAKeptGuideLine) {
    // The log file lives in a temporary directory owned by dir.
    TempDir dir;
    const std::string log = dir.file("projector.log");
    traceReset();
    traceOpen("", log.c_str());
    traceOn(26233);
    {
        // The inner scope destroys the Stage before tracing is reset, and the log is read only
        // after traceReset.
        Stage st = shearedStage(31, 35.0, 15.0);
        ASSERT_EQ(st.run(5), 0);
        ASSERT_TRUE(st.proj[1].uguide);
    }
    traceReset();
    const std::string text = readFile(log);
    // Two lines must match exactly: the variant-5 header naming region 1, and the kept-guide line.
    // The angle lines are matched only up to their values.
    EXPECT_NE(text.find("*srfit3CalcProjector5*  1\t<iregion=>           1\n"), std::string::npos);
    EXPECT_NE(text.find("<\t\t\taveang=>  "), std::string::npos);
    EXPECT_NE(text.find("<\t\t\tmaxang=>  "), std::string::npos);
    EXPECT_NE(text.find("<uguide_flex=>           1\n"), std::string::npos);
}

// Both limits are inclusive, and values a millionth outside either limit are refused.
TEST(ProjectorStage, GuideLinesAreKeptFromTenToFortyDegreesInclusive) {
    struct Case {
        double ave;
        bool keep;
    };
    const Case cases[] = {{9.999999, false}, {10.0, true},       {25.0, true},
                          {40.0, true},      {40.000001, false}, {63.4, false}};
    for (const Case& c : cases) EXPECT_EQ(srfit3KeepGuideLine(c.ave), c.keep) << c.ave;
}

TEST(ProjectorStage, ARegionWhoseClassNamesNoRegionKeepsTheRegionFrame) {
    for (int variant = 2; variant <= 5; variant++) {
        Stage st = quarterStage(20);
        ASSERT_EQ(st.g.status, 0);
        // Region 0 here, and 7 below, which lies beyond the three-entry info table, both leave
        // paraform 1 and the region frame. The Stage is rebuilt for each variant.
        st.fclass[1].region = 0;
        ASSERT_EQ(st.run(variant), 0);
        EXPECT_EQ(st.proj[1].paraform, 1) << variant;
        expectRegionFrame(st.proj[1], st.prop[1]);
        // A region number outside the RegionInfo table is treated alike.
        st.fclass[1].region = 7;
        ASSERT_EQ(st.run(variant), 0);
        EXPECT_EQ(st.proj[1].paraform, 1) << variant;
    }
}

// After run(2), region 1 holds a sweep curve. Freeing every entry, including entries 0 and 2 that
// were never filled, must leave paraform 0, size 0 and no curves.
TEST(ProjectorStage, ReleasingEveryEntryLeavesEmptyRecords) {
    Stage st = quarterStage(20);
    ASSERT_EQ(st.g.status, 0);
    ASSERT_EQ(st.run(2), 0);
    ASSERT_TRUE(st.proj[1].sweepcrv);
    for (Projector& p : st.proj) srfit3FreProjector(&p);
    for (const Projector& p : st.proj) {
        EXPECT_EQ(p.paraform, 0);
        EXPECT_FALSE(p.sweepcrv || p.uguide || p.extracrv);
        EXPECT_EQ(p.size, 0.0);
    }
    // Variant 4 on type 20 produces a u guide, and a single free clears it.
    ASSERT_EQ(st.run(4), 0);
    ASSERT_TRUE(st.proj[1].uguide);
    srfit3FreProjector(&st.proj[1]);
    EXPECT_FALSE(st.proj[1].uguide);
}

// A cap of the sphere of radius 8 about the origin: polar angles 0..70 degrees.
NamedMesh sphereCap() {
    // The grid has 24 azimuth columns, with i % 24 folding the last column onto the first, and 8
    // rows of polar angle from 5 to 70 degrees. Starting at 5 degrees keeps the grid off the pole.
    return gridMesh(24, 8, [](int i, int j) {
        const double th = (5.0 + 65.0 * j / 8) * kPi / 180.0, ph = 2.0 * kPi * (i % 24) / 24;
        return Point3{8.0 * std::sin(th) * std::cos(ph), 8.0 * std::sin(th) * std::sin(ph),
                      8.0 * std::cos(th)};
    });
}

// The mesh-based path (variant 1) must give paraform 3, radius 8 and a centre at the origin within
// 0.4, with axis2 exactly the frame z.
TEST(MeshProjector, ASphereCapBecomesASphere) {
    const double o[3] = {0, 0, 6}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    // The mesh path is not passed the simple surfaces, so an empty Bsf is enough.
    Stage st(sphereCap(), 0, frameProp(o, x, y, z), 1, Bsf{});
    ASSERT_EQ(st.g.status, 0);
    ASSERT_EQ(st.run(1), 0);
    const Projector& p = st.proj[1];
    EXPECT_EQ(p.paraform, 3);
    EXPECT_NEAR(p.size, 8.0, 0.4);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(p.origin[k], 0.0, 0.4);
    EXPECT_EQ(p.axis2[2], 1.0);
}

// A flat grid, and a sphere cap whose region 1 holds only 31 loops, both keep paraform 1 on the
// mesh path.
TEST(MeshProjector, AFlatRegionAndASmallRegionKeepTheRegionFrame) {
    const double o[3] = {4.0, 2.0, 0.0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const RegionProp rp = frameProp(o, x, y, z);
    {
        Stage st(flatGrid(8, 4), 0, rp, 1, Bsf{});
        ASSERT_EQ(st.run(1), 0);
        EXPECT_EQ(st.proj[1].paraform, 1);
        expectRegionFrame(st.proj[1], rp);
    }
    {
        Stage st(sphereCap(), 31, rp, 1, Bsf{});
        ASSERT_EQ(st.run(1), 0);
        EXPECT_EQ(st.proj[1].paraform, 1);
    }
}

// Normals cover 3 loops against the mesh's 65, so the call returns 1 and region 1's entry keeps
// paraform 0.
TEST(MeshProjector, NormalsThatDoNotCoverTheMeshAreRefused) {
    Stage st = quarterStage(3);
    PolygonProp poly;
    poly.normal.resize(3);
    EXPECT_EQ(srfit3CalcProjector(st.g.mesh, poly, st.n, st.flags.data(), st.prop.data(), st.set,
                                  st.proj.data()),
              1);
    EXPECT_EQ(st.proj[1].paraform, 0);
}

}  // namespace
