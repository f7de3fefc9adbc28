#pragma once
// Constraint points of surface deformation. Neighbouring region surfaces must meet along the
// boundary lines of the topology: a ConSurf holds, for every boundary line of every surface, the
// mesh vertices of the line and each vertex's foot point on that surface, with the gap statistics
// between them. The surface stage allocates one record per run, fills it from the topology,
// deforms the surfaces towards the vertices (moving foot points and vertex positions) and
// releases it after fairing. The record is passed by reference: readers and movers work on the
// caller's arrays, never on a copy.
//
// Three groups of parallel arrays (lines, vertices, points), each with a capacity fixed at
// allocation and a count of entries in use. Indices are 0-based. Invariants of a filled record:
// - the points of line k are the entries lineStart[k] .. lineStart[k] + lineCount[k] - 1, in the
//   order of the line's vertices along the direction of the surface's boundary loop;
// - one vertex entry per mesh vertex, however many lines share it; every line through the vertex
//   adds one point entry for it;
// - the point entries of a vertex form a closed ring through pntNext, from vrtxFirst back to
//   vrtxFirst (readers follow a ring for at most 32 entries);
// - a negative vrtxFirst means the vertex has no points: its ring is empty and is not followed;
// - every entry below the counts in use is set; entries above them hold nothing meaningful.

#include <cstdint>
#include <vector>

struct ConSurf {
    int32_t nline = 0;               // capacity of the line arrays
    int32_t nlineUsed = 0;           // lines in use
    std::vector<int32_t> lineStart;  // index of the line's first point entry
    std::vector<int32_t> lineCount;  // number of the line's point entries
    std::vector<int32_t> lineSurf;   // surface (numbered from 1) the line's points lie on
    int32_t nvrtx = 0;               // capacity of the vertex arrays
    int32_t nvrtxUsed = 0;           // vertex entries in use
    std::vector<uint8_t> vrtxFlag;   // 1 for a vertex entry that is set
    std::vector<double> vrtxXyz;     // 3 per vertex: model position of the mesh vertex, later
                                     // the target where the vertex's surfaces are to meet
    std::vector<int32_t> vrtxFirst;  // the vertex's first point entry; negative: no points
    std::vector<int32_t> vrtxAux;    // reserved: allocated and released, otherwise unused
    int32_t npnt = 0;                // capacity of the point arrays
    int32_t npntUsed = 0;            // point entries in use
    std::vector<uint8_t> pntFlag;    // 1 for a point entry that is set
    std::vector<double> pntXyz;      // 3 per point: foot point on the line's surface (model)
    std::vector<double> pntUv;       // 2 per point: surface parameters (u, v) of the foot point
    std::vector<int32_t> pntNext;    // next point entry of the same vertex (ring); -1 unset
    std::vector<int32_t> pntVrtx;    // the point's vertex entry
    std::vector<int32_t> pntSurf;    // surface the point lies on (the line's surface)
};

// Sizes *con for nline lines, nvrtx vertices and npnt points: sets the capacities, zeroes the
// counts in use and allocates every array for its capacity, zero-filled except vrtxFirst and
// pntNext, which start at -1 (no points, no ring). Returns 0; 1 when a capacity is negative; 2
// when the memory cannot be had. On a non-zero status *con is released (as srfitFreConSurf).
// Trace number 190027.
int srfitAlcConSurf(int nline, int nvrtx, int npnt, ConSurf* con);

// Releases every array of *con and zeroes the capacities and the counts in use. Releasing twice is
// harmless. Returns 0. Trace number 190027.
int srfitFreConSurf(ConSurf* con);

// Gap statistics of surface s: over the point entries p of the lines k < nlineUsed with
// lineSurf[k] = s and lineCount[k] > 0, the distance d between the point and its vertex
// (|vrtxXyz[pntVrtx[p]] - pntXyz[p]|, 0 when its square is at most 1e-100). n is the number of
// such points, over the number with d > t (strictly); stat = {minimum, maximum, mean} of d. A
// surface without points gives n = 0, over = 0 and {1e100, 0, 0}, so callers combining minima
// must skip it. Returns 0; 1 when a line taken or its points name entries beyond the counts in use
// (the outputs are then those of a surface without points). Trace number 26308.
int srfitEvalGapSurf(int s, const ConSurf& con, double t, int* n, int* over, double stat[3]);
