#pragma once
// Fixtures of the polygon-property and smoothing tests: a regular triangle lattice, the graph
// distances of a mesh's vertices, and a guard that runs a test inside a folder.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/named_meshes.h"

// The square [0,n]^2 of unit cells in the plane, each cell (i, j) split along its diagonal from
// (i, j) to (i+1, j+1) into two triangles counter-clockwise from +z, cell by cell, lower triangle
// first. Every inner vertex has the six neighbours (i±1, j), (i, j±1), (i+1, j+1), (i-1, j-1).
// Vertex (i, j) lies at height z(i, j).
NamedMesh lattice(int n, const std::function<double(int, int)>& z);

// The live vertex of the lattice at (i, j) (heights ignored); -1 when none.
int latticeVertex(const MeshData& m, int i, int j);

// Graph distance of every vertex from vertex `from` over the live edges (-1 when unreachable),
// found by a breadth-first search over the edge table.
std::vector<int> edgeDistances(const MeshData& m, int from);

// Makes `folder` the current folder for the guard's lifetime.
class InFolder {
  public:
    explicit InFolder(const std::string& folder);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::string previous_;
};
