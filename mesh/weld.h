#pragma once
// Point welding: gives every corner of a triangle soup a vertex number, merging corners that
// lie within a tolerance of each other. Small soups (fewer than 128 corners) are compared
// directly; larger ones are reduced to their distinct points (equal coordinate bits) and those
// go through a grid whose occupied cells are hashed. BoxCloud is the uniform box grid of a
// point set, for queries of the points near a given one.
//
// Points are x, y, z triples one after another; corner k of facet f is point 3f + k. The
// distance of two points is the square root of their squared distance when that is above
// 1e-100, else 0; a point is within t of another when t is greater than their distance.
// The s-prefixed twins work on floats: differences in single precision, squares and sums in
// double, and the tolerance test against the distance narrowed to single precision.

#include <vector>

// A box grid over a point set. Cell (ix, iy, iz) has number ix + (nx-1)*iy + (nx-1)*(ny-1)*iz.
struct BoxCloud {
    std::vector<int> cell;          // cell number of each point
    double xmin{}, ymin{}, zmin{};  // the points' box widened by half a cell length on every side
    double xmax{}, ymax{}, zmax{};
    int nx{}, ny{}, nz{};    // grid nodes per axis (at least 2)
    std::vector<int> start;  // per cell: position in list of its first point
    std::vector<int> fill;   // per cell: number of its points
    std::vector<int> list;   // point numbers grouped by cell, increasing within a cell
};

// Box of n points: box = xmin, ymin, zmin, xmax, ymax, zmax. Returns 0. Trace 190027.
int pntsBoxCld(int n, const double* pnts, double box[6]);
int spntsBoxCld(int n, const float* pnts, float box[6]);

// Builds the grid over n points with cells at least len long. When the cells would outnumber
// about four per point (flat or elongated point sets, tiny len) the cell length is enlarged
// until they do not; queries find the same points whatever the cell length. Returns 0; 2 when
// the cell counts do not add up to n; 3 when a cell's fill differs from its count; 4 when the
// grid cannot be allocated.
int pntsGenBoxGrid(int n, const double* pnts, double len, BoxCloud* cld);
int spntsGenBoxGrid(int n, const float* pnts, float len, BoxCloud* cld);

// Lists the grid points within t of p (p itself included when it is one of them), cells with z
// outermost, then y, then x, each cell's points in list order: *nfound of them in found, with
// their distances in dist. The lists grow as needed. Returns 0.
int pntsFindBoxNear(const double* pnts, const BoxCloud& cld, const double p[3], double t,
                    int* nfound, std::vector<int>* found, std::vector<double>* dist);
int spntsFindBoxNear(const float* pnts, const BoxCloud& cld, const float p[3], float t, int* nfound,
                     std::vector<int>* found, std::vector<double>* dist);

// Welds the 3*nf corners of nf facets (9*nf coordinates) with tolerance t. vnum[i]: vertex of
// corner i; *nvrtx vertices at vrtx (room for 9*nf coordinates), each at the exact position of
// the corner that founded it. Below 128 corners a corner joins the earliest vertex within t;
// otherwise each corner still without a vertex founds one that every corner within t of it
// joins (taking later corners over from earlier vertices). Any number of corners may lie
// within t of one another. The weld's scratch grows with the distinct points, not with the box
// of the corners; vrtx is written up to 3 * *nvrtx coordinates only. Returns 0; 1 when, through
// the grid, a corner finds no corner within t (t not positive, or a corner that is not a finite
// point); 4 when the grid cannot be allocated; 2 when a corner is left without a vertex.
int pntsWeldPoints(int nf, const double* facets, double t, int* vnum, int* nvrtx, double* vrtx);
int spntsWeldPoints(int nf, const float* facets, float t, int* vnum, int* nvrtx, float* vrtx);
