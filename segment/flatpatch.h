#pragma once
// Flat patches grown from seed polygons. Seeds are visited in a fixed interleaved order; from
// each free seed a near-planar patch grows under two normal tests, refitting its plane after
// every growth step; the patch then grows once more against its least-squares normal, and is
// kept as a fragment when it reaches the minimum size.
//
// Fragment maps hold one int per loop (0 = free); fragment flags one byte per fragment number
// (nonzero = live); edge flags one byte per edge (nonzero stops every growth). Normals are the
// stored unit normals of the polygon properties, one per loop (PolygonProp::normal). Angle
// thresholds come as a cosine limit c and as the squared chord t = (2 sin(a/2))^2 of an angle a.
// Growth moves across polygon edges by the polygon walk (mesh/regionmap.h).

#include <array>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"

// The interleaved seed order of n loops into order[0..n-1]: starting from 0, 1, ..., n-1, five
// passes with the strides u, u + v, ..., u + 4v (u = max(1, n / 16), v = max(1, u / 16)) each
// run, from i = 0 and s = stride: d = i + s; while d < n swap order[i] and order[d], i += 1,
// d += s; then s -= 1, until s <= 1 or i >= n. For n = 10: 6 8 3 9 7 2 5 4 0 1. Returns 0.
int srfitCalcSeedOrder(int n, int* order);

// The per-loop marks of the patch growths (srfitInitFlatProxy, srfitDefSingleRegionCond). Each
// growth clears what it marked before it returns, so the seeds of one seeding pass share one
// table set up once (srfitAlcFlatPatchMarks) instead of clearing a table of the whole mesh per
// seed. A growth given no table, or one not sized for the mesh, uses a table of its own.
struct FlatPatchMarks {
    std::vector<unsigned char> mark;  // one byte per loop, 0 between growths
    std::vector<int> marked;          // the loops a growth has marked so far
};

// Sets up the marks for a mesh of nloop loops, all clear.
void srfitAlcFlatPatchMarks(int nloop, FlatPatchMarks* marks);

// Seeds flat patches at the positions 0, stride, 2 stride, ... of the seed order while fewer
// than maxfragsize - 1 fragments exist. A seed that is loop 0 or has a fragment is skipped; from
// any other one srfitInitFlatProxy (cosine limit c, t), srfitCalcRegionNorm and
// srfitDefSingleRegionCond (t, that normal) grow the patch; a failing step skips the seed, and a
// patch of fewer than minsize polygons is dropped (its polygons stay free). Each kept patch
// becomes fragment *nfrag + 1 in map (not cleared at entry) and fflags (maxfragsize bytes,
// cleared at entry). Logs "numexlp=" per fragment and "ic=", "numlp=", "lpnum=", "numblk=",
// "delcnt=". A stride below 1 counts as 1. Trace 26112. Returns 0.
int srfitInitRegion(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                    double c, int minsize, double t, int stride, int maxfragsize, int* nfrag,
                    unsigned char* fflags, int* map);

// Grows a flat patch from the triangle `seed`, front by front (at most 256 steps), into members
// (room `capacity`, the seed first; *nmember is written on every return): a loop V across the
// edge of a front triangle P is taken when it is a live triangle other than loop 0, free in map,
// not yet a member, |nP . nV| >= c for the loop normals, and V's stored normal, turned to the
// plane normal's side, lies within squared distance t of it. The plane (centre and unit normal)
// is refitted to the patch corners before every step until 64 corners are held. Outputs the
// centre and normal of the last fit and the corner nearest the corners' mean. Returns 0; 1 for a
// seed, front polygon or candidate that is not a triangle; 2 when the member list is full; a
// walk, loop-normal or plane-fit status. marks: the shared marks (null: a table of its own).
int srfitInitFlatProxy(const MeshData& mesh, const std::array<float, 3>* normals, const int* map,
                       int seed, double t, double c, int capacity, int* nmember, int* members,
                       double centre[3], double normal[3], double nearest[3],
                       FlatPatchMarks* marks = nullptr);

// The unit normal (not oriented) of the least-squares plane through the distinct corners of the
// nmember listed polygons. Returns 0, or the status of the corner gathering (polyGetLoopSetVrtx)
// or of the axis fit (1 when there are no corners).
int srfitCalcRegionNorm(const MeshData& mesh, int nmember, const int* members, double normal[3]);

// Grows the member list (room `capacity`; *nmember members on entry) front by front across
// unflagged edges into loops that are not loop 0, have no fragment number above 0 and are not
// members, accepting a loop when its stored normal, turned to the side of ref, lies within
// distance t of ref (the plain distance compared with t). At most 256 steps; loops accepted in
// the last step are not appended. Returns 0 with *nmember the final count; 1 when a front would
// outgrow the loop count; 2 when the member list is full; the walk status of a member that cannot
// be walked. On failure *nmember keeps its value. marks as in srfitInitFlatProxy.
int srfitDefSingleRegionCond(const MeshData& mesh, const unsigned char* eflags,
                             const std::array<float, 3>* normals, const int* map, double t,
                             const double ref[3], int capacity, int* nmember, int* members,
                             FlatPatchMarks* marks = nullptr);
