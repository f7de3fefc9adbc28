// The orientation of the welded triangles in the mesh build: facets written the other way round
// than their piece are turned, not left out; only what cannot agree with its piece is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "mesh/build.h"
#include "mesh/orient.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/shapes.h"

namespace {

using Corner = std::array<double, 3>;

Corner cornerOf(const Soup& s, int f, int k) {
    const double* c = &s.corners[9 * static_cast<size_t>(f) + 3 * static_cast<size_t>(k)];
    return {c[0], c[1], c[2]};
}

// Turns facet f the other way round (swaps its corners 1 and 2).
void reverseFacet(Soup* s, int f) {
    for (int j = 0; j < 3; j++) std::swap(s->corners[9 * f + 3 + j], s->corners[9 * f + 6 + j]);
}

// The facets of a connected patch of count facets grown breadth-first from facet seed across
// shared corner pairs (the shapes' shared corners are bit-identical).
std::vector<int> growPatch(const Soup& s, int seed, int count) {
    std::map<std::pair<Corner, Corner>, std::vector<int>> byEdge;
    for (int f = 0; f < s.facetCount(); f++) {
        for (int k = 0; k < 3; k++) {
            Corner a = cornerOf(s, f, k), b = cornerOf(s, f, (k + 1) % 3);
            if (b < a) std::swap(a, b);
            byEdge[{a, b}].push_back(f);
        }
    }
    std::vector<char> in(static_cast<size_t>(s.facetCount()), 0);
    std::vector<int> patch = {seed};
    in[static_cast<size_t>(seed)] = 1;
    for (size_t head = 0; head < patch.size() && static_cast<int>(patch.size()) < count; head++) {
        const int f = patch[head];
        for (int k = 0; k < 3 && static_cast<int>(patch.size()) < count; k++) {
            Corner a = cornerOf(s, f, k), b = cornerOf(s, f, (k + 1) % 3);
            if (b < a) std::swap(a, b);
            for (int g : byEdge[{a, b}]) {
                if (in[static_cast<size_t>(g)] || static_cast<int>(patch.size()) >= count) continue;
                in[static_cast<size_t>(g)] = 1;
                patch.push_back(g);
            }
        }
    }
    return patch;
}

// The soup with a patch of count facets grown from seed turned over.
Soup withReversedPatch(Soup s, int seed, int count) {
    for (int f : growPatch(s, seed, count)) reverseFacet(&s, f);
    return s;
}

Soup reversedAll(Soup s) {
    for (int f = 0; f < s.facetCount(); f++) reverseFacet(&s, f);
    return s;
}

// Signed volume the facets of a soup enclose, from the soup itself.
double soupVolume(const Soup& s) {
    double v = 0.0;
    for (int f = 0; f < s.facetCount(); f++) {
        const Corner a = cornerOf(s, f, 0), b = cornerOf(s, f, 1), c = cornerOf(s, f, 2);
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6.0;
}

// A band of n quads round a circle of radius 2 whose width turns half a turn on the way round,
// so that its end joins its start the other way up: no orientation agrees with every neighbour.
Soup moebiusBand(int n) {
    std::vector<Corner> lower(static_cast<size_t>(n)), upper(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        const double t = 2.0 * std::numbers::pi * i / n, h = t / 2.0;
        const Corner centre = {2.0 * std::cos(t), 2.0 * std::sin(t), 0.0};
        const Corner across = {0.5 * std::cos(h) * std::cos(t), 0.5 * std::cos(h) * std::sin(t),
                               0.5 * std::sin(h)};
        for (int j = 0; j < 3; j++) {
            lower[static_cast<size_t>(i)][static_cast<size_t>(j)] = centre[j] - across[j];
            upper[static_cast<size_t>(i)][static_cast<size_t>(j)] = centre[j] + across[j];
        }
    }
    Soup s;
    auto add = [&](const Corner& a, const Corner& b, const Corner& c) {
        for (const Corner* p : {&a, &b, &c})
            s.corners.insert(s.corners.end(), p->begin(), p->end());
    };
    for (int i = 0; i < n; i++) {
        const Corner& a0 = lower[static_cast<size_t>(i)];
        const Corner& b0 = upper[static_cast<size_t>(i)];
        // The last quad joins the first corners the other way up.
        const Corner& a1 = i + 1 < n ? lower[static_cast<size_t>(i + 1)] : upper[0];
        const Corner& b1 = i + 1 < n ? upper[static_cast<size_t>(i + 1)] : lower[0];
        add(a0, a1, b0);
        add(b0, a1, b1);
    }
    return s;
}

// A flat grid of n x n squares in z = 0, facing +z.
Soup flatGrid(int n) {
    Soup s;
    auto add = [&](double x0, double y0, double x1, double y1, double x2, double y2) {
        s.corners.insert(s.corners.end(), {x0, y0, 0.0, x1, y1, 0.0, x2, y2, 0.0});
    };
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            add(i, j, i + 1, j, i + 1, j + 1);
            add(i, j, i + 1, j + 1, i, j + 1);
        }
    }
    return s;
}

struct BuiltMesh {
    int status = -1;
    MeshData mesh;
    MeshOrientInfo info;
};

BuiltMesh buildSoup(bool single, const Soup& s) {
    BuiltMesh b;
    if (single) {
        std::vector<float> f(s.corners.begin(), s.corners.end());
        b.status = smeshGenMeshData(s.facetCount(), f.data(), &b.mesh, &b.info);
    } else {
        std::vector<double> f = s.corners;
        b.status = mesh3GenMeshData(s.facetCount(), f.data(), &b.mesh, &b.info);
    }
    return b;
}

// The unit normal direction of live loop L (its corners in walk order) dotted with dir(centroid):
// positive when the loop faces the way dir gives at its centroid.
template <class Dir>
double facing(const MeshData& m, int L, Dir dir) {
    std::vector<int> w = walkLoop(m, L, 16);
    if (w.size() != 3) return 0.0;
    const MeshVrtx &a = m.vrtx.list[w[0]], &b = m.vrtx.list[w[1]], &c = m.vrtx.list[w[2]];
    const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    const std::array<double, 3> g = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3,
                                     (a.z + b.z + c.z) / 3};
    const std::array<double, 3> d = dir(g);
    return n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
}

int liveLoops(const MeshData& m) {
    return countLive(m).loops;
}

class Orientation : public ::testing::TestWithParam<bool> {};

// Closed shapes with facets turned the wrong way: every facet is kept, the mesh is closed and
// every polygon faces out of the shape (checked against the shape's own centre), so the enclosed
// volume is the one the unturned facets give.
TEST_P(Orientation, ClosedMeshWithTurnedFacetsIsMendedWhole) {
    const Soup sphere = makeSphere(5.0, 16, 24);       // 720 facets
    const Soup box = makeBox(-1, -2, -3, 1, 2, 3, 4);  // 192 facets, centred on the origin
    const struct {
        const char* name;
        Soup original;
        Soup read;
        int turned;  // facets the build must turn
    } cases[] = {
        {"sphere, 5 % patch", sphere, withReversedPatch(sphere, 100, 36), 36},
        {"sphere, 1 % patch", sphere, withReversedPatch(sphere, 333, 7), 7},
        {"sphere, one facet", sphere, withReversedPatch(sphere, 0, 1), 1},
        {"sphere, 40 % patch", sphere, withReversedPatch(sphere, 5, 288), 288},
        {"box, patch across an edge", box, withReversedPatch(box, 20, 30), 30},
        {"sphere inside out", sphere, reversedAll(sphere), 720},
        {"box inside out", box, reversedAll(box), 192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(soupVolume(c.original), 0.0);
        BuiltMesh b = buildSoup(GetParam(), c.read);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(checkMesh(b.mesh), "");
        const MeshCounts n = countLive(b.mesh);
        EXPECT_EQ(n.loops, c.read.facetCount()) << "a facet was left out";
        EXPECT_EQ(n.boundaryEdges, 0);
        EXPECT_EQ(b.info.flipped, c.turned);
        EXPECT_TRUE(b.info.closed);
        EXPECT_EQ(b.info.pieces, 1);
        EXPECT_EQ(b.info.conflicts, 0);
        int inward = 0;
        for (int L = 1; L < b.mesh.loop.num; L++)
            if (facing(b.mesh, L, [](const std::array<double, 3>& g) { return g; }) <= 0.0)
                inward++;
        EXPECT_EQ(inward, 0);
        const double tol = GetParam() ? 1e-4 : 1e-9;
        EXPECT_NEAR(meshVolume(b.mesh), soupVolume(c.original), tol * soupVolume(c.original));
        mesh3FreMeshData(&b.mesh);
    }
}

// A consistently oriented closed mesh is built as it was read: nothing turned, every loop walks
// its facet's corners in their order.
TEST_P(Orientation, ConsistentMeshIsLeftAsRead) {
    const Soup sphere = makeSphere(5.0, 16, 24);
    BuiltMesh b = buildSoup(GetParam(), sphere);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.info.flipped, 0);
    EXPECT_TRUE(b.info.closed);
    EXPECT_EQ(liveLoops(b.mesh), sphere.facetCount());
    EXPECT_GT(meshVolume(b.mesh), 0.0);
    mesh3FreMeshData(&b.mesh);
}

// Pieces are oriented each on its own: two disjoint closed pieces, one inside out; an open
// piece keeps the orientation of its larger area.
TEST_P(Orientation, EachPieceTakesItsOwnOrientation) {
    Soup two = makeSphere(2.0, 8, 12);  // centred on the origin
    Soup other = reversedAll(makeBox(10, -1, -1, 12, 1, 1, 2));
    appendSoup(&two, other);
    BuiltMesh b = buildSoup(GetParam(), two);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(checkMesh(b.mesh), "");
    EXPECT_EQ(b.info.pieces, 2);
    EXPECT_EQ(b.info.flipped, other.facetCount());
    EXPECT_TRUE(b.info.closed);
    EXPECT_EQ(liveLoops(b.mesh), two.facetCount());
    EXPECT_EQ(countLive(b.mesh).boundaryEdges, 0);
    int inward = 0;
    for (int L = 1; L < b.mesh.loop.num; L++) {
        auto away = [](const std::array<double, 3>& g) {
            // Out of the sphere about the origin, out of the box about (11, 0, 0).
            return g[0] < 5.0 ? g : std::array<double, 3>{g[0] - 11.0, g[1], g[2]};
        };
        if (facing(b.mesh, L, away) <= 0.0) inward++;
    }
    EXPECT_EQ(inward, 0);
    mesh3FreMeshData(&b.mesh);

    // An open grid of 8 x 8 squares (128 facets) with 20 facets turned, and one with 100
    // turned: the larger area decides which way the whole grid faces.
    const Soup grid = flatGrid(8);
    for (const auto& [count, up] : {std::pair{20, true}, std::pair{100, false}}) {
        SCOPED_TRACE(count);
        BuiltMesh g = buildSoup(GetParam(), withReversedPatch(grid, 0, count));
        ASSERT_EQ(g.status, 0);
        EXPECT_FALSE(g.info.closed);
        EXPECT_EQ(g.info.flipped, up ? count : 128 - count);
        EXPECT_EQ(liveLoops(g.mesh), 128);
        EXPECT_EQ(countLive(g.mesh).boundaryEdges, 32);
        int facingUp = 0;
        for (int L = 1; L < g.mesh.loop.num; L++)
            if (facing(g.mesh, L, [](const std::array<double, 3>&) {
                    return std::array<double, 3>{0, 0, 1};
                }) > 0.0)
                facingUp++;
        EXPECT_EQ(facingUp, up ? 128 : 0);
        mesh3FreMeshData(&g.mesh);
    }
}

// What cannot be oriented is still left out: a Moebius band keeps all but what conflicts at one
// place, and a third facet on an edge joins no piece and is dropped as before.
TEST_P(Orientation, WhatCannotAgreeIsStillLeftOut) {
    const Soup band = moebiusBand(24);  // 48 facets
    BuiltMesh b = buildSoup(GetParam(), band);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(checkMesh(b.mesh), "");
    EXPECT_EQ(b.info.conflicts, 1);
    EXPECT_FALSE(b.info.closed);
    const int kept = liveLoops(b.mesh);
    EXPECT_LT(kept, 48);
    EXPECT_GE(kept, 46);
    mesh3FreMeshData(&b.mesh);

    // A box with a fin: a third facet on one of its edges. The edge then joins nothing; the
    // fin is left out, the box is kept whole with its one turned facet mended.
    Soup finned = withReversedPatch(makeBox(0, 0, 0, 1, 1, 1, 2), 7, 1);
    const Soup box = makeBox(0, 0, 0, 1, 1, 1, 2);
    const Corner a = cornerOf(box, 0, 0), c = cornerOf(box, 0, 1);
    finned.corners.insert(finned.corners.end(), {a[0], a[1], a[2], c[0], c[1], c[2], 0.5, 0.5, 5});
    BuiltMesh f = buildSoup(GetParam(), finned);
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(checkMesh(f.mesh), "");
    EXPECT_EQ(f.info.nonmanifold, 1);
    EXPECT_FALSE(f.info.closed);
    EXPECT_EQ(liveLoops(f.mesh), box.facetCount());
    EXPECT_EQ(f.info.flipped, 1);
    mesh3FreMeshData(&f.mesh);
}

// The soup with facet f of `from` appended (turned the other way round when reversed).
Soup withCopyOf(Soup s, const Soup& from, int f, bool reversed) {
    const double* c = &from.corners[9 * static_cast<size_t>(f)];
    s.corners.insert(s.corners.end(), c, c + 9);
    if (reversed) reverseFacet(&s, s.facetCount() - 1);
    return s;
}

// Facet f of s, turned the other way round, followed by all of s.
Soup reversedCopyFirst(const Soup& s, int f) {
    Soup r = withCopyOf(Soup{}, s, f, true);
    appendSoup(&r, s);
    return r;
}

// A facet given twice (either way round, or more often) takes no part: the mesh keeps its
// closed judgement and its pieces, the copy is left out by the build and the first of them kept,
// and a closed piece is still oriented by its volume.
TEST_P(Orientation, CopiesOfAFacetTakeNoPart) {
    const Soup box = makeBox(-1, -2, -3, 1, 2, 3, 4);  // 192 facets
    const Soup sphere = makeSphere(5.0, 16, 24);       // 720 facets
    const Soup grid = flatGrid(8);                     // 128 facets, open
    const struct {
        const char* name;
        Soup original;  // the mesh without copies, as it must be built
        Soup read;
        int copies;
        int turned;
        bool closed;
        int boundaryEdges;
    } cases[] = {
        {"box, copy the same way at the end", box, withCopyOf(box, box, 5, false), 1, 0, true, 0},
        {"box, copy the other way at the end", box, withCopyOf(box, box, 5, true), 1, 0, true, 0},
        {"box, copy the other way first", box, reversedCopyFirst(box, 100), 1, 1, true, 0},
        {"sphere, a facet three times", sphere,
         withCopyOf(withCopyOf(sphere, sphere, 200, true), sphere, 200, false), 2, 0, true, 0},
        {"sphere inside out with a copy", sphere,
         withCopyOf(reversedAll(sphere), reversedAll(sphere), 10, false), 1, 720, true, 0},
        {"sphere inside out with a copy the other way", sphere,
         withCopyOf(reversedAll(sphere), sphere, 10, false), 1, 720, true, 0},
        {"open grid, an inner facet twice", grid, withCopyOf(grid, grid, 50, true), 1, 0, false,
         32},
        // A facet on the boundary shares its boundary edge with its copy alone.
        {"open grid, a corner facet twice the other way", grid, withCopyOf(grid, grid, 0, true), 1,
         0, false, 32},
        {"open grid, a corner facet twice, the copy first the other way", grid,
         reversedCopyFirst(grid, 0), 1, 1, false, 32},
        {"a lone facet twice the other way", withCopyOf(Soup{}, grid, 0, false),
         withCopyOf(withCopyOf(Soup{}, grid, 0, false), grid, 0, true), 1, 0, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltMesh b = buildSoup(GetParam(), c.read);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(checkMesh(b.mesh), "");
        EXPECT_EQ(b.info.copies, c.copies);
        EXPECT_EQ(b.info.flipped, c.turned);
        EXPECT_EQ(b.info.closed, c.closed);
        EXPECT_EQ(b.info.nonmanifold, 0);
        EXPECT_EQ(b.info.boundary, c.boundaryEdges);
        EXPECT_EQ(b.info.pieces, 1);
        EXPECT_EQ(b.info.conflicts, 0);
        const MeshCounts n = countLive(b.mesh);
        EXPECT_EQ(n.loops, c.original.facetCount());
        EXPECT_EQ(n.boundaryEdges, c.boundaryEdges);
        if (c.closed) {
            const double tol = GetParam() ? 1e-4 : 1e-9;
            EXPECT_NEAR(meshVolume(b.mesh), soupVolume(c.original), tol * soupVolume(c.original));
        }
        mesh3FreMeshData(&b.mesh);
    }
}

// An octahedron about (x, y, z0 + h) reaching from z0 to z0 + 2h, of half width w, outward;
// its first facet's first corner is the bottom tip (x, y, z0).
Soup octahedron(double x, double y, double z0, double h, double w) {
    const Corner bottom = {x, y, z0}, top = {x, y, z0 + 2 * h};
    const Corner ring[4] = {
        {x + w, y, z0 + h}, {x, y + w, z0 + h}, {x - w, y, z0 + h}, {x, y - w, z0 + h}};
    Soup s;
    auto add = [&](const Corner& a, const Corner& b, const Corner& c) {
        for (const Corner* p : {&a, &b, &c})
            s.corners.insert(s.corners.end(), p->begin(), p->end());
    };
    for (int i = 0; i < 4; i++) add(bottom, ring[(i + 1) % 4], ring[i]);
    for (int i = 0; i < 4; i++) add(top, ring[i], ring[(i + 1) % 4]);
    return s;
}

// Closed pieces lying inside others: a piece inside an odd number of closed pieces is the wall of
// a void and faces into it (negative volume on its own), inside an even number (none included)
// it faces out. Each case lists its pieces as written and whether each lies in a void wall; the
// built mesh must enclose the outer volumes less the voids', whatever way each was written.
TEST_P(Orientation, VoidsFaceIntoTheirVoid) {
    struct Part {
        Soup soup;     // outward as made
        bool wall;     // the wall of a void: must face inward
        bool written;  // written as it must be built (else the other way round)
    };
    const Soup outer = makeBox(-10, -10, -10, 10, 10, 10, 4);
    const Soup hole = makeBox(-6, -6, -6, 6, 6, 6, 3);
    const Soup core = makeSphere(3.0, 8, 12);
    const Soup ball = makeSphere(4.0, 8, 12);
    const Soup torus = makeTorus(6.0, 2.0, 24, 12);
    const Soup apart = makeBox(30, 0, 0, 32, 2, 2, 2);
    std::vector<Part> small;  // 27 small cubes, every other one written inward
    for (int i = 0; i < 27; i++) {
        const double x = 5.0 * (i % 3 - 1), y = 5.0 * (i / 3 % 3 - 1), z = 5.0 * (i / 9 - 1);
        small.push_back({makeBox(x - 1, y - 1, z - 1, x + 1, y + 1, z + 1), false, i % 2 == 0});
    }
    std::vector<Part> manyInVoid = {{makeBox(-20, -20, -20, 20, 20, 20, 2), false, true},
                                    {makeBox(-9, -9, -9, 9, 9, 9, 2), true, true}};
    manyInVoid.insert(manyInVoid.end(), small.begin(), small.end());
    const struct {
        const char* name;
        std::vector<Part> parts;
        bool touching;  // pieces meet at a point: the mesh is not checked as a manifold
    } cases[] = {
        {"hollow box as written", {{outer, false, true}, {hole, true, true}}, false},
        {"hollow box, void written outward", {{outer, false, true}, {hole, true, false}}, false},
        {"hollow box, outer written inward", {{outer, false, false}, {hole, true, true}}, false},
        {"hollow box inside out", {{outer, false, false}, {hole, true, false}}, false},
        {"hollow box, void first", {{hole, true, true}, {outer, false, true}}, false},
        {"round void written outward", {{outer, false, true}, {ball, true, false}}, false},
        {"solid in a void in a solid",
         {{outer, false, true}, {hole, true, true}, {core, false, true}},
         false},
        {"solid in a void in a solid, inside out",
         {{outer, false, false}, {hole, true, false}, {core, false, false}},
         false},
        {"solid in a void in a solid, innermost first",
         {{core, false, false}, {hole, true, false}, {outer, false, true}},
         false},
        {"two solids side by side", {{outer, false, true}, {apart, false, false}}, false},
        {"ball in the hole of a torus", {{torus, false, true}, {core, false, false}}, false},
        {"27 solids in one void", manyInVoid, false},
        {"void touching the wall at a shared corner",
         {{makeBox(-10, -10, -10, 10, 10, 10, 2), false, true},
          {octahedron(0, 0, -10, 5, 4), true, true}},
         true},
        {"void touching the wall inside a facet",
         {{makeBox(-10, -10, -10, 10, 10, 10, 1), false, true},
          {octahedron(1, -3, -10, 5, 4), true, false}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Soup read;
        int turned = 0, walls = 0;
        double volume = 0.0;
        for (const Part& p : c.parts) {
            const bool inward = p.wall == p.written;
            appendSoup(&read, inward ? reversedAll(p.soup) : p.soup);
            if (!p.written) turned += p.soup.facetCount();
            if (p.wall) walls++;
            volume += (p.wall ? -1.0 : 1.0) * soupVolume(p.soup);
        }
        BuiltMesh b = buildSoup(GetParam(), read);
        ASSERT_EQ(b.status, 0);
        if (!c.touching) {
            EXPECT_EQ(checkMesh(b.mesh), "");
        }
        EXPECT_EQ(b.info.pieces, static_cast<int>(c.parts.size()));
        EXPECT_EQ(b.info.flipped, turned);
        EXPECT_EQ(b.info.voids, walls);
        EXPECT_TRUE(b.info.closed);
        EXPECT_EQ(liveLoops(b.mesh), read.facetCount());
        const double tol = GetParam() ? 1e-4 : 1e-9;
        EXPECT_NEAR(meshVolume(b.mesh), volume, tol * std::fabs(volume));
        mesh3FreMeshData(&b.mesh);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrecisions, Orientation, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Single" : "Double"; });

// The sides of one undirected edge share its number and no other side has it; sides of a
// triangle with a repeated corner have none. Checked against the vertex pairs themselves.
TEST(MatchSides, SidesOfOneEdgeShareItsNumber) {
    const struct {
        const char* name;
        int nv;
        std::vector<int> tri;
        int edges;
    } cases[] = {
        {"one triangle", 3, {0, 1, 2}, 3},
        {"three triangles sharing edges either way", 4, {0, 1, 2, 1, 0, 3, 2, 1, 3}, 6},
        {"a fan of three on edge 0-1", 5, {0, 1, 2, 1, 0, 3, 0, 1, 4}, 7},
        {"a triangle given twice and one with a repeated corner",
         4,
         {0, 1, 2, 2, 1, 0, 3, 3, 1},
         3},
        {"a closed tetrahedron", 4, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, 6},
        {"nothing", 2, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int nt = static_cast<int>(c.tri.size() / 3);
        MeshSideEdges sides;
        ASSERT_EQ(meshMatchSides(c.nv, nt, c.tri.data(), &sides), 0);
        ASSERT_EQ(sides.edge.size(), c.tri.size());
        EXPECT_EQ(sides.count, c.edges);
        std::map<std::pair<int, int>, int> numberOf;
        std::map<int, std::pair<int, int>> pairOf;
        for (int t = 0; t < nt; t++) {
            const int* v = &c.tri[3 * static_cast<size_t>(t)];
            const bool repeated = v[0] == v[1] || v[1] == v[2] || v[2] == v[0];
            for (int k = 0; k < 3; k++) {
                const int e = sides.edge[3 * static_cast<size_t>(t) + static_cast<size_t>(k)];
                if (repeated) {
                    EXPECT_EQ(e, -1);
                    continue;
                }
                ASSERT_GE(e, 0);
                ASSERT_LT(e, sides.count);
                const std::pair<int, int> p = std::minmax(v[k], v[(k + 1) % 3]);
                EXPECT_EQ(numberOf.emplace(p, e).first->second, e);
                EXPECT_EQ(pairOf.emplace(e, p).first->second, p);
            }
        }
    }
    const int bad[3] = {0, 1, 3};
    MeshSideEdges sides;
    EXPECT_EQ(meshMatchSides(3, 1, bad, &sides), 5);
    EXPECT_TRUE(sides.edge.empty());
}

// The pass on matched sides turns the side numbers with the triangles, so that the matching
// still holds for the turned triangles, and does what the pass on the bare triangles does.
TEST(OrientMatched, SidesAreTurnedWithTheirTriangles) {
    // A tetrahedron with two faces written inward, a copy of the first the other way round and
    // a triangle with a repeated corner.
    const double v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<int> read = {0, 1, 2, 0, 1, 3, 0, 3, 2, 1, 3, 2, 2, 1, 0, 1, 1, 2};
    const int nt = static_cast<int>(read.size() / 3);
    std::vector<int> tri = read;
    MeshSideEdges sides;
    ASSERT_EQ(meshMatchSides(4, nt, tri.data(), &sides), 0);
    MeshOrientInfo info;
    ASSERT_EQ(mesh3OrientMatched(4, v, nt, tri.data(), &sides, &info), 0);
    EXPECT_EQ(info.flipped, 2);
    EXPECT_EQ(info.copies, 1);
    EXPECT_TRUE(info.closed);
    // Every face now runs outward: (p0, p2, p1), (p0, p1, p3), (p0, p3, p2), (p1, p2, p3) up to
    // rotation; the copy runs as face 0.
    auto outward = [&](int t) {
        const double* a = v + 3 * tri[3 * t];
        const double* b = v + 3 * tri[3 * t + 1];
        const double* c = v + 3 * tri[3 * t + 2];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                             u[0] * w[1] - u[1] * w[0]};
        const double g[3] = {(a[0] + b[0] + c[0]) / 3 - 0.25, (a[1] + b[1] + c[1]) / 3 - 0.25,
                             (a[2] + b[2] + c[2]) / 3 - 0.25};
        return n[0] * g[0] + n[1] * g[1] + n[2] * g[2] > 0.0;
    };
    for (int t = 0; t < 5; t++) EXPECT_TRUE(outward(t)) << "triangle " << t;
    // The sides still match the turned triangles.
    std::map<std::pair<int, int>, int> numberOf;
    for (int t = 0; t < nt; t++) {
        const int* c = &tri[3 * static_cast<size_t>(t)];
        for (int k = 0; k < 3; k++) {
            const int e = sides.edge[3 * static_cast<size_t>(t) + static_cast<size_t>(k)];
            if (t == 5) {
                EXPECT_EQ(e, -1);
                continue;
            }
            const std::pair<int, int> p = std::minmax(c[k], c[(k + 1) % 3]);
            EXPECT_EQ(numberOf.emplace(p, e).first->second, e) << "triangle " << t;
        }
    }
    EXPECT_EQ(numberOf.size(), 6u);
    // The same as the pass on the bare triangles.
    std::vector<int> bare = read;
    MeshOrientInfo bareInfo;
    ASSERT_EQ(mesh3OrientTriangles(4, v, nt, bare.data(), &bareInfo), 0);
    EXPECT_EQ(bare, tri);
    EXPECT_EQ(bareInfo.flipped, info.flipped);
    EXPECT_EQ(bareInfo.copies, info.copies);
    // Sides that do not belong to the triangles are refused.
    MeshSideEdges wrong;
    wrong.edge.assign(3, 0);
    EXPECT_EQ(mesh3OrientMatched(4, v, nt, tri.data(), &wrong, &info), 5);
}

// The pass on indexed triangles: a vertex number outside the table turns nothing.
TEST(OrientTriangles, VertexOutsideTheTableIsRefused) {
    const double v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    int tri[6] = {0, 1, 2, 0, 2, 3};
    MeshOrientInfo info;
    EXPECT_EQ(mesh3OrientTriangles(3, v, 2, tri, &info), 5);
    EXPECT_EQ(tri[1], 1);
    EXPECT_EQ(tri[2], 2);
}

}  // namespace
