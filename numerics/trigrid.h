#pragma once
// Nearest triangles of a fixed set: cubic cells of a side set by the triangles' own size, only the
// cells that some triangle's box meets being kept, each listing those triangles, with a tree of
// boxes over the kept cells; and the exact distance of a point from a triangle. Memory grows with
// the triangles, not with their bounding box, so a small piece far from the rest costs little.
// The grid is built once and read by any number of queries; no routine writes the trace log.

#include <cstdint>
#include <utility>
#include <vector>

// A node of the tree over the kept cells: the box of its cells and, for a leaf, its cells
// first .. first + count - 1; an inner node has count 0 and its children at first and first + 1.
struct TriGridNode {
    double box[6] = {0, 0, 0, 0, 0, 0};  // low and high corner
    int first = 0;
    int count = 0;
};

// The grid. Cell (i, j, k) covers lo + (i, j, k) h to lo + (i + 1, j + 1, k + 1) h for i, j, k
// from 0 to n - 1. The triangles are held in the order of the cells their boxes' low corners lie
// in (along the cells' key curve), so that the triangles of a cell lie close in memory: stored
// triangle s is triangle order[s] as given, and triangle t is stored at place[t]. Kept cell c is
// cellIjk[3c .. 3c + 2] (key cellKey[c]); its stored triangles, in increasing order, are
// cellTris[cellStart[c]] to cellTris[cellStart[c + 1] - 1], and the box of each such entry's
// triangle lies beside it in cellBox, so that a query reads a cell's boxes in one run of memory
// and a triangle's corners only for the triangles whose box is near enough. node[0] is the root
// of the tree.
struct TriGrid {
    int ntri = 0;             // triangles
    std::vector<double> tri;  // 9 coordinates per stored triangle: its three corners
    std::vector<int> order;   // per stored triangle its number as given (from 0)
    std::vector<int> place;   // per triangle as given its stored number
    int n[3] = {0, 0, 0};     // cells along x, y, z over the triangles' box
    double lo[3] = {0.0, 0.0, 0.0};
    double h = 1.0;              // side of a cell
    std::vector<int> cellStart;  // per kept cell its first entry in cellTris; one more at the end
    std::vector<int> cellTris;   // stored triangle numbers, cell by cell
    std::vector<float> cellBox;  // 6 per entry of cellTris: the low and the high corner of its
                                 // triangle's box, rounded outward to float (holds the triangle)
    std::vector<int> cellIjk;    // 3 per kept cell: its i, j, k
    std::vector<std::uint64_t> cellKey;  // per kept cell its key (the bits of i, j, k
                                         // interleaved), increasing
    std::vector<int> cellHash;           // kept cells by key, open addressed (-1: a free slot)
    std::vector<TriGridNode> node;       // the tree over the kept cells
};

// The distance of p from the triangle a, b, c (its nearest point, edges and corners included);
// a triangle without area gives the distance from its nearest edge or corner.
double mathDistPntTri(const double p[3], const double a[3], const double b[3], const double c[3]);

// Builds *grid over the nt triangles of corners (9 coordinates per triangle). The cell side is
// twice the mean edge length (at least a millionth of the box's longest side), enlarged while the
// triangles' boxes would meet more than 8 nt + 1024 cells in all. Returns 0; 1 when nt < 0 or a
// coordinate is not finite.
int mathBuildTriGrid(int nt, const double* corners, TriGrid* grid);

// mathBuildTriGrid over the triangles of *corners (9 coordinates per triangle; a size that is no
// multiple of 9 is refused), which the grid takes over as its own: *corners is left empty, so
// that the coordinates are held once. Returns 0; 1 when a coordinate is not finite or the size is
// no multiple of 9 (the grid is then empty, *corners as it was).
int mathBuildTriGridFrom(std::vector<double>* corners, TriGrid* grid);

// The distance of p from the nearest triangle of the grid (1e100 for a grid without triangles);
// *tri gets that triangle's number (-1 for none; the lowest of equally near ones) unless tri is
// null. hint: a triangle likely to be near (the answer for a point close by), or -1; it only
// speeds the search. The tree is walked nearest box first, passing over every box farther from p
// than the nearest triangle found, so the result is the least distance over every triangle
// whether p lies near the triangles or far from all of them.
double mathNearestTri(const TriGrid& grid, const double p[3], int hint, int* tri);

// A node of a point tree: the box of its points (their own extremes) and, for a leaf, its stored
// points first .. first + count - 1; an inner node has count 0 and its children at first and
// first + 1.
struct PointTreeNode {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    int first = 0;
    int count = 0;
};

// A small set of points split in halves along the longest side of their box down to a few per
// leaf, for the nearest point and the points within a distance without measuring every point.
struct PointTree {
    int npoint = 0;
    std::vector<double> xyz;          // 3 coordinates per stored point, leaf by leaf
    std::vector<int> id;              // per stored point its number as given (from 0)
    std::vector<PointTreeNode> node;  // the tree, its root first
};

// Builds *tree over the np points of xyz (3 coordinates per point). Points with a coordinate that
// is not finite are left out (no query would return them).
void mathBuildPointTree(int np, const double* xyz, PointTree* tree);

// The point nearest to p by the square of its distance, summed as (x - p)^2 + (y - p)^2 +
// (z - p)^2 in that order: its number (the lowest of equally near ones; -1 when no square lies
// below 1e300) and that square in *square (1e300 for none).
int mathNearestPoint(const PointTree& tree, const double p[3], double* square);

// Appends to out the (distance, number) of every point whose distance from p (the root of the
// square above) lies below reach, in no set order.
void mathPointsWithin(const PointTree& tree, const double p[3], double reach,
                      std::vector<std::pair<double, int>>* out);
