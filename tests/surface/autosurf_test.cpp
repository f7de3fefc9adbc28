// The automatic surface stage: the refitters of the simple surfaces (sensor points, fit errors
// against the test's own projections, the form-test fallback, refused parameters), the stage's
// switches, the widening of the parameter boxes and the reform of the boundary curves.
#include "surface/autosurf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bspline/basesurf.h"
#include "bspline/eval.h"
#include "bspline/linecurve.h"
#include "bspline/project.h"
#include "surface/purefit.h"
#include "tests/surface/simple_fixtures.h"
#include "topology/driver.h"

namespace {

using simplefix::SimpleRun;

double dist3(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// A saddle grid of 40 x 40 quads over [-10, 10]^2: z = 0.01 (x^2 - y^2).
MeshData saddle() {
    return simplefix::gridMesh(40, 40,
                               [](int i, int j) {
                                   const double x = -10.0 + 0.5 * i, y = -10.0 + 0.5 * j;
                                   return Point3{x, y, 0.01 * (x * x - y * y)};
                               })
        .mesh;
}

// The records of one refit over a simple-surface run.
struct Refit {
    SimpleRun& r;
    std::vector<SurfFitCtrl> ctrl;
    std::vector<SurfFitErr> err;
    std::vector<LocalPntSet> sense;
    std::vector<int> made;
    std::vector<Bsf> surf;
    int count = -1;

    // The control records as the surface driver builds them (segment counts of the simple
    // surfaces); the form limits are set by the test.
    Refit(SimpleRun& run, double formLimit) : r(run) {
        const size_t n1 = static_cast<size_t>(r.n) + 1;
        ctrl.assign(n1, SurfFitCtrl{});
        for (int i = 1; i <= r.n; i++) {
            if (r.table.flags[static_cast<size_t>(i)] == 0) continue;
            SurfFitCtrl& c = ctrl[static_cast<size_t>(i)];
            const Bsf& s = r.table.simplesrf[static_cast<size_t>(i)];
            c.degu = s.mu;
            c.degv = s.mv;
            c.nsegu = s.nsgmu;
            c.nsegv = s.nsgmv;
            c.weight = 1.0;
            c.fairu = c.fairv = 0.1;
            c.meanform = c.maxform = formLimit;
        }
        err.assign(n1, SurfFitErr{});
        sense.assign(n1, LocalPntSet{});
        made.assign(n1, 0);
        surf.assign(n1, Bsf{});
    }
    int run6(const GenParam& gen, const std::vector<uint8_t>& basepnt) {
        return srfit2GenPureSurf6(r.mesh, r.n, r.flags.data(), r.table.frames.data(), r.map.data(),
                                  r.table.flags.data(), r.table.simplesrf.data(), ctrl.data(),
                                  basepnt.data(), gen, &count, made.data(), err.data(),
                                  sense.data(), surf.data());
    }
};

// Marks the first k vertices of region 1.
std::vector<uint8_t> firstVertices(const SimpleRun& r, int k) {
    std::vector<uint8_t> marks(static_cast<size_t>(r.mesh.vrtx.num), 0);
    const std::vector<int> v = r.regionVertices(1);
    for (int i = 0; i < k && i < static_cast<int>(v.size()); i++)
        marks[static_cast<size_t>(v[static_cast<size_t>(i)])] = 1;
    return marks;
}

// The mean and largest distance of the marked vertices of region i from surf, each vertex at the
// parameters of its foot on the simple surface re-approximated with the control's segment counts.
void ownErrors(const SimpleRun& r, const Refit& f, int i, const std::vector<uint8_t>& marks,
               double* mean, double* max, int* count) {
    Bsf work;
    const SurfFitCtrl& c = f.ctrl[static_cast<size_t>(i)];
    ASSERT_EQ(cagdRefitBsf(r.table.simplesrf[static_cast<size_t>(i)], c.nsegu, c.nsegv, &work), 0);
    double sum = 0.0, big = 0.0;
    int n = 0;
    for (int v : r.regionVertices(i)) {
        if (marks[static_cast<size_t>(v)] == 0) continue;
        const std::array<double, 3> p = simplefix::vertex(r.mesh, v);
        double uv[2], foot[3], q[3];
        ASSERT_EQ(cagdProjPntBsfInit(work, p.data(), uv, foot), 0);
        ASSERT_EQ(cagdProjPntBsf(work, p.data(), uv, foot), 0);
        ASSERT_EQ(cagdEvalBsf(f.surf[static_cast<size_t>(i)], uv, q), 0);
        const double d = dist3(p.data(), q);
        sum += d;
        big = std::max(big, d);
        n++;
    }
    *mean = n > 0 ? sum / n : 0.0;
    *max = big;
    *count = n;
}

TEST(PureSurf, SensorCountsFollowTheSenseLevel) {
    SimpleRun r(saddle(), 1, [](int) { return 1; });
    ASSERT_EQ(r.run(2, 0), 0);
    ASSERT_EQ(r.table.flags[1], 1);
    struct Case {
        int level, interval, numsensor, N, count;
    };
    for (const Case& c : {Case{1, 24, 32, 100, 25}, Case{1, 24, 32, 1000, 41},
                          Case{0, 24, 20, 1000, 19}, Case{1, 24, 32, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " N " << c.N);
        Refit f(r, 1e100);
        GenParam gen = r.gen;
        gen.senselevel = c.level;
        gen.numinterval = c.interval;
        gen.numsensor = c.numsensor;
        const std::vector<uint8_t> marks = firstVertices(r, c.N);
        ASSERT_EQ(f.run6(gen, marks), 0);
        EXPECT_EQ(f.count, 1);
        ASSERT_EQ(f.made[1], 1);
        const LocalPntSet& s = f.sense[1];
        EXPECT_EQ(s.count, c.count);
        ASSERT_EQ(s.xyz.size(), 3 * static_cast<size_t>(c.count));
        // Each sensor is the stored surface at its parameters, in the region frame.
        for (int k = 0; k < s.count; k++) {
            double p[3];
            ASSERT_EQ(cagdEvalBsf(f.surf[1], &s.uv[2 * static_cast<size_t>(k)], p), 0);
            const std::array<double, 3> l = simplefix::toFrame(r.table.frames[1], p);
            EXPECT_LT(dist3(l.data(), &s.xyz[3 * static_cast<size_t>(k)]), 1e-9);
        }
        double mean = 0, max = 0;
        int n = 0;
        ownErrors(r, f, 1, marks, &mean, &max, &n);
        EXPECT_EQ(n, c.N);
        EXPECT_NEAR(f.err[1].meanerr, mean, 1e-9);
        EXPECT_NEAR(f.err[1].maxerr, max, 1e-9);
    }
}

TEST(PureSurf, BadSensorParametersAreRefused) {
    SimpleRun r(saddle(), 1, [](int) { return 1; });
    ASSERT_EQ(r.run(2, 0), 0);
    struct Case {
        int level, interval, numsensor;
    };
    for (const Case& c :
         {Case{2, 24, 32}, Case{-1, 24, 32}, Case{0, 24, 0}, Case{1, 0, 32}, Case{1, 24, -3}}) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.interval << " " << c.numsensor);
        Refit f(r, 1e100);
        GenParam gen = r.gen;
        gen.senselevel = c.level;
        gen.numinterval = c.interval;
        gen.numsensor = c.numsensor;
        EXPECT_EQ(f.run6(gen, r.basepnt), 3);
        EXPECT_EQ(f.made[1], 0);
        EXPECT_EQ(f.surf[1].mu, 0);
        EXPECT_EQ(f.count, 1);
    }
    // Level 0 does not read the interval.
    Refit f(r, 1e100);
    GenParam gen = r.gen;
    gen.senselevel = 0;
    gen.numinterval = 0;
    EXPECT_EQ(f.run6(gen, r.basepnt), 0);
    EXPECT_EQ(f.made[1], 1);
}

TEST(PureSurf, MadeSurfacesKeepTheirPlaceAndFormFallback) {
    SimpleRun r(saddle(), 2, [&](int l) {
        int i = 0, j = 0;
        simplefix::quadOf(l, 40, &i, &j);
        return i < 20 ? 1 : 2;
    });
    ASSERT_EQ(r.run(2, 0), 0);
    ASSERT_EQ(r.table.flags[1], 1);
    ASSERT_EQ(r.table.flags[2], 1);
    // Region 1 already holds a surface; region 2 gets a form limit no fit meets.
    Refit f(r, 1e100);
    f.made[1] = 1;
    ASSERT_EQ(cagdCopyBsf(r.table.simplesrf[1], &f.surf[1]), 0);
    f.ctrl[2].meanform = f.ctrl[2].maxform = 1e-6;
    simplefix::TraceLog log({26268});
    ASSERT_EQ(f.run6(r.gen, r.basepnt), 0);
    const std::string text = log.text();
    EXPECT_EQ(f.made[1], 1);
    EXPECT_EQ(f.surf[1].cp, r.table.simplesrf[1].cp);
    EXPECT_EQ(f.sense[1].count, 0);
    EXPECT_EQ(f.err[1].meanerr, 0.0);
    // The fallback stores the re-approximated simple surface, and keeps the fit's measures.
    ASSERT_EQ(f.made[2], 1);
    Bsf again;
    ASSERT_EQ(cagdRefitBsf(r.table.simplesrf[2], f.ctrl[2].nsegu, f.ctrl[2].nsegv, &again), 0);
    ASSERT_EQ(again.cp.size(), f.surf[2].cp.size());
    for (size_t k = 0; k < again.cp.size(); k++) EXPECT_NEAR(again.cp[k], f.surf[2].cp[k], 1e-12);
    EXPECT_GT(f.sense[2].count, 0);
    EXPECT_NE(text.find("****simpleflg="), std::string::npos);
}

// Painted regions of the cylinder with its hemispherical cap: refitter 6 against the test's own
// projections, then the widening over a second map whose regions differ from the first.
TEST(PureSurf, CylinderRegionsMatchOwnProjectionsAndWidenOverTheNewMap) {
    MeshData m = simplefix::sharedMesh("cyl_hemi_20k_bin.stl");
    ASSERT_GT(m.loop.num, 1) << "the test mesh cyl_hemi_20k_bin.stl could not be read";
    PolygonProp prop{};
    srfit2CalcPolygonProp(m, nullptr, 0, nullptr, &prop);
    auto paint = [&](int l, double cut) {
        const std::array<double, 3> c = simplefix::loopCentre(prop, l);
        if (c[2] > 30.0) return 3;
        if (c[2] < 1e-6) return 4;
        return c[0] >= cut ? 1 : 2;
    };
    SimpleRun r(std::move(m), 4, [&](int l) { return paint(l, 0.0); });
    ASSERT_EQ(r.run(2, 0), 0);
    Refit f(r, 1e100);
    ASSERT_EQ(f.run6(r.gen, r.basepnt), 0);
    int checked = 0;
    for (int i = 1; i <= r.n; i++) {
        if (r.table.flags[static_cast<size_t>(i)] == 0) continue;
        SCOPED_TRACE(testing::Message() << "region " << i);
        ASSERT_EQ(f.made[static_cast<size_t>(i)], 1);
        double mean = 0, max = 0;
        int n = 0;
        ownErrors(r, f, i, r.basepnt, &mean, &max, &n);
        EXPECT_NEAR(f.err[static_cast<size_t>(i)].meanerr, mean, 1e-9);
        EXPECT_NEAR(f.err[static_cast<size_t>(i)].maxerr, max, 1e-9);
        EXPECT_LT(max, 1.0);  // the refit stays on the part
        checked++;
    }
    EXPECT_GE(checked, 3);
    // The new map moves the cut between the two cylinder halves.
    std::vector<int> map2(r.map.size(), 0);
    for (int l = 1; l < r.mesh.loop.num; l++) map2[static_cast<size_t>(l)] = paint(l, 3.0);
    ASSERT_EQ(srfit2ExpandBaseSurface(r.mesh, r.n, r.flags.data(), r.table.frames.data(),
                                      map2.data(), f.made.data(), f.surf.data()),
              0);
    for (int i = 1; i <= r.n; i++) {
        if (f.made[static_cast<size_t>(i)] == 0) continue;
        const Bsf& s = f.surf[static_cast<size_t>(i)];
        const RegionProp& fr = r.table.frames[static_cast<size_t>(i)];
        for (int l = 1; l < r.mesh.loop.num; l++) {
            if (map2[static_cast<size_t>(l)] != i) continue;
            const MeshLoop& lp = r.mesh.loop.list[static_cast<size_t>(l)];
            const MeshEdge& e = r.mesh.edge.list[static_cast<size_t>(lp.edge)];
            for (int v : {e.start, e.end}) {
                const std::array<double, 3> p = simplefix::vertex(r.mesh, v);
                const std::array<double, 3> q = simplefix::toFrame(fr, p.data());
                EXPECT_LE(s.brku[0], q[0]);
                EXPECT_GE(s.brku[static_cast<size_t>(s.nsgmu)], q[0]);
                EXPECT_LE(s.brkv[0], q[1]);
                EXPECT_GE(s.brkv[static_cast<size_t>(s.nsgmv)], q[1]);
            }
        }
    }
}

// --- srfit2ExpandBaseSurface ---

// The bicubic plane z = 0 over [u0, u1] x [v0, v1] (one span each way, x = u, y = v).
Bsf planePatch(double u0, double u1, double v0, double v1) {
    Bsf s;
    const double ku[8] = {u0, u0, u0, u0, u1, u1, u1, u1};
    const double kv[8] = {v0, v0, v0, v0, v1, v1, v1, v1};
    std::vector<double> cp;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            cp.push_back(u0 + (u1 - u0) * i / 3.0);
            cp.push_back(v0 + (v1 - v0) * j / 3.0);
            cp.push_back(0.0);
        }
    EXPECT_EQ(cagdSetBsf(3, 3, 8, ku, 8, kv, 4, 4, cp.data(), 0, 0, nullptr, &s), 0);
    return s;
}

RegionProp identityFrame() {
    RegionProp f{};
    f.axisX[0] = f.axisY[1] = f.axisZ[2] = 1.0;
    return f;
}

TEST(ExpandBaseSurface, RangesWidenButNeverShrink) {
    struct Case {
        double b0, b1;  // the surface's u range
        double x0, x1;  // the region's vertices along x
        double w0, w1;  // the widened u range
    };
    const std::vector<Case> cases = {{-4, 6, -3, 5, -4.4, 6.6},
                                     {2, 10, 3, 9, 2, 11},
                                     {-10, -2, -9, -3, -11, -2},
                                     {0, 1, -2, 3, -2.2, 3.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.b0 << ", " << c.b1 << "]");
        // One region: a 6 x 2 grid over [x0, x1] x [0, 1]; region 2 has no polygons.
        MeshData m = simplefix::gridMesh(6, 2, [&](int i, int j) {
                         return Point3{c.x0 + (c.x1 - c.x0) * i / 6.0, 0.5 * j, 0.0};
                     }).mesh;
        std::vector<int> map(static_cast<size_t>(m.loop.num), 1);
        map[0] = 0;
        std::vector<uint8_t> flags = {0, 1, 1, 1};
        std::vector<RegionProp> frames(4, identityFrame());
        std::vector<int> made = {0, 1, 1, 1};
        std::vector<Bsf> surf = {Bsf{}, planePatch(c.b0, c.b1, -1, 2),
                                 planePatch(c.b0, c.b1, -1, 2), planePatch(c.b0, c.b1, -1, 2)};
        // Surface 3 is rational: it keeps its ranges.
        surf[3].nwgtu = surf[3].ncpu;
        surf[3].nwgtv = surf[3].ncpv;
        surf[3].wgt.assign(16, 1.0);
        ASSERT_EQ(srfit2ExpandBaseSurface(m, 3, flags.data(), frames.data(), map.data(),
                                          made.data(), surf.data()),
                  0);
        EXPECT_NEAR(surf[1].brku[0], c.w0, 1e-12);
        EXPECT_NEAR(surf[1].brku[1], c.w1, 1e-12);
        EXPECT_NEAR(surf[1].brkv[0], -1.1, 1e-12);
        EXPECT_NEAR(surf[1].brkv[1], 2.2, 1e-12);
        for (int i : {2, 3}) {
            EXPECT_EQ(surf[static_cast<size_t>(i)].brku[0], c.b0);
            EXPECT_EQ(surf[static_cast<size_t>(i)].brku[1], c.b1);
            EXPECT_EQ(surf[static_cast<size_t>(i)].brkv[0], -1.0);
            EXPECT_EQ(surf[static_cast<size_t>(i)].brkv[1], 2.0);
        }
        // The widened plane is still the plane z = 0 with x = u, y = v.
        double p[3];
        const double uv[2] = {c.w0, c.w1};
        ASSERT_EQ(cagdEvalBsf(surf[1], uv, p), 0);
        EXPECT_NEAR(p[0], c.w0, 1e-9);
        EXPECT_NEAR(p[1], c.w1, 1e-9);
        EXPECT_NEAR(p[2], 0.0, 1e-12);
    }
}

TEST(ExpandBaseSurface, RegionNumberOutsideTheMapIsAStatus) {
    MeshData m = simplefix::flatGrid(2, 2).mesh;
    std::vector<int> map(static_cast<size_t>(m.loop.num), 5);
    map[0] = 0;
    std::vector<uint8_t> flags = {0, 1};
    std::vector<RegionProp> frames(2, identityFrame());
    std::vector<int> made = {0, 1};
    std::vector<Bsf> surf = {Bsf{}, planePatch(0, 1, 0, 1)};
    EXPECT_EQ(srfit2ExpandBaseSurface(m, 1, flags.data(), frames.data(), map.data(), made.data(),
                                      surf.data()),
              2);
    EXPECT_EQ(surf[1].brku[0], 0.0);
}

// --- srfit3ReformBoundCurve2 ---

// A model with one line from node 1 to node 2 carrying the given curve.
BrepModel oneLine(const Bcv& curve) {
    BrepModel model;
    EXPECT_EQ(topoAlcBrepModel(3, 2, 2, 3, &model), 0);
    model.lines.num = 1;
    model.nodes.num = 2;
    BrepLine& line = model.lines.entries[1];
    line.flag = 1;
    line.lface = 1;
    line.rface = 2;
    line.snode = 1;
    line.enode = 2;
    line.bcv = std::make_unique<Bcv>();
    EXPECT_EQ(cagdCopyBcv(curve, line.bcv.get()), 0);
    return model;
}

// A wavy cubic from a to b with nsgm segments: the straight cubic with its inner control points
// lifted by h in z, alternating.
Bcv wavy(const double a[3], const double b[3], int nsgm, double h) {
    Bcv c;
    EXPECT_EQ(cagdCreLineBcv2(a, b, nsgm, &c), 0);
    for (int k = 1; k + 1 < c.ncp; k++) c.cp[3 * static_cast<size_t>(k) + 2] += (k % 2 ? h : -h);
    return c;
}

TEST(ReformBoundCurve, ShortOrLongCurvesAreRebuiltFromTheSimpleCurve) {
    struct Case {
        double simpleLength;  // chord of the simple curve
        double wave;          // lift of the line curve's inner points
        bool rebuilt;
    };
    // minicrv2 1.0, formrate 1.5.
    for (const Case& c : {Case{0.5, 0.0, true}, Case{4.0, 0.0, false}, Case{4.0, 3.0, true}}) {
        SCOPED_TRACE(testing::Message() << c.simpleLength << " " << c.wave);
        const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
        const double sa[3] = {0.1, 0.2, 0}, sb[3] = {0.1 + c.simpleLength, 0.3, 0};
        Bcv simple;
        ASSERT_EQ(cagdCreLineBcv(sa, sb, &simple), 0);
        simple.cp[5] = 0.05;  // a bend, so that the move is visible
        const Bcv old = wavy(a, b, 3, c.wave);
        BrepModel model = oneLine(old);
        std::vector<uint8_t> nodeflg = {0, 1, 1};
        std::vector<double> nodes = {0, 0, 0, 0, 0, 0, 4, 0, 0};
        std::vector<uint8_t> curveflg = {0, 1};
        std::vector<Bcv> curves(2);
        ASSERT_EQ(cagdCopyBcv(simple, &curves[1]), 0);
        ASSERT_EQ(srfit3ReformBoundCurve2(nodeflg.data(), nodes.data(), curveflg.data(),
                                          curves.data(), 1.0, 1.5, &model),
                  0);
        const Bcv& now = *model.lines.entries[1].bcv;
        EXPECT_EQ(model.lines.entries[1].flag, 1);
        if (!c.rebuilt) {
            EXPECT_EQ(now.cp, old.cp);
            continue;
        }
        Bcv expect;
        ASSERT_EQ(cagd2SimilarBcv(simple, a, b, &expect), 0);
        ASSERT_EQ(now.ncp, simple.ncp);
        ASSERT_EQ(now.cp.size(), expect.cp.size());
        for (size_t k = 0; k < expect.cp.size(); k++) EXPECT_NEAR(now.cp[k], expect.cp[k], 1e-12);
        for (int q = 0; q < 3; q++) {
            EXPECT_NEAR(now.cp[static_cast<size_t>(q)], a[q], 1e-12);
            EXPECT_NEAR(now.cp[3 * static_cast<size_t>(now.ncp - 1) + static_cast<size_t>(q)], b[q],
                        1e-12);
        }
        topoFreBrepModel(&model);
    }
}

TEST(ReformBoundCurve, LinesWithoutTheirDataAreLeft) {
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
    Bcv simple;
    ASSERT_EQ(cagdCreLineBcv(a, b, &simple), 0);
    simple.cp[3] = 0.2;
    struct Case {
        uint8_t curveflag, snodeflag;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 0}}) {
        const Bcv old = wavy(a, b, 2, 0.0);
        BrepModel model = oneLine(old);
        std::vector<uint8_t> nodeflg = {0, c.snodeflag, 1};
        std::vector<double> nodes = {0, 0, 0, 0, 0, 0, 4, 0, 0};
        std::vector<uint8_t> curveflg = {0, c.curveflag};
        std::vector<Bcv> curves(2);
        ASSERT_EQ(cagdCopyBcv(simple, &curves[1]), 0);
        // A minimum length that every simple curve misses: only missing data keeps the curve.
        ASSERT_EQ(srfit3ReformBoundCurve2(nodeflg.data(), nodes.data(), curveflg.data(),
                                          curves.data(), 100.0, 1.5, &model),
                  0);
        EXPECT_EQ(model.lines.entries[1].bcv->cp, old.cp);
        topoFreBrepModel(&model);
    }
}

// --- superAutoSurface / superAutoNewSurface ---

// A flat 20 x 10 grid: region 1 the plane x < 10 (a primitive plane), region 2 the rest.
struct StageRun {
    SimpleRun r;
    SysParam sys;
    std::vector<SurfFitCtrl> ctrl;
    std::vector<int> made;
    std::vector<Bsf> surf;
    BrepModel topo;
    std::vector<uint8_t> curveflg = {0}, nodeflg = {0};
    std::vector<Bcv> curves = std::vector<Bcv>(1);
    std::vector<CurveFitCtrl> lctrl = std::vector<CurveFitCtrl>(1);
    std::vector<double> nodepnt = {0, 0, 0};
    std::vector<int> emarks;
    double tol2[2] = {0.01, 0.0038};

    StageRun()
        : r(simplefix::flatGrid(20, 10).mesh, 2, [](int l) {
              int i = 0, j = 0;
              simplefix::quadOf(l, 20, &i, &j);
              return i < 10 ? 1 : 2;
          }) {
        r.info[1].type = kRegionPlane;
        r.info[1].prim = std::make_unique<PrimitiveDef>();
        PrimitiveDef& p = *r.info[1].prim;
        p.axis0[0] = p.axis1[1] = p.axis2[2] = 1.0;
        p.point[0] = 5.0;
        p.point[1] = 5.0;
        r.info[2].type = kRegionGeneral;
        r.fclass[1] = FragmentClass{1, kRegionPlane, 1, 0, 0};
        r.fclass[2] = FragmentClass{3, kRegionGeneral, 2, 0, 0};
        EXPECT_EQ(r.run(2, 0), 0);
        ctrl = Refit(r, 1e100).ctrl;
        made.assign(3, 7);
        surf.assign(3, Bsf{});
        emarks.assign(static_cast<size_t>(r.mesh.edge.num) + 1, 0);
        sys.genflg = 8;
        sys.plnflg = 2;
        sys.primflg = 1;
        // The region topology of the two regions, which the deformation stage walks.
        std::vector<unsigned char> flags(3, 1), marks(static_cast<size_t>(r.mesh.vrtx.num), 0);
        flags[0] = 0;
        EXPECT_EQ(topo4BrepModel(r.mesh, r.poly, 2, flags.data(), r.map.data(), r.gen, marks.data(),
                                 &topo),
                  0);
        const size_t nl = static_cast<size_t>(topo.lines.num) + 1;
        curveflg.assign(nl, 0);
        curves.assign(nl, Bcv{});
        lctrl.assign(nl, CurveFitCtrl{0, 3, 2, 1, 1.0, 0.0});
        nodeflg.assign(static_cast<size_t>(topo.nodes.num) + 1, 0);
        nodepnt.assign(3 * (static_cast<size_t>(topo.nodes.num) + 1), 0.0);
    }
    ~StageRun() { topoFreBrepModel(&topo); }
    StageRun(const StageRun&) = delete;
    StageRun& operator=(const StageRun&) = delete;
    int run(bool newRoute, const std::vector<int>* map2 = nullptr) {
        if (newRoute)
            return superAutoNewSurface(
                r.mesh, r.poly, emarks.data(), r.n, r.flags.data(), r.map.data(),
                map2 != nullptr ? map2->data() : r.map.data(), r.info, r.fclass.data(),
                r.table.flags.data(), r.table.frames.data(), r.table.simplesrf.data(), ctrl.data(),
                r.basepnt.data(), curveflg.data(), curves.data(), lctrl.data(), nodeflg.data(),
                nodepnt.data(), sys, r.gen, tol2, &topo, made.data(), surf.data());
        return superAutoSurface(
            r.mesh, r.poly, emarks.data(), r.n, r.flags.data(), r.map.data(), r.info,
            r.fclass.data(), r.table.flags.data(), r.table.frames.data(), r.table.simplesrf.data(),
            ctrl.data(), r.basepnt.data(), curveflg.data(), curves.data(), lctrl.data(),
            nodeflg.data(), nodepnt.data(), sys, r.gen, tol2, &topo, made.data(), surf.data());
    }
};

// The integers listed after the label's header line ("\t    0)\t    v0\t    v1 ..." lines).
std::vector<int> loggedInts(const std::string& text, const std::string& label) {
    std::vector<int> out;
    const size_t at = text.find("<" + label + ">");
    if (at == std::string::npos) return out;
    size_t pos = text.find('\n', at) + 1;
    while (pos < text.size() && text[pos] == '\t') {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        size_t k = line.find(')') + 1;
        while (k < line.size()) {
            while (k < line.size() && (line[k] == '\t' || line[k] == ' ')) k++;
            if (k >= line.size()) break;
            size_t used = 0;
            out.push_back(std::stoi(line.substr(k), &used));
            k += used;
        }
        pos = end + 1;
    }
    return out;
}

TEST(AutoSurface, PrimitivePatchesOnlyWithoutAFitter) {
    StageRun s;
    s.sys.genflg = 0;
    s.r.gen.hardness = 3.5;
    // A plane's frame comes from its primitive and carries no area: give it the region's.
    s.r.table.frames[1].area = 100.0;
    simplefix::TraceLog log({30235});
    ASSERT_EQ(s.run(false), 0);
    const std::string text = log.text();
    EXPECT_EQ(s.made[0], 0);
    EXPECT_EQ(s.made[1], 1);
    EXPECT_EQ(s.made[2], 0);
    EXPECT_EQ(s.surf[1].mu, 1);  // the planar patch
    EXPECT_EQ(s.surf[2].mu, 0);
    EXPECT_EQ(loggedInts(text, "base_lost="), std::vector<int>{2});
    // One made surface: its weight is the hardness; the plane is fixed.
    EXPECT_DOUBLE_EQ(s.ctrl[1].weight, 3.5);
    EXPECT_EQ(s.ctrl[1].fixflg, 1);
    EXPECT_EQ(s.ctrl[2].fixflg, 0);
    // The form values are those of the made patch before the deformation stage widened it by
    // 0.02 of its spans at both ends (its control net grew by 4 %).
    double fu = 0, fv = 0;
    ASSERT_EQ(cagd2CalcFormPropBsf(s.surf[1], &fu, &fv), 0);
    EXPECT_NEAR(s.ctrl[1].meanform * 1.04, fu, 1e-9);
    EXPECT_NEAR(s.ctrl[1].maxform * 1.04, fv, 1e-9);
}

TEST(AutoSurface, WeightsAndFixedFlagsOverTheRefitSurfaces) {
    struct Case {
        int plnflg;
        uint8_t fixed1;
    };
    for (const Case& c : {Case{2, 1}, Case{1, 0}}) {
        SCOPED_TRACE(testing::Message() << "plnflg " << c.plnflg);
        StageRun s;
        s.sys.plnflg = c.plnflg;
        s.r.gen.hardness = 5.0;
        ASSERT_EQ(s.run(true), 0);
        ASSERT_EQ(s.made[1], 1);
        ASSERT_EQ(s.made[2], 1);
        EXPECT_EQ(s.ctrl[1].fixflg, c.fixed1);
        EXPECT_EQ(s.ctrl[2].fixflg, 0);
        // r = area / largest area, weight = r hardness + 1 - r.
        const double a1 = s.r.table.frames[1].area, a2 = s.r.table.frames[2].area;
        const double big = std::max(a1, a2);
        EXPECT_NEAR(s.ctrl[1].weight, a1 / big * 5.0 + 1.0 - a1 / big, 1e-12);
        EXPECT_NEAR(s.ctrl[2].weight, a2 / big * 5.0 + 1.0 - a2 / big, 1e-12);
        // The refit of the general region lies on the plane z = 0.
        for (double u : {0.2, 0.5, 0.8}) {
            const Bsf& f = s.surf[2];
            const double uv[2] = {
                f.brku[0] + u * (f.brku[static_cast<size_t>(f.nsgmu)] - f.brku[0]),
                f.brkv[0] + u * (f.brkv[static_cast<size_t>(f.nsgmv)] - f.brkv[0])};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(f, uv, p), 0);
            EXPECT_NEAR(p[2], 0.0, 1e-6);
        }
    }
}

TEST(AutoSurface, AllAreasZeroGiveWeightOne) {
    StageRun s;
    s.sys.genflg = 0;
    s.r.gen.hardness = 3.5;
    s.r.table.frames[1].area = 0.0;
    s.r.table.frames[2].area = 0.0;
    ASSERT_EQ(s.run(false), 0);
    ASSERT_EQ(s.made[1], 1);
    EXPECT_EQ(s.ctrl[1].weight, 1.0);
}

TEST(AutoSurface, NegativeMeshCountIsRefusedBeforeAnything) {
    StageRun s;
    for (int which = 0; which < 3; which++) {
        SCOPED_TRACE(which);
        MeshData bad;
        (which == 0 ? bad.loop.num : which == 1 ? bad.edge.num : bad.vrtx.num) = -1;
        s.made.assign(3, 7);
        const int st = superAutoSurface(
            bad, s.r.poly, s.emarks.data(), s.r.n, s.r.flags.data(), s.r.map.data(), s.r.info,
            s.r.fclass.data(), s.r.table.flags.data(), s.r.table.frames.data(),
            s.r.table.simplesrf.data(), s.ctrl.data(), s.r.basepnt.data(), s.curveflg.data(),
            s.curves.data(), s.lctrl.data(), s.nodeflg.data(), s.nodepnt.data(), s.sys, s.r.gen,
            s.tol2, &s.topo, s.made.data(), s.surf.data());
        EXPECT_EQ(st, 1);
        EXPECT_EQ(s.made, (std::vector<int>{7, 7, 7}));
    }
}

TEST(AutoSurface, NewRouteWidensOverTheSecondMap) {
    StageRun s;
    // In the second map region 2 reaches two columns further left.
    std::vector<int> map2(s.r.map.size(), 0);
    for (int l = 1; l < s.r.mesh.loop.num; l++) {
        int i = 0, j = 0;
        simplefix::quadOf(l, 20, &i, &j);
        map2[static_cast<size_t>(l)] = i < 8 ? 1 : 2;
    }
    ASSERT_EQ(s.run(true, &map2), 0);
    ASSERT_EQ(s.made[2], 1);
    const Bsf& f = s.surf[2];
    const RegionProp& fr = s.r.table.frames[2];
    for (int v = 0; v < s.r.mesh.vrtx.num; v++) {
        const std::array<double, 3> p = simplefix::vertex(s.r.mesh, v);
        if (p[0] < 8.0) continue;
        const std::array<double, 3> q = simplefix::toFrame(fr, p.data());
        EXPECT_LE(f.brku[0], q[0]);
        EXPECT_GE(f.brku[static_cast<size_t>(f.nsgmu)], q[0]);
        EXPECT_LE(f.brkv[0], q[1]);
        EXPECT_GE(f.brkv[static_cast<size_t>(f.nsgmv)], q[1]);
    }
}

// --- srfit2CoreRegionMap ---

// Each case: the region stage's map, the current map and the core map the fitters must read
// (polygon 0 is the exterior).
struct CoreCase {
    const char* name;
    int n;
    std::vector<int> map, map2, core;
};

TEST(CoreRegionMap, SplitPiecesTakeTheirOwnPolygonsOthersKeepTheirCore) {
    const std::vector<CoreCase> cases = {
        {"same maps", 2, {0, 1, 1, 2, 2}, {0, 1, 1, 2, 2}, {0, 1, 1, 2, 2}},
        // Region 2 grew over polygon 2 of region 1: the core of both stays as it was.
        {"grown region keeps its core", 2, {0, 1, 1, 2, 2}, {0, 1, 2, 2, 2}, {0, 1, 1, 2, 2}},
        // Region 3 was split off region 2 after the new-region stage: it has no core of its
        // own, so its polygons become its core and leave region 2's.
        {"split piece", 3, {0, 1, 2, 2, 2, 2}, {0, 1, 2, 2, 3, 3}, {0, 1, 2, 2, 3, 3}},
        // A split piece that also took a polygon of region 1.
        {"split piece over two cores", 3, {0, 1, 1, 2, 2}, {0, 1, 3, 3, 2}, {0, 1, 3, 3, 2}},
        // A polygon without a current region, or with a number outside 1..n, keeps its core.
        {"no current region", 2, {0, 1, 2, 2}, {0, 1, 0, 9}, {0, 1, 2, 2}},
    };
    for (const CoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int nloop = static_cast<int>(c.map.size());
        EXPECT_EQ(srfit2CoreRegionMap(nloop, c.n, c.map.data(), c.map2.data()), c.core);
    }
    const std::vector<int> one = {0};
    EXPECT_TRUE(srfit2CoreRegionMap(0, 1, one.data(), one.data()).empty());
    EXPECT_TRUE(srfit2CoreRegionMap(1, -1, one.data(), one.data()).empty());
}

}  // namespace
