#pragma once
// Queries on region maps: a map gives every loop (polygon) of the mesh a fragment or region
// number, 0 meaning none; loop 0, the exterior, never carries one. Flag arrays hold one byte per
// number 0..n, nonzero when the number takes part; a map value outside 0..n counts as no number.
//
// Every growth moves from a polygon to the polygons across its edges, found by the polygon walk
// (srfitWalkPolygon): room for 16 edges, statuses 1 (the polygon lies on neither side of its
// first edge), 2 (an edge does not continue at the current vertex) and 3 (more than 16 edges).
//
// The near-fragment map records which numbers touch: a square bit matrix of rowlen x rowlen bits,
// rowlen = n + 1, packed row by row; the bit of row r and column c has the index r * rowlen + c
// and is bit (index % 8), least significant first, of byte (index / 8). Row and column 0 stand
// for the exterior and for polygons without a number. The caller's buffer holds at least
// (rowlen * rowlen + 7) / 8 bytes.

#include <vector>

#include "mesh/mesh.h"
#include "mesh/walk.h"

// Room of the polygon walk.
constexpr int kPolygonWalkLimit = 16;

// One polygon walked from its first edge: for step i the edge, the vertex at which it is entered
// and the loop on its other side.
struct PolygonWalk {
    int count;                    // number of edges (corners) walked
    int edge[kPolygonWalkLimit];  // the edges in boundary order
    int vrtx[kPolygonWalkLimit];  // the corner at which each edge is entered
    int nbr[kPolygonWalkLimit];   // the loop across each edge
};

// Walks polygon `loop` (polyGetLoopVrtx with room for 16 edges); the live flag is not tested.
// Returns 0; 1 when the loop lies on neither side of its first edge (or is not in the table), 2
// when an edge does not continue at the current vertex, 3 when it has more than 16 edges.
int srfitWalkPolygon(const MeshData& mesh, int loop, PolygonWalk* walk);

// The centroid c of a walked triangle: the mean of the walk's first three vertices.
void srfitTriangleCentroid(const MeshData& mesh, const PolygonWalk& walk, double c[3]);

// Fills the near-fragment map of the n numbers of map (one int per loop) into bits and sets
// *rowlen = n + 1. Every edge in use sets the bits (a, b) and (b, a) for the numbers a and b of
// its two loops: loop 0 has number 0; an edge that touches a loop whose live flag is 0, or a loop
// whose map value is outside 0..n or has flag 0, sets nothing. Trace 29104. Returns 0.
int srfitNearFragmentMap(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                         int* rowlen, unsigned char* bits);

// The numbers 1..rowlen - 1 other than f whose bit in row f is set, ascending, into list (room
// for rowlen - 1 entries); *count is their number (0 when f is outside 0..rowlen - 1).
// Trace 27122. Returns 0.
int srfitRefNearFragment(int f, int rowlen, const unsigned char* bits, int* count, int* list);

// The near-region map: the same relation as the near-fragment map, kept as ascending neighbour
// lists per number 0..n (row r is items[start[r]] .. items[start[r + 1] - 1]; a number that
// touches itself across an edge lists itself). Region numbers are never compacted during a run,
// so a square bit matrix over them would grow with the square of every number ever used; these
// lists grow with the edges between numbers only.
struct NearMap {
    int n = 0;
    std::vector<int> start;  // n + 2 entries
    std::vector<int> items;  // the rows, each ascending without repeats
};

// Status of srfitNearRegionMap when its lists cannot be allocated.
constexpr int kStatusNearMapAlloc = 120;

// Fills the near-region map of the n numbers of map with the edge rule of srfitNearFragmentMap.
// Trace 29104. Returns 0, or kStatusNearMapAlloc (the map is then empty).
int srfitNearRegionMap(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                       NearMap* out);

// The numbers 1..n other than f that touch f, ascending, into list (room for n entries): the
// list srfitRefNearFragment gives for the same map. *count is 0 when f is outside 0..n.
// Trace 27122. Returns 0.
int srfitRefNearRegion(const NearMap& near, int f, int* count, int* list);

// Whether numbers a and b touch (the bit (a, b) of the near-fragment map); false outside 0..n.
bool srfitIsNearRegion(const NearMap& near, int a, int b);

// Floods region `region` breadth-first from polygon `start` across polygon edges into polygons
// whose map value is `region` (the start's own value is not tested) and counts the polygons
// reached, the start included. Logs "numnext=" per front. Trace 26819. Returns 0; 1, 2 or 3 when
// a polygon walk fails (or 1 for a start outside the loop table); *size is then 0.
int srfitGetRegionSize(const MeshData& mesh, const int* map, int start, int region, int* size);

// As srfitGetRegionSize for the region of the start polygon's map value, listing the polygons
// reached (the start first) into list (room for `capacity`). Returns 0; 1 when a polygon
// qualifies while the list is full; 1, 2 or 3 when a walk fails; *count is then 0. Trace 26819.
int srfitGetPolygonSet(const MeshData& mesh, int start, const int* map, int capacity, int* count,
                       int* list);

// As srfitGetPolygonSet for the given region number. Trace 26819.
int srfitGetRegionList(const MeshData& mesh, const int* map, int start, int region, int capacity,
                       int* count, int* list);

// The polygons of region `region` near the boundary line `line`: first those on either side of
// the line's edges (for each edge, loop A unless it is the exterior or already listed, and then
// loop B; an edge whose loop A is the exterior or listed adds nothing), then up to 32 layers of
// the region's polygons across the edges of the layer before. list must hold every polygon of the
// region; a polygon whose walk fails is passed over. Trace 26519. Returns 0.
int srfizExtraBoundPolygon(const MeshData& mesh, const EdgeChain& line, const int* map, int region,
                           int* count, int* list);

// Scratch of repeated region floods and band gathers on one mesh, sized once by
// srfitInitRegionFloodWork: each flood marks the loops it visits with a stamp of its own, so no
// table is cleared between floods, and the band gather's marks are returned to 0 after each call.
struct RegionFloodWork {
    std::vector<int> stamp, front, next;  // per loop
    int last = 0;                         // the stamp of the latest flood
    std::vector<unsigned char> listed;    // per loop: taken by the band gather
};
void srfitInitRegionFloodWork(const MeshData& mesh, RegionFloodWork* work);

// srfitGetRegionSize and srfizExtraBoundPolygon on the scratch of srfitInitRegionFloodWork: the
// same sizes, lists, traces and statuses, at the cost of the region or band reached.
int srfitGetRegionSizeWork(const MeshData& mesh, const int* map, int start, int region,
                           RegionFloodWork* work, int* size);
int srfizExtraBoundPolygonWork(const MeshData& mesh, const EdgeChain& line, const int* map,
                               int region, RegionFloodWork* work, int* count, int* list);

// Checks that every flagged number 1..n of map forms one connected piece: floods each from its
// first polygon and compares the size reached with its polygon count. bad[0..n] gets 1 for each
// number whose polygons fall apart, *count their number; a number without polygons or whose
// flood fails is not marked. Trace 21999. Returns 0, or the status of srfitGenPolygonSet.
int srfitChkRegionMap(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                      int* count, unsigned char* bad);

// Floods the near-fragment map from fragment `start` (its member flag is not tested) through
// neighbours whose member flag (rowlen bytes) is set and counts the fragments reached, the start
// included. Logs "numnext=" per front. Trace 27529. Returns 0 (*count 0 for a start outside
// 0..rowlen - 1).
int srfitGetFragmentNum(int rowlen, const unsigned char* bits, int start,
                        const unsigned char* member, int* count);

// *connected = 1 when the k listed fragments form one connected group in the near-fragment map
// (every one is reached from the first through listed fragments), else 0 (also for k <= 0).
// Trace 27529. Returns 0.
int srfitChkOneFragGroup(int rowlen, const unsigned char* bits, int k, const int* list,
                         int* connected);
