/*
 * Builds, checks, copies and releases curve, surface, loop and trimmed-surface records. The
 * cagdSet routines check degree and clamped knots with clampedKnots, then setKnotData copies the
 * knots and calls cagdKnotToBrkpt to derive breakpoints and multiplicities, and the segment counts
 * follow as breakpoints minus one. The alloc routines reset a record before sizing its arrays, and
 * the copy routines call them and then copy as many entries as the counts say. Arrays are only
 * grown, never shrunk, so readers must go by the counts. A null record pointer always returns 0
 * with nothing done.
 */
#include "bspline/records.h"

#include <algorithm>
#include <cstddef>

#include "runtime/trace.h"

// Knot values closer than this count as one breakpoint.
static constexpr double kSameKnot = 1e-100;
// Highest degree the evaluators support (their basis rows hold 64 values).
static constexpr int kMaxDegree = 63;
// Loop counts the trimmed-surface release accepts.
static constexpr int kMaxLoops = 4096;

// Grows v to at least n entries (new entries zero); never shrinks it.
template <typename T>
static void growTo(std::vector<T>* v, std::size_t n) {
    // Since arrays never shrink, a record refilled with fewer knots or points keeps stale entries
    // past its counts.
    if (v->size() < n) v->resize(n);
}

// Copies the first n entries of src into dst (sized n by its allocation), as far as src has them.
template <typename T>
static void copyPrefix(std::vector<T>* dst, const std::vector<T>& src, long long n) {
    // A zero or negative count copies nothing and leaves dst as it is.
    if (n <= 0) return;
    // When src is shorter than n, dst entries from src.size() up to n keep what the allocation put
    // there.
    const std::size_t count = std::min(static_cast<std::size_t>(n), src.size());
    growTo(dst, count);
    std::copy(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(count), dst->begin());
}

// Writes the failed release test of a record that still held arrays; the arrays are freed anyway.
static void warnReleaseTest(const char* name) {
    // The warning line is written inside a frame named after the releasing routine.
    TraceFrame frame(0, name);
    traceText("warning=", "release_test_failed");
}

// Whether nknot knots form a non-decreasing, clamped knot vector of degree m for ncp control
// points: nknot = ncp + m + 1, first and last multiplicity m + 1, inner ones at most m.
// Multiplicities are counted by the rule of cagdKnotToBrkpt.
static bool clampedKnots(int m, int nknot, const double* knot, int ncp) {
    // Example: m = 2, ncp = 4, knots {0,0,0,0.5,1,1,1}: nknot 7 = 4 + 2 + 1; groups 3, 1, 3, so
    // first = 3 = m + 1, the inner 1 <= 2, and the last 3 = m + 1, giving true.
    if (knot == nullptr || ncp <= 0 || nknot <= 0) return false;
    // Widened so that ncp + m + 1 cannot overflow int.
    if (static_cast<long long>(nknot) != static_cast<long long>(ncp) + m + 1) return false;
    for (int i = 1; i < nknot; i++) {
        // Written as a negated >= so that a NaN knot also fails.
        if (!(knot[i] >= knot[i - 1])) return false;
    }
    int nbrk = 1;
    int first = 0;
    int current = 1;
    double open = knot[0];
    for (int i = 1; i < nknot; i++) {
        // Each knot is measured against the group's opening knot, not the previous one, just as
        // cagdKnotToBrkpt measures against its last breakpoint.
        if (knot[i] - open < kSameKnot) {
            current += 1;
            continue;
        }
        // A group is judged when the next one opens. The first sets first, and inner groups may
        // not exceed m.
        if (nbrk == 1) {
            first = current;
        } else if (current > m) {
            return false;
        }
        nbrk += 1;
        open = knot[i];
        current = 1;
    }
    // The last group is still open here. A vector whose knots all form one group (nbrk 1) is
    // rejected.
    return nbrk >= 2 && first == m + 1 && current == m + 1;
}

// Copies the knots into *knot (grown as needed) and derives the breakpoints and multiplicities
// into *brk and *mlt. Returns the breakpoint count.
static int setKnotData(int nknot, const double* knot, std::vector<double>* knots,
                       std::vector<double>* brk, std::vector<int>* mlt) {
    // The copied knots are sorted in place by cagdKnotToBrkpt. They are already non-decreasing,
    // because clampedKnots checked them first.
    growTo(knots, static_cast<std::size_t>(nknot));
    std::copy(knot, knot + nknot, knots->begin());
    // Scratch rows sized nknot, enough because there are never more breakpoints than knots.
    std::vector<double> b(static_cast<std::size_t>(nknot));
    std::vector<int> k(static_cast<std::size_t>(nknot));
    int nbrk = 0;
    cagdKnotToBrkpt(nknot, knots->data(), &nbrk, b.data(), k.data());
    growTo(brk, static_cast<std::size_t>(nbrk));
    growTo(mlt, static_cast<std::size_t>(nbrk));
    std::copy(b.begin(), b.begin() + nbrk, brk->begin());
    std::copy(k.begin(), k.begin() + nbrk, mlt->begin());
    return nbrk;
}

// Checks the curve data as cagdSetBcv does. Returns 0, 4 or 5.
static int checkCurveData(int m, int nknot, const double* knot, int ncp, const double* cp) {
    // The degree is checked before the knots, so a bad degree gives 4 even when the knots are also
    // bad.
    if (m < 1 || m > kMaxDegree) return 4;
    if (cp == nullptr || !clampedKnots(m, nknot, knot, ncp)) return 5;
    return 0;
}

// Fills a curve from checked data: knots, breakpoints, multiplicities, points and counts.
static void setCurveData(int m, int nknot, const double* knot, int ncp, const double* cp, Bcv* c) {
    const int nbrk = setKnotData(nknot, knot, &c->knot, &c->brk, &c->mlt);
    const std::size_t n3 = 3 * static_cast<std::size_t>(ncp);
    growTo(&c->cp, n3);
    std::copy(cp, cp + n3, c->cp.begin());
    c->m = m;
    c->nsgm = nbrk - 1;
    c->nknot = nknot;
    c->ncp = ncp;
    // The weight array is not touched. nwgt 0 marks the curve as having no weights.
    c->nwgt = 0;
}

// Replaces the whole record with default values, discarding whatever arrays it held.
int cagdInitBcv(Bcv* c) {
    if (c == nullptr) return 0;
    *c = Bcv{};
    return 0;
}

int cagdInitBsf(Bsf* s) {
    if (s == nullptr) return 0;
    *s = Bsf{};
    return 0;
}

int cagdInitTbsf(TrimSurface* t) {
    if (t == nullptr) return 0;
    *t = TrimSurface{};
    return 0;
}

// The reset comes first, so a failure (1 no points, 2 no segments, 3 no knots, checked in that
// order) leaves an empty record. A non-positive nwgt allocates no weights but is stored as given.
// Weights start at 1, everything else at 0.
int cagdAlcBcv(int ncp, int nwgt, int nsgm, int nknot, Bcv* c) {
    if (c == nullptr) return 0;
    *c = Bcv{};
    if (ncp <= 0) return 1;
    if (nsgm <= 0) return 2;
    if (nknot <= 0) return 3;
    c->ncp = ncp;
    c->nwgt = nwgt;
    c->nsgm = nsgm;
    c->nknot = nknot;
    c->brk.assign(static_cast<std::size_t>(nsgm) + 1, 0.0);
    c->mlt.assign(static_cast<std::size_t>(nsgm) + 1, 0);
    c->knot.assign(static_cast<std::size_t>(nknot), 0.0);
    c->cp.assign(3 * static_cast<std::size_t>(ncp), 0.0);
    if (nwgt > 0) c->wgt.assign(static_cast<std::size_t>(nwgt), 1.0);
    return 0;
}

// Statuses 1 to 8 follow the argument order. Weights are allocated only when both weight counts
// are positive. Sizes are multiplied in size_t so that large nets do not overflow int.
int cagdAlcBsf(int ncpu, int ncpv, int nwgtu, int nwgtv, int nsgmu, int nsgmv, int nknotu,
               int nknotv, Bsf* s) {
    if (s == nullptr) return 0;
    *s = Bsf{};
    if (ncpu <= 0) return 1;
    if (ncpv <= 0) return 2;
    if (nsgmu <= 0) return 3;
    if (nsgmv <= 0) return 4;
    if (nknotu <= 0) return 5;
    if (nknotv <= 0) return 6;
    if (nwgtu < 0) return 7;
    if (nwgtv < 0) return 8;
    s->ncpu = ncpu;
    s->ncpv = ncpv;
    s->nsgmu = nsgmu;
    s->nsgmv = nsgmv;
    s->nknotu = nknotu;
    s->nknotv = nknotv;
    s->nwgtu = nwgtu;
    s->nwgtv = nwgtv;
    s->brku.assign(static_cast<std::size_t>(nsgmu) + 1, 0.0);
    s->brkv.assign(static_cast<std::size_t>(nsgmv) + 1, 0.0);
    s->mltu.assign(static_cast<std::size_t>(nsgmu) + 1, 0);
    s->mltv.assign(static_cast<std::size_t>(nsgmv) + 1, 0);
    s->knotu.assign(static_cast<std::size_t>(nknotu), 0.0);
    s->knotv.assign(static_cast<std::size_t>(nknotv), 0.0);
    s->cp.assign(3 * static_cast<std::size_t>(ncpu) * static_cast<std::size_t>(ncpv), 0.0);
    if (nwgtu > 0 && nwgtv > 0) {
        s->wgt.assign(static_cast<std::size_t>(nwgtu) * static_cast<std::size_t>(nwgtv), 1.0);
    }
    return 0;
}

// c is not reset. On failure it stays unchanged, and on success its arrays are grown and
// overwritten while other fields such as period keep their values.
int cagdSetBcv(int m, int nknot, const double* knot, int ncp, const double* cp, Bcv* c) {
    if (c == nullptr) return 0;
    const int status = checkCurveData(m, nknot, knot, ncp, cp);
    if (status != 0) return status;
    setCurveData(m, nknot, knot, ncp, cp, c);
    return 0;
}

int cagdSetLoopCurve(int m, int nknot, const double* knot, int ncp, const double* cp,
                     const double para[2], LoopCurve* lc) {
    if (lc == nullptr) return 0;
    *lc = LoopCurve{};
    // The breakpoints are counted before any check so the allocation can size the segment arrays.
    // A null knot array gives one breakpoint, hence zero segments and status 2 from cagdAlcBcv
    // when ncp is positive.
    const int nbrk = (knot != nullptr) ? cagdCountBrkpt(nknot, knot) : 1;
    int status = cagdAlcBcv(ncp, 0, nbrk - 1, nknot, &lc->bcv);
    if (status != 0) return status;
    status = checkCurveData(m, nknot, knot, ncp, cp);
    // The allocation already filled lc, so it is reset again to leave nothing behind on a bad
    // degree or bad knots.
    if (status != 0) {
        *lc = LoopCurve{};
        return status;
    }
    setCurveData(m, nknot, knot, ncp, cp, &lc->bcv);
    // The parameter interval is stored only on success.
    lc->para[0] = para[0];
    lc->para[1] = para[1];
    return 0;
}

// Statuses: 1 u degree, 2 u knots, 3 v degree, 4 v knots, 5 points or weights. s is changed only
// after every check passes.
int cagdSetBsf(int mu, int mv, int nknotu, const double* knotu, int nknotv, const double* knotv,
               int ncpu, int ncpv, const double* cp, int nwgtu, int nwgtv, const double* wgt,
               Bsf* s) {
    if (s == nullptr) return 0;
    if (mu < 1 || mu > kMaxDegree) return 1;
    if (!clampedKnots(mu, nknotu, knotu, ncpu)) return 2;
    if (mv < 1 || mv > kMaxDegree) return 3;
    if (!clampedKnots(mv, nknotv, knotv, ncpv)) return 4;
    if (cp == nullptr) return 5;
    const std::size_t npoint = static_cast<std::size_t>(ncpu) * static_cast<std::size_t>(ncpv);
    // Weights are used only when both counts are non-zero. Otherwise both counts are still stored
    // as given, e.g. nwgtu 0 with nwgtv 3.
    const bool rational = nwgtu != 0 && nwgtv != 0;
    if (rational) {
        if (nwgtu != ncpu || nwgtv != ncpv || wgt == nullptr) return 5;
        for (std::size_t i = 0; i < npoint; i++) {
            // Every weight must be positive, and a NaN fails this test too.
            if (!(wgt[i] > 0.0)) return 5;
        }
    }

    const int nbrku = setKnotData(nknotu, knotu, &s->knotu, &s->brku, &s->mltu);
    const int nbrkv = setKnotData(nknotv, knotv, &s->knotv, &s->brkv, &s->mltv);
    growTo(&s->cp, 3 * npoint);
    std::copy(cp, cp + 3 * npoint, s->cp.begin());
    if (rational) {
        growTo(&s->wgt, npoint);
        std::copy(wgt, wgt + npoint, s->wgt.begin());
    }
    s->mu = mu;
    s->mv = mv;
    s->ncpu = ncpu;
    s->ncpv = ncpv;
    s->nsgmu = nbrku - 1;
    s->nsgmv = nbrkv - 1;
    s->nknotu = nknotu;
    s->nknotv = nknotv;
    s->nwgtu = nwgtu;
    s->nwgtv = nwgtv;
    return 0;
}

int cagdFreBcv(Bcv* c) {
    if (c == nullptr) return 0;
    // Only a record that still holds an array is tested, so releasing an empty or already released
    // curve never warns.
    const bool holds =
        !c->brk.empty() || !c->knot.empty() || !c->mlt.empty() || !c->cp.empty() || !c->wgt.empty();
    // A curve passes with degree 1 to 128 and a first multiplicity of 0 to m + 1. Failing only
    // writes a warning; the record is reset and 0 is returned either way.
    const bool pass =
        c->m >= 1 && c->m <= 128 && (c->mlt.empty() || (c->mlt[0] >= 0 && c->mlt[0] <= c->m + 1));
    if (holds && !pass) warnReleaseTest("cagdFreBcv");
    *c = Bcv{};
    return 0;
}

int cagdFreBsf(Bsf* s) {
    if (s == nullptr) return 0;
    const bool holds = !s->brku.empty() || !s->brkv.empty() || !s->knotu.empty() ||
                       !s->knotv.empty() || !s->mltu.empty() || !s->mltv.empty() ||
                       !s->cp.empty() || !s->wgt.empty();
    // Unlike the curve test, degree 0 passes here.
    const bool pass = s->mu >= 0 && s->mu <= 128 && s->mv >= 0 && s->mv <= 128 &&
                      (s->mltu.empty() || (s->mltu[0] >= 0 && s->mltu[0] <= s->mu + 1)) &&
                      (s->mltv.empty() || (s->mltv[0] >= 0 && s->mltv[0] <= s->mv + 1));
    if (holds && !pass) warnReleaseTest("cagdFreBsf");
    *s = Bsf{};
    return 0;
}

int cagdFreLoopCurve(LoopCurve* lc) {
    if (lc == nullptr) return 0;
    *lc = LoopCurve{};
    return 0;
}

int cagdFreBlop(Blop* b) {
    if (b == nullptr) return 0;
    *b = Blop{};
    return 0;
}

// The tests of cagdFreTbsf and cagdFreUVlop: 0, or 1 to 3.
static int checkTrimSurface(const TrimSurface& t) {
    // Statuses: 1 degree outside 1..256 in either direction, 2 outer loop count outside 0..4096, 3
    // inner loop count outside that range.
    if (t.bsf.mu < 1 || t.bsf.mu > 256 || t.bsf.mv < 1 || t.bsf.mv > 256) return 1;
    if (t.nouter < 0 || t.nouter > kMaxLoops) return 2;
    if (t.ninner < 0 || t.ninner > kMaxLoops) return 3;
    return 0;
}

int cagdFreTbsf(TrimSurface* t) {
    if (t == nullptr) return 0;
    const int status = checkTrimSurface(*t);
    // On a failed test the record is left whole and the status is returned.
    if (status != 0) return status;
    *t = TrimSurface{};
    return 0;
}

// Clears only the parameter-space curves of the loops, keeping the surface and the 3-D curves.
int cagdFreUVlop(TrimSurface* t) {
    if (t == nullptr) return 0;
    const int status = checkTrimSurface(*t);
    if (status != 0) return status;
    if (t->nouter > 0) {
        t->outer.uv = {};
        t->outer.nuv = 0;
    }
    // Limited to the entries that actually exist, in case ninner exceeds the inner array.
    const std::size_t ninner = std::min(static_cast<std::size_t>(t->ninner), t->inner.size());
    for (std::size_t i = 0; i < ninner; i++) {
        t->inner[i].uv = {};
        t->inner[i].nuv = 0;
    }
    return 0;
}

int cagdCopyBcv(const Bcv& src, Bcv* dst) {
    if (dst == nullptr) return 0;
    // Allocation resets dst and takes its counts from src, so a source with no points gives status
    // 1 and an empty dst.
    const int status = cagdAlcBcv(src.ncp, src.nwgt, src.nsgm, src.nknot, dst);
    if (status != 0) return status;
    copyPrefix(&dst->brk, src.brk, static_cast<long long>(src.nsgm) + 1);
    copyPrefix(&dst->mlt, src.mlt, static_cast<long long>(src.nsgm) + 1);
    copyPrefix(&dst->knot, src.knot, src.nknot);
    copyPrefix(&dst->cp, src.cp, 3LL * src.ncp);
    // With nwgt zero or negative, no weights are copied.
    copyPrefix(&dst->wgt, src.wgt, src.nwgt);
    dst->m = src.m;
    dst->nsgm = src.nsgm;
    dst->nknot = src.nknot;
    dst->ncp = src.ncp;
    dst->nwgt = src.nwgt;
    dst->period = src.period;
    return 0;
}

int cagdCopyBsf(const Bsf& src, Bsf* dst) {
    if (dst == nullptr) return 0;
    // Statuses 1 to 8 come from the allocation. Counts are set there, and degrees, poles and
    // periods are copied afterwards.
    const int status = cagdAlcBsf(src.ncpu, src.ncpv, src.nwgtu, src.nwgtv, src.nsgmu, src.nsgmv,
                                  src.nknotu, src.nknotv, dst);
    if (status != 0) return status;
    copyPrefix(&dst->brku, src.brku, static_cast<long long>(src.nsgmu) + 1);
    copyPrefix(&dst->brkv, src.brkv, static_cast<long long>(src.nsgmv) + 1);
    copyPrefix(&dst->mltu, src.mltu, static_cast<long long>(src.nsgmu) + 1);
    copyPrefix(&dst->mltv, src.mltv, static_cast<long long>(src.nsgmv) + 1);
    copyPrefix(&dst->knotu, src.knotu, src.nknotu);
    copyPrefix(&dst->knotv, src.knotv, src.nknotv);
    copyPrefix(&dst->cp, src.cp, 3LL * src.ncpu * src.ncpv);
    copyPrefix(&dst->wgt, src.wgt, static_cast<long long>(src.nwgtu) * src.nwgtv);
    dst->mu = src.mu;
    dst->mv = src.mv;
    dst->upole = src.upole;
    dst->vpole = src.vpole;
    dst->uperiod = src.uperiod;
    dst->vperiod = src.vperiod;
    return 0;
}

// Copies count loop curves of src into dst (sized count), entries missing from src counting as
// zeroed curves. Returns 0 or the first non-zero status of a curve copy; copies every curve.
static int copyLoopCurves(const std::vector<LoopCurve>& src, int count,
                          std::vector<LoopCurve>* dst) {
    // Source entries past src.size() are copied from a default loop curve. dst must already hold
    // count entries.
    const LoopCurve empty;
    int first = 0;
    for (int i = 0; i < count; i++) {
        const std::size_t k = static_cast<std::size_t>(i);
        const LoopCurve& from = k < src.size() ? src[k] : empty;
        LoopCurve& to = (*dst)[k];
        to.para[0] = from.para[0];
        to.para[1] = from.para[1];
        const int status = cagdCopyBcv(from.bcv, &to.bcv);
        // Later curves are still copied after a failure, and only the first failing status is
        // kept.
        if (status != 0 && first == 0) first = status;
    }
    return first;
}

int cagdCopyBlop(const Blop& src, Blop* dst) {
    if (dst == nullptr) return 0;
    *dst = Blop{};
    // dst is reset and sized from the counts, not from the lengths of src's arrays. The attribute
    // arrays are then copied whole.
    if (src.n3d > 0) dst->tbcv.resize(static_cast<std::size_t>(src.n3d));
    if (src.nuv > 0) dst->uv.resize(static_cast<std::size_t>(src.nuv));
    dst->sense = src.sense;
    dst->line = src.line;
    dst->node = src.node;
    dst->bound = src.bound;
    dst->partner = src.partner;
    dst->close = src.close;
    dst->n3d = src.n3d;
    dst->nuv = src.nuv;
    const int status3d = copyLoopCurves(src.tbcv, src.n3d, &dst->tbcv);
    const int statusUv = copyLoopCurves(src.uv, src.nuv, &dst->uv);
    // Both curve sets are always copied. The 3-D status takes precedence.
    return status3d != 0 ? status3d : statusUv;
}

int cagdCopyTbsf(const TrimSurface& src, TrimSurface* dst) {
    if (dst == nullptr) return 0;
    // The reset ensures a failed copy never leaves parts of an earlier record in dst.
    cagdInitTbsf(dst);
    int status = cagdCopyBsf(src.bsf, &dst->bsf);
    if (status != 0) return status;
    dst->upara[0] = src.upara[0];
    dst->upara[1] = src.upara[1];
    dst->vpara[0] = src.vpara[0];
    dst->vpara[1] = src.vpara[1];
    dst->nouter = src.nouter;
    dst->ninner = src.ninner;
    // The outer loop is copied only when nouter > 0, and the copy stops at its first failure.
    if (src.nouter > 0) {
        status = cagdCopyBlop(src.outer, &dst->outer);
        if (status != 0) return status;
    }
    if (src.ninner <= 0) return 0;
    // Inner loops missing from src are copied from a default loop.
    dst->inner.resize(static_cast<std::size_t>(src.ninner));
    const Blop empty;
    for (int i = 0; i < src.ninner; i++) {
        const std::size_t k = static_cast<std::size_t>(i);
        status = cagdCopyBlop(k < src.inner.size() ? src.inner[k] : empty, &dst->inner[k]);
        if (status != 0) return status;
    }
    return 0;
}

// Whether the curve's arrays hold what its counts announce (knots, points, breakpoints).
static bool curveArraysComplete(const Bcv& c) {
    // Each count must be non-negative and covered by its array before any curve is touched.
    return c.nknot >= 0 && c.ncp >= 0 && c.nsgm >= 0 &&
           c.knot.size() >= static_cast<std::size_t>(c.nknot) &&
           c.cp.size() >= 3 * static_cast<std::size_t>(c.ncp) &&
           c.brk.size() >= static_cast<std::size_t>(c.nsgm) + 1;
}

// Overwrites the first control point of `to` with the last control point of `from`.
static void snapStart(const Bcv& from, Bcv* to) {
    if (from.ncp < 1 || to->ncp < 1) return;
    const std::size_t last = 3 * (static_cast<std::size_t>(from.ncp) - 1);
    for (int k = 0; k < 3; k++) to->cp[static_cast<std::size_t>(k)] = from.cp[last + k];
}

// Overwrites the last control point of `to` with the first control point of `from`.
static void snapEnd(const Bcv& from, Bcv* to) {
    if (from.ncp < 1 || to->ncp < 1) return;
    const std::size_t last = 3 * (static_cast<std::size_t>(to->ncp) - 1);
    for (int k = 0; k < 3; k++) to->cp[last + k] = from.cp[static_cast<std::size_t>(k)];
}

// The common steps of cagdGenCloseBlop and cagdGenCloseBlop2 (attribute arrays left zero).
static int genCloseBlop(int n, Bcv* curves, Blop* loop) {
    *loop = Blop{};
    if (n < 0) n = 0;
    for (int i = 0; i < n; i++) {
        if (!curveArraysComplete(curves[i])) return 5;
    }
    // Each curve's first point is written over the previous curve's last point, with wrap-around.
    // For n = 3: curve 0 goes into curve 2, curve 1 into curve 0, curve 2 into curve 1. The
    // caller's curves are changed in place.
    for (int i = 0; i < n; i++) snapEnd(curves[i], &curves[(i + n - 1) % n]);

    const std::size_t count = static_cast<std::size_t>(n);
    loop->sense.assign(count, 0);
    loop->line.assign(count, 0);
    loop->node.assign(count, 0);
    loop->bound.assign(count, 0);
    loop->partner.assign(count, 0);
    loop->tbcv.resize(count);
    loop->n3d = n;  // set before filling, so a failure leaves every entry to the release
    for (int i = 0; i < n; i++) {
        const Bcv& c = curves[i];
        // Each loop curve's parameter interval is its curve's first and last breakpoint.
        const double para[2] = {c.brk[0], c.brk[static_cast<std::size_t>(c.nsgm)]};
        const int status = cagdSetLoopCurve(c.m, c.nknot, c.knot.data(), c.ncp, c.cp.data(), para,
                                            &loop->tbcv[static_cast<std::size_t>(i)]);
        if (status != 0) return status;
    }
    // Each copied curve is made to start at the end of the one before it, wrapping from the last
    // to the first.
    for (int j = 0; j < n; j++) {
        const std::size_t prev = static_cast<std::size_t>((j + n - 1) % n);
        snapStart(loop->tbcv[prev].bcv, &loop->tbcv[static_cast<std::size_t>(j)].bcv);
    }
    // The loop is closed and has no parameter-space curves yet.
    loop->close = 1;
    loop->nuv = 0;
    return 0;
}

int cagdGenCloseBlop(int n, Bcv* curves, Blop* loop) {
    if (loop == nullptr) return 0;
    return genCloseBlop(n, curves, loop);
}

int cagdGenCloseBlop2(int n, const int* sense, const int* line, const int* node, const int* bound,
                      const int* partner, Bcv* curves, Blop* loop) {
    if (loop == nullptr) return 0;
    const int status = genCloseBlop(n, curves, loop);
    if (status != 0) return status;
    // Each supplied attribute array is copied for n3d entries. A null array leaves zeros.
    const int* given[5] = {sense, line, node, bound, partner};
    std::vector<int>* arrays[5] = {&loop->sense, &loop->line, &loop->node, &loop->bound,
                                   &loop->partner};
    for (int a = 0; a < 5; a++) {
        if (given[a] == nullptr) continue;
        for (int i = 0; i < loop->n3d; i++) (*arrays[a])[static_cast<std::size_t>(i)] = given[a][i];
    }
    return 0;
}

// The knots are assumed non-decreasing. Example: {0,0,1,1,2} gives 3, and fewer than two knots
// give 1.
int cagdCountBrkpt(int n, const double* knot) {
    if (n < 2) return 1;
    int count = 1;
    double open = knot[0];
    for (int i = 1; i < n; i++) {
        if (knot[i] - open > kSameKnot) {
            count += 1;
            open = knot[i];
        }
    }
    return count;
}

int cagdKnotToBrkpt(int n, double* knot, int* nbrk, double* brk, int* mlt) {
    *nbrk = 0;
    if (n <= 0) return 1;
    // Selection sort in place, so the caller's knot array is reordered and the cost grows with n
    // squared.
    for (int i = 0; i < n - 1; i++) {
        int smallest = i;
        for (int j = i + 1; j < n; j++) {
            if (knot[j] < knot[smallest]) smallest = j;
        }
        std::swap(knot[i], knot[smallest]);
    }
    int count = 1;
    brk[0] = knot[0];
    mlt[0] = 1;
    // Example: {1,0,0,1} sorts to {0,0,1,1}, giving brk {0,1}, mlt {2,2} and nbrk 2. brk and mlt
    // need room for n entries.
    for (int i = 1; i < n; i++) {
        if (knot[i] - brk[count - 1] < kSameKnot) {
            mlt[count - 1] += 1;
        } else {
            brk[count] = knot[i];
            mlt[count] = 1;
            count += 1;
        }
    }
    *nbrk = count;
    return 0;
}

int cagdBrkptToKnot(int m, int c, int nbrk, const double* brk, int* nknot, double* knot) {
    *nknot = 0;
    // Status 1 with *nknot 0 when there are fewer than two breakpoints or m is negative.
    if (nbrk < 2 || m < 0) return 1;
    int k = 0;
    for (int r = 0; r <= m; r++) knot[k++] = brk[0];
    // End breakpoints get multiplicity m + 1 and inner ones m − c. Example: m = 3, c = 2, brk
    // {0,1,2} gives 0×4, 1×1, 2×4, so nine knots. With c >= m, inner breakpoints add no knots.
    for (int b = 1; b < nbrk - 1; b++) {
        for (int r = 0; r < m - c; r++) knot[k++] = brk[b];
    }
    for (int r = 0; r <= m; r++) knot[k++] = brk[nbrk - 1];
    *nknot = k;
    return 0;
}
