#include "classify/freegroup.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "bspline/records.h"
#include "classify/domaineval.h"
#include "classify/groupcheck.h"
#include "classify/groupfind.h"
#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "segment/objview.h"
#include "segment/proxy.h"

static constexpr int kTraceSimple = 29170;
static constexpr int kTraceSweep = 29180;
static constexpr int kTraceBase = 29190;
static constexpr int kTraceStream = 26129;

// acos of |cosine| in degrees, 0 when the absolute cosine is 1 or more.
static double crossAngle(double cosine) {
    const double c = std::fabs(cosine);
    if (c >= 1.0) return 0.0;
    return std::acos(c) * 180.0 / (2.0 * std::acos(0.0));
}

// The inputs a surface check reads.
struct CheckInput {
    const MeshData& mesh;
    const PolygonProp& pprop;
    const RegionParam& param;
    const PolygonSet& frags;
};

// The corners of the fitted polygons of one finder's surface checks. Each fragment's corners are
// gathered once, and the union of the members' corners is carried over from check to check while
// the member list only grows at its end; the corner set of a list of fragments is the ordered
// merge of theirs, so every check fits the same vertices as a gathering of its own would give.
struct GroupCorners {
    std::vector<LoopSetCorners> frag;  // by fragment, once gathered
    std::vector<unsigned char> have;   // 1 once frag[f] is gathered
    std::vector<int> members;          // the fragments whose corners `united` holds, in order
    LoopSetCorners united;             // the corners of `members`
    LoopSetCorners fitted, scratch;    // the corners of a check's fitted list; a merge's output
    LoopSetCorners none;               // those of a fragment the set does not hold
    TriangleMeans means;               // the corner means of the triangles measured so far
};

// The corners of fragment f (none for a fragment the set does not hold).
static const LoopSetCorners& fragmentCorners(const CheckInput& in, int f, GroupCorners* gc) {
    const std::size_t i = static_cast<std::size_t>(f);
    if (f < 1 || i >= in.frags.count.size()) return gc->none;
    if (gc->frag.size() != in.frags.count.size()) {
        gc->frag.assign(in.frags.count.size(), LoopSetCorners{});
        gc->have.assign(in.frags.count.size(), 0);
    }
    if (gc->have[i] == 0) {
        int start = 0, count = 0;
        srfitFragmentRange(in.frags, f, &start, &count);
        polyGatherLoopSetVrtx(in.mesh, count, in.frags.list.data() + start, &gc->frag[i]);
        gc->have[i] = 1;
    }
    return gc->frag[i];
}

// Brings gc->united to the corners of the m fragments queue[0..m-1]: merges in those past the
// fragments it holds when they begin the list, else starts over.
static void uniteMembers(const CheckInput& in, int m, const int* queue, GroupCorners* gc) {
    std::size_t keep = 0;
    const std::size_t want = static_cast<std::size_t>(m > 0 ? m : 0);
    while (keep < gc->members.size() && keep < want && gc->members[keep] == queue[keep]) keep++;
    if (keep < gc->members.size()) {
        gc->members.clear();
        gc->united = LoopSetCorners{};
        keep = 0;
    }
    for (std::size_t i = keep; i < want; i++) {
        polyUniteLoopSetCorners(gc->united, fragmentCorners(in, queue[i], gc), &gc->scratch);
        std::swap(gc->united, gc->scratch);
        gc->members.push_back(queue[i]);
    }
}

// The surface check of candidate g against the m members queue[0..m-1] (see the header). With
// logged set, "genchk=" and "errmean=" follow a check of status 0. Returns true when a surface
// was made, with its two means in mean. The caller refuses g when mean[1] is above angtol, so
// the measure stops once that is certain, unless the means go to the log.
static bool surfaceCheck(const CheckInput& in, int m, int* queue, int g, bool logged, double angtol,
                         GroupCorners* corners, double mean[2]) {
    const double cap = logged && traceValueLinesOn() ? HUGE_VAL : angtol;
    int made = 0;
    PolyProxy proxy{};
    Bsf surface;
    mean[0] = mean[1] = 0.0;
    int status;
    uniteMembers(in, m, queue, corners);
    if (in.param.errorcalc == 1) {
        status =
            srfit2ChkAddSurf2Val(in.mesh, in.pprop, in.frags, m, queue, g, in.param.shapeval, &made,
                                 &proxy, &surface, mean, cap, &corners->united, &corners->means);
    } else {
        queue[m] = g;
        traceIntArray("island=", queue, m + 1);
        polyUniteLoopSetCorners(corners->united, fragmentCorners(in, g, corners), &corners->fitted);
        status = srfit2ChkBaseSurf2Val(in.mesh, in.pprop, in.frags, m + 1, queue, in.param.shapeval,
                                       &made, &proxy, &surface, mean, cap, &corners->fitted,
                                       &corners->means);
    }
    cagdFreBsf(&surface);
    if (status != 0) return false;
    if (logged) {
        traceInt("genchk=", made);
        if (made != 0) traceRealArray("errmean=", mean, 2);
    }
    return made != 0;
}

// The last surface check of each candidate during one group growth, so that a check repeated
// exactly is answered without fitting and measuring again. Within one growth the member list only
// grows at its end and every seed grows once, so the seed queue[0] and the member count m name one
// member list. A check is kept only when it asked the log for no line: its repeat, made under the
// same switches, writes nothing either, and skipping it leaves the log as it was.
struct CheckMemo {
    struct Entry {
        int seed = 0;  // 0: none kept
        int m = 0;
        bool made = false;
        double mean[2] = {0.0, 0.0};
    };
    std::vector<Entry> last;  // by candidate fragment
    GroupCorners corners;     // the fitted corners of the checks made
};

// surfaceCheck through memo: a check of the same seed, member count and candidate as the one kept
// for g gives the kept answer.
static bool surfaceCheckMemo(const CheckInput& in, int m, int* queue, int g, bool logged,
                             double angtol, CheckMemo* memo, double mean[2]) {
    const std::size_t gi = static_cast<std::size_t>(g);
    if (gi >= memo->last.size()) memo->last.resize(gi + 1);
    CheckMemo::Entry& e = memo->last[gi];
    if (m >= 1 && e.seed == queue[0] && e.m == m) {
        if (in.param.errorcalc != 1) queue[m] = g;  // as the check itself leaves it
        mean[0] = e.mean[0];
        mean[1] = e.mean[1];
        return e.made;
    }
    const int64_t before = traceLineRequests();
    const bool made = surfaceCheck(in, m, queue, g, logged, angtol, &memo->corners, mean);
    if (m >= 1 && traceLineRequests() == before) {
        e.seed = queue[0];
        e.m = m;
        e.made = made;
        e.mean[0] = mean[0];
        e.mean[1] = mean[1];
    } else {
        e.seed = 0;
    }
    return made;
}

// Whether the polygons of the fragments queue[0..m-1] and g turn away from their own mean normal:
// some polygon's unit normal has a negative component along the sum of the normals, weighted by
// the polygon areas once the normals are filled (the weighting of the region frame's normal).
// The region made of a free-form group gets its simple surface as a height field over the plane
// normal to that mean normal, and every normal of such a surface points to that side, so no such
// surface carries a group with a polygon facing the other way (a band wrapped more than half round
// an axis, say). Normals that cancel out leave no such plane at all.
static bool turnsAwayFromMeanNormal(const PolygonProp& pprop, const PolygonSet& frags, int m,
                                    const int* queue, int g) {
    std::vector<int> polys;
    for (int i = 0; i < m; i++) srfitAppendFragment(frags, queue[i], &polys);
    srfitAppendFragment(frags, g, &polys);
    auto normalOf = [&](int l, double n[3]) {
        const std::size_t i = static_cast<std::size_t>(l);
        for (int c = 0; c < 3; c++)
            n[c] = i < pprop.normal.size() ? static_cast<double>(pprop.normal[i][c]) : 0.0;
    };
    double sum[3] = {0.0, 0.0, 0.0}, n[3];
    for (int l : polys) {
        normalOf(l, n);
        const std::size_t i = static_cast<std::size_t>(l);
        const double w = pprop.normalflg != 0 && i < pprop.area.size()
                             ? static_cast<double>(pprop.area[i])
                             : 1.0;
        for (int c = 0; c < 3; c++) sum[c] += w * n[c];
    }
    if (mathVecDot3(sum, sum) < 1e-100) return true;
    for (int l : polys) {
        normalOf(l, n);
        if (mathVecDot3(sum, n) < 0.0) return true;
    }
    return false;
}

// The simple finder with angle tolerance angtol.
static int findSimpleGroups(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            const RegionParam& param, double angtol, int nfrag,
                            const PolygonSet& frags, const FragProp* prop, int adjrow,
                            const unsigned char* adjbits, const FragPattern* pattern,
                            const unsigned char* inchart, int* count, int* map) {
    const GroupGrowthRule rule{kTraceSimple, 0,    kPatternSimple, GroupMatch::kZoneShapeChart,
                               "*simpleid=", false};
    const CheckInput in{mesh, pprop, param, frags};
    std::vector<int> list;
    const int nloop = mesh.loop.num;
    CheckMemo memo;
    const GroupMemberTest test = [&](int f, int g, int m, int* queue) {
        double mean[2];
        if (!surfaceCheckMemo(in, m, queue, g, false, angtol, &memo, mean) || !(mean[1] <= angtol))
            return false;
        if (inchart == nullptr) return false;
        srfitPairPolygonList(frags, nfrag, nloop, inchart, f, g, &list);
        double rate = 0.0;
        const int status = srfit2EvalSimpleDomain(mesh, pprop, geom, static_cast<int>(list.size()),
                                                  list.data(), &rate);
        return status == 0 && rate <= param.extratol2;
    };
    return srfitGrowFragmentGroups(rule, nfrag, prop, adjrow, adjbits, pattern, test, count, map);
}

int srfit2FindSimpleGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, int nfrag, const PolygonSet& frags,
                          const FragProp* prop, int adjrow, const unsigned char* adjbits,
                          const FragPattern* pattern, const unsigned char* inchart, int* count,
                          int* map) {
    TraceFrame frame(kTraceSimple, "srfit2FindSimpleGroup");
    return findSimpleGroups(mesh, pprop, geom, param, param.minangtol, nfrag, frags, prop, adjrow,
                            adjbits, pattern, inchart, count, map);
}

int srfit3FindSimpleGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                          const PolygonSet& frags, const FragProp* prop, int adjrow,
                          const unsigned char* adjbits, const FragPattern* pattern,
                          const unsigned char* inchart, int* count, int* map) {
    TraceFrame frame(kTraceSimple, "srfit3FindSimpleGroup");
    return findSimpleGroups(mesh, pprop, geom, param, param.minangtol + errinfo.flatangtol, nfrag,
                            frags, prop, adjrow, adjbits, pattern, inchart, count, map);
}

// The sweep finder with angle tolerance angtol.
static int findSweepGroups(const MeshData& mesh, const PolygonProp& pprop, const RegionParam& param,
                           double angtol, int nfrag, const PolygonSet& frags, const FragProp* prop,
                           int adjrow, const unsigned char* adjbits, const FragPattern* pattern,
                           int* count, int* map) {
    const GroupGrowthRule rule{kTraceSweep,   0,   kPatternSweep, GroupMatch::kZoneShapeChart,
                               "*regularid=", true};
    const CheckInput in{mesh, pprop, param, frags};
    CheckMemo memo;
    // The check's base surface is a height field over the group's principal plane, which can
    // follow a thin band wrapped round an axis; the region's own surface cannot, so such a group
    // is refused too.
    const GroupMemberTest test = [&](int, int g, int m, int* queue) {
        double mean[2];
        return surfaceCheckMemo(in, m, queue, g, true, angtol, &memo, mean) && mean[1] <= angtol &&
               !turnsAwayFromMeanNormal(pprop, frags, m, queue, g);
    };
    const int status =
        srfitGrowFragmentGroups(rule, nfrag, prop, adjrow, adjbits, pattern, test, count, map);
    if (status == 0) traceInt("numsweep=", *count);
    return status;
}

int srfit2FindSweepGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& /*geom*/,
                         const RegionParam& param, int nfrag, const PolygonSet& frags,
                         const FragProp* prop, int adjrow, const unsigned char* adjbits,
                         const FragPattern* pattern, const unsigned char* /*inchart*/, int* count,
                         int* map) {
    TraceFrame frame(kTraceSweep, "srfit2FindSweepGroup");
    return findSweepGroups(mesh, pprop, param, param.minangtol, nfrag, frags, prop, adjrow, adjbits,
                           pattern, count, map);
}

int srfit3FindSweepGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& /*geom*/,
                         const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                         const PolygonSet& frags, const FragProp* prop, int adjrow,
                         const unsigned char* adjbits, const FragPattern* pattern,
                         const unsigned char* /*inchart*/, int* count, int* map) {
    TraceFrame frame(kTraceSweep, "srfit3FindSweepGroup");
    return findSweepGroups(mesh, pprop, param, param.minangtol + errinfo.flatangtol, nfrag, frags,
                           prop, adjrow, adjbits, pattern, count, map);
}

// Every base fragment a group of its own, numbered by decreasing area.
static int findBaseGroups(int nfrag, const FragProp* prop, const FragPattern* pattern, int* count,
                          int* map) {
    *count = 0;
    if (nfrag < 0 || map == nullptr) return 1;
    std::fill(map, map + nfrag + 1, 0);
    if (nfrag == 0) return 0;
    if (prop == nullptr || pattern == nullptr) return 1;
    std::vector<double> key;
    std::vector<int> cand;
    for (int j = 1; j <= nfrag; j++) {
        if (pattern[j].shape != kPatternBase) continue;
        key.push_back(prop[j].area);
        cand.push_back(j);
    }
    const int ncand = static_cast<int>(cand.size());
    mathHeapSortRealIndex(ncand, key.data(), cand.data());
    int n = 0;
    for (int i = ncand - 1; i >= 0; i--) {
        traceInt("num=", 1);
        n++;
        traceInt("*baseid=", n);
        traceInt("num=", 1);
        map[cand[static_cast<std::size_t>(i)]] = n;
    }
    *count = n;
    return 0;
}

int srfit2FindBaseGroup(const MeshData& /*mesh*/, const PolygonProp& /*pprop*/,
                        const GeomProp& /*geom*/, const RegionParam& /*param*/, int nfrag,
                        const PolygonSet& /*frags*/, const FragProp* prop, int /*adjrow*/,
                        const unsigned char* /*adjbits*/, const FragPattern* pattern,
                        const unsigned char* /*inchart*/, int* count, int* map) {
    TraceFrame frame(kTraceBase, "srfit2FindBaseGroup");
    return findBaseGroups(nfrag, prop, pattern, count, map);
}

int srfit3FindBaseGroup(const MeshData& /*mesh*/, const PolygonProp& /*pprop*/,
                        const GeomProp& /*geom*/, const RegionParam& /*param*/,
                        const ErrorInfo& /*errinfo*/, int nfrag, const PolygonSet& /*frags*/,
                        const FragProp* prop, int /*adjrow*/, const unsigned char* /*adjbits*/,
                        const FragPattern* pattern, const unsigned char* /*inchart*/, int* count,
                        int* map) {
    TraceFrame frame(kTraceBase, "srfit3FindBaseGroup");
    return findBaseGroups(nfrag, prop, pattern, count, map);
}

// Whether fragment x carries the level-4 stream pattern with a chart.
static bool streamPattern(const FragPattern& p) {
    return p.zone == kPatternZoneStream && p.shape == kPatternStream && p.chart != 0;
}

// The stream surface test of candidate g against the m members queue[0..m-1].
static bool streamSurfaceTest(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                              const RegionParam& param, const PolygonSet& frags, double angtol,
                              int m, int* queue, int g) {
    queue[m] = g;
    traceIntArray("island=", queue, m + 1);
    int made = 0;
    PolyProxy proxy{};
    Bsf surface;
    double mean[3] = {0.0, 0.0, 0.0};
    const int status = srfit2ChkAddSurf3Val(mesh, pprop, geom, frags, m, queue, g, param.shapeval,
                                            &made, &proxy, &surface, mean);
    cagdFreBsf(&surface);
    if (status != 0) return false;
    traceInt("genchk=", made);
    if (made == 0) return false;
    traceRealArray("errmean=", mean, 2);
    return mean[1] <= angtol && mean[2] <= param.unitang;
}

int srfit3FindStreamGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                          const unsigned char* fragflag, const PolygonSet& frags,
                          const FragProp* prop, int adjrow, const unsigned char* adjbits,
                          const FragPattern* pattern, const unsigned char* /*inchart*/, int* count,
                          int* map) {
    TraceFrame frame(kTraceStream, "srfit3FindStreamGroup");
    *count = 0;
    if (nfrag < 0 || map == nullptr) return 1;
    std::fill(map, map + nfrag + 1, 0);
    if (nfrag > 0 && (prop == nullptr || pattern == nullptr || fragflag == nullptr)) return 1;
    const double flat = param.flatval;
    const double angtol = param.minangtol + errinfo.flatangtol;
    const std::size_t size = static_cast<std::size_t>(nfrag) + 2;

    std::vector<double> key;
    std::vector<int> cand;
    for (int j = 1; j <= nfrag; j++) {
        if (fragflag[j] == 0 || pattern[j].shape != kPatternStream || pattern[j].flow == 0) {
            continue;
        }
        key.push_back(std::fabs(prop[j].area));
        cand.push_back(j);
    }
    const int ncand = static_cast<int>(cand.size());
    traceInt("numpattern=", ncand);
    mathHeapSortRealIndex(ncand, key.data(), cand.data());

    std::vector<unsigned char> visited(size, 0);
    std::vector<int> queue(size, 0);
    std::vector<int> nbr(size, 0);
    const bool haveAdjacency = adjbits != nullptr && adjrow == nfrag + 1;
    int n = 0;
    for (int i = ncand - 1; i >= 0; i--) {
        const int s = cand[static_cast<std::size_t>(i)];
        if (pattern[s].flow == 0 || map[s] != 0) continue;
        visited[static_cast<std::size_t>(s)] = 1;
        queue[0] = s;
        int m = 1;
        const double* dir = prop[s].dir;
        const int flow = pattern[s].flow;
        // The other fragments of the seed's flow domain that no earlier group holds.
        for (int l = 1; l <= nfrag; l++) {
            if (l == s || pattern[l].shape != kPatternStream || pattern[l].flow != flow) continue;
            if (map[l] != 0 || visited[static_cast<std::size_t>(l)] != 0) continue;
            visited[static_cast<std::size_t>(l)] = 1;
            queue[static_cast<std::size_t>(m++)] = l;
        }
        double lower = 0.1 * std::fabs(prop[s].curv);
        if (flat > lower) lower = 0.0;
        for (int qi = 0; qi < m && qi < nfrag; qi++) {
            const int f = queue[static_cast<std::size_t>(qi)];
            if (pattern[f].flow == 0) continue;
            traceInt("mfrag=", f);
            if (!streamPattern(pattern[f])) continue;
            const double cf = std::fabs(prop[f].curv);
            const double half = cf > flat ? 0.5 * cf : 0.0;
            if (!haveAdjacency) continue;
            int nn = 0;
            if (srfitRefNearFragment(f, adjrow, adjbits, &nn, nbr.data()) != 0) continue;
            for (int k = 0; k < nn; k++) {
                const int g = nbr[static_cast<std::size_t>(k)];
                if (g < 1 || g > nfrag || pattern[g].flow == 0 || !streamPattern(pattern[g]) ||
                    pattern[g].chart != pattern[f].chart) {
                    continue;
                }
                if (map[g] != 0 || visited[static_cast<std::size_t>(g)] != 0) continue;
                const double cg = std::fabs(prop[g].curv);
                if (!(lower <= cg && half <= cg && cg <= 2.0 * cf)) continue;
                if (!(crossAngle(mathVecDot3(dir, prop[g].dir)) <= param.unitang)) continue;
                if (!streamSurfaceTest(mesh, pprop, geom, param, frags, angtol, m, queue.data(),
                                       g)) {
                    continue;
                }
                visited[static_cast<std::size_t>(g)] = 1;
                queue[static_cast<std::size_t>(m++)] = g;
            }
        }
        n++;
        traceInt("*streamid=", n);
        traceIntArray("island=", queue.data(), m);
        for (int k = 0; k < m; k++) {
            const int x = queue[static_cast<std::size_t>(k)];
            map[x] = n;
            visited[static_cast<std::size_t>(x)] = 0;
        }
    }
    *count = n;
    traceInt("numstream=", n);
    if (param.extraout != 0) {
        const int status = poly2WriteDomainObjFile(mesh, nfrag, frags, n, map, "stream.obj");
        if (status != 0) {
            traceError(kTraceStream, status);
            return status;
        }
    }
    return 0;
}
