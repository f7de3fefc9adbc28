/*
 * Allocates, releases and copies the bound model and the records its checks fill. Each allocator
 * first resets its output, rejects negative counts with 1, and sizes zeroed tables numbered from
 * 1. When memory runs out it catches the std::exception thrown by vector::assign, resets the
 * output again and returns 2, so a failure never leaves half-sized tables. srfit3AlcModelData
 * derives the bound count from the loops of the flagged surfaces. srfit3AlcNewModelData copies a
 * template's shape with zeroed loop lists. srfit3CopyFaceBlop pairs list entries with loop curves
 * using a test on each line's curve.
 */
#include "brep/model.h"

#include <climits>
#include <cstddef>
#include <exception>

#include "runtime/trace.h"

static constexpr int kTraceModel = 30188;
static constexpr int kTraceFaceBlop = 30189;
static constexpr int kTraceInfo = 26337;

// n + 1 entries of a table numbered from 1.
static std::size_t tableSize(int n) {
    // The cast comes before the + 1, so n = INT_MAX cannot overflow int. n must not be negative,
    // because a negative value would cast to a huge size; every caller checks its counts before
    // this point.
    return static_cast<std::size_t>(n) + 1;
}

// Sizes and zeroes the tables of a model from its counts (numsurf, numline, numbound, numnode
// already set). Throws when memory runs out.
static void sizeTables(ModelData* m) {
    // assign both resizes and zeroes, so a reused model keeps nothing from earlier contents.
    m->surfflag.assign(tableSize(m->numsurf), 0);
    m->faceblop.assign(tableSize(m->numsurf), FaceBlop{});
    m->surface.assign(tableSize(m->numsurf), Bsf{});
    m->lineflag.assign(tableSize(m->numline), 0);
    m->lineuse.assign(tableSize(m->numline), 0);
    m->linebound.assign(2 * tableSize(m->numline), 0);
    m->linenode.assign(2 * tableSize(m->numline), 0);
    m->linecurve.assign(tableSize(m->numline), Bcv{});
    m->boundflag.assign(tableSize(m->numbound), 0);
    m->boundsurf.assign(tableSize(m->numbound), 0);
    m->boundline.assign(tableSize(m->numbound), 0);
    m->boundcurve.assign(tableSize(m->numbound), Bcv{});
    m->nodeflag.assign(tableSize(m->numnode), 0);
    m->nodepoint.assign(3 * tableSize(m->numnode), 0.0);
}

// The model-space curve count of the surface's loops: the outer loop when present and every
// inner loop it holds.
static long long loopCurveCount(const TrimSurface& t) {
    // A negative n3d counts as 0, and inner loops past the end of inner are not counted. For
    // example, an outer loop of 4 curves with inner loops of 3 and 0 curves gives 7.
    long long n = 0;
    if (t.nouter > 0) n += t.outer.n3d > 0 ? t.outer.n3d : 0;
    const std::size_t ninner = t.ninner > 0 ? static_cast<std::size_t>(t.ninner) : 0;
    for (std::size_t k = 0; k < ninner && k < t.inner.size(); k++) {
        n += t.inner[k].n3d > 0 ? t.inner[k].n3d : 0;
    }
    return n;
}

int srfit3AlcModelData(int numloop, int numline, int numnode, int numsurf,
                       const std::vector<unsigned char>& surfflags,
                       const std::vector<TrimSurface>& tbsf, ModelData* model) {
    TraceFrame frame(kTraceModel, "srfit3AlcModelData");
    *model = ModelData{};
    // The size checks let the loop below index surfflags and tbsf up to numsurf without going out
    // of range.
    if (numloop < 0 || numline < 0 || numnode < 0 || numsurf < 0 ||
        surfflags.size() < tableSize(numsurf) || tbsf.size() < tableSize(numsurf)) {
        traceError(kTraceModel, 1);
        return 1;
    }
    // The sum is kept in long long so that many large loops cannot overflow int before the limit
    // test. The limit keeps numbound + 1, the table length, within int.
    long long numbound = 0;
    for (int i = 1; i <= numsurf; i++) {
        if (surfflags[i] != 0) numbound += loopCurveCount(tbsf[i]);
    }
    if (numbound > INT_MAX - 1) {
        traceError(kTraceModel, 1);
        return 1;
    }
    traceInt("numbound=", static_cast<int>(numbound));
    // Only memory failures are expected here, since the counts were already validated.
    try {
        model->numsurf = numsurf;
        model->numloop = numloop;
        model->numline = numline;
        model->numbound = static_cast<int>(numbound);
        model->numnode = numnode;
        sizeTables(model);
    } catch (const std::exception&) {
        *model = ModelData{};
        traceError(kTraceModel, 2);
        return 2;
    }
    return 0;
}

// A loop list of count zeroed entries in each of its five arrays. Throws when memory runs out.
template <typename List>
static void zeroList(int count, List* list) {
    // A negative count yields count 0 and empty arrays, so count always equals the length of each
    // array.
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    list->count = count > 0 ? count : 0;
    list->sign.assign(n, 0);
    list->line.assign(n, 0);
    list->snode.assign(n, 0);
    list->bound.assign(n, 0);
    list->ksurf.assign(n, 0);
}

int srfit3AlcNewModelData(const ModelData& tmpl, ModelData* model) {
    TraceFrame frame(kTraceModel, "srfit3AlcNewModelData");
    *model = ModelData{};
    // numloop is copied but not checked, because no table is sized from it.
    if (tmpl.numsurf < 0 || tmpl.numline < 0 || tmpl.numbound < 0 || tmpl.numnode < 0) {
        traceError(kTraceModel, 1);
        return 1;
    }
    try {
        model->numsurf = tmpl.numsurf;
        model->numloop = tmpl.numloop;
        model->numline = tmpl.numline;
        model->numbound = tmpl.numbound;
        model->numnode = tmpl.numnode;
        sizeTables(model);
        for (int i = 1; i <= tmpl.numsurf; i++) {
            const std::size_t si = static_cast<std::size_t>(i);
            // A template whose tables are shorter than numsurf stops the copy. The remaining
            // surfaces keep empty lists.
            if (si >= tmpl.surfflag.size() || si >= tmpl.faceblop.size()) break;
            // Unflagged surfaces get no list, and the new model's surfflag stays 0 from
            // sizeTables.
            if (tmpl.surfflag[si] == 0) continue;
            const FaceBlop& from = tmpl.faceblop[si];
            FaceBlop& to = model->faceblop[si];
            zeroList(from.count, &to);
            const int ninner = from.ninner > 0 ? from.ninner : 0;
            to.inner.assign(static_cast<std::size_t>(ninner), BlopList{});
            to.ninner = ninner;
            for (std::size_t k = 0; k < to.inner.size(); k++) {
                // An inner list that the template lacks gets count 0.
                zeroList(k < from.inner.size() ? from.inner[k].count : 0, &to.inner[k]);
            }
        }
    } catch (const std::exception&) {
        *model = ModelData{};
        traceError(kTraceModel, 2);
        return 2;
    }
    return 0;
}

void srfit3FreFaceBlop(FaceBlop* fb) {
    TraceFrame frame(kTraceFaceBlop, "srfit3FreFaceBlop");
    *fb = FaceBlop{};
}

int srfit3FreModelData(ModelData* model) {
    TraceFrame frame(kTraceModel, "srfit3FreModelData");
    // Lists and surfaces are released through their own routines before the record is reset.
    for (FaceBlop& fb : model->faceblop) srfit3FreFaceBlop(&fb);
    for (Bsf& s : model->surface) cagdFreBsf(&s);
    // Vectors own their curves: clearing the record frees every curve, flagged or not.
    *model = ModelData{};
    return 0;
}

int srfit3AlcModelInfo(const ModelData& model, ModelInfo* info) {
    TraceFrame frame(kTraceInfo, "srfit3AlcModelInfo");
    *info = ModelInfo{};
    // numloop is not checked, because no error table is sized from it.
    if (model.numsurf < 0 || model.numline < 0 || model.numnode < 0 || model.numbound < 0) {
        traceError(kTraceInfo, 1);
        return 1;
    }
    try {
        info->errsurf.assign(tableSize(model.numsurf), 0);
        info->errline.assign(tableSize(model.numline), 0);
        info->errnode.assign(tableSize(model.numnode), 0);
        info->errbound.assign(tableSize(model.numbound), 0);
    } catch (const std::exception&) {
        *info = ModelInfo{};
        traceError(kTraceInfo, 2);
        return 2;
    }
    return 0;
}

void srfit3FreModelInfo(ModelInfo* info) {
    TraceFrame frame(kTraceInfo, "srfit3FreModelInfo");
    *info = ModelInfo{};
}

int srfit3AlcGeomInfoData(int numsurf, GeomInfoData* geom) {
    TraceFrame frame(kTraceInfo, "srfit3AlcGeomInfoData");
    *geom = GeomInfoData{};
    if (numsurf < 0) {
        traceError(kTraceInfo, 1);
        return 1;
    }
    try {
        geom->qrate.assign(tableSize(numsurf), 0.0);
        geom->avebperr.assign(tableSize(numsurf), 0.0);
        geom->maxbperr.assign(tableSize(numsurf), 0.0);
    } catch (const std::exception&) {
        *geom = GeomInfoData{};
        traceError(kTraceInfo, 2);
        return 2;
    }
    return 0;
}

void srfit3FreGeomInfoData(GeomInfoData* geom) {
    TraceFrame frame(kTraceInfo, "srfit3FreGeomInfoData");
    *geom = GeomInfoData{};
}

// Whether the loop exchange took a curve for a list entry on this line: the line lies in the
// model and its curve can be copied (non-zero degree, control points, segments and knots).
static bool lineCurveTaken(const ModelData& model, int line) {
    if (line < 1 || line > model.numline) return false;
    const std::size_t l = static_cast<std::size_t>(line);
    if (l >= model.linecurve.size()) return false;
    const Bcv& c = model.linecurve[l];
    return c.m != 0 && c.ncp > 0 && c.nsgm > 0 && c.nknot > 0;
}

// Fills the attribute arrays of one rebuilt loop from its list: the entries whose curve was
// taken when their number matches the loop's curves, else zeros. The loop keeps n3d curves.
template <typename List>
static void copyList(const List& list, const ModelData& model, Blop* loop) {
    // The arrays are sized and zeroed before any early return, so every exit leaves n3d entries.
    const std::size_t n = loop->n3d > 0 ? static_cast<std::size_t>(loop->n3d) : 0;
    loop->sense.assign(n, 0);
    loop->line.assign(n, 0);
    loop->node.assign(n, 0);
    loop->bound.assign(n, 0);
    loop->partner.assign(n, 0);
    std::vector<std::size_t> taken;
    const std::size_t count = static_cast<std::size_t>(list.count);
    // The scan keeps the indices of entries whose line has a usable curve. For example, a 5-entry
    // list whose entry 2 has no curve gives {0,1,3,4}. A loop with n3d 4 then receives those four
    // entries in order; a loop with n3d 5 stays zeroed.
    for (std::size_t e = 0; e < count; e++) {
        if (e >= list.sign.size() || e >= list.line.size() || e >= list.snode.size() ||
            e >= list.bound.size() || e >= list.ksurf.size()) {
            return;  // a list shorter than its count matches no loop
        }
        if (lineCurveTaken(model, list.line[e])) taken.push_back(e);
    }
    if (taken.size() != n) {
        traceText("faceblop=", "unmatched_loop");
        return;
    }
    for (std::size_t j = 0; j < n; j++) {
        const std::size_t e = taken[j];
        loop->sense[j] = list.sign[e];
        loop->line[j] = list.line[e];
        loop->node[j] = list.snode[e];
        loop->bound[j] = list.bound[e];
        loop->partner[j] = list.ksurf[e];
    }
}

int srfit3CopyFaceBlop(const FaceBlop& fb, const ModelData& model, TrimSurface* tbsf) {
    TraceFrame frame(kTraceFaceBlop, "srfit3CopyFaceBlop");
    // Lists and loops are paired by position. Inner lists are copied only when both inner counts
    // agree exactly, so list k always lands on loop k.
    if (fb.count > 0 && tbsf->nouter > 0) copyList(fb, model, &tbsf->outer);
    if (fb.ninner > 0 && fb.ninner == tbsf->ninner) {
        const std::size_t ninner = static_cast<std::size_t>(fb.ninner);
        for (std::size_t k = 0; k < ninner && k < fb.inner.size() && k < tbsf->inner.size(); k++) {
            if (fb.inner[k].count > 0) copyList(fb.inner[k], model, &tbsf->inner[k]);
        }
    }
    return 0;
}
