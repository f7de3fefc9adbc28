// The split of wrapping regions: hole walls and closed parts made of one region are cut by planes
// through their axes until no part wraps, flat rings stay whole, and a region that cannot be cut
// (no free number, a part too small) stays whole and is logged. Region maps are made by hand from
// the known geometry of the tessellated shapes; the results are checked against that geometry and
// against the loops the topology builds.
#include "merge/wrapsplit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/polyprop.h"
#include "runtime/trace.h"
#include "tests/merge/wrap_checks.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec unit(const Vec& a) {
    const double n = std::sqrt(dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

// A meshed soup with a region map over its facets (facet f is loop f + 1) and the arrays that
// the split rewrites. Every region number gets its own FragmentClass entry so copies show.
struct Regions {
    NamedMesh m;
    int nregion = 0;
    std::vector<unsigned char> flags, remap;
    std::vector<int> map;
    std::vector<FragmentClass> fclass;
    GenParam gen{};

    // face(f) gives the region number of facet f.
    Regions(const Soup& soup, int n,
            const std::function<int(const Vec& centre, const Vec& normal)>& face)
        : m(buildNamed(soup.corners)), nregion(n) {
        flags.assign(static_cast<size_t>(n) + 1, 0);
        remap.assign(static_cast<size_t>(n) + 1, 0);
        map.assign(static_cast<size_t>(m.mesh.loop.num), 0);
        fclass.assign(static_cast<size_t>(n) + 1, FragmentClass{});
        for (int i = 1; i <= n; i++) {
            fclass[static_cast<size_t>(i)].zone = static_cast<uint8_t>(i % 4);
            fclass[static_cast<size_t>(i)].shape = static_cast<uint8_t>(30 + i);
            fclass[static_cast<size_t>(i)].region = 100 + i;
        }
        for (int f = 0; f < soup.facetCount(); f++) {
            const int r = face(centre(f), normal(f));
            map[static_cast<size_t>(f) + 1] = r;
            if (r > 0) flags[static_cast<size_t>(r)] = 1;
        }
        gen.minpoly = 8;
    }
    Vec corner(int f, int k) const {
        const double* p = &m.facets[static_cast<size_t>(9 * f + 3 * k)];
        return {p[0], p[1], p[2]};
    }
    Vec centre(int f) const {
        Vec c{};
        for (int k = 0; k < 3; k++)
            for (int d = 0; d < 3; d++)
                c[static_cast<size_t>(d)] += corner(f, k)[static_cast<size_t>(d)] / 3.0;
        return c;
    }
    Vec normal(int f) const {
        return unit(cross(sub(corner(f, 1), corner(f, 0)), sub(corner(f, 2), corner(f, 0))));
    }
    int facets() const { return static_cast<int>(m.facets.size() / 9); }
    int split() {
        return superSplitWrapRegion(m.mesh, gen, &fclass, nregion, flags.data(), remap.data(),
                                    map.data());
    }
    // The facets of region r.
    std::vector<int> facetsOf(int r) const {
        std::vector<int> out;
        for (int f = 0; f < facets(); f++)
            if (map[static_cast<size_t>(f) + 1] == r) out.push_back(f);
        return out;
    }
    std::vector<int> flagged() const {
        std::vector<int> out;
        for (int r = 1; r <= nregion; r++)
            if (flags[static_cast<size_t>(r)]) out.push_back(r);
        return out;
    }
};

// Box with a through hole [-2,2]^2 x [0,h], hole radius 1: bottom, top, the sides +x, +y, -x,
// -y and the hole wall (radius rh) get the numbers in `num` (7 entries).
Soup holedBox(double h) {
    return makeBoxWithHole(2.0, 2.0, h, 1.0, 4, 2, 2);
}
std::function<int(const Vec&, const Vec&)> holedBoxFaces(std::array<int, 7> num, double rh = 1.0) {
    return [num, rh](const Vec& c, const Vec& n) {
        if (n[2] < -0.99) return num[0];
        if (n[2] > 0.99) return num[1];
        if (std::fabs(std::sqrt(c[0] * c[0] + c[1] * c[1]) - rh) < 0.05 * rh) return num[6];
        if (n[0] > 0.99) return num[2];
        if (n[1] > 0.99) return num[3];
        if (n[0] < -0.99) return num[4];
        return num[5];
    };
}

// The topology of the final map, checked (wrapcheck::enclosureViolation). The topology keys are
// the run's defaults but for a smaller least hole radius.
std::string enclosureViolation(const Regions& g, std::map<int, int>* loops) {
    const MeshData& mesh = g.m.mesh;
    PolygonProp prop{};
    const size_t nl = static_cast<size_t>(mesh.loop.num);
    prop.area.assign(nl, 0.0f);
    prop.center.assign(nl, {0, 0, 0});
    prop.normal.assign(nl, {0, 0, 0});
    poly2CalcLoopNormArea(mesh, prop.area.data(), prop.center.data(), prop.normal.data());
    prop.areaflg = prop.centerflg = prop.normalflg = 1;
    GenParam gen{};
    gen.extranode = 1;
    gen.node_curve_smooth = 1;
    gen.node_curve_dist = 1.0;
    gen.node_curve_ang = 30.0;
    gen.innerloop = 1;
    gen.minradius = 0.5;  // keeps the holes of these small shapes (radius 1 and up) as loops
    return wrapcheck::enclosureViolation(mesh, prop, g.nregion, g.flags, g.map, gen, loops);
}

// The values logged as "wrap_region=" while the split runs inside a switched-on frame.
std::vector<int> splitLogged(Regions* g, int* status) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(29105);
    {
        TraceFrame frame(29105, "superMainRefineRegion");
        *status = g->split();
    }
    traceReset();
    std::vector<int> out;
    std::istringstream in(readFile(dir.file("run.log")));
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("<wrap_region=>");
        if (at != std::string::npos) out.push_back(std::stoi(line.substr(at + 14)));
    }
    return out;
}

TEST(WrapSplit, BoxWithThroughHoleGivesTwoWallRegions) {
    struct Case {
        const char* name;
        std::array<int, 7> num;  // bottom, top, +x, +y, -x, -y, wall
        int nregion;
        int expectNew;  // lowest free number
    };
    const Case cases[] = {
        {"free numbers after the faces", {1, 2, 3, 4, 5, 6, 7}, 9, 8},
        {"a gap below the wall's number", {1, 3, 4, 5, 6, 7, 9}, 9, 2},
        {"the wall first, one free number last", {2, 3, 4, 5, 6, 7, 1}, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Regions g(holedBox(2.0), c.nregion, holedBoxFaces(c.num));
        ASSERT_EQ(g.m.status, 0);
        ASSERT_EQ(g.m.mesh.loop.num, g.facets() + 1);
        const std::vector<int> before = g.map;
        const int wall = c.num[6];
        const size_t wallCount = g.facetsOf(wall).size();
        ASSERT_EQ(g.split(), 0);

        // Only the wall changed: split between its number and the new one.
        for (int f = 0; f < g.facets(); f++) {
            const int was = before[static_cast<size_t>(f) + 1],
                      now = g.map[static_cast<size_t>(f) + 1];
            if (was != wall)
                EXPECT_EQ(now, was);
            else
                EXPECT_TRUE(now == wall || now == c.expectNew);
        }
        const std::vector<int> a = g.facetsOf(wall), b = g.facetsOf(c.expectNew);
        EXPECT_EQ(a.size() + b.size(), wallCount);
        EXPECT_GE(a.size(), 8u);
        EXPECT_GE(b.size(), 8u);
        EXPECT_EQ(g.flags[static_cast<size_t>(c.expectNew)], 1);
        for (int r = 1; r <= c.nregion; r++)
            EXPECT_EQ(g.remap[static_cast<size_t>(r)], r == wall || r == c.expectNew ? 1 : 0) << r;
        const FragmentClass& copy = g.fclass[static_cast<size_t>(c.expectNew)];
        EXPECT_EQ(copy.region, 100 + wall);
        EXPECT_EQ(copy.shape, 30 + wall);
        EXPECT_EQ(copy.zone, wall % 4);

        // Each half lies on its own side of a plane through the hole's axis: the directions of
        // its polygons across the axis stay within 90 degrees of the half's mean direction, and
        // the two mean directions are opposite.
        std::array<Vec, 2> mean{};
        const std::array<const std::vector<int>*, 2> halves{&a, &b};
        for (int h = 0; h < 2; h++) {
            for (int f : *halves[static_cast<size_t>(h)]) {
                const Vec ce = g.centre(f);
                mean[static_cast<size_t>(h)][0] += ce[0];
                mean[static_cast<size_t>(h)][1] += ce[1];
            }
            mean[static_cast<size_t>(h)] = unit(mean[static_cast<size_t>(h)]);
            for (int f : *halves[static_cast<size_t>(h)]) {
                const Vec ce = g.centre(f);
                EXPECT_GT(dot(unit({ce[0], ce[1], 0}), mean[static_cast<size_t>(h)]), -1e-9);
            }
        }
        EXPECT_LT(dot(mean[0], mean[1]), -0.95);

        std::map<int, int> loops;
        EXPECT_EQ(enclosureViolation(g, &loops), "");
        for (const auto& [r, n] : loops)
            EXPECT_EQ(n, r == c.num[0] || r == c.num[1] ? 2 : 1) << "face " << r;
    }
}

TEST(WrapSplit, ClosedPartsOfOneRegionEndWithoutWrappingRegion) {
    struct Case {
        const char* name;
        Soup soup;
        int parts;
        bool equator;  // halved at z = 0 first: no part crosses it
    };
    const Case cases[] = {
        {"sphere", makeSphere(1.0, 12, 24), 2, false},
        {"capsule", makeCapsule(1.0, 3.0, 24, 6, 6), 2, false},
        {"torus", makeTorus(3.0, 1.0, 32, 16), 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Regions g(c.soup, 8, [](const Vec&, const Vec&) { return 1; });
        ASSERT_EQ(g.m.status, 0);
        ASSERT_EQ(g.m.mesh.loop.num, g.facets() + 1);
        ASSERT_EQ(g.split(), 0);
        std::vector<int> expect;
        for (int r = 1; r <= c.parts; r++) expect.push_back(r);
        EXPECT_EQ(g.flagged(), expect);
        for (int r = 1; r <= 8; r++) {
            EXPECT_EQ(g.remap[static_cast<size_t>(r)], r <= c.parts ? 1 : 0) << r;
            if (r <= c.parts) {
                EXPECT_GE(g.facetsOf(r).size(), 8u) << r;
                EXPECT_EQ(g.fclass[static_cast<size_t>(r)].region, 101) << r;
            }
        }
        if (c.equator)
            for (int r : g.flagged()) {
                int up = 0, down = 0;
                for (int f : g.facetsOf(r)) (g.centre(f)[2] > 0 ? up : down)++;
                EXPECT_TRUE(up == 0 || down == 0) << "part " << r << " crosses the equator";
            }
        std::map<int, int> loops;
        EXPECT_EQ(enclosureViolation(g, &loops), "");
        EXPECT_EQ(static_cast<int>(loops.size()), c.parts);
        for (const auto& [r, n] : loops) EXPECT_EQ(n, 1) << "face " << r;

        // Nothing wraps any more: a second pass leaves everything as it is.
        const std::vector<int> map = g.map;
        std::fill(g.remap.begin(), g.remap.end(), 0);
        ASSERT_EQ(g.split(), 0);
        EXPECT_EQ(g.map, map);
        EXPECT_EQ(std::count(g.remap.begin(), g.remap.end(), 1), 0);
    }
}

TEST(WrapSplit, PlateWithHoleKeepsItsFlatRegionsWhole) {
    // The top as made, and lifted into a shallow cone (slope 0.03, normals leaning under 2
    // degrees round the hole): a ring that is flat or nearly flat bounds an area as it is.
    for (double slope : {0.0, 0.03}) {
        SCOPED_TRACE(slope);
        Soup soup = makeBoxWithHole(4.0, 3.0, 0.3, 1.5, 6, 3, 1);
        for (size_t i = 0; i < soup.corners.size(); i += 3)
            if (soup.corners[i + 2] == 0.3)
                soup.corners[i + 2] +=
                    slope * (std::hypot(soup.corners[i], soup.corners[i + 1]) - 1.5);
        Regions g(soup, 9, holedBoxFaces({1, 2, 3, 4, 5, 6, 7}, 1.5));
        ASSERT_EQ(g.m.status, 0);
        ASSERT_EQ(g.facetsOf(7).size(), 48u);
        const std::vector<int> top = g.facetsOf(2), bottom = g.facetsOf(1);
        ASSERT_EQ(g.split(), 0);
        EXPECT_EQ(g.facetsOf(2), top);
        EXPECT_EQ(g.facetsOf(1), bottom);
        EXPECT_EQ(g.remap[1], 0);
        EXPECT_EQ(g.remap[2], 0);
        EXPECT_EQ(g.flagged().size(), 8u);  // only the wall was cut
        std::map<int, int> loops;
        EXPECT_EQ(enclosureViolation(g, &loops), "");
        EXPECT_EQ(loops[1], 2);
        EXPECT_EQ(loops[2], 2);
    }
}

TEST(WrapSplit, FlatRingWithAFewBumpedPolygonsStaysWhole) {
    // Two inner corners of the top ring moved off the plane, one up, one down: their fans of six
    // facets lean more than 10 degrees, every way round between them, as noise tilts a few small
    // polygons of a flat face, but they carry a small share (under a tenth) of the ring's area.
    // The ring bounds an area as it is; only the hole wall is cut.
    const double h = 0.3;
    Soup soup = makeBoxWithHole(4.0, 3.0, h, 1.5, 6, 3, 1);
    std::set<std::array<double, 2>> inner;
    for (size_t i = 0; i < soup.corners.size(); i += 3) {
        const double x = soup.corners[i], y = soup.corners[i + 1], z = soup.corners[i + 2];
        if (z == h && std::fabs(std::hypot(x, y) - 1.5) > 1e-9 && std::fabs(x) < 4.0 &&
            std::fabs(y) < 3.0)
            inner.insert({x, y});
    }
    ASSERT_EQ(inner.size(), 48u);
    // Two corners whose fans together lean every way (no gap of 90 degrees between directions).
    const std::array<double, 2> up = *inner.begin(), down = *std::next(inner.begin(), 20);
    for (size_t i = 0; i < soup.corners.size(); i += 3) {
        const std::array<double, 2> xy{soup.corners[i], soup.corners[i + 1]};
        if (soup.corners[i + 2] != h) continue;
        if (xy == up) soup.corners[i + 2] = h + 0.2;
        if (xy == down) soup.corners[i + 2] = h - 0.2;
    }
    const auto faces = holedBoxFaces({1, 2, 3, 4, 5, 6, 7}, 1.5);
    Regions g(soup, 9,
              [&faces](const Vec& c, const Vec& n) { return n[2] > 0.5 ? 2 : faces(c, n); });
    ASSERT_EQ(g.m.status, 0);
    const std::vector<int> top = g.facetsOf(2);
    ASSERT_EQ(top.size(), 144u);
    int leaning = 0;
    for (int f : top) leaning += g.normal(f)[2] < std::cos(10.0 * std::numbers::pi / 180.0);
    ASSERT_EQ(leaning, 12);
    ASSERT_EQ(g.split(), 0);
    EXPECT_EQ(g.facetsOf(2), top);
    EXPECT_EQ(g.remap[2], 0);
    EXPECT_EQ(g.remap[7], 1);
    EXPECT_EQ(g.flagged().size(), 8u);  // only the wall was cut
    std::map<int, int> loops;
    EXPECT_EQ(enclosureViolation(g, &loops), "");
    EXPECT_EQ(loops[2], 2);
}

TEST(WrapSplit, RingFilletsAndBandsRoundAFilletedBlockAreHalved) {
    // Regions by geometry: 1 bottom, 2 top, 3 hole wall, 4 the band of rounded sides, 5 the
    // top rim fillet, 6 the bottom rim fillet. Every ring (3 to 6) turns round the z axis
    // between two closed chains and is cut once; the flat faces keep their hole.
    const double h = 2.0;
    Regions g(makeFilletedBlockWithHole(4.0, 3.0, h, 1.0, 0.4, 1.0, 4), 12,
              [h](const Vec& c, const Vec& n) {
                  if (n[2] < -0.99) return 1;
                  if (n[2] > 0.99) return 2;
                  if (std::fabs(n[2]) < 0.01) return std::hypot(c[0], c[1]) < 1.5 ? 3 : 4;
                  return c[2] > h / 2 ? 5 : 6;
              });
    ASSERT_EQ(g.m.status, 0);
    ASSERT_EQ(g.flagged(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    const std::vector<int> top = g.facetsOf(2), bottom = g.facetsOf(1);
    ASSERT_EQ(g.split(), 0);
    EXPECT_EQ(g.flagged(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(g.facetsOf(2), top);
    EXPECT_EQ(g.facetsOf(1), bottom);
    for (int r = 1; r <= 12; r++)
        EXPECT_EQ(g.remap[static_cast<size_t>(r)], r >= 3 && r <= 10 ? 1 : 0) << r;
    std::map<int, int> loops;
    EXPECT_EQ(enclosureViolation(g, &loops), "");
    for (const auto& [r, n] : loops) EXPECT_EQ(n, r <= 2 ? 2 : 1) << "face " << r;
}

// The side of a closed cylinder (radius 10, height 4, 60 columns of 6 degrees) divided by angle
// into two regions: facets whose centroid lies at an angle below `degrees` (from the +x axis,
// counter-clockwise) are region 3, the others region 4; the caps are 1 and 2.
std::function<int(const Vec&, const Vec&)> sideBySixths(double degrees) {
    return [degrees](const Vec& c, const Vec& n) {
        if (n[2] < -0.99) return 1;
        if (n[2] > 0.99) return 2;
        double a = std::atan2(c[1], c[0]) * 180.0 / std::numbers::pi;
        if (a < 0.0) a += 360.0;
        return a < degrees ? 3 : 4;
    };
}

TEST(WrapSplit, AWallReachingPastHalfWayRoundIsHalvedAcrossItsWidth) {
    // A piece of a wall that reaches past half way round looks back on itself from every plane
    // across its mean normal; it is cut by the plane through its mean normal and the cylinder's
    // axis into two pieces that each face one way. Pieces up to half way round stay whole.
    struct Case {
        const char* name;
        double degrees;  // angle of region 3
        int folded;      // the region that reaches past half way round, 0 for none
    };
    const Case cases[] = {
        {"two halves", 180.0, 0},
        {"186 and 174 degrees", 186.0, 0},
        {"192 and 168 degrees", 192.0, 3},
        {"150 and 210 degrees", 150.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Regions g(makeCylinder(10.0, 4.0, 60, 2), 6, sideBySixths(c.degrees));
        ASSERT_EQ(g.m.status, 0);
        ASSERT_EQ(g.flagged(), (std::vector<int>{1, 2, 3, 4}));
        const std::vector<int> before = g.map;
        ASSERT_EQ(g.split(), 0);
        if (c.folded == 0) {
            EXPECT_EQ(g.map, before);
            EXPECT_EQ(std::count(g.remap.begin(), g.remap.end(), 1), 0);
            continue;
        }
        // The folded region and the lowest free number share its facets; nothing else changes.
        EXPECT_EQ(g.flagged(), (std::vector<int>{1, 2, 3, 4, 5}));
        for (int f = 0; f < g.facets(); f++) {
            const int was = before[static_cast<size_t>(f) + 1],
                      now = g.map[static_cast<size_t>(f) + 1];
            if (was != c.folded)
                EXPECT_EQ(now, was);
            else
                EXPECT_TRUE(now == c.folded || now == 5);
        }
        for (int r = 1; r <= 6; r++)
            EXPECT_EQ(g.remap[static_cast<size_t>(r)], r == c.folded || r == 5 ? 1 : 0) << r;
        // Each piece spans at most a little over a quarter turn, so its facets all face within
        // 90 degrees of its mean direction; the two pieces are of about equal size.
        const std::vector<int> a = g.facetsOf(c.folded), b = g.facetsOf(5);
        EXPECT_LE(std::max(a.size(), b.size()) - std::min(a.size(), b.size()), 4u);
        for (const std::vector<int>* piece : {&a, &b}) {
            Vec mean{};
            for (int f : *piece) {
                const Vec n = g.normal(f);
                for (int d = 0; d < 3; d++)
                    mean[static_cast<size_t>(d)] += n[static_cast<size_t>(d)];
            }
            mean = unit(mean);
            for (int f : *piece) EXPECT_GT(dot(g.normal(f), mean), 0.3) << f;
        }
        std::map<int, int> loops;
        EXPECT_EQ(enclosureViolation(g, &loops), "");
    }
}

// A closed frustum of a cone about the z axis: radius r0 at z = 0, r1 at z = h, `around` columns
// and `along` rows of side quads (split along a diagonal), caps fanned from their centres;
// outward, shared corners bit-identical.
Soup makeFrustum(double r0, double r1, double h, int around, int along) {
    Soup s;
    auto add = [&s](const Vec& a, const Vec& b, const Vec& c) {
        for (const Vec* p : {&a, &b, &c}) s.corners.insert(s.corners.end(), p->begin(), p->end());
    };
    auto rim = [&](int i, int j) {
        const double a = 2.0 * std::numbers::pi * (i % around) / around;
        const double r = r0 + (r1 - r0) * j / along;
        return Vec{r * std::cos(a), r * std::sin(a), h * j / along};
    };
    for (int j = 0; j < along; j++)
        for (int i = 0; i < around; i++) {
            add(rim(i, j), rim(i + 1, j), rim(i + 1, j + 1));
            add(rim(i, j), rim(i + 1, j + 1), rim(i, j + 1));
        }
    for (int i = 0; i < around; i++) {
        add(Vec{0, 0, 0}, rim(i + 1, 0), rim(i, 0));
        add(Vec{0, 0, h}, rim(i, along), rim(i + 1, along));
    }
    return s;
}

TEST(WrapSplit, APieceOfAConeSeenWholeAlongItsAxisStaysWhole) {
    // The side of a frustum (72 columns, 12 rows) divided into region 3, a band under the top
    // cap reaching `span` degrees round with a wedge of `wedge` degrees running down to the base,
    // and region 4, the rest; the caps are 1 and 2. The wedge pulls the band's mean normal so far
    // off the axis that the far side of the band faces back past square to it, yet every normal
    // of a cone leans the same way along its axis (by the sine of the half angle), so seen along
    // the axis the band and its wedge lie flat without folding and stay whole. A frustum so
    // steep that it bends like a cylinder leans too little along its axis: there region 3 folds
    // whatever way it is seen and is halved across its width, as a cylinder's wall is.
    struct Case {
        const char* name;
        double r0, r1, h;  // frustum
        double top;        // the band's lower edge (z)
        double wedge;      // angle of the wedge down to the base (degrees); 0 for none
        double span;       // angle of the band (degrees)
        bool halved;       // region 3 is cut
    };
    const Case cases[] = {
        {"cone of half angle 27 degrees, 330 degree band with a wedge", 20.0, 8.0, 24.0, 16.0, 90.0,
         330.0, false},
        {"cone of half angle 14 degrees, 330 degree band with a wedge", 12.0, 8.0, 16.0, 10.0, 90.0,
         330.0, false},
        {"cone of half angle 3 degrees, 192 degree wall", 10.0, 9.8, 4.0, -1.0, 0.0, 192.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Regions g(makeFrustum(c.r0, c.r1, c.h, 72, 12), 6, [&c](const Vec& p, const Vec& n) {
            if (n[2] < -0.99) return 1;
            if (n[2] > 0.99) return 2;
            double a = std::atan2(p[1], p[0]) * 180.0 / std::numbers::pi;
            if (a < 0.0) a += 360.0;
            return a < c.span && (p[2] > c.top || a < c.wedge) ? 3 : 4;
        });
        ASSERT_EQ(g.m.status, 0);
        ASSERT_EQ(g.flagged(), (std::vector<int>{1, 2, 3, 4}));
        // The fixture is what it claims: region 3 looks back on itself across its mean normal
        // (facets facing back past square to it carry well over 2 % of its area), while every
        // facet of the side leans along the axis by the sine of the half angle.
        const std::vector<int> region = g.facetsOf(3);
        Vec mean{};
        double area = 0.0, back = 0.0;
        std::vector<double> areas;
        for (int f : region) {
            const Vec e =
                cross(sub(g.corner(f, 1), g.corner(f, 0)), sub(g.corner(f, 2), g.corner(f, 0)));
            areas.push_back(std::sqrt(dot(e, e)) / 2.0);
            area += areas.back();
            for (int d = 0; d < 3; d++)
                mean[static_cast<size_t>(d)] += areas.back() * g.normal(f)[static_cast<size_t>(d)];
        }
        mean = unit(mean);
        for (size_t k = 0; k < region.size(); k++)
            if (dot(g.normal(region[k]), mean) < -0.05) back += areas[k];
        EXPECT_GT(back, 0.03 * area);
        const double lean = std::sin(std::atan((c.r0 - c.r1) / c.h));
        for (int f : region) EXPECT_NEAR(g.normal(f)[2], lean, 1e-3) << f;

        const std::vector<int> before = g.map;
        ASSERT_EQ(g.split(), 0);
        if (!c.halved) {
            EXPECT_EQ(g.map, before);
            EXPECT_EQ(std::count(g.remap.begin(), g.remap.end(), 1), 0);
            continue;
        }
        EXPECT_EQ(g.flagged(), (std::vector<int>{1, 2, 3, 4, 5}));
        for (int f = 0; f < g.facets(); f++) {
            const int was = before[static_cast<size_t>(f) + 1],
                      now = g.map[static_cast<size_t>(f) + 1];
            EXPECT_TRUE(now == was || (was == 3 && now == 5)) << f;
        }
        for (const std::vector<int>& piece : {g.facetsOf(3), g.facetsOf(5)}) {
            Vec m{};
            for (int f : piece)
                for (int d = 0; d < 3; d++)
                    m[static_cast<size_t>(d)] += g.normal(f)[static_cast<size_t>(d)];
            m = unit(m);
            for (int f : piece) EXPECT_GT(dot(g.normal(f), m), 0.3) << f;
        }
        std::map<int, int> loops;
        EXPECT_EQ(enclosureViolation(g, &loops), "");
    }
}

TEST(WrapSplit, UncuttableRegionStaysWholeAndIsLogged) {
    struct Case {
        const char* name;
        int nregion;
        int minpoly;
    };
    // The wall of the holed box has 4 * 4 * 2 rows * 2 = 64 triangles.
    const Case cases[] = {
        {"no free number", 7, 8},
        {"a half below minpoly", 9, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Regions g(holedBox(2.0), c.nregion, holedBoxFaces({1, 2, 3, 4, 5, 6, 7}));
        ASSERT_EQ(g.facetsOf(7).size(), 64u);
        g.gen.minpoly = c.minpoly;
        const std::vector<int> map = g.map;
        const std::vector<unsigned char> flags = g.flags;
        int status = -1;
        EXPECT_EQ(splitLogged(&g, &status), std::vector<int>{7});
        EXPECT_EQ(status, 0);
        EXPECT_EQ(g.map, map);
        EXPECT_EQ(g.flags, flags);
        EXPECT_EQ(std::count(g.remap.begin(), g.remap.end(), 1), 0);
    }
}

TEST(WrapSplit, LaterRoundWithoutFreeNumberKeepsThatPartWhole) {
    // A torus with two free numbers: the first cut halves it at the equator (number 2), the
    // second round cuts half 1 (number 3) and finds no number left for half 2.
    Regions g(makeTorus(3.0, 1.0, 32, 16), 3, [](const Vec&, const Vec&) { return 1; });
    int status = -1;
    EXPECT_EQ(splitLogged(&g, &status), std::vector<int>{2});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g.flagged(), (std::vector<int>{1, 2, 3}));
    for (int r = 1; r <= 3; r++) EXPECT_EQ(g.remap[static_cast<size_t>(r)], 1);
    std::map<int, int> loops;
    enclosureViolation(g, &loops);
    EXPECT_EQ(loops[1], 1);
    EXPECT_EQ(loops[3], 1);
    EXPECT_EQ(loops[2], 2);  // the half torus keeps its two equator circles
}

TEST(WrapSplit, BadArgumentsGiveStatusOneAndChangeNothing) {
    Regions g(holedBox(2.0), 9, holedBoxFaces({1, 2, 3, 4, 5, 6, 7}));
    const std::vector<int> map = g.map;
    std::vector<FragmentClass> small(9);
    EXPECT_EQ(superSplitWrapRegion(g.m.mesh, g.gen, &g.fclass, -1, g.flags.data(), g.remap.data(),
                                   g.map.data()),
              1);
    EXPECT_EQ(superSplitWrapRegion(g.m.mesh, g.gen, &small, 9, g.flags.data(), g.remap.data(),
                                   g.map.data()),
              1);
    EXPECT_EQ(superSplitWrapRegion(g.m.mesh, g.gen, nullptr, 9, g.flags.data(), g.remap.data(),
                                   g.map.data()),
              1);
    EXPECT_EQ(
        superSplitWrapRegion(g.m.mesh, g.gen, &g.fclass, 9, nullptr, g.remap.data(), g.map.data()),
        1);
    EXPECT_EQ(g.map, map);
    EXPECT_EQ(std::count(g.remap.begin(), g.remap.end(), 1), 0);
    // An empty region count is valid and does nothing.
    EXPECT_EQ(superSplitWrapRegion(g.m.mesh, g.gen, &g.fclass, 0, g.flags.data(), g.remap.data(),
                                   g.map.data()),
              0);
    EXPECT_EQ(g.map, map);
}

}  // namespace
