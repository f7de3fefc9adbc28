/*
 * Builds the cubic curves of boundary chains: an interpolating cubic made of straight spans, a
 * fallback that fairs the chain and searches over segment counts, and two coupled fits that
 * measure each trial curve against up to two surfaces. Each search makes a trial curve in a local
 * record, measures its largest distance, and moves it into the caller's record with keepCurve when
 * it is kept. The local record is freed after every attempt. The two coupled fits share
 * coupledSearch and coupledDistance and differ only in the fit they pass in.
 */
#include "bspline/boundfit.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/fairing.h"
#include "bspline/lsqcurve.h"
#include "bspline/project.h"
#include "numerics/mlsfair.h"
#include "numerics/polyline.h"
#include "runtime/trace.h"

using Size = std::size_t;

static constexpr int kTraceSimple = 12068;
static constexpr int kTraceCouple = 12058;

// The 1e-100 floor gives an exact 0 for coincident or nearly coincident points instead of the root
// of a vanishing sum.
static double distance(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    const double d2 = dx * dx + dy * dy + dz * dz;
    return d2 <= 1e-100 ? 0.0 : std::sqrt(d2);
}

int cagdCreInterpBcv(int m, const double* pnt, Bcv* out) {
    if (m < 2) return 1;
    const Size sm = static_cast<Size>(m);
    std::vector<double> t(sm);
    int status = pntsCalcChordParam(m, pnt, t.data());
    if (status != 0) return status;
    // Room for 4m + 4 knots: end multiplicity 4 and inner multiplicity 3 need 3m + 2, and ncp = 3m
    // + 2 - 4 = 3(m - 1) + 1.
    std::vector<double> knot(4 * sm + 4);
    int nknot = 0;
    status = cagdBrkptToKnot(3, 0, m, t.data(), &nknot, knot.data());
    if (status != 0) return status;
    const int ncp = 3 * (m - 1) + 1;
    std::vector<double> cp(3 * static_cast<Size>(ncp));
    Size w = 0;
    // The two inner control points of each span sit at the thirds of the segment P_q P_q+1, so the
    // span is that straight segment; m = 3 writes 2 x 3 points plus the last one, 7 in all.
    for (int q = 0; q + 1 < m; q++) {
        const double* a = &pnt[3 * static_cast<Size>(q)];
        const double* b = a + 3;
        for (int d = 0; d < 3; d++) cp[w + static_cast<Size>(d)] = a[d];
        for (int d = 0; d < 3; d++) cp[w + 3 + static_cast<Size>(d)] = (2 * a[d] + b[d]) / 3;
        for (int d = 0; d < 3; d++) cp[w + 6 + static_cast<Size>(d)] = (a[d] + 2 * b[d]) / 3;
        w += 9;
    }
    for (int d = 0; d < 3; d++)
        cp[w + static_cast<Size>(d)] = pnt[3 * (sm - 1) + static_cast<Size>(d)];
    Bcv c;
    status = cagdAlcBcv(ncp, 0, m - 1, nknot, &c);
    if (status != 0) return status;
    status = cagdSetBcv(3, nknot, knot.data(), ncp, cp.data(), &c);
    if (status != 0) {
        cagdFreBcv(&c);
        return status;
    }
    // out is released only now, so a failure above leaves the caller's curve as it was.
    cagdFreBcv(out);
    *out = std::move(c);
    return 0;
}

// Replaces the contents of out by the curve c (the new curve is complete before the old one
// goes).
static void keepCurve(Bcv* c, Bcv* out) {
    // c is reset to an empty record after the move so that the caller's later cagdFreBcv(&c)
    // releases nothing that out now owns.
    cagdFreBcv(out);
    *out = std::move(*c);
    *c = Bcv{};
}

int cagdFairSimpleBcv(int m, const double* pnt, const double tol[2], Bcv* out, int* done,
                      double* maxdist) {
    TraceFrame trace(kTraceSimple, "cagdFairSimpleBcv");
    const double t = tol[0];
    *done = 0;
    *maxdist = 0.0;
    cagdFreBcv(out);
    // A negative m gives empty buffers instead of a wrapped size.
    const Size sm = static_cast<Size>(m > 0 ? m : 0);
    std::vector<double> faired(3 * sm);
    std::vector<int> source(sm);
    int f = 0;
    int status = pntsFairLine(m, pnt, t, &f, faired.data(), source.data());
    if (status != 0) {
        traceError(kTraceSimple, status);
        return status;
    }
    // Coarse curve through at most five faired points.
    const int k = f < 5 ? f : 5;
    std::vector<double> samples;
    // Picks indices spread over 0..f-1, the last always f-1 and each at least its position: f =
    // 10, k = 5 takes 0, 2, 4, 6, 9. With f below 2 the coarse fit gets fewer than two points and
    // cagdCreInterpBcv returns 1.
    for (int i = 0; i < k; i++) {
        int j = 0;
        if (i == k - 1) {
            j = f - 1;
        } else if (i > 0) {
            j = static_cast<int>(static_cast<double>(i) * (f - 1) / (k - 1));
            if (j < i) j = i;
        }
        const double* p = &faired[3 * static_cast<Size>(j)];
        samples.insert(samples.end(), p, p + 3);
    }
    status = cagdCreInterpBcv(k, samples.data(), out);
    if (status != 0) {
        traceError(kTraceSimple, status);
        return status;
    }
    *done = 2;
    // Fair fits of 1, 2, ... segments.
    double best = 1e100;
    int s = 1;
    // Each attempt fits s segments only while f >= s + 3; a failed fit uses up an attempt without
    // raising s. The first curve measured always beats best = 1e100, so it replaces the coarse
    // curve and sets *done to 1.
    for (int attempt = 0; attempt < 4 && f >= s + 3; attempt++) {
        Bcv c;
        if (cagdFairConBcv(f, faired.data(), 3, 2, s, &c) != 0) {
            cagdFreBcv(&c);
            continue;
        }
        if (c.m == 0) break;
        const double t0 = c.brk[0], t1 = c.brk[static_cast<Size>(c.nsgm)];
        double e = 0.0;
        for (int j = 0; j < f; j++) {
            // The uniform parameter is only the starting guess of the projection; f >= 4 here, so
            // f - 1 is never zero.
            double par = t0 + j * (t1 - t0) / (f - 1);
            double foot[3];
            const double* p = &faired[3 * static_cast<Size>(j)];
            if (cagdProjPntBcv(c, p, &par, foot) != 0) {
                cagdFreBcv(&c);
                // A failed projection ends the search with status 0: out keeps the last curve
                // kept, or the coarse one.
                return 0;
            }
            const double d = distance(p, foot);
            if (d > e) e = d;
        }
        if (e < t) {
            keepCurve(&c, out);
            *done = 1;
            *maxdist = e;
            break;
        }
        if (e < best) {
            keepCurve(&c, out);
            *done = 1;
            *maxdist = e;
            best = e;
            traceReal("update_maxdist=", e);
        }
        // After keepCurve c is empty, so this frees only a curve that was not kept.
        cagdFreBcv(&c);
        s++;
    }
    return 0;
}

namespace {
// The two surfaces of a coupled fit with their starting parameters.
struct Coupling {
    // Number of chain points, which is also the number of curve samples measured.
    int m;
    const double* pnt;
    // A non-zero flag lets the surface take part; its uv array holds one (u, v) starting pair per
    // sample index.
    int useA;
    const double* uvA;
    const Bsf* A;
    int useB;
    const double* uvB;
    const Bsf* B;
};
}  // namespace

// The coupled distance of curve c: the largest distance of its m uniform samples to their feet
// on the surfaces taking part; a sample whose evaluation or projection onto A fails is left out.
static double coupledDistance(const Coupling& k, const Bcv& c) {
    const double t0 = c.brk[0], t1 = c.brk[static_cast<Size>(c.nsgm)];
    double e = 0.0;
    for (int j = 0; j < k.m; j++) {
        // Sample j starts its projections from the pair of chain point j; with m = 1 the single
        // sample sits at t0.
        const double par = k.m > 1 ? t0 + j * (t1 - t0) / (k.m - 1) : t0;
        double q[3], foot[3];
        if (cagdEvalBcv(c, par, q) != 0) continue;
        if (k.useA) {
            double uv[2] = {k.uvA[2 * static_cast<Size>(j)], k.uvA[2 * static_cast<Size>(j) + 1]};
            if (cagdProjPntBsf(*k.A, q, uv, foot) != 0) continue;
            const double d = distance(q, foot);
            if (d > e) e = d;
        }
        if (k.useB) {
            double uv[2] = {k.uvB[2 * static_cast<Size>(j)], k.uvB[2 * static_cast<Size>(j) + 1]};
            // A failed projection onto B drops only B's distance for this sample. With no surface
            // taking part, or every sample left out, the distance is 0 and the curve passes any
            // positive acceptance distance.
            if (cagdProjPntBsf(*k.B, q, uv, foot) == 0) {
                const double d = distance(q, foot);
                if (d > e) e = d;
            }
        }
    }
    return e;
}

// The two-phase search over segment counts shared by both coupled fits; fit(c, &curve) makes
// the curve of c segments and returns its status. logBefore writes the "before_" lines.
static void coupledSearch(const Coupling& k, int s0, double acc,
                          const std::function<int(int, Bcv*)>& fit, bool logBefore, Bcv* out,
                          int* found, double* maxerr) {
    double best = 1e100, last = 0.0;
    int c = 2;
    const int h = s0 / 2;
    // A failed fit or an empty curve uses up an attempt at the same count. Example s0 = 8 with no
    // acceptance: counts 2, 4, 6, 8 are tried and c ends at 10; when 4 is accepted, c stays 4.
    for (int attempt = 0; attempt < h && k.m >= c + 3; attempt++) {
        Bcv curve;
        if (fit(c, &curve) != 0 || curve.m == 0) {
            cagdFreBcv(&curve);
            continue;
        }
        const double e = coupledDistance(k, curve);
        last = e;
        if (e < acc) {
            keepCurve(&curve, out);
            *found = 1;
            *maxerr = e;
            best = e;
            break;
        }
        if (e < best) {
            keepCurve(&curve, out);
            *found = 1;
            *maxerr = e;
            best = e;
            traceReal("update_maxdist=", e);
        }
        cagdFreBcv(&curve);
        c += 2;
    }
    // Phase two runs only when phase one kept a curve.
    if (*found == 0) return;
    if (logBefore) {
        traceReal("before_maxdist=", last);
        traceInt("before_nseg=", c);
    }
    // Phase two starts one above c: up to 5 and 6 after an accepted 4, up to 11 and 12 in the
    // example with no acceptance. A curve whose distance equals the best still replaces it.
    int c2 = c + 1;
    for (int attempt = 0; attempt < 2 && k.m >= c2 + 3; attempt++) {
        Bcv curve;
        if (fit(c2, &curve) != 0 || curve.m == 0) {
            cagdFreBcv(&curve);
            continue;
        }
        const double e = coupledDistance(k, curve);
        if (e > best) {
            cagdFreBcv(&curve);
            break;
        }
        keepCurve(&curve, out);
        *maxerr = e;
        best = e;
        traceReal("optimize_maxdist=", e);
        c2++;
        traceInt("optimize_nseg=", c2);
    }
}

int cagdFairCoupleConBcv(int m, const double* pnt, int useA, const double* uvA, const Bsf& A,
                         int useB, const double* uvB, const Bsf& B, int s0, const double acc[2],
                         Bcv* out, int* found, double* maxerr) {
    cagdFreBcv(out);
    *found = 0;
    *maxerr = 0.0;
    const Coupling k{m, pnt, useA, uvA, &A, useB, uvB, &B};
    auto fit = [&](int c, Bcv* curve) { return cagdFairConBcv(m, pnt, 3, 2, c, curve); };
    coupledSearch(k, s0, acc[0], fit, false, out, found, maxerr);
    return 0;
}

int cagdFairCoupleBcv(int m, const double* pnt, int useA, const double* uvA, const Bsf& A, int useB,
                      const double* uvB, const Bsf& B, int s0, double acc, Bcv* out, int* found,
                      double* maxerr) {
    TraceFrame trace(kTraceCouple, "cagdFairCoupleBcv");
    cagdFreBcv(out);
    *found = 0;
    *maxerr = 0.0;
    const Size sm = static_cast<Size>(m > 0 ? m : 0);
    // w, dist and tout are shared by every trial fit of this call.
    std::vector<double> w(sm, 1.0), t(sm), dist(sm), tout(sm);
    const int status = pntsCalcChordParam(m, pnt, t.data());
    if (status != 0) {
        traceError(kTraceCouple, status);
        return status;
    }
    const Coupling k{m, pnt, useA, uvA, &A, useB, uvB, &B};
    auto fit = [&](int c, Bcv* curve) {
        std::vector<double> brk(static_cast<Size>(c) + 1);
        // Uniform breakpoints over the chord parameter range: c = 2 over [0, 10] gives 0, 5, 10.
        // The fit runs only while m >= c + 3 >= 5, so t[sm - 1] is in range.
        for (int l = 0; l <= c; l++) brk[static_cast<Size>(l)] = t[0] + l * (t[sm - 1] - t[0]) / c;
        return cagdLsqBcv(m, w.data(), pnt, t.data(), 3, 2, c + 1, brk.data(), 0.001, curve,
                          dist.data(), tout.data());
    };
    coupledSearch(k, s0, acc, fit, true, out, found, maxerr);
    return 0;
}
