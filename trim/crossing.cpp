#include "trim/crossing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/queries.h"
#include "numerics/geometry.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kBlopTrace = 26296;
static constexpr int kPolygonTrace = 26338;
static constexpr int kRawTrace = 26336;
static constexpr int kFilterTrace = 26338;

// Samples per model unit of control-polygon length, and the most samples of one curve.
static constexpr int kMaxSamples = 256;
// The largest distance of the two surface points of a confirmed crossing, in model units.
static constexpr double kMaxLen = 1.0;

// The record of a crossing found while scanning curve b against curve c.
static CrossPair orderedPair(int b, int c, int n) {
    int df = ((c - b) % n + n) % n;
    int db = ((b - c) % n + n) % n;
    if (b == c) {
        df = 0;
        db = n;
    }
    CrossPair p;
    if (df <= db) {
        p.mcurve = b;
        p.kcurve = c;
        p.numlin = df + 1;
    } else {
        p.mcurve = c;
        p.kcurve = b;
        p.numlin = db + 1;
    }
    p.endflg = 0;
    return p;
}

// The length of the control polygon (squared legs below 1e-100 count 0).
static double polygonLength(const Bcv& c) {
    if (!hasPoints(c)) return 0.0;
    double len = 0.0;
    for (int k = 0; k + 1 < c.ncp; k++)
        len += mathDistPntPnt(&c.cp[3 * at(k)], &c.cp[3 * at(k + 1)]);
    return len;
}

int srfit3CheckSelfInterCurve0(int n, const Bcv* curves, const double origin[3], const double a1[3],
                               const double a2[3], int* xnum, CrossPair* table) {
    TraceFrame frame(kPolygonTrace, "srfit3CheckSelfInterCurve0");
    *xnum = 0;
    for (int i = 0; i < kCrossTableSize; i++) table[i] = CrossPair{};
    if (n <= 0 || curves == nullptr) {
        traceInt("nline=", 0);
        traceInt("xnum=", 0);
        return 0;
    }

    // Legs as (u0, v0, u1, v1) with their owning curves.
    std::vector<double> seg;
    std::vector<int> owner;
    for (int i = 0; i < n; i++) {
        const Bcv& c = curves[i];
        if (!hasPoints(c)) continue;
        for (int k = 0; k + 1 < c.ncp; k++) {
            for (int e = 0; e < 2; e++) {
                const double* p = &c.cp[3 * at(k + e)];
                const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
                seg.push_back(d[0] * a1[0] + d[1] * a1[1] + d[2] * a1[2]);
                seg.push_back(d[0] * a2[0] + d[1] * a2[1] + d[2] * a2[2]);
            }
            owner.push_back(i);
        }
    }
    const int nline = static_cast<int>(owner.size());
    traceInt("nline=", nline);

    int count = 0;
    for (int j = 0; j < nline; j++) {
        for (int k = 0; k < nline; k++) {
            if (k >= j - 1 && k <= j + 1) continue;
            if (mathChkXrossLn2D(&seg[4 * at(j)], &seg[4 * at(k)]) == 0) continue;
            if (count >= kCrossTableSize) {
                traceError(kPolygonTrace, 1);
                return 1;
            }
            table[count++] = orderedPair(owner[at(j)], owner[at(k)], n);
        }
    }
    *xnum = count;
    traceInt("xnum=", count);
    return 0;
}

int srfit3CheckSelfInterBlop1(int n, const Bcv* curves, const double origin[3], const double a1[3],
                              const double a2[3], int* xnum) {
    TraceFrame frame(kBlopTrace, "srfit3CheckSelfInterBlop1");
    std::vector<CrossPair> table(at(kCrossTableSize));
    const int st = srfit3CheckSelfInterCurve0(n, curves, origin, a1, a2, xnum, table.data());
    if (st != 0) traceError(kBlopTrace, st);
    return st;
}

namespace {

// The sampled (u, v) polyline of the raw search.
struct SamplePolyline {
    std::vector<int> first;    // per curve: its first sample, -1 without samples
    std::vector<int> nsample;  // per curve: its sample count (0 without samples)
    std::vector<double> step;  // per curve: the parameter step h
    std::vector<double> uv;    // S samples (u, v)
    std::vector<int> owner;    // per sample: its curve
    int total = 0;             // S
};

// A crossing of segment f of curve j with segment m of the neighbour at offset index d: the key
// that orders the raw records.
struct RawKey {
    int j, d, f, m;
};

}  // namespace

// Samples every curve with a control polygon of at least 1 and maps the samples to (u, v).
// Returns false when an evaluation or projection fails.
static bool samplePolyline(int n, const Bcv* curves, const Bsf& surf, SamplePolyline* pl) {
    pl->first.assign(at(n), -1);
    pl->nsample.assign(at(n), 0);
    pl->step.assign(at(n), 0.0);
    for (int i = 0; i < n; i++) {
        const Bcv& c = curves[i];
        const double len = polygonLength(c);
        if (len < 1.0) continue;
        if (!hasRange(c)) return false;
        const int s = std::min(static_cast<int>(len) + 1, kMaxSamples);
        const double h = (c.brk[at(c.nsgm)] - c.brk[0]) / s;
        pl->first[at(i)] = pl->total;
        pl->nsample[at(i)] = s;
        pl->step[at(i)] = h;
        for (int k = 0; k < s; k++) {
            double p[3], uv[2], foot[3];
            if (cagdEvalBcv(c, c.brk[0] + k * h, p) != 0) return false;
            if (projectOnSurface(surf, p, uv, foot) != 0) return false;
            pl->uv.push_back(uv[0]);
            pl->uv.push_back(uv[1]);
            pl->owner.push_back(i);
        }
        pl->total += s;
    }
    return true;
}

// The (u, v) segment v of the closed polyline: from sample v to sample v + 1 (sample S is 0).
static void segmentOf(const SamplePolyline& pl, int v, double seg[4]) {
    const int w = (v + 1) % pl.total;
    seg[0] = pl.uv[2 * at(v)];
    seg[1] = pl.uv[2 * at(v) + 1];
    seg[2] = pl.uv[2 * at(w)];
    seg[3] = pl.uv[2 * at(w) + 1];
}

// Whether segments a and b are equal or neighbours on the closed polyline of s segments.
static bool adjacent(int a, int b, int s) {
    return a == b || (a + 1) % s == b || (b + 1) % s == a;
}

// Every pair of segments a < b of the polyline that crosses properly, found by a sweep over the
// segments ordered by their smallest u: only pairs whose boxes overlap are tested.
static std::vector<std::pair<int, int>> crossingSegments(const SamplePolyline& pl) {
    const int s = pl.total;
    std::vector<double> box(4 * at(s));  // umin, umax, vmin, vmax
    std::vector<int> order(at(s));
    for (int v = 0; v < s; v++) {
        double seg[4];
        segmentOf(pl, v, seg);
        box[4 * at(v)] = std::min(seg[0], seg[2]);
        box[4 * at(v) + 1] = std::max(seg[0], seg[2]);
        box[4 * at(v) + 2] = std::min(seg[1], seg[3]);
        box[4 * at(v) + 3] = std::max(seg[1], seg[3]);
        order[at(v)] = v;
    }
    std::sort(order.begin(), order.end(), [&box](int a, int b) {
        if (box[4 * at(a)] != box[4 * at(b)]) return box[4 * at(a)] < box[4 * at(b)];
        return a < b;
    });
    std::vector<std::pair<int, int>> out;
    for (int x = 0; x < s; x++) {
        const int a = order[at(x)];
        const double* ba = &box[4 * at(a)];
        double sa[4];
        segmentOf(pl, a, sa);
        for (int y = x + 1; y < s; y++) {
            const int b = order[at(y)];
            const double* bb = &box[4 * at(b)];
            if (bb[0] > ba[1]) break;
            if (bb[2] > ba[3] || bb[3] < ba[2]) continue;
            if (adjacent(a, b, s)) continue;
            double sb[4];
            segmentOf(pl, b, sb);
            if (mathChkXrossLn2D(sa, sb) == 0) continue;
            out.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    return out;
}

// The keys of every (curve, offset, segment, segment) visit of the raw search that meets a
// crossing pair, in the order of the search: curve j, offset -o .. +o, segment of j, segment of
// the neighbour.
static std::vector<RawKey> rawVisits(int n, const SamplePolyline& pl,
                                     const std::vector<std::pair<int, int>>& crossings) {
    int o = n / 2;
    if (o == 0) o = 1;
    std::vector<RawKey> keys;
    for (const auto& pr : crossings) {
        for (int side = 0; side < 2; side++) {
            const int a = side == 0 ? pr.first : pr.second;
            const int b = side == 0 ? pr.second : pr.first;
            const int j = pl.owner[at(a)];
            const int c = pl.owner[at(b)];
            for (int d = -o; d <= o; d++) {
                if (((j + d) % n + n) % n != c) continue;
                keys.push_back(RawKey{j, d + o, a - pl.first[at(j)], b - pl.first[at(c)]});
            }
        }
    }
    std::sort(keys.begin(), keys.end(), [](const RawKey& x, const RawKey& y) {
        if (x.j != y.j) return x.j < y.j;
        if (x.d != y.d) return x.d < y.d;
        if (x.f != y.f) return x.f < y.f;
        return x.m < y.m;
    });
    return keys;
}

// Locates the crossing of segment f of curve j with segment m of curve c on both curves.
// Returns false when an evaluation fails.
static bool locateCrossing(const Bcv* curves, const SamplePolyline& pl, int j, int c, int f, int m,
                           double* tj, double* tc) {
    const Bcv& cj = curves[j];
    const Bcv& cc = curves[c];
    const double hj = pl.step[at(j)];
    const double hc = pl.step[at(c)];
    const double p = cj.brk[0] + f * hj;
    const double q = cc.brk[0] + m * hc;
    double pj[3], pc[3];
    if (cagdEvalBcv(cj, p, pj) != 0 || cagdEvalBcv(cc, q, pc) != 0) return false;
    traceReal("xlenwk1=", mathDistPntPnt(pj, pc));

    double sj[4], sc[4], mrate = 0.0, krate = 0.0, minlen = 0.0, n1[2], n2[2];
    segmentOf(pl, pl.first[at(j)] + f, sj);
    segmentOf(pl, pl.first[at(c)] + m, sc);
    if (mathNearLnLn2D(sj, sc, &mrate, &krate, &minlen, n1, n2) != 0) return false;
    traceReal("mrate=", mrate);
    traceReal("krate=", krate);
    traceReal("minlen=", minlen);

    *tj = p + mrate * hj;
    *tc = q + krate * hc;
    if (cagdEvalBcv(cj, *tj, pj) != 0 || cagdEvalBcv(cc, *tc, pc) != 0) return false;
    traceReal("xlenwk2=", mathDistPntPnt(pj, pc));
    return true;
}

int srfit3CheckSelfInterCurve1(int n, const Bcv* curves, const Bsf& surf, int* count, int* flags,
                               CrossPair* pairs, double* xpara) {
    TraceFrame frame(kRawTrace, "srfit3CheckSelfInterCurve1");
    *count = 0;
    for (int i = 0; i < kCrossTableSize; i++) {
        flags[i] = 0;
        pairs[i] = CrossPair{};
        xpara[2 * i] = xpara[2 * i + 1] = 0.0;
    }
    if (n <= 0 || curves == nullptr) return 0;

    SamplePolyline pl;
    if (!samplePolyline(n, curves, surf, &pl)) return 0;
    if (pl.total < 3) return 0;

    const std::vector<RawKey> keys = rawVisits(n, pl, crossingSegments(pl));
    int o = n / 2;
    if (o == 0) o = 1;
    int num = 0;
    for (const RawKey& key : keys) {
        if (num >= kCrossTableSize) return 0;
        const int c = ((key.j + key.d - o) % n + n) % n;
        double tj = 0.0, tc = 0.0;
        if (!locateCrossing(curves, pl, key.j, c, key.f, key.m, &tj, &tc)) continue;
        const CrossPair p = orderedPair(key.j, c, n);
        pairs[num] = p;
        const bool swapped = p.mcurve != key.j;
        xpara[2 * num] = swapped ? tc : tj;
        xpara[2 * num + 1] = swapped ? tj : tc;
        flags[num] = 1;
        num++;
    }
    *count = num;
    return 0;
}

int srfit3CheckSelfInterCurve4(const Bcv* curves, const Bsf& surf, int rawcount,
                               const int* rawflags, const CrossPair* rawpairs,
                               const double* rawxpara, double maxlen, double neartol, int* count,
                               CrossPair* pairs, double* xpara) {
    TraceFrame frame(kFilterTrace, "srfit3CheckSelfInterCurve4");
    *count = 0;
    for (int i = 0; i < rawcount; i++) {
        pairs[i] = CrossPair{};
        xpara[2 * i] = xpara[2 * i + 1] = 0.0;
    }
    int status = 0;
    std::vector<double> footm, footk;  // the accepted crossings' feet
    int num = 0;
    for (int i = 0; i < rawcount; i++) {
        if (rawflags[i] == 0) continue;
        const CrossPair& rp = rawpairs[i];
        traceInt("ipair=", i);
        const int xp[4] = {rp.mcurve, rp.kcurve, rp.numlin, rp.endflg};
        traceIntArray("xpair=", xp, 4);
        traceRealArray("xpara=", &rawxpara[2 * i], 2);

        const Bcv& m = curves[rp.mcurve];
        const Bcv& k = curves[rp.kcurve];
        double pm[3], pk[3], uv[2], fm[3], fk[3];
        if (cagdEvalBcv(m, rawxpara[2 * i], pm) != 0) continue;
        status = projectOnSurface(surf, pm, uv, fm);
        if (status != 0) continue;
        if (cagdEvalBcv(k, rawxpara[2 * i + 1], pk) != 0) continue;
        status = projectOnSurface(surf, pk, uv, fk);
        if (status != 0) continue;

        const double len = mathDistPntPnt(fm, fk);
        traceReal("len=", len);
        if (len > maxlen) continue;
        if (rp.mcurve == rp.kcurve && len < neartol) continue;
        if (!hasPoints(m) || !hasPoints(k)) continue;

        const double* mlast = &m.cp[3 * at(m.ncp - 1)];
        const double* kfirst = k.cp.data();
        const int bindflg = mathDistPntPnt(mlast, kfirst) < neartol ? 1 : 0;
        traceInt("bindflg=", bindflg);
        const int endflg = bindflg == 1 && (mathDistPntPnt(fm, mlast) < neartol ||
                                            mathDistPntPnt(fk, kfirst) < neartol)
                               ? 1
                               : 0;
        traceInt("endflg=", endflg);

        bool repeat = false;
        for (int a = 0; a < num && !repeat; a++) {
            repeat = mathDistPntPnt(&footm[3 * at(a)], fm) < neartol ||
                     mathDistPntPnt(&footk[3 * at(a)], fk) < neartol;
        }
        if (repeat) continue;

        pairs[num] = CrossPair{rp.mcurve, rp.kcurve, rp.numlin, endflg};
        xpara[2 * num] = rawxpara[2 * i];
        xpara[2 * num + 1] = rawxpara[2 * i + 1];
        footm.insert(footm.end(), fm, fm + 3);
        footk.insert(footk.end(), fk, fk + 3);
        num++;
    }
    *count = num;
    if (status != 0) traceError(kFilterTrace, status);
    return status;
}

int srfit3CheckSelfInterBlop2(int n, const Bcv* curves, const Bsf& surf, const double tol[2],
                              int* numxrs4, CrossPair* pairs, double* xpara) {
    TraceFrame frame(kBlopTrace, "srfit3CheckSelfInterBlop2");
    if (numxrs4 == nullptr || pairs == nullptr || xpara == nullptr || tol == nullptr) {
        traceError(kBlopTrace, 1);
        return 1;
    }
    *numxrs4 = 0;
    std::vector<int> flags(at(kCrossTableSize));
    std::vector<CrossPair> raw(at(kCrossTableSize));
    std::vector<double> rawx(2 * at(kCrossTableSize));
    int rawcount = 0;
    srfit3CheckSelfInterCurve1(n, curves, surf, &rawcount, flags.data(), raw.data(), rawx.data());
    traceInt("init_numxrs=", rawcount);
    if (rawcount <= 0) return 0;
    const int st =
        srfit3CheckSelfInterCurve4(curves, surf, rawcount, flags.data(), raw.data(), rawx.data(),
                                   kMaxLen, 10.0 * tol[0], numxrs4, pairs, xpara);
    if (st == 0) traceInt("numxrs4=", *numxrs4);
    if (st != 0) traceError(kBlopTrace, st);
    return st;
}
