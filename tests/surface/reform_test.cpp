// The reform of the simple surfaces of regions that a map repair marked.
#include "surface/reform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bspline/boundsurf.h"
#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "numerics/axes.h"
#include "tests/surface/simple_fixtures.h"

using namespace simplefix;

namespace {

// A plane patch standing for an older simple surface.
Bsf oldPlane(double z) {
    const double o[3] = {0, 0, z};
    const double axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double ur[2] = {-1, 11}, vr[2] = {-1, 5};
    int made = 0;
    Bsf s;
    cagdCreGeneralPlane(o, axis, ur, vr, &made, &s);
    return s;
}

RegionProp oddFrame() {
    RegionProp f{};
    f.origin[0] = 7.0;
    f.axisX[1] = 1.0;
    f.axisY[2] = 1.0;
    f.axisZ[0] = 1.0;
    f.area = 3.5;
    return f;
}

bool sameBsf(const Bsf& a, const Bsf& b) {
    return a.mu == b.mu && a.mv == b.mv && a.cp.size() == b.cp.size() &&
           std::memcmp(a.cp.data(), b.cp.data(), a.cp.size() * sizeof(double)) == 0 &&
           a.knotu == b.knotu && a.knotv == b.knotv;
}

bool sameFrame(const RegionProp& a, const RegionProp& b) {
    return std::memcmp(&a, &b, sizeof(RegionProp)) == 0;
}

TEST(ReformSimpleSurface, OnlyMarkedLiveRegionsOfEightVerticesAreReformed) {
    // GRID(10, 4): region 1 the squares i < 5, region 2 the squares 5 <= i < 9, region 3 the
    // square (9, 3), region 4 the rest.
    SimpleRun r(flatGrid(10, 4).mesh, 4, [](int l) {
        int i = 0, j = 0;
        quadOf(l, 10, &i, &j);
        if (i < 5) return 1;
        if (i < 9) return 2;
        return j == 3 ? 3 : 4;
    });
    for (int i = 1; i <= 4; i++) {
        r.table.simplesrf[static_cast<std::size_t>(i)] = oldPlane(0.5 * i);
        r.table.flags[static_cast<std::size_t>(i)] = 1;
        r.table.frames[static_cast<std::size_t>(i)] = oddFrame();
        for (double& b : r.stat[static_cast<std::size_t>(i)].box) b = -77.0;
    }
    r.flags[4] = 0;  // no longer live
    const std::vector<uint8_t> merged = {0, 1, 0, 1, 1};
    TraceLog log({26225});
    ASSERT_EQ(superReformSimpleSurface(r.mesh, 4, r.flags.data(), merged.data(), r.map.data(),
                                       r.gen, &r.table, r.stat.data()),
              0);
    const std::string text = log.text();
    EXPECT_NE(text.find("<*iregion=>           1"), std::string::npos);
    EXPECT_NE(text.find("<*iregion=>           3"), std::string::npos);
    EXPECT_EQ(text.find("<*iregion=>           2"), std::string::npos);
    EXPECT_EQ(text.find("<*iregion=>           4"), std::string::npos);
    EXPECT_NE(text.find("<***check1=>  new_simple_surface"), std::string::npos);
    // Regions 2 (not marked), 3 (4 vertices) and 4 (not live) keep surface, frame and box.
    for (int i : {2, 3, 4}) {
        const Bsf old = oldPlane(0.5 * i);
        EXPECT_TRUE(sameBsf(r.table.simplesrf[static_cast<std::size_t>(i)], old)) << i;
        EXPECT_TRUE(sameFrame(r.table.frames[static_cast<std::size_t>(i)], oddFrame())) << i;
        EXPECT_EQ(r.stat[static_cast<std::size_t>(i)].box[0], -77.0) << i;
    }
    // Region 1: a new frame at the centroid, a new surface, box[0..3] its first and last
    // breakpoints, 0.1 of the vertices' extent beyond them; box[4], box[5] untouched.
    const RegionProp& f = r.table.frames[1];
    const std::vector<int> verts = r.regionVertices(1);
    ASSERT_EQ(verts.size(), 30u);
    double c[3] = {0, 0, 0};
    for (int v : verts) {
        const auto p = vertex(r.mesh, v);
        for (int d = 0; d < 3; d++) c[d] += p[d] / 30.0;
    }
    for (int d = 0; d < 3; d++) EXPECT_NEAR(f.origin[d], c[d], 1e-9);
    EXPECT_EQ(f.area, 3.5);  // only the origin and the axes change
    double lo[2] = {1e100, 1e100}, hi[2] = {-1e100, -1e100};
    for (int v : verts) {
        const auto p = vertex(r.mesh, v);
        const auto l = toFrame(f, p.data());
        for (int k = 0; k < 2; k++) {
            lo[k] = std::min(lo[k], l[static_cast<std::size_t>(k)]);
            hi[k] = std::max(hi[k], l[static_cast<std::size_t>(k)]);
        }
    }
    EXPECT_GT(hi[0] - lo[0], hi[1] - lo[1]);  // largest spread first
    const Bsf& s = r.table.simplesrf[1];
    EXPECT_EQ(r.table.flags[1], 1);
    EXPECT_EQ(s.mu, 3);
    EXPECT_EQ(s.nsgmu, 2);
    const SimpleSurfProp& st = r.stat[1];
    EXPECT_EQ(st.box[0], s.brku[0]);
    EXPECT_EQ(st.box[1], s.brku[2]);
    EXPECT_EQ(st.box[2], s.brkv[0]);
    EXPECT_EQ(st.box[3], s.brkv[2]);
    for (int k = 0; k < 2; k++) {
        const double w = hi[k] - lo[k];
        EXPECT_NEAR(st.box[2 * k], lo[k] - 0.1 * w, 1e-9) << k;
        EXPECT_NEAR(st.box[2 * k + 1], hi[k] + 0.1 * w, 1e-9) << k;
    }
    EXPECT_EQ(st.box[4], -77.0);
    EXPECT_EQ(st.box[5], -77.0);
}

TEST(ReformSimpleSurface, BadMapAndShortTablesGiveAStatus) {
    SimpleRun r(flatGrid(4, 2).mesh, 1, [](int) { return 1; });
    const std::vector<uint8_t> merged = {0, 1};
    r.map[3] = 5;  // a region number outside 1..n
    EXPECT_NE(superReformSimpleSurface(r.mesh, 1, r.flags.data(), merged.data(), r.map.data(),
                                       r.gen, &r.table, r.stat.data()),
              0);
    r.map[3] = 1;
    SimpleSurface small;
    EXPECT_EQ(superReformSimpleSurface(r.mesh, 1, r.flags.data(), merged.data(), r.map.data(),
                                       r.gen, &small, r.stat.data()),
              1);
    EXPECT_EQ(superReformSimpleSurface(r.mesh, -1, r.flags.data(), merged.data(), r.map.data(),
                                       r.gen, &r.table, r.stat.data()),
              1);
}

// No region: nothing is read or changed, even with a map naming regions and tables left empty.
TEST(ReformSimpleSurface, NoRegionIsAnEmptyReform) {
    SimpleRun r(flatGrid(4, 2).mesh, 1, [](int) { return 1; });
    const std::vector<uint8_t> merged = {1, 1};
    SimpleSurface empty;
    ASSERT_EQ(srfit3AlcSimpleSurface(0, &empty), 0);
    EXPECT_EQ(superReformSimpleSurface(r.mesh, 0, r.flags.data(), merged.data(), r.map.data(),
                                       r.gen, &empty, r.stat.data()),
              0);
    for (uint8_t f : empty.flags) EXPECT_EQ(f, 0);
    for (const Bsf& b : empty.simplesrf) EXPECT_TRUE(b.cp.empty());
}

// Two-thirds of a bore: the arc of 16 sides (15 degrees each, from 0 to 240 degrees) of a tube of
// radius 5 and length 10 about the z axis, whose facets run its whole length, so that its 34
// vertices lie on its two end rims.
MeshData boreArcMesh(std::vector<double>* corners) {
    const int sides = 16;
    corners->clear();
    for (double z : {0.0, 10.0}) {
        for (int k = 0; k <= sides; k++) {
            const double t = 15.0 * k * M_PI / 180.0;
            corners->insert(corners->end(), {5.0 * std::cos(t), 5.0 * std::sin(t), z});
        }
    }
    std::vector<int> tri;
    for (int k = 0; k < sides; k++) {
        const int a = k, b = k + 1, c = b + sides + 1, d = a + sides + 1;
        tri.insert(tri.end(), {a, b, c, a, c, d});
    }
    MeshData mesh;
    EXPECT_EQ(mesh3GenTopology(2 * (sides + 1), corners->data(), 2 * sides, tri.data(), &mesh), 0);
    return mesh;
}

// How far the net of s reaches beyond the box of the n points.
double reachBeyond(const Bsf& s, int n, const double* pts) {
    double reach = 0.0;
    for (std::size_t k = 0; k < 3; k++) {
        double lo = 1e300, hi = -1e300;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); i++) {
            lo = std::min(lo, pts[3 * i + k]);
            hi = std::max(hi, pts[3 * i + k]);
        }
        for (std::size_t i = k; i < s.cp.size(); i += 3)
            reach = std::max({reach, lo - s.cp[i], s.cp[i] - hi});
    }
    return reach;
}

TEST(ReformSimpleSurface, ANetRunningAwayFromTheRegionKeepsTheOldSurface) {
    // Seen from the vertices' principal frame the arc folds over itself: the bounded fit of the
    // reform succeeds with control points over 1000 mm beyond the vertices of a 10 mm part. It is
    // refused as a failed fit is: the region keeps its simple surface and box; its frame is
    // the new one, as always.
    std::vector<double> corners;
    SimpleRun r(boreArcMesh(&corners), 1, [](int) { return 1; });
    const int m = 34;
    double centroid[3], axes[3][3];
    ASSERT_EQ(pntsCalcAxis3D(m, corners.data(), centroid, axes), 0);
    int made = 0;
    double mean = 0.0;
    Bsf fresh;
    ASSERT_EQ(cagd2CreBoundBsf2(m, corners.data(), centroid, axes, 3, 3, 2, 2, 20.0, 20.0, 1.0, 0.1,
                                &made, &fresh, &mean),
              0);
    ASSERT_EQ(made, 1);
    ASSERT_GT(reachBeyond(fresh, m, corners.data()), 1000.0);
    cagdFreBsf(&fresh);

    r.table.simplesrf[1] = oldPlane(0.5);
    r.table.flags[1] = 1;
    r.table.frames[1] = oddFrame();
    for (double& b : r.stat[1].box) b = -77.0;
    const std::vector<uint8_t> merged = {0, 1};
    TraceLog log({26225});
    ASSERT_EQ(superReformSimpleSurface(r.mesh, 1, r.flags.data(), merged.data(), r.map.data(),
                                       r.gen, &r.table, r.stat.data()),
              0);
    EXPECT_EQ(log.text().find("new_simple_surface"), std::string::npos);
    EXPECT_TRUE(sameBsf(r.table.simplesrf[1], oldPlane(0.5)));
    EXPECT_EQ(r.table.flags[1], 1);
    for (double b : r.stat[1].box) EXPECT_EQ(b, -77.0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(r.table.frames[1].origin[k], centroid[k], 1e-12);
}

// A band of a cylinder: `sides` facet columns of `degrees` each from angle 0, radius r, `rows`
// rows of facets over the height h along the z axis, facets outward. Vertices in a grid.
MeshData bandMesh(double r, double h, int sides, double degrees, int rows) {
    std::vector<double> corners;
    for (int j = 0; j <= rows; j++) {
        for (int k = 0; k <= sides; k++) {
            const double t = degrees * k * M_PI / 180.0;
            corners.insert(corners.end(), {r * std::cos(t), r * std::sin(t), h * j / rows});
        }
    }
    std::vector<int> tri;
    for (int j = 0; j < rows; j++) {
        for (int k = 0; k < sides; k++) {
            const int a = j * (sides + 1) + k, b = a + 1, c = b + sides + 1, d = a + sides + 1;
            tri.insert(tri.end(), {a, b, c, a, c, d});
        }
    }
    MeshData mesh;
    EXPECT_EQ(mesh3GenTopology((rows + 1) * (sides + 1), corners.data(), 2 * rows * sides,
                               tri.data(), &mesh),
              0);
    return mesh;
}

// A band of a cylinder that is narrower than its own sag spreads least along the cylinder's axis,
// seen along which it collapses onto an arc. Its reformed frame looks along its mean normal
// instead, and its new simple surface lies on the band. A band wider than its sag keeps the
// vertices' principal axes, least spread (the mean normal there) third.
TEST(ReformSimpleSurface, ABandNarrowerThanItsSagIsSeenAlongItsMeanNormal) {
    struct Case {
        const char* name;
        double h;        // height of the band (mm)
        double degrees;  // angle of a facet column; 12 columns
        int rows;
    };
    const Case cases[] = {
        {"120 degrees of radius 10, 2 high", 2.0, 10.0, 2},
        {"150 degrees of radius 10, 3 high", 3.0, 12.5, 3},
        {"60 degrees of radius 10, 12 high", 12.0, 5.0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleRun r(bandMesh(10.0, c.h, 12, c.degrees, c.rows), 1, [](int) { return 1; });
        r.table.simplesrf[1] = oldPlane(0.5);
        r.table.flags[1] = 1;
        r.table.frames[1] = oddFrame();
        const std::vector<uint8_t> merged = {0, 1};
        TraceLog log({26225});
        ASSERT_EQ(superReformSimpleSurface(r.mesh, 1, r.flags.data(), merged.data(), r.map.data(),
                                           r.gen, &r.table, r.stat.data()),
                  0);
        EXPECT_NE(log.text().find("new_simple_surface"), std::string::npos);
        // The band's mean normal points to the middle of its arc.
        const double mid = 6.0 * c.degrees * M_PI / 180.0;
        const double normal[3] = {std::cos(mid), std::sin(mid), 0.0};
        const RegionProp& f = r.table.frames[1];
        EXPECT_GT(std::fabs(normal[0] * f.axisZ[0] + normal[1] * f.axisZ[1]), 0.999);
        EXPECT_LT(std::fabs(f.axisZ[2]), 1e-6);
        // Every vertex of the band lies near the new simple surface (a coarse, faired start of
        // 2 x 2 segments): within a quarter of the band's height. Seen along the cylinder's axis,
        // vertices above one another share one foot, so a surface over that view misses some by
        // half the height at least.
        double far = 0.0;
        for (int v : r.regionVertices(1)) {
            const auto p = vertex(r.mesh, v);
            double uv[2], foot[3];
            ASSERT_EQ(cagdProjPntBsfInit(r.table.simplesrf[1], p.data(), uv, foot), 0);
            ASSERT_EQ(cagdProjPntBsf(r.table.simplesrf[1], p.data(), uv, foot), 0);
            far = std::max(far, std::hypot(p[0] - foot[0], p[1] - foot[1], p[2] - foot[2]));
        }
        EXPECT_LT(far, 0.25 * c.h);
    }
}

}  // namespace
