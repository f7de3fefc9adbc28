#pragma once
// Shared pieces of the boundary-refinement tests: a painted grid with its polygon properties, a
// log capture, and independent measures of a region map (sizes, pieces, the boundary between two
// regions and its straightness).

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "mesh/regionmap.h"
#include "runtime/trace.h"
#include "tests/support/grids.h"
#include "tests/support/tempdir.h"

namespace mfix {

// A welded mesh with a region map over its loops and the polygon properties.
struct Painted {
    NamedMesh m;
    PolygonProp prop{};
    std::vector<int> map;
    std::vector<unsigned char> flags;
    int n = 0;

    Painted(NamedMesh mesh, int nregion, const std::function<int(int loop)>& region)
        : m(std::move(mesh)), n(nregion) {
        std::vector<unsigned char> emarks(static_cast<size_t>(m.mesh.edge.num), 0);
        srfit2CalcPolygonProp(m.mesh, emarks.data(), 0, nullptr, &prop);
        map = grids::paint(m.mesh, region);
        flags = grids::flagsOf(map, n);
    }
    // The number of polygons of region r.
    int size(int r) const { return static_cast<int>(std::count(map.begin() + 1, map.end(), r)); }
    // Whether every flagged region is one connected piece.
    bool connected() const {
        int bad = 0;
        std::vector<unsigned char> marks(static_cast<size_t>(n) + 1, 0);
        srfitChkRegionMap(m.mesh, n, flags.data(), map.data(), &bad, marks.data());
        return bad == 0;
    }
    // The vertices of the edges between regions a and b, as points.
    std::vector<std::array<double, 3>> boundary(int a, int b) const {
        std::vector<int> vs;
        for (int e = 0; e < m.mesh.edge.num; e++) {
            const MeshEdge& g = m.mesh.edge.list[static_cast<size_t>(e)];
            if (g.flag == 0 || g.loopA <= 0 || g.loopB <= 0) continue;
            const int ra = map[static_cast<size_t>(g.loopA)],
                      rb = map[static_cast<size_t>(g.loopB)];
            if (!((ra == a && rb == b) || (ra == b && rb == a))) continue;
            vs.push_back(g.start);
            vs.push_back(g.end);
        }
        std::sort(vs.begin(), vs.end());
        vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
        std::vector<std::array<double, 3>> pts;
        for (int v : vs) pts.push_back(positionOf(m.mesh, v));
        return pts;
    }
};

// The largest distance of the points from their least-squares line x = c + d y (the boundary of
// a stair runs along y).
inline double largestOffLine(const std::vector<std::array<double, 3>>& pts) {
    double sy = 0, sx = 0, syy = 0, sxy = 0;
    const double k = static_cast<double>(pts.size());
    for (const auto& p : pts) {
        sy += p[1];
        sx += p[0];
        syy += p[1] * p[1];
        sxy += p[0] * p[1];
    }
    const double d = (k * sxy - sy * sx) / (k * syy - sy * sy);
    const double c = (sx - d * sy) / k;
    double worst = 0.0;
    for (const auto& p : pts)
        worst = std::max(worst, std::fabs(p[0] - c - d * p[1]) / std::sqrt(1.0 + d * d));
    return worst;
}

// Captures the trace log of the enclosed calls with the given trace numbers switched on.
class LogCapture {
  public:
    explicit LogCapture(std::initializer_list<int> ids) {
        traceReset();
        traceOpen("", dir_.file("run.log").c_str());
        for (int id : ids) traceOn(id);
    }
    ~LogCapture() { traceReset(); }
    std::string text() {
        traceReset();
        return readFile(dir_.file("run.log"));
    }

  private:
    TempDir dir_;
};

// The values of the int lines labelled `label` (e.g. "**refine_line="), in log order.
inline std::vector<long> intValues(const std::string& log, const std::string& label) {
    std::vector<long> out;
    const std::string key = "<" + label + ">";
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        out.push_back(std::strtol(line.c_str() + at + key.size(), nullptr, 10));
    }
    return out;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Lines with the text value `text` under label (e.g. "**refine**", "complete").
inline int textCount(const std::string& log, const std::string& label, const std::string& text) {
    int n = 0;
    const std::string key = "<" + label + ">  " + text;
    size_t at = 0;
    while ((at = log.find(key, at)) != std::string::npos) {
        n++;
        at += key.size();
    }
    return n;
}

}  // namespace mfix
