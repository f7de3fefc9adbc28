/*
 * Smooths polylines with a moving-average kernel of order 3, 5 or 7 that never moves the end
 * points, either in one pass or iterated by two fairing front ends. The front ends pick the order
 * from the point count and alternate between out and a scratch array. Also computes cumulative
 * chord-length parameters and picks split vertices at the sharpest turns. The split search keeps a
 * blocked mask so that every measured turn has both arms inside the polyline and chosen vertices
 * stay apart.
 */
#include "numerics/polyline.h"

#include <cstddef>
#include <vector>

#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceFair = 31332;

// out[i] = (sum over k = lo..hi of in[k], with in[i] weighted self) / order, per coordinate.
static void windowMean(const double* in, int lo, int hi, int i, double self, double order,
                       double* out) {
    for (int c = 0; c < 3; c++) {
        double sum = 0.0;
        // self replaces the centre point's weight of 1, so callers choose it to make the weights
        // total order: window i - 1..i + 1 with self 3 and order 5 gives (in[i-1] + 3 in[i] +
        // in[i+1]) / 5.
        for (int k = lo; k <= hi; k++) sum += k == i ? self * in[3 * k + c] : in[3 * k + c];
        out[3 * i + c] = sum / order;
    }
}

// The inner point i at order 5.
static void smoothPoint5(int n, const double* in, int i, double* out) {
    // The second and second-to-last points have only one neighbour on one side, so they use the
    // three-point window with the centre weighted 3; with n = 4 both inner points land here.
    if (i == 1 || i == n - 2) {
        windowMean(in, i - 1, i + 1, i, 3.0, 5.0, out);
    } else {
        windowMean(in, i - 2, i + 2, i, 1.0, 5.0, out);
    }
}

// The inner point i at order 7: the plain mean of seven points, or near an end the window of the
// first or last min(n, 6) points with the point itself weighted to a total weight of 7.
static void smoothPoint7(int n, const double* in, int i, double* out) {
    if (i - 3 >= 0 && i + 3 <= n - 1) {
        windowMean(in, i - 3, i + 3, i, 1.0, 7.0, out);
        return;
    }
    // The other width - 1 points in the window carry weight 1 each, so self = 8 - width makes the
    // total 7: width 6 gives self 2, and n = 4 gives self 4.
    const int width = n < 6 ? n : 6;
    const double self = 8.0 - width;
    if (i <= 2) {
        windowMean(in, 0, width - 1, i, self, 7.0, out);
    } else {
        windowMean(in, n - width, n - 1, i, self, 7.0, out);
    }
}

static void copyPoints(int n, const double* in, double* out) {
    for (int k = 0; k < 3 * n; k++) out[k] = in[k];
}

int pntsSmoothPolyline(int order, int n, const double* in, double* out) {
    if (order != 3 && order != 5 && order != 7) return 1;
    if (n < 2) return 2;
    if (n <= 3) {
        copyPoints(n, in, out);
        return 0;
    }
    for (int c = 0; c < 3; c++) {
        out[c] = in[c];
        out[3 * (n - 1) + c] = in[3 * (n - 1) + c];
    }
    for (int i = 1; i < n - 1; i++) {
        if (order == 3) {
            windowMean(in, i - 1, i + 1, i, 1.0, 3.0, out);
        } else if (order == 5) {
            smoothPoint5(n, in, i, out);
        } else {
            smoothPoint7(n, in, i, out);
        }
    }
    return 0;
}

// The kernel order the smoothing front ends choose for n points.
static int orderFor(int n) {
    if (n <= 8) return 3;
    if (n <= 20) return 5;
    return 7;
}

// The largest distance between corresponding points of a[n] and b[n].
static double largestMove(int n, const double* a, const double* b) {
    double m = 0.0;
    for (int i = 0; i < n; i++) {
        const double d = mathDistPntPnt(a + 3 * i, b + 3 * i);
        if (d > m) m = d;
    }
    return m;
}

int pntsFairPolyline2(int n, const double* points, double tolerance, double* out) {
    TraceFrame frame(kTraceFair, "pntsFairPolyline2");
    if (n > 0) copyPoints(n, points, out);
    if (n < 3) return 0;
    const int order = orderFor(n);
    // A pass is accepted into out only while some point moved by at least tolerance, so out ends
    // as the iterate whose next pass moved every point by less; 10 n passes bound the loop.
    std::vector<double> scratch(static_cast<size_t>(3) * n);
    int status = pntsSmoothPolyline(order, n, out, scratch.data());
    for (int it = 0; it < 10 * n && status == 0; it++) {
        if (tolerance > largestMove(n, out, scratch.data())) break;
        copyPoints(n, scratch.data(), out);
        status = pntsSmoothPolyline(order, n, out, scratch.data());
    }
    if (status != 0) traceError(kTraceFair, status);
    return status;
}

int pntsFairPolyline3(int n, const double* points, double* out) {
    TraceFrame frame(kTraceFair, "pntsFairPolyline3");
    if (n > 0) copyPoints(n, points, out);
    if (n <= 2) return 0;
    const int order = orderFor(n);
    std::vector<double> scratch(static_cast<size_t>(3) * n);
    // There is no convergence test: exactly twenty passes run.
    for (int pass = 0; pass < 20; pass++) {
        pntsSmoothPolyline(order, n, out, scratch.data());
        copyPoints(n, scratch.data(), out);
    }
    return 0;
}

int pntsCalcChordParam(int n, const double* points, double* t) {
    if (n <= 0) return 0;
    t[0] = 0.0;
    double length = 0.0;
    for (int i = 1; i < n; i++) {
        length += mathDistPntPnt(points + 3 * (i - 1), points + 3 * i);
        t[i] = length;
    }
    if (n < 2 || length < 1e-100) {
        for (int i = 0; i < n; i++) t[i] = 0.0;
    } else {
        t[n - 1] = length;
    }
    for (int i = 1; i < n; i++) {
        if (t[i - 1] > t[i]) t[i] = t[i - 1];
    }
    return 0;
}

// The turn value 1 + d1·d2 at vertex j with arms of w vertices.
static double turnValue(const double* p, int j, int w) {
    double d1[3], d2[3];
    for (int c = 0; c < 3; c++) {
        // d1 points back from vertex j and d2 points forward, so a straight run gives opposite
        // unit vectors, a dot product of -1 and a value of 0.
        d1[c] = p[3 * (j - w) + c] - p[3 * j + c];
        d2[c] = p[3 * (j + w) + c] - p[3 * j + c];
    }
    mathVecNormalize3(d1);
    mathVecNormalize3(d2);
    return 1.0 + (d1[0] * d2[0] + d1[1] * d2[1] + d1[2] * d2[2]);
}

int pntsSplitPolyline(int n, const double* points, int maxsplit, double threshold, int* count,
                      int* index) {
    *count = 0;
    if (n < 1 || maxsplit < 0) return 1;
    index[0] = 0;
    index[1] = n - 1;
    *count = 2;
    // The arm shrinks as more splits are wanted: n = 20 gives an arm of 5 for maxsplit 3 and an
    // arm of 2 for maxsplit 9.
    int w = n / (maxsplit + 1);
    if (w < 1) w = 1;
    if (w > 5) w = 5;
    std::vector<char> blocked(static_cast<size_t>(n), 0);
    // Blocking the first and last w vertices keeps j - w and j + w inside the array for every
    // vertex that turnValue sees.
    for (int k = 0; k < w && k < n; k++) {
        blocked[k] = 1;
        blocked[n - 1 - k] = 1;
    }
    for (int round = 0; round < maxsplit; round++) {
        double best = -1e10;
        int at = -1;
        for (int j = 0; j < n; j++) {
            if (blocked[j] != 0) continue;
            const double v = turnValue(points, j, w);
            if (v > best) {
                best = v;
                at = j;
            }
        }
        if (at < 0 || best < threshold) break;
        index[(*count)++] = at;
        // Blocks the vertices from at - w through at + w - 1, the chosen one among them, so later
        // rounds pick elsewhere.
        for (int k = at - w; k < at + w; k++) {
            if (k >= 0 && k < n) blocked[k] = 1;
        }
    }
    // Picks arrive after 0 and n - 1 in order of sharpness; sorting makes the whole list
    // ascending.
    mathHeapSortInt(*count, index);
    return 0;
}
