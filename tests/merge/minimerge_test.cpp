// Mini-region merge on flat unit-square grids with exact plane simple surfaces.

#include "merge/minimerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "tests/merge/refine_fixtures.h"

namespace {

constexpr int kTraceMiniMerge = 29105;

// Parameters of one call, the keys' defaults unless a case changes them.
struct Keys {
    double basetol = 0.2, baseang = 3.0, turboval = 2.0, zonerate = 3.0, slimrate = 0.2,
           exzone = 0.2;
};

// A painted grid with n regions, each given the plane z = 0 as simple surface, the model frame
// and the box of its vertices.
struct Painted {
    NamedMesh g;
    int nu;
    int n;
    PolygonProp prop;
    std::vector<int> map;
    std::vector<unsigned char> flags;
    SimpleSurface simple;
    std::vector<SimpleSurfProp> stat;

    Painted(int nu_, int nv, int n_, const std::function<int(int, int, int)>& region)
        : Painted(grids::grid(nu_, nv), nu_, n_, region) {}

    // A sheet made by grids::gridMesh with nu quads per row.
    Painted(NamedMesh sheet, int nu_, int n_, const std::function<int(int, int, int)>& region)
        : g(std::move(sheet)), nu(nu_), n(n_) {
        prop = refine::propsOf(g.mesh);
        map = grids::paint(g.mesh, [&](int loop) {
            int i = 0, j = 0;
            grids::quadOf(loop, nu, &i, &j);
            return region(loop, i, j);
        });
        flags = grids::flagsOf(map, n);
        simple.count = n;
        simple.flags.assign(at(n) + 1, 1);
        simple.polysrf.assign(at(n) + 1, PolyProxy{});
        simple.simplesrf.assign(at(n) + 1, Bsf{});
        simple.frames.assign(at(n) + 1, RegionProp{});
        stat.assign(at(n) + 1, SimpleSurfProp{});
        for (int r = 1; r <= n; r++) {
            simple.simplesrf[at(r)] = refine::flatPlane();
            RegionProp& f = simple.frames[at(r)];
            f.axisX[0] = 1.0;
            f.axisY[1] = 1.0;
            f.axisZ[2] = 1.0;
            double* box = stat[at(r)].box;
            box[0] = box[2] = 1e100;
            box[1] = box[3] = -1e100;
        }
        // Boxes: the extents of each region's vertices.
        for (int l = 1; l < g.mesh.loop.num; l++) {
            const int r = map[at(l)];
            PolygonWalk walk{};
            EXPECT_EQ(srfitWalkPolygon(g.mesh, l, &walk), 0);
            double* box = stat[at(r)].box;
            for (int c = 0; c < walk.count; c++) {
                double p[3];
                meshVrtxPoint(g.mesh, walk.vrtx[c], p);
                box[0] = std::min(box[0], p[0]);
                box[1] = std::max(box[1], p[0]);
                box[2] = std::min(box[2], p[1]);
                box[3] = std::max(box[3], p[1]);
            }
        }
    }
    ~Painted() { refine::freeAll(&simple.simplesrf); }

    void setSurface(int r, Bsf s) {
        cagdFreBsf(&simple.simplesrf[at(r)]);
        simple.simplesrf[at(r)] = s;
    }

    int run(const Keys& k) {
        return superMergeMiniRegion(g.mesh, prop, k.basetol, k.baseang, k.turboval, k.zonerate,
                                    k.slimrate, k.exzone, simple, stat.data(), n, flags.data(),
                                    map.data());
    }
};

// GRID(6, 6): region 1 the squares i < 2, j < 2 (8 triangles, area 4), region 2 the rest.
Painted cornerBlock() {
    return Painted(6, 6, 2, [](int, int i, int j) { return i < 2 && j < 2 ? 1 : 2; });
}

// GRID(6, 6): region 1 the squares i < 4 of row 0, less the upper triangle of (3, 0): 7 triangles.
Painted sevenTriangles() {
    return Painted(6, 6, 2, [](int loop, int i, int j) {
        const bool upper = (loop - 1) % 2 == 1;
        return j == 0 && (i < 3 || (i == 3 && !upper)) ? 1 : 2;
    });
}

// GRID(6, 6): region 1 the squares i < 4 of row 0 (8 triangles).
Painted eightTriangles() {
    return Painted(6, 6, 2, [](int, int i, int j) { return j == 0 && i < 4 ? 1 : 2; });
}

bool absorbedInto(const Painted& p, int from, int to) {
    if (p.flags[at(from)] != 0) return false;
    for (int l = 1; l < p.g.mesh.loop.num; l++)
        if (p.map[at(l)] == from) return false;
    return std::count(p.map.begin(), p.map.end(), to) == p.g.mesh.loop.num - 1;
}

}  // namespace

TEST(MergeMiniRegion, AreaRateAtExactlyZonerateIsExamined) {
    // area(2) / area(1) = 32 / 4 = 8.
    for (const auto& [zonerate, absorbed] : {std::pair{8.0, true}, std::pair{8.001, false}}) {
        Painted p = cornerBlock();
        Keys k;
        k.zonerate = zonerate;
        ASSERT_EQ(p.run(k), 0);
        EXPECT_EQ(absorbedInto(p, 1, 2), absorbed) << zonerate;
    }
}

TEST(MergeMiniRegion, AngleLimitFollowsPolygonCountAndSlimness) {
    // The neighbour's surface is tilted by 30 degrees: above baseang x turboval (6) but within 60.
    struct Case {
        const char* name;
        Painted (*make)();
        double vExtent;  // second-axis extent of region 1's box (first-axis extent 10)
        bool absorbed;
    };
    const Case cases[] = {
        {"7 polygons: judged against 60 degrees however round", sevenTriangles, 10.0, true},
        {"8 polygons, round: normal", eightTriangles, 10.0, false},
        {"8 polygons, uvrate exactly half the slim limit: normal", eightTriangles, 1.0, false},
        {"8 polygons, uvrate below half the slim limit: held to the angle limit as well",
         eightTriangles, 0.99, false},
    };
    for (const Case& c : cases) {
        Painted p = c.make();
        p.setSurface(2, refine::slopedPlane(0.0, std::tan(30.0 * M_PI / 180.0)));
        p.stat[1].box[0] = 0.0;
        p.stat[1].box[1] = 10.0;
        p.stat[1].box[2] = 0.0;
        p.stat[1].box[3] = c.vExtent;
        Keys k;
        k.basetol = 100.0;  // the distance test passes
        ASSERT_EQ(p.run(k), 0) << c.name;
        EXPECT_EQ(absorbedInto(p, 1, 2), c.absorbed) << c.name;
    }
}

// A sheet along x (24 quads of 1 mm): the plane z = 0 for 0 <= y <= 20 (rows j < 20, region 2),
// then a round of radius 3 about the line y = 20, z = 3 turning upwards in rows of `step`
// degrees (rows j >= 20, region 1): a long band of the round beside the plane, as a
// segmentation leaves it when it cuts a filleted edge lengthwise.
Painted roundBand(double step) {
    const double r = 3.0, rad = M_PI / 180.0;
    NamedMesh sheet = grids::gridMesh(24, 24, [=](int i, int j) {
        if (j <= 20) return Point3{double(i), double(j), 0.0};
        const double t = (j - 20) * step * rad;
        return Point3{double(i), 20.0 + r * std::sin(t), r - r * std::cos(t)};
    });
    return Painted(std::move(sheet), 24, 2, [](int, int, int j) { return j >= 20 ? 1 : 2; });
}

TEST(MergeMiniRegion, PlaneDoesNotTakeASlimBandOfARound) {
    // The band's box is 24 long and at most 1.8 wide (slim: below half the slim limit), and its
    // mean distance from the plane stays within turboval x basetol; only the angles between its
    // facets and the plane (up to the band's arc) tell a round from a sliver of the plane.
    struct Case {
        const char* name;
        double step;  // degrees of arc per row of the band
        bool absorbed;
    };
    const Case cases[] = {
        {"band of 0 to 36 degrees of the round", 9.0, false},
        {"band of 0 to 2 degrees: flat enough for the plane", 0.5, true},
    };
    for (const Case& c : cases) {
        Painted p = roundBand(c.step);
        const double* box = p.stat[1].box;
        ASSERT_LT((box[3] - box[2]) / (box[1] - box[0]), 0.5 * Keys{}.slimrate) << c.name;
        ASSERT_EQ(p.run(Keys{}), 0) << c.name;
        EXPECT_EQ(absorbedInto(p, 1, 2), c.absorbed) << c.name;
        if (!c.absorbed) {
            for (int l = 1; l < p.g.mesh.loop.num; l++) {
                int i = 0, j = 0;
                grids::quadOf(l, 24, &i, &j);
                EXPECT_EQ(p.map[at(l)], j >= 20 ? 1 : 2) << c.name << " loop " << l;
            }
        }
    }
}

TEST(MergeMiniRegion, DistanceAndAngleExactlyAtTheirLimitsAbsorb) {
    struct Case {
        const char* name;
        double height;  // the neighbour's plane z = height
        double basetol;
        double baseang;
        bool absorbed;
    };
    const Case cases[] = {
        {"distance at the limit", 0.5, 0.25, 3.0, true},
        {"distance above the limit", 0.5, 0.24, 3.0, false},
        {"angle 0 at a limit of 0", 0.0, 0.2, 0.0, true},
    };
    for (const Case& c : cases) {
        Painted p = cornerBlock();
        p.setSurface(2, refine::flatPlane(c.height));
        Keys k;
        k.basetol = c.basetol;
        k.baseang = c.baseang;
        ASSERT_EQ(p.run(k), 0) << c.name;
        EXPECT_EQ(absorbedInto(p, 1, 2), c.absorbed) << c.name;
    }
}

TEST(MergeMiniRegion, LargeRegionIsJudgedOnTheMeanOverAllItsPolygons) {
    // GRID(60, 40): region 1 the squares i < 20, j < 20 (800 triangles, measured in several
    // parts), region 2 the rest (area 2000 >= 3 x 400). On the sloped plane the distances run
    // from 0 to 0.98 with the mean 0.4994: the region goes by the mean, whatever part of it lies
    // beyond the limit.
    struct Case {
        const char* name;
        bool sloped;  // the plane rising 0.05 per unit of x from x = 0, else z = 0.5
        double basetol;
        bool absorbed;
    };
    const Case cases[] = {
        {"flat, distance at the limit", false, 0.25, true},
        {"flat, distance above the limit", false, 0.24, false},
        {"sloped, mean below the limit", true, 0.3, true},
        {"sloped, mean above the limit", true, 0.24, false},
    };
    for (const Case& c : cases) {
        Painted p(60, 40, 2, [](int, int i, int j) { return i < 20 && j < 20 ? 1 : 2; });
        ASSERT_EQ(std::count(p.map.begin(), p.map.end(), 1), 800) << c.name;
        p.setSurface(2, c.sloped ? refine::slopedPlane(0.0, 0.05) : refine::flatPlane(0.5));
        Keys k;
        k.basetol = c.basetol;
        ASSERT_EQ(p.run(k), 0) << c.name;
        EXPECT_EQ(absorbedInto(p, 1, 2), c.absorbed) << c.name;
    }
}

TEST(MergeMiniRegion, BoxContainmentDecides) {
    // Region 2's box stops short of region 1's vertices, even when widened by exzone.
    Painted p = cornerBlock();
    p.stat[2].box[0] = 3.0;
    ASSERT_EQ(p.run(Keys{}), 0);
    EXPECT_EQ(p.flags[1], 1);
}

TEST(MergeMiniRegion, LowestQualifyingNeighbourTakesTheRegion) {
    // GRID(8, 4): region 2 the squares i < 4 and region 3 the rest, region 1 the two squares
    // (3, 0) and (4, 0) between them; both neighbours qualify.
    Painted p(8, 4, 3, [](int, int i, int j) {
        if (j == 0 && (i == 3 || i == 4)) return 1;
        return i < 4 ? 2 : 3;
    });
    Keys k;
    k.exzone = 0.5;  // both widened boxes hold region 1
    ASSERT_EQ(p.run(k), 0);
    EXPECT_EQ(p.flags[1], 0);
    for (int l = 1; l < p.g.mesh.loop.num; l++) {
        int i = 0, j = 0;
        grids::quadOf(l, 8, &i, &j);
        if (j == 0 && (i == 3 || i == 4)) {
            EXPECT_EQ(p.map[at(l)], 2) << l;
        }
    }
}

TEST(MergeMiniRegion, AbsorptionChainsEndAtTheLiveRegion) {
    // GRID(12, 12): island A (1) of four triangles at the centre, block B (2) of 6 x 6 squares
    // around it, C (3) the rest. A goes to B, then B to C, and A's polygons follow to C.
    Painted p(12, 12, 3, [](int, int i, int j) {
        if (j == 5 && (i == 5 || i == 6)) return 1;
        if (i >= 3 && i < 9 && j >= 3 && j < 9) return 2;
        return 3;
    });
    refine::Log log({kTraceMiniMerge});
    ASSERT_EQ(p.run(Keys{}), 0);
    log.finish();
    EXPECT_EQ(p.flags, (std::vector<unsigned char>{0, 0, 0, 1}));
    for (int l = 1; l < p.g.mesh.loop.num; l++) EXPECT_EQ(p.map[at(l)], 3) << l;
    EXPECT_EQ(refine::intValues(log.text(), "**nummini="), (std::vector<int>{2}));
    EXPECT_EQ(refine::intValues(log.text(), "numsf="), (std::vector<int>{3}));
}

TEST(MergeMiniRegion, NothingQualifiesNothingChanges) {
    Painted p = cornerBlock();
    const std::vector<int> before = p.map;
    Keys k;
    k.zonerate = 100.0;
    refine::Log log({kTraceMiniMerge});
    ASSERT_EQ(p.run(k), 0);
    log.finish();
    EXPECT_EQ(p.map, before);
    EXPECT_EQ(p.flags, (std::vector<unsigned char>{0, 1, 1}));
    EXPECT_EQ(refine::intValues(log.text(), "**nummini="), (std::vector<int>{0}));
}

TEST(MergeMiniRegion, ShortSimpleSurfaceTableIsRefused) {
    Painted p = cornerBlock();
    const std::vector<int> before = p.map;
    p.simple.frames.resize(2);
    EXPECT_EQ(p.run(Keys{}), kStatusMiniMergeTable);
    EXPECT_EQ(p.map, before);
}
