// The shared fixtures are used as truth by other tests, so check them against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "tests/support/shapes.h"
#include "tests/support/stl_writer.h"
#include "tests/support/tempdir.h"

namespace {

// Signed volume enclosed by the soup (divergence theorem); positive when normals point out.
double enclosedVolume(const Soup& s) {
    // Sums the triple products a·(b×c), each six times the signed volume of the tetrahedron from
    // the origin to a facet. For a closed soup the sum does not depend on the origin; the 2 x 3 x
    // 4 box gives 24.
    double v = 0;
    for (int f = 0; f < s.facetCount(); f++) {
        const double* a = &s.corners[9 * f];
        const double* b = a + 3;
        const double* c = a + 6;
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6.0;
}

// Every directed edge of a closed, consistently oriented soup appears once, and its reverse once.
bool closedAndOriented(const Soup& s) {
    using Pt = std::tuple<double, double, double>;
    // Edges are keyed by exact corner coordinates, so this depends on shared corners being
    // bit-identical. A count above 1 means two facets run the same way along one edge.
    std::map<std::pair<Pt, Pt>, int> edges;
    for (int f = 0; f < s.facetCount(); f++) {
        for (int k = 0; k < 3; k++) {
            const double* p = &s.corners[9 * f + 3 * k];
            const double* q = &s.corners[9 * f + 3 * ((k + 1) % 3)];
            edges[{Pt{p[0], p[1], p[2]}, Pt{q[0], q[1], q[2]}}]++;
        }
    }
    for (const auto& [e, n] : edges) {
        auto rev = edges.find({e.second, e.first});
        // A missing reverse edge means an open boundary. A reverse count other than 1 means a
        // flipped facet or an edge shared by more than two facets.
        if (n != 1 || rev == edges.end() || rev->second != 1) return false;
    }
    return true;
}

}  // namespace

TEST(Shapes, BoxIsClosedOutwardAndHasItsVolume) {
    for (int n : {1, 3}) {
        Soup box = makeBox(0, 0, 0, 2, 3, 4, n);
        EXPECT_EQ(box.facetCount(), 12 * n * n);
        EXPECT_NEAR(enclosedVolume(box), 24.0, 1e-12);
        EXPECT_TRUE(closedAndOriented(box)) << "n=" << n;
    }
}

TEST(Shapes, CylinderAndSphereApproachTheirVolumes) {
    Soup cyl = makeCylinder(1.0, 2.0, 64, 4);
    EXPECT_TRUE(closedAndOriented(cyl));
    // The inscribed 64-gon prism: area 0.5 * n * sin(2 pi / n).
    double prism = 0.5 * 64 * std::sin(2 * std::numbers::pi / 64) * 2.0;
    EXPECT_NEAR(enclosedVolume(cyl), prism, 1e-9);

    Soup sphere = makeSphere(2.0, 32, 64);
    EXPECT_TRUE(closedAndOriented(sphere));
    double exact = 4.0 / 3.0 * std::numbers::pi * 8.0;
    // The facets are inscribed, so the volume stays below the exact 4/3 pi r^3 = 32 pi / 3, but at
    // 32 rings by 64 segments it must come within 2%.
    EXPECT_GT(enclosedVolume(sphere), 0.98 * exact);
    EXPECT_LT(enclosedVolume(sphere), exact);
}

TEST(StlWriter, WritesBinaryAndAsciiLayouts) {
    TempDir dir;
    Soup box = makeBox(0, 0, 0, 1, 1, 1);
    ASSERT_TRUE(writeBinaryStl(dir.file("b.stl"), box));
    std::string bin = readFile(dir.file("b.stl"));
    // 84 bytes of header and count plus 50 per facet gives 684 for the 12 facets of an n = 1 box.
    // Byte 80 is the first byte of the facet count.
    ASSERT_EQ(bin.size(), 84u + 50u * 12u);
    EXPECT_EQ(static_cast<unsigned char>(bin[80]), 12);

    ASSERT_TRUE(writeAsciiStl(dir.file("a.stl"), box, "cube"));
    std::string text = readFile(dir.file("a.stl"));
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // the solid line.
    EXPECT_EQ(text.rfind("solid cube\n", 0), 0u);
    EXPECT_NE(text.find("endsolid cube\n"), std::string::npos);
    // Counts the endfacet keywords, one per facet written.
    size_t facets = 0;
    for (size_t at = text.find("endfacet"); at != std::string::npos;
         at = text.find("endfacet", at + 1))
        facets++;
    EXPECT_EQ(facets, 12u);
}
