#include "numerics/sort.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// The one heap sort behind all four entry points. Positions run from 1 to n inside the
// algorithm, position k being element k - 1; every move of a key moves its companion entry too
// (when idx is given). All comparisons are strict, which fixes the order of equal keys.
template <typename Key>
static void heapSort(int n, Key* a, int* idx) {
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

// The same heap sort for int keys, over any store of (key, companion) entries: positions run
// from 1 to n, every comparison and every move is the one heapSort makes, so equal keys end in
// the same order. Only the form differs: 64-bit positions, and the larger of two children is
// chosen by adding the comparison to the index (the left child on equal keys, as there) rather
// than by a branch the processor cannot foresee. The one-child case at the end of the heap is
// taken after the loop.
template <typename Store>
static void heapSortInts(int n, Store s) {
    if (n < 2) return;
    using Item = typename Store::Item;
    std::ptrdiff_t l = n / 2 + 1;
    std::ptrdiff_t r = n;
    for (;;) {
        Item t;
        if (l > 1) {
            l = l - 1;
            t = s.get(l);
        } else {
            t = s.get(r);
            s.move(r, 1);
            r = r - 1;
            if (r == 1) {
                s.put(1, t);
                return;
            }
        }
        const int tk = Store::keyOf(t);
        std::ptrdiff_t i = l;
        std::ptrdiff_t j = 2 * l;
        for (;;) {
            if (j < r) {
                j += s.key(j) < s.key(j + 1) ? 1 : 0;
            } else if (j > r) {
                break;
            }
            if (!(tk < s.key(j))) break;
            s.move(i, j);
            i = j;
            j = 2 * j;
        }
        s.put(i, t);
    }
}

// Keys and companions in two arrays.
struct SplitInts {
    struct Item {
        int key;
        int com;
    };
    int* k;  // k[p] is the key at position p
    int* c;  // c[p] is its companion
    static int keyOf(const Item& t) { return t.key; }
    int key(std::ptrdiff_t p) const { return k[p]; }
    Item get(std::ptrdiff_t p) const { return {k[p], c[p]}; }
    void put(std::ptrdiff_t p, const Item& t) const {
        k[p] = t.key;
        c[p] = t.com;
    }
    void move(std::ptrdiff_t to, std::ptrdiff_t from) const {
        k[to] = k[from];
        c[to] = c[from];
    }
};

// Keys and companions side by side: one 8-byte move carries both.
struct PairedInts {
    using Item = KeyedInt;
    KeyedInt* a;  // a[p] is position p
    static int keyOf(const Item& t) { return t.key; }
    int key(std::ptrdiff_t p) const { return a[p].key; }
    Item get(std::ptrdiff_t p) const { return a[p]; }
    void put(std::ptrdiff_t p, const Item& t) const { a[p] = t; }
    void move(std::ptrdiff_t to, std::ptrdiff_t from) const { a[to] = a[from]; }
};

void mathHeapSortReal(int n, double* a) {
    heapSort(n, a, nullptr);
}

void mathHeapSortRealIndex(int n, double* a, int* idx) {
    heapSort(n, a, idx);
}

// Ints alone have one ascending order whatever the algorithm (equal keys cannot be told apart),
// so the library sort, much kinder to the cache on long arrays, gives the heap sort's result.
void mathHeapSortInt(int n, int* a) {
    if (n < 2) return;
    std::sort(a, a + n);
}

void mathHeapSortIntIndex(int n, int* a, int* idx) {
    if (n < 2) return;
    heapSortInts(n, SplitInts{a - 1, idx - 1});
}

void mathHeapSortKeyedInt(int n, KeyedInt* a) {
    if (n < 2) return;
    heapSortInts(n, PairedInts{a - 1});
}

// Arrays of at least this many values are freed of repeats by marks when their span is at most
// kMarkSpread times their length; smaller or sparser ones are sorted.
static constexpr int kMarkMinimum = 256;
static constexpr long long kMarkSpread = 4;

int mathSortDistinctInt(int n, int* a) {
    if (n <= 0) return 0;
    if (n >= kMarkMinimum) {
        int lo = a[0], hi = a[0];
        for (int k = 1; k < n; k++) {
            lo = std::min(lo, a[k]);
            hi = std::max(hi, a[k]);
        }
        const long long span = static_cast<long long>(hi) - lo + 1;
        if (span <= kMarkSpread * n) {
            std::vector<unsigned char> mark(static_cast<size_t>(span), 0);
            for (int k = 0; k < n; k++)
                mark[static_cast<size_t>(static_cast<long long>(a[k]) - lo)] = 1;
            int kept = 0;
            for (long long i = 0; i < span; i++)
                if (mark[static_cast<size_t>(i)] != 0) a[kept++] = static_cast<int>(lo + i);
            return kept;
        }
    }
    std::sort(a, a + n);
    return static_cast<int>(std::unique(a, a + n) - a);
}

void mathSortKeys64(std::vector<std::uint64_t>* keys) {
    std::vector<std::uint64_t>& a = *keys;
    // Short arrays: a comparison sort is cheaper than the count tables.
    if (a.size() < 256) {
        std::sort(a.begin(), a.end());
        return;
    }
    std::uint64_t used = 0;
    for (std::uint64_t k : a) used |= k;
    std::vector<std::uint64_t> tmp(a.size());
    std::vector<std::size_t> start(65536);
    for (int shift = 0; shift < 64; shift += 16) {
        if ((used >> shift) == 0) break;
        if (((used >> shift) & 0xffffu) == 0) continue;  // every key has digit 0 here
        std::fill(start.begin(), start.end(), 0);
        for (std::uint64_t k : a) start[(k >> shift) & 0xffffu]++;
        std::size_t sum = 0;
        for (std::size_t& c : start) {
            const std::size_t n = c;
            c = sum;
            sum += n;
        }
        // A stable scatter by this digit keeps the order of the lower digits.
        for (std::uint64_t k : a) tmp[start[(k >> shift) & 0xffffu]++] = k;
        a.swap(tmp);
    }
}
