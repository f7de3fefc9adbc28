/*
 * Gives STEP entity numbers to everything the writers in entities.h put in the DATA section and
 * control block, counting up from a running number passed in and out through next. For class 2,
 * exportAlcExternalFaceNum resets and sizes the tables, then exportSetExternalFaceNum numbers each
 * written surface with its loops and points, the presentation and the control block. For classes 4
 * and 6, exportAlcExternalShellNum sizes the tables, exportSetExternalShellNum4 or 6 numbers the
 * frame and shells, the ShapeNum or FullShapeNum call numbers the model's entities, and
 * exportSetExternalShellViewNum numbers the presentation and control block. A number of zero in a
 * table means the entity is not written. The Fre routines reset the tables.
 */
#include "export/step/numbering.h"

#include <cmath>
#include <cstddef>
#include <exception>

#include "export/step/checks.h"
#include "runtime/trace.h"

// Every trace frame and error code in this file carries this number, while the writers in
// entities.h carry 30151.
static constexpr int kTraceNum = 30152;

// Entries of a table numbered from 1 with n items.
static std::size_t tableSize(int n) {
    // Tables are indexed 1..n and leave slot 0 unused, so they need n + 1 entries: n = 3 gives 4,
    // and n = 0 gives 1.
    return static_cast<std::size_t>(n) + 1;
}

// --- Class 2 ---

// What class 2 does with a flagged surface.
enum class FaceUse { write, empty, refused };

// Whether a loop's curves can all be written: as many LoopCurves as its count, each writable.
static bool modelCurvesWritable(const std::vector<LoopCurve>& curves, int n) {
    // A negative count, or fewer stored curves than the count, refuses the loop rather than
    // reading past the vector. Only the first n curves are checked, and any extra ones are
    // ignored.
    if (n < 0 || curves.size() < static_cast<std::size_t>(n)) return false;
    for (int k = 0; k < n; k++) {
        if (!stepCurveWritable(curves[static_cast<std::size_t>(k)].bcv)) return false;
    }
    return true;
}

// Empty surfaces are skipped as the IGES export skips them; a surface whose records cannot be
// written is refused.
static FaceUse classTwoFaceUse(const TrimSurface& t) {
    const Bsf& s = t.bsf;
    // A zero in any of these counts makes the surface empty. It is then skipped without a trace
    // and is not counted in num->refused.
    if (t.nouter == 0 || t.outer.n3d == 0 || s.mu == 0 || s.mv == 0 || s.nsgmu == 0 ||
        s.nsgmv == 0 || s.ncpu == 0 || s.ncpv == 0) {
        return FaceUse::empty;
    }
    // One surface or outer-loop curve that fails the writability check refuses the whole face.
    if (!stepSurfaceWritable(s) || !modelCurvesWritable(t.outer.tbcv, t.outer.n3d)) {
        return FaceUse::refused;
    }
    // An inner loop with n3d of 0 passes here, because modelCurvesWritable accepts n = 0;
    // numberFace skips such loops later.
    if (t.ninner < 0 || t.inner.size() < static_cast<std::size_t>(t.ninner))
        return FaceUse::refused;
    for (int k = 0; k < t.ninner; k++) {
        const Blop& b = t.inner[static_cast<std::size_t>(k)];
        if (!modelCurvesWritable(b.tbcv, b.n3d)) return FaceUse::refused;
    }
    return FaceUse::write;
}

// Whether a written loop carries its parameter-space curves: one writable curve for each of its
// model-space curves.
static bool loopWithUv(const Blop& b) {
    // A loop with no parameter-space curves is written without them and leaves no trace line.
    if (b.nuv == 0) return false;
    // A mismatch only drops the uv curves of this loop, and the loop is still written. For
    // example, n3d = 4 with nuv = 3 returns false.
    if (b.nuv != b.n3d || !modelCurvesWritable(b.uv, b.nuv)) {
        traceText("uvloop=", "written_without_uv_curves");
        return false;
    }
    return true;
}

// Resets num before any check, so a failure never leaves old numbers behind. Returns 5 when
// numsurf is negative or a table is too short to hold index numsurf, and 2 when allocation throws.
int exportAlcExternalFaceNum(int numsurf, const std::vector<unsigned char>& surfflags,
                             const std::vector<TrimSurface>& tbsf, ExternalFaceNum* num) {
    TraceFrame frame(kTraceNum, "exportAlcExternalFaceNum");
    *num = ExternalFaceNum{};
    if (numsurf < 0 || surfflags.size() < tableSize(numsurf) || tbsf.size() < tableSize(numsurf)) {
        traceError(kTraceNum, 5);
        return 5;
    }
    long long numbound = 0;
    long long numblop = 0;
    for (int i = 1; i <= numsurf; i++) {
        const std::size_t si = static_cast<std::size_t>(i);
        if (surfflags[si] == 0) continue;
        const TrimSurface& t = tbsf[si];
        // Each flagged surface counts one outer loop plus its inner loops, and a negative ninner
        // counts as none; ninner = 2 gives 3. These totals include surfaces and loops that
        // numbering later skips or refuses, so they are upper bounds used only for tracing and the
        // reservation.
        numblop += 1 + (t.ninner > 0 ? t.ninner : 0);
        numbound += t.outer.n3d > 0 ? t.outer.n3d : 0;
        // Bounded by both the stored inner vector and ninner, so a short vector is not read past
        // here.
        for (std::size_t k = 0; k < t.inner.size() && k < static_cast<std::size_t>(t.ninner); k++) {
            numbound += t.inner[k].n3d > 0 ? t.inner[k].n3d : 0;
        }
    }
    traceInt("numbound=", static_cast<int>(numbound));
    traceInt("numblop=", static_cast<int>(numblop));
    try {
        // The face and view tables start all zero, and numberFace fills only the surfaces it
        // writes.
        num->face.assign(tableSize(numsurf), StepFaceNum{});
        num->view.assign(tableSize(numsurf), StepViewNum{});
        // Entry 0 is a placeholder, so after each push_back in numberFaceLoop the new loop's index
        // equals numloop.
        num->loop.reserve(static_cast<std::size_t>(numblop) + 1);
        num->loop.assign(1, StepLoopNum{});
    } catch (const std::exception&) {
        *num = ExternalFaceNum{};
        traceError(kTraceNum, 2);
        return 2;
    }
    return 0;
}

// Numbers the curves of one loop without parameter-space curves (the loop entry sized to n3d).
static void setExternalFaceShapeNum(const Blop& loop, StepLoopNum* entry, int* next) {
    // entry->curves must already hold n3d entries, and loop.tbcv at least as many; classTwoFaceUse
    // makes sure of the latter. With 2 curves of 4 and 3 control points and *next = 100: oriented
    // edges 100–101, vertices 102–103, vertex points 104–105, edges 106–107, curve 108 with points
    // 109–112, curve 113 with points 114–116, and *next becomes 117.
    TraceFrame frame(kTraceNum, "exportSetExternalFaceShapeNum");
    int n = *next;
    for (StepCurveNum& c : entry->curves) c.orientededge = n++;
    for (StepCurveNum& c : entry->curves) c.vertex = n++;
    for (StepCurveNum& c : entry->curves) c.vertexpoint = n++;
    for (StepCurveNum& c : entry->curves) c.edgecurve = n++;
    for (std::size_t k = 0; k < entry->curves.size(); k++) {
        entry->curves[k].curve3d = n++;
        entry->curves[k].point3d = n;
        n += loop.tbcv[k].bcv.ncp;
    }
    *next = n;
}

// Numbers like the routine above, with surface curves after the edges. After the model-space
// curves and their points come the pcurves, then the definitional representations, then each uv
// curve followed by loop.uv[k].bcv.ncp point numbers. loop.uv must be as long as curves, which
// loopWithUv checks before this runs.
int exportSetExternalFaceFullShapeNum(const Blop& loop, StepLoopNum* entry, int* next) {
    TraceFrame frame(kTraceNum, "exportSetExternalFaceFullShapeNum");
    int n = *next;
    for (StepCurveNum& c : entry->curves) c.orientededge = n++;
    for (StepCurveNum& c : entry->curves) c.vertex = n++;
    for (StepCurveNum& c : entry->curves) c.vertexpoint = n++;
    for (StepCurveNum& c : entry->curves) c.edgecurve = n++;
    for (StepCurveNum& c : entry->curves) c.surfacecurve = n++;
    for (std::size_t k = 0; k < entry->curves.size(); k++) {
        entry->curves[k].curve3d = n++;
        entry->curves[k].point3d = n;
        n += loop.tbcv[k].bcv.ncp;
    }
    for (StepCurveNum& c : entry->curves) c.pcurve = n++;
    for (StepCurveNum& c : entry->curves) c.defrep = n++;
    for (std::size_t k = 0; k < entry->curves.size(); k++) {
        entry->curves[k].curve2d = n++;
        entry->curves[k].point2d = n;
        n += loop.uv[k].bcv.ncp;
    }
    // Each loop gets its own 2D context, numbered after all its uv points.
    entry->context2d = n++;
    *next = n;
    return 0;
}

// Adds one loop to the loop table and numbers it from *next: its edge loop, then its curves.
// Returns the loop-table index.
static int numberFaceLoop(const Blop& b, bool uv, ExternalFaceNum* num, int* next) {
    StepLoopNum entry;
    // The edge loop takes the number ahead of all its curve entities.
    entry.edgeloop = (*next)++;
    // Sizing to n3d makes every numbering pass above cover exactly the loop's model-space curves.
    entry.curves.assign(static_cast<std::size_t>(b.n3d), StepCurveNum{});
    if (uv) {
        exportSetExternalFaceFullShapeNum(b, &entry, next);
    } else {
        setExternalFaceShapeNum(b, &entry, next);
    }
    num->loop.push_back(std::move(entry));
    num->numloop += 1;
    // Relies on the placeholder entry 0 left by exportAlcExternalFaceNum; the first loop pushed
    // returns 1.
    return num->numloop;
}

// Numbers one written surface from *next.
static void numberFace(int isurf, const TrimSurface& t, ExternalFaceNum* num, int* next) {
    StepFaceNum& f = num->face[static_cast<std::size_t>(isurf)];
    int n = *next;
    // Model, shell, face and outer bound take four consecutive numbers. With *next = 50 they are
    // 50–53, and the outer loop's edge loop is 54.
    f.model = n;
    f.shell = n + 1;
    f.face = n + 2;
    f.outerbound = n + 3;
    n += 4;
    traceInt("numcrv=", t.outer.n3d);
    const bool outerUv = loopWithUv(t.outer);
    // loopuv holds one flag per written loop: the outer loop first, then each kept inner loop in
    // order.
    f.loopuv.push_back(outerUv);
    f.outerloop = numberFaceLoop(t.outer, outerUv, num, &n);
    if (t.ninner > 0) traceInt("numinner=", t.ninner);
    for (int k = 0; k < t.ninner; k++) {
        const Blop& b = t.inner[static_cast<std::size_t>(k)];
        traceInt("ic=", k);
        // A loop with no curves gets no bound, no loop entry and no loopuv flag.
        if (b.n3d == 0) {
            traceText("inner_loop=", "no_curves_skipped");
            continue;
        }
        const bool uv = loopWithUv(b);
        // The inner bound is numbered just ahead of its loop's edge loop.
        f.innerbound.push_back(n++);
        f.loopuv.push_back(uv);
        // innersource keeps the position in t.inner of each kept loop. With inner loops 0, 1, 2
        // where loop 1 is empty, it holds {0, 2}.
        f.innersource.push_back(k);
        f.innerloop.push_back(numberFaceLoop(b, uv, num, &n));
        f.ninner += 1;
    }
    // The surface comes after all the face's loops and is followed by ncpu × ncpv point numbers; a
    // 4 × 5 net reserves 20.
    f.surface = n++;
    n += t.bsf.ncpu * t.bsf.ncpv;
    *next = n;
}

// The control block's numbers after the presentation: p to p + 11 stay unused.
static void numberControlBlock(int p, StepFrameNum* frame) {
    // Only these three numbers of the block are recorded here. The caller moves next to p + 30, so
    // the block spans p to p + 29.
    frame->shapedef = p + 12;
    frame->productdef = p + 15;
    frame->context = p + 29;
}

// Expects exportAlcExternalFaceNum to have run with the same numsurf and tables, since it indexes
// surfflags, tbsf and the face table without checking their size.
int exportSetExternalFaceNum(int numsurf, const std::vector<unsigned char>& surfflags,
                             const std::vector<TrimSurface>& tbsf, ExternalFaceNum* num,
                             StepFrameNum* frame, int* next) {
    TraceFrame trace(kTraceNum, "exportSetExternalFaceNum");
    int n = *next;
    // The shape representation takes *next, and the following numbers up to *next + 8 are reserved
    // ahead of the first surface.
    frame->shaperep = n;
    n += 9;
    try {
        for (int i = 1; i <= numsurf; i++) {
            const std::size_t si = static_cast<std::size_t>(i);
            // Unflagged, empty and refused surfaces keep a zero face entry. Refused ones are
            // traced and counted in num->refused, and the others are skipped without a trace.
            if (surfflags[si] == 0) continue;
            const FaceUse use = classTwoFaceUse(tbsf[si]);
            if (use == FaceUse::empty) continue;
            if (use == FaceUse::refused) {
                traceInt("refused_surface=", i);
                num->refused += 1;
                continue;
            }
            numberFace(i, tbsf[si], num, &n);
        }
    } catch (const std::exception&) {
        // An exception returns 2 with the surfaces numbered so far left in num, and *next is not
        // moved.
        traceError(kTraceNum, 2);
        return 2;
    }
    // The presentation follows all face data. Only surfaces with a nonzero model number were
    // written, because the zeroed entries from the Alc call stay zero for every surface numberFace
    // skipped.
    frame->presentation = n++;
    for (int i = 1; i <= numsurf; i++) {
        StepFaceNum& f = num->face[static_cast<std::size_t>(i)];
        if (f.model == 0) continue;
        // Each written surface gets as many consecutive numbers as its view entry holds items.
        for (int& item : num->view[static_cast<std::size_t>(i)].item) item = n++;
    }
    numberControlBlock(n, frame);
    *next = n + 30;
    return 0;
}

int exportFreExternalFaceNum(ExternalFaceNum* num) {
    TraceFrame frame(kTraceNum, "exportFreExternalFaceNum");
    *num = ExternalFaceNum{};
    return 0;
}

// --- Classes 4 and 6 ---

StepListView exportModelLoopList(const ModelData& model, const StepModelLoop& loop) {
    // Returns pointers into model's vectors, so the view is valid only while those vectors are
    // unchanged. surf and inner are not range-checked here; loops come from selectFacesAndLoops,
    // which adds only lists it has checked.
    StepListView v;
    const FaceBlop& fb = model.faceblop[static_cast<std::size_t>(loop.surf)];
    // An inner value below 0 selects the face's outer list, and any other value selects that inner
    // list.
    if (loop.inner < 0) {
        v.count = fb.count;
        v.sign = &fb.sign;
        v.line = &fb.line;
        v.bound = &fb.bound;
    } else {
        const BlopList& l = fb.inner[static_cast<std::size_t>(loop.inner)];
        v.count = l.count;
        v.sign = &l.sign;
        v.line = &l.line;
        v.bound = &l.bound;
    }
    return v;
}

// Returns 5 on any negative count and 2 on allocation failure, with num reset in both cases. All
// tables start at zero, which later steps read as "not written".
int exportAlcExternalShellNum(const ModelData& model, const ShellData& shells,
                              ExternalShellNum* num) {
    TraceFrame frame(kTraceNum, "exportAlcExternalShellNum");
    *num = ExternalShellNum{};
    if (model.numsurf < 0 || model.numloop < 0 || model.numline < 0 || model.numbound < 0 ||
        model.numnode < 0 || shells.numshell < 0) {
        traceError(kTraceNum, 5);
        return 5;
    }
    try {
        num->model.assign(tableSize(shells.numshell), 0);
        num->shell.assign(tableSize(shells.numshell), 0);
        num->shellfaces.assign(tableSize(shells.numshell), 0);
        num->view.assign(tableSize(shells.numshell), StepViewNum{});
        num->face.assign(tableSize(model.numsurf), StepShellFaceNum{});
        num->edgeloop.assign(tableSize(model.numloop), 0);
        num->orientededge.assign(tableSize(model.numbound), 0);
        num->pcurve.assign(tableSize(model.numbound), 0);
        num->defrep.assign(tableSize(model.numbound), 0);
        num->boundcurve.assign(tableSize(model.numbound), StepPointBlock{});
        num->lineout.assign(tableSize(model.numline), 0);
        num->edgecurve.assign(tableSize(model.numline), 0);
        num->surfacecurve.assign(tableSize(model.numline), 0);
        num->linecurve.assign(tableSize(model.numline), StepPointBlock{});
        num->vertex.assign(tableSize(model.numnode), StepPointBlock{});
        num->surface.assign(tableSize(model.numsurf), StepPointBlock{});
    } catch (const std::exception&) {
        *num = ExternalShellNum{};
        traceError(kTraceNum, 2);
        return 2;
    }
    return 0;
}

// Numbers the frame and the shells of classes 4 and 6; t is the class's representation.
static void numberShellFrame(const ShellData& shells, ExternalShellNum* num, StepFrameNum* frame,
                             int* t, int* next) {
    // These numbers are fixed and do not depend on the incoming *next, which is overwritten. With
    // 2 shells the models are 22–23, the shells 24–25, and *next becomes 26.
    frame->relationship = 11;
    frame->shaperep = 12;
    *t = 21;
    int n = 22;
    for (int i = 1; i <= shells.numshell; i++) num->model[static_cast<std::size_t>(i)] = n++;
    for (int i = 1; i <= shells.numshell; i++) num->shell[static_cast<std::size_t>(i)] = n++;
    // exportSetExternalShellViewNum loops over this count, so the frame must be numbered before
    // the view.
    num->numshell = shells.numshell;
    *next = n;
}

int exportSetExternalShellNum4(const ShellData& shells, ExternalShellNum* num, StepFrameNum* frame,
                               int* next) {
    TraceFrame trace(kTraceNum, "exportSetExternalShellNum4");
    // Class 4 stores the class's representation number in surfshaperep, and class 6 in
    // brepshaperep; apart from that the two are the same.
    numberShellFrame(shells, num, frame, &frame->surfshaperep, next);
    return 0;
}

int exportSetExternalShellNum6(const ShellData& shells, ExternalShellNum* num, StepFrameNum* frame,
                               int* next) {
    TraceFrame trace(kTraceNum, "exportSetExternalShellNum6");
    numberShellFrame(shells, num, frame, &frame->brepshaperep, next);
    return 0;
}

// Whether the model's tables and the shell arrays are as long as their counts say.
static bool modelTablesFit(const ModelData& m, const ShellData& shells) {
    // linebound and linenode hold two entries per line, at 2l and 2l + 1, and nodepoint holds
    // three per node. With numline = 5 both need at least 12 entries.
    const std::size_t ns = tableSize(m.numsurf);
    const std::size_t nl = tableSize(m.numline);
    const std::size_t nb = tableSize(m.numbound);
    const std::size_t nn = tableSize(m.numnode);
    return m.surfflag.size() >= ns && m.faceblop.size() >= ns && m.surface.size() >= ns &&
           m.lineflag.size() >= nl && m.lineuse.size() >= nl && m.linebound.size() >= 2 * nl &&
           m.linenode.size() >= 2 * nl && m.linecurve.size() >= nl && m.boundflag.size() >= nb &&
           m.boundcurve.size() >= nb && m.nodeflag.size() >= nn && m.nodepoint.size() >= 3 * nn &&
           shells.surfshell.size() >= ns && shells.pattern.size() >= tableSize(shells.numshell);
}

// Whether a list's five arrays (of those the writers read, three) hold its count.
template <typename List>
static bool listFits(const List& l) {
    const std::size_t n = static_cast<std::size_t>(l.count);
    // The count test runs first, so a negative count fails before its cast size is compared.
    return l.count >= 0 && l.sign.size() >= n && l.line.size() >= n && l.bound.size() >= n;
}

// Chooses the written surfaces and their loops in model order. Returns 0, 5 or 7.
static int selectFacesAndLoops(const ModelData& m, const ShellData& shells, ExternalShellNum* num) {
    // Runs through the flagged surfaces in model order. A malformed list or a shell index outside
    // 0..numshell gives 5, and an unwritable surface gives 7. A face with an empty outer list is
    // skipped before its surface is checked.
    for (int i = 1; i <= m.numsurf; i++) {
        const std::size_t si = static_cast<std::size_t>(i);
        if (m.surfflag[si] == 0) continue;
        const FaceBlop& fb = m.faceblop[si];
        if (!listFits(fb) || fb.ninner < 0 ||
            fb.inner.size() < static_cast<std::size_t>(fb.ninner)) {
            traceInt("isurf=", i);
            return 5;
        }
        if (fb.count == 0) {
            traceInt("isurf=", i);
            traceText("face=", "no_outer_list_skipped");
            continue;
        }
        if (!stepSurfaceWritable(m.surface[si])) {
            traceInt("isurf=", i);
            traceText("face=", "surface_not_writable");
            return 7;
        }
        const int s = shells.surfshell[si];
        if (s < 0 || s > shells.numshell) {
            traceInt("isurf=", i);
            return 5;
        }
        // Shell 0 is allowed, but its faces are not counted in any shell's face total.
        if (s > 0) num->shellfaces[static_cast<std::size_t>(s)] += 1;
        num->face[si].face = -1;  // marked written; numbered below
        // The outer loop is listed first, then each non-empty inner list in order. The index stays
        // 0 until numberModel assigns it.
        num->loops.push_back(StepModelLoop{i, -1, 0});
        for (int k = 0; k < fb.ninner; k++) {
            const BlopList& l = fb.inner[static_cast<std::size_t>(k)];
            if (!listFits(l)) {
                traceInt("isurf=", i);
                return 5;
            }
            if (l.count == 0) {
                traceInt("isurf=", i);
                traceText("inner_list=", "no_curves_skipped");
                continue;
            }
            num->loops.push_back(StepModelLoop{i, k, 0});
        }
    }
    return 0;
}

// Checks the loop curves against the model's lines and bounds. Returns 0, 4 or 5.
static int checkLoopCurves(const ModelData& m, ExternalShellNum* num,
                           std::vector<unsigned char>* lineused) {
    long long ncurve = 0;
    // More loop curves in total than the model has bounds gives 4. This check runs before any
    // per-curve lookup.
    for (const StepModelLoop& loop : num->loops) ncurve += exportModelLoopList(m, loop).count;
    if (ncurve > m.numbound) return 4;
    std::vector<unsigned char> seen(tableSize(m.numbound), 0);
    for (const StepModelLoop& loop : num->loops) {
        const StepListView v = exportModelLoopList(m, loop);
        for (std::size_t k = 0; k < static_cast<std::size_t>(v.count); k++) {
            const int line = (*v.line)[k];
            const int bound = (*v.bound)[k];
            if (line < 1 || line > m.numline || m.lineflag[static_cast<std::size_t>(line)] == 0 ||
                bound < 1 || bound > m.numbound || seen[static_cast<std::size_t>(bound)] != 0) {
                traceInt("isurf=", loop.surf);
                traceInt("lineid=", line);
                traceInt("boundid=", bound);
                return 5;
            }
            seen[static_cast<std::size_t>(bound)] = 1;
            (*lineused)[static_cast<std::size_t>(line)] = 1;
        }
    }
    return 0;
}

// Whether node lies in the model and is flagged.
static bool nodeInModel(const ModelData& m, int node) {
    return node >= 1 && node <= m.numnode && m.nodeflag[static_cast<std::size_t>(node)] != 0;
}

// Chooses the written lines and checks them and the nodes. Returns 0, 5 or 7.
static int selectLines(const ModelData& m, const std::vector<unsigned char>& lineused,
                       ExternalShellNum* num) {
    for (int l = 1; l <= m.numline; l++) {
        const std::size_t sl = static_cast<std::size_t>(l);
        if (m.lineflag[sl] == 0) continue;
        const Bcv& c = m.linecurve[sl];
        // Only a line that no loop uses and whose curve has m of 0 is skipped; every other flagged
        // line must pass the checks below.
        if (c.m == 0 && lineused[sl] == 0) {
            traceInt("iline=", l);
            traceText("line=", "no_curve_skipped");
            continue;
        }
        if (!stepCurveWritable(c)) {
            traceInt("iline=", l);
            traceText("line=", "curve_not_writable");
            return 7;
        }
        // Both end nodes of a written line must lie in the model and be flagged, or the result is
        // 5.
        if (!nodeInModel(m, m.linenode[2 * sl]) || !nodeInModel(m, m.linenode[2 * sl + 1])) {
            traceInt("iline=", l);
            return 5;
        }
        num->lineout[sl] = 1;
    }
    // Every flagged node is checked, not only the nodes of written lines, because numberModel
    // gives every flagged node a vertex.
    for (int v = 1; v <= m.numnode; v++) {
        const std::size_t sv = static_cast<std::size_t>(v);
        if (m.nodeflag[sv] == 0) continue;
        for (int k = 0; k < 3; k++) {
            if (!std::isfinite(m.nodepoint[3 * sv + static_cast<std::size_t>(k)])) {
                traceInt("inode=", v);
                return 7;
            }
        }
    }
    return 0;
}

// Whether the parameter-space curves can be written: every written bound has a flagged,
// writable curve, and every written line used once or twice names written bounds.
static bool uvCurvesWritable(const ModelData& m, const ExternalShellNum& num,
                             const std::vector<unsigned char>& boundout) {
    // Returning false does not fail the export; numberModel then writes the whole model without
    // parameter-space curves.
    for (int b = 1; b <= m.numbound; b++) {
        const std::size_t sb = static_cast<std::size_t>(b);
        if (boundout[sb] == 0) continue;
        if (m.boundflag[sb] == 0 || !stepCurveWritable(m.boundcurve[sb])) return false;
    }
    for (int l = 1; l <= m.numline; l++) {
        const std::size_t sl = static_cast<std::size_t>(l);
        if (num.lineout[sl] == 0) continue;
        const int use = m.lineuse[sl];
        // Lines used neither once nor twice are not checked here.
        if (use != 1 && use != 2) continue;
        for (int k = 0; k < use; k++) {
            const int b = m.linebound[2 * sl + static_cast<std::size_t>(k)];
            if (b < 1 || b > m.numbound || boundout[static_cast<std::size_t>(b)] == 0) return false;
        }
    }
    return true;
}

// Numbers the model's entities from *next in the order the writer puts them in the file: faces,
// bounds, edge loops, oriented edges, vertices, edges, the parameter-space entities (with uv
// curves), line curves, surfaces, then their points. Returns 0, 3, 4, 5 or 7.
static int numberModel(const ModelData& m, const ShellData& shells, bool wantUv,
                       ExternalShellNum* num, int* next) {
    // Runs the checks in order, and the first nonzero status stops numbering with num partly
    // filled. Too many loops for numloop gives 3.
    if (!modelTablesFit(m, shells)) return 5;
    int status = selectFacesAndLoops(m, shells, num);
    if (status != 0) return status;
    if (num->loops.size() > static_cast<std::size_t>(m.numloop)) return 3;
    std::vector<unsigned char> lineused(tableSize(m.numline), 0);
    status = checkLoopCurves(m, num, &lineused);
    if (status != 0) return status;
    status = selectLines(m, lineused, num);
    if (status != 0) return status;

    // Bounds in model order.
    std::vector<int> bounds;
    std::vector<unsigned char> boundout(tableSize(m.numbound), 0);
    for (const StepModelLoop& loop : num->loops) {
        const StepListView v = exportModelLoopList(m, loop);
        for (std::size_t k = 0; k < static_cast<std::size_t>(v.count); k++) {
            const int b = (*v.bound)[k];
            bounds.push_back(b);
            boundout[static_cast<std::size_t>(b)] = 1;
            // Every loop curve's line must have been chosen for writing, or the result is 7.
            if (num->lineout[static_cast<std::size_t>((*v.line)[k])] == 0) {
                traceInt("lineid=", (*v.line)[k]);
                traceText("line=", "no_curve_in_loop");
                return 7;
            }
        }
    }
    // uv curves are written only when they are requested and every written bound and line passes
    // uvCurvesWritable.
    num->uv = wantUv && uvCurvesWritable(m, *num, boundout);
    if (wantUv && !num->uv) traceText("uvflg=", "written_without_uv_curves");

    // Example without uv, from *next = 30, for one face whose outer loop has 3 bounds on 3 lines
    // through 3 nodes: face 30, outer bound 31, edge loop 32, oriented edges 33–35, vertices
    // 36–38, edges 39–41, line curves 42–44, surface 45, then all point numbers from 46.
    int n = *next;
    for (int i = 1; i <= m.numsurf; i++) {
        StepShellFaceNum& f = num->face[static_cast<std::size_t>(i)];
        // Faces marked -1 by selectFacesAndLoops get numbers in surface order, and the others stay
        // 0.
        if (f.face != 0) {
            f.face = n++;
            num->numface += 1;
        }
    }
    // A face's bounds are consecutive, because its outer loop and inner loops sit together in
    // num->loops.
    for (const StepModelLoop& loop : num->loops) {
        StepShellFaceNum& f = num->face[static_cast<std::size_t>(loop.surf)];
        if (loop.inner < 0) {
            f.outerbound = n++;
        } else {
            f.innerbound.push_back(n++);
            f.ninner += 1;
        }
    }
    for (StepModelLoop& loop : num->loops) {
        // Indices run 1..numloop. The check against m.numloop above keeps them inside the edgeloop
        // table.
        loop.index = ++num->numloop;
        num->edgeloop[static_cast<std::size_t>(loop.index)] = n++;
    }
    for (int b : bounds) num->orientededge[static_cast<std::size_t>(b)] = n++;
    num->numbound = static_cast<int>(bounds.size());
    for (int v = 1; v <= m.numnode; v++) {
        if (m.nodeflag[static_cast<std::size_t>(v)] == 0) continue;
        // Each vertex has one point, whose number is filled in after all curves and surfaces.
        num->vertex[static_cast<std::size_t>(v)] = StepPointBlock{n++, 1, 0};
    }
    for (int l = 1; l <= m.numline; l++) {
        if (num->lineout[static_cast<std::size_t>(l)] != 0)
            num->edgecurve[static_cast<std::size_t>(l)] = n++;
    }
    if (num->uv) {
        for (int l = 1; l <= m.numline; l++) {
            if (num->lineout[static_cast<std::size_t>(l)] != 0) {
                num->surfacecurve[static_cast<std::size_t>(l)] = n++;
            }
        }
        for (int b : bounds) num->pcurve[static_cast<std::size_t>(b)] = n++;
        for (int b : bounds) num->defrep[static_cast<std::size_t>(b)] = n++;
        for (int b : bounds) {
            num->boundcurve[static_cast<std::size_t>(b)] =
                StepPointBlock{n++, m.boundcurve[static_cast<std::size_t>(b)].ncp, 0};
        }
        // One 2D context is shared by all the parameter-space curves of the model.
        num->context2d = n++;
    }
    for (int l = 1; l <= m.numline; l++) {
        const std::size_t sl = static_cast<std::size_t>(l);
        if (num->lineout[sl] != 0) num->linecurve[sl] = StepPointBlock{n++, m.linecurve[sl].ncp, 0};
    }
    for (int i = 1; i <= m.numsurf; i++) {
        const std::size_t si = static_cast<std::size_t>(i);
        if (num->face[si].face == 0) continue;
        num->surface[si] = StepPointBlock{n++, m.surface[si].ncpu * m.surface[si].ncpv, 0};
    }
    // Points follow every curve and surface entity, grouped as vertex points, then uv bound-curve
    // points, line-curve points and surface points. Each block's first records where its points
    // start.
    for (int v = 1; v <= m.numnode; v++) {
        StepPointBlock& p = num->vertex[static_cast<std::size_t>(v)];
        if (p.entity == 0) continue;
        p.first = n;
        n += p.count;
    }
    if (num->uv) {
        for (int b : bounds) {
            StepPointBlock& p = num->boundcurve[static_cast<std::size_t>(b)];
            p.first = n;
            n += p.count;
        }
    }
    for (int l = 1; l <= m.numline; l++) {
        StepPointBlock& p = num->linecurve[static_cast<std::size_t>(l)];
        if (p.entity == 0) continue;
        p.first = n;
        n += p.count;
    }
    for (int i = 1; i <= m.numsurf; i++) {
        StepPointBlock& p = num->surface[static_cast<std::size_t>(i)];
        if (p.entity == 0) continue;
        p.first = n;
        n += p.count;
    }
    *next = n;
    return 0;
}

// Runs the model numbering under its frame and reports a failure.
static int numberModelTraced(const ModelData& m, const ShellData& shells, bool wantUv,
                             ExternalShellNum* num, int* next) {
    // An exception, for example from a failed push_back or allocation, becomes status 2. Any
    // nonzero status is traced once under this file's number.
    int status = 0;
    try {
        status = numberModel(m, shells, wantUv, num, next);
    } catch (const std::exception&) {
        status = 2;
    }
    if (status != 0) traceError(kTraceNum, status);
    return status;
}

int exportSetExternalShellShapeNum(const ModelData& model, const ShellData& shells,
                                   ExternalShellNum* num, int* next) {
    TraceFrame frame(kTraceNum, "exportSetExternalShellShapeNum");
    // Numbers the model without parameter-space curves.
    return numberModelTraced(model, shells, false, num, next);
}

int exportSetExternalShellFullShapeNum(const ModelData& model, const ShellData& shells,
                                       ExternalShellNum* num, int* next) {
    TraceFrame frame(kTraceNum, "exportSetExternalShellFullShapeNum");
    // Asks for parameter-space curves. num->uv reports whether they were kept.
    return numberModelTraced(model, shells, true, num, next);
}

// Every shell from 1 to numshell gets its view items, including shells with no written faces, and
// the control block follows. Needs numshell from exportSetExternalShellNum4 or 6.
int exportSetExternalShellViewNum(ExternalShellNum* num, StepFrameNum* frame, int* next) {
    TraceFrame trace(kTraceNum, "exportSetExternalShellViewNum");
    int n = *next;
    frame->presentation = n++;
    for (int i = 1; i <= num->numshell; i++) {
        for (int& item : num->view[static_cast<std::size_t>(i)].item) item = n++;
    }
    numberControlBlock(n, frame);
    *next = n + 30;
    return 0;
}

int exportFreExternalShellNum(ExternalShellNum* num) {
    TraceFrame frame(kTraceNum, "exportFreExternalShellNum");
    *num = ExternalShellNum{};
    return 0;
}
