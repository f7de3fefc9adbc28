// The sweep pair-merge drivers give a pair whose two regions come from one classification region
// the tolerance factor bindrate, and every other open pair the factor 1: the loop's second angle
// test then allows bindrate times the base angle tolerance for the first kind of pair only.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bspline/records.h"
#include "merge/pairmerge.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/support/grids.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

size_t at(int i) {
    return static_cast<size_t>(i);
}

// The bilinear plane z = 0 over [x0, x1] x [y0, y1].
Bsf planeZ0(double x0, double x1, double y0, double y1) {
    Bsf s;
    const double knot[4] = {0, 0, 1, 1};
    const double net[12] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
    EXPECT_EQ(cagdAlcBsf(2, 2, 0, 0, 1, 1, 4, 4, &s), 0);
    EXPECT_EQ(cagdSetBsf(1, 1, 4, knot, 4, knot, 2, 2, net, 0, 0, nullptr, &s), 0);
    return s;
}

// Tilts of the columns 6..9 of the ramp, degrees.
constexpr double kTilt[4] = {0.0, 4.0, 8.0, 12.0};

// GRID(10, 2) bent into a ramp: columns 0..5 flat in z = 0 (region 2, area 12), columns 6..9
// each a unit square turned about its left edge by its tilt (region 1, area 8). Region 1 is not
// flat (its polygons spread about 4 degrees round its mean normal), so no flatness test closes
// the pair; against the plane of region 2 its polygons make the angles kTilt.
Point3 rampPoint(int i, int j) {
    double x = std::min(i, 6), z = 0.0;
    for (int c = 6; c < i; c++) {
        x += std::cos(kTilt[c - 6] * kPi / 180.0);
        z += std::sin(kTilt[c - 6] * kPi / 180.0);
    }
    return Point3{x, double(j), z};
}

}  // namespace

// Mode 1 refuses a merge when the smaller region's RMS angle against the larger region's
// surface exceeds factor x angtol. Here that angle is sqrt(mean of kTilt^2) = 7.48 degrees
// (equal polygon areas), so the merge happens exactly when the factor the driver chose lifts the
// tolerance to it: bindrate when the FragmentClass entries of the two regions name one
// classification region, 1 otherwise.
TEST(SweepPairMerge, OneClassificationRegionWidensTheAngleToleranceByBindrate) {
    double sum = 0.0;
    for (double t : kTilt) sum += t * t;
    const double rms = std::sqrt(sum / 4.0);
    ASSERT_NEAR(rms, 7.483, 1e-3);
    struct Case {
        const char* what;
        double angtol, bindrate;
        bool oneClassRegion;
        bool merges;
    };
    const Case cases[] = {
        {"one class region, 1.5 x 6 covers it", 6.0, 1.5, true, true},
        {"two class regions, factor 1", 6.0, 1.5, false, false},
        {"one class region, 1.2 x 6 falls short", 6.0, 1.2, true, false},
        {"two class regions, 8 covers it", 8.0, 0.5, false, true},
        {"one class region, 0.5 x 8 falls short", 8.0, 0.5, true, false},
    };
    auto paint = [](int l) {
        int i = 0, j = 0;
        grids::quadOf(l, 10, &i, &j);
        return i >= 6 ? 1 : 2;
    };
    for (const Case& c : cases) {
        for (int variant = 1; variant <= 3; variant++) {
            SCOPED_TRACE(testing::Message() << c.what << ", variant " << variant);
            NamedMesh m = grids::gridMesh(10, 2, rampPoint);
            ASSERT_EQ(m.status, 0);
            const PolygonProp prop = polygonPropsOf(m.mesh);
            std::vector<int> map = grids::paint(m.mesh, paint);
            std::vector<unsigned char> flags = grids::flagsOf(map, 2);
            std::vector<PolyProxy> proxies(3, PolyProxy{});
            std::vector<FlexProxy> surfaces(3);
            for (int j = 1; j <= 2; j++) surfaces[at(j)] = planeZ0(-1, 12, -1, 3);
            std::vector<double> weight(at(m.mesh.loop.num), 0.0);
            std::vector<int> emarks(at(m.mesh.edge.num), 0);
            std::vector<FragmentClass> fclass(3, FragmentClass{});
            fclass[1].region = 7;
            fclass[2].region = c.oneClassRegion ? 7 : 8;
            const std::vector<double> allowance(3, 0.0);
            int status = -1;
            const int kind = 0, mode = 1;
            const double distol = 0.1, maxangtol = 20.0, realrate = 0.2;
            if (variant == 1)
                status = srfit4MergePairSweepSurf1(m.mesh, prop, emarks.data(), kind, mode, distol,
                                                   c.angtol, maxangtol, c.bindrate, realrate, 2,
                                                   flags.data(), proxies.data(), surfaces.data(),
                                                   fclass.data(), map.data(), weight.data());
            else if (variant == 2)
                status = srfit4MergePairSweepSurf2(m.mesh, prop, emarks.data(), kind, mode, distol,
                                                   c.angtol, maxangtol, c.bindrate, realrate, 0.0,
                                                   2, flags.data(), proxies.data(), surfaces.data(),
                                                   fclass.data(), map.data(), weight.data());
            else
                status = srfit4MergePairSweepSurf3(
                    m.mesh, prop, emarks.data(), kind, mode, distol, c.angtol, maxangtol,
                    c.bindrate, realrate, allowance.data(), 2, flags.data(), proxies.data(),
                    surfaces.data(), fclass.data(), map.data(), weight.data());
            EXPECT_EQ(status, 0);
            // The larger region 2 survives a merge.
            for (int l = 1; l < m.mesh.loop.num; l++)
                ASSERT_EQ(map[at(l)], c.merges ? 2 : paint(l)) << l;
            EXPECT_EQ(flags,
                      (std::vector<unsigned char>{0, static_cast<unsigned char>(!c.merges), 1}));
            for (Bsf& s : surfaces) cagdFreBsf(&s);
        }
    }
}
