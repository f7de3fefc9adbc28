#include "surftools/projector.h"

#include <cmath>
#include <cstddef>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "mesh/curvtensor.h"
#include "mesh/sharpedge.h"
#include "mesh/walk.h"
#include "numerics/curvature.h"
#include "numerics/eigen.h"
#include "numerics/localaxis.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "surftools/conformal.h"
#include "surftools/extregion.h"
#include "surftools/projection.h"

static constexpr int kTraceProjector = 26233;
static constexpr int kTraceCurveProjector = 26781;

static constexpr double kSharpAngle = 30.0;       // crease angle of the sharp edges
static constexpr int kMinPolygons = 32;           // smaller regions keep the region frame
static constexpr double kFlatAngleMesh = 30.0;    // variant 1: flatter regions keep the frame
static constexpr double kFlatAngleSurf = 15.0;    // variants 2 to 5
static constexpr double kTensorRadiusRate = 2.5;  // curvature neighbourhood in mean edge lengths
static constexpr double kMinDeterminant = 1e-30;
static constexpr double kMinCurvature = 1e-10;  // flatter vertices have no curvature centre
static constexpr int kSmoothPasses = 5;
static constexpr int kRingLimit = 256;
static constexpr double kMinGuideAngle = 10.0;
static constexpr double kMaxGuideAngle = 40.0;

// Region types that choose the form in variants 2 to 5.
static constexpr int kTypeSphere = 2;
static constexpr int kTypeCylinder = 3;
static constexpr int kTypeCone = 4;
static constexpr int kTypeFillet = 20;

int srfit3FreProjector(Projector* proj) {
    for (std::unique_ptr<Bcv>* slot : {&proj->sweepcrv, &proj->uguide, &proj->extracrv}) {
        if (*slot) cagdFreBcv(slot->get());
        slot->reset();
    }
    *proj = Projector{};
    return 0;
}

bool srfit3KeepGuideLine(double aveang) {
    return aveang >= kMinGuideAngle && aveang <= kMaxGuideAngle;
}

static double degrees(double rad) {
    const double pi = 2.0 * std::acos(0.0);
    return rad * 180.0 / pi;
}

static void copy3(const double a[3], double b[3]) {
    b[0] = a[0];
    b[1] = a[1];
    b[2] = a[2];
}

static LocalAxis regionFrame(const RegionProp& rp) {
    LocalAxis a;
    copy3(rp.axisX, a.axis0);
    copy3(rp.axisY, a.axis1);
    copy3(rp.axisZ, a.axis2);
    return a;
}

static void setFrame(const double origin[3], const LocalAxis& a, Projector* p) {
    copy3(origin, p->origin);
    copy3(a.axis0, p->axis0);
    copy3(a.axis1, p->axis1);
    copy3(a.axis2, p->axis2);
}

// A fresh deep copy of c in *slot. Returns 0 or the status of the copy (slot then empty).
static int storeCurve(const Bcv& c, std::unique_ptr<Bcv>* slot) {
    auto copy = std::make_unique<Bcv>();
    const int status = cagdCopyBcv(c, copy.get());
    if (status != 0) {
        cagdFreBcv(copy.get());
        return status;
    }
    *slot = std::move(copy);
    return 0;
}

// The scratch of one region and the stage's vertex-to-local-index map.
struct RegionWork {
    int npoly = 0;
    const int* polys = nullptr;
    int nv = 0;
    std::vector<int> vrtx;            // the region's vertices, ascending
    std::vector<double> pos;          // their positions
    std::vector<double> uv;           // their parameters on the simple surface (variants 2 to 5)
    std::vector<double> nrm;          // their unit normals
    std::vector<double> ctr;          // their curvature centres
    std::vector<unsigned char> hasn;  // 1 where the normal is defined
    std::vector<unsigned char> hasc;  // 1 where the curvature centre is defined
    std::vector<int> local;           // per mesh vertex: index in vrtx, or -1
};

// What every variant does first: the sharp edges and the edge statistics.
static int stageStart(const MeshData& mesh, std::vector<unsigned char>* sharp, double* meanEdge) {
    sharp->assign(static_cast<std::size_t>(mesh.edge.num > 0 ? mesh.edge.num : 0), 0);
    int status = srfitTraceSharpEdges(mesh, kSharpAngle, sharp->data());
    if (status != 0) return status;
    double emin = 0.0, emax = 0.0;
    return polyCalcEdgeLength(mesh, &emin, &emax, meanEdge);
}

// The start of region i in every variant: the region frame as paraform 1, then the region's
// polygons and vertices into w. *examine is false for a region of fewer than 32 polygons.
// Returns 0 or the status of the vertex listing.
static int startRegion(const MeshData& mesh, int i, const RegionProp& rp, const PolygonSet& set,
                       RegionWork* w, Projector* p, bool* examine) {
    traceInt("iregion=", i);
    p->paraform = 1;
    setFrame(rp.origin, regionFrame(rp), p);
    p->size = 0.0;
    *examine = false;
    w->npoly = 0;
    w->polys = nullptr;
    const std::size_t gi = static_cast<std::size_t>(i);
    if (gi < set.count.size() && gi < set.start.size()) {
        const long long s = set.start[gi], c = set.count[gi];
        if (s >= 0 && c > 0 && s + c <= static_cast<long long>(set.list.size())) {
            w->npoly = static_cast<int>(c);
            w->polys = &set.list[static_cast<std::size_t>(s)];
        }
    }
    if (w->npoly < kMinPolygons) return 0;
    const int cap = 3 * w->npoly;
    w->vrtx.assign(static_cast<std::size_t>(cap) + 1, 0);
    const int status = polyGetLoopSetVrtx(mesh, w->npoly, w->polys, cap, &w->nv, w->vrtx.data());
    if (status != 0) return status;
    const std::size_t nv = static_cast<std::size_t>(w->nv);
    w->pos.assign(3 * nv, 0.0);
    w->uv.assign(2 * nv, 0.0);
    w->nrm.assign(3 * nv, 0.0);
    w->ctr.assign(3 * nv, 0.0);
    w->hasn.assign(nv, 0);
    w->hasc.assign(nv, 0);
    for (int k = 0; k < w->nv; k++) {
        meshVrtxPoint(mesh, w->vrtx[k], &w->pos[3 * k]);
        w->local[w->vrtx[k]] = k;
    }
    *examine = true;
    return 0;
}

// Clears the vertex-to-local-index entries of the region's vertices.
static void endRegion(RegionWork* w) {
    for (int k = 0; k < w->nv; k++) w->local[w->vrtx[k]] = -1;
    w->nv = 0;
}

// The mean over the vertices with a normal of acos(c) in degrees, c = Z · n (its magnitude when
// `absolute`); c of 1 or more adds 0. 0 when no vertex has a normal.
static double flatness(const RegionWork& w, const double z[3], bool absolute) {
    double sum = 0.0;
    int count = 0;
    for (int k = 0; k < w.nv; k++) {
        if (!w.hasn[k]) continue;
        double c = mathVecDot3(z, &w.nrm[3 * k]);
        if (absolute) c = std::fabs(c);
        if (c < -1.0) c = -1.0;
        sum += c < 1.0 ? degrees(std::acos(c)) : 0.0;
        count++;
    }
    return count > 0 ? sum / count : 0.0;
}

// The ring neighbours of mesh vertex v, walked from its edge. Returns false when the ring breaks
// or passes 256 edges.
static bool vertexRing(const MeshData& mesh, int v, int* count, int nbrs[kRingLimit]) {
    *count = 0;
    const int e0 = mesh.vrtx.list[v].edge;
    int e = e0;
    for (int step = 0; step < kRingLimit; step++) {
        if (!meshEdgeIn(mesh, e)) return false;
        const MeshEdge& ed = mesh.edge.list[e];
        if (ed.start == v) {
            nbrs[(*count)++] = ed.end;
            e = ed.nextB;
        } else if (ed.end == v) {
            nbrs[(*count)++] = ed.start;
            e = ed.nextA;
        } else {
            return false;
        }
        if (e == e0) return true;
    }
    return false;
}

// Five passes of ring smoothing of the curvature centres, in place.
static void smoothCentres(const MeshData& mesh, RegionWork* w) {
    int nbrs[kRingLimit];
    for (int pass = 0; pass < kSmoothPasses; pass++) {
        for (int k = 0; k < w->nv; k++) {
            if (!w->hasc[k]) continue;
            int count = 0;
            if (!vertexRing(mesh, w->vrtx[k], &count, nbrs)) continue;
            double sum[3];
            copy3(&w->ctr[3 * k], sum);
            int used = 1;
            for (int j = 0; j < count; j++) {
                if (!meshVrtxIn(mesh, nbrs[j])) continue;
                const int q = w->local[nbrs[j]];
                if (q < 0 || !w->hasc[q]) continue;
                for (int c = 0; c < 3; c++) sum[c] += w->ctr[3 * q + c];
                used++;
            }
            for (int c = 0; c < 3; c++) w->ctr[3 * k + c] = sum[c] / used;
        }
    }
}

// The positions, normals and centres of the vertices with a centre, packed.
struct Packed {
    int n = 0;
    std::vector<double> pos, nrm, ctr;
};

static Packed packCentres(const RegionWork& w) {
    Packed p;
    for (int k = 0; k < w.nv; k++) {
        if (!w.hasc[k]) continue;
        p.pos.insert(p.pos.end(), &w.pos[3 * k], &w.pos[3 * k] + 3);
        p.nrm.insert(p.nrm.end(), &w.nrm[3 * k], &w.nrm[3 * k] + 3);
        p.ctr.insert(p.ctr.end(), &w.ctr[3 * k], &w.ctr[3 * k] + 3);
        p.n++;
    }
    return p;
}

// Variant 1 on one region whose vertices are in w: vertex normals and flatness, curvature centres
// from the mesh's local tensors, then a sphere or cylinder frame when one fits the centres.
static void meshRegion(const MeshData& mesh, const PolygonProp& poly,
                       const std::vector<unsigned char>& sharp, double radius, const RegionProp& rp,
                       RegionWork* w, Projector* p) {
    srfitCalcVrtxNorm(mesh, poly.normal.data(), w->npoly, w->polys, w->nv, w->vrtx.data(),
                      w->nrm.data());
    for (int k = 0; k < w->nv; k++)
        w->hasn[k] = mathVecDot3(&w->nrm[3 * k], &w->nrm[3 * k]) > 0.5 ? 1 : 0;
    if (flatness(*w, rp.axisZ, false) < kFlatAngleMesh) return;

    for (int k = 0; k < w->nv; k++) {
        if (!w->hasn[k]) continue;
        double tensor[3][3];
        if (poly2CalcLocalProp(mesh, sharp.data(), w->vrtx[k], radius, tensor) != 0) continue;
        const double(*a)[3] = tensor;
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        if (std::fabs(det) < kMinDeterminant) continue;
        const double m[9] = {a[0][0], a[0][1], a[0][2], a[1][0], a[1][1],
                             a[1][2], a[2][0], a[2][1], a[2][2]};
        double val[3], vec[3][3];
        if (mathEgnEq3(m, val, vec) != 0 || mathSortEgn3(val, vec) != 0) continue;
        const double lambda = val[0];
        if (std::fabs(lambda) < kMinCurvature) continue;
        for (int c = 0; c < 3; c++)
            w->ctr[3 * k + c] = w->pos[3 * k + c] - w->nrm[3 * k + c] / lambda;
        w->hasc[k] = 1;
    }
    const Packed pk = packCentres(*w);
    if (pk.n == 0) return;

    TraceFrame trace(kTraceCurveProjector, "srfit3CalcCurveProjector");
    const LocalAxis frame = regionFrame(rp);
    int accept = 0;
    double size = 0.0, point[3];
    LocalAxis axes;
    srfit2CalcProjSphere(pk.n, pk.pos.data(), pk.nrm.data(), pk.ctr.data(), frame, &accept, &size,
                         point, &axes);
    if (accept) {
        p->paraform = 3;
        setFrame(point, frame, p);
        p->size = size;
        return;
    }
    if (srfit2CalcProjCylinder(pk.n, pk.pos.data(), pk.nrm.data(), pk.ctr.data(), frame, &accept,
                               &size, point, &axes) != 0)
        return;
    if (accept) {
        p->paraform = 2;
        setFrame(point, axes, p);
        p->size = size;
        return;
    }
    p->paraform = 12;
}

// Variants 2 to 5 on the region's surface: normals, flatness, curvature centres and their
// smoothing.
// Returns false when the region stays at the region frame (flat, or without a normal).
static bool surfaceCentres(const MeshData& mesh, const Bsf& s, const RegionProp& rp,
                           RegionWork* w) {
    for (int k = 0; k < w->nv; k++) {
        const double* pt = &w->pos[3 * k];
        double* uv = &w->uv[2 * k];
        double foot[3];
        if (cagdProjPntBsfInit(s, pt, uv, foot) != 0) continue;
        double* n = &w->nrm[3 * k];
        int nstatus = 0;
        if (cagdProjPntBsfNorm(s, pt, uv, foot, n, &nstatus) != 0 || nstatus != 0) continue;
        if (mathVecNormalize3(n) != 0) continue;
        w->hasn[k] = 1;
    }
    if (flatness(*w, rp.axisZ, true) < kFlatAngleSurf) return false;

    for (int k = 0; k < w->nv; k++) {
        if (!w->hasn[k]) continue;
        double form1[3], form2[3];
        if (cagdCalcFundFormBsf(s, &w->uv[2 * k], form1, form2) != 0) continue;
        double kn[2], hk[2], kv[2], disc;
        PrincipalSlope dir[2];
        if (cagdCalcPrincipalCurv(form1, form2, kn, hk, kv, dir, &disc) != 0) continue;
        const double kbig = kv[1];
        if (std::fabs(kbig) < kMinCurvature) continue;
        for (int c = 0; c < 3; c++)
            w->ctr[3 * k + c] = w->pos[3 * k + c] + w->nrm[3 * k + c] / kbig;
        w->hasc[k] = 1;
    }
    smoothCentres(mesh, w);
    return true;
}

// The guide line of variants 4 and 5 on surface s. Returns 0 or the status of a failing step.
static int guideLine(int variant, int region, const Bsf& s, bool fillet, Projector* p) {
    int m = s.mu * s.nsgmu;
    m = (m < 16 ? 16 : (m > 128 ? 128 : m)) + 1;
    Bcv line;
    int status = srfit3GenConformalLine(s, m, &line);
    if (status != 0) {
        cagdFreBcv(&line);
        return status;
    }
    p->paraform = fillet ? 4 : 5;
    p->size = 0.0;
    if (variant == 4) {
        status = storeCurve(line, &p->uguide);
    } else {
        double aveang = 0.0, maxang = 0.0;
        status = srfit3CheckConformalLine(m, line, &aveang, &maxang);
        if (status == 0 && srfit3KeepGuideLine(aveang)) {
            traceReal("\t\t\taveang=", aveang);
            traceReal("\t\t\tmaxang=", maxang);
            traceInt(fillet ? "uguide_fillet=" : "uguide_flex=", region);
            status = storeCurve(line, &p->uguide);
        }
    }
    cagdFreBcv(&line);
    if (status != 0) p->paraform = 1;
    return status;
}

// The projector form of variants 2 to 5 for region i, by the shape class of its region: sphere,
// cylinder or cone axis, fillet sweep, or guide line. Returns 0 or the status that ends the stage.
static int surfaceForm(int variant, int i, const RegionProp& rp,
                       const std::vector<RegionInfo>& info,
                       const std::vector<FragmentClass>& fclass, const Bsf& s, const RegionWork& w,
                       Projector* p) {
    const int r = static_cast<std::size_t>(i) < fclass.size() ? fclass[i].region : 0;
    if (r <= 0 || static_cast<std::size_t>(r) >= info.size()) return 0;
    const int type = info[static_cast<std::size_t>(r)].type;
    const Packed pk = packCentres(w);
    if (pk.n == 0) return 0;
    const LocalAxis frame = regionFrame(rp);
    double size = 0.0, point[3];
    LocalAxis axes;

    if (type == kTypeSphere) {
        srfit2CalcProjSphere2(pk.n, pk.pos.data(), pk.ctr.data(), frame, &size, point, &axes);
        p->paraform = 3;
        setFrame(rp.origin, frame, p);
        p->size = size;
        return 0;
    }
    if (type == kTypeCylinder || type == kTypeCone) {
        if (srfit2CalcProjCylinder2(pk.n, pk.pos.data(), pk.nrm.data(), pk.ctr.data(), &size, point,
                                    &axes) != 0)
            return 0;
        p->paraform = 2;
        setFrame(point, axes, p);
        p->size = size;
        return 0;
    }
    const bool fillet = type == kTypeFillet;
    if (variant == 2 && fillet) {
        Bcv curve;
        int status = srfit2CalcProjSweepSurf2(pk.n, pk.pos.data(), pk.nrm.data(), pk.ctr.data(),
                                              &size, point, &axes, &curve);
        if (status == 0) status = storeCurve(curve, &p->sweepcrv);
        cagdFreBcv(&curve);
        if (status != 0) return status;
        p->paraform = 4;
        setFrame(point, axes, p);
        p->size = size;
        return 0;
    }
    if (variant == 5 || (variant == 4 && fillet)) return guideLine(variant, i, s, fillet, p);
    p->paraform = 12;
    return 0;
}

// The region loop shared by every variant; `variant` 1 to 5.
static int runStage(int variant, const MeshData& mesh, const PolygonProp* poly, int n,
                    const unsigned char* flags, const RegionProp* prop, const PolygonSet& set,
                    const std::vector<RegionInfo>* info, const std::vector<FragmentClass>* fclass,
                    const Bsf* surf, Projector* proj) {
    std::vector<unsigned char> sharp;
    double meanEdge = 0.0;
    int status = stageStart(mesh, &sharp, &meanEdge);
    if (status != 0) return status;
    const double radius = kTensorRadiusRate * meanEdge;
    RegionWork w;
    w.local.assign(static_cast<std::size_t>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 0), -1);
    for (int i = 1; i <= n; i++) {
        if (flags[i] == 0) continue;
        bool examine = false;
        status = startRegion(mesh, i, prop[i], set, &w, &proj[i], &examine);
        if (status != 0) return status;
        if (!examine) continue;
        if (variant == 1) {
            meshRegion(mesh, *poly, sharp, radius, prop[i], &w, &proj[i]);
        } else if (surfaceCentres(mesh, surf[i], prop[i], &w)) {
            status = surfaceForm(variant, i, prop[i], *info, *fclass, surf[i], w, &proj[i]);
        }
        endRegion(&w);
        if (status != 0) return status;
    }
    return 0;
}

int srfit3CalcProjector(const MeshData& mesh, const PolygonProp& poly, int n,
                        const unsigned char* flags, const RegionProp* prop, const PolygonSet& set,
                        Projector* proj) {
    TraceFrame trace(kTraceProjector, "srfit3CalcProjector");
    if (mesh.loop.num > 0 && poly.normal.size() < static_cast<std::size_t>(mesh.loop.num)) {
        traceError(kTraceProjector, 1);
        return 1;
    }
    const int status =
        runStage(1, mesh, &poly, n, flags, prop, set, nullptr, nullptr, nullptr, proj);
    if (status != 0) traceError(kTraceProjector, status);
    return status;
}

// The entry of variants 2 to 5.
static int surfaceStage(int variant, const char* name, const MeshData& mesh, int n,
                        const unsigned char* flags, const RegionProp* prop, const PolygonSet& set,
                        const std::vector<RegionInfo>& info,
                        const std::vector<FragmentClass>& fclass, const Bsf* surf,
                        Projector* proj) {
    TraceFrame trace(kTraceProjector, name);
    const int status =
        runStage(variant, mesh, nullptr, n, flags, prop, set, &info, &fclass, surf, proj);
    if (status != 0) traceError(kTraceProjector, status);
    return status;
}

int srfit3CalcProjector2(const MeshData& mesh, int n, const unsigned char* flags,
                         const RegionProp* prop, const PolygonSet& set,
                         const std::vector<RegionInfo>& info,
                         const std::vector<FragmentClass>& fclass, const Bsf* surf,
                         Projector* proj) {
    return surfaceStage(2, "srfit3CalcProjector2", mesh, n, flags, prop, set, info, fclass, surf,
                        proj);
}

int srfit3CalcProjector3(const MeshData& mesh, int n, const unsigned char* flags,
                         const RegionProp* prop, const PolygonSet& set,
                         const std::vector<RegionInfo>& info,
                         const std::vector<FragmentClass>& fclass, const Bsf* surf,
                         Projector* proj) {
    return surfaceStage(3, "srfit3CalcProjector3", mesh, n, flags, prop, set, info, fclass, surf,
                        proj);
}

int srfit3CalcProjector4(const MeshData& mesh, int n, const unsigned char* flags,
                         const RegionProp* prop, const PolygonSet& set,
                         const std::vector<RegionInfo>& info,
                         const std::vector<FragmentClass>& fclass, const Bsf* surf,
                         Projector* proj) {
    return surfaceStage(4, "srfit3CalcProjector4", mesh, n, flags, prop, set, info, fclass, surf,
                        proj);
}

int srfit3CalcProjector5(const MeshData& mesh, int n, const unsigned char* flags,
                         const RegionProp* prop, const PolygonSet& set,
                         const std::vector<RegionInfo>& info,
                         const std::vector<FragmentClass>& fclass, const Bsf* surf,
                         Projector* proj) {
    return surfaceStage(5, "srfit3CalcProjector5", mesh, n, flags, prop, set, info, fclass, surf,
                        proj);
}
