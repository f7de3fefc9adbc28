/*
 * Builds small test meshes from triangle soups: each maker lays facets down as 9 doubles in one
 * flat vector through addFacet and hands it to buildNamed, which keeps the soup and the build's
 * status next to the mesh it made. The lookups vertexAt, positionOf and edgeJoining then let tests
 * name vertices and edges by position rather than by index.
 */
#include "tests/support/named_meshes.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "mesh/build.h"
#include "tests/support/shapes.h"

// The corners go in the order given, so the order a, b, c sets which way the facet faces.
static void addFacet(std::vector<double>* f, const Point3& a, const Point3& b, const Point3& c) {
    f->insert(f->end(), a.begin(), a.end());
    f->insert(f->end(), b.begin(), b.end());
    f->insert(f->end(), c.begin(), c.end());
}

static Point3 rim(int i, int k) {
    // Taking i % k makes rim(k, k) the very same point as rim(0, k), so the last triangle of a
    // ring closes onto the first rim point with identical coordinates.
    const double a = 2.0 * std::numbers::pi * (i % k) / k;
    return {std::cos(a), std::sin(a), 0.0};
}

NamedMesh buildNamed(std::vector<double> facets) {
    NamedMesh n;
    n.facets = std::move(facets);
    // The facet count is the soup length divided by 9; the build reads the facets from the vector
    // already moved into n.
    n.status = mesh3GenMeshData(static_cast<int>(n.facets.size() / 9), n.facets.data(), &n.mesh);
    return n;
}

NamedMesh singleTriangle() {
    return buildNamed({0, 0, 0, 1, 0, 0, 0, 1, 0});
}

NamedMesh tetrahedron() {
    const Point3 p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<double> f;
    addFacet(&f, p[0], p[2], p[1]);
    addFacet(&f, p[0], p[1], p[3]);
    addFacet(&f, p[0], p[3], p[2]);
    addFacet(&f, p[1], p[2], p[3]);
    return buildNamed(f);
}

NamedMesh openStrip(int n) {
    std::vector<double> f;
    for (int i = 0; i < n; i++) {
        const double x0 = i, x1 = i + 1;
        addFacet(&f, {x0, 0, 0}, {x1, 0, 0}, {x0, 1, 0});
        addFacet(&f, {x1, 0, 0}, {x1, 1, 0}, {x0, 1, 0});
    }
    return buildNamed(f);
}

NamedMesh cube3() {
    return buildNamed(makeBox(0, 0, 0, 3, 3, 3, 3).corners);
}

NamedMesh fan(int k, double h) {
    std::vector<double> f;
    for (int i = 0; i < k; i++) addFacet(&f, {0, 0, h}, rim(i, k), rim(i + 1, k));
    return buildNamed(f);
}

NamedMesh bicone(int k) {
    std::vector<double> f;
    for (int i = 0; i < k; i++) addFacet(&f, {0, 0, 1}, rim(i, k), rim(i + 1, k));
    // The lower cone lists rim i + 1 before rim i, the reverse of the upper cone, so both halves
    // keep one orientation across the shared rim.
    for (int i = 0; i < k; i++) addFacet(&f, {0, 0, -1}, rim(i + 1, k), rim(i, k));
    return buildNamed(f);
}

int vertexAt(const MeshData& m, const Point3& p) {
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& x = m.vrtx.list[v];
        // A match needs exactly equal coordinates, and vertices whose flag is zero are passed
        // over.
        if (x.flag && x.x == p[0] && x.y == p[1] && x.z == p[2]) return v;
    }
    return -1;
}

Point3 positionOf(const MeshData& m, int v) {
    const MeshVrtx& x = m.vrtx.list[v];
    return {x.x, x.y, x.z};
}

int edgeJoining(const MeshData& m, int a, int b) {
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        // Either direction of the edge matches, and the lowest-numbered edge found is returned.
        if ((g.start == a && g.end == b) || (g.start == b && g.end == a)) return e;
    }
    return -1;
}
