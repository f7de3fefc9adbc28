// The surface generator from a painted region map: the box of 20 mm, one region per face (by
// the facet normal), through simple surfaces, the mesh B-rep model, the surface stage, the
// trimmed surfaces and the binding, then the colours, both exports and the shell pass as the
// entry point runs them. The files are read back by the independent oracle when it is present.

#include "app/surfgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/attribute.h"
#include "app/run.h"
#include "brep/shellpass.h"
#include "bspline/eval.h"
#include "export/iges/exporter.h"
#include "export/step/exporter.h"
#include "mesh/generator.h"
#include "runtime/genprm.h"
#include "runtime/progress.h"
#include "tests/app/stage_support.h"
#include "tests/support/oracle.h"
#include "tests/support/shapes.h"
#include "tests/support/stl_writer.h"

namespace {

using stagetest::countOf;
using stagetest::intLine;
using stagetest::Tables;

constexpr double kSide = 20.0;
// How far a point of the exact box may lie from the faces read back (mm): the planes are fitted
// to the box's own facets, so only rounding and the trimming tolerance separate them.
constexpr double kOnBoxFaces = 0.05;

// The face of a unit normal: 1..6 for -x, +x, -y, +y, -z, +z; 0 for a zero normal.
int faceOfNormal(const std::array<float, 3>& n) {
    int axis = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
    if (std::fabs(n[axis]) < 0.5f) return 0;
    return 2 * axis + (n[axis] > 0 ? 2 : 1);
}

// Paints the working mesh one region per box face, by the working polygon normals; every
// region a plane of zone 1 whose FragmentClass entry names it.
int paintBoxFaces(const MeshData&, const SurfGenParams&, SurfGenWork* w, SurfGenOut* out) {
    for (int l = 1; l < w->work.loop.num; l++) {
        if (w->work.loop.list[l].flag == 0) continue;
        w->wregionmap[l] = faceOfNormal(w->wprop.normal[l]);
    }
    w->nregion = 6;
    for (int r = 1; r <= 6; r++) {
        w->regflags[r] = 1;
        (*out->info)[r].type = kRegionPlane;
        (*out->fclass)[r] = FragmentClass{kZonePrimitive, kRegionPlane, r, 0, 0};
    }
    *out->nshape = 6;
    return 0;
}

// Route 2's new regions: the regions as painted.
int keepAsNewRegions(const MeshData&, const SurfGenParams&, SurfGenWork* w, SurfGenOut*) {
    for (int r = 0; r <= w->nregion; r++) w->newflags[r] = w->regflags[r];
    w->newwmap = w->wregionmap;
    return 0;
}

int keepRegions(const MeshData&, const SurfGenParams&, SurfGenWork*, SurfGenOut*) {
    return 0;
}

int failingStage(const MeshData&, const SurfGenParams&, SurfGenWork*, SurfGenOut*) {
    return 7;
}

// A region stage that names more regions than the tables hold.
int tooManyRegions(const MeshData&, const SurfGenParams&, SurfGenWork* w, SurfGenOut*) {
    w->nregion = static_cast<int>(w->regflags.size());
    return 0;
}

// The largest distance of the simple surfaces of the painted regions from their face planes
// (region r lies on the plane x[(r - 1) / 2] = 0 for odd r, = 20 for even r), sampled inside
// their breakpoint ranges; -1 when a region has no simple surface.
double simpleDeviation = -1;

int keepAndMeasureSimpleSurfaces(const MeshData&, const SurfGenParams&, SurfGenWork* w,
                                 SurfGenOut*) {
    double worst = 0;
    simpleDeviation = -1;
    for (int r = 1; r <= 6; r++) {
        if (w->simple.count < r || w->simple.flags[r] == 0) return 0;
        const Bsf& s = w->simple.simplesrf[r];
        if (s.brku.empty() || s.brkv.empty()) return 0;
        const int axis = (r - 1) / 2;
        const double plane = r % 2 == 1 ? 0.0 : kSide;
        for (double fu : {0.1, 0.5, 0.9}) {
            for (double fv : {0.1, 0.5, 0.9}) {
                const double uv[2] = {s.brku.front() + fu * (s.brku.back() - s.brku.front()),
                                      s.brkv.front() + fv * (s.brkv.back() - s.brkv.front())};
                double x[3];
                if (cagdEvalBsf(s, uv, x) != 0) return 0;
                worst = std::max(worst, std::fabs(x[axis] - plane));
            }
        }
    }
    simpleDeviation = worst;
    return 0;
}

SurfRegionStages paintedStages() {
    return SurfRegionStages{paintBoxFaces, keepRegions, keepAsNewRegions, keepRegions,
                            keepAndMeasureSimpleSurfaces};
}

class SurfGen : public stagetest::StageTest {
  protected:
    void SetUp() override {
        StageTest::SetUp();
        Soup soup = makeBox(0, 0, 0, kSide, kSide, kSide, 20);
        ASSERT_EQ(superMainMeshGenerator(soup.facetCount(), soup.corners.data(), p.sys, p.seg,
                                         p.super, &mesh),
                  0);
        // 4800 facets and the default minpoly of 32: 300 surfaces, 301 entries.
        maxsurf = std::max(2 * soup.facetCount() / p.gen.minpoly, 1) + 1;
    }
    void TearDown() override {
        mesh3FreMeshData(&mesh);
        StageTest::TearDown();
    }
    int generate(Tables* t, const SurfRegionStages& stages) {
        const SurfGenParams gp{p.sys, p.gen, p.seg, p.genshape, p.super, p.sub, p.prop};
        SurfGenOut out = t->out();
        return superSurfGenerate(mesh, gp, p.smooth, stages, &out);
    }
    // The (thousandths, sub-step) pairs of the generator's progress lines, in order.
    std::vector<std::pair<int, int>> generatorSteps() const {
        std::vector<std::pair<int, int>> steps;
        const std::string text = progress();
        size_t at = 0;
        while ((at = text.find("TRACE@", at)) != std::string::npos) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            const size_t name = line.find("superMainSurfGenerator ");
            if (name != std::string::npos)
                steps.emplace_back(std::atoi(line.c_str() + 6),
                                   std::atoi(line.c_str() + name + 23));
            at = end;
        }
        return steps;
    }
    static std::vector<std::pair<int, int>> expectedSteps(
        const std::vector<std::pair<int, int>>& stepsAndSubsteps) {
        std::vector<std::pair<int, int>> v;
        for (auto [s, k] : stepsAndSubsteps) v.emplace_back(progressThousandths(s, 1.0), k);
        return v;
    }
    stagetest::Params p;
    MeshData mesh;
    int maxsurf = 0;
};

// Every flagged trimmed surface lies on one face plane of the box: points of its base surface
// inside its parameter ranges keep one coordinate at 0 or 20 and the others within the box. Each
// of the six planes is met once.
void expectSurfacesOnBoxFaces(const Tables& t) {
    std::vector<int> planes(6, 0);
    for (int i = 1; i <= t.numsurf; i++) {
        if (t.flags[i] == 0) continue;
        const TrimSurface& s = t.tbsf[i];
        int plane = -1;
        for (double fu : {0.2, 0.5, 0.8}) {
            for (double fv : {0.2, 0.5, 0.8}) {
                const double uv[2] = {s.upara[0] + fu * (s.upara[1] - s.upara[0]),
                                      s.vpara[0] + fv * (s.vpara[1] - s.vpara[0])};
                double x[3];
                ASSERT_EQ(cagdEvalBsf(s.bsf, uv, x), 0);
                int here = -1;
                for (int k = 0; k < 3; k++) {
                    EXPECT_GT(x[k], -0.05) << "surface " << i;
                    EXPECT_LT(x[k], kSide + 0.05) << "surface " << i;
                    if (std::fabs(x[k]) < 0.02) here = 2 * k;
                    if (std::fabs(x[k] - kSide) < 0.02) here = 2 * k + 1;
                }
                ASSERT_GE(here, 0) << "surface " << i << " off the faces at " << x[0] << " " << x[1]
                                   << " " << x[2];
                if (plane < 0) plane = here;
                EXPECT_EQ(here, plane) << "surface " << i;
            }
        }
        planes[plane]++;
    }
    EXPECT_EQ(planes, std::vector<int>(6, 1));
}

TEST_F(SurfGen, PaintedBoxGoesThroughEveryStageToBothFiles) {
    Tables t(maxsurf);
    simpleDeviation = -1;
    ASSERT_EQ(generate(&t, paintedStages()), 0) << log();
    // Every painted face got its simple surface, on its plane.
    EXPECT_GE(simpleDeviation, 0.0);
    EXPECT_LT(simpleDeviation, 1e-3);
    // One face of the mesh B-rep model, and one trimmed-surface slot, per region.
    ASSERT_EQ(t.numsurf, 6);
    EXPECT_EQ(t.nshape, 6);
    // Route 2, the default: every step of the route in order, then 95/13.
    EXPECT_EQ(generatorSteps(), expectedSteps({{2, 1},
                                               {3, 2},
                                               {4, 3},
                                               {5, 4},
                                               {6, 4},
                                               {45, 5},
                                               {47, 6},
                                               {54, 7},
                                               {75, 8},
                                               {79, 9},
                                               {86, 10},
                                               {87, 11},
                                               {93, 12},
                                               {95, 13}}));
    const std::string lg = log();
    EXPECT_NE(lg.find(intLine("maxsurf=", maxsurf)), std::string::npos);
    EXPECT_NE(lg.find("<Curvature=>  Standard"), std::string::npos);
    for (int k = 1; k <= 7; k++) {
        const std::string label = "stat" + std::to_string(k) + "=";
        EXPECT_NE(lg.find(intLine(label.c_str(), 0)), std::string::npos) << label;
    }

    for (int i = 1; i <= 6; i++) EXPECT_EQ(t.flags[i], 1) << i;
    expectSurfacesOnBoxFaces(t);
    EXPECT_EQ(t.model.numsurf, 6);

    // The entry point's steps from here: colours, exports, shell pass, second export.
    std::vector<SurfaceAttribute> attr;
    ASSERT_EQ(srfit3SetAttribute(2, t.numsurf, t.flags, t.info, t.fclass, &attr), 0);
    for (int i = 1; i <= 6; i++) EXPECT_EQ(attr[i].colour, 8) << i;  // planes are white
    Genprm prm;
    prm.outfolder = dir().file("box_output");
    prm.igesfile = dir().file("box.iges");
    prm.stepfile = dir().file("box.step");
    ASSERT_EQ(MainIgesExporter(2, 0, 0, prm, t.numsurf, t.flags, attr, t.tbsf), 0);
    ShellData sd;
    ASSERT_EQ(superMainStepExporter(p.sys, p.sub, prm, t.numsurf, t.flags, t.tbsf, t.model, sd), 0);
    ModelData shell;
    ASSERT_EQ(superMainShellGenerator(t.model, p.sys, p.gen, p.sub, t.numsurf, t.flags, &t.tbsf,
                                      &shell, &sd),
              0);
    EXPECT_EQ(sd.topolevel, 1);
    EXPECT_EQ(sd.geomlevel, 1);
    if (sd.geomlevel > 0) {
        prm.stepfile = dir().file("box_shell.step");
        ASSERT_EQ(superMainStepExporter(p.sys, p.sub, prm, t.numsurf, t.flags, t.tbsf, shell, sd),
                  0);
    }
    srfit3FreModelData(&shell);
    srfit3FreShellData(&sd);

    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << "read-back: " << why;
    struct Read {
        std::string path;
        const char* format;
    };
    // The faces read back lie on the box's faces (points of the exact box within kOnBoxFaces)
    // and, in the STEP files, bound the box's volume.
    const std::vector<double> points = boxPoints(0, 0, 0, kSide, kSide, kSide, 5);
    const double volume = kSide * kSide * kSide;
    for (const Read& r : {Read{dir().file("box.iges"), "iges"},
                          Read{dir().file("box.step"), "step"}, Read{prm.stepfile, "step"}}) {
        setenv("CHECK_SEWTOLS", "0.01", 1);
        OcctReport rep;
        const bool ran = occtCheckFileWithPoints(r.path, r.format, points, &rep);
        unsetenv("CHECK_SEWTOLS");
        ASSERT_TRUE(ran) << r.path << rep.output;
        ASSERT_TRUE(rep.loaded) << r.path << rep.output;
        std::printf(
            "%s: %d faces, %d shells, %d solids, %d free edges after sewing; box points "
            "from the faces: largest %.2g mm\n",
            r.path.c_str(), rep.faces, rep.shells, rep.solids, rep.freeEdges, rep.maxDistance);
        EXPECT_EQ(rep.faces, 6) << r.path << rep.output;
        EXPECT_TRUE(rep.valid) << r.path << rep.output;
        EXPECT_EQ(rep.freeEdges, 0) << r.path << rep.output;
        const bool step = std::string(r.format) == "step";
        EXPECT_EQ(occtShapeMisses(rep, kOnBoxFaces, kOnBoxFaces, step ? volume : 0.0, 0.01), "")
            << r.path;
    }
}

struct RouteCase {
    int simpleflg;
    std::vector<std::pair<int, int>> steps;
    int numsurf;
};

TEST_F(SurfGen, SimpleFlagChoosesTheRoute) {
    const std::vector<std::pair<int, int>> common = {{2, 1}, {3, 2},  {4, 3}, {5, 4},
                                                     {6, 4}, {45, 5}, {47, 6}};
    auto with = [&](std::vector<std::pair<int, int>> tail) {
        std::vector<std::pair<int, int>> v = common;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    const RouteCase cases[] = {
        {0, with({{54, 7}, {75, 8}, {79, 9}, {86, 10}, {87, 11}, {93, 12}, {95, 13}}), 6},
        {1, with({{54, 7}, {75, 8}, {79, 9}, {86, 10}, {87, 11}, {93, 12}, {95, 13}}), 6},
        {10, with({{54, 7}, {75, 8}, {79, 9}, {86, 10}, {90, 11}, {95, 13}}), 6},
        {3, with({{95, 13}}), 0},
        {-2, with({{95, 13}}), 0},
    };
    for (const RouteCase& c : cases) {
        progressReopen();
        p.super.simpleflg = c.simpleflg;
        Tables t(maxsurf);
        ASSERT_EQ(generate(&t, paintedStages()), 0) << c.simpleflg;
        EXPECT_EQ(generatorSteps(), expectedSteps(c.steps)) << c.simpleflg;
        EXPECT_EQ(t.numsurf, c.numsurf) << c.simpleflg;
        EXPECT_EQ(t.model.numsurf, c.numsurf) << c.simpleflg;
        if (c.numsurf == 0) {
            EXPECT_EQ(t.model.numline, 0);
            EXPECT_TRUE(t.model.surfflag.empty());
        }
    }
}

// What the stages saw, recorded by the stages below.
struct Seen {
    bool flagsAllZero = false;
    int inputLoop0 = -1;
    bool mapIsCopy = false;
    bool workingPropsFilled = false;
};
Seen seen;

int recordFlagsAndStop(const MeshData&, const SurfGenParams&, SurfGenWork* w, SurfGenOut*) {
    bool zero = true;
    for (unsigned char f : w->inflags) zero = zero && f == 0;
    for (unsigned char f : w->wflags) zero = zero && f == 0;
    seen.flagsAllZero = zero && !w->inflags.empty() && !w->wflags.empty();
    seen.workingPropsFilled = w->wprop.areaflg == 1 && w->wprop.normalflg == 1;
    return 7;
}

// Paints like paintBoxFaces and gives the exterior working loop a region as well.
int paintWithExterior(const MeshData& mesh, const SurfGenParams& p, SurfGenWork* w,
                      SurfGenOut* out) {
    const int status = paintBoxFaces(mesh, p, w, out);
    w->wregionmap[0] = 3;
    return status;
}

int recordMapAndStop(const MeshData&, const SurfGenParams&, SurfGenWork* w, SurfGenOut*) {
    seen.inputLoop0 = w->regionmap[0];
    seen.mapIsCopy = w->regionmap == w->wregionmap;
    return 7;
}

TEST_F(SurfGen, EdgeFlagsAndTheMappingRule) {
    p.sys.character = 0;
    p.super.simpleflg = 0;
    {
        Tables t(maxsurf);
        seen = Seen{};
        EXPECT_EQ(generate(&t, SurfRegionStages{recordFlagsAndStop, keepRegions, keepRegions,
                                                keepRegions, keepRegions}),
                  7);
        EXPECT_TRUE(seen.flagsAllZero);
    }
    // optmzflg 0: the working mesh keeps the numbering and the map is copied; optmzflg 1: the
    // map goes through the loop map and the exterior keeps region 0.
    for (int optmzflg : {0, 1}) {
        p.super.optmzflg = optmzflg;
        Tables t(maxsurf);
        seen = Seen{};
        EXPECT_EQ(generate(&t, SurfRegionStages{paintWithExterior, keepRegions, keepRegions,
                                                recordMapAndStop, keepRegions}),
                  7);
        if (optmzflg == 0) {
            EXPECT_TRUE(seen.mapIsCopy);
            EXPECT_EQ(seen.inputLoop0, 3);
        } else {
            EXPECT_EQ(seen.inputLoop0, 0);
        }
    }
}

struct FailCase {
    const char* name;
    int simpleflg;
    SurfRegionStages stages;
    int status;
    int lastStep;  // the last progress step written
};

TEST_F(SurfGen, FailingStageEndsTheGeneratorWithItsStatus) {
    const FailCase cases[] = {
        {"region stage",
         2,
         {failingStage, keepRegions, keepAsNewRegions, keepRegions, keepRegions},
         7,
         6},
        {"too many regions",
         2,
         {tooManyRegions, keepRegions, keepAsNewRegions, keepRegions, keepRegions},
         1,
         6},
        {"optimised regions",
         1,
         {paintBoxFaces, failingStage, keepAsNewRegions, keepRegions, keepRegions},
         7,
         47},
        {"new regions",
         2,
         {paintBoxFaces, keepRegions, failingStage, keepRegions, keepRegions},
         7,
         47},
        {"refinement",
         0,
         {paintBoxFaces, keepRegions, keepAsNewRegions, failingStage, keepRegions},
         7,
         54},
        {"new refinement",
         2,
         {paintBoxFaces, keepRegions, keepAsNewRegions, keepRegions, failingStage},
         7,
         54},
    };
    for (const FailCase& c : cases) {
        progressReopen();
        const size_t logStart = log().size();
        p.super.simpleflg = c.simpleflg;
        Tables t(maxsurf);
        EXPECT_EQ(generate(&t, c.stages), c.status) << c.name;
        const std::vector<std::pair<int, int>> steps = generatorSteps();
        ASSERT_FALSE(steps.empty()) << c.name;
        EXPECT_EQ(steps.back().first, progressThousandths(c.lastStep, 1.0)) << c.name;
        EXPECT_EQ(t.numsurf, 0) << c.name;
        const std::string lg = log().substr(logStart);
        size_t at = 0;
        for (int k = 1; k <= 7; k++) {
            const std::string label = "stat" + std::to_string(k) + "=";
            const size_t found = lg.find(intLine(label.c_str(), c.status), at);
            ASSERT_NE(found, std::string::npos) << c.name << " " << label;
            at = found;
        }
    }
}

TEST_F(SurfGen, CurvatureRoutineByPropFlag) {
    struct Case {
        int propflg;
        const char* text;  // nullptr: no curvature line
    };
    for (const Case& c :
         {Case{-1, "Standard"}, Case{1, "Standard"}, Case{2, "Expand_Radius"}, Case{3, nullptr}}) {
        const size_t logStart = log().size();
        p.sys.propflg = c.propflg;
        Tables t(maxsurf);
        seen = Seen{};
        EXPECT_EQ(generate(&t, SurfRegionStages{recordFlagsAndStop, keepRegions, keepRegions,
                                                keepRegions, keepRegions}),
                  7);
        const std::string lg = log().substr(logStart);
        if (c.text != nullptr)
            EXPECT_NE(lg.find(std::string("<Curvature=>  ") + c.text), std::string::npos)
                << c.propflg;
        else
            EXPECT_EQ(lg.find("<Curvature=>"), std::string::npos);
        // The region stage always finds the working polygon properties filled.
        EXPECT_TRUE(seen.workingPropsFilled) << c.propflg;
    }
}

// The whole run with the painted region stage: the box as a binary STL in a run folder, both
// exports asked for, the shell pass on. Whatever the stages after the region stage make of it,
// the run ends with status 0, its end lines, and an IGES and a STEP file in the run folder.
TEST(SurfGenRun, RunFromAPaintedMapEndsWithBothFiles) {
    traceReset();
    TempDir dir;
    ASSERT_TRUE(writeBinaryStl(dir.file("box.stl"), makeBox(0, 0, 0, kSide, kSide, kSide, 20)));
    const std::string params = "pathname=" + dir.path() + "\nfilename=" + dir.file("box.stl") +
                               "\nout.stepfile=1\ndebugflagon=30101\n";
    ASSERT_TRUE(writeFile(dir.file("box.txt"), params));
    const std::string textname = dir.file("box.txt");
    const char* argv[] = {"quillon", textname.c_str()};
    const int status = zmainRunWithStages(2, argv, paintedStages());
    traceReset();
    ASSERT_EQ(status, 0) << readFile(dir.file("box.log"));
    const std::string progress = readFile(dir.file("box_progress.txt"));
    EXPECT_NE(progress.find("superMainSurfGenerator  13\n"), std::string::npos) << progress;
    EXPECT_NE(progress.find("  Main   3\n"), std::string::npos) << progress;
    EXPECT_NE(progress.find("  Main   4\n"), std::string::npos) << progress;
    const size_t end = progress.rfind("TRACE@01000");
    ASSERT_NE(end, std::string::npos) << progress;
    const std::string last = "  Main   5\nEND\n";
    ASSERT_GE(progress.size(), last.size());
    EXPECT_EQ(progress.substr(progress.size() - last.size()), last);
    EXPECT_FALSE(readFile(dir.file("quillon.iges")).empty());
    EXPECT_FALSE(readFile(dir.file("quillon.step")).empty());
}

}  // namespace
