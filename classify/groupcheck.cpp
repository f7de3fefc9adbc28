/*
 * Fits one base surface to the polygons of a fragment list and measures mesh polygons against it.
 * Each of the four public checks fills a CheckKind and calls runCheck, which gathers the fitted
 * polygons, fits through srfit2DefBaseSurf1 or its corner variant (both end in defBaseSurf: frame,
 * quadric, flex surface, widening), then measures either those polygons or one candidate's and
 * averages the values. Three-mean checks measure through srfit2CalcErrorFlexSurf3, which walks
 * each polygon and hands triangles to measureTriangle. No path here releases the surface; it stays
 * in the caller's Bsf.
 */
#include "classify/groupcheck.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/widen.h"
#include "mesh/loopsetaxis.h"
#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

// Trace numbers of the surface fit, the four checks and the three-value measure.
static constexpr int kTraceDefBase = 28771;
static constexpr int kTraceCheck = 26872;
static constexpr int kTraceError3 = 27450;

// Widening of the made base surface: 1.5 times its span at each end.
static constexpr double kBaseWiden = 1.5;

// Scales v to unit length; a vector whose squared length is below 1e-100 becomes zero.
static void unitOrZero(double v[3]) {
    // Example: (3, 4, 0) has squared length 25 and becomes (0.6, 0.8, 0); (1e-60, 0, 0) has
    // squared length 1e-120 and becomes zero.
    const double sq = mathVecDot3(v, v);
    if (sq < 1e-100) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    const double len = std::sqrt(sq);
    for (int d = 0; d < 3; d++) v[d] /= len;
}

// The angle in degrees between two lines from the absolute cosine of unit vectors: 0 once the
// cosine reaches 1.
static double lineAngleDeg(double c) {
    // 2 acos(0) is π, so the factor turns radians into degrees; a cosine at or above 1, as
    // rounding can give, returns 0 before acos leaves its domain. Example: c = 0.5 gives 60.
    return c < 1.0 ? std::acos(c) * 180.0 / (2.0 * std::acos(0.0)) : 0.0;
}

// The steps of srfit2DefBaseSurf1 after the corners are gathered (without overflow).
static int defBaseSurf(const MeshData& mesh, int nv, const int* vrtx, int* made, PolyProxy* proxy,
                       Bsf* surface) {
    *made = 0;
    double centre[3];
    LocalAxis axis;
    // Frame and quadric come from the gathered corners only; the proxy is written just after both
    // succeed, so an earlier failure leaves it as passed in.
    int status = srfit2CalcLocalAxisOfCorners(mesh, nv, vrtx, centre, &axis);
    if (status != 0) {
        traceError(kTraceDefBase, status);
        return status;
    }
    PolySrf surf{};
    double resid = 0.0;
    status = srfitCalcPolySetSrf1OfCorners(mesh, nv, vrtx, centre, axis, &surf, &resid);
    if (status != 0) {
        traceError(kTraceDefBase, status);
        return status;
    }
    for (int d = 0; d < 3; d++) proxy->centre[d] = centre[d];
    proxy->axis = axis;
    proxy->surf = surf;
    int flex = 0;
    status = srfitCalcSecondFlexSurfOfCorners(mesh, nv, vrtx, centre, axis, surf, &flex, surface);
    // made is set before the status is read: a flex step that reports a surface and then fails
    // returns its status with made 1, and the caller still owns that surface.
    if (flex == 1) *made = 1;
    if (status != 0) {
        traceError(kTraceDefBase, status);
        return status;
    }
    // No surface means no widening; this is the status-0 return with made 0.
    if (*made == 0) return 0;
    // Example: a u domain [2, 4] has span 2 and becomes [-1, 7]; v is widened the same way.
    status = srfitOneExpandBaseSurf(kBaseWiden, surface);
    if (status != 0) traceError(kTraceDefBase, status);
    return status;
}

// srfit2DefBaseSurf1 when the corners overflow their room of three per polygon: the frame step
// gathers them again and fails with the gathering's status.
static int failedCorners(const MeshData& mesh, int n, const int* loops, int* made) {
    *made = 0;
    double centre[3];
    LocalAxis axis;
    // Whatever this axis step returns after its own gathering is logged and returned unchanged.
    const int status = srfit2CalcLocalAxis(mesh, n, loops, centre, &axis);
    traceError(kTraceDefBase, status);
    return status;
}

int srfit2DefBaseSurf1(const MeshData& mesh, int n, const int* loops, int* made, PolyProxy* proxy,
                       Bsf* surface) {
    TraceFrame trace(kTraceDefBase, "srfit2DefBaseSurf1");
    // One gathering serves the frame, the quadric and the flex surface.
    const int nloop = n > 0 ? n : 0;
    // Room for three corners per polygon, plus one so the buffer never has size 0. Example: 4
    // polygons give room for 12 corners in 13 slots; a negative n counts as none.
    std::vector<int> vrtx(3 * static_cast<std::size_t>(nloop) + 1);
    int nv = 0;
    // Any non-zero gathering result goes to failedCorners instead of the fit.
    if (polyGetLoopSetVrtx(mesh, nloop, loops, 3 * nloop, &nv, vrtx.data()) != 0)
        return failedCorners(mesh, n, loops, made);
    return defBaseSurf(mesh, nv, vrtx.data(), made, proxy, surface);
}

int srfit2DefBaseSurf1OfCorners(const MeshData& mesh, int n, const int* loops,
                                const LoopSetCorners& corners, int* made, PolyProxy* proxy,
                                Bsf* surface) {
    TraceFrame trace(kTraceDefBase, "srfit2DefBaseSurf1");
    // The same three-per-polygon room as srfit2DefBaseSurf1, compared in long long so 3 n cannot
    // overflow; the count then passed on is the size of the corner list.
    if (corners.total > 3 * static_cast<long long>(n > 0 ? n : 0))
        return failedCorners(mesh, n, loops, made);
    return defBaseSurf(mesh, static_cast<int>(corners.vrtx.size()), corners.vrtx.data(), made,
                       proxy, surface);
}

void srfitFragmentRange(const PolygonSet& set, int f, int* start, int* count) {
    *start = 0;
    *count = 0;
    // Any f below 1 yields the empty range.
    if (f < 1) return;
    const std::size_t i = static_cast<std::size_t>(f);
    // An f beyond either table yields the empty range rather than reading past it.
    if (i >= set.start.size() || i >= set.count.size()) return;
    const int s = set.start[i], c = set.count[i];
    // Example: start[3] = 10 and count[3] = 4 over a 12-entry list would end at 14, so fragment 3
    // yields the empty range, as does a zero or negative count.
    if (c <= 0 || s < 0 ||
        static_cast<std::size_t>(s) + static_cast<std::size_t>(c) > set.list.size())
        return;
    *start = s;
    *count = c;
}

void srfitAppendFragment(const PolygonSet& set, int f, std::vector<int>* polys) {
    int start = 0, count = 0;
    srfitFragmentRange(set, f, &start, &count);
    for (int j = 0; j < count; j++) polys->push_back(set.list[static_cast<std::size_t>(start + j)]);
}

namespace {

// What a check measures and how.
struct CheckKind {
    bool add;              // measure the candidate's polygons rather than the fitted ones
    int cand;              // the candidate fragment (Add checks)
    const GeomProp* geom;  // null: two means (srfitCalcErrorFlexSurf); else three
    double angleCap;       // two means: measure only until a mean angle above it is certain
    const LoopSetCorners* corners;  // the fitted polygons' corners, gathered by the caller; or null
    TriangleMeans* means;           // the caller's kept corner means of measured triangles; or null
};

}  // namespace

// The common course of the four checks; see srfit2ChkBaseSurf2Val. nmean is 2 or 3.
static int runCheck(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& set, int k,
                    const int* frags, int minpoly, const CheckKind& kind, int* made,
                    PolyProxy* proxy, Bsf* surface, double* mean) {
    const int nmean = kind.geom != nullptr ? 3 : 2;
    *made = 0;
    // Zeroed first, so every early return below reports made 0 and means 0.
    for (int i = 0; i < nmean; i++) mean[i] = 0.0;
    std::vector<int> fitted;
    // Fragments are gathered in list order; a fragment listed twice contributes its polygons
    // twice.
    for (int i = 0; i < k; i++) srfitAppendFragment(set, frags[i], &fitted);
    const int npoly = static_cast<int>(fitted.size());
    traceInt("npoly=", npoly);
    // Too few polygons: status 0, no fit attempted and no "calflg=" line.
    if (npoly < minpoly) return 0;
    std::vector<int> measured;
    // The candidate is gathered before the fit, so an empty one costs no fit.
    if (kind.add) {
        // An empty candidate has nothing to measure: no surface, made 0, means 0.
        srfitAppendFragment(set, kind.cand, &measured);
        if (measured.empty()) return 0;
    }
    int status = kind.corners != nullptr
                     ? srfit2DefBaseSurf1OfCorners(mesh, npoly, fitted.data(), *kind.corners, made,
                                                   proxy, surface)
                     : srfit2DefBaseSurf1(mesh, npoly, fitted.data(), made, proxy, surface);
    // A fit failure keeps the means at 0; any surface made before it stays in *surface.
    if (status != 0) return status;
    traceInt("calflg=", *made);
    if (*made == 0) return 0;
    // Base checks measure the fitted polygons themselves; the swap hands them over without a copy,
    // and fitted is not read again.
    if (!kind.add) measured.swap(fitted);
    const int n = static_cast<int>(measured.size());
    // Guards the division below; a Base check reaches it only when minpoly is 0 or less.
    if (n == 0) return 0;
    // Unwritten entries count as 0 in the means.
    std::vector<double> dist(static_cast<std::size_t>(n), 0.0);
    std::vector<double> angle(static_cast<std::size_t>(n), 0.0);
    std::vector<double> dirang(static_cast<std::size_t>(n), 0.0);
    // Three-mean checks use the direction-aware measure; two-mean checks measure every polygon
    // under an infinite cap, and may stop early under a finite one.
    if (kind.geom != nullptr)
        status = srfit2CalcErrorFlexSurf3(mesh, prop, *kind.geom, n, measured.data(), *surface,
                                          dist.data(), angle.data(), dirang.data());
    else if (std::isinf(kind.angleCap))
        status = srfitCalcErrorFlexSurf(mesh, prop, n, measured.data(), *surface, dist.data(),
                                        angle.data(), kind.means);
    else {
        int cut = 0;
        status =
            srfitCalcErrorFlexSurfCapped(mesh, prop, n, measured.data(), *surface, kind.angleCap,
                                         dist.data(), angle.data(), &cut, kind.means);
    }
    // A measure failure returns with means 0 even though a surface was made.
    if (status != 0) return status;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < n; j++) {
        sum[0] += dist[static_cast<std::size_t>(j)];
        sum[1] += angle[static_cast<std::size_t>(j)];
        sum[2] += dirang[static_cast<std::size_t>(j)];
    }
    // Each mean divides by all n measured polygons, unwritten ones included. Example: four
    // triangles with distances 0.1, 0.2, 0.3 and one unmeasured give mean[0] = 0.15.
    for (int i = 0; i < nmean; i++) mean[i] = sum[i] / n;
    return 0;
}

int srfit2ChkBaseSurf2Val(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& set,
                          int k, const int* frags, int minpoly, int* made, PolyProxy* proxy,
                          Bsf* surface, double mean[2], double angleCap,
                          const LoopSetCorners* corners, TriangleMeans* means) {
    TraceFrame trace(kTraceCheck, "srfit2ChkBaseSurf2Val");
    const CheckKind kind{false, 0, nullptr, angleCap, corners, means};
    const int status =
        runCheck(mesh, prop, set, k, frags, minpoly, kind, made, proxy, surface, mean);
    // Logged once here under the check's number, beside any error the fit already logged under its
    // own.
    if (status != 0) traceError(kTraceCheck, status);
    return status;
}

int srfit2ChkAddSurf2Val(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& set,
                         int k, const int* frags, int cand, int minpoly, int* made,
                         PolyProxy* proxy, Bsf* surface, double mean[2], double angleCap,
                         const LoopSetCorners* corners, TriangleMeans* means) {
    TraceFrame trace(kTraceCheck, "srfit2ChkAddSurf2Val");
    const CheckKind kind{true, cand, nullptr, angleCap, corners, means};
    const int status =
        runCheck(mesh, prop, set, k, frags, minpoly, kind, made, proxy, surface, mean);
    if (status != 0) traceError(kTraceCheck, status);
    return status;
}

int srfit2ChkBaseSurf3Val(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                          const PolygonSet& set, int k, const int* frags, int minpoly, int* made,
                          PolyProxy* proxy, Bsf* surface, double mean[3]) {
    TraceFrame trace(kTraceCheck, "srfit2ChkBaseSurf3Val");
    // Three-mean checks take no cap, no caller-gathered corners and no kept means.
    const CheckKind kind{false, 0, &geom, HUGE_VAL, nullptr, nullptr};
    const int status =
        runCheck(mesh, prop, set, k, frags, minpoly, kind, made, proxy, surface, mean);
    if (status != 0) traceError(kTraceCheck, status);
    return status;
}

int srfit2ChkAddSurf3Val(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                         const PolygonSet& set, int k, const int* frags, int cand, int minpoly,
                         int* made, PolyProxy* proxy, Bsf* surface, double mean[3]) {
    TraceFrame trace(kTraceCheck, "srfit2ChkAddSurf3Val");
    const CheckKind kind{true, cand, &geom, HUGE_VAL, nullptr, nullptr};
    const int status =
        runCheck(mesh, prop, set, k, frags, minpoly, kind, made, proxy, surface, mean);
    if (status != 0) traceError(kTraceCheck, status);
    return status;
}

// The three errors of one triangle with corner mean c, unit normal np and principal direction
// dp (null when the polygon has none) against s; see srfit2CalcErrorFlexSurf3.
static void measureTriangle(const Bsf& s, const double c[3], const double np[3], const double* dp,
                            double* dist, double* angle, double* dirang) {
    double uv[2], foot[3];
    // A failed projection returns before anything is written, so all three entries keep the
    // caller's values.
    if (cagdProjPntBsfInit(s, c, uv, foot) != 0) return;
    // The normal at the foot comes from the derivatives the projection evaluated there.
    double ns[3];
    int nstatus = 0;
    // A non-zero return also leaves all three unwritten; a non-zero nstatus comes after the
    // distance is written and leaves only the two angles unwritten.
    if (cagdProjPntBsfNorm(s, c, uv, foot, ns, &nstatus) != 0) return;
    const double v[3] = {c[0] - foot[0], c[1] - foot[1], c[2] - foot[2]};
    const double sq = mathVecDot3(v, v);
    *dist = sq > 1e-100 ? std::sqrt(sq) : 0.0;
    if (nstatus != 0) return;
    unitOrZero(ns);
    *angle = lineAngleDeg(std::fabs(mathVecDot3(np, ns)));
    double frame[9], curv[2], disc = 0.0;
    // The curvature frame is evaluated even when dp is null; its failure leaves only the direction
    // angle unwritten.
    if (cagdCalcCurvBsf(s, uv, frame, curv, &disc) != 0) return;
    if (dp == nullptr) return;
    // The frame's third vector, made unit length, is compared with dp as a line, so opposite signs
    // give the same angle.
    double t[3] = {frame[6], frame[7], frame[8]};
    unitOrZero(t);
    *dirang = lineAngleDeg(std::fabs(mathVecDot3(dp, t)));
}

int srfit2CalcErrorFlexSurf3(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                             int n, const int* loops, const Bsf& s, double* dist, double* angle,
                             double* dirang) {
    TraceFrame trace(kTraceError3, "srfit2CalcErrorFlexSurf3");
    PolygonWalk w;
    for (int i = 0; i < n; i++) {
        const int p = loops[i];
        // A walk failure ends the measure with that status; entries of earlier polygons are
        // already written.
        const int status = srfitWalkPolygon(mesh, p, &w);
        if (status != 0) {
            traceError(kTraceError3, status);
            return status;
        }
        // Non-triangles are skipped and keep whatever the caller stored at entry i.
        if (w.count != 3) continue;
        double c[3];
        srfitTriangleCentroid(mesh, w, c);
        const std::size_t pi = static_cast<std::size_t>(p);
        double np[3] = {0.0, 0.0, 0.0};
        // A polygon past the end of the normal table keeps a zero normal: the dot product is 0 and
        // its angle comes out as 90.
        if (pi < prop.normal.size())
            for (int d = 0; d < 3; d++) np[d] = prop.normal[pi][static_cast<std::size_t>(d)];
        double dp[3] = {0.0, 0.0, 0.0};
        // Without a principal direction dp goes in as null and dirang[i] is left unwritten.
        const bool hasDir = pi < geom.direction.size();
        if (hasDir)
            for (int d = 0; d < 3; d++) dp[d] = geom.direction[pi][static_cast<std::size_t>(d)];
        // Entries are indexed by position i in loops, not by polygon number p.
        measureTriangle(s, c, np, hasDir ? dp : nullptr, &dist[i], &angle[i], &dirang[i]);
    }
    return 0;
}
