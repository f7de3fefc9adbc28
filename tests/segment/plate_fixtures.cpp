/*
 * Builds test meshes as flat lists of triangle corner coordinates, passes them to buildNamed, and
 * adds two helpers: one gets unsmoothed polygon properties, the other picks loops by their centre.
 */
#include "tests/segment/plate_fixtures.h"

#include <gtest/gtest.h>

#include "mesh/loopgeom.h"
#include "runtime/params.h"

namespace {

// Appends two triangles (corners 0,1,2 and 0,2,3) at 9 doubles each, so each square adds 18
// doubles.
void addSquare(std::vector<double>* f, double x, double y) {
    const double c[4][3] = {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}};
    const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : tri)
        for (int k : t) f->insert(f->end(), c[k], c[k] + 3);
}

}  // namespace

NamedMesh flatGrid(int nx, int ny, double x0, double y0) {
    std::vector<double> f;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) addSquare(&f, x0 + i, y0 + j);
    return buildNamed(f);
}

NamedMesh twoPatches() {
    std::vector<double> f;
    // The second patch starts at x = 18, leaving a 16-unit gap after the first patch's [0, 2]
    // span.
    for (double x0 : {0.0, 18.0})
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++) addSquare(&f, x0 + i, j);
    return buildNamed(f);
}

PolygonProp polygonPropsOf(const MeshData& mesh) {
    PolygonProp p{};
    SmoothParam sp{};
    // A failed status is recorded as a test failure, but p is still returned.
    EXPECT_EQ(srfit2CalcPolygonProp(mesh, nullptr, 0, &sp, &p), 0);
    return p;
}

std::vector<int> loopsWhere(const MeshData& mesh,
                            const std::function<bool(double, double, double)>& pred) {
    std::vector<int> out;
    // Starts at loop 1, so loop 0 is never tested; loops whose centre computation fails are
    // skipped.
    for (int l = 1; l < mesh.loop.num; l++) {
        int n = 0;
        double c[3];
        if (polyCalcLoopCenter(mesh, l, &n, c) == 0 && pred(c[0], c[1], c[2])) out.push_back(l);
    }
    return out;
}
