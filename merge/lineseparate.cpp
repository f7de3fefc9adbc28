/*
 * Builds each candidate line, re-divides the band along it with polySeparatePolySetWork and scores
 * it with acceptLine. The curve variant tries three degrees: it fits a target curve
 * (srfitGenTargetCurve), walks the mesh after it through one-rings (polyExtraPolylineOnCurve via
 * oneRing), and restores the saved band labels before each try. The short variant makes a single
 * shortest-path attempt over the work's band lists. acceptLine fills the per-side distance caches
 * of LineSeparateWork through srfit2ErrorMetricBoundLineKept, so the caches must belong to
 * surfaces[m] and surfaces[k] of the current pair. The plain entry points build a fresh work for
 * each call from the masks.
 */
#include "merge/lineseparate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bspline/eval.h"
#include "bspline/linecurve.h"
#include "bspline/project.h"
#include "mesh/loopsplit.h"
#include "numerics/index.h"
#include "runtime/trace.h"

// Trace identifiers handed to TraceFrame and traceError; each routine reports under its own.
static constexpr int kTraceCurveLine = 26170;
static constexpr int kTraceShortLine = 26161;
static constexpr int kTraceMetric = 29012;
static constexpr int kTraceTarget = 28140;
static constexpr int kTracePolyline = 27512;

// Room of a vertex's one-ring.
static constexpr int kRingLimit = 256;

int srfit2CalcMinPartSize(int N) {
    int p = static_cast<int>(N * 0.1);
    // N = 200 gives p = 20, and 100 > 32 raises it to 32; N = 50 gives p = 5 and 25 <= 32, so 8; N
    // = 400 gives 40. Between N = 66 and N = 329 the result is a flat 32.
    if (p <= 32) p = static_cast<int>(N * 0.5) > 32 ? 32 : 8;
    return p;
}

int srfit2ErrorMetricBoundLine(const MeshData& mesh, const Bsf& surface, const EdgeChain& line,
                               double* sum) {
    TraceFrame frame(kTraceMetric, "srfit2ErrorMetricBoundLine");
    double total = 0.0;
    for (int i = 0; i < line.nvrtx; i++) {
        double p[3], uv[2], foot[3];
        meshVrtxPoint(mesh, line.vrtx[at(i)], p);
        // A vertex whose start guess or refined projection fails is skipped and adds nothing to
        // the sum.
        if (cagdProjPntBsfInit(surface, p, uv, foot) != 0) continue;
        if (cagdProjPntBsf(surface, p, uv, foot) != 0) continue;
        double d2 = 0.0;
        for (int c = 0; c < 3; c++) d2 += (p[c] - foot[c]) * (p[c] - foot[c]);
        // A squared distance at or below 1e-100 counts as exactly zero instead of going through
        // sqrt.
        total += d2 <= 1e-100 ? 0.0 : std::sqrt(d2);
    }
    *sum = total;
    return 0;
}

void srfit2InitLineSeparateWork(const MeshData& mesh, LineSeparateWork* work) {
    polyInitLoopSplitWork(mesh, &work->split);
    // Both sides get one entry per mesh vertex with state 0, so every vertex starts unmeasured; a
    // negative vertex count leaves the caches empty.
    const size_t nv = at(std::max(mesh.vrtx.num, 0));
    for (int side = 0; side < 2; side++) {
        work->state[side].assign(nv, 0);
        work->dist[side].assign(nv, 0.0);
    }
    // The band lists are emptied here, so the caller must refill verts and edges afterwards, as
    // workFromMasks does.
    work->verts.clear();
    work->edges.clear();
    work->measured.clear();
}

void srfit2ForgetLineMetric(LineSeparateWork* work) {
    // Only the vertices listed in measured are reset, so the cost follows the number of measured
    // vertices rather than the mesh size. dist keeps stale values, which are unread while the
    // state is 0.
    for (int v : work->measured) {
        work->state[0][at(v)] = 0;
        work->state[1][at(v)] = 0;
    }
    work->measured.clear();
}

int srfit2ErrorMetricBoundLineKept(const MeshData& mesh, const Bsf& surface, const EdgeChain& line,
                                   int side, LineSeparateWork* work, double* sum) {
    TraceFrame frame(kTraceMetric, "srfit2ErrorMetricBoundLine");
    std::vector<unsigned char>& state = work->state[side];
    std::vector<double>& dist = work->dist[side];
    double total = 0.0;
    for (int i = 0; i < line.nvrtx; i++) {
        const int v = line.vrtx[at(i)];
        // A vertex outside the cache is measured on every call and never cached; it adds its
        // distance only when its projection succeeds.
        const bool keep = v >= 0 && v < static_cast<int>(state.size());
        if (!keep || state[at(v)] == 0) {
            double p[3], uv[2], foot[3];
            meshVrtxPoint(mesh, v, p);
            double d = 0.0;
            bool ok = cagdProjPntBsfInit(surface, p, uv, foot) == 0 &&
                      cagdProjPntBsf(surface, p, uv, foot) == 0;
            if (ok) {
                double d2 = 0.0;
                for (int c = 0; c < 3; c++) d2 += (p[c] - foot[c]) * (p[c] - foot[c]);
                d = d2 <= 1e-100 ? 0.0 : std::sqrt(d2);
            }
            if (!keep) {
                if (ok) total += d;
                continue;
            }
            // A vertex is listed the first time it is measured on either side, so measured has no
            // duplicates and srfit2ForgetLineMetric resets each vertex once.
            if (work->state[0][at(v)] == 0 && work->state[1][at(v)] == 0)
                work->measured.push_back(v);
            // State 2 records a failed projection, so the vertex is not projected again and adds
            // nothing, as in srfit2ErrorMetricBoundLine.
            state[at(v)] = ok ? 1 : 2;
            dist[at(v)] = d;
        }
        // Cached and fresh distances are added in chain order, which gives the same sum as the
        // uncached routine.
        if (state[at(v)] == 1) total += dist[at(v)];
    }
    *sum = total;
    return 0;
}

int srfitGenTargetCurve(const MeshData& mesh, const EdgeChain& line, int degree, double* mindist,
                        int* flag, Bcv* curve, double stat[2]) {
    TraceFrame frame(kTraceTarget, "srfitGenTargetCurve");
    *flag = 0;
    const int n = line.nvrtx;
    std::vector<double> pnt(3 * at(std::max(n, 0)));
    for (int i = 0; i < n; i++) meshVrtxPoint(mesh, line.vrtx[at(i)], &pnt[3 * at(i)]);
    // When the fit fails, the routine returns status 0 with *flag still 0; the callers free the
    // curve in either case.
    if (cagdFairPolyBcv(n, pnt.data(), 0.1, degree, 1, mindist, curve) != 0) return 0;
    *flag = 1;
    const double t0 = curve->brk[0];
    const double t1 = curve->brk[at(curve->nsgm)];
    // With n = 40, step is 2 and vertices 0, 2, ..., 38 are sampled (20 samples); any n below 32
    // samples every vertex.
    const int step = std::max(1, n / 16);
    double sum = 0.0, worst = 0.0;
    int num = 0;
    for (int i = 0; i < n; i += step) {
        // The start parameter is the vertex's share of the range: with t0 = 0, t1 = 1 and n = 5,
        // vertex 2 starts at 0.5, and the projection refines it.
        double t = n > 1 ? t0 + i * (t1 - t0) / (n - 1) : t0;
        double foot[3];
        const int status = cagdProjPntBcv(*curve, &pnt[3 * at(i)], &t, foot);
        if (status != 0) {
            traceError(kTraceTarget, status);
            return status;
        }
        double d2 = 0.0;
        for (int c = 0; c < 3; c++)
            d2 += (pnt[3 * at(i) + at(c)] - foot[c]) * (pnt[3 * at(i) + at(c)] - foot[c]);
        const double d = d2 <= 1e-100 ? 0.0 : std::sqrt(d2);
        sum += d;
        worst = std::max(worst, d);
        num++;
    }
    // num is 0 only when n is 0, and then both statistics are 0.
    stat[0] = num > 0 ? sum / num : 0.0;
    stat[1] = worst;
    return 0;
}

// The spokes of vertex v: for each edge about it (rotation rule of mesh/mesh.h) the edge and its
// far vertex. Returns 0; 1 when the rotation breaks; 2 when it has not closed after 256 edges.
static int oneRing(const MeshData& mesh, int v, int* edges, int* others, int* n) {
    *n = 0;
    if (!meshVrtxIn(mesh, v)) return 1;
    const int first = mesh.vrtx.list[at(v)].edge;
    int f = first;
    // At most kRingLimit spokes are written, which matches the 256-entry arrays of the caller.
    for (int step = 0; step < kRingLimit; step++) {
        if (!meshEdgeIn(mesh, f)) return 1;
        const MeshEdge& e = mesh.edge.list[at(f)];
        int next;
        // When v is the edge's start, the next edge about v is nextB; when v is the end, it is
        // nextA. An edge that touches neither end of v means the rotation is broken.
        if (v == e.start) {
            others[step] = e.end;
            next = e.nextB;
        } else if (v == e.end) {
            others[step] = e.start;
            next = e.nextA;
        } else {
            return 1;
        }
        edges[step] = f;
        // The ring closes when the rotation returns to the first edge; n is the number of spokes
        // collected.
        if (next == first) {
            *n = step + 1;
            return 0;
        }
        f = next;
    }
    return 2;
}

static bool listed(const std::vector<int>& list, int item) {
    // A linear search, kept cheap because the lists grow only with the path length.
    return std::find(list.begin(), list.end(), item) != list.end();
}

int polyExtraPolylineOnCurve(const MeshData& mesh, const int ends[2], const unsigned char* vmarks,
                             const unsigned char* emarks, const Bcv& curve, double meanlen,
                             int capacity, int* count, int* edges) {
    TraceFrame frame(kTracePolyline, "polyExtraPolylineOnCurve");
    *count = 0;
    const int s = ends[0], e = ends[1];
    // Both ends must be valid vertices before their marks are read.
    if (!meshVrtxIn(mesh, s) || !meshVrtxIn(mesh, e) || vmarks[s] == 0 || vmarks[e] == 0) {
        traceError(kTracePolyline, 2);
        return 2;
    }
    // The path is short: visited vertices and used edges are kept as lists, so one call costs
    // nothing per mesh item.
    std::vector<int> visited{s}, used;
    const double t1 = curve.brk[at(curve.nsgm)];
    double t = curve.brk[0];
    // The look-ahead adds 3 meanlen directly to the curve parameter and is clamped to t1 where the
    // target is evaluated.
    const double step = 3.0 * meanlen;
    int cur = s;
    int spokes[kRingLimit], others[kRingLimit];
    // Each pass adds exactly one edge, so the loop ends after at most capacity edges.
    while (*count < capacity) {
        double target[3];
        int status = cagdEvalBcv(curve, std::min(t1, t + step), target);
        if (status != 0) {
            traceError(kTracePolyline, status);
            return status;
        }
        int ns = 0;
        status = oneRing(mesh, cur, spokes, others, &ns);
        if (status != 0) {
            traceError(kTracePolyline, status);
            return status;
        }
        int best = -1;
        double bestd = 1e100;
        for (int i = 0; i < ns; i++) {
            const int f = spokes[i], w = others[i];
            if (emarks[f] == 0 || !meshVrtxIn(mesh, w) || vmarks[w] == 0) continue;
            // No edge is reused and no vertex revisited; s is in visited from the start, so the
            // path is simple and never returns to its origin.
            if (listed(used, f) || listed(visited, w)) continue;
            // A spoke reaching the end vertex wins at once, even over a far vertex nearer the
            // target.
            if (w == e) {
                best = i;
                break;
            }
            double p[3];
            meshVrtxPoint(mesh, w, p);
            double d2 = 0.0;
            for (int c = 0; c < 3; c++) d2 += (p[c] - target[c]) * (p[c] - target[c]);
            // The strict comparison keeps the first of equally near vertices in rotation order.
            if (d2 < bestd) {
                bestd = d2;
                best = i;
            }
        }
        if (best < 0) {
            traceError(kTracePolyline, 1);
            return 1;
        }
        const int f = spokes[best], w = others[best];
        used.push_back(f);
        visited.push_back(w);
        edges[(*count)++] = f;
        if (w == e) return 0;
        double p[3], foot[3];
        meshVrtxPoint(mesh, w, p);
        // The projection starts from the current t and replaces it, so the next look-ahead begins
        // at the new vertex's foot.
        status = cagdProjPntBcv(curve, p, &t, foot);
        if (status != 0) {
            traceError(kTracePolyline, status);
            return status;
        }
        cur = w;
    }
    traceError(kTracePolyline, 3);
    return 3;
}

// The length of the listed edges.
static double pathLength(const double* elen, int n, const int* edges) {
    double sum = 0.0;
    // elen is indexed by mesh edge number.
    for (int i = 0; i < n; i++) sum += elen[edges[i]];
    return sum;
}

// The acceptance test of a new line: Y = (ym + yk) / (2 nv) against the surfaces of m and k;
// accepted when (L / linelen) Y <= emean.
static bool acceptLine(const MeshData& mesh, const Bsf* surfaces, const EdgeChain& chain, int m,
                       int k, double emean, double linelen, double L, double* Y,
                       LineSeparateWork* work) {
    double ym = 0.0, yk = 0.0;
    // Side 0 caches distances to surfaces[m] and side 1 to surfaces[k], so vertices shared with
    // earlier candidates are not projected again.
    if (srfit2ErrorMetricBoundLineKept(mesh, surfaces[m], chain, 0, work, &ym) != 0) return false;
    if (srfit2ErrorMetricBoundLineKept(mesh, surfaces[k], chain, 1, work, &yk) != 0) return false;
    *Y = (ym + yk) / (2.0 * chain.nvrtx);
    // Example: ym = 2, yk = 4 and 10 vertices give Y = 0.3; with L = 12 and linelen = 10 the score
    // is 0.36, accepted when emean >= 0.36.
    return (L / linelen) * *Y <= emean;
}

// Scratch for one call of the plain entry points: the band lists read from the masks.
static void workFromMasks(const MeshData& mesh, const unsigned char* vmarks,
                          const unsigned char* emarks, LineSeparateWork* work) {
    srfit2InitLineSeparateWork(mesh, work);
    // Scanning by index fills both lists in ascending order, as LineSeparateWork requires.
    for (int v = 0; v < mesh.vrtx.num; v++)
        if (vmarks[v] != 0) work->verts.push_back(v);
    for (int e = 0; e < mesh.edge.num; e++)
        if (emarks[e] != 0) work->edges.push_back(e);
}

int srfit2SeparateByCurveLine(const MeshData& mesh, const Bsf* surfaces, const double* elen,
                              const EdgeChain& line, int N, const int* band,
                              const unsigned char* vmarks, const unsigned char* emarks, int m,
                              int k, double emean, double linelen, int* flag, double* Y, double* L,
                              int* countm, int* countk, int* degree, double* weight, int* map) {
    LineSeparateWork work;
    // A fresh work per call means no cached distances carry over between calls.
    workFromMasks(mesh, vmarks, emarks, &work);
    return srfit2SeparateByCurveLineWork(mesh, surfaces, elen, line, N, band, vmarks, emarks, m, k,
                                         emean, linelen, flag, Y, L, countm, countk, degree, weight,
                                         map, &work);
}

int srfit2SeparateByCurveLineWork(const MeshData& mesh, const Bsf* surfaces, const double* elen,
                                  const EdgeChain& line, int N, const int* band,
                                  const unsigned char* vmarks, const unsigned char* emarks, int m,
                                  int k, double emean, double linelen, int* flag, double* Y,
                                  double* L, int* countm, int* countk, int* degree, double* weight,
                                  int* map, LineSeparateWork* work) {
    TraceFrame frame(kTraceCurveLine, "srfit2SeparateByCurveLine");
    *flag = 0;
    *Y = 1e100;
    *countm = *countk = 0;
    *degree = 0;
    *weight = 1.0;
    std::vector<int> saved(at(std::max(N, 0)));
    // The entry labels are saved so that each degree starts from them (restored at the top of the
    // loop). After a run with no accepted line, map keeps the labels of the last separation
    // attempted.
    for (int i = 0; i < N; i++) saved[at(i)] = map[band[i]];
    const int p = srfit2CalcMinPartSize(N);
    // This early return leaves *L unset and *flag 0.
    if (line.nedge <= 0 || line.nvrtx < 2) return 0;
    // meanlen is the old line's mean edge length, which sets the look-ahead of the curve walk.
    const double meanlen = pathLength(elen, line.nedge, line.edge.data()) / line.nedge;
    const int ends[2] = {line.vrtx[0], line.vrtx[at(line.nvrtx - 1)]};
    const int capacity = 3 * line.nedge;
    std::vector<int> path(at(capacity));
    static constexpr int kDegrees[3] = {2, 3, 5};
    for (int d : kDegrees) {
        for (int i = 0; i < N; i++) map[band[i]] = saved[at(i)];
        double mindist = 0.01, stat[2] = {0.0, 0.0};
        int made = 0;
        Bcv curve{};
        const int tstatus = srfitGenTargetCurve(mesh, line, d, &mindist, &made, &curve, stat);
        if (tstatus != 0 || made == 0) {
            // The curve is freed on every path, including a failed fit or a failed projection.
            cagdFreBcv(&curve);
            continue;
        }
        int npath = 0;
        const int pstatus = polyExtraPolylineOnCurve(mesh, ends, vmarks, emarks, curve, meanlen,
                                                     capacity, &npath, path.data());
        cagdFreBcv(&curve);
        if (pstatus != 0) continue;
        EdgeChain chain;
        if (polyGetEdgeChainVrtx(mesh, npath, path.data(), &chain) != 0) continue;
        *L = pathLength(elen, npath, path.data());
        int cm = 0, ck = 0;
        if (polySeparatePolySetWork(mesh, N, band, chain, m, k, &cm, &ck, map, &work->split) != 0)
            continue;
        // Both sides must keep at least p polygons: with N = 200, each side needs 32.
        if (cm < p || ck < p) continue;
        double y = 0.0;
        if (!acceptLine(mesh, surfaces, chain, m, k, emean, linelen, *L, &y, work)) continue;
        *flag = 1;
        *Y = y;
        *countm = cm;
        *countk = ck;
        *degree = d;
        // The first accepted degree ends the search, so lower degrees take precedence.
        break;
    }
    return 0;
}

int srfit2SeparateByShortLine(const MeshData& mesh, const Bsf* surfaces, const double* elen,
                              const EdgeChain& line, int N, const int* band,
                              const unsigned char* vmarks, const unsigned char* emarks, int m,
                              int k, double emean, double linelen, int* flag, double* Y, double* L,
                              int* countm, int* countk, int* map) {
    LineSeparateWork work;
    // A fresh work per call, as in srfit2SeparateByCurveLine.
    workFromMasks(mesh, vmarks, emarks, &work);
    return srfit2SeparateByShortLineWork(mesh, surfaces, elen, line, N, band, vmarks, emarks, m, k,
                                         emean, linelen, flag, Y, L, countm, countk, map, &work);
}

int srfit2SeparateByShortLineWork(const MeshData& mesh, const Bsf* surfaces, const double* elen,
                                  const EdgeChain& line, int N, const int* band,
                                  const unsigned char* /*vmarks*/, const unsigned char* /*emarks*/,
                                  int m, int k, double emean, double linelen, int* flag, double* Y,
                                  double* L, int* countm, int* countk, int* map,
                                  LineSeparateWork* work) {
    TraceFrame frame(kTraceShortLine, "srfit2SeparateByShortLine");
    *flag = 0;
    *Y = 1e100;
    *L = 1e100;
    *countm = *countk = 0;
    const int p = srfit2CalcMinPartSize(N);
    // A chain of fewer than two vertices has no two ends; status 1 is returned with *flag 0.
    if (line.nvrtx < 2) {
        traceError(kTraceShortLine, 1);
        return 1;
    }
    const int ends[2] = {line.vrtx[0], line.vrtx[at(line.nvrtx - 1)]};
    const int capacity = 3 * line.nedge;
    // The buffer has at least one slot even when the old line has no edges.
    std::vector<int> path(at(std::max(capacity, 1)));
    int npath = 0;
    int status =
        polyExtraShortPathListed(mesh, elen, ends, static_cast<int>(work->verts.size()),
                                 work->verts.data(), static_cast<int>(work->edges.size()),
                                 work->edges.data(), capacity, &npath, path.data(), &work->split);
    if (status != 0) {
        traceError(kTraceShortLine, status);
        return status;
    }
    EdgeChain chain;
    status = polyGetEdgeChainVrtx(mesh, npath, path.data(), &chain);
    if (status != 0) {
        traceError(kTraceShortLine, status);
        return status;
    }
    int cm = 0, ck = 0;
    status = polySeparatePolySetWork(mesh, N, band, chain, m, k, &cm, &ck, map, &work->split);
    if (status != 0) {
        traceError(kTraceShortLine, status);
        return status;
    }
    // Too small a side yields status 0 with *flag 0, but map already holds the new labels.
    if (cm < p || ck < p) return 0;
    const double len = pathLength(elen, npath, path.data());
    double y = 0.0;
    // The score uses this path's own length; *L is only written once the line is accepted.
    if (!acceptLine(mesh, surfaces, chain, m, k, emean, linelen, len, &y, work)) return 0;
    *flag = 1;
    *Y = y;
    *L = len;
    *countm = cm;
    *countk = ck;
    return 0;
}
