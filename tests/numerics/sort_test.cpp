#include "numerics/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct TieCase {
    std::vector<double> keys;
    std::vector<int> companion;  // result for the companion 0, 1, ..., n - 1
};

std::vector<int> identity(size_t n) {
    std::vector<int> idx(n);
    for (size_t i = 0; i < n; i++) idx[i] = static_cast<int>(i);
    return idx;
}

// The heap sort as first written, kept here unchanged as the reference for the order of equal
// keys: positions 1..n, the larger child taken by a branch (the left one on equal keys), and the
// element stopping at the first child not greater than it.
template <typename Key>
void referenceHeapSort(int n, Key* a, int* idx) {
    if (n < 2) return;
    Key* key = a - 1;  // key[k] is position k
    int* com = idx != nullptr ? idx - 1 : nullptr;
    int l = n / 2 + 1;
    int r = n;
    for (;;) {
        Key t;
        int tc = 0;
        if (l > 1) {
            l = l - 1;
            t = key[l];
            if (com != nullptr) tc = com[l];
        } else {
            t = key[r];
            key[r] = key[1];
            if (com != nullptr) {
                tc = com[r];
                com[r] = com[1];
            }
            r = r - 1;
            if (r == 1) {
                key[1] = t;
                if (com != nullptr) com[1] = tc;
                return;
            }
        }
        int i = l;
        int j = 2 * l;
        while (j <= r) {
            if (j < r && key[j] < key[j + 1]) j = j + 1;
            if (!(t < key[j])) break;
            key[i] = key[j];
            if (com != nullptr) com[i] = com[j];
            i = j;
            j = 2 * j;
        }
        key[i] = t;
        if (com != nullptr) com[i] = tc;
    }
}

// Key patterns for the comparison with the reference.
enum class Pattern {
    FewValues,
    ManyValues,
    AllEqual,
    Ascending,
    Descending,
    OneOddFirst,
    Extremes
};

std::vector<int> makeKeys(Pattern p, int n, std::mt19937* rng) {
    std::vector<int> k(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        switch (p) {
            case Pattern::FewValues:
                k[i] = std::uniform_int_distribution<int>(0, 4)(*rng);
                break;
            case Pattern::ManyValues:
                k[i] = std::uniform_int_distribution<int>(-300, 300)(*rng);
                break;
            case Pattern::AllEqual:
                k[i] = 7;
                break;
            case Pattern::Ascending:
                k[i] = i / 3;  // runs of equal keys
                break;
            case Pattern::Descending:
                k[i] = (n - i) / 3;
                break;
            case Pattern::OneOddFirst:  // every item in one group but the first (a polygon set)
                k[i] = i == 0 ? 0 : 1;
                break;
            case Pattern::Extremes:
                k[i] = std::uniform_int_distribution<int>(0, 2)(*rng) == 0   ? INT_MIN
                       : std::uniform_int_distribution<int>(0, 1)(*rng) == 0 ? INT_MAX
                                                                             : -1;
                break;
        }
    }
    return k;
}

}  // namespace

// Every heap sort leaves keys and companions exactly as the reference does, over sizes from empty
// to a large mesh's polygon count and keys with many ties, none, or all equal.
TEST(HeapSort, MatchesTheReferenceMoveForMove) {
    const Pattern patterns[] = {Pattern::FewValues, Pattern::ManyValues, Pattern::AllEqual,
                                Pattern::Ascending, Pattern::Descending, Pattern::OneOddFirst,
                                Pattern::Extremes};
    std::mt19937 rng(11);
    for (Pattern p : patterns) {
        for (int n : {0, 1, 2, 3, 7, 1000, 18620}) {
            const std::vector<int> keys = makeKeys(p, n, &rng);
            std::vector<int> wantKeys = keys;
            std::vector<int> wantIdx = identity(keys.size());
            referenceHeapSort(n, wantKeys.data(), wantIdx.data());

            std::vector<int> ints = keys;
            std::vector<int> idx = identity(keys.size());
            mathHeapSortIntIndex(n, ints.data(), idx.data());
            EXPECT_EQ(ints, wantKeys) << static_cast<int>(p) << " " << n;
            EXPECT_EQ(idx, wantIdx) << static_cast<int>(p) << " " << n;

            std::vector<KeyedInt> pairs(keys.size());
            for (int i = 0; i < n; i++) pairs[i] = {keys[i], i};
            mathHeapSortKeyedInt(n, pairs.data());
            bool same = true;
            for (int i = 0; i < n; i++)
                same = same && pairs[i].key == wantKeys[i] && pairs[i].item == wantIdx[i];
            EXPECT_TRUE(same) << static_cast<int>(p) << " " << n;

            std::vector<int> plain = keys;
            mathHeapSortInt(n, plain.data());
            EXPECT_EQ(plain, wantKeys) << static_cast<int>(p) << " " << n;

            // The real sorts on the same keys scaled: the same comparisons, so the same order.
            std::vector<double> reals(keys.size());
            for (int i = 0; i < n; i++) reals[i] = keys[i] * 0.25;
            std::vector<double> wantReals = reals;
            std::vector<int> wantRealIdx = identity(keys.size());
            referenceHeapSort(n, wantReals.data(), wantRealIdx.data());
            std::vector<double> r = reals;
            std::vector<int> ridx = identity(keys.size());
            mathHeapSortRealIndex(n, r.data(), ridx.data());
            EXPECT_EQ(r, wantReals) << static_cast<int>(p) << " " << n;
            EXPECT_EQ(ridx, wantRealIdx) << static_cast<int>(p) << " " << n;
            std::vector<double> plainReal = reals;
            mathHeapSortReal(n, plainReal.data());
            EXPECT_EQ(plainReal, wantReals) << static_cast<int>(p) << " " << n;
        }
    }
}

// The order of equal keys is the heap sort's own, which callers rely on.
TEST(HeapSort, EqualKeysEndInTheHeapSortsOrder) {
    const TieCase cases[] = {
        {{1, 1, 1, 1}, {1, 2, 3, 0}},
        {{5, 5, 5}, {1, 2, 0}},
        {{2, 1, 2, 1}, {1, 3, 2, 0}},
        {{3, 1, 2, 1, 3}, {1, 3, 2, 4, 0}},
    };
    for (const TieCase& c : cases) {
        std::vector<double> sorted = c.keys;
        std::sort(sorted.begin(), sorted.end());

        std::vector<double> real = c.keys;
        std::vector<int> realIdx = identity(c.keys.size());
        mathHeapSortRealIndex(static_cast<int>(real.size()), real.data(), realIdx.data());
        EXPECT_EQ(real, sorted);
        EXPECT_EQ(realIdx, c.companion);

        std::vector<int> ints(c.keys.begin(), c.keys.end());
        std::vector<int> intIdx = identity(c.keys.size());
        mathHeapSortIntIndex(static_cast<int>(ints.size()), ints.data(), intIdx.data());
        EXPECT_EQ(std::vector<double>(ints.begin(), ints.end()), sorted);
        EXPECT_EQ(intIdx, c.companion);
    }
}

TEST(HeapSort, ShortArraysAreLeftUntouched) {
    double r[1] = {4};
    int idx[1] = {9};
    mathHeapSortRealIndex(1, r, idx);
    mathHeapSortReal(0, r);
    EXPECT_EQ(r[0], 4.0);
    EXPECT_EQ(idx[0], 9);
    int a[1] = {-3};
    mathHeapSortIntIndex(1, a, idx);
    mathHeapSortInt(0, a);
    EXPECT_EQ(a[0], -3);
    EXPECT_EQ(idx[0], 9);
}

TEST(HeapSort, SortsAscendingAndCarriesTheCompanion) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(-20, 20);
    for (int n : {2, 3, 7, 64, 501}) {
        std::vector<int> keys(n);
        for (int& k : keys) k = pick(rng);
        std::vector<double> reals(keys.begin(), keys.end());
        for (double& x : reals) x = x * 0.37 - 1.0;

        std::vector<int> ints = keys;
        std::vector<int> idx = identity(n);
        mathHeapSortIntIndex(n, ints.data(), idx.data());
        EXPECT_TRUE(std::is_sorted(ints.begin(), ints.end()));
        std::vector<int> seen = idx;
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, identity(n));
        for (int i = 0; i < n; i++) EXPECT_EQ(ints[i], keys[idx[i]]);

        std::vector<double> r = reals;
        std::vector<int> ridx = identity(n);
        mathHeapSortRealIndex(n, r.data(), ridx.data());
        for (int i = 0; i < n; i++) EXPECT_EQ(r[i], reals[ridx[i]]);
        EXPECT_EQ(ridx, idx);  // the same algorithm whatever the key type

        std::vector<double> plainReal = reals;
        mathHeapSortReal(n, plainReal.data());
        EXPECT_EQ(plainReal, r);
        std::vector<int> plainInt = keys;
        mathHeapSortInt(n, plainInt.data());
        EXPECT_EQ(plainInt, ints);
    }
}

TEST(HeapSort, IntKeysCompareSigned) {
    int a[4] = {3, -2147483647 - 1, -1, 2147483647};
    mathHeapSortInt(4, a);
    EXPECT_EQ(a[0], -2147483647 - 1);
    EXPECT_EQ(a[1], -1);
    EXPECT_EQ(a[2], 3);
    EXPECT_EQ(a[3], 2147483647);
}

TEST(SortDistinct, GivesTheAscendingDistinctValuesWhateverTheSpread) {
    // Small arrays, large dense ones (freed of repeats by marks) and large sparse ones (sorted),
    // with repeats and negative values: each must give the plain sorted set of its values.
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        int n;
        int lo, hi;  // values drawn from [lo, hi]
    };
    const Case cases[] = {{"empty", 0, 0, 0},
                          {"one", 1, 5, 5},
                          {"small with repeats", 40, -3, 9},
                          {"large dense", 3000, 100, 1900},
                          {"large dense negative", 3000, -2500, -1000},
                          {"large at the dense limit", 1000, 0, 3999},
                          {"large just past the limit", 1000, 0, 4000},
                          {"large sparse", 2000, -1000000000, 1000000000},
                          {"large all equal", 500, 42, 42}};
    for (const Case& c : cases) {
        std::uniform_int_distribution<int> pick(c.lo, c.hi);
        std::vector<int> a(static_cast<size_t>(c.n));
        for (int& v : a) v = pick(rng);
        if (c.n >= 2) {  // the ends of the range are present, so the span is the whole range
            a[0] = c.lo;
            a[1] = c.hi;
        }
        std::vector<int> expected(a);
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        const int kept = mathSortDistinctInt(c.n, a.data());
        a.resize(static_cast<size_t>(kept));
        EXPECT_EQ(a, expected) << c.name;
    }
    EXPECT_EQ(mathSortDistinctInt(-1, nullptr), 0);
}

// The radix sort of 64-bit keys gives std::sort's result: short and long arrays, duplicates,
// keys using only low digits, only high digits, all four digits, and the extremes.
TEST(SortKeys64, MatchesAComparisonSort) {
    std::mt19937_64 rng(3);
    const std::uint64_t masks[] = {0xffffULL, 0xffff0000ffff0000ULL, ~0ULL, 0x0000ffff000fffffULL};
    for (std::uint64_t mask : masks) {
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{255},
                              std::size_t{256}, std::size_t{5000}}) {
            std::vector<std::uint64_t> keys(n);
            for (std::uint64_t& k : keys) k = rng() & mask;
            for (std::size_t i = 0; i + 3 < n; i += 4) keys[i + 1] = keys[i];  // duplicates
            if (n > 2) {
                keys[0] = mask;
                keys[n - 1] = 0;
            }
            std::vector<std::uint64_t> want = keys;
            std::sort(want.begin(), want.end());
            mathSortKeys64(&keys);
            EXPECT_EQ(keys, want) << std::hex << mask << " " << std::dec << n;
        }
    }
}
