// The surface stage drivers: the fitting controls built from the simple surfaces, the region
// counts and lost regions, the node table, the crossing check and progress step of the
// new-region driver, refused tables, and the fitted surfaces stored in the faces of the model
// (none when the surface stage fails).
#include "app/surfstage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/brepstage.h"
#include "app/simpletables.h"
#include "bspline/eval.h"
#include "tests/app/stage_support.h"
#include "tests/support/topo_fixtures.h"
#include "tests/topology/model_check.h"
#include "tests/topology/region_maps.h"

namespace {

using stagetest::countOf;
using stagetest::framesRan;
using stagetest::intLine;
using stagetest::Params;

// A simple surface of the given degrees and spans (only the fields the controls read).
Bsf simpleBsf(int mu, int mv, int nsgmu, int nsgmv) {
    // Only the degrees and span counts are set. The controls take mu and mv as degrees, derive
    // continuity as one less (3 and 2 give 2 and 1 below), and start segment counts from nsgmu and
    // nsgmv.
    Bsf s;
    s.mu = mu;
    s.mv = mv;
    s.nsgmu = nsgmu;
    s.nsgmv = nsgmv;
    return s;
}

// One row of the control table: the patch level, point count, mean error and box extents fed in,
// and the segment counts expected out.
struct CtrlCase {
    const char* what;
    int patchlevel;
    int pntnum;
    double meanlen;  // in units of genpara.mintol
    double uext, vext;
    int nsegu, nsegv;
};

// The spans 2 x 3 are the base. Level 0 keeps them. Level 1 raises both by an amount that grows
// with the mean error and point count (+2 below mintol, +3 at 5 mintol, +4 at 10). Level 3 doubles
// the level-2 result (5, 6 to 10, 12). Level 4 gives 12 and 9, three times 4 and 3.
TEST(SurfFitCtrl, SegmentCountsFollowThePatchLevel) {
    // Simple surface of 2 x 3 spans; mintol 0.01; patch lengths 400 and 200.
    const std::vector<CtrlCase> cases = {
        {"level 1, mean error between mintol and 10 mintol", 1, 40000, 5.0, 10, 10, 5, 6},
        {"level 1, mean error below mintol", 1, 40000, 0.5, 10, 10, 4, 5},
        {"level 1, mean error equal to mintol", 1, 16383, 1.0, 10, 10, 3, 4},
        {"level 1, mean error of 10 mintol", 1, 40000, 10.0, 10, 10, 6, 7},
        {"level 1, 3 x 16384 points", 1, 49152, 20.0, 10, 10, 7, 8},
        {"level 2, extents over the patch lengths", 2, 40000, 5.0, 1000, 450, 5, 6},
        {"level 2, extents below the patch lengths", 2, 40000, 5.0, 399, 199, 3, 4},
        {"level 3 doubles after the extents", 3, 40000, 5.0, 1000, 450, 10, 12},
        {"level 4 triples after the extents", 4, 40000, 0.5, 800, 0, 12, 9},
        {"level 0 keeps the spans", 0, 40000, 5.0, 1000, 450, 2, 3},
        {"negative level leaves 0", -1, 40000, 5.0, 1000, 450, 0, 0},
    };
    // Every case builds its own parameters and tables, so no case sees another's output.
    for (const CtrlCase& c : cases) {
        SCOPED_TRACE(c.what);
        GenParam gen;
        gen.patchlevel = c.patchlevel;
        gen.mintol = 0.01;
        gen.upatchlen = 400.0;
        gen.vpatchlen = 200.0;
        SimpleSurface simple;
        // One region is allocated; index 0 is unused and region 1 lives at index 1.
        ASSERT_EQ(srfit3AlcSimpleSurface(1, &simple), 0);
        // The simple-surface flag is needed as well as the region flag for the region to get
        // values, as the next test shows.
        simple.flags[1] = 1;
        simple.simplesrf[1] = simpleBsf(3, 2, 2, 3);
        // Properties are indexed by region, so two entries hold region 1.
        std::vector<SimpleSurfProp> props(2, SimpleSurfProp{});
        SimpleSurfProp& r = props[1];
        r.npoint = c.pntnum;
        // The box is read as umin, umax, vmin, vmax, wmin, wmax, matching the six bounds checked
        // below.
        r.box[0] = -1.0;
        r.box[1] = -1.0 + c.uext;
        r.box[2] = 2.0;
        r.box[3] = 2.0 + c.vext;
        r.box[4] = -0.5;
        r.box[5] = 0.25;
        r.fix = 1;
        // The mean error is scaled by mintol, e.g. 5.0 x 0.01 = 0.05.
        r.meanerr = c.meanlen * gen.mintol;
        r.maxerr = 0.7;
        r.uform = 1.5;
        r.vform = 2.5;
        std::vector<SurfFitCtrl> ctrl;
        // The region flags {0, 1} mark region 1 only. The output is sized to regions plus one.
        superGenSurfFitCtrl(gen, 1, {0, 1}, simple, props, &ctrl);
        ASSERT_EQ(ctrl.size(), 2u);
        const SurfFitCtrl& f = ctrl[1];
        EXPECT_EQ(f.nsegu, c.nsegu);
        EXPECT_EQ(f.nsegv, c.nsegv);
        EXPECT_EQ(f.pntnum, c.pntnum);
        EXPECT_EQ(f.umin, -1.0);
        EXPECT_EQ(f.umax, -1.0 + c.uext);
        EXPECT_EQ(f.vmin, 2.0);
        EXPECT_EQ(f.vmax, 2.0 + c.vext);
        EXPECT_EQ(f.wmin, -0.5);
        EXPECT_EQ(f.wmax, 0.25);
        EXPECT_EQ(f.degu, 3);
        EXPECT_EQ(f.degv, 2);
        // Continuity is one below each degree (3 to 2, 2 to 1).
        EXPECT_EQ(f.contu, 2);
        EXPECT_EQ(f.contv, 1);
        // The weight and both factors are fixed values that no case changes.
        EXPECT_EQ(f.weight, 1.0);
        EXPECT_EQ(f.factor1, 0.1);
        EXPECT_EQ(f.factor2, 0.1);
        EXPECT_EQ(f.fixflg, 1);
        // meanlen copies meanerr, maxlen copies maxerr, and meanform and maxform copy uform and
        // vform.
        EXPECT_EQ(f.meanlen, r.meanerr);
        EXPECT_EQ(f.maxlen, 0.7);
        EXPECT_EQ(f.meanform, 1.5);
        EXPECT_EQ(f.maxform, 2.5);
    }
}

// True when every numeric field of a control is zero, the state of a region that got no values.
bool allZero(const SurfFitCtrl& f) {
    return f.pntnum == 0 && f.umin == 0 && f.umax == 0 && f.vmin == 0 && f.vmax == 0 &&
           f.wmin == 0 && f.wmax == 0 && f.degu == 0 && f.degv == 0 && f.contu == 0 &&
           f.contv == 0 && f.nsegu == 0 && f.nsegv == 0 && f.weight == 0 && f.factor1 == 0 &&
           f.factor2 == 0 && f.fixflg == 0 && f.meanlen == 0 && f.maxlen == 0 && f.meanform == 0 &&
           f.maxform == 0;
}

// A region gets values only when it is flagged in the region flags and marked in simple.flags.
TEST(SurfFitCtrl, OnlyRegionsWithFlagAndSimpleSurfaceGetValues) {
    GenParam gen;
    gen.patchlevel = 0;
    SimpleSurface simple;
    ASSERT_EQ(srfit3AlcSimpleSurface(3, &simple), 0);
    // Region 1: both flags; region 2: flagged without a simple surface; region 3: simple
    // surface of a region not flagged.
    simple.flags[1] = 1;
    simple.flags[3] = 1;
    // Surface data is filled for region 2 too, but simple.flags[2] stays 0, so region 2 still
    // counts as having no simple surface.
    for (int j : {1, 2, 3}) simple.simplesrf[static_cast<size_t>(j)] = simpleBsf(3, 3, 2, 2);
    std::vector<SimpleSurfProp> props(4, SimpleSurfProp{});
    for (auto& r : props) r.npoint = 100;
    std::vector<SurfFitCtrl> ctrl;
    // The region flags {0, 1, 1, 0} flag regions 1 and 2.
    superGenSurfFitCtrl(gen, 3, {0, 1, 1, 0}, simple, props, &ctrl);
    ASSERT_EQ(ctrl.size(), 4u);
    // At patch level 0, region 1 keeps its 2 spans.
    EXPECT_EQ(ctrl[1].nsegu, 2);
    // Index 0 is no region and stays empty like regions 2 and 3.
    EXPECT_TRUE(allZero(ctrl[0]));
    EXPECT_TRUE(allZero(ctrl[2]));
    EXPECT_TRUE(allZero(ctrl[3]));
}

// The cube's topology with six regions; every region flagged, simple surfaces for all but
// region 4 and region 6.
struct CubeRun {
    MeshData mesh;
    PolygonProp prop{};
    std::vector<unsigned char> edgeflags;
    // There are seven slots for six regions; slot 0 is cleared in the constructor.
    std::vector<unsigned char> regflags = std::vector<unsigned char>(7, 1);
    std::vector<int> prevmap, regionmap;
    std::vector<RegionInfo> info = std::vector<RegionInfo>(7);
    std::vector<FragmentClass> fclass = std::vector<FragmentClass>(7, FragmentClass{});
    SimpleNode nodes;
    SimpleCurve curves;
    SimpleSurface simple;
    std::vector<SimpleSurfProp> props = std::vector<SimpleSurfProp>(7, SimpleSurfProp{});
    std::vector<unsigned char> basepnt;
    // The node and curve tables are sized from this topology in the constructor, so it must be
    // built first.
    BrepModel topo = topoCube();
    // Only regions 1, 2, 3 and 5 get simple surfaces, which the lost-region test counts as numqsrf
    // 4 with regions 4 and 6 lost.
    CubeRun() {
        regflags[0] = 0;
        srfit3AlcSimpleSurface(6, &simple);
        srfit3AlcSimpleNode(topo.nodes.num, &nodes);
        srfit3AlcSimpleCurve(topo.lines.num, &curves);
        for (int j : {1, 2, 3, 5}) {
            simple.flags[static_cast<size_t>(j)] = 1;
            simple.simplesrf[static_cast<size_t>(j)] = simpleBsf(3, 3, 2, 2);
        }
    }
    // With fresh set this runs the new-region driver, which also takes prevmap; otherwise it runs
    // the kept-region driver. Both return the driver's status.
    int gen(bool fresh, const Params& p) {
        if (fresh)
            return superMainGenNewSurface(mesh, prop, edgeflags, p.sys, p.gen, 6, regflags, prevmap,
                                          regionmap, info, fclass, &nodes, &curves, &simple, props,
                                          basepnt, &topo);
        return superMainGenSurface(mesh, prop, edgeflags, p.sys, p.gen, 6, regflags, regionmap,
                                   info, fclass, &nodes, &curves, &simple, props, basepnt, &topo);
    }
};

class SurfStage : public stagetest::StageTest {};

TEST_F(SurfStage, LostRegionsAreLoggedAndNodesFilled) {
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "new regions" : "kept regions");
        CubeRun c;
        Params p;
        // The log length is taken first, so only lines written by this run are counted.
        const std::string before = log();
        c.gen(fresh, p);
        const std::string ran = log().substr(before.size());
        // Each figure appears once: six regions, four simple surfaces, and one lost line each for
        // regions 4 and 6 under two "<lost=>" labels.
        EXPECT_EQ(countOf(ran, intLine("numreg=", 6)), 1);
        EXPECT_EQ(countOf(ran, intLine("numqsrf=", 4)), 1);
        EXPECT_EQ(countOf(ran, "<lost=>"), 2);
        EXPECT_EQ(countOf(ran, intLine("lost=", 4)), 1);
        EXPECT_EQ(countOf(ran, intLine("lost=", 6)), 1);
        // Every node of the unit cube is one of its corners.
        ASSERT_EQ(c.topo.nodes.num, 8);
        std::set<std::vector<double>> corners;
        for (int i = 1; i <= 8; i++) {
            EXPECT_EQ(c.nodes.flags[static_cast<size_t>(i)], 1);
            // Node points are stored three per node, with node i starting at 3*i.
            std::vector<double> q(c.nodes.pnts.begin() + 3 * i, c.nodes.pnts.begin() + 3 * i + 3);
            for (double x : q) EXPECT_TRUE(x == 0.0 || x == 1.0);
            corners.insert(q);
        }
        // Eight distinct 0/1 triples prove that each corner is filled exactly once.
        EXPECT_EQ(corners.size(), 8u);
        // Slot 0 is no node and stays unflagged.
        EXPECT_EQ(c.nodes.flags[0], 0);
    }
}

TEST_F(SurfStage, CrossingCheckAndProgressOnlyInNewRegionDriver) {
    struct Case {
        bool fresh;
        int doctorflg;
        int checks;    // crossing-check frames
        int progress;  // progress lines of the driver
    };
    const std::vector<Case> cases = {
        {false, 0, 0, 0}, {false, 1, 0, 0}, {true, 0, 0, 1}, {true, 1, 1, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.fresh) + " doctorflg " + std::to_string(k.doctorflg));
        CubeRun c;
        Params p;
        p.sys.doctorflg = k.doctorflg;
        const std::string before = log();
        const std::string progBefore = progress();
        c.gen(k.fresh, p);
        const std::string ran = log().substr(before.size());
        const std::string prog = progress().substr(progBefore.size());
        // The count of check frames must equal the count of "<*xnum=>" lines: one per check.
        EXPECT_EQ(framesRan(ran, {"srfit3CheckXrossSimpleCurve"}).size(),
                  static_cast<size_t>(k.checks));
        EXPECT_EQ(countOf(ran, "<*xnum=>"), k.checks);
        EXPECT_EQ(countOf(prog, "superMainGenNewSurface"), k.progress);
        EXPECT_EQ(countOf(prog, "superMainGenSurface"), 0);
    }
}

TEST_F(SurfStage, ShortTablesAreRefused) {
    CubeRun c;
    Params p;
    // Too few property entries make the kept-region driver return 2 before any node is filled, so
    // node 1's flag stays 0.
    c.props.resize(3);  // six regions, room for two
    EXPECT_EQ(c.gen(false, p), 2);
    EXPECT_EQ(c.nodes.flags[1], 0);
    CubeRun d;
    // A short node-flag table is refused with status 2 before the new-region driver writes its
    // progress line.
    d.nodes.flags.resize(4);  // eight nodes, room for three
    EXPECT_EQ(d.gen(true, p), 2);
    EXPECT_EQ(countOf(progress(), "superMainGenNewSurface"), 0);
}

// The box [0,4]^3 of 4 x 4 squares per face, one plane region per face, carried through its
// simple surfaces and its mesh B-rep model: the inputs the surface drivers get in a run.
struct BoxFaces {
    // The cube4 fixture supplies the mesh, region flags and region map of six plane faces.
    RegionMapFixture fx = cube4();
    PolygonProp prop = polygonProp(fx);
    std::vector<unsigned char> edgeflags;
    std::vector<RegionInfo> info = std::vector<RegionInfo>(7);
    std::vector<FragmentClass> fclass = std::vector<FragmentClass>(7, FragmentClass{});
    SimpleNode nodes;
    SimpleCurve curves;
    SimpleSurface simple;
    std::vector<SimpleSurfProp> props = std::vector<SimpleSurfProp>(7, SimpleSurfProp{});
    // Both arrays hold one mark per mesh vertex.
    std::vector<unsigned char> basepnt, nodemarks;
    BrepModel topo;
    // The simple surfaces and properties come first. The B-rep model comes next, and only after it
    // can the node and curve tables be sized from its counts.
    explicit BoxFaces(const Params& p) {
        const MeshData& mesh = fx.mesh();
        edgeflags.assign(static_cast<size_t>(mesh.edge.num), 0);
        basepnt.assign(static_cast<size_t>(mesh.vrtx.num), 0);
        nodemarks.assign(static_cast<size_t>(mesh.vrtx.num), 0);
        // Each face region is typed as a plane and classified as a primitive plane carrying its
        // own region number.
        for (int r = 1; r <= 6; r++) {
            info[static_cast<size_t>(r)].type = kRegionPlane;
            fclass[static_cast<size_t>(r)] = FragmentClass{kZonePrimitive, kRegionPlane, r, 0, 0};
        }
        EXPECT_EQ(srfit3AlcSimpleSurface(6, &simple), 0);
        EXPECT_EQ(superMainGenSimpleSurface(mesh, prop, p.gen, 6, fx.flags.data(), fx.map.data(),
                                            info, fclass, &simple, &props, basepnt.data()),
                  0);
        EXPECT_EQ(superMainGenBrepModel(mesh, prop, p.sys, topologyDefaults(), 6, fx.flags.data(),
                                        fx.map.data(), nodemarks.data(), &topo),
                  0);
        EXPECT_EQ(topo.faces.num, 6);
        srfit3AlcSimpleNode(topo.nodes.num, &nodes);
        srfit3AlcSimpleCurve(topo.lines.num, &curves);
    }
    // Releases the model and the four simple tables that the constructor and the drivers filled.
    ~BoxFaces() {
        topoFreBrepModel(&topo);
        srfit3FreSimpleTables(&nodes, &curves, &simple, &props);
    }
    // For the new-region driver, fx.map is passed as the previous map and newmap as the new one.
    int gen(bool fresh, const Params& p, const std::vector<int>& newmap) {
        if (fresh)
            return superMainGenNewSurface(fx.mesh(), prop, edgeflags, p.sys, p.gen, 6, fx.flags,
                                          fx.map, newmap, info, fclass, &nodes, &curves, &simple,
                                          props, basepnt, &topo);
        return superMainGenSurface(fx.mesh(), prop, edgeflags, p.sys, p.gen, 6, fx.flags, fx.map,
                                   info, fclass, &nodes, &curves, &simple, props, basepnt, &topo);
    }
};

// The largest distance from the plane of region r of cube4 (1 z = 0, 2 z = 4, 3 x = 0, 4 x = 4,
// 5 y = 0, 6 y = 4) of the surface's points on a 5 x 5 grid over its breakpoint ranges.
double offPlane(const Bsf& s, int r) {
    // Regions 1 and 2 measure z, 3 and 4 measure x, and 5 and 6 measure y. Odd regions lie on 0
    // and even ones on 4, e.g. region 4 checks x = 4.
    const int axis = r <= 2 ? 2 : (r <= 4 ? 0 : 1);
    const double plane = r % 2 == 1 ? 0.0 : 4.0;
    double worst = 0;
    // The grid has 5 x 5 parameters at quarter steps from the first to the last breakpoint in each
    // direction.
    for (int a = 0; a <= 4; a++) {
        for (int b = 0; b <= 4; b++) {
            const double uv[2] = {s.brku.front() + 0.25 * a * (s.brku.back() - s.brku.front()),
                                  s.brkv.front() + 0.25 * b * (s.brkv.back() - s.brkv.front())};
            double x[3];
            EXPECT_EQ(cagdEvalBsf(s, uv, x), 0);
            worst = std::max(worst, std::fabs(x[axis] - plane));
        }
    }
    return worst;
}

TEST_F(SurfStage, FittedSurfacesAreStoredInTheirFaces) {
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "new regions" : "kept regions");
        Params p;
        BoxFaces b(p);
        // No face carries a surface before the driver runs.
        for (int j = 1; j <= 6; j++)
            ASSERT_EQ(b.topo.faces.entries[static_cast<size_t>(j)].flag, 0);
        // The log is streamed on failure to show why the driver stopped.
        ASSERT_EQ(b.gen(fresh, p, b.fx.map), 0) << log();
        for (int j = 1; j <= 6; j++) {
            SCOPED_TRACE(j);
            const BrepFace& f = b.topo.faces.entries[static_cast<size_t>(j)];
            EXPECT_EQ(f.flag, 1);
            ASSERT_NE(f.bsf, nullptr);
            ASSERT_GT(f.bsf->mu, 0);
            ASSERT_GT(f.bsf->mv, 0);
            // There are three coordinates per control point over the ncpu x ncpv net.
            ASSERT_EQ(f.bsf->cp.size(), 3u * static_cast<size_t>(f.bsf->ncpu * f.bsf->ncpv));
            // Faces are numbered like regions, so face j is held to region j's plane within 1e-3.
            EXPECT_LT(offPlane(*f.bsf, j), 1e-3);
        }
        // Slot 0 is no face and is left untouched.
        EXPECT_EQ(b.topo.faces.entries[0].flag, 0);
        EXPECT_EQ(b.topo.faces.entries[0].bsf, nullptr);
    }
}

TEST_F(SurfStage, FailedSurfaceStageStoresNoSurface) {
    // A new region map naming a region beyond the count fails the widening of the surfaces the
    // fitter has made: the driver passes the status up and leaves every face without a surface.
    Params p;
    BoxFaces b(p);
    std::vector<int> newmap = b.fx.map;
    // Region 9 lies beyond the six regions the driver is told about.
    newmap[1] = 9;
    traceOn(30235);
    const std::string before = log();
    EXPECT_EQ(b.gen(true, p, newmap), 2);
    const std::string ran = log().substr(before.size());
    // The new-surface step ran exactly once before the failure was passed up.
    EXPECT_EQ(framesRan(ran, {"superAutoNewSurface"}).size(), 1u);
    // Every face, including slot 0, is checked for no flag and no surface.
    for (int j = 0; j <= 6; j++) {
        EXPECT_EQ(b.topo.faces.entries[static_cast<size_t>(j)].flag, 0) << j;
        EXPECT_EQ(b.topo.faces.entries[static_cast<size_t>(j)].bsf, nullptr) << j;
    }
}

}  // namespace
