#pragma once
// Fixtures of the deformation tests: the BOX topology (cube of side 20, GRID(20,20) faces) with
// each face's region frame (x, y in the face, z along the face normal) and a bicubic height-field
// surface per face lying a given distance off its true face along the normal, with target points
// sampled from the true face.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/frame.h"
#include "bspline/primsurf.h"
#include "runtime/surffitctrl.h"
#include "surface/confill.h"
#include "surface/deformctrl.h"
#include "surface/fitrecords.h"
#include "surftools/consurf.h"
#include "tests/surface/bound_fixtures.h"

namespace deformfix {

using Size = std::size_t;

inline void axesOf(const RegionProp& f, double axis[3][3]) {
    for (int d = 0; d < 3; d++) {
        axis[0][d] = f.axisX[d];
        axis[1][d] = f.axisY[d];
        axis[2][d] = f.axisZ[d];
    }
}

// The frame with origin o and axes along du, dv (unit), z = x cross y.
inline RegionProp faceFrame(const double o[3], const double du[3], const double dv[3]) {
    RegionProp f{};
    const double lu = std::sqrt(du[0] * du[0] + du[1] * du[1] + du[2] * du[2]);
    const double lv = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
    for (int d = 0; d < 3; d++) {
        f.origin[d] = o[d];
        f.axisX[d] = du[d] / lu;
        f.axisY[d] = dv[d] / lv;
    }
    f.axisZ[0] = f.axisX[1] * f.axisY[2] - f.axisX[2] * f.axisY[1];
    f.axisZ[1] = f.axisX[2] * f.axisY[0] - f.axisX[0] * f.axisY[2];
    f.axisZ[2] = f.axisX[0] * f.axisY[1] - f.axisX[1] * f.axisY[0];
    return f;
}

// The bicubic height field z = h over [0, 20]^2 with nseg x nseg segments, in its frame.
inline Bsf flatCubic(double h, int nseg) {
    const double r[2] = {0.0, 20.0};
    Bsf s;
    cagdCreParaBsf(3, 2, nseg, r, 3, 2, nseg, r, &s);
    for (Size k = 2; k < s.cp.size(); k += 3) s.cp[k] = h;
    return s;
}

// The BOX with frames, surfaces off their faces by offset[i] (in model coordinates), target
// points of the true faces on a 5 x 5 grid, open deformation tolerances and form values.
struct DeformBox {
    boundfix::BoxRun box;
    std::vector<RegionProp> frames = std::vector<RegionProp>(7);
    std::vector<Bsf> surf = std::vector<Bsf>(7);
    std::vector<LocalPntSet> targets = std::vector<LocalPntSet>(7);
    std::vector<DeformCtrl> dctrl = std::vector<DeformCtrl>(7);
    std::vector<SurfFitCtrl> fctrl = std::vector<SurfFitCtrl>(7);
    ConSurf con;
    int status = -1;
    explicit DeformBox(const double offset[7], int nseg = 4) {
        const double z[3] = {0, 0, 0}, x[3] = {20, 0, 0}, y[3] = {0, 20, 0}, zz[3] = {0, 0, 20};
        frames[1] = faceFrame(z, x, y);
        frames[2] = faceFrame(zz, x, y);
        frames[3] = faceFrame(z, y, zz);
        frames[4] = faceFrame(x, y, zz);
        frames[5] = faceFrame(z, x, zz);
        frames[6] = faceFrame(y, x, zz);
        for (int i = 1; i <= 6; i++) {
            surf[static_cast<Size>(i)] = flatCubic(offset[i], nseg);
            LocalPntSet& t = targets[static_cast<Size>(i)];
            for (int a = 0; a < 5; a++)
                for (int b = 0; b < 5; b++) {
                    const double px = 2.0 + 4.0 * a, py = 2.0 + 4.0 * b;
                    t.xyz.insert(t.xyz.end(), {px, py, 0.0});
                    t.uv.insert(t.uv.end(), {px, py});
                    t.count++;
                }
            dctrl[static_cast<Size>(i)].meantol = 1e9;
            dctrl[static_cast<Size>(i)].maxtol = 1e9;
            dctrl[static_cast<Size>(i)].grdwgtu = 0.1;
            dctrl[static_cast<Size>(i)].grdwgtv = 0.1;
            dctrl[static_cast<Size>(i)].grdwgt0 = 1e-5;
            fctrl[static_cast<Size>(i)].meanform = 1e9;
            fctrl[static_cast<Size>(i)].maxform = 1e9;
        }
        if (box.topo.status != 0) return;
        srfitAlcConSurf(box.topo.model.numblin, box.topo.model.numbvrtx, box.topo.model.numbvrtx,
                        &con);
        status = srfit3GenConSurf(box.topo.nm.mesh, box.topo.model, 6, box.made.data(),
                                  frames.data(), surf.data(), &con);
        toModel();
    }
    ~DeformBox() { srfitFreConSurf(&con); }
    DeformBox(const DeformBox&) = delete;
    DeformBox& operator=(const DeformBox&) = delete;
    void toModel() {
        for (int i = 1; i <= 6; i++) {
            double axis[3][3];
            axesOf(frames[static_cast<Size>(i)], axis);
            cagdTranGlBsf(frames[static_cast<Size>(i)].origin, axis, &surf[static_cast<Size>(i)]);
        }
    }
    const int* made() const { return box.made.data(); }
};

// The largest distance between a constraint point's vertex and its foot.
inline double largestGap(const ConSurf& con) {
    double g = 0.0;
    for (int j = 0; j < con.npntUsed; j++) {
        const double* v = &con.vrtxXyz[3 * static_cast<Size>(con.pntVrtx[static_cast<Size>(j)])];
        const double d = boundfix::dist3(v, &con.pntXyz[3 * static_cast<Size>(j)]);
        if (d > g) g = d;
    }
    return g;
}

}  // namespace deformfix
