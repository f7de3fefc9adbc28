#pragma once
// Fixtures of the tests of the deformation methods that work on surfaces in their region frames:
// the BOX of deform_fixtures.h with its surfaces moved into their frames, the largest distance of
// the constraint vertices to their surfaces by the test's own projection, and a trace log of the
// deformation trace numbers in a temporary folder.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "bspline/frame.h"
#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "runtime/trace.h"
#include "tests/support/tempdir.h"
#include "tests/surface/deform_fixtures.h"

namespace localbox {

using Size = std::size_t;

// The bicubic plane z = h over [0, 20]^2 with nseg x nseg segments whose x and y equal its
// parameters (control points at the knot averages), so that it is a height field over its frame.
inline Bsf gridPlane(double h, int nsu, int nsv) {
    const double r[2] = {0.0, 20.0};
    Bsf s;
    cagdCreParaBsf(3, 2, nsu, r, 3, 2, nsv, r, &s);
    for (int j = 0; j < s.ncpv; j++)
        for (int i = 0; i < s.ncpu; i++) {
            const Size at = 3 * (static_cast<Size>(j) * static_cast<Size>(s.ncpu) + Size(i));
            s.cp[at] = (s.knotu[Size(i + 1)] + s.knotu[Size(i + 2)] + s.knotu[Size(i + 3)]) / 3.0;
            s.cp[at + 1] =
                (s.knotv[Size(j + 1)] + s.knotv[Size(j + 2)] + s.knotv[Size(j + 3)]) / 3.0;
            s.cp[at + 2] = h;
        }
    return s;
}

// The BOX with each face offset off its plane along its normal, surfaces in their frames as
// height fields (x, y = the parameters).
struct LocalBox : deformfix::DeformBox {
    std::vector<double> start;  // the vertex positions before any method
    explicit LocalBox(const double offset[7], int nseg = 4) : DeformBox(offset, nseg) {
        for (int i = 1; i <= 6; i++) surf[static_cast<Size>(i)] = gridPlane(offset[i], nseg, nseg);
        start.assign(con.vrtxXyz.begin(), con.vrtxXyz.begin() + 3 * con.nvrtxUsed);
        for (int i = 1; i <= 6; i++) {
            dctrl[static_cast<Size>(i)].bndwgtu = 1.0;
            dctrl[static_cast<Size>(i)].bndwgtv = 1.0;
            dctrl[static_cast<Size>(i)].bndwgt0 = 1e-5;
        }
    }
};

// The largest distance between a constraint point's vertex and the point's surface, projected
// from scratch by the test (surfaces in their frames).
inline double vertexGap(const LocalBox& b) {
    double g = 0.0;
    for (int j = 0; j < b.con.npntUsed; j++) {
        const Size sj = static_cast<Size>(j);
        const Size s = static_cast<Size>(b.con.pntSurf[sj]);
        double axis[3][3], loc[3], uv[2], foot[3];
        deformfix::axesOf(b.frames[s], axis);
        cagdPntToLocal(b.frames[s].origin, axis,
                       &b.con.vrtxXyz[3 * static_cast<Size>(b.con.pntVrtx[sj])], loc);
        cagdProjPntBsfInit(b.surf[s], loc, uv, foot);
        cagdProjPntBsf(b.surf[s], loc, uv, foot);
        g = std::max(g, boundfix::dist3(loc, foot));
    }
    return g;
}

// A trace log with the deformation trace numbers switched on.
struct TraceLog {
    TempDir dir;
    TraceLog() {
        traceReset();
        traceOpen("", dir.file("d.log").c_str());
        traceOn(26228);
        traceOn(26248);
        traceOn(26268);
    }
    ~TraceLog() { traceReset(); }
    std::string text() {
        traceReset();
        return readFile(dir.file("d.log"));
    }
};

// The number of times the label occurs in the log.
inline int countOf(const std::string& log, const std::string& label) {
    int n = 0;
    for (Size at = log.find(label); at != std::string::npos; at = log.find(label, at + 1)) n++;
    return n;
}

}  // namespace localbox

namespace localbox {

// The values written after every occurrence of "<label>" in the log, in order.
inline std::vector<double> valuesOf(const std::string& log, const std::string& label) {
    std::vector<double> out;
    const std::string key = "<" + label + ">";
    for (Size at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        out.push_back(std::stod(log.substr(at + key.size())));
    return out;
}

}  // namespace localbox
