// The classification pipelines: pattern rules of both levels, the curvature bands of the level-4
// class map, flow domains and the flow pattern, the level-4 pipeline on a box with a hole, and
// tessellated cylinders, spheres and filleted blocks classified with their own curvature.
#include "classify/pipeline4.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "classify/chartmap.h"
#include "classify/domaineval.h"
#include "classify/fragprop.h"
#include "classify/freegroup.h"
#include "classify/initgroup.h"
#include "classify/pipeline2.h"
#include "mesh/build.h"
#include "mesh/curvprop.h"
#include "mesh/regionmap.h"
#include "mesh/sharpedge.h"
#include "runtime/params.h"
#include "runtime/progress.h"
#include "runtime/regionparam.h"
#include "runtime/trace.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"
#include "tests/topology/region_maps.h"

namespace {

// The region parameters of the default run (system level 8).
RegionParam defaultParam() {
    SysParam sys{};
    GenParam gen{};
    GenShapeParam shape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
    zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &prop, &out);
    RegionParam p = superMakeRegionParam(sys, seg, shape);
    p.extraout = 0;
    return p;
}

// A fragment polygon set over `nloop` loops from a fragment per loop.
PolygonSet setOf(const std::vector<int>& map, int n) {
    PolygonSet s;
    EXPECT_EQ(srfitGenPolygonSet(static_cast<int>(map.size()), n, map.data(), &s), 0);
    return s;
}

std::vector<FragPattern> patternsOf(int nfrag) {
    return std::vector<FragPattern>(static_cast<size_t>(nfrag) + 1, FragPattern{});
}

}  // namespace

// --- Pattern rules ---

// Patterns from charts over loop numbers alone (no mesh is read): per case, the fragment's
// polygons per chart, the classes of the charts, and the expected pattern.
TEST(Pipeline, PatternsFromChartsAtBothLevels) {
    struct Case {
        const char* what;
        int level;
        double extrarate;
        std::vector<int> perChart;  // polygons of the fragment in charts 0, 1, 2, ...
        std::vector<int> classes;   // class of charts 1, 2, ...
        int zone, shape, chart;
    };
    const Case cases[] = {
        // Level 4: the chart with most polygons decides; a tie takes the lower number.
        {"level 4 split 5/5", 4, 0.5, {0, 5, 5}, {103, 102}, 1, 3, 1},
        {"level 4 most polygons", 4, 0.5, {0, 4, 6}, {103, 102}, 1, 2, 2},
        {"level 4 below half", 4, 0.5, {6, 2, 3}, {103, 102}, 0, 0, 0},
        {"level 4 chart 0 does not count", 4, 0.5, {8, 2}, {103}, 0, 0, 0},
        {"level 4 stream chart", 4, 0.5, {0, 10}, {106}, 3, 6, 1},
        {"level 4 unclassified chart", 4, 0.5, {0, 10}, {0}, 11, 0, 1},
        // Level 2: threshold int(9 x 0.5) = 4; the highest-numbered chart reaching it decides.
        {"level 2 threshold 4", 2, 0.5, {0, 4, 4, 1}, {103, 102, 107}, 1, 2, 2},
        {"level 2 three is too few", 2, 0.5, {3, 3, 3}, {103, 102}, 0, 0, 0},
        {"level 2 stream chart", 2, 0.5, {0, 9}, {106}, 1, 6, 1},
        {"level 2 fillet chart", 2, 0.5, {0, 9}, {107}, 2, 7, 1},
        {"level 2 sweep chart", 2, 0.5, {0, 9}, {110}, 1, 11, 1},
        // Threshold int(9 x 0.05) = 0: a chart must still hold a polygon of the fragment, so
        // chart 3, which holds none, does not decide.
        {"level 2 threshold 0", 2, 0.05, {0, 5, 4, 0}, {109, 103, 102}, 1, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> fragmap{0}, chartmap{0};
        for (size_t chart = 0; chart < c.perChart.size(); chart++) {
            for (int k = 0; k < c.perChart[chart]; k++) {
                fragmap.push_back(1);
                chartmap.push_back(static_cast<int>(chart));
            }
        }
        const PolygonSet frags = setOf(fragmap, 1);
        const int nchart = static_cast<int>(c.classes.size());
        std::vector<int> classmap{0};
        classmap.insert(classmap.end(), c.classes.begin(), c.classes.end());
        RegionParam param{};
        param.shapeval = 9;
        param.extrarate = c.extrarate;
        std::vector<FragPattern> pattern = patternsOf(1);
        if (c.level == 4) {
            srfit3InitFragPattern1(param, 1, frags, nchart, chartmap.data(), classmap.data(),
                                   pattern.data());
        } else {
            srfit2InitCurveShapes1(param, 1, frags, nchart, chartmap.data(), classmap.data(),
                                   pattern.data());
        }
        EXPECT_EQ(pattern[1].zone, c.zone);
        EXPECT_EQ(pattern[1].shape, c.shape);
        EXPECT_EQ(pattern[1].chart, c.chart);
    }
}

// The flow pattern: the domain with most of the fragment's polygons, when it holds 20 percent.
TEST(Pipeline, FlowPatternNeedsTwentyPercent) {
    struct Case {
        int inDomain1, inDomain2, rest, flow;
    };
    for (const Case& c :
         {Case{20, 0, 80, 1}, Case{19, 0, 81, 0}, Case{20, 20, 60, 1}, Case{19, 21, 60, 2}}) {
        SCOPED_TRACE(c.inDomain1);
        std::vector<int> fragmap{0}, flowmap{0};
        const int parts[3] = {c.inDomain1, c.inDomain2, c.rest};
        const int domain[3] = {1, 2, 0};
        for (int k = 0; k < 3; k++) {
            for (int i = 0; i < parts[k]; i++) fragmap.push_back(1), flowmap.push_back(domain[k]);
        }
        const PolygonSet frags = setOf(fragmap, 1);
        RegionParam param{};
        param.shapeval = 32;
        std::vector<FragPattern> pattern = patternsOf(1);
        const unsigned char live[2] = {0, 1};
        EXPECT_EQ(srfit3InitFragFlowPattern(param, 1, live, frags, static_cast<int>(flowmap.size()),
                                            2, flowmap.data(), pattern.data()),
                  0);
        EXPECT_EQ(pattern[1].flow, c.flow);
    }
}

// --- Curvature bands and flow domains on grids ---

namespace {

// Grids of nx x ny unit squares (two triangles each, facing +z), one after the other along y,
// grid g starting at y = 2 g ny; the loops of grid g are g n + 1 .. (g + 1) n with n = 2 nx ny.
NamedMesh grids(int count, int nx, int ny) {
    std::vector<double> soup;
    auto add = [&soup](double x, double y) { soup.insert(soup.end(), {x, y, 0.0}); };
    for (int g = 0; g < count; g++) {
        const double y0 = 2.0 * g * ny;
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) {
                add(i, y0 + j), add(i + 1, y0 + j), add(i + 1, y0 + j + 1);
                add(i, y0 + j), add(i + 1, y0 + j + 1), add(i, y0 + j + 1);
            }
        }
    }
    return buildNamed(soup);
}

// Polygon and curvature properties of a mesh: the mesh's own polygon properties and a curvature
// set per loop.
struct GridProps {
    PolygonProp pp{};
    GeomProp gp;
    explicit GridProps(const MeshData& mesh) {
        SmoothParam smooth{};
        EXPECT_EQ(srfit2CalcPolygonProp(mesh, nullptr, 0, &smooth, &pp), 0);
        EXPECT_EQ(poly2AlcGeomProp(mesh.loop.num, &gp), 0);
    }
    void put(int p, double k, std::array<float, 3> dir) {
        gp.valid[p] = 1;
        gp.kappa[p] = {0.0f, static_cast<float>(k)};
        gp.direction[p] = dir;
        gp.curvedness[p] = static_cast<float>(std::fabs(k));
    }
};

}  // namespace

// Moderately curved charts (0.05 flatval <= |d| < flatval): with sys.streamflg a chart is a
// stream chart or unclassified, never simple or sweep; without, never a stream chart.
TEST(Pipeline, ModerateChartsWithAndWithoutStreams) {
    const NamedMesh m = grids(2, 10, 10);
    ASSERT_EQ(m.status, 0);
    ASSERT_EQ(m.mesh.loop.num, 401);
    RegionParam param = defaultParam();
    GridProps pr(m.mesh);
    const double k = 0.5 * param.flatval;
    std::vector<int> chartmap(401, 0);
    for (int p = 1; p <= 400; p++) {
        // Chart 1: parallel directions. Chart 2: upper and lower triangles cross at right angles.
        const bool first = p <= 200;
        pr.put(p, k,
               first || p % 2 == 0 ? std::array<float, 3>{1, 0, 0} : std::array<float, 3>{0, 1, 0});
        chartmap[static_cast<size_t>(p)] = first ? 1 : 2;
    }
    const PolygonSet charts = setOf(chartmap, 2);
    for (int stream : {1, 0}) {
        SCOPED_TRACE(stream);
        param.streamflg = stream;
        std::vector<int> classmap(3, -1);
        ASSERT_EQ(srfit3DefClassMap3(m.mesh, pr.pp, pr.gp, param, 2, charts, classmap.data()), 0);
        EXPECT_EQ(classmap[0], 0);
        if (stream != 0) {
            EXPECT_EQ(classmap[1], 106);
            EXPECT_EQ(classmap[2], 0);
        } else {
            for (int c : {1, 2}) {
                EXPECT_NE(classmap[c], 106);
                EXPECT_TRUE(classmap[c] == 0 || classmap[c] == 109 || classmap[c] == 110);
            }
        }
    }
    // Below the band (|d| < 0.05 flatval) a chart is not rated.
    for (int p = 1; p <= 400; p++) pr.gp.kappa[p][1] = static_cast<float>(0.04 * param.flatval);
    std::vector<int> classmap(3, -1);
    param.streamflg = 1;
    ASSERT_EQ(srfit3DefClassMap3(m.mesh, pr.pp, pr.gp, param, 2, charts, classmap.data()), 0);
    EXPECT_EQ(classmap, (std::vector<int>{0, 0, 0}));
}

// Flow domains of a stream chart: a chart whose directions agree is one domain; a chart whose
// two halves run at right angles splits into two, the polygons rejected at the seam belonging
// to neither.
TEST(Pipeline, FlowDomainsFollowThePrincipalDirections) {
    const NamedMesh m = grids(2, 10, 10);
    ASSERT_EQ(m.status, 0);
    RegionParam param = defaultParam();
    GridProps pr(m.mesh);
    std::vector<int> chartmap(401, 0);
    for (int p = 1; p <= 400; p++) {
        const int cell = ((p - 1) % 200) / 2;
        const bool left = cell % 10 < 5;
        pr.put(p, p == 1 || p == 201 ? 0.2 : 0.1,
               p <= 200 || left ? std::array<float, 3>{1, 0, 0} : std::array<float, 3>{0, 1, 0});
        chartmap[static_cast<size_t>(p)] = p <= 200 ? 1 : 2;
    }
    const PolygonSet charts = setOf(chartmap, 2);
    struct Case {
        const char* what;
        std::vector<int> classes;
        int nflow;
    };
    const Case cases[] = {
        {"both stream charts", {0, 106, 106}, 3},
        {"only the first", {0, 106, 103}, 1},
        {"none", {0, 107, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> flowmap(401, -1);
        int nflow = -1;
        ASSERT_EQ(srfit2GenFlowMap(m.mesh, pr.gp, param, 2, chartmap.data(), charts,
                                   c.classes.data(), &nflow, flowmap.data()),
                  0);
        EXPECT_EQ(nflow, c.nflow);
        EXPECT_EQ(flowmap[0], 0);
        if (c.nflow == 0) continue;
        for (int p = 1; p <= 200; p++) EXPECT_EQ(flowmap[p], 1) << p;
        if (c.nflow < 3) continue;
        // The seed (loop 201) lies in the left half: its domain is that half exactly.
        int left = 0, right = 0, none = 0;
        for (int p = 201; p <= 400; p++) {
            const bool isLeft = (((p - 1) % 200) / 2) % 10 < 5;
            if (isLeft) {
                EXPECT_EQ(flowmap[p], 2) << p;
                left++;
            } else if (flowmap[p] == 3) {
                right++;
            } else {
                EXPECT_EQ(flowmap[p], 0);
                none++;
            }
        }
        EXPECT_EQ(left, 100);
        EXPECT_GE(right, 32);
        EXPECT_GT(none, 0);
    }
}

// --- The level-4 pipeline on a box with a hole ---

namespace {

// Splits every facet into four at its edge midpoints (shared corners stay bit-identical).
std::vector<double> subdivide(const std::vector<double>& f) {
    std::vector<double> out;
    for (size_t i = 0; i + 9 <= f.size(); i += 9) {
        const double* a = &f[i];
        const double* b = &f[i + 3];
        const double* c = &f[i + 6];
        double ab[3], bc[3], ca[3];
        for (int k = 0; k < 3; k++) {
            ab[k] = (a[k] + b[k]) * 0.5, bc[k] = (b[k] + c[k]) * 0.5, ca[k] = (c[k] + a[k]) * 0.5;
        }
        for (const double* t :
             std::initializer_list<const double*>{a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca}) {
            out.insert(out.end(), t, t + 3);
        }
    }
    return out;
}

// The box [0,100] x [0,60] x [0,20] with a hole of radius 10, every facet split in four, with
// one fragment per face (1..6 the flat faces, 7 the hole wall); the wall carries the curvature
// of the hole (k = -0.1, its centres on the axis), the flat faces a valid curvature of 0.
struct BoxHole {
    NamedMesh nm;
    int nfrag = 7;
    std::vector<int> fragmap;
    std::vector<unsigned char> fragflag;
    PolygonSet frags;
    PolygonProp pp{};
    GeomProp gp;
    std::vector<FragProp> prop;
    int adjrow = 0;
    std::vector<unsigned char> adj;
    int nchart = 0;
    std::vector<int> chartmap;
    PolygonSet charts;

    explicit BoxHole(const RegionParam& param) {
        const RegionMapFixture fx = boxWithHole();
        EXPECT_EQ(fx.nm.status, 0);
        nm = buildNamed(subdivide(fx.nm.facets));
        EXPECT_EQ(nm.status, 0);
        const int nloop = nm.mesh.loop.num;
        EXPECT_EQ(nloop, 4 * (fx.nm.mesh.loop.num - 1) + 1);
        fragmap.assign(static_cast<size_t>(nloop), 0);
        for (int p = 1; p < nloop; p++) fragmap[p] = fx.map[static_cast<size_t>((p - 1) / 4 + 1)];
        fragflag.assign(8, 1);
        fragflag[0] = 0;
        frags = setOf(fragmap, nfrag);
        SmoothParam smooth{};
        EXPECT_EQ(srfit2CalcPolygonProp(nm.mesh, nullptr, 0, &smooth, &pp), 0);
        EXPECT_EQ(poly2AlcGeomProp(nloop, &gp), 0);
        for (int p = 1; p < nloop; p++) {
            gp.valid[p] = 1;
            if (fragmap[p] != 7) continue;
            const double rx = pp.center[p][0] - 50.0, ry = pp.center[p][1] - 30.0;
            const double r = std::sqrt(rx * rx + ry * ry);
            gp.kappa[p] = {0.0f, -0.1f};
            gp.curvedness[p] = 0.1f;
            gp.direction[p] = {static_cast<float>(-ry / r), static_cast<float>(rx / r), 0.0f};
        }
        prop.assign(8, FragProp{});
        EXPECT_EQ(srfit2CalcFragCurveProp(nm.mesh, pp, gp, nfrag, frags, prop.data()), 0);
        adj.assign(static_cast<size_t>(8 * 8 + 7) / 8, 0);
        EXPECT_EQ(srfitNearFragmentMap(nm.mesh, nfrag, fragflag.data(), fragmap.data(), &adjrow,
                                       adj.data()),
                  0);
        chartmap.assign(static_cast<size_t>(nloop), 0);
        EXPECT_EQ(srfit2GenChartMap(nm.mesh, gp, param, &nchart, chartmap.data()), 0);
        charts = setOf(chartmap, nchart);
    }

    int run(const RegionParam& param, std::vector<int>* classmap, InitGroup* group) {
        classmap->assign(static_cast<size_t>(nchart) + 1, -1);
        EXPECT_EQ(srfit3DefClassMap3(nm.mesh, pp, gp, param, nchart, charts, classmap->data()), 0);
        EXPECT_EQ(srfit2AlcInitGroup(nfrag, group), 0);
        return srfit4GenInitGroup(nm.mesh, pp, gp, param, ErrorInfo{}, nfrag, fragflag.data(),
                                  fragmap.data(), adjrow, adj.data(), frags, prop.data(), nchart,
                                  chartmap.data(), charts, classmap->data(), group);
    }
};

// The (thousandths, item) of every progress line of the stage.
std::vector<std::array<int, 2>> progressLines(const std::string& text, const std::string& stage) {
    std::vector<std::array<int, 2>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("  " + stage + " ");
        if (line.rfind("TRACE@", 0) != 0 || at == std::string::npos) continue;
        out.push_back(
            {std::stoi(line.substr(6, 5)), std::stoi(line.substr(at + stage.size() + 3))});
    }
    return out;
}

}  // namespace

TEST(Pipeline, LevelFourOnABoxWithAHole) {
    const RegionParam param = defaultParam();
    BoxHole box(param);
    ASSERT_EQ(box.nchart, 1);
    for (int p = 1; p < box.nm.mesh.loop.num; p++) {
        EXPECT_EQ(box.chartmap[p], box.fragmap[p] == 7 ? 1 : 0) << p;
    }
    for (int f = 1; f <= 6; f++) EXPECT_EQ(box.prop[f].valid, 1) << f;

    TempDir dir;
    ASSERT_EQ(traceOpen(dir.file("run_progress.txt").c_str(), dir.file("run.log").c_str()), 0);
    std::vector<int> classmap;
    InitGroup group;
    EXPECT_EQ(box.run(param, &classmap, &group), 0);
    progressWriteEnd();
    traceReset();
    EXPECT_EQ(classmap, (std::vector<int>{0, 103}));

    const std::array<int, kGroupClassCount> counts{6, 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(group.num, counts);
    for (int f = 1; f <= 6; f++) {
        EXPECT_NE(group.map[kGroupPlane][f], 0) << f;
        EXPECT_EQ(group.map[kGroupCylinder][f], 0) << f;
    }
    EXPECT_EQ(group.map[kGroupPlane][7], 0);
    EXPECT_EQ(group.map[kGroupCylinder][7], 1);
    // The plane groups are numbered by decreasing area: the pierced faces (5, 6) first, then the
    // long sides (3, 4), then the short ones (1, 2).
    EXPECT_LE(group.map[kGroupPlane][5], 2);
    EXPECT_LE(group.map[kGroupPlane][6], 2);
    EXPECT_GE(group.map[kGroupPlane][1], 5);
    EXPECT_GE(group.map[kGroupPlane][2], 5);

    const auto lines = progressLines(readFile(dir.file("run_progress.txt")), "srfit4GenInitGroup");
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(lines[i][0], progressThousandths(19 + i, 1.0)) << i;
        EXPECT_EQ(lines[i][1], i + 1);
    }
    srfit2FreInitGroup(&group);
}

// Without plane patterns the flat faces end as base fragments, each its own base group.
TEST(Pipeline, WithoutPlanesFlatFragmentsBecomeBase) {
    RegionParam param = defaultParam();
    param.plnflg = 0;
    BoxHole box(param);
    std::vector<int> classmap;
    InitGroup group;
    EXPECT_EQ(box.run(param, &classmap, &group), 0);
    const std::array<int, kGroupClassCount> counts{0, 0, 1, 0, 0, 0, 0, 6, 0};
    EXPECT_EQ(group.num, counts);
    for (int f = 1; f <= 6; f++) EXPECT_NE(group.map[kGroupBase][f], 0) << f;
    srfit2FreInitGroup(&group);
}

// --- Tessellated shapes with their own curvature ---

namespace {

struct Classified {
    int nchart = 0;
    std::vector<int> classmap;
    std::vector<int> chartSize;
    InitGroup group;
    std::vector<int> fragmap;
    int nfrag = 0;
};

// The level-4 classification of a mesh with its own polygon and curvature properties; the
// fragments are given per loop by fragOf (numbers 1..nfrag, from the loop's centroid and normal).
template <class FragOf>
Classified classify(const MeshData& mesh, const RegionParam& param, int nfrag, FragOf fragOf) {
    Classified out;
    const int nloop = mesh.loop.num;
    SmoothParam smooth{};
    PolygonProp pp{};
    EXPECT_EQ(srfit2CalcPolygonProp(mesh, nullptr, 0, &smooth, &pp), 0);
    GeomProp gp;
    EXPECT_EQ(poly2AlcGeomProp(nloop, &gp), 0);
    std::vector<unsigned char> sharp(static_cast<size_t>(mesh.edge.num), 0);
    EXPECT_EQ(srfitTraceSharpEdges(mesh, 30.0, sharp.data()), 0);
    EXPECT_EQ(poly2CalcCurvatureProp(mesh, sharp.data(), &gp), 0);
    out.nfrag = nfrag;
    out.fragmap.assign(static_cast<size_t>(nloop), 0);
    for (int p = 1; p < nloop; p++) {
        const std::array<double, 3> c{pp.center[p][0], pp.center[p][1], pp.center[p][2]};
        const std::array<double, 3> n{pp.normal[p][0], pp.normal[p][1], pp.normal[p][2]};
        out.fragmap[p] = fragOf(c, n);
    }
    const PolygonSet frags = setOf(out.fragmap, nfrag);
    std::vector<unsigned char> flags(static_cast<size_t>(nfrag) + 1, 1);
    flags[0] = 0;
    std::vector<FragProp> prop(static_cast<size_t>(nfrag) + 1, FragProp{});
    EXPECT_EQ(srfit2CalcFragCurveProp(mesh, pp, gp, nfrag, frags, prop.data()), 0);
    int adjrow = 0;
    std::vector<unsigned char> adj(static_cast<size_t>((nfrag + 1) * (nfrag + 1) + 7) / 8, 0);
    EXPECT_EQ(
        srfitNearFragmentMap(mesh, nfrag, flags.data(), out.fragmap.data(), &adjrow, adj.data()),
        0);
    std::vector<int> chartmap(static_cast<size_t>(nloop), 0);
    EXPECT_EQ(srfit2GenChartMap(mesh, gp, param, &out.nchart, chartmap.data()), 0);
    const PolygonSet charts = setOf(chartmap, out.nchart);
    out.classmap.assign(static_cast<size_t>(out.nchart) + 1, -1);
    EXPECT_EQ(srfit3DefClassMap3(mesh, pp, gp, param, out.nchart, charts, out.classmap.data()), 0);
    for (int c = 0; c <= out.nchart; c++) out.chartSize.push_back(srfitSetCount(charts, c));
    EXPECT_EQ(srfit2AlcInitGroup(nfrag, &out.group), 0);
    EXPECT_EQ(
        srfit4GenInitGroup(mesh, pp, gp, param, ErrorInfo{}, nfrag, flags.data(),
                           out.fragmap.data(), adjrow, adj.data(), frags, prop.data(), out.nchart,
                           chartmap.data(), charts, out.classmap.data(), &out.group),
        0);
    return out;
}

}  // namespace

// The fragment of a polygon of an axis-aligned part: 1..6 for the flat faces by their normal
// (-x, +x, -y, +y, -z, +z), `curved` for every other polygon.
int faceOrCurved(const std::array<double, 3>& n, int curved) {
    for (int k = 0; k < 3; k++) {
        if (n[k] < -0.9999) return 2 * k + 1;
        if (n[k] > 0.9999) return 2 * k + 2;
    }
    return curved;
}

// A cylinder's side (radius 10, height 60, 48 around, 12 rows) is a cylinder fragment and a sphere
// a sphere fragment; their flat caps are in no chart, so they never take a chart's class (fan caps
// have too few interior vertices for a plane of their own and end as base fragments).
TEST(Pipeline, TessellatedCylinderAndSphere) {
    const RegionParam param = defaultParam();
    {
        SCOPED_TRACE("cylinder");
        const NamedMesh m = buildNamed(makeCylinder(10.0, 60.0, 48, 12).corners);
        ASSERT_EQ(m.status, 0);
        const Classified c = classify(
            m.mesh, param, 3, [](auto, auto n) { return n[2] > 0.5 ? 2 : (n[2] < -0.5 ? 3 : 1); });
        ASSERT_EQ(c.nchart, 1);
        EXPECT_EQ(c.classmap[1], 103);
        const std::array<int, kGroupClassCount> counts{0, 0, 1, 0, 0, 0, 0, 2, 0};
        EXPECT_EQ(c.group.num, counts);
        EXPECT_EQ(c.group.map[kGroupCylinder][1], 1);
        for (int f : {2, 3}) EXPECT_NE(c.group.map[kGroupBase][f], 0) << f;
    }
    {
        SCOPED_TRACE("sphere");
        const NamedMesh m = buildNamed(makeSphere(10.0, 24, 48).corners);
        ASSERT_EQ(m.status, 0);
        const Classified c = classify(m.mesh, param, 1, [](auto, auto) { return 1; });
        ASSERT_EQ(c.nchart, 1);
        EXPECT_EQ(c.classmap[1], 102);
        const std::array<int, kGroupClassCount> counts{0, 1, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(c.group.num, counts);
        EXPECT_EQ(c.group.map[kGroupSphere][1], 1);
    }
}

// A box [0,40] x [0,30] x [0,20] with rounded edges and corners, tessellated by an independent
// kernel: the rounds form one fillet chart and their fragment one fillet group; the six faces are
// planes from the flat test.
TEST(Pipeline, FilletedBoxRoundsAreFillets) {
    MeshData m;
    FacetSoup soup;
    const std::string path = testDataFolder() + "/meshes/box_fillet_20k_bin.stl";
    ASSERT_EQ(zmainReadFacetSoup(path.c_str(), "binary", 2, &soup), 0);
    ASSERT_EQ(mesh3GenMeshData(soup.n, soup.facets.data(), &m), 0);
    const RegionParam param = defaultParam();
    const Classified c = classify(m, param, 7, [](auto, auto n) { return faceOrCurved(n, 7); });
    ASSERT_GE(c.nchart, 1);
    EXPECT_EQ(c.classmap[1], 107);
    EXPECT_GT(c.chartSize[1], 4000);
    EXPECT_EQ(c.group.num[kGroupFillet], 1);
    EXPECT_EQ(c.group.map[kGroupFillet][7], 1);
    EXPECT_EQ(c.group.num[kGroupPlane], 6);
    for (int f = 1; f <= 6; f++) EXPECT_NE(c.group.map[kGroupPlane][f], 0) << f;
    for (int s : {kGroupSphere, kGroupCylinder, kGroupSimple, kGroupSweep, kGroupBase}) {
        EXPECT_EQ(c.group.num[s], 0) << s;
    }
}

// Stream groups on a flat grid cut into three strips (fragments 1, 2, 3 along x, all of the
// stream pattern in chart 1). Fragment 1 (flow domain 1) seeds first and takes its neighbour 2
// (flow domain 2) after the surface test; fragment 3 (flow domain 2, not adjacent to either)
// seeds the second group, whose flow members do not take fragment 2 back from the first.
TEST(Pipeline, StreamGroupsKeepTheirFragments) {
    const NamedMesh m = grids(1, 12, 6);
    ASSERT_EQ(m.status, 0);
    GridProps pr(m.mesh);
    std::vector<int> fragmap(static_cast<size_t>(m.mesh.loop.num), 0);
    for (int p = 1; p < m.mesh.loop.num; p++) {
        const int column = ((p - 1) / 2) % 12;
        fragmap[p] = column < 6 ? 1 : (column < 10 ? 2 : 3);
        pr.put(p, 0.0, {1, 0, 0});
    }
    const PolygonSet frags = setOf(fragmap, 3);
    std::vector<FragProp> prop(4, FragProp{});
    std::vector<FragPattern> pattern = patternsOf(3);
    const int flow[4] = {0, 1, 2, 2};
    for (int f = 1; f <= 3; f++) {
        prop[f].area = 4.0 - f;
        prop[f].dir[0] = 1.0;
        pattern[f] = FragPattern{kPatternZoneStream, kPatternStream, 1, flow[f]};
    }
    std::vector<unsigned char> adj(3, 0);
    for (int k : {1 * 4 + 2, 2 * 4 + 1}) adj[k / 8] |= static_cast<unsigned char>(1u << (k % 8));
    const unsigned char live[4] = {0, 1, 1, 1};
    RegionParam param = defaultParam();
    param.shapeval = 16;
    ErrorInfo info{};
    int count = -1;
    std::vector<int> map(4, -1);
    ASSERT_EQ(srfit3FindStreamGroup(m.mesh, pr.pp, pr.gp, param, info, 3, live, frags, prop.data(),
                                    4, adj.data(), pattern.data(), nullptr, &count, map.data()),
              0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(map, (std::vector<int>{0, 1, 1, 2}));

    // A fragment whose curvedness is more than twice that of the fragment it is reached from is
    // refused.
    prop[2].curv = 1.0;
    ASSERT_EQ(srfit3FindStreamGroup(m.mesh, pr.pp, pr.gp, param, info, 3, live, frags, prop.data(),
                                    4, adj.data(), pattern.data(), nullptr, &count, map.data()),
              0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 2}));
}
