// Bound-surface deformation and the centre points of constraint vertices: the grid size, the
// centre and spacing steps on small records and on the BOX, the cycle structure (refinement
// between cycles, none with one cycle) and the gaps of faces moved off the BOX.
#include "surface/bounddeform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "bspline/eval.h"
#include "bspline/primsurf.h"
#include "tests/surface/local_box.h"

namespace {

using namespace localbox;

// The cases fit floor(sqrt(P)) + 1 held within [32, 48]. 1023 gives 31 + 1 = 32 and 1024 gives 32
// + 1 = 33. 2208 lies just below 47² = 2209, so it gives 46 + 1 = 47, and 2209 gives 48. The ends
// are clamped: 0 rises to 32 and 5000 (70 + 1) falls to 48.
TEST(BoundDeform, GridSizeGrowsWithThePointCountBetween32And48) {
    const struct {
        int p, g;
    } cases[] = {{0, 32}, {1023, 32}, {1024, 33}, {1100, 34}, {2208, 47}, {2209, 48}, {5000, 48}};
    for (const auto& c : cases) EXPECT_EQ(srfit3CalcBoundGridSize(c.p), c.g) << "P = " << c.p;
}

// Two flat surfaces z = 0 in the model frame and a record of nl lines over nv vertices.
struct SmallRecord {
    // Three entries so the record can index surfaces and frames by 1 and 2 directly. Entry 0 is
    // never referred to.
    std::vector<RegionProp> frames = std::vector<RegionProp>(3, boundfix::identityFrame());
    std::vector<Bsf> surf = std::vector<Bsf>(3);
    ConSurf con;
    SmallRecord(int nl, int nv, int np) {
        const double r[2] = {-5.0, 15.0};
        // Only entries 1 and 2 are built, both over [-5, 15] in each parameter. Entry 0 stays a
        // default Bsf.
        for (int i = 1; i <= 2; i++)
            cagdCreParaBsf(3, 2, 2, r, 3, 2, 2, r, &surf[static_cast<Size>(i)]);
        // The used counts are set to the full capacities, so every line, vertex and point slot
        // must be filled by the test before the call.
        srfitAlcConSurf(nl, nv, np, &con);
        con.nlineUsed = nl;
        con.nvrtxUsed = nv;
        con.npntUsed = np;
    }
    ~SmallRecord() { srfitFreConSurf(&con); }
    // Vertex v's coordinates take the three doubles from 3v onward in vrtxXyz.
    void setVertex(int v, double x, double y, double z) {
        con.vrtxXyz[3 * Size(v)] = x;
        con.vrtxXyz[3 * Size(v) + 1] = y;
        con.vrtxXyz[3 * Size(v) + 2] = z;
    }
    // Sets point p's vertex, surface, ring successor and foot. The ring is closed only if the
    // caller's next values lead back to p.
    void setPoint(int p, int v, int s, int next, const double* foot) {
        con.pntVrtx[Size(p)] = v;
        con.pntSurf[Size(p)] = s;
        con.pntNext[Size(p)] = next;
        for (int d = 0; d < 3; d++) con.pntXyz[3 * Size(p) + Size(d)] = foot[d];
        // p becomes the vertex's ring head only while vrtxFirst[v] is still negative. Later points
        // of the same vertex keep the earlier head.
        if (con.vrtxFirst[Size(v)] < 0) con.vrtxFirst[Size(v)] = p;
    }
};

// Each vertex has exactly one point, whose next is itself. Its centre is therefore just that foot,
// 0.1 along x and 0.2 along y from the vertex.
TEST(BoundCentrePoints, VertexWithOnePointRingEndsOnItsOwnFoot) {
    SmallRecord r(1, 3, 3);
    r.con.lineStart[0] = 0;
    r.con.lineCount[0] = 3;
    r.con.lineSurf[0] = 1;
    const double xs[3] = {1.0, 5.0, 9.0}, zs[3] = {0.3, 0.2, 0.4};
    for (int v = 0; v < 3; v++) {
        r.setVertex(v, xs[v], 1.0, zs[v]);
        const double foot[3] = {xs[v] + 0.1, 1.2, 0.0};
        // next = v = p closes a ring of one point.
        r.setPoint(v, v, 1, v, foot);
    }
    ASSERT_EQ(srfit2BoundCalcCenterPoint4(r.frames.data(), r.surf.data(), &r.con), 0);
    for (int v = 0; v < 3; v++) {
        // The vertex moves onto its foot, so x becomes xs + 0.1 (for example 5.0 → 5.1).
        EXPECT_LT(boundfix::dist3(&r.con.vrtxXyz[3 * Size(v)], &r.con.pntXyz[3 * Size(v)]), 1e-9);
        EXPECT_NEAR(r.con.vrtxXyz[3 * Size(v)], xs[v] + 0.1, 1e-12);
        // The call flags every vertex it has placed with 1.
        EXPECT_EQ(r.con.vrtxFlag[Size(v)], 1);
    }
}

TEST(BoundCentrePoints, SharedStraightLineIsSpacedEvenlyAndItsEndsStay) {
    // Line 0 on surface 1 runs over vertices 0..4, line 1 on surface 2 back over 4..0.
    SmallRecord r(2, 5, 10);
    const double xs[5] = {0.0, 1.0, 3.0, 6.0, 10.0};
    r.con.lineStart[0] = 0;
    r.con.lineCount[0] = 5;
    r.con.lineSurf[0] = 1;
    r.con.lineStart[1] = 5;
    r.con.lineCount[1] = 5;
    r.con.lineSurf[1] = 2;
    for (int v = 0; v < 5; v++) {
        r.setVertex(v, xs[v], 2.0, 0.0);
        const double foot[3] = {xs[v], 2.0, 0.0};
        r.setPoint(v, v, 1, 9 - v, foot);
    }
    for (int p = 5; p < 10; p++) {
        const double foot[3] = {xs[9 - p], 2.0, 0.0};
        r.setPoint(p, 9 - p, 2, 9 - p, foot);
    }
    ASSERT_EQ(srfit2BoundCalcCenterPoint4(r.frames.data(), r.surf.data(), &r.con), 0);
    // The start spacings are 1, 2, 3 and 4. Keeping the ends at x = 0 and 10 and spacing the three
    // inner vertices evenly gives 10 / 4 = 2.5 for every step.
    for (int v = 0; v + 1 < 5; v++) {
        const double d =
            boundfix::dist3(&r.con.vrtxXyz[3 * Size(v)], &r.con.vrtxXyz[3 * Size(v + 1)]);
        EXPECT_NEAR(d, 2.5, 1e-9) << "after vertex " << v;
    }
    // Index 12 = 3 · 4 is vertex 4's x. Both ends must stay exactly where they were.
    EXPECT_EQ(r.con.vrtxXyz[0], 0.0);
    EXPECT_EQ(r.con.vrtxXyz[12], 10.0);
    // Every foot lies under its vertex again.
    for (int p = 0; p < 10; p++)
        EXPECT_LT(boundfix::dist3(&r.con.pntXyz[3 * Size(p)],
                                  &r.con.vrtxXyz[3 * Size(r.con.pntVrtx[Size(p)])]),
                  1e-9);
}

// Entry 0 of the offsets is unused; faces 1 to 6 take small offsets of both signs. The expected
// means are read before the call because the call moves the feet.
TEST(BoundCentrePoints, NodesOfTheBoxTakeTheMeanOfTheirFeet) {
    const double off[7] = {0, 0.05, -0.03, 0.05, 0.02, -0.05, 0.04};
    LocalBox b(off);
    ASSERT_EQ(b.status, 0);
    // Expected centres from the feet before the call; nodes are the line end vertices.
    std::vector<double> mean(3 * Size(b.con.nvrtxUsed), 0.0);
    for (int v = 0; v < b.con.nvrtxUsed; v++) {
        int p = b.con.vrtxFirst[Size(v)], cnt = 0;
        // Vertices that head no ring get no expected mean and are not checked below.
        if (p < 0) continue;
        do {
            for (int d = 0; d < 3; d++)
                mean[3 * Size(v) + Size(d)] += b.con.pntXyz[3 * Size(p) + Size(d)];
            cnt++;
            p = b.con.pntNext[Size(p)];
        } while (p != b.con.vrtxFirst[Size(v)] && cnt < 32);
        for (int d = 0; d < 3; d++) mean[3 * Size(v) + Size(d)] /= cnt;
    }
    ASSERT_EQ(srfit2BoundCalcCenterPoint4(b.frames.data(), b.surf.data(), &b.con), 0);
    int nodes = 0;
    for (int k = 0; k < b.con.nlineUsed; k++) {
        const int st = b.con.lineStart[Size(k)], c = b.con.lineCount[Size(k)];
        // The first and last points of each constraint line are the node vertices. These are the
        // only vertices compared with the mean.
        for (const int j : {st, st + c - 1}) {
            const Size v = Size(b.con.pntVrtx[Size(j)]);
            for (int d = 0; d < 3; d++)
                EXPECT_NEAR(b.con.vrtxXyz[3 * v + Size(d)], mean[3 * v + Size(d)], 1e-12);
            nodes++;
        }
    }
    // Guards against a record with no lines, in which case the loop above would pass while
    // checking nothing.
    EXPECT_GT(nodes, 0);
}

using Method = std::function<int(LocalBox*, double tol)>;

// Pairs a display name with a runner that deforms a LocalBox at a given tolerance and returns the
// call's status.
struct MethodCase {
    const char* name;
    Method run;
};

const MethodCase kMethods[] = {
    {"plain",
     [](LocalBox* b, double tol) {
         // Each runner passes the tolerance pair {tol, 0}, with 5 · tol as the argument before it
         // and 6 as the surface count.
         const double t[2] = {tol, 0.0};
         return srfit3DeformBoundSurface(b->start.data(), 0.1, 1.0, 5 * tol, t, 6, b->made(),
                                         b->frames.data(), b->targets.data(), b->dctrl.data(),
                                         b->surf.data(), &b->con);
     }},
    {"G 2 x 8",
     [](LocalBox* b, double tol) {
         const double t[2] = {tol, 0.0};
         // The name repeats the two integer arguments, here 2 and 8.
         return srfit3DeformBoundSurfaceGx(b->start.data(), 2, 8, 5 * tol, t, 6, b->made(),
                                           b->frames.data(), b->fctrl.data(), b->targets.data(),
                                           b->dctrl.data(), b->surf.data(), &b->con);
     }},
    {"G 1 x 4",
     [](LocalBox* b, double tol) {
         const double t[2] = {tol, 0.0};
         return srfit3DeformBoundSurfaceGx(b->start.data(), 1, 4, 5 * tol, t, 6, b->made(),
                                           b->frames.data(), b->fctrl.data(), b->targets.data(),
                                           b->dctrl.data(), b->surf.data(), &b->con);
     }},
    {"M 1 x 4",
     [](LocalBox* b, double tol) {
         const double t[2] = {tol, 0.0};
         return srfit3DeformBoundSurfaceMx(b->start.data(), 1, 4, 5 * tol, t, 6, b->made(),
                                           b->frames.data(), b->fctrl.data(), b->targets.data(),
                                           b->dctrl.data(), b->surf.data(), &b->con);
     }},
};

// Every face sits 0.05 off, so the gap before the run must exceed 0.04. Each method gets a fresh
// box, because a run changes the surfaces and the record.
TEST(BoundDeform, FacesOffTheBoxCloseTheirLargestGap) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    for (const MethodCase& m : kMethods) {
        LocalBox b(off);
        ASSERT_EQ(b.status, 0);
        const double before = vertexGap(b);
        TraceLog log;
        // The trace read just after this call holds the cntnum= line parsed below.
        ASSERT_EQ(m.run(&b, 0.01), 0) << m.name;
        const std::string text = log.text();
        const double after = vertexGap(b);
        EXPECT_GT(before, 0.04) << m.name;
        EXPECT_LT(after, before) << m.name;
        // Exactly one cntnum= value must appear, and it must be positive: at least one surface was
        // replaced.
        const std::vector<double> cnt = valuesOf(text, "cntnum=");
        ASSERT_EQ(cnt.size(), 1u) << m.name;
        EXPECT_GT(cnt[0], 0.0) << m.name;
        // The deformed faces still follow their true planes at the target points.
        for (int i = 1; i <= 6; i++)
            for (int q = 0; q < b.targets[Size(i)].count; q++) {
                double p[3];
                ASSERT_EQ(cagdEvalBsf(b.surf[Size(i)], &b.targets[Size(i)].uv[2 * Size(q)], p), 0);
                // Each target is evaluated at its own uv. Its z must stay within 0.1, twice the
                // starting offset.
                EXPECT_LT(std::fabs(p[2]), 0.1) << m.name << " face " << i;
            }
    }
}

// With tol 1.0 the largest gap, about 0.05, is below 0.1 · tol. The pass must therefore stop
// before replacing any surface.
TEST(BoundDeform, PassEndsAtTheFirstSurfaceWhoseGapIsBelowATenthOfTol) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    for (const MethodCase& m : kMethods) {
        LocalBox b(off);
        ASSERT_EQ(b.status, 0);
        std::vector<std::vector<double>> nets;
        // Copies of the control nets from before the run, compared exactly afterwards.
        for (int i = 0; i <= 6; i++) nets.push_back(b.surf[Size(i)].cp);
        TraceLog log;
        // Gaps stay below 0.05, a tenth of the tolerance 1.
        ASSERT_EQ(m.run(&b, 1.0), 0) << m.name;
        const std::string text = log.text();
        // No msurf= line and a cntnum of 0 show that no surface was deformed. The nets being equal
        // shows they were not refined either.
        EXPECT_EQ(countOf(text, "msurf="), 0) << m.name;
        EXPECT_EQ(valuesOf(text, "cntnum="), std::vector<double>{0.0}) << m.name;
        for (int i = 1; i <= 6; i++) {
            EXPECT_EQ(b.surf[Size(i)].nsgmu, 4) << m.name;
            EXPECT_EQ(b.surf[Size(i)].cp, nets[Size(i)]) << m.name;
        }
    }
}

TEST(BoundDeform, OneCycleNeverInsertsKnots) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    for (const MethodCase& m : kMethods) {
        // Index 2 is '1' only in "G 1 x 4" and "M 1 x 4", the runners whose first integer argument
        // is 1.
        if (m.name[2] != '1') continue;
        LocalBox b(off);
        ASSERT_EQ(b.status, 0);
        ASSERT_EQ(m.run(&b, 0.01), 0) << m.name;
        for (int i = 1; i <= 6; i++) {
            // Even with gaps left at tol 0.01, both directions keep their 4 segments.
            EXPECT_EQ(b.surf[Size(i)].nsgmu, 4) << m.name;
            EXPECT_EQ(b.surf[Size(i)].nsgmv, 4) << m.name;
        }
    }
}

TEST(BoundDeform, SurfacesStillMissingTheirVerticesAreRefinedOnceBelowEightSegments) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    LocalBox b(off);
    ASSERT_EQ(b.status, 0);
    // Face 2 has 8 x 4 segments, face 3 is fixed; a zero drift tolerance keeps every face from
    // being deformed, so every gap stays at least tol.
    b.surf[2] = gridPlane(0.05, 8, 4);
    // A fixed face is left out of refinement as well as deformation.
    b.dctrl[3].fixed = 1;
    const double t[2] = {0.001, 0.0};
    TraceLog log;
    ASSERT_EQ(
        srfit3DeformBoundSurface(b.start.data(), 0.0, 0.0, 0.005, t, 6, b.made(), b.frames.data(),
                                 b.targets.data(), b.dctrl.data(), b.surf.data(), &b.con),
        0);
    // A cntnum of 0 confirms that no surface was replaced, so any change in segments comes from
    // refinement alone.
    EXPECT_EQ(valuesOf(log.text(), "cntnum="), std::vector<double>{0.0});
    // The 4-segment faces 1, 4, 5 and 6 become 8 × 8. Face 2 keeps 8 × 4 and the fixed face 3
    // keeps 4 × 4. Row 0 is unused.
    const int expect[7][2] = {{0, 0}, {8, 8}, {8, 4}, {4, 4}, {8, 8}, {8, 8}, {8, 8}};
    for (int i = 1; i <= 6; i++) {
        EXPECT_EQ(b.surf[Size(i)].nsgmu, expect[i][0]) << "face " << i;
        EXPECT_EQ(b.surf[Size(i)].nsgmv, expect[i][1]) << "face " << i;
    }
    // Refinement keeps the shape: the offset plane stays where it was.
    double p[3];
    const double uv[2] = {7.3, 11.1};
    ASSERT_EQ(cagdEvalBsf(b.surf[1], uv, p), 0);
    // A tolerance of 1e-12 requires knot insertion to leave every surface point where it was.
    EXPECT_NEAR(p[2], 0.05, 1e-12);
}

}  // namespace
