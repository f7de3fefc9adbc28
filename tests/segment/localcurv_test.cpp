// Curvature about a vertex: the normal-cycle tensor over a ball and its two curvature values.
#include "segment/localcurv.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/vector.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/support/shapes.h"

namespace {

// The vertex nearest p.
int nearestVertex(const MeshData& m, const double p[3]) {
    int best = -1;
    double bestd = 1e100;
    for (int v = 0; v < m.vrtx.num; v++) {
        double q[3];
        meshVrtxPoint(m, v, q);
        const double d = mathDistPntPnt(p, q);
        if (d < bestd) {
            bestd = d;
            best = v;
        }
    }
    return best;
}

struct CurvCase {
    const char* name;
    int shape;         // 0 flat grid, 1 cylinder, 2 sphere
    double at[3];      // the vertex nearest this point
    double normal[3];  // the surface's outward unit normal there
    double radius;     // of the ball
    double k1, k2;     // expected curvature values (1 / model units)
    double tolerance;  // relative to 0.2 (1 / surface radius)
};

class LocalCurvature : public testing::TestWithParam<CurvCase> {};

TEST_P(LocalCurvature, MatchesTheSurfaceCurvature) {
    const CurvCase& c = GetParam();
    NamedMesh m;
    if (c.shape == 0) m = flatGrid(10, 10);
    if (c.shape == 1) m = buildNamed(makeCylinder(5.0, 20.0, 64, 20).corners);
    if (c.shape == 2) m = buildNamed(makeSphere(5.0, 32, 64).corners);
    ASSERT_EQ(m.status, 0);
    const int v = nearestVertex(m.mesh, c.at);
    double k[2], d1[3], d2[3];
    ASSERT_EQ(srfitCalcLocalCurvature(m.mesh, v, c.radius, c.normal, k, d1, d2), 0);
    EXPECT_NEAR(k[0], c.k1, c.tolerance * 0.2);
    EXPECT_NEAR(k[1], c.k2, c.tolerance * 0.2);
    EXPECT_LE(std::fabs(k[0]), std::fabs(k[1]) + 1e-12);
    // (d1, d2, N) is a right-handed orthonormal frame.
    double x[3];
    mathVecCross3(d1, d2, x);
    for (int j = 0; j < 3; j++) EXPECT_NEAR(x[j], c.normal[j], 1e-9);
    EXPECT_NEAR(mathVecDot3(d1, d2), 0.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Curvature, LocalCurvature,
    testing::Values(CurvCase{"FlatGrid", 0, {5, 5, 0}, {0, 0, 1}, 3.0, 0.0, 0.0, 1e-9},
                    CurvCase{"Cylinder", 1, {5, 0, 10}, {1, 0, 0}, 4.0, 0.0, 0.2, 0.05},
                    CurvCase{"Sphere", 2, {5, 0, 0}, {1, 0, 0}, 2.0, 0.2, 0.2, 0.1}),
    [](const testing::TestParamInfo<CurvCase>& i) { return i.param.name; });

// At a corner of a flat grid the ball reaches the border: border edges add nothing and the flat
// inner edges add zero, so the tensor is zero.
TEST(LocalCurvature, BorderEdgesAddNothing) {
    NamedMesh g = flatGrid(4, 4);
    ASSERT_EQ(g.status, 0);
    const double at[3] = {0, 0, 0};
    double t[3][3];
    ASSERT_EQ(srfitCalcVrtxTensor(g.mesh, nearestVertex(g.mesh, at), 2.5, t), 0);
    for (auto& row : t)
        for (double x : row) EXPECT_EQ(x, 0.0);
}

TEST(LocalCurvature, VertexOutsideTheTableHasNoTensor) {
    NamedMesh g = flatGrid(2, 2);
    double t[3][3], k[2] = {7, 7}, d1[3], d2[3];
    const double n[3] = {0, 0, 1};
    EXPECT_EQ(srfitCalcVrtxTensor(g.mesh, -1, 1.0, t), 1);
    EXPECT_EQ(srfitCalcLocalCurvature(g.mesh, g.mesh.vrtx.num, 1.0, n, k, d1, d2), 1);
    EXPECT_EQ(k[0], 0.0);
    EXPECT_EQ(k[1], 0.0);
}

}  // namespace
