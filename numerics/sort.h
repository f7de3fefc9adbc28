#pragma once
// In-place heap sorts of doubles and ints, ascending, alone or carrying a companion int array.
// The sorts are not stable: the order they leave equal keys in is fixed by the algorithm and is
// relied on by its callers (polygon-set members, duplicate entries, sorted magnitudes). Arrays of
// fewer than two elements are left untouched. No routine writes the trace log; only
// mathSortKeys64 allocates.

#include <cstdint>
#include <vector>

// Sorts the n doubles of a ascending.
void mathHeapSortReal(int n, double* a);

// Sorts the n doubles of a ascending; idx[n] is permuted along with them.
void mathHeapSortRealIndex(int n, double* a, int* idx);

// Sorts the n ints of a ascending (signed comparison).
void mathHeapSortInt(int n, int* a);

// Sorts the n ints of a ascending (signed comparison); idx[n] is permuted along with them.
void mathHeapSortIntIndex(int n, int* a, int* idx);

// Sorts the unsigned 64-bit keys ascending by radix passes of 16 bits over the digits in use
// (equal keys cannot be told apart, so the result is the one of any sort). Allocates a copy of
// the keys and a count table.
void mathSortKeys64(std::vector<std::uint64_t>* keys);
