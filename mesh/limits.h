#pragma once
// The fixed bounds of the mesh walks: a walk that needs more steps counts as failed, and the
// arrays of its callers hold this many entries.

// Spokes (edges) of one rotation about a vertex: a vertex star holds at most this many.
constexpr int kVrtxRotationLimit = 256;

// Edges of one walk round a polygon loop in the walks that expect small polygons (triangles and
// the few-sided polygons of the refinement and the files).
constexpr int kPolygonEdgeLimit = 16;

// Largest coordinate size the mesh stages accept: several of them carry positions in single
// precision, so a mesh is refused at reading and again after scaling when it goes beyond this.
constexpr double kMaxCoordinate = 1e30;
