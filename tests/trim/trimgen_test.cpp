// The trimmed-surface generators on small region topologies: loops and their attributes, codes,
// short-line groups, the three variants.
#include "trim/trimgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "numerics/geometry.h"
#include "tests/support/topo_fixtures.h"
#include "tests/trim/trace_support.h"

using trimtest::countOf;
using trimtest::intLine;
using trimtest::labelOf;

namespace {

// The tolerance pair passed to every generator. The sliver test below relies on the first value
// squared, 0.001 × 0.001 = 1e-6, lying above its triangle's area of 5e-8.
const double kTol[2] = {0.001, 0.5};

// The arrays a generator fills, sized for the model.
struct GenResult {
    // The -1 and 9 starting values are sentinels: an expected 0 or 1 in a slot proves the
    // generator wrote that slot.
    int status = -1;
    int numsurf = -1;
    std::vector<int> codes;
    std::vector<unsigned char> flags;
    std::vector<TrimSurface> tbsf;
};

// Calls the chosen generator variant on arrays sized for the model. Only variant 4 receives
// bloptol and minnumcrv; variants 2 and 3 never see them.
GenResult runGen(int variant, const BrepModel& model, double minicrv = 0.001, int minnumcrv = 3,
                 double bloptol = 0.001) {
    GenResult r;
    // Faces are numbered from 1, so the arrays get faces.num + 1 slots. Slot 0 is also written, as
    // the expected {0, 1, 1} flags in the first test show.
    const size_t n = static_cast<size_t>(model.faces.num) + 1;
    r.codes.assign(n, -1);
    r.flags.assign(n, 9);
    r.tbsf.assign(n, TrimSurface{});
    // Any variant number other than 2 or 3 runs variant 4.
    if (variant == 2)
        r.status =
            superGenTrimSurface2(model, minicrv, kTol, &r.numsurf, &r.codes, &r.flags, &r.tbsf);
    else if (variant == 3)
        r.status =
            superGenTrimSurface3(model, minicrv, kTol, &r.numsurf, &r.codes, &r.flags, &r.tbsf);
    else
        r.status = superGenTrimSurface4(model, minicrv, kTol, bloptol, minnumcrv, &r.numsurf,
                                        &r.codes, &r.flags, &r.tbsf);
    return r;
}

// A plane over [-0.5, 1.5]^2 in z = 0 (x = -0.5 + 2u, y = -0.5 + 2v).
Bsf widePlane() {
    // Because the plane spans two units per parameter, a model point at x = 1 maps to u = (1 +
    // 0.5) / 2 = 0.75. The unit square therefore sits well inside the base.
    const double o[3] = {-0.5, -0.5, 0}, du[3] = {2, 0, 0}, dv[3] = {0, 2, 0};
    return topoPlane(o, du, dv);
}

// A model of one face on the wide plane whose loops run through the given points.
BrepModel faceThrough(const std::vector<std::array<double, 3>>& nodes,
                      const std::vector<std::vector<int>>& loops) {
    // Loops name nodes by their 1-based position in nodes, as every caller here builds them.
    CadModelPlan plan;
    plan.nodes = nodes;
    topoAddFace(&plan, widePlane(), loops);
    return topoModelFromPlan(plan);
}

std::vector<double> firstPoint(const LoopCurve& lc) {
    return {lc.bcv.cp[0], lc.bcv.cp[1], lc.bcv.cp[2]};
}
std::vector<double> lastPoint(const LoopCurve& lc) {
    // Control points are stored as interleaved x, y, z, so k indexes the last point's x. For a
    // two-point line, ncp = 2 gives k = 3.
    const size_t k = 3 * static_cast<size_t>(lc.bcv.ncp - 1);
    return {lc.bcv.cp[k], lc.bcv.cp[k + 1], lc.bcv.cp[k + 2]};
}

// The sense and line attributes of a loop.
std::vector<int> linesOf(const Blop& b) {
    // Returns only the loop's line numbers, which is the list the short-line cases compare.
    return b.line;
}

}  // namespace

// Uses TraceTest's log and trace numbers unchanged; no extra traces are switched on.
class TrimGen : public trimtest::TraceTest {};

TEST_F(TrimGen, SquareFacesGetLoopsWithTheirAttributes) {
    const BrepModel model = topoTwoSquares();
    const GenResult r = runGen(4, model);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.numsurf, 2);
    EXPECT_EQ(r.flags, (std::vector<unsigned char>{0, 1, 1}));
    EXPECT_EQ(r.codes, (std::vector<int>{0, 0, 0}));
    const std::string log = this->log();
    EXPECT_NE(log.find(intLine("gen_isurf=", 1)), std::string::npos) << log;
    EXPECT_NE(log.find(intLine("gen_isurf=", 2)), std::string::npos);

    // Face 1 runs along all its lines; line 2 is shared with face 2 on its right.
    const Blop& a = r.tbsf[1].outer;
    EXPECT_EQ(r.tbsf[1].nouter, 1);
    EXPECT_EQ(r.tbsf[1].ninner, 0);
    ASSERT_EQ(a.n3d, 4);
    EXPECT_EQ(a.close, 1);
    EXPECT_EQ(a.sense, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(a.line, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(a.node, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(a.bound, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(a.partner, (std::vector<int>{0, 2, 0, 0}));
    // Face 2 runs against line 2: it starts at the line's end node, its partner the left face.
    const Blop& b = r.tbsf[2].outer;
    ASSERT_EQ(b.n3d, 4);
    EXPECT_EQ(b.sense, (std::vector<int>{-1, 1, 1, 1}));
    EXPECT_EQ(b.line, (std::vector<int>{2, 5, 6, 7}));
    EXPECT_EQ(b.node, (std::vector<int>{3, 2, 5, 6}));
    EXPECT_EQ(b.partner, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(lastPoint(b.tbcv[0]), (std::vector<double>{1, 0, 0}));

    // Face 1's base is x = u, y = v: the start and middle points of its curves enclose a
    // positive area in (u, v), and every curve interval is its breakpoint range.
    EXPECT_EQ(r.tbsf[1].bsf.cp, model.faces.entries[1].bsf->cp);
    std::vector<double> uv;
    for (const LoopCurve& lc : a.tbcv) {
        EXPECT_EQ(lc.para[0], lc.bcv.brk.front());
        EXPECT_EQ(lc.para[1], lc.bcv.brk.back());
        // Four straight curves sampled at start and middle give the square's four corners and four
        // side midpoints. These eight points still enclose exactly the unit area.
        for (double t : {lc.para[0], 0.5 * (lc.para[0] + lc.para[1])}) {
            double p[3];
            ASSERT_EQ(cagdEvalBcv(lc.bcv, t, p), 0);
            uv.push_back(p[0]);
            uv.push_back(p[1]);
        }
    }
    double mean[2], area = 0;
    mathCalcArea2D(8, uv.data(), mean, &area);
    EXPECT_NEAR(area, 1.0, 1e-12);
}

TEST_F(TrimGen, HoleBecomesAnInnerLoopAndCylinderKeepsItsBase) {
    const GenResult r = runGen(4, topoUnitSquare(true));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.flags[1], 1);
    EXPECT_EQ(r.tbsf[1].ninner, 1);
    ASSERT_EQ(r.tbsf[1].inner.size(), 1u);
    EXPECT_EQ(r.tbsf[1].inner[0].n3d, 4);
    EXPECT_EQ(r.tbsf[1].inner[0].line, (std::vector<int>{5, 6, 7, 8}));
    EXPECT_NE(log().find(intLine("numinlop=", 1)), std::string::npos);

    // Both the rational and the polynomial cylinder must keep their base surface as is.
    for (bool rational : {true, false}) {
        const BrepModel cyl = topoQuarterCylinder(rational);
        const GenResult c = runGen(4, cyl);
        ASSERT_EQ(c.status, 0);
        ASSERT_EQ(c.flags[1], 1) << rational;
        EXPECT_EQ(c.tbsf[1].outer.sense, (std::vector<int>{1, 1, -1, 1}));
        // The loop already runs counter-clockwise in the cylinder's (u, v): no transposition.
        EXPECT_EQ(c.tbsf[1].bsf.cp, cyl.faces.entries[1].bsf->cp) << rational;
        EXPECT_EQ(c.tbsf[1].bsf.wgt, cyl.faces.entries[1].bsf->wgt) << rational;
    }
}

TEST_F(TrimGen, ShortLineGroups) {
    const double m = 0.005;  // minicrv
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> nodes;  // one loop through all of them
        int nummini;
        std::vector<int> lines;  // lines of the outer loop after grouping
        bool moved;              // the curves at the group end on the group mean (1, 0.004)
    } cases[] = {
        {"two short lines meeting at a node",
         {{0, 0, 0}, {1, 0, 0}, {1, 0.004, 0}, {1, 0.008, 0}, {1, 1, 0}, {0, 1, 0}},
         2,
         {1, 4, 5, 6},
         true},
        {"three collinear short lines of length minicrv",
         {{0, 0, 0}, {1, 0, 0}, {1, m, 0}, {1, 2 * m, 0}, {1, 3 * m, 0}, {1, 1, 0}, {0, 1, 0}},
         0,
         {1, 2, 3, 4, 5, 6, 7},
         false},
    };
    for (const Case& c : cases) {
        std::vector<int> loop;
        for (size_t k = 0; k < c.nodes.size(); k++) loop.push_back(static_cast<int>(k) + 1);
        const BrepModel model = faceThrough(c.nodes, {loop});
        // Only the log written by this case's run is searched, so an earlier case's lines cannot
        // satisfy the checks.
        const size_t logStart = log().size();
        const GenResult r = runGen(4, model, m);
        ASSERT_EQ(r.status, 0) << c.name;
        ASSERT_EQ(r.flags[1], 1) << c.name;
        const std::string log = this->log().substr(logStart);
        EXPECT_NE(log.find(intLine("nummini=", c.nummini)), std::string::npos) << c.name << log;
        const Blop& b = r.tbsf[1].outer;
        EXPECT_EQ(linesOf(b), c.lines) << c.name;
        if (c.moved) {
            EXPECT_EQ(lastPoint(b.tbcv[0]), (std::vector<double>{1, 0.004, 0})) << c.name;
            EXPECT_EQ(firstPoint(b.tbcv[1]), (std::vector<double>{1, 0.004, 0})) << c.name;
            EXPECT_EQ(firstPoint(b.tbcv[0]), (std::vector<double>{0, 0, 0})) << c.name;
        } else {
            // Refused: every curve is its line's curve, unchanged.
            for (int k = 0; k < b.n3d; k++) {
                EXPECT_EQ(b.tbcv[static_cast<size_t>(k)].bcv.cp,
                          model.lines.entries[static_cast<size_t>(k) + 1].bcv->cp)
                    << c.name << " curve " << k;
            }
        }
    }
}

// The chain lies outside the face's loop, yet a group of 259 nodes still ends the whole stage with
// status 1. With 257 nodes the stage runs normally.
TEST_F(TrimGen, GroupOfMoreThan257NodesEndsTheStage) {
    for (int nshort : {256, 258}) {
        CadModelPlan plan;
        plan.nodes = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        topoAddFace(&plan, widePlane(), {{1, 2, 3, 4}});
        // A chain of short lines beside the face, nshort + 1 nodes.
        for (int k = 0; k <= nshort; k++) plan.nodes.push_back({2.0 + 1e-4 * k, 0, 0});
        for (int k = 0; k < nshort; k++) {
            int sign = 0;
            // Nodes 1 to 4 belong to the square, so chain line k joins nodes 5 + k and 6 + k; the
            // returned sign is not checked.
            cadFindOrAddLine(&plan, 5 + k, 6 + k, &sign);
        }
        const BrepModel model = topoModelFromPlan(plan);
        const GenResult r = runGen(4, model, 0.001);
        if (nshort == 256) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.flags[1], 1);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.flags[1], 0);
            EXPECT_EQ(r.tbsf[1].nouter, 0);
        }
    }
}

TEST_F(TrimGen, TooSmallAreaAndMissingOuterLoop) {
    // A sliver triangle: area 5e-8 below mintol^2 = 1e-6.
    const GenResult r = runGen(4, faceThrough({{0, 0, 0}, {1, 0, 0}, {0.5, 1e-7, 0}}, {{1, 2, 3}}));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.flags[1], 0);
    EXPECT_EQ(r.codes[1], kTrimOuterTooSmall);
    EXPECT_NE(log().find(labelOf("errflg_5=")), std::string::npos);

    // No outer loop: no surface, the inner loop still examined.
    BrepModel hole = topoUnitSquare(true);
    // Clearing the first loop entry leaves the face without an outer loop. The face then gets flag
    // 0 and code 0, while its inner loop 2 is still logged as tlopid.
    hole.faces.entries[1].loop[0] = 0;
    const GenResult h = runGen(4, hole);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.flags[1], 0);
    EXPECT_EQ(h.codes[1], 0);
    EXPECT_NE(log().find(intLine("tlopid=", 2)), std::string::npos);
}

TEST_F(TrimGen, LoopsWithTooFewCurvesAreDropped) {
    // An outer loop of five curves (a node in the middle of the bottom side), a hole of four.
    const BrepModel model = faceThrough({{0, 0, 0},
                                         {0.5, 0, 0},
                                         {1, 0, 0},
                                         {1, 1, 0},
                                         {0, 1, 0},
                                         {0.25, 0.25, 0},
                                         {0.25, 0.75, 0},
                                         {0.75, 0.75, 0},
                                         {0.75, 0.25, 0}},
                                        {{1, 2, 3, 4, 5}, {6, 7, 8, 9}});
    struct Case {
        int minnumcrv;
        int flag;
        int ninner;
    } cases[] = {{4, 1, 1}, {5, 1, 0}, {6, 0, 0}};
    for (const Case& c : cases) {
        const GenResult r = runGen(4, model, 0.001, c.minnumcrv);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.flags[1], c.flag) << c.minnumcrv;
        EXPECT_EQ(r.tbsf[1].ninner, c.ninner) << c.minnumcrv;
        if (c.flag == 1) {
            EXPECT_EQ(r.tbsf[1].outer.n3d, 5);
        }
    }
}

TEST_F(TrimGen, SurfaceCountIsTheFaceCount) {
    BrepModel cube = topoCube();
    // Face 3 loses its outer loop and face 5 is switched off. Every variant still counts all six
    // faces in numsurf and flags those two 0.
    cube.faces.entries[3].loop[0] = 0;
    cube.faces.entries[5].flag = 0;
    for (int variant : {2, 3, 4}) {
        const GenResult r = runGen(variant, cube);
        ASSERT_EQ(r.status, 0) << variant;
        EXPECT_EQ(r.numsurf, 6) << variant;
        EXPECT_EQ(r.flags, (std::vector<unsigned char>{0, 1, 1, 0, 1, 0, 1})) << variant;
    }
}

TEST_F(TrimGen, ArraysTooShortForTheFacesAreRefused) {
    const BrepModel cube = topoCube();
    int numsurf = -1;
    std::vector<int> codes(7, -1);
    // The cube needs 7 flag slots but gets 6. The call returns 2 and writes nothing, so every
    // sentinel stays.
    std::vector<unsigned char> flags(6, 9);
    std::vector<TrimSurface> tbsf(7);
    EXPECT_EQ(superGenTrimSurface4(cube, 0.001, kTol, 0.001, 3, &numsurf, &codes, &flags, &tbsf),
              2);
    EXPECT_EQ(numsurf, -1);
    EXPECT_EQ(codes, std::vector<int>(7, -1));
    EXPECT_EQ(flags, std::vector<unsigned char>(6, 9));
}

TEST_F(TrimGen, LineOfSenseZeroByVariant) {
    BrepModel model = topoUnitSquare(false);
    // Gives the third line of the square's only loop sense 0, which each variant treats in its own
    // way.
    model.loops.entries[1].sense[2] = 0;
    struct Case {
        int variant;
        int flag;
        int n3d;
        std::vector<int> lines;
    } cases[] = {
        {2, 1, 3, {0, 0, 0}},  // compacted; variant 2 keeps no attributes
        {3, 0, 0, {}},         // the empty slot gives the outer loop up
        {4, 1, 3, {1, 2, 4}},  // the fairing's gathering drops it
    };
    for (const Case& c : cases) {
        const size_t logStart = log().size();
        const GenResult r = runGen(c.variant, model);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.flags[1], c.flag) << c.variant;
        if (c.flag == 1) {
            EXPECT_EQ(r.tbsf[1].outer.n3d, c.n3d) << c.variant;
            EXPECT_EQ(r.tbsf[1].outer.line, c.lines) << c.variant;
        } else {
            // A loop given up leaves the outerrflg line in this run's log.
            EXPECT_NE(log().substr(logStart).find(intLine("***outerrflg=", 1)), std::string::npos);
        }
    }
}

TEST_F(TrimGen, LoopThatCannotBeClosedIsGivenUp) {
    // A line curve of degree 64 cannot be stored in a loop: the closing fails.
    auto degree64 = [](const Bcv& line) {
        Bcv c;
        c.m = 64;
        c.ncp = 65;
        c.nsgm = 1;
        c.nknot = 130;
        c.brk = {line.brk.front(), line.brk.back()};
        c.mlt = {65, 65};
        c.knot.assign(65, line.brk.front());
        c.knot.resize(130, line.brk.back());
        const double* a = line.cp.data();
        // Points at the x of the source line's last control point.
        const double* b = line.cp.data() + 3 * (line.ncp - 1);
        for (int i = 0; i < 65; i++) {
            for (int d = 0; d < 3; d++) c.cp.push_back(a[d] + (b[d] - a[d]) * i / 64.0);
        }
        return c;
    };
    // Outer loop: code 3, no surface.
    BrepModel square = topoUnitSquare(true);
    *square.lines.entries[2].bcv = degree64(*square.lines.entries[2].bcv);
    const GenResult r = runGen(4, square);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.flags[1], 0);
    EXPECT_EQ(r.codes[1], kTrimOuterNotClosed);
    EXPECT_NE(log().find(labelOf("errflg_3=")), std::string::npos);
    // Inner loop: code 8, the loop left out, the surface built.
    BrepModel hole = topoUnitSquare(true);
    *hole.lines.entries[6].bcv = degree64(*hole.lines.entries[6].bcv);
    const GenResult h = runGen(4, hole);
    ASSERT_EQ(h.status, 0);
    EXPECT_EQ(h.flags[1], 1);
    EXPECT_EQ(h.codes[1], kTrimInnerNotClosed);
    EXPECT_EQ(h.tbsf[1].ninner, 0);
}

TEST_F(TrimGen, VariantsLogTheirCounts) {
    const BrepModel model = topoUnitSquare(false);
    for (int variant : {2, 3}) {
        const size_t logStart = log().size();
        ASSERT_EQ(runGen(variant, model).status, 0);
        const std::string log = this->log().substr(logStart);
        EXPECT_NE(log.find(intLine("errnum=", 0)), std::string::npos) << variant;
        EXPECT_NE(log.find(intLine("numgap=", 0)), std::string::npos) << variant;
        // Variants 2 and 3 log error and gap counts but never the minnumcrv line.
        EXPECT_EQ(countOf(log, labelOf("minnumcrv=")), 0) << variant;
    }
    const size_t logStart = log().size();
    ASSERT_EQ(runGen(4, model).status, 0);
    const std::string log = this->log().substr(logStart);
    EXPECT_NE(log.find(intLine("minnumcrv=", 3)), std::string::npos);
    EXPECT_NE(log.find(labelOf("minicrv=")), std::string::npos);
    // Variant 4 logs the default minnumcrv of 3 and the square's four curves as numcrv.
    EXPECT_NE(log.find(intLine("numcrv=", 4)), std::string::npos);
}
