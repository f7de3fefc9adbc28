#pragma once
// Initial fragments: the first cut of the mesh into near-flat pieces. Flat patches are seeded in
// the interleaved order of segment/flatpatch.h; polygons that no patch took are filled into
// blocks; every fragment then gets a normal and a seed polygon and the whole map is flooded again
// from the seeds; polygons still left become fragments of their own.
//
// Both routines take the mesh, its polygon properties (the stored unit normals are read), one
// flag byte per edge (nonzero stops every growth), the minimum fragment size, the patch angle in
// degrees and the capacity maxfrag of the flag array, and write the fragment count (the highest
// number handed out, written on every return), the fragment flags (maxfrag bytes, 1 = live,
// cleared at entry) and the fragment map (one int per loop, cleared at entry, 0 = none). Patches
// grow under the cosine limit 0.8660254 between neighbours and within the patch angle of the
// patch normal; the seed stride is min(minimum size, n / 500000 + 1) for n loops (at least 1).
// Fragment numbers only grow; a retired fragment keeps its number with its flag cleared. Trace
// 29124. Return 0; 1 when the count reaches maxfrag - 2 before a seed position of the seeding; 2
// when it reaches maxfrag - 2 before a group of the filling; or the status of a failing block
// growth.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"

// Seeding (logs "ic=", "numlp=", "lpnum=", "numblk=", "delcnt=", "mennum_1="), then, unless no
// polygon is left blank ("numblank_init=", "blankrate="), blank filling: each block of blank
// polygons, from the highest-numbered one, becomes a fragment when it holds at least the minimum
// size ("numexlp_1=" its size; "mennum_2="). Two proxy iterations follow, mini-fragment removal
// (minimum size, rate 0.9) before the second: each live fragment's normal (its frame's third
// axis) and seed (its polygon nearest that normal), a fragment for which either fails being
// retired; "errormetric="; the multi-source flood from the seeds; "blank_init=", "blankrate=".
// After them "blank_kmeans="; each group of blank polygons left, from the highest-numbered one,
// becomes a fragment whatever its size ("numexlp_2=" per group, "numblock=" at the end).
// Progress steps 7 at entry, 9 after the seeding and 10 after the blank filling (sub-steps 1, 2,
// 3).
int superGenInitOptmzFragment(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* eflags, int minsize, double angle, int maxfrag,
                              int* nfrag, unsigned char* fflags, int* map);

// As superGenInitOptmzFragment without progress steps, "mennum_1=" and blank filling: after the
// seeding it logs "blank_init=" and "blankrate=" and always runs one proxy iteration, without
// mini-fragment removal; each blank group left becomes a fragment (srfitRegionGrowOneRegion),
// the blank polygons left being logged as "blank_kmeans=" after each.
int superGenInitFragment(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                         int minsize, double angle, int maxfrag, int* nfrag, unsigned char* fflags,
                         int* map);
