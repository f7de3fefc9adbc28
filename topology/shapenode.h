#pragma once
// Shape nodes, extra nodes and the two node steps of the topology driver. Base nodes
// (topology/basenode.h) cut region boundaries only where regions meet; a boundary can still be
// long and bent between two nodes (a closed line around an island, a line along the open border
// of the mesh, a line with a sharp corner). The surface stages fit one curve to every line, so
// these routines add nodes on such lines: shape nodes at corners and at even spacing and, in the
// extra-node step, nodes chosen along short loops and along the open border. Node marks, region
// flags and polygon sets as in topology/basenode.h.
//
// A line's vertex chain is its start node followed by the to-vertex of each of its edges. The
// corner threshold of an angle a (degrees) is t = 1 - cos(a); the corner value of point j with
// window w is 1 + u . v, u and v the unit vectors from P[j] to P[j - w] and to P[j + w] (a
// difference of squared length below 1e-100 counts as the zero vector): 0 on a straight run,
// 1 - cos(turn) where the polyline turns.

#include "mesh/mesh.h"
#include "numerics/polyset.h"

// The positions of the n listed mesh vertices into points (3 doubles each, room for `capacity`
// points), smoothed for n >= 4: the ends stay, the second and the last but one become
// (P[i-1] + 3 P[i] + P[i+1]) / 5, every other point the mean of the five points about it.
// Fewer than 4 points are copied unchanged. No trace frame. Returns 0; 1 when n < 2; 2 when the
// capacity is below n; 3 when a vertex lies outside the mesh.
int topoSmoothShapePnt(const MeshData& mesh, int n, const int* vrtx, int capacity, double* points);

// Corners of the polyline of n points: the result starts with the indices 0 and n - 1; the first
// and the last w points are excluded; then at most n / 8 + 1 rounds take the point not excluded
// of largest corner value (window w; the first of equal values wins) unless that value is below
// t, excluding the w points before it, itself and the w - 1 points after it. The indices (room
// for n) come sorted ascending. No trace frame. Returns 0.
int topoSelectBoundPnt(int n, const double* points, int w, double t, int* count, int* index);

// Nodes on one polyline of n points: the points smoothed as in topoSmoothShapePnt when `smooth`
// is set and n > 3; corners by topoSelectBoundPnt with w = 5 for n >= 32, else n / 8 + 1, and
// the threshold of `angle` degrees; then every gap l < h between consecutive chosen indices gets
// k = (h - l) / s fill indices l + m, l + 2m, ..., l + k m with m = (h - l + 1) / (k + 1) (those
// below h not chosen yet). *count indices (room for n, both ends included) sorted ascending.
// Trace 21091. Returns 0 (1 when n < 2, count 0).
int topoGetNodeOnBound(int n, const double* points, int smooth, double angle, int s, int* count,
                       int* index);

// Shape nodes, region by region (flagged regions 1 to nregion with at least 8 polygons in the
// set), on the loops that topo3GetCloseLoopOnNode finds on the current marks (a region whose
// extraction fails or gives no loop is skipped): a loop of one line of e >= 6 edges gets
// P = e / 8 (limited to 1..3) nodes at its chain vertices step, 2 step, ..., P step with
// step = e / (P + 1); every other line of at least 6 edges is cut at its corners (turns of at
// least `angle`, its points smoothed first by topoSmoothShapePnt when `smooth` is set): a line on
// the open border (neighbour 0) by pntsSplitPolyline, a line between two regions (other than a
// closed single line) by the corner selection of topoSelectBoundPnt with the window of
// topoGetNodeOnBound (5 for 32 points or more, else n / 8 + 1) and no corner within 6 edges of
// either end of the line; its chain vertices at the inner indices become nodes. One curve is later
// fitted to every line, and a curve round a corner would cut it; a corner next to a line end would
// only leave a line too short for shape nodes. The marks grow as regions are visited, so a node
// added on a shared line also cuts it for the later region. `dist` is carried for the
// polyline split and not used. Logs "numregion="; *count is set to 0 (the nodes added are not
// counted). Trace 21091. Returns 0 or the status of the smoothing or of the split.
int topo3AddShapeNode(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                      const PolygonSet& set, int smooth, double dist, double angle, int* count,
                      unsigned char* marks);

// As topo3AddShapeNode with the loops of topoGetCloseLoop over all mesh edges, for every flagged
// region whatever its polygon count. Trace 21091.
int topo2AddShapeNode(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                      int smooth, double dist, double angle, int* count, unsigned char* marks);

// The node step with shape nodes: topoGenBaseNode, topo3AddBaseNode, then topo3AddShapeNode with
// the three node-curve keys (smooth flag, distance, angle in degrees), all on the caller's marks
// (one byte per mesh vertex). Trace 21019. Returns the first non-zero status of the three.
int topo3GenNodeVrtx(const MeshData& mesh, int nregion, const unsigned char* flags, const int* map,
                     const PolygonSet& set, int smooth, double dist, double angle,
                     unsigned char* marks);

// The node step with extra nodes. Clears the caller's marks; runs topoGenBaseNode,
// topo3DelMultiBaseNode and topo3AddNewBaseNode on scratch base marks; then for every flagged
// region with polygons takes its loops from topo3GetCloseLoopOnNode on the base marks (a region
// whose extraction fails or gives no line is skipped) and for each of its lines with two or more
// edges marks the two ends of its vertex chain and, when the line is given a spacing s and some
// of its chain vertices have not been treated with an earlier line, the chain vertices that
// topoGetNodeOnBound chooses with the smooth flag, the angle and s. Spacing: in a loop of fewer
// than 4 lines 64 on the open border and 16 elsewhere; in a loop of 4 or more lines 64 on the
// open border and no extra nodes elsewhere. So the nodes are the line ends of the flagged regions
// and the extra nodes; base nodes that end no such line are dropped. Logs per region "numblop=",
// per loop "numlin=", per line "numnode=" (points chosen, where topoGetNodeOnBound ran) and
// "mnode=" (its chain vertices marked afterwards). `dist` is not used. Trace 26362. Returns 0 or
// the first non-zero status of the base-node steps or of topoGetNodeOnBound.
int topo3ExtraNodeVrtx(const MeshData& mesh, int nregion, const unsigned char* flags,
                       const int* map, const PolygonSet& set, int smooth, double dist, double angle,
                       unsigned char* marks);
