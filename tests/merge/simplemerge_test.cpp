// The simple-surface region merge: the BOX with every face split in two ends with one region per
// face; the angle limit 0 takes only pairs of relation 0; the largest distance blocks a merge; a
// survivor's surface is refitted with its u segment count both ways; a survivor without a surface
// absorbs nothing; and the general flex surface of few and of many vertices.
#include "merge/simplemerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/primsurf.h"
#include "segment/proxymerge.h"
#include "tests/merge/refine_fixtures.h"
#include "tests/support/grids.h"

namespace {

// A strip of quads along x with the heights z(x), painted by column.
NamedMesh strip(int nu, int nv, const std::function<double(int)>& z) {
    return grids::gridMesh(nu, nv, [&](int i, int j) {
        return Point3{double(i), double(j), z(i)};
    });
}

int column(int loop, int nu) {
    int i = 0, j = 0;
    grids::quadOf(loop, nu, &i, &j);
    return i;
}

// Everything the entry reads: flags from the map, zero edge marks, the given surfaces.
struct MergeCase {
    MeshData mesh;
    PolygonProp prop;
    int n;
    std::vector<int> map;
    std::vector<unsigned char> flags;
    std::vector<uint8_t> emark, emark2;
    std::vector<PolyProxy> proxies;
    std::vector<Bsf> surfaces;
    SegParam seg;

    MergeCase(MeshData m, int nreg, const std::function<int(int)>& region)
        : mesh(std::move(m)), prop(refine::propsOf(mesh)), n(nreg) {
        map = grids::paint(mesh, region);
        flags = grids::flagsOf(map, n);
        emark.assign(at(mesh.edge.num), 0);
        emark2.assign(at(mesh.edge.num), 0);
        proxies.assign(at(n) + 1, PolyProxy{});
        surfaces.assign(at(n) + 1, Bsf{});
        seg.mindistol = 0.2;
        seg.minangtol = 3.0;
        seg.maxdistol = 1.0;
    }
    ~MergeCase() { refine::freeAll(&surfaces); }
    int run() {
        return srfit3GenMergeRegion2(mesh, prop, emark.data(), emark2.data(), seg, n, flags.data(),
                                     map.data(), proxies.data(), surfaces.data());
    }
    int live() const {
        int k = 0;
        for (int j = 1; j <= n; j++) k += flags[at(j)] != 0 ? 1 : 0;
        return k;
    }
};

// BOX, each face split into two regions, with the simple surfaces of the stage's frames replaced
// by the exact face planes: six regions remain, one per face, and the log counts 12, 12, 6.
TEST(SimpleMerge, BoxFacesSplitInTwoEndAsSixRegions) {
    NamedMesh box = grids::box();
    MeshData mesh = box.mesh;
    const PolygonProp prop = refine::propsOf(mesh);
    // Face k (0..5) by the dominant normal axis and side; halves by the sign of the next axis.
    auto faceOf = [&](int l) {
        const auto& nn = prop.normal[at(l)];
        const auto& c = prop.center[at(l)];
        int axis = 0;
        for (int k = 1; k < 3; k++)
            if (std::fabs(nn[at(k)]) > std::fabs(nn[at(axis)])) axis = k;
        const int face = 2 * axis + (nn[at(axis)] > 0 ? 1 : 0);
        const int half = c[at((axis + 1) % 3)] < 10.0 ? 0 : 1;
        return 2 * face + half + 1;
    };
    MergeCase mc(std::move(mesh), 12, faceOf);
    for (int r = 1; r <= 12; r++) {
        const int face = (r - 1) / 2, axis = face / 2;
        double o[3] = {0, 0, 0}, ax[3] = {0, 0, 0}, ay[3] = {0, 0, 0};
        o[axis] = face % 2 == 1 ? 20.0 : 0.0;
        ax[(axis + 1) % 3] = 1.0;
        ay[(axis + 2) % 3] = 1.0;
        mc.surfaces[at(r)] = refine::plane(o, ax, ay, 40.0);
    }
    refine::Log log({26190, 26235});
    ASSERT_EQ(mc.run(), 0);
    log.finish();
    EXPECT_EQ(mc.live(), 6);
    std::vector<int> faceRegion(6, 0);
    for (int l = 1; l < mc.mesh.loop.num; l++) {
        const int face = (faceOf(l) - 1) / 2;
        const int r = mc.map[at(l)];
        if (faceRegion[at(face)] == 0) faceRegion[at(face)] = r;
        EXPECT_EQ(r, faceRegion[at(face)]) << "loop " << l;
        EXPECT_EQ((r - 1) / 2, face);
    }
    EXPECT_EQ(refine::intValues(log.text(), "number_of_region="), std::vector<int>{12});
    EXPECT_EQ(refine::intValues(log.text(), "numregion="), std::vector<int>{12});
    EXPECT_EQ(refine::intValues(log.text(), "start_region="), std::vector<int>{12});
    EXPECT_EQ(refine::intValues(log.text(), "end_region="), std::vector<int>{6});
}

// Three column bands: 1 and 2 flat, 3 rising by 1 degree. With minangtol 0 only the pair of
// relation 0 merges; with 3 all three become one region.
TEST(SimpleMerge, AngleLimitZeroTakesOnlyRelationZero) {
    const double slope = std::tan(1.0 * std::acos(-1.0) / 180.0);
    auto z = [&](int i) { return i <= 10 ? 0.0 : (i - 10) * slope; };
    auto band = [](int l) {
        const int i = column(l, 20);
        return i < 5 ? 1 : (i < 10 ? 2 : 3);
    };
    struct Case {
        double minangtol;
        int live;
    };
    for (const Case& c : {Case{0.0, 2}, Case{3.0, 1}}) {
        SCOPED_TRACE(c.minangtol);
        MergeCase mc(strip(20, 4, z).mesh, 3, band);
        mc.surfaces[1] = refine::flatPlane();
        mc.surfaces[2] = refine::flatPlane();
        mc.surfaces[3] = refine::slopedPlane(10.0, slope);
        mc.seg.minangtol = c.minangtol;
        ASSERT_EQ(mc.run(), 0);
        EXPECT_EQ(mc.live(), c.live);
        // Bands 1 and 2 always end together (equal areas: the b side survives).
        for (int l = 1; l < mc.mesh.loop.num; l++)
            if (band(l) != 3) {
                EXPECT_EQ(mc.map[at(l)], c.live == 2 ? 2 : 3);
            }
    }
}

// A short flat band beside a long band rising by 2 degrees: the union fits the long band's plane
// within the angle and mean-distance tolerances, but its largest distance is about 0.35.
TEST(SimpleMerge, LargestDistanceAboveMaxdistolBlocksTheMerge) {
    const double slope = std::tan(2.0 * std::acos(-1.0) / 180.0);
    auto z = [&](int i) { return i <= 10 ? 0.0 : (i - 10) * slope; };
    auto band = [](int l) { return column(l, 60) < 10 ? 1 : 2; };
    struct Case {
        double maxdistol;
        int live;
    };
    for (const Case& c : {Case{1.0, 1}, Case{0.3, 2}}) {
        SCOPED_TRACE(c.maxdistol);
        MergeCase mc(strip(60, 4, z).mesh, 2, band);
        mc.surfaces[1] = refine::flatPlane();
        mc.surfaces[2] = refine::slopedPlane(10.0, slope);
        mc.seg.maxdistol = c.maxdistol;
        ASSERT_EQ(mc.run(), 0);
        EXPECT_EQ(mc.live(), c.live);
    }
}

// The driver on writable tables: a survivor whose plane is tilted by 1 degree from its flat
// polygons takes the refit over the union (degrees 2 x 2, its u segment count 2 both ways); a
// survivor without a surface absorbs nothing.
TEST(SimpleMerge, SurvivorRefitUsesItsUSegmentCountBothWays) {
    auto band = [](int l) { return column(l, 20) < 8 ? 1 : 2; };
    MergeCase mc(strip(20, 6, [](int) { return 0.0; }).mesh, 2, band);
    mc.surfaces[1] = refine::flatPlane();
    const double ur[2] = {-100.0, 100.0};
    ASSERT_EQ(cagdCreParaBsf(2, 1, 2, ur, 2, 1, 1, ur, &mc.surfaces[2]), 0);
    const double tilt = std::tan(1.0 * std::acos(-1.0) / 180.0);
    for (std::size_t k = 0; k < mc.surfaces[2].cp.size(); k += 3)
        mc.surfaces[2].cp[k + 2] = (mc.surfaces[2].cp[k] - 10.0) * tilt;
    std::vector<int> words(at(mc.mesh.edge.num), 0);
    std::vector<double> weights(at(mc.mesh.loop.num), 0.0);
    ASSERT_EQ(srfit2MergeRegionSimpleSurf(mc.mesh, mc.prop, words.data(), 0.2, 3.0, 1.0, 6.0, 2,
                                          mc.flags.data(), mc.proxies.data(), mc.surfaces.data(),
                                          mc.map.data(), weights.data()),
              0);
    EXPECT_EQ(mc.live(), 1);
    const Bsf& s = mc.surfaces[2];
    EXPECT_EQ(s.mu, 2);
    EXPECT_EQ(s.mv, 2);
    EXPECT_EQ(s.nsgmu, 2);
    EXPECT_EQ(s.nsgmv, 2);
    EXPECT_EQ(mc.proxies[2].surf.type, 2);
    for (double u : {1.0, 10.0, 19.0}) {
        const double uv[2] = {u, 3.0};
        double p[3];
        ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
        EXPECT_NEAR(p[2], 0.0, 1e-6);
    }
    for (int l = 1; l < mc.mesh.loop.num; l++) {
        EXPECT_FALSE(std::isnan(weights[at(l)]));
        EXPECT_LT(weights[at(l)], 1e-6);
    }

    MergeCase none(strip(20, 6, [](int) { return 0.0; }).mesh, 2, band);
    none.surfaces[1] = refine::flatPlane();  // region 2, the larger, has no surface
    ASSERT_EQ(none.run(), 0);
    EXPECT_EQ(none.live(), 2);
}

// The least-squares plane z = a x + b y + c through the given points (normal equations, Cramer's
// rule): the independent truth a refit over them is checked against.
std::array<double, 3> planeThrough(const std::vector<std::array<double, 3>>& pts) {
    double m[3][3] = {}, r[3] = {};
    for (const auto& p : pts) {
        const double row[3] = {p[0], p[1], 1.0};
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) m[i][j] += row[i] * row[j];
            r[i] += row[i] * p[2];
        }
    }
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    std::array<double, 3> out{};
    for (int k = 0; k < 3; k++) {
        double mk[3][3];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) mk[i][j] = j == k ? r[i] : m[i][j];
        out[at(k)] = det(mk) / d;
    }
    return out;
}

// The entry writes its refits into the caller's tables: two bands of one inclined plane
// z = 0.25 x + 0.1 y, the larger band's simple surface tilted by 1 degree from it. After the
// merge the survivor's simple surface and polynomial frame are the refit over the union, which
// lies on the plane fitted independently through the union's vertices; the entries of the region
// merged away stay as they were.
TEST(SimpleMerge, EntryWritesTheSurvivorsRefitIntoTheTables) {
    const double tilt = std::tan(1.0 * std::acos(-1.0) / 180.0);
    NamedMesh g = grids::gridMesh(20, 6, [](int i, int j) {
        return Point3{double(i), double(j), 0.25 * i + 0.1 * j};
    });
    auto band = [](int l) { return column(l, 20) < 8 ? 1 : 2; };
    MergeCase mc(g.mesh, 2, band);
    mc.surfaces[1] = refine::flatPlane(5.0);
    const std::vector<double> before1 = mc.surfaces[1].cp;
    const double ur[2] = {-100.0, 100.0};
    ASSERT_EQ(cagdCreParaBsf(2, 1, 2, ur, 2, 1, 1, ur, &mc.surfaces[2]), 0);
    for (std::size_t k = 0; k < mc.surfaces[2].cp.size(); k += 3) {
        const double x = mc.surfaces[2].cp[k], y = mc.surfaces[2].cp[k + 1];
        mc.surfaces[2].cp[k + 2] = 0.25 * x + 0.1 * y + (x - 10.0) * tilt;
    }
    mc.proxies[1].surf.type = 7;  // markers: the merged-away entry stays, the survivor's changes
    mc.proxies[2].surf.type = 7;
    ASSERT_EQ(mc.run(), 0);
    ASSERT_EQ(mc.live(), 1);
    for (int l = 1; l < mc.mesh.loop.num; l++) EXPECT_EQ(mc.map[at(l)], 2);

    std::vector<std::array<double, 3>> pts;
    double xmin = 1e100, xmax = -1e100;
    for (int v = 0; v < mc.mesh.vrtx.num; v++) {
        double p[3];
        meshVrtxPoint(mc.mesh, v, p);
        pts.push_back({p[0], p[1], p[2]});
        xmin = std::min(xmin, p[0]);
        xmax = std::max(xmax, p[0]);
    }
    const std::array<double, 3> abc = planeThrough(pts);
    const double len = std::sqrt(abc[0] * abc[0] + abc[1] * abc[1] + 1.0);
    const double normal[3] = {-abc[0] / len, -abc[1] / len, 1.0 / len};
    auto offPlane = [&](const double* q) {
        return std::fabs(q[2] - (abc[0] * q[0] + abc[1] * q[1] + abc[2])) / len;
    };

    // The survivor's polynomial proxy: the quadric frame of the union, normal to the plane.
    const PolyProxy& q = mc.proxies[2];
    EXPECT_EQ(q.surf.type, 2);
    const double* n2 = q.axis.axis2;
    EXPECT_NEAR(std::fabs(n2[0] * normal[0] + n2[1] * normal[1] + n2[2] * normal[2]), 1.0, 1e-9);
    EXPECT_LT(offPlane(q.centre), 1e-9);
    EXPECT_GE(q.centre[0], xmin);
    EXPECT_LE(q.centre[0], xmax);

    // The survivor's simple surface: on the plane across its whole domain, covering the union.
    const Bsf& s = mc.surfaces[2];
    ASSERT_GT(s.mu, 0);
    ASSERT_FALSE(s.brku.empty());
    ASSERT_FALSE(s.brkv.empty());
    double smin = 1e100, smax = -1e100, worst = 0.0;
    for (int i = 0; i <= 8; i++)
        for (int j = 0; j <= 8; j++) {
            const double uv[2] = {s.brku.front() + i * (s.brku.back() - s.brku.front()) / 8,
                                  s.brkv.front() + j * (s.brkv.back() - s.brkv.front()) / 8};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
            worst = std::max(worst, offPlane(p));
            smin = std::min(smin, p[0]);
            smax = std::max(smax, p[0]);
        }
    EXPECT_LT(worst, 1e-6);
    EXPECT_LE(smin, xmin);
    EXPECT_GE(smax, xmax);

    // The region merged away keeps its entries for the table's owner.
    EXPECT_EQ(mc.proxies[1].surf.type, 7);
    EXPECT_EQ(mc.surfaces[1].cp, before1);
}

// The general flex surface: four vertices give the bilinear plane over twice their box, widened
// by 0.02 of that span; a paraboloid grid of 81 vertices is fitted closely on 2 x 2 segments.
TEST(SimpleMerge, GeneralFlexSurfaceOfFewAndManyVertices) {
    const LocalAxis world{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double centre[3] = {0, 0, 0};
    {
        NamedMesh g = grids::grid(1, 1);  // one unit square: two triangles, four vertices
        const int list[2] = {1, 2};
        PolySrf poly{};
        int made = 0;
        Bsf s;
        refine::Log log({26731});
        ASSERT_EQ(
            srfit2CalcGeneralFlexSurf(g.mesh, 2, list, centre, world, 3, 3, 2, 2, poly, &made, &s),
            0);
        log.finish();
        EXPECT_EQ(made, 1);
        EXPECT_EQ(s.mu, 1);
        EXPECT_EQ(s.mv, 1);
        EXPECT_EQ(refine::intValues(log.text(), "**few_polygon_pntnum="), std::vector<int>{4});
        ASSERT_EQ(s.brku.size(), 2u);
        EXPECT_NEAR(s.brku.front(), -0.54, 1e-12);
        EXPECT_NEAR(s.brku.back(), 1.54, 1e-12);
        EXPECT_NEAR(s.brkv.front(), -0.54, 1e-12);
        EXPECT_NEAR(s.brkv.back(), 1.54, 1e-12);
        const double uv[2] = {1.5, -0.5};
        double p[3];
        ASSERT_EQ(cagdEvalBsf(s, uv, p), 0);
        EXPECT_NEAR(p[0], 1.5, 1e-12);
        EXPECT_NEAR(p[1], -0.5, 1e-12);
        EXPECT_NEAR(p[2], 0.0, 1e-12);
        cagdFreBsf(&s);
    }
    {
        NamedMesh g = grids::gridMesh(8, 8, [](int i, int j) {
            const double x = i - 4.0, y = j - 4.0;
            return Point3{x, y, 0.05 * (x * x + y * y)};
        });
        std::vector<int> list;
        for (int l = 1; l < g.mesh.loop.num; l++) list.push_back(l);
        PolySrf poly{};
        poly.type = 2;
        poly.coef[0] = 0.05;  // u^2
        poly.coef[2] = 0.05;  // v^2
        int made = 0;
        Bsf s;
        ASSERT_EQ(srfit2CalcGeneralFlexSurf(g.mesh, static_cast<int>(list.size()), list.data(),
                                            centre, world, 3, 3, 2, 2, poly, &made, &s),
                  0);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(s.mu, 3);
        EXPECT_EQ(s.nsgmu, 2);
        EXPECT_EQ(s.nsgmv, 2);
        EXPECT_NEAR(s.brku.front(), -4.16, 1e-9);
        EXPECT_NEAR(s.brku.back(), 4.16, 1e-9);
        for (int v = 0; v < g.mesh.vrtx.num; v++) {
            double p[3];
            meshVrtxPoint(g.mesh, v, p);
            const double uv[2] = {p[0], p[1]};
            double q[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, q), 0);
            EXPECT_NEAR(q[2], p[2], 1e-3) << "vertex " << v;
        }
        cagdFreBsf(&s);
    }
}

}  // namespace
