#pragma once
// The check that follows every split of wrapping regions: the topology built from the final map
// gives every flagged region a face whose first loop encloses every other loop of the face, seen
// along the face's mean normal. Shared by the tests of the split on hand-made maps and of the
// refinement drivers on meshes segmented by the real stages.

#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "topology/brep.h"
#include "topology/driver.h"

namespace wrapcheck {

using Vec = std::array<double, 3>;

inline Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec unit(const Vec& a) {
    const double n = std::sqrt(dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

// Builds the topology (topo4BrepModel with prop and gen) of the map over mesh and checks it:
// every flagged region's face has at least one loop, and the first loop encloses every vertex of
// the other loops (even-odd crossings) once projected on the plane across the face's mean normal
// (area-weighted sum of the face's polygon normals, from the mesh geometry). loops[r] gets the
// loop count of face r. Returns "" or a description of the first violation.
inline std::string enclosureViolation(const MeshData& mesh, const PolygonProp& prop, int nregion,
                                      const std::vector<unsigned char>& flags,
                                      const std::vector<int>& map, const GenParam& gen,
                                      std::map<int, int>* loops) {
    const std::size_t nl = static_cast<std::size_t>(mesh.loop.num);
    std::vector<float> area(nl, 0.0f);
    std::vector<std::array<float, 3>> center(nl), normal(nl);
    poly2CalcLoopNormArea(mesh, area.data(), center.data(), normal.data());
    std::vector<Vec> mean(static_cast<std::size_t>(nregion) + 1, Vec{0, 0, 0});
    for (std::size_t l = 1; l < nl; l++) {
        const int r = map[l];
        if (r < 1 || r > nregion || mesh.loop.list[l].flag == 0) continue;
        for (std::size_t d = 0; d < 3; d++)
            mean[static_cast<std::size_t>(r)][d] += static_cast<double>(area[l]) * normal[l][d];
    }
    std::vector<unsigned char> marks(static_cast<std::size_t>(mesh.vrtx.num), 0);
    BrepModel model;
    const int st =
        topo4BrepModel(mesh, prop, nregion, flags.data(), map.data(), gen, marks.data(), &model);
    std::string why;
    if (st != 0) why = "topology status " + std::to_string(st);
    for (int r = 1; r <= nregion && why.empty(); r++) {
        if (flags[static_cast<std::size_t>(r)] == 0) continue;
        const BrepFace& face = model.faces.entries[static_cast<std::size_t>(r)];
        (*loops)[r] = face.nloop;
        if (face.nloop < 1) {
            why = "face " + std::to_string(r) + " has no loop";
            break;
        }
        const Vec n = unit(mean[static_cast<std::size_t>(r)]);
        const Vec u = unit(cross(n, std::fabs(n[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0}));
        const Vec v = cross(n, u);
        auto flat = [&](int vx) {
            const MeshVrtx& q = mesh.vrtx.list[static_cast<std::size_t>(vx)];
            const Vec p{q.x, q.y, q.z};
            return std::array<double, 2>{dot(p, u), dot(p, v)};
        };
        auto edgesOf = [&](int lp) {
            std::vector<int> out;
            const BrepLoop& loop = model.loops.entries[static_cast<std::size_t>(lp)];
            for (int li : loop.line)
                for (int e : model.lines.entries[static_cast<std::size_t>(li)].edge)
                    out.push_back(e);
            return out;
        };
        const std::vector<int> outer = edgesOf(face.loop[0]);
        for (int k = 1; k < face.nloop && why.empty(); k++) {
            for (int e : edgesOf(face.loop[static_cast<std::size_t>(k)])) {
                const auto p = flat(mesh.edge.list[static_cast<std::size_t>(e)].start);
                int crossings = 0;
                for (int oe : outer) {
                    const auto a = flat(mesh.edge.list[static_cast<std::size_t>(oe)].start);
                    const auto b = flat(mesh.edge.list[static_cast<std::size_t>(oe)].end);
                    if ((a[1] > p[1]) == (b[1] > p[1])) continue;
                    const double x = a[0] + (p[1] - a[1]) / (b[1] - a[1]) * (b[0] - a[0]);
                    if (x > p[0]) crossings++;
                }
                if (crossings % 2 == 0) {
                    why = "face " + std::to_string(r) + ": loop " + std::to_string(k) +
                          " not inside the outer loop";
                    break;
                }
            }
        }
    }
    topoFreBrepModel(&model);
    return why;
}

}  // namespace wrapcheck
