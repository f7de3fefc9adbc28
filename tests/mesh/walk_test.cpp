// Mesh walks and queries: loop walks, loop-set vertices, edge chains, loop-set marks, vertex
// rings, inner vertices and the loop ring sweep, on small named meshes.
#include "mesh/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "tests/mesh/mesh_checks.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/grids.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"

namespace {

struct Walk {
    int status = -1;
    int count = -1;
    std::vector<int> nbrs, edges, vrtx;
};

Walk walk(const MeshData& m, int loop, int limit, int room = 256) {
    Walk w;
    w.nbrs.assign(room, -7);
    w.edges.assign(room, -7);
    w.vrtx.assign(room, -7);
    w.status =
        polyGetLoopVrtx(m, loop, limit, &w.count, w.nbrs.data(), w.edges.data(), w.vrtx.data());
    return w;
}

// The loop on the other side of edge e from loop l.
int across(const MeshData& m, int e, int l) {
    const MeshEdge& g = m.edge.list[e];
    return g.loopA == l ? g.loopB : g.loopA;
}

// The live polygon loops that have vertex v as a corner (from the independent walk).
std::set<int> loopsAt(const MeshData& m, int v) {
    std::set<int> s;
    for (int l = 1; l < m.loop.num; l++) {
        std::vector<int> w = walkLoop(m, l, 16);
        if (std::find(w.begin(), w.end(), v) != w.end()) s.insert(l);
    }
    return s;
}

std::vector<int> setVrtx(const MeshData& m, const std::vector<int>& loops, int capacity,
                         int* status) {
    std::vector<int> out(std::max(capacity, 1), -7);
    int count = -1;
    *status = polyGetLoopSetVrtx(m, static_cast<int>(loops.size()), loops.data(), capacity, &count,
                                 out.data());
    out.resize(count);
    return out;
}

std::vector<int> liveLoops(const MeshData& m) {
    std::vector<int> l;
    for (int i = 1; i < m.loop.num; i++)
        if (m.loop.list[i].flag) l.push_back(i);
    return l;
}

TEST(LoopWalk, TriangleComesFromItsLastCorner) {
    NamedMesh t = singleTriangle();
    ASSERT_EQ(t.status, 0);
    const MeshData& m = t.mesh;
    const int c0 = vertexAt(m, {0, 0, 0}), c1 = vertexAt(m, {1, 0, 0}), c2 = vertexAt(m, {0, 1, 0});
    Walk w = walk(m, 1, 256);
    ASSERT_EQ(w.status, 0);
    ASSERT_EQ(w.count, 3);
    EXPECT_EQ((std::vector<int>{w.vrtx[0], w.vrtx[1], w.vrtx[2]}), (std::vector<int>{c2, c0, c1}));
    const int from[3] = {c2, c0, c1}, to[3] = {c0, c1, c2};
    for (int i = 0; i < 3; i++) {
        const MeshEdge& e = m.edge.list[w.edges[i]];
        EXPECT_TRUE((e.start == from[i] && e.end == to[i]) ||
                    (e.start == to[i] && e.end == from[i]))
            << "edge " << i;
        EXPECT_EQ(w.nbrs[i], 0) << "a lone triangle borders only the exterior";
    }
    EXPECT_EQ(w.edges[0], m.loop.list[1].edge);
}

TEST(LoopWalk, ExteriorRunsTheBoundaryTheOtherWay) {
    NamedMesh t = singleTriangle();
    const MeshData& m = t.mesh;
    Walk in = walk(m, 1, 256), out = walk(m, 0, 256);
    ASSERT_EQ(out.status, 0);
    ASSERT_EQ(out.count, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(out.nbrs[i], 1);
    // The exterior's successor of a corner is the triangle's predecessor of it.
    for (int i = 0; i < 3; i++) {
        int k = static_cast<int>(std::find(in.vrtx.begin(), in.vrtx.begin() + 3, out.vrtx[i]) -
                                 in.vrtx.begin());
        ASSERT_LT(k, 3);
        EXPECT_EQ(out.vrtx[(i + 1) % 3], in.vrtx[(k + 2) % 3]);
    }
}

TEST(LoopWalk, NeighboursAreTheLoopsAcrossEachEdge) {
    for (NamedMesh n : {tetrahedron(), cube3(), openStrip(4)}) {
        ASSERT_EQ(n.status, 0);
        const MeshData& m = n.mesh;
        for (int l : liveLoops(m)) {
            Walk w = walk(m, l, 256);
            ASSERT_EQ(w.status, 0);
            ASSERT_EQ(w.count, 3);
            EXPECT_EQ(std::vector<int>(w.vrtx.begin(), w.vrtx.begin() + 3), walkLoop(m, l, 16));
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(w.nbrs[i], across(m, w.edges[i], l));
                const MeshEdge& e = m.edge.list[w.edges[i]];
                const int a = w.vrtx[i], b = w.vrtx[(i + 1) % 3];
                EXPECT_TRUE((e.start == a && e.end == b) || (e.start == b && e.end == a));
            }
        }
    }
}

TEST(LoopWalk, StatusesOfLimitsAndBrokenRecords) {
    NamedMesh t = tetrahedron();
    const MeshData& m = t.mesh;
    Walk w = walk(m, 1, 2);
    EXPECT_EQ(w.status, 3);
    EXPECT_EQ(w.count, 2);
    w = walk(m, 1, 0);
    EXPECT_EQ(w.status, 3);
    EXPECT_EQ(w.count, 0);
    w = walk(m, 1, 3);
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.count, 3);

    // A loop whose edge does not border it.
    MeshData bad;
    ASSERT_EQ(mesh3CopyMeshData(m, &bad), 0);
    Walk w2 = walk(m, 2, 16);
    for (int i = 0; i < 3; i++) {
        const MeshEdge& e = m.edge.list[w2.edges[i]];
        if (e.loopA != 1 && e.loopB != 1) bad.loop.list[1].edge = w2.edges[i];
    }
    w = walk(bad, 1, 16);
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.count, 0);
    EXPECT_EQ(walk(m, -1, 16).status, 1);
    EXPECT_EQ(walk(m, m.loop.num, 16).status, 1);

    // A broken link after the first step: the walk records one step and stops.
    MeshData broken;
    ASSERT_EQ(mesh3CopyMeshData(m, &broken), 0);
    Walk ok = walk(m, 1, 16);
    MeshEdge& e = broken.edge.list[ok.edges[0]];
    int elsewhere = -1;
    for (int f = 0; f < m.edge.num; f++) {
        const MeshEdge& g = m.edge.list[f];
        if (g.start != ok.vrtx[1] && g.end != ok.vrtx[1]) elsewhere = f;
    }
    ASSERT_GE(elsewhere, 0);
    (e.start == ok.vrtx[0] ? e.nextA : e.nextB) = elsewhere;
    w = walk(broken, 1, 16);
    EXPECT_EQ(w.status, 2);
    EXPECT_EQ(w.count, 1);
    (e.start == ok.vrtx[0] ? e.nextA : e.nextB) = -1;
    w = walk(broken, 1, 16);
    EXPECT_EQ(w.status, 2);
    EXPECT_EQ(w.count, 1);
}

TEST(LoopSetVrtx, BothMethodsGiveTheSortedDistinctCorners) {
    NamedMesh c = cube3();
    const MeshData& m = c.mesh;
    std::vector<int> loops = {5, 1, 9, 2, 30, 1, 17};
    std::set<int> truth;
    for (int l : loops) {
        std::vector<int> w = walkLoop(m, l, 16);
        truth.insert(w.begin(), w.end());
    }
    std::vector<int> expected(truth.begin(), truth.end());
    int status = -1;
    const int n = static_cast<int>(loops.size());
    EXPECT_EQ(setVrtx(m, loops, 3 * n, &status), expected);  // gather
    EXPECT_EQ(status, 0);
    EXPECT_EQ(setVrtx(m, loops, 3 * n - 1, &status), expected);  // marks
    EXPECT_EQ(status, 0);
    std::vector<int> all = liveLoops(m);
    EXPECT_EQ(static_cast<int>(setVrtx(m, all, 3 * static_cast<int>(all.size()), &status).size()),
              56);
}

TEST(LoopSetVrtx, OverflowGivesStatusOneAndNoVertices) {
    NamedMesh c = cube3();
    std::vector<int> loops = {1, 2, 3, 4};
    int status = -1;
    const int distinct = static_cast<int>(setVrtx(c.mesh, loops, 12, &status).size());
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(setVrtx(c.mesh, loops, distinct - 1, &status).empty());  // marks
    EXPECT_EQ(status, 1);
    EXPECT_EQ(static_cast<int>(setVrtx(c.mesh, loops, distinct, &status).size()), distinct);
    EXPECT_EQ(status, 0);
    // Gather needs room for every corner; duplicates are taken out only after sorting.
    std::vector<int> twice = {1, 1, 1};
    EXPECT_EQ(setVrtx(c.mesh, twice, 9, &status).size(), 3u);
    EXPECT_EQ(status, 0);
}

TEST(LoopSetVrtx, ExteriorLoopCountsOnlyForTheMarksMethod) {
    NamedMesh s = openStrip(2);  // boundary cycle of 6 edges
    const MeshData& m = s.mesh;
    std::vector<int> loops = {0, 1, 1};
    int status = -1;
    std::vector<int> marks = setVrtx(m, loops, 6, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(marks.size(), 6u) << "loop 0 adds the whole boundary cycle";
    std::vector<int> corners = walkLoop(m, 1, 16);
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ(setVrtx(m, loops, 9, &status), corners) << "gathering passes over loop 0";
    EXPECT_EQ(status, 0);

    NamedMesh big = openStrip(9);  // boundary cycle of 20 edges: longer than a set walk
    std::vector<int> bigLoops = {0};
    EXPECT_TRUE(setVrtx(big.mesh, bigLoops, 2, &status).empty());
    EXPECT_EQ(status, 0);
}

TEST(LoopSetVrtx, LargeSetsDenseOrSparseGiveTheSortedDistinctCorners) {
    // Large sets take out repeats either by marks over their vertex range (dense sets) or by
    // sorting (sparse ones); both must give the plain sorted set of distinct corners.
    NamedMesh g = grids::grid(40, 40);
    ASSERT_EQ(g.status, 0);
    const MeshData& m = g.mesh;
    const std::vector<int> all = liveLoops(m);
    const int nl = static_cast<int>(all.size());
    struct Case {
        const char* name;
        std::vector<int> loops;
    };
    std::vector<Case> cases;
    {
        std::vector<int> scrambled;  // every loop twice, in a scrambled order
        for (int k = 0; k < 2 * nl; k++) scrambled.push_back(all[(k * 37) % nl]);
        cases.push_back({"dense, scrambled, repeated", scrambled});
    }
    {
        std::vector<int> sparse;  // every 25th loop: few shared corners over a wide range
        for (int k = 0; k < nl; k += 25) sparse.push_back(all[k]);
        cases.push_back({"sparse", sparse});
    }
    {
        std::vector<int> ends;  // two blocks at the ends of the loop table
        for (int k = 0; k < 60; k++) ends.push_back(all[k]);
        for (int k = nl - 60; k < nl; k++) ends.push_back(all[k]);
        cases.push_back({"two far blocks", ends});
    }
    {
        std::vector<int> band;  // one row band: a range just wider than the corners
        for (int k = 400; k < 520; k++) band.push_back(all[k]);
        cases.push_back({"one band", band});
    }
    for (const Case& c : cases) {
        std::set<int> truth;
        for (int l : c.loops) {
            std::vector<int> w = walkLoop(m, l, 16);
            truth.insert(w.begin(), w.end());
        }
        const std::vector<int> expected(truth.begin(), truth.end());
        const int n = static_cast<int>(c.loops.size());
        int status = -1;
        EXPECT_EQ(setVrtx(m, c.loops, 3 * n, &status), expected) << c.name;
        EXPECT_EQ(status, 0) << c.name;
    }
}

// The corners gathered once per part of a list and united by merging are those that
// polyGetLoopSetVrtx gathers for the whole list, and the totals count every corner walked, so that
// a caller who grows a list part by part fits the same vertices and sees the same overflow.
TEST(LoopSetVrtx, GatheredPartsUniteToTheCornersOfTheWholeList) {
    NamedMesh g = grids::grid(12, 12);
    ASSERT_EQ(g.status, 0);
    MeshData m = g.mesh;
    const std::vector<int> all = liveLoops(m);
    const int nl = static_cast<int>(all.size());
    m.loop.list[all[5]].flag = 0;  // a dead loop: passed over like the exterior loop
    struct Case {
        const char* name;
        std::vector<int> loops;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one loop", {all[3]}},
        {"exterior, dead and repeated loops", {0, all[5], all[7], all[7], all[8], 0, all[9]}},
        {"interleaved far blocks", {}},
        {"every loop scrambled", {}},
    };
    for (int k = 0; k < 40; k++) cases[3].loops.push_back(all[(k % 2 == 0 ? k : nl - 1 - k)]);
    for (int k = 0; k < nl; k++) cases[4].loops.push_back(all[(k * 29) % nl]);
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.loops.size());
        int status = -1;
        const std::vector<int> expected = setVrtx(m, c.loops, 3 * n, &status);
        ASSERT_EQ(status, 0) << c.name;
        long long walked = 0;  // corners of the live listed loops, repeats included
        for (int l : c.loops)
            if (l != 0 && m.loop.list[l].flag != 0)
                walked += static_cast<long long>(walkLoop(m, l, 16).size());
        LoopSetCorners whole;
        whole.total = -1;
        polyGatherLoopSetVrtx(m, n, c.loops.data(), &whole);
        EXPECT_EQ(whole.vrtx, expected) << c.name;
        EXPECT_EQ(whole.total, walked) << c.name;
        // Split into three parts at every pair of cuts of a coarse grid and unite them in turn.
        for (int a = 0; a <= n; a += std::max(1, n / 5)) {
            for (int b = a; b <= n; b += std::max(1, n / 4)) {
                LoopSetCorners p1, p2, p3, u12, u;
                polyGatherLoopSetVrtx(m, a, c.loops.data(), &p1);
                polyGatherLoopSetVrtx(m, b - a, c.loops.data() + a, &p2);
                polyGatherLoopSetVrtx(m, n - b, c.loops.data() + b, &p3);
                polyUniteLoopSetCorners(p1, p2, &u12);
                polyUniteLoopSetCorners(u12, p3, &u);
                EXPECT_EQ(u.vrtx, expected) << c.name << " cut at " << a << ", " << b;
                EXPECT_EQ(u.total, walked) << c.name << " cut at " << a << ", " << b;
            }
        }
    }
    // Quadrilaterals hold four corners: the total exceeds the room of three per loop exactly when
    // polyGetLoopSetVrtx overflows.
    NamedMesh q = quadStrip(3);
    ASSERT_EQ(q.status, 0);
    const std::vector<int> quads = liveLoops(q.mesh);
    ASSERT_EQ(quads.size(), 3u);
    LoopSetCorners qc;
    polyGatherLoopSetVrtx(q.mesh, 3, quads.data(), &qc);
    EXPECT_EQ(qc.total, 12);
    int status = -1;
    EXPECT_EQ(setVrtx(q.mesh, quads, 12, &status), qc.vrtx);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(qc.vrtx.size(), 8u);
    EXPECT_TRUE(setVrtx(q.mesh, quads, 11, &status).empty());
    EXPECT_EQ(status, 1);
}

TEST(EdgeChain, ChainsOfEdges) {
    NamedMesh s = openStrip(3);
    const MeshData& m = s.mesh;
    const int b[4] = {vertexAt(m, {0, 0, 0}), vertexAt(m, {1, 0, 0}), vertexAt(m, {2, 0, 0}),
                      vertexAt(m, {3, 0, 0})};
    const int t0 = vertexAt(m, {0, 1, 0});
    struct Case {
        const char* name;
        std::vector<int> edges;
        int status, closed;
        std::vector<int> vrtx;
    };
    const int e01 = edgeJoining(m, b[0], b[1]), e12 = edgeJoining(m, b[1], b[2]),
              e23 = edgeJoining(m, b[2], b[3]), e1t = edgeJoining(m, b[1], t0),
              et0 = edgeJoining(m, t0, b[0]);
    const Case cases[] = {
        {"open chain along the lower border", {e01, e12, e23}, 0, 0, {b[0], b[1], b[2], b[3]}},
        {"the same chain backwards", {e23, e12, e01}, 0, 0, {b[3], b[2], b[1], b[0]}},
        {"triangle", {e01, e1t, et0}, 0, 1, {b[0], b[1], t0, b[0]}},
        {"two edges sharing a vertex", {e01, e12}, 0, 1, {b[0], b[1], b[2]}},
        {"first two edges apart", {e01, e23}, 2, -5, {}},
        {"third edge off the chain", {e01, e12, e01}, 3, -5, {}},
        {"edge number outside the table", {e01, m.edge.num}, 2, -5, {}},
    };
    for (const Case& c : cases) {
        EdgeChain chain{-5, -5, {}, -5, {}};
        const int n = static_cast<int>(c.edges.size());
        EXPECT_EQ(polyGetEdgeChainVrtx(m, n, c.edges.data(), &chain), c.status) << c.name;
        EXPECT_EQ(chain.closed, c.closed) << c.name;
        EXPECT_EQ(chain.edge, c.edges) << c.name;
        EXPECT_EQ(chain.vrtx.size(), c.edges.size() + 1) << c.name;
        if (c.status != 0) {
            EXPECT_EQ(chain.nedge, -5) << c.name;
            continue;
        }
        EXPECT_EQ(chain.nedge, n) << c.name;
        EXPECT_EQ(chain.nvrtx, n + 1) << c.name;
        EXPECT_EQ(chain.vrtx, c.vrtx) << c.name;
    }
    EdgeChain chain{-5, -5, {}, -5, {}};
    EXPECT_EQ(polyGetEdgeChainVrtx(m, 1, &e01, &chain), 1);
    EXPECT_TRUE(chain.edge.empty() && chain.vrtx.empty());
    EXPECT_EQ(chain.nedge, -5);
}

TEST(MarkLoopSet, MarksCornersAndEdgesUpToTheFirstBrokenLoop) {
    NamedMesh c = cube3();
    MeshData m;
    ASSERT_EQ(mesh3CopyMeshData(c.mesh, &m), 0);
    // Loop 40 names an edge that does not border it.
    const int foreign = m.loop.list[1].edge;
    ASSERT_NE(m.edge.list[foreign].loopA, 40);
    ASSERT_NE(m.edge.list[foreign].loopB, 40);
    m.loop.list[40].edge = foreign;
    std::vector<int> loops = {7, 20, 40, 33};
    std::vector<unsigned char> vm(m.vrtx.num, 1), em(m.edge.num, 1);
    EXPECT_EQ(polyMarkLoopSet(m, 4, loops.data(), vm.data(), em.data()), 0);
    std::set<int> vs, es;
    for (int l : {7, 20}) {
        Walk w = walk(m, l, 16);
        vs.insert(w.vrtx.begin(), w.vrtx.begin() + w.count);
        es.insert(w.edges.begin(), w.edges.begin() + w.count);
    }
    for (int v = 0; v < m.vrtx.num; v++) EXPECT_EQ(vm[v], vs.count(v) ? 1 : 0) << "vertex " << v;
    for (int e = 0; e < m.edge.num; e++) EXPECT_EQ(em[e], es.count(e) ? 1 : 0) << "edge " << e;
}

struct Ring {
    int status = -1;
    std::vector<int> loops, edges, vrtx;
};

Ring grow(const MeshData& m, int seed, int nring) {
    Ring r;
    std::vector<int> l(kRingListSize, -7), e(kRingListSize, -7), v(kRingListSize, -7);
    int nl = -1, ne = -1, nv = -1;
    r.status = polyGrowVrtxRing(m, seed, nring, &nl, l.data(), &ne, e.data(), &nv, v.data());
    r.loops.assign(l.begin(), l.begin() + nl);
    r.edges.assign(e.begin(), e.begin() + ne);
    r.vrtx.assign(v.begin(), v.begin() + nv);
    return r;
}

// Graph distance (over live edges) from the seed to every vertex; -1 when farther than maxd.
std::vector<int> distances(const MeshData& m, int seed, int maxd) {
    std::vector<int> d(m.vrtx.num, -1);
    d[seed] = 0;
    for (int r = 0; r < maxd; r++)
        for (int e = 0; e < m.edge.num; e++) {
            const MeshEdge& g = m.edge.list[e];
            if (!g.flag) continue;
            if (d[g.start] == r && d[g.end] < 0) d[g.end] = r + 1;
            if (d[g.end] == r && d[g.start] < 0) d[g.start] = r + 1;
        }
    return d;
}

TEST(GrowVrtxRing, RingCountZeroGivesOnlyTheSeed) {
    NamedMesh c = cube3();
    Ring r = grow(c.mesh, 5, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.loops.empty());
    EXPECT_TRUE(r.edges.empty());
    EXPECT_EQ(r.vrtx, std::vector<int>{5});
}

TEST(GrowVrtxRing, OneRingIsTheStarOfTheSeed) {
    NamedMesh f = fan(7, 0.5);
    const MeshData& m = f.mesh;
    const int centre = vertexAt(m, {0, 0, 0.5});
    Ring r = grow(m, centre, 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::set<int>(r.loops.begin(), r.loops.end()), loopsAt(m, centre));
    EXPECT_EQ(r.loops.size(), 7u);
    EXPECT_EQ(r.edges.size(), 7u);
    ASSERT_EQ(r.vrtx.size(), 8u);
    EXPECT_EQ(r.vrtx[0], centre);

    // A boundary vertex of the strip never lists the exterior loop.
    NamedMesh s = openStrip(3);
    Ring b = grow(s.mesh, vertexAt(s.mesh, {1, 0, 0}), 1);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.loops.size(), 3u);
    EXPECT_EQ(b.edges.size(), 4u);
    EXPECT_EQ(b.vrtx.size(), 5u);
}

TEST(GrowVrtxRing, RingsFollowGraphDistance) {
    NamedMesh c = cube3();
    const MeshData& m = c.mesh;
    const int seed = vertexAt(m, {1, 1, 0});  // inside the bottom face
    ASSERT_GE(seed, 0);
    for (int nring : {1, 2, 3}) {
        Ring r = grow(m, seed, nring);
        ASSERT_EQ(r.status, 0);
        std::vector<int> d = distances(m, seed, nring + 1);
        std::set<int> vs, ls, es;
        for (int v = 0; v < m.vrtx.num; v++)
            if (d[v] >= 0 && d[v] <= nring) vs.insert(v);
        for (int v = 0; v < m.vrtx.num; v++) {
            if (d[v] < 0 || d[v] >= nring) continue;
            std::set<int> at = loopsAt(m, v);
            ls.insert(at.begin(), at.end());
            for (int e = 0; e < m.edge.num; e++)
                if (m.edge.list[e].start == v || m.edge.list[e].end == v) es.insert(e);
        }
        EXPECT_EQ(std::set<int>(r.vrtx.begin(), r.vrtx.end()), vs) << nring;
        EXPECT_EQ(r.vrtx.size(), vs.size()) << "no repeats";
        EXPECT_EQ(std::set<int>(r.loops.begin(), r.loops.end()), ls) << nring;
        EXPECT_EQ(r.loops.size(), ls.size());
        EXPECT_EQ(std::set<int>(r.edges.begin(), r.edges.end()), es) << nring;
        EXPECT_EQ(r.edges.size(), es.size());
        for (size_t i = 1; i < r.vrtx.size(); i++)
            EXPECT_LE(d[r.vrtx[i - 1]], d[r.vrtx[i]]) << "vertices come ring by ring";
    }
}

TEST(GrowVrtxRing, FullListsGiveAStatusAndNoCounts) {
    NamedMesh c = buildNamed(makeBox(0, 0, 0, 1, 1, 1, 24).corners);
    ASSERT_EQ(c.status, 0);
    Ring r = grow(c.mesh, 0, 60);
    EXPECT_EQ(r.status, 2) << "the edge list fills first on a closed triangle mesh";
    EXPECT_TRUE(r.loops.empty() && r.edges.empty() && r.vrtx.empty());
}

// The rings written out plainly: each rotation about a vertex of ring r (in list order, from the
// vertex's edge) appends its new loops, then its new edges, then its new vertices, each list
// searched from the start; a full list ends the growth with its status.
Ring plainRings(const MeshData& m, int seed, int nring) {
    Ring r;
    r.vrtx = {seed};
    auto has = [](const std::vector<int>& l, int x) {
        return std::find(l.begin(), l.end(), x) != l.end();
    };
    size_t from = 0;
    for (int ring = 0; ring < nring; ring++) {
        const size_t to = r.vrtx.size();
        for (size_t i = from; i < to; i++) {
            const int v = r.vrtx[i];
            std::vector<int> spokes, sides, others;
            const int first = m.vrtx.list[v].edge;
            int f = first;
            bool closed = false;
            for (int step = 0; step < 256 && !closed; step++) {
                const MeshEdge& e = m.edge.list[f];
                const bool out = e.start == v;
                spokes.push_back(f);
                sides.push_back(out ? e.loopB : e.loopA);
                others.push_back(out ? e.end : e.start);
                f = out ? e.nextB : e.nextA;
                closed = f == first;
            }
            if (!closed) continue;
            for (int l : sides) {
                if (l <= 0 || has(r.loops, l)) continue;
                if (r.loops.size() == kRingListSize) return Ring{1, {}, {}, {}};
                r.loops.push_back(l);
            }
            for (int e : spokes) {
                if (has(r.edges, e)) continue;
                if (r.edges.size() == kRingListSize) return Ring{2, {}, {}, {}};
                r.edges.push_back(e);
            }
            for (int o : others) {
                if (has(r.vrtx, o)) continue;
                if (r.vrtx.size() == kRingListSize) return Ring{3, {}, {}, {}};
                r.vrtx.push_back(o);
            }
        }
        from = to;
    }
    r.status = 0;
    return r;
}

// The growth finds listed values in a table rather than by scanning its lists; the lists, their
// order and the statuses of full lists are those of the plain growth: seeds across a fine grid
// and a box, ring counts from 1 until the lists fill.
TEST(GrowVrtxRing, ListsAreThoseOfThePlainGrowth) {
    NamedMesh g = grids::grid(30, 30);
    ASSERT_EQ(g.status, 0);
    NamedMesh b = buildNamed(makeBox(0, 0, 0, 1, 1, 1, 24).corners);
    ASSERT_EQ(b.status, 0);
    int full = 0;
    for (const MeshData* m : {&g.mesh, &b.mesh}) {
        for (int seed = 0; seed < m->vrtx.num; seed += 331) {
            for (int nring : {1, 2, 4, 9, 40}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", rings " << nring);
                const Ring r = grow(*m, seed, nring), want = plainRings(*m, seed, nring);
                EXPECT_EQ(r.status, want.status);
                EXPECT_EQ(r.loops, want.loops);
                EXPECT_EQ(r.edges, want.edges);
                EXPECT_EQ(r.vrtx, want.vrtx);
                if (want.status != 0) full++;
            }
        }
    }
    EXPECT_GT(full, 0);
}

std::vector<int> inner(const MeshData& m, const std::vector<int>& loops, int capacity,
                       int* status) {
    std::vector<int> out(std::max(capacity, 1), -7);
    int count = -1;
    *status = polyGetLoopSetPnts(m, static_cast<int>(loops.size()), loops.data(), capacity, &count,
                                 out.data());
    out.resize(count);
    return out;
}

TEST(LoopSetPnts, InnerVerticesOfLoopSets) {
    int status = -1;
    NamedMesh s = openStrip(4);
    EXPECT_TRUE(inner(s.mesh, liveLoops(s.mesh), 64, &status).empty())
        << "a strip one triangle wide has no inner vertex";
    EXPECT_EQ(status, 0);

    NamedMesh c = cube3();
    const MeshData& m = c.mesh;
    std::vector<int> bottom;  // the 18 triangles of the face z = 0
    for (int l : liveLoops(m)) {
        std::vector<int> w = walkLoop(m, l, 16);
        bool onFace = true;
        for (int v : w) onFace = onFace && positionOf(m, v)[2] == 0.0;
        if (onFace) bottom.push_back(l);
    }
    ASSERT_EQ(bottom.size(), 18u);
    std::vector<int> expected;
    for (double x : {1.0, 2.0})
        for (double y : {1.0, 2.0}) expected.push_back(vertexAt(m, {x, y, 0}));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(inner(m, bottom, 64, &status), expected);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(inner(m, bottom, 3, &status).empty());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(inner(m, liveLoops(m), 64, &status).size(), 56u) << "a closed mesh is all inside";

    NamedMesh f = fan(6);
    std::vector<int> fanLoops = liveLoops(f.mesh);
    EXPECT_EQ(inner(f.mesh, fanLoops, 64, &status), std::vector<int>{vertexAt(f.mesh, {0, 0, 0})});
    fanLoops.push_back(0);
    EXPECT_EQ(inner(f.mesh, fanLoops, 64, &status).size(), 7u)
        << "listing loop 0 lets the boundary vertices qualify";
}

// Makes vertex v's rotation start at the spoke `past` loops past loop t. With 2 the rotation
// meets every loop about v other than t and its two neighbours before a listed one; with 1 it
// starts at t's neighbour.
void startRotationPast(MeshData* m, int v, int t, int past = 2) {
    std::vector<int> edges = rotateVertex(*m, v);
    const int k = static_cast<int>(edges.size());
    for (int i = 0; i < k; i++) {
        const MeshEdge& e = m->edge.list[edges[i]];
        const int side = (v == e.start) ? e.loopB : e.loopA;
        if (side == t) {
            m->vrtx.list[v].edge = edges[(i + past) % k];
            return;
        }
    }
}

int sweep(const MeshData& m, int loop, std::vector<int>* list) {
    list->assign(256, -7);
    int count = -1;
    int status = polyGetLoopRingSweep(m, loop, &count, list->data());
    list->resize(status == 0 ? count : 0);
    return status;
}

TEST(LoopRingSweep, EdgeNeighboursFirstThenLoopsAboutTheCorners) {
    NamedMesh t = tetrahedron();
    std::vector<int> list;
    ASSERT_EQ(sweep(t.mesh, 2, &list), 0);
    Walk w = walk(t.mesh, 2, 16);
    EXPECT_EQ(list, std::vector<int>(w.nbrs.begin(), w.nbrs.begin() + 3));

    NamedMesh s = openStrip(1);
    ASSERT_EQ(sweep(s.mesh, 1, &list), 0);
    Walk ws = walk(s.mesh, 1, 16);
    EXPECT_EQ(list, std::vector<int>(ws.nbrs.begin(), ws.nbrs.begin() + 3))
        << "repeats and loop 0 are kept";

    // A double cone with every corner's rotation starting past the loop lists every loop that
    // shares a corner: 3 neighbours, k - 3 more about the apex and one more below each rim corner.
    NamedMesh b = bicone(250);
    MeshData m;
    ASSERT_EQ(mesh3CopyMeshData(b.mesh, &m), 0);
    Walk wb = walk(m, 1, 16);
    for (int i = 0; i < 3; i++) startRotationPast(&m, wb.vrtx[i], 1);
    ASSERT_EQ(sweep(m, 1, &list), 0);
    EXPECT_EQ(list.size(), 252u);
    std::set<int> around;
    for (int i = 0; i < 3; i++) {
        std::set<int> at = loopsAt(m, wb.vrtx[i]);
        around.insert(at.begin(), at.end());
    }
    around.erase(1);
    EXPECT_EQ(std::set<int>(list.begin(), list.end()), around);

    // A rotation that meets a listed loop first adds nothing more: the apex's starts at a
    // neighbour of the loop.
    startRotationPast(&m, vertexAt(m, {0, 0, 1}), 1, 1);
    ASSERT_EQ(sweep(m, 1, &list), 0);
    EXPECT_EQ(list.size(), 5u);
}

TEST(LoopRingSweep, FullListAndLongRotationsGiveStatuses) {
    std::vector<int> list;
    NamedMesh b = bicone(256);
    MeshData m;
    ASSERT_EQ(mesh3CopyMeshData(b.mesh, &m), 0);
    Walk wb = walk(m, 1, 16);
    for (int i = 0; i < 3; i++) startRotationPast(&m, wb.vrtx[i], 1);
    EXPECT_EQ(sweep(m, 1, &list), 1) << "258 loops do not fit in 256 entries";

    NamedMesh l = bicone(257);
    EXPECT_EQ(sweep(l.mesh, 1, &list), 2) << "the apex has 257 spokes";

    MeshData broken;
    NamedMesh t = tetrahedron();
    ASSERT_EQ(mesh3CopyMeshData(t.mesh, &broken), 0);
    Walk wt = walk(broken, 1, 16);
    // Corner 1's edge is one that does not touch it.
    for (int e = 0; e < broken.edge.num; e++) {
        const MeshEdge& g = broken.edge.list[e];
        if (g.start != wt.vrtx[1] && g.end != wt.vrtx[1]) broken.vrtx.list[wt.vrtx[1]].edge = e;
    }
    EXPECT_EQ(sweep(broken, 1, &list), 1);
    broken.loop.list[1].edge = -1;
    EXPECT_EQ(sweep(broken, 1, &list), 1) << "the loop walk's status";
}

}  // namespace
