/*
 * Builds a TrimSurface from raw surface data and its loops, and transposes a surface. cagdCreTbsf
 * tests the knot vectors and loop counts first, sizes the base surface with cagdAlcBsf, and fills
 * each direction's knots, breakpoints and multiplicities through setDirection. It then copies the
 * points and weights and deep-copies the loops with cagdCopyBlop. cagdTransposeBsf checks the
 * source's arrays against its counts, builds the exchanged net in scratch arrays, sets a local
 * surface with cagdSetBsf and moves it into the destination only on success.
 */
#include "bspline/tbsf.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// Whether the n knots exist and never decrease.
static bool ascendingKnots(int n, const double* knot) {
    if (knot == nullptr) return false;
    for (int i = 1; i < n; i++) {
        // The test is a negated >= so that a NaN knot also counts as decreasing; n of 0 or 1 with
        // a non-null array passes.
        if (!(knot[i] >= knot[i - 1])) return false;
    }
    return true;
}

// Copies n knots into knot and derives the breakpoints and multiplicities of one direction
// (nbrk entries, sized by the allocation). Returns 0 or the status of cagdKnotToBrkpt.
static int setDirection(int n, const double* src, int nbrk, std::vector<double>* knot,
                        std::vector<double>* brk, std::vector<int>* mlt) {
    // cagdAlcBsf sized this knot vector to n, so the copy fits.
    std::copy(src, src + n, knot->begin());
    // The derivation sorts in place and may find another count than the allocation's: work on
    // scratch of the largest possible size and keep what fits.
    std::vector<double> sorted(knot->begin(), knot->begin() + n);
    std::vector<double> b(static_cast<std::size_t>(n));
    std::vector<int> m(static_cast<std::size_t>(n));
    int count = 0;
    const int status = cagdKnotToBrkpt(n, sorted.data(), &count, b.data(), m.data());
    if (status != 0) return status;
    // A count other than the allocation's nbrk would not match brk and mlt, so it is refused with
    // 1 and nothing is written to them.
    if (count != nbrk) return 1;
    std::copy(b.begin(), b.begin() + count, brk->begin());
    std::copy(m.begin(), m.begin() + count, mlt->begin());
    return 0;
}

int cagdCreTbsf(int mu, int mv, int nknotu, const double* knotu, int nknotv, const double* knotv,
                int ncpu, int ncpv, const double* cp, int nwgtu, int nwgtv, const double* wgt,
                const double upara[2], const double vpara[2], int nouter, int ninner,
                const Blop& outer, const Blop* inner, TrimSurface* out) {
    cagdInitTbsf(out);
    // These tests come before any allocation, so their refusals leave *out only zeroed.
    if (!ascendingKnots(nknotu, knotu) || !ascendingKnots(nknotv, knotv)) return 9;
    if (nouter < 0 || nouter > 1 || ninner < 0 || (ninner > 0 && inner == nullptr)) return 10;

    // The span count is the number of distinct knot values less one: knots 0,0,0,1,2,2,2 give 3
    // breakpoints, so nsgmu = 2. Fewer than two knots give 0, which cagdAlcBsf refuses with 3 (u)
    // or 4 (v).
    const int nsgmu = cagdCountBrkpt(nknotu, knotu) - 1;
    const int nsgmv = cagdCountBrkpt(nknotv, knotv) - 1;
    Bsf& s = out->bsf;
    int status = cagdAlcBsf(ncpu, ncpv, nwgtu, nwgtv, nsgmu, nsgmv, nknotu, nknotv, &s);
    if (status == 0) status = setDirection(nknotu, knotu, nsgmu + 1, &s.knotu, &s.brku, &s.mltu);
    if (status == 0) status = setDirection(nknotv, knotv, nsgmv + 1, &s.knotv, &s.brkv, &s.mltv);
    // Any failure so far re-zeroes the whole record, which drops the partly sized surface.
    if (status != 0) {
        cagdInitTbsf(out);
        return status;
    }

    const std::size_t npoint = static_cast<std::size_t>(ncpu) * static_cast<std::size_t>(ncpv);
    // A null net or a null weight array leaves the zeros and the weights of 1.0 that cagdAlcBsf
    // wrote.
    if (cp != nullptr) std::copy(cp, cp + 3 * npoint, s.cp.begin());
    const std::size_t nweight = static_cast<std::size_t>(nwgtu) * static_cast<std::size_t>(nwgtv);
    if (nweight > 0 && wgt != nullptr) std::copy(wgt, wgt + nweight, s.wgt.begin());
    s.mu = mu;
    s.mv = mv;
    s.ncpu = ncpu;
    s.ncpv = ncpv;
    s.nsgmu = nsgmu;
    s.nsgmv = nsgmv;
    s.nknotu = nknotu;
    s.nknotv = nknotv;
    s.nwgtu = nwgtu;
    s.nwgtv = nwgtv;
    s.upole = s.vpole = s.uperiod = s.vperiod = 0;

    out->upara[0] = upara[0];
    out->upara[1] = upara[1];
    out->vpara[0] = vpara[0];
    out->vpara[1] = vpara[1];
    out->nouter = nouter;
    out->ninner = ninner;
    // The inner loops exist as zeroed records before any copy, so after a failing copy the loops
    // not reached are empty records that cagdFreTbsf can release.
    out->inner.assign(static_cast<std::size_t>(ninner), Blop{});
    if (nouter > 0) {
        // Copied only when nouter is 1, since 0 and 1 are the only values accepted above.
        status = cagdCopyBlop(outer, &out->outer);
        if (status != 0) return status;
    }
    for (int k = 0; k < ninner; k++) {
        status = cagdCopyBlop(inner[k], &out->inner[static_cast<std::size_t>(k)]);
        if (status != 0) return status;
    }
    return 0;
}

int cagdTransposeBsf(const Bsf& src, Bsf* dst) {
    const long long npoint = static_cast<long long>(src.ncpu) * src.ncpv;
    const long long nweight = static_cast<long long>(src.nwgtu) * src.nwgtv;
    // Each array must hold what its counts claim, and the weights are either absent (product <= 0)
    // or exactly one per control point.
    const bool complete =
        src.ncpu > 0 && src.ncpv > 0 && src.nknotu > 0 && src.nknotv > 0 &&
        static_cast<long long>(src.cp.size()) >= 3 * npoint &&
        static_cast<long long>(src.knotu.size()) >= src.nknotu &&
        static_cast<long long>(src.knotv.size()) >= src.nknotv &&
        (nweight <= 0 || (nweight == npoint && static_cast<long long>(src.wgt.size()) >= npoint));
    if (!complete) {
        cagdFreBsf(dst);
        return 9;
    }

    // The surface is built in a local record and moved into *dst only at the end, so src stays
    // readable throughout even when src and dst are the same record.
    Bsf t;
    int status = cagdAlcBsf(src.ncpv, src.ncpu, src.nwgtv, src.nwgtu, src.nsgmv, src.nsgmu,
                            src.nknotv, src.nknotu, &t);
    if (status != 0) {
        cagdFreBsf(dst);
        return status;
    }
    // New point (i, j), i over ncpv, is old point (j, i).
    const std::size_t nu = static_cast<std::size_t>(src.ncpu);
    const std::size_t nv = static_cast<std::size_t>(src.ncpv);
    std::vector<double> cp(3 * nu * nv);
    std::vector<double> wgt(nweight > 0 ? nu * nv : 0);
    for (std::size_t j = 0; j < nu; j++) {
        for (std::size_t i = 0; i < nv; i++) {
            // Old point (j, i), with u index j, sits at i * ncpu + j; new point (i, j), with u
            // index i over ncpv, sits at j * ncpv + i. For ncpu = 3 and ncpv = 2, old (1, 0) at
            // index 1 moves to index 2.
            const std::size_t from = i * nu + j;
            const std::size_t to = j * nv + i;
            for (std::size_t k = 0; k < 3; k++) cp[3 * to + k] = src.cp[3 * from + k];
            if (!wgt.empty()) wgt[to] = src.wgt[from];
        }
    }
    // Degrees, knots and weight counts are passed with u and v exchanged, so cagdSetBsf derives
    // the breakpoints and checks clamping for the new directions.
    status = cagdSetBsf(src.mv, src.mu, src.nknotv, src.knotv.data(), src.nknotu, src.knotu.data(),
                        src.ncpv, src.ncpu, cp.data(), src.nwgtv, src.nwgtu,
                        wgt.empty() ? nullptr : wgt.data(), &t);
    if (status != 0) {
        cagdFreBsf(dst);
        return status;
    }
    *dst = std::move(t);
    return 0;
}
