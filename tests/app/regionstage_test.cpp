// The region stage drivers: the region generation chosen by sys.segflg with its progress steps
// and debug view, the region-stage parameter record, the refinement drivers' progress steps,
// remap lines and base-point marks, a run without any region from the drivers up to the whole
// program, and the split of wrapping regions on meshes segmented by the real stages.
#include "app/regionstage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/regionrefine.h"
#include "app/simpletables.h"
#include "app/surfgen.h"
#include "mesh/curvprop.h"
#include "mesh/generator.h"
#include "mesh/sharpedge.h"
#include "runtime/progress.h"
#include "tests/app/quillon_runner.h"
#include "tests/app/stage_support.h"
#include "tests/merge/wrap_checks.h"
#include "tests/support/grids.h"
#include "tests/support/shapes.h"
#include "tests/support/stl_writer.h"
#include "tests/surface/simple_fixtures.h"

namespace {

using stagetest::countOf;
using stagetest::intLine;
using stagetest::Tables;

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

// No region at all is a legal run: the simple surfaces, every refinement level of both drivers
// and both route drivers take region count 0, succeed and leave every flag and map entry 0.
TEST_F(RegionStage, NoRegionIsAnEmptyRunOfEveryDriver) {
    {
        RefineRun r(0, [](int) { return 0; });
        ASSERT_EQ(r.s.table.flags.size(), 2u);
        EXPECT_EQ(superMainGenSimpleSurface(r.s.mesh, r.s.poly, r.p.gen, 0, r.s.flags.data(),
                                            r.s.map.data(), r.s.info, r.s.fclass, &r.s.table,
                                            &r.s.stat, r.s.basepnt.data()),
                  0);
        for (uint8_t f : r.s.table.flags) EXPECT_EQ(f, 0);
        std::vector<uint8_t> newflags(1, 0);
        std::vector<int> newmap(r.s.map.size(), 0);
        EXPECT_EQ(
            superMainGenNewRegion(r.s.mesh, r.s.poly, r.edgeflags.data(), r.p.sys, r.p.gen, r.p.seg,
                                  r.p.super, 0, r.s.flags.data(), r.s.map.data(), 0, r.s.fclass,
                                  &r.s.table, &r.s.stat, newflags.data(), newmap.data()),
            0);
        EXPECT_EQ(newflags[0], 0);
        for (int v : newmap) EXPECT_EQ(v, 0);
        EXPECT_EQ(superMainGenOptmzRegion(r.s.mesh, r.s.poly, r.edgeflags.data(), r.p.sys, r.p.seg,
                                          &r.s.table, 0, r.s.flags.data(), r.s.map.data()),
                  0);
        for (int v : r.s.map) EXPECT_EQ(v, 0);
    }
    for (int level : {1, 2, 3}) {
        for (bool newroute : {false, true}) {
            SCOPED_TRACE(std::to_string(level) + (newroute ? " new" : ""));
            open();
            RefineRun r(0, [](int) { return 0; });
            r.p.seg.refinelevel = level;
            const std::vector<int> prev = r.s.map;
            ASSERT_EQ(newroute ? r.refineNew(prev) : r.refine(), 0) << log();
            EXPECT_NE(log().find(intLine("nummap=", 0)), std::string::npos);
            for (int v : r.s.map) EXPECT_EQ(v, 0);
            EXPECT_EQ(r.s.flags[0], 0);
            for (uint8_t f : r.s.table.flags) EXPECT_EQ(f, 0);
        }
    }
}

// The welded mesh of a soup, made by the mesh generator with the default keys.
MeshData weld(Soup soup, const stagetest::Params& p) {
    MeshData mesh;
    EXPECT_EQ(superMainMeshGenerator(soup.facetCount(), soup.corners.data(), p.sys, p.seg, p.super,
                                     &mesh),
              0);
    return mesh;
}

// sys.segflg 9 through the whole generator with its real stages, on every route that goes on
// to the surfaces: no region, no surface, an empty model, status 0.
TEST_F(RegionStage, GeneratorWithoutRegionsMakesNoSurface) {
    stagetest::Params p;
    p.sys.segflg = 9;
    const Soup soup = makeBox(0, 0, 0, 20, 20, 20, 4);
    const MeshData mesh = weld(soup, p);
    for (int route : {0, 1, 2, 10}) {
        SCOPED_TRACE(route);
        p.super.simpleflg = route;
        Tables t(superSurfTableEntries(soup.facetCount(), p.gen.minpoly));
        const SurfGenParams gp{p.sys, p.gen, p.seg, p.genshape, p.super, p.sub, p.prop};
        SurfGenOut out = t.out();
        ASSERT_EQ(superSurfGenerate(mesh, gp, p.smooth, superRunRegionStages(), &out), 0);
        EXPECT_EQ(t.numsurf, 0);
        EXPECT_EQ(t.nshape, 0);
        for (unsigned char f : t.flags) EXPECT_EQ(f, 0);
        EXPECT_EQ(t.model.numsurf, 0);
        EXPECT_EQ(t.model.numline, 0);
        EXPECT_EQ(t.model.numnode, 0);
    }
}

// The whole program with sys.segflg 9 converts nothing and completes; a model without a face
// ends with the status of a suspect model (65).
TEST_F(RegionStage, ProgramWithoutRegionsEndsNormally) {
    ASSERT_TRUE(writeBinaryStl(dir_.file("quillon.stl"), makeBox(0, 0, 0, 20, 20, 20, 4)));
    writeFile(dir_.file("p.txt"), "filename=quillon.stl\nsys.segflg=9\n");
    const ProgramResult r = runQuillon(dir_.path(), {"p.txt"});
    EXPECT_EQ(r.status, 65) << r.out << r.err;
    const std::string prog = readFile(dir_.file("p_progress.txt"));
    EXPECT_NE(prog.find("  Main   5\nEND\n"), std::string::npos) << prog;
    // One warning line says that the CAD files hold no face.
    EXPECT_NE(r.err.find("no surface could be made of this mesh"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// What the real region stages of the generator leave for the mesh B-rep model: the input mesh,
// its polygon properties and the final flags and map of the route's refinement driver.
struct Staged {
    MeshData mesh;
    PolygonProp prop{};
    int nregion = 0;
    std::vector<unsigned char> flags;
    std::vector<int> map;
};
Staged* staged = nullptr;
constexpr int kStagedStop = 77;

int captureRefineNew(const MeshData& mesh, const SurfGenParams& p, SurfGenWork* w,
                     SurfGenOut* out) {
    const int status = superRunRegionStages().refineNewRegion(mesh, p, w, out);
    if (status != 0) return status;
    staged->prop = w->inprop;
    staged->nregion = w->nregion;
    staged->flags = w->newflags;
    staged->map = w->newmap;
    return kStagedStop;
}

int captureRefine(const MeshData& mesh, const SurfGenParams& p, SurfGenWork* w, SurfGenOut* out) {
    const int status = superRunRegionStages().refineRegion(mesh, p, w, out);
    if (status != 0) return status;
    staged->prop = w->inprop;
    staged->nregion = w->nregion;
    staged->flags = w->regflags;
    staged->map = w->regionmap;
    return kStagedStop;
}

// Runs the generator's region stages with the default keys on route `route` (2: new regions and
// superMainRefineNewRegion, 0: superMainRefineRegion) and stops it before the mesh B-rep model.
void segmentByStages(const Soup& soup, int route, Staged* out) {
    stagetest::Params p;
    p.super.simpleflg = route;
    out->mesh = weld(soup, p);
    Tables t(superSurfTableEntries(soup.facetCount(), p.gen.minpoly));
    const SurfGenParams gp{p.sys, p.gen, p.seg, p.genshape, p.super, p.sub, p.prop};
    SurfGenOut o = t.out();
    SurfRegionStages stages = superRunRegionStages();
    stages.refineNewRegion = captureRefineNew;
    stages.refineRegion = captureRefine;
    staged = out;
    EXPECT_EQ(superSurfGenerate(out->mesh, gp, p.smooth, stages, &o), kStagedStop);
    staged = nullptr;
}

// Polygon geometry of the input mesh, independent of the stages: centroid and unit normal.
struct PolyGeom {
    std::vector<wrapcheck::Vec> centre, normal;
    explicit PolyGeom(const MeshData& mesh) {
        const size_t nl = static_cast<size_t>(mesh.loop.num);
        std::vector<float> area(nl);
        std::vector<std::array<float, 3>> c(nl), n(nl);
        poly2CalcLoopNormArea(mesh, area.data(), c.data(), n.data());
        for (size_t l = 0; l < nl; l++) {
            centre.push_back({c[l][0], c[l][1], c[l][2]});
            normal.push_back({n[l][0], n[l][1], n[l][2]});
        }
    }
};

// The regions of the live polygons that `pick` selects.
std::set<int> regionsOf(
    const Staged& s, const PolyGeom& g,
    const std::function<bool(const wrapcheck::Vec&, const wrapcheck::Vec&)>& pick) {
    std::set<int> out;
    for (int l = 1; l < s.mesh.loop.num; l++) {
        if (s.mesh.loop.list[static_cast<size_t>(l)].flag == 0) continue;
        if (pick(g.centre[static_cast<size_t>(l)], g.normal[static_cast<size_t>(l)]))
            out.insert(s.map[static_cast<size_t>(l)]);
    }
    return out;
}

// The split of wrapping regions on meshes segmented by the real stages, through both refinement
// drivers: the wall of a through hole ends in regions of one boundary loop each (two when the
// region stage leaves it whole: a hole wall of one region is halved), the closed shapes end in
// regions of one boundary loop each, the top of a plate with a hole stays one region with its
// hole. On every result the topology gives each face one outer loop enclosing its other loops.
TEST_F(RegionStage, RealStagesLeaveNoWrappingRegion) {
    using wrapcheck::Vec;
    struct Case {
        const char* name;
        Soup soup;
        int route;
        double rh;     // radius of the through hole along z; 0: none
        int walls;     // regions of the hole wall; 0: two or more; -1: not checked
        double htop;   // height of the flat top that must stay whole; 0: none
        int topLoops;  // its loops
    };
    const Case cases[] = {
        {"box with a through hole, new regions", makeBoxWithHole(20, 20, 10, 8, 8, 3, 3), 2, 8, 0,
         0, 0},
        {"box with a through hole, regions", makeBoxWithHole(20, 20, 10, 8, 8, 3, 3), 0, 8, 0, 0,
         0},
        // The route of new regions leaves this thin hole wall without a region (number 0): no
        // face to check there.
        {"plate with a hole, new regions", makeBoxWithHole(40, 30, 4, 15, 8, 4, 1), 2, 15, -1, 4,
         2},
        {"plate with a hole, regions", makeBoxWithHole(40, 30, 4, 15, 8, 4, 1), 0, 15, 2, 4, 2},
        {"sphere", makeSphere(10, 12, 24), 2, 0, 0, 0, 0},
        {"capsule", makeCapsule(8, 20, 24, 4, 4), 2, 0, 0, 0, 0},
        {"torus", makeTorus(20, 6, 40, 12), 2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        Staged s;
        segmentByStages(c.soup, c.route, &s);
        ASSERT_EQ(s.map.size(), static_cast<size_t>(s.mesh.loop.num));
        const std::string text = log();
        EXPECT_EQ(countOf(text, "wrap_region="), 0) << text;
        stagetest::Params p;
        std::map<int, int> loops;
        EXPECT_EQ(
            wrapcheck::enclosureViolation(s.mesh, s.prop, s.nregion, s.flags, s.map, p.gen, &loops),
            "");
        const PolyGeom g(s.mesh);
        if (c.rh == 0.0) {
            // No hole: every region is a disc bounded by one loop.
            for (const auto& [r, n] : loops) EXPECT_EQ(n, 1) << "face " << r;
        } else {
            const std::set<int> wall = regionsOf(s, g, [&](const Vec& ce, const Vec& n) {
                return std::fabs(n[2]) < 0.1 &&
                       std::fabs(std::hypot(ce[0], ce[1]) - c.rh) < 0.05 * c.rh;
            });
            if (c.walls > 0) {
                EXPECT_EQ(static_cast<int>(wall.size()), c.walls);
            } else if (c.walls == 0) {
                EXPECT_GE(wall.size(), 2u);
            }
            if (c.walls >= 0) {
                for (int r : wall) EXPECT_EQ(loops[r], 1) << "wall face " << r;
            }
        }
        if (c.htop > 0.0) {
            const std::set<int> top = regionsOf(s, g, [&](const Vec& ce, const Vec& n) {
                return n[2] > 0.99 && ce[2] > c.htop / 2;
            });
            ASSERT_EQ(top.size(), 1u);
            EXPECT_EQ(loops[*top.begin()], c.topLoops);
        }
    }
}

}  // namespace
