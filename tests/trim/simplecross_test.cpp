// The crossing check of the simple curves: which regions get marked, which loops are examined.
#include "trim/simplecross.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bspline/knots.h"
#include "tests/trim/cross_support.h"
#include "tests/trim/trace_support.h"

using crosstest::line2D;
using crosstest::polyline2D;
using trimtest::countOf;
using trimtest::intLine;

namespace {

const double kTol[2] = {0.01, 0.5};

std::vector<Bcv> plainSquare() {
    return {line2D(0, 0, 20, 0), line2D(20, 0, 20, 20), line2D(20, 20, 0, 20), line2D(0, 20, 0, 0)};
}

// Two straight curves crossing between fixed ends.
std::vector<Bcv> bowTie() {
    return {line2D(-10, -10, 10, 10), line2D(10, 10, 10, -10), line2D(10, -10, -10, 10),
            line2D(-10, 10, -10, -10)};
}

// A loop of two curves whose control polygons cross.
std::vector<Bcv> crossingPair() {
    return {polyline2D({0, 0, 10, 10, 20, 0}), polyline2D({20, 0, 10, 12, 5, -5, 0, 0})};
}

// A region topology built loop by loop, with one simple curve per line.
struct Fixture {
    BrepModel topo;
    SimpleCurve curves;
    SimpleSurface simple;
    std::vector<unsigned char> rflags;
    int nline = 0;
    int nloop = 0;

    Fixture(int nreg, int loops, int lines) {
        topoAlcBrepModel(nreg + 1, loops + 1, lines + 1, 2, &topo);
        topo.faces.num = nreg;
        topo.loops.num = loops;
        topo.lines.num = lines;
        srfit3AlcSimpleCurve(lines, &curves);
        srfit3AlcSimpleSurface(nreg, &simple);
        for (RegionProp& f : simple.frames) {
            f.axisX[0] = 1;
            f.axisY[1] = 1;
        }
        rflags.assign(static_cast<size_t>(nreg + 1), 1);
        rflags[0] = 0;
    }

    // Appends a loop of face `region` made of the curves; with `against` every line runs the
    // other way (its curve stored turned round, sense -1). `missing`: a line without a curve.
    void addLoop(int region, const std::vector<Bcv>& loop, bool against = false, int missing = -1) {
        nloop += 1;
        BrepLoop& lp = topo.loops.entries[static_cast<size_t>(nloop)];
        lp.face = region;
        lp.nline = static_cast<int>(loop.size());
        for (size_t j = 0; j < loop.size(); j++) {
            nline += 1;
            lp.line.push_back(nline);
            lp.sense.push_back(against ? -1 : 1);
            BrepLine& line = topo.lines.entries[static_cast<size_t>(nline)];
            line.lface = region;
            line.rface = 100 + nline;
            if (static_cast<int>(j) == missing) continue;
            Bcv& c = curves.curves[static_cast<size_t>(nline)];
            if (against) {
                EXPECT_EQ(cagdFlipBcv(loop[j], &c), 0);
            } else {
                c = loop[j];
            }
            curves.flags[static_cast<size_t>(nline)] = 1;
        }
        BrepFace& face = topo.faces.entries[static_cast<size_t>(region)];
        face.nloop += 1;
        face.loop.push_back(nloop);
    }
};

class SimpleCross : public trimtest::TraceTest {
  protected:
    void SetUp() override {
        TraceTest::SetUp();
        traceOn(26294);
    }
};

}  // namespace

TEST_F(SimpleCross, MarksTheRegionsWithACrossingLoop) {
    Fixture f(6, 8, 30);
    f.addLoop(1, plainSquare());
    f.addLoop(1, bowTie());            // region 1: one crossing loop among two
    f.addLoop(2, crossingPair());      // a loop of two lines is not examined
    f.addLoop(3, bowTie(), false, 2);  // a line without a simple curve
    f.addLoop(4, bowTie());            // region flag 0
    f.addLoop(5, bowTie(), true);      // every line used against its direction
    f.addLoop(6, plainSquare());
    f.addLoop(6, plainSquare());
    f.rflags[4] = 0;
    std::vector<char> marks;
    ASSERT_EQ(
        srfit3ExtraInitXrossSimpleCurve(f.topo, 6, f.rflags, f.curves, f.simple, kTol, &marks), 0);
    EXPECT_EQ(marks, (std::vector<char>{0, 1, 0, 0, 0, 1, 0}));
    const std::string log = this->log();
    // Region 1's second loop, with the faces of its last line (line 8).
    const size_t at = log.find(intLine("isurf=", 1));
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(log.find(intLine("\t\tiblop=", 1), at), std::string::npos);
    EXPECT_NE(log.find(intLine("\t\t\t\tleft=", 1), at), std::string::npos);
    EXPECT_NE(log.find(intLine("\t\t\t\tright=", 108), at), std::string::npos);
    EXPECT_EQ(countOf(log, "<isurf=>"), 2);

    // The check as the surface stage runs it.
    int xnum = -1;
    ASSERT_EQ(srfit3CheckXrossSimpleCurve(f.topo, 6, f.rflags, f.curves, f.simple, kTol, &xnum), 0);
    EXPECT_EQ(xnum, 2);
    const std::string log2 = this->log();
    EXPECT_NE(log2.find(intLine("xross_simple_surf=", 1)), std::string::npos);
    EXPECT_NE(log2.find(intLine("xross_simple_surf=", 5)), std::string::npos);
    EXPECT_EQ(countOf(log2, "<xross_simple_surf=>"), 2);
    EXPECT_NE(log2.find(intLine("*xnum=", 2)), std::string::npos);
    // The curves are left as they were.
    EXPECT_EQ(f.curves.curves[5].cp, bowTie()[0].cp);
}

TEST_F(SimpleCross, RegionsOutsideTheTablesAreNotExamined) {
    // Region 2 has a crossing loop but no face in the topology and no frame.
    Fixture f(1, 1, 4);
    f.addLoop(1, bowTie());
    std::vector<unsigned char> rflags = {0, 1, 1};
    std::vector<char> marks;
    ASSERT_EQ(srfit3ExtraInitXrossSimpleCurve(f.topo, 2, rflags, f.curves, f.simple, kTol, &marks),
              0);
    EXPECT_EQ(marks, (std::vector<char>{0, 1, 0}));
}
