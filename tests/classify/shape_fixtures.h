#pragma once
// Fragmented meshes for the shape-stage tests: a box pierced by a cylindrical through hole with
// one fragment per face, and flat grids cut into strips; each with its polygon properties,
// fragment polygon set and fragment adjacency, and the parameter records at their defaults.

#include <array>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"
#include "tests/support/named_meshes.h"

// Appends the corners of triangle (a, b, c) to f and id to face, the triangle turned so that its
// normal points along out.
void addTriangle(std::vector<double>* f, std::vector<int>* face, int id, std::array<double, 3> a,
                 std::array<double, 3> b, std::array<double, 3> c,
                 const std::array<double, 3>& out);

// A mesh cut into fragments, ready for the shape stage.
struct FragmentedMesh {
    NamedMesh named;
    PolygonProp prop;
    int nfrag = 0;
    std::vector<int> fragOf;  // fragment of every loop (loop 0: 0)
    PolygonSet frags;
    int rowlen = 0;
    std::vector<unsigned char> bits;
    std::vector<unsigned char> live;  // nfrag + 1, 1 for fragments 1..nfrag
    const MeshData& mesh() const { return named.mesh; }
};

// Box faces of the box-with-hole mesh, numbered as its fragments.
enum BoxFace {
    kFaceMinusX = 1,
    kFacePlusX,
    kFaceMinusY,
    kFacePlusY,
    kFaceBottom,
    kFaceTop,
    kFaceWall
};

// The box [0, 80] x [0, 60] x [0, 30] pierced along z by a hole of the given radius about
// (40, 30). Fragments 1..6 are the planar faces (BoxFace), 7 the hole's wall; with splitWall the
// wall is cut into two halves, 7 (y < 30 side first in perimeter order) and 8. Every face is
// tessellated with interior vertices: the bottom and top faces by 4 rings between the hole and
// the box outline, the sides and the wall by 6 rows along z, 56 points round. nfrag counts
// `extraFrags` more fragments without polygons.
FragmentedMesh boxWithHole(double radius, bool splitWall = false, int extraFrags = 0);

// A flat grid of nx x ny unit squares (two triangles each) in z = 0 cut along x into strips of
// the given widths (in squares), fragments 1, 2, ... from x = 0; nfrag counts `extraFrags` more
// fragments without polygons.
FragmentedMesh stripGrid(int ny, const std::vector<int>& widths, int extraFrags = 0);

// An open tube of the given radius about the z axis, 0 <= z <= height: `around` segments round
// and `rows` rows along z, cut round into `parts` equal fragments 1..parts (counter-clockwise
// from +x).
FragmentedMesh openTube(double radius, int around, int parts, double height = 30.0, int rows = 6);

// Total area of every fragment (entry 0 unused), from the polygon properties.
std::vector<double> fragmentAreas(const FragmentedMesh& f);

// Default shape parameters: minimum polygon count 32, distance tolerance 0.1, angle tolerance
// 2.5 degrees, sys.extraout as given.
GenShapeParam defaultGenShape();
RegionParam defaultRegionParam(int extraout = 0);

// An InitGroup for nfrag fragments with every count 0.
InitGroup emptyGroups(int nfrag);
