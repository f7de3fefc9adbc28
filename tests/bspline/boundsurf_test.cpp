#include "bspline/boundsurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/primsurf.h"
#include "runtime/trace.h"
#include "tests/bspline/reference.h"
#include "tests/support/tempdir.h"

namespace {

const double kOrigin[3] = {0.5, 1.0, -1.0};
// A right-handed frame: x = (0, 1, 0), y = (0, 0, 1), z = (1, 0, 0).
const double kAxis[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};

// Model points of local (x, y, h(x, y)) on an n x n grid over [-1, 1]^2 (first `count` kept).
template <class H>
std::vector<double> regionPoints(int n, H h, int count = -1) {
    std::vector<double> p;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            if (count >= 0 && int(p.size()) / 3 >= count) return p;
            const double x = -1.0 + 2.0 * j / (n - 1), y = -1.0 + 2.0 * i / (n - 1);
            const double z = h(x, y);
            p.insert(p.end(), {kOrigin[0] + z, kOrigin[1] + x, kOrigin[2] + y});
        }
    }
    return p;
}

double localHeight(const double* p) {
    return p[0] - kOrigin[0];
}

// A start surface covering the region: the plane patch over [-2, 2]^2 of the frame.
Bsf startPlane() {
    const double r[2] = {-2.0, 2.0};
    int made = 0;
    Bsf s;
    EXPECT_EQ(cagdCreGeneralPlane(kOrigin, kAxis, r, r, &made, &s), 0);
    return s;
}

}  // namespace

TEST(CreBoundBsf0, TwoPointsMakeNothing) {
    const std::vector<double> p = {0, 0, 0, 1, 1, 1};
    Bsf s;
    int made = -1;
    double mean = -1.0;
    EXPECT_EQ(cagd2CreBoundBsf0(2, p.data(), kOrigin, kAxis, &made, &s, &mean), 0);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(s.mu, 0);
}

TEST(CreBoundBsf0, PlaneOverTheWidenedExtents) {
    const std::vector<double> p = regionPoints(3, [](double x, double) { return 0.1 * x; });
    Bsf s;
    int made = -1;
    double mean = -1.0;
    ASSERT_EQ(cagd2CreBoundBsf0(9, p.data(), kOrigin, kAxis, &made, &s, &mean), 0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(s.mu, 1);
    EXPECT_DOUBLE_EQ(s.brku[0], -2.0);
    EXPECT_DOUBLE_EQ(s.brku[1], 2.0);
    // Heights 0.1 x over the 3 x 3 grid: mean |h| = (6 x 0.1) / 9.
    EXPECT_NEAR(mean, 0.6 / 9.0, 1e-9);
}

TEST(CreBoundBsf0, CollinearPointsAreRefused) {
    // All points on the frame's x axis: zero width in y.
    const std::vector<double> p = {0.5, 0, -1, 0.5, 1, -1, 0.5, 2, -1, 0.5, 3, -1};
    Bsf s;
    int made = -1;
    double mean = -1.0;
    EXPECT_NE(cagd2CreBoundBsf0(4, p.data(), kOrigin, kAxis, &made, &s, &mean), 0);
    EXPECT_EQ(made, 0);
}

TEST(CreBoundBsf3, SevenPointsGiveAPlaneEightAFit) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(25112);
    auto h = [](double x, double y) { return 0.2 * x * x + 0.1 * y; };
    const Bsf start = startPlane();
    for (int n : {7, 8}) {
        const std::vector<double> p = regionPoints(3, h, n);
        Bsf s;
        int made = -1;
        double mean = -1.0;
        ASSERT_EQ(cagd2CreBoundBsf3(n, p.data(), kOrigin, kAxis, start, 3, 3, 1, 1, 0.01, 0.01,
                                    0.0002, 0.1, &made, &s, &mean),
                  0)
            << n;
        EXPECT_EQ(made, 1);
        EXPECT_EQ(s.mu, n == 7 ? 1 : 3);
        EXPECT_EQ(s.mv, n == 7 ? 1 : 3);
        EXPECT_GE(mean, 0.0);
        if (n == 8) {
            EXPECT_LT(mean, 0.01);
        }
    }
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("numvx="), std::string::npos) << log;
    EXPECT_EQ(log.find("numvx="), log.rfind("numvx=")) << log;
    EXPECT_NE(log.find("7"), std::string::npos);
}

TEST(CreBoundBsf4, FitsOverTheStartSurfaceAndReportsTheLargestDistance) {
    auto h = [](double x, double y) { return 0.3 * x * y + 0.1 * x * x; };
    const std::vector<double> p = regionPoints(9, h);
    const Bsf start = startPlane();
    Bsf s;
    int made = -1;
    double mean = -1.0, maxdist = -1.0;
    ASSERT_EQ(cagd2CreBoundBsf4(81, p.data(), kOrigin, kAxis, start, 3, 3, 2, 2, 0.001, 0.001,
                                0.0002, 0.1, &made, &s, &mean, &maxdist),
              0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(s.nsgmu, 2);
    EXPECT_LE(mean, maxdist);
    EXPECT_LT(maxdist, 0.01);
    // Parameters are the start plane's: its foot box [-1, 1]^2 widened by 0.1 at each end.
    EXPECT_NEAR(s.brku[0], -1.2, 1e-9);
    EXPECT_NEAR(s.brkv[2], 1.2, 1e-9);
    const double uv[2] = {0.5, -0.5};
    double q[3];
    ASSERT_EQ(cagdEvalBsf(s, uv, q), 0);
    EXPECT_NEAR(localHeight(q), h(0.5, -0.5), 0.01);
}

// Fits in a row over one start with a shared BoundStartKeep (feet, grids and data equations
// reused) against the same fits made from scratch: every stage's surface and distances must agree
// bit for bit, including stages whose grid sizes, support weight or point count change.
TEST(CreBoundBsf4, SharedFeetAndGridsGiveTheSameFits) {
    auto h = [](double x, double y) { return 0.25 * x * x - 0.1 * x * y + 0.2 * y; };
    const std::vector<double> p = regionPoints(10, h);
    Bsf start;
    int made = 0;
    double m0 = 0.0;
    ASSERT_EQ(cagd2CreBoundBsf2(100, p.data(), kOrigin, kAxis, 3, 3, 2, 2, 0.001, 0.001, 1.0, 0.1,
                                &made, &start, &m0),
              0);
    ASSERT_EQ(made, 1);
    ASSERT_EQ(start.nwgtu * start.nwgtv, 0);
    struct Stage {
        int n, mu, nsu, nsv;
        double w, supw;
    };
    // Grid sizes 24 x 24 (twice, then with another support weight), 48 x 24, 64 x 64 (clamped)
    // twice, then 60 points, a degree 2 fit and 24 x 24 again: the feet, the grid and the data
    // part of the normal equations are reused where they may be and made again where they change.
    const Stage stages[] = {
        {100, 3, 2, 2, 5.0, 0.001}, {100, 3, 2, 2, 1.0, 0.001}, {100, 3, 2, 2, 1.0, 0.01},
        {100, 3, 4, 2, 0.2, 0.01},  {100, 3, 6, 6, 5.0, 0.001}, {100, 3, 8, 8, 1.0, 0.001},
        {60, 3, 2, 2, 1.0, 0.001},  {100, 2, 1, 1, 5.0, 0.001}, {100, 3, 2, 2, 0.001, 0.001}};
    BoundStartKeep keep;
    for (const Stage& st : stages) {
        Bsf a, b;
        int madeA = -1, madeB = -1;
        double meanA = -1.0, meanB = -2.0, maxA = -1.0, maxB = -2.0;
        ASSERT_EQ(cagd2CreBoundBsf4(st.n, p.data(), kOrigin, kAxis, start, st.mu, st.mu, st.nsu,
                                    st.nsv, st.w, st.w, st.supw, 0.1, &madeA, &a, &meanA, &maxA),
                  0);
        ASSERT_EQ(
            cagd2CreBoundBsf4(st.n, p.data(), kOrigin, kAxis, start, st.mu, st.mu, st.nsu, st.nsv,
                              st.w, st.w, st.supw, 0.1, &madeB, &b, &meanB, &maxB, &keep),
            0);
        EXPECT_EQ(madeA, madeB);
        EXPECT_EQ(meanA, meanB) << st.nsu << " " << st.n;
        EXPECT_EQ(maxA, maxB);
        EXPECT_EQ(a.brku, b.brku);
        EXPECT_EQ(a.brkv, b.brkv);
        EXPECT_EQ(a.cp, b.cp) << st.nsu << " " << st.n;
        cagdFreBsf(&a);
        cagdFreBsf(&b);
    }
    cagdFreBsf(&start);
}

TEST(CreBoundBsf2, FitsOverItsOwnPolynomialStart) {
    auto h = [](double x, double y) { return 0.25 * x * x - 0.1 * x * y + 0.2 * y; };
    const std::vector<double> p = regionPoints(8, h);
    Bsf s;
    int made = -1;
    double mean = -1.0;
    ASSERT_EQ(cagd2CreBoundBsf2(64, p.data(), kOrigin, kAxis, 3, 3, 2, 2, 0.001, 0.001, 1.0, 0.1,
                                &made, &s, &mean),
              0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(s.mu, 3);
    EXPECT_LT(mean, 0.01);
    // Seven points: the plane over the polynomial's parameter ranges.
    const std::vector<double> few = regionPoints(3, h, 7);
    ASSERT_EQ(cagd2CreBoundBsf2(7, few.data(), kOrigin, kAxis, 3, 3, 2, 2, 0.001, 0.001, 1.0, 0.1,
                                &made, &s, &mean),
              0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(s.mu, 1);
}

TEST(CrePolyBsf2, FollowsTheHeightFieldWithChordLengthParameters) {
    auto h = [](double x, double y) { return 0.25 * x * x + 0.1 * y * y; };
    const std::vector<double> p = regionPoints(6, h);
    Bsf s;
    int made = -1;
    double ur[2], vr[2];
    ASSERT_EQ(cagd2CrePolyBsf2(36, p.data(), kOrigin, kAxis, 3, 3, 2, 2, 0.001, 0.001, 1.0, 0.1,
                               &made, &s, ur, vr),
              0);
    EXPECT_EQ(made, 1);
    // Chord lengths along the parabola exceed the enlarged box [-1.2, 1.2].
    EXPECT_GT(ur[1] - ur[0], 2.4);
    EXPECT_NEAR(s.brku[0], ur[0], 1e-12);
    EXPECT_NEAR(s.brkv[s.nsgmv], vr[1], 1e-12);
    // The surface lies on the height field (in model coordinates).
    for (double u : {ur[0] + 0.3, 0.0, ur[1] - 0.2}) {
        for (double v : {vr[0] + 0.1, 0.4}) {
            const double uv[2] = {u, v};
            double q[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, q), 0);
            EXPECT_NEAR(localHeight(q), h(q[1] - kOrigin[1], q[2] - kOrigin[2]), 1e-3);
        }
    }
}

TEST(CalcGridPara2, RegularGridKeepsItsSpacingAndTheMiddleStart) {
    const int nu = 5, nv = 4;
    const double h = 0.7;
    std::vector<double> pts, start, uv(2 * nu * nv);
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            pts.insert(pts.end(), {3.0 + h * j, -1.0 + h * i, 2.0});
            start.insert(start.end(), {10.0 + 0.3 * j, -2.0 + 7.0 * i});
        }
    }
    double ur[2], vr[2];
    ASSERT_EQ(cagdCalcGridPara2(nu, nv, pts.data(), start.data(), uv.data(), ur, vr), 0);
    const int mid = 2 * nu + 2;  // row nv/2, column nu/2
    EXPECT_NEAR(uv[2 * mid], start[2 * mid], 1e-12);
    EXPECT_NEAR(uv[2 * mid + 1], start[2 * mid + 1], 1e-12);
    for (int i = 0; i < nv; i++) {
        for (int j = 0; j < nu; j++) {
            const int k = i * nu + j;
            EXPECT_NEAR(uv[2 * k], start[2 * mid] + h * (j - 2), 1e-12);
            EXPECT_NEAR(uv[2 * k + 1], start[2 * mid + 1] + h * (i - 2), 1e-12);
        }
    }
    EXPECT_NEAR(ur[1] - ur[0], 4 * h, 1e-12);
    EXPECT_NEAR(vr[1] - vr[0], 3 * h, 1e-12);
}
