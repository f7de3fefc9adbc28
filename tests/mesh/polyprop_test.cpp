// Polygon properties: edge statistics, loop areas, centroids and normals, the large-polygon flag,
// the loop rings and the two kinds of normal smoothing.
#include "mesh/polyprop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mesh/loopgeom.h"
#include "runtime/trace.h"
#include "tests/mesh/smooth_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

using V3 = std::array<double, 3>;

// The soup stores nine doubles per facet and three per corner, so corner k of facet f starts at 9f
// + 3k. For example, facet 2, corner 1 starts at index 21.
V3 cornerOf(const std::vector<double>& s, int f, int k) {
    return {s[9 * f + 3 * k], s[9 * f + 3 * k + 1], s[9 * f + 3 * k + 2]};
}
// Twice the area times the unit normal of facet f of the soup.
V3 facetCross(const std::vector<double>& s, int f) {
    // Both edge vectors start at corner 0. Their cross product then follows the corner order, so
    // an outward-ordered facet gives an outward vector.
    const V3 a = cornerOf(s, f, 0), b = cornerOf(s, f, 1), c = cornerOf(s, f, 2);
    const V3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // This is u × w. Its length is twice the facet's area, and the callers halve it for the area
    // or normalise it for the normal.
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}
double norm(const V3& a) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}
V3 unit(const V3& a) {
    const double n = norm(a);
    return {a[0] / n, a[1] / n, a[2] / n};
}
// The float components are promoted to double before multiplying, so the product is computed in
// double precision.
double dotf(const std::array<float, 3>& a, const V3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Each of the four per-loop arrays gets loop.num entries. loop.num also counts loop 0, the
// exterior loop, which the tests expect to keep zero area and normal.
PolygonProp sizedProp(const MeshData& m) {
    PolygonProp p{};
    p.area.resize(m.loop.num);
    p.center.resize(m.loop.num);
    p.normal.resize(m.loop.num);
    p.loopdata.resize(m.loop.num);
    return p;
}

// Fills the properties without smoothing.
PolygonProp plainProp(const MeshData& m) {
    PolygonProp p = sizedProp(m);
    // A zeroed SmoothParam together with nsmooth 0 and no marks computes the plain facet
    // properties. The NormalsStayWithoutSmoothing test relies on these plain normals.
    SmoothParam sp{};
    // A status of 0 means every live loop was walked; a failing walk returns 1, as the FailingWalk
    // test shows.
    EXPECT_EQ(srfit2CalcPolygonProp(m, nullptr, 0, &sp, &p), 0);
    return p;
}

// The regular octahedron with corners at ±1 on the axes, outward oriented: eight equilateral
// triangles whose edges all have squared length 2.
NamedMesh octahedron() {
    std::vector<double> f;
    for (int sx = -1; sx <= 1; sx += 2) {
        for (int sy = -1; sy <= 1; sy += 2) {
            for (int sz = -1; sz <= 1; sz += 2) {
                V3 a{double(sx), 0, 0}, b{0, double(sy), 0}, c{0, 0, double(sz)};
                // Without the swap, the octants where sx·sy·sz < 0 would come out inward. For (−1,
                // +1, +1) the order a, b, c gives (b − a) × (c − a) = (1, −1, −1), which points
                // inward; after swapping it gives (−1, 1, 1).
                if (sx * sy * sz < 0) std::swap(b, c);
                for (const V3& p : {a, b, c}) f.insert(f.end(), p.begin(), p.end());
            }
        }
    }
    // The soup holds 8 facets of 9 doubles each, and buildNamed turns it into a mesh.
    return buildNamed(f);
}

TEST(PolygonProp, EqualEquilateralTrianglesHaveEqualEdgeStatistics) {
    const NamedMesh o = octahedron();
    ASSERT_EQ(o.status, 0);
    const PolygonProp p = plainProp(o.mesh);
    // The equality is exact because every edge joins two unit axis points, so each length is
    // sqrt(1 + 1), computed the same way each time.
    EXPECT_EQ(p.minedge, std::sqrt(2.0));
    EXPECT_EQ(p.maxedge, p.minedge);
    EXPECT_DOUBLE_EQ(p.aveedge, p.minedge);  // a mean of twelve equal lengths, up to rounding
    // All eight areas are equal, so no facet counts as large.
    EXPECT_EQ(p.simplflg, 0);
    EXPECT_NEAR(p.avearea, std::sqrt(3.0) / 2.0, 1e-6);
    EXPECT_EQ(p.areaflg, 1);
    EXPECT_EQ(p.centerflg, 1);
    EXPECT_EQ(p.normalflg, 1);
    // The plain call sets the area, centroid and normal flags but leaves loopdataflg at 0.
    EXPECT_EQ(p.loopdataflg, 0);
    // Each face: normal along its octant's diagonal, centroid a third of the way to it.
    for (int l = 1; l < o.mesh.loop.num; l++) {
        const V3 c{p.center[l][0], p.center[l][1], p.center[l][2]};
        for (int k = 0; k < 3; k++) {
            // The centroid is (a + b + c) / 3 of three axis points, one per axis, so each
            // coordinate is ±1/3.
            EXPECT_NEAR(std::fabs(c[k]), 1.0 / 3.0, 1e-7);
            // The normal's sign on each axis matches the centroid's sign. Its size is 1/√3 because
            // the unit normal lies along (±1, ±1, ±1).
            EXPECT_NEAR(p.normal[l][k], (c[k] > 0 ? 1 : -1) / std::sqrt(3.0), 1e-7);
        }
        // An equilateral triangle with side √2 has area √3/4 · 2 = √3/2.
        EXPECT_NEAR(p.area[l], std::sqrt(3.0) / 2.0, 1e-6);
    }
}

TEST(PolygonProp, AreasCentroidsAndNormalsMatchTheFacets) {
    const Soup s = makeSphere(2.0, 8, 12);
    const NamedMesh m = buildNamed(s.corners);
    ASSERT_EQ(m.status, 0);
    // There is one loop per facet plus the exterior loop 0, and facet f of m.facets is loop f + 1.
    ASSERT_EQ(m.mesh.loop.num, s.facetCount() + 1);
    const PolygonProp p = plainProp(m.mesh);
    EXPECT_EQ(p.area[0], 0.0f);
    EXPECT_EQ(p.normal[0], (std::array<float, 3>{0, 0, 0}));
    double total = 0.0;
    for (int f = 0; f < s.facetCount(); f++) {
        // The reference uses m.facets, the named mesh's facet order, rather than s.corners,
        // because that order is what maps facet f to loop f + 1.
        const V3 cr = facetCross(m.facets, f);
        const V3 n = unit(cr);
        // The loop area is half the length of the facet's cross product.
        EXPECT_NEAR(p.area[f + 1], norm(cr) / 2.0, 1e-6);
        total += norm(cr) / 2.0;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(p.normal[f + 1][k], n[k], 1e-6);
            const double c =
                (m.facets[9 * f + k] + m.facets[9 * f + 3 + k] + m.facets[9 * f + 6 + k]) / 3.0;
            EXPECT_NEAR(p.center[f + 1][k], c, 1e-6);
        }
    }
    // avearea is the mean over the facet loops only; loop 0 does not count.
    EXPECT_NEAR(p.avearea, total / s.facetCount(), 1e-6);
}

// nsmall right triangles of area 1 and nlarge of area 10, far apart.
NamedMesh areaMix(int nsmall, int nlarge) {
    std::vector<double> f;
    for (int i = 0; i < nsmall + nlarge; i++) {
        // Triangles start 10 apart and the longest leg is 5, so no two triangles touch or share a
        // vertex.
        const double x = 10.0 * i;
        // A small triangle has legs 2 and 1, giving area 1. A large one has legs 5 and 4, giving
        // area 10. Facet i becomes loop i + 1.
        const double a = i < nsmall ? 2.0 : 5.0, b = i < nsmall ? 1.0 : 4.0;
        const double c[9] = {x, 0, 0, x + a, 0, 0, x, b, 0};
        f.insert(f.end(), c, c + 9);
    }
    return buildNamed(f);
}

TEST(PolygonProp, LargePolygonFlagNeedsMoreThanOnePercent) {
    struct Case {
        int nsmall, nlarge, simplflg;
    };
    for (const Case c :
         {Case{99, 1, 0}, Case{98, 2, 1}, Case{198, 2, 0}, Case{197, 3, 1}, Case{100, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.nsmall) + " + " + std::to_string(c.nlarge));
        const NamedMesh m = areaMix(c.nsmall, c.nlarge);
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(m.mesh.loop.num, c.nsmall + c.nlarge + 1);
        const PolygonProp p = plainProp(m.mesh);
        // For 98 + 2 the expected mean is (98 + 20) / 100 = 1.18.
        EXPECT_NEAR(p.avearea, (c.nsmall + 10.0 * c.nlarge) / (c.nsmall + c.nlarge), 1e-6);
        EXPECT_EQ(p.simplflg, c.simplflg);
    }
}

TEST(PolygonProp, DeadLoopsCountNeitherInTheMeanNorInTheFlag) {
    // Loops 1 to 99 are small and loops 100 and 101 are large, so 2 of 101 loops are large and the
    // flag is set.
    NamedMesh m = areaMix(99, 2);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(plainProp(m.mesh).simplflg, 1);  // 2 of 101
    // Clearing the flag makes loop 101 dead, so it drops out of the mean, the count and the flag
    // test.
    m.mesh.loop.list[101].flag = 0;            // one of the two large ones: 1 of 100
    const PolygonProp p = plainProp(m.mesh);
    // The mean is (99 · 1 + 1 · 10) / 100 = 1.09.
    EXPECT_NEAR(p.avearea, 109.0 / 100.0, 1e-6);
    EXPECT_EQ(p.simplflg, 0);
    // A dead loop is written as zero area and zero normal rather than left untouched.
    EXPECT_EQ(p.area[101], 0.0f);
    EXPECT_EQ(p.normal[101], (std::array<float, 3>{0, 0, 0}));
}

TEST(PolygonProp, MeshWithoutLoopsHasZeroMeans) {
    // An empty soup still yields a mesh whose loop.num counts loop 0, and the routine sizes the
    // arrays to that count.
    NamedMesh m = buildNamed({});
    ASSERT_EQ(m.status, 0);
    PolygonProp p{};  // arrays left empty: the routine sizes them
    SmoothParam sp{};
    ASSERT_EQ(srfit2CalcPolygonProp(m.mesh, nullptr, 0, &sp, &p), 0);
    // With no live loops, the means come out 0 rather than the NaN that 0/0 would give.
    EXPECT_EQ(p.avearea, 0.0);
    EXPECT_EQ(p.aveedge, 0.0);
    EXPECT_EQ(p.simplflg, 0);
    EXPECT_EQ(p.area.size(), static_cast<size_t>(m.mesh.loop.num));
    EXPECT_FALSE(std::isnan(p.avearea) || std::isnan(p.aveedge));
}

TEST(PolygonProp, ZeroLengthEdgeCountsAsZeroInTheMinimum) {
    NamedMesh m = singleTriangle();
    ASSERT_EQ(m.status, 0);
    // Move (0,1,0) onto (1,0,0): edges of lengths 1, 0 and 1.
    MeshVrtx& v = m.mesh.vrtx.list[vertexAt(m.mesh, {0, 1, 0})];
    // This moves the vertex at (0, 1, 0) onto (1, 0, 0), which collapses one edge to length 0.
    v.x = 1.0;
    v.y = 0.0;
    double lo, hi, mean;
    EXPECT_EQ(polyCalcEdgeLength(m.mesh, &lo, &hi, &mean), 0);
    // The zero-length edge is not skipped; it sets the minimum.
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    // The mean is (1 + 0 + 1) / 3 = 2/3.
    EXPECT_DOUBLE_EQ(mean, 2.0 / 3.0);
}

TEST(PolygonProp, FailingWalkEndsWithItsStatusAndAnErrorLine) {
    TempDir dir;
    // Resetting first keeps trace state from earlier tests out of this log.
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    NamedMesh m = openStrip(2);
    ASSERT_EQ(m.status, 0);
    // Point loop 1 at an edge of loop 4 only.
    int foreign = -1;
    // This keeps the last edge that touches neither side of loop 1, so loop 1's walk starts on an
    // edge it does not own.
    for (int e = 0; e < m.mesh.edge.num; e++) {
        const MeshEdge& x = m.mesh.edge.list[e];
        if (x.loopA != 1 && x.loopB != 1) foreign = e;
    }
    ASSERT_GE(foreign, 0);
    m.mesh.loop.list[1].edge = foreign;
    PolygonProp p = sizedProp(m.mesh);
    // The sentinel shows that a failing call leaves avearea unwritten.
    p.avearea = -5.0;
    SmoothParam sp{};
    EXPECT_EQ(srfit2CalcPolygonProp(m.mesh, nullptr, 0, &sp, &p), 1);
    EXPECT_EQ(p.avearea, -5.0);
    EXPECT_EQ(p.areaflg, 0);
    // Tracing is reset before the log is read, as in the other log tests.
    traceReset();
    EXPECT_NE(readFile(dir.file("run.log"))
                  .find("***********Error occured  srfit2CalcPolygonProp           1\n"),
              std::string::npos);
}

// --- loop rings ---

std::vector<int> loopRing(const MeshData& m, int loop, const unsigned char* marks, int nring,
                          int maxcount, int* status) {
    // The buffer gets at least one slot so that data() points to storage when maxcount ≤ 0. The
    // slots are pre-filled with −1.
    std::vector<int> list(maxcount > 0 ? maxcount : 1, -1);
    // The count is set to −1 before the call; afterwards a count of zero or less gives an empty
    // list.
    int count = -1;
    *status = polyGetLoopRing(m, loop, marks, nring, maxcount, &count, list.data());
    list.resize(count > 0 ? count : 0);
    return list;
}

// Cyclic distance of fan triangles i and j (k of them).
int cyclic(int i, int j, int k) {
    // This is the distance around a closed fan. For i = 0, j = 7, k = 8: d = 7, min(7, 1) = 1, so
    // the first and last triangles are neighbours.
    const int d = std::abs(i - j) % k;
    return std::min(d, k - d);
}

TEST(LoopRing, ExteriorLoopGivesAnEmptyListAndNoRingsTheLoopAlone) {
    const NamedMesh m = fan(8);
    int status = -1;
    // The exterior loop 0 gives no loops but still returns status 0.
    EXPECT_TRUE(loopRing(m.mesh, 0, nullptr, 3, 9, &status).empty());
    EXPECT_EQ(status, 0);
    // Zero rings, and likewise negative ring counts, give only the queried loop itself.
    EXPECT_EQ(loopRing(m.mesh, 5, nullptr, 0, 9, &status), std::vector<int>{5});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(loopRing(m.mesh, 5, nullptr, -2, 9, &status), std::vector<int>{5});
}

TEST(LoopRing, ListsTheLoopsWithinTheRingsAcrossUnmarkedEdges) {
    const NamedMesh m = fan(8);  // facet i is loop i + 1; neighbours share a spoke, cyclically
    ASSERT_EQ(m.status, 0);
    std::vector<unsigned char> marks(m.mesh.edge.num, 0);
    // This spoke from the hub to (1, 0, 0) is the edge shared by the last and the first triangle.
    const int spoke0 =
        edgeJoining(m.mesh, vertexAt(m.mesh, {0, 0, 0}), vertexAt(m.mesh, {1, 0, 0}));
    ASSERT_GE(spoke0, 0);
    // A ring count of 4 or 5 reaches all eight loops, since the largest cyclic distance in a fan
    // of 8 is 4. A maxcount of 9 always fits.
    for (int nring = 1; nring <= 5; nring++) {
        for (int i = 0; i < 8; i++) {
            int status = -1;
            const std::vector<int> ring = loopRing(m.mesh, i + 1, nullptr, nring, 9, &status);
            EXPECT_EQ(status, 0);
            ASSERT_FALSE(ring.empty());
            // The queried loop comes first in the list.
            EXPECT_EQ(ring[0], i + 1);
            std::set<int> want;
            for (int j = 0; j < 8; j++)
                if (cyclic(i, j, 8) <= nring) want.insert(j + 1);
            EXPECT_EQ(std::set<int>(ring.begin(), ring.end()), want);
            EXPECT_EQ(ring.size(), want.size());  // each once
        }
    }
    // A marked spoke between the last and the first triangle cuts the cycle into a path.
    marks[spoke0] = 1;
    int status = -1;
    // With the wrap-around edge marked, the growth from loop 1 can only go one way, reaching loops
    // 2 to 4 within three rings.
    const std::vector<int> ring = loopRing(m.mesh, 1, marks.data(), 3, 9, &status);
    EXPECT_EQ(std::set<int>(ring.begin(), ring.end()), (std::set<int>{1, 2, 3, 4}));
}

TEST(LoopRing, FullListAndBrokenWalk) {
    NamedMesh m = fan(8);
    int status = -1;
    // Three rings around loop 1 need 7 loops, those at cyclic distance 3 or less. A list of 6 is
    // too short: the status is 1 and no loops are returned.
    EXPECT_TRUE(loopRing(m.mesh, 1, nullptr, 3, 6, &status).empty());
    EXPECT_EQ(status, 1);
    // A list size of exactly 7 is enough.
    EXPECT_EQ(loopRing(m.mesh, 1, nullptr, 3, 7, &status).size(), 7u);
    EXPECT_EQ(status, 0);
    // A walk that breaks anywhere in the growth empties the whole list.
    m.mesh.loop.list[3].edge = m.mesh.loop.list[6].edge;
    EXPECT_TRUE(loopRing(m.mesh, 1, nullptr, 3, 9, &status).empty());
    EXPECT_EQ(status, 0);
}

// The query with the tables of a scratch gives the plain query's status, count and list for
// every loop, ring count and list size, with marks that cut the rings, on a mesh with a hole
// and on one whose loop walks break.
TEST(LoopRing, TablesGiveThePlainQueryAnswers) {
    for (const bool broken : {false, true}) {
        NamedMesh m = buildNamed(makeBoxWithHole(4.0, 3.0, 1.0, 0.6, 4).corners);
        ASSERT_EQ(m.status, 0);
        const int nloop = m.mesh.loop.num;
        if (broken) {
            // Two kinds of broken walk: one loop borrows another loop's edge, and one has no edge
            // at all.
            m.mesh.loop.list[5].edge = m.mesh.loop.list[40].edge;
            m.mesh.loop.list[17].edge = -1;
        }
        std::vector<unsigned char> marks(m.mesh.edge.num, 0);
        // 7e is divisible by 11 only when e is, so every eleventh edge (0, 11, 22, …) is marked.
        for (int e = 0; e < m.mesh.edge.num; e++) marks[e] = (e * 7) % 11 == 0 ? 1 : 0;
        for (const unsigned char* mk : {static_cast<const unsigned char*>(nullptr),
                                        static_cast<const unsigned char*>(marks.data())}) {
            LoopRingScratch scratch;
            // The scratch is built once for each marks choice and then reused for every loop, ring
            // count and list size below.
            polyInitLoopRingScratch(m.mesh, mk, &scratch);
            for (int nring : {0, 1, 2, 3, 5}) {
                for (int maxcount : {4, 12, nloop}) {
                    // Loops −1 and nloop are out of range on either side; both queries must agree
                    // on them too.
                    for (int l = -1; l <= nloop; l++) {
                        // The −7 fill makes any slot that only one of the two queries writes show
                        // up in the comparison.
                        std::vector<int> want(maxcount, -7), got(maxcount, -7);
                        int cw = -1, cg = -1;
                        const int sw =
                            polyGetLoopRing(m.mesh, l, mk, nring, maxcount, &cw, want.data());
                        const int sg = polyGetLoopRingStamped(m.mesh, l, mk, nring, maxcount, &cg,
                                                              got.data(), &scratch);
                        ASSERT_EQ(sg, sw) << "loop " << l << " rings " << nring;
                        ASSERT_EQ(cg, cw) << "loop " << l << " rings " << nring;
                        want.resize(cw > 0 ? cw : 0);
                        got.resize(cg > 0 ? cg : 0);
                        ASSERT_EQ(got, want) << "loop " << l << " rings " << nring;
                    }
                }
            }
        }
    }
}

// --- normal smoothing ---

TEST(PolygonProp, NormalsStayWithoutSmoothing) {
    const NamedMesh m = fan(8, 0.5);
    const PolygonProp plain = plainProp(m.mesh);
    // The pairs are (nsmooth, method). nsmooth 0 with method 1, method 0, and method 6 all leave
    // the plain normals and frad unchanged.
    for (const auto& [nsmooth, method] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 6}}) {
        PolygonProp p = sizedProp(m.mesh);
        SmoothParam sp{};
        sp.init_smoothing = method;
        sp.neigh = 2;
        ASSERT_EQ(srfit2CalcPolygonProp(m.mesh, nullptr, nsmooth, &sp, &p), 0);
        // The comparison is exact, so no rounding may creep into the untouched normals.
        EXPECT_EQ(p.normal, plain.normal);
        EXPECT_EQ(sp.frad, 0.0);
    }
}

TEST(PolygonProp, ThreeRingAverageWeighsTheLoopsByArea) {
    for (int k : {6, 8}) {
        SCOPED_TRACE(k);
        const NamedMesh m = fan(k, 0.5);
        PolygonProp p = sizedProp(m.mesh);
        SmoothParam sp{};
        sp.init_smoothing = 1;
        // Method 1 replaces each normal with the area-weighted mean normal of the loops within
        // three rings.
        ASSERT_EQ(srfit2CalcPolygonProp(m.mesh, nullptr, 1, &sp, &p), 0);
        EXPECT_EQ(p.normal[0], (std::array<float, 3>{0, 0, 0}));
        for (int i = 0; i < k; i++) {
            V3 s{0, 0, 0};
            for (int j = 0; j < k; j++) {
                if (cyclic(i, j, k) > 3) continue;
                // The cross product is twice the area times the unit normal. Summing these weights
                // each loop by area, and the factor 2 disappears when the sum is normalised.
                const V3 c = facetCross(m.facets, j);
                for (int a = 0; a < 3; a++) s[a] += c[a];
            }
            const V3 want = unit(s);
            for (int a = 0; a < 3; a++) EXPECT_NEAR(p.normal[i + 1][a], want[a], 1e-6);
        }
        if (k == 6) {  // three rings cover the whole cone: its axis
            for (int i = 1; i <= 6; i++) EXPECT_NEAR(p.normal[i][2], 1.0, 1e-6);
        }
    }
}

TEST(PolygonProp, MarkedEdgesKeepTheNormalsOfTwoPlanesApart) {
    const NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const PolygonProp plain = plainProp(c.mesh);
    std::vector<unsigned char> marks(c.mesh.edge.num, 0);
    int nmarked = 0;
    // This marks edges whose facets meet at more than 30 degrees. Here that is 36 edges, 12 × 3.
    polyMarkRidgeEdge(c.mesh, 30.0, &nmarked, marks.data());
    ASSERT_EQ(nmarked, 12 * 3);
    SmoothParam sp{};
    sp.init_smoothing = 1;
    PolygonProp p = sizedProp(c.mesh);
    // With the cube's edges marked, no ring crosses to another face. Each face is flat, so every
    // normal stays as it was.
    ASSERT_EQ(srfit2CalcPolygonProp(c.mesh, marks.data(), 1, &sp, &p), 0);
    EXPECT_EQ(p.normal, plain.normal);
    // Without marks the loops next to a cube edge lean towards the other face.
    PolygonProp q = sizedProp(c.mesh);
    ASSERT_EQ(srfit2CalcPolygonProp(c.mesh, nullptr, 1, &sp, &q), 0);
    int leaning = 0;
    for (int l = 1; l < c.mesh.loop.num; l++) {
        const V3 n{q.normal[l][0], q.normal[l][1], q.normal[l][2]};
        EXPECT_NEAR(norm(n), 1.0, 1e-6);
        // Even without marks, each smoothed normal stays within 60 degrees of its own facet's
        // normal (dot product > 0.5).
        EXPECT_GT(dotf(plain.normal[l], n), 0.5);
        // A dot product below 0.999 counts as a normal pulled towards the neighbouring face.
        if (dotf(plain.normal[l], n) < 0.999) leaning++;
    }
    EXPECT_GT(leaning, 0);
}

// A sphere's loops get smoothed normals that point outwards along the radius. The corners' normals
// are summed without aligning their senses, so a loop's normal may lean by up to about the angle
// that its corners span (here some 20 degrees).
TEST(PolygonProp, VertexFilterNormalsFollowTheSphereAndKeepTheirSide) {
    const NamedMesh m = buildNamed(makeSphere(3.0, 12, 24).corners);
    ASSERT_EQ(m.status, 0);
    const PolygonProp plain = plainProp(m.mesh);
    TempDir dir;
    // Work happens in the temporary folder, so any output file would land there for the check at
    // the end.
    InFolder in(dir.path());
    // Methods 2 to 5 are the vertex-filter kinds of smoothing; each gets the same parameters.
    for (int method = 2; method <= 5; method++) {
        SCOPED_TRACE(method);
        PolygonProp p = sizedProp(m.mesh);
        SmoothParam sp{};
        sp.init_smoothing = method;
        sp.numloop = 2;
        sp.neigh = 2;
        sp.relax = 0.2;
        ASSERT_EQ(srfit2CalcPolygonProp(m.mesh, nullptr, 1, &sp, &p), 0);
        // frad = neigh · 0.5 · aveedge = 2 · 0.5 · aveedge. aveedge is the plain mean edge length.
        EXPECT_DOUBLE_EQ(sp.frad, 2 * 0.5 * plain.aveedge);
        // grad = 0.5 · aveedge, whatever neigh is; the logging test with neigh 3 shows the same.
        EXPECT_DOUBLE_EQ(sp.grad, 0.5 * plain.aveedge);
        EXPECT_EQ(p.normal[0], (std::array<float, 3>{0, 0, 0}));
        for (int l = 1; l < m.mesh.loop.num; l++) {
            // The radial direction comes from the plain centroid, since the sphere is centred at
            // the origin.
            const V3 radial = unit({plain.center[l][0], plain.center[l][1], plain.center[l][2]});
            // A dot product above 0.9 allows about 26 degrees of lean, more than the roughly 20
            // degrees given above.
            EXPECT_GT(dotf(p.normal[l], radial), 0.9) << "loop " << l;
            // The squared projections onto the three axes must add up to 1, so the smoothed normal
            // is still unit length.
            EXPECT_NEAR(dotf(p.normal[l], {1, 0, 0}) * dotf(p.normal[l], {1, 0, 0}) +
                            dotf(p.normal[l], {0, 1, 0}) * dotf(p.normal[l], {0, 1, 0}) +
                            dotf(p.normal[l], {0, 0, 1}) * dotf(p.normal[l], {0, 0, 1}),
                        1.0, 1e-5);
        }
    }
    EXPECT_FALSE(std::filesystem::exists("smoothed.stl"));  // outflg 0
}

TEST(PolygonProp, LogsTheStatisticsAndTheFilterWidths) {
    TempDir dir;
    InFolder in(dir.path());
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    // This switches on the trace number whose lines this test expects in the log.
    traceOn(26107);
    const NamedMesh o = octahedron();
    PolygonProp p = sizedProp(o.mesh);
    SmoothParam sp{};
    sp.init_smoothing = 4;
    sp.neigh = 3;
    sp.numloop = 1;
    // With outflg 0, neither smoothed.stl nor smoothed.obj is written (checked at the end).
    sp.outflg = 0;
    ASSERT_EQ(srfit2CalcPolygonProp(o.mesh, nullptr, 1, &sp, &p), 0);
    traceReset();
    const double edge = std::sqrt(2.0);
    // With neigh 3: frad = 3 · 0.5 · √2 ≈ 2.1213, and grad = 0.5 · √2.
    EXPECT_DOUBLE_EQ(sp.frad, 3 * 0.5 * edge);
    EXPECT_DOUBLE_EQ(sp.grad, 0.5 * edge);
    const std::string log = readFile(dir.file("run.log"));
    auto line = [](const char* label, double v) {
        char buf[160];
        // Each logged real value follows its label in a %20.8f field, so the expected text must
        // match that width exactly.
        std::snprintf(buf, sizeof buf, "*srfit2CalcPolygonProp*  1\t<%s>  %20.8f\n", label, v);
        return std::string(buf);
    };
    for (const std::string& want :
         {line("basprop.minedge=", edge), line("basprop.maxedge=", edge),
          line("basprop.aveedge=", edge),
          std::string("*srfit2CalcPolygonProp*  1\t<basprop.simplflg=>"
                      "           0\n"),
          line("spara.frad=", 1.5 * edge), line("spara.grad=", 0.5 * edge)}) {
        EXPECT_NE(log.find(want), std::string::npos) << want;
    }
    EXPECT_FALSE(std::filesystem::exists("smoothed.stl"));
    EXPECT_FALSE(std::filesystem::exists("smoothed.obj"));
}

}  // namespace
