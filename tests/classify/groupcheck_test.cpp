// Base-surface checks of fragment groups: the base surface of a polygon list, the four checks
// (Base/Add, two/three means) and the three-value error measure, on planar grids, a cylinder
// patch and a fan with a many-sided polygon.
#include "classify/groupcheck.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "runtime/trace.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kTraceCheck = 26872;
constexpr double kDeg = 180.0 / std::numbers::pi;

using P3 = std::array<double, 3>;

void addFacet(std::vector<double>* f, const P3& a, const P3& b, const P3& c) {
    f->insert(f->end(), a.begin(), a.end());
    f->insert(f->end(), b.begin(), b.end());
    f->insert(f->end(), c.begin(), c.end());
}

// A mesh made of pieces, each piece a list of facets that all belong to one fragment; facet i of
// the whole soup becomes loop i + 1.
struct Scene {
    std::vector<double> facets;
    std::vector<int> fragOfFacet;
    int nfrag = 0;

    NamedMesh g;
    PolygonProp prop{};
    GeomProp geom;
    PolygonSet set;
    std::vector<int> fragOf;

    // Adds an nx x ny grid of unit squares (two triangles each, counter-clockwise from +z) with
    // corner (x0, y0) in the plane z, as fragment frag.
    void grid(int frag, double x0, double y0, double z, int nx, int ny) {
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) {
                const double x = x0 + i, y = y0 + j;
                addFacet(&facets, {x, y, z}, {x + 1, y, z}, {x + 1, y + 1, z});
                addFacet(&facets, {x, y, z}, {x + 1, y + 1, z}, {x, y + 1, z});
                fragOfFacet.insert(fragOfFacet.end(), {frag, frag});
            }
        }
        nfrag = std::max(nfrag, frag);
    }

    // Builds the mesh, the polygon properties, zero curvature properties and the fragment set.
    void build() {
        g = buildNamed(facets);
        ASSERT_EQ(g.status, 0);
        ASSERT_EQ(g.mesh.loop.num, static_cast<int>(fragOfFacet.size()) + 1);
        const size_t n = static_cast<size_t>(g.mesh.loop.num);
        prop.area.resize(n);
        prop.center.resize(n);
        prop.normal.resize(n);
        ASSERT_EQ(
            poly2CalcLoopNormArea(g.mesh, prop.area.data(), prop.center.data(), prop.normal.data()),
            0);
        ASSERT_EQ(poly2AlcGeomProp(g.mesh.loop.num, &geom), 0);
        fragOf.assign(n, 0);
        for (size_t i = 0; i < fragOfFacet.size(); i++) fragOf[i + 1] = fragOfFacet[i];
        ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, nfrag, fragOf.data(), &set), 0);
    }

    // Sets the stored normal of every polygon of fragment f.
    void setNormals(int f, const P3& n) {
        for (int l = 1; l < g.mesh.loop.num; l++)
            if (fragOf[static_cast<size_t>(l)] == f)
                prop.normal[static_cast<size_t>(l)] = {float(n[0]), float(n[1]), float(n[2])};
    }
};

// One entry point for the four checks: add selects the Add form (candidate cand), three the
// three-means form. Returns the status; means[2] is left alone by the two-means forms.
int runCheck(const Scene& s, bool add, bool three, const std::vector<int>& frags, int cand,
             int minpoly, int* made, PolyProxy* proxy, Bsf* surface, double means[3]) {
    const int k = static_cast<int>(frags.size());
    if (add && three)
        return srfit2ChkAddSurf3Val(s.g.mesh, s.prop, s.geom, s.set, k, frags.data(), cand, minpoly,
                                    made, proxy, surface, means);
    if (add)
        return srfit2ChkAddSurf2Val(s.g.mesh, s.prop, s.set, k, frags.data(), cand, minpoly, made,
                                    proxy, surface, means);
    if (three)
        return srfit2ChkBaseSurf3Val(s.g.mesh, s.prop, s.geom, s.set, k, frags.data(), minpoly,
                                     made, proxy, surface, means);
    return srfit2ChkBaseSurf2Val(s.g.mesh, s.prop, s.set, k, frags.data(), minpoly, made, proxy,
                                 surface, means);
}

const char* checkName(bool add, bool three) {
    if (add) return three ? "srfit2ChkAddSurf3Val" : "srfit2ChkAddSurf2Val";
    return three ? "srfit2ChkBaseSurf3Val" : "srfit2ChkBaseSurf2Val";
}

struct Form {
    bool add, three;
};
constexpr Form kAllForms[] = {{false, false}, {true, false}, {false, true}, {true, true}};

}  // namespace

// The base surface of a flat 6 x 2 grid: the proxy frame is centred on the vertices with its
// normal along z, the surface lies in the plane, and its domain is the local extent [-3, 3] x
// [-1, 1] grown by 0.2 of its length ([-4.2, 4.2] x [-1.4, 1.4]) and then by 1.5 times that
// length at each end.
TEST(BaseSurface, FlatGridGivesWidenedPlane) {
    Scene s;
    s.grid(1, 0, 0, 0, 6, 2);
    s.build();
    std::vector<int> loops;
    for (int l = 1; l < s.g.mesh.loop.num; l++) loops.push_back(l);
    int made = 7;
    PolyProxy proxy{};
    proxy.present = 5;
    Bsf surface;
    ASSERT_EQ(srfit2DefBaseSurf1(s.g.mesh, static_cast<int>(loops.size()), loops.data(), &made,
                                 &proxy, &surface),
              0);
    EXPECT_EQ(made, 1);
    EXPECT_NEAR(proxy.centre[0], 3.0, 1e-12);
    EXPECT_NEAR(proxy.centre[1], 1.0, 1e-12);
    EXPECT_NEAR(proxy.centre[2], 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(proxy.axis.axis2[2]), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(proxy.axis.axis0[0]), 1.0, 1e-12);
    EXPECT_EQ(proxy.surf.type, 2);
    EXPECT_EQ(proxy.present, 5);  // not written
    ASSERT_EQ(surface.nsgmu, 1);
    ASSERT_EQ(surface.nsgmv, 1);
    const double a = -4.2, b = 4.2, c = -1.4, d = 1.4;
    EXPECT_NEAR(surface.brku[0], a - 1.5 * (b - a), 1e-9);
    EXPECT_NEAR(surface.brku[1], b + 1.5 * (b - a), 1e-9);
    EXPECT_NEAR(surface.brkv[0], c - 1.5 * (d - c), 1e-9);
    EXPECT_NEAR(surface.brkv[1], d + 1.5 * (d - c), 1e-9);
    // The widened surface still lies in the plane of the grid, also far outside it.
    for (const double uv0 : {-16.0, -3.0, 0.5, 15.0}) {
        const double uv[2] = {uv0, 0.3 * uv0};
        double p[3];
        ASSERT_EQ(cagdEvalBsf(surface, uv, p), 0);
        EXPECT_NEAR(p[2], 0.0, 1e-9);
    }
    cagdFreBsf(&surface);
}

// Too few polygons: every check returns 0 with made 0 and zero means, logs the polygon count
// ("npoly=") and never "calflg="; with the minimum met the fit runs and "calflg=" is logged.
TEST(GroupCheck, TooFewPolygonsMakeNoSurface) {
    Scene s;
    s.grid(1, 0, 0, 0, 2, 2);  // 8 polygons
    s.grid(2, 3, 0, 0, 2, 2);  // 8 polygons
    s.grid(3, 0, 2, 0, 3, 2);  // candidate, 12 polygons
    s.build();
    struct Case {
        int minpoly;
        int made;  // expected
    };
    const Case cases[] = {{17, 0}, {100, 0}, {16, 1}};
    for (const Form f : kAllForms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << checkName(f.add, f.three) << " min " << c.minpoly);
            TempDir dir;
            openTraceLog(dir.file("check.log"), {kTraceCheck});
            int made = 7;
            PolyProxy proxy{};
            Bsf surface;
            double means[3] = {-1, -1, -1};
            const int status =
                runCheck(s, f.add, f.three, {1, 2}, 3, c.minpoly, &made, &proxy, &surface, means);
            traceReset();
            EXPECT_EQ(status, 0);
            EXPECT_EQ(made, c.made);
            const std::string log = readFile(dir.file("check.log"));
            EXPECT_EQ(tracedInt(log, checkName(f.add, f.three), "npoly="), 16);
            EXPECT_EQ(tracedInt(log, checkName(f.add, f.three), "calflg="), c.made == 1 ? 1 : -1);
            if (c.made == 0) {
                EXPECT_EQ(means[0], 0.0);
                EXPECT_EQ(means[1], 0.0);
                EXPECT_EQ(means[2], f.three ? 0.0 : -1.0);  // two means leave the third
                EXPECT_EQ(surface.nsgmu, 0);                // nothing allocated
            }
            cagdFreBsf(&surface);
        }
    }
}

// The Add checks measure only the candidate: two coplanar fragments (whose stored normals are
// tilted by 40 degrees, so they fit badly) give the plane z = 0; a candidate in that plane
// measures 0, one parallel to it at height 0.5 measures distance 0.5, and anti-parallel stored
// normals measure angle 0. The Base checks on the same fragments see the 40-degree tilt.
TEST(GroupCheck, AddChecksMeasureOnlyTheCandidate) {
    Scene s;
    s.grid(1, 0, 0, 0, 4, 2);
    s.grid(2, 5, 0, 0, 4, 2);
    s.grid(3, 0, 3, 0, 9, 1);     // in the plane
    s.grid(4, 1, -3, 0.5, 6, 1);  // parallel, 0.5 above
    s.grid(5, 2, 4, 0, 3, 1);     // in the plane, normals turned over
    s.build();
    const double t = 40.0 / kDeg;
    for (int f : {1, 2}) s.setNormals(f, {std::sin(t), 0.0, std::cos(t)});
    s.setNormals(5, {0, 0, -1});
    struct Case {
        bool add;
        int cand;
        double dist, angle;  // expected means
    };
    const Case cases[] = {
        {true, 3, 0.0, 0.0},
        {true, 4, 0.5, 0.0},
        {true, 5, 0.0, 0.0},
        {false, 0, 0.0, 40.0},
    };
    for (const bool three : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << checkName(c.add, three) << " cand " << c.cand);
            int made = 0;
            PolyProxy proxy{};
            Bsf surface;
            double means[3] = {-1, -1, -1};
            ASSERT_EQ(runCheck(s, c.add, three, {1, 2}, c.cand, 10, &made, &proxy, &surface, means),
                      0);
            EXPECT_EQ(made, 1);
            EXPECT_NEAR(means[0], c.dist, 1e-6);
            EXPECT_NEAR(means[1], c.angle, 1e-6);
            cagdFreBsf(&surface);
        }
    }
}

// An empty candidate (or one the set does not hold) has nothing to measure: status 0, made 0,
// means 0 and no surface, without a division by zero.
TEST(GroupCheck, EmptyCandidateMakesNothing) {
    Scene s;
    s.grid(1, 0, 0, 0, 4, 2);
    s.grid(3, 0, 3, 0, 4, 2);  // fragment 2 has no polygon
    s.build();
    for (const bool three : {false, true}) {
        for (const int cand : {2, 0, 9, -1}) {
            SCOPED_TRACE(testing::Message() << checkName(true, three) << " cand " << cand);
            int made = 7;
            PolyProxy proxy{};
            Bsf surface;
            double means[3] = {-1, -1, -1};
            EXPECT_EQ(runCheck(s, true, three, {1, 3}, cand, 4, &made, &proxy, &surface, means), 0);
            EXPECT_EQ(made, 0);
            EXPECT_EQ(means[0], 0.0);
            EXPECT_EQ(means[1], 0.0);
            EXPECT_EQ(means[2], three ? 0.0 : -1.0);
            EXPECT_EQ(surface.nsgmu, 0);
        }
    }
}

// A measured polygon of 17 edges makes the check fail with status 3, its means 0 and the made
// surface left to the caller; one of 16 edges is walked, is not a triangle and counts 0.
TEST(GroupCheck, ManySidedCandidateStopsTheMeasure) {
    struct Case {
        int merged;  // triangles merged into one polygon of merged + 2 edges
        int status;
    };
    const Case cases[] = {{15, 3}, {14, 0}};
    for (const Case& c : cases) {
        int big = 0;
        NamedMesh g = fanWithBigPolygon(40, c.merged, &big);
        ASSERT_EQ(g.status, 0);
        const size_t n = static_cast<size_t>(g.mesh.loop.num);
        PolygonProp prop{};
        prop.normal.assign(n, {0.0f, 0.0f, 1.0f});
        GeomProp geom;
        ASSERT_EQ(poly2AlcGeomProp(g.mesh.loop.num, &geom), 0);
        std::vector<int> fragOf(n, 1);
        fragOf[0] = 0;
        fragOf[static_cast<size_t>(big)] = 2;
        PolygonSet set;
        ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 2, fragOf.data(), &set), 0);
        const int frags[1] = {1};
        for (const bool three : {false, true}) {
            SCOPED_TRACE(testing::Message() << checkName(true, three) << " edges " << c.merged + 2);
            int made = 0;
            PolyProxy proxy{};
            Bsf surface;
            double means[3] = {-1, -1, -1};
            const int status = three ? srfit2ChkAddSurf3Val(g.mesh, prop, geom, set, 1, frags, 2, 5,
                                                            &made, &proxy, &surface, means)
                                     : srfit2ChkAddSurf2Val(g.mesh, prop, set, 1, frags, 2, 5,
                                                            &made, &proxy, &surface, means);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(made, 1);
            EXPECT_GT(surface.nsgmu, 0);
            EXPECT_EQ(means[0], 0.0);
            EXPECT_EQ(means[1], 0.0);
            EXPECT_EQ(means[2], three ? 0.0 : -1.0);
            cagdFreBsf(&surface);
        }
    }
}

namespace {

constexpr double kCylR = 10.0;

// A patch of the cylinder y² + (z + R)² = R² about the x axis: x in [0, 10], the angle θ from the
// top in [-0.4, 0.4] rad, 10 x 8 cells. θ of a polygon is stored by its loop for the tangent.
struct CylinderPatch {
    NamedMesh g;
    PolygonProp prop{};
    GeomProp geom;
    std::vector<int> loops;
    std::vector<double> theta;  // per loop: θ of the cell's middle

    CylinderPatch() {
        std::vector<double> f;
        const int nx = 10, nt = 8;
        auto at = [](double x, double th) {
            return P3{x, kCylR * std::sin(th), kCylR * std::cos(th) - kCylR};
        };
        theta.push_back(0.0);
        for (int j = 0; j < nt; j++) {
            const double t0 = -0.4 + 0.8 * j / nt, t1 = -0.4 + 0.8 * (j + 1) / nt;
            for (int i = 0; i < nx; i++) {
                addFacet(&f, at(i, t0), at(i + 1, t0), at(i + 1, t1));
                addFacet(&f, at(i, t0), at(i + 1, t1), at(i, t1));
                theta.insert(theta.end(), {0.5 * (t0 + t1), 0.5 * (t0 + t1)});
            }
        }
        g = buildNamed(f);
        const size_t n = static_cast<size_t>(g.mesh.loop.num);
        prop.area.resize(n);
        prop.center.resize(n);
        prop.normal.resize(n);
        poly2CalcLoopNormArea(g.mesh, prop.area.data(), prop.center.data(), prop.normal.data());
        poly2AlcGeomProp(g.mesh.loop.num, &geom);
        for (int l = 1; l < g.mesh.loop.num; l++) loops.push_back(l);
    }

    // Gives every polygon the principal direction at angle a (degrees) from the cylinder axis
    // in the tangent plane, towards the circumference.
    void setDirections(double a) {
        const double c = std::cos(a / kDeg), s = std::sin(a / kDeg);
        for (int l = 1; l < g.mesh.loop.num; l++) {
            const double th = theta[static_cast<size_t>(l)];
            geom.direction[static_cast<size_t>(l)] = {float(c), float(s * std::cos(th)),
                                                      float(-s * std::sin(th))};
        }
    }
};

}  // namespace

// On a cylinder patch the fitted base surface follows the cylinder, and its tangent at right
// angles to the direction of larger curvature is the cylinder axis: a principal direction at
// angle a from the axis measures a direction angle of a; every triangle is close to the surface
// with its normal along the surface normal.
TEST(ErrorFlexSurf3, DirectionAngleOnCylinder) {
    CylinderPatch c;
    ASSERT_EQ(c.g.status, 0);
    const int n = static_cast<int>(c.loops.size());
    int made = 0;
    PolyProxy proxy{};
    Bsf surface;
    ASSERT_EQ(srfit2DefBaseSurf1(c.g.mesh, n, c.loops.data(), &made, &proxy, &surface), 0);
    ASSERT_EQ(made, 1);
    for (const double a : {0.0, 30.0, 60.0, 90.0}) {
        SCOPED_TRACE(testing::Message() << "direction " << a);
        c.setDirections(a);
        std::vector<double> dist(c.loops.size(), -1), angle(c.loops.size(), -1),
            dirang(c.loops.size(), -1);
        ASSERT_EQ(srfit2CalcErrorFlexSurf3(c.g.mesh, c.prop, c.geom, n, c.loops.data(), surface,
                                           dist.data(), angle.data(), dirang.data()),
                  0);
        for (size_t i = 0; i < c.loops.size(); i++) {
            EXPECT_LT(dist[i], 0.05);
            EXPECT_GE(dist[i], 0.0);
            EXPECT_LT(angle[i], 1.5);
            EXPECT_NEAR(dirang[i], a, 1.5);
        }
    }
    // The three-means Base check sees the same: directions along the axis give about 0, across
    // it about 90.
    PolygonSet set;
    std::vector<int> fragOf(static_cast<size_t>(c.g.mesh.loop.num), 1);
    fragOf[0] = 0;
    ASSERT_EQ(srfitGenPolygonSet(c.g.mesh.loop.num, 1, fragOf.data(), &set), 0);
    const int frags[1] = {1};
    for (const double a : {0.0, 90.0}) {
        c.setDirections(a);
        double means[3] = {-1, -1, -1};
        Bsf s2;
        ASSERT_EQ(srfit2ChkBaseSurf3Val(c.g.mesh, c.prop, c.geom, set, 1, frags, 10, &made, &proxy,
                                        &s2, means),
                  0);
        EXPECT_EQ(made, 1);
        EXPECT_LT(means[0], 0.05);
        EXPECT_LT(means[1], 1.5);
        EXPECT_NEAR(means[2], a, 1.5);
        cagdFreBsf(&s2);
    }
    cagdFreBsf(&surface);
}

// Polygons that are not triangles are walked but not measured: their entries keep the caller's
// values while the triangles' are written.
TEST(ErrorFlexSurf3, OnlyTrianglesAreWritten) {
    Scene s;
    s.grid(1, 0, 0, 0, 4, 3);
    s.build();
    std::vector<int> loops;
    for (int l = 1; l < s.g.mesh.loop.num; l++) loops.push_back(l);
    int made = 0;
    PolyProxy proxy{};
    Bsf surface;
    ASSERT_EQ(srfit2DefBaseSurf1(s.g.mesh, static_cast<int>(loops.size()), loops.data(), &made,
                                 &proxy, &surface),
              0);
    ASSERT_EQ(made, 1);
    NamedMesh q = quadStrip(3);  // three quadrilaterals in z = 0
    ASSERT_EQ(q.status, 0);
    PolygonProp qp{};
    qp.normal.assign(static_cast<size_t>(q.mesh.loop.num), {0.0f, 0.0f, 1.0f});
    GeomProp qg;
    ASSERT_EQ(poly2AlcGeomProp(q.mesh.loop.num, &qg), 0);
    std::vector<int> ql;
    for (int l = 1; l < q.mesh.loop.num; l++) ql.push_back(l);
    std::vector<double> dist(ql.size(), -1), angle(ql.size(), -2), dirang(ql.size(), -3);
    ASSERT_EQ(srfit2CalcErrorFlexSurf3(q.mesh, qp, qg, static_cast<int>(ql.size()), ql.data(),
                                       surface, dist.data(), angle.data(), dirang.data()),
              0);
    for (size_t i = 0; i < ql.size(); i++) {
        EXPECT_EQ(dist[i], -1);
        EXPECT_EQ(angle[i], -2);
        EXPECT_EQ(dirang[i], -3);
    }
    // The grid's own triangles lie on the surface with normals along it.
    std::vector<double> d2(loops.size(), -1), a2(loops.size(), -1), r2(loops.size(), -1);
    ASSERT_EQ(srfit2CalcErrorFlexSurf3(s.g.mesh, s.prop, s.geom, static_cast<int>(loops.size()),
                                       loops.data(), surface, d2.data(), a2.data(), r2.data()),
              0);
    for (size_t i = 0; i < loops.size(); i++) {
        EXPECT_NEAR(d2[i], 0.0, 1e-9);
        EXPECT_NEAR(a2[i], 0.0, 1e-6);
    }
    cagdFreBsf(&surface);
}

// A failing step of the fit is returned: an empty list has no frame (status 1), and polygons
// whose vertices lie on two lines give a singular quadric; the checks pass the status on with
// made 0 and zero means.
TEST(BaseSurface, FailedFitIsReturned) {
    NamedMesh g = openStrip(4);  // vertices on y = 0 and y = 1 only
    ASSERT_EQ(g.status, 0);
    int made = 7;
    PolyProxy proxy{};
    Bsf surface;
    EXPECT_EQ(srfit2DefBaseSurf1(g.mesh, 0, nullptr, &made, &proxy, &surface), 1);
    EXPECT_EQ(made, 0);

    Scene s;
    s.grid(1, 0, 0, 0, 4, 1);
    s.grid(2, 5, 0, 0, 4, 1);
    s.build();
    for (const Form f : kAllForms) {
        SCOPED_TRACE(checkName(f.add, f.three));
        made = 7;
        double means[3] = {-1, -1, -1};
        EXPECT_NE(runCheck(s, f.add, f.three, {1}, 2, 4, &made, &proxy, &surface, means), 0);
        EXPECT_EQ(made, 0);
        EXPECT_EQ(means[0], 0.0);
        EXPECT_EQ(means[1], 0.0);
        cagdFreBsf(&surface);
    }
}

namespace {

// Whether two surfaces are the same bit for bit.
void expectSameSurface(const Bsf& a, const Bsf& b) {
    EXPECT_EQ(a.mu, b.mu);
    EXPECT_EQ(a.mv, b.mv);
    EXPECT_EQ(a.ncpu, b.ncpu);
    EXPECT_EQ(a.ncpv, b.ncpv);
    EXPECT_EQ(a.brku, b.brku);
    EXPECT_EQ(a.brkv, b.brkv);
    EXPECT_EQ(a.knotu, b.knotu);
    EXPECT_EQ(a.knotv, b.knotv);
    EXPECT_EQ(a.cp, b.cp);
    EXPECT_EQ(a.wgt, b.wgt);
}

void expectSameProxy(const PolyProxy& a, const PolyProxy& b) {
    for (int d = 0; d < 3; d++) {
        EXPECT_EQ(a.centre[d], b.centre[d]);
        EXPECT_EQ(a.axis.axis0[d], b.axis.axis0[d]);
        EXPECT_EQ(a.axis.axis1[d], b.axis.axis1[d]);
        EXPECT_EQ(a.axis.axis2[d], b.axis.axis2[d]);
    }
    EXPECT_EQ(a.surf.type, b.surf.type);
    for (int i = 0; i < 6; i++) EXPECT_EQ(a.surf.coef[i], b.surf.coef[i]);
}

}  // namespace

// A check given the corners of its fitted fragments, united from the corners of each fragment
// gathered once, fits and measures exactly as a check that gathers them itself: the cylinder
// patch cut into four fragments, every member prefix with every other fragment as candidate, in
// both check forms; and the base surface of the corners of a list is that of the list.
TEST(BaseSurface, CornersGatheredByPartsGiveTheSameCheck) {
    CylinderPatch c;
    ASSERT_EQ(c.g.status, 0);
    const int nloop = c.g.mesh.loop.num;
    std::vector<int> fragOf(static_cast<size_t>(nloop), 0);
    for (int l = 1; l < nloop; l++) fragOf[static_cast<size_t>(l)] = 1 + (l - 1) % 20 / 5;
    PolygonSet set;
    ASSERT_EQ(srfitGenPolygonSet(nloop, 4, fragOf.data(), &set), 0);
    std::vector<LoopSetCorners> part(5);
    for (int f = 1; f <= 4; f++) {
        std::vector<int> polys;
        srfitAppendFragment(set, f, &polys);
        polyGatherLoopSetVrtx(c.g.mesh, static_cast<int>(polys.size()), polys.data(),
                              &part[static_cast<size_t>(f)]);
    }
    const std::vector<int> order = {3, 1, 4, 2};
    for (int m = 1; m < 4; m++) {
        LoopSetCorners members;
        for (int i = 0; i < m; i++) {
            LoopSetCorners u;
            polyUniteLoopSetCorners(members, part[static_cast<size_t>(order[i])], &u);
            members = u;
        }
        for (int i = m; i < 4; i++) {
            const int g = order[static_cast<size_t>(i)];
            std::vector<int> frags(order.begin(), order.begin() + m);
            frags.push_back(g);
            LoopSetCorners fitted;
            polyUniteLoopSetCorners(members, part[static_cast<size_t>(g)], &fitted);
            for (const bool add : {false, true}) {
                SCOPED_TRACE(testing::Message() << "members " << m << ", candidate " << g
                                                << (add ? ", Add" : ", Base"));
                int made[2] = {-1, -1};
                PolyProxy proxy[2] = {};
                Bsf surface[2];
                double mean[2][2] = {{-1, -1}, {-1, -1}};
                for (int k = 0; k < 2; k++) {
                    const LoopSetCorners* corners = k == 0 ? nullptr : add ? &members : &fitted;
                    const int status =
                        add ? srfit2ChkAddSurf2Val(c.g.mesh, c.prop, set, m, frags.data(), g, 10,
                                                   &made[k], &proxy[k], &surface[k], mean[k],
                                                   HUGE_VAL, corners)
                            : srfit2ChkBaseSurf2Val(c.g.mesh, c.prop, set, m + 1, frags.data(), 10,
                                                    &made[k], &proxy[k], &surface[k], mean[k],
                                                    HUGE_VAL, corners);
                    ASSERT_EQ(status, 0);
                }
                EXPECT_EQ(made[0], 1);
                EXPECT_EQ(made[1], made[0]);
                EXPECT_EQ(mean[1][0], mean[0][0]);
                EXPECT_EQ(mean[1][1], mean[0][1]);
                EXPECT_LT(mean[0][0], 0.05);  // the patch lies on one smooth surface
                expectSameProxy(proxy[1], proxy[0]);
                expectSameSurface(surface[1], surface[0]);
                cagdFreBsf(&surface[0]);
                cagdFreBsf(&surface[1]);
            }
        }
    }
    // The base surface of the whole patch from its corners.
    const int n = static_cast<int>(c.loops.size());
    LoopSetCorners all;
    polyGatherLoopSetVrtx(c.g.mesh, n, c.loops.data(), &all);
    int made[2] = {-1, -1};
    PolyProxy proxy[2] = {};
    Bsf surface[2];
    ASSERT_EQ(srfit2DefBaseSurf1(c.g.mesh, n, c.loops.data(), &made[0], &proxy[0], &surface[0]), 0);
    ASSERT_EQ(srfit2DefBaseSurf1OfCorners(c.g.mesh, n, c.loops.data(), all, &made[1], &proxy[1],
                                          &surface[1]),
              0);
    EXPECT_EQ(made[0], 1);
    EXPECT_EQ(made[1], 1);
    expectSameProxy(proxy[1], proxy[0]);
    expectSameSurface(surface[1], surface[0]);
    cagdFreBsf(&surface[0]);
    cagdFreBsf(&surface[1]);
}

// Quadrilaterals overflow the room of three corners per polygon: the fit from gathered corners
// fails with status 1 and logs the same lines as the fit that gathers them itself.
TEST(BaseSurface, OverflowingCornersFailAsTheGatheringFit) {
    NamedMesh q = quadStrip(6);
    ASSERT_EQ(q.status, 0);
    std::vector<int> loops;
    for (int l = 1; l < q.mesh.loop.num; l++) loops.push_back(l);
    const int n = static_cast<int>(loops.size());
    LoopSetCorners corners;
    polyGatherLoopSetVrtx(q.mesh, n, loops.data(), &corners);
    ASSERT_GT(corners.total, 3 * n);
    TempDir dir;
    std::string logs[2];
    for (int k = 0; k < 2; k++) {
        const std::string path = dir.path() + "/log" + std::to_string(k) + ".txt";
        traceReset();
        ASSERT_EQ(traceOpen("", path.c_str()), 0);
        traceOn(28771);
        traceOn(27139);
        int made = 7;
        PolyProxy proxy{};
        Bsf surface;
        const int status =
            k == 0 ? srfit2DefBaseSurf1(q.mesh, n, loops.data(), &made, &proxy, &surface)
                   : srfit2DefBaseSurf1OfCorners(q.mesh, n, loops.data(), corners, &made, &proxy,
                                                 &surface);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(made, 0);
        cagdFreBsf(&surface);
        traceClose();
        traceReset();
        logs[k] = readFile(path);
    }
    // The lines past the run start line (which carries the time) are the same.
    auto body = [](const std::string& s) { return s.substr(s.find('\n', 1)); };
    EXPECT_NE(body(logs[0]).find("srfit2CalcLocalAxis"), std::string::npos);
    EXPECT_EQ(body(logs[1]), body(logs[0]));
}
