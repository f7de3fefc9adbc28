/*
 * Tests whether the images of two curves cross in a surface's (u, v) parameters, and rebuilds the
 * two end curves of a run of consecutive curves, from pair->mcurve cyclically through
 * pair->kcurve, so that their images no longer cross. Each fitter checks the run with
 * srfit3IsFitRun and clears the FitBuffer; on success writeEnds moves the new end curves into it,
 * records the run's curve numbers and sets numbuf to the run length, while a fitter finding no
 * non-crossing pair returns 0 with numbuf 0. The cutting fitter refits parts of the end curves,
 * the smoothing fitter fairs their samples repeatedly, and the target fitter blends them towards
 * targets chosen by srfit3FitInitTargetCurve.
 */
#include "trim/crossfit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "bspline/eval.h"
#include "bspline/linecurve.h"
#include "bspline/lsqcurve.h"
#include "bspline/project.h"
#include "bspline/queries.h"
#include "bspline/uvloop.h"
#include "numerics/geometry.h"
#include "numerics/index.h"
#include "numerics/polyline.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kXrossTrace = 26336;
static constexpr int kFitTrace = 26337;

// The most sample segments of one curve in the crossing test.
static constexpr int kMaxSegments = 256;
// Samples per curve segment when a fitter takes points of a curve, and when it projects a new
// curve onto the surface.
static constexpr int kFitSamples = 8;
// Samples per segment when a candidate or blended curve is projected onto the surface.
static constexpr int kTargetSamples = 16;
// Attempts of the smoothing and target fitters.
static constexpr int kAttempts = 5;

void srfit3ClearFitBuffer(int ncurve, FitBuffer* buf) {
    const std::size_t n = ncurve > 0 ? at(ncurve) : 0;
    // Curves held from an earlier fit are released before the vectors are resized, so every entry
    // restarts as an empty Bcv.
    for (Bcv& c : buf->curve) cagdFreBcv(&c);
    buf->keep.assign(n, 0);
    buf->index.assign(n, 0);
    buf->curve.clear();
    buf->curve.resize(n);
    buf->numbuf = 0;
}

bool srfit3IsFitRun(int ncurve, const Bcv* curves, const CrossPair* pair, const FitBuffer* buf) {
    if (ncurve <= 0 || curves == nullptr || pair == nullptr || buf == nullptr) return false;
    if (pair->mcurve < 0 || pair->mcurve >= ncurve || pair->kcurve < 0 || pair->kcurve >= ncurve)
        return false;
    if (pair->numlin < 1 || pair->numlin > ncurve) return false;
    // The run must end exactly at kcurve. Example: ncurve 5, mcurve 3, numlin 4 give (3 + 3) % 5 =
    // 1, so kcurve must be 1 and the run is curves 3, 4, 0, 1.
    if ((pair->mcurve + pair->numlin - 1) % ncurve != pair->kcurve) return false;
    for (int i = 0; i < pair->numlin; i++) {
        if (!hasPoints(curves[(pair->mcurve + i) % ncurve])) return false;
    }
    return true;
}

// The control-polygon length of c.
static double polygonLength(const Bcv& c) {
    double len = 0.0;
    cagd2CalcFormPropBcv(c, &len);
    return len;
}

// The (u, v) polyline of c's feet on s at n + 1 evenly spread parameters; failed samples are
// left out.
static std::vector<double> uvPolyline(const Bcv& c, const Bsf& s) {
    std::vector<double> uv;
    if (!hasRange(c)) return uv;
    const double len = polygonLength(c);
    // Segments follow the control-polygon length: 3.7 gives 4 segments and 5 samples, anything
    // below 1 gives 1, and the count is capped at 256.
    const int n = len < 1.0 ? 1 : std::min(static_cast<int>(len) + 1, kMaxSegments);
    const double t0 = c.brk[0];
    const double h = (c.brk[at(c.nsgm)] - t0) / n;
    for (int i = 0; i <= n; i++) {
        double p[3], q[2], foot[3];
        if (cagdEvalBcv(c, t0 + i * h, p) != 0) continue;
        // A failed sample is dropped, so its neighbours are joined by one longer segment.
        if (projectOnSurface(s, p, q, foot) != 0) continue;
        uv.push_back(q[0]);
        uv.push_back(q[1]);
    }
    return uv;
}

// Whether two points coincide for the joint check.
static bool coincide(const double a[3], const double b[3]) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const double d2 = dx * dx + dy * dy + dz * dz;
    return d2 <= 1e-100 || std::sqrt(d2) < 1e-10;
}

int srfit3CheckXross2Curves(const Bcv& c1, const Bcv& c2, const Bsf& surf, int* count) {
    TraceFrame frame(kXrossTrace, "srfit3CheckXross2Curves");
    *count = 0;
    const std::vector<double> p1 = uvPolyline(c1, surf);
    const std::vector<double> p2 = uvPolyline(c2, surf);
    // Segments are one fewer than samples; a polyline with fewer than two samples has none and
    // yields count 0.
    const int n1 = static_cast<int>(p1.size() / 2) - 1;
    const int n2 = static_cast<int>(p2.size() / 2) - 1;
    if (n1 < 1 || n2 < 1) return 0;

    // The segment pair left out at a joint of the two curves.
    int skipa = -1, skipb = -1;
    // Where c1 starts at c2's end, c1's first segment and c2's last share that point and would
    // register as touching; likewise for c1's end at c2's start. Only one joint is skipped, the
    // first test taking precedence.
    if (hasPoints(c1) && hasPoints(c2)) {
        if (coincide(firstPoint(c1), lastPoint(c2))) {
            skipa = 0;
            skipb = n2 - 1;
        } else if (coincide(lastPoint(c1), firstPoint(c2))) {
            skipa = n1 - 1;
            skipb = 0;
        }
    }
    int num = 0;
    for (int a = 0; a < n1; a++) {
        const double* sa = &p1[2 * at(a)];
        for (int b = 0; b < n2; b++) {
            if (a == skipa && b == skipb) continue;
            // Every other segment pair is tested and the results summed, so *count totals all
            // pairs.
            num += mathChkXrossLn2D(sa, &p2[2 * at(b)]);
        }
    }
    *count = num;
    return 0;
}

// The model-space feet on s of the samples t_i = t0 + i len / nsmp, i = 0 .. nsmp, of c.
// Failed samples are left out.
static std::vector<double> projectedSamples(const Bcv& c, const Bsf& s, double t0, double len,
                                            int nsmp) {
    std::vector<double> pts;
    for (int i = 0; i <= nsmp; i++) {
        double p[3], uv[2], foot[3];
        if (cagdEvalBcv(c, t0 + i * len / nsmp, p) != 0) continue;
        if (projectOnSurface(s, p, uv, foot) != 0) continue;
        pts.insert(pts.end(), foot, foot + 3);
    }
    return pts;
}

// Fits a curve of c's degree with nseg segments to the points (weights 1, continuity degree - 1,
// weight argument 1.0, fairing tolerance ftol). Returns the fit's status.
static int fitPoints(const std::vector<double>& pts, int degree, int nseg, double ftol, Bcv* out) {
    const int n = static_cast<int>(pts.size() / 3);
    const std::vector<double> w(at(n), 1.0);
    double resid[2] = {0.0, 0.0};
    return cagdLsqFairBcv(n, w.data(), pts.data(), degree, degree - 1, nseg, 1.0, ftol, out, resid);
}

// The part of c over [t0, t0 + len] refitted on the surface with nseg segments.
static int cutPart(const Bcv& c, const Bsf& s, double t0, double len, double ftol, Bcv* out) {
    const double range = c.brk[at(c.nsgm)] - c.brk[0];
    int nseg = c.nsgm;
    if (std::fabs(range) >= 1e-100) {
        // Segments in proportion to the part's share of the parameter range, plus one, never more
        // than c has. Example: range 10, nsgm 4, len 3 give int(1.2) + 1 = 2 segments and 16
        // sample steps; a near-zero range keeps nsgm.
        nseg = std::min(c.nsgm, static_cast<int>(len / range * c.nsgm) + 1);
    }
    const std::vector<double> pts = projectedSamples(c, s, t0, len, kFitSamples * nseg);
    return fitPoints(pts, c.m, nseg, ftol, out);
}

// Writes numlin entries: entry 0 (mcurve) and entry numlin - 1 (kcurve) get the given curves
// (keep 1) or none (keep 0) when a curve is empty; the entries between keep 0. The curves are
// moved into the buffer.
static void writeEnds(int ncurve, const CrossPair& pair, Bcv* newm, Bcv* newk, FitBuffer* buf) {
    const int numlin = pair.numlin;
    for (int i = 0; i < numlin; i++) {
        // index maps run entry i back to its curve number, wrapping past ncurve.
        buf->index[at(i)] = (pair.mcurve + i) % ncurve;
        buf->keep[at(i)] = 0;
    }
    buf->keep[0] = newm->m != 0 ? 1 : 0;
    buf->curve[0] = std::move(*newm);
    *newm = Bcv{};
    const std::size_t last = at(numlin - 1);
    // Releases what entry last holds before overwriting it: an empty curve from the clear or, when
    // numlin is 1, the newm just stored, so newk then takes the only entry.
    cagdFreBcv(&buf->curve[last]);
    buf->keep[last] = newk->m != 0 ? 1 : 0;
    buf->curve[last] = std::move(*newk);
    *newk = Bcv{};
    buf->numbuf = numlin;
}

int srfit3FitCuttingCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                          const double xpara[2], double lentol, const double tol[2],
                          FitBuffer* buf) {
    TraceFrame frame(kFitTrace, "srfit3FitCuttingCurve");
    // A bad run or missing parameter array still clears a given buffer, so numbuf is 0 after the
    // error.
    if (!srfit3IsFitRun(ncurve, curves, pair, buf) || xpara == nullptr || tol == nullptr) {
        if (buf != nullptr) srfit3ClearFitBuffer(ncurve, buf);
        traceError(kFitTrace, kFitBadRun);
        return kFitBadRun;
    }
    srfit3ClearFitBuffer(ncurve, buf);
    const Bcv& m = curves[pair->mcurve];
    const Bcv& k = curves[pair->kcurve];
    if (!hasRange(m) || !hasRange(k)) {
        traceError(kFitTrace, kFitBadRun);
        return kFitBadRun;
    }
    // Traces the gap between m's end and k's start; it plays no part in the result.
    traceReal("len_con=", mathDistPntPnt(lastPoint(m), firstPoint(k)));

    const double tm = xpara[0], tk = xpara[1];
    double pm[3], pk[3], uv[2], fm[3], fk[3];
    int st = cagdEvalBcv(m, tm, pm);
    if (st == 0) st = projectOnSurface(surf, pm, uv, fm);
    if (st == 0) st = cagdEvalBcv(k, tk, pk);
    if (st == 0) st = projectOnSurface(surf, pk, uv, fk);
    if (st != 0) {
        traceError(kFitTrace, st);
        return st;
    }
    const double len = mathDistPntPnt(fm, fk);
    traceReal("len=", len);
    // Refits only when the two feet lie within lentol; otherwise returns 0 with an empty buffer.
    if (len > lentol) return 0;

    const double ftol = 10.0 * tol[0];
    Bcv newm, newk;
    // m's part from its start to tm, and below k's part from tk to its end, are refitted only when
    // their parameter span reaches lentol; a shorter part leaves its curve empty (m == 0).
    const double hm = tm - m.brk[0];
    if (hm >= lentol) {
        st = cutPart(m, surf, m.brk[0], hm, ftol, &newm);
        if (st != 0) {
            cagdFreBcv(&newm);
            traceError(kFitTrace, st);
            return st;
        }
    }
    const double hk = k.brk[at(k.nsgm)] - tk;
    if (hk >= lentol) {
        st = cutPart(k, surf, tk, hk, ftol, &newk);
        if (st != 0) {
            cagdFreBcv(&newm);
            cagdFreBcv(&newk);
            traceError(kFitTrace, st);
            return st;
        }
    }
    // With both parts refitted, a crossing pair is dropped and nothing written; with one part
    // missing no crossing test is made and the empty side is traced, then written with keep 0.
    if (newm.m != 0 && newk.m != 0) {
        int xrsflg = 0;
        srfit3CheckXross2Curves(newm, newk, surf, &xrsflg);
        traceInt("xrsflg=", xrsflg);
        if (xrsflg != 0) {
            cagdFreBcv(&newm);
            cagdFreBcv(&newk);
            return 0;
        }
    } else if (newm.m == 0) {
        traceInt("newmcrvwk.mp=", newm.m);
    } else {
        traceInt("newkcrvwk.mp=", newk.m);
    }
    writeEnds(ncurve, *pair, &newm, &newk, buf);
    return 0;
}

// The model-space samples of c at 8 nsgm + 1 evenly spread parameters; failed samples left out.
static std::vector<double> curveSamples(const Bcv& c) {
    std::vector<double> pts;
    if (!hasRange(c)) return pts;
    const int ns = kFitSamples * c.nsgm;
    const double t0 = c.brk[0];
    const double h = (c.brk[at(c.nsgm)] - t0) / ns;
    for (int i = 0; i <= ns; i++) {
        double p[3];
        if (cagdEvalBcv(c, t0 + i * h, p) != 0) continue;
        pts.insert(pts.end(), p, p + 3);
    }
    return pts;
}

// One smoothing step of the samples, a refit of c's degree and segment count, its projection
// onto s and its ends pinned to the first and last sample. Returns the first kernel status.
static int smoothCurve(const Bcv& c, const Bsf& s, double ftol, std::vector<double>* pts,
                       Bcv* out) {
    const int n = static_cast<int>(pts->size() / 3);
    if (n < 2) return 1;
    std::vector<double> smoothed(pts->size());
    int st = pntsFairPolyline3(n, pts->data(), smoothed.data());
    if (st != 0) return st;
    *pts = smoothed;
    st = fitPoints(*pts, c.m, c.nsgm, ftol, out);
    if (st == 0) st = cagdOnSrfProjBcv(s, kFitSamples, out);
    // Pins to the first and last faired samples, not to c's own ends.
    if (st == 0) st = cagd2SimilarBcv2(pts->data(), pts->data() + 3 * at(n - 1), out);
    return st;
}

int srfit3FitSmoothingCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                            const double tol[2], FitBuffer* buf) {
    TraceFrame frame(kFitTrace, "srfit3FitSmoothingCurve");
    if (!srfit3IsFitRun(ncurve, curves, pair, buf) || tol == nullptr) {
        if (buf != nullptr) srfit3ClearFitBuffer(ncurve, buf);
        traceError(kFitTrace, kFitBadRun);
        return kFitBadRun;
    }
    srfit3ClearFitBuffer(ncurve, buf);
    const Bcv& m = curves[pair->mcurve];
    const Bcv& k = curves[pair->kcurve];
    std::vector<double> sm = curveSamples(m);
    std::vector<double> sk = curveSamples(k);
    const double ftol = 10.0 * tol[0];
    // Each attempt fairs both sample sets once more; a kernel failure or a crossing discards that
    // attempt's curves, and the next attempt starts from the faired samples.
    for (int r = 0; r < kAttempts; r++) {
        traceInt("loop=", r);
        Bcv newm, newk;
        int st = smoothCurve(m, surf, ftol, &sm, &newm);
        if (st == 0) st = smoothCurve(k, surf, ftol, &sk, &newk);
        int xrsflg = 0;
        if (st == 0) st = srfit3CheckXross2Curves(newm, newk, surf, &xrsflg);
        if (st == 0) {
            traceInt("xrsflg=", xrsflg);
            if (xrsflg == 0) {
                writeEnds(ncurve, *pair, &newm, &newk, buf);
                return 0;
            }
        }
        cagdFreBcv(&newm);
        cagdFreBcv(&newk);
    }
    // Returns 0 also when all five attempts fail or cross; numbuf then stays 0.
    return 0;
}

// The candidate c built by make, projected onto s at 16 samples per segment and pinned to the
// ends p0, p1. Returns the first kernel status.
static int pinnedOnSurface(const Bsf& s, const double p0[3], const double p1[3], Bcv* c) {
    int st = cagdOnSrfProjBcv(s, kTargetSamples, c);
    if (st == 0) st = cagd2SimilarBcv2(p0, p1, c);
    return st;
}

int srfit3FitInitTargetCurve(const Bcv& m, const Bcv& k, const Bsf& surf, int* targetflg, Bcv* tm,
                             Bcv* tk) {
    TraceFrame frame(kFitTrace, "srfit3FitInitTargetCurve");
    *targetflg = 0;
    if (!hasPoints(m) || !hasPoints(k)) {
        traceError(kFitTrace, kFitBadRun);
        return kFitBadRun;
    }
    const double* m0 = firstPoint(m);
    const double* m1 = lastPoint(m);
    const double* k0 = firstPoint(k);
    const double* k1 = lastPoint(k);

    Bcv lm, lk, mm, mk;
    // Builds straight lines between each end curve's own ends, with its segment count, and mirrors
    // of both curves, each projected and pinned to the same ends; the first failure skips the
    // rest.
    int st = cagdCreLineBcv2(m0, m1, m.nsgm, &lm);
    if (st == 0) st = pinnedOnSurface(surf, m0, m1, &lm);
    if (st == 0) st = cagdCreLineBcv2(k0, k1, k.nsgm, &lk);
    if (st == 0) st = pinnedOnSurface(surf, k0, k1, &lk);
    if (st == 0) st = cagd2MirrorBcv(m, &mm);
    if (st == 0) st = pinnedOnSurface(surf, m0, m1, &mm);
    if (st == 0) st = cagd2MirrorBcv(k, &mk);
    if (st == 0) st = pinnedOnSurface(surf, k0, k1, &mk);
    if (st == 0) {
        static const char* const kLabels[8] = {"xrsflg1=", "xrsflg2=", "xrsflg3=", "xrsflg4=",
                                               "xrsflg5=", "xrsflg6=", "xrsflg7=", "xrsflg8="};
        // Pairings in trial order: both lines; m with k's line; m's line with k; m's line with k's
        // mirror; m's mirror with k's line; m with k's mirror; m's mirror with k; both mirrors.
        const Bcv* mside[8] = {&lm, &m, &lm, &lm, &mm, &m, &mm, &mm};
        const Bcv* kside[8] = {&lk, &lk, &k, &mk, &lk, &mk, &k, &mk};
        for (int i = 0; i < 8; i++) {
            int xrsflg = 0;
            st = srfit3CheckXross2Curves(*mside[i], *kside[i], surf, &xrsflg);
            if (st != 0) break;
            traceInt(kLabels[i], xrsflg);
            if (xrsflg != 0) continue;
            st = cagdCopyBcv(*mside[i], tm);
            if (st == 0) st = cagdCopyBcv(*kside[i], tk);
            // targetflg is the 1-based number of the first non-crossing pairing; when none
            // qualifies it stays 0 with status 0 and tm, tk are not written.
            if (st == 0) {
                *targetflg = i + 1;
            } else {
                cagdFreBcv(tm);
                cagdFreBcv(tk);
            }
            break;
        }
    }
    // The four candidates are released on every path; the chosen pair survives only as copies in
    // tm and tk.
    cagdFreBcv(&lm);
    cagdFreBcv(&lk);
    cagdFreBcv(&mm);
    cagdFreBcv(&mk);
    if (st != 0) traceError(kFitTrace, st);
    return st;
}

// The blend of c towards its target with weight x on c, projected onto s and pinned to c's ends.
static int blendCurve(const Bcv& c, const Bcv& target, double x, const Bsf& s, Bcv* out) {
    int st = cagd2BlendPairBcv(c, target, x, out);
    if (st == 0) st = cagdOnSrfProjBcv(s, kTargetSamples, out);
    if (st == 0) st = cagd2SimilarBcv2(firstPoint(c), lastPoint(c), out);
    return st;
}

int srfit3FitTargetCurve(int ncurve, const Bcv* curves, const Bsf& surf, const CrossPair* pair,
                         FitBuffer* buf) {
    TraceFrame frame(kFitTrace, "srfit3FitTargetCurve");
    if (!srfit3IsFitRun(ncurve, curves, pair, buf)) {
        if (buf != nullptr) srfit3ClearFitBuffer(ncurve, buf);
        traceError(kFitTrace, kFitBadRun);
        return kFitBadRun;
    }
    srfit3ClearFitBuffer(ncurve, buf);
    Bcv m, k, tm, tk;
    int st = cagdCopyBcv(curves[pair->mcurve], &m);
    if (st == 0) st = cagdCopyBcv(curves[pair->kcurve], &k);
    int targetflg = 0;
    if (st == 0) st = srfit3FitInitTargetCurve(m, k, surf, &targetflg, &tm, &tk);
    if (st != 0) {
        cagdFreBcv(&m);
        cagdFreBcv(&k);
        traceError(kFitTrace, st);
        return st;
    }
    traceInt("targetflg=", targetflg);
    // Without a target the attempts are skipped and 0 is returned with an empty buffer.
    for (int j = 0; targetflg != 0 && j < kAttempts; j++) {
        // x runs 1.0, 0.75, 0.5, 0.25, 0.0: the first attempt puts all weight on the original
        // curve, the last all on its target.
        const double x = 1.0 - 0.25 * j;
        Bcv newm, newk;
        int ast = blendCurve(m, tm, x, surf, &newm);
        if (ast == 0) ast = blendCurve(k, tk, x, surf, &newk);
        int xrsflg = 0;
        if (ast == 0) ast = srfit3CheckXross2Curves(newm, newk, surf, &xrsflg);
        if (ast == 0) {
            traceInt("xrsflg=", xrsflg);
            if (xrsflg == 0) {
                writeEnds(ncurve, *pair, &newm, &newk, buf);
                break;
            }
        }
        cagdFreBcv(&newm);
        cagdFreBcv(&newk);
    }
    // The written end curves were moved into the buffer, so only the working copies and targets
    // remain to release.
    cagdFreBcv(&m);
    cagdFreBcv(&k);
    cagdFreBcv(&tm);
    cagdFreBcv(&tk);
    // Failures inside the attempts are not reported; only setup failures above return non-zero.
    return 0;
}
