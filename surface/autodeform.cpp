/*
 * Runs the deformation stage that follows surface fitting. A shared start moves every made surface
 * into its region frame, fills the constraint record with target and uniform local points, and
 * logs the gap totals. One of two drivers then picks a chain of deformation methods from
 * sys.genflg, or from genflg 8 with deformlevel. It returns the surfaces to model coordinates with
 * a small widening, builds boundary curves and logs the gap totals again. Within a chain, each
 * step reads the ConSurf record, the DeformCtrl rows and the vertex snapshot taken before the
 * first method. Each step runs only if the one before returned 0.
 */
#include "surface/autodeform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/widen.h"
#include "numerics/sort.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "surface/boundcurve.h"
#include "surface/bounddeform.h"
#include "surface/confill.h"
#include "surface/deformsetup.h"
#include "surface/flexdeform.h"
#include "surface/griddeform.h"
#include "surface/heightdeform.h"
#include "surface/simplecurve.h"
#include "surftools/deform.h"
#include "surftools/fairing.h"
#include "surftools/target.h"

namespace {

using Size = std::size_t;

// Trace identifiers handed to TraceFrame and traceError. kTrace frames both drivers, and the
// others frame the grid pass, the two frame moves and the fix-rate calculation.
constexpr int kTrace = 26225;
constexpr int kTraceGrid = 26268;
constexpr int kTraceToLocal = 29226;
constexpr int kTraceToModel = 29225;
constexpr int kTraceFixRate = 26288;

// The tolerances of one stage run, read from GenParam once.
struct StageTols {
    double mintol;      // genpara.mintol (tol2[0])
    double errtol;      // 5 mintol
    double seltol;      // 0.1 mintol
    double deftol;      // genpara.deformtol
    double maxdtol;     // genpara.maxtol
    double reformrate;  // reform_minrate with plnflg or primflg 2, else reform_maxrate
};

// One row of the DeformCtrl fill: the six weights and the two tolerances.
struct CtrlRow {
    // The field order is what every CtrlRow{...} literal depends on: three boundary weights (u, v,
    // 0), three grid weights (u, v, 0), then meantol and maxtol. Reordering the fields would
    // silently reassign the values at each call site.
    double bndwgtu, bndwgtv, bndwgt0, grdwgtu, grdwgtv, grdwgt0, meantol, maxtol;
};

}  // namespace

// Packs the three frame axes as the rows of a 3x3 matrix (row 0 axisX, row 1 axisY, row 2 axisZ),
// the layout that both cagd frame moves receive.
static void frameAxes(const RegionProp& f, double axis[3][3]) {
    for (int d = 0; d < 3; d++) {
        axis[0][d] = f.axisX[d];
        axis[1][d] = f.axisY[d];
        axis[2][d] = f.axisZ[d];
    }
}

// The tables are 1-based and index 0 is never read, so made, rprop and surf need n + 1 entries.
// Surfaces moved before a failing one stay moved, so a non-zero return leaves the set split
// between frames.
int srfit2TranLcBaseSurf(int n, const int* made, const RegionProp* rprop, Bsf* surf) {
    TraceFrame frame(kTraceToLocal, "srfit2TranLcBaseSurf");
    for (int i = 1; i <= n; i++) {
        if (made[i] == 0) continue;
        double axis[3][3];
        frameAxes(rprop[i], axis);
        const int st = cagdTranLcBsf(rprop[i].origin, axis, &surf[i]);
        if (st != 0) {
            traceError(kTraceToLocal, st);
            return st;
        }
    }
    return 0;
}

// Counterpart of srfit2TranLcBaseSurf, built from the same axis rows of rprop[i]. backToModel
// calls it after the methods, and a failure part way has the same split effect.
int srfit2TranGlBaseSurf(int n, const int* made, const RegionProp* rprop, Bsf* surf) {
    TraceFrame frame(kTraceToModel, "srfit2TranGlBaseSurf");
    for (int i = 1; i <= n; i++) {
        if (made[i] == 0) continue;
        double axis[3][3];
        frameAxes(rprop[i], axis);
        const int st = cagdTranGlBsf(rprop[i].origin, axis, &surf[i]);
        if (st != 0) {
            traceError(kTraceToModel, st);
            return st;
        }
    }
    return 0;
}

// The mean curvature of surface s averaged over its targets inside its parameter box; false when
// no point counted.
static bool meanCurvature(const Bsf& s, const LocalPntSet& t, double* v) {
    // Needs at least one span each way and breakpoint arrays long enough to read brku[nsgmu] and
    // brkv[nsgmv]. Otherwise the surface gets no value and is left out of the quartiles.
    if (s.nsgmu < 1 || s.nsgmv < 1 || s.brku.size() <= static_cast<Size>(s.nsgmu) ||
        s.brkv.size() <= static_cast<Size>(s.nsgmv))
        return false;
    // The parameter box runs from the first to the last breakpoint. Targets outside it are
    // skipped, so only points on the surface's own parameter range count.
    const double u0 = s.brku[0], u1 = s.brku[static_cast<Size>(s.nsgmu)];
    const double v0 = s.brkv[0], v1 = s.brkv[static_cast<Size>(s.nsgmv)];
    double sum = 0.0;
    int cnt = 0;
    for (int q = 0; q < t.count; q++) {
        // Target uv pairs are stored interleaved: entry q sits at 2q and 2q + 1.
        const double uv[2] = {t.uv[2 * static_cast<Size>(q)], t.uv[2 * static_cast<Size>(q) + 1]};
        if (uv[0] < u0 || uv[0] > u1 || uv[1] < v0 || uv[1] > v1) continue;
        double f1[3], f2[3];
        if (cagdCalcFundFormBsf(s, uv, f1, f2) != 0) continue;
        // f1 holds (E, F, G) and f2 holds (L, M, N). For example, E = G = 1, F = 0, L = N = 2 and
        // M = 0 give det = 1 and H = (2 + 2) / 2 = 2.
        const double det = f1[0] * f1[2] - f1[1] * f1[1];
        // A near-singular metric counts as zero curvature but still adds to cnt, so it pulls the
        // mean toward zero.
        const double h = std::fabs(det) <= 1e-30
                             ? 0.0
                             : (f2[0] * f1[2] - 2.0 * f1[1] * f2[1] + f2[2] * f1[0]) / (2.0 * det);
        sum += h;
        cnt++;
    }
    if (cnt == 0) return false;
    *v = std::fabs(sum / cnt);
    return true;
}

// Collects one value per made surface that has targets, sorts the values together with their
// surface indices, and maps each value to a rate between 1 (flattest) and 0 (most curved).
int srfit3CalcFixRate(int n, const int* made, const LocalPntSet* sense, const Bsf* surf,
                      DeformCtrl* dctrl) {
    TraceFrame frame(kTraceFixRate, "srfit3CalcFixRate");
    std::vector<double> value;
    std::vector<int> which;
    for (int i = 1; i <= n; i++) {
        if (made[i] == 0 || sense[i].count < 1) continue;
        double v = 0.0;
        if (!meanCurvature(surf[i], sense[i], &v)) continue;
        value.push_back(v);
        which.push_back(i);
    }
    const int k = static_cast<int>(value.size());
    if (k == 0) return 0;
    mathHeapSortRealIndex(k, value.data(), which.data());
    // The quartiles are taken by plain index, with no interpolation. With k = 5, q25 = value[1]
    // and q75 = value[3]. With k = 1 both are value[0], the spread is 0 and no rate is written.
    const double q25 = value[static_cast<Size>(static_cast<int>(0.25 * k))];
    const double q75 = value[static_cast<Size>(static_cast<int>(0.75 * k))];
    // A spread under 1e-5 leaves every fixrate as the caller stored it, which also avoids dividing
    // by a near-zero range.
    if (q75 - q25 < 1e-5) return 0;
    for (int j = 0; j < k; j++) {
        const double v = value[static_cast<Size>(j)];
        double r = 0.0;
        // Linear in between. For example, q25 = 0.1, q75 = 0.3 and v = 0.15 give r = 1 - 0.05 /
        // 0.2 = 0.75.
        if (v <= q25)
            r = 1.0;
        else if (v >= q75)
            r = 0.0;
        else
            r = 1.0 - (v - q25) / (q75 - q25);
        // After the sort, which[j] is the surface index paired with value[j], so the rate lands on
        // the surface it was measured on.
        dctrl[which[static_cast<Size>(j)]].fixrate = r;
    }
    return 0;
}

// errtol and seltol scale from tol2[0]: mintol 0.01 gives errtol 0.05 and seltol 0.001. The
// deformation tolerances come straight from GenParam.
static StageTols readTols(const SysParam& sys, const GenParam& gen, const double tol2[2]) {
    StageTols t{};
    t.mintol = tol2[0];
    t.errtol = 5.0 * t.mintol;
    t.seltol = 0.1 * t.mintol;
    t.deftol = gen.deformtol;
    t.maxdtol = gen.maxtol;
    // The minimum reform rate is used when either the plane or the primitive flag is 2, the
    // settings under which setSurfaceControls marks those region types fixed.
    t.reformrate = sys.plnflg == 2 || sys.primflg == 2 ? gen.reform_minrate : gen.reform_maxrate;
    return t;
}

// Zeroes all n + 1 entries, then gives every made surface its fixed byte and the row's values.
static void fillDeformCtrl(int n, const int* made, const SurfFitCtrl* ctrl, const CtrlRow& row,
                           std::vector<DeformCtrl>* dctrl) {
    // Assigning resets all n + 1 entries, including index 0 and surfaces not made, so no value
    // from a previous fill survives.
    dctrl->assign(static_cast<Size>(n) + 1, DeformCtrl{});
    for (int i = 1; i <= n; i++) {
        if (made[i] == 0) continue;
        DeformCtrl& d = (*dctrl)[static_cast<Size>(i)];
        // fixflg was set per surface by the stage's control setup before either driver runs.
        d.fixed = ctrl[i].fixflg;
        d.bndwgtu = row.bndwgtu;
        d.bndwgtv = row.bndwgtv;
        d.bndwgt0 = row.bndwgt0;
        d.grdwgtu = row.grdwgtu;
        d.grdwgtv = row.grdwgtv;
        d.grdwgt0 = row.grdwgt0;
        d.meantol = row.meantol;
        d.maxtol = row.maxtol;
    }
}

// The row of sys.genflg 7 and 8 with the flatness rate: (2 - fixrate) times the plain
// tolerances.
static void fillScaledCtrl(int n, const int* made, const SurfFitCtrl* ctrl,
                           const LocalPntSet* sense, const Bsf* surf, const StageTols& t,
                           std::vector<DeformCtrl>* dctrl) {
    // The weights are fixed for these methods. The zero tolerances last only until the loop below
    // overwrites them for each made surface.
    fillDeformCtrl(n, made, ctrl, CtrlRow{1.0, 1.0, 1e-5, 0.1, 0.1, 1e-5, 0.0, 0.0}, dctrl);
    // Both callers reach this after stageStart, so the curvatures are measured on the surfaces as
    // they lie in their region frames.
    srfit3CalcFixRate(n, made, sense, surf, dctrl->data());
    for (int i = 1; i <= n; i++) {
        if (made[i] == 0) continue;
        DeformCtrl& d = (*dctrl)[static_cast<Size>(i)];
        // Flat surfaces keep the plain tolerances and curved ones get up to twice as much. Fixrate
        // 1 gives factor 1, and fixrate 0 with deftol 0.1 gives meantol 0.2.
        const double f = 2.0 - d.fixrate;
        d.meantol = f * t.deftol;
        d.maxtol = f * t.maxdtol;
    }
}

// The gap statistics of the made surfaces before ("before") or after ("after") the methods.
static void gapStatistics(int n, const int* made, const ConSurf& con, double mintol, bool after) {
    // Five labels in the order deformLogGapTotals writes the totals. Both arrays must stay five
    // long and in step with that order.
    static const char* const kAfter[5] = {"<chkcnt_after>=", "<errcnt_after>=", "<errate_after>=",
                                          "<avelen_after>=", "<maxlen_after>="};
    static const char* const kBefore[5] = {
        "<chkcnt_before>=", "<errcnt_before>=", "<errate_before>=", "<avelen_before>=",
        "<maxlen_before>="};
    const GapTotals g = deformGapTotals(n, made, con, mintol, {});
    // "<*deform>= 1" is logged only in the before call. The method chains log 2, 3 and 4 as they
    // pass each stage.
    if (!after) traceInt("<*deform>=", 1);
    deformLogGapTotals(g, after ? kAfter : kBefore);
}

// The start shared by both drivers: surfaces into their region frames, the constraint record,
// the target and uniform local points, and the gap figures before the deformation.
static int stageStart(const MeshData& mesh, const GenParam& gen, int n, const int* made,
                      const RegionProp* rprop, const FragmentClass* fclass, Bsf* surf,
                      const StageTols& t, const BrepModel& topo, ConSurf* con) {
    // The order is required: the constraint record is generated from the surfaces already in their
    // region frames, and the target and uniform points are added to that record. The first
    // non-zero status skips the rest.
    int st = srfit2TranLcBaseSurf(n, made, rprop, surf);
    if (st == 0) st = srfit3GenConSurf(mesh, topo, n, made, rprop, surf, con);
    if (st == 0) st = srfitInitTargetPnt(made, rprop, fclass, surf, gen.allowance, con);
    if (st == 0) st = srfitUniformLocalPnt(made, rprop, surf, con);
    if (st != 0) return st;
    // The before totals are logged only when all four start steps succeed.
    gapStatistics(n, made, *con, t.mintol, false);
    return 0;
}

// Back to model coordinates and widened by 0.02 of the spans at both ends.
static int backToModel(int n, const int* made, const RegionProp* rprop, Bsf* surf) {
    // A failed move returns before the widening, so the widening only runs in model coordinates.
    const int st = srfit2TranGlBaseSurf(n, made, rprop, surf);
    if (st != 0) return st;
    return srfitExpandBaseSurf(0.02, n, made, surf);
}

// One grid pass: form 1, then, when it returned 0, form 2 with the mode.
static int gridPass(int n, const int* made, const RegionProp* rprop, const LocalPntSet* sense,
                    const DeformCtrl* dctrl, Bsf* surf, int mode, const StageTols& t,
                    const double tol2[2], ConSurf* con) {
    // The frame carries the first form's name for both forms.
    TraceFrame frame(kTraceGrid, "srfit3DeformSurface");
    int st = srfit3DeformSurface1(n, made, rprop, sense, dctrl, surf, t.errtol, tol2, con);
    // Form 2 runs only after form 1 succeeds. A failure of either is traced under kTraceGrid and
    // returned.
    if (st == 0)
        st = srfit3DeformSurface2(n, made, rprop, sense, dctrl, surf, mode, t.errtol, tol2, con);
    if (st != 0) traceError(kTraceGrid, st);
    return st;
}

// The bound-surface pass: the G form with genpara.genlevel 0, else the M form.
static int boundSurfacePass(const GenParam& gen, const std::vector<double>& snapshot, int numform,
                            int numdeform, int n, const int* made, const RegionProp* rprop,
                            const SurfFitCtrl* ctrl, const LocalPntSet* sense,
                            const DeformCtrl* dctrl, Bsf* surf, const StageTols& t,
                            const double tol2[2], ConSurf* con) {
    // genlevel 0 selects the G form, and any other value selects the M form. Both receive
    // identical arguments.
    if (gen.genlevel == 0)
        return srfit3DeformBoundSurfaceGx(snapshot.data(), numform, numdeform, t.errtol, tol2, n,
                                          made, rprop, ctrl, sense, dctrl, surf, con);
    return srfit3DeformBoundSurfaceMx(snapshot.data(), numform, numdeform, t.errtol, tol2, n, made,
                                      rprop, ctrl, sense, dctrl, surf, con);
}

// A copy of the used vertex positions of the constraint record.
static std::vector<double> vertexSnapshot(const ConSurf& con) {
    // Clamps to the stored data: nvrtxUsed vertices of three coordinates each, never past
    // vrtxXyz's size, with a negative count read as 0. For example, nvrtxUsed 4 with 9 stored
    // values copies 9.
    const Size n = std::min(3 * static_cast<Size>(std::max(con.nvrtxUsed, 0)), con.vrtxXyz.size());
    return std::vector<double>(con.vrtxXyz.begin(),
                               con.vrtxXyz.begin() + static_cast<std::ptrdiff_t>(n));
}

// Whether the settings bring the surfaces back to model coordinates on a method branch.
static bool methodBranchKnown(const SysParam& sys, const GenParam& gen, bool second) {
    // Anything outside these ranges takes the plain route of its driver, which still returns the
    // surfaces to model coordinates.
    if (second) return sys.genflg == 8 && gen.deformlevel >= 1 && gen.deformlevel <= 3;
    return sys.genflg >= 1 && sys.genflg <= 7;
}

// The method branches of superAutoDeformSurface (sys.genflg 1 to 7).
static int methodBranch1(const GenParam& gen, int gf, int n, const int* made,
                         const RegionProp* rprop, const FragmentClass* fclass,
                         const SurfFitCtrl* ctrl, const SurfFitErr* err, const LocalPntSet* sense,
                         Bsf* surf, const StageTols& t, const double tol2[2], BrepModel* topo,
                         ConSurf* con) {
    // Starts empty. The gf 1 and gf 2 branches never fill it.
    std::vector<DeformCtrl> dctrl;
    // The vertex positions before any method, for the bound-surface methods.
    const std::vector<double> snapshot = vertexSnapshot(*con);
    int st = 0;
    if (gf == 1) {
        st = srfitDeformBaseSurf(con, gen, gen.deformlevel, gen.maxloop, 5.0, gen.allowance,
                                 t.maxdtol, t.mintol, n, made, rprop, fclass, ctrl, surf);
        // Every branch returns to model coordinates before its boundary-curve step.
        if (st == 0) st = backToModel(n, made, rprop, surf);
        if (st == 0) st = srfit2GenBoundCurve(n, made, surf, t.maxdtol, tol2, con, topo);
        return st;
    }
    if (gf == 2) {
        st = srfit2DeformFlexSurf(con, gen.deformlevel, t.reformrate, gen.maxloop, 5.0,
                                  gen.allowance, t.maxdtol, tol2, n, made, rprop, fclass, ctrl, err,
                                  surf);
        if (st == 0) st = backToModel(n, made, rprop, surf);
        if (st == 0) st = srfit2GenBoundCurve(n, made, surf, t.maxdtol, tol2, con, topo);
        return st;
    }
    if (gf == 3 || gf == 4) {
        // The rows filled here are read by both the height-field deformation and the
        // boundary-curve step that follows the return to model coordinates.
        fillDeformCtrl(n, made, ctrl, CtrlRow{1.0, 1.0, 0.01, 0.01, 0.01, 0.001, 0.0, 0.0}, &dctrl);
        st = srfit2DeformSurface(con, gen.deformlevel, t.reformrate, gen.numform, gen.numdeform,
                                 t.deftol, t.maxdtol, tol2, n, made, rprop, fclass, sense,
                                 dctrl.data(), surf);
        if (st == 0) st = backToModel(n, made, rprop, surf);
        if (st == 0)
            st = srfit2DeformBoundCurve(n, made, rprop, dctrl.data(), surf, gen.numdeform,
                                        t.maxdtol, tol2, con, topo);
        return st;
    }
    if (gf == 5 || gf == 6) {
        fillDeformCtrl(n, made, ctrl,
                       CtrlRow{1.0, 1.0, 1e-5, 1.0, 1.0, 1e-5, t.deftol, 10.0 * t.deftol}, &dctrl);
        // gf 5 takes the plain variant and gf 6 the Ex variant, with identical arguments.
        st = gf == 5
                 ? srfit3DeformBoundSurface(snapshot.data(), t.deftol, 10.0 * t.deftol, t.errtol,
                                            tol2, n, made, rprop, sense, dctrl.data(), surf, con)
                 : srfit3DeformBoundSurfaceEx(snapshot.data(), t.deftol, 10.0 * t.deftol, t.errtol,
                                              tol2, n, made, rprop, sense, dctrl.data(), surf, con);
        if (st == 0) st = backToModel(n, made, rprop, surf);
        if (st != 0) return st;
        traceInt("<*deform>=", 2);
        st = gf == 5 ? srfit3DeformBoundCurve(n, made, surf, 10.0 * t.deftol, tol2, con, topo)
                     : srfit3DeformBoundCurveEx(n, made, surf, 10.0 * t.deftol, tol2, con, topo);
        if (st != 0) return st;
        traceInt("<*deform>=", 3);
        st = gridPass(n, made, rprop, sense, dctrl.data(), surf, 2, t, tol2, con);
        // gf 5 stops after one grid pass in mode 2. gf 6 loosens meantol to match maxtol, then
        // runs mode 1.
        if (st != 0 || gf == 5) return st;
        for (int i = 1; i <= n; i++) {
            if (made[i] == 0) continue;
            dctrl[static_cast<Size>(i)].meantol = 10.0 * t.deftol;
            dctrl[static_cast<Size>(i)].maxtol = 10.0 * t.deftol;
        }
        return gridPass(n, made, rprop, sense, dctrl.data(), surf, 1, t, tol2, con);
    }
    // sys.genflg 7.
    fillScaledCtrl(n, made, ctrl, sense, surf, t, &dctrl);
    st = boundSurfacePass(gen, snapshot, 2, 8, n, made, rprop, ctrl, sense, dctrl.data(), surf, t,
                          tol2, con);
    if (st == 0) st = backToModel(n, made, rprop, surf);
    if (st != 0) return st;
    traceInt("<*deform>=", 2);
    st = srfit3DeformBoundCurveGx(n, made, rprop, sense, dctrl.data(), surf, t.maxdtol, t.errtol,
                                  tol2, con, topo);
    if (st != 0) return st;
    traceInt("<*deform>=", 3);
    // A surface the first pass left as it was repeats its fair grid run in the second one.
    std::vector<FairGridKeep> keeps(static_cast<Size>(n < 0 ? 0 : n) + 1);
    st = srfit3DeformSurfaceGx(n, made, rprop, sense, dctrl.data(), surf, 2, t.seltol, t.errtol,
                               tol2, con, keeps.data());
    if (st != 0) return st;
    traceInt("<*deform>=", 4);
    return srfit3DeformSurfaceGx(n, made, rprop, sense, dctrl.data(), surf, 1, t.seltol, t.errtol,
                                 tol2, con, keeps.data());
}

// The method branch of superAutoDeformSurface2 (sys.genflg 8, genpara.deformlevel 1 to 3).
static int methodBranch2(const GenParam& gen, int n, const int* made, const RegionProp* rprop,
                         const SurfFitCtrl* ctrl, const LocalPntSet* sense, Bsf* surf,
                         const StageTols& t, const double tol2[2], BrepModel* topo, ConSurf* con) {
    const char* name = "superAutoDeformSurface2";
    std::vector<DeformCtrl> dctrl;
    fillScaledCtrl(n, made, ctrl, sense, surf, t, &dctrl);
    // The vertex positions before any method, for the bound-surface pass.
    const std::vector<double> snapshot = vertexSnapshot(*con);
    int st = 0;
    // deformlevel 1 skips the bound-surface pass and goes straight back to model coordinates.
    // deformlevel 2 runs 1 form x 4 deformations and deformlevel 3 runs 2 x 8.
    if (gen.deformlevel == 2 || gen.deformlevel == 3) {
        const bool two = gen.deformlevel == 2;
        st = boundSurfacePass(gen, snapshot, two ? 1 : 2, two ? 4 : 8, n, made, rprop, ctrl, sense,
                              dctrl.data(), surf, t, tol2, con);
    }
    if (st == 0) st = backToModel(n, made, rprop, surf);
    if (st != 0) return st;
    traceInt("<*deform>=", 2);
    st = srfit3GenRegularCurve(n, made, surf, t.maxdtol, tol2, con, topo);
    if (st != 0) return st;
    // Progress steps 82 and 83 bracket the base-surface pass, and the driver writes 84 at the end.
    progressWriteStep(82, name, 0);
    st = srfit3DeformBaseSurface1(n, made, rprop, ctrl, sense, dctrl.data(), surf, made, t.errtol,
                                  tol2, con);
    if (st != 0) return st;
    progressWriteStep(83, name, 0);
    traceInt("<*deform>=", 3);
    // A surface the first pass left as it was repeats its fair grid run in the second one.
    std::vector<FairGridKeep> keeps(static_cast<Size>(n < 0 ? 0 : n) + 1);
    st = srfit3DeformBaseSurfaceGx(n, made, rprop, ctrl, sense, dctrl.data(), surf, 2, t.seltol,
                                   t.errtol, tol2, con, keeps.data());
    if (st != 0) return st;
    traceInt("<*deform>=", 4);
    return srfit3DeformBaseSurfaceGx(n, made, rprop, ctrl, sense, dctrl.data(), surf, 1, t.seltol,
                                     t.errtol, tol2, con, keeps.data());
}

int superAutoDeformSurface(const MeshData& mesh, const SysParam& sys, const GenParam& gen, int n,
                           int* made, const RegionProp* rprop, const int* map,
                           const FragmentClass* fclass, SurfFitCtrl* ctrl, const SurfFitErr* err,
                           LocalPntSet* sense, Bsf* surf, const double tol2[2], BrepModel* topo,
                           ConSurf* con) {
    TraceFrame frame(kTrace, "superAutoDeformSurface");
    const StageTols t = readTols(sys, gen, tol2);
    // stageStart receives topo read-only. Only the later curve steps get the mutable pointer.
    int st = stageStart(mesh, gen, n, made, rprop, fclass, surf, t, *topo, con);
    if (st == 0) {
        // With conflg 0, or settings no branch covers, the surfaces only return to model
        // coordinates and get boundary curves. "deformroute=" is logged only when conflg asked for
        // deformation.
        if (sys.conflg == 0 || !methodBranchKnown(sys, gen, false)) {
            if (sys.conflg != 0) traceInt("deformroute=", sys.genflg);
            st = backToModel(n, made, rprop, surf);
            if (st == 0) st = srfit2GenBoundCurve(n, made, surf, t.maxdtol, tol2, con, topo);
        } else {
            st = methodBranch1(gen, sys.genflg, n, made, rprop, fclass, ctrl, err, sense, surf, t,
                               tol2, topo, con);
        }
    }
    // Any failure skips the after totals and the fairing.
    if (st != 0) {
        traceError(kTrace, st);
        return st;
    }
    gapStatistics(n, made, *con, t.mintol, true);
    // The quality figures are logged whatever status srfitCalcSurfQuality returns. Only the
    // fairing call's status can end the driver here.
    if (sys.fairflg == 1) {
        double quality = 0.0;
        srfitCalcSurfQuality(n, made, fclass, surf, rprop, &quality);
        traceReal("srfchk1=", quality);
        // The second tolerance is half the allowance: allowance 0.2 gives {0.2, 0.1}.
        const double fairtol[2] = {gen.allowance, 0.5 * gen.allowance};
        double energy[2] = {0.0, 0.0};
        st = srfitGenFairSurface(mesh, n, made, rprop, map, fclass, fairtol, tol2, *con, surf,
                                 energy);
        if (st != 0) {
            traceError(kTrace, st);
            return st;
        }
        traceRealArray("quality=", energy, 2);
        srfitCalcSurfQuality(n, made, fclass, surf, rprop, &quality);
        traceReal("srfchk2=", quality);
    }
    return 0;
}

int superAutoDeformSurface2(const MeshData& mesh, const SysParam& sys, const GenParam& gen, int n,
                            int* made, const RegionProp* rprop, const int*,
                            const FragmentClass* fclass, SurfFitCtrl* ctrl, const SurfFitErr*,
                            LocalPntSet* sense, Bsf* surf, uint8_t* curveflg, Bcv* curves,
                            CurveFitCtrl* lctrl, const double tol2[2], BrepModel* topo,
                            ConSurf* con) {
    const char* name = "superAutoDeformSurface2";
    TraceFrame frame(kTrace, name);
    const StageTols t = readTols(sys, gen, tol2);
    // These are logged before the start, so they appear even when stageStart fails.
    traceReal("meandeformtol=", t.deftol);
    traceReal("maxdeformtol=", t.maxdtol);
    traceInt("deformlevel=", gen.deformlevel);
    traceReal("reformrate=", t.reformrate);
    int st = stageStart(mesh, gen, n, made, rprop, fclass, surf, t, *topo, con);
    if (st == 0) {
        if (sys.conflg == 0 || !methodBranchKnown(sys, gen, true)) {
            if (sys.conflg != 0) traceInt("deformroute=", sys.genflg);
            st = backToModel(n, made, rprop, surf);
            if (st == 0)
                st = srfit3GenSimpleCurve2(mesh, *topo, t.maxdtol, tol2, curveflg, curves, lctrl);
            if (st == 0) st = srfit3GenRegularCurve(n, made, surf, t.maxdtol, tol2, con, topo);
        } else {
            st = methodBranch2(gen, n, made, rprop, ctrl, sense, surf, t, tol2, topo, con);
        }
    }
    if (st != 0) {
        traceError(kTrace, st);
        return st;
    }
    // Progress step 84 and the after totals are written only on success.
    progressWriteStep(84, name, 3);
    gapStatistics(n, made, *con, t.mintol, true);
    return 0;
}
