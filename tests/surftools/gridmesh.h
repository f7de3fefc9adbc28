#pragma once
// Grid meshes for the surface-tool tests: a (nu x nv)-quad grid of points f(i, j), i = 0..nu,
// j = 0..nv, each quad split into two triangles (p00, p10, p11) and (p00, p11, p01), quad by quad
// with i fastest; facet k becomes loop k + 1, so quad (i, j) holds loops 2 (j nu + i) + 1 and
// 2 (j nu + i) + 2. The triangles face the side of f_i x f_j.

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "mesh/polyprop.h"
#include "tests/support/named_meshes.h"

inline NamedMesh gridMesh(int nu, int nv, const std::function<Point3(int, int)>& f) {
    std::vector<double> facets;
    auto add = [&](const Point3& p) { facets.insert(facets.end(), p.begin(), p.end()); };
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const Point3 p00 = f(i, j), p10 = f(i + 1, j), p11 = f(i + 1, j + 1), p01 = f(i, j + 1);
            add(p00);
            add(p10);
            add(p11);
            add(p00);
            add(p11);
            add(p01);
        }
    }
    return buildNamed(facets);
}

// The flat grid of unit squares in z = 0.
inline NamedMesh flatGrid(int nu, int nv) {
    return gridMesh(nu, nv, [](int i, int j) { return Point3{double(i), double(j), 0.0}; });
}

// The part of the cylinder of radius r about the z axis between the angles 0 and span degrees
// (from +x towards +y) and the heights 0 and h, facing outwards.
inline NamedMesh cylinderGrid(double r, double h, double span, int around, int along) {
    const double pi = 2.0 * std::acos(0.0);
    return gridMesh(around, along, [=](int i, int j) {
        const double a = span * pi / 180.0 * i / around;
        return Point3{r * std::cos(a), r * std::sin(a), h * j / along};
    });
}

// The loop normals of the mesh, one per loop.
inline std::vector<std::array<float, 3>> loopNormals(const MeshData& mesh) {
    const std::size_t n = static_cast<std::size_t>(mesh.loop.num);
    std::vector<float> area(n);
    std::vector<std::array<float, 3>> centre(n), normal(n);
    poly2CalcLoopNormArea(mesh, area.data(), centre.data(), normal.data());
    return normal;
}
