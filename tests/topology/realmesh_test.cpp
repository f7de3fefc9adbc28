// The topology driver on the realistic test meshes, with hand-made region maps:
// regions between sharp edges, by dominant normal direction, by quadrant.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "mesh/build.h"
#include "mesh/sharpedge.h"
#include "runtime/trace.h"
#include "tests/support/tempdir.h"
#include "tests/topology/model_check.h"
#include "topology/driver.h"

namespace {

bool readShared(const std::string& file, RegionMapFixture* fx) {
    FacetSoup soup;
    const std::string path = testDataFolder() + "/meshes/" + file;
    if (zmainReadFacetSoup(path.c_str(), "binary", 2, &soup) != 0) return false;
    fx->nm.facets = soup.facets;
    fx->nm.status = mesh3GenMeshData(soup.n, fx->nm.facets.data(), &fx->nm.mesh);
    return fx->nm.status == 0;
}

// One region per block of polygons between sharp edges (30 degrees).
bool sharpRegions(const std::string& file, RegionMapFixture* fx) {
    if (!readShared(file, fx)) return false;
    const MeshData& m = fx->mesh();
    std::vector<unsigned char> sharp(static_cast<size_t>(m.edge.num), 0);
    if (srfitTraceSharpEdges(m, 30.0, sharp.data()) != 0) return false;
    fx->map.assign(static_cast<size_t>(m.loop.num), 0);
    fx->flags.assign(static_cast<size_t>(m.loop.num), 0);
    int count = 0;
    if (srfitGenBlock(m, sharp.data(), m.loop.num, &count, fx->flags.data(), fx->map.data()) != 0)
        return false;
    fx->nregion = count;
    fx->flags.resize(static_cast<size_t>(count) + 1);
    return true;
}

using Rule = int (*)(const std::array<float, 3>& normal, const std::array<float, 3>& centre);

// Regions 1..nregion by a rule on each polygon's normal and centroid.
bool ruleRegions(const std::string& file, int nregion, Rule rule, RegionMapFixture* fx) {
    if (!readShared(file, fx)) return false;
    const PolygonProp prop = polygonProp(*fx);
    fx->map.assign(static_cast<size_t>(fx->mesh().loop.num), 0);
    for (size_t l = 1; l < fx->map.size(); l++) fx->map[l] = rule(prop.normal[l], prop.center[l]);
    fx->nregion = nregion;
    fx->flags.assign(static_cast<size_t>(nregion) + 1, 1);
    fx->flags[0] = 0;
    return true;
}

// One region per dominant normal direction: 1 -x, 2 +x, 3 -y, 4 +y, 5 -z, 6 +z.
int byNormal(const std::array<float, 3>& n, const std::array<float, 3>&) {
    size_t k = 0;
    for (size_t i = 1; i < 3; i++)
        if (std::fabs(n[i]) > std::fabs(n[k])) k = i;
    return 2 * static_cast<int>(k) + (n[k] > 0 ? 2 : 1);
}

// One region per quadrant of the xy plane.
int byQuadrant(const std::array<float, 3>&, const std::array<float, 3>& c) {
    return 1 + (c[0] > 0 ? 1 : 0) + (c[1] > 0 ? 2 : 0);
}

class SharedMeshTopology : public ::testing::Test {
  protected:
    void SetUp() override {
        traceReset();
        traceOpen(dir.file("t_progress.txt").c_str(), dir.file("t.log").c_str());
    }
    void TearDown() override { traceReset(); }
    TempDir dir;
};

TEST_F(SharedMeshTopology, FilletedBoxByNormalDirectionIsACube) {
    RegionMapFixture fx;
    ASSERT_TRUE(ruleRegions("box_fillet_2k_bin.stl", 6, byNormal, &fx));
    for (int extranode : {0, 1, 2}) {
        SCOPED_TRACE(extranode);
        GenParam gen = topologyDefaults();
        gen.extranode = extranode;
        const DriverRun run = runDriver(fx, gen);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.model.faces.num, 6);
        EXPECT_EQ(run.model.loops.num, 6);
        EXPECT_EQ(run.model.lines.num, 12);
        EXPECT_EQ(run.model.nodes.num, 8);
        EXPECT_EQ(modelViolation(fx, run.marks, run.model), "");
    }
}

TEST_F(SharedMeshTopology, PlateBySharpEdgesGivesAConsistentModel) {
    RegionMapFixture fx;
    ASSERT_TRUE(sharpRegions("plate_20k_bin.stl", &fx));
    ASSERT_GT(fx.nregion, 1);
    for (int netflg : {4, 5}) {
        const DriverRun run = runDriver(fx, topologyDefaults(), netflg);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.model.faces.num, fx.nregion);
        for (int f = 1; f <= run.model.faces.num; f++)
            EXPECT_GE(run.model.faces.entries[static_cast<size_t>(f)].nloop, 1) << f;
        EXPECT_EQ(modelViolation(fx, run.marks, run.model), "");
    }
}

TEST_F(SharedMeshTopology, TorusQuadrantsAreTubeSegments) {
    // Each quadrant is a bent tube with two rims; topo3GenBrep keeps both.
    RegionMapFixture fx;
    ASSERT_TRUE(ruleRegions("torus_20k_bin.stl", 4, byQuadrant, &fx));
    for (int extranode : {0, 1}) {
        SCOPED_TRACE(extranode);
        GenParam gen = topologyDefaults();
        gen.extranode = extranode;
        const DriverRun run = runDriver(fx, gen);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(modelViolation(fx, run.marks, run.model), "");
        if (extranode == 0) {
            for (int f = 1; f <= 4; f++)
                EXPECT_EQ(run.model.faces.entries[static_cast<size_t>(f)].nloop, 2) << f;
        }
    }
}

// The region of the first polygon whose centroid lies in the plane z = height (within 0.01)
// and whose normal points along +z or -z (by sign); 0 when none does.
int planeRegion(const RegionMapFixture& fx, double height, int sign) {
    const PolygonProp prop = polygonProp(fx);
    for (size_t l = 1; l < fx.map.size(); l++)
        if (std::fabs(prop.center[l][2] - height) < 0.01 && sign * prop.normal[l][2] > 0.99)
            return fx.map[l];
    return 0;
}

TEST_F(SharedMeshTopology, SmallBoltHoleStaysInTheFloorsAroundIt) {
    // The nut-trap block: an M3 bore (radius 1.49 mm, area 7 mm^2, below pi 2.5^2) runs from the
    // floor of the nut pocket (z = 9.6, facing up) to the ceiling of the cap counterbore (z = 3,
    // facing down). The bore's wall is a face of its own, so both floors keep the bore as a hole
    // and every line between two faces with loops is used by both.
    RegionMapFixture fx;
    ASSERT_TRUE(sharpRegions("mcad_nuttrap_30k_bin.stl", &fx));
    const int pocketFloor = planeRegion(fx, 9.6, 1);
    const int boreCeiling = planeRegion(fx, 3.0, -1);
    ASSERT_GT(pocketFloor, 0);
    ASSERT_GT(boreCeiling, 0);
    const DriverRun run = runDriver(fx, topologyDefaults());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(modelViolation(fx, run.marks, run.model), "");
    EXPECT_EQ(run.model.faces.entries[static_cast<size_t>(pocketFloor)].nloop, 2);
    EXPECT_EQ(run.model.faces.entries[static_cast<size_t>(boreCeiling)].nloop, 2);
    EXPECT_EQ(halfUsedLines(run.model), std::vector<int>{});
}

TEST_F(SharedMeshTopology, KnobsStayHolesOfTheBrickTop) {
    // The 2x2 brick: its top (z = 9.5) carries four knobs of radius 2.4 mm (area 18.1 mm^2,
    // below pi 2.5^2), each a face of its own: the top keeps the four holes.
    RegionMapFixture fx;
    ASSERT_TRUE(sharpRegions("mcad_lego_30k_bin.stl", &fx));
    const int top = planeRegion(fx, 9.5, 1);
    ASSERT_GT(top, 0);
    const DriverRun run = runDriver(fx, topologyDefaults());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(modelViolation(fx, run.marks, run.model), "");
    EXPECT_EQ(run.model.faces.entries[static_cast<size_t>(top)].nloop, 5);
    EXPECT_EQ(halfUsedLines(run.model), std::vector<int>{});
}

}  // namespace
