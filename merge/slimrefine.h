#pragma once
// Slim boundary refinement: re-divides the two regions on either side of a boundary line that
// wanders (a line much longer than the straight distance between its ends). When the two
// regions together form a slim strip they are regrown from one seed each; otherwise the line is
// replaced by an edge path that follows the straight segment between its end vertices.
//
// Region map conventions: the map gives every mesh loop (polygon) a region number 0..n, 0 meaning
// none; loop 0 is the exterior. Flags hold one byte per region 0..n, non-zero for a live region.
//
// Sideways calls: the closed loops and lines of one region come from topology/ (closeloop), the
// slim rate and the regrowth of a strip from classify/ (slimgroup).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"

// The pass over the flagged regions 1..n of map (one int per mesh loop). edgemark: one byte per
// mesh edge, an edge with any of its four low bits set being sharp. For each region i in
// ascending order and each boundary line of 16 or more edges towards a region k (not 0) whose
// length is at least minratio times its chord (the distance of its end vertices, at least 1e-10,
// so a closed line is never examined): with rate the slim rate of the polygons of i and k
// together, a rate below slimlimit logs "rcon=" and regrows the two regions from one seed each
// (superSmoothUnfairBoundary); otherwise "linear=" is logged and the line is replaced by a path
// along the straight cubic between its end vertices (superSmoothRegionBoundary). Logs
// "**refine**" ("complete" or "noseparation", after a failed straight path with "retn1=" and the
// status of superSmoothRegionBoundary) per re-divided line and "**refine_line=" with the
// number of examined lines. Trace 29105. Returns 0; 1 for a negative n or null arrays; the status
// of building the region polygon set (map unchanged); 9 when the scratch memory cannot be had.
int srfit4RefineCurveBoundary(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* edgemark, double minratio, double slimlimit,
                              int n, const unsigned char* regflg, int* map);
