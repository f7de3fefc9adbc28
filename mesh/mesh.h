#pragma once
// The winged-edge polygon mesh of the system: tables of fixed capacity of loops (polygons),
// edges and vertices. Loop 0 is the exterior and owns the missing side of every boundary edge;
// every live polygon loop is a triangle. Dead items (flag 0) stay in their tables and are
// skipped by every reader.
//
// Walking a loop L from e = L.edge: start at e.start when L is e.loopA (or loopA == loopB), at
// e.end when L is e.loopB; at an edge entered at vertex d, go on with nextA towards end when d
// is its start, with nextB towards start when d is its end. Rotating about vertex v from edge
// f: when v is f.start the loop on that side is f.loopB and the next edge nextB; when v is
// f.end it is f.loopA and nextA.

#include <cstddef>
#include <vector>

// One polygon.
struct MeshLoop {
    int flag;  // 1 live, 0 dead
    int edge;  // one edge of the loop; every walk of the loop starts at it
};

struct MeshEdge {
    int flag;   // 1 live (both sides have a loop), 0 dead
    int loopA;  // loop in which the edge runs from start to end; -1 when none
    int loopB;  // loop in which the edge runs from end to start; -1 when none
    int start;  // first vertex
    int end;    // second vertex
    int nextA;  // edge that follows this one in loopA; -1 when none
    int nextB;  // edge that follows this one in loopB; -1 when none
};

struct MeshVrtx {
    int flag;        // 1 live (the vertex has an edge), 0 dead
    int edge;        // one live edge incident to the vertex; -1 when none
    double x, y, z;  // position in model units
};

// A table of fixed capacity: entries 0 to num - 1 are in use.
template <class T>
struct MeshTable {
    int limit{};          // 16 * size, set at allocation; not read
    int size{};           // capacity: number of entries allocated
    int num{};            // number of entries in use
    std::vector<T> list;  // the size entries
};

struct MeshData {
    int head[3]{};             // reserved: zeroed, copied, never read
    MeshTable<MeshLoop> loop;  // entry 0 is the exterior loop
    MeshTable<MeshEdge> edge;  // the edges
    MeshTable<MeshVrtx> vrtx;  // the vertices
    int tabnum{};              // reserved count of tab entries; always 0
    std::vector<int> tab;      // reserved: 256 entries when the bound capacity is positive
    MeshTable<int> bound;      // reserved: never filled
};

// Allocates an empty record with the given loop, edge, vertex and bound capacities, all entries
// zero-filled and every num 0. Returns 0; 1, 2 or 3 when the loop, edge or vertex entries
// cannot be allocated (negative capacities included); the caller then releases the record with
// mesh3FreMeshData.
int mesh3AlcMeshData(int nloop, int nedge, int nvrtx, int nbound, MeshData* mesh);

// Deep copy of src into the empty record *dst, whose capacities become src's counts. Returns 0,
// or the status of mesh3AlcMeshData.
int mesh3CopyMeshData(const MeshData& src, MeshData* dst);

// Releases every table and zeroes every count; a released or zeroed record may be released
// again or allocated anew. Returns 0.
int mesh3FreMeshData(MeshData* mesh);

// The bounding box lo, hi of the mesh's live vertices; false (lo, hi left at +-1e300) for a mesh
// without one.
bool mesh3CalcBox(const MeshData& mesh, double lo[3], double hi[3]);

// The size of the part the mesh holds: the largest side of the bounding box of its live vertices
// (0 for a mesh without one).
double mesh3CalcExtent(const MeshData& mesh);

// Whether v, e or l names an entry of the vertex, edge or loop table in use (0 to num - 1).
inline bool meshVrtxIn(const MeshData& mesh, int v) {
    return v >= 0 && v < mesh.vrtx.num;
}
inline bool meshEdgeIn(const MeshData& mesh, int e) {
    return e >= 0 && e < mesh.edge.num;
}
inline bool meshLoopIn(const MeshData& mesh, int l) {
    return l >= 0 && l < mesh.loop.num;
}

// The position of vertex v (an entry of the vertex table).
inline void meshVrtxPoint(const MeshData& mesh, int v, double p[3]) {
    const MeshVrtx& x = mesh.vrtx.list[static_cast<std::size_t>(v)];
    p[0] = x.x;
    p[1] = x.y;
    p[2] = x.z;
}
