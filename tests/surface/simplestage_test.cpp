// The simple-surface stage on flat grids, its level switches, and regions painted by geometry on
// realistic meshes, checked against the test's own measures.
#include "surface/simplestage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bspline/project.h"
#include "surface/simplefit.h"
#include "tests/surface/simple_fixtures.h"

using namespace simplefix;

namespace {

TEST(SimpleStage, FlatGridRegionGetsAnExactBicubicSurface) {
    SimpleRun r(flatGrid(20, 20).mesh, 1, [](int) { return 1; });
    ASSERT_EQ(r.run(2, 0), 0);
    ASSERT_EQ(r.table.flags[1], 1);
    const SimpleSurfProp& st = r.stat[1];
    EXPECT_LE(st.meanerr, 1e-9);
    EXPECT_LE(st.maxerr, 1e-9);
    EXPECT_EQ(st.fix, 0);
    EXPECT_NEAR(st.box[4], 0.0, 1e-12);
    EXPECT_NEAR(st.box[5], 0.0, 1e-12);
    EXPECT_EQ(st.npoint, 441);
    const Bsf& s = r.table.simplesrf[1];
    EXPECT_EQ(s.mu, 3);
    EXPECT_EQ(s.mv, 3);
    EXPECT_EQ(s.nsgmu, 2);
    EXPECT_EQ(s.nsgmv, 2);
    // The surface lies in the hull of its net: every control point in z = 0 puts it there.
    for (std::size_t k = 2; k < s.cp.size(); k += 3) EXPECT_NEAR(s.cp[k], 0.0, 1e-9);
    for (int v = 0; v < r.mesh.vrtx.num; v++) {
        const auto p = vertex(r.mesh, v);
        double uv[2], foot[3];
        ASSERT_EQ(cagdProjPntBsfInit(s, p.data(), uv, foot), 0);
        ASSERT_EQ(cagdProjPntBsf(s, p.data(), uv, foot), 0);
        EXPECT_NEAR(std::hypot(foot[0] - p[0], foot[1] - p[1], foot[2] - p[2]), 0.0, 1e-9) << v;
        EXPECT_EQ(r.basepnt[static_cast<std::size_t>(v)], 1) << v;  // every normal agrees
    }
}

TEST(SimpleStage, LevelOutsideTheTableMakesNoSurfaceAndNoBasePoint) {
    SimpleRun r(flatGrid(20, 20).mesh, 2, [](int l) { return l <= 400 ? 1 : 2; });
    for (int level : {3, -1}) {
        ASSERT_EQ(r.run(level, 0), 0);
        for (int i = 0; i <= 2; i++) EXPECT_EQ(r.table.flags[i], 0) << level;
        for (uint8_t b : r.basepnt) EXPECT_EQ(b, 0) << level;
    }
    // Level 0 marks every vertex.
    ASSERT_EQ(r.run(0, 0), 0);
    for (uint8_t b : r.basepnt) EXPECT_EQ(b, 1);
    EXPECT_EQ(r.table.flags[1], 1);
    EXPECT_EQ(r.table.flags[2], 1);
}

TEST(SimpleStage, WithoutGenerationLevelTheSurfacesAreTheFittersOwn) {
    // A curved grid, so that a re-parameterisation would have something to change.
    SimpleRun r(gridMesh(12, 8,
                         [](int i, int j) {
                             const double a = 1.2 * i / 12.0;
                             return Point3{10.0 * std::cos(a), 10.0 * std::sin(a), 1.0 * j};
                         })
                    .mesh,
                1, [](int) { return 1; });
    TraceLog log({26233});
    ASSERT_EQ(r.run(2, 0), 0);
    const std::string text = log.text();
    EXPECT_EQ(text.find("<paraform=>"), std::string::npos);
    ASSERT_EQ(r.table.flags[1], 1);
    // The fitter run by hand on the stage's frames, polynomials and base points.
    std::vector<uint8_t> sflags(2, 0);
    std::vector<Bsf> srf(2);
    std::vector<SimpleSurfProp> st(2, SimpleSurfProp{});
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 1, r.map.data(), &set), 0);
    ASSERT_EQ(srfit3GenSimpleSurface3(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                      r.table.polysrf.data(), set, r.ctrl.data(), r.basepnt.data(),
                                      r.gen.maxtol2, sflags.data(), srf.data(), st.data()),
              0);
    srfitFrePolygonSet(&set);
    const Bsf& a = r.table.simplesrf[1];
    ASSERT_EQ(a.cp.size(), srf[1].cp.size());
    EXPECT_EQ(std::memcmp(a.cp.data(), srf[1].cp.data(), a.cp.size() * sizeof(double)), 0);
    EXPECT_EQ(a.knotu, srf[1].knotu);
    EXPECT_EQ(a.knotv, srf[1].knotv);
    EXPECT_EQ(r.stat[1].maxerr, st[1].maxerr);
}

TEST(SimpleStage, GenerationLevelsRunTheirProjectorsAndKeepOnlyBetterSurfaces) {
    // A cylinder piece classified as a cylinder: its projector is the cylinder projection.
    for (int genlevel : {1, 2, 3, 4, 5}) {
        SimpleRun r(gridMesh(12, 8,
                             [](int i, int j) {
                                 const double a = 1.2 * i / 12.0;
                                 return Point3{10.0 * std::cos(a), 10.0 * std::sin(a), 1.0 * j};
                             })
                        .mesh,
                    1, [](int) { return 1; });
        r.info[1].type = 3;
        r.fclass[1].region = 1;
        ASSERT_EQ(r.run(2, 0), 0);
        const SimpleSurfProp before = r.stat[1];
        TraceLog log({26233});
        ASSERT_EQ(r.run(2, genlevel), 0) << genlevel;
        const std::string text = log.text();
        ASSERT_EQ(r.table.flags[1], 1);
        // Whatever the projector, a kept surface is no farther from the mesh than the fitter's.
        EXPECT_LE(r.stat[1].maxerr, before.maxerr) << genlevel;
        if (text.find("<change=>") == std::string::npos) {
            EXPECT_EQ(r.stat[1].maxerr, before.maxerr) << genlevel;
        } else {
            EXPECT_NE(text.find("<paraform=>"), std::string::npos) << genlevel;
        }
    }
}

TEST(SimpleStage, RefusesTablesSmallerThanTheRegionCount) {
    SimpleRun r(flatGrid(4, 4).mesh, 1, [](int) { return 1; });
    r.stat.resize(1);
    EXPECT_EQ(r.run(2, 0), 1);
}

// No region: the stage has nothing to fit and changes nothing, whatever the levels; a negative
// count is refused.
TEST(SimpleStage, NoRegionIsAnEmptyRun) {
    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        SimpleRun r(flatGrid(4, 4).mesh, 0, [](int) { return 0; });
        ASSERT_EQ(r.table.flags.size(), 2u);
        r.stat[0].npoint = 9;
        r.basepnt.assign(r.basepnt.size(), 3);
        EXPECT_EQ(r.run(level, 5), 0);
        EXPECT_EQ(r.stat[0].npoint, 9);
        for (uint8_t b : r.basepnt) EXPECT_EQ(b, 3);
        for (uint8_t f : r.table.flags) EXPECT_EQ(f, 0);
        r.n = -1;
        EXPECT_EQ(r.run(level, 5), 1);
    }
}

// Regions painted by geometry on the realistic meshes: the statistics of every least-squares
// surface equal the test's own residuals of the base points at their frame parameters.
void expectResidualsMatch(const SimpleRun& r) {
    for (int i = 1; i <= r.n; i++) {
        ASSERT_EQ(r.table.flags[static_cast<std::size_t>(i)], 1) << i;
        std::vector<int> base;
        for (int v : r.regionVertices(i)) {
            if (r.basepnt[static_cast<std::size_t>(v)] != 0) base.push_back(v);
        }
        ASSERT_GE(base.size(), 24u) << i;
        double mean = 0.0, max = 0.0;
        residuals(r.table.simplesrf[static_cast<std::size_t>(i)],
                  r.table.frames[static_cast<std::size_t>(i)], r.mesh, base, &mean, &max);
        EXPECT_NEAR(r.stat[static_cast<std::size_t>(i)].meanerr, mean, 1e-9) << i;
        EXPECT_NEAR(r.stat[static_cast<std::size_t>(i)].maxerr, max, 1e-9) << i;
    }
}

TEST(SimpleStageShared, CylinderWithHemisphereInThreeRegions) {
    // Radius 10 about z from z = 0 to 30, capped by a hemisphere: bottom disc, side, cap.
    MeshData m = sharedMesh("cyl_hemi_20k_bin.stl");
    ASSERT_GT(m.loop.num, 1);
    PolygonProp pp{};
    srfit2CalcPolygonProp(m, nullptr, 0, nullptr, &pp);
    std::vector<int> region(static_cast<std::size_t>(m.loop.num), 0);
    for (int l = 1; l < m.loop.num; l++) {
        const auto c = loopCentre(pp, l);
        region[static_cast<std::size_t>(l)] = c[2] < 1e-6 ? 1 : (c[2] < 30.0 ? 2 : 3);
    }
    SimpleRun r(std::move(m), 3, [&](int l) { return region[static_cast<std::size_t>(l)]; });
    ASSERT_EQ(r.run(2, 0), 0);
    expectResidualsMatch(r);
    const Bsf& disc = r.table.simplesrf[1];
    for (std::size_t k = 2; k < disc.cp.size(); k += 3) EXPECT_NEAR(disc.cp[k], 0.0, 1e-6);
}

TEST(SimpleStageShared, TorusInFourQuarters) {
    MeshData m = sharedMesh("torus_20k_bin.stl");
    ASSERT_GT(m.loop.num, 1);
    PolygonProp pp{};
    srfit2CalcPolygonProp(m, nullptr, 0, nullptr, &pp);
    std::vector<int> region(static_cast<std::size_t>(m.loop.num), 0);
    for (int l = 1; l < m.loop.num; l++) {
        const auto c = loopCentre(pp, l);
        region[static_cast<std::size_t>(l)] = (c[0] >= 0.0 ? 1 : 2) + (c[1] >= 0.0 ? 0 : 2);
    }
    SimpleRun r(std::move(m), 4, [&](int l) { return region[static_cast<std::size_t>(l)]; });
    ASSERT_EQ(r.run(2, 0), 0);
    expectResidualsMatch(r);
}

}  // namespace
