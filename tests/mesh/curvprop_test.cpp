// Curvature properties of the loops: flat, spherical and marked meshes, the per-loop means, the
// two curvature drivers, and realistic meshes of known shape.
#include "mesh/curvprop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "mesh/build.h"
#include "mesh/curvsmooth.h"
#include "mesh/curvtensor.h"
#include "mesh/sharpedge.h"
#include "mesh/walk.h"
#include "runtime/trace.h"
#include "tests/mesh/curv_fixtures.h"
#include "tests/mesh/smooth_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

using V3 = std::array<double, 3>;

// Allocates one zeroed entry per loop, including loop 0.
GeomProp zeroGeom(const MeshData& m) {
    GeomProp gp;
    EXPECT_EQ(poly2AlcGeomProp(m.loop.num, &gp), 0);
    return gp;
}

// Standard loop curvature; marks holds optional per-edge flags, and nullptr means no edge is
// marked.
GeomProp curvature(const MeshData& m, const unsigned char* marks = nullptr) {
    GeomProp gp = zeroGeom(m);
    EXPECT_EQ(poly2CalcCurvatureProp(m, marks, &gp), 0);
    return gp;
}

std::vector<int> cornersOf(const MeshData& m, int l) {
    int n = 0, nbrs[16], edges[16], corners[16];
    // Room for 16 corners: a longer loop makes the call fail the expectation. Corners and edges
    // come back in walk order.
    EXPECT_EQ(polyGetLoopVrtx(m, l, 16, &n, nbrs, edges, corners), 0);
    return std::vector<int>(corners, corners + n);
}
std::vector<int> edgesOf(const MeshData& m, int l) {
    int n = 0, nbrs[16], edges[16], corners[16];
    EXPECT_EQ(polyGetLoopVrtx(m, l, 16, &n, nbrs, edges, corners), 0);
    return std::vector<int>(edges, edges + n);
}

// Exact equality on every field: two paths are the same only if they give identical floats.
void expectSameGeom(const GeomProp& a, const GeomProp& b, const char* what) {
    EXPECT_EQ(a.valid, b.valid) << what;
    EXPECT_EQ(a.curvedness, b.curvedness) << what;
    EXPECT_EQ(a.kappa, b.kappa) << what;
    EXPECT_EQ(a.ratio, b.ratio) << what;
    EXPECT_EQ(a.direction, b.direction) << what;
}

// True also for an empty record.
bool geomIsZero(const GeomProp& gp) {
    for (size_t l = 0; l < gp.valid.size(); l++) {
        if (gp.valid[l] != 0 || gp.curvedness[l] != 0 || gp.kappa[l][0] != 0 ||
            gp.kappa[l][1] != 0 || gp.ratio[l] != 0 || gp.direction[l][0] != 0 ||
            gp.direction[l][1] != 0 || gp.direction[l][2] != 0)
            return false;
    }
    return true;
}

// The settings of a default run (syslevel 8) for the drivers.
struct Settings {
    SysParam sys{};
    SegParam seg{};
    SmoothParam smooth{};
    SubParam sub{};
    PropParam pp{};
    // Default settings for syslevel 8. The drivers do not take the general, shape, super and
    // output records, so those stay local.
    Settings() {
        GenParam gen{};
        GenShapeParam genshape{};
        SuperParam super{};
        OutParam out{};
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &genshape, &seg, &smooth, &super, &sub, &pp,
                             &out);
    }
};

// ---------------------------------------------------------------------------------------------

TEST(GeomProp, AllocationGivesZeroedArraysPerLoop) {
    // This zero record is also what the region stages receive when no curvature step runs.
    GeomProp gp;
    // Three stale entries show that allocation replaces earlier contents rather than appending. A
    // negative count returns status 1 and leaves the record empty.
    gp.valid.assign(3, 1);
    ASSERT_EQ(poly2AlcGeomProp(12, &gp), 0);
    EXPECT_EQ(gp.valid.size(), 12u);
    EXPECT_EQ(gp.curvedness.size(), 12u);
    EXPECT_EQ(gp.kappa.size(), 12u);
    EXPECT_EQ(gp.ratio.size(), 12u);
    EXPECT_EQ(gp.direction.size(), 12u);
    EXPECT_TRUE(geomIsZero(gp));
    EXPECT_EQ(poly2AlcGeomProp(-1, &gp), 1);
    EXPECT_TRUE(gp.valid.empty());
}

TEST(GeomProp, FlatPatchHasNoValidLoop) {
    const struct {
        const char* name;
        double a, b;
    } planes[] = {{"flat", 0, 0}, {"tilted", 0.3, 0.2}, {"steep", 0.7, -0.45}};
    for (const auto& pl : planes) {
        // The planes z = a i + b j are checked by methods 1 and 2 of the second routine and by the
        // standard routine; none may mark a loop valid.
        NamedMesh g = lattice(10, [&](int i, int j) { return pl.a * i + pl.b * j; });
        for (int method : {1, 2}) {
            GeomProp gp = zeroGeom(g.mesh);
            PropParam pp{};
            pp.cmethod = method;
            pp.exrate = 2.5;
            ASSERT_EQ(poly2CalcCurvatureProp2(g.mesh, nullptr, pp, &gp), 0);
            EXPECT_TRUE(geomIsZero(gp)) << pl.name << " method " << method;
        }
        EXPECT_TRUE(geomIsZero(curvature(g.mesh))) << pl.name;
    }
}

TEST(GeomProp, TriangleWithAllCornersOnMarkedEdgesHasNoCurvature) {
    NamedMesh s = buildNamed(icosphereFacets(2.0, 3));
    const MeshData& m = s.mesh;
    const int target = 100;
    std::vector<unsigned char> marks(m.edge.num, 0);
    // Every edge of loop 100 is marked, so each of its corners lies on a marked edge.
    for (int e : edgesOf(m, target)) marks[e] = 1;
    GeomProp gp = curvature(m, marks.data());
    EXPECT_EQ(gp.valid[target], 0);
    EXPECT_EQ(gp.kappa[target][1], 0.0f);
    // Every other loop keeps a corner off the marked edges and has a curvature.
    for (int l = 1; l < m.loop.num; l++) {
        if (l == target) continue;
        EXPECT_EQ(gp.valid[l], 1) << l;
    }
}

TEST(GeomProp, LoopValuesAreMeansOverCornersWithCurvature) {
    NamedMesh s = buildNamed(icosphereFacets(1.0, 3));
    const MeshData& m = s.mesh;
    std::vector<unsigned char> marks(m.edge.num, 0);
    for (int e = 0; e < m.edge.num; e += 5) marks[e] = 1;
    // The loop values are checked against these vertex values, so mode 2 with a radius of 2.5 mean
    // edges must match what the loop routine uses; every fifth edge is marked.
    const VrtxCurv vc = vrtxCurvature(m, marks.data(), 2, 2.5 * meanEdge(m));
    GeomProp gp = curvature(m, marks.data());
    int partial = 0;
    for (int l = 1; l < m.loop.num; l++) {
        int n = 0;
        double s1 = 0, s2 = 0, cv = 0, d[3] = {0, 0, 0};
        // Expected values come only from corners with curvature: means of both values and of their
        // hypotenuse, and the normalised sum of directions. Example: corners (0.9, 1.0) and (1.1,
        // 1.0) give kappa (1.0, 1.0) and ratio 1.0.
        for (int v : cornersOf(m, l)) {
            if (!vc.valid[v]) continue;
            n++;
            s1 += vc.k[v][0];
            s2 += vc.k[v][1];
            cv += std::hypot(vc.k[v][0], vc.k[v][1]);
            for (int i = 0; i < 3; i++) d[i] += vc.dir[v][i];
        }
        ASSERT_EQ(gp.valid[l], n > 0 ? 1 : 0) << l;
        if (n == 0) continue;
        // Loops with one or two usable corners show that the mean is taken over fewer than all
        // corners.
        if (n < 3) partial++;
        EXPECT_FLOAT_EQ(gp.kappa[l][0], static_cast<float>(s1 / n));
        EXPECT_FLOAT_EQ(gp.kappa[l][1], static_cast<float>(s2 / n));
        EXPECT_NEAR(gp.curvedness[l], cv / n, 1e-6);
        EXPECT_FLOAT_EQ(gp.ratio[l], static_cast<float>(std::min(1.0, std::fabs(s1 / s2))));
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(gp.direction[l][i], d[i] / len, 1e-6);
    }
    EXPECT_GT(partial, 0) << "some loops have corners without curvature";
}

TEST(GeomProp, SphereLoopsCarryInverseRadiusAndRatioNearOne) {
    // Tolerances by tessellation density (edge length over radius): about 0.075 → 8 %, about
    // 0.15 → 12 %; the ratio stays at 0.9 or more on every loop.
    const struct {
        const char* name;
        std::vector<double> facets;
        double radius, tol;
    } cases[] = {
        {"icosphere r=2, edge 0.075r", icosphereFacets(2.0, 4), 2.0, 0.08},
        {"icosphere r=0.5, edge 0.075r", icosphereFacets(0.5, 4), 0.5, 0.08},
        {"icosphere r=10, edge 0.15r", icosphereFacets(10.0, 3), 10.0, 0.12},
        {"latitude-longitude r=2, edge 0.13r", makeSphere(2.0, 24, 48).corners, 2.0, 0.08},
    };
    // On a sphere of radius R both values are 1/R and the curvedness is sqrt(2)/R. For R = 2 that
    // is 0.5 and about 0.707.
    for (const auto& c : cases) {
        NamedMesh s = buildNamed(c.facets);
        ASSERT_EQ(s.status, 0) << c.name;
        GeomProp gp = curvature(s.mesh);
        const double R = c.radius;
        for (int l = 1; l < s.mesh.loop.num; l++) {
            ASSERT_EQ(gp.valid[l], 1) << c.name << " loop " << l;
            EXPECT_NEAR(gp.kappa[l][1] * R, 1.0, c.tol) << c.name << " loop " << l;
            EXPECT_NEAR(gp.kappa[l][0] * R, 1.0, c.tol) << c.name << " loop " << l;
            EXPECT_NEAR(gp.curvedness[l] * R, std::sqrt(2.0), std::sqrt(2.0) * c.tol) << c.name;
            EXPECT_GE(gp.ratio[l], 0.9f) << c.name << " loop " << l;
            EXPECT_LE(gp.ratio[l], 1.0f);
        }
    }
}

TEST(GeomProp, InwardFacingSphereHasNegativeCurvature) {
    // Facing inwards flips the sign: the larger value times 2 comes out near -1.
    NamedMesh s = insideOutNamed(icosphereFacets(2.0, 3));
    GeomProp gp = curvature(s.mesh);
    for (int l = 1; l < s.mesh.loop.num; l++) {
        ASSERT_EQ(gp.valid[l], 1);
        EXPECT_NEAR(gp.kappa[l][1] * 2.0, -1.0, 0.12);
        EXPECT_GE(gp.ratio[l], 0.9f);
    }
}

// ---------------------------------------------------------------------------------------------
// The drivers

TEST(CurvatureDrivers, StandardDriverLogsItsSettingsAndFillsBothRecords) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    // Lines are searched in order, each search starting at the previous match, so they must appear
    // in this order.
    traceOn(29104);
    Settings st;
    NamedMesh s = buildNamed(icosphereFacets(2.0, 2));
    PolygonProp prop{};
    GeomProp gp = zeroGeom(s.mesh);
    EXPECT_EQ(
        superCalcGeometricProp(s.mesh, nullptr, st.sys, st.seg, st.smooth, st.sub, &prop, &gp), 0);
    traceReset();
    // The driver also fills the polygon record: areas flagged and sized one per loop.
    EXPECT_EQ(prop.areaflg, 1);
    EXPECT_EQ(prop.area.size(), static_cast<size_t>(s.mesh.loop.num));
    for (int l = 1; l < s.mesh.loop.num; l++) EXPECT_EQ(gp.valid[l], 1);
    const std::string log = readFile(dir.file("run.log"));
    const char* lines[] = {
        "*superCalcGeometricProp*  1\t<nsmooth=>           1\n",
        "*superCalcGeometricProp*  1\t<csmooth=>           3\n",
        "*superCalcGeometricProp*  1\t<flatval=>            0.00200000\n",
        "*superCalcGeometricProp*  1\t<clevel=>           2\n",
        "*superCalcGeometricProp*  1\t<underrate=>            0.80000000\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << log;
        if (found != std::string::npos) at = found;
    }
}

TEST(CurvatureDrivers, SmootherFollowsCsmooth) {
    Settings st;
    // No pre-smoothing, and flatval, clevel and underrate are set so the one-by-one run below can
    // pass the same values (0.3 for smoother 1; 1 and 0.5 for smoother 3).
    st.sys.nsmooth = 0;
    st.seg.flatval = 0.3;
    st.sub.clevel = 1;
    st.sub.underrate = 0.5;
    NamedMesh s = buildNamed(makeSphere(2.0, 10, 16).corners);
    for (int csmooth : {0, 1, 2, 3, 4}) {
        st.sys.csmooth = csmooth;
        PolygonProp prop{};
        GeomProp gp = zeroGeom(s.mesh);
        ASSERT_EQ(
            superCalcGeometricProp(s.mesh, nullptr, st.sys, st.seg, st.smooth, st.sub, &prop, &gp),
            0);
        // The same steps called one by one.
        PolygonProp p2{};
        SmoothParam sp = st.smooth;
        ASSERT_EQ(srfit2CalcPolygonProp(s.mesh, nullptr, 0, &sp, &p2), 0);
        GeomProp expect = curvature(s.mesh);
        if (csmooth == 1) poly2SmoothCurvatureProp(s.mesh, p2, nullptr, 0.3, &expect);
        if (csmooth == 2) poly2SmoothCurvatureProp2(s.mesh, p2, nullptr, &expect);
        if (csmooth == 3) poly2SmoothCurvatureProp3(s.mesh, p2, nullptr, 1, 0.5, &expect);
        expectSameGeom(gp, expect, "csmooth");
        // Values 0 and 4 must apply no smoother at all.
        if (csmooth == 0 || csmooth == 4) expectSameGeom(gp, curvature(s.mesh), "unsmoothed");
    }
}

TEST(CurvatureDrivers, Driver2WithoutSmoothingFlagStillFillsBothRecords) {
    // smoothflg 0 is the default while syslevel 9 chooses this driver: the polygon and curvature
    // properties are filled as for smoothflg 1.
    Settings st;
    NamedMesh s = buildNamed(icosphereFacets(2.0, 2));
    PolygonProp ref{};
    GeomProp refGeom = zeroGeom(s.mesh);
    st.pp.smoothflg = 1;
    ASSERT_EQ(superCalcGeometricProp2(s.mesh, nullptr, st.sys, st.seg, st.smooth, st.sub, st.pp,
                                      &ref, &refGeom),
              0);
    // Zero, negative and unknown flags must all give the same records as smoothflg 1.
    for (int flag : {0, -1, 3, 7}) {
        st.pp.smoothflg = flag;
        PolygonProp prop{};
        GeomProp gp = zeroGeom(s.mesh);
        ASSERT_EQ(superCalcGeometricProp2(s.mesh, nullptr, st.sys, st.seg, st.smooth, st.sub, st.pp,
                                          &prop, &gp),
                  0);
        EXPECT_EQ(prop.areaflg, 1) << flag;
        EXPECT_EQ(prop.area, ref.area) << flag;
        EXPECT_EQ(prop.normal, ref.normal) << flag;
        expectSameGeom(gp, refGeom, "smoothflg");
    }
    for (int l = 1; l < s.mesh.loop.num; l++) EXPECT_EQ(refGeom.valid[l], 1);
}

TEST(CurvatureDrivers, Driver2SmoothflgTwoWorksOnASmoothedCopy) {
    TempDir dir;
    // The working folder is the temporary one, so smoothed.obj is written there, and only when
    // objout is 1.
    InFolder in(dir.path());
    Settings st;
    st.pp.smoothflg = 2;
    st.pp.smethod = 1;
    st.pp.numloop = 10;
    st.pp.relax = 0.5;
    NamedMesh s = buildNamed(icosphereFacets(2.0, 2));
    // A copy of the vertices shows afterwards that the input mesh was not moved.
    const std::vector<MeshVrtx> before = s.mesh.vrtx.list;
    for (int objout : {0, 1}) {
        st.pp.objout = objout;
        PolygonProp prop{};
        GeomProp gp = zeroGeom(s.mesh);
        ASSERT_EQ(superCalcGeometricProp2(s.mesh, nullptr, st.sys, st.seg, st.smooth, st.sub, st.pp,
                                          &prop, &gp),
                  0);
        EXPECT_EQ(std::filesystem::exists("smoothed.obj"), objout == 1);
        // The mesh given is untouched; the records describe the relaxed copy, which has shrunk:
        // smaller loops, larger curvature.
        for (size_t v = 0; v < before.size(); v++) {
            EXPECT_EQ(s.mesh.vrtx.list[v].x, before[v].x);
            EXPECT_EQ(s.mesh.vrtx.list[v].z, before[v].z);
        }
        PolygonProp plain{};
        SmoothParam sp = st.smooth;
        ASSERT_EQ(srfit2CalcPolygonProp(s.mesh, nullptr, 0, &sp, &plain), 0);
        // The relaxed copy has shrunk, so its average area is smaller and its summed curvature
        // larger.
        EXPECT_LT(prop.avearea, 0.99 * plain.avearea);
        GeomProp unsmoothed = curvature(s.mesh);
        double k = 0, k0 = 0;
        for (int l = 1; l < s.mesh.loop.num; l++) {
            k += gp.kappa[l][1];
            k0 += unsmoothed.kappa[l][1];
        }
        EXPECT_GT(k, k0);
    }
}

TEST(CurvatureDrivers, Driver2PassesUpAFailingStepWithAnErrorLine) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    Settings st;
    st.pp.smoothflg = 2;
    // With an unknown smoother the driver returns 1. The error line appears even though no trace
    // number is switched on, and the curvature record stays all zero.
    st.pp.smethod = 9;  // no such mesh smoother
    NamedMesh s = buildNamed(icosphereFacets(2.0, 1));
    PolygonProp prop{};
    GeomProp gp = zeroGeom(s.mesh);
    EXPECT_EQ(superCalcGeometricProp2(s.mesh, nullptr, st.sys, st.seg, st.smooth, st.sub, st.pp,
                                      &prop, &gp),
              1);
    traceReset();
    EXPECT_TRUE(geomIsZero(gp));
    EXPECT_NE(readFile(dir.file("run.log"))
                  .find("***********Error occured  superCalcGeometricProp2           1\n"),
              std::string::npos);
}

TEST(CurvatureDrivers, UnknownCurvatureMethodGivesNoValidLoop) {
    Settings st;
    // With cmethod 3 every smoothflg still returns 0 and fills the areas, but no loop is marked
    // valid.
    st.pp.cmethod = 3;
    NamedMesh s = buildNamed(icosphereFacets(2.0, 2));
    for (int flag : {1, 0, 2}) {
        st.pp.smoothflg = flag;
        PolygonProp prop{};
        GeomProp gp = zeroGeom(s.mesh);
        ASSERT_EQ(superCalcGeometricProp2(s.mesh, nullptr, st.sys, st.seg, st.smooth, st.sub, st.pp,
                                          &prop, &gp),
                  0);
        EXPECT_EQ(prop.areaflg, 1);
        EXPECT_TRUE(geomIsZero(gp)) << flag;
    }
}

TEST(CurvatureDrivers, Driver2LogsTheProppara) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(29104);
    // Both trace numbers are on: the driver's lines come first, then those of the curvature
    // routine one level down, showing the level-8 defaults with smoothflg set to 1.
    traceOn(29125);
    Settings st;
    st.pp.smoothflg = 1;
    NamedMesh s = buildNamed(icosphereFacets(2.0, 1));
    PolygonProp prop{};
    GeomProp gp = zeroGeom(s.mesh);
    ASSERT_EQ(superCalcGeometricProp2(s.mesh, nullptr, st.sys, st.seg, st.smooth, st.sub, st.pp,
                                      &prop, &gp),
              0);
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    const char* lines[] = {
        "*superCalcGeometricProp2*  1\t<proppara.smoothflg=>           1\n",
        "*superCalcGeometricProp2*  1\t<nsmooth=>           1\n",
        "*superCalcGeometricProp2*  1\t<underrate=>            0.80000000\n",
        "*poly2CalcCurvatureProp2*  2\t<proppara.smoothflg=>           1\n",
        "*poly2CalcCurvatureProp2*  2\t<proppara.smethod=>           2\n",
        "*poly2CalcCurvatureProp2*  2\t<proppara.numloop=>          15\n",
        "*poly2CalcCurvatureProp2*  2\t<proppara.relax=>            0.20000000\n",
        "*poly2CalcCurvatureProp2*  2\t<proppara.cmethod=>           2\n",
        "*poly2CalcCurvatureProp2*  2\t<proppara.exrate=>            2.50000000\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << log;
        if (found != std::string::npos) at = found;
    }
}

// ---------------------------------------------------------------------------------------------
// Realistic meshes tessellated by an independent kernel

MeshData readShared(const std::string& file) {
    MeshData m;
    FacetSoup soup;
    // Reads a facet soup from the shared test data folder and builds the mesh from it; the path is
    // printed on failure.
    const std::string path = testDataFolder() + "/meshes/" + file;
    EXPECT_EQ(zmainReadFacetSoup(path.c_str(), "binary", 2, &soup), 0) << path;
    EXPECT_EQ(mesh3GenMeshData(soup.n, soup.facets.data(), &m), 0) << path;
    return m;
}

TEST(SharedMeshCurvature, TorusVerticesMatchTheAnalyticPrincipalCurvatures) {
    // Torus about z with tube radius 6 and centre-line radius 20 (edges about 0.13 of the tube
    // radius): the larger principal curvature is 1/6 across the tube (within 10 %), the smaller
    // cos θ / ρ along the parallels (within 0.07 / 6), and the direction of the larger value
    // follows the parallel.
    MeshData m = readShared("torus_20k_bin.stl");
    const double r = 6.0, R = 20.0;
    VrtxCurv c = vrtxCurvature(m, nullptr, 2, 2.5 * meanEdge(m));
    for (int v = 0; v < m.vrtx.num; v++) {
        ASSERT_EQ(c.valid[v], 1) << v;
        const MeshVrtx& p = m.vrtx.list[v];
        // rho is the distance from the z axis. Example: on the outer equator rho = 26, so k0 times
        // 6 is about 0.23; on the inner one rho = 14, giving about -0.43.
        const double rho = std::hypot(p.x, p.y);
        EXPECT_NEAR(c.k[v][1] * r, 1.0, 0.10) << v;
        EXPECT_NEAR(c.k[v][0] * r, (rho - R) / rho, 0.07) << v;
        // The direction must lie along the unit tangent (-y, x) / rho of the parallel, in either
        // sense.
        EXPECT_GT(std::fabs(c.dir[v][0] * -p.y / rho + c.dir[v][1] * p.x / rho), 0.999) << v;
    }
    GeomProp gp = curvature(m);
    for (int l = 1; l < m.loop.num; l++) EXPECT_NEAR(gp.kappa[l][1] * r, 1.0, 0.07) << l;
}

// The new-region stage reads the curvedness of the standard driver instead of computing the
// standard curvature again: that holds only while no smoother changes the curvedness. On a part
// with sharp edges as features, every csmooth leaves it as poly2CalcCurvatureProp gives it.
TEST(SharedMeshCurvature, EverySmootherKeepsTheStandardCurvedness) {
    MeshData m = readShared("box_fillet_2k_bin.stl");
    std::vector<unsigned char> sharp(static_cast<size_t>(m.edge.num), 0);
    // Edges bent past 30 degrees are marked. The marking must find some, and more than a tenth of
    // the loops must be curved, so the comparison cannot pass on zeros.
    ASSERT_EQ(srfitTraceSharpEdges(m, 30.0, sharp.data()), 0);
    ASSERT_GT(std::count(sharp.begin(), sharp.end(), 1), 0);
    const GeomProp standard = curvature(m, sharp.data());
    ASSERT_GT(std::count_if(standard.curvedness.begin(), standard.curvedness.end(),
                            [](float c) { return c > 0.0f; }),
              m.loop.num / 10);
    Settings st;
    for (int csmooth : {0, 1, 2, 3}) {
        st.sys.csmooth = csmooth;
        PolygonProp prop{};
        GeomProp gp = zeroGeom(m);
        ASSERT_EQ(
            superCalcGeometricProp(m, sharp.data(), st.sys, st.seg, st.smooth, st.sub, &prop, &gp),
            0);
        EXPECT_EQ(gp.curvedness, standard.curvedness) << "csmooth " << csmooth;
        if (csmooth != 0) {
            // Smoothers 1 to 3 must change the principal values while leaving the curvedness
            // untouched.
            EXPECT_NE(gp.kappa, standard.kappa) << "csmooth " << csmooth;
        }
    }
}

TEST(SharedMeshCurvature, CylinderAndHemisphereMatchTheirRadius) {
    // Cylinder of radius 10 about z from z = 0 to 30 capped by a hemisphere (edges about 0.06 of
    // the radius). On the side away from both ends: 1/10 within 5 % along the axis and 0 across;
    // on the cap away from the seam: both values 1/10 within 8 %.
    MeshData m = readShared("cyl_hemi_20k_bin.stl");
    const double R = 10.0;
    VrtxCurv c = vrtxCurvature(m, nullptr, 2, 2.5 * meanEdge(m));
    int side = 0, cap = 0;
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& p = m.vrtx.list[v];
        // The band 3 < z < 27 stays 3 away from both ends, and z > 33 stays 3 above the seam at z
        // = 30; the minimum counts keep either set from being empty.
        if (p.z > 3.0 && p.z < 27.0) {
            side++;
            ASSERT_EQ(c.valid[v], 1) << v;
            EXPECT_NEAR(c.k[v][1] * R, 1.0, 0.05) << v;
            EXPECT_LT(std::fabs(c.k[v][0]) * R, 0.02) << v;
            // The direction must lie along the cylinder's axis.
            EXPECT_GT(std::fabs(c.dir[v][2]), 0.999) << v;
        } else if (p.z > 33.0) {
            cap++;
            ASSERT_EQ(c.valid[v], 1) << v;
            EXPECT_NEAR(c.k[v][1] * R, 1.0, 0.08) << v;
            EXPECT_NEAR(c.k[v][0] * R, 1.0, 0.08) << v;
        }
    }
    EXPECT_GT(side, 1000);
    EXPECT_GT(cap, 500);
}

}  // namespace
