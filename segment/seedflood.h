#pragma once
// Seeded growth of fragments: blank floods that turn a connected group of free polygons into one
// block or fragment, the frame and the seed polygon of a fragment, the normal error of a labelling
// and the multi-source flood that rebuilds a fragment map from one seed per fragment.
//
// Conventions as in segment/flatpatch.h: fragment maps one int per loop (0 = free), fragment
// flags one byte per number (nonzero = live), edge flags one byte per edge (nonzero stops every
// growth), normals the stored unit normals of the polygon properties, one per loop. No growth
// enters loop 0. A map value outside 0..m counts as no fragment where flags are read by it.

#include <array>
#include <vector>

#include "mesh/mesh.h"
#include "numerics/localaxis.h"

// The seed of one fragment (or section) for seeded growth, in arrays indexed by fragment number
// (entry 0 unused) that the caller allocates and zeroes.
struct FragmentProxy {
    int seed;          // the seed polygon; 0 while none was found
    double normal[3];  // the fragment's unit normal (the third axis of its frame)
};

// Floods the block of free polygons about `seed` breadth-first (at most n steps) across unflagged
// edges into loops other than 0 whose blank byte (one per loop) is set and that have no fragment
// in map. The seed and every loop entered leave the blank mask and are listed in members (room
// for the loop count), the seed first; *size is their number. Logs "numnext=" per step and
// "numpoly=". Trace 26221. Returns 0, or the walk status of the first polygon that cannot be
// walked (the marks made stay; *size 0).
int srfitRegionGrowOneBlock(const MeshData& mesh, const unsigned char* eflags, int seed,
                            const int* map, unsigned char* blank, int* size, int* members);

// Floods from `seed` as srfitRegionGrowOneBlock, into loops other than 0 without a fragment,
// giving the seed and every loop entered the fragment number *nfrag + 1; then sets that flag in
// fflags and increases *nfrag. Logs "numnext=" per step and "numpoly=". Trace 26221. Returns 0,
// or the walk status of the first polygon that cannot be walked (the numbers given stay; *nfrag
// and the flags unchanged).
int srfitRegionGrowOneRegion(const MeshData& mesh, const unsigned char* eflags, int seed,
                             int* nfrag, unsigned char* fflags, int* map);

// The centre and frame of fragment `num`: srfitCalcLocalAxis2 with room for three vertices per
// loop of the fragment. Returns 1 when no loop carries the number, else the status of
// srfitCalcLocalAxis2.
int srfitCalcLocalAxis1(const MeshData& mesh, const int* map, int num, double centre[3],
                        LocalAxis* axis);

// The centre and frame of the distinct corners of the triangles of fragment `num` (loops whose
// walk fails and loops that are not triangles are passed over): the principal axes of their
// coordinates, axis1 and axis2 negated when axis2 points against the summed orientation of the
// triangles in walk order. Lists the corners, ascending, in vrtx (room `capacity`) and writes
// *nvrtx on success only. Returns 0; 1 when the list has no room; the status of the axis fit (1
// when no corner is found).
int srfitCalcLocalAxis2(const MeshData& mesh, const int* map, int num, int capacity, int* nvrtx,
                        int* vrtx, double centre[3], LocalAxis* axis);

// The loop 1..n-1 of fragment `num` whose stored normal, turned to the side of ref, is nearest
// ref (the first on equal distances) into *seed (0 when none). Returns 0; 1 when no loop carries
// the number.
int srfitFindSeed(const MeshData& mesh, const std::array<float, 3>* normals, const int* map,
                  int num, const double ref[3], int* seed);

// The loops of every fragment 1..nfrag of map, each fragment's ascending: fragment k's loops are
// loops[start[k]] to loops[start[k + 1] - 1]. Loops numbered outside 1..nfrag are left out.
struct FragmentLoops {
    std::vector<int> start;  // nfrag + 2 entries
    std::vector<int> loops;
};

// Fills *index from the loop numbers of map (one pass over the loops).
void srfitIndexFragmentLoops(const MeshData& mesh, const int* map, int nfrag, FragmentLoops* index);

// srfitCalcLocalAxis1 and srfitFindSeed for the fragment whose loops, ascending, are the n
// listed (as srfitIndexFragmentLoops lists them): the same results, statuses and trace frames
// without a pass over the whole map, so that a loop over every fragment stays linear.
int srfitCalcLoopListAxis1(const MeshData& mesh, int n, const int* loops, double centre[3],
                           LocalAxis* axis);
int srfitFindLoopListSeed(const MeshData& mesh, const std::array<float, 3>* normals, int n,
                          const int* loops, const double ref[3], int* seed);

// For the nlist listed loops (normals[i] the normal of list[i]): mean = the plain mean of the
// normals of the listed loops of fragment `num`; *seed = the one among them whose normal, turned
// to the side of the mean, is nearest the mean (the first in list order on equal distances; 0
// when none). Trace 27688. Returns 0; 1 when the list is empty or no listed loop carries the
// number; 2 when the nearest loop is loop 0 (*seed 0).
int srfitFindSeedIndex(int nlist, const int* list, const std::array<float, 3>* normals,
                       const int* map, int num, int* seed, double mean[3]);

// The sum over the live loops 1..n-1 whose fragment k (within 0..m) is flagged of |N - n|^2,
// N the normal of proxy k and n the loop's stored normal turned to N's side. Trace 26912.
// Returns 0.
int srfitCalcErrorMetric21(const MeshData& mesh, const std::array<float, 3>* normals, int m,
                           const unsigned char* fflags, const int* map, const FragmentProxy* proxy,
                           double* error);

// Rebuilds map (cleared first) by flooding from the seed of every flagged fragment 1..m at once:
// a free loop across an unflagged edge of a taken polygon is queued with the key |N - n|^2 of
// the taking fragment (N its proxy normal, n the loop's stored normal as stored), and the queue
// entry of least key is taken first. A proxy whose seed is not a loop 1..n-1 is skipped; a
// polygon that cannot be walked stays 0 and is not expanded. Loops no seed reaches stay 0.
// Trace 26012. Returns 0.
int srfitSegmentMultiRegion(const MeshData& mesh, const unsigned char* eflags,
                            const std::array<float, 3>* normals, int m, const unsigned char* fflags,
                            const FragmentProxy* proxy, int* map);
