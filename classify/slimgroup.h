#pragma once
// Slimness of polygon sets and the search for groups of adjacent slim regions, which the
// slim-region swaps of the region stages rebuild as fillet regions; and the regrowth of a band
// of polygons along an unfair boundary line between two regions.
//
// Slim rate of a polygon set: with c the centroid and e1, e2 the first two principal axes
// (largest spread first) of the set's distinct vertices, (max - min of (v - c)·e2) / (max - min
// of (v - c)·e1); 1 when the denominator is 1e-10 or less. Near 0 a long thin set, 1 a compact
// one.
//
// Sideways calls: the region adjacency listing, the seed search and the multi-seed growth come
// from segment/ (regionmap, filletset).

#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"

// The slim rate of the n listed polygons into *rate (0 first). Trace 26129. Returns 0, or the
// status of the vertex listing (polyGetLoopSetVrtx, room for three corners per polygon) or of
// the axis computation.
int srfit3CalcSlimRate(const MeshData& mesh, int n, const int* loops, double* rate);

// The principal ranges of the polygons of the ngroup groups listed in groups (numbers into set):
// the centroid and axes (pntsCalcAxis3D; axes[0] of largest spread) of the distinct vertices,
// and per axis the smallest and largest projection (v - centroid)·axis. Trace 26130. Returns 0,
// or the status of the vertex listing or of the axis computation.
int srfit2CalcFragRange(const MeshData& mesh, int ngroup, const int* groups, const PolygonSet& set,
                        double centroid[3], double axes[3][3], double range1[2], double range2[2],
                        double range3[2]);

// Groups of adjacent slim stream regions: a flagged region of zone 4 is slim when the mean
// curvature ratio of its polygons is at most 0.2 and its slim rate at most param.slimrate
// ("iislim="). Slim regions are grouped breadth-first over the region adjacency (rowlen, bits of
// srfitNearFragmentMap); a group of at least param.minslimnum members whose principal ranges
// give (range along the second axis) / (range along the first) <= param.swapzone (1 when the
// first is 1e-10 or less) gets the next group number ("*slimid=", "num="). ids holds n + 1 ints,
// zeroed first; *ngroup the number of groups. Logs "minslimnum=", "slimrate=", "swapzone=".
// Trace 26129. Returns 0.
int srfit3FindSlimStreamGroup(const MeshData& mesh, const GeomProp& geom, const RegionParam& param,
                              int n, const unsigned char* flags, const unsigned char* zone,
                              const PolygonSet& set, int rowlen, const unsigned char* bits,
                              int* ngroup, int* ids);

// As srfit3FindSlimStreamGroup over the flagged regions of every zone; a neighbour joins a group
// only when its zone equals that of the region it is reached from. Trace 26129. Returns 0.
int srfit3FindSlimGroup(const MeshData& mesh, const GeomProp& geom, const RegionParam& param, int n,
                        const unsigned char* flags, const unsigned char* zone,
                        const PolygonSet& set, int rowlen, const unsigned char* bits, int* ngroup,
                        int* ids);

// Regrows the np band polygons (list) between regions a and b: each band polygon gets a direction
// carried from the band's boundary line (polySmoothBoundLine) into its tangent plane, the two
// regions' seed centres (srfitFindSeedCenter over map) grow at once over the band
// (srfitMultiRegionGrowIndexDist, never across an edge whose stop byte is non-zero), and when at
// most int(0.1 np) band polygons stay unlabelled the labelled ones get a or b and *changed = 1
// (else nothing changes; *changed is 0 first). Trace 29115. Returns 0, or the status of the line
// fit, the seed search or the growth (the growth needs both seeds among the band polygons); the
// map is then unchanged.
int superSmoothUnfairBoundary(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* stop, int a, int b, int np, const int* list,
                              int* changed, int* map);
