/*
 * Implements the set-up steps that the deformation methods share over the constraint record.
 * deformPointInRecord and deformLineOf bound every later read by the used counts, so point counts,
 * gaps and totals only see lines whose points and vertices all lie inside the record. Ring walks
 * follow the pntNext links from a vertex's first point and feed both the vertex centring and the
 * third target method. The gaps of deformCalcGaps feed deformGapOrder, which lists the surface
 * numbers with the largest gap last.
 */
#include "surface/deformsetup.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "bspline/frame.h"
#include "bspline/knots.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

using Size = std::size_t;

static Size sz(int i) {
    return static_cast<Size>(i);
}

bool deformPointInRecord(const ConSurf& con, int j) {
    // Both the point and its vertex are checked against the used counts rather than the array
    // sizes, so entries beyond nvrtxUsed or npntUsed count as absent.
    if (j < 0 || j >= con.npntUsed) return false;
    const int v = con.pntVrtx[sz(j)];
    return v >= 0 && v < con.nvrtxUsed;
}

bool deformLineOf(const ConSurf& con, int k, int s) {
    if (con.lineSurf[sz(k)] != s) return false;
    const int st = con.lineStart[sz(k)];
    const int c = con.lineCount[sz(k)];
    // A line with no points, or one whose last point lies at or beyond npntUsed, is rejected
    // whole, even when only one of its points is out of range.
    if (c <= 0 || st < 0 || st + c > con.npntUsed) return false;
    for (int j = st; j < st + c; j++)
        if (!deformPointInRecord(con, j)) return false;
    return true;
}

void deformFrameAxes(const RegionProp& f, double axis[3][3]) {
    for (int d = 0; d < 3; d++) {
        axis[0][d] = f.axisX[d];
        axis[1][d] = f.axisY[d];
        axis[2][d] = f.axisZ[d];
    }
}

void deformToLocal(const RegionProp& f, const double* p, double* q) {
    double axis[3][3];
    deformFrameAxes(f, axis);
    cagdPntToLocal(f.origin, axis, p, q);
}

void deformToModel(const RegionProp& f, const double* q, double* p) {
    for (int d = 0; d < 3; d++)
        p[d] = f.origin[d] + q[0] * f.axisX[d] + q[1] * f.axisY[d] + q[2] * f.axisZ[d];
}

// Returns 0 when the vertex has no first point inside the record, so callers skip such a vertex.
int deformWalkRing(const ConSurf& con, int v, bool fromSuccessor, int ring[kDeformRingMax]) {
    const int f = con.vrtxFirst[sz(v)];
    if (f < 0 || f >= con.npntUsed) return 0;
    int cnt = 0;
    int p = f;
    // The first point is stored before any test. For the ring 5 -> 9 -> 5 this gives [5, 9]. A
    // first point linked to -1 still gives [5].
    if (!fromSuccessor) {
        do {
            ring[cnt++] = p;
            p = con.pntNext[sz(p)];
        } while (cnt < kDeformRingMax && p >= 0 && p < con.npntUsed && p != f);
        return cnt;
    }
    // For the same ring 5 -> 9 -> 5 this gives [9, 5], with the first point last. A first point
    // linked to -1 gives an empty ring, so the vertex is skipped. A one-point ring linked to
    // itself gives [5].
    while (cnt < kDeformRingMax) {
        p = con.pntNext[sz(p)];
        if (p < 0 || p >= con.npntUsed) break;
        ring[cnt++] = p;
        if (p == f) break;
    }
    return cnt;
}

// ringSize, when given, must already hold nvrtxUsed entries. A vertex with an empty ring keeps its
// position, flag and ringSize entry.
void deformCentreVertices(bool fromSuccessor, ConSurf* con, std::vector<int>* ringSize) {
    for (int v = 0; v < con->nvrtxUsed; v++) {
        int ring[kDeformRingMax];
        const int cnt = deformWalkRing(*con, v, fromSuccessor, ring);
        if (cnt == 0) continue;
        double c[3] = {0.0, 0.0, 0.0};
        for (int r = 0; r < cnt; r++)
            for (int d = 0; d < 3; d++) c[d] += con->pntXyz[3 * sz(ring[r]) + sz(d)];
        // cnt is at least 1 here, so the mean is defined.
        for (int d = 0; d < 3; d++) con->vrtxXyz[3 * sz(v) + sz(d)] = c[d] / cnt;
        con->vrtxFlag[sz(v)] = 1;
        if (ringSize != nullptr) (*ringSize)[sz(v)] = cnt;
    }
}

void deformCountPoints(const ConSurf& con, int n, const int* made, std::vector<int>* points) {
    points->assign(sz(std::max(n, 0)) + 1, 0);
    for (int k = 0; k < con.nlineUsed; k++) {
        const int i = con.lineSurf[sz(k)];
        // Lines that name an unmade or out-of-range surface, or that fail deformLineOf, add
        // nothing. A surface with several lines sums their counts.
        if (i >= 1 && i <= n && made[i] != 0 && deformLineOf(con, k, i))
            (*points)[sz(i)] += con.lineCount[sz(k)];
    }
}

void deformCalcGaps(const ConSurf& con, int n, const int* made, double tol,
                    std::vector<double>* gap, DeformGaps* stats) {
    gap->assign(sz(std::max(n, 0)) + 1, 0.0);
    *stats = DeformGaps{};
    for (int k = 0; k < con.nlineUsed; k++) {
        const int i = con.lineSurf[sz(k)];
        if (i < 1 || i > n || made[i] == 0 || !deformLineOf(con, k, i)) continue;
        const int st = con.lineStart[sz(k)];
        for (int j = st; j < st + con.lineCount[sz(k)]; j++) {
            const int v = con.pntVrtx[sz(j)];
            // The gap is the distance from the vertex to this foot. Shared vertices are counted
            // once per point, that is, once per surface line through them.
            const double d = mathDistPntPnt(&con.vrtxXyz[3 * sz(v)], &con.pntXyz[3 * sz(j)]);
            stats->npnt++;
            if (d > tol) stats->nerr++;
            stats->sum += d;
            // cid < 0 makes the first point the maximum even when its gap is 0. Later points
            // replace it only when strictly larger, so ties keep the first.
            if (stats->cid < 0 || d > stats->maxg) {
                stats->maxg = d;
                stats->cid = v;
            }
            (*gap)[sz(i)] = std::max((*gap)[sz(i)], d);
        }
    }
}

// A fraction in [0, 1], unlike the percent errate of GapTotals. For example, 3 points over tol out
// of 40 gives 0.075.
static double errorRate(const DeformGaps& g) {
    return g.npnt > 0 ? static_cast<double>(g.nerr) / g.npnt : 0.0;
}

void deformLogInitialGaps(const DeformGaps& g) {
    traceReal("avelen=", g.npnt > 0 ? g.sum / g.npnt : 0.0);
    traceReal("maxlen=", g.maxg);
    traceInt("init_numpntb=", g.npnt);
    traceInt("init_numerrb=", g.nerr);
    traceReal("init_errrate=", errorRate(g));
}

void deformLogSweepGaps(const DeformGaps& g) {
    traceInt("numpntb=", g.npnt);
    traceInt("numerrb=", g.nerr);
    traceReal("errrate=", errorRate(g));
}

void deformGapOrder(const std::vector<double>& gap, int n, std::vector<double>* sorted,
                    std::vector<int>* order) {
    // Entry 0 is sorted along with the surfaces, so callers walking order must skip surface number
    // 0. If gap is shorter than n + 1, the missing entries sort as gap 0. For example, gaps [0,
    // 0.3, 0.1] give sorted [0, 0.1, 0.3] and order [0, 2, 1].
    const int nn = std::max(n, 0);
    *sorted = gap;
    sorted->resize(sz(nn) + 1, 0.0);
    order->resize(sz(nn) + 1);
    for (int i = 0; i <= nn; i++) (*order)[sz(i)] = i;
    mathHeapSortRealIndex(nn + 1, sorted->data(), order->data());
}

void deformTarget(const ConSurf& con, int method, double rate, int K, int j, double x[3]) {
    const int v = con.pntVrtx[sz(j)];
    const double* vx = &con.vrtxXyz[3 * sz(v)];
    const double* fx = &con.pntXyz[3 * sz(j)];
    // With method 2, rate 0 gives the foot and rate 1 the vertex. Values in between move along the
    // straight segment joining them.
    if (method == 1) {
        for (int d = 0; d < 3; d++) x[d] = vx[d];
    } else if (method == 2) {
        for (int d = 0; d < 3; d++) x[d] = (1.0 - rate) * fx[d] + rate * vx[d];
    } else {
        // The ring is walked from the first point, so the first point's surface is included unless
        // it is K.
        int ring[kDeformRingMax];
        const int cnt = deformWalkRing(con, v, false, ring);
        double c[3] = {0.0, 0.0, 0.0};
        int others = 0;
        for (int r = 0; r < cnt; r++) {
            // Feet on surface K itself are left out. For a ring with feet on surfaces 1, 2 and 3
            // and K = 2, the target is the mean of the feet on 1 and 3.
            if (con.pntSurf[sz(ring[r])] == K) continue;
            for (int d = 0; d < 3; d++) c[d] += con.pntXyz[3 * sz(ring[r]) + sz(d)];
            others++;
        }
        for (int d = 0; d < 3; d++) x[d] = others > 0 ? c[d] / others : vx[d];
    }
}

void deformSplitSegments(Bsf* f) {
    std::vector<double> mu(sz(f->nsgmu)), mv(sz(f->nsgmv));
    // brku must hold nsgmu + 1 breakpoints. For example, the segment [0, 1] gets the knot 0.5,
    // which doubles the segment count.
    for (int k = 0; k < f->nsgmu; k++) mu[sz(k)] = 0.5 * (f->brku[sz(k)] + f->brku[sz(k + 1)]);
    for (int k = 0; k < f->nsgmv; k++) mv[sz(k)] = 0.5 * (f->brkv[sz(k)] + f->brkv[sz(k + 1)]);
    cagdAddKnotBsf(f->nsgmu, mu.data(), f->nsgmv, mv.data(), f);
}

GapTotals deformGapTotals(int n, const int* made, const ConSurf& con, double tol,
                          const std::function<double(int)>& limit) {
    GapTotals g;
    double sum = 0.0;
    for (int i = 1; i <= n; i++) {
        if (made[i] == 0) continue;
        int cnt = 0, over = 0;
        double stat[3];
        // srfitEvalGapSurf gives the largest gap in stat[1]. stat[2] is weighted by cnt below, so
        // avelen is the point-weighted mean of stat[2].
        srfitEvalGapSurf(i, con, tol, &cnt, &over, stat);
        // An empty std::function tests false, so no surface is left out.
        if (limit && stat[1] > limit(i)) continue;
        g.chkcnt += cnt;
        g.errcnt += over;
        sum += cnt * stat[2];
        if (cnt > 0 && stat[1] > g.maxlen) g.maxlen = stat[1];
    }
    // errate is in percent. For example, 3 points over tol out of 40 gives 7.5.
    g.errate = g.chkcnt > 0 ? g.errcnt * 100.0 / g.chkcnt : 0.0;
    g.avelen = g.chkcnt > 0 ? sum / g.chkcnt : 0.0;
    return g;
}

void deformLogGapTotals(const GapTotals& g, const char* const labels[5]) {
    traceInt(labels[0], g.chkcnt);
    traceInt(labels[1], g.errcnt);
    traceReal(labels[2], g.errate);
    traceReal(labels[3], g.avelen);
    traceReal(labels[4], g.maxlen);
}
