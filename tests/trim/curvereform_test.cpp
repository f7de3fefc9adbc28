// The trim-curve reform passes: loop marks, write-back of reformed loops and the repeated pass
// (the choice of passes by cross level is tested through the stage driver, in tests/app).
#include "trim/curvereform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/trim/cross_support.h"
#include "tests/trim/trace_support.h"
#include "trim/crossing.h"

using crosstest::bezier2D;
using crosstest::bulgingSquare;
using crosstest::framesOf;
using crosstest::line2D;
using crosstest::linesFrom;
using crosstest::planePatch;
using crosstest::polyline2D;
using crosstest::surfaceWith;
using trimtest::countOf;
using trimtest::intLine;

namespace {

// The tolerance pair handed unchanged to every pass and to the crossing check in confirmedOf, so a
// test confirms crossings with the same tolerances the passes used; kTol[0] also bounds the joint
// gaps in widestJoint checks.
const double kTol[2] = {0.01, 0.5};

// Four lines round [0, 20]^2, each starting where the one before ends, with no curve crossing
// another, so the pass is expected to mark it 0 and leave it unchanged.
std::vector<Bcv> plainSquare() {
    return {line2D(0, 0, 20, 0), line2D(20, 0, 20, 20), line2D(20, 20, 0, 20), line2D(0, 20, 0, 0)};
}

// Two straight curves crossing between fixed ends: the crossing is confirmed, method 31 cannot
// part them.
std::vector<Bcv> bowTie() {
    return {line2D(-10, -10, 10, 10), line2D(10, 10, 10, -10), line2D(10, -10, -10, 10),
            line2D(-10, 10, -10, -10)};
}

// The figure-eight of eight curves: curve 0 dips across curve 3, curves 1 and 2 lie between.
std::vector<Bcv> figureEightOfEight() {
    return {bezier2D(3, {-10, 0, -5, -8, 5, -8, 10, 0}),
            line2D(10, 0, 6, -1),
            line2D(6, -1, 0, -2),
            line2D(0, -2, 0, -30),
            line2D(0, -30, -3, -22),
            line2D(-3, -22, -6, -14),
            line2D(-6, -14, -8, -7),
            line2D(-8, -7, -10, 0)};
}

// Copies the loop's first n3d curves into one array, runs the crossing check on them over
// planePatch(100), and returns how many crossings it confirms; the pair table and the parameter
// table (two entries per pair) are sized to kCrossTableSize. A nonzero status fails the test, but
// the count is still returned, and it stays -1 if the check never sets it.
int confirmedOf(const Blop& loop) {
    std::vector<Bcv> c;
    for (int k = 0; k < loop.n3d; k++) c.push_back(loop.tbcv[static_cast<size_t>(k)].bcv);
    std::vector<CrossPair> p(kCrossTableSize);
    std::vector<double> x(2 * kCrossTableSize);
    int count = -1;
    EXPECT_EQ(srfit3CheckSelfInterBlop2(loop.n3d, c.data(), planePatch(100), kTol, &count, p.data(),
                                        x.data()),
              0);
    return count;
}

// Euclidean distance between two 3D points, reading three doubles from each pointer.
double dist(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The widest joint of a stored loop.
double widestJoint(const Blop& loop) {
    // Measures the gap from the last control point of curve k (at offset 3 * (ncp - 1)) to the
    // first control point of the next curve. The index wraps, so with six curves, curve 5 is
    // measured against curve 0. An empty loop gives 0.
    double w = 0;
    for (int k = 0; k < loop.n3d; k++) {
        const Bcv& a = loop.tbcv[static_cast<size_t>(k)].bcv;
        const Bcv& b = loop.tbcv[static_cast<size_t>((k + 1) % loop.n3d)].bcv;
        w = std::max(w, dist(&a.cp[3 * static_cast<size_t>(a.ncp - 1)], b.cp.data()));
    }
    return w;
}

// The ASSERT on n3d ends only this helper, so a loop of the wrong length skips the per-curve
// comparison. Curves are compared by control points alone.
void expectSameLoop(const Blop& a, const Blop& b, const char* name) {
    ASSERT_EQ(a.n3d, b.n3d) << name;
    EXPECT_EQ(a.nuv, b.nuv) << name;
    EXPECT_EQ(a.line, b.line) << name;
    for (int k = 0; k < a.n3d; k++) {
        EXPECT_EQ(a.tbcv[static_cast<size_t>(k)].bcv.cp, b.tbcv[static_cast<size_t>(k)].bcv.cp)
            << name;
    }
}

// The run's surfaces: flags, trimmed surfaces (entry 0 unused), lineflags and marks.
struct Stage {
    // Entry 0 of flags and tbsf is a placeholder, so surface i sits at index i, as the passes
    // index it. nsurf leaves the placeholder out, and each add flags its surface 1.
    std::vector<unsigned char> flags{0};
    std::vector<TrimSurface> tbsf{TrimSurface{}};
    std::vector<int> lineflags;
    std::vector<int> xblops;
    int nsurf() const { return static_cast<int>(tbsf.size()) - 1; }
    void add(TrimSurface t) {
        flags.push_back(1);
        tbsf.push_back(std::move(t));
    }
};

// The base fixture gives access to the trace written during the test through log().
class CurveReformPass : public trimtest::TraceTest {};

}  // namespace

TEST_F(CurveReformPass, MarksSayWhatThePassFound) {
    struct Case {
        const char* name;
        std::vector<Bcv> loop;
        int mark;
        bool changed;
    } cases[] = {
        {"no crossing", plainSquare(), 0, false},
        {"polygons only", bulgingSquare(), 1, false},
        {"not reformed", bowTie(), 3, false},
        {"reformed", crosstest::figureEight(), 2, true},
    };
    Stage run;
    for (const Case& c : cases) {
        run.add(surfaceWith(c.loop, linesFrom(1, static_cast<int>(c.loop.size()))));
    }
    const std::vector<TrimSurface> before = run.tbsf;
    // Nine lineflags entries cover every line number used here (at most 4). The five xblops
    // entries are the placeholder plus the four surfaces.
    run.lineflags.assign(9, 0);
    run.xblops.assign(5, 0);
    const SimpleSurface frames = framesOf(4);
    ASSERT_EQ(superReformTrimCurve1(run.nsurf(), run.flags, &run.tbsf, frames, kTol, &run.lineflags,
                                    &run.xblops),
              0);
    for (int i = 0; i < 4; i++) {
        const Case& c = cases[i];
        // The mark for case i is at i + 1, because surface 0 is the placeholder.
        EXPECT_EQ(run.xblops[static_cast<size_t>(i + 1)], c.mark) << c.name;
        if (!c.changed)
            expectSameLoop(run.tbsf[static_cast<size_t>(i + 1)].outer,
                           before[static_cast<size_t>(i + 1)].outer, c.name);
    }
    // The figure-eight lost its curve 1 (line 2).
    const Blop& fig = run.tbsf[4].outer;
    EXPECT_EQ(fig.n3d, 3);
    EXPECT_EQ(fig.line, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(run.lineflags, (std::vector<int>{0, 0, -1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(confirmedOf(fig), 0);

    const std::string log = this->log();
    EXPECT_NE(log.find(intLine("*cnum=", 3)), std::string::npos);
    EXPECT_NE(log.find(intLine("*znum=", 2)), std::string::npos);
    EXPECT_NE(log.find(intLine("*xnum=", 1)), std::string::npos);
    // Exactly three xblops lines are expected in the trace for this run of four surfaces.
    EXPECT_EQ(countOf(log, "<xblops=>"), 3);
}

TEST_F(CurveReformPass, CompactsAReformedLoopOfEight) {
    Stage run;
    run.add(surfaceWith(figureEightOfEight(), {5, 6, 7, 8, 9, 10, 11, 12}));
    run.lineflags.assign(13, 0);
    run.xblops.assign(2, 0);
    ASSERT_EQ(superReformTrimCurve1(1, run.flags, &run.tbsf, framesOf(1), kTol, &run.lineflags,
                                    &run.xblops),
              0);
    EXPECT_EQ(run.xblops[1], 2);
    const Blop& loop = run.tbsf[1].outer;
    ASSERT_EQ(loop.n3d, 6);
    EXPECT_EQ(loop.tbcv.size(), 6u);  // slots 6 and 7 released
    EXPECT_EQ(loop.line, (std::vector<int>{5, 8, 9, 10, 11, 12}));
    EXPECT_EQ(loop.node, (std::vector<int>{1, 4, 5, 6, 7, 8}));
    EXPECT_EQ(loop.bound, (std::vector<int>{11, 14, 15, 16, 17, 18}));
    EXPECT_EQ(loop.partner, (std::vector<int>{21, 24, 25, 26, 27, 28}));
    EXPECT_EQ(loop.sense, std::vector<int>(6, 1));
    std::vector<int> flags(13, 0);
    // Only the two removed lines are flagged -1; all other entries stay 0.
    flags[6] = flags[7] = -1;
    EXPECT_EQ(run.lineflags, flags);
    // Every slot's interval is its curve's range; the parameter-space curves are gone.
    for (const LoopCurve& lc : loop.tbcv) {
        // After write-back, each slot's interval is reset to its curve's breakpoint range.
        EXPECT_EQ(lc.para[0], lc.bcv.brk[0]);
        EXPECT_EQ(lc.para[1], lc.bcv.brk[static_cast<size_t>(lc.bcv.nsgm)]);
    }
    EXPECT_EQ(loop.nuv, 0);
    EXPECT_TRUE(loop.uv.empty());
    // The compacted loop must still close to kTol[0] at every joint and have no confirmed
    // crossing.
    EXPECT_LE(widestJoint(loop), kTol[0]);
    EXPECT_EQ(confirmedOf(loop), 0);
}

TEST_F(CurveReformPass, IndexesOutsideTheirTablesAreNotWritten) {
    // The figure-eight's removed curve carries line 99 and the marks table has no entry for the
    // second surface's loop.
    Stage run;
    run.add(surfaceWith(plainSquare(), {1, 2, 3, 4}));
    run.add(surfaceWith(crosstest::figureEight(), {1, 99, 3, 4}));
    run.lineflags.assign(5, 0);
    run.xblops.assign(2, 0);
    ASSERT_EQ(superReformTrimCurve1(2, run.flags, &run.tbsf, framesOf(2), kTol, &run.lineflags,
                                    &run.xblops),
              0);
    EXPECT_EQ(run.lineflags, std::vector<int>(5, 0));
    EXPECT_EQ(run.xblops, (std::vector<int>{0, 0}));
    // Four curves become three, even though neither table could record it.
    EXPECT_EQ(run.tbsf[2].outer.n3d, 3);  // the reform itself went through
    const std::string log = this->log();
    EXPECT_NE(log.find(intLine("lineflags_outside=", 99)), std::string::npos);
    EXPECT_NE(log.find(intLine("xblops_outside=", 2)), std::string::npos);
}

// framesOf(1) gives one frame for two surfaces, so surface 2 has none. Surface 1's outer loop has
// only two curves, and its crossing inner loop is skipped along with it.
TEST_F(CurveReformPass, LoopsTooShortOrWithoutFramePassTheSurfaceOver) {
    // Surface 1: outer loop of two curves (its crossing inner loop is passed over with it);
    // surface 2: no frame in the simple-surface table.
    Stage run;
    TrimSurface t = surfaceWith({line2D(0, 0, 20, 0), line2D(20, 0, 0, 0)}, {1, 2});
    t.ninner = 1;
    t.inner.push_back(surfaceWith(crosstest::figureEight(), {1, 2, 3, 4}).outer);
    run.add(std::move(t));
    run.add(surfaceWith(crosstest::figureEight(), {1, 2, 3, 4}));
    run.lineflags.assign(5, 0);
    run.xblops.assign(4, 0);
    ASSERT_EQ(superReformTrimCurve1(2, run.flags, &run.tbsf, framesOf(1), kTol, &run.lineflags,
                                    &run.xblops),
              0);
    // No mark is set, and both figure-eights keep all four curves.
    EXPECT_EQ(run.xblops, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(run.tbsf[1].inner[0].n3d, 4);
    EXPECT_EQ(run.tbsf[2].outer.n3d, 4);
}

// xblops starts with surface 1 marked 3 and surface 2 marked 0. Only the marked surface is
// retried: the trace shows three attempts, each still finding one crossing. The mark, and all
// seven curves, stay as they were.
TEST_F(CurveReformPass, RepeatedPassTriesALoopAtMostThreeTimes) {
    // Curves 1 and 3 cross, and the run 1 .. 3 starts and ends at the same point (20, 0), so
    // neither chord fitter of method 34 can replace it: the loop stays marked 3.
    const std::vector<Bcv> loop = {line2D(0, 0, 20, 0),    polyline2D({20, 0, 25, 5, 30, -5}),
                                   line2D(30, -5, 30, 5),  polyline2D({30, 5, 25, -5, 20, 0}),
                                   line2D(20, 0, 20, -20), line2D(20, -20, 0, -20),
                                   line2D(0, -20, 0, 0)};
    Stage run;
    run.add(surfaceWith(loop, linesFrom(1, 7)));
    run.add(surfaceWith(plainSquare(), linesFrom(8, 4)));
    run.lineflags.assign(12, 0);
    run.xblops = {0, 3, 0};
    ASSERT_EQ(superReformTrimCurve5(2, run.flags, &run.tbsf, kTol, &run.lineflags, &run.xblops), 0);
    const std::string log = this->log();
    EXPECT_EQ(countOf(log, intLine("loop=", 0)), 1);
    EXPECT_EQ(countOf(log, intLine("loop=", 2)), 1);
    EXPECT_EQ(countOf(log, intLine("loop=", 3)), 0);
    EXPECT_EQ(countOf(log, "<*xross_surf=>"), 3);  // the plain square is never taken
    EXPECT_EQ(countOf(log, intLine("*xnum=", 1)), 3);
    EXPECT_EQ(run.xblops, (std::vector<int>{0, 3, 0}));
    EXPECT_EQ(run.tbsf[1].outer.n3d, 7);
}

// Each curve joins vertex 2i mod 5 to vertex 2i + 2 mod 5 (0→2, 2→4, 4→1, 1→3, 3→0), so every side
// crosses two others.
TEST_F(CurveReformPass, RepeatedPassStopsOnceNoLoopCrosses) {
    // A pentagram marked 3: method 34 replaces one crossing run by its chord, leaving a triangle.
    const double kPi = 3.14159265358979323846;
    double v[5][2];
    for (int j = 0; j < 5; j++) {
        // Vertices lie 20 from the origin, 72 degrees apart, starting at 90 degrees: j = 0 gives
        // (0, 20).
        v[j][0] = 20 * std::cos((90 + 72 * j) * kPi / 180);
        v[j][1] = 20 * std::sin((90 + 72 * j) * kPi / 180);
    }
    std::vector<Bcv> star;
    for (int i = 0; i < 5; i++) {
        const double* a = v[(2 * i) % 5];
        const double* b = v[(2 * i + 2) % 5];
        star.push_back(line2D(a[0], a[1], b[0], b[1]));
    }
    Stage run;
    run.add(surfaceWith(star, linesFrom(1, 5)));
    run.lineflags.assign(6, 0);
    run.xblops = {0, 3};
    ASSERT_EQ(superReformTrimCurve5(1, run.flags, &run.tbsf, kTol, &run.lineflags, &run.xblops), 0);
    const std::string log = this->log();
    // One attempt is enough. It confirms no crossing, sets the mark to 2, and leaves three curves.
    // Two lineflags become -1, one for each of the two curves removed from five.
    EXPECT_EQ(countOf(log, intLine("loop=", 0)), 1);
    EXPECT_EQ(countOf(log, intLine("loop=", 1)), 0);
    EXPECT_EQ(countOf(log, intLine("*xnum=", 0)), 1);
    EXPECT_EQ(run.xblops[1], 2);
    EXPECT_EQ(run.tbsf[1].outer.n3d, 3);
    EXPECT_EQ(std::count(run.lineflags.begin(), run.lineflags.end(), -1), 2);
}
