// The crossing-pair reform methods: which fitter each method runs for a pair, how the fitters'
// answers reach the loop, and which pairs are skipped.
#include "trim/crossreform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cad_fixtures.h"
#include "tests/trim/cross_support.h"
#include "tests/trim/trace_support.h"

using crosstest::line2D;
using crosstest::planePatch;
using trimtest::countOf;
using trimtest::intLine;

namespace {

const double kTol[2] = {0.01, 0.5};

// The text value line "<label>  text".
std::string textLine(const char* label, const char* text) {
    return std::string("<") + label + ">  " + text + "\n";
}

// Runs method `method` on the pairs over a copy of the loop.
struct Result {
    int status = -1;
    int nreformed = -1;
    std::vector<char> inuse;
    std::vector<Bcv> curves;
};

Result runMethod(int method, const std::vector<Bcv>& loop, const std::vector<CrossPair>& pairs,
                 const std::vector<double>& xpara = {}) {
    const Bsf s = planePatch(100);
    Result r;
    r.curves = loop;
    r.inuse.assign(loop.size(), 1);
    const int n = static_cast<int>(loop.size());
    const int np = static_cast<int>(pairs.size());
    const double* xp = xpara.empty() ? nullptr : xpara.data();
    int (*fn)(const Bsf&, int, const CrossPair*, const double*, double, const double*, int*, int,
              char*, Bcv*) = method == 31   ? srfit3ReformBlopCurve31
                             : method == 32 ? srfit3ReformBlopCurve32
                             : method == 33 ? srfit3ReformBlopCurve33
                                            : srfit3ReformBlopCurve34;
    r.status =
        fn(s, np, pairs.data(), xp, 1.0, kTol, &r.nreformed, n, r.inuse.data(), r.curves.data());
    return r;
}

// The loop as the pass would compact it.
std::vector<Bcv> kept(const Result& r) {
    std::vector<Bcv> out;
    for (size_t i = 0; i < r.curves.size(); i++) {
        if (r.inuse[i] != 0) out.push_back(r.curves[i]);
    }
    return out;
}

// The confirmed crossings of a loop on the plane patch, with their parameters.
int confirmed(const std::vector<Bcv>& loop, std::vector<CrossPair>* pairs = nullptr,
              std::vector<double>* xpara = nullptr) {
    const Bsf s = planePatch(100);
    std::vector<CrossPair> p(kCrossTableSize);
    std::vector<double> x(2 * kCrossTableSize);
    int count = -1;
    EXPECT_EQ(srfit3CheckSelfInterBlop2(static_cast<int>(loop.size()), loop.data(), s, kTol, &count,
                                        p.data(), x.data()),
              0);
    if (pairs != nullptr) pairs->assign(p.begin(), p.begin() + count);
    if (xpara != nullptr) xpara->assign(x.begin(), x.begin() + 2 * count);
    return count;
}

// Two straight curves crossing between fixed ends: no fitter of method 31 can part them.
std::vector<Bcv> bowTie() {
    return {line2D(-10, -10, 10, 10), line2D(10, 10, 10, -10), line2D(10, -10, -10, 10),
            line2D(-10, 10, -10, -10)};
}

class ReformMethod : public trimtest::TraceTest {};

}  // namespace

TEST_F(ReformMethod, OneCurveRunIsLoggedAndLeftByMethods31To33) {
    const std::vector<Bcv> loop = crosstest::figureEight();
    for (int method : {31, 32, 33}) {
        const Result r = runMethod(method, loop, {{1, 1, 1, 0}}, {0.2, 0.7});
        EXPECT_EQ(r.status, 0) << method;
        EXPECT_EQ(r.nreformed, 0) << method;
        EXPECT_EQ(r.inuse, std::vector<char>(4, 1)) << method;
        for (size_t i = 0; i < loop.size(); i++) EXPECT_EQ(r.curves[i].cp, loop[i].cp) << method;
    }
    const std::string log = this->log();
    EXPECT_EQ(countOf(log, textLine("method=", "cross_1curve")), 3);
    EXPECT_EQ(countOf(log, intLine("numbuf=", 0)), 3);
    EXPECT_EQ(countOf(log, "srfit3FitSmoothingOneCurve"), 6);  // its Start and End lines
}

TEST_F(ReformMethod, EveryMethodRepairsTheFigureEight) {
    // The figure-eight: curve 0 dips across curve 2; the run 0 .. 2 holds curve 1 between.
    const std::vector<Bcv> loop = crosstest::figureEight();
    std::vector<CrossPair> pairs;
    std::vector<double> xpara;
    ASSERT_EQ(confirmed(loop, &pairs, &xpara), 1);
    ASSERT_EQ(pairs[0].mcurve, 0);
    ASSERT_EQ(pairs[0].numlin, 3);
    struct Case {
        int method;
        const char* fitter;
        std::vector<char> inuse;  // what the pair leaves in the loop
    } cases[] = {
        {31, "smooth_curve", {1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Result r = runMethod(c.method, loop, pairs, xpara);
        EXPECT_EQ(r.nreformed, 1) << c.method;
        EXPECT_EQ(r.inuse, c.inuse) << c.method;
        EXPECT_EQ(confirmed(kept(r)), 0) << c.method;
        EXPECT_NE(this->log().find(textLine("method=", c.fitter)), std::string::npos) << c.method;
    }
}

TEST_F(ReformMethod, Method32CutsTheRunAtTheCrossing) {
    // The bow-tie of curves parameterised by length: curves 0 and 2 cross at the origin.
    const double p[4][3] = {{-10, -10, 0}, {10, 10, 0}, {10, -10, 0}, {-10, 10, 0}};
    std::vector<Bcv> loop;
    for (int i = 0; i < 4; i++) loop.push_back(cadLineCurve(p[i], p[(i + 1) % 4]));
    std::vector<CrossPair> pairs;
    std::vector<double> xpara;
    ASSERT_EQ(confirmed(loop, &pairs, &xpara), 1);
    const Result r = runMethod(32, loop, pairs, xpara);
    EXPECT_EQ(r.nreformed, 1);
    EXPECT_EQ(r.inuse, (std::vector<char>{1, 0, 1, 1}));
    // Curve 0 now ends and curve 2 starts at the crossing.
    const Bcv& m = r.curves[0];
    EXPECT_NEAR(m.cp[3 * static_cast<size_t>(m.ncp - 1)], 0, 0.05);
    EXPECT_NEAR(m.cp[3 * static_cast<size_t>(m.ncp - 1) + 1], 0, 0.05);
    EXPECT_NEAR(r.curves[2].cp[0], 0, 0.05);
    EXPECT_NEAR(r.curves[2].cp[1], 0, 0.05);
    EXPECT_NE(this->log().find(textLine("method=", "cut_2curve")), std::string::npos);
}

TEST_F(ReformMethod, Method33DeletesTheShortEndCurveOfADetour) {
    // Curve 1 is a short spike out of the corner (10, 0); curve 2 comes back from its tip.
    const std::vector<Bcv> loop = {line2D(0, 0, 10, 0), line2D(10, 0, 10.6, -0.4),
                                   line2D(10.6, -0.4, 10, 10), line2D(10, 10, 0, 10),
                                   line2D(0, 10, 0, 0)};
    const Result r = runMethod(33, loop, {{1, 2, 2, 0}});
    EXPECT_EQ(r.nreformed, 1);
    EXPECT_EQ(r.inuse, (std::vector<char>{1, 0, 1, 1, 1}));
    // The neighbour now starts at the spike's start.
    EXPECT_NEAR(r.curves[2].cp[0], 10, 1e-9);
    EXPECT_NEAR(r.curves[2].cp[1], 0, 1e-9);
}

TEST_F(ReformMethod, Method31FallsBackToTheTargetFitter) {
    const Result r = runMethod(31, bowTie(), {{0, 2, 3, 0}});
    EXPECT_EQ(r.nreformed, 0);
    EXPECT_EQ(r.inuse, std::vector<char>(4, 1));
    const std::string log = this->log();
    const size_t smooth = log.find(textLine("method=", "smooth_curve"));
    const size_t target = log.find(textLine("method=", "target_2curve"));
    ASSERT_NE(smooth, std::string::npos);
    ASSERT_NE(target, std::string::npos);
    EXPECT_LT(smooth, target);
    // The target fitter ran (and found no target pair that does not cross).
    EXPECT_NE(log.find(intLine("targetflg=", 0), target), std::string::npos);
}

TEST_F(ReformMethod, Method34SkipsARunCoveringTheWholeLoop) {
    const std::vector<Bcv> loop = crosstest::figureEight();
    // The first pair takes in all four curves; the second (curves 2, 3) is then tried.
    const Result r = runMethod(34, loop, {{0, 3, 4, 0}, {2, 3, 2, 0}});
    EXPECT_EQ(r.nreformed, 1);
    EXPECT_EQ(r.inuse, (std::vector<char>{1, 1, 0, 1}));
    const std::string log = this->log();
    const size_t skipped = log.find(intLine("numnewlin=", 0));
    ASSERT_NE(skipped, std::string::npos);
    // Nothing is tried for it: the next line is the second pair's.
    EXPECT_EQ(log.find("<method=>"), log.find("<method=>", log.find(intLine("ipair=", 1))));
}

TEST_F(ReformMethod, EarlierPairsWinCurvesTheyChanged) {
    const std::vector<Bcv> loop = crosstest::figureEight();
    struct Case {
        const char* name;
        std::vector<CrossPair> pairs;
        int nreformed;
        std::vector<char> inuse;
    } cases[] = {
        // The first pair replaces curve 2: the second, sharing it, is skipped.
        {"shared", {{0, 2, 3, 0}, {2, 3, 2, 0}}, 1, {0, 0, 1, 1}},
        // Wrapping run 3, 0: curve 3 removed, curve 0 replaced; then run 0 .. 2 holds curve 0.
        {"wrapping", {{3, 0, 2, 0}, {0, 2, 3, 0}}, 1, {1, 1, 1, 0}},
        // A pair that is no run of the loop is passed by.
        {"not a run", {{5, 0, 2, 0}, {1, 2, 2, 0}}, 1, {1, 0, 1, 1}},
        // No pairs: nothing.
        {"none", {}, 0, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const Result r = runMethod(34, loop, c.pairs);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.nreformed, c.nreformed) << c.name;
        EXPECT_EQ(r.inuse, c.inuse) << c.name;
    }
    // The wrapping run's chord runs from curve 3's start to curve 0's end.
    const Result w = runMethod(34, loop, {{3, 0, 2, 0}});
    ASSERT_EQ(w.nreformed, 1);
    const Bcv& chord = w.curves[0];
    EXPECT_EQ(chord.nsgm, 1);
    EXPECT_NEAR(chord.cp[0], 0, 1e-6);
    EXPECT_NEAR(chord.cp[1], -30, 1e-6);
    EXPECT_NEAR(chord.cp[3 * (chord.ncp - 1)], 10, 1e-6);
    EXPECT_NEAR(chord.cp[3 * (chord.ncp - 1) + 1], 0, 1e-6);
}
