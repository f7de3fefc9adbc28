/*
 * Builds the geometry and wrappers that the curvature tests share. A geodesic sphere is made by
 * splitting icosahedron faces at shared, cached edge midpoints, and it is returned as a flat facet
 * list of nine doubles per triangle. That list can be turned inside out by reversing the corner
 * order, or welded and linked into an inward-facing mesh. The remaining helpers wrap a folded
 * triangle pair, the eigen solver, the per-vertex curvature call and the edge-length statistics,
 * so the tests read their results from plain structs and vectors.
 */
#include "tests/mesh/curv_fixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "mesh/build.h"
#include "mesh/curvtensor.h"
#include "mesh/star.h"
#include "mesh/weld.h"
#include "numerics/eigen.h"

namespace {
using P = std::array<double, 3>;

P onSphere(const P& a, double r) {
    // Scales a to radius r by dividing by its length.
    const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return {r * a[0] / n, r * a[1] / n, r * a[2] / n};
}
}  // namespace

std::vector<double> icosphereFacets(double r, int level) {
    // t is the golden ratio; the twelve points (0, ±1, ±t) in cyclic order are the icosahedron's
    // corners, joined by the twenty faces below.
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<P> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                        {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> f = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (P& p : v) p = onSphere(p, r);
    for (int l = 0; l < level; l++) {
        // Midpoints are cached per level by sorted index pair, so the two faces sharing an edge
        // get the same new vertex. Example: level 1 adds 30 vertices, giving 42 vertices and 80
        // faces.
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = middle.find(key);
            if (it != middle.end()) return it->second;
            const P p = {(v[a][0] + v[b][0]) / 2, (v[a][1] + v[b][1]) / 2, (v[a][2] + v[b][2]) / 2};
            v.push_back(onSphere(p, r));
            return middle[key] = static_cast<int>(v.size()) - 1;
        };
        std::vector<std::array<int, 3>> g;
        for (const auto& x : f) {
            const int a = mid(x[0], x[1]), b = mid(x[1], x[2]), c = mid(x[2], x[0]);
            // Three corner triangles plus the centre one, each keeping the parent's corner order,
            // so orientation is preserved.
            g.push_back({x[0], a, c});
            g.push_back({x[1], b, a});
            g.push_back({x[2], c, b});
            g.push_back({a, b, c});
        }
        f = g;
    }
    std::vector<double> s;
    for (const auto& x : f)
        for (int k : x) s.insert(s.end(), v[k].begin(), v[k].end());
    return s;
}

std::vector<double> reversedFacets(std::vector<double> facets) {
    // Swaps the second and third corners (offsets 3..5 and 6..8) of each whole facet; a trailing
    // partial facet is left as it is.
    for (size_t f = 0; f + 9 <= facets.size(); f += 9)
        for (int i = 0; i < 3; i++) std::swap(facets[f + 3 + i], facets[f + 6 + i]);
    return facets;
}

NamedMesh insideOutNamed(const std::vector<double>& facets) {
    NamedMesh n;
    n.facets = reversedFacets(facets);
    // Arrays are sized for the case where every corner is its own vertex. Topology is built only
    // when welding succeeds, and status holds the first failure.
    const int nf = static_cast<int>(n.facets.size() / 9);
    std::vector<int> vnum(3 * static_cast<size_t>(nf));
    std::vector<double> vrtx(9 * static_cast<size_t>(nf));
    int nv = 0;
    n.status = pntsWeldPoints(nf, n.facets.data(), 1e-9, vnum.data(), &nv, vrtx.data());
    if (n.status == 0) n.status = mesh3GenTopology(nv, vrtx.data(), nf, vnum.data(), &n.mesh);
    return n;
}

NamedMesh foldedPair(double angle) {
    // The second facet lists the shared edge in the opposite direction, so the pair is
    // consistently oriented.
    return buildNamed({0, 0, 0, 1, 0, 0, 0.5, 1, 0,  //
                       1, 0, 0, 0, 0, 0, 0.5, -std::cos(angle), -std::sin(angle)});
}

Principal principalOf(const double tensor[3][3]) {
    Principal p{};
    mathEgnEq3(&tensor[0][0], p.val, p.vec);
    // Sorting puts the eigenpairs in the order the header describes.
    mathSortEgn3(p.val, p.vec);
    return p;
}

VrtxCurv vrtxCurvature(const MeshData& m, const unsigned char* marks, int mode, double radius) {
    VrtxCurv c;
    // The sentinels 7 and 9.0 make any entry the call does not write stand out.
    c.valid.assign(m.vrtx.num, 7);
    c.k.assign(m.vrtx.num, {9.0f, 9.0f});
    c.dir.assign(m.vrtx.num, {9.0f, 9.0f, 9.0f});
    poly2CalcCurvatureVrtxProp(m, marks, mode, radius, c.valid.data(), c.k.data(), c.dir.data());
    return c;
}

double meanEdge(const MeshData& m) {
    double lo = 0.0, hi = 0.0, mean = 0.0;
    // Only the mean is returned; the shortest and longest lengths are discarded.
    mesh3CalcEdgeLength(m, &lo, &hi, &mean);
    return mean;
}
