// Region maps: the near-fragment bit matrix and its neighbour lists, region floods with and
// without lists, polygons near a boundary line, the connectivity check and floods over the
// near-fragment map.
#include "mesh/regionmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "mesh/walk.h"
#include "numerics/index.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/grids.h"
#include "tests/support/named_meshes.h"

namespace {

// Bytes of the near-fragment map for numbers 0..n, exactly as many as the bits need.
std::vector<unsigned char> nearMap(const MeshData& mesh, int n, const std::vector<unsigned char>& f,
                                   const std::vector<int>& map, int* rowlen) {
    const int rl = n + 1;
    std::vector<unsigned char> bits(static_cast<size_t>((rl * rl + 7) / 8), 0xAA);
    EXPECT_EQ(srfitNearFragmentMap(mesh, n, f.data(), map.data(), rowlen, bits.data()), 0);
    return bits;
}

// The (row, column) pairs whose bit is set.
std::set<std::pair<int, int>> setBits(const std::vector<unsigned char>& bits, int rowlen) {
    std::set<std::pair<int, int>> out;
    for (int r = 0; r < rowlen; r++)
        for (int c = 0; c < rowlen; c++) {
            const int i = r * rowlen + c;
            if ((bits[i / 8] >> (i % 8)) & 1) out.insert({r, c});
        }
    return out;
}

std::vector<int> neighbours(int f, int rowlen, const std::vector<unsigned char>& bits) {
    std::vector<int> list(static_cast<size_t>(rowlen), -1);
    int count = -1;
    EXPECT_EQ(srfitRefNearFragment(f, rowlen, bits.data(), &count, list.data()), 0);
    list.resize(static_cast<size_t>(std::max(count, 0)));
    return list;
}

// The open strip T1-T2-T3-T4 of two squares: each triangle shares one edge with the next.
TEST(NearFragmentMap, StripOfTwoRegionsGivesTheWorkedBytes) {
    NamedMesh s = openStrip(2);
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(s.mesh.loop.num, 5);
    const std::vector<int> map{0, 1, 1, 2, 2};
    const std::vector<unsigned char> flags{0, 1, 1};
    int rowlen = 0;
    const std::vector<unsigned char> bits = nearMap(s.mesh, 2, flags, map, &rowlen);
    EXPECT_EQ(rowlen, 3);
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits[0], 0xFE);
    EXPECT_EQ(bits[1], 0x01);
    const std::set<std::pair<int, int>> want{{0, 1}, {0, 2}, {1, 0}, {1, 1},
                                             {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    EXPECT_EQ(setBits(bits, rowlen), want);
    EXPECT_EQ(neighbours(1, rowlen, bits), std::vector<int>{2});
    EXPECT_EQ(neighbours(2, rowlen, bits), std::vector<int>{1});
    // Row 0 lists the numbers along the border; number 0 itself is never listed.
    EXPECT_EQ(neighbours(0, rowlen, bits), (std::vector<int>{1, 2}));
}

TEST(NearFragmentMap, EdgesThatCountForNothing) {
    NamedMesh s = openStrip(2);
    ASSERT_EQ(s.status, 0);
    struct Case {
        const char* what;
        std::vector<int> map;
        std::vector<unsigned char> flags;
        int deadLoop;  // loop whose live flag is cleared; 0 for none
        std::set<std::pair<int, int>> want;
    };
    const std::vector<Case> cases{
        {"an unflagged number sets nothing",
         {0, 1, 1, 2, 2},
         {0, 1, 0},
         0,
         {{0, 1}, {1, 0}, {1, 1}}},
        {"flags[0] does not matter for the exterior",
         {0, 1, 1, 2, 2},
         {1, 1, 1},
         0,
         {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"a live polygon with map 0 enters as 0 when flags[0] is set",
         {0, 1, 1, 0, 0},
         {1, 1, 0},
         0,
         {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"a map value above n is no number",
         {0, 1, 1, 2, 9},
         {0, 1, 1},
         0,
         {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}},
        {"a negative map value is no number",
         {0, -3, 1, 2, 2},
         {0, 1, 1},
         0,
         {{0, 1}, {0, 2}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {1, 0}}},
        {"a dead polygon sets nothing",
         {0, 1, 1, 2, 2},
         {0, 1, 1},
         4,
         {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}},
    };
    for (const Case& c : cases) {
        MeshData m;
        ASSERT_EQ(mesh3CopyMeshData(s.mesh, &m), 0);
        if (c.deadLoop) m.loop.list[c.deadLoop].flag = 0;
        int rowlen = 0;
        const std::vector<unsigned char> bits = nearMap(m, 2, c.flags, c.map, &rowlen);
        EXPECT_EQ(setBits(bits, rowlen), c.want) << c.what;
        mesh3FreMeshData(&m);
    }
}

TEST(NearFragmentMap, NeverListsTheFragmentItselfThoughItsDiagonalBitIsSet) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const std::vector<int> map = boxFaceMap(c.mesh);
    const std::vector<unsigned char> flags(7, 1);
    int rowlen = 0;
    const std::vector<unsigned char> bits = nearMap(c.mesh, 6, flags, map, &rowlen);
    for (int f = 1; f <= 6; f++) {
        EXPECT_TRUE(setBits(bits, rowlen).count({f, f}));
        // Every face touches the four faces not opposite it: -x (1) is opposite +x (2), ...
        const int opposite = f % 2 ? f + 1 : f - 1;
        std::vector<int> want;
        for (int g = 1; g <= 6; g++)
            if (g != f && g != opposite) want.push_back(g);
        EXPECT_EQ(neighbours(f, rowlen, bits), want) << "face " << f;
    }
    // A closed mesh touches the exterior nowhere.
    EXPECT_TRUE(neighbours(0, rowlen, bits).empty());
}

// Rows of any length and offset, sparse and dense, against a plain test of every bit.
TEST(NearFragmentMap, NeighbourListsMatchEveryBitOfTheRow) {
    unsigned state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    for (int rowlen : {1, 2, 9, 64, 65, 130, 517}) {
        for (int density : {0, 1, 40, 255}) {
            std::vector<unsigned char> bits(static_cast<size_t>((rowlen * rowlen + 7) / 8));
            for (unsigned char& b : bits) {
                b = 0;
                for (int k = 0; k < 8; k++)
                    if (static_cast<int>((next() >> 16) % 256) < density) b |= 1 << k;
            }
            for (int f = 0; f < rowlen; f++) {
                std::vector<int> want;
                for (int i = 1; i < rowlen; i++) {
                    const int idx = f * rowlen + i;
                    if (i != f && ((bits[idx / 8] >> (idx % 8)) & 1)) want.push_back(i);
                }
                EXPECT_EQ(neighbours(f, rowlen, bits), want) << rowlen << " " << f;
            }
        }
    }
}

// The near-region lists against the bit matrix on the same maps: every bit test and every
// neighbour list agree, the exterior, self-touching and unflagged numbers included.
TEST(NearRegionMap, AgreesWithTheNearFragmentMap) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const std::vector<int> faces = boxFaceMap(c.mesh);
    struct Case {
        const char* what;
        int n;
        std::vector<int> map;
        std::vector<unsigned char> flags;
    };
    std::vector<int> perLoop(faces.size()), holes = faces, sparse(faces.size(), 0);
    for (size_t l = 1; l < faces.size(); l++) {
        perLoop[l] = static_cast<int>(l);  // every polygon its own number
        if (l % 7 == 0) holes[l] = 0;      // polygons without a number
        sparse[l] = faces[l] * 50;         // few numbers used out of many
    }
    const int nloop = static_cast<int>(faces.size()) - 1;
    const std::vector<Case> cases{
        {"faces", 6, faces, std::vector<unsigned char>(7, 1)},
        {"faces with one unflagged", 6, faces, {0, 1, 1, 0, 1, 1, 1}},
        {"one number per polygon", nloop, perLoop,
         std::vector<unsigned char>(static_cast<size_t>(nloop) + 1, 1)},
        {"holes enter as 0 when flags[0] is set", 6, holes, std::vector<unsigned char>(7, 1)},
        {"holes count for nothing otherwise", 6, holes, {0, 1, 1, 1, 1, 1, 1}},
        {"sparse numbers", 300, sparse, std::vector<unsigned char>(301, 1)},
    };
    for (const Case& k : cases) {
        int rowlen = 0;
        const std::vector<unsigned char> bits = nearMap(c.mesh, k.n, k.flags, k.map, &rowlen);
        NearMap near;
        ASSERT_EQ(srfitNearRegionMap(c.mesh, k.n, k.flags.data(), k.map.data(), &near), 0);
        std::vector<int> list(static_cast<size_t>(k.n) + 1);
        for (int a = 0; a <= k.n; a++) {
            int count = -1;
            ASSERT_EQ(srfitRefNearRegion(near, a, &count, list.data()), 0);
            EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + count),
                      neighbours(a, rowlen, bits))
                << k.what << " row " << a;
            for (int b = 0; b <= k.n; b++) {
                const int i = a * rowlen + b;
                ASSERT_EQ(srfitIsNearRegion(near, a, b), ((bits[i / 8] >> (i % 8)) & 1) != 0)
                    << k.what << " " << a << " " << b;
            }
        }
        int count = -1;
        srfitRefNearRegion(near, k.n + 1, &count, list.data());
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(srfitIsNearRegion(near, -1, 1));
    }
}

TEST(RegionFlood, SizeListAndCapacity) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const std::vector<int> map = boxFaceMap(c.mesh);
    const int start = static_cast<int>(std::find(map.begin(), map.end(), 6) - map.begin());
    int size = -1;
    EXPECT_EQ(srfitGetRegionSize(c.mesh, map.data(), start, 6, &size), 0);
    EXPECT_EQ(size, 18);

    std::vector<int> list(18, -1);
    int count = -1;
    EXPECT_EQ(srfitGetPolygonSet(c.mesh, start, map.data(), 18, &count, list.data()), 0);
    ASSERT_EQ(count, 18);
    EXPECT_EQ(list[0], start);
    std::set<int> got(list.begin(), list.end());
    EXPECT_EQ(got.size(), 18u);
    for (int l : list) EXPECT_EQ(map[l], 6);

    count = -1;
    EXPECT_EQ(srfitGetPolygonSet(c.mesh, start, map.data(), 17, &count, list.data()), 1);
    EXPECT_EQ(count, 0);
    count = -1;
    EXPECT_EQ(srfitGetRegionList(c.mesh, map.data(), start, 6, 17, &count, list.data()), 1);
    EXPECT_EQ(count, 0);
}

TEST(RegionFlood, StartPolygonValueIsNotTested) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const std::vector<int> map = boxFaceMap(c.mesh);
    // A polygon of the +z face (6) on the cube edge it shares with the +x face (2).
    int start = -1;
    PolygonWalk w;
    for (int l = 1; l < c.mesh.loop.num && start < 0; l++) {
        if (map[l] != 6 || srfitWalkPolygon(c.mesh, l, &w) != 0) continue;
        for (int k = 0; k < w.count; k++)
            if (map[w.nbr[k]] == 2) start = l;
    }
    ASSERT_GT(start, 0);
    int size = -1;
    EXPECT_EQ(srfitGetRegionSize(c.mesh, map.data(), start, 2, &size), 0);
    EXPECT_EQ(size, 19);  // the start and the whole +x face
    std::vector<int> list(c.mesh.loop.num, -1);
    int count = -1;
    EXPECT_EQ(
        srfitGetRegionList(c.mesh, map.data(), start, 2, c.mesh.loop.num, &count, list.data()), 0);
    EXPECT_EQ(count, 19);
    EXPECT_EQ(list[0], start);
}

TEST(RegionFlood, PolygonThatCannotBeWalkedStopsTheFlood) {
    int big = 0;
    NamedMesh f = fanWithBigPolygon(20, 18, &big);
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.mesh.loop.num, 4);
    PolygonWalk w;
    EXPECT_EQ(srfitWalkPolygon(f.mesh, big, &w), 3);
    const std::vector<int> map{0, 1, 1, 1};
    const int tri = big == 1 ? 2 : 1;
    int size = -1;
    EXPECT_EQ(srfitGetRegionSize(f.mesh, map.data(), tri, 1, &size), 3);
    EXPECT_EQ(size, 0);
    std::vector<int> list(4);
    int count = -1;
    EXPECT_EQ(srfitGetPolygonSet(f.mesh, tri, map.data(), 4, &count, list.data()), 3);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(srfitGetRegionSize(f.mesh, map.data(), 99, 1, &size), 1);
}

// Polygons of the strip are a path: loop i touches loop i + 1.
TEST(BoundPolygon, ThirtyTwoLayersBeyondThePolygonsOnTheLine) {
    NamedMesh s = openStrip(40);
    ASSERT_EQ(s.status, 0);
    const std::vector<int> map(s.mesh.loop.num, 1);
    const int bottom =
        edgeJoining(s.mesh, vertexAt(s.mesh, {0, 0, 0}), vertexAt(s.mesh, {1, 0, 0}));
    EdgeChain line{};
    line.nedge = 1;
    line.edge = {bottom};
    std::vector<int> list(s.mesh.loop.num, -1);
    int count = -1;
    EXPECT_EQ(srfizExtraBoundPolygon(s.mesh, line, map.data(), 1, &count, list.data()), 0);
    ASSERT_EQ(count, 33);
    for (int i = 0; i < 33; i++) EXPECT_EQ(list[i], i + 1);
}

TEST(BoundPolygon, OnlyTheRegionAndAnExteriorLoopAContributesNothingOfItsOwn) {
    NamedMesh s = openStrip(4);
    ASSERT_EQ(s.status, 0);
    // Loops 1..8; region 1 on loops 1..4, region 2 on 5..8.
    const std::vector<int> map{0, 1, 1, 1, 1, 2, 2, 2, 2};
    const int e01 = edgeJoining(s.mesh, vertexAt(s.mesh, {0, 0, 0}), vertexAt(s.mesh, {1, 0, 0}));
    const int top = edgeJoining(s.mesh, vertexAt(s.mesh, {2, 1, 0}), vertexAt(s.mesh, {1, 1, 0}));
    // The bottom edge of square 0 lists loop 1 and, layer by layer, the rest of region 1 only.
    EdgeChain line{};
    line.nedge = 1;
    line.edge = {e01};
    std::vector<int> list(9, -1);
    int count = -1;
    EXPECT_EQ(srfizExtraBoundPolygon(s.mesh, line, map.data(), 1, &count, list.data()), 0);
    EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + count), (std::vector<int>{1, 2, 3, 4}));

    // The same top edge with its sides exchanged has the exterior as loop A: alone it lists
    // nothing; beside another chain edge its loop B is still reached through the layers.
    MeshData m;
    ASSERT_EQ(mesh3CopyMeshData(s.mesh, &m), 0);
    MeshEdge& h = m.edge.list[top];
    ASSERT_EQ(h.loopB, 0);
    const int side = h.loopA;
    std::swap(h.start, h.end);
    std::swap(h.loopA, h.loopB);
    std::swap(h.nextA, h.nextB);
    line.edge = {top};
    EXPECT_EQ(srfizExtraBoundPolygon(m, line, map.data(), 1, &count, list.data()), 0);
    EXPECT_EQ(count, 0);
    line.nedge = 2;
    line.edge = {top, e01};
    EXPECT_EQ(srfizExtraBoundPolygon(m, line, map.data(), 1, &count, list.data()), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(list[0], 1);
    EXPECT_NE(std::find(list.begin(), list.begin() + count, side), list.begin() + count);
    mesh3FreMeshData(&m);
}

TEST(ChkRegionMap, FlagsRegionsThatFallApart) {
    NamedMesh s = openStrip(4);
    ASSERT_EQ(s.status, 0);
    // Region 1 holds loop 2 and loops 5, 6, cut apart by region 2; region 4 is flagged but empty;
    // region 5 (loops 1 and 8) is split too but not flagged.
    const std::vector<int> map{0, 5, 1, 2, 2, 1, 1, 3, 5};
    const std::vector<unsigned char> flags{0, 1, 1, 1, 1, 0};
    std::vector<unsigned char> bad(6, 9);
    int count = -1;
    EXPECT_EQ(srfitChkRegionMap(s.mesh, 5, flags.data(), map.data(), &count, bad.data()), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(bad, (std::vector<unsigned char>{0, 1, 0, 0, 0, 0}));
}

TEST(ChkRegionMap, MapValuesOutsideTheNumbersAreNoNumber) {
    NamedMesh s = openStrip(2);
    ASSERT_EQ(s.status, 0);
    const std::vector<int> map{0, 1, 7, 1, -2};
    const std::vector<unsigned char> flags{0, 1};
    std::vector<unsigned char> bad(2, 9);
    int count = -1;
    EXPECT_EQ(srfitChkRegionMap(s.mesh, 1, flags.data(), map.data(), &count, bad.data()), 0);
    EXPECT_EQ(count, 1);  // loops 1 and 3 are separated by loop 2
    EXPECT_EQ(bad, (std::vector<unsigned char>{0, 1}));
}

TEST(FragmentFlood, CountsReachedMembersAndTestsGroups) {
    // Three fragments in a row: 1 touches 2, 2 touches 3.
    NamedMesh s = openStrip(3);
    ASSERT_EQ(s.status, 0);
    const std::vector<int> map{0, 1, 1, 2, 2, 3, 3};
    const std::vector<unsigned char> flags{0, 1, 1, 1};
    int rowlen = 0;
    const std::vector<unsigned char> bits = nearMap(s.mesh, 3, flags, map, &rowlen);
    struct Case {
        std::vector<unsigned char> member;
        int start, want;
    };
    for (const Case& c : std::vector<Case>{{{0, 1, 1, 1}, 1, 3},
                                           {{0, 1, 0, 1}, 1, 1},
                                           {{0, 0, 0, 0}, 2, 1},
                                           {{1, 0, 1, 1}, 2, 2},
                                           {{1, 1, 1, 1}, 0, 4}}) {
        int count = -1;
        EXPECT_EQ(srfitGetFragmentNum(rowlen, bits.data(), c.start, c.member.data(), &count), 0);
        EXPECT_EQ(count, c.want) << "start " << c.start;
    }
    struct Group {
        std::vector<int> list;
        int want;
    };
    for (const Group& g :
         std::vector<Group>{{{2}, 1}, {{1, 3}, 0}, {{3, 1, 2}, 1}, {{1, 2}, 1}, {{1, 1}, 0}}) {
        int connected = -1;
        EXPECT_EQ(srfitChkOneFragGroup(rowlen, bits.data(), static_cast<int>(g.list.size()),
                                       g.list.data(), &connected),
                  0);
        EXPECT_EQ(connected, g.want) << "group of " << g.list.size();
    }
}

}  // namespace

// One flood scratch reused over many region sizes and band gathers (and across the point where
// its stamps run out) must give what fresh calls give, and leave its band marks at rest.
TEST(RegionFloodWork, ReusedScratchMatchesFreshCalls) {
    NamedMesh g = grids::grid(12, 9);
    ASSERT_EQ(g.status, 0);
    const MeshData& m = g.mesh;
    unsigned seed = 5;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 0x7fff);
    };
    RegionFloodWork work;
    srfitInitRegionFloodWork(m, &work);
    for (int round = 0; round < 40; round++) {
        // Scattered regions 1..4 and blanks: regions fall apart into pieces.
        std::vector<int> map = grids::paint(m, [&](int) { return rnd() % 5; });
        if (round == 20) work.last = std::numeric_limits<int>::max() - 2;
        for (int t = 0; t < 6; t++) {
            const int start = 1 + rnd() % (m.loop.num - 1), region = map[at(start)];
            int fresh = -1, kept = -2;
            const int fs = srfitGetRegionSize(m, map.data(), start, region, &fresh);
            const int ks = srfitGetRegionSizeWork(m, map.data(), start, region, &work, &kept);
            EXPECT_EQ(ks, fs) << "round " << round;
            EXPECT_EQ(kept, fresh) << "round " << round;
        }
        // A column x = c of random height as the line; bands of regions 1 and 2.
        const int c = 1 + rnd() % 11, h = 1 + rnd() % 9;
        std::vector<int> edges;
        for (int j = 0; j < h; j++)
            edges.push_back(edgeJoining(m, vertexAt(m, {double(c), double(j), 0}),
                                        vertexAt(m, {double(c), double(j + 1), 0})));
        EdgeChain line;
        ASSERT_EQ(polyGetEdgeChainVrtx(m, static_cast<int>(edges.size()), edges.data(), &line), 0);
        for (int region = 1; region <= 2; region++) {
            std::vector<int> fresh(at(m.loop.num), -1), kept(at(m.loop.num), -1);
            int nf = -1, nk = -2;
            ASSERT_EQ(srfizExtraBoundPolygon(m, line, map.data(), region, &nf, fresh.data()), 0);
            ASSERT_EQ(
                srfizExtraBoundPolygonWork(m, line, map.data(), region, &work, &nk, kept.data()),
                0);
            EXPECT_EQ(nk, nf) << "round " << round;
            EXPECT_EQ(kept, fresh) << "round " << round;
        }
        EXPECT_EQ(std::count(work.listed.begin(), work.listed.end(), 0),
                  static_cast<long>(work.listed.size()));
    }
    EXPECT_LT(work.last, 1000) << "the stamps started again";
}
