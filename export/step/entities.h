#pragma once
// The entities of the DATA section of a STEP file, between the header and the control block:
// the shape representation and its placements, the surface models or solids with their shells,
// the faces with their bounds, loops, edges, vertices and curves, the B-spline surfaces with
// their control points, and the presentation (one green style per face or shell). Every entity
// number comes from the tables of export/step/numbering.h; these writers compute none and write
// only what was numbered. Every routine opens trace number 30151 and returns 0; write errors
// show on the stream (ferror), which the caller checks.
//
// Reals are written with six decimals ("%0.6f"). A curve or surface whose weights are not all
// equal is written as the rational complex entity (B_SPLINE_..._WITH_KNOTS with
// RATIONAL_B_SPLINE_...), its weights as full-precision REALs; any other is written as a plain
// B_SPLINE_CURVE_WITH_KNOTS or B_SPLINE_SURFACE_WITH_KNOTS. A list that would have no member (a
// shell without faces, a presentation without items) is not written: the entity and every
// reference to it are left out, with a trace line.

#include <cstdio>
#include <vector>

#include "brep/model.h"
#include "brep/shell.h"
#include "bspline/records.h"
#include "export/step/numbering.h"

// --- Class 2 ---

// The SHAPE_REPRESENTATION listing its two placements and every written face's model, the
// placement entities, then per written surface (log "isurf=") its model, shell, face, bounds,
// loops (with or without parameter-space curves, as numbered) and surface.
int exportWriteFaceBasedSurface(int numsurf, const std::vector<TrimSurface>& tbsf,
                                const ExternalFaceNum& num, const StepFrameNum& frame, FILE* fp);

// The entities of one loop without parameter-space curves: oriented edges, vertices, vertex
// points, edges, then curve by curve the model-space curve with its points.
int exportWriteFaceShapeData(const Blop& loop, const StepLoopNum& entry, FILE* fp);

// The same with surface curves, pcurves on the face's surface entity, definitional
// representations, parameter-space curves with their points and the loop's context.
int exportWriteFaceFullShapeData(const Blop& loop, const StepLoopNum& entry, int surface, FILE* fp);

// One B-spline surface numbered `number` with its points numbered from first (row by row, u
// index outer, v index inner), then a blank line.
int exportWriteBaseSurfaceData(const Bsf& s, int number, int first, FILE* fp);

// The presentation of the written faces.
int exportWriteFaceViewData(int numsurf, const ExternalFaceNum& num, const StepFrameNum& frame,
                            FILE* fp);

// --- Classes 4 and 6 ---

// Class 4: the representation relationship, the SHAPE_REPRESENTATION and its placements, the
// MANIFOLD_SURFACE_SHAPE_REPRESENTATION, a SHELL_BASED_SURFACE_MODEL per shell and each shell as
// an OPEN_SHELL (pattern below 1) or CLOSED_SHELL of its written faces in surface order.
int exportWriteShellBasedSurface(const ShellData& shells, const ExternalShellNum& num,
                                 const StepFrameNum& frame, FILE* fp);

// Class 6: the same with the ADVANCED_BREP_SHAPE_REPRESENTATION, a MANIFOLD_SOLID_BREP per
// shell and every shell a CLOSED_SHELL.
int exportWriteSolidBasedSurface(const ShellData& shells, const ExternalShellNum& num,
                                 const StepFrameNum& frame, FILE* fp);

// The model's faces, bounds, edge loops, oriented edges (".T." when the curve's sign is 1 or
// more), vertices, edges, curves and surfaces, then all points. The Full form also writes the
// surface curves (one pcurve for a line used once, two for a line used twice), pcurves,
// definitional representations, parameter-space curves and the shared context; it is used
// when num.uv is set. A parameter-space curve is written in the direction of its line's curve:
// the curve of a bound running against its line is written turned round.
int exportWriteShellShapeData(const ModelData& model, const ExternalShellNum& num, FILE* fp);
int exportWriteShellFullShapeData(const ModelData& model, const ExternalShellNum& num, FILE* fp);

// The presentation of the written shells.
int exportWriteShellViewData(const ExternalShellNum& num, const StepFrameNum& frame, FILE* fp);
