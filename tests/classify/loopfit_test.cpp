// Plane, cylinder and sphere fits to the interior vertices of a set of mesh polygons.
#include "classify/loopfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "mesh/polyprop.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A grid of nx x ny vertices at (i, j, z(i, j)), every cell (i, j) split into two triangles
// counter-clockwise from +z; cell (i, j) gives loops 2 (j (nx - 1) + i) + 1 and + 2.
NamedMesh gridMesh(int nx, int ny, const std::function<double(double, double)>& z) {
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

// The loops of the cells i0 <= i < i1, j0 <= j < j1 of a grid of nx vertices per row.
std::vector<int> cellLoops(int nx, int i0, int i1, int j0, int j1) {
    std::vector<int> loops;
    for (int j = j0; j < j1; j++) {
        for (int i = i0; i < i1; i++) {
            loops.push_back(2 * (j * (nx - 1) + i) + 1);
            loops.push_back(2 * (j * (nx - 1) + i) + 2);
        }
    }
    return loops;
}

std::vector<int> allLoops(const MeshData& m) {
    std::vector<int> loops;
    for (int l = 1; l < m.loop.num; l++) loops.push_back(l);
    return loops;
}

// Area and unit normal of every loop, as the polygon properties hold them.
PolygonProp loopProps(const MeshData& m) {
    PolygonProp p{};
    p.area.resize(static_cast<size_t>(m.loop.num));
    p.center.resize(static_cast<size_t>(m.loop.num));
    p.normal.resize(static_cast<size_t>(m.loop.num));
    EXPECT_EQ(poly2CalcLoopNormArea(m, p.area.data(), p.center.data(), p.normal.data()), 0);
    return p;
}

double dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

struct Fit {
    int status = -1;
    int made = -1;
    PrimitiveDef prim{};
    double metrics[2] = {-1.0, -1.0};
};

using DefRoutine = int (*)(const MeshData&, const PolygonProp&, int, const int*, int*,
                           PrimitiveDef*, double*);

Fit fit(DefRoutine def, const MeshData& m, const PolygonProp& p, const std::vector<int>& loops) {
    Fit f;
    f.status = def(m, p, static_cast<int>(loops.size()), loops.data(), &f.made, &f.prim, f.metrics);
    return f;
}

// The plane of a grid over the listed cells: made, exact metrics, and ranges that span the
// vertices inside the set only (not its border, not the mesh boundary).
TEST(LoopFitPlane, FitsTheInteriorVerticesOfAPlanarGrid) {
    struct Case {
        const char* name;
        int nx, ny, i0, i1, j0, j1;
        double a, b, c;  // z = a x + b y + c
    };
    const Case cases[] = {
        {"6x6 grid", 6, 6, 0, 5, 0, 5, 0.0, 0.0, 2.0},
        {"tilted 6x6 grid", 6, 6, 0, 5, 0, 5, 0.5, -0.25, 1.0},
        {"inner block of 8x9 grid", 8, 9, 1, 6, 2, 7, 0.2, 0.3, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NamedMesh g =
            gridMesh(k.nx, k.ny, [&](double x, double y) { return k.a * x + k.b * y + k.c; });
        ASSERT_EQ(g.status, 0);
        const PolygonProp p = loopProps(g.mesh);
        const Fit f = fit(polyDefPlane2, g.mesh, p, cellLoops(k.nx, k.i0, k.i1, k.j0, k.j1));
        ASSERT_EQ(f.status, 0);
        ASSERT_EQ(f.made, 1);
        EXPECT_NEAR(f.metrics[0], 0.0, 1e-9);
        EXPECT_NEAR(f.metrics[1], 0.0, 1e-9);
        EXPECT_EQ(f.prim.error, f.metrics[0]);
        // The normal of the plane, turned to the side of the loop normals (+z).
        double n[3] = {-k.a, -k.b, 1.0};
        const double len = std::sqrt(dot(n, n));
        for (double& c : n) c /= len;
        EXPECT_NEAR(dot(f.prim.axis2, n), 1.0, 1e-9);
        // Interior vertices: cells i0..i1 span vertices i0..i1, of which i0 + 1 .. i1 - 1 are
        // inside; origin their centroid.
        std::vector<Point3> inner;
        for (int j = k.j0 + 1; j < k.j1; j++) {
            for (int i = k.i0 + 1; i < k.i1; i++)
                inner.push_back({double(i), double(j), k.a * i + k.b * j + k.c});
        }
        ASSERT_EQ(inner.size(), 16u);
        double centre[3] = {0, 0, 0};
        for (const Point3& q : inner)
            for (int c = 0; c < 3; c++) centre[c] += q[c] / 16.0;
        for (int c = 0; c < 3; c++) EXPECT_NEAR(f.prim.point[c], centre[c], 1e-9);
        double umin = 1e100, umax = -1e100, vmin = 1e100, vmax = -1e100;
        for (const Point3& q : inner) {
            const double d[3] = {q[0] - centre[0], q[1] - centre[1], q[2] - centre[2]};
            umin = std::min(umin, dot(d, f.prim.axis0));
            umax = std::max(umax, dot(d, f.prim.axis0));
            vmin = std::min(vmin, dot(d, f.prim.axis1));
            vmax = std::max(vmax, dot(d, f.prim.axis1));
        }
        EXPECT_NEAR(f.prim.umin, umin, 1e-9);
        EXPECT_NEAR(f.prim.umax, umax, 1e-9);
        EXPECT_NEAR(f.prim.vmin, vmin, 1e-9);
        EXPECT_NEAR(f.prim.vmax, vmax, 1e-9);
    }
}

// 16 interior vertices are fitted, 15 or 12 are not; a strip has none.
TEST(LoopFitPlane, NeedsSixteenInteriorVertices) {
    struct Case {
        int nx, ny, made;
    };
    for (const Case& k : {Case{6, 6, 1}, Case{5, 7, 0}, Case{5, 6, 0}, Case{18, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << k.nx << "x" << k.ny);
        NamedMesh g = gridMesh(k.nx, k.ny, [](double, double) { return 0.0; });
        ASSERT_EQ(g.status, 0);
        Fit f = fit(polyDefPlane2, g.mesh, loopProps(g.mesh), allLoops(g.mesh));
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.made, k.made);
        if (k.made == 0) {
            EXPECT_EQ(f.metrics[0], -1.0);  // untouched
        }
    }
}

// A vertex whose surrounding polygons have no area gets the zero normal, which counts as 90
// degrees in the mean angle.
TEST(LoopFitPlane, VertexWithoutNormalCountsNinetyDegrees) {
    NamedMesh g = gridMesh(6, 6, [](double, double) { return 0.0; });
    ASSERT_EQ(g.status, 0);
    PolygonProp p = loopProps(g.mesh);
    const int v = vertexAt(g.mesh, {2.0, 2.0, 0.0});
    ASSERT_GE(v, 0);
    // The six triangles about (2, 2): cells (1, 1) both, (2, 1) lower... all cells touching it.
    for (int l = 1; l < g.mesh.loop.num; l++) {
        bool touches = false;
        for (int c = 0; c < 3; c++) {
            const double* q = &g.facets[9 * (l - 1) + 3 * c];
            touches = touches || (q[0] == 2.0 && q[1] == 2.0);
        }
        if (touches) p.area[l] = 0.0f;
    }
    const Fit f = fit(polyDefPlane2, g.mesh, p, allLoops(g.mesh));
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.made, 1);
    EXPECT_NEAR(f.metrics[0], 0.0, 1e-9);
    EXPECT_NEAR(f.metrics[1], 90.0 / 16.0, 1e-9);
}

TEST(LoopFitPlane, PropertiesShorterThanTheMeshGiveAStatus) {
    NamedMesh g = gridMesh(6, 6, [](double, double) { return 0.0; });
    ASSERT_EQ(g.status, 0);
    PolygonProp p = loopProps(g.mesh);
    p.area.resize(5);
    const Fit f = fit(polyDefPlane2, g.mesh, p, allLoops(g.mesh));
    EXPECT_EQ(f.status, 3);
    EXPECT_EQ(f.made, 0);
}

// An open tube of `around` segments and `rings` rings of vertices about the z axis, outward
// oriented.
NamedMesh tube(double r, int around, int rings, double dz) {
    std::vector<double> f;
    auto corner = [&](int i, int j) {
        const double t = 2.0 * kPi * (i % around) / around;
        f.push_back(r * std::cos(t));
        f.push_back(r * std::sin(t));
        f.push_back(dz * j);
    };
    for (int j = 0; j + 1 < rings; j++) {
        for (int i = 0; i < around; i++) {
            corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
            corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        }
    }
    return buildNamed(f);
}

TEST(LoopFitCylinder, RecoversTheRadiusOfATubePatch) {
    NamedMesh g = tube(10.0, 72, 6, 1.5);
    ASSERT_EQ(g.status, 0);
    const Fit f = fit(polyDefCylinder2, g.mesh, loopProps(g.mesh), allLoops(g.mesh));
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.made, 1);
    EXPECT_NEAR(f.prim.radius, 10.0, 1e-6);
    EXPECT_LT(f.metrics[0], 1e-6);
    EXPECT_LT(f.metrics[1], 1.0);
    const double z[3] = {0, 0, 1};
    EXPECT_NEAR(std::fabs(dot(f.prim.axis0, z)), 1.0, 1e-9);
    EXPECT_NEAR(std::hypot(f.prim.point[0], f.prim.point[1]), 0.0, 1e-6);
    // Only the four inner rings (z = 1.5 .. 6) are points of the fit; all the way round.
    EXPECT_NEAR(f.prim.hmax - f.prim.hmin, 4.5, 1e-9);
    EXPECT_EQ(f.prim.closed, 1);
}

TEST(LoopFitSphere, RecoversTheCentreAndRadiusOfASphere) {
    const Soup s = makeSphere(5.0, 12, 24);
    NamedMesh g = buildNamed(s.corners);
    ASSERT_EQ(g.status, 0);
    const Fit f = fit(polyDefSpherer2, g.mesh, loopProps(g.mesh), allLoops(g.mesh));
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.made, 1);
    EXPECT_NEAR(f.prim.radius, 5.0, 1e-6);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(f.prim.point[c], 0.0, 1e-6);
    EXPECT_LT(f.metrics[0], 1e-6);
    EXPECT_LT(f.metrics[1], 3.0);  // facet normals of a 15-degree tessellation
    EXPECT_EQ(f.prim.closed, 1);
}

// Only the interior vertices of a patch of the sphere are points: the polar range stops short
// of the patch's rim.
TEST(LoopFitSphere, CapPatchUsesItsInteriorVerticesOnly) {
    const Soup s = makeSphere(5.0, 12, 24);
    NamedMesh g = buildNamed(s.corners);
    ASSERT_EQ(g.status, 0);
    // The loops whose corners all lie in the upper half (z >= 0).
    std::vector<int> loops;
    for (int l = 1; l < g.mesh.loop.num; l++) {
        bool upper = true;
        for (int c = 0; c < 3; c++) upper = upper && g.facets[9 * (l - 1) + 3 * c + 2] >= -1e-9;
        if (upper) loops.push_back(l);
    }
    const Fit f = fit(polyDefSpherer2, g.mesh, loopProps(g.mesh), loops);
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.made, 1);
    EXPECT_NEAR(f.prim.radius, 5.0, 1e-6);
    EXPECT_LT(f.metrics[0], 1e-6);
    // The rim ring (z = 0) is excluded: the points reach down to the ring at polar angle 75.
    EXPECT_NEAR(f.prim.polmax - f.prim.polmin, 75.0, 1e-6);
}

}  // namespace
