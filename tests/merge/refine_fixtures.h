#pragma once
// Small helpers of the refine-stage tests: polygon properties of a fixture mesh, exact plane
// surfaces, and a trace log opened in a temporary folder.

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "bspline/records.h"
#include "mesh/polyprop.h"
#include "mesh/regionmap.h"
#include "numerics/index.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "tests/support/grids.h"
#include "tests/support/tempdir.h"

namespace refine {

// Area, centroid and unit normal of every loop.
inline PolygonProp propsOf(const MeshData& mesh) {
    PolygonProp prop{};
    const std::size_t n = at(mesh.loop.num);
    prop.area.resize(n);
    prop.center.resize(n);
    prop.normal.resize(n);
    EXPECT_EQ(poly2CalcLoopNormArea(mesh, prop.area.data(), prop.center.data(), prop.normal.data()),
              0);
    prop.areaflg = prop.centerflg = prop.normalflg = 1;
    return prop;
}

// The plane through origin spanned by the unit vectors ax and ay, over [-r, r] in both
// directions of its frame.
inline Bsf plane(const double origin[3], const double ax[3], const double ay[3], double r) {
    double axis[3][3];
    for (int c = 0; c < 3; c++) {
        axis[0][c] = ax[c];
        axis[1][c] = ay[c];
    }
    axis[2][0] = ax[1] * ay[2] - ax[2] * ay[1];
    axis[2][1] = ax[2] * ay[0] - ax[0] * ay[2];
    axis[2][2] = ax[0] * ay[1] - ax[1] * ay[0];
    const double range[2] = {-r, r};
    int made = 0;
    Bsf s{};
    EXPECT_EQ(cagdCreGeneralPlane(origin, axis, range, range, &made, &s), 0);
    EXPECT_EQ(made, 1);
    return s;
}

// The plane z = h over a wide square about the origin.
inline Bsf flatPlane(double h = 0.0) {
    const double o[3] = {0.0, 0.0, h}, ax[3] = {1.0, 0.0, 0.0}, ay[3] = {0.0, 1.0, 0.0};
    return plane(o, ax, ay, 100.0);
}

// The plane through (x0, 0, 0) rising by `slope` per unit of x.
inline Bsf slopedPlane(double x0, double slope) {
    const double len = std::sqrt(1.0 + slope * slope);
    const double o[3] = {x0, 0.0, 0.0}, ax[3] = {1.0 / len, 0.0, slope / len},
                 ay[3] = {0.0, 1.0, 0.0};
    return plane(o, ax, ay, 100.0);
}

inline void freeAll(std::vector<Bsf>* surfaces) {
    for (Bsf& s : *surfaces) cagdFreBsf(&s);
}

// A trace log (and progress file) in a temporary folder with the given numbers switched on; the
// text is read back by finish().
class Log {
  public:
    explicit Log(std::initializer_list<int> ids) {
        traceReset();
        EXPECT_EQ(traceOpen(dir_.file("p.txt").c_str(), dir_.file("t.log").c_str()), 0);
        for (int id : ids) traceOn(id);
    }
    ~Log() { traceReset(); }
    // Closes the files; text() and progress() then hold their contents.
    void finish() {
        progressWriteEnd();
        traceReset();
        text_ = readFile(dir_.file("t.log"));
        progress_ = readFile(dir_.file("p.txt"));
    }
    const std::string& text() const { return text_; }
    const std::string& progress() const { return progress_; }

  private:
    TempDir dir_;
    std::string text_, progress_;
};

// The integer values of every "<label>" value line of a log, in order.
inline std::vector<int> intValues(const std::string& log, const std::string& label) {
    std::vector<int> values;
    const std::string key = "<" + label + ">";
    for (std::size_t pos = log.find(key); pos != std::string::npos;
         pos = log.find(key, pos + key.size()))
        values.push_back(std::stoi(log.substr(pos + key.size())));
    return values;
}

}  // namespace refine
