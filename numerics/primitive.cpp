/*
 * Fits a plane to points with unit normals, and scores how well points and normals match a plane,
 * cylinder or sphere. pntsDefPlane takes the centroid and principal axes from pntsCalcAxis3D, then
 * builds an orthonormal frame around a normal turned toward the summed normals. pntsMapLocalPlane
 * measures the u, v extent of the points in such a frame. The three evaluators share
 * evalPrimitive, each supplying a per-point function that returns the distance error and the
 * primitive's reference direction at that point.
 */
#include "numerics/primitive.h"

#include <cmath>

#include "numerics/axes.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

// Trace numbers for TraceFrame and traceError; the cylinder and sphere evaluators share one.
static constexpr int kTraceDefPlane = 29201;
static constexpr int kTraceMapLocalPlane = 21027;
static constexpr int kTraceEvalPlane = 29401;
static constexpr int kTraceEvalPrimitive = 23027;

static void cross3(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

static void copy3(const double a[3], double out[3]) {
    for (int k = 0; k < 3; k++) out[k] = a[k];
}

// The sum of the n normals, normalised (the zero vector when tiny).
static void meanNormal(int n, const double* normals, double s[3]) {
    s[0] = s[1] = s[2] = 0.0;
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) s[k] += normals[3 * i + k];
    }
    mathVecNormalize3(s);
}

int pntsDefPlane(int n, const double* points, const double* normals, int* defined,
                 PrimitiveDef* plane) {
    TraceFrame frame(kTraceDefPlane, "pntsDefPlane");
    *defined = 0;
    double c[3];
    double axes[3][3];
    // On a nonzero status, plane is left untouched and *defined stays 0.
    const int status = pntsCalcAxis3D(n, points, c, axes);
    if (status != 0) {
        traceError(kTraceDefPlane, status);
        return status;
    }
    double s[3];
    meanNormal(n, normals, s);
    double nrm[3];
    copy3(axes[2], nrm);
    // Principal axes carry no sign, so the normal is flipped to agree with the mean normal. A zero
    // mean gives a dot of 0, which keeps the axis as returned.
    if (mathVecDot(3, nrm, s) < 0.0) {
        for (int k = 0; k < 3; k++) nrm[k] = -nrm[k];
    }
    double y[3];
    // y = n × axis0, then x = y × n. This gives an orthonormal, right-handed frame even when axis0
    // is not exactly perpendicular to n; x equals axis0 when axis0 already is unit and
    // perpendicular.
    cross3(nrm, axes[0], y);
    mathVecNormalize3(y);
    double x[3];
    cross3(y, nrm, x);
    mathVecNormalize3(x);
    copy3(x, plane->axis0);
    copy3(y, plane->axis1);
    copy3(nrm, plane->axis2);
    copy3(c, plane->point);
    // The ranges and error are only zeroed here; pntsMapLocalPlane computes such ranges
    // separately.
    plane->umin = plane->umax = 0.0;
    plane->vmin = plane->vmax = 0.0;
    plane->error = 0.0;
    *defined = 1;
    return 0;
}

int pntsMapLocalPlane(int n, const double* points, const double origin[3], const double axis0[3],
                      const double axis1[3], const double /*axis2*/[3], double urange[2],
                      double vrange[2]) {
    TraceFrame frame(kTraceMapLocalPlane, "pntsMapLocalPlane");
    // Starting at ±1e100 lets the first point set both bounds; with n = 0 each range stays
    // inverted (min > max).
    urange[0] = vrange[0] = 1e100;
    urange[1] = vrange[1] = -1e100;
    for (int i = 0; i < n; i++) {
        const double* p = points + 3 * i;
        const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        const double u = mathVecDot(3, d, axis0);
        const double v = mathVecDot(3, d, axis1);
        if (u < urange[0]) urange[0] = u;
        if (u > urange[1]) urange[1] = u;
        if (v < vrange[0]) vrange[0] = v;
        if (v > vrange[1]) vrange[1] = v;
    }
    return 0;
}

// The distance error of one point and its reference direction e (unit, or zero when undefined).
using PointError = double (*)(const PrimitiveDef& prim, const double p[3], double e[3]);

static double planeError(const PrimitiveDef& prim, const double p[3], double e[3]) {
    const double d[3] = {p[0] - prim.point[0], p[1] - prim.point[1], p[2] - prim.point[2]};
    copy3(prim.axis2, e);
    return std::fabs(mathVecDot(3, d, prim.axis2));
}

// Distance error |ρ - radius| of the offset r of a point from the centre (sphere) or the axis
// (cylinder); e is r made a unit vector.
static double radialError(const PrimitiveDef& prim, const double r[3], double e[3]) {
    const double rho = mathVecNorm(3, r);
    copy3(r, e);
    mathVecNormalize3(e);
    return std::fabs(rho - prim.radius);
}

static double cylinderError(const PrimitiveDef& prim, const double p[3], double e[3]) {
    const double d[3] = {p[0] - prim.point[0], p[1] - prim.point[1], p[2] - prim.point[2]};
    const double t = mathVecDot(3, d, prim.axis0);
    double r[3];
    // r is the point minus its foot on the axis. For example, point (1,2,3) with axis x through
    // the origin gives t = 1 and r = (0,2,3), so ρ = √13.
    for (int k = 0; k < 3; k++) r[k] = p[k] - (prim.point[k] + t * prim.axis0[k]);
    return radialError(prim, r, e);
}

static double sphereError(const PrimitiveDef& prim, const double p[3], double e[3]) {
    const double q[3] = {p[0] - prim.point[0], p[1] - prim.point[1], p[2] - prim.point[2]};
    return radialError(prim, q, e);
}

// Mean distance error and mean normal angle (degrees) of the points against the primitive.
static void evalPrimitive(int n, const double* points, const double* normals,
                          const PrimitiveDef& prim, PointError pointError, double result[2]) {
    result[0] = result[1] = 0.0;
    if (n <= 0) return;
    // π computed as 2·acos(0).
    const double pi = 2.0 * std::acos(0.0);
    double sumDist = 0.0;
    double sumAngle = 0.0;
    for (int i = 0; i < n; i++) {
        double e[3];
        sumDist += pointError(prim, points + 3 * i, e);
        const double c = std::fabs(mathVecDot(3, e, normals + 3 * i));
        // c is |cos|, so the angle lies in 0 to 90 degrees. When c rounds to 1 or above, acos is
        // skipped and the point adds 0 degrees. A zero e gives c = 0, which adds 90 degrees.
        if (c < 1.0) sumAngle += std::acos(c) * 180.0 / pi;
    }
    // n > 0 here, because of the early return above.
    result[0] = sumDist / n;
    result[1] = sumAngle / n;
}

int pntsEvalPlane2(int n, const double* points, const double* normals, const PrimitiveDef& plane,
                   double result[2]) {
    TraceFrame frame(kTraceEvalPlane, "pntsEvalPlane2");
    evalPrimitive(n, points, normals, plane, planeError, result);
    return 0;
}

int pntsEvalCylinder2(int n, const double* points, const double* normals,
                      const PrimitiveDef& cylinder, double result[2]) {
    TraceFrame frame(kTraceEvalPrimitive, "pntsEvalCylinder2");
    evalPrimitive(n, points, normals, cylinder, cylinderError, result);
    return 0;
}

int pntsEvalSphere2(int n, const double* points, const double* normals, const PrimitiveDef& sphere,
                    double result[2]) {
    TraceFrame frame(kTraceEvalPrimitive, "pntsEvalSphere2");
    evalPrimitive(n, points, normals, sphere, sphereError, result);
    return 0;
}
