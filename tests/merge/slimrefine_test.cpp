// Slim boundary refinement on painted grids: which lines count (edge count, wander ratio, closed
// lines), which branch re-divides them (slim strip regrowth or the straight path), and what the
// re-division keeps.
#include "merge/slimrefine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify/slimgroup.h"
#include "tests/merge/merge_fixtures.h"

namespace {

using mfix::Painted;

constexpr int kTracePass = 29105;

Painted stair(int h, int a) {
    return Painted(grids::grid(40, h), 2, [a](int l) { return grids::stairRegion(l, a); });
}

std::string runPass(Painted* p, double minratio, double slimlimit, int* status) {
    std::vector<unsigned char> edgemark(static_cast<size_t>(p->m.mesh.edge.num), 0);
    mfix::LogCapture log({kTracePass});
    *status = srfit4RefineCurveBoundary(p->m.mesh, p->prop, edgemark.data(), minratio, slimlimit,
                                        p->n, p->flags.data(), p->map.data());
    return log.text();
}

long examined(const std::string& log) {
    const std::vector<long> v = mfix::intValues(log, "**refine_line=");
    return v.empty() ? -1 : v.back();
}

// With the stage's arguments 3.0 and 0.2. STAIR(4, 3): 13 edges. STAIR(5, 3): 17 edges, length
// 17 over a chord of 5, slim rate 5 / 40. STAIR(10, 3): 37 edges over a chord of sqrt(109), slim
// rate 10 / 40.
TEST(RefineCurveBoundary, StageArgumentsOnStairs) {
    struct Case {
        int h;
        bool counted;
        const char* branch;  // label logged, or nullptr
    };
    for (const Case& c :
         {Case{4, false, nullptr}, Case{5, true, "rcon="}, Case{10, true, "linear="}}) {
        SCOPED_TRACE(c.h);
        Painted p = stair(c.h, 3);
        const int total = p.size(1) + p.size(2);
        const std::vector<int> before = p.map;
        int status = -1;
        const std::string log = runPass(&p, 3.0, 0.2, &status);
        EXPECT_EQ(status, 0);
        if (!c.counted) {
            EXPECT_EQ(examined(log), 0);
            EXPECT_EQ(p.map, before);
            continue;
        }
        EXPECT_GE(examined(log), 1);
        EXPECT_TRUE(mfix::contains(log, std::string("<") + c.branch + ">")) << log;
        EXPECT_EQ(p.size(1) + p.size(2), total);
        EXPECT_EQ(p.size(0), 0);
        if (mfix::textCount(log, "**refine**", "complete") > 0) {
            EXPECT_GT(p.size(1), 0);
            EXPECT_GT(p.size(2), 0);
        }
    }
}

TEST(RefineCurveBoundary, StraightBranchMakesTheLineStraighter) {
    Painted p = stair(10, 3);
    const double offBefore = mfix::largestOffLine(p.boundary(1, 2));
    int status = -1;
    const std::string log = runPass(&p, 3.0, 0.2, &status);
    ASSERT_EQ(status, 0);
    ASSERT_GE(mfix::textCount(log, "**refine**", "complete"), 1) << log;
    EXPECT_TRUE(p.connected());
    EXPECT_LT(mfix::largestOffLine(p.boundary(1, 2)), offBefore);
}

// With ratio 1 every open line counts by its edge count: STAIR(3, 6) has 15 edges, STAIR(4, 4)
// 16.
TEST(RefineCurveBoundary, LinesOfSixteenEdgesOrMoreAreExamined) {
    struct Case {
        int h, a;
        bool counted;
    };
    for (const Case& c : {Case{3, 6, false}, Case{4, 4, true}}) {
        SCOPED_TRACE(c.h);
        Painted p = stair(c.h, c.a);
        int status = -1;
        const std::string log = runPass(&p, 1.0, 0.2, &status);
        EXPECT_EQ(status, 0);
        if (c.counted)
            EXPECT_GE(examined(log), 1);
        else
            EXPECT_EQ(examined(log), 0);
    }
}

TEST(RefineCurveBoundary, WanderRatioBoundIsIncluded) {
    // STAIR(5, 3): length 17, chord 5.
    struct Case {
        double ratio;
        bool counted;
    };
    for (const Case& c : {Case{3.4, true}, Case{3.4000001, false}}) {
        Painted p = stair(5, 3);
        int status = -1;
        const std::string log = runPass(&p, c.ratio, 0.2, &status);
        EXPECT_EQ(status, 0);
        if (c.counted)
            EXPECT_GE(examined(log), 1);
        else
            EXPECT_EQ(examined(log), 0);
    }
}

TEST(RefineCurveBoundary, SlimRateEqualToTheLimitTakesTheStraightBranch) {
    Painted p = stair(5, 3);
    std::vector<int> all;
    for (int l = 1; l < p.m.mesh.loop.num; l++) all.push_back(l);
    double rate = 0.0;
    ASSERT_EQ(srfit3CalcSlimRate(p.m.mesh, static_cast<int>(all.size()), all.data(), &rate), 0);
    int status = -1;
    const std::string log = runPass(&p, 3.0, rate, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(mfix::contains(log, "<linear=>"));
    EXPECT_FALSE(mfix::contains(log, "<rcon=>"));
}

// A zigzag island (region 2) inside region 1 on GRID(30, 30): region 1's inner boundary is one
// closed line, which is never examined even when every wander ratio passes.
TEST(RefineCurveBoundary, ClosedIslandBoundaryIsNeverExamined) {
    Painted p(grids::grid(30, 30), 2, [](int l) {
        int i = 0, j = 0;
        grids::quadOf(l, 30, &i, &j);
        const bool in = j >= 5 && j < 25 && i >= 5 + (j % 2) * 3 && i < 25 - (j % 2) * 3;
        return in ? 2 : 1;
    });
    p.flags[2] = 0;  // only region 1 takes a turn
    const std::vector<int> before = p.map;
    int status = -1;
    const std::string log = runPass(&p, 0.0, 0.2, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(examined(log), 0);
    EXPECT_EQ(p.map, before);
}

// GRID(40, 12): region 3 the bottom row, region 2 a comb on it (columns 10..29, rows 1..1 or
// 1..4 alternately), region 1 the rest. The line between 1 and 2 wanders far from its chord,
// which runs along the comb's foot: the straight path cannot divide the two regions, and the
// map stays as it was.
TEST(RefineCurveBoundary, FailedStraightPathLeavesTheMapAlone) {
    Painted p(grids::grid(40, 12), 3, [](int l) {
        int i = 0, j = 0;
        grids::quadOf(l, 40, &i, &j);
        if (j == 0) return 3;
        if (i >= 10 && i < 30 && j <= ((i % 2) ? 4 : 1)) return 2;
        return 1;
    });
    const std::vector<int> before = p.map;
    int status = -1;
    const std::string log = runPass(&p, 3.0, 0.2, &status);
    EXPECT_EQ(status, 0);
    EXPECT_GE(examined(log), 1);
    EXPECT_TRUE(mfix::contains(log, "<linear=>"));
    EXPECT_EQ(mfix::textCount(log, "**refine**", "complete"), 0);
    EXPECT_GE(mfix::textCount(log, "**refine**", "noseparation"), 1);
    const std::vector<long> codes = mfix::intValues(log, "retn1=");
    ASSERT_FALSE(codes.empty());
    for (long c : codes) EXPECT_NE(c, 0);
    EXPECT_EQ(p.map, before);
}

TEST(RefineCurveBoundary, BadInputIsReported) {
    Painted p = stair(5, 3);
    std::vector<unsigned char> edgemark(static_cast<size_t>(p.m.mesh.edge.num), 0);
    EXPECT_EQ(srfit4RefineCurveBoundary(p.m.mesh, p.prop, edgemark.data(), 3.0, 0.2, -1,
                                        p.flags.data(), p.map.data()),
              1);
    p.map[3] = 9;
    const std::vector<int> before = p.map;
    EXPECT_NE(srfit4RefineCurveBoundary(p.m.mesh, p.prop, edgemark.data(), 3.0, 0.2, p.n,
                                        p.flags.data(), p.map.data()),
              0);
    EXPECT_EQ(p.map, before);
}

}  // namespace
