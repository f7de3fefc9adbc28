// Region merges under proxies: base region properties, flatness, must-not-merge marks, relation
// values and the two merge drivers.
#include "segment/proxymerge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bspline/records.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"

namespace {

// Turns degrees into radians for the sin and cos calls below, e.g. 30 * kDeg is about 0.5236.
constexpr double kDeg = std::numbers::pi / 180.0;

// The map of bentPlate(nx, ny, a): the flat half region 1, the folded half region 2.
std::vector<int> halvesMap(const MeshData& mesh, int nx, int ny) {
    // Indexed by loop number. Loop 0 keeps 0 and is never given a region.
    std::vector<int> map(static_cast<size_t>(mesh.loop.num), 0);
    // With nx = ny = 3, loops 1 to 18 go to region 1 and every later loop goes to region 2.
    for (int l = 1; l < mesh.loop.num; l++) map[static_cast<size_t>(l)] = l <= 2 * nx * ny ? 1 : 2;
    return map;
}

// Quadric proxies of the map's regions and the error weights angle^2 * area they give.
struct Proxies {
    // Holds one entry per region number 0 to nreg, so region r's proxy is poly[r].
    std::vector<PolyProxy> poly;
    // Holds one weight per loop, indexed like the map. Loop 0 keeps 0.
    std::vector<double> weights;
};

// Fits every flagged region with srfitGenSecondPolySurf, which fills per-loop distance and angle
// arrays. EXPECT_EQ is non-fatal, so the proxies are still returned after a failed fit and the
// caller's later checks report it.
Proxies quadricProxies(const MeshData& mesh, const PolygonProp& prop, int nreg,
                       const std::vector<unsigned char>& flags, const std::vector<int>& map) {
    Proxies p;
    p.poly.assign(static_cast<size_t>(nreg) + 1, PolyProxy{});
    std::vector<double> dist(static_cast<size_t>(mesh.loop.num)), angle(dist);
    EXPECT_EQ(srfitGenSecondPolySurf(mesh, prop, nreg, flags.data(), map.data(), p.poly.data(),
                                     dist.data(), angle.data()),
              0);
    p.weights.assign(dist.size(), 0.0);
    // Weight of loop l is angle squared times its area, e.g. angle 0.1 and area 0.5 give 0.005.
    for (size_t l = 1; l < dist.size(); l++) p.weights[l] = angle[l] * angle[l] * prop.area[l];
    return p;
}

// For each case, builds a folded 3 x 3 plate and splits it into two halves. It fits quadric
// proxies and runs the merge driver once, then checks whether region 1 was absorbed into region 2.
TEST(ProxyMerge, QuadricDriverOnTwoHalves) {
    struct Case {
        const char* name;
        double tilt;      // degrees between the halves
        bool markShared;  // every edge between the halves marked
        // Holds the expected outcome: true if region 1 is absorbed into region 2, false if both
        // survive unchanged.
        bool merged;
    };
    // The 10 and 3 degree cases are named after the driver's limits, which are passed below as
    // 0.1, 1.0 and 5.0. The 40 degree case fails on the fold itself.
    const std::vector<Case> cases = {
        {"coplanar halves merge", 0.0, false, true},
        {"marked shared edges", 0.0, true, false},
        {"tilted 40 degrees", 40.0, false, false},
        {"relation value above maxangtol", 10.0, false, false},
        {"smaller side fits the survivor's proxy worse than baseang", 3.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedMesh b = bentPlate(3, 3, c.tilt);
        ASSERT_EQ(b.status, 0);
        const PolygonProp prop = polygonPropsOf(b.mesh);
        std::vector<int> map = halvesMap(b.mesh, 3, 3);
        // Entry 0 stands for region number 0 and stays 0. Regions 1 and 2 are both live.
        std::vector<unsigned char> flags = {0, 1, 1};
        Proxies p = quadricProxies(b.mesh, prop, 2, flags, map);
        std::vector<int> emarks(static_cast<size_t>(b.mesh.edge.num), 0);
        // The predicate keeps edges at x = 0, which the case field says are the edges shared by
        // the halves.
        if (c.markShared)
            for (int e : edgesWhere(b.mesh, [](double x, double, double) { return x == 0.0; }))
                emarks[static_cast<size_t>(e)] = 1;
        // The driver returns 0 whether or not a merge happens, so the outcome is read from flags
        // and map, not from the status.
        ASSERT_EQ(
            srfitMergeRegionPolySurf(b.mesh, prop, emarks.data(), 0.1, 1.0, 5.0, 2, flags.data(),
                                     p.poly.data(), map.data(), p.weights.data()),
            0);
        // On a merge, region 1's flag is cleared and all its loops are renumbered 2. Otherwise
        // neither array changes.
        if (c.merged) {
            // Equal areas: the second region survives.
            EXPECT_EQ(flags, (std::vector<unsigned char>{0, 0, 1}));
            for (int l = 1; l < b.mesh.loop.num; l++) EXPECT_EQ(map[static_cast<size_t>(l)], 2);
        } else {
            EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
            EXPECT_EQ(map, halvesMap(b.mesh, 3, 3));
        }
    }
}

TEST(ProxyMerge, FlexDriverMergesCoplanarHalvesOnly) {
    for (double tilt : {0.0, 40.0}) {
        SCOPED_TRACE(tilt);
        const NamedMesh b = bentPlate(3, 3, tilt);
        ASSERT_EQ(b.status, 0);
        const PolygonProp prop = polygonPropsOf(b.mesh);
        std::vector<int> map = halvesMap(b.mesh, 3, 3);
        std::vector<unsigned char> flags = {0, 1, 1};
        // Both the polygon and the freeform proxies are sized for region numbers 0 to 2.
        std::vector<PolyProxy> poly(3, PolyProxy{});
        std::vector<FlexProxy> flex(3);
        std::vector<double> dist(static_cast<size_t>(b.mesh.loop.num)), angle(dist), w(dist);
        ASSERT_EQ(srfitGenSecondFlexSurf(b.mesh, prop, 2, flags.data(), map.data(), poly.data(),
                                         flex.data(), dist.data(), angle.data()),
                  0);
        // Uses the same weight as quadricProxies: angle squared times loop area.
        for (size_t l = 1; l < w.size(); l++) w[l] = angle[l] * angle[l] * prop.area[l];
        std::vector<int> emarks(static_cast<size_t>(b.mesh.edge.num), 0);
        // Takes one more tolerance, 10.0, than the polygon driver; the other numbers are the same.
        ASSERT_EQ(
            srfitMergeRegionFlexSurf(b.mesh, prop, emarks.data(), 0.1, 1.0, 10.0, 5.0, 2,
                                     flags.data(), poly.data(), flex.data(), map.data(), w.data()),
            0);
        if (tilt == 0.0)
            EXPECT_EQ(flags, (std::vector<unsigned char>{0, 0, 1}));
        else
            EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
        // Each tilt builds new freeform proxies, so the surfaces are freed before the next
        // iteration.
        for (FlexProxy& s : flex) cagdFreBsf(&s);
    }
}

TEST(ProxyMerge, DriverRefusesTooManyPairsAndBadMaps) {
    // Two unit squares give loops 1 to 4 plus loop 0, matching the five-entry map below.
    const NamedMesh g = flatGrid(2, 1);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    std::vector<int> emarks(static_cast<size_t>(g.mesh.edge.num), 0);
    std::vector<double> w(static_cast<size_t>(g.mesh.loop.num), 0.0);
    // A map value beyond nreg: the grouping fails with 2 and nothing changes.
    std::vector<int> map = {0, 1, 1, 3, 3};
    std::vector<unsigned char> flags = {0, 1, 1};
    std::vector<PolyProxy> poly(3, PolyProxy{});
    EXPECT_EQ(srfitMergeRegionPolySurf(g.mesh, prop, emarks.data(), 0.1, 1.0, 5.0, 2, flags.data(),
                                       poly.data(), map.data(), w.data()),
              2);
    // The map must be left exactly as given when the driver returns 2.
    EXPECT_EQ(map, (std::vector<int>{0, 1, 1, 3, 3}));
}

TEST(ProxyMerge, BaseRegionPropertiesOfRectangles) {
    // 3 x 1 and 1 x 1 unit squares side by side.
    const NamedMesh g = flatGrid(4, 1);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 0);
    for (int l = 1; l < g.mesh.loop.num; l++) map[static_cast<size_t>(l)] = l <= 6 ? 1 : 2;
    PolygonSet set;
    // Groups the loops by their map value for region numbers up to 3. The set is freed at the end
    // of the test.
    ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 3, map.data(), &set), 0);
    // Only region 1 is computed. Region 2 is unflagged, and region 3 has no loops.
    const std::vector<unsigned char> flags = {0, 1, 0, 0};
    std::vector<RegionProp> rp(4);
    rp[2].area = 7.0;  // unflagged entries are zeroed
    ASSERT_EQ(srfitCalcBaseRegionProp(g.mesh, prop, 3, flags.data(), set, rp.data()), 0);
    const RegionProp& r = rp[1];
    // Three unit squares give area 3, and their centre (1.5, 0.5) is the origin.
    EXPECT_NEAR(r.area, 3.0, 1e-6);
    EXPECT_NEAR(r.origin[0], 1.5, 1e-12);
    EXPECT_NEAR(r.origin[1], 0.5, 1e-12);
    // fabs is used because the checks accept either sign of each axis. For a flat region the
    // normal is plus or minus z, and axisX lies along the longer side, x.
    EXPECT_NEAR(std::fabs(r.axisZ[2]), 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(r.axisX[0]), 1.0, 1e-9);
    // The ranges are the region's extent in its own frame around the origin: 3 long in x and 1 in
    // y, so from -1.5 to 1.5 and from -0.5 to 0.5.
    EXPECT_NEAR(r.range0[0], -1.5, 1e-9);
    EXPECT_NEAR(r.range0[1], 1.5, 1e-9);
    EXPECT_NEAR(r.range1[0], -0.5, 1e-9);
    EXPECT_NEAR(r.range1[1], 0.5, 1e-9);
    // A flat region has no curvature, so k1 is exactly zero.
    EXPECT_EQ(r.k1, 0.0);
    EXPECT_EQ(rp[2].area, 0.0);
    // A flagged region without polygons has no vertices: the frame fails and stops the routine.
    const std::vector<unsigned char> withEmpty = {0, 1, 0, 1};
    // rp is reused here; only the non-zero status is checked.
    EXPECT_NE(srfitCalcBaseRegionProp(g.mesh, prop, 3, withEmpty.data(), set, rp.data()), 0);
    srfitFrePolygonSet(&set);
}

TEST(ProxyMerge, FlatnessIsTheMeanNormalAngle) {
    for (double tilt : {0.0, 10.0, 30.0}) {
        SCOPED_TRACE(tilt);
        // One region over both halves: its mean normal bisects the fold.
        const NamedMesh b = bentPlate(2, 2, tilt);
        ASSERT_EQ(b.status, 0);
        const PolygonProp prop = polygonPropsOf(b.mesh);
        // Every loop gets region 1, then loop 0 is reset to 0.
        std::vector<int> map(static_cast<size_t>(b.mesh.loop.num), 1);
        map[0] = 0;
        PolygonSet set;
        ASSERT_EQ(srfitGenPolygonSet(b.mesh.loop.num, 1, map.data(), &set), 0);
        const std::vector<unsigned char> flags = {0, 1};
        std::vector<RegionProp> rp(2);
        ASSERT_EQ(srfitCalcBaseRegionProp(b.mesh, prop, 1, flags.data(), set, rp.data()), 0);
        // Prefilled with -1 so the test shows that entry 0 is written as 0.
        std::vector<double> flat(2, -1.0);
        ASSERT_EQ(
            srfitCalcFlatRegionProp(b.mesh, prop, 1, flags.data(), set, rp.data(), flat.data()), 0);
        EXPECT_EQ(flat[0], 0.0);
        // Each half lies tilt / 2 degrees from the bisecting mean normal, e.g. tilt 30 gives 15.
        EXPECT_NEAR(flat[1], tilt / 2.0, 1e-4);
        srfitFrePolygonSet(&set);
    }
}

// A region record with axisZ tilted by deg about the y axis.
RegionProp tiltedRegion(double deg) {
    // Zero-initialised so that only axisZ is set. It becomes the unit vector (sin, 0, cos), e.g.
    // 31 degrees gives about (0.515, 0, 0.857).
    RegionProp r{};
    r.axisZ[0] = std::sin(deg * kDeg);
    r.axisZ[2] = std::cos(deg * kDeg);
    return r;
}

TEST(ProxyMerge, MustNotMergeMarks) {
    // 3 x 1 squares: regions 1, 2, 3 left to right; pairs (1, 2), (2, 3).
    const NamedMesh g = flatGrid(3, 1);
    ASSERT_EQ(g.status, 0);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 0);
    // Maps loops 1 and 2 to region 1, loops 3 and 4 to region 2, and loops 5 and 6 to region 3.
    for (int l = 1; l < g.mesh.loop.num; l++) map[static_cast<size_t>(l)] = (l - 1) / 2 + 1;
    const std::vector<RegionPair> pairs = {{1, 2}, {2, 3}};
    const std::vector<unsigned char> flags = {0, 1, 1, 1};
    const std::vector<int> edge12 =
        edgesWhere(g.mesh, [](double x, double, double) { return x == 1.0; });
    // Edges at x = 0 border only region 1, so no pair crosses them.
    const std::vector<int> edgeOuter =
        edgesWhere(g.mesh, [](double x, double, double) { return x == 0.0; });
    struct Case {
        const char* name;
        double normal[4];    // axisZ tilt per region (degrees)
        double flatness[4];  // per region
        std::vector<int> marked;
        // Entry 0 is the mark of pair (1, 2) and entry 1 is the mark of pair (2, 3).
        std::vector<unsigned char> first, second;  // marks of both routines
    };
    // Traced: both routines mark a pair whose shared edge is marked, or whose normals are 31
    // degrees apart, but not 29. Only the second routine uses flatness. It marks (1, 2) when both
    // regions have flatness 2 and normals 3 degrees apart. It leaves the pair alone when a
    // flatness is 2.6, or when the normals are only 2 degrees apart.
    const std::vector<Case> cases = {
        {"nothing", {0, 0, 0, 0}, {0, 9, 9, 9}, {}, {0, 0}, {0, 0}},
        {"marked shared edge", {0, 0, 0, 0}, {0, 9, 9, 9}, edge12, {1, 0}, {1, 0}},
        {"marked outer edge", {0, 0, 0, 0}, {0, 9, 9, 9}, edgeOuter, {0, 0}, {0, 0}},
        {"normals 31 degrees apart", {0, 0, 0, 31}, {0, 9, 9, 9}, {}, {0, 1}, {0, 1}},
        {"normals 29 degrees apart", {0, 0, 0, 29}, {0, 9, 9, 9}, {}, {0, 0}, {0, 0}},
        {"two flat regions 3 degrees apart", {0, 0, 3, 3}, {0, 2, 2, 2}, {}, {0, 0}, {1, 0}},
        {"one of them not flat", {0, 0, 3, 3}, {0, 2.6, 2, 2}, {}, {0, 0}, {0, 0}},
        {"two flat regions 2 degrees apart", {0, 0, 2, 2}, {0, 2.5, 2.5, 2}, {}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RegionProp> rp(4);
        for (int i = 1; i <= 3; i++) rp[static_cast<size_t>(i)] = tiltedRegion(c.normal[i]);
        std::vector<int> emarks(static_cast<size_t>(g.mesh.edge.num), 0);
        for (int e : c.marked) emarks[static_cast<size_t>(e)] = 1;
        // Prefilled with 9 so that every pair's mark must be written.
        std::vector<unsigned char> m1(2, 9), m2(2, 9);
        EXPECT_EQ(srfitFindNotPairing(g.mesh, emarks.data(), 3, flags.data(), rp.data(), map.data(),
                                      2, pairs.data(), m1.data()),
                  0);
        EXPECT_EQ(srfitFindNotPairing2(g.mesh, emarks.data(), 3, flags.data(), rp.data(),
                                       map.data(), 2, pairs.data(), c.flatness, m2.data()),
                  0);
        EXPECT_EQ(m1, c.first);
        EXPECT_EQ(m2, c.second);
    }
}

// A plane proxy through the origin whose normal is tilted by deg about the y axis.
PolyProxy tiltedPlane(double deg) {
    PolyProxy p{};
    const double s = std::sin(deg * kDeg), c = std::cos(deg * kDeg);
    // The rows are the X, Y and Z axes of a right-handed orthonormal frame rotated about y, with Z
    // equal to (sin, 0, cos) as in tiltedRegion.
    p.axis = LocalAxis{{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    p.surf.type = 1;
    return p;
}

// Both regions lie in z = 0, so a region measured against a proxy deviates by that proxy's tilt.
// Against region 2's proxy the value is 30; against region 1's it is 20.
TEST(ProxyMerge, RelationValueMeasuresTheSmallerRegionAgainstTheLarger) {
    // Two coplanar regions of the z = 0 plane; proxies tilted 20 and 30 degrees.
    const NamedMesh g = flatGrid(2, 1);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    const std::vector<int> map = {0, 1, 1, 2, 2};
    PolygonSet set;
    ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 2, map.data(), &set), 0);
    const std::vector<PolyProxy> poly = {PolyProxy{}, tiltedPlane(20), tiltedPlane(30)};
    const std::vector<RegionPair> pairs = {{1, 2}};
    struct Case {
        const char* name;
        double area1, area2;
        unsigned char mark;
        unsigned char done;
        double value;
    };
    // The region with the smaller area, or region 1 when the areas are equal, is measured against
    // the other region's proxy. A marked pair is skipped, leaving done at 0 and value at 0.
    const std::vector<Case> cases = {
        {"equal areas: first against the second's proxy", 1, 1, 0, 1, 30},
        {"first larger: second against the first's proxy", 2, 1, 0, 1, 20},
        {"first smaller", 1, 2, 0, 1, 30},
        {"marked pair", 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the areas are set. They overrule the geometry, where both regions are one unit
        // square, so the choice of side follows rp[].area.
        std::vector<RegionProp> rp(3);
        rp[1].area = c.area1;
        rp[2].area = c.area2;
        const std::vector<unsigned char> flags = {0, 1, 1};
        // Sentinels show that done and value are both written, including for the marked pair.
        unsigned char done = 9;
        double value = -1;
        EXPECT_EQ(
            srfitCalcRelationValuePolySurf(g.mesh, prop, flags.data(), rp.data(), set, poly.data(),
                                           1, pairs.data(), &c.mark, &done, &value),
            0);
        EXPECT_EQ(done, c.done);
        EXPECT_NEAR(value, c.value, 1e-6);
    }
    srfitFrePolygonSet(&set);
}

}  // namespace
