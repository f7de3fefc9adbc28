// Shape extraction: which groups of a class become shapes.
#include "classify/shapeextract.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/classify/shape_fixtures.h"

namespace {

// The cylinder plausibility filter: spans below 30 degrees and radii outside [5, 100] are
// rejected and their fragments lose their group; the limits themselves pass.
TEST(ShapeExtraction, CylinderPlausibilityFilter) {
    struct Case {
        const char* name;
        double span, radius;
        bool pass;
    };
    const Case cases[] = {
        {"span 29.9", 29.9, 10.0, false},       {"radius 4.99", 60.0, 4.99, false},
        {"radius 100.01", 60.0, 100.01, false}, {"span 30", 30.0, 10.0, true},
        {"radius 5", 60.0, 5.0, true},          {"radius 100", 60.0, 100.0, true},
        {"full circle", 360.0, 10.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Group 2 carries the case; groups 1 and 3 are plausible, group 3 was not accepted.
        std::vector<PrimitiveDef> prims(4);
        for (PrimitiveDef& p : prims) {
            p.radius = 10.0;
            p.angmin = -20.0;
            p.angmax = 40.0;
        }
        prims[2].angmin = -10.0;
        prims[2].angmax = -10.0 + c.span;
        prims[2].radius = c.radius;
        std::vector<unsigned char> accept = {0, 1, 1, 0};
        std::vector<int> fraggroup = {0, 1, 2, 2, 0, 1};
        srfit2FilterCylinderShape(5, 3, prims.data(), accept.data(), fraggroup.data());
        EXPECT_EQ(accept, (std::vector<unsigned char>{
                              0, 1, static_cast<unsigned char>(c.pass ? 1 : 0), 0}));
        const std::vector<int> expect =
            c.pass ? std::vector<int>{0, 1, 2, 2, 0, 1} : std::vector<int>{0, 1, 0, 0, 0, 1};
        EXPECT_EQ(fraggroup, expect);
    }
}

// The general extraction makes one group per unclassified fragment with polygons, in fragment
// order; a group whose fragments were taken by an earlier group is skipped.
TEST(ShapeExtraction, GeneralGroupsInFragmentOrder) {
    const FragmentedMesh fm = stripGrid(10, {4, 4, 4}, 1);
    struct Case {
        const char* name;
        std::vector<int> shapes;  // fragments 1..4
        std::vector<unsigned char> accept;
        std::vector<int> fraggroup;
    };
    const Case cases[] = {
        {"all unclassified", {0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 1, 1, 1, 0}},
        // Fragment 2 classified: groups are fragments 1 and 3, which no longer touch.
        {"middle classified", {0, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FragmentClass> fclass(5);
        for (int f = 1; f <= 4; f++)
            fclass[static_cast<size_t>(f)].shape =
                static_cast<uint8_t>(c.shapes[static_cast<size_t>(f - 1)]);
        std::vector<unsigned char> accept(5, 9);
        std::vector<int> fraggroup(5, 9);
        ASSERT_EQ(
            srfit2ExtraGeneralShape(fm.mesh(), fm.prop, defaultGenShape(), defaultRegionParam(),
                                    fm.nfrag, fm.frags, fclass.data(), fm.rowlen, fm.bits.data(),
                                    accept.data(), fraggroup.data()),
            0);
        EXPECT_EQ(accept, c.accept);
        EXPECT_EQ(fraggroup, c.fraggroup);
    }
}

// The cylinder extraction on the box's hole: a radius of 10 is kept, a radius of 4 rejected.
TEST(ShapeExtraction, CylinderExtractionOnBoxHole) {
    struct Case {
        double radius;
        unsigned char accepted;
    };
    for (const Case& c : {Case{10.0, 1}, Case{4.0, 0}}) {
        SCOPED_TRACE(c.radius);
        const FragmentedMesh fm = boxWithHole(c.radius);
        std::vector<FragmentClass> fclass(8);
        std::vector<int> groupOf(8, 0);
        groupOf[kFaceWall] = 1;
        std::vector<unsigned char> accept(2, 9);
        std::vector<int> fraggroup(8, 9);
        std::vector<PrimitiveDef> prims(2);
        ASSERT_EQ(srfit2ExtraCylinderShape(fm.mesh(), fm.prop, defaultGenShape(),
                                           defaultRegionParam(), fm.nfrag, fm.frags, fclass.data(),
                                           fm.rowlen, fm.bits.data(), 1, groupOf.data(),
                                           accept.data(), fraggroup.data(), prims.data()),
                  0);
        EXPECT_EQ(accept[1], c.accepted);
        EXPECT_EQ(fraggroup[kFaceWall], c.accepted);
        // The fit itself is kept either way.
        EXPECT_NEAR(prims[1].radius, c.radius, 0.05);
    }
}

}  // namespace
