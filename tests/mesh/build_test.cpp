// The mesh build from triangle soups: facet filtering, edge acceptance, winged-edge links and
// boundary cycles, in both precisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "mesh/build.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/shapes.h"

namespace {

struct Built {
    int status = -1;
    MeshData mesh;
    std::vector<double> facets;  // the facet array after the build (compacted in place)
};

Built buildDouble(std::vector<double> facets) {
    Built b;
    b.facets = std::move(facets);
    b.status = mesh3GenMeshData(static_cast<int>(b.facets.size() / 9), b.facets.data(), &b.mesh);
    return b;
}

Built buildSingle(const std::vector<double>& facets) {
    std::vector<float> f(facets.begin(), facets.end());
    Built b;
    b.status = smeshGenMeshData(static_cast<int>(f.size() / 9), f.data(), &b.mesh);
    b.facets.assign(f.begin(), f.end());
    return b;
}

Built build(bool single, const std::vector<double>& facets) {
    return single ? buildSingle(facets) : buildDouble(facets);
}

using Pt = std::tuple<double, double, double>;

Pt position(const MeshData& m, int v) {
    return {m.vrtx.list[v].x, m.vrtx.list[v].y, m.vrtx.list[v].z};
}

Pt corner(const std::vector<double>& facets, int f, int k) {
    return {facets[9 * f + 3 * k], facets[9 * f + 3 * k + 1], facets[9 * f + 3 * k + 2]};
}

// Loop f + 1 walks the corners of facet f in their order (from corner 2: 2, 0, 1).
void expectLoopFollowsFacet(const MeshData& m, const std::vector<double>& facets, int f) {
    std::vector<int> w = walkLoop(m, f + 1, 16);
    ASSERT_EQ(w.size(), 3u) << "loop " << f + 1;
    EXPECT_EQ(position(m, w[0]), corner(facets, f, 2));
    EXPECT_EQ(position(m, w[1]), corner(facets, f, 0));
    EXPECT_EQ(position(m, w[2]), corner(facets, f, 1));
}

std::vector<double> tetrahedron() {
    const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    std::vector<double> f;
    for (const auto& face : faces)
        for (int k : face) f.insert(f.end(), p[k], p[k] + 3);
    return f;
}

std::vector<double> facetsOf(std::initializer_list<std::array<double, 3>> corners) {
    std::vector<double> f;
    for (const auto& c : corners) f.insert(f.end(), c.begin(), c.end());
    return f;
}

size_t distinctCorners(const std::vector<double>& f) {
    std::set<Pt> s;
    for (size_t i = 0; i < f.size(); i += 3) s.insert({f[i], f[i + 1], f[i + 2]});
    return s.size();
}

double soupVolume(const std::vector<double>& f) {
    double v = 0;
    for (size_t i = 0; i < f.size(); i += 9) {
        const double *a = &f[i], *b = a + 3, *c = a + 6;
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6.0;
}

// A fan of n triangles about the origin in the plane z = 0, over an angle of `sweep` radians
// (2 pi closes it into a disc).
std::vector<double> fan(int n, double sweep) {
    bool closed = sweep >= 2 * std::numbers::pi;
    auto rim = [&](int i) {
        if (closed) i %= n;
        double a = sweep * i / n;
        return std::array<double, 3>{std::cos(a), std::sin(a), 0};
    };
    std::vector<double> f;
    for (int i = 0; i < n; i++) {
        auto a = rim(i), b = rim(i + 1);
        f.insert(f.end(), {0, 0, 0, a[0], a[1], 0, b[0], b[1], 0});
    }
    return f;
}

class BothPrecisions : public ::testing::TestWithParam<bool> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Build, BothPrecisions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Single" : "Double"; });

TEST_P(BothPrecisions, OneFacetIsOneLoopInsideOneBoundaryCycle) {
    std::vector<double> f = facetsOf({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}});
    Built b = build(GetParam(), f);
    ASSERT_EQ(b.status, 0);
    const MeshData& m = b.mesh;
    EXPECT_EQ(m.loop.num, 2);
    EXPECT_EQ(m.edge.num, 3);
    EXPECT_EQ(m.vrtx.num, 3);
    EXPECT_EQ(checkMesh(m), "");
    for (int e = 0; e < 3; e++) {
        EXPECT_EQ(m.edge.list[e].flag, 1);
        EXPECT_TRUE((m.edge.list[e].loopA == 1 && m.edge.list[e].loopB == 0) ||
                    (m.edge.list[e].loopA == 0 && m.edge.list[e].loopB == 1));
    }
    // Loop 1's edge runs from corner 2 to corner 0.
    const MeshEdge& e = m.edge.list[m.loop.list[1].edge];
    EXPECT_EQ(position(m, e.start), corner(f, 0, 2));
    EXPECT_EQ(position(m, e.end), corner(f, 0, 0));
    expectLoopFollowsFacet(m, f, 0);
    // The exterior runs the cycle the other way: 0, 2, 1 from some corner.
    std::vector<int> ext = walkLoop(m, 0);
    ASSERT_EQ(ext.size(), 3u);
    for (int i = 0; i < 3; i++) {
        Pt here = position(m, ext[i]), next = position(m, ext[(i + 1) % 3]);
        for (int k = 0; k < 3; k++)
            if (here == corner(f, 0, k)) {
                EXPECT_EQ(next, corner(f, 0, (k + 2) % 3));
            }
    }
}

TEST_P(BothPrecisions, ConsistentTetrahedronIsClosed) {
    std::vector<double> f = tetrahedron();
    Built b = build(GetParam(), f);
    ASSERT_EQ(b.status, 0);
    const MeshData& m = b.mesh;
    EXPECT_EQ(m.vrtx.num, 4);
    EXPECT_EQ(m.edge.num, 6);
    EXPECT_EQ(m.loop.num, 5);
    EXPECT_EQ(checkMesh(m), "");
    for (int e = 0; e < m.edge.num; e++) {
        EXPECT_GT(m.edge.list[e].loopA, 0);
        EXPECT_GT(m.edge.list[e].loopB, 0);
    }
    for (int i = 0; i < 4; i++) expectLoopFollowsFacet(m, f, i);
    EXPECT_NEAR(meshVolume(m), 1.0 / 6.0, 1e-7);
}

TEST_P(BothPrecisions, TwoFacetsOnOneEdgeShareOneBoundaryCycle) {
    std::vector<double> f =
        facetsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    Built b = build(GetParam(), f);
    ASSERT_EQ(b.status, 0);
    MeshCounts c = countLive(b.mesh);
    EXPECT_EQ(c.loops, 2);
    EXPECT_EQ(c.edges, 5);
    EXPECT_EQ(c.boundaryEdges, 4);
    EXPECT_EQ(checkMesh(b.mesh), "");
    EXPECT_EQ(walkLoop(b.mesh, 0).size(), 4u);
}

TEST_P(BothPrecisions, FacetsThatWouldReuseAnEdgeDirectionAreDropped) {
    const std::array<double, 3> p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0}, p3{0, -1, 0}, p4{1, 1, 1};
    const struct {
        const char* name;
        std::vector<double> facets;
        int loops, edges, deadEdges, deadVerts;
    } cases[] = {
        {"facet given twice", facetsOf({p0, p1, p2, p0, p1, p2}), 2, 3, 0, 0},
        {"third facet on an edge", facetsOf({p0, p1, p2, p1, p0, p3, p0, p1, p4}), 3, 7, 2, 1},
    };
    for (const auto& c : cases) {
        Built b = build(GetParam(), c.facets);
        ASSERT_EQ(b.status, 0) << c.name;
        const MeshData& m = b.mesh;
        // The dropped facet makes no loop at all.
        EXPECT_EQ(m.loop.num, c.loops) << c.name;
        EXPECT_EQ(m.edge.num, c.edges) << c.name;
        int deadEdges = 0, deadVerts = 0;
        for (int e = 0; e < m.edge.num; e++) deadEdges += m.edge.list[e].flag == 0;
        for (int v = 0; v < m.vrtx.num; v++) deadVerts += m.vrtx.list[v].flag == 0;
        EXPECT_EQ(deadEdges, c.deadEdges) << c.name;
        EXPECT_EQ(deadVerts, c.deadVerts) << c.name;
        EXPECT_EQ(checkMesh(m), "") << c.name;
        expectLoopFollowsFacet(m, c.facets, 0);
    }
}

TEST(Build, DegenerateFacetsAreDroppedAsEachPathDecides) {
    const std::array<double, 3> p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0};
    const std::array<double, 3> s0{5, 5, 5}, s1{5 + 1e-11, 5, 5}, s2{5, 6, 5};
    const std::array<double, 3> z0{1e-5, 0, 0}, z1{1e-5 + 1e-11, 0, 0}, z2{1e-5, 1, 0};
    std::vector<double> sliverFirst = facetsOf({s0, s1, s2, p0, p1, p2});
    // Double: the facet with a 1e-11 edge is dropped before welding; the good facet moves to
    // the front of the caller's array.
    Built d = buildDouble(sliverFirst);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.mesh.loop.num, 2);
    EXPECT_EQ(d.mesh.vrtx.num, 3);
    EXPECT_EQ(corner(d.facets, 0, 1), Pt(1, 0, 0));
    // Single: corners 1e-11 apart near 1e-5 are distinct floats, so the facet is kept (the
    // array is not compacted); welding then joins the two corners and the facet makes no loop.
    std::vector<double> tiny = facetsOf({z0, z1, z2, p0, p1, p2});
    Built s = buildSingle(tiny);
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(s.facets[3], static_cast<double>(static_cast<float>(1e-5 + 1e-11)));
    EXPECT_NE(s.facets[3], s.facets[0]);
    EXPECT_EQ(countLive(s.mesh).loops, 1);
    EXPECT_EQ(checkMesh(s.mesh), "");
    // Single: at 5 the two corners coincide in single precision: dropped before welding.
    Built c = buildSingle(sliverFirst);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.mesh.loop.num, 2);
    EXPECT_EQ(corner(c.facets, 0, 1), Pt(1, 0, 0));
}

TEST_P(BothPrecisions, NoFacetLeftGivesTheExteriorLoopOnly) {
    std::vector<double> f = facetsOf({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}});
    const double nan = std::nan("");
    std::vector<double> g = facetsOf({{0, 0, 0}, {nan, 0, 0}, {1, 0, 0}});
    for (const auto& facets : {f, g, std::vector<double>{}}) {
        Built b = build(GetParam(), facets);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(b.mesh.loop.num, 1);
        EXPECT_EQ(b.mesh.loop.list[0].flag, 1);
        EXPECT_EQ(b.mesh.edge.num, 0);
        EXPECT_EQ(b.mesh.vrtx.num, 0);
    }
}

TEST_P(BothPrecisions, ClosedShapesWeldIntoClosedMeshes) {
    const struct {
        const char* name;
        Soup soup;
        double volume;  // independent value, or 0 for the soup's own
    } cases[] = {
        {"box", makeBox(0, 0, 0, 2, 3, 4, 3), 24.0},
        {"cylinder", makeCylinder(1.0, 2.0, 40, 3), 0},
        {"sphere", makeSphere(2.0, 12, 24), 0},
    };
    for (const auto& c : cases) {
        Built b = build(GetParam(), c.soup.corners);
        ASSERT_EQ(b.status, 0) << c.name;
        const MeshData& m = b.mesh;
        EXPECT_EQ(checkMesh(m), "") << c.name;
        MeshCounts n = countLive(m);
        EXPECT_EQ(n.loops, c.soup.facetCount()) << c.name;
        EXPECT_EQ(n.boundaryEdges, 0) << c.name;
        EXPECT_EQ(static_cast<size_t>(n.vertices), distinctCorners(c.soup.corners)) << c.name;
        EXPECT_EQ(n.vertices - n.edges + n.loops, 2) << c.name;
        double expect = c.volume != 0 ? c.volume : soupVolume(c.soup.corners);
        EXPECT_NEAR(meshVolume(m), expect, 1e-5 * expect) << c.name;
    }
}

TEST_P(BothPrecisions, OpenMeshesKeepALiveBoundaryEdgeInTheExteriorLoop) {
    // An open box (top face left out), two triangles meeting at one corner only, and a strip
    // with two separate pieces: loop 0 always names a live boundary edge and walks a cycle.
    Soup box = makeBox(0, 0, 0, 1, 1, 1, 2);
    std::vector<double> openBox(box.corners.begin(), box.corners.begin() + 9 * 8);
    openBox.insert(openBox.end(), box.corners.begin() + 9 * 16, box.corners.end());
    std::vector<double> bowtie =
        facetsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {-1, 0, 0}, {-1, -1, 0}});
    std::vector<double> pieces = fan(10, 1.0);
    std::vector<double> more = fan(12, 2 * std::numbers::pi);
    for (double& x : more) x += 5;
    pieces.insert(pieces.end(), more.begin(), more.end());
    const struct {
        const char* name;
        std::vector<double> facets;
        int boundaryEdges;
    } cases[] = {{"open box", openBox, 8}, {"bowtie", bowtie, 6}, {"two pieces", pieces, 24}};
    for (const auto& c : cases) {
        Built b = build(GetParam(), c.facets);
        ASSERT_EQ(b.status, 0) << c.name;
        EXPECT_EQ(checkMesh(b.mesh), "") << c.name;
        EXPECT_EQ(countLive(b.mesh).boundaryEdges, c.boundaryEdges) << c.name;
    }
}

TEST_P(BothPrecisions, LargeFansAboutOneVertexBuild) {
    // A disc of 300 triangles about its centre, and an open fan of 1500 triangles whose apex
    // lies on the boundary: the rotation about the apex passes all 1500.
    const struct {
        int n;
        double sweep;
        int boundaryEdges;
    } cases[] = {{300, 2 * std::numbers::pi, 300}, {1500, 3.0, 1502}};
    for (const auto& c : cases) {
        Built b = build(GetParam(), fan(c.n, c.sweep));
        ASSERT_EQ(b.status, 0) << c.n;
        EXPECT_EQ(checkMesh(b.mesh), "") << c.n;
        MeshCounts n = countLive(b.mesh);
        EXPECT_EQ(n.loops, c.n);
        EXPECT_EQ(n.boundaryEdges, c.boundaryEdges);
        EXPECT_EQ(rotateVertex(b.mesh, 0).size(), static_cast<size_t>(c.n + (c.sweep < 6 ? 1 : 0)));
    }
}

TEST(Build, EdgeTableCapacities) {
    // All triangles over k points in general position: every pair of points becomes an edge.
    auto allTriangles = [](int k) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<std::array<double, 3>> p(k);
        for (auto& q : p) q = {u(rng), u(rng), u(rng)};
        std::vector<double> f;
        for (int i = 0; i < k; i++)
            for (int j = i + 1; j < k; j++)
                for (int l = j + 1; l < k; l++)
                    for (int c : {i, j, l}) f.insert(f.end(), p[c].begin(), p[c].end());
        return f;
    };
    // Double: one attempt at 10 k edges; single: five attempts from 3 k growing by 3k/5 + 1.
    const struct {
        bool single;
        int k, status;
    } cases[] = {{false, 10, 0}, {true, 10, 0}, {true, 20, 1}, {false, 25, 2}};
    for (const auto& c : cases) {
        Built b = build(c.single, allTriangles(c.k));
        EXPECT_EQ(b.status, c.status) << (c.single ? "single " : "double ") << c.k;
        if (c.status == 0) {
            EXPECT_EQ(b.mesh.edge.num, c.k * (c.k - 1) / 2);
        }
    }
    // The table itself: capacity statuses.
    const int tri[6] = {0, 1, 2, 0, 2, 3};
    int ne = 0, na = 0;
    std::vector<int> ab, av, ae;
    EXPECT_EQ(mesh3GenEdgeTable(4, 2, tri, 4, &ne, &ab, 10, &na, &av, &ae), 2);
    EXPECT_EQ(mesh3GenEdgeTable(4, 2, tri, 5, &ne, &ab, 1, &na, &av, &ae), 6);
    ASSERT_EQ(mesh3GenEdgeTable(4, 2, tri, 5, &ne, &ab, 2, &na, &av, &ae), 0);
    EXPECT_EQ(ne, 5);
    EXPECT_EQ(na, 2);
    // Edges in order of first use with the direction of first use; the shared edge 0-2 is
    // edge 2, run backwards by the second triangle.
    EXPECT_EQ(ab, (std::vector<int>{0, 1, 1, 2, 2, 0, 2, 3, 3, 0}));
    EXPECT_EQ(ae, (std::vector<int>{0, 1, 2, 2, 3, 4}));
    const int bad[3] = {0, 1, 7};
    EXPECT_EQ(mesh3GenEdgeTable(4, 1, bad, 5, &ne, &ab, 2, &na, &av, &ae), 5);
    // Two triangles that both run 0 -> 1: the table accepts the first only; the second's two
    // other edges stay in the table.
    const int conflicting[6] = {0, 1, 2, 3, 0, 1};
    ASSERT_EQ(mesh3GenEdgeTable(4, 2, conflicting, 10, &ne, &ab, 4, &na, &av, &ae), 0);
    EXPECT_EQ(ne, 5);
    EXPECT_EQ(na, 1);
    EXPECT_EQ(av, (std::vector<int>{0, 1, 2}));
}

// The build orients the welded triangles before the table: two facets that both run their
// shared edge p0 -> p1 are both kept, the second turned to agree with the first, so the shared
// edge is live and the two facets face the same way.
TEST_P(BothPrecisions, FacetRunningItsEdgeLikeItsNeighbourIsTurned) {
    const std::array<double, 3> p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0}, p3{0, -1, 0};
    Built b = build(GetParam(), facetsOf({p0, p1, p2, p3, p0, p1}));
    ASSERT_EQ(b.status, 0);
    const MeshData& m = b.mesh;
    EXPECT_EQ(m.loop.num, 3);
    EXPECT_EQ(m.edge.num, 5);
    MeshCounts c = countLive(m);
    EXPECT_EQ(c.loops, 2);
    EXPECT_EQ(c.boundaryEdges, 4);
    EXPECT_EQ(checkMesh(m), "");
    expectLoopFollowsFacet(m, b.facets, 0);
    // The second facet turned: its loop walks p3, p1, p0 (from its third corner).
    std::vector<int> w = walkLoop(m, 2, 16);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(position(m, w[0]), Pt(0, 0, 0));
    EXPECT_EQ(position(m, w[1]), Pt(0, -1, 0));
    EXPECT_EQ(position(m, w[2]), Pt(1, 0, 0));
}

// The routes that release the soup once its corners are welded build the same mesh as the
// routes that leave it to the caller, drop the same facets, and leave the soup empty.
TEST(Build, ReleasingTheSoupBuildsTheSameMesh) {
    std::vector<double> facets = makeSphere(2.0, 12, 24).corners;
    // A degenerate facet (two equal corners) in the middle: both routes drop it.
    facets.insert(facets.begin() + 90, {0, 0, 0, 0, 0, 0, 1, 0, 0});
    const int nf = static_cast<int>(facets.size() / 9);
    auto same = [](const MeshData& a, const MeshData& b) {
        if (a.loop.num != b.loop.num || a.edge.num != b.edge.num || a.vrtx.num != b.vrtx.num)
            return false;
        for (int i = 0; i < a.loop.num; i++)
            if (a.loop.list[i].flag != b.loop.list[i].flag ||
                a.loop.list[i].edge != b.loop.list[i].edge)
                return false;
        for (int i = 0; i < a.edge.num; i++) {
            const MeshEdge &x = a.edge.list[i], &y = b.edge.list[i];
            if (x.flag != y.flag || x.loopA != y.loopA || x.loopB != y.loopB ||
                x.start != y.start || x.end != y.end || x.nextA != y.nextA || x.nextB != y.nextB)
                return false;
        }
        for (int i = 0; i < a.vrtx.num; i++) {
            const MeshVrtx &x = a.vrtx.list[i], &y = b.vrtx.list[i];
            if (x.flag != y.flag || x.edge != y.edge || x.x != y.x || x.y != y.y || x.z != y.z)
                return false;
        }
        return true;
    };
    Built kept = buildDouble(facets);
    ASSERT_EQ(kept.status, 0);
    EXPECT_EQ(countLive(kept.mesh).loops, nf - 1);
    std::vector<double> soup = facets;
    MeshData released;
    ASSERT_EQ(mesh3GenMeshDataSoup(nf, &soup, &released), 0);
    EXPECT_TRUE(soup.empty());
    EXPECT_EQ(soup.capacity(), 0u);
    EXPECT_TRUE(same(kept.mesh, released));

    Built keptSingle = buildSingle(facets);
    ASSERT_EQ(keptSingle.status, 0);
    std::vector<float> ssoup(facets.begin(), facets.end());
    MeshData releasedSingle;
    ASSERT_EQ(smeshGenMeshDataSoup(nf, &ssoup, &releasedSingle), 0);
    EXPECT_EQ(ssoup.capacity(), 0u);
    EXPECT_TRUE(same(keptSingle.mesh, releasedSingle));
    for (MeshData* m : {&kept.mesh, &released, &keptSingle.mesh, &releasedSingle})
        mesh3FreMeshData(m);
}
