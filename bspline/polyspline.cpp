/*
 * Turns B-spline curves into Bezier spans by inserting each breakpoint until it is full, and turns
 * cubic spans into the power form of PolySpline. curveComplete guards cagdBcvToBezier, whose point
 * list cagdBcvToPoly then reads three points per segment.
 */
#include "bspline/polyspline.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "bspline/knots.h"
#include "runtime/trace.h"

static constexpr int kPolyTrace = 12095;

// Whether the curve's counts agree (the multiplicities, each at least 1, add up to the knot
// count) and its arrays hold them.
static bool curveComplete(const Bcv& c) {
    if (c.m < 1 || c.ncp < 1 || c.nsgm < 1) return false;
    // Widened to long long so that a huge ncp plus m cannot overflow before the comparison.
    if (static_cast<long long>(c.nknot) != static_cast<long long>(c.ncp) + c.m + 1) return false;
    const std::size_t nbrk = static_cast<std::size_t>(c.nsgm) + 1;
    if (c.brk.size() < nbrk || c.mlt.size() < nbrk ||
        c.knot.size() < static_cast<std::size_t>(c.nknot) ||
        c.cp.size() < 3 * static_cast<std::size_t>(c.ncp)) {
        return false;
    }
    // Every multiplicity must be positive and they must add up to nknot, so a record that passes
    // the size checks but lists breakpoints that do not match its knots is still refused.
    long long sum = 0;
    for (std::size_t i = 0; i < nbrk; i++) {
        if (c.mlt[i] < 1) return false;
        sum += c.mlt[i];
    }
    return sum == c.nknot;
}

int cagdBcvToBezier(const Bcv& c, int* m, int* nseg, int* ncp, std::vector<double>* cp) {
    if (!curveComplete(c)) return 3;
    const int deg = c.m;
    // Room for every insertion the breakpoints need.
    int extra = 0;
    // Counts the insertions in advance so both buffers are sized once, because cagdAddKnotPnt
    // grows n and nk in place inside them. Example: a cubic with two segments and inner
    // multiplicity 1 needs 2 insertions there, which takes 5 points to 7.
    for (int i = 0; i <= c.nsgm; i++) {
        const int target = (i == 0 || i == c.nsgm) ? deg + 1 : deg;
        if (c.mlt[static_cast<std::size_t>(i)] < target)
            extra += target - c.mlt[static_cast<std::size_t>(i)];
    }
    std::vector<double> points(3 * static_cast<std::size_t>(c.ncp + extra));
    std::vector<double> knot(static_cast<std::size_t>(c.nknot + extra));
    std::copy(c.cp.begin(), c.cp.begin() + 3 * static_cast<long>(c.ncp), points.begin());
    std::copy(c.knot.begin(), c.knot.begin() + c.nknot, knot.begin());
    int n = c.ncp;
    int nk = c.nknot;
    for (int i = 0; i <= c.nsgm; i++) {
        const int target = (i == 0 || i == c.nsgm) ? deg + 1 : deg;
        // Starts at the present multiplicity, so a breakpoint already at or above its target gets
        // no insertion.
        for (int r = c.mlt[static_cast<std::size_t>(i)]; r < target; r++) {
            const int status = cagdAddKnotPnt(c.brk[static_cast<std::size_t>(i)], deg + 1, &n,
                                              points.data(), &nk, knot.data());
            if (status != 0) return status;
        }
    }
    // A full Bezier form has deg nsgm + 1 points; an inner breakpoint with more than deg knots
    // leaves extra points, and that gives status 3.
    if (n != deg * c.nsgm + 1) return 3;
    points.resize(3 * static_cast<std::size_t>(n));
    *m = deg;
    *nseg = c.nsgm;
    *ncp = n;
    *cp = std::move(points);
    return 0;
}

int cagdBcvToPoly(const Bcv& c, PolySpline* ps) {
    TraceFrame frame(kPolyTrace, "cagdBcvToPoly");
    if (c.m != 3) {
        traceError(kPolyTrace, 1);
        return 1;
    }
    int deg = 0;
    int nseg = 0;
    int ncp = 0;
    std::vector<double> b;
    const int status = cagdBcvToBezier(c, &deg, &nseg, &ncp, &b);
    if (status != 0) {
        traceError(kPolyTrace, status);
        return status;
    }
    PolySpline out;
    out.nseg = nseg;
    out.brk.assign(c.brk.begin(), c.brk.begin() + nseg + 1);
    out.coef.assign(12 * static_cast<std::size_t>(nseg), 0.0);
    for (int k = 0; k < nseg; k++) {
        // Segment k begins at point 3k, so neighbouring segments share their end point.
        const double* b0 = &b[3 * static_cast<std::size_t>(3 * k)];
        const double* b1 = b0 + 3;
        const double* b2 = b0 + 6;
        const double* b3 = b0 + 9;
        const double len =
            out.brk[static_cast<std::size_t>(k) + 1] - out.brk[static_cast<std::size_t>(k)];
        double* q = &out.coef[12 * static_cast<std::size_t>(k)];
        for (int x = 0; x < 3; x++) {
            q[x] = b0[x];
            // With t = s / L the Bernstein cubic expands to b0 + 3(b1 - b0) t + 3(b0 - 2b1 + b2)
            // t^2 + (b3 - b0 + 3b1 - 3b2) t^3, and dividing by powers of L gives coefficients in
            // s.
            q[3 + x] = 3.0 * (b1[x] - b0[x]) / len;
            q[6 + x] = 3.0 * (b0[x] - 2.0 * b1[x] + b2[x]) / (len * len);
            q[9 + x] = (b3[x] - b0[x] + 3.0 * b1[x] - 3.0 * b2[x]) / (len * len * len);
        }
    }
    *ps = std::move(out);
    return 0;
}
