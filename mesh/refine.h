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
// length maxmeanlen (mean <= maxmeanlen plain, mean >= 2 * maxmeanlen into 4, between them the
// share (mean - maxmeanlen) / maxmeanlen of the longest edges split); 2 and 3 the longest third
// and two thirds of the edges split; 4 every facet into 4; 5 to 16 into 16; above 16 into 64;
// below 0 nothing (*mesh untouched, status 0). Logs "edgelen=" (the mean facet edge length, 0
// without facets) and, for a split share, "denserate=". Trace 30101. Returns 0 or the status of
// the build it runs.
int mesh3GenMultiMeshDatah(int nf, double* facets, int type, double maxmeanlen, MeshData* mesh);

// Builds a temporary mesh, splits its trunc(rate * edge count) longest edges (kept within 0 and
// the edge count; dead edges count as length 0; equal lengths in the heap sort's order), cuts
// the loops along them and builds *mesh from the new facets. Logs "divnum=" and "numtri=".
// Trace 22159. Returns 0, the status of a build, or kMeshBuildNoMemory (mesh/build.h).
int mesh3GenDenseMeshData(int nf, double* facets, double rate, MeshData* mesh);

// Every facet into 4 (one temporary mesh, every edge split; logs "numtri="), 16 (two passes of
// 4) or 64 (three passes). Trace 22159. Return 0, the status of a build, or kMeshBuildNoMemory.
int mesh3GenDiv4MeshData(int nf, double* facets, MeshData* mesh);
int mesh3GenDiv16MeshData(int nf, double* facets, MeshData* mesh);
int mesh3GenDiv64MeshData(int nf, double* facets, MeshData* mesh);

// Midpoints of the marked edges into midpoints[3e..3e+2]: the butterfly point of the edge's
// ends, the far corners of its two loops and the four wing vertices beyond them, or the plain
// midpoint when a piece is missing (a boundary edge, a loop with a boundary edge, a failed
// walk). Unmarked entries are left alone. Trace 22181. Returns 0.
int mesh3MultiCalcMiddlePoint(const MeshData& mesh, const unsigned char* marks, double* midpoints);

// Four facets per live polygon loop that closes within 16 corners, from its first three
// corners and the midpoints of its edges, written to facets (room for 4 facets per loop) in loop
// order; *nf their count. Trace 22131. Returns 0.
int mesh3MultiDiv4MeshData(const MeshData& mesh, const double* midpoints, int* nf, double* facets);

// One to four facets per live polygon loop that closes within 16 corners, by which of its
// edges are marked (corners c0, c1, c2 in walk order, edge k from c_k to c_k+1), written to
// facets (room for 4 facets per loop) in loop order, each facet keeping the loop's orientation;
// *nf their count. Trace 22132. Returns 0.
int mesh3MultiMixMeshData(const MeshData& mesh, const unsigned char* marks, const double* midpoints,
                          int* nf, double* facets);

// The splits of one triangle (corners c[3], midpoints m[3] of edges c0c1, c1c2, c2c0) with one,
// two or three split edges (split = which edges, per entry 0 or 1) into 2, 3 or 4 facets appended
// at out (9 doubles each). Traces 22142, 22143, 22144. Return the number of facets written (0
// when split does not name one or two edges).
int mesh3MultiCalc2Polygon(const double c[3][3], const double m[3][3], const int split[3],
                           double* out);
int mesh3MultiCalc3Polygon(const double c[3][3], const double m[3][3], const int split[3],
                           double* out);
int mesh3MultiCalc4Polygon(const double c[3][3], const double m[3][3], double* out);
