// Region generation drivers: the level-4 driver on the BOX fixture with the arguments of the
// region stage (invariants of the map, debug files, progress, the bad quick level), the level-2
// and level-3 drivers, capacity and generator routes, and the realistic meshes against their
// known faces.
#include "merge/regiongen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "mesh/build.h"
#include "mesh/curvprop.h"
#include "mesh/sharpedge.h"
#include "numerics/index.h"
#include "runtime/params.h"
#include "runtime/progress.h"
#include "runtime/regionparam.h"
#include "runtime/trace.h"
#include "tests/support/grids.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kTraceRegion = 29104;

// The parameter records of a run with the level defaults, and the region-stage record built
// from them as the region stage driver builds it.
struct Params {
    SysParam sys{};
    GenParam gen{};
    GenShapeParam shape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam propp{};
    OutParam out{};
    Params() {
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &propp,
                             &out);
    }
    RegionParam region() const { return superMakeRegionParam(sys, seg, shape); }
};

// A mesh with what the surface generator hands the region stage: sharp edges (as edge bytes
// with bit 0x1), polygon and curvature properties, and maxsurf = 2 x facets / genpara.minpoly.
struct Prepared {
    bool ok = false;
    MeshData mesh;
    int facets = 0;
    std::vector<unsigned char> edgemark;
    PolygonProp prop{};
    GeomProp geom;
    int maxfrag = 0;
    void prepare(const Params& pa) {
        std::vector<unsigned char> sharp(at(mesh.edge.num), 0);
        if (pa.sys.character != 0 && srfitTraceSharpEdges(mesh, pa.seg.pinangle, sharp.data()))
            return;
        edgemark.assign(sharp.size(), 0);
        for (size_t e = 0; e < sharp.size(); e++) edgemark[e] = sharp[e] != 0 ? 1 : 0;
        if (poly2AlcGeomProp(mesh.loop.num, &geom) != 0) return;
        if (superCalcGeometricProp(mesh, sharp.data(), pa.sys, pa.seg, pa.smooth, pa.sub, &prop,
                                   &geom) != 0)
            return;
        maxfrag = 2 * facets / pa.gen.minpoly;
        ok = true;
    }
};

Prepared boxPrepared(const Params& pa) {
    Prepared p;
    NamedMesh box = grids::box();
    if (box.status != 0) return p;
    p.facets = static_cast<int>(box.facets.size() / 9);
    p.mesh = std::move(box.mesh);
    p.prepare(pa);
    return p;
}

Prepared sharedPrepared(const std::string& name, const Params& pa) {
    Prepared p;
    FacetSoup soup;
    const std::string path = testDataFolder() + "/meshes/" + name;
    if (zmainReadFacetSoup(path.c_str(), "binary", 2, &soup) != 0) return p;
    p.facets = soup.n;
    if (mesh3GenMeshData(soup.n, soup.facets.data(), &p.mesh) != 0) return p;
    p.prepare(pa);
    return p;
}

// The outputs of one region driver call.
struct Outcome {
    int status = -1;
    int numregion = -1, numshape = -1;
    std::vector<unsigned char> regflg, zone;
    std::vector<int> map;
    std::vector<double> angtol;
    std::vector<RegionInfo> info;
    std::vector<FragmentClass> fclass;
    ErrorInfo errinfo{};
    std::string log, progress;
    std::set<std::string> files;  // names written into the working folder
};

enum class Driver { Level4, Level2, Plain, Level3 };

// Runs a driver in a fresh working folder with the trace numbers switched on and returns its
// outputs, the log, the progress file and the names of the files it left in the folder.
Outcome runDriver(Driver d, const Prepared& p, const Params& pa, int maxfrag) {
    Outcome o;
    const size_t cap = at(std::max(maxfrag, 1));
    o.regflg.assign(cap, 0);
    o.zone.assign(cap, 0);
    o.angtol.assign(cap, 0.0);
    o.info.resize(cap);
    o.fclass.assign(cap, FragmentClass{});
    o.map.assign(at(p.mesh.loop.num), 0);
    TempDir dir;
    TempDir work;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    traceReset();
    traceOpen(dir.file("p.txt").c_str(), dir.file("t.log").c_str());
    traceOn(kTraceRegion);
    const RegionParam rp = pa.region();
    switch (d) {
        case Driver::Level4:
            o.status = super4GenInitRegion(
                p.mesh, p.prop, p.geom, p.edgemark.data(), pa.sys, pa.gen, pa.seg, pa.shape,
                pa.super, pa.smooth, rp, maxfrag, &o.numregion, o.regflg.data(), o.map.data(),
                o.zone.data(), o.angtol.data(), &o.numshape, &o.info, &o.fclass, &o.errinfo);
            break;
        case Driver::Level2:
            o.status =
                superGenRegion(p.mesh, p.prop, p.geom, p.edgemark.data(), pa.sys, pa.gen, pa.seg,
                               pa.shape, pa.super, pa.smooth, rp, maxfrag, &o.numregion,
                               o.regflg.data(), o.map.data(), &o.numshape, &o.info, &o.fclass);
            break;
        case Driver::Plain:
            o.status = srfit3GenRegion(p.mesh, p.prop, p.edgemark.data(), pa.sys, pa.gen, pa.seg,
                                       pa.shape, rp, maxfrag, &o.numregion, o.regflg.data(),
                                       o.map.data(), &o.numshape, &o.info, &o.fclass);
            break;
        case Driver::Level3:
            o.status = superGenInitRegion(p.mesh, p.prop, p.geom, p.edgemark.data(), pa.sys, pa.gen,
                                          pa.seg, pa.shape, pa.super, pa.smooth, rp, maxfrag,
                                          &o.numregion, o.regflg.data(), o.map.data(),
                                          o.zone.data(), &o.numshape, &o.info, &o.fclass);
            break;
    }
    progressWriteEnd();
    traceReset();
    std::filesystem::current_path(old);
    o.log = readFile(dir.file("t.log"));
    o.progress = readFile(dir.file("p.txt"));
    for (const auto& e : std::filesystem::directory_iterator(work.path()))
        o.files.insert(e.path().filename().string());
    return o;
}

// The values of the "<label>" lines written under the routine's frame.
std::vector<long> tracedValues(const std::string& log, const std::string& routine,
                               const std::string& label) {
    std::vector<long> out;
    std::istringstream in(log);
    std::string line;
    const std::string head = "*" + routine + "* ";
    const std::string key = "<" + label + ">";
    while (std::getline(in, line)) {
        if (line.rfind(head, 0) != 0) continue;
        const size_t k = line.find(key);
        if (k == std::string::npos) continue;
        out.push_back(std::stol(line.substr(k + key.size())));
    }
    return out;
}

// The sub-steps of the progress lines of the routine, with their thousandths.
std::vector<std::pair<int, int>> progressLines(const std::string& text, const std::string& name) {
    std::vector<std::pair<int, int>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("TRACE@", 0) != 0) continue;
        const size_t k = line.find("  " + name + " ");
        if (k == std::string::npos) continue;
        out.emplace_back(std::stoi(line.substr(6, 5)), std::stoi(line.substr(k + name.size() + 3)));
    }
    return out;
}

// The face of an axis-aligned box that a polygon lies in, by its unit normal (1..6), or 0.
int faceOf(const PolygonProp& prop, int p) {
    for (int k = 0; k < 3; k++) {
        if (prop.normal[at(p)][k] < -0.999) return 2 * k + 1;
        if (prop.normal[at(p)][k] > 0.999) return 2 * k + 2;
    }
    return 0;
}

// Checks the invariants of an initial region map: numregion is the fragment count, every map
// value lies in 0..numfrag, every live region owns a polygon.
void expectMapInvariants(const Outcome& o, const Prepared& p, const std::string& routine) {
    const std::vector<long> numfrag = tracedValues(o.log, routine, "numfrag=");
    ASSERT_EQ(numfrag.size(), 1u);
    EXPECT_EQ(o.numregion, numfrag[0]);
    ASSERT_LT(o.numregion, static_cast<int>(o.regflg.size()));
    std::vector<int> owned(at(o.numregion) + 1, 0);
    for (int l = 1; l < p.mesh.loop.num; l++) {
        ASSERT_GE(o.map[at(l)], 0) << l;
        ASSERT_LE(o.map[at(l)], o.numregion) << l;
        owned[at(o.map[at(l)])]++;
    }
    for (int r = 1; r <= o.numregion; r++)
        if (o.regflg[at(r)] == 1) {
            EXPECT_GT(owned[at(r)], 0) << r;
        }
}

class BoxRegions : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pa_ = new Params();
        pa_->gen.minpoly = 8;
        box_ = new Prepared(boxPrepared(*pa_));
    }
    static void TearDownTestSuite() {
        delete box_;
        delete pa_;
    }
    static Params* pa_;
    static Prepared* box_;
};
Params* BoxRegions::pa_ = nullptr;
Prepared* BoxRegions::box_ = nullptr;

// The level-4 map of BOX with the doctor on: numregion = numfrag, values in range, live regions
// own polygons, the doctor's lines, zone bytes for the live regions, and every region within one
// face of the cube.
TEST_F(BoxRegions, LevelFourMapInvariantsAndFaces) {
    ASSERT_TRUE(box_->ok);
    EXPECT_EQ(box_->maxfrag, 1200);
    Params pa = *pa_;
    pa.sys.doctorflg = 1;
    const Outcome o = runDriver(Driver::Level4, *box_, pa, box_->maxfrag);
    ASSERT_EQ(o.status, 0);
    expectMapInvariants(o, *box_, "super4GenInitRegion");
    for (const char* label : {"numblank_initregion=", "eregnum=", "numblank_fragment="})
        EXPECT_FALSE(tracedValues(o.log, "super4GenInitRegion", label).empty()) << label;
    std::map<int, std::set<int>> faces;
    int live = 0;
    for (int l = 1; l < box_->mesh.loop.num; l++)
        if (o.map[at(l)] != 0) faces[o.map[at(l)]].insert(faceOf(box_->prop, l));
    for (int r = 1; r <= o.numregion; r++) {
        if (o.regflg[at(r)] == 0) continue;
        live++;
        EXPECT_NE(o.zone[at(r)], 0) << r;
        ASSERT_EQ(faces[r].size(), 1u) << "region " << r << " spans faces";
        EXPECT_NE(*faces[r].begin(), 0) << r;
    }
    EXPECT_GE(live, 6);
    // The error tolerances and the angle tolerances of the fragments are filled.
    EXPECT_GE(o.errinfo.flatangtol, 0.0);
    for (int f = 1; f <= o.numregion; f++) EXPECT_TRUE(std::isfinite(o.angtol[at(f)])) << f;
}

// Debug files by sys.regout and sys.extraout, all in the working folder.
TEST_F(BoxRegions, DebugFilesFollowRegoutAndExtraout) {
    ASSERT_TRUE(box_->ok);
    struct Case {
        int regout, extraout;
        std::set<std::string> present, absent;
    };
    const std::set<std::string> extra = {"chartmap.obj", "classmap.obj", "shape.obj",
                                         "shapemap.obj"};
    const std::vector<Case> cases = {
        {0, 0, {}, {"fragment.stl", "init_region.stl", "fragment.obj", "init_region.obj"}},
        {1, 0, {"fragment.stl", "init_region.stl"}, {"fragment.obj", "init_region.obj"}},
        {2, 1, {"fragment.obj", "init_region.obj"}, {"fragment.stl", "init_region.stl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("regout " + std::to_string(c.regout));
        Params pa = *pa_;
        pa.sys.regout = c.regout;
        pa.sys.extraout = c.extraout;
        const Outcome o = runDriver(Driver::Level4, *box_, pa, box_->maxfrag);
        ASSERT_EQ(o.status, 0);
        for (const std::string& f : c.present) EXPECT_EQ(o.files.count(f), 1u) << f;
        for (const std::string& f : c.absent) EXPECT_EQ(o.files.count(f), 0u) << f;
        for (const std::string& f : extra) EXPECT_EQ(o.files.count(f), c.extraout ? 1u : 0u) << f;
        if (c.regout == 2) {
            // Each OBJ view names its colour file, which lies beside it.
            EXPECT_GT(o.files.size(), 2u);
            EXPECT_TRUE(std::any_of(o.files.begin(), o.files.end(), [](const std::string& f) {
                return f.size() > 4 && f.substr(f.size() - 4) == ".mtl";
            }));
        }
        if (c.regout == 0 && c.extraout == 0) {
            EXPECT_TRUE(o.files.empty());
        }
    }
}

// Progress: steps 16, 17, 18, 22 and 23 under the driver's name with sub-steps 1, 2, 3, 5 and 6,
// and every progress line of the run in ascending order.
TEST_F(BoxRegions, ProgressStepsAscend) {
    ASSERT_TRUE(box_->ok);
    const Outcome o = runDriver(Driver::Level4, *box_, *pa_, box_->maxfrag);
    ASSERT_EQ(o.status, 0);
    const auto lines = progressLines(o.progress, "super4GenInitRegion");
    std::vector<int> steps, subs;
    for (const auto& [th, sub] : lines) {
        for (int s = 1; s <= 100; s++)
            if (progressThousandths(s, 1.0) == th) {
                steps.push_back(s);
                break;
            }
        subs.push_back(sub);
    }
    EXPECT_EQ(steps, (std::vector<int>{16, 17, 18, 22, 23}));
    EXPECT_EQ(subs, (std::vector<int>{1, 2, 3, 5, 6}));
    std::istringstream in(o.progress);
    std::string line;
    int last = -1;
    while (std::getline(in, line)) {
        if (line.rfind("TRACE@", 0) != 0) continue;
        const int th = std::stoi(line.substr(6, 5));
        EXPECT_GE(th, last) << line;
        last = th;
    }
}

// A super.quicklevel other than 0 and 1 is refused before any fragment is made, with a trace
// error line, by every driver that reads it; with genpara.cluster 0 the quick generator runs and
// the key is not read.
TEST_F(BoxRegions, BadQuickLevelIsRefusedBeforeTheFragments) {
    ASSERT_TRUE(box_->ok);
    struct Case {
        const char* name;
        Driver driver;
        int quicklevel, cluster;
        int status;
    };
    const std::vector<Case> cases = {
        {"level 4, quicklevel 2", Driver::Level4, 2, 1, kStatusQuickLevel},
        {"level 4, quicklevel -1", Driver::Level4, -1, 1, kStatusQuickLevel},
        {"level 2, quicklevel 2", Driver::Level2, 2, 1, kStatusQuickLevel},
        {"level 3, quicklevel 7", Driver::Level3, 7, 1, kStatusQuickLevel},
        {"level 4, cluster 0 takes the quick generator", Driver::Level4, 2, 0, 0},
    };
    const char* names[] = {"super4GenInitRegion", "superGenRegion", "srfit3GenRegion",
                           "superGenInitRegion"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params pa = *pa_;
        pa.super.quicklevel = c.quicklevel;
        pa.gen.cluster = c.cluster;
        pa.sys.regout = 1;
        const Outcome o = runDriver(c.driver, *box_, pa, box_->maxfrag);
        EXPECT_EQ(o.status, c.status);
        const std::string name = names[static_cast<int>(c.driver)];
        if (c.status != 0) {
            std::ostringstream err;
            err << "***********Error occured  " << name;
            EXPECT_NE(o.log.find(err.str()), std::string::npos);
            EXPECT_TRUE(tracedValues(o.log, name, "numfrag=").empty());
            EXPECT_TRUE(o.files.empty());
            EXPECT_EQ(o.numregion, 0);
        } else {
            EXPECT_FALSE(tracedValues(o.log, "srfit3GenQuickFragment", "num_fragment=").empty());
            expectMapInvariants(o, *box_, name);
        }
    }
}

// maxfrag bounds the fragments and the region numbers: too small a capacity is refused, and a
// small one gives a map whose numbers stay below it.
TEST_F(BoxRegions, CapacityBoundsTheRegionNumbers) {
    ASSERT_TRUE(box_->ok);
    for (int maxfrag : {0, 1}) {
        const Outcome o = runDriver(Driver::Level4, *box_, *pa_, maxfrag);
        EXPECT_EQ(o.status, kStatusRegionCapacity) << maxfrag;
    }
    const Outcome o = runDriver(Driver::Level4, *box_, *pa_, 40);
    ASSERT_EQ(o.status, 0);
    EXPECT_LT(o.numregion, 40);
    expectMapInvariants(o, *box_, "super4GenInitRegion");
}

// The drivers of levels 2 and 3 (and the one of levels 5 and below) give the same kind of map;
// the level-3 driver fills the zone bytes (1 primitive, 5 general) and with the doctor on writes
// its fragment and region lines.
TEST_F(BoxRegions, LevelTwoAndThreeDrivers) {
    ASSERT_TRUE(box_->ok);
    struct Case {
        const char* routine;
        Driver driver;
    };
    const std::vector<Case> cases = {{"superGenRegion", Driver::Level2},
                                     {"srfit3GenRegion", Driver::Plain},
                                     {"superGenInitRegion", Driver::Level3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        Params pa = *pa_;
        pa.sys.doctorflg = 1;
        const Outcome o = runDriver(c.driver, *box_, pa, box_->maxfrag);
        ASSERT_EQ(o.status, 0);
        EXPECT_EQ(tracedValues(o.log, c.routine, "genpara.minpoly=").size(), 1u);
        const std::vector<long> numfrag = tracedValues(o.log, c.routine, "numfrag=");
        ASSERT_EQ(numfrag.size(), 1u);
        EXPECT_EQ(o.numregion, numfrag[0]);
        int live = 0;
        for (int r = 1; r <= o.numregion; r++) {
            if (o.regflg[at(r)] == 0) continue;
            live++;
            if (c.driver == Driver::Level3) {
                EXPECT_TRUE(o.zone[at(r)] == 1 || o.zone[at(r)] == 5 || o.zone[at(r)] == 0) << r;
            }
        }
        EXPECT_GE(live, 1);
        const bool doctor = c.driver == Driver::Level3;
        EXPECT_EQ(tracedValues(o.log, c.routine, "numblank_fragment=").size(), doctor ? 1u : 0u);
        EXPECT_EQ(tracedValues(o.log, c.routine, "numblank_initregion=").size(), doctor ? 1u : 0u);
    }
}

// The realistic meshes against their known geometry.
TEST(RegionGenShared, CylinderBottomAndSideNeverShareARegion) {
    const Params pa;
    const Prepared p = sharedPrepared("cyl_hemi_20k_bin.stl", pa);
    ASSERT_TRUE(p.ok);
    const Outcome o = runDriver(Driver::Level4, p, pa, p.maxfrag);
    ASSERT_EQ(o.status, 0);
    // Bottom: the flat disc z = 0 with normal -z. Side: the cylinder wall, normals horizontal.
    std::map<int, int> bottom, side;
    for (int l = 1; l < p.mesh.loop.num; l++) {
        const int r = o.map[at(l)];
        if (r == 0) continue;
        const auto& c = p.prop.center[at(l)];
        const auto& n = p.prop.normal[at(l)];
        if (std::abs(c[2]) < 1e-6 && n[2] < -0.999) bottom[r]++;
        if (std::abs(n[2]) < 0.01 && c[2] > 0.5) side[r]++;
    }
    EXPECT_FALSE(bottom.empty());
    EXPECT_FALSE(side.empty());
    for (const auto& [r, n] : bottom) EXPECT_EQ(side.count(r), 0u) << "region " << r;
}

TEST(RegionGenShared, FilletedBoxGivesPlaneFilletAndCornerRegions) {
    // The plain curvature of the classification (no curvature smoothing): the default
    // smoothing of the level tables evens the rounds' curvature out so far that they take the
    // sweep class.
    Params pa;
    pa.sys.csmooth = 0;
    const Prepared p = sharedPrepared("box_fillet_20k_bin.stl", pa);
    ASSERT_TRUE(p.ok);
    const Outcome o = runDriver(Driver::Level4, p, pa, p.maxfrag);
    ASSERT_EQ(o.status, 0);
    expectMapInvariants(o, p, "super4GenInitRegion");
    int blank = 0;
    for (int l = 1; l < p.mesh.loop.num; l++)
        if (o.map[at(l)] == 0) blank++;
    EXPECT_EQ(blank, 0);
    std::map<int, int> zones;
    for (int r = 1; r <= o.numregion; r++)
        if (o.regflg[at(r)] != 0) zones[o.zone[at(r)]]++;
    // Six flat faces, twelve rounded edges and eight corners: the planes are primitive regions,
    // the rounds fillet regions (the rebuild cuts them into several) and the corners general
    // regions of their own.
    EXPECT_GE(zones[1], 6);
    EXPECT_LE(zones[1], 12);
    EXPECT_GE(zones[2], 12);
    EXPECT_LE(zones[2], 60);
    EXPECT_GE(zones[5], 1);
    EXPECT_LE(zones[5], 16);
    // Every primitive region lies in one flat face, apart from a few polygons of the rounds'
    // first rows (at most a quarter of the face's count; the merges take them on later).
    std::map<int, std::map<int, int>> faces;
    for (int l = 1; l < p.mesh.loop.num; l++)
        if (o.zone[at(o.map[at(l)])] == 1) faces[o.map[at(l)]][faceOf(p.prop, l)]++;
    for (auto& [r, f] : faces) {
        const int off = f[0];
        f.erase(0);
        ASSERT_EQ(f.size(), 1u) << r;
        EXPECT_LE(off, f.begin()->second / 4) << r;
    }
}

}  // namespace
