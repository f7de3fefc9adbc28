// The surface, trimmed-surface and trim-optimisation drivers one after the other on the default
// route, over a box with a round through hole segmented by the run's own region stages: the
// loops they leave closed within genpara.mintol, each loop curve used over its whole breakpoint
// range, the loop attributes complete, the bound model free of geometric and topological faults,
// and the IGES file of the result read back face for face by an independent CAD kernel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/attribute.h"
#include "app/surfgen.h"
#include "brep/model.h"
#include "bspline/eval.h"
#include "export/iges/exporter.h"
#include "mesh/generator.h"
#include "runtime/genprm.h"
#include "tests/app/stage_support.h"
#include "tests/support/oracle.h"
#include "tests/support/shapes.h"

namespace {

using stagetest::countOf;
using stagetest::framesRan;
using stagetest::intLine;
using stagetest::Tables;

// How far a sampled vertex of the box with a hole may lie from the faces read back (mm), at most
// and on average.
constexpr double kWithin = 1.0;
constexpr double kMeanWithin = 0.1;

// The largest gap between the end of one curve and the start of the next, round the loop,
// with each curve evaluated at the ends of its parameter interval.
double largestJoint(const Blop& lp) {
    double worst = 0;
    for (int k = 0; k < lp.n3d; k++) {
        const LoopCurve& a = lp.tbcv[static_cast<size_t>(k)];
        const LoopCurve& b = lp.tbcv[static_cast<size_t>((k + 1) % lp.n3d)];
        double pa[3], pb[3];
        EXPECT_EQ(cagdEvalBcv(a.bcv, a.para[1], pa), 0);
        EXPECT_EQ(cagdEvalBcv(b.bcv, b.para[0], pb), 0);
        worst = std::max(worst, std::hypot(pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]));
    }
    return worst;
}

// Checks one stored loop of surface i: closed within tol, every curve's interval its breakpoint
// range, the five attribute arrays one entry per curve.
void expectSoundLoop(const Blop& lp, int i, double tol) {
    SCOPED_TRACE("surface " + std::to_string(i));
    ASSERT_GT(lp.n3d, 0);
    const size_t n = static_cast<size_t>(lp.n3d);
    ASSERT_EQ(lp.tbcv.size(), n);
    EXPECT_EQ(lp.sense.size(), n);
    EXPECT_EQ(lp.line.size(), n);
    EXPECT_EQ(lp.node.size(), n);
    EXPECT_EQ(lp.bound.size(), n);
    EXPECT_EQ(lp.partner.size(), n);
    for (size_t k = 0; k < n; k++) {
        const Bcv& c = lp.tbcv[k].bcv;
        ASSERT_GT(c.m, 0) << "curve " << k;
        ASSERT_EQ(c.brk.size(), static_cast<size_t>(c.nsgm) + 1) << "curve " << k;
        EXPECT_EQ(lp.tbcv[k].para[0], c.brk.front()) << "curve " << k;
        EXPECT_EQ(lp.tbcv[k].para[1], c.brk.back()) << "curve " << k;
    }
    EXPECT_LE(largestJoint(lp), tol);
}

class DriverChain : public stagetest::StageTest {};

TEST_F(DriverChain, DefaultRouteOverBoxWithHoleLeavesSoundLoopsAndReadableFaces) {
    stagetest::Params p;
    // The default route: new regions, builder 4, repair 5, the curve refit, the level-5 binding,
    // the trimmed-surface refit 2 and the first curve pass.
    ASSERT_EQ(p.super.simpleflg, 2);
    ASSERT_EQ(p.sys.reformflg, 5);
    ASSERT_EQ(p.sub.reformlevel, 3);
    ASSERT_GE(p.sub.bindlevel, 5);
    ASSERT_EQ(p.gen.trimlevel, 2);
    ASSERT_EQ(p.sub.crosslevel, 1);

    Soup soup = makeBoxWithHole(20.0, 15.0, 10.0, 6.0, 12, 3, 4);
    MeshData mesh;
    ASSERT_EQ(superMainMeshGenerator(soup.facetCount(), soup.corners.data(), p.sys, p.seg, p.super,
                                     &mesh),
              0);
    Tables t(superSurfTableEntries(soup.facetCount(), p.gen.minpoly));
    const SurfGenParams gp{p.sys, p.gen, p.seg, p.genshape, p.super, p.sub, p.prop};
    SurfGenOut out = t.out();
    const int status = superSurfGenerate(mesh, gp, p.smooth, superRunRegionStages(), &out);
    mesh3FreMeshData(&mesh);
    const std::string lg = log();
    ASSERT_EQ(status, 0) << lg;

    EXPECT_EQ(framesRan(lg,
                        {"superMainGenNewSurface", "superMainGenSurface", "superGenTrimSurface2",
                         "superGenTrimSurface3", "superGenTrimSurface4", "superReformTrimSurface5",
                         "superRefitTrimCurve", "superBrepTrimSurface5", "superReformTrimCurve1"},
                        3),
              (std::vector<std::string>{"superMainGenNewSurface", "superGenTrimSurface4",
                                        "superReformTrimSurface5", "superRefitTrimCurve",
                                        "superBrepTrimSurface5", "superReformTrimCurve1"}));
    EXPECT_EQ(countOf(lg, "<doc.blopcheck=>  initmodel"), 1);
    EXPECT_EQ(countOf(lg, "<numxline=>"), 1);

    // The box's six faces and the hole wall at the least; every flagged surface trimmed by an
    // outer loop, the top and bottom faces also by the hole.
    int flagged = 0, holes = 0;
    for (int i = 1; i <= t.numsurf; i++) {
        const TrimSurface& s = t.tbsf[static_cast<size_t>(i)];
        if (t.flags[static_cast<size_t>(i)] == 0) continue;
        flagged++;
        ASSERT_EQ(s.nouter, 1) << "surface " << i;
        expectSoundLoop(s.outer, i, p.gen.mintol);
        ASSERT_EQ(s.inner.size(), static_cast<size_t>(s.ninner)) << "surface " << i;
        for (const Blop& in : s.inner) expectSoundLoop(in, i, p.gen.mintol);
        holes += s.ninner;
    }
    EXPECT_GE(flagged, 7);
    EXPECT_GE(holes, 2);

    // The level-5 binding measured its model without a fault.
    EXPECT_EQ(countOf(lg, "<doc.errgeom=>"), 1);
    EXPECT_EQ(countOf(lg, intLine("doc.errgeom=", 0)), 1);
    EXPECT_EQ(countOf(lg, "<doc.errtopo=>"), 1);
    EXPECT_EQ(countOf(lg, intLine("doc.errtopo=", 0)), 1);
    EXPECT_EQ(t.model.numsurf, t.numsurf);

    std::vector<SurfaceAttribute> attr;
    ASSERT_EQ(srfit3SetAttribute(2, t.numsurf, t.flags, t.info, t.fclass, &attr), 0);
    Genprm prm;
    prm.outfolder = dir().file("hole_output");
    prm.igesfile = dir().file("hole.iges");
    ASSERT_EQ(MainIgesExporter(2, 0, 0, prm, t.numsurf, t.flags, attr, t.tbsf), 0);

    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << "read-back: " << why;
    // The faces read back lie on the mesh: every sampled mesh vertex within 10 x genpara.maxtol
    // of them.
    OcctReport rep;
    ASSERT_TRUE(
        occtCheckFileWithPoints(prm.igesfile, "iges", soupSamplePoints(soup.corners, 120), &rep))
        << rep.output;
    ASSERT_TRUE(rep.loaded) << rep.output;
    EXPECT_EQ(rep.faces, flagged) << rep.output;
    EXPECT_TRUE(rep.valid) << rep.output;
    std::printf("box with hole: vertices from the faces: largest %.3f mm, mean %.3f mm\n",
                rep.maxDistance, rep.meanDistance);
    EXPECT_EQ(occtShapeMisses(rep, kWithin, kMeanWithin, 0.0, 0.0), "");
}

}  // namespace
