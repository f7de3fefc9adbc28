// A detour on a face of a box: the default reform pass removes it, the stored loop no longer
// crosses and is closed, and the face written to IGES reads back valid with every B-spline
// curve used inside its knot range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/uvloop.h"
#include "export/iges/exporter.h"
#include "runtime/genprm.h"
#include "tests/support/oracle.h"
#include "tests/support/topo_fixtures.h"
#include "tests/trim/trace_support.h"
#include "trim/crossing.h"
#include "trim/curvereform.h"
#include "trim/trimgen.h"

namespace {

const double kTol[2] = {0.001, 0.5};

// The point of face t at the fractions (a, b) of its parameter ranges.
void facePoint(const TrimSurface& t, double a, double b, double p[3]) {
    const double uv[2] = {t.upara[0] + a * (t.upara[1] - t.upara[0]),
                          t.vpara[0] + b * (t.vpara[1] - t.vpara[0])};
    EXPECT_EQ(cagdEvalBsf(t.bsf, uv, p), 0);
}

// The degree-1 curve on face t through the points at the given fractions, parameterised by the
// fraction-plane chord length.
Bcv facePolyline(const TrimSurface& t, const std::vector<double>& ab) {
    const int n = static_cast<int>(ab.size() / 2);
    std::vector<double> knot = {0.0, 0.0};
    std::vector<double> cp;
    double s = 0;
    for (int i = 0; i < n; i++) {
        double p[3];
        facePoint(t, ab[2 * i], ab[2 * i + 1], p);
        cp.insert(cp.end(), p, p + 3);
        if (i > 0) {
            s += std::hypot(ab[2 * i] - ab[2 * i - 2], ab[2 * i + 1] - ab[2 * i - 1]);
            knot.push_back(s);
        }
    }
    knot.push_back(s);
    Bcv c;
    EXPECT_EQ(cagdSetBcv(1, n + 2, knot.data(), n, cp.data(), &c), 0);
    return c;
}

// The parameter lines of every entity of type `type` in an IGES file, each as its list of
// numbers (the type first).
std::vector<std::vector<double>> igesEntities(const std::string& text, int type) {
    std::vector<std::string> bodies;
    std::vector<int> owner;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 73 || line[72] != 'P') continue;
        const int de = std::atoi(line.substr(64, 8).c_str());
        if (owner.empty() || owner.back() != de) {
            owner.push_back(de);
            bodies.emplace_back();
        }
        bodies.back() += line.substr(0, 64);
    }
    std::vector<std::vector<double>> out;
    for (std::string b : bodies) {
        for (char& ch : b) {
            if (ch == ',' || ch == ';') ch = ' ';
            if (ch == 'D') ch = 'E';
        }
        std::istringstream nums(b);
        std::vector<double> v;
        double x;
        while (nums >> x) v.push_back(x);
        if (!v.empty() && static_cast<int>(v[0]) == type) out.push_back(v);
    }
    return out;
}

class CubeDetour : public trimtest::TraceTest {};

}  // namespace

TEST_F(CubeDetour, DefaultPassRemovesTheDetourAndTheFaceReadsBack) {
    CadModelPlan plan;
    cadAddBox(&plan, 0, 0, 0, 10, 10, 10, 1);
    const BrepModel topo = topoModelFromPlan(plan);
    int numsurf = 0;
    const size_t n = static_cast<size_t>(topo.faces.num) + 1;
    std::vector<int> codes(n);
    std::vector<unsigned char> flags(n, 0);
    std::vector<TrimSurface> tbsf(n);
    ASSERT_EQ(superGenTrimSurface4(topo, 0.001, kTol, 0.001, 3, &numsurf, &codes, &flags, &tbsf),
              0);
    ASSERT_EQ(numsurf, 6);

    // Face 1 gets an outer loop whose left side makes a detour: curve 3 runs in from the corner
    // (0, 1), curve 4 is the tip, curve 5 comes back across curve 3 to the corner (0, 0).
    TrimSurface& t = tbsf[1];
    const std::vector<int> oldLines = t.outer.line;
    ASSERT_EQ(oldLines.size(), 4u);
    int spare[2] = {0, 0};
    for (int l = 1, k = 0; l <= 12 && k < 2; l++) {
        if (std::find(oldLines.begin(), oldLines.end(), l) == oldLines.end()) spare[k++] = l;
    }
    std::vector<Bcv> curves = {
        facePolyline(t, {0, 0, 1, 0}),         facePolyline(t, {1, 0, 1, 1}),
        facePolyline(t, {1, 1, 0, 1}),         facePolyline(t, {0, 1, 0.3, 0.4}),
        facePolyline(t, {0.3, 0.4, 0.6, 0.5}), facePolyline(t, {0.6, 0.5, 0.05, 0.75, 0, 0})};
    const std::vector<int> lines = {oldLines[0], oldLines[1], oldLines[2],
                                    oldLines[3], spare[0],    spare[1]};
    const std::vector<int> zeros(6, 0), ones(6, 1);
    cagdFreBlop(&t.outer);
    ASSERT_EQ(cagdGenCloseBlop2(6, ones.data(), lines.data(), zeros.data(), zeros.data(),
                                zeros.data(), curves.data(), &t.outer),
              0);
    ASSERT_EQ(cagdGenUVlop(&t, kTol), 0);
    ASSERT_EQ(t.outer.nuv, 6);

    // The crossing lies where the two segments meet: fractions (7.5/51, 36/51) of the face.
    std::vector<CrossPair> pairs(kCrossTableSize);
    std::vector<double> xpara(2 * kCrossTableSize);
    int numxrs4 = 0;
    ASSERT_EQ(srfit3CheckSelfInterBlop2(6, curves.data(), t.bsf, kTol, &numxrs4, pairs.data(),
                                        xpara.data()),
              0);
    ASSERT_EQ(numxrs4, 1);
    EXPECT_EQ(pairs[0].mcurve, 3);
    EXPECT_EQ(pairs[0].kcurve, 5);
    EXPECT_EQ(pairs[0].numlin, 3);
    double atM[3], truth[3];
    ASSERT_EQ(cagdEvalBcv(curves[3], xpara[0], atM), 0);
    facePoint(t, 7.5 / 51, 36.0 / 51, truth);
    EXPECT_LT(std::hypot(atM[0] - truth[0], atM[1] - truth[1], atM[2] - truth[2]), 0.1);

    // The default cross step (cross level 1): pass 1.
    SimpleSurface frames;
    srfit3AlcSimpleSurface(6, &frames);
    for (int i = 1; i <= 6; i++) {
        RegionProp& f = frames.frames[static_cast<size_t>(i)];
        facePoint(tbsf[static_cast<size_t>(i)], 0, 0, f.origin);
        double pu[3], pv[3];
        facePoint(tbsf[static_cast<size_t>(i)], 1, 0, pu);
        facePoint(tbsf[static_cast<size_t>(i)], 0, 1, pv);
        for (int c = 0; c < 3; c++) {
            f.axisX[c] = (pu[c] - f.origin[c]) / 10;
            f.axisY[c] = (pv[c] - f.origin[c]) / 10;
        }
    }
    std::vector<int> lineflags(13, 0);
    std::vector<int> xblops(7, 0);
    ASSERT_EQ(superReformTrimCurve1(numsurf, flags, &tbsf, frames, kTol, &lineflags, &xblops), 0);
    EXPECT_EQ(xblops, (std::vector<int>{0, 2, 0, 0, 0, 0, 0}));
    std::vector<int> expectFlags(13, 0);
    expectFlags[static_cast<size_t>(spare[0])] = -1;
    EXPECT_EQ(lineflags, expectFlags);
    ASSERT_EQ(t.outer.n3d, 5);
    EXPECT_EQ(t.outer.nuv, 0);

    // The stored loop: no confirmed crossing, every joint within mintol, intervals = ranges.
    std::vector<Bcv> stored;
    for (const LoopCurve& lc : t.outer.tbcv) {
        stored.push_back(lc.bcv);
        EXPECT_EQ(lc.para[0], lc.bcv.brk[0]);
        EXPECT_EQ(lc.para[1], lc.bcv.brk[static_cast<size_t>(lc.bcv.nsgm)]);
        const Bcv& next = t.outer.tbcv[(&lc - t.outer.tbcv.data() + 1) % 5].bcv;
        const double* e = &lc.bcv.cp[3 * static_cast<size_t>(lc.bcv.ncp - 1)];
        EXPECT_LE(std::hypot(e[0] - next.cp[0], e[1] - next.cp[1], e[2] - next.cp[2]), kTol[0]);
    }
    ASSERT_EQ(srfit3CheckSelfInterBlop2(5, stored.data(), t.bsf, kTol, &numxrs4, pairs.data(),
                                        xpara.data()),
              0);
    EXPECT_EQ(numxrs4, 0);

    // The face alone, its parameter-space curves rebuilt as the stage does, written to IGES.
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_EQ(cagdGenUVlop(&t, kTol), 0);
    std::vector<unsigned char> only(n, 0);
    only[1] = 1;
    Genprm prm;
    const std::string path = dir().file("detour.iges");
    prm.outfolder = path + "_output";
    prm.igesfile = path;
    std::vector<SurfaceAttribute> attr(n);
    ASSERT_EQ(MainIgesExporter(2, 0, 1, prm, numsurf, only, attr, tbsf), 0);
    const std::vector<std::vector<double>> b126 = igesEntities(readFile(path), 126);
    ASSERT_FALSE(b126.empty());
    for (const std::vector<double>& e : b126) {
        const int k = static_cast<int>(e[1]), m = static_cast<int>(e[2]);
        const size_t nknot = static_cast<size_t>(k + m + 2);
        const size_t v0 = 7 + nknot + static_cast<size_t>(k + 1) * 4;
        ASSERT_GT(e.size(), v0 + 1);
        EXPECT_GE(e[v0], e[7] - 1e-9);
        EXPECT_LE(e[v0 + 1], e[7 + nknot - 1] + 1e-9);
        EXPECT_LT(e[v0], e[v0 + 1]);
    }
    OcctReport rep;
    ASSERT_TRUE(occtCheckFile(path, "iges", &rep));
    EXPECT_TRUE(rep.loaded) << rep.output;
    EXPECT_EQ(rep.faces, 1) << rep.output;
    EXPECT_TRUE(rep.valid) << rep.output;
}
