/*
 * Computes normal, mean, Gaussian and principal curvatures from the two fundamental forms in one
 * shared helper, and the principal directions in the parameter plane. Both public routines call
 * principalCurvatures first. They then solve (M - k·F)·du + (N - k·G)·dv = 0 for each principal
 * curvature k and report the direction in two different forms.
 */
#include "numerics/curvature.h"

#include <cmath>

static constexpr double kTinyForm = 1e-30;
static constexpr double kTinySlope = 1e-6;
static constexpr double kInfiniteSlope = 1e6;

// The curvatures shared by both routines: kn, hk, k and disc.
static void principalCurvatures(const double form1[3], const double form2[3], double kn[2],
                                double hk[2], double k[2], double* disc) {
    const double e = form1[0], f = form1[1], g = form1[2];
    const double l = form2[0], m = form2[1], n = form2[2];
    kn[0] = std::fabs(e) > kTinyForm ? l / e : 0.0;
    kn[1] = std::fabs(g) > kTinyForm ? n / g : 0.0;
    const double det = e * g - f * f;
    double h = 0.0;
    double gauss = 0.0;
    if (std::fabs(det) > kTinyForm) {
        gauss = (l * n - m * m) / det;
        h = (l * g + n * e - 2.0 * f * m) * 0.5 / det;
    }
    hk[0] = h;
    hk[1] = gauss;
    const double q = h * h - gauss;
    double ka = 0.0;
    double kb = 0.0;
    // A q below -1e-30 has no real root; it arises from rounding near an umbilic and is treated
    // as one.
    if (q > kTinyForm) {
        const double s = std::sqrt(q);
        ka = h + s;
        kb = h - s;
    }
    // Example: H = 1 and K = 0.75 give q = 0.25 and s = 0.5, so ka = 1.5 and kb = 0.5, and k
    // becomes (0.5, 1.5).
    if (std::fabs(kb) <= std::fabs(ka)) {
        k[0] = kb;
        k[1] = ka;
    } else {
        k[0] = ka;
        k[1] = kb;
    }
    // When |det| > 1e-30, b equals 2·det·H, so disc equals 4·det²·(H² - K). It has the sign of q
    // but needs no division by det.
    const double b = l * g + n * e - 2.0 * f * m;
    *disc = b * b - 4.0 * (l * n - m * m) * (e * g - f * f);
}

int cagdCalcPrincipalCurv(const double form1[3], const double form2[3], double kn[2], double hk[2],
                          double k[2], PrincipalSlope dir[2], double* disc) {
    principalCurvatures(form1, form2, kn, hk, k, disc);
    for (int c = 0; c < 2; c++) {
        const double r = form2[2] - k[c] * form1[2];
        const double o = form2[1] - k[c] * form1[1];
        const double t = std::fabs(r) < kTinySlope ? kInfiniteSlope : -o / r;
        // Example: r = 0.5 and o = -2 give t = 4, which is too steep. The direction is then stored
        // with flag 1 and slope 0.5 / 2 = 0.25, that is du/dv.
        if (std::fabs(t) < 1.0) {
            dir[c].flag = 0;
            dir[c].slope = t;
        } else {
            dir[c].flag = 1;
            dir[c].slope = std::fabs(o) < kTinySlope ? kInfiniteSlope : r / (-o);
        }
    }
    return 0;
}

int cagdCalcPrincipalDir(const double form1[3], const double form2[3], double kn[2], double hk[2],
                         double k[2], double slope[2], double* disc) {
    principalCurvatures(form1, form2, kn, hk, k, disc);
    for (int c = 0; c < 2; c++) {
        const double r = form2[2] - k[c] * form1[2];
        const double o = form2[1] - k[c] * form1[1];
        // There is no switch to du/dv here, so steep directions give large dv/du slopes.
        slope[c] = std::fabs(r) < kTinySlope ? kInfiniteSlope : -o / r;
    }
    return 0;
}
