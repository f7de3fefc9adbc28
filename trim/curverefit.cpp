/*
 * Checks the trim curves of flagged surfaces against their base surface and refits them where they
 * deviate too far. superRefitTrimCurve samples every loop curve with srfit3ReformInitCurveData and
 * measures the deviation with superCheckTrimCurve. It builds a repaired copy with
 * srfit3RefitTrimCurve and keeps that copy only if its deviation is smaller. For each loop,
 * refitLoop calls srfit3RefitBlop, which moves start points onto the surface, stretches the curves
 * at moved joints, and refits the stretched curves through points projected onto the surface. One
 * sample buffer of kTrimCurveSampleCapacity points is reused for every check.
 */
#include "trim/curverefit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "bspline/eval.h"
#include "bspline/linecurve.h"
#include "bspline/lsqcurve.h"
#include "bspline/project.h"
#include "bspline/queries.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "trim/basecheck.h"

// Two trace groups: the pass and its sampling use one, and the refit routines use the other.
static constexpr int kPassTrace = 26225;
static constexpr int kRefitTrace = 26990;

// Samples per segment of a curve.
static constexpr int kSamplesPerSegment = 8;
// Fairing weight of the refit through the foot points.
static constexpr double kRefitFairWeight = 10.0;
// A refitted curve whose mean error exceeds this many mintol spoils the repair.
static constexpr double kMeanErrorFactor = 10.0;

// Whether the curve has the breakpoints its segment count needs for sampling.
static bool sampleable(const Bcv& c) {
    // brk[nsgm] is read as the parameter end, so brk needs nsgm + 1 values.
    return c.m > 0 && c.nsgm > 0 && c.brk.size() > at(c.nsgm);
}

// Appends the samples of c to pnt (at most capacity points in all, *count so far).
static void sampleCurve(const Bcv& c, int capacity, int* count, double* pnt) {
    if (!sampleable(c)) return;
    const int ns = kSamplesPerSegment * c.nsgm;
    const double t0 = c.brk[0], t1 = c.brk[at(c.nsgm)];
    for (int l = 0; l <= ns && *count < capacity; l++) {
        const double t = t0 + l * (t1 - t0) / ns;
        // A failed evaluation drops that sample without advancing *count. Once capacity is
        // reached, later curves get no samples.
        if (cagdEvalBcv(c, t, pnt + 3 * at(*count)) == 0) (*count)++;
    }
}

static void sampleLoop(const Blop& loop, int capacity, int* count, double* pnt) {
    const int n = std::min(loop.n3d, static_cast<int>(loop.tbcv.size()));
    for (int i = 0; i < n && *count < capacity; i++)
        sampleCurve(loop.tbcv[at(i)].bcv, capacity, count, pnt);
}

int srfit3ReformInitCurveData(const TrimSurface& t, int capacity, int* count, double* pnt) {
    TraceFrame frame(kPassTrace, "srfit3ReformInitCurveData");
    *count = 0;
    // *count restarts at 0 on each call, which lets the pass reuse one buffer for the checks
    // before and after a repair.
    if (capacity <= 0 || pnt == nullptr) return 0;
    if (t.nouter > 0) sampleLoop(t.outer, capacity, count, pnt);
    const int ninner = std::min(t.ninner, static_cast<int>(t.inner.size()));
    for (int k = 0; k < ninner && *count < capacity; k++)
        sampleLoop(t.inner[at(k)], capacity, count, pnt);
    return 0;
}

int superCheckTrimCurve(const Bsf& s, int n, const double* pnt, double dev[2]) {
    TraceFrame frame(kPassTrace, "superCheckTrimCurve");
    double unused[2];
    // Only dev reaches the caller; the second result is discarded. The status is always 0.
    superCheckTrimSurface(s, n, pnt, 0, nullptr, dev, unused);
    return 0;
}

// Refits curve c (changed) through the feet of its samples; returns true on success with the
// fit's mean and largest point error.
static bool refitThroughFeet(const Bsf& s, Bcv* c, double* meanerr, double* maxerr) {
    if (!sampleable(*c)) return false;
    const int ns = kSamplesPerSegment * c->nsgm;
    std::vector<double> feet(3 * at(ns + 1));
    int nf = 0;
    const double t0 = c->brk[0], t1 = c->brk[at(c->nsgm)];
    for (int l = 0; l <= ns; l++) {
        double p[3], uv[2], foot[3];
        if (cagdEvalBcv(*c, t0 + l * (t1 - t0) / ns, p) != 0) continue;
        // A sample that fails to evaluate or to project is dropped. Fewer than two feet leave the
        // curve unchanged and return false.
        if (projectOnSurface(s, p, uv, foot) != 0) continue;
        std::copy(foot, foot + 3, feet.begin() + 3 * nf);
        nf++;
    }
    if (nf < 2) return false;
    std::vector<double> w(at(nf), 1.0), dist(at(nf), 0.0);
    Bcv fit;
    // The fit keeps the curve's segment count. dist receives one error per foot and is averaged
    // below.
    if (cagd2LsqFairBcv(nf, w.data(), feet.data(), 3, 2, c->nsgm, kRefitFairWeight, &fit,
                        dist.data()) != 0) {
        cagdFreBcv(&fit);
        return false;
    }
    double sum = 0.0, big = 0.0;
    for (double d : dist) {
        sum += d;
        big = std::max(big, d);
    }
    // The old curve is freed only after the fit has succeeded.
    cagdFreBcv(c);
    *c = std::move(fit);
    *meanerr = sum / nf;
    *maxerr = big;
    return true;
}

int srfit3RefitBlop(const Bsf& s, double maxtol, int n, int* chg, Bcv* curves, double* meanerr,
                    double* maxerr) {
    TraceFrame frame(kRefitTrace, "srfit3RefitBlop");
    if (n <= 0) return 0;
    // All outputs are zeroed first, so curves that are never refitted report chg 0 and zero
    // errors.
    std::fill(chg, chg + n, 0);
    std::fill(meanerr, meanerr + n, 0.0);
    std::fill(maxerr, maxerr + n, 0.0);

    // Joint points: the start points, moved onto the surface when they lie maxtol or farther.
    std::vector<double> joint(3 * at(n), 0.0);
    std::vector<unsigned char> moved(at(n), 0);
    for (int i = 0; i < n; i++) {
        const Bcv& c = curves[i];
        // A curve without enough control points is skipped, so its joint stays at zero and is not
        // marked moved.
        if (c.ncp <= 0 || c.cp.size() < 3 * at(c.ncp)) continue;
        double* q = joint.data() + 3 * i;
        std::copy(c.cp.begin(), c.cp.begin() + 3, q);
        double uv[2], foot[3];
        if (projectOnSurface(s, q, uv, foot) != 0)
            continue;  // a start point that does not project stays
        // A start point closer than maxtol to its foot is kept as it is.
        if (mathDistPntPnt(q, foot) < maxtol) continue;
        std::copy(foot, foot + 3, q);
        moved[at(i)] = 1;
    }

    // Stretch the curves at moved joints.
    for (int i = 0; i < n; i++) {
        // Curve i runs from joint i to joint i + 1, wrapping around; for example, with n 4 curve 3
        // ends at joint 0. Either end moving triggers a stretch.
        const int next = (i + 1) % n;
        if (!moved[at(i)] && !moved[at(next)]) continue;
        Bcv stretched;
        if (cagd2SimilarBcv(curves[i], joint.data() + 3 * i, joint.data() + 3 * next, &stretched) !=
            0) {
            cagdFreBcv(&stretched);
            continue;
        }
        cagdFreBcv(&curves[i]);
        curves[i] = std::move(stretched);
        // chg 1 marks a stretched curve. A successful refit below raises it to 2, while a failed
        // refit leaves the stretched curve with chg 1 and zero errors.
        chg[i] = 1;
    }

    // Refit the stretched curves through their feet on the surface.
    for (int i = 0; i < n; i++) {
        if (chg[i] == 0) continue;
        if (refitThroughFeet(s, &curves[i], &meanerr[i], &maxerr[i])) chg[i] = 2;
    }
    return 0;
}

// Refits one loop of *out in place; counts changed curves and curves with a large mean error.
static int refitLoop(const Bsf& s, double maxtol, double meanbar, Blop* loop, int* nchanged,
                     int* nbad) {
    const int n = std::min(loop->n3d, static_cast<int>(loop->tbcv.size()));
    if (n <= 0) return 0;
    std::vector<Bcv> curves(at(n));
    for (int i = 0; i < n; i++) curves[at(i)] = loop->tbcv[at(i)].bcv;
    std::vector<int> chg(at(n), 0);
    std::vector<double> meanerr(at(n), 0.0), maxerr(at(n), 0.0);
    const int status =
        srfit3RefitBlop(s, maxtol, n, chg.data(), curves.data(), meanerr.data(), maxerr.data());
    if (status != 0) return status;
    traceIntArray("chgflg=", chg.data(), n);
    traceRealArray("aveerr=", meanerr.data(), n);
    traceRealArray("maxerr=", maxerr.data(), n);
    for (int i = 0; i < n; i++) {
        LoopCurve& lc = loop->tbcv[at(i)];
        cagdFreBcv(&lc.bcv);
        lc.bcv = std::move(curves[at(i)]);
        // The stored parameter range follows the new curve's breakpoints whenever it has them.
        if (lc.bcv.nsgm > 0 && lc.bcv.brk.size() > at(lc.bcv.nsgm)) {
            lc.para[0] = lc.bcv.brk[0];
            lc.para[1] = lc.bcv.brk[at(lc.bcv.nsgm)];
        }
        // The counts accumulate across all loops of the surface.
        if (chg[at(i)] != 0) (*nchanged)++;
        if (meanerr[at(i)] > meanbar) (*nbad)++;
    }
    return 0;
}

int srfit3RefitTrimCurve(const TrimSurface& t, double maxtol, const double tol[2], int* change,
                         TrimSurface* out) {
    TraceFrame frame(kRefitTrace, "srfit3RefitTrimCurve");
    traceReal("maxtol=", maxtol);
    *change = 0;
    cagdInitTbsf(out);
    // Every repair works on out, so t is never modified.
    int status = cagdCopyTbsf(t, out);
    if (status != 0) {
        traceError(kRefitTrace, status);
        return status;
    }
    const double meanbar = kMeanErrorFactor * tol[0];
    int nchanged = 0, nbad = 0;
    if (out->nouter > 0) {
        status = refitLoop(out->bsf, maxtol, meanbar, &out->outer, &nchanged, &nbad);
        if (status != 0) {
            traceError(kRefitTrace, status);
            return status;
        }
    }
    const int ninner = std::min(out->ninner, static_cast<int>(out->inner.size()));
    for (int k = 0; k < ninner; k++) {
        traceInt("ic=", k);
        status = refitLoop(out->bsf, maxtol, meanbar, &out->inner[at(k)], &nchanged, &nbad);
        if (status != 0) {
            traceError(kRefitTrace, status);
            return status;
        }
    }
    // A single curve above the mean-error limit anywhere on the surface rejects the whole repair.
    // For example, 3 changed curves and 1 bad curve give change 0.
    if (nchanged > 0 && nbad == 0) *change = 1;
    return 0;
}

// Whether the pass examines the surface.
static bool qualifies(const TrimSurface& t) {
    const Bsf& b = t.bsf;
    // A surface is examined only if it has non-zero mu, mv, nsgmu and nsgmv and at least one outer
    // loop.
    return b.mu != 0 && b.mv != 0 && b.nsgmu != 0 && b.nsgmv != 0 && t.nouter > 0;
}

int superRefitTrimCurve(const GenParam& gen, int numsurf, const std::vector<unsigned char>& flags,
                        std::vector<TrimSurface>* tbsf) {
    TraceFrame frame(kPassTrace, "superRefitTrimCurve");
    traceReal("maxtol=", gen.maxtol);
    const double tol[2] = {gen.mintol, gen.minang};
    std::vector<double> pnt(3 * at(kTrimCurveSampleCapacity));
    // Surfaces are numbered from 1, so index 0 is never examined. The last index is capped by
    // numsurf and by the sizes of both vectors.
    const int last =
        std::min({numsurf, static_cast<int>(flags.size()) - 1, static_cast<int>(tbsf->size()) - 1});
    for (int i = 1; i <= last; i++) {
        if (flags[at(i)] == 0 || !qualifies((*tbsf)[at(i)])) continue;
        TrimSurface& t = (*tbsf)[at(i)];
        int count = 0;
        double dev[2];
        srfit3ReformInitCurveData(t, kTrimCurveSampleCapacity, &count, pnt.data());
        superCheckTrimCurve(t.bsf, count, pnt.data(), dev);
        const double g = dev[1];
        // The second deviation value decides whether a repair is needed, using maxtol as the
        // limit.
        if (g <= gen.maxtol) continue;
        traceInt("*isurf=", i);
        traceInt("numbp=", count);
        traceText("***warning6=", "nonfit_curve");
        traceRealArray("bpxerror=", dev, 2);

        int change = 0;
        TrimSurface repaired;
        // A failed repair, or one that changed nothing, is discarded without touching t.
        if (srfit3RefitTrimCurve(t, gen.maxtol, tol, &change, &repaired) != 0 || change == 0) {
            cagdFreTbsf(&repaired);
            continue;
        }
        double dev3[2];
        srfit3ReformInitCurveData(repaired, kTrimCurveSampleCapacity, &count, pnt.data());
        superCheckTrimCurve(repaired.bsf, count, pnt.data(), dev3);
        traceRealArray("bperror3=", dev3, 2);
        // The repair is adopted only if it strictly lowers the second deviation value.
        if (dev3[1] < g) {
            traceText("***change6", "new_curve");
            TrimSurface copy;
            // t is replaced by a separate copy, so repaired can be freed below on both paths.
            // After the swap the surface is checked again and the new deviation traced.
            if (cagdCopyTbsf(repaired, &copy) == 0) {
                cagdFreTbsf(&t);
                t = std::move(copy);
                srfit3ReformInitCurveData(t, kTrimCurveSampleCapacity, &count, pnt.data());
                superCheckTrimCurve(t.bsf, count, pnt.data(), dev);
                traceRealArray("bpxerror=", dev, 2);
            } else {
                cagdFreTbsf(&copy);
            }
        }
        cagdFreTbsf(&repaired);
    }
    // The pass always returns 0; every per-surface failure only skips that surface.
    return 0;
}
