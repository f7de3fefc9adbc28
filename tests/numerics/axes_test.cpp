/*
 * Checks the principal-axis routines against point sets built from known frames. Each test builds
 * points or normals from fixed axes, calls a routine, and compares the returned centre and rows
 * with the built ones. Axis signs are free, so axes are matched by the absolute value of a dot
 * product. Every returned frame must also pass expectRightHanded. Further tests cover collinear,
 * planar and empty input. They also check that pntsCalcAxis3D and pntsCalcAxis2D give bit for bit
 * what the "2" routines give on every stride-th point.
 */
#include "numerics/axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

double dot3(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Passes when the rows are orthonormal within 1e-12 and row 2 equals row 0 × row 1, that is, when
// the frame is right-handed.
void expectRightHanded(const double f[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int s = 0; s < 3; s++) EXPECT_NEAR(dot3(f[r], f[s]), r == s ? 1.0 : 0.0, 1e-12);
    }
    // For a left-handed frame this cross product equals -f[2], so the per-component check below
    // fails.
    const double z[3] = {f[0][1] * f[1][2] - f[0][2] * f[1][1],
                         f[0][2] * f[1][0] - f[0][0] * f[1][2],
                         f[0][0] * f[1][1] - f[0][1] * f[1][0]};
    for (int c = 0; c < 3; c++) EXPECT_NEAR(z[c], f[2][c], 1e-12);
}

// A known frame: e0, e1, e2 orthonormal, right-handed.
struct KnownFrame {
    // Away from the origin, so a routine that returns the origin as centre fails the centre check.
    double centre[3] = {4, -2, 7};
    double e[3][3];
    KnownFrame() {
        const double a = 0.4, b = -0.9;  // two rotation angles
        // This is a unit vector, since cos²a·cos²b + sin²a·cos²b + sin²b = 1. e1 is a unit vector
        // orthogonal to it: -sin a·cos a·cos b + cos a·sin a·cos b = 0.
        const double e0[3] = {std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
        const double e1[3] = {-std::sin(a), std::cos(a), 0};
        for (int c = 0; c < 3; c++) {
            e[0][c] = e0[c];
            e[1][c] = e1[c];
        }
        // e2 = e0 × e1, which completes a right-handed orthonormal frame.
        e[2][0] = e0[1] * e1[2] - e0[2] * e1[1];
        e[2][1] = e0[2] * e1[0] - e0[0] * e1[2];
        e[2][2] = e0[0] * e1[1] - e0[1] * e1[0];
    }
};

// Points spread 10 : 3 : 0.05 along the frame's axes on a product grid symmetric in each axis,
// so that the scatter's axes are exactly the frame's: 5 x 3 x 2 = 30 points.
std::vector<double> framePoints(const KnownFrame& f) {
    std::vector<double> p;
    // Each coordinate list sums to zero, and the grid is a full product. So the mean is the centre
    // and all cross sums of a·b, a·c and b·c vanish.
    for (double a : {-10.0, -5.0, 0.0, 5.0, 10.0}) {
        for (double b : {-3.0, 0.0, 3.0}) {
            for (double c : {-0.05, 0.05}) {
                for (int k = 0; k < 3; k++) {
                    p.push_back(f.centre[k] + a * f.e[0][k] + b * f.e[1][k] + c * f.e[2][k]);
                }
            }
        }
    }
    return p;
}

// The points 0, stride, 2·stride, ... of a set of points of dim coordinates.
std::vector<double> sample(const std::vector<double>& p, int dim, int stride) {
    std::vector<double> s;
    // Integer division drops any trailing partial point.
    const int n = static_cast<int>(p.size()) / dim;
    for (int i = 0; i < n; i += stride) s.insert(s.end(), &p[dim * i], &p[dim * i] + dim);
    return s;
}

}  // namespace

TEST(CalcAxis3D, RecoversAKnownFrame) {
    const KnownFrame f;
    const std::vector<double> p = framePoints(f);
    for (auto calc : {pntsCalcAxis3D, pntsCalcAxis3D2}) {
        double centre[3];
        double frame[3][3];
        EXPECT_EQ(calc(30, p.data(), centre, frame), 0);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(centre[c], f.centre[c], 1e-12);
        // The sign of each axis is not fixed, so only |cos| = 1 is required.
        for (int r = 0; r < 3; r++) EXPECT_NEAR(std::fabs(dot3(frame[r], f.e[r])), 1.0, 1e-9);
        expectRightHanded(frame);
    }
}

TEST(CalcAxis3D, CollinearPointsGiveTheLineAsAxisZero) {
    std::vector<double> p;
    for (int i = 0; i < 50; i++) {
        // Spacing grows with i² along direction (1, 2, -1); t runs from 0 to 24.01.
        const double t = i * i * 0.01;
        p.insert(p.end(), {1 + t, 2 * t, 3 - t});
    }
    double centre[3];
    double frame[3][3];
    pntsCalcAxis3D2(50, p.data(), centre, frame);
    const double dir[3] = {1 / std::sqrt(6.0), 2 / std::sqrt(6.0), -1 / std::sqrt(6.0)};
    EXPECT_NEAR(std::fabs(dot3(frame[0], dir)), 1.0, 1e-12);
    expectRightHanded(frame);
}

TEST(CalcAxis3D, PlanarSetGivesItsNormalAsAxisTwo) {
    // u × v = (0, 0.6, 0.8), which is this normal. The grid spans 12 along u and 3 along v, so u
    // should come out as axis 0.
    const double normal[3] = {0, 0.6, 0.8};
    const double u[3] = {1, 0, 0};
    const double v[3] = {0, 0.8, -0.6};
    std::vector<double> p;
    for (int i = 0; i < 7; i++) {
        for (int j = 0; j < 4; j++) {
            for (int c = 0; c < 3; c++) p.push_back(1 + 2.0 * i * u[c] + 1.0 * j * v[c]);
        }
    }
    double centre[3];
    double frame[3][3];
    pntsCalcAxis3D2(28, p.data(), centre, frame);
    EXPECT_NEAR(std::fabs(dot3(frame[2], normal)), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(dot3(frame[0], u)), 1.0, 1e-12);
    expectRightHanded(frame);
}

TEST(CalcAxis3D, NoPointsGiveAStatus) {
    double centre[3] = {9, 9, 9};
    double frame[3][3];
    // An empty set gives status 1 and a zeroed centre, yet the frame is still filled with a valid
    // right-handed frame.
    EXPECT_EQ(pntsCalcAxis3D(0, nullptr, centre, frame), 1);
    EXPECT_EQ(centre[0], 0.0);
    expectRightHanded(frame);
    double c2[2];
    double f2[2][2];
    EXPECT_EQ(pntsCalcAxis2D2(0, nullptr, c2, f2), 1);
}

TEST(CalcAxis2D, RecoversAKnownFrameCounterClockwise) {
    const double angle = 2.2;
    const double e0[2] = {std::cos(angle), std::sin(angle)};
    const double e1[2] = {-std::sin(angle), std::cos(angle)};
    const double centre[2] = {-3, 5};
    std::vector<double> p;
    for (double a : {-6.0, -3.0, 0.0, 3.0, 6.0}) {
        for (double b : {-1.5, 1.5}) {
            p.push_back(centre[0] + a * e0[0] + b * e1[0]);
            p.push_back(centre[1] + a * e0[1] + b * e1[1]);
        }
    }
    for (auto calc : {pntsCalcAxis2D, pntsCalcAxis2D2}) {
        double c[2];
        double f[2][2];
        EXPECT_EQ(calc(10, p.data(), c, f), 0);
        EXPECT_NEAR(c[0], centre[0], 1e-12);
        EXPECT_NEAR(c[1], centre[1], 1e-12);
        EXPECT_NEAR(std::fabs(f[0][0] * e0[0] + f[0][1] * e0[1]), 1.0, 1e-12);
        // A determinant of +1 means row 1 is row 0 turned counter-clockwise. The next check makes
        // the rows orthogonal.
        EXPECT_NEAR(f[0][0] * f[1][1] - f[0][1] * f[1][0], 1.0, 1e-12);
        EXPECT_NEAR(f[0][0] * f[1][0] + f[0][1] * f[1][1], 0.0, 1e-12);
    }
}

// The sampling routines give exactly what the all-points routines give on the sample.
TEST(CalcAxis, SamplingRoutinesUseEveryKthPoint) {
    struct Case {
        int n;
        int stride;
    } cases[] = {{64, 1}, {65, 2}, {128, 3}, {301, 5}};
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Case& c : cases) {
        std::vector<double> p3(3 * c.n);
        // Coordinate k of each point is scaled by k + 1, so the three spreads differ.
        for (double& x : p3) x = u(rng) * (1 + (&x - p3.data()) % 3);
        const std::vector<double> s3 = sample(p3, 3, c.stride);
        // Each case is chosen so its sample holds at most 64 points.
        ASSERT_LE(s3.size(), 3u * 64u);
        double centre[3], frame[3][3], centreS[3], frameS[3][3];
        pntsCalcAxis3D(c.n, p3.data(), centre, frame);
        pntsCalcAxis3D2(static_cast<int>(s3.size() / 3), s3.data(), centreS, frameS);
        for (int r = 0; r < 3; r++) {
            // The comparison is exact: the all-points routine must give the same bits as the "2"
            // routine run on the sample.
            EXPECT_EQ(centre[r], centreS[r]) << c.n;
            for (int k = 0; k < 3; k++) EXPECT_EQ(frame[r][k], frameS[r][k]) << c.n;
        }

        // The 2D points reuse the first 2n values of p3.
        const std::vector<double> p2(p3.begin(), p3.begin() + 2 * c.n);
        const std::vector<double> s2 = sample(p2, 2, c.stride);
        double c2[2], f2[2][2], c2S[2], f2S[2][2];
        pntsCalcAxis2D(c.n, p2.data(), c2, f2);
        pntsCalcAxis2D2(static_cast<int>(s2.size() / 2), s2.data(), c2S, f2S);
        for (int r = 0; r < 2; r++) {
            EXPECT_EQ(c2[r], c2S[r]) << c.n;
            for (int k = 0; k < 2; k++) EXPECT_EQ(f2[r][k], f2S[r][k]) << c.n;
        }
    }
}

TEST(CalcAxis2D, EqualSpreadKeepsTheSolverOrderMadeCounterClockwise) {
    // A square's corners: equal spread; the solver's vectors (√½, -√½) and (√½, √½) already
    // turn counter-clockwise.
    const double p[8] = {1, 1, -1, 1, -1, -1, 1, -1};
    double c[2];
    double f[2][2];
    pntsCalcAxis2D2(4, p, c, f);
    const double h = std::sqrt(0.5);
    // The expected rows have determinant h·h + h·h = 1, so the solver's order is kept with no swap
    // or flip.
    EXPECT_NEAR(f[0][0], h, 1e-15);
    EXPECT_NEAR(f[0][1], -h, 1e-15);
    EXPECT_NEAR(f[1][0], h, 1e-15);
    EXPECT_NEAR(f[1][1], h, 1e-15);
}

TEST(GenTrans, NormalsOfACylinderGiveItsAxis) {
    const KnownFrame f;  // cylinder axis f.e[2]
    std::vector<double> normals;
    for (int i = 0; i < 25; i++) {
        // The normals have no e2 component, so e2 is the direction of least spread. The arc is
        // symmetric about t = 0, so the mean normal lies along +e0.
        const double t = -1.2 + 0.1 * i;  // an arc of 2.4 radians around e[0]
        for (int c = 0; c < 3; c++) {
            normals.push_back(std::cos(t) * f.e[0][c] + std::sin(t) * f.e[1][c]);
        }
    }
    double frame[3][3];
    EXPECT_EQ(pntsGenTrans(25, normals.data(), frame), 0);
    EXPECT_NEAR(std::fabs(dot3(frame[2], f.e[2])), 1.0, 1e-9);
    // Axis 0 turned towards the mean normal, which is along e[0].
    EXPECT_NEAR(dot3(frame[0], f.e[0]), 1.0, 1e-9);
    expectRightHanded(frame);
}

TEST(GenTrans, TurnsAxisZeroTowardsTheMeanNormalUnlessNormalsCancel) {
    // The mean normal is (-1, 0, 0), so axis 0 must point along -x.
    const double towards[6] = {-1, 0, 0, -1, 0, 0};
    double frame[3][3];
    pntsGenTrans(2, towards, frame);
    EXPECT_NEAR(frame[0][0], -1.0, 1e-15);
    expectRightHanded(frame);
    // These normals sum to zero, leaving no mean to turn towards, and axis 0 stays at +x.
    const double cancel[6] = {1, 0, 0, -1, 0, 0};
    pntsGenTrans(2, cancel, frame);
    EXPECT_NEAR(frame[0][0], 1.0, 1e-15);
    expectRightHanded(frame);
}
