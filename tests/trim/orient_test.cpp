// The orientation of trimmed surfaces: the outer loop counter-clockwise in (u, v), the base
// surface transposed when it runs clockwise.
#include "trim/orient.h"

#include <gtest/gtest.h>

#include <vector>

#include "bspline/eval.h"
#include "numerics/geometry.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/topo_fixtures.h"

namespace {

// S(u, v) = (v, u / 2, 0): degree 1 with two spans over [0, 2] in u, a cubic over [0, 1] in v.
// Its (u, v) plane is the mirror of the xy plane, so a loop counter-clockwise in xy runs
// clockwise in (u, v).
Bsf mirroredPlane() {
    std::vector<double> cp;
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 3; i++) {
            cp.push_back(j / 3.0);
            cp.push_back(i / 2.0);
            cp.push_back(0.0);
        }
    }
    const double ku[5] = {0, 0, 1, 2, 2}, kv[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    Bsf s;
    EXPECT_EQ(cagdSetBsf(1, 3, 5, ku, 8, kv, 3, 4, cp.data(), 0, 0, nullptr, &s), 0);
    return s;
}

// S(u, v) = (u, v, 0) over [0, 1]^2.
Bsf unitPlane() {
    const double o[3] = {0, 0, 0}, du[3] = {1, 0, 0}, dv[3] = {0, 1, 0};
    return topoPlane(o, du, dv);
}

// A closed loop of the given curves.
Blop loopOf(std::vector<Bcv> curves) {
    Blop b;
    EXPECT_EQ(cagdGenCloseBlop(static_cast<int>(curves.size()), curves.data(), &b), 0);
    return b;
}

// The unit square's boundary as four lines, counter-clockwise (or clockwise) in xy.
Blop squareLoop(bool ccw) {
    const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<Bcv> curves;
    for (int k = 0; k < 4; k++) {
        const int a = ccw ? k : 3 - k;
        const int b = ccw ? (k + 1) % 4 : (6 - k) % 4;
        curves.push_back(cadLineCurve(p[a], p[b]));
    }
    return loopOf(curves);
}

// The unit square's boundary as one curve of degree 1 (five control points, four spans).
Blop oneCurveSquare(bool ccw) {
    std::vector<double> cp = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
    if (!ccw) cp = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0};
    const double knot[7] = {0, 0, 1, 2, 3, 4, 4};
    Bcv c;
    EXPECT_EQ(cagdSetBcv(1, 7, knot, 5, cp.data(), &c), 0);
    return loopOf({c});
}

TrimLoops loopsOf(const Blop& outer, const std::vector<Blop>& inner = {}) {
    TrimLoops l;
    l.nouter = 1;
    l.outer = outer;
    l.inner = inner;
    l.ninner = static_cast<int>(inner.size());
    return l;
}

void expectSameSurface(const Bsf& a, const Bsf& b) {
    EXPECT_EQ(a.mu, b.mu);
    EXPECT_EQ(a.mv, b.mv);
    EXPECT_EQ(a.ncpu, b.ncpu);
    EXPECT_EQ(a.ncpv, b.ncpv);
    EXPECT_EQ(a.nsgmu, b.nsgmu);
    EXPECT_EQ(a.nsgmv, b.nsgmv);
    EXPECT_EQ(a.knotu, b.knotu);
    EXPECT_EQ(a.knotv, b.knotv);
    EXPECT_EQ(a.brku, b.brku);
    EXPECT_EQ(a.brkv, b.brkv);
    EXPECT_EQ(a.mltu, b.mltu);
    EXPECT_EQ(a.mltv, b.mltv);
    EXPECT_EQ(a.cp, b.cp);
    EXPECT_EQ(a.wgt, b.wgt);
}

void expectSameLoop(const Blop& a, const Blop& b) {
    EXPECT_EQ(a.close, b.close);
    EXPECT_EQ(a.n3d, b.n3d);
    EXPECT_EQ(a.sense, b.sense);
    EXPECT_EQ(a.partner, b.partner);
    ASSERT_EQ(a.tbcv.size(), b.tbcv.size());
    for (size_t k = 0; k < a.tbcv.size(); k++) {
        EXPECT_EQ(a.tbcv[k].para[0], b.tbcv[k].para[0]);
        EXPECT_EQ(a.tbcv[k].para[1], b.tbcv[k].para[1]);
        EXPECT_EQ(a.tbcv[k].bcv.cp, b.tbcv[k].bcv.cp);
        EXPECT_EQ(a.tbcv[k].bcv.knot, b.tbcv[k].bcv.knot);
    }
}

void expectSameTrimSurface(const TrimSurface& a, const TrimSurface& b) {
    expectSameSurface(a.bsf, b.bsf);
    EXPECT_EQ(a.upara[0], b.upara[0]);
    EXPECT_EQ(a.upara[1], b.upara[1]);
    EXPECT_EQ(a.vpara[0], b.vpara[0]);
    EXPECT_EQ(a.vpara[1], b.vpara[1]);
    EXPECT_EQ(a.nouter, b.nouter);
    EXPECT_EQ(a.ninner, b.ninner);
    expectSameLoop(a.outer, b.outer);
    ASSERT_EQ(a.inner.size(), b.inner.size());
    for (size_t k = 0; k < a.inner.size(); k++) expectSameLoop(a.inner[k], b.inner[k]);
}

// Whether the base surface is the one given (not transposed).
bool keptBase(const TrimSurface& t, const Bsf& base) {
    return t.bsf.mu == base.mu && t.bsf.mv == base.mv && t.bsf.ncpu == base.ncpu &&
           t.bsf.cp == base.cp;
}

}  // namespace

TEST(OrientTrimSurf, ClockwiseOuterLoopTransposesTheBase) {
    const Bsf base = mirroredPlane();
    const TrimLoops loops = loopsOf(squareLoop(true), {squareLoop(false)});
    const Bsf baseCopy = base;
    const TrimLoops loopsCopy = loops;
    TrimSurface t;
    ASSERT_EQ(srfitGenOrientTrimSurf(base, loops, &t), 0);
    EXPECT_EQ(t.bsf.mu, 3);
    EXPECT_EQ(t.bsf.mv, 1);
    EXPECT_EQ(t.bsf.ncpu, 4);
    EXPECT_EQ(t.bsf.ncpv, 3);
    EXPECT_EQ(t.bsf.nsgmu, 1);
    EXPECT_EQ(t.bsf.nsgmv, 2);
    EXPECT_EQ(t.bsf.knotu, base.knotv);
    EXPECT_EQ(t.bsf.knotv, base.knotu);
    EXPECT_EQ(t.upara[0], 0.0);
    EXPECT_EQ(t.upara[1], 1.0);
    EXPECT_EQ(t.vpara[0], 0.0);
    EXPECT_EQ(t.vpara[1], 2.0);
    // The new base is S'(u, v) = (u, v / 2, 0), so the loop now runs counter-clockwise.
    for (double x : {0.0, 0.3, 1.0}) {
        for (double y : {0.0, 0.6, 1.0}) {
            const double uv[2] = {x, 2 * y};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(t.bsf, uv, p), 0);
            EXPECT_NEAR(p[0], x, 1e-14);
            EXPECT_NEAR(p[1], y, 1e-14);
        }
    }
    // The loops are deep copies, not turned round.
    expectSameLoop(t.outer, loops.outer);
    ASSERT_EQ(t.ninner, 1);
    expectSameLoop(t.inner[0], loops.inner[0]);

    // Twice gives the same record; the inputs stay as they were.
    TrimSurface again;
    ASSERT_EQ(srfitGenOrientTrimSurf(base, loops, &again), 0);
    expectSameTrimSurface(t, again);
    expectSameSurface(base, baseCopy);
    expectSameLoop(loops.outer, loopsCopy.outer);
    expectSameLoop(loops.inner[0], loopsCopy.inner[0]);
}

TEST(OrientTrimSurf, OrientationByLoopShape) {
    struct Case {
        const char* name;
        Blop outer;
        bool kept;  // base kept (true) or transposed
    } cases[] = {
        {"counter-clockwise square", squareLoop(true), true},
        {"clockwise square", squareLoop(false), false},
        // A loop of one curve needs more than its start and middle point to enclose an area.
        {"counter-clockwise one-curve square", oneCurveSquare(true), true},
        {"clockwise one-curve square", oneCurveSquare(false), false},
        // No area at all: every sample on one parameter line.
        {"there and back along a line",
         loopOf({cadLineCurve(std::vector<double>{0, 0.5, 0}.data(),
                              std::vector<double>{1, 0.5, 0}.data()),
                 cadLineCurve(std::vector<double>{1, 0.5, 0}.data(),
                              std::vector<double>{0, 0.5, 0}.data())}),
         false},
        {"no curves", Blop{}, false},
    };
    const Bsf base = unitPlane();
    for (const Case& c : cases) {
        TrimSurface t;
        ASSERT_EQ(srfitGenOrientTrimSurf(base, loopsOf(c.outer), &t), 0) << c.name;
        EXPECT_EQ(keptBase(t, base), c.kept) << c.name;
    }
}

TEST(OrientTrimSurf, WithoutOuterLoopTheInnerLoopsAreStillCopied) {
    TrimLoops loops;
    loops.nouter = 0;
    loops.ninner = 1;
    loops.inner = {squareLoop(false)};
    TrimSurface t;
    ASSERT_EQ(srfitGenOrientTrimSurf(unitPlane(), loops, &t), 0);
    EXPECT_EQ(t.nouter, 0);
    EXPECT_EQ(t.outer.n3d, 0);
    ASSERT_EQ(t.ninner, 1);
    expectSameLoop(t.inner[0], loops.inner[0]);
}

TEST(OrientTrimSurf, BadInputGetsAStatus) {
    Bsf shortNet = unitPlane();
    shortNet.cp.resize(6);
    TrimSurface t;
    EXPECT_EQ(srfitGenOrientTrimSurf(shortNet, loopsOf(squareLoop(true)), &t), 9);
    TrimLoops missing = loopsOf(squareLoop(true));
    missing.ninner = 2;
    EXPECT_EQ(srfitGenOrientTrimSurf(unitPlane(), missing, &t), 10);
}
