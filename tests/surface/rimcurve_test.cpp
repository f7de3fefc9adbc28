// The rim curves of the cylinder with its hemispherical cap (cyl_hemi_20k_bin.stl): painted regions
// driven through the surface stage of the default new-region route (simple surfaces, region
// topology, simple curves, refit, deformation stage with its boundary-curve pass), each rim
// curve checked against the part's own circle taken from the mesh's bounding box.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "app/surfstage.h"
#include "bspline/eval.h"
#include "surface/simplesurf.h"
#include "tests/surface/bound_fixtures.h"
#include "tests/surface/simple_fixtures.h"
#include "topology/driver.h"

namespace {

using Size = std::size_t;

// The analytic part: a cylinder of radius r about the vertical axis through (cx, cy) from z0 to
// zrim, closed by a flat disc at z0 and a hemisphere of radius r on top (highest point zrim + r).
struct Part {
    double cx = 0, cy = 0, r = 0, z0 = 0, zrim = 0;
};

Part partOf(const MeshData& m) {
    std::array<double, 3> lo{1e100, 1e100, 1e100}, hi{-1e100, -1e100, -1e100};
    for (int v = 0; v < m.vrtx.num; v++) {
        const std::array<double, 3> p = simplefix::vertex(m, v);
        for (Size d = 0; d < 3; d++) {
            lo[d] = std::min(lo[d], p[d]);
            hi[d] = std::max(hi[d], p[d]);
        }
    }
    Part s;
    s.cx = 0.5 * (lo[0] + hi[0]);
    s.cy = 0.5 * (lo[1] + hi[1]);
    s.r = 0.5 * (hi[0] - lo[0]);
    s.z0 = lo[2];
    s.zrim = hi[2] - s.r;
    return s;
}

// Distance of p from the circle of radius s.r about the axis at height z.
double circleDistance(const Part& s, double z, const double* p) {
    const double radial = std::hypot(p[0] - s.cx, p[1] - s.cy) - s.r;
    return std::hypot(radial, p[2] - z);
}

// Regions: the cylinder and the hemisphere are each cut into quarters about the axis (cylinder
// quarter q is region 1 + q, the hemisphere's quarter above it 5 + q), the bottom disc is region 9.
// A quarter bends by a right angle at most, so the region surfaces stay height fields over their
// frames, and every rim runs through four nodes.
constexpr int kQuarters = 4;
constexpr int kDisc = 9;

int quarterOf(const Part& s, double x, double y) {
    const bool east = x >= s.cx, north = y >= s.cy;
    return east ? (north ? 0 : 3) : (north ? 1 : 2);
}

int paint(const Part& s, const std::array<double, 3>& c) {
    if (c[2] < s.z0 + 1e-6) return kDisc;
    const int q = quarterOf(s, c[0], c[1]);
    return c[2] > s.zrim ? 1 + kQuarters + q : 1 + q;
}

// The painted part run through the surface stage as the new-region route runs it.
struct RimRun {
    Part part;
    ParamRecords p;
    simplefix::SimpleRun r;
    BrepModel topo;
    SimpleNode nodes;
    SimpleCurve curves;
    int status = -1;

    explicit RimRun(MeshData m) : part(partOf(m)), r(std::move(m), kDisc, [](int) { return 0; }) {
        zmainSetDefaultRecords(8, 0, 0, 0, &p);
        // Paint from the loop centres now that the polygon properties exist.
        for (int l = 1; l < r.mesh.loop.num; l++)
            r.map[static_cast<Size>(l)] = paint(part, simplefix::loopCentre(r.poly, l));
        for (int i = 1; i <= r.n; i++) {
            r.info[static_cast<Size>(i)].type = kRegionGeneral;
            r.fclass[static_cast<Size>(i)] = FragmentClass{kZoneGeneral, kRegionGeneral, i, 0, 0};
        }
        r.gen = p.gen;
        status = r.run(p.gen.simplelevel, p.gen.genlevel);
        if (status != 0) return;
        std::vector<unsigned char> marks(static_cast<Size>(r.mesh.vrtx.num), 0);
        status = topo4BrepModel(r.mesh, r.poly, r.n, r.flags.data(), r.map.data(), p.gen,
                                marks.data(), &topo);
        if (status != 0) return;
        srfit3AlcSimpleNode(topo.nodes.num, &nodes);
        srfit3AlcSimpleCurve(topo.lines.num, &curves);
        const std::vector<unsigned char> edgeflags(static_cast<Size>(r.mesh.edge.num), 0);
        status = superMainGenNewSurface(r.mesh, r.poly, edgeflags, p.sys, p.gen, r.n, r.flags,
                                        r.map, r.map, r.info, r.fclass, &nodes, &curves, &r.table,
                                        r.stat, r.basepnt, &topo);
    }
    ~RimRun() {
        srfit3FreSimpleTables(&nodes, &curves, nullptr, nullptr);
        topoFreBrepModel(&topo);
    }
    RimRun(const RimRun&) = delete;
    RimRun& operator=(const RimRun&) = delete;
};

// The lines between a region of side a and a region of side b.
std::vector<int> linesBetween(const BrepModel& m, const std::function<bool(int)>& a,
                              const std::function<bool(int)>& b) {
    std::vector<int> out;
    for (int j = 1; j <= m.lines.num; j++) {
        const BrepLine& l = m.lines.entries[static_cast<Size>(j)];
        if ((a(l.lface) && b(l.rface)) || (b(l.lface) && a(l.rface))) out.push_back(j);
    }
    return out;
}

bool cylinderRegion(int r) {
    return r >= 1 && r <= kQuarters;
}
bool capRegion(int r) {
    return r > kQuarters && r <= 2 * kQuarters;
}
bool discRegion(int r) {
    return r == kDisc;
}

// Checks every line between a region of the side (disc or cap) and a cylinder quarter: a curve
// that stays within the rim vertices' largest distance from the true circle at height z plus
// genpara.maxtol and ends at the line's end vertices within the same bound; together the lines go
// once round the rim.
void checkRim(const RimRun& run, const std::function<bool(int)>& side, double z) {
    const BrepModel& m = run.topo;
    double sweep = 0.0;
    int lines = 0;
    for (int j : linesBetween(m, side, cylinderRegion)) {
        SCOPED_TRACE(testing::Message() << "line " << j);
        lines++;
        const std::vector<int> verts = boundfix::lineVertices(run.r.mesh, m, j);
        ASSERT_GE(verts.size(), 2u);
        double vmax = 0.0;
        for (int v : verts) {
            const std::array<double, 3> p = simplefix::vertex(run.r.mesh, v);
            vmax = std::max(vmax, circleDistance(run.part, z, p.data()));
        }
        const double bound = vmax + run.p.gen.maxtol;
        const BrepLine& line = m.lines.entries[static_cast<Size>(j)];
        ASSERT_EQ(line.flag, 1);
        ASSERT_TRUE(line.bcv);
        const Bcv& c = *line.bcv;
        ASSERT_GE(c.nsgm, 1);
        const double t0 = c.brk.front(), t1 = c.brk.back();
        double worst = 0.0;
        const int samples = 400;
        for (int i = 0; i <= samples; i++) {
            double x[3];
            ASSERT_EQ(cagdEvalBcv(c, t0 + (t1 - t0) * i / samples, x), 0);
            worst = std::max(worst, circleDistance(run.part, z, x));
        }
        EXPECT_LE(worst, bound);
        // The curve joins the line's end vertices (in either direction).
        const std::array<double, 3> a0 = simplefix::vertex(run.r.mesh, verts.front());
        const std::array<double, 3> a1 = simplefix::vertex(run.r.mesh, verts.back());
        double e0[3], e1[3];
        ASSERT_EQ(cagdEvalBcv(c, t0, e0), 0);
        ASSERT_EQ(cagdEvalBcv(c, t1, e1), 0);
        const double direct =
            std::max(boundfix::dist3(e0, a0.data()), boundfix::dist3(e1, a1.data()));
        const double turned =
            std::max(boundfix::dist3(e0, a1.data()), boundfix::dist3(e1, a0.data()));
        EXPECT_LE(std::min(direct, turned), bound);
        // The angle the line's vertices go round the axis.
        for (Size k = 1; k < verts.size(); k++) {
            const std::array<double, 3> p = simplefix::vertex(run.r.mesh, verts[k - 1]);
            const std::array<double, 3> q = simplefix::vertex(run.r.mesh, verts[k]);
            double d = std::atan2(q[1] - run.part.cy, q[0] - run.part.cx) -
                       std::atan2(p[1] - run.part.cy, p[0] - run.part.cx);
            if (d > std::numbers::pi) d -= 2 * std::numbers::pi;
            if (d < -std::numbers::pi) d += 2 * std::numbers::pi;
            sweep += std::fabs(d);
        }
    }
    EXPECT_GE(lines, kQuarters);
    // Together the lines go once round the rim.
    EXPECT_NEAR(sweep, 2 * std::numbers::pi, 1e-6);
}

TEST(RimCurve, BothRimsOfTheDefaultRouteStayOnTheTrueCircles) {
    MeshData m = simplefix::sharedMesh("cyl_hemi_20k_bin.stl");
    ASSERT_GT(m.loop.num, 1) << "the test mesh cyl_hemi_20k_bin.stl could not be read";
    simplefix::TraceLog log({26268, 26225});
    RimRun run(std::move(m));
    ASSERT_EQ(run.status, 0);
    // The part is the one the file promises: radius 10, bottom at 0, rim of the cap at 30.
    EXPECT_NEAR(run.part.r, 10.0, 1e-3);
    EXPECT_NEAR(run.part.z0, 0.0, 1e-6);
    EXPECT_NEAR(run.part.zrim, 30.0, 1e-3);
    // The curves are those of the boundary-curve pass of the default route: the reform after the
    // deformation stage rebuilt none of them.
    const std::string text = log.text();
    EXPECT_NE(text.find("*srfit3GenRegularCurve*"), std::string::npos);
    EXPECT_NE(text.find("numline="), std::string::npos);
    EXPECT_EQ(text.find("lineid="), std::string::npos);
    {
        SCOPED_TRACE("bottom rim");
        checkRim(run, discRegion, run.part.z0);
    }
    {
        SCOPED_TRACE("cap rim");
        checkRim(run, capRegion, run.part.zrim);
    }
}

}  // namespace
