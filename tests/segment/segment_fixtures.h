#pragma once
// Meshes and helpers for the segmentation tests: folded plates and strips, loop maps by face,
// stored normals, merged polygons of more than three edges, and reading the trace log.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/named_meshes.h"

// A plate of nx x ny unit squares (two triangles each, counter-clockwise from +z) over x in
// [-nx, 0] and its mirror over x in [0, nx] folded about the y axis: a point (x, y, 0) with
// x > 0 goes to (x cos a, y, x sin a). The normals of the two halves are (0, 0, 1) and
// (-sin a, 0, cos a). Facets of the flat half come first (loops 1 .. 2 nx ny).
NamedMesh bentPlate(int nx, int ny, double angleDeg);

// openStrip(n) folded by angleDeg about a line: with diagonal = false the vertical line x = k,
// with diagonal = true the diagonal x + y = k + 1 of square k. Points beyond the line turn about
// it. The flat part holds 2k triangles (vertical) or 2k + 1 (diagonal).
NamedMesh foldedStrip(int n, int k, bool diagonal, double angleDeg);

// openStrip(n) whose length follows a polyline in the xz plane: at each listed integer x the
// strip turns upwards by the listed angle (degrees), so the edge across the strip there is a
// crease of that angle.
NamedMesh zigzagStrip(int n, const std::vector<std::pair<int, double>>& bends);

// The face (1..6: -x, +x, -y, +y, -z, +z) of every loop of an axis-aligned box mesh by its
// normal; 0 for loop 0.
std::vector<int> boxFaceMap(const MeshData& mesh);

// The unit normal of every loop (entry 0 zero), as the polygon properties hold them.
std::vector<std::array<float, 3>> loopNormals(const MeshData& mesh);

// Removes edge e, merging its loop B into its loop A (a polygon of more edges); the last loop
// takes the freed slot, so the table keeps no dead loop. Returns the merged loop's number.
int mergeAcrossEdge(MeshData* mesh, int e);

// fan(k) with the first `merged` triangles merged into one polygon (merged + 2 edges). Returns
// the mesh; *big is the merged polygon.
NamedMesh fanWithBigPolygon(int k, int merged, int* big);

// openStrip(n) with each square's two triangles merged into one quadrilateral.
NamedMesh quadStrip(int n);

// The mesh edges whose both ends satisfy pred(x, y, z).
template <class Pred>
std::vector<int> edgesWhere(const MeshData& m, Pred&& pred) {
    std::vector<int> out;
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        if (g.flag == 0) continue;
        const MeshVrtx& a = m.vrtx.list[g.start];
        const MeshVrtx& b = m.vrtx.list[g.end];
        if (pred(a.x, a.y, a.z) && pred(b.x, b.y, b.z)) out.push_back(e);
    }
    return out;
}

// The edges whose byte is nonzero.
std::vector<int> markedEdges(const MeshData& m, const unsigned char* marks);

// Opens a fresh trace log at path with the given trace numbers switched on.
void openTraceLog(const std::string& path, std::initializer_list<int> ids);
// The integer value of the first "<label>" line of routine `name` in the log; -1 when absent.
int tracedInt(const std::string& log, const std::string& name, const std::string& label);
