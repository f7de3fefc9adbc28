#pragma once
// Base points: the mesh vertices of each region whose neighbourhood agrees with the region's
// surface, measured by the angle between the mean normal of the polygons around the vertex and
// the surface normal at the vertex's foot point. Some later fits take only a region's base
// points.
//
// Sideways: the region-refinement stages call srfit3GenBasePoint with the simple surfaces too.

#include <cstdint>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"

// Marks the base points. basepnt (one byte per mesh vertex) is zeroed; then for every flagged
// region i with polygons, in ascending order: its distinct vertices (logs "nump="); when it has
// fewer than 8 polygons or surf[i] has both degrees 0 every vertex is marked; otherwise every
// vertex is measured (projection onto surf[i], unit surface normal there, mean unit normal of
// the polygons of poly around the vertex, walked from the vertex's edge for at most 256 edges)
// and srfit3SelectBasePoint picks the vertices to mark (logs "extranum="). A vertex whose
// projection, normal or walk fails is not measured and never marked; a region whose vertex
// listing fails gets no marks. extraang in degrees. Trace number 26233. Returns 0.
int srfit3GenBasePoint(const MeshData& mesh, const PolygonProp& poly, int n, const uint8_t* flags,
                       const Bsf* surf, const PolygonSet& set, double extraang, uint8_t* basepnt);

// The selection step of srfit3GenBasePoint for m entries: measured[k] (non-zero when entry k was
// measured) and angle[k] (degrees; 0 for an unmeasured entry). The entries are ranked by
// ascending angle (mathHeapSortRealIndex, unmeasured ones standing first with angle 0);
// c = the number of measured entries with angle <= extraang; when c / m is below 0.8,
// c = the integer part of 0.8 m; when c is then below 32, c = m. take[k] is set to 1 for every
// measured entry among the first c of the ranking, else 0. Returns c.
int srfit3SelectBasePoint(int m, const uint8_t* measured, const double* angle, double extraang,
                          uint8_t* take);
