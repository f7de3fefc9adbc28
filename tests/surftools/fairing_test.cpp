// Surface fairing and quality: the fairing grid, the energy rule, the refit of the inner nodes
// and which surfaces are faired or measured.
#include "surftools/fairing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/gridfair.h"
#include "tests/surftools/fixtures.h"

using surftoolsfix::axisFrame;
using surftoolsfix::graphSurface;
using surftoolsfix::loggedValues;
using surftoolsfix::makeConSurf;

namespace {

// A bumpy graph over [0, 4] x [0, 6]: height varying in u and in v, with a twist.
double bump(double x, double y) {
    return 0.3 * std::sin(1.7 * x) * std::cos(1.1 * y) + 0.05 * x * x;
}

// The fairness energy of the nu x nv grid of s at the nodes (umin - 2du + j du, vmin - 2dv + i dv).
double gridEnergyOf(const Bsf& s, int nu, int nv, double du, double dv) {
    std::vector<double> p(3 * nu * nv), n(3 * nu * nv), cu(nu * nv), cv(nu * nv);
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            const double uv[2] = {s.brku[0] - 2 * du + j * du, s.brkv[0] - 2 * dv + i * dv};
            EXPECT_EQ(cagdEvalBsf(s, uv, &p[3 * (i * nu + j)]), 0);
            EXPECT_EQ(cagdCalcNormBsf(s, uv, &n[3 * (i * nu + j)]), 0);
        }
    }
    mathGridSecondDiff(nu, nv, p.data(), n.data(), cu.data());
    mathGridFairMat(nu, nv, p.data(), n.data(), cv.data());
    double e = 0.0;
    mathGridFairEnergy(nu, nv, cu.data(), cv.data(), &e);
    return e;
}

struct OneSurface {
    std::vector<int> flags = {0, 1};
    std::vector<FragmentClass> fclass = std::vector<FragmentClass>(2);
    std::vector<RegionProp> prop = {RegionProp{}, axisFrame(0, 0, 0)};
    std::vector<Bsf> surf = std::vector<Bsf>(2);
    explicit OneSurface(int nsu, int nsv) { surf[1] = graphSurface(nsu, nsv, 0, 4, 0, 6, bump); }
};

TEST(SurfaceQuality, FourBySixSegmentsAreMeasuredOnA37By53Grid) {
    OneSurface one(4, 6);
    double sum = -1.0;
    surftoolsfix::TraceLog log({26218});
    ASSERT_EQ(srfitCalcSurfQuality(1, one.flags.data(), one.fclass.data(), one.surf.data(),
                                   one.prop.data(), &sum),
              0);
    EXPECT_EQ(loggedValues(log.text(), "isurf="), std::vector<double>{1});
    const double expect = gridEnergyOf(one.surf[1], 37, 53, 4.0 / 32, 6.0 / 48);
    EXPECT_GT(expect, 0.0);
    EXPECT_NEAR(sum, expect, 1e-9 * expect);
    // Two segments each way still get the grid of four.
    OneSurface two(2, 2);
    ASSERT_EQ(srfitCalcSurfQuality(1, two.flags.data(), two.fclass.data(), two.surf.data(),
                                   two.prop.data(), &sum),
              0);
    const double expect2 = gridEnergyOf(two.surf[1], 37, 37, 4.0 / 32, 6.0 / 32);
    EXPECT_NEAR(sum, expect2, 1e-9 * expect2);
}

TEST(SurfaceQuality, SurfaceOfAZoneIsNeitherMeasuredNorFairedNorLogged) {
    OneSurface one(4, 4);
    one.fclass[1].zone = 2;
    Bsf before;
    cagdCopyBsf(one.surf[1], &before);
    ConSurf con = makeConSurf({{1, {{2, 3, 0}}, {}}});
    surftoolsfix::TraceLog log({26218});
    double sum = -1.0;
    ASSERT_EQ(srfitCalcSurfQuality(1, one.flags.data(), one.fclass.data(), one.surf.data(),
                                   one.prop.data(), &sum),
              0);
    EXPECT_EQ(sum, 0.0);
    MeshData mesh;
    const std::vector<int> surfmap(1, 0);
    const double tol[2] = {0.1, 0.05}, ref[2] = {0.01, 0.0038053};
    double energy[2] = {-1, -1};
    ASSERT_EQ(srfitGenFairSurface(mesh, 1, one.flags.data(), one.prop.data(), surfmap.data(),
                                  one.fclass.data(), tol, ref, con, one.surf.data(), energy),
              0);
    EXPECT_EQ(energy[0], 0.0);
    EXPECT_EQ(energy[1], 0.0);
    EXPECT_EQ(one.surf[1].cp, before.cp);
    EXPECT_TRUE(loggedValues(log.text(), "isurf=").empty());
}

TEST(SurfaceFairing, RefitOnlyWhenTheEnergyDropsByAtLeastFivePercent) {
    EXPECT_FALSE(srfitFairEnergyLowered(100.0, 96.0));
    EXPECT_TRUE(srfitFairEnergyLowered(100.0, 95.0));
    EXPECT_TRUE(srfitFairEnergyLowered(100.0, 10.0));
    EXPECT_FALSE(srfitFairEnergyLowered(0.0, 1e-12));
}

TEST(SurfaceFairing, RefitUsesOnlyTheInnerNodesOfTheGrid) {
    // A reference surface without twist (a sum of a function of u and one of v): the fit's
    // fairness term costs it nothing, so inner nodes sampled from it give it back.
    const Bsf ref = graphSurface(
        4, 6, 0, 4, 0, 6, [](double x, double y) { return 0.2 * x * x * x - x + 0.1 * y * y; });
    const int nu = 37, nv = 53;
    const double du = 4.0 / 32, dv = 6.0 / 48;
    std::vector<double> grid(3 * nu * nv);
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            const double uv[2] = {-2 * du + j * du, -2 * dv + i * dv};
            double* p = &grid[3 * (i * nu + j)];
            ASSERT_EQ(cagdEvalBsf(ref, uv, p), 0);
            // The two outer rings are spoilt: a fit that used them would miss the reference.
            if (i < 2 || j < 2 || i > nv - 3 || j > nu - 3) p[2] += 100.0;
        }
    }
    const double urange[2] = {-2 * du, 4 + 2 * du}, vrange[2] = {-2 * dv, 6 + 2 * dv};
    int made = 0;
    Bsf out;
    ASSERT_EQ(srfitCalcGridPointSurface(nu, nv, urange, vrange, grid.data(), ref, &made, &out), 0);
    ASSERT_NE(made, 0);
    EXPECT_EQ(out.ncpu, ref.ncpu);
    EXPECT_EQ(out.ncpv, ref.ncpv);
    for (double u : {0.0, 1.3, 2.0, 4.0}) {
        for (double v : {0.0, 2.5, 6.0}) {
            const double uv[2] = {u, v};
            double a[3], b[3];
            ASSERT_EQ(cagdEvalBsf(out, uv, a), 0);
            ASSERT_EQ(cagdEvalBsf(ref, uv, b), 0);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], 1e-6) << u << " " << v;
        }
    }
}

// Fairs the bumpy surface with one constraint target at local (x, y) on it; returns the energy
// sums.
struct FairRun {
    std::vector<double> energy = {-1, -1};
    bool changed = false;
};
FairRun fairWithConstraintAt(double x, double y) {
    OneSurface one(4, 4);
    Bsf before;
    cagdCopyBsf(one.surf[1], &before);
    ConSurf con = makeConSurf({{1, {{x, y, bump(x, y)}, {2.0, 3.0, bump(2.0, 3.0)}}, {}}});
    MeshData mesh;
    const std::vector<int> surfmap(1, 0);
    const double tol[2] = {0.1, 0.05}, ref[2] = {0.01, 0.0038053};
    FairRun run;
    EXPECT_EQ(
        srfitGenFairSurface(mesh, 1, one.flags.data(), one.prop.data(), surfmap.data(),
                            one.fclass.data(), tol, ref, con, one.surf.data(), run.energy.data()),
        0);
    run.changed = one.surf[1].cp != before.cp;
    return run;
}

TEST(SurfaceFairing, ConstraintPointWithinOneStepOutsideTheDomainStillAllowsFairing) {
    const double du = 4.0 / 32;
    // Inside, half a step outside below u = 0, and half a step beyond u = 4: faired.
    for (double x : {1.0, -0.5 * du, 4.0 + 0.5 * du}) {
        const FairRun run = fairWithConstraintAt(x, 1.0);
        EXPECT_GT(run.energy[0], 0.0) << "x " << x;
        // Whether the surface is refitted follows the energy rule.
        EXPECT_EQ(run.changed, srfitFairEnergyLowered(run.energy[0], run.energy[1])) << "x " << x;
    }
    // A full step or more outside: passed over.
    for (double x : {-du, -3.0 * du, 4.0 + 1.0 * du + 1e-9}) {
        const FairRun run = fairWithConstraintAt(x, 1.0);
        EXPECT_EQ(run.energy[0], 0.0) << "x " << x;
        EXPECT_EQ(run.energy[1], 0.0) << "x " << x;
        EXPECT_FALSE(run.changed);
    }
}

TEST(SurfaceFairing, GridStepBelowTheFirstReferenceValuePassesTheSurfaceOver) {
    OneSurface one(4, 4);
    ConSurf con = makeConSurf({{1, {{2.0, 3.0, bump(2.0, 3.0)}}, {}}});
    MeshData mesh;
    const std::vector<int> surfmap(1, 0);
    const double tol[2] = {0.1, 0.05};
    // Steps are 4 / 32 = 0.125 in u and 6 / 32 = 0.1875 in v.
    for (double minStep : {0.124, 0.126}) {
        const double ref[2] = {minStep, 0.0038053};
        double energy[2] = {-1, -1};
        ASSERT_EQ(srfitGenFairSurface(mesh, 1, one.flags.data(), one.prop.data(), surfmap.data(),
                                      one.fclass.data(), tol, ref, con, one.surf.data(), energy),
                  0);
        EXPECT_EQ(energy[0] > 0.0, minStep < 0.125) << minStep;
    }
}

TEST(SurfaceFairing, ConstraintLinesBeyondThePointsInUseEndTheRoutine) {
    OneSurface one(4, 4);
    ConSurf con = makeConSurf({{1, {{2.0, 3.0, 0.0}}, {}}});
    con.lineCount[0] = 2;
    MeshData mesh;
    const std::vector<int> surfmap(1, 0);
    const double tol[2] = {0.1, 0.05}, ref[2] = {0.01, 0.0038053};
    double energy[2];
    EXPECT_EQ(srfitGenFairSurface(mesh, 1, one.flags.data(), one.prop.data(), surfmap.data(),
                                  one.fclass.data(), tol, ref, con, one.surf.data(), energy),
              1);
}

TEST(SurfaceFairing, RefittedSurfaceReturnsToModelCoordinatesNearTheOriginal) {
    // The region frame is shifted and turned: local (x, y, z) is model (5 - y, x, 2 + z).
    OneSurface one(4, 4);
    RegionProp f{};
    f.origin[0] = 5;
    f.origin[2] = 2;
    f.axisX[1] = 1;
    f.axisY[0] = -1;
    f.axisZ[2] = 1;
    one.prop[1] = f;
    const double axis[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    cagdTranGlBsf(f.origin, axis, &one.surf[1]);
    Bsf before;
    cagdCopyBsf(one.surf[1], &before);
    auto model = [](double x, double y) { return std::vector<double>{5 - y, x, 2 + bump(x, y)}; };
    ConSurf con = makeConSurf({{1, {model(1.0, 1.0), model(3.0, 5.0)}, {}}});
    MeshData mesh;
    const std::vector<int> surfmap(1, 0);
    const double tol[2] = {0.1, 0.05}, ref[2] = {0.01, 0.0038053};
    double energy[2];
    ASSERT_EQ(srfitGenFairSurface(mesh, 1, one.flags.data(), one.prop.data(), surfmap.data(),
                                  one.fclass.data(), tol, ref, con, one.surf.data(), energy),
              0);
    ASSERT_TRUE(srfitFairEnergyLowered(energy[0], energy[1]));
    ASSERT_NE(one.surf[1].cp, before.cp);
    for (double u : {0.5, 2.0, 3.5}) {
        for (double v : {0.5, 3.0, 5.5}) {
            const double uv[2] = {u, v};
            double a[3], b[3];
            ASSERT_EQ(cagdEvalBsf(one.surf[1], uv, a), 0);
            ASSERT_EQ(cagdEvalBsf(before, uv, b), 0);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], 0.2) << u << " " << v;
        }
    }
}

}  // namespace
