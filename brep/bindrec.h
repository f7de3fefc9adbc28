#pragma once
// The records shared by the binding levels 3 to 5: one bound record per model-space loop curve
// (a surface's use of one boundary line), the per-loop curve map the bounds are made from, and
// the bound pairs that geometric binding finds.
//
// The bound table is numbered from 1 (entry 0 stays zero, so a missing partner reads as a
// record with nodes 0). It holds numbound + 1 entries, numbound being the sum over the flagged
// surfaces of the model-space curve counts of the outer loop and of every inner loop.

// One bound: ten ints.
struct BoundRecord {
    int snode = 0;   // region-topology node where the bound starts (in its loop's direction)
    int enode = 0;   // node where it ends
    int surf = 0;    // trimmed-surface number (= region-topology face number)
    int loop = 0;    // 1 for the outer loop; k + 2 for the inner loop at position k (from 0)
    int curve = 0;   // position of the curve in its loop's model-space curve list (from 0)
    int ksurf = 0;   // surface of the partner bound; 0 when none
    int kbound = 0;  // record number of the partner bound; 0 when none
    int line = 0;    // region-topology line number
    int sign = 0;    // +1 when the curve runs along its line, -1 when against it
    int sides = 0;   // faces of the bound's line: 1 or 2; 0 until topological pairing sets it
};

// One mapped curve of a loop, in loop order.
struct CurveMapEntry {
    int snode = 0;  // start node
    int enode = 0;  // end node
    int curve = 0;  // position of the curve in the loop (from 0)
    int line = 0;   // line number
    int sign = 0;   // +1 along the line, -1 against it
};

// A pair of bounds found by geometric binding: surface and bound, partner surface and bound.
// The pair's mean gap is kept beside it in a parallel array of doubles.
struct BoundPair {
    int surf = 0;
    int bound = 0;
    int ksurf = 0;
    int kbound = 0;
};
