#include "segment/proxy.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <vector>

#include "bspline/basesurf.h"
#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/gridsurf.h"
#include "bspline/knots.h"
#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "mesh/loopgeom.h"
#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/polyset.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceFit = 27139;
static constexpr int kTraceError = 27450;
static constexpr int kTraceGen = 26501;
static constexpr int kTraceZone = 26828;
static constexpr int kTraceFlex = 26732;

// Angle in degrees of a line pair from the absolute cosine: 0 once it reaches 1.
static double lineAngle(double c) {
    return c < 1.0 ? std::acos(c) * 180.0 / std::numbers::pi : 0.0;
}

namespace {

// The vertex set of a polygon set with its coordinates.
struct VertexSet {
    int count = 0;
    std::vector<int> vrtx;
    std::vector<double> xyz;
};

}  // namespace

// Gathers the distinct corners of the n listed loops (room for three per loop) and their
// coordinates. Returns the status of polyGetLoopSetVrtx.
static int gatherVertexSet(const MeshData& mesh, int n, const int* loops, VertexSet* set) {
    const size_t room = 3 * static_cast<size_t>(n > 0 ? n : 0);
    set->vrtx.assign(room, 0);
    set->count = 0;
    const int status =
        polyGetLoopSetVrtx(mesh, n, loops, static_cast<int>(room), &set->count, set->vrtx.data());
    if (status != 0) return status;
    set->xyz.assign(3 * static_cast<size_t>(set->count), 0.0);
    for (int i = 0; i < set->count; i++) meshVrtxPoint(mesh, set->vrtx[i], &set->xyz[3 * i]);
    return 0;
}

// The vertex set of the nv listed vertices with their coordinates.
static void vertexSetOf(const MeshData& mesh, int nv, const int* vrtx, VertexSet* set) {
    set->count = nv > 0 ? nv : 0;
    set->vrtx.assign(vrtx, vrtx + set->count);
    set->xyz.assign(3 * static_cast<size_t>(set->count), 0.0);
    for (int i = 0; i < set->count; i++) meshVrtxPoint(mesh, set->vrtx[i], &set->xyz[3 * i]);
}

// The local coordinates of point p about centre in the frame axis.
static void toLocal(const double p[3], const double centre[3], const LocalAxis& axis,
                    double local[3]) {
    const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    local[0] = mathVecDot3(d, axis.axis0);
    local[1] = mathVecDot3(d, axis.axis1);
    local[2] = mathVecDot3(d, axis.axis2);
}

// Fits the quadric to the vertex set in the frame (centre, axis): surf gets type 2 with six
// coefficients, *resid the mean absolute residual. Returns the status of pntsGenPolySrf2.
static int fitQuadric(const VertexSet& set, const double centre[3], const LocalAxis& axis,
                      PolySrf* surf, double* resid) {
    const int nv = set.count;
    std::vector<double> local(3 * static_cast<size_t>(nv), 0.0);
    for (int i = 0; i < nv; i++) toLocal(&set.xyz[3 * i], centre, axis, &local[3 * i]);
    PolySrf fit{};
    const int status = pntsGenPolySrf2(nv, local.data(), fit.coef);
    if (status != 0) return status;
    double sum = 0.0;
    for (int i = 0; i < nv; i++) {
        const double* q = &local[3 * i];
        sum += std::fabs(q[2] - pntsEvalPolySrf(q, 2, fit.coef));
    }
    *resid = nv > 0 ? sum / nv : 0.0;
    fit.type = 2;
    *surf = fit;
    return 0;
}

// The quadric proxy of a vertex set in its own frame: see srfitCalcPolySetSrf2.
static int quadricOfSet(const VertexSet& set, double centre[3], LocalAxis* axis, PolySrf* surf,
                        double* resid) {
    double frame[3][3];
    pntsCalcAxis3D(set.count, set.xyz.data(), centre, frame);  // the frame is used whatever
    std::memcpy(axis->axis0, frame[0], sizeof(axis->axis0));
    std::memcpy(axis->axis1, frame[1], sizeof(axis->axis1));
    std::memcpy(axis->axis2, frame[2], sizeof(axis->axis2));
    return fitQuadric(set, centre, *axis, surf, resid);
}

int srfitCalcPolySetSrf2(const MeshData& mesh, int n, const int* loops, double centre[3],
                         LocalAxis* axis, PolySrf* surf, double* resid) {
    TraceFrame trace(kTraceFit, "srfitCalcPolySetSrf2");
    *resid = 0.0;
    VertexSet set;
    int status = gatherVertexSet(mesh, n, loops, &set);
    if (status != 0) {
        traceError(kTraceFit, status);
        return status;
    }
    status = quadricOfSet(set, centre, axis, surf, resid);
    if (status != 0) traceError(kTraceFit, status);
    return status;
}

int srfitCalcVrtxSetSrf2(const MeshData& mesh, int nv, const int* vrtx, double centre[3],
                         LocalAxis* axis, PolySrf* surf, double* resid) {
    TraceFrame trace(kTraceFit, "srfitCalcVrtxSetSrf2");
    *resid = 0.0;
    VertexSet set;
    vertexSetOf(mesh, nv, vrtx, &set);
    const int status = quadricOfSet(set, centre, axis, surf, resid);
    if (status != 0) traceError(kTraceFit, status);
    return status;
}

// The quadric height surface of the vertex set vrtx[0..nv-1] in the given frame: the course of
// srfitCalcVrtxSetSrf1 without its trace frame.
static int quadricOfVertices(const MeshData& mesh, int nv, const int* vrtx, const double centre[3],
                             const LocalAxis& axis, PolySrf* surf, double* resid) {
    *resid = 0.0;
    VertexSet set;
    vertexSetOf(mesh, nv, vrtx, &set);
    return fitQuadric(set, centre, axis, surf, resid);
}

int srfitCalcPolySetSrf1(const MeshData& mesh, int n, const int* loops, const double centre[3],
                         const LocalAxis& axis, PolySrf* surf, double* resid) {
    TraceFrame trace(kTraceFit, "srfitCalcPolySetSrf1");
    *resid = 0.0;
    VertexSet set;
    int status = gatherVertexSet(mesh, n, loops, &set);
    if (status == 0) status = fitQuadric(set, centre, axis, surf, resid);
    if (status != 0) traceError(kTraceFit, status);
    return status;
}

int srfitCalcPolySetSrf1OfCorners(const MeshData& mesh, int nv, const int* vrtx,
                                  const double centre[3], const LocalAxis& axis, PolySrf* surf,
                                  double* resid) {
    TraceFrame trace(kTraceFit, "srfitCalcPolySetSrf1");
    const int status = quadricOfVertices(mesh, nv, vrtx, centre, axis, surf, resid);
    if (status != 0) traceError(kTraceFit, status);
    return status;
}

int srfitCalcVrtxSetSrf1(const MeshData& mesh, int nv, const int* vrtx, const double centre[3],
                         const LocalAxis& axis, PolySrf* surf, double* resid) {
    TraceFrame trace(kTraceFit, "srfitCalcVrtxSetSrf1");
    const int status = quadricOfVertices(mesh, nv, vrtx, centre, axis, surf, resid);
    if (status != 0) traceError(kTraceFit, status);
    return status;
}

int srfitCalcFlatSrf(const MeshData& mesh, int n, const int* loops, double centre[3],
                     LocalAxis* axis) {
    TraceFrame trace(kTraceFit, "srfitCalcFlatSrf");
    VertexSet set;
    int status = gatherVertexSet(mesh, n, loops, &set);
    if (status != 0) {
        traceError(kTraceFit, status);
        return status;
    }
    double mean[3], frame[3][3];
    status = pntsCalcAxis3D(set.count, set.xyz.data(), mean, frame);
    if (status != 0) {
        traceError(kTraceFit, status);
        return status;
    }
    std::memcpy(axis->axis0, frame[0], sizeof(axis->axis0));
    std::memcpy(axis->axis1, frame[1], sizeof(axis->axis1));
    std::memcpy(axis->axis2, frame[2], sizeof(axis->axis2));
    const double* N = axis->axis2;
    double best = 1e100;
    int chosen = -1;
    for (int j = 0; j < n; j++) {
        int ncorner = 0;
        double area = 0.0, nrm[3];
        if (polyCalcLoopNormal(mesh, loops[j], kPolygonWalkLimit, &ncorner, &area, nrm) != 0)
            continue;
        if (mathVecDot3(nrm, N) < 0.0)
            for (double& v : nrm) v = -v;
        const double d[3] = {N[0] - nrm[0], N[1] - nrm[1], N[2] - nrm[2]};
        const double D = mathVecDot3(d, d);
        if (D < best) {
            best = D;
            chosen = loops[j];
        }
    }
    if (chosen < 0) {
        traceError(kTraceFit, 1);
        return 1;
    }
    int ncorner = 0;
    status = polyCalcLoopCenter(mesh, chosen, &ncorner, centre);
    if (status != 0) traceError(kTraceFit, status);
    return status;
}

// The walk of loop l read through means: 0 with its corner mean in m for a triangle, 4 for a
// polygon of another size, else the walk status. A loop outside the mesh's table is walked.
static int cornerMean(const MeshData& mesh, int l, TriangleMeans* means, double m[3]) {
    PolygonWalk w;
    if (means == nullptr || l < 0 || l >= mesh.loop.num) {
        const int status = srfitWalkPolygon(mesh, l, &w);
        if (status != 0) return status;
        if (w.count != 3) return 4;
        srfitTriangleCentroid(mesh, w, m);
        return 0;
    }
    const std::size_t at = static_cast<std::size_t>(l);
    if (means->state.size() != static_cast<std::size_t>(mesh.loop.num)) {
        means->state.assign(static_cast<std::size_t>(mesh.loop.num), -1);
        means->mean.assign(static_cast<std::size_t>(mesh.loop.num), {0.0, 0.0, 0.0});
    }
    if (means->state[at] < 0) {
        const int status = srfitWalkPolygon(mesh, l, &w);
        if (status != 0) {
            means->state[at] = static_cast<signed char>(status);
        } else if (w.count != 3) {
            means->state[at] = 4;
        } else {
            srfitTriangleCentroid(mesh, w, means->mean[at].data());
            means->state[at] = 0;
        }
    }
    if (means->state[at] == 0)
        for (int d = 0; d < 3; d++) m[d] = means->mean[at][static_cast<std::size_t>(d)];
    return means->state[at];
}

// The common course of the error routines: for each triangle of the list, measure(j, m, nP)
// with the mean m of its corners and its stored normal nP writes dist[j] and angle[j]; it
// returns 0 or a status that ends the walk. means, when given, keeps the corner means. Returns 0,
// the walk status or that status.
template <class Measure>
static int measureTriangles(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                            TriangleMeans* means, Measure&& measure) {
    for (int j = 0; j < n; j++) {
        const int l = loops[j];
        double m[3];
        const int status = cornerMean(mesh, l, means, m);
        if (status == 4) continue;
        if (status != 0) return status;
        const std::array<float, 3>& f = prop.normal[static_cast<size_t>(l)];
        const double nP[3] = {f[0], f[1], f[2]};
        const int mstatus = measure(j, m, nP);
        if (mstatus != 0) return mstatus;
    }
    return 0;
}

int srfitCalcErrorFlatSrf(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                          const double centre[3], const LocalAxis& axis, double* dist,
                          double* angle) {
    TraceFrame trace(kTraceError, "srfitCalcErrorFlatSrf");
    const int status = measureTriangles(
        mesh, prop, n, loops, nullptr, [&](int j, const double m[3], const double nP[3]) {
            const double d[3] = {m[0] - centre[0], m[1] - centre[1], m[2] - centre[2]};
            dist[j] = std::fabs(mathVecDot3(d, axis.axis2));
            angle[j] = lineAngle(std::fabs(mathVecDot3(nP, axis.axis2)));
            return 0;
        });
    if (status != 0) traceError(kTraceError, status);
    return status;
}

// The unit normal in local coordinates of the height surface at (x, y). Returns 0; 1 for a
// degree type outside 0 to 4.
static int surfaceNormal(const PolySrf& surf, const double uv[2], double normal[3]) {
    const double* c = surf.coef;
    switch (surf.type) {
        case 0:
            normal[0] = 0.0;
            normal[1] = 0.0;
            normal[2] = 1.0;
            return 0;
        case 1:
            normal[0] = -c[0];
            normal[1] = -c[1];
            normal[2] = 1.0;
            mathVecNormalize3(normal);
            return 0;
        case 2:
            normal[0] = -(2.0 * c[0] * uv[0] + c[1] * uv[1] + c[3]);
            normal[1] = -(c[1] * uv[0] + 2.0 * c[2] * uv[1] + c[4]);
            normal[2] = 1.0;
            mathVecNormalize3(normal);
            return 0;
        case 3:
            pntsCalcPolySrfNorm3(uv, c, normal);
            return 0;
        case 4:
            pntsCalcPolySrfNorm4(uv, c, normal);
            return 0;
        default:
            return 1;
    }
}

int srfitCalcErrorPolySetSrf(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                             const double centre[3], const LocalAxis& axis, const PolySrf& surf,
                             double* dist, double* angle) {
    TraceFrame trace(kTraceError, "srfitCalcErrorPolySetSrf");
    auto measure = [&](int j, const double m[3], const double nP[3]) {
        double q[3];
        toLocal(m, centre, axis, q);
        double normal[3];
        if (surfaceNormal(surf, q, normal) != 0) return 1;
        dist[j] = std::fabs(q[2] - pntsEvalPolySrf(q, surf.type, surf.coef));
        const double local[3] = {mathVecDot3(nP, axis.axis0), mathVecDot3(nP, axis.axis1),
                                 mathVecDot3(nP, axis.axis2)};
        angle[j] = lineAngle(std::fabs(mathVecDot3(normal, local)));
        return 0;
    };
    const int status = measureTriangles(mesh, prop, n, loops, nullptr, measure);
    if (status != 0) traceError(kTraceError, status);
    return status;
}

// The region loop shared by the proxy generators: for every flagged, non-empty region of
// regionOf, fits its quadric proxy into proxies[i], then runs measure(i, n, list, proxy, d, a) on
// the region's n loops; when it returns 0 the per-loop distances d and angles a go into dist and
// angle at the region's loops. Regions whose fit or measure fails keep what the caller set.
// Returns 0, or the polygon-set status.
template <class Measure>
static int measureRegionProxies(const MeshData& mesh, int nregion, const unsigned char* flags,
                                const int* regionOf, PolyProxy* proxies, double* dist,
                                double* angle, Measure measure) {
    PolygonSet set;
    const int status = srfitGenPolygonSet(mesh.loop.num, nregion, regionOf, &set);
    if (status != 0) return status;
    std::vector<double> d, a;
    for (int i = 1; i <= nregion; i++) {
        if (flags[i] == 0 || set.count[i] == 0) continue;
        traceInt("iregion=", i);
        const int n = set.count[i];
        const int* list = &set.list[static_cast<size_t>(set.start[i])];
        PolyProxy p{};
        double resid = 0.0;
        if (srfitCalcPolySetSrf2(mesh, n, list, p.centre, &p.axis, &p.surf, &resid) != 0) continue;
        proxies[i] = p;
        d.assign(static_cast<size_t>(n), 0.0);
        a.assign(static_cast<size_t>(n), 0.0);
        if (measure(i, n, list, p, d.data(), a.data()) != 0) continue;
        for (int j = 0; j < n; j++) {
            dist[list[j]] = d[static_cast<size_t>(j)];
            angle[list[j]] = a[static_cast<size_t>(j)];
        }
    }
    srfitFrePolygonSet(&set);
    return 0;
}

int srfitGenSecondPolySurf(const MeshData& mesh, const PolygonProp& prop, int nregion,
                           const unsigned char* flags, const int* regionOf, PolyProxy* proxies,
                           double* dist, double* angle) {
    TraceFrame trace(kTraceGen, "srfitGenSecondPolySurf");
    const int npoly = mesh.loop.num;
    for (int l = 0; l < npoly; l++) dist[l] = angle[l] = 0.0;
    for (int i = 0; i <= nregion; i++) proxies[i] = PolyProxy{};
    const int status = measureRegionProxies(
        mesh, nregion, flags, regionOf, proxies, dist, angle,
        [&](int, int n, const int* list, const PolyProxy& p, double* d, double* a) {
            return srfitCalcErrorPolySetSrf(mesh, prop, n, list, p.centre, p.axis, p.surf, d, a);
        });
    if (status != 0) traceError(kTraceGen, status);
    return status;
}

int srfitMultiRegionGrowGenProxyZone1(int n, const int* loops, const std::array<float, 3>* centroid,
                                      int nlabel, const unsigned char* flags,
                                      const PolyProxy* proxies, const int* labelOf, double* zone0,
                                      double* zone1) {
    TraceFrame trace(kTraceZone, "srfitMultiRegionGrowGenProxyZone1");
    std::vector<int> count(static_cast<size_t>(nlabel > 0 ? nlabel : 0) + 1, 0);
    for (int L = 0; L <= nlabel; L++) zone0[L] = zone1[L] = 0.0;
    for (int j = 0; j < n; j++) {
        const int L = labelOf[loops[j]];
        if (L < 0 || L > nlabel) continue;
        const PolyProxy& p = proxies[L];
        const double d[3] = {centroid[j][0] - p.centre[0], centroid[j][1] - p.centre[1],
                             centroid[j][2] - p.centre[2]};
        zone0[L] += std::fabs(mathVecDot3(d, p.axis.axis0));
        zone1[L] += std::fabs(mathVecDot3(d, p.axis.axis1));
        count[static_cast<size_t>(L)]++;
    }
    for (int L = 1; L <= nlabel; L++) {
        const int c = count[static_cast<size_t>(L)];
        if (flags[L] == 0 || c == 0) continue;
        zone0[L] = 2.0 * zone0[L] / c;
        zone1[L] = 2.0 * zone1[L] / c;
    }
    return 0;
}

// The frame (centre, axis) as the kernel's origin and axis rows.
static void frameRows(const LocalAxis& axis, double rows[3][3]) {
    for (int d = 0; d < 3; d++) {
        rows[0][d] = axis.axis0[d];
        rows[1][d] = axis.axis1[d];
        rows[2][d] = axis.axis2[d];
    }
}

// The least-squares surface of the vertex set guided by the quadric, or the fair surface when the
// fitted net is more than three times longer along u or v. fair is in model coordinates already.
// Returns 0 or the status of the form values, the fit or the copy.
static int fitOrFair(const VertexSet& set, const double centre[3], const double rows[3][3],
                     const PolySrf& surf, int d, const double xr[2], const double yr[2],
                     const Bsf& fair, int* made, Bsf* surface) {
    double su = 0.0, sv = 0.0;
    int status = cagd2CalcFormPropBsf(fair, &su, &sv);
    if (status != 0) return status;
    Bsf fitted;
    int fmade = 0;
    std::vector<double> resid(static_cast<size_t>(set.count), 0.0);
    status = cagdCreBaseBsf(set.count, set.xyz.data(), centre, rows, xr, yr, 1.0, 1.0, d, d - 1, d,
                            d - 1, 2, xr, 2, yr, 0.0002, surf.type, surf.coef, &fmade, &fitted,
                            resid.data());
    if (status != 0) {
        cagdFreBsf(&fitted);
        return status;
    }
    double bu = 0.0, bv = 0.0;
    status = cagd2CalcFormPropBsf(fitted, &bu, &bv);
    if (status == 0) {
        *made = 1;
        status = cagdCopyBsf(bu > 3.0 * su || bv > 3.0 * sv ? fair : fitted, surface);
    }
    cagdFreBsf(&fitted);
    return status;
}

// The flex proxy of degree d (2 or 3) over a vertex set: see srfitCalcSecondFlexSurf.
static int flexOfSet(const VertexSet& set, const double centre[3], const LocalAxis& axis,
                     const PolySrf& surf, int d, int* made, Bsf* surface) {
    int status = 0;
    double xr[2] = {1e100, -1e100}, yr[2] = {1e100, -1e100};
    for (int i = 0; i < set.count; i++) {
        double q[3];
        toLocal(&set.xyz[3 * static_cast<size_t>(i)], centre, axis, q);
        xr[0] = std::min(xr[0], q[0]);
        xr[1] = std::max(xr[1], q[0]);
        yr[0] = std::min(yr[0], q[1]);
        yr[1] = std::max(yr[1], q[1]);
    }
    // An empty or degenerate set gives no usable parameter rectangle: refuse it.
    if (set.count == 0) return 1;
    if (xr[1] - xr[0] <= 1e-10) return 2;
    if (yr[1] - yr[0] <= 1e-10) return 4;
    double rows[3][3];
    frameRows(axis, rows);
    if (set.count < 8) {
        traceInt("**few_polygon_pntnum=", set.count);
        const double wx = 0.5 * (xr[1] - xr[0]), wy = 0.5 * (yr[1] - yr[0]);
        const double ur[2] = {xr[0] - wx, xr[1] + wx}, vr[2] = {yr[0] - wy, yr[1] + wy};
        status = cagdCreGeneralPlane(centre, rows, ur, vr, made, surface);
    } else {
        Bsf fair;
        status = cagd2CrePolyFairBsf(surf.type, surf.coef, d, d, 1, 1, xr, yr, &fair);
        if (status == 0) status = cagdTranGlBsf(centre, rows, &fair);
        if (status == 0 && set.count < 24) {
            *made = 1;
            status = cagdCopyBsf(fair, surface);
        } else if (status == 0) {
            status = fitOrFair(set, centre, rows, surf, d, xr, yr, fair, made, surface);
        }
        cagdFreBsf(&fair);
    }
    if (status != 0) return status;
    const double lu = surface->brku[static_cast<size_t>(surface->nsgmu)] - surface->brku[0];
    const double lv = surface->brkv[static_cast<size_t>(surface->nsgmv)] - surface->brkv[0];
    const double ur[2] = {surface->brku[0] - 0.2 * lu,
                          surface->brku[static_cast<size_t>(surface->nsgmu)] + 0.2 * lu};
    const double vr[2] = {surface->brkv[0] - 0.2 * lv,
                          surface->brkv[static_cast<size_t>(surface->nsgmv)] + 0.2 * lv};
    return cagdExpandBsf(ur, vr, surface);
}

// The flex proxy of degree d (2 or 3): see srfitCalcSecondFlexSurf.
static int calcFlexSurf(const MeshData& mesh, int n, const int* loops, const double centre[3],
                        const LocalAxis& axis, const PolySrf& surf, int d, int* made,
                        Bsf* surface) {
    *made = 0;
    cagdFreBsf(surface);
    VertexSet set;
    const int status = gatherVertexSet(mesh, n, loops, &set);
    if (status != 0) return status;
    return flexOfSet(set, centre, axis, surf, d, made, surface);
}

// The second-degree flex surface of the vertex set vrtx[0..nv-1]: the course of
// srfitCalcVrtxSetSecondFlexSurf without its trace frame.
static int secondFlexOfVertices(const MeshData& mesh, int nv, const int* vrtx,
                                const double centre[3], const LocalAxis& axis, const PolySrf& surf,
                                int* made, FlexProxy* surface) {
    *made = 0;
    cagdFreBsf(surface);
    VertexSet set;
    vertexSetOf(mesh, nv, vrtx, &set);
    return flexOfSet(set, centre, axis, surf, 2, made, surface);
}

int srfitCalcSecondFlexSurf(const MeshData& mesh, int n, const int* loops, const double centre[3],
                            const LocalAxis& axis, const PolySrf& surf, int* made,
                            FlexProxy* surface) {
    TraceFrame trace(kTraceFlex, "srfitCalcSecondFlexSurf");
    const int status = calcFlexSurf(mesh, n, loops, centre, axis, surf, 2, made, surface);
    if (status != 0) traceError(kTraceFlex, status);
    return status;
}

int srfitCalcSecondFlexSurfOfCorners(const MeshData& mesh, int nv, const int* vrtx,
                                     const double centre[3], const LocalAxis& axis,
                                     const PolySrf& surf, int* made, FlexProxy* surface) {
    TraceFrame trace(kTraceFlex, "srfitCalcSecondFlexSurf");
    const int status = secondFlexOfVertices(mesh, nv, vrtx, centre, axis, surf, made, surface);
    if (status != 0) traceError(kTraceFlex, status);
    return status;
}

int srfitCalcThirdFlexSurf(const MeshData& mesh, int n, const int* loops, const double centre[3],
                           const LocalAxis& axis, const PolySrf& surf, int* made,
                           FlexProxy* surface) {
    TraceFrame trace(kTraceFlex, "srfitCalcThirdFlexSurf");
    const int status = calcFlexSurf(mesh, n, loops, centre, axis, surf, 3, made, surface);
    if (status != 0) traceError(kTraceFlex, status);
    return status;
}

int srfitCalcVrtxSetSecondFlexSurf(const MeshData& mesh, int nv, const int* vrtx,
                                   const double centre[3], const LocalAxis& axis,
                                   const PolySrf& surf, int* made, FlexProxy* surface) {
    TraceFrame trace(kTraceFlex, "srfitCalcVrtxSetSecondFlexSurf");
    const int status = secondFlexOfVertices(mesh, nv, vrtx, centre, axis, surf, made, surface);
    if (status != 0) traceError(kTraceFlex, status);
    return status;
}

// The errors of one triangle with corner mean m and stored normal nP against surface, written to
// *dist and *angle; see srfitCalcErrorFlexSurf.
static void measureFlex(const FlexProxy& surface, const double m[3], const double nP[3],
                        double* dist, double* angle) {
    double uv[2], foot[3];
    if (cagdProjPntBsfInit(surface, m, uv, foot) != 0) return;
    // The normal at the foot comes from the rows the projection evaluated there.
    double normal[3];
    int nstatus = 0;
    if (cagdProjPntBsfNorm(surface, m, uv, foot, normal, &nstatus) != 0) return;
    const double v[3] = {m[0] - foot[0], m[1] - foot[1], m[2] - foot[2]};
    const double sq = mathVecDot3(v, v);
    *dist = sq > 1e-100 ? std::sqrt(sq) : 0.0;
    if (nstatus != 0) return;
    const double nn = mathVecDot3(normal, normal);
    if (nn < 1e-100) {
        normal[0] = normal[1] = normal[2] = 0.0;
    } else {
        const double len = std::sqrt(nn);
        for (double& c : normal) c /= len;
    }
    *angle = lineAngle(std::fabs(mathVecDot3(nP, normal)));
}

// Every triangle of the list measured against surface, in list order (see srfitCalcErrorFlexSurf;
// the caller holds the trace frame).
static int measureAllFlex(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                          const FlexProxy& surface, double* dist, double* angle,
                          TriangleMeans* means) {
    auto measure = [&](int j, const double m[3], const double nP[3]) {
        measureFlex(surface, m, nP, &dist[j], &angle[j]);
        return 0;
    };
    const int status = measureTriangles(mesh, prop, n, loops, means, measure);
    if (status != 0) traceError(kTraceError, status);
    return status;
}

int srfitCalcErrorFlexSurf(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                           const FlexProxy& surface, double* dist, double* angle,
                           TriangleMeans* means) {
    TraceFrame trace(kTraceError, "srfitCalcErrorFlexSurf");
    return measureAllFlex(mesh, prop, n, loops, surface, dist, angle, means);
}

// A triangle of a capped measure whose walk succeeded: its place in the list, its corner mean and
// its stored normal.
namespace {
struct WalkedTriangle {
    int j;
    double m[3];
    double nP[3];
};
}  // namespace

int srfitCalcErrorFlexSurfCapped(const MeshData& mesh, const PolygonProp& prop, int n,
                                 const int* loops, const FlexProxy& surface, double angleCap,
                                 double* dist, double* angle, int* cut, TriangleMeans* means) {
    TraceFrame trace(kTraceError, "srfitCalcErrorFlexSurf");
    *cut = 0;
    // A rational surface may report a zero weight on the log while it is evaluated: it is measured
    // in full, in list order.
    if (surface.nwgtu * surface.nwgtv != 0)
        return measureAllFlex(mesh, prop, n, loops, surface, dist, angle, means);
    // Every loop is walked first, in list order, so that a failing walk is reported as there.
    std::vector<WalkedTriangle> walked;
    walked.reserve(static_cast<std::size_t>(std::max(n, 0)));
    const int status = measureTriangles(
        mesh, prop, n, loops, means, [&](int j, const double m[3], const double nP[3]) {
            walked.push_back({j, {m[0], m[1], m[2]}, {nP[0], nP[1], nP[2]}});
            return 0;
        });
    if (status != 0) {
        // The triangles before the failing one are measured in list order, each while the angles
        // before it, divided by n, are not above angleCap.
        double sum = 0.0;
        for (const WalkedTriangle& t : walked) {
            measureFlex(surface, t.m, t.nP, &dist[t.j], &angle[t.j]);
            sum += angle[t.j];
            if (sum / n > angleCap) {
                *cut = 1;
                break;
            }
        }
        traceError(kTraceError, status);
        return status;
    }
    // The last triangles of a list (those of a candidate joined to a group) fit worst, so they are
    // measured first. The measure stops once the angles measured, summed in that order, exceed
    // n * angleCap by more than any difference that summing the same angles (none negative) in
    // another order can make: the sum of all n in list order is then above n * angleCap as well.
    // Each projection depends on its point and the surface alone, so the values written are those
    // of a measure in list order.
    const double total = static_cast<double>(n) * angleCap;
    const double margin = 1e-9 + static_cast<double>(n) * 0x1p-50;
    const double limit = std::isinf(total) ? total : total + std::fabs(total) * margin;
    double sum = 0.0;
    for (std::size_t i = walked.size(); i-- > 0;) {
        const WalkedTriangle& t = walked[i];
        measureFlex(surface, t.m, t.nP, &dist[t.j], &angle[t.j]);
        sum += angle[t.j];
        if (sum > limit) {
            *cut = 1;
            break;
        }
    }
    return 0;
}

// The quadric and flex proxies of degree d of every flagged region: see srfitGenSecondFlexSurf.
static int genFlexSurf(const MeshData& mesh, const PolygonProp& prop, int nregion,
                       const unsigned char* flags, const int* regionOf, int d, PolyProxy* proxies,
                       Bsf* surfaces, double* dist, double* angle) {
    const int npoly = mesh.loop.num;
    for (int l = 0; l < npoly; l++) dist[l] = angle[l] = 0.0;
    for (int i = 0; i <= nregion; i++) {
        proxies[i] = PolyProxy{};
        cagdFreBsf(&surfaces[i]);  // the array owns its surfaces: release before zeroing
    }
    return measureRegionProxies(
        mesh, nregion, flags, regionOf, proxies, dist, angle,
        [&](int i, int n, const int* list, const PolyProxy& p, double* dd, double* aa) {
            int made = 0;
            const int fstatus = d == 2 ? srfitCalcSecondFlexSurf(mesh, n, list, p.centre, p.axis,
                                                                 p.surf, &made, &surfaces[i])
                                       : srfitCalcThirdFlexSurf(mesh, n, list, p.centre, p.axis,
                                                                p.surf, &made, &surfaces[i]);
            if (fstatus != 0 || made != 1) return 1;
            return srfitCalcErrorFlexSurf(mesh, prop, n, list, surfaces[i], dd, aa);
        });
}

int srfitGenSecondFlexSurf(const MeshData& mesh, const PolygonProp& prop, int nregion,
                           const unsigned char* flags, const int* regionOf, PolyProxy* proxies,
                           FlexProxy* surfaces, double* dist, double* angle) {
    TraceFrame trace(kTraceGen, "srfitGenSecondFlexSurf");
    const int status =
        genFlexSurf(mesh, prop, nregion, flags, regionOf, 2, proxies, surfaces, dist, angle);
    if (status != 0) traceError(kTraceGen, status);
    return status;
}

int srfitGenThirdFlexSurf(const MeshData& mesh, const PolygonProp& prop, int nregion,
                          const unsigned char* flags, const int* regionOf, PolyProxy* proxies,
                          FlexProxy* surfaces, double* dist, double* angle) {
    TraceFrame trace(kTraceGen, "srfitGenThirdFlexSurf");
    const int status =
        genFlexSurf(mesh, prop, nregion, flags, regionOf, 3, proxies, surfaces, dist, angle);
    if (status != 0) traceError(kTraceGen, status);
    return status;
}
