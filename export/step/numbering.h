#pragma once
// Entity numbers of a STEP file. Before a class writer opens its file it gives every entity it
// will write its number, here; the entity writers only look numbers up. Numbers are consecutive
// from 11 (1 to 10 are never used). All routines open trace number 30152.
//
// Class 2 writes every trimmed surface that the run flags as a face of its own. A surface is
// left out when it is empty (no outer loop, no outer curve, or a zero degree, segment or
// control-point count: skipped silently, as the IGES export skips it) or when it cannot be
// written (arrays shorter than their counts, non-finite values: refused with a trace error line
// and counted). An inner loop without curves is left out with a trace line. A loop carries
// parameter-space curves when it has as many as it has model-space curves and each can be
// written; a loop whose parameter-space curves do not meet that is written without them (trace
// line).
//
// Classes 4 and 6 write the bound model: each model line one edge, each model node one vertex.
// A surface is written when the model flags it and its outer list has curves (else left out
// with a trace line); an inner list without curves is left out with a trace line. Items are
// taken in model order: surfaces, lines and nodes in increasing number, loops and loop curves
// (bounds) in the order surface, outer loop, inner loops, curve. Tables of bounds are indexed by
// the bound number that the loop list holds.

#include <vector>

#include "brep/model.h"
#include "brep/shell.h"
#include "bspline/records.h"

// The numbers of the fixed frame entities; 0 where unused.
struct StepFrameNum {
    int relationship = 0;  // SHAPE_REPRESENTATION_RELATIONSHIP (classes 4 and 6)
    int shaperep = 0;      // SHAPE_REPRESENTATION
    int brepshaperep = 0;  // ADVANCED_BREP_SHAPE_REPRESENTATION (class 6)
    int surfshaperep = 0;  // MANIFOLD_SURFACE_SHAPE_REPRESENTATION (class 4)
    int presentation = 0;  // MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION
    int shapedef = 0;      // SHAPE_DEFINITION_REPRESENTATION
    int productdef = 0;    // PRODUCT_DEFINITION
    int context = 0;       // the three-dimensional representation context
};

// The nine presentation entities of one face or shell, in writing order: colour, fill-area
// colour, fill-area style, style fill area, side style, style usage, style assignment, styled
// item, layer assignment.
struct StepViewNum {
    int item[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The numbers of one class-2 loop curve. A loop without parameter-space curves fills the first
// six.
struct StepCurveNum {
    int orientededge = 0;  // ORIENTED_EDGE
    int edgecurve = 0;     // EDGE_CURVE
    int vertex = 0;        // VERTEX_POINT
    int vertexpoint = 0;   // the vertex's CARTESIAN_POINT
    int curve3d = 0;       // model-space B-spline curve
    int point3d = 0;       // its first control point (the others follow)
    int surfacecurve = 0;  // SURFACE_CURVE
    int pcurve = 0;        // PCURVE
    int defrep = 0;        // DEFINITIONAL_REPRESENTATION
    int curve2d = 0;       // parameter-space B-spline curve
    int point2d = 0;       // its first control point (the others follow)
};

// One class-2 loop: its edge loop, one record per curve, its own two-dimensional context (0
// without parameter-space curves).
struct StepLoopNum {
    int edgeloop = 0;
    std::vector<StepCurveNum> curves;
    int context2d = 0;
};

// One class-2 face; model is 0 for a surface that is not written.
struct StepFaceNum {
    int model = 0;                 // SHELL_BASED_SURFACE_MODEL
    int shell = 0;                 // OPEN_SHELL
    int face = 0;                  // ADVANCED_FACE
    int outerbound = 0;            // FACE_OUTER_BOUND
    int outerloop = 0;             // loop-table index of the outer loop
    int ninner = 0;                // inner loops written
    std::vector<int> innerbound;   // FACE_BOUND of each written inner loop
    std::vector<int> innerloop;    // loop-table index of each written inner loop
    std::vector<int> innersource;  // index of each written inner loop in the trimmed surface
    std::vector<bool> loopuv;      // per written loop (outer first): with parameter-space curves
    int surface = 0;               // B_SPLINE_SURFACE_WITH_KNOTS; its points follow it
};

// The tables of class 2.
struct ExternalFaceNum {
    int numloop = 0;                // loops numbered
    int refused = 0;                // flagged surfaces refused (cannot be written)
    std::vector<StepFaceNum> face;  // numsurf + 1
    std::vector<StepLoopNum> loop;  // loop table, entry 0 unused
    std::vector<StepViewNum> view;  // numsurf + 1
};

// A point block: the entity (VERTEX_POINT, curve or surface), its control-point count (1 for a
// vertex) and the number of its first CARTESIAN_POINT; the points follow one another.
struct StepPointBlock {
    int entity = 0;
    int count = 0;
    int first = 0;
};

// One loop list of the bound model in writing order: surface, inner-list index (-1 for the
// outer list) and its loop-table index.
struct StepModelLoop {
    int surf = 0;
    int inner = -1;
    int index = 0;
};

// One class 4 or 6 face.
struct StepShellFaceNum {
    int face = 0;                 // ADVANCED_FACE; 0 for a surface that is not written
    int outerbound = 0;           // FACE_OUTER_BOUND
    int ninner = 0;               // inner loops written
    std::vector<int> innerbound;  // FACE_BOUND of each written inner list
};

// The tables of classes 4 and 6.
struct ExternalShellNum {
    int numshell = 0;                        // shells numbered
    int numface = 0;                         // faces numbered
    int numloop = 0;                         // loops numbered
    int numbound = 0;                        // bounds numbered
    bool uv = false;                         // written with parameter-space curves
    std::vector<int> model;                  // numshell + 1: surface model or solid
    std::vector<int> shell;                  // numshell + 1: OPEN_SHELL or CLOSED_SHELL
    std::vector<int> shellfaces;             // numshell + 1: faces written in the shell
    std::vector<StepViewNum> view;           // numshell + 1
    std::vector<StepShellFaceNum> face;      // numsurf + 1
    std::vector<StepModelLoop> loops;        // written loops in model order
    std::vector<int> edgeloop;               // numloop + 1, by loop-table index
    std::vector<int> orientededge;           // numbound + 1, by bound number
    std::vector<int> pcurve;                 // numbound + 1 (parameter-space curves only)
    std::vector<int> defrep;                 // numbound + 1 (parameter-space curves only)
    std::vector<StepPointBlock> boundcurve;  // numbound + 1 (parameter-space curves only)
    std::vector<unsigned char> lineout;      // numline + 1: 1 for a line written as an edge
    std::vector<int> edgecurve;              // numline + 1
    std::vector<int> surfacecurve;           // numline + 1 (parameter-space curves only)
    std::vector<StepPointBlock> linecurve;   // numline + 1
    std::vector<StepPointBlock> vertex;      // numnode + 1
    std::vector<StepPointBlock> surface;     // numsurf + 1
    int context2d = 0;                       // the shared two-dimensional context
};

// The loop list of a model loop: the outer list of its surface or one of its inner lists.
struct StepListView {
    int count = 0;
    const std::vector<int>* sign = nullptr;
    const std::vector<int>* line = nullptr;
    const std::vector<int>* bound = nullptr;
};
StepListView exportModelLoopList(const ModelData& model, const StepModelLoop& loop);

// --- Class 2 ---

// Sizes the class-2 tables for the flagged surfaces (logs "numbound=" and "numblop="): the face
// and presentation tables with numsurf + 1 entries, the loop table with room for every loop of
// the flagged surfaces plus one; all zeroed. surfflags and tbsf hold numsurf + 1 entries.
// Returns 0; 5 when numsurf is negative or an input array is shorter than numsurf + 1; 2 when
// memory runs out.
int exportAlcExternalFaceNum(int numsurf, const std::vector<unsigned char>& surfflags,
                             const std::vector<TrimSurface>& tbsf, ExternalFaceNum* num);

// Numbers the class-2 file from *next (11): the representation and its eight frame entities,
// then per written surface its model, shell, face, bounds, loops with their curves, and surface
// with its points; then the presentation (nine per face); then the control block, whose numbers
// go into *frame. *next comes out as the number after the control block. Refused surfaces are
// counted in num->refused. Returns 0; 2 when memory runs out.
int exportSetExternalFaceNum(int numsurf, const std::vector<unsigned char>& surfflags,
                             const std::vector<TrimSurface>& tbsf, ExternalFaceNum* num,
                             StepFrameNum* frame, int* next);

// Numbers the curves of one loop with its parameter-space curves, from *next: oriented edges,
// vertices, vertex points, edges, surface curves, model-space curves with their points,
// pcurves, definitional representations, parameter-space curves with their points, the loop's
// two-dimensional context. The loop entry's curve records must be sized to the loop's n3d.
// Returns 0.
int exportSetExternalFaceFullShapeNum(const Blop& loop, StepLoopNum* entry, int* next);

// Releases the class-2 tables. Returns 0.
int exportFreExternalFaceNum(ExternalFaceNum* num);

// --- Classes 4 and 6 ---

// Sizes the class 4/6 tables from the model's counts and the shells' count, all zeroed.
// Returns 0; 5 when a count is negative; 2 when memory runs out.
int exportAlcExternalShellNum(const ModelData& model, const ShellData& shells,
                              ExternalShellNum* num);

// Numbers the frame and the shells: relationship 11, shaperep 12, the eight frame entities 13 to
// 20, surfshaperep (class 4) or brepshaperep (class 6) 21; from 22 every shell's model, then
// every shell's shell. *next comes out as 22 + 2 numshell. Returns 0.
int exportSetExternalShellNum4(const ShellData& shells, ExternalShellNum* num, StepFrameNum* frame,
                               int* next);
int exportSetExternalShellNum6(const ShellData& shells, ExternalShellNum* num, StepFrameNum* frame,
                               int* next);

// Numbers the model from *next without parameter-space curves: faces, bounds, edge loops,
// oriented edges, vertices, edges, model-space curves, surfaces, then the points of the
// vertices, the curves and the surfaces. Returns 0; 3 when the written loops outnumber
// model.numloop; 4 when their curves outnumber model.numbound; 5 when the model does not fit
// its loop lists (a list shorter than its count, a curve whose line is not a flagged line of
// the model or whose bound lies outside 1..numbound or is used twice, a written line whose
// nodes are not flagged nodes of the model, a surface's shell outside the shells); 7 when an
// item to write cannot be written (a written loop curve on a line without a curve, a flagged
// surface or line whose geometry cannot be written, a node point that is not finite).
int exportSetExternalShellShapeNum(const ModelData& model, const ShellData& shells,
                                   ExternalShellNum* num, int* next);

// The same with parameter-space curves, which add the surface curve of every line, the pcurve,
// definitional representation and parameter-space curve of every bound, one shared context and
// the parameter-space points. When a bound has no writable parameter-space curve, or a line
// used by one or two bounds names a bound that is not written, the model is numbered without
// parameter-space curves (trace line; num->uv false). Returns as above.
int exportSetExternalShellFullShapeNum(const ModelData& model, const ShellData& shells,
                                       ExternalShellNum* num, int* next);

// Numbers the presentation (one number, then nine per shell) and the control block from *next,
// into *frame. Returns 0.
int exportSetExternalShellViewNum(ExternalShellNum* num, StepFrameNum* frame, int* next);

// Releases the class 4/6 tables. Returns 0.
int exportFreExternalShellNum(ExternalShellNum* num);
