#include "classify/primmerge.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "classify/groupcheck.h"
#include "classify/loopfit.h"
#include "mesh/regionmap.h"
#include "mesh/star.h"
#include "mesh/walk.h"
#include "runtime/trace.h"

static constexpr int kTraceMerging = 26129;
static constexpr int kTraceGrowth = 26370;
static constexpr int kTraceDefine = 26371;
static constexpr int kTraceExpand = 26379;

// Longest rotation about a vertex.
static constexpr int kRingLimit = 256;
// Status when the polygon properties do not cover the mesh's loops.
static constexpr int kShortProperties = 3;

namespace {

using FitRoutine = int (*)(const MeshData&, const PolygonProp&, int, const int*, int*,
                           PrimitiveDef*, double*);
using EvalRoutine = int (*)(int, const double*, const double*, const PrimitiveDef&, double*);

// What distinguishes the three kinds: routines, names and log labels.
struct Kind {
    FitRoutine fit;
    EvalRoutine eval;
    bool round;             // cylinder and sphere: log the radius and the frame's third vector
    const char* merging;    // trace text of the merging step
    const char* growth;     // trace text of the growth step
    const char* define;     // trace text of the definition
    const char* expand;     // trace text of the expansion
    const char* setSize;    // label of the set size
    const char* startSet;   // label of the start set
    const char* acceptSet;  // label of the accepted set
};

const Kind kPlane{polyDefPlane2,
                  pntsEvalPlane2,
                  false,
                  "srfit2ExtraPlaneMerging",
                  "srfit2ExpandPlaneSurf",
                  "srfit2DefPlane",
                  "srfit2ExpandPlane",
                  "npln=",
                  "plnset_strt",
                  "*plnset="};
const Kind kCylinder{polyDefCylinder2,
                     pntsEvalCylinder2,
                     true,
                     "srfit2ExtraCylinderMerging",
                     "srfit2ExpandCylinderSurf",
                     "srfit2DefCylinder",
                     "srfit2ExpandCylinder",
                     "ncyl=",
                     "cylset_strt",
                     "*cylset="};
// The sphere step runs under the cylinder step's trace texts and start-set label.
const Kind kSphere{polyDefSpherer2,
                   pntsEvalSphere2,
                   true,
                   "srfit2ExtraCylinderMerging",
                   "srfit2ExpandCylinderSurf",
                   "srfit2DefSphere",
                   "srfit2ExpandSphere",
                   "nsph=",
                   "cylset_strt",
                   "*sphset="};

}  // namespace

// True when both metrics lie within their tolerances (a value that is not a number fails).
static bool withinTolerance(const double metrics[2], double distol, double angtol) {
    return std::fabs(metrics[0]) <= distol && std::fabs(metrics[1]) <= angtol;
}

// srfitGetFragmentVrtxNorm with the vertex list in *vlist, which holds room for capacity + 1
// entries: a caller that gathers fragment after fragment sizes it once.
static int fragmentVrtxNorm(const MeshData& mesh, const PolygonProp& prop, int frag,
                            const PolygonSet& frags, int capacity, std::vector<int>* vlist,
                            int* count, double* points, double* normals) {
    *count = 0;
    const std::size_t nloop = static_cast<std::size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0);
    if (prop.normal.size() < nloop) return kShortProperties;
    int start = 0, npoly = 0;
    srfitFragmentRange(frags, frag, &start, &npoly);
    if (npoly == 0) return 0;
    const int room = capacity > 0 ? capacity : 0;
    if (vlist->size() < static_cast<std::size_t>(room) + 1)
        vlist->resize(static_cast<std::size_t>(room) + 1);
    int nv = 0;
    int status = polyGetLoopSetVrtx(mesh, npoly, &frags.list[static_cast<std::size_t>(start)], room,
                                    &nv, vlist->data());
    if (status != 0) return status;
    if (nv > room) return 1;
    int loops[kRingLimit], edges[kRingLimit], nbrs[kRingLimit];
    for (int i = 0; i < nv; i++) {
        const int v = (*vlist)[static_cast<std::size_t>(i)];
        double* p = &points[3 * static_cast<std::size_t>(i)];
        double* nrm = &normals[3 * static_cast<std::size_t>(i)];
        meshVrtxPoint(mesh, v, p);
        int nspoke = 0;
        double area = 0.0, weighted[3];
        status = polyGetVrtxStar(mesh, v, kRingLimit, &nspoke, &area, weighted, loops, edges, nbrs);
        if (status != 0) return status;
        double s[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < nspoke; k++) {
            const int l = loops[k];
            if (l <= 0 || !meshLoopIn(mesh, l)) continue;  // the exterior has no normal
            for (int c = 0; c < 3; c++)
                s[c] += static_cast<double>(
                    prop.normal[static_cast<std::size_t>(l)][static_cast<std::size_t>(c)]);
        }
        const double sq = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
        const double len = sq < 1e-100 ? 0.0 : std::sqrt(sq);
        for (int c = 0; c < 3; c++) nrm[c] = len > 0.0 ? s[c] / len : 0.0;
    }
    *count = nv;
    return 0;
}

int srfitGetFragmentVrtxNorm(const MeshData& mesh, const PolygonProp& prop, int frag,
                             const PolygonSet& frags, int capacity, int* count, double* points,
                             double* normals) {
    std::vector<int> vlist;
    return fragmentVrtxNorm(mesh, prop, frag, frags, capacity, &vlist, count, points, normals);
}

namespace {

// The vertices and vertex normals of the fragments an expansion has asked for: they depend on
// the mesh and the fragment only, and the expansion asks again for every neighbour each time it
// adds a fragment, so each fragment is gathered once. Entries of fragment f are points and
// normals from 3 * start[f] on, count[f] vertices; start[f] is -1 until gathered.
struct FragVertexCache {
    std::vector<int> start, count;
    std::vector<double> points, normals;
    std::vector<int> vlist;                     // scratch of the gathering
    std::vector<double> freshPoints, freshNrm;  // scratch of the gathering
};

// What the expansions of one merging step share: the gathered fragments, the membership flags
// (all clear between expansions) and the neighbour list.
struct ExpandScratch {
    FragVertexCache cache;
    std::vector<unsigned char> member;
    std::vector<int> nbrs;
};

}  // namespace

// The vertices (*points) and vertex normals (*normals) of fragment g, *nv of them, gathered
// as srfitGetFragmentVrtxNorm with room for every mesh vertex, or taken from the cache. Returns
// the status of the gathering (nothing is kept on failure).
static int cachedVrtxNorm(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                          const PolygonSet& frags, int g, FragVertexCache* cache, int* nv,
                          const double** points, const double** normals) {
    const std::size_t nf = static_cast<std::size_t>(nfrag > 0 ? nfrag : 0) + 1;
    if (cache->start.size() < nf) {
        cache->start.assign(nf, -1);
        cache->count.assign(nf, 0);
    }
    const std::size_t gi = static_cast<std::size_t>(g);
    if (cache->start[gi] < 0) {
        const int capacity = mesh.vrtx.num > 0 ? mesh.vrtx.num : 0;
        const std::size_t room = 3 * static_cast<std::size_t>(capacity) + 3;
        if (cache->freshPoints.size() < room) {
            cache->freshPoints.resize(room);
            cache->freshNrm.resize(room);
        }
        int n = 0;
        const int status = fragmentVrtxNorm(mesh, prop, g, frags, capacity, &cache->vlist, &n,
                                            cache->freshPoints.data(), cache->freshNrm.data());
        if (status != 0) return status;
        const std::size_t at = cache->points.size() / 3;
        cache->points.insert(cache->points.end(), cache->freshPoints.begin(),
                             cache->freshPoints.begin() + 3 * static_cast<std::ptrdiff_t>(n));
        cache->normals.insert(cache->normals.end(), cache->freshNrm.begin(),
                              cache->freshNrm.begin() + 3 * static_cast<std::ptrdiff_t>(n));
        cache->start[gi] = static_cast<int>(at);
        cache->count[gi] = n;
    }
    const std::size_t first = 3 * static_cast<std::size_t>(cache->start[gi]);
    *nv = cache->count[gi];
    *points = cache->points.data() + first;
    *normals = cache->normals.data() + first;
    return 0;
}

// The definition shared by the three kinds, under the caller's trace frame.
static int definePrimitive(const Kind& kind, const MeshData& mesh, const PolygonProp& prop,
                           const PolygonSet& frags, int nlist, const int* list, int minpoly,
                           int* made, PrimitiveDef* prim, double metrics[2]) {
    *made = 0;
    std::vector<int> polys;
    polys.reserve(static_cast<std::size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0));
    for (int i = 0; i < nlist; i++) {
        int start = 0, count = 0;
        srfitFragmentRange(frags, list[i], &start, &count);
        for (int j = 0; j < count; j++)
            polys.push_back(frags.list[static_cast<std::size_t>(start + j)]);
    }
    const int npoly = static_cast<int>(polys.size());
    traceInt("npoly=", npoly);
    if (npoly < minpoly) return 0;
    return kind.fit(mesh, prop, npoly, polys.data(), made, prim, metrics);
}

static int defineKind(const Kind& kind, const MeshData& mesh, const PolygonProp& prop,
                      const PolygonSet& frags, int nlist, const int* list, int minpoly, int* made,
                      PrimitiveDef* prim, double metrics[2]) {
    TraceFrame trace(kTraceDefine, kind.define);
    const int status =
        definePrimitive(kind, mesh, prop, frags, nlist, list, minpoly, made, prim, metrics);
    if (status != 0) traceError(kTraceDefine, status);
    return status;
}

int srfit2DefPlane(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& frags,
                   int nlist, const int* list, int minpoly, int* made, PrimitiveDef* prim,
                   double metrics[2]) {
    return defineKind(kPlane, mesh, prop, frags, nlist, list, minpoly, made, prim, metrics);
}

int srfit2DefCylinder(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& frags,
                      int nlist, const int* list, int minpoly, int* made, PrimitiveDef* prim,
                      double metrics[2]) {
    return defineKind(kCylinder, mesh, prop, frags, nlist, list, minpoly, made, prim, metrics);
}

int srfit2DefSphere(const MeshData& mesh, const PolygonProp& prop, const PolygonSet& frags,
                    int nlist, const int* list, int minpoly, int* made, PrimitiveDef* prim,
                    double metrics[2]) {
    return defineKind(kSphere, mesh, prop, frags, nlist, list, minpoly, made, prim, metrics);
}

namespace {

// The inputs of one expansion.
struct ExpandInput {
    const MeshData& mesh;
    const PolygonProp& prop;
    int nfrag;
    const PolygonSet& frags;
    int rowlen;
    const unsigned char* bits;
    int minpoly;
    double distol;
    double angtol;
    ExpandScratch* scratch;  // the gathered fragments and the work arrays, kept between calls
};

}  // namespace

// The best qualifying neighbour of the set against prim: the one of least mean distance, the
// first met on equal distances; *best = 0 when none qualifies.
static int chooseCandidate(const Kind& kind, const ExpandInput& in, int nlist, const int* list,
                           const std::vector<unsigned char>& member, const PrimitiveDef& prim,
                           std::vector<int>* nbrs, FragVertexCache* cache, int* best,
                           double* bestDist) {
    *best = 0;
    *bestDist = 1e100;
    for (int i = 0; i < nlist; i++) {
        const int m = list[i];
        traceInt("ifrag=", m);
        int nn = 0;
        srfitRefNearFragment(m, in.rowlen, in.bits, &nn, nbrs->data());
        for (int j = 0; j < nn; j++) {
            const int g = (*nbrs)[static_cast<std::size_t>(j)];
            if (g <= 0 || g > in.nfrag || member[static_cast<std::size_t>(g)] != 0) continue;
            traceInt("mfrag=", g);
            int nv = 0;
            const double* points = nullptr;
            const double* normals = nullptr;
            const int status = cachedVrtxNorm(in.mesh, in.prop, in.nfrag, in.frags, g, cache, &nv,
                                              &points, &normals);
            if (status != 0) return status;
            double result[2] = {0.0, 0.0};
            kind.eval(nv, points, normals, prim, result);
            if (!withinTolerance(result, in.distol, in.angtol)) continue;
            const double d = std::fabs(result[0]);
            if (d < *bestDist) {
                *bestDist = d;
                *best = g;
            }
        }
    }
    return 0;
}

// The expansion shared by the three kinds, under the caller's trace frame.
static int expandPrimitive(const Kind& kind, const ExpandInput& in, int* nlist, int* list,
                           int* made, PrimitiveDef* prim, double metrics[2]) {
    traceInt(kind.setSize, *nlist);
    traceIntArray(kind.startSet, list, *nlist);
    traceInt("maxfrag=", in.nfrag + 1);
    const std::size_t nf = static_cast<std::size_t>(in.nfrag > 0 ? in.nfrag : 0) + 1;
    std::vector<unsigned char>& member = in.scratch->member;
    std::vector<int>& nbrs = in.scratch->nbrs;
    if (member.size() < nf) member.assign(nf, 0);
    const std::size_t nnbr = nf + static_cast<std::size_t>(in.rowlen > 0 ? in.rowlen : 0);
    if (nbrs.size() < nnbr) nbrs.assign(nnbr, 0);
    traceInt(kind.setSize, *nlist);
    for (int i = 0; i < *nlist; i++)
        if (list[i] >= 1 && list[i] <= in.nfrag) member[static_cast<std::size_t>(list[i])] = 1;

    for (int added = 0; added < in.nfrag; added++) {
        if (kind.round) traceReal("radius=", prim->radius);
        int best = 0;
        double bestDist = 1e100;
        int status = chooseCandidate(kind, in, *nlist, list, member, *prim, &nbrs,
                                     &in.scratch->cache, &best, &bestDist);
        if (status != 0) return status;
        if (best == 0) return 0;
        // The set holds distinct fragments 1..nfrag, so a candidate outside it leaves room.
        if (*nlist >= in.nfrag) return 1;
        list[*nlist] = best;
        traceInt("xfrag=", best);
        traceReal("minval=", bestDist);
        if (kind.round) traceRealArray("cyl_axis=", prim->axis2, 3);
        PrimitiveDef trial = *prim;
        double trialMetrics[2] = {metrics[0], metrics[1]};
        status = defineKind(kind, in.mesh, in.prop, in.frags, *nlist + 1, list, in.minpoly, made,
                            &trial, trialMetrics);
        if (status != 0) return status;
        if (*made == 0) return 0;
        traceRealArray("evalw=", trialMetrics, 2);
        if (kind.round) traceRealArray("cylx_axis=", trial.axis2, 3);
        if (!withinTolerance(trialMetrics, in.distol, in.angtol)) return 0;
        traceIntArray(kind.acceptSet, list, *nlist + 1);
        member[static_cast<std::size_t>(best)] = 1;
        (*nlist)++;
        *prim = trial;
        metrics[0] = trialMetrics[0];
        metrics[1] = trialMetrics[1];
    }
    return 0;
}

// The expansion under its trace frame. An input without scratch gets its own for the call. The
// membership flags are set only for fragments of the list, so clearing those leaves them clear.
static int expandKind(const Kind& kind, const ExpandInput& in, int* nlist, int* list, int* made,
                      PrimitiveDef* prim, double metrics[2]) {
    TraceFrame trace(kTraceExpand, kind.expand);
    ExpandScratch own;
    ExpandInput with = in;
    if (with.scratch == nullptr) with.scratch = &own;
    const int status = expandPrimitive(kind, with, nlist, list, made, prim, metrics);
    std::vector<unsigned char>& member = with.scratch->member;
    for (int i = 0; i < *nlist; i++)
        if (list[i] >= 1 && list[i] <= in.nfrag) member[static_cast<std::size_t>(list[i])] = 0;
    if (status != 0) traceError(kTraceExpand, status);
    return status;
}

int srfit2ExpandPlane(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                      const PolygonSet& frags, int rowlen, const unsigned char* bits, int minpoly,
                      double distol, double angtol, int* nlist, int* list, int* made,
                      PrimitiveDef* prim, double metrics[2]) {
    const ExpandInput in{mesh, prop, nfrag, frags, rowlen, bits, minpoly, distol, angtol, nullptr};
    return expandKind(kPlane, in, nlist, list, made, prim, metrics);
}

int srfit2ExpandCylinder(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                         const PolygonSet& frags, int rowlen, const unsigned char* bits,
                         int minpoly, double distol, double angtol, int* nlist, int* list,
                         int* made, PrimitiveDef* prim, double metrics[2]) {
    const ExpandInput in{mesh, prop, nfrag, frags, rowlen, bits, minpoly, distol, angtol, nullptr};
    return expandKind(kCylinder, in, nlist, list, made, prim, metrics);
}

int srfit2ExpandSphere(const MeshData& mesh, const PolygonProp& prop, int nfrag,
                       const PolygonSet& frags, int rowlen, const unsigned char* bits, int minpoly,
                       double distol, double angtol, int* nlist, int* list, int* made,
                       PrimitiveDef* prim, double metrics[2]) {
    const ExpandInput in{mesh, prop, nfrag, frags, rowlen, bits, minpoly, distol, angtol, nullptr};
    return expandKind(kSphere, in, nlist, list, made, prim, metrics);
}

// Growth step of group i: definition on the seeds, then expansion. Returns true when the group
// is accepted, with its final set in work.
static bool growGroup(const Kind& kind, const ExpandInput& in, const RegionParam& rp,
                      std::vector<int>* work, int* nwork, PrimitiveDef* prim) {
    TraceFrame trace(kTraceGrowth, kind.growth);
    int made = 0;
    double metrics[2] = {0.0, 0.0};
    int status = defineKind(kind, in.mesh, in.prop, in.frags, *nwork, work->data(), in.minpoly,
                            &made, prim, metrics);
    if (status != 0 || made == 0) return false;
    status = expandKind(kind, in, nwork, work->data(), &made, prim, metrics);
    if (status != 0 || made == 0) return false;
    const double limits[2] = {2.0 * rp.distol, 2.0 * rp.angtol};
    return metrics[0] <= limits[0] && metrics[1] <= limits[1];
}

// The merging step shared by the three kinds.
static int mergePrimitives(const Kind& kind, const MeshData& mesh, const PolygonProp& prop,
                           const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                           const PolygonSet& frags, int rowlen, const unsigned char* bits,
                           const FragmentClass* fclass, int n, const int* groupOf,
                           unsigned char* accept, PrimitiveDef* prims, int* fraggroup) {
    TraceFrame trace(kTraceMerging, kind.merging);
    const int nf = nfrag > 0 ? nfrag : 0;
    const int ng = n > 0 ? n : 0;
    for (int k = 0; k <= nf; k++) fraggroup[k] = 0;
    for (int i = 0; i <= ng; i++) {
        accept[i] = 0;
        prims[i] = PrimitiveDef{};
    }
    std::vector<unsigned char> taken(static_cast<std::size_t>(nf) + 1, 0);
    for (int k = 1; k <= nf; k++) taken[static_cast<std::size_t>(k)] = fclass[k].shape != 0;
    ExpandScratch scratch;
    const ExpandInput in{mesh, prop,         nfrag,      frags,      rowlen,
                         bits, gsp.shapeval, gsp.distol, gsp.angtol, &scratch};
    // Fragments by group number, ascending within each group: one pass serves every group.
    std::vector<int> first(static_cast<std::size_t>(ng) + 2, 0), members(taken.size(), 0);
    for (int k = 1; k <= nf; k++)
        if (groupOf[k] >= 1 && groupOf[k] <= ng) first[static_cast<std::size_t>(groupOf[k]) + 1]++;
    for (int i = 1; i <= ng; i++)
        first[static_cast<std::size_t>(i) + 1] += first[static_cast<std::size_t>(i)];
    {
        std::vector<int> fill(first);
        for (int k = 1; k <= nf; k++)
            if (groupOf[k] >= 1 && groupOf[k] <= ng)
                members[static_cast<std::size_t>(fill[static_cast<std::size_t>(groupOf[k])]++)] = k;
    }
    std::vector<int> work(static_cast<std::size_t>(nf) + 1, 0);
    for (int i = 1; i <= ng; i++) {
        int nwork = 0;
        for (int j = first[static_cast<std::size_t>(i)]; j < first[static_cast<std::size_t>(i) + 1];
             j++) {
            const int k = members[static_cast<std::size_t>(j)];
            if (taken[static_cast<std::size_t>(k)] == 0)
                work[static_cast<std::size_t>(nwork++)] = k;
        }
        if (nwork == 0) continue;
        if (!growGroup(kind, in, rp, &work, &nwork, &prims[i])) continue;
        accept[i] = 1;
        for (int j = 0; j < nwork; j++) {
            const int f = work[static_cast<std::size_t>(j)];
            taken[static_cast<std::size_t>(f)] = 1;
            fraggroup[f] = i;
        }
    }
    return 0;
}

int srfit2ExtraPlaneMerging(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                            const RegionParam& rp, int nfrag, const PolygonSet& frags, int rowlen,
                            const unsigned char* bits, const FragmentClass* fclass, int n,
                            const int* groupOf, unsigned char* accept, PrimitiveDef* prims,
                            int* fraggroup) {
    return mergePrimitives(kPlane, mesh, prop, gsp, rp, nfrag, frags, rowlen, bits, fclass, n,
                           groupOf, accept, prims, fraggroup);
}

int srfit2ExtraCylinderMerging(const MeshData& mesh, const PolygonProp& prop,
                               const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                               const PolygonSet& frags, int rowlen, const unsigned char* bits,
                               const FragmentClass* fclass, int n, const int* groupOf,
                               unsigned char* accept, PrimitiveDef* prims, int* fraggroup) {
    return mergePrimitives(kCylinder, mesh, prop, gsp, rp, nfrag, frags, rowlen, bits, fclass, n,
                           groupOf, accept, prims, fraggroup);
}

int srfit2ExtraSphereMerging(const MeshData& mesh, const PolygonProp& prop,
                             const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                             const PolygonSet& frags, int rowlen, const unsigned char* bits,
                             const FragmentClass* fclass, int n, const int* groupOf,
                             unsigned char* accept, PrimitiveDef* prims, int* fraggroup) {
    return mergePrimitives(kSphere, mesh, prop, gsp, rp, nfrag, frags, rowlen, bits, fclass, n,
                           groupOf, accept, prims, fraggroup);
}
