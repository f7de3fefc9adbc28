/*
 * Computes centroids and principal frames of 3D and 2D point sets, and a frame from unit normals.
 * scatter sums the centroid and the scatter matrix over a strided sample. calcAxis3D and
 * calcAxis2D pass that matrix to the eigen solvers, order the axes and make the frame
 * right-handed. The public routines differ only in the stride: sampleStride for the plain ones, 1
 * for those ending in 2. pntsGenTrans uses no centroid and turns axis 0 using the sum of the
 * normals.
 */
#include "numerics/axes.h"

#include <cmath>

#include "numerics/eigen.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceGenTrans = 20231;
static constexpr int kMaxSample = 64;

// The stride of the sampling routines: every point up to 64 points, else every (n / 64 + 1)-th.
static int sampleStride(int n) {
    // Example: n = 200 gives 200 / 64 + 1 = 4, so points 0, 4, ..., 196 are used, 50 of them. n =
    // 64 gives stride 1.
    return n <= kMaxSample ? 1 : n / kMaxSample + 1;
}

static void cross3(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The empty-input result: centroid 0 and the coordinate axes.
template <int D>
static int noPoints(double* centroid, double frame[D][D]) {
    for (int r = 0; r < D; r++) {
        centroid[r] = 0.0;
        for (int c = 0; c < D; c++) frame[r][c] = r == c ? 1.0 : 0.0;
    }
    return 1;
}

// Centroid and scatter matrix (row by row) of the points 0, stride, 2·stride, ... below n, in D
// dimensions.
template <int D>
static void scatter(int n, const double* points, int stride, double* centroid, double* m) {
    // Both callers return before reaching here when n <= 0, so at least point 0 is counted and the
    // division below is by a used count of at least 1.
    int used = 0;
    for (int r = 0; r < D; r++) centroid[r] = 0.0;
    for (int i = 0; i < n; i += stride) {
        for (int r = 0; r < D; r++) centroid[r] += points[D * i + r];
        used++;
    }
    for (int r = 0; r < D; r++) centroid[r] = centroid[r] / used;
    for (int k = 0; k < D * D; k++) m[k] = 0.0;
    for (int i = 0; i < n; i += stride) {
        double d[D];
        for (int r = 0; r < D; r++) d[r] = points[D * i + r] - centroid[r];
        for (int r = 0; r < D; r++) {
            for (int c = 0; c < D; c++) m[r * D + c] += d[r] * d[c];
        }
    }
}

static int calcAxis3D(int n, const double* points, int stride, double centroid[3],
                      double frame[3][3]) {
    if (n <= 0) return noPoints<3>(centroid, frame);
    double m[9];
    scatter<3>(n, points, stride, centroid, m);
    double val[3];
    mathEgnEq3(m, val, frame);
    const int status = mathSortEgn3(val, frame);
    // Exactly orthonormal and right-handed: axis 2, then axis 1 = axis 2 × axis 0, then
    // axis 0 = axis 1 × axis 2.
    mathVecNormalize3(frame[2]);
    // Axis 0 keeps the direction the solver gave it and axis 2 keeps its sign, so the sign of axis
    // 1 follows from them.
    cross3(frame[2], frame[0], frame[1]);
    mathVecNormalize3(frame[1]);
    cross3(frame[1], frame[2], frame[0]);
    mathVecNormalize3(frame[0]);
    return status;
}

static int calcAxis2D(int n, const double* points, int stride, double centroid[2],
                      double frame[2][2]) {
    if (n <= 0) return noPoints<2>(centroid, frame);
    double m[4];
    scatter<2>(n, points, stride, centroid, m);
    double val[2];
    const int status = mathEgnEq2(m, val, frame);
    if (status != 0) return status;
    // The larger magnitude goes to axis 0, so axis 0 is the direction of larger spread whatever
    // order mathEgnEq2 returns.
    if (std::fabs(val[0]) < std::fabs(val[1])) {
        for (int c = 0; c < 2; c++) {
            const double t = frame[0][c];
            frame[0][c] = frame[1][c];
            frame[1][c] = t;
        }
    }
    // A negative determinant means axis 1 lies clockwise from axis 0. Example: (1, 0) and (0, -1)
    // give -1, so axis 1 becomes (0, 1).
    if (frame[0][0] * frame[1][1] - frame[0][1] * frame[1][0] < 0.0) {
        frame[1][0] = -frame[1][0];
        frame[1][1] = -frame[1][1];
    }
    return 0;
}

int pntsCalcAxis3D(int n, const double* points, double centroid[3], double frame[3][3]) {
    return calcAxis3D(n, points, sampleStride(n), centroid, frame);
}

int pntsCalcAxis3D2(int n, const double* points, double centroid[3], double frame[3][3]) {
    return calcAxis3D(n, points, 1, centroid, frame);
}

int pntsCalcAxis2D(int n, const double* points, double centroid[2], double frame[2][2]) {
    return calcAxis2D(n, points, sampleStride(n), centroid, frame);
}

int pntsCalcAxis2D2(int n, const double* points, double centroid[2], double frame[2][2]) {
    return calcAxis2D(n, points, 1, centroid, frame);
}

int pntsGenTrans(int n, const double* normals, double frame[3][3]) {
    TraceFrame trace(kTraceGenTrans, "pntsGenTrans");
    // m sums nᵢ·nᵢᵀ with no mean subtracted. A direction orthogonal to every normal, such as a
    // cylinder's axis, therefore has the smallest eigenvalue.
    double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    double s[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) {
        const double* p = normals + 3 * i;
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) m[r * 3 + c] += p[r] * p[c];
            s[r] += p[r];
        }
    }
    double val[3];
    int status = mathEgnEq3(m, val, frame);
    if (status != 0) {
        traceError(kTraceGenTrans, status);
        return status;
    }
    status = mathSortEgn3(val, frame);
    if (status != 0) {
        traceError(kTraceGenTrans, status);
        return status;
    }
    mathVecNormalize3(s);
    // The solver fixes an eigenvector only up to sign. Comparing with the normalised sum of the
    // normals turns axis 0 towards the mean normal.
    if (mathVecDot(3, frame[0], s) < 0.0) {
        for (int c = 0; c < 3; c++) frame[0][c] = -frame[0][c];
    }
    // Axis 1 is rebuilt from axis 2 and the possibly flipped axis 0 so that the frame stays
    // right-handed. Axes 0 and 2 are not renormalised here.
    cross3(frame[2], frame[0], frame[1]);
    mathVecNormalize3(frame[1]);
    return 0;
}
