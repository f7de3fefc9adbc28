#pragma once
// Regular-region refinement: the last region pass of the refine stage. Every live region gets a
// biquadratic flex surface; mini regions that a neighbour's surface already explains are deleted
// and refilled; then, region by region, every boundary line between two regions that both carry
// a surface is offered two replacement lines (one along a fair target curve, one along the
// shortest edge path between the line's ends), and the better one is kept when it fits both
// surfaces better for its length than the old line. A line is replaced as a whole or left as it
// was; no region is created or deleted by the line pass.
//
// Region map conventions: n is the highest region number; regflg holds one byte per number 0..n
// (1 live, 0 free); map holds one region number per mesh loop (0 = blank; loop 0 is always 0).
// Edge flags hold one int per mesh edge: 1 when any of the four low bits of the edge's mark is
// set, plus 0x10 when any of the four high bits is set.

#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/params.h"
#include "segment/classes.h"

// Status of superRefineRegularRegion when the FragmentClass array is shorter than n + 1.
constexpr int kStatusRefineShortClass = 1;

// The refinement: second flex surfaces for the live regions (srfit3GenSecondFlexSurf), the edge
// flags from edgemark, fixed marks for live regions whose FragmentClass zone byte is 1 or 2, the
// mini-region deletion (srfit2DelMiniRegion with share 0.1 and angle 2 seg.minangtol),
// progress step 59, then the line pass (srfit3RefineRegularRegion with seg.numring and
// seg.sharelimit). fclass is read by region number. Trace 29105. Returns 0;
// kStatusRefineShortClass; the status of the flex surfaces, of the deletion or of the line pass
// (work done before stays in the map).
int superRefineRegularRegion(const MeshData& mesh, const PolygonProp& prop,
                             const unsigned char* edgemark, const SegParam& seg,
                             const std::vector<FragmentClass>& fclass, int n, unsigned char* regflg,
                             int* map);

// The line pass: groups the polygons by region (the counts of live regions kept up to date by
// kept changes), measures every live edge (single precision), marks the self zones
// (srfit3ExtraSelfZone), then for each region i = 1..n reports progress (steps 60 to 71) and,
// when i is live and sflag[i] is set, logs "mregion=" and refines its lines
// (srfit3RefineOneRegularRegion, status ignored). Logs "counter=", "mpbar=" and "lambar=".
// Trace 26340. Returns 0, or the status of the polygon grouping or of the self zones.
int srfit3RefineRegularRegion(const MeshData& mesh, const PolygonProp& prop, const int* edgeflags,
                              int n, const unsigned char* regflg, const unsigned char* sflag,
                              const Bsf* surfaces, int nring, double share, int* map);

// Self zones: a vertex is a boundary vertex when an edge at it separates two different regions
// or touches a blank polygon or the exterior. For each live region j and each boundary vertex of
// its polygons, the polygons within nring vertex rings (polyGrowVrtxRing) are gathered; when the
// share of them carrying j is below `share`, the gathered polygons of j get the self-zone mark
// (selfzone, one byte per loop, cleared first). Trace 26340. Returns 0.
int srfit3ExtraSelfZone(const MeshData& mesh, int n, const unsigned char* regflg, const int* map,
                        const PolygonSet& set, int nring, double share, unsigned char* selfzone);

// Refines the boundary lines of region m (the first member of group m of set still carrying m
// starts the flood of its connected piece; topo3GetCloseLoop gives its lines). A line with
// neighbour k is examined when k is a region with sflag[k] set, the line has at least 8 edges and
// at most half of them carry edge flags, and fewer than 8 of its band polygons
// (srfizExtraBoundPolygon for m, then k) carry the self-zone mark (else "numhazard=" with their
// count). The curve and the short separations are tried from the same prior values; the kept result
// follows the rules of the refinement (counter entry 0 none, 1 curve, 2 short; equal values keep
// the short line). A result that leaves a band polygon outside {m, k} ("errnum=", "nblank=") or
// splits m or k (the flood sizes from the band do not add up to counts[m] + counts[k]) is undone;
// otherwise counts take the new sizes. elen holds single-precision edge lengths; counts n + 1
// polygon counts. counter (5), mpbar (7) and lambar (6) accumulate statistics. Trace 26334. Returns
// 0, or the status of the flood of m.
int srfit3RefineOneRegularRegion(const MeshData& mesh, const PolygonProp& prop,
                                 const int* edgeflags, const double* elen,
                                 const unsigned char* selfzone, const PolygonSet& set,
                                 const unsigned char* sflag, const Bsf* surfaces, int m,
                                 int* counts, int* map, int counter[5], int mpbar[7],
                                 int lambar[6]);
