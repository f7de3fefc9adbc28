#pragma once
// The bound model: the trimmed surfaces of a run bound along their shared boundary lines into
// surfaces, lines (edges), bounds (a surface's use of a line) and nodes, with the loop lists of
// every surface; the error flags of a model check and the per-surface quality measures; their
// allocation, release and copy.
//
// Every table is numbered from 1: a table of n items has n + 1 entries and entry 0 stays empty.
// A byte flag per item marks the items in use. Surfaces are the run's trimmed surfaces (surface
// i = face i of the region topology); lines, loops and nodes take the region topology's numbers;
// bounds are numbered one per model-space loop curve. Byte arrays hold 0 or 1.

#include <vector>

#include "bspline/records.h"

// The list of one inner loop: per model-space curve of the loop, in loop order.
struct BlopList {
    int count = 0;           // number of curves in the list
    std::vector<int> sign;   // +1 when the curve runs along its line, -1 against (>= 1: along)
    std::vector<int> line;   // line of the curve
    std::vector<int> snode;  // node where the curve starts, in loop direction
    std::vector<int> bound;  // bound number of the curve
    std::vector<int> ksurf;  // surface on the other side of the line; 0 when none
};

// The loop lists of one surface: the outer loop's list in the fields below, then the lists of
// the inner loops in the order of the trimmed surface's inner loops. A surface without a list
// has count 0 and no arrays; each array holds count entries.
struct FaceBlop {
    int count = 0;  // number of curves in the outer loop's list (0: no list)
    std::vector<int> sign;
    std::vector<int> line;
    std::vector<int> snode;
    std::vector<int> bound;
    std::vector<int> ksurf;
    int ninner = 0;               // number of inner loops
    std::vector<BlopList> inner;  // ninner lists
};

// The bound model. It owns every array, surface and curve in it.
struct ModelData {
    int numsurf = 0;                      // number of surfaces
    std::vector<unsigned char> surfflag;  // numsurf + 1: 1 for a surface of the model
    std::vector<FaceBlop> faceblop;       // numsurf + 1: loop lists of each surface
    std::vector<Bsf> surface;             // numsurf + 1: base surface of each surface (a copy)
    int numloop = 0;                      // the region topology's loop count
    int numline = 0;                      // number of lines
    std::vector<unsigned char> lineflag;  // numline + 1: 1 for a line of the model
    std::vector<int> lineuse;             // numline + 1: bounds of the line: 0, 1 or 2
    std::vector<int> linebound;           // 2 (numline + 1): first two bounds of line i at 2i, 2i+1
    std::vector<int> linenode;   // 2 (numline + 1): start and end node of line i at 2i, 2i+1
    std::vector<Bcv> linecurve;  // numline + 1: model-space curve of each line
    int numbound = 0;            // number of bounds
    std::vector<unsigned char> boundflag;  // numbound + 1: 1 for a bound with a stored curve
    std::vector<int> boundsurf;            // numbound + 1: surface of each bound
    std::vector<int> boundline;            // numbound + 1: line of each bound
    std::vector<Bcv> boundcurve;           // numbound + 1: parameter-space curve of each bound
    int numnode = 0;                       // number of nodes
    std::vector<unsigned char> nodeflag;   // numnode + 1: 1 for a node with a point
    std::vector<double> nodepoint;         // 3 (numnode + 1): x, y, z of node i at 3i
};

// The error flags of a model check: 1 marks an error; entry 0 empty.
struct ModelInfo {
    std::vector<unsigned char> errsurf;   // numsurf + 1
    std::vector<unsigned char> errline;   // numline + 1
    std::vector<unsigned char> errnode;   // numnode + 1
    std::vector<unsigned char> errbound;  // numbound + 1
};

// The quality measures of the surfaces: numsurf + 1 entries each, entry 0 empty.
struct GeomInfoData {
    std::vector<double> qrate;     // quality rate of the surface
    std::vector<double> avebperr;  // mean distance of its loop curves from the surface
    std::vector<double> maxbperr;  // largest distance of its loop curves from the surface
};

// Allocates an empty bound model (trace number 30188) for the region topology's numloop loops,
// numline lines and numnode nodes and the run's numsurf trimmed surfaces: numbound is the sum,
// over the surfaces that surfflags marks, of the model-space curve counts of the outer loop
// (when present) and of every inner loop. Every table is sized and zeroed, the loop lists empty.
// surfflags and tbsf hold numsurf + 1 entries (entry 0 unused). The model is zeroed first.
// Returns 0; 1 when a count is negative or an input array is shorter than numsurf + 1; 2 when
// memory runs out (the model is left zeroed on a failure).
int srfit3AlcModelData(int numloop, int numline, int numnode, int numsurf,
                       const std::vector<unsigned char>& surfflags,
                       const std::vector<TrimSurface>& tbsf, ModelData* model);

// Allocates a model of the template's shape (trace number 30188): its four counts and numloop,
// every table at the template's size and zeroed; for each surface the template flags, a loop
// list of the template's outer count and its ninner inner lists of the template's counts, every
// array zeroed. surfflag stays 0 for the caller to set. Returns 0; 2 when memory runs out (the
// model is left zeroed).
int srfit3AlcNewModelData(const ModelData& tmpl, ModelData* model);

// Releases a model (trace number 30188): every loop list, surface, curve and table, and zeroes
// the counts. Releasing twice is harmless. Returns 0.
int srfit3FreModelData(ModelData* model);

// Releases one loop list (trace number 30189): its arrays and inner lists; counts zeroed.
void srfit3FreFaceBlop(FaceBlop* fb);

// Allocates the error flags of a check of the model (trace number 26337): numsurf + 1,
// numline + 1, numnode + 1 and numbound + 1 zeroed bytes. Returns 0; 1 when a model count is
// negative; 2 when memory runs out (the record is left empty).
int srfit3AlcModelInfo(const ModelData& model, ModelInfo* info);
// Releases the error flags (trace number 26337).
void srfit3FreModelInfo(ModelInfo* info);

// Allocates the quality measures of numsurf surfaces (trace number 26337): three arrays of
// numsurf + 1 zeroed doubles. Returns 0; 1 when numsurf is negative; 2 when memory runs out.
int srfit3AlcGeomInfoData(int numsurf, GeomInfoData* geom);
// Releases the quality measures (trace number 26337).
void srfit3FreGeomInfoData(GeomInfoData* geom);

// Copies a surface's loop lists into the five attribute arrays (sense, line, node, bound,
// partner) of its trimmed loops (trace number 30189), after the loops were rebuilt from the
// model's line curves. A rebuilt loop holds one curve per list entry whose line has a curve in
// the model (line in 1..numline, curve of non-zero degree with control points, segments and
// knots); the other entries were left out. When the loop's curve count n3d equals the number
// of such entries, exactly those entries are copied, in order; otherwise (the loop does not
// match its list) the loop gets n3d zeroed entries. The curve count n3d is never changed and
// the arrays always end with n3d entries.
// The outer list is copied when its count is not 0 and the surface has an outer loop; the inner
// lists when ninner is not 0 and equals the trimmed surface's inner-loop count, each inner
// list whose count is not 0 onto its inner loop; otherwise the inner loops keep their arrays.
// Returns 0.
int srfit3CopyFaceBlop(const FaceBlop& fb, const ModelData& model, TrimSurface* tbsf);
