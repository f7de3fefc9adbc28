// Quadric collapse cost: vertex quadrics, the least-error point, the fallback along the edge and
// the cost of one edge.
#include "mesh/quadric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/mesh/collapse_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"

namespace {

// This tolerance is passed unchanged to every collapse-cost and collapse-point call below.
constexpr double kTol = 0.0006092;

// For each vertex, Q packs the symmetric 3×3 matrix as xx, xy, xz, yy, yz, zz (six entries). g
// holds three entries and k one, and status holds one return value per vertex.
struct Quadrics {
    std::vector<double> Q, g, k;
    std::vector<int> status;
};

Quadrics quadrics(const MeshData& m) {
    // One work area is allocated here and reused for every vertex's quadric.
    CollapseWork w;
    mesh3AlcCollapseWork(&w);
    Quadrics q;
    // The −5 fill makes any entry the routine leaves unwritten stand out.
    q.Q.assign(6 * m.vrtx.num, -5.0);
    q.g.assign(3 * m.vrtx.num, -5.0);
    q.k.assign(m.vrtx.num, -5.0);
    for (int v = 0; v < m.vrtx.num; v++)
        q.status.push_back(mesh3CalcVrtxQuadric(m, v, q.Q.data(), q.g.data(), q.k.data(), &w));
    return q;
}

// This evaluates xᵀQx + 2g·x + k. Off-diagonal entries appear twice in the full matrix, hence the
// factor 2 on Q[1], Q[2] and Q[4].
double errorAt(const Quadrics& q, int v, const double x[3]) {
    const double* Q = &q.Q[6 * v];
    const double* g = &q.g[3 * v];
    return Q[0] * x[0] * x[0] + Q[3] * x[1] * x[1] + Q[5] * x[2] * x[2] +
           2 * (Q[1] * x[0] * x[1] + Q[2] * x[0] * x[2] + Q[4] * x[1] * x[2]) +
           2 * (g[0] * x[0] + g[1] * x[1] + g[2] * x[2]) + q.k[v];
}

struct Cost {
    // The −1 cost and −9 coordinates are sentinels that show whether the routine wrote the result.
    double cost = -1, x[3] = {-9, -9, -9};
};

Cost costOf(const MeshData& m, const Quadrics& q, int e) {
    CollapseWork w;
    mesh3AlcCollapseWork(&w);
    Cost c;
    // Status 0 is expected even for edges that are not candidates; those report cost 1e100
    // instead.
    EXPECT_EQ(
        mesh3CalcCollapseCost(m, e, q.Q.data(), q.g.data(), q.k.data(), kTol, &c.cost, c.x, &w), 0);
    return c;
}

// The quadric of the plane n.x = d (n unit) with weight a, added into (Q, g, k).
void addPlane(double a, const double n[3], double d, double Q[6], double g[3], double* k) {
    // The squared distance (n·x − d)² expands to xᵀ(nnᵀ)x − 2d·n·x + d². The terms are weighted by
    // a and added in the Q/g/k layout that errorAt reads.
    Q[0] += a * n[0] * n[0];
    Q[1] += a * n[0] * n[1];
    Q[2] += a * n[0] * n[2];
    Q[3] += a * n[1] * n[1];
    Q[4] += a * n[1] * n[2];
    Q[5] += a * n[2] * n[2];
    for (int i = 0; i < 3; i++) g[i] -= a * d * n[i];
    *k += a * d * d;
}

// A regular-ish tetrahedron whose faces are each cut into s x s small triangles.
std::vector<double> subdividedTetrahedron(int s) {
    const Point3 c[4] = {{0, 0, 0},
                         {4, 0, 0},
                         {2, 3.4641016151377544, 0},
                         {2, 1.1547005383792515, 3.265986323710904}};
    // The index triples order each face so that all four face outward.
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    std::vector<double> f;
    for (const auto& fc : faces) {
        const Point3 &p = c[fc[0]], &u = c[fc[1]], &v = c[fc[2]];
        // The point i steps along p→u and j steps along p→v, where one step is 1/s of the face's
        // edge.
        auto at = [&](int i, int j) {
            Point3 r;
            for (int k = 0; k < 3; k++)
                r[k] = p[k] + (u[k] - p[k]) * i / double(s) + (v[k] - p[k]) * j / double(s);
            return r;
        };
        auto add = [&](const Point3& a, const Point3& b, const Point3& d) {
            for (const Point3* q : {&a, &b, &d}) f.insert(f.end(), q->begin(), q->end());
        };
        // Each face gets s(s+1)/2 upward and s(s−1)/2 downward triangles, s² in all. For s = 3
        // that is 6 + 3 = 9.
        for (int i = 0; i < s; i++) {
            for (int j = 0; i + j < s; j++) {
                add(at(i, j), at(i + 1, j), at(i, j + 1));
                if (i + j + 2 <= s) add(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
    }
    return f;
}

}  // namespace

TEST(Quadric, ErrorIsTheAreaWeightedSumOfSquaredPlaneDistances) {
    NamedMesh s = buildNamed(makeSphere(2.0, 6, 10).corners);
    ASSERT_EQ(s.status, 0);
    const Quadrics q = quadrics(s.mesh);
    const double xs[3][3] = {{0.3, -0.2, 2.5}, {-1, 1, 0}, {2, 2, 2}};
    // Every third vertex is checked at three sample points.
    for (int v = 0; v < s.mesh.vrtx.num; v += 3) {
        ASSERT_EQ(q.status[v], 0);
        const Point3 p = positionOf(s.mesh, v);
        for (const auto& x : xs) {
            // Straight from the soup: every facet with a corner at p.
            double expected = 0;
            const std::vector<double>& f = s.facets;
            for (size_t i = 0; i + 9 <= f.size(); i += 9) {
                bool has = false;
                for (int c = 0; c < 3; c++)
                    has = has || (f[i + 3 * c] == p[0] && f[i + 3 * c + 1] == p[1] &&
                                  f[i + 3 * c + 2] == p[2]);
                if (!has) continue;
                const double a[3] = {f[i + 3] - f[i], f[i + 4] - f[i + 1], f[i + 5] - f[i + 2]};
                const double b[3] = {f[i + 6] - f[i], f[i + 7] - f[i + 1], f[i + 8] - f[i + 2]};
                const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
                const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // This is the signed distance from x to the facet's plane through p.
                const double dist =
                    (n[0] * (x[0] - p[0]) + n[1] * (x[1] - p[1]) + n[2] * (x[2] - p[2])) / len;
                // Each facet's squared distance is weighted by its area, len / 2.
                expected += len / 2 * dist * dist;
            }
            // The tolerance grows with the expected error, so large errors are compared relative
            // to their size.
            EXPECT_NEAR(errorAt(q, v, x), expected, 1e-9 * (1 + expected)) << "vertex " << v;
        }
    }
}

TEST(Quadric, FlatRegionEdgeIsSingularAndTakesItsEndWithZeroError) {
    MeshData m;
    ASSERT_EQ(openGrid(6, &m), 0);
    const Quadrics q = quadrics(m);
    // The grid has 7 vertices per row, so A = (2, 3) and B = (3, 3), two inner neighbours.
    const int A = 2 + 7 * 3, B = 3 + 7 * 3;
    // Rank 1: only the zz entry of an inner vertex is non-zero.
    EXPECT_GT(q.Q[6 * A + 5], 0);
    // Every facet lies in z = 0, so all normals are ±z and only the zz term builds up.
    for (int i = 0; i < 5; i++) EXPECT_EQ(q.Q[6 * A + i], 0.0);
    double err = -1, x[3] = {-1, -1, -1};
    // For this singular pair the return value is 1 rather than 0.
    EXPECT_EQ(mesh3CalcQuadricPoint(&q.Q[6 * A], &q.g[3 * A], q.k[A], &q.Q[6 * B], &q.g[3 * B],
                                    q.k[B], &err, x),
              1);
    EXPECT_EQ(err, 0.0);
    EXPECT_EQ(x[0], 0.0);
    const int e = edgeJoining(m, A, B);
    const Cost c = costOf(m, q, e);
    // For a flat, singular pair, the target is the edge's end vertex, with zero cost.
    const Point3 pb = positionOf(m, m.edge.list[e].end);
    EXPECT_EQ(c.cost, 0.0);
    EXPECT_EQ(c.x[0], pb[0]);
    EXPECT_EQ(c.x[1], pb[1]);
    EXPECT_EQ(c.x[2], pb[2]);
}

TEST(Quadric, CornerOfThreePlanesIsTheLeastErrorPoint) {
    // nz is a unit vector, since 0.6² + 0.8² = 1.
    const double nx[3] = {1, 0, 0}, ny[3] = {0, 1, 0}, nz[3] = {0, 0.6, 0.8};
    double QA[6] = {}, gA[3] = {}, kA = 0, QB[6] = {}, gB[3] = {}, kB = 0;
    addPlane(2.0, nx, 1.0, QA, gA, &kA);
    addPlane(0.5, ny, -2.0, QA, gA, &kA);
    // d = 0.6 · (−2) + 0.8 · 3 = 1.2, so this plane passes through (1, −2, 3). So do the x = 1 and
    // y = −2 planes, which makes their common point (1, −2, 3) with zero error.
    addPlane(1.5, nz, 0.6 * -2.0 + 0.8 * 3.0, QB, gB, &kB);
    addPlane(0.7, ny, -2.0, QB, gB, &kB);
    double err = -1, x[3];
    ASSERT_EQ(mesh3CalcQuadricPoint(QA, gA, kA, QB, gB, kB, &err, x), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], -2.0, 1e-12);
    EXPECT_NEAR(x[2], 3.0, 1e-12);
    EXPECT_NEAR(err, 0.0, 1e-12);
    // Two planes only (a crease): singular.
    double QC[6] = {}, gC[3] = {}, kC = 0;
    addPlane(1.0, nz, 0.5, QC, gC, &kC);
    // A + C still spans three independent normals (x, y and nz), so the pair is solvable.
    EXPECT_EQ(mesh3CalcQuadricPoint(QA, gA, kA, QC, gC, kC, &err, x), 0);
    // B + C gives only two distinct normals, nz and y, so the matrix is singular and the call
    // returns 1.
    EXPECT_EQ(mesh3CalcQuadricPoint(QB, gB, kB, QC, gC, kC, &err, x), 1);
}

TEST(Quadric, BoxCornerInsideTheEdgeSphereIsTheTarget) {
    const MeshData m = cube3().mesh;
    const Quadrics q = quadrics(m);
    CollapseWork w;
    mesh3AlcCollapseWork(&w);
    int tried = 0;
    for (int corner = 0; corner < 8; corner++) {
        // Bits 0, 1 and 2 of the corner number select the x, y and z coordinates, each 0 or 3.
        const Point3 c = {3.0 * (corner & 1), 3.0 * ((corner >> 1) & 1), 3.0 * (corner >> 2)};
        const int C = vertexAt(m, c);
        ASSERT_GE(C, 0);
        for (int axis = 0; axis < 3; axis++) {
            Point3 n = c;
            // This is the neighbour one step along the axis, towards the inside of that cube edge.
            n[axis] = c[axis] == 0 ? 1 : 2;
            const int e = edgeJoining(m, C, vertexAt(m, n));
            ASSERT_GE(e, 0);
            // Edges whose collapse star cannot be formed are skipped, so not every edge is tried.
            if (mesh3GetCollapseStar(m, m.edge.list[e].start, m.edge.list[e].end, &w) != 0)
                continue;
            tried++;
            // The least-error point is the corner, at one end of the edge (on its sphere).
            const Cost k = costOf(m, q, e);
            EXPECT_EQ(k.cost, 0.0);
            EXPECT_EQ(k.x[0], c[0]);
            EXPECT_EQ(k.x[1], c[1]);
            EXPECT_EQ(k.x[2], c[2]);
        }
    }
    EXPECT_GT(tried, 0);
}

TEST(Quadric, AcuteCornerOutsideTheEdgeSphereIsNotTheTarget) {
    NamedMesh t = buildNamed(subdividedTetrahedron(3));
    ASSERT_EQ(t.status, 0);
    const Quadrics q = quadrics(t.mesh);
    // Corner (0, 0, 0) and its neighbours one step along two creases of the bottom face.
    const int A = vertexAt(t.mesh, {4.0 / 3, 0, 0});
    const int B = vertexAt(t.mesh, {2.0 / 3, 3.4641016151377544 / 3, 0});
    ASSERT_GE(A, 0);
    ASSERT_GE(B, 0);
    const int e = edgeJoining(t.mesh, A, B);
    ASSERT_GE(e, 0);
    double err, x[3];
    // The three face planes through corner 0 meet there, so the least-error point is (0, 0, 0).
    // That point lies off the edge A–B.
    ASSERT_EQ(mesh3CalcQuadricPoint(&q.Q[6 * A], &q.g[3 * A], q.k[A], &q.Q[6 * B], &q.g[3 * B],
                                    q.k[B], &err, x),
              0);
    EXPECT_NEAR(x[0], 0, 1e-9);
    EXPECT_NEAR(x[1], 0, 1e-9);
    EXPECT_NEAR(x[2], 0, 1e-9);
    const Cost c = costOf(t.mesh, q, e);
    // The cost is finite, so the edge is still a candidate; only its target changes.
    ASSERT_LT(c.cost, 1e100);
    // The target lies on the edge, and the cost is its summed error.
    const Point3 pa = positionOf(t.mesh, A), pb = positionOf(t.mesh, B);
    // The edge parameter is taken from x. The loop then checks that the other coordinates lie on
    // the same line.
    const double s = (c.x[0] - pa[0]) / (pb[0] - pa[0]);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(c.x[k], pa[k] + s * (pb[k] - pa[k]), 1e-12);
    EXPECT_GT(c.cost, 0.0);
    // The cost is the sum of both end quadrics evaluated at the chosen target.
    EXPECT_NEAR(c.cost, errorAt(q, A, c.x) + errorAt(q, B, c.x), 1e-12);
}

TEST(Quadric, EdgeWithABoundaryEndOrADeadEdgeIsNoCandidate) {
    MeshData m;
    ASSERT_EQ(openGrid(4, &m), 0);
    const Quadrics q = quadrics(m);
    // The grid has 5 vertices per row. Vertex (1, 0) lies on the boundary, so the edge from (1, 1)
    // is not a candidate.
    const int e = edgeJoining(m, 1 + 5 * 1, 1 + 5 * 0);
    const Cost c = costOf(m, q, e);
    // A non-candidate gets cost 1e100 and a target of zero.
    EXPECT_EQ(c.cost, 1e100);
    EXPECT_EQ(c.x[0], 0.0);
    EXPECT_EQ(c.x[1], 0.0);
    EXPECT_EQ(c.x[2], 0.0);
    // A dead edge (flag 0) also gets cost 1e100.
    m.edge.list[edgeJoining(m, 1 + 5 * 1, 2 + 5 * 1)].flag = 0;
    EXPECT_EQ(costOf(m, q, edgeJoining(m, 1 + 5 * 1, 2 + 5 * 1)).cost, 1e100);
    const MeshData tetra = tetrahedron().mesh;
    const Quadrics qt = quadrics(tetra);
    // Edge 0 of a tetrahedron is not a candidate either.
    EXPECT_EQ(costOf(tetra, qt, 0).cost, 1e100);
}

TEST(Quadric, DegenerateTriangleLeavesTheVertexQuadricZero) {
    MeshData m;
    ASSERT_EQ(openGrid(3, &m), 0);
    // Vertex (2, 1) moved onto the diagonal from (1, 1) to (2, 2): their triangle has no area.
    MeshVrtx& moved = m.vrtx.list[2 + 4 * 1];
    moved.x = 1.5;
    moved.y = 1.5;
    const Quadrics q = quadrics(m);
    // Vertices (1, 1) and (2, 2) report status 1 and keep all-zero quadrics. Vertex (1, 2) keeps
    // status 0.
    for (int v : {1 + 4 * 1, 2 + 4 * 2}) {
        EXPECT_EQ(q.status[v], 1) << v;
        for (int i = 0; i < 6; i++) EXPECT_EQ(q.Q[6 * v + i], 0.0);
        for (int i = 0; i < 3; i++) EXPECT_EQ(q.g[3 * v + i], 0.0);
        EXPECT_EQ(q.k[v], 0.0);
    }
    EXPECT_EQ(q.status[1 + 4 * 2], 0);
}

TEST(Quadric, FallbackTakesTheLastPassingSampleOrTheMidpoint) {
    // A square ring about the origin; samples from (-0.5, 0, 0) towards (3, 0, 0): t = 0 and
    // t = 0.25 lie inside, the later ones outside.
    const double ring[12] = {1, 1, 0, -1, 1, 0, -1, -1, 0, 1, -1, 0};
    const double PA[3] = {-0.5, 0, 0}, PB[3] = {3, 0, 0};
    // Q is the identity and g is zero, so A's error at x is |x|². B has zero Q, so it adds only
    // its k.
    const double Q[6] = {1, 0, 0, 1, 0, 1}, g[3] = {0, 0, 0}, zero[6] = {};
    double err, x[3];
    // Samples run x = −0.5 + 3.5t. At t = 0.25, x = 0.375 is still inside the ring |x| ≤ 1, but at
    // t = 0.5, x = 1.25 is outside. The error is 0.375² + 0.25.
    ASSERT_EQ(mesh3CalcCollapsePoint(PA, Q, g, 0.0, PB, zero, g, 0.25, 4, ring, kTol, &err, x), 0);
    EXPECT_DOUBLE_EQ(x[0], 0.375);
    EXPECT_DOUBLE_EQ(err, 0.375 * 0.375 + 0.25);
    // No sample passes: the midpoint.
    const double PC[3] = {2, 0, 0};
    const double PD[3] = {4, 0, 0};
    // Every sample has x ≥ 2, outside the ring. The midpoint x = 3 is taken, with error 3² = 9.
    ASSERT_EQ(mesh3CalcCollapsePoint(PC, Q, g, 0.0, PD, zero, g, 0.0, 4, ring, kTol, &err, x), 0);
    EXPECT_DOUBLE_EQ(x[0], 3.0);
    EXPECT_DOUBLE_EQ(err, 9.0);
    // No ring: every sample passes and the last, the far end, is taken.
    ASSERT_EQ(mesh3CalcCollapsePoint(PA, Q, g, 0.0, PB, zero, g, 0.0, 0, ring, kTol, &err, x), 0);
    EXPECT_DOUBLE_EQ(x[0], 3.0);
    EXPECT_DOUBLE_EQ(err, 9.0);
}
