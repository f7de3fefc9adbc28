// Base-surface expansion: a group grows over neighbouring fragments whose normals follow its
// free-form base surface.
#include "classify/baseexpand.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/classify/shape_fixtures.h"

namespace {

struct Grown {
    int status = -1;
    int made = -1;
    std::vector<int> list;
};

Grown expand(const FragmentedMesh& fm, const std::vector<int>& seeds,
             const std::vector<unsigned char>& taken, int minpoly) {
    Grown g;
    std::vector<int> grown(static_cast<size_t>(fm.nfrag) + 1, -1);
    int n = -1;
    PolyProxy proxy{};
    Bsf surface;
    g.status = srfit2ExpandBaseSurf(fm.mesh(), fm.prop, fm.nfrag, fm.frags, fm.rowlen,
                                    fm.bits.data(), defaultRegionParam(), minpoly, taken.data(),
                                    static_cast<int>(seeds.size()), seeds.data(), &n, grown.data(),
                                    &g.made, &proxy, &surface);
    g.list.assign(grown.begin(), grown.begin() + (n > 0 ? n : 0));
    cagdFreBsf(&surface);
    return g;
}

TEST(BaseExpansion, GrowsOverFittingOpenNeighbours) {
    // Three coplanar strips of 80 triangles in a row, and a box face next to a side face.
    const FragmentedMesh strips = stripGrid(10, {4, 4, 4});
    const FragmentedMesh box = boxWithHole(10.0);
    struct Case {
        const char* name;
        const FragmentedMesh& fm;
        std::vector<int> seeds;
        std::vector<unsigned char> taken;
        int minpoly;
        int made;
        std::vector<int> grown;
    };
    const std::vector<unsigned char> none(4, 0), second(4, 0);
    std::vector<unsigned char> secondTaken = second;
    secondTaken[2] = 1;
    std::vector<unsigned char> boxNone(8, 0);
    const Case cases[] = {
        {"coplanar neighbours join", strips, {1}, none, 32, 1, {1, 2, 3}},
        {"a taken fragment is closed", strips, {1}, secondTaken, 32, 1, {1}},
        {"too few polygons: no surface", strips, {1}, none, 81, 0, {}},
        {"seeds of two fragments", strips, {1, 3}, none, 32, 1, {1, 3, 2}},
        {"perpendicular faces stay out", box, {kFaceTop}, boxNone, 32, 1, {kFaceTop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Grown g = expand(c.fm, c.seeds, c.taken, c.minpoly);
        EXPECT_EQ(g.status, 0);
        EXPECT_EQ(g.made, c.made);
        EXPECT_EQ(g.list, c.grown);
    }
}

TEST(BaseExpansion, StopsWhereTheBaseSurfaceSeesAThinBandEdgeOn) {
    // Tubes round the z axis cut into twelve 30-degree fragments, grown from fragment 1. A band
    // lower than the sagitta of two fragments (0.7 mm at radius 9.6 mm: 9.6 (1 - cos 30) = 1.29)
    // spreads least along the axis, where a quadric over the plane across the axis follows it
    // all the way round. No face fitted over a plane carries more than a half turn of a
    // cylinder, so no group may take more than 6 of the 12 fragments; the tall tube never did.
    struct Case {
        const char* name;
        FragmentedMesh fm;
    };
    const Case cases[] = {
        {"band 0.7 high at radius 9.6", openTube(9.6, 144, 12, 0.7, 2)},
        {"tube 30 high at radius 10", openTube(10.0, 144, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> none(13, 0);
        const Grown g = expand(c.fm, {1}, none, 32);
        EXPECT_EQ(g.status, 0);
        EXPECT_EQ(g.made, 1);
        ASSERT_FALSE(g.list.empty());
        EXPECT_EQ(g.list[0], 1);
        EXPECT_LE(g.list.size(), 6u);
    }
}

// The mean normal angle of triangles against a surface: polygons lying on it measure 0, polygons
// at right angles 90.
TEST(BaseExpansion, ErrorMetricMeasuresNormalAngles) {
    const FragmentedMesh fm = boxWithHole(10.0);
    // A base surface on the top face.
    std::vector<int> top;
    for (size_t l = 1; l < fm.fragOf.size(); l++)
        if (fm.fragOf[l] == kFaceTop) top.push_back(static_cast<int>(l));
    int made = 0;
    PolyProxy proxy{};
    Bsf s;
    const int seed = kFaceTop;
    ASSERT_EQ(srfit2DefBaseSurf(fm.mesh(), fm.frags, 1, &seed, 32, &made, &proxy, &s), 0);
    ASSERT_EQ(made, 1);
    struct Case {
        const char* name;
        int face;
        double mean;
    };
    const Case cases[] = {{"on the surface", kFaceTop, 0.0}, {"at right angles", kFacePlusX, 90.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> loops;
        for (size_t l = 1; l < fm.fragOf.size(); l++)
            if (fm.fragOf[l] == c.face) loops.push_back(static_cast<int>(l));
        std::vector<double> angle(loops.size(), -1.0);
        double result[4] = {-1, -1, -1, -1};
        ASSERT_EQ(srfit2CalcErrorMetricFlexSurf(fm.mesh(), fm.prop, static_cast<int>(loops.size()),
                                                loops.data(), s, angle.data(), result),
                  0);
        EXPECT_NEAR(result[1], c.mean, 1e-3);
        EXPECT_EQ(result[0], 0.0);
        EXPECT_EQ(result[2], 0.0);
        EXPECT_EQ(result[3], 0.0);
    }
    cagdFreBsf(&s);
}

}  // namespace
