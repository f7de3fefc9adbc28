// The extended region of a surface: rings of neighbours, growth over agreeing neighbours inside
// the widened box, vertex normals, and the whole extension on meshes of known shape.
#include "surftools/extregion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

#include "mesh/walk.h"
#include "tests/surftools/gridmesh.h"

namespace {

const double kOrigin[3] = {0.0, 0.0, 0.0};
const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The loops of quad (i, j) of a grid nu quads wide.
std::vector<int> quadLoops(int nu, int i, int j) {
    return {2 * (j * nu + i) + 1, 2 * (j * nu + i) + 2};
}

// The loops of the quad columns i0..i1 (all rows) of an nu x nv grid.
std::vector<int> columnLoops(int nu, int nv, int i0, int i1) {
    std::vector<int> out;
    for (int j = 0; j < nv; j++)
        for (int i = i0; i <= i1; i++)
            for (int l : quadLoops(nu, i, j)) out.push_back(l);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int> sorted(const int* list, int n) {
    std::vector<int> v(list, list + n);
    std::sort(v.begin(), v.end());
    return v;
}

TEST(VertexNormal, SumsTheListedLoopsAboutEachVertexAndLeavesOthersZero) {
    NamedMesh g = flatGrid(3, 3);
    ASSERT_EQ(g.status, 0);
    const auto normals = loopNormals(g.mesh);
    const int corner = vertexAt(g.mesh, {0, 0, 0});
    const int far = vertexAt(g.mesh, {3, 3, 0});
    const int inner = vertexAt(g.mesh, {1, 1, 0});
    ASSERT_GE(corner, 0);
    ASSERT_GE(far, 0);
    ASSERT_GE(inner, 0);
    const std::vector<int> polys = quadLoops(3, 0, 0);
    const int vrtx[3] = {corner, far, inner};
    double out[9];
    std::fill(out, out + 9, 7.0);
    ASSERT_EQ(srfitCalcVrtxNorm(g.mesh, normals.data(), 2, polys.data(), 3, vrtx, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 0.0);
    EXPECT_DOUBLE_EQ(out[2], 1.0);
    // No listed loop touches the far corner: the zero normal.
    EXPECT_DOUBLE_EQ(out[3], 0.0);
    EXPECT_DOUBLE_EQ(out[4], 0.0);
    EXPECT_DOUBLE_EQ(out[5], 0.0);
    EXPECT_DOUBLE_EQ(out[8], 1.0);
}

TEST(VertexNormal, OnACylinderPointsAlongTheRadius) {
    NamedMesh g = cylinderGrid(10.0, 20.0, 90.0, 16, 8);
    ASSERT_EQ(g.status, 0);
    const auto normals = loopNormals(g.mesh);
    std::vector<int> polys(static_cast<std::size_t>(g.mesh.loop.num) - 1);
    std::iota(polys.begin(), polys.end(), 1);
    const double a = 45.0 * std::acos(0.0) / 90.0;
    const int v = vertexAt(g.mesh, {10.0 * std::cos(a), 10.0 * std::sin(a), 10.0});
    ASSERT_GE(v, 0);
    double out[3];
    ASSERT_EQ(srfitCalcVrtxNorm(g.mesh, normals.data(), static_cast<int>(polys.size()),
                                polys.data(), 1, &v, out),
              0);
    EXPECT_NEAR(out[0], std::cos(a), 1e-6);
    EXPECT_NEAR(out[1], std::sin(a), 1e-6);
    EXPECT_NEAR(out[2], 0.0, 1e-6);
}

// The loops of a one-row grid in their order along the row: position 2i holds the upper
// triangle of quad i, position 2i + 1 its lower triangle; neighbours are adjacent positions.
int loopAtPosition(int p) {
    return p % 2 == 1 ? p : p + 2;
}

std::vector<int> loopsAtPositions(int p0, int p1) {
    std::vector<int> out;
    for (int p = p0; p <= p1; p++) out.push_back(loopAtPosition(p));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(BoundEdgeRing, StopsAfterFourPassesOrOnceMoreThan24AreListed) {
    NamedMesh s = flatGrid(40, 1);
    ASSERT_EQ(s.status, 0);
    std::vector<int> marks(static_cast<std::size_t>(s.mesh.edge.num), 0);
    struct Case {
        int first, count, expected;
    };
    // Every row triangle has two neighbouring triangles, so each pass adds two loops.
    const Case cases[] = {{40, 1, 9}, {30, 23, 25}, {30, 24, 26}, {30, 25, 27}};
    for (const Case& c : cases) {
        std::vector<int> list(200);
        for (int k = 0; k < c.count; k++) list[k] = loopAtPosition(c.first + k);
        int n = c.count;
        ASSERT_EQ(srfitGetBoundEdgeRing(s.mesh, marks.data(), 200, &n, list.data()), 0);
        EXPECT_EQ(n, c.expected) << c.count;
        const int grown = (c.expected - c.count) / 2;
        EXPECT_EQ(sorted(list.data(), n),
                  loopsAtPositions(c.first - grown, c.first + c.count - 1 + grown))
            << c.count;
    }
}

TEST(BoundEdgeRing, NeverCrossesAMarkedEdgeAndReportsAFullList) {
    NamedMesh s = flatGrid(40, 1);
    ASSERT_EQ(s.status, 0);
    std::vector<int> marks(static_cast<std::size_t>(s.mesh.edge.num), 0);
    // Mark the edge between positions 40 and 41.
    const int a = loopAtPosition(40), b = loopAtPosition(41);
    int nb[16], ed[16], vx[16], count = 0;
    ASSERT_EQ(polyGetLoopVrtx(s.mesh, a, 16, &count, nb, ed, vx), 0);
    for (int k = 0; k < count; k++)
        if (nb[k] == b) marks[ed[k]] = 1;
    std::vector<int> list(200, 0);
    list[0] = a;
    int n = 1;
    ASSERT_EQ(srfitGetBoundEdgeRing(s.mesh, marks.data(), 200, &n, list.data()), 0);
    EXPECT_EQ(sorted(list.data(), n), loopsAtPositions(36, 40));

    n = 1;
    EXPECT_EQ(srfitGetBoundEdgeRing(s.mesh, marks.data(), 3, &n, list.data()), 1);
    EXPECT_EQ(n, 1);
}

TEST(BoundEdgeRing, SkipsAPolygonThatCannotBeWalkedAndGoesOn) {
    NamedMesh s = flatGrid(40, 1);
    ASSERT_EQ(s.status, 0);
    // The loop at position 42 names an edge that does not border it.
    s.mesh.loop.list[loopAtPosition(42)].edge = s.mesh.loop.list[loopAtPosition(70)].edge;
    std::vector<int> marks(static_cast<std::size_t>(s.mesh.edge.num), 0);
    std::vector<int> list(200, 0);
    list[0] = loopAtPosition(40);
    int n = 1;
    ASSERT_EQ(srfitGetBoundEdgeRing(s.mesh, marks.data(), 200, &n, list.data()), 0);
    EXPECT_EQ(sorted(list.data(), n), loopsAtPositions(36, 41));
}

// Growth on the flat 6 x 2 grid from the quads of column 0, in the identity frame with the plane
// z = 0 as height surface.
struct FlatGrowth {
    NamedMesh g = flatGrid(6, 2);
    std::vector<std::array<float, 3>> normals = loopNormals(g.mesh);
    std::vector<int> marks = std::vector<int>(static_cast<std::size_t>(g.mesh.edge.num), 0);
    PolySrf plane{};

    int grow(double umax, double t, std::vector<int>* out) {
        std::vector<int> list(100, 0);
        const std::vector<int> seed = columnLoops(6, 2, 0, 0);
        std::copy(seed.begin(), seed.end(), list.begin());
        int n = static_cast<int>(seed.size());
        const double ur[2] = {0.0, umax}, vr[2] = {0.0, 2.0};
        const int status =
            srfitGrowSingleRegion(g.mesh, marks.data(), normals.data(), 0, plane, kOrigin,
                                  kIdentity, ur, vr, t, 100, &n, list.data());
        *out = sorted(list.data(), n);
        return status;
    }
};

TEST(GrowSingleRegion, ListsAPolygonWithACornerOnTheBoxEdgeButNotJustOutside) {
    FlatGrowth f;
    ASSERT_EQ(f.g.status, 0);
    std::vector<int> got;
    ASSERT_EQ(f.grow(3.0, 0.0, &got), 0);
    EXPECT_EQ(got, columnLoops(6, 2, 0, 2));
    ASSERT_EQ(f.grow(3.0 - 1e-9, 0.0, &got), 0);
    EXPECT_EQ(got, columnLoops(6, 2, 0, 1));
}

TEST(GrowSingleRegion, TurnsFlippedNormalsAndRejectsTiltedOnes) {
    FlatGrowth f;
    ASSERT_EQ(f.g.status, 0);
    for (int l : columnLoops(6, 2, 1, 1)) f.normals[l] = {0.0f, 0.0f, -1.0f};
    std::vector<int> got;
    ASSERT_EQ(f.grow(3.0, 0.0, &got), 0);
    EXPECT_EQ(got, columnLoops(6, 2, 0, 2));

    const float s = std::sin(0.01f), c = std::cos(0.01f);
    for (int l : columnLoops(6, 2, 1, 1)) f.normals[l] = {s, 0.0f, c};
    ASSERT_EQ(f.grow(3.0, 0.0, &got), 0);
    EXPECT_EQ(got, columnLoops(6, 2, 0, 0));
    ASSERT_EQ(f.grow(3.0, 0.02, &got), 0);
    EXPECT_EQ(got, columnLoops(6, 2, 0, 2));
}

TEST(GrowSingleRegion, SkipsAPolygonThatCannotBeWalkedAndGoesOn) {
    FlatGrowth f;
    ASSERT_EQ(f.g.status, 0);
    // Loop 3 (lower triangle of quad (1, 0)) names an edge of loop 12, which does not border it.
    f.g.mesh.loop.list[3].edge = f.g.mesh.loop.list[12].edge;
    std::vector<int> got;
    ASSERT_EQ(f.grow(3.0, 0.0, &got), 0);
    std::vector<int> want = columnLoops(6, 2, 0, 2);
    want.erase(std::find(want.begin(), want.end(), 3));
    EXPECT_EQ(got, want);
}

TEST(GrowSingleRegion, NeverCrossesAMarkedEdgeAndReportsAFullList) {
    FlatGrowth f;
    ASSERT_EQ(f.g.status, 0);
    for (int e = 0; e < f.g.mesh.edge.num; e++) {
        const MeshEdge& ed = f.g.mesh.edge.list[e];
        double a[3], b[3];
        meshVrtxPoint(f.g.mesh, ed.start, a);
        meshVrtxPoint(f.g.mesh, ed.end, b);
        if (a[0] == 1.0 && b[0] == 1.0) f.marks[e] = 1;
    }
    std::vector<int> got;
    ASSERT_EQ(f.grow(6.0, 0.0, &got), 0);
    EXPECT_EQ(got, columnLoops(6, 2, 0, 0));

    std::fill(f.marks.begin(), f.marks.end(), 0);
    std::vector<int> list = columnLoops(6, 2, 0, 0);
    list.resize(6);
    int n = 4;
    const double ur[2] = {0.0, 6.0}, vr[2] = {0.0, 2.0};
    EXPECT_EQ(srfitGrowSingleRegion(f.g.mesh, f.marks.data(), f.normals.data(), 0, f.plane, kOrigin,
                                    kIdentity, ur, vr, 0.0, 6, &n, list.data()),
              2);
    EXPECT_EQ(n, 4);
}

// Runs the extension of region 1 of the map.
struct ExRun {
    int status = -1;
    int order = -1;
    PolySrf surface{};
    double ur0[2], vr0[2], ur[2], vr[2];
    std::vector<int> polys;
    std::vector<double> pnts;
};

ExRun extend(const MeshData& mesh, const std::vector<std::array<float, 3>>& normals,
             const std::vector<int>& map, double f, double t, int pcap = 2000) {
    std::vector<int> marks(static_cast<std::size_t>(mesh.edge.num), 0);
    ExRun r;
    std::vector<int> list(static_cast<std::size_t>(pcap) + 1);
    std::vector<double> pts(3 * 4000);
    int npoly = 0, npnt = 0;
    r.status = srfitGetExRegion(mesh, normals.data(), marks.data(), 1, map.data(), f, t, kOrigin,
                                kIdentity, &r.order, &r.surface, r.ur0, r.vr0, r.ur, r.vr, pcap,
                                &npoly, list.data(), 4000, &npnt, pts.data());
    r.polys = sorted(list.data(), npoly);
    r.pnts.assign(pts.begin(), pts.begin() + 3 * npnt);
    return r;
}

TEST(ExRegion, ASmallRegionGetsRingsAndA24PolygonRegionDoesNot) {
    NamedMesh g = cylinderGrid(10.0, 20.0, 90.0, 12, 8);
    ASSERT_EQ(g.status, 0);
    const auto normals = loopNormals(g.mesh);
    for (int k : {23, 24}) {
        std::vector<int> map(static_cast<std::size_t>(g.mesh.loop.num), 0);
        for (int l = 1; l <= k; l++) map[l] = 1;
        // With tolerance 0 no curved neighbour agrees exactly with the fitted surface.
        const ExRun r = extend(g.mesh, normals, map, 0.025, 0.0);
        ASSERT_EQ(r.status, 0);
        if (k == 23)
            EXPECT_GT(r.polys.size(), 23u);
        else
            EXPECT_EQ(r.polys.size(), 24u);
    }
}

TEST(ExRegion, GrowsAFlatRegionToItsWidenedBox) {
    // Region: quad columns 3..6 of a 10 x 4 grid, x in [3, 7]; widened by 0.25 of its extent
    // to x in [2, 8] and y in [-1, 5], which admits the columns 2..7.
    NamedMesh g = flatGrid(10, 4);
    ASSERT_EQ(g.status, 0);
    const auto normals = loopNormals(g.mesh);
    std::vector<int> map(static_cast<std::size_t>(g.mesh.loop.num), 0);
    for (int l : columnLoops(10, 4, 3, 6)) map[l] = 1;
    const ExRun r = extend(g.mesh, normals, map, 0.25, 1e-9);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.polys, columnLoops(10, 4, 2, 7));
    EXPECT_DOUBLE_EQ(r.ur0[0], 2.0);
    EXPECT_DOUBLE_EQ(r.ur0[1], 8.0);
    EXPECT_DOUBLE_EQ(r.vr0[0], -1.0);
    EXPECT_DOUBLE_EQ(r.vr0[1], 5.0);
    EXPECT_DOUBLE_EQ(r.ur[0], 2.0);
    EXPECT_DOUBLE_EQ(r.ur[1], 8.0);
    EXPECT_DOUBLE_EQ(r.vr[0], 0.0);
    EXPECT_DOUBLE_EQ(r.vr[1], 4.0);
    // The points: the 7 x 5 grid vertices with x in [2, 8].
    ASSERT_EQ(r.pnts.size(), 3u * 35u);
    std::set<std::pair<double, double>> seen;
    for (std::size_t i = 0; i < r.pnts.size(); i += 3) {
        EXPECT_GE(r.pnts[i], 2.0);
        EXPECT_LE(r.pnts[i], 8.0);
        EXPECT_EQ(r.pnts[i + 2], 0.0);
        seen.insert({r.pnts[i], r.pnts[i + 1]});
    }
    EXPECT_EQ(seen.size(), 35u);
    // The plane's height surface is flat.
    EXPECT_GE(r.order, 1);
    EXPECT_NEAR(r.surface.coef[0], 0.0, 1e-12);
}

TEST(ExRegion, ARegionLargerThanTheCapacityFails) {
    NamedMesh g = flatGrid(4, 4);
    ASSERT_EQ(g.status, 0);
    const auto normals = loopNormals(g.mesh);
    std::vector<int> map(static_cast<std::size_t>(g.mesh.loop.num), 1);
    map[0] = 0;
    EXPECT_EQ(extend(g.mesh, normals, map, 0.025, 0.0, 31).status, 1);
}

}  // namespace
