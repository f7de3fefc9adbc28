#pragma once
// Shared fixtures of the surface-tool tests: a captured trace log, polynomial surfaces whose
// parameters are their local x and y, identity and shifted region frames, and a ConSurf made of
// lines of single-point vertices.

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bspline/records.h"
#include "runtime/trace.h"
#include "segment/regionprop.h"
#include "surftools/consurf.h"
#include "tests/support/tempdir.h"

namespace surftoolsfix {

// Opens a trace log in a temporary folder with the given numbers switched on; text() closes it
// and returns what was written.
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

// The values logged under a label, in order: the number after "<label>" on each line.
inline std::vector<double> loggedValues(const std::string& log, const std::string& label) {
    std::vector<double> out;
    const std::string key = "<" + label + ">";
    for (std::size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        double v = 0.0;
        if (std::sscanf(log.c_str() + at + key.size(), "%lf", &v) == 1) out.push_back(v);
    }
    return out;
}

// The first value on the line after "<label>" (for arrays written on the next line): the
// values of an array line "\t    0)\t a\t b".
inline std::vector<std::vector<double>> loggedArrays(const std::string& log,
                                                     const std::string& label) {
    std::vector<std::vector<double>> out;
    const std::string key = "<" + label + ">";
    for (std::size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        const std::size_t line = log.find('\n', at);
        if (line == std::string::npos) break;
        const std::size_t paren = log.find(')', line);
        double a = 0.0, b = 0.0;
        if (paren != std::string::npos &&
            std::sscanf(log.c_str() + paren + 1, "%lf %lf", &a, &b) == 2) {
            out.push_back({a, b});
        }
    }
    return out;
}

// A cubic surface of continuity 2 with ns uniform segments per direction over [u0, u1] x
// [v0, v1] whose control points stand at the Greville abscissae with height z(x, y): it is
// the graph x = u, y = v, and reproduces z exactly when z is linear.
inline Bsf graphSurface(int nsu, int nsv, double u0, double u1, double v0, double v1,
                        const std::function<double(double, double)>& z) {
    auto knots = [](int ns, double a, double b) {
        std::vector<double> k(4, a);
        for (int i = 1; i < ns; i++) k.push_back(a + (b - a) * i / ns);
        k.insert(k.end(), 4, b);
        return k;
    };
    const std::vector<double> ku = knots(nsu, u0, u1), kv = knots(nsv, v0, v1);
    const int ncpu = nsu + 3, ncpv = nsv + 3;
    std::vector<double> cp;
    for (int j = 0; j < ncpv; j++) {
        const double y = (kv[j + 1] + kv[j + 2] + kv[j + 3]) / 3.0;
        for (int i = 0; i < ncpu; i++) {
            const double x = (ku[i + 1] + ku[i + 2] + ku[i + 3]) / 3.0;
            cp.push_back(x);
            cp.push_back(y);
            cp.push_back(z(x, y));
        }
    }
    Bsf s;
    cagdAlcBsf(ncpu, ncpv, 0, 0, nsu, nsv, static_cast<int>(ku.size()), static_cast<int>(kv.size()),
               &s);
    cagdSetBsf(3, 3, static_cast<int>(ku.size()), ku.data(), static_cast<int>(kv.size()), kv.data(),
               ncpu, ncpv, cp.data(), 0, 0, nullptr, &s);
    return s;
}

// A region frame with the model axes at origin o.
inline RegionProp axisFrame(double ox, double oy, double oz, double area = 0.0) {
    RegionProp f{};
    f.origin[0] = ox;
    f.origin[1] = oy;
    f.origin[2] = oz;
    f.axisX[0] = 1.0;
    f.axisY[1] = 1.0;
    f.axisZ[2] = 1.0;
    f.area = area;
    return f;
}

// One line: its surface and, per point, the target (model) and the foot point's parameters.
struct LineSpec {
    int surf;
    std::vector<std::vector<double>> targets;  // 3 each
    std::vector<std::pair<double, double>> uv;
};

// A ConSurf whose every point has a vertex of its own (rings of one) at its target; foot points
// start at the targets.
inline ConSurf makeConSurf(const std::vector<LineSpec>& lines) {
    int np = 0;
    for (const LineSpec& l : lines) np += static_cast<int>(l.targets.size());
    ConSurf c;
    srfitAlcConSurf(static_cast<int>(lines.size()), np, np, &c);
    int p = 0;
    for (std::size_t k = 0; k < lines.size(); k++) {
        c.lineStart[k] = p;
        c.lineCount[k] = static_cast<int>(lines[k].targets.size());
        c.lineSurf[k] = lines[k].surf;
        for (std::size_t j = 0; j < lines[k].targets.size(); j++, p++) {
            for (int d = 0; d < 3; d++) {
                c.vrtxXyz[3 * p + d] = lines[k].targets[j][d];
                c.pntXyz[3 * p + d] = lines[k].targets[j][d];
            }
            if (j < lines[k].uv.size()) {
                c.pntUv[2 * p] = lines[k].uv[j].first;
                c.pntUv[2 * p + 1] = lines[k].uv[j].second;
            }
            c.vrtxFlag[p] = 1;
            c.vrtxFirst[p] = p;
            c.pntFlag[p] = 1;
            c.pntNext[p] = p;
            c.pntVrtx[p] = p;
            c.pntSurf[p] = lines[k].surf;
        }
    }
    c.nlineUsed = static_cast<int>(lines.size());
    c.nvrtxUsed = np;
    c.npntUsed = np;
    return c;
}

}  // namespace surftoolsfix
