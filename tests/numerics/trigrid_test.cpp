// The nearest triangle of a set through a uniform grid, and the exact distance of a point from a
// triangle.

#include "numerics/trigrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
