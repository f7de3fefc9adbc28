#pragma once
// Nearest triangles of a fixed set: a uniform grid of cubic cells over the triangles' bounding
// box, each cell listing the triangles whose box meets it, and the exact distance of a point from
// a triangle. The grid is built once and read by any number of queries; no routine writes the
// trace log.

#include <vector>

// The grid. Cell (i, j, k) covers lo + (i, j, k) h to lo + (i + 1, j + 1, k + 1) h; its triangles
// are cellTris[cellStart[c]] to cellTris[cellStart[c + 1] - 1] with c = i + n[0] (j + n[1] k).
struct TriGrid {
    int ntri = 0;             // triangles
    std::vector<double> tri;  // 9 coordinates per triangle: its three corners
    std::vector<double> box;  // 6 per triangle: the low and the high corner of its box
    int n[3] = {0, 0, 0};     // cells along x, y, z
    double lo[3] = {0.0, 0.0, 0.0};
    double h = 1.0;              // side of a cell
    std::vector<int> cellStart;  // per cell its first entry in cellTris; one more at the end
    std::vector<int> cellTris;   // triangle numbers (from 0), cell by cell
};

// The distance of p from the triangle a, b, c (its nearest point, edges and corners included);
// a triangle without area gives the distance from its nearest edge or corner.
double mathDistPntTri(const double p[3], const double a[3], const double b[3], const double c[3]);

// Builds *grid over the nt triangles of corners (9 coordinates per triangle). The cell side is
// twice the mean edge length, enlarged when that would give more than 4 nt + 64 cells. Returns 0;
// 1 when nt < 0 or a coordinate is not finite.
int mathBuildTriGrid(int nt, const double* corners, TriGrid* grid);

// The distance of p from the nearest triangle of the grid (1e100 for a grid without triangles);
// *tri gets that triangle's number (-1 for none; the lowest of equally near ones) unless tri is
// null. hint: a triangle likely to be near (the answer for a point close by), or -1; it only
// speeds the search. Cells are searched in shells about p's cell, nearest cell first, until no
// unsearched cell can lie nearer than the nearest triangle found, so the result is the least
// distance over every triangle.
double mathNearestTri(const TriGrid& grid, const double p[3], int hint, int* tri);
