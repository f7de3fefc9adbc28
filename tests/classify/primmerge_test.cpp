// Primitive merging and expansion: fits on fragment groups grown over neighbouring fragments.
#include "classify/primmerge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/classify/shape_fixtures.h"

namespace {

struct Merge {
    std::vector<unsigned char> accept;
    std::vector<PrimitiveDef> prims;
    std::vector<int> fraggroup;
};

using MergingRoutine = int (*)(const MeshData&, const PolygonProp&, const GenShapeParam&,
                               const RegionParam&, int, const PolygonSet&, int,
                               const unsigned char*, const FragmentClass*, int, const int*,
                               unsigned char*, PrimitiveDef*, int*);

Merge merge(MergingRoutine fn, const FragmentedMesh& fm, const std::vector<FragmentClass>& fclass,
            int n, const std::vector<int>& groupOf) {
    Merge m;
    m.accept.assign(static_cast<size_t>(n) + 1, 9);
    m.prims.assign(static_cast<size_t>(n) + 1, PrimitiveDef{});
    m.fraggroup.assign(static_cast<size_t>(fm.nfrag) + 1, 9);
    EXPECT_EQ(fn(fm.mesh(), fm.prop, defaultGenShape(), defaultRegionParam(), fm.nfrag, fm.frags,
                 fm.rowlen, fm.bits.data(), fclass.data(), n, groupOf.data(), m.accept.data(),
                 m.prims.data(), m.fraggroup.data()),
              0);
    return m;
}

// A cylinder group seeded on one part of a tube grows over the other parts, one per iteration;
// the fit of the whole tube has its radius and spans the full circle.
TEST(PrimitiveMerging, CylinderGrowsOverTheRestOfTheTube) {
    struct Case {
        const char* name;
        int parts;
    };
    for (const Case& c : {Case{"halves", 2}, Case{"quarters", 4}}) {
        SCOPED_TRACE(c.name);
        const FragmentedMesh fm = openTube(10.0, 48, c.parts);
        std::vector<FragmentClass> fclass(static_cast<size_t>(c.parts) + 1);
        std::vector<int> groupOf(static_cast<size_t>(c.parts) + 1, 0);
        groupOf[1] = 1;
        const Merge m = merge(srfit2ExtraCylinderMerging, fm, fclass, 1, groupOf);
        EXPECT_EQ(m.accept[1], 1);
        std::vector<int> expect(static_cast<size_t>(c.parts) + 1, 1);
        expect[0] = 0;
        EXPECT_EQ(m.fraggroup, expect);
        EXPECT_NEAR(m.prims[1].radius, 10.0, 0.05);
        EXPECT_EQ(m.prims[1].closed, 1);
        EXPECT_NEAR(std::fabs(m.prims[1].axis0[2]), 1.0, 1e-6);
    }
}

// On the box the wall's rim vertices also see the top and bottom polygons, so their normals
// tilt by 45 degrees: the second half of the wall does not qualify as a candidate and the
// group keeps its seed half.
TEST(PrimitiveMerging, RimNormalsKeepTheWallHalfOut) {
    const FragmentedMesh fm = boxWithHole(10.0, true);
    std::vector<FragmentClass> fclass(9);
    std::vector<int> groupOf(9, 0);
    groupOf[7] = 1;
    const Merge m = merge(srfit2ExtraCylinderMerging, fm, fclass, 1, groupOf);
    EXPECT_EQ(m.accept[1], 1);
    EXPECT_EQ(m.fraggroup, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_NEAR(m.prims[1].radius, 10.0, 0.05);
}

// Seeds are the group's fragments not yet classified; a group without seeds is skipped and
// its primitive entry stays cleared; a fragment already classified may still be taken by the
// expansion of another group.
TEST(PrimitiveMerging, SeedsSkipClassifiedFragments) {
    const FragmentedMesh fm = stripGrid(10, {6, 4});
    struct Case {
        const char* name;
        std::vector<int> shapes;   // FragmentClass shape of fragments 1, 2
        std::vector<int> groupOf;  // group of fragments 0..2
        std::vector<unsigned char> accept;
        std::vector<int> fraggroup;
    };
    const Case cases[] = {
        {"both groups free", {0, 0}, {0, 1, 2}, {0, 1, 0}, {0, 1, 1}},
        {"first fragment classified", {20, 0}, {0, 1, 2}, {0, 0, 1}, {0, 2, 2}},
        {"every fragment classified", {20, 20}, {0, 1, 2}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FragmentClass> fclass(3);
        for (int f = 1; f <= 2; f++)
            fclass[static_cast<size_t>(f)].shape =
                static_cast<uint8_t>(c.shapes[static_cast<size_t>(f - 1)]);
        const Merge m = merge(srfit2ExtraPlaneMerging, fm, fclass, 2, c.groupOf);
        EXPECT_EQ(m.accept, c.accept);
        EXPECT_EQ(m.fraggroup, c.fraggroup);
        for (int i = 1; i <= 2; i++) {
            // A skipped group was never fitted.
            const bool fitted =
                c.shapes[static_cast<size_t>(i - 1)] == 0 && c.accept[static_cast<size_t>(i)] != 0;
            if (fitted) {
                EXPECT_NEAR(std::fabs(m.prims[static_cast<size_t>(i)].axis2[2]), 1.0, 1e-9);
            }
        }
        if (c.accept[2] == 0 && c.accept[1] != 0) {
            EXPECT_EQ(m.prims[2].axis2[2], 0.0);
        }
    }
}

// A seed group with fewer polygons than the minimum polygon count is not fitted and not
// accepted.
TEST(PrimitiveMerging, TooFewPolygonsIsNotAccepted) {
    const FragmentedMesh fm = stripGrid(3, {5, 5});  // 30 triangles per fragment
    std::vector<FragmentClass> fclass(3);
    const Merge m = merge(srfit2ExtraPlaneMerging, fm, fclass, 1, {0, 1, 0});
    EXPECT_EQ(m.accept[1], 0);
    EXPECT_EQ(m.fraggroup, (std::vector<int>{0, 0, 0}));
}

// The vertices of a fragment with unweighted normals of all polygons about each vertex.
TEST(PrimitiveMerging, FragmentVerticesCarryUnweightedNormals) {
    const FragmentedMesh fm = boxWithHole(10.0);
    const int capacity = fm.mesh().vrtx.num;
    std::vector<double> pts(3 * static_cast<size_t>(capacity)), nrm(pts.size());
    int count = -1;
    ASSERT_EQ(srfitGetFragmentVrtxNorm(fm.mesh(), fm.prop, kFaceTop, fm.frags, capacity, &count,
                                       pts.data(), nrm.data()),
              0);
    // 56 points round on 5 rings.
    ASSERT_EQ(count, 56 * 5);
    int inner = 0;
    for (int i = 0; i < count; i++) {
        const double* p = &pts[3 * static_cast<size_t>(i)];
        const double* n = &nrm[3 * static_cast<size_t>(i)];
        EXPECT_EQ(p[2], 30.0);
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-9);
        const bool onOutline = p[0] == 0.0 || p[0] == 80.0 || p[1] == 0.0 || p[1] == 60.0;
        const double r = std::hypot(p[0] - 40.0, p[1] - 30.0);
        if (!onOutline && std::fabs(r - 10.0) > 1e-9) {
            EXPECT_NEAR(n[2], 1.0, 1e-6);
            inner++;
        } else {
            // Rim vertices see the top and the side or wall polygons: the normal tilts.
            EXPECT_LT(n[2], 0.999);
            EXPECT_GT(n[2], 0.0);
        }
    }
    EXPECT_EQ(inner, 56 * 3);
    // Too little room is a status, not a write past the buffers.
    EXPECT_EQ(srfitGetFragmentVrtxNorm(fm.mesh(), fm.prop, kFaceTop, fm.frags, 100, &count,
                                       pts.data(), nrm.data()),
              1);
    EXPECT_EQ(count, 0);
}

}  // namespace
