#pragma once
// Boundary-line refinement: straightens the zigzag boundary lines that merging leaves between two
// neighbouring regions. For every long line between two regions of comparable area one fair
// curve is fitted through the line's vertices; when too many vertices lie far from it, a new
// edge path is traced along the curve and the polygons of the two regions are re-divided along
// that path. The region map is rewritten in place; the number of regions never changes.
//
// Region map conventions: the map gives every mesh loop (polygon) a region number 0..n, 0 meaning
// none; loop 0 is the exterior. Flags hold one byte per region 0..n, non-zero for a live region.
//
// Sideways calls: the closed loops and lines of one region come from topology/ (closeloop), the
// region polygon floods from segment/ (regionmap).

#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/walk.h"
#include "numerics/polyset.h"

// The current polygons of region r: scans group r of set (built from an earlier state of map)
// for the first member whose map value is still r and floods from it over polygons of the same
// map value (srfitGetPolygonSet), listing them into list (room for `capacity`). Trace 26819.
// Returns 0; 1 when r lies outside the set, no member still carries r, or that member is polygon
// 0; or the status of the flood (*count is then 0).
int srfit3GetNewPolygonSet(const MeshData& mesh, const PolygonSet& set, const int* map, int r,
                           int capacity, int* count, int* list);

// The refinement pass over the flagged regions 1..n of map (one int per mesh loop); reads the
// polygon areas of prop. For each region i in ascending order and each boundary line of 64 or
// more edges towards a region k (not 0) whose area ratio area(k) / area(i) lies in [0.1, 10]
// (area(i) at least 1e-10): fits one fair curve through the line's vertices (degree 3,
// continuity 2, one segment) and, when the share of vertices farther than 1 %, 2 % or 3 % of the
// curve's control-polygon length exceeds 0.8, 0.4 or 0.2, re-divides i and k along a path traced
// along the curve (superSmoothRegionBoundary). Logs "**refine**" ("complete" or "noseparation"
// with "retn1=") per refined line and "**refine_line=" with the number of refined lines.
// Trace 29105. Returns 0, or the status of building the region polygon set (map unchanged).
int superRefineBoundary(const MeshData& mesh, const PolygonProp& prop, int n,
                        const unsigned char* regflg, int* map);

// The same pass run at the end of each level-4 merge pass: degree 3, continuity 2, one segment.
// Trace 29105. Returns as superRefineBoundary.
int srfit4RefineZoneBoundary1(const MeshData& mesh, const PolygonProp& prop, int n,
                              const unsigned char* regflg, int* map);

// The same pass with a quadratic curve (degree 2, continuity 1, one segment). Trace 29105.
// Returns as superRefineBoundary.
int srfit4RefineZoneBoundary2(const MeshData& mesh, const PolygonProp& prop, int n,
                              const unsigned char* regflg, int* map);

// Identical to srfit4RefineZoneBoundary2. Trace 29105. Returns as superRefineBoundary.
int srfit4RefineZoneBoundary3(const MeshData& mesh, const PolygonProp& prop, int n,
                              const unsigned char* regflg, int* map);

// Scratch kept across the lines of one pass so that the per-polygon labels and the per-edge
// marks are reset through the entries a line touched, not over the whole mesh. Sized by
// srfit3AlcBoundaryWork; a zeroed record is sized on first use.
struct BoundaryWork {
    std::vector<int> label;           // work label per mesh loop, 0 outside the current line
    std::vector<int> listed;          // per mesh loop: the stamp of the line that lists it
    std::vector<unsigned char> wall;  // per mesh edge: 1 on the new line of the current line
    int stamp = 0;                    // stamp of the current line
};

// Sizes work for mesh (zeroed). Returns 0; 1 when the memory cannot be had.
int srfit3AlcBoundaryWork(const MeshData& mesh, BoundaryWork* work);

// The statuses superSmoothRegionBoundary gives of its own (others are passed up unchanged).
inline constexpr int kSmoothUnreached = 1;     // the first path is empty, or a listed polygon
                                               // is reached by neither flood
inline constexpr int kSmoothNoSecondPath = 2;  // the second path is empty
inline constexpr int kSmoothBadStart = 3;      // the curve has no segment, or the old line's
                                               // first edge does not lie between a and k
inline constexpr int kSmoothBadLineEdge = 4;   // an edge of the new line borders the exterior or
                                               // lies outside both regions
inline constexpr int kSmoothNotSeparated = 5;  // the new line does not separate the two labels
inline constexpr int kSmoothSideTooSmall = 6;  // fewer than two polygons on one side
inline constexpr int kSmoothShortChain = 7;    // the chain has fewer than 5 vertices
inline constexpr int kSmoothNoMemory = 9;      // memory for the scratch cannot be had

// Re-divides regions a and k of map along a new line traced along curve. chain: the old line's
// edges and vertex chain (at least 5 vertices); list: the n polygons of a, then those of k;
// meanlen: the line's mean edge length. The new line keeps the old line's first and last two
// edges and joins them through the listed vertex nearest to the curve's middle point with two
// paths traced by srfit3GetBoundEdge; the listed polygons are flooded from the old line's first
// edge, one label per side, and written into the map. Sets *moved to 1 when the map changed, else
// 0. Logs "nvrtx=", "minlen=", "mpoly=", "kpoly=", "nummpoly=", "numkpoly=". Trace 29115.
// Returns 0; 1 the first path is empty or a listed polygon is reached by neither flood; 2 the
// second path is empty; 3 the old line's first edge does not lie between a and k; 4 an edge of
// the new line borders the exterior or lies outside both regions; 5 the new line does not
// separate the two labels; 6 fewer than two polygons on one side; 7 the chain has fewer than 5
// vertices; 9 memory for the scratch cannot be had; or the status of the curve evaluation, of
// the vertex listing, of a path or of a flood. The map is unchanged on every non-zero status.
int superSmoothRegionBoundary(const MeshData& mesh, const EdgeChain& chain, const Bcv& curve, int a,
                              int k, int n, const int* list, double meanlen, int* moved, int* map);

// As superSmoothRegionBoundary with the caller's scratch (see BoundaryWork), which comes back
// clean for the next call.
int superSmoothRegionBoundaryWork(const MeshData& mesh, const EdgeChain& chain, const Bcv& curve,
                                  int a, int k, int n, const int* list, double meanlen, int* moved,
                                  int* map, BoundaryWork* work);

// The statuses srfit3GetBoundEdge gives of its own (others are passed up unchanged).
inline constexpr int kBoundEdgeNoRoom = 1;  // s is not a vertex, or the path would exceed the
                                            // capacity
inline constexpr int kBoundEdgeLost = 2;    // the step budget is 0 or spent, or no ring neighbour
                                            // lies ahead within the window

// An edge path from vertex s to vertex b that follows curve: from s, each step goes to the ring
// neighbour that lies ahead along the curve's tangent (at the foot of the current vertex) and
// best towards the aim point one meanlen ahead of that foot, until a ring neighbour of b is
// reached; the last edge joins b. The path may not leave the curve's parameter window between the
// feet of s and b widened by a fifth on both sides, and takes at most 3 (|P(s) - P(b)| / meanlen
// + 1) steps. Logs "-spar=", "-epar=", "-length=". Trace 29115. Returns 0 with *count edges in
// edges (room for `capacity`); 1 when an edge about b does not touch b, or the path would exceed
// the capacity; 2 when b has more than 256 edges about it, the step budget is 0 or spent, a foot
// leaves the window or no ring neighbour lies ahead; or the status of the projection of s or b.
int srfit3GetBoundEdge(const MeshData& mesh, int s, int b, const Bcv& curve, double meanlen,
                       int capacity, int* count, int* edges);

// Floods label from polygon start over the n listed polygons, never across an edge with a
// non-zero emarks byte (one per mesh edge) and never into a polygon that already carries a label
// in labels (one int per mesh loop), writing label into labels. Logs "numnext=" per front.
// Trace 26221. Returns 0; 1 or 2 when a polygon's edge loop is inconsistent; 3 when a polygon
// has more than 16 edges; 4 when memory for the listed marks cannot be had.
int srfit3DividOneRegion(const MeshData& mesh, int n, const int* list, const unsigned char* emarks,
                         int label, int start, int* labels);
