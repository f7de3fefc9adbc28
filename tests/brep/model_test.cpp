/*
 * Checks the routines that size, zero, copy and release the model tables and their companion
 * check, geometry and shell records. Each allocation test feeds known counts and checks the sizes
 * the routine derives from them, with index 0 kept as an unused slot so every table holds one
 * entry more than its count. The copy tests pair a face's model lists with a rebuilt loop and
 * check which entries are carried across, dropped or zeroed. Release is checked to empty
 * everything and to succeed again on an already empty model.
 */
#include "brep/model.h"

#include <gtest/gtest.h>

#include <vector>

#include "brep/shell.h"
#include "tests/support/cad_fixtures.h"

namespace {

// A trimmed surface whose loops hold the given model-space curve counts (outer first), each
// curve a straight line; nouter 0 when outer is negative.
TrimSurface loopsOf(int outer, const std::vector<int>& inner) {
    // Every curve in every loop is a copy of this one segment; only the counts matter to the
    // routines under test.
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    const Bcv line = cadLineCurve(a, b);
    // The lambda captures line by reference, which is sound because it is only called inside
    // loopsOf.
    auto blop = [&line](int n) {
        Blop l;
        l.close = 1;
        l.n3d = n;
        for (int k = 0; k < n; k++) l.tbcv.push_back(LoopCurve{{0, 1}, line});
        return l;
    };
    TrimSurface t;
    if (outer >= 0) {
        t.nouter = 1;
        t.outer = blop(outer);
    }
    // ninner follows the vector's size, so an empty inner list gives a surface with no inner
    // loops.
    t.ninner = static_cast<int>(inner.size());
    for (int n : inner) t.inner.push_back(blop(n));
    return t;
}

// Returns true for an empty vector, so a table allocated with no entries also passes.
bool allZero(const std::vector<int>& v) {
    for (int x : v)
        if (x != 0) return false;
    return true;
}

}  // namespace

TEST(ModelData, AllocationCountsTheFlaggedSurfacesCurvesAndZeroesEveryTable) {
    // Surface 1: 4 + 3 curves; surface 2 unflagged (5); surface 3: no outer loop, inner 2.
    std::vector<TrimSurface> tbsf = {TrimSurface{}, loopsOf(4, {3}), loopsOf(5, {}),
                                     loopsOf(-1, {2})};
    std::vector<unsigned char> flags = {0, 1, 0, 1};
    ModelData m;
    m.numsurf = 99;  // overwritten
    // Only flagged surfaces add to the bound count: surface 1 gives 4 + 3, surface 2 is skipped,
    // and surface 3 gives 2 from its inner loop alone, so numbound is 9 and the bound tables hold
    // 10.
    ASSERT_EQ(srfit3AlcModelData(7, 12, 8, 3, flags, tbsf, &m), 0);
    EXPECT_EQ(m.numsurf, 3);
    EXPECT_EQ(m.numloop, 7);
    EXPECT_EQ(m.numline, 12);
    EXPECT_EQ(m.numnode, 8);
    EXPECT_EQ(m.numbound, 4 + 3 + 2);
    EXPECT_EQ(m.surfflag.size(), 4u);
    EXPECT_EQ(m.faceblop.size(), 4u);
    EXPECT_EQ(m.surface.size(), 4u);
    // With 12 lines the per-line tables hold 13 entries, and the two-per-line tables linebound and
    // linenode hold 2 * 13 = 26.
    EXPECT_EQ(m.lineflag.size(), 13u);
    EXPECT_EQ(m.lineuse.size(), 13u);
    EXPECT_EQ(m.linebound.size(), 26u);
    EXPECT_EQ(m.linenode.size(), 26u);
    EXPECT_EQ(m.linecurve.size(), 13u);
    EXPECT_EQ(m.boundflag.size(), 10u);
    EXPECT_EQ(m.boundsurf.size(), 10u);
    EXPECT_EQ(m.boundline.size(), 10u);
    EXPECT_EQ(m.boundcurve.size(), 10u);
    EXPECT_EQ(m.nodeflag.size(), 9u);
    // Eight nodes give 9 flags and 9 * 3 = 27 point coordinates.
    EXPECT_EQ(m.nodepoint.size(), 27u);
    for (const FaceBlop& fb : m.faceblop) {
        EXPECT_EQ(fb.count, 0);
        EXPECT_EQ(fb.ninner, 0);
        EXPECT_TRUE(fb.sign.empty() && fb.inner.empty());
    }
    EXPECT_TRUE(allZero(m.lineuse) && allZero(m.linebound) && allZero(m.boundsurf));
    EXPECT_EQ(m.linecurve[5].m, 0);
}

TEST(ModelData, NoFlaggedSurfaceLeavesOneEmptyBoundEntry) {
    std::vector<TrimSurface> tbsf = {TrimSurface{}, loopsOf(4, {})};
    ModelData m;
    // With no surface flagged no bounds are counted, yet the tables still get their index 0 slot.
    ASSERT_EQ(srfit3AlcModelData(1, 4, 4, 1, {0, 0}, tbsf, &m), 0);
    EXPECT_EQ(m.numbound, 0);
    EXPECT_EQ(m.boundflag.size(), 1u);
    EXPECT_EQ(m.boundcurve.size(), 1u);
}

TEST(ModelData, AllocationRefusesBadCountsAndShortArraysWithAZeroedModel) {
    std::vector<TrimSurface> tbsf = {TrimSurface{}, loopsOf(4, {})};
    std::vector<unsigned char> flags = {0, 1};
    ModelData m;
    EXPECT_EQ(srfit3AlcModelData(-1, 4, 4, 1, flags, tbsf, &m), 1);
    // numsurf 2 needs entries 0 to 2, but flags and tbsf hold only indices 0 and 1.
    EXPECT_EQ(srfit3AlcModelData(1, 4, 4, 2, flags, tbsf, &m), 1);  // arrays hold 2, need 3
    EXPECT_EQ(srfit3AlcModelData(1, 4, -4, 1, flags, tbsf, &m), 1);
    // After the refused calls the model is empty rather than partly filled.
    EXPECT_EQ(m.numsurf, 0);
    EXPECT_TRUE(m.surfflag.empty() && m.nodepoint.empty());
}

TEST(ModelData, NewModelTakesTheTemplatesShapeWithZeroedListsAndNoFlags) {
    CadFixture fx = cadUnitSquare(true, true);
    ModelData n;
    // The unit square with a hole has one surface, an outer and an inner loop, 8 lines, 8 nodes
    // and 8 bounds; the new model copies these counts and list lengths but not their entries.
    ASSERT_EQ(srfit3AlcNewModelData(fx.model, &n), 0);
    EXPECT_EQ(n.numsurf, 1);
    EXPECT_EQ(n.numloop, 2);
    EXPECT_EQ(n.numline, 8);
    EXPECT_EQ(n.numbound, 8);
    EXPECT_EQ(n.numnode, 8);
    EXPECT_EQ(n.surfflag[1], 0);
    const FaceBlop& fb = n.faceblop[1];
    EXPECT_EQ(fb.count, 4);
    EXPECT_EQ(fb.sign, std::vector<int>(4, 0));
    EXPECT_EQ(fb.ksurf, std::vector<int>(4, 0));
    ASSERT_EQ(fb.ninner, 1);
    EXPECT_EQ(fb.inner[0].count, 4);
    EXPECT_EQ(fb.inner[0].bound, std::vector<int>(4, 0));
    EXPECT_EQ(n.linecurve[1].m, 0);
    EXPECT_EQ(n.lineflag[1], 0);
}

TEST(ModelData, ReleaseClearsEverythingAndCanRepeat) {
    CadFixture fx = cadCube(true);
    // Release must cope with a flagged line whose curve is already empty.
    fx.model.linecurve[3] = Bcv{};  // a flagged line without a curve
    EXPECT_EQ(srfit3FreModelData(&fx.model), 0);
    EXPECT_EQ(fx.model.numsurf, 0);
    EXPECT_EQ(fx.model.numbound, 0);
    EXPECT_TRUE(fx.model.faceblop.empty() && fx.model.linecurve.empty() &&
                fx.model.boundcurve.empty() && fx.model.nodepoint.empty());
    // A second release on the emptied model still returns 0.
    EXPECT_EQ(srfit3FreModelData(&fx.model), 0);
}

TEST(ModelData, CheckRecordsAreSizedFromTheModel) {
    CadFixture fx = cadTwoSquares(false);
    ModelInfo info;
    ASSERT_EQ(srfit3AlcModelInfo(fx.model, &info), 0);
    // Two surfaces, seven lines, six nodes and eight bounds give tables one longer than each
    // count.
    EXPECT_EQ(info.errsurf.size(), 3u);
    EXPECT_EQ(info.errline.size(), 8u);
    EXPECT_EQ(info.errnode.size(), 7u);
    EXPECT_EQ(info.errbound.size(), 9u);
    srfit3FreModelInfo(&info);
    EXPECT_TRUE(info.errsurf.empty() && info.errbound.empty());

    GeomInfoData geom;
    ASSERT_EQ(srfit3AlcGeomInfoData(2, &geom), 0);
    // Two surfaces give three quality rates, all starting at zero.
    EXPECT_EQ(geom.qrate, std::vector<double>(3, 0.0));
    EXPECT_EQ(geom.maxbperr.size(), 3u);
    EXPECT_EQ(srfit3AlcGeomInfoData(-1, &geom), 1);
    srfit3FreGeomInfoData(&geom);
    EXPECT_TRUE(geom.avebperr.empty());
}

// The lists of the two-squares model copied back onto loops rebuilt from the line curves.
class CopyFaceBlopTest : public ::testing::Test {
  protected:
    // Google Test builds a fresh fixture for each test, so the edits in one test do not reach the
    // next.
    CadFixture fx = cadTwoSquares(false);
    const FaceBlop& list() const { return fx.model.faceblop[1]; }
    Blop& loop() { return fx.tbsf[1].outer; }
};

TEST_F(CopyFaceBlopTest, CopiesEveryEntryWhenEveryLineHadACurve) {
    Blop& b = loop();
    // Zeroing sense and clearing line makes the copy refill both and set line back to four
    // entries.
    b.sense.assign(4, 0);
    b.line.clear();
    ASSERT_EQ(srfit3CopyFaceBlop(list(), fx.model, &fx.tbsf[1]), 0);
    EXPECT_EQ(b.n3d, 4);
    EXPECT_EQ(b.sense, list().sign);
    EXPECT_EQ(b.line, list().line);
    EXPECT_EQ(b.node, list().snode);
    EXPECT_EQ(b.bound, list().bound);
    EXPECT_EQ(b.partner, list().ksurf);
    EXPECT_EQ(b.partner, (std::vector<int>{0, 2, 0, 0}));
}

TEST_F(CopyFaceBlopTest, LineWithoutCurveDropsItsEntryAndKeepsTheCurveCount) {
    // The exchange left out line 2 (no curve): the loop holds the three other curves.
    fx.model.linecurve[static_cast<size_t>(list().line[1])] = Bcv{};
    Blop& b = loop();
    b.tbcv.erase(b.tbcv.begin() + 1);
    b.n3d = 3;
    ASSERT_EQ(srfit3CopyFaceBlop(list(), fx.model, &fx.tbsf[1]), 0);
    EXPECT_EQ(b.n3d, 3);
    const std::vector<int>& l = list().line;
    // The copied arrays skip the dropped entry, so they keep entries 0, 2 and 3 in order.
    EXPECT_EQ(b.line, (std::vector<int>{l[0], l[2], l[3]}));
    EXPECT_EQ(b.bound, (std::vector<int>{list().bound[0], list().bound[2], list().bound[3]}));
    EXPECT_EQ(b.sense.size(), 3u);
}

TEST_F(CopyFaceBlopTest, LoopThatDoesNotMatchItsListGetsZeroedArrays) {
    // Two curves but four taken entries: nothing can be paired safely.
    Blop& b = loop();
    // Two curves against four usable entries: the arrays are sized to n3d and filled with zeros.
    b.tbcv.resize(2);
    b.n3d = 2;
    ASSERT_EQ(srfit3CopyFaceBlop(list(), fx.model, &fx.tbsf[1]), 0);
    EXPECT_EQ(b.n3d, 2);
    EXPECT_EQ(b.line, std::vector<int>(2, 0));
    EXPECT_EQ(b.partner, std::vector<int>(2, 0));
}

TEST_F(CopyFaceBlopTest, InnerListsAreCopiedOnlyWhenTheirCountMatchesTheLoops) {
    CadFixture sq = cadUnitSquare(true, false);
    FaceBlop fb = sq.model.faceblop[1];
    TrimSurface& t = sq.tbsf[1];
    // The 7s mark the inner loop, so an untouched inner list shows up as all 7s after the copy.
    t.inner[0].line.assign(4, 7);
    // Three inner lists onto a surface of one inner loop: only the outer list is copied.
    const BlopList first = fb.inner[0];
    // Three copies of the first inner list, against the surface's single inner loop.
    fb.inner.resize(3, first);
    fb.ninner = 3;
    t.outer.line.clear();
    ASSERT_EQ(srfit3CopyFaceBlop(fb, sq.model, &t), 0);
    EXPECT_EQ(t.outer.line, fb.line);
    EXPECT_EQ(t.inner[0].line, std::vector<int>(4, 7));
    // Matching counts: the inner list is copied too.
    fb.inner.resize(1);
    fb.ninner = 1;
    ASSERT_EQ(srfit3CopyFaceBlop(fb, sq.model, &t), 0);
    EXPECT_EQ(t.inner[0].line, fb.inner[0].line);
}

TEST(ShellData, AllocationSizesTheArraysAndKeepsTheLevels) {
    ShellData s;
    // The levels set before allocation must survive it, while numshell is reset to 0.
    s.topolevel = 1;
    s.geomlevel = 1;
    s.numshell = 5;
    ASSERT_EQ(srfit3AlcShellData(3, 10, &s), 0);
    EXPECT_EQ(s.topolevel, 1);
    EXPECT_EQ(s.geomlevel, 1);
    EXPECT_EQ(s.numshell, 0);
    EXPECT_EQ(s.pattern, std::vector<int>(4, 0));
    EXPECT_EQ(s.bindclass, std::vector<int>(4, 0));
    // Three shells give pattern and bindclass 4 entries; ten surfaces give surfshell 11.
    EXPECT_EQ(s.surfshell, std::vector<int>(11, 0));
    // A refused allocation leaves the arrays empty.
    EXPECT_EQ(srfit3AlcShellData(-1, 10, &s), 1);
    EXPECT_TRUE(s.pattern.empty());
    EXPECT_EQ(srfit3FreShellData(&s), 0);
    // Release also clears the levels that allocation kept.
    EXPECT_EQ(s.topolevel, 0);
    EXPECT_TRUE(s.surfshell.empty());
}
