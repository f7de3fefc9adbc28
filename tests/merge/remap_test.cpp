// Region-map repair and diagnosis on painted grids: split regions renumbered, revived flags,
// children merged into their parents, the marks of the tested parents, mutual children, and the
// diagnosis that changes nothing.
#include "merge/remap.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "classify/childregion.h"
#include "numerics/index.h"
#include "numerics/polyset.h"
#include "runtime/params.h"
#include "runtime/trace.h"
#include "tests/support/grids.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kTraceRemap = 29104;
constexpr int kTraceDoctor = 30101;

SegParam defaultSeg() {
    SysParam sys{};
    GenParam gen{};
    GenShapeParam shape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
    zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &prop, &out);
    return seg;
}

// A painted grid with its polygon properties, region count, flags and map.
struct Painted {
    NamedMesh nm;
    PolygonProp prop{};
    int n = 0;
    std::vector<unsigned char> flags;
    std::vector<int> map;
    Painted(int nu, int nv, int nregion, const std::function<int(int i, int j)>& region)
        : nm(grids::grid(nu, nv)), n(nregion) {
        SmoothParam smooth{};
        srfit2CalcPolygonProp(nm.mesh, nullptr, 0, &smooth, &prop);
        map = grids::paint(nm.mesh, [&](int loop) {
            int i = 0, j = 0;
            grids::quadOf(loop, nu, &i, &j);
            return region(i, j);
        });
        flags = grids::flagsOf(map, n);
    }
    const MeshData& mesh() const { return nm.mesh; }
};

// GRID(30,2): region 5 = columns 0-4 and 10-14, region 6 = columns 5-9, region 7 = columns
// 15-29 with its flag cleared.
Painted splitGrid() {
    Painted g(30, 2, 7, [](int i, int) {
        return i < 5 || (i >= 10 && i < 15) ? 5 : i < 10 ? 6 : 7;
    });
    g.flags[7] = 0;
    return g;
}

// GRID(12,10): columns 0-9 region 1 with the island of squares (4..5, 4..5) as region 2;
// columns 10-11 rows 0-4 region 3, rows 5-9 region 4.
Painted islandGrid() {
    return Painted(12, 10, 4, [](int i, int j) {
        if (i >= 10) return j <= 4 ? 3 : 4;
        return i >= 4 && i <= 5 && j >= 4 && j <= 5 ? 2 : 1;
    });
}

struct Logged {
    int status = -1;
    std::string log;
};

template <class Call>
Logged withLog(Call call) {
    TempDir dir;
    traceReset();
    traceOpen(nullptr, dir.file("t.log").c_str());
    traceOn(kTraceRemap);
    traceOn(kTraceDoctor);
    Logged out;
    out.status = call();
    traceReset();
    out.log = readFile(dir.file("t.log"));
    return out;
}

// The values of the "<label>" lines written under the routine's frame.
std::vector<long> tracedValues(const std::string& log, const std::string& routine,
                               const std::string& label) {
    std::vector<long> out;
    std::istringstream in(log);
    std::string line;
    const std::string head = "*" + routine + "* ";
    const std::string key = "<" + label + ">";
    while (std::getline(in, line)) {
        if (line.rfind(head, 0) != 0) continue;
        const size_t k = line.find(key);
        if (k == std::string::npos) continue;
        const std::string rest = line.substr(k + key.size());
        out.push_back(rest.find_first_of("0123456789-") == std::string::npos ? 0 : std::stol(rest));
    }
    return out;
}

// The number of split regions that the connectivity check finds in the map.
int splitCount(const Painted& g) {
    PolygonSet set;
    srfitInitPolygonSet(&set);
    EXPECT_EQ(srfitGenPolygonSet(g.mesh().loop.num, g.n, g.map.data(), &set), 0);
    std::vector<unsigned char> split(at(g.n) + 1, 0);
    int count = -1;
    EXPECT_EQ(
        srfit2ChkRegionMap(g.mesh(), g.n, g.flags.data(), g.map.data(), set, &count, split.data()),
        0);
    srfitFrePolygonSet(&set);
    return count;
}

// Every polygon lies under a number whose flag is 1.
void expectNoPolygonUnderFreeNumber(const Painted& g) {
    for (int l = 1; l < g.mesh().loop.num; l++) {
        const int r = g.map[at(l)];
        if (r != 0) {
            EXPECT_EQ(g.flags[at(r)], 1) << "loop " << l << " region " << r;
        }
    }
}

TEST(RemapRegion, SplitRegionIsRenumberedAndFreeRegionRevived) {
    Painted g = splitGrid();
    ASSERT_EQ(g.nm.status, 0);
    const std::vector<int> before = g.map;
    std::vector<unsigned char> merged(at(g.n) + 1, 9);
    const Logged r = withLog([&] {
        return superRemapRegion(g.mesh(), g.prop, defaultSeg(), g.n, g.flags.data(), merged.data(),
                                g.map.data());
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(splitCount(g), 0);
    for (int l = 1; l < g.mesh().loop.num; l++)
        if (before[at(l)] != 0) {
            EXPECT_NE(g.map[at(l)], 0) << l;
        }
    EXPECT_EQ(merged[5], 1);
    EXPECT_EQ(merged[0], 0);
    EXPECT_EQ(tracedValues(r.log, "srfit2ResetRegionFlag", "revival="), (std::vector<long>{7}));
    EXPECT_EQ(tracedValues(r.log, "superRemapRegion", "tobi_region="), (std::vector<long>{1}));
    EXPECT_EQ(tracedValues(r.log, "superRemapRegion", "numchild=").size(), 1u);
    expectNoPolygonUnderFreeNumber(g);
}

// The island is region 1's only child: it is merged into 1; regions 3 and 4 keep their polygons.
// With a proxy kind that never merges, the test still runs and marks the parent.
TEST(RemapRegion, OnlyChildIsMergedIntoItsParent) {
    struct Case {
        const char* name;
        int mergeproxy;
        bool merges;
    };
    const std::vector<Case> cases = {{"biquadratic proxy", 2, true},
                                     {"bicubic proxy", 3, true},
                                     {"kind 4 never merges", 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painted g = islandGrid();
        ASSERT_EQ(g.nm.status, 0);
        const std::vector<int> before = g.map;
        SegParam seg = defaultSeg();
        seg.mergeproxy = c.mergeproxy;
        std::vector<unsigned char> merged(at(g.n) + 1, 0);
        const Logged r = withLog([&] {
            return superRemapRegion(g.mesh(), g.prop, seg, g.n, g.flags.data(), merged.data(),
                                    g.map.data());
        });
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(tracedValues(r.log, "superRemapRegion", "numchild="), (std::vector<long>{1}));
        EXPECT_EQ(tracedValues(r.log, "superRemapRegion", "iregion="), (std::vector<long>{2}));
        EXPECT_EQ(tracedValues(r.log, "superRemapRegion", "parent="), (std::vector<long>{1}));
        for (int l = 1; l < g.mesh().loop.num; l++) {
            const int want = before[at(l)] == 2 && c.merges ? 1 : before[at(l)];
            ASSERT_EQ(g.map[at(l)], want) << l;
        }
        EXPECT_EQ(g.flags, (std::vector<unsigned char>{
                               0, 1, static_cast<unsigned char>(c.merges ? 0 : 1), 1, 1}));
        EXPECT_EQ(merged, (std::vector<unsigned char>{0, 1, 0, 0, 0}));
        expectNoPolygonUnderFreeNumber(g);
    }
}

// Two regions that are each other's only neighbour are both children: the first merge stands,
// the second is skipped, so the numbers never swap and no polygon is left under a free number.
TEST(RemapRegion, MutualChildrenNeverSwapNumbers) {
    // GRID(10,1): the strip's quadric fit has too few distinct rows, so the tests fail and both
    // keep their polygons; GRID(10,3): the first test merges region 1 into 2 and the second,
    // region 2 into the now free 1, is skipped.
    for (int rows : {1, 3}) {
        SCOPED_TRACE("rows " + std::to_string(rows));
        Painted g(10, rows, 2, [](int i, int) { return i < 5 ? 1 : 2; });
        ASSERT_EQ(g.nm.status, 0);
        const std::vector<int> before = g.map;
        std::vector<unsigned char> merged(3, 0);
        const Logged r = withLog([&] {
            return superRemapRegion(g.mesh(), g.prop, defaultSeg(), g.n, g.flags.data(),
                                    merged.data(), g.map.data());
        });
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(tracedValues(r.log, "superRemapRegion", "numchild="), (std::vector<long>{2}));
        expectNoPolygonUnderFreeNumber(g);
        bool kept = true, oneNumber = true;
        for (int l = 1; l < g.mesh().loop.num; l++) {
            kept = kept && g.map[at(l)] == before[at(l)];
            oneNumber = oneNumber && g.map[at(l)] == g.map[1];
        }
        EXPECT_TRUE(kept || oneNumber);
        if (rows == 3) {
            EXPECT_TRUE(oneNumber);
            EXPECT_EQ(g.map[1], 2);
            EXPECT_EQ(g.flags, (std::vector<unsigned char>{0, 0, 1}));
            EXPECT_EQ(merged, (std::vector<unsigned char>{0, 0, 1}));
            EXPECT_EQ(tracedValues(r.log, "srfit3MergeChildRegion", "kregion="),
                      (std::vector<long>{1}));
        }
    }
}

// A map without split regions and children is left as it was apart from the flag recount.
TEST(RemapRegion, CleanMapOnlyRecountsFlags) {
    Painted g(12, 10, 4, [](int i, int j) { return i >= 10 ? (j <= 4 ? 3 : 4) : 1; });
    ASSERT_EQ(g.nm.status, 0);
    g.flags[3] = 0;
    const std::vector<int> before = g.map;
    std::vector<unsigned char> merged(5, 7);
    const Logged r = withLog([&] {
        return superRemapRegion(g.mesh(), g.prop, defaultSeg(), g.n, g.flags.data(), merged.data(),
                                g.map.data());
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(g.map, before);
    EXPECT_EQ(g.flags, (std::vector<unsigned char>{0, 1, 0, 1, 1}));
    EXPECT_EQ(merged, std::vector<unsigned char>(5, 0));
    EXPECT_EQ(tracedValues(r.log, "superRemapRegion", "tobi_region="), (std::vector<long>{0}));
    EXPECT_EQ(tracedValues(r.log, "superRemapRegion", "numchild="), (std::vector<long>{0}));
}

TEST(DoctorRegion, ReportsSplitRegionsAndChangesNothing) {
    const Painted g = splitGrid();
    ASSERT_EQ(g.nm.status, 0);
    const std::vector<int> map = g.map;
    const std::vector<unsigned char> flags = g.flags;
    const Logged r =
        withLog([&] { return srfit3DoctorRegion(g.mesh(), g.n, g.flags.data(), g.map.data()); });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(g.map, map);
    EXPECT_EQ(g.flags, flags);
    EXPECT_NE(r.log.find("<*Doctor>  Region"), std::string::npos);
    EXPECT_EQ(tracedValues(r.log, "srfit3DoctorRegion", "numtobi="), (std::vector<long>{1}));
    EXPECT_EQ(tracedValues(r.log, "srfit3DoctorRegion", "tobi_region="), (std::vector<long>{5}));
    EXPECT_EQ(tracedValues(r.log, "srfit3DoctorRegion", "numchild=").size(), 1u);
}

TEST(DoctorRegion, ListsChildrenWithTheirParents) {
    const Painted g = islandGrid();
    ASSERT_EQ(g.nm.status, 0);
    const Logged r =
        withLog([&] { return srfit3DoctorRegion(g.mesh(), g.n, g.flags.data(), g.map.data()); });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(tracedValues(r.log, "srfit3DoctorRegion", "numtobi="), (std::vector<long>{0}));
    EXPECT_EQ(tracedValues(r.log, "srfit3DoctorRegion", "numchild="), (std::vector<long>{1}));
    EXPECT_EQ(tracedValues(r.log, "srfit3DoctorRegion", "iregion="), (std::vector<long>{2}));
    EXPECT_EQ(tracedValues(r.log, "srfit3DoctorRegion", "parent="), (std::vector<long>{1}));
}

}  // namespace
