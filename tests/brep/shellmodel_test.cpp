// The faired shell model: node groups along deleted lines, short lines leaving every list, the
// match of a list against its current loop, the line curves made from the bounds' curves, and
// the whole model of a bound cube whose loops still carry every line.
#include "brep/shellmodel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "brep/bind5.h"
#include "tests/brep/bind_fixtures.h"
#include "tests/brep/bind_support.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/topo_fixtures.h"

using bindtest::cubic;
using bindtest::lastInt;
using trimtest::countOf;
using trimtest::intLine;

namespace {

// A model with numnode nodes and the given lines (start node, end node), numbered from 1.
ModelData linesModel(int numnode, const std::vector<std::array<int, 2>>& lines) {
    ModelData m;
    m.numnode = numnode;
    m.numline = static_cast<int>(lines.size());
    m.nodeflag.assign(numnode + 1, 0);
    m.nodepoint.assign(3 * (numnode + 1), 0.0);
    m.lineflag.assign(m.numline + 1, 0);
    m.lineuse.assign(m.numline + 1, 0);
    m.linebound.assign(2 * (m.numline + 1), 0);
    m.linenode.assign(2 * (m.numline + 1), 0);
    m.linecurve.resize(m.numline + 1);
    for (int l = 1; l <= m.numline; l++) {
        m.lineflag[l] = 1;
        m.linenode[2 * l] = lines[l - 1][0];
        m.linenode[2 * l + 1] = lines[l - 1][1];
    }
    return m;
}

// Sets list entries: per entry (line, sign, start node).
template <typename List>
void setList(List* l, const std::vector<std::array<int, 3>>& entries) {
    l->count = static_cast<int>(entries.size());
    l->sign.clear();
    l->line.clear();
    l->snode.clear();
    l->bound.clear();
    l->ksurf.clear();
    for (const auto& e : entries) {
        l->line.push_back(e[0]);
        l->sign.push_back(e[1]);
        l->snode.push_back(e[2]);
        l->bound.push_back(0);
        l->ksurf.push_back(0);
    }
}

std::vector<int> marks(int numline, const std::vector<int>& lines) {
    std::vector<int> m(numline + 1, 0);
    for (int l : lines) m[l] = 1;
    return m;
}

class ShellModel : public bindtest::BindTraceTest {};

TEST_F(ShellModel, DeletedLinesMergeTheirNodesIntoTheBestConnectedNode) {
    struct Case {
        std::string name;
        int numnode;
        std::vector<std::array<int, 2>> lines;
        std::vector<int> deleted;
        int numgrp;
        std::vector<int> map;  // entries 1..numnode
        bool merged;           // two groups joined: "mainnum=" 1, "delnum=" 2
    };
    const std::vector<Case> cases = {
        // (1,2), (3,4), then (2,3) joins the two groups; node 3 has most line ends (line 4).
        {"chain", 5, {{1, 2}, {3, 4}, {2, 3}, {3, 5}}, {1, 2, 3}, 2, {3, 3, 3, 3, 5}, true},
        // Two deleted lines sharing node 2 form one group of three nodes.
        {"shared", 4, {{1, 2}, {2, 3}, {2, 4}}, {1, 2}, 1, {2, 2, 2, 4}, false},
        // Equal line-end counts: the first node of the group wins.
        {"tie", 2, {{1, 2}}, {1}, 1, {1, 1}, false},
        {"none", 3, {{1, 2}, {2, 3}}, {}, 0, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        traceReset();
        SetUp();
        const ModelData m = linesModel(c.numnode, c.lines);
        std::vector<int> map;
        ASSERT_EQ(srfit3BrepFairExNode(m, m.numline, marks(m.numline, c.deleted), c.numnode, &map),
                  0);
        std::vector<int> want = {0};
        want.insert(want.end(), c.map.begin(), c.map.end());
        EXPECT_EQ(map, want) << c.name;
        const std::string lg = log();
        EXPECT_EQ(lastInt(lg, "numgrp="), c.numgrp) << c.name;
        if (c.merged) {
            EXPECT_EQ(lastInt(lg, "mainnum="), 1) << c.name;
            EXPECT_EQ(lastInt(lg, "delnum="), 2) << c.name;
        } else {
            EXPECT_EQ(lastInt(lg, "mainnum="), -1) << c.name;
        }
    }
}

// Lines a = 1 (1,2), b = 2 (2,3), c = 3 (1,3), f = 4 (3,4), g = 5 (4,1), h = 6 (5,5) closed.
// Surface 1 runs c, f, g; surface 2 runs a, b, c back and has the closed line h as a hole.
// With a and b deleted, nodes 1, 2, 3 form one group and c shrinks to one node.
ModelData groupedModel() {
    ModelData m = linesModel(5, {{1, 2}, {2, 3}, {1, 3}, {3, 4}, {4, 1}, {5, 5}});
    m.numsurf = 2;
    m.surfflag = {0, 1, 1};
    m.faceblop.resize(3);
    m.surface.resize(3);
    setList(&m.faceblop[1], {{{3, 1, 1}}, {{4, 1, 3}}, {{5, 1, 4}}});
    setList(&m.faceblop[2], {{{1, 1, 1}}, {{2, 1, 2}}, {{3, -1, 3}}});
    m.faceblop[2].ninner = 1;
    m.faceblop[2].inner.resize(1);
    setList(&m.faceblop[2].inner[0], {{{6, 1, 5}}});
    for (int l = 1; l <= 6; l++) m.lineuse[l] = 1;
    return m;
}

TEST_F(ShellModel, LineWithinOneNodeGroupIsShortAndLeavesEveryList) {
    const ModelData m = groupedModel();
    const std::vector<int> del = marks(6, {1, 2});
    std::vector<int> map, minline;
    ASSERT_EQ(srfit3BrepFairExNode(m, 6, del, 5, &map), 0);
    EXPECT_EQ(map, (std::vector<int>{0, 1, 1, 1, 4, 5}));
    ASSERT_EQ(srfit3BrepExtraMiniCurve(m, 6, del, 5, map, &minline), 0);
    // Only c: the closed line h had one node at both ends before merging.
    EXPECT_EQ(minline, (std::vector<int>{0, 0, 0, 1, 0, 0, 0}));
    EXPECT_NE(log().find(intLine("minlin=", 3)), std::string::npos);

    ModelData shell;
    ASSERT_EQ(srfit3AlcNewModelData(m, &shell), 0);
    ASSERT_EQ(srfit3BrepFairTopoModel(6, del, minline, map, m, &shell), 0);
    EXPECT_EQ(shell.surfflag, (std::vector<unsigned char>{0, 1, 1}));
    EXPECT_EQ(shell.faceblop[1].count, 2);
    EXPECT_EQ(shell.faceblop[1].line, (std::vector<int>{4, 5}));
    EXPECT_EQ(shell.faceblop[1].snode, (std::vector<int>{1, 4}));
    EXPECT_EQ(shell.faceblop[2].count, 0);
    ASSERT_EQ(shell.faceblop[2].ninner, 1);
    EXPECT_EQ(shell.faceblop[2].inner[0].line, (std::vector<int>{6}));
    EXPECT_EQ(shell.lineflag, (std::vector<unsigned char>{0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(shell.linenode[2 * 4], 1);  // f now starts on the group's node
    EXPECT_EQ(shell.linenode[2 * 4 + 1], 4);
    EXPECT_EQ(shell.lineuse[3], 0);
}

// A loop over the given lines (curves empty, attribute arrays set).
Blop loopOf(const std::vector<int>& lines) {
    Blop b;
    b.n3d = static_cast<int>(lines.size());
    b.tbcv.resize(lines.size());
    b.line = lines;
    b.sense.assign(lines.size(), 1);
    b.node.assign(lines.size(), 0);
    b.bound.assign(lines.size(), 0);
    b.partner.assign(lines.size(), 0);
    return b;
}

TEST_F(ShellModel, MatchKindOfListAndLoop) {
    struct Case {
        std::string name;
        std::vector<int> list, loop, deleted;
        int kind;
    };
    const std::vector<Case> cases = {
        {"same lines", {1, 2, 3}, {1, 2, 3}, {}, 2},
        {"same count, other lines", {1, 2, 3}, {1, 3, 2}, {}, 0},
        {"loop kept a deleted curve", {1, 3, 4}, {1, 2, 3, 4}, {2}, 1},
        {"extra curve not deleted", {1, 3, 4}, {1, 2, 3, 4}, {}, 1},
        {"order broken", {1, 4, 3}, {1, 2, 3, 4}, {2}, 0},
        {"list line only on a deleted curve", {1, 2, 3}, {1, 2, 3, 4}, {2}, 0},
        {"empty list", {}, {1, 2}, {}, 0},
        {"empty loop", {1, 2}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        FaceBlop fb;
        std::vector<std::array<int, 3>> e;
        for (int l : c.list) e.push_back({l, 1, 0});
        setList(&fb, e);
        BlopList bl;
        setList(&bl, e);
        int kind = -1, kind2 = -1;
        ASSERT_EQ(srfit3BrepCheckMatchBound(fb, loopOf(c.loop), marks(5, c.deleted), &kind), 0);
        ASSERT_EQ(srfit3BrepCheckMatchBound(bl, loopOf(c.loop), marks(5, c.deleted), &kind2), 0);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(kind2, c.kind) << c.name;
    }
}

// Records written from a loop of four curves on lines 1..4, starting on nodes 1..4, bounds
// 5..8; line 2 deleted and its end node 3 merged into node 2.
TEST_F(ShellModel, RecordsFollowTheMatchKind) {
    Blop loop = loopOf({1, 2, 3, 4});
    loop.node = {1, 2, 3, 4};
    loop.bound = {5, 6, 7, 8};
    loop.sense = {1, -1, 1, 1};
    loop.partner = {9, 9, 9, 9};
    for (int j = 0; j < 4; j++)
        loop.tbcv[j].bcv = cubic({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, static_cast<double>(j)}});
    const std::vector<int> map = {0, 1, 2, 2, 4};
    const std::vector<int> del = marks(4, {2});
    auto fresh = [](std::vector<BoundRecord>* r, std::vector<unsigned char>* f,
                    std::vector<Bcv>* c) {
        r->assign(9, BoundRecord{});
        f->assign(9, 0);
        c->clear();
        c->resize(9);
    };
    std::vector<BoundRecord> recs;
    std::vector<unsigned char> cf;
    std::vector<Bcv> cv;

    fresh(&recs, &cf, &cv);
    ASSERT_EQ(srfit3BrepExtraFairBound2(3, 1, loop, map, &recs, &cf, &cv), 0);
    EXPECT_EQ(cf, (std::vector<unsigned char>{0, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(recs[6].snode, 2);
    EXPECT_EQ(recs[6].enode, 2);
    EXPECT_EQ(recs[6].sign, -1);
    EXPECT_EQ(recs[8].enode, 1);  // cyclic
    EXPECT_EQ(recs[7].curve, 2);
    EXPECT_EQ(recs[7].loop, 1);
    EXPECT_EQ(recs[7].surf, 3);
    EXPECT_EQ(recs[7].ksurf, 9);
    EXPECT_EQ(recs[7].line, 3);
    EXPECT_EQ(cv[7].cp, loop.tbcv[2].bcv.cp);

    fresh(&recs, &cf, &cv);
    ASSERT_EQ(srfit3BrepExtraFairBound1(3, 2, loop, del, map, &recs, &cf, &cv), 0);
    EXPECT_EQ(cf, (std::vector<unsigned char>{0, 0, 0, 0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(recs[5].enode, 2);  // the deleted curve's start node
    EXPECT_EQ(recs[7].snode, 2);
    EXPECT_EQ(recs[7].loop, 2);

    // Kind 0: the list runs 1, 3, 5; line 5 has no curve, so line 3 ends on node 0.
    FaceBlop fb;
    setList(&fb, {{{1, 1, 0}}, {{3, 1, 0}}, {{5, 1, 0}}});
    fresh(&recs, &cf, &cv);
    ASSERT_EQ(srfit3BrepExtraFairBound(3, 1, fb, loop, map, &recs, &cf, &cv), 0);
    EXPECT_EQ(cf, (std::vector<unsigned char>{0, 0, 0, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(recs[5].enode, 2);
    EXPECT_EQ(recs[7].enode, 0);
    for (Bcv& c : cv) cagdFreBcv(&c);
    for (LoopCurve& lc : loop.tbcv) cagdFreBcv(&lc.bcv);
}

// A shell model of one line from node 1 (0,0,0) to node 2 (len,0,0) with bounds 1 and 2.
struct OneLine {
    ModelData shell;
    std::vector<BoundRecord> recs;
    std::vector<unsigned char> cflags;
    std::vector<Bcv> curves;
};

OneLine oneLine(double len, int lineuse) {
    OneLine o;
    o.shell = linesModel(2, {{1, 2}});
    o.shell.lineflag[1] = 0;
    o.shell.lineuse[1] = lineuse;
    o.shell.linebound[2] = 1;
    o.shell.linebound[3] = 2;
    o.shell.nodeflag = {0, 1, 1};
    o.shell.nodepoint = {0, 0, 0, 0, 0, 0, len, 0, 0};
    o.recs.resize(3);
    o.cflags.assign(3, 0);
    o.curves.resize(3);
    return o;
}

// Gives bound b the sign and a curve bowed by h in y, running with the sign.
void setBound(OneLine* o, int b, int sign, double h) {
    const double len = o->shell.nodepoint[6];
    const int s = sign > 0 ? 1 : 2, e = sign > 0 ? 2 : 1;
    o->recs[b].snode = s;
    o->recs[b].enode = e;
    o->recs[b].sign = sign;
    o->recs[b].line = 1;
    // Ends a little off the node points, so that the move onto them shows.
    const double x0 = sign > 0 ? 0.01 : len - 0.01, x1 = sign > 0 ? len + 0.01 : 0.01;
    o->curves[b] =
        cubic({{x0, 0, 0}, {x0 + (x1 - x0) / 3, h, 0}, {x0 + 2 * (x1 - x0) / 3, h, 0}, {x1, 0, 0}});
    o->cflags[b] = 1;
}

TEST_F(ShellModel, LineCurvesRunFromStartToEndNode) {
    struct Case {
        std::string name;
        double len;
        int lineuse;
        std::vector<std::array<int, 2>> bounds;  // (bound, sign)
        bool curve;                              // the line gets a curve
        double bow;                              // y of its inner control points
    };
    const std::vector<Case> cases = {
        {"one bound along", 1.0, 1, {{1, 1}}, true, 0.1},
        {"one bound against: flipped", 1.0, 1, {{1, -1}}, true, 0.1},
        {"pair, only the bound against", 1.0, 2, {{2, -1}}, true, 0.1},
        {"pair, only the bound along", 1.0, 2, {{1, 1}}, true, 0.1},
        {"pair of equal curves", 1.0, 2, {{1, 1}, {2, -1}}, true, 0.1},
        {"nodes closer than mintol", 0.005, 1, {{1, 1}}, false, 0.0},
        {"no bound curve", 1.0, 2, {}, false, 0.0},
    };
    const double tol[2] = {0.01, 0.0038053};
    for (const Case& c : cases) {
        OneLine o = oneLine(c.len, c.lineuse);
        for (const auto& b : c.bounds) setBound(&o, b[0], b[1], 0.1);
        ASSERT_EQ(srfit3BrepFairCurveModel(o.recs, o.cflags, o.curves, tol, &o.shell), 0);
        const Bcv& l = o.shell.linecurve[1];
        if (!c.curve) {
            EXPECT_EQ(l.m, 0) << c.name;
            EXPECT_EQ(o.shell.lineflag[1], 0) << c.name;
            continue;
        }
        EXPECT_EQ(o.shell.lineflag[1], 1) << c.name;
        ASSERT_EQ(l.ncp, 4) << c.name;
        const double want[4][3] = {
            {0, 0, 0}, {c.len / 3, c.bow, 0}, {2 * c.len / 3, c.bow, 0}, {c.len, 0, 0}};
        for (int p = 0; p < 4; p++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(l.cp[3 * p + k], want[p][k], 1e-3) << c.name << " point " << p;
        for (Bcv& bc : o.curves) cagdFreBcv(&bc);
    }
}

TEST_F(ShellModel, CubeThatKeptEveryLineGivesTheSameModel) {
    BrepModel topo = topoCube();
    CadFixture fx = cadCube(false);
    ModelData model;
    ASSERT_EQ(srfit3AlcModelData(topo, fx.numsurf, fx.surfflags, fx.tbsf, &model), 0);
    GenParam gen;
    gen.mintol = 0.01;
    gen.minang = 0.0038053;
    gen.minicrv2 = 0.1;
    gen.minnumcrv = 2;
    SubParam sub;
    sub.joinlevel = 1;
    sub.jointol = 0.01;
    sub.unitlen = 1.0;
    ASSERT_EQ(superBrepTrimSurface5(topo, gen, sub, fx.numsurf, fx.surfflags, &fx.tbsf, &model), 0);
    const double tol[2] = {0.01, 0.0038053};
    ModelData shell;
    ASSERT_EQ(
        superBrepShellTrimSurface(12, marks(12, {}), tol, 6, fx.surfflags, fx.tbsf, model, &shell),
        0);
    EXPECT_EQ(lastInt(log(), "numgrp="), 0);
    // The line curves are made in their own frame, one level below the shell routine, after the
    // topology step and around the bound records and the curve step.
    const std::string lg = log();
    const size_t topo0 = lg.find("*srfit3BrepFairTopoModel*  2  Start");
    const size_t geom0 = lg.find("*srfit3BrepFairGeomModel*  2  Start");
    const size_t init0 = lg.find("*srfit3BrepFairInitBound5*  3  Start");
    const size_t curve0 = lg.find("*srfit3BrepFairCurveModel*  3  Start");
    const size_t geom1 = lg.find("*srfit3BrepFairGeomModel*  2  End");
    ASSERT_NE(topo0, std::string::npos);
    ASSERT_NE(geom0, std::string::npos);
    ASSERT_NE(geom1, std::string::npos);
    EXPECT_LT(topo0, geom0);
    EXPECT_LT(geom0, init0);
    EXPECT_LT(init0, curve0);
    EXPECT_LT(curve0, geom1);
    EXPECT_EQ(countOf(lg, "*srfit3BrepFairGeomModel*  2  Start"), 1);
    for (int l = 1; l <= 12; l++) {
        EXPECT_EQ(shell.lineflag[l], 1) << l;
        EXPECT_EQ(shell.linenode[2 * l], model.linenode[2 * l]) << l;
        const Bcv& c = shell.linecurve[l];
        ASSERT_GT(c.ncp, 1) << l;
        // The cube's edges: from one corner to the other along one axis.
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(c.cp[k], shell.nodepoint[3 * shell.linenode[2 * l] + k], 1e-9) << l;
            EXPECT_NEAR(c.cp[3 * (c.ncp - 1) + k],
                        shell.nodepoint[3 * shell.linenode[2 * l + 1] + k], 1e-9)
                << l;
        }
    }
    for (int n = 1; n <= 8; n++) {
        EXPECT_EQ(shell.nodeflag[n], 1) << n;
        for (int k = 0; k < 3; k++) {
            const double x = shell.nodepoint[3 * n + k];
            EXPECT_TRUE(std::abs(x) < 1e-9 || std::abs(x - 1) < 1e-9) << n;
        }
    }
    for (int i = 1; i <= 6; i++) {
        EXPECT_EQ(shell.faceblop[i].line, model.faceblop[i].line) << i;
        EXPECT_EQ(shell.faceblop[i].snode, model.faceblop[i].snode) << i;
        EXPECT_EQ(shell.surface[i].cp, model.surface[i].cp) << i;
    }
    srfit3FreModelData(&shell);
    srfit3FreModelData(&model);
}

}  // namespace

namespace {

TEST_F(ShellModel, InnerLoopWithoutAListWritesNoRecords) {
    // One surface whose shell list has the outer loop's lines 1, 2 and no inner list, while its
    // trimmed surface kept an inner loop (bound 3 on line 3).
    ModelData shell = linesModel(3, {{1, 2}, {2, 1}, {3, 3}});
    shell.numsurf = 1;
    shell.surfflag = {0, 1};
    shell.faceblop.resize(2);
    setList(&shell.faceblop[1], {{{1, 1, 1}}, {{2, 1, 2}}});
    std::vector<TrimSurface> tbsf(2);
    TrimSurface& t = tbsf[1];
    t.nouter = 1;
    t.outer = loopOf({1, 2});
    t.outer.node = {1, 2};
    t.outer.bound = {1, 2};
    t.ninner = 1;
    t.inner = {loopOf({3})};
    t.inner[0].node = {3};
    t.inner[0].bound = {3};
    for (Blop* b : {&t.outer, &t.inner[0]})
        for (LoopCurve& lc : b->tbcv) lc.bcv = cubic({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    std::vector<BoundRecord> recs;
    std::vector<unsigned char> cf;
    std::vector<Bcv> cv;
    ASSERT_EQ(srfit3BrepFairInitBound5(shell, marks(3, {}), {0, 1, 2, 3}, tbsf, 3, &recs, &cf, &cv),
              0);
    EXPECT_EQ(cf, (std::vector<unsigned char>{0, 1, 1, 0}));
    EXPECT_EQ(recs[2].enode, 1);
    EXPECT_EQ(recs[3].surf, 0);
    EXPECT_EQ(countOf(log(), "<skip_inner=>"), 1);
    for (Bcv& c : cv) cagdFreBcv(&c);
    cagdFreTbsf(&t);
}

}  // namespace
