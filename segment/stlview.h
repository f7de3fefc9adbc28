#pragma once
// Binary STL dumps of segmentations and of the whole mesh, for mesh tools that colour facets by
// their attribute.
//
// File layout, every number little-endian and packed byte by byte: 80 zero bytes, the int32
// facet count, then 50 bytes per facet: the unit normal and the three corners as float32 (x, y,
// z each) and a 2-byte attribute. The corners are those of the triangle's loop walk from its
// first edge (the vertex at which each edge is entered); the normal is that of
// pntsCalcPolygonNorm over the three corners in that order. A file of n facets is 84 + 50 n bytes.
//
// Both writers walk and check every loop they write before they create the file, so a failing
// loop leaves no file behind, and the count always equals the records written.

#include "mesh/mesh.h"

// Writes the triangles of the selected loops to the binary STL file `filename`. A loop is
// selected when it is live (slots 1 and up), its segment number s = map[loop] lies in 1..maxseg
// and flags[s] (maxseg + 1 bytes) is nonzero. Each selected loop's walk (16 edges at most) must
// close with three edges; a triangle whose normal cannot be computed (no area) is neither
// written nor counted. The attribute holds the low 16 bits of s (65536 is written as 0).
// Trace 26999. Returns 0; 1 when no loop is selected (no file) or a selected loop lies on
// neither side of its first edge; 2 when a selected ring is broken, or the file cannot be
// opened, written or closed; 3 when a selected ring has more than 16 edges or is not a
// triangle. On 1 and 3, and on 2 for a broken ring, no file is created.
int srfitWriteSegFile(const MeshData& mesh, int maxseg, const unsigned char* flags, const int* map,
                      const char* filename);

// The name of the whole-mesh dump, written in the current folder (never the run's input mesh).
constexpr const char* kWholeMeshStlName = "quillon_export.stl";

// Writes every live loop (slots 1 and up) of the mesh as a facet with attribute 0 into
// "quillon_export.stl" in the current folder. Returns 0; 1 when a live loop lies on neither side
// of its first edge or the file cannot be opened; 2 for a broken ring or a failed write or
// close; 3 for a ring of more than 16 edges; 11 for a loop that is not a triangle; 12 for a
// triangle whose normal cannot be computed (no area). Loop failures are found before the file
// is created, so they leave no file.
int polyWriteStlFile(const MeshData& mesh);
