// Vertex smoothing in its two modes, the near-fixed weights, and the sixteen kernels.
#include "mesh/vrtxsmooth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/normsmooth.h"
#include "mesh/polyprop.h"
#include "mesh/smoothkernel.h"
#include "mesh/star.h"
#include "runtime/trace.h"
#include "tests/mesh/smooth_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

using F3 = std::array<float, 3>;

// Packs the arguments into a Smoother. The neighbourhood parameters neigh, frad and grad default
// to 2, 0.3 and 0.3.
Smoother settings(int method, int dampflg, int numloop, double relaxval, double smoothtol,
                  int neigh = 2, double frad = 0.3, double grad = 0.3) {
    Smoother s;
    s.method = method;
    s.relaxval = relaxval;
    s.numloop = numloop;
    s.neigh = neigh;
    s.frad = frad;
    s.grad = grad;
    s.dampflg = dampflg;
    s.smoothtol = smoothtol;
    return s;
}

// A fixed pseudo-random value in [-1, 1] for vertex v and coordinate c.
double noise(int v, int c) {
    // A multiplicative hash; unsigned arithmetic wraps modulo 2^32, so the value is fixed across
    // runs. (h >> 8) % 20001 lies in 0..20000, which maps onto -1..1 in steps of 1e-4. For
    // example, v = 0 and c = 0 give h = 0 and so -1.0.
    const unsigned h = static_cast<unsigned>(v) * 2654435761u + static_cast<unsigned>(c) * 40503u;
    return static_cast<double>((h >> 8) % 20001u) / 10000.0 - 1.0;
}

// A unit sphere whose vertices are pushed radially by up to amp.
NamedMesh noisySphere(double amp) {
    NamedMesh s = buildNamed(makeSphere(1.0, 24, 48).corners);
    for (int v = 0; v < s.mesh.vrtx.num; v++) {
        MeshVrtx& x = s.mesh.vrtx.list[v];
        // Scaling all three coordinates by f scales the radius by f. A point on the unit sphere
        // therefore moves radially by at most amp.
        const double f = 1.0 + amp * noise(v, 0);
        x.x *= f;
        x.y *= f;
        x.z *= f;
    }
    return s;
}

// Mean of |radius - 1| over live vertices (flag nonzero): how far the mesh lies from the unit
// sphere.
double meanSphereError(const MeshData& m) {
    double sum = 0.0;
    int n = 0;
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& x = m.vrtx.list[v];
        if (!x.flag) continue;
        sum += std::fabs(std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z) - 1.0);
        n++;
    }
    return sum / n;
}

std::vector<Point3> positions(const MeshData& m) {
    std::vector<Point3> p;
    // Dead vertices are included too, so the result can be indexed by vertex number and compared
    // whole.
    for (int v = 0; v < m.vrtx.num; v++) p.push_back(positionOf(m, v));
    return p;
}

bool allFinite(const MeshData& m) {
    for (const Point3& p : positions(m))
        for (double c : p)
            if (!std::isfinite(c)) return false;
    return true;
}

// The value of the first log line with the given label, or NaN when there is none.
double loggedValue(const std::string& log, const std::string& label) {
    const size_t at = log.find("<" + label + ">");
    if (at == std::string::npos) return std::nan("");
    double value = std::nan("");
    // The offset label.size() + 2 skips the label and its two brackets; %lf then skips any blanks.
    // For example, "<errlen=> 0.25" reads 0.25. If nothing parses, value stays NaN.
    std::sscanf(log.c_str() + at + label.size() + 2, "%lf", &value);
    return value;
}

struct Mode {
    int charflg, method, dampflg;
};

TEST(VrtxSmooth, NoisySphereMovesTowardsTheSurface) {
    // All sixteen combinations: charflg 0 or 1, methods 1 to 4, damped or not.
    for (const Mode c :
         {Mode{0, 1, 0}, Mode{0, 1, 1}, Mode{0, 2, 0}, Mode{0, 2, 1}, Mode{0, 3, 0}, Mode{0, 3, 1},
          Mode{0, 4, 0}, Mode{0, 4, 1}, Mode{1, 1, 0}, Mode{1, 1, 1}, Mode{1, 2, 0}, Mode{1, 2, 1},
          Mode{1, 3, 0}, Mode{1, 3, 1}, Mode{1, 4, 0}, Mode{1, 4, 1}}) {
        SCOPED_TRACE(testing::Message() << "charflg " << c.charflg << " method " << c.method
                                        << " dampflg " << c.dampflg);
        NamedMesh s = noisySphere(0.05);
        ASSERT_EQ(s.status, 0);
        const double before = meanSphereError(s.mesh);
        // Two iterations, relaxation 0.5, tolerance 0.2, neigh 1, and both radii 0.15.
        const Smoother sm = settings(c.method, c.dampflg, 2, 0.5, 0.2, 1, 0.15, 0.15);
        // Noise this strong makes creases at 30 degrees; at 80 the sphere has none.
        ASSERT_EQ(mesh3SmoothPolygon(c.charflg, 80.0, sm, &s.mesh), 0);
        const double after = meanSphereError(s.mesh);
        // The smoothed mesh must cut the mean radial error by more than a fifth.
        EXPECT_LT(after, 0.8 * before) << before << " -> " << after;
    }
}

// The vertices of a box on its twelve edges: at least two coordinates on a face plane.
bool onBoxEdge(const MeshVrtx& x) {
    int n = 0;
    for (double c : {x.x, x.y, x.z}) n += (c == 0.0 || c == 2.0) ? 1 : 0;
    return n >= 2;
}

TEST(VrtxSmooth, FeatureAwareModeHoldsTheSharpEdgesOfACube) {
    for (int method = 1; method <= 4; method++) {
        for (int dampflg = 0; dampflg <= 1; dampflg++) {
            SCOPED_TRACE(testing::Message() << "method " << method << " dampflg " << dampflg);
            NamedMesh b = buildNamed(makeBox(0, 0, 0, 2, 2, 2, 6).corners);
            ASSERT_EQ(b.status, 0);
            // Noise on the inner vertices of the faces only.
            for (int v = 0; v < b.mesh.vrtx.num; v++) {
                MeshVrtx& x = b.mesh.vrtx.list[v];
                if (onBoxEdge(x)) continue;
                x.x += 0.02 * noise(v, 0);
                x.y += 0.02 * noise(v, 1);
                x.z += 0.02 * noise(v, 2);
            }
            const std::vector<Point3> start = positions(b.mesh);
            const Smoother sm = settings(method, dampflg, 5, 0.5, 1.0, 2, 0.4, 0.4);
            // Feature-aware mode with a 30 degree crease angle; the test expects the box's edges
            // to be held fixed.
            ASSERT_EQ(mesh3SmoothPolygon(1, 30.0, sm, &b.mesh), 0);
            int moved = 0;
            for (int v = 0; v < b.mesh.vrtx.num; v++) {
                const MeshVrtx& x = b.mesh.vrtx.list[v];
                if (onBoxEdge(x)) {
                    // Held vertices must keep their exact double positions, not just stay near
                    // them.
                    EXPECT_EQ(positionOf(b.mesh, v), start[v]) << "edge vertex " << v;
                } else if (positionOf(b.mesh, v) != start[v]) {
                    moved++;
                }
            }
            // Checks that the face interiors really did move, so the held edges are not the result
            // of doing nothing.
            EXPECT_GT(moved, 0);
            EXPECT_TRUE(allFinite(b.mesh));
        }
    }
}

TEST(VrtxSmooth, PlaneStaysPlanar) {
    for (int charflg = 0; charflg <= 1; charflg++) {
        for (int method = 1; method <= 4; method++) {
            for (int dampflg = 0; dampflg <= 1; dampflg++) {
                SCOPED_TRACE(testing::Message() << charflg << " " << method << " " << dampflg);
                // A flat lattice at height 3 whose vertices get noise in x and y only. The test
                // expects z to stay exactly 3.0 in every mode.
                NamedMesh p = lattice(8, [](int, int) { return 3.0; });
                for (int v = 0; v < p.mesh.vrtx.num; v++) {
                    p.mesh.vrtx.list[v].x += 0.2 * noise(v, 0);
                    p.mesh.vrtx.list[v].y += 0.2 * noise(v, 1);
                }
                const Smoother sm = settings(method, dampflg, 4, 0.4, 1.0, 2, 1.0, 1.0);
                ASSERT_EQ(mesh3SmoothPolygon(charflg, 30.0, sm, &p.mesh), 0);
                for (int v = 0; v < p.mesh.vrtx.num; v++)
                    EXPECT_EQ(p.mesh.vrtx.list[v].z, 3.0) << v;
                EXPECT_TRUE(allFinite(p.mesh));
            }
        }
    }
}

TEST(VrtxSmooth, NewPolygonLeavesTheInputAndMatchesInPlaceSmoothing) {
    NamedMesh s = noisySphere(0.03);
    const std::vector<Point3> start = positions(s.mesh);
    const Smoother sm = settings(1, 1, 3, 0.5, 0.2);
    MeshData out;
    // The new-mesh form writes only to out; the input's positions must be bit-for-bit unchanged.
    ASSERT_EQ(mesh3SmoothNewPolygon(s.mesh, 1, 30.0, sm, &out), 0);
    EXPECT_EQ(positions(s.mesh), start);
    ASSERT_EQ(mesh3SmoothPolygon(1, 30.0, sm, &s.mesh), 0);
    // Running the same settings in place must give identical positions and the same edge count.
    EXPECT_EQ(positions(out), positions(s.mesh));
    EXPECT_EQ(out.edge.num, s.mesh.edge.num);
    mesh3FreMeshData(&out);
}

// Runs mesh3SmoothPolygon with its trace switched on and returns the log.
std::string smoothLogged(int charflg, const Smoother& sm, MeshData* mesh, int* status) {
    TempDir dir;
    // The trace is reset before the run and again after it, so no trace state leaks into the run
    // or into later tests. The log file lives in a temporary directory.
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(28201);
    *status = mesh3SmoothPolygon(charflg, 30.0, sm, mesh);
    traceReset();
    return readFile(dir.file("run.log"));
}

TEST(VrtxSmooth, GeneralModeWithoutIterationsRoundsEveryVertexToSinglePrecision) {
    // Large coordinates make the rounding visible in the log's eight decimals.
    NamedMesh s = buildNamed(makeSphere(1000.0, 6, 12).corners);
    // At a radius of 1000, single-precision spacing is about 6e-5, so this offset cannot survive a
    // float round trip.
    for (int v = 0; v < s.mesh.vrtx.num; v++) s.mesh.vrtx.list[v].x += 0.1234567891234;
    const int dead = 3;
    // One dead vertex, which is expected to keep its double position.
    s.mesh.vrtx.list[dead].flag = 0;
    const std::vector<Point3> start = positions(s.mesh);
    double sum = 0.0;
    int n = 0;
    for (int v = 0; v < s.mesh.vrtx.num; v++) {
        if (v == dead) continue;
        double d2 = 0.0;
        for (int c = 0; c < 3; c++) {
            // Each live vertex's expected displacement is the distance to its float-rounded
            // position; sum / n is the mean of these.
            const double r = static_cast<double>(static_cast<float>(start[v][c]));
            d2 += (r - start[v][c]) * (r - start[v][c]);
        }
        sum += std::sqrt(d2);
        n++;
    }
    // Method 1 runs with numloop 0, and methods 0 and 5 are the no-kernel cases. All three are
    // expected to do nothing but the rounding.
    for (const int method : {1, 0, 5}) {  // no iteration, or no kernel at all
        SCOPED_TRACE(method);
        MeshData m;
        ASSERT_EQ(mesh3CopyMeshData(s.mesh, &m), 0);
        int status = -1;
        const std::string log = smoothLogged(0, settings(method, 0, 0, 0.5, 0.1), &m, &status);
        ASSERT_EQ(status, 0);
        for (int v = 0; v < m.vrtx.num; v++) {
            for (int c = 0; c < 3; c++) {
                const double expect =
                    v == dead ? start[v][c] : static_cast<double>(static_cast<float>(start[v][c]));
                EXPECT_EQ(positionOf(m, v)[c], expect);
            }
        }
        // Guards the next check: the rounding must be large enough for errlen to show it.
        EXPECT_GT(sum / n, 1e-6);
        EXPECT_NEAR(loggedValue(log, "errlen="), sum / n, 1e-8);
        EXPECT_NE(log.find("<numvx=>"), std::string::npos);
        EXPECT_NE(log.find("<smoothtol=>"), std::string::npos);
        mesh3FreMeshData(&m);
    }
}

TEST(VrtxSmooth, FeatureAwareModeWithoutKernelOrIterationsMovesNothing) {
    // Method 1 runs with no iterations. The other three run with numloop 3 and are still expected
    // not to move anything.
    for (const Mode c : {Mode{1, 1, 0}, Mode{1, 0, 0}, Mode{1, 5, 1}, Mode{1, 2, 2}}) {
        SCOPED_TRACE(c.method);
        NamedMesh s = noisySphere(0.03);
        const int numloop = c.method == 1 ? 0 : 3;
        const std::vector<Point3> start = positions(s.mesh);
        int status = -1;
        const std::string log =
            smoothLogged(1, settings(c.method, c.dampflg, numloop, 0.5, 0.1), &s.mesh, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(positions(s.mesh), start);
        // Over no moved vertex the mean displacement is logged as 0.
        EXPECT_EQ(loggedValue(log, "errlen="), 0.0);
        EXPECT_EQ(loggedValue(log, "errmax="), 0.0);

        PointSet ps;
        ASSERT_EQ(srfitAlcPointSet(s.mesh.vrtx.num, &ps), 0);
        // No sharp edges, so the kernel sees the whole mesh as free.
        std::vector<unsigned char> sharp(s.mesh.edge.num, 0);
        ASSERT_EQ(mesh3SmoothGlobalPolygon(s.mesh, sharp.data(),
                                           settings(c.method, c.dampflg, numloop, 0.5, 0.1), &ps),
                  0);
        // Not one vertex may be flagged by the point set.
        for (uint8_t f : ps.flag) EXPECT_EQ(f, 0);
        srfitFrePointSet(&ps);
    }
}

TEST(VrtxSmooth, NearnessFallsFromTheFixedVertexToTheRadius) {
    // A flat lattice whose column i = 0 is fixed; radius 2.
    NamedMesh p = lattice(4, [](int, int) { return 0.0; });
    const MeshData& m = p.mesh;
    const int nv = m.vrtx.num;
    // near and nearness start at 9, so an entry the call never writes would show up.
    std::vector<unsigned char> fixed(nv, 0), free(nv, 0), near(nv, 9);
    std::vector<double> nearness(nv, 9.0);
    for (int v = 0; v < nv; v++) {
        // The column at x = 0 is fixed; every other vertex is free.
        fixed[v] = m.vrtx.list[v].x == 0.0 ? 1 : 0;
        free[v] = fixed[v] ? 0 : 1;
    }
    ASSERT_EQ(
        polySmoothInnerNearBound(m, free.data(), fixed.data(), 2.0, near.data(), nearness.data()),
        0);
    struct Case {
        int i, j;
        int near;
        double nearness;  // g of the nearest fixed vertex: t = d / 2
    };
    // Lattice spacing is 1, so (1, 2) is 1 from the fixed vertex (0, 2), giving t = 1 / 2 = 0.5.
    // (2, 2) sits exactly at the radius 2, and (3, 2) is 3 away, beyond it.
    for (const Case c : {Case{0, 2, 0, 0.0},                      // fixed
                         Case{1, 2, 1, 0.5},                      // t = 0.5
                         Case{1, 0, 1, 0.5}, Case{2, 2, 1, 0.0},  // at the radius: weight 1
                         Case{3, 2, 0, 0.0}}) {                   // beyond the radius
        SCOPED_TRACE(testing::Message() << c.i << "," << c.j);
        const int v = latticeVertex(m, c.i, c.j);
        EXPECT_EQ(near[v], c.near);
        EXPECT_NEAR(nearness[v], c.nearness, 1e-15);
    }
    // The weight (1 - nearness) x relaxval of the vertex at half the radius.
    EXPECT_DOUBLE_EQ((1.0 - nearness[latticeVertex(m, 1, 2)]) * 0.4, 0.5 * 0.4);
}

TEST(VrtxSmooth, NearBoundReachStopsAtTheRadiusAndAtTheCapacity) {
    NamedMesh p = lattice(4, [](int, int) { return 0.0; });
    const int v = latticeVertex(p.mesh, 2, 2);
    std::vector<int> list(p.mesh.vrtx.num);
    int count = -1;
    ASSERT_EQ(polyCalcNearBoundDist(p.mesh, v, 1.0, p.mesh.vrtx.num, &count, list.data()), 0);
    EXPECT_EQ(count, 5);  // v and its four neighbours at distance 1
    EXPECT_EQ(list[0], v);
    // At radius 1.5 the diagonals (sqrt 2, about 1.41) fall inside, giving the 3 x 3 block of 9
    // vertices.
    ASSERT_EQ(polyCalcNearBoundDist(p.mesh, v, 1.5, p.mesh.vrtx.num, &count, list.data()), 0);
    EXPECT_EQ(count, 9);  // the 3 x 3 block about v
    // A capacity of 4 is below the 9 vertices in reach. The call fails with status 1 and reports a
    // count of 0.
    EXPECT_EQ(polyCalcNearBoundDist(p.mesh, v, 1.5, 4, &count, list.data()), 1);
    EXPECT_EQ(count, 0);
}

TEST(VrtxSmooth, FeatureAwareWeightNearAFixedVertexIsReduced) {
    // One sharp edge on a bumpy lattice: the vertices next to it move less than with no sharp
    // edge, and its two ends not at all.
    NamedMesh a = lattice(6, [](int i, int j) { return 0.1 * noise(i * 7 + j, 2); });
    NamedMesh b = lattice(6, [](int i, int j) { return 0.1 * noise(i * 7 + j, 2); });
    const int u = latticeVertex(a.mesh, 3, 3), w = latticeVertex(a.mesh, 4, 3);
    const int e = edgeJoining(a.mesh, u, w);
    std::vector<unsigned char> sharp(a.mesh.edge.num, 0), none(a.mesh.edge.num, 0);
    sharp[e] = 1;
    // Method 3, undamped, one iteration, relaxation 0.5, tolerance 10, neigh 2, and both radii 1.
    const Smoother sm = settings(3, 0, 1, 0.5, 10.0, 2, 1.0, 1.0);
    PointSet pa, pb;
    srfitAlcPointSet(a.mesh.vrtx.num, &pa);
    srfitAlcPointSet(b.mesh.vrtx.num, &pb);
    for (int v = 0; v < a.mesh.vrtx.num; v++)
        for (int c = 0; c < 3; c++)
            pa.xyz[3 * v + c] = pb.xyz[3 * v + c] = positionOf(a.mesh, v)[c];
    ASSERT_EQ(mesh3SmoothGlobalPolygon(a.mesh, sharp.data(), sm, &pa), 0);
    ASSERT_EQ(mesh3SmoothGlobalPolygon(b.mesh, none.data(), sm, &pb), 0);
    // The ends of the sharp edge are not flagged; without the sharp edge, u is.
    EXPECT_EQ(pa.flag[u], 0);
    EXPECT_EQ(pa.flag[w], 0);
    EXPECT_EQ(pb.flag[u], 1);
    const int n = latticeVertex(a.mesh, 3, 4);  // distance 1 from u, inside radius
    const double za = pa.xyz[3 * n + 2] - positionOf(a.mesh, n)[2];
    const double zb = pb.xyz[3 * n + 2] - positionOf(b.mesh, n)[2];
    // Vertex n, next to the sharp edge, moves less in z than in the run with no sharp edge.
    EXPECT_LT(std::fabs(za), std::fabs(zb));
    srfitFrePointSet(&pa);
    srfitFrePointSet(&pb);
}

// Feature-aware state for m: the vertices in use are free with weight w and unit normal +z.
struct GlobalSetup {
    std::vector<unsigned char> free;
    Roller roller;
    PointSet ps;
    // Only vertices with a nonzero flag are made free. Their entries get weight w, normal +z and
    // the mesh position; other entries are not written here.
    explicit GlobalSetup(const MeshData& m, float w = 0.5f) {
        free.assign(m.vrtx.num, 0);
        polyAlcRoller(m.vrtx.num, &roller);
        srfitAlcPointSet(m.vrtx.num, &ps);
        for (int v = 0; v < m.vrtx.num; v++) {
            if (!m.vrtx.list[v].flag) continue;
            free[v] = 1;
            roller.weight[v] = w;
            roller.normal[3 * v + 2] = 1.0f;
            for (int c = 0; c < 3; c++) ps.xyz[3 * v + c] = positionOf(m, v)[c];
        }
    }
};

TEST(VrtxSmooth, VertexAtHalfTheRadiusFromAFixedVertexStepsAtHalfTheRelaxation) {
    // A bumpy lattice whose column x = 0 is sharp; vertex v = (1, 3) is slid along x until it lies
    // at half the radius (2 x the mean edge length) from the fixed vertex (0, 3).
    NamedMesh p = lattice(6, [](int i, int j) { return 0.1 * noise(i * 7 + j, 2); });
    MeshData& m = p.mesh;
    const int v = latticeVertex(m, 1, 3), f = latticeVertex(m, 0, 3);
    const double dz = m.vrtx.list[v].z - m.vrtx.list[f].z;
    double radius = 0.0;
    // Moving v changes the mean edge length and so the radius. Repeating the update lets x settle
    // where both agree. Setting x = sqrt(r^2 / 4 - dz^2) makes x^2 + dz^2 = (r / 2)^2, so v lies
    // at distance r / 2 from f.
    for (int it = 0; it < 50; it++) {
        double mn, mx, mean;
        polyCalcEdgeLength(m, &mn, &mx, &mean);
        radius = 2.0 * mean;
        m.vrtx.list[v].x = std::sqrt(0.25 * radius * radius - dz * dz);
    }
    std::vector<unsigned char> sharp(m.edge.num, 0);
    for (int e = 0; e < m.edge.num; e++)
        sharp[e] =
            m.vrtx.list[m.edge.list[e].start].x == 0.0 && m.vrtx.list[m.edge.list[e].end].x == 0.0;
    const double relaxval = 0.4;
    PointSet ps;
    srfitAlcPointSet(m.vrtx.num, &ps);
    for (int u = 0; u < m.vrtx.num; u++)
        for (int c = 0; c < 3; c++) ps.xyz[3 * u + c] = positionOf(m, u)[c];
    ASSERT_EQ(
        mesh3SmoothGlobalPolygon(m, sharp.data(), settings(3, 0, 1, relaxval, 10.0, 2, 1, 1), &ps),
        0);
    // The same kernel step with weight 1 everywhere and the same free vertices and normals.
    GlobalSetup g(m, 1.0f);
    for (int u = 0; u < m.vrtx.num; u++) {
        // The reference run fixes the same column and uses each vertex's star normal, with weight
        // 1 everywhere.
        if (m.vrtx.list[u].x == 0.0) g.free[u] = 0;
        int n, loops[256], edges[256], nbrs[256];
        double area, normal[3];
        ASSERT_EQ(polyGetVrtxStar(m, u, 256, &n, &area, normal, loops, edges, nbrs), 0);
        for (int c = 0; c < 3; c++) g.roller.normal[3 * u + c] = float(normal[c]);
    }
    // One M3 iteration with tolerance 10, neigh 2 and both radii 1, matching the settings passed
    // to mesh3SmoothGlobalPolygon above.
    mesh3SmoothGlobalM3(m, 1, 10.0, g.free.data(), g.roller, 2, 1, 1, &g.ps);
    const double full = g.ps.xyz[3 * v + 2] - m.vrtx.list[v].z;
    const double step = ps.xyz[3 * v + 2] - m.vrtx.list[v].z;
    // The full step must be non-negligible for the ratio to mean anything.
    ASSERT_GT(std::fabs(full), 1e-3);
    // At t = 0.5 the weight is (1 - 0.5) x relaxval, so the ratio is 0.2.
    EXPECT_NEAR(step / full, 0.5 * relaxval, 1e-4);
    // A vertex beyond the radius of every fixed vertex steps at the full relaxation.
    const int far = latticeVertex(m, 5, 3);
    EXPECT_NEAR(
        (ps.xyz[3 * far + 2] - m.vrtx.list[far].z) / (g.ps.xyz[3 * far + 2] - m.vrtx.list[far].z),
        relaxval, 1e-4);
    srfitFrePointSet(&ps);
}

// ---- Kernels ----

using GlobalKernel = int (*)(const MeshData&, int, double, const unsigned char*, const Roller&, int,
                             double, double, PointSet*);
using GeneralKernel = int (*)(const MeshData&, F3*, double, int, double, int, double, double, F3*);

// Index k = 2 x (method - 1) + damped, so even entries are the plain kernels and odd entries the
// damped ones.
const GlobalKernel kGlobal[8] = {
    mesh3SmoothGlobalM1, mesh3SmoothGlobalM1Damp, mesh3SmoothGlobalM2, mesh3SmoothGlobalM2Damp,
    mesh3SmoothGlobalM3, mesh3SmoothGlobalM3Damp, mesh3SmoothGlobalM4, mesh3SmoothGlobalM4Damp};
const GeneralKernel kGeneral[8] = {
    mesh3SmoothGeneralM1, mesh3SmoothGeneralM1Damp, mesh3SmoothGeneralM2, mesh3SmoothGeneralM2Damp,
    mesh3SmoothGeneralM3, mesh3SmoothGeneralM3Damp, mesh3SmoothGeneralM4, mesh3SmoothGeneralM4Damp};

std::vector<F3> floatPositions(const MeshData& m) {
    // Dead vertices are left at zero, so the lists line up by vertex number.
    std::vector<F3> p(m.vrtx.num, F3{0, 0, 0});
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& x = m.vrtx.list[v];
        if (x.flag) p[v] = F3{float(x.x), float(x.y), float(x.z)};
    }
    return p;
}

TEST(SmoothKernel, EverySixteenRunsWithoutNaN) {
    struct Params {
        double smoothtol, frad, grad;
        int neigh;
    };
    std::vector<NamedMesh> meshes;
    meshes.push_back(tetrahedron());
    meshes.push_back(fan(5, 0.3));
    meshes.push_back(cube3());
    for (const NamedMesh& nm : meshes) {
        for (const Params p : {Params{0.5, 0.5, 0.5, 2}, Params{0.0, 0.0, 0.0, 1},
                               Params{-1.0, 1.0, 0.0, 3}, Params{1e-12, 2.0, 2.0, 0}}) {
            for (int k = 0; k < 8; k++) {
                SCOPED_TRACE(testing::Message() << "kernel " << k << " tol " << p.smoothtol);
                // A fresh setup for each kernel, so no run starts from another run's output.
                GlobalSetup g(nm.mesh);
                ASSERT_EQ(kGlobal[k](nm.mesh, 3, p.smoothtol, g.free.data(), g.roller, p.neigh,
                                     p.frad, p.grad, &g.ps),
                          0);
                for (double c : g.ps.xyz) EXPECT_TRUE(std::isfinite(c));
                // next starts as a copy of cur, so any entry a kernel does not write still holds a
                // finite value.
                std::vector<F3> cur = floatPositions(nm.mesh), next = cur;
                ASSERT_EQ(kGeneral[k](nm.mesh, cur.data(), p.smoothtol, 3, 0.5, p.neigh, p.frad,
                                      p.grad, next.data()),
                          0);
                for (const F3& q : next)
                    for (float c : q) EXPECT_TRUE(std::isfinite(c));
            }
        }
    }
}

TEST(SmoothKernel, DampedKernelWithNonPositiveToleranceRunsUndamped) {
    NamedMesh s = noisySphere(0.05);
    for (const double tol : {0.0, -0.5}) {
        SCOPED_TRACE(tol);
        // Feature-aware method 1: in place, exactly numloop iterations either way.
        GlobalSetup a(s.mesh), b(s.mesh);
        mesh3SmoothGlobalM1Damp(s.mesh, 3, tol, a.free.data(), a.roller, 0, 0, 0, &a.ps);
        mesh3SmoothGlobalM1(s.mesh, 3, tol, b.free.data(), b.roller, 0, 0, 0, &b.ps);
        EXPECT_EQ(a.ps.xyz, b.ps.xyz);
        // General methods 1 to 4: the plain form without its stop rule.
        for (int k = 0; k < 8; k += 2) {
            std::vector<F3> c1 = floatPositions(s.mesh), n1 = c1, c2 = c1, n2 = c1;
            kGeneral[k + 1](s.mesh, c1.data(), tol, 3, 0.5, 2, 0.3, 0.3, n1.data());
            // A tolerance of 1e100 is never reached, which gives the plain kernel with no early
            // stop as the reference.
            kGeneral[k](s.mesh, c2.data(), 1e100, 3, 0.5, 2, 0.3, 0.3, n2.data());
            EXPECT_EQ(n1, n2) << "method " << k / 2 + 1;
            // Guards against the two results being equal only because neither moved.
            EXPECT_NE(n1, floatPositions(s.mesh));
        }
    }
}

TEST(SmoothKernel, DampingStopsAVertexThatHasTravelledTheTolerance) {
    // A lone bump on a flat lattice: with a tolerance below its first step the damped kernel
    // moves the bump once, then D = 0 holds it; the plain kernel goes on.
    auto bump = [](int i, int j) { return (i == 3 && j == 3) ? 1.0 : 0.0; };
    NamedMesh p = lattice(6, bump);
    const int top = latticeVertex(p.mesh, 3, 3);
    GlobalSetup one(p.mesh), many(p.mesh);
    mesh3SmoothGlobalM1Damp(p.mesh, 1, 0.1, one.free.data(), one.roller, 0, 0, 0, &one.ps);
    mesh3SmoothGlobalM1Damp(p.mesh, 10, 0.1, many.free.data(), many.roller, 0, 0, 0, &many.ps);
    // The bump starts at height 1, so this is how far the first step lowered it.
    const double first = 1.0 - one.ps.xyz[3 * top + 2];
    EXPECT_GT(first, 0.1);  // the first step (D = 1) goes past the tolerance
    // Nine more iterations leave the bump's height exactly where the first step put it.
    EXPECT_EQ(many.ps.xyz[3 * top + 2], one.ps.xyz[3 * top + 2]);
    // Its neighbours, whose start was flat, keep moving.
    const int side = latticeVertex(p.mesh, 1, 1);
    // The vertex at (1, 1), which started flat, still differs between one and ten iterations.
    EXPECT_NE(many.ps.xyz[3 * side + 2], one.ps.xyz[3 * side + 2]);
}

TEST(SmoothKernel, FirstIterationOverToleranceKeptByGeneralDiscardedByFeatureAware) {
    NamedMesh s = noisySphere(0.05);
    const double tol = 1e-6;
    for (int k : {0, 2, 4, 6}) {  // general plain kernels: the first iteration is the result
        SCOPED_TRACE(k);
        std::vector<F3> c1 = floatPositions(s.mesh), n1 = c1, c2 = c1, n2 = c1;
        kGeneral[k](s.mesh, c1.data(), tol, 5, 0.5, 2, 0.3, 0.3, n1.data());
        // One iteration with no stop rule is the reference. With tolerance 1e-6, the
        // five-iteration run must end with exactly that first iteration's result.
        kGeneral[k](s.mesh, c2.data(), 1e100, 1, 0.5, 2, 0.3, 0.3, n2.data());
        EXPECT_EQ(n1, n2);
        EXPECT_NE(n1, floatPositions(s.mesh));
    }
    for (int k : {4, 6}) {  // feature-aware plain methods 3 and 4: the input is kept
        SCOPED_TRACE(k);
        GlobalSetup g(s.mesh);
        for (int v = 0; v < s.mesh.vrtx.num; v++) {
            const Point3 q = positionOf(s.mesh, v);
            const double r = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            // Radial unit normals, as on a sphere centred at the origin.
            for (int c = 0; c < 3; c++) g.roller.normal[3 * v + c] = float(q[c] / r);
        }
        const std::vector<double> start = g.ps.xyz;
        kGlobal[k](s.mesh, 5, tol, g.free.data(), g.roller, 2, 0.3, 0.3, &g.ps);
        // With this tiny tolerance, the feature-aware plain methods 3 and 4 return the input
        // unchanged and flag no vertex.
        EXPECT_EQ(g.ps.xyz, start);
        for (uint8_t f : g.ps.flag) EXPECT_EQ(f, 0);
    }
}

TEST(SmoothKernel, FreeVertexNextToAFixedOneStaysUnderMethodTwoButIsReported) {
    NamedMesh p = lattice(4, [](int i, int j) { return 0.05 * noise(i * 5 + j, 1); });
    GlobalSetup g(p.mesh);
    const int fixedV = latticeVertex(p.mesh, 2, 2);
    const int nextV = latticeVertex(p.mesh, 3, 2);
    const int farV = latticeVertex(p.mesh, 0, 0);
    // Only the centre vertex (2, 2) is fixed; (3, 2) is its neighbour and (0, 0) lies far from it.
    g.free[fixedV] = 0;
    const std::vector<double> start = g.ps.xyz;
    mesh3SmoothGlobalM2(p.mesh, 1, 1.0, g.free.data(), g.roller, 0, 0, 0, &g.ps);
    // Under method 2 the neighbour of the fixed vertex keeps its exact position, yet it is flagged
    // like the far vertex.
    for (int c = 0; c < 3; c++) EXPECT_EQ(g.ps.xyz[3 * nextV + c], start[3 * nextV + c]);
    EXPECT_EQ(g.ps.flag[nextV], 1);
    EXPECT_EQ(g.ps.flag[fixedV], 0);
    EXPECT_EQ(g.ps.flag[farV], 1);
}

TEST(SmoothKernel, NoNeighbourhoodKeepsThePositionUnderMethodsThreeAndFour) {
    NamedMesh s = noisySphere(0.05);
    for (int k : {4, 5, 6, 7}) {
        SCOPED_TRACE(k);
        GlobalSetup g(s.mesh);
        const std::vector<double> start = g.ps.xyz;
        kGlobal[k](s.mesh, 3, 1.0, g.free.data(), g.roller, 0, 0.3, 0.3, &g.ps);
        // With neigh 0 the positions come back unmoved but rounded to single precision.
        for (size_t i = 0; i < start.size(); i++) EXPECT_EQ(g.ps.xyz[i], double(float(start[i])));
        std::vector<F3> cur = floatPositions(s.mesh), next = cur;
        kGeneral[k](s.mesh, cur.data(), 1.0, 3, 0.5, 0, 0.3, 0.3, next.data());
        EXPECT_EQ(next, floatPositions(s.mesh));
    }
}

TEST(SmoothKernel, RelaxationZeroAndZeroWidthFiltersLeaveTheMesh) {
    NamedMesh s = noisySphere(0.05);
    std::vector<F3> pos = floatPositions(s.mesh), out(pos.size());
    // Relaxation 0 must give back the input positions exactly.
    ASSERT_EQ(polySmoothNormIter(s.mesh, pos.data(), 4, 0.0, out.data()), 0);
    EXPECT_EQ(out, floatPositions(s.mesh));
    for (int type : {4, 5}) {
        MeshData m;
        ASSERT_EQ(mesh3CopyMeshData(s.mesh, &m), 0);
        // Filter types 4 and 5 with these arguments are expected to leave every position as it
        // was.
        ASSERT_EQ(poly2SmoothPolygon(&m, type, 3, 0.5), 0);
        const std::vector<F3> after = floatPositions(m);
        EXPECT_EQ(after, floatPositions(s.mesh)) << type;
        mesh3FreMeshData(&m);
    }
}

}  // namespace
