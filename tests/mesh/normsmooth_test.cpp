// Vertex rings, the vertex-position filters, the smoothed loop normals and the smoothing of a
// working mesh.
#include "mesh/normsmooth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/mesh/smooth_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

using F3 = std::array<float, 3>;

// The buffer holds at least one slot. count starts at -1, and the result is cut to count, so it is
// empty when the call reports nothing.
std::vector<int> vrtxRing(const MeshData& m, int v, int nring, int maxcount, int* status) {
    std::vector<int> list(maxcount > 0 ? maxcount : 1, -1);
    int count = -1;
    *status = polyGetVrtxRing(m, v, nring, maxcount, &count, list.data());
    list.resize(count > 0 ? count : 0);
    return list;
}

// Dead vertices stay at the origin. Live ones are narrowed to float, the type the filters work in.
std::vector<F3> positions(const MeshData& m) {
    std::vector<F3> p(m.vrtx.num, F3{0, 0, 0});
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& x = m.vrtx.list[v];
        if (x.flag) p[v] = F3{float(x.x), float(x.y), float(x.z)};
    }
    return p;
}

// A ring count of 0, or a negative one, lists only the vertex itself.
TEST(VrtxRing, NoRingsListOnlyTheVertex) {
    const NamedMesh c = cube3();
    int status = -1;
    EXPECT_EQ(vrtxRing(c.mesh, 5, 0, 10, &status), std::vector<int>{5});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(vrtxRing(c.mesh, 0, -1, 10, &status), std::vector<int>{0});  // vertex 0 as any
}

// The reference set is every vertex within nring edges by edgeDistances. The ring must start at v,
// hold each such vertex once, and be ordered by distance.
TEST(VrtxRing, ListsTheVerticesWithinTheRingsOnce) {
    std::vector<NamedMesh> meshes;
    meshes.push_back(cube3());
    meshes.push_back(lattice(5, [](int, int) { return 0.0; }));
    for (const NamedMesh& mesh : meshes) {
        const NamedMesh* m = &mesh;
        ASSERT_EQ(m->status, 0);
        for (int v = 0; v < m->mesh.vrtx.num; v += 3) {
            const std::vector<int> dist = edgeDistances(m->mesh, v);
            for (int nring = 1; nring <= 4; nring++) {
                int status = -1;
                const std::vector<int> ring =
                    vrtxRing(m->mesh, v, nring, m->mesh.vrtx.num, &status);
                EXPECT_EQ(status, 0);
                ASSERT_FALSE(ring.empty());
                EXPECT_EQ(ring[0], v);
                std::set<int> want;
                for (int w = 0; w < m->mesh.vrtx.num; w++)
                    if (dist[w] >= 0 && dist[w] <= nring) want.insert(w);
                EXPECT_EQ(std::set<int>(ring.begin(), ring.end()), want);
                EXPECT_EQ(ring.size(), want.size());
                // Ring by ring: distances never decrease along the list.
                for (size_t i = 1; i < ring.size(); i++)
                    EXPECT_LE(dist[ring[i - 1]], dist[ring[i]]);
            }
        }
    }
}

// One slot short of the full 1-ring gives status 1 and an empty list, while exactly enough gives
// status 0.
TEST(VrtxRing, FullListAndBrokenRotation) {
    NamedMesh c = cube3();
    int status = -1;
    const std::vector<int> one = vrtxRing(c.mesh, 0, 1, 100, &status);
    ASSERT_GT(one.size(), 2u);
    EXPECT_TRUE(vrtxRing(c.mesh, 0, 1, static_cast<int>(one.size()) - 1, &status).empty());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(vrtxRing(c.mesh, 0, 1, static_cast<int>(one.size()), &status).size(), one.size());
    EXPECT_EQ(status, 0);
    // A neighbour whose edge is not incident to it breaks the second ring: the list is empty.
    const int w = one[1];
    int foreign = 0;
    while (c.mesh.edge.list[foreign].start == w || c.mesh.edge.list[foreign].end == w) foreign++;
    c.mesh.vrtx.list[w].edge = foreign;
    // The 1-ring still comes from the rotation about vertex 0, but the 2-ring needs w's rotation
    // and comes back empty with status 0.
    EXPECT_EQ(vrtxRing(c.mesh, 0, 1, 100, &status).size(), one.size());
    EXPECT_TRUE(vrtxRing(c.mesh, 0, 2, 100, &status).empty());
    EXPECT_EQ(status, 0);
}

// A 4 x 4 lattice in z = 0 whose centre vertex (2, 2) is lifted to height 1; its six neighbours
// and theirs are inner vertices.
struct Bump {
    NamedMesh m = lattice(4, [](int i, int j) { return i == 2 && j == 2 ? 1.0 : 0.0; });
    int top = latticeVertex(m.mesh, 2, 2);
    std::vector<int> nbrs{latticeVertex(m.mesh, 1, 2), latticeVertex(m.mesh, 3, 2),
                          latticeVertex(m.mesh, 2, 1), latticeVertex(m.mesh, 2, 3),
                          latticeVertex(m.mesh, 1, 1), latticeVertex(m.mesh, 3, 3)};
    // It shares two neighbours with the top, which the two-sweep test below relies on.
    int far = latticeVertex(m.mesh, 3, 1);  // not a neighbour
};

// One sweep moves each vertex by relax towards the mean of its neighbours. The top's neighbours
// all sit at 0, so it drops to 1 - relax. Each neighbour has the top among its six, a mean of 1/6,
// so it rises to relax / 6, and far stays at 0.
TEST(VertexFilter, RelaxationMovesTowardsTheNeighbourMean) {
    Bump b;
    ASSERT_EQ(b.m.status, 0);
    for (double relax : {0.0, 0.25, 1.0}) {
        SCOPED_TRACE(relax);
        std::vector<F3> pos = positions(b.m.mesh), out(pos.size(), F3{9, 9, 9});
        const std::vector<F3> start = pos;
        ASSERT_EQ(polySmoothNormIter(b.m.mesh, pos.data(), 1, relax, out.data()), 0);
        EXPECT_EQ(pos, out);
        if (relax == 0.0) {
            EXPECT_EQ(pos, start);
        }
        EXPECT_FLOAT_EQ(pos[b.top][2], float(1.0 - relax));
        EXPECT_EQ(pos[b.top][0], 2.0f);
        EXPECT_EQ(pos[b.top][1], 2.0f);
        for (int v : b.nbrs) EXPECT_FLOAT_EQ(pos[v][2], float(relax / 6.0));
        EXPECT_EQ(pos[b.far][2], 0.0f);
    }
    // Two sweeps: the second sees only the first sweep's positions.
    std::vector<F3> pos = positions(b.m.mesh), out(pos.size());
    // Sweep one puts the top at 0 and each of its six neighbours at 1/6.
    ASSERT_EQ(polyRelaxVrtxPos(b.m.mesh, pos.data(), 2, 1.0, out.data()), 0);
    EXPECT_FLOAT_EQ(pos[b.top][2], 1.0f / 6.0f);   // the mean of six neighbours at 1/6
    EXPECT_FLOAT_EQ(pos[b.far][2], 2.0f / 36.0f);  // two neighbours of the top at 1/6 each
}

TEST(VertexFilter, UmbrellaOfTheUmbrellaLowersTheBump) {
    Bump b;
    std::vector<F3> pos = positions(b.m.mesh), out(pos.size());
    ASSERT_EQ(polySmoothNormAverage(b.m.mesh, pos.data(), 1, out.data()), 0);
    // U(top) = -1, U(neighbour) = 1/6, U2(top) = 1/6 + 1, c = (6 * 1/6) / 6.
    EXPECT_FLOAT_EQ(pos[b.top][2], float(1.0 - (7.0 / 6.0) / 6.0));
    // The neighbours lie symmetrically about the top, so only its height changes.
    EXPECT_FLOAT_EQ(pos[b.top][0], 2.0f);
    EXPECT_FLOAT_EQ(pos[b.top][1], 2.0f);
    EXPECT_EQ(pos, out);
}

// Lattice edges have length 1. With sigma 2 the neighbours fall within reach and the top is pulled
// to 0. With 0.4, twice sigma is 0.8 and no neighbour counts; sigma 0 also leaves every position
// unchanged.
TEST(VertexFilter, GaussianFilterFlattensTheBumpWithinItsReach) {
    Bump b;
    struct Case {
        double sigma;
        bool moves;
    };
    for (const Case c : {Case{2.0, true}, Case{0.4, false}, Case{0.0, false}}) {
        SCOPED_TRACE(c.sigma);
        std::vector<F3> pos = positions(b.m.mesh), out(pos.size());
        const std::vector<F3> start = pos;
        ASSERT_EQ(polySmoothNormGauss(b.m.mesh, pos.data(), 1, 1, c.sigma, out.data()), 0);
        if (c.moves) {
            EXPECT_NEAR(pos[b.top][2], 0.0, 1e-6);
            EXPECT_NEAR(pos[b.top][0], 2.0, 1e-6);
        } else {
            EXPECT_EQ(pos, start);  // no neighbour within 2 sigma
        }
    }
}

TEST(VertexFilter, BilateralFilterKeepsSteps) {
    Bump b;
    struct Case {
        double sigmah;
        bool moves;
    };
    // Every height is -1: a narrow height width gives the neighbours no weight.
    for (const Case c : {Case{10.0, true}, Case{0.1, false}}) {
        SCOPED_TRACE(c.sigmah);
        std::vector<F3> pos = positions(b.m.mesh), out(pos.size());
        ASSERT_EQ(polySmoothNormBilateral(b.m.mesh, pos.data(), 1, 1, 2.0, c.sigmah, out.data()),
                  0);
        if (c.moves) {
            EXPECT_NEAR(pos[b.top][2], 0.0, 1e-6);
        } else {
            EXPECT_EQ(pos[b.top][2], 1.0f);
        }
    }
}

// Each filter runs three sweeps, and none may lift a flat grid out of z = 0.
TEST(VertexFilter, EveryFilterKeepsAFlatGridFlat) {
    const NamedMesh m = lattice(5, [](int, int) { return 0.0; });
    for (int f = 0; f < 4; f++) {
        SCOPED_TRACE(f);
        std::vector<F3> pos = positions(m.mesh), out(pos.size());
        if (f == 0) polySmoothNormIter(m.mesh, pos.data(), 3, 0.5, out.data());
        if (f == 1) polySmoothNormAverage(m.mesh, pos.data(), 3, out.data());
        if (f == 2) polySmoothNormGauss(m.mesh, pos.data(), 3, 2, 1.5, out.data());
        if (f == 3) polySmoothNormBilateral(m.mesh, pos.data(), 3, 2, 1.5, 0.5, out.data());
        for (const F3& p : pos) EXPECT_NEAR(p[2], 0.0, 1e-6);
    }
}

// With zero sweeps both arrays end up equal to the original positions, including out, which was
// filled with 7.
TEST(VertexFilter, NoSweepCopiesThePositions) {
    const Bump b;
    std::vector<F3> pos = positions(b.m.mesh), out(pos.size(), F3{7, 7, 7});
    polySmoothNormGauss(b.m.mesh, pos.data(), 0, 2, 1.0, out.data());
    EXPECT_EQ(out, positions(b.m.mesh));
    EXPECT_EQ(pos, out);
}

TEST(SmoothNormVec, FlatGridGivesThePlaneNormal) {
    const NamedMesh m = lattice(4, [](int, int) { return 0.0; });
    // Methods 2 to 5 are all accepted. Loop 0 gets a zero normal, and every other loop a unit
    // normal along z.
    for (int method = 2; method <= 5; method++) {
        SCOPED_TRACE(method);
        SmoothParam sp{};
        sp.init_smoothing = method;
        sp.numloop = 2;
        sp.neigh = 2;
        sp.relax = 0.3;
        sp.frad = 1.0;
        sp.grad = 0.5;
        std::vector<F3> vpos(m.mesh.vrtx.num), lnorm(m.mesh.loop.num, F3{5, 5, 5});
        ASSERT_EQ(polySmoothNormVec(m.mesh, sp, vpos.data(), lnorm.data()), 0);
        EXPECT_EQ(lnorm[0], (F3{0, 0, 0}));
        for (int l = 1; l < m.mesh.loop.num; l++) {
            // fabs is used because the sign of the normal is not checked.
            EXPECT_NEAR(std::fabs(lnorm[l][2]), 1.0, 1e-6);
            EXPECT_NEAR(lnorm[l][0], 0.0, 1e-6);
        }
        for (const F3& p : vpos) EXPECT_NEAR(p[2], 0.0, 1e-6);
    }
}

TEST(SmoothNormVec, SphereNormalsAreRadialUpToSense) {
    const NamedMesh m = buildNamed(makeSphere(1.0, 10, 20).corners);
    ASSERT_EQ(m.status, 0);
    SmoothParam sp{};
    sp.init_smoothing = 2;
    // numloop 0 means no sweep, so the working positions equal the mesh's.
    sp.numloop = 0;
    sp.neigh = 1;
    std::vector<F3> vpos(m.mesh.vrtx.num), lnorm(m.mesh.loop.num);
    ASSERT_EQ(polySmoothNormVec(m.mesh, sp, vpos.data(), lnorm.data()), 0);
    EXPECT_EQ(vpos, positions(m.mesh));  // no sweep
    for (int f = 0; f + 1 < m.mesh.loop.num; f++) {
        double c[3] = {0, 0, 0};
        // The centroid of facet f comes from its nine coordinates, and facet f is loop f + 1.
        for (int k = 0; k < 9; k++) c[k % 3] += m.facets[9 * f + k] / 3.0;
        const double r = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const F3& n = lnorm[f + 1];
        // The normal must lie within about 25 degrees of the radial direction, pointing either
        // way.
        EXPECT_GT(std::fabs(n[0] * c[0] + n[1] * c[1] + n[2] * c[2]) / r, 0.9) << "loop " << f + 1;
    }
}

TEST(SmoothNormVec, RejectsUnknownMethodsWithoutTouchingTheOutputs) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    const NamedMesh m = fan(6);
    // Methods 0, 1 and 6 are outside the accepted 2 to 5. Status 1 must leave both output arrays
    // as they were filled.
    for (int method : {0, 1, 6}) {
        SmoothParam sp{};
        sp.init_smoothing = method;
        std::vector<F3> vpos(m.mesh.vrtx.num, F3{3, 3, 3}), lnorm(m.mesh.loop.num, F3{4, 4, 4});
        EXPECT_EQ(polySmoothNormVec(m.mesh, sp, vpos.data(), lnorm.data()), 1);
        EXPECT_EQ(vpos, std::vector<F3>(m.mesh.vrtx.num, F3{3, 3, 3}));
        EXPECT_EQ(lnorm, std::vector<F3>(m.mesh.loop.num, F3{4, 4, 4}));
    }
    // The log is read after traceReset and must hold the error line naming the call and status 1.
    traceReset();
    EXPECT_NE(readFile(dir.file("run.log"))
                  .find("***********Error occured  polySmoothNormVec           1\n"),
              std::string::npos);
}

TEST(SmoothPolygon, MovesTheVerticesInUseByType) {
    struct Case {
        int type;
        double topZ;  // expected height of the bump after one sweep
    };
    for (const Case c :
         {Case{1, 0.5}, Case{2, 0.5}, Case{3, 1.0 - 7.0 / 36.0}, Case{4, 1.0}, Case{5, 1.0}}) {
        SCOPED_TRACE(c.type);
        Bump b;
        const int corner = latticeVertex(b.m.mesh, 0, 4);  // far from the top
        MeshVrtx& dead = b.m.mesh.vrtx.list[corner];
        // Corner (0, 4) is far from the bump, so its z of 0.1 could only change if dead vertices
        // were moved.
        dead.flag = 0;  // a dead vertex is never moved
        dead.z = 0.1;
        ASSERT_EQ(poly2SmoothPolygon(&b.m.mesh, c.type, 1, 0.5), 0);
        // The expected height goes through float, since the working positions are floats.
        EXPECT_DOUBLE_EQ(b.m.mesh.vrtx.list[b.top].z, double(float(c.topZ)));
        EXPECT_EQ(b.m.mesh.vrtx.list[corner].z, 0.1);
    }
}

TEST(SmoothPolygon, RejectsUnknownTypesAndLeavesTheMesh) {
    // Types 0, 6 and -1 must give status 1 and leave every position as it was.
    for (int type : {0, 6, -1}) {
        Bump b;
        const std::vector<F3> start = positions(b.m.mesh);
        EXPECT_EQ(poly2SmoothPolygon(&b.m.mesh, type, 3, 0.5), 1);
        EXPECT_EQ(positions(b.m.mesh), start);
    }
}

}  // namespace
