/*
 * Fits B-spline surfaces to mesh regions. srfit2GenFlexSurf and srfit2GenPureSurf3 size their
 * buffers once from the mesh. For each flagged region not yet made, each gathers the fit points
 * (gatherPoints), stores the fairing weight in ctrl and fits. The flex path makes a first fit and
 * up to two refinements, keeping the one with the lowest error rate; the pure path makes a bicubic
 * fit and then re-approximates it on twice the segments. surf[i] changes only through
 * replaceSurface, so a failed copy leaves the previous surface in place.
 */
#include "surface/extfit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "bspline/basesurf.h"
#include "bspline/knots.h"
#include "numerics/polysrf.h"
#include "runtime/trace.h"
#include "surftools/basesurf.h"
#include "surftools/extpoints.h"

static constexpr int kTraceExtFit = 26227;

// kExtendRate goes to srfitGetExtendRegion and kGuideWeight to every fit as the weight of the
// guide surface. The remaining limits set the point counts for the mini grid (below 16) and for
// thinning (above 4096). They also set when refinement may start and the room given to the uniform
// points.
static constexpr double kExtendRate = 0.04;
static constexpr double kGuideWeight = 0.0002;
static constexpr double kRefineRate = 0.1;
static constexpr int kMinPoints = 16;
static constexpr int kMaxPoints = 4096;
static constexpr int kGridLimit = 256;
static constexpr int kRefineMinPoints = 256;
static constexpr int kUniformRoom = 1024;
static constexpr int64_t kMaxCentroids = int64_t{1} << 20;

using Size = std::size_t;

static Size at(int i) {
    return static_cast<Size>(i);
}

// Small regions get fixed bounds: 44 points or fewer give degree 2, continuity 1; 45 to 79 give
// degree 3, continuity 2, both with 2 breakpoints each way. From 80 points, mm =
// min(floor(sqrt(0.2 n)) - 1, 13), with 3 when floor(sqrt(0.2 n)) < 4. For example, n = 80 gives 3
// and n = 500 gives 9.
FlexSurfBounds srfitFlexSurfBounds(int npoint0, double ulen, double vlen, double plen) {
    FlexSurfBounds b{};
    if (npoint0 <= 79) {
        b.degree = npoint0 <= 44 ? 2 : 3;
        b.cont = b.degree - 1;
        b.minu = b.maxu = b.minv = b.maxv = 2;
        b.su = b.sv = 2;
        return b;
    }
    b.degree = 3;
    b.cont = 2;
    const int m = static_cast<int>(std::floor(std::sqrt(0.2 * npoint0)));
    const int mm = m < 4 ? 3 : std::min(m - 1, 13);
    // The breakpoint bound is floor(len / plen) + 2, capped at mm. A plen at or below 1e-10, or
    // NaN, gives mm. For example, len 5, plen 2 and mm 9 give 4.
    auto bound = [&](double len) {
        if (!(plen > 1e-10)) return mm;
        const double s = std::floor(len / plen) + 2.0;
        return s < mm ? static_cast<int>(s) : mm;
    };
    b.su = bound(ulen);
    b.sv = bound(vlen);
    b.minu = std::min(b.su, 2);
    b.maxu = b.su;
    b.minv = std::min(b.sv, 2);
    b.maxv = b.sv;
    return b;
}

// A refinement is allowed only when the doubled segment counts still fit under su - 1 and sv - 1.
// For example, rate 0.2 with 300 points, nsu 2 and su 5 passes, since 4 <= 4.
bool srfitFlexSurfRefines(double rate, int npoint0, int nsu, int nsv, int su, int sv) {
    return rate > kRefineRate && npoint0 >= kRefineMinPoints && 2 * nsu <= su - 1 &&
           2 * nsv <= sv - 1;
}

namespace {

// The frame, box and points of one region's fit.
struct RegionPoints {
    double origin[3];
    double axis[3][3];
    double urange[2], vrange[2];
    // npoint0 is the point count before any uniform points, mini grid or thinning. It drives
    // srfitFlexSurfBounds and srfitFlexSurfRefines. npnt is the count actually fitted.
    int npoint0 = 0;
    int npnt = 0;
    std::vector<double> pnts;  // 3 npnt model coordinates
};
}  // namespace

// Buffers shared by every region of one call, sized once.
struct FitBuffers {
    std::vector<int> polys;    // one loop per mesh loop
    std::vector<double> ext;   // one point per mesh vertex
    std::vector<double> grid;  // the mini grid
    std::vector<unsigned char> flags;
};

static void frameOf(const RegionProp& rp, RegionPoints* r) {
    for (int k = 0; k < 3; k++) {
        r->origin[k] = rp.origin[k];
        r->axis[0][k] = rp.axisX[k];
        r->axis[1][k] = rp.axisY[k];
        r->axis[2][k] = rp.axisZ[k];
    }
}

// The fit points of region i: the extended region's vertices (or its uniform points), then a
// mini grid when they are too few or an even thinning when they are too many. Returns 0, or
// non-zero when the region is to be passed over.
static int gatherPoints(const MeshData& mesh, const uint8_t* vmarks, const PolygonProp& prop,
                        const int* emarks, const int* map, const Bsf& simple, int i,
                        FitBuffers* buf, RegionPoints* r) {
    // The polygon and vertex capacities come from the buffer sizes that sizeBuffers set from the
    // mesh.
    const int pcap = static_cast<int>(buf->polys.size());
    const int vcap = static_cast<int>(buf->ext.size() / 3);
    int npoly = 0, npnt = 0;
    int status = srfitGetExtendRegion(mesh, prop.normal.data(), emarks, simple, i, map, kExtendRate,
                                      r->origin, r->axis, r->urange, r->vrange, pcap, &npoly,
                                      buf->polys.data(), vcap, &npnt, buf->ext.data());
    if (status != 0) return status;
    traceInt("+init_pntnum=", npnt);
    r->npoint0 = npnt;
    if (prop.simplflg != 0) {
        // With simplflg set, uniform points replace the extended-region vertices. Their room is
        // max(vertex count, 1024) plus the centroid count, capped at 2^20, and the buffers are
        // reallocated for each region.
        const int64_t extra = std::min(
            srfitCountUniformCentroids(mesh, prop, npoly, buf->polys.data()), kMaxCentroids);
        const int cap = std::max(mesh.vrtx.num, kUniformRoom) + static_cast<int>(extra);
        r->pnts.assign(3 * at(cap), 0.0);
        buf->flags.assign(at(cap), 0);
        status = srfitGenUniformPoint(mesh, prop, vmarks, npoly, buf->polys.data(), cap, &npnt,
                                      buf->flags.data(), r->pnts.data());
        if (status != 0) return status;
        r->pnts.resize(3 * at(npnt));
    } else {
        r->pnts.assign(buf->ext.begin(), buf->ext.begin() + 3 * at(npnt));
    }
    // Too few points are replaced by the mini grid built in the region frame over the region's
    // box.
    if (npnt < kMinPoints) {
        int ngrid = 0;
        double gerr = 0.0;
        status =
            pntsMiniGridPnt(npnt, r->pnts.data(), r->origin, r->axis[0], r->axis[1], r->axis[2],
                            r->urange, r->vrange, kGridLimit, &ngrid, buf->grid.data(), &gerr);
        if (status != 0) return status;
        r->pnts.assign(buf->grid.begin(), buf->grid.begin() + 3 * at(ngrid));
        npnt = ngrid;
    } else if (npnt > kMaxPoints) {
        // The thinning keeps index j * npnt / 4096 (64-bit, so the product cannot overflow int).
        // For example, 8192 points keep every second one. The source index is never below j, so
        // copying in place never reads a slot already overwritten.
        for (int j = 0; j < kMaxPoints; j++) {
            const int64_t from = static_cast<int64_t>(j) * npnt / kMaxPoints;
            for (int c = 0; c < 3; c++)
                r->pnts[3 * at(j) + at(c)] = r->pnts[3 * Size(from) + at(c)];
        }
        npnt = kMaxPoints;
        r->pnts.resize(3 * at(npnt));
    }
    r->npnt = npnt;
    traceInt("+calc_pntnum=", npnt);
    return 0;
}

// Mean and largest absolute distance and the share of points beyond the allowance.
struct FitErrors {
    double mean = 0.0, max = 0.0, rate = 0.0;
};

// Works on absolute distances, and rate is a fraction. For example, distances {0.1, -0.3} with
// allowance 0.2 give mean 0.2, max 0.3 and rate 0.5. n <= 0 gives all zeros.
static FitErrors fitErrors(int n, const std::vector<double>& dist, double allowance) {
    FitErrors e;
    if (n <= 0) return e;
    double sum = 0.0;
    int over = 0;
    for (int k = 0; k < n; k++) {
        const double a = std::fabs(dist[at(k)]);
        sum += a;
        e.max = std::max(e.max, a);
        if (a > allowance) over++;
    }
    e.mean = sum / n;
    e.rate = static_cast<double>(over) / n;
    return e;
}

static int controlPoints(const Bsf& s) {
    return s.ncpu * s.ncpv;
}

// Replaces *dst by a copy of src; *dst is released only once the copy exists.
static int replaceSurface(const Bsf& src, Bsf* dst) {
    Bsf fresh;
    const int status = cagdCopyBsf(src, &fresh);
    if (status != 0) {
        cagdFreBsf(&fresh);
        return status;
    }
    // After the swap, fresh holds the old contents of *dst, and these are freed.
    std::swap(*dst, fresh);
    cagdFreBsf(&fresh);
    return 0;
}

// The first fit of a region on the breakpoints given. Returns 0 with *made set, or the status.
static int firstFit(const RegionPoints& r, double fair, int degree, int cont,
                    const std::vector<double>& brku, const std::vector<double>& brkv,
                    const Bsf& guide, int* made, Bsf* fit, std::vector<double>* dist) {
    // dist must hold npnt entries. The same fairing weight is used in u and v, and the given
    // degree and continuity in both directions.
    return cagdCreBaseBsf(r.npnt, r.pnts.data(), r.origin, r.axis, r.urange, r.vrange, fair, fair,
                          degree, cont, degree, cont, static_cast<int>(brku.size()), brku.data(),
                          static_cast<int>(brkv.size()), brkv.data(), kGuideWeight, guide, made,
                          fit, dist->data());
}

// The span midpoints of the breakpoints (to insert), and the doubled breakpoint list.
static void doubleBreakpoints(const std::vector<double>& brk, std::vector<double>* mids,
                              std::vector<double>* doubled) {
    mids->clear();
    doubled->clear();
    for (Size k = 0; k + 1 < brk.size(); k++) {
        const double m = 0.5 * (brk[k] + brk[k + 1]);
        mids->push_back(m);
        doubled->push_back(brk[k]);
        doubled->push_back(m);
    }
    if (!brk.empty()) doubled->push_back(brk.back());
}

// For example, [0, 0.5, 1] gives [0.5]. Fewer than 3 breakpoints give none.
static std::vector<double> innerBreakpoints(const std::vector<double>& brk) {
    if (brk.size() < 3) return {};
    return std::vector<double>(brk.begin() + 1, brk.end() - 1);
}

// A refinement of work: inserts the knots, then refits on the breakpoints with the continuity
// given, the guide being the simple surface or, without one, work itself before the refit.
static int refineFit(const RegionPoints& r, double fair, int degree, int cont,
                     const std::vector<double>& insu, const std::vector<double>& insv,
                     const std::vector<double>& brku, const std::vector<double>& brkv,
                     const Bsf& simple, Bsf* work, std::vector<double>* dist) {
    int status = cagdAddKnotBsf(static_cast<int>(insu.size()), insu.data(),
                                static_cast<int>(insv.size()), insv.data(), work);
    if (status != 0) return status;
    Bsf self;
    // The simple surface guides the fit when both its mu and mv are non-zero. Otherwise a copy of
    // work, taken after the knot insertion, guides it, because the fit overwrites work.
    const bool own = simple.mu != 0 && simple.mv != 0;
    if (!own) status = cagdCopyBsf(*work, &self);
    int made = 0;
    if (status == 0)
        status = cagdCreFlexBsf(r.npnt, r.pnts.data(), r.origin, r.axis, r.urange, r.vrange, fair,
                                fair, degree, cont, degree, cont, static_cast<int>(brku.size()),
                                brku.data(), static_cast<int>(brkv.size()), brkv.data(),
                                kGuideWeight, own ? simple : self, &made, work, dist->data());
    cagdFreBsf(&self);
    return status;
}

// The flex surface of region i: a first fit on uniform breakpoints, then, each while the error
// rate asks for it, a refit on doubled breakpoints and one of lower continuity; the fit with the
// lowest error rate is kept. Returns 0 (also when the region is passed over) or the status of a
// failing refinement.
static int flexRegion(const GenParam& gen, double plen, const RegionProp& rp, const Bsf& simple,
                      const RegionPoints& r, double fair, int i, int* made, SurfFitErr* err,
                      Bsf* surf) {
    const FlexSurfBounds b =
        srfitFlexSurfBounds(r.npoint0, r.urange[1] - r.urange[0], r.vrange[1] - r.vrange[0], plen);
    const double curv[2] = {rp.k1, rp.k2};
    std::vector<double> brku(at(std::max(b.maxu, 2))), brkv(at(std::max(b.maxv, 2)));
    int nbrku = 0, nbrkv = 0;
    // A failure of the uniform breakpoints, of the first fit, or of storing it passes the region
    // over with made[i] left 0 and return 0.
    if (cagdBrkptUniform(curv, gen.dfactor, b.degree, b.degree, r.urange, r.vrange, b.minu, b.maxu,
                         &nbrku, brku.data(), b.minv, b.maxv, &nbrkv, brkv.data()) != 0)
        return 0;
    brku.resize(at(nbrku));
    brkv.resize(at(nbrkv));
    std::vector<double> dist(at(r.npnt), 0.0);
    Bsf work;
    int fitted = 0;
    if (firstFit(r, fair, b.degree, b.cont, brku, brkv, simple, &fitted, &work, &dist) != 0 ||
        fitted == 0) {
        cagdFreBsf(&work);
        return 0;
    }
    const FitErrors e1 = fitErrors(r.npnt, dist, gen.allowance);
    traceReal("errate(1)=", e1.rate);
    traceInt("+cpnum1=", controlPoints(work));
    if (replaceSurface(work, &surf[i]) != 0) {
        cagdFreBsf(&work);
        return 0;
    }
    err[i].meanerr = e1.mean;
    err[i].maxerr = e1.max;
    made[i] = 1;
    double best = e1.rate;
    // nsu and nsv are the segment counts of the first fit, doubled after the second stage to match
    // brku2 and brkv2.
    int nsu = nbrku - 1, nsv = nbrkv - 1;
    if (!srfitFlexSurfRefines(e1.rate, r.npoint0, nsu, nsv, b.su, b.sv)) {
        cagdFreBsf(&work);
        return 0;
    }
    std::vector<double> midu, midv, brku2, brkv2;
    doubleBreakpoints(brku, &midu, &brku2);
    doubleBreakpoints(brkv, &midv, &brkv2);
    int status =
        refineFit(r, fair, b.degree, b.cont, midu, midv, brku2, brkv2, simple, &work, &dist);
    if (status != 0) {
        cagdFreBsf(&work);
        return status;
    }
    const FitErrors e2 = fitErrors(r.npnt, dist, gen.allowance);
    traceReal("errate(2)=", e2.rate);
    traceInt("+cpnum2=", controlPoints(work));
    // The second fit replaces the stored surface only at a strictly lower error rate. work carries
    // on as the base of the third stage in either case.
    if (e2.rate < best && replaceSurface(work, &surf[i]) == 0) best = e2.rate;
    nsu *= 2;
    nsv *= 2;
    // The test uses the second stage's own rate, even when that fit was not kept.
    if (!srfitFlexSurfRefines(e2.rate, r.npoint0, nsu, nsv, b.su, b.sv)) {
        cagdFreBsf(&work);
        return 0;
    }
    // Refinement needs at least 256 points, so b here is degree 3 with continuity 2 and cont3 is
    // 1. The third stage inserts every inner breakpoint of brku2 and brkv2 again and refits on
    // brku2 and brkv2.
    const int cont3 = b.cont - 1 < 1 ? 1 : b.cont - 1;
    status = refineFit(r, fair, b.degree, cont3, innerBreakpoints(brku2), innerBreakpoints(brkv2),
                       brku2, brkv2, simple, &work, &dist);
    if (status != 0) {
        cagdFreBsf(&work);
        return status;
    }
    const FitErrors e3 = fitErrors(r.npnt, dist, gen.allowance);
    traceReal("errate(3)=", e3.rate);
    traceInt("+cpnum3=", controlPoints(work));
    // A failed copy here keeps the better earlier surface. The function still returns 0.
    if (e3.rate < best) replaceSurface(work, &surf[i]);
    cagdFreBsf(&work);
    return 0;
}

static void sizeBuffers(const MeshData& mesh, FitBuffers* buf) {
    buf->polys.assign(at(std::max(mesh.loop.num, 1)), 0);
    buf->ext.assign(3 * at(std::max(mesh.vrtx.num, 1)), 0.0);
    // The grid buffer holds max(kGridLimit - 1, 25) points.
    buf->grid.assign(3 * at(std::max(kGridLimit - 1, 25)), 0.0);
}

int srfit2GenFlexSurf(const MeshData& mesh, const uint8_t* vmarks, const PolygonProp& prop,
                      const int* emarks, int n, const uint8_t* regflg, const RegionProp* rprop,
                      const int* map, const Bsf* simple, const GenParam& gen, int* count, int* made,
                      SurfFitCtrl* ctrl, SurfFitErr* err, Bsf* surf) {
    TraceFrame trace(kTraceExtFit, "srfit2GenFlexSurf");
    *count = 0;
    try {
        FitBuffers buf;
        sizeBuffers(mesh, &buf);
        // plen is the patch length that srfitFlexSurfBounds divides the box lengths by.
        const double plen = gen.patchrate * prop.aveedge;
        for (int i = 1; i <= n; i++) {
            // Regions already made are left untouched, so their surfaces are kept.
            if (regflg[i] == 0 || made[i] != 0) continue;
            traceInt("iregion=", i);
            RegionPoints r;
            frameOf(rprop[i], &r);
            // A region whose points cannot be gathered is skipped silently, with made[i] still 0.
            if (gatherPoints(mesh, vmarks, prop, emarks, map, simple[i], i, &buf, &r) != 0)
                continue;
            const double fair =
                srfitBaseSmoothWeight(rprop[i].area, r.urange, r.vrange, gen.lambda);
            ctrl[i].fairu = fair;
            ctrl[i].fairv = fair;
            const int status =
                flexRegion(gen, plen, rprop[i], simple[i], r, fair, i, made, err, surf);
            // Only a failing refinement in flexRegion ends the loop. Surfaces, made flags and ctrl
            // entries of earlier regions keep their new values.
            if (status != 0) {
                traceError(kTraceExtFit, status);
                return status;
            }
        }
    } catch (const std::bad_alloc&) {
        traceError(kTraceExtFit, kExtFitAlloc);
        return kExtFitAlloc;
    }
    *count = n;
    return 0;
}

// The pure surface of region i: a bicubic fit on uniform breakpoints, then its re-approximation
// on twice the segments; adds to the summary when the re-approximation succeeds.
static void pureRegion(const GenParam& gen, const RegionProp& rp, const Bsf& simple,
                       const RegionPoints& r, double fair, int i, int* made, SurfFitErr* err,
                       Bsf* surf, double* summean, double* sumpnt) {
    const double curv[2] = {rp.k1, rp.k2};
    std::vector<double> brku(3), brkv(3);
    int nbrku = 0, nbrkv = 0;
    // The bounds of 2 to 3 breakpoints give 1 or 2 uniform segments each way, at degree 3 and
    // continuity 2.
    if (cagdBrkptUniform(curv, gen.dfactor, 3, 3, r.urange, r.vrange, 2, 3, &nbrku, brku.data(), 2,
                         3, &nbrkv, brkv.data()) != 0)
        return;
    brku.resize(at(nbrku));
    brkv.resize(at(nbrkv));
    std::vector<double> dist(at(r.npnt), 0.0);
    Bsf fit;
    int fitted = 0;
    if (firstFit(r, fair, 3, 2, brku, brkv, simple, &fitted, &fit, &dist) != 0 || fitted == 0) {
        cagdFreBsf(&fit);
        return;
    }
    const FitErrors e = fitErrors(r.npnt, dist, gen.allowance);
    traceReal("errate(1)=", e.rate);
    traceInt("+cpnum1=", controlPoints(fit));
    if (replaceSurface(fit, &surf[i]) != 0) {
        cagdFreBsf(&fit);
        return;
    }
    err[i].meanerr = e.mean;
    err[i].maxerr = e.max;
    // The region counts as made once the first fit is stored, even when the re-approximation below
    // fails.
    made[i] = 1;
    Bsf refit;
    double stat[3];
    // The re-approximation uses twice the first fit's segments each way. Only when it succeeds and
    // is stored do the region's mean error and point count join the summary.
    if (cagdRefitBsf2(fit, r.origin, r.axis, 3, 3, 2 * (nbrku - 1), 2 * (nbrkv - 1), 1.0, 1.0,
                      &refit, stat) == 0 &&
        replaceSurface(refit, &surf[i]) == 0) {
        *summean += e.mean;
        *sumpnt += r.npnt;
    }
    cagdFreBsf(&refit);
    cagdFreBsf(&fit);
}

int srfit2GenPureSurf3(const MeshData& mesh, const uint8_t* vmarks, const PolygonProp& prop,
                       const int* emarks, int n, const uint8_t* regflg, const RegionProp* rprop,
                       const int* map, const uint8_t* sflags, const Bsf* simple,
                       const GenParam& gen, int* count, int* made, SurfFitCtrl* ctrl,
                       SurfFitErr* err, Bsf* surf) {
    TraceFrame trace(kTraceExtFit, "srfit2GenPureSurf3");
    *count = 0;
    try {
        FitBuffers buf;
        sizeBuffers(mesh, &buf);
        double summean = 0.0, sumpnt = 0.0;
        for (int i = 1; i <= n; i++) {
            // Only regions with sflags[i] exactly 1 are fitted here.
            if (regflg[i] == 0 || sflags[i] != 1 || made[i] != 0) continue;
            traceInt("iregion=", i);
            RegionPoints r;
            frameOf(rprop[i], &r);
            if (gatherPoints(mesh, vmarks, prop, emarks, map, simple[i], i, &buf, &r) != 0)
                continue;
            const double fair =
                srfitBaseSmoothWeight(rprop[i].area, r.urange, r.vrange, gen.lambda);
            ctrl[i].fairu = fair;
            ctrl[i].fairv = fair;
            pureRegion(gen, rprop[i], simple[i], r, fair, i, made, err, surf, &summean, &sumpnt);
        }
        // meanerror is the sum of the per-region mean errors divided by the total point count of
        // the summed regions, and 0 when none were summed.
        traceReal("meanerror=", sumpnt > 0.0 ? summean / sumpnt : 0.0);
    } catch (const std::bad_alloc&) {
        traceError(kTraceExtFit, kExtFitAlloc);
        return kExtFitAlloc;
    }
    *count = n;
    return 0;
}
