// The merge drivers and the level-4 dispatchers and workers: the per-edge flag words, which
// dispatchers run under the four switches, the private work map (a failed worker leaves the run's
// map as it was), the rebuilt region flags, and whole merges checked against the geometry of the
// mesh (a box painted into patches ends with one region per face).
#include "merge/mergedrive.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "merge/mergework.h"
#include "mesh/polyprop.h"
#include "numerics/index.h"
#include "runtime/params.h"
#include "runtime/regionparam.h"
#include "runtime/trace.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/support/grids.h"
#include "tests/support/named_meshes.h"
#include "tests/support/tempdir.h"

namespace {

// The region-stage parameters of the default level keys (syslevel 8), as the region stage
// assembles them; the four zone switches off.
RegionParam defaultRegionParam() {
    SysParam sys;
    GenParam gen;
    GenShapeParam shape;
    SegParam seg;
    SmoothParam smooth;
    SuperParam super;
    SubParam sub;
    PropParam pp;
    OutParam out;
    EXPECT_EQ(zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &pp,
                                   &out),
              0);
    RegionParam rp = superMakeRegionParam(sys, seg, shape);
    rp.plnflg = 0, rp.primflg = 0, rp.streamflg = 0, rp.fltflg = 0;
    return rp;
}

// A region layout with everything super4MergeRegion takes besides the mesh.
struct Layout {
    int n = 0;
    std::vector<unsigned char> flags, zone;
    std::vector<double> angtol;
    std::vector<FragmentClass> fclass;
    std::vector<int> map;
    std::vector<unsigned char> edgemark;
    ErrorInfo errinfo{0.2, 0.5, 0.01, 0.4, 1.0, 0.1};
};

Layout layoutOf(const MeshData& mesh, int n, const std::function<int(int loop)>& region) {
    Layout l;
    l.n = n;
    l.flags.assign(at(n) + 1, 0);
    l.zone.assign(at(n) + 1, 5);
    l.zone[0] = 0;
    l.angtol.assign(at(n) + 1, 0.5);
    l.fclass.assign(at(n) + 1, FragmentClass{});
    for (int r = 1; r <= n; r++) l.fclass[at(r)].region = r;
    l.map.assign(at(mesh.loop.num), 0);
    for (int p = 1; p < mesh.loop.num; p++) {
        l.map[at(p)] = region(p);
        l.flags[at(l.map[at(p)])] = 1;
    }
    l.flags[0] = 0;
    l.edgemark.assign(at(mesh.edge.num), 0);
    return l;
}

int merge(const NamedMesh& m, const PolygonProp& prop, const RegionParam& rp, Layout* l) {
    return super4MergeRegion(m.mesh, prop, l->edgemark.data(), rp, l->n, l->flags.data(),
                             l->zone.data(), l->angtol.data(), l->fclass.data(), l->errinfo,
                             l->map.data());
}

// The distinct non-zero region numbers of the polygons.
std::set<int> regionsOf(const std::vector<int>& map) {
    std::set<int> s;
    for (size_t p = 1; p < map.size(); p++)
        if (map[p] != 0) s.insert(map[p]);
    return s;
}

// The square column (0-based) of a flatGrid loop with nx columns.
int columnOf(int loop, int nx) {
    return ((loop - 1) / 2) % nx;
}

class MergeTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        traceReset();
        traceOpen(dir_.file("run_progress.txt").c_str(), dir_.file("run.log").c_str());
    }
    void TearDown() override { traceReset(); }
    std::string log() const { return readFile(dir_.file("run.log")); }
    std::string progress() const { return readFile(dir_.file("run_progress.txt")); }

  private:
    TempDir dir_;
};

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// ---------------------------------------------------------------------------------------------

TEST(MergeEdgeFlag, BitsFromTheEdgeMarksAndTheZonesOfBothSides) {
    // flatGrid(2, 1): square 0 is region 1 (zone 1), square 1 region 2 (zone 5). The edge between
    // the squares gets bit 0x1000 in the level-3 form; diagonals and border edges never do.
    const NamedMesh m = flatGrid(2, 1);
    ASSERT_EQ(m.status, 0);
    const int ne = m.mesh.edge.num;
    std::vector<int> map(at(m.mesh.loop.num), 0);
    for (int p = 1; p < m.mesh.loop.num; p++) map[at(p)] = columnOf(p, 2) + 1;
    const std::vector<unsigned char> zone = {0, 1, 5};
    struct Case {
        unsigned char mark;
        int word;
    };
    const std::vector<Case> cases = {{0x00, 0x0},  {0x01, 0x1},  {0x08, 0x1}, {0x10, 0x10},
                                     {0x80, 0x10}, {0x21, 0x11}, {0xFF, 0x11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mark));
        std::vector<unsigned char> marks(at(ne), c.mark);
        std::vector<int> level4, level3;
        ASSERT_EQ(srfitGenMergeEdgeFlag(m.mesh, marks.data(), 2, nullptr, nullptr, &level4), 0);
        ASSERT_EQ(srfitGenMergeEdgeFlag(m.mesh, marks.data(), 2, zone.data(), map.data(), &level3),
                  0);
        ASSERT_EQ(level4.size(), at(ne));
        int zoneEdges = 0;
        for (int e = 0; e < ne; e++) {
            EXPECT_EQ(level4[at(e)], c.word);
            const MeshEdge& ed = m.mesh.edge.list[at(e)];
            const bool between =
                ed.loopA > 0 && ed.loopB > 0 && map[at(ed.loopA)] != map[at(ed.loopB)];
            EXPECT_EQ(level3[at(e)], c.word | (between ? kMergeEdgeZone : 0));
            zoneEdges += between ? 1 : 0;
        }
        EXPECT_EQ(zoneEdges, 1);  // the one edge x = 1
    }
}

TEST(MergeDrive, LevelThreeMergeRebuildsTheFlagsFromTheMap) {
    // Regions 1, 2 (zone 5) the column halves of flatGrid(8, 4); region 3 flagged without a
    // polygon, region 2 carrying polygons with flag 0.
    const NamedMesh m = flatGrid(8, 4);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    SysParam sys;
    GenParam gen;
    GenShapeParam shape;
    SegParam seg;
    SmoothParam smooth;
    SuperParam super;
    SubParam sub;
    PropParam pp;
    OutParam out;
    ASSERT_EQ(zmainSetDefaultParam(7, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &pp,
                                   &out),
              0);
    Layout l = layoutOf(m.mesh, 3, [](int p) { return columnOf(p, 8) / 4 + 1; });
    l.flags[3] = 1;
    l.zone[3] = 0;  // an unused number has no zone
    l.flags[2] = 0;
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(m.mesh.loop.num, 3, l.map.data(), &set), 0);
    ASSERT_EQ(srfit3MergeRegion(m.mesh, prop, l.edgemark.data(), seg, 3, set, l.zone.data(),
                                l.flags.data(), l.map.data()),
              0);
    srfitFrePolygonSet(&set);
    const std::set<int> live = regionsOf(l.map);
    for (int r = 0; r <= 3; r++) EXPECT_EQ(l.flags[at(r)] != 0, live.count(r) == 1) << r;
    EXPECT_EQ(l.flags[3], 0);
}

TEST_F(MergeTrace, GeneralMergeAloneUnderTheSwitches) {
    // flatGrid(8, 2) in z = 0: regions 1..3 (zone 5) the column pairs, region 4 (zone 1) and
    // region 5 (zone 2) share nothing with the general merge. Region 6 is flagged without a
    // polygon; region 3 carries polygons with flag 0 (so no dispatcher selects it).
    traceOn(26525);
    const NamedMesh m = flatGrid(8, 2);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    Layout l = layoutOf(m.mesh, 6, [](int p) {
        const int c = columnOf(p, 8);
        return c < 6 ? c / 2 + 1 : (c == 6 ? 4 : 5);
    });
    l.zone[4] = 1;
    l.zone[5] = 2;
    l.flags[6] = 1;
    l.flags[3] = 0;
    RegionParam rp = defaultRegionParam();
    ASSERT_EQ(merge(m, prop, rp, &l), 0);
    // The general worker of variant 2 (default mergelevel 2) merged regions 1 and 2.
    const std::string text = log();
    EXPECT_NE(text.find("*srfit4MergeGeneralRegion2* "), std::string::npos);
    for (const char* other : {"*srfit4MergeStreamRegion", "*srfit4MergeFilletRegion",
                              "*srfit4MergeGeneralRegion1", "*srfit4MergeGeneralRegion3"})
        EXPECT_EQ(text.find(other), std::string::npos) << other;
    // Every value line belongs to the general worker.
    for (size_t a = text.find("\t<"); a != std::string::npos; a = text.find("\t<", a + 1)) {
        const size_t line = text.rfind('\n', a) + 1;
        EXPECT_EQ(text.compare(line, 27, "*srfit4MergeGeneralRegion2*"), 0)
            << text.substr(line, a - line);
    }
    EXPECT_EQ(countOf(text, "<errorsum3-0=>"), 1);
    EXPECT_EQ(countOf(text, "<*ismooth=>"), rp.numsmooth3);
    const std::string prog = progress();
    for (int sub : {1, 3, 4, 5}) {
        char line[64];
        std::snprintf(line, sizeof line, "super4MergeRegion %3d\n", sub);
        EXPECT_EQ(countOf(prog, line), 1) << sub;
    }
    EXPECT_EQ(countOf(prog, "super4MergeRegion   2\n"), 0);
    // Regions 1 and 2 are one now; 3, 4, 5 untouched.
    const std::set<int> live = regionsOf(l.map);
    EXPECT_EQ(live.size(), 4u);
    for (int p = 1; p < m.mesh.loop.num; p++) {
        const int c = columnOf(p, 8);
        if (c >= 4) {
            EXPECT_EQ(l.map[at(p)], c < 6 ? 3 : (c == 6 ? 4 : 5));
        }
    }
    EXPECT_EQ(l.map[1], l.map[5]);  // squares (0, 0) and (2, 0)
    // Flags rebuilt from the map: exactly the carried regions.
    for (int r = 1; r <= 6; r++) EXPECT_EQ(l.flags[at(r)] != 0, live.count(r) == 1) << r;
}

TEST(MergeDrive, MergeLevelWithoutWorkerChangesNothing) {
    const NamedMesh m = flatGrid(4, 2);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    for (int level : {4, 0, -1}) {
        SCOPED_TRACE(level);
        Layout l = layoutOf(m.mesh, 4, [](int p) { return columnOf(p, 4) + 1; });
        const std::vector<int> before = l.map;
        RegionParam rp = defaultRegionParam();
        rp.mergelevel = level;
        rp.plnflg = rp.primflg = rp.fltflg = rp.streamflg = 1;
        l.zone = {0, 1, 2, 4, 5};
        ASSERT_EQ(merge(m, prop, rp, &l), 0);
        EXPECT_EQ(l.map, before);
    }
}

TEST(MergeDrive, FailingWorkerLeavesTheMapOfItsDispatcher) {
    // Zone-2 regions 1, 2 (columns 0-1, 2-3) merge under the fillet dispatcher, which takes no
    // proxy type; the general dispatcher after it (zone-5 regions 3, 4) meets a proxy type it
    // refuses. The map then holds the fillet merge and nothing of the general one; the flags
    // are as before the driver.
    const NamedMesh m = flatGrid(8, 2);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    for (int proxy : {0, 1, 4, -3}) {
        SCOPED_TRACE(proxy);
        Layout l = layoutOf(m.mesh, 4, [](int p) { return columnOf(p, 8) / 2 + 1; });
        l.zone = {0, 2, 2, 5, 5};
        RegionParam rp = defaultRegionParam();
        rp.mergeproxy = proxy;
        rp.fltflg = 1;
        // The state before the general dispatcher: the fillet dispatcher's own result.
        std::vector<int> expected = l.map;
        {
            PolygonSet set;
            srfitInitPolygonSet(&set);
            ASSERT_EQ(srfitGenPolygonSet(m.mesh.loop.num, 4, expected.data(), &set), 0);
            std::vector<int> eflag(at(m.mesh.edge.num), 0);
            ASSERT_EQ(srfit4MergeFilletRegion(m.mesh, prop, eflag.data(), rp, l.errinfo, 4, set,
                                              l.flags.data(), l.zone.data(), l.angtol.data(),
                                              l.fclass.data(), expected.data()),
                      0);
            srfitFrePolygonSet(&set);
        }
        EXPECT_EQ(regionsOf(expected), (std::set<int>{2, 3, 4}));  // the fillet pair merged
        const std::vector<unsigned char> flags = l.flags;
        EXPECT_EQ(merge(m, prop, rp, &l), kMergeProxyRefused);
        EXPECT_EQ(l.map, expected);
        EXPECT_EQ(l.flags, flags);
    }
}

TEST(MergeDrive, RegionsEmptiedByAnEarlierDispatcherDoNotStopTheNext) {
    // Coplanar columns: regions 1, 2 (zone 1), 3, 4 (zone 5). The primitive dispatcher merges 1
    // and 2; the semi-primitive dispatcher (zones 1 and 5) still sees the emptied one flagged,
    // and merges the rest; the general dispatcher has nothing left to merge.
    const NamedMesh m = flatGrid(8, 2);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    for (int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        Layout l = layoutOf(m.mesh, 4, [](int p) { return columnOf(p, 8) / 2 + 1; });
        l.zone = {0, 1, 1, 5, 5};
        RegionParam rp = defaultRegionParam();
        rp.mergelevel = level;
        rp.plnflg = 1;
        ASSERT_EQ(merge(m, prop, rp, &l), 0);
        EXPECT_EQ(regionsOf(l.map).size(), 1u);
        int live = 0;
        for (int r = 1; r <= 4; r++) live += l.flags[at(r)];
        EXPECT_EQ(live, 1);
    }
}

TEST(MergeWork, WorkersRefuseProxyTypesOtherThanTwoOrThree) {
    const NamedMesh m = flatGrid(4, 1);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> eflag(at(m.mesh.edge.num), 0);
    std::vector<FragmentClass> fclass(3);
    const std::vector<double> allow(3, 0.5);
    for (int kind : {0, 1, 4}) {
        SCOPED_TRACE(kind);
        std::vector<int> map(at(m.mesh.loop.num), 0);
        for (int p = 1; p < m.mesh.loop.num; p++) map[at(p)] = columnOf(p, 4) / 2 + 1;
        std::vector<unsigned char> flags = {0, 1, 1};
        const std::vector<int> before = map;
        const std::vector<unsigned char> fbefore = flags;
        const std::vector<std::function<int()>> workers = {
            [&] {
                return srfit4MergeGeneralRegion1(m.mesh, prop, eflag.data(), kind, 3, 2, 0, 0.2,
                                                 3.0, 8.0, 0.2, 2, flags.data(), map.data());
            },
            [&] {
                return srfit4MergeGeneralRegion3(m.mesh, prop, eflag.data(), kind, 3, 2, 0, 0.2,
                                                 3.0, 8.0, 0.2, allow.data(), 2, flags.data(),
                                                 map.data());
            },
            [&] {
                return srfit4MergeStreamRegion2(m.mesh, prop, eflag.data(), kind, 3, 2, 0, 0.2, 3.0,
                                                8.0, 1.0, 0.2, 0.5, 2, flags.data(), fclass.data(),
                                                map.data());
            },
        };
        for (const auto& w : workers) {
            EXPECT_EQ(w(), kMergeProxyRefused);
            EXPECT_EQ(map, before);
            EXPECT_EQ(flags, fbefore);
        }
    }
}

TEST(MergeWork, DispatcherTakesOnlyItsZonesAndPasses) {
    // Coplanar regions 1, 2 (zone 5) and 3 (zone 1) in a row; the general dispatcher merges 1
    // and 2 but never touches region 3's polygons, though they are coplanar neighbours.
    const NamedMesh m = flatGrid(6, 2);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    struct Case {
        const char* name;
        int numsmooth3;
        int boundlevel;
        int status;
        size_t regions;  // distinct regions afterwards
    };
    const std::vector<Case> cases = {
        {"two passes merge", 2, 0, 0, 2},
        {"no pass merges nothing", 0, 0, 0, 3},
        {"negative pass count merges nothing", -1, 0, 0, 3},
        {"boundary refinement after every pass", 2, 1, 0, 2},
        {"quadratic boundary refinement", 2, 3, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l = layoutOf(m.mesh, 3, [](int p) { return columnOf(p, 6) / 2 + 1; });
        l.zone = {0, 5, 5, 1};
        RegionParam rp = defaultRegionParam();
        rp.numsmooth3 = c.numsmooth3;
        rp.boundlevel = c.boundlevel;
        PolygonSet set;
        srfitInitPolygonSet(&set);
        ASSERT_EQ(srfitGenPolygonSet(m.mesh.loop.num, 3, l.map.data(), &set), 0);
        std::vector<int> eflag(at(m.mesh.edge.num), 0);
        const std::vector<int> before = l.map;
        EXPECT_EQ(srfit4MergeGeneralRegion(m.mesh, prop, eflag.data(), rp, l.errinfo, 3, set,
                                           l.flags.data(), l.zone.data(), l.angtol.data(),
                                           l.fclass.data(), l.map.data()),
                  c.status);
        srfitFrePolygonSet(&set);
        EXPECT_EQ(regionsOf(l.map).size(), c.regions);
        for (int p = 1; p < m.mesh.loop.num; p++) {
            if (before[at(p)] == 3) {
                EXPECT_EQ(l.map[at(p)], 3);
            }
        }
        if (c.status != 0) {
            EXPECT_EQ(l.map, before);
        }
    }
}

TEST(MergeWork, DispatcherWithoutSelectedRegionRunsNoWorker) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(26525);
    const NamedMesh m = flatGrid(4, 1);
    ASSERT_EQ(m.status, 0);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    Layout l = layoutOf(m.mesh, 2, [](int p) { return columnOf(p, 4) / 2 + 1; });
    l.zone = {0, 5, 5};
    l.flags[2] = 0;  // zone-5 region 2 not in use: only region 1 is a candidate
    l.zone[1] = 4;   // ... and it is a stream region
    RegionParam rp = defaultRegionParam();
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(m.mesh.loop.num, 2, l.map.data(), &set), 0);
    std::vector<int> eflag(at(m.mesh.edge.num), 0);
    const std::vector<int> before = l.map;
    EXPECT_EQ(
        srfit4MergeGeneralRegion(m.mesh, prop, eflag.data(), rp, l.errinfo, 2, set, l.flags.data(),
                                 l.zone.data(), l.angtol.data(), l.fclass.data(), l.map.data()),
        0);
    srfitFrePolygonSet(&set);
    EXPECT_EQ(l.map, before);
    EXPECT_EQ(readFile(dir.file("run.log")).find("*srfit4MergeGeneralRegion2*"), std::string::npos);
    traceReset();
}

// The face of a box polygon by its normal (0..5: -x, +x, -y, +y, -z, +z), -1 when it is not
// axis-aligned.
int faceOf(const PolygonProp& prop, int p) {
    const auto& nv = prop.normal[at(p)];
    for (int k = 0; k < 3; k++) {
        if (nv[at(k)] > 0.99f) return 2 * k + 1;
        if (nv[at(k)] < -0.99f) return 2 * k;
    }
    return -1;
}

TEST(MergeDrive, BoxPaintedInPatchesEndsWithOneRegionPerFace) {
    // BOX: side 20, every face a 20 x 20 grid; each face painted into 4 x 4 patches of 5 x 5
    // squares: 96 zone-5 regions, merged with the default keys.
    const NamedMesh m = grids::box();
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m.mesh.loop.num, 4801);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    Layout l = layoutOf(m.mesh, 96, [&](int p) {
        const int f = faceOf(prop, p);
        const auto& c = prop.center[at(p)];
        const int k = f / 2;  // the axis of the face normal
        const double u = c[at((k + 1) % 3)], v = c[at((k + 2) % 3)];
        const int pu = static_cast<int>(u / 5.0), pv = static_cast<int>(v / 5.0);
        return f * 16 + pu * 4 + pv + 1;
    });
    // The sharp-edge step marks the box edges.
    for (int e = 0; e < m.mesh.edge.num; e++) {
        const MeshEdge& ed = m.mesh.edge.list[at(e)];
        if (ed.loopA > 0 && ed.loopB > 0 && faceOf(prop, ed.loopA) != faceOf(prop, ed.loopB))
            l.edgemark[at(e)] = 1;
    }
    ASSERT_EQ(regionsOf(l.map).size(), 96u);
    const RegionParam rp = defaultRegionParam();
    ASSERT_EQ(merge(m, prop, rp, &l), 0);
    // Six live regions, each made of the polygons of exactly one face.
    int live = 0;
    for (int r = 1; r <= 96; r++) live += l.flags[at(r)] != 0 ? 1 : 0;
    EXPECT_EQ(live, 6);
    std::array<int, 6> regionOfFace{};
    for (int p = 1; p < m.mesh.loop.num; p++) {
        const int f = faceOf(prop, p);
        ASSERT_GE(f, 0);
        if (regionOfFace[at(f)] == 0) regionOfFace[at(f)] = l.map[at(p)];
        EXPECT_EQ(l.map[at(p)], regionOfFace[at(f)]) << p;
    }
    EXPECT_EQ(std::set<int>(regionOfFace.begin(), regionOfFace.end()).size(), 6u);
}

}  // namespace
