// The simple-surface stage driver: control records, clearing of its outputs, the builder run on
// a curved grid, and the statuses it passes up.
#include "app/simpletables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/surface/simple_fixtures.h"

namespace {

using simplefix::SimpleRun;

// The paraboloid z = 0.02 ((x - 4)^2 + (y - 4)^2) over the grid [0, 8]^2.
double bowl(double x, double y) {
    return 0.02 * ((x - 4.0) * (x - 4.0) + (y - 4.0) * (y - 4.0));
}

NamedMesh bowlGrid() {
    return simplefix::gridMesh(8, 8, [](int i, int j) {
        return Point3{double(i), double(j), bowl(double(i), double(j))};
    });
}

// Region 1 is the left half x < 4 of the 8 x 8 grid, region 2 the right half.
int halves(int loop) {
    int i = 0, j = 0;
    simplefix::quadOf(loop, 8, &i, &j);
    return i < 4 ? 1 : 2;
}

int runDriver(SimpleRun* r) {
    return superMainGenSimpleSurface(r->mesh, r->poly, r->gen, r->n, r->flags.data(), r->map.data(),
                                     r->info, r->fclass, &r->table, &r->stat, r->basepnt.data());
}

TEST(SimpleStageDriver, ControlRecordOfFlaggedAndUnflaggedRegions) {
    const uint8_t rflags[] = {0, 1, 0, 1};
    std::vector<SimpleFitCtrl> ctrl;
    srfit3SetSimpleFitCtrl(3, rflags, &ctrl);
    ASSERT_EQ(ctrl.size(), 4u);
    struct Row {
        int region;
        int degu, degv, contu, contv, nsgmu, nsgmv;
        double weight, fairu, fairv;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 0.0},
        {1, 3, 3, 2, 2, 2, 2, 1.0, 20.0, 20.0},
        {2, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 0.0},
        {3, 3, 3, 2, 2, 2, 2, 1.0, 20.0, 20.0},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(w.region);
        const SimpleFitCtrl& c = ctrl[static_cast<size_t>(w.region)];
        EXPECT_EQ(c.degu, w.degu);
        EXPECT_EQ(c.degv, w.degv);
        EXPECT_EQ(c.contu, w.contu);
        EXPECT_EQ(c.contv, w.contv);
        EXPECT_EQ(c.nsegu, w.nsgmu);
        EXPECT_EQ(c.nsegv, w.nsgmv);
        EXPECT_EQ(c.weight, w.weight);
        EXPECT_EQ(c.wgtu, w.fairu);
        EXPECT_EQ(c.wgtv, w.fairv);
    }
}

// Through the real builder at each polynomial level: the flagged region gets a bicubic surface of
// 2 x 2 spans, C2 inside (5 x 5 control points), close to the paraboloid it was sampled from; the
// unflagged region gets nothing and its statistics stay cleared, as do those of entry 0.
TEST(SimpleStageDriver, FlaggedRegionGetsBicubicSurfaceCloseToTheSampledShape) {
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        NamedMesh nm = bowlGrid();
        ASSERT_EQ(nm.status, 0);
        SimpleRun r(std::move(nm.mesh), 2, halves);
        r.flags[2] = 0;
        r.gen.simplelevel = level;
        r.gen.genlevel = 0;
        // Stale values from an earlier run must not survive.
        for (SimpleSurfProp& p : r.stat) {
            p.npoint = 77;
            p.maxerr = 5.0;
        }
        std::fill(r.basepnt.begin(), r.basepnt.end(), uint8_t{9});

        ASSERT_EQ(runDriver(&r), 0);
        EXPECT_EQ(r.table.flags[1], 1);
        EXPECT_EQ(r.table.flags[2], 0);
        const Bsf& s = r.table.simplesrf[1];
        EXPECT_EQ(s.mu, 3);
        EXPECT_EQ(s.mv, 3);
        EXPECT_EQ(s.nsgmu, 2);
        EXPECT_EQ(s.nsgmv, 2);
        EXPECT_EQ(s.ncpu, 5);
        EXPECT_EQ(s.ncpv, 5);
        const std::vector<int> verts = r.regionVertices(1);
        EXPECT_EQ(r.stat[1].npoint, static_cast<int>(verts.size()));
        double mean = 0.0, max = 0.0;
        simplefix::residuals(s, r.table.frames[1], r.mesh, verts, &mean, &max);
        EXPECT_LT(max, 0.02);
        for (int e : {0, 2}) {
            EXPECT_EQ(r.stat[static_cast<size_t>(e)].npoint, 0);
            EXPECT_EQ(r.stat[static_cast<size_t>(e)].maxerr, 0.0);
        }
        for (uint8_t b : r.basepnt) EXPECT_LE(b, 1);
    }
}

TEST(SimpleStageDriver, OpensItsFrameAroundTheBuilder) {
    NamedMesh nm = simplefix::flatGrid(4, 4);
    ASSERT_EQ(nm.status, 0);
    SimpleRun r(std::move(nm.mesh), 1, [](int) { return 1; });
    r.gen.genlevel = 0;
    simplefix::TraceLog log({29105, 26112});
    ASSERT_EQ(runDriver(&r), 0);
    const std::string text = log.text();
    const size_t outer = text.find("*superMainGenSimpleSurface*  1  Start");
    const size_t inner = text.find("*srfit3GenSimpleSurface*  2  Start");
    ASSERT_NE(outer, std::string::npos) << text;
    ASSERT_NE(inner, std::string::npos) << text;
    EXPECT_LT(outer, inner);
}

TEST(SimpleStageDriver, BadInputsAndBuilderFailuresGiveTheirStatus) {
    NamedMesh nm = simplefix::flatGrid(4, 4);
    ASSERT_EQ(nm.status, 0);
    SimpleRun r(std::move(nm.mesh), 2, halves);
    struct Case {
        const char* name;
        int n;
        size_t props;
        bool freeTable;
        int status;
    };
    const Case cases[] = {
        {"negative region count", -1, 3, false, 1},
        {"statistics shorter than n + 1", 2, 2, false, 1},
        {"table not sized for the regions (builder)", 2, 3, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.freeTable) srfit3FreSimpleTables(nullptr, nullptr, &r.table, nullptr);
        std::vector<SimpleSurfProp> props(c.props, SimpleSurfProp{});
        EXPECT_EQ(
            superMainGenSimpleSurface(r.mesh, r.poly, r.gen, c.n, r.flags.data(), r.map.data(),
                                      r.info, r.fclass, &r.table, &props, r.basepnt.data()),
            c.status);
    }
}

}  // namespace
