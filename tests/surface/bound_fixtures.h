#pragma once
// Fixtures of the boundary-curve tests: a painted mesh with its region topology, identity
// region frames and planar surfaces, and the test's own chain of a topology line.

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "bspline/records.h"
#include "mesh/polyprop.h"
#include "segment/regionprop.h"
#include "surftools/consurf.h"
#include "tests/support/grids.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/support/topo_fixtures.h"
#include "tests/surface/simple_fixtures.h"
#include "topology/driver.h"

namespace boundfix {

// A mesh painted into nreg regions by region(loop) and its topology.
struct PaintedTopology {
    NamedMesh nm;
    int nreg = 0;
    std::vector<int> map;
    BrepModel model;
    int status = -1;
    PaintedTopology(NamedMesh m, int n, const std::function<int(int)>& region)
        : nm(std::move(m)), nreg(n) {
        map.assign(static_cast<std::size_t>(nm.mesh.loop.num), 0);
        for (int l = 1; l < nm.mesh.loop.num; l++) map[static_cast<std::size_t>(l)] = region(l);
        PolygonProp prop{};
        srfit2CalcPolygonProp(nm.mesh, nullptr, 0, nullptr, &prop);
        std::vector<unsigned char> flags(static_cast<std::size_t>(n) + 1, 1),
            marks(static_cast<std::size_t>(nm.mesh.vrtx.num), 0);
        flags[0] = 0;
        GenParam gen = simplefix::defaultGen();
        status =
            topo4BrepModel(nm.mesh, prop, n, flags.data(), map.data(), gen, marks.data(), &model);
    }
    ~PaintedTopology() { topoFreBrepModel(&model); }
    PaintedTopology(const PaintedTopology&) = delete;
    PaintedTopology& operator=(const PaintedTopology&) = delete;
};

// STAIR(H, a): GRID(40, H) with region 1 the squares (i, j) with i < 20 + a (j mod 2) and
// region 2 the rest.
inline NamedMesh stairMesh(int h) {
    return grids::grid(40, h);
}
using grids::stairRegion;

// The identity frame.
inline RegionProp identityFrame() {
    RegionProp f{};
    f.axisX[0] = 1;
    f.axisY[1] = 1;
    f.axisZ[2] = 1;
    return f;
}

// The plane z = 0 over [x0, x1] x [y0, y1] as a bilinear surface.
inline Bsf flatPlane(double x0, double x1, double y0, double y1) {
    const double o[3] = {x0, y0, 0}, du[3] = {x1 - x0, 0, 0}, dv[3] = {0, y1 - y0, 0};
    return topoPlane(o, du, dv);
}

// The first line with faces on both sides, 0 when none.
inline int sharedLine(const BrepModel& m) {
    for (int j = 1; j <= m.lines.num; j++) {
        const BrepLine& l = m.lines.entries[static_cast<std::size_t>(j)];
        if (l.lface > 0 && l.rface > 0) return j;
    }
    return 0;
}

// The mesh vertices of line j from its start node, walked by the test.
inline std::vector<int> lineVertices(const MeshData& mesh, const BrepModel& m, int j) {
    const BrepLine& l = m.lines.entries[static_cast<std::size_t>(j)];
    std::vector<int> out{m.nodes.entries[static_cast<std::size_t>(l.snode)].vrtx};
    for (int e : l.edge) {
        const MeshEdge& ed = mesh.edge.list[static_cast<std::size_t>(e)];
        out.push_back(ed.start == out.back() ? ed.end : ed.start);
    }
    return out;
}

// The face (1..6) of the box [0,20]^3 that the facet with corners c lies on.
inline int boxFace(const double* c) {
    const double m[3] = {(c[0] + c[3] + c[6]) / 3, (c[1] + c[4] + c[7]) / 3,
                         (c[2] + c[5] + c[8]) / 3};
    auto on = [](double v, double w) { return std::fabs(v - w) < 1e-9; };
    return on(m[2], 0)    ? 1
           : on(m[2], 20) ? 2
           : on(m[0], 0)  ? 3
           : on(m[0], 20) ? 4
           : on(m[1], 0)  ? 5
                          : 6;
}

inline std::vector<double> boxFacets() {
    return makeBox(0, 0, 0, 20, 20, 20, 20).corners;
}

// The closed cube of side 20 (GRID(20,20) faces), one region per face, each with its plane.
struct BoxRun {
    std::vector<double> facets = boxFacets();
    PaintedTopology topo{buildNamed(facets), 6, [this](int l) {
                             return boxFace(&facets[9 * static_cast<std::size_t>(l - 1)]);
                         }};
    std::vector<int> made = std::vector<int>(7, 1);
    std::vector<RegionProp> frames = std::vector<RegionProp>(7, identityFrame());
    std::vector<Bsf> surf = std::vector<Bsf>(7);
    BoxRun() {
        made[0] = 0;
        const double z[3] = {0, 0, 0}, x[3] = {20, 0, 0}, y[3] = {0, 20, 0}, zz[3] = {0, 0, 20};
        surf[1] = topoPlane(z, x, y);
        surf[2] = topoPlane(zz, x, y);
        surf[3] = topoPlane(z, y, zz);
        surf[4] = topoPlane(x, y, zz);
        surf[5] = topoPlane(z, x, zz);
        surf[6] = topoPlane(y, x, zz);
    }
};

inline double dist3(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace boundfix
