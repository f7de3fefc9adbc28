// Fillet fragment sets: line and node sets over a near-fragment map, the frame of a set, cylinder
// pieces along a line and the seed centre of a piece.
#include "segment/filletset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "mesh/walk.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"

namespace {

// Converts the degree angles used in the cases to radians for std::cos and std::sin.
constexpr double kDeg = std::numbers::pi / 180.0;

// The near-fragment bit matrix of n fragments with the given touching pairs.
std::vector<unsigned char> bitMatrix(int n, const std::vector<std::pair<int, int>>& touch) {
    // Rows and columns run over fragment numbers 0..n, so a row is n + 1 bits long, packed
    // row-major as bit i % 8 of byte i / 8. For n = 5: rowlen 6 gives 36 bits, or (36 + 7) / 8 = 5
    // bytes. The pair (1, 2) sets bit 8, which is bit 0 of byte 1.
    const int rowlen = n + 1;
    std::vector<unsigned char> bits(static_cast<size_t>((rowlen * rowlen + 7) / 8), 0);
    auto set = [&](int r, int c) {
        const int i = r * rowlen + c;
        bits[static_cast<size_t>(i / 8)] |= static_cast<unsigned char>(1u << (i % 8));
    };
    // Each pair sets both directions and the diagonal bit of its first member only. In the chain
    // used below, fragment 5 never gets its own diagonal bit.
    for (auto [a, b] : touch) {
        set(a, b);
        set(b, a);
        set(a, a);
    }
    return bits;
}

// Fragments 1..5 in a chain with the given ratios and axis0 angles (degrees, in the xy plane).
std::vector<FragShapeProp> chainProps(const std::vector<double>& ratio,
                                      const std::vector<double>& angle) {
    // Entry 0 stays zeroed because fragments are numbered from 1. Fragment f takes ratio[f - 1],
    // and its axis0 is the unit vector at angle[f - 1] in the xy plane.
    std::vector<FragShapeProp> fp(ratio.size() + 1, FragShapeProp{});
    for (size_t f = 1; f < fp.size(); f++) {
        fp[f].ratio = ratio[f - 1];
        fp[f].axis.axis0[0] = std::cos(angle[f - 1] * kDeg);
        fp[f].axis.axis0[1] = std::sin(angle[f - 1] * kDeg);
    }
    return fp;
}

// Returns, in ascending order, the fragment numbers whose flag is nonzero, skipping index 0.
std::vector<int> selectedOf(const std::vector<unsigned char>& sel) {
    std::vector<int> out;
    for (size_t f = 1; f < sel.size(); f++)
        if (sel[f] != 0) out.push_back(static_cast<int>(f));
    return out;
}

TEST(FilletSets, LineSetsAlongAChain) {
    const std::vector<unsigned char> bits = bitMatrix(5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
    GenShapeParam gs{};
    // With udirang 15, the expected sets follow these steps. Neighbours 10 degrees apart join.
    // Fragment 4 at 45 against 3 at 20 (25 apart) ends the line at 3. Fragment 1 at -30 against
    // the lowest-ratio fragment 2 at 10 is left out. A turn of 180 degrees (200 against 10 and 30)
    // still joins, so direction sense is ignored.
    gs.udirang = 15.0;
    struct Case {
        const char* name;
        std::vector<double> ratio, angle;
        std::vector<unsigned char> cand;
        std::vector<int> selected;
    };
    const std::vector<double> ratio = {0.5, 0.1, 0.3, 0.4, 0.6};
    const std::vector<unsigned char> all = {0, 1, 1, 1, 1, 1};
    const std::vector<Case> cases = {
        {"bending gradually", ratio, {0, 10, 20, 30, 40}, all, {1, 2, 3, 4, 5}},
        {"fragment 4 turned to 45 degrees", ratio, {0, 10, 20, 45, 40}, all, {1, 2, 3}},
        {"seed 2 grows away from fragment 1", ratio, {-30, 10, 20, 30, 40}, all, {2, 3, 4, 5}},
        {"opposite senses join", ratio, {0, 10, 200, 30, 40}, all, {1, 2, 3, 4, 5}},
        {"equal ratios: the first candidate seeds",
         {0.3, 0.3, 0.3, 0.3, 0.3},
         {-30, 10, 20, 30, 40},
         all,
         {1}},
        {"no candidates", ratio, {0, 10, 20, 30, 40}, {0, 0, 0, 0, 0, 0}, {}},
        {"non-candidates stop the line", ratio, {0, 10, 20, 30, 40}, {0, 1, 1, 0, 1, 1}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FragShapeProp> fp = chainProps(c.ratio, c.angle);
        // sel is prefilled with 7 so the checks show that every entry, index 0 included, is
        // written by the call.
        std::vector<unsigned char> sel(6, 7);
        int count = -1;
        ASSERT_EQ(srfizExtraFlineFragment(gs, 5, fp.data(), 6, bits.data(), c.cand.data(), &count,
                                          sel.data()),
                  0);
        EXPECT_EQ(count, static_cast<int>(c.selected.size()));
        EXPECT_EQ(selectedOf(sel), c.selected);
        EXPECT_EQ(sel[0], 0);
    }
}

// Fragment 1 has width 1.0. Fragment 4 at half (0.5) and fragment 5 at twice (2.0) are taken, but
// fragment 6 at 2.0001 is not. Fragment 7 has an equal width but ratio 0.59, below the noderate
// 0.6 that fragment 1 meets exactly, and it is also left out.
TEST(FilletSets, NodeSetsTakeWidthsWithinHalfAndTwice) {
    // Fragment 1 touches 2 .. 7; 2 and 3 lie on lines 1 and 2.
    const std::vector<unsigned char> bits =
        bitMatrix(7, {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}});
    GenShapeParam gs{};
    gs.noderate = 0.6;
    std::vector<FragShapeProp> fp(8, FragShapeProp{});
    const double ratio[8] = {0, 0.6, 0.9, 0.9, 0.7, 0.7, 0.7, 0.59};
    const double width[8] = {0, 1.0, 1.0, 1.0, 0.5, 2.0, 2.0001, 1.0};
    for (int f = 1; f <= 7; f++) {
        fp[static_cast<size_t>(f)].ratio = ratio[f];
        fp[static_cast<size_t>(f)].width = width[f];
    }
    // Fragments 2 and 3 are not candidates, so they can only supply line numbers, never be
    // selected.
    const std::vector<unsigned char> cand = {0, 1, 0, 0, 1, 1, 1, 1};
    struct Case {
        const char* name;
        std::vector<int> lineno;
        std::vector<int> selected;
    };
    const std::vector<Case> cases = {
        {"two lines meet at fragment 1", {0, 0, 1, 2, 0, 0, 0, 0}, {1, 4, 5}},
        {"its own line and one other", {0, 1, 2, 0, 0, 0, 0, 0}, {1, 4, 5}},
        {"one line only", {0, 0, 1, 1, 0, 0, 0, 0}, {}},
        {"no line", {0, 0, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> sel(8, 7);
        int count = -1;
        ASSERT_EQ(srfizExtraFnodeFragment(gs, 7, fp.data(), 8, bits.data(), cand.data(),
                                          c.lineno.data(), &count, sel.data()),
                  0);
        EXPECT_EQ(count, static_cast<int>(c.selected.size()));
        EXPECT_EQ(selectedOf(sel), c.selected);
    }
}

// A strip of a cylinder of radius 1 about the z axis: `around` segments over a quarter turn and
// `rows` rows of unit height, two triangles per quad, outward; facets row by row.
NamedMesh cylinderStrip(int around, int rows) {
    // The facets are appended row by row, and within a row by angle. For cylinderStrip(2, 10) this
    // gives 40 triangles, the first two spanning the bottom row at the lowest angles.
    std::vector<double> f;
    auto at = [&](int i, int j) {
        // i = 0..around spans the angles 0..pi/2, so the points lie on the unit circle at height
        // j.
        const double a = 0.5 * std::numbers::pi * i / around;
        return std::vector<double>{std::cos(a), std::sin(a), static_cast<double>(j)};
    };
    auto add = [&](const std::vector<double>& a, const std::vector<double>& b,
                   const std::vector<double>& c) {
        for (const auto* p : {&a, &b, &c}) f.insert(f.end(), p->begin(), p->end());
    };
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < around; i++) {
            add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return buildNamed(f);
}

// The fixture is a single flagged fragment 1 that covers every loop except 0, with its axis0 along
// z and no edge flagged. Each test builds a fresh copy because some of them flag edges.
struct CylinderFixture {
    NamedMesh s = cylinderStrip(2, 10);
    PolygonProp prop;
    std::vector<int> map;
    std::vector<unsigned char> fflags = {0, 1};
    std::vector<FragShapeProp> fp = std::vector<FragShapeProp>(2, FragShapeProp{});
    std::vector<unsigned char> eflags;
    CylinderFixture() {
        prop = polygonPropsOf(s.mesh);
        map.assign(static_cast<size_t>(s.mesh.loop.num), 1);
        map[0] = 0;
        fp[1].axis.axis0[2] = 1.0;
        eflags.assign(static_cast<size_t>(s.mesh.edge.num), 0);
    }
};

TEST(FilletSets, CylinderPiecesAreNumberedAlongTheDirection) {
    for (double sense : {1.0, -1.0}) {
        SCOPED_TRACE(sense);
        // When sense is -1 the numbering must run from the top down, so the piece means are
        // compared after multiplying by sense.
        CylinderFixture c;
        ASSERT_EQ(c.s.status, 0);
        const double O[3] = {0, 0, 0}, D[3] = {0, 0, sense};
        std::vector<int> labels(static_cast<size_t>(c.s.mesh.loop.num), -1);
        // The whole strip is divided into 4 pieces along D from O, and every loop 1..40 must
        // receive a label in 1..4.
        ASSERT_EQ(srfitDefCylinderSet(c.s.mesh, c.eflags.data(), c.prop, 1, c.fflags.data(),
                                      c.fp.data(), c.map.data(), O, D, 4, labels.data()),
                  0);
        for (int l = 1; l < c.s.mesh.loop.num; l++) {
            EXPECT_GE(labels[static_cast<size_t>(l)], 1);
            EXPECT_LE(labels[static_cast<size_t>(l)], 4);
        }
        // Every piece holds polygons, and the mean position of the piece's polygon centres
        // along D grows with the piece number.
        std::vector<double> sum(5, 0.0), cnt(5, 0.0);
        for (int l = 1; l < c.s.mesh.loop.num; l++) {
            const size_t k = static_cast<size_t>(labels[static_cast<size_t>(l)]);
            sum[k] += sense * c.prop.center[static_cast<size_t>(l)][2];
            cnt[k] += 1.0;
        }
        for (size_t k = 1; k <= 4; k++) ASSERT_GT(cnt[k], 0.0) << k;
        for (size_t k = 1; k < 4; k++) EXPECT_LT(sum[k] / cnt[k], sum[k + 1] / cnt[k + 1]) << k;
    }
}

// With a single piece, only blocked edges can leave polygons unlabelled. The limit is inclusive: 4
// of 40 is accepted, but 5 of 40 returns status 1.
TEST(FilletSets, CylinderSetToleratesATenthUnlabelled) {
    // 40 polygons, one piece: blocking the circle at z = 9 cuts off the last row (4 polygons,
    // exactly a tenth); isolating one more triangle makes 5.
    struct Case {
        const char* name;
        bool isolateOne;
        int status;
    };
    for (const Case& t : {Case{"exactly a tenth", false, 0}, Case{"one more", true, 1}}) {
        SCOPED_TRACE(t.name);
        CylinderFixture c;
        for (int e : edgesWhere(c.s.mesh, [](double, double, double z) { return z == 9.0; }))
            c.eflags[static_cast<size_t>(e)] = 1;
        if (t.isolateOne) {
            // Loop 1 is the first triangle of the bottom row: block its edges.
            int n = 0, nbr[16], edge[16], vrtx[16];
            // The edge buffer holds 16 entries, and a triangle fills 3. Flagging all of them cuts
            // loop 1 off from every neighbour.
            ASSERT_EQ(polyGetLoopVrtx(c.s.mesh, 1, 16, &n, nbr, edge, vrtx), 0);
            for (int k = 0; k < n; k++) c.eflags[static_cast<size_t>(edge[k])] = 1;
        }
        const double O[3] = {0, 0, 0}, D[3] = {0, 0, 1};
        std::vector<int> labels(static_cast<size_t>(c.s.mesh.loop.num), -1);
        EXPECT_EQ(srfitDefCylinderSet(c.s.mesh, c.eflags.data(), c.prop, 1, c.fflags.data(),
                                      c.fp.data(), c.map.data(), O, D, 1, labels.data()),
                  t.status);
        int unlabelled = 0;
        for (int l = 1; l < c.s.mesh.loop.num; l++)
            if (labels[static_cast<size_t>(l)] == 0) unlabelled++;
        // The unlabelled polygons keep label 0 even when the call fails, so labels are written
        // before the ratio is judged.
        EXPECT_EQ(unlabelled, t.isolateOne ? 5 : 4);
    }
}

TEST(FilletSets, CylinderCountOutsideItsRangeIsRefused) {
    CylinderFixture c;
    const double O[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    std::vector<int> labels(static_cast<size_t>(c.s.mesh.loop.num), 0);
    // Piece counts of 0, -1 and 41 are refused with kFilletBadInput, while 40 (the strip's polygon
    // count) is accepted.
    for (int m : {0, -1, 41}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(srfitDefCylinderSet(c.s.mesh, c.eflags.data(), c.prop, 1, c.fflags.data(),
                                      c.fp.data(), c.map.data(), O, D, m, labels.data()),
                  kFilletBadInput);
    }
    EXPECT_EQ(srfitDefCylinderSet(c.s.mesh, c.eflags.data(), c.prop, 1, c.fflags.data(),
                                  c.fp.data(), c.map.data(), O, D, 40, labels.data()),
              0);
}

TEST(FilletSets, GrowthRefusesSeedsOutsideTheList) {
    CylinderFixture c;
    const std::vector<int> list = {1, 2, 3, 4};
    // One centre and one direction per listed polygon, in list order.
    const std::vector<std::array<float, 3>> centre(4, {0, 0, 0}), dir(4, {0, 0, 1});
    std::vector<int> labels(static_cast<size_t>(c.s.mesh.loop.num), 0);
    int nfree = -1;
    // Seed 5 is a real loop of the mesh but lies outside the four-polygon list. Seeds 0, -3 and
    // 1000 are not loops of the list either. All four are refused.
    for (int seed : {5, 0, -3, 1000}) {
        SCOPED_TRACE(seed);
        std::vector<int> seeds = {seed};
        EXPECT_EQ(
            srfitMultiRegionGrowIndexDist(c.s.mesh, c.eflags.data(), 4, list.data(), centre.data(),
                                          dir.data(), 1, seeds.data(), labels.data(), &nfree),
            kFilletBadInput);
    }
}

TEST(FilletSets, SeedCentreLiesDeepInsideThePiece) {
    // flatGrid(7, 7) spans 0..7 in x and y, so its middle is (3.5, 3.5). The seed found for the
    // single label must have its centre within 1 of that point.
    const NamedMesh g = flatGrid(7, 7);
    ASSERT_EQ(g.status, 0);
    const PolygonProp prop = polygonPropsOf(g.mesh);
    std::vector<int> labels(static_cast<size_t>(g.mesh.loop.num), 1);
    labels[0] = 0;
    int seed = -1;
    ASSERT_EQ(srfitFindSeedCenter(g.mesh, labels.data(), 1, &seed), 0);
    const auto& cen = prop.center[static_cast<size_t>(seed)];
    EXPECT_LT(std::hypot(cen[0] - 3.5, cen[1] - 3.5), 1.0);
    // No loop of the label: 1. A closed mesh wholly in the label has no boundary: 3.
    EXPECT_EQ(srfitFindSeedCenter(g.mesh, labels.data(), 2, &seed), 1);
    // A failed search resets seed to 0, and does not leave the previous result.
    EXPECT_EQ(seed, 0);
    const NamedMesh cube = cube3();
    std::vector<int> all(static_cast<size_t>(cube.mesh.loop.num), 1);
    EXPECT_EQ(srfitFindSeedCenter(cube.mesh, all.data(), 1, &seed), 3);
}

TEST(FilletSets, FrameOfAFragmentSet) {
    // A 4 x 1 grid of eight triangles. The fragment set is every loop mapped to flagged fragment
    // 1, which is loops 2..8 once loop 1 is moved to fragment 2.
    const NamedMesh g = flatGrid(4, 1);
    ASSERT_EQ(g.status, 0);
    std::vector<int> map(static_cast<size_t>(g.mesh.loop.num), 1);
    map[0] = 0;
    map[1] = 2;  // fragment 2 is not flagged
    const std::vector<unsigned char> flags = {0, 1, 0};
    double origin[3], range[3][2];
    LocalAxis axis{};
    ASSERT_EQ(srfitLocalFragmentSet(g.mesh, 2, flags.data(), map.data(), origin, &axis, range), 0);
    // Loop 1 is the lower triangle of the first square: its corners stay with loop 2.
    EXPECT_NEAR(origin[0], 2.0, 1e-9);
    EXPECT_NEAR(origin[1], 0.5, 1e-9);
    EXPECT_NEAR(std::fabs(axis.axis0[0]), 1.0, 1e-9);
    EXPECT_NEAR(range[0][0], -2.0, 1e-9);
    EXPECT_NEAR(range[0][1], 2.0, 1e-9);
    EXPECT_NEAR(range[1][1] - range[1][0], 1.0, 1e-9);
    // Quadrilaterals exceed the room of three vertices per loop.
    const NamedMesh q = quadStrip(4);
    std::vector<int> qmap(static_cast<size_t>(q.mesh.loop.num), 1);
    qmap[0] = 0;
    // Loops with four vertices are refused with status 1.
    EXPECT_EQ(srfitLocalFragmentSet(q.mesh, 2, flags.data(), qmap.data(), origin, &axis, range), 1);
}

}  // namespace
