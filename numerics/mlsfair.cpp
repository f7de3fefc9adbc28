#include "numerics/mlsfair.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "numerics/axes.h"
#include "numerics/linear.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceFair = 0;
static constexpr int kTraceMls = 190027;

int pntsWeightPolyCrv(int n, const double* weight, const double* st, double c[3]) {
    TraceFrame frame(kTraceFair, "pntsWeightPolyCrv");
    double sw = 0.0, sws = 0.0, sws2 = 0.0, sws3 = 0.0, sws4 = 0.0;
    double swt = 0.0, swst = 0.0, sws2t = 0.0;
    for (int k = 0; k < n; k++) {
        const double w = weight[k];
        const double s = st[2 * k];
        const double t = st[2 * k + 1];
        sw += w;
        sws += w * s;
        sws2 += w * s * s;
        sws3 += w * s * s * s;
        sws4 += w * s * s * s * s;
        swt += w * t;
        swst += w * s * t;
        sws2t += w * s * s * t;
    }
    const double a[9] = {sw, sws, sws2, sws, sws2, sws3, sws2, sws3, sws4};
    const double b[3] = {swt, swst, sws2t};
    const int status = mathSolveEq3(a, b, c);
    if (status != 0) traceError(kTraceFair, status);
    return status;
}

// The value of the quadratic c at s.
static double evalQuadratic(const double c[3], double s) {
    return c[0] + c[1] * s + c[2] * s * s;
}

// Fits the quadratic of coordinate `axis` (1: y, 2: z) over x to the weighted local points and
// returns, in *error, its mean absolute error over the window lo..hi without vertex i.
static int fitAxis(int n, const double* q, const double* w, int axis, int i, int lo, int hi,
                   std::vector<double>& st, double c[3], double* error) {
    for (int k = 0; k < n; k++) {
        st[2 * k] = q[3 * k];
        st[2 * k + 1] = q[3 * k + axis];
    }
    const int status = pntsWeightPolyCrv(n, w, st.data(), c);
    if (status != 0) return status;
    double sum = 0.0;
    int used = 0;
    for (int k = lo; k <= hi; k++) {
        if (k == i) continue;
        sum += std::fabs(evalQuadratic(c, q[3 * k]) - q[3 * k + axis]);
        used++;
    }
    *error = sum / used;
    return 0;
}

int pntsMlsCrvOnVrtx(int n, const double* points, double radius, int i, double point[3],
                     double* deviation) {
    TraceFrame frame(kTraceMls, "pntsMlsCrvOnVrtx");
    *deviation = 0.0;
    for (int c = 0; c < 3; c++) point[c] = 0.0;
    if (!(radius > 0.0) || n < 2 || i < 0 || i > n - 1) {
        traceError(kTraceMls, 2);
        return 2;
    }
    const double s0 = points[3 * i];
    const double half = radius / 2;
    std::vector<double> w(static_cast<size_t>(n));
    double total = 0.0;
    for (int k = 0; k < n; k++) {
        const double u = (points[3 * k] - s0) / half;
        w[k] = k == i ? 0.0 : std::exp(-(u * u));
        total += w[k];
    }
    if (!(total > 1e-100)) {
        traceError(kTraceMls, 2);
        return 2;
    }
    for (int k = 0; k < n; k++) w[k] = w[k] / total;

    const int m = n < 7 ? n : 7;
    const int lo = i - m / 2 > 0 ? i - m / 2 : 0;
    const int hi = (lo + m < n ? lo + m : n) - 1;
    std::vector<double> st(static_cast<size_t>(2) * n);
    double cy[3], cz[3], ey = 0.0, ez = 0.0;
    int status = fitAxis(n, points, w.data(), 1, i, lo, hi, st, cy, &ey);
    if (status == 0) status = fitAxis(n, points, w.data(), 2, i, lo, hi, st, cz, &ez);
    if (status != 0) {
        traceError(kTraceMls, status);
        return status;
    }
    point[0] = s0;
    point[1] = evalQuadratic(cy, s0);
    point[2] = evalQuadratic(cz, s0);
    *deviation = std::sqrt(ez * ez + ey * ey);
    return 0;
}

// Pulls every inner vertex of the local points q[n] that strays from its local fit onto it, in
// ascending order so that later fits see the replaced vertices. A radius that is not positive
// (a polyline of no extent along its major axis under a tolerance of 0) supports no local fit.
static void replaceOutliers(int n, double* q, double radius, double tolerance) {
    if (!(radius > 0.0)) return;
    for (int i = 1; i <= n - 2; i++) {
        double f[3], dev = 0.0;
        if (pntsMlsCrvOnVrtx(n, q, radius, i, f, &dev) != 0) continue;
        const double d = mathDistPntPnt(q + 3 * i, f);
        const double limit = 3 * dev > tolerance ? 3 * dev : tolerance;
        if (d > limit) {
            for (int c = 0; c < 3; c++) q[3 * i + c] = f[c];
        }
    }
}

// Keeps the vertices of q[n] that advance along x by more than half the mean spacing beyond the
// last kept one, ending with the last vertex; keep[] receives their indices. Returns the count.
static int thinAlongAxis(int n, const double* q, int* keep) {
    const double h = (q[3 * (n - 1)] - q[0]) / (n - 1) / 2;
    int kept = 1;
    keep[0] = 0;
    double last = q[0];
    for (int k = 1; k < n; k++) {
        const double x = q[3 * k];
        const bool advance = h > 0 ? x > last + h : x < last + h;
        if (advance) {
            keep[kept++] = k;
            last = x;
        }
    }
    if (kept == 1) kept = 2;
    keep[kept - 1] = n - 1;
    return kept;
}

// The fairing shared by pntsFairPolyline and pntsFairLine; source may be null.
static int fairPolyline(int id, int n, const double* points, double tolerance, int* count,
                        double* out, int* source) {
    for (int k = 0; k < 3 * n; k++) out[k] = points[k];
    *count = n > 0 ? n : 0;
    if (source != nullptr) {
        for (int k = 0; k < n; k++) source[k] = k;
    }
    if (n < 3) return 0;

    const double* last = points + 3 * (n - 1);
    if (mathDistPntPnt(points, last) < tolerance) {
        for (int c = 0; c < 3; c++) out[3 + c] = last[c];
        *count = 2;
        if (source != nullptr) source[1] = n - 1;
        return 0;
    }

    double m[3], a[3][3];
    int status = pntsCalcAxis3D(n, points, m, a);
    if (status != 0) {
        traceError(id, status);
        return status;
    }
    std::vector<double> q(static_cast<size_t>(3) * n);
    for (int k = 0; k < n; k++) {
        const double d[3] = {points[3 * k] - m[0], points[3 * k + 1] - m[1],
                             points[3 * k + 2] - m[2]};
        for (int c = 0; c < 3; c++) q[3 * k + c] = d[0] * a[c][0] + d[1] * a[c][1] + d[2] * a[c][2];
    }

    const double span = std::fabs(q[3 * (n - 1)] - q[0]);
    double radius = 7 * span / (n - 1) + tolerance;
    if (radius > span) radius = span + tolerance;
    replaceOutliers(n, q.data(), radius, tolerance);

    std::vector<int> keep(static_cast<size_t>(n));
    const int kept = thinAlongAxis(n, q.data(), keep.data());
    for (int k = 0; k < kept; k++) {
        const double* l = q.data() + 3 * keep[k];
        for (int c = 0; c < 3; c++) {
            out[3 * k + c] = m[c] + l[0] * a[0][c] + l[1] * a[1][c] + l[2] * a[2][c];
        }
        if (source != nullptr) source[k] = keep[k];
    }
    *count = kept;
    return 0;
}

int pntsFairPolyline(int n, const double* points, double tolerance, int* count, double* out) {
    TraceFrame frame(kTraceFair, "pntsFairPolyline");
    return fairPolyline(kTraceFair, n, points, tolerance, count, out, nullptr);
}

int pntsFairLine(int n, const double* points, double tolerance, int* count, double* out,
                 int* source) {
    TraceFrame frame(kTraceFair, "pntsFairLine");
    return fairPolyline(kTraceFair, n, points, tolerance, count, out, source);
}
