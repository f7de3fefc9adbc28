#include "surface/purefit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/basesurf.h"
#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/knots.h"
#include "bspline/lsqsurface.h"
#include "bspline/project.h"
#include "mesh/walk.h"
#include "numerics/polyset.h"
#include "runtime/trace.h"
#include "surface/simpleframe.h"

using Size = std::size_t;

static constexpr int kTrace = 26268;
static constexpr int kBadSensor = 3;
static constexpr int kGuidePerSegment = 8;
static constexpr int kGuideGrowth = 16;
static constexpr double kFormLimit = 1.5;
static constexpr double kWidenRate = 0.1;

// What tells the three variants apart.
struct Variant {
    int number;              // 4, 5 or 6
    const uint8_t* basepnt;  // variant 6: the vertices to fit; null: every vertex
    double guideWeight;      // weight of the guide points
};

// The region frame as an origin and three axes.
struct Frame {
    double origin[3];
    double axis[3][3];
};

static Frame frameOf(const RegionProp& p) {
    Frame f{};
    for (int a = 0; a < 3; a++) {
        f.origin[a] = p.origin[a];
        f.axis[0][a] = p.axisX[a];
        f.axis[1][a] = p.axisY[a];
        f.axis[2][a] = p.axisZ[a];
    }
    return f;
}

// Whether the sensor parameters can give a step: level 0 or 1, numsensor positive, and at level
// 1 numinterval positive.
static bool sensorParamsValid(const GenParam& gen) {
    if (gen.senselevel != 0 && gen.senselevel != 1) return false;
    if (gen.numsensor <= 0) return false;
    return gen.senselevel == 0 || gen.numinterval > 0;
}

// Sensor step *e and count *d for N points.
static void sensorStep(const GenParam& gen, int N, int* e, int* d) {
    if (gen.senselevel == 0) {
        *e = N / gen.numsensor + 1;
        *d = std::min(gen.numsensor, N / *e);
        return;
    }
    *e = gen.numinterval;
    *d = N / *e;
    if (*d < gen.numsensor) {
        *e = N / gen.numsensor + 1;
        *d = N / *e;
    }
}

// The fit's sample points: positions in the frame, parameters and weights, the vertices first.
struct Samples {
    std::vector<double> pnt, uv, w;
    int nvrtx = 0;  // the leading entries that are vertices
    void add(const double p[3], const double q[2], double weight) {
        pnt.insert(pnt.end(), p, p + 3);
        uv.insert(uv.end(), q, q + 2);
        w.push_back(weight);
    }
    int size() const { return static_cast<int>(w.size()); }
};

// The working surface of variant 4: the simple surface widened in place by a tenth of its
// breakpoint range at each end (polynomial surfaces only), then a copy. Returns 0 or 1.
static int widenedCopy(Bsf* simple, Bsf* work) {
    if (simple->nwgtu * simple->nwgtv > 0 || simple->nsgmu < 1 || simple->nsgmv < 1) return 1;
    const double u0 = simple->brku[0], u1 = simple->brku[static_cast<Size>(simple->nsgmu)];
    const double v0 = simple->brkv[0], v1 = simple->brkv[static_cast<Size>(simple->nsgmv)];
    const double du = kWidenRate * (u1 - u0), dv = kWidenRate * (v1 - v0);
    const double ur[2] = {u0 - du, u1 + du}, vr[2] = {v0 - dv, v1 + dv};
    if (cagdExpandBsf(ur, vr, simple) != 0) return 1;
    return cagdCopyBsf(*simple, work) != 0 ? 1 : 0;
}

// The vertices of the region as fit points in the frame, with parameters: their frame x, y
// (variant 4) or their feet on the working surface; vertices failing the projection are left out.
static void vertexSamples(const MeshData& mesh, const std::vector<int>& verts, const Frame& f,
                          const Variant& var, const Bsf& work, Samples* s) {
    for (int v : verts) {
        if (var.basepnt != nullptr && var.basepnt[v] == 0) continue;
        double p[3], q[3];
        meshVrtxPoint(mesh, v, p);
        cagdPntToLocal(f.origin, f.axis, p, q);
        double uv[2] = {q[0], q[1]};
        if (var.number != 4) {
            double foot[3];
            if (cagdProjPntBsfInit(work, q, uv, foot) != 0) continue;
            if (cagdProjPntBsf(work, q, uv, foot) != 0) continue;
        }
        s->add(q, uv, 1.0);
    }
    s->nvrtx = s->size();
}

// The guide grid of su x sv points of the working surface over its breakpoint box.
static void guideSamples(const Bsf& work, int npoint, const Variant& var, Samples* s) {
    int su = kGuidePerSegment * work.nsgmu, sv = kGuidePerSegment * work.nsgmv;
    for (int k = 0; k < kGuideGrowth && npoint >= su * sv; k++) {
        su++;
        sv++;
    }
    const double u0 = work.brku[0], u1 = work.brku[static_cast<Size>(work.nsgmu)];
    const double v0 = work.brkv[0], v1 = work.brkv[static_cast<Size>(work.nsgmv)];
    const double du = su > 1 ? (u1 - u0) / (su - 1) : 0.0;
    const double dv = sv > 1 ? (v1 - v0) / (sv - 1) : 0.0;
    for (int a = 0; a < su; a++) {
        for (int b = 0; b < sv; b++) {
            const double uv[2] = {u0 + a * du, v0 + b * dv};
            double p[3];
            if (cagdEvalBsf(work, uv, p) != 0) continue;
            s->add(p, uv, var.guideWeight);
        }
    }
}

// Extends (or shrinks) the working surface to the parameter box of all samples.
static void fitBox(const Samples& s, Bsf* work) {
    if (s.size() == 0) return;
    double ur[2] = {1e100, -1e100}, vr[2] = {1e100, -1e100};
    for (int k = 0; k < s.size(); k++) {
        ur[0] = std::min(ur[0], s.uv[2 * static_cast<Size>(k)]);
        ur[1] = std::max(ur[1], s.uv[2 * static_cast<Size>(k)]);
        vr[0] = std::min(vr[0], s.uv[2 * static_cast<Size>(k) + 1]);
        vr[1] = std::max(vr[1], s.uv[2 * static_cast<Size>(k) + 1]);
    }
    cagdExpandBsf(ur, vr, work);
}

// Mean and largest distance over the vertex samples (0 and 0 when there are none).
static SurfFitErr vertexError(const std::vector<double>& dist, int nvrtx) {
    SurfFitErr e;
    if (nvrtx <= 0) {
        traceInt("novertex=", 1);
        return e;
    }
    double sum = 0.0;
    for (int k = 0; k < nvrtx; k++) {
        const double d = std::fabs(dist[static_cast<Size>(k)]);
        sum += d;
        e.maxerr = std::max(e.maxerr, d);
    }
    e.meanerr = sum / nvrtx;
    return e;
}

// The sensor points of the fitted surface (frame) at the final parameters of the vertices.
static void sensorPoints(const GenParam& gen, const Bsf& fit, const std::vector<double>& uv,
                         int nvrtx, LocalPntSet* out) {
    *out = LocalPntSet{};
    if (nvrtx <= 0) return;
    int e = 0, d = 0;
    sensorStep(gen, nvrtx, &e, &d);
    out->xyz.assign(3 * static_cast<Size>(std::max(d, 0)), 0.0);
    out->uv.assign(2 * static_cast<Size>(std::max(d, 0)), 0.0);
    for (int k = 0; k < d; k++) {
        const Size src = static_cast<Size>(k) * static_cast<Size>(e);
        out->uv[2 * static_cast<Size>(k)] = uv[2 * src];
        out->uv[2 * static_cast<Size>(k) + 1] = uv[2 * src + 1];
        cagdEvalBsf(fit, &out->uv[2 * static_cast<Size>(k)], &out->xyz[3 * static_cast<Size>(k)]);
    }
    out->count = std::max(d, 0);
}

// Whether the fit's form values stay within 1.5 times the control's. False also when they
// cannot be computed (*ok = false then).
static bool formAccepted(const Bsf& fit, const SurfFitCtrl& ctrl, bool* ok) {
    double fu = 0.0, fv = 0.0;
    *ok = cagd2CalcFormPropBsf(fit, &fu, &fv) == 0;
    return !(fu > kFormLimit * ctrl.meanform) && !(fv > kFormLimit * ctrl.maxform);
}

// Stores src in *dst by a deep copy; sets *made only when the copy holds.
static void storeSurface(int i, const Bsf& src, Bsf* dst, int* made) {
    if (cagdCopyBsf(src, dst) != 0) {
        *dst = Bsf{};
        traceInt("nostore=", i);
        return;
    }
    *made = 1;
}

// The inputs shared by every region of one call.
struct Run {
    const MeshData& mesh;
    const GenParam& gen;
    const Variant& var;
};

// Refits region i from its vertices. Returns 0 (also for a skipped region) or 1 when its
// vertices cannot be gathered.
// simple is the region's simple surface; widen the same surface when variant 4 widens it in
// place. ctrl is read, and written (variant 4) through ctrlOut when that is not null.
static int refitRegion(const Run& run, int i, const int* polys, int npoly, const RegionProp& prop,
                       const Bsf& simple, Bsf* widen, const SurfFitCtrl& ctrl, SurfFitCtrl* ctrlOut,
                       SurfFitErr* err, LocalPntSet* sense, int* made, Bsf* surf) {
    std::vector<int> verts(3 * static_cast<Size>(npoly) + 1);
    int npoint = 0;
    if (polyGetLoopSetVrtx(run.mesh, npoly, polys, 3 * npoly, &npoint, verts.data()) != 0) return 1;
    verts.resize(static_cast<Size>(npoint));
    const Frame f = frameOf(prop);
    Bsf work;
    const int wst = widen != nullptr ? widenedCopy(widen, &work)
                                     : cagdRefitBsf(simple, ctrl.nsegu, ctrl.nsegv, &work);
    if (wst != 0 || work.nsgmu < 1 || work.nsgmv < 1) return 0;
    cagdTranLcBsf(f.origin, f.axis, &work);
    Samples s;
    vertexSamples(run.mesh, verts, f, run.var, work, &s);
    guideSamples(work, npoint, run.var, &s);
    fitBox(s, &work);
    const double wu = run.var.number == 4 ? 0.1 : ctrl.fairu;
    const double wv = run.var.number == 4 ? 0.1 : ctrl.fairv;
    std::vector<double> dist(static_cast<Size>(s.size()), 0.0), uv(s.uv.size(), 0.0);
    int flag = 0;
    if (cagdLsqIterBsfWdirInit(s.size(), s.w.data(), s.pnt.data(), s.uv.data(), 3, wu, 3, wv, &flag,
                               &work, dist.data(), uv.data()) != 0)
        return 0;
    *err = vertexError(dist, s.nvrtx);
    traceReal("aveval=", err->meanerr);
    if (run.var.number != 4) traceReal("maxval=", err->maxerr);
    sensorPoints(run.gen, work, uv, s.nvrtx, sense);
    bool fallback = false;
    if (run.var.number != 4) {
        bool ok = true;
        fallback = !formAccepted(work, ctrl, &ok);
        if (!ok) return 0;
    }
    cagdTranGlBsf(f.origin, f.axis, &work);
    if (fallback) {
        traceInt("****simpleflg=", 1);
        Bsf again;
        if (cagdRefitBsf(simple, ctrl.nsegu, ctrl.nsegv, &again) == 0) {
            storeSurface(i, again, surf, made);
        } else {
            traceInt("nostore=", i);
        }
        return 0;
    }
    storeSurface(i, work, surf, made);
    if (ctrlOut != nullptr && *made != 0) ctrlOut->fairu = ctrlOut->fairv = 0.1;
    return 0;
}

// The body of the three variants. widen (the simple surfaces, widened in place) and ctrlOut (ctrl,
// cleared and written) are given by variant 4 only, null otherwise.
static int genPureSurf(const char* name, const Variant& var, const MeshData& mesh, int n,
                       const uint8_t* regflg, const RegionProp* rprop, const int* map,
                       const uint8_t* sflags, const Bsf* simple, Bsf* widen,
                       const SurfFitCtrl* ctrl, SurfFitCtrl* ctrlOut, const GenParam& gen,
                       int* count, int* made, SurfFitErr* err, LocalPntSet* sense, Bsf* surf) {
    TraceFrame frame(kTrace, name);
    *count = 0;
    if (!sensorParamsValid(gen)) {
        *count = n;
        traceError(kTrace, kBadSensor);
        return kBadSensor;
    }
    for (int i = 0; i <= n; i++) err[i] = SurfFitErr{};
    if (ctrlOut != nullptr)
        for (int i = 0; i <= n; i++) ctrlOut[i] = SurfFitCtrl{};
    PolygonSet set;
    srfitInitPolygonSet(&set);
    int status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    const Run run{mesh, gen, var};
    for (int i = 1; status == 0 && i <= n; i++) {
        if (regflg[i] == 0) continue;
        if (var.number == 4) traceInt("iregion=", i);
        if (sflags[i] == 0) continue;
        if (var.number != 4) traceInt("iregion=", i);
        if (made[i] != 0) continue;
        int npoly = 0;
        const int* polys = simpleGroup(set, i, &npoly);
        status = refitRegion(run, i, polys, npoly, rprop[i], simple[i],
                             widen != nullptr ? &widen[i] : nullptr, ctrl[i],
                             ctrlOut != nullptr ? &ctrlOut[i] : nullptr, &err[i], &sense[i],
                             &made[i], &surf[i]);
    }
    *count = n;
    srfitFrePolygonSet(&set);
    if (status != 0) traceError(kTrace, status);
    return status;
}

int srfit2GenPureSurf4(const MeshData& mesh, int n, const uint8_t* regflg, const RegionProp* rprop,
                       const int* map, const uint8_t* sflags, Bsf* simple, const GenParam& gen,
                       int* count, int* made, SurfFitCtrl* ctrl, SurfFitErr* err,
                       LocalPntSet* sense, Bsf* surf) {
    const Variant var{4, nullptr, 1.0};
    return genPureSurf("srfit2GenPureSurf4", var, mesh, n, regflg, rprop, map, sflags, simple,
                       simple, ctrl, ctrl, gen, count, made, err, sense, surf);
}

int srfit2GenPureSurf5(const MeshData& mesh, int n, const uint8_t* regflg, const RegionProp* rprop,
                       const int* map, const uint8_t* sflags, const Bsf* simple,
                       const SurfFitCtrl* ctrl, const GenParam& gen, int* count, int* made,
                       SurfFitErr* err, LocalPntSet* sense, Bsf* surf) {
    const Variant var{5, nullptr, 1.0};
    return genPureSurf("srfit2GenPureSurf5", var, mesh, n, regflg, rprop, map, sflags, simple,
                       nullptr, ctrl, nullptr, gen, count, made, err, sense, surf);
}

int srfit2GenPureSurf6(const MeshData& mesh, int n, const uint8_t* regflg, const RegionProp* rprop,
                       const int* map, const uint8_t* sflags, const Bsf* simple,
                       const SurfFitCtrl* ctrl, const uint8_t* basepnt, const GenParam& gen,
                       int* count, int* made, SurfFitErr* err, LocalPntSet* sense, Bsf* surf) {
    const Variant var{6, basepnt, 0.1};
    return genPureSurf("srfit2GenPureSurf6", var, mesh, n, regflg, rprop, map, sflags, simple,
                       nullptr, ctrl, nullptr, gen, count, made, err, sense, surf);
}
