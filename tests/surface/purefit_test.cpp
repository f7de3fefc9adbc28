// The refitters of variants 4 and 5 on a region made in code (a saddle with a bump, which the
// simple surface does not follow closely): variant 4 widens the simple surface in place and fits
// with fixed fairing weights; variant 5 keeps its fit only while the fit's form values stay within
// 1.5 times those of the fitting control.
#include "surface/purefit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bspline/basesurf.h"
#include "bspline/eval.h"
#include "bspline/project.h"
#include "tests/surface/simple_fixtures.h"

namespace {

using simplefix::SimpleRun;

// A saddle with a bump over [-10, 10]^2, 40 x 40 quads: z = 0.01 (x^2 - y^2) + 0.8 exp(-r^2 / 6).
MeshData bumpedSaddle() {
    return simplefix::gridMesh(
               40, 40,
               [](int i, int j) {
                   const double x = -10.0 + 0.5 * i, y = -10.0 + 0.5 * j;
                   return Point3{x, y,
                                 0.01 * (x * x - y * y) + 0.8 * std::exp(-(x * x + y * y) / 6.0)};
               })
        .mesh;
}

// The records of one refit of region 1.
struct Refit {
    std::vector<SurfFitCtrl> ctrl = std::vector<SurfFitCtrl>(2);
    std::vector<SurfFitErr> err = std::vector<SurfFitErr>(2);
    std::vector<LocalPntSet> sense = std::vector<LocalPntSet>(2);
    std::vector<int> made = std::vector<int>(2, 0);
    std::vector<Bsf> surf = std::vector<Bsf>(2);
    int count = -1;
};

// The surface's form values: the mean length of the control polygon's rows along u (over the ncpv
// rows) and of its columns along v (over the ncpu columns).
void formValues(const Bsf& s, double* fu, double* fv) {
    auto leg = [&](int a, int b) {
        double d = 0.0;
        for (int k = 0; k < 3; k++) {
            const double e =
                s.cp[static_cast<size_t>(3 * a + k)] - s.cp[static_cast<size_t>(3 * b + k)];
            d += e * e;
        }
        return std::sqrt(d);
    };
    double su = 0.0, sv = 0.0;
    for (int j = 0; j < s.ncpv; j++)
        for (int i = 0; i + 1 < s.ncpu; i++) su += leg(j * s.ncpu + i + 1, j * s.ncpu + i);
    for (int i = 0; i < s.ncpu; i++)
        for (int j = 0; j + 1 < s.ncpv; j++) sv += leg((j + 1) * s.ncpu + i, j * s.ncpu + i);
    *fu = su / s.ncpv;
    *fv = sv / s.ncpu;
}

// The largest distance of region 1's vertices from s, each measured to its foot point on s.
double largestDistance(const SimpleRun& r, const Bsf& s) {
    double big = 0.0;
    for (int v : r.regionVertices(1)) {
        const std::array<double, 3> p = simplefix::vertex(r.mesh, v);
        double uv[2], foot[3];
        EXPECT_EQ(cagdProjPntBsfInit(s, p.data(), uv, foot), 0);
        EXPECT_EQ(cagdProjPntBsf(s, p.data(), uv, foot), 0);
        big = std::max(big, std::sqrt((foot[0] - p[0]) * (foot[0] - p[0]) +
                                      (foot[1] - p[1]) * (foot[1] - p[1]) +
                                      (foot[2] - p[2]) * (foot[2] - p[2])));
    }
    return big;
}

}  // namespace

// Variant 4 widens the simple surface in the table by a tenth of its breakpoint range at each end
// of u and v without moving it, clears the fitting control but for the fairing weights 0.1, and
// fits the region's vertices: the fit lies closer to them than the simple surface does. A
// rational simple surface is neither widened nor refit.
TEST(PureSurf4, WidensTheSimpleSurfaceInPlaceAndFitsTheVertices) {
    for (bool rational : {false, true}) {
        SCOPED_TRACE(rational ? "rational" : "polynomial");
        SimpleRun r(bumpedSaddle(), 1, [](int) { return 1; });
        ASSERT_EQ(r.run(2, 0), 0);
        ASSERT_EQ(r.table.flags[1], 1);
        Bsf& simple = r.table.simplesrf[1];
        if (rational) {
            simple.nwgtu = simple.ncpu;
            simple.nwgtv = simple.ncpv;
            simple.wgt.assign(static_cast<size_t>(simple.ncpu * simple.ncpv), 1.0);
        }
        const Bsf before = simple;
        Refit f;
        f.ctrl[1].nsegu = f.ctrl[1].nsegv = 7;
        f.ctrl[1].weight = 3.0;
        f.ctrl[1].meanform = f.ctrl[1].maxform = 5.0;
        f.ctrl[1].fixflg = 1;
        ASSERT_EQ(srfit2GenPureSurf4(r.mesh, r.n, r.flags.data(), r.table.frames.data(),
                                     r.map.data(), r.table.flags.data(), r.table.simplesrf.data(),
                                     r.gen, &f.count, f.made.data(), f.ctrl.data(), f.err.data(),
                                     f.sense.data(), f.surf.data()),
                  0);
        EXPECT_EQ(f.count, 1);
        const SurfFitCtrl& c = f.ctrl[1];
        EXPECT_EQ(c.nsegu, 0);
        EXPECT_EQ(c.weight, 0.0);
        EXPECT_EQ(c.meanform, 0.0);
        EXPECT_EQ(c.fixflg, 0);
        if (rational) {
            EXPECT_EQ(f.made[1], 0);
            EXPECT_EQ(simple.brku, before.brku);
            EXPECT_EQ(simple.brkv, before.brkv);
            EXPECT_EQ(simple.cp, before.cp);
            EXPECT_EQ(c.fairu, 0.0);
            continue;
        }
        ASSERT_EQ(f.made[1], 1);
        EXPECT_EQ(c.fairu, 0.1);
        EXPECT_EQ(c.fairv, 0.1);
        // A tenth of the range at each end, the surface itself unmoved.
        const std::vector<double>* brk[2][2] = {{&before.brku, &simple.brku},
                                                {&before.brkv, &simple.brkv}};
        for (const auto& b : brk) {
            const double lo = b[0]->front(), hi = b[0]->back(), w = hi - lo;
            EXPECT_NEAR(b[1]->front(), lo - 0.1 * w, 1e-9 * w);
            EXPECT_NEAR(b[1]->back(), hi + 0.1 * w, 1e-9 * w);
        }
        for (int a = 0; a <= 4; a++)
            for (int b = 0; b <= 4; b++) {
                const double uv[2] = {
                    before.brku.front() + (before.brku.back() - before.brku.front()) * a / 4.0,
                    before.brkv.front() + (before.brkv.back() - before.brkv.front()) * b / 4.0};
                double p[3], q[3];
                ASSERT_EQ(cagdEvalBsf(before, uv, p), 0);
                ASSERT_EQ(cagdEvalBsf(simple, uv, q), 0);
                for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], q[k], 1e-9);
            }
        // The bump stands 0.8 above the saddle; the simple surface misses it, and the fit, drawn
        // to the vertices against the pull of the guide points on the widened simple surface,
        // misses it by less.
        const double simpleMiss = largestDistance(r, before);
        const double fitMiss = largestDistance(r, f.surf[1]);
        EXPECT_GT(simpleMiss, 0.1);
        EXPECT_LT(fitMiss, simpleMiss);
        cagdFreBsf(&f.surf[1]);
    }
}

// Variant 5 keeps a fit whose form values are at most 1.5 times meanform (u) and maxform (v) of
// the region's fitting control, and otherwise stores the simple surface re-approximated with the
// control's segment counts, keeping the discarded fit's measures. The limits are set just above
// and just below the kept fit's own form values divided by 1.5.
TEST(PureSurf5, FormValuesBeyondOneAndAHalfTimesTheControlFallBack) {
    SimpleRun r(bumpedSaddle(), 1, [](int) { return 1; });
    ASSERT_EQ(r.run(2, 0), 0);
    ASSERT_EQ(r.table.flags[1], 1);
    auto control = [&](double uform, double vform) {
        Refit f;
        SurfFitCtrl& c = f.ctrl[1];
        c.nsegu = c.nsegv = 4;
        c.fairu = c.fairv = 0.1;
        c.weight = 1.0;
        c.meanform = uform;
        c.maxform = vform;
        return f;
    };
    auto run = [&](Refit* f) {
        return srfit2GenPureSurf5(r.mesh, r.n, r.flags.data(), r.table.frames.data(), r.map.data(),
                                  r.table.flags.data(), r.table.simplesrf.data(), f->ctrl.data(),
                                  r.gen, &f->count, f->made.data(), f->err.data(), f->sense.data(),
                                  f->surf.data());
    };
    Refit free = control(1e100, 1e100);
    ASSERT_EQ(run(&free), 0);
    ASSERT_EQ(free.made[1], 1);
    double fu = 0.0, fv = 0.0;
    formValues(free.surf[1], &fu, &fv);
    ASSERT_GT(fu, 0.0);
    ASSERT_GT(fv, 0.0);
    Bsf simple;
    ASSERT_EQ(cagdRefitBsf(r.table.simplesrf[1], 4, 4, &simple), 0);
    // The kept fit lies closer to the bump's vertices than the re-approximated simple surface.
    ASSERT_LT(largestDistance(r, free.surf[1]), largestDistance(r, simple));

    const double above = 1.0 + 1e-6, below = 1.0 - 1e-6;
    struct Case {
        const char* what;
        double uform, vform;
        bool kept;
    };
    const Case cases[] = {
        {"u just within", fu / 1.5 * above, 1e100, true},
        {"u just beyond", fu / 1.5 * below, 1e100, false},
        {"v just within", 1e100, fv / 1.5 * above, true},
        {"v just beyond", 1e100, fv / 1.5 * below, false},
        {"both just within", fu / 1.5 * above, fv / 1.5 * above, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Refit f = control(k.uform, k.vform);
        ASSERT_EQ(run(&f), 0);
        ASSERT_EQ(f.made[1], 1);
        const Bsf& want = k.kept ? free.surf[1] : simple;
        ASSERT_EQ(f.surf[1].cp.size(), want.cp.size());
        for (size_t i = 0; i < want.cp.size(); i++) ASSERT_NEAR(f.surf[1].cp[i], want.cp[i], 1e-9);
        EXPECT_EQ(f.err[1].meanerr, free.err[1].meanerr);
        EXPECT_EQ(f.err[1].maxerr, free.err[1].maxerr);
        EXPECT_EQ(f.sense[1].count, free.sense[1].count);
        cagdFreBsf(&f.surf[1]);
    }
    cagdFreBsf(&free.surf[1]);
    cagdFreBsf(&simple);
}
