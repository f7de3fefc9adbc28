/*
 * Produces the parameter-space (u, v, 0) images of a trimmed surface's loop curves and, in the
 * other direction, model-space curves over a surface and projections of model curves onto it.
 * cagdGenUVlop runs genLoopUV on the outer loop and then on each inner loop. genLoopUV projects
 * every curve's start onto the surface and calls cagdGenUVbcv with both ends pinned to those
 * points, so consecutive uv curves share their end points. cagdGenUVbcv samples the curve's
 * projection, fits it through fitOnGuides or a plain fairing fallback, and measures the result in
 * model space. The cagd2OnSrfProj entry points fit surface samples or surface feet with
 * cagd2FairOptBcv and report success through found or made rather than through the status.
 */
#include "bspline/uvloop.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/fairing.h"
#include "bspline/project.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

namespace {

// Trace number of the frames opened by the three cagd2OnSrfProj entry points.
constexpr int kProjTrace = 25289;

}  // namespace

// The surface parameters (u, v, 0) of the model point on curve c at t.
static int uvOfCurvePoint(const Bsf& s, const Bcv& c, double t, double* out) {
    double p[3];
    int status = cagdEvalBcv(c, t, p);
    if (status != 0) return status;
    // The projection starts from uv = (0, 0), and the third coordinate is set to 0 to follow the
    // parameter-space curve convention.
    double uv[2] = {0.0, 0.0};
    status = cagdProjPntBsf2(s, p, uv);
    if (status != 0) return status;
    out[0] = uv[0];
    out[1] = uv[1];
    out[2] = 0.0;
    return 0;
}

// Builds the uv curves of one loop; nuv follows the curves built.
static int genLoopUV(const Bsf& s, double tol, Blop* loop) {
    const int n = loop->n3d;
    // Any uv curves from an earlier run are released first, so each call rebuilds the loop's uv
    // curves from nothing.
    for (LoopCurve& lc : loop->uv) cagdFreLoopCurve(&lc);
    loop->uv.clear();
    loop->nuv = 0;
    if (n <= 0) return 0;
    if (loop->tbcv.size() < static_cast<size_t>(n)) return 1;
    // Every start point is found before any curve is fitted, because curve i ends where curve i +
    // 1 starts (curve n - 1 ends at curve 0's start).
    std::vector<double> start(3 * static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        const LoopCurve& lc = loop->tbcv[i];
        const int status =
            uvOfCurvePoint(s, lc.bcv, lc.para[0], &start[3 * static_cast<size_t>(i)]);
        if (status != 0) return status;
    }
    loop->uv.resize(static_cast<size_t>(n));
    // Both ends of every curve are pinned to the shared start points.
    const int fix[2] = {1, 1};
    for (int i = 0; i < n; i++) {
        const double* ps = &start[3 * static_cast<size_t>(i)];
        const double* pe = &start[3 * static_cast<size_t>((i + 1) % n)];
        double maxdist = 0.0;
        loop->uv[i] = LoopCurve{};
        const int status = cagdGenUVbcv(s, loop->tbcv[i], fix, ps, pe, tol, &loop->uv[i], &maxdist);
        if (status != 0) {
            // Keep the curves built so far, so that the loop releases them.
            loop->uv.resize(static_cast<size_t>(i));
            loop->nuv = i;
            return status;
        }
    }
    loop->nuv = n;
    return 0;
}

int cagdGenUVlop(TrimSurface* t, const double* tol) {
    // Only tol[0] is read.
    if (t == nullptr || tol == nullptr) return 1;
    // An inner count beyond the array's size is refused before any loop is touched.
    if (t->ninner < 0 || t->inner.size() < static_cast<size_t>(t->ninner)) return 1;
    // The call stops at the first failing loop: loops done before it keep their uv curves, and the
    // failing one keeps those built so far.
    if (t->nouter == 1) {
        const int status = genLoopUV(t->bsf, tol[0], &t->outer);
        if (status != 0) return status;
    }
    for (int i = 0; i < t->ninner; i++) {
        const int status = genLoopUV(t->bsf, tol[0], &t->inner[i]);
        if (status != 0) return status;
    }
    return 0;
}

// Counts the spans of lc's curve in use over [a, b] with margin d into *f. Returns 0; 1 when no
// breakpoint lies above a - d; 2 when only the last one does.
static int spansInUse(const Bcv& c, double a, double b, double d, int* f) {
    // With brk 0, 1, 2, 3, a = 0.5, b = 2.5 and a small d, i stops at 1 and j at 3, giving f = 2.
    // brk's size is checked by the caller.
    const int nbrk = c.nsgm + 1;
    int i = 0;
    while (i < nbrk && !(c.brk[i] > a - d)) i++;
    if (i >= nbrk) return 1;
    if (i == nbrk - 1) return 2;
    int j = i + 1;
    while (j < nbrk && !(c.brk[j] > b - d)) j++;
    *f = (j < nbrk) ? j - i : nbrk - 1 - i;
    return 0;
}

// The largest parameter-plane distance of the ns samples to the fitted curve, each projected
// from the previous foot parameter.
static int fitDistance(const Bcv& fit, int ns, const std::vector<double>& samples, double* dist) {
    *dist = 0.0;
    // The first sample seeds the parameter t, and each later projection starts from the previous
    // foot's parameter, which suits samples ordered along the curve.
    double t = 0.0;
    double foot[3];
    int status = cagdProjPntBcvInit(fit, samples.data(), &t, foot);
    if (status != 0) return status;
    for (int o = 0; o < ns; o++) {
        const double* p = &samples[3 * static_cast<size_t>(o)];
        status = cagdProjPntBcv(fit, p, &t, foot);
        if (status != 0) return status;
        *dist = std::max(*dist, mathDistPntPnt(p, foot));
    }
    return 0;
}

// The largest model-space distance of the surface points over the uv curve (ns checks from its
// start, the end excluded) to the model-space curve.
static int modelDistance(const Bsf& s, const Bcv& model, const LoopCurve& uv, int ns,
                         double* maxdist) {
    // ns steps of (end - start) / ns stop one step short of the end; *maxdist is only raised here,
    // never reset.
    const double h = (uv.para[1] - uv.para[0]) / ns;
    double t = 0.0;
    for (int k = 0; k < ns; k++) {
        double q[3], p[3], foot[3];
        int status = cagdEvalBcv(uv.bcv, uv.para[0] + k * h, q);
        if (status != 0) return status;
        const double pair[2] = {q[0], q[1]};
        status = cagdEvalBsf(s, pair, p);
        if (status != 0) return status;
        // Only the first check seeds t by the initial projection; later checks refine from the
        // previous foot.
        status = k == 0 ? cagdProjPntBcvInit(model, p, &t, foot) : 0;
        if (status == 0) status = cagdProjPntBcv(model, p, &t, foot);
        if (status != 0) return status;
        *maxdist = std::max(*maxdist, mathDistPntPnt(p, foot));
    }
    return 0;
}

// Fits the samples on guide knots, doubling the guide count until the fit meets tol (three
// tries at most, the last one accepted). *fit is empty when nothing could be made.
static int fitOnGuides(const Bsf& s, const LoopCurve& lc, int ns,
                       const std::vector<double>& samples, double tol, Bcv* fit) {
    const double a = lc.para[0];
    const double b = lc.para[1];
    // Guide counts are nsgm + 1, then twice and four times that: nsgm = 3 gives 4, 8, 16. The
    // caller requires nsgm >= 1, so g is at least 2 and g - 1 is never zero.
    int g = lc.bcv.nsgm + 1;
    for (int attempt = 0; attempt < 3; attempt++) {
        std::vector<double> guide(3 * static_cast<size_t>(g));
        for (int k = 0; k < g; k++) {
            const double t = a + k * (b - a) / (g - 1);
            const int status = uvOfCurvePoint(s, lc.bcv, t, &guide[3 * static_cast<size_t>(k)]);
            if (status != 0) return status;
        }
        // The first and last guides take the samples' ends, which may hold the pinned start and
        // end points.
        std::copy(samples.begin(), samples.begin() + 3, guide.begin());
        std::copy(samples.end() - 3, samples.end(), guide.end() - 3);
        *fit = Bcv{};
        int status = cagdFairGuideBcv(ns, samples.data(), g, guide.data(), fit);
        if (status != 0) {
            cagdFreBcv(fit);
            return status;
        }
        double dist = 0.0;
        status = fitDistance(*fit, ns, samples, &dist);
        if (status != 0) {
            cagdFreBcv(fit);
            return status;
        }
        // The third fit is kept whatever its distance.
        if (tol > dist || attempt == 2) return 0;
        cagdFreBcv(fit);
        g *= 2;
    }
    return 0;
}

int cagdGenUVbcv(const Bsf& s, const LoopCurve& lc, const int fix[2], const double start[2],
                 const double end[2], double tol, LoopCurve* out, double* maxdist) {
    *maxdist = 0.0;
    const double a = lc.para[0];
    const double b = lc.para[1];
    const Bcv& c = lc.bcv;
    // At least one span and its breakpoints are needed, since spansInUse reads brk without checks.
    if (c.nsgm < 1 || c.brk.size() < static_cast<size_t>(c.nsgm) + 1) return 1;
    // Margin for matching the interval to breakpoints: a = 0, b = 2 and tol = 1e-4 give d =
    // max(1e-4, 2 / 1024), about 0.00195.
    const double d = std::max(tol, (b - a) / 1024.0);
    int f = 0;
    int status = spansInUse(c, a, b, d, &f);
    if (status != 0) return status;

    // 16 samples per span in use, capped at 512, so f = 2 gives 32. spansInUse makes f at least 1,
    // so ns >= 16 and ns - 1 is never zero.
    const int ns = std::min(16 * f, 512);
    std::vector<double> samples(3 * static_cast<size_t>(ns));
    for (int o = 0; o < ns; o++) {
        status =
            uvOfCurvePoint(s, c, a + o * (b - a) / (ns - 1), &samples[3 * static_cast<size_t>(o)]);
        if (status != 0) return status;
    }
    // Pinned ends replace the first and last samples with the given uv points, with z set to 0.
    if (fix[0] != 0) {
        samples[0] = start[0];
        samples[1] = start[1];
        samples[2] = 0.0;
    }
    if (fix[1] != 0) {
        const size_t last = 3 * static_cast<size_t>(ns - 1);
        samples[last] = end[0];
        samples[last + 1] = end[1];
        samples[last + 2] = 0.0;
    }

    Bcv fit;
    status = fitOnGuides(s, lc, ns, samples, tol, &fit);
    if (status != 0) return status;
    // Fallback when the guide fitting made no curve: a fairing of degree 3 over max(1, f / 2)
    // spans.
    if (fit.m == 0) {
        status = cagdFairBcv(ns, samples.data(), 3, std::max(1, f / 2), &fit);
        if (status != 0) {
            cagdFreBcv(&fit);
            return status;
        }
        // Still no curve, so the status is 0 and *out is not written.
        if (fit.m == 0) return 0;
    }
    // The loop curve uses the fit's whole breakpoint range.
    const double para[2] = {fit.brk.front(), fit.brk[static_cast<size_t>(fit.nsgm)]};
    *out = LoopCurve{};
    // The fit's knots and points are copied into *out, so the fit is released right after.
    status = cagdSetLoopCurve(fit.m, fit.nknot, fit.knot.data(), fit.ncp, fit.cp.data(), para, out);
    cagdFreBcv(&fit);
    // The model-space error is measured at ns positions, the same number as the samples.
    if (status == 0) status = modelDistance(s, c, *out, ns, maxdist);
    // On any failure here *out is released, so no partly made loop curve is left.
    if (status != 0) cagdFreLoopCurve(out);
    return status;
}

// Evaluates the parameter-space curve at t and the surface at its (u, v).
static int surfacePointOf(const Bsf& s, const Bcv& uv, double t, double pair[2], double p[3]) {
    double q[3];
    const int status = cagdEvalBcv(uv, t, q);
    if (status != 0) return status;
    pair[0] = q[0];
    pair[1] = q[1];
    return cagdEvalBsf(s, pair, p);
}

// The model-space curve over s of the parameter-space curve: q + 1 surface samples fitted with
// continuity cont, then checked against the surface.
static void onSurfaceCurve(const Bsf& s, const Bcv& uv, double tol, int q, int cont, Bcv* out,
                           int* made, double* maxdist) {
    *made = 0;
    *maxdist = 0.0;
    *out = Bcv{};
    // A missing or spanless parameter curve gives made = 0 and an empty *out.
    if (uv.m < 1 || uv.nsgm < 1 || uv.brk.size() < static_cast<size_t>(uv.nsgm) + 1) return;
    const double a = uv.brk.front();
    const double b = uv.brk[static_cast<size_t>(uv.nsgm)];
    // q + 1 samples are spaced evenly over the curve's whole breakpoint range; the first failing
    // evaluation ends the call with made = 0.
    std::vector<double> samples(3 * (static_cast<size_t>(q) + 1));
    for (int j = 0; j <= q; j++) {
        double pair[2];
        if (surfacePointOf(s, uv, a + j * (b - a) / q, pair,
                           &samples[3 * static_cast<size_t>(j)]) != 0) {
            return;
        }
    }
    Bcv fit;
    int found = 0;
    double fitdist = 0.0;
    // The fit gets the parameter curve's degree, the given continuity, the arguments nsgm + 2 and
    // twice that, and half the tolerance.
    const int status = cagd2FairOptBcv(q + 1, samples.data(), uv.m, cont, uv.nsgm + 2,
                                       2 * (uv.nsgm + 2), tol / 2.0, &fit, &found, &fitdist);
    if (status != 0 || found == 0) {
        cagdFreBcv(&fit);
        return;
    }
    // The check uses r + 1 positions, sampling the fit and the uv curve evenly over their own
    // ranges and pairing them by position; nsgm = 2 gives r = 16 and 17 checks. Positions whose
    // evaluation or projection fails are skipped.
    const int r = 4 * (uv.nsgm + 2);
    const double fa = fit.brk.front();
    const double fb = fit.brk[static_cast<size_t>(fit.nsgm)];
    double most = 0.0;
    for (int j = 0; j <= r; j++) {
        double p[3], q3[3], foot[3];
        if (cagdEvalBcv(fit, fa + j * (fb - fa) / r, p) != 0) continue;
        if (cagdEvalBcv(uv, a + j * (b - a) / r, q3) != 0) continue;
        double pair[2] = {q3[0], q3[1]};
        // The projection starts from the uv curve's (u, v) at the matching position.
        if (cagdProjPntBsf(s, p, pair, foot) != 0) continue;
        most = std::max(most, mathDistPntPnt(p, foot));
    }
    *made = 1;
    *maxdist = most;
    *out = std::move(fit);
}

int cagd2OnSrfProjBcv(const Bsf& s, const Bcv& uv, double tol, Bcv* out, int* made,
                      double* maxdist) {
    TraceFrame frame(kProjTrace, "cagd2OnSrfProjBcv");
    // q = 8 nsgm + 16 (nsgm = 2 gives 32, so 33 samples) and continuity degree - 1. The status is
    // always 0; made reports success.
    onSurfaceCurve(s, uv, tol, 8 * uv.nsgm + 16, uv.m - 1, out, made, maxdist);
    return 0;
}

int cagd2OnSrfProjBcv2(const Bsf& s, const Bcv& uv, double tol, Bcv* out, int* made,
                       double* maxdist) {
    TraceFrame frame(kProjTrace, "cagd2OnSrfProjBcv2");
    // Denser sampling, 10 nsgm + 20, with continuity degree - 2 but at least 1, so degree 3 gives
    // 1.
    onSurfaceCurve(s, uv, tol, 10 * uv.nsgm + 20, std::max(1, uv.m - 2), out, made, maxdist);
    return 0;
}

// The foot on s of the point of c at t, by a sampled start and Newton refinement.
static int footOnSurface(const Bsf& s, const Bcv& c, double t, double foot[3], double uv[2]) {
    double p[3];
    int status = cagdEvalBcv(c, t, p);
    if (status != 0) return status;
    // The initial projection supplies the starting uv that the refinement then improves.
    status = cagdProjPntBsfInit(s, p, uv, foot);
    if (status != 0) return status;
    return cagdProjPntBsf(s, p, uv, foot);
}

int cagd2OnSrfProjUVbcv(const Bsf& s, const Bcv& c, double tol, Bcv* out, int* found,
                        double* maxdist) {
    TraceFrame frame(kProjTrace, "cagd2OnSrfProjUVbcv");
    *found = 0;
    *maxdist = 0.0;
    *out = Bcv{};
    // A curve without spans returns 0 with found 0 and an empty *out.
    if (c.nsgm < 1 || c.brk.size() < static_cast<size_t>(c.nsgm) + 1) return 0;
    // 8 nsgm + 1 samples are spaced evenly over the full breakpoint range, so nsgm = 3 gives 25.
    // Any failing foot ends the call with found 0.
    const int n = 8 * c.nsgm + 1;
    const double a = c.brk.front();
    const double b = c.brk[static_cast<size_t>(c.nsgm)];
    std::vector<double> samples(3 * static_cast<size_t>(n));
    for (int j = 0; j < n; j++) {
        double foot[3], uv[2];
        if (footOnSurface(s, c, a + j * (b - a) / (n - 1), foot, uv) != 0) return 0;
        samples[3 * static_cast<size_t>(j)] = uv[0];
        samples[3 * static_cast<size_t>(j) + 1] = uv[1];
        samples[3 * static_cast<size_t>(j) + 2] = 0.0;
    }
    *out = Bcv{};
    // The fit's status is not returned: found alone says whether *out holds a curve, and *out is
    // released when it does not.
    cagd2FairOptBcv(n, samples.data(), 3, 2, c.nsgm, 2 * c.nsgm, tol, out, found, maxdist);
    if (*found == 0) cagdFreBcv(out);
    return 0;
}

int cagdOnSrfProjBcv(const Bsf& s, int k, Bcv* c) {
    Bcv copy;
    // Sampling reads the copy so that *c can be released and replaced at the end; *c is left
    // untouched on any failure.
    int status = cagdCopyBcv(*c, &copy);
    if (status != 0) return status;
    // k * nsgm intervals give k * nsgm + 1 feet: k = 4 and nsgm = 3 give 13 feet spaced (b - a) /
    // 12. A product below 1 returns 1.
    const int n = k * copy.nsgm;
    if (n < 1) {
        cagdFreBcv(&copy);
        return 1;
    }
    const double a = copy.brk.front();
    const double b = copy.brk[static_cast<size_t>(copy.nsgm)];
    std::vector<double> feet(3 * (static_cast<size_t>(n) + 1));
    // The loop stops at the first failing foot.
    for (int i = 0; i <= n && status == 0; i++) {
        double uv[2];
        status = footOnSurface(s, copy, a + i * (b - a) / n, &feet[3 * static_cast<size_t>(i)], uv);
    }
    Bcv fit;
    // The feet are refitted with the copy's degree and span count.
    if (status == 0) status = cagdFairBcv(n + 1, feet.data(), copy.m, copy.nsgm, &fit);
    if (status == 0) {
        cagdFreBcv(c);
        *c = std::move(fit);
    } else {
        cagdFreBcv(&fit);
    }
    cagdFreBcv(&copy);
    return status;
}
