#pragma once
// Trimmed-surface fixtures for the exporters: small models made in code, each as the run holds
// it (flagged trimmed surfaces numbered from 1) together with its bound model (surfaces, lines,
// bounds, nodes) and its shell data. Every face's outer loop runs counter-clockwise in the
// surface's (u, v) parameters, inner loops clockwise; neighbouring faces run along their shared
// line in opposite directions. Lines are straight cubics of one span over [0, length], except the
// arcs of the cylinder patch.

#include <array>
#include <vector>

#include "brep/model.h"
#include "brep/shell.h"
#include "bspline/records.h"

// A model as the exporters read it.
struct CadFixture {
    int numsurf = 0;
    std::vector<unsigned char> surfflags;  // numsurf + 1, entry 0 unused
    std::vector<TrimSurface> tbsf;         // numsurf + 1, entry 0 unused
    ModelData model;                       // the surfaces bound along their shared lines
    ShellData shell;                       // topolevel 1, geomlevel 1, the shells of the plan
};

// --- Describing a model ---

// A line from node snode to node enode (numbered from 1) with its model-space curve, which runs
// from the one to the other.
struct CadLine {
    int snode = 0;
    int enode = 0;
    Bcv curve;
};

// One curve of a face loop: the line it runs along (numbered from 1), +1 along the line's
// direction or -1 against it, and the (u, v) point where it starts on the face's surface.
struct CadUse {
    int line = 0;
    int sign = 1;
    double u = 0.0;
    double v = 0.0;
};

// A face: its base surface, its loops (the outer loop first) and its shell number.
struct CadFace {
    Bsf surface;
    std::vector<std::vector<CadUse>> loops;
    int shell = 1;
};

// A whole model: nodes and lines numbered from 1 in the order given, faces likewise, and one
// pattern (1 closed, -1 open) per shell.
struct CadModelPlan {
    std::vector<std::array<double, 3>> nodes;
    std::vector<CadLine> lines;
    std::vector<CadFace> faces;
    std::vector<int> shellpattern;
};

// The straight cubic curve of one span from a to b over [0, |b - a|] (control points at thirds).
Bcv cadLineCurve(const double a[3], const double b[3]);

// Appends a line from node a to node b with its straight curve unless one joins the two nodes
// already; returns its number and sets *sign to +1 when it runs from a to b, -1 otherwise.
int cadFindOrAddLine(CadModelPlan* plan, int a, int b, int* sign);

// Appends a planar face over a parallelogram of nodes: the bilinear plane through outer[0] with
// u along outer[1] - outer[0] and v along outer[3] - outer[0] (outer: 4 nodes, counter-clockwise
// seen from the side the normal points to), trimmed by the straight lines between consecutive
// nodes of `outer` and of every inner loop (each given clockwise), the lines shared with earlier
// faces reused.
void cadAddPlanarFace(CadModelPlan* plan, const std::vector<int>& outer,
                      const std::vector<std::vector<int>>& inners, int shell);

// Appends the six faces of the box [x0,x1] x [y0,y1] x [z0,z1] with outward normals, with its 8
// nodes and 12 lines, as one shell.
void cadAddBox(CadModelPlan* plan, double x0, double y0, double z0, double x1, double y1, double z1,
               int shell);

// Builds the trimmed surfaces, the bound model and the shell data of a model. Each loop curve is
// its line's curve (turned round when it runs against it); bounds are numbered in the order
// surface, loop, curve. With uv, every loop also holds its parameter-space curves (straight
// cubics from each curve's (u, v) start to the next one's, over the same parameter range as the
// model-space curve) and the model stores them as the bounds' curves.
CadFixture cadBuildFixture(const CadModelPlan& plan, bool uv);

// --- The fixtures ---

// The unit square [0,1]^2 in z = 0 as a bilinear plane (control points (0,0,0), (1,0,0),
// (0,1,0), (1,1,0), u fastest; knots 0,0,1,1) trimmed by four straight cubics on [0,1] from
// (0,0,0) counter-clockwise; with `inner` also a clockwise square hole [0.25,0.75]^2. One open
// shell.
CadFixture cadUnitSquare(bool inner, bool uv);

// A quarter of the cylinder of radius 1 about the z axis, 0 <= z <= 1, from (1,0,z) to (0,1,z):
// u along the arc, v along z, trimmed to its own boundary (arc at z = 0, line at (0,1), arc at
// z = 1 turned round, line at (1,0) downwards). `rational`: the exact form of degree (2, 1)
// with weights 1, sqrt(2)/2, 1 and exact rational arcs; otherwise a bicubic whose arcs are the
// cubic Bezier approximation of the quarter circle (its net rows). One open shell.
CadFixture cadQuarterCylinder(bool rational, bool uv);

// Two unit squares sharing the line from (1,0,0) to (1,1,0): one in z = 0 over [0,1]^2, one
// standing up in x = 1 over y, z in [0,1]. One open shell, 7 lines, 6 nodes.
CadFixture cadTwoSquares(bool uv);

// The unit cube [0,1]^3: six planar faces, one closed shell, 12 lines, 8 nodes.
CadFixture cadCube(bool uv);

// Two unit cubes, [0,1]^3 and [2,3] x [0,1] x [0,1]: two closed shells of six faces each.
CadFixture cadTwoCubes(bool uv);
