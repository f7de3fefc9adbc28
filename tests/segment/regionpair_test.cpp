// Pairs of touching regions and the touch count of two polygon lists.
#include "segment/regionpair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/regionmap.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/grids.h"

namespace {

// The map of openStrip(n) with every two squares forming one region: regions 1 .. n / 2.
std::vector<int> stripRegions(const MeshData& mesh) {
    // Four loops per region, i.e. two squares of two loops each, so openStrip(6) gives regions 1
    // to 3 over loops 1 to 12.
    std::vector<int> map(static_cast<size_t>(mesh.loop.num), 0);
    for (int l = 1; l < mesh.loop.num; l++) map[static_cast<size_t>(l)] = (l - 1) / 4 + 1;
    return map;
}

// Copies the first n pairs so they can be compared with whole vectors.
std::vector<std::pair<int, int>> asPairs(const std::vector<RegionPair>& p, int n) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; i++)
        out.push_back({p[static_cast<size_t>(i)].a, p[static_cast<size_t>(i)].b});
    return out;
}

// The pairs as the bit matrix of the near-fragment map gives them: rows j = 1..n ascending, each
// flagged neighbour k > j.
std::vector<std::pair<int, int>> pairsFromBitMatrix(const MeshData& mesh, int n,
                                                    const std::vector<unsigned char>& flags,
                                                    const std::vector<int>& map) {
    // Has one row per region number 0 to n, each row taking rowlen / 8 + 1 bytes, e.g. n = 20
    // gives 21 rows of 3 bytes.
    const int rowlen = n + 1;
    std::vector<unsigned char> bits(static_cast<size_t>(rowlen) * (rowlen / 8 + 1), 0);
    int rl = 0;
    // Fills the bit matrix and rl, which srfitRefNearFragment then needs to read a row.
    srfitNearFragmentMap(mesh, n, flags.data(), map.data(), &rl, bits.data());
    std::vector<std::pair<int, int>> out;
    std::vector<int> nbr(static_cast<size_t>(rowlen));
    for (int j = 1; j <= n; j++) {
        if (flags[static_cast<size_t>(j)] == 0) continue;
        int count = 0;
        srfitRefNearFragment(j, rl, bits.data(), &count, nbr.data());
        for (int i = 0; i < count; i++) {
            const int k = nbr[static_cast<size_t>(i)];
            // Keeping only k > j lists each unordered pair once, under its smaller number.
            // Unflagged neighbours are dropped.
            if (k > j && flags[static_cast<size_t>(k)] != 0) out.push_back({j, k});
        }
    }
    return out;
}

TEST(RegionPairs, StripOfThreeRegionsAndCapacity) {
    const NamedMesh s = openStrip(6);
    ASSERT_EQ(s.status, 0);
    const std::vector<int> map = stripRegions(s.mesh);
    struct Case {
        const char* name;
        std::vector<unsigned char> flags;
        int capacity;
        int status;
        std::vector<std::pair<int, int>> pairs;
    };
    // Two pairs fit a capacity of exactly 2. A capacity of 1 gives status 1 and no pair. With the
    // middle region unflagged, regions 1 and 3 do not touch.
    const std::vector<Case> cases = {
        {"all flagged", {0, 1, 1, 1}, 10, 0, {{1, 2}, {2, 3}}},
        {"capacity just enough", {0, 1, 1, 1}, 2, 0, {{1, 2}, {2, 3}}},
        {"capacity one", {0, 1, 1, 1}, 1, 1, {}},
        {"middle unflagged", {0, 1, 0, 1}, 10, 0, {}},
        {"last unflagged", {0, 1, 1, 0}, 10, 0, {{1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The -1 entries and npair = -1 show what the routine writes.
        std::vector<RegionPair> pairs(16, RegionPair{-1, -1});
        int npair = -1;
        EXPECT_EQ(srfitGenPairRegion(s.mesh, 3, c.flags.data(), map.data(), c.capacity, &npair,
                                     pairs.data()),
                  c.status);
        EXPECT_EQ(npair, static_cast<int>(c.pairs.size()));
        EXPECT_EQ(asPairs(pairs, npair), c.pairs);
    }
}

TEST(RegionPairs, SameAsTheBitMatrixOnScatteredMaps) {
    const NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    // Numbers 0..n scattered over the loops by a fixed sequence, some numbers unflagged.
    for (int n : {3, 7, 20}) {
        SCOPED_TRACE(n);
        std::vector<int> map(static_cast<size_t>(c.mesh.loop.num), 0);
        // A fixed linear congruential sequence makes the scattered map the same on every run.
        uint32_t x = 12345u + static_cast<uint32_t>(n);
        for (int l = 1; l < c.mesh.loop.num; l++) {
            x = x * 1103515245u + 12345u;
            map[static_cast<size_t>(l)] =
                static_cast<int>((x >> 16) % static_cast<uint32_t>(n + 1));
        }
        std::vector<unsigned char> flags(static_cast<size_t>(n) + 1, 1);
        flags[2] = 0;
        const std::vector<std::pair<int, int>> want = pairsFromBitMatrix(c.mesh, n, flags, map);
        // Makes sure the comparison is not trivially between two empty lists.
        ASSERT_FALSE(want.empty());
        std::vector<RegionPair> pairs(want.size());
        int npair = 0;
        ASSERT_EQ(srfitGenPairRegion(c.mesh, n, flags.data(), map.data(),
                                     static_cast<int>(want.size()), &npair, pairs.data()),
                  0);
        EXPECT_EQ(asPairs(pairs, npair), want);
    }
}

// The pair list as it was built before the near-region map: one key a * 2^32 + b per touching
// edge between live polygons of two flagged numbers, sorted and freed of repeats.
std::vector<std::pair<int, int>> pairsFromEdgeKeys(const MeshData& mesh, int n,
                                                   const std::vector<unsigned char>& flags,
                                                   const std::vector<int>& map) {
    auto number = [&](int l) {
        // Returns 0 for a loop outside 1 to num - 1, a dead loop, or a map value that is out of
        // range or unflagged.
        if (l <= 0 || l >= mesh.loop.num || mesh.loop.list[l].flag == 0) return 0;
        const int v = map[static_cast<size_t>(l)];
        return v >= 1 && v <= n && flags[static_cast<size_t>(v)] != 0 ? v : 0;
    };
    std::vector<uint64_t> keys;
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[e];
        if (g.flag == 0) continue;
        const int a = number(g.loopA), b = number(g.loopB);
        // Skips border edges and edges inside a single region.
        if (a == 0 || b == 0 || a == b) continue;
        // The smaller number goes in the high 32 bits, so sorting orders the keys by a, then b.
        // For example, (3, 7) becomes 3 * 2^32 + 7.
        keys.push_back((static_cast<uint64_t>(std::min(a, b)) << 32) |
                       static_cast<uint64_t>(std::max(a, b)));
    }
    std::sort(keys.begin(), keys.end());
    // Many edges join the same two regions, so repeats are removed.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::pair<int, int>> out;
    for (uint64_t k : keys) out.push_back({int(k >> 32), int(k & 0xffffffffu)});
    return out;
}

TEST(RegionPairs, NearRegionListsGiveThePairsOfTheEdgeKeys) {
    const NamedMesh box = grids::box();
    ASSERT_EQ(box.status, 0);
    // Large, sparse numbers (never compacted), some unflagged, some loops without a number.
    for (int n : {30, 5000}) {
        SCOPED_TRACE(n);
        std::vector<int> map(static_cast<size_t>(box.mesh.loop.num), 0);
        uint32_t x = 777u + static_cast<uint32_t>(n);
        for (int l = 1; l < box.mesh.loop.num; l++) {
            x = x * 1103515245u + 12345u;
            // Takes values 0 to 30. 0 leaves the loop unnumbered; otherwise (v * 97) % n + 1
            // spreads it over 1 to n. For example, v = 1 gives 98 when n = 5000 and 8 when n = 30.
            const int v = static_cast<int>((x >> 16) % 31u);
            map[static_cast<size_t>(l)] = v == 0 ? 0 : (v * 97) % n + 1;
        }
        std::vector<unsigned char> flags(static_cast<size_t>(n) + 1, 1);
        // Numbers 0, 7, 14 and so on are unflagged.
        for (int r = 0; r <= n; r += 7) flags[static_cast<size_t>(r)] = 0;
        const std::vector<std::pair<int, int>> want = pairsFromEdgeKeys(box.mesh, n, flags, map);
        ASSERT_FALSE(want.empty());
        // One spare entry, so room is not the limit.
        std::vector<RegionPair> pairs(want.size() + 1);
        int npair = 0;
        ASSERT_EQ(srfitGenPairRegion(box.mesh, n, flags.data(), map.data(),
                                     static_cast<int>(pairs.size()), &npair, pairs.data()),
                  0);
        EXPECT_EQ(asPairs(pairs, npair), want);
        // One pair short of room: status 1 and no pair.
        EXPECT_EQ(srfitGenPairRegion(box.mesh, n, flags.data(), map.data(),
                                     static_cast<int>(want.size()) - 1, &npair, pairs.data()),
                  1);
        EXPECT_EQ(npair, 0);
    }
}

TEST(RegionPairs, TouchCountIsTheNumberOfSharedEdges) {
    // 2 x 2 unit squares: square (i, j) holds loops 2 (2 j + i) + 1 and + 2.
    const NamedMesh g = flatGrid(2, 2);
    ASSERT_EQ(g.status, 0);
    // The left column is every loop whose predicate coordinates have x < 1.
    const std::vector<int> left =
        loopsWhere(g.mesh, [](double x, double, double) { return x < 1; });
    const std::vector<int> right =
        loopsWhere(g.mesh, [](double x, double, double) { return x > 1; });
    const std::vector<int> lowLeft =
        loopsWhere(g.mesh, [](double x, double y, double) { return x < 1 && y < 1; });
    const std::vector<int> upRight =
        loopsWhere(g.mesh, [](double x, double y, double) { return x > 1 && y > 1; });
    struct Case {
        const char* name;
        std::vector<int> first, second;
        int count;
    };
    // Each column is two squares tall, so the columns share two unit edges along x = 1. Diagonal
    // squares meet only at (1, 1).
    const std::vector<Case> cases = {
        {"two columns", left, right, 2},
        {"columns swapped", right, left, 2},
        {"diagonal squares touch at a corner only", lowLeft, upRight, 0},
        {"one square against the other column", lowLeft, right, 1},
        {"empty second list", left, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are passed as one array, with their sizes telling the routine where the first
        // list ends.
        std::vector<int> list = c.first;
        list.insert(list.end(), c.second.begin(), c.second.end());
        int count = -1;
        EXPECT_EQ(srfitMergeCheckPairing(g.mesh, static_cast<int>(c.first.size()),
                                         static_cast<int>(c.second.size()), list.data(), &count),
                  0);
        EXPECT_EQ(count, c.count);
    }
}

}  // namespace
