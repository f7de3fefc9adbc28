// Height-field surface deformation: the grid heights against a known height field, the centre
// and arc-length steps on a small record, the rounds and sweeps on the BOX (refinement without
// sweeps, the maxtol cut, closing gaps) and the boundary-curve pass with its rebuilt curves.
#include "surface/heightdeform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/primsurf.h"
#include "tests/surface/local_box.h"

namespace {

using namespace localbox;

TEST(GridHeight, HeightsFollowALinearFieldSampledDensely) {
    auto h = [](double u, double v) { return 0.1 + 0.01 * u - 0.02 * v; };
    // The samples cover [0,10]² at step 0.5, giving 21 × 21 = 441 points; the 11 × 11 output nodes
    // fall on the integers 0 to 10, where h is compared.
    std::vector<double> smp;
    for (int a = 0; a <= 20; a++)
        for (int c = 0; c <= 20; c++)
            smp.insert(smp.end(), {0.5 * a, 0.5 * c, h(0.5 * a, 0.5 * c)});
    const double r[2] = {0.0, 10.0};
    // Filled with -1 so that any node the call leaves unwritten fails the check; rows run in v, so
    // node (i, j) sits at j·11 + i.
    std::vector<double> out(11 * 11, -1.0);
    ASSERT_EQ(srfit2CalcGridHeightSurf(11, 11, r, r, 441, smp.data(), 3, 3, 4, 4, 1e-6, 1e-6, 1e-8,
                                       out.data()),
              0);
    for (int j = 0; j < 11; j++)
        for (int i = 0; i < 11; i++)
            EXPECT_NEAR(out[Size(j) * 11 + Size(i)], h(i, j), 1e-4) << i << "," << j;
    // With no samples the zero-height nodes alone give a flat field.
    ASSERT_EQ(srfit2CalcGridHeightSurf(11, 11, r, r, 0, smp.data(), 3, 3, 4, 4, 1e-6, 1e-6, 1.0,
                                       out.data()),
              0);
    for (double v : out) EXPECT_NEAR(v, 0.0, 1e-9);
    // A grid with a single node in the first direction is refused with status 1.
    EXPECT_EQ(srfit2CalcGridHeightSurf(1, 11, r, r, 441, smp.data(), 3, 3, 4, 4, 1e-6, 1e-6, 1e-8,
                                       out.data()),
              1);
}

TEST(HeightCentrePoints, LineVerticesAreSpreadEvenlyByArcLength) {
    // One surface z = 0; an L-shaped line (0,0) (1,0) (4,0) (4,2) of length 6, each vertex seen
    // by this surface only, vertices lifted off the plane.
    std::vector<RegionProp> frames(2, boundfix::identityFrame());
    std::vector<Bsf> surf(2);
    const double r[2] = {-5.0, 15.0};
    // The parameter range -5 to 15 in both directions covers the line's parameters 0 to 4 with
    // room to spare.
    cagdCreParaBsf(3, 2, 2, r, 3, 2, 2, r, &surf[1]);
    std::vector<FragmentClass> fclass(2, FragmentClass{});
    ConSurf con;
    ASSERT_EQ(srfitAlcConSurf(1, 4, 4, &con), 0);
    con.nlineUsed = 1;
    con.nvrtxUsed = 4;
    con.npntUsed = 4;
    con.lineStart[0] = 0;
    con.lineCount[0] = 4;
    con.lineSurf[0] = 1;
    const double xy[4][2] = {{0, 0}, {1, 0}, {4, 0}, {4, 2}};
    for (int v = 0; v < 4; v++) {
        for (int d = 0; d < 2; d++) {
            // Each vertex starts 1 off in x and y and 0.5 above the plane, while its point's foot
            // and parameters lie on the line itself.
            con.vrtxXyz[3 * Size(v) + Size(d)] = xy[v][d] + 1.0;
            con.pntXyz[3 * Size(v) + Size(d)] = xy[v][d];
            con.pntUv[2 * Size(v) + Size(d)] = xy[v][d];
        }
        con.vrtxXyz[3 * Size(v) + 2] = 0.5;
        con.vrtxFirst[Size(v)] = v;
        con.pntVrtx[Size(v)] = v;
        con.pntSurf[Size(v)] = 1;
        // Each vertex has exactly one point, and that point's next link is itself.
        con.pntNext[Size(v)] = v;
    }
    ASSERT_EQ(srfit2BoundCalcCenterPoint3(frames.data(), fclass.data(), surf.data(), &con), 0);
    // Spread evenly, the arc lengths 0, 1, 4, 6 of the feet become 0, 2, 4, 6, which puts vertex 1
    // at (2, 0) and leaves the other three at their feet.
    const double expect[4][2] = {{0, 0}, {2, 0}, {4, 0}, {4, 2}};
    for (int v = 0; v < 4; v++) {
        EXPECT_NEAR(con.vrtxXyz[3 * Size(v)], expect[v][0], 1e-12) << v;
        EXPECT_NEAR(con.vrtxXyz[3 * Size(v) + 1], expect[v][1], 1e-12) << v;
        EXPECT_NEAR(con.vrtxXyz[3 * Size(v) + 2], 0.0, 1e-12) << v;
        EXPECT_EQ(con.vrtxFlag[Size(v)], 1);
        // The stored feet are expected to move along with the vertices.
        EXPECT_LT(boundfix::dist3(&con.pntXyz[3 * Size(v)], &con.vrtxXyz[3 * Size(v)]), 1e-9);
    }
    srfitFreConSurf(&con);
}

// srfit2DeformSurface on the box with the given method, counts and maxtol.
int deformHeights(LocalBox* b, int method, int numform, int numdeform, double maxtol, double tol) {
    // Default fragment classes are built fresh on each call; tol is a by-value copy, so the
    // caller's value stays unchanged.
    std::vector<FragmentClass> fclass(7, FragmentClass{});
    return srfit2DeformSurface(&b->con, method, 0.5, numform, numdeform, 0.1, maxtol, &tol, 6,
                               b->made(), b->frames.data(), fclass.data(), b->targets.data(),
                               b->dctrl.data(), b->surf.data());
}

TEST(HeightDeform, WithoutSweepsOnlyTheRefinementBetweenRoundsRuns) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    LocalBox b(off);
    ASSERT_EQ(b.status, 0);
    b.dctrl[4].fixed = 1;
    TraceLog log;
    // Two rounds and zero sweeps: no cntnum above 0 and no msurf lines are logged, yet the segment
    // counts still change.
    ASSERT_EQ(deformHeights(&b, 1, 2, 0, 1.0, 0.01), 0);
    const std::string text = log.text();
    EXPECT_EQ(valuesOf(text, "cntnum="), std::vector<double>{0.0});
    EXPECT_EQ(countOf(text, "msurf="), 0);
    for (int i = 1; i <= 6; i++) {
        // Face 4 is marked fixed and keeps 4 segments per direction; the other faces are refined
        // to 8.
        const int want = i == 4 ? 4 : 8;
        EXPECT_EQ(b.surf[Size(i)].nsgmu, want) << "face " << i;
        EXPECT_EQ(b.surf[Size(i)].nsgmv, want) << "face " << i;
    }
}

TEST(HeightDeform, NewSurfaceBeyondMaxtolIsDropped) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    LocalBox b(off);
    ASSERT_EQ(b.status, 0);
    std::vector<std::vector<double>> nets;
    for (int i = 0; i <= 6; i++) nets.push_back(b.surf[Size(i)].cp);
    TraceLog log;
    // With maxtol 1e-9, new surfaces are made, as the msurf lines show, but every one is dropped,
    // so cntnum stays 0 and each net equals its copy.
    ASSERT_EQ(deformHeights(&b, 1, 1, 2, 1e-9, 0.01), 0);
    const std::string text = log.text();
    EXPECT_GT(countOf(text, "msurf="), 0);
    EXPECT_EQ(valuesOf(text, "cntnum="), std::vector<double>{0.0});
    for (int i = 1; i <= 6; i++) EXPECT_EQ(b.surf[Size(i)].cp, nets[Size(i)]) << "face " << i;
}

TEST(HeightDeform, FacesOffTheBoxCloseTheirLargestGap) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    for (int method : {1, 2, 3}) {
        LocalBox b(off);
        ASSERT_EQ(b.status, 0);
        const double before = vertexGap(b);
        TraceLog log;
        // Two rounds and three sweeps per method, each on a fresh box; the 0.05 offsets give a
        // starting gap above 0.04, which must shrink, and a positive cntnum.
        ASSERT_EQ(deformHeights(&b, method, 2, 3, 1.0, 0.01), 0) << method;
        const double after = vertexGap(b);
        EXPECT_GT(before, 0.04);
        EXPECT_LT(after, before) << "method " << method;
        const std::vector<double> cnt = valuesOf(log.text(), "cntnum=");
        ASSERT_EQ(cnt.size(), 1u);
        EXPECT_GT(cnt[0], 0.0) << "method " << method;
    }
}

// The number of lines of the box that hold a curve.
int curvesHeld(const BrepModel& m) {
    int n = 0;
    // Lines are numbered 1 to num; a non-null bcv counts as a held curve.
    for (int l = 1; l <= m.lines.num; l++)
        if (m.lines.entries[Size(l)].bcv) n++;
    return n;
}

TEST(HeightBoundCurve, PassesRebuildTheCurvesAndLogOneCurveBlockEach) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    // numdeform 2 and 1 log that many curve blocks; 0 still logs one block, together with a
    // numdeform_used line that only this case writes.
    const struct { int numdeform, blocks; } cases[] = {{2, 2}, {1, 1}, {0, 1}};
    for (const auto& c : cases) {
        deformfix::DeformBox b(off);
        ASSERT_EQ(b.status, 0);
        const double tol[2] = {0.01, 0.0};
        const double before = deformfix::largestGap(b.con);
        TraceLog log;
        ASSERT_EQ(
            srfit2DeformBoundCurve(6, b.made(), b.frames.data(), b.dctrl.data(), b.surf.data(),
                                   c.numdeform, 1.0, tol, &b.con, &b.box.topo.model),
            0);
        const std::string text = log.text();
        EXPECT_EQ(countOf(text, "<chkcnt_middle>="), 1) << c.numdeform;
        EXPECT_EQ(countOf(text, "<chkcnt_curve>="), c.blocks) << c.numdeform;
        EXPECT_EQ(countOf(text, "numdeform_used="), c.numdeform < 1 ? 1 : 0);
        // After each pass, every line of the model holds a curve.
        EXPECT_EQ(curvesHeld(b.box.topo.model), b.box.topo.model.lines.num) << c.numdeform;
        EXPECT_LT(deformfix::largestGap(b.con), before) << c.numdeform;
    }
}

TEST(HeightBoundCurve, SurfacesBeyondMaxdeformtolCountBeforeButNotAfterTheCurves) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    deformfix::DeformBox b(off);
    ASSERT_EQ(b.status, 0);
    const double tol[2] = {0.01, 0.0};
    TraceLog log;
    // With 1e-9, every constraint point counts in the middle block, so its count equals npntUsed,
    // and none counts in the curve block after the curves are rebuilt.
    ASSERT_EQ(srfit2DeformBoundCurve(6, b.made(), b.frames.data(), b.dctrl.data(), b.surf.data(), 1,
                                     1e-9, tol, &b.con, &b.box.topo.model),
              0);
    const std::string text = log.text();
    const std::vector<double> middle = valuesOf(text, "<chkcnt_middle>=");
    const std::vector<double> curve = valuesOf(text, "<chkcnt_curve>=");
    ASSERT_EQ(middle.size(), 1u);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(middle[0], b.con.npntUsed);
    EXPECT_EQ(curve[0], 0.0);
}

}  // namespace
