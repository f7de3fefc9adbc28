/*
 * Re-parameterises the simple surfaces of flagged regions. optimize walks regions 1..n and hands
 * each one with a projector form above 1 to optimizeRegion. That routine gives the region's
 * vertices parameters through its Projector and adds heavily down-weighted guide points sampled
 * from the current surface. It refits in the region's frame with weighted least squares over
 * uniform breakpoints. The refit replaces srf[i] only when its distance and form checks beat the
 * values held in stat[i], which it then overwrites. Variant 1 and variant 4 differ in the guide
 * points, the fairing weight, the distance test and the rebuilding of breakpoints.
 */
#include "surface/reparam.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/lsqsurface.h"
#include "mesh/walk.h"
#include "runtime/trace.h"
#include "surface/simpleframe.h"
#include "surftools/param.h"

using Size = std::size_t;

static constexpr int kTrace = 26233;
static constexpr int kFewestVertices = 24;
static constexpr double kGuideWeight = 1e-5;

bool srfit3ChkReparamDist(int variant, double mean, double max, double meanerr, double maxerr) {
    // Variant 4 ignores the mean and demands that the largest distance at least halve: with an old
    // maxerr of 2.0 it accepts only max <= 1.0. Other variants accept any fit no worse in both
    // mean and max.
    if (variant == 4) return max <= 0.5 * maxerr;
    return mean <= meanerr && max <= maxerr;
}

bool srfit3ChkReparamForm(double uf, double vf, double uform, double vform) {
    // Each form value may grow to 1.5 times the old one: with uform 0.4, uf up to 0.6 passes.
    return uf <= 1.5 * uform && vf <= 1.5 * vform;
}

// Gives nsgm + 1 evenly spaced breakpoints from a to b, for example nsgm 2 over 0..1 gives 0, 0.5,
// 1. A nonpositive nsgm yields the single entry a.
static std::vector<double> uniformBreaks(int nsgm, double a, double b) {
    std::vector<double> brk(static_cast<Size>(nsgm > 0 ? nsgm + 1 : 1), a);
    for (int k = 1; k < nsgm; k++) brk[static_cast<Size>(k)] = a + k * (b - a) / nsgm;
    // The last breakpoint is set to b exactly, so rounding in the division cannot leave it short
    // of the box.
    if (nsgm > 0) brk[static_cast<Size>(nsgm)] = b;
    return brk;
}

// Guide points of variant 1: the current surface at a uniform (cu + 1) x (cv + 1) grid of the
// parameter box, in frame coordinates, appended to pnt and uv. False when an evaluation fails.
static bool uniformGuides(const Bsf& s, const SimpleFrame& fr, int cu, int cv, const double box[4],
                          std::vector<double>* pnt, std::vector<double>* uv) {
    for (int k = 0; k <= cv; k++) {
        for (int j = 0; j <= cu; j++) {
            // cu and cv are at least 16 (clamped by the caller), so these divisions never divide
            // by zero.
            const double q[2] = {box[0] + j * (box[1] - box[0]) / cu,
                                 box[2] + k * (box[3] - box[2]) / cv};
            double p[3], l[3];
            if (cagdEvalBsf(s, q, p) != 0) return false;
            fr.toLocal(p, l);
            pnt->insert(pnt->end(), l, l + 3);
            uv->insert(uv->end(), q, q + 2);
        }
    }
    return true;
}

// Guide points of variant 4: the projector's grid of the current surface, in frame coordinates.
static bool projectorGuides(const Bsf& s, const Projector& pj, const SimpleFrame& fr, int cu,
                            int cv, std::vector<double>* pnt, std::vector<double>* uv) {
    const Size np = static_cast<Size>(cu + 1) * static_cast<Size>(cv + 1);
    std::vector<double> gp(3 * np), gq(2 * np);
    // The projector's grid has (cu + 1) x (cv + 1) points, the same count as the uniform grid of
    // variant 1.
    if (srfit3ParameterizationGrid(s, pj, cu + 1, cv + 1, gp.data(), gq.data()) != 0) return false;
    for (Size k = 0; k < np; k++) {
        double l[3];
        fr.toLocal(&gp[3 * k], l);
        pnt->insert(pnt->end(), l, l + 3);
        uv->insert(uv->end(), &gq[2 * k], &gq[2 * k] + 2);
    }
    return true;
}

// Rebuilds the breakpoints and multiplicities of both directions from the knot vectors, each
// segment count becoming the number of distinct knots less one.
static void rebuildBreaks(Bsf* s) {
    auto one = [](int nknot, std::vector<double>& knot, std::vector<double>& brk,
                  std::vector<int>& mlt, int* nsgm) {
        const int nb = cagdCountBrkpt(nknot, knot.data());
        // The arrays only grow, so a refit with fewer breakpoints keeps its spare storage.
        if (brk.size() < static_cast<Size>(nb)) brk.resize(static_cast<Size>(nb));
        if (mlt.size() < static_cast<Size>(nb)) mlt.resize(static_cast<Size>(nb));
        int got = 0;
        // The segment count changes only when the conversion succeeds; on failure the old count
        // and arrays stay.
        if (cagdKnotToBrkpt(nknot, knot.data(), &got, brk.data(), mlt.data()) == 0) *nsgm = got - 1;
    };
    one(s->nknotu, s->knotu, s->brku, s->mltu, &s->nsgmu);
    one(s->nknotv, s->knotv, s->brkv, s->mltv, &s->nsgmv);
}

// Re-parameterises region i; returns nothing, every failure leaves the region as it was.
static void optimizeRegion(int variant, const MeshData& mesh, int i, const RegionProp& prop,
                           const Projector& pj, const PolygonSet& set, std::vector<int>* vrtx,
                           uint8_t* change, Bsf* srf, SimpleSurfProp* st) {
    traceInt("iregion=", i);
    traceInt("paraform=", pj.paraform);
    int npoly = 0;
    const int* polys = simpleGroup(set, i, &npoly);
    if (npoly == 0) return;
    int m = 0;
    // vrtx is sized to the mesh's vertex count by optimize and reused across regions, so any
    // region's listing fits.
    if (polyGetLoopSetVrtx(mesh, npoly, polys, mesh.vrtx.num, &m, vrtx->data()) != 0) return;
    if (m < kFewestVertices) return;
    std::vector<double> model(3 * static_cast<Size>(m));
    for (int k = 0; k < m; k++)
        meshVrtxPoint(mesh, (*vrtx)[static_cast<Size>(k)], &model[3 * static_cast<Size>(k)]);
    std::vector<double> uv(2 * static_cast<Size>(m));
    int done = 0;
    if (srfit3Parameterization(*srf, pj, m, model.data(), &done, uv.data()) != 0 || done == 0) {
        return;
    }
    // The sentinels are always overwritten, since at least kFewestVertices parameters follow.
    double box[4] = {1e100, -1e100, 1e100, -1e100};
    for (int k = 0; k < m; k++) {
        box[0] = std::min(box[0], uv[2 * static_cast<Size>(k)]);
        box[1] = std::max(box[1], uv[2 * static_cast<Size>(k)]);
        box[2] = std::min(box[2], uv[2 * static_cast<Size>(k) + 1]);
        box[3] = std::max(box[3], uv[2 * static_cast<Size>(k) + 1]);
    }
    const int degu = srf->mu, degv = srf->mv, nsu = srf->nsgmu, nsv = srf->nsgmv;
    // The guide grid follows the surface's degree times its segments within 16..128: degree 3 with
    // 2 segments gives 6, raised to 16.
    const int cu = std::clamp(degu * nsu, 16, 128), cv = std::clamp(degv * nsv, 16, 128);
    const SimpleFrame fr(prop);
    std::vector<double> pnt(3 * static_cast<Size>(m));
    for (int k = 0; k < m; k++)
        fr.toLocal(&model[3 * static_cast<Size>(k)], &pnt[3 * static_cast<Size>(k)]);
    const bool guides = variant == 4 ? projectorGuides(*srf, pj, fr, cu, cv, &pnt, &uv)
                                     : uniformGuides(*srf, fr, cu, cv, box, &pnt, &uv);
    if (!guides) return;
    const int count = static_cast<int>(pnt.size() / 3);
    // Vertices weigh 1 and guides 1e-5, so the guides only steer the fit where the region has no
    // vertices.
    std::vector<double> w(static_cast<Size>(count), kGuideWeight);
    std::fill(w.begin(), w.begin() + m, 1.0);
    // The refit keeps the old segment counts but spreads them uniformly over the box of the new
    // vertex parameters.
    const std::vector<double> bu = uniformBreaks(nsu, box[0], box[1]);
    const std::vector<double> bv = uniformBreaks(nsv, box[2], box[3]);
    const double fair = variant == 4 ? 1.0 : 20.0;
    std::vector<double> dist(static_cast<Size>(count)), uvout(2 * static_cast<Size>(count));
    Bsf refit;
    if (cagdLsqBsfWdir(count, w.data(), pnt.data(), uv.data(), degu, degu - 1, nsu + 1, bu.data(),
                       fair, degv, degv - 1, nsv + 1, bv.data(), fair, &refit, dist.data(),
                       uvout.data()) != 0) {
        cagdFreBsf(&refit);
        return;
    }
    // Only in variant 4 are nsgmu, nsgmv and the breakpoints re-derived from the knots the fit
    // returned.
    if (variant == 4) rebuildBreaks(&refit);
    double sum = 0.0, big = 0.0;
    // Only the first m distances belong to vertices; guide distances are left out of mean and max.
    for (int k = 0; k < m; k++) {
        const double d = std::fabs(dist[static_cast<Size>(k)]);
        sum += d;
        big = std::max(big, d);
    }
    // m is at least 24 here, so the mean never divides by zero.
    const double mean = sum / m;
    traceReal("meanlen=", mean);
    traceReal("maxlen=", big);
    traceReal("meanlenz=", st->meanerr);
    traceReal("maxlenz=", st->maxerr);
    double uf = 0.0, vf = 0.0;
    // The checks chain in order distance, form computation, form bounds; the first failure
    // discards the refit.
    bool keep = srfit3ChkReparamDist(variant, mean, big, st->meanerr, st->maxerr);
    if (keep && variant == 4) {
        if (pj.paraform == 4) traceText("**parameter=", "fillet");
        if (pj.paraform == 5) traceText("**parameter=", "flex_surface");
    }
    if (keep) keep = cagd2CalcFormPropBsf(refit, &uf, &vf) == 0;
    if (keep) keep = srfit3ChkReparamForm(uf, vf, st->uform, st->vform);
    if (!keep) {
        cagdFreBsf(&refit);
        return;
    }
    // The refit goes to model coordinates and is copied before the old surface is released.
    cagdTranGlBsf(fr.origin, fr.axis, &refit);
    Bsf copy;
    const int status = cagdCopyBsf(refit, &copy);
    cagdFreBsf(&refit);
    if (status != 0) {
        traceInt("lost_change=", i);
        return;
    }
    // change is set only after the copy succeeds, so a flagged region always holds its new
    // surface.
    change[i] = 1;
    traceInt("change=", 1);
    cagdFreBsf(srf);
    *srf = std::move(copy);
    // The new errors and form values become the baseline that any later re-parameterisation of
    // this region must beat.
    st->meanerr = mean;
    st->maxerr = big;
    st->uform = uf;
    st->vform = vf;
    st->npoint = m;
}

static int optimize(int variant, const MeshData& mesh, int n, const uint8_t* flags,
                    const RegionProp* prop, const Projector* proj, const PolygonSet& set,
                    const uint8_t* sflags, uint8_t* change, Bsf* srf, SimpleSurfProp* stat) {
    // Every change entry, entry 0 included, is cleared first, so after the call a set entry means
    // a surface replaced by this call.
    for (int i = 0; i <= n; i++) change[i] = 0;
    std::vector<int> vrtx(static_cast<Size>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 1));
    for (int i = 1; i <= n; i++) {
        // Regions whose projector form is 0 or 1 are never re-parameterised.
        if (flags[i] == 0 || sflags[i] == 0 || proj[i].paraform <= 1) continue;
        optimizeRegion(variant, mesh, i, prop[i], proj[i], set, &vrtx, change, &srf[i], &stat[i]);
    }
    // Always 0; per-region failures are silent and leave the region unchanged.
    return 0;
}

int srfit3OptmzSimpleSurface(const MeshData& mesh, int n, const uint8_t* flags,
                             const RegionProp* prop, const Projector* proj, const PolygonSet& set,
                             const uint8_t* sflags, uint8_t* change, Bsf* srf,
                             SimpleSurfProp* stat) {
    TraceFrame frame(kTrace, "srfit3OptmzSimpleSurface");
    // Variant 1: uniform guide grid over the parameter box, fairing weight 20, and acceptance when
    // neither mean nor max distance worsens.
    return optimize(1, mesh, n, flags, prop, proj, set, sflags, change, srf, stat);
}

int srfit3OptmzSimpleSurface4(const MeshData& mesh, int n, const uint8_t* flags,
                              const RegionProp* prop, const Projector* proj, const PolygonSet& set,
                              const uint8_t* sflags, uint8_t* change, Bsf* srf,
                              SimpleSurfProp* stat) {
    TraceFrame frame(kTrace, "srfit3OptmzSimpleSurface4");
    // Variant 4: projector guide grid, fairing weight 1, breakpoints rebuilt from knots, and
    // acceptance only when the largest distance halves.
    return optimize(4, mesh, n, flags, prop, proj, set, sflags, change, srf, stat);
}
