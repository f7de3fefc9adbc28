#pragma once
// Polynomial height surfaces of the regions: every flagged region of 8 or more polygons gets a
// plane or a quadric z = f(x, y) over its own frame (x, y, z along the frame's three axes), and
// the extents of its vertices along those axes. The second form also turns every polynomial into
// a cubic B-spline surface in model coordinates over the vertices' x and y extents.
//
// Tables are numbered by region from 1 (entry 0 stays empty): region flags (non-zero = in use),
// frames, polynomial records, B-spline surfaces and statistics, n + 1 entries each; the polygon
// set holds the polygons of region i in group i.

#include <cstdint>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "numerics/polyset.h"
#include "segment/proxy.h"
#include "segment/regionprop.h"
#include "surface/simplesurf.h"

// Zeroes poly[0..n]; then for every flagged region i in ascending order (logs "iregion="): a
// region of fewer than 8 polygons is skipped; its distinct vertices (logs "pntnum=") give
// stat[i].npoint and stat[i].box (min and max of x, y, z in the frame prop[i]); the height fit
// pntsGenPolySrfSimple (logs "ndeg=", "error=") fills poly[i] with the frame, the degree type,
// the coefficients and present = 1. A failed fit leaves the region without a polynomial; so does
// a fit whose height, at a node of the 9 x 9 grid over the vertices' x and y extents, lies beyond
// their height extent by more than the size of the part (the largest side of the mesh's bounding
// box): only a fit the vertices do not determine does that (vertices on a few lines across the
// frame, whose solve succeeds through rounding).
// Trace number 26233. Returns 0; the status of a failed vertex listing, which ends the routine
// (regions done before keep their results).
int srfit3GenPolySurface1(const MeshData& mesh, int n, const uint8_t* flags, const RegionProp* prop,
                          const PolygonSet& set, PolyProxy* poly, SimpleSurfProp* stat);

// As srfit3GenPolySurface1, and also zeroes bsf[0..n] and gives every fitted region the surface
// of degrees 3 x 3 with 2 x 2 uniform segments over its x and y extents that follows the
// polynomial (cagd2CrePolyFairBsf), mapped to model coordinates. A failure of that surface
// affects only its region and is not reported. Trace number 26233. Returns as the first form.
int srfit3GenPolySurface2(const MeshData& mesh, int n, const uint8_t* flags, const RegionProp* prop,
                          const PolygonSet& set, PolyProxy* poly, Bsf* bsf, SimpleSurfProp* stat);
