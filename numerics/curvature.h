#pragma once
// Principal curvatures of a surface point from its first fundamental form (E, F, G) and second
// fundamental form (L, M, N). The signs of the curvatures follow the normal used for the second
// form. Outputs: kn = (L / E, N / G), the normal curvatures along u and v (0 where |E| or |G| is
// at most 1e-30); hk = (H, K), mean and Gaussian curvature (both 0 where |EG - F²| <= 1e-30);
// k = the principal curvatures H ∓ √(H² - K), k[0] the one of smaller magnitude (H - √ first on
// equal magnitudes), both 0 where |H² - K| <= 1e-30 (an umbilic) and also where H² - K is
// negative (rounding near an umbilic); disc = (LG + NE - 2FM)² - 4(LN - M²)(EG - F²).
// Neither routine opens a trace frame.

// One principal direction in the parameter plane: (1, slope) with flag 0 (slope = dv/du), or
// (slope, 1) with flag 1 (slope = du/dv). 1e6 stands for an infinite slope.
struct PrincipalSlope {
    int flag;
    double slope;
};

// Curvatures as above; dir[c] is the direction of k[c], its slope of magnitude at most 1 unless
// the fallback 1e6 is used. Returns 0.
int cagdCalcPrincipalCurv(const double form1[3], const double form2[3], double kn[2], double hk[2],
                          double k[2], PrincipalSlope dir[2], double* disc);

// Curvatures as above; slope[c] is dv/du of the direction of k[c] (1e6 when N - k·G is below
// 1e-6 in magnitude). Returns 0.
int cagdCalcPrincipalDir(const double form1[3], const double form2[3], double kn[2], double hk[2],
                         double k[2], double slope[2], double* disc);
