// Polynomial height surfaces of the regions: which regions get one, its degree, extents and the
// cubic surface of the second form.
#include "surface/polysurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "numerics/polysrf.h"
#include "tests/surface/simple_fixtures.h"

using namespace simplefix;

namespace {

// Runs the second form on the stage's frames (which the stage computed first).
struct PolyRun {
    SimpleRun& r;
    PolygonSet set;
    std::vector<PolyProxy> poly;
    std::vector<Bsf> bsf;
    std::vector<SimpleSurfProp> stat;
    explicit PolyRun(SimpleRun& run) : r(run) {
        EXPECT_EQ(r.run(3, 0), 0);  // frames only
        srfitInitPolygonSet(&set);
        EXPECT_EQ(srfitGenPolygonSet(r.mesh.loop.num, r.n, r.map.data(), &set), 0);
        const std::size_t n1 = static_cast<std::size_t>(r.n) + 1;
        poly.assign(n1, PolyProxy{});
        bsf.resize(n1);
        stat.assign(n1, SimpleSurfProp{});
        EXPECT_EQ(srfit3GenPolySurface2(r.mesh, r.n, r.flags.data(), r.table.frames.data(), set,
                                        poly.data(), bsf.data(), stat.data()),
                  0);
    }
    ~PolyRun() { srfitFrePolygonSet(&set); }
};

TEST(PolySurface, SmallRegionsGetNothingAndLargerOnesTheirExtents) {
    // GRID(10, 2): region 1 the squares i < 2 (8 polygons), region 2 the squares i == 2
    // (4 polygons), region 3 the rest; all lifted onto z = 0.05 (x - 6.5)^2, which region 3
    // spans symmetrically, so its frame keeps the model's z axis as its normal.
    SimpleRun r(gridMesh(10, 2,
                         [](int i, int j) {
                             return Point3{double(i), double(j), 0.05 * (i - 6.5) * (i - 6.5)};
                         })
                    .mesh,
                3, [](int l) {
                    int i = 0, j = 0;
                    quadOf(l, 10, &i, &j);
                    return i < 2 ? 1 : (i == 2 ? 2 : 3);
                });
    PolyRun p(r);
    // Region 2: an all-zero record and no extents.
    EXPECT_EQ(p.poly[2].present, 0);
    EXPECT_EQ(p.poly[2].surf.type, 0);
    EXPECT_EQ(p.stat[2].npoint, 0);
    EXPECT_EQ(p.stat[2].box[1], 0.0);
    EXPECT_EQ(p.bsf[2].mu, 0);
    EXPECT_EQ(p.poly[1].present, 1);
    EXPECT_EQ(p.stat[1].npoint, 9);
    // Region 3 is curved: the quadric, which reproduces the heights in the frame.
    ASSERT_EQ(p.poly[3].present, 1);
    EXPECT_EQ(p.poly[3].surf.type, 2);
    EXPECT_EQ(p.stat[3].npoint, 24);
    const RegionProp& f = r.table.frames[3];
    double box[6] = {1e100, -1e100, 1e100, -1e100, 1e100, -1e100};
    for (int v : r.regionVertices(3)) {
        const auto q = vertex(r.mesh, v);
        const auto l = toFrame(f, q.data());
        for (int k = 0; k < 3; k++) {
            box[2 * k] = std::min(box[2 * k], l[k]);
            box[2 * k + 1] = std::max(box[2 * k + 1], l[k]);
        }
        const double uv[2] = {l[0], l[1]};
        EXPECT_NEAR(pntsEvalPolySrf(uv, 2, p.poly[3].surf.coef), l[2], 1e-9) << v;
    }
    for (int k = 0; k < 6; k++) EXPECT_NEAR(p.stat[3].box[k], box[k], 1e-12) << k;
    for (int d = 0; d < 3; d++) EXPECT_EQ(p.poly[3].centre[d], f.origin[d]);
    // The cubic surface spans exactly the x and y extents and follows the heights (a faired
    // copy, so only closely), in model coordinates.
    const Bsf& s = p.bsf[3];
    EXPECT_EQ(s.mu, 3);
    EXPECT_EQ(s.nsgmu, 2);
    EXPECT_NEAR(s.brku[0], box[0], 1e-12);
    EXPECT_NEAR(s.brku[2], box[1], 1e-12);
    EXPECT_NEAR(s.brkv[0], box[2], 1e-12);
    EXPECT_NEAR(s.brkv[2], box[3], 1e-12);
    for (int v : r.regionVertices(3)) {
        const auto q = vertex(r.mesh, v);
        const auto l = toFrame(f, q.data());
        const double uv[2] = {l[0], l[1]};
        double m[3];
        ASSERT_EQ(cagdEvalBsf(s, uv, m), 0);
        EXPECT_NEAR(std::hypot(m[0] - q[0], m[1] - q[1], m[2] - q[2]), 0.0, 0.1) << v;
    }
}

TEST(PolySurface, FirstFormMakesNoSurfaceAndUnflaggedRegionsStayZero) {
    SimpleRun r(flatGrid(6, 4).mesh, 2, [](int l) { return l <= 24 ? 1 : 2; });
    r.flags[2] = 0;
    ASSERT_EQ(r.run(3, 0), 0);
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 2, r.map.data(), &set), 0);
    std::vector<PolyProxy> poly(3);
    poly[2].present = 5;  // zeroed by the step
    std::vector<SimpleSurfProp> stat(3, SimpleSurfProp{});
    ASSERT_EQ(srfit3GenPolySurface1(r.mesh, 2, r.flags.data(), r.table.frames.data(), set,
                                    poly.data(), stat.data()),
              0);
    EXPECT_EQ(poly[1].present, 1);
    EXPECT_EQ(stat[1].npoint, 21);
    EXPECT_EQ(poly[2].present, 0);
    EXPECT_EQ(stat[2].npoint, 0);
    srfitFrePolygonSet(&set);
}

// A bore: the open tube of 24 sides, radius 2.5 and length 10 along x (corner k of each end at
// angle (k + 1/2) 15 degrees), whose facets run its whole length, so that its vertices lie at its
// two ends only; one region.
MeshData boreMesh(std::vector<double>* corners) {
    const int n = 24;
    corners->clear();
    for (double x : {-5.0, 5.0}) {
        for (int k = 0; k < n; k++) {
            const double t = 2.0 * M_PI * (k + 0.5) / n;
            corners->insert(corners->end(), {x, 2.5 * std::cos(t), 2.5 * std::sin(t)});
        }
    }
    std::vector<int> tri;
    for (int k = 0; k < n; k++) {
        const int a = k, b = (k + 1) % n, c = b + n, d = a + n;
        tri.insert(tri.end(), {a, b, c, a, c, d});
    }
    MeshData mesh;
    EXPECT_EQ(mesh3GenTopology(2 * n, corners->data(), 2 * n, tri.data(), &mesh), 0);
    return mesh;
}

TEST(PolySurface, AHeightFitTheVerticesLeaveOpenGivesNoPolynomial) {
    // Seen from the frame whose x axis is the bore's axis, every vertex has x^2 = 25: the
    // quadratic's x^2 term is not determined, yet its solve succeeds through rounding with
    // heights of 1e13 mm and more between the ends. The region is left without a polynomial, as
    // when the fit fails; the first form likewise.
    std::vector<double> corners;
    SimpleRun r(boreMesh(&corners), 1, [](int) { return 1; });
    RegionProp frame{};
    frame.axisX[0] = frame.axisY[1] = frame.axisZ[2] = 1.0;
    int type = 0;
    double coef[15], error = 0.0;
    ASSERT_EQ(pntsGenPolySrfSimple(48, corners.data(), &type, coef, &error), 0);
    ASSERT_EQ(type, 2);
    const double middle[2] = {0.0, 0.0};
    ASSERT_GT(std::fabs(pntsEvalPolySrf(middle, type, coef)), 1e6);

    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 1, r.map.data(), &set), 0);
    const RegionProp frames[2] = {RegionProp{}, frame};
    for (const int form : {1, 2}) {
        SCOPED_TRACE(form);
        std::vector<PolyProxy> poly(2);
        std::vector<Bsf> bsf(2);
        std::vector<SimpleSurfProp> stat(2, SimpleSurfProp{});
        ASSERT_EQ(form == 1 ? srfit3GenPolySurface1(r.mesh, 1, r.flags.data(), frames, set,
                                                    poly.data(), stat.data())
                            : srfit3GenPolySurface2(r.mesh, 1, r.flags.data(), frames, set,
                                                    poly.data(), bsf.data(), stat.data()),
                  0);
        EXPECT_EQ(poly[1].present, 0);
        EXPECT_EQ(poly[1].surf.type, 0);
        EXPECT_EQ(bsf[1].mu, 0);
        EXPECT_EQ(stat[1].npoint, 48);  // the extents are still measured
        EXPECT_NEAR(stat[1].box[0], -5.0, 1e-12);
        EXPECT_NEAR(stat[1].box[1], 5.0, 1e-12);
        for (Bsf& b : bsf) cagdFreBsf(&b);
    }
    srfitFrePolygonSet(&set);
}

}  // namespace
