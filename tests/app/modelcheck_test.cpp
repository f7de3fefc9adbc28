// The measure of a written model against its mesh: distances of region vertices from their
// trimmed faces, the uncovered share of the mesh area, and the words for the shells.

#include "app/modelcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "app/surfgen.h"
#include "bspline/records.h"
#include "export/step/exporter.h"
#include "mesh/generator.h"
#include "mesh/mesh.h"
#include "runtime/genprm.h"
#include "runtime/params.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/oracle.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

// The axis (0, 1, 2) and the coordinate of the plane a planar face's control net lies in.
void facePlane(const Bsf& s, int* axis, double* value) {
    for (int k = 0; k < 3; k++) {
        bool flat = true;
        for (size_t i = 3; i < s.cp.size(); i += 3) flat = flat && s.cp[i + k] == s.cp[k];
        if (flat) {
            *axis = k;
            *value = s.cp[k];
            return;
        }
    }
    *axis = -1;
}

// The corners of loop l of a triangle mesh built from a soup: facet l - 1.
void facetCentroidNormal(const std::vector<double>& f, int l, double c[3], int* axis) {
    const double* p = &f[9 * static_cast<size_t>(l - 1)];
    double a[3], b[3], n[3];
    for (int k = 0; k < 3; k++) {
        c[k] = (p[k] + p[3 + k] + p[6 + k]) / 3.0;
        a[k] = p[3 + k] - p[k];
        b[k] = p[6 + k] - p[k];
    }
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
    *axis = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(n[k]) > std::fabs(n[*axis])) *axis = k;
}

// The region of every polygon of a box mesh around the unit cube: the cube face whose plane is
// normal to the polygon's normal, on the side of its centroid.
std::vector<int> cubeRegions(const NamedMesh& m, const CadFixture& cube) {
    std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 0);
    for (int l = 1; l < m.mesh.loop.num; l++) {
        double c[3];
        int axis = 0;
        facetCentroidNormal(m.facets, l, c, &axis);
        for (int i = 1; i <= cube.numsurf; i++) {
            int faxis = -1;
            double value = 0.0;
            facePlane(cube.tbsf[static_cast<size_t>(i)].bsf, &faxis, &value);
            if (faxis == axis && (value > 0.5) == (c[axis] > 0.5)) map[static_cast<size_t>(l)] = i;
        }
    }
    return map;
}

// The unit square [0,1]^2 in z = 0 as n x n squares of two triangles each: an open mesh.
NamedMesh squareGrid(int n) {
    std::vector<double> f;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const double x0 = double(i) / n, x1 = double(i + 1) / n;
            const double y0 = double(j) / n, y1 = double(j + 1) / n;
            f.insert(f.end(), {x0, y0, 0, x1, y0, 0, x1, y1, 0});
            f.insert(f.end(), {x0, y0, 0, x1, y1, 0, x0, y1, 0});
        }
    return buildNamed(f);
}

// The square [x0, x1]^2 in z = h as n x n squares of two triangles each.
NamedMesh liftedGrid(double x0, double x1, int n, double h) {
    std::vector<double> f = squareGrid(n).facets;
    for (size_t i = 0; i < f.size(); i += 3) {
        f[i] = x0 + (x1 - x0) * f[i];
        f[i + 1] = x0 + (x1 - x0) * f[i + 1];
        f[i + 2] = h;
    }
    return buildNamed(f);
}

// A Bezier curve of degree m over [0, 1] with the given control points and, when given, weights.
Bcv bezier(int m, const std::vector<double>& cp, const std::vector<double>& wgt = {}) {
    std::vector<double> knot(static_cast<size_t>(m + 1), 0.0);
    knot.resize(static_cast<size_t>(2 * m + 2), 1.0);
    Bcv c;
    EXPECT_EQ(cagdSetBcv(m, 2 * m + 2, knot.data(), m + 1, cp.data(), &c), 0);
    if (!wgt.empty()) {
        c.nwgt = m + 1;
        c.wgt = wgt;
    }
    return c;
}

// A Bezier surface over [0, 1]^2 of degree m in u and in v, net u fastest.
Bsf bezierPatch(int m, const std::vector<double>& cp) {
    std::vector<double> k(static_cast<size_t>(m + 1), 0.0);
    k.resize(static_cast<size_t>(2 * m + 2), 1.0);
    Bsf s;
    EXPECT_EQ(cagdSetBsf(m, m, 2 * m + 2, k.data(), 2 * m + 2, k.data(), m + 1, m + 1, cp.data(), 0,
                         0, nullptr, &s),
              0);
    return s;
}

// The unit square in z = 0 (a bilinear plane, so that (u, v) = (x, y)) with its corner beyond the
// circle of radius 0.5 about (0.5, 0.5) cut off: the outer loop runs (0,0), (1,0), (1,0.5), along
// the exact rational quarter arc to (0.5,1), then (0,1). Its loops have model-space curves only.
CadFixture arcCornerFace() {
    CadModelPlan plan;
    plan.nodes = {{0, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, {0.5, 1, 0}, {0, 1, 0}};
    for (int i = 1; i <= 5; i++) {
        CadLine line;
        line.snode = i;
        line.enode = i % 5 + 1;
        const double* a = plan.nodes[static_cast<size_t>(i - 1)].data();
        const double* b = plan.nodes[static_cast<size_t>(i % 5)].data();
        line.curve = i == 3 ? bezier(2, {1, 0.5, 0, 1, 1, 0, 0.5, 1, 0}, {1, std::sqrt(0.5), 1})
                            : cadLineCurve(a, b);
        plan.lines.push_back(line);
    }
    CadFace face;
    face.surface = bezierPatch(1, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    face.loops.push_back({});
    for (int i = 1; i <= 5; i++) {
        const auto& n = plan.nodes[static_cast<size_t>(i - 1)];
        face.loops[0].push_back({i, 1, n[0], n[1]});
    }
    plan.faces.push_back(face);
    plan.shellpattern = {-1};
    return cadBuildFixture(plan, false);
}

// The distance of (x, y) in the plane from the face of arcCornerFace: 0 inside, else the
// distance from the nearest of its four straight sides and its arc.
double arcCornerDistance2D(double x, double y) {
    const double cx = x - 0.5, cy = y - 0.5, rho = std::hypot(cx, cy);
    if (x >= 0 && x <= 1 && y >= 0 && y <= 1 && !(cx > 0 && cy > 0 && rho > 0.5)) return 0.0;
    auto seg = [&](double ax, double ay, double bx, double by) {
        const double dx = bx - ax, dy = by - ay;
        const double t =
            std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(x - ax - t * dx, y - ay - t * dy);
    };
    double d = std::min({seg(0, 0, 1, 0), seg(1, 0, 1, 0.5), seg(0.5, 1, 0, 1), seg(0, 1, 0, 0)});
    if (cx >= 0 && cy >= 0)
        d = std::min(d, std::fabs(rho - 0.5));
    else
        d = std::min({d, std::hypot(x - 1, y - 0.5), std::hypot(x - 0.5, y - 1)});
    return d;
}

// A repository mesh converted by the run's stages at their default levels: the welded mesh, its
// region map and the trimmed surfaces, and the STEP file of the model. Made once per test binary.
struct ConvertedMesh {
    int status = -1;
    MeshData mesh;
    int numsurf = 0;
    std::vector<unsigned char> flags;
    std::vector<TrimSurface> tbsf;
    std::vector<int> regionmap;
    std::string step;
    TempDir dir;
};

const ConvertedMesh& convertedBox() {
    static ConvertedMesh* c = [] {
        auto* m = new ConvertedMesh;
        FacetSoup soup;
        const std::string path = testDataFolder() + "/meshes/box_fillet_2k_bin.stl";
        if (zmainReadFacetSoup(path.c_str(), "binary", 2, &soup) != 0) return m;
        ParamRecords p;
        zmainSetDefaultRecords(8, 0, 0, 0, &p);
        if (superMainMeshGenerator(soup.n, soup.facets.data(), p.sys, p.seg, p.super, &m->mesh) !=
            0)
            return m;
        SurfTables t;
        if (superAlcSurfTables(superSurfTableEntries(soup.n, p.gen.minpoly), &t) != 0) return m;
        const SurfGenParams gp{p.sys, p.gen, p.seg, p.genshape, p.super, p.sub, p.prop};
        SurfGenOut out = superSurfGenOut(&t);
        if (superSurfGenerate(m->mesh, gp, p.smooth, superRunRegionStages(), &out) != 0) return m;
        Genprm prm;
        prm.outfolder = m->dir.path();
        prm.stepfile = m->dir.file("box.step");
        if (superMainStepExporter(p.sys, p.sub, prm, t.numsurf, t.flags, t.tbsf, t.model,
                                  ShellData{}) != 0)
            return m;
        m->numsurf = t.numsurf;
        m->flags = t.flags;
        m->tbsf = t.tbsf;
        m->regionmap = t.regionmap;
        m->step = prm.stepfile;
        m->status = 0;
        return m;
    }();
    return *c;
}

}  // namespace

// A box mesh d outside the unit cube against the cube's six trimmed faces: every region vertex
// lies d from its face's plane, and the mesh corners, whose feet lie outside the trim, d sqrt(3)
// from the face (its corner); every centroid lies at least d and at most d sqrt(3) from its face.
// A face not written leaves its sixth of the area uncovered.
TEST(ModelFit, MeasuresRegionVerticesAgainstTheirTrimmedFaces) {
    struct Row {
        const char* what;
        double d;        // the mesh is the box [-d, 1 + d]^3
        double limit;    // cover limit
        int unwritten;   // face left out (0: none)
        double maxdist;  // expected largest distance
        double share;    // expected uncovered share, percent
    } rows[] = {
        {"on the faces", 0.0, 0.01, 0, 0.0, 0.0},
        {"offset beyond the limit", 0.02, 0.01, 0, 0.02 * std::sqrt(3.0), 100.0},
        {"offset within the limit", 0.02, 0.05, 0, 0.02 * std::sqrt(3.0), 0.0},
        {"one face not written", 0.0, 0.01, 3, 0.0, 100.0 / 6.0},
    };
    const CadFixture cube = cadCube(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const double lo = -row.d, hi = 1.0 + row.d;
        const NamedMesh m = buildNamed(makeBox(lo, lo, lo, hi, hi, hi, 4).corners);
        ASSERT_EQ(m.status, 0);
        const std::vector<int> map = cubeRegions(m, cube);
        std::vector<unsigned char> flags = cube.surfflags;
        if (row.unwritten > 0) flags[static_cast<size_t>(row.unwritten)] = 0;
        ModelFit fit;
        ASSERT_EQ(
            zmainMeasureModelFit(m.mesh, map, cube.numsurf, flags, cube.tbsf, row.limit, &fit), 0);
        EXPECT_EQ(fit.faces, row.unwritten > 0 ? 5 : 6);
        EXPECT_TRUE(fit.closedMesh);
        EXPECT_NEAR(fit.maxdist, row.maxdist, 1e-9);
        // Every measured vertex lies between d and d sqrt(3) from its face.
        EXPECT_GE(fit.meandist, row.d - 1e-9);
        EXPECT_LE(fit.meandist, row.maxdist + 1e-9);
        EXPECT_NEAR(fit.meshArea, 6.0 * (hi - lo) * (hi - lo), 1e-9);
        EXPECT_NEAR(fit.uncoveredShare, row.share, 1e-9);
        // The 25 vertices of each written face's region, each face as far as the whole.
        ASSERT_EQ(fit.perFace.size(), static_cast<size_t>(fit.faces));
        for (const FaceFit& f : fit.perFace) {
            EXPECT_EQ(f.nvrtx, 25) << f.face;
            EXPECT_NEAR(f.maxdist, row.maxdist, 1e-9) << f.face;
        }
    }
}

// A square face with a square hole [0.25, 0.75]^2 over a flat grid of the whole square: the grid
// polygons in the hole are uncovered (a quarter of the area) and the grid vertex at the hole's
// centre lies 0.25 from the face (from the hole's edge). A face whose loops have model-space
// curves only (what a default run writes) is trimmed by those curves as well: counting every
// foot in the surface's range as inside passed a face trimmed to a sliver as covering its
// whole region.
TEST(ModelFit, FeetOutsideTheTrimMeasureToTheLoops) {
    struct Row {
        bool uv;
        double maxdist;
        double share;
    } rows[] = {{true, 0.25, 25.0}, {false, 0.25, 25.0}};
    const NamedMesh m = squareGrid(8);
    ASSERT_EQ(m.status, 0);
    const std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uv);
        const CadFixture face = cadUnitSquare(true, row.uv);
        ModelFit fit;
        ASSERT_EQ(
            zmainMeasureModelFit(m.mesh, map, face.numsurf, face.surfflags, face.tbsf, 0.01, &fit),
            0);
        EXPECT_EQ(fit.faces, 1);
        EXPECT_FALSE(fit.closedMesh);
        EXPECT_EQ(fit.nvrtx, 81);
        EXPECT_NEAR(fit.maxdist, row.maxdist, 1e-9);
        EXPECT_NEAR(fit.meshArea, 1.0, 1e-12);
        EXPECT_NEAR(fit.uncoveredShare, row.share, 1e-9);
    }
}

// Every vertex of a fine grid whose foot falls in the hole of the square face measures to the
// nearest point of the loops: the hole's edge, min(x - 0.25, 0.75 - x, y - 0.25, 0.75 - y) away.
// The many vertices on the hole's diagonals lie equally far from two of its sides.
TEST(ModelFit, FeetInTheHoleMeasureToTheNearestLoopSegment) {
    const int n = 40;
    const NamedMesh m = squareGrid(n);
    ASSERT_EQ(m.status, 0);
    const std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 1);
    double sum = 0.0;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            const double x = double(i) / n, y = double(j) / n;
            if (x > 0.25 && x < 0.75 && y > 0.25 && y < 0.75)
                sum += std::min({x - 0.25, 0.75 - x, y - 0.25, 0.75 - y});
        }
    for (const bool uv : {true, false}) {
        SCOPED_TRACE(uv);
        const CadFixture face = cadUnitSquare(true, uv);
        ModelFit fit;
        ASSERT_EQ(
            zmainMeasureModelFit(m.mesh, map, face.numsurf, face.surfflags, face.tbsf, 0.01, &fit),
            0);
        ASSERT_EQ(fit.nvrtx, (n + 1) * (n + 1));
        EXPECT_NEAR(fit.maxdist, 0.25, 1e-9);
        EXPECT_NEAR(fit.vertexMean, sum / fit.nvrtx, 1e-9);
        // The face lies on the grid: the other way every distance is 0.
        EXPECT_GT(fit.nsample, 0);
        EXPECT_NEAR(fit.awayMax, 0.0, 1e-12);
    }
}

// A mesh on the unit cube whose bottom region also takes the lowest row of polygons of one side
// or of all four: those polygons lie beyond the bottom face's trim, up to 0.25 from it, but on
// a side's face, which is the model there. Measured to the model near them they lie at 0 and are
// covered. Faces farther than the bottom face's distance are left out of the search; the sides
// the points lie on are not.
TEST(ModelFit, PointsBeyondTheirFaceMeasureToTheNeighbouringFaces) {
    const CadFixture cube = cadCube(false);
    const NamedMesh m = buildNamed(makeBox(0, 0, 0, 1, 1, 1, 4).corners);
    ASSERT_EQ(m.status, 0);
    int bottom = 0;
    std::vector<int> sides;
    for (int i = 1; i <= cube.numsurf; i++) {
        int axis = -1;
        double value = 0.0;
        facePlane(cube.tbsf[static_cast<size_t>(i)].bsf, &axis, &value);
        if (axis == 2 && value == 0.0) bottom = i;
        if (axis != 2) sides.push_back(i);
    }
    ASSERT_GT(bottom, 0);
    ASSERT_EQ(sides.size(), 4u);
    for (const size_t nsides : {size_t{1}, size_t{4}}) {
        SCOPED_TRACE(nsides);
        std::vector<int> map = cubeRegions(m, cube);
        int moved = 0;
        for (int l = 1; l < m.mesh.loop.num; l++) {
            double c[3];
            int axis = 0;
            facetCentroidNormal(m.facets, l, c, &axis);
            const int r = map[static_cast<size_t>(l)];
            if (std::find(sides.begin(), sides.begin() + static_cast<long>(nsides), r) !=
                    sides.begin() + static_cast<long>(nsides) &&
                c[2] < 0.25) {
                map[static_cast<size_t>(l)] = bottom;
                moved++;
            }
        }
        ASSERT_EQ(moved, 8 * static_cast<int>(nsides));
        ModelFit fit;
        ASSERT_EQ(
            zmainMeasureModelFit(m.mesh, map, cube.numsurf, cube.surfflags, cube.tbsf, 0.01, &fit),
            0);
        EXPECT_NEAR(fit.maxdist, 0.0, 1e-9);
        EXPECT_NEAR(fit.uncoveredShare, 0.0, 1e-9);
    }
}

// How far a face reaches beyond the mesh's bounding box: the unit square face over a grid of the
// whole square reaches nowhere; over a grid of [0, 0.5]^2 its corner (1, 1, 0) lies 0.5 sqrt(2)
// beyond the box, whether the face's loops have parameter-space curves or not.
TEST(ModelFit, FacesReachingBeyondTheMeshAreMeasured) {
    for (bool uv : {true, false}) {
        SCOPED_TRACE(uv);
        const CadFixture face = cadUnitSquare(false, uv);
        for (double size : {1.0, 0.5}) {
            std::vector<double> f = squareGrid(4).facets;
            for (double& x : f) x *= size;
            const NamedMesh m = buildNamed(f);
            ASSERT_EQ(m.status, 0);
            const std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 1);
            ModelFit fit;
            ASSERT_EQ(zmainMeasureModelFit(m.mesh, map, face.numsurf, face.surfflags, face.tbsf,
                                           0.01, &fit),
                      0);
            ASSERT_EQ(fit.perFace.size(), 1u);
            EXPECT_NEAR(fit.perFace[0].reach, (1.0 - size) * std::sqrt(2.0), 1e-9) << size;
        }
    }
}

// A region map that does not cover the mesh, or surface tables shorter than the count, is
// refused rather than read out of bounds.
TEST(ModelFit, RefusesTablesThatDoNotFit) {
    const NamedMesh m = squareGrid(2);
    const CadFixture face = cadUnitSquare(false, true);
    ModelFit fit;
    EXPECT_EQ(zmainMeasureModelFit(m.mesh, {}, face.numsurf, face.surfflags, face.tbsf, 0.01, &fit),
              1);
    const std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 1);
    EXPECT_EQ(zmainMeasureModelFit(m.mesh, map, 2, face.surfflags, face.tbsf, 0.01, &fit), 1);
}

// The shells as the files hold them, and their words in the summary line.
TEST(ModelFit, ShellsAreCountedAsWritten) {
    ShellData one;
    one.geomlevel = 1;
    one.numshell = 1;
    one.pattern = {0, 1};
    ShellData mixed;
    mixed.geomlevel = 1;
    mixed.numshell = 3;
    mixed.pattern = {0, 1, -1, -1};
    ShellData none;  // a clean shell model whose grouping found no shell: nothing to group by
    none.geomlevel = 1;
    ShellData refused;  // geometric level 0: the export writes every face on its own
    refused.numshell = 1;
    refused.pattern = {0, 1};
    struct Row {
        bool pass;
        const ShellData* shells;
        int faces;
        const char* phrase;
    } rows[] = {
        {true, &one, 6, "one closed solid"},
        {true, &mixed, 9, "1 closed solid and 2 open shells"},
        {true, &refused, 13, "13 open shells"},
        {true, &refused, 1, "1 open shell"},
        {true, &refused, 0, "no shell"},
        {true, &none, 28, "28 open shells"},
        {false, &one, 6, "shells not grouped"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(zmainShellPhrase(zmainCountShells(row.pass, *row.shells, row.faces)), row.phrase);
    }
    ShellCount two;
    two.grouped = true;
    two.closed = 2;
    EXPECT_EQ(zmainShellPhrase(two), "2 closed solids");
}

// The size of a part is the largest side of its bounding box; polygons are counted alive.
TEST(ModelFit, MeshExtentAndPolygons) {
    const NamedMesh m = buildNamed(makeBox(-1, 0, 0, 1, 5, 3, 2).corners);
    ASSERT_EQ(m.status, 0);
    EXPECT_DOUBLE_EQ(zmainMeshExtent(m.mesh), 5.0);
    EXPECT_EQ(zmainLivePolygons(m.mesh), 6 * 2 * 2 * 2);
    EXPECT_EQ(zmainMeshExtent(MeshData{}), 0.0);
}

// Points whose foot leaves a curved trim measure to the trimmed face itself: a grid at height h
// over the square with the arc-cut corner. Every vertex lies at sqrt(d^2 + h^2) from the face,
// d its distance in the plane from the trimmed region (0 above it, else from the nearest side or
// from the arc); the chords between samples of the arc lie up to 0.0024 inside it, so a measure
// to them gives more than the distance beyond the arc.
TEST(ModelFit, FeetBeyondACurvedTrimMeasureToTheTrimmedFace) {
    const CadFixture face = arcCornerFace();
    for (const double h : {0.0, 0.1}) {
        SCOPED_TRACE(h);
        const NamedMesh m = liftedGrid(-0.2, 1.3, 30, h);
        ASSERT_EQ(m.status, 0);
        const std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 1);
        std::vector<std::array<double, 4>> dists;
        ModelFitOptions options;
        options.vertexDistances = &dists;
        ModelFit fit;
        ASSERT_EQ(zmainMeasureModelFit(m.mesh, map, face.numsurf, face.surfflags, face.tbsf, 0.01,
                                       &fit, options),
                  0);
        ASSERT_EQ(dists.size(), 31u * 31u);
        double largest = 0.0;
        int beyondArc = 0;
        for (const std::array<double, 4>& d : dists) {
            const double plane = arcCornerDistance2D(d[0], d[1]);
            const double expected = std::hypot(plane, h);
            EXPECT_NEAR(d[3], expected, 1e-7) << d[0] << " " << d[1];
            largest = std::max(largest, expected);
            if (d[0] > 0.5 && d[1] > 0.5 && std::hypot(d[0] - 0.5, d[1] - 0.5) > 0.5) beyondArc++;
        }
        EXPECT_GT(beyondArc, 40);
        EXPECT_NEAR(fit.vertexMax, largest, 1e-7);
    }
}

// The distance from the faces to the mesh is measured too: a face that bulges between the mesh's
// vertices, or runs on beyond the mesh, lies on every vertex but away from the mesh. The mesh is
// the unit square in z = 0 (two triangles), or its half x <= 0.5; the face the biquadratic
// patch over the unit square with its middle control point at 4 b, z = 16 b u(1-u) v(1-v), whose
// boundary lies on the square's sides: it lies b above the mesh at its middle and, over the
// square, b (2/3)^2 on average; a flat face (b = 0) over the half mesh lies up to 0.5 from it,
// on average 0.125.
TEST(ModelFit, FacesAwayFromTheMeshBetweenItsVerticesAreMeasured) {
    struct Row {
        const char* what;
        double b;         // height of the bulge
        double half;      // the mesh covers x <= half
        double awayMax;   // expected largest distance of the face from the mesh
        double awayMean;  // expected mean
    } rows[] = {
        {"flat face on the mesh", 0.0, 1.0, 0.0, 0.0},
        {"bulge between the vertices", 0.3, 1.0, 0.3, 0.3 * 4.0 / 9.0},
        {"face beyond the mesh", 0.0, 0.5, 0.5, 0.125},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CadFixture face = cadUnitSquare(false, true);
        Bsf s = bezierPatch(2, {0,         0, 0,   0.5, 0, 0, 1, 0,   0, 0, 0.5, 0, 0.5, 0.5,
                                4 * row.b, 1, 0.5, 0,   0, 1, 0, 0.5, 1, 0, 1,   1, 0});
        face.tbsf[1].bsf = s;
        std::vector<double> f = {0, 0, 0, row.half, 0, 0, row.half, 1, 0,
                                 0, 0, 0, row.half, 1, 0, 0,        1, 0};
        const NamedMesh m = buildNamed(f);
        ASSERT_EQ(m.status, 0);
        const std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 1);
        ModelFit fit;
        ASSERT_EQ(
            zmainMeasureModelFit(m.mesh, map, face.numsurf, face.surfflags, face.tbsf, 0.01, &fit),
            0);
        // Every mesh vertex lies on the face.
        EXPECT_NEAR(fit.vertexMax, 0.0, 1e-9);
        // The face's points are spread over a 16 x 16 grid of cells: the one nearest to the
        // bulge's top lies 1/32 off it in u and in v, where the bulge is (1 - (1/16)^2)^2 of its
        // height; the mean over the cells' middles is that of the midpoint rule.
        EXPECT_GT(fit.nsample, 100);
        EXPECT_NEAR(fit.awayMax, row.awayMax, 0.016 * row.awayMax + 1e-9);
        EXPECT_LE(fit.awayMax, row.awayMax + 1e-9);
        EXPECT_NEAR(fit.awayMean, row.awayMean, 0.01 * row.awayMean + 1e-9);
        ASSERT_EQ(fit.perFace.size(), 1u);
        EXPECT_DOUBLE_EQ(fit.perFace[0].awayMax, fit.awayMax);
        // Both ways: the largest is the face's, the mean that of the two means.
        EXPECT_DOUBLE_EQ(fit.maxdist, fit.awayMax);
        EXPECT_DOUBLE_EQ(fit.meandist, 0.5 * (fit.vertexMean + fit.awayMean));
        // Measured one way only, the figures are the vertices'.
        ModelFitOptions oneWay;
        oneWay.samplesPerPolygon = 0.0;
        ASSERT_EQ(zmainMeasureModelFit(m.mesh, map, face.numsurf, face.surfflags, face.tbsf, 0.01,
                                       &fit, oneWay),
                  0);
        EXPECT_EQ(fit.nsample, 0);
        EXPECT_NEAR(fit.maxdist, 0.0, 1e-9);
    }
}

// Skipping the neighbouring faces whose bounding box lies no nearer than the distance found
// leaves every figure as measuring them all gives: on the box mesh 0.1 outside the unit cube whose
// bottom region also holds the lowest polygons of the sides (their vertices lie beyond the bottom
// face's trim, nearer to a side's face than to the bottom face's edge), and on a repository mesh
// converted by the run's stages.
TEST(ModelFit, NeighbourBoxBoundLeavesTheFiguresUnchanged) {
    struct Model {
        const char* what;
        const MeshData* mesh;
        std::vector<int> map;
        int numsurf;
        const std::vector<unsigned char>* flags;
        const std::vector<TrimSurface>* tbsf;
    };
    const CadFixture cube = cadCube(false);
    const NamedMesh box = buildNamed(makeBox(-0.1, -0.1, -0.1, 1.1, 1.1, 1.1, 4).corners);
    ASSERT_EQ(box.status, 0);
    std::vector<int> boxMap = cubeRegions(box, cube);
    int bottom = 0;
    for (int i = 1; i <= cube.numsurf; i++) {
        int axis = -1;
        double value = 0.0;
        facePlane(cube.tbsf[static_cast<size_t>(i)].bsf, &axis, &value);
        if (axis == 2 && value == 0.0) bottom = i;
    }
    ASSERT_GT(bottom, 0);
    for (int l = 1; l < box.mesh.loop.num; l++) {
        double c[3];
        int axis = 0;
        facetCentroidNormal(box.facets, l, c, &axis);
        if (axis != 2 && c[2] < 0.25) boxMap[static_cast<size_t>(l)] = bottom;
    }
    const ConvertedMesh& conv = convertedBox();
    ASSERT_EQ(conv.status, 0);
    const std::vector<Model> models = {
        {"offset cube", &box.mesh, boxMap, cube.numsurf, &cube.surfflags, &cube.tbsf},
        {"converted box_fillet_2k", &conv.mesh, conv.regionmap, conv.numsurf, &conv.flags,
         &conv.tbsf},
    };
    for (const Model& model : models) {
        SCOPED_TRACE(model.what);
        for (const double limit : {0.1, 1.0}) {
            ModelFit bounded, all;
            ModelFitOptions every;
            every.boxBound = false;
            ASSERT_EQ(zmainMeasureModelFit(*model.mesh, model.map, model.numsurf, *model.flags,
                                           *model.tbsf, limit, &bounded),
                      0);
            ASSERT_EQ(zmainMeasureModelFit(*model.mesh, model.map, model.numsurf, *model.flags,
                                           *model.tbsf, limit, &all, every),
                      0);
            EXPECT_GT(bounded.nvrtx, 0);
            // Equal up to rounding: two faces through a vertex's nearest point (their shared
            // line) give its distance in the last bits each its own way.
            const double eps = 1e-12;
            EXPECT_NEAR(bounded.vertexMax, all.vertexMax, eps);
            EXPECT_NEAR(bounded.vertexMean, all.vertexMean, eps);
            EXPECT_NEAR(bounded.uncoveredShare, all.uncoveredShare, eps);
            ASSERT_EQ(bounded.perFace.size(), all.perFace.size());
            for (size_t i = 0; i < all.perFace.size(); i++) {
                EXPECT_NEAR(bounded.perFace[i].maxdist, all.perFace[i].maxdist, eps) << i;
                EXPECT_NEAR(bounded.perFace[i].meandist, all.perFace[i].meandist, eps) << i;
            }
        }
    }
}

// The distances agree with an independent reader's: the model of a converted repository mesh as
// its STEP file holds it, read by OpenCASCADE DRAW, which measures each point to the nearest of
// all faces (distmini). The points are the 100 mesh vertices farthest
// from the model by the measure (each vertex at its distance in the figures, the same for every
// region it belongs to) and an even spread of 100 others; each distance agrees with the reader's
// within 0.01 mm.
TEST(ModelFit, DistancesAgreeWithAnIndependentReader) {
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    const ConvertedMesh& conv = convertedBox();
    ASSERT_EQ(conv.status, 0);
    std::vector<std::array<double, 4>> dists;
    ModelFitOptions options;
    options.vertexDistances = &dists;
    ModelFit fit;
    ASSERT_EQ(zmainMeasureModelFit(conv.mesh, conv.regionmap, conv.numsurf, conv.flags, conv.tbsf,
                                   1.0, &fit, options),
              0);
    std::map<std::array<double, 3>, double> byPoint;
    for (const std::array<double, 4>& d : dists) {
        const auto [it, made] = byPoint.insert({{d[0], d[1], d[2]}, d[3]});
        EXPECT_EQ(it->second, d[3]) << "one vertex, two distances";
    }
    std::vector<std::pair<double, std::array<double, 3>>> points;
    for (const auto& [p, d] : byPoint) points.push_back({d, p});
    std::sort(points.begin(), points.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    ASSERT_GT(points.size(), 200u);
    EXPECT_EQ(points[0].first, fit.vertexMax);
    std::vector<std::pair<double, std::array<double, 3>>> picked(points.begin(),
                                                                 points.begin() + 100);
    for (size_t i = 100; i < points.size(); i += (points.size() - 100) / 100 + 1)
        picked.push_back(points[i]);
    std::vector<double> xyz;
    for (const auto& [d, p] : picked) xyz.insert(xyz.end(), p.begin(), p.end());
    OcctReport rep;
    ASSERT_TRUE(occtCheckFileWithPoints(conv.step, "step", xyz, &rep)) << rep.output;
    ASSERT_EQ(rep.distances.size(), picked.size()) << rep.output;
    const std::vector<double>& reader = rep.distances;
    for (size_t i = 0; i < picked.size(); i++) {
        const auto& [d, p] = picked[i];
        ASSERT_GE(reader[i], 0.0) << "no distance for point " << i << "\n" << rep.output;
        EXPECT_NEAR(d, reader[i], 0.01) << p[0] << " " << p[1] << " " << p[2];
    }
}

// A face whose base surface folds back over it: the sheet x = 4u(1-u), y = v, z = 0.4u^2 (a
// parabola in x, z opening towards -x, over y in [0, 1]) trimmed to its lower arm u <= 0.3. A
// grid at z = 0.3 above the lower arm lies nearer to the upper arm, outside the trim, so the
// surface's nearest point is no point of the face; the face's nearest point lies inside the trim
// (on the lower arm), nearer than its loops. Each vertex lies at the least distance of its (x, z)
// from the arm, found by sampling the parabola. Taking the loops' distance whenever the surface's
// foot left the trim gave up to 0.5 where the face lies 0.30 away, and more than half of the
// polygons uncovered.
TEST(ModelFit, FeetOnAFoldedBackSurfaceFindTheFaceInsideItsTrim) {
    const double cut = 0.3;  // the trim's u
    auto arm = [](double u, double p[3], double y) {
        p[0] = 4.0 * u * (1.0 - u);
        p[1] = y;
        p[2] = 0.4 * u * u;
    };
    CadModelPlan plan;
    double a[3], b[3];
    arm(cut, a, 0.0);
    arm(cut, b, 1.0);
    plan.nodes = {{0, 0, 0}, {a[0], 0, a[2]}, {b[0], 1, b[2]}, {0, 1, 0}};
    // The arm's piece over [0, cut] at y = 0 and (turned round) at y = 1: the parabola's
    // quadratic Bezier cut at u = cut, middle control point (2 cut, y, 0).
    CadLine l1, l2, l3, l4;
    l1.snode = 1, l1.enode = 2, l1.curve = bezier(2, {0, 0, 0, 2 * cut, 0, 0, a[0], 0, a[2]});
    l2.snode = 2, l2.enode = 3, l2.curve = cadLineCurve(a, b);
    l3.snode = 3, l3.enode = 4, l3.curve = bezier(2, {b[0], 1, b[2], 2 * cut, 1, 0, 0, 1, 0});
    const double c[3] = {0, 1, 0}, o[3] = {0, 0, 0};
    l4.snode = 4, l4.enode = 1, l4.curve = cadLineCurve(c, o);
    plan.lines = {l1, l2, l3, l4};
    CadFace face;
    face.surface = bezierPatch(2, {0, 0, 0,   2,   0, 0, 0, 0, 0.4, 0, 0.5, 0, 2,  0.5,
                                   0, 0, 0.5, 0.4, 0, 1, 0, 2, 1,   0, 0,   1, 0.4});
    face.loops.push_back({{1, 1, 0, 0}, {2, 1, cut, 0}, {3, 1, cut, 1}, {4, 1, 0, 1}});
    plan.faces.push_back(face);
    plan.shellpattern = {-1};
    // The distance of (x, z) from the arm, by sampling it finely.
    auto armDistance = [&](double x, double z) {
        double best = 1e100, p[3];
        const int n = 30000;
        for (int k = 0; k <= n; k++) {
            arm(cut * k / n, p, 0.0);
            best = std::min(best, std::hypot(p[0] - x, p[2] - z));
        }
        return best;
    };
    const NamedMesh m = liftedGrid(0.1, 0.7, 6, 0.3);
    ASSERT_EQ(m.status, 0);
    const std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 1);
    for (const bool uv : {true, false}) {
        SCOPED_TRACE(uv);
        const CadFixture folded = cadBuildFixture(plan, uv);
        std::vector<std::array<double, 4>> dists;
        ModelFitOptions options;
        options.vertexDistances = &dists;
        ModelFit fit;
        ASSERT_EQ(zmainMeasureModelFit(m.mesh, map, folded.numsurf, folded.surfflags, folded.tbsf,
                                       0.35, &fit, options),
                  0);
        ASSERT_EQ(dists.size(), 49u);
        double largest = 0.0;
        for (const std::array<double, 4>& d : dists) {
            const double expected = armDistance(d[0], d[2]);
            EXPECT_NEAR(d[3], expected, 1e-6) << d[0] << " " << d[1];
            largest = std::max(largest, expected);
        }
        EXPECT_NEAR(fit.vertexMax, largest, 1e-6);
        // Every polygon lies within 0.35 of the face.
        EXPECT_NEAR(fit.uncoveredShare, 0.0, 1e-9);
    }
}

// The control points of the piece over [a, b] of the Bezier curve with control points cp (3
// coordinates each), by de Casteljau's splits: at b, then the left part at a / b.
static std::vector<double> bezierPiece(const std::vector<double>& cp, double a, double b) {
    auto split = [](const std::vector<double>& p, double t, bool left) {
        const size_t n = p.size() / 3;
        std::vector<double> w = p, out(p.size());
        for (size_t r = 0; r < n; r++) {
            const size_t k = left ? r : n - 1 - r;
            const size_t at = left ? 0 : n - 1 - r;
            for (int c = 0; c < 3; c++) out[3 * k + c] = w[3 * at + c];
            for (size_t i = 0; i + 1 < n - r; i++)
                for (int c = 0; c < 3; c++)
                    w[3 * i + c] = (1.0 - t) * w[3 * i + c] + t * w[3 * (i + 1) + c];
        }
        return out;
    };
    return split(split(cp, b, true), a / b, false);
}

// A strip whose profile bends sharply just beyond its trim: the vertices' feet on the base
// surface lie beyond the trim, the face's seeds lie far apart across the strip, and the step of
// the projection from a seed leaps over the foot inside the trim. The face's nearest point then
// lies inside the trim, nearer than its loops and its seeds, and the check finds it.
TEST(ModelFit, FeetThatTheProjectionStepsOverAreFoundInsideTheTrim) {
    // The profile z = g(x) over x in [0, 1], a quartic Bezier with x = u; the strip runs 150 long
    // in y, so that the face's seeds stand only two across it. Trimmed to u in [lo, hi].
    const std::vector<double> g = {-1.167, 3.579, -3.714, 5.195, -3.453};
    const double lo = 0.21, hi = 0.68, length = 150.0;
    auto profile = [&](double u) {
        double w[5];
        std::copy(g.begin(), g.end(), w);
        for (int r = 4; r > 0; r--)
            for (int i = 0; i < r; i++) w[i] = (1.0 - u) * w[i] + u * w[i + 1];
        return w[0];
    };
    std::vector<double> net;  // u fastest: the profile at y = 0, then at y = length
    for (const double y : {0.0, length})
        for (int k = 0; k <= 4; k++) net.insert(net.end(), {k / 4.0, y, g[static_cast<size_t>(k)]});
    const double knotu[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, knotv[] = {0, 0, 1, 1};
    CadFace face;
    ASSERT_EQ(cagdSetBsf(4, 1, 10, knotu, 4, knotv, 5, 2, net.data(), 0, 0, nullptr, &face.surface),
              0);
    CadModelPlan plan;
    plan.nodes = {{lo, 0, profile(lo)},
                  {hi, 0, profile(hi)},
                  {hi, length, profile(hi)},
                  {lo, length, profile(lo)}};
    std::vector<double> edge;
    for (int k = 0; k <= 4; k++) edge.insert(edge.end(), {k / 4.0, 0.0, g[static_cast<size_t>(k)]});
    std::vector<double> front = bezierPiece(edge, lo, hi), rear = front;
    for (size_t i = 1; i < rear.size(); i += 3) rear[i] = length;
    std::vector<double> back;  // the far edge turned round
    for (size_t i = rear.size(); i >= 3; i -= 3)
        back.insert(back.end(), rear.begin() + i - 3, rear.begin() + i);
    CadLine l1, l2, l3, l4;
    l1.snode = 1, l1.enode = 2, l1.curve = bezier(4, front);
    l2.snode = 2, l2.enode = 3, l2.curve = cadLineCurve(plan.nodes[1].data(), plan.nodes[2].data());
    l3.snode = 3, l3.enode = 4, l3.curve = bezier(4, back);
    l4.snode = 4, l4.enode = 1, l4.curve = cadLineCurve(plan.nodes[3].data(), plan.nodes[0].data());
    plan.lines = {l1, l2, l3, l4};
    face.loops.push_back({{1, 1, lo, 0}, {2, 1, hi, 0}, {3, 1, hi, 1}, {4, 1, lo, 1}});
    plan.faces.push_back(face);
    plan.shellpattern = {-1};
    // Vertices at z = 0 under the strip, halfway along it.
    std::vector<double> f;
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++) {
            const double x0 = 0.4 + 0.05 * i, x1 = x0 + 0.05, y0 = 75.0 + 0.05 * j, y1 = y0 + 0.05;
            f.insert(f.end(), {x0, y0, 0, x1, y0, 0, x1, y1, 0});
            f.insert(f.end(), {x0, y0, 0, x1, y1, 0, x0, y1, 0});
        }
    const NamedMesh m = buildNamed(f);
    ASSERT_EQ(m.status, 0);
    // The distance of (x, 0) in the xz plane from the profile over [lo, hi], by sampling it
    // finely; about 0.4999 for x = 0.45, where the profile's nearest point lies inside the trim
    // at u = 0.45, with the trim's ends 0.609 and 0.646 away and the feet beyond them 0.36 away.
    auto profileDistance = [&](double x) {
        double best = 1e100;
        const int n = 200000;
        for (int k = 0; k <= n; k++) {
            const double u = lo + (hi - lo) * k / n;
            best = std::min(best, std::hypot(u - x, profile(u)));
        }
        return best;
    };
    const std::vector<int> map(static_cast<size_t>(m.mesh.loop.num), 1);
    for (const bool uv : {true, false}) {
        SCOPED_TRACE(uv);
        const CadFixture strip = cadBuildFixture(plan, uv);
        std::vector<std::array<double, 4>> dists;
        ModelFitOptions options;
        options.vertexDistances = &dists;
        ModelFit fit;
        ASSERT_EQ(zmainMeasureModelFit(m.mesh, map, strip.numsurf, strip.surfflags, strip.tbsf, 1.0,
                                       &fit, options),
                  0);
        ASSERT_EQ(dists.size(), 9u);
        double largest = 0.0;
        for (const std::array<double, 4>& d : dists) {
            const double expected = profileDistance(d[0]);
            EXPECT_NEAR(d[3], expected, 1e-6) << d[0] << " " << d[1];
            largest = std::max(largest, expected);
        }
        EXPECT_NEAR(fit.vertexMax, largest, 1e-6);
    }
}
