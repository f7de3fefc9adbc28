// The deformation methods inside the deformation stage: on the BOX with every face moved 0.05
// off its plane, each method branch (flex surfaces, height fields, bound surfaces in the plain
// and G forms, and the bound-surface pass of deformlevel 2 on the default route) ends with a
// smaller largest gap than the stage started with, and the method itself replaced surfaces.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "runtime/params.h"
#include "runtime/trace.h"
#include "surface/autodeform.h"
#include "tests/surface/local_box.h"

namespace {

using namespace localbox;

// Everything the stage drivers take, on the BOX with height-field planes off their faces (model
// coordinates); the constraint record starts empty as the surface stage hands it over.
struct MethodStage {
    deformfix::DeformBox b;
    SysParam sys;
    GenParam gen;
    std::vector<int> made = std::vector<int>(7, 1);
    std::vector<FragmentClass> fclass = std::vector<FragmentClass>(7, FragmentClass{});
    std::vector<SurfFitCtrl> ctrl = std::vector<SurfFitCtrl>(7, SurfFitCtrl{});
    std::vector<SurfFitErr> err = std::vector<SurfFitErr>(7);
    std::vector<uint8_t> curveflg;
    std::vector<Bcv> curves;
    std::vector<CurveFitCtrl> lctrl;
    ConSurf con;
    double tol2[2];
    explicit MethodStage(const double off[7]) : b(off) {
        GenShapeParam shape;
        SegParam seg;
        SmoothParam smooth;
        SuperParam super;
        SubParam sub;
        PropParam prop;
        OutParam out;
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &prop,
                             &out);
        made[0] = 0;
        for (int i = 1; i <= 6; i++) {
            Bsf& s = b.surf[Size(i)];
            s = gridPlane(off[i], 4, 4);
            double axis[3][3];
            deformfix::axesOf(b.frames[Size(i)], axis);
            cagdTranGlBsf(b.frames[Size(i)].origin, axis, &s);
            cagd2CalcFormPropBsf(s, &ctrl[Size(i)].meanform, &ctrl[Size(i)].maxform);
            ctrl[Size(i)].weight = 1.0;
            ctrl[Size(i)].factor1 = 0.01;
            ctrl[Size(i)].factor2 = 0.01;
            err[Size(i)].maxerr = 0.05;
        }
        const Size nl = Size(b.box.topo.model.lines.num) + 1;
        curveflg.assign(nl, 0);
        curves.assign(nl, Bcv{});
        lctrl.assign(nl, CurveFitCtrl{0, 3, 2, 1, 1.0, 0.0});
        srfitAlcConSurf(b.box.topo.model.numblin, b.box.topo.model.numbvrtx,
                        b.box.topo.model.numbvrtx, &con);
        tol2[0] = gen.mintol;
        tol2[1] = gen.minang;
    }
    ~MethodStage() { srfitFreConSurf(&con); }
    MethodStage(const MethodStage&) = delete;
    MethodStage& operator=(const MethodStage&) = delete;
    int run() {
        if (sys.genflg <= 7)
            return superAutoDeformSurface(b.box.topo.nm.mesh, sys, gen, 6, made.data(),
                                          b.frames.data(), b.box.topo.map.data(), fclass.data(),
                                          ctrl.data(), err.data(), b.targets.data(), b.surf.data(),
                                          tol2, &b.box.topo.model, &con);
        return superAutoDeformSurface2(
            b.box.topo.nm.mesh, sys, gen, 6, made.data(), b.frames.data(), b.box.topo.map.data(),
            fclass.data(), ctrl.data(), err.data(), b.targets.data(), b.surf.data(),
            curveflg.data(), curves.data(), lctrl.data(), tol2, &b.box.topo.model, &con);
    }
};

TEST(DeformMethods, EveryMethodBranchEndsWithASmallerLargestGap) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    const struct {
        int genflg, deformlevel;
        const char* method;  // the frame name of the method that must have run
    } cases[] = {{2, 1, "*srfit2DeformFlexSurf*"},
                 {3, 1, "*srfit2DeformSurface*"},
                 {5, 1, "*srfit3DeformBoundSurface*"},
                 {7, 1, "*srfit3DeformBoundSurfaceMx*"},
                 {8, 2, "*srfit3DeformBoundSurfaceMx*"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.genflg);
        MethodStage r(off);
        ASSERT_EQ(r.b.status, 0);
        r.sys.genflg = c.genflg;
        r.gen.deformlevel = c.deformlevel;
        TraceLog log;
        traceOn(26225);
        ASSERT_EQ(r.run(), 0);
        const std::string text = log.text();
        const std::vector<double> before = valuesOf(text, "<maxlen_before>=");
        const std::vector<double> after = valuesOf(text, "<maxlen_after>=");
        ASSERT_EQ(before.size(), 1u);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_GT(before[0], 0.04);
        EXPECT_LT(after[0], before[0]);
        // Offset planes always cross, so the initial targets already lie where the surfaces
        // meet: the branch's method runs and reports its count of replaced surfaces, and the
        // gaps close to well within the distance tolerance.
        EXPECT_LT(after[0], 0.1 * r.gen.mintol);
        const std::size_t at = text.find(c.method);
        ASSERT_NE(at, std::string::npos) << c.method;
        EXPECT_NE(text.find("<cntnum=>", at), std::string::npos) << c.method;
    }
}

}  // namespace
