/*
 * Fits a sphere to points and describes it. fitSphere gathers moment sums in one pass, hands a 5×5
 * matrix to the generalised eigen routine, scales the returned vector so that B² + C² + D² - 4AE =
 * 1, and reads the centre and radius from it. pntsDefSphere runs the fit, then pntsCalcSphereProp
 * for the frame, and writes the record only when both succeed. pntsMapSphere reads the centre and
 * frame already in the record to measure longitude and polar ranges.
 */
#include "numerics/sphere.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "numerics/axes.h"
#include "numerics/eigen.h"
#include "numerics/geometry.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceSphere = 26715;
static constexpr int kTraceSphereProp = 26729;
static constexpr int kTraceMapSphere = 23027;
// Longitude spans above this make a closed sphere (0.9 of the full turn).
static constexpr double kClosedSpan = 324.0;

static void cross3(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Centre and radius of the algebraic sphere fit. *found is 0 when no sphere results.
static int fitSphere(int n, const double* points, int* found, double centre[3], double* radius) {
    *found = 0;
    // Every sum the 5×5 matrix needs, taken in one pass over the points, with w the squared
    // distance from the origin.
    double sw = 0.0, sx = 0.0, sy = 0.0, sz = 0.0;
    double swx = 0.0, swy = 0.0, swz = 0.0, sww = 0.0;
    double sxx = 0.0, sxy = 0.0, sxz = 0.0, syy = 0.0, syz = 0.0, szz = 0.0;
    for (int i = 0; i < n; i++) {
        const double x = points[3 * i];
        const double y = points[3 * i + 1];
        const double z = points[3 * i + 2];
        const double w = x * x + y * y + z * z;
        sw += w;
        sx += x;
        sy += y;
        sz += z;
        swx += w * x;
        swy += w * y;
        swz += w * z;
        sww += w * w;
        sxx += x * x;
        sxy += x * y;
        sxz += x * z;
        syy += y * y;
        syz += y * z;
        szz += z * z;
    }
    // N⁻¹·M handed over column by column: element (row i, column j) at i + 5j.
    const double mat[25] = {
        -sw / 2.0, swx, swy, swz, -sww / 2.0,  // column 0
        -sx / 2.0, sxx, sxy, sxz, -swx / 2.0,  // column 1
        -sy / 2.0, sxy, syy, syz, -swy / 2.0,  // column 2
        -sz / 2.0, sxz, syz, szz, -swz / 2.0,  // column 3
        -n / 2.0,  sx,  sy,  sz,  -sw / 2.0,   // column 4
    };
    // egn counts the eigenvectors returned; only exactly one is accepted. Any other count with
    // status 0 returns 0 with *found still 0.
    int egn = 0;
    double value = 0.0;
    double a[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    const int status = mathEgnGenEq(5, mat, &egn, &value, a);
    if (status != 0 || egn != 1) return status;

    // The constraint value of the eigenvector; not positive (an eigenvector of a negative
    // eigenvalue) leaves the scaling undefined, and no sphere is reported.
    const double c = a[1] * a[1] + a[2] * a[2] + a[3] * a[3] - 4.0 * a[0] * a[4];
    if (!(c > 0.0)) return 0;
    // Scaling by 1/√c makes the constraint exactly 1. Example: x² + y² + z² - 1 = 0 has c = 4, so
    // the scale is 0.5, giving A = 0.5 and E = -0.5. The radius is then √(1 / (4·0.25)) = 1 and
    // the centre is the origin.
    const double scale = std::sqrt(1.0 / c);
    for (int k = 0; k < 5; k++) a[k] = a[k] * scale;
    // After scaling, an A this close to zero makes the centre formula blow up, so the planar case
    // is taken instead.
    if (std::fabs(a[0]) > 1e-10) {
        *radius = std::sqrt((a[1] * a[1] + a[2] * a[2] + a[3] * a[3] - 4.0 * a[0] * a[4]) /
                            (4.0 * a[0] * a[0]));
        for (int k = 0; k < 3; k++) centre[k] = -a[k + 1] / (2.0 * a[0]);
    } else {
        // The points lie in a plane: a huge sphere touching it at their centroid.
        double m[3];
        double axes[3][3];
        pntsCalcAxis3D(n, points, m, axes);
        *radius = 1e10;
        // The centre lies along axes[2], the plane normal from pntsCalcAxis3D, so the huge sphere
        // passes near the centroid.
        for (int k = 0; k < 3; k++) centre[k] = m[k] + 1e10 * axes[2][k];
    }
    *found = 1;
    return 0;
}

int pntsDefSphere(int n, const double* points, const double* normals, int* defined,
                  PrimitiveDef* sphere) {
    TraceFrame frame(kTraceSphere, "pntsDefSphere");
    *defined = 0;
    int found = 0;
    double centre[3];
    double radius = 0.0;
    int status = fitSphere(n, points, &found, centre, &radius);
    if (status != 0) {
        traceError(kTraceSphere, status);
        return status;
    }
    if (!found) return 0;
    double axis0[3];
    double axis1[3];
    double axis2[3];
    status = pntsCalcSphereProp(n, points, normals, axis0, axis1, axis2);
    if (status != 0) {
        traceError(kTraceSphere, status);
        return status;
    }
    for (int k = 0; k < 3; k++) {
        sphere->axis0[k] = axis0[k];
        sphere->axis1[k] = axis1[k];
        sphere->axis2[k] = axis2[k];
        sphere->point[k] = centre[k];
    }
    sphere->radius = radius;
    *defined = 1;
    return 0;
}

int pntsCalcSphereProp(int n, const double* points, const double* normals, double axis0[3],
                       double axis1[3], double axis2[3]) {
    TraceFrame frame(kTraceSphereProp, "pntsCalcSphereProp");
    double pole[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) pole[k] += normals[3 * i + k];
    }
    mathVecNormalize3(pole);
    double m[3];
    double axes[3][3];
    // The frame is still computed and written when this step fails; its status is only reported at
    // the end.
    const int status = pntsCalcAxis3D(n, points, m, axes);
    for (int k = 0; k < 3; k++) axis2[k] = pole[k];
    // axis1 is perpendicular to both the pole and the direction of largest spread. It is zero when
    // these two are parallel.
    cross3(axis2, axes[0], axis1);
    mathVecNormalize3(axis1);
    cross3(axis1, axis2, axis0);
    mathVecNormalize3(axis0);
    if (status != 0) traceError(kTraceSphereProp, status);
    return status;
}

int pntsMapSphere(int n, const double* points, PrimitiveDef* sphere) {
    TraceFrame frame(kTraceMapSphere, "pntsMapSphere");
    const double pi = 2.0 * std::acos(0.0);
    std::vector<double> lon(static_cast<size_t>(n > 0 ? n : 0));
    double polmin = 1e100;
    double polmax = -1e100;
    for (int i = 0; i < n; i++) {
        const double* p = points + 3 * i;
        // Longitude uses the unnormalised offset, since scaling does not change its angle. The
        // polar angle needs the unit direction.
        double d[3] = {p[0] - sphere->point[0], p[1] - sphere->point[1], p[2] - sphere->point[2]};
        lon[i] = mathPlaneAngle(mathVecDot(3, d, sphere->axis0), mathVecDot(3, d, sphere->axis1));
        mathVecNormalize3(d);
        double c = mathVecDot(3, sphere->axis2, d);
        // Rounding can push the dot product of two unit vectors just past ±1, where acos gives
        // NaN.
        if (c > 1.0) c = 1.0;
        if (c < -1.0) c = -1.0;
        const double pol = std::acos(c) * 180.0 / pi;
        if (pol < polmin) polmin = pol;
        if (pol > polmax) polmax = pol;
    }
    double shift = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    const int status = pntsCalcAngleRange(n, lon.data(), &shift, &lo, &hi);
    // The range comes back relative to shift, so adding it back can make lonmin negative.
    sphere->lonmin = shift + lo;
    sphere->lonmax = shift + hi;
    // Example: a covered span of 330 degrees exceeds 324, so closed is set to 1.
    sphere->closed = hi - lo > kClosedSpan ? 1 : 0;
    sphere->polmin = polmin;
    sphere->polmax = polmax;
    return status;
}
