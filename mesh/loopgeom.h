#pragma once
// Geometry of loops and loop sets of a mesh: the unit normal, area and centre of one loop, the
// area-weighted normal of the loops of one region, the normal of a closed chain of vertices, the
// marks of ridge edges whose two loops meet at a sharp angle, and the frame (centre and three
// axes) of a set of loops. Every walk follows the loop walk of mesh/mesh.h; none of these
// routines changes the mesh or opens a trace frame. Normalising a vector whose squared length is
// below 1e-100 gives the zero vector; a length is √s for a squared length s above 1e-100, else 0.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/localaxis.h"

// Corner count, area and unit normal of loop `loop`, walked for at most `limit` steps: with c the
// mean of the corners, S = Σ (p_i - c) × (p_(i+1) - c) over consecutive corners (the last followed
// by the first); area = |S| / 2, normal = S normalised (right-hand rule over the walk). Returns 0;
// 1 when the loop's edge does not have the loop on either side; 2 when the walk breaks; 3 when it
// has not closed after `limit` steps. On a non-zero status the outputs are 0.
int polyCalcLoopNormal(const MeshData& mesh, int loop, int limit, int* ncorner, double* area,
                       double normal[3]);

// Total area and area-weighted unit normal of the live polygon loops l (1 and up) with
// map[l] == region; map holds one region number per loop of the mesh. Each loop is walked (16
// corners at most) and contributes its polygon normal times its area. Returns 0; 1 when the loop
// table has at most one entry, no loop belongs to the region or a loop's edge does not have the
// loop on either side; 2 when a walk breaks; 3 when a walk passes 16 corners. The outputs are
// meaningful with status 0 only.
int polyCalcLoopSetNormal(const MeshData& mesh, int region, const int* map, double* area,
                          double normal[3]);

// Number of corners and their mean (centre) of loop `loop`, at most 16 corners. Returns 0 when
// the walk closed; 1 when the loop's edge does not have the loop on either side (count 0, centre
// zero); 2 when the walk breaks; 3 when 16 corners have been visited without closing. With 2 and
// 3 the count and the centre cover the corners visited.
int polyCalcLoopCenter(const MeshData& mesh, int loop, int* ncorner, double centre[3]);

// Area and unit normal of the closed chain of the n vertices vlist: with c their mean, C_i =
// (p_(i-1) - c) × (p_i - c) (the predecessor of the first being the last); normal = Σ C_i
// normalised and area = Σ |C_i| / 2, the area of the fan about c. Returns 0; 1 when n < 1 or a
// vertex lies outside the table (area and normal 0).
int polyCalcVrtxChainNormal(const MeshData& mesh, int n, const int* vlist, double* area,
                            double normal[3]);

// Clears marks (one byte per edge) and marks every live edge between two polygon loops (neither
// being loop 0) whose unit loop normals (polyCalcLoopNormal, 16 steps; an edge whose normals
// fail stays unmarked) satisfy |nA · nB| <= cos(angle): the angle between the normals lies
// between `angle` degrees and 180 degrees minus it. *count is the number marked. Returns 0.
int polyMarkRidgeEdge(const MeshData& mesh, double angle, int* count, unsigned char* marks);

// The centre and frame of the nloop listed loops: N is the sum of the loops' unit normals from
// prop, each times its area when prop.normalflg is set, normalised; the centre is the mean of
// the loops' distinct vertices; the frame comes from pntsCalcLoopSetFrame with N. Returns 0, or
// the first non-zero status of polyGetLoopSetVrtx, pntsCalcAxis3D or pntsCalcAxis2D (1 for a set
// without vertices).
int polySmoothBoundLine(const MeshData& mesh, const PolygonProp& prop, int nloop, const int* loops,
                        double centre[3], LocalAxis* axis);

// polySmoothBoundLine once the loops' distinct vertices have been gathered without overflow: the
// nv vertices vrtx, ascending, as polyGetLoopSetVrtx lists them with room for three per loop
// (nloop at least 1), so that a caller who needs them too gathers them once. Same results.
int polySmoothBoundLineOfCorners(const MeshData& mesh, const PolygonProp& prop, int nloop,
                                 const int* loops, int nv, const int* vrtx, double centre[3],
                                 LocalAxis* axis);

// The frame of a set of loops about `centre` with unit normal N: axis2 = N, axis0 = the dominant
// direction of the loops' vertices within the plane normal to N, axis1 = N × axis0. The plane in
// which to measure is found from the principal axes of the vertices, dropping in up to five
// passes the fifth of the loops whose normals (from prop) deviate most from N until the least
// spread lies within 18 degrees of N. Returns 0, or the first non-zero status of
// polyGetLoopSetVrtx, pntsCalcAxis3D or pntsCalcAxis2D.
int pntsCalcLoopSetFrame(const MeshData& mesh, const PolygonProp& prop, int nloop, const int* loops,
                         const double centre[3], const double normal[3], LocalAxis* axis);
