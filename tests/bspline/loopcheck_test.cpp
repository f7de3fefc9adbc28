/*
 * Tests the loop routines: validity checking with a distinct status for each fault, area, centre
 * and normal of a planar loop, crossing of two curves seen along a chosen axis, the near-pair
 * search over pieces of two curves, and detection of a fold at a joint. Loops come from
 * polygonLoop, which makes a straight cubic between each pair of consecutive corners and joins
 * them with cagdGenCloseBlop. It frees those curves once the loop is built. Every call receives
 * the same two tolerances in kTol, and each loop is released with cagdFreBlop.
 */
#include "bspline/loopcheck.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "bspline/linecurve.h"
#include "tests/bspline/reference.h"

using bsplinetest::expectPoint;
using bsplinetest::makeCurve;

namespace {

// Returns the straight cubic from the first point to the second. Its parameter runs over [0,
// length], so the crossing tests can give parameters as distances along the segment.
Bcv line(double x0, double y0, double z0, double x1, double y1, double z1) {
    const double p0[3] = {x0, y0, z0};
    const double p1[3] = {x1, y1, z1};
    Bcv c;
    EXPECT_EQ(cagdCreLineBcv(p0, p1, &c), 0);
    return c;
}

// A closed loop of straight cubics through the corners (x, y, 0) in the given order.
Blop polygonLoop(const std::vector<std::array<double, 2>>& corners) {
    std::vector<Bcv> curves;
    const size_t n = corners.size();
    for (size_t i = 0; i < n; i++) {
        const auto& a = corners[i];
        // The modulo joins the last corner back to the first, so n corners give n curves.
        const auto& b = corners[(i + 1) % n];
        curves.push_back(line(a[0], a[1], 0, b[0], b[1], 0));
    }
    Blop loop;
    EXPECT_EQ(cagdGenCloseBlop(static_cast<int>(n), curves.data(), &loop), 0);
    for (Bcv& c : curves) cagdFreBcv(&c);
    return loop;
}

Blop unitSquare() {
    return polygonLoop({{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}});
}

const double kTol[2] = {1e-6, 1e-3};

}  // namespace

// Status codes expected: 0 valid, 1 bad header, 2 bad degree, 3 too short a curve, 4 ends that do
// not meet.
TEST(CheckBlop, UnitSquareIsValidAndEachFaultGivesItsCode) {
    Blop loop = unitSquare();
    EXPECT_EQ(cagdCheckBlop(loop, kTol), 0);

    Blop moved = unitSquare();
    // Shifting x of curve 2's first control point by 0.01 breaks its joint with curve 1's end.
    moved.tbcv[2].bcv.cp[0] += 0.01;  // a curve's start moved after closing
    EXPECT_EQ(cagdCheckBlop(moved, kTol), 4);

    Blop big = unitSquare();
    big.tbcv[1].bcv.m = 257;
    EXPECT_EQ(cagdCheckBlop(big, kTol), 2);

    Blop header = unitSquare();
    // A close flag of 2 fails, as does an n3d of 5 for four curves or of 0. Flags 0 and 1 pass
    // this check.
    header.close = 2;
    EXPECT_EQ(cagdCheckBlop(header, kTol), 1);
    header.close = 1;
    header.n3d = 5;  // more than the curves it holds
    EXPECT_EQ(cagdCheckBlop(header, kTol), 1);
    header.n3d = 0;
    EXPECT_EQ(cagdCheckBlop(header, kTol), 1);

    // A curve whose end control points coincide fails on length although its range is long.
    Blop shortc = unitSquare();
    // The first and last control points are both (1,0,0), so the curve's ends coincide over the
    // range [0, 3].
    Bcv closed = makeCurve(3, {0, 0, 0, 0, 3, 3, 3, 3}, {1, 0, 0, 2, 1, 0, 0, 1, 0, 1, 0, 0});
    cagdFreBcv(&shortc.tbcv[1].bcv);
    shortc.tbcv[1].bcv = closed;
    EXPECT_EQ(cagdCheckBlop(shortc, kTol), 3);

    // An open loop is checked cyclically as well.
    Blop open = polygonLoop({{{0, 0}}, {{1, 0}}, {{1, 1}}});
    open.close = 0;
    // The corners are (0,0), (1,0) and (1,1). Moving curve 0's start to x = −0.5 parts it from
    // curve 2's end at (0,0), so the joint from last to first is checked even with close = 0.
    open.tbcv[0].bcv.cp[0] = -0.5;
    EXPECT_EQ(cagdCheckBlop(open, kTol), 4);
    for (Blop* b : {&loop, &moved, &big, &header, &shortc, &open}) cagdFreBlop(b);
}

TEST(CalcPropBlop, SquareGivesAreaCentreAndTheNormalOfItsSense) {
    Blop ccw = unitSquare();
    double centre[3], area = 0, normal[3];
    // The counterclockwise unit square gives area 1, centre (0.5, 0.5, 0) and normal +z.
    ASSERT_EQ(cagdCalcPropBlop(ccw, centre, &area, normal), 0);
    EXPECT_NEAR(area, 1.0, 1e-12);
    expectPoint(centre, 0.5, 0.5, 0, 1e-12);
    expectPoint(normal, 0, 0, 1, 1e-12);

    // This 3 by 2 rectangle runs clockwise seen from +z. Its area stays positive at 6, and the
    // sense shows only in the normal, −z.
    Blop cw = polygonLoop({{{0, 0}}, {{0, 2}}, {{3, 2}}, {{3, 0}}});
    ASSERT_EQ(cagdCalcPropBlop(cw, centre, &area, normal), 0);
    EXPECT_NEAR(area, 6.0, 1e-12);
    expectPoint(centre, 1.5, 1.0, 0, 1e-12);
    expectPoint(normal, 0, 0, -1, 1e-12);
    cagdFreBlop(&ccw);
    cagdFreBlop(&cw);
}

TEST(CalcPropBlop, VanishingChordsGiveZeroAreaAndAStatus) {
    Blop loop = unitSquare();
    // Setting para[0] = para[1] = 0.5 shrinks each curve's used range to a single parameter.
    for (LoopCurve& lc : loop.tbcv) lc.para[1] = lc.para[0] = 0.5;
    double centre[3], area = -1, normal[3] = {1, 1, 1};
    EXPECT_EQ(cagdCalcPropBlop(loop, centre, &area, normal), 4);
    EXPECT_EQ(area, 0.0);
    expectPoint(normal, 0, 0, 0, 0);
    expectPoint(centre, 0.5, 0.5, 0, 1e-12);  // the mean of the four edge midpoints
    Blop empty;
    // An empty loop gives status 5.
    EXPECT_EQ(cagdCalcPropBlop(empty, centre, &area, normal), 5);
    cagdFreBlop(&loop);
}

TEST(XrsPairBcv, CrossingDiagonalsMeetAtTheCentre) {
    const Bcv a = line(0, 0, 0, 2, 2, 0);
    const Bcv b = line(0, 2, 0, 2, 0, 0);
    const double range[2] = {0, std::sqrt(8.0)};
    int found = -1;
    double r = 0, s = 0, pa[3], pb[3];
    // The diagonals have length √8 and cross at (1,1), halfway along each, so r = s = √2 ≈
    // 1.41421356.
    ASSERT_EQ(cagzXrsPairBcv(1, a, b, range, range, 1, 1, kTol, &found, &r, &s, pa, pb), 0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(r, 1.41421356, 1e-6);
    EXPECT_NEAR(s, 1.41421356, 1e-6);
    expectPoint(pa, 1, 1, 0, 1e-6);
    expectPoint(pb, 1, 1, 0, 1e-6);

    // Plane codes outside 1..6 give −1 and set found to 0.
    EXPECT_EQ(cagzXrsPairBcv(7, a, b, range, range, 1, 1, kTol, &found, &r, &s, pa, pb), -1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(cagzXrsPairBcv(0, a, b, range, range, 1, 1, kTol, &found, &r, &s, pa, pb), -1);
    EXPECT_EQ(found, 0);

    const Bcv p = line(0, 0, 0, 2, 0, 0);
    const Bcv q = line(0, 1, 0, 2, 1, 0);
    const double pr[2] = {0, 2};
    found = -1;
    // The parallel lines y = 0 and y = 1 do not cross. The status is 0 but found is 0.
    ASSERT_EQ(cagzXrsPairBcv(1, p, q, pr, pr, 1, 1, kTol, &found, &r, &s, pa, pb), 0);
    EXPECT_EQ(found, 0);
}

TEST(XrsPairBcv, PlaneCodesChooseTheCoordinates) {
    // Skew lines: they cross seen along z (codes 1 and 4) but not along x (2, 5) or y (3, 6).
    const Bcv a = line(0, 0, 0, 2, 2, 0);
    // b lies at z = 5, so the two lines meet only when seen along z.
    const Bcv b = line(0, 2, 5, 2, 0, 5);
    const double range[2] = {0, std::sqrt(8.0)};
    // The table is indexed by plane code; entry 0 is unused.
    const int expected[7] = {0, 1, 0, 0, 1, 0, 0};
    for (int code = 1; code <= 6; code++) {
        int found = -1;
        double r = 0, s = 0, pa[3], pb[3];
        ASSERT_EQ(cagzXrsPairBcv(code, a, b, range, range, 1, 1, kTol, &found, &r, &s, pa, pb), 0)
            << code;
        EXPECT_EQ(found, expected[code]) << code;
        if (expected[code] == 1) {
            EXPECT_NEAR(r, std::sqrt(2.0), 1e-6);
            EXPECT_NEAR(s, std::sqrt(2.0), 1e-6);
        }
    }
}

TEST(XrsPairBcv, ArchCrossesAHorizontalLineWhereTheParabolaSaysSo) {
    // x = 2t, y = 4t(1 - t): y = 0.75 at t = 0.25 and 0.75.
    const Bcv arch = makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 0, 0});
    const Bcv flat = line(0, 0.75, 0, 2, 0.75, 0);
    const double ra[2] = {0, 1};
    const double rb[2] = {0, 2};
    int found = 0;
    double r = 0, s = 0, pa[3], pb[3];
    // The two values after the ranges pick the crossing. With 0.3 and 0.6 the result is r = 0.25,
    // and the flat line's arc-length parameter is s = x = 2r = 0.5.
    ASSERT_EQ(cagzXrsPairBcv(1, arch, flat, ra, rb, 0.3, 0.6, kTol, &found, &r, &s, pa, pb), 0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(r, 0.25, 1e-6);
    EXPECT_NEAR(s, 0.5, 1e-6);
    // With 0.8 and 1.4 the other crossing is found: r = 0.75 and s = 1.5.
    ASSERT_EQ(cagzXrsPairBcv(4, arch, flat, ra, rb, 0.8, 1.4, kTol, &found, &r, &s, pa, pb), 0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(r, 0.75, 1e-6);
    EXPECT_NEAR(s, 1.5, 1e-6);
}

TEST(NearPairBcv, CrossingPiecesAreFoundAndDegeneratePiecesAreNot) {
    const Bcv a = line(0, 0, 0, 2, 2, 0);
    const Bcv b = line(0, 2, 0, 2, 0, 0);
    const double whole[2] = {0, std::sqrt(8.0)};
    int found = -1;
    double r = -1, s = -1;
    ASSERT_EQ(cagdCalcNearPairBcv(a, whole, b, whole, 0.1, kTol, &found, &r, &s), 0);
    EXPECT_EQ(found, 1);
    EXPECT_NEAR(r, std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(s, std::sqrt(2.0), 1e-6);

    // The crossing lies outside the sampled piece of a: not found.
    const double before[2] = {0, 1};
    // The piece [0, 1] of a stops at about (0.707, 0.707), before the crossing at parameter √2.
    ASSERT_EQ(cagdCalcNearPairBcv(a, before, b, whole, 1.0, kTol, &found, &r, &s), 0);
    EXPECT_EQ(found, 0);

    // Zero-length pieces: nothing found, nothing divided by zero.
    const double point[2] = {1, 1};
    ASSERT_EQ(cagdCalcNearPairBcv(a, point, b, point, 1.0, kTol, &found, &r, &s), 0);
    EXPECT_EQ(found, 0);
    // A piece of a far shorter than 1/127 of b's: not sampled.
    const double tiny[2] = {1.414, 1.4142};
    // The piece has length 0.0002, against √8/127 ≈ 0.022 for b.
    ASSERT_EQ(cagdCalcNearPairBcv(a, tiny, b, whole, 1.0, kTol, &found, &r, &s), 0);
    EXPECT_EQ(found, 0);
}

TEST(CheckJointBlop, FoldBackAtAJointIsFlagged) {
    // Curve 0 runs along y = 0 past x = 2 and hooks back up to the joint (2, 1); curve 1 leaves
    // the joint straight down and crosses curve 0 at (2, 0).
    const double r2 = std::sqrt(2.0);
    // Curve 0 has degree 1 with control points (−2,0), (3,0) and (2,1). Its knots 5 and 5 + √2
    // match the leg lengths, so its parameter follows arc length.
    Bcv curves[3] = {makeCurve(1, {0, 0, 5, 5 + r2, 5 + r2}, {-2, 0, 0, 3, 0, 0, 2, 1, 0}),
                     line(2, 1, 0, 2, -3, 0), line(2, -3, 0, -2, 0, 0)};
    Blop loop;
    ASSERT_EQ(cagdGenCloseBlop(3, curves, &loop), 0);
    int flag = -1, index = -2;
    ASSERT_EQ(cagdCheckJointBlop(loop, kTol, &flag, &index), 0);
    EXPECT_EQ(flag, 1);
    // The fold is reported at index 1, where curve 0 meets curve 1.
    EXPECT_EQ(index, 1);

    Blop square = unitSquare();
    ASSERT_EQ(cagdCheckJointBlop(square, kTol, &flag, &index), 0);
    EXPECT_EQ(flag, 0);
    // No fold gives flag 0 and index −1.
    EXPECT_EQ(index, -1);

    // A line from (0,0) to (1,0) and an arch back through (0.5,1) meet only at their shared ends,
    // so no fold is reported.
    Bcv two[2] = {line(0, 0, 0, 1, 0, 0),
                  makeCurve(2, {0, 0, 0, 1, 1, 1}, {1, 0, 0, 0.5, 1, 0, 0, 0, 0})};
    Blop pair;
    ASSERT_EQ(cagdGenCloseBlop(2, two, &pair), 0);
    flag = -1;
    index = -2;
    ASSERT_EQ(cagdCheckJointBlop(pair, kTol, &flag, &index), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(index, -1);
    for (Bcv& c : curves) cagdFreBcv(&c);
    for (Bcv& c : two) cagdFreBcv(&c);
    cagdFreBlop(&loop);
    cagdFreBlop(&square);
    cagdFreBlop(&pair);
}
