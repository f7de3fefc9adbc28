// The simple-surface fitters: construction by point count, the harder fits and their statistics.
#include "surface/simplefit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bspline/queries.h"
#include "numerics/polysrf.h"
#include "surface/polysurf.h"
#include "tests/surface/simple_fixtures.h"

using namespace simplefix;

namespace {

// Extent of region r's vertices along the three axes of its frame: min and max per axis.
std::array<double, 6> frameExtent(const SimpleRun& r, int reg) {
    std::array<double, 6> b = {1e100, -1e100, 1e100, -1e100, 1e100, -1e100};
    for (int v : r.regionVertices(reg)) {
        const auto p = vertex(r.mesh, v);
        const auto l = toFrame(r.table.frames[static_cast<std::size_t>(reg)], p.data());
        for (int k = 0; k < 3; k++) {
            b[2 * k] = std::min(b[2 * k], l[k]);
            b[2 * k + 1] = std::max(b[2 * k + 1], l[k]);
        }
    }
    return b;
}

TEST(SimpleFit, ConstructionFollowsThePointCount) {
    struct Case {
        int nu, nv;       // GRID(nu, nv) as one region
        int degree;       // 1 the widened plane, 3 the polynomial copy or the least-squares fit
        double widen;     // parameter span / vertex extent along each frame axis
        bool lsq;         // least-squares statistics present
        double longSpan;  // parameter span along the long side
    };
    const Case cases[] = {
        {2, 1, 1, 2.0, false, 4.0},  // 4 polygons, 6 base points: the widened plane
        {3, 1, 3, 1.0, false, 3.0},  // 6 polygons, 8 points, no polynomial: copy over the box
        {6, 4, 3, 1.0, true, 6.0},   // 35 points: least squares
    };
    for (const Case& c : cases) {
        SimpleRun r(flatGrid(c.nu, c.nv).mesh, 1, [](int) { return 1; });
        ASSERT_EQ(r.run(2, 0), 0);
        ASSERT_EQ(r.table.flags[1], 1) << c.nu;
        const Bsf& s = r.table.simplesrf[1];
        EXPECT_EQ(s.mu, c.degree) << c.nu;
        const auto ext = frameExtent(r, 1);
        const double spanU = s.brku[static_cast<std::size_t>(s.nsgmu)] - s.brku[0];
        const double spanV = s.brkv[static_cast<std::size_t>(s.nsgmv)] - s.brkv[0];
        EXPECT_NEAR(spanU, c.widen * (ext[1] - ext[0]), 1e-9) << c.nu;
        EXPECT_NEAR(spanV, c.widen * (ext[3] - ext[2]), 1e-9) << c.nu;
        EXPECT_NEAR(std::max(spanU, spanV), c.longSpan, 1e-9) << c.nu;
        if (c.degree == 3 && !c.lsq) {
            EXPECT_NEAR(s.brku[0], ext[0], 1e-9);
            EXPECT_NEAR(s.brkv[0], ext[2], 1e-9);
            EXPECT_EQ(r.table.polysrf[1].present, 0);  // fewer than 8 polygons
        }
        EXPECT_EQ(r.stat[1].uform > 0.0, c.lsq) << c.nu;
        if (c.lsq) {
            EXPECT_LE(r.stat[1].maxerr, 1e-9) << c.nu;
        } else {
            EXPECT_EQ(r.stat[1].meanerr, 0.0) << c.nu;  // measured by projection, not stored
            EXPECT_EQ(r.stat[1].maxerr, 0.0) << c.nu;
        }
    }
}

TEST(SimpleFit, ThresholdsAtSevenEightTwentyThreeAndTwentyFourBasePoints) {
    SimpleRun r(flatGrid(6, 4).mesh, 1, [](int) { return 1; });
    ASSERT_EQ(r.run(2, 0), 0);
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 1, r.map.data(), &set), 0);
    struct Case {
        int points;
        int degree;
        bool lsq;
    };
    for (const Case c :
         {Case{7, 1, false}, Case{8, 3, false}, Case{23, 3, false}, Case{24, 3, true}}) {
        // The first `points` vertices column by column from the left are the base points.
        std::vector<uint8_t> base(static_cast<std::size_t>(r.mesh.vrtx.num), 0);
        std::vector<int> verts = r.regionVertices(1);
        std::sort(verts.begin(), verts.end(), [&](int a, int b) {
            const auto pa = vertex(r.mesh, a), pb = vertex(r.mesh, b);
            return pa[0] != pb[0] ? pa[0] < pb[0] : pa[1] < pb[1];
        });
        for (int k = 0; k < c.points; k++)
            base[static_cast<std::size_t>(verts[static_cast<std::size_t>(k)])] = 1;
        std::vector<uint8_t> sflags(2, 0);
        std::vector<Bsf> srf(2);
        std::vector<SimpleSurfProp> st(2, SimpleSurfProp{});
        ASSERT_EQ(srfit3GenSimpleSurface2(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                          r.table.polysrf.data(), set, r.ctrl.data(), base.data(),
                                          0.5, sflags.data(), srf.data(), st.data()),
                  0);
        ASSERT_EQ(sflags[1], 1) << c.points;
        EXPECT_EQ(srf[1].mu, c.degree) << c.points;
        EXPECT_EQ(st[1].uform > 0.0, c.lsq) << c.points;
        EXPECT_EQ(st[1].fix, 0) << c.points;  // every base point lies on the flat surface
    }
    srfitFrePolygonSet(&set);
}

TEST(SimpleFit, HardFitPassesByPointCount) {
    const int table[][2] = {{23, 0}, {63, 0}, {64, 1}, {255, 1}, {256, 2}, {5000, 2}};
    for (const auto& t : table) EXPECT_EQ(srfit3HardFitPasses(t[0]), t[1]) << t[0];
}

// The first "maxlen=" value of the log: the largest residual of the first fit.
double loggedFirstMax(const std::string& log) {
    const std::string key = "<maxlen=>";
    const std::size_t at = log.find(key);
    double v = 0.0;
    if (at != std::string::npos) std::sscanf(log.c_str() + at + key.size(), "%lf", &v);
    return v;
}

// A bumpy 16 x 16 grid (289 vertices) as one region.
NamedMesh bumpyGrid() {
    return gridMesh(16, 16, [](int i, int j) {
        return Point3{double(i), double(j), 0.8 * std::sin(0.7 * i) * std::cos(0.5 * j)};
    });
}

TEST(SimpleFit, MissedToleranceMarksTheRegionFixedAndRefits) {
    for (int variant : {1, 2, 3}) {
        SimpleRun r(bumpyGrid().mesh, 1, [](int) { return 1; });
        ASSERT_EQ(r.run(0, 0), 0);  // frames and polynomials
        PolygonSet set;
        srfitInitPolygonSet(&set);
        ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 1, r.map.data(), &set), 0);
        std::vector<uint8_t> all(static_cast<std::size_t>(r.mesh.vrtx.num), 1);
        for (double tol : {1e-9, 1e3}) {
            std::vector<uint8_t> sflags(2, 0);
            std::vector<Bsf> srf(2);
            std::vector<SimpleSurfProp> st(2, SimpleSurfProp{});
            TraceLog log({26233});
            int status = 0;
            if (variant == 1) {
                status = srfit3GenSimpleSurface1(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                                 r.table.polysrf.data(), set, r.ctrl.data(), tol,
                                                 sflags.data(), srf.data(), st.data());
            } else if (variant == 2) {
                status = srfit3GenSimpleSurface2(
                    r.mesh, 1, r.flags.data(), r.table.frames.data(), r.table.polysrf.data(), set,
                    r.ctrl.data(), all.data(), tol, sflags.data(), srf.data(), st.data());
            } else {
                status = srfit3GenSimpleSurface3(
                    r.mesh, 1, r.flags.data(), r.table.frames.data(), r.table.polysrf.data(), set,
                    r.ctrl.data(), all.data(), tol, sflags.data(), srf.data(), st.data());
            }
            const std::string text = log.text();
            ASSERT_EQ(status, 0);
            ASSERT_EQ(sflags[1], 1);
            const bool missed = tol < 1.0;
            EXPECT_EQ(st[1].fix, missed ? 1 : 0) << variant;
            EXPECT_EQ(text.find("<***fix_surface>") != std::string::npos, missed) << variant;
            // Variants 2 and 3 refit twice (289 points) unless the tolerance is met.
            const bool loops = missed && variant != 1;
            EXPECT_EQ(text.find("<numloop=>           2") != std::string::npos, loops) << variant;
            EXPECT_EQ(text.find("<sorted_maxbperr=>") != std::string::npos, variant == 3);
            if (variant != 1 && missed) {
                // A kept refit has one more segment each way per pass.
                EXPECT_GT(srf[1].nsgmu, 2) << variant;
                EXPECT_LT(st[1].maxerr, loggedFirstMax(text)) << variant;
            } else {
                EXPECT_EQ(srf[1].nsgmu, 2) << variant;
            }
            // The statistics are the residuals of the points at their frame parameters.
            double mean = 0.0, max = 0.0;
            residuals(srf[1], r.table.frames[1], r.mesh, r.regionVertices(1), &mean, &max);
            EXPECT_NEAR(st[1].meanerr, mean, 1e-9) << variant;
            EXPECT_NEAR(st[1].maxerr, max, 1e-9) << variant;
            EXPECT_GT(st[1].uform, 0.0);
            EXPECT_GT(st[1].vform, 0.0);
            for (Bsf& b : srf) cagdFreBsf(&b);
        }
        srfitFrePolygonSet(&set);
    }
}

// Two-thirds of a bore seen from across its axis: the arc of 13 sides (15 degrees each, from -10
// to 185 degrees) of a tube of radius 2.5 and length 10, whose facets run its whole length, so
// that its 28 vertices lie on its two end rims; the tube is turned by 0.02 about the frame's z
// axis. Both walls fall on the same (x, y) of the frame, a little apart in x.
MeshData boreArcMesh() {
    const int sides = 13;
    const double turn = 0.02;
    std::vector<double> v;
    for (double x : {-5.0, 5.0}) {
        for (int k = 0; k <= sides; k++) {
            const double t = (-10.0 + 15.0 * k) * M_PI / 180.0;
            const double y = 2.5 * std::cos(t), z = 2.5 * std::sin(t);
            v.insert(v.end(), {x * std::cos(turn) - y * std::sin(turn),
                               x * std::sin(turn) + y * std::cos(turn), z});
        }
    }
    std::vector<int> tri;
    for (int k = 0; k < sides; k++) {
        const int a = k, b = k + 1, c = b + sides + 1, d = a + sides + 1;
        tri.insert(tri.end(), {a, b, c, a, c, d});
    }
    MeshData mesh;
    EXPECT_EQ(mesh3GenTopology(2 * (sides + 1), v.data(), 2 * sides, tri.data(), &mesh), 0);
    return mesh;
}

TEST(SimpleFit, ALeastSquaresNetRunningAwayGivesWayToThePolynomialCopy) {
    // The first least-squares fit bends between the two walls and puts control points 27 mm
    // beyond the vertices' box, 2.7 times the 10 mm part. Every variant refuses it and gives the
    // region the cubic copy of its polynomial over the vertices' box instead: no least-squares
    // statistics, a net within the part's size of the vertices.
    SimpleRun r(boreArcMesh(), 1, [](int) { return 1; });
    RegionProp& frame = r.table.frames[1];
    frame = RegionProp{};
    frame.axisX[0] = frame.axisY[1] = frame.axisZ[2] = 1.0;
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 1, r.map.data(), &set), 0);
    std::vector<Bsf> polybsf(2);
    ASSERT_EQ(srfit3GenPolySurface2(r.mesh, 1, r.flags.data(), r.table.frames.data(), set,
                                    r.table.polysrf.data(), polybsf.data(), r.stat.data()),
              0);
    ASSERT_EQ(r.table.polysrf[1].present, 1);
    const std::vector<int> verts = r.regionVertices(1);
    ASSERT_EQ(verts.size(), 28u);
    std::vector<double> pts;
    for (int v : verts) {
        const auto p = vertex(r.mesh, v);
        pts.insert(pts.end(), p.begin(), p.end());
    }
    double part = 0.0;  // the largest side of the mesh's box
    for (int k = 0; k < 3; k++) {
        double lo = 1e300, hi = -1e300;
        for (std::size_t i = 0; i < 28; i++) {
            lo = std::min(lo, pts[3 * i + static_cast<std::size_t>(k)]);
            hi = std::max(hi, pts[3 * i + static_cast<std::size_t>(k)]);
        }
        part = std::max(part, hi - lo);
    }
    EXPECT_NEAR(part, 10.0, 0.2);
    std::vector<uint8_t> all(static_cast<std::size_t>(r.mesh.vrtx.num), 1);
    for (int variant : {1, 2, 3}) {
        SCOPED_TRACE(variant);
        std::vector<uint8_t> sflags(2, 0);
        std::vector<Bsf> srf(2);
        std::vector<SimpleSurfProp> st(2, SimpleSurfProp{});
        const int status =
            variant == 1 ? srfit3GenSimpleSurface1(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                                   r.table.polysrf.data(), set, r.ctrl.data(), 0.1,
                                                   sflags.data(), srf.data(), st.data())
            : variant == 2
                ? srfit3GenSimpleSurface2(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                          r.table.polysrf.data(), set, r.ctrl.data(), all.data(),
                                          0.1, sflags.data(), srf.data(), st.data())
                : srfit3GenSimpleSurface3(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                          r.table.polysrf.data(), set, r.ctrl.data(), all.data(),
                                          0.1, sflags.data(), srf.data(), st.data());
        ASSERT_EQ(status, 0);
        ASSERT_EQ(sflags[1], 1);
        EXPECT_EQ(srf[1].mu, 3);
        EXPECT_EQ(st[1].uform, 0.0);  // not a least-squares surface
        EXPECT_EQ(st[1].meanerr, 0.0);
        EXPECT_LT(netReachBeyond(srf[1], 28, pts.data()), part);
        // The copy follows the polynomial: at the box corners and centre its local height is
        // the polynomial's.
        const double* box = r.stat[1].box;
        for (double fu : {0.0, 0.5, 1.0}) {
            for (double fv : {0.0, 0.5, 1.0}) {
                const double uv[2] = {box[0] + fu * (box[1] - box[0]),
                                      box[2] + fv * (box[3] - box[2])};
                double p[3];
                ASSERT_EQ(cagdEvalBsf(srf[1], uv, p), 0);
                EXPECT_NEAR(
                    p[2],
                    pntsEvalPolySrf(uv, r.table.polysrf[1].surf.type, r.table.polysrf[1].surf.coef),
                    1e-6)
                    << fu << " " << fv;
            }
        }
        for (Bsf& b : srf) cagdFreBsf(&b);
    }
    for (Bsf& b : polybsf) cagdFreBsf(&b);
    srfitFrePolygonSet(&set);
}

}  // namespace
