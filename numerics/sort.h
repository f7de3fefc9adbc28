#pragma once
// In-place heap sorts of doubles and ints, ascending, alone or carrying a companion int array (or
// paired with it), an ascending list of distinct ints, and a radix sort of 64-bit keys.
// The sorts are not stable: the order they leave equal keys in is fixed by the algorithm and is
// relied on by its callers (polygon-set members, duplicate entries, sorted magnitudes). Arrays of
// fewer than two elements are left untouched. The heap sorts do not allocate; no routine writes
// the trace log.

#include <cstdint>
#include <vector>

// Sorts the n doubles of a ascending.
void mathHeapSortReal(int n, double* a);

// Sorts the n doubles of a ascending; idx[n] is permuted along with them.
void mathHeapSortRealIndex(int n, double* a, int* idx);

// Sorts the n ints of a ascending (signed comparison). Ints alone have one sorted order, so this
// one may use any sort.
void mathHeapSortInt(int n, int* a);

// Sorts the n ints of a ascending (signed comparison); idx[n] is permuted along with them.
void mathHeapSortIntIndex(int n, int* a, int* idx);

// An int key with its companion, side by side so that a sort moves both at once.
struct KeyedInt {
    int key;
    int item;
};

// Sorts the n pairs of a by ascending key (signed comparison). The pairs end in exactly the order
// mathHeapSortIntIndex gives keys and companions, equal keys included.
void mathHeapSortKeyedInt(int n, KeyedInt* a);

// Orders the n ints of a ascending without repeats, in place, and returns how many remain (0 for
// n <= 0); what lies beyond them is unspecified. Unlike the heap sorts it may allocate: a large
// array whose values span at most four times its length is freed of repeats by marks over that
// span, any other by std::sort and std::unique.
int mathSortDistinctInt(int n, int* a);

// Sorts the unsigned 64-bit keys ascending by radix passes of 16 bits over the digits in use
// (equal keys cannot be told apart, so the result is the one of any sort). Allocates a copy of
// the keys and a count table.
void mathSortKeys64(std::vector<std::uint64_t>* keys);
