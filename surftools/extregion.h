#pragma once
// The extended region of a surface: the polygons of one region widened by a margin of
// neighbouring polygons that continue its shape, so that a base surface fitted to them reaches a
// little beyond the region's boundary. A small region first receives rings of neighbours; a
// polynomial height surface is fitted to the normals of the region's vertices; the region then
// grows over neighbours whose normals agree with that surface and whose corners stay inside the
// region's slightly widened box.
//
// All work is done in a frame (origin o, unit axes a0, a1, a2): a point p has the local
// coordinates x = (p - o)·a0, y = (p - o)·a1 (the parameters) and the height z = (p - o)·a2;
// normals are rotated into the frame the same way. Polygon normals are one unit vector (three
// floats) per loop of the mesh. Edge marks are one int per mesh edge: no growth crosses an edge
// whose mark is non-zero. Polygon rings are walked from each polygon's edge, 16 edges at most.
// A polygon that cannot be walked (its edge does not border it, its ring breaks or does not
// close within 16 edges) is skipped: it is neither listed nor grown from, and the rest of the
// work goes on.

#include <array>

#include "mesh/mesh.h"
#include "numerics/polysrf.h"

// Extends region r of the region map (one region number per loop). Lists the loops of region r
// in loop order (status 1 beyond pcap); a list of fewer than 24 loops first receives rings of
// neighbours (srfitGetBoundEdgeRing). Fits a height surface to the local positions and vertex
// normals (srfitCalcVrtxNorm over the listed loops) of the listed loops' distinct vertices
// (pntsGenPolySrfNorm; order and surface out). The fitted ranges (urange0, vrange0) are the
// extents of the local x and y of those vertices widened by f times their length at both ends;
// the list grows over them (srfitGrowSingleRegion with tolerance t). The grown list (npoly,
// polys, room for pcap) gives the output points (npnt, pnts: model positions of its distinct
// vertices, room for vcap) and the final ranges (urange, vrange: their extents, not widened).
// A second height fit over the grown list replaces order and surface when its error is smaller
// than the first's. Logs "ichart=", "npoly=", "nvrtx=", "mord=", "errval=", "expoly=", then
// "nvrtx=" of the grown region with "mord=" and "errval=" of the first fit. Returns 0; 1 when
// the region has more than pcap loops; the status of srfitGetBoundEdgeRing, of the vertex
// listing (1 beyond vcap), of a height fit (1 when none could be made) or of
// srfitGrowSingleRegion. Outputs written before a failure stay. Trace number 26220.
int srfitGetExRegion(const MeshData& mesh, const std::array<float, 3>* normals, const int* emarks,
                     int r, const int* map, double f, double t, const double origin[3],
                     const double axis[3][3], int* order, PolySrf* surface, double urange0[2],
                     double vrange0[2], double urange[2], double vrange[2], int pcap, int* npoly,
                     int* polys, int vcap, int* npnt, double* pnts);

// Grows the list of *npoly loops (in and out; room for cap) breadth first. A loop P applies the
// neighbour test to every loop Q across an unmarked edge of its ring (Q not 0, not yet marked):
// with (x, y) the local centroid of P's corners, ns the unit normal of the height surface of the
// given order there ((0, 0, 1) for order 0) and nq Q's unit normal in the frame, turned to ns's
// side, Q is queued and marked when |nq - ns| <= t and Q's ring can be walked. The listed loops
// apply it first; then every queued loop, in queue order, whose corners all lie in the box
// urange x vrange (bounds included) is appended and applies it in turn; a queued loop outside
// the box is dropped. Returns 0; 1 when the queue (one entry per mesh loop) is full; 2 when a
// loop would be appended to a full list. On 1 and 2 *npoly is left as on entry.
// Trace number 26992.
int srfitGrowSingleRegion(const MeshData& mesh, const int* emarks,
                          const std::array<float, 3>* normals, int order, const PolySrf& surface,
                          const double origin[3], const double axis[3][3], const double urange[2],
                          const double vrange[2], double t, int cap, int* npoly, int* polys);

// Appends rings of neighbours to the list of *npoly loops (in and out; room for cap) in at most
// four passes: the first works the loops listed on entry, each later one the loops the pass
// before appended; every worked loop other than 0 appends the loops across its unmarked edges
// that are not 0, not yet listed and can be walked. The passes stop after one that appends nothing
// or after which more than 24 loops are listed. Returns 0; 1 when a loop would be appended to a
// full list
// (*npoly is then left as on entry). No trace frame.
int srfitGetBoundEdgeRing(const MeshData& mesh, const int* emarks, int cap, int* npoly, int* polys);

// Unit normals (out, three doubles each) of the k vertices vrtxs: the normalised sum of the
// normals of the loops about each vertex that are among the npoly listed loops and live. A vertex
// that is not live, whose rotation breaks or does not close within 256 edges, or that has no
// listed loop about it (or a sum shorter than 1e-50) gets the zero vector. Returns 0.
// Trace number 0.
int srfitCalcVrtxNorm(const MeshData& mesh, const std::array<float, 3>* normals, int npoly,
                      const int* polys, int k, const int* vrtxs, double* out);
