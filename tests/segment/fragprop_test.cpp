// Fragment and region property records, and fragment proxies.
#include "segment/fragprop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mesh/sharpedge.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"

namespace {

// The 20 x 10 rectangle of 400 triangles and 231 vertices as fragment 1.
struct Rectangle {
    NamedMesh g = flatGrid(20, 10);
    PolygonProp prop;
    std::vector<int> map;
    Rectangle() {
        prop = polygonPropsOf(g.mesh);
        map.assign(static_cast<size_t>(g.mesh.loop.num), 1);
        map[0] = 0;
    }
};

// The axis fits use every fourth of the 231 vertices, which turns the frame by under a degree;
// the ranges, width and ratios are checked within what that turn allows. Curvature is exact.
TEST(FragmentProp, FlatRectangle) {
    Rectangle r;
    ASSERT_EQ(r.g.status, 0);
    ASSERT_EQ(r.g.mesh.loop.num, 401);
    ASSERT_EQ(r.g.mesh.vrtx.num, 231);
    std::vector<FragShapeProp> prop(2, FragShapeProp{});
    const std::vector<unsigned char> flags{0, 1};
    ASSERT_EQ(srfitCalcFragmentProp(r.g.mesh, r.prop, 1, flags.data(), r.map.data(), prop.data()),
              0);
    const FragShapeProp& p = prop[1];
    EXPECT_NEAR(p.center[0], 10.0, 1e-9);
    EXPECT_NEAR(p.center[1], 5.0, 1e-9);
    EXPECT_NEAR(p.center[2], 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(p.axis.axis2[2]), 1.0, 1e-9);
    EXPECT_NEAR(p.area, 200.0, 1e-6);
    EXPECT_NEAR(p.range0[0], -10.0, 0.2);
    EXPECT_NEAR(p.range0[1], 10.0, 0.2);
    EXPECT_NEAR(p.range1[0], -5.0, 0.2);
    EXPECT_NEAR(p.range1[1], 5.0, 0.2);
    EXPECT_NEAR(p.width, 10.0, 0.1);
    EXPECT_NEAR(p.boxRatio, 0.5, 0.02);
    EXPECT_NEAR(p.sliceCentring, 1.0, 0.01);
    EXPECT_NEAR(p.sliceEvenness, 1.0, 0.01);
    EXPECT_LT(std::fabs(p.k1), 1e-6);
    EXPECT_LT(std::fabs(p.k2), 1e-6);
    EXPECT_EQ(p.ratio, 1.0);
    EXPECT_LT(p.k1k2, 1e-12);
    // The entry of an unflagged number stays as it was.
    EXPECT_EQ(prop[0].area, 0.0);
}

// A rectangle small enough for the axis fits to use every vertex gives the exact frame.
TEST(FragmentProp, SmallRectangleExactly) {
    NamedMesh g = flatGrid(6, 4);
    ASSERT_EQ(g.status, 0);
    const PolygonProp pp = polygonPropsOf(g.mesh);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 2);
    map[0] = 0;
    std::vector<FragShapeProp> prop(3, FragShapeProp{});
    const std::vector<unsigned char> flags{0, 0, 1};
    ASSERT_EQ(srfitCalcFragmentProp(g.mesh, pp, 2, flags.data(), map.data(), prop.data()), 0);
    const FragShapeProp& p = prop[2];
    EXPECT_NEAR(std::fabs(p.axis.axis0[0]), 1.0, 1e-12);
    EXPECT_NEAR(p.range0[0], -3.0, 1e-9);
    EXPECT_NEAR(p.range0[1], 3.0, 1e-9);
    EXPECT_NEAR(p.range1[0], -2.0, 1e-9);
    EXPECT_NEAR(p.range1[1], 2.0, 1e-9);
    EXPECT_NEAR(p.width, 4.0, 1e-9);
    EXPECT_NEAR(p.boxRatio, 2.0 / 3.0, 1e-9);
    EXPECT_EQ(p.ratio, 1.0);
}

TEST(FragmentProp, CurvatureFieldsKeepTheirContentsWithoutACentreVertex) {
    NamedMesh g = twoPatches();
    ASSERT_EQ(g.status, 0);
    const PolygonProp pp = polygonPropsOf(g.mesh);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 1);
    map[0] = 0;
    std::vector<FragShapeProp> prop(2, FragShapeProp{});
    prop[1].k1 = 7;
    prop[1].k2 = 8;
    prop[1].ratio = 9;
    prop[1].k1k2 = 10;
    const std::vector<unsigned char> flags{0, 1};
    ASSERT_EQ(srfitCalcFragmentProp(g.mesh, pp, 1, flags.data(), map.data(), prop.data()), 0);
    EXPECT_EQ(prop[1].k1, 7);
    EXPECT_EQ(prop[1].k2, 8);
    EXPECT_EQ(prop[1].ratio, 9);
    EXPECT_EQ(prop[1].k1k2, 10);
    EXPECT_NEAR(prop[1].area, 8.0, 1e-9);
}

struct RegionCase {
    const char* name;
    int shape;        // FragmentClass shape of entry 1
    int region;       // the RegionInfo entry it names
    bool primitive;   // that entry holds a primitive
    bool planeFrame;  // the region takes the primitive's frame
};

class RegionPropCase : public testing::TestWithParam<RegionCase> {};

TEST_P(RegionPropCase, PlaneRegionsTakeTheirPrimitiveFrame) {
    const RegionCase& c = GetParam();
    NamedMesh g = flatGrid(6, 4);
    ASSERT_EQ(g.status, 0);
    const PolygonProp pp = polygonPropsOf(g.mesh);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 1);
    map[0] = 0;
    std::vector<RegionInfo> info(3);
    PrimitiveDef plane{};
    const double s = std::sqrt(0.5);
    const double frame[4][3] = {{s, s, 0}, {-s, s, 0}, {0, 0, 1}, {1.5, -2.5, 0.25}};
    for (int j = 0; j < 3; j++) {
        plane.axis0[j] = frame[0][j];
        plane.axis1[j] = frame[1][j];
        plane.axis2[j] = frame[2][j];
        plane.point[j] = frame[3][j];
    }
    if (c.primitive) info[2].prim = std::make_unique<PrimitiveDef>(plane);
    std::vector<FragmentClass> fclass(2, FragmentClass{});
    fclass[1].shape = static_cast<uint8_t>(c.shape);
    fclass[1].region = c.region;
    std::vector<RegionProp> prop(2);
    prop[0].area = 99;  // zeroed by the routine
    const std::vector<unsigned char> flags{0, 1};
    ASSERT_EQ(
        srfitCalcRegionProp(g.mesh, pp, 1, flags.data(), map.data(), info, fclass, prop.data()), 0);
    const RegionProp& p = prop[1];
    EXPECT_EQ(prop[0].area, 0.0);
    if (c.planeFrame) {
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(p.origin[j], plane.point[j]);
            EXPECT_EQ(p.axisX[j], plane.axis0[j]);
            EXPECT_EQ(p.axisY[j], plane.axis1[j]);
            EXPECT_EQ(p.axisZ[j], plane.axis2[j]);
        }
        EXPECT_EQ(p.area, 0.0);
        EXPECT_EQ(p.range0[0], 0.0);
        EXPECT_EQ(p.range0[1], 0.0);
        EXPECT_EQ(p.range1[0], 0.0);
        EXPECT_EQ(p.range1[1], 0.0);
        EXPECT_EQ(p.k1, 0.0);
        EXPECT_EQ(p.k2, 0.0);
    } else {
        // The extent frame of the 6 x 4 rectangle about its centre.
        EXPECT_NEAR(p.origin[0], 3.0, 1e-9);
        EXPECT_NEAR(p.origin[1], 2.0, 1e-9);
        EXPECT_NEAR(std::fabs(p.axisX[0]), 1.0, 1e-12);
        EXPECT_NEAR(std::fabs(p.axisZ[2]), 1.0, 1e-12);
        EXPECT_NEAR(p.range0[0], -3.0, 1e-9);
        EXPECT_NEAR(p.range0[1], 3.0, 1e-9);
        EXPECT_NEAR(p.range1[0], -2.0, 1e-9);
        EXPECT_NEAR(p.range1[1], 2.0, 1e-9);
        EXPECT_NEAR(p.area, 24.0, 1e-9);
        EXPECT_LT(std::fabs(p.k1), 1e-9);
        EXPECT_LT(std::fabs(p.k2), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Region, RegionPropCase,
                         testing::Values(RegionCase{"Plane", 1, 2, true, true},
                                         RegionCase{"PlaneCode11", 11, 2, true, true},
                                         RegionCase{"FreeRegion", 31, 2, true, false},
                                         RegionCase{"PlaneWithoutPrimitive", 1, 2, false, false},
                                         RegionCase{"PlaneNamingNoRegion", 1, 0, true, false},
                                         RegionCase{"PlaneNamingARegionOutOfRange", 1, 7, true,
                                                    false}),
                         [](const testing::TestParamInfo<RegionCase>& i) { return i.param.name; });

// Two patches at the ends of the principal axis: no centre vertex, so the region keeps the frame
// and ranges of the extent step and its area stays 0.
TEST(RegionProp, NoCentreVertexLeavesAreaZero) {
    NamedMesh g = twoPatches();
    ASSERT_EQ(g.status, 0);
    const PolygonProp pp = polygonPropsOf(g.mesh);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 1);
    map[0] = 0;
    std::vector<RegionProp> prop(2);
    const std::vector<unsigned char> flags{0, 1};
    ASSERT_EQ(srfitCalcRegionProp(g.mesh, pp, 1, flags.data(), map.data(), {}, {}, prop.data()), 0);
    const RegionProp& p = prop[1];
    EXPECT_EQ(p.area, 0.0);
    EXPECT_NEAR(p.origin[0], 10.0, 1e-9);
    EXPECT_NEAR(p.origin[1], 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(p.axisX[0]), 1.0, 1e-12);
    EXPECT_NEAR(p.range0[0], -10.0, 1e-9);
    EXPECT_NEAR(p.range0[1], 10.0, 1e-9);
    EXPECT_NEAR(p.range1[0], -1.0, 1e-9);
    EXPECT_NEAR(p.range1[1], 1.0, 1e-9);
}

// A flagged region without polygons has no vertices: the extent step fails and ends the routine.
TEST(RegionProp, ExtentFailureEndsTheRoutine) {
    NamedMesh g = flatGrid(2, 2);
    const PolygonProp pp = polygonPropsOf(g.mesh);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 1);
    map[0] = 0;
    std::vector<RegionProp> prop(3);
    const std::vector<unsigned char> flags{0, 1, 1};
    EXPECT_NE(srfitCalcRegionProp(g.mesh, pp, 2, flags.data(), map.data(), {}, {}, prop.data()), 0);
    std::vector<FragShapeProp> fprop(3, FragShapeProp{});
    EXPECT_NE(srfitCalcFragmentProp(g.mesh, pp, 2, flags.data(), map.data(), fprop.data()), 0);
}

// The cube cut into its faces: each face's proxy normal is the face normal (up to sign) and its
// seed one of its polygons; an unflagged face keeps its zeroed entry.
TEST(FragmentProxy, CubeFacesGetTheirNormalAndSeed) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const PolygonProp pp = polygonPropsOf(c.mesh);
    const std::vector<int> face = boxFaceMap(c.mesh);
    std::vector<FragmentProxy> proxy(7, FragmentProxy{});
    const std::vector<unsigned char> flags{0, 1, 1, 1, 1, 1, 0};
    ASSERT_EQ(srfitCalcFragmentProxy(c.mesh, pp, 6, flags.data(), face.data(), proxy.data()), 0);
    const double normal[7][3] = {{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                 {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int k = 1; k <= 5; k++) {
        const double d = proxy[k].normal[0] * normal[k][0] + proxy[k].normal[1] * normal[k][1] +
                         proxy[k].normal[2] * normal[k][2];
        EXPECT_NEAR(std::fabs(d), 1.0, 1e-12) << "face " << k;
        ASSERT_GT(proxy[k].seed, 0);
        EXPECT_EQ(face[proxy[k].seed], k);
    }
    EXPECT_EQ(proxy[6].seed, 0);
    EXPECT_EQ(proxy[6].normal[2], 0.0);
}

}  // namespace
