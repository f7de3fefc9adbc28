/*
 * Sift-up and sift-down for the array min-heap: each walks one path, swapping whole items while a
 * strictly smaller key lies below the parent.
 */
#include "numerics/heap.h"

#include <utility>

void pntsHeapUp(KeyHeap* h, int i) {
    std::vector<KeyItem>& it = h->items;
    while (i > 0) {
        const int p = (i - 1) / 2;
        if (!(it[p].key > it[i].key)) return;
        std::swap(it[p], it[i]);
        i = p;
    }
}

void pntsHeapDown(KeyHeap* h, int i) {
    std::vector<KeyItem>& it = h->items;
    for (;;) {
        const int l = 2 * i + 1;
        const int r = 2 * i + 2;
        if (l >= h->count) return;
        int s = i;
        double m = it[i].key;
        // m tracks the smaller of parent and left keys, so the right child is taken only when
        // strictly smaller than both; equal keys stay put.
        if (it[i].key > it[l].key) {
            s = l;
            m = it[l].key;
        }
        if (r < h->count && m > it[r].key) s = r;
        if (s == i) return;
        std::swap(it[i], it[s]);
        i = s;
    }
}
