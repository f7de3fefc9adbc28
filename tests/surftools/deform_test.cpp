// Base-surface deformation: which surfaces are refitted, with what weights, and which fits stay.
#include "surftools/deform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surftools/target.h"
#include "tests/surftools/fixtures.h"

using surftoolsfix::axisFrame;
using surftoolsfix::graphSurface;
using surftoolsfix::LineSpec;
using surftoolsfix::loggedArrays;
using surftoolsfix::loggedValues;
using surftoolsfix::makeConSurf;

namespace {

// One surface of a deformation case: a graph over [0, 4]^2 of its frame (origin (ox, 0, 0)),
// npnt targets at height gap above it along the diagonal, its area and its fixed flag.
struct SurfCase {
    int nsu, nsv;
    double ox;
    double area;
    int npnt;
    double gap;
    bool fixed;
    double slope = 0.0;  // the surface is z = slope x; targets lie vertically above it
};

struct DeformCase {
    std::vector<int> flags;
    std::vector<RegionProp> prop;
    std::vector<FragmentClass> fclass;
    std::vector<SurfFitCtrl> ctrl;
    std::vector<Bsf> surf;
    ConSurf con;

    explicit DeformCase(const std::vector<SurfCase>& cases) {
        const size_t n = cases.size();
        flags.assign(n + 1, 1);
        flags[0] = 0;
        prop.resize(n + 1);
        fclass.resize(n + 1);
        ctrl.resize(n + 1);
        surf.resize(n + 1);
        std::vector<LineSpec> lines;
        for (size_t s = 1; s <= n; s++) {
            const SurfCase& k = cases[s - 1];
            prop[s] = axisFrame(k.ox, 0, 0, k.area);
            ctrl[s].fairu = ctrl[s].fairv = 0.1;
            ctrl[s].fixflg = k.fixed ? 1 : 0;
            const double slope = k.slope;
            surf[s] = graphSurface(k.nsu, k.nsv, 0, 4, 0, 4,
                                   [slope](double x, double) { return slope * x; });
            LineSpec l{static_cast<int>(s), {}, {}};
            for (int j = 0; j < k.npnt; j++) {
                const double x = 0.5 + 3.0 * j / (k.npnt - 1), y = 0.5 + 2.0 * j / (k.npnt - 1);
                l.targets.push_back({k.ox + x, y, slope * x + k.gap});
            }
            lines.push_back(l);
        }
        con = makeConSurf(lines);
        // The foot points start as the projections of the targets.
        EXPECT_EQ(srfitCalcLocalPnt(flags.data(), prop.data(), fclass.data(), surf.data(), &con),
                  0);
    }
    int run(double c, int passes = 1) {
        GenParam gen{};
        gen.hardness = 1.0;
        return srfitDeformBaseSurf(&con, gen, 1, passes, c, 0.0, 0.1, 0.01,
                                   static_cast<int>(flags.size()) - 1, flags.data(), prop.data(),
                                   fclass.data(), ctrl.data(), surf.data());
    }
};

TEST(DeformBaseSurf, WalksFromTheLargestGapWithGridWeightAndStiffnessOfEachSurface) {
    DeformCase d({
        {3, 8, 0, 10.0, 7, 0.05, false},   // 1: the largest surface, 19 x 49 grid
        {2, 2, 10, 5.0, 4, 0.04, false},   // 2: half its area, 13 x 13 grid
        {2, 2, 20, 1.0, 4, 0.2, false},    // 3: gap beyond the acceptance limit 0.1
        {2, 2, 30, 1.0, 4, 0.06, true},    // 4: fixed
        {9, 2, 40, 1.0, 4, 0.004, false},  // 5: gap below half the reference length
    });
    std::vector<Bsf> before(d.surf.size());
    for (size_t s = 1; s < d.surf.size(); s++) cagdCopyBsf(d.surf[s], &before[s]);
    surftoolsfix::TraceLog log({26268});
    ASSERT_EQ(d.run(5.0), 0);
    const std::string text = log.text();
    EXPECT_EQ(loggedValues(text, "msurf="), (std::vector<double>{1, 2}));
    const auto w = loggedValues(text, "weight=");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NEAR(w[0], 5.0 * 19 * 49 / 7, 1e-6);
    EXPECT_NEAR(w[1], 5.0 * 13 * 13 / 4, 1e-6);
    const auto h = loggedValues(text, "hardness=");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0], 2.0, 1e-9);
    EXPECT_NEAR(h[1], 1.25, 1e-9);
    const auto top = loggedValues(text, "*top_error=");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_NEAR(top[0], 0.2, 1e-6);
    // Both refits pull their flat surfaces up towards the targets and are kept.
    const auto err = loggedArrays(text, "error=");
    ASSERT_EQ(err.size(), 2u);
    EXPECT_NEAR(err[0][0], 0.05, 1e-6);
    EXPECT_LT(err[0][1], err[0][0]);
    EXPECT_EQ(loggedValues(text, "incnt="), std::vector<double>{2});
    EXPECT_EQ(loggedValues(text, "outnum="), std::vector<double>{11});
    EXPECT_EQ(loggedValues(text, "cntnum="), std::vector<double>{2});
    for (int s : {1, 2}) EXPECT_NE(d.surf[s].cp, before[s].cp) << "surface " << s;
    for (int s : {3, 4, 5}) EXPECT_EQ(d.surf[s].cp, before[s].cp) << "surface " << s;
}

TEST(DeformBaseSurf, GridOfEightOrMoreSegmentsIsCappedAt49) {
    for (int ns : {8, 12}) {
        DeformCase d({{ns, 1, 0, 1.0, 5, 0.05, false}});
        surftoolsfix::TraceLog log({26268});
        ASSERT_EQ(d.run(1.0), 0);
        const auto w = loggedValues(log.text(), "weight=");
        ASSERT_EQ(w.size(), 1u);
        EXPECT_NEAR(w[0], 1.0 * 49 * 7 / 5, 1e-6) << ns << " segments";
    }
}

TEST(DeformBaseSurf, FitWhoseConstraintErrorExceedsThePriorGapIsDiscarded) {
    // A steep surface z = 2x with targets 0.05 straight above it: the gap (normal distance) is
    // 0.05 / sqrt(5), while a fit that hardly moves keeps a vertical error near 0.05.
    DeformCase d({{2, 2, 0, 1.0, 4, 0.05, false, 2.0}});
    Bsf before;
    cagdCopyBsf(d.surf[1], &before);
    surftoolsfix::TraceLog log({26268});
    ASSERT_EQ(d.run(0.01), 0);
    const std::string text = log.text();
    const auto err = loggedArrays(text, "error=");
    ASSERT_EQ(err.size(), 1u);
    EXPECT_NEAR(err[0][0], 0.05 / std::sqrt(5.0), 1e-6);
    EXPECT_GT(err[0][1], err[0][0]);
    EXPECT_LE(err[0][1], 0.1);
    EXPECT_EQ(loggedValues(text, "incnt="), std::vector<double>{0});
    EXPECT_EQ(loggedValues(text, "*avelen="), std::vector<double>{0});
    EXPECT_EQ(d.surf[1].cp, before.cp);
}

TEST(DeformBaseSurf, EveryPassRefreshesTheTargetsAndLogsItsTotals) {
    DeformCase d({{2, 2, 0, 1.0, 4, 0.05, false}});
    surftoolsfix::TraceLog log({26268});
    ASSERT_EQ(d.run(5.0, 3), 0);
    const std::string text = log.text();
    EXPECT_EQ(loggedValues(text, "*loop="), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(loggedValues(text, "*top_error=").size(), 3u);
    const auto top = loggedValues(text, "*top_error=");
    // Each accepted fit brings the surface closer to its targets.
    EXPECT_LT(top[1], top[0]);
}

TEST(DeformBaseSurf, InconsistentRecordStopsWithTheTargetStatus) {
    DeformCase d({{2, 2, 0, 1.0, 4, 0.05, false}});
    d.con.lineCount[0] = 40;
    EXPECT_EQ(d.run(5.0), 9);
}

}  // namespace
