#include "classify/domaineval.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/frame.h"
#include "bspline/lsqcurve.h"
#include "bspline/lsqsurface.h"
#include "bspline/records.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/geometry.h"
#include "numerics/polysrf.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceSphere = 26744;
static constexpr int kTraceDomain = 26745;
static constexpr int kTraceFillet = 26749;

static constexpr int kRingRoom = 16;
static constexpr int kNeighbourhoodRoom = 256;
static constexpr int kSmoothPasses = 5;
static constexpr int kSlicePolygons = 256;
static constexpr int kSliceMinimum = 16;
static constexpr int kSimpleMinimum = 8;
static constexpr double kMinCurvature = 1e-10;
static constexpr double kZeroSquare = 1e-100;
static constexpr double kZeroRadius = 1e-100;

// Degrees per radian, with pi taken as 2 acos(0).
static double degrees(double radians) {
    return radians * 180.0 / (2.0 * std::acos(0.0));
}

// acos of a cosine clamped to [-1, 1], in degrees.
static double angleOf(double cosine) {
    if (cosine >= 1.0) return 0.0;
    if (cosine <= -1.0) return 180.0;
    return degrees(std::acos(cosine));
}

static double distSquare(const double* a, const double* b) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double s = mathVecDot3(d, d);
    return s < kZeroSquare ? 0.0 : s;
}

// Whether polygon p has a curvature the stream member reads.
static bool streamValid(const GeomProp& geom, int p) {
    const std::size_t i = static_cast<std::size_t>(p);
    return p > 0 && i < geom.valid.size() && i < geom.direction.size() && geom.valid[i] != 0;
}

// Whether polygon p has a finite curvature centre: a valid curvature of magnitude at least
// kMinCurvature, and a centroid and normal.
static bool centreValid(const PolygonProp& pprop, const GeomProp& geom, int p) {
    const std::size_t i = static_cast<std::size_t>(p);
    if (p <= 0 || i >= geom.valid.size() || i >= geom.kappa.size() || i >= pprop.center.size() ||
        i >= pprop.normal.size() || geom.valid[i] == 0) {
        return false;
    }
    return std::fabs(static_cast<double>(geom.kappa[i][1])) >= kMinCurvature;
}

// The centre-valid polygons of a domain in list order, with their centroids and curvature
// centres (three doubles each) and the mean radius of curvature.
struct DomainCentres {
    int m = 0;
    std::vector<int> poly;
    std::vector<double> centroid;
    std::vector<double> centre;
    double radius = 0.0;
};

static void gatherCentres(const PolygonProp& pprop, const GeomProp& geom, int n, const int* list,
                          DomainCentres* d) {
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        const int p = list[i];
        if (!centreValid(pprop, geom, p)) continue;
        const std::size_t j = static_cast<std::size_t>(p);
        const double k = static_cast<double>(geom.kappa[j][1]);
        d->poly.push_back(p);
        for (int c = 0; c < 3; c++) {
            const double g = static_cast<double>(pprop.center[j][c]);
            d->centroid.push_back(g);
            d->centre.push_back(g - static_cast<double>(pprop.normal[j][c]) / k);
        }
        sum += 1.0 / std::fabs(k);
    }
    d->m = static_cast<int>(d->poly.size());
    if (d->m > 0) d->radius = sum / d->m;
}

// Membership of the domain's polygons: each listed polygon with a slot (its index among the
// centre-valid polygons, -1 for a member without one). Looked up in an open-addressed hash table,
// so a domain costs its own size and not the mesh's. Polygons met about the members can be entered
// too (as kNotMember), so that what is found out about them is kept by their entry number.
class DomainIndex {
  public:
    static constexpr int kNotMember = -2;

    DomainIndex(int n, const int* list, const DomainCentres* d) {
        const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
        keys_.reserve(count);
        slots_.reserve(count);
        grow(2 * count);
        // The centre-valid polygons come in list order: give each listed polygon its slot. A
        // repeated polygon keeps its first listing.
        std::size_t k = 0;
        for (int i = 0; i < n; i++) {
            int s = -1;
            if (d != nullptr && k < d->poly.size() && list[i] == d->poly[k])
                s = static_cast<int>(k++);
            enter(list[i], s);
        }
    }

    // The slot of polygon p; kNotMember when p is not listed.
    int slot(int p) const {
        const int e = find(p);
        return e < 0 ? kNotMember : slots_[static_cast<std::size_t>(e)];
    }

    // The entry number of polygon p, -1 when it has none.
    int find(int p) const {
        for (std::size_t h = bucket(p);; h = (h + 1) & mask_) {
            const int e = table_[h];
            if (e == 0) return -1;
            if (keys_[static_cast<std::size_t>(e - 1)] == p) return e - 1;
        }
    }

    // The entry number of polygon p, entered as kNotMember when it has none yet.
    int enter(int p) { return enter(p, kNotMember); }

    int size() const { return static_cast<int>(keys_.size()); }
    int polygon(int e) const { return keys_[static_cast<std::size_t>(e)]; }
    int slotOf(int e) const { return slots_[static_cast<std::size_t>(e)]; }

  private:
    std::size_t bucket(int p) const {
        return (static_cast<std::size_t>(static_cast<unsigned>(p)) * 2654435761u) & mask_;
    }

    int enter(int p, int s) {
        const int e = find(p);
        if (e >= 0) return e;
        if (2 * (keys_.size() + 1) > table_.size()) grow(2 * (keys_.size() + 1));
        keys_.push_back(p);
        slots_.push_back(s);
        std::size_t h = bucket(p);
        while (table_[h] != 0) h = (h + 1) & mask_;
        table_[h] = static_cast<int>(keys_.size());
        return static_cast<int>(keys_.size()) - 1;
    }

    // Rebuilds the table with room for at least `want` buckets (a power of two, 16 at least).
    void grow(std::size_t want) {
        std::size_t size = 16;
        while (size < want) size *= 2;
        table_.assign(size, 0);
        mask_ = size - 1;
        for (std::size_t e = 0; e < keys_.size(); e++) {
            std::size_t h = bucket(keys_[e]);
            while (table_[h] != 0) h = (h + 1) & mask_;
            table_[h] = static_cast<int>(e + 1);
        }
    }

    std::vector<int> keys_;   // by entry: the polygon
    std::vector<int> slots_;  // by entry: its slot, -1 or kNotMember
    std::vector<int> table_;  // entry + 1 by bucket; 0 for an empty bucket
    std::size_t mask_ = 0;
};

// The ring of polygon p: neighbours across its edges, 0 included. Returns 0 or the walk status.
static int polygonRing(const MeshData& mesh, int p, int* count, int nbrs[kRingRoom]) {
    int edges[kRingRoom], vrtx[kRingRoom];
    *count = 0;
    return polyGetLoopVrtx(mesh, p, kRingRoom, count, nbrs, edges, vrtx);
}

int srfit2EvalSphereDomain(const MeshData& /*mesh*/, const PolygonProp& pprop, const GeomProp& geom,
                           int n, const int* list, double* rate) {
    TraceFrame frame(kTraceSphere, "srfit2EvalSphereDomain");
    *rate = 0.0;
    DomainCentres d;
    gatherCentres(pprop, geom, n, list, &d);
    if (d.m == 0) return 0;
    double o[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < d.m; i++) {
        for (int c = 0; c < 3; c++) o[c] += d.centre[3 * static_cast<std::size_t>(i) + c];
    }
    for (double& v : o) v /= d.m;
    double sum = 0.0;
    for (int i = 0; i < d.m; i++) sum += distSquare(&d.centre[3 * static_cast<std::size_t>(i)], o);
    *rate = std::sqrt(sum / d.m) / d.radius;
    return 0;
}

int srfit2EvalCylinderDomain(const MeshData& /*mesh*/, const PolygonProp& pprop,
                             const GeomProp& geom, int n, const int* list, double* rate) {
    TraceFrame frame(kTraceDomain, "srfit2EvalCylinderDomain");
    *rate = 0.0;
    DomainCentres d;
    gatherCentres(pprop, geom, n, list, &d);
    if (d.m == 0) return 0;
    double o[3], axes[3][3];
    const int status = pntsCalcAxis3D(d.m, d.centre.data(), o, axes);
    if (status != 0) {
        traceError(kTraceDomain, status);
        return status;
    }
    double sum = 0.0;
    for (int i = 0; i < d.m; i++) {
        const double dist = mathDistPntLn(&d.centre[3 * static_cast<std::size_t>(i)], o, axes[0]);
        sum += dist * dist;
    }
    *rate = std::sqrt(sum / d.m) / d.radius;
    return 0;
}

int srfit2EvalStreamDomain(const MeshData& mesh, const PolygonProp& /*pprop*/, const GeomProp& geom,
                           int n, const int* list, double* rate) {
    TraceFrame frame(kTraceDomain, "srfit2EvalStreamDomain");
    *rate = 0.0;
    const DomainIndex members(n, list, nullptr);
    double sum = 0.0;
    int count = 0;
    int nbrs[kRingRoom];
    for (int i = 0; i < n; i++) {
        const int p = list[i];
        if (!streamValid(geom, p)) continue;
        int nring = 0;
        const int status = polygonRing(mesh, p, &nring, nbrs);
        if (status != 0) {
            traceError(kTraceDomain, status);
            return status;
        }
        const std::array<float, 3>& dp = geom.direction[static_cast<std::size_t>(p)];
        for (int r = 0; r < nring; r++) {
            const int q = nbrs[r];
            if (q == 0 || members.slot(q) == DomainIndex::kNotMember || !streamValid(geom, q)) {
                continue;
            }
            const std::array<float, 3>& dq = geom.direction[static_cast<std::size_t>(q)];
            double dot = 0.0;
            for (int c = 0; c < 3; c++) {
                dot += static_cast<double>(dp[c]) * static_cast<double>(dq[c]);
            }
            sum += angleOf(std::fabs(dot));
            count++;
        }
    }
    if (count > 0) *rate = sum / count;
    return 0;
}

// Five smoothing passes over the centres: each becomes the mean of itself and the centres of its
// ring neighbours that are centre-valid members, from the previous pass. The rings are walked
// once. smooth receives 3 m doubles. Returns 0 or the status of a broken ring.
static int smoothCentres(const MeshData& mesh, const DomainCentres& d, const DomainIndex& members,
                         std::vector<double>* smooth) {
    const std::size_t m = static_cast<std::size_t>(d.m);
    std::vector<int> start(m + 1, 0);
    std::vector<int> nbr;
    nbr.reserve(m * 3);
    int ring[kRingRoom];
    for (std::size_t i = 0; i < m; i++) {
        int nring = 0;
        const int status = polygonRing(mesh, d.poly[i], &nring, ring);
        if (status != 0) return status;
        for (int r = 0; r < nring; r++) {
            if (ring[r] == 0) continue;
            const int s = members.slot(ring[r]);
            if (s >= 0) nbr.push_back(s);
        }
        start[i + 1] = static_cast<int>(nbr.size());
    }
    std::vector<double> prev = d.centre;
    smooth->assign(d.centre.begin(), d.centre.end());
    for (int pass = 0; pass < kSmoothPasses; pass++) {
        for (std::size_t i = 0; i < m; i++) {
            double sum[3] = {prev[3 * i], prev[3 * i + 1], prev[3 * i + 2]};
            for (int k = start[i]; k < start[i + 1]; k++) {
                const std::size_t j = static_cast<std::size_t>(nbr[static_cast<std::size_t>(k)]);
                for (int c = 0; c < 3; c++) sum[c] += prev[3 * j + c];
            }
            const double count = 1.0 + (start[i + 1] - start[i]);
            for (int c = 0; c < 3; c++) (*smooth)[3 * i + c] = sum[c] / count;
        }
        prev = *smooth;
    }
    return 0;
}

// The spread of the angles about the spine of one slice (the polygons at the given indices), or
// a negative value when the slice's smoothed centres give no axis.
static double sliceSpread(const DomainCentres& d, const std::vector<double>& smooth,
                          const std::vector<int>& slice) {
    const std::size_t ns = slice.size();
    std::vector<double> pts(3 * ns);
    double g[3] = {0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < ns; k++) {
        const std::size_t i = static_cast<std::size_t>(slice[k]);
        for (int c = 0; c < 3; c++) {
            g[c] += d.centroid[3 * i + c];
            pts[3 * k + c] = smooth[3 * i + c];
        }
    }
    for (double& v : g) v /= static_cast<double>(ns);
    double o[3], axes[3][3];
    if (pntsCalcAxis3D(static_cast<int>(ns), pts.data(), o, axes) != 0) return -1.0;
    double e[3] = {g[0] - o[0], g[1] - o[1], g[2] - o[2]};
    mathVecNormalize3(e);
    double b[3];
    mathVecCross3(e, axes[0], b);
    mathVecNormalize3(b);
    double tmax = -1e10, tmin = 1e10;
    for (std::size_t k = 0; k < ns; k++) {
        const std::size_t i = static_cast<std::size_t>(slice[k]);
        double dv[3];
        for (int c = 0; c < 3; c++) dv[c] = d.centroid[3 * i + c] - smooth[3 * i + c];
        mathVecNormalize3(dv);
        const double de = mathVecDot3(dv, e), db = mathVecDot3(dv, b);
        double across[3];
        for (int c = 0; c < 3; c++) across[c] = de * e[c] + db * b[c];
        mathVecNormalize3(across);
        double theta = angleOf(mathVecDot3(e, across));
        if (mathVecDot3(across, b) < 0.0) theta = -theta;
        tmax = std::max(tmax, theta);
        tmin = std::min(tmin, theta);
    }
    return tmax - tmin;
}

// The opening angle of the fillet about the spine through the smoothed centres; 0 when the spine
// cannot be fitted or no slice qualifies.
static double filletOpening(const DomainCentres& d, const std::vector<double>& smooth) {
    const std::size_t m = static_cast<std::size_t>(d.m);
    const std::vector<double> w(m, 1.0);
    std::vector<double> dist(m), t(m);
    Bcv spine;
    const int status =
        cagd2LsqFairBcv2(d.m, w.data(), smooth.data(), 2, 1.0, &spine, dist.data(), t.data());
    if (status != 0 || spine.nsgm < 1 ||
        spine.brk.size() < static_cast<std::size_t>(spine.nsgm) + 1) {
        cagdFreBcv(&spine);
        return 0.0;
    }
    const int nslice = d.m / kSlicePolygons + 1;
    const double t0 = spine.brk[0];
    const double t1 = spine.brk[static_cast<std::size_t>(spine.nsgm)];
    const double step = (t1 - t0) / nslice;
    cagdFreBcv(&spine);
    // A parameter that the projection left a rounding step outside the spine's range belongs to
    // the end slice, and the last slice ends exactly at the last breakpoint.
    for (double& v : t) v = std::min(std::max(v, t0), t1);
    double openang = 0.0;
    std::vector<int> slice;
    slice.reserve(m);
    for (int j = 0; j < nslice; j++) {
        const double lo = t0 + j * step, hi = j + 1 == nslice ? t1 : t0 + (j + 1) * step;
        slice.clear();
        for (std::size_t i = 0; i < m; i++) {
            if (t[i] >= lo && t[i] <= hi) slice.push_back(static_cast<int>(i));
        }
        if (static_cast<int>(slice.size()) < kSliceMinimum) continue;
        openang = std::max(openang, sliceSpread(d, smooth, slice));
    }
    return openang;
}

// The fillet measures shared by both levels. Returns 0 or the status of a broken ring.
static int evalFillet(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom, int n,
                      const int* list, double* rate, double* radius, double* openang) {
    DomainCentres d;
    gatherCentres(pprop, geom, n, list, &d);
    if (d.m == 0) return 0;
    const DomainIndex members(n, list, &d);
    std::vector<double> smooth;
    const int status = smoothCentres(mesh, d, members, &smooth);
    if (status != 0) return status;
    double sum = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.m); i++) {
        sum += distSquare(&d.centre[3 * i], &smooth[3 * i]);
    }
    *rate = std::sqrt(sum / d.m) / d.radius;
    *radius = d.radius;
    *openang = filletOpening(d, smooth);
    return 0;
}

int srfit2EvalFilletDomain2(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            int n, const int* list, double* rate, double* openang) {
    TraceFrame frame(kTraceFillet, "srfit2EvalFilletDomain2");
    *rate = 0.0;
    *openang = 0.0;
    double radius = 0.0;
    const int status = evalFillet(mesh, pprop, geom, n, list, rate, &radius, openang);
    if (status != 0) traceError(kTraceFillet, status);
    return status;
}

int srfit2EvalFilletDomain3(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            int n, const int* list, double* rate, double* radius, double* openang) {
    TraceFrame frame(kTraceFillet, "srfit2EvalFilletDomain3");
    *rate = 0.0;
    *radius = 0.0;
    *openang = 0.0;
    const int status = evalFillet(mesh, pprop, geom, n, list, rate, radius, openang);
    if (status != 0) traceError(kTraceFillet, status);
    return status;
}

// The polygons about the polygons of a sweep domain, kept by their entry in the domain's index:
// each polygon's ring sweep (polyGetLoopRingSweep) is walked once, however many neighbourhoods
// reach it.
struct SweepRings {
    std::vector<int> first;   // by entry: start of its ring in `list`; -1 before it is walked
    std::vector<int> count;   // by entry: the ring's length
    std::vector<int> status;  // by entry: the walk's status
    std::vector<int> stamp;   // by entry: the last neighbourhood that reached it
    std::vector<int> list;    // the rings' polygons, as entries of the index (0 left out)
};

// The ring sweep of entry e as entries of the index (0 and the polygons past a failed walk left
// out); returns the walk's status.
static int sweepRing(const MeshData& mesh, DomainIndex* index, int e, SweepRings* rings,
                     const int** ring, int* count) {
    const std::size_t i = static_cast<std::size_t>(e);
    if (rings->first[i] < 0) {
        int query[kLoopWalkLimit];
        int n = 0;
        const int status = polyGetLoopRingSweep(mesh, index->polygon(e), &n, query);
        rings->status[i] = status;
        rings->first[i] = static_cast<int>(rings->list.size());
        if (status == 0) {
            for (int r = 0; r < n; r++) {
                if (query[r] == 0) continue;
                rings->list.push_back(index->enter(query[r]));
            }
        }
        rings->count[i] = static_cast<int>(rings->list.size()) - rings->first[i];
        const std::size_t size = static_cast<std::size_t>(index->size());
        rings->first.resize(size, -1);
        rings->count.resize(size, 0);
        rings->status.resize(size, 0);
        rings->stamp.resize(size, -1);
    }
    *ring = rings->list.data() + rings->first[i];
    *count = rings->count[i];
    return rings->status[i];
}

// The neighbourhood of the polygon of entry e (the i-th of the domain): e, then two expansion
// steps over the ring sweeps, in the order reached, as entries. Returns false when it would exceed
// kNeighbourhoodRoom polygons.
static bool sweepNeighbourhood(const MeshData& mesh, DomainIndex* index, int e, int i,
                               SweepRings* rings, std::vector<int>* hood) {
    hood->assign(1, e);
    rings->stamp[static_cast<std::size_t>(e)] = i;
    std::size_t from = 0;
    for (int step = 0; step < 2; step++) {
        const std::size_t to = hood->size();
        for (std::size_t k = from; k < to; k++) {
            const int* ring = nullptr;
            int count = 0;
            if (sweepRing(mesh, index, (*hood)[k], rings, &ring, &count) != 0) continue;
            for (int r = 0; r < count; r++) {
                const std::size_t q = static_cast<std::size_t>(ring[r]);
                if (rings->stamp[q] == i) continue;
                if (static_cast<int>(hood->size()) >= kNeighbourhoodRoom) return false;
                rings->stamp[q] = i;
                hood->push_back(ring[r]);
            }
        }
        from = to;
    }
    return true;
}

int srfit2EvalSweepDomain(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          int n, const int* list, double* rate) {
    TraceFrame frame(kTraceDomain, "srfit2EvalSweepDomain");
    *rate = 0.0;
    DomainCentres d;
    gatherCentres(pprop, geom, n, list, &d);
    if (d.m == 0) return 0;
    DomainIndex members(n, list, &d);
    SweepRings rings;
    const std::size_t size = static_cast<std::size_t>(members.size());
    rings.first.assign(size, -1);
    rings.count.assign(size, 0);
    rings.status.assign(size, 0);
    rings.stamp.assign(size, -1);
    rings.list.reserve(16 * size);
    std::vector<int> hood;
    hood.reserve(kNeighbourhoodRoom);
    std::vector<double> pts;
    pts.reserve(3 * kNeighbourhoodRoom);
    double sum = 0.0;
    for (int i = 0; i < d.m; i++) {
        const int e = members.find(d.poly[static_cast<std::size_t>(i)]);
        if (!sweepNeighbourhood(mesh, &members, e, i, &rings, &hood)) continue;
        pts.clear();
        for (int q : hood) {
            const int s = members.slotOf(q);
            if (s < 0) continue;
            const double* c = &d.centre[3 * static_cast<std::size_t>(s)];
            pts.insert(pts.end(), c, c + 3);
        }
        const int nq = static_cast<int>(pts.size() / 3);
        if (nq < 3) continue;
        double o[3], axes[3][3];
        if (pntsCalcAxis3D2(nq, pts.data(), o, axes) != 0) continue;
        double delta = 0.0;
        for (int k = 0; k < nq; k++) {
            const double* c = &pts[3 * static_cast<std::size_t>(k)];
            const double v[3] = {c[0] - o[0], c[1] - o[1], c[2] - o[2]};
            delta += std::fabs(mathVecDot3(v, axes[2]));
        }
        delta /= nq;
        sum += delta * delta;
    }
    *rate = std::sqrt(sum / d.m) / d.radius;
    return 0;
}

// The mean of the ratios |c(p) - cs(p)| / |rho(p)| of at most 2 over the polygons of the surface
// s fitted at the parameters uv; kDomainRateNone when there is none. The ratio is a distance
// over a radius: the sign of rho only says on which side of the surface the centre lies, which
// depends on the orientation of the fitted frame, so the ratio takes its magnitude.
static double simpleRatio(const DomainCentres& d, const Bsf& s, const std::vector<double>& uv) {
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.m); i++) {
        const double* at = &uv[2 * i];
        double normal[3] = {0.0, 0.0, 0.0};
        if (cagdCalcNormBsf(s, at, normal) == 0) {
            for (double& v : normal) v = -v;
        }
        double dv[3], dvv[3], rho = 0.0, principal[3];
        cagdEvalBsfDv(s, at, dv);
        cagdEvalBsfDvv(s, at, dvv);
        cagdCalcCurvRadius(dv, dvv, normal, &rho, principal);
        double sp[3];
        if (cagdEvalBsf(s, at, sp) != 0) continue;
        if (std::fabs(rho) < kZeroRadius) continue;
        double cs[3];
        for (int c = 0; c < 3; c++) cs[c] = sp[c] - rho * normal[c];
        const double ratio = std::sqrt(distSquare(&d.centre[3 * i], cs)) / std::fabs(rho);
        if (ratio <= 2.0) {
            sum += ratio;
            count++;
        }
    }
    return count > 0 ? sum / count : kDomainRateNone;
}

// The simple rate of a domain of at least kSimpleMinimum polygons whose centroids have the local
// coordinates loc in the frame (o, axes). Returns 0 or the status of the fit or the move.
static int simpleSurfaceRate(const DomainCentres& d, const std::vector<double>& loc,
                             const double o[3], const double axes[3][3], double* rate) {
    const std::size_t m = static_cast<std::size_t>(d.m);
    std::vector<double> uv(2 * m);
    double xr[2] = {1e100, -1e100}, yr[2] = {1e100, -1e100};
    for (std::size_t i = 0; i < m; i++) {
        uv[2 * i] = loc[3 * i];
        uv[2 * i + 1] = loc[3 * i + 1];
        xr[0] = std::min(xr[0], loc[3 * i]);
        xr[1] = std::max(xr[1], loc[3 * i]);
        yr[0] = std::min(yr[0], loc[3 * i + 1]);
        yr[1] = std::max(yr[1], loc[3 * i + 1]);
    }
    const std::vector<double> w(m, 1.0);
    std::vector<double> dist(m), uvout(2 * m);
    Bsf surface;
    int status = cagdLsqBsfWdir(d.m, w.data(), loc.data(), uv.data(), 5, 4, 2, xr, 1.0, 5, 4, 2, yr,
                                1.0, &surface, dist.data(), uvout.data());
    if (status == 0) status = cagdTranGlBsf(o, axes, &surface);
    if (status == 0) *rate = simpleRatio(d, surface, uvout);
    cagdFreBsf(&surface);
    return status;
}

int srfit2EvalSimpleDomain(const MeshData& /*mesh*/, const PolygonProp& pprop, const GeomProp& geom,
                           int n, const int* list, double* rate) {
    TraceFrame frame(kTraceDomain, "srfit2EvalSimpleDomain");
    *rate = 0.0;
    DomainCentres d;
    gatherCentres(pprop, geom, n, list, &d);
    if (d.m == 0) return 0;
    double o[3], axes[3][3];
    int status = pntsCalcAxis3D(d.m, d.centroid.data(), o, axes);
    if (status != 0) {
        traceError(kTraceDomain, status);
        return status;
    }
    std::vector<double> loc(3 * static_cast<std::size_t>(d.m));
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.m); i++) {
        cagdPntToLocal(o, axes, &d.centroid[3 * i], &loc[3 * i]);
    }
    double value = kDomainRateNone;
    if (d.m < kSimpleMinimum) {
        // Too few polygons for the height surface: only the plane is fitted, and the domain is
        // never accepted.
        double coef[3];
        status = pntsGenPolySrf1(d.m, loc.data(), coef);
    } else {
        status = simpleSurfaceRate(d, loc, o, axes, &value);
    }
    if (status != 0) {
        traceError(kTraceDomain, status);
        return status;
    }
    *rate = value;
    traceRealLong("rate=", *rate);
    return 0;
}
