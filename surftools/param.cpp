#include "surftools/param.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/boundsurf.h"
#include "bspline/eval.h"
#include "bspline/lsqsurface.h"
#include "bspline/project.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceParameterization = 26533;
static constexpr int kTraceExParaGrid = 26534;
static constexpr double kGridWeight = 0.1;

int srfit3ParaGridCount(int m, int nsgm) {
    return std::min(std::max(m * nsgm, 16), 128) + 1;
}

// Cylinder parameters of p: the height along axis0 and size times the signed angle about axis0.
static void cylinderPara(const Projector& pr, const double p[3], double uv[2]) {
    const double d[3] = {p[0] - pr.origin[0], p[1] - pr.origin[1], p[2] - pr.origin[2]};
    const double t = mathVecDot3(d, pr.axis0);
    double r[3] = {d[0] - t * pr.axis0[0], d[1] - t * pr.axis0[1], d[2] - t * pr.axis0[2]};
    mathVecNormalize3(r);
    uv[0] = t;
    uv[1] = pr.size * std::atan2(mathVecDot3(r, pr.axis1), mathVecDot3(r, pr.axis2));
}

// Sphere parameters of p: size times asin((r - axis2) . axis0) and asin((r - axis2) . axis1),
// r the unit vector from the origin to p (zero when p is the origin). Both angles lie within
// -90 .. 90 degrees: a point beyond the great circle normal to axis2 folds back onto a nearer
// one. The sine is kept within -1 .. 1 so that rounding never makes asin undefined.
static double clampedAsin(double x) {
    return std::asin(std::clamp(x, -1.0, 1.0));
}

static void spherePara(const Projector& pr, const double p[3], double uv[2]) {
    double r[3] = {p[0] - pr.origin[0], p[1] - pr.origin[1], p[2] - pr.origin[2]};
    mathVecNormalize3(r);
    const double d[3] = {r[0] - pr.axis2[0], r[1] - pr.axis2[1], r[2] - pr.axis2[2]};
    uv[0] = pr.size * clampedAsin(mathVecDot3(d, pr.axis0));
    uv[1] = pr.size * clampedAsin(mathVecDot3(d, pr.axis1));
}

// The parameters of the foot of p on s, with v measured from the guide line g: (uf, vf - lv),
// lv the v of g at the parameter that maps uf from [ua, ub] onto g's range. Returns 0 or the
// status of the projection or of the guide-line evaluation.
static int guidePara(const Bsf& s, const Bcv& g, const double p[3], double uv[2]) {
    double foot[3];
    int status = cagdProjPntBsfInit(s, p, uv, foot);
    if (status != 0) return status;
    status = cagdProjPntBsf(s, p, uv, foot);
    if (status != 0) return status;
    const double ua = s.brku[0], ub = s.brku[static_cast<std::size_t>(s.nsgmu)];
    const double ta = g.brk[0], tb = g.brk[static_cast<std::size_t>(g.nsgm)];
    const double t = (uv[0] - ua) / (ub - ua) * (tb - ta) + ta;
    double lp[3];
    status = cagdEvalBcv(g, t, lp);
    if (status != 0) return status;
    uv[1] -= lp[1];
    return 0;
}

// Maps the points through the re-parameterised copy of s. Returns 0 or a failing status.
static int reparamPara(const Bsf& s, int n, const double* pnts, double* uv) {
    Bsf news;
    double stats[3];
    int status = srfit3ExParaGridBsf12(s, srfit3ParaGridCount(s.mu, s.nsgmu),
                                       srfit3ParaGridCount(s.mv, s.nsgmv), kGridWeight, kGridWeight,
                                       &news, stats);
    for (int k = 0; status == 0 && k < n; k++) {
        double foot[3];
        status = cagdProjPntBsfInit(news, &pnts[3 * k], &uv[2 * k], foot);
        if (status == 0) status = cagdProjPntBsf(news, &pnts[3 * k], &uv[2 * k], foot);
    }
    cagdFreBsf(&news);
    return status;
}

int srfit3Parameterization(const Bsf& s, const Projector& proj, int n, const double* pnts,
                           int* flag, double* uv) {
    TraceFrame trace(kTraceParameterization, "srfit3Parameterization");
    *flag = 0;
    int status = 0;
    switch (proj.paraform) {
        case 2:
            for (int k = 0; k < n; k++) cylinderPara(proj, &pnts[3 * k], &uv[2 * k]);
            break;
        case 3:
            for (int k = 0; k < n; k++) spherePara(proj, &pnts[3 * k], &uv[2 * k]);
            break;
        case 4:
        case 5:
            if (!proj.uguide) return 0;
            for (int k = 0; status == 0 && k < n; k++)
                status = guidePara(s, *proj.uguide, &pnts[3 * k], &uv[2 * k]);
            break;
        case 12:
            status = reparamPara(s, n, pnts, uv);
            break;
        default:
            return 0;
    }
    if (status != 0) {
        traceError(kTraceParameterization, status);
        return status;
    }
    *flag = 1;
    return 0;
}

// The node (i, j) of the regular nu x nv grid of s's parameter box.
static void gridNode(const Bsf& s, int nu, int nv, int i, int j, double uv[2]) {
    const double ua = s.brku[0], ub = s.brku[static_cast<std::size_t>(s.nsgmu)];
    const double va = s.brkv[0], vb = s.brkv[static_cast<std::size_t>(s.nsgmv)];
    uv[0] = ua + i * (ub - ua) / (nu - 1);
    uv[1] = va + j * (vb - va) / (nv - 1);
}

// Samples s on the nu x nv grid, i fastest. Returns 0 or the first failing evaluation's status.
static int sampleGrid(const Bsf& s, int nu, int nv, double* pnts, double* uv) {
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            const std::size_t k = static_cast<std::size_t>(j) * nu + i;
            gridNode(s, nu, nv, i, j, &uv[2 * k]);
            const int status = cagdEvalBsf(s, &uv[2 * k], &pnts[3 * k]);
            if (status != 0) return status;
        }
    }
    return 0;
}

int srfit3ParameterizationGrid(const Bsf& s, const Projector& proj, int nu, int nv, double* pnts,
                               double* uv) {
    TraceFrame trace(kTraceParameterization, "srfit3ParameterizationGrid");
    if (nu < 2 || nv < 2 || s.nsgmu < 1 || s.nsgmv < 1) {
        traceError(kTraceParameterization, 1);
        return 1;
    }
    int status = sampleGrid(s, nu, nv, pnts, uv);
    if (status == 0 && (proj.paraform == 4 || proj.paraform == 5) && proj.uguide &&
        proj.uguide->m != 0) {
        const int total = nu * nv;
        for (int k = 0; status == 0 && k < total; k++)
            status = guidePara(s, *proj.uguide, &pnts[3 * k], &uv[2 * k]);
    }
    if (status != 0) traceError(kTraceParameterization, status);
    return status;
}

int srfit3ExParaGridBsf12(const Bsf& s, int nu, int nv, double wu, double wv, Bsf* out,
                          double stats[3]) {
    TraceFrame trace(kTraceExParaGrid, "srfit3ExParaGridBsf12");
    cagdFreBsf(out);
    if (nu < 2 || nv < 2 || s.nsgmu < 1 || s.nsgmv < 1) {
        traceError(kTraceExParaGrid, 1);
        return 1;
    }
    const std::size_t total = static_cast<std::size_t>(nu) * nv;
    std::vector<double> pnts(3 * total), start(2 * total), uv(2 * total), uvout(2 * total),
        dist(total), w(total, 1.0);
    int status = sampleGrid(s, nu, nv, pnts.data(), start.data());
    double urange[2] = {}, vrange[2] = {};
    if (status == 0)
        status = cagdCalcGridPara2(nu, nv, pnts.data(), start.data(), uv.data(), urange, vrange);
    if (status != 0) {
        traceError(kTraceExParaGrid, status);
        return status;
    }
    std::vector<double> brku(static_cast<std::size_t>(s.nsgmu) + 1);
    std::vector<double> brkv(static_cast<std::size_t>(s.nsgmv) + 1);
    for (int k = 0; k <= s.nsgmu; k++) brku[k] = urange[0] + k * (urange[1] - urange[0]) / s.nsgmu;
    for (int k = 0; k <= s.nsgmv; k++) brkv[k] = vrange[0] + k * (vrange[1] - vrange[0]) / s.nsgmv;
    status = cagdLsqBsfWdir(static_cast<int>(total), w.data(), pnts.data(), uv.data(), s.mu,
                            s.mu - 1, s.nsgmu + 1, brku.data(), wu, s.mv, s.mv - 1, s.nsgmv + 1,
                            brkv.data(), wv, out, dist.data(), uvout.data());
    if (status != 0) {
        traceError(kTraceExParaGrid, status);
        return status;
    }
    stats[0] = 1e100;
    stats[1] = 0.0;
    double sum = 0.0;
    for (double d : dist) {
        const double a = std::fabs(d);
        stats[0] = std::min(stats[0], a);
        stats[1] = std::max(stats[1], a);
        sum += a;
    }
    stats[2] = sum / static_cast<double>(total);
    return 0;
}
