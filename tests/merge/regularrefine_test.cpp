// Regular-region refinement: which lines are examined, the self-zone hazard, kept and undone line
// changes, and the whole refinement on BOX and on a grid of many regions.

#include "merge/regularrefine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "merge/miniregion.h"
#include "mesh/walk.h"
#include "tests/merge/refine_fixtures.h"

namespace {

constexpr int kTraceOneRegion = 26334;

// A two-region grid with plane surfaces, ready for the line pass of region m.
struct LinePass {
    NamedMesh g;
    PolygonProp prop;
    std::vector<int> map;
    std::vector<unsigned char> flags, sflag, selfzone;
    std::vector<Bsf> surfaces;
    std::vector<int> edgeflags;
    std::vector<double> elen;
    int counter[5] = {}, mpbar[7] = {}, lambar[6] = {};

    LinePass(NamedMesh mesh, const std::function<int(int)>& region, Bsf s1, Bsf s2)
        : g(std::move(mesh)) {
        prop = refine::propsOf(g.mesh);
        map = grids::paint(g.mesh, region);
        flags = grids::flagsOf(map, 2);
        sflag = {0, 1, 1};
        surfaces = {Bsf{}, s1, s2};
        selfzone.assign(at(g.mesh.loop.num), 0);
        edgeflags.assign(at(g.mesh.edge.num), 0);
        elen.assign(at(g.mesh.edge.num), 0.0);
        for (int e = 0; e < g.mesh.edge.num; e++) {
            double a[3], b[3];
            meshVrtxPoint(g.mesh, g.mesh.edge.list[at(e)].start, a);
            meshVrtxPoint(g.mesh, g.mesh.edge.list[at(e)].end, b);
            elen[at(e)] = static_cast<float>(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) +
                                                       (a[1] - b[1]) * (a[1] - b[1]) +
                                                       (a[2] - b[2]) * (a[2] - b[2])));
        }
    }
    ~LinePass() { refine::freeAll(&surfaces); }

    int run(int m) {
        PolygonSet set;
        EXPECT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 2, map.data(), &set), 0);
        std::vector<int> counts = {0, set.count[1], set.count[2]};
        return srfit3RefineOneRegularRegion(g.mesh, prop, edgeflags.data(), elen.data(),
                                            selfzone.data(), set, sflag.data(), surfaces.data(), m,
                                            counts.data(), map.data(), counter, mpbar, lambar);
    }
    int examined() const { return counter[0] + counter[1] + counter[2]; }

    // The loops of region r in squares of column i.
    std::vector<int> columnLoops(int nu, int col, int r) const {
        std::vector<int> loops;
        for (int l = 1; l < g.mesh.loop.num; l++) {
            int i = 0, j = 0;
            grids::quadOf(l, nu, &i, &j);
            if (i == col && map[at(l)] == r) loops.push_back(l);
        }
        return loops;
    }
};

// STAIR(H, a) on the plane z = 0, both regions with the plane as surface.
LinePass flatStair(int H, int a) {
    return LinePass(
        grids::grid(40, H), [a](int l) { return grids::stairRegion(l, a); }, refine::flatPlane(),
        refine::flatPlane());
}

// STAIR(9, 1) folded along x = 20 (region 2 rises by 1/2 per unit beyond it), each region with
// its own plane; `island` also gives region 1 the square (35, 4) inside region 2.
LinePass foldedStair(bool island) {
    return LinePass(
        grids::gridMesh(40, 9,
                        [](int i, int j) {
                            return Point3{double(i), double(j), i > 20 ? 0.5 * (i - 20) : 0.0};
                        }),
        [island](int l) {
            int i = 0, j = 0;
            grids::quadOf(l, 40, &i, &j);
            if (island && i == 35 && j == 4) return 1;
            return grids::stairRegion(l, 1);
        },
        refine::flatPlane(), refine::slopedPlane(20.0, 0.5));
}

// Flags n of the first edges of the line x = 20 between rows 0 and H.
void flagLineEdges(LinePass* t, int n) {
    int done = 0;
    for (int e = 0; e < t->g.mesh.edge.num && done < n; e++) {
        const MeshEdge& x = t->g.mesh.edge.list[at(e)];
        double a[3], b[3];
        meshVrtxPoint(t->g.mesh, x.start, a);
        meshVrtxPoint(t->g.mesh, x.end, b);
        if (a[0] == 20.0 && b[0] == 20.0) {
            t->edgeflags[at(e)] = 1;
            done++;
        }
    }
}

}  // namespace

TEST(RefineOneRegularRegion, ExaminesLongEnoughUnflaggedLinesBetweenSurfaces) {
    struct Case {
        const char* name;
        int H, a;
        int flagged;  // line edges with edge flags
        bool surface2;
        int examined;
    };
    const Case cases[] = {
        {"7 edges", 7, 0, 0, true, 0},
        {"8 edges", 8, 0, 0, true, 1},
        {"7-edge stair", 4, 1, 0, true, 0},
        {"9-edge stair", 5, 1, 0, true, 1},
        {"half the edges flagged", 8, 0, 4, true, 1},
        {"more than half flagged", 8, 0, 5, true, 0},
        {"neighbour without surface", 8, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        LinePass t = flatStair(c.H, c.a);
        flagLineEdges(&t, c.flagged);
        if (!c.surface2) t.sflag[2] = 0;
        ASSERT_EQ(t.run(1), 0) << c.name;
        EXPECT_EQ(t.examined(), c.examined) << c.name;
    }
}

TEST(RefineOneRegularRegion, EqualSeparationsKeepTheShortLine) {
    LinePass t = flatStair(8, 0);
    const std::vector<int> before = t.map;
    ASSERT_EQ(t.run(1), 0);
    EXPECT_EQ(t.counter[2], 1);
    EXPECT_EQ(t.map, before);
}

TEST(RefineOneRegularRegion, EightSelfZonePolygonsInTheBandAreAHazard) {
    for (int marks : {7, 8}) {
        LinePass t = flatStair(8, 0);
        const std::vector<int> near = t.columnLoops(40, 19, 1);
        ASSERT_GE(near.size(), 8u);
        for (int k = 0; k < marks; k++) t.selfzone[at(near[at(k)])] = 1;
        refine::Log log({kTraceOneRegion});
        ASSERT_EQ(t.run(1), 0);
        log.finish();
        const std::vector<int> hazard = refine::intValues(log.text(), "numhazard=");
        if (marks == 8) {
            EXPECT_EQ(hazard, (std::vector<int>{8}));
            EXPECT_EQ(t.examined(), 0);
        } else {
            EXPECT_TRUE(hazard.empty());
            EXPECT_EQ(t.examined(), 1);
        }
    }
}

TEST(RefineOneRegularRegion, KeepsAStraighterLineAndUndoesASplit) {
    {
        // The stair line of a fold becomes the fold line x = 20.
        LinePass t = foldedStair(false);
        ASSERT_EQ(t.run(2), 0);
        EXPECT_EQ(t.examined(), 1);
        for (int l = 1; l < t.g.mesh.loop.num; l++)
            ASSERT_EQ(t.map[at(l)], grids::stairRegion(l, 0)) << l;
    }
    {
        // Region 1 has a second piece: the flood sizes cannot add up, the change is undone.
        LinePass t = foldedStair(true);
        const std::vector<int> before = t.map;
        ASSERT_EQ(t.run(2), 0);
        EXPECT_EQ(t.examined(), 1);
        EXPECT_EQ(t.map, before);
    }
}

TEST(RefineRegularRegion, BoxKeepsOneRegionPerFace) {
    NamedMesh g = grids::box();
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = refine::propsOf(g.mesh);
    // Faces by the polygon normal: 1, 2 for -x, +x; 3, 4 for -y, +y; 5, 6 for -z, +z.
    std::vector<int> map = grids::paint(g.mesh, [&prop](int l) {
        const auto& n = prop.normal[at(l)];
        int axis = 0;
        for (int c = 1; c < 3; c++)
            if (std::abs(n[at(c)]) > std::abs(n[at(axis)])) axis = c;
        return 2 * axis + (n[at(axis)] > 0 ? 2 : 1);
    });
    std::vector<unsigned char> flags = grids::flagsOf(map, 6);
    const std::vector<int> before = map;
    const std::vector<unsigned char> edgemark(at(g.mesh.edge.num), 0);
    std::vector<FragmentClass> fclass(7, FragmentClass{});
    SegParam seg{};
    seg.minangtol = 3.0;
    seg.numring = 3;
    seg.sharelimit = 0.1;
    refine::Log log({});
    ASSERT_EQ(superRefineRegularRegion(g.mesh, prop, edgemark.data(), seg, fclass, 6, flags.data(),
                                       map.data()),
              0);
    log.finish();
    EXPECT_EQ(map, before);
    EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1, 1, 1, 1, 1}));
}

TEST(RefineRegularRegion, ReportsStep59ThenOneStepPerRegionGroup) {
    // GRID(12, 12) in twelve columns, one region each: the loop over twelve regions spreads over
    // the twelve steps 60 to 71.
    NamedMesh g = grids::grid(12, 12);
    const PolygonProp prop = refine::propsOf(g.mesh);
    std::vector<int> map = grids::paint(g.mesh, [](int l) {
        int i = 0, j = 0;
        grids::quadOf(l, 12, &i, &j);
        return i + 1;
    });
    std::vector<unsigned char> flags = grids::flagsOf(map, 12);
    const std::vector<unsigned char> edgemark(at(g.mesh.edge.num), 0);
    std::vector<FragmentClass> fclass(13, FragmentClass{});
    for (FragmentClass& f : fclass) f.zone = 1;  // fixed: no region is deleted
    SegParam seg{};
    seg.minangtol = 3.0;
    seg.numring = 3;
    seg.sharelimit = 0.1;
    refine::Log log({});
    ASSERT_EQ(superRefineRegularRegion(g.mesh, prop, edgemark.data(), seg, fclass, 12, flags.data(),
                                       map.data()),
              0);
    log.finish();
    const std::string& p = log.progress();
    const size_t driver = p.find("superRefineRegularRegion");
    ASSERT_NE(driver, std::string::npos);
    int loops = 0;
    for (size_t pos = p.find("srfit3RefineRegularRegion"); pos != std::string::npos;
         pos = p.find("srfit3RefineRegularRegion", pos + 1)) {
        EXPECT_GT(pos, driver);
        loops++;
    }
    EXPECT_EQ(loops, 12);
}

TEST(RefineRegularRegion, ShortFragmentClassArrayIsRefused) {
    NamedMesh g = grids::grid(2, 2);
    const PolygonProp prop = refine::propsOf(g.mesh);
    std::vector<int> map = grids::paint(g.mesh, [](int) { return 1; });
    std::vector<unsigned char> flags = {0, 1, 0};
    const std::vector<int> before = map;
    const std::vector<unsigned char> edgemark(at(g.mesh.edge.num), 0);
    EXPECT_EQ(superRefineRegularRegion(g.mesh, prop, edgemark.data(), SegParam{},
                                       std::vector<FragmentClass>(2), 2, flags.data(), map.data()),
              kStatusRefineShortClass);
    EXPECT_EQ(map, before);
}

TEST(ExtraSelfZone, MarksARegionThatFillsLittleOfItsBoundaryRings) {
    // GRID(10, 10): region 1 one square at (5, 5), region 2 the rest. Three rings about any
    // boundary vertex of region 1 hold far more of region 2 than the share limit lets region 1
    // claim; region 2 holds most of every ring about its own boundary vertices.
    NamedMesh g = grids::grid(10, 10);
    std::vector<int> map = grids::paint(g.mesh, [](int l) {
        int i = 0, j = 0;
        grids::quadOf(l, 10, &i, &j);
        return i == 5 && j == 5 ? 1 : 2;
    });
    const std::vector<unsigned char> flags = grids::flagsOf(map, 2);
    PolygonSet set;
    ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 2, map.data(), &set), 0);
    std::vector<unsigned char> selfzone(at(g.mesh.loop.num), 7);
    ASSERT_EQ(
        srfit3ExtraSelfZone(g.mesh, 2, flags.data(), map.data(), set, 3, 0.1, selfzone.data()), 0);
    for (int l = 1; l < g.mesh.loop.num; l++)
        EXPECT_EQ(selfzone[at(l)], map[at(l)] == 1 ? 1 : 0) << l;
    EXPECT_EQ(selfzone[0], 0);
}

namespace {

// The zone marks as a region-by-region pass makes them: every marked vertex of every flagged
// region grows its own rings (the reference for the shared-ring pass).
std::vector<unsigned char> zonesRegionByRegion(const MeshData& mesh, int n,
                                               const std::vector<unsigned char>& flags,
                                               const std::vector<int>& map, const PolygonSet& set,
                                               int nring, double share) {
    std::vector<unsigned char> zone(at(mesh.loop.num), 0), vmark(at(mesh.vrtx.num), 0);
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& edge = mesh.edge.list[at(e)];
        const int a = edge.loopA > 0 ? map[at(edge.loopA)] : 0;
        const int b = edge.loopB > 0 ? map[at(edge.loopB)] : 0;
        if (a == 0 || b == 0 || a != b) vmark[at(edge.start)] = vmark[at(edge.end)] = 1;
    }
    std::vector<int> vrtx(at(mesh.vrtx.num)), loops(kRingListSize), edges(kRingListSize),
        verts(kRingListSize);
    for (int j = 1; j <= n; j++) {
        const int count = set.count[at(j)];
        if (flags[at(j)] == 0 || count <= 0) continue;
        int nv = 0;
        if (polyGetLoopSetVrtx(mesh, count, set.list.data() + set.start[at(j)], mesh.vrtx.num, &nv,
                               vrtx.data()) != 0)
            continue;
        for (int t = 0; t < nv; t++) {
            const int v = vrtx[at(t)];
            int nl = 0, ne = 0, nvr = 0;
            if (vmark[at(v)] == 0 || polyGrowVrtxRing(mesh, v, nring, &nl, loops.data(), &ne,
                                                      edges.data(), &nvr, verts.data()) != 0)
                continue;
            int own = 0;
            for (int q = 0; q < nl; q++)
                if (map[at(loops[at(q)])] == j) own++;
            if (nl <= 0 || static_cast<double>(own) / nl >= share) continue;
            for (int q = 0; q < nl; q++)
                if (map[at(loops[at(q)])] == j) zone[at(loops[at(q)])] = 1;
        }
    }
    return zone;
}

}  // namespace

TEST(ExtraSelfZone, SharedRingsMarkAsRegionByRegionRings) {
    // GRID(12, 10) painted in scattered blocks of six regions and blank polygons; vertices where
    // three or more regions meet are common. Some regions are not flagged.
    NamedMesh g = grids::grid(12, 10);
    struct Case {
        unsigned seed;
        int nring;
        double share;
        int unflagged;
    };
    const Case cases[] = {{3, 1, 0.5, 0}, {11, 2, 0.4, 2}, {29, 3, 0.3, 5}, {47, 2, 0.7, 0}};
    for (const Case& c : cases) {
        unsigned s = c.seed;
        auto rnd = [&s]() {
            s = s * 1103515245u + 12345u;
            return static_cast<int>((s >> 16) & 0x7fff);
        };
        std::vector<int> block(30);
        for (int& b : block) b = rnd() % 7;  // 0: blank
        std::vector<int> map = grids::paint(g.mesh, [&](int l) {
            int i = 0, j = 0;
            grids::quadOf(l, 12, &i, &j);
            return rnd() % 9 == 0 ? rnd() % 7 : block[at((j / 2) * 6 + i / 2)];
        });
        std::vector<unsigned char> flags = grids::flagsOf(map, 6);
        if (c.unflagged > 0) flags[at(c.unflagged)] = 0;
        PolygonSet set;
        ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 6, map.data(), &set), 0);
        std::vector<unsigned char> zone(at(g.mesh.loop.num), 7);
        ASSERT_EQ(srfit3ExtraSelfZone(g.mesh, 6, flags.data(), map.data(), set, c.nring, c.share,
                                      zone.data()),
                  0);
        const std::vector<unsigned char> want =
            zonesRegionByRegion(g.mesh, 6, flags, map, set, c.nring, c.share);
        int marked = 0;
        for (unsigned char z : want) marked += z;
        EXPECT_GT(marked, 0) << "seed " << c.seed;
        EXPECT_EQ(zone, want) << "seed " << c.seed;
    }
}
