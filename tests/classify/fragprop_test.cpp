// Curve properties of fragments on a tilted planar grid with synthetic curvatures.
#include "classify/fragprop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/named_meshes.h"

namespace {

// A grid of n x n vertices on the plane z = x / 2, every cell split into two triangles
// counter-clockwise from +z; cell (i, j) gives loops 2 (j (n - 1) + i) + 1 and + 2.
NamedMesh tiltedGrid(int n) {
    std::vector<double> f;
    auto corner = [&f](int i, int j) { f.insert(f.end(), {double(i), double(j), 0.5 * i}); };
    for (int j = 0; j + 1 < n; j++) {
        for (int i = 0; i + 1 < n; i++) {
            corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
            corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        }
    }
    return buildNamed(f);
}

PolygonProp loopProps(const MeshData& m) {
    PolygonProp p{};
    p.area.resize(static_cast<size_t>(m.loop.num));
    p.center.resize(static_cast<size_t>(m.loop.num));
    p.normal.resize(static_cast<size_t>(m.loop.num));
    EXPECT_EQ(poly2CalcLoopNormArea(m, p.area.data(), p.center.data(), p.normal.data()), 0);
    return p;
}

// The fixture: a 8 x 8 vertex grid (98 loops). Fragment 1 is the lower four cell rows (56 loops,
// 6 x 3 = 18 interior vertices: a plane is fitted), fragment 2 the upper three rows (42 loops,
// 6 x 2 = 12 interior vertices: no plane), fragment 3 has no polygon.
struct Fixture {
    NamedMesh g = tiltedGrid(8);
    PolygonProp pp;
    GeomProp gp;
    PolygonSet frags;
    std::vector<int> fragOf;

    Fixture() {
        pp = loopProps(g.mesh);
        EXPECT_EQ(poly2AlcGeomProp(g.mesh.loop.num, &gp), 0);
        fragOf.assign(static_cast<size_t>(g.mesh.loop.num), 0);
        for (int l = 1; l < g.mesh.loop.num; l++) fragOf[l] = l <= 56 ? 1 : 2;
        EXPECT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 3, fragOf.data(), &frags), 0);
    }

    std::vector<FragProp> run() {
        std::vector<FragProp> prop(4);
        for (FragProp& p : prop) p.area = p.curv = p.dir[0] = p.normal[2] = -9.0;  // overwritten
        EXPECT_EQ(srfit2CalcFragCurveProp(g.mesh, pp, gp, 3, frags, prop.data()), 0);
        return prop;
    }
};

const double kTriangleArea = 0.5 * std::sqrt(1.25);  // a unit right triangle tilted by z = x / 2

}  // namespace

TEST(FragCurveProp, PlaneNormalAreaCurvednessAndDirection) {
    Fixture fx;
    ASSERT_EQ(fx.g.status, 0);
    // Fragment 1: curvedness alternating -1 and 3 (|.| mean 2), directions alternating x and y;
    // loop 5 has no valid curvature and is left out of both means.
    for (int l = 1; l <= 56; l++) {
        fx.gp.valid[l] = 1;
        fx.gp.curvedness[l] = (l % 2 == 1) ? -1.0f : 3.0f;
        fx.gp.direction[l] =
            (l % 2 == 1) ? std::array<float, 3>{1, 0, 0} : std::array<float, 3>{0, 1, 0};
    }
    fx.gp.valid[57] = 0;
    fx.gp.valid[5] = 0;
    fx.gp.curvedness[5] = 1000.0f;
    fx.gp.direction[5] = {0, 0, 1};
    const std::vector<FragProp> prop = fx.run();

    const FragProp& z = prop[0];
    EXPECT_EQ(z.valid, 0);
    EXPECT_EQ(z.area, 0.0);
    EXPECT_EQ(z.dir[0], 0.0);
    EXPECT_EQ(z.normal[2], 0.0);

    const FragProp& a = prop[1];
    EXPECT_EQ(a.valid, 1);
    EXPECT_NEAR(a.area, 56 * kTriangleArea, 1e-4);
    EXPECT_NEAR(a.curv, (27 * 1.0 + 28 * 3.0) / 55, 1e-6);
    const double s = 1.0 / std::sqrt(27.0 * 27.0 + 28.0 * 28.0);
    EXPECT_NEAR(a.dir[0], 27 * s, 1e-7);
    EXPECT_NEAR(a.dir[1], 28 * s, 1e-7);
    EXPECT_NEAR(a.dir[2], 0.0, 1e-12);
    // The plane z = x / 2 has the unit normal (-1/2, 0, 1) / sqrt(5/4), facing the loops' side.
    EXPECT_NEAR(a.normal[0], -0.5 / std::sqrt(1.25), 1e-9);
    EXPECT_NEAR(a.normal[1], 0.0, 1e-9);
    EXPECT_NEAR(a.normal[2], 1.0 / std::sqrt(1.25), 1e-9);

    // Fragment 2: 12 interior vertices give no plane; area is set, no valid curvature: curv 0.
    const FragProp& b = prop[2];
    EXPECT_EQ(b.valid, 0);
    EXPECT_NEAR(b.area, 42 * kTriangleArea, 1e-4);
    EXPECT_EQ(b.curv, 0.0);
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(b.dir[c], 0.0);
        EXPECT_EQ(b.normal[c], 0.0);
    }

    // Fragment 3 has no polygon: a zero entry.
    const FragProp& c = prop[3];
    EXPECT_EQ(c.valid, 0);
    EXPECT_EQ(c.area, 0.0);
    EXPECT_EQ(c.curv, 0.0);
}

// Directions are summed as they are: opposite directions cancel to a zero dir, the plane stays.
TEST(FragCurveProp, CancellingDirectionsGiveZeroDirection) {
    Fixture fx;
    for (int l = 1; l <= 56; l++) {
        fx.gp.valid[l] = 1;
        fx.gp.curvedness[l] = 0.5f;
        fx.gp.direction[l] = (l % 2 == 1) ? std::array<float, 3>{0, 0.6f, 0.8f}
                                          : std::array<float, 3>{0, -0.6f, -0.8f};
    }
    const std::vector<FragProp> prop = fx.run();
    EXPECT_EQ(prop[1].valid, 1);
    EXPECT_NEAR(prop[1].curv, 0.5, 1e-7);
    for (int c = 0; c < 3; c++) EXPECT_EQ(prop[1].dir[c], 0.0);
    EXPECT_NEAR(prop[1].normal[2], 1.0 / std::sqrt(1.25), 1e-9);
}

// A set that does not hold every fragment's group, or lists loops outside the mesh, counts only
// what it holds.
TEST(FragCurveProp, ShortSetAndForeignMembersCountForNothing) {
    Fixture fx;
    PolygonSet small;
    std::vector<int> grp = {0, 1, 1};  // loops 1 and 2 in fragment 1
    ASSERT_EQ(srfitGenPolygonSet(3, 1, grp.data(), &small), 0);
    small.list.push_back(100000);  // a stray member beyond the mesh
    small.count[1] += 1;
    std::vector<FragProp> prop(4);
    EXPECT_EQ(srfit2CalcFragCurveProp(fx.g.mesh, fx.pp, fx.gp, 3, small, prop.data()), 0);
    EXPECT_NEAR(prop[1].area, 2 * kTriangleArea, 1e-5);
    EXPECT_EQ(prop[1].valid, 0);
    EXPECT_EQ(prop[2].area, 0.0);
    EXPECT_EQ(prop[3].area, 0.0);
}
