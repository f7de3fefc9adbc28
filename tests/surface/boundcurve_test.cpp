// Boundary curves between surfaces: the straight edges of a box of planes, vertices spread along
// them, repeat calls and the three passes, lines without a curve.
#include "surface/boundcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "surface/confill.h"
#include "tests/surface/bound_fixtures.h"

namespace {

using namespace boundfix;
using Size = std::size_t;

// The box with its constraint record filled.
struct FilledBox : BoxRun {
    // Filled by srfit3GenConSurf from the box topology and freed in the destructor.
    ConSurf con;
    // Stays -1 when the topology build failed, so tests asserting 0 stop before touching con.
    int status = -1;
    FilledBox() {
        if (topo.status != 0) return;
        // The record must be allocated before it is filled: the model's numblin lines, with
        // numbvrtx as both the vertex and the point capacity.
        srfitAlcConSurf(topo.model.numblin, topo.model.numbvrtx, topo.model.numbvrtx, &con);
        // All six face regions are flagged as made (made[0] is 0), each with the identity frame
        // and its own plane.
        status = srfit3GenConSurf(topo.nm.mesh, topo.model, 6, made.data(), frames.data(),
                                  surf.data(), &con);
    }
    ~FilledBox() { srfitFreConSurf(&con); }
};

// Distance of x from the segment a-b.
double segmentDistance(const double* a, const double* b, const double* x) {
    // Projects x onto the line through a and b, then clamps to the segment: for a = (0,0,0), b =
    // (20,0,0) and x = (25,1,0), t = 25/20 = 1.25 clamps to 1, so the foot is b and the distance
    // is sqrt(26), about 5.10.
    double ab[3], ax[3];
    for (int d = 0; d < 3; d++) {
        ab[d] = b[d] - a[d];
        ax[d] = x[d] - a[d];
    }
    const double l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = (ab[0] * ax[0] + ab[1] * ax[1] + ab[2] * ax[2]) / l2;
    // Without the clamp a point beyond an end would be measured against the infinite line and
    // could pass as lying on the edge.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double f[3] = {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]};
    return dist3(f, x);
}

// The pair is passed unchanged to every curve call, and kTol[0] also bounds the arc fit's
// deviation below.
const double kTol[2] = {0.01, 0.0038};

TEST(BoundCurve, EveryBoxEdgeGetsItsStraightCubicWithVerticesSpreadEvenly) {
    FilledBox box;
    ASSERT_EQ(box.status, 0);
    // Six regions with a gap limit of 0.1, the position that the statistics test fills with
    // maxdeformtol 0.5.
    ASSERT_EQ(srfit2GenBoundCurve(6, box.made.data(), box.surf.data(), 0.1, kTol, &box.con,
                                  &box.topo.model),
              0);
    // A cube has 12 edges, each a line between two faces.
    ASSERT_EQ(box.topo.model.lines.num, 12);
    for (int j = 1; j <= 12; j++) {
        SCOPED_TRACE(testing::Message() << "line " << j);
        const BrepLine& line = box.topo.model.lines.entries[static_cast<Size>(j)];
        ASSERT_EQ(line.flag, 1);
        ASSERT_TRUE(line.bcv);
        const Bcv& c = *line.bcv;
        EXPECT_EQ(c.m, 3);
        const BrepNode& na = box.topo.model.nodes.entries[static_cast<Size>(line.snode)];
        const BrepNode& nb = box.topo.model.nodes.entries[static_cast<Size>(line.enode)];
        const double a[3] = {na.x, na.y, na.z}, b[3] = {nb.x, nb.y, nb.z};
        // Exactly 20 apart, so snode and enode are the two ends of one cube edge and not a
        // diagonal.
        EXPECT_NEAR(dist3(a, b), 20.0, 1e-12);  // a true cube edge
        // 51 evenly spaced parameters from the first to the last breakpoint; each point must lie
        // on the segment, which shows the curve is straight.
        for (int i = 0; i <= 50; i++) {
            double x[3];
            cagdEvalBcv(c, c.brk.front() + (c.brk.back() - c.brk.front()) * i / 50, x);
            EXPECT_LT(segmentDistance(a, b, x), 1e-9);
        }
        double x[3];
        // The curve must start at the start node and end at the end node, not run the other way.
        cagdEvalBcv(c, c.brk.front(), x);
        EXPECT_LT(dist3(x, a), 1e-9);
        cagdEvalBcv(c, c.brk.back(), x);
        EXPECT_LT(dist3(x, b), 1e-9);
    }
    // Every constraint line's vertices are 1 apart along its edge (20 / 20 spans), feet on them.
    for (int k = 0; k < box.con.nlineUsed; k++) {
        // lineStart and lineCount index the point arrays, pntVrtx maps a point to its vertex, and
        // vrtxXyz holds three coordinates per vertex.
        const int st = box.con.lineStart[static_cast<Size>(k)];
        const int n = box.con.lineCount[static_cast<Size>(k)];
        for (int p = st + 1; p < st + n; p++) {
            const double* v0 =
                &box.con.vrtxXyz[3 * static_cast<Size>(box.con.pntVrtx[static_cast<Size>(p - 1)])];
            const double* v1 =
                &box.con.vrtxXyz[3 * static_cast<Size>(box.con.pntVrtx[static_cast<Size>(p)])];
            // GRID(20,20) faces give 20 spans along a 20-long edge, so neighbouring vertices are 1
            // apart.
            EXPECT_NEAR(dist3(v0, v1), 1.0, 1e-9);
            // The vertices lie on the planes, so each point's foot pntXyz must coincide with its
            // vertex.
            EXPECT_LT(dist3(v1, &box.con.pntXyz[3 * static_cast<Size>(p)]), 1e-9);
        }
    }
}

// The curves of all lines, as control points.
std::vector<std::vector<double>> curvesOf(const BrepModel& m) {
    std::vector<std::vector<double>> out;
    for (int j = 1; j <= m.lines.num; j++) {
        const BrepLine& l = m.lines.entries[static_cast<Size>(j)];
        // A line without a curve gives an empty entry, so entry j - 1 still belongs to line j.
        std::vector<double> v = l.bcv ? l.bcv->cp : std::vector<double>{};
        if (l.bcv) v.insert(v.end(), l.bcv->knot.begin(), l.bcv->knot.end());
        out.push_back(v);
    }
    return out;
}

TEST(BoundCurve, SecondCallAndTheThreePassesGiveIdenticalCurves) {
    using Pass = int (*)(int, const int*, const Bsf*, double, const double*, ConSurf*, BrepModel*);
    const Pass passes[] = {srfit2GenBoundCurve, srfit3DeformBoundCurve, srfit3DeformBoundCurveEx,
                           srfit3GenRegularCurve};
    std::vector<std::vector<double>> first;
    for (Pass pass : passes) {
        // A fresh box for each pass keeps one pass from seeing curves another has made.
        FilledBox box;
        ASSERT_EQ(box.status, 0);
        ASSERT_EQ(pass(6, box.made.data(), box.surf.data(), 0.1, kTol, &box.con, &box.topo.model),
                  0);
        const auto once = curvesOf(box.topo.model);
        // Record addresses are kept so the second call can be checked to reuse, not replace, each
        // curve.
        std::vector<const Bcv*> held;
        for (int j = 1; j <= 12; j++)
            held.push_back(box.topo.model.lines.entries[static_cast<Size>(j)].bcv.get());
        ASSERT_EQ(pass(6, box.made.data(), box.surf.data(), 0.1, kTol, &box.con, &box.topo.model),
                  0);
        EXPECT_EQ(curvesOf(box.topo.model), once);  // bit-identical, and the same records
        for (int j = 1; j <= 12; j++)
            EXPECT_EQ(box.topo.model.lines.entries[static_cast<Size>(j)].bcv.get(),
                      held[static_cast<Size>(j - 1)]);
        // The first pass's curves are the reference the other three must match exactly.
        if (first.empty()) first = once;
        EXPECT_EQ(once, first);
    }
}

TEST(BoundCurve, CoincidentEndsMissingSurfaceOrPointsGiveNoCurve) {
    // One constraint line of three vertices on surface 1, the first and the last at one place.
    ConSurf con;
    // Room for two lines, three vertices and three points.
    ASSERT_EQ(srfitAlcConSurf(2, 3, 3, &con), 0);
    con.nlineUsed = 2;
    con.nvrtxUsed = 2;
    con.npntUsed = 3;
    con.lineStart[0] = 0;
    con.lineCount[0] = 3;
    con.lineSurf[0] = 1;
    // The second line starts one past the last point and has no points.
    con.lineStart[1] = 3;
    con.lineCount[1] = 0;
    con.lineSurf[1] = 1;
    const int vert[3] = {0, 1, 0};
    // Vertex 1 sits at (1,0,0); vertex 0 keeps its zero coordinates, so points 0 and 2 share one
    // place.
    con.vrtxXyz[3] = 1.0;
    for (int p = 0; p < 3; p++) {
        con.pntVrtx[static_cast<Size>(p)] = vert[p];
        con.pntSurf[static_cast<Size>(p)] = 1;
        // Each point names itself as its next point.
        con.pntNext[static_cast<Size>(p)] = p;
    }
    // Surface 1 is made, surface 2 is not, and index 0 has no surface.
    std::vector<int> made{0, 1, 0};
    std::vector<Bsf> surf(3);
    surf[1] = flatPlane(-5, 5, -5, 5);
    struct Case {
        const char* name;
        int k, a, status;
    } cases[] = {{"coincident ends", 0, 1, 0},
                 {"no points", 1, 1, 2},
                 {"unmade surface", 0, 2, 1},
                 {"no surface", 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bcv out;
        int done = -1;
        EXPECT_EQ(
            srfitCalcBoundCurve(c.k, c.a, 0, con, made.data(), surf.data(), 0.1, kTol, &done, &out),
            c.status);
        // In every case nothing is produced: done stays 0 and out keeps no curve.
        EXPECT_EQ(done, 0);
        EXPECT_EQ(out.m, 0);
    }
    srfitFreConSurf(&con);
}

// One constraint line of m vertices on the arc of radius 10 in z = lift, shared by surfaces 1
// and 2 (both the plane z = 0), each vertex with one point on each surface.
struct ArcLine {
    ConSurf con;
    std::vector<int> made{0, 1, 1};
    std::vector<Bsf> surf = std::vector<Bsf>(3);
    ArcLine(int m, double lift) {
        // Two lines over m shared vertices, with one point per vertex on each side, 2m points in
        // all.
        srfitAlcConSurf(2, m, 2 * m, &con);
        con.nlineUsed = 2;
        con.nvrtxUsed = m;
        con.npntUsed = 2 * m;
        for (int side = 0; side < 2; side++) {
            con.lineStart[static_cast<Size>(side)] = side * m;
            con.lineCount[static_cast<Size>(side)] = m;
            con.lineSurf[static_cast<Size>(side)] = side + 1;
        }
        for (int q = 0; q < m; q++) {
            // Angles run from 0 to 1.5 radians; with m = 40 the step is 1.5/39, about 0.0385.
            const double a = 1.5 * q / (m - 1);
            const Size v = static_cast<Size>(q);
            con.vrtxXyz[3 * v] = 10 * std::cos(a);
            con.vrtxXyz[3 * v + 1] = 10 * std::sin(a);
            con.vrtxXyz[3 * v + 2] = lift;
            for (int side = 0; side < 2; side++) {
                const Size p = static_cast<Size>(side * m + q);
                con.pntVrtx[p] = q;
                con.pntSurf[p] = side + 1;
                // Pairs each point with its twin on the other surface: side 0's point q names m +
                // q, and side 1's names q.
                con.pntNext[p] = (1 - side) * m + q;
                // Maps [-20, 20] onto [0, 1]: the vertex at (10, 0) gets u = (10 + 20)/40 = 0.75
                // and v = 0.5.
                con.pntUv[2 * p] = (con.vrtxXyz[3 * v] + 20) / 40;
                con.pntUv[2 * p + 1] = (con.vrtxXyz[3 * v + 1] + 20) / 40;
            }
        }
        // Both surfaces are the plane z = 0, so every vertex's gap to each surface equals lift.
        surf[1] = flatPlane(-20, 20, -20, 20);
        surf[2] = flatPlane(-20, 20, -20, 20);
    }
    ~ArcLine() { srfitFreConSurf(&con); }
};

TEST(BoundCurve, CurvedLineFollowsTheArcByTheRouteItsGapChooses) {
    // Mean gap 0 (coupled fair fit), 0.05 (least-squares coupled fit), 1 (above maxdeformtol:
    // the fallback fit). The curve stays within the tolerance plus the gap of the true arc.
    struct Case {
        double lift;
        const char* label;
    } cases[] = {{0.0, "maxerr1="}, {0.05, "maxerr3="}, {1.0, "**nogen_curve="}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArcLine arc(40, c.lift);
        // The route taken is read from trace 26013, whose text must hold the case's label.
        simplefix::TraceLog log({26013});
        Bcv out;
        int done = 0;
        ASSERT_EQ(srfitCalcBoundCurve(0, 1, 2, arc.con, arc.made.data(), arc.surf.data(), 0.1, kTol,
                                      &done, &out),
                  0);
        const std::string text = log.text();
        EXPECT_NE(text.find(c.label), std::string::npos) << text;
        ASSERT_EQ(done, 1);
        for (int i = 0; i <= 100; i++) {
            double x[3];
            cagdEvalBcv(out, out.brk.front() + (out.brk.back() - out.brk.front()) * i / 100, x);
            // Combines the radial error from radius 10 with the height error from lift.
            const double off = std::hypot(std::hypot(x[0], x[1]) - 10.0, x[2] - c.lift);
            EXPECT_LT(off, kTol[0] + c.lift);
        }
        // Each case's curve is freed before the next case makes its own.
        cagdFreBcv(&out);
    }
}

TEST(BoundCurve, PassStatisticsLeaveOutSurfacesBeyondTheGapLimit) {
    // Vertices 1 above both planes: every gap is 1; with maxdeformtol 0.5 both surfaces count in
    // the middle statistics and none in the curve statistics.
    ArcLine arc(40, 1.0);
    // 80 = 2 x 40 points; each foot is its vertex dropped to z = 0, so every gap is exactly 1.
    for (Size p = 0; p < 80; p++) {
        const Size v = static_cast<Size>(arc.con.pntVrtx[p]);
        arc.con.pntXyz[3 * p] = arc.con.vrtxXyz[3 * v];
        arc.con.pntXyz[3 * p + 1] = arc.con.vrtxXyz[3 * v + 1];
        arc.con.pntXyz[3 * p + 2] = 0.0;
    }
    // A default model, so the results are judged only from the trace.
    BrepModel none;
    simplefix::TraceLog log({26268});
    ASSERT_EQ(
        srfit3GenRegularCurve(2, arc.made.data(), arc.surf.data(), 0.5, kTol, &arc.con, &none), 0);
    const std::string text = log.text();
    EXPECT_NE(text.find("srfit3GenRegularCurve"), std::string::npos) << text;
    // Reads the number that follows "<<label>=>"; a missing label records a failure and returns
    // -1.
    auto value = [&](const std::string& label) {
        const std::string key = "<<" + label + ">=>";
        const size_t at = text.find(key);
        EXPECT_NE(at, std::string::npos) << label;
        return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size());
    };
    // All 80 points are checked and all exceed 0.5, so the error rate is 100 and the mean gap 1.
    EXPECT_EQ(value("chkcnt_middle"), 80);
    EXPECT_EQ(value("errcnt_middle"), 80);
    EXPECT_EQ(value("errate_middler"), 100);
    EXPECT_NEAR(value("avelen_middle"), 1.0, 1e-12);
    // With every gap above maxdeformtol, no point reaches the curve statistics.
    EXPECT_EQ(value("chkcnt_curve"), 0);
    EXPECT_EQ(value("errate_curve"), 0);
    EXPECT_EQ(value("maxlen_curve"), 0);
}

}  // namespace
