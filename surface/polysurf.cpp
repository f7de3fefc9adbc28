#include "surface/polysurf.h"

#include <cstddef>
#include <vector>

#include "bspline/frame.h"
#include "bspline/gridsurf.h"
#include "mesh/mesh.h"
#include "mesh/walk.h"
#include "numerics/polysrf.h"
#include "runtime/trace.h"
#include "surface/simpleframe.h"

static constexpr int kTrace = 26233;
static constexpr int kFewestPolygons = 8;
// Nodes per direction of the grid over the region's box at which a fitted height is checked.
static constexpr int kCheckNodes = 9;

// Whether the height surface leaves the region: its height at a node of the kCheckNodes x
// kCheckNodes grid over the x, y extents of box (the frame box of the region's vertices) lies
// below their lowest or above their highest height by more than the part's size, or is not a
// number. Vertices on a few lines across the frame (a bore whose facets run the length of its
// axis has vertices at its two ends only) leave a quadratic term undetermined; the solve can
// still succeed through rounding, with coefficients near 1e13 that meet every vertex and put
// the middle of the region 1e14 mm away.
static bool leavesRegion(int type, const double* coef, const double box[6], double part) {
    for (int j = 0; j < kCheckNodes; j++) {
        for (int k = 0; k < kCheckNodes; k++) {
            const double uv[2] = {box[0] + j * (box[1] - box[0]) / (kCheckNodes - 1),
                                  box[2] + k * (box[3] - box[2]) / (kCheckNodes - 1)};
            const double h = pntsEvalPolySrf(uv, type, coef);
            if (!(h >= box[4] - part && h <= box[5] + part)) return true;
        }
    }
    return false;
}

// The shared body of both forms; bsf is null for the first.
static int genPolySurface(const MeshData& mesh, int n, const uint8_t* flags, const RegionProp* prop,
                          const PolygonSet& set, PolyProxy* poly, Bsf* bsf, SimpleSurfProp* stat) {
    for (int i = 0; i <= n; i++) {
        poly[i] = PolyProxy{};
        if (bsf != nullptr) bsf[i] = Bsf{};
    }
    std::vector<int> vrtx(static_cast<std::size_t>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 1));
    std::vector<double> local;
    const double part = mesh3CalcExtent(mesh);
    for (int i = 1; i <= n; i++) {
        if (flags[i] == 0) continue;
        traceInt("iregion=", i);
        int npoly = 0;
        const int* polys = simpleGroup(set, i, &npoly);
        if (npoly < kFewestPolygons) continue;
        int m = 0;
        const int status = polyGetLoopSetVrtx(mesh, npoly, polys, mesh.vrtx.num, &m, vrtx.data());
        if (status != 0) {
            traceError(kTrace, status);
            return status;
        }
        traceInt("pntnum=", m);
        SimpleFrame fr(prop[i]);
        local.assign(3 * static_cast<std::size_t>(m), 0.0);
        for (int k = 0; k < m; k++)
            fr.vrtxToLocal(mesh, vrtx[k], &local[3 * static_cast<std::size_t>(k)]);
        stat[i].npoint = m;
        simpleLocalBox(m, local.data(), stat[i].box);

        int type = 0;
        double coef[15] = {};
        double error = 0.0;
        if (pntsGenPolySrfSimple(m, local.data(), &type, coef, &error) != 0) continue;
        if (leavesRegion(type, coef, stat[i].box, part)) continue;  // as a failed fit
        traceInt("ndeg=", type);
        traceReal("error=", error);
        PolyProxy& p = poly[i];
        for (int d = 0; d < 3; d++) {
            p.centre[d] = prop[i].origin[d];
            p.axis.axis0[d] = prop[i].axisX[d];
            p.axis.axis1[d] = prop[i].axisY[d];
            p.axis.axis2[d] = prop[i].axisZ[d];
        }
        p.surf.type = type;
        for (int c = 0; c < 15; c++) p.surf.coef[c] = coef[c];
        p.present = 1;
        if (bsf == nullptr) continue;
        const double ur[2] = {stat[i].box[0], stat[i].box[1]};
        const double vr[2] = {stat[i].box[2], stat[i].box[3]};
        if (cagd2CrePolyFairBsf(type, coef, 3, 3, 2, 2, ur, vr, &bsf[i]) == 0) {
            cagdTranGlBsf(fr.origin, fr.axis, &bsf[i]);
        }
    }
    return 0;
}

int srfit3GenPolySurface1(const MeshData& mesh, int n, const uint8_t* flags, const RegionProp* prop,
                          const PolygonSet& set, PolyProxy* poly, SimpleSurfProp* stat) {
    TraceFrame frame(kTrace, "srfit3GenPolySurface1");
    return genPolySurface(mesh, n, flags, prop, set, poly, nullptr, stat);
}

int srfit3GenPolySurface2(const MeshData& mesh, int n, const uint8_t* flags, const RegionProp* prop,
                          const PolygonSet& set, PolyProxy* poly, Bsf* bsf, SimpleSurfProp* stat) {
    TraceFrame frame(kTrace, "srfit3GenPolySurface2");
    return genPolySurface(mesh, n, flags, prop, set, poly, bsf, stat);
}
