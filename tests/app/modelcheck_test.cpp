// The measure of a written model against its mesh: distances of region vertices from their
// trimmed faces, the uncovered share of the mesh area, and the words for the shells.

#include "app/modelcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"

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
        EXPECT_NEAR(fit.meandist, sum / fit.nvrtx, 1e-9);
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
