// General-region generation: the three stages of fits and merges, with and without k-means, on
// flat grids and a bent plate, and the logs of a call that runs no stage.
#include "classify/generalregion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/tempdir.h"

namespace {

// Every integer value of "<label>" lines of routine `name`, in log order.
std::vector<int> tracedInts(const std::string& log, const std::string& name,
                            const std::string& label) {
    std::vector<int> out;
    const std::string key = "*" + name + "*";
    size_t pos = 0;
    while ((pos = log.find(key, pos)) != std::string::npos) {
        const size_t eol = log.find('\n', pos);
        const std::string line = log.substr(pos, eol - pos);
        const size_t at = line.find("<" + label + ">");
        if (at != std::string::npos) out.push_back(std::atoi(line.c_str() + at + label.size() + 2));
        pos = eol;
    }
    return out;
}

constexpr int kTraceGeneral = 26525;

SegParam params(int s1, int s2, int s3) {
    SegParam p{};
    p.numsmooth1 = s1;
    p.numsmooth2 = s2;
    p.numsmooth3 = s3;
    p.numkloop1 = 2;
    p.numkloop2 = 2;
    p.numkloop3 = 2;
    p.mindistol = 0.5;
    p.minangtol = 5.0;
    p.maxdistol = 1.0;
    p.basedistol = 0.5;
    p.baseangtol = 5.0;
    return p;
}

int run(bool second, const MeshData& mesh, const PolygonProp& prop, const std::vector<int>& em,
        const SegParam& p, int n, std::vector<unsigned char>* flags, std::vector<int>* map) {
    return second
               ? srfit2GenGeneralRegion2(mesh, prop, em.data(), p, n, flags->data(), map->data())
               : srfit2GenGeneralRegion1(mesh, prop, em.data(), p, n, flags->data(), map->data());
}

// Regions of a bent plate of 2 x 2 squares per half: one region per square (1..4 on the flat
// half, 5..8 on the folded half).
std::vector<int> squareMap(const MeshData& mesh) {
    std::vector<int> map(static_cast<size_t>(mesh.loop.num), 0);
    for (int l = 1; l < mesh.loop.num; l++) map[static_cast<size_t>(l)] = (l - 1) / 2 + 1;
    return map;
}

// Regions of 3 x 3 squares (enough vertices for a quadric proxy each) on a bent plate of 6 x 6
// squares per half, or on a flat 6 x 6 grid: quadrants 1..4 of the flat half (or grid), 5..8 of
// the folded half. Found from the polygon centres.
bool onFoldedHalf(const std::array<float, 3>& c) {
    return c[0] > 1e-6f || c[2] > 1e-6f;
}

std::vector<int> quadrantMap(const MeshData& mesh, const PolygonProp& prop, bool grid) {
    std::vector<int> map(static_cast<size_t>(mesh.loop.num), 0);
    for (int l = 1; l < mesh.loop.num; l++) {
        const std::array<float, 3>& c = prop.center[static_cast<size_t>(l)];
        const bool folded = !grid && onFoldedHalf(c);
        const double d = grid ? c[0] : folded ? std::hypot(c[0], c[2]) : -c[0];
        map[static_cast<size_t>(l)] = (d < 3.0 ? 1 : 2) + (c[1] < 3.0 ? 0 : 2) + (folded ? 4 : 0);
    }
    return map;
}

TEST(GeneralRegion, NoStageLeavesEverythingAndLogsOnlyTheParameters) {
    const NamedMesh m = bentPlate(2, 2, 0.0);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    const std::vector<int> em(static_cast<size_t>(m.mesh.edge.num), 0);
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "with k-means" : "without k-means");
        std::vector<int> map = squareMap(m.mesh);
        std::vector<unsigned char> flags(9, 1);
        flags[0] = 0;
        flags[3] = 0;  // a region whose flag is off stays off
        const std::vector<int> map0 = map;
        const std::vector<unsigned char> flags0 = flags;
        TempDir dir;
        openTraceLog(dir.file("gen.log"), {kTraceGeneral});
        EXPECT_EQ(run(second, m.mesh, prop, em, params(0, 0, 0), 8, &flags, &map), 0);
        traceReset();
        EXPECT_EQ(map, map0);
        EXPECT_EQ(flags, flags0);
        const std::string log = readFile(dir.file("gen.log"));
        const char* name = second ? "srfit2GenGeneralRegion2" : "srfit2GenGeneralRegion1";
        EXPECT_EQ(tracedInt(log, name, "segpara.numsmooth1="), 0);
        EXPECT_NE(log.find("<segpara.baseangtol=>"), std::string::npos);
        EXPECT_EQ(log.find("errorsum"), std::string::npos);
        EXPECT_EQ(log.find("<meanang=>"), std::string::npos);
        EXPECT_EQ(log.find("<*ismooth=>"), std::string::npos);
    }
}

TEST(GeneralRegion, StagesMergeEachHalfButNotAcrossTheFold) {
    struct Case {
        const char* name;
        int s1, s2, s3;
        bool second;
    };
    const std::vector<Case> cases = {
        {"stage 1", 2, 0, 0, false},          {"stage 1 with k-means", 2, 0, 0, true},
        {"stage 2", 0, 2, 0, false},          {"stage 2 with k-means", 0, 2, 0, true},
        {"stage 3", 0, 0, 2, false},          {"stage 3 with k-means", 0, 0, 2, true},
        {"all three stages", 2, 2, 2, false}, {"all three with k-means", 2, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedMesh m = bentPlate(6, 6, 40.0);
        ASSERT_EQ(m.status, 0);
        const PolygonProp prop = polygonPropsOf(m.mesh);
        const std::vector<int> em(static_cast<size_t>(m.mesh.edge.num), 0);
        std::vector<int> map = quadrantMap(m.mesh, prop, false);
        std::vector<unsigned char> flags(9, 1);
        flags[0] = 0;
        ASSERT_EQ(run(c.second, m.mesh, prop, em, params(c.s1, c.s2, c.s3), 8, &flags, &map), 0);
        // Each half became one region; the folded half never joined the flat one.
        std::set<int> flat, folded;
        for (int l = 1; l < m.mesh.loop.num; l++)
            (onFoldedHalf(prop.center[static_cast<size_t>(l)]) ? folded : flat)
                .insert(map[static_cast<size_t>(l)]);
        ASSERT_EQ(flat.size(), 1u);
        ASSERT_EQ(folded.size(), 1u);
        EXPECT_NE(*flat.begin(), *folded.begin());
        EXPECT_GE(*flat.begin(), 1);
        EXPECT_LE(*flat.begin(), 4);  // numbered after one of its own squares
        EXPECT_GE(*folded.begin(), 5);
        int nflag = 0;
        for (int i = 1; i <= 8; i++) nflag += flags[static_cast<size_t>(i)];
        EXPECT_EQ(nflag, 2);
        EXPECT_EQ(flags[static_cast<size_t>(*flat.begin())], 1);
        EXPECT_EQ(flags[static_cast<size_t>(*folded.begin())], 1);
    }
}

TEST(GeneralRegion, StageOneLogsItsIterations) {
    // Coplanar squares: every merge keeps R at 0, so stage 1 runs both iterations.
    const NamedMesh m = flatGrid(6, 6);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    const std::vector<int> em(static_cast<size_t>(m.mesh.edge.num), 0);
    std::vector<int> map = quadrantMap(m.mesh, prop, true);
    std::vector<unsigned char> flags = {0, 1, 1, 1, 1};
    TempDir dir;
    openTraceLog(dir.file("stage1.log"), {kTraceGeneral});
    ASSERT_EQ(run(false, m.mesh, prop, em, params(2, 0, 0), 4, &flags, &map), 0);
    traceReset();
    const std::string log = readFile(dir.file("stage1.log"));
    EXPECT_NE(log.find("<errorsum1-0=>"), std::string::npos);
    EXPECT_EQ(tracedInts(log, "srfit2GenGeneralRegion1", "*ismooth="), (std::vector<int>{0, 1}));
    EXPECT_EQ(log.find("errorsum2"), std::string::npos);
    EXPECT_GE(tracedInt(log, "srfit2GenGeneralRegion1", "region_enum="), 1);
    for (int l = 2; l < m.mesh.loop.num; l++) EXPECT_EQ(map[static_cast<size_t>(l)], map[1]);
}

TEST(GeneralRegion, BadMapPassesTheFitStatusUp) {
    const NamedMesh m = flatGrid(2, 1);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    const std::vector<int> em(static_cast<size_t>(m.mesh.edge.num), 0);
    for (bool second : {false, true}) {
        std::vector<int> map = {0, 1, 1, 3, 3};
        std::vector<unsigned char> flags = {0, 1, 1};
        EXPECT_EQ(run(second, m.mesh, prop, em, params(1, 0, 0), 2, &flags, &map), 2);
        EXPECT_EQ(run(second, m.mesh, prop, em, params(0, 0, 1), 2, &flags, &map), 2);
        EXPECT_EQ(map, (std::vector<int>{0, 1, 1, 3, 3}));
    }
}

}  // namespace
