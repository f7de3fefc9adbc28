// The region stage drivers: the region generation chosen by sys.segflg with its progress steps
// and debug view, the region-stage parameter record, and the refinement drivers' progress steps,
// remap lines and base-point marks.
#include "app/regionstage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/regionrefine.h"
#include "mesh/curvprop.h"
#include "runtime/progress.h"
#include "segment/sharpedge.h"
#include "tests/app/stage_support.h"
#include "tests/support/grids.h"
#include "tests/surface/simple_fixtures.h"

namespace {

using stagetest::countOf;
using stagetest::intLine;

// The (thousandths, sub-step) pairs of the progress lines written under name, in order.
std::vector<std::pair<int, int>> stepsOf(const std::string& text, const std::string& name) {
    std::vector<std::pair<int, int>> steps;
    const std::string key = name + " ";
    size_t at = 0;
    while ((at = text.find("TRACE@", at)) != std::string::npos) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        const size_t pos = line.find(key);
        if (pos != std::string::npos)
            steps.emplace_back(std::atoi(line.c_str() + 6),
                               std::atoi(line.c_str() + pos + key.size()));
        at = end;
    }
    return steps;
}

std::vector<std::pair<int, int>> expected(const std::vector<std::pair<int, int>>& stepAndSub) {
    std::vector<std::pair<int, int>> v;
    for (auto [s, k] : stepAndSub) v.emplace_back(progressThousandths(s, 1.0), k);
    return v;
}

// Each test runs in a fresh folder (the debug views go to the current folder) with the trace log
// and progress file open and the drivers' frames switched on.
class RegionStage : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        open();
    }
    void TearDown() override {
        traceReset();
        std::filesystem::current_path(old_);
    }
    void open() {
        traceReset();
        traceOpen(dir_.file("r_progress.txt").c_str(), dir_.file("r.log").c_str());
        traceOn(29105);
    }
    std::string log() {
        traceReset();
        return readFile(dir_.file("r.log"));
    }
    std::string progress() const { return readFile(dir_.file("r_progress.txt")); }

    TempDir dir_;
    std::filesystem::path old_;
};

// The mesh with its sharp-edge flags and polygon and curvature properties, and the region
// stage's outputs sized for maxsurf regions.
struct GenRun {
    stagetest::Params p;
    MeshData mesh;
    PolygonProp poly{};
    GeomProp geom{};
    std::vector<uint8_t> edgeflags;
    int maxsurf = 0;
    int numregion = -1;
    int numshape = -1;
    std::vector<uint8_t> regflg;
    std::vector<int> map;
    std::vector<RegionInfo> info;
    std::vector<FragmentClass> fclass;

    explicit GenRun(MeshData m) : mesh(std::move(m)) {
        std::vector<uint8_t> sharp(static_cast<size_t>(mesh.edge.num), 0);
        EXPECT_EQ(srfitTraceSharpEdges(mesh, p.seg.pinangle, sharp.data()), 0);
        edgeflags.assign(sharp.size(), 0);
        for (size_t e = 0; e < sharp.size(); e++)
            if (sharp[e] != 0) edgeflags[e] = 0x01;
        EXPECT_EQ(poly2AlcGeomProp(mesh.loop.num, &geom), 0);
        EXPECT_EQ(
            superCalcGeometricProp(mesh, sharp.data(), p.sys, p.seg, p.smooth, p.sub, &poly, &geom),
            0);
        maxsurf = mesh.loop.num + 1;
        regflg.assign(static_cast<size_t>(maxsurf), 7);
        map.assign(static_cast<size_t>(mesh.loop.num), 5);
        info.resize(static_cast<size_t>(maxsurf));
        fclass.resize(static_cast<size_t>(maxsurf));
    }
    int run() {
        return superMainGenRegion(mesh, poly, geom, edgeflags.data(), p.sys, p.gen, p.seg,
                                  p.genshape, p.super, p.smooth, maxsurf, &numregion, regflg.data(),
                                  map.data(), &info, &numshape, &fclass);
    }
};

// sys.segflg 9 or more generates nothing: count 0, status 0, outputs cleared. With the STL view
// asked for as well, the writer finds no region to write and its status 1 is returned.
TEST_F(RegionStage, SegflgNineGeneratesNothing) {
    struct Row {
        int regout;
        int status;
        bool file;
    };
    const Row rows[] = {{0, 0, false}, {1, 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.regout);
        NamedMesh nm = grids::grid(4, 4);
        ASSERT_EQ(nm.status, 0);
        GenRun r(std::move(nm.mesh));
        r.p.sys.segflg = 9;
        r.p.sys.regout = row.regout;
        EXPECT_EQ(r.run(), row.status);
        EXPECT_EQ(r.numregion, 0);
        EXPECT_EQ(r.numshape, 0);
        for (int v : r.map) EXPECT_EQ(v, 0);
        for (uint8_t f : r.regflg) EXPECT_EQ(f, 0);
        EXPECT_EQ(std::filesystem::exists("region.stl"), row.file);
    }
}

// sys.segflg 8 on the box writes progress 34/2, 42/3 and 43/4 whatever the merge level; the
// "numsf0_merge=" line comes only when the merge runs.
TEST_F(RegionStage, SegflgEightWritesItsStepsAndMergesByLevel) {
    NamedMesh nm = grids::box();
    ASSERT_EQ(nm.status, 0);
    const MeshData box = nm.mesh;
    for (int mergelevel : {0, 2}) {
        SCOPED_TRACE(mergelevel);
        open();
        GenRun r(box);
        r.p.sys.segflg = 8;
        r.p.gen.minpoly = 8;
        r.p.seg.mergelevel = mergelevel;
        ASSERT_EQ(r.run(), 0);
        const std::string text = log();
        EXPECT_EQ(stepsOf(progress(), "superMainGenRegion"), expected({{34, 2}, {42, 3}, {43, 4}}));
        EXPECT_EQ(countOf(text, "numsf0="), 1);
        EXPECT_EQ(countOf(text, "numsf0_merge="), mergelevel > 0 ? 1 : 0);
        EXPECT_EQ(countOf(text, "numsf3="), 1);
        EXPECT_GT(r.numregion, 0);
    }
}

// The record copies its keys; angtol4 is four times genshape.angtol, auxval and auxflg are 0,
// shapeval the default 32.
TEST(RegionStageParam, DerivedFieldsAndDefaults) {
    stagetest::Params p;
    for (double angtol : {2.5, 0.75}) {
        SCOPED_TRACE(angtol);
        p.genshape.angtol = angtol;
        const RegionParam rp = superMakeRegionParam(p.sys, p.seg, p.genshape);
        EXPECT_EQ(rp.angtol, angtol);
        EXPECT_EQ(rp.angtol4, 4.0 * angtol);
        EXPECT_EQ(rp.auxval, 0.0);
        EXPECT_EQ(rp.auxflg, 0);
        EXPECT_EQ(rp.shapeval, 32);
        EXPECT_EQ(rp.refinelevel, p.seg.refinelevel);
        EXPECT_EQ(rp.mergelevel, p.seg.mergelevel);
        EXPECT_EQ(rp.doctorflg, p.sys.doctorflg);
    }
}

// Region 1 is the left half x < 4 of an 8 x 8 grid, region 2 the right half.
int halves(int loop) {
    int i = 0, j = 0;
    grids::quadOf(loop, 8, &i, &j);
    return i < 4 ? 1 : 2;
}

// The other way round: region 1 the right half.
int swappedHalves(int loop) {
    return 3 - halves(loop);
}

struct RefineRun {
    stagetest::Params p;
    simplefix::SimpleRun s;
    std::vector<uint8_t> edgeflags;
    RefineRun(int n, const std::function<int(int)>& region)
        : s(grids::grid(8, 8).mesh, n, region),
          edgeflags(static_cast<size_t>(s.mesh.edge.num), 0) {}
    int refine() {
        return superMainRefineRegion(s.mesh, s.poly, edgeflags.data(), p.sys, p.gen, p.seg,
                                     &s.fclass, s.n, s.flags.data(), s.map.data(), &s.table,
                                     &s.stat, s.basepnt.data());
    }
    int refineNew(const std::vector<int>& prevmap) {
        return superMainRefineNewRegion(s.mesh, s.poly, edgeflags.data(), p.sys, p.gen, p.seg,
                                        &s.fclass, s.n, prevmap.data(), s.flags.data(),
                                        s.map.data(), &s.table, &s.stat, s.basepnt.data());
    }
};

// refinelevel 0 or 4 runs no refinement: each driver writes only its steps 72/3 and 74/4. With no
// region the remap marks nothing: "nummap=" 0 and no "iregion=".
TEST_F(RegionStage, RefineLevelsWithoutRefinementWriteOnlyTheLastSteps) {
    struct Row {
        int level;
        bool newroute;
    };
    const Row rows[] = {{0, false}, {4, false}, {0, true}, {4, true}};
    for (const Row& row : rows) {
        const std::string name =
            row.newroute ? "superMainRefineNewRegion" : "superMainRefineRegion";
        SCOPED_TRACE(name + " " + std::to_string(row.level));
        open();
        RefineRun r(0, [](int) { return 0; });
        // The allocator leaves a table for no region empty; the reform step reads entry 0.
        r.s.table.flags.assign(1, 0);
        r.s.table.polysrf.assign(1, PolyProxy{});
        r.s.table.simplesrf.assign(1, Bsf{});
        r.s.table.frames.assign(1, RegionProp{});
        r.p.seg.refinelevel = row.level;
        const std::vector<int> prev = r.s.map;
        const int st = row.newroute ? r.refineNew(prev) : r.refine();
        ASSERT_EQ(st, 0) << log() << progress();
        const std::string text = log();
        const std::string prog = progress();
        EXPECT_EQ(stepsOf(prog, name), expected({{72, 3}, {74, 4}}));
        EXPECT_EQ(countOf(prog, "TRACE@"), 2) << prog;
        EXPECT_NE(text.find(intLine("nummap=", 0)), std::string::npos) << text;
        EXPECT_EQ(countOf(text, "iregion="), 0);
    }
}

// genpara.extralevel 0: the refinement of the region stage marks every vertex; the route of new
// regions marks only the corners of the loops of flagged regions, grouped by the previous map.
TEST_F(RegionStage, ExtralevelZeroBasePoints) {
    {
        RefineRun r(2, halves);
        r.p.gen.extralevel = 0;
        r.p.seg.refinelevel = 0;
        ASSERT_EQ(r.refine(), 0);
        for (uint8_t b : r.s.basepnt) EXPECT_EQ(b, 1);
    }
    {
        // Only region 1 is flagged; by the previous map it is the right half x >= 4, whose
        // corners are the vertices with x >= 4.
        RefineRun r(2, halves);
        r.p.gen.extralevel = 0;
        r.p.seg.refinelevel = 0;
        r.s.flags[2] = 0;
        const std::vector<int> prev = grids::paint(r.s.mesh, swappedHalves);
        ASSERT_EQ(r.refineNew(prev), 0);
        int marked = 0;
        for (int v = 0; v < r.s.mesh.vrtx.num; v++) {
            const MeshVrtx& p = r.s.mesh.vrtx.list[static_cast<size_t>(v)];
            if (p.flag == 0) continue;
            SCOPED_TRACE(v);
            EXPECT_EQ(r.s.basepnt[static_cast<size_t>(v)], p.x >= 4.0 - 1e-9 ? 1 : 0);
            marked += r.s.basepnt[static_cast<size_t>(v)];
        }
        EXPECT_EQ(marked, 5 * 9);
    }
}

}  // namespace
