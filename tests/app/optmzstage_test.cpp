// The trim optimisation and binding driver: the steps each sys.reformflg runs against the loop,
// cross, binding and trim levels, the closing steps, and the logged settings.
#include "app/optmzstage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "brep/model.h"
#include "bspline/eval.h"
#include "bspline/uvloop.h"
#include "surface/simplesurf.h"
#include "tests/app/stage_support.h"
#include "tests/support/topo_fixtures.h"
#include "tests/trim/cross_support.h"
#include "trim/trimgen.h"

namespace {

using stagetest::countOf;
using stagetest::framesRan;
using stagetest::Params;
using stagetest::Trimmed;

const std::set<std::string> kSteps = {
    "superReformBlop1",        "superReformBlop2",      "superReformTrimCurve1",
    "superReformTrimCurve2",   "superReformTrimCurve3", "superReformTrimCurve4",
    "superReformTrimCurve5",   "superBindTrimSurface",  "superBrepTrimSurface2",
    "superBrepTrimSurface3",   "superBrepTrimSurface4", "srfit3AlcModelData",
    "superBrepTrimSurface5",   "superRefitTrimCurve",   "srfit3RefitTrimSurface1",
    "srfit3RefitTrimSurface2", "srfit3EvalGeomData",    "srfit3Set2dBlopModel"};

// The frames with consecutive repeats (the per-surface refits) shown once.
std::vector<std::string> collapsed(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (out.empty() || out.back() != n) out.push_back(n);
    return out;
}

// The unit cube trimmed as the default route leaves it (loops with their attribute arrays).
Trimmed cubeTrimmed(const BrepModel& cube, const GenParam& gen) {
    Trimmed t(6);
    std::vector<int> codes(7, 0);
    const double tol[2] = {gen.mintol, gen.minang};
    EXPECT_EQ(superGenTrimSurface4(cube, gen.minicrv, tol, 1.0, gen.minnumcrv, &t.numsurf, &codes,
                                   &t.flags, &t.tbsf),
              0);
    EXPECT_EQ(t.numsurf, 6);
    return t;
}

class OptmzStage : public stagetest::StageTest {
  protected:
    // Runs the driver on a freshly trimmed cube; returns its status and the log it wrote.
    int run(const Params& p, std::string* ran, ModelData* model, Trimmed* keep = nullptr) {
        const BrepModel cube = topoCube();
        Trimmed t = cubeTrimmed(cube, p.gen);
        const SimpleSurface simple;
        const std::string before = log();
        const int status = superMainOptmzTrimSurface(cube, p.sys, p.gen, p.sub, simple, t.numsurf,
                                                     t.flags, &t.tbsf, model);
        *ran = log().substr(before.size());
        if (keep != nullptr) *keep = t;
        return status;
    }
};

struct RouteCase {
    int reformflg, bloplevel, crosslevel, bindlevel, reformlevel, trimlevel;
    std::vector<std::string> steps;  // direct callees in order, per-surface repeats once
};

const char* const B1 = "superReformBlop1";
const char* const B2 = "superReformBlop2";
const char* const C1 = "superReformTrimCurve1";
const char* const C2 = "superReformTrimCurve2";
const char* const C3 = "superReformTrimCurve3";
const char* const C4 = "superReformTrimCurve4";
const char* const C5 = "superReformTrimCurve5";
const char* const BIND = "superBindTrimSurface";
const char* const BR2 = "superBrepTrimSurface2";
const char* const BR3 = "superBrepTrimSurface3";
const char* const BR4 = "superBrepTrimSurface4";
const char* const ALC = "srfit3AlcModelData";
const char* const BR5 = "superBrepTrimSurface5";
const char* const RTC = "superRefitTrimCurve";
const char* const R1 = "srfit3RefitTrimSurface1";
const char* const R2 = "srfit3RefitTrimSurface2";
const char* const UV = "srfit3Set2dBlopModel";

TEST_F(OptmzStage, ReformFlagAndLevelsChooseTheSteps) {
    const std::vector<RouteCase> cases = {
        // reformflg 0, 1, 6 and 7: no step at all, whatever the binding level.
        {0, 2, 5, 5, 3, 2, {}},
        {0, 1, 1, 1, 3, 1, {}},
        {1, 2, 5, 5, 3, 2, {}},
        {6, 2, 5, 5, 3, 2, {}},
        {6, 2, 1, 4, 3, 2, {}},
        {6, 1, 1, 6, 3, 1, {}},
        {7, 2, 5, 5, 3, 2, {}},
        // 2: curve pass 1 and the simple binding whatever the cross and binding levels.
        {2, 2, 4, 4, 3, 2, {C1, BIND, R2}},
        {2, 0, 0, 5, 3, 1, {C1, BIND, R1}},
        {2, 2, 0, 0, 3, 2, {C1, BIND, R2}},
        {2, 2, 3, 6, 3, 2, {C1, BIND, R2}},
        // 3: loop step, cross step, binding 1 / 2 / other.
        {3, 2, 5, 0, 3, 2, {B1, B2, C1, C4, C5, BR3, R2}},
        {3, 1, 2, 1, 3, 2, {B1, C2, BIND, R2}},
        {3, 0, 3, 2, 3, 0, {C3, BR2}},
        {3, 3, 6, 3, 3, 2, {BR3, R2}},
        {3, 0, 0, 5, 3, 2, {BR3, R2}},
        // 4: cross step, binding 4 / 5 / none, refit always.
        {4, 2, 1, 6, 3, 2, {C1, R2}},
        {4, 2, 0, 4, 3, 2, {BR4, R2}},
        {4, 0, 4, 5, 3, 2, {C1, C4, ALC, BR5, R2, UV}},
        {4, 2, 0, 0, 3, 2, {R2}},
        // 5: the optional curve refit, then binding 4 / 5 / 6 with refit and cross step.
        {5, 2, 1, 3, 3, 2, {RTC}},
        {5, 2, 1, 0, 2, 2, {}},
        {5, 2, 1, 6, 3, 2, {RTC, ALC, BR5, R2, C1, UV}},
        {5, 2, 2, 5, 0, 1, {ALC, BR5, R1, C2, UV}},
        {5, 2, 3, 4, 1, 2, {BR4, R2, C3}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE("reformflg " + std::to_string(c.reformflg) + " bindlevel " +
                     std::to_string(c.bindlevel));
        Params p;
        p.sys.reformflg = c.reformflg;
        p.sub.bloplevel = c.bloplevel;
        p.sub.crosslevel = c.crosslevel;
        p.sub.bindlevel = c.bindlevel;
        p.sub.reformlevel = c.reformlevel;
        p.gen.trimlevel = c.trimlevel;
        ModelData model;
        std::string ran;
        ASSERT_EQ(run(p, &ran, &model), 0);
        EXPECT_EQ(collapsed(framesRan(ran, kSteps)), c.steps);
        EXPECT_EQ(countOf(ran, "<numxline=>"), 1);
        // Only the level-5 binding fills the model; every other route leaves it cleared.
        const bool level5 = std::find(c.steps.begin(), c.steps.end(), BR5) != c.steps.end();
        EXPECT_EQ(model.numsurf, level5 ? 6 : 0);
        if (level5) {
            EXPECT_EQ(model.numline, 12);
        }
    }
}

// The cross step as the run calls it: a square whose bulging sides' control polygons cross
// (found, nothing to reform: mark 1) and a figure-eight reformed from four curves to three
// (mark 2, one line removed). Each cross level runs its passes, each pass of levels 1 to 4
// writes one summary with both marks, and pass 5 finds no loop marked 3 and writes nothing.
TEST_F(OptmzStage, CrossLevelChoosesThePasses) {
    struct Case {
        int level;
        std::vector<std::string> passes;
    };
    const std::vector<Case> cases = {{0, {}}, {6, {}}, {1, {C1}}, {4, {C1, C4}}, {5, {C1, C4, C5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("crosslevel " + std::to_string(c.level));
        Params p;
        p.gen.mintol = 0.01;
        p.gen.minang = 0.5;
        p.gen.trimlevel = 0;
        p.sys.reformflg = 4;
        p.sys.doctorflg = 0;
        p.sys.uvflg = 0;
        p.sub.crosslevel = c.level;
        p.sub.bindlevel = 0;
        const BrepModel cube = topoCube();  // line and loop counts for the stage's marks
        Trimmed t(0);
        t.flags = {0, 1, 1};
        t.tbsf.resize(1);
        t.tbsf.push_back(
            crosstest::surfaceWith(crosstest::bulgingSquare(), crosstest::linesFrom(1, 4)));
        t.tbsf.push_back(
            crosstest::surfaceWith(crosstest::figureEight(), crosstest::linesFrom(5, 4)));
        t.numsurf = 2;
        const SimpleSurface frames = crosstest::framesOf(2);
        ModelData model;
        const std::string before = log();
        ASSERT_EQ(superMainOptmzTrimSurface(cube, p.sys, p.gen, p.sub, frames, t.numsurf, t.flags,
                                            &t.tbsf, &model),
                  0);
        const std::string ran = log().substr(before.size());
        EXPECT_EQ(framesRan(ran, kSteps), c.passes);
        const bool changed = !c.passes.empty();
        const int summaries = static_cast<int>(std::count_if(
            c.passes.begin(), c.passes.end(), [](const std::string& n) { return n != C5; }));
        EXPECT_EQ(countOf(ran, "<*cnum=>"), summaries);
        EXPECT_EQ(countOf(ran, stagetest::intLine("xblops=", 1)), summaries);
        EXPECT_EQ(countOf(ran, stagetest::intLine("xblops=", 2)), summaries);
        EXPECT_EQ(countOf(ran, stagetest::intLine("xblops=", 3)), 0);
        EXPECT_EQ(t.tbsf[1].outer.n3d, 4);
        EXPECT_EQ(t.tbsf[2].outer.n3d, changed ? 3 : 4);
        EXPECT_EQ(countOf(ran, stagetest::intLine("numxline=", changed ? 1 : 0)), 1);
        // Level 5: pass 5 opens its frame and writes no line inside it.
        const size_t start = ran.find("*superReformTrimCurve5*  2  Start");
        EXPECT_EQ(start != std::string::npos, c.level == 5);
        if (start != std::string::npos) {
            const size_t end = ran.find("*superReformTrimCurve5*  2  End", start);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(ran.substr(start, end - start).find('<'), std::string::npos);
        }
    }
}

TEST_F(OptmzStage, EveryFlaggedSurfaceIsRefitOnce) {
    Params p;
    p.sys.reformflg = 4;
    p.sub.crosslevel = 0;
    p.sub.bindlevel = 6;
    p.gen.trimlevel = 1;
    ModelData model;
    std::string ran;
    ASSERT_EQ(run(p, &ran, &model), 0);
    EXPECT_EQ(framesRan(ran, kSteps), std::vector<std::string>(6, R1));
    for (int i = 1; i <= 6; i++) EXPECT_EQ(countOf(ran, stagetest::intLine("isurf=", i)), 1) << i;
}

TEST_F(OptmzStage, ClosingStepsRunOnEveryRoute) {
    struct Case {
        int reformflg, doctorflg, uvflg;
    };
    for (const Case& c : std::vector<Case>{{0, 1, 0}, {6, 0, 1}, {2, 1, 1}, {5, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.reformflg) + " " + std::to_string(c.doctorflg) + " " +
                     std::to_string(c.uvflg));
        Params p;
        p.sys.reformflg = c.reformflg;
        p.sys.doctorflg = c.doctorflg;
        p.sys.uvflg = c.uvflg;
        p.sub.bindlevel = 3;
        p.gen.trimlevel = 0;
        ModelData model;
        std::string ran;
        Trimmed t(6);
        // The parameter-space loops are dropped first, so only the rebuild brings them back.
        const BrepModel cube = topoCube();
        t = cubeTrimmed(cube, p.gen);
        for (int i = 1; i <= 6; i++) ASSERT_EQ(cagdFreUVlop(&t.tbsf[static_cast<size_t>(i)]), 0);
        const SimpleSurface simple;
        const std::string before = log();
        ASSERT_EQ(superMainOptmzTrimSurface(cube, p.sys, p.gen, p.sub, simple, t.numsurf, t.flags,
                                            &t.tbsf, &model),
                  0);
        ran = log().substr(before.size());
        EXPECT_EQ(countOf(ran, "<doc.blopcheck=>  lastmodel"), c.doctorflg);
        EXPECT_EQ(countOf(ran, "*srfit3EvalGeomData*  2  Start"), c.doctorflg);
        for (int i = 1; i <= 6; i++) {
            const Blop& outer = t.tbsf[static_cast<size_t>(i)].outer;
            EXPECT_EQ(outer.n3d, 4) << i;
            EXPECT_EQ(outer.nuv, c.uvflg != 0 ? outer.n3d : 0) << i;
        }
        EXPECT_EQ(countOf(ran, stagetest::intLine("numxline=", 0)), 1);
        EXPECT_EQ(countOf(ran, "<deleted_line=>"), 0);
    }
}

TEST_F(OptmzStage, SettingsAreLoggedInOrder) {
    Params p;
    p.sys.reformflg = 0;
    p.gen.minicrv = 0.2;
    ModelData model;
    std::string ran;
    ASSERT_EQ(run(p, &ran, &model), 0);
    const char* labels[] = {
        "uvflg=",       "trimlevel=", "trimtol=",    "minicrv=",   "unitcrv=", "reformflg=",
        "reformlevel=", "bloplevel=", "crosslevel=", "bindlevel=", "bloptol="};
    size_t last = 0;
    for (const char* l : labels) {
        const size_t at = ran.find(std::string("<") + l + ">");
        ASSERT_NE(at, std::string::npos) << l;
        EXPECT_GT(at, last) << l;
        last = at;
    }
    EXPECT_NE(ran.find("<unitcrv=>            1.00000000\n"), std::string::npos);
}

TEST_F(OptmzStage, ModelHandedInIsClearedFirst) {
    Params p;
    p.sys.reformflg = 4;
    p.sub.bindlevel = 5;
    ModelData model;
    std::string ran;
    ASSERT_EQ(run(p, &ran, &model), 0);
    ASSERT_EQ(model.numsurf, 6);
    // The same record on a route without the level-5 binding comes back empty.
    p.sub.bindlevel = 4;
    ASSERT_EQ(run(p, &ran, &model), 0);
    EXPECT_EQ(model.numsurf, 0);
    EXPECT_TRUE(model.surface.empty());
    EXPECT_TRUE(model.linecurve.empty());
}

TEST_F(OptmzStage, FailingStepEndsTheDriver) {
    Params p;
    p.sys.reformflg = 4;
    p.sys.doctorflg = 1;
    p.sub.crosslevel = 0;
    p.sub.bindlevel = 5;
    const BrepModel cube = topoCube();
    Trimmed t = cubeTrimmed(cube, p.gen);
    const SimpleSurface simple;
    ModelData model;
    const std::string before = log();
    // A surface count beyond the flag array makes the model allocation refuse the arrays.
    EXPECT_EQ(
        superMainOptmzTrimSurface(cube, p.sys, p.gen, p.sub, simple, 9, t.flags, &t.tbsf, &model),
        1);
    const std::string ran = log().substr(before.size());
    EXPECT_EQ(framesRan(ran, kSteps), std::vector<std::string>{ALC});
    EXPECT_EQ(countOf(ran, "lastmodel"), 0);
    EXPECT_EQ(countOf(ran, "<numxline=>"), 0);
    EXPECT_EQ(model.numsurf, 0);
}

// The point of face t at the fractions (a, b) of its parameter ranges.
void facePoint(const TrimSurface& t, double a, double b, double p[3]) {
    const double uv[2] = {t.upara[0] + a * (t.upara[1] - t.upara[0]),
                          t.vpara[0] + b * (t.vpara[1] - t.vpara[0])};
    EXPECT_EQ(cagdEvalBsf(t.bsf, uv, p), 0);
}

// The degree-1 curve on face t through the points at the given fractions.
Bcv facePolyline(const TrimSurface& t, const std::vector<double>& ab) {
    const int n = static_cast<int>(ab.size() / 2);
    std::vector<double> knot = {0.0, 0.0};
    std::vector<double> cp;
    double s = 0;
    for (int i = 0; i < n; i++) {
        double p[3];
        facePoint(t, ab[2 * i], ab[2 * i + 1], p);
        cp.insert(cp.end(), p, p + 3);
        if (i > 0) {
            s += std::hypot(ab[2 * i] - ab[2 * i - 2], ab[2 * i + 1] - ab[2 * i - 1]);
            knot.push_back(s);
        }
    }
    knot.push_back(s);
    Bcv c;
    EXPECT_EQ(cagdSetBcv(1, n + 2, knot.data(), n, cp.data(), &c), 0);
    return c;
}

TEST_F(OptmzStage, RemovedLinesAreReported) {
    // A box of side 10 whose face 1 has a detour on its left side: a curve runs in from the
    // corner (0, 1), a tip curve (its own line) turns, and a curve comes back across the first
    // to the corner (0, 0). The cross step removes the tip, and with it the tip's line.
    CadModelPlan plan;
    cadAddBox(&plan, 0, 0, 0, 10, 10, 10, 1);
    const BrepModel topo = topoModelFromPlan(plan);
    Params p;
    p.gen.mintol = 0.001;
    p.gen.minang = 0.5;
    p.gen.trimlevel = 0;
    p.sys.reformflg = 4;
    p.sub.crosslevel = 1;
    p.sub.bindlevel = 6;
    Trimmed t(6);
    std::vector<int> codes(7, 0);
    const double tol[2] = {p.gen.mintol, p.gen.minang};
    ASSERT_EQ(
        superGenTrimSurface4(topo, 0.001, tol, 0.001, 3, &t.numsurf, &codes, &t.flags, &t.tbsf), 0);
    TrimSurface& f = t.tbsf[1];
    const std::vector<int> oldLines = f.outer.line;
    ASSERT_EQ(oldLines.size(), 4u);
    int spare[2] = {0, 0};
    for (int l = 1, k = 0; l <= 12 && k < 2; l++)
        if (std::find(oldLines.begin(), oldLines.end(), l) == oldLines.end()) spare[k++] = l;
    std::vector<Bcv> curves = {
        facePolyline(f, {0, 0, 1, 0}),         facePolyline(f, {1, 0, 1, 1}),
        facePolyline(f, {1, 1, 0, 1}),         facePolyline(f, {0, 1, 0.3, 0.4}),
        facePolyline(f, {0.3, 0.4, 0.6, 0.5}), facePolyline(f, {0.6, 0.5, 0.05, 0.75, 0, 0})};
    const std::vector<int> lines = {oldLines[0], oldLines[1], oldLines[2],
                                    oldLines[3], spare[0],    spare[1]};
    const std::vector<int> zeros(6, 0), ones(6, 1);
    cagdFreBlop(&f.outer);
    ASSERT_EQ(cagdGenCloseBlop2(6, ones.data(), lines.data(), zeros.data(), zeros.data(),
                                zeros.data(), curves.data(), &f.outer),
              0);
    // Region frames of the six faces for the crossing test in each face's plane.
    SimpleSurface frames;
    srfit3AlcSimpleSurface(6, &frames);
    for (int i = 1; i <= 6; i++) {
        RegionProp& fr = frames.frames[static_cast<size_t>(i)];
        facePoint(t.tbsf[static_cast<size_t>(i)], 0, 0, fr.origin);
        double pu[3], pv[3];
        facePoint(t.tbsf[static_cast<size_t>(i)], 1, 0, pu);
        facePoint(t.tbsf[static_cast<size_t>(i)], 0, 1, pv);
        for (int c = 0; c < 3; c++) {
            fr.axisX[c] = (pu[c] - fr.origin[c]) / 10;
            fr.axisY[c] = (pv[c] - fr.origin[c]) / 10;
        }
    }
    ModelData model;
    const std::string before = log();
    ASSERT_EQ(superMainOptmzTrimSurface(topo, p.sys, p.gen, p.sub, frames, t.numsurf, t.flags,
                                        &t.tbsf, &model),
              0);
    const std::string ran = log().substr(before.size());
    EXPECT_EQ(f.outer.n3d, 5);
    EXPECT_EQ(countOf(ran, "<deleted_line=>"), 1);
    EXPECT_EQ(countOf(ran, stagetest::intLine("deleted_line=", spare[0])), 1);
    EXPECT_EQ(countOf(ran, stagetest::intLine("numxline=", 1)), 1);
}

}  // namespace
