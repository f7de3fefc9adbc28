// Edge collapse: the star and ring of a collapse, the fan test, the names of a collapse and the
// rewrite of the winged-edge records.
#include "mesh/collapse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "mesh/compact.h"
#include "tests/mesh/collapse_fixtures.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/named_meshes.h"

namespace {

// This one tolerance is passed unchanged to every collapse call and every ring-verdict call in
// these tests.
constexpr double kTol = 0.0006092;
// With eight vertices round the tube, neighbouring rings do not meet the way they do in the nv = 3
// torus below.
constexpr int kNu = 12, kNv = 8;

// Each call allocates fresh work storage through mesh3AlcCollapseWork, so no collapse sees state
// left by another.
CollapseWork work() {
    CollapseWork w;
    mesh3AlcCollapseWork(&w);
    return w;
}

MeshData torus() {
    MeshData m;
    // EXPECT rather than ASSERT is used here because gtest's ASSERT macros cannot appear in a
    // function that returns a value.
    EXPECT_EQ(torusGrid(kNu, kNv, 3.0, 1.0, &m), 0);
    return m;
}

int tv(int i, int j) {
    return torusVertex(kNu, kNv, i, j);
}

// The six grid neighbours of torus vertex (i, j).
std::set<int> torusNeighbours(int i, int j) {
    // Because cells are split from (i, j) to (i+1, j+1), the diagonal neighbours are (i+1, j+1)
    // and (i-1, j-1), not the other two corners.
    return {tv(i + 1, j), tv(i - 1, j),     tv(i, j + 1),
            tv(i, j - 1), tv(i + 1, j + 1), tv(i - 1, j - 1)};
}

void midpoint(const MeshData& m, int e, double P[3]) {
    const Point3 a = positionOf(m, m.edge.list[e].start), b = positionOf(m, m.edge.list[e].end);
    for (int k = 0; k < 3; k++) P[k] = (a[k] + b[k]) / 2;
}

struct Collapse {
    // The fields start at -1 (or -9 in loopmap), so any output that mesh3CollapseEdge never writes
    // shows up as that value.
    int status = -1, done = -1, nspoke = -1;
    std::vector<int> spokes = std::vector<int>(kCollapseListSize, -1);
    int loopmap[4] = {-9, -9, -9, -9};
};

Collapse collapse(MeshData* m, int e, double maxdist, const double P[3]) {
    CollapseWork w = work();
    Collapse c;
    c.status = mesh3CollapseEdge(m, e, maxdist, kTol, P, &c.done, &c.nspoke, c.spokes.data(),
                                 c.loopmap, &w);
    return c;
}

struct Ring {
    int status = -1, n = -1;
    std::vector<int> edges, vrtx, loops, spokes;
};

Ring ring(const MeshData& m, int e) {
    CollapseWork w = work();
    Ring r;
    // All four lists are prefilled with -1, so entries the ring call leaves unwritten stay
    // recognisable.
    r.edges = r.vrtx = r.loops = r.spokes = std::vector<int>(kCollapseListSize, -1);
    const MeshEdge& g = m.edge.list[e];
    // The ring is asked for between e's own start and end vertices.
    r.status = mesh3GetCollapseRing(m, e, g.start, g.end, &r.n, r.edges.data(), r.vrtx.data(),
                                    r.loops.data(), r.spokes.data(), &w);
    return r;
}

int starStatus(const MeshData& m, int A, int B) {
    CollapseWork w = work();
    return mesh3GetCollapseStar(m, A, B, &w);
}

int verdictOf(const double P[3], const std::vector<Point3>& pts) {
    std::vector<double> flat;
    for (const Point3& p : pts) flat.insert(flat.end(), p.begin(), p.end());
    int verdict = -1;
    // The call's own status must be 0. The verdict is returned separately and stays -1 if it is
    // never written.
    EXPECT_EQ(polyChkCollapseRing(P, static_cast<int>(pts.size()), flat.data(), kTol, &verdict), 0);
    return verdict;
}

double distance(const Point3& a, const double P[3]) {
    return std::sqrt((a[0] - P[0]) * (a[0] - P[0]) + (a[1] - P[1]) * (a[1] - P[1]) +
                     (a[2] - P[2]) * (a[2] - P[2]));
}

// V - E + F of the live items.
int euler(const MeshData& m) {
    // For the closed torus this is 0. The collapse test checks that it stays 0 after each
    // collapse.
    const MeshCounts c = countLive(m);
    return c.vertices - c.edges + c.loops;
}

MeshData compacted(const MeshData& m, std::vector<int>* vrtxmap = nullptr) {
    // The maps are sized to the old tables. vm receives old-to-new vertex numbers, which lets a
    // test find a vertex after compaction, as with vm[A].
    std::vector<int> lm(m.loop.num), em(m.edge.num), vm(m.vrtx.num);
    MeshData out;
    EXPECT_EQ(mesh3GenCompactObj(m, lm.data(), em.data(), vm.data(), &out), 0);
    if (vrtxmap) *vrtxmap = vm;
    return out;
}

}  // namespace

TEST(CollapseEdge, ValenceSixCollapseRemovesTwoLoopsThreeEdgesAndOneVertex) {
    MeshData m = torus();
    const int e = edgeJoining(m, tv(2, 3), tv(3, 3));
    ASSERT_GE(e, 0);
    const int A = m.edge.list[e].start, B = m.edge.list[e].end;
    // The two ends differ only in i, with 2 + 3 = 5, so the other end's i is 5 - iA.
    const int iA = A == tv(2, 3) ? 2 : 3, iB = 5 - iA;
    const MeshCounts before = countLive(m);
    const int c = m.edge.list[e].loopB, b = m.edge.list[e].loopA;

    // The ring: every neighbour of A or B except A and B, once each.
    const Ring r = ring(m, e);
    ASSERT_EQ(r.status, 0);
    // Each end has six neighbours, including the other end. They share two more, the third corners
    // of e's two triangles. That gives 6 + 6 - 2 = 10 distinct neighbours, and dropping A and B
    // leaves 8.
    ASSERT_EQ(r.n, 8);
    std::set<int> expected = torusNeighbours(iA, 3);
    for (int v : torusNeighbours(iB, 3)) expected.insert(v);
    expected.erase(A);
    expected.erase(B);
    EXPECT_EQ(std::set<int>(r.vrtx.begin(), r.vrtx.begin() + 8), expected);
    // Ring edge k-1 (taken cyclically as (k+7) % 8) and ring edge k must both touch ring vertex k,
    // so the eight edges form a closed chain through the eight vertices.
    for (int k = 0; k < 8; k++) {
        const MeshEdge& p = m.edge.list[r.edges[(k + 7) % 8]];
        const MeshEdge& q = m.edge.list[r.edges[k]];
        const int v = r.vrtx[k];
        EXPECT_TRUE((p.start == v || p.end == v) && (q.start == v || q.end == v)) << k;
    }

    double P[3];
    midpoint(m, e, P);
    // A maxdist of 10 never limits here, because no two points of a torus with R = 3 and r = 1 are
    // more than 8 apart.
    const Collapse col = collapse(&m, e, 10.0, P);
    ASSERT_EQ(col.status, 0);
    ASSERT_EQ(col.done, 1);
    ASSERT_EQ(col.nspoke, 8);
    // Slots 1 and 3 of loopmap name the two loops removed, e's former B-side and A-side triangles.
    // Slots 0 and 2 name two distinct loops that survive.
    EXPECT_EQ(col.loopmap[1], c);
    EXPECT_EQ(col.loopmap[3], b);
    EXPECT_EQ(m.loop.list[c].flag, 0);
    EXPECT_EQ(m.loop.list[b].flag, 0);
    EXPECT_EQ(m.loop.list[col.loopmap[0]].flag, 1);
    EXPECT_EQ(m.loop.list[col.loopmap[2]].flag, 1);
    EXPECT_NE(col.loopmap[0], col.loopmap[2]);

    // The kept spokes are exactly the edges about the merged vertex, which sits at P.
    const std::vector<int> about = rotateVertex(m, A);
    EXPECT_EQ(std::set<int>(about.begin(), about.end()),
              std::set<int>(col.spokes.begin(), col.spokes.begin() + 8));
    EXPECT_EQ(about.size(), 8u);
    EXPECT_EQ(positionOf(m, A), (Point3{P[0], P[1], P[2]}));
    // Every live edge must be off B, since A is the vertex kept at P and B is retired.
    for (int f = 0; f < m.edge.num; f++) {
        const MeshEdge& g = m.edge.list[f];
        if (g.flag) {
            EXPECT_TRUE(g.start != B && g.end != B) << "edge " << f << " still uses B";
        }
    }

    std::vector<int> vm;
    // Counts are taken after compaction because m still holds the dead records. Losing 1 vertex, 3
    // edges and 2 loops leaves V - E + F unchanged.
    MeshData out = compacted(m, &vm);
    const MeshCounts after = countLive(out);
    EXPECT_EQ(after.loops, before.loops - 2);
    EXPECT_EQ(after.edges, before.edges - 3);
    EXPECT_EQ(after.vertices, before.vertices - 1);
    EXPECT_EQ(mesh3CheckMeshData(out), 0);
    EXPECT_EQ(checkMesh(out), "");
    EXPECT_EQ(rotateVertex(out, vm[A]).size(), 8u);
}

TEST(CollapseEdge, ManyCollapsesKeepTheTorusValid) {
    MeshData m = torus();
    int made = 0;
    // Every fifth edge is tried, and edges retired by earlier collapses are skipped. m keeps
    // accumulating dead records, while each successful collapse is checked on a fresh compacted
    // copy.
    for (int e = 0; e < m.edge.num; e += 5) {
        if (m.edge.list[e].flag == 0) continue;
        double P[3];
        midpoint(m, e, P);
        const Collapse c = collapse(&m, e, 10.0, P);
        made += c.done;
        if (c.done) {
            MeshData out = compacted(m);
            ASSERT_EQ(mesh3CheckMeshData(out), 0) << "after collapsing edge " << e;
            ASSERT_EQ(checkMesh(out), "") << "after collapsing edge " << e;
            ASSERT_EQ(euler(out), 0);
        }
    }
    EXPECT_GT(made, 10);
}

TEST(CollapseEdge, NamesOfACollapse) {
    MeshData m = torus();
    const int A = tv(5, 2), B = tv(6, 2);
    const int e = edgeJoining(m, A, B);
    CollapseNames nm;
    ASSERT_EQ(mesh3CheckCollapse(m, e, A, &nm), 0);
    // Cells split from (i, j) to (i+1, j+1): c, where e runs from B to A, lies below the edge
    // (X = (5, 1)); b lies above it (Y = (6, 3)).
    const int X = tv(5, 1), Y = tv(6, 3);
    const MeshEdge& g = m.edge.list[e];
    // c is the side on which e runs from B to A. So when e starts at A, c is its loopB, and b is
    // its loopA.
    EXPECT_EQ(nm.c, g.start == A ? g.loopB : g.loopA);
    EXPECT_EQ(nm.b, g.start == A ? g.loopA : g.loopB);
    // c's other two edges run A to X and X to B; b's run B to Y and Y to A.
    EXPECT_EQ(nm.cn, edgeJoining(m, A, X));
    EXPECT_EQ(nm.cp, edgeJoining(m, X, B));
    EXPECT_EQ(nm.bn, edgeJoining(m, B, Y));
    EXPECT_EQ(nm.bp, edgeJoining(m, Y, A));
    const MeshEdge& cn = m.edge.list[nm.cn];
    // ca and ba are the loops across cn from c and across bn from b.
    EXPECT_EQ(nm.ca, cn.loopA == nm.c ? cn.loopB : cn.loopA);
    const MeshEdge& bn = m.edge.list[nm.bn];
    EXPECT_EQ(nm.ba, bn.loopA == nm.b ? bn.loopB : bn.loopA);
    // cf: ca is the triangle (4, 1), (5, 1), A, in which the edge after cn runs from A to (4, 1).
    EXPECT_EQ(nm.cf, edgeJoining(m, A, tv(4, 1)));
    // bf: ba is the triangle B, (7, 3), (6, 3), in which the edge after bn runs from B to (7, 3).
    EXPECT_EQ(nm.bf, edgeJoining(m, B, tv(7, 3)));

    // Seen from B the two sides exchange roles.
    CollapseNames swapped;
    // Naming the collapse from B swaps the two triangles, and with them the c and b families of
    // names.
    ASSERT_EQ(mesh3CheckCollapse(m, e, B, &swapped), 0);
    EXPECT_EQ(swapped.c, nm.b);
    EXPECT_EQ(swapped.b, nm.c);
    EXPECT_EQ(swapped.cn, nm.bn);
    EXPECT_EQ(swapped.bn, nm.cn);

    // A neighbour loop that is not a triangle.
    mergeIntoQuad(&m, nm.cf);
    EXPECT_EQ(mesh3CheckCollapse(m, e, A, &nm), 1);
}

TEST(CollapseStar, RefusesSmallStarsBoundaryEndsAndHugeStars) {
    MeshData grid;
    ASSERT_EQ(openGrid(4, &grid), 0);
    // Grid vertex numbers for n = 4, with five vertices per row.
    auto gv = [](int i, int j) { return i + 5 * j; };
    const MeshData tetra = tetrahedron().mesh;
    const MeshData small = bicone(3).mesh;  // apexes with three spokes, rim vertices with four
    const MeshData huge = bicone(1030).mesh;
    const int apexS = vertexAt(small, {0, 0, 1}), rimS = vertexAt(small, {1, 0, 0});
    const int apexH = vertexAt(huge, {0, 0, 1}), rimH = vertexAt(huge, {1, 0, 0});
    ASSERT_GE(apexS, 0);
    ASSERT_GE(rimS, 0);
    ASSERT_GE(apexH, 0);
    ASSERT_GE(rimH, 0);
    struct Case {
        const char* name;
        const MeshData* m;
        int A, B, status;
    } cases[] = {
        {"inner edge", &grid, gv(1, 1), gv(2, 2), 0},
        {"tetrahedron", &tetra, 0, 1, 1},
        {"A with three spokes", &small, apexS, rimS, 1},
        {"B with three spokes", &small, rimS, apexS, 2},
        {"A with too many spokes", &huge, apexH, rimH, 2},
        {"B with too many spokes", &huge, rimH, apexH, 2},
        {"A on the boundary", &grid, gv(1, 0), gv(1, 1), 11},
        {"B on the boundary", &grid, gv(1, 1), gv(0, 1), 12},
    };
    for (const Case& c : cases) EXPECT_EQ(starStatus(*c.m, c.A, c.B), c.status) << c.name;
}

TEST(CollapseEdge, TetrahedronAndBoundaryEdgesNeverCollapse) {
    MeshData tetra = tetrahedron().mesh;
    const MeshData tetraBefore = tetrahedron().mesh;
    for (int e = 0; e < tetra.edge.num; e++) {
        double P[3];
        midpoint(tetra, e, P);
        // maxdist 1e9 removes the distance limit, so only the topology can refuse. sameMesh then
        // shows that refused calls wrote nothing.
        EXPECT_EQ(collapse(&tetra, e, 1e9, P).done, 0) << e;
    }
    EXPECT_TRUE(sameMesh(tetra, tetraBefore));

    MeshData grid, gridBefore;
    ASSERT_EQ(openGrid(4, &grid), 0);
    ASSERT_EQ(openGrid(4, &gridBefore), 0);
    int tried = 0;
    for (int e = 0; e < grid.edge.num; e++) {
        const MeshEdge g = grid.edge.list[e];
        // Exact comparison is enough because grid coordinates are whole numbers.
        auto onRim = [](const MeshVrtx& v) { return v.x == 0 || v.y == 0 || v.x == 4 || v.y == 4; };
        if (!onRim(grid.vrtx.list[g.start]) && !onRim(grid.vrtx.list[g.end])) continue;
        double P[3];
        midpoint(grid, e, P);
        EXPECT_EQ(collapse(&grid, e, 1e9, P).done, 0) << e;
        tried++;
    }
    // 40 of the grid's 56 edges touch the rim; only the 16 joining inner vertices are skipped.
    EXPECT_GT(tried, 30);
    EXPECT_TRUE(sameMesh(grid, gridBefore));
}

TEST(CollapseEdge, InnerEdgeOfAnOpenGridCollapsesAndKeepsTheBoundary) {
    MeshData grid;
    ASSERT_EQ(openGrid(4, &grid), 0);
    // This edge joins (1, 2) and (2, 2), which are both inner vertices.
    const int e = edgeJoining(grid, 1 + 5 * 2, 2 + 5 * 2);
    double P[3];
    midpoint(grid, e, P);
    const Collapse c = collapse(&grid, e, 10.0, P);
    ASSERT_EQ(c.done, 1);
    MeshData out = compacted(grid);
    EXPECT_EQ(mesh3CheckMeshData(out), 0);
    EXPECT_EQ(checkMesh(out), "");
    // The rim keeps its four edges per side. Loop 0, which holds no triangle since triangle t
    // becomes loop t + 1, is still walked as 16 edges.
    EXPECT_EQ(countLive(out).boundaryEdges, 16);
    EXPECT_EQ(walkLoop(out, 0).size(), 16u);
}

// On a torus only three vertices round the tube, the two ends of an edge round the tube share a
// third neighbour besides the corners of the edge's two triangles, so the ring meets it twice:
// merging would join two edges to it into a doubled edge. The fan test refuses it (a ring that
// meets a vertex twice cannot wind once round P), and the mesh stays as it was.
TEST(CollapseEdge, SharedNeighbourOutsideTheTwoTrianglesPreventsTheCollapse) {
    const int nu = 12, nv = 3;
    MeshData m, before;
    ASSERT_EQ(torusGrid(nu, nv, 3.0, 1.0, &m), 0);
    ASSERT_EQ(torusGrid(nu, nv, 3.0, 1.0, &before), 0);
    const int e = edgeJoining(m, torusVertex(nu, nv, 5, 0), torusVertex(nu, nv, 5, 1));
    const Ring r = ring(m, e);
    ASSERT_EQ(r.status, 0);
    // The ends (5, 0) and (5, 1) share the neighbours (6, 1), (4, 0) and (5, 2). Only (5, 2) lies
    // outside e's two triangles.
    EXPECT_EQ(std::count(r.vrtx.begin(), r.vrtx.begin() + r.n, torusVertex(nu, nv, 5, 2)), 2);
    double P[3];
    midpoint(m, e, P);
    EXPECT_EQ(collapse(&m, e, 1e9, P).done, 0);
    EXPECT_TRUE(sameMesh(m, before));
}

TEST(CollapseEdge, RingVertexBeyondMaxdistPreventsTheCollapse) {
    MeshData m = torus();
    const int e = edgeJoining(m, tv(7, 4), tv(8, 4));
    double P[3];
    midpoint(m, e, P);
    const Ring r = ring(m, e);
    ASSERT_EQ(r.status, 0);
    double far = 0;
    // far is the distance to the ring vertex farthest from P. A maxdist just below far refuses,
    // and one just above allows the collapse.
    for (int k = 0; k < r.n; k++) far = std::max(far, distance(positionOf(m, r.vrtx[k]), P));
    const MeshData before = torus();
    EXPECT_EQ(collapse(&m, e, far * (1 - 1e-9), P).done, 0);
    EXPECT_TRUE(sameMesh(m, before));
    EXPECT_EQ(collapse(&m, e, far * (1 + 1e-9), P).done, 1);
}

TEST(CollapseEdge, FoldingTargetPreventsTheCollapse) {
    MeshData m = torus();
    const int e = edgeJoining(m, tv(7, 4), tv(8, 4));
    const Ring r = ring(m, e);
    std::vector<Point3> pts;
    for (int k = 0; k < r.n; k++) pts.push_back(positionOf(m, r.vrtx[k]));
    // Beyond the ring along the edge: fan triangles turn over.
    double P[3];
    midpoint(m, e, P);
    const Point3 a = positionOf(m, tv(7, 4)), b = positionOf(m, tv(8, 4));
    // P moves two edge lengths along A to B past the midpoint, out of the ring, so the polygon
    // check reports 2 as it does for a point outside.
    for (int k = 0; k < 3; k++) P[k] += 2.0 * (b[k] - a[k]);
    EXPECT_EQ(verdictOf(P, pts), 2);
    const MeshData before = torus();
    EXPECT_EQ(collapse(&m, e, 1e9, P).done, 0);
    EXPECT_TRUE(sameMesh(m, before));
}

TEST(CollapseRing, VerdictsOnSmallRings) {
    const double pi = std::acos(-1.0);
    std::vector<Point3> hexagon;
    for (int k = 0; k < 6; k++) hexagon.push_back({std::cos(k * pi / 3), std::sin(k * pi / 3), 0});
    std::vector<Point3> reversed(hexagon.rbegin(), hexagon.rend());
    // An extra ring vertex goes between hexagon vertices 0 (at 0 degrees) and 1 (at 60 degrees),
    // making two spokes from the centre the given number of degrees apart.
    auto withExtra = [&](double degrees) {
        std::vector<Point3> r = hexagon;
        const double t = degrees * pi / 180;
        r.insert(r.begin() + 1, Point3{std::cos(t), std::sin(t), 0});
        return r;
    };
    const double centre[3] = {0, 0, 0}, outside[3] = {2, 0, 0};
    // This is the midpoint of hexagon vertices (1, 0, 0) and (0.5, sqrt(3)/2, 0).
    const double onEdge[3] = {0.75, std::sqrt(3.0) / 4, 0};
    const double lifted[3] = {0.1, -0.1, 0.5};
    struct Case {
        const char* name;
        const double* P;
        std::vector<Point3> ring;
        int verdict;
    } cases[] = {
        {"centre of a hexagon", centre, hexagon, 0},
        {"centre, ring run the other way", centre, reversed, 0},
        {"point above the ring", lifted, hexagon, 0},
        {"point outside the ring", outside, hexagon, 2},
        {"point on a ring edge", onEdge, hexagon, 1},
        {"spokes 1 degree apart", centre, withExtra(1), 1},
        {"spokes 3 degrees apart", centre, withExtra(3), 0},
        {"ring without a normal", outside, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0},
        {"empty ring", outside, {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(verdictOf(c.P, c.ring), c.verdict) << c.name;
}

namespace {

// A closed mesh in which the edge A-B (vertices 0 and 1) has a ring of exactly n vertices: A fans
// ring vertices 0..p, B fans p..n (ring vertex n is ring vertex 0), and a cap vertex fans the
// whole ring from below. A has p + 2 spokes and B has n - p + 2.
MeshData bigRing(int n) {
    const double pi = std::acos(-1.0);
    // p = n / 2 splits the ring so each end of A-B fans about half of it, which keeps both stars
    // small while the ring reaches n.
    const int p = n / 2;
    // Vertex 0 is A, 1 is B and 2 is the cap. Ring vertex k is mesh vertex 3 + k.
    std::vector<Point3> v = {{-0.2, 0, 0.5}, {0.2, 0, 0.5}, {0, 0, -1}};
    for (int k = 0; k < n; k++)
        v.push_back({std::cos(2 * pi * k / n), std::sin(2 * pi * k / n), 0});
    auto R = [&](int k) { return 3 + k % n; };
    std::vector<int> t;
    for (int i = 0; i < p; i++) t.insert(t.end(), {0, R(i), R(i + 1)});
    for (int i = p; i < n; i++) t.insert(t.end(), {1, R(i), R(i + 1)});
    // These two triangles, A R(p) B and B R(0) A, close the gaps between the fans. They are the
    // two triangles of edge A-B.
    t.insert(t.end(), {0, R(p), 1, 1, R(0), 0});
    // The cap's triangles list the ring in reverse so their winding matches the fans above.
    for (int i = 0; i < n; i++) t.insert(t.end(), {2, R(i + 1), R(i)});
    MeshData m;
    EXPECT_EQ(indexedMesh(v, t, &m), 0);
    return m;
}

}  // namespace

TEST(CollapseRing, RingThatWouldOverflowItsListsIsRefusedBeforeFilling) {
    MeshData fits = bigRing(kCollapseListSize);
    const int e = edgeJoining(fits, 0, 1);
    ASSERT_GE(e, 0);
    EXPECT_EQ(starStatus(fits, fits.edge.list[e].start, fits.edge.list[e].end), 0);
    const Ring r = ring(fits, e);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.n, kCollapseListSize);
    // All kCollapseListSize ring vertices are distinct, so the lists are filled exactly.
    EXPECT_EQ(std::set<int>(r.vrtx.begin(), r.vrtx.end()).size(), size_t(kCollapseListSize));

    MeshData big = bigRing(kCollapseListSize + 2);
    const MeshData before = bigRing(kCollapseListSize + 2);
    const int f = edgeJoining(big, 0, 1);
    // Each end has only about half the ring as spokes, so the star check passes and refusing this
    // edge is left to the ring.
    EXPECT_EQ(starStatus(big, big.edge.list[f].start, big.edge.list[f].end), 0);
    const Ring rb = ring(big, f);
    EXPECT_EQ(rb.status, 2);
    EXPECT_EQ(rb.n, 0);
    // The ring call leaves every list entry at -1 and n at 0, showing it refused before writing
    // anything.
    EXPECT_TRUE(std::all_of(rb.edges.begin(), rb.edges.end(), [](int x) { return x == -1; }));
    double P[3];
    midpoint(big, f, P);
    const Collapse c = collapse(&big, f, 1e9, P);
    // The collapse passes through the ring's status 2, and sameMesh confirms the mesh is
    // untouched.
    EXPECT_EQ(c.status, 2);
    EXPECT_EQ(c.done, 0);
    EXPECT_TRUE(sameMesh(big, before));
}
