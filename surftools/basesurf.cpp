/*
 * Fits a base B-spline surface to each region that has a simple surface and none made yet. For
 * each region it takes the extended region (loops, frame, u and v ranges) and gathers sample
 * points: the region's vertices plus the centroids of repeatedly split large loops. Too few points
 * are replaced by a grid and too many are thinned. It derives one fairing weight from how much of
 * its parameter box the region covers, then makes up to three least-squares tries. A region whose
 * extension or sampling fails is skipped; a failing fit or copy ends the call.
 */
#include "surftools/basesurf.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/basesurf.h"
#include "bspline/knots.h"
#include "mesh/walk.h"
#include "numerics/polysrf.h"
#include "runtime/trace.h"
#include "surftools/extregion.h"

static constexpr int kTraceGenBaseSurf = 26227;
static constexpr int kTraceGenUniformPoint = 26019;

static constexpr int kRingLimit = 16;
static constexpr int kMaxLevel = 16;
static constexpr int kMinPoints = 16;
static constexpr int kMaxPoints = 4096;
static constexpr int kGridLimit = 1024;
static constexpr int64_t kMaxCentroids = int64_t{1} << 20;
static constexpr double kGrowthFactor = 0.025;
static constexpr double kGuideWeight = 0.0002;
static constexpr int kDegree = 3;
static constexpr int kBrkMin = 3;
static constexpr int kBrkMax = 17;

double srfitBaseSmoothWeight(double area, const double urange[2], const double vrange[2],
                             double lambda) {
    const double box = (urange[1] - urange[0]) * (vrange[1] - vrange[0]);
    double r = std::fabs(box) > 1e-10 ? area / box : 0.0;
    r = std::clamp(r, 0.25, 0.75);
    const double t = 2.0 * r - 0.5;
    // r is the region area over its parameter box, clamped to 0.25..0.75, and t = 2r - 0.5 maps
    // that to 0..1. The result runs from sqrt(lambda) for a sparse region to sqrt(0.1 lambda) for
    // a full one. Example: area 50 over a 10 by 10 box gives r = 0.5, t = 0.5 and sqrt(0.55
    // lambda). A box of zero size counts as sparse.
    return std::sqrt((1.0 - t) * lambda + t * 0.1 * lambda);
}

bool srfitBaseAccepts(double mean, double allowance, int k) {
    // A non-positive allowance refuses the first two tries outright. Otherwise, and on the third
    // try, a mean not above the allowance accepts.
    if (allowance <= 0.0 && k < 2) return false;
    return mean <= allowance;
}

double srfitBaseSpacingDivisor(double mean, double allowance) {
    if (allowance <= 0.0) return 3.0;
    // The breakpoint spacing is divided by sqrt(mean / allowance), kept within 1.5..3. A mean four
    // times the allowance halves the spacing; without a positive allowance the spacing is divided
    // by 3.
    return std::clamp(std::sqrt(mean / allowance), 1.5, 3.0);
}

// The split level of a loop of the given area against the mean area: 0 when the loop is smaller
// than 4 means, else the smallest L from 1 with area / 4^(L+1) < mean, at most 16.
static int splitLevel(double area, double mean) {
    // A non-positive or NaN mean gives 0.
    if (!(mean > 0.0) || area < 4.0 * mean) return 0;
    int level = 1;
    double div = 16.0;
    // Example with mean 1: area 10 gives level 1, since 10 / 16 < 1. Area 100 gives level 3, since
    // 100 / 16 and 100 / 64 are not below 1 but 100 / 256 is.
    while (level < kMaxLevel && !(area / div < mean)) {
        level++;
        div *= 4.0;
    }
    return level;
}

// The level of listed loop l (0 when it adds no centroids) with its first three corners.
static int loopLevel(const MeshData& mesh, const PolygonProp& prop, int l, int corners[3]) {
    if (!meshLoopIn(mesh, l) || mesh.loop.list[l].flag == 0) return 0;
    if (static_cast<std::size_t>(l) >= prop.area.size()) return 0;
    const int level = splitLevel(prop.area[l], prop.avearea);
    if (level == 0) return 0;
    int count = 0, nbrs[kRingLimit], edges[kRingLimit], vrtx[kRingLimit];
    // Only the first three corners are used, so a loop of more than three vertices is split as the
    // triangle of its first three. A failed listing, or fewer than three vertices, adds no
    // centroids.
    if (polyGetLoopVrtx(mesh, l, kRingLimit, &count, nbrs, edges, vrtx) != 0 || count < 3) return 0;
    for (int k = 0; k < 3; k++) corners[k] = vrtx[k];
    return level;
}

int64_t srfitCountUniformCentroids(const MeshData& mesh, const PolygonProp& prop, int m,
                                   const int* polys) {
    // This count must match what srfitGenUniformPoint appends, because it decides whether the
    // points fit the capacity. 4^level is summed in 64 bits since the level may reach 16.
    int64_t total = 0;
    for (int i = 0; i < m; i++) {
        int corners[3];
        const int level = loopLevel(mesh, prop, polys[i], corners);
        if (level > 0) total += int64_t{1} << (2 * level);
    }
    return total;
}

// Appends the centroids of the 4^level triangles made by splitting (p0, p1, p2) level times.
static void appendCentroids(const double p0[3], const double p1[3], const double p2[3], int level,
                            double* out) {
    std::vector<double> tri(p0, p0 + 3);
    tri.insert(tri.end(), p1, p1 + 3);
    tri.insert(tri.end(), p2, p2 + 3);
    for (int s = 0; s < level; s++) {
        std::vector<double> next;
        next.reserve(tri.size() * 4);
        for (std::size_t t = 0; t < tri.size(); t += 9) {
            const double* a = &tri[t];
            const double* b = &tri[t + 3];
            const double* c = &tri[t + 6];
            double m01[3], m12[3], m20[3];
            for (int k = 0; k < 3; k++) {
                m01[k] = 0.5 * (a[k] + b[k]);
                m12[k] = 0.5 * (b[k] + c[k]);
                m20[k] = 0.5 * (c[k] + a[k]);
            }
            // Each triangle becomes four: the middle one first, then the corner triangles at a, b
            // and c, nine doubles per triangle.
            const double* order[12] = {m01, m12, m20, a, m01, m20, b, m12, m01, c, m20, m12};
            for (const double* q : order) next.insert(next.end(), q, q + 3);
        }
        tri.swap(next);
    }
    // The triangle starting at double t (a multiple of 9) writes its centroid to out[t/3 .. t/3 +
    // 2], so the centroids lie packed in triangle order.
    for (std::size_t t = 0; t < tri.size(); t += 9) {
        for (int k = 0; k < 3; k++)
            out[t / 3 + k] = (tri[t + k] + tri[t + 3 + k] + tri[t + 6 + k]) / 3.0;
    }
}

int srfitGenUniformPoint(const MeshData& mesh, const PolygonProp& prop, const unsigned char* vmarks,
                         int m, const int* polys, int c, int* npnt, unsigned char* flags,
                         double* pnts) {
    TraceFrame trace(kTraceGenUniformPoint, "srfitGenUniformPoint");
    // All c flags are cleared first, so centroid points keep flag 0.
    for (int i = 0; i < c; i++) flags[i] = 0;
    std::vector<int> vlist(static_cast<std::size_t>(std::max(c, 0)) + 1, 0);
    int nv = 0;
    int status = polyGetLoopSetVrtx(mesh, m, polys, c, &nv, vlist.data());
    if (status != 0) {
        traceError(kTraceGenUniformPoint, status);
        return status;
    }
    // Checked before anything is written to pnts: the vertices plus every centroid must fit within
    // the capacity c.
    if (static_cast<int64_t>(nv) + srfitCountUniformCentroids(mesh, prop, m, polys) > c) {
        traceError(kTraceGenUniformPoint, 1);
        return 1;
    }
    for (int i = 0; i < nv; i++) {
        meshVrtxPoint(mesh, vlist[i], &pnts[3 * i]);
        flags[i] = vmarks[vlist[i]] != 0 ? 1 : 0;
    }
    int count = nv;
    for (int i = 0; i < m; i++) {
        int corners[3];
        const int level = loopLevel(mesh, prop, polys[i], corners);
        if (level == 0) continue;
        double p[3][3];
        for (int k = 0; k < 3; k++) meshVrtxPoint(mesh, corners[k], p[k]);
        appendCentroids(p[0], p[1], p[2], level, &pnts[3 * count]);
        count += 1 << (2 * level);
    }
    *npnt = count;
    return 0;
}

int srfitBaseSamplePoints(const double origin[3], const double axis[3][3], const double urange[2],
                          const double vrange[2], int* n, double* pnts, unsigned char* flags) {
    // With fewer than 16 points, the points are replaced by a grid of up to 1024 points over the
    // frame ranges, all unflagged, so pnts must have room for 1024 points.
    if (*n < kMinPoints) {
        std::vector<double> grid(3 * static_cast<std::size_t>(kGridLimit));
        int count = 0;
        double err = 0.0;
        const int status = pntsMiniGridPnt(*n, pnts, origin, axis[0], axis[1], axis[2], urange,
                                           vrange, kGridLimit, &count, grid.data(), &err);
        if (status != 0) return status;
        std::copy(grid.begin(), grid.begin() + 3 * count, pnts);
        std::fill(flags, flags + count, 0);
        *n = count;
        return 0;
    }
    if (*n > kMaxPoints) {
        const double step = static_cast<double>(*n) / kMaxPoints;
        for (int k = 0; k < kMaxPoints; k++) {
            // Thinning keeps the point at floor(k * n / 4096). Example n = 10000: k = 1, 2, 3 take
            // points 2, 4 and 7. That index is never below k, so the in-place copy reads only
            // points not yet overwritten.
            const int from = static_cast<int>(std::floor(step * k));
            for (int c = 0; c < 3; c++) pnts[3 * k + c] = pnts[3 * from + c];
            flags[k] = flags[from];
        }
        *n = kMaxPoints;
    }
    return 0;
}

// Smallest, largest and mean absolute value of the n errors.
static void errorStats(int n, const double* err, double stat[3]) {
    stat[0] = 1e100;
    stat[1] = 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        const double a = std::fabs(err[i]);
        stat[0] = std::min(stat[0], a);
        stat[1] = std::max(stat[1], a);
        sum += a;
    }
    if (n <= 0) stat[0] = 0.0;
    stat[2] = n > 0 ? sum / n : 0.0;
}

// What one region's fit works on.
struct BaseFit {
    double origin[3];
    double axis[3][3];
    double urange[2], vrange[2];
    double curv[2];
    double w;
    int npnt;
    const double* pnts;
    const Bsf* guide;
};

// The tries of the base fit of one region into *surf. Returns 0 or the failing status.
static int fitRegion(const BaseFit& f, const GenParam& gen, Bsf* surf) {
    static const Bsf noGuide;
    const Bsf& guide = f.guide ? *f.guide : noGuide;
    std::vector<double> err(static_cast<std::size_t>(f.npnt));
    // The breakpoint spacing factor; it is divided after each refused try, so the next try is
    // built with a smaller spacing.
    double h = gen.dfactor;
    for (int k = 0; k < 3; k++) {
        double brku[kBrkMax], brkv[kBrkMax];
        int nbrku = 0, nbrkv = 0;
        cagdBrkptUniform(f.curv, h, kDegree, kDegree, f.urange, f.vrange, kBrkMin, kBrkMax, &nbrku,
                         brku, kBrkMin, kBrkMax, &nbrkv, brkv);
        int made = 0;
        int status = cagdCreBaseBsf(f.npnt, f.pnts, f.origin, f.axis, f.urange, f.vrange, f.w, f.w,
                                    kDegree, 2, kDegree, 2, nbrku, brku, nbrkv, brkv, kGuideWeight,
                                    guide, &made, surf, err.data());
        if (status != 0) return status;
        double stat[3];
        errorStats(f.npnt, err.data(), stat);
        traceRealArray("+errval=", stat, 3);
        // An accepted try returns with its surface left in *surf.
        if (srfitBaseAccepts(stat[2], gen.allowance, k)) return 0;
        // Tries 0 and 1 discard a refused surface before the next try.
        if (k < 2) {
            h /= srfitBaseSpacingDivisor(stat[2], gen.allowance);
            cagdFreBsf(surf);
            continue;
        }
        std::vector<double> ins;
        // On the third try, the interior breakpoints of both directions (end breakpoints excluded)
        // are inserted as knots into the refused surface before the flexible refit with continuity
        // 1.
        for (int b = 1; b + 1 < nbrku; b++) ins.push_back(brku[b]);
        const int nu = static_cast<int>(ins.size());
        for (int b = 1; b + 1 < nbrkv; b++) ins.push_back(brkv[b]);
        const int nv = static_cast<int>(ins.size()) - nu;
        status = cagdAddKnotBsf(nu, ins.data(), nv, ins.data() + nu, surf);
        if (status != 0) return status;
        // The flexible refit always samples its guide; without a guide of its own the region's
        // surface of this try stands in, so that the support points only repeat the surface.
        Bsf self;
        // A guide with a non-empty net counts as the region's own.
        const bool own = guide.mu != 0 && guide.mv != 0;
        if (!own) status = cagdCopyBsf(*surf, &self);
        if (status == 0)
            status = cagdCreFlexBsf(f.npnt, f.pnts, f.origin, f.axis, f.urange, f.vrange, f.w, f.w,
                                    kDegree, 1, kDegree, 1, nbrku, brku, nbrkv, brkv, kGuideWeight,
                                    own ? guide : self, &made, surf, err.data());
        cagdFreBsf(&self);
        if (status != 0) return status;
        errorStats(f.npnt, err.data(), stat);
        traceRealArray("++errval=", stat, 3);
    }
    // After the third try the refit is kept whatever its error; only a failing call is reported.
    return 0;
}

int srfitGenBaseSurf(const MeshData& mesh, const unsigned char* vmarks, const PolygonProp& prop,
                     const int* emarks, int n, const unsigned char* sflags, const RegionProp* rprop,
                     const int* map, const Bsf* guides, const GenParam& gen, int* nslot, int* made,
                     SurfFitCtrl* ctrl, Bsf* surfs) {
    TraceFrame trace(kTraceGenBaseSurf, "srfitGenBaseSurf");
    const int pcap = std::max(mesh.loop.num, 1);
    const int vcap = std::max(mesh.vrtx.num, 1);
    std::vector<int> polys(static_cast<std::size_t>(pcap));
    std::vector<double> expnts(3 * static_cast<std::size_t>(vcap));
    for (int i = 1; i <= n; i++) {
        if (sflags[i] == 0 || made[i] != 0) continue;
        traceInt("iregion=", i);
        const RegionProp& rp = rprop[i];
        BaseFit f{};
        for (int k = 0; k < 3; k++) {
            f.origin[k] = rp.origin[k];
            f.axis[0][k] = rp.axisX[k];
            f.axis[1][k] = rp.axisY[k];
            f.axis[2][k] = rp.axisZ[k];
        }
        f.curv[0] = rp.k1;
        f.curv[1] = rp.k2;
        f.guide = &guides[i];

        int order = 0, npoly = 0, nexp = 0;
        PolySrf hs{};
        double ufit[2], vfit[2];
        // The extended region, grown by 0.025, supplies the loops in polys and the u and v ranges
        // of the fit.
        int status =
            srfitGetExRegion(mesh, prop.normal.data(), emarks, i, map, kGrowthFactor, gen.leadval,
                             f.origin, f.axis, &order, &hs, ufit, vfit, f.urange, f.vrange, pcap,
                             &npoly, polys.data(), vcap, &nexp, expnts.data());
        int npnt = 0;
        std::vector<double> pnts;
        std::vector<unsigned char> pflags;
        if (status == 0) {
            // Centroids are capped at 2^20 so the capacity stays an int; a region needing more
            // fails the capacity check and is skipped.
            const int64_t extra = std::min(
                srfitCountUniformCentroids(mesh, prop, npoly, polys.data()), kMaxCentroids);
            // Reserves at least 1024 slots, so a grid that replaces too few points always fits.
            const int cap = std::max(mesh.vrtx.num, kGridLimit) + static_cast<int>(extra);
            pnts.assign(3 * static_cast<std::size_t>(cap), 0.0);
            pflags.assign(static_cast<std::size_t>(cap), 0);
            status = srfitGenUniformPoint(mesh, prop, vmarks, npoly, polys.data(), cap, &npnt,
                                          pflags.data(), pnts.data());
        }
        if (status == 0)
            status = srfitBaseSamplePoints(f.origin, f.axis, f.urange, f.vrange, &npnt, pnts.data(),
                                           pflags.data());
        if (status != 0) {
            traceInt("skipregion=", i);
            continue;
        }
        f.w = srfitBaseSmoothWeight(rp.area, f.urange, f.vrange, gen.lambda);
        // The weight is recorded in the control before the fit, so it stays there even when the
        // fit fails.
        ctrl[i].fairu = f.w;
        ctrl[i].fairv = f.w;
        f.npnt = npnt;
        f.pnts = pnts.data();

        Bsf surf;
        status = fitRegion(f, gen, &surf);
        // The result is copied into the caller's slot and the local surface is released. A failure
        // returns at once, leaving later regions unfitted and *nslot unchanged.
        if (status == 0) status = cagdCopyBsf(surf, &surfs[i]);
        cagdFreBsf(&surf);
        if (status != 0) {
            traceError(kTraceGenBaseSurf, status);
            return status;
        }
        made[i] = 1;
    }
    *nslot = n;
    return 0;
}
