// The nearest triangle of a set through a uniform grid, and the exact distance of a point from a
// triangle.

#include "numerics/trigrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// A fixed pseudo-random sequence in [0, 1).
struct Lcg {
    std::uint64_t s = 12345;
    double next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
};

// The least distance from p over every triangle of tri and the lowest triangle at that distance.
double bruteNearest(const std::vector<double>& tri, const double p[3], int* at) {
    double best = 1e300;
    *at = -1;
    for (size_t t = 0; 9 * t < tri.size(); t++) {
        const double* q = &tri[9 * t];
        const double d = mathDistPntTri(p, q, q + 3, q + 6);
        if (d < best) {
            best = d;
            *at = static_cast<int>(t);
        }
    }
    return best;
}

// Checks every point of pts (3 coordinates each) against brute force, without a hint and with
// the hints given (each taken modulo the count; -1 stays -1), so that a hint never changes the
// answer.
void expectNearestOfAll(const std::vector<double>& tri, const std::vector<double>& pts,
                        const std::vector<int>& hints, const char* what) {
    TriGrid g;
    const int nt = static_cast<int>(tri.size() / 9);
    ASSERT_EQ(mathBuildTriGrid(nt, tri.data(), &g), 0) << what;
    for (size_t i = 0; 3 * i < pts.size(); i++) {
        const double* p = &pts[3 * i];
        int want = -1;
        const double best = bruteNearest(tri, p, &want);
        for (const int h : hints) {
            const int hint = h < 0 ? -1 : h % nt;
            int found = -2;
            EXPECT_EQ(mathNearestTri(g, p, hint, &found), best)
                << what << ": point " << i << " hint " << hint;
            EXPECT_EQ(found, want) << what << ": point " << i << " hint " << hint;
        }
    }
}

// A wavy sheet of nx by ny unit cells, two triangles each, with its corner at (x0, y0, 0).
void addSheet(int nx, int ny, double x0, double y0, std::vector<double>* tri) {
    auto z = [](double x, double y) { return 2.0 * std::sin(0.3 * x) * std::cos(0.2 * y); };
    for (int i = 0; i < nx; i++)
        for (int j = 0; j < ny; j++) {
            const double x = x0 + i, y = y0 + j;
            tri->insert(tri->end(), {x, y, z(x, y), x + 1, y, z(x + 1, y), x, y + 1, z(x, y + 1)});
            tri->insert(tri->end(), {x + 1, y, z(x + 1, y), x + 1, y + 1, z(x + 1, y + 1), x, y + 1,
                                     z(x, y + 1)});
        }
}

}  // namespace

// Points over the triangle (0,0,0), (2,0,0), (0,2,0) in every region round it: above its inside
// the height, beside an edge the distance from the edge's line, beyond a corner from the corner.
TEST(TriGrid, DistanceFromATriangleByRegion) {
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0};
    struct Row {
        const char* what;
        double p[3];
        double d;
    } rows[] = {
        {"above the inside", {0.5, 0.5, 3}, 3},
        {"below the inside", {0.5, 0.5, -1}, 1},
        {"on the triangle", {0.2, 0.3, 0}, 0},
        {"beside edge ab", {1, -1, 1}, std::sqrt(2.0)},
        {"beside the hypotenuse", {2, 2, 0}, std::sqrt(2.0)},
        {"beyond corner a", {-3, -4, 0}, 5},
        {"beyond corner b", {3, -1, 1}, std::sqrt(3.0)},
        {"beyond corner c", {0, 3, 2}, std::sqrt(5.0)},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(mathDistPntTri(row.p, a, b, c), row.d, 1e-12) << row.what;
    // A triangle without area measures to its segment.
    const double p[3] = {1, 1, 0}, q[3] = {2, 0, 0};
    EXPECT_NEAR(mathDistPntTri(p, a, q, q), 1.0, 1e-12);
    EXPECT_NEAR(mathDistPntTri(p, a, a, a), std::sqrt(2.0), 1e-12);
}

// Against every triangle one by one: a soup of small triangles on a wavy sheet and scattered
// ones, queried from points near it, far above it and far outside its box.
TEST(TriGrid, NearestTriangleIsTheNearestOfAll) {
    Lcg r;
    std::vector<double> tri;
    for (int i = 0; i < 40; i++)
        for (int j = 0; j < 30; j++) {
            auto z = [](double x, double y) { return 2.0 * std::sin(0.3 * x) * std::cos(0.2 * y); };
            const double x0 = i, y0 = j;
            tri.insert(tri.end(),
                       {x0, y0, z(x0, y0), x0 + 1, y0, z(x0 + 1, y0), x0, y0 + 1, z(x0, y0 + 1)});
        }
    for (int k = 0; k < 50; k++) {
        const double o[3] = {60 * r.next() - 10, 50 * r.next() - 10, 20 * r.next() - 10};
        for (int c = 0; c < 3; c++)
            for (int d = 0; d < 3; d++) tri.push_back(o[d] + 2 * r.next());
    }
    const int nt = static_cast<int>(tri.size() / 9);
    TriGrid g;
    ASSERT_EQ(mathBuildTriGrid(nt, tri.data(), &g), 0);
    EXPECT_GT(g.n[0] * g.n[1] * g.n[2], 1);
    for (int k = 0; k < 400; k++) {
        const double scale = k < 300 ? 1.0 : 20.0;
        const double p[3] = {scale * (70 * r.next() - 15), scale * (60 * r.next() - 15),
                             scale * (30 * r.next() - 15)};
        double best = 1e300;
        int bestTri = -1;
        for (int t = 0; t < nt; t++) {
            const double* q = &tri[9 * static_cast<size_t>(t)];
            const double d = mathDistPntTri(p, q, q + 3, q + 6);
            if (d < best) {
                best = d;
                bestTri = t;
            }
        }
        // Without a hint, and with hints near and far.
        for (const int hint : {-1, bestTri, (bestTri + 700) % nt, k % nt}) {
            int found = -1;
            EXPECT_EQ(mathNearestTri(g, p, hint, &found), best) << k << " " << hint;
            EXPECT_EQ(found, bestTri) << k << " " << hint;
        }
    }
}

// An empty set has no nearest triangle; a negative count or a coordinate that is not finite is
// refused.
TEST(TriGrid, EmptyAndBadInput) {
    TriGrid g;
    ASSERT_EQ(mathBuildTriGrid(0, nullptr, &g), 0);
    const double p[3] = {0, 0, 0};
    int t = 7;
    EXPECT_EQ(mathNearestTri(g, p, -1, &t), 1e100);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(mathBuildTriGrid(-1, nullptr, &g), 1);
    const double bad[9] = {0, 0, 0, 1, 0, 0, 0, NAN, 0};
    EXPECT_EQ(mathBuildTriGrid(1, bad, &g), 1);
}

// A sheet with one small triangle far away, as a stray piece of a mesh: points on and near the
// sheet, near the stray triangle, in the gap between them and far beyond both all get the nearest
// triangle of all, and the cell side stays at the triangles' size instead of growing with the box.
TEST(TriGrid, FarStrayTriangle) {
    for (const double far : {1e3, 1e4, 1e7}) {
        std::vector<double> tri;
        addSheet(30, 20, 0.0, 0.0, &tri);
        const int stray = static_cast<int>(tri.size() / 9);
        tri.insert(tri.end(), {far, far, 0, far + 1, far, 0, far, far + 1, 0});
        addSheet(3, 3, 10.0, 30.0, &tri);  // triangles after the stray one
        Lcg r;
        std::vector<double> pts;
        for (int k = 0; k < 150; k++) {
            pts.insert(pts.end(), {33 * r.next() - 1, 23 * r.next() - 1, 6 * r.next() - 3});
            pts.insert(pts.end(), {far + 3 * r.next() - 1, far + 3 * r.next() - 1, r.next() - 0.5});
            const double s = r.next();  // along the gap
            pts.insert(pts.end(), {s * far, s * far, 10 * r.next() - 5});
        }
        const double outside[][3] = {{-far, -far, -far},   {2 * far, 2 * far, 0}, {0, 0, 50 * far},
                                     {far, -3 * far, 0},   {-1e9, 1e9, 3e8},      {0.5, 0.5, 1e12},
                                     {far / 2, far / 2, 0}};
        for (const auto& o : outside) pts.insert(pts.end(), o, o + 3);
        expectNearestOfAll(tri, pts, {-1, stray, 0, 17, 611}, "stray");
        TriGrid g;
        ASSERT_EQ(mathBuildTriGrid(static_cast<int>(tri.size() / 9), tri.data(), &g), 0);
        // The mean edge is about 1.14: the cells stay about twice that, unless that would put more
        // than a million cells along the box's side.
        EXPECT_LT(g.h, std::max(3.0, 2e-6 * far)) << far;
        EXPECT_LE(g.cellTris.size(), 8 * tri.size() / 9 + 1024) << far;
    }
}

// Equally near triangles: a triangle given several times, triangles sharing the edge or corner
// a point lies on, and mirror images about a plane through the point. The lowest number among
// the equally near ones is the answer whatever the hint.
TEST(TriGrid, TiesGoToTheLowestTriangle) {
    std::vector<double> tri;
    addSheet(6, 6, 0.0, 0.0, &tri);
    const std::vector<double> base(tri.begin(), tri.begin() + 9 * 20);
    // The first twenty triangles again, then a plane mirrored about x = 0.
    tri.insert(tri.end(), base.begin(), base.end());
    for (int i = 0; i < 20; i++)
        for (int c = 0; c < 3; c++)
            tri.insert(tri.end(),
                       {-base[9 * i + 3 * c], base[9 * i + 3 * c + 1], base[9 * i + 3 * c + 2]});
    std::vector<double> pts;
    for (int i = 0; i < 7; i++)
        for (int j = 0; j < 7; j++) {
            // On the sheet's corners and edge midpoints, and above them.
            const double z = 2.0 * std::sin(0.3 * i) * std::cos(0.2 * j);
            pts.insert(pts.end(), {double(i), double(j), z});
            pts.insert(pts.end(), {i + 0.5, double(j), 3.0});
            pts.insert(pts.end(), {0.0, j + 0.25, 0.5 * i - 1});  // on the mirror plane
        }
    expectNearestOfAll(tri, pts, {-1, 0, 21, 45, 72, 90, 101}, "ties");
}

// Sets that strain the layout: every triangle in one plane, triangles without area, a single
// triangle, and a few very large triangles among many small ones (whose boxes would meet very
// many cells of the small ones' size).
TEST(TriGrid, DegenerateAndMixedSets) {
    Lcg r;
    std::vector<double> flat, slivers, single = {0, 0, 0, 1, 0, 0, 0, 1, 0}, mixed;
    for (int k = 0; k < 300; k++) {
        const double x = 20 * r.next(), y = 20 * r.next();
        flat.insert(flat.end(), {x, y, 0, x + r.next(), y, 0, x, y + r.next(), 0});
        const double a[3] = {10 * r.next(), 10 * r.next(), 10 * r.next()};
        slivers.insert(slivers.end(), {a[0], a[1], a[2], a[0] + r.next(), a[1], a[2], a[0], a[1],
                                       a[2]});  // a segment: two equal corners
    }
    addSheet(40, 40, 0.0, 0.0, &mixed);
    for (int k = 0; k < 4; k++) {
        const double s = 1000.0 * (k + 1);
        mixed.insert(mixed.end(), {-s, -s, -s + 7 * k, s, -s, s, -s, s, 0.3 * s});
    }
    struct Row {
        const char* what;
        const std::vector<double>* tri;
        double span;
    } rows[] = {{"flat", &flat, 25},
                {"slivers", &slivers, 12},
                {"single", &single, 3},
                {"mixed", &mixed, 60}};
    for (const Row& row : rows) {
        std::vector<double> pts;
        for (int k = 0; k < 200; k++) {
            const double s = k < 150 ? row.span : 1000 * row.span;
            pts.insert(pts.end(),
                       {s * (r.next() - 0.25), s * (r.next() - 0.25), s * (r.next() - 0.5)});
        }
        expectNearestOfAll(*row.tri, pts, {-1, 0, 7, 1603}, row.what);
        TriGrid g;
        const int nt = static_cast<int>(row.tri->size() / 9);
        ASSERT_EQ(mathBuildTriGrid(nt, row.tri->data(), &g), 0);
        EXPECT_LE(g.cellTris.size(), 8 * static_cast<size_t>(nt) + 1024) << row.what;
    }
}

// The point tree against measuring every point: the nearest point (the first of equally near
// ones, as a scan in number order keeps it) with its square to the bit, and the points within a
// distance. The sets hold repeated points (ties), points on a grid (equal squares from
// symmetric positions), a point that is not finite, and a single point; the queries lie among
// the points, on them, and far away.
TEST(PointTree, NearestAndWithinAreThoseOfAll) {
    Lcg r;
    std::vector<double> cloud, grid, single = {1.0, 2.0, 3.0};
    for (int k = 0; k < 300; k++)
        cloud.insert(cloud.end(), {r.next(), 5 * r.next(), 0.1 * r.next()});
    cloud.insert(cloud.end(), cloud.begin() + 30, cloud.begin() + 60);  // ten points again
    cloud.insert(cloud.end(), {NAN, 0.5, 0.5});
    for (int i = 0; i < 20; i++)
        for (int j = 0; j < 20; j++) grid.insert(grid.end(), {0.5 * i, 0.25 * j, 0.0});
    const std::vector<double>* sets[] = {&cloud, &grid, &single};
    for (const std::vector<double>* set : sets) {
        const int np = static_cast<int>(set->size() / 3);
        PointTree tree;
        mathBuildPointTree(np, set->data(), &tree);
        std::vector<double> queries;
        for (int k = 0; k < 200; k++) {
            const double s = k < 150 ? 6.0 : 1e4;
            queries.insert(queries.end(),
                           {s * (r.next() - 0.2), s * (r.next() - 0.2), r.next() - 0.5});
        }
        queries.insert(queries.end(), set->begin(), set->begin() + 3 * std::min(np, 20));
        queries.insert(queries.end(), {2.25, 1.125, 0.0, 0.25, 0.125, 0.0});  // between grid points
        for (size_t q = 0; 3 * q < queries.size(); q++) {
            const double* p = &queries[3 * q];
            double want = 1e300;
            int wantAt = -1;
            std::vector<double> dist(static_cast<size_t>(np));
            for (int i = 0; i < np; i++) {
                const double* x = &(*set)[3 * static_cast<size_t>(i)];
                const double e[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
                const double sq = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
                dist[static_cast<size_t>(i)] = std::sqrt(sq);
                if (sq < want) {
                    want = sq;
                    wantAt = i;
                }
            }
            double square = 0.0;
            EXPECT_EQ(mathNearestPoint(tree, p, &square), wantAt) << q;
            EXPECT_EQ(square, want) << q;
            for (const double reach : {0.0, 0.05, 0.3, 2.0, 1e9}) {
                std::vector<std::pair<double, int>> got, expect;
                mathPointsWithin(tree, p, reach, &got);
                for (int i = 0; i < np; i++)
                    if (dist[static_cast<size_t>(i)] < reach)
                        expect.push_back({dist[static_cast<size_t>(i)], i});
                std::sort(got.begin(), got.end());
                std::sort(expect.begin(), expect.end());
                EXPECT_EQ(got, expect) << q << " " << reach;
            }
        }
    }
    PointTree empty;
    mathBuildPointTree(0, nullptr, &empty);
    const double p[3] = {0, 0, 0};
    double square = 0.0;
    EXPECT_EQ(mathNearestPoint(empty, p, &square), -1);
    EXPECT_EQ(square, 1e300);
}
