#include "bspline/knots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "runtime/trace.h"

// Highest order the insertion's scratch holds (64 points).
static constexpr int kMaxOrder = 64;
// Highest degree a set record may have.
static constexpr int kMaxDegree = 63;
// An end of a range that moves by no more than this stays where it is.
static constexpr double kSameEnd = 1e-15;
static constexpr int kUniformTrace = 16102;

// Statuses of the surface edits beyond those of the routines they call.
static constexpr int kIncompleteSurface = 9;
static constexpr int kUnequalWeights = 10;
static constexpr int kShrinkTooFar = 11;

int cagdAddKnotPnt(double t, int k, int* ncp, double* cp, int* nknot, double* knot) {
    const int n = *ncp;
    const int nk = *nknot;
    if (k < 1 || k > kMaxOrder || n < 1 || nk != n + k) return 2;
    if (t < knot[0] || t > knot[nk - 1]) return 1;
    int r = -1;
    for (int i = 0; i + 1 < nk; i++) {
        if (knot[i] <= t && t < knot[i + 1]) {
            r = i;
            break;
        }
    }
    // A span from nk - k on would need a point beyond the polygon.
    if (r < k - 1 || r > nk - k - 1) return 2;

    // New points r-k+2 .. r from the old ones (at most k - 1 of them).
    std::array<double, 3 * kMaxOrder> fresh{};
    const int first = r - k + 2;
    for (int j = first; j <= r; j++) {
        const double a = (t - knot[j]) / (knot[j + k - 1] - knot[j]);
        for (int c = 0; c < 3; c++) {
            fresh[static_cast<std::size_t>(3 * (j - first) + c)] =
                (1.0 - a) * cp[3 * (j - 1) + c] + a * cp[3 * j + c];
        }
    }
    for (int i = n - 1; i >= r; i--) {
        for (int c = 0; c < 3; c++) cp[3 * (i + 1) + c] = cp[3 * i + c];
    }
    for (int j = first; j <= r; j++) {
        for (int c = 0; c < 3; c++)
            cp[3 * j + c] = fresh[static_cast<std::size_t>(3 * (j - first) + c)];
    }
    for (int i = nk - 1; i > r; i--) knot[i + 1] = knot[i];
    knot[r + 1] = t;
    *ncp = n + 1;
    *nknot = nk + 1;
    return 0;
}

// Whether the surface is a complete record the edits can work on: degrees 1..63, counts that
// agree with each other, arrays at least as long as the counts, and weights (when announced)
// one per net point.
static bool surfaceComplete(const Bsf& s) {
    if (s.mu < 1 || s.mu > kMaxDegree || s.mv < 1 || s.mv > kMaxDegree) return false;
    if (s.ncpu < 1 || s.ncpv < 1) return false;
    if (s.nknotu != s.ncpu + s.mu + 1 || s.nknotv != s.ncpv + s.mv + 1) return false;
    if (s.knotu.size() < static_cast<std::size_t>(s.nknotu)) return false;
    if (s.knotv.size() < static_cast<std::size_t>(s.nknotv)) return false;
    const std::size_t npoint = static_cast<std::size_t>(s.ncpu) * static_cast<std::size_t>(s.ncpv);
    if (s.cp.size() < 3 * npoint) return false;
    if (s.nwgtu != 0 && s.nwgtv != 0) {
        if (s.nwgtu != s.ncpu || s.nwgtv != s.ncpv || s.wgt.size() < npoint) return false;
    }
    return true;
}

static bool isRational(const Bsf& s) {
    return s.nwgtu != 0 && s.nwgtv != 0;
}

// One direction's knot vector with room for the insertions.
static std::vector<double> knotRoom(const std::vector<double>& knot, int nknot, int extra) {
    std::vector<double> v(static_cast<std::size_t>(nknot + extra));
    std::copy(knot.begin(), knot.begin() + nknot, v.begin());
    return v;
}

// Inserts the values into one polygon of `count` points (polygon, with room for count + nval
// points) over a fresh copy of the knot vector; the refined knots are left in *knotOut.
// Returns 0, the insertion's status, or `shortStatus` when the polygon does not end with
// count + nval points.
static int refinePolygon(int nval, const double* val, int order, const std::vector<double>& knot,
                         int nknot, int count, double* polygon, std::vector<double>* knotOut,
                         int shortStatus) {
    std::vector<double> kn = knotRoom(knot, nknot, nval);
    int n = count;
    int nk = nknot;
    for (int i = 0; i < nval; i++) {
        const int status = cagdAddKnotPnt(val[i], order, &n, polygon, &nk, kn.data());
        if (status != 0) return status;
    }
    if (n != count + nval) return shortStatus;
    *knotOut = std::move(kn);
    return 0;
}

namespace {
// Where the polygons of one direction lie in a net: polygon p, point i at p step + i stride.
struct NetWalk {
    std::size_t stride, step;
    std::size_t at(int p, int i) const {
        return static_cast<std::size_t>(p) * step + static_cast<std::size_t>(i) * stride;
    }
};
}  // namespace

// Refines the npoly polygons of `count` points that `from` walks in net (order, knot vector of
// nknot values) by the nval values into the polygons that `to` walks in *refined (sized by the
// caller); the refined knot vector goes to *knotOut. Returns 0 or the status of refinePolygon.
static int refineNet(int nval, const double* val, int order, const std::vector<double>& knot,
                     int nknot, int count, int npoly, const std::vector<double>& net, NetWalk from,
                     NetWalk to, std::vector<double>* refined, std::vector<double>* knotOut,
                     int shortStatus) {
    std::vector<double> polygon(3 * static_cast<std::size_t>(count + nval));
    for (int p = 0; p < npoly; p++) {
        for (int i = 0; i < count; i++) {
            for (int c = 0; c < 3; c++)
                polygon[3 * static_cast<std::size_t>(i) + c] = net[3 * from.at(p, i) + c];
        }
        const int status = refinePolygon(nval, val, order, knot, nknot, count, polygon.data(),
                                         knotOut, shortStatus);
        if (status != 0) return status;
        for (int i = 0; i < count + nval; i++) {
            for (int c = 0; c < 3; c++)
                (*refined)[3 * to.at(p, i) + c] = polygon[3 * static_cast<std::size_t>(i) + c];
        }
    }
    return 0;
}

// The net as homogeneous points (w x, w y, w z) (layer 0) or the weights as points (w, 0, 0)
// (layer 1); a polynomial surface has weights 1.
static std::vector<double> netLayer(const Bsf& s, int layer) {
    const std::size_t npoint = static_cast<std::size_t>(s.ncpu) * static_cast<std::size_t>(s.ncpv);
    std::vector<double> net(3 * npoint, 0.0);
    for (std::size_t p = 0; p < npoint; p++) {
        const double w = isRational(s) ? s.wgt[p] : 1.0;
        for (int c = 0; c < 3; c++)
            net[3 * p + c] = layer == 0 ? w * s.cp[3 * p + c] : (c == 0 ? w : 0.0);
    }
    return net;
}

int cagdAddKnotBsf(int nu, const double* uval, int nv, const double* vval, Bsf* s) {
    if (!surfaceComplete(*s)) return kIncompleteSurface;
    nu = std::max(nu, 0);
    nv = std::max(nv, 0);
    const bool rational = isRational(*s);
    const int ncpu = s->ncpu;
    const int ncpv = s->ncpv;
    const int nu2 = ncpu + nu;
    const int nv2 = ncpv + nv;
    const std::size_t npoint = static_cast<std::size_t>(nu2) * static_cast<std::size_t>(nv2);
    // The homogeneous points and the weights take the same steps: rows in u, then columns in v.
    std::vector<double> net[2];
    std::vector<double> knotu, knotv;
    for (int layer = 0; layer < (rational ? 2 : 1); layer++) {
        std::vector<double> mid(3 * static_cast<std::size_t>(nu2) * ncpv);
        int status = refineNet(nu, uval, s->mu + 1, s->knotu, s->nknotu, ncpu, ncpv,
                               netLayer(*s, layer), NetWalk{1, static_cast<std::size_t>(ncpu)},
                               NetWalk{1, static_cast<std::size_t>(nu2)}, &mid, &knotu, 1);
        if (status != 0) return status;
        net[layer].resize(3 * npoint);
        const NetWalk columns{static_cast<std::size_t>(nu2), 1};
        status = refineNet(nv, vval, s->mv + 1, s->knotv, s->nknotv, ncpv, nu2, mid, columns,
                           columns, &net[layer], &knotv, 2);
        if (status != 0) return status;
    }
    std::vector<double> weights;
    if (rational) {
        weights.resize(npoint);
        for (std::size_t p = 0; p < npoint; p++) {
            weights[p] = net[1][3 * p];
            for (int c = 0; c < 3; c++) net[0][3 * p + c] = net[0][3 * p + c] / weights[p];
        }
    }

    const int nknotu = s->nknotu + nu;
    const int nknotv = s->nknotv + nv;
    const int nbrku = cagdCountBrkpt(nknotu, knotu.data());
    const int nbrkv = cagdCountBrkpt(nknotv, knotv.data());
    const int nwu = rational ? nu2 : 0;
    const int nwv = rational ? nv2 : 0;
    Bsf refined;
    int status = cagdAlcBsf(nu2, nv2, nwu, nwv, nbrku - 1, nbrkv - 1, nknotu, nknotv, &refined);
    if (status != 0) return status;
    status = cagdSetBsf(s->mu, s->mv, nknotu, knotu.data(), nknotv, knotv.data(), nu2, nv2,
                        net[0].data(), nwu, nwv, rational ? weights.data() : nullptr, &refined);
    if (status != 0) return status;
    refined.upole = s->upole;
    refined.vpole = s->vpole;
    refined.uperiod = s->uperiod;
    refined.vperiod = s->vperiod;
    *s = std::move(refined);
    return 0;
}

int cagdExpandPnt(double d, int k, double* knot, double* cp) {
    if (k < 1) return 1;
    const double a = knot[k - 1] - d;
    // The first span must stay non-empty, before and after the move.
    if (!(a < knot[k]) || !(knot[k - 1] < knot[k])) return 1;
    for (int j = 1; j <= k - 1; j++) {
        for (int i = 0; i <= k - 1 - j; i++) {
            const double f = d / (knot[k + i] - a);
            for (int c = 0; c < 3; c++) {
                cp[3 * i + c] = (cp[3 * i + c] - f * cp[3 * (i + 1) + c]) / (1.0 - f);
            }
        }
    }
    for (int i = 0; i < k; i++) knot[i] = a;
    return 0;
}

int cagdFlipPnt(int ncp, double* cp, int nknot, double* knot) {
    for (int i = 0, j = ncp - 1; i < j; i++, j--) {
        for (int c = 0; c < 3; c++) std::swap(cp[3 * i + c], cp[3 * j + c]);
    }
    for (int i = 0, j = nknot - 1; i < j; i++, j--) std::swap(knot[i], knot[j]);
    for (int i = 0; i < nknot; i++) knot[i] = -knot[i];
    return 0;
}

// Weights that are all equal leave the surface the polynomial one of its points.
static bool equalWeights(const Bsf& s) {
    const std::size_t npoint = static_cast<std::size_t>(s.ncpu) * static_cast<std::size_t>(s.ncpv);
    for (std::size_t p = 1; p < npoint; p++) {
        if (s.wgt[p] != s.wgt[0]) return false;
    }
    return true;
}

// Moves the start (atEnd false) or the end (atEnd true) of one polygon of `order` points and
// more to `to`, over a copy of the knot vector that receives the moved knots. Returns 0 or the
// status of cagdExpandPnt.
static int movePolygonEnd(double to, bool atEnd, int order, int count, double* polygon,
                          std::vector<double>* knot) {
    const int nknot = static_cast<int>(knot->size());
    if (!atEnd) return cagdExpandPnt((*knot)[0] - to, order, knot->data(), polygon);
    const double from = (*knot)[static_cast<std::size_t>(nknot - 1)];
    cagdFlipPnt(count, polygon, nknot, knot->data());
    const int status = cagdExpandPnt(to - from, order, knot->data(), polygon);
    cagdFlipPnt(count, polygon, nknot, knot->data());
    return status;
}

// Moves one end of one direction of the net: every polygon along the direction (npoly of them,
// `count` points each, as `walk` finds them) is moved from the same knot vector, which is then
// replaced by the moved one. Returns 0 or kShrinkTooFar.
static int moveNetEnd(double to, bool atEnd, int order, int count, int npoly, NetWalk walk,
                      std::vector<double>* net, std::vector<double>* knot) {
    std::vector<double> moved = *knot;
    std::vector<double> polygon(3 * static_cast<std::size_t>(count));
    for (int p = 0; p < npoly; p++) {
        for (int i = 0; i < count; i++) {
            for (int c = 0; c < 3; c++)
                polygon[3 * static_cast<std::size_t>(i) + c] = (*net)[3 * walk.at(p, i) + c];
        }
        moved = *knot;
        if (movePolygonEnd(to, atEnd, order, count, polygon.data(), &moved) != 0)
            return kShrinkTooFar;
        for (int i = 0; i < count; i++) {
            for (int c = 0; c < 3; c++)
                (*net)[3 * walk.at(p, i) + c] = polygon[3 * static_cast<std::size_t>(i) + c];
        }
    }
    *knot = std::move(moved);
    return 0;
}

int cagdExpandBsf(const double urange[2], const double vrange[2], Bsf* s) {
    if (!surfaceComplete(*s)) return kIncompleteSurface;
    if (isRational(*s) && !equalWeights(*s)) return kUnequalWeights;
    const int ncpu = s->ncpu;
    const int ncpv = s->ncpv;
    std::vector<double> knotu(s->knotu.begin(), s->knotu.begin() + s->nknotu);
    std::vector<double> knotv(s->knotv.begin(), s->knotv.begin() + s->nknotv);
    std::vector<double> net(s->cp.begin(),
                            s->cp.begin() + 3 * static_cast<long>(ncpu) * static_cast<long>(ncpv));

    // u moves the rows (ncpu points one apart, ncpv rows ncpu apart); v moves the columns.
    const NetWalk rows{1, static_cast<std::size_t>(ncpu)};
    const NetWalk columns{static_cast<std::size_t>(ncpu), 1};
    struct End {
        double from, to;
        bool atEnd;
        bool alongU;
    };
    const End ends[4] = {{knotu.front(), urange[0], false, true},
                         {knotu.back(), urange[1], true, true},
                         {knotv.front(), vrange[0], false, false},
                         {knotv.back(), vrange[1], true, false}};
    for (const End& e : ends) {
        if (!(std::fabs(e.to - e.from) > kSameEnd)) continue;
        const int status =
            e.alongU ? moveNetEnd(e.to, e.atEnd, s->mu + 1, ncpu, ncpv, rows, &net, &knotu)
                     : moveNetEnd(e.to, e.atEnd, s->mv + 1, ncpv, ncpu, columns, &net, &knotv);
        if (status != 0) return status;
    }

    Bsf moved;
    int status = cagdAlcBsf(ncpu, ncpv, 0, 0, s->nsgmu, s->nsgmv, s->nknotu, s->nknotv, &moved);
    if (status != 0) return status;
    status = cagdSetBsf(s->mu, s->mv, s->nknotu, knotu.data(), s->nknotv, knotv.data(), ncpu, ncpv,
                        net.data(), 0, 0, nullptr, &moved);
    if (status != 0) return status;
    *s = std::move(moved);
    return 0;
}

int cagdFlipBcv(const Bcv& src, Bcv* dst) {
    Bcv flip;
    int status = cagdAlcBcv(src.ncp, src.nwgt, src.nsgm, src.nknot, &flip);
    if (status != 0) {
        cagdInitBcv(dst);
        return status;
    }
    const std::size_t nbrk = static_cast<std::size_t>(src.nsgm) + 1;
    const std::size_t nknot = static_cast<std::size_t>(src.nknot);
    const std::size_t ncp = static_cast<std::size_t>(src.ncp);
    const std::size_t nwgt = src.nwgt > 0 ? static_cast<std::size_t>(src.nwgt) : 0;
    if (src.brk.size() < nbrk || src.mlt.size() < nbrk || src.knot.size() < nknot ||
        src.cp.size() < 3 * ncp || src.wgt.size() < nwgt) {
        cagdInitBcv(dst);
        return 5;
    }
    for (std::size_t i = 0; i < nbrk; i++) {
        flip.brk[i] = -src.brk[nbrk - 1 - i];
        flip.mlt[i] = src.mlt[nbrk - 1 - i];
    }
    for (std::size_t j = 0; j < nknot; j++) flip.knot[j] = -src.knot[nknot - 1 - j];
    for (std::size_t i = 0; i < ncp; i++) {
        for (int c = 0; c < 3; c++) flip.cp[3 * i + c] = src.cp[3 * (ncp - 1 - i) + c];
    }
    for (std::size_t i = 0; i < nwgt; i++) flip.wgt[i] = src.wgt[nwgt - 1 - i];
    flip.m = src.m;
    flip.period = src.period;
    *dst = std::move(flip);
    return 0;
}

// The segment count of one direction before balancing, in double: the size cap and the
// curvature count, clamped to cmin - 1 .. cmax - 1, at least 1 (1 for a range that is not
// longer than 0).
static double uniformCount(double curv, double tol, int deg, double length, int cmin, int cmax) {
    if (!(length > 0.0)) return 1.0;
    double r = 1.0 / std::fabs(curv);
    if (std::fabs(curv) < 1e-4) r = 10000.0;
    if (std::fabs(curv) > 10.0) r = 0.1;
    const double cap = 1.0 + std::trunc(length / 2.0);
    const int q = (cmin + cmax) / 2;
    const double den = r * 0.05 * tol * deg;
    double b;
    if (den == 0.0) {
        b = cmax - 1.0;
    } else {
        b = 1.0 + std::trunc(length / den * q);
    }
    if (std::isnan(b)) b = cmin - 1.0;
    b = std::max(b, cmin - 1.0);
    b = std::min(b, cmax - 1.0);
    return std::max(std::min(cap, b), 1.0);
}

// The balanced count 1 + trunc(length / (4 other)) kept within cmin - 1 .. cmax - 1, at least 1.
static double balancedCount(double length, double other, int cmin, int cmax) {
    double n = 1.0 + std::trunc(length / (4.0 * other));
    n = std::max(n, cmin - 1.0);
    n = std::min(n, cmax - 1.0);
    return std::max(n, 1.0);
}

int cagdBrkptUniform(const double curv[2], double tol, int mu, int mv, const double urange[2],
                     const double vrange[2], int cminu, int cmaxu, int* nbrku, double* brku,
                     int cminv, int cmaxv, int* nbrkv, double* brkv) {
    TraceFrame frame(kUniformTrace, "cagdBrkptUniform");
    const double lu = urange[1] - urange[0];
    const double lv = vrange[1] - vrange[0];
    double nu = uniformCount(curv[0], tol, mu, lu, cminu, cmaxu);
    double nv = uniformCount(curv[1], tol, mv, lv, cminv, cmaxv);
    if (lu > 0.0 && lv > 0.0) {
        const double su = lu / nu;
        const double sv = lv / nv;
        if (sv < su && sv / su < 0.25) {
            nu = balancedCount(lu, sv, cminu, cmaxu);
        } else if (su <= sv && su / sv < 0.25) {
            nv = balancedCount(lv, su, cminv, cmaxv);
        }
    }
    const int iu = static_cast<int>(nu);
    const int iv = static_cast<int>(nv);
    for (int i = 0; i <= iu; i++) brku[i] = urange[0] + i * lu / iu;
    for (int i = 0; i <= iv; i++) brkv[i] = vrange[0] + i * lv / iv;
    *nbrku = iu + 1;
    *nbrkv = iv + 1;
    return 0;
}

int cagdBrkptToKnot2(int k, int nseg, int n, const double* params, int* nknot, double* knot) {
    *nknot = 0;
    if (n < 1 || k < 1) return 1;
    const double first = params[0];
    const double last = params[n - 1];
    int count = 0;
    for (int r = 0; r < k; r++) knot[count++] = first;
    for (int i = 1; i < nseg; i++) knot[count++] = first + i * (last - first) / nseg;
    for (int r = 0; r < k; r++) knot[count++] = last;
    *nknot = count;
    return 0;
}

int cagdGenCubicKnot(int n, const double* params, int* nknot, double* knot) {
    *nknot = 0;
    if (n < 1) return 1;
    int count = 0;
    for (int r = 0; r < 4; r++) knot[count++] = params[0];
    for (int i = 1; i <= n - 2; i++) knot[count++] = params[i];
    for (int r = 0; r < 4; r++) knot[count++] = params[n - 1];
    *nknot = count;
    return 0;
}
