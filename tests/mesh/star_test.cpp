// Vertex stars (spokes, loops between them, neighbours, area-weighted normal) and edge-length
// statistics.
#include "mesh/star.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "tests/mesh/mesh_checks.h"
#include "tests/support/named_meshes.h"

namespace {

// Star holds the outputs of one polyGetVrtxStar call. Each field starts at a sentinel (-1, -99, -9
// or -7), so a test can tell which outputs the call wrote and which it left alone, as
// FullListAndBrokenRotation does with the area.
struct Star {
    int status = -1;
    int nspoke = -1;
    double area = -99.0;
    double normal[3] = {-9, -9, -9};
    std::vector<int> loops, edges, nbrs;
};

Star star(const MeshData& m, int v, int maxspoke) {
    Star s;
    // The lists get maxspoke slots, but at least one, so data() points at real storage even when
    // maxspoke is 0. The capacity passed to the call stays the raw maxspoke, so the zero case
    // still reaches polyGetVrtxStar.
    s.loops.assign(maxspoke > 0 ? maxspoke : 1, -7);
    s.edges = s.loops;
    s.nbrs = s.loops;
    // The return value is kept as-is; the tests read 0 as a closed star, 1 as a bad vertex or
    // broken rotation, and 2 as more spokes than maxspoke.
    s.status = polyGetVrtxStar(m, v, maxspoke, &s.nspoke, &s.area, s.normal, s.loops.data(),
                               s.edges.data(), s.nbrs.data());
    return s;
}

// Sum of twice the area times the unit normal of the facets with a corner at p, straight from
// the soup: the expected unnormalised star normal.
Point3 facetSum(const std::vector<double>& f, const Point3& p) {
    Point3 s{0, 0, 0};
    // Each facet takes nine doubles: three corners of x, y, z. The bound i + 9 <= size skips any
    // trailing partial facet.
    for (size_t i = 0; i + 9 <= f.size(); i += 9) {
        bool has = false;
        for (int k = 0; k < 3; k++)
            has = has ||
                  (f[i + 3 * k] == p[0] && f[i + 3 * k + 1] == p[1] && f[i + 3 * k + 2] == p[2]);
        if (!has) continue;
        // The cross product (c1 - c0) x (c2 - c0) has length twice the facet's area and points
        // along the facet's normal for its winding. Adding these vectors gives the expected
        // area-weighted star normal.
        const double a[3] = {f[i + 3] - f[i], f[i + 4] - f[i + 1], f[i + 5] - f[i + 2]};
        const double b[3] = {f[i + 6] - f[i], f[i + 7] - f[i + 1], f[i + 8] - f[i + 2]};
        s[0] += a[1] * b[2] - a[2] * b[1];
        s[1] += a[2] * b[0] - a[0] * b[2];
        s[2] += a[0] * b[1] - a[1] * b[0];
    }
    return s;
}

double length(const Point3& s) {
    return std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
}

// Checks the three lists against the mesh: spoke i has v as an end and nbrs[i] as the other;
// loops[i] is the loop that holds spoke i and spoke i + 1 (0 for the exterior).
void expectConsistentStar(const MeshData& m, int v, const Star& s) {
    // A set of edge indices: if a spoke were listed twice, its size would fall below nspoke.
    std::set<int> spokes;
    for (int i = 0; i < s.nspoke; i++) {
        const MeshEdge& e = m.edge.list[s.edges[i]];
        EXPECT_TRUE(e.start == v || e.end == v);
        EXPECT_EQ(s.nbrs[i], e.start == v ? e.end : e.start);
        spokes.insert(s.edges[i]);
        // The modulo makes the last loop join the last spoke back to the first, so the whole cycle
        // is checked. With nspoke 0 the loop body never runs.
        const MeshEdge& next = m.edge.list[s.edges[(i + 1) % s.nspoke]];
        const int l = s.loops[i];
        EXPECT_TRUE(e.loopA == l || e.loopB == l);
        EXPECT_TRUE(next.loopA == l || next.loopB == l);
    }
    EXPECT_EQ(static_cast<int>(spokes.size()), s.nspoke) << "each spoke once";
    // The walk must start from the edge stored on the vertex itself.
    EXPECT_EQ(s.edges[0], m.vrtx.list[v].edge);
}

struct StarCase {
    const char* name;
    // A factory rather than a mesh, so each case builds a fresh mesh.
    NamedMesh (*make)();
    Point3 at;
    int spokes;    // -1: not checked
    int exterior;  // how often loop 0 appears in the loop list
};

NamedMesh cone7() {
    return fan(7, 0.5);
}
NamedMesh flatFan5() {
    return fan(5);
}
NamedMesh strip3() {
    return openStrip(3);
}

TEST(VrtxStar, SpokesLoopsNeighboursAndAreaWeightedNormal) {
    const StarCase cases[] = {
        {"cube face interior vertex", cube3, {1, 1, 0}, 6, 0},
        {"cube corner", cube3, {3, 3, 3}, -1, 0},
        {"tetrahedron corner", tetrahedron, {0, 0, 0}, 3, 0},
        {"cone apex", cone7, {0, 0, 0.5}, 7, 0},
        {"flat fan rim vertex", flatFan5, {1, 0, 0}, 3, 1},
        {"strip boundary vertex", strip3, {1, 0, 0}, 4, 1},
        {"lone triangle corner", singleTriangle, {1, 0, 0}, 2, 1},
    };
    for (const StarCase& c : cases) {
        NamedMesh n = c.make();
        ASSERT_EQ(n.status, 0) << c.name;
        const int v = vertexAt(n.mesh, c.at);
        ASSERT_GE(v, 0) << c.name;
        Star s = star(n.mesh, v, 256);
        ASSERT_EQ(s.status, 0) << c.name;
        // The cube corner's spoke count is not pinned, so only the consistency, exterior and
        // normal checks apply to it.
        if (c.spokes >= 0) {
            EXPECT_EQ(s.nspoke, c.spokes) << c.name;
        }
        expectConsistentStar(n.mesh, v, s);
        int exterior = 0;
        // Boundary vertices see the exterior loop 0 once, between their two boundary spokes;
        // interior vertices never see it.
        for (int i = 0; i < s.nspoke; i++) exterior += s.loops[i] == 0;
        EXPECT_EQ(exterior, c.exterior) << c.name;
        const Point3 sum = facetSum(n.facets, c.at);
        const double len = length(sum);
        // The area is half the length of the summed cross products, and the normal is that sum
        // made unit. For the cube face interior vertex, six triangles of area 0.5 give a sum of
        // length 6 and an area of 3.
        EXPECT_NEAR(s.area, len / 2, 1e-12) << c.name;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(s.normal[k], sum[k] / len, 1e-12) << c.name;
    }
}

TEST(VrtxStar, KnownNormalsAndAreas) {
    NamedMesh c = cube3();
    Star s = star(c.mesh, vertexAt(c.mesh, {1, 1, 0}), 256);
    EXPECT_NEAR(s.area, 3.0, 1e-12) << "six half squares";
    EXPECT_NEAR(s.normal[2], -1.0, 1e-12) << "outward on the bottom face";

    NamedMesh t = tetrahedron();
    s = star(t.mesh, vertexAt(t.mesh, {0, 0, 0}), 256);
    // The expected values fit a summed vector of (-1, -1, -1). Its length is sqrt 3, so the area
    // is sqrt 3 / 2 and each normal component is -1 / sqrt 3.
    EXPECT_NEAR(s.area, std::sqrt(3.0) / 2, 1e-12);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(s.normal[k], -1 / std::sqrt(3.0), 1e-12);

    NamedMesh f = fan(7, 0.5);
    s = star(f.mesh, vertexAt(f.mesh, {0, 0, 0.5}), 256);
    EXPECT_NEAR(s.normal[0], 0.0, 1e-12);
    EXPECT_NEAR(s.normal[1], 0.0, 1e-12);
    EXPECT_NEAR(s.normal[2], 1.0, 1e-12);

    // The strip's boundary vertex leaves out the cross product across the exterior.
    NamedMesh st = openStrip(3);
    s = star(st.mesh, vertexAt(st.mesh, {1, 0, 0}), 256);
    EXPECT_NEAR(s.area, 1.5, 1e-12);
    EXPECT_NEAR(s.normal[2], 1.0, 1e-12);
}

TEST(VrtxStar, FullListAndBrokenRotation) {
    NamedMesh c = cube3();
    const int v = vertexAt(c.mesh, {1, 1, 0});
    // The cube face interior vertex has six spokes, so a capacity of 3 overflows. The call stops
    // with three entries, leaves the area at its sentinel and zeroes the normal.
    Star s = star(c.mesh, v, 3);
    EXPECT_EQ(s.status, 2);
    EXPECT_EQ(s.nspoke, 3);
    EXPECT_EQ(s.area, -99.0) << "area untouched";
    for (double x : s.normal) EXPECT_EQ(x, 0.0);
    EXPECT_EQ(star(c.mesh, v, 6).status, 0) << "exactly maxspoke spokes close";
    // With capacity 0 even the first spoke does not fit.
    EXPECT_EQ(star(c.mesh, v, 0).status, 2);

    MeshData m;
    ASSERT_EQ(mesh3CopyMeshData(c.mesh, &m), 0);
    // Each edge that does not touch v overwrites v's stored edge, so the last such edge wins. The
    // walk then cannot find v on its starting edge.
    for (int e = 0; e < m.edge.num; e++)
        if (m.edge.list[e].start != v && m.edge.list[e].end != v) m.vrtx.list[v].edge = e;
    s = star(m, v, 256);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.nspoke, 0);
    EXPECT_EQ(s.area, -99.0);
    for (double x : s.normal) EXPECT_EQ(x, 0.0);
    // Indices below 0 or at vrtx.num are rejected with the same status as a broken rotation.
    EXPECT_EQ(star(m, -1, 256).status, 1);
    EXPECT_EQ(star(m, m.vrtx.num, 256).status, 1);
}

TEST(EdgeLength, ShortestLongestAndMeanOfLiveEdges) {
    struct Case {
        const char* name;
        NamedMesh mesh;
        double min, max, mean;
    };
    const double r2 = std::sqrt(2.0);
    Case cases[] = {
        {"lone triangle", singleTriangle(), 1.0, r2, (2 + r2) / 3},
        {"cube of 3 x 3 faces: 108 grid edges, 54 diagonals", cube3(), 1.0, r2,
         (108 + 54 * r2) / 162},
    };
    for (Case& c : cases) {
        double lo = 0, hi = 0, mean = 0;
        EXPECT_EQ(mesh3CalcEdgeLength(c.mesh.mesh, &lo, &hi, &mean), 0);
        EXPECT_DOUBLE_EQ(lo, c.min) << c.name;
        EXPECT_DOUBLE_EQ(hi, c.max) << c.name;
        EXPECT_NEAR(mean, c.mean, 1e-14) << c.name;
    }

    NamedMesh t = singleTriangle();
    const int hyp = edgeJoining(t.mesh, vertexAt(t.mesh, {1, 0, 0}), vertexAt(t.mesh, {0, 1, 0}));
    // A flag of 0 marks the edge as dead, so the length statistics skip it.
    t.mesh.edge.list[hyp].flag = 0;
    double lo = 0, hi = 0, mean = 0;
    mesh3CalcEdgeLength(t.mesh, &lo, &hi, &mean);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 1.0);
    EXPECT_EQ(mean, 1.0) << "dead edges are not counted";
    for (int e = 0; e < t.mesh.edge.num; e++) t.mesh.edge.list[e].flag = 0;
    mesh3CalcEdgeLength(t.mesh, &lo, &hi, &mean);
    // With no live edge the minimum and maximum keep their starting values, 1e100 and -1e100.
    EXPECT_EQ(lo, 1e100);
    EXPECT_EQ(hi, -1e100);
    EXPECT_EQ(mean, 0.0) << "the mean of no edges is 0, not 0/0";
}

}  // namespace
