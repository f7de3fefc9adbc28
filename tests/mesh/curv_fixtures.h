#pragma once
// Fixtures of the curvature tests: a geodesic sphere, reversed facets, a folded pair of
// triangles, the eigenpairs of a tensor and per-vertex curvature arrays.

#include <array>
#include <vector>

#include "tests/support/named_meshes.h"

// A sphere of radius r about the origin: an icosahedron whose faces are split `level` times into
// four, every new vertex pushed out onto the sphere; outward oriented, 20 * 4^level facets.
std::vector<double> icosphereFacets(double r, int level);

// The facets with their corner order reversed (normals turned inwards).
std::vector<double> reversedFacets(std::vector<double> facets);

// The mesh of a closed surface facing inwards: the facets reversed, welded and linked as they
// are (the mesh build would turn a closed inside-out mesh outwards).
NamedMesh insideOutNamed(const std::vector<double>& facets);

// Two triangles of area 1/2 sharing the edge (0,0,0)-(1,0,0): the first in the plane z = 0 with
// apex (0.5, 1, 0), the second bent about the shared edge by `angle` radians, with apex
// (0.5, -cos(angle), -sin(angle)): positive angles make a convex ridge, negative ones a valley.
NamedMesh foldedPair(double angle);

// Eigenpairs of a symmetric tensor ordered by decreasing magnitude of the value.
struct Principal {
    double val[3];
    double vec[3][3];
};
Principal principalOf(const double tensor[3][3]);

// The vertex curvatures of a mesh by one tensor method (poly2CalcCurvatureVrtxProp).
struct VrtxCurv {
    std::vector<unsigned char> valid;
    std::vector<std::array<float, 2>> k;
    std::vector<std::array<float, 3>> dir;
};
VrtxCurv vrtxCurvature(const MeshData& m, const unsigned char* marks, int mode, double radius);

// The mean edge length of the mesh.
double meanEdge(const MeshData& m);
