// The merge of node fragments into segments: seeds by area under the angle tolerance, marked
// shared edges, and the best-first assignment by normal.
#include "segment/fragmerge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// flatGrid(3, 2): fragment k = column k - 1 (two squares, four triangles each); normals tilted
// by the given angles (degrees) about the y axis.
struct Columns {
    NamedMesh g = flatGrid(3, 2);
    PolygonProp prop;
    std::vector<int> map;
    std::vector<unsigned char> eflags;
    std::vector<FragmentProxy> fp = std::vector<FragmentProxy>(4, FragmentProxy{});
    explicit Columns(const double tilt[3]) {
        prop = polygonPropsOf(g.mesh);
        map.assign(static_cast<size_t>(g.mesh.loop.num), 0);
        for (int l = 1; l < g.mesh.loop.num; l++) map[static_cast<size_t>(l)] = (l - 1) / 2 % 3 + 1;
        eflags.assign(static_cast<size_t>(g.mesh.edge.num), 0);
        for (int f = 1; f <= 3; f++) {
            fp[static_cast<size_t>(f)].normal[0] = std::sin(tilt[f - 1] * kDeg);
            fp[static_cast<size_t>(f)].normal[2] = std::cos(tilt[f - 1] * kDeg);
        }
    }
    // Gives the upper square of fragment 3 to fragment 2, so fragment 2 is the largest.
    void growSecond() { map[11] = map[12] = 2; }
};

TEST(FragmentMerge, SeedsByAreaAndAngle) {
    struct Case {
        const char* name;
        double tilt[3];
        double angtol;
        int markedBetween12;  // marked edges among the two shared by fragments 1 and 2
        bool growSecond;
        std::vector<int> seeds;
        std::vector<int> segment;  // of fragments 1..3
    };
    const std::vector<Case> cases = {
        {"all parallel: the largest seeds everything", {0, 0, 0}, 5, 0, true, {2}, {2, 2, 2}},
        {"a tilted neighbour starts its own segment", {0, 0, 20}, 10, 0, true, {2, 3}, {2, 2, 3}},
        {"the tolerance takes it in", {0, 0, 20}, 25, 0, true, {2}, {2, 2, 2}},
        {"opposite normals are parallel lines", {180, 0, 0}, 1, 0, true, {2}, {2, 2, 2}},
        {"half the shared edges marked may join", {0, 0, 0}, 5, 1, true, {2}, {2, 2, 2}},
        {"all shared edges marked may not", {0, 0, 0}, 5, 2, true, {2, 1}, {1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Columns f(c.tilt);
        if (c.growSecond) f.growSecond();
        std::vector<int> shared =
            edgesWhere(f.g.mesh, [](double x, double, double) { return x == 1.0; });
        ASSERT_EQ(shared.size(), 2u);
        for (int i = 0; i < c.markedBetween12; i++)
            f.eflags[static_cast<size_t>(shared[static_cast<size_t>(i)])] = 1;
        const std::vector<unsigned char> flags = {0, 1, 1, 1};
        int nseg = -1;
        std::vector<int> seeds(3, 0), segment(4, -1);
        ASSERT_EQ(
            srfitInitExSegment(f.g.mesh, f.eflags.data(), f.prop, 3, flags.data(), f.map.data(),
                               f.fp.data(), c.angtol, &nseg, seeds.data(), segment.data()),
            0);
        ASSERT_EQ(nseg, static_cast<int>(c.seeds.size()));
        EXPECT_EQ(std::vector<int>(seeds.begin(), seeds.begin() + nseg), c.seeds);
        // The assignment from those seeds.
        std::vector<double> cost(4, -1);
        ASSERT_EQ(srfitCalcExSegment(f.g.mesh, f.eflags.data(), 3, flags.data(), f.map.data(),
                                     f.fp.data(), nseg, seeds.data(), segment.data(), cost.data()),
                  0);
        EXPECT_EQ(std::vector<int>(segment.begin() + 1, segment.end()), c.segment);
        // srfitMergeFragment gives every polygon its segment and keeps only the seeds flagged.
        std::vector<unsigned char> fflags = flags;
        std::vector<int> map = f.map;
        ASSERT_EQ(srfitMergeFragment(f.g.mesh, f.eflags.data(), f.prop, c.angtol, 3, fflags.data(),
                                     f.fp.data(), map.data()),
                  0);
        for (int l = 1; l < f.g.mesh.loop.num; l++) {
            const int was = f.map[static_cast<size_t>(l)];
            EXPECT_EQ(map[static_cast<size_t>(l)],
                      was == 0 ? 0 : c.segment[static_cast<size_t>(was - 1)]);
        }
        std::vector<unsigned char> seedFlags(4, 0);
        for (int s : c.seeds) seedFlags[static_cast<size_t>(s)] = 1;
        EXPECT_EQ(fflags, seedFlags);
    }
}

TEST(FragmentMerge, AssignmentFollowsTheCheapestSeed) {
    // Seeds 1 (0 degrees) and 3 (30 degrees); fragment 2 between them at 10 degrees goes to 1
    // at the cost |N1 - n2|^2 = 2 - 2 cos 10.
    const double tilt[3] = {0, 10, 30};
    Columns f(tilt);
    const std::vector<unsigned char> flags = {0, 1, 1, 1};
    const std::vector<int> seeds = {1, 3};
    std::vector<int> segment(4, -1);
    std::vector<double> cost(4, -1);
    ASSERT_EQ(srfitCalcExSegment(f.g.mesh, f.eflags.data(), 3, flags.data(), f.map.data(),
                                 f.fp.data(), 2, seeds.data(), segment.data(), cost.data()),
              0);
    EXPECT_EQ(segment, (std::vector<int>{0, 1, 1, 3}));
    EXPECT_NEAR(cost[2], 2.0 - 2.0 * std::cos(10 * kDeg), 1e-12);
    EXPECT_EQ(cost[1], 0.0);
}

}  // namespace
