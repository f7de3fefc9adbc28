// Vertex curvature tensors: the one-ring and ball tensors against analytic surfaces, the
// neighbourhood queries of the ball method, and the vertex principal curvatures.
#include "mesh/curvtensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/star.h"
#include "mesh/walk.h"
#include "numerics/eigen.h"
#include "tests/mesh/curv_fixtures.h"
#include "tests/mesh/smooth_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"

namespace {

using V3 = std::array<double, 3>;

bool tensorIsZero(const double t[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            if (t[r][c] != 0.0) return false;
    return true;
}

// The loops about vertex v in rotation order (polyGetVrtxStar).
std::vector<int> loopsAbout(const MeshData& m, int v) {
    int loops[256], edges[256], nbrs[256], n = 0;
    double area, normal[3];
    EXPECT_EQ(polyGetVrtxStar(m, v, 256, &n, &area, normal, loops, edges, nbrs), 0);
    return std::vector<int>(loops, loops + n);
}
std::vector<int> nbrsAbout(const MeshData& m, int v) {
    int loops[256], edges[256], nbrs[256], n = 0;
    double area, normal[3];
    EXPECT_EQ(polyGetVrtxStar(m, v, 256, &n, &area, normal, loops, edges, nbrs), 0);
    return std::vector<int>(nbrs, nbrs + n);
}

// Mean of the corners of loop l.
V3 loopCentre(const MeshData& m, int l) {
    int n = 0, nbrs[16], edges[16], corners[16];
    EXPECT_EQ(polyGetLoopVrtx(m, l, 16, &n, nbrs, edges, corners), 0);
    V3 c{0, 0, 0};
    for (int k = 0; k < n; k++) {
        const V3 p = positionOf(m, corners[k]);
        for (int i = 0; i < 3; i++) c[i] += p[i] / n;
    }
    return c;
}

struct Lists {
    int status = -1;
    std::vector<int> loops, edges, vrtxs;
};
Lists grow(const MeshData& m, int v, int nring, double radius) {
    Lists r;
    std::vector<int> l(kRingListSize), e(kRingListSize), x(kRingListSize);
    int nl = -1, ne = -1, nx = -1;
    r.status = poly2GrowVrtxRing(m, v, nring, radius, &nl, l.data(), &ne, e.data(), &nx, x.data());
    r.loops.assign(l.begin(), l.begin() + nl);
    r.edges.assign(e.begin(), e.begin() + ne);
    r.vrtxs.assign(x.begin(), x.begin() + nx);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Loop area and normal

TEST(VrtxNormal, GivesAreaAndUnitNormalOfALoop) {
    NamedMesh t = singleTriangle();
    ASSERT_EQ(t.status, 0);
    double area = -1, n[3];
    EXPECT_EQ(poly2CalcVrtxNormal(t.mesh, 1, &area, n), 0);
    EXPECT_DOUBLE_EQ(area, 0.5);
    EXPECT_DOUBLE_EQ(n[2], 1.0);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
}

TEST(VrtxNormal, DeadOrMissingLoopsGiveNoArea) {
    NamedMesh t = singleTriangle();
    double area = -1, n[3] = {9, 9, 9};
    t.mesh.loop.list[1].flag = 0;
    EXPECT_EQ(poly2CalcVrtxNormal(t.mesh, 1, &area, n), 0);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 0.0);
    area = -1;
    EXPECT_EQ(poly2CalcVrtxNormal(t.mesh, 5, &area, n), 1);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(poly2CalcVrtxNormal(t.mesh, -1, &area, n), 1);
}

// ---------------------------------------------------------------------------------------------
// Ball queries: length of an edge and area of a triangle inside a ball

TEST(EdgeDist, LengthInsideTheBall) {
    NamedMesh t = singleTriangle();  // corners (0,0,0), (1,0,0), (0,1,0)
    const int e = edgeJoining(t.mesh, vertexAt(t.mesh, {0, 0, 0}), vertexAt(t.mesh, {1, 0, 0}));
    ASSERT_GE(e, 0);
    const struct {
        V3 centre;
        double radius, length;
    } cases[] = {
        {{0, 0, 0}, 2.0, 1.0},     // both ends inside: the whole edge
        {{0, 0, 0}, 0.25, 0.25},   // start inside: share |da - r| / |db - da|
        {{1, 0, 0}, 0.25, 0.25},   // end inside
        {{0.5, 0, 0}, 0.25, 0.0},  // both ends outside: nothing, though the edge passes through
        {{0, 5, 0}, 1.0, 0.0},     // far away
    };
    for (const auto& c : cases) {
        double len = -1;
        EXPECT_EQ(poly2CalcEdgeDist(t.mesh, e, c.centre.data(), c.radius, &len), 0);
        EXPECT_NEAR(len, c.length, 1e-15) << c.radius;
    }
    double len = -1;
    const double o[3] = {0, 0, 0};
    EXPECT_EQ(poly2CalcEdgeDist(t.mesh, 99, o, 1.0, &len), 0);
    EXPECT_EQ(len, 0.0);
}

TEST(LocalProj, AreaOfTheTriangleInsideTheBall) {
    NamedMesh t = singleTriangle();
    const struct {
        V3 centre;
        double radius, area;
    } cases[] = {
        {{0, 0, 0}, 10.0, 0.5},   // wholly inside
        {{0, 0, 0}, 0.5, 0.125},  // two sides cut at their middles: the corner triangle
        {{20, 20, 0}, 1.0, 0.5},  // wholly outside, no side crossing: counted in full
        {{1, 0, 0}, 0.5, 0.125 / std::sqrt(2.0)},  // corner (1,0,0): the hypotenuse cut at a
                                                   // quarter of its length
    };
    for (const auto& c : cases) {
        double a = -1;
        EXPECT_EQ(poly2CalcLocalProj(t.mesh, 1, c.centre.data(), c.radius, &a), 0);
        EXPECT_NEAR(a, c.area, 1e-15) << c.centre[0] << " " << c.radius;
    }
    double a = -1;
    const double o[3] = {0, 0, 0};
    EXPECT_EQ(poly2CalcLocalProj(t.mesh, 3, o, 1.0, &a), 1);
    EXPECT_EQ(a, 0.0);
}

// ---------------------------------------------------------------------------------------------
// Neighbourhood gathering

TEST(GrowVrtxRing, ExpandsOnlyVerticesInsideTheRadius) {
    NamedMesh g = lattice(10, [](int, int) { return 0.0; });
    const MeshData& m = g.mesh;
    const int seed = latticeVertex(m, 5, 5);

    // One ring: the loops, spokes and neighbours of the seed, in rotation order.
    Lists one = grow(m, seed, 1, 100.0);
    ASSERT_EQ(one.status, 0);
    EXPECT_EQ(one.loops, loopsAbout(m, seed));
    EXPECT_EQ(one.edges.size(), 6u);
    std::vector<int> expectV{seed};
    for (int w : nbrsAbout(m, seed)) expectV.push_back(w);
    EXPECT_EQ(one.vrtxs, expectV);

    // A radius below one edge expands the seed alone, whatever the ring count.
    Lists small = grow(m, seed, 4, 0.5);
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(small.loops, one.loops);
    EXPECT_EQ(small.vrtxs, one.vrtxs);

    // Radius 1: of the six neighbours only the four at distance 1 are expanded, not the two
    // diagonal ones at distance √2.
    Lists two = grow(m, seed, 2, 1.0);
    ASSERT_EQ(two.status, 0);
    std::set<int> expLoops, expVrtx{seed};
    for (int l : loopsAbout(m, seed)) expLoops.insert(l);
    for (int w : nbrsAbout(m, seed)) expVrtx.insert(w);
    for (auto [i, j] : {std::pair{4, 5}, {6, 5}, {5, 4}, {5, 6}}) {
        const int w = latticeVertex(m, i, j);
        for (int l : loopsAbout(m, w)) expLoops.insert(l);
        for (int x : nbrsAbout(m, w)) expVrtx.insert(x);
    }
    EXPECT_EQ(std::set<int>(two.loops.begin(), two.loops.end()), expLoops);
    EXPECT_EQ(two.loops.size(), expLoops.size());
    EXPECT_EQ(std::set<int>(two.vrtxs.begin(), two.vrtxs.end()), expVrtx);
    EXPECT_EQ(two.vrtxs.size(), expVrtx.size());
}

TEST(GrowVrtxRing, FullListGivesNonZeroStatus) {
    NamedMesh g = lattice(50, [](int, int) { return 0.0; });
    const int seed = latticeVertex(g.mesh, 25, 25);
    Lists all = grow(g.mesh, seed, 60, 1e9);
    // A lattice has about 1.5 edges per loop, so the edge list fills first.
    EXPECT_EQ(all.status, 2);
    EXPECT_LE(all.edges.size(), static_cast<size_t>(kRingListSize));
    double t[3][3];
    EXPECT_EQ(poly2CalcLocalProp(g.mesh, nullptr, seed, 1e9, t), 0)
        << "five rings stay well inside the lists";
}

TEST(GetNearLoops, KeepsListsWithoutMarkedEdges) {
    NamedMesh g = lattice(10, [](int, int) { return 0.0; });
    const int v = latticeVertex(g.mesh, 4, 5);
    Lists a = grow(g.mesh, v, 2, 100.0);
    std::vector<unsigned char> marks(g.mesh.edge.num, 0);
    int nl = static_cast<int>(a.loops.size()), ne = static_cast<int>(a.edges.size());
    std::vector<int> loops = a.loops, edges = a.edges;
    loops.resize(kRingListSize);
    edges.resize(kRingListSize);
    EXPECT_EQ(poly2GetNearLoops(g.mesh, marks.data(), v, &nl, loops.data(), &ne, edges.data()), 0);
    EXPECT_EQ(std::vector<int>(loops.begin(), loops.begin() + nl), a.loops);
    EXPECT_EQ(std::vector<int>(edges.begin(), edges.begin() + ne), a.edges);
}

TEST(GetNearLoops, StopsAtMarkedEdges) {
    NamedMesh g = lattice(10, [](int, int) { return 0.0; });
    const MeshData& m = g.mesh;
    // Mark the line x = 5.
    std::vector<unsigned char> marks(m.edge.num, 0);
    for (int j = 0; j < 10; j++)
        marks[edgeJoining(m, latticeVertex(m, 5, j), latticeVertex(m, 5, j + 1))] = 1;
    const int v = latticeVertex(m, 4, 5);
    Lists a = grow(m, v, 2, 100.0);
    std::set<int> expected;
    for (int l : a.loops)
        if (loopCentre(m, l)[0] < 5.0) expected.insert(l);
    ASSERT_LT(expected.size(), a.loops.size()) << "the gathering crosses the line";

    int nl = static_cast<int>(a.loops.size()), ne = static_cast<int>(a.edges.size());
    std::vector<int> loops = a.loops, edges = a.edges;
    loops.resize(kRingListSize);
    edges.resize(kRingListSize);
    ASSERT_EQ(poly2GetNearLoops(m, marks.data(), v, &nl, loops.data(), &ne, edges.data()), 0);
    loops.resize(nl);
    edges.resize(ne);
    EXPECT_EQ(std::set<int>(loops.begin(), loops.end()), expected);
    EXPECT_EQ(loops.size(), expected.size());
    // The loops about the vertex come first, in rotation order.
    const std::vector<int> about = loopsAbout(m, v);
    EXPECT_EQ(std::vector<int>(loops.begin(), loops.begin() + about.size()), about);
    // The edges are those of the kept loops, each once.
    std::set<int> expEdges;
    for (int l : loops) {
        int n = 0, nbrs[16], le[16], corners[16];
        ASSERT_EQ(polyGetLoopVrtx(m, l, 16, &n, nbrs, le, corners), 0);
        expEdges.insert(le, le + n);
    }
    EXPECT_EQ(std::set<int>(edges.begin(), edges.end()), expEdges);
    EXPECT_EQ(edges.size(), expEdges.size());
}

TEST(GetNearLoops, BrokenRotationGivesStatusOne) {
    NamedMesh g = lattice(4, [](int, int) { return 0.0; });
    std::vector<unsigned char> marks(g.mesh.edge.num, 1);
    int loops[8] = {1, 2}, edges[8] = {0, 1}, nl = 2, ne = 2;
    EXPECT_EQ(poly2GetNearLoops(g.mesh, marks.data(), g.mesh.vrtx.num, &nl, loops, &ne, edges), 1);
}

// ---------------------------------------------------------------------------------------------
// Method 1: the one-ring tensor

TEST(VrtxFrame, RegularConeApexHasEqualDirectionalValues) {
    // Apex (0,0,h) over six rim points on the unit circle: every neighbour direction makes the
    // value 2 n·d̂ = -2h/√(1+h²), and the six projected directions sum to 3 (I - n nᵀ), so the
    // tensor is -h/√(1+h²) (I - n nᵀ) with n = +z.
    for (double h : {0.0, 0.2, 0.5, 1.0}) {
        NamedMesh f = fan(6, h);
        ASSERT_EQ(f.status, 0);
        const int apex = vertexAt(f.mesh, {0, 0, h});
        double n[3], t[3][3];
        ASSERT_EQ(poly2CalcVrtxFrame(f.mesh, apex, n, t), 0);
        EXPECT_NEAR(n[2], 1.0, 1e-12);
        const double k = -h / std::sqrt(1 + h * h);
        const double expect[3][3] = {{k, 0, 0}, {0, k, 0}, {0, 0, 0}};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) EXPECT_NEAR(t[r][c], expect[r][c], 1e-12) << h;
    }
}

TEST(VrtxFrame, FailuresGiveStatusAndZeroTensor) {
    NamedMesh f = fan(6, 0.5);
    double n[3], t[3][3];
    EXPECT_EQ(poly2CalcVrtxFrame(f.mesh, f.mesh.vrtx.num, n, t), 1);
    EXPECT_TRUE(tensorIsZero(t));
    // Every loop about the apex without area: no weights, no tensor.
    for (int v = 0; v < f.mesh.vrtx.num; v++) f.mesh.vrtx.list[v].y = f.mesh.vrtx.list[v].z = 0;
    const int apex = vertexAt(f.mesh, {0, 0, 0});
    EXPECT_EQ(poly2CalcVrtxFrame(f.mesh, apex, n, t), 3);
    EXPECT_TRUE(tensorIsZero(t));
}

// ---------------------------------------------------------------------------------------------
// Method 2: the ball tensor

TEST(LocalProp, FoldedPairGivesTheSignedFoldAlongTheEdge) {
    // Only the shared edge lies between two polygon loops; the four boundary edges add nothing.
    // With the ball covering both triangles: tensor = 1 · angle · x xᵀ / 1.
    for (double deg : {30.0, 60.0, 90.0, -45.0}) {
        const double angle = deg * std::numbers::pi / 180;
        NamedMesh f = foldedPair(angle);
        ASSERT_EQ(f.status, 0);
        double t[3][3];
        ASSERT_EQ(poly2CalcLocalProp(f.mesh, nullptr, vertexAt(f.mesh, {0, 0, 0}), 10.0, t), 0);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(t[r][c], (r == 0 && c == 0) ? angle : 0.0, 1e-12) << deg;
    }
}

TEST(LocalProp, PlaneGivesZeroTensor) {
    NamedMesh g = lattice(8, [](int i, int j) { return 0.3 * i - 0.2 * j; });
    const double r = 2.5 * meanEdge(g.mesh);
    for (int v : {latticeVertex(g.mesh, 4, 4), latticeVertex(g.mesh, 0, 0)}) {
        double t[3][3];
        ASSERT_EQ(poly2CalcLocalProp(g.mesh, nullptr, v, r, t), 0);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) EXPECT_NEAR(t[i][j], 0.0, 1e-7);
    }
}

TEST(LocalProp, SphereGivesTwoValuesNearInverseRadius) {
    // Icosphere of radius 2, edge about 0.075 r: both tangential eigenvalues within 8 % of 1/r,
    // the third (along the normal) below 5 % of it.
    const double R = 2.0;
    NamedMesh s = buildNamed(icosphereFacets(R, 4));
    ASSERT_EQ(s.status, 0);
    const double r = 2.5 * meanEdge(s.mesh);
    for (int v = 0; v < s.mesh.vrtx.num; v += 97) {
        double t[3][3];
        ASSERT_EQ(poly2CalcLocalProp(s.mesh, nullptr, v, r, t), 0);
        const Principal p = principalOf(t);
        EXPECT_NEAR(p.val[0] * R, 1.0, 0.08) << v;
        EXPECT_NEAR(p.val[1] * R, 1.0, 0.08) << v;
        EXPECT_LT(std::fabs(p.val[2]) * R, 0.05) << v;
    }
}

TEST(LocalProp, CylinderGivesInverseRadiusAlongTheAxis) {
    // Side vertices away from the caps: the only bent edges run along the axis, so the largest
    // value is 1/r (within 2 % for 24 to 96 segments round) with its direction along z, and the
    // other two vanish up to rounding.
    const double R = 2.0, H = 8.0;
    for (int around : {24, 48, 96}) {
        NamedMesh c = buildNamed(makeCylinder(R, H, around, around / 2).corners);
        ASSERT_EQ(c.status, 0);
        const double r = 2.5 * meanEdge(c.mesh);
        int checked = 0;
        for (int v = 0; v < c.mesh.vrtx.num; v += 3) {
            const V3 p = positionOf(c.mesh, v);
            if (p[2] < H / 2 - 1.5 || p[2] > H / 2 + 1.5 || std::hypot(p[0], p[1]) < R - 1e-9)
                continue;
            double t[3][3];
            ASSERT_EQ(poly2CalcLocalProp(c.mesh, nullptr, v, r, t), 0);
            const Principal e = principalOf(t);
            EXPECT_NEAR(e.val[0] * R, 1.0, 0.02) << around;
            EXPECT_GT(std::fabs(e.vec[0][2]), 0.9999) << around;
            EXPECT_LT(std::fabs(e.val[1]) * R, 1e-6);
            checked++;
        }
        EXPECT_GT(checked, around / 3);
    }
}

TEST(LocalProp, InwardFacingSphereGivesNegativeValues) {
    const double R = 2.0;
    NamedMesh s = insideOutNamed(icosphereFacets(R, 3));
    ASSERT_EQ(s.status, 0);
    double t[3][3];
    ASSERT_EQ(poly2CalcLocalProp(s.mesh, nullptr, 5, 2.5 * meanEdge(s.mesh), t), 0);
    const Principal p = principalOf(t);
    EXPECT_NEAR(p.val[0] * R, -1.0, 0.12);
    EXPECT_NEAR(p.val[1] * R, -1.0, 0.12);
}

TEST(LocalProp, NoAreaInTheBallGivesNoTensor) {
    // Every triangle flattened onto a line: the area inside the ball is 0, so the quotient has
    // no value.
    NamedMesh f = fan(6, 0.5);
    for (int v = 0; v < f.mesh.vrtx.num; v++) f.mesh.vrtx.list[v].y = f.mesh.vrtx.list[v].z = 0;
    double t[3][3];
    EXPECT_EQ(poly2CalcLocalProp(f.mesh, nullptr, vertexAt(f.mesh, {0, 0, 0}), 10.0, t), 4);
    EXPECT_TRUE(tensorIsZero(t));
    EXPECT_EQ(poly2CalcLocalProp(f.mesh, nullptr, -1, 10.0, t), 1);
}

// ---------------------------------------------------------------------------------------------
// Vertex principal curvatures

TEST(CurvatureVrtxProp, PlaneGivesNoVertexCurvature) {
    const struct {
        const char* name;
        double a, b;
    } planes[] = {{"flat", 0, 0}, {"tilted", 0.3, 0.2}, {"steep", 0.7, -0.45}};
    for (const auto& pl : planes) {
        NamedMesh g = lattice(10, [&](int i, int j) { return pl.a * i + pl.b * j + 1.3; });
        for (int mode : {1, 2}) {
            VrtxCurv c = vrtxCurvature(g.mesh, nullptr, mode, 2.5 * meanEdge(g.mesh));
            for (int v = 0; v < g.mesh.vrtx.num; v++) {
                EXPECT_EQ(c.valid[v], 0) << pl.name << " mode " << mode << " vertex " << v;
                EXPECT_EQ(c.k[v][1], 0.0f);
            }
        }
    }
}

TEST(CurvatureVrtxProp, SphereVerticesCarryInverseRadius) {
    // Edge about 0.075 r: within 10 % at every vertex (the twelve vertices with five neighbours
    // are the worst).
    const double R = 0.5;
    NamedMesh s = buildNamed(icosphereFacets(R, 4));
    VrtxCurv c = vrtxCurvature(s.mesh, nullptr, 2, 2.5 * meanEdge(s.mesh));
    for (int v = 0; v < s.mesh.vrtx.num; v++) {
        ASSERT_EQ(c.valid[v], 1) << v;
        EXPECT_NEAR(c.k[v][1] * R, 1.0, 0.10);
        EXPECT_NEAR(c.k[v][0] * R, 1.0, 0.10);
        EXPECT_LE(std::fabs(c.k[v][0]), std::fabs(c.k[v][1]));
        const auto& d = c.dir[v];
        EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0, 1e-6);
        // The direction lies in the tangent plane: across the radius.
        const V3 p = positionOf(s.mesh, v);
        EXPECT_LT(std::fabs(d[0] * p[0] + d[1] * p[1] + d[2] * p[2]) / R, 0.05);
    }
}

TEST(CurvatureVrtxProp, VerticesOnMarkedEdgesHaveNoCurvature) {
    NamedMesh s = buildNamed(icosphereFacets(2.0, 3));
    const MeshData& m = s.mesh;
    std::vector<unsigned char> marks(m.edge.num, 0);
    for (int e = 0; e < m.edge.num; e += 7) marks[e] = 1;
    std::vector<unsigned char> onMark(m.vrtx.num, 0);
    for (int e = 0; e < m.edge.num; e++)
        if (marks[e]) onMark[m.edge.list[e].start] = onMark[m.edge.list[e].end] = 1;
    for (int mode : {1, 2}) {
        VrtxCurv c = vrtxCurvature(m, marks.data(), mode, 2.5 * meanEdge(m));
        int free = 0, valid = 0;
        for (int v = 0; v < m.vrtx.num; v++) {
            if (onMark[v]) {
                EXPECT_EQ(c.valid[v], 0) << v;
                EXPECT_EQ(c.k[v][0], 0.0f);
                EXPECT_EQ(c.dir[v][0], 0.0f);
            } else {
                free++;
                valid += c.valid[v];
            }
        }
        ASSERT_GT(free, 0);
        if (mode == 2) {
            EXPECT_EQ(valid, free);
        }
    }
}

TEST(CurvatureVrtxProp, EveryVertexGetsTheEigenpairOfItsOwnTensor) {
    // The whole-mesh pass reuses its lists and loop geometry from vertex to vertex; each vertex
    // must still get exactly what its own tensor gives.
    NamedMesh s = buildNamed(makeSphere(1.5, 12, 20).corners);
    const MeshData& m = s.mesh;
    std::vector<unsigned char> marks(m.edge.num, 0);
    for (int e = 0; e < m.edge.num; e += 23) marks[e] = 1;
    const double r = 3.0 * meanEdge(m);
    VrtxCurv c = vrtxCurvature(m, marks.data(), 2, r);
    int compared = 0;
    for (int v = 0; v < m.vrtx.num; v++) {
        if (!c.valid[v]) continue;
        double t[3][3];
        ASSERT_EQ(poly2CalcLocalProp(m, marks.data(), v, r, t), 0);
        const Principal p = principalOf(t);
        EXPECT_EQ(c.k[v][0], static_cast<float>(p.val[1])) << v;
        EXPECT_EQ(c.k[v][1], static_cast<float>(p.val[0])) << v;
        for (int i = 0; i < 3; i++) EXPECT_EQ(c.dir[v][i], static_cast<float>(p.vec[0][i]));
        compared++;
    }
    EXPECT_GT(compared, m.vrtx.num / 3);
}

TEST(CurvatureVrtxProp, UnknownModeGivesNoCurvature) {
    NamedMesh s = buildNamed(icosphereFacets(2.0, 2));
    for (int mode : {0, 3, -1}) {
        VrtxCurv c = vrtxCurvature(s.mesh, nullptr, mode, 2.5 * meanEdge(s.mesh));
        for (int v = 0; v < s.mesh.vrtx.num; v++) EXPECT_EQ(c.valid[v], 0);
    }
}

TEST(CurvatureVrtxProp, DegenerateOrNonFiniteNeighbourhoodsNeverGiveValues) {
    // Triangles without area (weights and ball area 0) and a vertex at a NaN position: no
    // vertex carries a NaN or infinite value, and the degenerate ones carry none at all.
    NamedMesh f = fan(6, 0.5);
    for (int v = 0; v < f.mesh.vrtx.num; v++) f.mesh.vrtx.list[v].y = f.mesh.vrtx.list[v].z = 0;
    for (int mode : {1, 2}) {
        VrtxCurv c = vrtxCurvature(f.mesh, nullptr, mode, 10.0);
        for (int v = 0; v < f.mesh.vrtx.num; v++) EXPECT_EQ(c.valid[v], 0) << mode;
    }

    NamedMesh b = lattice(10, [](int i, int j) { return 0.05 * ((i - 5) * (i - 5) + j * j); });
    b.mesh.vrtx.list[latticeVertex(b.mesh, 5, 5)].z = std::numeric_limits<double>::quiet_NaN();
    for (int mode : {1, 2}) {
        VrtxCurv c = vrtxCurvature(b.mesh, nullptr, mode, 2.0);
        for (int v = 0; v < b.mesh.vrtx.num; v++) {
            if (!c.valid[v]) continue;
            EXPECT_TRUE(std::isfinite(c.k[v][0]) && std::isfinite(c.k[v][1])) << v;
            EXPECT_TRUE(std::isfinite(c.dir[v][0]) && std::isfinite(c.dir[v][1]) &&
                        std::isfinite(c.dir[v][2]))
                << v;
        }
    }
}

TEST(CurvatureVrtxProp, OneRingMethodIsRoundOnARegularApex) {
    // The one-ring values are dimensionless (the neighbour directions are not divided by their
    // length): at the apex of a regular cone both equal -h/√(1+h²).
    NamedMesh f = fan(6, 0.5);
    const int apex = vertexAt(f.mesh, {0, 0, 0.5});
    double n[3], t[3][3];
    ASSERT_EQ(poly2CalcVrtxFrame(f.mesh, apex, n, t), 0);
    const Principal p = principalOf(t);
    EXPECT_NEAR(p.val[0], -0.5 / std::sqrt(1.25), 1e-12);
    EXPECT_NEAR(p.val[1], -0.5 / std::sqrt(1.25), 1e-12);
}

}  // namespace

namespace {
// det of a 3 x 3 tensor by the full expansion, in the order of the vertex-curvature routine.
double fullDet(const double m[3][3]) {
    return m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
           m[0][2] * m[1][1] * m[2][0] - m[0][0] * m[1][2] * m[2][1] - m[0][1] * m[1][0] * m[2][2];
}
}  // namespace

// The whole-mesh routine keeps per-mesh tables (vertex rotations, triangle corners and areas,
// loop geometry, edge terms, each ball's vertex distances) and treats the vertices in its own
// order; each vertex must still get, bit for bit, what the single-vertex ball query gives it.
// Checked on a closed cylinder and a capsule with their rims marked at two ball radii, and on a
// folded lattice with its fold marked at whole radii, where corners lie exactly on the sphere and
// triangle sides run along it (the ties of the clipping).
namespace {
struct TableCase {
    const char* name;
    NamedMesh mesh;
    std::vector<double> radii;
};

// Compares every vertex of the whole-mesh pass with the single-vertex query; the count of vertices
// with a curvature.
int compareWithSingleVertex(const MeshData& mesh, const std::vector<unsigned char>& marks,
                            double radius) {
    std::vector<unsigned char> excluded(mesh.vrtx.num, 0);
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[e];
        if (g.flag == 0 || marks[e] == 0) continue;
        excluded[g.start] = excluded[g.end] = 1;
    }
    const VrtxCurv c = vrtxCurvature(mesh, marks.data(), 2, radius);
    int nvalid = 0;
    for (int v = 0; v < mesh.vrtx.num; v++) {
        unsigned char valid = 0;
        std::array<float, 2> k{0.0f, 0.0f};
        std::array<float, 3> dir{0.0f, 0.0f, 0.0f};
        double t[3][3];
        if (mesh.vrtx.list[v].flag != 0 && excluded[v] == 0 &&
            poly2CalcLocalProp(mesh, marks.data(), v, radius, t) == 0) {
            const double det = fullDet(t);
            double val[3], vec[3][3];
            if (std::isfinite(det) && std::fabs(det) >= 1e-30 &&
                mathEgnEq3(&t[0][0], val, vec) == 0 && mathSortEgn3(val, vec) == 0) {
                valid = 1;
                k = {static_cast<float>(val[1]), static_cast<float>(val[0])};
                dir = {static_cast<float>(vec[0][0]), static_cast<float>(vec[0][1]),
                       static_cast<float>(vec[0][2])};
            }
        }
        EXPECT_EQ(c.valid[v], valid) << "vertex " << v;
        EXPECT_EQ(c.k[v], k) << "vertex " << v;
        EXPECT_EQ(c.dir[v], dir) << "vertex " << v;
        nvalid += valid;
    }
    return nvalid;
}
}  // namespace

TEST(CurvatureVrtxProp, MeshTablesGiveTheSingleVertexValues) {
    std::vector<TableCase> cases;
    cases.push_back({"cylinder", buildNamed(makeCylinder(2.0, 3.0, 24, 6).corners), {}});
    cases.push_back({"capsule", buildNamed(makeCapsule(1.5, 2.0, 20, 5, 4).corners), {}});
    for (TableCase& t : cases)
        for (const double rate : {1.5, 3.0}) t.radii.push_back(rate * meanEdge(t.mesh.mesh));
    // A fold along i = 5 and a bowl beside it: lattice corners at whole distances.
    cases.push_back(
        {"folded lattice",
         lattice(10,
                 [](int i, int j) { return i <= 5 ? 0.0 : (i - 5) + 0.05 * (j - 5) * (j - 5); }),
         {1.0, 2.0, 3.0}});
    for (const TableCase& t : cases) {
        SCOPED_TRACE(t.name);
        const MeshData& m = t.mesh.mesh;
        ASSERT_EQ(t.mesh.status, 0);
        std::vector<unsigned char> marks(m.edge.num, 0);
        int nmarked = 0;
        ASSERT_EQ(polyMarkRidgeEdge(m, 30.0, &nmarked, marks.data()), 0);
        for (const double radius : t.radii) {
            SCOPED_TRACE(radius);
            // The curved parts have curvatures.
            EXPECT_GT(compareWithSingleVertex(m, marks, radius), m.vrtx.num / 8);
        }
    }
}
