// Splitting a set of mesh loops along an edge chain, and the shortest path of allowed edges.
#include "mesh/loopsplit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/grids.h"
#include "tests/support/named_meshes.h"

namespace {

// The x coordinate of the centroid of loop l (loop f + 1 is facet f).
double centreX(const NamedMesh& n, int l) {
    // Loop numbering starts at 1, so loop l is facet l - 1, stored as nine doubles (three corners
    // of x, y, z). The x values sit at offsets 0, 3 and 6; for loop 1 that is facets[0], facets[3]
    // and facets[6].
    const double* f = n.facets.data() + 9 * (l - 1);
    return (f[0] + f[3] + f[6]) / 3;
}

// A chain of one edge from vertex a to vertex b.
EdgeChain oneEdge(const MeshData& m, int a, int b) {
    // The braces fill the chain's fields in declaration order: one edge found by its end vertices,
    // then the two vertices a and b in order. The tests below show that the order a to b decides
    // which side of the chain gets which label.
    return EdgeChain{0, 1, {edgeJoining(m, a, b)}, 2, {a, b}};
}

// -1 in a field shows that the call never wrote it.
struct Split {
    int status = -1, countA = -1, countB = -1;
    std::vector<int> label;
};

// Members are prefilled with 55 and other loops with 99, so a test can tell which entries the call
// wrote. Labels 1 and 2 are passed for the two sides, and the counts of each come back in countA
// and countB.
Split split(const NamedMesh& n, const std::vector<int>& set, const EdgeChain& chain) {
    Split s;
    s.label.assign(n.mesh.loop.num, 99);
    for (int l : set) s.label[l] = 55;
    s.status = polySeparatePolySet(n.mesh, static_cast<int>(set.size()), set.data(), chain, 1, 2,
                                   &s.countA, &s.countB, s.label.data());
    return s;
}

// Starts at 1 so that loop 0 is left out; it is the loop that boundary edges have on one side.
std::vector<int> allLoops(const NamedMesh& n) {
    std::vector<int> l;
    for (int i = 1; i < n.mesh.loop.num; i++) l.push_back(i);
    return l;
}

// The expected counts, 4 on the left and 8 on the right, add up to the 12 loops of the strip.
// Reversing the chain must swap the labels but not the split.
TEST(SeparatePolySet, ChainAcrossAStripSplitsItInTwo) {
    NamedMesh s = openStrip(6);
    ASSERT_EQ(s.status, 0);
    const MeshData& m = s.mesh;
    const int lo = vertexAt(m, {2, 0, 0}), hi = vertexAt(m, {2, 1, 0});
    const std::vector<int> set = allLoops(s);
    struct Case {
        const char* name;
        int from, to;
        int leftLabel;  // label of the loops with x < 2
    };
    // Going up (+y) the loop running with the chain is on its left (x < 2): counter-clockwise
    // loops keep their inside on the left.
    const Case cases[] = {{"upwards", lo, hi, 1}, {"downwards", hi, lo, 2}};
    // countA follows label 1, so it is 4 when label 1 goes left and 8 when the reversed chain
    // sends it right.
    for (const Case& c : cases) {
        Split r = split(s, set, oneEdge(m, c.from, c.to));
        ASSERT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.countA + r.countB, static_cast<int>(set.size())) << c.name;
        EXPECT_EQ(r.countA, c.leftLabel == 1 ? 4 : 8) << c.name;
        for (int l : set)
            EXPECT_EQ(r.label[l], centreX(s, l) < 2 ? c.leftLabel : 3 - c.leftLabel)
                << c.name << " loop " << l;
        // Loop 0 is never in the set.
        EXPECT_EQ(r.label[0], 99) << "only the set's entries are written";
    }
}

// Two rows of five unit columns with two triangles each give 20 loops, 12 of them left of x = 3.
TEST(SeparatePolySet, TwoEdgeChainAcrossATallerStrip) {
    // Two strips stacked: rows y in [0,1] and [1,2]; the chain runs up x = 3 across both.
    std::vector<double> f;
    for (int row = 0; row < 2; row++)
        for (int i = 0; i < 5; i++) {
            const double x0 = i, x1 = i + 1, y0 = row, y1 = row + 1;
            // Each unit square is split along its diagonal from (x1, y0) to (x0, y1), and both
            // triangles list their corners counter-clockwise seen from +z.
            f.insert(f.end(), {x0, y0, 0, x1, y0, 0, x0, y1, 0});
            f.insert(f.end(), {x1, y0, 0, x1, y1, 0, x0, y1, 0});
        }
    NamedMesh g = buildNamed(f);
    ASSERT_EQ(g.status, 0);
    const MeshData& m = g.mesh;
    const int a = vertexAt(m, {3, 0, 0}), b = vertexAt(m, {3, 1, 0}), c = vertexAt(m, {3, 2, 0});
    // Two edges and three vertices, running upwards from a through b to c.
    EdgeChain chain{0, 2, {edgeJoining(m, a, b), edgeJoining(m, b, c)}, 3, {a, b, c}};
    const std::vector<int> set = allLoops(g);
    Split r = split(g, set, chain);
    ASSERT_EQ(r.status, 0);
    // 3 columns x 2 rows x 2 triangles on the left; the 2 columns on the right give the 8 below.
    EXPECT_EQ(r.countA, 12);
    EXPECT_EQ(r.countB, 8);
    for (int l : set) EXPECT_EQ(r.label[l], centreX(g, l) < 3 ? 1 : 2) << "loop " << l;
}

// With unit columns, triangle centroids sit at thirds: column 3 gives 3.33 and 3.67, column 4
// gives 4.33 and 4.67, and column 5 gives 5.33 and 5.67. The gapped set therefore leaves out
// column 4 alone: 8 loops left of x = 4 and the 2 loops of column 5.
TEST(SeparatePolySet, OneSidedAndDisconnectedSets) {
    NamedMesh s = openStrip(6);
    const MeshData& m = s.mesh;
    const EdgeChain chain = oneEdge(m, vertexAt(m, {2, 0, 0}), vertexAt(m, {2, 1, 0}));
    std::vector<int> left, gapped;
    for (int l : allLoops(s)) {
        if (centreX(s, l) < 2) left.push_back(l);
        if (centreX(s, l) < 4 || centreX(s, l) > 5) gapped.push_back(l);
    }
    // The chain runs along the right border of this set, so every member lies on a single side of
    // it.
    Split r = split(s, left, chain);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.countA, 4) << "a set the chain touches on one side gets one label";
    EXPECT_EQ(r.countB, 0);

    // Column 4 is missing, so the two loops of column 5 cannot be reached from the chain. They
    // must read 0, not the 55 the helper wrote, so the call clears the labels of all members
    // before it labels them.
    r = split(s, gapped, chain);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.countA, 4);
    EXPECT_EQ(r.countB, 4);
    for (int l : allLoops(s)) {
        const double x = centreX(s, l);
        if (x > 5) {
            EXPECT_EQ(r.label[l], 0) << "unreached members keep 0";
        } else if (x > 4) {
            EXPECT_EQ(r.label[l], 99) << "not a member";
        }
    }
}

// Vertex 0 is moved to the strip's far corner, so the first vertex is no longer an end of the
// chain's edge.
TEST(SeparatePolySet, ChainVertexOffItsEdgeIsStatusOne) {
    NamedMesh s = openStrip(3);
    const MeshData& m = s.mesh;
    EdgeChain chain = oneEdge(m, vertexAt(m, {1, 0, 0}), vertexAt(m, {1, 1, 0}));
    chain.vrtx[0] = vertexAt(m, {3, 0, 0});
    Split r = split(s, allLoops(s), chain);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.countA, 0);
    EXPECT_EQ(r.countB, 0);
}

// -1 marks a field the call never wrote.
struct Path {
    int status = -1, count = -1;
    std::vector<int> edges;
};

// The output buffer has 64 slots filled with -7; maxlen stays well below 64 in every call here.
// The edges are copied back only on status 0, and they are listed from ends[0] towards ends[1].
Path shortest(const MeshData& m, const std::vector<double>& w, int from, int to,
              const std::vector<unsigned char>& vok, const std::vector<unsigned char>& eok,
              int maxlen) {
    Path p;
    std::vector<int> out(64, -7);
    const int ends[2] = {from, to};
    p.status =
        polyExtraShortPath(m, w.data(), ends, vok.data(), eok.data(), maxlen, &p.count, out.data());
    if (p.status == 0) p.edges.assign(out.begin(), out.begin() + p.count);
    return p;
}

// Weights are Euclidean edge lengths, indexed by edge number.
std::vector<double> lengths(const MeshData& m) {
    std::vector<double> w(m.edge.num);
    for (int e = 0; e < m.edge.num; e++) {
        const Point3 a = positionOf(m, m.edge.list[e].start), b = positionOf(m, m.edge.list[e].end);
        w[e] = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    }
    return w;
}

TEST(ExtraShortPath, ShortestPathsAndTheirStatuses) {
    NamedMesh s = openStrip(3);
    const MeshData& m = s.mesh;
    const std::vector<double> w = lengths(m);
    const std::vector<unsigned char> allV(m.vrtx.num, 1), allE(m.edge.num, 1);
    const int b0 = vertexAt(m, {0, 0, 0}), b1 = vertexAt(m, {1, 0, 0}), b2 = vertexAt(m, {2, 0, 0}),
              b3 = vertexAt(m, {3, 0, 0});
    const std::vector<int> bottom = {edgeJoining(m, b0, b1), edgeJoining(m, b1, b2),
                                     edgeJoining(m, b2, b3)};

    // b1 and b2 are neighbours, so the path is their one edge whatever maxlen is.
    Path p = shortest(m, w, b1, b2, allV, allE, 5);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.edges, std::vector<int>{bottom[1]}) << "adjacent vertices: their common edge";

    // The three bottom edges are the shortest way from b0 to b3. maxlen 3 allows exactly that
    // path, while maxlen 2 gives status 3.
    p = shortest(m, w, b0, b3, allV, allE, 3);
    EXPECT_EQ(p.status, 0) << "exactly maxlen edges";
    EXPECT_EQ(p.edges, bottom);
    EXPECT_EQ(shortest(m, w, b0, b3, allV, allE, 2).status, 3);
    p = shortest(m, w, b3, b0, allV, allE, 3);
    EXPECT_EQ(p.edges, std::vector<int>(bottom.rbegin(), bottom.rend())) << "from ends[0]";

    // Heavy bottom edges send the path over the strip: (0,0) (0,1) (1,1) (2,1) (3,0).
    std::vector<double> heavy = w;
    // Bottom edges cost 10 and all others 1, so the four-edge route over the top costs 4 against
    // 30 along the bottom. maxlen 10 leaves room for it.
    for (int e : bottom) heavy[e] = 10;
    for (int e = 0; e < m.edge.num; e++)
        if (heavy[e] != 10) heavy[e] = 1;
    p = shortest(m, heavy, b0, b3, allV, allE, 10);
    const int t0 = vertexAt(m, {0, 1, 0}), t1 = vertexAt(m, {1, 1, 0}), t2 = vertexAt(m, {2, 1, 0});
    EXPECT_EQ(p.edges, (std::vector<int>{edgeJoining(m, b0, t0), edgeJoining(m, t0, t1),
                                         edgeJoining(m, t1, t2), edgeJoining(m, t2, b3)}));

    // Status 2 covers both equal ends and an end that cannot be reached, while status 1 is a
    // disallowed end vertex at either side.
    EXPECT_EQ(shortest(m, w, b1, b1, allV, allE, 5).status, 2) << "start = end";
    std::vector<unsigned char> noV = allV, noE = allE;
    noV[b3] = 0;
    EXPECT_EQ(shortest(m, w, b0, b3, noV, allE, 5).status, 1) << "end not allowed";
    EXPECT_EQ(shortest(m, w, b3, b0, noV, allE, 5).status, 1) << "start not allowed";
    // Every edge at b3 is masked out, so b3 is allowed but cannot be reached.
    for (int e = 0; e < m.edge.num; e++)
        if (m.edge.list[e].start == b3 || m.edge.list[e].end == b3) noE[e] = 0;
    EXPECT_EQ(shortest(m, w, b0, b3, allV, noE, 5).status, 2) << "unreachable";

    // Only the bottom border allowed: the path must keep to it.
    std::vector<unsigned char> borderV(m.vrtx.num, 0), borderE(m.edge.num, 0);
    for (int v : {b0, b1, b2, b3}) borderV[v] = 1;
    for (int e : bottom) borderE[e] = 1;
    p = shortest(m, heavy, b0, b3, borderV, borderE, 3);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.edges, bottom);
}

}  // namespace

// One scratch reused over many splits and path searches of generated cases must give what a fresh
// call gives, and be back at rest after each call.
namespace {

// A fixed linear congruential step that returns 15 bits, 0 to 32767, so every run draws the same
// rounds.
unsigned nextRandom(unsigned* s) {
    *s = *s * 1103515245u + 12345u;
    return (*s >> 16) & 0x7fffu;
}

// The rest state the work calls must restore: -1 in every slot and node, and 0 in every done and
// queued flag.
bool workAtRest(const LoopSplitWork& w) {
    for (int x : w.slot)
        if (x != -1) return false;
    for (unsigned char x : w.done)
        if (x != 0) return false;
    for (unsigned char x : w.queued)
        if (x != 0) return false;
    for (int x : w.node)
        if (x != -1) return false;
    return true;
}

}  // namespace

TEST(LoopSplitWork, ReusedScratchMatchesFreshCalls) {
    // An 8 x 6 grid: unit edges and equal diagonals give many tied shortest paths.
    NamedMesh g = grids::grid(8, 6);
    ASSERT_EQ(g.status, 0);
    const MeshData& m = g.mesh;
    const std::vector<double> w = lengths(m);
    LoopSplitWork work;
    // Set up once and reused across all 60 rounds for both kinds of call.
    polyInitLoopSplitWork(m, &work);
    unsigned seed = 7;
    for (int round = 0; round < 60; round++) {
        // A set of loops (some left out, some twice, one out of range) and a random edge chain
        // across it: a straight column x = c from row r0 to row r1.
        std::vector<int> set;
        // About one loop in ten is left out (r == 0) and about one in ten is listed twice (r ==
        // 1).
        for (int l = 1; l < m.loop.num; l++) {
            const unsigned r = nextRandom(&seed) % 10;
            if (r == 0) continue;
            set.push_back(l);
            if (r == 1) set.push_back(l);
        }
        // On rounds 0, 7, 14 and so on, an index past the loop table is appended.
        if (round % 7 == 0) set.push_back(m.loop.num + 3);
        // c ranges from 1 to 7 and r0 from 0 to 2, so the chain is always two edges up an inner
        // column and ends no higher than row 4.
        const int c = 1 + static_cast<int>(nextRandom(&seed) % 7);
        const int r0 = static_cast<int>(nextRandom(&seed) % 3), r1 = r0 + 2;
        std::vector<int> edges;
        for (int j = r0; j < r1; j++)
            edges.push_back(edgeJoining(m, vertexAt(m, {double(c), double(j), 0}),
                                        vertexAt(m, {double(c), double(j + 1), 0})));
        EdgeChain chain;
        // Builds the vertex list of the chain from its edges; it must succeed on a straight
        // column.
        ASSERT_EQ(polyGetEdgeChainVrtx(m, static_cast<int>(edges.size()), edges.data(), &chain), 0);
        // Odd rounds reverse both lists together, so the chain runs downwards and the sides swap
        // labels.
        if (round % 2 == 1) {
            std::reverse(chain.vrtx.begin(), chain.vrtx.end());
            std::reverse(chain.edge.begin(), chain.edge.end());
        }
        // Rounds 5, 16, 27, 38 and 49 copy the second vertex over the first, so both calls must
        // report status 1.
        if (round % 11 == 5) chain.vrtx[0] = chain.vrtx[1];  // off its edge: status 1

        Split fresh, kept;
        fresh.label.assign(m.loop.num, 99);
        // The index past the table is skipped here, because writing it would go outside the label
        // vector.
        for (int l : set)
            if (l < m.loop.num) fresh.label[l] = 55;
        kept.label = fresh.label;
        fresh.status = polySeparatePolySet(m, static_cast<int>(set.size()), set.data(), chain, 1, 2,
                                           &fresh.countA, &fresh.countB, fresh.label.data());
        kept.status =
            polySeparatePolySetWork(m, static_cast<int>(set.size()), set.data(), chain, 1, 2,
                                    &kept.countA, &kept.countB, kept.label.data(), &work);
        EXPECT_EQ(kept.status, fresh.status) << "round " << round;
        EXPECT_EQ(kept.countA, fresh.countA) << "round " << round;
        EXPECT_EQ(kept.countB, fresh.countB) << "round " << round;
        EXPECT_EQ(kept.label, fresh.label) << "round " << round;
        // A scratch left dirty would carry one round's marks into the next.
        EXPECT_TRUE(workAtRest(work)) << "round " << round;

        // Random allowed vertices and edges; the listed search against the masked one.
        std::vector<unsigned char> vok(m.vrtx.num, 0), eok(m.edge.num, 0);
        std::vector<int> verts, allowed;
        // Each vertex is allowed with chance 7/8 and each edge with chance 5/6. The lists hold
        // exactly the flagged items, so the listed search sees the same graph as the masked one.
        for (int v = 0; v < m.vrtx.num; v++)
            if (nextRandom(&seed) % 8 != 0) {
                vok[v] = 1;
                verts.push_back(v);
            }
        for (int e = 0; e < m.edge.num; e++)
            if (nextRandom(&seed) % 6 != 0) {
                eok[e] = 1;
                allowed.push_back(e);
            }
        // The ends are drawn freely, so they may coincide or be disallowed, which tests the error
        // statuses as well.
        const int ends[2] = {static_cast<int>(nextRandom(&seed) % m.vrtx.num),
                             static_cast<int>(nextRandom(&seed) % m.vrtx.num)};
        // maxlen runs from 4 to 13, always within the 64 output slots.
        const int maxlen = 4 + static_cast<int>(nextRandom(&seed) % 10);
        const Path plain = shortest(m, w, ends[0], ends[1], vok, eok, maxlen);
        Path listed;
        std::vector<int> out(64, -7);
        listed.status =
            polyExtraShortPathListed(m, w.data(), ends, static_cast<int>(verts.size()),
                                     verts.data(), static_cast<int>(allowed.size()), allowed.data(),
                                     maxlen, &listed.count, out.data(), &work);
        if (listed.status == 0) listed.edges.assign(out.begin(), out.begin() + listed.count);
        EXPECT_EQ(listed.status, plain.status) << "round " << round;
        EXPECT_EQ(listed.count, plain.count) << "round " << round;
        EXPECT_EQ(listed.edges, plain.edges) << "round " << round;
        EXPECT_TRUE(workAtRest(work)) << "round " << round;
    }
}
