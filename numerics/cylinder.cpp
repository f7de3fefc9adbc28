/*
 * Fits a cylinder to points with normals, fits a circle to 2D points, and records where points lie
 * on a fitted cylinder. pntsDefCylinder takes the axis from the normals' frame and projects the
 * points, minus their mean, onto the two cross-section axes. It fits a circle there with
 * pntsDefCircle and lifts the centre back to 3D. pntsMapCylinder needs the point and axes that
 * pntsDefCylinder sets, and stores the height and angle ranges.
 */
#include "numerics/cylinder.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "numerics/axes.h"
#include "numerics/eigen.h"
#include "numerics/geometry.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceCylinder = 23027;
static constexpr int kTraceCircle = 26710;
// Angular spans above this make a closed cylinder (0.9 of the full turn).
static constexpr double kClosedSpan = 324.0;

int pntsDefCylinder(int n, const double* points, const double* normals, int* defined,
                    PrimitiveDef* cylinder) {
    TraceFrame frame(kTraceCylinder, "pntsDefCylinder");
    *defined = 0;
    tracePoints("xyz=", points, n);
    tracePoints("norm=", normals, n);
    double a[3][3];
    int status = pntsGenTrans(n, normals, a);
    if (status != 0) {
        traceError(kTraceCylinder, status);
        return status;
    }
    // The frame order is reversed: a[2], the direction the normals avoid, becomes the cylinder's
    // axis0, while a[0] and a[1] span the cross-section.
    for (int k = 0; k < 3; k++) {
        cylinder->axis0[k] = a[2][k];
        cylinder->axis1[k] = a[1][k];
        cylinder->axis2[k] = a[0][k];
    }
    double m[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) m[k] += points[3 * i + k];
    }
    if (n > 0) {
        for (int k = 0; k < 3; k++) m[k] = m[k] / n;
    }
    std::vector<double> q(2 * static_cast<size_t>(n > 0 ? n : 0));
    // q holds each point's plane coordinates (d·a[0], d·a[1]) relative to the mean m.
    for (int i = 0; i < n; i++) {
        const double* p = points + 3 * i;
        const double d[3] = {p[0] - m[0], p[1] - m[1], p[2] - m[2]};
        q[2 * i] = mathVecDot(3, d, a[0]);
        q[2 * i + 1] = mathVecDot(3, d, a[1]);
    }
    int found = 0;
    double radius = 0.0;
    double centre[2];
    double coef[4];
    status = pntsDefCircle(n, q.data(), &found, &radius, centre, coef);
    if (status != 0) {
        traceError(kTraceCylinder, status);
        return status;
    }
    if (found) {
        *defined = 1;
        cylinder->radius = radius;
        for (int k = 0; k < 3; k++) {
            // The circle centre is relative to m in the a[0], a[1] plane, so it maps back as m
            // plus its two components along those axes.
            cylinder->point[k] = m[k] + centre[0] * a[0][k] + centre[1] * a[1][k];
        }
    } else {
        // Without a circle the radius is 0 and the point is the mean, yet the return is still 0;
        // only *defined tells the cases apart.
        cylinder->radius = 0.0;
        for (int k = 0; k < 3; k++) cylinder->point[k] = m[k];
    }
    return 0;
}

int pntsDefCircle(int n, const double* pts, int* defined, double* radius, double centre[2],
                  double coef[4]) {
    TraceFrame frame(kTraceCircle, "pntsDefCircle");
    *defined = 0;
    *radius = 0.0;
    centre[0] = centre[1] = 0.0;
    for (int k = 0; k < 4; k++) coef[k] = 0.0;

    // The sums use z = x² + y². The circle is the zero set of a·z + b·x + c·y + d, and the radius
    // and centre below follow from that form.
    double sz = 0.0, sx = 0.0, sy = 0.0;
    double szx = 0.0, szy = 0.0, szz = 0.0;
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (int i = 0; i < n; i++) {
        const double x = pts[2 * i];
        const double y = pts[2 * i + 1];
        const double z = x * x + y * y;
        sz += z;
        sx += x;
        sy += y;
        szx += z * x;
        szy += z * y;
        szz += z * z;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
    }
    // N⁻¹·M handed over column by column: element (row i, column j) at i + 4j.
    const double mat[16] = {
        -sz / 2.0, szx, szy, -szz / 2.0,  // column 0
        -sx / 2.0, sxx, sxy, -szx / 2.0,  // column 1
        -sy / 2.0, sxy, syy, -szy / 2.0,  // column 2
        -n / 2.0,  sx,  sy,  -sz / 2.0,   // column 3
    };
    traceRealArray("mat=", mat, 16);

    int found = 0;
    double value = 0.0;
    double a[4] = {0.0, 0.0, 0.0, 0.0};
    const int status = mathEgnGenEq(4, mat, &found, &value, a);
    if (status != 0) {
        traceError(kTraceCircle, status);
        return status;
    }
    traceInt("numegn=", found);
    // Only a single eigenvector is used. Any other count returns 0 with *defined still 0.
    if (found != 1) return 0;
    traceReal("egn=", value);
    traceRealArray("evec=", a, 4);

    // The constraint value of the eigenvector; not positive (an eigenvector of a negative
    // eigenvalue) leaves the scaling undefined, and no circle is reported.
    const double c = a[1] * a[1] + a[2] * a[2] - 4.0 * a[0] * a[3];
    if (!(c > 0.0)) return 0;
    // Scaling makes b² + c² - 4ad equal 1, so the radius below reduces to 1 / (2|a|). Example: a =
    // 1 gives radius 0.5.
    const double scale = std::sqrt(1.0 / c);
    for (int k = 0; k < 4; k++) coef[k] = a[k] * scale;
    const double ca = coef[0];
    const double cb = coef[1];
    const double cc = coef[2];
    const double cd = coef[3];
    // With a near 0 the conic reduces to the line b·x + c·y + d = 0.
    if (std::fabs(ca) > 1e-10) {
        *radius = std::sqrt((cb * cb + cc * cc - 4.0 * ca * cd) / (4.0 * ca * ca));
        centre[0] = -cb / (2.0 * ca);
        centre[1] = -cc / (2.0 * ca);
    } else {
        // The points lie on a straight line: a huge circle touching it at their mean.
        double mean[2];
        double axes[2][2];
        pntsCalcAxis2D2(n, pts, mean, axes);
        *radius = 1e10;
        // The centre lies 1e10 along axis 1 from the mean; axis 1 is the direction of least
        // spread, across the line.
        centre[0] = mean[0] + 1e10 * axes[1][0];
        centre[1] = mean[1] + 1e10 * axes[1][1];
    }
    *defined = 1;
    return 0;
}

int pntsMapCylinder(int n, const double* points, PrimitiveDef* cylinder) {
    TraceFrame frame(kTraceCylinder, "pntsMapCylinder");
    std::vector<double> angles(static_cast<size_t>(n > 0 ? n : 0));
    // With n = 0 these keep their start values, and those are what get stored.
    double hmin = 1e100;
    double hmax = -1e100;
    for (int i = 0; i < n; i++) {
        const double* p = points + 3 * i;
        const double d[3] = {p[0] - cylinder->point[0], p[1] - cylinder->point[1],
                             p[2] - cylinder->point[2]};
        const double h = mathVecDot(3, d, cylinder->axis0);
        if (h < hmin) hmin = h;
        if (h > hmax) hmax = h;
        // This is each point's angle about axis0, taken from its components along axis1 and axis2.
        angles[i] =
            mathPlaneAngle(mathVecDot(3, d, cylinder->axis1), mathVecDot(3, d, cylinder->axis2));
    }
    double shift = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    const int status = pntsCalcAngleRange(n, angles.data(), &shift, &lo, &hi);
    cylinder->hmin = hmin;
    cylinder->hmax = hmax;
    // pntsCalcAngleRange gives the range as an offset plus bounds. The stored angles add the
    // offset back, while closedness uses only the span hi - lo.
    cylinder->angmin = shift + lo;
    cylinder->angmax = shift + hi;
    cylinder->closed = hi - lo > kClosedSpan ? 1 : 0;
    // The ranges are stored before this status is returned, so the fields are set whatever the
    // status is.
    return status;
}
