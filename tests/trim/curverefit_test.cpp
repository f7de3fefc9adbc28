// Trim curves refitted onto their base surfaces: measuring, repairing, keeping only a better and
// sound repair, and the cap of the sample buffer.
#include "trim/curverefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/linecurve.h"
#include "bspline/records.h"
#include "export/iges/exporter.h"
#include "runtime/genprm.h"
#include "runtime/params.h"
#include "tests/support/oracle.h"
#include "tests/support/tempdir.h"
#include "tests/support/topo_fixtures.h"
#include "tests/trim/base_fixtures.h"
#include "tests/trim/trace_support.h"
#include "trim/trimgen.h"

namespace {

using basetest::planeBsf;
using basetest::squareCurves;
using basetest::trimOf;
using trimtest::countOf;
using trimtest::labelOf;

GenParam genParam(double maxtol, double mintol) {
    GenParam g;
    g.maxtol = maxtol;
    g.mintol = mintol;
    g.minang = 0.0038053;
    return g;
}

// The largest deviation of the surface's sampled trim curves from its base surface.
double deviation(const TrimSurface& t) {
    std::vector<double> pnt(3 * static_cast<size_t>(kTrimCurveSampleCapacity));
    int count = 0;
    srfit3ReformInitCurveData(t, kTrimCurveSampleCapacity, &count, pnt.data());
    double dev[2];
    superCheckTrimCurve(t.bsf, count, pnt.data(), dev);
    return dev[1];
}

// Moves every control point of the outer loop's curves by d.
void liftOuter(TrimSurface* t, const double d[3]) {
    for (LoopCurve& lc : t->outer.tbcv)
        for (size_t i = 0; i < lc.bcv.cp.size(); i++) lc.bcv.cp[i] += d[i % 3];
}

class CurveRefit : public trimtest::TraceTest {
  protected:
    void SetUp() override {
        TraceTest::SetUp();
        traceOn(26990);
    }
};

TEST_F(CurveRefit, CurvesOnTheSurfaceAreOnlyMeasured) {
    std::vector<TrimSurface> tbsf(2);
    tbsf[1] = trimOf(planeBsf(3, 2, 2), squareCurves(0.1, 0.9, 0.05, 2));  // within maxtol
    const std::vector<unsigned char> flags = {0, 1};
    const std::vector<double> before = tbsf[1].outer.tbcv[0].bcv.cp;
    EXPECT_EQ(superRefitTrimCurve(genParam(0.1, 0.01), 1, flags, &tbsf), 0);
    const std::string text = log();
    EXPECT_EQ(countOf(text, labelOf("maxtol=")), 1);
    EXPECT_EQ(text.find("<*isurf=>"), std::string::npos);
    EXPECT_EQ(text.find("nonfit_curve"), std::string::npos);
    EXPECT_EQ(tbsf[1].outer.tbcv[0].bcv.cp, before);

    // A loop whose start points all lie within maxtol changes nothing.
    int change = -1;
    TrimSurface out;
    const double tol[2] = {0.01, 0.0038053};
    EXPECT_EQ(srfit3RefitTrimCurve(tbsf[1], 0.1, tol, &change, &out), 0);
    EXPECT_EQ(change, 0);
    cagdFreTbsf(&out);
    cagdFreTbsf(&tbsf[1]);
}

// The trimmed surfaces of the unit cube with the outer loop of face 1 lifted 0.3 off its face.
void liftedCube(int* numsurf, std::vector<unsigned char>* flags, std::vector<TrimSurface>* tbsf) {
    const BrepModel cube = topoCube();
    std::vector<int> codes(7);
    flags->assign(7, 0);
    tbsf->assign(7, TrimSurface{});
    const double tol[2] = {0.001, 0.5};
    ASSERT_EQ(superGenTrimSurface4(cube, 0.001, tol, 0.001, 3, numsurf, &codes, flags, tbsf), 0);
    ASSERT_EQ(*numsurf, 6);
    TrimSurface& t = (*tbsf)[1];
    // The unit normal of face 1 from its base surface.
    const double mid[2] = {0.5 * (t.bsf.brku[0] + t.bsf.brku.back()),
                           0.5 * (t.bsf.brkv[0] + t.bsf.brkv.back())};
    double du[3], dv[3];
    cagdEvalBsfDu(t.bsf, mid, du);
    cagdEvalBsfDv(t.bsf, mid, dv);
    double nrm[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2],
                     du[0] * dv[1] - du[1] * dv[0]};
    const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    for (double& c : nrm) c *= 0.3 / len;
    liftOuter(&t, nrm);
}

TEST_F(CurveRefit, LiftedCubeFaceLoopComesBackOntoItsFace) {
    int numsurf = 0;
    std::vector<unsigned char> flags;
    std::vector<TrimSurface> tbsf;
    liftedCube(&numsurf, &flags, &tbsf);
    EXPECT_NEAR(deviation(tbsf[1]), 0.3, 1e-6);
    const std::vector<double> face2 = tbsf[2].outer.tbcv[0].bcv.cp;

    const GenParam gen = genParam(0.1, 0.01);
    EXPECT_EQ(superRefitTrimCurve(gen, numsurf, flags, &tbsf), 0);
    const std::string text = log();
    EXPECT_EQ(countOf(text, "<***change6>  new_curve\n"), 1);
    EXPECT_EQ(countOf(text, "<***warning6=>  nonfit_curve\n"), 1);
    EXPECT_NE(text.find(trimtest::intLine("*isurf=", 1)), std::string::npos);
    EXPECT_LE(deviation(tbsf[1]), gen.maxtol);
    for (const LoopCurve& lc : tbsf[1].outer.tbcv) {
        EXPECT_EQ(lc.para[0], lc.bcv.brk.front());
        EXPECT_EQ(lc.para[1], lc.bcv.brk.back());
    }
    EXPECT_EQ(tbsf[2].outer.tbcv[0].bcv.cp, face2);
    for (auto& t : tbsf) cagdFreTbsf(&t);
}

// The area that OpenCASCADE DRAW gives the shape read from the IGES file (sprops), or -1, and
// whether checkshape finds it valid.
double drawArea(const TempDir& dir, const std::string& path, bool* valid, std::string* output) {
    const std::string script = dir.file("area.tcl");
    const std::string tcl = "pload MODELING DATAEXCHANGE\nigesread " + path +
                            " a *\ntpcompound s\nputs \"@@NB\"\nputs [nbshapes s]\n"
                            "puts \"@@CHECK\"\nputs [checkshape s]\nputs \"@@SPROPS\"\n"
                            "puts [sprops s]\nputs \"@@END\"\n";
    EXPECT_TRUE(writeFile(script, tcl));
    FILE* p = popen(("occt-draw -b -f '" + script + "' 2>&1").c_str(), "r");
    if (p == nullptr) return -1.0;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    pclose(p);
    *valid = output->find("This shape seems to be valid") != std::string::npos;
    const size_t mass = output->find("Mass :");
    return mass == std::string::npos ? -1.0 : std::atof(output->c_str() + mass + 6);
}

TEST_F(CurveRefit, RepairedFaceReadsBackWithItsArea) {
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    int numsurf = 0;
    std::vector<unsigned char> flags;
    std::vector<TrimSurface> tbsf;
    liftedCube(&numsurf, &flags, &tbsf);
    EXPECT_EQ(superRefitTrimCurve(genParam(0.1, 0.01), numsurf, flags, &tbsf), 0);
    ASSERT_EQ(countOf(log(), "new_curve"), 1);
    // Face 1 alone, written from memory.
    std::vector<unsigned char> only(flags.size(), 0);
    only[1] = 1;
    Genprm prm;
    const std::string path = dir().file("face.iges");
    prm.outfolder = path + "_output";
    prm.igesfile = path;
    std::vector<SurfaceAttribute> attr(flags.size());
    ASSERT_EQ(MainIgesExporter(2, 0, 1, prm, numsurf, only, attr, tbsf), 0);
    bool valid = false;
    std::string output;
    const double area = drawArea(dir(), path, &valid, &output);
    EXPECT_TRUE(valid) << output;
    EXPECT_NEAR(area, 1.0, 0.01) << output;
    for (auto& t : tbsf) cagdFreTbsf(&t);
}

// Four bent degree-1 sides of [0.2, 0.8]^2 (a corner in the middle of each), 0.3 above the plane:
// the fair refit cannot follow the corners, so its mean error lies between 1e-4 and 0.1.
TrimSurface bentLoop() {
    const double c[4][2] = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
    std::vector<Bcv> curves(4);
    for (int i = 0; i < 4; i++) {
        const double* a = c[i];
        const double* b = c[(i + 1) % 4];
        // The corner: the midpoint pushed 0.1 inwards towards the square's centre.
        const double m[2] = {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])};
        const double dx = 0.5 - m[0], dy = 0.5 - m[1];
        const double dl = std::sqrt(dx * dx + dy * dy);
        const double cp[9] = {a[0], a[1], 0.3, m[0] + 0.1 * dx / dl, m[1] + 0.1 * dy / dl, 0.3,
                              b[0], b[1], 0.3};
        const double knot[5] = {0, 0, 0.5, 1, 1};
        cagdAlcBcv(3, 0, 2, 5, &curves[static_cast<size_t>(i)]);
        cagdSetBcv(1, 5, knot, 3, cp, &curves[static_cast<size_t>(i)]);
    }
    return trimOf(planeBsf(3, 2, 2), curves);
}

TEST_F(CurveRefit, RepairWithLargeMeanErrorIsDiscarded) {
    const struct {
        double mintol;
        bool kept;
    } cases[] = {{0.01, true}, {0.00001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mintol);
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        traceOn(26225);
        std::vector<TrimSurface> tbsf(2);
        tbsf[1] = bentLoop();
        const std::vector<double> before = tbsf[1].outer.tbcv[1].bcv.cp;
        const std::vector<unsigned char> flags = {0, 1};
        EXPECT_EQ(superRefitTrimCurve(genParam(0.1, c.mintol), 1, flags, &tbsf), 0);
        const std::string text = log();
        EXPECT_EQ(countOf(text, "nonfit_curve"), 1);
        EXPECT_EQ(countOf(text, "new_curve"), c.kept ? 1 : 0);
        if (c.kept) {
            EXPECT_LE(deviation(tbsf[1]), 0.1);
        } else {
            EXPECT_EQ(tbsf[1].outer.tbcv[1].bcv.cp, before);
            EXPECT_NEAR(deviation(tbsf[1]), 0.3, 1e-9);
        }
        cagdFreTbsf(&tbsf[1]);
    }
}

TEST_F(CurveRefit, OnlyTheFirstSamplesOfAFullBufferAreMeasured) {
    // 2520 curves of 8 segments in z = 0 (163800 samples), then one curve of 5 segments at z = 1
    // whose last sample is sample 163840, the first one past the buffer, which a measure of all
    // samples would reach (every 640th point).
    const double a[3] = {0.2, 0.2, 0.0}, b[3] = {0.8, 0.2, 0.0};
    const double c1[3] = {0.8, 0.2, 1.0}, d1[3] = {0.2, 0.2, 1.0};
    Bcv on, off;
    cagdCreLineBcv2(a, b, 8, &on);
    cagdCreLineBcv2(c1, d1, 5, &off);
    std::vector<TrimSurface> tbsf(2);
    tbsf[1].nouter = 1;
    cagdCopyBsf(planeBsf(3, 2, 2), &tbsf[1].bsf);
    tbsf[1].outer.n3d = 2521;
    tbsf[1].outer.tbcv.resize(2521);
    for (int i = 0; i < 2520; i++) tbsf[1].outer.tbcv[static_cast<size_t>(i)].bcv = on;
    tbsf[1].outer.tbcv[2520].bcv = off;

    std::vector<double> pnt(3 * static_cast<size_t>(kTrimCurveSampleCapacity) + 30);
    int count = 0;
    srfit3ReformInitCurveData(tbsf[1], kTrimCurveSampleCapacity, &count, pnt.data());
    EXPECT_EQ(count, 163840);
    srfit3ReformInitCurveData(tbsf[1], kTrimCurveSampleCapacity + 9, &count, pnt.data());
    EXPECT_EQ(count, 163841);
    double dev[2];
    superCheckTrimCurve(tbsf[1].bsf, count, pnt.data(), dev);
    EXPECT_NEAR(dev[1], 1.0, 1e-9);  // the sample past the buffer is off the surface

    const std::vector<unsigned char> flags = {0, 1};
    EXPECT_EQ(superRefitTrimCurve(genParam(0.1, 0.01), 1, flags, &tbsf), 0);
    EXPECT_EQ(log().find("nonfit_curve"), std::string::npos);
    cagdFreTbsf(&tbsf[1]);
}

}  // namespace
