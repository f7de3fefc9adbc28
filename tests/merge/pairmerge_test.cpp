// The greedy pair-merge loop and the pair-merge drivers: order and ties, the maximum angle,
// unmeasured polygons and regions without a surface, and the heap order against a loop that
// re-sorts the pairs every iteration.
#include "merge/pairmerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bspline/records.h"
#include "numerics/index.h"
#include "segment/proxymerge.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/support/grids.h"
#include "tests/surftools/fixtures.h"

namespace {

// The bilinear plane z = 0 over [x0, x1] x [y0, y1].
Bsf planeZ0(double x0, double x1, double y0, double y1) {
    // Builds an order-2 by order-2 B-spline with four control points: the knot vector {0, 0, 1, 1}
    // in both directions makes it the bilinear patch through the corners, listed with u varying
    // fastest and z = 0 at each. EXPECT_EQ is used because gtest's ASSERT macros need a void
    // function.
    Bsf s;
    const double knot[4] = {0, 0, 1, 1};
    const double net[12] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
    EXPECT_EQ(cagdAlcBsf(2, 2, 0, 0, 1, 1, 4, 4, &s), 0);
    EXPECT_EQ(cagdSetBsf(1, 1, 4, knot, 4, knot, 2, 2, net, 0, 0, nullptr, &s), 0);
    return s;
}

// A region map on a grid with its set, frames, proxies and plane surfaces: what a driver hands
// the loop.
struct LoopFixture {
    // The per-region vectors have at(n) + 1 entries and are read with region numbers 1..n; the
    // per-loop vectors follow the mesh's loop count.
    NamedMesh m;
    PolygonProp prop;
    int n = 0;
    std::vector<int> map;
    std::vector<unsigned char> flags;
    PolygonSet set;
    std::vector<RegionProp> rprop;
    std::vector<PolyProxy> proxies;
    std::vector<FlexProxy> surfaces;
    std::vector<double> weight;

    // Steps run in dependency order: the polygon properties need the mesh, the flags and the
    // polygon set come from the painted map, and the base region properties read both the flags
    // and the set.
    LoopFixture(int nu, int nv, int regions, const std::function<int(int)>& paint) : n(regions) {
        m = grids::grid(nu, nv);
        EXPECT_EQ(m.status, 0);
        prop = polygonPropsOf(m.mesh);
        map = grids::paint(m.mesh, paint);
        flags = grids::flagsOf(map, n);
        srfitInitPolygonSet(&set);
        EXPECT_EQ(srfitGenPolygonSet(m.mesh.loop.num, n, map.data(), &set), 0);
        // Must come after srfitGenPolygonSet, since srfitCalcBaseRegionProp reads the set it
        // fills.
        rprop.assign(at(n) + 1, RegionProp{});
        EXPECT_EQ(srfitCalcBaseRegionProp(m.mesh, prop, n, flags.data(), set, rprop.data()), 0);
        proxies.assign(at(n) + 1, PolyProxy{});
        surfaces.resize(at(n) + 1);
        // Every region gets the same plane, reaching one unit past the grid on each side. Any
        // region fits it exactly, so only the angle tests and the surface checks can stop a merge.
        for (int j = 1; j <= n; j++) surfaces[at(j)] = planeZ0(-1, nu + 1, -1, nv + 1);
        weight.assign(at(m.mesh.loop.num), 0.0);
    }

    // Passes the fixture's state to the first flex loop with pairs.size() as the pair count. open
    // and relation must hold one entry per pair. The loop rewrites open, map, flags, surfaces and
    // weight in place, which the tests then inspect.
    int loop1(std::vector<RegionPair>& pairs, std::vector<unsigned char>& open,
              const std::vector<double>& relation, int kind, int mode, double angtol,
              double maxangtol) {
        return srfit4MergePairRegionFlexSurf1(
            m.mesh, prop, static_cast<int>(pairs.size()), pairs.data(), open.data(),
            relation.data(), kind, mode, angtol, maxangtol, n, rprop.data(), set, flags.data(),
            proxies.data(), surfaces.data(), map.data(), weight.data());
    }
};

// GRID(10, 1) with R1 = columns 0-1, R2 = columns 2-4, R3 = columns 5-9.
int threeColumns(int loop) {
    // quadOf gives the column i of a loop on the 10-wide grid. For example, column 4 is region 2
    // and column 5 is region 3.
    int i = 0, j = 0;
    grids::quadOf(loop, 10, &i, &j);
    return i < 2 ? 1 : (i < 5 ? 2 : 3);
}

// With an empty pair list the loop still runs and logs zero for both counters. It leaves every
// region's map entry, flag and surface as they were.
TEST(PairMergeLoop, WithoutPairsLogsZeroLoopsAndChangesNothing) {
    LoopFixture f(10, 1, 3, threeColumns);
    const std::vector<int> map = f.map;
    const std::vector<unsigned char> flags = f.flags;
    std::vector<RegionPair> pairs;
    std::vector<unsigned char> open;
    // Collects the trace lines switched on by the listed number while the log object lives; text()
    // returns what has been gathered.
    surftoolsfix::TraceLog log({26667});
    EXPECT_EQ(f.loop1(pairs, open, {}, 2, 3, 5.0, 8.0), 0);
    const std::string text = log.text();
    EXPECT_EQ(surftoolsfix::loggedValues(text, "**maxloop="), std::vector<double>{0.0});
    EXPECT_EQ(surftoolsfix::loggedValues(text, "**loop="), std::vector<double>{0.0});
    EXPECT_EQ(f.map, map);
    EXPECT_EQ(f.flags, flags);
    // Twelve values are the four control points times three coordinates from planeZ0, so no
    // surface was refit or freed.
    for (int j = 1; j <= 3; j++) EXPECT_EQ(f.surfaces[at(j)].cp.size(), 12u);
}

// Mode 0 runs no angle test, so only the relation against maxangtol decides whether a pair is
// taken. The region with the larger area survives, and a tie goes to the pair's b side.
TEST(PairMergeLoop, TakesPairsBySmallestRelationUpToTheMaximumAngle) {
    struct Case {
        double maxangtol;
        int loops;
        std::vector<int> regionOfColumn;  // expected region of columns 0..9
        std::vector<unsigned char> flags;
    };
    const std::vector<Case> cases = {
        // {1,2} first: area 2 into area 3, J = 2; then {2,3}: areas 5 and 5, the b side survives.
        {8.0, 2, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {0, 0, 0, 1}},
        // A relation equal to the maximum angle is still taken; 2.0 ends the loop.
        {1.0, 1, {2, 2, 2, 2, 2, 3, 3, 3, 3, 3}, {0, 0, 1, 1}},
    };
    // Case 1: both pairs are taken and only region 3 is left live. Case 2: {1,2} is taken at
    // exactly 1.0, and {2,3} at 2.0 exceeds the maximum, so regions 2 and 3 stay live.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxangtol);
        LoopFixture f(10, 1, 3, threeColumns);
        std::vector<RegionPair> pairs = {{1, 2}, {2, 3}};
        std::vector<unsigned char> open = {1, 1};
        surftoolsfix::TraceLog log({26667});
        EXPECT_EQ(f.loop1(pairs, open, {1.0, 2.0}, 0, 0, 5.0, c.maxangtol), 0);
        const std::string text = log.text();
        EXPECT_EQ(surftoolsfix::loggedValues(text, "**loop="),
                  std::vector<double>{double(c.loops)});
        // Each loop's region is checked against the one expected for its grid column.
        for (int l = 1; l < f.m.mesh.loop.num; l++) {
            int i = 0, j = 0;
            grids::quadOf(l, 10, &i, &j);
            EXPECT_EQ(f.map[at(l)], c.regionOfColumn[at(i)]) << l;
        }
        // Entry 0 of flags is not a region; entries 1..3 show which regions are still live after
        // the merges.
        EXPECT_EQ(f.flags, c.flags);
        // The weighted errors of merged regions must be numbers, never NaN.
        for (double w : f.weight) EXPECT_FALSE(std::isnan(w));
    }
}

TEST(PairMergeLoop, EqualRelationValuesGoByAscendingPairIndex) {
    // Pairs {1,3} (index 0) and {1,2} (index 1) with one relation value. Taken first, {1,3} does
    // not touch and is closed; then {1,2} merges and region 3 stays apart. The other order would
    // merge {1,2} first, and {1,3} would then meet R2 + R1 against R3, which touch: all one region.
    LoopFixture f(10, 1, 3, threeColumns);
    std::vector<RegionPair> pairs = {{1, 3}, {1, 2}};
    std::vector<unsigned char> open = {1, 1};
    surftoolsfix::TraceLog log({26667});
    // Both pairs share the relation 1.5, so only the order of pair indices can decide which is
    // tried first.
    EXPECT_EQ(f.loop1(pairs, open, {1.5, 1.5}, 0, 0, 5.0, 8.0), 0);
    const std::string text = log.text();
    // The logged values 3 and 1 show that pair {1,3} was tried and found not to touch before {1,2}
    // merged.
    EXPECT_EQ(surftoolsfix::loggedValues(text, "not_touch_region="),
              (std::vector<double>{3.0, 1.0}));
    for (int l = 1; l < f.m.mesh.loop.num; l++) {
        int i = 0, j = 0;
        grids::quadOf(l, 10, &i, &j);
        EXPECT_EQ(f.map[at(l)], i < 5 ? 2 : 3) << l;
    }
    // Each pair that is tried is closed, whether it merges or not.
    EXPECT_EQ(open, (std::vector<unsigned char>{0, 0}));
}

TEST(PairMergeLoop, VariantsApplyTheirTolerancesToTheSecondTest) {
    // GRID(10, 1) with columns 6..9 turned by 4 degrees about x = 6: R1 (those columns, area 4)
    // against the plane of R2 (columns 0..5, area 6, the survivor). RJ = 0, RS = 4 and
    // RU = sqrt(4 * 16 / 10) = 2.53 degrees; base tolerance t = 3.
    const double pi = 2.0 * std::acos(0.0);
    // Columns right of x = 6 are rotated by 4 degrees about the line x = 6, z = 0. Column 10 lands
    // at about (9.990, j, 0.279), while columns 0..6 stay on z = 0.
    const double c = std::cos(4.0 * pi / 180.0), s = std::sin(4.0 * pi / 180.0);
    auto tilted = [&](int i, int j) {
        if (i <= 6) return Point3{double(i), double(j), 0.0};
        return Point3{6.0 + (i - 6) * c, double(j), (i - 6) * s};
    };
    // Region 1 is the tilted columns 6..9 and region 2 is the flat columns 0..5.
    auto paint = [](int l) {
        int i = 0, j = 0;
        grids::quadOf(l, 10, &i, &j);
        return i >= 6 ? 1 : 2;
    };
    struct Case {
        const char* name;
        int variant;  // 1..3 flex, 4..6 sweep 1..3
        int mode;
        double e;  // allowance (variants 2, 3)
        double f;  // sweep factor
        bool merges;
    };
    // Traced with t = 3: flex 2 allows 3 + 1.5 = 4.5 ≥ RS = 4; flex 3 allows 3 + 0.5 = 3.5 < 4;
    // sweep 1 allows 0.5 * 3 = 1.5 < RU = 2.53; sweep 2 allows 1.5 + 1.2 = 2.7 ≥ 2.53; sweep 3
    // allows 3 + 1.5 = 4.5 ≥ 4.
    const std::vector<Case> cases = {
        {"flex 1, mode 1: RS > t", 1, 1, 0.0, 1.0, false},
        {"flex 1, mode 2: RU within t", 1, 2, 0.0, 1.0, true},
        {"flex 2, mode 1: RS within t + e", 2, 1, 1.5, 1.0, true},
        {"flex 3, mode 1: RS beyond t + e[J]", 3, 1, 0.5, 1.0, false},
        {"sweep 1, mode 2: RU beyond f t", 4, 2, 0.0, 0.5, false},
        {"sweep 2, mode 3: RU within f t + e", 5, 3, 1.2, 0.5, true},
        {"sweep 3, mode 1: RS within f t + e[J]", 6, 1, 1.5, 1.0, true},
        {"no test in mode 0", 1, 0, 0.0, 1.0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoopFixture f(10, 1, 2, paint);
        // Only the mesh and its polygon properties are swapped for the tilted ones. The map, set
        // and region properties stay as computed on the flat grid, which still fits because a
        // rotation keeps lengths and areas.
        f.m = grids::gridMesh(10, 1, tilted);
        ASSERT_EQ(f.m.status, 0);
        f.prop = polygonPropsOf(f.m.mesh);
        std::vector<RegionPair> pairs = {{1, 2}};
        std::vector<unsigned char> open = {1};
        // relation 1.0 is far below the maximum of 20, so the pair is always taken and only the
        // variant's angle test decides the merge. factor holds one entry per pair. allow holds e
        // at region entries 1 and 2, and 0 at entry 0.
        const std::vector<double> relation = {1.0}, factor = {k.f}, allow = {0.0, k.e, k.e};
        int status = -1;
        const int P = 1;
        switch (k.variant) {
            case 1:
                status = f.loop1(pairs, open, relation, 0, k.mode, 3.0, 20.0);
                break;
            case 2:
                status = srfit4MergePairRegionFlexSurf2(
                    f.m.mesh, f.prop, P, pairs.data(), open.data(), relation.data(), 0, k.mode, 3.0,
                    20.0, k.e, 2, f.rprop.data(), f.set, f.flags.data(), f.proxies.data(),
                    f.surfaces.data(), f.map.data(), f.weight.data());
                break;
            case 3:
                status = srfit4MergePairRegionFlexSurf3(
                    f.m.mesh, f.prop, P, pairs.data(), open.data(), relation.data(), 0, k.mode, 3.0,
                    20.0, allow.data(), 2, f.rprop.data(), f.set, f.flags.data(), f.proxies.data(),
                    f.surfaces.data(), f.map.data(), f.weight.data());
                break;
            case 4:
                status = srfit4MergePairRegionSweepSurf1(
                    f.m.mesh, f.prop, P, pairs.data(), open.data(), relation.data(), factor.data(),
                    0, k.mode, 3.0, 20.0, 2, f.rprop.data(), f.set, f.flags.data(),
                    f.proxies.data(), f.surfaces.data(), f.map.data(), f.weight.data());
                break;
            case 5:
                status = srfit4MergePairRegionSweepSurf2(
                    f.m.mesh, f.prop, P, pairs.data(), open.data(), relation.data(), factor.data(),
                    0, k.mode, 3.0, 20.0, k.e, 2, f.rprop.data(), f.set, f.flags.data(),
                    f.proxies.data(), f.surfaces.data(), f.map.data(), f.weight.data());
                break;
            default:
                status = srfit4MergePairRegionSweepSurf3(
                    f.m.mesh, f.prop, P, pairs.data(), open.data(), relation.data(), factor.data(),
                    0, k.mode, 3.0, 20.0, allow.data(), 2, f.rprop.data(), f.set, f.flags.data(),
                    f.proxies.data(), f.surfaces.data(), f.map.data(), f.weight.data());
                break;
        }
        EXPECT_EQ(status, 0);
        // The single pair is closed in every case, merged or not.
        EXPECT_EQ(open[0], 0);
        for (int l = 1; l < f.m.mesh.loop.num; l++)
            EXPECT_EQ(f.map[at(l)], k.merges ? 2 : paint(l)) << l;
    }
}

// A region without a surface as the survivor: the pair is closed without a merge, in the mode
// without tests and in mode 3, and no weighted error is NaN.
TEST(PairMergeLoop, ClosesAPairWhoseSurvivorHasNoSurface) {
    // Mode 0 runs no angle tests, so the missing surface alone has to stop the merge.
    for (int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        // Two halves of GRID(4, 1) with equal areas: the b side (2) would survive.
        LoopFixture f(4, 1, 2, [](int l) { return l <= 4 ? 1 : 2; });
        // Frees the surface at index 2, leaving the would-be survivor without one.
        cagdFreBsf(&f.surfaces[2]);
        const std::vector<int> map = f.map;
        std::vector<RegionPair> pairs = {{1, 2}};
        std::vector<unsigned char> open = {1};
        EXPECT_EQ(f.loop1(pairs, open, {0.5}, 2, mode, 5.0, 8.0), 0);
        EXPECT_EQ(open[0], 0);
        EXPECT_EQ(f.map, map);
        // Both regions are still live after the pair is closed.
        EXPECT_EQ(f.flags, (std::vector<unsigned char>{0, 1, 1}));
        for (double w : f.weight) EXPECT_FALSE(std::isnan(w));
    }
}

// The driver builds its own pairs from the mesh, with every edge mark zero. A survivor without a
// surface must still leave the map and both live flags unchanged.
TEST(PairMergeDriver, NeitherOpensNorMergesAPairWhoseSurvivorHasNoSurface) {
    for (int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        LoopFixture f(4, 1, 2, [](int l) { return l <= 4 ? 1 : 2; });
        cagdFreBsf(&f.surfaces[2]);
        const std::vector<int> map = f.map;
        std::vector<int> emarks(at(f.m.mesh.edge.num), 0);
        EXPECT_EQ(srfit4MergePairFlexSurf1(f.m.mesh, f.prop, emarks.data(), 2, mode, 0.1, 5.0, 20.0,
                                           0.2, 2, f.flags.data(), f.proxies.data(),
                                           f.surfaces.data(), f.map.data(), f.weight.data()),
                  0);
        EXPECT_EQ(f.map, map);
        EXPECT_EQ(f.flags, (std::vector<unsigned char>{0, 1, 1}));
        for (double w : f.weight) EXPECT_FALSE(std::isnan(w));
    }
}

// Every driver runs the loop of its own family and variant under that loop's name and frame: with
// only the loop's trace number on, a driver run logs the loop's lines and nothing of its own.
TEST(PairMergeDriver, RunsTheLoopOfItsVariantInTheLoopsFrame) {
    enum Driver { Flex1, Flex2, Flex3, Sweep1, Sweep2, Sweep3 };
    struct Case {
        Driver driver;
        const char* loop;
    };
    const Case cases[] = {
        {Flex1, "srfit4MergePairRegionFlexSurf1"},   {Flex2, "srfit4MergePairRegionFlexSurf2"},
        {Flex3, "srfit4MergePairRegionFlexSurf3"},   {Sweep1, "srfit4MergePairRegionSweepSurf1"},
        {Sweep2, "srfit4MergePairRegionSweepSurf2"}, {Sweep3, "srfit4MergePairRegionSweepSurf3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        // Two flat halves of GRID(4, 1) under one plane: their pair merges.
        LoopFixture f(4, 1, 2, [](int l) { return l <= 4 ? 1 : 2; });
        std::vector<int> emarks(at(f.m.mesh.edge.num), 0);
        // One allowance and one fragment class for each of the indices 0..2 used with n = 2.
        const std::vector<double> allowances(3, 1.0);
        const std::vector<FragmentClass> fclass(3, FragmentClass{});
        int status = -1;
        std::string text;
        {
            surftoolsfix::TraceLog log({26667});
            const int mode = 3, kind = 2, n = 2;
            const double distol = 0.1, angtol = 5.0, maxang = 20.0, bind = 1.5, real = 0.2;
            unsigned char* flags = f.flags.data();
            PolyProxy* px = f.proxies.data();
            FlexProxy* sf = f.surfaces.data();
            int* map = f.map.data();
            double* w = f.weight.data();
            switch (c.driver) {
                case Flex1:
                    status = srfit4MergePairFlexSurf1(f.m.mesh, f.prop, emarks.data(), kind, mode,
                                                      distol, angtol, maxang, real, n, flags, px,
                                                      sf, map, w);
                    break;
                case Flex2:
                    status = srfit4MergePairFlexSurf2(f.m.mesh, f.prop, emarks.data(), kind, mode,
                                                      distol, angtol, maxang, real, 1.0, n, flags,
                                                      px, sf, map, w);
                    break;
                case Flex3:
                    status = srfit4MergePairFlexSurf3(f.m.mesh, f.prop, emarks.data(), kind, mode,
                                                      distol, angtol, maxang, real,
                                                      allowances.data(), n, flags, px, sf, map, w);
                    break;
                case Sweep1:
                    status = srfit4MergePairSweepSurf1(f.m.mesh, f.prop, emarks.data(), kind, mode,
                                                       distol, angtol, maxang, bind, real, n, flags,
                                                       px, sf, fclass.data(), map, w);
                    break;
                case Sweep2:
                    status = srfit4MergePairSweepSurf2(f.m.mesh, f.prop, emarks.data(), kind, mode,
                                                       distol, angtol, maxang, bind, real, 1.0, n,
                                                       flags, px, sf, fclass.data(), map, w);
                    break;
                case Sweep3:
                    status = srfit4MergePairSweepSurf3(
                        f.m.mesh, f.prop, emarks.data(), kind, mode, distol, angtol, maxang, bind,
                        real, allowances.data(), n, flags, px, sf, fclass.data(), map, w);
                    break;
            }
            text = log.text();
        }
        ASSERT_EQ(status, 0);
        // Only region 2 is left live, showing that the single pair merged.
        EXPECT_EQ(f.flags, (std::vector<unsigned char>{0, 0, 1}));
        // Each checked line starts with the loop's own name between asterisks followed by "  2".
        // It is looked for at the start line and before each named field, so the lines must come
        // from the variant's loop.
        const std::string frame = std::string("*") + c.loop + "*  2";
        EXPECT_NE(text.find(frame + "  Start"), std::string::npos);
        EXPECT_NE(text.find(frame + "\t<numtouch=>"), std::string::npos);
        EXPECT_NE(text.find(frame + "\t<snum=>"), std::string::npos);
        EXPECT_NE(text.find(frame + "\t<**loop=>"), std::string::npos);
        EXPECT_EQ(surftoolsfix::loggedValues(text, "**maxloop="), std::vector<double>{1.0});
        EXPECT_EQ(surftoolsfix::loggedValues(text, "**loop="), std::vector<double>{1.0});
        // The driver's own field never appears, so with this trace number only the loop's lines
        // are logged.
        EXPECT_EQ(text.find("<start_region=>"), std::string::npos);  // the driver's own frame
    }
}

// The loop as first written: every iteration re-sorts the cosines of all pairs, scans them from
// the largest, and finds the members of J and S by a scan of all regions. Mode 0, no refit.
struct Literal {
    // Result of the reference loop: the final map, flags and open marks, and how many iterations
    // it made.
    std::vector<int> map;
    std::vector<unsigned char> flags, open;
    int loops = 0;
};

// open is taken by value so the caller's marks stay intact for the real loop. rep maps each region
// to the live region that now holds it, and area holds the area of each live representative.
Literal literalLoop(const LoopFixture& f, const std::vector<RegionPair>& pairs,
                    std::vector<unsigned char> open, const std::vector<double>& relation,
                    double maxangtol) {
    const double pi = 2.0 * std::acos(0.0);
    const int n = f.n, npair = static_cast<int>(pairs.size());
    Literal out{f.map, f.flags, {}, 0};
    std::vector<int> rep(at(n) + 1, 0);
    std::vector<double> area(at(n) + 1, 0.0);
    for (int j = 1; j <= n; j++)
        if (out.flags[at(j)] != 0) {
            rep[at(j)] = j;
            area[at(j)] = f.rprop[at(j)].area;
        }
    // A pair whose relation in degrees exceeds maxangtol has a cosine below cosMax and stops the
    // loop.
    const double cosMax = std::cos(maxangtol * pi / 180.0);
    while (npair > 0) {
        std::vector<int> idx(at(npair));
        for (int m = 0; m < npair; m++) idx[at(m)] = m;
        // Closed pairs get a cosine of 0; the scan below skips them anyway, so that value never
        // picks a pair.
        auto cosOf = [&](int m) { return open[at(m)] ? std::cos(relation[at(m)] * pi / 180) : 0; };
        // std::sort is not stable, so ties in the cosine would leave the order open. The heap test
        // therefore uses distinct relation values.
        std::sort(idx.begin(), idx.end(), [&](int x, int y) { return cosOf(x) < cosOf(y); });
        int taken = -1;
        bool stop = false;
        // The scan runs from the largest cosine, that is, the smallest angle. A pair whose ends
        // share a representative or point at a dead region is passed over but stays open.
        for (int s = npair - 1; s >= 0 && taken < 0; s--) {
            const int m = idx[at(s)];
            if (!open[at(m)]) continue;
            if (cosOf(m) < cosMax) {
                stop = true;
                break;
            }
            const int ra = rep[at(pairs[at(m)].a)], rb = rep[at(pairs[at(m)].b)];
            if (ra >= 1 && rb >= 1 && out.flags[at(ra)] && out.flags[at(rb)] && ra != rb) taken = m;
        }
        // The loop ends when the best open pair is past the maximum angle, or when no open pair
        // joins two distinct live regions.
        if (stop || taken < 0) break;
        open[at(taken)] = 0;
        const int ra = rep[at(pairs[at(taken)].a)], rb = rep[at(pairs[at(taken)].b)];
        // The larger area survives and a tie goes to the b side. For example, areas 2 and 3 make
        // rb the survivor J, and then S is ra.
        const int J = area[at(ra)] <= area[at(rb)] ? rb : ra;
        const int S = J == rb ? ra : rb;
        std::vector<int> list, members;
        // list holds J's polygons first and S's after them. L marks the split, so the touch check
        // receives the two lengths.
        size_t L = 0;
        for (int side : {J, S}) {
            for (int j = 1; j <= n; j++) {
                if (rep[at(j)] != side) continue;
                members.push_back(j);
                for (int k = 0; k < f.set.count[at(j)]; k++)
                    list.push_back(f.set.list[at(f.set.start[at(j)] + k)]);
            }
            if (side == J) L = list.size();
        }
        int touch = 0;
        srfitMergeCheckPairing(f.m.mesh, static_cast<int>(L), static_cast<int>(list.size() - L),
                               list.data(), &touch);
        // Only a touching pair merges. Every member of both sides is repointed to J, all their
        // flags are cleared, and J's flag is then set again. This ordering is needed because J is
        // itself among the members.
        if (touch > 0) {
            for (int m : members) {
                rep[at(m)] = J;
                out.flags[at(m)] = 0;
            }
            out.flags[at(J)] = 1;
            for (int p : list) out.map[at(p)] = J;
            area[at(J)] += area[at(S)];
            area[at(S)] = 0.0;
        }
        // Each taken pair counts as an iteration, even one that did not touch. The count is capped
        // at the number of pairs.
        out.loops++;
        if (out.loops >= npair) break;
    }
    out.open = open;
    return out;
}

TEST(PairMergeLoop, HeapOrderMatchesALoopThatReSortsEveryIteration) {
    // GRID(12, 6) in 2 x 2 blocks: 18 regions of equal area, so ties of area go to the b side;
    // the pairs of the driver plus two that never touch, with distinct relation values.
    auto block = [](int l) {
        // Regions are 2 x 2 blocks numbered row by row. For example, column 5, row 3 gives 1 * 6 +
        // 2 + 1 = 9.
        int i = 0, j = 0;
        grids::quadOf(l, 12, &i, &j);
        return (j / 2) * 6 + i / 2 + 1;
    };
    // The three maximum angles stop the loop at different points in the order of relation values.
    for (double maxangtol : {3.0, 6.5, 30.0}) {
        SCOPED_TRACE(maxangtol);
        LoopFixture f(12, 6, 18, block);
        // Allocates room for the pairs the generator may write; it is then trimmed to the npair it
        // reports.
        std::vector<RegionPair> pairs(16 * 18 + 1);
        int npair = 0;
        ASSERT_EQ(srfitGenPairRegion(f.m.mesh, 18, f.flags.data(), f.map.data(),
                                     static_cast<int>(pairs.size()), &npair, pairs.data()),
                  0);
        pairs.resize(at(npair));
        pairs.push_back({1, 18});
        pairs.push_back({3, 16});
        std::vector<double> relation;
        for (size_t k = 0; k < pairs.size(); k++)
            relation.push_back(0.25 + static_cast<double>((k * 37) % pairs.size()) * 0.23);
        std::vector<unsigned char> open(pairs.size(), 1);
        // One pair starts closed, so neither loop may ever take it.
        open[3] = 0;
        // The expected result is computed first, because loop1 rewrites the fixture's map, flags
        // and the open vector.
        const Literal want = literalLoop(f, pairs, open, relation, maxangtol);
        surftoolsfix::TraceLog log({26667});
        EXPECT_EQ(f.loop1(pairs, open, relation, 0, 0, 5.0, maxangtol), 0);
        const std::string text = log.text();
        EXPECT_EQ(f.map, want.map);
        EXPECT_EQ(f.flags, want.flags);
        EXPECT_EQ(open, want.open);
        EXPECT_EQ(surftoolsfix::loggedValues(text, "**loop="),
                  std::vector<double>{double(want.loops)});
    }
}

}  // namespace
