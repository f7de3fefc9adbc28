// Grid-point surface deformation on the BOX: faces moved off their true planes are bent onto the
// boundary vertices; a tolerance above the grid step leaves form 1 idle; a new surface that puts
// more points beyond errtol is dropped; the wrappers' first form visits what the second replaced.
#include "surface/griddeform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bspline/project.h"
#include "tests/surface/deform_fixtures.h"
#include "tests/surftools/fixtures.h"

namespace {

using namespace deformfix;

// The test's own projection of every constraint point's vertex onto its surface (from the stored
// parameters) coincides with the stored foot.
void expectFeetAreProjections(const DeformBox& b) {
    for (int j = 0; j < b.con.npntUsed; j++) {
        const Size sj = static_cast<Size>(j);
        const int s = b.con.pntSurf[sj];
        const double* v = &b.con.vrtxXyz[3 * static_cast<Size>(b.con.pntVrtx[sj])];
        double uv[2] = {b.con.pntUv[2 * sj], b.con.pntUv[2 * sj + 1]}, foot[3];
        ASSERT_EQ(cagdProjPntBsf(b.surf[static_cast<Size>(s)], v, uv, foot), 0);
        EXPECT_LT(boundfix::dist3(foot, &b.con.pntXyz[3 * sj]), 1e-8) << "point " << j;
    }
}

// The largest distance of the vertices of surface s's constraint points to surface s, by the
// test's own projection.
double vertexDistance(const DeformBox& b, int s) {
    double g = 0.0;
    for (int j = 0; j < b.con.npntUsed; j++) {
        const Size sj = static_cast<Size>(j);
        if (b.con.pntSurf[sj] != s) continue;
        const double* v = &b.con.vrtxXyz[3 * static_cast<Size>(b.con.pntVrtx[sj])];
        double uv[2] = {v[0], v[1]}, foot[3];
        cagdProjPntBsfInit(b.surf[static_cast<Size>(s)], v, uv, foot);
        cagdProjPntBsf(b.surf[static_cast<Size>(s)], v, uv, foot);
        g = std::max(g, boundfix::dist3(v, foot));
    }
    return g;
}

using Variant = std::function<int(DeformBox*, double tol, double errtol)>;

struct VariantCase {
    const char* name;
    Variant run;
};

const int kAll[7] = {0, 1, 1, 1, 1, 1, 1};

const VariantCase kFormOne[] = {
    {"srfit3DeformSurface1",
     [](DeformBox* b, double tol, double errtol) {
         return srfit3DeformSurface1(6, b->made(), b->frames.data(), b->targets.data(),
                                     b->dctrl.data(), b->surf.data(), errtol, &tol, &b->con);
     }},
    {"srfit3DeformSurface1G",
     [](DeformBox* b, double tol, double errtol) {
         return srfit3DeformSurface1G(6, b->made(), b->frames.data(), b->targets.data(),
                                      b->dctrl.data(), b->surf.data(), kAll, errtol, &tol, &b->con);
     }},
    {"srfit3DeformBaseSurface1",
     [](DeformBox* b, double tol, double errtol) {
         return srfit3DeformBaseSurface1(6, b->made(), b->frames.data(), b->fctrl.data(),
                                         b->targets.data(), b->dctrl.data(), b->surf.data(), kAll,
                                         errtol, &tol, &b->con);
     }},
};

TEST(GridDeform, FormOneLeavesEverySurfaceBitIdenticalWhenTolExceedsTheGridStep) {
    // 4 segments: 24 cells over 20, du = 0.833 < tol = 1; every face 2 off (gaps above tol).
    const double off[7] = {0, 2, 2, 2, 2, 2, 2};
    for (const VariantCase& c : kFormOne) {
        SCOPED_TRACE(c.name);
        DeformBox b(off);
        ASSERT_EQ(b.status, 0);
        const std::vector<Bsf> before = b.surf;
        const std::vector<double> feet = b.con.pntXyz, uv = b.con.pntUv;
        ASSERT_EQ(c.run(&b, 1.0, 5.0), 0);
        for (int i = 1; i <= 6; i++) {
            EXPECT_EQ(b.surf[static_cast<Size>(i)].cp, before[static_cast<Size>(i)].cp);
            EXPECT_EQ(b.surf[static_cast<Size>(i)].knotu, before[static_cast<Size>(i)].knotu);
        }
        EXPECT_EQ(b.con.pntXyz, feet);
        EXPECT_EQ(b.con.pntUv, uv);
    }
}

const VariantCase kWrappers[] = {
    {"srfit3DeformSurfaceGx",
     [](DeformBox* b, double tol, double errtol) {
         return srfit3DeformSurfaceGx(6, b->made(), b->frames.data(), b->targets.data(),
                                      b->dctrl.data(), b->surf.data(), 2, 0.1 * tol, errtol, &tol,
                                      &b->con);
     }},
    {"srfit3DeformBaseSurfaceGx",
     [](DeformBox* b, double tol, double errtol) {
         return srfit3DeformBaseSurfaceGx(6, b->made(), b->frames.data(), b->fctrl.data(),
                                          b->targets.data(), b->dctrl.data(), b->surf.data(), 2,
                                          0.1 * tol, errtol, &tol, &b->con);
     }},
};

TEST(GridDeform, FacesOffTheirPlanesAreBentOntoTheTrueBoundaryVertices) {
    // Face 1 lies 0.1 off its true plane z = 0 (beyond errtol), the others on theirs; the
    // boundary vertices are points of the true cube. After the pass the surface meets every one
    // of them within tol, corners included.
    const double off[7] = {0, 0.1, 0, 0, 0, 0, 0};
    for (const VariantCase& c : kWrappers) {
        SCOPED_TRACE(c.name);
        DeformBox b(off);
        ASSERT_EQ(b.status, 0);
        const double tol = 0.01;
        EXPECT_NEAR(vertexDistance(b, 1), 0.1, 1e-9);
        ASSERT_EQ(c.run(&b, tol, 5 * tol), 0);
        EXPECT_LT(vertexDistance(b, 1), tol);
        // The untouched faces stay on their true planes.
        for (int i = 2; i <= 6; i++) EXPECT_LT(vertexDistance(b, i), 1e-9);
        expectFeetAreProjections(b);
        EXPECT_LT(largestGap(b.con), tol);
    }
}

TEST(GridDeform, NewSurfaceWithMorePointsBeyondErrtolIsDroppedAndFeetStay) {
    // Face 1 on its plane, one vertex in the middle of its first line lifted by 3: a 4-segment
    // fit cannot follow the spike, so the bent surface pulls the neighbouring points beyond
    // errtol (1 such point on the old surface).
    const double off[7] = {0, 0, 0, 0, 0, 0, 0};
    DeformBox b(off);
    ASSERT_EQ(b.status, 0);
    int line = -1;
    for (int k = 0; k < b.con.nlineUsed && line < 0; k++)
        if (b.con.lineSurf[static_cast<Size>(k)] == 1 && b.con.lineCount[static_cast<Size>(k)] > 4)
            line = k;
    ASSERT_GE(line, 0);
    const int p =
        b.con.lineStart[static_cast<Size>(line)] + b.con.lineCount[static_cast<Size>(line)] / 2;
    const Size v = static_cast<Size>(b.con.pntVrtx[static_cast<Size>(p)]);
    b.con.vrtxXyz[3 * v + 2] += 3.0;
    const std::vector<double> cp = b.surf[1].cp, feet = b.con.pntXyz, uv = b.con.pntUv;
    const int select[7] = {0, 1, 0, 0, 0, 0, 0};
    const double tol = 0.01;
    for (double errtol : {0.05, 0.2}) {
        SCOPED_TRACE(errtol);
        ASSERT_EQ(
            srfit3DeformSurface1G(6, b.made(), b.frames.data(), b.targets.data(), b.dctrl.data(),
                                  b.surf.data(), select, errtol, &tol, &b.con),
            0);
        EXPECT_EQ(b.surf[1].cp, cp);
        EXPECT_EQ(b.con.pntXyz, feet);
        EXPECT_EQ(b.con.pntUv, uv);
    }
}

// The surfaces named under a label in the log.
std::set<int> loggedSurfaces(const std::string& log, const char* label) {
    std::set<int> out;
    for (double v : surftoolsfix::loggedValues(log, label)) out.insert(static_cast<int>(v));
    return out;
}

TEST(GridDeform, WrapperFormOneVisitsExactlyTheSurfacesFormTwoReplaced) {
    // Faces 1 and 4 off their planes; face 4 may not move its targets (meantol 1e-6), so form 2
    // chooses both and replaces only face 1.
    const double off[7] = {0, 0.03, 0, 0, 0.03, 0, 0};
    const double tol = 0.01;
    std::vector<int> replaced(7, 0);
    {
        DeformBox b(off);
        ASSERT_EQ(b.status, 0);
        b.dctrl[4].meantol = 1e-6;
        const std::vector<Bsf> before = b.surf;
        ASSERT_EQ(srfit3DeformSurface2G(6, b.made(), b.frames.data(), b.targets.data(),
                                        b.dctrl.data(), b.surf.data(), 2, 0.1 * tol, 5 * tol, &tol,
                                        replaced.data(), &b.con),
                  0);
        for (int i = 1; i <= 6; i++)
            EXPECT_EQ(replaced[static_cast<Size>(i)] != 0,
                      b.surf[static_cast<Size>(i)].cp != before[static_cast<Size>(i)].cp)
                << "surface " << i;
        ASSERT_EQ(replaced[1], 1);
        ASSERT_EQ(replaced[4], 0);
    }
    for (const VariantCase& c : kWrappers) {
        SCOPED_TRACE(c.name);
        DeformBox b(off);
        b.dctrl[4].meantol = 1e-6;
        surftoolsfix::TraceLog log({26248, 26268});
        ASSERT_EQ(c.run(&b, tol, 5 * tol), 0);
        const std::string text = log.text();
        EXPECT_EQ(loggedSurfaces(text, "*surf2="), (std::set<int>{1, 4}));
        EXPECT_EQ(loggedSurfaces(text, "*surf1="), (std::set<int>{1}));
        EXPECT_EQ(surftoolsfix::loggedValues(text, "<chkcnt_gridsurface1>=").size(), 1u);
        EXPECT_EQ(surftoolsfix::loggedValues(text, "<chkcnt_gridsurface2>=").size(), 1u);
    }
}

// The two wrapper passes (mode 2, then mode 1) with the fair grid runs kept per surface give the
// surfaces, feet and parameters of the passes without, bit for bit: face 1 is replaced in the
// first pass; face 4, kept back by its targets, is chosen again in the second and served from
// the run of the first, which stays in its keep.
TEST(GridDeform, WrapperPassesWithKeptFairGridRunsEqualThoseWithout) {
    const double off[7] = {0, 0.03, 0, 0, 0.03, 0, 0};
    const double tol = 0.01;
    using Wrapper = std::function<int(DeformBox*, int mode, FairGridKeep*)>;
    const Wrapper wrappers[] = {
        [&](DeformBox* b, int mode, FairGridKeep* keeps) {
            return srfit3DeformSurfaceGx(6, b->made(), b->frames.data(), b->targets.data(),
                                         b->dctrl.data(), b->surf.data(), mode, 0.1 * tol, 5 * tol,
                                         &tol, &b->con, keeps);
        },
        [&](DeformBox* b, int mode, FairGridKeep* keeps) {
            return srfit3DeformBaseSurfaceGx(6, b->made(), b->frames.data(), b->fctrl.data(),
                                             b->targets.data(), b->dctrl.data(), b->surf.data(),
                                             mode, 0.1 * tol, 5 * tol, &tol, &b->con, keeps);
        },
    };
    for (const Wrapper& run : wrappers) {
        DeformBox plain(off), kept(off);
        ASSERT_EQ(plain.status, 0);
        ASSERT_EQ(kept.status, 0);
        plain.dctrl[4].meantol = 1e-6;
        kept.dctrl[4].meantol = 1e-6;
        const std::vector<double> face1 = kept.surf[1].cp, face4 = kept.surf[4].cp;
        std::vector<FairGridKeep> keeps(7);
        ASSERT_EQ(run(&plain, 2, nullptr), 0);
        ASSERT_EQ(run(&kept, 2, keeps.data()), 0);
        ASSERT_TRUE(keeps[4].made);
        const size_t runs = keeps[4].after.size();
        ASSERT_EQ(run(&plain, 1, nullptr), 0);
        ASSERT_EQ(run(&kept, 1, keeps.data()), 0);
        EXPECT_EQ(keeps[4].after.size(), runs);
        EXPECT_EQ(kept.surf[4].cp, face4);
        EXPECT_NE(kept.surf[1].cp, face1);
        for (int i = 1; i <= 6; i++) {
            EXPECT_EQ(kept.surf[static_cast<Size>(i)].cp, plain.surf[static_cast<Size>(i)].cp)
                << "surface " << i;
            EXPECT_EQ(kept.surf[static_cast<Size>(i)].knotu,
                      plain.surf[static_cast<Size>(i)].knotu);
        }
        EXPECT_EQ(kept.con.pntXyz, plain.con.pntXyz);
        EXPECT_EQ(kept.con.pntUv, plain.con.pntUv);
    }
}

}  // namespace
