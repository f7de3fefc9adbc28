// Detail fragments: blocks kept whole or divided by normal direction into sections, the
// simultaneous growth of sections, the angle to a section's seed, and the numbering limits.
#include "segment/detailfrag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mesh/sharpedge.h"
#include "runtime/trace.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kTraceDetail = 29104;
constexpr int kTraceFit = 27139;

struct DetailRun {
    int status = -1;
    int nfrag = -1;
    std::vector<unsigned char> flags;
    std::vector<int> map;
    std::string log;
};

// Runs the detail fragments with one block per distinct nonzero value of bmap (numbers 1..nb).
DetailRun runDetail(const MeshData& mesh, const std::vector<unsigned char>& eflags,
                    const std::vector<int>& bmap, int nb, const std::vector<unsigned char>& bflags,
                    int minpoly, double angle, int maxfrag) {
    TempDir dir;
    openTraceLog(dir.file("detail.log"), {kTraceDetail, kTraceFit});
    const PolygonProp prop = polygonPropsOf(mesh);
    DetailRun r;
    r.flags.assign(static_cast<size_t>(maxfrag), 9);
    r.map.assign(static_cast<size_t>(mesh.loop.num), -5);
    r.status = srfitGenDetailFragment(mesh, prop, eflags.data(), minpoly, angle, nb, bflags.data(),
                                      bmap.data(), maxfrag, &r.nfrag, r.flags.data(), r.map.data());
    traceReset();
    r.log = readFile(dir.file("detail.log"));
    return r;
}

// One block of every loop 1..n-1.
std::vector<int> oneBlock(const MeshData& mesh) {
    std::vector<int> b(static_cast<size_t>(mesh.loop.num), 1);
    b[0] = 0;
    return b;
}

std::vector<unsigned char> noEdgeFlags(const MeshData& mesh) {
    return std::vector<unsigned char>(static_cast<size_t>(mesh.edge.num), 0);
}

// The fragments of map (loops 1..n-1) grouped by number.
std::map<int, std::vector<int>> fragmentsOf(const std::vector<int>& map) {
    std::map<int, std::vector<int>> f;
    for (size_t l = 1; l < map.size(); l++) f[map[l]].push_back(static_cast<int>(l));
    return f;
}

// Whether the listed triangles all lie in one plane (their stored normals agree to within the
// rounding of single precision).
bool onePlane(const std::vector<std::array<float, 3>>& normals, const std::vector<int>& loops) {
    for (int l : loops) {
        const auto& a = normals[static_cast<size_t>(loops[0])];
        const auto& b = normals[static_cast<size_t>(l)];
        if (std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) < 1.0 - 1e-6) return false;
    }
    return true;
}

}  // namespace

// A block of at most minpoly polygons becomes one fragment without any proxy fit.
TEST(DetailFragment, SmallBlockIsOneFragmentWithoutFit) {
    NamedMesh g = bentPlate(2, 2, 60.0);  // 16 triangles
    ASSERT_EQ(g.status, 0);
    const std::vector<unsigned char> bflags = {0, 1};
    const DetailRun r =
        runDetail(g.mesh, noEdgeFlags(g.mesh), oneBlock(g.mesh), 1, bflags, 16, 5.0, 10);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nfrag, 1);
    EXPECT_EQ(r.flags[1], 1);
    for (size_t k = 2; k < r.flags.size(); k++) EXPECT_EQ(r.flags[k], 0) << k;
    EXPECT_EQ(r.map[0], 0);
    for (size_t l = 1; l < r.map.size(); l++) EXPECT_EQ(r.map[l], 1) << l;
    EXPECT_EQ(r.log.find("srfitCalcPolySetSrf2"), std::string::npos);
}

// A bent plate of 2 x 200 triangles at 60 degrees is divided into its two planes.
TEST(DetailFragment, BentPlateSplitsIntoItsTwoPlanes) {
    NamedMesh g = bentPlate(10, 10, 60.0);
    ASSERT_EQ(g.status, 0);
    ASSERT_EQ(g.mesh.loop.num, 401);
    const std::vector<unsigned char> bflags = {0, 1};
    const DetailRun r =
        runDetail(g.mesh, noEdgeFlags(g.mesh), oneBlock(g.mesh), 1, bflags, 10, 5.0, 100);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nfrag, 2);
    EXPECT_EQ(r.flags[1], 1);
    EXPECT_EQ(r.flags[2], 1);
    const auto frags = fragmentsOf(r.map);
    ASSERT_EQ(frags.size(), 2u);
    const auto normals = loopNormals(g.mesh);
    for (const auto& [num, loops] : frags) {
        EXPECT_EQ(loops.size(), 200u) << num;
        EXPECT_TRUE(onePlane(normals, loops)) << num;
    }
    EXPECT_NE(r.log.find("srfitCalcPolySetSrf2"), std::string::npos);
    EXPECT_EQ(tracedInt(r.log, "srfitGenDetailFragment", "numsect="), 2);
}

// A block that its proxy describes (a flat grid) stays one fragment; blocks are numbered in
// block order and unflagged blocks keep 0.
TEST(DetailFragment, WellDescribedBlocksStayWholeInBlockOrder) {
    NamedMesh g = flatGrid(6, 6);  // 72 triangles
    ASSERT_EQ(g.status, 0);
    std::vector<int> bmap(static_cast<size_t>(g.mesh.loop.num), 0);
    for (int l = 1; l < g.mesh.loop.num; l++)
        bmap[static_cast<size_t>(l)] = l <= 24 ? 3 : l <= 48 ? 1 : 2;
    const std::vector<unsigned char> bflags = {0, 1, 0, 1};
    const DetailRun r = runDetail(g.mesh, noEdgeFlags(g.mesh), bmap, 3, bflags, 4, 1.0, 10);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nfrag, 2);
    for (int l = 1; l < g.mesh.loop.num; l++) {
        const int b = bmap[static_cast<size_t>(l)];
        EXPECT_EQ(r.map[static_cast<size_t>(l)], b == 1 ? 1 : b == 3 ? 2 : 0) << l;
    }
}

// The number limits: a whole block needs f + 1 below maxfrag - 1, a divided block of c
// sections f + c + 1; running out gives status 1 and leaves the count at 0.
TEST(DetailFragment, NumberLimits) {
    struct Case {
        const char* name;
        bool bent;
        int maxfrag;
        int status;
    };
    const Case cases[] = {
        {"whole block fits", false, 3, 0},
        {"whole block beyond", false, 2, 1},
        {"two sections fit", true, 5, 0},
        {"two sections beyond", true, 4, 1},
    };
    for (const Case& c : cases) {
        NamedMesh g = c.bent ? bentPlate(10, 10, 60.0) : flatGrid(6, 6);
        ASSERT_EQ(g.status, 0);
        const std::vector<unsigned char> bflags = {0, 1};
        const DetailRun r =
            runDetail(g.mesh, noEdgeFlags(g.mesh), oneBlock(g.mesh), 1, bflags, 10, 5.0, c.maxfrag);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.nfrag, c.status == 0 ? (c.bent ? 2 : 1) : 0) << c.name;
    }
}

// A polygon that the regrowth cannot reach across unflagged edges keeps its block whole, with
// the warning lines.
TEST(DetailFragment, UnreachablePolygonKeepsTheBlockWhole) {
    NamedMesh g = bentPlate(10, 10, 60.0);
    ASSERT_EQ(g.status, 0);
    std::vector<unsigned char> eflags = noEdgeFlags(g.mesh);
    // Fence in loop 1 (a triangle at the far corner of the flat half).
    const std::vector<int> fence =
        edgesWhere(g.mesh, [](double x, double y, double) { return x <= -9.0 && y <= 1.0; });
    for (int e : fence) eflags[static_cast<size_t>(e)] = 1;
    const std::vector<unsigned char> bflags = {0, 1};
    const DetailRun r = runDetail(g.mesh, eflags, oneBlock(g.mesh), 1, bflags, 10, 5.0, 100);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.nfrag, 1);
    for (size_t l = 1; l < r.map.size(); l++) EXPECT_EQ(r.map[l], 1) << l;
    EXPECT_NE(r.log.find("<+++warning>  detail_fragment"), std::string::npos);
    EXPECT_EQ(tracedInt(r.log, "srfitGenDetailFragment", "error_region="), 1);
    EXPECT_EQ(tracedInt(r.log, "srfitGenDetailFragment", "numpoly="), 400);
}

// A strip bent by 25 degrees at eleven places is cut into flat pieces only, numbered
// consecutively, and the same on a second run.
TEST(DetailFragment, ZigzagStripGivesFlatPiecesDeterministically) {
    std::vector<std::pair<int, double>> bends;
    for (int k = 1; k < 12; k++) bends.push_back({k * 12, 25.0});
    NamedMesh g = zigzagStrip(144, bends);
    ASSERT_EQ(g.status, 0);
    const std::vector<unsigned char> bflags = {0, 1};
    const DetailRun a =
        runDetail(g.mesh, noEdgeFlags(g.mesh), oneBlock(g.mesh), 1, bflags, 4, 5.0, 1000);
    ASSERT_EQ(a.status, 0);
    ASSERT_GE(a.nfrag, 12);  // at least one fragment per piece
    const auto normals = loopNormals(g.mesh);
    const auto frags = fragmentsOf(a.map);
    EXPECT_EQ(static_cast<int>(frags.size()), a.nfrag);
    for (const auto& [num, loops] : frags) {
        EXPECT_GE(num, 1);
        EXPECT_LE(num, a.nfrag);
        EXPECT_TRUE(onePlane(normals, loops)) << num;
    }
    const DetailRun b =
        runDetail(g.mesh, noEdgeFlags(g.mesh), oneBlock(g.mesh), 1, bflags, 4, 5.0, 1000);
    EXPECT_EQ(b.nfrag, a.nfrag);
    EXPECT_EQ(b.map, a.map);
    EXPECT_EQ(b.flags, a.flags);
}

// The division of a bent plate: two sections numbered after the running count.
TEST(DetailFragment, DivisionNumbersAfterTheRunningCount) {
    NamedMesh g = bentPlate(10, 10, 60.0);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<unsigned char> eflags = noEdgeFlags(g.mesh);
    std::vector<int> list;
    for (int l = 1; l < g.mesh.loop.num; l++) list.push_back(l);
    RegWork work;
    ASSERT_EQ(srfitAlcRegWork(g.mesh, &work), 0);
    FragmentProxy seed{};
    seed.seed = 5;  // on the flat half
    seed.normal[2] = 1.0;
    std::vector<int> smap(static_cast<size_t>(g.mesh.loop.num), 0);
    int nsect = 5;
    ASSERT_EQ(srfitDividMultiRegion(g.mesh, prop, eflags.data(), static_cast<int>(list.size()),
                                    list.data(), seed, 10, 5.0, &work, smap.data(), &nsect),
              0);
    EXPECT_EQ(nsect, 7);
    for (int l = 1; l < g.mesh.loop.num; l++)
        EXPECT_EQ(smap[static_cast<size_t>(l)], l <= 200 ? 6 : 7) << l;
    srfitFreRegWork(&work);
}

// The simultaneous growth from one seed per half labels each half, moves the seeds to the
// polygons nearest the mean normals and leaves the work area zero; bad seeds are refused.
TEST(RegionGrowth, TwoSeedsLabelTheTwoHalves) {
    NamedMesh g = bentPlate(4, 4, 45.0);
    ASSERT_EQ(g.status, 0);
    const auto normals = loopNormals(g.mesh);
    const std::vector<unsigned char> eflags = noEdgeFlags(g.mesh);
    std::vector<int> list;
    std::vector<std::array<float, 3>> ln;
    for (int l = 1; l < g.mesh.loop.num; l++) {
        list.push_back(l);
        ln.push_back(normals[static_cast<size_t>(l)]);
    }
    const int n = static_cast<int>(list.size());
    RegWork work;
    ASSERT_EQ(srfitAlcRegWork(g.mesh, &work), 0);
    struct Case {
        const char* name;
        int iter;
        std::vector<int> seeds;
        int status;
    };
    const Case cases[] = {
        {"eight iterations", 8, {3, 40}, 0},
        {"one iteration", 1, {3, 40}, 0},
        {"no iteration", 0, {3, 40}, 0},
        {"seed outside the list", 8, {3, 0}, 1},
    };
    for (const Case& c : cases) {
        std::vector<int> labels(static_cast<size_t>(g.mesh.loop.num), 0);
        FragmentProxy proxy[2] = {{9, {9, 9, 9}}, {9, {9, 9, 9}}};
        int left = -1;
        EXPECT_EQ(
            srfitMultiRegionGrowIndexVec(g.mesh, eflags.data(), n, list.data(), ln.data(), c.iter,
                                         2, c.seeds.data(), &work, proxy, labels.data(), &left),
            c.status)
            << c.name;
        for (int l = 0; l < g.mesh.loop.num; l++) {
            const size_t i = static_cast<size_t>(l);
            EXPECT_EQ(work.mark1[i] | work.mark2[i], 0) << c.name << " " << l;
            EXPECT_EQ(work.work1[i] | work.work2[i], 0) << c.name << " " << l;
        }
        if (c.status != 0) continue;
        if (c.iter == 0) {
            for (int v : labels) EXPECT_EQ(v, 0) << c.name;
            EXPECT_EQ(proxy[0].seed, 0) << c.name;
            continue;
        }
        EXPECT_EQ(left, 0) << c.name;
        for (int l = 1; l < g.mesh.loop.num; l++)
            EXPECT_EQ(labels[static_cast<size_t>(l)], l <= 32 ? 1 : 2) << c.name << " " << l;
        EXPECT_LE(proxy[0].seed, 32) << c.name;
        EXPECT_GT(proxy[1].seed, 32) << c.name;
        EXPECT_NEAR(proxy[0].normal[2], 1.0, 1e-6) << c.name;
        EXPECT_NEAR(proxy[1].normal[2], std::cos(45.0 * std::acos(-1.0) / 180.0), 1e-6) << c.name;
    }
    srfitFreRegWork(&work);
}

// The angle of each listed polygon to the seed of its section, as lines.
TEST(RegionGrowth, AngleToTheSectionSeed) {
    NamedMesh g = bentPlate(2, 2, 50.0);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const FragmentProxy proxy[2] = {{1, {0, 0, 1}}, {16, {0, 0, 0}}};
    const std::vector<int> list = {1, 2, 9, 10, 16};
    const std::vector<int> section = {1, 2, 1, 2, 2};
    std::vector<double> angle(5, -1);
    ASSERT_EQ(srfitCalcErrormetric11(prop, proxy, 5, list.data(), section.data(), angle.data()), 0);
    EXPECT_NEAR(angle[0], 0.0, 1e-6);
    EXPECT_NEAR(angle[1], 50.0, 1e-4);  // flat polygon against the bent seed
    EXPECT_NEAR(angle[2], 50.0, 1e-4);  // bent polygon against the flat seed
    EXPECT_NEAR(angle[3], 0.0, 1e-6);
    EXPECT_NEAR(angle[4], 0.0, 1e-6);
}

// The growth over polygons of four edges (each square of a grid merged into one polygon): every
// polygon is labelled, the seed's side of the fold by the first section.
TEST(RegionGrowth, QuadrilateralsAreGrownToo) {
    NamedMesh g = bentPlate(6, 6, 50.0);
    ASSERT_EQ(g.status, 0);
    // The diagonals: edges whose ends differ in y (across a square, not along a row).
    std::vector<int> diagonals;
    for (int e = 0; e < g.mesh.edge.num; e++) {
        const MeshEdge& d = g.mesh.edge.list[static_cast<size_t>(e)];
        const Point3 a = positionOf(g.mesh, d.start), b = positionOf(g.mesh, d.end);
        if (d.flag != 0 && d.loopA > 0 && d.loopB > 0 && a[1] != b[1] && a[0] != b[0])
            diagonals.push_back(e);
    }
    ASSERT_EQ(diagonals.size(), 72u);
    for (int e : diagonals) mergeAcrossEdge(&g.mesh, e);
    ASSERT_EQ(g.mesh.loop.num, 73);
    const auto normals = loopNormals(g.mesh);
    const std::vector<unsigned char> eflags(static_cast<size_t>(g.mesh.edge.num), 0);
    std::vector<int> list;
    std::vector<std::array<float, 3>> ln;
    int flatSeed = 0, bentSeed = 0;
    for (int l = 1; l < g.mesh.loop.num; l++) {
        list.push_back(l);
        ln.push_back(normals[static_cast<size_t>(l)]);
        if (normals[static_cast<size_t>(l)][2] > 0.99f)
            flatSeed = l;
        else
            bentSeed = l;
    }
    RegWork work;
    ASSERT_EQ(srfitAlcRegWork(g.mesh, &work), 0);
    const int seeds[2] = {flatSeed, bentSeed};
    std::vector<int> labels(static_cast<size_t>(g.mesh.loop.num), 0);
    FragmentProxy proxy[2]{};
    int left = -1;
    ASSERT_EQ(srfitMultiRegionGrowIndexVec(g.mesh, eflags.data(), static_cast<int>(list.size()),
                                           list.data(), ln.data(), 8, 2, seeds, &work, proxy,
                                           labels.data(), &left),
              0);
    EXPECT_EQ(left, 0);
    for (int l = 1; l < g.mesh.loop.num; l++) {
        const bool flat = normals[static_cast<size_t>(l)][2] > 0.99f;
        EXPECT_EQ(labels[static_cast<size_t>(l)], flat ? 1 : 2) << l;
    }
    srfitFreRegWork(&work);
}

// The growth walks each member once and keeps its neighbours for the later labellings; k
// labellings in one call are exactly k calls of one labelling each, every call seeded with the
// seeds the previous one found (each of those walks afresh). On a torus with some edges flagged,
// three sections, one to eight labellings.
TEST(RegionGrowth, LabellingsOfOneCallAreThoseOfChainedCalls) {
    NamedMesh g = buildNamed(makeTorus(10.0, 3.0, 24, 12).corners);
    ASSERT_EQ(g.status, 0);
    const auto normals = loopNormals(g.mesh);
    std::vector<unsigned char> eflags = noEdgeFlags(g.mesh);
    for (size_t e = 0; e < eflags.size(); e += 7) eflags[e] = 1;
    std::vector<int> list;
    std::vector<std::array<float, 3>> ln;
    for (int l = 1; l < g.mesh.loop.num; l += (l % 5 == 0 ? 2 : 1)) {
        list.push_back(l);
        ln.push_back(normals[static_cast<size_t>(l)]);
    }
    const int n = static_cast<int>(list.size());
    const int first[3] = {list[0], list[static_cast<size_t>(n / 3)],
                          list[static_cast<size_t>(n / 2)]};
    RegWork work;
    ASSERT_EQ(srfitAlcRegWork(g.mesh, &work), 0);
    int moved = 0;
    for (int k = 1; k <= 8; k++) {
        SCOPED_TRACE(testing::Message() << k << " labellings");
        std::vector<int> labels(static_cast<size_t>(g.mesh.loop.num), 0);
        FragmentProxy proxy[3] = {};
        int left = -1;
        const int status =
            srfitMultiRegionGrowIndexVec(g.mesh, eflags.data(), n, list.data(), ln.data(), k, 3,
                                         first, &work, proxy, labels.data(), &left);
        std::vector<int> chained(static_cast<size_t>(g.mesh.loop.num), 0);
        FragmentProxy step[3] = {};
        int seeds[3] = {first[0], first[1], first[2]}, stepLeft = -1, stepStatus = 0;
        for (int i = 0; i < k && stepStatus == 0; i++) {
            stepStatus =
                srfitMultiRegionGrowIndexVec(g.mesh, eflags.data(), n, list.data(), ln.data(), 1, 3,
                                             seeds, &work, step, chained.data(), &stepLeft);
            for (int s = 0; s < 3; s++) seeds[s] = step[s].seed;
        }
        ASSERT_EQ(status, stepStatus);
        EXPECT_EQ(left, stepLeft);
        for (int l : list)
            EXPECT_EQ(labels[static_cast<size_t>(l)], chained[static_cast<size_t>(l)]);
        for (int s = 0; s < 3; s++) {
            EXPECT_EQ(proxy[s].seed, step[s].seed);
            for (int d = 0; d < 3; d++) EXPECT_EQ(proxy[s].normal[d], step[s].normal[d]);
            if (proxy[s].seed != first[s]) moved++;
        }
    }
    EXPECT_GT(moved, 0);  // the seeds do move, so the labellings differ from pass to pass
    srfitFreRegWork(&work);
}
