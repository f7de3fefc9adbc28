// Mesh refinement: facet counts per refinement type, the split of the longest edges, the
// adaptive choice by mean edge length, butterfly midpoints on curved, flat and open meshes, and
// the cutting of one triangle by its split edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "mesh/build.h"
#include "mesh/refine.h"
#include "runtime/trace.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

using P3 = std::array<double, 3>;

void addFacet(std::vector<double>* f, const P3& a, const P3& b, const P3& c) {
    for (const P3* p : {&a, &b, &c}) f->insert(f->end(), p->begin(), p->end());
}

int facetCount(const std::vector<double>& f) {
    return static_cast<int>(f.size() / 9);
}

// Refines a copy of the facets (the build compacts its facet array).
int refine(std::vector<double> facets, int type, double maxmeanlen, MeshData* out) {
    // The copy passed in is the one the build may compact; the caller's soup stays intact.
    return mesh3GenMultiMeshDatah(facetCount(facets), facets.data(), type, maxmeanlen, out);
}

P3 vertexAt(const MeshData& m, int v) {
    const MeshVrtx& x = m.vrtx.list[v];
    return {x.x, x.y, x.z};
}

// This is the three-argument std::hypot, the Euclidean distance between the two points.
double dist(const P3& a, const P3& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

P3 mid(const P3& a, const P3& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// Distance from p to the nearest live vertex of m.
double nearestVertex(const MeshData& m, const P3& p) {
    // If there is no live vertex, 1e100 is returned.
    double best = 1e100;
    for (int v = 0; v < m.vrtx.num; v++)
        if (m.vrtx.list[v].flag) best = std::min(best, dist(vertexAt(m, v), p));
    return best;
}

// The live vertex of m at p (within 1e-12), or -1.
int vertexNear(const MeshData& m, const P3& p) {
    // The first live vertex within 1e-12 of p is returned.
    for (int v = 0; v < m.vrtx.num; v++)
        if (m.vrtx.list[v].flag && dist(vertexAt(m, v), p) < 1e-12) return v;
    return -1;
}

// The octahedron with corners on the unit axes, outward oriented.
std::vector<double> octahedron() {
    // Each facet lists its corners counterclockwise as seen from outside, giving eight outward
    // faces.
    const P3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1}, x{-1, 0, 0}, y{0, -1, 0}, z{0, 0, -1};
    std::vector<double> f;
    addFacet(&f, X, Y, Z);
    addFacet(&f, Y, x, Z);
    addFacet(&f, x, y, Z);
    addFacet(&f, y, X, Z);
    addFacet(&f, Y, X, z);
    addFacet(&f, x, Y, z);
    addFacet(&f, y, x, z);
    addFacet(&f, X, y, z);
    return f;
}

// A fan of five triangles about the origin, rim corners at different radii so that all ten
// edges have different lengths.
std::vector<double> wheel(std::vector<P3>* rim) {
    // The radii all differ, so the five rim edges and five spokes have ten distinct lengths.
    // Sorting them then has no ties.
    const double radii[5] = {1.0, 1.3, 1.15, 1.45, 1.05};
    rim->clear();
    for (int i = 0; i < 5; i++) {
        const double a = 2 * M_PI * i / 5;
        rim->push_back({radii[i] * std::cos(a), radii[i] * std::sin(a), 0});
    }
    std::vector<double> f;
    // The order (hub, rim i, rim i + 1) is counterclockwise, so every facet faces +z.
    for (int i = 0; i < 5; i++) addFacet(&f, {0, 0, 0}, (*rim)[i], (*rim)[(i + 1) % 5]);
    return f;
}

// Captures the trace log of the enclosed calls with the given trace numbers switched on.
class LogCapture {
  public:
    // dir_ is built before this body runs, so the log file's folder exists when tracing opens it.
    explicit LogCapture(std::initializer_list<int> ids) {
        traceReset();
        traceOpen("", dir_.file("run.log").c_str());
        for (int id : ids) traceOn(id);
    }
    // The destructor resets tracing again, so tracing never outlives the capture.
    ~LogCapture() { traceReset(); }
    std::string text() {
        // Tracing is reset before the file is read, as the other log tests also do.
        traceReset();
        return readFile(dir_.file("run.log"));
    }

  private:
    TempDir dir_;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct Owned {
    MeshData mesh;
    // The mesh is freed when an Owned goes out of scope, including after a failed ASSERT.
    ~Owned() { mesh3FreMeshData(&mesh); }
};

}  // namespace

TEST(MeshRefine, UniformTypesMultiplyTheFacetsOfAClosedMesh) {
    struct Case {
        int type;
        int factor;
    };
    // Each case pairs a refinement type with the factor by which it multiplies the number of
    // facets.
    for (const Case c : {Case{4, 4}, Case{5, 16}, Case{16, 16}, Case{17, 64}, Case{40, 64}}) {
        SCOPED_TRACE(c.type);
        for (const std::vector<double>& soup :
             {makeBox(0, 0, 0, 2, 1, 1).corners, makeSphere(1, 3, 5).corners}) {
            Owned out;
            ASSERT_EQ(refine(soup, c.type, 0, &out.mesh), 0);
            EXPECT_EQ(checkMesh(out.mesh), "");
            const MeshCounts n = countLive(out.mesh);
            EXPECT_EQ(n.loops, c.factor * facetCount(soup));
            // A closed input stays closed: there are no boundary edges, and each edge borders two
            // triangles, so 2E = 3F.
            EXPECT_EQ(n.boundaryEdges, 0);
            EXPECT_EQ(n.edges * 2, n.loops * 3);
            // A positive volume shows that the outward orientation survives refinement.
            EXPECT_GT(meshVolume(out.mesh), 0);
        }
    }
}

TEST(MeshRefine, NegativeTypeLeavesTheOutputAsItWas) {
    for (int type : {-1, -7}) {
        std::vector<double> soup = makeBox(0, 0, 0, 1, 1, 1).corners;
        const std::vector<double> before = soup;
        Owned out;
        ASSERT_EQ(mesh3AlcMeshData(2, 3, 4, 0, &out.mesh), 0);
        // A negative type returns 0 and touches neither the output's capacities, its counts, nor
        // the soup.
        EXPECT_EQ(mesh3GenMultiMeshDatah(facetCount(soup), soup.data(), type, 1.0, &out.mesh), 0);
        EXPECT_EQ(out.mesh.loop.size, 2);
        EXPECT_EQ(out.mesh.edge.size, 3);
        EXPECT_EQ(out.mesh.vrtx.size, 4);
        EXPECT_EQ(out.mesh.loop.num + out.mesh.edge.num + out.mesh.vrtx.num, 0);
        EXPECT_EQ(soup, before);
    }
}

TEST(MeshRefine, EmptyFacetSetHasMeanEdgeLengthZero) {
    LogCapture log({30101});
    for (int type : {1, 4}) {
        Owned out;
        EXPECT_EQ(mesh3GenMultiMeshDatah(0, nullptr, type, 1.0, &out.mesh), 0);
        // Only loop 0 exists, and no live loop.
        EXPECT_EQ(out.mesh.loop.num, 1);
        EXPECT_EQ(countLive(out.mesh).loops, 0);
    }
    const std::string text = log.text();
    // With no edges, the mean edge length is logged as 0 rather than NaN.
    EXPECT_TRUE(contains(text, "*mesh3GenMultiMeshDatah*  1\t<edgelen=>            0.00000000\n"))
        << text;
    EXPECT_FALSE(contains(text, "nan"));
}

TEST(MeshRefine, RateOneThirdSplitsTheLongestEdgeOfOneFacetAtItsMidpoint) {
    // The hypotenuse from (4, 0) to (0, 3) is the longest edge, 5 long, and its midpoint is (2,
    // 1.5).
    const P3 c0{0, 0, 0}, c1{4, 0, 0}, c2{0, 3, 0};  // edges 4, 5 and 3 long
    std::vector<double> soup;
    addFacet(&soup, c0, c1, c2);
    Owned out;
    ASSERT_EQ(refine(soup, 2, 0, &out.mesh), 0);
    EXPECT_EQ(checkMesh(out.mesh), "");
    EXPECT_EQ(countLive(out.mesh).loops, 2);
    EXPECT_EQ(countLive(out.mesh).vertices, 4);
    const int m = vertexNear(out.mesh, {2, 1.5, 0});
    ASSERT_GE(m, 0);
    // Both halves keep the facet's orientation (normal +z) and half its area.
    for (int l = 1; l < out.mesh.loop.num; l++) {
        const std::vector<int> v = walkLoop(out.mesh, l);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_NE(std::find(v.begin(), v.end(), m), v.end());
        const P3 a = vertexAt(out.mesh, v[0]), b = vertexAt(out.mesh, v[1]),
                 c = vertexAt(out.mesh, v[2]);
        const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        // The original area is 4 · 3 / 2 = 6. Each half keeps area 3 with a positive z cross
        // product, so the orientation is kept.
        EXPECT_DOUBLE_EQ(cross / 2, 3.0);
    }
}

TEST(MeshRefine, RateTypesSplitTheLongestShareOfTenEdges) {
    struct Case {
        int type;
        int divnum;
        const char* rate;
    };
    // Of ten edges, type 2 splits floor(10/3) = 3 and type 3 splits floor(20/3) = 6, the longest
    // first.
    for (const Case c : {Case{2, 3, "0.33333333"}, Case{3, 6, "0.66666667"}}) {
        SCOPED_TRACE(c.type);
        std::vector<P3> rim;
        const std::vector<double> soup = wheel(&rim);
        // The ten edges by decreasing length (all lengths differ), with the number of facets
        // beside each: 1 on the rim, 2 on a spoke.
        struct Edge {
            double length;
            P3 midpoint;
            int facets;
        };
        std::vector<Edge> edges;
        for (int i = 0; i < 5; i++) {
            const P3& a = rim[i];
            const P3& b = rim[(i + 1) % 5];
            edges.push_back({dist(a, b), mid(a, b), 1});
            edges.push_back({dist(a, {0, 0, 0}), mid(a, {0, 0, 0}), 2});
        }
        std::sort(edges.begin(), edges.end(),
                  [](const Edge& x, const Edge& y) { return x.length > y.length; });
        // Each split edge cuts every facet beside it once more.
        int numtri = 5;
        // Each split edge adds one triangle per facet beside it. For example, 3 split spokes would
        // give 5 + 6 = 11.
        for (int i = 0; i < c.divnum; i++) numtri += edges[i].facets;
        Owned out;
        std::string text;
        {
            LogCapture log({30101, 22159});
            ASSERT_EQ(refine(soup, c.type, 0, &out.mesh), 0);
            text = log.text();
        }
        // The rate is right-aligned in a field of 20 characters after the label.
        EXPECT_TRUE(contains(text, std::string("*mesh3GenMultiMeshDatah*  1\t<denserate=>  ") +
                                       std::string(20 - std::string(c.rate).size(), ' ') + c.rate +
                                       "\n"))
            << text;
        char line[128];
        std::snprintf(line, sizeof line, "*mesh3GenDenseMeshData*  2\t<divnum=>  %10d\n", c.divnum);
        EXPECT_TRUE(contains(text, line)) << text;
        std::snprintf(line, sizeof line, "*mesh3GenDenseMeshData*  2\t<numtri=>  %10d\n", numtri);
        EXPECT_TRUE(contains(text, line)) << text;
        EXPECT_EQ(checkMesh(out.mesh), "");
        EXPECT_EQ(countLive(out.mesh).loops, numtri);
        // There are 6 original vertices (hub plus five rim corners) and one new vertex per split
        // edge.
        EXPECT_EQ(countLive(out.mesh).vertices, 6 + c.divnum);
        // Every edge of the wheel touches the boundary, so all split edges keep plain midpoints.
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(vertexNear(out.mesh, edges[i].midpoint) >= 0, i < c.divnum) << "edge " << i;
    }
}

TEST(MeshRefine, AdaptiveTypeChoosesByMeanEdgeLength) {
    std::vector<double> soup;
    addFacet(&soup, {0, 0, 0}, {4, 0, 0}, {0, 3, 0});  // mean edge length (4 + 5 + 3) / 3 = 4
    struct Case {
        double maxmeanlen;
        int loops;
        bool dense;  // a share of the edges split, logged as "denserate="
    };
    // The mean edge length is 4. A maxmeanlen of 4 or 100 leaves the facet whole, 2 or 1 splits it
    // into four, and 3 splits a share of the edges.
    for (const Case c : {Case{4.0, 1, false}, Case{100.0, 1, false}, Case{2.0, 4, false},
                         Case{1.0, 4, false}, Case{3.0, 2, true}}) {
        SCOPED_TRACE(c.maxmeanlen);
        Owned out;
        std::string text;
        {
            LogCapture log({30101});
            ASSERT_EQ(refine(soup, 1, c.maxmeanlen, &out.mesh), 0);
            text = log.text();
        }
        EXPECT_EQ(checkMesh(out.mesh), "");
        EXPECT_EQ(countLive(out.mesh).loops, c.loops);
        // The mean edge length is logged in every case, whatever the choice.
        EXPECT_TRUE(
            contains(text, "*mesh3GenMultiMeshDatah*  1\t<edgelen=>            4.00000000\n"))
            << text;
        EXPECT_EQ(contains(text, "<denserate=>            0.33333333\n"), c.dense) << text;
    }
}

TEST(MeshRefine, FlatPatchStaysInItsPlane) {
    // A tilted plane z = 0.3 x + 0.7 y + 1 over an irregular 4 x 4 grid.
    const int n = 4;
    auto at = [](int i, int j) {
        // The factor (i % n != 0) is zero at i = 0 and i = 4, so the border columns stay straight.
        // y uses j the same way.
        const double x = i + 0.17 * std::sin(3.1 * i + 1.3 * j) * (i % n != 0);
        const double y = j + 0.13 * std::cos(1.7 * i + 2.9 * j) * (j % n != 0);
        // z is taken from the plane, so every grid point, however perturbed, lies in it.
        return P3{x, y, 0.3 * x + 0.7 * y + 1};
    };
    std::vector<double> soup;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            addFacet(&soup, at(i, j), at(i + 1, j), at(i + 1, j + 1));
            addFacet(&soup, at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    Owned out;
    ASSERT_EQ(refine(soup, 4, 0, &out.mesh), 0);
    EXPECT_EQ(checkMesh(out.mesh), "");
    EXPECT_EQ(countLive(out.mesh).loops, 4 * facetCount(soup));
    for (int v = 0; v < out.mesh.vrtx.num; v++) {
        const P3 p = vertexAt(out.mesh, v);
        // Every refined vertex, old or new, must stay on the plane within 1e-12.
        EXPECT_NEAR(p[2], 0.3 * p[0] + 0.7 * p[1] + 1, 1e-12) << "vertex " << v;
    }
}

TEST(MeshRefine, ButterflyMidpointOfAnOctahedronEdge) {
    // Edge X-Y: far corners +Z and -Z; the wings of both loops are -X and -Y. So
    // m = (X + Y) / 2 + (Z - Z) / 8 - (-X - Y - X - Y) / 16 = (0.625, 0.625, 0).
    std::vector<double> soup = octahedron();
    Owned in;
    ASSERT_EQ(mesh3GenMeshData(facetCount(soup), soup.data(), &in.mesh), 0);
    const int vx = vertexNear(in.mesh, {1, 0, 0}), vy = vertexNear(in.mesh, {0, 1, 0});
    std::vector<unsigned char> marks(in.mesh.edge.num, 0);
    int e = -1;
    for (int k = 0; k < in.mesh.edge.num; k++) {
        const MeshEdge& ed = in.mesh.edge.list[k];
        // The edge is matched in either direction.
        if ((ed.start == vx && ed.end == vy) || (ed.start == vy && ed.end == vx)) e = k;
    }
    ASSERT_GE(e, 0);
    marks[e] = 1;
    // The −9 fill shows which midpoints the call writes.
    std::vector<double> midpoints(3 * in.mesh.edge.num, -9.0);
    // Only marked edges get a midpoint here.
    EXPECT_EQ(mesh3MultiCalcMiddlePoint(in.mesh, marks.data(), midpoints.data()), 0);
    EXPECT_DOUBLE_EQ(midpoints[3 * e], 0.625);
    EXPECT_DOUBLE_EQ(midpoints[3 * e + 1], 0.625);
    EXPECT_DOUBLE_EQ(midpoints[3 * e + 2], 0.0);
    for (int k = 0; k < in.mesh.edge.num; k++) {  // unmarked edges are left alone
        if (k == e) continue;
        EXPECT_EQ(midpoints[3 * k], -9.0);
    }

    Owned out;
    // Type 4 turns the 8 facets into 32. The new vertices include the computed midpoint and its
    // symmetric copy on edge −X −Z.
    ASSERT_EQ(refine(octahedron(), 4, 0, &out.mesh), 0);
    EXPECT_EQ(checkMesh(out.mesh), "");
    EXPECT_EQ(countLive(out.mesh).loops, 32);
    EXPECT_GE(vertexNear(out.mesh, {0.625, 0.625, 0}), 0);
    EXPECT_GE(vertexNear(out.mesh, {-0.625, 0, -0.625}), 0);
}

TEST(MeshRefine, CoarseSphereMidpointsLeaveTheFacets) {
    const std::vector<double> soup = makeSphere(1, 4, 6).corners;
    std::vector<double> copy = soup;
    Owned in, out;
    ASSERT_EQ(mesh3GenMeshData(facetCount(copy), copy.data(), &in.mesh), 0);
    ASSERT_EQ(refine(soup, 4, 0, &out.mesh), 0);
    const MeshCounts nin = countLive(in.mesh), nout = countLive(out.mesh);
    // Type 4 adds exactly one vertex per edge of the input.
    EXPECT_EQ(nout.vertices, nin.vertices + nin.edges);
    double plainError = 0, refinedError = 0;
    for (int e = 0; e < in.mesh.edge.num; e++) {
        const MeshEdge& ed = in.mesh.edge.list[e];
        if (!ed.flag) continue;
        const P3 m = mid(vertexAt(in.mesh, ed.start), vertexAt(in.mesh, ed.end));
        // Every new vertex sits more than 1e-3 from its plain edge midpoint.
        EXPECT_GT(nearestVertex(out.mesh, m), 1e-3) << "edge " << e;
        // Each plain midpoint's distance from the unit sphere is summed for comparison.
        plainError += std::fabs(dist(m, {0, 0, 0}) - 1);
    }
    for (int v = 0; v < out.mesh.vrtx.num; v++)
        if (vertexNear(in.mesh, vertexAt(out.mesh, v)) < 0)
            refinedError += std::fabs(dist(vertexAt(out.mesh, v), {0, 0, 0}) - 1);
    // The new vertices lie at less than half the summed distance from the sphere that the plain
    // midpoints had.
    EXPECT_LT(refinedError, 0.5 * plainError);
}

TEST(MeshRefine, OpenPatchKeepsBoundaryMidpointsOnTheirEdges) {
    // The upper half of a sphere: its rim on the equator is a boundary.
    const std::vector<double> sphere = makeSphere(1, 6, 8).corners;
    std::vector<double> soup;
    // A facet is kept when the z of its centroid, here the sum of its corner z values, is
    // positive.
    for (size_t f = 0; f < sphere.size(); f += 9)
        if (sphere[f + 2] + sphere[f + 5] + sphere[f + 8] > 0)
            soup.insert(soup.end(), sphere.begin() + f, sphere.begin() + f + 9);
    std::vector<double> copy = soup;
    Owned in, out;
    ASSERT_EQ(mesh3GenMeshData(facetCount(copy), copy.data(), &in.mesh), 0);
    ASSERT_EQ(refine(soup, 4, 0, &out.mesh), 0);
    EXPECT_EQ(checkMesh(out.mesh), "");
    int boundary = 0, moved = 0;
    for (int e = 0; e < in.mesh.edge.num; e++) {
        const MeshEdge& ed = in.mesh.edge.list[e];
        if (!ed.flag) continue;
        const P3 m = mid(vertexAt(in.mesh, ed.start), vertexAt(in.mesh, ed.end));
        // A boundary edge borders loop 0 on one side; its new vertex is the plain midpoint.
        if (ed.loopA == 0 || ed.loopB == 0) {
            boundary++;
            EXPECT_GE(vertexNear(out.mesh, m), 0) << "boundary edge " << e;
        } else if (nearestVertex(out.mesh, m) > 1e-3) {
            moved++;
        }
    }
    EXPECT_EQ(boundary, 8);
    EXPECT_GE(moved, 8 * 3);  // at least the edges of the two upper rings of bands
    // Each of the 8 rim edges is split into two boundary edges.
    EXPECT_EQ(countLive(out.mesh).boundaryEdges, 16);
}

TEST(MeshRefine, CutsOneTriangleByItsMarkedEdges) {
    // Corner symbols 0..2 are c0..c2 (walk order), 3..5 the midpoints m0..m2.
    using Facet = std::array<int, 3>;
    struct Case {
        std::array<int, 3> marked;
        std::vector<Facet> facets;
    };
    // marked[k] marks edge c_k→c_(k+1). Each expected facet lists its corners as symbols, with
    // midpoint m_k on that edge.
    const Case cases[] = {
        {{0, 0, 0}, {{0, 1, 2}}},
        {{1, 0, 0}, {{0, 3, 2}, {1, 2, 3}}},
        {{0, 1, 0}, {{1, 4, 0}, {2, 0, 4}}},
        {{0, 0, 1}, {{2, 5, 1}, {0, 1, 5}}},
        {{1, 1, 0}, {{0, 3, 4}, {1, 4, 3}, {2, 0, 4}}},
        {{0, 1, 1}, {{0, 1, 5}, {1, 4, 5}, {2, 5, 4}}},
        {{1, 0, 1}, {{0, 3, 5}, {1, 2, 3}, {2, 5, 3}}},
        {{1, 1, 1}, {{0, 3, 5}, {1, 4, 3}, {2, 5, 4}, {3, 4, 5}}},
    };
    std::vector<double> soup;
    // The corners have different z values, so the facet is tilted. The orientation check then
    // works in three dimensions.
    addFacet(&soup, {0, 0, 0}, {5, 1, 0.5}, {1, 4, -0.5});
    Owned in;
    ASSERT_EQ(mesh3GenMeshData(1, soup.data(), &in.mesh), 0);
    const std::vector<int> c = walkLoop(in.mesh, 1);
    ASSERT_EQ(c.size(), 3u);
    std::array<P3, 6> point;
    std::array<int, 3> edge{};
    std::vector<double> midpoints(3 * in.mesh.edge.num, 0.0);
    for (int k = 0; k < 3; k++) {
        const int a = c[k], b = c[(k + 1) % 3];
        point[k] = vertexAt(in.mesh, a);
        point[3 + k] = mid(vertexAt(in.mesh, a), vertexAt(in.mesh, b));
        for (int e = 0; e < in.mesh.edge.num; e++) {
            const MeshEdge& ed = in.mesh.edge.list[e];
            if ((ed.start == a && ed.end == b) || (ed.start == b && ed.end == a)) edge[k] = e;
        }
        // Each midpoint is stored at its edge's index, where the cutting routines read it.
        std::copy(point[3 + k].begin(), point[3 + k].end(), midpoints.begin() + 3 * edge[k]);
    }
    auto normal = [](const P3& a, const P3& b, const P3& d) {
        const P3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        return P3{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    };
    const P3 loopNormal = normal(point[0], point[1], point[2]);
    auto check = [&](int nf, const std::vector<double>& got, const std::vector<Facet>& want) {
        ASSERT_EQ(nf, static_cast<int>(want.size()));
        for (int f = 0; f < nf; f++) {
            for (int k = 0; k < 3; k++)
                for (int x = 0; x < 3; x++)
                    EXPECT_EQ(got[9 * f + 3 * k + x], point[want[f][k]][x])
                        << "facet " << f << " corner " << k;
            const P3 n = normal(point[want[f][0]], point[want[f][1]], point[want[f][2]]);
            // Every piece must face the same way as the original facet.
            EXPECT_GT(n[0] * loopNormal[0] + n[1] * loopNormal[1] + n[2] * loopNormal[2], 0)
                << "facet " << f;
        }
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.marked[0] << cs.marked[1] << cs.marked[2]);
        std::vector<unsigned char> marks(in.mesh.edge.num, 0);
        for (int k = 0; k < 3; k++) marks[edge[k]] = static_cast<unsigned char>(cs.marked[k]);
        // 36 doubles per loop leave room for up to four facets of nine doubles.
        std::vector<double> facets(36 * in.mesh.loop.num, 0.0);
        int nf = -1;
        EXPECT_EQ(
            mesh3MultiMixMeshData(in.mesh, marks.data(), midpoints.data(), &nf, facets.data()), 0);
        check(nf, facets, cs.facets);
    }
    // Uniform cutting gives the cut by all three edges.
    std::vector<double> facets(36 * in.mesh.loop.num, 0.0);
    int nf = -1;
    // Cutting every edge uniformly must match the case with all three edges marked.
    EXPECT_EQ(mesh3MultiDiv4MeshData(in.mesh, midpoints.data(), &nf, facets.data()), 0);
    check(nf, facets, cases[7].facets);
}
