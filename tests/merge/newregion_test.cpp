// The new-region stage: the surface-proxy fill on flat grids against the known geometry of the
// grid and the plane surface, the null regions, and the whole stage on the closed box whose six
// faces are the six regions.
#include "merge/newregion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bspline/primsurf.h"
#include "mesh/curvprop.h"
#include "mesh/polyprop.h"
#include "mesh/sharpedge.h"
#include "numerics/index.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/fraggen.h"
#include "tests/support/grids.h"
#include "tests/surface/simple_fixtures.h"

namespace {

// The plane surface (u, v) -> (u, v, 0) over [u0, u1] x [v0, v1].
Bsf planeXY(double u0, double u1, double v0, double v1) {
    Bsf s;
    const double ur[2] = {u0, u1}, vr[2] = {v0, v1};
    EXPECT_EQ(cagdCreParaBsf(1, 0, 1, ur, 1, 0, 1, vr, &s), 0);
    return s;
}

// The PolyProxy of a plane region: centre c, axes x and y, a polynomial present.
PolyProxy proxyXY(double cx, double cy) {
    PolyProxy p{};
    p.centre[0] = cx;
    p.centre[1] = cy;
    p.axis.axis0[0] = 1.0;
    p.axis.axis1[1] = 1.0;
    p.axis.axis2[2] = 1.0;
    p.present = 1;
    return p;
}

// The edge joining two vertices with the given x both equal to x0.
bool edgeAtX(const MeshData& m, int e, double x0) {
    const MeshEdge& ed = m.edge.list[at(e)];
    return std::fabs(m.vrtx.list[at(ed.start)].x - x0) < 1e-9 &&
           std::fabs(m.vrtx.list[at(ed.end)].x - x0) < 1e-9;
}

// GRID(20, 10) with region K = columns 0-9 kept and the rest blank.
struct FillCase {
    const char* name;
    double expandrate;
    bool flagWall;       // flag word 0x1 on the vertical edges at x = 10
    int maxColumn;       // every triangle of columns < maxColumn is K afterwards
    bool upperLeftOf10;  // the upper-left triangles of column 10 are K too
};

TEST(SurfProxyFill, GrowsThroughTheWidenedBoxOnly) {
    const FillCase cases[] = {
        {"expand2", 2.0, false, 12, false},
        {"expand1", 1.0, false, 10, true},
        {"flaggedWall", 2.0, true, 10, false},
    };
    NamedMesh g = grids::grid(20, 10);
    ASSERT_EQ(g.status, 0);
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(g.mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<Bsf> surf(2);
    surf[1] = planeXY(0, 10, 0, 10);
    std::vector<PolyProxy> proxy(2, PolyProxy{});
    proxy[1] = proxyXY(5, 5);
    const std::vector<uint8_t> keep = {0, 1};
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> edgeflag(at(g.mesh.edge.num), 0);
        if (c.flagWall)
            for (int e = 0; e < g.mesh.edge.num; e++)
                if (edgeAtX(g.mesh, e, 10.0)) edgeflag[at(e)] = 0x1;
        std::vector<int> work = grids::paint(g.mesh, [](int l) {
            int i, j;
            grids::quadOf(l, 20, &i, &j);
            return i < 10 ? 1 : 0;
        });
        ASSERT_EQ(
            superFillBlankRegionSurfProxy(g.mesh, prop, edgeflag.data(), 0.2, c.expandrate, 1,
                                          keep.data(), proxy.data(), surf.data(), work.data()),
            0);
        for (int l = 1; l < g.mesh.loop.num; l++) {
            int i, j;
            grids::quadOf(l, 20, &i, &j);
            const bool upperLeft = (l - 1) % 2 == 1;
            const bool expectK = i < c.maxColumn || (c.upperLeftOf10 && i == 10 && upperLeft);
            EXPECT_EQ(work[at(l)], expectK ? 1 : 0) << "loop " << l;
        }
    }
}

TEST(SurfProxyFill, CandidatesFartherThanTheToleranceStayBlank) {
    // The kept surface floats 0.5 above the grid: every centroid is farther than errortol.
    NamedMesh g = grids::grid(6, 2);
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(g.mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<Bsf> surf(2);
    surf[1] = planeXY(0, 6, 0, 2);
    for (std::size_t k = 2; k < surf[1].cp.size(); k += 3) surf[1].cp[k] = 0.5;
    std::vector<PolyProxy> proxy(2, proxyXY(3, 1));
    const std::vector<uint8_t> keep = {0, 1};
    std::vector<int> edgeflag(at(g.mesh.edge.num), 0);
    std::vector<int> work = grids::paint(g.mesh, [](int l) { return l <= 4 ? 1 : 0; });
    const std::vector<int> before = work;
    ASSERT_EQ(superFillBlankRegionSurfProxy(g.mesh, prop, edgeflag.data(), 0.2, 2.0, 1, keep.data(),
                                            proxy.data(), surf.data(), work.data()),
              0);
    EXPECT_EQ(work, before);
    // With a tolerance above the offset the whole grid is taken.
    SurfProxyMemo memo;
    ASSERT_EQ(
        superFillBlankRegionSurfProxy(g.mesh, prop, edgeflag.data(), 0.6, 100.0, 1, keep.data(),
                                      proxy.data(), surf.data(), work.data(), &memo),
        0);
    for (int l = 1; l < g.mesh.loop.num; l++) EXPECT_EQ(work[at(l)], 1);
    EXPECT_GT(memo.made, 0);
}

TEST(SurfProxyZone, TwiceTheMeanOffsetAlongTheProxyAxes) {
    NamedMesh g = grids::grid(4, 2);
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(g.mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<PolyProxy> proxy(3, proxyXY(2, 1));
    const std::vector<uint8_t> keep = {0, 1, 0};
    std::vector<int> work = grids::paint(g.mesh, [](int) { return 1; });
    std::vector<double> zu(3, -1), zv(3, -1);
    ASSERT_EQ(superCalcSurfProxyZone(g.mesh, prop.center.data(), 2, keep.data(), proxy.data(),
                                     work.data(), zu.data(), zv.data()),
              0);
    // Centroids at x = i + 1/3, i + 2/3 about 2: mean |dx| = 1; y = j + 1/3, j + 2/3 about 1:
    // mean |dy| = 1/2.
    EXPECT_NEAR(zu[1], 2.0, 1e-6);
    EXPECT_NEAR(zv[1], 1.0, 1e-6);
    EXPECT_EQ(zu[2], 0.0);
    EXPECT_EQ(zv[0], 0.0);
}

TEST(NullRegion, SmallRegionsAndRegionsWithoutSurfaceAreNull) {
    // GRID(10, 2): A = loops 1-7 (7 polygons), B = 8-15 (8), C = 16-30, D = 31-40 without a
    // simple surface. The plane under every region lets the kept ones take A over whole.
    NamedMesh g = grids::grid(10, 2);
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(g.mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<int> map = grids::paint(g.mesh, [](int l) {
        return l <= 7 ? 1 : l <= 15 ? 2 : l <= 30 ? 3 : 4;
    });
    const int n = 4;
    std::vector<uint8_t> regflg = {0, 1, 1, 1, 1};
    std::vector<uint8_t> surfflag = {0, 1, 1, 1, 0};
    std::vector<Bsf> surf(5);
    for (int r = 1; r <= n; r++) surf[at(r)] = planeXY(0, 10, 0, 2);
    std::vector<PolyProxy> proxy(5, proxyXY(5, 1));
    std::vector<int> edgeflag(at(g.mesh.edge.num), 0);
    PolygonSet regset;
    ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, n, map.data(), &regset), 0);
    NearMap near;
    ASSERT_EQ(srfitNearRegionMap(g.mesh, n, regflg.data(), map.data(), &near), 0);
    std::vector<double> area = {0, 3.5, 4, 7.5, 5}, curv(5, 0.0);
    std::vector<uint8_t> null(5, 9);
    ASSERT_EQ(superExtraNullRegion(g.mesh, prop, edgeflag.data(), n, regflg.data(), surfflag.data(),
                                   proxy.data(), surf.data(), map.data(), regset, near, area.data(),
                                   curv.data(), 0.2, 1.0, null.data()),
              0);
    EXPECT_EQ(null, (std::vector<uint8_t>{0, 1, 0, 0, 1}));
    srfitFrePolygonSet(&regset);
}

TEST(NullRegion, NullRegionTheKeptSurfacesCannotCoverComesBack) {
    // As above, but A's neighbours have no surface under A: the fill leaves A blank, so A (with
    // a simple surface) stops being null; without a simple surface it would stay null.
    NamedMesh g = grids::grid(10, 2);
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(g.mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<int> map = grids::paint(g.mesh, [](int l) { return l <= 7 ? 1 : 2; });
    const int n = 2;
    std::vector<uint8_t> regflg = {0, 1, 1};
    std::vector<Bsf> surf(3);
    surf[1] = planeXY(0, 10, 0, 2);
    surf[2] = planeXY(5, 10, 0, 2);  // A lies at x < 4: outside the box of region 2
    std::vector<PolyProxy> proxy(3, proxyXY(5, 1));
    std::vector<int> edgeflag(at(g.mesh.edge.num), 0);
    PolygonSet regset;
    ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, n, map.data(), &regset), 0);
    NearMap near;
    ASSERT_EQ(srfitNearRegionMap(g.mesh, n, regflg.data(), map.data(), &near), 0);
    std::vector<double> area = {0, 3.5, 16.5}, curv(3, 0.0);
    for (uint8_t flagA : {1, 0}) {
        std::vector<uint8_t> surfflag = {0, flagA, 1};
        std::vector<uint8_t> null(3, 0);
        ASSERT_EQ(
            superExtraNullRegion(g.mesh, prop, edgeflag.data(), n, regflg.data(), surfflag.data(),
                                 proxy.data(), surf.data(), map.data(), regset, near, area.data(),
                                 curv.data(), 0.2, 1.0, null.data()),
            0);
        EXPECT_EQ(null[1], flagA ? 0 : 1);
        EXPECT_EQ(null[2], 0);
    }
    srfitFrePolygonSet(&regset);
}

TEST(NullRegion, SmallerAndMoreCurvedThanAllNeighboursIsNull) {
    // Three regions in a row on GRID(6, 2): 1 | 2 | 3, each with 8 polygons.
    NamedMesh g = grids::grid(6, 2);
    std::vector<int> map = grids::paint(g.mesh, [](int l) {
        int i, j;
        grids::quadOf(l, 6, &i, &j);
        return i / 2 + 1;
    });
    std::vector<uint8_t> regflg = {0, 1, 1, 1};
    NearMap near;
    ASSERT_EQ(srfitNearRegionMap(g.mesh, 3, regflg.data(), map.data(), &near), 0);
    PolygonSet regset;
    ASSERT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 3, map.data(), &regset), 0);
    struct Case {
        std::vector<double> area, curv;
        std::vector<uint8_t> expect;
    };
    const Case cases[] = {
        // Region 2 is small and curved between two flat ones: null.
        {{0, 4, 1, 4}, {0, 0, 1, 0}, {0, 0, 1, 0}},
        // Equal ratios everywhere: nobody is strictly smaller than all its neighbours.
        {{0, 4, 4, 4}, {0, 1, 1, 1}, {0, 0, 0, 0}},
        // Region 1 (ratio 1) is below its only neighbour 2 (ratio 2); 2 then has the null
        // region 1 as a live neighbour with a smaller ratio and stays.
        {{0, 1, 2, 4}, {0, 1, 1, 1}, {0, 1, 0, 0}},
        // Zero mean curvedness counts as the largest ratio: the curved region is null.
        {{0, 100, 1, 1}, {0, 1, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> null(4, 0);
        ASSERT_EQ(superFindNullRegion2(g.mesh, 3, regflg.data(), c.area.data(), c.curv.data(), near,
                                       regset, null.data()),
                  0);
        EXPECT_EQ(null, c.expect);
    }
    srfitFrePolygonSet(&regset);
}

// The closed box of side 20 (4,800 facets), one region per face, sharp edges flagged, simple
// surfaces from the simple-surface stage.
struct BoxRun {
    simplefix::SimpleRun run;
    std::vector<int> edgeflag;
    BoxRun() : run(grids::box().mesh, 6, [this](int) { return 0; }) {
        // One region per face by the polygon normal.
        PolygonProp& p = run.poly;
        for (int l = 1; l < run.mesh.loop.num; l++) {
            const auto& nv = p.normal[at(l)];
            int face = 0;
            for (int k = 0; k < 3; k++) {
                if (nv[at(k)] > 0.5) face = 2 * k + 1;
                if (nv[at(k)] < -0.5) face = 2 * k + 2;
            }
            run.map[at(l)] = face;
            run.fclass[at(face)].region = face;
        }
        std::vector<unsigned char> sharp(at(run.mesh.edge.num), 0);
        srfitTraceSharpEdges(run.mesh, 30.0, sharp.data());
        edgeflag.assign(at(run.mesh.edge.num), 0);
        for (int e = 0; e < run.mesh.edge.num; e++) edgeflag[at(e)] = sharp[at(e)] ? 0x1 : 0;
    }
};

TEST(GenNewRegion, BoxGivesOneBaseRegionPerFace) {
    BoxRun box;
    simplefix::SimpleRun& r = box.run;
    ASSERT_EQ(r.mesh.loop.num, 4801);
    ASSERT_EQ(r.run(r.gen.simplelevel, r.gen.genlevel), 0);
    for (int f = 1; f <= 6; f++) ASSERT_EQ(r.table.flags[at(f)], 1) << f;
    SuperParam super;
    std::vector<uint8_t> base(7, 7);
    std::vector<int> basemap(at(r.mesh.loop.num), -1);
    SurfProxyMemo memo;
    TempDir dir;
    ASSERT_EQ(traceOpen(dir.file("progress.txt").c_str(), dir.file("run.log").c_str()), 0);
    traceOn(30205);
    const int status =
        superGenNewRegion(r.mesh, r.poly, box.edgeflag.data(), 6, r.flags.data(), r.map.data(),
                          r.table.flags.data(), r.table.polysrf.data(), r.table.simplesrf.data(), 6,
                          r.fclass, 0.2, 2.0, 0.9, 0.1, base.data(), basemap.data(), &memo);
    progressWriteEnd();
    traceReset();
    ASSERT_EQ(status, 0);
    // Progress steps 49, 50 and 52 with sub-steps 1, 2 and 3.
    std::vector<std::pair<int, int>> steps;
    std::istringstream progress(readFile(dir.file("progress.txt")));
    for (std::string line; std::getline(progress, line);) {
        const std::size_t pos = line.find(" superGenNewRegion ");
        if (line.rfind("TRACE@", 0) != 0 || pos == std::string::npos) continue;
        steps.emplace_back(std::stoi(line.substr(6, 5)), std::stoi(line.substr(pos + 19)));
    }
    const std::vector<std::pair<int, int>> expectSteps = {{progressThousandths(49, 1.0), 1},
                                                          {progressThousandths(50, 1.0), 2},
                                                          {progressThousandths(52, 1.0), 3}};
    EXPECT_EQ(steps, expectSteps);
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("<nregion=>"), std::string::npos);
    EXPECT_NE(log.find("<null=>"), std::string::npos);
    EXPECT_EQ(base, (std::vector<uint8_t>{0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(basemap[0], 0);
    for (int l = 1; l < r.mesh.loop.num; l++) ASSERT_EQ(basemap[at(l)], r.map[at(l)]) << l;
}

// The curvedness a caller hands over takes the place of the curvature step: the curvature the
// step computes gives the same base regions, a curvedness that makes face 1 the one curved region
// makes it null in the second null pass, and a curvedness shorter than the loop table is refused.
TEST(GenNewRegion, CurvednessFromTheCallerReplacesTheCurvatureStep) {
    BoxRun box;
    simplefix::SimpleRun& r = box.run;
    ASSERT_EQ(r.run(r.gen.simplelevel, r.gen.genlevel), 0);
    const int nloop = r.mesh.loop.num;
    struct Result {
        int status = -1;
        std::vector<uint8_t> base;
        std::vector<int> basemap;
        std::string log;
    };
    auto runWith = [&](const std::vector<float>* curvedness) {
        Result out;
        out.base.assign(7, 7);
        out.basemap.assign(at(nloop), -1);
        TempDir dir;
        EXPECT_EQ(traceOpen(dir.file("progress.txt").c_str(), dir.file("run.log").c_str()), 0);
        traceOn(30268);
        out.status = superGenNewRegion(r.mesh, r.poly, box.edgeflag.data(), 6, r.flags.data(),
                                       r.map.data(), r.table.flags.data(), r.table.polysrf.data(),
                                       r.table.simplesrf.data(), 6, r.fclass, 0.2, 2.0, 0.9, 0.1,
                                       out.base.data(), out.basemap.data(), nullptr, curvedness);
        progressWriteEnd();
        traceReset();
        out.log = readFile(dir.file("run.log"));
        return out;
    };
    const std::string noneNull = "<init_nullmap=>           0\n";
    const std::string oneNull = "<init_nullmap=>           1\n";

    const Result own = runWith(nullptr);
    ASSERT_EQ(own.status, 0);
    EXPECT_NE(own.log.find(noneNull), std::string::npos) << own.log;

    std::vector<unsigned char> sharp(at(r.mesh.edge.num), 0);
    for (int e = 0; e < r.mesh.edge.num; e++) sharp[at(e)] = (box.edgeflag[at(e)] & 0x1) ? 1 : 0;
    GeomProp gp;
    ASSERT_EQ(poly2AlcGeomProp(nloop, &gp), 0);
    ASSERT_EQ(poly2CalcCurvatureProp(r.mesh, sharp.data(), &gp), 0);
    const Result given = runWith(&gp.curvedness);
    ASSERT_EQ(given.status, 0);
    EXPECT_EQ(given.base, own.base);
    EXPECT_EQ(given.basemap, own.basemap);

    // Flat faces have no curvedness, so every ratio is 1e100 and no region is null in the second
    // pass; with face 1 curved its ratio is the smallest of all and it becomes null there.
    std::vector<float> face1(at(nloop), 0.0f);
    for (int l = 1; l < nloop; l++)
        if (r.map[at(l)] == 1) face1[at(l)] = 0.5f;
    const Result curved = runWith(&face1);
    ASSERT_EQ(curved.status, 0);
    EXPECT_NE(curved.log.find(oneNull), std::string::npos) << curved.log;

    const std::vector<float> shortArray(at(nloop) - 1, 0.0f);
    const Result refused = runWith(&shortArray);
    EXPECT_EQ(refused.status, kStatusNewRegionArgs);
    EXPECT_EQ(refused.base, std::vector<uint8_t>(7, 7)) << "nothing is written";
}

TEST(GenNewRegion, RefusesMissingArraysAndShortTables) {
    NamedMesh g = grids::grid(2, 2);
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(g.mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<int> map(at(g.mesh.loop.num), 1), basemap(at(g.mesh.loop.num), 0);
    map[0] = 0;
    std::vector<int> edgeflag(at(g.mesh.edge.num), 0);
    std::vector<uint8_t> flags = {0, 1}, base(2, 0);
    std::vector<Bsf> surf(2);
    std::vector<PolyProxy> proxy(2, PolyProxy{});
    std::vector<FragmentClass> shortClass(1), fclass(2);
    EXPECT_EQ(superGenNewRegion(g.mesh, prop, edgeflag.data(), 1, flags.data(), map.data(),
                                flags.data(), proxy.data(), surf.data(), 0, shortClass, 0.2, 2.0,
                                0.9, 0.1, base.data(), basemap.data()),
              kStatusNewRegionArgs);
    EXPECT_EQ(superGenNewRegion(g.mesh, prop, nullptr, 1, flags.data(), map.data(), flags.data(),
                                proxy.data(), surf.data(), 0, fclass, 0.2, 2.0, 0.9, 0.1,
                                base.data(), basemap.data()),
              kStatusNewRegionArgs);
    map[3] = 5;  // a region number beyond the count
    EXPECT_NE(superGenNewRegion(g.mesh, prop, edgeflag.data(), 1, flags.data(), map.data(),
                                flags.data(), proxy.data(), surf.data(), 0, fclass, 0.2, 2.0, 0.9,
                                0.1, base.data(), basemap.data()),
              0);
}

TEST(GenNewRegion, CylinderWithHemisphereKeepsTheBottomApart) {
    MeshData mesh = simplefix::sharedMesh("cyl_hemi_20k_bin.stl");
    ASSERT_GT(mesh.loop.num, 1) << "the test mesh cyl_hemi_20k_bin.stl could not be read";
    // Earlier stages: polygon properties, sharp edges, fragments as the regions, simple surfaces.
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<unsigned char> sharp(at(mesh.edge.num), 0);
    ASSERT_EQ(srfitTraceSharpEdges(mesh, 30.0, sharp.data()), 0);
    const GenParam gen = simplefix::defaultGen();
    const int maxfrag = mesh.loop.num;
    int nfrag = 0;
    std::vector<unsigned char> fflags(at(maxfrag) + 1, 0);
    std::vector<int> fmap(at(mesh.loop.num), 0);
    ASSERT_EQ(superGenOptmzFragment(mesh, prop, sharp.data(), gen, maxfrag, &nfrag, fflags.data(),
                                    fmap.data()),
              0);
    simplefix::SimpleRun r(std::move(mesh), nfrag, [&](int l) { return fmap[at(l)]; });
    for (int f = 1; f <= nfrag; f++) r.flags[at(f)] = fflags[at(f)];
    ASSERT_EQ(r.run(r.gen.simplelevel, r.gen.genlevel), 0);
    std::vector<int> edgeflag(at(r.mesh.edge.num), 0);
    for (int e = 0; e < r.mesh.edge.num; e++) edgeflag[at(e)] = sharp[at(e)] ? 0x1 : 0;
    std::vector<uint8_t> base(at(nfrag) + 1, 0);
    std::vector<int> basemap(at(r.mesh.loop.num), 0);
    ASSERT_EQ(
        superGenNewRegion(r.mesh, r.poly, edgeflag.data(), nfrag, r.flags.data(), r.map.data(),
                          r.table.flags.data(), r.table.polysrf.data(), r.table.simplesrf.data(), 0,
                          r.fclass, 0.2, 2.0, 0.9, 0.1, base.data(), basemap.data()),
        0);
    // The flat bottom: the largest set of polygons facing one axis direction, at its outermost
    // level along that direction.
    double outer = -1e100;  // the outermost level along the bottom normal
    int axis = -1, sign = 0, most = 0;
    for (int k = 0; k < 3; k++) {
        for (int sg : {-1, 1}) {
            int count = 0;
            for (int l = 1; l < r.mesh.loop.num; l++)
                count += sg * r.poly.normal[at(l)][at(k)] > 0.9999;
            if (count > most) most = count, axis = k, sign = sg;
        }
    }
    ASSERT_GE(axis, 0);
    for (int l = 1; l < r.mesh.loop.num; l++)
        outer = std::max(outer, sign * double(r.poly.center[at(l)][at(axis)]));
    std::vector<int> kind(at(nfrag) + 1, 0);  // bit 1: bottom polygons, bit 2: others
    for (int l = 1; l < r.mesh.loop.num; l++) {
        ASSERT_NE(basemap[at(l)], 0) << "loop " << l << " left blank";
        const auto& nv = r.poly.normal[at(l)];
        const bool bottom = sign * nv[at(axis)] > 0.9999 &&
                            std::fabs(sign * r.poly.center[at(l)][at(axis)] - outer) < 1e-6;
        ASSERT_EQ(base[at(basemap[at(l)])], 1);
        kind[at(basemap[at(l)])] |= bottom ? 1 : 2;
    }
    int bottomRegions = 0, otherRegions = 0;
    for (int b = 1; b <= nfrag; b++) {
        EXPECT_NE(kind[at(b)], 3) << "base region " << b;
        bottomRegions += kind[at(b)] == 1;
        otherRegions += kind[at(b)] == 2;
    }
    EXPECT_GE(bottomRegions, 1);
    EXPECT_GE(otherRegions, 1);
}

TEST(SurfProxyFill, BrokenPolygonRingGivesItsStatusAndChangesNothing) {
    NamedMesh g = grids::grid(4, 1);
    PolygonProp prop{};
    ASSERT_EQ(srfit2CalcPolygonProp(g.mesh, nullptr, 0, nullptr, &prop), 0);
    std::vector<Bsf> surf(2);
    surf[1] = planeXY(0, 4, 0, 1);
    std::vector<PolyProxy> proxy(2, proxyXY(2, 0.5));
    const std::vector<uint8_t> keep = {0, 1};
    std::vector<int> edgeflag(at(g.mesh.edge.num), 0);
    std::vector<int> work = grids::paint(g.mesh, [](int l) { return l <= 2 ? 1 : 0; });
    const std::vector<int> before = work;
    // The blank loop 8 names an edge of loop 1 as its own: its walk fails at the first edge.
    g.mesh.loop.list[8].edge = g.mesh.loop.list[1].edge;
    EXPECT_EQ(superFillBlankRegionSurfProxy(g.mesh, prop, edgeflag.data(), 0.2, 2.0, 1, keep.data(),
                                            proxy.data(), surf.data(), work.data()),
              1);
    EXPECT_EQ(work, before);
}

}  // namespace
