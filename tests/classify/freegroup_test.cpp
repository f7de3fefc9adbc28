// The simple and sweep group finders and the simple, sweep and base extractions on parts made in
// code: a height surface and a swept surface, each cut into several fragments of one pattern and
// bounded by walls at a crease. The groups found are checked against the parts' own formulas:
// a group's polygons are exactly those on the formula's surface.
#include "classify/freegroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "classify/shapeextract.h"
#include "tests/classify/freeform_fixtures.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The loops of the fragments whose entry in groupOf is g.
std::set<int> loopsOf(const FragmentedMesh& fm, const std::vector<int>& groupOf, int g) {
    std::set<int> loops;
    for (size_t l = 1; l < fm.fragOf.size(); l++)
        if (groupOf[static_cast<size_t>(fm.fragOf[l])] == g) loops.insert(static_cast<int>(l));
    return loops;
}

// The loops whose three corners all satisfy `on`.
template <typename On>
std::set<int> loopsOn(const FragmentedMesh& fm, On on) {
    std::set<int> loops;
    for (int l = 1; l < fm.mesh().loop.num; l++) {
        bool all = true;
        for (const auto& p : loopCorners(fm.mesh(), l)) all = all && on(p);
        if (all) loops.insert(l);
    }
    return loops;
}

double areaOf(const FragmentedMesh& fm, const std::set<int>& loops) {
    double a = 0.0;
    for (int l : loops) a += fm.prop.area[static_cast<size_t>(l)];
    return a;
}

// The region parameters of a default run: errorcalc 3, minangtol 3 degrees, extratol2 0.2,
// minimum polygon count 32, base-surface angle tolerance 2.5 degrees.
RegionParam runParam() {
    RegionParam rp = defaultRegionParam();
    rp.errorcalc = 3;
    rp.minangtol = 3.0;
    rp.extratol2 = 0.2;
    return rp;
}

// One way of calling a finder: level 2, or level 4 with an ErrorInfo whose flatangtol is 0
// (the same angle tolerance); the surface check fits all fragments (errorcalc 3).
struct FinderCase {
    const char* what;
    int level;
    int errorcalc;
};
const FinderCase kFinderCases[] = {
    {"level 2", 2, 3},
    {"level 4 without flat allowance", 4, 3},
};

using Finder2 = int (*)(const MeshData&, const PolygonProp&, const GeomProp&, const RegionParam&,
                        int, const PolygonSet&, const FragProp*, int, const unsigned char*,
                        const FragPattern*, const unsigned char*, int*, int*);
using Finder4 = int (*)(const MeshData&, const PolygonProp&, const GeomProp&, const RegionParam&,
                        const ErrorInfo&, int, const PolygonSet&, const FragProp*, int,
                        const unsigned char*, const FragPattern*, const unsigned char*, int*, int*);

std::vector<int> findGroups(const FreeformPart& part, const FinderCase& c, Finder2 f2, Finder4 f4,
                            int* count) {
    const FragmentedMesh& fm = part.fm;
    RegionParam rp = runParam();
    rp.errorcalc = c.errorcalc;
    std::vector<int> map(static_cast<size_t>(fm.nfrag) + 1, -1);
    *count = -1;
    const int status =
        c.level == 2
            ? f2(fm.mesh(), fm.prop, part.geom, rp, fm.nfrag, fm.frags, part.prop.data(), fm.rowlen,
                 fm.bits.data(), part.pattern.data(), part.inchart.data(), count, map.data())
            : f4(fm.mesh(), fm.prop, part.geom, rp, ErrorInfo{}, fm.nfrag, fm.frags,
                 part.prop.data(), fm.rowlen, fm.bits.data(), part.pattern.data(),
                 part.inchart.data(), count, map.data());
    EXPECT_EQ(status, 0);
    return map;
}

// Every fragment of a wall forms a group of its own, apart from the group of the surface.
void expectWallsAlone(const FreeformPart& part, const std::vector<int>& map, int count) {
    const int surface = map[1];
    std::set<int> walls;
    for (int k = part.surfaceFrags + 1; k <= part.fm.nfrag; k++) {
        EXPECT_NE(map[static_cast<size_t>(k)], surface) << "wall " << k;
        EXPECT_GE(map[static_cast<size_t>(k)], 1) << "wall " << k;
        walls.insert(map[static_cast<size_t>(k)]);
    }
    EXPECT_EQ(static_cast<int>(walls.size()), part.fm.nfrag - part.surfaceFrags);
    EXPECT_EQ(count, 1 + part.fm.nfrag - part.surfaceFrags);
}

}  // namespace

// The three bands of the height surface z = y^2/80 + x^2/800 make one simple group: its polygons
// are exactly those on the surface. The wall at the crease stays a group of its own.
TEST(FreeGroup, SimpleGroupIsTheHeightSurface) {
    const FreeformPart part = heightPart(kPatternSimple);
    const std::set<int> truth = loopsOn(part.fm, onHeightSurface);
    ASSERT_EQ(truth.size(), 2u * 48 * 24);
    for (const FinderCase& c : kFinderCases) {
        SCOPED_TRACE(c.what);
        int count = -1;
        const std::vector<int> map =
            findGroups(part, c, srfit2FindSimpleGroup, srfit3FindSimpleGroup, &count);
        ASSERT_GE(map[1], 1);
        EXPECT_EQ(loopsOf(part.fm, map, map[1]), truth);
        expectWallsAlone(part, map, count);
    }
}

// The four pieces of the swept surface (a circle of radius 20 swept along a circle of radius 100)
// make one sweep group: its polygons are exactly those at the section's radius from the spine,
// and its area is that of the swept band, r * R * (spine span) * (section span) for a section
// symmetric about the spine's plane normal. The two walls at the creases stay groups of their own.
TEST(FreeGroup, SweepGroupIsTheSweptSurface) {
    const FreeformPart part = sweptPart(kPatternSweep);
    const std::set<int> truth = loopsOn(part.fm, [](const std::array<double, 3>& p) {
        return std::fabs(distanceFromSpine(p) - kSweepSection) < 1e-9;
    });
    ASSERT_EQ(truth.size(), 2u * 24 * 16);
    const double band = kSweepSection * kSweepSpine * (kSweepSpineSpan * kPi / 180.0) *
                        (kSweepSectionSpan * kPi / 180.0);
    for (const FinderCase& c : kFinderCases) {
        SCOPED_TRACE(c.what);
        int count = -1;
        const std::vector<int> map =
            findGroups(part, c, srfit2FindSweepGroup, srfit3FindSweepGroup, &count);
        ASSERT_GE(map[1], 1);
        const std::set<int> group = loopsOf(part.fm, map, map[1]);
        EXPECT_EQ(group, truth);
        EXPECT_NEAR(areaOf(part.fm, group), band, 0.005 * band);
        expectWallsAlone(part, map, count);
    }
}

// The extractions turn the groups of the finders into shapes: a base surface carries the whole
// free-form surface, which the merging does not grow over the walls (they are carried by base
// surfaces of their own). A single base fragment in the middle of the height surface grows over
// its unclassified neighbours up to the crease, and no further.
TEST(FreeGroup, ExtractionsKeepTheFreeFormSurfaces) {
    using Extract = int (*)(const MeshData&, const PolygonProp&, const GenShapeParam&,
                            const RegionParam&, int, const PolygonSet&, const FragmentClass*, int,
                            const unsigned char*, int, const int*, unsigned char*, int*);
    struct Case {
        const char* what;
        bool swept;
        Extract extract;
    };
    const Case cases[] = {
        {"simple", false, srfit2ExtraSimpleShape},
        {"sweep", true, srfit2ExtraSweepShape},
        {"base", false, srfit2ExtraBaseShape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool base = c.extract == srfit2ExtraBaseShape;
        FreeformPart part =
            c.swept ? sweptPart(kPatternSweep) : heightPart(base ? kPatternNone : kPatternSimple);
        const FragmentedMesh& fm = part.fm;
        const size_t n1 = static_cast<size_t>(fm.nfrag) + 1;
        RegionParam rp = runParam();
        int count = -1;
        std::vector<int> groupOf(n1, -1);
        if (base) {
            part.pattern[2].shape = kPatternBase;
            ASSERT_EQ(srfit2FindBaseGroup(fm.mesh(), fm.prop, part.geom, rp, fm.nfrag, fm.frags,
                                          part.prop.data(), fm.rowlen, fm.bits.data(),
                                          part.pattern.data(), part.inchart.data(), &count,
                                          groupOf.data()),
                      0);
            ASSERT_EQ(count, 1);
        } else {
            groupOf = findGroups(part, kFinderCases[0],
                                 c.swept ? srfit2FindSweepGroup : srfit2FindSimpleGroup,
                                 c.swept ? srfit3FindSweepGroup : srfit3FindSimpleGroup, &count);
        }
        const std::vector<FragmentClass> fclass(n1, FragmentClass{});
        std::vector<unsigned char> accept(static_cast<size_t>(count) + 1, 9);
        std::vector<int> fraggroup(n1, 9);
        ASSERT_EQ(c.extract(fm.mesh(), fm.prop, defaultGenShape(), rp, fm.nfrag, fm.frags,
                            fclass.data(), fm.rowlen, fm.bits.data(), count, groupOf.data(),
                            accept.data(), fraggroup.data()),
                  0);
        const int g = groupOf[base ? 2 : 1];
        EXPECT_EQ(accept[static_cast<size_t>(g)], 1);
        for (int k = 1; k <= fm.nfrag; k++) {
            SCOPED_TRACE(k);
            if (k <= part.surfaceFrags)
                EXPECT_EQ(fraggroup[static_cast<size_t>(k)], g);
            else if (base)
                EXPECT_EQ(fraggroup[static_cast<size_t>(k)], 0);
            else
                EXPECT_EQ(fraggroup[static_cast<size_t>(k)], groupOf[static_cast<size_t>(k)]);
        }
    }
}

// A thin wall round an axis, cut into twelve fragments of 30 degrees (the wall of a bearing's
// shield recess): the check surface of the sweep finder, a height field over the group's
// principal plane, follows such a band however far round it reaches, but the region made of a
// group gets a height field over the plane across its mean normal, which carries no polygon that
// faces away from that normal. So no sweep group spans more than half the circle: at most six
// of the fragments, whose polygons face the axis from at most 180 degrees of angle. The groups
// still grow: some group holds three fragments or more.
TEST(FreeGroup, SweepGroupStopsBeforeAWallTurnsAwayFromItsMeanNormal) {
    const FreeformPart part = ringWallPart(kPatternSweep);
    for (const FinderCase& c : kFinderCases) {
        SCOPED_TRACE(c.what);
        int count = -1;
        const std::vector<int> map =
            findGroups(part, c, srfit2FindSweepGroup, srfit3FindSweepGroup, &count);
        std::vector<int> walls(static_cast<size_t>(count) + 1, 0);
        for (int k = 1; k <= kRingParts; k++) {
            const int g = map[static_cast<size_t>(k)];
            ASSERT_GE(g, 1) << "wall " << k;
            ASSERT_LE(g, count) << "wall " << k;
            walls[static_cast<size_t>(g)]++;
        }
        int largest = 0;
        for (int g = 1; g <= count; g++) {
            EXPECT_LE(walls[static_cast<size_t>(g)], kRingParts / 2) << "group " << g;
            largest = std::max(largest, walls[static_cast<size_t>(g)]);
        }
        EXPECT_GE(largest, 3);
    }
}
