#pragma once
// The extended region points of a surface: the polygons of one region widened by a margin of
// neighbouring polygons whose normals agree with the region's current surface, the model
// positions of their vertices and their extents in the region's frame. The free-form refits of
// a region's surface are fitted over them.
//
// A polygon's angle against the surface: its centroid (the mean of its corners) is projected
// onto the surface (cagdProjPntBsfInit, then cagdProjPntBsf); the angle in degrees between the
// surface's unit normal there and the polygon's unit normal, taken without orientation:
// acos(|dot|), 0 when |dot| >= 1. A polygon normal whose squared length is below 1e-100 counts as
// zero (angle 90).
//
// The frame is an origin and three unit axes; local x = (p - o)·axis[0] and y = (p - o)·axis[1]
// are the parameter coordinates. Polygon normals are one unit vector (three floats) per loop;
// edge marks one int per mesh edge, no growth crossing an edge whose mark is non-zero. Polygon
// rings are walked from each polygon's edge, 16 edges at most; a polygon that cannot be walked or
// whose centroid cannot be made is skipped (neither listed nor grown from) and the rest of the
// work goes on.

#include <array>

#include "bspline/records.h"
#include "mesh/mesh.h"

// The sampling stride of the tolerance over m listed polygons: 1 up to 512 polygons, else
// m / 512.
int srfitExtendSampleStep(int m);

// The growth tolerance from k sampled angles (degrees; sorted ascending in place): the smaller of
// 6 and the angle at index floor(0.9 k); 6 without angles.
double srfitExtendAngleTolerance(int k, double* angles);

// Extends region r of the region map (one region number per loop). Lists the loops of region r
// in loop order into polys (status 1 beyond pcap); a region without loops ends there with both
// counts 0. The distinct vertices of the list give the starting ranges (extents of their local x
// and y), widened by f times their length at both ends to bound the growth. The tolerance comes
// from the angles of every srfitExtendSampleStep-th listed loop against the surface
// (srfitExtendAngleTolerance; loops whose angle cannot be made are left out). The list grows
// (srfitExtendSingleRegion); npnt, pnts (room for vcap) receive the model positions of the grown
// list's distinct vertices and urange, vrange their extents. Logs "segid=", "npoly=", "expoly=".
// Returns 0; 1 when the region has more than pcap loops; the status of the vertex listing (1
// beyond vcap) or of srfitExtendSingleRegion. Outputs written before a failure stay.
// Trace number 26222.
int srfitGetExtendRegion(const MeshData& mesh, const std::array<float, 3>* normals,
                         const int* emarks, const Bsf& surface, int r, const int* map, double f,
                         const double origin[3], const double axis[3][3], double urange[2],
                         double vrange[2], int pcap, int* npoly, int* polys, int vcap, int* npnt,
                         double* pnts);

// Grows the list of *npoly loops (in and out; room for cap) breadth first. A loop P tests every
// loop Q across an unmarked edge of its ring (Q not 0, not yet marked): Q is queued and marked
// when its angle against the surface is at most tol degrees; when Q's angle cannot be made
// (projection or surface normal failed) Q is passed over for now and may be tested again from
// another loop. The listed loops test first; then every queued loop, in queue order, whose
// corners all lie in urange x vrange (bounds included) is appended and tests in turn; a queued
// loop outside the box is dropped. Returns 0; 1 when the queue (one entry per mesh loop) is full;
// 2 when a loop would be appended to a full list. On 1 and 2 *npoly is left as on entry.
// Trace number 26992.
int srfitExtendSingleRegion(const MeshData& mesh, const int* emarks,
                            const std::array<float, 3>* normals, const Bsf& surface,
                            const double origin[3], const double axis[3][3], const double urange[2],
                            const double vrange[2], double tol, int cap, int* npoly, int* polys);
