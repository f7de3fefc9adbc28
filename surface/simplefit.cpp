#include "surface/simplefit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/gridsurf.h"
#include "bspline/lsqsurface.h"
#include "bspline/primsurf.h"
#include "bspline/project.h"
#include "bspline/queries.h"
#include "mesh/mesh.h"
#include "mesh/walk.h"
#include "numerics/polysrf.h"
#include "numerics/sort.h"
#include "runtime/trace.h"
#include "surface/simpleframe.h"

using Size = std::size_t;

static constexpr int kTrace = 26233;
static constexpr int kPlaneBelow = 8;  // fewer points: the widened plane
static constexpr int kLsqFrom = 24;    // from this many points: the least-squares fit
static constexpr double kGuideWeight = 1e-5;

static Size sz(int n) {
    return static_cast<Size>(n);
}

namespace {

// The points of one region: model and frame coordinates, the frame and the box of x and y.
struct RegionPoints {
    int npoint = 0;
    std::vector<double> model;  // 3 per point
    std::vector<double> local;  // 3 per point
    double box[6] = {};
};
}  // namespace

// nsgm + 1 uniform breakpoints over [a, b], the last one exactly b.
static std::vector<double> uniformBreaks(int nsgm, double a, double b) {
    std::vector<double> brk(sz(nsgm > 0 ? nsgm + 1 : 1), a);
    for (int k = 1; k < nsgm; k++) brk[sz(k)] = a + k * (b - a) / nsgm;
    if (nsgm > 0) brk[sz(nsgm)] = b;
    return brk;
}

// The fit arrays: the points at their (x, y) with weight 1, then the guide grid of
// (cu + 1) x (cv + 1) points on the polynomial (z = 0 without one) with a small weight.
struct FitArrays {
    int count = 0;
    std::vector<double> pnt, uv, w;
};

static FitArrays fitArrays(const RegionPoints& rp, const PolyProxy& poly, const SimpleFitCtrl& c) {
    const int cu = std::clamp(c.degu * c.nsegu, 16, 128);
    const int cv = std::clamp(c.degv * c.nsegv, 16, 128);
    FitArrays f;
    f.count = rp.npoint + (cu + 1) * (cv + 1);
    f.pnt.reserve(3 * sz(f.count));
    f.uv.reserve(2 * sz(f.count));
    f.w.reserve(sz(f.count));
    for (int k = 0; k < rp.npoint; k++) {
        const double* q = &rp.local[3 * sz(k)];
        f.pnt.insert(f.pnt.end(), q, q + 3);
        f.uv.push_back(q[0]);
        f.uv.push_back(q[1]);
        f.w.push_back(1.0);
    }
    const double u0 = rp.box[0], u1 = rp.box[1], v0 = rp.box[2], v1 = rp.box[3];
    for (int k = 0; k <= cv; k++) {
        for (int j = 0; j <= cu; j++) {
            const double uv[2] = {u0 + j * (u1 - u0) / cu, v0 + k * (v1 - v0) / cv};
            const double z =
                poly.surf.type >= 1 ? pntsEvalPolySrf(uv, poly.surf.type, poly.surf.coef) : 0.0;
            f.pnt.insert(f.pnt.end(), {uv[0], uv[1], z});
            f.uv.insert(f.uv.end(), {uv[0], uv[1]});
            f.w.push_back(kGuideWeight);
        }
    }
    return f;
}

// Status of a fit whose net runs away from the region's points; no fitter status is negative.
static constexpr int kRunawayNet = -1;

// Whether the net of a fit in the frame reaches beyond the box of the region's points by more
// than the size of the part. Folded data (a region that wraps around an axis, seen from its
// frame) make the least squares ill-posed: such a fit succeeds with control points far off the
// region, and every later stage that starts from the simple surface inherits them.
static bool runsAway(const Bsf& s, const double box[6], double part) {
    const double lo[3] = {box[0], box[2], box[4]};
    const double hi[3] = {box[1], box[3], box[5]};
    return netReach(s, lo, hi) > part;
}

// One least-squares fit with nsu x nsv uniform segments over the box; *mean and *max are the
// mean and largest residual of the first npoint points. A fit whose net runs away from the
// points' box (runsAway with the part size `part`) is refused. Returns the fitter's status, or
// kRunawayNet for a refused fit (out released either way).
static int lsqFit(const FitArrays& f, const std::vector<double>& w, int npoint, const double box[6],
                  double part, const SimpleFitCtrl& c, int nsu, int nsv, double fu, double fv,
                  Bsf* out, double* mean, double* max) {
    const std::vector<double> bu = uniformBreaks(nsu, box[0], box[1]);
    const std::vector<double> bv = uniformBreaks(nsv, box[2], box[3]);
    std::vector<double> dist(sz(f.count)), uvout(2 * sz(f.count));
    const int status = cagdLsqBsfWdir(f.count, w.data(), f.pnt.data(), f.uv.data(), c.degu, c.contu,
                                      nsu + 1, bu.data(), fu, c.degv, c.contv, nsv + 1, bv.data(),
                                      fv, out, dist.data(), uvout.data());
    if (status != 0) {
        cagdFreBsf(out);
        return status;
    }
    if (runsAway(*out, box, part)) {
        cagdFreBsf(out);
        return kRunawayNet;
    }
    double sum = 0.0, big = 0.0;
    for (int k = 0; k < npoint; k++) {
        const double d = std::fabs(dist[sz(k)]);
        sum += d;
        big = std::max(big, d);
    }
    *mean = npoint > 0 ? sum / npoint : 0.0;
    *max = big;
    return 0;
}

// Measures the region's points against the surface by projection (a point whose projection
// fails is left out); sets the fix flag when the largest distance is above tol.
static void measureByProjection(const RegionPoints& rp, const Bsf& s, double tol,
                                SimpleSurfProp* st) {
    double sum = 0.0, big = 0.0;
    for (int k = 0; k < rp.npoint; k++) {
        const double* p = &rp.model[3 * sz(k)];
        double uv[2], foot[3];
        if (cagdProjPntBsfInit(s, p, uv, foot) != 0) continue;
        if (cagdProjPntBsf(s, p, uv, foot) != 0) continue;
        const double d =
            std::sqrt((p[0] - foot[0]) * (p[0] - foot[0]) + (p[1] - foot[1]) * (p[1] - foot[1]) +
                      (p[2] - foot[2]) * (p[2] - foot[2]));
        sum += d;
        big = std::max(big, d);
    }
    const double mean = rp.npoint > 0 ? sum / rp.npoint : 0.0;
    traceReal("meanlen=", mean);
    traceReal("maxlen=", big);
    if (big > tol) st->fix = 1;
}

int srfit3HardFitPasses(int npoint) {
    if (npoint < 64) return 0;
    if (npoint < 256) return 1;
    return 2;
}

namespace {

// The fitter family; variant 1, 2 or 3.
class SimpleFitter {
  public:
    SimpleFitter(int variant, const MeshData& mesh, int n, const RegionProp* prop,
                 const PolyProxy* poly, const SimpleFitCtrl* ctrl, const uint8_t* basepnt,
                 double tol, uint8_t* sflags, Bsf* srf, SimpleSurfProp* stat)
        : variant_(variant),
          mesh_(mesh),
          n_(n),
          prop_(prop),
          poly_(poly),
          ctrl_(ctrl),
          basepnt_(basepnt),
          tol_(tol),
          sflags_(sflags),
          srf_(srf),
          stat_(stat),
          part_(mesh3CalcExtent(mesh)),
          vrtx_(sz(mesh.vrtx.num > 0 ? mesh.vrtx.num : 1)),
          avebperr_(sz(n + 1), 0.0),
          maxbperr_(sz(n + 1), 0.0) {}

    int run(const uint8_t* flags, const PolygonSet& set) {
        for (int i = 0; i <= n_; i++) {
            sflags_[i] = 0;
            srf_[i] = Bsf{};
        }
        int result = 0;
        for (int i = 1; i <= n_; i++) {
            if (flags[i] == 0) continue;
            const int status = fitRegion(i, set);
            if (status != 0 && result == 0) result = status;
        }
        if (variant_ == 3) {
            traceRealArray("avebperr=", avebperr_.data(), n_ + 1);
            traceRealArray("maxbperr=", maxbperr_.data(), n_ + 1);
            std::vector<double> sorted = maxbperr_;
            mathHeapSortReal(n_ + 1, sorted.data());
            traceRealArray("sorted_maxbperr=", sorted.data(), n_ + 1);
        }
        return result;
    }

  private:
    // Gathers the region's points; false when the vertex listing fails.
    bool gather(int i, const PolygonSet& set, const SimpleFrame& fr, RegionPoints* rp) {
        int npoly = 0;
        const int* polys = simpleGroup(set, i, &npoly);
        int m = 0;
        if (polyGetLoopSetVrtx(mesh_, npoly, polys, mesh_.vrtx.num, &m, vrtx_.data()) != 0) {
            return false;
        }
        if (variant_ != 1) traceInt("nvrtx=", m);
        for (int k = 0; k < m; k++) {
            const int v = vrtx_[sz(k)];
            if (variant_ != 1 && basepnt_[v] == 0) continue;
            double q[3], l[3];
            meshVrtxPoint(mesh_, v, q);
            fr.toLocal(q, l);
            rp->model.insert(rp->model.end(), q, q + 3);
            rp->local.insert(rp->local.end(), l, l + 3);
            rp->npoint++;
        }
        traceInt("nump=", rp->npoint);
        simpleLocalBox(rp->npoint, rp->local.data(), rp->box);
        return true;
    }

    int fitRegion(int i, const PolygonSet& set) {
        traceInt("iregion=", i);
        const SimpleFrame fr(prop_[i]);
        RegionPoints rp;
        if (!gather(i, set, fr, &rp)) return 0;
        if (rp.npoint < kPlaneBelow) {
            traceInt("**few_polygon_set=", i);
            traceInt("nump=", rp.npoint);
            const double du = 0.5 * (rp.box[1] - rp.box[0]), dv = 0.5 * (rp.box[3] - rp.box[2]);
            const double ur[2] = {rp.box[0] - du, rp.box[1] + du};
            const double vr[2] = {rp.box[2] - dv, rp.box[3] + dv};
            Bsf plane;
            int made = 0;
            if (cagdCreGeneralPlane(fr.origin, fr.axis, ur, vr, &made, &plane) != 0 || made == 0) {
                return 0;
            }
            srf_[i] = std::move(plane);
            sflags_[i] = 1;
            measureByProjection(rp, srf_[i], tol_, &stat_[i]);
            return 0;
        }
        if (rp.npoint < kLsqFrom) return polynomialCopy(i, fr, rp);
        return leastSquares(i, fr, rp);
    }

    // The cubic copy of the region's polynomial over the points' exact box, measured by
    // projection.
    int polynomialCopy(int i, const SimpleFrame& fr, const RegionPoints& rp) {
        const SimpleFitCtrl& c = ctrl_[i];
        const double ur[2] = {rp.box[0], rp.box[1]};
        const double vr[2] = {rp.box[2], rp.box[3]};
        Bsf copy;
        if (cagd2CrePolyFairBsf(poly_[i].surf.type, poly_[i].surf.coef, c.degu, c.degv, c.nsegu,
                                c.nsegv, ur, vr, &copy) != 0) {
            cagdFreBsf(&copy);
            return 0;
        }
        cagdTranGlBsf(fr.origin, fr.axis, &copy);
        srf_[i] = std::move(copy);
        sflags_[i] = 1;
        measureByProjection(rp, srf_[i], tol_, &stat_[i]);
        return 0;
    }

    int leastSquares(int i, const SimpleFrame& fr, const RegionPoints& rp) {
        const SimpleFitCtrl& c = ctrl_[i];
        const FitArrays f = fitArrays(rp, poly_[i], c);
        Bsf cur;
        double mean = 0.0, max = 0.0;
        const int fit = lsqFit(f, f.w, rp.npoint, rp.box, part_, c, c.nsegu, c.nsegv, c.wgtu,
                               c.wgtv, &cur, &mean, &max);
        if (fit == kRunawayNet) return polynomialCopy(i, fr, rp);  // the fit is not to be trusted
        if (fit != 0) return 0;
        traceReal("meanlen=", mean);
        traceReal("maxlen=", max);
        avebperr_[sz(i)] = mean;
        maxbperr_[sz(i)] = max;
        if (max > tol_) {
            traceInt("***fix_surface", i);
            stat_[i].fix = 1;
            if (variant_ == 1) {
                hardFitOnce(f, rp, c, &cur, &mean, &max);
            } else {
                hardFitPasses(i, f, rp, c, &cur, &mean, &max);
            }
        }
        cagdTranGlBsf(fr.origin, fr.axis, &cur);
        double uform = 0.0, vform = 0.0;
        if (cagd2CalcFormPropBsf(cur, &uform, &vform) != 0) {
            cagdFreBsf(&cur);
            return 0;
        }
        const int status = cagdCopyBsf(cur, &srf_[i]);
        cagdFreBsf(&cur);
        if (status != 0) {
            srf_[i] = Bsf{};
            traceInt("lost_simple_surface=", i);
            return status;
        }
        sflags_[i] = 1;
        stat_[i].meanerr = mean;
        stat_[i].maxerr = max;
        stat_[i].uform = uform;
        stat_[i].vform = vform;
        return 0;
    }

    // Variant 1: one refit over the same breakpoints with every weight 1, kept when its mean and
    // its largest residual are both smaller.
    void hardFitOnce(const FitArrays& f, const RegionPoints& rp, const SimpleFitCtrl& c, Bsf* cur,
                     double* mean, double* max) {
        const std::vector<double> ones(sz(f.count), 1.0);
        Bsf hard;
        double m2 = 0.0, x2 = 0.0;
        if (lsqFit(f, ones, rp.npoint, rp.box, part_, c, c.nsegu, c.nsegv, c.wgtu, c.wgtv, &hard,
                   &m2, &x2) != 0) {
            return;
        }
        if (m2 < *mean && x2 < *max) {
            traceText("***hard_surface", "new_hard_base_surface");
            cagdFreBsf(cur);
            *cur = std::move(hard);
            *mean = m2;
            *max = x2;
        } else {
            cagdFreBsf(&hard);
        }
    }

    // Variants 2 and 3: up to srfit3HardFitPasses passes, one more segment each way per pass
    // (variant 3 also halves the fairing weights), a refit kept when its largest residual is
    // smaller; stops once the tolerance lies above the largest residual.
    void hardFitPasses(int i, const FitArrays& f, const RegionPoints& rp, const SimpleFitCtrl& c,
                       Bsf* cur, double* mean, double* max) {
        const int passes = srfit3HardFitPasses(rp.npoint);
        traceInt("numloop=", passes);
        int su = c.nsegu, sv = c.nsegv;
        double fu = c.wgtu, fv = c.wgtv;
        for (int p = 0; p < passes; p++) {
            su++;
            sv++;
            if (variant_ == 3) {
                fu *= 0.5;
                fv *= 0.5;
            }
            Bsf hard;
            double m2 = 0.0, x2 = 0.0;
            if (lsqFit(f, f.w, rp.npoint, rp.box, part_, c, su, sv, fu, fv, &hard, &m2, &x2) != 0) {
                continue;
            }
            if (x2 < *max) {
                traceText("***hard_surface", "new_hard_base_surface");
                cagdFreBsf(cur);
                *cur = std::move(hard);
                *mean = m2;
                *max = x2;
                avebperr_[sz(i)] = m2;
                maxbperr_[sz(i)] = x2;
            } else {
                cagdFreBsf(&hard);
            }
            if (tol_ > *max) break;
        }
    }

    int variant_;
    const MeshData& mesh_;
    int n_;
    const RegionProp* prop_;
    const PolyProxy* poly_;
    const SimpleFitCtrl* ctrl_;
    const uint8_t* basepnt_;
    double tol_;
    uint8_t* sflags_;
    Bsf* srf_;
    SimpleSurfProp* stat_;
    double part_;  // the size of the part: how far a net may reach beyond its region's points
    std::vector<int> vrtx_;
    std::vector<double> avebperr_, maxbperr_;
};

}  // namespace

int srfit3GenSimpleSurface1(const MeshData& mesh, int n, const uint8_t* flags,
                            const RegionProp* prop, const PolyProxy* poly, const PolygonSet& set,
                            const SimpleFitCtrl* ctrl, double tol, uint8_t* sflags, Bsf* srf,
                            SimpleSurfProp* stat) {
    TraceFrame frame(kTrace, "srfit3GenSimpleSurface1");
    SimpleFitter fitter(1, mesh, n, prop, poly, ctrl, nullptr, tol, sflags, srf, stat);
    const int status = fitter.run(flags, set);
    if (status != 0) traceError(kTrace, status);
    return status;
}

int srfit3GenSimpleSurface2(const MeshData& mesh, int n, const uint8_t* flags,
                            const RegionProp* prop, const PolyProxy* poly, const PolygonSet& set,
                            const SimpleFitCtrl* ctrl, const uint8_t* basepnt, double tol,
                            uint8_t* sflags, Bsf* srf, SimpleSurfProp* stat) {
    TraceFrame frame(kTrace, "srfit3GenSimpleSurface2");
    SimpleFitter fitter(2, mesh, n, prop, poly, ctrl, basepnt, tol, sflags, srf, stat);
    const int status = fitter.run(flags, set);
    if (status != 0) traceError(kTrace, status);
    return status;
}

int srfit3GenSimpleSurface3(const MeshData& mesh, int n, const uint8_t* flags,
                            const RegionProp* prop, const PolyProxy* poly, const PolygonSet& set,
                            const SimpleFitCtrl* ctrl, const uint8_t* basepnt, double tol,
                            uint8_t* sflags, Bsf* srf, SimpleSurfProp* stat) {
    TraceFrame frame(kTrace, "srfit3GenSimpleSurface3");
    SimpleFitter fitter(3, mesh, n, prop, poly, ctrl, basepnt, tol, sflags, srf, stat);
    const int status = fitter.run(flags, set);
    if (status != 0) traceError(kTrace, status);
    return status;
}
