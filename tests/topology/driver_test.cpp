// The topology driver on hand-made region maps: cube, open box, island plate, box with a through
// hole; the node-step and builder variants; the region map check.
#include "topology/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/loopgeom.h"
#include "runtime/trace.h"
#include "tests/support/tempdir.h"
#include "tests/topology/model_check.h"
#include "tests/topology/region_maps.h"

namespace {

// Area of the vertex chain of loop l (polyCalcVrtxChainNormal), walked line by line.
double loopArea(const RegionMapFixture& fx, const BrepModel& model, int l) {
    const BrepLoop& loop = model.loops.entries[static_cast<size_t>(l)];
    // Each line adds its vertices from the node it is entered at up to, but not including, the
    // node it leaves by, so consecutive lines join without repeating the shared node and the chain
    // closes back on its first vertex.
    std::vector<int> chain;
    for (int i = 0; i < loop.nline; i++) {
        const BrepLine& line =
            model.lines.entries[static_cast<size_t>(loop.line[static_cast<size_t>(i)])];
        std::vector<int> vs;
        int v = model.nodes.entries[static_cast<size_t>(line.snode)].vrtx;
        for (int e : line.edge) {
            vs.push_back(v);
            // v moves to the far end of edge e, so vs ends up holding the near end of each edge in
            // walking order.
            v = walkEdges(fx.mesh(), v, &e, 1);
        }
        // For sense -1 the forward walk is thrown away and redone from enode over the reversed
        // edge list. A 4-edge line then adds enode and its three inner vertices, so the chain
        // follows the loop's direction.
        if (loop.sense[static_cast<size_t>(i)] < 0) {
            // Travelled backwards: from the end node over the edges in reverse.
            vs.clear();
            v = model.nodes.entries[static_cast<size_t>(line.enode)].vrtx;
            for (auto it = line.edge.rbegin(); it != line.edge.rend(); ++it) {
                vs.push_back(v);
                v = walkEdges(fx.mesh(), v, &*it, 1);
            }
        }
        chain.insert(chain.end(), vs.begin(), vs.end());
    }
    double area = 0, normal[3];
    // Callers take fabs of the result, so only the magnitude is relied on, not the orientation
    // sign.
    EXPECT_EQ(polyCalcVrtxChainNormal(fx.mesh(), static_cast<int>(chain.size()), chain.data(),
                                      &area, normal),
              0);
    return area;
}

// Counts the lines of the file that contain name anywhere as a substring.
int progressLines(const std::string& path, const char* name) {
    std::istringstream in(readFile(path));
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l.find(name) != std::string::npos ? 1 : 0;
    return n;
}

// Each test gets a fresh temporary directory whose progress and log files are opened after a trace
// reset. progress77 reads the progress file, so tests compare its value before and after a run to
// see how many runs wrote a topo4BrepModel line.
class TopologyDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        traceReset();
        traceOpen(dir.file("t_progress.txt").c_str(), dir.file("t.log").c_str());
    }
    void TearDown() override { traceReset(); }
    int progress77() const { return progressLines(dir.file("t_progress.txt"), "topo4BrepModel"); }
    TempDir dir;
};

// The cube fixture has corners at 0 and 4 on each axis and four mesh edges along each cube edge.
void expectCube(const RegionMapFixture& fx, const DriverRun& run) {
    ASSERT_EQ(run.status, 0);
    const BrepModel& m = run.model;
    EXPECT_EQ(m.faces.num, 6);
    EXPECT_EQ(m.loops.num, 6);
    EXPECT_EQ(m.lines.num, 12);
    EXPECT_EQ(m.nodes.num, 8);
    // Every line sits in two loops: 12 lines × 2 = 24 line uses, 24 × 4 edges = 96, and numbvrtx
    // 120 = 24 + 96, the same sum that modelViolation requires.
    EXPECT_EQ(m.numblin, 24);
    EXPECT_EQ(m.numbedg, 96);
    EXPECT_EQ(m.numbvrtx, 120);
    for (int f = 1; f <= 6; f++) {
        const BrepFace& face = m.faces.entries[static_cast<size_t>(f)];
        ASSERT_EQ(face.nloop, 1);
        EXPECT_EQ(m.loops.entries[static_cast<size_t>(face.loop[0])].nline, 4);
    }
    for (int l = 1; l <= m.lines.num; l++) {
        const BrepLine& line = m.lines.entries[static_cast<size_t>(l)];
        EXPECT_EQ(line.nedge, 4);
        EXPECT_LT(line.lface, line.rface);
        // Sense +1 in the loop of lface, -1 in the loop of rface.
        for (int side : {line.lface, line.rface}) {
            const BrepLoop& loop = m.loops.entries[static_cast<size_t>(
                m.faces.entries[static_cast<size_t>(side)].loop[0])];
            const auto at = std::find(loop.line.begin(), loop.line.end(), l);
            ASSERT_NE(at, loop.line.end());
            EXPECT_EQ(loop.sense[static_cast<size_t>(at - loop.line.begin())],
                      side == line.lface ? 1 : -1);
        }
    }
    // Marked vertices are the nodes, so each must be a cube corner with every coordinate 0 or 4.
    for (int v = 0; v < fx.mesh().vrtx.num; v++) {
        if (!run.marks[static_cast<size_t>(v)]) continue;
        const Point3 p = positionOf(fx.mesh(), v);
        for (double c : p) EXPECT_TRUE(c == 0.0 || c == 4.0);
    }
    EXPECT_EQ(modelViolation(fx, run.marks, m), "");
}

TEST_F(TopologyDriver, CubeWithDefaults) {
    const RegionMapFixture fx = cube4();
    const DriverRun run = runDriver(fx, topologyDefaults());
    expectCube(fx, run);
    EXPECT_EQ(progress77(), 1);
}

TEST_F(TopologyDriver, CubeByEveryRoute) {
    struct Route {
        int extranode, netflg, progress;
    };
    // extranode 0, 1 and 2 with netflg 5 go through topo4BrepModel and each writes one progress
    // line. netflg 4 goes through topo2BrepModel, which writes none, yet it must still build the
    // same cube.
    for (const Route& r : {Route{0, 5, 1}, Route{1, 5, 1}, Route{2, 5, 1}, Route{1, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << "extranode " << r.extranode << " netflg " << r.netflg);
        const RegionMapFixture fx = cube4();
        GenParam gen = topologyDefaults();
        gen.extranode = r.extranode;
        const int before = progress77();
        const DriverRun run = runDriver(fx, gen, r.netflg);
        expectCube(fx, run);
        EXPECT_EQ(progress77() - before, r.progress);
    }
}

TEST_F(TopologyDriver, OtherExtranodeBuildsNothing) {
    const RegionMapFixture fx = cube4();
    GenParam gen = topologyDefaults();
    gen.extranode = 3;
    // A fill of 7 makes it visible that the run leaves the marks untouched.
    const DriverRun run = runDriver(fx, gen, 5, 7);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.model.faces.num, 0);
    // A size of 0 means the face table was never set up at all, not just left empty.
    EXPECT_EQ(run.model.faces.size, 0);
    EXPECT_TRUE(
        std::all_of(run.marks.begin(), run.marks.end(), [](unsigned char c) { return c == 7; }));
    EXPECT_EQ(progress77(), 0);
}

TEST_F(TopologyDriver, OpenBoxRimLinesFollowEachOther) {
    const RegionMapFixture fx = openBox4();
    const DriverRun run = runDriver(fx, topologyDefaults());
    ASSERT_EQ(run.status, 0);
    const BrepModel& m = run.model;
    EXPECT_EQ(m.lines.num, 12);
    EXPECT_EQ(m.nodes.num, 8);
    // 8 lines shared by two walls give 16 uses and the 4 rim lines give one each: 16 + 4 = 20.
    EXPECT_EQ(m.numblin, 20);
    int rim = 0;
    for (int l = 1; l <= m.lines.num; l++) {
        const BrepLine& line = m.lines.entries[static_cast<size_t>(l)];
        // Rim lines have no face on their right (rface 0), and each one's rnext must name another
        // rim line, never itself.
        if (line.rface != 0) continue;
        rim++;
        EXPECT_NE(line.rnext, l);
        EXPECT_EQ(m.lines.entries[static_cast<size_t>(line.rnext)].rface, 0) << l;
    }
    EXPECT_EQ(rim, 4);
    EXPECT_EQ(modelViolation(fx, run.marks, m), "");
}

// The face of region 2 in island20 and the faces of its lines.
struct IslandFaces {
    int nloop1 = -1;
    std::vector<int> islandEdges;  // edge counts of the island loop's lines, sorted
    std::vector<int> lface, rface;
};

// When the island face does not have exactly one loop, only nloop1 is filled and the vectors stay
// empty, so the callers' comparisons fail instead of indexing a missing loop.
IslandFaces islandFaces(const DriverRun& run) {
    IslandFaces out;
    const BrepModel& m = run.model;
    out.nloop1 = m.faces.entries[1].nloop;
    const BrepFace& island = m.faces.entries[2];
    EXPECT_EQ(island.nloop, 1);
    if (island.nloop != 1) return out;
    out.islandEdges = loopEdgeCounts(m, island.loop[0]);
    std::sort(out.islandEdges.begin(), out.islandEdges.end());
    for (int l : m.loops.entries[static_cast<size_t>(island.loop[0])].line) {
        out.lface.push_back(m.lines.entries[static_cast<size_t>(l)].lface);
        out.rface.push_back(m.lines.entries[static_cast<size_t>(l)].rface);
    }
    return out;
}

TEST_F(TopologyDriver, IslandPlateHolesFollowTheParameters) {
    const RegionMapFixture fx = island20();
    {
        // The island's loop runs along lines of region 1 only when region 1 keeps the hole;
        // dropping it would leave the island's face alone on its lines.
        SCOPED_TRACE("defaults: hole area 16 below pi 2.5^2, kept for the island's face");
        const DriverRun run = runDriver(fx, topologyDefaults());
        ASSERT_EQ(run.status, 0);
        const IslandFaces f = islandFaces(run);
        // Sorting makes the comparison independent of where the loop starts; the three lines cover
        // 16 edges in all.
        EXPECT_EQ(f.islandEdges, (std::vector<int>{5, 5, 6}));
        EXPECT_EQ(f.nloop1, 2);
        EXPECT_EQ(f.lface, (std::vector<int>{1, 1, 1}));
        EXPECT_EQ(f.rface, (std::vector<int>{2, 2, 2}));
        EXPECT_EQ(modelViolation(fx, run.marks, run.model), "");
    }
    {
        // Without a region in the island (region 0, like a gap in the mesh) the hole has no face
        // on its other side: the area decides.
        RegionMapFixture gap = fx;
        // The region-2 polygons are relabelled 0, so no face is built for the island.
        for (int& r : gap.map)
            if (r == 2) r = 0;
        for (double minradius : {2.5, 2.0}) {
            SCOPED_TRACE(minradius);
            GenParam gen = topologyDefaults();
            gen.minradius = minradius;
            const DriverRun run = runDriver(gap, gen);
            ASSERT_EQ(run.status, 0);
            // With minradius 2.5, π·6.25 ≈ 19.6 exceeds the hole area 16 and the hole loop is
            // dropped. With 2.0, π·4 ≈ 12.6 is below 16 and it is kept as face 1's second loop.
            EXPECT_EQ(run.model.faces.entries[1].nloop, minradius == 2.0 ? 2 : 1);
            EXPECT_EQ(run.model.faces.entries[2].nloop, 0);
        }
    }
    {
        SCOPED_TRACE("minradius 2: pi 4 below 16");
        GenParam gen = topologyDefaults();
        gen.minradius = 2.0;
        const DriverRun run = runDriver(fx, gen);
        ASSERT_EQ(run.status, 0);
        const IslandFaces f = islandFaces(run);
        EXPECT_EQ(f.islandEdges, (std::vector<int>{5, 5, 6}));
        ASSERT_EQ(f.nloop1, 2);
        const BrepFace& face1 = run.model.faces.entries[1];
        // The outer loop comes first in face 1's list (area 400), then the hole (16).
        EXPECT_NEAR(std::fabs(loopArea(fx, run.model, face1.loop[0])), 400.0, 1e-9);
        EXPECT_NEAR(std::fabs(loopArea(fx, run.model, face1.loop[1])), 16.0, 1e-9);
        EXPECT_EQ(f.lface, (std::vector<int>{1, 1, 1}));
        EXPECT_EQ(f.rface, (std::vector<int>{2, 2, 2}));
        EXPECT_EQ(modelViolation(fx, run.marks, run.model), "");
    }
    {
        SCOPED_TRACE("innerloop 0");
        GenParam gen = topologyDefaults();
        gen.minradius = 2.0;
        // innerloop 0 drops face 1's inner loop even though minradius 2 alone would keep it.
        gen.innerloop = 0;
        const DriverRun run = runDriver(fx, gen);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(islandFaces(run).nloop1, 1);
        EXPECT_NEAR(std::fabs(loopArea(fx, run.model, run.model.faces.entries[1].loop[0])), 400.0,
                    1e-9);
    }
}

TEST_F(TopologyDriver, BoxWithThroughHoleKeepsTheHoleWall) {
    const RegionMapFixture fx = boxWithHole();
    // The fixture's own status must be 0 before the driver result means anything.
    ASSERT_EQ(fx.nm.status, 0);
    const DriverRun run = runDriver(fx, topologyDefaults());
    ASSERT_EQ(run.status, 0);
    const BrepModel& m = run.model;
    // 8 corners; per circle 1 base node and 3 shape nodes at 16, 32, 48.
    EXPECT_EQ(m.nodes.num, 16);
    // 12 box edges and 4 lines of 16 edges per circle.
    EXPECT_EQ(m.lines.num, 20);
    int circleLines = 0;
    for (int l = 1; l <= m.lines.num; l++) {
        const BrepLine& line = m.lines.entries[static_cast<size_t>(l)];
        // Face 7 is treated here as the hole wall: its two rims of four lines each make 8 lines,
        // and 16 edges each gives 64 edges per rim.
        if (line.lface == 7 || line.rface == 7) {
            circleLines++;
            EXPECT_EQ(line.nedge, 16);
        }
    }
    EXPECT_EQ(circleLines, 8);
    // 2·acos(0) is π, and a regular 64-gon of radius r has area 32·r²·sin(π/32), which is about
    // 313.65 for r 10.
    const double hole = 32 * 100 * std::sin(2 * std::acos(0.0) / 32);  // the 64-gon of radius 10
    for (int f : {5, 6}) {
        SCOPED_TRACE(f);
        const BrepFace& face = m.faces.entries[static_cast<size_t>(f)];
        ASSERT_EQ(face.nloop, 2);
        // The outer loop of each of faces 5 and 6 has area 6000, and the hole is their second
        // loop.
        EXPECT_NEAR(std::fabs(loopArea(fx, m, face.loop[0])), 6000.0, 1e-6);
        EXPECT_NEAR(std::fabs(loopArea(fx, m, face.loop[1])), hole, 1e-6);
        EXPECT_NEAR(hole, 313.65, 0.01);
    }
    // The wall wraps around: both its rims stay.
    EXPECT_EQ(m.faces.entries[7].nloop, 2);
    // Faces 1–4 have one loop each, and faces 5, 6 and 7 have two each: 4 + 6 = 10.
    EXPECT_EQ(m.loops.num, 10);
    EXPECT_EQ(modelViolation(fx, run.marks, m), "");
}

TEST_F(TopologyDriver, RejectsARegionNumberOutsideTheMap) {
    for (int bad : {7, -3}) {
        RegionMapFixture fx = cube4();
        // 7 is above the cube's six regions and -3 is negative; both make each route return status
        // 6.
        fx.map[3] = bad;
        // topo4BrepModel must fail before touching the marks (still at fill 4) or setting up the
        // face table.
        const DriverRun run = runDriver(fx, topologyDefaults(), 5, 4);
        EXPECT_EQ(run.status, 6);
        EXPECT_EQ(run.model.faces.size, 0);
        EXPECT_TRUE(std::all_of(run.marks.begin(), run.marks.end(),
                                [](unsigned char c) { return c == 4; }));
        const DriverRun old = runDriver(fx, topologyDefaults(), 4);
        EXPECT_EQ(old.status, 6);
    }
    // Neither failing run may write a topo4BrepModel progress line.
    EXPECT_EQ(progress77(), 0);
}

// Everything checked of a model also holds on the other fixtures, by every route.
TEST_F(TopologyDriver, ModelsAreConsistentOnEveryFixture) {
    const RegionMapFixture fixtures[] = {plateWithHole(), selfTouching(), island5(), borderStrip(),
                                         openBox4()};
    for (const RegionMapFixture& fx : fixtures) {
        for (int extranode : {0, 1, 2}) {
            for (int netflg : {4, 5}) {
                // netflg 4 is run only with extranode 1, so each fixture gets four runs: (0,5),
                // (1,4), (1,5) and (2,5).
                if (netflg == 4 && extranode != 1) continue;
                SCOPED_TRACE(testing::Message() << "nregion " << fx.nregion << " extranode "
                                                << extranode << " netflg " << netflg);
                GenParam gen = topologyDefaults();
                gen.extranode = extranode;
                const DriverRun run = runDriver(fx, gen, netflg);
                ASSERT_EQ(run.status, 0);
                EXPECT_EQ(modelViolation(fx, run.marks, run.model), "");
            }
        }
    }
}

}  // namespace
