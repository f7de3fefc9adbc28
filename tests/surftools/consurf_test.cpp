// Constraint-point records and their gap statistics.
#include "surftools/consurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(ConSurfRecord, AllocationSizesEveryArrayAndMarksVerticesWithoutPoints) {
    ConSurf c;
    ASSERT_EQ(srfitAlcConSurf(3, 4, 5, &c), 0);
    EXPECT_EQ(c.nline, 3);
    EXPECT_EQ(c.nvrtx, 4);
    EXPECT_EQ(c.npnt, 5);
    EXPECT_EQ(c.nlineUsed, 0);
    EXPECT_EQ(c.nvrtxUsed, 0);
    EXPECT_EQ(c.npntUsed, 0);
    EXPECT_EQ(c.lineStart, std::vector<int32_t>(3, 0));
    EXPECT_EQ(c.lineCount, std::vector<int32_t>(3, 0));
    EXPECT_EQ(c.lineSurf, std::vector<int32_t>(3, 0));
    EXPECT_EQ(c.vrtxFlag, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(c.vrtxXyz, std::vector<double>(12, 0.0));
    EXPECT_EQ(c.vrtxFirst, std::vector<int32_t>(4, -1));
    EXPECT_EQ(c.vrtxAux, std::vector<int32_t>(4, 0));
    EXPECT_EQ(c.pntFlag, std::vector<uint8_t>(5, 0));
    EXPECT_EQ(c.pntXyz, std::vector<double>(15, 0.0));
    EXPECT_EQ(c.pntUv, std::vector<double>(10, 0.0));
    EXPECT_EQ(c.pntNext, std::vector<int32_t>(5, -1));
    EXPECT_EQ(c.pntVrtx, std::vector<int32_t>(5, 0));
    EXPECT_EQ(c.pntSurf, std::vector<int32_t>(5, 0));

    ASSERT_EQ(srfitFreConSurf(&c), 0);
    EXPECT_EQ(c.nline, 0);
    EXPECT_EQ(c.nvrtx, 0);
    EXPECT_EQ(c.npnt, 0);
    EXPECT_TRUE(c.lineStart.empty());
    EXPECT_TRUE(c.vrtxXyz.empty());
    EXPECT_TRUE(c.pntNext.empty());
    EXPECT_EQ(srfitFreConSurf(&c), 0);
}

TEST(ConSurfRecord, NegativeCapacityGivesAStatusAndAnEmptyRecord) {
    const int table[3][3] = {{-1, 2, 2}, {2, -1, 2}, {2, 2, -1}};
    for (const auto& caps : table) {
        ConSurf c;
        ASSERT_EQ(srfitAlcConSurf(1, 1, 1, &c), 0);
        c.nlineUsed = 1;
        EXPECT_EQ(srfitAlcConSurf(caps[0], caps[1], caps[2], &c), 1);
        EXPECT_EQ(c.nline, 0);
        EXPECT_EQ(c.nlineUsed, 0);
        EXPECT_TRUE(c.lineStart.empty());
        EXPECT_TRUE(c.pntXyz.empty());
    }
}

// A record of three vertices at the origin and lines given as (surface, distances of their
// points from their vertices); the point of distance d lies at (d, 0, 0) or, every second one,
// (0, d, 0).
ConSurf gapRecord(const std::vector<std::pair<int, std::vector<double>>>& lines) {
    int npnt = 0;
    for (const auto& l : lines) npnt += static_cast<int>(l.second.size());
    ConSurf c;
    EXPECT_EQ(srfitAlcConSurf(static_cast<int>(lines.size()) + 1, 3, npnt + 1, &c), 0);
    c.nvrtxUsed = 3;
    for (int v = 0; v < 3; v++) c.vrtxFlag[v] = 1;
    int p = 0;
    for (size_t k = 0; k < lines.size(); k++) {
        c.lineStart[k] = p;
        c.lineCount[k] = static_cast<int>(lines[k].second.size());
        c.lineSurf[k] = lines[k].first;
        for (double d : lines[k].second) {
            c.pntFlag[p] = 1;
            c.pntXyz[3 * p + (p % 2)] = d;
            c.pntVrtx[p] = p % 3;
            c.pntSurf[p] = lines[k].first;
            p++;
        }
    }
    c.nlineUsed = static_cast<int>(lines.size());
    c.npntUsed = p;
    return c;
}

struct Gap {
    int n, over;
    double stat[3];
};

Gap evalGap(const ConSurf& c, int s, double t, int wantStatus = 0) {
    Gap g{-7, -7, {-7, -7, -7}};
    EXPECT_EQ(srfitEvalGapSurf(s, c, t, &g.n, &g.over, g.stat), wantStatus);
    return g;
}

TEST(GapStatistics, CountsAndMeasuresThePointsOfOneSurface) {
    const ConSurf c = gapRecord({{1, {0.0, 0.1, 0.3}}, {2, {0.5, 0.7}}});
    Gap g = evalGap(c, 1, 0.1);
    EXPECT_EQ(g.n, 3);
    EXPECT_EQ(g.over, 1);  // 0.1 is not over 0.1
    EXPECT_EQ(g.stat[0], 0.0);
    EXPECT_NEAR(g.stat[1], 0.3, 1e-15);
    EXPECT_NEAR(g.stat[2], 0.4 / 3.0, 1e-15);

    g = evalGap(c, 2, 0.6);
    EXPECT_EQ(g.n, 2);
    EXPECT_EQ(g.over, 1);
    EXPECT_NEAR(g.stat[0], 0.5, 1e-15);
    EXPECT_NEAR(g.stat[1], 0.7, 1e-15);
    EXPECT_NEAR(g.stat[2], 0.6, 1e-15);

    g = evalGap(c, 3, 0.1);
    EXPECT_EQ(g.n, 0);
    EXPECT_EQ(g.over, 0);
    EXPECT_EQ(g.stat[0], 1e100);
    EXPECT_EQ(g.stat[1], 0.0);
    EXPECT_EQ(g.stat[2], 0.0);
}

TEST(GapStatistics, OverCountIsStrictAtTheTolerance) {
    const ConSurf c = gapRecord({{1, {0.3, 0.25}}});
    struct Case {
        double t;
        int over;
    };
    for (const Case& k :
         {Case{0.3, 0}, Case{std::nextafter(0.3, 0.0), 1}, Case{0.25, 1}, Case{0.2, 2}}) {
        SCOPED_TRACE(k.t);
        EXPECT_EQ(evalGap(c, 1, k.t).over, k.over);
    }
}

TEST(GapStatistics, TinyGapsCountAsExactlyZero) {
    const ConSurf c = gapRecord({{1, {1e-50, 1e-51, 2e-50}}});
    const Gap g = evalGap(c, 1, 0.0);
    EXPECT_EQ(g.n, 3);
    EXPECT_EQ(g.over, 1);  // only 2e-50: its square 4e-100 is above 1e-100
    EXPECT_EQ(g.stat[0], 0.0);
    EXPECT_NEAR(g.stat[1], 2e-50, 1e-64);
}

// Lines beyond the count in use, lines of other surfaces and empty lines add nothing, not even
// to the minimum.
TEST(GapStatistics, IgnoresUnusedOtherAndEmptyLines) {
    ConSurf c = gapRecord({{1, {0.2, 0.4}}, {2, {0.0}}, {1, {}}, {1, {0.0, 9.0}}});
    c.nlineUsed = 3;
    c.lineStart[2] = 2;  // an empty line pointing at the zero gap of line 1
    const Gap g = evalGap(c, 1, 1.0);
    EXPECT_EQ(g.n, 2);
    EXPECT_EQ(g.over, 0);
    EXPECT_NEAR(g.stat[0], 0.2, 1e-15);
    EXPECT_NEAR(g.stat[1], 0.4, 1e-15);
    EXPECT_NEAR(g.stat[2], 0.3, 1e-15);
}

// Entries beyond the counts in use are reported, not read.
TEST(GapStatistics, LinesNamingEntriesOutsideTheRecordGiveAStatus) {
    auto expectEmpty = [](const Gap& g) {
        EXPECT_EQ(g.n, 0);
        EXPECT_EQ(g.over, 0);
        EXPECT_EQ(g.stat[0], 1e100);
        EXPECT_EQ(g.stat[1], 0.0);
        EXPECT_EQ(g.stat[2], 0.0);
    };
    ConSurf c = gapRecord({{1, {0.2, 0.4}}});
    c.pntVrtx[1] = 3;  // vertex entry not in use
    expectEmpty(evalGap(c, 1, 1.0, 1));
    c.pntVrtx[1] = -1;
    expectEmpty(evalGap(c, 1, 1.0, 1));
    c = gapRecord({{1, {0.2, 0.4}}});
    c.lineCount[0] = 3;  // past the points in use
    expectEmpty(evalGap(c, 1, 1.0, 1));
    c = gapRecord({{1, {0.2, 0.4}}});
    c.lineStart[0] = -1;
    expectEmpty(evalGap(c, 1, 1.0, 1));
    c = gapRecord({{1, {0.2, 0.4}}});
    c.nlineUsed = 5;  // more lines than the capacity
    expectEmpty(evalGap(c, 1, 1.0, 1));
    // A broken line of another surface is not looked at.
    c = gapRecord({{1, {0.2, 0.4}}, {2, {0.1}}});
    c.pntVrtx[2] = 99;
    EXPECT_EQ(evalGap(c, 1, 1.0).n, 2);
}

}  // namespace
