// Fit data of a region, base rate, fit errors and the size check of a base surface.
#include "trim/basecheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bspline/queries.h"
#include "bspline/records.h"
#include "mesh/build.h"
#include "numerics/polyset.h"
#include "tests/trim/base_fixtures.h"
#include "tests/trim/trace_support.h"
#include "trim/curverefit.h"

namespace {

using basetest::arrayValues;
using basetest::planeBsf;
using basetest::squareCurves;
using basetest::trimOf;

// A 10 x 10 vertex grid of 162 triangles in z = 0 (vertex i + 10 j at (i, j, 0)).
MeshData gridMesh() {
    std::vector<double> v;
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 10; i++) {
            v.push_back(i);
            v.push_back(j);
            v.push_back(0.0);
        }
    std::vector<int> tri;
    for (int j = 0; j < 9; j++)
        for (int i = 0; i < 9; i++) {
            const int a = i + 10 * j, b = a + 1, c = a + 11, d = a + 10;
            tri.insert(tri.end(), {a, b, c, a, c, d});
        }
    MeshData mesh;
    EXPECT_EQ(mesh3GenTopology(100, v.data(), static_cast<int>(tri.size() / 3), tri.data(), &mesh),
              0);
    return mesh;
}

TEST(TrimCurveSampling, CountsSamplesPerCurveAndJointsTwice) {
    const Bsf base = planeBsf(1, 1, 1);
    std::vector<Bcv> one(1);
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    cagdCreLineBcv2(p0, p1, 3, &one[0]);
    TrimSurface single;
    cagdCopyBsf(base, &single.bsf);
    single.nouter = 1;
    single.outer.n3d = 1;
    single.outer.tbcv.resize(1);
    single.outer.tbcv[0].bcv = one[0];
    const TrimSurface square = trimOf(base, squareCurves(0.2, 0.8, 0.0, 3));
    const struct {
        const TrimSurface* t;
        int expected;
    } cases[] = {{&single, 25}, {&square, 100}};
    for (const auto& c : cases) {
        std::vector<double> pnt(3 * 1000);
        int count = -1;
        EXPECT_EQ(srfit3ReformInitCurveData(*c.t, 1000, &count, pnt.data()), 0);
        EXPECT_EQ(count, c.expected);
    }
    // Joint between curve 1 and curve 2 of the square: sample 24 and sample 25 coincide at
    // (0.8, 0.2).
    std::vector<double> pnt(3 * 1000);
    int count = 0;
    srfit3ReformInitCurveData(square, 1000, &count, pnt.data());
    for (int k = 0; k < 3; k++) EXPECT_NEAR(pnt[3 * 24 + k], pnt[3 * 25 + k], 1e-12);
    EXPECT_NEAR(pnt[3 * 25], 0.8, 1e-12);
    EXPECT_NEAR(pnt[3 * 25 + 1], 0.2, 1e-12);
}

TEST(ReformInitFormData, MarkedVerticesAndCappedLoopSamples) {
    MeshData mesh = gridMesh();
    const int nloop = mesh.loop.num;
    std::vector<int> group(static_cast<size_t>(nloop), 1);
    group[0] = 0;  // the exterior
    PolygonSet set;
    ASSERT_EQ(srfitGenPolygonSet(nloop, 1, group.data(), &set), 0);
    std::vector<TrimSurface> tbsf(2);
    // 4 curves of 10 segments: 324 samples, capped at the 100 mesh vertices.
    tbsf[1] = trimOf(planeBsf(1, 1, 1, 9.0), squareCurves(1.0, 8.0, 0.0, 10));

    for (const bool marked : {true, false}) {
        std::vector<unsigned char> marks(100, 0);
        if (marked)
            for (int v = 0; v < 100; v += 2) marks[static_cast<size_t>(v)] = 1;
        std::vector<double> bpnt(300), lpnt(300);
        int nump = -1, nbp = -1;
        ASSERT_EQ(srfit3ReformInitFormData(mesh, set, tbsf, marks.data(), 1, &nump, bpnt.data(),
                                           &nbp, lpnt.data()),
                  0);
        EXPECT_EQ(nbp, 100);
        EXPECT_EQ(nump, marked ? 50 : 0);
        if (marked)
            for (int k = 0; k < nump; k++) {  // ascending vertex order: vertex 2k
                EXPECT_DOUBLE_EQ(bpnt[static_cast<size_t>(3 * k)], (2 * k) % 10);
                EXPECT_DOUBLE_EQ(bpnt[static_cast<size_t>(3 * k + 1)], (2 * k) / 10);
            }
    }
    std::vector<double> bpnt(300), lpnt(300);
    int nump = 0, nbp = 0;
    std::vector<unsigned char> marks(100, 1);
    EXPECT_EQ(srfit3ReformInitFormData(mesh, set, tbsf, marks.data(), 5, &nump, bpnt.data(), &nbp,
                                       lpnt.data()),
              1);
    mesh3FreMeshData(&mesh);
}

TEST(BaseRate, RatioOfControlNetReachToPointSpread) {
    const Bsf net = planeBsf(1, 1, 1, 4.0);  // corners (0,0) .. (4,4)
    // Points at distance 1 around (2, 2): the farthest control point lies sqrt(8) away.
    const std::vector<double> ring = {1, 2, 0, 3, 2, 0, 2, 1, 0, 2, 3, 0};
    const std::vector<double> same = {2, 2, 0, 2, 2, 0, 2, 2, 0};
    const struct {
        const std::vector<double>* pts;
        double expected;
    } cases[] = {{&ring, std::sqrt(8.0)}, {&same, 0.0}};
    for (const auto& c : cases) {
        double rate = -1.0;
        EXPECT_EQ(
            superCheckBaseSurface(net, static_cast<int>(c.pts->size() / 3), c.pts->data(), &rate),
            0);
        EXPECT_NEAR(rate, c.expected, 1e-12);
    }
    double rate = -1.0;
    EXPECT_EQ(superCheckBaseSurface(net, 0, nullptr, &rate), 0);
    EXPECT_EQ(rate, 0.0);
}

// n points over the unit plane, the even ones 1 above it and the odd ones 3 below.
std::vector<double> alternating(int n) {
    std::vector<double> p;
    for (int i = 0; i < n; i++) {
        p.push_back(0.1 + 0.8 * (i % 23) / 22.0);
        p.push_back(0.1 + 0.8 * (i % 19) / 18.0);
        p.push_back(i % 2 == 0 ? 1.0 : -3.0);
    }
    return p;
}

TEST(FitErrors, ProjectsEveryStepthPointOfEachSet) {
    const Bsf plane = planeBsf(3, 2, 2);
    // 255 points: all (128 at 1, 127 at 3); 600 points: step 2, only the even ones (300 at 1).
    const std::vector<double> p255 = alternating(255), p600 = alternating(600);
    double e1[2], e2[2];
    EXPECT_EQ(superCheckTrimSurface(plane, 255, p255.data(), 600, p600.data(), e1, e2), 0);
    EXPECT_NEAR(e1[0], (128.0 + 3.0 * 127.0) / 255.0, 1e-9);
    EXPECT_NEAR(e1[1], 3.0, 1e-9);
    EXPECT_NEAR(e2[0], 1.0, 1e-9);
    EXPECT_NEAR(e2[1], 1.0, 1e-9);
    // 511 points: still every point (step 1).
    const std::vector<double> p511 = alternating(511);
    EXPECT_EQ(superCheckTrimSurface(plane, 511, p511.data(), 0, nullptr, e1, e2), 0);
    EXPECT_NEAR(e1[0], (256.0 + 3.0 * 255.0) / 511.0, 1e-9);
    EXPECT_EQ(e2[0], 0.0);
    EXPECT_EQ(e2[1], 0.0);
}

class SizeCheck : public trimtest::TraceTest {};

// Loop samples along the square [lo, hi]^2 in z = 0.
std::vector<double> squareSamples(double lo, double hi) {
    std::vector<double> p;
    for (int i = 0; i <= 10; i++) {
        const double t = lo + (hi - lo) * i / 10.0;
        p.insert(p.end(), {t, lo, 0.0, hi, t, 0.0, t, hi, 0.0, lo, t, 0.0});
    }
    return p;
}

TEST_F(SizeCheck, ZonesBoxesAndNewDomain) {
    const Bsf plane = planeBsf(3, 2, 2);
    const struct {
        double lo, hi;
        std::vector<double> ubox, uzone;
        int changed;
        double u0, u1;
    } cases[] = {
        {0.2, 0.8, {0.05, 0.95}, {0.14, 0.86}, 1, 0.0, 1.0},         // too large
        {-0.1, 1.05, {0.05, 0.95}, {-0.215, 1.165}, 1, -0.2, 1.15},  // too small
        {0.06, 0.94, {0.05, 0.95}, {-0.028, 1.028}, 0, 0.0, 1.0},    // fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lo);
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        traceOn(26225);
        const std::vector<double> p = squareSamples(c.lo, c.hi);
        int changed = -1;
        Bsf result;
        EXPECT_EQ(srfit3ReformSizeBaseSurface(plane, static_cast<int>(p.size() / 3), p.data(), 0.1,
                                              &changed, &result),
                  0);
        EXPECT_EQ(changed, c.changed);
        const std::string text = log();
        const std::vector<double> ubox = arrayValues(text, "ubox=", 2);
        const std::vector<double> uzone = arrayValues(text, "uzone=", 2);
        ASSERT_EQ(ubox.size(), 2u);
        ASSERT_EQ(uzone.size(), 2u);
        for (int k = 0; k < 2; k++) {
            EXPECT_NEAR(ubox[k], c.ubox[k], 1e-6);
            EXPECT_NEAR(uzone[k], c.uzone[k], 1e-6);
        }
        EXPECT_EQ(text.find("<overrate=>") != std::string::npos, c.changed == 1);
        if (c.changed == 1) {
            EXPECT_NEAR(result.brku[0], c.u0, 1e-6);
            EXPECT_NEAR(result.brku[static_cast<size_t>(result.nsgmu)], c.u1, 1e-6);
            EXPECT_NEAR(result.brkv[0], c.u0, 1e-6);
            EXPECT_NEAR(result.brkv[static_cast<size_t>(result.nsgmv)], c.u1, 1e-6);
        }
        cagdFreBsf(&result);
    }
}

// The plane of planeBsf bent into a wave (z = 0.3 sin(3x) cos(2y) at the control points), so that
// feet need Newton steps and some of them fall outside the domain.
Bsf wavyBsf() {
    Bsf s = planeBsf(3, 4, 3);
    for (size_t i = 0; i + 2 < s.cp.size(); i += 3)
        s.cp[i + 2] = 0.3 * std::sin(3.0 * s.cp[i]) * std::cos(2.0 * s.cp[i + 1]);
    return s;
}

// n points scattered over and beyond the unit square, at heights -0.5 .. 0.5.
std::vector<double> scatter(int n, unsigned seed) {
    std::vector<double> p;
    unsigned x = seed;
    auto next = [&x]() {
        x = x * 1664525u + 1013904223u;
        return static_cast<double>(x >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < n; i++) {
        const double u = 1.4 * next() - 0.2, v = 1.4 * next() - 0.2, z = next() - 0.5;
        p.insert(p.end(), {u, v, z});
    }
    return p;
}

// Kept feet are only a memory: every measure that takes them gives the numbers of a measure that
// projects afresh, whether the feet are new, half filled by another measure, or full.
TEST(FitErrors, KeptFeetGiveTheFreshNumbers) {
    const Bsf wave = wavyBsf();
    for (const int n : {7, 300, 700}) {
        SCOPED_TRACE(n);
        const std::vector<double> p1 = scatter(n, 11u * static_cast<unsigned>(n));
        const std::vector<double> p2 = scatter(n + 50, 7u * static_cast<unsigned>(n));
        const int n2 = n + 50;
        double e1[2], e2[2];
        ASSERT_EQ(superCheckTrimSurface(wave, n, p1.data(), n2, p2.data(), e1, e2), 0);
        EXPECT_GT(e1[1], 0.0);
        EXPECT_GE(e1[1], e1[0]);

        bool freshFound = false;
        const double freshMean = srfit3MeanPointDistance(wave, n, p1.data(), nullptr, &freshFound);
        EXPECT_TRUE(freshFound);
        EXPECT_GT(freshMean, 0.0);

        PointFeet f1, f2;
        srfit3ClearPointFeet(n, &f1);
        srfit3ClearPointFeet(n2, &f2);
        for (int pass = 0; pass < 2; pass++) {
            double k1[2], k2[2];
            ASSERT_EQ(
                superCheckTrimSurfaceFeet(wave, n, p1.data(), &f1, n2, p2.data(), &f2, k1, k2), 0);
            for (int k = 0; k < 2; k++) {
                EXPECT_EQ(k1[k], e1[k]);
                EXPECT_EQ(k2[k], e2[k]);
            }
            bool found = false;
            EXPECT_EQ(srfit3MeanPointDistance(wave, n, p1.data(), &f1, &found), freshMean);
            EXPECT_TRUE(found);
        }
    }
}

// A point whose projection failed is kept as failed, never as found: a measure that takes the
// feet leaves it out as the measure that projects afresh does. A surface without its control net
// fails every projection: no point is found and no error is measured, however often the kept
// feet are asked. On a sound surface, a point whose foot is kept as failed is left out of the
// mean and the errors, which are then those of the other points.
TEST(FitErrors, KeptFailedFootIsNotCountedAsFound) {
    const std::vector<double> p = scatter(40, 5u);
    const int n = 40;
    Bsf broken = wavyBsf();
    broken.cp.resize(broken.cp.size() / 2);
    double uv[2], foot[3];
    ASSERT_NE(projectOnSurface(broken, p.data(), uv, foot), 0);
    PointFeet feet;
    srfit3ClearPointFeet(n, &feet);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        bool found = true;
        EXPECT_EQ(srfit3MeanPointDistance(broken, n, p.data(), &feet, &found), 0.0);
        EXPECT_FALSE(found);
        EXPECT_EQ(feet.state, std::vector<unsigned char>(n, 2));
        double e1[2] = {-1, -1}, e2[2] = {-1, -1};
        ASSERT_EQ(
            superCheckTrimSurfaceFeet(broken, n, p.data(), &feet, 0, nullptr, nullptr, e1, e2), 0);
        EXPECT_EQ(e1[0], 0.0);
        EXPECT_EQ(e1[1], 0.0);
    }

    // Point 0 lies farthest from the sound surface; its foot is kept as failed.
    const Bsf wave = wavyBsf();
    std::vector<double> far = p;
    far[2] = 5.0;
    bool found = false;
    const double others = srfit3MeanPointDistance(wave, n - 1, far.data() + 3, nullptr, &found);
    ASSERT_TRUE(found);
    double e1[2], e2[2];
    ASSERT_EQ(superCheckTrimSurface(wave, n - 1, far.data() + 3, 0, nullptr, e1, e2), 0);
    srfit3ClearPointFeet(n, &feet);
    feet.state[0] = 2;
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(srfit3MeanPointDistance(wave, n, far.data(), &feet, &found), others);
        EXPECT_TRUE(found);
        EXPECT_EQ(feet.state[0], 2);
        // Every 1st point of 40 is measured: the errors are those of points 1..39.
        double k1[2], k2[2];
        ASSERT_EQ(
            superCheckTrimSurfaceFeet(wave, n, far.data(), &feet, 0, nullptr, nullptr, k1, k2), 0);
        EXPECT_EQ(k1[0], e1[0]);
        EXPECT_EQ(k1[1], e1[1]);
    }
}

TEST_F(SizeCheck, KeptFeetGiveTheFreshExtension) {
    const Bsf wave = wavyBsf();
    const double bounds[][2] = {{0.2, 0.8}, {-0.1, 1.05}, {0.06, 0.94}, {-0.3, 0.5}};
    for (const auto& b : bounds) {
        SCOPED_TRACE(b[0]);
        std::vector<double> p = squareSamples(b[0], b[1]);
        for (size_t i = 2; i < p.size(); i += 3) p[i] = 0.1 * std::sin(7.0 * p[i - 2]);
        const int n = static_cast<int>(p.size() / 3);
        auto run = [&](bool kept, int* changed, Bsf* result) {
            PointFeet feet;
            srfit3ClearPointFeet(n, &feet);
            if (kept) {  // half of the feet found by a measure before
                double e1[2], e2[2];
                superCheckTrimSurfaceFeet(wave, 0, nullptr, nullptr, n, p.data(), &feet, e1, e2);
            }
            traceReset();
            traceOpen("", dir().file("run.log").c_str());
            traceOn(26225);
            traceOn(27111);
            const int status =
                kept ? srfit3ReformSizeBaseSurfaceFeet(wave, n, p.data(), &feet, 0.1, changed,
                                                       result)
                     : srfit3ReformSizeBaseSurface(wave, n, p.data(), 0.1, changed, result);
            // The log without its clock values, which differ from run to run.
            const std::string text = log();
            std::string lines;
            for (size_t at = 0; at < text.size();) {
                const size_t end = std::min(text.find('\n', at), text.size());
                std::string line = text.substr(at, end - at);
                if (line.find("  Start\t") != std::string::npos ||
                    line.find("  End\t") != std::string::npos)
                    line = line.substr(0, line.find('\t'));
                if (line.find("LogPrint") == std::string::npos) lines += line + "\n";
                at = end + 1;
            }
            EXPECT_EQ(status, 0);
            return lines;
        };
        int c1 = -1, c2 = -1;
        Bsf r1, r2;
        const std::string fresh = run(false, &c1, &r1);
        const std::string kept = run(true, &c2, &r2);
        EXPECT_EQ(kept, fresh);
        EXPECT_NE(fresh.find("<uminmax=>"), std::string::npos);
        EXPECT_NE(fresh.find("*cagd2ExpandBoundBsf*  2  End"), std::string::npos);
        EXPECT_EQ(c2, c1);
        EXPECT_EQ(r2.brku, r1.brku);
        EXPECT_EQ(r2.brkv, r1.brkv);
        EXPECT_EQ(r2.cp, r1.cp);
        cagdFreBsf(&r1);
        cagdFreBsf(&r2);
    }
}

TEST_F(SizeCheck, NoSampleGivesTheOldDomainAgain) {
    const Bsf plane = planeBsf(3, 2, 2);
    int changed = -1;
    Bsf result;
    EXPECT_EQ(srfit3ReformSizeBaseSurface(plane, 0, nullptr, 0.1, &changed, &result), 0);
    EXPECT_EQ(changed, 1);
    const std::vector<double> over = arrayValues(log(), "overrate=", 4);
    ASSERT_EQ(over.size(), 4u);
    EXPECT_GT(std::fabs(over[0]), 1e99);
    EXPECT_NEAR(result.brku[0], 0.0, 1e-12);
    EXPECT_NEAR(result.brku[static_cast<size_t>(result.nsgmu)], 1.0, 1e-12);
    cagdFreBsf(&result);
}

}  // namespace
