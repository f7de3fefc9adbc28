// Flex proxies of polygon sets (plane, fair and least-squares B-spline surfaces in the frame of a
// quadric proxy), their per-triangle errors and the per-region flex generators.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "runtime/trace.h"
#include "segment/proxy.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kTraceFlex = 26732;

std::vector<int> allLoops(const MeshData& mesh) {
    std::vector<int> l;
    for (int i = 1; i < mesh.loop.num; i++) l.push_back(i);
    return l;
}

LocalAxis identityAxis() {
    return LocalAxis{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

// The quadric z = 0 (type 2, all coefficients 0).
PolySrf flatQuadric() {
    PolySrf s{};
    s.type = 2;
    return s;
}

using FlexFit = int (*)(const MeshData&, int, const int*, const double*, const LocalAxis&,
                        const PolySrf&, int*, FlexProxy*);

// Lifts every vertex of a flat grid onto z = 0.1 (x² + y²).
void liftOntoParaboloid(MeshData* mesh) {
    for (MeshVrtx& v : mesh->vrtx.list) v.z = 0.1 * (v.x * v.x + v.y * v.y);
}

}  // namespace

// Two triangles of the unit square (4 vertices) get the plane over the extents widened by half
// their span, then by 0.2 of the new span: [-0.9, 1.9] both ways; the trace names the count.
TEST(FlexProxy, FewVerticesGiveWidenedPlane) {
    NamedMesh g = flatGrid(1, 1);
    ASSERT_EQ(g.status, 0);
    const std::vector<int> list = allLoops(g.mesh);
    const double centre[3] = {0, 0, 0};
    TempDir dir;
    openTraceLog(dir.file("flex.log"), {kTraceFlex});
    int made = 7;
    FlexProxy s;
    const int status = srfitCalcSecondFlexSurf(g.mesh, 2, list.data(), centre, identityAxis(),
                                               flatQuadric(), &made, &s);
    traceReset();
    ASSERT_EQ(status, 0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(s.mu, 1);
    EXPECT_EQ(s.mv, 1);
    ASSERT_EQ(s.nsgmu, 1);
    ASSERT_EQ(s.nsgmv, 1);
    EXPECT_NEAR(s.brku[0], -0.9, 1e-12);
    EXPECT_NEAR(s.brku[1], 1.9, 1e-12);
    EXPECT_NEAR(s.brkv[0], -0.9, 1e-12);
    EXPECT_NEAR(s.brkv[1], 1.9, 1e-12);
    const double uv[2] = {0.3, 1.7};
    double p[3];
    ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
    EXPECT_NEAR(p[0], 0.3, 1e-12);
    EXPECT_NEAR(p[1], 1.7, 1e-12);
    EXPECT_NEAR(p[2], 0.0, 1e-12);
    EXPECT_EQ(tracedInt(readFile(dir.file("flex.log")), "srfitCalcSecondFlexSurf",
                        "**few_polygon_pntnum="),
              4);
}

// Vertex counts 8..23 give the fair surface of the quadric, 24 and more the least-squares
// surface; both of the given degree with one span each way, and both follow the paraboloid the
// vertices were sampled from.
TEST(FlexProxy, DegreeAndSpansBySetSize) {
    struct Case {
        int nx, ny;  // grid squares: (nx + 1)(ny + 1) vertices
        FlexFit fit;
        int degree;
    };
    const Case cases[] = {
        {1, 3, srfitCalcSecondFlexSurf, 2},  // 8 vertices
        {2, 2, srfitCalcThirdFlexSurf, 3},   // 9
        {4, 3, srfitCalcSecondFlexSurf, 2},  // 20
        {3, 5, srfitCalcThirdFlexSurf, 3},   // 24
        {4, 4, srfitCalcSecondFlexSurf, 2},  // 25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " degree " << c.degree);
        NamedMesh g = flatGrid(c.nx, c.ny, -1.0, -1.5);
        ASSERT_EQ(g.status, 0);
        liftOntoParaboloid(&g.mesh);
        const std::vector<int> list = allLoops(g.mesh);
        const double centre[3] = {0, 0, 0};
        PolySrf quad = flatQuadric();
        quad.coef[0] = 0.1;  // a x²
        quad.coef[2] = 0.1;  // c y²
        int made = 0;
        FlexProxy s;
        ASSERT_EQ(c.fit(g.mesh, static_cast<int>(list.size()), list.data(), centre, identityAxis(),
                        quad, &made, &s),
                  0);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(s.mu, c.degree);
        EXPECT_EQ(s.mv, c.degree);
        EXPECT_EQ(s.nsgmu, 1);
        EXPECT_EQ(s.nsgmv, 1);
        // The domain is the extent grown by 0.2 of its length at both ends.
        const double lx = c.nx, ly = c.ny;
        EXPECT_NEAR(s.brku[0], -1.0 - 0.2 * lx, 1e-9);
        EXPECT_NEAR(s.brku[1], -1.0 + 1.2 * lx, 1e-9);
        EXPECT_NEAR(s.brkv[0], -1.5 - 0.2 * ly, 1e-9);
        EXPECT_NEAR(s.brkv[1], -1.5 + 1.2 * ly, 1e-9);
        const double at[2][2] = {{-0.5, -1.0}, {0.2, -0.4}};
        for (const double* uv : at) {
            double p[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
            EXPECT_NEAR(p[2], 0.1 * (p[0] * p[0] + p[1] * p[1]), 1e-3);
        }
    }
}

// From 24 vertices on a plane the least-squares flex proxy lies in the plane: every coplanar
// triangle measures distance 0 and angle 0 against it, whatever the frame's origin.
TEST(FlexProxy, CoplanarTrianglesMeasureZeroError) {
    NamedMesh g = flatGrid(5, 4, 2.0, 3.0);  // 30 vertices in z = 0
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<int> list = allLoops(g.mesh);
    const int n = static_cast<int>(list.size());
    const double centre[3] = {4.5, 5.0, 0.0};
    for (FlexFit fit : {srfitCalcSecondFlexSurf, srfitCalcThirdFlexSurf}) {
        int made = 0;
        FlexProxy s;
        ASSERT_EQ(fit(g.mesh, n, list.data(), centre, identityAxis(), flatQuadric(), &made, &s), 0);
        ASSERT_EQ(made, 1);
        std::vector<double> dist(list.size(), -1.0), angle(list.size(), -1.0);
        ASSERT_EQ(
            srfitCalcErrorFlexSurf(g.mesh, prop, n, list.data(), s, dist.data(), angle.data()), 0);
        for (int j = 0; j < n; j++) {
            EXPECT_GE(dist[j], 0.0);
            EXPECT_LE(dist[j], 1e-9);
            EXPECT_GE(angle[j], 0.0);
            EXPECT_LE(angle[j], 1e-6);
        }
    }
}

// Errors against a known tilted plane: triangles of z = 0 measured against the plane z = 0.5
// (distance 0.5, angle 0) and against a plane tilted by 30 degrees (angle 30).
TEST(FlexProxy, ErrorsAgainstKnownPlanes) {
    NamedMesh g = flatGrid(1, 1);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<int> list = allLoops(g.mesh);
    NamedMesh h = flatGrid(1, 1);
    int made = 0;
    FlexProxy s;
    const double up[3] = {0, 0, 0.5};
    ASSERT_EQ(srfitCalcSecondFlexSurf(h.mesh, 2, list.data(), up, identityAxis(), flatQuadric(),
                                      &made, &s),
              0);
    std::vector<double> dist(2, -1.0), angle(2, -1.0);
    ASSERT_EQ(srfitCalcErrorFlexSurf(g.mesh, prop, 2, list.data(), s, dist.data(), angle.data()),
              0);
    for (int j = 0; j < 2; j++) {
        EXPECT_NEAR(dist[j], 0.5, 1e-9);
        EXPECT_NEAR(angle[j], 0.0, 1e-6);
    }
    const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
    const LocalAxis tilted{{c30, 0, s30}, {0, 1, 0}, {-s30, 0, c30}};
    const double origin[3] = {0, 0, 0};
    ASSERT_EQ(
        srfitCalcSecondFlexSurf(h.mesh, 2, list.data(), origin, tilted, flatQuadric(), &made, &s),
        0);
    ASSERT_EQ(srfitCalcErrorFlexSurf(g.mesh, prop, 2, list.data(), s, dist.data(), angle.data()),
              0);
    for (int j = 0; j < 2; j++) EXPECT_NEAR(angle[j], 30.0, 1e-6);
}

// The capped measure against the full one: triangles of a paraboloid, whose angles to the plane
// z = 0 grow away from the apex, measured against the flat proxy with caps below, at and above
// the full mean angle. It stops when the full mean is clearly above the cap, never when it is not
// above it (a cap a rounding step below the mean may go either way); the values it wrote are the
// full ones, and their mean is above the cap exactly when the full mean is.
TEST(FlexProxy, CappedMeasureStopsOnlyWhenTheMeanIsAboveTheCap) {
    NamedMesh g = flatGrid(6, 5, -3.0, -2.5);
    ASSERT_EQ(g.status, 0);
    liftOntoParaboloid(&g.mesh);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<int> list = allLoops(g.mesh);
    const int n = static_cast<int>(list.size());
    NamedMesh h = flatGrid(6, 5, -3.0, -2.5);
    const double centre[3] = {0, 0, 0};
    int made = 0;
    FlexProxy s;
    ASSERT_EQ(srfitCalcSecondFlexSurf(h.mesh, n, list.data(), centre, identityAxis(), flatQuadric(),
                                      &made, &s),
              0);
    ASSERT_EQ(made, 1);
    std::vector<double> dist(list.size(), 0.0), angle(list.size(), 0.0);
    ASSERT_EQ(srfitCalcErrorFlexSurf(g.mesh, prop, n, list.data(), s, dist.data(), angle.data()),
              0);
    double sum = 0.0;
    for (double a : angle) sum += a;
    const double mean = sum / n;
    ASSERT_GT(mean, 1.0);  // the triangles do tilt
    for (double cap : {0.0, 0.5 * mean, mean, std::nextafter(mean, 0.0), 2.0 * mean, HUGE_VAL}) {
        SCOPED_TRACE(cap);
        std::vector<double> d(list.size(), 0.0), a(list.size(), 0.0);
        int cut = -1;
        ASSERT_EQ(srfitCalcErrorFlexSurfCapped(g.mesh, prop, n, list.data(), s, cap, d.data(),
                                               a.data(), &cut),
                  0);
        if (cap < 0.5 * mean || !(mean > cap)) {
            EXPECT_EQ(cut, mean > cap ? 1 : 0);
        }
        double written = 0.0;
        for (int j = 0; j < n; j++) {
            written += a[j];
            if (a[j] != 0.0 || d[j] != 0.0) {
                EXPECT_EQ(a[j], angle[j]);
                EXPECT_EQ(d[j], dist[j]);
            }
        }
        EXPECT_EQ(written / n > cap, mean > cap);
        if (cut == 0) {
            EXPECT_EQ(a, angle);
            EXPECT_EQ(d, dist);
        } else {
            EXPECT_GT(written / n, cap);
            if (cap < 0.5 * mean) {
                EXPECT_LT(written, sum);  // some triangles were left out
            }
        }
    }
}

// The decisions of the capped measure, which measures the list from its end, are those of the
// full measure in list order: over a table of triangle lists and surfaces, with caps well below,
// a rounding step below, at, a rounding step above and well above the full mean angle (the mean
// of srfitCalcErrorFlexSurf's angles summed in list order, as a group check sums them), the mean
// of the values written, summed in list order with the others 0, is above the cap exactly when
// the full mean is. A measure that stops leaves values only at the end of the list, each the full
// one bit for bit, and stops early when the cap is well below; one that does not stop writes
// every value of the full measure bit for bit. A rational surface is measured in full whatever
// the cap.
TEST(FlexProxy, CappedMeasureFromTheEndKeepsEveryDecision) {
    struct Case {
        const char* name;
        int nx, ny;       // grid squares
        double x0, y0;    // grid origin
        bool reversed;    // list in falling loop order
        bool duplicated;  // every loop twice (a repeated list)
        bool tilted;      // the proxy is the plane tilted by 30 degrees, else z = 0
        bool rational;    // the proxy carries unit weights
    };
    const Case cases[] = {
        {"apex at a corner, steepest last", 6, 5, 0.0, 0.0, false, false, false, false},
        {"apex at a corner, steepest first", 6, 5, 0.0, 0.0, true, false, false, false},
        {"apex inside", 6, 5, -3.0, -2.5, false, false, false, false},
        {"apex inside, each loop twice", 5, 4, -2.0, -2.5, false, true, false, false},
        {"tilted plane", 7, 6, -3.5, -3.0, false, false, true, false},
        {"rational proxy", 6, 5, 0.0, 0.0, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamedMesh g = flatGrid(c.nx, c.ny, c.x0, c.y0);
        ASSERT_EQ(g.status, 0);
        liftOntoParaboloid(&g.mesh);
        const PolygonProp prop = polygonPropsOf(g.mesh);
        std::vector<int> list = allLoops(g.mesh);
        NamedMesh h = flatGrid(c.nx, c.ny, c.x0, c.y0);
        const double centre[3] = {0, 0, 0};
        const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
        const LocalAxis tilted{{c30, 0, s30}, {0, 1, 0}, {-s30, 0, c30}};
        int made = 0;
        FlexProxy s;
        ASSERT_EQ(
            srfitCalcSecondFlexSurf(h.mesh, static_cast<int>(list.size()), list.data(), centre,
                                    c.tilted ? tilted : identityAxis(), flatQuadric(), &made, &s),
            0);
        ASSERT_EQ(made, 1);
        if (c.rational) {
            s.nwgtu = s.ncpu;
            s.nwgtv = s.ncpv;
            s.wgt.assign(static_cast<std::size_t>(s.ncpu) * static_cast<std::size_t>(s.ncpv), 1.0);
        }
        if (c.reversed) list.assign(list.rbegin(), list.rend());
        if (c.duplicated) {
            const std::vector<int> once = list;
            list.insert(list.end(), once.begin(), once.end());
        }
        const int n = static_cast<int>(list.size());
        const std::size_t count = list.size();
        std::vector<double> dist(count, 0.0), angle(count, 0.0);
        ASSERT_EQ(
            srfitCalcErrorFlexSurf(g.mesh, prop, n, list.data(), s, dist.data(), angle.data()), 0);
        double sum = 0.0;
        for (double a : angle) sum += a;
        const double mean = sum / n;
        ASSERT_GT(mean, 1.0);  // the triangles do tilt
        const double caps[] = {0.0,
                               0.25 * mean,
                               mean * (1.0 - 1e-6),
                               std::nextafter(mean, 0.0),
                               mean,
                               std::nextafter(mean, HUGE_VAL),
                               mean * (1.0 + 1e-6),
                               2.0 * mean};
        for (double cap : caps) {
            SCOPED_TRACE(testing::Message() << "cap " << cap << " mean " << mean);
            const double unset = -1.0;
            std::vector<double> d(count, unset), a(count, unset);
            int cut = -1;
            ASSERT_EQ(srfitCalcErrorFlexSurfCapped(g.mesh, prop, n, list.data(), s, cap, d.data(),
                                                   a.data(), &cut),
                      0);
            ASSERT_TRUE(cut == 0 || cut == 1);
            // The written values, and the mean a group check forms of them (the others 0).
            double written = 0.0;
            std::size_t first = count;
            for (std::size_t j = 0; j < count; j++) {
                const bool wrote = a[j] != unset;
                EXPECT_EQ(wrote, d[j] != unset) << j;
                if (!wrote) continue;
                if (first == count) first = j;
                EXPECT_EQ(std::memcmp(&a[j], &angle[j], sizeof(double)), 0) << j;
                EXPECT_EQ(std::memcmp(&d[j], &dist[j], sizeof(double)), 0) << j;
                written += a[j];
            }
            // The decision of the group check.
            EXPECT_EQ(written / n > cap, mean > cap);
            if (c.rational || !(mean > cap)) {
                EXPECT_EQ(cut, 0);
            }
            if (!c.rational && cap <= mean * (1.0 - 1e-6)) {
                EXPECT_EQ(cut, 1);
            }
            if (cut == 0) {
                EXPECT_EQ(first, 0u);
                EXPECT_EQ(std::memcmp(a.data(), angle.data(), count * sizeof(double)), 0);
                EXPECT_EQ(std::memcmp(d.data(), dist.data(), count * sizeof(double)), 0);
            } else {
                // Written from the end: everything after the first written value is written.
                for (std::size_t j = first; j < count; j++) EXPECT_NE(a[j], unset) << j;
                if (cap <= 0.25 * mean) {
                    EXPECT_GT(first, 0u);
                }
            }
        }
    }
}

// A set with no vertex, or whose extent along a frame axis is zero, is refused: nothing made.
TEST(FlexProxy, DegenerateExtentIsRefused) {
    NamedMesh g = flatGrid(2, 2);
    ASSERT_EQ(g.status, 0);
    const std::vector<int> list = allLoops(g.mesh);
    const double centre[3] = {0, 0, 0};
    const LocalAxis edgeOn{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};  // local x is the plane's normal
    const LocalAxis edgeOnV{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    struct Case {
        int n;
        LocalAxis axis;
        FlexFit fit;
        int status;
    };
    const Case cases[] = {
        {0, identityAxis(), srfitCalcSecondFlexSurf, 1},
        {static_cast<int>(list.size()), edgeOn, srfitCalcSecondFlexSurf, 2},
        {static_cast<int>(list.size()), edgeOnV, srfitCalcThirdFlexSurf, 4},
        {2, edgeOn, srfitCalcThirdFlexSurf, 2},
    };
    for (const Case& c : cases) {
        int made = 5;
        FlexProxy s;
        EXPECT_EQ(c.fit(g.mesh, c.n, list.data(), centre, c.axis, flatQuadric(), &made, &s),
                  c.status);
        EXPECT_EQ(made, 0);
        EXPECT_EQ(s.mu, 0);
        EXPECT_TRUE(s.cp.empty());
    }
}

// The generators give each flagged region its quadric and flex proxy and writes the errors of
// its triangles; unflagged regions and entry 0 stay empty, surfaces held before are released.
TEST(FlexProxy, GeneratorsFitFlaggedRegions) {
    NamedMesh g = flatGrid(6, 4);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const int npoly = g.mesh.loop.num;
    // Region 1: squares with x < 3 (15 + 5 vertices... 4 x 3 squares); region 2: x >= 3;
    // region 3 (not flagged): none of them is in it but the flag is clear anyway.
    std::vector<int> regionOf(static_cast<size_t>(npoly), 0);
    for (int l = 1; l < npoly; l++) {
        const int square = (l - 1) / 2;
        regionOf[static_cast<size_t>(l)] = square % 6 < 3 ? 1 : 2;
    }
    regionOf[1] = 3;
    const std::vector<unsigned char> flags = {0, 1, 1, 0};
    using Gen = int (*)(const MeshData&, const PolygonProp&, int, const unsigned char*, const int*,
                        PolyProxy*, FlexProxy*, double*, double*);
    const struct {
        Gen gen;
        int degree;
    } gens[] = {{srfitGenSecondFlexSurf, 2}, {srfitGenThirdFlexSurf, 3}};
    for (const auto& c : gens) {
        SCOPED_TRACE(c.degree);
        std::vector<PolyProxy> proxies(4);
        std::vector<FlexProxy> surfaces(4);
        int made = 0;
        const double centre[3] = {0, 0, 0};
        std::vector<int> one = {2, 3};
        ASSERT_EQ(srfitCalcSecondFlexSurf(g.mesh, 2, one.data(), centre, identityAxis(),
                                          flatQuadric(), &made, &surfaces[3]),
                  0);
        std::vector<double> dist(static_cast<size_t>(npoly), 9.0), angle(dist);
        ASSERT_EQ(c.gen(g.mesh, prop, 3, flags.data(), regionOf.data(), proxies.data(),
                        surfaces.data(), dist.data(), angle.data()),
                  0);
        for (int i : {0, 3}) {
            EXPECT_EQ(surfaces[static_cast<size_t>(i)].mu, 0);
            EXPECT_TRUE(surfaces[static_cast<size_t>(i)].cp.empty());
            EXPECT_EQ(proxies[static_cast<size_t>(i)].surf.type, 0);
        }
        for (int i : {1, 2}) {
            EXPECT_EQ(proxies[static_cast<size_t>(i)].surf.type, 2);
            EXPECT_EQ(surfaces[static_cast<size_t>(i)].mu, c.degree);
            EXPECT_EQ(surfaces[static_cast<size_t>(i)].mv, c.degree);
        }
        EXPECT_EQ(dist[1], 0.0);  // region 3 is not flagged: zeroed
        EXPECT_EQ(angle[1], 0.0);
        for (int l = 1; l < npoly; l++) {
            EXPECT_LE(dist[static_cast<size_t>(l)], 1e-9);
            EXPECT_LE(angle[static_cast<size_t>(l)], 1e-6);
        }
    }
}

// A region number outside 0..nregion fails the grouping: its status is returned.
TEST(FlexProxy, GeneratorReportsBadRegionNumber) {
    NamedMesh g = flatGrid(2, 1);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const int npoly = g.mesh.loop.num;
    std::vector<int> regionOf(static_cast<size_t>(npoly), 1);
    regionOf[2] = 5;
    const std::vector<unsigned char> flags = {0, 1};
    std::vector<PolyProxy> proxies(2);
    std::vector<FlexProxy> surfaces(2);
    std::vector<double> dist(static_cast<size_t>(npoly), 9.0), angle(dist);
    EXPECT_NE(srfitGenSecondFlexSurf(g.mesh, prop, 1, flags.data(), regionOf.data(), proxies.data(),
                                     surfaces.data(), dist.data(), angle.data()),
              0);
    EXPECT_TRUE(surfaces[1].cp.empty());
    EXPECT_EQ(dist[1], 0.0);
}

// Up to 23 vertices the flex proxy follows the quadric it is given; from 24 it follows the
// vertices: with a flat quadric and vertices on a paraboloid, 20 vertices give the plane z = 0
// and 25 vertices a surface through the paraboloid's points.
TEST(FlexProxy, LeastSquaresRouteFollowsTheVertices) {
    struct Case {
        int nx, ny;
        bool followsPoints;
    };
    const Case cases[] = {{4, 3, false}, {4, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny);
        NamedMesh g = flatGrid(c.nx, c.ny, -2.0, -2.0);
        ASSERT_EQ(g.status, 0);
        liftOntoParaboloid(&g.mesh);
        const std::vector<int> list = allLoops(g.mesh);
        const double centre[3] = {0, 0, 0};
        int made = 0;
        FlexProxy s;
        ASSERT_EQ(srfitCalcSecondFlexSurf(g.mesh, static_cast<int>(list.size()), list.data(),
                                          centre, identityAxis(), flatQuadric(), &made, &s),
                  0);
        ASSERT_EQ(made, 1);
        const double uv[2] = {1.0, 1.0};  // a vertex: z = 0.2 on the paraboloid
        double p[3];
        ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
        EXPECT_NEAR(p[2], c.followsPoints ? 0.2 : 0.0, 0.02);
    }
}

// Kept corner means give the measures of the plain walks bit for bit, also on their second and
// later use, for lists with repeated triangles, the exterior loop (not a triangle, or a walk that
// does not close within 16 edges) and a loop number outside the table; statuses and the values
// written before a failing walk match too, capped or not.
TEST(FlexProxy, KeptCornerMeansMeasureAsTheWalks) {
    struct Case {
        const char* name;
        int nx, ny;
        bool exterior;  // the exterior loop joins the list halfway
        bool outside;   // a loop number past the table ends the list
    };
    const Case cases[] = {
        {"triangles twice", 6, 5, false, false},
        {"short exterior", 1, 1, true, false},
        {"long exterior", 6, 5, true, false},
        {"outside the table", 3, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamedMesh g = flatGrid(c.nx, c.ny, -3.0, -2.5);
        ASSERT_EQ(g.status, 0);
        liftOntoParaboloid(&g.mesh);
        const PolygonProp prop = polygonPropsOf(g.mesh);
        std::vector<int> list = allLoops(g.mesh);
        const std::vector<int> once = list;
        list.insert(list.end(), once.rbegin(), once.rend());
        if (c.exterior) list.insert(list.begin() + static_cast<long>(list.size() / 2), 0);
        if (c.outside) list.push_back(g.mesh.loop.num + 3);
        const int n = static_cast<int>(list.size());
        NamedMesh h = flatGrid(c.nx, c.ny, -3.0, -2.5);
        const double centre[3] = {0, 0, 0};
        int made = 0;
        FlexProxy s;
        ASSERT_EQ(srfitCalcSecondFlexSurf(h.mesh, static_cast<int>(once.size()), once.data(),
                                          centre, identityAxis(), flatQuadric(), &made, &s),
                  0);
        ASSERT_EQ(made, 1);
        std::vector<double> dist(list.size(), -1.0), angle(list.size(), -1.0);
        const int plain =
            srfitCalcErrorFlexSurf(g.mesh, prop, n, list.data(), s, dist.data(), angle.data());
        if (c.outside) {
            EXPECT_EQ(plain, 1);
        } else if (!c.exterior) {
            EXPECT_EQ(plain, 0);
        }
        TriangleMeans means;
        for (int pass = 0; pass < 3; pass++) {
            SCOPED_TRACE(pass);
            std::vector<double> d(list.size(), -1.0), a(list.size(), -1.0);
            int status;
            if (pass == 1) {
                int cut = 0;
                status = srfitCalcErrorFlexSurfCapped(g.mesh, prop, n, list.data(), s, HUGE_VAL,
                                                      d.data(), a.data(), &cut, &means);
            } else {
                status = srfitCalcErrorFlexSurf(g.mesh, prop, n, list.data(), s, d.data(), a.data(),
                                                &means);
            }
            EXPECT_EQ(status, plain);
            for (std::size_t j = 0; j < list.size(); j++) {
                EXPECT_EQ(std::memcmp(&d[j], &dist[j], sizeof(double)), 0) << j;
                EXPECT_EQ(std::memcmp(&a[j], &angle[j], sizeof(double)), 0) << j;
            }
        }
    }
}
