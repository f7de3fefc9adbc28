// General and fillet region merges under flex proxies: which pairs of coplanar or folded flat
// regions merge, which region survives, and the logs of the drivers.
#include "classify/flexmerge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "segment/classes.h"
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

constexpr int kTraceDriver = 26525;
constexpr int kTraceMergePass = 26235;

// Generous tolerances: only the pair bars and the ordering decide.
constexpr double kBaseTol = 0.5, kBaseAng = 10.0, kMaxDist = 1.0, kMaxAngTol = 20.0;

enum class Driver { General, Fillet };

int runDriver(Driver d, const MeshData& mesh, const PolygonProp& prop,
              const std::vector<int>& emarks, int n, std::vector<unsigned char>* flags,
              std::vector<int>* map) {
    if (d == Driver::General)
        return srfit2MergeGeneralRegion1(mesh, prop, emarks.data(), kBaseTol, kBaseAng, kMaxDist,
                                         kMaxAngTol, n, flags->data(), map->data());
    return srfit2MergeFilletRegion(mesh, prop, emarks.data(), kBaseTol, kBaseAng, kMaxDist,
                                   kMaxAngTol, n, flags->data(), map->data());
}

TEST(FlexMerge, PairsOfFlatRegions) {
    struct Case {
        const char* name;
        double tilt;      // degrees between the two halves of a bent plate
        int splitColumn;  // 0: equal halves; else region 1 = the first splitColumn columns of a
                          // flat 4 x 2 grid, region 2 the rest
        int markBits;     // EdgeMark bits on every edge between the regions
        std::vector<unsigned char> flags;
        int survivor;  // 0: no merge
    };
    const std::vector<Case> cases = {
        {"equal areas: the second region survives", 0.0, 0, 0, {0, 0, 1}, 2},
        {"larger area survives (first region)", 0.0, 3, 0, {0, 1, 0}, 1},
        {"larger area survives (second region)", 0.0, 1, 0, {0, 0, 1}, 2},
        {"marked edge 0x1 between them", 0.0, 0, kEdgeMarkSharpLow, {0, 1, 1}, 0},
        {"marked edge 0x10", 0.0, 3, kEdgeMarkSharpHigh, {0, 1, 1}, 0},
        {"marked edge 0x1000", 0.0, 3, kEdgeMarkZone, {0, 1, 1}, 0},
        {"normals 40 degrees apart", 40.0, 0, 0, {0, 1, 1}, 0},
        {"both flat, normals 3 degrees apart", 3.0, 0, 0, {0, 1, 1}, 0},
        {"both flat, normals 2 degrees apart", 2.0, 0, 0, {0, 0, 1}, 2},
    };
    for (Driver d : {Driver::General, Driver::Fillet}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (d == Driver::General ? "general: " : "fillet: ") << c.name);
            const NamedMesh m = c.splitColumn == 0 ? bentPlate(2, 2, c.tilt) : flatGrid(4, 2);
            ASSERT_EQ(m.status, 0);
            const PolygonProp prop = polygonPropsOf(m.mesh);
            std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 0);
            for (int l = 1; l < m.mesh.loop.num; l++) {
                const bool first = c.splitColumn == 0
                                       ? l <= 8
                                       : ((l - 1) / 2) % 4 < c.splitColumn;  // column of square
                map[static_cast<size_t>(l)] = first ? 1 : 2;
            }
            const std::vector<int> before = map;
            std::vector<int> emarks(static_cast<size_t>(m.mesh.edge.num), 0);
            if (c.markBits != 0) {
                const double x = c.splitColumn == 0 ? 0.0 : c.splitColumn;
                for (int e : edgesWhere(m.mesh, [x](double px, double, double) { return px == x; }))
                    emarks[static_cast<size_t>(e)] = c.markBits;
            }
            std::vector<unsigned char> flags = {0, 1, 1};
            ASSERT_EQ(runDriver(d, m.mesh, prop, emarks, 2, &flags, &map), 0);
            EXPECT_EQ(flags, c.flags);
            if (c.survivor == 0) {
                EXPECT_EQ(map, before);
            } else {
                for (int l = 1; l < m.mesh.loop.num; l++)
                    EXPECT_EQ(map[static_cast<size_t>(l)], c.survivor);
            }
        }
    }
}

TEST(FlexMerge, GeneralDriverRunsTwoPassesAndLogsThem) {
    // Three coplanar regions of two columns each on a 6 x 2 grid: pass 0 may merge several
    // pairs; every region ends in one, and the log shows both passes with the pass's own routine
    // name. (Regions of one unit square each leave their neighbours' polygons unmeasured, and a
    // pair without a measured polygon has no relation value.)
    const NamedMesh m = flatGrid(6, 2);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 0);
    for (int l = 1; l < m.mesh.loop.num; l++)
        map[static_cast<size_t>(l)] = (((l - 1) / 2) % 6) / 2 + 1;
    std::vector<int> emarks(static_cast<size_t>(m.mesh.edge.num), 0);
    std::vector<unsigned char> flags = {0, 1, 1, 1};
    TempDir dir;
    openTraceLog(dir.file("merge.log"), {kTraceDriver, kTraceMergePass});
    ASSERT_EQ(runDriver(Driver::General, m.mesh, prop, emarks, 3, &flags, &map), 0);
    traceReset();
    int nflag = 0;
    for (int i = 1; i <= 3; i++) nflag += flags[static_cast<size_t>(i)];
    EXPECT_EQ(nflag, 1);
    for (int l = 2; l < m.mesh.loop.num; l++) EXPECT_EQ(map[static_cast<size_t>(l)], map[1]);
    EXPECT_EQ(flags[static_cast<size_t>(map[1])], 1);
    const std::string log = readFile(dir.file("merge.log"));
    EXPECT_EQ(tracedInts(log, "srfit2MergeGeneralRegion1", "*ismooth="), (std::vector<int>{0, 1}));
    EXPECT_NE(log.find("<errorsum3-0=>"), std::string::npos);
    EXPECT_NE(log.find("<upperang=>"), std::string::npos);
    EXPECT_EQ(tracedInt(log, "srfit2MergeRegionFlexSurf", "start_region="), 3);
    const std::vector<int> enums = tracedInts(log, "srfit2MergeGeneralRegion1", "region_enum=");
    ASSERT_FALSE(enums.empty());
    EXPECT_EQ(enums.back(), 1);
    EXPECT_EQ(log.find("*srfitMergeRegionFlexSurf*"), std::string::npos);
}

TEST(FlexMerge, FilletDriverRunsOnePassWithoutPassNumbers) {
    const NamedMesh m = flatGrid(3, 1);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 0);
    for (int l = 1; l < m.mesh.loop.num; l++) map[static_cast<size_t>(l)] = (l - 1) / 2 + 1;
    std::vector<int> emarks(static_cast<size_t>(m.mesh.edge.num), 0);
    std::vector<unsigned char> flags = {0, 1, 1, 1};
    TempDir dir;
    openTraceLog(dir.file("fillet.log"), {kTraceDriver, kTraceMergePass});
    ASSERT_EQ(runDriver(Driver::Fillet, m.mesh, prop, emarks, 3, &flags, &map), 0);
    traceReset();
    const std::string log = readFile(dir.file("fillet.log"));
    EXPECT_EQ(log.find("<*ismooth=>"), std::string::npos);
    EXPECT_EQ(tracedInt(log, "srfit2MergeRegionFlexSurf", "start_region="), 3);
    EXPECT_NE(log.find("<errorsum3=>"), std::string::npos);
}

TEST(FlexMerge, BadInputGetsAStatus) {
    const NamedMesh m = flatGrid(2, 1);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> emarks(static_cast<size_t>(m.mesh.edge.num), 0);
    // A region number beyond n: the proxy fit's grouping fails with 2; nothing changes.
    std::vector<int> map = {0, 1, 1, 3, 3};
    std::vector<unsigned char> flags = {0, 1, 1};
    for (Driver d : {Driver::General, Driver::Fillet}) {
        EXPECT_EQ(runDriver(d, m.mesh, prop, emarks, 2, &flags, &map), 2);
        EXPECT_EQ(map, (std::vector<int>{0, 1, 1, 3, 3}));
        EXPECT_EQ(runDriver(d, m.mesh, prop, emarks, -1, &flags, &map), 1);
    }
}

}  // namespace
