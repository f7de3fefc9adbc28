#pragma once
// Removal of mini fragments: every fragment of at most a given number of polygons is merged into
// one of its neighbours. The neighbour is the one whose union with the small fragment is best
// described by one quadric height surface, judged on the small fragment's own polygons, among the
// neighbours whose common boundary is mostly unflagged.
//
// Conventions as in segment/flatpatch.h: fragment maps one int per loop (0 = none), fragment
// flags one byte per number 0..m (nonzero = live), edge flags one byte per edge (nonzero =
// flagged), normals the stored unit normals of the polygon properties, one per loop. A map value
// outside 1..m counts as no fragment. Polygons are walked by the polygon walk
// (mesh/regionmap.h, room for 16 edges).

#include <array>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"

// For fragment numbers i = 1..m in increasing order whose flag is set: when at most `minisize`
// loops 1..n-1 carry i and srfitRefRotChart lists a neighbour, every loop of i gets the number
// of the target neighbour and flag i is cleared. The target is the only neighbour when there is
// one; otherwise the first listed (lowest-numbered) unless a live neighbour K whose flagged-edge
// count is at most half its shared-edge count gives, by srfitChkMiniFragment(i, K, rate), an
// error for i strictly below the best so far (a failing check passes K over). The map changes at
// once, so a fragment that received polygons counts them when its own turn comes. m does not
// change. Trace 26012. Returns 0.
int srfitDelMiniFragment(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                         const std::array<float, 3>* normals, int minisize, double rate, int m,
                         unsigned char* fflags, int* map);

// The neighbours of fragment i: over the live loops 1..n-1 carrying i (a loop whose walk fails
// adds nothing), every edge with i on exactly one side tallies the number k on its other side,
// and its flagged tally too when its flag byte is nonzero. Lists, for k = 1..m ascending, every
// live k with a nonzero tally: nbr[j] = k, shared[j] its edge count, flagged[j] its flagged edge
// count (each array has room for m + 1 entries); *count is their number. Trace 26012. Returns 0.
int srfitRefRotChart(const MeshData& mesh, const unsigned char* eflags, int m,
                     const unsigned char* fflags, const int* map, int i, int* count, int* nbr,
                     int* shared, int* flagged);

// How well one quadric height surface describes fragments a and b together: the surface
// z = c0 x² + c1 xy + c2 y² + c3 x + c4 y + c5 is fitted (pntsGenPolySrf2) to the distinct corner
// vertices of the loops 0..n-1 of a and b in their principal frame (pntsCalcAxis3D). For each loop
// of a fragment, the deviation is the distance between the surface's unit normal at the loop
// centre and the loop's stored normal turned to its side. errors[0] and errors[1] are the
// deviations of a and of b at sorted position min(count - 1, max(0, floor(count * rate))): the
// 90 % quantile for rate 0.9 (0 for a fragment without loops). Returns 0; the status of the first
// failing step (corner gathering, axis fit, quadric fit, loop centre, normalisation); errors are
// then not written.
int srfitChkMiniFragment(const MeshData& mesh, const std::array<float, 3>* normals, const int* map,
                         int a, int b, double rate, double errors[2]);
