#pragma once
// The split of wrapping regions: one step of the region refinement drivers, run after the region
// map has been repaired. A region that wraps around an axis (the wall of a through hole, a ring
// fillet round a rim, the side of a capsule, a closed part made of one region) bounds no area in
// the parameter plane of any surface the fitters make, so it cannot become one trimmed face; it
// is cut in two by a plane that contains its axis, and the halves are cut again while they wrap.
//
// Region map conventions: the map gives every mesh loop (polygon) a region number, 0 meaning
// none; loop 0, the exterior, and loops whose live flag is 0 carry none; a value outside
// 1..nregion counts as none. Flags and remap marks hold one byte per region number 0..nregion.

#include <vector>

#include "mesh/mesh.h"
#include "runtime/params.h"
#include "segment/classes.h"

// Splits every region i (1..nregion, flag set) that wraps. A part wraps when its boundary is not
// exactly one closed chain of edges (none for a closed part, two or more for a tube or a ring)
// and the unit normals of its polygons that lean more than 10 degrees off its axis carry at least
// a quarter of its area and, projected on the plane across the axis, turn through more than 270
// degrees (no gap between neighbouring directions reaches 90 degrees): a flat face whose few
// noisy polygons lean every way does not wrap. The axis is the area-weighted normal sum when its
// length is at least 0.1 of the part's area, else the eigenvector of the sum of area * n n^T with
// the smallest eigenvalue. The cut plane passes through the area-weighted centroid of the polygon
// centroids and contains the axis and the direction in which those centroids spread most across it
// (largest eigenvalue of their area-weighted scatter). The polygons whose centroid lies strictly on
// the positive side of the plane (normal = axis x spread) take the lowest free region number (flag
// 0, within 1..nregion), which gets flag 1 and a copy of the part's FragmentClass entry; both parts
// get their remap mark. A part that does not wrap but folds over its mean normal (the normal sum
// reaches 0.1 of its area and the polygons facing more than 2 degrees past square to it carry 2 %
// of its area: a piece of a wall reaching past half way round) is cut likewise, by the plane
// through the centroid that contains the mean normal and is square to the direction of largest
// centroid spread across it, unless it faces the axis of the circle its normals lie on (the
// eigenvector with the smallest eigenvalue of the sum of area * (n - m)(n - m)^T, m the
// area-weighted mean normal, turned towards m): the normals lean towards that axis by at least 0.1
// on average and those facing more than 2 degrees past square to it carry less than 2 % of the
// area. Such a part, a piece of a cone, is seen whole along that axis; a piece of a cylinder,
// whose normals lie square to its axis, is not. Both parts are tested again, for at most three
// rounds of cuts per region.
// A part whose cut would leave a side with fewer than max(gen.minpoly, 1) polygons, or for which
// no number is free, stays whole and is logged as "wrap_region=" with its number under the
// caller's trace frame (this step has no frame of its own). Reads gen.minpoly only.
// mesh: the full mesh; fclass: at least nregion + 1 entries; flags, remap: nregion + 1 bytes each;
// map: one int per mesh loop (mesh.loop.num entries).
// Returns 0; 1 when nregion is negative, an array is null or fclass has fewer than nregion + 1
// entries; 2 when the walk of a polygon of a flagged region fails or names a vertex outside the
// vertex table. Nothing is changed on a non-zero status.
int superSplitWrapRegion(const MeshData& mesh, const GenParam& gen,
                         std::vector<FragmentClass>* fclass, int nregion, unsigned char* flags,
                         unsigned char* remap, int* map);
