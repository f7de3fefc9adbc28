/*
 * Estimates projection primitives for a region from its point positions, normals and curvature
 * centres. A sphere takes the mean of the centres as its centre and the mean distance of the
 * positions from it as its radius. A cylinder takes its axis from pntsCalcAxis3D over the centres,
 * plus a reference direction that fixes axis1; its radius is the mean distance of the positions
 * from that axis. The two test routines also judge the fit through acceptRule, comparing each
 * point's distance with the radius and its normal with the radial direction. The sweep routine
 * fits a fair B-spline curve through the centres in two stages and measures the mean distance of
 * the positions from it.
 */
#include "surftools/projection.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/lsqcurve.h"
#include "bspline/project.h"
#include "numerics/axes.h"
#include "numerics/geometry.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceProjection = 26781;

// The acceptance limits of the sphere and cylinder tests.
static constexpr double kNearRate = 0.5;
static constexpr double kFarRate = 2.0;
static constexpr double kMaxMeanAngle = 10.0;

static double degrees(double rad) {
    const double pi = 2.0 * std::acos(0.0);
    return rad * 180.0 / pi;
}

static void zeroAxes(LocalAxis* a) {
    for (int k = 0; k < 3; k++) a->axis0[k] = a->axis1[k] = a->axis2[k] = 0.0;
}

static void zero3(double v[3]) {
    v[0] = v[1] = v[2] = 0.0;
}

static void copy3(const double a[3], double b[3]) {
    b[0] = a[0];
    b[1] = a[1];
    b[2] = a[2];
}

// The mean of the n points.
static void meanPoint(int n, const double* pts, double mean[3]) {
    zero3(mean);
    // With no points the mean stays at the origin instead of dividing by zero.
    if (n <= 0) return;
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++) mean[k] += pts[3 * i + k];
    for (int k = 0; k < 3; k++) mean[k] /= n;
}

// The unit sum of the n normals (zero when the sum vanishes).
static void unitNormalSum(int n, const double* normals, double r[3]) {
    zero3(r);
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++) r[k] += normals[3 * i + k];
    mathVecNormalize3(r);
}

// The cylinder frame of the n curvature centres with reference direction r. Returns 0 or the
// status of pntsCalcAxis3D (point and axes are then not written).
static int cylinderFrame(int n, const double* centres, const double r[3], double point[3],
                         LocalAxis* axes) {
    // axis0 is the first row of the frame that pntsCalcAxis3D fits to the centres. axis1 is
    // perpendicular to both r and axis0, and axis2 = axis0 x axis1 completes a right-handed frame.
    double c[3];
    double frame[3][3];
    const int status = pntsCalcAxis3D(n, centres, c, frame);
    if (status != 0) return status;
    copy3(c, point);
    copy3(frame[0], axes->axis0);
    mathVecNormalize3(axes->axis0);
    mathVecCross3(r, axes->axis0, axes->axis1);
    if (mathVecNormalize3(axes->axis1) != 0) {
        // r runs along the axis: any unit vector across it serves.
        int least = 0;
        // The coordinate axis least aligned with axis0 gives the best-conditioned cross product.
        // Example: axis0 = (0, 0, 1) keeps least = 0 through the ties, so e = (1, 0, 0) and axis1
        // = e x axis0 = (0, -1, 0).
        for (int k = 1; k < 3; k++)
            if (std::fabs(axes->axis0[k]) < std::fabs(axes->axis0[least])) least = k;
        double e[3] = {0.0, 0.0, 0.0};
        e[least] = 1.0;
        mathVecCross3(e, axes->axis0, axes->axis1);
        mathVecNormalize3(axes->axis1);
    }
    mathVecCross3(axes->axis0, axes->axis1, axes->axis2);
    mathVecNormalize3(axes->axis2);
    return 0;
}

// The component of p - point across the unit axis d.
static void across(const double p[3], const double point[3], const double d[3], double out[3]) {
    // Subtracting the part along d leaves the offset from the axis line. For a unit d, the length
    // of that offset is the point's distance from the line.
    const double w[3] = {p[0] - point[0], p[1] - point[1], p[2] - point[2]};
    const double s = mathVecDot3(w, d);
    for (int k = 0; k < 3; k++) out[k] = w[k] - s * d[k];
}

double srfit2CalcNormalAngle(const double d[3], const double normal[3]) {
    double u[3] = {d[0], d[1], d[2]};
    mathVecNormalize3(u);
    // Only d's direction matters. normal is not rescaled, so the result is a true angle only for a
    // unit normal.
    const double c = mathVecDot3(u, normal);
    // Exactly opposite unit vectors are 180 degrees apart, like nearly opposite ones; only a
    // cosine of 1 or more (rounding above 1 included) gives 0.
    if (c <= -1.0) return 180.0;
    // Example: c = 0.5 gives acos(0.5) = 60 degrees.
    return c < 1.0 ? degrees(std::acos(c)) : 0.0;
}

// The accept rule shared by both tests: not rejected by distance and a mean angle, folded to
// the nearer of the two normal sides, of at most 10 degrees.
static int acceptRule(double dmin, double dmax, double radius, double meanAngle) {
    // Example: a radius of 10 rejects the set when any point is nearer than 5 or farther than 20
    // from the centre or axis.
    const bool rejected = dmin < kNearRate * radius || dmax > kFarRate * radius;
    double a = meanAngle;
    // Normals may point inward or outward, so a mean of 170 degrees counts as 10.
    if (a > 90.0) a = 180.0 - a;
    return (!rejected && a <= kMaxMeanAngle) ? 1 : 0;
}

// The sphere projection shared by the projection and the test.
static void sphereProjection(int n, const double* pos, const double* centres,
                             const LocalAxis& frame, double* radius, double centre[3],
                             LocalAxis* axes) {
    *radius = 0.0;
    // The axes are the given frame unchanged; only the centre and radius are estimated.
    zero3(centre);
    *axes = frame;
    // With no points the radius and centre stay zero.
    if (n <= 0) return;
    meanPoint(n, centres, centre);
    double sum = 0.0;
    for (int i = 0; i < n; i++) sum += mathDistPntPnt(&pos[3 * i], centre);
    *radius = sum / n;
}

int srfit2CalcProjSphere2(int n, const double* pos, const double* centres, const LocalAxis& frame,
                          double* radius, double centre[3], LocalAxis* axes) {
    TraceFrame trace(kTraceProjection, "srfit2CalcProjSphere2");
    sphereProjection(n, pos, centres, frame, radius, centre, axes);
    return 0;
}

int srfit2CalcProjCylinder2(int n, const double* pos, const double* normals, const double* centres,
                            double* radius, double point[3], LocalAxis* axes) {
    TraceFrame trace(kTraceProjection, "srfit2CalcProjCylinder2");
    *radius = 0.0;
    zeroAxes(axes);
    zero3(point);
    double r[3];
    // The reference is the direction of the summed normals, which sets where axis1 points across
    // the axis.
    unitNormalSum(n, normals, r);
    const int status = cylinderFrame(n, centres, r, point, axes);
    if (status != 0) {
        traceError(kTraceProjection, status);
        return status;
    }
    double sum = 0.0;
    for (int i = 0; i < n; i++) sum += mathDistPntLn(&pos[3 * i], point, axes->axis0);
    *radius = sum / n;
    return 0;
}

int srfit2CalcProjSphere(int n, const double* pos, const double* normals, const double* centres,
                         const LocalAxis& frame, int* accept, double* radius, double centre[3],
                         LocalAxis* axes) {
    TraceFrame trace(kTraceProjection, "srfit2CalcProjSphere");
    *accept = 0;
    // With no points *accept stays 0 and the outputs stay as sphereProjection left them.
    sphereProjection(n, pos, centres, frame, radius, centre, axes);
    if (n <= 0) return 0;
    // These extreme starting values let the first point set both dmin and dmax.
    double dmin = 1e100, dmax = -1e100, asum = 0.0;
    for (int i = 0; i < n; i++) {
        const double* p = &pos[3 * i];
        const double d = mathDistPntPnt(p, centre);
        if (d < dmin) dmin = d;
        if (d > dmax) dmax = d;
        // For a sphere the ideal normal lies along the radial vector from the centre, at 0 or 180
        // degrees to it.
        const double radial[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        asum += srfit2CalcNormalAngle(radial, &normals[3 * i]);
    }
    *accept = acceptRule(dmin, dmax, *radius, asum / n);
    return 0;
}

int srfit2CalcProjCylinder(int n, const double* pos, const double* normals, const double* centres,
                           const LocalAxis& frame, int* accept, double* radius, double point[3],
                           LocalAxis* axes) {
    TraceFrame trace(kTraceProjection, "srfit2CalcProjCylinder");
    *accept = 0;
    *radius = 0.0;
    zeroAxes(axes);
    zero3(point);
    // Unlike srfit2CalcProjCylinder2, the reference direction here is the given frame's axis2
    // rather than the summed normals.
    const int status = cylinderFrame(n, centres, frame.axis2, point, axes);
    if (status != 0) {
        traceError(kTraceProjection, status);
        return status;
    }
    double dsum = 0.0;
    for (int i = 0; i < n; i++) dsum += mathDistPntLn(&pos[3 * i], point, axes->axis0);
    *radius = dsum / n;
    double dmin = 1e100, dmax = -1e100, asum = 0.0;
    for (int i = 0; i < n; i++) {
        const double d = mathDistPntLn(&pos[3 * i], point, axes->axis0);
        if (d < dmin) dmin = d;
        if (d > dmax) dmax = d;
        double radial[3];
        // Only the part across the axis is compared with the normal, since an ideal cylinder's
        // normal has no axial component.
        across(&pos[3 * i], point, axes->axis0, radial);
        asum += srfit2CalcNormalAngle(radial, &normals[3 * i]);
    }
    *accept = acceptRule(dmin, dmax, *radius, asum / n);
    return 0;
}

int srfit2CalcProjSweepSurf2(int n, const double* pos, const double* normals, const double* centres,
                             double* size, double origin[3], LocalAxis* axes, Bcv* curve) {
    TraceFrame trace(kTraceProjection, "srfit2CalcProjSweepSurf2");
    *size = 0.0;
    zeroAxes(axes);
    zero3(origin);
    double r[3];
    unitNormalSum(n, normals, r);
    int status = cylinderFrame(n, centres, r, origin, axes);
    // The sweep curve is fitted through the curvature centres, not the positions; the frame is
    // built as for the cylinder.
    if (status == 0) status = srfit2CalcProjSweepCurve(n, centres, curve);
    if (status != 0) {
        traceError(kTraceProjection, status);
        return status;
    }
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        double t = 0.0, foot[3];
        // A point whose projection onto the curve fails adds nothing to the sum, but the divisor
        // below stays n.
        if (cagdProjPntBcvInit(*curve, &pos[3 * i], &t, foot) != 0) continue;
        if (cagdProjPntBcv(*curve, &pos[3 * i], &t, foot) != 0) continue;
        sum += mathDistPntPnt(&pos[3 * i], foot);
    }
    *size = sum / n;
    return 0;
}

static int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The means of the non-empty bins of [t0, t1] cut into nbin equal bins, both ends of a bin
// included. Returns the number of means written to out (room for nbin points).
static int binMeans(int n, const double* points, const double* t, double t0, double t1, int nbin,
                    double* out) {
    // Example: t0 = 0, t1 = 1 and nbin = 4 give w = 0.25. Then t = 0.5 gives q = 2 and falls in
    // bins 1 and 2, which share the end 0.5.
    const double w = (t1 - t0) / nbin;
    std::vector<double> sum(3 * static_cast<std::size_t>(nbin), 0.0);
    std::vector<int> count(static_cast<std::size_t>(nbin), 0);
    for (int i = 0; i < n; i++) {
        int b0 = 0;
        if (w > 0.0) {
            const double q = std::floor((t[i] - t0) / w);
            // q is clamped to -1 .. nbin before the integer conversion, so a far-off t cannot
            // overflow it and only reaches the end bins' range test below.
            b0 = q < -1.0 ? -1 : (q > nbin ? nbin : static_cast<int>(q));
        }
        // The two neighbours are tried as well, so a t on a bin end, or one whose floor rounds
        // across it, reaches every bin that contains it.
        for (int b = b0 - 1; b <= b0 + 1; b++) {
            if (b < 0 || b >= nbin) continue;
            if (t[i] < t0 + b * w || t[i] > t0 + (b + 1) * w) continue;
            count[b]++;
            for (int k = 0; k < 3; k++) sum[3 * b + k] += points[3 * i + k];
        }
    }
    // Empty bins are dropped, so the means stay in bin order and m never exceeds nbin.
    int m = 0;
    for (int b = 0; b < nbin; b++) {
        if (count[b] == 0) continue;
        for (int k = 0; k < 3; k++) out[3 * m + k] = sum[3 * b + k] / count[b];
        m++;
    }
    return m;
}

int srfit2CalcProjSweepCurve(int n, const double* points, Bcv* curve) {
    TraceFrame trace(kTraceProjection, "srfit2CalcProjSweepCurve");
    // Any curve already held in *curve is released before the fit.
    cagdFreBcv(curve);
    const std::size_t nn = n > 0 ? static_cast<std::size_t>(n) : 0;
    std::vector<double> w(nn, 1.0), dist(nn), t(nn);
    Bcv first;
    // A first fit with n / 64 segments, clamped to 1 .. 16, gives each point a curve parameter in
    // t. Example: 640 points give 10 segments.
    int status = cagd2LsqFairBcv2(n, w.data(), points, clampInt(n / 64, 1, 16), 1.0, &first,
                                  dist.data(), t.data());
    if (status != 0) {
        cagdFreBcv(&first);
        traceError(kTraceProjection, status);
        return status;
    }
    // Below 64 points the final curve is a one-segment fit straight through the points.
    if (n < 64) {
        status = cagd2LsqFairBcv2(n, w.data(), points, 1, 1.0, curve, dist.data(), t.data());
    } else {
        // Example: 640 points give 81 bins, clamped to 64; 200 points give 26.
        const int nbin = clampInt(n / 8 + 1, 16, 64);
        std::vector<double> means(3 * static_cast<std::size_t>(nbin));
        const int m =
            binMeans(n, points, t.data(), first.brk[0], first.brk[first.nsgm], nbin, means.data());
        std::vector<double> wm(static_cast<std::size_t>(m), 1.0), dm(static_cast<std::size_t>(m)),
            tm(static_cast<std::size_t>(m));
        // Example: 26 bin means give 26 / 8 = 3 segments.
        status = cagd2LsqFairBcv2(m, wm.data(), means.data(), clampInt(m / 8, 1, 16), 1.0, curve,
                                  dm.data(), tm.data());
    }
    // The first curve is released on success and on failure alike.
    cagdFreBcv(&first);
    if (status != 0) {
        // On failure *curve is released, so no partial curve reaches the caller.
        cagdFreBcv(curve);
        traceError(kTraceProjection, status);
        return status;
    }
    return 0;
}
