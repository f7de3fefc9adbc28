#pragma once
// Fixtures of the compaction, collapse and quadric tests: a torus grid whose every vertex has six
// neighbours, meshes linked from indexed triangles, and edits that break a mesh on purpose.

#include <vector>

#include "mesh/mesh.h"
#include "tests/support/named_meshes.h"

// Links indexed triangles (three vertex numbers each, counter-clockwise from outside) over the
// given vertices (one Point3 each) into *mesh; vertex i keeps number i and triangle t becomes loop
// t + 1. Returns the status of the link.
int indexedMesh(const std::vector<Point3>& vrtx, const std::vector<int>& tris, MeshData* mesh);

// A closed torus about the z axis (ring radius R, tube radius r) from an nu x nv grid of vertices,
// vertex (i, j) = i + nu * j at angle 2 pi i / nu round the axis and 2 pi j / nv round the tube.
// Every grid cell is split along its diagonal from (i, j) to (i+1, j+1), so every vertex has the
// six neighbours (i±1, j), (i, j±1), (i+1, j+1), (i-1, j-1).
int torusGrid(int nu, int nv, double R, double r, MeshData* mesh);

// The open square [0,n]^2 in the plane z = 0 with vertex (i, j) = i + (n + 1) j at (i, j, 0); each
// cell split along its diagonal from (i, j) to (i+1, j+1), so inner vertices have six neighbours.
// Each cell's first triangle starts with its diagonal, so edge 0 is an inner edge.
int openGrid(int n, MeshData* mesh);

// The vertex number of grid vertex (i, j) of torusGrid (indices taken cyclically).
int torusVertex(int nu, int nv, int i, int j);

// Removes the live edge e between two triangles, joining them into one quadrilateral loop (the
// loopA side of e survives). The mesh stays linked; only the loop is no longer a triangle.
void mergeIntoQuad(MeshData* mesh, int e);

// Every live item's tables equal between a and b (flags, links, positions).
bool sameMesh(const MeshData& a, const MeshData& b);
