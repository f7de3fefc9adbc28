// Target points: projections, target moves, parameter smoothing and respacing of the lines.
#include "surftools/target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "tests/surftools/fixtures.h"

using surftoolsfix::axisFrame;
using surftoolsfix::graphSurface;
using surftoolsfix::LineSpec;
using surftoolsfix::makeConSurf;

namespace {

// Two surfaces: 1 the plane z = 1 (frame origin (0, 0, 1)), 2 the plane z = 3 (origin
// (0, 0, 3)), each the flat graph over [0, 4] x [0, 4] of its frame.
struct TwoPlanes {
    std::vector<int> flags = {0, 1, 1};
    std::vector<RegionProp> prop = {RegionProp{}, axisFrame(0, 0, 1), axisFrame(0, 0, 3)};
    std::vector<FragmentClass> fclass = std::vector<FragmentClass>(3);
    std::vector<Bsf> surf;
    TwoPlanes() {
        surf.resize(3);
        for (int s = 1; s <= 2; s++)
            surf[s] = graphSurface(2, 2, 0, 4, 0, 4, [](double, double) { return 0.0; });
    }
};

void expectPoint(const ConSurf& c, int p, double x, double y, double z) {
    EXPECT_NEAR(c.pntXyz[3 * p], x, 1e-9) << "point " << p;
    EXPECT_NEAR(c.pntXyz[3 * p + 1], y, 1e-9) << "point " << p;
    EXPECT_NEAR(c.pntXyz[3 * p + 2], z, 1e-9) << "point " << p;
}

TEST(TargetPoints, TargetsAreProjectedOntoTheirSurfacesInTheSurfaceFrame) {
    for (int shape : {0, 1}) {
        TwoPlanes t;
        t.fclass[1].shape = t.fclass[2].shape = static_cast<uint8_t>(shape);
        ConSurf c = makeConSurf({{1, {{1, 1, 5}, {3, 2, -1}}, {}}, {2, {{0.5, 3.5, 0}}, {}}});
        ASSERT_EQ(
            srfitCalcLocalPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), &c),
            0);
        expectPoint(c, 0, 1, 1, 1);
        expectPoint(c, 1, 3, 2, 1);
        expectPoint(c, 2, 0.5, 3.5, 3);
    }
}

// A line starting at the vertex where the line before it ended gets that vertex's foot on its own
// surface: the same foot on the same surface, another one on another surface.
TEST(TargetPoints, LinesSharingAVertexProjectItOntoTheirOwnSurface) {
    for (int shape : {0, 1}) {
        TwoPlanes t;
        t.fclass[1].shape = t.fclass[2].shape = static_cast<uint8_t>(shape);
        ConSurf c = makeConSurf({{1, {{1, 1, 5}, {2, 2, 5}}, {}},
                                 {1, {{0, 0, 0}, {3, 1, 0}}, {}},
                                 {2, {{0, 0, 0}, {3, 3, -2}}, {}},
                                 {2, {{0, 0, 0}, {0.5, 2, 4}}, {}}});
        // Points 2, 4 and 6 start their lines at the vertex of the point before them.
        c.pntVrtx[2] = 1;
        c.pntVrtx[4] = 3;
        c.pntVrtx[6] = 5;
        ASSERT_EQ(
            srfitCalcLocalPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), &c),
            0);
        const double expected[8][3] = {{1, 1, 1}, {2, 2, 1}, {2, 2, 1}, {3, 1, 1},
                                       {3, 1, 3}, {3, 3, 3}, {3, 3, 3}, {0.5, 2, 3}};
        for (int p = 0; p < 8; p++) {
            SCOPED_TRACE("shape " + std::to_string(shape));
            expectPoint(c, p, expected[p][0], expected[p][1], expected[p][2]);
        }
    }
}

TEST(TargetPoints, LinesOfUnflaggedSurfacesAreLeftAlone) {
    TwoPlanes t;
    t.flags[2] = 0;
    ConSurf c = makeConSurf({{1, {{1, 1, 5}}, {}}, {2, {{1, 1, 5}}, {}}});
    ASSERT_EQ(srfitCalcLocalPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), &c),
              0);
    expectPoint(c, 0, 1, 1, 1);
    expectPoint(c, 1, 1, 1, 5);
}

TEST(TargetPoints, InconsistentRecordIsRefusedUnchanged) {
    TwoPlanes t;
    ConSurf c = makeConSurf({{1, {{1, 1, 5}, {2, 2, 5}}, {}}});
    c.lineCount[0] = 3;
    EXPECT_EQ(srfitCalcLocalPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), &c),
              9);
    expectPoint(c, 0, 1, 1, 5);
    c.lineCount[0] = 2;
    c.pntVrtx[1] = 7;
    EXPECT_EQ(srfitOptLocalPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), &c),
              9);
}

TEST(TargetPoints, InitialTargetsSmoothInnerParametersAndOnlyReEvaluateTwoPointLines) {
    TwoPlanes t;
    ConSurf c = makeConSurf({{1, {{0.5, 0.5, 9}, {3, 3, 9}}, {{0.5, 0.5}, {3, 3}}},
                             {2, {{0, 0, 9}, {3, 0, 9}, {3, 3, 9}}, {{0, 0}, {3, 0}, {3, 3}}}});
    ASSERT_EQ(
        srfitInitTargetPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), 0.1, &c),
        0);
    // The two-point line keeps its parameters; its points are the surface at them.
    EXPECT_DOUBLE_EQ(c.pntUv[0], 0.5);
    EXPECT_DOUBLE_EQ(c.pntUv[1], 0.5);
    EXPECT_DOUBLE_EQ(c.pntUv[2], 3.0);
    EXPECT_DOUBLE_EQ(c.pntUv[3], 3.0);
    expectPoint(c, 0, 0.5, 0.5, 1);
    expectPoint(c, 1, 3, 3, 1);
    // Every round projects the middle target (the foot of the round before) back to its own
    // parameters and gives it the mean of the three: 16 such rounds.
    double u = 3.0, v = 0.0;
    for (int r = 0; r < 16; r++) {
        u = (0.0 + u + 3.0) / 3.0;
        v = (0.0 + v + 3.0) / 3.0;
    }
    EXPECT_NEAR(c.pntUv[6], u, 1e-12);
    EXPECT_NEAR(c.pntUv[7], v, 1e-12);
    // Every vertex moved to its ring mean (its own foot point) and is flagged.
    for (int p = 0; p < 5; p++) {
        EXPECT_EQ(c.vrtxFlag[p], 1);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(c.vrtxXyz[3 * p + k], c.pntXyz[3 * p + k], 1e-9);
    }
}

// Two planes through the line y = 2, z = 0 (model frame): 1 the plane z = 0, 2 the plane
// z = 2 (y - 2), each the graph over [0, 4] x [0, 4]. Five vertices at y = 2.2 on plane 1, each
// shared by a line on either plane (rings of two), with the parameters of their feet.
struct CrossingPlanes {
    std::vector<int> flags = {0, 1, 1};
    std::vector<RegionProp> prop = {RegionProp{}, axisFrame(0, 0, 0), axisFrame(0, 0, 0)};
    std::vector<FragmentClass> fclass = std::vector<FragmentClass>(3);
    std::vector<Bsf> surf;
    ConSurf con;
    static constexpr int kCount = 5;
    CrossingPlanes() {
        surf.resize(3);
        surf[1] = graphSurface(2, 2, 0, 4, 0, 4, [](double, double) { return 0.0; });
        surf[2] = graphSurface(2, 2, 0, 4, 0, 4, [](double, double y) { return 2.0 * (y - 2.0); });
        srfitAlcConSurf(2, kCount, 2 * kCount, &con);
        con.nlineUsed = 2;
        con.nvrtxUsed = kCount;
        con.npntUsed = 2 * kCount;
        for (int k = 0; k < 2; k++) {
            con.lineStart[k] = k * kCount;
            con.lineCount[k] = kCount;
            con.lineSurf[k] = k + 1;
        }
        for (int v = 0; v < kCount; v++) {
            const double x = 0.5 + 0.75 * v;
            con.vrtxXyz[3 * v] = x;
            con.vrtxXyz[3 * v + 1] = 2.2;
            con.vrtxXyz[3 * v + 2] = 0.0;
            con.vrtxFirst[v] = v;
            const int a = v, b = kCount + v;  // the vertex's point on plane 1 and on plane 2
            con.pntVrtx[a] = con.pntVrtx[b] = v;
            con.pntSurf[a] = 1;
            con.pntSurf[b] = 2;
            con.pntNext[a] = b;
            con.pntNext[b] = a;
            // Feet: the vertex itself on plane 1, (x, 2.04, 0.08) on plane 2.
            con.pntUv[2 * a] = x;
            con.pntUv[2 * a + 1] = 2.2;
            con.pntUv[2 * b] = x;
            con.pntUv[2 * b + 1] = 2.04;
        }
    }
};

TEST(TargetPoints, InitialTargetsSettleWhereTheSurfacesMeet) {
    CrossingPlanes t;
    ASSERT_EQ(srfitInitTargetPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), 0.1,
                                 &t.con),
              0);
    // Independent truth: the distances of each target to the two planes.
    for (int v = 0; v < CrossingPlanes::kCount; v++) {
        const double* p = &t.con.vrtxXyz[3 * v];
        EXPECT_LT(std::fabs(p[2]), 0.002) << "vertex " << v;
        EXPECT_LT(std::fabs(2.0 * p[1] - p[2] - 4.0) / std::sqrt(5.0), 0.002) << "vertex " << v;
        EXPECT_NEAR(p[0], 0.5 + 0.75 * v, 1e-9) << "vertex " << v;
    }
}

// Targets that already lie on their surface, evenly spaced along a straight line, stay where
// they are, whatever parameters the line held before: each round smooths the parameters of the
// feet it has just projected (here the targets' own), which an even straight run keeps. Smoothing
// the held parameters instead would throw the projections away and pull every target to the
// surface point of those parameters.
TEST(TargetPoints, InitialTargetsOnTheirSurfaceStayWhateverTheHeldParameters) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> held;
    };
    const Case cases[] = {
        {"the feet's own parameters", {{0.5, 2}, {1.25, 2}, {2, 2}, {2.75, 2}, {3.5, 2}}},
        {"all at one corner", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"reversed along the other axis", {{2, 3.5}, {2, 2.75}, {2, 2}, {2, 1.25}, {2, 0.5}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TwoPlanes t;
        LineSpec line{1, {}, k.held};
        for (int j = 0; j < 5; j++) line.targets.push_back({0.5 + 0.75 * j, 2.0, 1.0});
        ConSurf c = makeConSurf({line});
        ASSERT_EQ(srfitInitTargetPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(),
                                     0.1, &c),
                  0);
        for (int j = 0; j < 5; j++) {
            EXPECT_NEAR(c.vrtxXyz[3 * j], 0.5 + 0.75 * j, 1e-9) << "target " << j;
            EXPECT_NEAR(c.vrtxXyz[3 * j + 1], 2.0, 1e-9) << "target " << j;
            EXPECT_NEAR(c.vrtxXyz[3 * j + 2], 1.0, 1e-9) << "target " << j;
            expectPoint(c, j, 0.5 + 0.75 * j, 2.0, 1.0);
        }
    }
}

TEST(TargetPoints, RingWalksSkipVerticesWithoutPoints) {
    TwoPlanes t;
    ConSurf c;
    ASSERT_EQ(srfitAlcConSurf(1, 2, 1, &c), 0);
    c.nlineUsed = 1;
    c.nvrtxUsed = 2;
    c.npntUsed = 1;
    c.lineCount[0] = 1;
    c.lineSurf[0] = 1;
    c.pntVrtx[0] = 0;
    c.pntNext[0] = 0;
    c.vrtxFirst[0] = 0;
    c.vrtxFirst[1] = -1;  // a vertex with no points
    const double lone[3] = {7, 8, 9};
    for (int k = 0; k < 3; k++) c.vrtxXyz[3 + k] = lone[k];
    c.vrtxXyz[2] = 4;
    ASSERT_EQ(
        srfitInitTargetPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), 0.1, &c),
        0);
    ASSERT_EQ(
        srfitOptTargetPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), 10.0, &c),
        0);
    EXPECT_EQ(c.vrtxFlag[1], 0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(c.vrtxXyz[3 + k], lone[k]);
    EXPECT_EQ(c.vrtxFlag[0], 1);
    EXPECT_NEAR(c.vrtxXyz[2], 1.0, 1e-9);
}

// One vertex at (1, 1, z) shared by a line on each plane: its ring mean is (1, 1, 2).
ConSurf sharedVertex(double z) {
    ConSurf c;
    srfitAlcConSurf(2, 1, 2, &c);
    c.nlineUsed = 2;
    c.nvrtxUsed = 1;
    c.npntUsed = 2;
    for (int k = 0; k < 2; k++) {
        c.lineStart[k] = k;
        c.lineCount[k] = 1;
        c.lineSurf[k] = k + 1;
        c.pntVrtx[k] = 0;
        c.pntSurf[k] = k + 1;
        c.pntNext[k] = 1 - k;
    }
    c.vrtxFirst[0] = 0;
    c.vrtxXyz[0] = c.vrtxXyz[1] = 1.0;
    c.vrtxXyz[2] = z;
    return c;
}

TEST(TargetPoints, TargetMovesToTheRingMeanOnlyWithinTheTolerance) {
    struct Case {
        double t;
        double z;  // the target's height afterwards
        int flag;
    };
    for (const Case& k : {Case{0.4, 1.5, 0}, Case{0.5, 2.0, 1}, Case{0.6, 2.0, 1}}) {
        TwoPlanes t;
        ConSurf c = sharedVertex(1.5);
        ASSERT_EQ(srfitOptTargetPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(),
                                    k.t, &c),
                  0);
        EXPECT_NEAR(c.vrtxXyz[2], k.z, 1e-12) << "t " << k.t;
        EXPECT_EQ(c.vrtxFlag[0], k.flag) << "t " << k.t;
        expectPoint(c, 0, 1, 1, 1);
        expectPoint(c, 1, 1, 1, 3);
    }
}

// A line on plane 1 of the given parameters; its points' positions are the targets.
ConSurf paramLine(const std::vector<std::pair<double, double>>& uv) {
    LineSpec l{1, {}, uv};
    for (size_t j = 0; j < uv.size(); j++) l.targets.push_back({0, 0, 0});
    return makeConSurf({l});
}

TEST(TargetPoints, UniformSpacingSpreadsParametersEvenlyAlongTheirPolyline) {
    TwoPlanes t;
    ConSurf c = paramLine({{0, 0}, {0.5, 0}, {1, 0}, {3, 0}, {3, 3}});
    ASSERT_EQ(srfitUniformLocalPnt(t.flags.data(), t.prop.data(), t.surf.data(), &c), 0);
    // Length 6 over four gaps: arc lengths 1.5, 3, 4.5.
    const double expect[5][2] = {{0, 0}, {1.5, 0}, {3, 0}, {3, 1.5}, {3, 3}};
    for (int j = 0; j < 5; j++) {
        EXPECT_NEAR(c.pntUv[2 * j], expect[j][0], 1e-12);
        EXPECT_NEAR(c.pntUv[2 * j + 1], expect[j][1], 1e-12);
        expectPoint(c, j, expect[j][0], expect[j][1], 1.0);
    }
}

TEST(TargetPoints, UniformSpacingOfATwoPointLineOnlyReEvaluates) {
    TwoPlanes t;
    ConSurf c = paramLine({{0.25, 1}, {2, 3.5}});
    ASSERT_EQ(srfitUniformLocalPnt(t.flags.data(), t.prop.data(), t.surf.data(), &c), 0);
    EXPECT_EQ(c.pntUv[0], 0.25);
    EXPECT_EQ(c.pntUv[3], 3.5);
    expectPoint(c, 0, 0.25, 1, 1);
    expectPoint(c, 1, 2, 3.5, 1);
}

TEST(TargetPoints, UniformSpacingStatuses) {
    TwoPlanes t;
    {
        ConSurf c = paramLine({{1, 1}});
        EXPECT_EQ(srfitUniformLocalPnt(t.flags.data(), t.prop.data(), t.surf.data(), &c), 1);
    }
    {
        // All parameters equal: nothing to spread, they are kept and the points re-evaluated.
        ConSurf c = paramLine({{1, 2}, {1, 2}, {1, 2}, {1, 2}});
        ASSERT_EQ(srfitUniformLocalPnt(t.flags.data(), t.prop.data(), t.surf.data(), &c), 0);
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(c.pntUv[2 * j], 1.0);
            EXPECT_EQ(c.pntUv[2 * j + 1], 2.0);
            expectPoint(c, j, 1, 2, 1);
        }
    }
    // n inner points that all fall on the last piece: 30 fit on one piece, 31 do not.
    for (int inner : {30, 31}) {
        std::vector<std::pair<double, double>> uv(static_cast<size_t>(inner + 1), {0.0, 0.0});
        uv.push_back({4.0, 0.0});
        ConSurf c = paramLine(uv);
        const int status = srfitUniformLocalPnt(t.flags.data(), t.prop.data(), t.surf.data(), &c);
        if (inner == 30) {
            ASSERT_EQ(status, 0);
            for (int j = 0; j <= inner + 1; j++)
                EXPECT_NEAR(c.pntUv[2 * j], 4.0 * j / (inner + 1), 1e-12);
        } else {
            EXPECT_EQ(status, 2);
            for (int j = 0; j <= inner; j++) EXPECT_EQ(c.pntUv[2 * j], 0.0);
        }
    }
}

// Three points on plane 1 (z = 1): target 0 lies 2b above the plane with its foot at the target
// itself; targets 1 and 2 lie on the plane with their feet b above. So S = 2b and D = a + 2b.
ConSurf movingLine(double a, double b) {
    ConSurf c = makeConSurf({{1, {{1, 1, 1 + a}, {2, 1, 1}, {3, 1, 1}}, {}}});
    c.pntXyz[5] = 1 + b;
    c.pntXyz[8] = 1 + b;
    return c;
}

TEST(TargetPoints, FootPointsMovingTwiceTheGapOnlyMoveWithinTheLineTolerance) {
    TwoPlanes t;
    // D = 2S exactly: etol = 2S / 3 = 1/3; point 0 moves 0.5 > etol and stays.
    ConSurf c = movingLine(0.5, 0.25);
    surftoolsfix::TraceLog log({26228});
    ASSERT_EQ(srfitOptLocalPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), &c),
              0);
    const std::string text = log.text();
    expectPoint(c, 0, 1, 1, 1.5);
    expectPoint(c, 1, 2, 1, 1);
    expectPoint(c, 2, 3, 1, 1);
    const auto etol = surftoolsfix::loggedValues(text, "etol=");
    ASSERT_EQ(etol.size(), 1u);
    EXPECT_NEAR(etol[0], 1.0 / 3.0, 1e-7);
    const auto sums = surftoolsfix::loggedArrays(text, "error_dist=");
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_NEAR(sums[0][0], 0.5, 1e-7);
    EXPECT_NEAR(sums[0][1], 1.0, 1e-7);
    // D just below 2S: every foot point takes its new place.
    ConSurf d = movingLine(0.4375, 0.25);
    ASSERT_EQ(srfitOptLocalPnt(t.flags.data(), t.prop.data(), t.fclass.data(), t.surf.data(), &d),
              0);
    expectPoint(d, 0, 1, 1, 1);
    expectPoint(d, 1, 2, 1, 1);
}

}  // namespace
