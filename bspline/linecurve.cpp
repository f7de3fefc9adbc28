/*
 * Builds straight and near-straight cubic curves and edits copies of existing curves. The
 * constructors fill knot and control-point vectors and pass them to setCubic, which allocates the
 * record and frees it again when setting fails; chordOf supplies the chord length and direction
 * they share. The end-point edits share moveEnds, which spreads the chord change over the polygon
 * legs. The fairing path smooths spikes out of a polyline with smoothSpikes, thins and fits it,
 * and falls back to cagdCreLineBcv when the ends nearly meet, too few points remain or the fit
 * fails.
 */
#include "bspline/linecurve.h"

#include <cmath>
#include <vector>

#include "bspline/fairing.h"
#include "numerics/mlsfair.h"
#include "numerics/polyline.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

namespace {

// Trace numbers: the frames and error lines of the end-point, blend and mirror edits use
// kEditTrace, the fairing path uses kFairTrace.
constexpr int kEditTrace = 190541;
constexpr int kFairTrace = 12055;

}  // namespace

// The distance from p0 to p1 and the unit direction d between them (zero when they coincide).
static double chordOf(const double p0[3], const double p1[3], double d[3]) {
    for (int k = 0; k < 3; k++) d[k] = p1[k] - p0[k];
    const double len = mathDistPntPnt(p0, p1);
    mathVecNormalize3(d);
    return len;
}

// Allocates and sets a polynomial cubic; a failing setting leaves the record empty.
static int setCubic(int nsgm, const std::vector<double>& knot, const std::vector<double>& cp,
                    Bcv* out) {
    // The vectors hold whole points, so cp.size() / 3 is exact, and both counts come from the
    // vectors themselves, so they match the data handed to cagdSetBcv.
    const int ncp = static_cast<int>(cp.size() / 3);
    const int nknot = static_cast<int>(knot.size());
    int status = cagdAlcBcv(ncp, 0, nsgm, nknot, out);
    if (status != 0) return status;
    status = cagdSetBcv(3, nknot, knot.data(), ncp, cp.data(), out);
    if (status != 0) cagdFreBcv(out);
    return status;
}

int cagdCreLineBcv(const double p0[3], const double p1[3], Bcv* out) {
    double d[3];
    const double len = chordOf(p0, p1, d);
    // Evenly spaced control points on the chord make the cubic move linearly from p0 to p1, so
    // over [0, L] the parameter equals the distance travelled; e.g. p0 = (0,0,0), p1 = (3,0,0)
    // gives L = 3 and control x values 0, 1, 2, 3.
    const std::vector<double> knot = {0.0, 0.0, 0.0, 0.0, len, len, len, len};
    std::vector<double> cp(12);
    for (int k = 0; k < 3; k++) {
        cp[k] = p0[k];
        cp[3 + k] = (2.0 * p0[k] + p1[k]) / 3.0;
        cp[6 + k] = (p0[k] + 2.0 * p1[k]) / 3.0;
        cp[9 + k] = p1[k];
    }
    return setCubic(1, knot, cp, out);
}

int cagdCreLineBcv2(const double p0[3], const double p1[3], int nsgm, Bcv* out) {
    // A non-positive segment count skips the geometry and only passes the counts nsgm + 3 and nsgm
    // + 7 to cagdAlcBcv, whose status becomes the result.
    if (nsgm < 1) return cagdAlcBcv(nsgm + 3, 0, nsgm, nsgm + 7, out);
    double d[3];
    const double len = chordOf(p0, p1, d);
    std::vector<double> knot(4, 0.0);
    // The knot count is 4 + (nsgm - 1) + 4 = nsgm + 7, four more than the nsgm + 3 points; e.g.
    // nsgm = 2, L = 8 gives knots 0,0,0,0,4,8,8,8,8.
    for (int i = 1; i <= nsgm - 1; i++) knot.push_back(i * len / nsgm);
    for (int i = 0; i < 4; i++) knot.push_back(len);
    const int ncp = nsgm + 3;
    std::vector<double> cp(3 * static_cast<size_t>(ncp));
    // nsgm + 2 equal gaps separate the nsgm + 3 points; the ends are set first and the loop fills
    // indices 1 .. nsgm + 1, e.g. nsgm = 2, L = 8 puts the points at distances 0, 2, 4, 6, 8 along
    // the chord, so the curve stays on the chord.
    const double spacing = len / (nsgm + 2);
    for (int k = 0; k < 3; k++) {
        cp[k] = p0[k];
        cp[3 * static_cast<size_t>(ncp - 1) + k] = p1[k];
    }
    for (int i = 1; i <= nsgm + 1; i++) {
        for (int k = 0; k < 3; k++) cp[3 * static_cast<size_t>(i) + k] = p0[k] + i * spacing * d[k];
    }
    return setCubic(nsgm, knot, cp, out);
}

int cagdFitLineBcv(int n, const double* pnt, Bcv* out) {
    if (n < 1 || pnt == nullptr) return 1;
    const double* first = pnt;
    const double* last = pnt + 3 * static_cast<size_t>(n - 1);
    double d[3];
    const double len = chordOf(first, last, d);
    double mean[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) mean[k] += pnt[3 * static_cast<size_t>(i) + k];
    }
    for (int k = 0; k < 3; k++) mean[k] /= n;
    const std::vector<double> knot = {0.0, 0.0, 0.0, 0.0, len, len, len, len};
    std::vector<double> cp(12);
    for (int k = 0; k < 3; k++) {
        cp[k] = first[k];
        // Inner points sit a sixth of the chord length either side of the mean, along the chord;
        // e.g. points (0,0,0), (1,1,0), (2,0,0) give L = 2, mean (1, 1/3, 0) and inner points
        // (2/3, 1/3, 0) and (4/3, 1/3, 0), so the curve bows toward the middle points.
        cp[3 + k] = mean[k] - (len / 6.0) * d[k];
        cp[6 + k] = mean[k] + (len / 6.0) * d[k];
        cp[9 + k] = last[k];
    }
    return setCubic(1, knot, cp, out);
}

// Rewrites the control points of the copy *out (taken from the curve) so that its polygon runs
// from p0 to p1 with the shape of the original.
static void moveEnds(const double p0[3], const double p1[3], Bcv* out) {
    const int n = out->ncp;
    if (n < 1) return;
    // The original polygon is kept aside because r is overwritten in place while each new point is
    // built from the old leg vectors.
    std::vector<double> p(out->cp.begin(), out->cp.begin() + 3 * static_cast<size_t>(n));
    double* r = out->cp.data();
    const double* pl = &p[3 * static_cast<size_t>(n - 1)];
    double dchord[3];
    // dchord is the change the chord must make: the new chord p1 - p0 minus the old one from the
    // first to the last control point.
    for (int k = 0; k < 3; k++) dchord[k] = (p1[k] - p0[k]) - (pl[k] - p[k]);
    std::vector<double> leg(static_cast<size_t>(n), 0.0);
    double total = 0.0;
    for (int i = 1; i < n; i++) {
        leg[static_cast<size_t>(i)] =
            mathDistPntPnt(&p[3 * static_cast<size_t>(i - 1)], &p[3 * static_cast<size_t>(i)]);
        total += leg[static_cast<size_t>(i)];
    }
    for (int k = 0; k < 3; k++) r[k] = p0[k];
    for (int i = 1; i < n; i++) {
        const size_t a = 3 * static_cast<size_t>(i);
        for (int k = 0; k < 3; k++) {
            if (total > 1e-100) {
                // Each new point is the previous new point plus the old leg plus that leg's length
                // share of dchord; the shares sum to dchord, so the last point lands on p1.
                // Example: polygon x = 0, 1, 2 moved to 0 .. 4 gives dchord 2, legs 1 and 1, new x
                // = 0, 2, 4.
                r[a + k] = r[a - 3 + k] + (p[a + k] - p[a - 3 + k]) + dchord[k] * leg[i] / total;
            } else {
                // A polygon of zero length: translate and share the chord change by index.
                r[a + k] = p[a + k] + (p0[k] - p[k]) + dchord[k] * i / (n - 1);
            }
        }
    }
    // Pins the end to p1 against rounding; with a single control point this overwrites p0, so the
    // lone point ends at p1.
    for (int k = 0; k < 3; k++) r[3 * static_cast<size_t>(n - 1) + k] = p1[k];
}

int cagd2SimilarBcv(const Bcv& c, const double p0[3], const double p1[3], Bcv* out) {
    TraceFrame frame(kEditTrace, "cagd2SimilarBcv");
    *out = Bcv{};
    const int status = cagdCopyBcv(c, out);
    if (status != 0) {
        traceError(kEditTrace, status);
        return status;
    }
    moveEnds(p0, p1, out);
    return 0;
}

int cagd2SimilarBcv2(const double p0[3], const double p1[3], Bcv* c) {
    TraceFrame frame(kEditTrace, "cagd2SimilarBcv2");
    // The end points may lie in the curve's own control points, which the copy below replaces.
    const double s[3] = {p0[0], p0[1], p0[2]};
    const double e[3] = {p1[0], p1[1], p1[2]};
    Bcv temp;
    // The copy is made before c is freed, so a failing copy leaves c as it was; the copy then
    // takes c's place by move.
    int status = cagdCopyBcv(*c, &temp);
    if (status != 0) {
        traceError(kEditTrace, status);
        return status;
    }
    status = cagdFreBcv(c);
    if (status != 0) {
        cagdFreBcv(&temp);
        traceError(kEditTrace, status);
        return status;
    }
    *c = std::move(temp);
    moveEnds(s, e, c);
    return 0;
}

int cagd2BlendPairBcv(const Bcv& a, const Bcv& b, double t, Bcv* out) {
    TraceFrame frame(kEditTrace, "cagd2BlendPairBcv");
    int status = 0;
    // The degree is checked before the counts, so a pair differing in both reports 1; b's array is
    // checked against its count because b is read for every point of the copy of a.
    if (a.m != b.m) {
        status = 1;
    } else if (a.ncp != b.ncp || b.cp.size() < 3 * static_cast<size_t>(b.ncp < 0 ? 0 : b.ncp)) {
        status = 2;
    }
    if (status != 0) {
        traceError(kEditTrace, status);
        return status;
    }
    *out = Bcv{};
    status = cagdCopyBcv(a, out);
    if (status != 0) {
        traceError(kEditTrace, status);
        return status;
    }
    for (size_t i = 0; i < 3 * static_cast<size_t>(out->ncp); i++) {
        // Knots, degree and weights come from a; t = 0 gives b's points, t = 1 gives a's, and t =
        // 0.25 with a_i = 4, b_i = 0 gives 1; t outside 0 .. 1 extrapolates.
        out->cp[i] = (1.0 - t) * b.cp[i] + t * out->cp[i];
    }
    return 0;
}

int cagd2MirrorBcv(const Bcv& c, Bcv* out) {
    TraceFrame frame(kEditTrace, "cagd2MirrorBcv");
    *out = Bcv{};
    int status = cagdCopyBcv(c, out);
    if (status != 0) {
        traceError(kEditTrace, status);
        return status;
    }
    const int n = out->ncp;
    double* p = out->cp.data();
    const double* p0 = p;
    const double* pl = p + 3 * static_cast<size_t>(n - 1);
    double d[3];
    for (int k = 0; k < 3; k++) d[k] = pl[k] - p0[k];
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len < 1e-10) {
        traceError(kEditTrace, 1);
        return 1;
    }
    for (int k = 0; k < 3; k++) d[k] /= len;
    // Each inner point is reflected through its foot on the chord line, a half turn about that
    // line; e.g. with the chord along x from the origin, (1, 2, 3) has foot (1, 0, 0) and becomes
    // (1, -2, -3). The ends are not touched, so p0 and pl stay valid and the curve keeps its ends.
    for (int i = 1; i <= n - 2; i++) {
        double* q = p + 3 * static_cast<size_t>(i);
        const double s = (q[0] - p0[0]) * d[0] + (q[1] - p0[1]) * d[1] + (q[2] - p0[2]) * d[2];
        for (int k = 0; k < 3; k++) {
            const double foot = p0[k] + s * d[k];
            q[k] = 2.0 * foot - q[k];
        }
    }
    return 0;
}

// The index of the point that moved most between q and r (the first of equal maxima) and its
// displacement.
static int worstPoint(int n, const std::vector<double>& q, const std::vector<double>& r,
                      double* most) {
    int worst = 0;
    *most = -1.0;
    for (int j = 0; j < n; j++) {
        const double dj =
            mathDistPntPnt(&q[3 * static_cast<size_t>(j)], &r[3 * static_cast<size_t>(j)]);
        if (dj > *most) {
            *most = dj;
            worst = j;
        }
    }
    return worst;
}

// Smooths the polyline q into r, pulling in the worst spike one at a time until no point moves
// by h or more (at most 10 n passes).
static int smoothSpikes(int n, int order, double h, std::vector<double>* q,
                        std::vector<double>* r) {
    // q holds the points not yet replaced by their smoothed positions; r always holds the
    // smoothing of the current q, and that is what the caller uses, also when the pass bound ends
    // the loop.
    int status = pntsSmoothPolyline(order, n, q->data(), r->data());
    if (status != 0) return status;
    for (int pass = 0; pass < 10 * n; pass++) {
        double most = 0.0;
        const int j = worstPoint(n, *q, *r, &most);
        if (most < h) break;
        // Only the single worst point of q takes its smoothed position before q is smoothed again,
        // so one spike is pulled in per pass while the other points keep their measured positions.
        for (int k = 0; k < 3; k++)
            (*q)[3 * static_cast<size_t>(j) + k] = (*r)[3 * static_cast<size_t>(j) + k];
        status = pntsSmoothPolyline(order, n, q->data(), r->data());
        if (status != 0) return status;
    }
    return 0;
}

int cagdFairPolyBcv(int n, const double* pnt, double x, int m, int nsgm, const double* tol,
                    Bcv* out) {
    TraceFrame frame(kFairTrace, "cagdFairPolyBcv");
    if (n < 2 || pnt == nullptr || tol == nullptr) {
        traceError(kFairTrace, 1);
        return 1;
    }
    const double* first = pnt;
    const double* last = pnt + 3 * static_cast<size_t>(n - 1);
    const double dist = mathDistPntPnt(first, last);
    // Ends nearer than tol[0] get the straight cubic between the raw first and last points, with
    // no smoothing.
    if (dist < tol[0]) {
        traceReal("dist=", dist);
        const int status = cagdCreLineBcv(first, last, out);
        if (status != 0) traceError(kFairTrace, status);
        return status;
    }

    std::vector<double> q(pnt, pnt + 3 * static_cast<size_t>(n));
    std::vector<double> r(q.size());
    // The smoothing order grows with the point count: 3 up to 8 points, 5 up to 20, 7 above.
    const int order = n <= 8 ? 3 : (n <= 20 ? 5 : 7);
    double length = 0.0;
    for (int i = 1; i < n; i++) {
        length +=
            mathDistPntPnt(&q[3 * static_cast<size_t>(i - 1)], &q[3 * static_cast<size_t>(i)]);
    }
    // The spike threshold scales with the mean segment length; e.g. 5 points with total length 8
    // and x = 0.5 give h = 0.5 * 2 = 1.
    const double h = x * (length / (n - 1));
    int status = smoothSpikes(n, order, h, &q, &r);
    if (status != 0) {
        traceError(kFairTrace, status);
        return status;
    }

    // The fallback line runs between the smoothed polyline's ends when n is 2 or 3.
    const double* a = r.data();
    const double* b = r.data() + 3 * static_cast<size_t>(n - 1);
    std::vector<double> fair;
    if (n >= 4) {
        traceInt("ncp=", n);
        fair.resize(q.size());
        int kept = 0;
        status = pntsFairPolyline(n, r.data(), tol[0], &kept, fair.data());
        if (status != 0) {
            traceError(kFairTrace, status);
            return status;
        }
        if (kept >= 4) {
            traceInt("numpnt=", kept);
            const int fit = cagdFairBcv(kept, fair.data(), m, nsgm, out);
            traceInt("retn=", fit);
            if (fit == 0) return 0;
            // A failed fit releases whatever it put into out before the straight line is built
            // into the same record.
            cagdFreBcv(out);
        } else {
            traceInt("*numpnt=", kept);
        }
        // After thinning, the fallback line runs between the first and last kept points of the
        // faired polyline.
        a = fair.data();
        b = fair.data() + 3 * static_cast<size_t>(kept > 0 ? kept - 1 : 0);
    } else {
        traceInt("*ncp=", n);
    }
    status = cagdCreLineBcv(a, b, out);
    if (status != 0) traceError(kFairTrace, status);
    return status;
}
