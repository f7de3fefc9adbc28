// The simple-surface fitters: construction by point count, the harder fits and their statistics.
#include "surface/simplefit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/surface/simple_fixtures.h"

using namespace simplefix;

namespace {

// Extent of region r's vertices along the three axes of its frame: min and max per axis.
std::array<double, 6> frameExtent(const SimpleRun& r, int reg) {
    std::array<double, 6> b = {1e100, -1e100, 1e100, -1e100, 1e100, -1e100};
    for (int v : r.regionVertices(reg)) {
        const auto p = vertex(r.mesh, v);
        const auto l = toFrame(r.table.frames[static_cast<std::size_t>(reg)], p.data());
        for (int k = 0; k < 3; k++) {
            b[2 * k] = std::min(b[2 * k], l[k]);
            b[2 * k + 1] = std::max(b[2 * k + 1], l[k]);
        }
    }
    return b;
}

TEST(SimpleFit, ConstructionFollowsThePointCount) {
    struct Case {
        int nu, nv;       // GRID(nu, nv) as one region
        int degree;       // 1 the widened plane, 3 the polynomial copy or the least-squares fit
        double widen;     // parameter span / vertex extent along each frame axis
        bool lsq;         // least-squares statistics present
        double longSpan;  // parameter span along the long side
    };
    const Case cases[] = {
        {2, 1, 1, 2.0, false, 4.0},  // 4 polygons, 6 base points: the widened plane
        {3, 1, 3, 1.0, false, 3.0},  // 6 polygons, 8 points, no polynomial: copy over the box
        {6, 4, 3, 1.0, true, 6.0},   // 35 points: least squares
    };
    for (const Case& c : cases) {
        SimpleRun r(flatGrid(c.nu, c.nv).mesh, 1, [](int) { return 1; });
        ASSERT_EQ(r.run(2, 0), 0);
        ASSERT_EQ(r.table.flags[1], 1) << c.nu;
        const Bsf& s = r.table.simplesrf[1];
        EXPECT_EQ(s.mu, c.degree) << c.nu;
        const auto ext = frameExtent(r, 1);
        const double spanU = s.brku[static_cast<std::size_t>(s.nsgmu)] - s.brku[0];
        const double spanV = s.brkv[static_cast<std::size_t>(s.nsgmv)] - s.brkv[0];
        EXPECT_NEAR(spanU, c.widen * (ext[1] - ext[0]), 1e-9) << c.nu;
        EXPECT_NEAR(spanV, c.widen * (ext[3] - ext[2]), 1e-9) << c.nu;
        EXPECT_NEAR(std::max(spanU, spanV), c.longSpan, 1e-9) << c.nu;
        if (c.degree == 3 && !c.lsq) {
            EXPECT_NEAR(s.brku[0], ext[0], 1e-9);
            EXPECT_NEAR(s.brkv[0], ext[2], 1e-9);
            EXPECT_EQ(r.table.polysrf[1].present, 0);  // fewer than 8 polygons
        }
        EXPECT_EQ(r.stat[1].uform > 0.0, c.lsq) << c.nu;
        if (c.lsq) {
            EXPECT_LE(r.stat[1].maxerr, 1e-9) << c.nu;
        } else {
            EXPECT_EQ(r.stat[1].meanerr, 0.0) << c.nu;  // measured by projection, not stored
            EXPECT_EQ(r.stat[1].maxerr, 0.0) << c.nu;
        }
    }
}

TEST(SimpleFit, ThresholdsAtSevenEightTwentyThreeAndTwentyFourBasePoints) {
    SimpleRun r(flatGrid(6, 4).mesh, 1, [](int) { return 1; });
    ASSERT_EQ(r.run(2, 0), 0);
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 1, r.map.data(), &set), 0);
    struct Case {
        int points;
        int degree;
        bool lsq;
    };
    for (const Case c :
         {Case{7, 1, false}, Case{8, 3, false}, Case{23, 3, false}, Case{24, 3, true}}) {
        // The first `points` vertices column by column from the left are the base points.
        std::vector<uint8_t> base(static_cast<std::size_t>(r.mesh.vrtx.num), 0);
        std::vector<int> verts = r.regionVertices(1);
        std::sort(verts.begin(), verts.end(), [&](int a, int b) {
            const auto pa = vertex(r.mesh, a), pb = vertex(r.mesh, b);
            return pa[0] != pb[0] ? pa[0] < pb[0] : pa[1] < pb[1];
        });
        for (int k = 0; k < c.points; k++)
            base[static_cast<std::size_t>(verts[static_cast<std::size_t>(k)])] = 1;
        std::vector<uint8_t> sflags(2, 0);
        std::vector<Bsf> srf(2);
        std::vector<SimpleSurfProp> st(2, SimpleSurfProp{});
        ASSERT_EQ(srfit3GenSimpleSurface2(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                          r.table.polysrf.data(), set, r.ctrl.data(), base.data(),
                                          0.5, sflags.data(), srf.data(), st.data()),
                  0);
        ASSERT_EQ(sflags[1], 1) << c.points;
        EXPECT_EQ(srf[1].mu, c.degree) << c.points;
        EXPECT_EQ(st[1].uform > 0.0, c.lsq) << c.points;
        EXPECT_EQ(st[1].fix, 0) << c.points;  // every base point lies on the flat surface
    }
    srfitFrePolygonSet(&set);
}

TEST(SimpleFit, HardFitPassesByPointCount) {
    const int table[][2] = {{23, 0}, {63, 0}, {64, 1}, {255, 1}, {256, 2}, {5000, 2}};
    for (const auto& t : table) EXPECT_EQ(srfit3HardFitPasses(t[0]), t[1]) << t[0];
}

// The first "maxlen=" value of the log: the largest residual of the first fit.
double loggedFirstMax(const std::string& log) {
    const std::string key = "<maxlen=>";
    const std::size_t at = log.find(key);
    double v = 0.0;
    if (at != std::string::npos) std::sscanf(log.c_str() + at + key.size(), "%lf", &v);
    return v;
}

// A bumpy 16 x 16 grid (289 vertices) as one region.
NamedMesh bumpyGrid() {
    return gridMesh(16, 16, [](int i, int j) {
        return Point3{double(i), double(j), 0.8 * std::sin(0.7 * i) * std::cos(0.5 * j)};
    });
}

TEST(SimpleFit, MissedToleranceMarksTheRegionFixedAndRefits) {
    for (int variant : {1, 2, 3}) {
        SimpleRun r(bumpyGrid().mesh, 1, [](int) { return 1; });
        ASSERT_EQ(r.run(0, 0), 0);  // frames and polynomials
        PolygonSet set;
        srfitInitPolygonSet(&set);
        ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 1, r.map.data(), &set), 0);
        std::vector<uint8_t> all(static_cast<std::size_t>(r.mesh.vrtx.num), 1);
        for (double tol : {1e-9, 1e3}) {
            std::vector<uint8_t> sflags(2, 0);
            std::vector<Bsf> srf(2);
            std::vector<SimpleSurfProp> st(2, SimpleSurfProp{});
            TraceLog log({26233});
            int status = 0;
            if (variant == 1) {
                status = srfit3GenSimpleSurface1(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                                 r.table.polysrf.data(), set, r.ctrl.data(), tol,
                                                 sflags.data(), srf.data(), st.data());
            } else if (variant == 2) {
                status = srfit3GenSimpleSurface2(
                    r.mesh, 1, r.flags.data(), r.table.frames.data(), r.table.polysrf.data(), set,
                    r.ctrl.data(), all.data(), tol, sflags.data(), srf.data(), st.data());
            } else {
                status = srfit3GenSimpleSurface3(
                    r.mesh, 1, r.flags.data(), r.table.frames.data(), r.table.polysrf.data(), set,
                    r.ctrl.data(), all.data(), tol, sflags.data(), srf.data(), st.data());
            }
            const std::string text = log.text();
            ASSERT_EQ(status, 0);
            ASSERT_EQ(sflags[1], 1);
            const bool missed = tol < 1.0;
            EXPECT_EQ(st[1].fix, missed ? 1 : 0) << variant;
            EXPECT_EQ(text.find("<***fix_surface>") != std::string::npos, missed) << variant;
            // Variants 2 and 3 refit twice (289 points) unless the tolerance is met.
            const bool loops = missed && variant != 1;
            EXPECT_EQ(text.find("<numloop=>           2") != std::string::npos, loops) << variant;
            EXPECT_EQ(text.find("<sorted_maxbperr=>") != std::string::npos, variant == 3);
            if (variant != 1 && missed) {
                // A kept refit has one more segment each way per pass.
                EXPECT_GT(srf[1].nsgmu, 2) << variant;
                EXPECT_LT(st[1].maxerr, loggedFirstMax(text)) << variant;
            } else {
                EXPECT_EQ(srf[1].nsgmu, 2) << variant;
            }
            // The statistics are the residuals of the points at their frame parameters.
            double mean = 0.0, max = 0.0;
            residuals(srf[1], r.table.frames[1], r.mesh, r.regionVertices(1), &mean, &max);
            EXPECT_NEAR(st[1].meanerr, mean, 1e-9) << variant;
            EXPECT_NEAR(st[1].maxerr, max, 1e-9) << variant;
            EXPECT_GT(st[1].uform, 0.0);
            EXPECT_GT(st[1].vform, 0.0);
            for (Bsf& b : srf) cagdFreBsf(&b);
        }
        srfitFrePolygonSet(&set);
    }
}

}  // namespace
