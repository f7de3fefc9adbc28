#pragma once
// Reform of the simple surfaces after a region-map repair: every live region that the repair
// marked in `merged` gets a new frame from the principal axes of its vertices and a new simple
// surface fitted to them, so the simple-surface table follows the map as it now is. Regions the
// repair did not mark keep their frames and surfaces.
//
// Sideways: called by the region-refinement and new-region stages after their map repair.

#include <cstdint>

#include "mesh/mesh.h"
#include "runtime/params.h"
#include "surface/simplesurf.h"

// Logs "exrate=" (gen.baserate - 1), "maxrate=" (gen.widerate - 1) and "maxtol=" (gen.maxtol);
// groups the polygons by regionmap (one region number 0..n per mesh loop); then for every region
// i = 1..n in ascending order whose flags and merged bytes are both set (logs "*iregion="):
// with at least 8 distinct vertices, the centroid and principal axes of the vertices become the
// table's frame of region i at once (origin, axisX, axisY, axisZ; largest spread first), whatever
// the fit gives, except that when the least-spread axis leans more than 45 degrees off the mean
// normal of the region's polygons (a band that bends more than it is wide) axisZ is that mean
// normal, axisX the largest-spread axis made square to it and axisY = axisZ x axisX; the fit
// cagd2CreBoundBsf2 (degrees 3 x 3, 2 x 2 segments, fairing weights 20, grid weight 1, widening 0.1
// of the vertices' extent at each end) that makes a surface logs
// "***check1=" "new_simple_surface", replaces the table's simple surface (the old one released
// only once the copy is made), sets the simple-surface flag and writes stat[i].box[0..3] = the
// new surface's first and last u and v breakpoints. A region whose listing, axes, fit or copy
// fails keeps its simple surface and flag; so does one whose new surface's control net reaches
// beyond the box of its vertices by more than the size of the part (the largest side of the
// mesh's bounding box), which only an ill-posed fit gives (folded vertices of a region that wraps
// around an axis). table's arrays and stat hold n + 1 entries.
// With n = 0 (no region) it logs its three values and returns 0, reading and changing nothing.
// Trace number 26225. Returns 0; the status of the polygon grouping; 1 when n is negative or the
// table holds fewer than n + 1 entries (nothing changed).
int superReformSimpleSurface(const MeshData& mesh, int n, const uint8_t* flags,
                             const uint8_t* merged, const int* regionmap, const GenParam& gen,
                             SimpleSurface* table, SimpleSurfProp* stat);
