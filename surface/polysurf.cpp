#include "surface/polysurf.h"

#include <cstddef>
#include <vector>

#include "bspline/frame.h"
#include "bspline/gridsurf.h"
#include "mesh/walk.h"
#include "numerics/polysrf.h"
#include "runtime/trace.h"
#include "surface/simpleframe.h"

static constexpr int kTrace = 26233;
static constexpr int kFewestPolygons = 8;

// The shared body of both forms; bsf is null for the first.
static int genPolySurface(const MeshData& mesh, int n, const uint8_t* flags, const RegionProp* prop,
                          const PolygonSet& set, PolyProxy* poly, Bsf* bsf, SimpleSurfProp* stat) {
    for (int i = 0; i <= n; i++) {
        poly[i] = PolyProxy{};
        if (bsf != nullptr) bsf[i] = Bsf{};
    }
    std::vector<int> vrtx(static_cast<std::size_t>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 1));
    std::vector<double> local;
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
