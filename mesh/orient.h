#pragma once
// Orientation of welded triangles before the mesh build links them: every connected piece
// (triangles joined across edges that exactly two triangles use) is turned to one coherent
// orientation, so that a facet written the other way round than its neighbours is not lost to
// the build's one-triangle-per-edge-direction rule.
//
// Indexed triangles: three vertex numbers each, in corner order (the orientation); turning a
// triangle swaps its corners 1 and 2.

#include <vector>

// What the orientation found in a triangle soup. The edge counts and the closed judgement are
// those of the triangles without a repeated corner and without the copies.
struct MeshOrientInfo {
    int flipped = 0;      // triangles turned to agree with their piece (copies not counted)
    int pieces = 0;       // connected pieces (triangles with a repeated corner and copies are none)
    int conflicts = 0;    // two-triangle edges still run the same way by both (unorientable)
    int nonmanifold = 0;  // edges used by three triangles or more
    int boundary = 0;     // edges used by one triangle only
    bool closed = false;  // at least one triangle, and every edge used by exactly two triangles
    int copies = 0;       // triangles with the same three corners as an earlier one
    int voids = 0;        // closed pieces given a negative volume: inside an odd number of others
    int collapsed = 0;    // triangles with a repeated corner (corners welded into one vertex)
};

// Orients nt indexed triangles over nv vertices (3 * nv coordinates in vrtx) in place, piece by
// piece. A triangle with the same three corners as an earlier one in input order, either way
// round (a facet given twice), is a copy: it takes no part in the pieces or the edge counts, and
// is finally turned, when needed, to run as the triangle it copies, so that the build leaves it
// out and keeps that one. A piece is grown breadth-first from its first triangle in input order
// across the edges that exactly two of its triangles use; the orientation each triangle must take
// to agree with the one it was reached from puts it in one of two classes. A closed piece (every
// edge of its triangles used twice, no conflict) with a volume keeps the class whose orientation
// gives it a positive signed volume when it lies inside an even number of the other such pieces
// (none included), a negative one when inside an odd number (the wall of a void of a hollow
// part, facing into the void). Inside is judged by the generalized winding number of the outer
// piece at a vertex of the inner one, only for pieces whose bounding boxes nest. Any other piece
// keeps the class of the larger area (on a tie the class of its first triangle); the triangles
// of the other class are turned. Edges used by one, or by three or more, triangles join nothing.
// Where a piece cannot agree with itself (a Moebius-like band) the triangles keep the orientation
// of the first way they were reached and the conflict is counted; the build then leaves out what
// still conflicts. Triangles with a repeated corner are left alone. Near linear in the number of
// triangles and vertices for pieces that do not nest; the inside test of a nesting pair costs the
// outer piece's triangle count. *info: the counts of the pass. Returns 0; 5 when a triangle names
// a vertex outside 0 .. nv-1 (nothing is turned).
int mesh3OrientTriangles(int nv, const double* vrtx, int nt, int* tri, MeshOrientInfo* info);
// Single precision vertex positions (the sums are taken in double precision).
int smeshOrientTriangles(int nv, const float* vrtx, int nt, int* tri, MeshOrientInfo* info);

// The undirected edges of indexed triangles, matched once so that the orientation and the mesh
// build share one matching. Side 3t + k of triangle t runs from its corner k to corner k + 1; for
// a triangle without a repeated corner edge[3t + k] is the number of the side's undirected edge
// (0 .. count - 1, numbered by lower vertex, an order nothing relies on), for any other -1.
struct MeshSideEdges {
    int count = 0;          // undirected edges
    std::vector<int> edge;  // 3 nt entries, one per side
};

// Matches the sides of nt indexed triangles over nv vertices to their undirected edges (*sides
// replaced), grouping the sides by their lower vertex: linear in the number of triangles and
// vertices whatever the vertex degrees. Returns 0; 5 when a triangle names a vertex outside
// 0 .. nv-1 (sides left empty).
int meshMatchSides(int nv, int nt, const int* tri, MeshSideEdges* sides);

// mesh3OrientTriangles and smeshOrientTriangles on triangles whose sides meshMatchSides matched
// (sides->edge of 3 nt entries): a turned triangle's side edges are turned with it (the edges of
// its sides 0 and 2 swap), so that *sides still matches tri afterwards. Returns 0; 5 when sides
// does not hold 3 nt entries.
int mesh3OrientMatched(int nv, const double* vrtx, int nt, int* tri, MeshSideEdges* sides,
                       MeshOrientInfo* info);
int smeshOrientMatched(int nv, const float* vrtx, int nt, int* tri, MeshSideEdges* sides,
                       MeshOrientInfo* info);
