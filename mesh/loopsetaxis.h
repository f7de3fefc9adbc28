#pragma once
// The local frame of a set of mesh polygons: the centre and the principal axes (LocalAxis) of the
// polygons' distinct vertices. Region classification builds the base surface of a fragment group
// in this frame, and the region stages build their flexible surfaces in it.

#include "mesh/mesh.h"
#include "numerics/localaxis.h"

// The centre and LocalAxis of the distinct vertices of the n polygons `loops`: the vertices are
// listed in ascending number (mesh/walk.h, room for three per polygon) and passed to the sampled
// principal-axes fit (numerics/axes.h: every point up to 64 points, else every (n / 64 + 1)-th).
// axis0 is the direction of largest spread, axis2 that of least spread and axis0 × axis1 = axis2.
// Every live polygon is a triangle; a list whose polygons hold more corners than three per
// polygon does not fit the room and gives status 1. Returns 0; 1 when the vertex list would
// overflow or the polygons have no vertex (an empty list included); the status of the eigen
// solution. On a non-zero status centre and axis are not written. Trace number 27139.
int srfit2CalcLocalAxis(const MeshData& mesh, int n, const int* loops, double centre[3],
                        LocalAxis* axis);

// srfit2CalcLocalAxis once its vertex list has been gathered without overflow: the nv vertices
// vrtx are the polygons' distinct corners in ascending number (polyGetLoopSetVrtx or
// polyGatherLoopSetVrtx), so that the steps of one fit share one gathering. Same trace frame and
// results as srfit2CalcLocalAxis: 0; 1 when the list is empty; the status of the eigen solution.
int srfit2CalcLocalAxisOfCorners(const MeshData& mesh, int nv, const int* vrtx, double centre[3],
                                 LocalAxis* axis);

// As srfit2CalcLocalAxis over the nv vertices vrtx that the caller has listed already (the
// distinct corners of a polygon set in ascending number, as polyGetLoopSetVrtx lists them), so
// that a caller who needs the same vertex set again need not gather it twice. Returns 0; 1 when
// the list is empty; the status of the eigen solution. On a non-zero status centre and axis are
// not written. Trace number 27139.
int srfit2CalcVrtxSetLocalAxis(const MeshData& mesh, int nv, const int* vrtx, double centre[3],
                               LocalAxis* axis);
