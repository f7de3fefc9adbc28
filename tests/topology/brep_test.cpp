// The mesh-level model's allocation and release.
#include "topology/brep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/trace.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/tempdir.h"

namespace {

template <typename T>
void expectTable(const BrepTable<T>& t, int count) {
    EXPECT_EQ(t.size, count);
    EXPECT_EQ(t.limit, 16 * count);
    EXPECT_EQ(t.num, 0);
    EXPECT_EQ(t.entries.size(), static_cast<size_t>(count));
}

template <typename T>
void expectEmpty(const BrepTable<T>& t) {
    EXPECT_EQ(t.size, 0);
    EXPECT_EQ(t.limit, 0);
    EXPECT_EQ(t.num, 0);
    EXPECT_TRUE(t.entries.empty());
}

void expectReleased(const BrepModel& m) {
    expectEmpty(m.faces);
    expectEmpty(m.loops);
    expectEmpty(m.lines);
    expectEmpty(m.nodes);
    EXPECT_EQ(m.numblin, 0);
    EXPECT_EQ(m.numbvrtx, 0);
    EXPECT_EQ(m.numbedg, 0);
}

// A small surface and curve to attach (they own heap arrays, so a leak would show).
std::unique_ptr<Bsf> someSurface() {
    const double knot[4] = {0, 0, 1, 1};
    const double cp[12] = {0, 0, 0, 2, 0, 0, 0, 3, 0, 2, 3, 0};
    auto s = std::make_unique<Bsf>();
    EXPECT_EQ(cagdAlcBsf(2, 2, 0, 0, 1, 1, 4, 4, s.get()), 0);
    EXPECT_EQ(cagdSetBsf(1, 1, 4, knot, 4, knot, 2, 2, cp, 0, 0, nullptr, s.get()), 0);
    return s;
}
std::unique_ptr<Bcv> someCurve() {
    const double a[3] = {0, 0, 0}, b[3] = {1, 2, 3};
    return std::make_unique<Bcv>(cadLineCurve(a, b));
}

// Fills face f with n loops starting at loop `first`, the face flagged with a surface.
void fillFace(BrepModel* m, int f, int first, int n, int flag) {
    BrepFace& face = m->faces.entries[f];
    face.nloop = n;
    for (int k = 0; k < n; k++) face.loop.push_back(first + k);
    face.flag = flag;
    face.bsf = someSurface();
}

}  // namespace

TEST(BrepModelAlloc, SizesEveryTableAndZeroesEveryEntry) {
    BrepModel m;
    m.numblin = 7;  // overwritten
    ASSERT_EQ(topoAlcBrepModel(4, 1, 1, 1, &m), 0);
    expectTable(m.faces, 4);
    EXPECT_EQ(m.faces.limit, 64);
    expectTable(m.loops, 1);
    expectTable(m.lines, 1);
    expectTable(m.nodes, 1);
    EXPECT_EQ(m.numblin, 0);
    EXPECT_EQ(m.numbvrtx, 0);
    EXPECT_EQ(m.numbedg, 0);
    for (const BrepFace& f : m.faces.entries) {
        EXPECT_EQ(f.flag, 0);
        EXPECT_EQ(f.nloop, 0);
        EXPECT_TRUE(f.loop.empty());
        EXPECT_EQ(f.bsf, nullptr);
    }
    const BrepLoop& lp = m.loops.entries[0];
    EXPECT_EQ(lp.face, 0);
    EXPECT_EQ(lp.nline, 0);
    EXPECT_TRUE(lp.sense.empty() && lp.line.empty());
    const BrepLine& ln = m.lines.entries[0];
    EXPECT_EQ(ln.flag | ln.lface | ln.rface | ln.snode | ln.enode | ln.lnext | ln.rnext | ln.nedge,
              0);
    EXPECT_TRUE(ln.edge.empty());
    EXPECT_EQ(ln.bcv, nullptr);
    const BrepNode& nd = m.nodes.entries[0];
    EXPECT_EQ(nd.flag | nd.line | nd.vrtx, 0);
    EXPECT_EQ(nd.x, 0.0);
    EXPECT_EQ(nd.y, 0.0);
    EXPECT_EQ(nd.z, 0.0);
    topoFreBrepModel(&m);
}

TEST(BrepModelAlloc, ReplacesWhatTheModelHeld) {
    BrepModel m;
    ASSERT_EQ(topoAlcBrepModel(3, 2, 2, 2, &m), 0);
    fillFace(&m, 1, 1, 1, 1);
    m.faces.num = 2;
    ASSERT_EQ(topoAlcBrepModel(2, 1, 1, 1, &m), 0);
    expectTable(m.faces, 2);
    EXPECT_EQ(m.faces.entries[1].bsf, nullptr);
    EXPECT_EQ(m.faces.entries[1].nloop, 0);
    topoFreBrepModel(&m);
}

// A failing table reports its number; the tables before it stay, it and those after stay empty.
TEST(BrepModelAlloc, FailingTableReportsItsNumberAndKeepsTheTablesBefore) {
    struct Case {
        int nface, nloop, nline, nnode, status;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 1}, {-3, 1, 1, 1, 1},          {4, 0, 1, 1, 2},          {4, 1, -1, 1, 3},
        {4, 1, 1, 0, 4}, {4, 1, 1, -2147483647, 4}, {2147483647, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.nface << "," << c.nloop << "," << c.nline << "," << c.nnode);
        BrepModel m;
        EXPECT_EQ(topoAlcBrepModel(c.nface, c.nloop, c.nline, c.nnode, &m), c.status);
        if (c.status > 1) expectTable(m.faces, c.nface);
        if (c.status > 2) expectTable(m.loops, c.nloop);
        if (c.status > 3) expectTable(m.lines, c.nline);
        if (c.status <= 1) expectEmpty(m.faces);
        if (c.status <= 2) expectEmpty(m.loops);
        if (c.status <= 3) expectEmpty(m.lines);
        expectEmpty(m.nodes);
        topoFreBrepModel(&m);
        expectReleased(m);
    }
}

TEST(BrepModelAlloc, FailureWritesTheErrorLineUnderItsTraceNumber) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    BrepModel m;
    EXPECT_EQ(topoAlcBrepModel(4, 1, 0, 1, &m), 3);
    traceReset();
    EXPECT_NE(readFile(dir.file("run.log"))
                  .find("***********Error occured  topoAlcBrepModel           3\n"),
              std::string::npos);
    topoFreBrepModel(&m);
}

// The line table failed: the faces and loops already allocated (and filled, with a flagged
// surface and loop lists) are released, and every count ends at 0. The leak checker of the
// sanitizer build sees anything left behind.
TEST(BrepModelRelease, AfterFailedLineTableFreesFacesAndLoops) {
    BrepModel m;
    ASSERT_EQ(topoAlcBrepModel(4, 3, -1, 5, &m), 3);
    m.faces.num = 3;
    m.loops.num = 2;
    fillFace(&m, 1, 1, 2, 1);
    for (int l = 1; l <= 2; l++) {
        m.loops.entries[l].face = 1;
        m.loops.entries[l].nline = 2;
        m.loops.entries[l].sense = {1, -1};
        m.loops.entries[l].line = {1, 2};
    }
    m.numblin = 4;
    m.numbedg = 9;
    m.numbvrtx = 13;
    EXPECT_EQ(topoFreBrepModel(&m), 0);
    expectReleased(m);
}

// Flagged curves and surfaces are released whatever the edge or loop count of their entry (a
// face of a region without loops may still carry a surface).
TEST(BrepModelRelease, FreesFlaggedCurvesAndSurfacesWhateverTheirCounts) {
    BrepModel m;
    ASSERT_EQ(topoAlcBrepModel(3, 2, 3, 3, &m), 0);
    m.faces.num = 2;
    m.loops.num = 1;
    m.lines.num = 2;
    m.nodes.num = 2;
    fillFace(&m, 1, 1, 1, 1);
    m.faces.entries[2].flag = 1;  // nloop 0, yet a surface
    m.faces.entries[2].bsf = someSurface();
    m.loops.entries[1] = BrepLoop{1, 2, {1, 1}, {1, 2}};
    BrepLine& a = m.lines.entries[1];
    a.flag = 1;
    a.nedge = 3;
    a.edge = {4, 5, 6};
    a.bcv = someCurve();
    BrepLine& b = m.lines.entries[2];
    b.flag = 1;  // nedge 0, yet a curve
    b.bcv = someCurve();
    EXPECT_EQ(topoFreBrepModel(&m), 0);
    expectReleased(m);
}

// Unflagged entries and entries beyond num are reclaimed with their tables; a second release and
// the release of a zeroed model change nothing.
TEST(BrepModelRelease, UnflaggedEntriesAndRepeatedReleasesAreHarmless) {
    BrepModel m;
    ASSERT_EQ(topoAlcBrepModel(3, 1, 3, 1, &m), 0);
    m.faces.num = 1;
    m.lines.num = 1;
    fillFace(&m, 1, 1, 1, 0);              // flag 0
    fillFace(&m, 2, 1, 1, 1);              // beyond num
    m.lines.entries[1].bcv = someCurve();  // flag 0
    m.lines.entries[2].flag = 1;           // beyond num
    m.lines.entries[2].bcv = someCurve();
    m.lines.num = 7;  // a count beyond the entries is bounded by them
    EXPECT_EQ(topoFreBrepModel(&m), 0);
    expectReleased(m);
    EXPECT_EQ(topoFreBrepModel(&m), 0);
    expectReleased(m);
    BrepModel zero;
    EXPECT_EQ(topoFreBrepModel(&zero), 0);
    expectReleased(zero);
    EXPECT_EQ(topoFreBrepModel(nullptr), 0);
}
