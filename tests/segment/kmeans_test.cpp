// k-means refinement of region maps block by block, and the growth iterations under flat,
// quadric and flex proxies that refine one block.
#include "segment/kmeans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "bspline/records.h"
#include "mesh/loopgeom.h"
#include "runtime/trace.h"
#include "segment/proxy.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"

namespace {

enum class Kind { Flat, Quadric, Flex };

const char* kindName(Kind k) {
    return k == Kind::Flat ? "flat" : k == Kind::Quadric ? "quadric" : "flex";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string tracePath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("kmeans_" + name + ".log")).string();
}

// The region of the plane a loop lies in on a bent plate: 1 for the flat half (normal +z), 2 for
// the bent half.
int planeOf(const PolygonProp& prop, int l) {
    return prop.normal[static_cast<size_t>(l)][2] > 0.999f ? 1 : 2;
}

// A bent plate of 4 x 3 squares per half, bent by 50 degrees, whose region 1 holds the flat half
// and the first column of the bent half (one row of squares moved across the crease) and region
// 2 the rest of the bent half. Region 3 exists but owns nothing.
struct BentCase {
    NamedMesh m = bentPlate(4, 3, 50.0);
    PolygonProp prop = polygonPropsOf(m.mesh);
    int npoly = m.mesh.loop.num;
    int nregion = 3;
    std::vector<int> map;
    std::vector<unsigned char> flags{0, 1, 1, 1};
    std::vector<int> border;
    std::vector<double> err;

    BentCase() {
        map.assign(static_cast<size_t>(npoly), 0);
        for (int l = 1; l < npoly; l++) {
            const std::array<float, 3>& c = prop.center[static_cast<size_t>(l)];
            // The bent half's first column: centroids within one unit of the crease.
            const bool firstColumn = planeOf(prop, l) == 2 && c[0] < 0.6f;
            map[static_cast<size_t>(l)] = planeOf(prop, l) == 1 || firstColumn ? 1 : 2;
        }
        border.assign(static_cast<size_t>(m.mesh.edge.num), 0);
        err.assign(static_cast<size_t>(npoly), 0.0);
    }

    // Errors area x angle² of every loop against the flat proxy of its region.
    void flatErrors() {
        for (int r = 1; r <= nregion; r++) {
            std::vector<int> loops;
            for (int l = 1; l < npoly; l++)
                if (map[static_cast<size_t>(l)] == r) loops.push_back(l);
            if (loops.empty()) continue;
            const int n = static_cast<int>(loops.size());
            double c[3];
            LocalAxis a{};
            ASSERT_EQ(srfitCalcFlatSrf(m.mesh, n, loops.data(), c, &a), 0);
            std::vector<double> dist(loops.size()), ang(loops.size());
            ASSERT_EQ(
                srfitCalcErrorFlatSrf(m.mesh, prop, n, loops.data(), c, a, dist.data(), ang.data()),
                0);
            for (size_t j = 0; j < loops.size(); j++)
                err[static_cast<size_t>(loops[j])] =
                    prop.area[static_cast<size_t>(loops[j])] * ang[j] * ang[j];
        }
    }

    // Errors from per-region angles (one per loop).
    void errorsFromAngles(const std::vector<double>& ang) {
        for (int l = 1; l < npoly; l++)
            err[static_cast<size_t>(l)] = prop.area[static_cast<size_t>(l)] *
                                          ang[static_cast<size_t>(l)] * ang[static_cast<size_t>(l)];
    }

    double total() const {
        double s = 0.0;
        for (int l = 1; l < npoly; l++) s += err[static_cast<size_t>(l)];
        return s;
    }
};

// Proxies of the regions of a case, with its errors.
struct Proxies {
    std::vector<PolyProxy> poly;
    std::vector<FlexProxy> flex;
    ~Proxies() {
        for (FlexProxy& s : flex) cagdFreBsf(&s);
    }
};

void makeProxies(Kind kind, BentCase* c, Proxies* p) {
    const size_t nr = static_cast<size_t>(c->nregion) + 1;
    p->poly.assign(nr, PolyProxy{});
    p->flex.assign(nr, FlexProxy{});
    std::vector<double> dist(static_cast<size_t>(c->npoly)), ang(static_cast<size_t>(c->npoly));
    if (kind == Kind::Flat) {
        c->flatErrors();
    } else if (kind == Kind::Quadric) {
        ASSERT_EQ(srfitGenSecondPolySurf(c->m.mesh, c->prop, c->nregion, c->flags.data(),
                                         c->map.data(), p->poly.data(), dist.data(), ang.data()),
                  0);
        c->errorsFromAngles(ang);
    } else {
        ASSERT_EQ(
            srfitGenSecondFlexSurf(c->m.mesh, c->prop, c->nregion, c->flags.data(), c->map.data(),
                                   p->poly.data(), p->flex.data(), dist.data(), ang.data()),
            0);
        c->errorsFromAngles(ang);
    }
}

int runDriver(Kind kind, BentCase* c, Proxies* p, int niter) {
    switch (kind) {
        case Kind::Flat:
            return srfitKmeansRegionFlatSurf(c->m.mesh, c->prop, c->border.data(), niter,
                                             c->nregion, c->flags.data(), c->map.data(),
                                             c->err.data());
        case Kind::Quadric:
            return srfitKmeansRegionPolySurf(c->m.mesh, c->prop, c->border.data(), niter,
                                             c->nregion, c->flags.data(), p->poly.data(),
                                             c->map.data(), c->err.data());
        default:
            return srfitKmeansRegionFlexSurf(c->m.mesh, c->prop, c->border.data(), niter,
                                             c->nregion, c->flags.data(), p->poly.data(),
                                             p->flex.data(), c->map.data(), c->err.data());
    }
}

// The mark of every edge whose two polygons' corner means lie on both sides of x = at (on flat
// grids: the edges on the line x = at).
std::vector<int> bordersAt(const MeshData& mesh, const PolygonProp& prop,
                           const std::vector<double>& at) {
    std::vector<int> b(static_cast<size_t>(mesh.edge.num), 0);
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[e];
        if (g.flag == 0 || g.loopA <= 0 || g.loopB <= 0) continue;
        const double xa = prop.center[static_cast<size_t>(g.loopA)][0];
        const double xb = prop.center[static_cast<size_t>(g.loopB)][0];
        for (double x : at)
            if ((xa - x) * (xb - x) < 0.0) b[static_cast<size_t>(e)] = 1;
    }
    return b;
}

std::vector<int> allLoops(const MeshData& mesh) {
    std::vector<int> l;
    for (int i = 1; i < mesh.loop.num; i++) l.push_back(i);
    return l;
}

std::vector<std::array<float, 3>> listed(const std::vector<std::array<float, 3>>& perLoop,
                                         const std::vector<int>& list) {
    std::vector<std::array<float, 3>> out;
    for (int l : list) out.push_back(perLoop[static_cast<size_t>(l)]);
    return out;
}

}  // namespace

// Every driver moves the row of polygons put across the crease back to the plane it lies in,
// lowers the total error, and flags exactly the regions that own polygons afterwards.
TEST(KmeansByBlocks, BentPlateEndsWithEachPolygonInItsPlane) {
    for (Kind kind : {Kind::Flat, Kind::Quadric, Kind::Flex}) {
        SCOPED_TRACE(kindName(kind));
        BentCase c;
        Proxies p;
        makeProxies(kind, &c, &p);
        const double before = c.total();
        ASSERT_GT(before, 1.0);
        ASSERT_EQ(runDriver(kind, &c, &p, 5), 0);
        for (int l = 1; l < c.npoly; l++)
            EXPECT_EQ(c.map[static_cast<size_t>(l)], planeOf(c.prop, l)) << "loop " << l;
        EXPECT_LT(c.total(), before);
        EXPECT_EQ(c.flags, (std::vector<unsigned char>{0, 1, 1, 0}));
        if (kind == Kind::Flat) {
            EXPECT_LT(c.total(), 1e-6);
        }
        if (kind == Kind::Quadric) {
            // Region 2's proxy now fits the bent half alone: its normal is that half's normal.
            const double* n = p.poly[2].axis.axis2;
            const double s = std::sin(50.0 * std::numbers::pi / 180.0);
            const double cs = std::cos(50.0 * std::numbers::pi / 180.0);
            EXPECT_NEAR(std::fabs(-s * n[0] + cs * n[2]), 1.0, 1e-9);
        }
    }
}

// Blocks with one region give it all their polygons (those of region 0 too) without any growth;
// blocks with no region stay as they are.
TEST(KmeansByBlocks, SingleRegionBlocksTakeTheirPolygonsWithoutGrowth) {
    const NamedMesh m = flatGrid(4, 2);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> border = bordersAt(m.mesh, prop, {2.0});
    const int npoly = m.mesh.loop.num;
    for (Kind kind : {Kind::Flat, Kind::Quadric, Kind::Flex}) {
        SCOPED_TRACE(kindName(kind));
        // Left block: region 1 on two loops, the rest region 0; right block: region 0 only.
        std::vector<int> map(static_cast<size_t>(npoly), 0);
        map[1] = map[2] = 1;
        std::vector<unsigned char> flags{0, 0, 1};
        std::vector<double> err(static_cast<size_t>(npoly), 0.5);
        std::vector<PolyProxy> poly(3, PolyProxy{});
        std::vector<FlexProxy> flex(3);
        const std::string path = tracePath(std::string("single_") + kindName(kind));
        openTraceLog(path, {26889, 26820});
        int status = 0;
        if (kind == Kind::Flat)
            status = srfitKmeansRegionFlatSurf(m.mesh, prop, border.data(), 5, 2, flags.data(),
                                               map.data(), err.data());
        else if (kind == Kind::Quadric)
            status = srfitKmeansRegionPolySurf(m.mesh, prop, border.data(), 5, 2, flags.data(),
                                               poly.data(), map.data(), err.data());
        else
            status = srfitKmeansRegionFlexSurf(m.mesh, prop, border.data(), 5, 2, flags.data(),
                                               poly.data(), flex.data(), map.data(), err.data());
        traceReset();
        ASSERT_EQ(status, 0);
        for (int l = 1; l < npoly; l++) {
            const bool left = prop.center[static_cast<size_t>(l)][0] < 2.0f;
            EXPECT_EQ(map[static_cast<size_t>(l)], left ? 1 : 0) << "loop " << l;
            EXPECT_EQ(err[static_cast<size_t>(l)], 0.5);
        }
        EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 0}));
        EXPECT_EQ(readFile(path).find("numseg="), std::string::npos);
    }
}

// Border edges that cut the mesh into more blocks than there are regions: every driver returns
// the block builder's 1 and leaves map, flags and errors as they were.
TEST(KmeansByBlocks, MoreBlocksThanRegionsChangesNothing) {
    const NamedMesh m = flatGrid(4, 1);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> border = bordersAt(m.mesh, prop, {1.0, 2.0, 3.0});
    const int npoly = m.mesh.loop.num;
    for (Kind kind : {Kind::Flat, Kind::Quadric, Kind::Flex}) {
        SCOPED_TRACE(kindName(kind));
        std::vector<int> map(static_cast<size_t>(npoly), 0);
        for (int l = 1; l < npoly; l++) map[static_cast<size_t>(l)] = l <= 4 ? 1 : 2;
        const std::vector<int> map0 = map;
        std::vector<unsigned char> flags{0, 0, 1};
        std::vector<double> err(static_cast<size_t>(npoly), 0.25);
        std::vector<PolyProxy> poly(3, PolyProxy{});
        std::vector<FlexProxy> flex(3);
        int status = 0;
        if (kind == Kind::Flat)
            status = srfitKmeansRegionFlatSurf(m.mesh, prop, border.data(), 5, 2, flags.data(),
                                               map.data(), err.data());
        else if (kind == Kind::Quadric)
            status = srfitKmeansRegionPolySurf(m.mesh, prop, border.data(), 5, 2, flags.data(),
                                               poly.data(), map.data(), err.data());
        else
            status = srfitKmeansRegionFlexSurf(m.mesh, prop, border.data(), 5, 2, flags.data(),
                                               poly.data(), flex.data(), map.data(), err.data());
        EXPECT_EQ(status, 1);
        EXPECT_EQ(map, map0);
        EXPECT_EQ(flags, (std::vector<unsigned char>{0, 0, 1}));
        EXPECT_EQ(err, std::vector<double>(static_cast<size_t>(npoly), 0.25));
    }
}

// A region number outside 0..nregion is refused before anything changes.
TEST(KmeansByBlocks, RegionNumberOutOfRangeIsRefused) {
    const NamedMesh m = flatGrid(2, 1);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> border(static_cast<size_t>(m.mesh.edge.num), 0);
    std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 1);
    map[0] = 0;
    map[3] = 7;
    const std::vector<int> map0 = map;
    std::vector<unsigned char> flags{0, 1, 1};
    std::vector<double> err(static_cast<size_t>(m.mesh.loop.num), 0.0);
    EXPECT_EQ(srfitKmeansRegionFlatSurf(m.mesh, prop, border.data(), 5, 2, flags.data(), map.data(),
                                        err.data()),
              2);
    EXPECT_EQ(map, map0);
    EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
}

// A block whose growth fails stops the refinement there: the driver reports the growth's
// status with an error line, earlier blocks keep their outcome, that block and later ones their
// labelling, and the flags follow the map of every region afterwards.
TEST(KmeansByBlocks, FailingGrowthIsReportedAndFlagsAreRebuilt) {
    // Three blocks of a 12 x 3 grid cut at x = 5 and x = 9. Block 1: regions 1 and 2 (two
    // columns each) and a column of region 0; block 2: regions 3 and 4 without flex surfaces (no
    // label can reach a polygon); block 3: region 5 and a column of region 0.
    const NamedMesh m = flatGrid(12, 3);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    std::vector<int> border = bordersAt(m.mesh, prop, {5.0, 9.0});
    const int npoly = m.mesh.loop.num;
    const int regionOfColumn[12] = {1, 1, 2, 2, 0, 3, 3, 4, 4, 5, 5, 0};
    auto column = [&](int l) { return static_cast<int>(prop.center[static_cast<size_t>(l)][0]); };
    std::vector<int> map(static_cast<size_t>(npoly), 0);
    for (int l = 1; l < npoly; l++) map[static_cast<size_t>(l)] = regionOfColumn[column(l)];
    const int nregion = 5;
    std::vector<unsigned char> flags{0, 1, 1, 1, 1, 1};
    std::vector<PolyProxy> poly(6, PolyProxy{});
    std::vector<FlexProxy> flex(6);
    std::vector<double> dist(static_cast<size_t>(npoly)), ang(static_cast<size_t>(npoly));
    ASSERT_EQ(srfitGenSecondFlexSurf(m.mesh, prop, nregion, flags.data(), map.data(), poly.data(),
                                     flex.data(), dist.data(), ang.data()),
              0);
    for (int r : {3, 4}) cagdFreBsf(&flex[static_cast<size_t>(r)]);
    std::vector<double> err(static_cast<size_t>(npoly), 0.0);
    const std::vector<int> map0 = map;
    std::fill(flags.begin(), flags.end(), 0);

    const std::string path = tracePath("failing");
    openTraceLog(path, {});
    const int status =
        srfitKmeansRegionFlexSurf(m.mesh, prop, border.data(), 2, nregion, flags.data(),
                                  poly.data(), flex.data(), map.data(), err.data());
    traceReset();
    EXPECT_EQ(status, 3);
    for (int l = 1; l < npoly; l++) {
        if (column(l) <= 4) {
            EXPECT_TRUE(map[static_cast<size_t>(l)] == 1 || map[static_cast<size_t>(l)] == 2)
                << "loop " << l;
        } else {
            EXPECT_EQ(map[static_cast<size_t>(l)], map0[static_cast<size_t>(l)]) << "loop " << l;
        }
    }
    EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1, 1, 1, 1}));
    // The error line of the driver, written although no trace number is switched on.
    EXPECT_NE(readFile(path).find("Error occured  srfitKmeansRegionFlexSurf"), std::string::npos);
    for (FlexProxy& s : flex) cagdFreBsf(&s);
}

// With niter <= 0 the quadric growth writes nothing, the flat growth still fits its proxies (a
// label it cannot fit fails) but writes nothing, and the flex growth only traces its initial
// error.
TEST(KmeansGrowth, NoIterationsWriteNothing) {
    BentCase c;
    Proxies p;
    makeProxies(Kind::Flex, &c, &p);
    const std::vector<int> list = allLoops(c.m.mesh);
    const int k = static_cast<int>(list.size());
    const auto normals = listed(c.prop.normal, list);
    const auto centroids = listed(c.prop.center, list);
    for (int niter : {0, -1}) {
        SCOPED_TRACE(niter);
        std::vector<unsigned char> flags{0, 1, 1};
        std::vector<int> map = c.map;
        std::vector<double> err = c.err;
        std::vector<PolyProxy> poly(p.poly.begin(), p.poly.begin() + 3);
        const std::string path = tracePath("noiter");
        openTraceLog(path, {26889, 26820});
        EXPECT_EQ(srfitMultiRegionGrowPolySrfProxyOpt(
                      c.m.mesh, c.prop, c.border.data(), k, list.data(), centroids.data(),
                      normals.data(), niter, 2, flags.data(), poly.data(), map.data(), err.data()),
                  0);
        EXPECT_EQ(srfitMultiRegionGrowFlatSrfProxyOpt(c.m.mesh, c.prop, c.border.data(), k,
                                                      list.data(), normals.data(), niter, 2,
                                                      flags.data(), map.data(), err.data()),
                  0);
        // Label 3 is flagged but owns no loop: its flat fit fails even without iterations.
        std::vector<unsigned char> flags3{0, 1, 1, 1};
        EXPECT_NE(srfitMultiRegionGrowFlatSrfProxyOpt(c.m.mesh, c.prop, c.border.data(), k,
                                                      list.data(), normals.data(), niter, 3,
                                                      flags3.data(), map.data(), err.data()),
                  0);
        EXPECT_EQ(srfitMultiRegionGrowFlexSrfProxy(c.m.mesh, c.prop, c.border.data(), k,
                                                   list.data(), centroids.data(), normals.data(),
                                                   niter, 2, flags.data(), p.poly.data(),
                                                   p.flex.data(), map.data(), err.data()),
                  0);
        traceReset();
        EXPECT_EQ(map, c.map);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
        for (int r = 1; r <= 2; r++)
            EXPECT_EQ(std::memcmp(&poly[static_cast<size_t>(r)], &p.poly[static_cast<size_t>(r)],
                                  sizeof(PolyProxy)),
                      0);
        const std::string log = readFile(path);
        EXPECT_NE(log.find("*srfitMultiRegionGrowFlexSrfProxy* "), std::string::npos);
        EXPECT_NE(log.find("<init_ErrorMetric=>"), std::string::npos);
        for (const char* label : {"<chknum=>", "<nsum=>", "<NewErrorMetric=>"})
            EXPECT_EQ(log.find(label), std::string::npos) << label;
    }
}

// Growth never crosses a border edge: with the border cutting off loops no seed can reach, the
// iteration ends with 3 ("chknum=" the loops left) and writes nothing; without it every loop is
// reached.
TEST(KmeansGrowth, BorderEdgesAreNeverCrossed) {
    const NamedMesh m = flatGrid(4, 2);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    const std::vector<int> list = allLoops(m.mesh);
    const int k = static_cast<int>(list.size());
    const auto normals = listed(prop.normal, list);
    struct Case {
        std::vector<double> at;
        int status;
        int chknum;
    };
    // Labels 1 (x < 1) and 2 (x > 1): both seeds lie left of x = 2 (equal normals pick the first
    // listed loop), so the 8 loops right of a border at x = 2 stay unreached.
    for (const Case& cs : {Case{{}, 0, 0}, Case{{2.0}, 3, 8}}) {
        std::vector<int> border = bordersAt(m.mesh, prop, cs.at);
        std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 0);
        for (int l : list) map[static_cast<size_t>(l)] = prop.center[l][0] < 1.0f ? 1 : 2;
        const std::vector<int> map0 = map;
        std::vector<unsigned char> flags{0, 1, 1};
        std::vector<double> err(static_cast<size_t>(m.mesh.loop.num), 7.0);
        const std::string path = tracePath("border");
        openTraceLog(path, {26889});
        EXPECT_EQ(srfitMultiRegionGrowFlatSrfProxyOpt(m.mesh, prop, border.data(), k, list.data(),
                                                      normals.data(), 1, 2, flags.data(),
                                                      map.data(), err.data()),
                  cs.status);
        traceReset();
        EXPECT_EQ(tracedInt(readFile(path), "srfitMultiRegionGrowFlatSrfProxyOpt", "chknum="),
                  cs.chknum);
        if (cs.status != 0) {
            EXPECT_EQ(map, map0);
            EXPECT_EQ(err[1], 7.0);
        } else {
            for (int l : list) EXPECT_LT(err[static_cast<size_t>(l)], 1e-6);
        }
    }
}

// A polygon that cannot be walked, met while growing, ends the growth with the walk's status
// (not success), leaving the caller's arrays as they were.
TEST(KmeansGrowth, BadRingWhileGrowingIsReported) {
    int big = 0;
    const NamedMesh m = fanWithBigPolygon(24, 15, &big);  // a flat fan; one polygon of 17 edges
    // The polygon properties by hand, since the polygon of 17 edges cannot be walked.
    PolygonProp prop{};
    prop.normal.assign(static_cast<size_t>(m.mesh.loop.num), {0.0f, 0.0f, 1.0f});
    prop.area.assign(static_cast<size_t>(m.mesh.loop.num), 0.1f);
    prop.center.assign(static_cast<size_t>(m.mesh.loop.num), {0.0f, 0.0f, 0.0f});
    for (int l = 1; l < m.mesh.loop.num; l++) {
        int nc = 0;
        double c[3];
        if (polyCalcLoopCenter(m.mesh, l, &nc, c) == 0)
            prop.center[static_cast<size_t>(l)] = {
                static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
    }
    const std::vector<int> list = allLoops(m.mesh);
    const int k = static_cast<int>(list.size());
    const auto normals = listed(prop.normal, list);
    const auto centroids = listed(prop.center, list);
    std::vector<int> border(static_cast<size_t>(m.mesh.edge.num), 0);
    std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 0);
    int half = 0;
    for (int l : list)
        if (l != big) map[static_cast<size_t>(l)] = (half++ % 2) + 1;
    const std::vector<int> map0 = map;
    std::vector<double> err(static_cast<size_t>(m.mesh.loop.num), 1.0);
    std::vector<unsigned char> flags{0, 1, 1};
    std::vector<PolyProxy> poly(3, PolyProxy{});
    const std::string path = tracePath("badring");
    openTraceLog(path, {26889});
    EXPECT_EQ(srfitMultiRegionGrowFlatSrfProxyOpt(m.mesh, prop, border.data(), k, list.data(),
                                                  normals.data(), 2, 2, flags.data(), map.data(),
                                                  err.data()),
              3);
    traceReset();
    // The walk ended the growth: it never came to count the loops left unreached.
    EXPECT_EQ(tracedInt(readFile(path), "srfitMultiRegionGrowFlatSrfProxyOpt", "chknum="), -1);
    EXPECT_EQ(srfitMultiRegionGrowPolySrfProxyOpt(
                  m.mesh, prop, border.data(), k, list.data(), centroids.data(), normals.data(), 2,
                  2, flags.data(), poly.data(), map.data(), err.data()),
              3);
    EXPECT_EQ(map, map0);
    EXPECT_EQ(err, std::vector<double>(static_cast<size_t>(m.mesh.loop.num), 1.0));
}

// A label whose proxy record is all zero has zone widths 0: its keys stay finite, so every loop
// is reached, both labels keep polygons and every error is a finite value.
TEST(KmeansGrowth, ZeroZoneWidthsGiveFiniteKeys) {
    BentCase c;
    Proxies p;
    makeProxies(Kind::Quadric, &c, &p);
    p.poly[1] = PolyProxy{};
    const std::vector<int> list = allLoops(c.m.mesh);
    const int k = static_cast<int>(list.size());
    const auto normals = listed(c.prop.normal, list);
    const auto centroids = listed(c.prop.center, list);
    std::vector<unsigned char> flags{0, 1, 1};
    const std::string path = tracePath("zone");
    openTraceLog(path, {26820});
    EXPECT_EQ(srfitMultiRegionGrowPolySrfProxyOpt(
                  c.m.mesh, c.prop, c.border.data(), k, list.data(), centroids.data(),
                  normals.data(), 1, 2, flags.data(), p.poly.data(), c.map.data(), c.err.data()),
              0);
    traceReset();
    EXPECT_EQ(tracedInt(readFile(path), "srfitMultiRegionGrowPolySrfProxyOpt", "chknum="), 0);
    int count[3] = {0, 0, 0};
    for (int l : list) {
        EXPECT_TRUE(std::isfinite(c.err[static_cast<size_t>(l)])) << "loop " << l;
        const int r = c.map[static_cast<size_t>(l)];
        ASSERT_TRUE(r == 1 || r == 2) << "loop " << l;
        count[r]++;
    }
    EXPECT_GT(count[1], 0);
    EXPECT_GT(count[2], 0);
    EXPECT_TRUE(std::isfinite(c.total()));
}

// Two labels on a strip whose frames put the plate normal on their first axis: every centroid
// has local x = 0, so both zone widths along it are 0. With that term dropped to 0 the keys
// measure the distance from each label's centre along the strip, and each label takes its half.
TEST(KmeansGrowth, ZeroZoneWidthSplitsByDistanceAlongTheOtherAxis) {
    const NamedMesh m = flatGrid(8, 1);
    const PolygonProp prop = polygonPropsOf(m.mesh);
    const std::vector<int> list = allLoops(m.mesh);
    const int k = static_cast<int>(list.size());
    const auto normals = listed(prop.normal, list);
    const auto centroids = listed(prop.center, list);
    std::vector<int> border(static_cast<size_t>(m.mesh.edge.num), 0);
    auto half = [&](int l) { return prop.center[static_cast<size_t>(l)][0] < 4.0f ? 1 : 2; };
    std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 0);
    // Equal normals make the first listed loop of each label its seed: x near 0 and near 4.
    for (int l : list) map[static_cast<size_t>(l)] = half(l);
    std::vector<PolyProxy> poly(3, PolyProxy{});
    for (int r = 1; r <= 2; r++) {
        PolyProxy& p = poly[static_cast<size_t>(r)];
        p.centre[0] = r == 1 ? 2.0 : 6.0;
        p.centre[1] = 0.5;
        p.axis = LocalAxis{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    }
    std::vector<unsigned char> flags{0, 1, 1};
    std::vector<double> err(static_cast<size_t>(m.mesh.loop.num), 1.0);
    ASSERT_EQ(srfitMultiRegionGrowPolySrfProxyOpt(
                  m.mesh, prop, border.data(), k, list.data(), centroids.data(), normals.data(), 1,
                  2, flags.data(), poly.data(), map.data(), err.data()),
              0);
    for (int l : list) EXPECT_EQ(map[static_cast<size_t>(l)], half(l)) << "loop " << l;
}
