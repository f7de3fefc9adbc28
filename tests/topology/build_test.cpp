// The builders: loop checks and the choice of outer loop and holes, and the model they build.
#include "topology/build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/trace.h"
#include "tests/support/tempdir.h"
#include "tests/topology/model_check.h"
#include "tests/topology/region_maps.h"
#include "topology/basenode.h"
#include "topology/shapenode.h"

namespace {

// Three loops of one line each, told apart by their neighbour (7, 8, 9) and edge counts.
struct LoopArrays {
    std::vector<int> loopcount{1, 1, 1};
    std::vector<int> nbr{7, 8, 9};
    std::vector<int> snode{70, 80, 90};
    std::vector<int> ecount{2, 1, 3};
    std::vector<int> edges{71, 72, 81, 91, 92, 93};
};

struct ChoiceCase {
    const char* name;
    int boundflg[3], closeflg[3], normflg[3];
    double area[3];
    std::vector<int> extra;  // neighbours of the loops kept by topo3ExtraCloseLoop (minradius 2)
    std::vector<int> outer;  // by topo3ExtraOuterCloseLoop
};

TEST(ExtraCloseLoop, ChoosesTheOuterLoopAndTheHoles) {
    const ChoiceCase cases[] = {
        {"outer 100, holes 20 (kept) and 10 (below pi 4)",
         {1, 1, 1},
         {1, 1, 1},
         {1, -1, -1},
         {100, 20, 10},
         {7, 8},
         {7}},
        {"no positive loop: nothing", {1, 1, 1}, {1, 1, 1}, {-1, -1, -1}, {100, 20, 10}, {}, {}},
        {"largest negative loop before the outer is no hole",
         {1, 1, 1},
         {1, 1, 1},
         {-1, 1, -1},
         {150, 100, 20},
         {8, 9},
         {8}},
        {"unbound largest loop passed over",
         {0, 1, 1},
         {1, 1, 1},
         {1, 1, -1},
         {100, 50, -20},
         {8, 9},
         {8}},
        {"open hole not taken", {1, 1, 1}, {1, 0, 1}, {1, -1, -1}, {100, 30, 13}, {7, 9}, {7}},
        {"areas by absolute value",
         {1, 1, 1},
         {1, 1, 1},
         {-1, 1, -1},
         {-40, 90, -200},
         {8, 7},
         {8}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int outerOnly = 0; outerOnly < 2; outerOnly++) {
            LoopArrays a;
            int newloop = -1;
            if (outerOnly) {
                ASSERT_EQ(topo3ExtraOuterCloseLoop(3, c.boundflg, c.closeflg, c.normflg, c.area,
                                                   &newloop, a.loopcount.data(), a.nbr.data(),
                                                   a.snode.data(), a.ecount.data(), a.edges.data()),
                          0);
            } else {
                ASSERT_EQ(topo3ExtraCloseLoop(3, c.boundflg, c.closeflg, c.normflg, c.area, 2.0,
                                              &newloop, a.loopcount.data(), a.nbr.data(),
                                              a.snode.data(), a.ecount.data(), a.edges.data()),
                          0);
            }
            const std::vector<int>& want = outerOnly ? c.outer : c.extra;
            ASSERT_EQ(newloop, static_cast<int>(want.size()));
            // The kept loops' lines and edges move to the front, in the kept order.
            for (size_t k = 0; k < want.size(); k++) {
                EXPECT_EQ(a.nbr[k], want[k]);
                EXPECT_EQ(a.snode[k], want[k] * 10);
            }
            if (!want.empty()) {
                EXPECT_EQ(a.edges[0], want[0] * 10 + 1);
            }
        }
    }
}

TEST(ExtraCloseLoop, KeepsASmallHoleAlongAFaceOfItsOwn) {
    // Holes of area 10 and 5 are both below pi 2^2; the one flagged as bordering a face of its
    // own stays, the other goes. A flag on the outer loop or on an open loop changes nothing.
    const int bound[3] = {1, 1, 1}, closed[3] = {1, 1, 1}, norm[3] = {1, -1, -1};
    const int openLoop[3] = {1, 1, 0};
    const double area[3] = {100, 10, 5};
    struct {
        const char* name;
        const int* closeflg;
        int shared[3];
        std::vector<int> kept;
    } cases[] = {
        {"neither hole shared", closed, {1, 0, 0}, {7}},
        {"the hole of area 10 shared", closed, {0, 1, 0}, {7, 8}},
        {"the hole of area 5 shared", closed, {0, 0, 1}, {7, 9}},
        {"both shared, larger first", closed, {1, 1, 1}, {7, 8, 9}},
        {"a shared open loop is no hole", openLoop, {0, 0, 1}, {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopArrays a;
        int newloop = -1;
        ASSERT_EQ(topo3ExtraCloseLoop(3, bound, c.closeflg, norm, area, 2.0, &newloop,
                                      a.loopcount.data(), a.nbr.data(), a.snode.data(),
                                      a.ecount.data(), a.edges.data(), c.shared),
                  0);
        ASSERT_EQ(newloop, static_cast<int>(c.kept.size()));
        for (size_t k = 0; k < c.kept.size(); k++) EXPECT_EQ(a.nbr[k], c.kept[k]);
    }
}

TEST(CheckCloseLoop, FlagsTheOuterLoopAndTheHoleOfAPlate) {
    const RegionMapFixture fx = island20();
    std::vector<unsigned char> marks(static_cast<size_t>(fx.mesh().vrtx.num), 0);
    const PolygonSet set = fx.polygonSet();
    int count = 0;
    ASSERT_EQ(topoGenBaseNode(fx.mesh(), fx.map.data(), &count, marks.data()), 0);
    ASSERT_EQ(topo3AddBaseNode(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set, &count,
                               marks.data()),
              0);
    const LoopResult r = closeLoopOnNode(fx, 1, marks);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.nloop, 2);
    const double up[3] = {0, 0, 1};
    int b[2], c[2], n[2];
    double area[2];
    ASSERT_EQ(topo3CheckCloseLoop(fx.mesh(), 1, fx.map.data(), up, 2, r.loopcount.data(),
                                  r.snode.data(), r.ecount.data(), r.edges.data(), b, c, n, area),
              0);
    for (int l = 0; l < 2; l++) {
        EXPECT_EQ(b[l], 1);
        EXPECT_EQ(c[l], 1);
    }
    // One loop is the outer border (20 x 20, counter-clockwise about +z), the other the hole.
    const int outer = std::fabs(area[0]) > std::fabs(area[1]) ? 0 : 1;
    EXPECT_NEAR(area[outer], 400.0, 1e-9);
    EXPECT_NEAR(area[1 - outer], 16.0, 1e-9);
    EXPECT_EQ(n[outer], 1);
    EXPECT_EQ(n[1 - outer], -1);
    // A broken loop does not close: its edges do not chain from the given start node.
    std::vector<int> snode = r.snode;
    snode[static_cast<size_t>(r.loopcount[0])] = snode[0];
    ASSERT_EQ(topo3CheckCloseLoop(fx.mesh(), 1, fx.map.data(), up, 2, r.loopcount.data(),
                                  snode.data(), r.ecount.data(), r.edges.data(), b, c, n, area),
              0);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(n[1], 0);
    EXPECT_EQ(area[1], 0.0);
}

enum class Builder { k3, k4, kOld };

struct Built {
    int status = -1;
    BrepModel model;
    TopoBrepStat stat;
};

Built build(Builder which, const RegionMapFixture& fx, const std::vector<unsigned char>& marks,
            int innerloop = 1, double minradius = 2.5) {
    Built out;
    const PolygonSet set = fx.polygonSet();
    const PolygonProp prop = polygonProp(fx);
    switch (which) {
        case Builder::k3:
            out.status = topo3GenBrep(fx.mesh(), fx.nregion, fx.map.data(), set, marks.data(),
                                      &out.model, &out.stat);
            break;
        case Builder::k4:
            out.status = topo4GenBrep(fx.mesh(), prop, innerloop, minradius, fx.nregion,
                                      fx.map.data(), set, marks.data(), &out.model, &out.stat);
            break;
        case Builder::kOld:
            out.status = topoGenBrep(fx.mesh(), fx.nregion, fx.map.data(), marks.data(), &out.model,
                                     &out.stat);
            break;
    }
    return out;
}

std::vector<unsigned char> nodeMarks(const RegionMapFixture& fx) {
    std::vector<unsigned char> marks(static_cast<size_t>(fx.mesh().vrtx.num), 0);
    const PolygonSet set = fx.polygonSet();
    EXPECT_EQ(topo3GenNodeVrtx(fx.mesh(), fx.nregion, fx.flags.data(), fx.map.data(), set, 1, 1.0,
                               30.0, marks.data()),
              0);
    return marks;
}

TEST(GenBrep, EveryBuilderGivesTheCube) {
    const RegionMapFixture fx = cube4();
    const std::vector<unsigned char> marks = nodeMarks(fx);
    for (Builder b : {Builder::k3, Builder::k4, Builder::kOld}) {
        SCOPED_TRACE(static_cast<int>(b));
        const Built r = build(b, fx, marks);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.model.faces.num, 6);
        EXPECT_EQ(r.model.loops.num, 6);
        EXPECT_EQ(r.model.lines.num, 12);
        EXPECT_EQ(r.model.nodes.num, 8);
        EXPECT_EQ(r.stat.numblin, 24);
        EXPECT_EQ(r.stat.numbedg, 96);
        EXPECT_EQ(r.stat.numtlop, 6);
        EXPECT_EQ(modelViolation(fx, marks, r.model), "");
    }
}

TEST(GenBrep, PlateWithHoleKeepsTheOuterLoopFirst) {
    // The square hole's area 4 is below pi 2.5^2, but its wall (region 4, 16 polygons) is a face
    // of its own: every builder keeps the hole after the outer loop, so that the wall's lines
    // have both their faces.
    const RegionMapFixture fx = plateWithHole();
    const std::vector<unsigned char> marks = nodeMarks(fx);
    for (Builder b : {Builder::k3, Builder::k4, Builder::kOld}) {
        SCOPED_TRACE(static_cast<int>(b));
        const Built r = build(b, fx, marks);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(modelViolation(fx, marks, r.model), "");
        EXPECT_EQ(halfUsedLines(r.model), std::vector<int>{});
        for (int f : {1, 2}) {
            const BrepFace& face = r.model.faces.entries[static_cast<size_t>(f)];
            ASSERT_EQ(face.nloop, 2);
            // The outer loop runs along the outer wall (region 3).
            const BrepLoop& outer = r.model.loops.entries[static_cast<size_t>(face.loop[0])];
            const BrepLine& line = r.model.lines.entries[static_cast<size_t>(outer.line[0])];
            EXPECT_EQ(line.lface + line.rface - f, 3);
        }
    }
}

TEST(GenBrep, SmallHoleStaysWhenItsIslandIsAFace) {
    // Islands of a plate, all below pi 2.5^2 in area: the hole stays in region 1 exactly when the
    // island has the 8 polygons that give it loops of its own; a smaller island is covered.
    struct {
        const char* name;
        RegionMapFixture fx;
        int islandLoops, plateLoops;
    } cases[] = {
        {"4 x 4 island, 32 polygons, area 16", islandPlate(20, 8, 12), 1, 2},
        {"2 x 2 island, 8 polygons, area 4", islandPlate(20, 9, 11), 1, 2},
        {"island of 3 polygons", island5(), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> marks = nodeMarks(c.fx);
        const Built r = build(Builder::k4, c.fx, marks);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.model.faces.entries[2].nloop, c.islandLoops);
        EXPECT_EQ(r.model.faces.entries[1].nloop, c.plateLoops);
        EXPECT_EQ(halfUsedLines(r.model), std::vector<int>{});
        EXPECT_EQ(modelViolation(c.fx, marks, r.model), "");
    }
}

TEST(GenBrep, SmallRegionsGetNoLoops) {
    // The island of island5 has 3 polygons: the topo3 and topo4 builders give it no loop, the
    // lines of region 1 along it keep rface 2 without a twin; the older builder gives it one.
    const RegionMapFixture fx = island5();
    const std::vector<unsigned char> marks = nodeMarks(fx);
    const Built r4 = build(Builder::k4, fx, marks, 1, 0.1);
    ASSERT_EQ(r4.status, 0);
    EXPECT_EQ(r4.model.faces.entries[2].nloop, 0);
    EXPECT_EQ(r4.model.faces.entries[1].nloop, 2);
    const Built old = build(Builder::kOld, fx, marks);
    ASSERT_EQ(old.status, 0);
    EXPECT_EQ(old.model.faces.entries[2].nloop, 1);
    EXPECT_EQ(modelViolation(fx, marks, old.model), "");
}

TEST(GenBrep, RejectsARegionNumberOutsideTheMap) {
    RegionMapFixture fx = cube4();
    const std::vector<unsigned char> marks = nodeMarks(fx);
    for (int bad : {7, -1}) {
        fx.map[5] = bad;
        for (Builder b : {Builder::k3, Builder::k4, Builder::kOld}) {
            const Built r = build(b, fx, marks);
            EXPECT_EQ(r.status, 6);
            EXPECT_EQ(r.model.faces.size, 0);
        }
    }
}

TEST(GenBrep, RegionZeroCountsAsTheOpenBorder) {
    // The island of island20 made region 0: region 1's lines along it get rface 0.
    RegionMapFixture fx = island20();
    for (int& r : fx.map)
        if (r == 2) r = 0;
    fx.nregion = 1;
    fx.flags.resize(2);
    const std::vector<unsigned char> marks = nodeMarks(fx);
    const Built r = build(Builder::k4, fx, marks, 1, 2.0);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.model.faces.num, 1);
    EXPECT_EQ(r.model.faces.entries[1].nloop, 2);
    for (int l = 1; l <= r.model.lines.num; l++) {
        EXPECT_EQ(r.model.lines.entries[static_cast<size_t>(l)].lface, 1);
        EXPECT_EQ(r.model.lines.entries[static_cast<size_t>(l)].rface, 0);
    }
    EXPECT_EQ(modelViolation(fx, marks, r.model), "");
}

TEST(GenBrep, DroppedRegionsAreLoggedAndCounted) {
    // Without node marks every region's loop extraction fails (no line): each region is dropped
    // with "retn=", the build succeeds with faces but no loops, and the summary counts them.
    const RegionMapFixture fx = cube4();
    const std::vector<unsigned char> none(static_cast<size_t>(fx.mesh().vrtx.num), 0);
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("b.log").c_str());
    traceOn(21010);
    const Built r = build(Builder::k4, fx, none);
    traceReset();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.model.faces.num, 6);
    EXPECT_EQ(r.model.loops.num, 0);
    EXPECT_EQ(r.model.lines.num, 0);
    for (int f = 1; f <= 6; f++) EXPECT_EQ(r.model.faces.entries[static_cast<size_t>(f)].nloop, 0);
    const std::string log = readFile(dir.file("b.log"));
    size_t retn = 0;
    for (size_t at = log.find("<retn=>"); at != std::string::npos; at = log.find("<retn=>", at + 1))
        retn++;
    EXPECT_EQ(retn, 6u);
    EXPECT_NE(log.find("<numdrop=>           6\n"), std::string::npos) << log;
}

}  // namespace
