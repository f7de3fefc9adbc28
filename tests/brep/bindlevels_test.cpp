// Binding levels 2, 3 and 4 on trimmed surfaces generated from region topologies: after binding,
// the two loops along every line hold one curve (one of them turned round), rebuilt loops carry
// zeroed attribute arrays, and the result reads back as a watertight set of faces.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "brep/bindfour.h"
#include "brep/bindtwo.h"
#include "bspline/records.h"
#include "export/iges/exporter.h"
#include "runtime/genprm.h"
#include "runtime/params.h"
#include "tests/brep/bind_fixtures.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/oracle.h"
#include "tests/support/topo_fixtures.h"
#include "tests/trim/trace_support.h"

using bindtest::Trimmed;
using bindtest::trimmed;
using trimtest::countOf;
using trimtest::intLine;

namespace {

class BindLevels : public trimtest::TraceTest {
  protected:
    void SetUp() override {
        TraceTest::SetUp();
        traceOn(26560);
    }
};

// Bends every outer-loop curve of surface s: its inner control points move by d along z, ends
// kept, so the neighbours no longer share its curves (d above genpara.mintol, which tells two
// curves apart).
void bend(Trimmed* t, int s, double d) {
    for (LoopCurve& lc : t->tbsf[static_cast<size_t>(s)].outer.tbcv) {
        for (int i = 1; i + 1 < lc.bcv.ncp; i++) lc.bcv.cp[3 * static_cast<size_t>(i) + 2] += d;
    }
}

GenParam genOf() {
    GenParam gen;
    gen.mintol = 0.01;
    gen.minang = 0.0038053;
    return gen;
}

SubParam subOf() {
    SubParam sub;
    sub.jointol = 0.01;
    sub.unitlen = 1.0;
    return sub;
}

using Level = int (*)(const BrepModel&, const GenParam&, const SubParam&, int,
                      const std::vector<unsigned char>&, std::vector<TrimSurface>*);

struct LevelCase {
    const char* name;
    Level run;
};

const LevelCase kLevels[] = {
    {"level 2", superBrepTrimSurface2},
    {"level 3", superBrepTrimSurface3},
    {"level 4", superBrepTrimSurface4},
};

using P3 = std::array<double, 3>;

P3 pointAt(const Bcv& c, int i) {
    const size_t k = 3 * static_cast<size_t>(i);
    return {c.cp[k], c.cp[k + 1], c.cp[k + 2]};
}

double dist(const P3& a, const P3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// Whether curve a is curve b turned round (same control points in reverse order).
bool reversedOf(const Bcv& a, const Bcv& b) {
    if (a.ncp != b.ncp || a.ncp == 0) return false;
    for (int i = 0; i < a.ncp; i++)
        if (dist(pointAt(a, i), pointAt(b, b.ncp - 1 - i)) > 1e-12) return false;
    return true;
}

// Checks that along every line between two rebuilt surfaces the two loop curves are one curve,
// turned round, and that every rebuilt loop has zeroed attribute arrays.
void expectSharedCurves(const char* name, const Trimmed& t, const std::vector<int>& surfaces) {
    int pairs = 0;
    for (size_t x = 0; x < surfaces.size(); x++) {
        const Blop& a = t.tbsf[static_cast<size_t>(surfaces[x])].outer;
        for (int v : a.line) EXPECT_EQ(v, 0) << name;
        for (int v : a.sense) EXPECT_EQ(v, 0) << name;
        for (size_t y = x + 1; y < surfaces.size(); y++) {
            const Blop& b = t.tbsf[static_cast<size_t>(surfaces[y])].outer;
            for (const LoopCurve& ca : a.tbcv) {
                for (const LoopCurve& cb : b.tbcv) {
                    const bool sameEnds =
                        dist(pointAt(ca.bcv, 0), pointAt(cb.bcv, cb.bcv.ncp - 1)) < 1e-9 &&
                        dist(pointAt(ca.bcv, ca.bcv.ncp - 1), pointAt(cb.bcv, 0)) < 1e-9;
                    if (!sameEnds) continue;
                    pairs++;
                    EXPECT_TRUE(reversedOf(ca.bcv, cb.bcv))
                        << name << " surfaces " << surfaces[x] << ", " << surfaces[y];
                }
            }
        }
    }
    EXPECT_GT(pairs, 0) << name;
}

}  // namespace

TEST(BindNodePasses, MergesRunWhileTheFailingCountFalls) {
    struct Case {
        std::vector<int> counts;
        int merges;
    } cases[] = {
        {{5, 3, 3}, 2},
        {{0}, 0},
        {{4, 4}, 1},
        {{7, 0}, 1},
        {{30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12}, 16},
    };
    for (const Case& c : cases) {
        size_t next = 0;
        int merged = 0;
        const int n = srfit3BrepRunNodePasses(
            40, [&] { return c.counts[std::min(next++, c.counts.size() - 1)]; }, [&] { merged++; });
        EXPECT_EQ(n, c.merges) << c.counts.size();
        EXPECT_EQ(merged, c.merges) << c.counts.size();
    }
}

TEST_F(BindLevels, EveryLevelGivesTheBentCubeSharedCurves) {
    const BrepModel cube = topoCube();
    for (const LevelCase& lv : kLevels) {
        Trimmed t = trimmed(cube);
        ASSERT_EQ(t.numsurf, 6) << lv.name;
        bend(&t, 1, 0.05);
        ASSERT_EQ(lv.run(cube, genOf(), subOf(), t.numsurf, t.flags, &t.tbsf), 0) << lv.name;
        expectSharedCurves(lv.name, t, {1, 2, 3, 4, 5, 6});
        // Face 1's curves are now the means: about half of the bend is left.
        const Bcv& c = t.tbsf[1].outer.tbcv[0].bcv;
        double off = 0;
        for (int i = 0; i < c.ncp; i++)
            off = std::max(off, std::fabs(c.cp[3 * i + 2] - std::round(c.cp[3 * i + 2])));
        EXPECT_GT(off, 0.01) << lv.name;
        EXPECT_LT(off, 0.04) << lv.name;
    }
}

TEST_F(BindLevels, AMissingSurfaceLeavesTheOthersBound) {
    const BrepModel cube = topoCube();
    for (const LevelCase& lv : kLevels) {
        Trimmed t = trimmed(cube);
        t.flags[1] = 0;
        bend(&t, 2, 0.05);
        ASSERT_EQ(lv.run(cube, genOf(), subOf(), t.numsurf, t.flags, &t.tbsf), 0) << lv.name;
        expectSharedCurves(lv.name, t, {2, 3, 4, 5, 6});
    }
}

TEST_F(BindLevels, LevelTwoSnapsEndsToNodeMeans) {
    // Three curve ends near node 1 of the cube (the origin), off by known amounts.
    const BrepModel cube = topoCube();
    Trimmed t = trimmed(cube);
    std::vector<int> use, loops;
    std::vector<double> pnt;
    std::vector<InitBound2> init;
    std::vector<Bcv> curves;
    int n = 0;
    ASSERT_EQ(srfit3BrepInitCurve2(cube, t.numsurf, t.flags, t.tbsf, cube.nodes.num, &use, &pnt,
                                   &loops, 25, &n, &init, &curves),
              0);
    ASSERT_EQ(n, 24);
    // Every cube corner is reached by six ends (three faces, two curves each) and stays put.
    for (int v = 1; v <= 8; v++) {
        EXPECT_EQ(use[static_cast<size_t>(v)], 6) << v;
        const BrepNode& node = cube.nodes.entries[static_cast<size_t>(v)];
        EXPECT_NEAR(dist({pnt[3 * v], pnt[3 * v + 1], pnt[3 * v + 2]}, {node.x, node.y, node.z}), 0,
                    1e-12);
    }
    // Capacity reached: status 1.
    EXPECT_EQ(srfit3BrepInitCurve2(cube, t.numsurf, t.flags, t.tbsf, cube.nodes.num, &use, &pnt,
                                   &loops, 24, &n, &init, &curves),
              1);

    // One square face of side 10 whose loop curves miss its corners: node 1 (the origin) is
    // reached by the ends (0.03, 0, 0) and (0, 0.06, 0), node 2 by (10, 0, 0) twice and by
    // (10.2, 0.1, 0) twice, as a short curve near node 2 snaps both its ends there.
    CadModelPlan plan;
    plan.nodes = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    cadAddPlanarFace(&plan, {1, 2, 3, 4}, {}, 1);
    const BrepModel sq = topoModelFromPlan(plan);
    Trimmed s;
    s.numsurf = 1;
    s.flags = {0, 1};
    s.tbsf.resize(2);
    TrimSurface& ts = s.tbsf[1];
    ts.nouter = 1;
    const std::vector<std::array<P3, 2>> pieces = {{P3{0.03, 0, 0}, P3{10, 0, 0}},
                                                   {P3{10, 0, 0}, P3{10.2, 0.1, 0}},
                                                   {P3{10.2, 0.1, 0}, P3{10, 10, 0}},
                                                   {P3{10, 10, 0}, P3{0, 10, 0}},
                                                   {P3{0, 10, 0}, P3{0, 0.06, 0}}};
    for (const auto& p : pieces) {
        LoopCurve lc;
        lc.bcv = cadLineCurve(p[0].data(), p[1].data());
        ts.outer.tbcv.push_back(std::move(lc));
    }
    ts.outer.n3d = static_cast<int>(pieces.size());
    ASSERT_EQ(srfit3BrepInitCurve2(sq, 1, s.flags, s.tbsf, sq.nodes.num, &use, &pnt, &loops, 10, &n,
                                   &init, &curves),
              0);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(use[1], 2);
    EXPECT_EQ(use[2], 4);
    EXPECT_NEAR(dist({pnt[3], pnt[4], pnt[5]}, {0.015, 0.03, 0}), 0, 1e-12);
    EXPECT_NEAR(dist({pnt[6], pnt[7], pnt[8]}, {10.1, 0.05, 0}), 0, 1e-12);
    EXPECT_EQ(init[2].snode, 2);
    EXPECT_EQ(init[2].enode, 2);
    std::vector<NewBound2> nb;
    std::vector<unsigned char> nf;
    std::vector<Bcv> nc;
    ASSERT_EQ(srfit3BrepNewCurve2(1, s.flags, loops, pnt, n, init, curves, &nb, &nf, &nc), 0);
    // The collapsed curve is dropped; the other four chain 1-2-3-4-1 and sit on the new points.
    for (int i = 1; i <= 4; i++) EXPECT_EQ(nf[static_cast<size_t>(i)], 1) << i;
    EXPECT_EQ(nf[5], 0);
    EXPECT_EQ(nb[5].surf, 0);
    EXPECT_EQ(nb[1].snode, 1);
    EXPECT_EQ(nb[4].enode, 1);
    EXPECT_NEAR(dist(pointAt(nc[1], 0), {0.015, 0.03, 0}), 0, 1e-12);
    EXPECT_NEAR(dist(pointAt(nc[2], 0), {10.1, 0.05, 0}), 0, 1e-12);
}

TEST_F(BindLevels, LevelTwoReportsALoopBrokenBetweenItsLastAndFirstBound) {
    std::vector<InitBound2> init(4);
    init[1] = {1, 2, 1, 1};
    init[2] = {2, 3, 1, 1};
    init[3] = {3, 4, 1, 1};  // ends at 4, but the first starts at 1
    std::vector<Bcv> curves(4);
    const std::vector<double> pnt(3 * 5, 0.0);
    std::vector<NewBound2> nb;
    std::vector<unsigned char> nf;
    std::vector<Bcv> nc;
    ASSERT_EQ(srfit3BrepNewCurve2(1, {0, 1}, {0, 1}, pnt, 3, init, curves, &nb, &nf, &nc), 0);
    EXPECT_EQ(countOf(log(), "noloop"), 1);
    for (const NewBound2& b : nb) EXPECT_EQ(b.surf, 0);
}

TEST_F(BindLevels, NeighbourCheckLeavesOutShortPieces) {
    // A box 10 x 10 x 3: its four vertical lines are shorter than 5.0.
    CadModelPlan plan;
    cadAddBox(&plan, 0, 0, 0, 10, 10, 3, 1);
    BrepModel box = topoModelFromPlan(plan);
    Trimmed t = trimmed(box);
    ASSERT_EQ(superBrepTrimSurface2(box, genOf(), subOf(), t.numsurf, t.flags, &t.tbsf), 0);
    EXPECT_NE(log().find("<minlen=>  "), std::string::npos);
    EXPECT_NE(log().find("5.0000"), std::string::npos);
    EXPECT_EQ(countOf(log(), intLine("numerror=", 0)), 1);
    expectSharedCurves("box", t, {1, 2, 3, 4, 5, 6});

    // New bounds by hand on the box's bottom face: a long piece with the wrong partner is an
    // error; a short piece with a wrong partner is not looked at.
    std::vector<double> pnt(3 * (static_cast<size_t>(box.nodes.num) + 1), 0.0);
    for (int v = 1; v <= box.nodes.num; v++) {
        const BrepNode& node = box.nodes.entries[static_cast<size_t>(v)];
        pnt[3 * v] = node.x;
        pnt[3 * v + 1] = node.y;
        pnt[3 * v + 2] = node.z;
    }
    // Every face's loop lines and the faces across them, the bottom face's first.
    std::vector<NewBound2> nb(1);
    for (int g = 1; g <= box.faces.num; g++) {
        const BrepFace& face = box.faces.entries[static_cast<size_t>(g)];
        const BrepLoop& lp = box.loops.entries[static_cast<size_t>(face.loop[0])];
        for (int k = 0; k < lp.nline; k++) {
            const BrepLine& line = box.lines.entries[static_cast<size_t>(lp.line[k])];
            const int across = lp.sense[k] > 0 ? line.rface : line.lface;
            const int from = lp.sense[k] > 0 ? line.snode : line.enode;
            const int to = lp.sense[k] > 0 ? line.enode : line.snode;
            nb.push_back({from, to, g, 1, across, 0});
        }
    }
    int nent = -1;
    std::vector<LoopCheckEntry> entries;
    ASSERT_EQ(srfit3BrepCheckBindSurf2(box, t.numsurf, pnt, static_cast<int>(nb.size()) - 1, nb,
                                       &nent, &entries),
              0);
    EXPECT_EQ(nent, 0);
    // A long bottom edge (10) now claims no neighbour; a short vertical one (3) a wrong one.
    nb[1].ksurf = 0;
    const auto gapOf = [&](const NewBound2& b) {
        return dist({pnt[3 * b.snode], pnt[3 * b.snode + 1], pnt[3 * b.snode + 2]},
                    {pnt[3 * b.enode], pnt[3 * b.enode + 1], pnt[3 * b.enode + 2]});
    };
    for (size_t i = 1; i < nb.size(); i++) {
        if (nb[i].surf == 3 && gapOf(nb[i]) < 5.0) {
            nb[i].ksurf = 1;
            break;
        }
    }
    ASSERT_EQ(srfit3BrepCheckBindSurf2(box, t.numsurf, pnt, static_cast<int>(nb.size()) - 1, nb,
                                       &nent, &entries),
              0);
    ASSERT_EQ(nent, 1);
    EXPECT_EQ(entries[0].surf, 1);
    EXPECT_EQ(entries[0].loop, 1);
    EXPECT_EQ(entries[0].count, 2);  // the lost neighbour and surface 0
}

TEST_F(BindLevels, BoundCubesReadBackWatertight) {
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    const BrepModel cube = topoCube();
    for (const LevelCase& lv : kLevels) {
        Trimmed t = trimmed(cube);
        bend(&t, 1, 0.05);
        ASSERT_EQ(lv.run(cube, genOf(), subOf(), t.numsurf, t.flags, &t.tbsf), 0) << lv.name;
        Genprm prm;
        prm.outfolder = dir().file("out");
        prm.igesfile = dir().file("cube.iges");
        std::vector<SurfaceAttribute> attr(t.flags.size());
        ASSERT_EQ(MainIgesExporter(2, 0, 1, prm, t.numsurf, t.flags, attr, t.tbsf), 0) << lv.name;
        setenv("CHECK_SEWTOLS", "0.001", 1);
        OcctReport rep;
        const bool ran = occtCheckFile(prm.igesfile, "iges", &rep);
        unsetenv("CHECK_SEWTOLS");
        ASSERT_TRUE(ran) << lv.name;
        ASSERT_TRUE(rep.loaded) << lv.name << rep.output;
        EXPECT_EQ(rep.faces, 6) << lv.name << rep.output;
        EXPECT_EQ(rep.freeEdges, 0) << lv.name << rep.output;
    }
}
