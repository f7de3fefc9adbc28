// Small queries on curve and surface records: how far a control net reaches beyond a box.
#include "bspline/queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A record holding only the given control points (x y z each).
Bsf netOf(std::vector<double> cp) {
    Bsf s;
    s.cp = std::move(cp);
    return s;
}

TEST(NetReach, LargestExcessOfAnyCoordinateBeyondTheBox) {
    const double lo[3] = {0, 0, 0}, hi[3] = {10, 5, 1};
    struct Case {
        const char* name;
        std::vector<double> cp;
        double reach;
    };
    const Case cases[] = {
        {"inside and on the box", {0, 0, 0, 10, 5, 1, 3, 2, 0.5}, 0.0},
        {"below in x", {-2, 1, 0.5}, 2.0},
        {"above in z, below in y", {5, -0.5, 4, 1, 1, 1}, 3.0},
        {"the largest of several", {11, 0, 0, 0, 12, 0, 0, 0, -7}, 7.0},
        {"no point", {}, 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(netReach(netOf(c.cp), lo, hi), c.reach) << c.name;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(netReach(netOf({1, nan, 0}), lo, hi), HUGE_VAL);
    EXPECT_EQ(netReach(netOf({1, 1, HUGE_VAL}), lo, hi), HUGE_VAL);
}

TEST(NetReach, BeyondTheBoxOfPoints) {
    const double pts[9] = {0, 0, 0, 4, -1, 2, 1, 3, 1};  // box [0, 4] x [-1, 3] x [0, 2]
    EXPECT_DOUBLE_EQ(netReachBeyond(netOf({2, 0, 1, 4, 3, 2}), 3, pts), 0.0);
    EXPECT_DOUBLE_EQ(netReachBeyond(netOf({2, -6, 1}), 3, pts), 5.0);
    EXPECT_DOUBLE_EQ(netReachBeyond(netOf({2, 0, 2.5}), 3, pts), 0.5);
    EXPECT_DOUBLE_EQ(netReachBeyond(netOf({2, -6, 1}), 1, pts), 6.0);  // the first point alone
    EXPECT_EQ(netReachBeyond(netOf({2, -6, 1}), 0, pts), 0.0);
}

}  // namespace
