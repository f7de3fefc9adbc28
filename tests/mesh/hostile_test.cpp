// The mesh stages under hostile settings and geometry: each case is the reproducer of a
// failure that once passed as success, crashed or hung (the sanitizer build aborts on undefined
// behaviour, so running a case at all is part of its check).

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "mesh/collapse.h"
#include "mesh/compact.h"
#include "mesh/generator.h"
#include "mesh/simplify.h"
#include "mesh/vrtxsmooth.h"
#include "runtime/params.h"
#include "tests/mesh/collapse_fixtures.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"

namespace {

struct Params {
    SysParam sys{};
    SegParam seg{};
    SuperParam super{};
};

// The default records of syslevel 8 and the given model type.
Params defaults(int modeltype = 0) {
    Params p;
    GenParam gen{};
    GenShapeParam genshape{};
    SmoothParam smooth{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
    zmainSetDefaultParam(8, modeltype, 0, 0, &p.sys, &gen, &genshape, &p.seg, &smooth, &p.super,
                         &sub, &prop, &out);
    return p;
}

int generate(const Params& p, std::vector<double> facets, MeshData* mesh) {
    *mesh = MeshData{};
    return superMainMeshGenerator(static_cast<int>(facets.size() / 9), facets.data(), p.sys, p.seg,
                                  p.super, mesh);
}

int generateSingle(const Params& p, const std::vector<double>& facets, MeshData* mesh) {
    std::vector<float> f(facets.begin(), facets.end());
    *mesh = MeshData{};
    return superMainMeshGeneratorS(static_cast<int>(f.size() / 9), f.data(), p.sys, p.seg, p.super,
                                   mesh);
}

bool allFinite(const MeshData& m) {
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& x = m.vrtx.list[v];
        if (x.flag != 0 && !(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z)))
            return false;
    }
    return true;
}

// Two boxes of side 3, 2 x 2 squares per face, that touch at the corner (3, 3, 3) only.
std::vector<double> cubesTouchingAtACorner() {
    Soup s = makeBox(0, 0, 0, 3, 3, 3, 2);
    appendSoup(&s, makeBox(3, 3, 3, 6, 6, 6, 2));
    return s.corners;
}

// Whether every live vertex's edge is a live edge that ends at it.
bool everyVertexTouchesItsEdge(const MeshData& m) {
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& x = m.vrtx.list[v];
        if (x.flag == 0) continue;
        if (x.edge < 0 || x.edge >= m.edge.num || m.edge.list[x.edge].flag == 0) return false;
        if (m.edge.list[x.edge].start != v && m.edge.list[x.edge].end != v) return false;
    }
    return true;
}

}  // namespace

// A rate far above 1 once overflowed the int target edge count; now the target is clamped to the
// live edges, so no collapse is made, as with rate 1.
TEST(HostileMesh, SimplificationRateFarAboveOneKeepsEveryEdge) {
    const std::vector<double> box = makeBox(0, 0, 0, 1, 2, 3, 4).corners;
    Params p = defaults();
    p.super.initoptmzflg = 1;
    MeshData plain;
    ASSERT_EQ(generate(p, box, &plain), 0);
    for (double rate : {3e6, 1e10, 1e300}) {
        SCOPED_TRACE(rate);
        p.super.initopt2rate = rate;
        p.super.initopt1rate = rate;
        MeshData m;
        ASSERT_EQ(generate(p, box, &m), 0);
        EXPECT_EQ(mesh3CheckMeshData(m), 0);
        EXPECT_TRUE(sameMesh(m, plain));
        mesh3FreMeshData(&m);
        ASSERT_EQ(generateSingle(p, box, &m), 0);
        EXPECT_EQ(mesh3CheckMeshData(m), 0);
        mesh3FreMeshData(&m);
    }
    // Below 0 (or NaN) the target is no edge at all: the passes collapse what they may and the
    // mesh stays sound.
    for (double rate : {-1e300, -1.0, std::nan("")}) {
        SCOPED_TRACE(rate);
        MeshData m;
        p.super.initopt1rate = 1.0;
        p.super.initopt2rate = rate;
        ASSERT_EQ(generate(p, box, &m), 0);
        EXPECT_EQ(mesh3CheckMeshData(m), 0);
        EXPECT_EQ(checkMesh(m), "");
        EXPECT_LT(countLive(m).edges, countLive(plain).edges);
        mesh3FreMeshData(&m);
    }
    mesh3FreMeshData(&plain);
}

// Coordinates the single-precision stages cannot hold are refused before any of them runs, in
// both modes of the smoothing and with every method; so is a scale that pushes them there.
TEST(HostileMesh, CoordinatesBeyondTheSinglePrecisionRangeAreRefused) {
    const std::vector<double> facet = {0, 0, 0, 1, 0, -1e100, 0, 1, 0};
    for (int modeltype : {0, 10}) {
        for (int method = 1; method <= 4; method++) {
            SCOPED_TRACE(testing::Message() << "modeltype " << modeltype << " method " << method);
            Params p = defaults(modeltype);
            p.super.initsmoothflg = 1;
            p.super.initsmoother.method = method;
            MeshData m;
            EXPECT_EQ(generate(p, facet, &m), kMeshOutOfRange);
            mesh3FreMeshData(&m);
        }
    }
    Params p = defaults();
    p.super.scaling = 1;
    p.super.scale = 1e308;
    MeshData m;
    EXPECT_EQ(generate(p, makeBox(0, 0, 0, 1, 1, 1).corners, &m), kMeshOutOfRange);
    mesh3FreMeshData(&m);
    // Up to 1e30 the mesh is taken.
    p.super.scale = 1e29;
    EXPECT_EQ(generate(p, makeBox(0, 0, 0, 1, 1, 1).corners, &m), 0);
    EXPECT_TRUE(allFinite(m));
    mesh3FreMeshData(&m);
}

// A step factor that makes the smoothing run away leaves no vertex that is not finite: the
// generator refuses the result.
TEST(HostileMesh, NoVertexThatIsNotFiniteLeavesTheGenerator) {
    for (int modeltype : {0, 10}) {
        SCOPED_TRACE(modeltype);
        Params p = defaults(modeltype);
        p.super.initsmoothflg = 1;
        p.super.initsmoother.relaxval = 1e300;
        p.super.initsmoother.dampflg = 0;
        MeshData m;
        const int status = generate(p, makeBox(0, 0, 0, 3, 3, 3, 3).corners, &m);
        EXPECT_TRUE(status == kMeshNotFinite || (status == 0 && allFinite(m))) << status;
        mesh3FreMeshData(&m);
    }
}

// A stray facet far away makes the mean edge length, and so the search radius of the feature-
// aware smoothing, span the whole cube: the search stays quick (it once took minutes).
TEST(HostileMesh, SearchRadiusSpanningTheMeshStaysQuick) {
    Soup s = makeBox(0, 0, 0, 3, 3, 3, 20);
    const std::vector<double> stray = {100, 100, 100, 1e5, 100, 100, 100, 1e5, 100};
    s.corners.insert(s.corners.end(), stray.begin(), stray.end());
    ASSERT_EQ(s.facetCount(), 4801);
    Params p = defaults();
    p.super.initsmoothflg = 1;
    ASSERT_NE(p.sys.character, 0);  // the feature-aware mode searches
    MeshData m;
    ASSERT_EQ(generate(p, s.corners, &m), 0);
    EXPECT_TRUE(allFinite(m));
    EXPECT_EQ(mesh3CheckMeshData(m), 0);
    mesh3FreMeshData(&m);
}

// The near-vertex search gives what a plain walk over the edge table gives: the vertices within
// the radius of v that a path of such vertices joins to v.
TEST(HostileMesh, NearVertexSearchMatchesAPlainWalk) {
    NamedMesh cube = cube3();
    const MeshData& m = cube.mesh;
    const int nv = m.vrtx.num;
    std::vector<std::vector<int>> nbrs(nv);
    for (int e = 0; e < m.edge.num; e++) {
        if (m.edge.list[e].flag == 0) continue;
        nbrs[m.edge.list[e].start].push_back(m.edge.list[e].end);
        nbrs[m.edge.list[e].end].push_back(m.edge.list[e].start);
    }
    auto dist = [&](int a, int b) {
        const Point3 p = positionOf(m, a), q = positionOf(m, b);
        return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                         (p[2] - q[2]) * (p[2] - q[2]));
    };
    auto reach = [&](int v, double radius) {
        std::set<int> seen = {v};
        std::vector<int> todo = {v};
        while (!todo.empty()) {
            const int u = todo.back();
            todo.pop_back();
            for (int w : nbrs[u])
                if (dist(w, v) <= radius && seen.insert(w).second) todo.push_back(w);
        }
        return seen;
    };
    // Fixed: the vertices on the cube's edges (two coordinates at 0 or 3).
    std::vector<unsigned char> fixed(nv, 0), free(nv, 0), near(nv, 9);
    std::vector<double> nearness(nv, 9.0);
    for (int v = 0; v < nv; v++) {
        const Point3 p = positionOf(m, v);
        int onFace = 0;
        for (double c : p) onFace += (c == 0.0 || c == 3.0) ? 1 : 0;
        fixed[v] = onFace >= 2 ? 1 : 0;
        free[v] = 1 - fixed[v];
    }
    for (double radius : {1.0, 1.5, 2.5, 100.0}) {
        SCOPED_TRACE(radius);
        for (int v = 0; v < nv; v++) {
            std::vector<int> list(nv);
            int count = 0;
            ASSERT_EQ(polyCalcNearBoundDist(m, v, radius, nv, &count, list.data()), 0);
            EXPECT_EQ(list[0], v);
            EXPECT_EQ(std::set<int>(list.begin(), list.begin() + count), reach(v, radius));
        }
        ASSERT_EQ(polySmoothInnerNearBound(m, free.data(), fixed.data(), radius, near.data(),
                                           nearness.data()),
                  0);
        for (int v = 0; v < nv; v++) {
            double nearest = -1.0;
            if (free[v])
                for (int w : reach(v, radius))
                    if (fixed[w] && (nearest < 0 || dist(v, w) < nearest)) nearest = dist(v, w);
            const double t = nearest / radius;
            EXPECT_EQ(near[v], nearest >= 0 ? 1 : 0) << v;
            if (nearest >= 0) {
                EXPECT_NEAR(nearness[v], 1.0 - 3.0 * t * t + 2.0 * t * t * t, 1e-15);
            }
        }
    }
    // A zero radius holds no neighbour, and no vertex is near a fixed one.
    std::vector<int> list(nv);
    int count = -1;
    ASSERT_EQ(polyCalcNearBoundDist(m, 5, 0.0, nv, &count, list.data()), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0], 5);
    ASSERT_EQ(
        polySmoothInnerNearBound(m, free.data(), fixed.data(), 0.0, near.data(), nearness.data()),
        0);
    for (int v = 0; v < nv; v++) EXPECT_EQ(near[v], 0);
}

// An edge collapse at a vertex shared by two separate fans would move one fan only: it is
// refused, and the check finds a vertex left behind by its edges.
TEST(HostileMesh, CollapseRefusesAVertexSharedBySeparateFans) {
    NamedMesh two = buildNamed(cubesTouchingAtACorner());
    ASSERT_EQ(two.status, 0);
    MeshData& m = two.mesh;
    const int corner = vertexAt(m, {3, 3, 3});
    ASSERT_GE(corner, 0);
    CollapseWork work;
    mesh3AlcCollapseWork(&work);
    int tried = 0;
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& ed = m.edge.list[e];
        if (ed.flag == 0 || (ed.start != corner && ed.end != corner)) continue;
        const Point3 a = positionOf(m, ed.start), b = positionOf(m, ed.end);
        const double P[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
        int done = -1, nspoke = 0, loopmap[4];
        std::vector<int> spokes(kCollapseListSize);
        mesh3CollapseEdge(&m, e, 1e9, 0.0006092, P, &done, &nspoke, spokes.data(), loopmap, &work);
        EXPECT_EQ(done, 0) << e;
        tried++;
    }
    EXPECT_GT(tried, 0);
    EXPECT_EQ(mesh3CheckMeshData(m), 0);

    // The check finds a live vertex whose edge does not end at it.
    MeshData broken;
    ASSERT_EQ(mesh3CopyMeshData(m, &broken), 0);
    for (int e = 0; e < broken.edge.num; e++) {
        const MeshEdge& ed = broken.edge.list[e];
        if (ed.start != corner && ed.end != corner) {
            broken.vrtx.list[corner].edge = e;
            break;
        }
    }
    EXPECT_EQ(mesh3CheckMeshData(broken), 14);
    mesh3FreMeshData(&broken);
}

// The reproducers through the generator: the simplification of the touching cubes, and the
// refinement of two facets where one corner lies on the other's edge.
TEST(HostileMesh, GeneratorKeepsSharedVerticesSound) {
    Params p = defaults(10);
    p.super.initoptmzflg = 1;
    p.super.initopt1rate = 0.5;
    p.super.initopt2rate = 0.5;
    MeshData m;
    ASSERT_EQ(generate(p, cubesTouchingAtACorner(), &m), 0);
    EXPECT_EQ(mesh3CheckMeshData(m), 0);
    EXPECT_TRUE(everyVertexTouchesItsEdge(m));
    EXPECT_LT(countLive(m).edges, 288);  // collapses were made elsewhere
    mesh3FreMeshData(&m);

    const std::vector<double> tJoint = {0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 0, 0, 2, -1, 0, 2, 0, 0};
    for (int dense : {4, 16, 17}) {
        SCOPED_TRACE(dense);
        Params q = defaults();
        q.super.denselevel = dense;
        q.super.initoptmzflg = 1;
        q.super.initopt1rate = 0.5;
        q.super.initopt2rate = 0.5;
        ASSERT_EQ(generate(q, tJoint, &m), 0);
        EXPECT_EQ(mesh3CheckMeshData(m), 0);
        EXPECT_TRUE(everyVertexTouchesItsEdge(m));
        mesh3FreMeshData(&m);
    }
}
