/*
 * Runs the optimisation of the run's trimmed surfaces in the order that sys.reformflg and the sub
 * levels choose: loop reform, cross-curve reform passes, one binding level and then trim refit,
 * each step starting only when the one before returned 0. Afterwards it can measure the final
 * model, rebuild the surfaces' uv loops and set the 2D loop model. OptmzRun carries the state
 * these steps share. The curve reform passes fill its line and loop marks, and the removed lines
 * are traced at the end. Its built5 flag is what lets the 2D loop model be set.
 */
#include "app/optmzstage.h"

#include <cstddef>

#include "brep/bind5.h"
#include "brep/bindfour.h"
#include "brep/bindone.h"
#include "brep/bindtwo.h"
#include "brep/loopexchange.h"
#include "brep/modelcheck.h"
#include "bspline/uvloop.h"
#include "runtime/trace.h"
#include "trim/curverefit.h"
#include "trim/curvereform.h"
#include "trim/loopfair.h"
#include "trim/trimrefit.h"

namespace {

// Frame id for the driver's trace frame and for the error it traces on failure.
constexpr int kOptmzTrace = 30101;

// What every step of the driver reads and changes.
struct OptmzRun {
    const BrepModel& topo;
    const GenParam& gen;
    const SubParam& sub;
    const SimpleSurface& simple;
    int numsurf;
    const std::vector<unsigned char>& flags;
    std::vector<TrimSurface>* tbsf;
    ModelData* out;
    // Filled as {gen.mintol, gen.minang} and handed unchanged to every step that takes a
    // tolerance.
    double tol[2];
    std::vector<int> linemarks;  // line count + 1: set for each line the curve reform removed
    std::vector<int> loopmarks;  // loop count + 1: the curve reform's loop marks
    bool built5 = false;         // the level-5 binding built *out in this call
};

// Tables are indexed from 1, so they get one slot more than the count, and a negative count gives
// a single slot; for example, n = 4 gives 5 and n = -3 gives 1.
std::size_t tableSize(int n) {
    return static_cast<std::size_t>(n < 0 ? 0 : n) + 1;
}

// Flagged surfaces with a base surface of non-zero degrees in u and v.
bool refittable(const OptmzRun& r, int i) {
    const std::size_t k = static_cast<std::size_t>(i);
    // A surface number beyond either table counts as not refittable, so the loops over 1..numsurf
    // never index past a shorter table.
    if (k >= r.flags.size() || k >= r.tbsf->size() || r.flags[k] == 0) return false;
    const Bsf& s = (*r.tbsf)[k].bsf;
    return s.mu != 0 && s.mv != 0;
}

// Only bloplevel 1 or 2 does any work. Level 2 runs the second reform only after the first
// returned 0, and any other level returns 0 without touching the surfaces.
int loopStep(OptmzRun& r) {
    const int level = r.sub.bloplevel;
    if (level != 1 && level != 2) return 0;
    int status = superReformBlop1(r.numsurf, r.flags, r.gen.minnumcrv, r.tol, r.tbsf);
    if (status == 0 && level == 2)
        status =
            superReformBlop2(r.numsurf, r.flags, r.gen.minnumcrv, r.sub.bloptol, r.tol, r.tbsf);
    return status;
}

// Passes 1 to 4 use the simple-surface table. Any other pass number runs pass 5, which does not
// take it.
int curvePass(OptmzRun& r, int pass) {
    switch (pass) {
        case 1:
            return superReformTrimCurve1(r.numsurf, r.flags, r.tbsf, r.simple, r.tol, &r.linemarks,
                                         &r.loopmarks);
        case 2:
            return superReformTrimCurve2(r.numsurf, r.flags, r.tbsf, r.simple, r.tol, &r.linemarks,
                                         &r.loopmarks);
        case 3:
            return superReformTrimCurve3(r.numsurf, r.flags, r.tbsf, r.simple, r.tol, &r.linemarks,
                                         &r.loopmarks);
        case 4:
            return superReformTrimCurve4(r.numsurf, r.flags, r.tbsf, r.simple, r.tol, &r.linemarks,
                                         &r.loopmarks);
        default:
            return superReformTrimCurve5(r.numsurf, r.flags, r.tbsf, r.tol, &r.linemarks,
                                         &r.loopmarks);
    }
}

int crossStep(OptmzRun& r) {
    // The table is indexed by crosslevel: level 4 runs pass 1 then pass 4, and level 5 runs passes
    // 1, 4 and 5. Entry 0 is never reached because of the range guard. The loop stops at the first
    // pass that fails.
    static const std::vector<int> kPasses[6] = {{}, {1}, {2}, {3}, {1, 4}, {1, 4, 5}};
    const int level = r.sub.crosslevel;
    if (level < 1 || level > 5) return 0;
    for (int pass : kPasses[level]) {
        const int status = curvePass(r, pass);
        if (status != 0) return status;
    }
    return 0;
}

// Allocates the model data into *out and then binds into it. built5 is set only when both steps
// return 0.
int bindLevel5(OptmzRun& r) {
    int status = srfit3AlcModelData(r.topo, r.numsurf, r.flags, *r.tbsf, r.out);
    if (status == 0)
        status = superBrepTrimSurface5(r.topo, r.gen, r.sub, r.numsurf, r.flags, r.tbsf, r.out);
    if (status == 0) r.built5 = true;
    return status;
}

// Only trimlevel 1 or 2 refits. The refit calls' statuses are not checked, so a failing surface
// neither stops the loop nor changes the driver's status.
void trimRefit(OptmzRun& r) {
    const int level = r.gen.trimlevel;
    if (level != 1 && level != 2) return;
    for (int i = 1; i <= r.numsurf; i++) {
        if (!refittable(r, i)) continue;
        traceInt("isurf=", i);
        TrimSurface* t = &(*r.tbsf)[static_cast<std::size_t>(i)];
        if (level == 1)
            srfit3RefitTrimSurface1(r.gen.minicrv, r.gen.trimtol, r.tol, t);
        else
            srfit3RefitTrimSurface2(r.gen.minicrv, r.gen.trimtol, r.tol, t);
    }
}

// The steps chosen by sys.reformflg; returns the first failing status.
int runSteps(OptmzRun& r, int reformflg) {
    const int bind = r.sub.bindlevel;
    int status = 0;
    switch (reformflg) {
        // Fixed sequence: cross pass 1, then the plain binding, then trim refit.
        case 2:
            status = curvePass(r, 1);
            if (status == 0) status = superBindTrimSurface(r.topo, r.sub, r.flags, r.tbsf);
            if (status == 0) trimRefit(r);
            return status;
        case 3:
            status = loopStep(r);
            if (status == 0) status = crossStep(r);
            if (status != 0) return status;
            // A bindlevel of 1 or 2 picks its own binding; any other value, 0 included, takes the
            // level-3 binding.
            if (bind == 1)
                status = superBindTrimSurface(r.topo, r.sub, r.flags, r.tbsf);
            else if (bind == 2)
                status = superBrepTrimSurface2(r.topo, r.gen, r.sub, r.numsurf, r.flags, r.tbsf);
            else
                status = superBrepTrimSurface3(r.topo, r.gen, r.sub, r.numsurf, r.flags, r.tbsf);
            if (status == 0) trimRefit(r);
            return status;
        case 4:
            status = crossStep(r);
            if (status != 0) return status;
            // A bindlevel other than 4 or 5 binds nothing here but still runs the trim refit.
            if (bind == 4)
                status = superBrepTrimSurface4(r.topo, r.gen, r.sub, r.numsurf, r.flags, r.tbsf);
            else if (bind == 5)
                status = bindLevel5(r);
            if (status == 0) trimRefit(r);
            return status;
        // Here the cross step comes last, after binding and refit. A bindlevel outside 4 to 6
        // returns at once and skips both the refit and the cross step.
        case 5:
            if (r.sub.reformlevel == 3)
                status = superRefitTrimCurve(r.gen, r.numsurf, r.flags, r.tbsf);
            if (status != 0) return status;
            if (bind == 4)
                status = superBrepTrimSurface4(r.topo, r.gen, r.sub, r.numsurf, r.flags, r.tbsf);
            else if (bind == 5 || bind == 6)
                status = bindLevel5(r);
            else
                return 0;
            if (status != 0) return status;
            trimRefit(r);
            return crossStep(r);
        // Any other reformflg does nothing and reports success.
        default:
            return 0;
    }
}

// Measures the final model; the measures are released whatever the outcome.
int measureModel(const OptmzRun& r) {
    traceText("doc.blopcheck=", "lastmodel");
    GeomInfoData geom;
    int status = srfit3AlcGeomInfoData(r.numsurf, &geom);
    if (status == 0)
        status = srfit3EvalGeomData(r.numsurf, r.flags, *r.tbsf, r.gen.minnumcrv, r.tol, &geom);
    srfit3FreGeomInfoData(&geom);
    return status;
}

// The uv loops of a surface are regenerated only when freeing its old ones returned 0; the
// generation's own status is ignored.
void rebuildUVLoops(OptmzRun& r) {
    for (int i = 1; i <= r.numsurf; i++) {
        if (!refittable(r, i)) continue;
        TrimSurface* t = &(*r.tbsf)[static_cast<std::size_t>(i)];
        if (cagdFreUVlop(t) == 0) cagdGenUVlop(t, r.tol);
    }
}

void reportRemovedLines(const OptmzRun& r) {
    int count = 0;
    // Slot 0 is not a line number, so counting starts at 1; each marked line is traced, then the
    // total.
    for (std::size_t j = 1; j < r.linemarks.size(); j++) {
        if (r.linemarks[j] == 0) continue;
        traceInt("deleted_line=", static_cast<int>(j));
        count++;
    }
    traceInt("numxline=", count);
}

void logSettings(const SysParam& sys, const GenParam& gen, const SubParam& sub) {
    traceInt("uvflg=", sys.uvflg);
    traceInt("trimlevel=", gen.trimlevel);
    traceReal("trimtol=", gen.trimtol);
    traceReal("minicrv=", gen.minicrv);
    // Only traced: five times minicrv.
    traceReal("unitcrv=", 5.0 * gen.minicrv);
    traceInt("reformflg=", sys.reformflg);
    traceInt("reformlevel=", sub.reformlevel);
    traceInt("bloplevel=", sub.bloplevel);
    traceInt("crosslevel=", sub.crosslevel);
    traceInt("bindlevel=", sub.bindlevel);
    traceReal("bloptol=", sub.bloptol);
}

}  // namespace

int superMainOptmzTrimSurface(const BrepModel& topo, const SysParam& sys, const GenParam& gen,
                              const SubParam& sub, const SimpleSurface& simple, int numsurf,
                              const std::vector<unsigned char>& surfflags,
                              std::vector<TrimSurface>* tbsf, ModelData* out) {
    TraceFrame frame(kOptmzTrace, "superMainOptmzTrimSurface");
    // *out is released before any step. Of these steps, only bindLevel5 allocates and fills it
    // again.
    srfit3FreModelData(out);
    logSettings(sys, gen, sub);
    OptmzRun r{topo,
               gen,
               sub,
               simple,
               numsurf,
               surfflags,
               tbsf,
               out,
               {gen.mintol, gen.minang},
               std::vector<int>(tableSize(topo.lines.num), 0),
               std::vector<int>(tableSize(topo.loops.num), 0)};
    // The steps after runSteps run only while the status stays 0. The 2D loop model needs
    // bindlevel >= 5 and a level-5 binding built in this call, which reformflg 4 with bindlevel 5
    // or reformflg 5 with bindlevel 5 or 6 can produce.
    int status = runSteps(r, sys.reformflg);
    if (status == 0 && sys.doctorflg != 0) status = measureModel(r);
    if (status == 0 && sys.uvflg != 0) rebuildUVLoops(r);
    if (status == 0 && sub.bindlevel >= 5 && r.built5)
        status = srfit3Set2dBlopModel(numsurf, surfflags, *tbsf, out);
    // A failure is traced and returned before the removed lines are reported.
    if (status != 0) {
        traceError(kOptmzTrace, status);
        return status;
    }
    reportRemovedLines(r);
    return 0;
}
