// Region maps: the plain fragment-to-region map, the four regroupings under base-surface checks
// on a strip folded up at a crease, and the driver's dissolving of disconnected regions.
#include "classify/regionmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "mesh/curvprop.h"
#include "mesh/polyprop.h"
#include "mesh/regionmap.h"
#include "runtime/trace.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/tempdir.h"

namespace {

// Trace channels opened below: kTraceGenMap for the driver runs in
// DriverDissolvesRegionsThatFallApart, kTraceRegroup for the size-ordered regrouping in
// SizeOrderedRegroupingLogsItsUnitsAndGroups.
constexpr int kTraceGenMap = 26140;
constexpr int kTraceRegroup = 29120;

// A strip three units wide (y in [0, 3]) along u, flat for u <= 3 and turned up by `fold` degrees
// about the line x = 3 beyond it. Fragment f covers u in [edges[f-1], edges[f]] (unit squares of
// two triangles each); polygon properties, zero curvature properties, the fragment polygon set and
// the fragment adjacency are built.
struct FoldedStrip {
    // Mesh built from the triangle list; its loop count is one more than the triangle count, with
    // loop 0 belonging to no triangle.
    NamedMesh g;
    PolygonProp prop{};
    GeomProp geom;
    PolygonSet set;
    // Fragment of every loop, with loop 0 left at 0; loop i + 1 takes the fragment of triangle i.
    std::vector<int> fragOf;
    int nfrag = 0;
    // Row length of the adjacency bit matrix, as returned by srfitNearFragmentMap.
    int rowlen = 0;
    // Adjacency bits sized for (nfrag + 1) squared bits rounded up to bytes, plus one spare byte.
    std::vector<unsigned char> bits;

    FoldedStrip(const std::vector<int>& edges, double fold) {
        const double a = fold * std::numbers::pi / 180.0;
        // Points with u <= 3 stay in z = 0; beyond that the distance u - 3 is laid along the
        // folded direction, so lengths along u are kept. For a fold of 90, u = 5 goes to (3, y,
        // 2).
        auto at = [&](double u, double y) {
            if (u <= 3.0) return std::vector<double>{u, y, 0.0};
            return std::vector<double>{3.0 + (u - 3.0) * std::cos(a), y, (u - 3.0) * std::sin(a)};
        };
        std::vector<double> facets;
        std::vector<int> fragOfFacet;
        auto tri = [&](const std::vector<double>& p, const std::vector<double>& q,
                       const std::vector<double>& r, int f) {
            // Each triangle adds nine coordinates to facets and one fragment number to
            // fragOfFacet, so the two lists stay in step.
            for (const auto* v : {&p, &q, &r}) facets.insert(facets.end(), v->begin(), v->end());
            fragOfFacet.push_back(f);
        };
        // edges holds nfrag + 1 boundaries, so fragment f spans edges[f-1] to edges[f].
        nfrag = static_cast<int>(edges.size()) - 1;
        for (int f = 1; f <= nfrag; f++)
            for (int u = edges[static_cast<size_t>(f) - 1]; u < edges[static_cast<size_t>(f)]; u++)
                for (int y = 0; y < 3; y++) {
                    // Two triangles per unit square, so a fragment of width w has 6w triangles and
                    // area 3w; for example, [-1, 1] gives area 6.
                    tri(at(u, y), at(u + 1, y), at(u + 1, y + 1), f);
                    tri(at(u, y), at(u + 1, y + 1), at(u, y + 1), f);
                }
        g = buildNamed(facets);
        EXPECT_EQ(g.status, 0);
        const size_t n = static_cast<size_t>(g.mesh.loop.num);
        EXPECT_EQ(n, fragOfFacet.size() + 1);
        prop.area.resize(n);
        prop.center.resize(n);
        prop.normal.resize(n);
        EXPECT_EQ(
            poly2CalcLoopNormArea(g.mesh, prop.area.data(), prop.center.data(), prop.normal.data()),
            0);
        EXPECT_EQ(poly2AlcGeomProp(g.mesh.loop.num, &geom), 0);
        fragOf.assign(n, 0);
        // Shifted by one because loop 0 carries no triangle.
        for (size_t i = 0; i < fragOfFacet.size(); i++) fragOf[i + 1] = fragOfFacet[i];
        EXPECT_EQ(srfitGenPolygonSet(g.mesh.loop.num, nfrag, fragOf.data(), &set), 0);
        // Every fragment is flagged, so adjacency is computed between all of them.
        const std::vector<unsigned char> all(static_cast<size_t>(nfrag) + 1, 1);
        // For 6 fragments this is (49 + 7) / 8 + 1 = 8 bytes.
        bits.assign(static_cast<size_t>((nfrag + 1) * (nfrag + 1) + 7) / 8 + 1, 0);
        EXPECT_EQ(
            srfitNearFragmentMap(g.mesh, nfrag, all.data(), fragOf.data(), &rowlen, bits.data()),
            0);
    }
    ~FoldedStrip() { srfitFrePolygonSet(&set); }
};

// Parameters shared by the plain, regrouping and driver calls; runRegroup changes minangtol and
// errorcalc on top of them.
RegionParam tolerances() {
    RegionParam p{};
    p.mindistol = 0.05;
    p.minangtol = 2.0;
    p.unitang = 90.0;  // zero curvature properties give direction angles of 90 degrees
    p.shapeval = 1;
    return p;
}

// Index 0 is copied as well, so the result has as many entries as the input, including the unused
// slot.
std::vector<FragmentClass> classesOf(const std::vector<int>& regionOfFrag) {
    std::vector<FragmentClass> c(regionOfFrag.size());
    for (size_t f = 0; f < c.size(); f++) c[f].region = regionOfFrag[f];
    return c;
}

// In the first case, region 1 is first met at fragment 1 and region 2 at fragment 3, so both its
// fragments are numbered 1 and fragment 3 is numbered 3. In the second case, region 2 is first met
// at fragment 1, so fragments 1 and 3 get 1 while fragments 2 and 4 get 2.
TEST(RegionMaps, PlainMapNumbersRegionsAfterTheirLowestFragment) {
    struct Case {
        const char* name;
        std::vector<int> regionOfFrag;  // entry 0 unused
        int nregion;
        std::vector<int> map;
    };
    const std::vector<Case> cases = {
        {"two regions and a fragment without region", {0, 1, 1, 2, 0}, 2, {0, 1, 1, 3, 0}},
        {"representative is the lowest fragment", {0, 2, 1, 2, 1}, 2, {0, 1, 2, 1, 2}},
        {"region number beyond nregion keeps 0", {0, 1, 5, 1}, 2, {0, 1, 0, 1}},
        {"negative region number keeps 0", {0, -1, 1}, 1, {0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int nfrag = static_cast<int>(c.regionOfFrag.size()) - 1;
        // Prefilled with 99, so every entry the call leaves out would show; all of them, entry 0
        // included, must be overwritten.
        std::vector<int> map(c.regionOfFrag.size(), 99);
        EXPECT_EQ(srfit2CalcRegionMap1(nfrag, c.nregion, classesOf(c.regionOfFrag), map.data()), 0);
        EXPECT_EQ(map, c.map);
    }
    // Bad input: a short FragmentClass array or a negative count leaves the map alone.
    std::vector<int> map = {7, 7, 7};
    // Two FragmentClass entries are too few for nfrag 2, which needs entries 0 to 2, so status 1
    // is expected.
    EXPECT_EQ(srfit2CalcRegionMap1(2, 1, classesOf({0, 1}), map.data()), 1);
    EXPECT_EQ(srfit2CalcRegionMap1(-1, 1, classesOf({0}), map.data()), 1);
    EXPECT_EQ(map, (std::vector<int>{7, 7, 7}));
}

enum class Variant { Map2, Map4, Level4Map2Base, Level4Map2Add, Level4Map3Base, Level4Map3Add };

// At level 4 minangtol 1.5 plus flatangtol 0.5 gives the same 2.0 degrees the level-2 variants
// use, so all variants share one expected split. errorcalc is 1 for the two Add variants and 3 for
// all others.
int runRegroup(Variant v, const FoldedStrip& s, const std::vector<unsigned char>& sel,
               std::vector<int>* map) {
    RegionParam p = tolerances();
    ErrorInfo info{};
    info.flatangtol = 0.5;
    p.minangtol = 1.5;  // level 4 accepts up to minangtol + flatangtol
    p.errorcalc = (v == Variant::Level4Map2Add || v == Variant::Level4Map3Add) ? 1 : 3;
    switch (v) {
        case Variant::Map2:
            p.minangtol = 2.0;
            return srfit2CalcRegionMap2(s.g.mesh, s.prop, p, s.nfrag, s.set, s.rowlen,
                                        s.bits.data(), sel.data(), map->data());
        case Variant::Map4:
            p.minangtol = 2.0;
            return srfit2CalcRegionMap4(s.g.mesh, s.prop, s.geom, p, s.nfrag, s.set, s.rowlen,
                                        s.bits.data(), sel.data(), map->data());
        case Variant::Level4Map2Base:
        case Variant::Level4Map2Add:
            return srfit4CalcRegionMap2(s.g.mesh, s.prop, p, info, s.nfrag, s.set, s.rowlen,
                                        s.bits.data(), sel.data(), map->data());
        case Variant::Level4Map3Base:
        case Variant::Level4Map3Add:
            return srfit4CalcRegionMap3(s.g.mesh, s.prop, s.geom, p, info, s.nfrag, s.set, s.rowlen,
                                        s.bits.data(), sel.data(), map->data());
    }
    // Reached only for a value outside the listed enumerators.
    return -1;
}

// The crease lies at u = 3, the boundary between fragments 3 and 4. Map2 and the level-4 variants
// number a region after its lowest fragment: 1, then 4 once folded. Map4 numbers it after its
// largest fragment: 6 (area 9) for the flat strip, and 1 and 6 for the two sides when folded.
TEST(RegionMaps, RegroupingSplitsAtACreaseThatNoBaseSurfaceCarries) {
    // Fragments 1..6 cover u in [-1,1], [1,2], [2,3], [3,5], [5,7], [7,10]: areas 6, 3, 3, 6,
    // 6, 9. The largest fragment seeds first in the size-ordered regrouping.
    const std::vector<int> edges = {-1, 1, 2, 3, 5, 7, 10};
    struct Case {
        const char* name;
        Variant v;
        double fold;
        std::vector<int> map;
    };
    const std::vector<Case> cases = {
        {"map2 flat: one region after fragment 1", Variant::Map2, 0.0, {0, 1, 1, 1, 1, 1, 1}},
        {"map2 folded 90: split at the crease", Variant::Map2, 90.0, {0, 1, 1, 1, 4, 4, 4}},
        {"map4 flat: numbered after the largest", Variant::Map4, 0.0, {0, 6, 6, 6, 6, 6, 6}},
        {"map4 folded 90", Variant::Map4, 90.0, {0, 1, 1, 1, 6, 6, 6}},
        {"level 4 map2 base, flat", Variant::Level4Map2Base, 0.0, {0, 1, 1, 1, 1, 1, 1}},
        {"level 4 map2 base, folded", Variant::Level4Map2Base, 90.0, {0, 1, 1, 1, 4, 4, 4}},
        {"level 4 map2 add, flat", Variant::Level4Map2Add, 0.0, {0, 1, 1, 1, 1, 1, 1}},
        {"level 4 map2 add, folded", Variant::Level4Map2Add, 90.0, {0, 1, 1, 1, 4, 4, 4}},
        {"level 4 map3 base, folded", Variant::Level4Map3Base, 90.0, {0, 1, 1, 1, 4, 4, 4}},
        {"level 4 map3 add, folded", Variant::Level4Map3Add, 90.0, {0, 1, 1, 1, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh strip for every case, because the fold angle changes the geometry.
        const FoldedStrip s(edges, c.fold);
        // Entry 0 plus all six fragments are selected.
        const std::vector<unsigned char> sel(7, 1);
        std::vector<int> map(7, 0);
        EXPECT_EQ(runRegroup(c.v, s, sel, &map), 0);
        EXPECT_EQ(map, c.map);
    }
}

TEST(RegionMaps, RegroupingTouchesOnlyTheSelection) {
    // Fragments 2 and 5 selected: they are not adjacent, so each stays a one-fragment region;
    // the entries of the other fragments keep their values.
    const FoldedStrip s({0, 1, 2, 3, 4, 5}, 0.0);
    // Only fragments 2 and 5 are selected; they lie at u in [1, 2] and [4, 5], with unselected
    // fragments between them.
    std::vector<unsigned char> sel = {0, 0, 1, 0, 0, 1};
    std::vector<int> map = {0, 9, 9, 9, 9, 9};
    EXPECT_EQ(runRegroup(Variant::Map2, s, sel, &map), 0);
    EXPECT_EQ(map, (std::vector<int>{0, 9, 2, 9, 9, 5}));
    // A polygon set that does not hold every fragment is refused.
    PolygonSet small;
    // A set built for 1 loop and 2 fragments, passed below with nfrag 5.
    ASSERT_EQ(srfitGenPolygonSet(1, 2, std::vector<int>{0}.data(), &small), 0);
    EXPECT_EQ(srfit2CalcRegionMap2(s.g.mesh, s.prop, tolerances(), 5, small, s.rowlen,
                                   s.bits.data(), sel.data(), map.data()),
              1);
    srfitFrePolygonSet(&small);
}

TEST(RegionMaps, SizeOrderedRegroupingLogsItsUnitsAndGroups) {
    const FoldedStrip s({-1, 1, 2, 3, 5, 7, 10}, 90.0);
    TempDir dir;
    // The channel is opened before the call, so the whole run is logged.
    openTraceLog(dir.file("map4.log"), {kTraceRegroup});
    std::vector<int> map(7, 0);
    EXPECT_EQ(runRegroup(Variant::Map4, s, std::vector<unsigned char>(7, 1), &map), 0);
    // Tracing is reset before the log is read back.
    traceReset();
    const std::string log = readFile(dir.file("map4.log"));
    EXPECT_EQ(tracedInt(log, "srfit2CalcRegionMap4", "numunit="), 6);
    EXPECT_EQ(tracedInt(log, "srfit2CalcRegionMap4", "num="), 3);
    EXPECT_EQ(tracedInt(log, "srfit2CalcRegionMap4", "*surfid="), 1);
    EXPECT_EQ(tracedInt(log, "srfit2CalcRegionMap4", "genchk="), 1);
    EXPECT_NE(log.find("<errmean=>"), std::string::npos);
    EXPECT_NE(log.find("<island=>"), std::string::npos);
}

// Fragments are unit wide along u in [0, 5] and fold about u = 3. In the first case, plane region
// 1 holds fragments 2 and 5, which do not touch, so it is dissolved: each of them takes its own
// number, fragments 3 and 4 stay together as 3, and the log reports eregnum 1 and ifrag 2.
// Unflagging fragment 5 leaves only fragment 2 to check, so nothing is dissolved and both keep 2.
TEST(RegionMaps, DriverDissolvesRegionsThatFallApart) {
    struct Case {
        const char* name;
        std::vector<int> regionOfFrag;  // shape region per fragment (entry 0 unused)
        std::vector<uint8_t> types;     // RegionType per shape region (entry 0 unused)
        std::vector<unsigned char> fflags;
        double fold;
        bool level4;
        std::vector<int> map;
        int eregnum;
    };
    // Five unit-wide fragments along a flat strip unless folded.
    const std::vector<Case> cases = {
        {"plane region of fragments 2 and 5",
         {0, 0, 1, 2, 2, 1},
         {0, 1, 1},
         {0, 1, 1, 1, 1, 1},
         0.0,
         false,
         {0, 0, 2, 3, 3, 5},
         1},
        {"the same at level 4",
         {0, 0, 1, 2, 2, 1},
         {0, 1, 1},
         {0, 1, 1, 1, 1, 1},
         0.0,
         true,
         {0, 0, 2, 3, 3, 5},
         1},
        {"an unflagged fragment takes no part in the check",
         {0, 0, 1, 2, 2, 1},
         {0, 1, 1},
         {0, 1, 1, 1, 1, 0},
         0.0,
         false,
         {0, 0, 2, 3, 3, 2},
         0},
        {"cylinder region regrouped at the crease",
         {0, 1, 1, 1, 1, 1},
         {0, 3},
         {0, 1, 1, 1, 1, 1},
         90.0,
         false,
         {0, 1, 1, 1, 4, 4},
         0},
        {"stream region regrouped at level 4",
         {0, 1, 1, 1, 1, 1},
         {0, 26},
         {0, 1, 1, 1, 1, 1},
         90.0,
         true,
         {0, 1, 1, 1, 4, 4},
         0},
        // Shape definition gives every fillet, level-4 stream and accepted primitive group its
        // region, also one left without a fragment: such a region is passed over.
        {"an empty cylinder region between two plane regions",
         {0, 1, 1, 1, 3, 3},
         {0, 1, 3, 1},
         {0, 1, 1, 1, 1, 1},
         0.0,
         false,
         {0, 1, 1, 1, 4, 4},
         0},
        {"an empty stream region before a plane region at level 4",
         {0, 1, 1, 1, 3, 3},
         {0, 1, 26, 1},
         {0, 1, 1, 1, 1, 1},
         0.0,
         true,
         {0, 1, 1, 1, 4, 4},
         0},
        {"fillet region keeps the plain numbering",
         {0, 1, 1, 1, 1, 1},
         {0, 20},
         {0, 1, 1, 1, 1, 1},
         90.0,
         false,
         {0, 1, 1, 1, 1, 1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FoldedStrip s({0, 1, 2, 3, 4, 5}, c.fold);
        // One RegionInfo per shape region, including entry 0, with only the type set.
        std::vector<RegionInfo> info(c.types.size());
        for (size_t i = 0; i < info.size(); i++) info[i].type = c.types[i];
        const int nregion = static_cast<int>(c.types.size()) - 1;
        RegionParam p = tolerances();
        ErrorInfo e{};
        TempDir dir;
        openTraceLog(dir.file("map.log"), {kTraceGenMap});
        // Prefilled with -1, so every entry, entry 0 included, must be written.
        std::vector<int> map(6, -1);
        const int status =
            c.level4 ? srfit4GenRegionMap(s.g.mesh, s.prop, s.geom, p, e, 5, c.fflags.data(), s.set,
                                          s.rowlen, s.bits.data(), nregion, info,
                                          classesOf(c.regionOfFrag), map.data())
                     : srfit2GenRegionMap(s.g.mesh, s.prop, s.geom, p, 5, c.fflags.data(), s.set,
                                          s.rowlen, s.bits.data(), nregion, info,
                                          classesOf(c.regionOfFrag), map.data());
        traceReset();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(map, c.map);
        const std::string log = readFile(dir.file("map.log"));
        const char* name = c.level4 ? "srfit4GenRegionMap" : "srfit2GenRegionMap";
        EXPECT_EQ(tracedInt(log, name, "eregnum="), c.eregnum);
        // ifrag is expected to be 2 only when a region was dissolved, and -1 otherwise.
        EXPECT_EQ(tracedInt(log, name, "ifrag="), c.eregnum == 1 ? 2 : -1);
    }
}

}  // namespace
