// Region separation by lines: the minimum part size, the line metric, curve-following paths and
// the two separations on a folded grid whose two planes meet along x = 20.

#include "merge/lineseparate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bspline/linecurve.h"
#include "tests/merge/refine_fixtures.h"

namespace {

// The vertex of a grid with nu squares per row at (i, j).
int vrtxAt(const MeshData& mesh, int i, int j) {
    for (int v = 0; v < mesh.vrtx.num; v++) {
        const MeshVrtx& x = mesh.vrtx.list[at(v)];
        if (std::abs(x.x - i) < 1e-9 && std::abs(x.y - j) < 1e-9) return v;
    }
    return -1;
}

// The edge between two vertices, -1 when none.
int edgeOf(const MeshData& mesh, int a, int b) {
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& x = mesh.edge.list[at(e)];
        if ((x.start == a && x.end == b) || (x.start == b && x.end == a)) return e;
    }
    return -1;
}

// The straight chain of grid edges x = i from (i, 0) to (i, h).
EdgeChain column(const MeshData& mesh, int i, int h) {
    std::vector<int> edges;
    for (int j = 0; j < h; j++)
        edges.push_back(edgeOf(mesh, vrtxAt(mesh, i, j), vrtxAt(mesh, i, j + 1)));
    EdgeChain chain;
    EXPECT_EQ(polyGetEdgeChainVrtx(mesh, h, edges.data(), &chain), 0);
    return chain;
}

// The stair line of STAIR(H, 1) from (20, 0): up x = 20 or 21 by rows, stepping across the rows.
EdgeChain stairLine(const MeshData& mesh, int H) {
    std::vector<int> edges;
    for (int j = 0; j < H; j++) {
        const int x = 20 + j % 2;
        edges.push_back(edgeOf(mesh, vrtxAt(mesh, x, j), vrtxAt(mesh, x, j + 1)));
        if (j + 1 < H) {
            const int nx = 20 + (j + 1) % 2;
            edges.push_back(edgeOf(mesh, vrtxAt(mesh, x, j + 1), vrtxAt(mesh, nx, j + 1)));
        }
    }
    EdgeChain chain;
    EXPECT_EQ(polyGetEdgeChainVrtx(mesh, static_cast<int>(edges.size()), edges.data(), &chain), 0);
    return chain;
}

// Single-precision edge lengths.
std::vector<double> edgeLengths(const MeshData& mesh) {
    std::vector<double> len(at(mesh.edge.num), 0.0);
    for (int e = 0; e < mesh.edge.num; e++) {
        double a[3], b[3];
        meshVrtxPoint(mesh, mesh.edge.list[at(e)].start, a);
        meshVrtxPoint(mesh, mesh.edge.list[at(e)].end, b);
        len[at(e)] = static_cast<float>(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) +
                                                  (a[1] - b[1]) * (a[1] - b[1]) +
                                                  (a[2] - b[2]) * (a[2] - b[2])));
    }
    return len;
}

// STAIR(9, 1) folded along x = 20: region 1 on z = 0, region 2 on z = (x - 20) / 2. The stair
// line's vertices at x = 21 are off region 1's plane; the straight line x = 20 lies on both.
struct FoldedStair {
    static constexpr int kH = 9;
    NamedMesh g;
    std::vector<int> map, band;
    std::vector<Bsf> surfaces;
    std::vector<double> elen;
    std::vector<unsigned char> vmarks, emarks;
    EdgeChain line;
    double emean = 0.0, linelen = 0.0;

    FoldedStair()
        : g(grids::gridMesh(40, kH, [](int i, int j) {
              return Point3{double(i), double(j), i > 20 ? 0.5 * (i - 20) : 0.0};
          })) {
        map = grids::paint(g.mesh, [](int loop) { return grids::stairRegion(loop, 1); });
        surfaces = {Bsf{}, refine::flatPlane(), refine::slopedPlane(20.0, 0.5)};
        elen = edgeLengths(g.mesh);
        line = stairLine(g.mesh, kH);
        for (int l = 1; l < g.mesh.loop.num; l++) band.push_back(l);
        vmarks.assign(at(g.mesh.vrtx.num), 1);
        emarks.assign(at(g.mesh.edge.num), 1);
        double em = 0.0, ek = 0.0;
        EXPECT_EQ(srfit2ErrorMetricBoundLine(g.mesh, surfaces[1], line, &em), 0);
        EXPECT_EQ(srfit2ErrorMetricBoundLine(g.mesh, surfaces[2], line, &ek), 0);
        emean = (em + ek) / (2.0 * line.nvrtx);
        for (int e : line.edge) linelen += elen[at(e)];
    }
    ~FoldedStair() { refine::freeAll(&surfaces); }

    // Whether the map now splits the grid along x = 20.
    bool straight() const {
        for (int l = 1; l < g.mesh.loop.num; l++)
            if (map[at(l)] != grids::stairRegion(l, 0)) return false;
        return true;
    }
};

}  // namespace

TEST(MinPartSize, FollowsTheBandSize) {
    const int table[][2] = {{60, 8}, {64, 8}, {66, 32}, {100, 32}, {400, 40}};
    for (const auto& row : table) EXPECT_EQ(srfit2CalcMinPartSize(row[0]), row[1]) << row[0];
}

TEST(ErrorMetricBoundLine, SumsTheVertexDistances) {
    NamedMesh g = grids::grid(10, 4);
    const EdgeChain chain = column(g.mesh, 3, 4);
    Bsf s = refine::flatPlane(0.5);
    double sum = -1.0;
    ASSERT_EQ(srfit2ErrorMetricBoundLine(g.mesh, s, chain, &sum), 0);
    EXPECT_NEAR(sum, 5 * 0.5, 1e-9);
    cagdFreBsf(&s);
}

TEST(GenTargetCurve, FollowsAStraightChain) {
    NamedMesh g = grids::grid(10, 8);
    const EdgeChain chain = column(g.mesh, 3, 8);
    double mindist = 0.01, stat[2] = {-1.0, -1.0};
    int flag = 0;
    Bcv curve{};
    ASSERT_EQ(srfitGenTargetCurve(g.mesh, chain, 2, &mindist, &flag, &curve, stat), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(stat[0], 0.0, 1e-6);
    EXPECT_NEAR(stat[1], 0.0, 1e-6);
    cagdFreBcv(&curve);
}

TEST(PolylineOnCurve, TracesTheCurveAndReportsWhatStopsIt) {
    NamedMesh g = grids::grid(10, 4);
    const MeshData& mesh = g.mesh;
    std::vector<unsigned char> vmarks(at(mesh.vrtx.num), 1), emarks(at(mesh.edge.num), 1);
    const double p0[3] = {2.0, 0.0, 0.0}, p1[3] = {2.0, 4.0, 0.0};
    Bcv curve{};
    ASSERT_EQ(cagdCreLineBcv(p0, p1, &curve), 0);
    const int ends[2] = {vrtxAt(mesh, 2, 0), vrtxAt(mesh, 2, 4)};
    std::vector<int> path(12);
    int count = 0;
    ASSERT_EQ(polyExtraPolylineOnCurve(mesh, ends, vmarks.data(), emarks.data(), curve, 1.0, 12,
                                       &count, path.data()),
              0);
    ASSERT_EQ(count, 4);
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(path[at(j)], edgeOf(mesh, vrtxAt(mesh, 2, j), vrtxAt(mesh, 2, j + 1))) << j;
    // The capacity is reached before the end vertex: a failure, not a short path.
    EXPECT_EQ(polyExtraPolylineOnCurve(mesh, ends, vmarks.data(), emarks.data(), curve, 1.0, 3,
                                       &count, path.data()),
              3);
    // An end vertex outside the marks.
    vmarks[at(ends[1])] = 0;
    EXPECT_EQ(polyExtraPolylineOnCurve(mesh, ends, vmarks.data(), emarks.data(), curve, 1.0, 12,
                                       &count, path.data()),
              2);
    cagdFreBcv(&curve);
}

TEST(SeparateByLine, BothSeparationsStraightenAFoldedStair) {
    {
        FoldedStair f;
        ASSERT_GT(f.emean, 0.0);
        int flag = 0, cm = 0, ck = 0, degree = -1;
        double Y = 0.0, L = 0.0, weight = 0.0;
        ASSERT_EQ(
            srfit2SeparateByCurveLine(f.g.mesh, f.surfaces.data(), f.elen.data(), f.line,
                                      static_cast<int>(f.band.size()), f.band.data(),
                                      f.vmarks.data(), f.emarks.data(), 1, 2, f.emean, f.linelen,
                                      &flag, &Y, &L, &cm, &ck, &degree, &weight, f.map.data()),
            0);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(degree, 2);  // the first degree that gives an accepted line ends the search
        EXPECT_EQ(weight, 1.0);
        EXPECT_LE((L / f.linelen) * Y, f.emean);
        EXPECT_EQ(cm + ck, f.g.mesh.loop.num - 1);
    }
    {
        FoldedStair f;
        int flag = 0, cm = 0, ck = 0;
        double Y = -1.0, L = 0.0;
        ASSERT_EQ(srfit2SeparateByShortLine(f.g.mesh, f.surfaces.data(), f.elen.data(), f.line,
                                            static_cast<int>(f.band.size()), f.band.data(),
                                            f.vmarks.data(), f.emarks.data(), 1, 2, f.emean,
                                            f.linelen, &flag, &Y, &L, &cm, &ck, f.map.data()),
                  0);
        EXPECT_EQ(flag, 1);
        EXPECT_NEAR(Y, 0.0, 1e-9);  // the straight line lies on both planes
        EXPECT_NEAR(L, 9.0, 1e-9);
        EXPECT_EQ(cm, 2 * 20 * FoldedStair::kH);
        EXPECT_EQ(ck, 2 * 20 * FoldedStair::kH);
        EXPECT_TRUE(f.straight());
    }
}

TEST(SeparateByLine, AcceptanceAtExactlyTheOldMeanIsKept) {
    // A straight line on two coplanar planes: the new line is the old one, (L / linelen) Y = emean.
    NamedMesh g = grids::grid(40, 8);
    std::vector<int> map =
        grids::paint(g.mesh, [](int loop) { return grids::stairRegion(loop, 0); });
    std::vector<Bsf> surfaces = {Bsf{}, refine::flatPlane(), refine::flatPlane()};
    const std::vector<double> elen = edgeLengths(g.mesh);
    const EdgeChain line = column(g.mesh, 20, 8);
    std::vector<int> band;
    for (int l = 1; l < g.mesh.loop.num; l++) band.push_back(l);
    std::vector<unsigned char> vmarks(at(g.mesh.vrtx.num), 1), emarks(at(g.mesh.edge.num), 1);
    double em = 0.0, ek = 0.0, linelen = 0.0;
    ASSERT_EQ(srfit2ErrorMetricBoundLine(g.mesh, surfaces[1], line, &em), 0);
    ASSERT_EQ(srfit2ErrorMetricBoundLine(g.mesh, surfaces[2], line, &ek), 0);
    const double emean = (em + ek) / (2.0 * line.nvrtx);
    for (int e : line.edge) linelen += elen[at(e)];
    int flag = 0, cm = 0, ck = 0;
    double Y = 0.0, L = 0.0;
    ASSERT_EQ(srfit2SeparateByShortLine(g.mesh, surfaces.data(), elen.data(), line,
                                        static_cast<int>(band.size()), band.data(), vmarks.data(),
                                        emarks.data(), 1, 2, emean, linelen, &flag, &Y, &L, &cm,
                                        &ck, map.data()),
              0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(L, linelen);
    EXPECT_EQ(Y, emean);
    // Start vertex outside the band's vertices: both path searches fail.
    vmarks[at(line.vrtx[0])] = 0;
    EXPECT_NE(srfit2SeparateByShortLine(g.mesh, surfaces.data(), elen.data(), line,
                                        static_cast<int>(band.size()), band.data(), vmarks.data(),
                                        emarks.data(), 1, 2, 0.0, 8.0, &flag, &Y, &L, &cm, &ck,
                                        map.data()),
              0);
    EXPECT_EQ(flag, 0);
    int degree = 0;
    double weight = 0.0;
    ASSERT_EQ(srfit2SeparateByCurveLine(g.mesh, surfaces.data(), elen.data(), line,
                                        static_cast<int>(band.size()), band.data(), vmarks.data(),
                                        emarks.data(), 1, 2, 0.0, 8.0, &flag, &Y, &L, &cm, &ck,
                                        &degree, &weight, map.data()),
              0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(degree, 0);
    refine::freeAll(&surfaces);
}

TEST(ErrorMetricBoundLineKept, KeptDistancesGiveThePlainSums) {
    // The stair line and straight columns share vertices; the kept sums must equal the plain
    // ones to the bit, on either side, whatever order the lines are measured in, and a forgotten
    // side must be measured afresh for new surfaces.
    FoldedStair f;
    const MeshData& mesh = f.g.mesh;
    const EdgeChain lines[] = {f.line, column(mesh, 20, FoldedStair::kH),
                               column(mesh, 21, FoldedStair::kH), f.line,
                               column(mesh, 25, FoldedStair::kH)};
    LineSeparateWork work;
    srfit2InitLineSeparateWork(mesh, &work);
    for (int pass = 0; pass < 2; pass++) {
        // Second pass: the sides swap surfaces after the kept distances are forgotten.
        const Bsf& s0 = f.surfaces[at(pass == 0 ? 1 : 2)];
        const Bsf& s1 = f.surfaces[at(pass == 0 ? 2 : 1)];
        srfit2ForgetLineMetric(&work);
        for (const EdgeChain& line : lines) {
            double plain0 = -1.0, plain1 = -1.0, kept0 = -2.0, kept1 = -2.0;
            ASSERT_EQ(srfit2ErrorMetricBoundLine(mesh, s0, line, &plain0), 0);
            ASSERT_EQ(srfit2ErrorMetricBoundLine(mesh, s1, line, &plain1), 0);
            ASSERT_EQ(srfit2ErrorMetricBoundLineKept(mesh, s0, line, 0, &work, &kept0), 0);
            ASSERT_EQ(srfit2ErrorMetricBoundLineKept(mesh, s1, line, 1, &work, &kept1), 0);
            EXPECT_EQ(kept0, plain0) << "pass " << pass;
            EXPECT_EQ(kept1, plain1) << "pass " << pass;
        }
    }
    // The column x = 25 lies on region 2's plane and 2.5 above region 1's at each of its 10
    // vertices (side 0 now keeps region 2's distances, side 1 region 1's).
    double on = -1.0, above = 0.0;
    ASSERT_EQ(srfit2ErrorMetricBoundLineKept(mesh, f.surfaces[2], lines[4], 0, &work, &on), 0);
    ASSERT_EQ(srfit2ErrorMetricBoundLineKept(mesh, f.surfaces[1], lines[4], 1, &work, &above), 0);
    EXPECT_NEAR(on, 0.0, 1e-9);
    EXPECT_NEAR(above, 10 * 2.5, 1e-9);
}
