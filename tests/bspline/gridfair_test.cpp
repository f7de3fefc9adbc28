/*
 * Tests the grid fairing numerics on small height grids stored row by row (node i, j at j·nu + i,
 * with coordinates and normals in separate arrays). mathGridSecondDiff and mathGridFairMat give a
 * bending value per node along u and along v. mathGridFairEnergy sums squared second differences
 * of those fields. srfitSmoothGridPnt, srfitCalcTargetBend, srfitLsqGridSurf and srfitFairGridIter
 * are judged by exact shapes: planes, cylinders, a bump and constant offsets. energyOf chains the
 * two field routines into the energy routine, which lets later tests confirm that the fields
 * returned by a smoothing call belong to its output points.
 */
#include "bspline/gridfair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Size = std::size_t;

Size at(int nu, int i, int j) {
    // For example nu = 9 puts node (4, 4) at 40.
    return static_cast<Size>(j * nu + i);
}

// A nu x nv grid with z = h(x, y) over x = i, y = j and normals (0, 0, 1).
struct Grid {
    int nu, nv;
    std::vector<double> p, n;
};

template <class H>
Grid heightGrid(int nu, int nv, H h) {
    // Normals start at zero and only their z component is set to 1 below.
    Grid g{nu, nv, std::vector<double>(3 * Size(nu * nv)), std::vector<double>(3 * Size(nu * nv))};
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const Size m = at(nu, i, j);
            g.p[3 * m] = i;
            g.p[3 * m + 1] = j;
            g.p[3 * m + 2] = h(i, j);
            g.n[3 * m + 2] = 1.0;
        }
    }
    return g;
}

double energyOf(const Grid& g) {
    std::vector<double> cu(g.p.size() / 3), cv(g.p.size() / 3);
    mathGridSecondDiff(g.nu, g.nv, g.p.data(), g.n.data(), cu.data());
    mathGridFairMat(g.nu, g.nv, g.p.data(), g.n.data(), cv.data());
    double e = -1.0;
    mathGridFairEnergy(g.nu, g.nv, cu.data(), cv.data(), &e);
    return e;
}

TEST(GridBending, PlanarGridHasZeroFieldsAndEnergy) {
    for (int nu : {7, 3}) {
        // Also runs with only 3 nodes in u.
        const Grid g = heightGrid(nu, 7, [](int i, int j) { return 0.3 * i - 0.2 * j + 1.0; });
        // Normals of a tilted plane still along z would bend; use the plane's own normal.
        Grid t = g;
        // The plane z = 0.3x − 0.2y + 1 has normal (−0.3, 0.2, 1) / √1.13.
        const double len = std::sqrt(0.09 + 0.04 + 1.0);
        for (Size m = 0; m < t.n.size() / 3; m++) {
            t.n[3 * m] = -0.3 / len;
            t.n[3 * m + 1] = 0.2 / len;
            t.n[3 * m + 2] = 1.0 / len;
        }
        // Prefilled with 9 so that each entry is shown to be written.
        std::vector<double> cu(t.p.size() / 3, 9.0), cv(t.p.size() / 3, 9.0);
        EXPECT_EQ(mathGridSecondDiff(t.nu, t.nv, t.p.data(), t.n.data(), cu.data()), 0);
        EXPECT_EQ(mathGridFairMat(t.nu, t.nv, t.p.data(), t.n.data(), cv.data()), 0);
        for (Size m = 0; m < cu.size(); m++) {
            EXPECT_NEAR(cu[m], 0.0, 1e-12) << nu;
            EXPECT_NEAR(cv[m], 0.0, 1e-12) << nu;
        }
        EXPECT_NEAR(energyOf(t), 0.0, 1e-20) << nu;
    }
}

TEST(GridBending, CircleBendsByTwiceTheHalfAngleSine) {
    // Cylinder of radius 3 about the x axis: rows along x are straight, columns are circle arcs
    // with angle step phi; normals point outward.
    const int nu = 6, nv = 8;
    // The expected v value −2 sin(φ/2) does not involve the radius r; with φ = 0.2 it is about
    // −0.1997.
    const double r = 3.0, phi = 0.2;
    Grid g{nu, nv, std::vector<double>(3 * nu * nv), std::vector<double>(3 * nu * nv)};
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const Size m = at(nu, i, j);
            const double a = j * phi;
            g.p[3 * m] = 0.7 * i;
            g.p[3 * m + 1] = r * std::sin(a);
            g.p[3 * m + 2] = r * std::cos(a);
            g.n[3 * m + 1] = std::sin(a);
            g.n[3 * m + 2] = std::cos(a);
        }
    }
    std::vector<double> cu(nu * nv), cv(nu * nv);
    mathGridSecondDiff(nu, nv, g.p.data(), g.n.data(), cu.data());
    mathGridFairMat(nu, nv, g.p.data(), g.n.data(), cv.data());
    for (Size m = 0; m < cu.size(); m++) {
        EXPECT_NEAR(cu[m], 0.0, 1e-12);
        EXPECT_NEAR(cv[m], -2.0 * std::sin(phi / 2.0), 1e-12);
    }
    double e = -1.0;
    mathGridFairEnergy(nu, nv, cu.data(), cv.data(), &e);
    // A constant cv field has zero second differences, so the energy is zero although the surface
    // bends.
    EXPECT_NEAR(e, 0.0, 1e-16);
}

TEST(GridBending, EnergyCountsSecondDifferencesOverTheInnerRange) {
    const int nu = 7, nv = 7;
    std::vector<double> cu(49, 0.0), cv(49, 0.0);
    cu[at(nu, 3, 3)] = 1.0;  // (2)^2 + (-1)^2 + (-1)^2 = 6
    double e = 0.0;
    mathGridFairEnergy(nu, nv, cu.data(), cv.data(), &e);
    // A unit spike at (3, 3) gives u second differences −2 at the spike and 1 at (2, 3) and (4,
    // 3), all inside the range; the expected value is 10000 times their squares, 6.
    EXPECT_DOUBLE_EQ(e, 60000.0);
    // cu enters only through u neighbours within rows 2..n-3, so a spike on row 1 adds nothing.
    std::vector<double> cu2(49, 0.0);
    cu2[at(nu, 3, 1)] = 1.0;
    mathGridFairEnergy(nu, nv, cu2.data(), cv.data(), &e);
    EXPECT_DOUBLE_EQ(e, 0.0);
    // cv uses v neighbours: a spike at (3, 1) enters the term of (3, 2) once.
    std::vector<double> cv2(49, 0.0);
    cv2[at(nu, 3, 1)] = 1.0;
    mathGridFairEnergy(nu, nv, cu2.data(), cv2.data(), &e);
    // Only the term at (3, 2) reaches back to row 1, adding 1² times 10000.
    EXPECT_DOUBLE_EQ(e, 10000.0);
    // Fewer than five nodes in a direction: no term.
    mathGridFairEnergy(4, 7, cu.data(), cv2.data(), &e);
    EXPECT_DOUBLE_EQ(e, 0.0);
}

TEST(GridSmooth, MovesABumpTowardsFlatTargetsAndLowersItsEnergy) {
    const Grid g = heightGrid(9, 9, [](int i, int j) {
        // A Gaussian bump of height 1 centred on node (4, 4); the targets below are zero bending.
        return std::exp(-((i - 4.0) * (i - 4.0) + (j - 4.0) * (j - 4.0)) / 3.0);
    });
    std::vector<double> tu(81, 0.0), tv(81, 0.0), out(3 * 81), cu(81), cv(81);
    double e = -1.0;
    ASSERT_EQ(srfitSmoothGridPnt(9, 9, g.p.data(), g.n.data(), tu.data(), tv.data(), 0.2,
                                 out.data(), cu.data(), cv.data(), &e),
              0);
    EXPECT_LT(out[3 * at(9, 4, 4) + 2], g.p[3 * at(9, 4, 4) + 2]);
    Grid moved = g;
    moved.p = out;
    // The returned energy must be that of the moved points, so the cu and cv fields written belong
    // to the output.
    EXPECT_NEAR(e, energyOf(moved), 1e-9);
    EXPECT_LT(e, energyOf(g));
    // x and y stay: the normals are vertical.
    for (Size m = 0; m < 81; m++) {
        EXPECT_EQ(out[3 * m], g.p[3 * m]);
        EXPECT_EQ(out[3 * m + 1], g.p[3 * m + 1]);
    }
}

TEST(GridTarget, BoxFilterKeepsAConstantField) {
    // Cylinder columns have a constant v-bending; the filtered target keeps it.
    const int nu = 5, nv = 6;
    Grid g{nu, nv, std::vector<double>(3 * nu * nv), std::vector<double>(3 * nu * nv)};
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const Size m = at(nu, i, j);
            g.p[3 * m] = i;
            // Radius 2 and angle step 0.3, so the expected v value is −2 sin(0.15), about −0.2989,
            // at every node.
            g.p[3 * m + 1] = 2.0 * std::sin(0.3 * j);
            g.p[3 * m + 2] = 2.0 * std::cos(0.3 * j);
            g.n[3 * m + 1] = std::sin(0.3 * j);
            g.n[3 * m + 2] = std::cos(0.3 * j);
        }
    }
    std::vector<double> tu(nu * nv), tv(nu * nv);
    ASSERT_EQ(srfitCalcTargetBend(nu, nv, g.p.data(), g.n.data(), 2, tu.data(), tv.data()), 0);
    for (Size m = 0; m < tv.size(); m++) {
        EXPECT_NEAR(tu[m], 0.0, 1e-12);
        EXPECT_NEAR(tv[m], -2.0 * std::sin(0.15), 1e-12);
    }
    // Only two nodes in u are refused with status 1.
    EXPECT_EQ(srfitCalcTargetBend(2, nv, g.p.data(), g.n.data(), 1, tu.data(), tv.data()), 1);
}

// Samples at the given parameters with z = grid plane z + c (the grid is z = 0 over [0,8]^2).
struct Samples {
    std::vector<double> uv, p;
};

Samples offsetSamples(double c) {
    Samples s;
    for (int j = 0; j <= 8; j++) {
        for (int i = 0; i <= 8; i++) {
            const double u = i, v = j;
            s.uv.insert(s.uv.end(), {u, v});
            s.p.insert(s.p.end(), {u, v, c});
        }
    }
    // Samples on the upper edges and beyond the rectangle fall in the border cells.
    s.uv.insert(s.uv.end(), {8.0, 8.0, 9.0, -1.0});
    // (8, 8) repeats the last lattice corner and (9, −1) lies outside the [0, 8]² rectangle.
    s.p.insert(s.p.end(), {8.0, 8.0, c, 9.0, -1.0, c});
    return s;
}

TEST(GridCorrection, ConstantOffsetGivesConstantCorrection) {
    const Grid g = heightGrid(9, 9, [](int, int) { return 0.0; });
    const Samples s = offsetSamples(0.25);
    const int n = static_cast<int>(s.uv.size() / 2);
    const double ur[2] = {0.0, 8.0};
    std::vector<double> corr(81, 7.0);
    ASSERT_EQ(srfitLsqGridSurf(9, 9, g.p.data(), n, s.uv.data(), s.p.data(), ur, ur, 0.01, 1e-6,
                               corr.data()),
              0);
    // Samples 0.25 above the plane must give a correction of −0.25 at every node, including nodes
    // near the duplicate and outside samples.
    for (double c : corr) EXPECT_NEAR(c, -0.25, 1e-3);
    // Mean residual 0.25 below 0.2 x tolerance 2: no correction.
    ASSERT_EQ(srfitLsqGridSurf(9, 9, g.p.data(), n, s.uv.data(), s.p.data(), ur, ur, 2.0, 1e-6,
                               corr.data()),
              0);
    for (double c : corr) EXPECT_EQ(c, 0.0);
}

TEST(GridFairIter, PlanarGridComesBackUnchanged) {
    const Grid g = heightGrid(7, 7, [](int, int) { return 0.0; });
    const Samples s = offsetSamples(0.0);
    const int n = static_cast<int>(s.uv.size() / 2);
    std::vector<unsigned char> m1(49, 1), m2(49, 1);
    std::vector<double> out(3 * 49), tu(49), tv(49), cu(49, 0.0), cv(49, 0.0);
    const double ur[2] = {0.0, 6.0};
    // A flat grid with samples lying on it: the output must equal the input and both fields must
    // be zero.
    ASSERT_EQ(srfitFairGridIter(7, 7, g.p.data(), g.n.data(), m2.data(), m1.data(), n, s.uv.data(),
                                s.p.data(), ur, ur, 0.1, 0.1, 0.01, out.data(), tu.data(),
                                tv.data(), cu.data(), cv.data()),
              0);
    for (Size k = 0; k < out.size(); k++) EXPECT_NEAR(out[k], g.p[k], 1e-12);
    for (Size m = 0; m < 49; m++) {
        EXPECT_NEAR(cu[m], 0.0, 1e-12);
        EXPECT_NEAR(cv[m], 0.0, 1e-12);
    }
}

TEST(GridFairIter, NoisyGridGetsFairerAndATightToleranceKeepsTheFirstStep) {
    const Grid g =
        heightGrid(11, 11, [](int i, int j) { return 0.05 * (((i * 7 + j * 3) % 5) - 2); });
    std::vector<unsigned char> m1(121, 1), m2(121, 1);
    const double ur[2] = {0.0, 10.0};
    std::vector<double> out(3 * 121), tu(121), tv(121), cu(121, 0.0), cv(121, 0.0);
    // No samples: corrections stay 0.
    ASSERT_EQ(srfitFairGridIter(11, 11, g.p.data(), g.n.data(), m2.data(), m1.data(), 0, nullptr,
                                nullptr, ur, ur, 10.0, 10.0, 0.01, out.data(), tu.data(), tv.data(),
                                cu.data(), cv.data()),
              0);
    Grid faired = g;
    faired.p = out;
    EXPECT_LT(energyOf(faired), 0.5 * energyOf(g));
    double e = 0.0;
    mathGridFairEnergy(11, 11, cu.data(), cv.data(), &e);
    // The returned fields must belong to the returned points.
    EXPECT_NEAR(e, energyOf(faired), 1e-9);

    // A tolerance of 1e-9 stops after the first accepted step, whose points are returned.
    std::vector<double> cu1(121, 0.0), cv1(121, 0.0), out1(3 * 121), sp(3 * 121), tu1(121),
        tv1(121), bu(121), bv(121);
    // With both tolerances at 1e-9 the first accepted step ends the run; it must equal one
    // srfitCalcTargetBend with width 1 followed by one srfitSmoothGridPnt with 0.2 on the input
    // grid.
    ASSERT_EQ(srfitFairGridIter(11, 11, g.p.data(), g.n.data(), m2.data(), m1.data(), 0, nullptr,
                                nullptr, ur, ur, 1e-9, 1e-9, 0.01, out1.data(), tu1.data(),
                                tv1.data(), cu1.data(), cv1.data()),
              0);
    std::vector<double> ttu(121), ttv(121);
    srfitCalcTargetBend(11, 11, g.p.data(), g.n.data(), 1, ttu.data(), ttv.data());
    double es = 0.0;
    srfitSmoothGridPnt(11, 11, g.p.data(), g.n.data(), ttu.data(), ttv.data(), 0.2, sp.data(),
                       bu.data(), bv.data(), &es);
    for (Size k = 0; k < sp.size(); k++) EXPECT_NEAR(out1[k], sp[k], 1e-12);
    for (Size m = 0; m < 121; m++) EXPECT_NEAR(tu1[m], ttu[m], 1e-12);
}

}  // namespace
