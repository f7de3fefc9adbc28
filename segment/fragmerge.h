#pragma once
// The merge of the fragments of a fillet node into a few segments of similar normal: segment
// seeds chosen by area under an angle tolerance, then a best-first assignment of every fragment to
// the seed whose normal it matches best.
//
// Conventions: the fragment map holds one fragment number per loop (0 = none); fragment flags one
// byte per fragment 0..n (nonzero = taking part); FragmentProxy arrays (segment/seedflood.h) hold
// n + 1 records of which `normal` is read. Edge flags are one byte per edge slot; the neighbours
// of a fragment are those srfitRefRotChart (segment/minifrag.h) lists, with their shared and
// flagged edge counts: a neighbour more than half of whose shared edges are flagged is never
// taken. Segment arrays hold n + 1 entries: the number of the segment's seed fragment, 0 for none.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "segment/seedflood.h"

// Merges the flagged fragments 1..n into segments: logs "numfrag=" and "numex=", finds the seeds
// (srfitInitExSegment) and assigns the fragments (srfitCalcExSegment) on a copy of the flags;
// then every live loop 1..nloop-1 of a flagged fragment gets the number of its segment's seed (0
// when no seed reached it) and the flags become exactly the seeds. angtol in degrees.
// Trace 26319. Returns 0, or a callee's status (map and flags unchanged).
int srfitMergeFragment(const MeshData& mesh, const unsigned char* eflags, const PolygonProp& prop,
                       double angtol, int n, unsigned char* fflags, const FragmentProxy* fp,
                       int* map);

// The segment seeds: the flagged fragments are visited by decreasing area (the sum of their live
// loops' areas; the order of mathHeapSortRealIndex); one that has no segment yet starts one with
// its normal N, and the segment expands breadth first to every flagged neighbour without segment
// whose normal lies within angtol degrees of N as a line (acos |N . n|, 0 when the cosine
// reaches 1). seeds (room n) lists the seeds in order, *nseg their number, segment[0..n] the
// segment of every fragment. Logs "expand_segment=" {seed, size} per segment and "errcnt=" (the
// flagged fragments left without segment). Trace 26121. Returns 0.
int srfitInitExSegment(const MeshData& mesh, const unsigned char* eflags, const PolygonProp& prop,
                       int n, const unsigned char* fflags, const int* map, const FragmentProxy* fp,
                       double angtol, int* nseg, int* seeds, int* segment);

// Best-first assignment: each seed is its own segment; the flagged neighbours without segment of
// the seeds are candidates with the cost |N_s - n|^2 (n the candidate's normal turned to the side
// of the seed's normal N_s), a lower cost from another seed replacing owner and cost. At most
// n + 1 steps: the candidates are sorted by cost (mathHeapSortRealIndex), the first joins its
// owner's segment and leaves, and its neighbours become candidates of that owner. Logs "inext="
// (the first candidate count). segment[0..n] and cost[0..n] (the cost at which each fragment was
// taken) are cleared first; fragments no seed reaches keep segment 0. Trace 26122. Returns 0.
int srfitCalcExSegment(const MeshData& mesh, const unsigned char* eflags, int n,
                       const unsigned char* fflags, const int* map, const FragmentProxy* fp,
                       int nseg, const int* seeds, int* segment, double* cost);
