#pragma once
// Primitive fits on loop sets: a plane, a cylinder or a sphere fitted to a set of mesh polygons,
// with its frame, size and parameter ranges, and how well it fits. These are the front ends
// between the mesh and the point-set fits of numerics/: they take the interior vertices of the
// set (the distinct vertices all of whose surrounding polygons are listed, in ascending vertex
// number; vertices on the border of the set or of the mesh are never used), give each an
// area-weighted normal from the polygon properties, fit, map the points onto the primitive and
// measure the fit.
//
// Each routine takes the mesh, its polygon properties (area and unit normal per loop, one entry
// per loop of the mesh), the number of polygons n and their loop numbers, and writes:
// *made    1 when a primitive was fitted, else 0; set by the fit and left set when a later step
//          fails, so callers test the status first;
// *prim    the fitted primitive (numerics/primitive.h) with its ranges;
// metrics  {mean distance, mean angle in degrees} of the points and their normals against the
//          primitive (numerics/primitive.h); a point with a zero normal counts 90 degrees.
// Fewer than 16 interior vertices is not an error: the routine returns 0 with *made 0 and the
// primitive and metrics untouched. A vertex normal is the sum, over the loops about the vertex
// (the rotation from its edge), of each loop's unit normal times its area, normalised; a sum of
// squared length below 1e-100 gives the zero normal. Logs "nvrtx=" (the interior vertex count).
//
// Statuses: 0; 1 when a vertex rotation meets an edge that does not end at the vertex, or more
// interior vertices qualify than three per polygon; 2 when a vertex rotation has not closed after
// 256 edges; 3 when the polygon properties hold fewer entries than the mesh has loops; the
// status of the fit or of the range mapping.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/primitive.h"

// The plane (pntsDefPlane): frame and origin (the points' centroid), umin, umax, vmin, vmax the
// ranges of the points along axis0 and axis1 from the origin (pntsMapLocalPlane), and error the
// mean distance of the fit (metrics[0]). Trace number 29301.
int polyDefPlane2(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops, int* made,
                  PrimitiveDef* prim, double metrics[2]);

// The cylinder (pntsDefCylinder): axis, axis point and radius, the axial range, the angular range
// in degrees and the closed flag (pntsMapCylinder). Trace number 28371.
int polyDefCylinder2(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                     int* made, PrimitiveDef* prim, double metrics[2]);

// The sphere (pntsDefSphere): centre, radius and frame, the longitude and polar ranges and the
// closed flag (pntsMapSphere). Trace number 28373.
int polyDefSpherer2(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                    int* made, PrimitiveDef* prim, double metrics[2]);
