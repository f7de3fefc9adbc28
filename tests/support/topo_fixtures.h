#pragma once
// Region-topology fixtures: small BrepModels made in code, as the surface stage leaves them (every
// face flagged with its surface, every line with its model-space curve), for the trimmed-surface
// stage and the stages after it. A model is described like a CAD fixture (tests/support/
// cad_fixtures.h: nodes, lines with curves, faces with a surface and loops of line uses) and
// converted: a line's left face is the face whose loop runs along it (sign +1), its right face
// the one running against it (0 when none), so the named fixtures have every line running along
// the loop of its lower-numbered face.

#include <vector>

#include "bspline/records.h"
#include "tests/support/cad_fixtures.h"
#include "topology/brep.h"

// The bilinear plane o + u du + v dv over [0,1]^2 (degrees 1, 1; knots 0,0,1,1 each).
Bsf topoPlane(const double o[3], const double du[3], const double dv[3]);

// Appends a face with the given surface whose loops (the outer loop first) run through the given
// nodes (numbered from 1) along straight lines, the lines shared with earlier faces reused.
void topoAddFace(CadModelPlan* plan, const Bsf& surface,
                 const std::vector<std::vector<int>>& loops);

// The region topology of a plan: faces, one loop per face loop, lines, nodes, all numbered from 1
// in the plan's order (loops face by face, outer loop first).
BrepModel topoModelFromPlan(const CadModelPlan& plan);

// The unit square [0,1]^2 in z = 0 (four lines counter-clockwise from the origin, the surface
// x = u, y = v), with `hole` also a clockwise square hole [0.25,0.75]^2.
BrepModel topoUnitSquare(bool hole);

// Two unit squares sharing the line from (1,0,0) to (1,1,0): face 1 in z = 0, face 2 in x = 1.
BrepModel topoTwoSquares();

// The unit cube [0,1]^3: six planar faces with outward normals, 12 lines, 8 nodes.
BrepModel topoCube();

// A quarter of the cylinder of radius 1 about the z axis, 0 <= z <= 1, from (1,0,z) to (0,1,z),
// bounded by its two arcs and two straight lines; rational (exact, degree (2, 1)) or bicubic.
BrepModel topoQuarterCylinder(bool rational);
