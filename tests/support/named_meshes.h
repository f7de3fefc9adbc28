#pragma once
// Small named meshes for the walk and query tests, built from triangle soups by the mesh build.
// When every facet is kept, facet f becomes loop f + 1.

#include <array>
#include <vector>

#include "mesh/mesh.h"

using Point3 = std::array<double, 3>;

struct NamedMesh {
    int status = -1;             // status of the build
    std::vector<double> facets;  // 9 per facet, as built
    MeshData mesh;
};

// Builds the mesh of the given soup (9 doubles per facet).
NamedMesh buildNamed(std::vector<double> facets);

// One triangle (0,0,0), (1,0,0), (0,1,0): corners c0, c1, c2.
NamedMesh singleTriangle();
// The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1), outward oriented.
NamedMesh tetrahedron();
// An open strip of n squares along x in the plane z = 0, each split into two triangles counter-
// clockwise from +z: lower row (i, 0, 0), upper row (i, 1, 0), i = 0..n.
NamedMesh openStrip(int n);
// The box [0,3]^3 with every face split into 3 x 3 squares (unit grid spacing).
NamedMesh cube3();
// k triangles (centre, rim i, rim i+1) about the centre (0,0,h), rim points on the unit circle in
// z = 0, counter-clockwise from +z; the rim is the boundary.
NamedMesh fan(int k, double h = 0.0);
// A closed double cone: k triangles about the apex (0,0,1) and k about (0,0,-1), rim of k points
// on the unit circle.
NamedMesh bicone(int k);

// The vertex at exactly the given position; -1 when none.
int vertexAt(const MeshData& m, const Point3& p);
// The position of vertex v.
Point3 positionOf(const MeshData& m, int v);
// The edge joining vertices a and b; -1 when none.
int edgeJoining(const MeshData& m, int a, int b);
