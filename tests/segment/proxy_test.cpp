// Flat and quadric proxies of polygon sets, their per-triangle errors, the per-region quadric
// generator and the zone widths of labels.
#include "segment/proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/walk.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/shapes.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

std::vector<int> allLoops(const MeshData& mesh) {
    std::vector<int> l;
    for (int i = 1; i < mesh.loop.num; i++) l.push_back(i);
    return l;
}

// The corners of loop l.
std::vector<Point3> cornersOf(const MeshData& mesh, int l) {
    int n = 0, nbr[16], edge[16], vrtx[16];
    EXPECT_EQ(polyGetLoopVrtx(mesh, l, 16, &n, nbr, edge, vrtx), 0);
    std::vector<Point3> c;
    for (int k = 0; k < n; k++) c.push_back(positionOf(mesh, vrtx[k]));
    return c;
}

Point3 meanOf(const std::vector<Point3>& pts) {
    Point3 m{0, 0, 0};
    for (const Point3& p : pts)
        for (int d = 0; d < 3; d++) m[d] += p[d];
    for (double& v : m) v /= static_cast<double>(pts.size());
    return m;
}

// Triangles of the grid (i/q, j/q), i, j in -q..q, whose three corners lie in the unit disc,
// lifted onto z = 0.1 (x² + y²). Symmetric under x -> -x, y -> -y and x <-> y.
NamedMesh paraboloidCap(int q) {
    auto at = [&](int i, int j) {
        const double x = static_cast<double>(i) / q, y = static_cast<double>(j) / q;
        return Point3{x, y, 0.1 * (x * x + y * y)};
    };
    auto inside = [&](const Point3& p) { return p[0] * p[0] + p[1] * p[1] <= 1.0 + 1e-12; };
    std::vector<double> f;
    auto add = [&](const Point3& a, const Point3& b, const Point3& c) {
        if (!inside(a) || !inside(b) || !inside(c)) return;
        for (const Point3& p : {a, b, c}) f.insert(f.end(), p.begin(), p.end());
    };
    for (int i = -q; i < q; i++)
        for (int j = -q; j < q; j++) {
            // Diagonals alternate by quadrant so that the triangulation is symmetric too.
            const bool flip = (i < 0) != (j < 0);
            if (!flip) {
                add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            } else {
                add(at(i, j), at(i + 1, j), at(i, j + 1));
                add(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
    return buildNamed(f);
}

LocalAxis identityAxis() {
    return LocalAxis{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

}  // namespace

// The centre of a flat proxy is the corner mean of the first listed triangle when all normals
// agree; its normal is the plane's.
TEST(FlatProxy, CentreIsFirstListedTriangleOnAPlane) {
    NamedMesh g = flatGrid(4, 3);
    ASSERT_EQ(g.status, 0);
    for (int first : {1, 7, 24}) {
        std::vector<int> list = allLoops(g.mesh);
        std::swap(list[0], list[static_cast<size_t>(first - 1)]);
        double centre[3];
        LocalAxis axis{};
        ASSERT_EQ(
            srfitCalcFlatSrf(g.mesh, static_cast<int>(list.size()), list.data(), centre, &axis), 0);
        const Point3 m = meanOf(cornersOf(g.mesh, first));
        EXPECT_EQ(centre[0], m[0]) << first;
        EXPECT_EQ(centre[1], m[1]) << first;
        EXPECT_EQ(centre[2], m[2]) << first;
        EXPECT_NEAR(std::fabs(axis.axis2[2]), 1.0, 1e-12);
    }
}

// On a bent plate the flat proxy's normal is the plane of the larger half, and its centre lies
// on a triangle of that half.
TEST(FlatProxy, ChoosesThePolygonNearestThePlaneNormal) {
    NamedMesh g = bentPlate(3, 3, 40.0);
    ASSERT_EQ(g.status, 0);
    // The flat half (loops 1..18) and three triangles of the bent half.
    std::vector<int> list;
    for (int l = 1; l <= 18; l++) list.push_back(l);
    for (int l = 19; l <= 21; l++) list.push_back(l);
    double centre[3];
    LocalAxis axis{};
    ASSERT_EQ(srfitCalcFlatSrf(g.mesh, static_cast<int>(list.size()), list.data(), centre, &axis),
              0);
    EXPECT_LE(centre[0], 0.0);
    EXPECT_EQ(centre[2], 0.0);
}

// Errors against a flat proxy: distance of the triangle centre from the plane and the angle of
// its normal, as lines (a flipped proxy normal gives the same values).
TEST(FlatProxy, ErrorsOfABentPlateAgainstTheFlatHalf) {
    NamedMesh g = bentPlate(2, 2, 30.0);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<int> list = allLoops(g.mesh);
    const int n = static_cast<int>(list.size());
    for (double sign : {1.0, -1.0}) {
        const double centre[3] = {0, 0, 0};
        const LocalAxis axis{{sign, 0, 0}, {0, 1, 0}, {0, 0, sign}};
        std::vector<double> dist(list.size(), -1), angle(list.size(), -1);
        ASSERT_EQ(srfitCalcErrorFlatSrf(g.mesh, prop, n, list.data(), centre, axis, dist.data(),
                                        angle.data()),
                  0);
        for (int j = 0; j < n; j++) {
            const Point3 m = meanOf(cornersOf(g.mesh, list[static_cast<size_t>(j)]));
            EXPECT_NEAR(dist[static_cast<size_t>(j)], std::fabs(m[2]), 1e-12);
            EXPECT_NEAR(angle[static_cast<size_t>(j)], m[0] > 0 ? 30.0 : 0.0, 1e-4);
        }
    }
}

// The all-zero quadric proxy (type 0, zero frame) gives every triangle distance 0 and angle 90.
TEST(QuadricProxy, AllZeroProxyGivesDistanceZeroAndAngleNinety) {
    NamedMesh g = bentPlate(2, 2, 30.0);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<int> list = allLoops(g.mesh);
    const PolyProxy zero{};
    std::vector<double> dist(list.size(), -1), angle(list.size(), -1);
    ASSERT_EQ(
        srfitCalcErrorPolySetSrf(g.mesh, prop, static_cast<int>(list.size()), list.data(),
                                 zero.centre, zero.axis, zero.surf, dist.data(), angle.data()),
        0);
    for (size_t j = 0; j < list.size(); j++) {
        EXPECT_EQ(dist[j], 0.0);
        EXPECT_EQ(angle[j], 90.0);
    }
}

// Polygons that are not triangles get no value; a polygon of more than 16 edges ends the error
// routines with status 3; a degree type outside 0..4 gives 1. Both error routines alike.
TEST(ProxyErrors, PolygonsOtherThanTrianglesAndBadRecords) {
    struct Case {
        const char* name;
        int merged;      // triangles of the fan merged into one polygon of merged + 2 edges
        int type;        // degree type of the quadric proxy
        int status;      // expected status of both routines (flat: only the walk)
        bool bigValued;  // whether the merged polygon gets a value
    };
    const Case cases[] = {
        {"quadrilateral", 2, 2, 0, false},
        {"sixteen edges", 14, 2, 0, false},
        {"seventeen edges", 15, 2, 3, false},
        {"bad degree type", 2, 5, 1, false},
    };
    for (const Case& c : cases) {
        int big = 0;
        NamedMesh g = fanWithBigPolygon(20, c.merged, &big);
        ASSERT_EQ(g.status, 0) << c.name;
        PolygonProp prop{};
        prop.normal = loopNormals(g.mesh);
        // The big polygon between two triangles.
        std::vector<int> list;
        for (int l = 1; l < g.mesh.loop.num; l++)
            if (l != big) list.push_back(l);
        list.insert(list.begin() + 1, big);
        const int n = static_cast<int>(list.size());
        const size_t bigAt = 1;
        const LocalAxis axis = identityAxis();
        const double centre[3] = {0, 0, 0};
        PolySrf surf{};
        surf.type = c.type;
        std::vector<double> dist(list.size(), -1), angle(list.size(), -1);
        EXPECT_EQ(srfitCalcErrorPolySetSrf(g.mesh, prop, n, list.data(), centre, axis, surf,
                                           dist.data(), angle.data()),
                  c.status)
            << c.name;
        EXPECT_EQ(dist[bigAt], -1.0) << c.name;
        EXPECT_EQ(angle[bigAt], -1.0) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(dist[0], 0.0) << c.name;  // a flat fan on z = 0
        }
        if (c.type == 2) {
            std::vector<double> fd(list.size(), -1), fa(list.size(), -1);
            EXPECT_EQ(srfitCalcErrorFlatSrf(g.mesh, prop, n, list.data(), centre, axis, fd.data(),
                                            fa.data()),
                      c.status)
                << c.name;
            EXPECT_EQ(fd[bigAt], -1.0) << c.name;
            EXPECT_EQ(fa[bigAt], -1.0) << c.name;
            EXPECT_EQ(fd[0], 0.0) << c.name;
            EXPECT_EQ(fd[2], c.status == 0 ? 0.0 : -1.0) << c.name;  // after the big one
        }
    }
}

// The quadric fit of triangles sampling z = 0.1 (x² + y²) reproduces the surface: the residual
// vanishes and a + c is 0.2 up to the sign of the normal axis, in its own frame and in frames
// turned about the normal or flipped.
TEST(QuadricProxy, FitOfAParaboloidCap) {
    NamedMesh g = paraboloidCap(4);
    ASSERT_EQ(g.status, 0);
    const std::vector<int> list = allLoops(g.mesh);
    const int n = static_cast<int>(list.size());
    ASSERT_LE(g.mesh.vrtx.num, 64);  // every vertex takes part in the frame
    double centre[3], resid = -1;
    LocalAxis axis{};
    PolySrf surf{};
    ASSERT_EQ(srfitCalcPolySetSrf2(g.mesh, n, list.data(), centre, &axis, &surf, &resid), 0);
    EXPECT_EQ(surf.type, 2);
    EXPECT_LT(resid, 1e-9);
    EXPECT_NEAR(std::fabs(surf.coef[0] + surf.coef[2]), 0.2, 1e-9);
    for (int k = 6; k < 15; k++) EXPECT_EQ(surf.coef[k], 0.0);
    EXPECT_NEAR(std::fabs(axis.axis2[2]), 1.0, 1e-12);

    for (double turn : {0.0, 30.0, 115.0}) {
        for (double flip : {1.0, -1.0}) {
            const double c = std::cos(turn * kDeg), s = std::sin(turn * kDeg);
            const LocalAxis frame{{c, s, 0}, {-s * flip, c * flip, 0}, {0, 0, flip}};
            const double origin[3] = {0.1, -0.2, 0.0};
            PolySrf fit{};
            double r = -1;
            ASSERT_EQ(srfitCalcPolySetSrf1(g.mesh, n, list.data(), origin, frame, &fit, &r), 0);
            EXPECT_LT(r, 1e-9) << turn << " " << flip;
            EXPECT_NEAR(fit.coef[0] + fit.coef[2], 0.2 * flip, 1e-9) << turn << " " << flip;
        }
    }
}

TEST(QuadricProxy, AGivenVertexSetGivesTheFitsOfItsPolygons) {
    // The fits over a vertex set the caller gathered (here the ordered merge of two halves' sets)
    // are those over the polygons, to the bit: few vertices (a plane), a fair surface, a
    // least-squares surface.
    NamedMesh g = paraboloidCap(6);
    ASSERT_EQ(g.status, 0);
    const std::vector<int> all = allLoops(g.mesh);
    for (size_t count : {size_t{2}, size_t{9}, all.size()}) {
        SCOPED_TRACE(count);
        const std::vector<int> list(all.begin(), all.begin() + static_cast<long>(count));
        const int n = static_cast<int>(list.size()), half = n / 2;
        std::vector<int> a(3 * all.size()), b(3 * all.size()), joined;
        int na = 0, nb = 0;
        ASSERT_EQ(polyGetLoopSetVrtx(g.mesh, half, list.data(), 3 * half, &na, a.data()), 0);
        ASSERT_EQ(
            polyGetLoopSetVrtx(g.mesh, n - half, list.data() + half, 3 * (n - half), &nb, b.data()),
            0);
        std::set_union(a.begin(), a.begin() + na, b.begin(), b.begin() + nb,
                       std::back_inserter(joined));
        const int nv = static_cast<int>(joined.size());
        PolyProxy p{}, q{};
        double rp = -1, rq = -1;
        ASSERT_EQ(srfitCalcPolySetSrf2(g.mesh, n, list.data(), p.centre, &p.axis, &p.surf, &rp), 0);
        ASSERT_EQ(srfitCalcVrtxSetSrf2(g.mesh, nv, joined.data(), q.centre, &q.axis, &q.surf, &rq),
                  0);
        EXPECT_EQ(std::vector<double>(p.centre, p.centre + 3),
                  std::vector<double>(q.centre, q.centre + 3));
        EXPECT_EQ(std::vector<double>(p.axis.axis2, p.axis.axis2 + 3),
                  std::vector<double>(q.axis.axis2, q.axis.axis2 + 3));
        EXPECT_EQ(std::vector<double>(p.surf.coef, p.surf.coef + 15),
                  std::vector<double>(q.surf.coef, q.surf.coef + 15));
        EXPECT_EQ(rp, rq);
        // The quadric in a frame the caller gives (here the set's own frame, turned).
        const LocalAxis turned{{p.axis.axis1[0], p.axis.axis1[1], p.axis.axis1[2]},
                               {-p.axis.axis0[0], -p.axis.axis0[1], -p.axis.axis0[2]},
                               {p.axis.axis2[0], p.axis.axis2[1], p.axis.axis2[2]}};
        PolySrf s1{}, s2{};
        double r1 = -1, r2 = -1;
        ASSERT_EQ(srfitCalcPolySetSrf1(g.mesh, n, list.data(), p.centre, turned, &s1, &r1), 0);
        ASSERT_EQ(srfitCalcVrtxSetSrf1(g.mesh, nv, joined.data(), p.centre, turned, &s2, &r2), 0);
        EXPECT_EQ(s1.type, s2.type);
        EXPECT_EQ(std::vector<double>(s1.coef, s1.coef + 15),
                  std::vector<double>(s2.coef, s2.coef + 15));
        EXPECT_EQ(r1, r2);
        FlexProxy fp{}, fq{};
        int mp = 0, mq = 0;
        ASSERT_EQ(
            srfitCalcSecondFlexSurf(g.mesh, n, list.data(), p.centre, p.axis, p.surf, &mp, &fp), 0);
        ASSERT_EQ(srfitCalcVrtxSetSecondFlexSurf(g.mesh, nv, joined.data(), q.centre, q.axis,
                                                 q.surf, &mq, &fq),
                  0);
        EXPECT_EQ(mp, 1);
        EXPECT_EQ(mq, 1);
        EXPECT_EQ(fp.mu, fq.mu);
        EXPECT_EQ(fp.brku, fq.brku);
        EXPECT_EQ(fp.cp, fq.cp);
        cagdFreBsf(&fp);
        cagdFreBsf(&fq);
    }
}

// Against the exact quadric every triangle's distance is the gap between its corner mean and
// the surface, and its angle the one between its facet normal and the surface normal there.
TEST(QuadricProxy, ErrorsAgainstTheExactSurface) {
    NamedMesh g = paraboloidCap(4);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<int> list = allLoops(g.mesh);
    const int n = static_cast<int>(list.size());
    PolySrf surf{};
    surf.type = 2;
    surf.coef[0] = surf.coef[2] = 0.1;
    const double centre[3] = {0, 0, 0};
    std::vector<double> dist(list.size(), -1), angle(list.size(), -1);
    ASSERT_EQ(srfitCalcErrorPolySetSrf(g.mesh, prop, n, list.data(), centre, identityAxis(), surf,
                                       dist.data(), angle.data()),
              0);
    for (int j = 0; j < n; j++) {
        const std::vector<Point3> c = cornersOf(g.mesh, list[static_cast<size_t>(j)]);
        const Point3 m = meanOf(c);
        EXPECT_NEAR(dist[static_cast<size_t>(j)], m[2] - 0.1 * (m[0] * m[0] + m[1] * m[1]), 1e-12);
        // Facet normal from the corners, surface normal (-0.2 x, -0.2 y, 1).
        const Point3 u{c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const Point3 v{c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
        Point3 f{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        Point3 s{-0.2 * m[0], -0.2 * m[1], 1.0};
        const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        const double cosA = std::fabs(f[0] * s[0] + f[1] * s[1] + f[2] * s[2]) / (fl * sl);
        EXPECT_NEAR(angle[static_cast<size_t>(j)], std::acos(std::min(1.0, cosA)) / kDeg, 1e-4);
    }
}

// A sector of a cylinder's side: its quadric proxy lies closer to every triangle than the
// tessellation's own chord error, and its angles stay below half a segment's turn.
TEST(QuadricProxy, CylinderSideErrorBelowTessellationError) {
    const double r = 10.0;
    const int around = 48;
    NamedMesh g = buildNamed(makeCylinder(r, 20.0, around, 10).corners);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    // Side triangles whose centre lies within 15 degrees of the +x direction.
    const std::vector<int> list = loopsWhere(g.mesh, [](double x, double y, double z) {
        return z > 1e-6 && z < 20.0 - 1e-6 && x > 0 && std::fabs(std::atan2(y, x)) < 15.0 * kDeg;
    });
    ASSERT_EQ(list.size(), 4u * 2u * 10u);
    const int n = static_cast<int>(list.size());
    PolyProxy p{};
    double resid = -1;
    ASSERT_EQ(srfitCalcPolySetSrf2(g.mesh, n, list.data(), p.centre, &p.axis, &p.surf, &resid), 0);
    std::vector<double> dist(list.size(), -1), angle(list.size(), -1);
    ASSERT_EQ(srfitCalcErrorPolySetSrf(g.mesh, prop, n, list.data(), p.centre, p.axis, p.surf,
                                       dist.data(), angle.data()),
              0);
    const double sagitta = r * (1.0 - std::cos(std::numbers::pi / around));
    const double halfTurn = 180.0 / around;
    for (size_t j = 0; j < list.size(); j++) {
        EXPECT_GE(dist[j], 0.0);
        EXPECT_LT(dist[j], sagitta) << j;
        EXPECT_LT(angle[j], halfTurn) << j;
    }
}

// The per-region generator on a box split by face: every face gets a planar proxy along its
// normal and zero errors; unflagged faces get none; a region number beyond nregion is refused.
TEST(QuadricProxy, GeneratorGivesEveryFlaggedFaceItsPlane) {
    NamedMesh g = cube3();
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<int> face = boxFaceMap(g.mesh);
    const int npoly = g.mesh.loop.num;
    std::vector<unsigned char> flags = {0, 1, 1, 1, 1, 0, 1};
    std::vector<PolyProxy> proxies(7);
    for (PolyProxy& p : proxies) p.present = 7;
    std::vector<double> dist(static_cast<size_t>(npoly), -1), angle(dist);
    ASSERT_EQ(srfitGenSecondPolySurf(g.mesh, prop, 6, flags.data(), face.data(), proxies.data(),
                                     dist.data(), angle.data()),
              0);
    const Point3 normalOf[7] = {{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int i = 1; i <= 6; i++) {
        const PolyProxy& p = proxies[static_cast<size_t>(i)];
        EXPECT_EQ(p.present, 0);
        if (flags[static_cast<size_t>(i)] == 0) {
            EXPECT_EQ(p.surf.type, 0) << i;
            EXPECT_EQ(p.axis.axis2[0], 0.0) << i;
            continue;
        }
        EXPECT_EQ(p.surf.type, 2) << i;
        const double along = p.axis.axis2[0] * normalOf[i][0] + p.axis.axis2[1] * normalOf[i][1] +
                             p.axis.axis2[2] * normalOf[i][2];
        EXPECT_NEAR(std::fabs(along), 1.0, 1e-12) << i;
        for (int k = 0; k < 6; k++) EXPECT_NEAR(p.surf.coef[k], 0.0, 1e-9) << i << " " << k;
    }
    for (int l = 0; l < npoly; l++) {
        EXPECT_NEAR(dist[static_cast<size_t>(l)], 0.0, 1e-9) << l;
        EXPECT_NEAR(angle[static_cast<size_t>(l)], 0.0, 1e-4) << l;
    }
    std::vector<int> bad = face;
    bad[3] = 9;
    EXPECT_EQ(srfitGenSecondPolySurf(g.mesh, prop, 6, flags.data(), bad.data(), proxies.data(),
                                     dist.data(), angle.data()),
              2);
}

// Zone widths are twice the mean absolute offset of a label's centroids along its proxy's first
// two axes; labels without entries keep 0.
TEST(ZoneWidths, TwiceTheMeanOffsetAlongTheProxyAxes) {
    std::vector<PolyProxy> proxies(3);
    proxies[1].centre[0] = 1.0;
    proxies[1].axis = identityAxis();
    proxies[2].axis = identityAxis();
    const std::vector<int> loops = {1, 2, 3};
    const std::vector<int> labelOf = {0, 1, 1, 1};  // loop -> label
    const std::vector<std::array<float, 3>> centroid = {{2, 0, 0}, {-2, 3, 5}, {1, -3, 0}};
    const std::vector<unsigned char> flags = {0, 1, 1};
    std::vector<double> zone0(3, -1), zone1(3, -1);
    ASSERT_EQ(srfitMultiRegionGrowGenProxyZone1(3, loops.data(), centroid.data(), 2, flags.data(),
                                                proxies.data(), labelOf.data(), zone0.data(),
                                                zone1.data()),
              0);
    EXPECT_DOUBLE_EQ(zone0[1], 2.0 * (1.0 + 3.0 + 0.0) / 3.0);
    EXPECT_DOUBLE_EQ(zone1[1], 2.0 * (0.0 + 3.0 + 3.0) / 3.0);
    EXPECT_EQ(zone0[2], 0.0);
    EXPECT_EQ(zone1[2], 0.0);
}
