// The mesh B-rep model stage: the builder chosen by sys.netflg, the debug view, and the statuses
// of failing builders and writers, on hand-made region maps.
#include "app/brepstage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/support/tempdir.h"
#include "tests/topology/model_check.h"
#include "tests/topology/region_maps.h"

namespace {

int linesWith(const std::string& text, const std::string& what) {
    std::istringstream in(text);
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// Runs each test in a fresh folder (the debug view goes to the current folder) with the trace
// log and progress file open and the stage's frames switched on.
class BrepStage : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        traceReset();
        traceOpen(dir_.file("t_progress.txt").c_str(), dir_.file("t.log").c_str());
        for (int id : {19010, 21019}) traceOn(id);
    }
    void TearDown() override {
        traceReset();
        std::filesystem::current_path(old_);
    }
    std::string log() {
        traceReset();
        return readFile(dir_.file("t.log"));
    }
    std::string progress() const { return readFile(dir_.file("t_progress.txt")); }

    int run(const RegionMapFixture& fx, int netflg, int brepout, std::vector<uint8_t>* marks,
            BrepModel* model) {
        SysParam sys;
        sys.netflg = netflg;
        sys.brepout = brepout;
        const PolygonProp prop = polygonProp(fx);
        marks->assign(static_cast<size_t>(fx.mesh().vrtx.num), 0);
        return superMainGenBrepModel(fx.mesh(), prop, sys, topologyDefaults(), fx.nregion,
                                     fx.flags.data(), fx.map.data(), marks->data(), model);
    }

    TempDir dir_;
    std::filesystem::path old_;
};

// The cube of six face regions has 6 faces, 12 lines and 8 nodes at its corners whichever
// builder runs; the frames and the progress step show which one did.
TEST_F(BrepStage, NetflgChoosesTheBuilder) {
    struct Row {
        int netflg;
        bool older;  // topo2BrepModel with its node frame, no progress step 77
    };
    const Row rows[] = {{0, true}, {4, true}, {5, false}, {9, false}};
    const RegionMapFixture fx = cube4();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.netflg);
        traceReset();
        traceOpen(dir_.file("t_progress.txt").c_str(), dir_.file("t.log").c_str());
        for (int id : {19010, 21019}) traceOn(id);
        std::vector<uint8_t> marks;
        BrepModel model;
        ASSERT_EQ(run(fx, row.netflg, 0, &marks, &model), 0);
        EXPECT_EQ(model.faces.num, 6);
        EXPECT_EQ(model.lines.num, 12);
        EXPECT_EQ(model.nodes.num, 8);
        int marked = 0;
        for (int v = 0; v < fx.mesh().vrtx.num; v++) {
            if (marks[static_cast<size_t>(v)] == 0) continue;
            marked++;
            const MeshVrtx& x = fx.mesh().vrtx.list[static_cast<size_t>(v)];
            for (double c : {x.x, x.y, x.z}) EXPECT_TRUE(c == 0.0 || c == 4.0) << v;
        }
        EXPECT_EQ(marked, 8);
        EXPECT_EQ(modelViolation(fx, std::vector<unsigned char>(marks.begin(), marks.end()), model),
                  "");
        const std::string text = log();
        EXPECT_EQ(linesWith(text, "*superMainGenBrepModel*  1  Start"), 1) << text;
        EXPECT_EQ(linesWith(text, "*topo2BrepModel*  2  Start"), row.older ? 1 : 0);
        EXPECT_EQ(linesWith(text, "*topo2GenNodeVrtx*  3  Start"), row.older ? 1 : 0);
        EXPECT_EQ(linesWith(text, "*topo4BrepModel*  2  Start"), row.older ? 0 : 1);
        EXPECT_EQ(linesWith(progress(), "topo4BrepModel"), row.older ? 0 : 1);
        EXPECT_FALSE(std::filesystem::exists("brepmap.obj"));
        topoFreBrepModel(&model);
    }
}

// sys.brepout writes the view after a successful build; a failing builder (a region number
// above the region count) writes none and its status comes back; a view that cannot be written
// gives the writer's status.
TEST_F(BrepStage, DebugViewAndFailures) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        int netflg;
        bool badMap;
        bool objIsFolder;
        int status;
        bool view;
    };
    const Case cases[] = {
        {"older builder, view written", 4, false, false, 0, true},
        {"current builder, view written", 5, false, false, 0, true},
        {"older builder fails", 4, true, false, 6, false},
        {"current builder fails", 5, true, false, 6, false},
        {"view cannot be opened", 5, false, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("brepmap.obj");
        fs::remove_all("brep.mtl");
        if (c.objIsFolder) fs::create_directory("brepmap.obj");
        RegionMapFixture fx = cube4();
        if (c.badMap) fx.map[1] = fx.nregion + 1;
        std::vector<uint8_t> marks;
        BrepModel model;
        EXPECT_EQ(run(fx, c.netflg, 1, &marks, &model), c.status);
        EXPECT_EQ(fs::is_regular_file("brepmap.obj"), c.view);
        EXPECT_EQ(fs::is_regular_file("brep.mtl"), c.view);
        if (c.view) {
            EXPECT_NE(readFile("brepmap.obj").find("\ng "), std::string::npos);
        }
        topoFreBrepModel(&model);
    }
}

}  // namespace
