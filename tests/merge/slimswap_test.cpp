// The slim-region stage: the level switch, and the swaps on maps without slim groups, which
// must leave map and flags as they were.
#include "merge/slimswap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/merge/merge_fixtures.h"

namespace {

using mfix::Painted;

constexpr int kTraceSwap = 29105;

// BOX with one region per face, numbered by the face's outward normal.
Painted boxFaces() {
    NamedMesh box = grids::box();
    const std::vector<double> facets = box.facets;
    return Painted(std::move(box), 6, [facets](int l) {
        const double* f = &facets[9 * static_cast<size_t>(l - 1)];
        const double u[3] = {f[3] - f[0], f[4] - f[1], f[5] - f[2]};
        const double v[3] = {f[6] - f[0], f[7] - f[1], f[8] - f[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        int axis = 0;
        for (int k = 1; k < 3; k++)
            if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
        return 1 + 2 * axis + (n[axis] > 0 ? 1 : 0);
    });
}

struct Stage {
    GenParam gen{};
    SegParam seg{};
    GenShapeParam shape{};
    RegionParam rp{};
    GeomProp geom;
    std::vector<unsigned char> edgemark, zone;
    explicit Stage(const Painted& p) {
        poly2AlcGeomProp(p.m.mesh.loop.num, &geom);
        edgemark.assign(static_cast<size_t>(p.m.mesh.edge.num), 0);
        zone.assign(static_cast<size_t>(p.n) + 1, 5);
        rp.slimrate = 0.2;
        rp.minslimnum = 2;
        rp.swapzone = 0.3;
    }
    int run(Painted* p, int level) {
        seg.swaplevel = level;
        rp.swaplevel = level;
        return super4SwapRegion(p->m.mesh, p->prop, geom, edgemark.data(), gen, seg, shape, rp,
                                p->n, p->flags.data(), zone.data(), p->map.data());
    }
};

TEST(SwapRegion, LevelsWithoutAPassLeaveTheMapAlone) {
    for (int level : {0, 4, -1}) {
        SCOPED_TRACE(level);
        Painted p = boxFaces();
        Stage s(p);
        const std::vector<int> map = p.map;
        const std::vector<unsigned char> flags = p.flags;
        EXPECT_EQ(s.run(&p, level), 0);
        EXPECT_EQ(p.map, map);
        EXPECT_EQ(p.flags, flags);
    }
}

TEST(SwapRegion, SwapsWithoutSlimGroupsChangeNothing) {
    for (int level : {2, 3}) {
        SCOPED_TRACE(level);
        Painted p = boxFaces();
        ASSERT_EQ(p.size(1), 800);
        Stage s(p);
        if (level == 3) s.zone.assign(s.zone.size(), 4);
        const std::vector<int> map = p.map;
        const std::vector<unsigned char> flags = p.flags;
        std::string log;
        {
            mfix::LogCapture capture({kTraceSwap});
            EXPECT_EQ(s.run(&p, level), 0);
            log = capture.text();
        }
        EXPECT_EQ(mfix::intValues(log, "numslim="), std::vector<long>{0});
        EXPECT_EQ(p.map, map);
        EXPECT_EQ(p.flags, flags);
    }
}

TEST(SwapRegion, LevelOneRefinesWanderingLinesWithTheSlimRate) {
    Painted p(grids::grid(40, 5), 2, [](int l) { return grids::stairRegion(l, 3); });
    Stage s(p);
    const int total = p.size(1) + p.size(2);
    std::string log;
    {
        mfix::LogCapture capture({kTraceSwap});
        EXPECT_EQ(s.run(&p, 1), 0);
        log = capture.text();
    }
    // The strip's slim rate 5 / 40 lies below rp.slimrate.
    EXPECT_TRUE(mfix::contains(log, "<rcon=>")) << log;
    EXPECT_EQ(p.size(1) + p.size(2), total);
}

TEST(SwapRegion, BadInputIsReportedAndLeavesTheMapAlone) {
    Painted p = boxFaces();
    Stage s(p);
    p.map[10] = 99;  // outside 0..n
    const std::vector<int> map = p.map;
    EXPECT_NE(s.run(&p, 2), 0);
    EXPECT_EQ(p.map, map);
    EXPECT_EQ(srfit4SwapSlimRegion(p.m.mesh, p.prop, s.geom, s.edgemark.data(), s.gen, s.shape,
                                   s.rp, -1, p.flags.data(), s.zone.data(), p.map.data()),
              1);
}

}  // namespace
