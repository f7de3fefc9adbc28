#pragma once
// The base surface of a region: a cubic B-spline surface fitted by weighted least squares, in the
// region's own frame, to sample points of the region and of a margin of neighbouring polygons
// that continue its shape, with the region's simple surface as a weak guide. The surface is
// fitted up to three times with uniform breakpoints whose spacing shrinks with the error, and a
// more flexible refit follows when the third try still misses the tolerance.
//
// Tables are numbered by region (= surface) from 1, entry 0 unused: the surface flags (one byte
// each; only flagged surfaces are made), the made flags (one int each; non-zero = the surface
// exists already), the RegionProp frames, the guide surfaces (a guide with a zero degree takes no
// part), the fitting controls and the output surfaces. Sample points are model positions (three
// doubles) with one flag byte each (1 for a point at a marked mesh vertex).
//
// Sideways: the region frames are those of segmentation (segment/regionprop.h).

#include <cstdint>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "runtime/surffitctrl.h"
#include "segment/regionprop.h"

// The smoothing weight of a region of the given area over its box urange x vrange: the fill
// ratio r = area / box area (0 when the box area is at most 1e-10 in magnitude), clamped to
// [0.25, 0.75], t = 2 r - 0.5, w = sqrt((1 - t) lambda + t 0.1 lambda).
double srfitBaseSmoothWeight(double area, const double urange[2], const double vrange[2],
                             double lambda);

// Whether try k (0, 1, 2) of the base fit accepts a mean absolute error: mean <= allowance; an
// allowance of 0 or less accepts nothing before try 2.
bool srfitBaseAccepts(double mean, double allowance, int k);

// The factor by which the breakpoint spacing shrinks after a rejected try:
// sqrt(mean / allowance) clamped to [1.5, 3]; 3 when the allowance is 0 or less.
double srfitBaseSpacingDivisor(double mean, double allowance);

// The number of centroids srfitGenUniformPoint adds for the m listed loops: 4^L for every live
// loop whose area is at least 4 times the mean loop area (L the smallest level from 1 with
// area / 4^(L+1) < mean, at most 16) that can be walked within 16 edges; none when the mean area
// is not positive.
int64_t srfitCountUniformCentroids(const MeshData& mesh, const PolygonProp& prop, int m,
                                   const int* polys);

// Brings the *n sample points (room for max(*n, 1024) points and flags) to a size the base fit
// takes: fewer than 16 are replaced by the grid of fewer than 1024 points over urange x vrange of
// the frame (pntsMiniGridPnt, flags 0); more than 4096 are thinned in place to 4096, point k
// becoming the former point floor((n / 4096) k). Returns 0 or the status of the grid (the points
// are then unchanged).
int srfitBaseSamplePoints(const double origin[3], const double axis[3][3], const double urange[2],
                          const double vrange[2], int* n, double* pnts, unsigned char* flags);

// Gives every flagged region i = 1..n whose made flag is 0 a base surface (logs "iregion="): the
// extended region (srfitGetExRegion with growth factor 0.025, the first value of gen as normal
// tolerance and the frame of prop[i]); its sample points (srfitGenUniformPoint into an array of
// max(vertex count, 1024) points plus the centroid count, the centroids capped at 2^20); the
// smoothing weight (srfitBaseSmoothWeight with gen.lambda) written into both smoothing weights of
// ctrl[i]; then up to three fits of degree 3, continuity 2 (cagdCreBaseBsf, guide weight 0.0002)
// on uniform breakpoints (cagdBrkptUniform with prop[i]'s curvatures, the spacing starting at
// gen.dfactor, bounds 3 and 17), each logging "+errval=" (smallest, largest, mean absolute
// error); a rejected try divides the spacing by srfitBaseSpacingDivisor; after the third, every
// inner breakpoint is inserted once more and the surface refitted with continuity 1
// (cagdCreFlexBsf), logging "++errval=". The accepted surface is copied into surfs[i] and made[i]
// set to 1. A region whose extended region, sample points or grid fails is passed over without a
// surface and logged with "skipregion=". Sets *nslot = n at the end. Returns 0; the status of
// cagdCreBaseBsf, cagdAddKnotBsf or cagdCreFlexBsf, at once (surfaces made so far stay, *nslot is
// not written). Trace number 26227.
int srfitGenBaseSurf(const MeshData& mesh, const unsigned char* vmarks, const PolygonProp& prop,
                     const int* emarks, int n, const unsigned char* sflags, const RegionProp* rprop,
                     const int* map, const Bsf* guides, const GenParam& gen, int* nslot, int* made,
                     SurfFitCtrl* ctrl, Bsf* surfs);

// Sample points of the m listed loops, capacity c: the flags are cleared; the distinct corner
// vertices of the loops (polyGetLoopSetVrtx) come first, flag 1 where the vertex is marked; then
// every live loop of at least 4 times the mean loop area (srfitCountUniformCentroids) adds the
// centroids of the 4^L triangles that L midpoint splits make of the triangle of its first three
// corners, flag 0 (a loop that cannot be walked within 16 edges adds none). The capacity is
// checked before any split. Returns 0; 1 when the points would exceed c (counted before
// splitting); the status of the vertex listing. Trace number 26019.
int srfitGenUniformPoint(const MeshData& mesh, const PolygonProp& prop, const unsigned char* vmarks,
                         int m, const int* polys, int c, int* npnt, unsigned char* flags,
                         double* pnts);
