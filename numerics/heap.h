#pragma once
// A binary min-heap of (id, id2, key) items kept in an array: the priority queue of the region
// growers. The caller owns the item array, sized for every item that can be pushed (the heap
// never grows it), and follows this protocol:
//   empty: count = 0;
//   push:  items[count] = item; count += 1; pntsHeapUp(&heap, count - 1);
//   pop:   swap items[0] and items[count - 1]; count -= 1; pntsHeapDown(&heap, 0);
//          the popped item (smallest key) is then items[count].
// Heap order: for every live position i > 0 the key at (i - 1) / 2 is not greater than the key
// at i. Whole items move; a child replaces its parent only when its key is strictly smaller.

#include <vector>

// One heap entry.
struct KeyItem {
    int id;      // the item the key belongs to, as a rule a polygon number
    int id2;     // a second number the caller carries along (a region or label, for example)
    double key;  // the priority; smallest first
};

// The heap: items 0 to count - 1 are live.
struct KeyHeap {
    std::vector<KeyItem> items;  // sized by the caller; never grown by the heap routines
    int count;                   // number of live items
};

// Restores heap order above the live position i (sift-up).
void pntsHeapUp(KeyHeap* h, int i);

// Restores heap order below the live position i (sift-down); when both children are smaller
// than the item and equal to each other, the left child is taken.
void pntsHeapDown(KeyHeap* h, int i);
