#pragma once
// Sharp edges and polygon blocks. Sharp edges are the creases of the part: edges whose two
// polygons meet at a large angle; every later growth stops at them. A block is a connected set of
// polygons that no marked edge separates. Block maps hold one int per loop (the block number, 1
// and up; 0 for loop 0); block flags one byte per block number, 1 for every block made. Blocks
// are numbered 1 to the count in the order of their lowest loop.

#include "mesh/mesh.h"

// Marks the sharp edges of mesh into sharp (one byte per edge, 1 sharp, 0 not): every live edge
// between two polygons whose loop normals satisfy |nA . nB| <= cos(angle) (angle in degrees),
// then un-marks the edges between each block of fewer than 8 polygons and the neighbouring block
// with which it shares most edges (the lowest-numbered on equal counts), so that isolated creases
// around slivers and small bumps go. A small block without a neighbouring block keeps its edges.
// Logs "numsharp=", "numblock=" and "numblock2=" (the blocks before and after the removal).
// Trace 29101. Returns 0, or the status of the first failing step (marking, either block
// computation, grouping); sharp then holds what that step left.
int srfitTraceSharpEdges(const MeshData& mesh, double angle, unsigned char* sharp);

// The blocks of mesh for the edge marks (one byte per edge; nonzero separates blocks): clears
// bmap (one int per loop) and bflags (capacity bytes), then grows a block breadth-first from
// every loop 1..n-1 that has none yet, across unmarked edges into loops other than loop 0. Logs
// "numnext=" per front and "numpoly=" per block. *count is the number of blocks. Trace 26221.
// Returns 0; 1 when a block number would exceed capacity - 1; the walk status (1, 2, 3) of a
// polygon that cannot be walked; the status of the final srfitChkRegionMap. On failure *count is
// 0 and the map and flags keep the blocks made so far.
int srfitGenBlock(const MeshData& mesh, const unsigned char* marks, int capacity, int* count,
                  unsigned char* bflags, int* bmap);

// As srfitGenBlock with one int mark per edge. Trace 26221.
int srfitGenBlock2(const MeshData& mesh, const int* marks, int capacity, int* count,
                   unsigned char* bflags, int* bmap);
