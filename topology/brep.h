#pragma once
// The mesh-level boundary representation of the segmented mesh: one face per region number, the
// closed loops of each face, the lines that separate two regions (or a region and the open
// border of the mesh) and the nodes where lines end. Every line is a chain of mesh edges from one
// node to another; every node is a mesh vertex. The topology stage builds it once per run; later
// stages attach a surface to each face and a curve to each line and read it. Every table is
// numbered from 1: entry 0 stays zero.
//
// Ownership: the model owns every table, every array of its entries and every surface and curve
// attached to them. A stage that attaches a surface (curve) hands it to the entry's `bsf`
// (`bcv`) and sets the entry's `flag` to 1; a stage that discards a line's curve resets `bcv`
// and clears `flag`. Readers take the model as `const BrepModel&`.

#include <cstdint>
#include <memory>
#include <vector>

#include "bspline/records.h"

// One table of items: `size` entries, items numbered 1 to `num`.
template <typename T>
struct BrepTable {
    int limit = 0;           // 16 * size (kept for the growth rule; no routine grows a table)
    int size = 0;            // number of allocated entries: the item count + 1
    int num = 0;             // number of items in use, 1 to num; entry 0 stays zero
    std::vector<T> entries;  // size entries
};

// Face f is region f.
struct BrepFace {
    int flag = 0;              // 0 when built; 1 once a surface is attached
    int nloop = 0;             // number of loops; 0 for a region without loops
    std::vector<int> loop;     // the face's nloop loop numbers; the first is the outer loop
    std::unique_ptr<Bsf> bsf;  // the face's surface; null when built
};

// A closed loop of one face: its lines in loop order.
struct BrepLoop {
    int face = 0;               // the face (region) the loop bounds
    int nline = 0;              // number of lines of the loop
    std::vector<int8_t> sense;  // per line: +1 when face is the line's lface, -1 its rface
    std::vector<int> line;      // the nline line numbers in loop order
};

// A line: a chain of mesh edges from its start node to its end node between two regions.
struct BrepLine {
    int flag = 0;   // 0 when built; 1 while a curve is attached
    int lface = 0;  // the region whose loop runs along the line in the line's direction
    int rface = 0;  // the neighbouring region; 0 on the open border of the mesh
    int snode = 0;  // start node number
    int enode = 0;  // end node number (equal to snode for a loop made of one line)
    int lnext = 0;  // the line that follows this one in the loop of lface
    int rnext = 0;  // the line that follows this one in the loop of rface (for a line that no
                    // loop of rface uses: the line found by turning about its start node)
    int nedge = 0;  // number of mesh edges of the line
    std::vector<int> edge;     // the nedge mesh edge numbers from the start node to the end node
    std::unique_ptr<Bcv> bcv;  // the line's curve; null when built
};

// A node: a mesh vertex where lines end.
struct BrepNode {
    int flag = 0;                // 1 for every node of a built model
    int line = 0;                // the highest-numbered line ending here, else the highest starting
    double x = 0, y = 0, z = 0;  // the position of the node's mesh vertex
    int vrtx = 0;                // the mesh vertex number
};

// The mesh-level model: four tables and three counts.
struct BrepModel {
    BrepTable<BrepFace> faces;  // one entry per region number 1 to nregion
    BrepTable<BrepLoop> loops;  // the closed loops of all faces
    BrepTable<BrepLine> lines;  // the lines
    BrepTable<BrepNode> nodes;  // the nodes
    int numblin = 0;            // boundary lines: the sum over all loops of their line counts
    int numbvrtx = 0;           // numblin + numbedg: mesh vertices over all boundary lines
    int numbedg = 0;            // mesh edges over all boundary lines
};

// Allocates the four tables of a model (trace number 21010) with nface, nloop, nline and nnode
// entries (each one more than the number of items): limit = 16 * count, size = count, num = 0,
// every entry zeroed; the three counts 0. Whatever the model held before is released first.
// Returns 0, or 1, 2, 3 or 4 when the face, loop, line or node table cannot be allocated (a
// count below 1 or memory exhausted); the tables allocated before the failing one stay with the
// model, the failing one and those after it stay empty (all counts 0), so the owner releases the
// model with topoFreBrepModel as after any build.
int topoAlcBrepModel(int nface, int nloop, int nline, int nnode, BrepModel* model);

// Releases a model (no trace frame): the edge lists of lines 1 to lines.num, the curve of every
// such line whose flag is set (cagdFreBcv, then the record), the sense and line lists of loops
// 1 to loops.num, the loop list and the surface (cagdFreBsf, then the record) of every face 1 to
// faces.num whose flag is set, then the four tables; every limit, size, num and count becomes 0.
// Flagged curves and surfaces are freed whatever the line's edge count or the face's loop count.
// A curve or surface on an entry whose flag is 0 is not passed through cagdFreBcv/cagdFreBsf; it
// is reclaimed with its table (the model owns it, so it is never left behind).
// Releasing twice, or releasing a zeroed or partly allocated model, is harmless. Returns 0.
int topoFreBrepModel(BrepModel* model);
