// Candidate base surfaces: segment counts of the single fits, the stages of the graded
// sequences, and every builder against points sampled from known shapes.
#include "trim/basebuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bspline/records.h"
#include "tests/trim/base_fixtures.h"
#include "tests/trim/trace_support.h"
#include "trim/basecheck.h"

namespace {

using basetest::Noise;
using basetest::planeBsf;

// Shared frame passed unchanged to every builder call in this file: the origin at the centre of
// the unit square, the identity axes, and a widening of 0.1.
const double kOrigin[3] = {0.5, 0.5, 0.0};
const double kAxis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const double kWiden = 0.1;

// A shape over the unit square: the point at (x, y).
using Shape = std::function<void(double x, double y, double p[3])>;

// n x n grid points of the shape, each coordinate moved by noise up to amp.
std::vector<double> sample(const Shape& f, int n, double amp, unsigned seed) {
    // A fresh generator per call, so the same seed always gives the same offsets; with amp 0 every
    // offset is 0, whatever the seed.
    Noise noise(seed);
    std::vector<double> pts;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            double p[3];
            // i / (n - 1.0) runs from 0 to 1 inclusive, so n must be at least 2; for n = 10 the
            // grid step is 1/9.
            f(i / (n - 1.0), j / (n - 1.0), p);
            // One noise draw per coordinate, in x, y, z order, so x and y move off the grid as
            // well as z.
            for (double c : p) pts.push_back(c + noise.next(amp));
        }
    return pts;
}

// Points along the border of the unit square on the shape: the loop samples.
std::vector<double> border(const Shape& f, int n, double amp, unsigned seed) {
    Noise noise(seed);
    std::vector<double> pts;
    for (int i = 0; i < n; i++) {
        const double t = i / (n - 1.0);
        // Each t gives one point on each side of the square, so n steps give 4n points and each
        // corner appears twice. For example, t = 0 gives (0,0) and t = 1 gives (1,0), which both
        // lie on the bottom side, and n = 25 gives 100 loop points.
        const double uv[4][2] = {{t, 0}, {1, t}, {1 - t, 1}, {0, 1 - t}};
        for (const auto& q : uv) {
            double p[3];
            f(q[0], q[1], p);
            for (double c : p) pts.push_back(c + noise.next(amp));
        }
    }
    return pts;
}

// Writes an n x n noise-free grid on z = 0, row by row with x varying fastest; the seed has no
// effect because amp is 0.
void flatPoints(int n, std::vector<double>* pts) {
    const Shape plane = [](double x, double y, double p[3]) {
        p[0] = x;
        p[1] = y;
        p[2] = 0.0;
    };
    *pts = sample(plane, n, 0.0, 1);
}

TEST(BoundSurface, LowersSegmentCountsByPointCount) {
    const struct {
        int nsu, nsv, count, expu, expv;
    } cases[] = {{10, 10, 400, 4, 4}, {3, 5, 10, 2, 4}};
    for (const auto& c : cases) {
        const Bsf start = planeBsf(3, c.nsu, c.nsv);
        std::vector<double> pts;
        // Builds a grid of ceil(sqrt(count))^2 points, then truncation keeps the first count of
        // them. With 400, a 20 x 20 grid is kept whole; with 10, a 4 x 4 grid of 16 points keeps
        // its first two rows and two points of the third.
        flatPoints(static_cast<int>(std::ceil(std::sqrt(c.count))), &pts);
        pts.resize(3 * static_cast<size_t>(c.count));
        int flag = -1;
        Bsf out;
        // No loop samples are passed, so only the base points can drive the segment counts: 10 x
        // 10 is lowered to 4 x 4 and 3 x 5 to 2 x 4.
        ASSERT_EQ(srfit3CreBoundSurface(start, c.count, pts.data(), 0, nullptr, kOrigin, kAxis,
                                        kWiden, &flag, &out),
                  0);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(out.nsgmu, c.expu);
        EXPECT_EQ(out.nsgmv, c.expv);
        cagdFreBsf(&out);
    }
}

TEST(BaseSurface2, RaisesSegmentCountsByPointCount) {
    // Case side 0 takes a 15 x 15 grid cut to 200 points and raises 2 x 2 to 4 x 4; case side 100
    // takes 10000 points and raises 1 x 1 to 9 x 9.
    const struct { int ns, side, exp; } cases[] = {{2, 0, 4}, {1, 100, 9}};  // side 0: 200 points
    for (const auto& c : cases) {
        const Bsf start = planeBsf(3, c.ns, c.ns);
        std::vector<double> pts;
        if (c.side == 0) {
            flatPoints(15, &pts);
            pts.resize(3 * 200);
        } else {
            flatPoints(c.side, &pts);
        }
        int flag = -1;
        Bsf out;
        ASSERT_EQ(srfit3CreBaseSurface2(start, static_cast<int>(pts.size() / 3), pts.data(),
                                        kOrigin, kAxis, kWiden, &flag, &out),
                  0);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(out.nsgmu, c.exp);
        EXPECT_EQ(out.nsgmv, c.exp);
        cagdFreBsf(&out);
    }
}

class GradedBuilder : public trimtest::TraceTest {};

TEST_F(GradedBuilder, HardBoundStagesFollowRateAndPointCount) {
    std::vector<double> pts;
    flatPoints(10, &pts);  // 100 base points
    const struct {
        double rate0, normalrate;
        bool stage1;
    } cases[] = {{1e10, 0.0, true}, {0.5, 2.0, false}};
    for (const auto& c : cases) {
        // The reset comes before each case's open, so the log read at the end of a case holds only
        // that case's lines.
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        traceOn(26225);
        int flag = -1;
        Bsf out;
        ASSERT_EQ(srfit3CreHardBoundSurface(100, pts.data(), 0, nullptr, kOrigin, kAxis, c.rate0,
                                            0.01, c.normalrate, kWiden, &flag, &out),
                  0);
        EXPECT_EQ(flag, 1);  // the plane fits the flat points
        const std::string text = log();
        // The first stage line is expected only with rate0 1e10 and normalrate 0; no case may
        // reach the second stage.
        EXPECT_EQ(text.find("<baserate1=>") != std::string::npos, c.stage1);
        EXPECT_EQ(text.find("<baserate2=>"), std::string::npos);
        cagdFreBsf(&out);
    }
}

TEST_F(GradedBuilder, NoBasePointsGiveNoSurface) {
    std::vector<double> pts;
    flatPoints(10, &pts);
    const Bsf start = planeBsf(3, 2, 2);
    int flag = -1;
    Bsf out;
    // Zero base points with 100 loop points: each builder must still return 0 and report flag 0.
    EXPECT_EQ(srfit3CreHardBoundSurface(0, nullptr, 100, pts.data(), kOrigin, kAxis, 1e10, 0.01,
                                        0.0, kWiden, &flag, &out),
              0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(out.mu, 0);
    flag = -1;
    EXPECT_EQ(srfit3CreOptmzBoundSurface(start, 0, nullptr, 100, pts.data(), kOrigin, kAxis, 1e10,
                                         0.01, 0.0, kWiden, &flag, &out),
              0);
    EXPECT_EQ(flag, 0);
    flag = -1;
    EXPECT_EQ(srfit3CreOptmzBoundSurface2(start, 0, nullptr, 100, pts.data(), kOrigin, kAxis, 0.01,
                                          0.1, 1e10, 0.0, kWiden, &flag, &out),
              0);
    EXPECT_EQ(flag, 0);
    // None of the three calls may log a first-stage line.
    EXPECT_EQ(log().find("<baserate1=>"), std::string::npos);
}

// Every builder on noisy samples of a plane, a cylinder patch and a bicubic patch: the candidate
// lies within 0.03 of the noise-free shape at the sample points.
TEST(BuilderTruth, CandidatesFollowKnownShapes) {
    const Shape plane = [](double x, double y, double p[3]) {
        p[0] = x;
        p[1] = y;
        p[2] = 0.2 * x - 0.1 * y;
    };
    const Shape cylinder = [](double x, double y, double p[3]) {  // radius 2, 60 degrees
        const double a = (x - 0.5) * std::acos(-1.0) / 3.0;
        p[0] = 0.5 + 2.0 * std::sin(a);
        p[1] = y;
        p[2] = 2.0 * std::cos(a) - 2.0;
    };
    const Shape bicubic = [](double x, double y, double p[3]) {
        p[0] = x;
        p[1] = y;
        p[2] = 0.3 * x * x * x - 0.2 * y * y + 0.1 * x * y;
    };
    const struct {
        const char* name;
        const Shape* shape;
    } shapes[] = {{"plane", &plane}, {"cylinder", &cylinder}, {"bicubic", &bicubic}};
    // The 2 x 2 bicubic plane used as the start surface by the builders that take one.
    const Bsf start = planeBsf(3, 2, 2);
    for (const auto& s : shapes) {
        // base and truth share seed 7 but truth has amp 0, so truth is the exact shape at the same
        // grid parameters; the loop uses its own seed.
        const std::vector<double> base = sample(*s.shape, 20, 0.01, 7);
        const std::vector<double> loop = border(*s.shape, 25, 0.01, 11);
        const std::vector<double> truth = sample(*s.shape, 20, 0.0, 7);
        // 20 x 20 gives 400 base points; 25 border steps give 100 loop points.
        const int n1 = static_cast<int>(base.size() / 3), n2 = static_cast<int>(loop.size() / 3);
        // Each builder is wrapped to the same signature so one loop can check them all; the
        // lambdas capture this iteration's vectors by reference.
        const std::function<int(int*, Bsf*)> builders[] = {
            [&](int* f, Bsf* o) {
                return srfit3CreInitBoundSurface(n1, base.data(), n2, loop.data(), kOrigin, kAxis,
                                                 kWiden, f, o);
            },
            [&](int* f, Bsf* o) {
                return srfit3CreBoundSurface(start, n1, base.data(), n2, loop.data(), kOrigin,
                                             kAxis, kWiden, f, o);
            },
            [&](int* f, Bsf* o) {
                return srfit3CreBaseSurface2(start, n1, base.data(), kOrigin, kAxis, kWiden, f, o);
            },
            [&](int* f, Bsf* o) {
                return srfit3CreHardBoundSurface(n1, base.data(), n2, loop.data(), kOrigin, kAxis,
                                                 1e10, 0.02, 0.0, kWiden, f, o);
            },
            [&](int* f, Bsf* o) {
                return srfit3CreOptmzBoundSurface(start, n1, base.data(), n2, loop.data(), kOrigin,
                                                  kAxis, 1e10, 0.02, 0.0, kWiden, f, o);
            },
            [&](int* f, Bsf* o) {
                return srfit3CreOptmzBoundSurface2(start, n1, base.data(), n2, loop.data(), kOrigin,
                                                   kAxis, 0.02, 0.1, 1e10, 0.0, kWiden, f, o);
            },
        };
        int k = 0;
        for (const auto& build : builders) {
            // Labels any failure with the shape and the builder index 0 to 5.
            SCOPED_TRACE(std::string(s.name) + " builder " + std::to_string(k++));
            int flag = -1;
            Bsf out;
            ASSERT_EQ(build(&flag, &out), 0);
            ASSERT_EQ(flag, 1);
            double err[2], unused[2];
            // err[1] is the largest distance from the candidate to the 400 noise-free points; the
            // second point set is empty.
            superCheckTrimSurface(out, n1, truth.data(), 0, nullptr, err, unused);
            EXPECT_LT(err[1], 0.03);
            // The fit follows noisy samples, so a maximum of exactly zero is not accepted either.
            EXPECT_GT(err[1], 0.0);
            cagdFreBsf(&out);
        }
    }
}

}  // namespace
