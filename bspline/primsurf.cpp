/*
 * Builds primitive surfaces as B-spline records and measures point sets about an axis. The plane
 * and the two revolved patches are made in local coordinates, go through cagdInitBsf, cagdAlcBsf
 * and cagdSetBsf in that order, and only then are placed in the caller's frame by cagdTranGlBsf;
 * *made becomes 1 only after every step succeeds. The cylinder and the cone share revolvedPatch
 * and differ only in the radius function and in the value tested as the radius. The two mapping
 * functions share mapAboutAxis and differ only in their trace number.
 */
#include "bspline/primsurf.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/frame.h"
#include "numerics/geometry.h"
#include "runtime/trace.h"

static constexpr int kPlaneTrace = 18101;
static constexpr int kCylinderTrace = 18013;
static constexpr int kConeTrace = 18014;
static constexpr int kMapCylinderTrace = 21029;
static constexpr int kMapConeTrace = 21028;
static constexpr int kMaxDegree = 63;
// Extents, radii and lengths at most this are refused.
static constexpr double kMinExtent = 1e-10;
// A point set whose angles cover more than this many degrees is closed about its axis.
static constexpr double kClosedSpan = 324.0;

using Size = std::size_t;

static Size sz(int v) {
    return static_cast<Size>(v);
}

static double pi() {
    return 2.0 * std::acos(0.0);
}

int cagdCreGeneralPlane(const double origin[3], const double axis[3][3], const double urange[2],
                        const double vrange[2], int* made, Bsf* s) {
    TraceFrame frame(kPlaneTrace, "cagdCreGeneralPlane");
    *made = 0;
    int status = 0;
    // Written as negated comparisons so that a NaN extent is refused as well.
    if (!(urange[1] - urange[0] > kMinExtent)) {
        status = 2;
    } else if (!(vrange[1] - vrange[0] > kMinExtent)) {
        status = 4;
    }
    if (status != 0) {
        traceError(kPlaneTrace, status);
        return status;
    }
    const double u0 = urange[0], u1 = urange[1], v0 = vrange[0], v1 = vrange[1];
    // The four corners with u running fastest and local z 0; with degree 1 and these knots, the
    // patch's parameters equal its local x and y until cagdTranGlBsf places it.
    const double cp[12] = {u0, v0, 0.0, u1, v0, 0.0, u0, v1, 0.0, u1, v1, 0.0};
    const double knotu[4] = {u0, u0, u1, u1};
    const double knotv[4] = {v0, v0, v1, v1};
    cagdInitBsf(s);
    status = cagdAlcBsf(2, 2, 0, 0, 1, 1, 4, 4, s);
    if (status == 0) status = cagdSetBsf(1, 1, 4, knotu, 4, knotv, 2, 2, cp, 0, 0, nullptr, s);
    if (status != 0) {
        traceError(kPlaneTrace, status);
        return status;
    }
    cagdTranGlBsf(origin, axis, s);
    *made = 1;
    return 0;
}

// The clamped uniform knot vector of degree m, continuity c and ns segments over [a, b].
static std::vector<double> uniformKnots(int m, int c, int ns, double a, double b) {
    std::vector<double> knot;
    for (int k = 0; k <= ns; k++) {
        const double x = a + k * (b - a) / ns;
        // Ends get m + 1 copies and inner breakpoints m - c. Example: m 3, c 2 and two segments
        // over [0, 1] give 0 four times, 0.5 once and 1 four times, nine knots.
        const int r = (k == 0 || k == ns) ? m + 1 : m - c;
        for (int i = 0; i < r; i++) knot.push_back(x);
    }
    return knot;
}

int cagdCreParaBsf(int mu, int cu, int nsu, const double urange[2], int mv, int cv, int nsv,
                   const double vrange[2], Bsf* out) {
    cagdInitBsf(out);
    if (nsu < 1 || nsv < 1 || mu < 1 || mu > kMaxDegree || mv < 1 || mv > kMaxDegree || cu < 0 ||
        cu >= mu || cv < 0 || cv >= mv)
        return 1;
    // Equals the knot count of uniformKnots less m + 1: for m 3, c 2 and two segments, 9 - 4 = 5
    // control points.
    const int ncpu = mu + (nsu - 1) * (mu - cu) + 1;
    const int ncpv = mv + (nsv - 1) * (mv - cv) + 1;
    std::vector<double> cp(3 * sz(ncpu) * sz(ncpv));
    for (int i = 0; i < ncpv; i++) {
        for (int j = 0; j < ncpu; j++) {
            double* p = &cp[3 * (sz(i) * sz(ncpu) + sz(j))];
            // Control points are spread evenly over each range with z 0; ncpu and ncpv are at
            // least 2, so the divisor is positive.
            p[0] = urange[0] + j * (urange[1] - urange[0]) / (ncpu - 1);
            p[1] = vrange[0] + i * (vrange[1] - vrange[0]) / (ncpv - 1);
            p[2] = 0.0;
        }
    }
    const std::vector<double> knotu = uniformKnots(mu, cu, nsu, urange[0], urange[1]);
    const std::vector<double> knotv = uniformKnots(mv, cv, nsv, vrange[0], vrange[1]);
    const int nknotu = static_cast<int>(knotu.size());
    const int nknotv = static_cast<int>(knotv.size());
    int status = cagdAlcBsf(ncpu, ncpv, 0, 0, nsu, nsv, nknotu, nknotv, out);
    if (status == 0) {
        status = cagdSetBsf(mu, mv, nknotu, knotu.data(), nknotv, knotv.data(), ncpu, ncpv,
                            cp.data(), 0, 0, nullptr, out);
    }
    return status;
}

// The patch about the frame's x axis whose radius at height x is radius(x): shared by the
// cylinder (constant radius) and the cone (x tan(alpha)). L is the arc length that the v knots
// span. Returns 0 or a status (see cagdCrePartialCylinder).
template <class Radius>
static int revolvedPatch(int trace, const PrimitiveDef& def, const double hrange[2],
                         const double arange[2], double r, double L, Radius&& radius, int* made,
                         Bsf* s) {
    *made = 0;
    const double h0 = hrange[0], h1 = hrange[1];
    const double a0 = arange[0], a1 = arange[1];
    const double da = a1 - a0;
    const double dh = h1 - h0;
    int status = 0;
    // The negated tests also refuse NaN; the angle span must lie in (0, 360] degrees.
    if (!(da > 0.0) || da > 360.0) {
        status = 11;
    } else if (!(r > kMinExtent) || !(L > kMinExtent)) {
        status = 12;
    } else if (!(dh > kMinExtent)) {
        status = 13;
    }
    if (status != 0) {
        traceError(trace, status);
        return status;
    }
    // Number of arcs, each at most 60 degrees: this equals 1 + trunc((da - 1e-10) / 60), so 60
    // gives one arc, 61 gives two of 30.5 and 360 gives six of 60; the 1e-10 keeps an exact
    // multiple of 60 from adding an arc.
    const int na = 1 - static_cast<int>(std::trunc((da - 1e-10) / (-60.0)));
    const double d = da / na;
    const double rad = pi() / 180.0;
    // Each arc is a rational quadratic: corners of weight 1 and a middle point of weight cos(d /
    // 2) at radius / cos(d / 2) on the bisector, where the end tangents meet. For d 60 the weight
    // is about 0.866.
    const double w = std::cos(d / 2.0 * rad);
    const int ncpv = 2 * na + 1;
    std::vector<double> cp(3 * 2 * sz(ncpv));
    std::vector<double> wgt(2 * sz(ncpv));
    for (int j = 0; j < ncpv; j++) {
        // Corners at even indices, arc middles at odd ones; the last corner lies at a1.
        const bool middle = (j % 2) == 1;
        // The last corner takes a1 itself rather than a0 + na d, so rounding cannot move the far
        // edge.
        const double t = (j == ncpv - 1) ? a1 : a0 + (j / 2 + (middle ? 0.5 : 0.0)) * d;
        const double scale = middle ? 1.0 / w : 1.0;
        for (int i = 0; i < 2; i++) {
            const double x = (i == 0) ? h0 : h1;
            const double rx = radius(x);
            // Each row j holds the two heights, lower first, so u runs along the axis and fastest.
            double* p = &cp[3 * (sz(j) * 2 + sz(i))];
            p[0] = x;
            p[1] = rx * scale * std::cos(t * rad);
            p[2] = rx * scale * std::sin(t * rad);
            wgt[sz(j) * 2 + sz(i)] = middle ? w : 1.0;
        }
    }
    // u is linear over [-dh/2, dh/2]. v is quadratic over [-L/2, L/2] with triple end knots and a
    // double knot at each joint between arcs, 3 + 3 + 2(na - 1) = 2 na + 4 knots, and each arc
    // takes L / na of the parameter.
    const double knotu[4] = {-dh / 2.0, -dh / 2.0, dh / 2.0, dh / 2.0};
    std::vector<double> knotv;
    for (int i = 0; i < 3; i++) knotv.push_back(-L / 2.0);
    for (int k = 1; k < na; k++) {
        knotv.push_back(-L / 2.0 + k * L / na);
        knotv.push_back(-L / 2.0 + k * L / na);
    }
    for (int i = 0; i < 3; i++) knotv.push_back(L / 2.0);
    const int nknotv = 2 * na + 4;
    cagdInitBsf(s);
    status = cagdAlcBsf(2, ncpv, 2, ncpv, 1, na, 4, nknotv, s);
    if (status == 0) {
        status = cagdSetBsf(1, 2, 4, knotu, nknotv, knotv.data(), 2, ncpv, cp.data(), 2, ncpv,
                            wgt.data(), s);
    }
    if (status != 0) {
        traceError(trace, status);
        return status;
    }
    // The definition's three axes become the rows handed to cagdTranGlBsf with def.point as
    // origin.
    const double axis[3][3] = {{def.axis0[0], def.axis0[1], def.axis0[2]},
                               {def.axis1[0], def.axis1[1], def.axis1[2]},
                               {def.axis2[0], def.axis2[1], def.axis2[2]}};
    cagdTranGlBsf(def.point, axis, s);
    *made = 1;
    return 0;
}

int cagdCrePartialCylinder(const PrimitiveDef& cylinder, const double hrange[2],
                           const double arange[2], int* made, Bsf* s) {
    TraceFrame frame(kCylinderTrace, "cagdCrePartialCylinder");
    const double r = cylinder.radius;
    // L is the arc length of the patch at radius r, so the v parameter runs along the circle.
    const double L = r * (arange[1] - arange[0]) * pi() / 180.0;
    return revolvedPatch(
        kCylinderTrace, cylinder, hrange, arange, r, L, [r](double) { return r; }, made, s);
}

int cagdCrePartialCone(const PrimitiveDef& cone, const double hrange[2], const double arange[2],
                       int* made, Bsf* s) {
    TraceFrame frame(kConeTrace, "cagdCrePartialCone");
    const double tanAlpha = std::tan(coneHalfAngle(cone) * pi() / 180.0);
    // A mid-height and tan(alpha) of opposite signs, or either of them zero, make L no larger than
    // 1e-10 and give status 12.
    const double L =
        tanAlpha * ((hrange[0] + hrange[1]) / 2.0) * (arange[1] - arange[0]) * pi() / 180.0;
    // The radius test applies to the arc length at mid-height alone.
    return revolvedPatch(
        kConeTrace, cone, hrange, arange, L, L, [tanAlpha](double x) { return x * tanAlpha; }, made,
        s);
}

// Height and angle ranges of the points about the frame's x axis.
static int mapAboutAxis(int n, const double* pnt, const double origin[3], const double axis[3][3],
                        double hrange[2], int* closed, double arange[2]) {
    *closed = 0;
    // Start values that the first point replaces; with n at or below 0 the range stays at 1e100
    // and -1e100.
    hrange[0] = 1e100;
    hrange[1] = -1e100;
    std::vector<double> ang(sz(n > 0 ? n : 0));
    for (int i = 0; i < n; i++) {
        const double d[3] = {pnt[3 * i] - origin[0], pnt[3 * i + 1] - origin[1],
                             pnt[3 * i + 2] - origin[2]};
        // Coordinates of the point in the frame whose axes are the rows of axis.
        const double x = d[0] * axis[0][0] + d[1] * axis[0][1] + d[2] * axis[0][2];
        const double y = d[0] * axis[1][0] + d[1] * axis[1][1] + d[2] * axis[1][2];
        const double z = d[0] * axis[2][0] + d[1] * axis[2][1] + d[2] * axis[2][2];
        const double rho = std::sqrt(y * y + z * z);
        if (x < hrange[0]) hrange[0] = x;
        if (x > hrange[1]) hrange[1] = x;
        double a = 0.0;
        // A point on the axis gets angle 0. Any other angle is measured from the frame's y axis
        // toward z in [0, 360): y 0, z -1 gives acos(0) = 90 degrees, taken as 360 - 90 = 270.
        if (!(rho < 1e-100)) {
            double c = y / rho;
            if (c > 1.0) c = 1.0;
            if (c < -1.0) c = -1.0;
            a = (z >= 0.0) ? std::acos(c) : 2.0 * pi() - std::acos(c);
        }
        ang[sz(i)] = a * 180.0 / pi();
    }
    double shift = 0.0, lo = 0.0, hi = 0.0;
    const int status = pntsCalcAngleRange(n, ang.data(), &shift, &lo, &hi);
    // pntsCalcAngleRange reports the range as an offset plus bounds; its status is returned after
    // arange and closed are filled.
    arange[0] = shift + lo;
    arange[1] = shift + hi;
    if (hi - lo > kClosedSpan) *closed = 1;
    return status;
}

int pntsMapLocalCylinder(int n, const double* pnt, const double origin[3], const double axis[3][3],
                         double hrange[2], int* closed, double arange[2]) {
    TraceFrame frame(kMapCylinderTrace, "pntsMapLocalCylinder");
    return mapAboutAxis(n, pnt, origin, axis, hrange, closed, arange);
}

int pntsMapLocalCone(int n, const double* pnt, const double origin[3], const double axis[3][3],
                     double hrange[2], int* closed, double arange[2]) {
    TraceFrame frame(kMapConeTrace, "pntsMapLocalCone");
    return mapAboutAxis(n, pnt, origin, axis, hrange, closed, arange);
}
