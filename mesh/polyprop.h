#pragma once
// Per-polygon basic properties of a mesh: edge-length statistics of the whole mesh, and the area,
// centroid and unit normal of every loop. Every array holds one entry per loop of the mesh, entry
// 0 (the exterior loop) included, and is indexed by loop number; the owner sizes them for the
// mesh's loop count. Areas, centroids and normals are single precision. Distances are in model
// units.
//
// The routines below walk each loop from its edge for at most 16 edges (a corner outside the
// vertex table breaks the walk). Edge marks are one byte per edge of the mesh (nonzero = marked);
// a null mark array marks nothing.

#include <array>
#include <vector>

#include "mesh/mesh.h"
#include "runtime/params.h"

struct PolygonProp {
    double minedge;                            // length of the shortest edge in use
    double maxedge;                            // length of the longest edge in use
    double aveedge;                            // mean length of the edges in use
    double avearea;                            // mean area of the polygon loops in use
    int areaflg;                               // 1 once area is filled, else 0
    std::vector<float> area;                   // area of each loop
    int centerflg;                             // 1 once center is filled, else 0
    std::vector<std::array<float, 3>> center;  // centroid of each loop's corner vertices
    int normalflg;                             // 1 once normal is filled, else 0
    std::vector<std::array<float, 3>> normal;  // unit normal of each loop (possibly smoothed)
    int loopdataflg;                           // 0; reserved
    std::vector<int> loopdata;                 // one 32-bit value per loop; reserved
    int simplflg;  // 1 when more than 1 % of the polygon loops in use are larger than four times
                   // avearea, else 0
};

// Fills *prop for mesh: the edge statistics (polyCalcEdgeLength), the area, centroid and normal of
// every loop (poly2CalcLoopNormArea) with their flags, avearea (mean area of the loops 1 and up in
// use; 0 without such loops) and simplflg. area, center and normal are enlarged to the loop count
// when the caller made them smaller; loopdata is left alone. With nsmooth nonzero the normals are
// then smoothed by smooth->init_smoothing: 1 averages them over three rings of loops not crossing
// marked edges (poly2SmoothLoopProp); 2 to 5 set smooth->frad = neigh * 0.5 * aveedge and
// smooth->grad = 0.5 * aveedge, filter the vertex positions and refit the loop normals
// (polySmoothNormVec), each new normal turned to the side of the unsmoothed one, and with
// smooth->outflg nonzero write "smoothed.stl" in the run's output folder (poly2WriteSmoothStlFile).
// Trace 26107: logs "basprop.minedge=", "basprop.maxedge=", "basprop.aveedge=",
// "basprop.simplflg=" and, for methods 2 to 5, "spara.frad=" and "spara.grad=". Returns 0; 1, 2
// or 3 when a loop walk fails (avearea and simplflg then unset); the status of poly2SmoothLoopProp,
// polySmoothNormVec or poly2WriteSmoothStlFile.
int srfit2CalcPolygonProp(const MeshData& mesh, const unsigned char* emarks, int nsmooth,
                          SmoothParam* smooth, PolygonProp* prop);

// Shortest, longest and mean length of the edges in use (as mesh3CalcEdgeLength: lengths with a
// square not above 1e-100 count 0; without live edges min 1e100, max -1e100, mean 0). Returns 0.
int polyCalcEdgeLength(const MeshData& mesh, double* min, double* max, double* mean);

// Area, centroid and unit normal of every loop, into arrays of one entry per loop. With c the mean
// of the corners and N the sum over the corners k of (v(k-1) - c) × (v(k) - c) (v(-1) the last),
// area = |N| / 2 and normal = N / |N| (zero when |N|² is below 1e-100). Entry 0 and the loops not
// in use get area 0, the zero normal and the zero centroid. Returns 0; 1, 2 or 3 when the walk of
// a loop in use fails (its status; the loops before it are filled).
int poly2CalcLoopNormArea(const MeshData& mesh, float* area, std::array<float, 3>* center,
                          std::array<float, 3>* normal);

// The smoothed normal of every loop in use (loop 0 included) into out: the sum of area(j) *
// normal(j) over the loops j within three rings of it (polyGetLoopRing, not crossing marked
// edges, the loop itself included), normalised; the zero vector when that sum is below 1e-100 in
// squared length or the ring query comes back empty. A loop whose ring query reports status 1 gets
// no entry. Arrays of one entry per loop. Returns the status of the last ring query (0, or 1).
int poly2SmoothLoopProp(const MeshData& mesh, const unsigned char* emarks, const float* area,
                        const std::array<float, 3>* normal, std::array<float, 3>* out);

// The loops within nring rings of loop `loop`: list[0] = loop, then ring by ring the loops on the
// far side of the unmarked edges of the loops of the ring before, each once, loop 0 never. A ring
// that adds nothing ends the growth. list has room for maxcount entries. Returns 0 with *count
// the number listed (0 for loop 0; 1 for nring <= 0); 0 with *count 0 when a loop walk fails; 1
// when the list is full (count 0).
int polyGetLoopRing(const MeshData& mesh, int loop, const unsigned char* emarks, int nring,
                    int maxcount, int* count, int* list);

// Scratch of polyGetLoopRingStamped for one mesh and one set of edge marks: one stamp per loop,
// so that the "already listed" test of a query costs one look-up instead of a scan of the list,
// and per loop the loops across its unmarked edges as its walk gives them (loop 0 left out), so
// that a query reads them in place of walking the loops of its rings again.
struct LoopRingScratch {
    std::vector<int> stamp;             // per loop: the id of the last query that listed it
    int id = 0;                         // id of the current query
    std::vector<unsigned char> walked;  // per loop: 1 when its walk succeeds
    std::vector<size_t> start;          // per loop l: its neighbours are nbrs[start[l]..start[l+1])
    std::vector<int> nbrs;
};

// Sets up *scratch for the loops of mesh and the edge marks emarks (null: none marked).
void polyInitLoopRingScratch(const MeshData& mesh, const unsigned char* emarks,
                             LoopRingScratch* scratch);

// Releases the tables of *scratch.
void polyFreLoopRingScratch(LoopRingScratch* scratch);

// polyGetLoopRing with the tables of *scratch (set up by polyInitLoopRingScratch for this mesh
// and these emarks; loops outside its tables are walked and looked up in the list as
// polyGetLoopRing does). Same lists, counts and statuses; a null scratch is polyGetLoopRing.
int polyGetLoopRingStamped(const MeshData& mesh, int loop, const unsigned char* emarks, int nring,
                           int maxcount, int* count, int* list, LoopRingScratch* scratch);
