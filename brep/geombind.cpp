#include "brep/geombind.h"

#include <algorithm>
#include <cmath>

#include "bspline/eval.h"
#include "bspline/fairing.h"
#include "bspline/knots.h"
#include "numerics/sort.h"
#include "runtime/trace.h"

namespace {

const int kTraceBind = 26560;
const int kTracePair = 26555;
const int kTraceGeom = 26246;
const int kTraceMean = 26234;
const double kMaxSamples = 1.0e6;  // keeps int(L / unitlen) + 2 a representable count
// Sample pairs up to which the nearest samples are found by scanning.
const long long kScanPairs = 4096;

bool hasCurve(const Bcv& c) {
    return c.m != 0 && c.ncp > 0 && static_cast<int>(c.cp.size()) >= 3 * c.ncp && c.nsgm >= 0 &&
           static_cast<int>(c.brk.size()) >= c.nsgm + 1;
}

// The sampling length used: unitlen, or 1.0 (its default) when it is not positive and finite.
double unitlenUsed(double unitlen) {
    if (std::isfinite(unitlen) && unitlen > 0.0) return unitlen;
    traceReal("unitlen=", 1.0);
    return 1.0;
}

double dist3(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// N samples at equal parameter steps over the curve's breakpoint range, ends included.
void sampleCurve(const Bcv& c, int n, std::vector<double>* pts) {
    pts->assign(3 * static_cast<size_t>(n), 0.0);
    const double a = c.brk[0], b = c.brk[c.nsgm];
    for (int k = 0; k < n; k++) {
        const double t = n > 1 ? a + k * (b - a) / (n - 1) : a;
        cagdEvalBcv(c, t, &(*pts)[3 * k]);
    }
}

int sampleCount(const Bcv& c, double unitlen) {
    double len = 0.0;
    {
        TraceFrame frame(190519, "cagd2CalcFormPropBcv");
        cagd2CalcFormPropBcv(c, &len);
    }
    double q = len / unitlen;
    if (!(q < kMaxSamples)) q = kMaxSamples;
    return static_cast<int>(q) + 2;
}

// An axis box of a curve's control points grown by g; the curve lies inside it unless a
// weight is not positive (then the box is unbounded: `all` is set).
struct Box {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool all = false;
};

Box curveBox(const Bcv& c, double g) {
    Box b;
    if (!hasCurve(c)) {
        b.all = true;
        return b;
    }
    for (int k = 0; k < c.nwgt && k < static_cast<int>(c.wgt.size()); k++)
        if (!(c.wgt[k] > 0.0)) b.all = true;
    for (int d = 0; d < 3; d++) b.lo[d] = b.hi[d] = c.cp[d];
    for (int k = 1; k < c.ncp; k++)
        for (int d = 0; d < 3; d++) {
            b.lo[d] = std::min(b.lo[d], c.cp[3 * k + d]);
            b.hi[d] = std::max(b.hi[d], c.cp[3 * k + d]);
        }
    for (int d = 0; d < 3; d++) {
        b.lo[d] -= g;
        b.hi[d] += g;
        if (!std::isfinite(b.lo[d]) || !std::isfinite(b.hi[d])) b.all = true;
    }
    return b;
}

bool boxesMeet(const Box& a, const Box& b) {
    if (a.all || b.all) return true;
    for (int d = 0; d < 3; d++)
        if (a.hi[d] < b.lo[d] || b.hi[d] < a.lo[d]) return false;
    return true;
}

// A uniform grid of cells over boxes, for finding the boxes that may meet a given box.
class BoxGrid {
  public:
    explicit BoxGrid(const std::vector<Box>& boxes) : boxes_(boxes) {
        const int n = static_cast<int>(boxes.size());
        bool any = false;
        double ext = 0.0;
        int nfin = 0;
        for (int i = 0; i < n; i++) {
            const Box& b = boxes[i];
            if (b.all) {
                always_.push_back(i);
                continue;
            }
            for (int d = 0; d < 3; d++) {
                lo_[d] = any ? std::min(lo_[d], b.lo[d]) : b.lo[d];
                hi_[d] = any ? std::max(hi_[d], b.hi[d]) : b.hi[d];
            }
            any = true;
            ext += std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
            nfin++;
        }
        if (nfin == 0) return;
        h_ = std::max(ext / nfin, 1e-10);
        const double cap = 8.0 * nfin + 8.0;
        for (;;) {
            double total = 1.0;
            for (int d = 0; d < 3; d++) {
                dim_[d] = static_cast<int>(std::floor((hi_[d] - lo_[d]) / h_)) + 1;
                total *= dim_[d];
            }
            if (total <= cap) break;
            h_ *= 2.0;
        }
        cells_.assign(static_cast<size_t>(dim_[0]) * dim_[1] * dim_[2], {});
        for (int i = 0; i < n; i++)
            if (!boxes[i].all) forCells(boxes[i], [&](size_t c) { cells_[c].push_back(i); });
        stamp_.assign(n, -1);
    }

    // The boxes that meet box q (index self excluded), ascending.
    void query(int self, std::vector<int>* out) {
        out->clear();
        const Box& q = boxes_[self];
        if (q.all || cells_.empty()) {
            for (int i = 0; i < static_cast<int>(boxes_.size()); i++)
                if (i != self) out->push_back(i);
            return;
        }
        for (int i : always_)
            if (i != self) out->push_back(i);
        forCells(q, [&](size_t c) {
            for (int i : cells_[c]) {
                if (i == self || stamp_[i] == self) continue;
                stamp_[i] = self;
                if (boxesMeet(q, boxes_[i])) out->push_back(i);
            }
        });
        std::sort(out->begin(), out->end());
    }

  private:
    template <typename F>
    void forCells(const Box& b, F f) const {
        int a[3], z[3];
        for (int d = 0; d < 3; d++) {
            a[d] =
                std::clamp(static_cast<int>(std::floor((b.lo[d] - lo_[d]) / h_)), 0, dim_[d] - 1);
            z[d] =
                std::clamp(static_cast<int>(std::floor((b.hi[d] - lo_[d]) / h_)), 0, dim_[d] - 1);
        }
        for (int x = a[0]; x <= z[0]; x++)
            for (int y = a[1]; y <= z[1]; y++)
                for (int w = a[2]; w <= z[2]; w++)
                    f((static_cast<size_t>(x) * dim_[1] + y) * dim_[2] + w);
    }

    const std::vector<Box>& boxes_;
    std::vector<int> always_;
    double lo_[3] = {0, 0, 0}, hi_[3] = {0, 0, 0};
    double h_ = 1.0;
    int dim_[3] = {1, 1, 1};
    std::vector<std::vector<int>> cells_;
    std::vector<int> stamp_;
};

// The squared distance of two samples, the one formula every nearest-sample search uses.
double dist2(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The smallest squared distance from q to the n samples pts, one by one.
double nearestByScan(const double* q, const double* pts, int n) {
    double best = 0.0;
    for (int j = 0; j < n; j++) {
        const double d2 = dist2(q, &pts[3 * j]);
        if (j == 0 || d2 < best) best = d2;
    }
    return best;
}

// A k-d tree over samples (median splits on the widest axis, leaves of at most kLeaf samples)
// that finds the smallest squared distance from a point to them: the same value as the scan,
// since a subtree is skipped only when the squared distance to its splitting plane is at least
// the best so far, and each sample's squared distance, rounded as the scan rounds it, is never
// below that (rounding keeps the order of differences, squares and sums of non-negatives); a
// search that starts from the squared distance of one sample as its best keeps that argument.
// The samples must be finite.
class SampleTree {
  public:
    SampleTree(const std::vector<double>& pts, int n) {
        std::vector<int> idx(n);
        for (int i = 0; i < n; i++) idx[i] = i;
        nodes_.reserve(2 * static_cast<size_t>(n / kLeaf + 1));
        build(pts, &idx, 0, n);
        pts_.resize(3 * static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            for (int d = 0; d < 3; d++) pts_[3 * i + d] = pts[3 * idx[i] + d];
    }

    // The smallest squared distance from q. *hint (in-out) is a sample, in leaf order, to start
    // from (-1: none): its squared distance bounds the search from the start, which finds the
    // same smallest value sooner when the hint lies near q (as the nearest sample of the
    // previous point of a sampled curve does). On return it is a sample at the smallest distance.
    double nearest2(const double* q, int* hint) const {
        double best = 0.0;
        bool have = false;
        if (*hint >= 0 && *hint < static_cast<int>(pts_.size() / 3)) {
            best = dist2(q, &pts_[3 * static_cast<size_t>(*hint)]);
            have = true;
        }
        search(0, q, &best, &have, hint);
        return best;
    }

    // Whether some sample lies at a squared distance below bound2 from q. *hint (in-out) as for
    // nearest2: tried first, and on a true answer a sample below the bound. A subtree is skipped
    // when the squared distance to its splitting plane is at least bound2, for the reason a
    // nearest search skips it.
    bool within(const double* q, double bound2, int* hint) const {
        if (*hint >= 0 && *hint < static_cast<int>(pts_.size() / 3) &&
            dist2(q, &pts_[3 * static_cast<size_t>(*hint)]) < bound2)
            return true;
        return anyBelow(0, q, bound2, hint);
    }

  private:
    static constexpr int kLeaf = 8;

    bool anyBelow(int at, const double* q, double bound2, int* which) const {
        const Node& node = nodes_[at];
        if (node.axis < 0) {
            for (int j = node.lo; j < node.hi; j++) {
                if (dist2(q, &pts_[3 * j]) < bound2) {
                    *which = j;
                    return true;
                }
            }
            return false;
        }
        const double diff = q[node.axis] - node.split;
        const int near = diff < 0.0 ? node.left : node.right;
        const int far = diff < 0.0 ? node.right : node.left;
        if (anyBelow(near, q, bound2, which)) return true;
        return diff * diff < bound2 && anyBelow(far, q, bound2, which);
    }
    struct Node {
        int lo = 0, hi = 0;  // samples lo..hi-1 (leaf)
        int axis = -1;       // -1: a leaf
        double split = 0.0;  // left: coordinates <= split, right: >= split
        int left = -1, right = -1;
    };

    int build(const std::vector<double>& pts, std::vector<int>* idx, int lo, int hi) {
        const int me = static_cast<int>(nodes_.size());
        nodes_.push_back(Node{});
        nodes_[me].lo = lo;
        nodes_[me].hi = hi;
        if (hi - lo <= kLeaf) return me;
        double a[3], z[3];
        for (int d = 0; d < 3; d++) a[d] = z[d] = pts[3 * (*idx)[lo] + d];
        for (int i = lo + 1; i < hi; i++)
            for (int d = 0; d < 3; d++) {
                a[d] = std::min(a[d], pts[3 * (*idx)[i] + d]);
                z[d] = std::max(z[d], pts[3 * (*idx)[i] + d]);
            }
        int axis = 0;
        for (int d = 1; d < 3; d++)
            if (z[d] - a[d] > z[axis] - a[axis]) axis = d;
        const int mid = lo + (hi - lo) / 2;
        std::nth_element(idx->begin() + lo, idx->begin() + mid, idx->begin() + hi,
                         [&](int x, int y) { return pts[3 * x + axis] < pts[3 * y + axis]; });
        const double split = pts[3 * (*idx)[mid] + axis];
        const int left = build(pts, idx, lo, mid);
        const int right = build(pts, idx, mid, hi);
        nodes_[me].axis = axis;
        nodes_[me].split = split;
        nodes_[me].left = left;
        nodes_[me].right = right;
        return me;
    }

    void search(int at, const double* q, double* best, bool* have, int* which) const {
        const Node& node = nodes_[at];
        if (node.axis < 0) {
            for (int j = node.lo; j < node.hi; j++) {
                const double d2 = dist2(q, &pts_[3 * j]);
                if (!*have || d2 < *best) {
                    *best = d2;
                    *which = j;
                }
                *have = true;
            }
            return;
        }
        const double diff = q[node.axis] - node.split;
        const int near = diff < 0.0 ? node.left : node.right;
        const int far = diff < 0.0 ? node.right : node.left;
        search(near, q, best, have, which);
        if (!*have || diff * diff < *best) search(far, q, best, have, which);
    }

    std::vector<Node> nodes_;
    std::vector<double> pts_;  // the samples in leaf order
};

bool allFinite(const std::vector<double>& v) {
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

bool usable(const std::vector<unsigned char>& cflags, const std::vector<Bcv>& curves, int b) {
    return b >= 1 && b < static_cast<int>(cflags.size()) && b < static_cast<int>(curves.size()) &&
           cflags[b] != 0;
}

}  // namespace

namespace {

// The least squared distance whose square root is not below tol: d = sqrt(x) < tol exactly when
// x lies below it (the square root never decreases). tol must be positive.
double squaredBound(double tol) {
    double b = tol * tol;
    while (b > 0.0 && std::sqrt(std::nextafter(b, 0.0)) >= tol) b = std::nextafter(b, 0.0);
    while (std::sqrt(b) < tol) b = std::nextafter(b, HUGE_VAL);
    return b;
}

// Whether at least half of the n1 samples s1 lie within tol of a sample of the tree, stopping
// as soon as the answer is known. Only whether some sample lies below tol is asked, which the
// tree answers without finding the nearest one.
bool halfWithin(const std::vector<double>& s1, int n1, const SampleTree& index, double tol) {
    if (!(tol > 0.0)) return false;  // no distance lies below tol
    const double bound2 = squaredBound(tol);
    const int need = n1 - n1 / 2;  // the least count with 2 count >= n1
    int bound = 0, unbound = 0, hint = -1;
    for (int i = 0; i < n1; i++) {
        if (index.within(&s1[3 * static_cast<size_t>(i)], bound2, &hint)) {
            if (++bound >= need) return true;
        } else if (++unbound > n1 - need) {
            return false;
        }
    }
    return bound >= need;
}

// srfit3BrepEvalPairCurve; with atLeastHalf the caller uses gap and rate only when the rate
// reaches 0.5 (2 nbound >= n1, as the quotient of counts below a million decides), so when the
// samples tested against tol alone show it does not, gap and rate stay 0 and the distances are
// not measured.
int evalPair(const Bcv& c1, const Bcv& c2, double tol, double unitlen, bool atLeastHalf,
             double* gap, double* rate) {
    TraceFrame frame(kTracePair, "srfit3BrepEvalPairCurve");
    *gap = 0.0;
    *rate = 0.0;
    if (!hasCurve(c1) || !hasCurve(c2)) return 0;
    const double ul = unitlenUsed(unitlen);
    const int n1 = sampleCount(c1, ul);
    const int n2 = sampleCount(c2, ul);
    std::vector<double> s1, s2;
    sampleCurve(c1, n1, &s1);
    sampleCurve(c2, n2, &s2);
    // The nearest sample of C2 by a k-d tree when the scan would be long; the scan for few
    // samples or samples that are not finite. Both give the same smallest distance.
    const bool tree =
        static_cast<long long>(n1) * n2 > kScanPairs && allFinite(s1) && allFinite(s2);
    const SampleTree index = tree ? SampleTree(s2, n2) : SampleTree(s2, 0);
    if (atLeastHalf && tree && !halfWithin(s1, n1, index, tol)) return 0;
    double sum = 0.0;
    int nbound = 0;
    int hint = -1;
    for (int i = 0; i < n1; i++) {
        const double* q = &s1[3 * i];
        const double best = tree ? index.nearest2(q, &hint) : nearestByScan(q, s2.data(), n2);
        const double d = std::sqrt(best);
        sum += d;
        if (d < tol) nbound++;
    }
    *gap = sum / n1;
    *rate = static_cast<double>(nbound) / n1;
    return 0;
}

}  // namespace

int srfit3BrepEvalPairCurve(const Bcv& c1, const Bcv& c2, double tol, double unitlen, double* gap,
                            double* rate) {
    return evalPair(c1, c2, tol, unitlen, false, gap, rate);
}

int srfit3BrepEvalGeomBound(int numbound, const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, double tol, double unitlen,
                            const std::vector<BoundRecord>& recs, std::vector<double>* gaps) {
    TraceFrame frame(kTraceGeom, "srfit3BrepEvalGeomBound");
    gaps->assign(static_cast<size_t>(numbound < 0 ? 0 : numbound) + 1, 0.0);
    const double ul = unitlenUsed(unitlen);
    for (int b = 1; b <= numbound && b < static_cast<int>(recs.size()); b++) {
        const int k = recs[b].kbound;
        if (!usable(cflags, curves, b) || !usable(cflags, curves, k) || recs[b].sides != 2)
            continue;
        double gap = 0.0, rate = 0.0;
        srfit3BrepEvalPairCurve(curves[b], curves[k], tol, ul, &gap, &rate);
        (*gaps)[b] = gap;
    }
    return 0;
}

int srfit3BrepBindFlexBound(int n, const int* list, const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, const std::vector<BoundRecord>& recs,
                            double tol, double unitlen, int* npair, std::vector<BoundPair>* pairs,
                            std::vector<double>* gaps, bool prune) {
    TraceFrame frame(kTraceBind, "srfit3BrepBindFlexBound");
    traceInt("numflex=", n);
    *npair = 0;
    pairs->clear();
    gaps->clear();
    const double ul = unitlenUsed(unitlen);
    const int nrec = static_cast<int>(recs.size());
    // The listed bounds that take part, in list order, with their grown boxes.
    std::vector<int> valid;
    for (int q = 0; q < n; q++) {
        const int v = list[q];
        if (v >= 1 && v < nrec && recs[v].sides != 1 && usable(cflags, curves, v))
            valid.push_back(v);
    }
    const int nv = static_cast<int>(valid.size());
    std::vector<Box> boxes(nv);
    for (int q = 0; q < nv; q++) boxes[q] = curveBox(curves[valid[q]], tol);
    BoxGrid grid(boxes);

    std::vector<BoundPair> cand;
    std::vector<double> candgap;
    std::vector<int> near;
    for (int q = 0; q < nv; q++) {
        const int v = valid[q];
        traceInt("*msurf=", recs[v].surf);
        traceInt("*mbound=", v);
        traceInt("xsurf=", recs[v].ksurf);
        traceInt("xbound=", recs[v].kbound);
        if (prune) {
            grid.query(q, &near);
        } else {
            near.clear();
            for (int r = 0; r < nv; r++)
                if (r != q) near.push_back(r);
        }
        int best = 0;
        double bestgap = 0.0;
        for (int r : near) {
            const int w = valid[r];
            if (w == v) continue;
            double gap = 0.0, rate = 0.0;
            if (evalPair(curves[v], curves[w], tol, ul, true, &gap, &rate) != 0) continue;
            if (rate < 0.5) continue;
            if (best == 0 || gap < bestgap) {
                best = w;
                bestgap = gap;
            }
        }
        if (best == 0) continue;
        traceInt("msurf=", recs[v].surf);
        traceInt("mbound=", v);
        traceInt("ksurf=", recs[best].surf);
        traceInt("kbound=", best);
        traceReal("bindgap=", bestgap);
        cand.push_back(BoundPair{recs[v].surf, v, recs[best].surf, best});
        candgap.push_back(bestgap);
    }
    const int nc = static_cast<int>(cand.size());
    traceInt("numbind=", nc);
    // Mutual best: each bound holds at most one candidate.
    std::vector<int> candof(static_cast<size_t>(nrec), -1);
    for (int j = 0; j < nc; j++) candof[cand[j].bound] = j;
    std::vector<unsigned char> used(nc, 0);
    for (int j = 0; j < nc; j++) {
        if (used[j]) continue;
        const int k = candof[cand[j].kbound];
        if (k < 0 || k == j || used[k] || cand[k].kbound != cand[j].bound) continue;
        traceInt("pair_mbound=", cand[j].bound);
        traceInt("pair_kbound=", cand[k].bound);
        pairs->push_back(cand[j]);
        gaps->push_back(candgap[j]);
        used[j] = 1;
        used[k] = 1;
    }
    *npair = static_cast<int>(pairs->size());
    traceInt("numpair=", *npair);
    return 0;
}

int srfit3BrepBindGeomBlop(int surf, int loop, const std::vector<unsigned char>& nbrmarks,
                           double tol, double unitlen, int numbound,
                           const std::vector<unsigned char>& cflags, const std::vector<Bcv>& curves,
                           const std::vector<BoundRecord>& recs, int* ncrv, int* njoin,
                           std::vector<BoundPair>* joins, std::vector<double>* gaps) {
    TraceFrame frame(kTraceBind, "srfit3BrepBindGeomBlop");
    traceInt("*msurf=", surf);
    traceInt("*mblop=", loop);
    traceReal("jointol=", tol);
    const double ul = std::isfinite(unitlen) && unitlen > 0.0 ? unitlen : 1.0;
    traceReal("unitlen=", ul);
    *ncrv = 0;
    *njoin = 0;
    joins->clear();
    gaps->clear();
    const int nb = std::min(numbound, static_cast<int>(recs.size()) - 1);
    std::vector<int> items;
    for (int b = 1; b <= nb; b++)
        if (recs[b].surf == surf && recs[b].loop == loop) items.push_back(b);
    const int ni = static_cast<int>(items.size());
    if (ni > kBindBlopCap) {
        traceError(kTraceBind, 1);
        return 1;
    }
    std::vector<double> chord(ni, 0.0);
    for (int q = 0; q < ni; q++) {
        const int b = items[q];
        if (!usable(cflags, curves, b) || !hasCurve(curves[b])) continue;
        const Bcv& c = curves[b];
        chord[q] = dist3(&c.cp[0], &c.cp[3 * (c.ncp - 1)]);
    }
    mathHeapSortRealIndex(ni, chord.data(), items.data());
    *ncrv = ni;
    traceInt("numcv=", ni);

    auto eligible = [&](int b) {
        return usable(cflags, curves, b) && hasCurve(curves[b]) && recs[b].sides != 1;
    };
    std::vector<unsigned char> done(static_cast<size_t>(nb) + 1, 0);
    // Grown boxes, made when a bound is first met as a candidate.
    std::vector<Box> boxes(static_cast<size_t>(nb) + 1);
    std::vector<unsigned char> boxed(static_cast<size_t>(nb) + 1, 0);
    auto boxOf = [&](int b) -> const Box& {
        if (!boxed[b]) {
            boxes[b] = curveBox(curves[b], tol);
            boxed[b] = 1;
        }
        return boxes[b];
    };
    for (int t : items) {
        traceInt("mbound=", t);
        if (done[t] || !eligible(t)) continue;
        int best = 0;
        double bestgap = 0.0, bestrate = 0.0;
        for (int j = 1; j <= nb; j++) {
            const int sj = recs[j].surf;
            if (j == t || done[j] || !eligible(j) || sj < 1 ||
                sj >= static_cast<int>(nbrmarks.size()) || nbrmarks[sj] == 0)
                continue;
            if (!boxesMeet(boxOf(t), boxOf(j))) continue;  // bound rate 0: never chosen
            double gap = 0.0, rate = 0.0;
            if (evalPair(curves[t], curves[j], tol, ul, true, &gap, &rate) != 0) continue;
            if (rate < 0.5) continue;
            if (best == 0 || gap < bestgap) {
                best = j;
                bestgap = gap;
                bestrate = rate;
            }
        }
        if (best == 0) break;
        if (static_cast<int>(joins->size()) >= kBindBlopCap) {
            traceError(kTraceBind, 2);
            return 2;
        }
        traceInt("ksurf=", recs[best].surf);
        traceInt("kbound=", best);
        traceReal("bindgap=", bestgap);
        traceReal("bindrate=", bestrate);
        done[t] = 1;
        done[best] = 1;
        joins->push_back(BoundPair{surf, t, recs[best].surf, best});
        gaps->push_back(bestgap);
    }
    *njoin = static_cast<int>(joins->size());
    traceInt("numjoin=", *njoin);
    return 0;
}

int srfit3BrepBindGeomBound(const BrepModel& model, int numsurf, double tol, double unitlen,
                            int numbound, const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, std::vector<int>* status,
                            std::vector<BoundRecord>* recs) {
    TraceFrame frame(kTraceBind, "srfit3BrepBindGeomBound");
    std::vector<BoundRecord>& r = *recs;
    std::vector<int>& st = *status;
    const int nb =
        std::min({numbound, static_cast<int>(r.size()) - 1, static_cast<int>(st.size()) - 1});
    const double ul = unitlenUsed(unitlen);
    std::vector<int> flex;
    for (int b = 1; b <= nb; b++)
        if (st[b] < 0) flex.push_back(b);
    traceInt("numflex=", static_cast<int>(flex.size()));
    if (flex.empty()) return 0;

    int npair = 0;
    std::vector<BoundPair> pairs;
    std::vector<double> pgaps;
    const int flexst = srfit3BrepBindFlexBound(static_cast<int>(flex.size()), flex.data(), cflags,
                                               curves, r, tol, ul, &npair, &pairs, &pgaps);
    traceInt("**numpair=", npair);
    for (int q = 0; q < npair; q++) {
        traceReal("pairlen=", pgaps[q]);
        if (pgaps[q] > tol) continue;
        const BoundPair& p = pairs[q];
        r[p.bound].ksurf = p.ksurf;
        r[p.bound].kbound = p.kbound;
        r[p.kbound].ksurf = p.surf;
        r[p.kbound].kbound = p.bound;
        st[p.bound] = 0;
        st[p.kbound] = 0;
    }
    int nonly = 0;
    for (int b = 1; b <= nb; b++)
        if (st[b] < 0) nonly++;
    traceInt("numonly=", nonly);
    if (nonly == 0) return flexst;

    const int ns = numsurf < 0 ? 0 : numsurf;
    std::vector<unsigned char> marks(static_cast<size_t>(ns) + 1, 0);
    std::vector<BoundPair> joins;
    std::vector<double> jgaps;
    for (int l = 1; l <= nb; l++) {
        if (st[l] == 0) continue;
        traceInt("*ibound=", l);
        const int s = r[l].surf, m = r[l].loop;
        std::fill(marks.begin(), marks.end(), 0);
        if (s >= 1 && s <= model.faces.num && s < static_cast<int>(model.faces.entries.size())) {
            const BrepFace& face = model.faces.entries[s];
            for (int p = 0; p < face.nloop && p < static_cast<int>(face.loop.size()); p++) {
                const int lp = face.loop[p];
                if (lp < 1 || lp > model.loops.num) continue;
                const BrepLoop& loopr = model.loops.entries[lp];
                for (int j = 0; j < loopr.nline && j < static_cast<int>(loopr.line.size()); j++) {
                    const int ln = loopr.line[j];
                    if (ln < 1 || ln > model.lines.num) continue;
                    for (int f : {model.lines.entries[ln].lface, model.lines.entries[ln].rface})
                        if (f >= 1 && f <= ns) marks[f] = 1;
                }
            }
        }
        if (s >= 1 && s <= ns) marks[s] = 0;
        int ncrv = 0, njoin = 0;
        if (srfit3BrepBindGeomBlop(s, m, marks, tol, ul, nb, cflags, curves, r, &ncrv, &njoin,
                                   &joins, &jgaps) != 0)
            continue;
        int bnum = 0;
        for (int q = 0; q < njoin; q++)
            if (jgaps[q] <= tol) bnum++;
        traceInt("**numjoin=", njoin);
        traceInt("numcrv=", ncrv);
        traceInt("bnum=", bnum);
        if (njoin >= ncrv && bnum >= ncrv && njoin > 0) {
            for (const BoundPair& j : joins) {
                r[j.bound].ksurf = j.ksurf;
                r[j.bound].kbound = j.kbound;
                r[j.kbound].ksurf = j.surf;
                r[j.kbound].kbound = j.bound;
                st[j.bound] = 0;
                st[j.kbound] = 0;
            }
        }
    }
    return flexst;
}

int srfit3CreMean2Curves(const Bcv curves[2], const double tol[2], int* kind, Bcv out[2]) {
    TraceFrame frame(kTraceMean, "srfit3CreMean2Curves");
    *kind = 0;
    cagdFreBcv(&out[0]);
    cagdFreBcv(&out[1]);
    const Bcv& c1 = curves[0];
    const Bcv& c2 = curves[1];
    if (!hasCurve(c1) || !hasCurve(c2)) {
        traceError(kTraceMean, 1);
        return 1;
    }
    const double t = tol[0];
    const double* f1 = &c1.cp[0];
    const double* l1 = &c1.cp[3 * (c1.ncp - 1)];
    const double* f2 = &c2.cp[0];
    const double* l2 = &c2.cp[3 * (c2.ncp - 1)];
    if (dist3(f1, l2) > t || dist3(l1, f2) > t) return 0;
    if (c1.ncp == c2.ncp) {
        bool same = true;
        for (int i = 0; i < c2.ncp && same; i++)
            same = dist3(&c2.cp[3 * i], &c1.cp[3 * (c1.ncp - 1 - i)]) < t;
        if (same) {
            int st = cagdCopyBcv(c1, &out[0]);
            if (st == 0) st = cagdCopyBcv(c2, &out[1]);
            if (st != 0) {
                cagdFreBcv(&out[0]);
                cagdFreBcv(&out[1]);
                traceError(kTraceMean, st);
                return st;
            }
            *kind = 2;
            return 0;
        }
    }
    const int s = std::max(c1.nsgm, c2.nsgm);
    const int v = 8 * s;
    std::vector<double> mid(3 * (static_cast<size_t>(v) + 1), 0.0);
    const double a1 = c1.brk[0], b1 = c1.brk[c1.nsgm];
    const double a2 = c2.brk[0], b2 = c2.brk[c2.nsgm];
    double errlen = 0.0;
    for (int k = 0; k <= v; k++) {
        double p1[3], p2[3];
        cagdEvalBcv(c1, v > 0 ? a1 + k * (b1 - a1) / v : a1, p1);
        cagdEvalBcv(c2, v > 0 ? b2 - k * (b2 - a2) / v : b2, p2);
        for (int d = 0; d < 3; d++) mid[3 * k + d] = (p1[d] + p2[d]) / 2.0;
        errlen = std::max(errlen, dist3(p1, p2));
    }
    traceReal("errlen=", errlen);
    Bcv fit;
    int st = cagdFairBcv(v + 1, mid.data(), std::max(c1.m, c2.m), s, &fit);
    if (st == 0 && fit.m != 0) {
        st = cagdCopyBcv(fit, &out[0]);
        if (st == 0) st = cagdFlipBcv(fit, &out[1]);
        if (st == 0) {
            *kind = 1;
        } else {
            cagdFreBcv(&out[0]);
            cagdFreBcv(&out[1]);
        }
    }
    cagdFreBcv(&fit);
    if (st != 0) traceError(kTraceMean, st);
    return st;
}
