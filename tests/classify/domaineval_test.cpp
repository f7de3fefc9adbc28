// Domain evaluators on polygons whose centroids, normals and curvatures are set from known
// surfaces (spheres, cylinders, planes), over small meshes that supply the polygon rings.
#include "classify/domaineval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mesh/walk.h"
#include "numerics/axes.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double rad(double deg) {
    return deg * kPi / 180.0;
}

// A grid of nx x ny unit squares in z = 0, each split into two triangles counter-clockwise from
// +z: square (i, j) gives the lower loop 2 (j nx + i) + 1, with centroid (i + 2/3, j + 1/3), and
// the upper loop 2 (j nx + i) + 2, with centroid (i + 1/3, j + 2/3). Lower loops only border
// upper loops.
NamedMesh gridMesh(int nx, int ny) {
    std::vector<double> soup;
    auto add = [&soup](double x, double y) { soup.insert(soup.end(), {x, y, 0.0}); };
    for (int j = 0; j < ny; j++) {
        for (int i = 0; i < nx; i++) {
            add(i, j), add(i + 1, j), add(i + 1, j + 1);
            add(i, j), add(i + 1, j + 1), add(i, j + 1);
        }
    }
    return buildNamed(soup);
}

// The flat centroid of loop p of a grid nx squares wide.
std::array<double, 2> gridCentroid(int nx, int p) {
    const int cell = (p - 1) / 2, i = cell % nx, j = cell / nx;
    return (p % 2 == 1) ? std::array<double, 2>{i + 2.0 / 3.0, j + 1.0 / 3.0}
                        : std::array<double, 2>{i + 1.0 / 3.0, j + 2.0 / 3.0};
}

// A zigzag strip of n triangles: loop t borders loops t - 1 and t + 1.
NamedMesh chainMesh(int n) {
    std::vector<double> soup;
    for (int t = 0; t < n; t++) {
        const int c[3] = {t, (t % 2 == 0) ? t + 2 : t + 1, (t % 2 == 0) ? t + 1 : t + 2};
        for (int k : c) soup.insert(soup.end(), {0.5 * k, (k % 2 == 0) ? 0.0 : 1.0, 0.0});
    }
    return buildNamed(soup);
}

// Swaps the numbers of loops a and b throughout the mesh.
void swapLoops(MeshData* m, int a, int b) {
    std::swap(m->loop.list[a], m->loop.list[b]);
    for (int e = 0; e < m->edge.num; e++) {
        MeshEdge& x = m->edge.list[e];
        for (int* l : {&x.loopA, &x.loopB}) {
            if (*l == a) {
                *l = b;
            } else if (*l == b) {
                *l = a;
            }
        }
    }
}

using Vec = std::array<double, 3>;

// Polygon and curvature properties set per polygon; every polygon starts without a curvature.
struct Props {
    PolygonProp pp{};
    GeomProp gp;

    explicit Props(int nloop) {
        pp.center.resize(static_cast<size_t>(nloop));
        pp.normal.resize(static_cast<size_t>(nloop));
        EXPECT_EQ(poly2AlcGeomProp(nloop, &gp), 0);
    }
    // Polygon p: centroid, unit normal, signed curvature k, principal direction; valid.
    void put(int p, const Vec& centroid, const Vec& normal, double k, const Vec& dir = {1, 0, 0}) {
        for (int c = 0; c < 3; c++) {
            pp.center[p][c] = static_cast<float>(centroid[c]);
            pp.normal[p][c] = static_cast<float>(normal[c]);
            gp.direction[p][c] = static_cast<float>(dir[c]);
        }
        gp.kappa[p] = {0.0f, static_cast<float>(k)};
        gp.valid[p] = 1;
    }
    // Polygon p on the cylinder of radius r about the z axis at angle phi (degrees) and height z,
    // outward normal, curvature 1/r (its centre lies on the axis).
    void cylinder(int p, double r, double phi, double z) {
        const double c = std::cos(rad(phi)), s = std::sin(rad(phi));
        put(p, {r * c, r * s, z}, {c, s, 0}, 1.0 / r);
    }
    // Polygon p with the curvature centre `centre`: normal +z, curvature k.
    void centred(int p, const Vec& centre, double k = 1.0) {
        put(p, {centre[0], centre[1], centre[2] + 1.0 / k}, {0, 0, 1}, k);
    }
};

std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int p = first; p <= last; p++) v.push_back(p);
    return v;
}

// Every member on one domain.
struct AllRates {
    int status[7];
    double rate[7];
    double openang2 = -1, radius = -1, openang3 = -1;
};

AllRates rateAll(const MeshData& mesh, const Props& pr, const std::vector<int>& list) {
    AllRates r{};
    const int n = static_cast<int>(list.size());
    const int* l = list.data();
    r.status[0] = srfit2EvalSphereDomain(mesh, pr.pp, pr.gp, n, l, &r.rate[0]);
    r.status[1] = srfit2EvalCylinderDomain(mesh, pr.pp, pr.gp, n, l, &r.rate[1]);
    r.status[2] = srfit2EvalStreamDomain(mesh, pr.pp, pr.gp, n, l, &r.rate[2]);
    r.status[3] = srfit2EvalFilletDomain2(mesh, pr.pp, pr.gp, n, l, &r.rate[3], &r.openang2);
    r.status[4] =
        srfit2EvalFilletDomain3(mesh, pr.pp, pr.gp, n, l, &r.rate[4], &r.radius, &r.openang3);
    r.status[5] = srfit2EvalSweepDomain(mesh, pr.pp, pr.gp, n, l, &r.rate[5]);
    r.status[6] = srfit2EvalSimpleDomain(mesh, pr.pp, pr.gp, n, l, &r.rate[6]);
    return r;
}

const char* const kMember[7] = {"sphere",  "cylinder", "stream", "fillet2",
                                "fillet3", "sweep",    "simple"};

}  // namespace

// --- Sphere and cylinder ---

TEST(DomainEval, SphereAndCylinderRatesOfKnownPatches) {
    // Sphere patch R = 10 (k = 0.1): polar angles 20..70 degrees, 12 around; every centre is the
    // sphere's centre. Cylinder R = 10, height 20, full turn: 36 around x 20 rows at z = j + 0.5;
    // the centres lie on the axis, spread evenly over its height, so the sphere rate is the
    // standard deviation of the heights over R: sqrt((20^2 - 1) / 12) / 10 (about 20 / (sqrt(12)
    // 10)). Inner normals with k = -0.1 give the same centres.
    const double sphereOfCylinder = std::sqrt((20.0 * 20.0 - 1.0) / 12.0) / 10.0;
    EXPECT_NEAR(sphereOfCylinder, 20.0 / (std::sqrt(12.0) * 10.0), 0.002);
    struct Case {
        const char* what;
        bool sphere;
        double side;  // +1 outer normals, -1 inner normals
        double sphereRate, cylinderRate;
    };
    const Case cases[] = {
        {"sphere", true, 1.0, 0.0, 0.0},
        {"sphere, inner normals", true, -1.0, 0.0, 0.0},
        {"cylinder", false, 1.0, sphereOfCylinder, 0.0},
        {"cylinder, inner normals", false, -1.0, sphereOfCylinder, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Props pr(800);
        std::vector<int> list;
        int p = 1;
        if (c.sphere) {
            for (int i = 0; i < 6; i++) {
                for (int j = 0; j < 12; j++, p++) {
                    const double th = rad(20.0 + 10.0 * i), ph = rad(30.0 * j);
                    const Vec n = {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph),
                                   std::cos(th)};
                    pr.put(p, {10 * n[0], 10 * n[1], 10 * n[2]},
                           {c.side * n[0], c.side * n[1], c.side * n[2]}, 0.1 * c.side);
                    list.push_back(p);
                }
            }
        } else {
            for (int j = 0; j < 20; j++) {
                for (int i = 0; i < 36; i++, p++) {
                    const double ph = rad(10.0 * i);
                    pr.put(p, {10 * std::cos(ph), 10 * std::sin(ph), j + 0.5},
                           {c.side * std::cos(ph), c.side * std::sin(ph), 0}, 0.1 * c.side);
                    list.push_back(p);
                }
            }
        }
        const MeshData none{};
        double sphere = -1, cylinder = -1;
        const int n = static_cast<int>(list.size());
        ASSERT_EQ(srfit2EvalSphereDomain(none, pr.pp, pr.gp, n, list.data(), &sphere), 0);
        ASSERT_EQ(srfit2EvalCylinderDomain(none, pr.pp, pr.gp, n, list.data(), &cylinder), 0);
        EXPECT_NEAR(sphere, c.sphereRate, 1e-6);
        EXPECT_NEAR(cylinder, c.cylinderRate, 1e-6);
        if (!c.sphere) {
            EXPECT_NEAR(sphere, 0.577, 0.05);
        }
    }
}

// Polygons without a valid curvature, and valid ones whose curvature is below 1e-10 (their
// centre would lie at infinity), are left out of the centres and of the mean radius.
TEST(DomainEval, PolygonsWithoutFiniteCentreAreIgnored) {
    Props pr(200);
    std::vector<int> base;
    for (int i = 0; i < 40; i++) {
        pr.cylinder(i + 1, 5.0, 9.0 * i, 0.25 * i);
        base.push_back(i + 1);
    }
    const MeshData none{};
    double sphere0 = -1, cylinder0 = -1;
    ASSERT_EQ(srfit2EvalSphereDomain(none, pr.pp, pr.gp, 40, base.data(), &sphere0), 0);
    ASSERT_EQ(srfit2EvalCylinderDomain(none, pr.pp, pr.gp, 40, base.data(), &cylinder0), 0);
    EXPECT_GT(sphere0, 0.5);
    EXPECT_LT(cylinder0, 1e-6);

    std::vector<int> mixed = base;
    pr.put(101, {100, 0, 0}, {1, 0, 0}, 0.0);    // valid, no curvature
    pr.put(102, {0, 100, 0}, {0, 1, 0}, 1e-11);  // valid, below 1e-10
    pr.put(103, {3, 3, 3}, {0, 0, 1}, 7.0);
    pr.gp.valid[103] = 0;  // not valid
    mixed.insert(mixed.begin() + 10, {101, 102, 103});
    mixed.push_back(0);  // the exterior
    const int n = static_cast<int>(mixed.size());
    double sphere = -1, cylinder = -1, simple = -1;
    ASSERT_EQ(srfit2EvalSphereDomain(none, pr.pp, pr.gp, n, mixed.data(), &sphere), 0);
    ASSERT_EQ(srfit2EvalCylinderDomain(none, pr.pp, pr.gp, n, mixed.data(), &cylinder), 0);
    EXPECT_EQ(sphere, sphere0);
    EXPECT_EQ(cylinder, cylinder0);
    ASSERT_EQ(srfit2EvalSimpleDomain(none, pr.pp, pr.gp, n, mixed.data(), &simple), 0);
    EXPECT_TRUE(std::isfinite(simple));
}

// A domain without a valid polygon rates 0 in every member (so a positive tolerance accepts it).
TEST(DomainEval, DomainWithoutValidPolygonRatesZeroInEveryMember) {
    const NamedMesh g = gridMesh(4, 4);
    ASSERT_EQ(g.status, 0);
    struct Case {
        const char* what;
        double k;
        bool valid;
        int n;
    };
    const Case cases[] = {
        {"no valid flag", 0.5, false, 32},
        {"zero curvature", 0.0, true, 32},
        {"empty list", 0.5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Props pr(g.mesh.loop.num);
        for (int p = 1; p <= 32; p++) {
            pr.put(p, {double(p), 0, 0}, {0, 0, 1}, c.k);
            pr.gp.valid[p] = c.valid ? 1 : 0;
        }
        const std::vector<int> list = range(1, c.n);
        AllRates r = rateAll(g.mesh, pr, list);
        for (int k = 0; k < 7; k++) {
            if (c.k == 0.0 && k == 2) continue;  // the stream member reads directions only
            EXPECT_EQ(r.status[k], 0) << kMember[k];
            EXPECT_EQ(r.rate[k], 0.0) << kMember[k];
        }
        EXPECT_EQ(r.openang2, 0.0);
        EXPECT_EQ(r.radius, 0.0);
        EXPECT_EQ(r.openang3, 0.0);
    }
}

// --- Stream ---

TEST(DomainEval, StreamRateIsTheMeanCrossingAngle) {
    const NamedMesh g = gridMesh(6, 6);
    ASSERT_EQ(g.status, 0);
    const double c60 = std::cos(rad(60)), s60 = std::sin(rad(60));
    struct Case {
        const char* what;
        Vec lower, upper;  // directions of the lower and the upper loops
        bool upperValid, upperListed;
        double rate;
    };
    const Case cases[] = {
        {"parallel", {1, 0, 0}, {1, 0, 0}, true, true, 0.0},
        {"opposite", {1, 0, 0}, {-1, 0, 0}, true, true, 0.0},
        {"crossing at right angles", {1, 0, 0}, {0, 1, 0}, true, true, 90.0},
        {"crossing at 60 degrees", {1, 0, 0}, {c60, s60, 0}, true, true, 60.0},
        {"crossing at 120 degrees", {1, 0, 0}, {-c60, s60, 0}, true, true, 60.0},
        {"neighbours not valid", {1, 0, 0}, {0, 1, 0}, false, true, 0.0},
        {"neighbours not listed", {1, 0, 0}, {0, 1, 0}, true, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Props pr(g.mesh.loop.num);
        std::vector<int> list;
        for (int p = 1; p < g.mesh.loop.num; p++) {
            const bool lower = p % 2 == 1;
            pr.put(p, {0, 0, 0}, {0, 0, 1}, 0.0, lower ? c.lower : c.upper);
            if (!lower && !c.upperValid) pr.gp.valid[p] = 0;
            if (lower || c.upperListed) list.push_back(p);
        }
        double rate = -1;
        ASSERT_EQ(srfit2EvalStreamDomain(g.mesh, pr.pp, pr.gp, static_cast<int>(list.size()),
                                         list.data(), &rate),
                  0);
        EXPECT_NEAR(rate, c.rate, 1e-4);
    }
}

// A broken polygon ring ends the ring-walking members with its status and zero outputs.
TEST(DomainEval, BrokenRingGivesItsStatusAndZeroRates) {
    for (int status : {1, 3}) {
        SCOPED_TRACE(status);
        NamedMesh m = status == 3 ? fan(17) : gridMesh(4, 4);
        ASSERT_EQ(m.status, 0);
        MeshData& mesh = m.mesh;
        if (status == 3) {
            swapLoops(&mesh, 0, 1);  // loop 1 becomes the rim of 17 edges
        } else {
            // Loop 1's first edge becomes an edge that loop 1 does not lie on.
            const int e = mesh.loop.list[20].edge;
            ASSERT_TRUE(mesh.edge.list[e].loopA != 1 && mesh.edge.list[e].loopB != 1);
            mesh.loop.list[1].edge = e;
        }
        Props pr(mesh.loop.num);
        for (int p = 1; p < mesh.loop.num; p++) {
            pr.put(p, {std::cos(p), std::sin(p), 0.1 * p}, {0, 0, 1}, 0.5, {1, 0, 0});
        }
        const std::vector<int> list = range(1, mesh.loop.num - 1);
        const AllRates r = rateAll(mesh, pr, list);
        for (int k : {2, 3, 4}) {
            EXPECT_EQ(r.status[k], status) << kMember[k];
            EXPECT_EQ(r.rate[k], 0.0) << kMember[k];
        }
        EXPECT_EQ(r.openang2, 0.0);
        EXPECT_EQ(r.radius, 0.0);
        EXPECT_EQ(r.openang3, 0.0);
    }
}

// --- Fillet ---

// With fewer than 5 valid polygons no spine exists: the rate is set, openang stays 0.
TEST(DomainEval, FilletWithFewerThanFivePolygonsHasRateButNoOpening) {
    // Two neighbours with centres at heights 0 and 2: one smoothing pass takes both to 1, so
    // every centre moves by 1 and the rate is 1 / R = 0.1.
    const NamedMesh two = chainMesh(2);
    ASSERT_EQ(two.status, 0);
    Props pr(two.mesh.loop.num);
    pr.cylinder(1, 10.0, 0.0, 0.0);
    pr.cylinder(2, 10.0, 90.0, 2.0);
    const std::vector<int> list = {1, 2};
    double rate = -1, radius = -1, openang = -1;
    ASSERT_EQ(
        srfit2EvalFilletDomain3(two.mesh, pr.pp, pr.gp, 2, list.data(), &rate, &radius, &openang),
        0);
    EXPECT_NEAR(rate, 0.1, 1e-6);
    EXPECT_NEAR(radius, 10.0, 1e-5);
    EXPECT_EQ(openang, 0.0);

    // Four polygons spread over 90 degrees.
    const NamedMesh four = chainMesh(4);
    Props pr4(four.mesh.loop.num);
    for (int p = 1; p <= 4; p++) pr4.cylinder(p, 10.0, 30.0 * (p - 1), p);
    const std::vector<int> list4 = range(1, 4);
    ASSERT_EQ(srfit2EvalFilletDomain2(four.mesh, pr4.pp, pr4.gp, 4, list4.data(), &rate, &openang),
              0);
    EXPECT_GT(rate, 0.0);
    EXPECT_EQ(openang, 0.0);
}

// A fillet strip on a cylinder about the z axis: the grid's x becomes the angle about the axis and
// its y the height, so every centre lies on the axis and the opening angle of a slice is the
// spread of its centroids' angles.
TEST(DomainEval, FilletOpeningAngleOfAQuarterCylinder) {
    const int nx = 10, ny = 12;  // 240 polygons: one slice
    const NamedMesh g = gridMesh(nx, ny);
    ASSERT_EQ(g.status, 0);
    Props pr(g.mesh.loop.num);
    for (int p = 1; p < g.mesh.loop.num; p++) {
        const std::array<double, 2> xy = gridCentroid(nx, p);
        pr.cylinder(p, 10.0, 90.0 * xy[0] / nx, xy[1]);
    }
    const std::vector<int> list = range(1, g.mesh.loop.num - 1);
    double rate = -1, radius = -1, openang = -1;
    ASSERT_EQ(srfit2EvalFilletDomain3(g.mesh, pr.pp, pr.gp, static_cast<int>(list.size()),
                                      list.data(), &rate, &radius, &openang),
              0);
    // Centroid angles run from 90 (1/3) / 10 = 3 to 90 (9 + 2/3) / 10 = 87 degrees.
    EXPECT_NEAR(openang, 84.0, 0.5);
    EXPECT_NEAR(radius, 10.0, 1e-5);
    EXPECT_LT(rate, 0.05);  // the centres move only along the axis, by less than half a unit
}

// m / 256 + 1 slices: 300 polygons make two. The strip's lower seven rows span 2..58 degrees and
// its upper eight rows 62..118: two slices give 56 degrees, one slice (240 polygons) the whole
// spread.
TEST(DomainEval, FilletSlicesPerTwoHundredFiftySixPolygons) {
    struct Case {
        int nx;
        double openang;
    };
    const Case cases[] = {
        {10, 56.0},  // 300 polygons: angles 60 x / 10 within each half
        {8, 115.0},  // 240 polygons: 60 (1/3) / 8 = 2.5 to 60 + 60 (7 + 2/3) / 8 = 117.5
    };
    const int ny = 15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nx);
        const NamedMesh g = gridMesh(c.nx, ny);
        ASSERT_EQ(g.status, 0);
        Props pr(g.mesh.loop.num);
        for (int p = 1; p < g.mesh.loop.num; p++) {
            const std::array<double, 2> xy = gridCentroid(c.nx, p);
            const double base = xy[1] < 7.5 ? 0.0 : 60.0;
            pr.cylinder(p, 10.0, base + 60.0 * xy[0] / c.nx, xy[1]);
        }
        const std::vector<int> list = range(1, g.mesh.loop.num - 1);
        double rate = -1, openang = -1;
        ASSERT_EQ(srfit2EvalFilletDomain2(g.mesh, pr.pp, pr.gp, static_cast<int>(list.size()),
                                          list.data(), &rate, &openang),
                  0);
        EXPECT_NEAR(openang, c.openang, 1.0);
    }
}

// A slice of 15 polygons or fewer is skipped: 285 polygons at heights 0..9 spread over 60
// degrees, and 15 or 16 isolated polygons at heights 11..20 spread over 150 degrees, which fall
// into the second of two slices.
TEST(DomainEval, FilletSliceOfFifteenPolygonsIsSkipped) {
    const NamedMesh g = gridMesh(20, 20);
    ASSERT_EQ(g.status, 0);
    for (int sparse : {15, 16}) {
        SCOPED_TRACE(sparse);
        Props pr(g.mesh.loop.num);
        std::vector<int> list;
        for (int i = 0; i < 285; i++) {
            pr.cylinder(i + 1, 10.0, 10.0 * (i % 7), 9.0 * i / 284.0);
            list.push_back(i + 1);
        }
        for (int s = 0; s < sparse; s++) {
            const int p = 2 * (16 * 20 + s) + 1;  // lower loops of row 16: no two are neighbours
            pr.cylinder(p, 10.0, 150.0 * s / (sparse - 1), 11.0 + 9.0 * s / (sparse - 1));
            list.push_back(p);
        }
        double rate = -1, openang = -1;
        ASSERT_EQ(srfit2EvalFilletDomain2(g.mesh, pr.pp, pr.gp, static_cast<int>(list.size()),
                                          list.data(), &rate, &openang),
                  0);
        EXPECT_NEAR(openang, sparse == 15 ? 60.0 : 150.0, 1.0);
    }
}

// --- Sweep ---

TEST(DomainEval, SweepRateMeasuresLocalPlanarityOfTheCentres) {
    const NamedMesh g = gridMesh(8, 8);
    ASSERT_EQ(g.status, 0);
    const std::vector<int> list = range(1, g.mesh.loop.num - 1);
    const int n = static_cast<int>(list.size());
    auto sweep = [&](const Props& pr) {
        double rate = -1;
        EXPECT_EQ(srfit2EvalSweepDomain(g.mesh, pr.pp, pr.gp, n, list.data(), &rate), 0);
        return rate;
    };
    // Centres on a tilted plane, and on a line (a cylinder): locally planar.
    Props plane(g.mesh.loop.num), line(g.mesh.loop.num);
    for (int p : list) {
        const std::array<double, 2> xy = gridCentroid(8, p);
        plane.centred(p, {xy[0], xy[1], 0.3 * xy[0] + 0.2 * xy[1] + 1.0});
        line.cylinder(p, 4.0, 45.0 * xy[0], xy[1]);
    }
    EXPECT_LT(sweep(plane), 1e-6);
    EXPECT_LT(sweep(line), 1e-6);
    // Centres alternating between heights +a and -a (R = 1, a small against the grid spacing):
    // each neighbourhood lies within a of the plane z = 0, so the mean distance from its own best
    // plane is at most a, and the rate grows in proportion to a.
    double rates[2];
    for (int k = 0; k < 2; k++) {
        const double a = 0.01 * (k + 1);
        Props zigzag(g.mesh.loop.num);
        for (int p : list) {
            const std::array<double, 2> xy = gridCentroid(8, p);
            zigzag.centred(p, {xy[0], xy[1], p % 2 == 1 ? a : -a});
        }
        rates[k] = sweep(zigzag);
        EXPECT_GT(rates[k], 0.5 * a);
        EXPECT_LE(rates[k], a + 1e-9);
    }
    EXPECT_NEAR(rates[1], 2.0 * rates[0], 1e-4 * rates[1]);  // centroids are floats
}

// The polygons (not 0) that p and two expansion steps over the sweep ring reach.
static std::set<int> neighbourhood(const MeshData& mesh, int p) {
    std::set<int> hood = {p};
    std::vector<int> last = {p};
    for (int step = 0; step < 2; step++) {
        std::vector<int> added;
        for (int q : last) {
            int count = 0, ring[kLoopWalkLimit];
            if (polyGetLoopRingSweep(mesh, q, &count, ring) != 0) continue;
            for (int r = 0; r < count; r++) {
                if (ring[r] != 0 && hood.insert(ring[r]).second) added.push_back(ring[r]);
            }
        }
        last = added;
    }
    return hood;
}

// A polygon whose neighbourhood would pass 256 polygons adds nothing. On a double cone of 140
// triangles per side some neighbourhoods reach into both apex fans and pass 256; a domain of
// just those polygons, with centres off any plane, rates 0. With 60 per side every
// neighbourhood stays within 256 and the same centres rate above 0.
TEST(DomainEval, SweepNeighbourhoodHoldsAtMost256Polygons) {
    for (int k : {60, 140}) {
        SCOPED_TRACE(k);
        const NamedMesh m = bicone(k);
        ASSERT_EQ(m.status, 0);
        Props pr(m.mesh.loop.num);
        std::vector<int> list;
        std::vector<std::set<int>> hoods(static_cast<size_t>(m.mesh.loop.num));
        for (int p = 1; p < m.mesh.loop.num; p++) {
            const double a = rad(360.0 * p / k);
            pr.centred(p, {std::cos(a), std::sin(a), p % 3 == 0 ? 1.0 : -1.0});
            hoods[p] = neighbourhood(m.mesh, p);
            if (k == 60) {
                ASSERT_LE(hoods[p].size(), 256u);
                list.push_back(p);
            } else if (hoods[p].size() > 256) {
                list.push_back(p);
            }
        }
        ASSERT_GE(list.size(), 20u);
        // Each of them would otherwise see at least 3 centres of the domain.
        const std::set<int> listed(list.begin(), list.end());
        for (int p : list) {
            const auto seen = std::count_if(hoods[p].begin(), hoods[p].end(),
                                            [&listed](int q) { return listed.count(q) > 0; });
            ASSERT_GE(seen, 3) << p;
        }
        double rate = -1;
        ASSERT_EQ(srfit2EvalSweepDomain(m.mesh, pr.pp, pr.gp, static_cast<int>(list.size()),
                                        list.data(), &rate),
                  0);
        if (k == 60) {
            EXPECT_GT(rate, 0.1);
        } else {
            EXPECT_EQ(rate, 0.0);
        }
    }
}

// The sweep rate written out plainly: for each centre-valid member in list order, its
// neighbourhood in the order reached (p, then two expansion steps over the ring sweeps, each
// polygon once), the curvature centres of the members in it (a repeated member counts by its first
// listing), the plane of those centres, and the mean distance from it.
static double plainSweepRate(const MeshData& mesh, const Props& pr, const std::vector<int>& list) {
    std::vector<int> valid;
    std::vector<Vec> centre;
    double inverse = 0.0;
    for (int p : list) {
        const size_t i = static_cast<size_t>(p);
        if (p <= 0 || i >= pr.gp.valid.size() || pr.gp.valid[i] == 0) continue;
        const double k = pr.gp.kappa[i][1];
        if (std::fabs(k) < 1e-10) continue;
        Vec c;
        for (int d = 0; d < 3; d++)
            c[d] = static_cast<double>(pr.pp.center[i][d]) -
                   static_cast<double>(pr.pp.normal[i][d]) / k;
        valid.push_back(p);
        centre.push_back(c);
        inverse += 1.0 / std::fabs(k);
    }
    if (valid.empty()) return 0.0;
    // The centre of each member polygon: that of its first listing, none for one without.
    std::vector<std::pair<int, int>> slotOf;  // (polygon, slot or -1)
    for (size_t i = 0, k = 0; i < list.size(); i++) {
        int slot = -1;
        if (k < valid.size() && list[i] == valid[k]) slot = static_cast<int>(k++);
        bool seen = false;
        for (const auto& e : slotOf) seen = seen || e.first == list[i];
        if (!seen) slotOf.emplace_back(list[i], slot);
    }
    auto slot = [&](int q) {
        for (const auto& e : slotOf)
            if (e.first == q) return e.second;
        return -2;
    };
    double sum = 0.0;
    for (int p : valid) {
        std::vector<int> hood = {p};
        bool full = false;
        size_t from = 0;
        for (int step = 0; step < 2 && !full; step++) {
            const size_t to = hood.size();
            for (size_t k = from; k < to && !full; k++) {
                int count = 0, ring[kLoopWalkLimit];
                if (polyGetLoopRingSweep(mesh, hood[k], &count, ring) != 0) continue;
                for (int r = 0; r < count && !full; r++) {
                    if (ring[r] == 0 || std::find(hood.begin(), hood.end(), ring[r]) != hood.end())
                        continue;
                    if (hood.size() >= 256)
                        full = true;
                    else
                        hood.push_back(ring[r]);
                }
            }
            from = to;
        }
        if (full) continue;
        std::vector<double> pts;
        for (int q : hood) {
            const int s = slot(q);
            if (s >= 0) pts.insert(pts.end(), centre[s].begin(), centre[s].end());
        }
        const int nq = static_cast<int>(pts.size() / 3);
        if (nq < 3) continue;
        double o[3], axes[3][3];
        if (pntsCalcAxis3D2(nq, pts.data(), o, axes) != 0) continue;
        double delta = 0.0;
        for (int k = 0; k < nq; k++) {
            const double v[3] = {pts[3 * k] - o[0], pts[3 * k + 1] - o[1], pts[3 * k + 2] - o[2]};
            delta += std::fabs(v[0] * axes[2][0] + v[1] * axes[2][1] + v[2] * axes[2][2]);
        }
        delta /= nq;
        sum += delta * delta;
    }
    const double radius = inverse / static_cast<double>(valid.size());
    return std::sqrt(sum / static_cast<double>(valid.size())) / radius;
}

// The sweep rate looks members up in an index and walks each polygon's ring sweep once however
// many neighbourhoods reach it; it gives exactly the plain computation on domains in scrambled
// order, with repeated members, members without a curvature centre, holes, a border and
// neighbourhoods cut at 256 polygons.
TEST(DomainEval, SweepRateIsThatOfThePlainComputation) {
    const NamedMesh g = gridMesh(14, 12);
    ASSERT_EQ(g.status, 0);
    const NamedMesh cone = bicone(140);
    ASSERT_EQ(cone.status, 0);
    struct Case {
        const char* name;
        const MeshData* mesh;
        std::vector<int> list;
    };
    const int ng = g.mesh.loop.num, nc = cone.mesh.loop.num;
    std::vector<Case> cases = {
        {"whole grid", &g.mesh, range(1, ng - 1)},
        {"scrambled with repeats and holes", &g.mesh, {}},
        {"one corner block", &g.mesh, {}},
        {"whole bicone", &cone.mesh, range(1, nc - 1)},
        {"every third of the bicone", &cone.mesh, {}},
    };
    for (int k = 0; k < 3 * ng; k++) {
        const int p = 1 + (k * 53) % (ng - 1);
        if (p % 7 != 3) cases[1].list.push_back(p);
    }
    for (int p = 1; p < ng; p++)
        if (gridCentroid(14, p)[0] < 5.0 && gridCentroid(14, p)[1] < 4.0)
            cases[2].list.push_back(p);
    for (int p = 1; p < nc; p += 3) cases[4].list.push_back(p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Props pr(c.mesh->loop.num);
        for (int p = 1; p < c.mesh->loop.num; p++) {
            if (p % 11 == 5) continue;  // no curvature
            const double a = 0.37 * p, b = 0.11 * p;
            pr.centred(p, {std::cos(a) + 0.01 * p, std::sin(b), 0.2 * std::sin(a + b)},
                       p % 13 == 0 ? 1e-12 : 1.0 + 0.1 * (p % 5));
        }
        double rate = -1;
        ASSERT_EQ(srfit2EvalSweepDomain(*c.mesh, pr.pp, pr.gp, static_cast<int>(c.list.size()),
                                        c.list.data(), &rate),
                  0);
        EXPECT_GT(rate, 0.0);
        EXPECT_EQ(rate, plainSweepRate(*c.mesh, pr, c.list));
    }
}

// --- Simple ---

// 1 to 7 polygons: no height surface, the rate is 1e100 and never accepted; 2 polygons give no
// plane either (the status of the plane fit).
TEST(DomainEval, SimpleDomainOfFewerThanEightPolygonsIsNeverAccepted) {
    const double extratol2 = 0.2;
    for (int m : {3, 5, 7}) {
        SCOPED_TRACE(m);
        Props pr(20);
        for (int p = 1; p <= m; p++) pr.cylinder(p, 10.0, 12.0 * p, (p * 7) % 5);
        const std::vector<int> list = range(1, m);
        double rate = -1;
        ASSERT_EQ(srfit2EvalSimpleDomain(MeshData{}, pr.pp, pr.gp, m, list.data(), &rate), 0);
        EXPECT_GE(rate, 1e100);
        EXPECT_FALSE(rate < extratol2);
    }
    Props pr(4);
    pr.cylinder(1, 10.0, 0.0, 0.0);
    pr.cylinder(2, 10.0, 10.0, 1.0);
    const int list[2] = {1, 2};
    double rate = -1;
    EXPECT_NE(srfit2EvalSimpleDomain(MeshData{}, pr.pp, pr.gp, 2, list, &rate), 0);
    EXPECT_EQ(rate, 0.0);
}

// The simple rate on a cylinder patch (radius 10, 80 degrees, height 30) whose mesh curvature
// puts the centres at distance 1 / k from the surface: the surface's own centres lie at 10, so
// the ratio is |1 / k - 10| / 10. A mirror image of the patch rates the same.
TEST(DomainEval, SimpleRateComparesMeshAndSurfaceCentres) {
    const double extratol2 = 0.2;
    struct Case {
        double k;
        double rate, tol;
    };
    const Case cases[] = {
        {0.1, 0.0, 0.1},      // the mesh agrees with the surface
        {0.05, 1.0, 0.1},     // mesh centres at 20
        {0.125, 0.2, 0.1},    // mesh centres at 8
        {0.001, 1e100, 0.0},  // no ratio of at most 2: never accepted
    };
    for (const Case& c : cases) {
        double mirrored[2];
        for (int side = 0; side < 2; side++) {
            SCOPED_TRACE(testing::Message() << "k " << c.k << " side " << side);
            const double sx = side == 0 ? 1.0 : -1.0;
            Props pr(600);
            std::vector<int> list;
            int p = 1;
            for (int j = 0; j < 30; j++) {
                for (int i = 0; i <= 16; i++, p++) {
                    const double ph = rad(-40.0 + 5.0 * i);
                    pr.put(p, {sx * 10 * std::cos(ph), 10 * std::sin(ph), j + 0.5},
                           {sx * std::cos(ph), std::sin(ph), 0}, c.k);
                    list.push_back(p);
                }
            }
            double rate = -1;
            ASSERT_EQ(srfit2EvalSimpleDomain(MeshData{}, pr.pp, pr.gp,
                                             static_cast<int>(list.size()), list.data(), &rate),
                      0);
            EXPECT_FALSE(std::isnan(rate));
            EXPECT_GE(rate, 0.0);
            if (c.rate >= 1e100) {
                EXPECT_GE(rate, 1e100);
                EXPECT_FALSE(rate < extratol2);
            } else {
                EXPECT_NEAR(rate, c.rate, c.tol);
            }
            mirrored[side] = rate;
        }
        EXPECT_NEAR(mirrored[0], mirrored[1], 1e-9 * std::max(1.0, mirrored[0]));
    }
}

// On tessellated surfaces with the mesh's own polygon and curvature properties the centres
// gather where the surface's centres are. The side of a cylinder of radius 10, taken over a
// height of 12 away from the rims (whose curvature feels the caps), rates low as a cylinder and
// about 12 / (sqrt(12) 10) as a sphere; a sphere of radius 10 rates low in both.
TEST(DomainEval, TessellatedCylinderAndSphere) {
    struct Case {
        const char* what;
        Soup soup;
        bool side;
        double sphereRate;
    };
    const Case cases[] = {
        {"cylinder", makeCylinder(10.0, 20.0, 48, 20), true, 12.0 / (std::sqrt(12.0) * 10.0)},
        {"sphere", makeSphere(10.0, 24, 48), false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NamedMesh m = buildNamed(c.soup.corners);
        ASSERT_EQ(m.status, 0);
        SmoothParam smooth{};
        PolygonProp pp{};
        ASSERT_EQ(srfit2CalcPolygonProp(m.mesh, nullptr, 0, &smooth, &pp), 0);
        GeomProp gp;
        ASSERT_EQ(poly2AlcGeomProp(m.mesh.loop.num, &gp), 0);
        ASSERT_EQ(poly2CalcCurvatureProp(m.mesh, nullptr, &gp), 0);
        std::vector<int> list;
        for (int p = 1; p < m.mesh.loop.num; p++) {
            const double z = pp.center[p][2];
            if (!c.side || (std::fabs(pp.normal[p][2]) < 0.5 && z > 4.0 && z < 16.0)) {
                list.push_back(p);
            }
        }
        const int n = static_cast<int>(list.size());
        double sphere = -1, cylinder = -1;
        ASSERT_EQ(srfit2EvalSphereDomain(m.mesh, pp, gp, n, list.data(), &sphere), 0);
        ASSERT_EQ(srfit2EvalCylinderDomain(m.mesh, pp, gp, n, list.data(), &cylinder), 0);
        EXPECT_NEAR(sphere, c.sphereRate, 0.05);
        EXPECT_LT(cylinder, 0.05);
    }
}
