#pragma once
// Fixtures of the simple-surface tests: grid meshes made in code, region maps painted by hand
// or by geometry, the records the stage reads, a captured trace log, and the test's own
// measures of a surface against points.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "bspline/eval.h"
#include "bspline/records.h"
#include "mesh/build.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/params.h"
#include "runtime/trace.h"
#include "segment/classes.h"
#include "surface/simplestage.h"
#include "surface/simplesurf.h"
#include "tests/support/grids.h"
#include "tests/support/named_meshes.h"
#include "tests/support/tempdir.h"

namespace simplefix {

// Grid meshes of the shared fixtures: GRID(n, m) is flatGrid(n, m).
using grids::gridMesh;
using grids::quadOf;
inline NamedMesh flatGrid(int n, int m) {
    return grids::grid(n, m);
}

// A captured trace log with the given numbers switched on; text() closes it.
class TraceLog {
  public:
    explicit TraceLog(std::initializer_list<int> ids) {
        traceReset();
        traceOpen("", dir_.file("run.log").c_str());
        for (int id : ids) traceOn(id);
    }
    ~TraceLog() { traceReset(); }
    std::string text() {
        traceReset();
        return readFile(dir_.file("run.log"));
    }

  private:
    TempDir dir_;
};

// The default parameters of a run without level keys.
inline GenParam defaultGen() {
    SysParam sys;
    GenParam gen;
    GenShapeParam shape;
    SegParam seg;
    SmoothParam smooth;
    SuperParam super;
    SubParam sub;
    PropParam prop;
    OutParam out;
    zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &shape, &seg, &smooth, &super, &sub, &prop, &out);
    return gen;
}

// One mesh with its region map and every record the simple-surface stage reads and writes.
struct SimpleRun {
    MeshData mesh;
    PolygonProp poly{};
    int n = 0;
    std::vector<uint8_t> flags;
    std::vector<int> map;
    std::vector<RegionInfo> info;
    std::vector<FragmentClass> fclass;
    std::vector<SimpleFitCtrl> ctrl;
    GenParam gen = defaultGen();
    SimpleSurface table;
    std::vector<SimpleSurfProp> stat;
    std::vector<uint8_t> basepnt;

    // region(loop) gives the region 0..nreg of every polygon loop 1..; every region is flagged.
    SimpleRun(MeshData m, int nreg, const std::function<int(int)>& region) : mesh(std::move(m)) {
        n = nreg;
        map.assign(static_cast<std::size_t>(mesh.loop.num), 0);
        for (int l = 1; l < mesh.loop.num; l++) map[static_cast<std::size_t>(l)] = region(l);
        flags.assign(static_cast<std::size_t>(n) + 1, 1);
        flags[0] = 0;
        info.resize(static_cast<std::size_t>(n) + 1);
        fclass.assign(static_cast<std::size_t>(n) + 1, FragmentClass{});
        srfit3SetSimpleFitCtrl(n, flags.data(), &ctrl);
        srfit2CalcPolygonProp(mesh, nullptr, 0, nullptr, &poly);
        srfit3AlcSimpleSurface(n, &table);
        stat.assign(static_cast<std::size_t>(n) + 1, SimpleSurfProp{});
        basepnt.assign(static_cast<std::size_t>(mesh.vrtx.num), 0);
    }
    ~SimpleRun() { srfit3FreSimpleTables(nullptr, nullptr, &table, nullptr); }

    int run(int simplelevel, int genlevel) {
        gen.simplelevel = simplelevel;
        gen.genlevel = genlevel;
        return srfit3GenSimpleSurface(mesh, poly, n, flags.data(), map.data(), info, fclass,
                                      ctrl.data(), gen, &table, &stat, basepnt.data());
    }

    // The vertices of region r, ascending.
    std::vector<int> regionVertices(int r) const {
        std::vector<uint8_t> mark(static_cast<std::size_t>(mesh.vrtx.num), 0);
        for (int l = 1; l < mesh.loop.num; l++) {
            if (map[static_cast<std::size_t>(l)] != r) continue;
            const MeshLoop& lp = mesh.loop.list[static_cast<std::size_t>(l)];
            int e = lp.edge;
            for (int k = 0; k < 3; k++) {
                const MeshEdge& ed = mesh.edge.list[static_cast<std::size_t>(e)];
                if (ed.loopA == l) {
                    mark[static_cast<std::size_t>(ed.start)] = 1;
                    e = ed.nextA;
                } else {
                    mark[static_cast<std::size_t>(ed.end)] = 1;
                    e = ed.nextB;
                }
            }
        }
        std::vector<int> out;
        for (int v = 0; v < mesh.vrtx.num; v++) {
            if (mark[static_cast<std::size_t>(v)] != 0) out.push_back(v);
        }
        return out;
    }
};

// Frame coordinates of p in the region frame f.
inline std::array<double, 3> toFrame(const RegionProp& f, const double p[3]) {
    const double d[3] = {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
    auto dot = [&](const double a[3]) { return d[0] * a[0] + d[1] * a[1] + d[2] * a[2]; };
    return {dot(f.axisX), dot(f.axisY), dot(f.axisZ)};
}

inline std::array<double, 3> vertex(const MeshData& m, int v) {
    const MeshVrtx& x = m.vrtx.list[static_cast<std::size_t>(v)];
    return {x.x, x.y, x.z};
}

// Mean and largest distance |S(x, y) - p| of the points p at their frame parameters (x, y).
inline void residuals(const Bsf& s, const RegionProp& f, const MeshData& m,
                      const std::vector<int>& verts, double* mean, double* max) {
    double sum = 0.0, big = 0.0;
    for (int v : verts) {
        const std::array<double, 3> p = vertex(m, v);
        const std::array<double, 3> l = toFrame(f, p.data());
        const double uv[2] = {l[0], l[1]};
        double q[3];
        cagdEvalBsf(s, uv, q);
        const double d = std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                                   (q[2] - p[2]) * (q[2] - p[2]));
        sum += d;
        big = std::max(big, d);
    }
    *mean = verts.empty() ? 0.0 : sum / static_cast<double>(verts.size());
    *max = big;
}

// The realistic test mesh of the given name, welded; an empty mesh when it cannot be read.
inline MeshData sharedMesh(const std::string& name) {
    MeshData m;
    FacetSoup soup;
    const std::string path = testDataFolder() + "/meshes/" + name;
    if (zmainReadFacetSoup(path.c_str(), "binary", 2, &soup) != 0) return m;
    mesh3GenMeshData(soup.n, soup.facets.data(), &m);
    return m;
}

// The centroid of loop l.
inline std::array<double, 3> loopCentre(const PolygonProp& p, int l) {
    const auto& c = p.center[static_cast<std::size_t>(l)];
    return {c[0], c[1], c[2]};
}

}  // namespace simplefix
