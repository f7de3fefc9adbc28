#pragma once
// The mesh build: turns a triangle soup into a MeshData. Degenerate facets are dropped, the
// corners welded into vertices with a tolerance derived from the shortest facet edge, each
// connected piece of the welded triangles turned to one coherent orientation (mesh/orient.h),
// the undirected edges numbered, facets that would still make an edge carry two triangles in
// one direction dropped (input order decides), and loops, edges and vertices linked into the
// winged-edge structure with every closed boundary cycle run by the exterior loop 0.
//
// The s-prefixed routines are the single-precision twins (float facets and vertices). They drop
// only facets with coincident corners, weld with half the shortest edge, retry the edge table
// with growing capacities, and number their topology statuses one higher.
//
// Facets: 9 coordinates each (corners 0, 1, 2, each x, y, z); facet edges run corner 0->1,
// 1->2, 2->0. Indexed triangles: three vertex numbers each, in corner order.

#include <vector>

#include "mesh/mesh.h"
#include "mesh/orient.h"

// Status of the build routines when memory for their scratch tables cannot be had.
constexpr int kMeshBuildNoMemory = 7;

// Builds *mesh (expected empty) from nf facets. Drops every facet with an edge shorter than
// 1e-10 or a coordinate that is not finite, moving the kept facets in order to the front of
// facets, then runs mesh3BuildMeshData on them. Trace 22100. *report, when given, gets the
// counts of the orientation of the welded triangles (set once the corners are welded). Returns
// the status of mesh3BuildMeshData (0 also when no facet is kept: the mesh then holds loop 0
// only), or kMeshBuildNoMemory. On failure the caller releases *mesh with mesh3FreMeshData.
int mesh3GenMeshData(int nf, double* facets, MeshData* mesh, MeshOrientInfo* report = nullptr);
// Single precision: drops facets with two coincident corners (or a coordinate that is not
// finite). Trace 22100 "smeshGenMeshData".
int smeshGenMeshData(int nf, float* facets, MeshData* mesh, MeshOrientInfo* report = nullptr);

// As mesh3GenMeshData and smeshGenMeshData on the nf facets held in *soup (9 * nf coordinates),
// which is released (left empty) as soon as the corners are welded, so that the facets and the
// mesh tables are never held at once. Trace 22100 as those. Same statuses; *soup is released on
// every return.
int mesh3GenMeshDataSoup(int nf, std::vector<double>* soup, MeshData* mesh,
                         MeshOrientInfo* report = nullptr);
int smeshGenMeshDataSoup(int nf, std::vector<float>* soup, MeshData* mesh,
                         MeshOrientInfo* report = nullptr);

// Welds nf facets with t = max(1e-10, 0.01 * shortest edge), matches the welded triangles' sides
// to their edges once (meshMatchSides), orients the triangles piece by piece on that matching
// (mesh3OrientMatched, as mesh3OrientTriangles; *report, when given, gets its counts) and builds
// the topology as mesh3GenTopology does, numbering the edges from the same matching. Returns 0;
// the status of pntsWeldPoints, else that of meshMatchSides, else that of mesh3GenTopology;
// kMeshBuildNoMemory.
int mesh3BuildMeshData(int nf, const double* facets, MeshData* mesh,
                       MeshOrientInfo* report = nullptr);
// Single precision: t = 0.5 * shortest edge in single precision, at least 1e-10.
int smeshBuildMeshData(int nf, const float* facets, MeshData* mesh,
                       MeshOrientInfo* report = nullptr);

// Links nt indexed triangles over nv vertices (3*nv coordinates) into *mesh: loop i + 1 is
// accepted triangle i, loop 0 the exterior, whose edge is the first edge of the last closed
// boundary cycle (edge 0 when there is none). Returns 0; 1 when a triangle's corner pair
// matches neither direction of its edge; 2 when a boundary chain meets an edge with both or
// neither side missing; 3 when a rotation about a vertex meets an edge not incident to it; 4
// when a rotation takes more steps than the mesh has edges (at least 1024); a status of
// mesh3GenEdgeTable or mesh3AlcMeshData.
int mesh3GenTopology(int nv, const double* vrtx, int nt, const int* tri, MeshData* mesh);
// Single precision: statuses 2 pairing, 3 chain edge, 4 rotation broken, 5 rotation too long;
// 1 when the edge table fails at five growing capacities; a status of mesh3AlcMeshData.
int smeshGenTopology(int nv, const float* vrtx, int nt, const int* tri, MeshData* mesh);

// Numbers the undirected edges of nt triangles over nv vertices and accepts the triangles that
// use every (edge, direction) pair at most once, in input order. Edges are numbered in order of
// first use; edge k runs from edgeAB[2k] to edgeAB[2k+1], its direction of first use. Edges
// used only by dropped triangles stay in the table. Accepted triangle i has corners
// accVrtx[3i..3i+2] and edges accEdge[3i..3i+2], edge k running between corner k and corner
// k+1. A triangle with two equal corners is dropped and numbers no edge. Outputs grow as
// needed. Returns 0; 2 when more than edgeCap edges arise; 6 when more than triCap triangles
// are accepted; 5 when a triangle names a vertex outside 0 .. nv-1.
int mesh3GenEdgeTable(int nv, int nt, const int* tri, int edgeCap, int* nedge,
                      std::vector<int>* edgeAB, int triCap, int* nacc, std::vector<int>* accVrtx,
                      std::vector<int>* accEdge);
