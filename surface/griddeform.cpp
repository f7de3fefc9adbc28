#include "surface/griddeform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/gridsurf.h"
#include "bspline/project.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surface/deformsetup.h"
#include "surftools/fairing.h"

namespace {

using Size = std::size_t;

constexpr int kTraceForm1 = 26248;
constexpr int kTraceForm2 = 26268;

// How a variant chooses its surfaces.
enum class Choose { ByGap, BySelection };

// What one pass of a variant does.
struct PassSpec {
    const char* name;
    int trace;
    int form;        // 1 grid heights and refit, 2 fair grid surface
    Choose choose;   // by gap test against seltol or by the input selection
    bool project;    // parameters by projection (G and base) or local x, y (plain)
    bool formCheck;  // base variants: control-net lengths against the fit controls
    double seltol;   // gap tolerance of the choice
    int mode;        // form 2: rounds - 1
};

// The arguments every variant shares.
struct PassArgs {
    int n;
    const int* made;
    const RegionProp* rprop;
    const SurfFitCtrl* fctrl;  // base variants only
    const LocalPntSet* lps;
    const DeformCtrl* dctrl;
    Bsf* surf;
    const int* selectIn;  // form 1 G and base variants
    int* selectOut;       // form 2 G and base variants
    double errtol;
    double tol;
    ConSurf* con;
    FairGridKeep* keeps;  // form 2: per surface, the runs of the fair grid surface; may be null
};

// The working arrays of one call, sized once from the record's used point count.
struct Collected {
    int count = 0;
    std::vector<unsigned char> lineEnd;  // 1 at the last point of each constraint line
    std::vector<double> uv;              // parameters of each point
    std::vector<double> loc;             // the vertex in the surface's frame
    std::vector<int> index;              // the constraint-record point behind it
};

}  // namespace

static void frameAxes(const RegionProp& f, double axis[3][3]) {
    for (int d = 0; d < 3; d++) {
        axis[0][d] = f.axisX[d];
        axis[1][d] = f.axisY[d];
        axis[2][d] = f.axisZ[d];
    }
}

// A local point taken back to model coordinates.
static void toModel(const RegionProp& f, const double* q, double* p) {
    for (int d = 0; d < 3; d++)
        p[d] = f.origin[d] + q[0] * f.axisX[d] + q[1] * f.axisY[d] + q[2] * f.axisZ[d];
}

// Whether surface i has a constraint point farther than t.
static bool hasGapBeyond(int i, const ConSurf& con, double t) {
    int cnt = 0, over = 0;
    double stat[3];
    srfitEvalGapSurf(i, con, t, &cnt, &over, stat);
    return over > 0;
}

// Collects the constraint points of surface i: their vertices in the frame of i, their
// parameters (local x, y, or projected onto the working copy) and line-end marks. Returns 0; 1
// when the lines name more points than the record uses or entries outside those in use; the
// status of a failing projection.
static int collectPoints(int i, const ConSurf& con, const RegionProp& f, const Bsf& work,
                         bool project, Collected* c) {
    double axis[3][3];
    frameAxes(f, axis);
    c->count = 0;
    const int m = con.npntUsed;
    for (int k = 0; k < con.nlineUsed; k++) {
        if (con.lineSurf[static_cast<Size>(k)] != i) continue;
        const int start = con.lineStart[static_cast<Size>(k)];
        const int cnt = con.lineCount[static_cast<Size>(k)];
        if (cnt <= 0) continue;
        if (start < 0 || start + cnt > m) return 1;
        for (int j = start; j < start + cnt; j++) {
            if (c->count >= m) return 1;
            const int v = con.pntVrtx[static_cast<Size>(j)];
            if (v < 0 || v >= con.nvrtxUsed) return 1;
            const Size q = static_cast<Size>(c->count);
            double* loc = &c->loc[3 * q];
            double* uv = &c->uv[2 * q];
            cagdPntToLocal(f.origin, axis, &con.vrtxXyz[3 * static_cast<Size>(v)], loc);
            if (project) {
                double foot[3];
                int st = cagdProjPntBsfInit(work, loc, uv, foot);
                if (st == 0) st = cagdProjPntBsf(work, loc, uv, foot);
                if (st != 0) return st;
            } else {
                uv[0] = loc[0];
                uv[1] = loc[1];
            }
            c->lineEnd[q] = 0;
            c->index[q] = j;
            c->count++;
        }
        if (c->count > 0) c->lineEnd[static_cast<Size>(c->count - 1)] = 1;
    }
    return 0;
}

// Core step of form 1: heights on the grid from the gaps of the collected points and a refit
// through the corrected grid. Returns true with *out set when a new surface was made.
static bool gridHeightsAndRefit(const Bsf& work, const Collected& c, const DeformCtrl& dc,
                                double tol, Bsf* out) {
    if (work.nsgmu < 1 || work.nsgmv < 1) return false;
    const int nu = 6 * std::max(work.nsgmu, 4);
    const int nv = 6 * std::max(work.nsgmv, 4);
    const double ur[2] = {work.brku[0], work.brku[static_cast<Size>(work.nsgmu)]};
    const double vr[2] = {work.brkv[0], work.brkv[static_cast<Size>(work.nsgmv)]};
    const double du = (ur[1] - ur[0]) / nu, dv = (vr[1] - vr[0]) / nv;
    if (tol > du || tol > dv) return false;
    const Size np = static_cast<Size>(c.count);
    // smp, rowu and grid are filled before they are read (any failure returns first), so they
    // are left uninitialised rather than zeroed.
    const auto smp = std::make_unique_for_overwrite<double[]>(3 * np);
    for (Size q = 0; q < np; q++) {
        double p[3];
        if (cagdEvalBsf(work, &c.uv[2 * q], p) != 0) return false;
        smp[3 * q] = c.uv[2 * q];
        smp[3 * q + 1] = c.uv[2 * q + 1];
        smp[3 * q + 2] = p[2] - c.loc[3 * q + 2];
    }
    const Size ng = static_cast<Size>(nu + 1) * static_cast<Size>(nv + 1);
    std::vector<double> height(ng, 0.0);
    if (cagdLsqGridHeight(nu + 1, nv + 1, ur, vr, c.count, c.lineEnd.data(), smp.get(), work.mu,
                          work.mv, work.nsgmu, work.nsgmv, dc.grdwgtu, dc.grdwgtv, dc.grdwgt0,
                          height.data()) != 0)
        return false;
    // The grid points: the basis rows of a grid column or row are found once and summed per
    // point, the values and statuses of cagdEvalBsf at each point.
    if (cagdEvalBsfCheck(work) != 0) return false;
    const auto rowu = std::make_unique_for_overwrite<BsfRows[]>(static_cast<Size>(nu) + 1);
    for (int col = 0; col <= nu; col++)
        cagdEvalBsfRows(work, 0, ur[0] + col * du, 0, &rowu[static_cast<Size>(col)]);
    BsfRows rowv;
    const auto grid = std::make_unique_for_overwrite<double[]>(3 * ng);
    for (int r = 0; r <= nv; r++) {
        cagdEvalBsfRows(work, 1, vr[0] + r * dv, 0, &rowv);
        for (int col = 0; col <= nu; col++) {
            const Size g =
                static_cast<Size>(r) * static_cast<Size>(nu + 1) + static_cast<Size>(col);
            double p[3];
            if (cagdEvalBsfSum(work, rowu[static_cast<Size>(col)], rowv, 0, 0, p) != 0)
                return false;
            grid[3 * g] = p[0];
            grid[3 * g + 1] = p[1];
            grid[3 * g + 2] = p[2] - height[g];
        }
    }
    int made = 0;
    if (srfitCalcGridPointSurface(nu + 1, nv + 1, ur, vr, grid.get(), work, &made, out) != 0 ||
        made == 0) {
        cagdFreBsf(out);
        return false;
    }
    return true;
}

// Core step of form 2: the fair grid surface of the collected points (its run taken from or
// stored in keep when given).
static bool fairGridSurface(const Bsf& work, const Collected& c, int mode, double errtol,
                            double tol, FairGridKeep* keep, Bsf* out) {
    int changed = 0;
    if (cagd2CalcFairGridSurfaceKeep(c.count, c.lineEnd.data(), c.loc.data(), work, mode, errtol,
                                     tol, out, &changed, keep) != 0 ||
        changed == 0) {
        cagdFreBsf(out);
        return false;
    }
    return true;
}

// Target test: the mean and the largest distance of the surface's target points to the new
// surface within meantol and maxtol.
static bool targetsHold(const Bsf& s, const LocalPntSet& t, const DeformCtrl& dc) {
    double sum = 0.0, mx = 0.0;
    int cnt = 0;
    for (int q = 0; q < t.count; q++) {
        const Size sq = static_cast<Size>(q);
        double uv[2] = {t.uv[2 * sq], t.uv[2 * sq + 1]}, foot[3];
        if (cagdProjPntBsf(s, &t.xyz[3 * sq], uv, foot) != 0) continue;
        const double d = mathDistPntPnt(&t.xyz[3 * sq], foot);
        sum += d;
        if (d > mx) mx = d;
        cnt++;
    }
    const double mean = cnt > 0 ? sum / cnt : 0.0;
    return !(mean > dc.meantol || mx > dc.maxtol);
}

// Form test: the new control net at most half as long again as the fitted one each way.
static bool formHolds(const Bsf& s, const SurfFitCtrl& fc) {
    double ulen = 0.0, vlen = 0.0;
    if (cagd2CalcFormPropBsf(s, &ulen, &vlen) != 0) return false;
    return !(ulen > 1.5 * fc.meanform || vlen > 1.5 * fc.maxform);
}

// Count test: the points beyond errtol on the old and on the new surface; the projections onto
// the new surface are kept (feet and parameters; ok 0 where it failed) for the write-back.
static bool countHolds(const Bsf& work, const Bsf& fresh, const Collected& c, double errtol,
                       std::vector<double>* feet, std::vector<double>* uvs,
                       std::vector<uint8_t>* ok) {
    int eOld = 0, eNew = 0;
    const Size np = static_cast<Size>(c.count);
    feet->assign(3 * np, 0.0);
    uvs->assign(2 * np, 0.0);
    ok->assign(np, 0);
    for (Size q = 0; q < np; q++) {
        const double* loc = &c.loc[3 * q];
        double uv[2] = {c.uv[2 * q], c.uv[2 * q + 1]}, foot[3];
        if (cagdProjPntBsf(work, loc, uv, foot) == 0 && mathDistPntPnt(loc, foot) > errtol) eOld++;
        double* nuv = &(*uvs)[2 * q];
        nuv[0] = c.uv[2 * q];
        nuv[1] = c.uv[2 * q + 1];
        if (cagdProjPntBsf(fresh, loc, nuv, &(*feet)[3 * q]) == 0) {
            (*ok)[q] = 1;
            if (mathDistPntPnt(loc, &(*feet)[3 * q]) > errtol) eNew++;
        }
    }
    return eNew <= eOld;
}

// Writes the feet of the collected points of a replaced surface: the projection onto the new
// surface, else the new surface at the point's parameters, else the vertex itself.
static void writeFeet(const RegionProp& f, const Bsf& fresh, const Collected& c,
                      const std::vector<double>& feet, const std::vector<double>& uvs,
                      const std::vector<uint8_t>& ok, ConSurf* con) {
    for (Size q = 0; q < static_cast<Size>(c.count); q++) {
        const Size j = static_cast<Size>(c.index[q]);
        double local[3];
        const double* uv = &c.uv[2 * q];
        if (ok[q] != 0) {
            for (int d = 0; d < 3; d++) local[d] = feet[3 * q + static_cast<Size>(d)];
            uv = &uvs[2 * q];
        } else if (cagdEvalBsf(fresh, uv, local) != 0) {
            for (int d = 0; d < 3; d++) local[d] = c.loc[3 * q + static_cast<Size>(d)];
        }
        toModel(f, local, &con->pntXyz[3 * j]);
        con->pntUv[2 * j] = uv[0];
        con->pntUv[2 * j + 1] = uv[1];
    }
}

// Tries one surface: working copy, constraint points, core step and the tests; a kept surface
// replaces surf[i]. Returns 0 (also when the surface is skipped or rejected) or the status that
// ends the call.
static int treatSurface(const PassSpec& spec, const PassArgs& a, int i, Collected* c) {
    traceInt(spec.form == 1 ? "*surf1=" : "*surf2=", i);
    const RegionProp& f = a.rprop[i];
    double axis[3][3];
    frameAxes(f, axis);
    Bsf work;
    if (cagdCopyBsf(a.surf[i], &work) != 0) return 0;
    cagdTranLcBsf(f.origin, axis, &work);
    const int st = collectPoints(i, *a.con, f, work, spec.project, c);
    if (st != 0) return st;
    Bsf fresh;
    const DeformCtrl& dc = a.dctrl[i];
    const bool made = spec.form == 1
                          ? gridHeightsAndRefit(work, *c, dc, a.tol, &fresh)
                          : fairGridSurface(work, *c, spec.mode, a.errtol, a.tol,
                                            a.keeps != nullptr ? &a.keeps[i] : nullptr, &fresh);
    if (!made) return 0;
    std::vector<double> feet, uvs;
    std::vector<uint8_t> ok;
    if (!targetsHold(fresh, a.lps[i], dc)) return 0;
    if (spec.formCheck && !formHolds(fresh, a.fctrl[i])) return 0;
    if (!countHolds(work, fresh, *c, a.errtol, &feet, &uvs, &ok)) return 0;
    // Accept: the feet come from the new surface (in the frame, taken back to the model); the
    // new surface, taken back as well, is moved into place only then.
    writeFeet(f, fresh, *c, feet, uvs, ok, a.con);
    cagdTranGlBsf(f.origin, axis, &fresh);
    cagdFreBsf(&a.surf[i]);
    a.surf[i] = std::move(fresh);
    if (a.selectOut != nullptr) a.selectOut[i] = 1;
    return 0;
}

// The gap statistics after a pass, without the surfaces whose largest gap exceeds their maxtol.
static void passStatistics(int form, const PassArgs& a) {
    static const char* const kForm1[5] = {
        "<chkcnt_gridsurface1>=", "<errcnt_gridsurface1>=", "<errate_gridsurface1>=",
        "<avelen_gridsurface1>=", "<maxlen_gridsurface1>="};
    static const char* const kForm2[5] = {
        "<chkcnt_gridsurface2>=", "<errcnt_gridsurface2>=", "<errate_gridsurface2>=",
        "<avelen_gridsurface2>=", "<maxlen_gridsurface2>="};
    const GapTotals g =
        deformGapTotals(a.n, a.made, *a.con, a.tol, [&a](int i) { return a.dctrl[i].maxtol; });
    deformLogGapTotals(g, form == 1 ? kForm1 : kForm2);
}

// The pass skeleton of the six variants.
static int runPass(const PassSpec& spec, const PassArgs& a) {
    TraceFrame frame(spec.trace, spec.name);
    if (a.n < 0 || a.con->npntUsed < 0) {
        traceError(spec.trace, 1);
        return 1;
    }
    std::vector<uint8_t> chosen(static_cast<Size>(a.n) + 1, 0);
    if (a.selectOut != nullptr)
        for (int i = 0; i <= a.n; i++) a.selectOut[i] = 0;
    for (int i = 1; i <= a.n; i++) {
        if (spec.choose == Choose::BySelection)
            chosen[static_cast<Size>(i)] = a.selectIn[i] != 0 ? 1 : 0;
        else
            chosen[static_cast<Size>(i)] =
                a.made[i] != 0 && hasGapBeyond(i, *a.con, spec.seltol) ? 1 : 0;
    }
    const Size m = static_cast<Size>(a.con->npntUsed);
    Collected c;
    c.lineEnd.assign(m, 0);
    c.uv.assign(2 * m, 0.0);
    c.loc.assign(3 * m, 0.0);
    c.index.assign(m, 0);
    for (int i = 1; i <= a.n; i++) {
        if (chosen[static_cast<Size>(i)] == 0) continue;
        const int st = treatSurface(spec, a, i, &c);
        if (st != 0) {
            traceError(spec.trace, st);
            return st;
        }
    }
    passStatistics(spec.form, a);
    return 0;
}

static PassArgs makeArgs(int n, const int* made, const RegionProp* rprop, const SurfFitCtrl* fctrl,
                         const LocalPntSet* lps, const DeformCtrl* dctrl, Bsf* surf,
                         const int* selectIn, int* selectOut, double errtol, const double* tol,
                         ConSurf* con, FairGridKeep* keeps = nullptr) {
    return PassArgs{n,        made,      rprop,  fctrl, lps, dctrl, surf,
                    selectIn, selectOut, errtol, *tol,  con, keeps};
}

int srfit3DeformSurface1(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                         const DeformCtrl* dctrl, Bsf* surf, double errtol, const double* tol,
                         ConSurf* con) {
    const PassSpec spec{
        "srfit3DeformSurface1", kTraceForm1, 1, Choose::ByGap, false, false, *tol, 0};
    return runPass(spec, makeArgs(n, made, rprop, nullptr, lps, dctrl, surf, nullptr, nullptr,
                                  errtol, tol, con));
}

int srfit3DeformSurface2(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                         const DeformCtrl* dctrl, Bsf* surf, int mode, double errtol,
                         const double* tol, ConSurf* con) {
    const PassSpec spec{
        "srfit3DeformSurface2", kTraceForm2, 2, Choose::ByGap, false, false, *tol, mode};
    return runPass(spec, makeArgs(n, made, rprop, nullptr, lps, dctrl, surf, nullptr, nullptr,
                                  errtol, tol, con));
}

int srfit3DeformSurface1G(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                          const DeformCtrl* dctrl, Bsf* surf, const int* select, double errtol,
                          const double* tol, ConSurf* con) {
    const PassSpec spec{
        "srfit3DeformSurface1G", kTraceForm1, 1, Choose::BySelection, true, false, *tol, 0};
    return runPass(spec, makeArgs(n, made, rprop, nullptr, lps, dctrl, surf, select, nullptr,
                                  errtol, tol, con));
}

// srfit3DeformSurface2G with the runs of the fair grid surface kept per surface in keeps.
static int deformSurface2G(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                           const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                           double errtol, const double* tol, int* select, ConSurf* con,
                           FairGridKeep* keeps) {
    const PassSpec spec{
        "srfit3DeformSurface2G", kTraceForm2, 2, Choose::ByGap, true, false, seltol, mode};
    return runPass(spec, makeArgs(n, made, rprop, nullptr, lps, dctrl, surf, nullptr, select,
                                  errtol, tol, con, keeps));
}

int srfit3DeformSurface2G(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                          const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                          double errtol, const double* tol, int* select, ConSurf* con) {
    return deformSurface2G(n, made, rprop, lps, dctrl, surf, mode, seltol, errtol, tol, select, con,
                           nullptr);
}

int srfit3DeformBaseSurface1(int n, const int* made, const RegionProp* rprop,
                             const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                             const DeformCtrl* dctrl, Bsf* surf, const int* select, double errtol,
                             const double* tol, ConSurf* con) {
    const PassSpec spec{
        "srfit3DeformBaseSurface1", kTraceForm1, 1, Choose::BySelection, true, true, *tol, 0};
    return runPass(
        spec, makeArgs(n, made, rprop, fctrl, lps, dctrl, surf, select, nullptr, errtol, tol, con));
}

// srfit3DeformBaseSurface2 with the runs of the fair grid surface kept per surface in keeps.
static int deformBaseSurface2(int n, const int* made, const RegionProp* rprop,
                              const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                              const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                              double errtol, const double* tol, int* select, ConSurf* con,
                              FairGridKeep* keeps) {
    const PassSpec spec{
        "srfit3DeformBaseSurface2", kTraceForm2, 2, Choose::ByGap, true, true, seltol, mode};
    return runPass(spec, makeArgs(n, made, rprop, fctrl, lps, dctrl, surf, nullptr, select, errtol,
                                  tol, con, keeps));
}

int srfit3DeformBaseSurface2(int n, const int* made, const RegionProp* rprop,
                             const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                             const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                             double errtol, const double* tol, int* select, ConSurf* con) {
    return deformBaseSurface2(n, made, rprop, fctrl, lps, dctrl, surf, mode, seltol, errtol, tol,
                              select, con, nullptr);
}

int srfit3DeformSurfaceGx(int n, const int* made, const RegionProp* rprop, const LocalPntSet* lps,
                          const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                          double errtol, const double* tol, ConSurf* con, FairGridKeep* keeps) {
    TraceFrame frame(kTraceForm2, "srfit3DeformSurfaceGx");
    std::vector<int> select(static_cast<Size>(n < 0 ? 0 : n) + 1, 0);
    int st = deformSurface2G(n, made, rprop, lps, dctrl, surf, mode, seltol, errtol, tol,
                             select.data(), con, keeps);
    if (st == 0)
        st = srfit3DeformSurface1G(n, made, rprop, lps, dctrl, surf, select.data(), errtol, tol,
                                   con);
    if (st != 0) traceError(kTraceForm2, st);
    return st;
}

int srfit3DeformBaseSurfaceGx(int n, const int* made, const RegionProp* rprop,
                              const SurfFitCtrl* fctrl, const LocalPntSet* lps,
                              const DeformCtrl* dctrl, Bsf* surf, int mode, double seltol,
                              double errtol, const double* tol, ConSurf* con, FairGridKeep* keeps) {
    TraceFrame frame(kTraceForm2, "srfit3DeformBaseSurfaceGx");
    std::vector<int> select(static_cast<Size>(n < 0 ? 0 : n) + 1, 0);
    int st = deformBaseSurface2(n, made, rprop, fctrl, lps, dctrl, surf, mode, seltol, errtol, tol,
                                select.data(), con, keeps);
    if (st == 0)
        st = srfit3DeformBaseSurface1(n, made, rprop, fctrl, lps, dctrl, surf, select.data(),
                                      errtol, tol, con);
    if (st != 0) traceError(kTraceForm2, st);
    return st;
}
