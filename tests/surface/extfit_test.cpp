// The free-form fitters over the extended region: the degree and segment table, the refinement
// test, the point preparation (mini grid, thinning), the fairing weight, the selections of the
// two fitters, and a painted cylinder region against the test's own evaluation of the fit points.
#include "surface/extfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/primsurf.h"
#include "surface/autosurf.h"
#include "surftools/extpoints.h"
#include "tests/surface/simple_fixtures.h"
#include "topology/driver.h"

namespace {

using Size = std::size_t;

Size at(int i) {
    return static_cast<Size>(i);
}

// Values of every "<label>" line of a log, in order.
std::vector<double> values(const std::string& log, const std::string& label) {
    std::vector<double> out;
    const std::string key = "<" + label + ">";
    for (Size pos = log.find(key); pos != std::string::npos; pos = log.find(key, pos + key.size()))
        out.push_back(std::stod(log.substr(pos + key.size())));
    return out;
}

// One mesh painted into regions, with world-axis frames and the records the fitters write.
struct Fit {
    MeshData mesh;
    PolygonProp prop{};
    int n;
    std::vector<uint8_t> regflg, sflags, vmarks;
    std::vector<int> map, emarks, made;
    std::vector<RegionProp> rprop;
    std::vector<Bsf> simple, surf;
    std::vector<SurfFitCtrl> ctrl;
    std::vector<SurfFitErr> err;
    GenParam gen = simplefix::defaultGen();
    int count = -1;

    Fit(MeshData m, int nreg, const std::function<int(int)>& region) : mesh(std::move(m)), n(nreg) {
        srfit2CalcPolygonProp(mesh, nullptr, 0, nullptr, &prop);
        map.assign(at(mesh.loop.num), 0);
        for (int l = 1; l < mesh.loop.num; l++) map[at(l)] = region(l);
        regflg.assign(at(n) + 1, 1);
        regflg[0] = 0;
        sflags = regflg;
        vmarks.assign(at(mesh.vrtx.num), 0);
        emarks.assign(at(mesh.edge.num) + 1, 0);
        made.assign(at(n) + 1, 0);
        rprop.assign(at(n) + 1, RegionProp{});
        for (int i = 1; i <= n; i++) {
            RegionProp& r = rprop[at(i)];
            r.axisX[0] = r.axisY[1] = r.axisZ[2] = 1.0;
            for (int l = 1; l < mesh.loop.num; l++)
                if (map[at(l)] == i) r.area += prop.area[at(l)];
        }
        simple.assign(at(n) + 1, Bsf{});
        surf.assign(at(n) + 1, Bsf{});
        ctrl.assign(at(n) + 1, SurfFitCtrl{});
        err.assign(at(n) + 1, SurfFitErr{});
    }
    ~Fit() {
        for (Bsf& s : simple) cagdFreBsf(&s);
        for (Bsf& s : surf) cagdFreBsf(&s);
    }
    int flex() {
        return srfit2GenFlexSurf(mesh, vmarks.data(), prop, emarks.data(), n, regflg.data(),
                                 rprop.data(), map.data(), simple.data(), gen, &count, made.data(),
                                 ctrl.data(), err.data(), surf.data());
    }
    int pure() {
        return srfit2GenPureSurf3(mesh, vmarks.data(), prop, emarks.data(), n, regflg.data(),
                                  rprop.data(), map.data(), sflags.data(), simple.data(), gen,
                                  &count, made.data(), ctrl.data(), err.data(), surf.data());
    }
};

// The plane z = 0 over [-r, r]^2.
Bsf flatGuide(double r) {
    const double o[3] = {0, 0, 0}, axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double range[2] = {-r, r};
    int made = 0;
    Bsf s;
    EXPECT_EQ(cagdCreGeneralPlane(o, axis, range, range, &made, &s), 0);
    return s;
}

MeshData saddle(int q) {
    return simplefix::gridMesh(q, q,
                               [q](int i, int j) {
                                   const double x = -10.0 + 20.0 * i / q, y = -10.0 + 20.0 * j / q;
                                   return Point3{x, y, 0.01 * (x * x - y * y)};
                               })
        .mesh;
}

TEST(ExtFit, DegreeAndSegmentBoundsFollowThePointCount) {
    struct Case {
        int npoint0;
        double ulen, vlen, plen;
        int degree, cont, minu, maxu, minv, maxv;
    };
    // M = floor(sqrt(0.2 n)); M' = 3 below 4, else min(M - 1, 13); S = min(floor(L/P) + 2, M').
    for (const Case& c :
         {Case{10, 50, 50, 1, 2, 1, 2, 2, 2, 2}, Case{44, 50, 50, 1, 2, 1, 2, 2, 2, 2},
          Case{45, 50, 50, 1, 3, 2, 2, 2, 2, 2}, Case{79, 50, 50, 1, 3, 2, 2, 2, 2, 2},
          Case{80, 50, 50, 1, 3, 2, 2, 3, 2, 3},       // M 4 -> M' 3
          Case{500, 50, 50, 1, 3, 2, 2, 9, 2, 9},      // M 10 -> 9
          Case{10000, 50, 50, 1, 3, 2, 2, 13, 2, 13},  // M 44 -> 13
          Case{10000, 2.5, 0.5, 1, 3, 2, 2, 4, 2, 2},  // 2 + 2, 0 + 2
          Case{10000, 50, 50, 0, 3, 2, 2, 13, 2, 13}}) {
        SCOPED_TRACE(testing::Message() << "npoint0 " << c.npoint0 << " ulen " << c.ulen);
        const FlexSurfBounds b = srfitFlexSurfBounds(c.npoint0, c.ulen, c.vlen, c.plen);
        EXPECT_EQ(b.degree, c.degree);
        EXPECT_EQ(b.cont, c.cont);
        EXPECT_EQ(b.minu, c.minu);
        EXPECT_EQ(b.maxu, c.maxu);
        EXPECT_EQ(b.minv, c.minv);
        EXPECT_EQ(b.maxv, c.maxv);
    }
}

TEST(ExtFit, RefinementNeedsRateAbovePointsAndRoom) {
    struct Case {
        double rate;
        int npoint0, nsu, nsv, su, sv;
        bool refines;
    };
    for (const Case& c :
         {Case{0.1, 1000, 1, 1, 5, 5, false},  // exactly 0.1 does not refine
          Case{0.1000001, 1000, 1, 1, 5, 5, true}, Case{0.5, 255, 1, 1, 5, 5, false},
          Case{0.5, 256, 1, 1, 5, 5, true}, Case{0.5, 256, 2, 1, 5, 5, true},
          Case{0.5, 256, 3, 1, 5, 5, false}, Case{0.5, 256, 1, 1, 2, 5, false}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.npoint0 << " " << c.nsu);
        EXPECT_EQ(srfitFlexSurfRefines(c.rate, c.npoint0, c.nsu, c.nsv, c.su, c.sv), c.refines);
    }
}

// A region of 10 vertices (four squares in a row) gets the flat mini grid; 10,201 vertices are
// thinned to 4096; neither refines.
TEST(ExtFit, SmallRegionsTakeTheMiniGridAndLargeOnesAreThinned) {
    {
        Fit f(simplefix::flatGrid(10, 10).mesh, 2, [](int l) {
            int i = 0, j = 0;
            simplefix::quadOf(l, 10, &i, &j);
            return j == 5 && i >= 3 && i < 7 ? 1 : 2;
        });
        f.regflg[2] = 0;
        simplefix::TraceLog log({26227});
        ASSERT_EQ(f.flex(), 0);
        const std::string text = log.text();
        EXPECT_EQ(f.count, 2);
        ASSERT_EQ(f.made[1], 1);
        EXPECT_EQ(f.made[2], 0);
        EXPECT_EQ(values(text, "+init_pntnum="), std::vector<double>{10});
        const std::vector<double> calc = values(text, "+calc_pntnum=");
        ASSERT_EQ(calc.size(), 1u);
        EXPECT_GE(calc[0], 25);
        EXPECT_LT(calc[0], 256);
        EXPECT_EQ(f.surf[1].mu, 2);  // up to 44 first points
        for (double u : {3.0, 5.0, 7.0})
            for (double v : {5.0, 5.5, 6.0}) {
                const double uv[2] = {u, v};
                double p[3];
                ASSERT_EQ(cagdEvalBsf(f.surf[1], uv, p), 0);
                EXPECT_NEAR(p[2], 0.0, 1e-9);
            }
        EXPECT_TRUE(values(text, "errate(2)=").empty());
    }
    {
        Fit f(simplefix::flatGrid(100, 100).mesh, 1, [](int) { return 1; });
        simplefix::TraceLog log({26227});
        ASSERT_EQ(f.flex(), 0);
        const std::string text = log.text();
        EXPECT_EQ(values(text, "+init_pntnum="), std::vector<double>{10201});
        EXPECT_EQ(values(text, "+calc_pntnum="), std::vector<double>{4096});
        ASSERT_EQ(f.made[1], 1);
        EXPECT_LT(f.err[1].maxerr, 1e-6);
        EXPECT_TRUE(values(text, "errate(2)=").empty());
    }
}

// Fairing weight: area equal to the box gives sqrt(0.1 lambda); a quarter or less sqrt(lambda).
TEST(ExtFit, FairingWeightFollowsTheFillOfTheBox) {
    struct Case {
        double area;
        double expected;  // times sqrt(lambda)
    };
    for (const Case& c : {Case{100.0, std::sqrt(0.1)}, Case{25.0, 1.0}, Case{10.0, 1.0},
                          Case{50.0, std::sqrt(0.55)}}) {
        SCOPED_TRACE(c.area);
        Fit f(simplefix::flatGrid(10, 10).mesh, 1, [](int) { return 1; });
        f.gen.lambda = 4.0;
        f.rprop[1].area = c.area;  // the box of the points is [0, 10]^2
        ASSERT_EQ(f.flex(), 0);
        EXPECT_NEAR(f.ctrl[1].fairu, 2.0 * c.expected, 1e-12);
        EXPECT_NEAR(f.ctrl[1].fairv, 2.0 * c.expected, 1e-12);
    }
}

// With every point counted as missed, a region of fewer than 256 first points is never refined;
// one of 256 or more whose bounds allow doubling is.
TEST(ExtFit, FewerThan256FirstPointsNeverRefine) {
    struct Case {
        int quads;
        bool refined;
    };
    for (const Case& c : {Case{10, false}, Case{30, true}}) {
        SCOPED_TRACE(c.quads);
        Fit f(saddle(c.quads), 1, [](int) { return 1; });
        f.gen.allowance = 0.0;
        f.gen.patchrate = 1.0;
        simplefix::TraceLog log({26227});
        ASSERT_EQ(f.flex(), 0);
        const std::string text = log.text();
        ASSERT_EQ(f.made[1], 1);
        const std::vector<double> e1 = values(text, "errate(1)=");
        ASSERT_EQ(e1.size(), 1u);
        EXPECT_GT(e1[0], 0.1);
        EXPECT_EQ(!values(text, "errate(2)=").empty(), c.refined);
    }
}

// genflg 2 keeps the primitive patches; genflg 3 fits only regions with a simple surface, keeps
// made surfaces, and re-approximates with twice the segment counts.
TEST(ExtFit, SelectionsOfTheTwoFitters) {
    auto paint = [](int l) {
        int i = 0, j = 0;
        simplefix::quadOf(l, 20, &i, &j);
        return 1 + i / 7;  // three column bands
    };
    Fit f(saddle(20), 3, paint);
    for (int i = 1; i <= 3; i++) f.simple[at(i)] = flatGuide(20.0);
    f.made[2] = 1;  // a primitive patch made before
    f.surf[2] = flatGuide(1.0);
    f.sflags[3] = 0;
    ASSERT_EQ(f.pure(), 0);
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.made[1], 1);
    EXPECT_EQ(f.made[2], 1);
    EXPECT_EQ(f.surf[2].mu, 1);  // untouched
    EXPECT_EQ(f.made[3], 0);     // no simple surface
    EXPECT_EQ(f.surf[1].mu, 3);
    EXPECT_TRUE(f.surf[1].nsgmu == 2 || f.surf[1].nsgmu == 4);
    EXPECT_TRUE(f.surf[1].nsgmv == 2 || f.surf[1].nsgmv == 4);
    EXPECT_GT(f.err[1].maxerr, 0.0);

    Fit g(saddle(20), 3, paint);
    g.made[2] = 1;
    g.surf[2] = flatGuide(1.0);
    g.sflags.assign(g.sflags.size(), 0);  // genflg 2 does not read the simple-surface flags
    ASSERT_EQ(g.flex(), 0);
    EXPECT_EQ(g.made[1], 1);
    EXPECT_EQ(g.made[3], 1);
    EXPECT_EQ(g.surf[2].mu, 1);
}

// A painted side region of the cylinder with its hemispherical cap: the stored errors are those
// of the test's own evaluation of the fit points at their frame parameters, and every point lies
// within the allowance or is counted in the logged error rate.
TEST(ExtFit, CylinderSideRegionMatchesOwnEvaluation) {
    MeshData m = simplefix::sharedMesh("cyl_hemi_20k_bin.stl");
    ASSERT_GT(m.loop.num, 1) << "the test mesh cyl_hemi_20k_bin.stl could not be read";
    PolygonProp prop{};
    srfit2CalcPolygonProp(m, nullptr, 0, nullptr, &prop);
    auto paint = [&](int l) {
        const std::array<double, 3> c = simplefix::loopCentre(prop, l);
        if (c[2] > 30.0) return 3;
        if (c[2] < 1e-6) return 4;
        return std::fabs(std::atan2(c[1], c[0])) < 0.8 ? 1 : 2;
    };
    simplefix::SimpleRun r(std::move(m), 4, paint);
    ASSERT_EQ(r.run(2, 0), 0);
    ASSERT_EQ(r.table.flags[1], 1);
    std::vector<uint8_t> regflg(5, 0), vmarks(at(r.mesh.vrtx.num), 0);
    regflg[1] = 1;
    std::vector<int> emarks(at(r.mesh.edge.num) + 1, 0), made(5, 0);
    std::vector<SurfFitCtrl> ctrl(5, SurfFitCtrl{});
    std::vector<SurfFitErr> err(5);
    std::vector<Bsf> surf(5);
    int count = 0;
    simplefix::TraceLog log({26227});
    ASSERT_EQ(srfit2GenFlexSurf(r.mesh, vmarks.data(), r.poly, emarks.data(), 4, regflg.data(),
                                r.table.frames.data(), r.map.data(), r.table.simplesrf.data(),
                                r.gen, &count, made.data(), ctrl.data(), err.data(), surf.data()),
              0);
    const std::string text = log.text();
    ASSERT_EQ(made[1], 1);
    ASSERT_TRUE(values(text, "errate(2)=").empty()) << "the stored surface is the first fit";
    // The fit points: the extended region, thinned as the fitter does.
    const RegionProp& f = r.table.frames[1];
    double origin[3], axis[3][3], ur[2], vr[2];
    for (int k = 0; k < 3; k++) {
        origin[k] = f.origin[k];
        axis[0][k] = f.axisX[k];
        axis[1][k] = f.axisY[k];
        axis[2][k] = f.axisZ[k];
    }
    std::vector<int> polys(at(r.mesh.loop.num));
    std::vector<double> pnts(3 * at(r.mesh.vrtx.num));
    int npoly = 0, npnt = 0;
    ASSERT_EQ(
        srfitGetExtendRegion(r.mesh, r.poly.normal.data(), emarks.data(), r.table.simplesrf[1], 1,
                             r.map.data(), 0.04, origin, axis, ur, vr, r.mesh.loop.num, &npoly,
                             polys.data(), r.mesh.vrtx.num, &npnt, pnts.data()),
        0);
    ASSERT_EQ(r.poly.simplflg, 0);
    ASSERT_GE(npnt, 16);
    std::vector<int> use;
    const int kept = std::min(npnt, 4096);
    for (int j = 0; j < kept; j++)
        use.push_back(npnt > 4096 ? static_cast<int>(static_cast<int64_t>(j) * npnt / 4096) : j);
    double sum = 0.0, big = 0.0;
    int over = 0;
    for (int k : use) {
        const double* p = &pnts[3 * at(k)];
        const std::array<double, 3> l = simplefix::toFrame(f, p);
        const double uv[2] = {l[0], l[1]};
        double q[3];
        ASSERT_EQ(cagdEvalBsf(surf[1], uv, q), 0);
        const double d = std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                                   (q[2] - p[2]) * (q[2] - p[2]));
        sum += d;
        big = std::max(big, d);
        if (d > r.gen.allowance) over++;
    }
    EXPECT_NEAR(err[1].meanerr, sum / kept, 1e-9);
    EXPECT_NEAR(err[1].maxerr, big, 1e-9);
    const std::vector<double> rate = values(text, "errate(1)=");
    ASSERT_EQ(rate.size(), 1u);
    EXPECT_NEAR(rate[0], static_cast<double>(over) / kept, 1e-7);
    EXPECT_LT(err[1].maxerr, 1.0);  // the fit stays on the part
    for (Bsf& s : surf) cagdFreBsf(&s);
}

// The automatic surface stage runs the fitter of sys.genflg 2 and 3: the plane of region 1 stays
// its primitive patch, the general region 2 receives a fitted surface on the plane z = 0.
TEST(ExtFit, SurfaceStageRunsTheFittersOfGenflg2And3) {
    for (int genflg : {2, 3}) {
        SCOPED_TRACE(genflg);
        simplefix::SimpleRun r(simplefix::flatGrid(20, 10).mesh, 2, [](int l) {
            int i = 0, j = 0;
            simplefix::quadOf(l, 20, &i, &j);
            return i < 10 ? 1 : 2;
        });
        r.info[1].type = kRegionPlane;
        r.info[1].prim = std::make_unique<PrimitiveDef>();
        PrimitiveDef& p = *r.info[1].prim;
        p.axis0[0] = p.axis1[1] = p.axis2[2] = 1.0;
        p.point[0] = p.point[1] = 5.0;
        r.info[2].type = kRegionGeneral;
        r.fclass[1] = FragmentClass{1, kRegionPlane, 1, 0, 0};
        r.fclass[2] = FragmentClass{3, kRegionGeneral, 2, 0, 0};
        ASSERT_EQ(r.run(2, 0), 0);
        ASSERT_EQ(r.table.flags[2], 1);
        SysParam sys;
        sys.genflg = genflg;
        sys.plnflg = 2;
        std::vector<SurfFitCtrl> ctrl(3, SurfFitCtrl{});
        std::vector<int> made(3, 7), emarks(at(r.mesh.edge.num) + 1, 0);
        std::vector<Bsf> surf(3);
        // The region topology of the two regions, which the deformation stage walks.
        BrepModel topo;
        std::vector<unsigned char> rflags(3, 1), marks(at(r.mesh.vrtx.num), 0);
        rflags[0] = 0;
        ASSERT_EQ(topo4BrepModel(r.mesh, r.poly, 2, rflags.data(), r.map.data(), r.gen,
                                 marks.data(), &topo),
                  0);
        const size_t nl = at(topo.lines.num) + 1;
        std::vector<uint8_t> curveflg(nl, 0), nodeflg(at(topo.nodes.num) + 1, 0);
        std::vector<Bcv> curves(nl);
        std::vector<CurveFitCtrl> lctrl(nl, CurveFitCtrl{0, 3, 2, 1, 1.0, 0.0});
        std::vector<double> nodepnt(3 * (at(topo.nodes.num) + 1), 0.0);
        const double tol2[2] = {0.01, 0.0038};
        simplefix::TraceLog log({30235});
        ASSERT_EQ(
            superAutoSurface(r.mesh, r.poly, emarks.data(), r.n, r.flags.data(), r.map.data(),
                             r.info, r.fclass.data(), r.table.flags.data(), r.table.frames.data(),
                             r.table.simplesrf.data(), ctrl.data(), r.basepnt.data(),
                             curveflg.data(), curves.data(), lctrl.data(), nodeflg.data(),
                             nodepnt.data(), sys, r.gen, tol2, &topo, made.data(), surf.data()),
            0);
        const std::string text = log.text();
        EXPECT_EQ(values(text, "gensurf="), std::vector<double>{2});
        ASSERT_EQ(made[1], 1);
        EXPECT_EQ(surf[1].mu, 1);  // the primitive patch stays
        ASSERT_EQ(made[2], 1);
        EXPECT_EQ(surf[2].mu, 3);
        for (double x : {11.0, 15.0, 19.0}) {
            const std::array<double, 3> l =
                simplefix::toFrame(r.table.frames[2], std::array<double, 3>{x, 5.0, 0.0}.data());
            const double uv[2] = {l[0], l[1]};
            double q[3];
            ASSERT_EQ(cagdEvalBsf(surf[2], uv, q), 0);
            EXPECT_NEAR(q[2], 0.0, 1e-6);
        }
        for (Bsf& s : surf) cagdFreBsf(&s);
        for (Bcv& c : curves) cagdFreBcv(&c);
        topoFreBrepModel(&topo);
    }
}

}  // namespace
