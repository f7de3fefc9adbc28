#pragma once
// Curvature charts: connected sets of polygons whose curvature magnitude changes only gradually,
// grown from the most strongly curved polygons. Charts are the units that the class maps
// classify. The curvature of polygon p is k(p), the larger-magnitude principal value of its
// GeomProp entry; only polygons whose GeomProp valid byte is set (and that the GeomProp arrays
// cover) take part.
//
// A polygon's ring is the polygons across its edges, walked from its first edge
// (polyGetLoopVrtx with room for 16 edges): status 1 when the polygon lies on neither side of its
// first edge, 2 when an edge does not continue at the current vertex, 3 when the ring has more
// than 16 edges. The exterior (0) is skipped.

#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "runtime/regionparam.h"

// A chart stands when it has at least this many polygons.
constexpr int kChartMinPolygons = 32;

// The band of curvature magnitudes that a front polygon of magnitude c admits: for c above
// flatval, c -/+ max(flatval, 0.1 c); otherwise 0 to c + max(flatval, 0.1 flatval).
void srfit2ChartBand(double c, double flatval, double* lower, double* upper);

// The floor of a chart grown from a seed of magnitude s: 0.1 s, or 0 when that is below flatval.
double srfit2ChartFloor(double s, double flatval);

// Grows the charts of the mesh (trace number 26158) with flatval = param.flatval. Seeds are the
// polygons 1 .. loop count - 1 with a valid curvature, taken by decreasing |k| (heap sort, the
// order of equal keys as the sort leaves it) until a seed's |k| falls below flatval; a seed that
// is already visited is passed over. From a seed s the chart grows ring by ring: a neighbour r of
// a front polygon q that is unvisited and has a valid curvature joins when |k(r)| lies within
// the band of |k(q)| and is at least the floor of |k(s)|. After each ring "numnext=" logs the
// number of polygons added; growth ends when a ring adds none. A chart of at least
// kChartMinPolygons polygons gets the next chart number; a smaller one is dropped, its polygons
// keeping 0 but staying visited, so no later chart takes them.
// chartmap: room for mesh.loop.num ints, zeroed first; every chart polygon gets its chart
// number 1 .. *nchart, every other polygon 0. Returns 0; 1, 2 or 3 when a polygon ring is broken
// as above (*nchart is then 0 and chartmap partly filled).
int srfit2GenChartMap(const MeshData& mesh, const GeomProp& geom, const RegionParam& param,
                      int* nchart, int* chartmap);
