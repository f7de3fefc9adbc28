// Mesh compaction (dense copy of the items in use with old-to-new maps) and the structural check.
#include "mesh/compact.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/mesh/collapse_fixtures.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/mesh/smooth_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/tempdir.h"

namespace {

// Result of one compaction: the call's status, one map entry per input loop, edge and vertex, and
// the compacted mesh.
struct Compacted {
    int status = -1;
    std::vector<int> loopmap, edgemap, vrtxmap;
    MeshData out;
};

// The maps are sized by the input counts and pre-filled with -7, so any entry the compaction
// leaves unwritten cannot pass as a dropped item (0) or a kept one.
Compacted compact(const MeshData& m) {
    Compacted c;
    c.loopmap.assign(static_cast<size_t>(m.loop.num), -7);
    c.edgemap.assign(static_cast<size_t>(m.edge.num), -7);
    c.vrtxmap.assign(static_cast<size_t>(m.vrtx.num), -7);
    c.status = mesh3GenCompactObj(m, c.loopmap.data(), c.edgemap.data(), c.vrtxmap.data(), &c.out);
    return c;
}

// A closed 12 by 8 torus grid with radii 3 and 1; EXPECT rather than ASSERT because gtest's ASSERT
// cannot be used in a function that returns a value.
MeshData torus() {
    MeshData m;
    EXPECT_EQ(torusGrid(12, 8, 3.0, 1.0, &m), 0);
    return m;
}

// Lattice of n with height 0 everywhere, keeping only the mesh.
MeshData flatLattice(int n) {
    return lattice(n, [](int, int) { return 0.0; }).mesh;
}

// An open n grid, whose outer edges have the exterior loop 0 on one side, which the boundary tests
// rely on.
MeshData grid(int n) {
    MeshData m;
    EXPECT_EQ(openGrid(n, &m), 0);
    return m;
}

// Every kept item maps to a live item of out whose fields are its own fields mapped; every
// dropped item maps to 0; the new numbers are dense and in table order.
void expectConsistentMaps(const MeshData& m, const Compacted& c) {
    // Loop numbering starts at 1 because loop 0 is the exterior loop, which always maps to 0.
    // Edges and vertices start at 0, so a dropped edge or vertex and the first kept one share the
    // value 0; the checks tell them apart by the input flag.
    int nextLoop = 1, nextEdge = 0, nextVrtx = 0;
    EXPECT_EQ(c.loopmap[0], 0);
    for (int l = 1; l < m.loop.num; l++) {
        if (m.loop.list[l].flag == 0) {
            EXPECT_EQ(c.loopmap[l], 0) << "dead loop " << l;
            continue;
        }
        // ASSERT stops before a wrong number is used to index out. Example: live loops 1, 2 and 4
        // must become 1, 2 and 3.
        ASSERT_EQ(c.loopmap[l], nextLoop++) << "loop " << l;
        const MeshLoop& n = c.out.loop.list[c.loopmap[l]];
        EXPECT_EQ(n.flag, 1);
        EXPECT_EQ(n.edge, c.edgemap[m.loop.list[l].edge]);
    }
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        if (g.flag == 0) {
            EXPECT_EQ(c.edgemap[e], 0) << "dead edge " << e;
            continue;
        }
        ASSERT_EQ(c.edgemap[e], nextEdge++) << "edge " << e;
        const MeshEdge& n = c.out.edge.list[c.edgemap[e]];
        EXPECT_EQ(n.flag, 1);
        // Every link is translated through the maps: both side loops, both end vertices and both
        // successors.
        EXPECT_EQ(n.loopA, c.loopmap[g.loopA]);
        EXPECT_EQ(n.loopB, c.loopmap[g.loopB]);
        EXPECT_EQ(n.start, c.vrtxmap[g.start]);
        EXPECT_EQ(n.end, c.vrtxmap[g.end]);
        EXPECT_EQ(n.nextA, c.edgemap[g.nextA]);
        EXPECT_EQ(n.nextB, c.edgemap[g.nextB]);
    }
    // A vertex counts as kept only if some live edge starts or ends at it, whatever its own flag;
    // this quadratic scan is fine at test sizes.
    for (int v = 0; v < m.vrtx.num; v++) {
        bool used = false;
        for (int e = 0; e < m.edge.num; e++) {
            const MeshEdge& g = m.edge.list[e];
            used = used || (g.flag != 0 && (g.start == v || g.end == v));
        }
        if (!used) {
            EXPECT_EQ(c.vrtxmap[v], 0) << "unused vertex " << v;
            continue;
        }
        ASSERT_EQ(c.vrtxmap[v], nextVrtx++) << "vertex " << v;
        const MeshVrtx &o = m.vrtx.list[v], &n = c.out.vrtx.list[c.vrtxmap[v]];
        EXPECT_EQ(n.flag, 1);
        EXPECT_EQ(n.edge, c.edgemap[o.edge]);
        // Coordinates must be copied exactly, so doubles are compared with plain equality.
        EXPECT_EQ(n.x, o.x);
        EXPECT_EQ(n.y, o.y);
        EXPECT_EQ(n.z, o.z);
    }
    // Each count equals the next number that would have been handed out; the loop count includes
    // loop 0.
    EXPECT_EQ(c.out.loop.num, nextLoop);
    EXPECT_EQ(c.out.edge.num, nextEdge);
    EXPECT_EQ(c.out.vrtx.num, nextVrtx);
}

// A live edge with the exterior loop 0 on either side.
bool onBoundary(const MeshData& m, int e) {
    return m.edge.list[e].flag == 1 && (m.edge.list[e].loopA == 0 || m.edge.list[e].loopB == 0);
}

// Lowest-numbered boundary edge, or -1 for a mesh without boundary such as the torus.
int firstBoundaryEdge(const MeshData& m) {
    for (int e = 0; e < m.edge.num; e++)
        if (onBoundary(m, e)) return e;
    return -1;
}

// A live inner edge of the grid with a low number other than 0, so that removing it renumbers the
// edges after it while the inner edge 0 stays edge 0.
int lowInteriorEdge(const MeshData& m) {
    // Starts at 1 so that edge 0 is never chosen; -1 if every live edge from 1 on is on the
    // boundary.
    for (int e = 1; e < m.edge.num; e++)
        if (m.edge.list[e].flag == 1 && !onBoundary(m, e)) return e;
    return -1;
}

}  // namespace

// Without dead items every map is the identity, each table is sized exactly to its count, and both
// structural checks pass: status 0 and an empty problem string.
TEST(Compact, MeshWithoutDeadItemsCompactsToAnIdenticalCopy) {
    MeshData m = torus();
    Compacted c = compact(m);
    ASSERT_EQ(c.status, 0);
    EXPECT_TRUE(sameMesh(c.out, m));
    for (int l = 0; l < m.loop.num; l++) EXPECT_EQ(c.loopmap[l], l);
    for (int e = 0; e < m.edge.num; e++) EXPECT_EQ(c.edgemap[e], e);
    for (int v = 0; v < m.vrtx.num; v++) EXPECT_EQ(c.vrtxmap[v], v);
    EXPECT_EQ(c.out.loop.size, m.loop.num);
    EXPECT_EQ(c.out.edge.size, m.edge.num);
    EXPECT_EQ(c.out.vrtx.size, m.vrtx.num);
    EXPECT_EQ(mesh3CheckMeshData(c.out), 0);
    EXPECT_EQ(checkMesh(c.out), "");
}

TEST(Compact, DropsDeadItemsAndMapsEveryKeptItemToALiveOne) {
    MeshData m = torus();
    const int e = 40;
    // Read before merging, because the merge drops this loop together with edge 40, leaving one
    // loop and one edge fewer and a quadrilateral in their place.
    const int gone = m.edge.list[e].loopB;
    mergeIntoQuad(&m, e);
    // Odd head values show that the header entries are carried through unchanged.
    m.head[0] = 5;
    m.head[2] = -3;
    Compacted c = compact(m);
    ASSERT_EQ(c.status, 0);
    expectConsistentMaps(m, c);
    EXPECT_EQ(c.loopmap[gone], 0);
    EXPECT_EQ(c.edgemap[e], 0);
    EXPECT_EQ(c.out.loop.num, m.loop.num - 1);
    EXPECT_EQ(c.out.edge.num, m.edge.num - 1);
    EXPECT_EQ(c.out.vrtx.num, m.vrtx.num);
    EXPECT_EQ(c.out.head[0], 5);
    EXPECT_EQ(c.out.head[2], -3);
    // The quadrilateral survives the compaction and is still refused by the check.
    EXPECT_EQ(mesh3CheckMeshData(m), 1);
    EXPECT_EQ(mesh3CheckMeshData(c.out), 1);
}

TEST(Compact, DropsAVertexThatNoLiveEdgeUses) {
    // Two triangles sharing an edge plus a vertex that no triangle uses.
    MeshData m;
    // Point 1 at (9,9,9) is named by no index, so it is dropped. Old vertex 2 at (1,0,0) then
    // becomes vertex 1, which is why x is 1.0, and 4 vertices remain.
    ASSERT_EQ(indexedMesh({{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                          {0, 2, 3, 0, 3, 4}, &m),
              0);
    Compacted c = compact(m);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.vrtxmap[1], 0);
    EXPECT_EQ(c.out.vrtx.num, 4);
    EXPECT_EQ(c.vrtxmap[2], 1);
    EXPECT_EQ(c.out.vrtx.list[1].x, 1.0);
    EXPECT_EQ(checkMesh(c.out), "");
    EXPECT_EQ(mesh3CheckMeshData(c.out), 0);
}

TEST(Compact, ExteriorLoopFollowsItsLiveBoundaryEdgeThroughTheEdgeMap) {
    MeshData m = grid(4);
    const int dead = lowInteriorEdge(m);
    mergeIntoQuad(&m, dead);
    // A boundary edge numbered after the removed edge, so that its number changes.
    int b = -1;
    // Scanning down from the top and stopping at the first hit picks the highest-numbered boundary
    // edge above the removed one. Its new number is one lower, hence b - 1.
    for (int e = m.edge.num - 1; e > dead && b < 0; e--)
        if (onBoundary(m, e)) b = e;
    // b stays -1 when no boundary edge lies above the removed edge.
    ASSERT_GT(b, 0);
    m.loop.list[0].edge = b;
    Compacted c = compact(m);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.edgemap[b], b - 1);
    EXPECT_EQ(c.out.loop.list[0].edge, c.edgemap[b]);
    EXPECT_EQ(c.out.loop.list[0].flag, 1);
    // A non-empty walk shows that loop 0 can be walked from its translated edge.
    EXPECT_FALSE(walkLoop(c.out, 0).empty());
}

TEST(Compact, ExteriorLoopWithADeadOrInnerEdgeGetsALiveBoundaryEdge) {
    // In both runs the compaction must give loop 0 the image of the input's first boundary edge in
    // table order. In one run loop 0 names the removed edge; in the other it names the
    // highest-numbered live inner edge.
    for (bool deadEdge : {true, false}) {
        SCOPED_TRACE(deadEdge ? "loop 0 names a dead edge" : "loop 0 names an inner edge");
        MeshData m = grid(4);
        const int dead = lowInteriorEdge(m);
        mergeIntoQuad(&m, dead);
        int inner = -1;
        for (int e = m.edge.num - 1; e >= 0 && inner < 0; e--)
            if (m.edge.list[e].flag == 1 && !onBoundary(m, e)) inner = e;
        m.loop.list[0].edge = deadEdge ? dead : inner;
        Compacted c = compact(m);
        ASSERT_EQ(c.status, 0);
        const int got = c.out.loop.list[0].edge;
        EXPECT_EQ(got, c.edgemap[firstBoundaryEdge(m)]);
        EXPECT_TRUE(onBoundary(c.out, got));
        EXPECT_FALSE(walkLoop(c.out, 0).empty());
        // The edge 0 of the result is not on the boundary: the plain "edge 0" would be wrong.
        EXPECT_FALSE(onBoundary(c.out, 0));
    }
}

TEST(Compact, ClosedMeshKeepsItsExteriorEdgeThroughTheMap) {
    MeshData m = torus();
    // The torus has no boundary and no dead items, so edge 7 maps to 7 and loop 0 keeps it.
    m.loop.list[0].edge = 7;
    Compacted c = compact(m);
    EXPECT_EQ(c.out.loop.list[0].edge, 7);
    MeshData empty;
    ASSERT_EQ(mesh3AlcMeshData(1, 0, 0, 0, &empty), 0);
    // A mesh whose only item is loop 0 and which has no edges: the result must keep that loop with
    // edge 0 and still have no edges.
    empty.loop.num = 1;
    empty.loop.list[0] = MeshLoop{1, 0};
    Compacted e = compact(empty);
    ASSERT_EQ(e.status, 0);
    EXPECT_EQ(e.out.loop.num, 1);
    EXPECT_EQ(e.out.loop.list[0].edge, 0);
    EXPECT_EQ(e.out.edge.num, 0);
}

TEST(Compact, LogsTheOldAndNewCounts) {
    TempDir dir;
    traceReset();
    // Traces go to a file in a temporary folder; the trace number is switched on as given.
    traceOpen("", dir.file("run.log").c_str());
    traceOn(22131);
    MeshData m = torus();
    // Merging edge 3 removes one loop and one edge and no vertex, which gives the expected new
    // counts.
    mergeIntoQuad(&m, 3);
    Compacted c = compact(m);
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    // Finds "<label>" and reads the integer after it: the offset is the label length plus 2 for
    // the angle brackets. Gives -1 when the label is missing.
    auto value = [&](const char* label) {
        const size_t at = log.find(std::string("<") + label + ">");
        int v = -1;
        if (at != std::string::npos)
            std::sscanf(log.c_str() + at + std::string(label).size() + 2, "%d", &v);
        return v;
    };
    EXPECT_EQ(value("initlp="), m.loop.num);
    EXPECT_EQ(value("inited="), m.edge.num);
    EXPECT_EQ(value("initvx="), m.vrtx.num);
    // The torus is closed, so both boundary counts are 0.
    EXPECT_EQ(value("initbd="), 0);
    EXPECT_EQ(value("newlp="), m.loop.num - 1);
    EXPECT_EQ(value("newed="), m.edge.num - 1);
    EXPECT_EQ(value("newvx="), m.vrtx.num);
    EXPECT_EQ(value("newbd="), 0);
    EXPECT_NE(log.find("mesh3GenCompactObj"), std::string::npos);
}

// --- The structural check ---

TEST(CheckMesh, AcceptsMeshesAsTheBuildDeliversThem) {
    // Meshes from four different builders all pass the check with status 0.
    EXPECT_EQ(mesh3CheckMeshData(torus()), 0);
    EXPECT_EQ(mesh3CheckMeshData(flatLattice(3)), 0);
    EXPECT_EQ(mesh3CheckMeshData(cube3().mesh), 0);
    EXPECT_EQ(mesh3CheckMeshData(tetrahedron().mesh), 0);
}

namespace {

// The vertex at which the walk of loop l enters its edge.
int walkStart(const MeshData& m, int l) {
    // A negative edge number falls back to a default edge. A loop on side A enters its edge at
    // start, otherwise at end.
    const MeshEdge& e = m.loop.list[l].edge >= 0 ? m.edge.list[m.loop.list[l].edge] : MeshEdge{};
    return e.loopA == l ? e.start : e.end;
}

// The next link of edge e on the side of loop l.
int* nextOn(MeshData* m, int e, int l) {
    // Points at nextA when l is on side A and at nextB otherwise, so a caller can rewrite the
    // successor on that loop's side.
    MeshEdge& g = m->edge.list[e];
    return g.loopA == l ? &g.nextA : &g.nextB;
}

bool touches(const MeshEdge& g, int v) {
    return g.start == v || g.end == v;
}

// One broken mesh: its label, the status the check must return, and a factory that builds it
// fresh.
struct BrokenCase {
    const char* name;
    int status;
    std::function<MeshData()> make;
};

}  // namespace

// Each case breaks one rule in an otherwise valid mesh, and the check must report that rule's own
// status.
TEST(CheckMesh, ReportsEachBrokenRuleWithItsStatus) {
    const std::vector<BrokenCase> cases = {
        {"quadrilateral loop", 1,
         [] {
             MeshData m = torus();
             // Merging edge 20 leaves a four-sided loop: status 1, as in the compaction test.
             mergeIntoQuad(&m, 20);
             return m;
         }},
        {"loop edge without the loop on either side", 1,
         [] {
             MeshData m = torus();
             // Loop 1 is pointed at the first edge that has loop 1 on neither side.
             for (int e = 0; e < m.edge.num; e++) {
                 const MeshEdge& g = m.edge.list[e];
                 if (g.loopA != 1 && g.loopB != 1) {
                     m.loop.list[1].edge = e;
                     break;
                 }
             }
             return m;
         }},
        {"walk that breaks", 2,
         [] {
             MeshData m = torus();
             const int e = m.loop.list[1].edge;
             const MeshEdge& g = m.edge.list[e];
             // The successor on loop 1's side of its first edge is redirected to an edge touching
             // neither of its ends, so the walk cannot go on: status 2.
             for (int f = 0; f < m.edge.num; f++) {
                 const MeshEdge& h = m.edge.list[f];
                 if (!touches(h, g.start) && !touches(h, g.end)) {
                     *nextOn(&m, e, 1) = f;
                     break;
                 }
             }
             return m;
         }},
        {"walk that never returns to its first edge", 3,
         [] {
             MeshData m = torus();
             const int e1 = m.loop.list[1].edge;
             // d1 is where loop 1's walk enters e1. An edge ending at d1 is claimed for loop 1 on
             // side A, linked to e1 and made the loop's first edge. The walk then goes into the
             // old cycle, and no edge of that cycle links back to f: status 3.
             const int d1 = walkStart(m, 1);
             for (int f = 0; f < m.edge.num; f++) {
                 MeshEdge& h = m.edge.list[f];
                 if (h.end == d1 && h.loopA != 1 && h.loopB != 1) {
                     h.loopA = 1;
                     h.nextA = e1;
                     m.loop.list[1].edge = f;
                     break;
                 }
             }
             return m;
         }},
        {"boundary link to an edge that shares no vertex", 5,
         [] {
             MeshData m = flatLattice(3);
             const int b = firstBoundaryEdge(m);
             const MeshEdge& g = m.edge.list[b];
             // The flat lattice has boundary. The boundary edge's successor on the exterior side
             // is redirected to a live edge sharing none of its vertices: status 5.
             for (int f = 0; f < m.edge.num; f++) {
                 const MeshEdge& h = m.edge.list[f];
                 if (h.flag == 1 && !touches(h, g.start) && !touches(h, g.end)) {
                     *nextOn(&m, b, 0) = f;
                     break;
                 }
             }
             return m;
         }},
        {"dead end vertex", 11,
         [] {
             MeshData m = torus();
             // Vertex 10 is marked dead while live edges still end at it: status 11.
             m.vrtx.list[10].flag = 0;
             return m;
         }},
        {"dead successor", 12,
         [] {
             MeshData m = torus();
             // Edge 10 is marked dead while live edges still name it as successor: status 12.
             m.edge.list[10].flag = 0;
             return m;
         }},
        {"dead loop beside a live edge", 13,
         [] {
             MeshData m = torus();
             // Loop 1 is marked dead while its edges still name it: status 13.
             m.loop.list[1].flag = 0;
             return m;
         }},
        {"live loop whose edge is dead", 15,
         [] {
             MeshData m = singleTriangle().mesh;
             // All three edges of the single triangle are marked dead while its loop stays live:
             // status 15.
             for (int e = 0; e < m.edge.num; e++) m.edge.list[e].flag = 0;
             return m;
         }},
    };
    for (const BrokenCase& c : cases) {
        // make() runs here, so every case checks its own fresh mesh.
        EXPECT_EQ(mesh3CheckMeshData(c.make()), c.status) << c.name;
    }
}
