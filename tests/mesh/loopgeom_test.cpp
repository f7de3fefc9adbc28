// Loop normals and centres, region normals, vertex-chain normals, ridge-edge marks and the frames
// of loop sets.
#include "mesh/loopgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "mesh/walk.h"
#include "tests/mesh/curv_fixtures.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/named_meshes.h"

namespace {

using V3 = std::array<double, 3>;

V3 sub(const V3& a, const V3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
V3 crossOf(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dotOf(const V3& a, const V3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const V3& a) {
    return std::sqrt(dotOf(a, a));
}
V3 unit(const V3& a) {
    const double n = norm(a);
    return {a[0] / n, a[1] / n, a[2] / n};
}

// Twice the area times the unit normal of facet f, from the soup.
V3 facetCross(const std::vector<double>& s, int f) {
    const V3 a{s[9 * f], s[9 * f + 1], s[9 * f + 2]}, b{s[9 * f + 3], s[9 * f + 4], s[9 * f + 5]},
        c{s[9 * f + 6], s[9 * f + 7], s[9 * f + 8]};
    return crossOf(sub(b, a), sub(c, a));
}

void expectVec(const double* got, const V3& want, double tol, const char* what) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tol) << what << " [" << k << "]";
}

TEST(LoopNormal, AreaIsHalfTheCrossProductAndNormalFollowsTheCornerOrder) {
    NamedMesh t = tetrahedron();
    ASSERT_EQ(t.status, 0);
    for (int f = 0; f < 4; f++) {
        int n = -1;
        double area = -1, normal[3];
        ASSERT_EQ(polyCalcLoopNormal(t.mesh, f + 1, 16, &n, &area, normal), 0);
        const V3 c = facetCross(t.facets, f);
        EXPECT_EQ(n, 3);
        EXPECT_NEAR(area, norm(c) / 2, 1e-15) << "facet " << f;
        expectVec(normal, unit(c), 1e-15, "normal");
    }
    NamedMesh one = singleTriangle();
    int n = -1;
    double area = -1, normal[3];
    ASSERT_EQ(polyCalcLoopNormal(one.mesh, 1, 16, &n, &area, normal), 0);
    EXPECT_DOUBLE_EQ(area, 0.5);
    expectVec(normal, {0, 0, 1}, 0, "counter-clockwise from +z");
    ASSERT_EQ(polyCalcLoopNormal(one.mesh, 0, 16, &n, &area, normal), 0);
    expectVec(normal, {0, 0, -1}, 0, "the exterior runs the other way");
}

TEST(LoopNormal, WalkFailuresGiveTheirStatusAndZeroOutputs) {
    NamedMesh t = tetrahedron();
    MeshData m;
    ASSERT_EQ(mesh3CopyMeshData(t.mesh, &m), 0);
    struct Case {
        const char* name;
        int loop, limit, status;
    };
    const int foreign = m.loop.list[2].edge;  // borders loop 2 and one other loop
    int other = -1;
    for (int l = 1; l <= 4; l++)
        if (m.edge.list[foreign].loopA != l && m.edge.list[foreign].loopB != l) other = l;
    m.loop.list[other].edge = foreign;
    const Case cases[] = {
        {"limit below the corners", 1 == other ? 3 : 1, 2, 3},
        {"edge not bordering the loop", other, 16, 1},
        {"loop outside the table", 9, 16, 1},
    };
    for (const Case& c : cases) {
        int n = -1;
        double area = -1, normal[3] = {9, 9, 9};
        EXPECT_EQ(polyCalcLoopNormal(m, c.loop, c.limit, &n, &area, normal), c.status) << c.name;
        EXPECT_EQ(n, 0) << c.name;
        EXPECT_EQ(area, 0.0) << c.name;
        expectVec(normal, {0, 0, 0}, 0, c.name);
    }
}

TEST(LoopCenter, MeanOfTheCornersVisited) {
    NamedMesh t = singleTriangle();
    int n = -1;
    double c[3];
    ASSERT_EQ(polyCalcLoopCenter(t.mesh, 1, &n, c), 0);
    EXPECT_EQ(n, 3);
    expectVec(c, {1.0 / 3, 1.0 / 3, 0}, 1e-15, "centroid");

    NamedMesh s = openStrip(9);  // exterior cycle of 20 edges
    ASSERT_EQ(polyCalcLoopCenter(s.mesh, 0, &n, c), 3);
    EXPECT_EQ(n, 16);
    std::vector<int> w = walkLoop(s.mesh, 0);
    V3 mean{0, 0, 0};
    for (int k = 0; k < 16; k++)
        for (int j = 0; j < 3; j++) mean[j] += positionOf(s.mesh, w[k])[j] / 16;
    expectVec(c, mean, 1e-14, "first 16 corners");

    MeshData m;
    ASSERT_EQ(mesh3CopyMeshData(t.mesh, &m), 0);
    m.loop.list[1].edge = -1;
    EXPECT_EQ(polyCalcLoopCenter(m, 1, &n, c), 1);
    EXPECT_EQ(n, 0);
    expectVec(c, {0, 0, 0}, 0, "no corner");
}

TEST(LoopSetNormal, AreaWeightedNormalOfARegion) {
    NamedMesh c = cube3();
    const MeshData& m = c.mesh;
    // Region 1: the bottom face; region 2: the top face; region 3: every other loop.
    std::vector<int> map(m.loop.num, 0);
    for (int l = 1; l < m.loop.num; l++) {
        std::vector<int> w = walkLoop(m, l, 16);
        double z = 0;
        for (int v : w) z += positionOf(m, v)[2];
        map[l] = z == 0 ? 1 : z == 9 ? 2 : 3;
    }
    double area = -1, normal[3];
    ASSERT_EQ(polyCalcLoopSetNormal(m, 1, map.data(), &area, normal), 0);
    EXPECT_NEAR(area, 9.0, 1e-12);
    expectVec(normal, {0, 0, -1}, 1e-15, "bottom");
    ASSERT_EQ(polyCalcLoopSetNormal(m, 2, map.data(), &area, normal), 0);
    expectVec(normal, {0, 0, 1}, 1e-15, "top");
    ASSERT_EQ(polyCalcLoopSetNormal(m, 3, map.data(), &area, normal), 0);
    EXPECT_NEAR(area, 36.0, 1e-12);
    expectVec(normal, {0, 0, 0}, 1e-12, "four sides cancel");
    EXPECT_EQ(polyCalcLoopSetNormal(m, 4, map.data(), &area, normal), 1) << "an empty region";

    NamedMesh f = fan(6, 0.5);
    std::vector<int> all(f.mesh.loop.num, 7);
    ASSERT_EQ(polyCalcLoopSetNormal(f.mesh, 7, all.data(), &area, normal), 0);
    V3 sum{0, 0, 0};
    double total = 0;
    for (int k = 0; k < 6; k++) {
        const V3 x = facetCross(f.facets, k);
        for (int j = 0; j < 3; j++) sum[j] += x[j] / 2;
        total += norm(x) / 2;
    }
    EXPECT_NEAR(area, total, 1e-14);
    expectVec(normal, unit(sum), 1e-14, "cone");

    MeshData empty;
    ASSERT_EQ(mesh3AlcMeshData(1, 1, 1, 0, &empty), 0);
    empty.loop.num = 1;
    EXPECT_EQ(polyCalcLoopSetNormal(empty, 0, all.data(), &area, normal), 1);
}

TEST(VrtxChainNormal, PlanarChainGivesItsAreaAndRightHandNormal) {
    NamedMesh s = openStrip(2);
    const MeshData& m = s.mesh;
    const int a = vertexAt(m, {0, 0, 0}), b = vertexAt(m, {2, 0, 0}), c = vertexAt(m, {2, 1, 0}),
              d = vertexAt(m, {0, 1, 0}), e = vertexAt(m, {1, 0, 0});
    struct Case {
        const char* name;
        std::vector<int> chain;
        double area;
        V3 normal;
    };
    const Case cases[] = {
        {"rectangle counter-clockwise", {a, e, b, c, d}, 2.0, {0, 0, 1}},
        {"rectangle clockwise", {d, c, b, e, a}, 2.0, {0, 0, -1}},
        {"triangle", {a, b, c}, 1.0, {0, 0, 1}},
        {"one vertex", {a}, 0.0, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        double area = -1, normal[3];
        EXPECT_EQ(polyCalcVrtxChainNormal(m, static_cast<int>(k.chain.size()), k.chain.data(),
                                          &area, normal),
                  0)
            << k.name;
        EXPECT_NEAR(area, k.area, 1e-15) << k.name;
        expectVec(normal, k.normal, 1e-15, k.name);
    }
    // The area is that of the fan about the mean, not the length of the summed normal: a bow tie
    // has no net normal but two triangles of area.
    std::vector<int> bow = {a, c, b, d};
    double area = -1, normal[3];
    polyCalcVrtxChainNormal(m, 4, bow.data(), &area, normal);
    EXPECT_NEAR(area, 1.0, 1e-15);
    expectVec(normal, {0, 0, 0}, 1e-15, "bow tie");
    EXPECT_EQ(polyCalcVrtxChainNormal(m, 0, bow.data(), &area, normal), 1);
}

// Two triangles hinged on the edge (0,0,0)-(1,0,0): one in z = 0 with normal +z, the other turned
// so that its normal makes `degrees` with +z.
NamedMesh hinge(double degrees) {
    const double t = degrees * std::numbers::pi / 180;
    return buildNamed({0, 0, 0, 1, 0, 0, 0.5, 1, 0,  //
                       1, 0, 0, 0, 0, 0, 0.5, -std::cos(t), std::sin(t)});
}

TEST(RidgeEdge, MarksEdgesWhoseNormalsMeetAtASharpAngle) {
    struct Case {
        double between, angle;
        int marked;
    };
    const Case cases[] = {
        {20, 15, 1}, {10, 15, 0}, {175, 15, 0}, {90, 15, 1}, {160, 15, 1}, {170, 15, 0},
    };
    for (const Case& c : cases) {
        NamedMesh h = hinge(c.between);
        ASSERT_EQ(h.status, 0);
        const MeshData& m = h.mesh;
        std::vector<unsigned char> marks(m.edge.num, 7);
        int count = -1;
        EXPECT_EQ(polyMarkRidgeEdge(m, c.angle, &count, marks.data()), 0);
        EXPECT_EQ(count, c.marked) << c.between << " degrees apart";
        const int hingeEdge = edgeJoining(m, vertexAt(m, {0, 0, 0}), vertexAt(m, {1, 0, 0}));
        for (int e = 0; e < m.edge.num; e++)
            EXPECT_EQ(marks[e], e == hingeEdge ? c.marked : 0) << "boundary edges never";
    }
    NamedMesh c = cube3();
    std::vector<unsigned char> marks(c.mesh.edge.num, 0);
    int count = -1;
    polyMarkRidgeEdge(c.mesh, 15, &count, marks.data());
    EXPECT_EQ(count, 12 * 3) << "the cube's twelve edges, three mesh edges each";
}

// The ridge pass takes every loop normal once, up front; each edge must still be marked exactly
// when the normals of its two loops, asked for one by one, say so. Checked on a sphere and on
// the same sphere with two broken loop walks and a dead edge, at several angles.
TEST(RidgeEdge, LoopNormalTableMarksAsTheNormalsOneByOne) {
    for (const bool broken : {false, true}) {
        NamedMesh s = buildNamed(icosphereFacets(1.0, 2));
        ASSERT_EQ(s.status, 0);
        MeshData& m = s.mesh;
        if (broken) {
            m.loop.list[7].edge = m.loop.list[30].edge;
            m.loop.list[12].edge = -1;
            m.edge.list[20].flag = 0;
        }
        for (const double angle : {5.0, 12.0, 20.0, 60.0}) {
            std::vector<unsigned char> marks(m.edge.num, 9);
            int count = -1;
            ASSERT_EQ(polyMarkRidgeEdge(m, angle, &count, marks.data()), 0);
            const double limit = std::cos(angle * std::numbers::pi / 180.0);
            int want = 0;
            for (int e = 0; e < m.edge.num; e++) {
                const MeshEdge& g = m.edge.list[e];
                bool mark = false;
                double na[3], nb[3], area = 0.0;
                int n = 0;
                if (g.flag != 0 && g.loopA != 0 && g.loopB != 0 &&
                    polyCalcLoopNormal(m, g.loopA, 16, &n, &area, na) == 0 &&
                    polyCalcLoopNormal(m, g.loopB, 16, &n, &area, nb) == 0)
                    mark = std::fabs(na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2]) <= limit;
                EXPECT_EQ(marks[e], mark ? 1 : 0) << "edge " << e << " at " << angle;
                want += mark ? 1 : 0;
            }
            EXPECT_EQ(count, want);
            if (angle == 5.0) {
                EXPECT_GT(want, 0) << "the sphere's facets meet at more than 5 degrees";
            }
        }
    }
}

// Per-loop properties filled straight from the soup (loop f + 1 is facet f).
PolygonProp propOf(const NamedMesh& n) {
    PolygonProp p{};
    const int nloop = n.mesh.loop.num;
    p.area.assign(nloop, 0.0f);
    p.normal.assign(nloop, {0, 0, 0});
    for (int f = 0; f + 1 < nloop; f++) {
        const V3 c = facetCross(n.facets, f);
        const V3 u = unit(c);
        p.area[f + 1] = static_cast<float>(norm(c) / 2);
        p.normal[f + 1] = {static_cast<float>(u[0]), static_cast<float>(u[1]),
                           static_cast<float>(u[2])};
    }
    p.areaflg = p.normalflg = 1;
    return p;
}

void expectFrame(const LocalAxis& a) {
    const V3 x{a.axis0[0], a.axis0[1], a.axis0[2]}, y{a.axis1[0], a.axis1[1], a.axis1[2]},
        z{a.axis2[0], a.axis2[1], a.axis2[2]};
    EXPECT_NEAR(norm(x), 1, 1e-12);
    EXPECT_NEAR(norm(y), 1, 1e-12);
    EXPECT_NEAR(norm(z), 1, 1e-12);
    const V3 xy = crossOf(x, y);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(xy[k], z[k], 1e-12) << "right-handed";
}

std::vector<int> loopsOf(const NamedMesh& n) {
    std::vector<int> l;
    for (int i = 1; i < n.mesh.loop.num; i++) l.push_back(i);
    return l;
}

TEST(LoopSetFrame, PlanarSetGivesItsDominantDirection) {
    NamedMesh s = openStrip(4);
    PolygonProp p = propOf(s);
    std::vector<int> loops = loopsOf(s);
    const double centre[3] = {2, 0.5, 0}, up[3] = {0, 0, 1};
    LocalAxis a{};
    ASSERT_EQ(pntsCalcLoopSetFrame(s.mesh, p, 8, loops.data(), centre, up, &a), 0);
    expectFrame(a);
    EXPECT_NEAR(std::fabs(a.axis0[0]), 1, 1e-12) << "along the strip";
    expectVec(a.axis2, {0, 0, 1}, 0, "the given normal");
}

// The strip of four squares with one more triangle on its upper border at x in [0, 1], rising
// to (0.5, 9, 4): far across the strip and tilted by about 27 degrees.
NamedMesh stripWithFlap() {
    NamedMesh s = openStrip(4);
    std::vector<double> f = s.facets;
    f.insert(f.end(), {0, 1, 0, 1, 1, 0, 0.5, 9, 4});
    return buildNamed(f);
}

TEST(LoopSetFrame, DropsTheLoopsThatDeviateMostUntilThePlaneFits) {
    NamedMesh s = stripWithFlap();
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(s.mesh.loop.num, 10);
    PolygonProp p = propOf(s);
    std::vector<int> loops = loopsOf(s);
    const double centre[3] = {2, 0.5, 0}, up[3] = {0, 0, 1};
    LocalAxis a{};
    ASSERT_EQ(pntsCalcLoopSetFrame(s.mesh, p, 9, loops.data(), centre, up, &a), 0);
    expectFrame(a);
    // Of nine loops the first pass keeps those up to the 8th smallest deviation: the flap goes,
    // and the flat strip alone gives the direction along x. With the flap kept, its far corner
    // would turn the dominant direction across the strip.
    EXPECT_NEAR(std::fabs(a.axis0[0]), 1, 1e-12);
    expectVec(a.axis2, {0, 0, 1}, 0, "the given normal");
}

TEST(SmoothBoundLine, CentreIsTheMeanVertexAndAxis2TheAreaWeightedNormal) {
    NamedMesh s = stripWithFlap();
    PolygonProp p = propOf(s);
    std::vector<int> loops = loopsOf(s);
    double centre[3];
    LocalAxis a{};
    ASSERT_EQ(polySmoothBoundLine(s.mesh, p, 9, loops.data(), centre, &a), 0);
    V3 mean{0, 0, 0};
    for (int v = 0; v < s.mesh.vrtx.num; v++)
        for (int j = 0; j < 3; j++) mean[j] += positionOf(s.mesh, v)[j] / s.mesh.vrtx.num;
    expectVec(centre, mean, 1e-14, "centre");
    V3 n{0, 0, 0};
    for (int f = 0; f < 9; f++) {
        const V3 c = facetCross(s.facets, f);
        for (int j = 0; j < 3; j++) n[j] += c[j];
    }
    expectVec(a.axis2, unit(n), 1e-6, "area-weighted normal");
    expectFrame(a);

    // Without the normal flag the normals count unweighted.
    p.normalflg = 0;
    ASSERT_EQ(polySmoothBoundLine(s.mesh, p, 9, loops.data(), centre, &a), 0);
    V3 u{0, 0, 0};
    for (int f = 0; f < 9; f++) {
        const V3 c = unit(facetCross(s.facets, f));
        for (int j = 0; j < 3; j++) u[j] += c[j];
    }
    expectVec(a.axis2, unit(u), 1e-6, "mean of unit normals");

    // A set without vertices has no frame.
    std::vector<int> none = {0};
    EXPECT_EQ(polySmoothBoundLine(s.mesh, p, 1, none.data(), centre, &a), 1);
    expectVec(centre, {0, 0, 0}, 0, "no NaN centre");
}

}  // namespace

// A caller who has gathered the loops' vertices already gets the frame that the gathering call
// gives, bit for bit: in one pass (the strip), after dropped loops (the flap, whose later passes
// gather again), and with the normals unweighted; and the empty set's failure.
TEST(SmoothBoundLine, GatheredVerticesGiveTheSameFrame) {
    NamedMesh strip = openStrip(4);
    NamedMesh flap = stripWithFlap();
    ASSERT_EQ(flap.status, 0);
    for (const NamedMesh* s : {&strip, &flap}) {
        for (const int flag : {1, 0}) {
            SCOPED_TRACE(testing::Message() << s->mesh.loop.num << " loops, normalflg " << flag);
            PolygonProp p = propOf(*s);
            p.normalflg = flag;
            const std::vector<int> loops = loopsOf(*s);
            const int n = static_cast<int>(loops.size());
            std::vector<int> vrtx(3 * loops.size());
            int nv = 0;
            ASSERT_EQ(polyGetLoopSetVrtx(s->mesh, n, loops.data(), 3 * n, &nv, vrtx.data()), 0);
            double centre[2][3];
            LocalAxis a[2]{};
            ASSERT_EQ(polySmoothBoundLine(s->mesh, p, n, loops.data(), centre[0], &a[0]), 0);
            ASSERT_EQ(polySmoothBoundLineOfCorners(s->mesh, p, n, loops.data(), nv, vrtx.data(),
                                                   centre[1], &a[1]),
                      0);
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(centre[1][k], centre[0][k]);
                EXPECT_EQ(a[1].axis0[k], a[0].axis0[k]);
                EXPECT_EQ(a[1].axis1[k], a[0].axis1[k]);
                EXPECT_EQ(a[1].axis2[k], a[0].axis2[k]);
            }
        }
    }
    PolygonProp p = propOf(flap);
    const std::vector<int> none = {0};
    double centre[3];
    LocalAxis a{};
    EXPECT_EQ(polySmoothBoundLineOfCorners(flap.mesh, p, 1, none.data(), 0, nullptr, centre, &a),
              1);
}
