#pragma once
// Meshes and helpers for the fragment tests: flat grids of unit squares, two separate grid
// patches, polygon properties and loop-centre selections.

#include <array>
#include <functional>
#include <vector>

#include "mesh/polyprop.h"
#include "tests/support/named_meshes.h"

// nx x ny unit squares in the plane z = 0 from (x0, y0), each split into two triangles counter-
// clockwise from +z; squares row by row along x, so square (i, j) holds loops 2 (j nx + i) + 1
// and + 2. (nx + 1)(ny + 1) vertices.
NamedMesh flatGrid(int nx, int ny, double x0 = 0.0, double y0 = 0.0);

// Two 2 x 2 grids of unit squares in z = 0, one over [0, 2] x [0, 2] and one over [18, 20] x
// [0, 2], in one mesh (loops 1..8 and 9..16).
NamedMesh twoPatches();

// The polygon properties of mesh (no smoothing).
PolygonProp polygonPropsOf(const MeshData& mesh);

// The loops 1..n-1 whose corner mean satisfies pred(x, y, z).
std::vector<int> loopsWhere(const MeshData& mesh,
                            const std::function<bool(double, double, double)>& pred);
