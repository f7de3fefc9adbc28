// End-to-end tests of the automatic surface stage on the default route: the built quillon runs
// on a closed box of side 20 with 20 x 20 squares per face (4,800 facets, binary STL) and
// "genpara.minpoly=8", and the tests read its progress file and its log.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/progress.h"
#include "tests/app/quillon_runner.h"
#include "tests/support/oracle.h"
#include "tests/support/shapes.h"
#include "tests/support/stl_writer.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kFacets = 4800;
// The trace number of the deformation stage driver.
const char* const kDeformOn = "debugflagon=26225\n";

// One line of the progress file: its thousandths, routine name and sub-step.
struct ProgressLine {
    int thousandths = -1;
    std::string name;
    int substep = -1;
};

std::vector<ProgressLine> progressLines(const std::string& text) {
    std::vector<ProgressLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TRACE@", 0) != 0) continue;
        ProgressLine p;
        p.thousandths = std::stoi(line.substr(6, 5));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.size() >= 2) {
            p.name = w[w.size() - 2];
            p.substep = std::stoi(w.back());
        }
        lines.push_back(p);
    }
    return lines;
}

// The log lines of the routine `name` holding the label `label` (value lines are written as
// "*name* depth\t<label>   value").
std::vector<std::string> labelLines(const std::string& log, const std::string& name,
                                    const std::string& label) {
    std::vector<std::string> found;
    std::istringstream in(log);
    std::string line;
    const std::string head = "*" + name + "*";
    const std::string tag = "<" + label + ">";
    while (std::getline(in, line))
        if (line.rfind(head, 0) == 0 && line.find(tag) != std::string::npos) found.push_back(line);
    return found;
}

// The integer value of a value line (the text after the label).
int lineValue(const std::string& line) {
    const size_t close = line.rfind('>');
    return std::stoi(line.substr(close + 1));
}

// The box every run converts: [0,20]^3.
const double kBoxSize[3] = {20, 20, 20};

class SurfaceStageRunTest : public ::testing::Test {
  protected:
    SurfaceStageRunTest() {
        const Soup box = makeBox(0, 0, 0, kBoxSize[0], kBoxSize[1], kBoxSize[2], 20);
        EXPECT_EQ(box.facetCount(), kFacets);
        EXPECT_TRUE(writeBinaryStl(dir.file("quillon.stl"), box));
    }
    ProgramResult run(const std::string& params) {
        writeFile(dir.file("p.txt"), "genpara.minpoly=8\nout.stepfile=1\n" + params);
        return runQuillon(dir.path(), {"p.txt"});
    }
    std::string log() const { return readFile(dir.file("p.log")); }
    std::string progress() const { return readFile(dir.file("p_progress.txt")); }
    TempDir dir;
};

}  // namespace

// The default route: the fitter, the widening and the deformation report progress steps 80 to
// 84 in ascending order (82 and 83 before and after the first grid-point pass, 84 after the
// last), and the deformation logs its gap counts before and after.
TEST_F(SurfaceStageRunTest, DefaultRunReportsTheDeformationSteps) {
    ProgramResult r = run(kDeformOn);
    ASSERT_EQ(r.status, 0) << r.err;

    // The run's progress weight for its facet count.
    const double weight = kFacets / 300000.0;
    struct Step {
        int step;
        const char* name;
        int substep;
    };
    const Step steps[] = {{80, "superMainGenNewSurface", 1},
                          {81, "superAutoNewSurface", 0},
                          {82, "superAutoDeformSurface2", 0},
                          {83, "superAutoDeformSurface2", 0},
                          {84, "superAutoDeformSurface2", 3}};
    const std::string text = progress();
    const std::vector<ProgressLine> lines = progressLines(text);
    size_t from = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.step);
        const int thousandths = progressThousandths(s.step, weight);
        size_t k = from;
        while (k < lines.size() && !(lines[k].thousandths == thousandths &&
                                     lines[k].name == s.name && lines[k].substep == s.substep))
            k++;
        ASSERT_LT(k, lines.size()) << text;
        from = k + 1;
    }

    const std::string lg = log();
    const auto before = labelLines(lg, "superAutoDeformSurface2", "<chkcnt_before>=");
    const auto after = labelLines(lg, "superAutoDeformSurface2", "<chkcnt_after>=");
    ASSERT_EQ(before.size(), 1u) << lg;
    ASSERT_EQ(after.size(), 1u) << lg;
    // Every face of the box carries constraint points on its boundary.
    EXPECT_GT(lineValue(before[0]), 0) << before[0];
    EXPECT_GT(lineValue(after[0]), 0) << after[0];
    // The method branch ran: its grid-point passes are announced.
    EXPECT_EQ(labelLines(lg, "superAutoDeformSurface2", "deformroute=").size(), 0u);
    EXPECT_FALSE(labelLines(lg, "superAutoDeformSurface2", "<*deform>=").empty());
    expectClosedBox(dir, kBoxSize);
}

// Settings whose method branch would leave the surfaces in their region frames (a refitter
// outside 1..8 with sys.conflg 1; refitter 8 with genpara.deformlevel outside 1..3) run the route
// of sys.conflg 0 instead (back to model coordinates) and say so with "deformroute=" and the
// refitter; no grid-point pass runs and the run completes. Refitter 9 makes no region surface
// at all (status 65: a model without a face); with deformlevel 5 the refitter's surfaces reach the
// output in model coordinates, so the box closes.
TEST_F(SurfaceStageRunTest, SettingsWithoutAWayBackTakeTheModelCoordinateRoute) {
    struct Row {
        const char* keys;
        int route;
        bool surfaces;
    };
    const Row rows[] = {{"sys.genflg=9\nsys.conflg=1\n", 9, false},
                        {"genpara.deformlevel=5\n", 8, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        ProgramResult r = run(std::string(kDeformOn) + row.keys);
        // A run without a face ends with the status of a suspect model.
        ASSERT_EQ(r.status, row.surfaces ? 0 : 65) << r.err;
        const std::string lg = log();
        const auto route = labelLines(lg, "superAutoDeformSurface2", "deformroute=");
        ASSERT_EQ(route.size(), 1u) << lg;
        EXPECT_EQ(lineValue(route[0]), row.route);
        for (const std::string& line : labelLines(lg, "superAutoDeformSurface2", "<*deform>="))
            EXPECT_NE(lineValue(line), 2) << line;
        const auto before = labelLines(lg, "superAutoDeformSurface2", "<chkcnt_before>=");
        ASSERT_EQ(before.size(), 1u) << lg;
        EXPECT_EQ(lineValue(before[0]) > 0, row.surfaces) << before[0];
        const std::string text = progress();
        for (const ProgressLine& p : progressLines(text))
            EXPECT_FALSE(p.name == "superAutoDeformSurface2" && p.substep == 0) << text;
        if (row.surfaces) expectClosedBox(dir, kBoxSize);
    }
}
