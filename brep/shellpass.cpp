/*
 * Runs the shell pass. It marks the bound-model lines that no current trimmed loop carries, builds
 * the faired shell model without them, gives lines still lacking a curve a straight one, and
 * checks the result. Only a model with no geometric or topological error goes on: its curves
 * replace the trimmed loops, and the boundary errors measured before and after that exchange give
 * the gap rate. That rate, compared with sub.shellrate, sets the geometric level before the shells
 * are grouped. The deleted-line marks flow from srfit3ExtraDeletedBoundCurve into the shell build,
 * and the repair runs before the check so its lines are judged with their new curves.
 */
#include "brep/shellpass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "brep/loopexchange.h"
#include "brep/modelcheck.h"
#include "brep/shellmap.h"
#include "brep/shellmodel.h"
#include "bspline/linecurve.h"
#include "bspline/uvloop.h"
#include "numerics/index.h"
#include "numerics/sort.h"
#include "runtime/trace.h"

namespace {

const int kTracePass = 30101;
const int kTraceRepair = 28337;
const int kTraceGap = 26246;

// Sets the marks of the lines of a list to value.
template <typename List>
void markList(const List& list, int value, std::vector<int>* marks) {
    // Entries beyond count or beyond the line array are not read, and lines outside 1 ..
    // marks->size() - 1 are ignored.
    const std::size_t n = list.count > 0 ? at(list.count) : 0;
    for (std::size_t j = 0; j < n && j < list.line.size(); j++) {
        const int l = list.line[j];
        if (l >= 1 && at(l) < marks->size()) (*marks)[at(l)] = value;
    }
}

// Clears the marks of the lines a trimmed loop carries.
void clearLoop(const Blop& loop, std::vector<int>* marks) {
    // Every entry of the line array is read, not only the first n3d, so a line named anywhere in
    // it counts as carried.
    for (int l : loop.line)
        if (l >= 1 && at(l) < marks->size()) (*marks)[at(l)] = 0;
}

// Gives one list's lines (surface isurf, inner list ic, -1 for the outer list) without a usable
// curve the straight line between their node points.
template <typename List>
void repairList(const List& list, int isurf, int ic, double tol, ModelData* shell) {
    const int n = list.count > 0 ? list.count : 0;
    // A list whose line, start-node or sign array is shorter than count is skipped whole.
    if (at(n) > list.line.size() || at(n) > list.snode.size() || at(n) > list.sign.size()) return;
    for (int k = 0; k < n; k++) {
        const int l = list.line[at(k)];
        const int s = list.snode[at(k)];
        // The end node of entry k is the start node of the next entry, wrapping to entry 0 for the
        // last, so a list of 3 entries pairs k = 2 with entry 0.
        const int e = list.snode[at((k + 1) % n)];
        if (l < 1 || l > shell->numline || s < 1 || s > shell->numnode || e < 1 ||
            e > shell->numnode)
            continue;
        // Both node points must have been set by the node step; an unflagged node has no point to
        // draw from.
        if (shell->nodeflag[at(s)] != 1 || shell->nodeflag[at(e)] != 1) continue;
        const double* ps = &shell->nodepoint[at(3 * s)];
        const double* pe = &shell->nodepoint[at(3 * e)];
        const double dx = ps[0] - pe[0], dy = ps[1] - pe[1], dz = ps[2] - pe[2];
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const bool along = list.sign[at(k)] > 0;
        auto makeLine = [&]() {
            // Only node distances from tol to 1000 tol get a line: with tol 0.01, a gap of 0.005
            // or of 12 leaves the line as it is, while one of 3 gets the straight curve.
            if (d < tol || d > 1000.0 * tol) return;
            Bcv line;
            // The curve runs along the line, so for an entry with sign <= 0 it starts at the next
            // node pe and ends at ps.
            if (cagdCreLineBcv2(along ? ps : pe, along ? pe : ps, 1, &line) != 0) return;
            // The old curve is freed only after creation succeeded; a failed creation leaves the
            // old curve and the flag as they were.
            cagdFreBcv(&shell->linecurve[at(l)]);
            shell->linecurve[at(l)] = std::move(line);
            shell->lineflag[at(l)] = 1;
        };
        auto report = [&](const char* label) {
            traceInt("isurf=", isurf);
            if (ic >= 0) traceInt("ic=", ic);
            traceInt("icurve=", k);
            traceInt(label, l);
            traceReal("len=", d);
        };
        if (shell->lineflag[at(l)] == 0) {
            report("lost_newflg=");
            makeLine();
        }
        // Tested after the flag check, so it sees any curve the first call has just set.
        if (shell->linecurve[at(l)].m == 0) {
            report("lost_newcurve=");
            makeLine();
        }
    }
}

}  // namespace

int srfit3ExtraDeletedBoundCurve(const ModelData& model, int numsurf,
                                 const std::vector<unsigned char>& surfflags,
                                 const std::vector<TrimSurface>& tbsf, int numline,
                                 std::vector<int>* delline) {
    TraceFrame frame(kTracePass, "srfit3ExtraDeletedBoundCurve");
    // One mark per line plus the unused entry 0; every mark starts at 0.
    delline->assign(at((numline > 0 ? numline : 0) + 1), 0);
    // All marking runs before any clearing, so a line in several lists is cleared by any loop that
    // carries it, whatever the surface order. The bound model's own numsurf bounds this walk, not
    // the argument.
    for (int i = 1; i <= model.numsurf && at(i) < model.surfflag.size(); i++) {
        const FaceBlop& fb = model.faceblop[at(i)];
        // A surface with an empty outer list contributes no lines, not even from its inner lists.
        if (model.surfflag[at(i)] == 0 || fb.count == 0) continue;
        markList(fb, 1, delline);
        for (const BlopList& in : fb.inner) markList(in, 1, delline);
    }
    for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < tbsf.size(); i++) {
        const TrimSurface& t = tbsf[at(i)];
        // Only flagged trimmed surfaces with an outer loop holding curves can clear marks; their
        // inner loops are read up to ninner.
        if (surfflags[at(i)] == 0 || t.nouter < 1 || t.outer.n3d < 1) continue;
        clearLoop(t.outer, delline);
        for (int m = 0; m < t.ninner && at(m) < t.inner.size(); m++)
            clearLoop(t.inner[at(m)], delline);
    }
    return 0;
}

int superRepairShellTrimSurface(ModelData* shell, const double tol[2]) {
    TraceFrame frame(kTraceRepair, "superRepairShellTrimSurface");
    traceInt("numsurf=", shell->numsurf);
    traceInt("numline=", shell->numline);
    traceInt("numnode=", shell->numnode);
    for (int i = 1; i <= shell->numsurf && at(i) < shell->surfflag.size(); i++) {
        if (shell->surfflag[at(i)] == 0) continue;
        traceInt("isurf=", i);
        const FaceBlop& fb = shell->faceblop[at(i)];
        // A surface whose outer list has fewer than two entries is skipped together with its inner
        // lists; an inner list needs two entries of its own.
        if (fb.count < 2) continue;
        repairList(fb, i, -1, tol[0], shell);
        for (std::size_t m = 0; m < fb.inner.size(); m++)
            if (fb.inner[m].count >= 2)
                repairList(fb.inner[m], i, static_cast<int>(m), tol[0], shell);
    }
    return 0;
}

int srfit3EvalGapData(int numsurf, const std::vector<unsigned char>& surfflags,
                      const GeomInfoData& before, const GeomInfoData& after, double meantol,
                      double maxtol, double* gaprate, ShellPassFigures* figures) {
    TraceFrame frame(kTraceGap, "srfit3EvalGapData");
    *gaprate = 0.0;
    ShellPassFigures unused;
    ShellPassFigures& fig = figures != nullptr ? *figures : unused;
    // The figures are zeroed before the size check, so a caller sees zeros when the tables are too
    // short or no surface is flagged.
    fig.meanval = fig.newmeanval = fig.maxval = fig.newmaxval = fig.gaprate = 0.0;
    const int ns = numsurf > 0 ? numsurf : 0;
    // Every table must hold numsurf + 1 entries; otherwise the rate stays 0.
    if (at(ns + 1) > surfflags.size() || at(ns + 1) > before.avebperr.size() ||
        at(ns + 1) > after.avebperr.size() || at(ns + 1) > before.maxbperr.size() ||
        at(ns + 1) > after.maxbperr.size())
        return 0;
    int j = 0;
    double meanval = 0.0, newmeanval = 0.0;
    for (int i = 1; i <= ns; i++) {
        if (surfflags[at(i)] == 0) continue;
        j++;
        meanval += before.avebperr[at(i)];
        newmeanval += after.avebperr[at(i)];
    }
    traceInt("numsf=", j);
    if (j == 0) return 0;
    meanval /= j;
    newmeanval /= j;
    // Errors within the tolerance are no gap: a rate of two such errors is at most 1.
    const double meanbar = std::max(meanval, meantol), newmeanbar = std::max(newmeanval, meantol);
    // With meantol 0.01, measured means of 0.002 before and 0.006 after both become 0.01 and the
    // rate is 1; means of 0.02 and 0.05 give 2.5.
    const double meanrate = meanbar > 1e-5 ? newmeanbar / meanbar : 0.0;
    traceReal("meanval=", meanval);
    traceReal("newmeanval=", newmeanval);
    traceReal("meanrate=", meanrate);
    if (meanrate > *gaprate) *gaprate = meanrate;
    fig.meanval = meanval;
    fig.newmeanval = newmeanval;

    // Entries 0 .. ns of the after maxima are sorted with their indices, and the loop below reads
    // the last c indices as the surfaces of largest error.
    std::vector<double> key(after.maxbperr.begin(), after.maxbperr.begin() + (ns + 1));
    std::vector<int> idx(at(ns + 1));
    for (int i = 0; i <= ns; i++) idx[at(i)] = i;
    mathHeapSortRealIndex(ns + 1, key.data(), idx.data());
    // c is a fifth of the flagged surfaces plus one, capped at j: j = 12 gives c = 3, j = 3 gives
    // c = 1.
    int c = 1 + j / 5;
    if (c > j) c = j;
    double maxval = 0.0, newmaxval = 0.0;
    for (int k = 0; k < c; k++) {
        const int s = idx[at(ns - k)];
        maxval += before.maxbperr[at(s)];
        newmaxval += after.maxbperr[at(s)];
    }
    maxval /= c;
    newmaxval /= c;
    const double maxbar = std::max(maxval, maxtol), newmaxbar = std::max(newmaxval, maxtol);
    const double maxrate = maxbar > 1e-5 ? newmaxbar / maxbar : 0.0;
    traceReal("maxval=", maxval);
    traceReal("newmaxval=", newmaxval);
    traceReal("maxrate=", maxrate);
    if (maxrate > *gaprate) *gaprate = maxrate;
    fig.maxval = maxval;
    fig.newmaxval = newmaxval;
    fig.gaprate = *gaprate;
    return 0;
}

int superMainShellGenerator(const ModelData& model, const SysParam& sys, const GenParam& gen,
                            const SubParam& sub, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            std::vector<TrimSurface>* tbsf, ModelData* shell, ShellData* sd,
                            ShellPassFigures* figures) {
    TraceFrame frame(kTracePass, "superMainShellGenerator");
    ShellPassFigures unused;
    ShellPassFigures& fig = figures != nullptr ? *figures : unused;
    fig = ShellPassFigures{};
    // The pair passed to every step below: mintol first, minang second.
    const double tol[2] = {gen.mintol, gen.minang};
    *shell = ModelData{};
    std::vector<int> delline;
    srfit3ExtraDeletedBoundCurve(model, numsurf, surfflags, *tbsf, model.numline, &delline);
    // The count only feeds the trace.
    int numxline = 0;
    for (int l = 1; l <= model.numline; l++) {
        if (delline[at(l)] != 1) continue;
        traceInt("*deleted_line=", l);
        numxline++;
    }
    traceInt("*numxline=", numxline);

    int st = superBrepShellTrimSurface(model.numline, delline, tol, numsurf, surfflags, *tbsf,
                                       model, shell);
    // A failed build returns its status before any check; *sd and *tbsf stay unchanged.
    if (st != 0) {
        traceError(kTracePass, st);
        return st;
    }
    // Runs before the check so that lines given a straight curve here count as having one.
    superRepairShellTrimSurface(shell, tol);

    traceText("evalmodel=", "newmodel");
    ModelInfo info;
    int errgeom = 0, errtopo = 0;
    srfit3AlcModelInfo(*shell, &info);
    srfit3EvalGeomModelData(*shell, &info, &errgeom);
    traceInt("doc.errgeommodel=", errgeom);
    srfit3EvalTopoModelData(*shell, &info, &errtopo);
    traceInt("doc.errtopomodel=", errtopo);
    srfit3FreModelInfo(&info);
    fig.checked = true;
    fig.errgeom = errgeom;
    fig.errtopo = errtopo;
    // A model with errors returns 0 here, before the exchange: *tbsf keeps its loops, *sd its
    // levels, and the figures show checked with the two counts.
    if (errgeom > 0 || errtopo > 0) return 0;

    GeomInfoData before, after;
    srfit3AlcGeomInfoData(numsurf, &before);
    srfit3AlcGeomInfoData(numsurf, &after);
    traceText("doc.blopcheck=", "before_model");
    // The before errors are taken on the loops as they are; the exchange then replaces them with
    // the shell curves, and the same call measures the after errors on the changed loops.
    srfit3EvalGeomData(numsurf, surfflags, *tbsf, gen.minnumcrv, tol, &before);
    srfit3BrepExchangeTrimSurface5(*shell, gen.minnumcrv, sub.jointol, tol, tbsf);
    traceText("doc.blopcheck=", "after_model");
    srfit3EvalGeomData(numsurf, surfflags, *tbsf, gen.minnumcrv, tol, &after);
    double gaprate = 0.0;
    srfit3EvalGapData(numsurf, surfflags, before, after, gen.mintol, gen.maxtol, &gaprate, &fig);
    fig.measured = true;
    traceReal("gaprate=", gaprate);
    srfit3FreGeomInfoData(&before);
    srfit3FreGeomInfoData(&after);

    // Both counts are 0 at this point, so both levels start at 1 and only a gap rate above
    // sub.shellrate lowers the geometric one.
    sd->geomlevel = errgeom == 0 ? 1 : 0;
    sd->topolevel = errtopo == 0 ? 1 : 0;
    if (gaprate > sub.shellrate) sd->geomlevel = 0;
    fig.refused = gaprate > sub.shellrate;
    traceInt("shell.geomlevel=", sd->geomlevel);
    traceInt("shell.topolevel=", sd->topolevel);

    // Grouping runs whatever geometric level was set, so a refused model still gets its shells.
    st = exportGenShellMap(sub, numsurf, surfflags, *tbsf, *shell, sd);
    if (st != 0) {
        traceError(kTracePass, st);
        return st;
    }

    if (sys.uvflg != 0) {
        for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < tbsf->size(); i++) {
            TrimSurface& t = (*tbsf)[at(i)];
            // Only flagged surfaces with a base surface get new parameter loops, and only when
            // freeing the old ones returned 0.
            if (surfflags[at(i)] == 0 || t.bsf.mu == 0 || t.bsf.mv == 0) continue;
            if (cagdFreUVlop(&t) == 0) cagdGenUVlop(&t, tol);
        }
        // The new loops are stored in the shell model's bounds only from binding level 5 on.
        if (sub.bindlevel >= 5) srfit3Set2dBlopModel(numsurf, surfflags, *tbsf, shell);
    }
    return 0;
}
