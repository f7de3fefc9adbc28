#pragma once
// Pairs of touching regions of a region map and the touch count of two polygon lists.
//
// A region map gives every loop (polygon) one region number, 0 meaning none; flags hold one byte
// per number 0..nreg, nonzero when the region takes part. Two regions touch when a live edge has
// a live polygon of each on its two sides. Polygons are walked by the polygon walk of
// mesh/regionmap.h (room for 16 edges).

#include "mesh/mesh.h"
#include "mesh/regionmap.h"

// Two adjacent region numbers, a < b.
struct RegionPair {
    int a;  // the smaller region number
    int b;  // the larger region number
};

// Lists every pair of touching flagged regions 1..nreg of map once, sorted by a and then by b,
// into pairs (room for `capacity`); *npair is their number. The pairs are those of the
// near-fragment map of the flagged regions (srfitNearFragmentMap): an edge counts only when it is
// in use, both its loops are live polygons (not loop 0) and both map values are flagged numbers
// in 1..nreg. They are read from the near-region map (srfitNearRegionMap), so the memory grows
// with the number of touching pairs and not with nreg squared. Trace 26657. Returns 0; 1 when
// more than capacity pairs exist (*npair 0, no pair written); kStatusNearMapAlloc when the
// near-region map cannot be allocated.
int srfitGenPairRegion(const MeshData& mesh, int nreg, const unsigned char* flags, const int* map,
                       int capacity, int* npair, RegionPair* pairs);

// The number of polygon edges shared between the first nL polygons of list and the last nS
// (list holds nL + nS loop numbers): every edge of a polygon of the first part whose other side is
// a polygon (not loop 0) of the second part counts once. A polygon whose walk fails counts
// nothing; loop numbers outside the loop table are passed over. *count is 0 when the two parts do
// not touch. Trace 26666. Returns 0.
int srfitMergeCheckPairing(const MeshData& mesh, int nL, int nS, const int* list, int* count);
