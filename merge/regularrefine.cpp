/*
 * Refines the boundaries between regular regions of the region map in place.
 * superRefineRegularRegion builds each region's second flex surface, turns the edge marks into
 * edge flags, removes mini regions while holding regions of zone 1 or 2, and then runs the line
 * pass srfit3RefineRegularRegion. The pass lists each region's polygons once, computes edge
 * lengths and a self zone, then walks every line from a flagged region m to a flagged neighbour k.
 * For each line it tries a curve separation and a short-line separation on a band of polygons
 * along the line, keeps the better one, and restores the band's old values when the result strays
 * outside m and k or splits a region. The map, the per-region polygon counts and one LineScratch
 * are shared by every line, so each line sees the map as earlier lines left it.
 */
#include "merge/regularrefine.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "merge/lineseparate.h"
#include "merge/miniregion.h"
#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/index.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "segment/proxy.h"
#include "topology/closeloop.h"

static constexpr int kTraceRefine = 29105;
static constexpr int kTraceLinePass = 26340;
static constexpr int kTraceOneRegion = 26334;

int superRefineRegularRegion(const MeshData& mesh, const PolygonProp& prop,
                             const unsigned char* edgemark, const SegParam& seg,
                             const std::vector<FragmentClass>& fclass, int n, unsigned char* regflg,
                             int* map) {
    TraceFrame frame(kTraceRefine, "superRefineRegularRegion");
    // fclass is indexed by region number 0..n, so a negative n or a shorter vector is refused
    // before any surface is made.
    if (n < 0 || fclass.size() < at(n) + 1) {
        traceError(kTraceRefine, kStatusRefineShortClass);
        return kStatusRefineShortClass;
    }
    // sflag, proxies and surfaces hold one entry per region number 0..n and are filled by
    // srfit3GenSecondFlexSurf.
    std::vector<unsigned char> sflag(at(n) + 1, 0);
    std::vector<PolyProxy> proxies(at(n) + 1, PolyProxy{});
    std::vector<Bsf> surfaces(at(n) + 1, Bsf{});
    // Every exit after the surfaces are generated calls release, on failure as well as on success.
    auto release = [&surfaces]() {
        for (Bsf& s : surfaces) cagdFreBsf(&s);
    };
    int status = srfit3GenSecondFlexSurf(mesh, n, regflg, map, sflag.data(), proxies.data(),
                                         surfaces.data());
    if (status != 0) {
        release();
        traceError(kTraceRefine, status);
        return status;
    }
    // Example: a mark of 0x21 gives flag 0x11, a mark of 0x40 gives 0x10, and a mark of 0 gives 0.
    std::vector<int> edgeflags(at(std::max(mesh.edge.num, 0)), 0);
    for (int e = 0; e < mesh.edge.num; e++) {
        const unsigned char mark = edgemark[e];
        edgeflags[at(e)] = ((mark & 0x0F) != 0 ? 0x1 : 0) | ((mark & 0xF0) != 0 ? 0x10 : 0);
    }
    // Live regions whose fragment class has zone 1 or 2 are passed to the mini-region step as its
    // fixed flags.
    std::vector<unsigned char> fixed(at(n) + 1, 0);
    for (int i = 1; i <= n; i++)
        if (regflg[i] != 0 && (fclass[at(i)].zone == 1 || fclass[at(i)].zone == 2))
            fixed[at(i)] = 1;
    // The mini-region step runs first and rewrites map and regflg, so the line pass works on the
    // map as it leaves it.
    status = srfit2DelMiniRegion(mesh, prop, edgeflags.data(), 0.1, 2.0 * seg.minangtol,
                                 fixed.data(), n, regflg, surfaces.data(), map);
    if (status != 0) {
        release();
        traceError(kTraceRefine, status);
        return status;
    }
    // Step 59 is reported before the line pass, which reports its own loop under 60..71.
    progressWriteStep(59, "superRefineRegularRegion", 1);
    status = srfit3RefineRegularRegion(mesh, prop, edgeflags.data(), n, regflg, sflag.data(),
                                       surfaces.data(), seg.numring, seg.sharelimit, map);
    release();
    if (status != 0) traceError(kTraceRefine, status);
    return status;
}

int srfit3ExtraSelfZone(const MeshData& mesh, int n, const unsigned char* regflg, const int* map,
                        const PolygonSet& set, int nring, double share, unsigned char* selfzone) {
    TraceFrame frame(kTraceLinePass, "srfit3ExtraSelfZone");
    // Every loop starts outside the zone; only rings that a region owns too little of set marks
    // below.
    std::fill(selfzone, selfzone + std::max(mesh.loop.num, 0), static_cast<unsigned char>(0));
    // Boundary marks of the vertices (srfit3GetBoundEdgeVrtx): 2 next to a blank polygon or the
    // exterior, 1 between two different regions; a later edge overwrites an earlier mark.
    std::vector<unsigned char> vmark(at(std::max(mesh.vrtx.num, 0)), 0);
    // Loops that meshLoopIn rejects read as 0, so an edge next to them is marked like an edge next
    // to a blank polygon.
    auto valueOf = [&mesh, map](int loop) { return meshLoopIn(mesh, loop) ? map[loop] : 0; };
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& edge = mesh.edge.list[at(e)];
        // Edges with flag 0 are skipped and mark no vertex.
        if (edge.flag == 0) continue;
        const int a = valueOf(edge.loopA), b = valueOf(edge.loopB);
        unsigned char mark = 0;
        if (a == 0 || b == 0)
            mark = 2;
        else if (a != b)
            mark = 1;
        if (mark == 0) continue;
        if (meshVrtxIn(mesh, edge.start)) vmark[at(edge.start)] = mark;
        if (meshVrtxIn(mesh, edge.end)) vmark[at(edge.end)] = mark;
    }
    // The marked vertices of each region, as (vertex, region) pairs: a vertex on the boundary of
    // several regions grows its ring once for all of them. A zone mark only ever sets 1, so the
    // order the pairs are taken in does not change the marks.
    std::vector<int> vrtx(at(std::max(mesh.vrtx.num, 1)));
    std::vector<std::pair<int, int>> pairs;
    // set.count holds one entry per group 0..ngroup; region numbers above ngroup have no polygon
    // list and are skipped.
    const int ngroup = static_cast<int>(set.count.size()) - 1;
    for (int j = 1; j <= n && j <= ngroup; j++) {
        const int count = set.count[at(j)];
        if (regflg[j] == 0 || count <= 0) continue;
        const int* list = set.list.data() + set.start[at(j)];
        int nv = 0;
        // A region whose vertex gathering fails contributes no pairs and gets no zone marks.
        if (polyGetLoopSetVrtx(mesh, count, list, mesh.vrtx.num, &nv, vrtx.data()) != 0) continue;
        for (int t = 0; t < nv; t++)
            if (vmark[at(vrtx[at(t)])] != 0) pairs.emplace_back(vrtx[at(t)], j);
    }
    // Sorting puts all pairs of one vertex next to each other, so the loop below grows that
    // vertex's ring once.
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> loops(kRingListSize), edges(kRingListSize), verts(kRingListSize);
    for (size_t a = 0; a < pairs.size();) {
        const int v = pairs[a].first;
        size_t b = a;
        while (b < pairs.size() && pairs[b].first == v) b++;
        int nl = 0, ne = 0, nvr = 0;
        // A failed growth or an empty ring marks nothing, and requiring nl > 0 also keeps the
        // share division from dividing by zero.
        const bool grown = polyGrowVrtxRing(mesh, v, nring, &nl, loops.data(), &ne, edges.data(),
                                            &nvr, verts.data()) == 0 &&
                           nl > 0;
        for (size_t c = a; grown && c < b; c++) {
            const int j = pairs[c].second;
            int own = 0;
            for (int q = 0; q < nl; q++)
                if (map[loops[at(q)]] == j) own++;
            // Example: a ring of 10 loops with 3 in region j and share 0.5 gives 0.3 < 0.5, so
            // those 3 loops join the zone; with 6 of 10 the region is left alone.
            if (static_cast<double>(own) / nl >= share) continue;
            for (int q = 0; q < nl; q++)
                if (map[loops[at(q)]] == j) selfzone[loops[at(q)]] = 1;
        }
        a = b;
    }
    return 0;
}

// Scratch of the line pass, sized once for the mesh and reused by every region and line.
struct LineScratch {
    std::vector<unsigned char> vmarks, emarks;  // band marks, cleared after each line
    std::vector<int> touchedV, touchedE;        // the marked vertices and edges
    std::vector<int> piece;                     // the flooded polygons of a region
    std::vector<int> loopcount, nbr, snode, ecount, lineEdges;  // closed loops and lines
    std::vector<int> band;                                      // band polygons of m, then of k
    // The band's map values before any separation, after the curve separation and after the
    // short-line separation, each in band order.
    std::vector<int> prior, curveVals, shortVals;
    TopoCloseLoopWork close;    // the closed loops of a region
    LineSeparateWork separate;  // the separations of a line: band lists, kept distances
    RegionFloodWork flood;      // band gathers and region size floods
};

// nbr, snode, ecount and lineEdges get one entry per edge, and refineRegion passes that size as
// its line capacity; touchedV and touchedE are not sized here and grow as markBand records
// entries.
static void sizeScratch(const MeshData& mesh, LineScratch* w) {
    const size_t nv = at(std::max(mesh.vrtx.num, 1)), ne = at(std::max(mesh.edge.num, 1));
    const size_t nl = at(std::max(mesh.loop.num, 1));
    w->vmarks.assign(nv, 0);
    w->emarks.assign(ne, 0);
    w->piece.assign(nl, 0);
    w->loopcount.assign(ne, 0);
    w->nbr.assign(ne, 0);
    w->snode.assign(ne, 0);
    w->ecount.assign(ne, 0);
    w->lineEdges.assign(ne, 0);
    w->band.assign(nl, 0);
    topoInitCloseLoopWork(mesh, &w->close);
    srfit2InitLineSeparateWork(mesh, &w->separate);
    srfitInitRegionFloodWork(mesh, &w->flood);
}

// Marks the corners and edges of the listed polygons (as polyMarkLoopSet, stopping at the first
// polygon whose walk fails) and records them, so that only they are cleared afterwards.
static void markBand(const MeshData& mesh, int nband, const int* band, LineScratch* w) {
    for (int i = 0; i < nband; i++) {
        PolygonWalk walk{};
        if (srfitWalkPolygon(mesh, band[i], &walk) != 0) break;
        for (int c = 0; c < walk.count; c++) {
            const int v = walk.vrtx[c], e = walk.edge[c];
            // Each vertex and edge is recorded only the first time it is marked, so clearBand
            // resets just the band's entries rather than sweeping the whole mesh.
            if (meshVrtxIn(mesh, v) && w->vmarks[at(v)] == 0) {
                w->vmarks[at(v)] = 1;
                w->touchedV.push_back(v);
            }
            if (meshEdgeIn(mesh, e) && w->emarks[at(e)] == 0) {
                w->emarks[at(e)] = 1;
                w->touchedE.push_back(e);
            }
        }
    }
}

static void clearBand(LineScratch* w) {
    for (int v : w->touchedV) w->vmarks[at(v)] = 0;
    for (int e : w->touchedE) w->emarks[at(e)] = 0;
    w->touchedV.clear();
    w->touchedE.clear();
}

// Writes values[i] back to band polygon i; together with readValues this snapshots and restores
// the band's region numbers.
static void writeValues(int nband, const int* band, const std::vector<int>& values, int* map) {
    for (int i = 0; i < nband; i++) map[band[i]] = values[at(i)];
}

static void readValues(int nband, const int* band, const int* map, std::vector<int>* values) {
    values->resize(at(nband));
    for (int i = 0; i < nband; i++) (*values)[at(i)] = map[band[i]];
}

// Statistics slot of the accepted target-curve degree: 1, 2, 3, 5, 7, 9, 11 -> 0..6.
static int degreeSlot(int d) {
    // Degrees outside this table give -1 and are not counted.
    static constexpr int kDegrees[7] = {1, 2, 3, 5, 7, 9, 11};
    for (int s = 0; s < 7; s++)
        if (kDegrees[s] == d) return s;
    return -1;
}

// Statistics slot of the curve separation's weight: 10000, 1000, 100, 10, 1, 0.1 -> 0..5.
static int weightSlot(double w) {
    // The match is exact, so a weight that is not one of these values gives -1 and is not counted.
    static constexpr double kWeights[6] = {10000.0, 1000.0, 100.0, 10.0, 1.0, 0.1};
    for (int s = 0; s < 6; s++)
        if (kWeights[s] == w) return s;
    return -1;
}

// One line of region m against region k: the band of polygons on both sides, the old line's
// error, the curve and short-line separations, and the better of them kept unless it leaves a
// band polygon outside m and k. The band marks are cleared before it returns.
static void refineLine(const MeshData& mesh, const int* edgeflags, const double* elen,
                       const unsigned char* selfzone, const Bsf* surfaces, int m, int k, int e,
                       const int* lineEdges, int* counts, int* map, int counter[5], int mpbar[7],
                       int lambar[6], LineScratch* w) {
    // Example: a line of 10 edges with 6 flagged edges gives 12 > 10 and is left as it is; with 5
    // flagged edges it goes on.
    int flagged = 0;
    for (int i = 0; i < e; i++)
        if (edgeflags[lineEdges[i]] != 0) flagged++;
    if (2 * flagged > e) return;
    EdgeChain chain;
    if (polyGetEdgeChainVrtx(mesh, e, lineEdges, &chain) != 0) return;
    int nm = 0, nk = 0;
    // m's band polygons go to the head of w->band and k's follow at offset nm, so band[0..nm) was
    // in m and band[nm..N) was in k.
    if (srfizExtraBoundPolygonWork(mesh, chain, map, m, &w->flood, &nm, w->band.data()) != 0)
        return;
    if (srfizExtraBoundPolygonWork(mesh, chain, map, k, &w->flood, &nk, w->band.data() + nm) != 0)
        return;
    const int N = nm + nk;
    const int* band = w->band.data();
    int hazard = 0;
    for (int i = 0; i < N; i++)
        if (selfzone[band[i]] != 0) hazard++;
    // Bands with 8 or more self-zone polygons are left unchanged; the count is logged.
    if (hazard >= 8) {
        traceInt("numhazard=", hazard);
        return;
    }
    // From here on the band marks are set, so every return below must pass through clearBand.
    markBand(mesh, N, band, w);
    readValues(N, band, map, &w->prior);
    LineSeparateWork* sep = &w->separate;
    sep->verts.assign(w->touchedV.begin(), w->touchedV.end());
    sep->edges.assign(w->touchedE.begin(), w->touchedE.end());
    std::sort(sep->verts.begin(), sep->verts.end());
    std::sort(sep->edges.begin(), sep->edges.end());
    // The distances kept for this line's surfaces of m and k serve the old line and every
    // candidate line; they are dropped before the next line.
    srfit2ForgetLineMetric(sep);
    double em = 0.0, ek = 0.0;
    // Side 0 measures the old line against m's surface and side 1 against k's; the map has not
    // been changed yet, so a failure only needs the marks cleared.
    if (srfit2ErrorMetricBoundLineKept(mesh, surfaces[m], chain, 0, sep, &em) != 0 ||
        srfit2ErrorMetricBoundLineKept(mesh, surfaces[k], chain, 1, sep, &ek) != 0) {
        clearBand(w);
        return;
    }
    // Example: em 4, ek 2 and 3 chain vertices give a mean error of 1.0 per side and vertex.
    const double emean = (em + ek) / (2.0 * chain.nvrtx);
    double linelen = 0.0;
    for (int i = 0; i < e; i++) linelen += elen[lineEdges[i]];
    int f1 = 0, cm1 = 0, ck1 = 0, d = 0;
    double Y1 = 0.0, L1 = 0.0, weight = 0.0;
    // The curve separation writes its candidate straight into map; an f1 of 0 is read below as no
    // curve candidate.
    srfit2SeparateByCurveLineWork(mesh, surfaces, elen, chain, N, band, w->vmarks.data(),
                                  w->emarks.data(), m, k, emean, linelen, &f1, &Y1, &L1, &cm1, &ck1,
                                  &d, &weight, map, sep);
    // The curve result is saved and the old values restored, so the short-line separation starts
    // from the same map as the curve one.
    readValues(N, band, map, &w->curveVals);
    writeValues(N, band, w->prior, map);
    int f2 = 0, cm2 = 0, ck2 = 0;
    double Y2 = 0.0, L2 = 0.0;
    // A failing short-line separation counts as no short-line candidate.
    if (srfit2SeparateByShortLineWork(mesh, surfaces, elen, chain, N, band, w->vmarks.data(),
                                      w->emarks.data(), m, k, emean, linelen, &f2, &Y2, &L2, &cm2,
                                      &ck2, map, sep) != 0)
        f2 = 0;
    readValues(N, band, map, &w->shortVals);
    clearBand(w);
    // counter[0] counts lines kept as they were, counter[1] lines given the curve result and
    // counter[2] lines given the short-line result.
    if (f1 == 0 && f2 == 0) {
        writeValues(N, band, w->prior, map);
        counter[0]++;
    } else if (f2 == 0) {
        writeValues(N, band, w->curveVals, map);
        counter[1]++;
    } else if (f1 == 0) {
        writeValues(N, band, w->shortVals, map);
        counter[2]++;
    } else if ((L2 / linelen) * Y2 > (L1 / linelen) * Y1) {
        writeValues(N, band, w->curveVals, map);
        counter[1]++;
    } else {
        writeValues(N, band, w->shortVals, map);
        counter[2]++;
    }
    int errnum = 0, nblank = 0;
    // Every band polygon must end up in m or k; any other region number, or blank, sends the whole
    // band back to its old values.
    for (int i = 0; i < N; i++) {
        const int r = map[band[i]];
        if (r == m || r == k) continue;
        errnum++;
        if (r == 0) nblank++;
    }
    traceInt("errnum=", errnum);
    traceInt("nblank=", nblank);
    if (errnum > 0 || nblank > 0) {
        writeValues(N, band, w->prior, map);
        return;
    }
    // The degree and weight statistics are counted only for lines that passed the band check.
    const int slot = degreeSlot(d);
    if (slot >= 0) mpbar[slot]++;
    const int wslot = weightSlot(weight);
    if (wslot >= 0) lambar[wslot]++;
    int startm = 0, startk = 0;
    // The first band polygon still in each region serves as the start of that region's size flood.
    for (int i = 0; i < N && (startm == 0 || startk == 0); i++) {
        const int p = band[i];
        if (startm == 0 && map[p] == m) startm = p;
        if (startk == 0 && map[p] == k) startk = p;
    }
    int sizem = 0, sizek = 0;
    // A failing flood counts as size 0, which makes the total check below fail.
    if (startm != 0 && srfitGetRegionSizeWork(mesh, map, startm, m, &w->flood, &sizem) != 0)
        sizem = 0;
    if (startk != 0 && srfitGetRegionSizeWork(mesh, map, startk, k, &w->flood, &sizek) != 0)
        sizek = 0;
    // If a change cut m or k into pieces, a flood from one start misses the other piece and the
    // total falls short. Example: counts 100 and 80 against floods of 95 and 83 give 178, not 180,
    // so the band is restored.
    if (sizem + sizek != counts[m] + counts[k]) {
        writeValues(N, band, w->prior, map);
        return;
    }
    // The new sizes become the reference for later lines that touch m or k.
    counts[m] = sizem;
    counts[k] = sizek;
}

static int refineRegion(const MeshData& mesh, const int* edgeflags, const double* elen,
                        const unsigned char* selfzone, const PolygonSet& set,
                        const unsigned char* sflag, const Bsf* surfaces, int m, int* counts,
                        int* map, int counter[5], int mpbar[7], int lambar[6], LineScratch* w) {
    const int ngroup = static_cast<int>(set.count.size()) - 1;
    // Regions without a polygon group, or with an empty one, are passed over with status 0.
    if (m < 1 || m > ngroup || set.count[at(m)] <= 0) return 0;
    int start = -1;
    // The set was listed before any line changed, so the first listed polygon still carrying m is
    // taken as the start.
    for (int t = 0; t < set.count[at(m)] && start < 0; t++) {
        const int p = set.list[at(set.start[at(m)] + t)];
        if (map[p] == m) start = p;
    }
    if (start <= 0) return 0;
    int npiece = 0;
    // The flood from start gives the piece of m connected to it; a failure is traced under 26334
    // and returned.
    int status = srfitGetPolygonSet(mesh, start, map, mesh.loop.num, &npiece, w->piece.data());
    if (status != 0) {
        traceError(kTraceOneRegion, status);
        return status;
    }
    // The edge count bounds both the loop counts and the lines.
    const int room = static_cast<int>(w->nbr.size());
    int nloop = 0, nline = 0;
    if (topo3GetCloseLoopWork(mesh, m, npiece, w->piece.data(), map, room, &nloop,
                              w->loopcount.data(), room, &nline, w->nbr.data(), w->snode.data(),
                              w->ecount.data(), w->lineEdges.data(), &w->close) != 0 ||
        nloop <= 0 || nline <= 0)
        return 0;
    traceInt("nline=", nline);
    int offset = 0;
    for (int l = 0; l < nline; l++) {
        const int k = w->nbr[at(l)], e = w->ecount[at(l)];
        const int* lineEdges = w->lineEdges.data() + offset;
        // The offset moves on before any skip, so every later line still finds its own edges.
        offset += e;
        // Lines to numbers outside 1..ngroup, back to m itself, shorter than 8 edges or to a
        // neighbour without a surface flag are not refined.
        if (k < 1 || k > ngroup || k == m || e < 8 || sflag[k] == 0) continue;
        refineLine(mesh, edgeflags, elen, selfzone, surfaces, m, k, e, lineEdges, counts, map,
                   counter, mpbar, lambar, w);
    }
    return 0;
}

int srfit3RefineOneRegularRegion(const MeshData& mesh, const PolygonProp& /*prop*/,
                                 const int* edgeflags, const double* elen,
                                 const unsigned char* selfzone, const PolygonSet& set,
                                 const unsigned char* sflag, const Bsf* surfaces, int m,
                                 int* counts, int* map, int counter[5], int mpbar[7],
                                 int lambar[6]) {
    TraceFrame frame(kTraceOneRegion, "srfit3RefineOneRegularRegion");
    // Each call sizes a fresh scratch for the whole mesh; the pass below sizes one scratch and
    // reuses it for all regions.
    LineScratch w;
    sizeScratch(mesh, &w);
    return refineRegion(mesh, edgeflags, elen, selfzone, set, sflag, surfaces, m, counts, map,
                        counter, mpbar, lambar, &w);
}

int srfit3RefineRegularRegion(const MeshData& mesh, const PolygonProp& /*prop*/,
                              const int* edgeflags, int n, const unsigned char* regflg,
                              const unsigned char* sflag, const Bsf* surfaces, int nring,
                              double share, int* map) {
    TraceFrame frame(kTraceLinePass, "srfit3RefineRegularRegion");
    PolygonSet set;
    // The polygon set is built once from the map before any line changes.
    int status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    if (status != 0) {
        traceError(kTraceLinePass, status);
        return status;
    }
    // Flagged regions start with their listed polygon counts; the others stay 0.
    std::vector<int> counts(at(n) + 1, 0);
    for (int i = 1; i <= n; i++)
        if (regflg[i] != 0) counts[at(i)] = set.count[at(i)];
    // Single-precision lengths, widened for the path search; edges not in use stay 0.
    std::vector<double> elen(at(std::max(mesh.edge.num, 1)), 0.0);
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& edge = mesh.edge.list[at(e)];
        if (edge.flag == 0 || !meshVrtxIn(mesh, edge.start) || !meshVrtxIn(mesh, edge.end))
            continue;
        double a[3], b[3];
        meshVrtxPoint(mesh, edge.start, a);
        meshVrtxPoint(mesh, edge.end, b);
        const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
        elen[at(e)] = static_cast<float>(d);
    }
    std::vector<unsigned char> selfzone(at(std::max(mesh.loop.num, 1)), 0);
    // The self zone is computed once from the map as it stands before the pass and is not updated
    // as lines move.
    status = srfit3ExtraSelfZone(mesh, n, regflg, map, set, nring, share, selfzone.data());
    if (status != 0) {
        traceError(kTraceLinePass, status);
        return status;
    }
    int counter[5] = {}, mpbar[7] = {}, lambar[6] = {};
    LineScratch w;
    sizeScratch(mesh, &w);
    for (int i = 1; i <= n; i++) {
        // Progress is reported for every region number, skipped ones included.
        progressWriteLoop(60, 71, n, i, "srfit3RefineRegularRegion");
        if (regflg[i] == 0 || sflag[i] == 0) continue;
        traceInt("mregion=", i);
        // A region's status is not checked, so a failing region does not stop the pass, which
        // returns 0.
        TraceFrame one(kTraceOneRegion, "srfit3RefineOneRegularRegion");
        refineRegion(mesh, edgeflags, elen.data(), selfzone.data(), set, sflag, surfaces, i,
                     counts.data(), map, counter, mpbar, lambar, &w);
    }
    // The counters sum over all lines of the pass and are traced once at the end.
    traceIntArray("counter=", counter, 5);
    traceIntArray("mpbar=", mpbar, 7);
    traceIntArray("lambar=", lambar, 6);
    return 0;
}
