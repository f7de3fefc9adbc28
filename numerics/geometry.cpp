/*
 * Computes small 2D and 3D geometric quantities straight from coordinate arrays: sampled closest
 * points of two segments, a strict crossing test built on a signed-area orientation helper,
 * point-to-line distance, the line–plane meeting point, the mean and area of polygons, a polygon
 * normal, and the narrowest covering range of angles. The functions are independent and keep no
 * state between calls. The polygon routines centre the vertices on their mean before summing cross
 * products.
 */
#include "numerics/geometry.h"

#include <cmath>

#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceXp2PlnLn = 190049;
// Twelve shifts of 30 degrees step the wrap point once around the full circle.
static constexpr int kShiftCount = 12;
static constexpr double kShiftStep = 30.0;

// The root of a squared length when it exceeds 1e-100, else 0.
static double guardedRoot(double sq) {
    return sq > 1e-100 ? std::sqrt(sq) : 0.0;
}

int mathNearLnLn2D(const double s1[4], const double s2[4], double* t1, double* t2, double* dist,
                   double p1[2], double p2[2]) {
    *t1 = *t2 = *dist = 0.0;
    p1[0] = p1[1] = p2[0] = p2[1] = 0.0;
    double u1[2] = {s1[2] - s1[0], s1[3] - s1[1]};
    double u2[2] = {s2[2] - s2[0], s2[3] - s2[1]};
    const double len1 = guardedRoot(u1[0] * u1[0] + u1[1] * u1[1]);
    const double len2 = guardedRoot(u2[0] * u2[0] + u2[1] * u2[1]);
    mathVecNormalize2(u1);
    mathVecNormalize2(u2);
    double best = 1e100;
    for (int i = 0; i <= 16; i++) {
        const double a = i / 16.0;
        const double pa[2] = {s1[0] + len1 * a * u1[0], s1[1] + len1 * a * u1[1]};
        for (int j = 0; j <= 16; j++) {
            const double b = j / 16.0;
            const double pb[2] = {s2[0] + len2 * b * u2[0], s2[1] + len2 * b * u2[1]};
            const double dx = pa[0] - pb[0];
            const double dy = pa[1] - pb[1];
            const double e = guardedRoot(dx * dx + dy * dy);
            // The strict comparison keeps the first pair found at the smallest distance; because
            // best starts at 1e100, any finite distance replaces it.
            if (best > e) {
                p1[0] = pa[0];
                p1[1] = pa[1];
                p2[0] = pb[0];
                p2[1] = pb[1];
                *t1 = a;
                *t2 = b;
                best = e;
            }
        }
    }
    *dist = best;
    return 0;
}

// The signed area (a - x) × (b - x) of the 2D points x, a, b.
static double orient(const double* x, const double* a, const double* b) {
    return (a[0] - x[0]) * (b[1] - x[1]) - (a[1] - x[1]) * (b[0] - x[0]);
}

int mathChkXrossLn2D(const double s1[4], const double s2[4]) {
    const double* p0 = s1;
    const double* p1 = s1 + 2;
    const double* q0 = s2;
    const double* q1 = s2 + 2;
    // orient(p0, q0, q1) gives the side of p0 relative to the line q0–q1, so the product is
    // negative only when p's ends lie strictly on opposite sides; a zero (an end on the line)
    // rejects the crossing. The second test does the same for q's ends against the line p0–p1.
    if (orient(p0, q0, q1) * orient(p1, q0, q1) < 0.0 &&
        orient(q1, p0, p1) * orient(q0, p0, p1) < 0.0) {
        return 1;
    }
    return 0;
}

double mathDistPntLn(const double p[3], const double q[3], const double d[3]) {
    const double pq[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    // g is the signed length of p - q along d, so f = q + g·d is the foot of the perpendicular
    // only when d has unit length.
    const double g = mathVecDot(3, pq, d);
    const double f[3] = {q[0] + g * d[0], q[1] + g * d[1], q[2] + g * d[2]};
    return mathDistPntPnt(p, f);
}

int mathXp2PlnLn(const double p[3], const double nrm[3], const double q[3], const double d[3],
                 double out[3]) {
    TraceFrame frame(kTraceXp2PlnLn, "mathXp2PlnLn");
    const double den = mathVecDot(3, nrm, d);
    if (std::fabs(den) < 1e-10) {
        for (int k = 0; k < 3; k++) out[k] = q[k];
        traceError(kTraceXp2PlnLn, 1);
        return 1;
    }
    const double pq[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    // Example: p = (0, 0, 5), nrm = (0, 0, 1), q = (1, 2, 0), d = (0, 0, 2) gives den = 2, (p -
    // q)·nrm = 5, t = 2.5, out = (1, 2, 5).
    const double t = mathVecDot(3, pq, nrm) / den;
    for (int k = 0; k < 3; k++) out[k] = q[k] + t * d[k];
    return 0;
}

int mathCalcArea2D(int n, const double* pts, double mean[2], double* area) {
    mean[0] = mean[1] = 0.0;
    *area = 0.0;
    if (n <= 0) return 0;
    double sx = 0.0;
    double sy = 0.0;
    for (int i = 0; i < n; i++) {
        sx += pts[2 * i];
        sy += pts[2 * i + 1];
    }
    const double mx = sx / n;
    const double my = sy / n;
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        const int h = i == 0 ? n - 1 : i - 1;
        // Shoelace terms over consecutive vertices about the mean, with h wrapping to n - 1 to
        // close the polygon. Example: the unit square (0,0), (1,0), (1,1), (0,1) has mean (0.5,
        // 0.5) and each of the four terms is 0.5, so sum = 2 and area = 1.
        sum +=
            (pts[2 * h] - mx) * (pts[2 * i + 1] - my) - (pts[2 * i] - mx) * (pts[2 * h + 1] - my);
    }
    mean[0] = mx;
    mean[1] = my;
    *area = 0.5 * sum;
    return 0;
}

int pntsCalcPolygonNorm(int n, const double* pts, double centre[3], double normal[3],
                        double* area) {
    for (int k = 0; k < 3; k++) centre[k] = normal[k] = 0.0;
    *area = 0.0;
    if (n <= 0) return 1;
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) centre[k] += pts[3 * i + k];
    }
    for (int k = 0; k < 3; k++) centre[k] = centre[k] / n;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; i++) {
        const int h = i == 0 ? n - 1 : i - 1;
        double a[3];
        double b[3];
        for (int k = 0; k < 3; k++) {
            a[k] = pts[3 * h + k] - centre[k];
            b[k] = pts[3 * i + k] - centre[k];
        }
        // Each term is a × b for consecutive centred vertices; their sum is twice the vector area,
        // so half its norm is the area and its direction is the normal.
        sum[0] += a[1] * b[2] - a[2] * b[1];
        sum[1] += a[2] * b[0] - a[0] * b[2];
        sum[2] += a[0] * b[1] - a[1] * b[0];
    }
    *area = 0.5 * mathVecNorm(3, sum);
    for (int k = 0; k < 3; k++) normal[k] = sum[k];
    return mathVecNormalize3(normal);
}

int pntsCalcAngleRange(int n, const double* ang, double* offset, double* amin, double* amax) {
    double best = 1e100;
    *offset = *amin = *amax = 0.0;
    if (n <= 0) return 0;
    for (int k = 0; k < kShiftCount; k++) {
        const double shift = k * kShiftStep;
        double lo = 1e100;
        double hi = -1e100;
        for (int i = 0; i < n; i++) {
            double a = ang[i] + shift;
            // Example: angles 350 and 10 span 340 at shift 0; at shift 30 they become 20 and 40,
            // span 20, which gives offset -30 and the range -10 to 10.
            if (a > 360.0) a = a - 360.0;
            if (a < lo) lo = a;
            if (a > hi) hi = a;
        }
        const double span = hi - lo;
        // Requiring a gain of more than 1e-10 keeps the earlier, smaller shift on ties.
        if (best - 1e-10 > span) {
            best = span;
            *amin = lo;
            *amax = hi;
            *offset = -shift;
        }
    }
    return 0;
}

double mathPlaneAngle(double x, double y) {
    const double pi = 2.0 * std::acos(0.0);
    const double rho = std::sqrt(x * x + y * y);
    if (std::fabs(rho) < 1e-100) return 0.0;
    double c = x / rho;
    // Rounding can push x / rho just outside [-1, 1], where acos would return NaN.
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    // Below the x axis the angle is 360 minus acos: for (0, -1), acos(0) = 90 gives 270.
    const double t = y >= 0.0 ? std::acos(c) : 2.0 * pi - std::acos(c);
    return t * 180.0 / pi;
}
