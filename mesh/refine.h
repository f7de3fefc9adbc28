#pragma once
// Mesh refinement: a temporary mesh is built from the facets, chosen edges are split at midpoints
// placed by the butterfly stencil (the plain midpoint where the stencil is incomplete), every
// triangle is cut along its split edges into two, three or four facets, and the output mesh is
// built from the new facets (which welds the shared midpoints). Every routine releases its
// temporary meshes before returning; the first build compacts the caller's facet array in place.
//
// Facets are nine doubles each (three corners). Split marks are one byte per edge of the
// temporary mesh (1: split); midpoints three doubles per edge.

#include "mesh/mesh.h"

// Builds *mesh from the nf facets refined by type: 0 plain; 1 adaptive to the maximum mean edge
// length maxmeanlen; 2 and 3 the longest third and two thirds of the edges split; 4 every facet
// into 4; 5 to 16 into 16; above 16 into 64; below 0 nothing (status 0). Logs "edgelen=". Trace
// 30101. Returns the status of the build it runs.
int mesh3GenMultiMeshDatah(int nf, double* facets, int type, double maxmeanlen, MeshData* mesh);

// Splits the longest share rate of the edges, then builds *mesh. Trace 22159. Returns a build
// status.
int mesh3GenDenseMeshData(int nf, double* facets, double rate, MeshData* mesh);

// Every facet into 4, 16 or 64. Trace 22159. Return a build status.
int mesh3GenDiv4MeshData(int nf, double* facets, MeshData* mesh);
int mesh3GenDiv16MeshData(int nf, double* facets, MeshData* mesh);
int mesh3GenDiv64MeshData(int nf, double* facets, MeshData* mesh);

// Midpoints of the marked edges (butterfly stencil where complete). Trace 22181. Returns 0.
int mesh3MultiCalcMiddlePoint(const MeshData& mesh, const unsigned char* marks, double* midpoints);

// Four facets per loop that closes within 16 corners, from its corners and edge midpoints,
// appended to facets (room for 4 per loop) in loop order. Trace 22131. Returns 0.
int mesh3MultiDiv4MeshData(const MeshData& mesh, const double* midpoints, int* nf, double* facets);

// One to four facets per loop by its marked edges. Trace 22132. Returns 0.
int mesh3MultiMixMeshData(const MeshData& mesh, const unsigned char* marks, const double* midpoints,
                          int* nf, double* facets);

// The splits of one triangle (corners c[3], midpoints m[3] of edges c0c1, c1c2, c2c0) with one,
// two or three split edges (split = which edges, per entry 0 or 1) into 2, 3 or 4 facets appended
// at out (9 doubles each). Traces 22142, 22143, 22144. Return the number of facets written.
int mesh3MultiCalc2Polygon(const double c[3][3], const double m[3][3], const int split[3],
                           double* out);
int mesh3MultiCalc3Polygon(const double c[3][3], const double m[3][3], const int split[3],
                           double* out);
int mesh3MultiCalc4Polygon(const double c[3][3], const double m[3][3], double* out);
