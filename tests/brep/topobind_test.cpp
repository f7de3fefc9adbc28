// Topological binding: node counts, curve maps, chain closing, line pairing, node test and
// merge, bound curves and status, on hand-made record tables and on the cube's trimmed surfaces.
#include "brep/topobind.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/brep/bind_fixtures.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/topo_fixtures.h"
#include "tests/trim/trace_support.h"
#include "trim/trimgen.h"

using bindtest::curveTotal;
using bindtest::Trimmed;
using bindtest::trimmed;
using trimtest::countOf;
using trimtest::intLine;

namespace {

const double kTol[2] = {0.001, 0.5};

// The text of a real value line "<label>  %20.8f".
std::string realLine(const char* label, double value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "<%s>  %20.8f\n", label, value);
    return buf;
}

class TopoBind : public trimtest::TraceTest {
  protected:
    void SetUp() override {
        TraceTest::SetUp();
        for (int id : {26560, 26555, 26246}) traceOn(id);
    }
};

BoundRecord rec(int snode, int enode, int surf, int line, int sides = 0, int kbound = 0) {
    BoundRecord r;
    r.snode = snode;
    r.enode = enode;
    r.surf = surf;
    r.loop = 1;
    r.line = line;
    r.sign = 1;
    r.sides = sides;
    r.kbound = kbound;
    return r;
}

// A region topology of nline lines given as (left face, right face) and nface faces without
// loops (enough for line pairing).
BrepModel linesModel(int nface, const std::vector<std::pair<int, int>>& faces) {
    BrepModel m;
    const int nline = static_cast<int>(faces.size());
    EXPECT_EQ(topoAlcBrepModel(nface + 1, 2, nline + 1, 2, &m), 0);
    m.faces.num = nface;
    m.lines.num = nline;
    for (int l = 1; l <= nline; l++) {
        m.lines.entries[l].lface = faces[l - 1].first;
        m.lines.entries[l].rface = faces[l - 1].second;
    }
    return m;
}

// A loop of straight curves through the given points (closed: the last runs back to the first).
Blop loopThrough(const std::vector<std::array<double, 3>>& p) {
    Blop b;
    b.close = 1;
    for (size_t k = 0; k < p.size(); k++) {
        const std::array<double, 3>& a = p[k];
        const std::array<double, 3>& c = p[(k + 1) % p.size()];
        b.tbcv.push_back(LoopCurve{{0, 1}, cadLineCurve(a.data(), c.data())});
    }
    b.n3d = static_cast<int>(p.size());
    return b;
}

TrimSurface withOuter(const Blop& outer) {
    TrimSurface t;
    t.nouter = 1;
    t.outer = outer;
    return t;
}

}  // namespace

// --- Node merge ---

TEST_F(TopoBind, NodeMergeSendsBothNodesToTheFirstMarked) {
    // Bound 1 (5 -> 7) with partner 2 (7 -> 3): pairs (5,3) and (3,5); bound 3 (3 -> 6) with
    // partner 4 (6 -> 8): pairs (3,8) and (8,3). Node 3 is met first: 5 and 8 both become 3.
    std::vector<BoundRecord> r = {BoundRecord{}, rec(5, 7, 1, 1, 2, 2), rec(7, 3, 2, 1, 2, 1),
                                  rec(3, 6, 1, 2, 2, 4), rec(6, 8, 2, 2, 2, 3)};
    std::vector<double> pnt(3 * 9, 0.0);
    ASSERT_EQ(srfit3BrepBindTopoNode(8, pnt, 4, &r), 0);
    EXPECT_EQ(r[1].snode, 3);
    EXPECT_EQ(r[2].enode, 3);
    EXPECT_EQ(r[3].snode, 3);
    EXPECT_EQ(r[4].enode, 3);
    EXPECT_EQ(r[1].enode, 7);
    EXPECT_EQ(r[3].enode, 6);
    EXPECT_NE(log().find(intLine("numpair=", 4)), std::string::npos);
}

TEST_F(TopoBind, NodeMergeIgnoresMissingPartnersAndBoundsOfOneSide) {
    // Bound 1 has sides 2 and no partner: its pairs hold node 0 and change nothing. Bound 2
    // (sides 1) adds no pair.
    std::vector<BoundRecord> r = {BoundRecord{}, rec(2, 4, 1, 1, 2, 0), rec(4, 9, 1, 2, 1, 0)};
    std::vector<double> pnt(3 * 10, 0.0);
    ASSERT_EQ(srfit3BrepBindTopoNode(9, pnt, 2, &r), 0);
    EXPECT_EQ(r[1].snode, 2);
    EXPECT_EQ(r[1].enode, 4);
    EXPECT_EQ(r[2].enode, 9);
    EXPECT_EQ(r[0].snode, 0);
    EXPECT_NE(log().find(intLine("numpair=", 2)), std::string::npos);
}

// --- Line pairing and bound status ---

TEST_F(TopoBind, LinePairingByRecordCountAndFaces) {
    // Line 1: faces 1 | 2, records of surfaces 1 and 2 (partners). Line 2: faces 1 | 2, three
    // records. Line 3: one face. Line 4: faces 1 | 2, five records (the fifth unlisted).
    // Line 5: faces 1 | 2, two records of surfaces 1 and 3 (not the line's faces).
    BrepModel m = linesModel(3, {{1, 2}, {1, 2}, {1, 0}, {1, 2}, {1, 2}});
    std::vector<BoundRecord> r = {BoundRecord{}};
    auto add = [&r](int surf, int line) {
        r.push_back(rec(0, 0, surf, line));
        return static_cast<int>(r.size()) - 1;
    };
    const int a = add(1, 1), b = add(2, 1);
    const int t1 = add(1, 2), t2 = add(2, 2), t3 = add(2, 2);
    const int one = add(1, 3);
    std::vector<int> four;
    for (int k = 0; k < 4; k++) four.push_back(add(1 + k % 2, 4));
    const int fifth = add(2, 4);
    const int x1 = add(1, 5), x2 = add(3, 5);
    const int nb = static_cast<int>(r.size()) - 1;
    ASSERT_EQ(srfit3BrepBindTopoBound(m, nb, &r), 0);
    std::vector<int> status;
    ASSERT_EQ(srfit3BrepEvalTopoBound(nb, r, &status), 0);
    ASSERT_EQ(status.size(), static_cast<size_t>(nb) + 1);

    struct Expect {
        int bound, sides, ksurf, kbound, status;
    };
    const std::vector<Expect> expect = {
        {a, 2, 2, b, 0},     {b, 2, 1, a, 0},   {t1, 2, 0, 0, -2},      {t2, 2, 0, 0, -2},
        {t3, 2, 0, 0, -2},   {one, 1, 0, 0, 0}, {four[0], 2, 0, 0, -2}, {four[3], 2, 0, 0, -2},
        {fifth, 0, 0, 0, 0}, {x1, 2, 0, 0, -2}, {x2, 2, 0, 0, -2},
    };
    for (const Expect& e : expect) {
        EXPECT_EQ(r[e.bound].sides, e.sides) << e.bound;
        EXPECT_EQ(r[e.bound].ksurf, e.ksurf) << e.bound;
        EXPECT_EQ(r[e.bound].kbound, e.kbound) << e.bound;
        EXPECT_EQ(status[e.bound], e.status) << e.bound;
    }
}

TEST_F(TopoBind, StatusOfAPartnerOnALineNotTwoFaced) {
    std::vector<BoundRecord> r = {BoundRecord{}, rec(1, 2, 1, 1, 1, 2), rec(2, 1, 2, 1, 0, 1),
                                  rec(1, 2, 1, 1, 2, 0), rec(1, 2, 1, 1, 2, 4)};
    std::vector<int> status;
    ASSERT_EQ(srfit3BrepEvalTopoBound(4, r, &status), 0);
    EXPECT_EQ(status, (std::vector<int>{0, -1, -1, -2, 0}));
}

// --- Chain closing ---

TEST_F(TopoBind, ChainClosingByUseCounts) {
    struct Case {
        const char* name;
        std::vector<int> use;  // per node 0..5
        int e0end, e1start;    // the repaired nodes
    };
    const std::vector<Case> cases = {
        {"equal counts: the later start takes the previous end", {0, 2, 2, 2, 2, 2}, 2, 2},
        {"larger start count: the previous end takes the start", {0, 2, 1, 2, 2, 3}, 5, 5},
        {"larger end count", {0, 2, 3, 2, 2, 1}, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<CurveMapEntry> e = {{1, 2, 0, 1, 1}, {5, 3, 1, 2, 1}, {3, 1, 2, 3, 1}};
        std::vector<double> pnt(3 * 6, 0.0);
        pnt[3 * 2] = 1.0;
        pnt[3 * 5] = 4.0;
        ASSERT_EQ(srfit3BrepCloseBound(c.use, pnt, 3, &e), 0);
        EXPECT_EQ(e[0].enode, c.e0end) << c.name;
        EXPECT_EQ(e[1].snode, c.e1start) << c.name;
        EXPECT_EQ(e[0].snode, 1) << c.name;
        EXPECT_EQ(e[2].enode, 1) << c.name;
    }
    const std::string text = log();
    EXPECT_EQ(countOf(text, intLine("unclose_snode=", 5)), 3);
    EXPECT_EQ(countOf(text, intLine("unclose_enode=", 3)), 3);
    EXPECT_EQ(countOf(text, realLine("unclose_len=", 3.0)), 3);
}

TEST_F(TopoBind, ChainClosingWrapsToTheLastEntry) {
    // The first entry's start disagrees with the last entry's end; equal counts: the first
    // entry's start takes the last end. An empty list stays unchanged.
    std::vector<CurveMapEntry> e = {{4, 2, 0, 1, 1}, {2, 1, 1, 2, 1}};
    const std::vector<int> use(6, 1);
    const std::vector<double> pnt(18, 0.0);
    ASSERT_EQ(srfit3BrepCloseBound(use, pnt, 2, &e), 0);
    EXPECT_EQ(e[0].snode, 1);
    std::vector<CurveMapEntry> none;
    EXPECT_EQ(srfit3BrepCloseBound(use, pnt, 0, &none), 0);
    EXPECT_TRUE(none.empty());
}

// --- Curve maps and initial bounds ---

TEST_F(TopoBind, NearestEndMapTakesTheFirstOfEqualSumsInWindowOrder) {
    // A curve from the square's centre straight up is equally far from the ends of all four
    // lines: the window e - 2 .. e + 2 from e = 0 meets position 2 first.
    const BrepModel sq = topoUnitSquare(false);
    const std::array<double, 3> a = {0.5, 0.5, 0}, b = {0.5, 0.5, 1};
    Blop loop;
    loop.n3d = 1;
    loop.tbcv.push_back(LoopCurve{{0, 1}, cadLineCurve(a.data(), b.data())});
    int n = -1;
    std::vector<CurveMapEntry> e;
    ASSERT_EQ(srfit3BrepCurveMap2(sq, 1, 0, loop, &n, &e), 0);
    ASSERT_EQ(n, 1);
    const BrepLoop& lp = sq.loops.entries[sq.faces.entries[1].loop[0]];
    EXPECT_EQ(e[0].line, lp.line[2]);
    EXPECT_EQ(e[0].curve, 0);
}

TEST_F(TopoBind, NearestEndMapFollowsTheCurves) {
    // Three curves along lines 1, 2 and 3 of the square (the fourth missing): each takes its
    // own line, with its nodes in loop direction.
    const BrepModel sq = topoUnitSquare(false);
    Blop loop = loopThrough({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    loop.tbcv.pop_back();
    loop.n3d = 3;
    int n = -1;
    std::vector<CurveMapEntry> e;
    ASSERT_EQ(srfit3BrepCurveMap2(sq, 1, 0, loop, &n, &e), 0);
    ASSERT_EQ(n, 3);
    const BrepLoop& lp = sq.loops.entries[sq.faces.entries[1].loop[0]];
    for (int j = 0; j < 3; j++) {
        EXPECT_EQ(e[j].line, lp.line[j]);
        EXPECT_EQ(e[j].sign, 1);
        EXPECT_EQ(e[j].snode, sq.lines.entries[lp.line[j]].snode);
        EXPECT_EQ(e[j].enode, sq.lines.entries[lp.line[j]].enode);
    }
}

TEST_F(TopoBind, LevelThreeMapsByPositionOrNotAtAll) {
    const BrepModel sq = topoUnitSquare(false);
    const std::vector<unsigned char> flags = {0, 1};
    std::vector<int> use;
    std::vector<double> pnt;
    ASSERT_EQ(srfit3BrepInitNodePoint4(sq, 1, flags, sq.nodes.num, &use, &pnt), 0);
    EXPECT_EQ(use, (std::vector<int>{0, 2, 2, 2, 2}));
    const BrepLoop& lp = sq.loops.entries[sq.faces.entries[1].loop[0]];

    // Four curves elsewhere (a shifted square, starting at another corner): curve j takes line j.
    {
        std::vector<TrimSurface> t = {
            TrimSurface{}, withOuter(loopThrough({{5, 5, 0}, {5, 6, 0}, {6, 6, 0}, {6, 5, 0}}))};
        std::vector<BoundRecord> r;
        ASSERT_EQ(srfit3BrepGenInitBound3(sq, 1, flags, t, use, pnt, 4, &r), 0);
        ASSERT_EQ(r.size(), 5u);
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(r[j + 1].line, lp.line[j]);
            EXPECT_EQ(r[j + 1].curve, j);
            EXPECT_EQ(r[j + 1].surf, 1);
            EXPECT_EQ(r[j + 1].loop, 1);
        }
    }
    // Five curves on four lines: the fifth finds its window used up, the loop gets no bounds.
    {
        std::vector<TrimSurface> t = {
            TrimSurface{},
            withOuter(loopThrough({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0.5, 0}}))};
        std::vector<BoundRecord> r;
        ASSERT_EQ(srfit3BrepGenInitBound3(sq, 1, flags, t, use, pnt, 5, &r), 0);
        for (const BoundRecord& b : r) EXPECT_EQ(b.surf, 0);
        const std::string text = log();
        EXPECT_NE(text.find(intLine("numcv=", 5)), std::string::npos);
        EXPECT_NE(text.find(intLine("numlin=", 4)), std::string::npos);
    }
    // A table one record too small: status 1.
    {
        std::vector<TrimSurface> t = {
            TrimSurface{}, withOuter(loopThrough({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}))};
        std::vector<BoundRecord> r;
        EXPECT_EQ(srfit3BrepGenInitBound3(sq, 1, flags, t, use, pnt, 3, &r), 1);
    }
}

TEST_F(TopoBind, AttributeMapSkipsCurvesOfSignZero) {
    const BrepModel sq = topoUnitSquare(false);
    const BrepLoop& lp = sq.loops.entries[sq.faces.entries[1].loop[0]];
    Blop loop = loopThrough({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    for (int j = 0; j < 4; j++) {
        loop.sense.push_back(j == 1 ? 0 : 1);
        loop.line.push_back(lp.line[j]);
    }
    const std::vector<CurveMapEntry> e = srfit3BrepCurveMap(sq, loop);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].curve, 0);
    EXPECT_EQ(e[1].curve, 2);
    EXPECT_EQ(e[2].curve, 3);
    EXPECT_EQ(countOf(log(), intLine("sign0_curve=", 1)), 1);
}

// --- The cube ---

TEST_F(TopoBind, CubeBindsEveryLineAndOneMergeRepairsARenamedNode) {
    BrepModel cube = topoCube();
    const Trimmed t = trimmed(cube);
    const int numbound = curveTotal(t);
    ASSERT_EQ(numbound, 24);
    // A ninth node at node 1's point, so a bound can name it.
    const int numnode = cube.nodes.num + 1;
    std::vector<int> use;
    std::vector<double> pnt;
    ASSERT_EQ(srfit3BrepInitNodePoint4(cube, t.numsurf, t.flags, numnode, &use, &pnt), 0);
    for (int n = 1; n <= 8; n++) EXPECT_EQ(use[n], 6) << n;
    for (int d = 0; d < 3; d++) pnt[3 * 9 + d] = pnt[3 + d];

    std::vector<BoundRecord> r;
    ASSERT_EQ(srfit3BrepGenInitBound4(cube, t.numsurf, t.flags, t.tbsf, use, pnt, numbound, &r), 0);
    ASSERT_EQ(srfit3BrepBindTopoBound(cube, numbound, &r), 0);
    std::vector<int> status;
    ASSERT_EQ(srfit3BrepEvalTopoBound(numbound, r, &status), 0);
    for (int b = 1; b <= numbound; b++) {
        EXPECT_EQ(r[b].sides, 2) << b;
        ASSERT_NE(r[b].kbound, 0) << b;
        EXPECT_EQ(r[r[b].kbound].kbound, b) << b;
        EXPECT_EQ(r[b].line, r[r[b].kbound].line) << b;
        EXPECT_NE(r[b].surf, r[r[b].kbound].surf) << b;
        EXPECT_EQ(status[b], 0) << b;
    }
    std::vector<int> flags;
    ASSERT_EQ(srfit3BrepEvalTopoNode(cube, t.numsurf, t.flags, pnt, numbound, r, &flags), 0);
    EXPECT_EQ(flags, std::vector<int>(7, 0));

    // The bound ending at node 1 first in the table names node 9 instead.
    int b = 1;
    while (r[b].enode != 1) b++;
    r[b].enode = 9;
    const int s = r[b].surf, k = r[b].kbound;
    ASSERT_EQ(srfit3BrepEvalTopoNode(cube, t.numsurf, t.flags, pnt, numbound, r, &flags), 0);
    for (int i = 1; i <= 6; i++) EXPECT_EQ(flags[i], (i == s || i == r[k].surf) ? 1 : 0) << i;
    EXPECT_NE(log().find("not_start_end"), std::string::npos);
    EXPECT_NE(log().find("not_closed"), std::string::npos);

    ASSERT_EQ(srfit3BrepBindTopoNode(numnode, pnt, numbound, &r), 0);
    EXPECT_EQ(r[b].enode, 1);
    ASSERT_EQ(srfit3BrepEvalTopoNode(cube, t.numsurf, t.flags, pnt, numbound, r, &flags), 0);
    EXPECT_EQ(flags, std::vector<int>(7, 0));

    // Bound curves: whole copies of the loop curves.
    std::vector<unsigned char> cflags;
    std::vector<Bcv> curves;
    ASSERT_EQ(srfit3BrepInitCurve4(t.tbsf, numbound, r, &cflags, &curves), 0);
    for (int q = 1; q <= numbound; q++) {
        ASSERT_EQ(cflags[q], 1) << q;
        const Bcv& src = t.tbsf[r[q].surf].outer.tbcv[r[q].curve].bcv;
        EXPECT_EQ(curves[q].cp, src.cp) << q;
        EXPECT_EQ(curves[q].knot, src.knot) << q;
    }
    for (Bcv& c : curves) cagdFreBcv(&c);
}

TEST_F(TopoBind, LevelThreeAndFourAgreeOnTheCube) {
    const BrepModel cube = topoCube();
    const Trimmed t = trimmed(cube);
    std::vector<int> use;
    std::vector<double> pnt;
    ASSERT_EQ(srfit3BrepInitNodePoint4(cube, t.numsurf, t.flags, cube.nodes.num, &use, &pnt), 0);
    std::vector<BoundRecord> r3, r4;
    ASSERT_EQ(srfit3BrepGenInitBound3(cube, t.numsurf, t.flags, t.tbsf, use, pnt, 24, &r3), 0);
    ASSERT_EQ(srfit3BrepGenInitBound4(cube, t.numsurf, t.flags, t.tbsf, use, pnt, 24, &r4), 0);
    for (int b = 1; b <= 24; b++) {
        EXPECT_EQ(r3[b].line, r4[b].line) << b;
        EXPECT_EQ(r3[b].snode, r4[b].snode) << b;
        EXPECT_EQ(r3[b].enode, r4[b].enode) << b;
        EXPECT_EQ(r3[b].sign, r4[b].sign) << b;
    }
}
