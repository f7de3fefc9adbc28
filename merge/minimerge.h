#pragma once
// Mini-region merge: the first pass of the refine stage. It runs after the simple-surface stage
// and uses its results: every region's simple surface, its frame and its box. A region is
// absorbed by a neighbour that is sufficiently larger, whose simple surface explains the region's
// polygons within a distance and an angle tolerance, and whose widened box in its own frame holds
// all of the region's vertices.
//
// Region map conventions: n is the highest region number; regflg holds one byte per number 0..n
// (1 live, 0 free); map holds one region number per mesh loop (0 = blank; loop 0 is always 0).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "surface/simplesurf.h"

// Status when the region adjacency cannot be allocated.
constexpr int kStatusMiniMergeAlloc = 101;
// Status when n is negative or the simple-surface table holds fewer than n + 1 regions.
constexpr int kStatusMiniMergeTable = 1;

// Absorbs mini regions. basetol (segpara.mindistol), baseang (segpara.minangtol, degrees),
// turboval, zonerate and exzone are the keys of those names; slimrate (segpara.slimrate) is taken
// and not used, since slimness does not waive the angle test. simple holds per region its simple
// surface and frame, stat (n + 1 entries) its box along the frame axes and the mean distance of
// its vertices from the surface.
// Logs "basetol=", "baseang=", "turboval=", "zonerate=", "exzone=", "numsf=" (live regions).
// For each live, not yet absorbed region i = 1..n with an area of at least 1e-10 (areas, polygon
// lists and adjacency as on entry): i is normal when it has at least 8 polygons, whatever its
// shape (a long band of a round is slim, yet its normals are sound). Each live, not absorbed
// neighbour j in ascending order takes i when area(j) >= zonerate area(i); every vertex of i
// lies, along j's first two frame axes, within j's box widened by exzone times its extent at both
// ends (else "+overflg=" 1); the mean distance of i's measured polygons from j's simple surface
// is at most turboval max(stat[j].meanerr, basetol); and their area-weighted RMS angle is at most
// baseang turboval (normal i) or 60 degrees. Polygons that cannot be measured enter no sum; a
// neighbour with no measured polygon is passed over. An absorbed region's entry polygons take j,
// its flag is cleared. At the end every polygon still carrying an absorbed number takes the live
// region at the end of that number's absorption chain. Logs "**nummini=" and "**minirate=".
// Trace 29105. Returns 0; kStatusMiniMergeTable (nothing changed); kStatusMiniMergeAlloc; the
// status of the polygon grouping or of a neighbour listing (absorptions made so far stay).
int superMergeMiniRegion(const MeshData& mesh, const PolygonProp& prop, double basetol,
                         double baseang, double turboval, double zonerate, double slimrate,
                         double exzone, const SimpleSurface& simple, const SimpleSurfProp* stat,
                         int n, unsigned char* regflg, int* map);
