#pragma once
// Primitive patches: planar, cylindrical and conical regions get a surface cut straight from
// their fitted primitive instead of a free-form fit. Each patch covers the region's vertices with
// a margin of 20 % of their extent at each end of each parameter direction. The surfaces made are
// marked as made, so that the free-form fitters pass them over.
//
// Reads the shape codes and primitives of region classification (segment/classes.h).

#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "numerics/primitive.h"
#include "runtime/params.h"
#include "segment/classes.h"

// The planar patch of plane (x axis axis0, y axis axis1, normal axis2, origin point) over
// urange x vrange: degree 1 by 1, one segment each way, knots {umin, umin, umax, umax} and
// {vmin, vmin, vmax, vmax}, the four corners of the box (u fastest) lifted to point + u axis0 +
// v axis1; its parameters are the plane's local coordinates. s is zeroed and set; *made is 1 when
// the patch is complete. Returns 0; 2 when the u range is shorter than 1e-10 or reversed, 4 the
// same for v (nothing made); else the status of the allocation or setting. Trace number 18011.
int cagdCrePartialPlane(const PrimitiveDef& plane, const double urange[2], const double vrange[2],
                        int* made, Bsf* s);

// The angular range arange (degrees, in and out) widened by 0.2 of its span at each end; a span
// that would pass a full turn is clamped to 360 degrees about the same centre, so that a patch
// never overlaps itself.
void srfitWidenAngleRange(double arange[2]);

// Gives surface i (1..n) a primitive patch when flags[i] is set and the shape byte of fclass[i]
// is not 0: the polygons whose entry in surfmap (one surface number 0..n per loop of the mesh)
// is i give the points (their distinct vertices). A plane (shape 1) gets its planar patch when
// sys.plnflg is 2; when sys.primflg is 2 a cylinder (shape 3) or cone (shape 4) gets its rational
// patch over its widened axial and angular ranges (srfitWidenAngleRange); every other shape gets
// none. The frame is the PrimitiveDef of the RegionInfo entry that fclass[i].region names. A
// surface given a patch gets made[i] = 1 and a deep copy of the patch in surfaces[i]. Logs
// "iregion=" for every surface looked at and "plane=" for every planar patch. A patch that cannot
// be made (no vertices, no primitive for the region, degenerate ranges, a failing construction
// or copy) leaves the surface without a patch, is written as an error line of this routine and
// the loop goes on. flags, fclass, made and surfaces are tables of n + 1 entries (entry 0
// unused). Returns 0; the status of srfitGenPolygonSet (at once); the status of a failing
// pntsMapLocalPlane, pntsMapLocalCylinder or pntsMapLocalCone (the loop ends there; the patches
// made so far stay). Trace number 26229.
int srfitGenPrimitiveSurf(const MeshData& mesh, int n, const unsigned char* flags,
                          const FragmentClass* fclass, const int* surfmap,
                          const std::vector<RegionInfo>& info, const SysParam& sys, int* made,
                          Bsf* surfaces);
