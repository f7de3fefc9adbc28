#include "bspline/project.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "bspline/eval.h"
#include "numerics/linear.h"
#include "numerics/vector.h"
#include "tests/bspline/fixtures.h"
#include "tests/bspline/reference.h"

using bsplinetest::expectPoint;
using bsplinetest::flatPatch;
using bsplinetest::makeCurve;
using bsplinetest::quarterCylinder;

namespace {

// The straight cubic C(t) = (t, 0, 0) over [0, length].
Bcv straightCubic(double length) {
    return makeCurve(3, {0, 0, 0, 0, length, length, length, length},
                     {0, 0, 0, length / 3, 0, 0, 2 * length / 3, 0, 0, length, 0, 0});
}

}  // namespace

TEST(ProjectSurface, FlatPatchFootBelowTarget) {
    const Bsf s = flatPatch();
    const double target[3] = {0.3, 0.7, 2.0};
    double uv[2] = {-1, -1};
    ASSERT_EQ(cagdProjPntBsf2(s, target, uv), 0);
    EXPECT_NEAR(uv[0], 0.3, 1e-10);
    EXPECT_NEAR(uv[1], 0.7, 1e-10);
    double foot[3];
    ASSERT_EQ(cagdProjPntBsf(s, target, uv, foot), 0);
    expectPoint(foot, 0.3, 0.7, 0.0, 1e-10);
}

TEST(ProjectSurface, NewtonLeavesTheRangeWithoutClamping) {
    const Bsf s = flatPatch();
    const double target[3] = {1.5, 0.5, 1.0};
    double uv[2] = {0.9, 0.5};
    double foot[3];
    ASSERT_EQ(cagdProjPntBsf(s, target, uv, foot), 0);
    EXPECT_NEAR(uv[0], 1.5, 1e-12);
    EXPECT_NEAR(uv[1], 0.5, 1e-12);
    expectPoint(foot, 1.5, 0.5, 0.0, 1e-12);
}

TEST(ProjectSurface, StartStaysNearTheRange) {
    const Bsf s = flatPatch();
    const double targets[][3] = {{5, 5, 1}, {-3, 0.5, 0}, {0.5, -7, 2}, {-2, -2, -2}, {9, -4, 0}};
    for (const auto& target : targets) {
        double uv[2], foot[3];
        ASSERT_EQ(cagdProjPntBsfInit(s, target, uv, foot), 0);
        for (double x : uv) {
            EXPECT_GE(x, -1e-5);
            EXPECT_LE(x, 1.0 + 1e-5);
        }
        double at[3];
        cagdEvalBsf(s, uv, at);
        expectPoint(foot, at[0], at[1], at[2], 0.0);
    }
}

TEST(ProjectSurface, CylinderPatchKnownFeet) {
    // The Newton steps stop when the foot meets the tangent-plane prediction within 1e-10, which
    // on a curved patch leaves the parameter off by up to about the square root of that; the
    // distance to the foot is then optimal to second order.
    const double r = 2.0, h = 3.0;
    const Bsf s = quarterCylinder(r, h);
    for (double angle : {5.0, 30.0, 45.0, 71.0, 88.0}) {
        for (double rho : {0.5, 1.9, 2.0, 3.5, 10.0}) {
            const double a = angle * std::numbers::pi / 180.0;
            const double z = 0.4 + angle / 60.0;
            const double target[3] = {rho * std::cos(a), rho * std::sin(a), z};
            double uv[2];
            ASSERT_EQ(cagdProjPntBsf2(s, target, uv), 0);
            double foot[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, foot), 0);
            EXPECT_NEAR(std::hypot(foot[0], foot[1]), r, 1e-12);
            expectPoint(foot, r * std::cos(a), r * std::sin(a), z, 1e-4);
            const double dist = std::hypot(foot[0] - target[0], foot[1] - target[1], foot[2] - z);
            EXPECT_NEAR(dist, std::fabs(rho - r), 1e-8) << angle << " " << rho;
        }
    }
    // A target on the patch is found to full precision.
    const double on[3] = {r * std::cos(0.3), r * std::sin(0.3), 2.5};
    double uv[2], foot[3];
    ASSERT_EQ(cagdProjPntBsf2(s, on, uv), 0);
    cagdEvalBsf(s, uv, foot);
    expectPoint(foot, on[0], on[1], on[2], 1e-12);
}

TEST(ProjectSurface, SearchTakesOverFromAFarStart) {
    // A start far outside the range makes the first Newton step longer than the range.
    const double r = 2.0;
    const Bsf s = quarterCylinder(r, 3.0);
    const double target[3] = {r * std::cos(0.6), r * std::sin(0.6), 1.0};
    double uv[2] = {40.0, -30.0};
    double foot[3];
    ASSERT_EQ(cagdProjPntBsf(s, target, uv, foot), 0);
    double at[3];
    cagdEvalBsf(s, uv, at);
    expectPoint(foot, at[0], at[1], at[2], 0.0);  // the foot is the surface point at uv
}

TEST(ProjectSurface, BadRecordsReportTheEvaluatorStatus) {
    Bsf s = flatPatch();
    s.nwgtu = 2;
    s.nwgtv = 2;  // weights announced, none stored
    const double target[3] = {0.5, 0.5, 1};
    double uv[2] = {0.5, 0.5}, foot[3];
    EXPECT_EQ(cagdProjPntBsfInit(s, target, uv, foot), 2);
    EXPECT_EQ(cagdProjPntBsf(s, target, uv, foot), 2);
    EXPECT_EQ(cagdProjPntBsf2(s, target, uv), 2);
    const Bsf empty;
    EXPECT_EQ(cagdProjPntBsf2(empty, target, uv), 1);

    Bcv c = straightCubic(10.0);
    c.m = 70;
    double t = 3.0;
    EXPECT_EQ(cagdProjPntBcvInit(c, target, &t, foot), 1);
    EXPECT_EQ(cagdProjPntBcv(c, target, &t, foot), 1);
    EXPECT_EQ(cagdProjPntBcvInit(Bcv{}, target, &t, foot), 1);
}

TEST(ProjectCurve, StraightCubicPerpendicularFoot) {
    const Bcv c = straightCubic(10.0);
    const double target[3] = {4, 1, 0};
    double t = 3.0, foot[3];
    ASSERT_EQ(cagdProjPntBcv(c, target, &t, foot), 0);
    EXPECT_NEAR(t, 4.0, 1e-12);
    expectPoint(foot, 4, 0, 0, 1e-12);
}

TEST(ProjectCurve, DegenerateCurveKeepsTheParameter) {
    const Bcv c = makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3});
    const double target[3] = {0, 0, 0};
    double t = 0.3, foot[3];
    EXPECT_EQ(cagdProjPntBcv(c, target, &t, foot), 1);
    EXPECT_EQ(t, 0.3);
    expectPoint(foot, 1, 2, 3, 1e-15);
}

TEST(ProjectCurve, StartSampleCountsFollowTheRange) {
    // The start is the sample just below a target placed 0.3 sample steps past sample 7.
    struct Case {
        double length;
        int samples;
    };
    const Case cases[] = {{100.0, 32}, {400.0, 81}, {5000.0, 256}, {1.0, 32}};
    for (const Case& k : cases) {
        const Bcv c = straightCubic(k.length);
        const double step = k.length / (k.samples - 1);
        const double target[3] = {7.3 * step, 2.0, 0.0};
        double t = -1, foot[3];
        ASSERT_EQ(cagdProjPntBcvInit(c, target, &t, foot), 0);
        EXPECT_NEAR(t, 7 * step, 1e-9 * k.length) << "length " << k.length;
        expectPoint(foot, t, 0, 0, 1e-9 * k.length);
    }
    // No sample nearer than "no candidate" (1e100): the start falls back to 0.5.
    const Bcv c = straightCubic(10.0);
    for (double x : {2e100, 1e200}) {
        const double target[3] = {x, 0.0, 0.0};
        double t = -1, foot[3];
        ASSERT_EQ(cagdProjPntBcvInit(c, target, &t, foot), 0);
        EXPECT_EQ(t, 0.5);
        expectPoint(foot, 0.5, 0, 0, 1e-12);
    }
}

TEST(ProjectCurve, CircleFeetAndUnconvergedFootOnTheCurve) {
    // Quarter circle of radius 1 about the origin, rational quadratic over [0, 1].
    const double w = std::sqrt(0.5);
    const Bcv c = bsplinetest::makeRationalCurve(2, {0, 0, 0, 1, 1, 1}, {1, 0, 0, 1, 1, 0, 0, 1, 0},
                                                 {1, w, 1});
    // Targets near the arc project radially (the tangent steps contract quickly).
    for (double angle : {10.0, 40.0, 80.0}) {
        for (double rho : {0.9, 1.2}) {
            const double a = angle * std::numbers::pi / 180.0;
            const double target[3] = {rho * std::cos(a), rho * std::sin(a), 0.5};
            double t = 0, foot[3];
            ASSERT_EQ(cagdProjPntBcvInit(c, target, &t, foot), 0);
            ASSERT_EQ(cagdProjPntBcv(c, target, &t, foot), 0);
            expectPoint(foot, std::cos(a), std::sin(a), 0, 1e-9);
        }
    }
    // Beyond twice the radius from the centre the tangent steps overshoot more each time and do
    // not converge; whatever they reach, the foot is the curve point at the returned parameter.
    for (double start : {0.1, 0.5, 0.9}) {
        const double target[3] = {3.0, 2.5, 0.0};
        double t = start, foot[3];
        cagdProjPntBcv(c, target, &t, foot);
        double at[3];
        ASSERT_EQ(cagdEvalBcv(c, t, at), 0);
        expectPoint(foot, at[0], at[1], at[2], 0.0);
    }
}

namespace {

// The surface start computed directly, every candidate by the single evaluator: the closest of
// the 5 x 5 grid of the range, then six 3 x 3 refinements with steps of 1/8 .. 1/256 of the
// range within 1e-5 of it. The cached start must give the same bits.
int directStart(const Bsf& s, const double target[3], double uv[2], double foot[3]) {
    const double probe[2] = {0.0, 0.0};
    int status = cagdEvalBsf(s, probe, foot);
    if (status != 0) return status;
    const double umin = s.brku.front(), umax = s.brku.back();
    const double vmin = s.brkv.front(), vmax = s.brkv.back();
    double best = 1e100, bu = umin, bv = vmin, p[3];
    for (int i = 0; i <= 4; i++) {
        for (int j = 0; j <= 4; j++) {
            const double at[2] = {umin + i * (umax - umin) / 4, vmin + j * (vmax - vmin) / 4};
            cagdEvalBsf(s, at, p);
            const double d = bsplinefix::distance(p, target);
            if (d < best) {
                best = d;
                bu = at[0];
                bv = at[1];
            }
        }
    }
    double du = (umax - umin) / 8, dv = (vmax - vmin) / 8;
    for (int pass = 0; pass < 6; pass++) {
        const double cu = bu, cv = bv;
        for (int a = -1; a <= 1; a++) {
            for (int b = -1; b <= 1; b++) {
                const double at[2] = {cu + a * du, cv + b * dv};
                if (at[0] < umin - 1e-5 || at[0] > umax + 1e-5 || at[1] < vmin - 1e-5 ||
                    at[1] > vmax + 1e-5)
                    continue;
                status = cagdEvalBsf(s, at, p);
                if (status != 0) return status;
                const double d = bsplinefix::distance(p, target);
                if (d < best) {
                    best = d;
                    bu = at[0];
                    bv = at[1];
                }
            }
        }
        du /= 2;
        dv /= 2;
    }
    uv[0] = bu;
    uv[1] = bv;
    return cagdEvalBsf(s, uv, foot);
}

// A random bicubic over [a, a + 2] x [-1, 3] with a few spans each way.
Bsf randomBicubic(std::mt19937* rng, double a) {
    int ncpu = 0, ncpv = 0;
    const std::vector<double> ku = bsplinefix::randomKnots(rng, 3, 4, a, a + 2, &ncpu);
    const std::vector<double> kv = bsplinefix::randomKnots(rng, 3, 3, -1, 3, &ncpv);
    return bsplinetest::makeSurface(3, 3, ku, kv, ncpu, ncpv,
                                    bsplinefix::randomPoints(rng, ncpu * ncpv, 3.0));
}

// Projects the targets onto s with the kernel's start and with the direct one and expects the
// same bits in uv and foot.
void expectStartsEqual(const Bsf& s, const std::vector<double>& targets, const char* what) {
    SCOPED_TRACE(what);
    for (size_t k = 0; k < targets.size() / 3; k++) {
        const double* t = &targets[3 * k];
        double uv[2] = {-9, -9}, foot[3] = {-9, -9, -9};
        double ruv[2] = {-9, -9}, rfoot[3] = {-9, -9, -9};
        ASSERT_EQ(cagdProjPntBsfInit(s, t, uv, foot), 0);
        ASSERT_EQ(directStart(s, t, ruv, rfoot), 0);
        for (int c = 0; c < 2; c++) ASSERT_EQ(uv[c], ruv[c]) << "target " << k;
        for (int c = 0; c < 3; c++) ASSERT_EQ(foot[c], rfoot[c]) << "target " << k;
    }
}

}  // namespace

// The start reuses the target-independent grid across calls on one surface; it must follow the
// surface's content exactly: many targets per surface, surfaces alternating point by point,
// surfaces changed in place (control point, knot, weight) and copies at other addresses.
TEST(ProjectSurface, StartFollowsTheSurfaceContentAcrossCalls) {
    std::mt19937 rng(11);
    const std::vector<double> targets = bsplinefix::randomPoints(&rng, 60, 4.0);
    Bsf a = randomBicubic(&rng, 0.0);
    Bsf b = randomBicubic(&rng, 0.5);
    Bsf twin = a;  // a's counts and knots, other control points
    twin.cp = bsplinefix::randomPoints(&rng, a.ncpu * a.ncpv, 3.0);
    Bsf cyl = quarterCylinder(2.0, 3.0);
    Bsf flat = flatPatch();

    expectStartsEqual(a, targets, "many targets on one surface");
    expectStartsEqual(cyl, targets, "rational surface");
    expectStartsEqual(flat, targets, "flat patch");
    for (size_t k = 0; k < targets.size() / 3; k++) {
        const std::vector<double> one(targets.begin() + 3 * k, targets.begin() + 3 * k + 3);
        expectStartsEqual(k % 2 == 0 ? a : b, one, "two surfaces alternating");
        expectStartsEqual(k % 3 == 0 ? cyl : a, one, "rational and polynomial alternating");
        expectStartsEqual(k % 2 == 0 ? twin : a, one, "surfaces differing in points alternating");
    }
    // Several surfaces in turn, fewer and more than the starts kept at once, and a changed
    // surface coming back after others were used.
    Bsf c = randomBicubic(&rng, 1.0);
    Bsf d = randomBicubic(&rng, -0.5);
    const Bsf* three[] = {&a, &b, &c};
    const Bsf* six[] = {&a, &b, &c, &d, &twin, &flat};
    for (size_t k = 0; k < targets.size() / 3; k++) {
        const std::vector<double> one(targets.begin() + 3 * k, targets.begin() + 3 * k + 3);
        expectStartsEqual(*three[k % 3], one, "three surfaces in turn");
        expectStartsEqual(*six[k % 6], one, "six surfaces in turn");
        expectStartsEqual(k % 4 == 0 ? cyl : *six[(k / 4) % 6], one, "rational among others");
    }
    for (int round = 0; round < 2; round++) {
        expectStartsEqual(c, targets, "surface used");
        expectStartsEqual(d, targets, "another used in between");
        c.cp[3 * 4 + 1] += round == 0 ? 0.5 : -0.5;  // changed in place while not current
        expectStartsEqual(c, targets, "surface changed while others were used");
    }

    // Changed in place between calls: every change must be seen, and so must its undoing.
    struct Change {
        const char* what;
        double* value;
        double by;
    };
    const Change changes[] = {
        {"control point moved", &a.cp[3 * 5 + 2], 4.0},
        {"control point nudged by one ulp", &a.cp[7], 0.0},
        {"inner knot moved", &a.knotu[5], 0.01},
        {"inner knot of v moved", &a.knotv[4], 0.02},
        {"inner knot nudged by one ulp", &a.knotu[4], 0.0},
        {"weight changed", &cyl.wgt[2], 3.0},
    };
    for (const Change& c : changes) {
        Bsf& s = c.value >= cyl.wgt.data() && c.value < cyl.wgt.data() + cyl.wgt.size() ? cyl : a;
        expectStartsEqual(s, targets, c.what);
        const double kept = *c.value;
        *c.value = c.by == 0.0 ? std::nextafter(kept, 1e300) : kept + c.by;
        expectStartsEqual(s, targets, c.what);
        *c.value = kept;
        expectStartsEqual(s, targets, c.what);
    }

    // A copy at another address; another surface at that address; the copy with a longer
    // (reallocated) control-point array, then the original.
    Bsf copy = a;
    expectStartsEqual(copy, targets, "copy");
    copy = b;
    expectStartsEqual(copy, targets, "another surface at the same address");
    copy = a;
    copy.cp.insert(copy.cp.end(), {1, 2, 3});
    expectStartsEqual(copy, targets, "copy with a longer array");
    expectStartsEqual(a, targets, "original after its longer copy");
}

namespace {

// The refinement computed directly, every value by the single evaluators: at most 16 Newton
// steps on the tangent plane, then the 3 x 3 search with halving steps. The kernel shares basis
// rows between the foot, the next step's derivatives and the search's candidates; it must give
// the same bits and statuses.
int directRefine(const Bsf& s, const double target[3], double uv[2], double foot[3]) {
    int status = cagdEvalBsf(s, uv, foot);
    if (status != 0) return status;
    const double ru = std::fabs(s.brku.back() - s.brku.front());
    const double rv = std::fabs(s.brkv.back() - s.brkv.front());
    for (int step = 0; step < 16; step++) {
        double su[3], sv[3], n[3];
        status = cagdEvalBsfDu(s, uv, su);
        if (status == 0) status = cagdEvalBsfDv(s, uv, sv);
        if (status == 0) status = cagdCalcNormBsf(s, uv, n);
        if (status != 0) return status;
        const double a[9] = {-su[0], -sv[0], n[0], -su[1], -sv[1], n[1], -su[2], -sv[2], n[2]};
        const double rhs[3] = {target[0] - foot[0], target[1] - foot[1], target[2] - foot[2]};
        double x[3];
        if (mathSolveEq3(a, rhs, x) != 0) break;
        if (std::fabs(x[0]) > ru || std::fabs(x[1]) > rv) break;
        uv[0] = uv[0] - x[0];
        uv[1] = uv[1] - x[1];
        const double predicted[3] = {target[0] - x[2] * n[0], target[1] - x[2] * n[1],
                                     target[2] - x[2] * n[2]};
        status = cagdEvalBsf(s, uv, foot);
        if (status != 0) return status;
        if (mathDistPntPnt(foot, predicted) < 1e-10) return 0;
    }
    double du = ru, dv = rv, p[3];
    for (int pass = 0; pass < 32; pass++) {
        double best = 1e100, bu = uv[0], bv = uv[1];
        for (int a = -1; a <= 1; a++) {
            for (int b = -1; b <= 1; b++) {
                const double at[2] = {uv[0] + a * du, uv[1] + b * dv};
                status = cagdEvalBsf(s, at, p);
                if (status != 0) return status;
                const double d = mathDistPntPnt(p, target);
                if (d < best) {
                    best = d;
                    bu = at[0];
                    bv = at[1];
                }
            }
        }
        uv[0] = bu;
        uv[1] = bv;
        status = cagdEvalBsf(s, uv, foot);
        if (status != 0) return status;
        if (mathDistPntPnt(foot, target) < 1e-10) return 0;
        du /= 2;
        dv /= 2;
    }
    return 0;
}

// A random surface of degrees mu, mv over [0, 2] x [-1, 3] (weights when rational).
Bsf randomSurface(std::mt19937* rng, int mu, int mv, bool rational) {
    int ncpu = 0, ncpv = 0;
    const std::vector<double> ku = bsplinefix::randomKnots(rng, mu, 4, 0.0, 2.0, &ncpu);
    const std::vector<double> kv = bsplinefix::randomKnots(rng, mv, 3, -1.0, 3.0, &ncpv);
    std::vector<double> wgt;
    std::uniform_real_distribution<double> w(0.5, 2.0);
    if (rational) {
        for (int i = 0; i < ncpu * ncpv; i++) wgt.push_back(w(*rng));
    }
    return bsplinetest::makeSurface(mu, mv, ku, kv, ncpu, ncpv,
                                    bsplinefix::randomPoints(rng, ncpu * ncpv, 3.0), wgt);
}

}  // namespace

// Start and refinement against the direct computations, bit for bit, on the degrees the
// evaluators treat apart (2, 3) and others, polynomial and rational, from the kernel's start
// and from far starts (which leave Newton to the search), on wavy surfaces.
TEST(ProjectSurface, RefinementMatchesTheDirectComputation) {
    std::mt19937 rng(23);
    const std::vector<double> targets = bsplinefix::randomPoints(&rng, 40, 5.0);
    const int degrees[][2] = {{2, 2}, {3, 3}, {2, 3}, {4, 4}, {1, 5}};
    for (const auto& m : degrees) {
        for (int rational = 0; rational <= 1; rational++) {
            const Bsf s = randomSurface(&rng, m[0], m[1], rational == 1);
            SCOPED_TRACE(::testing::Message()
                         << "degrees " << m[0] << " " << m[1] << (rational ? " rational" : ""));
            expectStartsEqual(s, targets, "start");
            for (size_t k = 0; k < targets.size() / 3; k++) {
                const double* t = &targets[3 * k];
                double start[2], foot0[3];
                ASSERT_EQ(cagdProjPntBsfInit(s, t, start, foot0), 0);
                const double starts[3][2] = {
                    {start[0], start[1]}, {-3.0, 5.0}, {1.0 + 0.01 * k, 0.5 - 0.02 * k}};
                for (const auto& st : starts) {
                    double uv[2] = {st[0], st[1]}, foot[3];
                    double ruv[2] = {st[0], st[1]}, rfoot[3];
                    const int status = cagdProjPntBsf(s, t, uv, foot);
                    ASSERT_EQ(status, directRefine(s, t, ruv, rfoot)) << "target " << k;
                    for (int c = 0; c < 2; c++) ASSERT_EQ(uv[c], ruv[c]) << "target " << k;
                    for (int c = 0; c < 3; c++) ASSERT_EQ(foot[c], rfoot[c]) << "target " << k;
                }
            }
        }
    }
}

// The projection that hands back S_u and S_v at its foot, against the plain projection and the
// single evaluators at the final uv, bit for bit: the derivatives come from the rows of the last
// Newton step, or are evaluated afresh after the search. Targets off the surface, on it at inner
// knots, and starts on knots and far away; degrees 2, 3 and others, polynomial and rational.
TEST(ProjectSurface, ProjectionWithDerivativesMatchesTheEvaluators) {
    std::mt19937 rng(41);
    const int degrees[][2] = {{2, 2}, {3, 3}, {3, 2}, {4, 4}, {1, 5}};
    for (const auto& m : degrees) {
        for (int rational = 0; rational <= 1; rational++) {
            const Bsf s = randomSurface(&rng, m[0], m[1], rational == 1);
            SCOPED_TRACE(::testing::Message()
                         << "degrees " << m[0] << " " << m[1] << (rational ? " rational" : ""));
            std::vector<double> targets = bsplinefix::randomPoints(&rng, 20, 5.0);
            std::vector<std::array<double, 2>> knots;
            for (size_t i = 1; i + 1 < s.brku.size(); i++) {
                for (size_t j = 1; j + 1 < s.brkv.size(); j++)
                    knots.push_back({s.brku[i], s.brkv[j]});
            }
            for (const auto& at : knots) {
                double p[3];
                ASSERT_EQ(cagdEvalBsf(s, at.data(), p), 0);
                targets.insert(targets.end(), p, p + 3);
            }
            for (size_t k = 0; k < targets.size() / 3; k++) {
                const double* t = &targets[3 * k];
                double start[2], foot0[3];
                ASSERT_EQ(cagdProjPntBsfInit(s, t, start, foot0), 0);
                const auto& knot = knots[k % knots.size()];
                const double starts[4][2] = {
                    {start[0], start[1]}, {-3.0, 5.0}, {knot[0], knot[1]}, {knot[0], -1.0}};
                for (const auto& st : starts) {
                    double uv[2] = {st[0], st[1]}, foot[3], d[2][3];
                    double ruv[2] = {st[0], st[1]}, rfoot[3];
                    int dstatus = -1;
                    const int status = cagdProjPntBsfD1(s, t, uv, foot, d, &dstatus);
                    ASSERT_EQ(status, cagdProjPntBsf(s, t, ruv, rfoot)) << "target " << k;
                    for (int c = 0; c < 2; c++) ASSERT_EQ(uv[c], ruv[c]) << "target " << k;
                    for (int c = 0; c < 3; c++) ASSERT_EQ(foot[c], rfoot[c]) << "target " << k;
                    double du[3], dv[3];
                    const int rstatus = cagdEvalBsfDu(s, uv, du);
                    ASSERT_EQ(cagdEvalBsfDv(s, uv, dv), rstatus);
                    ASSERT_EQ(dstatus, rstatus) << "target " << k;
                    for (int c = 0; c < 3; c++) {
                        ASSERT_EQ(d[0][c], du[c]) << "target " << k;
                        ASSERT_EQ(d[1][c], dv[c]) << "target " << k;
                    }
                    double n[3], rn[3];
                    const int nstatus = cagdCalcNormBsfFrom(s, uv, d[0], d[1], n);
                    ASSERT_EQ(nstatus, cagdCalcNormBsf(s, uv, rn));
                    for (int c = 0; c < 3; c++) ASSERT_EQ(n[c], rn[c]) << "target " << k;
                }
            }
        }
    }
}

// A record that fails the evaluators' check gives its status for the projection and for the
// derivatives, which stay zero.
TEST(ProjectSurface, ProjectionWithDerivativesReportsBadRecords) {
    Bsf s = flatPatch();
    s.nwgtu = 2;
    s.nwgtv = 2;  // weights announced, none stored
    const double target[3] = {0.5, 0.5, 1.0};
    double uv[2] = {0.5, 0.5}, foot[3], d[2][3];
    int dstatus = -1;
    EXPECT_EQ(cagdProjPntBsfD1(s, target, uv, foot, d, &dstatus), 2);
    EXPECT_EQ(dstatus, 2);
    for (int q = 0; q < 2; q++) {
        for (int c = 0; c < 3; c++) EXPECT_EQ(d[q][c], 0.0);
    }
}

// Targets at equal distances from several candidates (above the lattice of the start's grid
// and passes on a flat patch and a symmetric bicubic dome, and far away) keep the candidate the
// direct computations choose: the first of equals, compared by distance.
TEST(ProjectSurface, TiesKeepTheFirstCandidate) {
    const std::vector<double> k3 = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    std::vector<double> dome;
    for (int j = 0; j < 5; j++) {
        for (int i = 0; i < 5; i++) {
            const double x = i / 4.0, y = j / 4.0;
            dome.insert(dome.end(), {x, y, (i == 0 || i == 4 || j == 0 || j == 4) ? 0.0 : 1.0});
        }
    }
    const Bsf surfaces[2] = {flatPatch(), bsplinetest::makeSurface(3, 3, k3, k3, 5, 5, dome)};
    for (const Bsf& s : surfaces) {
        std::vector<double> targets;
        for (int i = -1; i <= 17; i++) {
            for (int j = -1; j <= 17; j++) targets.insert(targets.end(), {i / 16.0, j / 16.0, 0.5});
        }
        targets.insert(targets.end(), {0.5, 0.5, 1e6, 0.5, 0.5, -1e6, 0.5, 0.5, 0.0});
        expectStartsEqual(s, targets, "ties");
        for (size_t k = 0; k < targets.size() / 3; k++) {
            const double* t = &targets[3 * k];
            double uv[2], foot[3], ruv[2], rfoot[3];
            ASSERT_EQ(cagdProjPntBsfInit(s, t, uv, foot), 0);
            const double far[2] = {-3.0, 5.0};
            const double* starts[2] = {uv, far};
            for (const double* st : starts) {
                double a[2] = {st[0], st[1]};
                ruv[0] = st[0];
                ruv[1] = st[1];
                ASSERT_EQ(cagdProjPntBsf(s, t, a, foot), directRefine(s, t, ruv, rfoot));
                for (int c = 0; c < 2; c++) ASSERT_EQ(a[c], ruv[c]) << "target " << k;
                for (int c = 0; c < 3; c++) ASSERT_EQ(foot[c], rfoot[c]) << "target " << k;
            }
        }
    }
}

// The projection with the normal at its foot gives the plain projection's results and
// cagdCalcNormBsf's normal and status at the final uv, bit for bit; a failed projection leaves
// the normal alone. Includes a collapsed edge, where the normal is searched for.
TEST(ProjectSurface, ProjectionWithNormalMatchesTheNormalEvaluator) {
    std::mt19937 rng(43);
    std::vector<Bsf> surfaces = {randomSurface(&rng, 3, 3, false), randomSurface(&rng, 2, 2, true),
                                 randomSurface(&rng, 4, 2, false), quarterCylinder(2.0, 3.0)};
    Bsf collapsed = randomSurface(&rng, 3, 3, false);
    for (int j = 0; j < collapsed.ncpv; j++) {
        for (int c = 0; c < 3; c++)
            collapsed.cp[3 * static_cast<size_t>(j * collapsed.ncpu) + c] = collapsed.cp[c];
    }
    surfaces.push_back(collapsed);
    const std::vector<double> targets = bsplinefix::randomPoints(&rng, 30, 5.0);
    for (size_t i = 0; i < surfaces.size(); i++) {
        const Bsf& s = surfaces[i];
        for (size_t k = 0; k < targets.size() / 3; k++) {
            const double* t = &targets[3 * k];
            double start[2], foot0[3];
            ASSERT_EQ(cagdProjPntBsfInit(s, t, start, foot0), 0);
            const double starts[2][2] = {{start[0], start[1]}, {-3.0, 5.0}};
            for (const auto& st : starts) {
                double uv[2] = {st[0], st[1]}, foot[3], n[3] = {9, 9, 9};
                double ruv[2] = {st[0], st[1]}, rfoot[3], rn[3];
                int nstatus = -1;
                const int status = cagdProjPntBsfNorm(s, t, uv, foot, n, &nstatus);
                ASSERT_EQ(status, cagdProjPntBsf(s, t, ruv, rfoot));
                for (int c = 0; c < 2; c++) ASSERT_EQ(uv[c], ruv[c]) << "surface " << i;
                for (int c = 0; c < 3; c++) ASSERT_EQ(foot[c], rfoot[c]) << "surface " << i;
                ASSERT_EQ(nstatus, cagdCalcNormBsf(s, uv, rn)) << "surface " << i;
                for (int c = 0; c < 3; c++) ASSERT_EQ(n[c], rn[c]) << "surface " << i;
            }
        }
    }
    Bsf bad = flatPatch();
    bad.nwgtu = 2;
    bad.nwgtv = 2;
    double uv[2] = {0.5, 0.5}, foot[3], n[3] = {9, 9, 9};
    int nstatus = -1;
    EXPECT_EQ(cagdProjPntBsfNorm(bad, targets.data(), uv, foot, n, &nstatus), 2);
    EXPECT_EQ(nstatus, 2);
    EXPECT_EQ(n[0], 9.0);
}

// Thousands of targets on one surface fill the kept passes of the start to their limit; the
// starts found through a full tree (the later passes evaluated directly) stay those of the
// direct computation.
TEST(ProjectSurface, StartKeepsItsResultsWhenItsPassesAreFull) {
    std::mt19937 rng(29);
    // A gently waved bicubic sheet over [0, 2] x [-1, 3] and targets just off it over its whole
    // range, so that their passes differ.
    int ncpu = 0, ncpv = 0;
    const std::vector<double> ku = bsplinefix::randomKnots(&rng, 3, 4, 0.0, 2.0, &ncpu);
    const std::vector<double> kv = bsplinefix::randomKnots(&rng, 3, 4, -1.0, 3.0, &ncpv);
    std::uniform_real_distribution<double> wave(-0.1, 0.1);
    std::vector<double> net;
    for (int j = 0; j < ncpv; j++) {
        for (int i = 0; i < ncpu; i++)
            net.insert(net.end(), {2.0 * i / (ncpu - 1), 4.0 * j / (ncpv - 1), wave(rng)});
    }
    const Bsf s = bsplinetest::makeSurface(3, 3, ku, kv, ncpu, ncpv, net);
    std::uniform_real_distribution<double> u(0.0, 2.0), v(-1.0, 3.0), off(-0.01, 0.01);
    std::vector<double> targets;
    for (int k = 0; k < 12000; k++) {
        const double at[2] = {u(rng), v(rng)};
        double p[3];
        ASSERT_EQ(cagdEvalBsf(s, at, p), 0);
        for (double& x : p) x += off(rng);
        targets.insert(targets.end(), p, p + 3);
    }
    expectStartsEqual(s, targets, "many targets");
    expectStartsEqual(s, targets, "the same targets again");
}
