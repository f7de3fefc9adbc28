// The simple curves of the boundary lines: straight cubics for short chains, the segment-count
// rule for long ones, broken chains, arcs that bend round by more than a half turn, and every
// edge of a tessellated box.
#include "surface/simplecurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "mesh/polyprop.h"
#include "surface/simplesurf.h"
#include "tests/support/shapes.h"
#include "tests/surface/simple_fixtures.h"
#include "topology/driver.h"

namespace {

using simplefix::gridMesh;

// A strip of nu quads whose lower row follows a wave in z: (i, 0, 0.3 sin(0.9 i)); upper row
// (i, 1, 0).
NamedMesh waveStrip(int nu) {
    return gridMesh(nu, 1, [](int i, int j) {
        return Point3{double(i), double(j), j == 0 ? 0.3 * std::sin(0.9 * i) : 0.0};
    });
}

Point3 lower(int i) {
    return {double(i), 0.0, 0.3 * std::sin(0.9 * i)};
}

// A model of hand-made lines over the lower row of the strip: line k runs from vertex (0,0) over
// the edges listed in lines[k - 1] (as lower-row indices i of the edge (i, i+1)).
BrepModel lowerRowModel(const MeshData& m, const std::vector<std::vector<int>>& lines) {
    BrepModel model;
    const int nline = static_cast<int>(lines.size());
    EXPECT_EQ(topoAlcBrepModel(2, 2, nline + 1, 2 * nline + 1, &model), 0);
    model.lines.num = nline;
    model.nodes.num = 2 * nline;
    for (int k = 1; k <= nline; k++) {
        const std::vector<int>& e = lines[static_cast<size_t>(k - 1)];
        BrepLine& line = model.lines.entries[static_cast<size_t>(k)];
        line.snode = 2 * k - 1;
        line.enode = 2 * k;
        line.nedge = static_cast<int>(e.size());
        for (int i : e)
            line.edge.push_back(edgeJoining(m, vertexAt(m, lower(i)), vertexAt(m, lower(i + 1))));
        model.nodes.entries[static_cast<size_t>(2 * k - 1)].vrtx = vertexAt(m, lower(e.front()));
        model.nodes.entries[static_cast<size_t>(2 * k)].vrtx = vertexAt(m, lower(e.back() + 1));
    }
    return model;
}

std::vector<int> run(int a, int b) {
    std::vector<int> v;
    for (int i = a; i < b; i++) v.push_back(i);
    return v;
}

std::vector<CurveFitCtrl> startCtrl(int nline) {
    std::vector<CurveFitCtrl> c(static_cast<size_t>(nline) + 1);
    for (int j = 1; j <= nline; j++) {
        c[static_cast<size_t>(j)].degree = 3;
        c[static_cast<size_t>(j)].cont = 2;
        c[static_cast<size_t>(j)].nsgm = 2;
        c[static_cast<size_t>(j)].fair = 1.0;
    }
    return c;
}

double dist(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The control-polygon length, measured by the test.
double polygonLength(const Bcv& c) {
    double len = 0.0;
    for (int k = 1; k < c.ncp; k++)
        len += dist(&c.cp[3 * static_cast<size_t>(k - 1)], &c.cp[3 * static_cast<size_t>(k)]);
    return len;
}

TEST(SimpleCurve, ChainLengthsGiveTheirCurves) {
    NamedMesh nm = waveStrip(80);
    ASSERT_EQ(nm.status, 0);
    struct Case {
        int edges;      // the line runs over lower-row edges 0..edges-1
        int npoint;     // expected chain vertex count
        int nsgm;       // expected segment count in the control record
        bool straight;  // one-segment straight cubic over [0, chord]
    };
    const std::vector<Case> cases = {{1, 2, 2, true},  {2, 3, 2, true},    {4, 5, 2, false},
                                     {7, 8, 2, false}, {14, 15, 2, false}, {70, 71, 8, false}};
    std::vector<std::vector<int>> lines;
    for (const Case& c : cases) lines.push_back(run(0, c.edges));
    lines.push_back({0, 2, 3});  // edge 2 does not continue the chain from vertex 1
    const BrepModel model = lowerRowModel(nm.mesh, lines);
    const int nline = static_cast<int>(lines.size());
    std::vector<uint8_t> flags(static_cast<size_t>(nline) + 1, 7);
    std::vector<Bcv> curves(static_cast<size_t>(nline) + 1);
    std::vector<CurveFitCtrl> ctrl = startCtrl(nline);
    const double tol2[2] = {0.01, 0.0038};
    // A tolerance no fit reaches: the segment count rule alone decides.
    ASSERT_EQ(srfit3GenSimpleCurve2(nm.mesh, model, 1e-14, tol2, flags.data(), curves.data(),
                                    ctrl.data()),
              0);
    EXPECT_EQ(flags[0], 0);
    for (size_t k = 0; k < cases.size(); k++) {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << "edges " << c.edges);
        const int j = static_cast<int>(k) + 1;
        ASSERT_EQ(flags[static_cast<size_t>(j)], 1);
        const Bcv& cv = curves[static_cast<size_t>(j)];
        const CurveFitCtrl& r = ctrl[static_cast<size_t>(j)];
        EXPECT_EQ(cv.m, 3);
        EXPECT_EQ(r.npoint, c.npoint);
        EXPECT_EQ(r.nsgm, c.nsgm);
        EXPECT_LE(r.nsgm, 8);
        EXPECT_NEAR(r.plen, polygonLength(cv), 1e-12);
        const Point3 p0 = lower(0), p1 = lower(c.edges);
        if (c.straight) {
            EXPECT_EQ(cv.nsgm, 1);
            ASSERT_EQ(cv.ncp, 4);
            const double len = dist(p0.data(), p1.data());
            EXPECT_NEAR(cv.brk[0], 0.0, 1e-15);
            EXPECT_NEAR(cv.brk[1], len, 1e-12);
            for (int q = 0; q < 4; q++)
                for (int a = 0; a < 3; a++)
                    EXPECT_NEAR(
                        cv.cp[3 * static_cast<size_t>(q) + static_cast<size_t>(a)],
                        p0[static_cast<size_t>(a)] +
                            q / 3.0 * (p1[static_cast<size_t>(a)] - p0[static_cast<size_t>(a)]),
                        1e-12);
        } else {
            EXPECT_EQ(cv.nsgm, c.nsgm);
        }
    }
    // The broken line has no curve; its control record keeps its values.
    EXPECT_EQ(flags[static_cast<size_t>(nline)], 0);
    EXPECT_EQ(curves[static_cast<size_t>(nline)].m, 0);
    EXPECT_EQ(ctrl[static_cast<size_t>(nline)].npoint, 0);
    EXPECT_EQ(ctrl[static_cast<size_t>(nline)].nsgm, 2);
}

TEST(SimpleCurve, LooseToleranceKeepsTheStartingCount) {
    NamedMesh nm = waveStrip(80);
    const BrepModel model = lowerRowModel(nm.mesh, {run(0, 70)});
    std::vector<uint8_t> flags(2, 0);
    std::vector<Bcv> curves(2);
    std::vector<CurveFitCtrl> ctrl = startCtrl(1);
    const double tol2[2] = {0.01, 0.0038};
    ASSERT_EQ(srfit3GenSimpleCurve2(nm.mesh, model, 100.0, tol2, flags.data(), curves.data(),
                                    ctrl.data()),
              0);
    ASSERT_EQ(flags[1], 1);
    EXPECT_EQ(ctrl[1].nsgm, 2);
    EXPECT_EQ(ctrl[1].npoint, 71);
}

// A strip of nu quads round the z axis over `turn` of a full turn, like the flat ring of a rounded
// edge: the lower row on the circle of radius 9.8 in z = 0, the upper row on radius 10 at z = 0.2.
constexpr double kArcRadius = 9.8;
Point3 arcPoint(int i, int j, int nu, double turn) {
    const double a = 2.0 * M_PI * turn * i / nu;
    const double r = j == 0 ? kArcRadius : 10.0;
    return {r * std::cos(a), r * std::sin(a), j == 0 ? 0.0 : 0.2};
}

TEST(SimpleCurve, ArcsTurningBackGetNoCurve) {
    struct Case {
        int nu;       // chain edges, about 1 mm each
        double turn;  // share of a full turn
        bool curve;   // the smoothed chain runs one way along its main axis
    };
    // The last arc is the ring round the flat bottom of a rounded cylinder, open by one edge. Its
    // fit along the main axis folded back into a curve 3.5 mm off the chain on average, which then
    // replaced the line's good curve between the two nodes 1 mm apart.
    const std::vector<Case> cases = {{15, 0.25, true}, {30, 0.48, true}, {61, 61.0 / 62.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "turn " << c.turn);
        auto at = [&](int i) { return arcPoint(i, 0, c.nu, c.turn); };
        NamedMesh nm =
            gridMesh(c.nu, 1, [&](int i, int j) { return arcPoint(i, j, c.nu, c.turn); });
        ASSERT_EQ(nm.status, 0);
        BrepModel model;
        ASSERT_EQ(topoAlcBrepModel(2, 2, 2, 3, &model), 0);
        model.lines.num = 1;
        model.nodes.num = 2;
        BrepLine& line = model.lines.entries[1];
        line.snode = 1;
        line.enode = 2;
        line.nedge = c.nu;
        for (int i = 0; i < c.nu; i++)
            line.edge.push_back(
                edgeJoining(nm.mesh, vertexAt(nm.mesh, at(i)), vertexAt(nm.mesh, at(i + 1))));
        model.nodes.entries[1].vrtx = vertexAt(nm.mesh, at(0));
        model.nodes.entries[2].vrtx = vertexAt(nm.mesh, at(c.nu));
        std::vector<uint8_t> flags(2, 0);
        std::vector<Bcv> curves(2);
        std::vector<CurveFitCtrl> ctrl = startCtrl(1);
        const double tol2[2] = {0.01, 0.0038};
        ASSERT_EQ(srfit3GenSimpleCurve2(nm.mesh, model, 0.1, tol2, flags.data(), curves.data(),
                                        ctrl.data()),
                  0);
        if (c.curve) {
            ASSERT_EQ(flags[1], 1);
            EXPECT_EQ(curves[1].m, 3);
            EXPECT_EQ(ctrl[1].npoint, c.nu + 1);
        } else {
            // No curve at all rather than one that misses its chain; the control record keeps
            // its values.
            EXPECT_EQ(flags[1], 0);
            EXPECT_EQ(curves[1].m, 0);
            EXPECT_EQ(ctrl[1].npoint, 0);
            EXPECT_EQ(ctrl[1].nsgm, 2);
        }
        topoFreBrepModel(&model);
    }
}

// The box [0,4]^3, 4 x 4 squares per face, one region per face, and its topology.
struct BoxTopology {
    NamedMesh nm;
    BrepModel model;
    int status = -1;
    BoxTopology() {
        nm = buildNamed(makeBox(0, 0, 0, 4, 4, 4, 4).corners);
        std::vector<int> map(static_cast<size_t>(nm.mesh.loop.num), 0);
        for (int l = 1; l < nm.mesh.loop.num; l++) {
            const double* c = &nm.facets[9 * static_cast<size_t>(l - 1)];
            const double m[3] = {(c[0] + c[3] + c[6]) / 3, (c[1] + c[4] + c[7]) / 3,
                                 (c[2] + c[5] + c[8]) / 3};
            auto on = [](double v, double w) { return std::fabs(v - w) < 1e-9; };
            map[static_cast<size_t>(l)] = on(m[2], 0)   ? 1
                                          : on(m[2], 4) ? 2
                                          : on(m[0], 0) ? 3
                                          : on(m[0], 4) ? 4
                                          : on(m[1], 0) ? 5
                                                        : 6;
        }
        PolygonProp prop{};
        srfit2CalcPolygonProp(nm.mesh, nullptr, 0, nullptr, &prop);
        std::vector<unsigned char> flags(7, 1), marks(static_cast<size_t>(nm.mesh.vrtx.num), 0);
        flags[0] = 0;
        GenParam gen = simplefix::defaultGen();
        status =
            topo4BrepModel(nm.mesh, prop, 6, flags.data(), map.data(), gen, marks.data(), &model);
    }
    ~BoxTopology() { topoFreBrepModel(&model); }
};

TEST(SimpleCurve, EveryBoxEdgeIsItsStraightLine) {
    BoxTopology box;
    ASSERT_EQ(box.status, 0);
    const int nline = box.model.lines.num;
    ASSERT_EQ(nline, 12);
    std::vector<uint8_t> flags(static_cast<size_t>(nline) + 1, 0);
    std::vector<Bcv> curves(static_cast<size_t>(nline) + 1);
    std::vector<CurveFitCtrl> ctrl = startCtrl(nline);
    const double tol2[2] = {0.01, 0.0038};
    ASSERT_EQ(srfit3GenSimpleCurve2(box.nm.mesh, box.model, 0.1, tol2, flags.data(), curves.data(),
                                    ctrl.data()),
              0);
    for (int j = 1; j <= nline; j++) {
        SCOPED_TRACE(testing::Message() << "line " << j);
        ASSERT_EQ(flags[static_cast<size_t>(j)], 1);
        const Bcv& c = curves[static_cast<size_t>(j)];
        const BrepLine& line = box.model.lines.entries[static_cast<size_t>(j)];
        const BrepNode& a = box.model.nodes.entries[static_cast<size_t>(line.snode)];
        const BrepNode& b = box.model.nodes.entries[static_cast<size_t>(line.enode)];
        const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
        EXPECT_NEAR(dist(pa, pb), 4.0, 1e-12);  // a cube edge from corner to corner
        EXPECT_EQ(c.m, 3);
        EXPECT_EQ(ctrl[static_cast<size_t>(j)].npoint, 5);
        const double t0 = c.brk[0], t1 = c.brk[static_cast<size_t>(c.nsgm)];
        double p[3];
        cagdEvalBcv(c, t0, p);
        EXPECT_LT(dist(p, pa), 1e-9);
        cagdEvalBcv(c, t1, p);
        EXPECT_LT(dist(p, pb), 1e-9);
        for (int k = 0; k <= 20; k++) {
            cagdEvalBcv(c, t0 + (t1 - t0) * k / 20.0, p);
            // Distance from the edge's segment.
            double d[3], e[3];
            for (int q = 0; q < 3; q++) {
                d[q] = pb[q] - pa[q];
                e[q] = p[q] - pa[q];
            }
            const double s = std::clamp((d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / 16.0, 0.0, 1.0);
            const double f[3] = {pa[0] + s * d[0], pa[1] + s * d[1], pa[2] + s * d[2]};
            EXPECT_LT(dist(p, f), 1e-9);
        }
    }
}

}  // namespace
