#include "numerics/mlsfair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Points = std::vector<double>;

// A skew unit direction and an origin for lines in model space.
const double kDir[3] = {2.0 / 7.0, 3.0 / 7.0, 6.0 / 7.0};
const double kOff[3] = {-6.0 / 7.0, 2.0 / 7.0, 3.0 / 7.0};  // unit, orthogonal to kDir
const double kOrigin[3] = {1.0, -2.0, 0.5};

// Points at s[k] along the skew line, moved by h[k] along the orthogonal direction.
Points alongLine(const std::vector<double>& s, const std::vector<double>& h) {
    Points p;
    for (size_t k = 0; k < s.size(); k++) {
        for (int c = 0; c < 3; c++) p.push_back(kOrigin[c] + s[k] * kDir[c] + h[k] * kOff[c]);
    }
    return p;
}

// Distance of point p from the skew line.
double offLine(const double* p) {
    double d[3], t = 0.0;
    for (int c = 0; c < 3; c++) {
        d[c] = p[c] - kOrigin[c];
        t += d[c] * kDir[c];
    }
    double s = 0.0;
    for (int c = 0; c < 3; c++) s += (d[c] - t * kDir[c]) * (d[c] - t * kDir[c]);
    return std::sqrt(s);
}

struct Faired {
    int status = -1;
    int count = -1;
    Points out;
    std::vector<int> source;
};

Faired fairLine(const Points& p, double tol) {
    const int n = static_cast<int>(p.size() / 3);
    Faired f;
    f.out.assign(p.size(), 0.0);
    f.source.assign(static_cast<size_t>(n), -1);
    f.status = pntsFairLine(n, p.data(), tol, &f.count, f.out.data(), f.source.data());
    if (f.count >= 0) {
        f.out.resize(static_cast<size_t>(3) * f.count);
        f.source.resize(static_cast<size_t>(f.count));
    }
    // The twin without sources gives the same points.
    Points twin(p.size(), 0.0);
    int count = -1;
    EXPECT_EQ(pntsFairPolyline(n, p.data(), tol, &count, twin.data()), f.status);
    EXPECT_EQ(count, f.count);
    for (int k = 0; k < 3 * f.count; k++) EXPECT_EQ(twin[k], f.out[k]);
    return f;
}

std::vector<double> iota(int n, double step) {
    std::vector<double> s(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) s[i] = step * i;
    return s;
}

}  // namespace

TEST(WeightPolyCrv, RecoversAQuadraticAndReportsASingularSystem) {
    std::vector<double> st, w;
    for (int k = 0; k < 9; k++) {
        const double s = -2.0 + 0.5 * k;
        st.push_back(s);
        st.push_back(k == 4 ? 100.0 : 1.5 - 0.5 * s + 0.25 * s * s);  // vertex 4 is an outlier
        w.push_back(k == 4 ? 0.0 : 0.1 + 0.01 * k);                   // ...with no weight
    }
    double c[3];
    EXPECT_EQ(pntsWeightPolyCrv(9, w.data(), st.data(), c), 0);
    EXPECT_NEAR(c[0], 1.5, 1e-10);
    EXPECT_NEAR(c[1], -0.5, 1e-10);
    EXPECT_NEAR(c[2], 0.25, 1e-10);

    const double same[6] = {1, 2, 1, 3, 1, 4};  // every s equal
    const double ones[3] = {1, 1, 1};
    EXPECT_EQ(pntsWeightPolyCrv(3, ones, same, c), 1);
}

TEST(MlsCrvOnVrtx, FitsTheLocalQuadraticWithoutTheVertexItself) {
    // Local points on y = 0.2 x² - x + 1, z = 0.5 x - 2, except vertex 3 which is far off.
    const int n = 9;
    Points q;
    for (int k = 0; k < n; k++) {
        const double x = 1.0 * k;
        q.insert(q.end(), {x, 0.2 * x * x - x + 1 + (k == 3 ? 5.0 : 0.0), 0.5 * x - 2});
    }
    double p[3], dev = -1;
    EXPECT_EQ(pntsMlsCrvOnVrtx(n, q.data(), 4.0, 3, p, &dev), 0);
    EXPECT_EQ(p[0], 3.0);
    EXPECT_NEAR(p[1], 0.2 * 9 - 3 + 1, 1e-9);
    EXPECT_NEAR(p[2], -0.5, 1e-9);
    EXPECT_NEAR(dev, 0.0, 1e-9);

    // At vertex 1 the outlier is in the fit and in the check window (0, 2..6).
    EXPECT_EQ(pntsMlsCrvOnVrtx(n, q.data(), 4.0, 1, p, &dev), 0);
    EXPECT_GT(dev, 0.1);

    // A radius that is not positive, or a vertex outside the polyline: status 2, no NaN.
    EXPECT_EQ(pntsMlsCrvOnVrtx(n, q.data(), 0.0, 3, p, &dev), 2);
    EXPECT_EQ(dev, 0.0);
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(pntsMlsCrvOnVrtx(n, q.data(), -1.0, 3, p, &dev), 2);
    EXPECT_EQ(pntsMlsCrvOnVrtx(n, q.data(), 4.0, n, p, &dev), 2);
    // A radius so small that no other vertex carries weight.
    EXPECT_EQ(pntsMlsCrvOnVrtx(n, q.data(), 1e-3, 3, p, &dev), 2);
}

TEST(FairPolyline, ReducesAClosedPolylineToItsEnds) {
    // A closed square: the first point is the last.
    const Points p = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
    Faired f = fairLine(p, 0.01);
    EXPECT_EQ(f.status, 0);
    ASSERT_EQ(f.count, 2);
    EXPECT_EQ(f.out, (Points{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.source, (std::vector<int>{0, 4}));

    // Under a tolerance of 0 the polyline has no extent and no support radius: every value
    // stays finite and the ends are kept.
    Faired g = fairLine(p, 0.0);
    EXPECT_EQ(g.status, 0);
    ASSERT_GE(g.count, 2);
    for (double v : g.out) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(g.source.front(), 0);
    EXPECT_EQ(g.source.back(), 4);
}

TEST(FairPolyline, ReturnsAStraightEvenlySpacedPolylineUnchanged) {
    for (int n : {3, 5, 12, 100}) {
        const Points p = alongLine(iota(n, 0.7), std::vector<double>(n, 0.0));
        Faired f = fairLine(p, 0.01);
        EXPECT_EQ(f.status, 0);
        ASSERT_EQ(f.count, n);
        for (int k = 0; k < n; k++) EXPECT_EQ(f.source[k], k);
        for (int k = 0; k < 3 * n; k++) EXPECT_NEAR(f.out[k], p[k], 1e-9);
    }
    // Fewer than 3 points are copied.
    const Points two = {1, 2, 3, 4, 5, 6};
    Faired f = fairLine(two, 0.01);
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.out, two);
}

TEST(FairPolyline, PullsASpikeOntoTheLineAndKeepsAGentleWave) {
    const int n = 15;
    std::vector<double> h(n, 0.0);
    h[6] = 1.0;
    Faired f = fairLine(alongLine(iota(n, 1.0), h), 0.1);
    ASSERT_EQ(f.count, n);
    EXPECT_LT(offLine(&f.out[3 * 6]), 0.1);
    for (int k = 0; k < n; k++) EXPECT_LT(offLine(&f.out[3 * k]), 0.1) << k;

    // A wave of amplitude 0.02 under a tolerance of 0.1 stays where it is.
    std::vector<double> wave(n);
    for (int k = 0; k < n; k++) wave[k] = 0.02 * std::sin(0.9 * k);
    const Points p = alongLine(iota(n, 1.0), wave);
    Faired g = fairLine(p, 0.1);
    ASSERT_EQ(g.count, n);
    for (int k = 0; k < 3 * n; k++) EXPECT_NEAR(g.out[k], p[k], 1e-9);
}

TEST(FairPolyline, DropsVerticesThatStepBackOrBunchUp) {
    struct Case {
        std::vector<double> s;
        std::vector<int> source;
    };
    // Mean spacing 6/7, so a vertex must advance by more than 3/7 beyond the last kept one.
    const Case cases[] = {
        {{0, 1, 2, 1.5, 3, 4, 5, 6}, {0, 1, 2, 4, 5, 6, 7}},  // steps back
        {{0, 1, 1.3, 2, 3, 4, 5, 6}, {0, 1, 3, 4, 5, 6, 7}},  // too close to the kept one
        {{0, 1, 2, 3, 4, 5, 5.9, 6}, {0, 1, 2, 3, 4, 5, 7}},  // the last vertex replaces 5.9
        {{6, 5, 4, 3, 2, 1, 0.1, 0}, {0, 1, 2, 3, 4, 5, 7}},  // the same, running backwards
    };
    for (const Case& c : cases) {
        const Points p = alongLine(c.s, std::vector<double>(c.s.size(), 0.0));
        Faired f = fairLine(p, 0.01);
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.source, c.source);
        for (int k = 0; k < f.count; k++) {
            for (int i = 0; i < 3; i++) EXPECT_NEAR(f.out[3 * k + i], p[3 * c.source[k] + i], 1e-9);
        }
    }
}

TEST(FairPolyline, KeepsOnlyTheEndsWhenNothingAdvances) {
    // A symmetric V whose ends share their position along the major axis: no vertex after the
    // first advances, so the result is the first and the last vertex.
    const Points p = {0, -2, 0, 5, -1, 0, 10, 0, 0, 5, 1, 0, 0, 2, 0};
    Faired f = fairLine(p, 0.1);
    EXPECT_EQ(f.status, 0);
    ASSERT_EQ(f.count, 2);
    EXPECT_EQ(f.source, (std::vector<int>{0, 4}));
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(f.out[c], p[c], 1e-12);
        EXPECT_NEAR(f.out[3 + c], p[12 + c], 1e-12);
    }
}
