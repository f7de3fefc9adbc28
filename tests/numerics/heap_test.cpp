/*
 * Tests a binary min-heap of KeyItem records ordered by key, used the way its callers use it. push
 * writes at position count and sifts up with pntsHeapUp. pop swaps the root to the end, shrinks
 * count and sifts down with pntsHeapDown. items must be sized beforehand. The tests check pop
 * order, where a popped item is left, how ties break, and the heap rule after random pushes.
 */
#include "numerics/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The callers' protocol.
void push(KeyHeap* h, int id, int id2, double key) {
    // items must already hold at least count+1 entries, because push never resizes it.
    h->items[h->count] = KeyItem{id, id2, key};
    h->count += 1;
    pntsHeapUp(h, h->count - 1);
}

// The root moves to the last slot, the former last item sifts down from 0, and the popped item is
// read from the slot just outside the heap.
KeyItem pop(KeyHeap* h) {
    std::swap(h->items[0], h->items[h->count - 1]);
    h->count -= 1;
    pntsHeapDown(h, 0);
    return h->items[h->count];
}

KeyHeap makeHeap(int capacity) {
    KeyHeap h{};
    h.items.resize(capacity);
    return h;
}

}  // namespace

TEST(KeyHeap, PopsSmallestKeyFirst) {
    KeyHeap h = makeHeap(4);
    push(&h, 10, 100, 5);
    push(&h, 11, 101, 3);
    push(&h, 12, 102, 3);
    push(&h, 13, 103, 1);
    std::vector<double> keys;
    while (h.count > 0) {
        KeyItem it = pop(&h);
        keys.push_back(it.key);
        EXPECT_EQ(it.id2, it.id + 90);  // whole items move
    }
    EXPECT_EQ(keys, (std::vector<double>{1, 3, 3, 5}));
}

TEST(KeyHeap, PoppingTheLastItemLeavesItAtPositionZero) {
    KeyHeap h = makeHeap(1);
    push(&h, 7, 8, 2.5);
    KeyItem it = pop(&h);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(it.id, 7);
    EXPECT_EQ(h.items[0].id, 7);
    EXPECT_EQ(h.items[0].key, 2.5);
}

TEST(KeyHeap, TiesKeepTheParentAndPreferTheLeftChild) {
    // Equal keys: a pushed item does not pass an equal parent.
    KeyHeap h = makeHeap(3);
    push(&h, 0, 0, 1);
    push(&h, 1, 0, 1);
    EXPECT_EQ(h.items[0].id, 0);
    // Children equal and both smaller than the parent: the left one rises.
    h.items = {{0, 0, 9}, {1, 0, 2}, {2, 0, 2}};
    h.count = 3;
    pntsHeapDown(&h, 0);
    EXPECT_EQ(h.items[0].id, 1);
    EXPECT_EQ(h.items[1].id, 0);
    EXPECT_EQ(h.items[2].id, 2);
    // Right child strictly smaller: it rises.
    h.items = {{0, 0, 9}, {1, 0, 3}, {2, 0, 2}};
    pntsHeapDown(&h, 0);
    EXPECT_EQ(h.items[0].id, 2);
    EXPECT_EQ(h.items[2].id, 0);
}

TEST(KeyHeap, RandomPushesAndPopsComeOutSorted) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> key(0.0, 10.0);
    KeyHeap h = makeHeap(300);
    std::vector<double> pushed;
    std::vector<double> popped;
    for (int round = 0; round < 300; round++) {
        // Flooring to the whole numbers 0..9 makes many keys equal, so ties between keys are
        // exercised.
        const double k = std::floor(key(rng));
        push(&h, round, -round, k);
        pushed.push_back(k);
        // Heap rule: the parent of i is at (i-1)/2, and its key never exceeds the child's.
        for (int i = 1; i < h.count; i++) ASSERT_LE(h.items[(i - 1) / 2].key, h.items[i].key);
        // Pops happen in rounds 2, 5, ..., 299, which makes 100 pops in all, so popped[100] is the
        // first pop after the last push.
        if (round % 3 == 2) popped.push_back(pop(&h).key);
    }
    while (h.count > 0) popped.push_back(pop(&h).key);
    std::vector<double> expect = pushed;
    std::sort(expect.begin(), expect.end());
    std::vector<double> all = popped;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, expect);
    // The pops made after the last push come out ascending.
    EXPECT_TRUE(std::is_sorted(popped.begin() + 100, popped.end()));
}
