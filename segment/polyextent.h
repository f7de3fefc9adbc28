#pragma once
// Extents and shape measures of polygon sets: the distinct corner vertices of a set of loops, the
// coordinate extents of a point set, the bounding extents of a polygon set in a given frame, the
// extents and slice statistics of a region or fragment in its own frame, and the centre vertex of
// a polygon set with its neighbourhood radius.
//
// Frames use the layout of LocalAxis (numerics/localaxis.h). A range array holds, per axis, the
// minimum and then the maximum: range[a][0], range[a][1]. Polygon lists hold loop numbers.

#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/localaxis.h"

// The distinct corner vertices (ascending) of the live polygon loops among the nloop listed ones
// (loop 0 and loops whose walk fails add nothing), and their coordinates (x, y, z per vertex).
// The gathering holds every corner before repeats go (room for 16 per loop), so polygons of more
// than three edges never overflow it. Returns 0, or the status of polyGetLoopSetVrtx.
int srfitGetLoopSetPoints(const MeshData& mesh, int nloop, const int* loops, std::vector<int>* vrtx,
                          std::vector<double>* xyz);

// The minimum and maximum of x, of y and of z over the n points (x, y, z consecutive), starting
// from the first point: range[0] for x, range[1] for y, range[2] for z. Trace 190027. Returns 0;
// 1 when n < 1 (range zeroed).
int pntsCalcMinMax(int n, const double* points, double range[3][2]);

// The minimum and maximum of (v - origin) . axis over the distinct corner vertices v of the nloop
// listed polygons, for axis0, axis1 and axis2 of frame (starting from 1e100 and -1e100, which
// stay for a set without vertices). Returns 0, or the status of the vertex gathering.
int pntsCalcBoundBox(const MeshData& mesh, int nloop, const int* loops, const double origin[3],
                     const LocalAxis& frame, double range[3][2]);

// Extent and shape measures of region k of map (one int per loop): lists every loop carrying k
// in ascending order into loops (room `capacity`; *count their number), sums their areas from
// prop into *area, takes origin (the mean of their distinct vertices) and frame (axis2 their mean
// normal, axis0 the principal in-plane direction, axis1 = axis2 x axis0) from polySmoothBoundLine,
// and the ranges of the vertices in that frame. The axis0 range is cut into s slices (c distinct
// vertices: s = 1 when c < 32, 2 when c < 64, else min(c / 32, 8)); a slice counts when it holds
// at least c / (2 s) vertices. width: the axis1 extent of a single slice; with two or three
// slices the mean of the smallest and largest counted slice extent (0 when none counts); with
// more, the mean extent of the counted inner slices, or the whole axis1 extent when none counts.
// boxRatio = min / max of the four |range0|, |range1| values (0 when the max is not above 1e-10).
// sliceCentring = mean of (W - |m|) / W, W the whole axis1 extent and m a slice's axis1
// midpoint; sliceEvenness = mean of min(w / width, width / w), w a slice's axis1 extent (slices
// with w below 1e-10 skipped); both over the counted slices (the inner ones when s > 3), 1 for a
// single slice, 0 when no slice contributes. Returns 0; 1 when the list would exceed capacity;
// the status of the vertex gathering or of polySmoothBoundLine (1 for a set without vertices).
int srfitCalcRegionExtent(const MeshData& mesh, const PolygonProp& prop, const int* map, int k,
                          int capacity, int* count, int* loops, double* area, double origin[3],
                          LocalAxis* frame, double range[3][2], double* width, double* boxRatio,
                          double* sliceCentring, double* sliceEvenness);

// The same computation for fragment k of a fragment map.
int srfitCalcFragmentExtent(const MeshData& mesh, const PolygonProp& prop, const int* map, int k,
                            int capacity, int* count, int* loops, double* area, double origin[3],
                            LocalAxis* frame, double range[3][2], double* width, double* boxRatio,
                            double* sliceCentring, double* sliceEvenness);

// The extent computation on a given list of the set's loops (ascending), as
// srfitCalcRegionExtent from its vertex gathering on.
int srfitCalcLoopSetExtent(const MeshData& mesh, const PolygonProp& prop, int nloop,
                           const int* loops, double* area, double origin[3], LocalAxis* frame,
                           double range[3][2], double* width, double* boxRatio,
                           double* sliceCentring, double* sliceEvenness);

// The centre vertex of the nloop listed polygons: their distinct vertices are projected onto the
// first principal axis of a sample of them (pntsCalcAxis3D), relative to its centroid; with
// minimum a, maximum b and c vertices the slab of half-width h = (b - a) / (c / 8) (c >= 32) or
// (b - a) / 3 about (a + b) / 2, ends included, retains vertices; *vertex is the retained vertex
// nearest their mean (the first on equal distances) and *distance the largest distance from it
// to a retained vertex. Trace 26346. Returns 0; 1 when the slab holds no vertex; the status of
// the vertex gathering or of the axis fit (1 for a set without vertices).
int srfitFindCenterVrtx(const MeshData& mesh, int nloop, const int* loops, int* vertex,
                        double* distance);
