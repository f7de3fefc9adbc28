#include "numerics/polyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Points = std::vector<double>;

Points randomPoints(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    Points p(static_cast<size_t>(3) * n);
    for (double& v : p) v = u(rng);
    return p;
}

// n evenly spaced points on a skew straight line.
Points straightLine(int n) {
    Points p;
    for (int i = 0; i < n; i++) {
        p.push_back(1.0 + 0.5 * i);
        p.push_back(-2.0 + 0.25 * i);
        p.push_back(3.0 - 0.75 * i);
    }
    return p;
}

// Distance of p from the line through the first two points of the polyline a.
double offLine(const Points& a, const double* p) {
    double d[3], e[3], dd = 0.0, de = 0.0;
    for (int c = 0; c < 3; c++) {
        d[c] = a[3 + c] - a[c];
        e[c] = p[c] - a[c];
        dd += d[c] * d[c];
        de += d[c] * e[c];
    }
    double s = 0.0;
    for (int c = 0; c < 3; c++) s += (e[c] - de / dd * d[c]) * (e[c] - de / dd * d[c]);
    return std::sqrt(s);
}

// sum over k of weight(k) * in[k], divided by total, for point coordinate c.
template <class W>
double weighted(const Points& in, int lo, int hi, int c, W weight, double total) {
    double s = 0.0;
    for (int k = lo; k <= hi; k++) s += weight(k) * in[3 * k + c];
    return s / total;
}

double dist(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The L of 11 points: (0..5, 0, 0), then (5, 1..5, 0).
Points lShape() {
    Points p;
    for (int i = 0; i <= 5; i++) p.insert(p.end(), {static_cast<double>(i), 0.0, 0.0});
    for (int j = 1; j <= 5; j++) p.insert(p.end(), {5.0, static_cast<double>(j), 0.0});
    return p;
}

std::vector<int> split(const Points& p, int maxsplit, double threshold) {
    const int n = static_cast<int>(p.size() / 3);
    std::vector<int> index(static_cast<size_t>(maxsplit) + 2, -7);
    int count = -1;
    EXPECT_EQ(pntsSplitPolyline(n, p.data(), maxsplit, threshold, &count, index.data()), 0);
    index.resize(static_cast<size_t>(count));
    return index;
}

}  // namespace

TEST(SmoothPolyline, RejectsOtherOrdersAndTooFewPoints) {
    Points in = randomPoints(5, 1), out(15, 42.0);
    EXPECT_EQ(pntsSmoothPolyline(4, 5, in.data(), out.data()), 1);
    EXPECT_EQ(pntsSmoothPolyline(1, 1, in.data(), out.data()), 1);
    EXPECT_EQ(pntsSmoothPolyline(3, 1, in.data(), out.data()), 2);
    EXPECT_EQ(out, Points(15, 42.0));
    for (int order : {3, 5, 7}) {
        for (int n : {2, 3}) {
            Points o(static_cast<size_t>(3) * n);
            EXPECT_EQ(pntsSmoothPolyline(order, n, in.data(), o.data()), 0);
            EXPECT_EQ(o, Points(in.begin(), in.begin() + 3 * n));
        }
    }
}

TEST(SmoothPolyline, WeightsEachWindowAsTheOrderRequires) {
    // Per case: the output of point i as (window lo..hi, weight of the point itself) / order.
    struct Case {
        int order, n, i, lo, hi;
        double self;
    };
    const Case cases[] = {
        {3, 4, 1, 0, 2, 1},  {3, 9, 5, 4, 6, 1},  {5, 4, 1, 0, 2, 3},  {5, 4, 2, 1, 3, 3},
        {5, 9, 1, 0, 2, 3},  {5, 9, 7, 6, 8, 3},  {5, 9, 4, 2, 6, 1},  {5, 5, 2, 0, 4, 1},
        {7, 4, 1, 0, 3, 4},  {7, 4, 2, 0, 3, 4},  {7, 5, 1, 0, 4, 3},  {7, 5, 3, 0, 4, 3},
        {7, 6, 1, 0, 5, 2},  {7, 6, 4, 0, 5, 2},  {7, 10, 1, 0, 5, 2}, {7, 10, 2, 0, 5, 2},
        {7, 10, 7, 4, 9, 2}, {7, 10, 8, 4, 9, 2}, {7, 10, 3, 0, 6, 1}, {7, 10, 6, 3, 9, 1},
    };
    for (const Case& c : cases) {
        const Points in = randomPoints(c.n, 100 + c.n);
        Points out(in.size());
        ASSERT_EQ(pntsSmoothPolyline(c.order, c.n, in.data(), out.data()), 0);
        for (int k = 0; k < 3; k++) {
            const double expect = weighted(
                in, c.lo, c.hi, k, [&](int j) { return j == c.i ? c.self : 1.0; }, c.order);
            EXPECT_NEAR(out[3 * c.i + k], expect, 1e-12)
                << "order " << c.order << " n " << c.n << " i " << c.i;
        }
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(out[k], in[k]);
            EXPECT_EQ(out[3 * (c.n - 1) + k], in[3 * (c.n - 1) + k]);
        }
    }
}

TEST(SmoothPolyline, KeepsAStraightEvenlySpacedPolylineOnItsLine) {
    // Orders 3 and 5 leave it unchanged. Order 7 leaves the points with three neighbours on each
    // side; its end windows lean to one side, so the points near the ends slide along the line.
    for (int order : {3, 5, 7}) {
        for (int n = 4; n <= 15; n++) {
            const Points in = straightLine(n);
            Points out(in.size());
            ASSERT_EQ(pntsSmoothPolyline(order, n, in.data(), out.data()), 0);
            for (int i = 0; i < n; i++) {
                if (order == 7 && ((i > 0 && i < 3) || (i < n - 1 && i > n - 4))) {
                    EXPECT_LT(offLine(in, &out[3 * i]), 1e-12);
                } else {
                    for (int c = 0; c < 3; c++) EXPECT_NEAR(out[3 * i + c], in[3 * i + c], 1e-12);
                }
            }
        }
    }
    // n >= 6: the second point moves to 16/7 of a step from the first.
    const Points in = straightLine(9);
    Points out(in.size());
    ASSERT_EQ(pntsSmoothPolyline(7, 9, in.data(), out.data()), 0);
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(out[3 + c], in[c] + 16.0 / 7.0 * (in[3 + c] - in[c]), 1e-12);
}

TEST(FairPolyline2, SmoothsUntilAPassMovesLessThanTheTolerance) {
    // A zigzag about a straight line.
    const int n = 12;
    Points in;
    for (int i = 0; i < n; i++) in.insert(in.end(), {1.0 * i, i % 2 == 0 ? 0.3 : -0.3, 0.0});
    Points out(in.size());

    // A tolerance above the first pass's largest move returns the input.
    EXPECT_EQ(pntsFairPolyline2(n, in.data(), 10.0, out.data()), 0);
    EXPECT_EQ(out, in);

    const double tol = 1e-3;
    EXPECT_EQ(pntsFairPolyline2(n, in.data(), tol, out.data()), 0);
    // One more pass of the order-5 kernel moves no point by tol or more, and the zigzag is gone.
    Points next(in.size());
    ASSERT_EQ(pntsSmoothPolyline(5, n, out.data(), next.data()), 0);
    for (int i = 0; i < n; i++) EXPECT_LT(dist(&out[3 * i], &next[3 * i]), tol);
    for (int i = 1; i < n - 1; i++) {
        EXPECT_LT(std::fabs(out[3 * i - 2] - 2 * out[3 * i + 1] + out[3 * i + 4]), 0.05);
    }
    EXPECT_EQ(out[1], 0.3);  // the ends stay
    EXPECT_EQ(out[3 * (n - 1) + 1], -0.3);

    // Fewer than 3 points are copied; a straight line of up to 20 points (order 5) stays, a
    // longer one (order 7) stays on its line.
    Points two(6, 0.0);
    EXPECT_EQ(pntsFairPolyline2(2, in.data(), tol, two.data()), 0);
    EXPECT_EQ(two, Points(in.begin(), in.begin() + 6));
    for (int m : {20, 25}) {
        const Points line = straightLine(m);
        Points lineOut(line.size());
        EXPECT_EQ(pntsFairPolyline2(m, line.data(), 1e-9, lineOut.data()), 0);
        for (int i = 0; i < m; i++) {
            EXPECT_LT(offLine(line, &lineOut[3 * i]), 1e-9);
            if (m == 20) {
                for (int c = 0; c < 3; c++) EXPECT_NEAR(lineOut[3 * i + c], line[3 * i + c], 1e-12);
            }
        }
    }
}

TEST(FairPolyline3, AppliesTwentyPassesAndKeepsTheInput) {
    const int n = 7;
    Points in;
    for (int i = 0; i < n; i++) in.insert(in.end(), {1.0 * i, i % 2 == 0 ? 1.0 : -1.0, 0.0});
    const Points copy = in;
    Points out(in.size());
    EXPECT_EQ(pntsFairPolyline3(n, in.data(), out.data()), 0);
    EXPECT_EQ(in, copy);
    // Order 3 over 7 points: the alternating part decays by 1/3 per pass at every inner point,
    // so 20 passes leave the inner points within a tiny band of the ends' straight trend.
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[3 * (n - 1) + 1], 1.0);
    for (int i = 0; i < n; i++) EXPECT_NEAR(out[3 * i], i, 1e-12);
    for (int i = 1; i < n - 1; i++) {
        EXPECT_GT(out[3 * i + 1], -1.0);
        EXPECT_LT(out[3 * i + 1], 1.0);
    }

    const Points line = straightLine(20);
    Points lineOut(line.size());
    EXPECT_EQ(pntsFairPolyline3(20, line.data(), lineOut.data()), 0);
    for (size_t k = 0; k < line.size(); k++) EXPECT_NEAR(lineOut[k], line[k], 1e-12);
    Points two(6);
    EXPECT_EQ(pntsFairPolyline3(2, in.data(), two.data()), 0);
    EXPECT_EQ(two, Points(in.begin(), in.begin() + 6));
}

TEST(ChordParam, AccumulatesSegmentLengths) {
    // A 3-4-5 polyline with a repeated point.
    const Points p = {0, 0, 0, 3, 4, 0, 3, 4, 0, 3, 4, 12, 0, 0, 12};
    std::vector<double> t(5, -1.0);
    EXPECT_EQ(pntsCalcChordParam(5, p.data(), t.data()), 0);
    EXPECT_EQ(t, (std::vector<double>{0, 5, 5, 17, 22}));

    // A tenth of a unit step, 1000 times: the last value is the summed length.
    Points q;
    for (int i = 0; i <= 1000; i++) q.insert(q.end(), {0.1 * i, 0.0, 0.0});
    std::vector<double> s(1001);
    EXPECT_EQ(pntsCalcChordParam(1001, q.data(), s.data()), 0);
    EXPECT_NEAR(s[1000], 100.0, 1e-9);
    for (int i = 1; i <= 1000; i++) EXPECT_GE(s[i], s[i - 1]);
}

TEST(ChordParam, GivesZerosForCoincidentOrSinglePoints) {
    const Points p = {1, 2, 3, 1, 2, 3, 1, 2, 3};
    std::vector<double> t(3, -1.0);
    EXPECT_EQ(pntsCalcChordParam(3, p.data(), t.data()), 0);
    EXPECT_EQ(t, (std::vector<double>{0, 0, 0}));
    std::vector<double> one(1, -1.0);
    EXPECT_EQ(pntsCalcChordParam(1, p.data(), one.data()), 0);
    EXPECT_EQ(one[0], 0.0);
}

TEST(SplitPolyline, FindsTheCornersOfKnownShapes) {
    // The L: the corner vertex 5 between the two ends.
    EXPECT_EQ(split(lShape(), 1, 0.5), (std::vector<int>{0, 5, 10}));
    EXPECT_EQ(split(lShape(), 3, 0.5), (std::vector<int>{0, 5, 10}));
    // No rounds, or a threshold above every turn: the ends alone.
    EXPECT_EQ(split(lShape(), 0, 0.5), (std::vector<int>{0, 10}));
    EXPECT_EQ(split(lShape(), 1, 1.5), (std::vector<int>{0, 10}));
    // The turn value at a right angle is exactly 1: a threshold of 1 takes it.
    EXPECT_EQ(split(lShape(), 1, 1.0), (std::vector<int>{0, 5, 10}));

    // A U of 21 points with corners at 7 and 13 (sides of 7, 6 and 7 segments).
    Points u;
    for (int i = 0; i <= 7; i++) u.insert(u.end(), {0.0, 7.0 - i, 0.0});
    for (int i = 1; i <= 6; i++) u.insert(u.end(), {1.0 * i, 0.0, 0.0});
    for (int i = 1; i <= 7; i++) u.insert(u.end(), {6.0, 1.0 * i, 0.0});
    EXPECT_EQ(split(u, 2, 0.5), (std::vector<int>{0, 7, 13, 20}));
    // With one round the first of the two equally sharp corners is taken.
    EXPECT_EQ(split(u, 1, 0.5), (std::vector<int>{0, 7, 20}));
}

TEST(SplitPolyline, StopsWhenEveryVertexIsBlocked) {
    // 4 points, arm 2: both ends block everything, whatever the threshold.
    const Points p = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    EXPECT_EQ(split(p, 1, -1e20), (std::vector<int>{0, 3}));
    int count = 9;
    int index[2];
    EXPECT_EQ(pntsSplitPolyline(0, p.data(), 1, 0.5, &count, index), 1);
    EXPECT_EQ(pntsSplitPolyline(4, p.data(), -1, 0.5, &count, index), 1);
    EXPECT_EQ(count, 0);
}
