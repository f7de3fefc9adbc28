// Group finders: seeds by decreasing area, growth over a hand-made fragment adjacency, the pair
// tests of the sphere and fillet finders at their tolerances, base groups, the fillet spine rate
// and the stream finder's flow members.
#include "classify/groupfind.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "classify/domaineval.h"
#include "classify/freegroup.h"
#include "classify/groupcheck.h"
#include "tests/support/named_meshes.h"

namespace {

// Fragments of whole loops of a mesh, with synthetic properties and a hand-made adjacency.
struct Frags {
    NamedMesh g;
    int nfrag = 0;
    std::vector<int> fragOf;  // one fragment per loop
    PolygonSet set;
    std::vector<FragProp> prop;
    std::vector<FragPattern> pattern;
    std::vector<unsigned char> adj;
    std::vector<unsigned char> inchart;
    PolygonProp pp{};
    GeomProp gp;

    Frags(NamedMesh mesh, int n) : g(std::move(mesh)), nfrag(n) {
        const int nloop = g.mesh.loop.num;
        fragOf.assign(static_cast<size_t>(nloop), 0);
        prop.assign(static_cast<size_t>(n) + 1, FragProp{});
        pattern.assign(static_cast<size_t>(n) + 1, FragPattern{});
        adj.assign(static_cast<size_t>((n + 1) * (n + 1) + 7) / 8, 0);
        inchart.assign(static_cast<size_t>(nloop), 1);
        pp.center.resize(static_cast<size_t>(nloop));
        pp.normal.resize(static_cast<size_t>(nloop));
        pp.area.resize(static_cast<size_t>(nloop));
        EXPECT_EQ(poly2AlcGeomProp(nloop, &gp), 0);
    }
    int rowlen() const { return nfrag + 1; }
    void touch(int a, int b) {
        for (int k : {a * rowlen() + b, b * rowlen() + a}) adj[k / 8] |= 1u << (k % 8);
    }
    // Loops first..last belong to fragment f.
    void loops(int f, int first, int last) {
        for (int p = first; p <= last; p++) fragOf[p] = f;
    }
    void finish() { ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, nfrag, fragOf.data(), &set), 0); }
    void pat(int f, int zone, int shape, int chart, double area) {
        pattern[f].zone = static_cast<uint8_t>(zone);
        pattern[f].shape = static_cast<uint8_t>(shape);
        pattern[f].chart = chart;
        prop[f].area = area;
    }
    // Polygon p: centroid, unit normal, signed curvature k; valid.
    void put(int p, std::array<double, 3> c, std::array<double, 3> n, double k) {
        for (int i = 0; i < 3; i++) {
            pp.center[p][i] = static_cast<float>(c[i]);
            pp.normal[p][i] = static_cast<float>(n[i]);
        }
        gp.kappa[p] = {0.0f, static_cast<float>(k)};
        gp.direction[p] = {1.0f, 0.0f, 0.0f};
        gp.valid[p] = 1;
    }
};

NamedMesh stripOf(int nloop) {
    return openStrip((nloop + 1) / 2);
}

using Finder = int (*)(const MeshData&, const PolygonProp&, const GeomProp&, const RegionParam&,
                       int, const PolygonSet&, const FragProp*, int, const unsigned char*,
                       const FragPattern*, const unsigned char*, int*, int*);

std::vector<int> run(Finder finder, const Frags& f, const RegionParam& param, int* count,
                     int* status) {
    std::vector<int> map(static_cast<size_t>(f.nfrag) + 1, -1);
    *status = finder(f.g.mesh, f.pp, f.gp, param, f.nfrag, f.set, f.prop.data(), f.rowlen(),
                     f.adj.data(), f.pattern.data(), f.inchart.data(), count, map.data());
    return map;
}

}  // namespace

TEST(GroupFind, PlaneFragmentsEachMakeAGroupByDecreasingArea) {
    Frags f(stripOf(6), 3);
    f.loops(1, 1, 2), f.loops(2, 3, 4), f.loops(3, 5, 6);
    f.finish();
    f.pat(1, 1, 1, 0, 5.0), f.pat(2, 1, 1, 0, 9.0), f.pat(3, 1, 1, 0, 7.0);
    f.touch(1, 2);
    int count = -1, status = -1;
    const std::vector<int> map = run(srfit2FindPlaneGroup, f, RegionParam{}, &count, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(map, (std::vector<int>{0, 3, 1, 2}));
}

TEST(GroupFind, NoCandidateGivesNoGroup) {
    Frags f(stripOf(4), 2);
    f.loops(1, 1, 2), f.loops(2, 3, 4);
    f.finish();
    f.pat(1, 1, 9, 1, 1.0), f.pat(2, 1, 19, 0, 1.0);
    const Finder finders[] = {srfit2FindPlaneGroup, srfit2FindSphereGroup, srfit2FindCylinderGroup,
                              srfit2FindFilletGroup};
    for (Finder finder : finders) {
        int count = -1, status = -1;
        EXPECT_EQ(run(finder, f, RegionParam{}, &count, &status), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(count, 0);
    }
}

// Two adjacent sphere fragments of 10 polygons each on a sphere of radius 10 whose centres are
// spread a little, so the pair's rate is positive: the pair joins exactly when the tolerance
// reaches the rate. A third fragment of the same pattern in another chart never joins.
TEST(GroupFind, SpherePairJoinsWhenItsRateEqualsTheTolerance) {
    Frags f(stripOf(30), 3);
    f.loops(1, 1, 10), f.loops(2, 11, 20), f.loops(3, 21, 30);
    f.finish();
    for (int p = 1; p <= 30; p++) {
        const double a = 0.2 * p, jitter = 0.05 * ((p * 7) % 5);
        const std::array<double, 3> n{std::cos(a), std::sin(a), 0.0};
        f.put(p, {(10 + jitter) * n[0], (10 + jitter) * n[1], 0.0}, n, 0.1);
    }
    f.pat(1, 1, 2, 1, 3.0), f.pat(2, 1, 2, 1, 2.0), f.pat(3, 1, 2, 2, 1.0);
    f.touch(1, 2), f.touch(2, 3);
    std::vector<int> list;
    srfitPairPolygonList(f.set, f.nfrag, f.g.mesh.loop.num, f.inchart.data(), 1, 2, &list);
    ASSERT_EQ(list.size(), 20u);
    double rate = 0;
    ASSERT_EQ(srfit2EvalSphereDomain(f.g.mesh, f.pp, f.gp, 20, list.data(), &rate), 0);
    ASSERT_GT(rate, 0.0);

    struct Case {
        const char* what;
        double tol;
        int count;
        std::vector<int> map;
    };
    const Case cases[] = {
        {"equal", rate, 2, {0, 1, 1, 2}},
        {"one ulp below", std::nextafter(rate, 0.0), 3, {0, 1, 2, 3}},
        {"generous", 1e10, 2, {0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegionParam param{};
        param.extratol1 = c.tol;
        int count = -1, status = -1;
        EXPECT_EQ(run(srfit2FindSphereGroup, f, param, &count, &status), c.map);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(count, c.count);
    }
}

// Polygons of a quarter-round fillet of radius 2 along the x axis: their curvature centres lie on
// the axis line, so a straight spine carries them.
TEST(GroupFind, FilletRateOfCentresOnALine) {
    Frags f(stripOf(24), 2);
    for (int p = 1; p <= 24; p++) {
        const double a = 0.07 * (p % 6), x = 0.5 * p;
        f.put(p, {x, 2 * std::cos(a), 2 * std::sin(a)}, {0, std::cos(a), std::sin(a)}, 0.5);
    }
    std::vector<int> all;
    for (int p = 1; p <= 24; p++) all.push_back(p);
    double rate = -1;
    EXPECT_EQ(srfit2EvalFilletDomain1(f.pp, f.gp, 24, all.data(), &rate), 0);
    EXPECT_LT(rate, 1e-3);

    // Centres off the line by 0.4 alternately: the rate grows to about 0.4 / 2.
    Frags w(stripOf(24), 1);
    for (int p = 1; p <= 24; p++) {
        const double off = (p % 2 == 0) ? 0.4 : -0.4;
        w.put(p, {0.5 * p, off, 2.0}, {0, 0, 1}, 0.5);
    }
    EXPECT_EQ(srfit2EvalFilletDomain1(w.pp, w.gp, 24, all.data(), &rate), 0);
    EXPECT_NEAR(rate, 0.2, 0.03);

    // A valid polygon without curvature puts no centre at infinity: it is left out.
    f.put(5, {2.5, 0, 0}, {0, 0, 1}, 0.0);
    EXPECT_EQ(srfit2EvalFilletDomain1(f.pp, f.gp, 24, all.data(), &rate), 0);
    EXPECT_TRUE(std::isfinite(rate));
    EXPECT_LT(rate, 1e-3);

    // Too few centres for the spine: its status, rate 0.
    struct Few {
        int n;
        int status;
    };
    for (const Few& c : {Few{4, 1}, Few{1, 2}, Few{0, 0}}) {
        std::vector<int> list(all.begin() + 5, all.begin() + 5 + c.n);
        rate = -1;
        EXPECT_EQ(srfit2EvalFilletDomain1(f.pp, f.gp, c.n, list.data(), &rate), c.status) << c.n;
        EXPECT_EQ(rate, 0.0);
    }
}

// A fillet pair with fewer than five valid in-chart polygons is never joined; with enough it
// joins, and the shape byte of the neighbour is not compared.
TEST(GroupFind, FilletPairNeedsFiveInChartPolygons) {
    struct Case {
        const char* what;
        int outOfChart;  // loops of each fragment whose in-chart flag is cleared
        int shape2;      // shape byte of fragment 2
        int count;
    };
    const Case cases[] = {
        {"four in chart", 4, 7, 2},
        {"twelve in chart", 0, 7, 1},
        {"neighbour of another shape", 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frags f(stripOf(12), 2);
        f.loops(1, 1, 6), f.loops(2, 7, 12);
        f.finish();
        for (int p = 1; p <= 12; p++) {
            const double a = 0.07 * (p % 6);
            f.put(p, {0.5 * p, 2 * std::cos(a), 2 * std::sin(a)}, {0, std::cos(a), std::sin(a)},
                  0.5);
        }
        for (int k = 0; k < c.outOfChart; k++) f.inchart[1 + k] = f.inchart[7 + k] = 0;
        f.pat(1, 2, 7, 1, 2.0), f.pat(2, 2, c.shape2, 1, 1.0);
        f.touch(1, 2);
        RegionParam param{};
        param.extratol2 = 1e10;
        int count = -1, status = -1;
        run(srfit2FindFilletGroup, f, param, &count, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(count, c.count);
    }
}

// Base fragments: one group each, numbered by decreasing area, whatever the adjacency.
TEST(GroupFind, BaseFragmentsAreGroupsOfOne) {
    Frags f(stripOf(10), 5);
    for (int k = 1; k <= 5; k++) f.loops(k, 2 * k - 1, 2 * k);
    f.finish();
    const double area[6] = {0, 4, 1, 3, 8, 2};
    for (int k = 1; k <= 5; k++) f.pat(k, 1, k == 3 ? 9 : 19, 0, area[k]);
    for (int a = 1; a <= 5; a++) {
        for (int b = a + 1; b <= 5; b++) f.touch(a, b);
    }
    int count = -1;
    std::vector<int> map(6, -1);
    EXPECT_EQ(srfit3FindBaseGroup(f.g.mesh, f.pp, f.gp, RegionParam{}, ErrorInfo{}, 5, f.set,
                                  f.prop.data(), f.rowlen(), f.adj.data(), f.pattern.data(),
                                  f.inchart.data(), &count, map.data()),
              0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(map, (std::vector<int>{0, 2, 4, 0, 1, 3}));
}
