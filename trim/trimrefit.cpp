/*
 * Rebuilds the curves of a trimmed surface's boundary loops so they lie on its surface. For each
 * loop, refitLoop copies the curves that are long enough and checks them against the surface with
 * srfit3CheckGapBlop. It then projects them into parameter space with srfit3GenUVlop and maps them
 * back with srfit3GenBlopOnSurf2. Finally it writes the kept curves back in order, with their
 * attributes compacted. srfit3RefitTrimSurface1 rebuilds only loops whose gap flag is nonzero,
 * while srfit3RefitTrimSurface2 rebuilds every loop that keeps a curve; the outer loop goes first,
 * and a failed curve copy stops the run.
 */
#include "trim/trimrefit.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/uvloop.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "trim/trimgen.h"

// Trace numbers for the frames and error reports of the refit and of the two helpers below.
static constexpr int kRefitTrace = 30155;
static constexpr int kGapTrace = 26288;
static constexpr int kOnSurfTrace = 26289;

// Gap-check samples per curve segment.
static constexpr int kGapSamplesPerSegment = 5;
// A rebuilt curve may be at most this many times as long (control polygon) as the old one.
static constexpr double kLongestGrowth = 1.5;

// Whether the curve has the breakpoints its segment count needs.
static bool hasRange(const Bcv& c) {
    // brk must reach index nsgm, because a curve's parameter range runs from brk[0] to brk[nsgm].
    return c.m > 0 && c.nsgm > 0 && c.brk.size() > at(c.nsgm);
}

static double polygonLength(const Bcv& c) {
    double len = 0.0;
    cagd2CalcFormPropBcv(c, &len);
    return len;
}

int srfit3CheckGapBlop(const Bsf& s, int n, const unsigned char* flag, const Bcv* curves,
                       double tol, int* gapflg, int* gaps) {
    TraceFrame frame(kGapTrace, "srfit3CheckGapBlop");
    *gapflg = 0;
    std::fill(gaps, gaps + std::max(n, 0), 0);
    int counted = 0, off = 0;
    bool empty = false;
    for (int i = 0; i < n; i++) {
        if (flag[i] == 0) continue;
        const Bcv& c = curves[i];
        if (c.m == 0) {
            empty = true;
            continue;
        }
        if (!hasRange(c)) continue;
        // Samples are taken at j = 1..ns, so t1 is tested but t0 is not; nsgm 2 gives 10 samples.
        // A sample whose evaluation or projection fails counts neither way.
        const int ns = kGapSamplesPerSegment * c.nsgm;
        const double t0 = c.brk[0], t1 = c.brk[at(c.nsgm)];
        int ccount = 0, coff = 0;
        for (int j = 1; j <= ns; j++) {
            double p[3], uv[2], foot[3];
            if (cagdEvalBcv(c, t0 + j * (t1 - t0) / ns, p) != 0) continue;
            if (cagdProjPntBsfInit(s, p, uv, foot) != 0) continue;
            if (cagdProjPntBsf(s, p, uv, foot) != 0) continue;
            ccount++;
            if (mathDistPntPnt(p, foot) > tol) coff++;
        }
        // A curve has a gap when more than a tenth of its counted samples are off: 2 of 10 gives
        // 20 > 10, a gap; 1 of 10 gives 10, none.
        if (10 * coff > ccount) gaps[i] = 1;
        counted += ccount;
        off += coff;
    }
    // The loop-wide test applies the same tenth to the pooled samples; an empty flagged curve then
    // overrides the result with -1.
    if (10 * off > counted) *gapflg = 1;
    if (empty) *gapflg = -1;
    return 0;
}

// Whether the parameter-space curve's first control point and its control point at index nsgm
// lie at least mintol apart (a curve shorter than that is left as it is).
static bool uvLongEnough(const Bcv& uv, double mintol) {
    // Parameter-space control points are read with a stride of three, like the model-space ones;
    // an out-of-range nsgm or a short control array counts as too short.
    if (uv.nsgm < 0 || uv.nsgm >= uv.ncp || uv.cp.size() < 3 * at(uv.ncp)) return false;
    return mathDistPntPnt(uv.cp.data(), uv.cp.data() + 3 * at(uv.nsgm)) >= mintol;
}

// The model-space curve over s of the parameter-space curve uv, by the first method and, when its
// deviation exceeds trimtol, by the second; false when no curve was made.
static bool curveOnSurface(const Bsf& s, const Bcv& uv, double trimtol, Bcv* out, double* dev) {
    int made = 0;
    if (cagd2OnSrfProjBcv(s, uv, trimtol, out, &made, dev) != 0 || made == 0) {
        cagdFreBcv(out);
        return false;
    }
    // The first method's curve is kept only within trimtol; the second method's curve is accepted
    // whatever its deviation, which is still reported.
    if (*dev <= trimtol) return true;
    cagdFreBcv(out);
    made = 0;
    if (cagd2OnSrfProjBcv2(s, uv, trimtol, out, &made, dev) != 0 || made == 0) {
        cagdFreBcv(out);
        return false;
    }
    return true;
}

// Moves the last control point of a and the first of b to their midpoint.
static void meetAtMidpoint(Bcv* a, Bcv* b) {
    if (a->ncp <= 0 || b->ncp <= 0 || a->cp.size() < 3 * at(a->ncp) || b->cp.empty()) return;
    double* p = a->cp.data() + 3 * at(a->ncp - 1);
    double* q = b->cp.data();
    for (int k = 0; k < 3; k++) {
        const double m = 0.5 * (p[k] + q[k]);
        p[k] = m;
        q[k] = m;
    }
}

int srfit3GenBlopOnSurf2(const Bsf& s, double trimtol, double mintol, int n,
                         const unsigned char* uvflag, const Bcv* uvcurves,
                         const unsigned char* flag, Bcv* curves, double* maxdev) {
    TraceFrame frame(kOnSurfTrace, "srfit3GenBlopOnSurf2");
    *maxdev = 0.0;
    for (int i = 0; i < n; i++) {
        if (flag[i] == 0 || uvflag[i] == 0) continue;
        if (!uvLongEnough(uvcurves[i], mintol)) continue;
        Bcv rebuilt;
        double dev = 0.0;
        if (!curveOnSurface(s, uvcurves[i], trimtol, &rebuilt, &dev)) continue;
        // A rebuild whose control polygon grows by more than half is refused and the old curve
        // stays: old 10 and new 16 is refused, new 15 is kept.
        if (polygonLength(rebuilt) > kLongestGrowth * polygonLength(curves[i])) {
            cagdFreBcv(&rebuilt);
            continue;
        }
        cagdFreBcv(&curves[i]);
        curves[i] = std::move(rebuilt);
        *maxdev = std::max(*maxdev, dev);
    }
    // Joints run around the loop, the last slot joining the first; every joint between two
    // non-empty neighbours is moved to its midpoint, rebuilt or not. With n 0 nothing runs.
    for (int i = 0; i < n; i++) {
        Bcv* a = &curves[i];
        Bcv* b = &curves[(i + 1) % n];
        if (a->m != 0 && b->m != 0) meetAtMidpoint(a, b);
    }
    return 0;
}

// Keeps the entries of the attribute array at the kept positions, in order; an array that is
// absent (shorter than the positions) stays as it is.
static void compactAttribute(const std::vector<int>& keep, std::vector<int>* values) {
    if (values->empty()) return;
    // keep is ascending, so its last entry is the highest position; with keep empty, a present
    // array becomes empty.
    if (!keep.empty() && at(keep.back()) >= values->size()) return;
    std::vector<int> kept;
    kept.reserve(keep.size());
    for (int i : keep) kept.push_back((*values)[at(i)]);
    *values = std::move(kept);
}

// Refits one loop. Returns 0 or the status of a curve copy (the loop then unchanged).
static int refitLoop(const Bsf& s, double minicrv, double trimtol, const double tol[2],
                     bool onlyWithGap, bool logGap, Blop* loop) {
    const int n = std::min(loop->n3d, static_cast<int>(loop->tbcv.size()));
    traceInt("numcv=", n);
    std::vector<int> keep;
    std::vector<Bcv> kept;
    for (int i = 0; i < n; i++) {
        const Bcv& c = loop->tbcv[at(i)].bcv;
        // Missing curves and curves whose polygon is shorter than minicrv leave the loop; keep
        // records the original positions of the others.
        if (c.m == 0 || polygonLength(c) < minicrv) continue;
        Bcv copy;
        const int status = cagdCopyBcv(c, &copy);
        // On a failed copy, every copy made so far is released and the loop is left as it was.
        if (status != 0) {
            cagdFreBcv(&copy);
            for (Bcv& k : kept) cagdFreBcv(&k);
            traceError(kRefitTrace, status);
            return status;
        }
        keep.push_back(i);
        kept.push_back(std::move(copy));
    }
    const int k = static_cast<int>(kept.size());
    traceInt("numcurve=", k);

    // Sized at least 1 so the data pointers are usable when k is 0; every kept curve is flagged.
    std::vector<unsigned char> flag(at(std::max(k, 1)), 1);
    std::vector<int> gaps(at(std::max(k, 1)), 0);
    int gapflg = 0;
    srfit3CheckGapBlop(s, k, flag.data(), kept.data(), trimtol, &gapflg, gaps.data());
    if (logGap) traceInt("gapflg=", gapflg);
    // Variant 1 leaves a loop without a gap unchanged; a loop whose curves were all dropped stays
    // unchanged in both variants.
    if ((onlyWithGap && gapflg == 0) || k == 0) {
        for (Bcv& c : kept) cagdFreBcv(&c);
        return 0;
    }

    std::vector<unsigned char> uvflag(at(k), 0);
    std::vector<Bcv> uvcurves(at(k));
    srfit3GenUVlop(s, k, flag.data(), kept.data(), tol, uvflag.data(), uvcurves.data());
    double maxdev = 0.0;
    srfit3GenBlopOnSurf2(s, trimtol, tol[0], k, uvflag.data(), uvcurves.data(), flag.data(),
                         kept.data(), &maxdev);
    traceReal("maxlength=", maxdev);
    for (Bcv& c : uvcurves) cagdFreBcv(&c);

    // Slot i receives the i-th kept copy. Its old curve was copied beforehand, so releasing it
    // loses nothing, and its parameter range is reset from the new breakpoints.
    for (int i = 0; i < k; i++) {
        LoopCurve& lc = loop->tbcv[at(i)];
        cagdFreLoopCurve(&lc);
        lc.bcv = std::move(kept[at(i)]);
        if (hasRange(lc.bcv)) {
            lc.para[0] = lc.bcv.brk[0];
            lc.para[1] = lc.bcv.brk[at(lc.bcv.nsgm)];
        }
    }
    // This runs only when curves were dropped. The tail slots are released and the five attribute
    // arrays keep only the kept positions. The parameter-space curves are discarded because their
    // slots no longer match.
    if (k < n) {
        for (int i = k; i < static_cast<int>(loop->tbcv.size()); i++)
            cagdFreLoopCurve(&loop->tbcv[at(i)]);
        loop->tbcv.resize(at(k));
        compactAttribute(keep, &loop->sense);
        compactAttribute(keep, &loop->line);
        compactAttribute(keep, &loop->node);
        compactAttribute(keep, &loop->bound);
        compactAttribute(keep, &loop->partner);
        for (LoopCurve& lc : loop->uv) cagdFreLoopCurve(&lc);
        loop->uv.clear();
        loop->nuv = 0;
    }
    loop->n3d = k;
    return 0;
}

static int refitTrimSurface(double minicrv, double trimtol, const double tol[2], bool onlyWithGap,
                            TrimSurface* t) {
    // A surface with no control points in either direction is reported with code 1 and nothing is
    // changed.
    if (t->bsf.mu == 0 || t->bsf.mv == 0) {
        traceError(kRefitTrace, 1);
        return 1;
    }
    int status = 0;
    if (t->nouter > 0) {
        // The gap flag is traced only for the outer loop, and only in variant 2.
        status = refitLoop(t->bsf, minicrv, trimtol, tol, onlyWithGap, !onlyWithGap, &t->outer);
        if (status != 0) return status;
    }
    // Clamped to the inner loops present. A failing loop stops the rest, while earlier loops keep
    // their refit.
    const int ninner = std::min(t->ninner, static_cast<int>(t->inner.size()));
    traceInt("numinlop=", ninner);
    for (int ic = 0; ic < ninner; ic++) {
        traceInt("ic=", ic);
        status = refitLoop(t->bsf, minicrv, trimtol, tol, onlyWithGap, false, &t->inner[at(ic)]);
        if (status != 0) return status;
    }
    return 0;
}

int srfit3RefitTrimSurface1(double minicrv, double trimtol, const double tol[2], TrimSurface* t) {
    TraceFrame frame(kRefitTrace, "srfit3RefitTrimSurface1");
    return refitTrimSurface(minicrv, trimtol, tol, true, t);
}

int srfit3RefitTrimSurface2(double minicrv, double trimtol, const double tol[2], TrimSurface* t) {
    TraceFrame frame(kRefitTrace, "srfit3RefitTrimSurface2");
    return refitTrimSurface(minicrv, trimtol, tol, false, t);
}
