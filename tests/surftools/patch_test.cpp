// Primitive patches of plane, cylinder and cone regions.
#include "surftools/patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bspline/eval.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/surftools/fixtures.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The plane frame of the tests: x and y turned by 30 degrees about z, origin (1, 2, 3).
PrimitiveDef turnedPlane() {
    // Value-initialised, so the radius and any other unset fields are zero; only the frame is
    // filled in below.
    PrimitiveDef p{};
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    // y is x turned a further 90 degrees, so x × y = z and the frame is right-handed with axis2 as
    // the plane normal.
    const double x[3] = {c, s, 0}, y[3] = {-s, c, 0}, z[3] = {0, 0, 1}, o[3] = {1, 2, 3};
    for (int k = 0; k < 3; k++) {
        p.axis0[k] = x[k];
        p.axis1[k] = y[k];
        p.axis2[k] = z[k];
        p.point[k] = o[k];
    }
    return p;
}

// A grid of triangles spanning [0, 10] x [0, 4] in the frame of the plane.
std::vector<double> planeSoup(const PrimitiveDef& p) {
    // Each unit square (i, j) of the 10 x 4 grid becomes two triangles, 80 in all, wound
    // counter-clockwise in (axis0, axis1) so that they face axis2.
    std::vector<double> f;
    auto corner = [&](double u, double v) {
        for (int k = 0; k < 3; k++) f.push_back(p.point[k] + u * p.axis0[k] + v * p.axis1[k]);
    };
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 10; i++) {
            // The comma operator runs the three corner calls in order, which keeps each triangle's
            // vertices in their listed order.
            corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
            corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        }
    }
    return f;
}

// The cylinder of radius r about z (axis0 = z, axis1 = x, axis2 = -y so that axis1 = axis0 x
// axis2), its side covering the angles 0 .. degrees from axis1 towards axis2 in `segments`
// quads, height 0 .. 3.
PrimitiveDef zCylinder(double r) {
    // Value-initialised, so point, the axis origin, stays at (0, 0, 0).
    PrimitiveDef c{};
    c.axis0[2] = 1;
    c.axis1[0] = 1;
    c.axis2[1] = -1;
    c.radius = r;
    return c;
}

std::vector<double> cylinderSoup(double r, double degrees, int segments) {
    std::vector<double> f;
    // corner(i, h) is the point at angle i × degrees / segments and height h; for example, with
    // 340 degrees in 34 segments each step is 10 degrees.
    auto corner = [&](int i, double h) {
        const double a = degrees * kPi / 180.0 * i / segments;
        // angle a from axis1 (x) towards axis2 (-y)
        f.push_back(r * std::cos(a));
        f.push_back(-r * std::sin(a));
        f.push_back(h);
    };
    for (int i = 0; i < segments; i++) {
        // The winding (i, 0), (i + 1, 3), (i + 1, 0) gives a normal pointing away from the axis;
        // at angle 0 it is +x.
        corner(i, 0), corner(i + 1, 3), corner(i + 1, 0);
        corner(i, 0), corner(i, 3), corner(i + 1, 3);
    }
    return f;
}

// One surface (number 1) over every facet of the soup, with the given shape and primitive.
struct OneSurface {
    // Index 0 of each table below is left as the unused slot and index 1 is the one surface, so
    // every table has two entries.
    NamedMesh mesh;
    std::vector<int> surfmap;
    std::vector<FragmentClass> fclass = std::vector<FragmentClass>(2);
    std::vector<RegionInfo> info;
    // Only surface 1 is flagged for a patch.
    std::vector<unsigned char> flags = {0, 1};
    std::vector<int> made = {0, 0};
    // Default Bsf values; the tests read mu != 0 to tell whether a patch was written.
    std::vector<Bsf> surfaces = std::vector<Bsf>(2);

    OneSurface(const std::vector<double>& soup, int shape, const PrimitiveDef* prim)
        : mesh(buildNamed(soup)) {
        // Every loop belongs to surface 1 except loop 0, which holds no facet, because buildNamed
        // numbers facet k as loop k + 1.
        surfmap.assign(static_cast<size_t>(mesh.mesh.loop.num), 1);
        surfmap[0] = 0;
        fclass[1].zone = 1;
        fclass[1].shape = static_cast<uint8_t>(shape);
        // region 1 indexes info[1]. That is why info is resized to 2 on the next line.
        fclass[1].region = 1;
        info.resize(2);
        info[1].type = static_cast<uint8_t>(shape);
        // A null prim leaves the region without a primitive, which is the case that fails to make
        // a patch.
        if (prim != nullptr) info[1].prim = std::make_unique<PrimitiveDef>(*prim);
    }
    int run(int plnflg, int primflg) {
        // Every other system setting is zero. Across the cases below, plnflg 2 makes plane patches
        // and primflg 2 makes cylinder patches.
        SysParam sys{};
        sys.plnflg = plnflg;
        sys.primflg = primflg;
        // The 1 is the count of surfaces, so only indices 0..1 of the tables are read.
        return srfitGenPrimitiveSurf(mesh.mesh, 1, flags.data(), fclass.data(), surfmap.data(),
                                     info, sys, made.data(), surfaces.data());
    }
};

TEST(PrimitivePatch, PlaneRegionGetsItsBoxWidenedByAFifthAtEachEnd) {
    const PrimitiveDef p = turnedPlane();
    OneSurface one(planeSoup(p), kRegionPlane, &p);
    ASSERT_EQ(one.mesh.status, 0);
    // Trace number 26229 is the one that writes the "iregion=" and "plane=" lines read back below.
    surftoolsfix::TraceLog log({26229});
    ASSERT_EQ(one.run(2, 0), 0);
    const std::string text = log.text();
    EXPECT_EQ(surftoolsfix::loggedValues(text, "iregion="), std::vector<double>{1});
    EXPECT_EQ(surftoolsfix::loggedValues(text, "plane="), std::vector<double>{1});
    ASSERT_EQ(one.made[1], 1);
    const Bsf& s = one.surfaces[1];
    EXPECT_EQ(s.mu, 1);
    EXPECT_EQ(s.mv, 1);
    EXPECT_EQ(s.nsgmu, 1);
    EXPECT_EQ(s.nsgmv, 1);
    ASSERT_EQ(s.ncpu * s.ncpv, 4);
    // The box is [0, 10] x [0, 4] in the plane frame, widened by a fifth of its width at each end:
    // 10 / 5 = 2 gives [-2, 12], and 4 / 5 = 0.8 gives [-0.8, 4.8].
    const double ku[4] = {-2, -2, 12, 12}, kv[4] = {-0.8, -0.8, 4.8, 4.8};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(s.knotu[i], ku[i], 1e-9);
        EXPECT_NEAR(s.knotv[i], kv[i], 1e-9);
    }
    // The corners are in control-point order, with u fastest.
    const double corners[4][2] = {{-2, -0.8}, {12, -0.8}, {-2, 4.8}, {12, 4.8}};
    for (int c = 0; c < 4; c++) {
        for (int k = 0; k < 3; k++) {
            const double expect =
                p.point[k] + corners[c][0] * p.axis0[k] + corners[c][1] * p.axis1[k];
            EXPECT_NEAR(s.cp[3 * c + k], expect, 1e-9) << "corner " << c;
        }
    }
    // A zero weight count means the patch is polynomial, not rational.
    EXPECT_EQ(s.nwgtu * s.nwgtv, 0);
}

TEST(PrimitivePatch, SystemFlagsChooseWhichShapesGetPatches) {
    const PrimitiveDef p = turnedPlane();
    const PrimitiveDef c = zCylinder(2.0);
    PrimitiveDef sphere{};
    sphere.axis0[0] = sphere.axis1[1] = sphere.axis2[2] = 1.0;
    sphere.radius = 2.0;
    struct Case {
        int shape, plnflg, primflg, made;
    };
    // A plane is patched only under plnflg 2 and a cylinder only under primflg 2. Flag value 1
    // patches neither, and a sphere gets no patch even with both flags at 2.
    const Case cases[] = {
        {kRegionPlane, 2, 0, 1},    {kRegionCylinder, 2, 0, 0}, {kRegionPlane, 0, 2, 0},
        {kRegionCylinder, 0, 2, 1}, {kRegionPlane, 1, 1, 0},    {kRegionCylinder, 1, 1, 0},
        {kRegionSphere, 2, 2, 0},
    };
    for (const Case& k : cases) {
        const std::vector<double> soup = k.shape == kRegionPlane ? planeSoup(p)
                                         : k.shape == kRegionCylinder
                                             ? cylinderSoup(2.0, 120, 8)
                                             : makeSphere(2.0, 6, 8).corners;
        const PrimitiveDef* prim =
            k.shape == kRegionPlane ? &p : (k.shape == kRegionCylinder ? &c : &sphere);
        OneSurface one(soup, k.shape, prim);
        ASSERT_EQ(one.mesh.status, 0);
        surftoolsfix::TraceLog log({26229});
        EXPECT_EQ(one.run(k.plnflg, k.primflg), 0);
        const std::string text = log.text();
        EXPECT_EQ(one.made[1], k.made) << "shape " << k.shape << " flags " << k.plnflg << k.primflg;
        EXPECT_EQ(one.surfaces[1].mu != 0, k.made == 1);
        // Each case still logs region 1 exactly once, whether or not a patch was made.
        EXPECT_EQ(surftoolsfix::loggedValues(text, "iregion="), std::vector<double>{1});
        EXPECT_EQ(text.find("Error occured"), std::string::npos);
    }
}

TEST(PrimitivePatch, UnflaggedOrShapelessSurfaceIsNotLoggedAndKeepsItsMadeFlag) {
    const PrimitiveDef p = turnedPlane();
    for (int variant = 0; variant < 2; variant++) {
        OneSurface one(planeSoup(p), kRegionPlane, &p);
        // Variant 0 unflags the surface and variant 1 clears its shape. In both, the surface is
        // passed over before anything is logged.
        if (variant == 0) one.flags[1] = 0;
        if (variant == 1) one.fclass[1].shape = 0;
        // 7 is a sentinel: it must survive, which shows that a skipped surface's made entry is
        // never written.
        one.made[1] = 7;
        surftoolsfix::TraceLog log({26229});
        EXPECT_EQ(one.run(2, 2), 0);
        EXPECT_TRUE(surftoolsfix::loggedValues(log.text(), "iregion=").empty());
        EXPECT_EQ(one.made[1], 7);
    }
}

TEST(PrimitivePatch, AngularRangeIsWidenedByAFifthAndClampedToOneTurnAboutItsCentre) {
    const double cases[][4] = {
        {0, 100, -20, 120}, {0, 340, -10, 350}, {10, 310, -20, 340}, {-50, 250, -80, 280}};
    for (const auto& k : cases) {
        double r[2] = {k[0], k[1]};
        srfitWidenAngleRange(r);
        EXPECT_NEAR(r[0], k[2], 1e-9);
        EXPECT_NEAR(r[1], k[3], 1e-9);
    }
}

TEST(PrimitivePatch, CylinderOf340DegreesGetsAFullTurnPatchOnTheCylinder) {
    const double r = 2.0;
    const PrimitiveDef c = zCylinder(r);
    // 34 segments of 10 degrees cover 0..340 degrees.
    OneSurface one(cylinderSoup(r, 340, 34), kRegionCylinder, &c);
    ASSERT_EQ(one.mesh.status, 0);
    ASSERT_EQ(one.run(0, 2), 0);
    ASSERT_EQ(one.made[1], 1);
    const Bsf& s = one.surfaces[1];
    // Height 0..3 widened by 0.6 at each end; the arc length of one full turn (not 476 degrees).
    EXPECT_NEAR(s.brku[s.nsgmu] - s.brku[0], 4.2, 1e-9);
    EXPECT_NEAR(s.brkv[s.nsgmv] - s.brkv[0], 2 * kPi * r, 1e-9);
    // Every point of the patch lies on the cylinder, and the patch closes on itself.
    for (double fu : {0.0, 0.5, 1.0}) {
        for (double fv : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const double uv[2] = {s.brku[0] + fu * (s.brku[s.nsgmu] - s.brku[0]),
                                  s.brkv[0] + fv * (s.brkv[s.nsgmv] - s.brkv[0])};
            double pt[3];
            ASSERT_EQ(cagdEvalBsf(s, uv, pt), 0);
            EXPECT_NEAR(std::hypot(pt[0], pt[1]), r, 1e-9);
            // The u parameter runs linearly with height, from -0.6 at brku[0] to 3.6.
            EXPECT_NEAR(pt[2], -0.6 + 4.2 * fu, 1e-9);
        }
        const double a[2] = {s.brku[0] + fu * (s.brku[s.nsgmu] - s.brku[0]), s.brkv[0]};
        const double b[2] = {a[0], s.brkv[s.nsgmv]};
        double pa[3], pb[3];
        ASSERT_EQ(cagdEvalBsf(s, a, pa), 0);
        ASSERT_EQ(cagdEvalBsf(s, b, pb), 0);
        // The first and last v give the same point, so the full-turn patch closes on itself.
        for (int k = 0; k < 3; k++) EXPECT_NEAR(pa[k], pb[k], 1e-9);
    }
    // The seam lies at the centre of the covered range + 180 degrees: 170 + 180 = 350 degrees.
    const double seam[2] = {0.0, s.brkv[0]};
    double ps[3];
    ASSERT_EQ(cagdEvalBsf(s, seam, ps), 0);
    // The angle is measured from axis1 (x) towards axis2 (-y), so 350 degrees reads as -10.
    EXPECT_NEAR(std::atan2(-ps[1], ps[0]) * 180 / kPi, -10.0, 1e-6);
}

TEST(PrimitivePatch, FailedPatchIsLoggedAndLeftUnmadeWhileTheOthersAreMade) {
    // Three plane surfaces on one grid: the middle one names a region without a primitive.
    const PrimitiveDef p = turnedPlane();
    NamedMesh mesh = buildNamed(planeSoup(p));
    ASSERT_EQ(mesh.status, 0);
    const int nloop = mesh.mesh.loop.num;
    std::vector<int> surfmap(static_cast<size_t>(nloop), 0);
    // Integer division splits loops 1..nloop-1 into three runs, giving surfaces 1, 2, 3; the last
    // loop gives 1 + (nloop - 2) × 3 / (nloop - 1) = 3.
    for (int l = 1; l < nloop; l++) surfmap[l] = 1 + (l - 1) * 3 / (nloop - 1);
    std::vector<FragmentClass> fclass(4);
    std::vector<RegionInfo> info(4);
    for (int i = 1; i <= 3; i++) {
        fclass[i].shape = kRegionPlane;
        fclass[i].region = i;
        info[i].type = kRegionPlane;
        if (i != 2) info[i].prim = std::make_unique<PrimitiveDef>(p);
    }
    for (int lastFails = 0; lastFails < 2; lastFails++) {
        // The second pass moves the missing primitive from region 2 to region 3, so the failure is
        // also checked when it is the last surface.
        if (lastFails == 1) {
            info[2].prim = std::make_unique<PrimitiveDef>(p);
            info[3].prim.reset();
        }
        std::vector<unsigned char> flags = {0, 1, 1, 1};
        std::vector<int> made(4, 0);
        std::vector<Bsf> surfaces(4);
        SysParam sys{};
        sys.plnflg = 2;
        surftoolsfix::TraceLog log({26229});
        EXPECT_EQ(srfitGenPrimitiveSurf(mesh.mesh, 3, flags.data(), fclass.data(), surfmap.data(),
                                        info, sys, made.data(), surfaces.data()),
                  0);
        const std::string text = log.text();
        const int bad = lastFails == 1 ? 3 : 2;
        for (int i = 1; i <= 3; i++) EXPECT_EQ(made[i], i == bad ? 0 : 1) << "surface " << i;
        EXPECT_EQ(surfaces[bad].mu, 0);
        // The log text is matched exactly as the code writes it.
        EXPECT_NE(text.find("Error occured  srfitGenPrimitiveSurf"), std::string::npos);
        // All three regions are logged in order, so one failed patch does not stop the loop over
        // the surfaces.
        EXPECT_EQ(surftoolsfix::loggedValues(text, "iregion="), (std::vector<double>{1, 2, 3}));
    }
}

TEST(PrimitivePatch, SurfaceNumberBeyondTheTableIsRefusedWithTheGroupingStatus) {
    const PrimitiveDef p = turnedPlane();
    OneSurface one(planeSoup(p), kRegionPlane, &p);
    // Surface 5 lies beyond the two-entry tables, so the call returns status 2 and leaves surface
    // 1 unmade.
    one.surfmap[1] = 5;
    EXPECT_EQ(one.run(2, 2), 2);
    EXPECT_EQ(one.made[1], 0);
}

}  // namespace
