#include "mesh/curvprop.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "mesh/curvsmooth.h"
#include "mesh/curvtensor.h"
#include "mesh/normsmooth.h"
#include "mesh/smoothfile.h"
#include "mesh/walk.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceGeometricProp = 29104;
static constexpr int kTraceCurvatureProp = 29125;
// Edges of the loop walk of the per-loop mean.
static constexpr int kShortWalk = 16;
// Tensor method and ball radius (in mean edge lengths) of the standard curvature.
static constexpr int kStandardMethod = 2;
static constexpr double kStandardRadius = 2.5;

int poly2AlcGeomProp(int n, GeomProp* gp) {
    *gp = GeomProp{};
    if (n < 0) return 1;
    const size_t count = static_cast<size_t>(n);
    try {
        gp->valid.assign(count, 0);
        gp->curvedness.assign(count, 0.0f);
        gp->kappa.assign(count, {0.0f, 0.0f});
        gp->ratio.assign(count, 0.0f);
        gp->direction.assign(count, {0.0f, 0.0f, 0.0f});
    } catch (const std::bad_alloc&) {
        *gp = GeomProp{};
        return 1;
    }
    return 0;
}

// Enlarges the arrays of *gp to n entries (new entries zero).
static void fitGeomProp(int n, GeomProp* gp) {
    const size_t count = static_cast<size_t>(n > 0 ? n : 0);
    if (gp->valid.size() < count) gp->valid.resize(count, 0);
    if (gp->curvedness.size() < count) gp->curvedness.resize(count, 0.0f);
    if (gp->kappa.size() < count) gp->kappa.resize(count, {0.0f, 0.0f});
    if (gp->ratio.size() < count) gp->ratio.resize(count, 0.0f);
    if (gp->direction.size() < count) gp->direction.resize(count, {0.0f, 0.0f, 0.0f});
}

// The vertex curvatures of one tensor method: valid byte, (k1, k2) and direction per vertex.
namespace {
struct VrtxCurvature {
    std::vector<unsigned char> valid;
    std::vector<std::array<float, 2>> k;
    std::vector<std::array<float, 3>> dir;
};
}  // namespace

// The mean over the corners with a vertex curvature, for every loop 1 and up in use.
static void meanOverCorners(const MeshData& mesh, const VrtxCurvature& vc, GeomProp* gp) {
    int corners[kShortWalk], nbrs[kShortWalk], edges[kShortWalk];
    for (int l = 1; l < mesh.loop.num; l++) {
        if (mesh.loop.list[static_cast<size_t>(l)].flag == 0) continue;
        int n = 0;
        if (polyGetLoopVrtx(mesh, l, kShortWalk, &n, nbrs, edges, corners) != 0) continue;
        int count = 0;
        double s = 0.0, k1 = 0.0, k2 = 0.0, d[3] = {0.0, 0.0, 0.0};
        for (int c = 0; c < n; c++) {
            const int v = corners[c];
            if (v < 0 || v >= mesh.vrtx.num || vc.valid[static_cast<size_t>(v)] == 0) continue;
            const std::array<float, 2>& kv = vc.k[static_cast<size_t>(v)];
            const std::array<float, 3>& dv = vc.dir[static_cast<size_t>(v)];
            const float sq = kv[0] * kv[0] + kv[1] * kv[1];
            s += std::sqrt(static_cast<double>(sq));
            k1 += kv[0];
            k2 += kv[1];
            for (int i = 0; i < 3; i++) d[i] += dv[static_cast<size_t>(i)];
            count++;
        }
        if (count == 0) continue;
        const size_t li = static_cast<size_t>(l);
        gp->valid[li] = 1;
        gp->curvedness[li] = static_cast<float>(s / count);
        gp->kappa[li] = {static_cast<float>(k1 / count), static_cast<float>(k2 / count)};
        // With K2 = 0 the quotient has no finite value; the ratio is then 1.
        const double ratio = k2 != 0.0 ? std::fabs(k1) / std::fabs(k2) : 1.0;
        gp->ratio[li] = static_cast<float>(ratio < 1.0 ? ratio : 1.0);
        mathVecNormalize3(d);
        gp->direction[li] = {static_cast<float>(d[0]), static_cast<float>(d[1]),
                             static_cast<float>(d[2])};
    }
}

// Vertex curvatures by `mode` with the ball radius `rate` mean edge lengths, then the per-loop
// mean into *gp.
static void curvatureByMethod(const MeshData& mesh, const unsigned char* emarks, int mode,
                              double rate, GeomProp* gp) {
    double minlen = 0.0, maxlen = 0.0, meanlen = 0.0;
    polyCalcEdgeLength(mesh, &minlen, &maxlen, &meanlen);
    const size_t nv = static_cast<size_t>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 0);
    VrtxCurvature vc;
    vc.valid.assign(nv, 0);
    vc.k.assign(nv, {0.0f, 0.0f});
    vc.dir.assign(nv, {0.0f, 0.0f, 0.0f});
    poly2CalcCurvatureVrtxProp(mesh, emarks, mode, rate * meanlen, vc.valid.data(), vc.k.data(),
                               vc.dir.data());
    fitGeomProp(mesh.loop.num, gp);
    meanOverCorners(mesh, vc, gp);
}

int poly2CalcCurvatureProp(const MeshData& mesh, const unsigned char* emarks, GeomProp* gp) {
    TraceFrame frame(kTraceCurvatureProp, "poly2CalcCurvatureProp");
    curvatureByMethod(mesh, emarks, kStandardMethod, kStandardRadius, gp);
    return 0;
}

int poly2CalcCurvatureProp2(const MeshData& mesh, const unsigned char* emarks, const PropParam& pp,
                            GeomProp* gp) {
    TraceFrame frame(kTraceCurvatureProp, "poly2CalcCurvatureProp2");
    traceInt("proppara.smoothflg=", pp.smoothflg);
    traceInt("proppara.smethod=", pp.smethod);
    traceInt("proppara.numloop=", pp.numloop);
    traceReal("proppara.relax=", pp.relax);
    traceInt("proppara.cmethod=", pp.cmethod);
    traceReal("proppara.exrate=", pp.exrate);
    curvatureByMethod(mesh, emarks, pp.cmethod, pp.exrate, gp);
    return 0;
}

static void traceGeometricParams(const SysParam& sys, const SegParam& seg, const SubParam& sub) {
    traceInt("nsmooth=", sys.nsmooth);
    traceInt("csmooth=", sys.csmooth);
    traceReal("flatval=", seg.flatval);
    traceInt("clevel=", sub.clevel);
    traceReal("underrate=", sub.underrate);
}

// The steps after the value lines: polygon properties, curvature by the standard or the
// "proppara." method (pp null for the standard one), the smoother of sys.csmooth.
static int geometricSteps(const MeshData& mesh, const unsigned char* emarks, const SysParam& sys,
                          const SegParam& seg, const SmoothParam& smooth, const SubParam& sub,
                          const PropParam* pp, PolygonProp* prop, GeomProp* gp) {
    SmoothParam copy = smooth;
    int status = srfit2CalcPolygonProp(mesh, emarks, sys.nsmooth, &copy, prop);
    if (status != 0) return status;
    if (pp == nullptr) {
        status = poly2CalcCurvatureProp(mesh, emarks, gp);
    } else {
        status = poly2CalcCurvatureProp2(mesh, emarks, *pp, gp);
    }
    if (status != 0) return status;
    switch (sys.csmooth) {
        case 1:
            return poly2SmoothCurvatureProp(mesh, *prop, emarks, seg.flatval, gp);
        case 2:
            return poly2SmoothCurvatureProp2(mesh, *prop, emarks, gp);
        case 3:
            return poly2SmoothCurvatureProp3(mesh, *prop, emarks, sub.clevel, sub.underrate, gp);
        default:
            return 0;
    }
}

int superCalcGeometricProp(const MeshData& mesh, const unsigned char* emarks, const SysParam& sys,
                           const SegParam& seg, const SmoothParam& smooth, const SubParam& sub,
                           PolygonProp* prop, GeomProp* gp) {
    TraceFrame frame(kTraceGeometricProp, "superCalcGeometricProp");
    traceGeometricParams(sys, seg, sub);
    const int status = geometricSteps(mesh, emarks, sys, seg, smooth, sub, nullptr, prop, gp);
    if (status != 0) traceError(kTraceGeometricProp, status);
    return status;
}

// The steps of smoothflg 2 on a smoothed copy of the mesh; the copy is released before return.
static int geometricStepsOnSmoothedCopy(const MeshData& mesh, const unsigned char* emarks,
                                        const SysParam& sys, const SegParam& seg,
                                        const SmoothParam& smooth, const SubParam& sub,
                                        const PropParam& pp, PolygonProp* prop, GeomProp* gp) {
    MeshData copy;
    int status = mesh3CopyMeshData(mesh, &copy);
    if (status == 0) status = poly2SmoothPolygon(&copy, pp.smethod, pp.numloop, pp.relax);
    if (status == 0 && pp.objout != 0) status = poly2WriteSmoothObjFile(copy);
    if (status == 0) status = geometricSteps(copy, emarks, sys, seg, smooth, sub, &pp, prop, gp);
    mesh3FreMeshData(&copy);
    return status;
}

int superCalcGeometricProp2(const MeshData& mesh, const unsigned char* emarks, const SysParam& sys,
                            const SegParam& seg, const SmoothParam& smooth, const SubParam& sub,
                            const PropParam& pp, PolygonProp* prop, GeomProp* gp) {
    TraceFrame frame(kTraceGeometricProp, "superCalcGeometricProp2");
    traceInt("proppara.smoothflg=", pp.smoothflg);
    traceGeometricParams(sys, seg, sub);
    // Every smoothflg other than 2 runs the steps on the mesh itself, so that the polygon and
    // curvature properties that the region stages read are always filled.
    const int status =
        pp.smoothflg == 2
            ? geometricStepsOnSmoothedCopy(mesh, emarks, sys, seg, smooth, sub, pp, prop, gp)
            : geometricSteps(mesh, emarks, sys, seg, smooth, sub, &pp, prop, gp);
    if (status != 0) traceError(kTraceGeometricProp, status);
    return status;
}
