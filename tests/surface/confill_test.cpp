// The constraint record of the deformation stage: thinning of long lines (the same vertices from
// both faces of a shared line), rings of feet, skipped uses, capacities and broken input.
#include "surface/confill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "tests/surface/bound_fixtures.h"

namespace {

using namespace boundfix;
using Size = std::size_t;

// Two flat regions over a painted grid with identity frames and one plane for both.
struct FlatPair {
    // Regions 1 and 2 count as made; entry 0 is a placeholder.
    std::vector<int> made{0, 1, 1};
    std::vector<RegionProp> frames{identityFrame(), identityFrame(), identityFrame()};
    std::vector<Bsf> surf;
    explicit FlatPair(double h) {
        surf.resize(3);
        surf[1] = flatPlane(0, 40, 0, h);
        surf[2] = flatPlane(0, 40, 0, h);
    }
};

// The point capacity is the vertex count, the same value as the vertex capacity.
int allocFor(const BrepModel& m, ConSurf* con) {
    return srfitAlcConSurf(m.numblin, m.numbvrtx, m.numbvrtx, con);
}

// The size of the ring of point p (at most 32 steps), and whether its surfaces differ.
int ringSize(const ConSurf& c, int p, std::set<int>* surfaces) {
    // The walk counts steps until it comes back to p, recording each point's surface. A ring that
    // never returns stops after 33 steps, a count no expectation uses.
    int q = p, n = 0;
    do {
        surfaces->insert(c.pntSurf[static_cast<Size>(q)]);
        q = c.pntNext[static_cast<Size>(q)];
        n++;
    } while (q != p && n < 33);
    return n;
}

// h and a shape the stair topology. edges is the shared line's expected edge count and kept its
// expected count of kept vertices.
struct ThinCase {
    int h, a, edges, kept;
};

TEST(ConstraintFill, SharedStairLineKeepsTheSameVerticesFromBothFaces) {
    // c = edges + 1 vertices; long lines keep 0, s, 2s, ... and the last, counted from the start.
    const ThinCase cases[] = {
        {3, 0, 3, 4}, {32, 1, 63, 33}, {22, 2, 64, 33}, {64, 1, 127, 44}, {100, 1, 199, 51}};
    for (const ThinCase& tc : cases) {
        SCOPED_TRACE(testing::Message() << "H=" << tc.h << " a=" << tc.a);
        const int a = tc.a;
        PaintedTopology topo(stairMesh(tc.h), 2, [a](int l) { return stairRegion(l, a); });
        ASSERT_EQ(topo.status, 0);
        const int j = sharedLine(topo.model);
        ASSERT_GT(j, 0);
        const BrepLine& line = topo.model.lines.entries[static_cast<Size>(j)];
        ASSERT_EQ(line.nedge, tc.edges);
        const std::vector<int> chain = lineVertices(topo.nm.mesh, topo.model, j);
        const int c = static_cast<int>(chain.size());
        std::vector<int> want;  // kept mesh vertices, from the start node
        // s = c / 64 + 1 once c ≥ 64. For example, 127 edges give c = 128 and s = 3, keeping 0, 3,
        // …, 126 (43 vertices). Because 127 % 3 ≠ 0 the last is added, giving 44. With 64 edges, c
        // = 65 and s = 2 land on index 64 themselves, so nothing is appended and 33 remain.
        const int s = c >= 64 ? c / 64 + 1 : 1;
        for (int p = 0; p < c; p += s) want.push_back(chain[static_cast<Size>(p)]);
        if ((c - 1) % s != 0) want.push_back(chain.back());
        // Checks the test's own thinning against the table before comparing it with the generator.
        ASSERT_EQ(static_cast<int>(want.size()), tc.kept);

        FlatPair fp(tc.h);
        ConSurf con;
        ASSERT_EQ(allocFor(topo.model, &con), 0);
        ASSERT_EQ(srfit3GenConSurf(topo.nm.mesh, topo.model, 2, fp.made.data(), fp.frames.data(),
                                   fp.surf.data(), &con),
                  0);
        // The constraint lines of the shared line: one per face, opposite orders.
        int found = 0;
        for (int k = 0; k < con.nlineUsed; k++) {
            const int st = con.lineStart[static_cast<Size>(k)];
            const int n = con.lineCount[static_cast<Size>(k)];
            std::vector<int> verts;
            for (int p = st; p < st + n; p++) {
                const double* x =
                    &con.vrtxXyz[3 * static_cast<Size>(con.pntVrtx[static_cast<Size>(p)])];
                // Each constraint vertex is mapped back to its mesh vertex by position, so the
                // kept set can be compared with want.
                verts.push_back(vertexAt(topo.nm.mesh, Point3{x[0], x[1], x[2]}));
            }
            std::vector<int> rev(verts.rbegin(), verts.rend());
            // Either order is accepted, since the two faces run the shared line in opposite
            // directions.
            if (verts != want && rev != want) continue;
            found++;
            for (int p = st; p < st + n; p++) {
                std::set<int> surfaces;
                const bool node = p == st || p == st + n - 1;
                if (node) continue;  // node vertices also carry the border lines' points
                // An inner vertex of the shared line has one point per face: a two-point ring
                // whose points name different surfaces and link to each other.
                EXPECT_EQ(ringSize(con, p, &surfaces), 2);
                EXPECT_EQ(surfaces.size(), 2u);
                const int q = con.pntNext[static_cast<Size>(p)];
                EXPECT_EQ(con.pntNext[static_cast<Size>(q)], p);
            }
        }
        // One match per face. A thinning that differs between the two faces would leave fewer than
        // 2.
        EXPECT_EQ(found, 2);
        srfitFreConSurf(&con);
    }
}

// Builds the record twice, once as painted and once with face 2's use of the shared line given
// sense 0.
TEST(ConstraintFill, UseWithSenseZeroGivesNoLine) {
    PaintedTopology topo(stairMesh(3), 2, [](int l) { return stairRegion(l, 0); });
    ASSERT_EQ(topo.status, 0);
    FlatPair fp(3);
    ConSurf con;
    ASSERT_EQ(allocFor(topo.model, &con), 0);
    ASSERT_EQ(srfit3GenConSurf(topo.nm.mesh, topo.model, 2, fp.made.data(), fp.frames.data(),
                               fp.surf.data(), &con),
              0);
    const int before = con.nlineUsed;
    // Zero the sense of the shared line's use by face 2.
    const int j = sharedLine(topo.model);
    bool zeroed = false;
    // Loop entries run from 1 to loops.num inclusive.
    for (int lp = 1; lp <= topo.model.loops.num; lp++) {
        BrepLoop& loop = topo.model.loops.entries[static_cast<Size>(lp)];
        if (loop.face != 2) continue;
        for (int u = 0; u < loop.nline; u++) {
            if (loop.line[static_cast<Size>(u)] == j) {
                loop.sense[static_cast<Size>(u)] = 0;
                zeroed = true;
            }
        }
    }
    ASSERT_TRUE(zeroed);
    ConSurf con2;
    ASSERT_EQ(allocFor(topo.model, &con2), 0);
    ASSERT_EQ(srfit3GenConSurf(topo.nm.mesh, topo.model, 2, fp.made.data(), fp.frames.data(),
                               fp.surf.data(), &con2),
              0);
    // The shared line at H = 3 keeps all 4 of its vertices, so dropping one use removes one line
    // and 4 points. No line may be left with zero points.
    EXPECT_EQ(con2.nlineUsed, before - 1);
    EXPECT_EQ(con2.npntUsed, con.npntUsed - 4);
    for (int k = 0; k < con2.nlineUsed; k++) EXPECT_NE(con2.lineCount[static_cast<Size>(k)], 0);
    srfitFreConSurf(&con);
    srfitFreConSurf(&con2);
}

TEST(ConstraintFill, BoxCapacitiesSufficeAndEveryFootLiesOnItsVertex) {
    BoxRun box;
    ASSERT_EQ(box.topo.status, 0);
    // loop.num - 1 excludes entry 0. 4800 is 800 loops for each of the 6 faces.
    ASSERT_EQ(box.topo.nm.mesh.loop.num - 1, 4800);
    ConSurf con;
    ASSERT_EQ(allocFor(box.topo.model, &con), 0);
    ASSERT_EQ(srfit3GenConSurf(box.topo.nm.mesh, box.topo.model, 6, box.made.data(),
                               box.frames.data(), box.surf.data(), &con),
              0);
    EXPECT_EQ(con.nlineUsed, 24);  // 12 lines, each used by both of its faces
    int inner = 0;
    for (int k = 0; k < con.nlineUsed; k++) {
        const int st = con.lineStart[static_cast<Size>(k)];
        const int n = con.lineCount[static_cast<Size>(k)];
        // A cube edge of 20 segments has 21 vertices. That is below 64, so none are thinned.
        EXPECT_EQ(n, 21);
        for (int p = st; p < st + n; p++) {
            const Size q = static_cast<Size>(p);
            const double* v = &con.vrtxXyz[3 * static_cast<Size>(con.pntVrtx[q])];
            EXPECT_LT(dist3(v, &con.pntXyz[3 * q]), 1e-9);
            std::set<int> surfaces;
            const int r = ringSize(con, p, &surfaces);
            if (p == st || p == st + n - 1) {
                EXPECT_EQ(r, 6);  // a cube corner: three faces, two lines each
                EXPECT_EQ(surfaces.size(), 3u);
            } else {
                EXPECT_EQ(r, 2);
                EXPECT_EQ(surfaces.size(), 2u);
                inner++;
            }
        }
    }
    // Each of the 24 constraint lines has 21 - 2 = 19 inner points.
    EXPECT_EQ(inner, 24 * 19);
    // The two uses of a line share its vertices: 12 · 19 inner vertices plus the 8 corners, 236 in
    // all.
    EXPECT_EQ(con.nvrtxUsed, 12 * 19 + 8);
    srfitFreConSurf(&con);
}

// Each failure case sets a table capacity or breaks the shared line's edge chain, paired with the
// status the generator must return.
struct FailCase {
    const char* name;
    int nline, nvrtx, npnt;  // capacities; -1 for the topology's own
    bool breakChain;
    int status;
};

TEST(ConstraintFill, BadInputAndFullTablesGiveTheirStatusAndKeepTheCounts) {
    const FailCase cases[] = {
        {"line table full", 1, -1, -1, false, 3},
        {"vertex table full", -1, 3, -1, false, 1},
        {"point table full", -1, -1, 5, false, 2},
        {"edges do not chain", -1, -1, -1, true, 1},
    };
    for (const FailCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        PaintedTopology topo(stairMesh(3), 2, [](int l) { return stairRegion(l, 0); });
        ASSERT_EQ(topo.status, 0);
        if (fc.breakChain) {
            BrepLine& line = topo.model.lines.entries[static_cast<Size>(sharedLine(topo.model))];
            // Swapping edges 0 and 2 puts the shared line's edges out of order, which is the "do
            // not chain" case.
            std::swap(line.edge[0], line.edge[2]);
        }
        FlatPair fp(3);
        ConSurf con;
        // A capacity of -1 falls back to the topology's own count, so only the named table is too
        // small.
        ASSERT_EQ(srfitAlcConSurf(fc.nline < 0 ? topo.model.numblin : fc.nline,
                                  fc.nvrtx < 0 ? topo.model.numbvrtx : fc.nvrtx,
                                  fc.npnt < 0 ? topo.model.numbvrtx : fc.npnt, &con),
                  0);
        // Arbitrary nonzero counts show whether the failing call wrote to them. All three must
        // come back unchanged.
        con.nlineUsed = 7;  // previous counts stay on failure
        con.nvrtxUsed = 8;
        con.npntUsed = 9;
        EXPECT_EQ(srfit3GenConSurf(topo.nm.mesh, topo.model, 2, fp.made.data(), fp.frames.data(),
                                   fp.surf.data(), &con),
                  fc.status);
        EXPECT_EQ(con.nlineUsed, 7);
        EXPECT_EQ(con.nvrtxUsed, 8);
        EXPECT_EQ(con.npntUsed, 9);
        srfitFreConSurf(&con);
    }
}

}  // namespace
