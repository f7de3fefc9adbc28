#pragma once
// Vertex smoothing of a mesh: moves the vertices to take scan noise out of the surface and never
// changes loops or edges. In the feature-aware mode the sharp edges are traced first; their
// vertices stay fixed and the free vertices near them move less. In the general mode every vertex
// in use moves. The update rules are the kernels of mesh/smoothkernel.h.
//
// The feature-aware mode traces the sharp edges with mesh/sharpedge.h, the tracer the
// segmentation later starts from, so both see the same sharp edges.

#include <array>
#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "runtime/params.h"

// The smoothed positions, one entry per vertex of the mesh.
struct PointSet {
    std::vector<uint8_t> flag;  // 1 when the smoother produced a new position for the vertex
    std::vector<double> xyz;    // three coordinates per vertex, model units
};

// The per-vertex state of the feature-aware mode.
struct Roller {
    std::vector<float> normal;  // three per vertex: the unit vertex normal (methods 3 and 4), or 0
    std::vector<float> weight;  // one per vertex: the step factor of the vertex
};

// Sizes *ps for nvrtx vertices, both arrays zeroed. Trace 33003. Returns 0; 1 when nvrtx < 0.
int srfitAlcPointSet(int nvrtx, PointSet* ps);
// Releases *ps. Trace 33001. Returns 0.
int srfitFrePointSet(PointSet* ps);

// Sizes *roller for nvrtx vertices, both arrays zeroed. Trace 34002. Returns 0; 1 when nvrtx < 0.
int polyAlcRoller(int nvrtx, Roller* roller);
// Releases *roller. Trace 33002. Returns 0.
int polyFreRoller(Roller* roller);

// Smooths the vertices of *mesh in place with the settings s: feature-aware when charflg is
// non-zero (sharp edges traced at pinangle degrees stay fixed), general otherwise. Logs the
// settings and, after a successful smoothing, "errlen=" (mean displacement of the moved vertices;
// 0 when none moved) and "errmax=". Trace 28201. Returns 0, or the status of the sharp-edge trace
// or of the smoothing (mesh unchanged).
int mesh3SmoothPolygon(int charflg, double pinangle, const Smoother& s, MeshData* mesh);

// As mesh3SmoothPolygon, but *out (an empty record) becomes a copy of mesh with the smoothed
// positions; mesh is not changed. Trace 28201. Returns 0, the status of mesh3CopyMeshData, or the
// status of the trace or smoothing (then *out holds the unsmoothed copy).
int mesh3SmoothNewPolygon(const MeshData& mesh, int charflg, double pinangle, const Smoother& s,
                          MeshData* out);

// Feature-aware smoothing into *ps (allocated for the vertex count and holding the positions):
// sharp has one byte per edge, non-zero for a sharp edge; both ends of a sharp edge are fixed;
// free vertices within 2 x the mean edge length of a fixed vertex get the weight
// (1 - nearness) x relaxval, the others relaxval. s.dampflg 0 or 1 and s.method 1 to 4 choose the
// kernel; any other setting runs none (no vertex flagged). Trace 28631. Returns 0.
int mesh3SmoothGlobalPolygon(const MeshData& mesh, const unsigned char* sharp, const Smoother& s,
                             PointSet* ps);

// General smoothing into *ps (allocated for the vertex count): every vertex in use is flagged and
// gets the kernel's result in single precision (its input position through single precision when
// s.dampflg or s.method choose no kernel). Trace 28910. Returns 0, or a kernel's status.
int mesh3SmoothGeneralPolygon(const MeshData& mesh, const Smoother& s, PointSet* ps);

// The free vertices near fixed ones: near[v] = 1 (one byte per vertex) and nearness[v] (one double
// per vertex) = min(1, largest g) for every free vertex v whose reach (polyCalcNearBoundDist)
// contains a fixed vertex w at d = |Pv - Pw| <= radius, g = 1 - 3t² + 2t³ with t = d / radius;
// 0 for every other vertex (every vertex when the radius is not above 0). free and fixed: one
// byte per vertex. The rotations are gathered once for all the walks. Trace 28374. Returns 0.
int polySmoothInnerNearBound(const MeshData& mesh, const unsigned char* free,
                             const unsigned char* fixed, double radius, unsigned char* near,
                             double* nearness);

// The reach of vertex v: list[0] = v, then ring by ring the neighbours (by the rotation about each
// vertex added in the ring before) within radius of v not yet listed; a radius that is not
// above 0 lists v alone. Each vertex is marked when listed, so the walk costs in proportion to
// the rotations it passes. list has room for maxcount entries. Returns 0 with *count the number
// listed; 1 when a rotation breaks or passes 256 spokes or the list would exceed maxcount (*count
// 0).
int polyCalcNearBoundDist(const MeshData& mesh, int v, double radius, int maxcount, int* count,
                          int* list);
