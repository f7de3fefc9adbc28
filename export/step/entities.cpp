/*
 * Writes the entity instances of a STEP file's data section as ISO 10303-21 text into an open
 * FILE. Entity numbers are taken or derived from the numbering records passed in; this code prints
 * them with the geometry, so references hold only as far as that numbering reserves the numbers
 * used here, such as the eight after a shape representation. The class-2 route writes each trimmed
 * surface as its own shell-based model with its own edges. The class-4 and class-6 routes write
 * one shared ModelData topology (faces, bounds, loops, oriented edges, vertices, edges, then
 * geometry) under shell-based or solid B-rep models. Each route writes its frame first, and the
 * view functions add green-styled presentation for the written models.
 */
#include "export/step/entities.h"

#include <cstddef>
#include <string>

#include "export/step/checks.h"
#include "numerics/index.h"
#include "runtime/trace.h"

// Trace identifier passed to every TraceFrame of this file.
static constexpr int kTraceWrite = 30151;
// Significant digits of a weight.
static constexpr int kWeightDigits = 15;

// --- Lists: "(" before the first member, "," before each further one. ---

static void listSep(FILE* fp, std::size_t k) {
    // Only opens and separates; callers write the closing ")" themselves.
    std::fputc(k == 0 ? '(' : ',', fp);
}

static void writeIntList(FILE* fp, const std::vector<int>& v, int n) {
    for (int k = 0; k < n; k++) {
        listSep(fp, at(k));
        std::fprintf(fp, "%d", v[at(k)]);
    }
}

static void writeRealList(FILE* fp, const std::vector<double>& v, int n) {
    for (int k = 0; k < n; k++) {
        listSep(fp, at(k));
        // Reals here use six fixed decimals, while weights go through stepRealText with 15
        // significant digits.
        std::fprintf(fp, "%0.6f", v[at(k)]);
    }
}

// A list of n consecutive entity numbers from first.
static void writeRunList(FILE* fp, int first, int n) {
    // Example: first 10, n 3 writes "(#10,#11,#12", leaving the list open.
    for (int k = 0; k < n; k++) {
        listSep(fp, at(k));
        std::fprintf(fp, "#%d", first + k);
    }
}

// --- Curves, surfaces and points ---

// The curve's parameter data after its control points: "),.UNSPECIFIED.,.F.,.F.," closes the
// point list in the plain form; the rational form writes its pieces separately.
static void writeCurveKnots(FILE* fp, const Bcv& c) {
    // Attribute order of B_SPLINE_CURVE_WITH_KNOTS: multiplicities, knots, then the knot type,
    // which the caller ends with ");" or ")".
    writeIntList(fp, c.mlt, c.nsgm + 1);
    std::fputs("),", fp);
    writeRealList(fp, c.brk, c.nsgm + 1);
    std::fputs("),.UNSPECIFIED.", fp);
}

// One B-spline curve numbered `number` whose ncp points are numbered from first.
static void writeCurveEntity(FILE* fp, int number, const Bcv& c, int first) {
    // Weights that are absent or all equal give the plain instance: name, degree, control points,
    // curve form, closed and self-intersecting flags (.F.), then the knot data.
    if (!stepCurveRational(c)) {
        std::fprintf(fp, "#%d=B_SPLINE_CURVE_WITH_KNOTS('',", number);
        std::fprintf(fp, "%d,", c.m);
        writeRunList(fp, first, c.ncp);
        std::fputs("),.UNSPECIFIED.,.F.,.F.,", fp);
        writeCurveKnots(fp, c);
        std::fputs(");\n", fp);
        return;
    }
    // The rational case is a complex instance whose partial entities appear in alphabetical order,
    // as ISO 10303-21 requires; the name '' moves to REPRESENTATION_ITEM and the weights, one per
    // point in point order, go into RATIONAL_B_SPLINE_CURVE.
    std::fprintf(fp, "#%d=(\nBOUNDED_CURVE()\nB_SPLINE_CURVE(%d,", number, c.m);
    writeRunList(fp, first, c.ncp);
    std::fputs("),.UNSPECIFIED.,.F.,.F.)\nB_SPLINE_CURVE_WITH_KNOTS(", fp);
    writeCurveKnots(fp, c);
    std::fputs(")\nCURVE()\nGEOMETRIC_REPRESENTATION_ITEM()\nRATIONAL_B_SPLINE_CURVE(", fp);
    for (int k = 0; k < c.ncp; k++) {
        listSep(fp, at(k));
        std::fputs(stepRealText(c.wgt[at(k)], kWeightDigits).c_str(), fp);
    }
    std::fputs("))\nREPRESENTATION_ITEM('')\n);\n", fp);
}

// Model-space points: point k of the n in cp is numbered first + k.
static void writePoints3(FILE* fp, int first, const std::vector<double>& cp, int n) {
    for (int k = 0; k < n; k++) {
        // Point k's coordinates are cp entries 3k to 3k+2.
        const std::size_t p = 3 * at(k);
        std::fprintf(fp, "#%d=CARTESIAN_POINT('',", first + k);
        std::fprintf(fp, "(%0.6f,%0.6f,%0.6f)", cp[p], cp[p + 1], cp[p + 2]);
        std::fputs(");\n", fp);
    }
}

// Parameter-space points (u, v of each (u, v, 0) control point).
static void writePoints2(FILE* fp, int first, const std::vector<double>& cp, int n) {
    for (int k = 0; k < n; k++) {
        // The third stored coordinate is not written, as these points belong to a two-dimensional
        // context.
        const std::size_t p = 3 * at(k);
        std::fprintf(fp, "#%d=CARTESIAN_POINT('',", first + k);
        std::fprintf(fp, "(%0.6f,%0.6f)", cp[p], cp[p + 1]);
        std::fputs(");\n", fp);
    }
}

// The control-point rows of a surface: row i (u index) lists the points (i, j), j over v,
// numbered first + i ncpv + j.
static void writeSurfaceNet(FILE* fp, const Bsf& s, int first) {
    // Example ncpu 2, ncpv 3, first 20: "((#20,#21,#22),(#23,#24,#25))"; the outer "(" comes from
    // listSep for row 0, each row's from writeRunList.
    for (int i = 0; i < s.ncpu; i++) {
        listSep(fp, at(i));
        writeRunList(fp, first + i * s.ncpv, s.ncpv);
        std::fputc(')', fp);
    }
    std::fputc(')', fp);
}

// The surface's knot data: multiplicities and breakpoints of both directions.
static void writeSurfaceKnots(FILE* fp, const Bsf& s) {
    // Order required by B_SPLINE_SURFACE_WITH_KNOTS: u then v multiplicities, u then v knots.
    writeIntList(fp, s.mltu, s.nsgmu + 1);
    std::fputs("),", fp);
    writeIntList(fp, s.mltv, s.nsgmv + 1);
    std::fputs("),", fp);
    writeRealList(fp, s.brku, s.nsgmu + 1);
    std::fputs("),", fp);
    writeRealList(fp, s.brkv, s.nsgmv + 1);
    std::fputs("),.UNSPECIFIED.", fp);
}

// One B-spline surface numbered `number` whose points are numbered from first.
static void writeSurfaceEntity(FILE* fp, int number, const Bsf& s, int first) {
    if (!stepSurfaceRational(s)) {
        std::fprintf(fp, "#%d=B_SPLINE_SURFACE_WITH_KNOTS('',", number);
        // Degrees in u and v, then the net, surface form and three .F. flags (u closed, v closed,
        // self-intersecting).
        std::fprintf(fp, "%d,%d,", s.mu, s.mv);
        writeSurfaceNet(fp, s, first);
        std::fputs(",.UNSPECIFIED.,.F.,.F.,.F.,", fp);
        writeSurfaceKnots(fp, s);
        std::fputs(");\n", fp);
        return;
    }
    std::fprintf(fp, "#%d=(\nBOUNDED_SURFACE()\nB_SPLINE_SURFACE(%d,%d,", number, s.mu, s.mv);
    writeSurfaceNet(fp, s, first);
    std::fputs(",.UNSPECIFIED.,.F.,.F.,.F.)\nB_SPLINE_SURFACE_WITH_KNOTS(", fp);
    writeSurfaceKnots(fp, s);
    std::fputs(")\nGEOMETRIC_REPRESENTATION_ITEM()\nRATIONAL_B_SPLINE_SURFACE(", fp);
    // Weights follow the net's layout, row i over j, read from wgt entry i + j ncpu, the same
    // storage order as the control points.
    for (int i = 0; i < s.ncpu; i++) {
        listSep(fp, at(i));
        for (int j = 0; j < s.ncpv; j++) {
            listSep(fp, at(j));
            std::fputs(stepRealText(s.wgt[at(i + j * s.ncpu)], kWeightDigits).c_str(), fp);
        }
        std::fputc(')', fp);
    }
    std::fputs("))\nREPRESENTATION_ITEM('')\nSURFACE()\n);\n", fp);
}

// The points of a surface, row by row: point (i, j) numbered first + i ncpv + j holds cp entry
// i + j ncpu.
static void writeSurfacePoints(FILE* fp, const Bsf& s, int first) {
    // Example ncpu 2, ncpv 3: point (1, 0) reads cp entry 1 and gets number first + 3.
    for (int i = 0; i < s.ncpu; i++) {
        for (int j = 0; j < s.ncpv; j++) {
            const std::size_t p = 3 * at(i + j * s.ncpu);
            std::fprintf(fp, "#%d=CARTESIAN_POINT('',", first + i * s.ncpv + j);
            std::fprintf(fp, "(%0.6f,%0.6f,%0.6f)", s.cp[p], s.cp[p + 1], s.cp[p + 2]);
            std::fputs(");\n", fp);
        }
    }
}

// The curve turned round over the same parameter range: points and weights in the opposite
// order, breakpoints mirrored (b becomes first + last - b), multiplicities reversed.
static Bcv turnedCurve(const Bcv& c) {
    // Copying c first keeps every array at its original size, so the element writes below stay in
    // range and untouched fields keep their values.
    Bcv r = c;
    const std::size_t ncp = at(c.ncp);
    const std::size_t nbrk = at(c.nsgm) + 1;
    // Example brk {0, 0.25, 1}: sum 1 mirrors it to {0, 0.75, 1}; multiplicities {4, 1, 4} are
    // simply reversed.
    const double sum = c.brk[0] + c.brk[nbrk - 1];
    for (std::size_t k = 0; k < ncp; k++) {
        for (std::size_t d = 0; d < 3; d++) r.cp[3 * k + d] = c.cp[3 * (ncp - 1 - k) + d];
        // Weights are reversed only when the curve has them.
        if (c.nwgt != 0) r.wgt[k] = c.wgt[ncp - 1 - k];
    }
    for (std::size_t k = 0; k < nbrk; k++) {
        r.brk[k] = sum - c.brk[nbrk - 1 - k];
        r.mlt[k] = c.mlt[nbrk - 1 - k];
    }
    // The ends are copied back from c because sum minus an end breakpoint may differ from the
    // other end in floating point; this keeps the parameter range identical.
    r.brk[0] = c.brk[0];
    r.brk[nbrk - 1] = c.brk[nbrk - 1];
    return r;
}

// --- Shared frame pieces ---

// The two placements of the shape representation s and their directions and origins, then a
// blank line.
static void writePlacements(FILE* fp, int s) {
    // Placements s+1 and s+2 use location points s+7 and s+8, axes s+3 and s+5 (z) and reference
    // directions s+4 and s+6 (x); these eight numbers after s belong to the frame.
    std::fprintf(fp, "#%d=AXIS2_PLACEMENT_3D('',#%d,#%d,#%d);\n", s + 1, s + 7, s + 3, s + 4);
    std::fprintf(fp, "#%d=AXIS2_PLACEMENT_3D('',#%d,#%d,#%d);\n", s + 2, s + 8, s + 5, s + 6);
    std::fprintf(fp, "#%d=DIRECTION('',(0.,0.,1.));\n", s + 3);
    std::fprintf(fp, "#%d=DIRECTION('',(1.,0.,0.));\n", s + 4);
    std::fprintf(fp, "#%d=DIRECTION('',(0.,0.,1.));\n", s + 5);
    std::fprintf(fp, "#%d=DIRECTION('',(1.,0.,0.));\n", s + 6);
    std::fprintf(fp, "#%d=CARTESIAN_POINT('',(0.,0.,0.));\n", s + 7);
    std::fprintf(fp, "#%d=CARTESIAN_POINT('',(0.,0.,0.));\n", s + 8);
    std::fputs("\n", fp);
    std::fflush(fp);
}

// The nine presentation lines of one item x.
static void writeStyle(FILE* fp, const StepViewNum& v, int x) {
    // item holds nine entity numbers: 0 to 6 build a green (RGB 0, 1, 0) fill style for both
    // surface sides, 7 is the styled item applying it to x, 8 the layer assignment of x.
    const int* n = v.item;
    std::fprintf(fp, "#%d=COLOUR_RGB('',0.,1.,0.);\n", n[0]);
    std::fprintf(fp, "#%d=FILL_AREA_STYLE_COLOUR('',#%d);\n", n[1], n[0]);
    std::fprintf(fp, "#%d=FILL_AREA_STYLE('',(#%d));\n", n[2], n[1]);
    std::fprintf(fp, "#%d=SURFACE_STYLE_FILL_AREA(#%d);\n", n[3], n[2]);
    std::fprintf(fp, "#%d=SURFACE_SIDE_STYLE('',(#%d));\n", n[4], n[3]);
    std::fprintf(fp, "#%d=SURFACE_STYLE_USAGE(.BOTH.,#%d);\n", n[5], n[4]);
    std::fprintf(fp, "#%d=PRESENTATION_STYLE_ASSIGNMENT((#%d));\n", n[6], n[5]);
    std::fprintf(fp, "#%d=STYLED_ITEM('',(#%d),#%d);\n", n[7], n[6], x);
    std::fprintf(fp, "#%d=PRESENTATION_LAYER_ASSIGNMENT('','',(#%d));\n", n[8], x);
}

// The presentation of the given items (view numbers and item entities), or a trace line when
// there is none.
static void writePresentation(FILE* fp, const StepFrameNum& frame,
                              const std::vector<const StepViewNum*>& views,
                              const std::vector<int>& items) {
    // With no views nothing is written, not even the presentation representation.
    if (views.empty()) {
        traceText("presentation=", "no_items_skipped");
        return;
    }
    std::fprintf(fp, "#%d=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',",
                 frame.presentation);
    // Each view contributes its styled item (item[7]); views and items are parallel, so items[k]
    // is the entity styled by views[k].
    for (std::size_t k = 0; k < views.size(); k++) {
        listSep(fp, k);
        std::fprintf(fp, "#%d", views[k]->item[7]);
    }
    std::fprintf(fp, "),#%d);\n", frame.context);
    for (std::size_t k = 0; k < views.size(); k++) writeStyle(fp, *views[k], items[k]);
    std::fputs("\n", fp);
    std::fflush(fp);
}

// --- Class 2 ---

// The oriented edges, vertices, vertex points and edges of a class-2 loop; the edges' geometry
// is the model-space curve, or the surface curve with parameter-space curves.
static void writeFaceEdges(FILE* fp, const Blop& loop, const StepLoopNum& e, bool uv) {
    const std::size_t n = e.curves.size();
    // Every oriented edge uses its edge in the same sense (.T.), so the loop runs in curve order.
    for (const StepCurveNum& c : e.curves) {
        std::fprintf(fp, "#%d=ORIENTED_EDGE('',*,*,#%d,.T.);\n", c.orientededge, c.edgecurve);
    }
    for (const StepCurveNum& c : e.curves) {
        std::fprintf(fp, "#%d=VERTEX_POINT('',#%d);\n", c.vertex, c.vertexpoint);
    }
    // Curve k's vertex is the first control point of its model-space curve from tbcv, not of a uv
    // curve.
    for (std::size_t k = 0; k < n; k++) {
        const std::vector<double>& cp = loop.tbcv[k].bcv.cp;
        std::fprintf(fp, "#%d=CARTESIAN_POINT('',", e.curves[k].vertexpoint);
        std::fprintf(fp, "(%0.6f,%0.6f,%0.6f));\n", cp[0], cp[1], cp[2]);
    }
    // Edge k runs from its own vertex to the next curve's; the modulo closes the loop, so with 3
    // curves edge 2 ends at curve 0's vertex.
    for (std::size_t k = 0; k < n; k++) {
        const StepCurveNum& c = e.curves[k];
        const StepCurveNum& after = e.curves[(k + 1) % n];
        std::fprintf(fp, "#%d=EDGE_CURVE('',#%d,#%d,#%d,.T.);\n", c.edgecurve, c.vertex,
                     after.vertex, uv ? c.surfacecurve : c.curve3d);
    }
}

// Curve by curve the model-space curves of a class-2 loop with their points.
static void writeFaceCurves(FILE* fp, const Blop& loop, const StepLoopNum& e) {
    for (std::size_t k = 0; k < e.curves.size(); k++) {
        const Bcv& c = loop.tbcv[k].bcv;
        // The points are numbered from point3d, the same run the curve entity lists.
        writeCurveEntity(fp, e.curves[k].curve3d, c, e.curves[k].point3d);
        writePoints3(fp, e.curves[k].point3d, c.cp, c.ncp);
    }
}

int exportWriteFaceShapeData(const Blop& loop, const StepLoopNum& entry, FILE* fp) {
    TraceFrame frame(kTraceWrite, "exportWriteFaceShapeData");
    writeFaceEdges(fp, loop, entry, false);
    writeFaceCurves(fp, loop, entry);
    return 0;
}

int exportWriteFaceFullShapeData(const Blop& loop, const StepLoopNum& entry, int surface,
                                 FILE* fp) {
    TraceFrame frame(kTraceWrite, "exportWriteFaceFullShapeData");
    // Each edge's geometry here is a SURFACE_CURVE joining the model-space curve to one pcurve,
    // with .PCURVE_S1. naming that pcurve as the preferred representation.
    writeFaceEdges(fp, loop, entry, true);
    for (const StepCurveNum& c : entry.curves) {
        std::fprintf(fp, "#%d=SURFACE_CURVE('',#%d,(#%d),.PCURVE_S1.);\n", c.surfacecurve,
                     c.curve3d, c.pcurve);
    }
    writeFaceCurves(fp, loop, entry);
    for (const StepCurveNum& c : entry.curves) {
        // Each pcurve lies on the surface entity given by the caller and refers to its
        // definitional representation.
        std::fprintf(fp, "#%d=PCURVE('',#%d,#%d);\n", c.pcurve, surface, c.defrep);
    }
    for (const StepCurveNum& c : entry.curves) {
        std::fprintf(fp, "#%d=DEFINITIONAL_REPRESENTATION('',(#%d),#%d);\n", c.defrep, c.curve2d,
                     entry.context2d);
    }
    for (std::size_t k = 0; k < entry.curves.size(); k++) {
        // The parameter-space curves come from loop.uv, index for index with tbcv, and their
        // points get two coordinates.
        const Bcv& c = loop.uv[k].bcv;
        writeCurveEntity(fp, entry.curves[k].curve2d, c, entry.curves[k].point2d);
        writePoints2(fp, entry.curves[k].point2d, c.cp, c.ncp);
    }
    // The loop's own two-dimensional context, referred to by every definitional representation
    // above.
    std::fprintf(fp,
                 "#%d= ( GEOMETRIC_REPRESENTATION_CONTEXT(2) PARAMETRIC_REPRESENTATION_CONTEXT() "
                 "REPRESENTATION_CONTEXT('2D SPACE','') );\n",
                 entry.context2d);
    return 0;
}

int exportWriteBaseSurfaceData(const Bsf& s, int number, int first, FILE* fp) {
    TraceFrame frame(kTraceWrite, "exportWriteBaseSurfaceData");
    // The surface entity comes first; its control points follow under the numbers from first.
    writeSurfaceEntity(fp, number, s, first);
    writeSurfacePoints(fp, s, first);
    std::fputs("\n", fp);
    return 0;
}

// One class-2 loop's edge loop and entities.
static void writeFaceLoop(FILE* fp, const Blop& b, const StepLoopNum& e, bool uv, int surface) {
    // The loop lists its oriented edges in curve order; the edges and curves themselves follow.
    std::fprintf(fp, "#%d=EDGE_LOOP('',", e.edgeloop);
    for (std::size_t k = 0; k < e.curves.size(); k++) {
        listSep(fp, k);
        std::fprintf(fp, "#%d", e.curves[k].orientededge);
    }
    std::fputs("));\n", fp);
    // uv chooses per loop whether the edges carry parameter-space curves.
    if (uv) {
        exportWriteFaceFullShapeData(b, e, surface, fp);
    } else {
        exportWriteFaceShapeData(b, e, fp);
    }
}

// The model, shell, face, bounds, loops and surface of one written class-2 surface j.
static void writeFace(FILE* fp, int j, const TrimSurface& t, const ExternalFaceNum& num) {
    const StepFaceNum& f = num.face[at(j)];
    // Model and face names carry the surface index as eight digits: j 7 gives 'S00000007' and
    // 'P00000007'.
    std::fprintf(fp, "#%d=SHELL_BASED_SURFACE_MODEL('S%08d',(#%d));\n", f.model, j, f.shell);
    std::fprintf(fp, "#%d=OPEN_SHELL('',(#%d));\n", f.shell, f.face);
    std::fprintf(fp, "#%d=ADVANCED_FACE('P%08d',", f.face, j);
    // The bound list starts with the outer bound, then the inner bounds in innerbound order; the
    // face uses f.surface with same sense .T..
    std::fprintf(fp, "(#%d", f.outerbound);
    for (int k = 0; k < f.ninner; k++) std::fprintf(fp, ",#%d", f.innerbound[at(k)]);
    std::fprintf(fp, "),#%d,.T.);\n", f.surface);
    const StepLoopNum& outer = num.loop[at(f.outerloop)];
    std::fprintf(fp, "#%d=FACE_OUTER_BOUND('',#%d,.T.);\n", f.outerbound, outer.edgeloop);
    // loopuv[0] belongs to the outer loop, loopuv[k + 1] to inner bound k.
    writeFaceLoop(fp, t.outer, outer, f.loopuv[0], f.surface);
    for (int k = 0; k < f.ninner; k++) {
        const StepLoopNum& e = num.loop[at(f.innerloop[at(k)])];
        std::fprintf(fp, "#%d=FACE_BOUND('',#%d,.T.);\n", f.innerbound[at(k)], e.edgeloop);
        // innersource gives the index in t.inner of the loop behind written inner bound k.
        writeFaceLoop(fp, t.inner[at(f.innersource[at(k)])], e, f.loopuv[at(k) + 1], f.surface);
    }
    // The surface's control points are numbered from the number right after the surface entity.
    exportWriteBaseSurfaceData(t.bsf, f.surface, f.surface + 1, fp);
}

int exportWriteFaceBasedSurface(int numsurf, const std::vector<TrimSurface>& tbsf,
                                const ExternalFaceNum& num, const StepFrameNum& frame, FILE* fp) {
    TraceFrame trace(kTraceWrite, "exportWriteFaceBasedSurface");
    const int s = frame.shaperep;
    // The representation lists both placements and every written face model; model 0 marks an
    // unwritten surface, skipped here and below.
    std::fprintf(fp, "#%d=SHAPE_REPRESENTATION('Document',(#%d,#%d", s, s + 1, s + 2);
    // Surfaces are indexed from 1 to numsurf.
    for (int i = 1; i <= numsurf; i++) {
        if (num.face[at(i)].model != 0) std::fprintf(fp, ",#%d", num.face[at(i)].model);
    }
    std::fprintf(fp, "),#%d);\n", frame.context);
    writePlacements(fp, s);
    for (int j = 1; j <= numsurf; j++) {
        if (num.face[at(j)].model == 0) continue;
        traceInt("isurf=", j);
        writeFace(fp, j, tbsf[at(j)], num);
        std::fflush(fp);
    }
    return 0;
}

int exportWriteFaceViewData(int numsurf, const ExternalFaceNum& num, const StepFrameNum& frame,
                            FILE* fp) {
    TraceFrame trace(kTraceWrite, "exportWriteFaceViewData");
    std::vector<const StepViewNum*> views;
    std::vector<int> items;
    // Only surfaces with a written model get a presentation, in surface order.
    for (int i = 1; i <= numsurf; i++) {
        if (num.face[at(i)].model == 0) continue;
        views.push_back(&num.view[at(i)]);
        items.push_back(num.face[at(i)].model);
    }
    writePresentation(fp, frame, views, items);
    return 0;
}

// --- Classes 4 and 6 ---

// The relationship, the shape representation, its placements and the class's representation t
// (entity name `kind`) listing the models of the written shells and the first placement.
static void writeShellFrame(FILE* fp, const ExternalShellNum& num, const StepFrameNum& frame, int t,
                            const char* kind) {
    const int s = frame.shaperep;
    // The relationship ties the shape representation s to the class's representation t.
    std::fprintf(fp, "#%d=SHAPE_REPRESENTATION_RELATIONSHIP(", frame.relationship);
    std::fprintf(fp, "'','',#%d,#%d);\n", s, t);
    std::fprintf(fp, "#%d=SHAPE_REPRESENTATION('Document',(#%d,#%d),#%d);\n", s, s + 1, s + 2,
                 frame.context);
    writePlacements(fp, s);
    std::fprintf(fp, "#%d=%s('',", t, kind);
    // k counts written members so the first one gets "(" even when shell 1 is skipped; with no
    // written shell the list is just "(#s+1)".
    std::size_t k = 0;
    for (int i = 1; i <= num.numshell; i++) {
        if (num.shellfaces[at(i)] == 0) continue;
        listSep(fp, k++);
        std::fprintf(fp, "#%d", num.model[at(i)]);
    }
    listSep(fp, k);
    std::fprintf(fp, "#%d),#%d);\n", s + 1, frame.context);
}

// The face list of shell i: the written faces of the surfaces in the shell, in surface order.
static void writeShellFaces(FILE* fp, int i, const ShellData& shells, const ExternalShellNum& num) {
    std::size_t k = 0;
    // Surfaces are matched by index j from 1: surfshell[j] names surface j's shell, and face 0
    // marks an unwritten surface.
    for (std::size_t j = 1; j < num.face.size(); j++) {
        if (num.face[j].face == 0 || shells.surfshell[j] != i) continue;
        listSep(fp, k++);
        std::fprintf(fp, "#%d", num.face[j].face);
    }
    // Closes both the face list and the shell instance.
    std::fputs("));\n", fp);
}

int exportWriteShellBasedSurface(const ShellData& shells, const ExternalShellNum& num,
                                 const StepFrameNum& frame, FILE* fp) {
    TraceFrame trace(kTraceWrite, "exportWriteShellBasedSurface");
    writeShellFrame(fp, num, frame, frame.surfshaperep, "MANIFOLD_SURFACE_SHAPE_REPRESENTATION");
    for (int i = 1; i <= num.numshell; i++) {
        // Shells without faces are skipped here and in the shell loop below, so the models and
        // shells written stay paired.
        if (num.shellfaces[at(i)] == 0) {
            traceInt("empty_shell=", i);
            continue;
        }
        std::fprintf(fp, "#%d=SHELL_BASED_SURFACE_MODEL('S%08d',(#%d));\n", num.model[at(i)], i,
                     num.shell[at(i)]);
    }
    for (int i = 1; i <= num.numshell; i++) {
        if (num.shellfaces[at(i)] == 0) continue;
        // A pattern below 1 gives an open shell, any other value a closed one.
        if (shells.pattern[at(i)] < 1) {
            traceInt("open_shell=", i);
            std::fprintf(fp, "#%d=OPEN_SHELL('',", num.shell[at(i)]);
        } else {
            traceInt("close_shell=", i);
            std::fprintf(fp, "#%d=CLOSED_SHELL('',", num.shell[at(i)]);
        }
        writeShellFaces(fp, i, shells, num);
    }
    std::fflush(fp);
    return 0;
}

int exportWriteSolidBasedSurface(const ShellData& shells, const ExternalShellNum& num,
                                 const StepFrameNum& frame, FILE* fp) {
    TraceFrame trace(kTraceWrite, "exportWriteSolidBasedSurface");
    writeShellFrame(fp, num, frame, frame.brepshaperep, "ADVANCED_BREP_SHAPE_REPRESENTATION");
    for (int i = 1; i <= num.numshell; i++) {
        if (num.shellfaces[at(i)] == 0) {
            traceInt("empty_shell=", i);
            continue;
        }
        std::fprintf(fp, "#%d=MANIFOLD_SOLID_BREP('S%08d',#%d);\n", num.model[at(i)], i,
                     num.shell[at(i)]);
    }
    for (int i = 1; i <= num.numshell; i++) {
        if (num.shellfaces[at(i)] == 0) continue;
        // A solid B-rep always gets a closed shell, whatever the shell's pattern.
        std::fprintf(fp, "#%d=CLOSED_SHELL('',", num.shell[at(i)]);
        writeShellFaces(fp, i, shells, num);
    }
    std::fflush(fp);
    return 0;
}

// The model's topology, first part: faces, bounds, edge loops, oriented edges.
static void writeModelFaces(FILE* fp, const ModelData& m, const ExternalShellNum& num) {
    for (int i = 1; i <= m.numsurf; i++) {
        const StepShellFaceNum& f = num.face[at(i)];
        if (f.face == 0) continue;
        std::fprintf(fp, "#%d=ADVANCED_FACE('P%08d',", f.face, i);
        std::fprintf(fp, "(#%d", f.outerbound);
        for (int k = 0; k < f.ninner; k++) std::fprintf(fp, ",#%d", f.innerbound[at(k)]);
        std::fprintf(fp, "),#%d,.T.);\n", num.surface[at(i)].entity);
    }
    // inner counts inner bounds of the current face: an outer loop (inner < 0) resets it, each
    // other loop takes the next innerbound slot. This relies on each face's outer loop preceding
    // its inner loops; loops outer, inner, inner of one surface use outerbound, innerbound[0],
    // innerbound[1].
    int inner = 0;
    for (const StepModelLoop& loop : num.loops) {
        const StepShellFaceNum& f = num.face[at(loop.surf)];
        const int edgeloop = num.edgeloop[at(loop.index)];
        if (loop.inner < 0) {
            inner = 0;
            std::fprintf(fp, "#%d=FACE_OUTER_BOUND('',#%d,.T.);\n", f.outerbound, edgeloop);
        } else {
            std::fprintf(fp, "#%d=FACE_BOUND('',#%d,.T.);\n", f.innerbound[at(inner++)], edgeloop);
        }
    }
    for (const StepModelLoop& loop : num.loops) {
        // The view's bound, line and sign lists are read as parallel lists of count entries.
        const StepListView v = exportModelLoopList(m, loop);
        std::fprintf(fp, "#%d=EDGE_LOOP('',", num.edgeloop[at(loop.index)]);
        for (int k = 0; k < v.count; k++) {
            listSep(fp, at(k));
            std::fprintf(fp, "#%d", num.orientededge[at((*v.bound)[at(k)])]);
        }
        std::fputs("));\n", fp);
    }
    for (const StepModelLoop& loop : num.loops) {
        const StepListView v = exportModelLoopList(m, loop);
        for (int k = 0; k < v.count; k++) {
            std::fprintf(fp, "#%d=ORIENTED_EDGE('',*,*,", num.orientededge[at((*v.bound)[at(k)])]);
            std::fprintf(fp, "#%d,", num.edgecurve[at((*v.line)[at(k)])]);
            // A sign of 1 or more means the bound runs along its line's curve.
            std::fputs((*v.sign)[at(k)] >= 1 ? ".T.);\n" : ".F.);\n", fp);
        }
    }
    std::fflush(fp);
}

// Whether a written line carries a surface curve: with parameter-space curves, when one or two
// bounds use it.
static bool lineHasSurfaceCurve(const ModelData& m, const ExternalShellNum& num, int l) {
    // use counts the bounds that use line l; lines with any other count get only their model-space
    // curve.
    const int use = m.lineuse[at(l)];
    return num.uv && (use == 1 || use == 2);
}

// The model's topology, second part: vertices and edges.
static void writeModelEdges(FILE* fp, const ModelData& m, const ExternalShellNum& num) {
    // Nodes with entity 0 are not written; p.first numbers the node's point, written with the
    // geometry.
    for (int v = 1; v <= m.numnode; v++) {
        const StepPointBlock& p = num.vertex[at(v)];
        if (p.entity == 0) continue;
        std::fprintf(fp, "#%d=VERTEX_POINT('',", p.entity);
        std::fprintf(fp, "#%d);\n", p.first);
    }
    for (int l = 1; l <= m.numline; l++) {
        if (num.lineout[at(l)] == 0) continue;
        const int geometry =
            lineHasSurfaceCurve(m, num, l) ? num.surfacecurve[at(l)] : num.linecurve[at(l)].entity;
        std::fprintf(fp, "#%d=EDGE_CURVE('',", num.edgecurve[at(l)]);
        // The edge runs from the vertex of node linenode[2l] to that of node linenode[2l+1].
        std::fprintf(fp, "#%d,", num.vertex[at(m.linenode[2 * at(l)])].entity);
        std::fprintf(fp, "#%d,", num.vertex[at(m.linenode[2 * at(l) + 1])].entity);
        std::fprintf(fp, "#%d,.T.);\n", geometry);
    }
    std::fflush(fp);
}

// The parameter-space curve of a bound in the direction of its line's curve.
static Bcv boundCurveAlongLine(const ModelData& m, int bound, int sign) {
    const Bcv& c = m.boundcurve[at(bound)];
    // Returns a copy, turned when the bound runs against the line, so pcurve and model-space curve
    // share one direction.
    return sign >= 1 ? c : turnedCurve(c);
}

// The parameter-space side of the edges (written only with uv curves): surface curves, pcurves,
// definitional representations, parameter-space curves and the shared context.
static void writeModelUvCurves(FILE* fp, const ModelData& m, const ExternalShellNum& num) {
    for (int l = 1; l <= m.numline; l++) {
        if (num.lineout[at(l)] == 0 || !lineHasSurfaceCurve(m, num, l)) continue;
        // A line used once gets its first bound's pcurve; a line used twice lists the pcurves of
        // both its bounds.
        const int first = num.pcurve[at(m.linebound[2 * at(l)])];
        if (m.lineuse[at(l)] == 1) {
            std::fprintf(fp, "#%d=SURFACE_CURVE('',#%d,(#%d),.PCURVE_S1.);\n",
                         num.surfacecurve[at(l)], num.linecurve[at(l)].entity, first);
        } else {
            const int second = num.pcurve[at(m.linebound[2 * at(l) + 1])];
            std::fprintf(fp, "#%d=SURFACE_CURVE('',#%d,(#%d,#%d),.PCURVE_S1.);\n",
                         num.surfacecurve[at(l)], num.linecurve[at(l)].entity, first, second);
        }
    }
    for (const StepModelLoop& loop : num.loops) {
        const StepListView v = exportModelLoopList(m, loop);
        for (int k = 0; k < v.count; k++) {
            const int b = (*v.bound)[at(k)];
            // Each pcurve lies on the surface of the loop's face.
            std::fprintf(fp, "#%d=PCURVE('',#%d,#%d);\n", num.pcurve[at(b)],
                         num.surface[at(loop.surf)].entity, num.defrep[at(b)]);
        }
    }
    for (const StepModelLoop& loop : num.loops) {
        const StepListView v = exportModelLoopList(m, loop);
        for (int k = 0; k < v.count; k++) {
            const int b = (*v.bound)[at(k)];
            std::fprintf(fp, "#%d=DEFINITIONAL_REPRESENTATION('',(#%d),#%d);\n", num.defrep[at(b)],
                         num.boundcurve[at(b)].entity, num.context2d);
        }
    }
    for (const StepModelLoop& loop : num.loops) {
        const StepListView v = exportModelLoopList(m, loop);
        for (int k = 0; k < v.count; k++) {
            const int b = (*v.bound)[at(k)];
            const StepPointBlock& p = num.boundcurve[at(b)];
            // The curve is turned to the line's direction; writeModelGeometry writes its points,
            // numbered from p.first, from the same turned curve, so numbering and point order
            // agree.
            writeCurveEntity(fp, p.entity, boundCurveAlongLine(m, b, (*v.sign)[at(k)]), p.first);
        }
    }
    // One two-dimensional context shared by all definitional representations of the model.
    std::fprintf(fp,
                 "#%d= ( GEOMETRIC_REPRESENTATION_CONTEXT(2) PARAMETRIC_REPRESENTATION_CONTEXT() "
                 "REPRESENTATION_CONTEXT('2D SPACE','') );\n",
                 num.context2d);
    std::fflush(fp);
}

// The model's geometry: line curves, surfaces, then all points.
static void writeModelGeometry(FILE* fp, const ModelData& m, const ExternalShellNum& num) {
    traceInt("numline=", m.numline);
    // Entities numbered 0 are skipped throughout; all points follow the curves and surfaces.
    for (int l = 1; l <= m.numline; l++) {
        const StepPointBlock& p = num.linecurve[at(l)];
        if (p.entity != 0) writeCurveEntity(fp, p.entity, m.linecurve[at(l)], p.first);
    }
    traceInt("numface=", m.numsurf);
    for (int i = 1; i <= m.numsurf; i++) {
        const StepPointBlock& p = num.surface[at(i)];
        if (p.entity != 0) writeSurfaceEntity(fp, p.entity, m.surface[at(i)], p.first);
    }
    std::fputs("\n", fp);
    for (int v = 1; v <= m.numnode; v++) {
        const StepPointBlock& p = num.vertex[at(v)];
        if (p.entity == 0) continue;
        // Node v's coordinates are nodepoint entries 3v to 3v+2.
        const double* x = &m.nodepoint[3 * at(v)];
        std::fprintf(fp, "#%d=CARTESIAN_POINT('',", p.first);
        std::fprintf(fp, "(%0.6f,%0.6f,%0.6f)", x[0], x[1], x[2]);
        std::fputs(");\n", fp);
    }
    // Parameter-space points exist only with uv curves, turned as in writeModelUvCurves.
    if (num.uv) {
        for (const StepModelLoop& loop : num.loops) {
            const StepListView v = exportModelLoopList(m, loop);
            for (int k = 0; k < v.count; k++) {
                const int b = (*v.bound)[at(k)];
                const Bcv c = boundCurveAlongLine(m, b, (*v.sign)[at(k)]);
                writePoints2(fp, num.boundcurve[at(b)].first, c.cp, c.ncp);
            }
        }
    }
    for (int l = 1; l <= m.numline; l++) {
        const StepPointBlock& p = num.linecurve[at(l)];
        // p.count points are written, not the curve's ncp.
        if (p.entity != 0) writePoints3(fp, p.first, m.linecurve[at(l)].cp, p.count);
    }
    for (int i = 1; i <= m.numsurf; i++) {
        const StepPointBlock& p = num.surface[at(i)];
        if (p.entity != 0) writeSurfacePoints(fp, m.surface[at(i)], p.first);
    }
    std::fputs("\n", fp);
    std::fflush(fp);
}

int exportWriteShellShapeData(const ModelData& model, const ExternalShellNum& num, FILE* fp) {
    TraceFrame trace(kTraceWrite, "exportWriteShellShapeData");
    // Topology comes before the geometry it refers to; ISO 10303-21 allows references to instances
    // written later.
    writeModelFaces(fp, model, num);
    writeModelEdges(fp, model, num);
    writeModelGeometry(fp, model, num);
    return 0;
}

int exportWriteShellFullShapeData(const ModelData& model, const ExternalShellNum& num, FILE* fp) {
    TraceFrame trace(kTraceWrite, "exportWriteShellFullShapeData");
    writeModelFaces(fp, model, num);
    writeModelEdges(fp, model, num);
    // The full form adds the parameter-space curves between the edges and the geometry.
    writeModelUvCurves(fp, model, num);
    writeModelGeometry(fp, model, num);
    return 0;
}

int exportWriteShellViewData(const ExternalShellNum& num, const StepFrameNum& frame, FILE* fp) {
    TraceFrame trace(kTraceWrite, "exportWriteShellViewData");
    std::vector<const StepViewNum*> views;
    std::vector<int> items;
    // Only shells with faces get a presentation, each paired with its model entity.
    for (int i = 1; i <= num.numshell; i++) {
        if (num.shellfaces[at(i)] == 0) continue;
        views.push_back(&num.view[at(i)]);
        items.push_back(num.model[at(i)]);
    }
    writePresentation(fp, frame, views, items);
    return 0;
}
