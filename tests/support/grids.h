#pragma once
// Fixtures of the region-merging tests: GRID(n, m), the flat unit-square grid [0, n] x [0, m] at
// z = 0; STAIR(H, a), GRID(40, H) cut into two regions along a stepped line; BOX, the closed cube
// of side 20 with 20 x 20 squares per face; and region maps painted by rule.

#include <cstddef>
#include <functional>
#include <vector>

#include "mesh/mesh.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"

namespace grids {

// A grid of nu x nv quads over the points f(i, j), each quad (i, j) split along its
// (i, j)-(i+1, j+1) diagonal into two triangles; quad (i, j) holds loops 2 (j nu + i) + 1 and
// 2 (j nu + i) + 2.
inline NamedMesh gridMesh(int nu, int nv, const std::function<Point3(int, int)>& f) {
    std::vector<double> facets;
    auto add = [&](const Point3& p) { facets.insert(facets.end(), p.begin(), p.end()); };
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            add(f(i, j));
            add(f(i + 1, j));
            add(f(i + 1, j + 1));
            add(f(i, j));
            add(f(i + 1, j + 1));
            add(f(i, j + 1));
        }
    }
    return buildNamed(facets);
}

// GRID(n, m).
inline NamedMesh grid(int n, int m) {
    return gridMesh(n, m, [](int i, int j) { return Point3{double(i), double(j), 0.0}; });
}

// The quad (i, j) of a loop of a grid with nu quads per row.
inline void quadOf(int loop, int nu, int* i, int* j) {
    const int q = (loop - 1) / 2;
    *i = q % nu;
    *j = q / nu;
}

// STAIR(H, a) is grid(40, H); its region L (1) holds the squares (i, j) with
// i < 20 + a (j mod 2), region R (2) the rest.
inline int stairRegion(int loop, int a) {
    int i = 0, j = 0;
    quadOf(loop, 40, &i, &j);
    return i < 20 + a * (j % 2) ? 1 : 2;
}

// BOX: the closed cube [0, 20]^3 with 20 x 20 squares per face (4,800 facets).
inline NamedMesh box() {
    const Soup s = makeBox(0, 0, 0, 20, 20, 20, 20);
    return buildNamed(s.corners);
}

// A map with one number per loop: region(loop) for loops 1.., 0 for loop 0 (the exterior).
inline std::vector<int> paint(const MeshData& mesh, const std::function<int(int)>& region) {
    std::vector<int> map(static_cast<std::size_t>(mesh.loop.num), 0);
    for (int l = 1; l < mesh.loop.num; l++) map[static_cast<std::size_t>(l)] = region(l);
    return map;
}

// Flags of the numbers 0..n: 1 for each number 1..n that some entry of map carries.
inline std::vector<unsigned char> flagsOf(const std::vector<int>& map, int n) {
    std::vector<unsigned char> flags(static_cast<std::size_t>(n) + 1, 0);
    for (std::size_t l = 1; l < map.size(); l++)
        if (map[l] >= 1 && map[l] <= n) flags[static_cast<std::size_t>(map[l])] = 1;
    return flags;
}

}  // namespace grids
