// The local frame of a set of mesh polygons.
#include "mesh/loopsetaxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/walk.h"
#include "tests/support/named_meshes.h"

namespace {

// A grid of nx x ny vertices at (x0 + i, j, z(i, j)), every cell split into two triangles
// counter-clockwise from +z.
template <class Height>
NamedMesh gridMesh(int nx, int ny, Height z) {
    std::vector<double> f;
    auto corner = [&](int i, int j) {
        f.push_back(i);
        f.push_back(j);
        f.push_back(z(i, j));
    };
    for (int j = 0; j + 1 < ny; j++) {
        for (int i = 0; i + 1 < nx; i++) {
            corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
            corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        }
    }
    return buildNamed(f);
}

std::vector<int> allLoops(const MeshData& m) {
    std::vector<int> loops;
    for (int l = 1; l < m.loop.num; l++) loops.push_back(l);
    return loops;
}

double dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

TEST(LocalAxis, FlatPatchGivesItsCentreNormalAndLongerSide) {
    NamedMesh g = gridMesh(8, 4, [](int, int) { return 2.0; });
    ASSERT_EQ(g.status, 0);
    ASSERT_EQ(g.mesh.vrtx.num, 32);
    const std::vector<int> loops = allLoops(g.mesh);
    double c[3];
    LocalAxis ax;
    ASSERT_EQ(srfit2CalcLocalAxis(g.mesh, static_cast<int>(loops.size()), loops.data(), c, &ax), 0);
    EXPECT_NEAR(c[0], 3.5, 1e-12);
    EXPECT_NEAR(c[1], 1.5, 1e-12);
    EXPECT_NEAR(c[2], 2.0, 1e-12);
    const double x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    EXPECT_NEAR(std::fabs(dot(ax.axis0, x)), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(dot(ax.axis2, z)), 1.0, 1e-12);
    const double cross[3] = {ax.axis0[1] * ax.axis1[2] - ax.axis0[2] * ax.axis1[1],
                             ax.axis0[2] * ax.axis1[0] - ax.axis0[0] * ax.axis1[2],
                             ax.axis0[0] * ax.axis1[1] - ax.axis0[1] * ax.axis1[0]};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(cross[k], ax.axis2[k], 1e-12);
    for (const double* a : {ax.axis0, ax.axis1, ax.axis2}) EXPECT_NEAR(dot(a, a), 1.0, 1e-12);
    EXPECT_NEAR(dot(ax.axis0, ax.axis1), 0.0, 1e-12);
}

// The centre is the mean of every s-th vertex in ascending vertex number, s = 1 up to 64
// vertices, else n / 64 + 1.
TEST(LocalAxis, LargeVertexSetsAreSampledByStride) {
    struct Case {
        int nx, ny, stride;
    };
    for (const Case& k : {Case{8, 8, 1}, Case{13, 5, 2}, Case{16, 8, 3}}) {
        SCOPED_TRACE(k.nx * k.ny);
        // A bumpy height so that sampled and full means differ.
        NamedMesh g = gridMesh(k.nx, k.ny, [](int i, int j) { return std::sin(1.3 * i * i + j); });
        ASSERT_EQ(g.status, 0);
        ASSERT_EQ(g.mesh.vrtx.num, k.nx * k.ny);
        double want[3] = {0, 0, 0};
        int used = 0;
        for (int v = 0; v < g.mesh.vrtx.num; v += k.stride) {
            const Point3 p = positionOf(g.mesh, v);
            for (int d = 0; d < 3; d++) want[d] += p[d];
            used++;
        }
        EXPECT_EQ(used, (k.nx * k.ny + k.stride - 1) / k.stride);
        const std::vector<int> loops = allLoops(g.mesh);
        double c[3];
        LocalAxis ax;
        ASSERT_EQ(srfit2CalcLocalAxis(g.mesh, static_cast<int>(loops.size()), loops.data(), c, &ax),
                  0);
        for (int d = 0; d < 3; d++) EXPECT_NEAR(c[d], want[d] / used, 1e-12);
    }
}

// A caller that has gathered the vertex set of the polygons gets the same frame from it, to the
// bit, small and sampled sets alike; an empty set is refused and leaves the outputs alone.
TEST(LocalAxis, AGatheredVertexSetGivesTheFrameOfItsPolygons) {
    NamedMesh g = gridMesh(16, 9, [](int i, int j) { return std::sin(1.3 * i * i + j); });
    ASSERT_EQ(g.status, 0);
    const std::vector<int> all = allLoops(g.mesh);
    for (size_t count : {size_t{1}, size_t{7}, size_t{40}, all.size()}) {
        SCOPED_TRACE(count);
        // Every third polygon counted from the back (wrapping round), so that the list is not in
        // ascending order and may name a polygon twice.
        std::vector<int> loops;
        for (size_t k = 0; k < count; k++)
            loops.push_back(all[all.size() - 1 - (3 * k) % all.size()]);
        const int n = static_cast<int>(loops.size());
        std::vector<int> vrtx(3 * loops.size());
        int nv = 0;
        ASSERT_EQ(polyGetLoopSetVrtx(g.mesh, n, loops.data(), 3 * n, &nv, vrtx.data()), 0);
        double c1[3], c2[3];
        LocalAxis a1{}, a2{};
        ASSERT_EQ(srfit2CalcLocalAxis(g.mesh, n, loops.data(), c1, &a1), 0);
        ASSERT_EQ(srfit2CalcVrtxSetLocalAxis(g.mesh, nv, vrtx.data(), c2, &a2), 0);
        EXPECT_EQ(std::vector<double>(c1, c1 + 3), std::vector<double>(c2, c2 + 3));
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(a1.axis0[k], a2.axis0[k]);
            EXPECT_EQ(a1.axis1[k], a2.axis1[k]);
            EXPECT_EQ(a1.axis2[k], a2.axis2[k]);
        }
    }
    double c[3] = {7, 7, 7};
    LocalAxis ax{};
    ax.axis0[0] = 5.0;
    EXPECT_EQ(srfit2CalcVrtxSetLocalAxis(g.mesh, 0, nullptr, c, &ax), 1);
    EXPECT_EQ(c[0], 7.0);
    EXPECT_EQ(ax.axis0[0], 5.0);
}

TEST(LocalAxis, PolygonsWithoutVerticesLeaveTheOutputsAlone) {
    NamedMesh g = gridMesh(3, 3, [](int, int) { return 0.0; });
    ASSERT_EQ(g.status, 0);
    double c[3] = {7, 7, 7};
    LocalAxis ax{};
    ax.axis0[0] = 5.0;
    EXPECT_NE(srfit2CalcLocalAxis(g.mesh, 0, nullptr, c, &ax), 0);
    EXPECT_EQ(c[0], 7.0);
    EXPECT_EQ(ax.axis0[0], 5.0);
}

}  // namespace
