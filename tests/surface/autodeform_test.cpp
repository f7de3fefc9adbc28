// The deformation stage drivers on the BOX: the routes that end like sys.conflg 0 (surfaces back
// in model coordinates, widened, with boundary curves), the default route (progress steps, gap
// statistics, feet), the frame moves and the flatness rate.
#include "surface/autodeform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "tests/support/tempdir.h"
#include "tests/surface/deform_fixtures.h"
#include "tests/surftools/fixtures.h"

namespace {

using namespace deformfix;

// Fills every parameter block through zmainSetDefaultParam but keeps only the system and general
// blocks; the others are scratch for that call. The default-route test relies on the result having
// genflg 8, conflg 1 and deformlevel 1.
struct Params {
    SysParam sys;
    GenParam gen;
    Params() {
        GenShapeParam shape;
        SegParam seg;
        SmoothParam smooth;
        SuperParam super;
        SubParam sub;
        PropParam prop;
        OutParam out;
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &prop,
                             &out);
    }
};

// Everything superAutoDeformSurface2 takes, on the BOX with faces off their planes; the
// constraint record starts empty as the surface stage hands it over.
struct StageRun {
    // The per-surface vectors have 7 slots for box faces 1 to 6. Slot 0 is padding, and made[0] is
    // set to 0 while faces 1 to 6 stay marked as made.
    DeformBox b;
    Params p;
    std::vector<int> made = std::vector<int>(7, 1);
    std::vector<FragmentClass> fclass = std::vector<FragmentClass>(7, FragmentClass{});
    std::vector<SurfFitCtrl> ctrl = std::vector<SurfFitCtrl>(7, SurfFitCtrl{});
    std::vector<SurfFitErr> err = std::vector<SurfFitErr>(7);
    // The line-indexed vectors are sized lines.num + 1, for lines numbered from 1.
    std::vector<uint8_t> curveflg;
    std::vector<Bcv> curves;
    std::vector<CurveFitCtrl> lctrl;
    ConSurf con;
    double tol2[2];
    // off moves the faces off their planes. Callers check b.status before using the run.
    explicit StageRun(const double off[7]) : b(off) {
        made[0] = 0;
        const Size nl = static_cast<Size>(b.box.topo.model.lines.num) + 1;
        curveflg.assign(nl, 0);
        curves.assign(nl, Bcv{});
        lctrl.assign(nl, CurveFitCtrl{0, 3, 2, 1, 1.0, 0.0});
        // Each surface's mean and maximum form measures are computed up front into its fit
        // control.
        for (int i = 1; i <= 6; i++)
            cagd2CalcFormPropBsf(b.surf[static_cast<Size>(i)], &ctrl[static_cast<Size>(i)].meanform,
                                 &ctrl[static_cast<Size>(i)].maxform);
        // The constraint record is sized from the model's line uses and boundary vertices and
        // starts with nothing in it. The destructor frees it.
        srfitAlcConSurf(b.box.topo.model.numblin, b.box.topo.model.numbvrtx,
                        b.box.topo.model.numbvrtx, &con);
        // tol2 holds the general minimum tolerance, then the minimum angle.
        tol2[0] = p.gen.mintol;
        tol2[1] = p.gen.minang;
    }
    ~StageRun() { srfitFreConSurf(&con); }
    // Every input goes in by pointer, so surfaces, curve flags, curves, the model and the
    // constraint record change in place for the tests to inspect.
    int run() {
        return superAutoDeformSurface2(b.box.topo.nm.mesh, p.sys, p.gen, 6, made.data(),
                                       b.frames.data(), b.box.topo.map.data(), fclass.data(),
                                       ctrl.data(), err.data(), b.targets.data(), b.surf.data(),
                                       curveflg.data(), curves.data(), lctrl.data(), tol2,
                                       &b.box.topo.model, &con);
    }
};

// A trace log and a progress file in a temporary folder.
struct RunFiles {
    TempDir dir;
    RunFiles() {
        // Tracing is reset first so nothing from an earlier test carries over. Then progress and
        // log output are sent into the folder, the progress weight is set to 0.5, and two trace
        // ids are switched on.
        traceReset();
        traceOpen(dir.file("r_progress.txt").c_str(), dir.file("r.log").c_str());
        progressSetWeight(0.5);
        traceOn(26225);
        traceOn(26268);
    }
    ~RunFiles() { traceReset(); }
    std::string log() {
        // Tracing is reset before the log is read. The destructor resets it again for a RunFiles
        // whose log was never read.
        traceReset();
        return readFile(dir.file("r.log"));
    }
    // The thousandths of the progress lines of the routine, in order.
    std::vector<int> progress(const std::string& name) {
        // Keeps each line that contains name followed by a space and begins with TRACE@ and an
        // integer. A line "TRACE@410 superAutoDeformSurface2 ..." yields 410.
        std::vector<int> out;
        std::istringstream in(readFile(dir.file("r_progress.txt")));
        for (std::string l; std::getline(in, l);) {
            int t = 0;
            if (l.find(name + " ") != std::string::npos &&
                std::sscanf(l.c_str(), "TRACE@%d", &t) == 1)
                out.push_back(t);
        }
        return out;
    }
};

struct RouteCase {
    const char* name;
    int conflg, genflg, deformlevel;
};

const RouteCase kBackRoutes[] = {
    {"conflg 0", 0, 8, 1},
    {"genflg 9 with conflg 1", 1, 9, 1},
    {"deformlevel 4", 1, 8, 4},
};

TEST(AutoDeform, RoutesWithoutMethodsBringSurfacesBackWidenedWithBoundaryCurves) {
    const double off[7] = {0, 0.05, -0.05, 0.05, 0.05, -0.05, 0.05};
    for (const RouteCase& c : kBackRoutes) {
        SCOPED_TRACE(c.name);
        StageRun r(off);
        ASSERT_EQ(r.b.status, 0);
        r.p.sys.conflg = c.conflg;
        r.p.sys.genflg = c.genflg;
        r.p.gen.deformlevel = c.deformlevel;
        // Points of every surface at parameters spread over its range.
        std::vector<std::vector<double>> pts(7);
        std::vector<Bsf> before = r.b.surf;
        for (int i = 1; i <= 6; i++)
            for (int a = 0; a <= 4; a++)
                for (int q = 0; q <= 4; q++) {
                    // Uses parameters 0, 5, ..., 20 in each direction, a 5 x 5 grid. Point (a, q)
                    // is stored at offset 3 * (5a + q), which the check below reads back.
                    const double uv[2] = {5.0 * a, 5.0 * q};
                    double x[3];
                    cagdEvalBsf(r.b.surf[static_cast<Size>(i)], uv, x);
                    pts[static_cast<Size>(i)].insert(pts[static_cast<Size>(i)].end(), x, x + 3);
                }
        RunFiles files;
        ASSERT_EQ(r.run(), 0);
        const std::string log = files.log();
        // These routes log only the first deform step; the default route logs four.
        EXPECT_EQ(surftoolsfix::loggedValues(log, "<*deform>="), std::vector<double>{1.0});
        // A route value is logged only when conflg is non-zero.
        EXPECT_EQ(surftoolsfix::loggedValues(log, "deformroute=").size(), c.conflg != 0 ? 1u : 0u);
        EXPECT_EQ(surftoolsfix::loggedValues(log, "<chkcnt_before>=").size(), 1u);
        EXPECT_EQ(surftoolsfix::loggedValues(log, "<chkcnt_after>=").size(), 1u);
        for (int i = 1; i <= 6; i++) {
            const Bsf& s = r.b.surf[static_cast<Size>(i)];
            for (int a = 0; a <= 4; a++)
                for (int q = 0; q <= 4; q++) {
                    const double uv[2] = {5.0 * a, 5.0 * q};
                    double x[3];
                    ASSERT_EQ(cagdEvalBsf(s, uv, x), 0);
                    // Each surface must still pass through its sampled points, so only the
                    // parameter range changes.
                    EXPECT_LT(boundfix::dist3(x, &pts[static_cast<Size>(i)][3 * (5 * a + q)]),
                              1e-9);
                }
            // 20 * 0.02 = 0.4 at each end.
            EXPECT_NEAR(s.brku.front(), -0.4, 1e-12);
            EXPECT_NEAR(s.brku.back(), 20.4, 1e-12);
            EXPECT_NEAR(s.brkv.front(), -0.4, 1e-12);
            EXPECT_NEAR(s.brkv.back(), 20.4, 1e-12);
        }
        // Every model line must now carry a boundary curve.
        for (int j = 1; j <= r.b.box.topo.model.lines.num; j++)
            EXPECT_TRUE(r.b.box.topo.model.lines.entries[static_cast<Size>(j)].bcv) << j;
    }
}

TEST(AutoDeform, DefaultRouteLowersTheLargestGapAndKeepsFeetOnTheSurfaces) {
    const double off[7] = {0, 0.05, -0.05, 0.05, 0.05, -0.05, 0.05};
    StageRun r(off);
    ASSERT_EQ(r.b.status, 0);
    ASSERT_EQ(r.p.sys.genflg, 8);
    ASSERT_EQ(r.p.sys.conflg, 1);
    ASSERT_EQ(r.p.gen.deformlevel, 1);
    RunFiles files;
    ASSERT_EQ(r.run(), 0);
    const std::vector<int> steps = files.progress("superAutoDeformSurface2");
    const std::string log = files.log();
    // Expects exactly three progress steps, 82, 83 and 84, each scaled by the 0.5 weight RunFiles
    // set.
    EXPECT_EQ(steps, (std::vector<int>{progressThousandths(82, 0.5), progressThousandths(83, 0.5),
                                       progressThousandths(84, 0.5)}));
    // The default route passes through four deform steps.
    EXPECT_EQ(surftoolsfix::loggedValues(log, "<*deform>="),
              (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    const std::vector<double> before = surftoolsfix::loggedValues(log, "<maxlen_before>=");
    const std::vector<double> after = surftoolsfix::loggedValues(log, "<maxlen_after>=");
    ASSERT_EQ(surftoolsfix::loggedValues(log, "<chkcnt_before>=").size(), 1u);
    ASSERT_EQ(surftoolsfix::loggedValues(log, "<chkcnt_after>=").size(), 1u);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    // The largest gap is logged once before and once after, and it must shrink.
    EXPECT_LT(after[0], before[0]);
    // Every foot is the projection of its target onto its surface (model coordinates).
    for (int j = 0; j < r.con.npntUsed; j++) {
        const Size sj = static_cast<Size>(j);
        const double* v = &r.con.vrtxXyz[3 * static_cast<Size>(r.con.pntVrtx[sj])];
        double uv[2] = {r.con.pntUv[2 * sj], r.con.pntUv[2 * sj + 1]}, foot[3];
        ASSERT_EQ(cagdProjPntBsf(r.b.surf[static_cast<Size>(r.con.pntSurf[sj])], v, uv, foot), 0);
        EXPECT_LT(boundfix::dist3(foot, &r.con.pntXyz[3 * sj]), 1e-8) << "point " << j;
    }
}

TEST(AutoDeform, EveryBranchUpToSevenReturnsTheSurfacesToModelCoordinates) {
    // Face centres of the true cube: each surface ends within 0.1 of its own (in its region
    // frame face 2 would lie 20 away).
    const double centre[7][3] = {{0, 0, 0},    {10, 10, 0}, {10, 10, 20}, {0, 10, 10},
                                 {20, 10, 10}, {10, 0, 10}, {10, 20, 10}};
    const double off[7] = {0, 0.05, -0.05, 0.05, 0.05, -0.05, 0.05};
    // genflg 0 to 7 go through superAutoDeformSurface, which takes no curve flags, curves or curve
    // controls.
    for (int genflg : {0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(genflg);
        StageRun r(off);
        ASSERT_EQ(r.b.status, 0);
        r.p.sys.genflg = genflg;
        RunFiles files;
        ASSERT_EQ(superAutoDeformSurface(
                      r.b.box.topo.nm.mesh, r.p.sys, r.p.gen, 6, r.made.data(), r.b.frames.data(),
                      r.b.box.topo.map.data(), r.fclass.data(), r.ctrl.data(), r.err.data(),
                      r.b.targets.data(), r.b.surf.data(), r.tol2, &r.b.box.topo.model, &r.con),
                  0);
        const std::string log = files.log();
        // Only genflg 0 logs a route.
        EXPECT_EQ(surftoolsfix::loggedValues(log, "deformroute=").size(), genflg == 0 ? 1u : 0u);
        EXPECT_EQ(surftoolsfix::loggedValues(log, "<chkcnt_after>=").size(), 1u);
        for (int i = 1; i <= 6; i++) {
            // The projection starts at parameter (10, 10), the middle of the 0 to 20 range the
            // earlier test samples.
            double uv[2] = {10.0, 10.0}, foot[3];
            ASSERT_EQ(cagdProjPntBsf(r.b.surf[static_cast<Size>(i)], centre[i], uv, foot), 0);
            EXPECT_LT(boundfix::dist3(foot, centre[i]), 0.1) << "surface " << i;
        }
    }
}

TEST(AutoDeform, FrameRoundTripKeepsTheControlNet) {
    const double r[2] = {-3.0, 7.0};
    std::vector<Bsf> surf(3);
    std::vector<RegionProp> frames(3);
    // made[0] = 0 leaves slot 0 out, so only surfaces 1 and 2 are moved.
    std::vector<int> made = {0, 1, 1};
    for (int i = 1; i <= 2; i++) {
        Bsf& s = surf[static_cast<Size>(i)];
        cagdCreParaBsf(3, 2, 3, r, 2, 1, 2, r, &s);
        // The control points are shifted by 50 sin(1.7 k + i), which differs for each coordinate
        // and each surface, so the round trip is tested on an irregular net.
        for (Size k = 0; k < s.cp.size(); k++) s.cp[k] += std::sin(1.7 * k + i) * 50.0;
        // A rotated frame far from the origin.
        const double a = 0.3 * i, b = 1.1;
        const double o[3] = {120.0 * i, -75.5, 33.25};
        const double du[3] = {std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
        const double dv[3] = {-std::sin(a), std::cos(a), 0.0};
        frames[static_cast<Size>(i)] = faceFrame(o, du, dv);
    }
    const std::vector<Bsf> before = surf;
    ASSERT_EQ(srfit2TranLcBaseSurf(2, made.data(), frames.data(), surf.data()), 0);
    // The forward move must really change the net, or the round trip below would prove nothing.
    EXPECT_GT(std::fabs(surf[1].cp[0] - before[1].cp[0]), 1.0);
    ASSERT_EQ(srfit2TranGlBaseSurf(2, made.data(), frames.data(), surf.data()), 0);
    for (int i = 1; i <= 2; i++)
        for (Size k = 0; k < before[static_cast<Size>(i)].cp.size(); k++)
            EXPECT_NEAR(surf[static_cast<Size>(i)].cp[k], before[static_cast<Size>(i)].cp[k],
                        1e-12);
}

// The Bezier bicubic z = a (x^2 + y^2) over [0, 1]^2: x = u and y = v exactly, and x^2 has the
// cubic Bernstein coefficients 0, 0, 1/3, 1.
Bsf paraboloid(double a) {
    const double r[2] = {0.0, 1.0};
    Bsf s;
    cagdCreParaBsf(3, 2, 1, r, 3, 2, 1, r, &s);
    const double c[4] = {0.0, 0.0, 1.0 / 3.0, 1.0};
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) s.cp[3 * static_cast<Size>(4 * j + i) + 2] = a * (c[i] + c[j]);
    return s;
}

// The mean curvature of z = a (x^2 + y^2) at (x, y), with the normal along +z.
double paraboloidH(double a, double x, double y) {
    // This is the mean curvature of a graph whose mixed derivative f_xy is zero: ((1 + f_y^2) f_xx
    // + (1 + f_x^2) f_yy) / (2 w^{3/2}) with w = 1 + |grad f|^2. At the origin it is 2a.
    const double fx = 2 * a * x, fy = 2 * a * y, fxx = 2 * a, fyy = 2 * a;
    const double w = 1 + fx * fx + fy * fy;
    return ((1 + fy * fy) * fxx + (1 + fx * fx) * fyy) / (2 * std::pow(w, 1.5));
}

struct FixRateCase {
    const char* name;
    std::vector<double> a;  // curvature factor per surface
    bool written;
};

TEST(AutoDeform, FixRateFromTheQuartilesOfTheMeanCurvature) {
    const FixRateCase cases[] = {
        {"single surface", {1.0}, false},
        {"all alike", {0.5, 0.5, 0.5}, false},
        {"spread", {0.0, 0.1, 0.3, 1.0}, true},
    };
    // The nine targets form a 3 x 3 grid inside [0, 1]^2.
    const double tx[3] = {0.2, 0.5, 0.8};
    for (const FixRateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.a.size());
        std::vector<Bsf> surf(static_cast<Size>(n) + 1);
        std::vector<LocalPntSet> t(static_cast<Size>(n) + 1);
        std::vector<int> made(static_cast<Size>(n) + 1, 1);
        made[0] = 0;
        std::vector<DeformCtrl> d(static_cast<Size>(n) + 1);
        std::vector<double> v(static_cast<Size>(n) + 1, 0.0);
        for (int i = 1; i <= n; i++) {
            const double a = c.a[static_cast<Size>(i - 1)];
            surf[static_cast<Size>(i)] = paraboloid(a);
            double sum = 0.0;
            for (double x : tx)
                for (double y : tx) {
                    t[static_cast<Size>(i)].uv.insert(t[static_cast<Size>(i)].uv.end(), {x, y});
                    t[static_cast<Size>(i)].xyz.insert(t[static_cast<Size>(i)].xyz.end(),
                                                       {x, y, a * (x * x + y * y)});
                    t[static_cast<Size>(i)].count++;
                    sum += paraboloidH(a, x, y);
                }
            // A target outside the parameter box does not count.
            t[static_cast<Size>(i)].uv.insert(t[static_cast<Size>(i)].uv.end(), {1.5, 0.5});
            t[static_cast<Size>(i)].xyz.insert(t[static_cast<Size>(i)].xyz.end(), {1.5, 0.5, 0});
            t[static_cast<Size>(i)].count++;
            // The expected value per surface is the absolute mean of H over the nine inner
            // targets; the outside target is left out.
            v[static_cast<Size>(i)] = std::fabs(sum / 9);
            d[static_cast<Size>(i)].fixrate = -7.0;  // untouched unless a rate is written
        }
        ASSERT_EQ(srfit3CalcFixRate(n, made.data(), t.data(), surf.data(), d.data()), 0);
        // With a single surface, or all values equal, there is no spread, so no rate is written.
        if (!c.written) {
            for (int i = 1; i <= n; i++) EXPECT_EQ(d[static_cast<Size>(i)].fixrate, -7.0);
            continue;
        }
        // Sorted values (already ascending): q25 at index 1, q75 at index 3.
        const double q25 = v[2], q75 = v[4];
        // Values at or below q25 get rate 1 and values at or above q75 get rate 0. Values in
        // between get 1 minus their fraction of the way from q25 to q75, which applies only to
        // surface 3 with a = 0.3.
        EXPECT_NEAR(d[1].fixrate, 1.0, 1e-12);
        EXPECT_NEAR(d[2].fixrate, 1.0, 1e-12);
        EXPECT_NEAR(d[3].fixrate, 1.0 - (v[3] - q25) / (q75 - q25), 1e-9);
        EXPECT_NEAR(d[4].fixrate, 0.0, 1e-12);
    }
}

}  // namespace
