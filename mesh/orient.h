#pragma once
// Orientation of welded triangles before the mesh build links them: every connected piece
// (triangles joined across edges that exactly two triangles use) is turned to one coherent
// orientation, so that a facet written the other way round than its neighbours is not lost to
// the build's one-triangle-per-edge-direction rule.
//
// Indexed triangles: three vertex numbers each, in corner order (the orientation); turning a
// triangle swaps its corners 1 and 2.

// What the orientation found in a triangle soup.
struct MeshOrientInfo {
    int flipped = 0;      // triangles turned to agree with their piece
    int pieces = 0;       // connected pieces (triangles with a repeated corner are no piece)
    int conflicts = 0;    // two-triangle edges still run the same way by both (unorientable)
    int nonmanifold = 0;  // edges used by three triangles or more
    int boundary = 0;     // edges used by one triangle only
    bool closed = false;  // at least one triangle, and every edge used by exactly two triangles
};

// Orients nt indexed triangles over nv vertices (3 * nv coordinates in vrtx) in place, piece by
// piece. A piece is grown breadth-first from its first triangle in input order across the edges
// that exactly two of its triangles use; the orientation each triangle must take to agree with
// the one it was reached from puts it in one of two classes. A closed piece (every edge of its
// triangles used twice, no conflict) keeps the class whose orientation gives it a positive
// signed volume; any other piece keeps the class of the larger area (on a tie the class of its
// first triangle); the triangles of the other class are turned. Edges used by one, or by three
// or more, triangles join nothing, nor do two triangles with the same three corners. Where a piece
// cannot agree with itself (a Moebius-like band) the triangles keep the orientation of the first
// way they were reached and the conflict is counted; the build then leaves out what still
// conflicts. Triangles with a repeated corner are left alone. Linear in the number of triangles and
// vertices. *info: the counts of the pass. Returns 0; 5 when a triangle names a vertex outside 0 ..
// nv-1 (nothing is turned).
int mesh3OrientTriangles(int nv, const double* vrtx, int nt, int* tri, MeshOrientInfo* info);
// Single precision vertex positions (the sums are taken in double precision).
int smeshOrientTriangles(int nv, const float* vrtx, int nt, int* tri, MeshOrientInfo* info);
