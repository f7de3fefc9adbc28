// Flex-surface deformation on the BOX: the limits logged without loops, surfaces whose gap
// exceeds maxtol left alone, and faces moved off the box brought onto their boundary vertices.
#include "surface/flexdeform.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/surface/local_box.h"

namespace {

using namespace localbox;

// The box with the fit controls and fitting errors of the flex method.
struct FlexBox : LocalBox {
    // Seven entries so faces can be indexed 1 to 6 directly; entry 0 is never set and keeps its
    // default.
    std::vector<FragmentClass> fclass = std::vector<FragmentClass>(7, FragmentClass{});
    std::vector<SurfFitErr> ferr = std::vector<SurfFitErr>(7);
    explicit FlexBox(const double off[7]) : LocalBox(off) {
        for (int i = 1; i <= 6; i++) {
            fctrl[Size(i)].weight = 1.0;
            fctrl[Size(i)].fairu = 0.01;
            fctrl[Size(i)].fairv = 0.01;
            // Face i gets maxerr 0.01·i, so the six errors run from 0.01 to 0.06 and average 0.21
            // / 6 = 0.035, the uppertol the first test expects.
            ferr[Size(i)].maxerr = 0.01 * i;
        }
    }
    // tol is taken by value and only its address is passed on, so whatever the deformation writes
    // there never reaches the caller.
    int run(int method, int loops, double maxtol, double tol) {
        return srfit2DeformFlexSurf(&con, method, 0.5, loops, 5.0, 0.05, maxtol, &tol, 6, made(),
                                    frames.data(), fclass.data(), fctrl.data(), ferr.data(),
                                    surf.data());
    }
};

TEST(FlexDeform, NoLoopLogsTheSettingsAndLimitsOnly) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    FlexBox b(off);
    ASSERT_EQ(b.status, 0);
    // Copy of the vertex coordinates, compared at the end to show that a run with zero loops
    // leaves them untouched.
    const std::vector<double> vx = b.con.vrtxXyz;
    TraceLog log;
    ASSERT_EQ(b.run(1, 0, 1.0, 0.01), 0);
    const std::string text = log.text();
    // Mean maxerr 0.035; limits 1.2 max(0.035, maxerr).
    const std::vector<double> upper = valuesOf(text, "uppertol=");
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_NEAR(upper[0], 0.035, 1e-8);
    EXPECT_EQ(countOf(text, "errlim="), 1);
    // Faces 1 to 3 have maxerr below 0.035, so each gets 1.2 × 0.035 = 0.042; faces 4 to 6 get 1.2
    // × 0.04, 0.05 and 0.06, giving 0.048, 0.06 and 0.072.
    const double lim[7] = {0, 0.042, 0.042, 0.042, 0.048, 0.06, 0.072};
    const std::string at = text.substr(text.find("<errlim=>"));
    // std::to_string writes six decimals, so 0.042 becomes "0.042000", and its first five
    // characters "0.042" are looked for in the log from the errlim label onward.
    for (int i = 1; i <= 6; i++)
        EXPECT_NE(at.find(std::to_string(lim[i]).substr(0, 5)), std::string::npos) << i;
    EXPECT_EQ(countOf(text, "*top_error="), 0);
    EXPECT_EQ(countOf(text, "msurf="), 0);
    EXPECT_EQ(countOf(text, "*loop="), 0);
    EXPECT_EQ(b.con.vrtxXyz, vx);
}

TEST(FlexDeform, SurfaceWhoseGapExceedsMaxtolIsNeverRefitted) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    FlexBox b(off);
    ASSERT_EQ(b.status, 0);
    std::vector<std::vector<double>> nets;
    for (int i = 0; i <= 6; i++) nets.push_back(b.surf[Size(i)].cp);
    TraceLog log;
    // maxtol 1e-4 lies far below the 0.05 offset of every face, so no new surface is kept: cntnum
    // is logged once as 0, and each control net matches its copy.
    ASSERT_EQ(b.run(1, 2, 1e-4, 1e-5), 0);
    const std::string text = log.text();
    EXPECT_EQ(countOf(text, "msurf="), 0);
    EXPECT_EQ(valuesOf(text, "cntnum="), std::vector<double>{0.0});
    for (int i = 1; i <= 6; i++) EXPECT_EQ(b.surf[Size(i)].cp, nets[Size(i)]) << "face " << i;
}

TEST(FlexDeform, FacesOffTheBoxCloseTheirLargestGap) {
    const double off[7] = {0, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    // A fresh box for each method, because every run changes the box it works on.
    for (int method : {1, 2, 3}) {
        FlexBox b(off);
        ASSERT_EQ(b.status, 0);
        const double before = vertexGap(b);
        TraceLog log;
        ASSERT_EQ(b.run(method, 2, 1.0, 0.01), 0) << method;
        const double after = vertexGap(b);
        EXPECT_GT(before, 0.04);
        EXPECT_LT(after, before) << "method " << method;
        const std::vector<double> cnt = valuesOf(log.text(), "cntnum=");
        ASSERT_EQ(cnt.size(), 1u);
        EXPECT_GT(cnt[0], 0.0) << "method " << method;
    }
}

}  // namespace
