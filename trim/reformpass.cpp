#include "trim/reformpass.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "bspline/basesurf.h"
#include "bspline/project.h"
#include "bspline/queries.h"
#include "numerics/index.h"
#include "numerics/polyset.h"
#include "numerics/vector.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "trim/basebuild.h"
#include "trim/basecheck.h"
#include "trim/curverefit.h"
#include "trim/orient.h"

static constexpr int kPassTrace = 26225;

// Progress steps over which a pass spreads its surfaces.
static constexpr int kFirstProgressStep = 88;
static constexpr int kLastProgressStep = 92;
// A surface with fewer base points is left alone.
static constexpr int kLeastBasePoints = 8;
// Base points per segment pair below which a base has too many controls.
static constexpr int kPointsPerSegmentPair = 16;

// Which pass runs: its number decides the steps, their labels and their builders.
enum class Pass { kTwo, kThree, kFive };

// One surface as the steps see it: its fit data, the region's simple surface, the loop-sample
// buffer (refilled by the curve step) and the mean projection distance of the base points on the
// current base, kept until the base changes so that no step projects them twice on one base; the
// error pairs of the current base likewise, kept until the base or the loop samples change. The
// feet of the base points and of the loop samples on the current base are kept too (until the
// base, or for the samples the samples, change), so that the mean, the error pairs and the size
// check project each point once per base.
struct SurfaceWork {
    int isurf = 0;
    ReformFitData fit;
    double* lpnt = nullptr;
    int capacity = 0;
    const Bsf* simple = nullptr;
    TrimSurface* t = nullptr;
    bool haveMean = false;
    bool meanFound = false;
    double mean = 0.0;
    bool haveCheck = false;
    double checkVx[2] = {0.0, 0.0};
    double checkBp[2] = {0.0, 0.0};
    bool haveBaseFeet = false;
    PointFeet baseFeet;
    bool haveLoopFeet = false;
    PointFeet loopFeet;
};

// Whether projections onto s may write error lines (a rational surface with a vanishing weight):
// such a base is projected afresh each time so that the trace keeps every line.
static bool rationalBase(const Bsf& s) {
    return s.nwgtu != 0 && s.nwgtv != 0;
}

// The kept feet of the base points on w's current base; null for a rational base.
static PointFeet* baseFeet(SurfaceWork* w) {
    if (rationalBase(w->t->bsf)) return nullptr;
    if (!w->haveBaseFeet) {
        srfit3ClearPointFeet(w->fit.nump, &w->baseFeet);
        w->haveBaseFeet = true;
    }
    return &w->baseFeet;
}

// The kept feet of the loop samples on w's current base; null for a rational base.
static PointFeet* loopFeet(SurfaceWork* w) {
    if (rationalBase(w->t->bsf)) return nullptr;
    if (!w->haveLoopFeet) {
        srfit3ClearPointFeet(w->fit.nbp, &w->loopFeet);
        w->haveLoopFeet = true;
    }
    return &w->loopFeet;
}

// Forgets everything measured on w's base (the base or the trimmed surface was replaced).
static void forgetBase(SurfaceWork* w) {
    w->haveMean = false;
    w->haveCheck = false;
    w->haveBaseFeet = false;
    w->haveLoopFeet = false;
}

// Builds the trimmed surface again around its (new) base so that the outer loop runs
// counter-clockwise in the base's parameters; the loops move into the orientation and back when
// it fails, so they are never copied twice. The parameter-space curves are released either way.
static void reorient(TrimSurface* t) {
    TrimLoops loops;
    loops.nouter = t->nouter;
    loops.ninner = t->ninner;
    loops.outer = std::move(t->outer);
    loops.inner = std::move(t->inner);
    t->outer = Blop{};
    t->inner.clear();
    TrimSurface oriented;
    if (srfitGenOrientTrimSurf(t->bsf, loops, &oriented) == 0) {
        cagdFreBsf(&t->bsf);
        *t = std::move(oriented);
        cagdFreBlop(&loops.outer);
        for (Blop& b : loops.inner) cagdFreBlop(&b);
    } else {
        cagdFreTbsf(&oriented);
        t->outer = std::move(loops.outer);
        t->inner = std::move(loops.inner);
    }
    cagdFreUVlop(t);
}

// Stores a copy of the candidate as the base surface with its whole breakpoint range in use.
// Returns 0 or the status of the copy (the surface then unchanged).
static int replaceBase(const Bsf& cand, SurfaceWork* w) {
    Bsf copy;
    const int status = cagdCopyBsf(cand, &copy);
    if (status != 0 || !hasDomain(copy)) {
        cagdFreBsf(&copy);
        return status != 0 ? status : 1;
    }
    TrimSurface* t = w->t;
    cagdFreBsf(&t->bsf);
    t->bsf = std::move(copy);
    t->upara[0] = t->bsf.brku[0];
    t->upara[1] = t->bsf.brku[at(t->bsf.nsgmu)];
    t->vpara[0] = t->bsf.brkv[0];
    t->vpara[1] = t->bsf.brkv[at(t->bsf.nsgmv)];
    reorient(t);
    forgetBase(w);
    return 0;
}

// The mean distance of the base points from the current base (cagdProjPntBsfInit, then
// cagdProjPntBsf; points that fail are left out). *found is false when no point projects.
static double baseMeanDistance(SurfaceWork* w, bool* found) {
    if (!w->haveMean) {
        bool done = false;
        w->mean = srfit3MeanPointDistance(w->t->bsf, w->fit.nump, w->fit.bpnt, baseFeet(w), &done);
        w->meanFound = done;
        w->haveMean = true;
    }
    *found = w->meanFound;
    return w->mean;
}

// Clears the made flag of a candidate whose control net reaches beyond the box of the base
// points by more than the part's size: it counts as not made.
static void refuseRunaway(const Bsf& cand, const ReformFitData& fit, int* flag) {
    if (*flag == 1 && netReachBeyond(cand, fit.nump, fit.bpnt) > fit.part) *flag = 0;
}

static double baseRate(const Bsf& s, const ReformFitData& fit) {
    double rate = 0.0;
    superCheckBaseSurface(s, fit.nump, fit.bpnt, &rate);
    return rate;
}

// The base points' and loop samples' error pairs on s.
static void checkSurface(const Bsf& s, const ReformFitData& fit, double vx[2], double bp[2]) {
    superCheckTrimSurface(s, fit.nump, fit.bpnt, fit.nbp, fit.lpnt, vx, bp);
}

// The error pairs of w's current base: measured once per base and loop samples, then taken from
// w (in a frame of the same name, so the trace keeps its shape). A rational base is measured each
// time, as its projections may write error lines.
static void checkBase(SurfaceWork* w, double vx[2], double bp[2]) {
    if (w->haveCheck) {
        TraceFrame frame(kPassTrace, "superCheckTrimSurface");
        std::copy(w->checkVx, w->checkVx + 2, vx);
        std::copy(w->checkBp, w->checkBp + 2, bp);
        return;
    }
    const Bsf& s = w->t->bsf;
    const ReformFitData& fit = w->fit;
    superCheckTrimSurfaceFeet(s, fit.nump, fit.bpnt, baseFeet(w), fit.nbp, fit.lpnt, loopFeet(w),
                              vx, bp);
    if (!rationalBase(s)) {
        w->haveCheck = true;
        std::copy(vx, vx + 2, w->checkVx);
        std::copy(bp, bp + 2, w->checkBp);
    }
}

// The lost-surface step on w's surface, in its own trace frame.
static int lostBase(SurfaceWork* w) {
    TraceFrame frame(kPassTrace, "srfit3ReformLostBaseSurface");
    const ReformFitData& fit = w->fit;
    const Bsf& b = w->t->bsf;
    if (b.mu != 0 && b.nsgmu != 0 && b.nsgmv != 0) return 0;
    int flag = 0;
    Bsf cand;
    int status = srfit3CreInitBoundSurface(fit.nump, fit.bpnt, fit.nbp, fit.lpnt, fit.origin,
                                           fit.axis, fit.widen, &flag, &cand);
    refuseRunaway(cand, fit, &flag);
    if (status == 0 && flag == 1) {
        traceText("***warning1=", "lost_surface");
        status = replaceBase(cand, w);
    }
    cagdFreBsf(&cand);
    if (status != 0) traceError(kPassTrace, status);
    return status;
}

// The too-many-controls step on w's surface, in its own trace frame.
static int unfairBase(const char* warning, SurfaceWork* w) {
    TraceFrame frame(kPassTrace, "srfit3ReformUnfairBaseSurface");
    const ReformFitData& fit = w->fit;
    const Bsf& b = w->t->bsf;
    if (kPointsPerSegmentPair * b.nsgmu * b.nsgmv < fit.nump) return 0;
    int flag = 0;
    Bsf cand;
    int status = srfit3CreBoundSurface(b, fit.nump, fit.bpnt, fit.nbp, fit.lpnt, fit.origin,
                                       fit.axis, fit.widen, &flag, &cand);
    refuseRunaway(cand, fit, &flag);
    if (status == 0 && flag == 1) {
        traceText(warning, "too_many_controls");
        status = replaceBase(cand, w);
    }
    cagdFreBsf(&cand);
    if (status != 0) traceError(kPassTrace, status);
    return status;
}

int srfit3ReformLostBaseSurface(const ReformFitData& fit, TrimSurface* t) {
    SurfaceWork w;
    w.fit = fit;
    w.t = t;
    return lostBase(&w);
}

int srfit3ReformUnfairBaseSurface(const ReformFitData& fit, const char* warning, TrimSurface* t) {
    SurfaceWork w;
    w.fit = fit;
    w.t = t;
    return unfairBase(warning, &w);
}

// The out-of-zone step: a base whose control net reaches far beyond the base points is rebuilt
// by a graded builder; the candidate is taken when its base rate is lower.
static int outOfZoneStep(Pass pass, const GenParam& gen, SurfaceWork* w) {
    const ReformFitData& fit = w->fit;
    const Bsf& base = w->t->bsf;
    const double rate = baseRate(base, fit);
    traceReal("baserate=", rate);
    const char* warning = pass == Pass::kTwo ? "***warning4=" : "***warning2=";
    const bool upper = rate > gen.highrate;
    if (upper) {
        traceText(warning, "outzone_over8");
    } else if (rate > gen.lowrate) {
        traceText(warning, pass == Pass::kTwo ? "outzone_over4" : "outzone_over");
    } else {
        return 0;
    }
    bool found = false;
    const double d = baseMeanDistance(w, &found);
    if (!found) return 0;  // no base point projects: no tolerance to measure candidates by
    double tol = d;
    if (pass == Pass::kFive) {
        traceReal("avetol=", tol);
    } else {
        tol = 2.0 * d;
        traceReal("limerrtol=", tol);
    }

    int flag = 0;
    int status = 0;
    Bsf cand;
    if (upper) {
        status =
            srfit3CreHardBoundSurface(fit.nump, fit.bpnt, fit.nbp, fit.lpnt, fit.origin, fit.axis,
                                      rate, tol, gen.normalrate, fit.widen, &flag, &cand);
    } else if (pass != Pass::kFive) {
        status = srfit3CreOptmzBoundSurface(*w->simple, fit.nump, fit.bpnt, fit.nbp, fit.lpnt,
                                            fit.origin, fit.axis, rate, tol, gen.normalrate,
                                            fit.widen, &flag, &cand);
    } else {
        Bsf refit;
        status = cagdRefitBsf(*w->simple, base.nsgmu, base.nsgmv, &refit);
        if (status == 0)
            status = srfit3CreOptmzBoundSurface2(refit, fit.nump, fit.bpnt, fit.nbp, fit.lpnt,
                                                 fit.origin, fit.axis, tol, gen.maxtol, rate,
                                                 gen.normalrate, fit.widen, &flag, &cand);
        cagdFreBsf(&refit);
    }
    refuseRunaway(cand, fit, &flag);
    if (status == 0 && flag == 1) {
        const double newrate = baseRate(cand, fit);
        traceReal("newrate=", newrate);
        if (rate > newrate) {
            traceText(pass == Pass::kTwo ? "***change4" : "***change2", "new_base_surface");
            traceInt("mu=", cand.mu);
            traceInt("mv=", cand.mv);
            traceInt("useg=", cand.nsgmu);
            traceInt("vseg=", cand.nsgmv);
            status = replaceBase(cand, w);
        }
    }
    cagdFreBsf(&cand);
    return status;
}

// Non-fitting surface of pass 2: a base the base points leave by more than maxtol is refitted
// with fewer segments; taken when both the mean and the largest distance of the base points drop.
static int nonfitStepA(const GenParam& gen, SurfaceWork* w) {
    const ReformFitData& fit = w->fit;
    double vx[2], bp[2];
    checkBase(w, vx, bp);
    if (!(vx[1] > gen.maxtol)) return 0;
    traceText("***warning3=", "nonfit_surface");
    traceRealArray("vxerror=", vx, 2);
    traceRealArray("bpxerror=", bp, 2);
    int flag = 0;
    Bsf cand;
    int status = srfit3CreBoundSurface(w->t->bsf, fit.nump, fit.bpnt, fit.nbp, fit.lpnt, fit.origin,
                                       fit.axis, fit.widen, &flag, &cand);
    refuseRunaway(cand, fit, &flag);
    if (status == 0 && flag == 1) {
        double vx3[2], bp3[2];
        checkSurface(cand, fit, vx3, bp3);
        traceRealArray("vxerror3=", vx3, 2);
        traceRealArray("bpxerror3=", bp3, 2);
        if (vx[0] > vx3[0] && vx[1] > vx3[1]) {
            traceText("***change3", "new_base_surface");
            status = replaceBase(cand, w);
        }
    }
    cagdFreBsf(&cand);
    return status;
}

// Non-fitting surface of pass 3: a base refitted to the base points alone with more segments;
// taken when the largest distance drops. *done is set when the builder makes nothing (the
// surface's steps end there).
static int nonfitStepB(const GenParam& gen, SurfaceWork* w, bool* done) {
    const ReformFitData& fit = w->fit;
    double vx[2], bp[2];
    checkBase(w, vx, bp);
    if (!(vx[1] > gen.maxtol)) return 0;
    traceText("***error5=", "nonfit_surface");
    traceRealArray("vxerror=", vx, 2);
    int flag = 0;
    Bsf cand;
    int status = srfit3CreBaseSurface2(w->t->bsf, fit.nump, fit.bpnt, fit.origin, fit.axis,
                                       fit.widen, &flag, &cand);
    refuseRunaway(cand, fit, &flag);
    if (status == 0 && flag == 0) *done = true;
    if (status == 0 && flag == 1) {
        double vx3[2], bp3[2];
        checkSurface(cand, fit, vx3, bp3);
        traceRealArray("vxerror3=", vx3, 2);
        if (vx[1] > vx3[1]) {
            traceText("***change5", "new_base_surface");
            status = replaceBase(cand, w);
        }
    }
    cagdFreBsf(&cand);
    return status;
}

// Non-fitting surface of pass 5: the region's simple surface, refitted with the base's segments,
// starts a graded fit whose mean tolerance is the base points' mean distance; taken when the
// largest distance drops.
static int nonfitStepC(const GenParam& gen, SurfaceWork* w) {
    const ReformFitData& fit = w->fit;
    const Bsf& base = w->t->bsf;
    double vx[2], bp[2];
    checkBase(w, vx, bp);
    if (!(vx[1] > gen.maxtol)) return 0;
    traceText("***error5=", "nonfit_surface");
    traceRealArray("vxerror=", vx, 2);
    const double rate = baseRate(base, fit);
    traceReal("baserate=", rate);
    bool found = false;
    const double avetol = baseMeanDistance(w, &found);
    if (!found) return 0;  // no base point projects: no tolerance to measure candidates by
    traceReal("avetol=", avetol);

    Bsf refit, cand;
    int flag = 0;
    int status = cagdRefitBsf(*w->simple, base.nsgmu, base.nsgmv, &refit);
    if (status == 0)
        status = srfit3CreOptmzBoundSurface2(refit, fit.nump, fit.bpnt, fit.nbp, fit.lpnt,
                                             fit.origin, fit.axis, avetol, gen.maxtol, rate,
                                             gen.normalrate, fit.widen, &flag, &cand);
    cagdFreBsf(&refit);
    refuseRunaway(cand, fit, &flag);
    if (status == 0 && flag == 1) {
        double vx3[2], bp3[2];
        checkSurface(cand, fit, vx3, bp3);
        traceRealArray("vxerror3=", vx3, 2);
        if (vx[1] > vx3[1]) {
            traceText("***change5", "new_base_surface");
            status = replaceBase(cand, w);
        }
    }
    cagdFreBsf(&cand);
    return status;
}

// Small or large: a base whose domain is too small or too large for the loop samples is
// extended (trim/basecheck.h).
static int sizeStep(Pass pass, const GenParam& gen, SurfaceWork* w) {
    const ReformFitData& fit = w->fit;
    double vx[2], bp[2];
    if (pass != Pass::kTwo) {
        checkBase(w, vx, bp);
        traceRealArray("+++vxerror=", vx, 2);
    }
    int changed = 0;
    Bsf result;
    int status = srfit3ReformSizeBaseSurfaceFeet(w->t->bsf, fit.nbp, fit.lpnt, loopFeet(w),
                                                 gen.baserate - 1.0, &changed, &result);
    refuseRunaway(result, fit, &changed);
    if (status == 0 && changed == 1) {
        traceText(pass == Pass::kTwo ? "***warning5=" : "***warning4=", "small_large_surface");
        status = replaceBase(result, w);
        if (status == 0 && pass != Pass::kTwo) {
            checkBase(w, vx, bp);
            traceRealArray("+++vxerror=", vx, 2);
        }
    }
    cagdFreBsf(&result);
    return status;
}

// Refills the loop samples from t.
static void resample(const TrimSurface& t, SurfaceWork* w) {
    int nbp = 0;
    srfit3ReformInitCurveData(t, w->capacity, &nbp, w->lpnt);
    w->fit.nbp = nbp;
    w->haveCheck = false;
    w->haveLoopFeet = false;
}

// Non-fitting curve of pass 3: trim curves that stray from the base are refitted on a copy; the
// copy replaces the trimmed surface when its loop samples come closer to the base.
static int nonfitCurveStep(const GenParam& gen, SurfaceWork* w) {
    double vx[2], bp[2];
    checkBase(w, vx, bp);
    if (!(bp[1] > gen.maxtol)) return 0;
    traceText("***warning6=", "nonfit_curve");
    traceRealArray("bpxerror=", bp, 2);
    const double tol[2] = {gen.mintol, gen.minang};
    int change = 0;
    TrimSurface repaired;
    int status = srfit3RefitTrimCurve(*w->t, gen.maxtol, tol, &change, &repaired);
    if (status == 0 && change != 0) {
        resample(repaired, w);
        double vx3[2], bp3[2];
        checkSurface(repaired.bsf, w->fit, vx3, bp3);
        traceRealArray("bperror3=", bp3, 2);
        if (bp[1] > bp3[1]) {
            traceText("***change6", "new_curve");
            TrimSurface copy;
            status = cagdCopyTbsf(repaired, &copy);
            if (status == 0) {
                cagdFreTbsf(w->t);
                *w->t = std::move(copy);
                forgetBase(w);
                resample(*w->t, w);
                checkBase(w, vx, bp);
                traceRealArray("vxerror=", vx, 2);
                traceRealArray("bpxerror=", bp, 2);
            } else {
                cagdFreTbsf(&copy);
            }
        }
    }
    cagdFreTbsf(&repaired);
    return status;
}

static void beginStep(int number, int isurf) {
    char label[16];
    std::snprintf(label, sizeof label, "check%d", number);
    traceInt(label, isurf);
}

// The steps of one surface; the first non-zero status ends them.
static int runSteps(Pass pass, const GenParam& gen, int reformlevel, SurfaceWork* w) {
    const int isurf = w->isurf;
    int status = 0;
    if (pass == Pass::kTwo) {
        beginStep(1, isurf);
        if ((status = lostBase(w)) != 0) return status;
        beginStep(2, isurf);
        if ((status = unfairBase("***warning2=", w)) != 0) return status;
        beginStep(3, isurf);
        if ((status = nonfitStepA(gen, w)) != 0) return status;
        beginStep(4, isurf);
        if ((status = outOfZoneStep(pass, gen, w)) != 0) return status;
        beginStep(5, isurf);
        return sizeStep(pass, gen, w);
    }
    beginStep(2, isurf);
    if ((status = outOfZoneStep(pass, gen, w)) != 0) return status;
    beginStep(3, isurf);
    if ((status = unfairBase("***warning3=", w)) != 0) return status;
    if (reformlevel == 0) return 0;
    beginStep(4, isurf);
    if ((status = sizeStep(pass, gen, w)) != 0) return status;
    if (reformlevel < 2) return 0;
    beginStep(5, isurf);
    if (pass == Pass::kFive) return nonfitStepC(gen, w);
    bool done = false;
    if ((status = nonfitStepB(gen, w, &done)) != 0 || done) return status;
    if (reformlevel < 3) return 0;
    beginStep(6, isurf);
    return nonfitCurveStep(gen, w);
}

// Whether the steps can work on the base: degrees and segment counts non-zero, an outer loop.
static bool examinable(const TrimSurface& t) {
    const Bsf& b = t.bsf;
    return b.mu != 0 && b.mv != 0 && b.nsgmu != 0 && b.nsgmv != 0 && t.nouter != 0;
}

static void writeParameters(Pass pass, const GenParam& gen, int reformlevel) {
    traceReal("exrate=", gen.baserate - 1.0);
    traceReal("maxrate=", gen.widerate - 1.0);
    traceReal("unitlen=", gen.unitlen);
    traceReal("maxband=", gen.maxband);
    traceReal("maxtol=", gen.maxtol);
    traceReal("maxbaserate1=", gen.highrate);
    traceReal("maxbaserate2=", gen.lowrate);
    traceReal("normalrate=", gen.normalrate);
    if (pass != Pass::kTwo) traceInt("reformlevel=", reformlevel);
}

// The frame of a pass: parameters, polygon set, fit-data buffers, and the surfaces in order.
static int runPass(Pass pass, const char* name, const MeshData& mesh, int nregion,
                   const std::vector<int>& regionmap, const GenParam& gen, int reformlevel,
                   const SimpleSurface& simple, const std::vector<unsigned char>& marks,
                   int numsurf, const std::vector<unsigned char>& flags,
                   std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kPassTrace, name);
    writeParameters(pass, gen, reformlevel);
    const int npoly = mesh.loop.num, nvrtx = mesh.vrtx.num;
    if (regionmap.size() < at(std::max(npoly, 0)) || marks.size() < at(std::max(nvrtx, 0))) {
        traceError(kPassTrace, 4);
        return 4;
    }
    PolygonSet set;
    int status = srfitGenPolygonSet(npoly, nregion, regionmap.data(), &set);
    if (status != 0) {
        srfitFrePolygonSet(&set);
        traceError(kPassTrace, status);
        return status;
    }
    std::vector<double> bpnt(3 * at(std::max(nvrtx, 1))), lpnt(3 * at(std::max(nvrtx, 1)));
    const double part = mesh3CalcExtent(mesh);
    const int last =
        std::min({numsurf, static_cast<int>(flags.size()) - 1, static_cast<int>(tbsf->size()) - 1,
                  static_cast<int>(simple.simplesrf.size()) - 1,
                  static_cast<int>(simple.frames.size()) - 1});
    for (int isurf = 1; isurf <= numsurf; isurf++) {
        progressWriteLoop(kFirstProgressStep, kLastProgressStep, numsurf, isurf, name);
        if (isurf > last || flags[at(isurf)] == 0) continue;
        traceInt("*isurf=", isurf);
        TrimSurface& t = (*tbsf)[at(isurf)];
        if (!examinable(t)) continue;
        SurfaceWork w;
        w.isurf = isurf;
        w.t = &t;
        w.lpnt = lpnt.data();
        w.capacity = nvrtx;
        w.simple = &simple.simplesrf[at(isurf)];
        int nump = 0, nbp = 0;
        if (srfit3ReformInitFormData(mesh, set, *tbsf, marks.data(), isurf, &nump, bpnt.data(),
                                     &nbp, lpnt.data()) != 0)
            continue;
        traceInt("nump=", nump);
        w.fit.nump = nump;
        w.fit.bpnt = bpnt.data();
        w.fit.nbp = nbp;
        w.fit.lpnt = lpnt.data();
        const RegionProp& rp = simple.frames[at(isurf)];
        std::copy(rp.origin, rp.origin + 3, w.fit.origin);
        std::copy(rp.axisX, rp.axisX + 3, w.fit.axis[0]);
        std::copy(rp.axisY, rp.axisY + 3, w.fit.axis[1]);
        std::copy(rp.axisZ, rp.axisZ + 3, w.fit.axis[2]);
        w.fit.widen = gen.widerate - 1.0;
        w.fit.part = part;
        if (nump < kLeastBasePoints) continue;
        runSteps(pass, gen, reformlevel, &w);
    }
    srfitFrePolygonSet(&set);
    return 0;
}

int superReformTrimSurface2(const MeshData& mesh, int nregion, const std::vector<int>& regionmap,
                            const GenParam& gen, const SimpleSurface& simple,
                            const std::vector<unsigned char>& marks, int numsurf,
                            const std::vector<unsigned char>& flags,
                            std::vector<TrimSurface>* tbsf) {
    return runPass(Pass::kTwo, "superReformTrimSurface2", mesh, nregion, regionmap, gen, 0, simple,
                   marks, numsurf, flags, tbsf);
}

int superReformTrimSurface3(const MeshData& mesh, int nregion, const std::vector<int>& regionmap,
                            const GenParam& gen, const SubParam& sub, const SimpleSurface& simple,
                            const std::vector<unsigned char>& marks, int numsurf,
                            const std::vector<unsigned char>& flags,
                            std::vector<TrimSurface>* tbsf) {
    return runPass(Pass::kThree, "superReformTrimSurface3", mesh, nregion, regionmap, gen,
                   sub.reformlevel, simple, marks, numsurf, flags, tbsf);
}

int superReformTrimSurface5(const MeshData& mesh, int nregion, const std::vector<int>& regionmap,
                            const GenParam& gen, const SubParam& sub, const SimpleSurface& simple,
                            const std::vector<unsigned char>& marks, int numsurf,
                            const std::vector<unsigned char>& flags,
                            std::vector<TrimSurface>* tbsf) {
    return runPass(Pass::kFive, "superReformTrimSurface5", mesh, nregion, regionmap, gen,
                   sub.reformlevel, simple, marks, numsurf, flags, tbsf);
}
