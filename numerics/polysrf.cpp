/*
 * Fits, evaluates and takes normals of polynomial height surfaces that share the quartic monomial
 * basis of quarticBasis; a surface of type t uses the basis's last kCount[t] entries. The
 * degree-choosing fits build the full 15 x 15 normal equations once with pntsPolySrfCalc. They
 * then solve each candidate's trailing block through solveQuick and compare either height
 * residuals or normal errors. The plain fits accumulate only the block they need. pntsMiniGridPnt
 * projects model points into a caller's frame, fits a quadratic there and lifts a reduced regular
 * grid onto it.
 */
#include "numerics/polysrf.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include "numerics/linear.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceFit = 190027;
static constexpr int kTraceChoose = 26021;
static constexpr int kTraceMiniGrid = 20102;
// Size of the quartic basis, and the row length of the full normal-equation matrix.
static constexpr int kQuartic = 15;

// Number of coefficients of each type (index 0 unused).
static constexpr int kCount[5] = {0, 3, 6, 10, 15};
// Points a degree-selecting normal fit needs before it tries each type.
static constexpr int kNormMinPoints[5] = {0, 3, 9, 27, 81};
static const char* const kQuickName[5] = {"", "pntsGenPolySrf1Quick", "pntsGenPolySrf2Quick",
                                          "pntsGenPolySrf3Quick", "pntsGenPolySrf4Quick"};

// The quartic basis at (u, v), in coefficient order.
static void quarticBasis(double u, double v, double b[15]) {
    b[0] = u * u * u * u;
    b[1] = u * u * u * v;
    b[2] = u * u * v * v;
    b[3] = u * v * v * v;
    b[4] = v * v * v * v;
    b[5] = u * u * u;
    b[6] = u * u * v;
    b[7] = u * v * v;
    b[8] = v * v * v;
    b[9] = u * u;
    b[10] = u * v;
    b[11] = v * v;
    b[12] = u;
    b[13] = v;
    b[14] = 1.0;
}

int pntsPolySrfCalc(int n, const double* pts, double m[225], double r[15]) {
    TraceFrame frame(kTraceFit, "pntsPolySrfCalc");
    for (int k = 0; k < kQuartic * kQuartic; k++) m[k] = 0.0;
    for (int k = 0; k < kQuartic; k++) r[k] = 0.0;
    for (int i = 0; i < n; i++) {
        const double* p = pts + 3 * i;
        double b[15];
        quarticBasis(p[0], p[1], b);
        for (int row = 0; row < kQuartic; row++) {
            // Both triangles of the symmetric matrix are filled, so a trailing block can be copied
            // out directly.
            for (int col = 0; col < kQuartic; col++) m[row * kQuartic + col] += b[row] * b[col];
            r[row] += p[2] * b[row];
        }
    }
    return 0;
}

double pntsEvalPolySrf(const double uv[2], int type, const double* coef) {
    if (type < 1 || type > 4) return 0.0;
    double b[15];
    quarticBasis(uv[0], uv[1], b);
    // A type's coefficients line up with the tail of the basis: type 2 has k0 = 9, so coef[0]
    // multiplies b[9] = u² and coef[5] multiplies b[14] = 1.
    const int k0 = kQuartic - kCount[type];
    double h = 0.0;
    for (int k = 0; k < kCount[type]; k++) h += coef[k] * b[k0 + k];
    return h;
}

// (-hu, -hv, 1) normalised.
static int unitNormal(double hu, double hv, double normal[3]) {
    // (-hu, -hv, 1) is the negated gradient of h(u, v) - w, so the normal points toward increasing
    // height and its third component is positive.
    normal[0] = -hu;
    normal[1] = -hv;
    normal[2] = 1.0;
    return mathVecNormalize3(normal);
}

int pntsCalcPolySrfNorm3(const double uv[2], const double* c, double normal[3]) {
    const double u = uv[0];
    const double v = uv[1];
    // Partial derivatives in the type 3 order: c[4], c[5] and c[6] are the u², uv and v² terms,
    // c[7] and c[8] the linear ones, and the constant c[9] drops out.
    const double hu =
        3.0 * c[0] * u * u + 2.0 * c[1] * u * v + c[2] * v * v + 2.0 * c[4] * u + c[5] * v + c[7];
    const double hv =
        c[1] * u * u + 2.0 * c[2] * u * v + 3.0 * c[3] * v * v + c[5] * u + 2.0 * c[6] * v + c[8];
    return unitNormal(hu, hv, normal);
}

int pntsCalcPolySrfNorm4(const double uv[2], const double* c, double normal[3]) {
    const double u = uv[0];
    const double v = uv[1];
    const double hu = 4.0 * c[0] * u * u * u + 3.0 * c[1] * u * u * v + 2.0 * c[2] * u * v * v +
                      c[3] * v * v * v + 3.0 * c[5] * u * u + 2.0 * c[6] * u * v + c[7] * v * v +
                      2.0 * c[9] * u + c[10] * v + c[12];
    const double hv = c[1] * u * u * u + 2.0 * c[2] * u * u * v + 3.0 * c[3] * u * v * v +
                      4.0 * c[4] * v * v * v + c[6] * u * u + 2.0 * c[7] * u * v +
                      3.0 * c[8] * v * v + c[10] * u + 2.0 * c[11] * v + c[13];
    return unitNormal(hu, hv, normal);
}

// The unit normal of a surface of type 1 to 4 at uv.
static int surfaceNormal(const double uv[2], int type, const double* c, double normal[3]) {
    const double u = uv[0];
    const double v = uv[1];
    switch (type) {
        case 1:
            // A linear surface c[0] u + c[1] v + c[2] has the constant gradient (c[0], c[1]).
            return unitNormal(c[0], c[1], normal);
        case 2:
            return unitNormal(2.0 * c[0] * u + c[1] * v + c[3], c[1] * u + 2.0 * c[2] * v + c[4],
                              normal);
        case 3:
            return pntsCalcPolySrfNorm3(uv, c, normal);
        default:
            return pntsCalcPolySrfNorm4(uv, c, normal);
    }
}

// Normal equations of the basis made of the last k quartic monomials, accumulated over the
// points, and the solve of the k x k system (row by row).
static int solveSystem(int k, double* a, double* b, double* x) {
    // Picks the fixed-size solver for k; any k other than 3, 6 or 10 goes to the 15 x 15 one.
    switch (k) {
        case 3:
            return mathSolveEq3(a, b, x);
        case 6:
            return mathSolveEq6(a, b, x);
        case 10:
            return mathSolveEq10(a, b, x);
        default:
            return mathSolveEq15(a, b, x);
    }
}

static int plainFit(int n, const double* pts, int type, double* coef, const char* name) {
    TraceFrame frame(kTraceFit, name);
    const int k = kCount[type];
    const int k0 = kQuartic - k;
    // Only the k x k block is accumulated here; it equals the trailing block pntsPolySrfCalc would
    // build for the same points.
    std::vector<double> a(static_cast<size_t>(k) * k, 0.0);
    std::vector<double> b(static_cast<size_t>(k), 0.0);
    for (int i = 0; i < n; i++) {
        const double* p = pts + 3 * i;
        double basis[15];
        quarticBasis(p[0], p[1], basis);
        for (int row = 0; row < k; row++) {
            for (int col = 0; col < k; col++) a[row * k + col] += basis[k0 + row] * basis[k0 + col];
            b[row] += p[2] * basis[k0 + row];
        }
    }
    const int status = solveSystem(k, a.data(), b.data(), coef);
    if (status != 0) traceError(kTraceFit, status);
    return status;
}

int pntsGenPolySrf1(int n, const double* pts, double coef[3]) {
    return plainFit(n, pts, 1, coef, "pntsGenPolySrf1");
}

int pntsGenPolySrf2(int n, const double* pts, double coef[6]) {
    return plainFit(n, pts, 2, coef, "pntsGenPolySrf2");
}

// Solves the trailing block of the quartic normal equations m, r for the fit of the given type;
// coef receives its coefficients only on success.
static int solveQuick(int type, const double m[225], const double r[15], double* coef) {
    TraceFrame frame(kTraceFit, kQuickName[type]);
    const int k = kCount[type];
    const int k0 = kQuartic - k;
    double a[225];
    double b[15];
    double x[15];
    for (int row = 0; row < k; row++) {
        // Copies the trailing block: for type 1, k0 = 12, so the 3 x 3 system uses rows and
        // columns 12 to 14 of m (the u, v and 1 terms).
        for (int col = 0; col < k; col++) a[row * k + col] = m[(k0 + row) * kQuartic + k0 + col];
        b[row] = r[k0 + row];
    }
    const int status = solveSystem(k, a, b, x);
    if (status != 0) {
        traceError(kTraceFit, status);
        return status;
    }
    for (int c = 0; c < k; c++) coef[c] = x[c];
    return 0;
}

// Mean absolute height residual of the n local points against the surface.
static double heightError(int n, const double* pts, int type, const double* coef) {
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        const double* p = pts + 3 * i;
        sum += std::fabs(p[2] - pntsEvalPolySrf(p, type, coef));
    }
    return sum / n;
}

static void clearCoefficients(double coef[15]) {
    for (int k = 0; k < kQuartic; k++) coef[k] = 0.0;
}

int pntsGenPolySrfSimple(int n, const double* pts, int* type, double coef[15], double* error) {
    TraceFrame frame(kTraceChoose, "pntsGenPolySrfSimple");
    *type = 0;
    clearCoefficients(coef);
    *error = 0.0;
    double m[225];
    double r[15];
    int status = pntsPolySrfCalc(n, pts, m, r);
    double c1[15] = {};
    if (status == 0) status = solveQuick(1, m, r, c1);
    if (status != 0) {
        traceError(kTraceChoose, status);
        return status;
    }
    const double e1 = heightError(n, pts, 1, c1);
    if (n < 8) {
        *type = 1;
        for (int k = 0; k < 3; k++) coef[k] = c1[k];
        *error = e1;
        return 0;
    }
    double c2[15] = {};
    status = solveQuick(2, m, r, c2);
    if (status != 0) {
        traceError(kTraceChoose, status);
        return status;
    }
    const double e2 = heightError(n, pts, 2, c2);
    // A tie goes to the quadratic; only a strictly smaller linear residual keeps type 1.
    if (e2 <= e1) {
        *type = 2;
        for (int k = 0; k < 6; k++) coef[k] = c2[k];
        *error = e2;
    } else {
        *type = 1;
        for (int k = 0; k < 3; k++) coef[k] = c1[k];
        *error = e1;
    }
    return 0;
}

// Mean chord distance between the point normals and the surface normals at the points, each
// surface normal turned to its point normal's side.
static double normalError(int n, const double* pts, const double* normals, int type,
                          const double* coef) {
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        const double* nrm = normals + 3 * i;
        double s[3];
        surfaceNormal(pts + 3 * i, type, coef, s);
        // Point normals may face either way. Flipping the surface normal onto the point normal's
        // side gives, for unit vectors, a chord of 0 for parallel normals and at most √2 at a
        // right angle.
        if (mathVecDot(3, s, nrm) < 0.0) {
            for (int k = 0; k < 3; k++) s[k] = -s[k];
        }
        sum += mathDistPntPnt(nrm, s);
    }
    return sum / n;
}

int pntsGenPolySrfNorm(int n, const double* pts, const double* normals, int* type, double coef[15],
                       double* error) {
    TraceFrame frame(kTraceChoose, "pntsGenPolySrfNorm");
    *type = 0;
    clearCoefficients(coef);
    *error = 0.0;
    double m[225];
    double r[15];
    const int status = pntsPolySrfCalc(n, pts, m, r);
    if (status != 0) {
        traceError(kTraceChoose, status);
        return status;
    }
    double fits[5][15] = {};
    // 1e100 marks degrees that were not fitted; best stays 0 until the first degree succeeds.
    double errors[5] = {1e100, 1e100, 1e100, 1e100, 1e100};
    int best = 0;
    for (int t = 1; t <= 4; t++) {
        // Degrees are tried in ascending order, and the first one lacking points or failing its
        // solve ends the search, so no higher degree is tried after it.
        if (n < kNormMinPoints[t]) break;
        if (solveQuick(t, m, r, fits[t]) != 0) break;
        errors[t] = normalError(n, pts, normals, t, fits[t]);
        // The strict comparison keeps the lower degree when errors are equal.
        if (best == 0 || errors[t] < errors[best]) best = t;
    }
    if (best == 0) {
        traceError(kTraceChoose, 1);
        return 1;
    }
    *type = best;
    for (int k = 0; k < kCount[best]; k++) coef[k] = fits[best][k];
    *error = errors[best];
    return 0;
}

// Grid points along one direction for the span and pitch: max(5, ⌊span / pitch⌋ + 1). A quotient
// that is not a number or lies outside the int range (a degenerate rectangle, maxnum <= 0)
// counts as below 5.
static int gridCount(double span, double pitch) {
    const double q = span / pitch;
    // Catches NaN (such as 0 / 0 when span and pitch are both 0) and infinite or oversized
    // quotients before the int cast.
    if (!(std::fabs(q) < static_cast<double>(INT_MAX) - 1.0)) return 5;
    const int c = static_cast<int>(q) + 1;
    return c > 5 ? c : 5;
}

int pntsMiniGridPnt(int n, const double* points, const double origin[3], const double a0[3],
                    const double a1[3], const double a2[3], const double urange[2],
                    const double vrange[2], int maxnum, int* count, double* out, double* error) {
    TraceFrame frame(kTraceMiniGrid, "pntsMiniGridPnt");
    *count = 0;
    *error = 0.0;
    traceInt("nump=", n);
    // Local (u, v, h) coordinates of each point, found by projecting its offset from origin onto
    // the three axes.
    std::vector<double> local(3 * static_cast<size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; i++) {
        const double* p = points + 3 * i;
        const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        local[3 * i] = mathVecDot(3, d, a0);
        local[3 * i + 1] = mathVecDot(3, d, a1);
        local[3 * i + 2] = mathVecDot(3, d, a2);
    }
    double coef[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // With fewer than 16 points coef stays zero, so the grid lies on the plane h = 0 and error is
    // the mean absolute local height.
    if (n >= 16) {
        const int status = pntsGenPolySrf2(n, local.data(), coef);
        if (status != 0) {
            traceError(kTraceMiniGrid, status);
            return status;
        }
    }
    if (n > 0) *error = heightError(n, local.data(), 2, coef);
    traceReal("errval=", *error);

    const double du = urange[1] - urange[0];
    const double dv = vrange[1] - vrange[0];
    // The side of a square cell that would split the rectangle into about maxnum cells. For
    // example, du = 10, dv = 4 and maxnum = 40 give a pitch of 1, so nu = 11 and nv = 5.
    const double pitch = std::sqrt(du * dv / maxnum);
    int nu = gridCount(du, pitch);
    int nv = gridCount(dv, pitch);
    const long long limit = static_cast<long long>(nu) + nv;
    // Continuing the example: 55, 50, 45 and 40 points are each at least 40, so nu falls to 7
    // while nv stays at its floor of 5, and 35 < 40 ends the loop. The nu + nv steps bound the
    // loop when both counts reach 5 while 25 is still at least maxnum.
    for (long long step = 0; step < limit; step++) {
        if (static_cast<long long>(nu) * nv < maxnum) break;
        if (nu > 5) nu--;
        if (nv > 5) nv--;
    }
    // nu and nv are at least 5, so each division is by at least 4; the example gives upitch 10 / 6
    // and vpitch 1.
    const double upitch = du / (nu - 1);
    const double vpitch = dv / (nv - 1);
    traceInt("unum=", nu);
    traceInt("vnum=", nv);
    traceReal("upitch=", upitch);
    traceReal("vpitch=", vpitch);
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            const double uv[2] = {urange[0] + j * upitch, vrange[0] + i * vpitch};
            const double h = pntsEvalPolySrf(uv, 2, coef);
            // Row i (fixed v) holds nu consecutive points, so point (i, j) sits at index i nu + j.
            double* q = out + 3 * (static_cast<size_t>(i) * nu + j);
            for (int k = 0; k < 3; k++)
                q[k] = origin[k] + uv[0] * a0[k] + uv[1] * a1[k] + h * a2[k];
        }
    }
    *count = nu * nv;
    traceInt("pntnum=", *count);
    return 0;
}
