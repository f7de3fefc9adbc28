/*
 * Checks a bound model for missing or inconsistent items and measures the quality of the run's
 * trimmed surfaces. The real check tests each list entry of a flagged surface for a flagged line
 * with a curve, a flagged start node and a flagged partner surface. It then tests each flagged
 * line for a use and for flagged end nodes. The topological check tests the same flags and whether
 * the entries of each loop chain end to start. Both checks reset and resize a ModelInfo first, and
 * the Eval wrappers log and count every raised flag. The geometry part gives each surface a
 * quality rate from control-point spreads, plus closure gaps and distances of sampled loop points
 * from its base surface.
 */
#include "brep/modelcheck.h"

#include <cstddef>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/queries.h"
#include "numerics/index.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

namespace {

const int kTraceCheck = 26337;
const int kTraceGeom = 26246;
const int kTraceQrate = 26560;
const int kTraceQrate1 = 26881;
const int kTraceQrate2 = 26882;
const int kTraceMeasure = 26818;
const int kTraceClose = 26293;
const int kTraceDist = 26388;

std::size_t tableSize(int n) {
    // A negative n gives a single entry, so a table always holds at least entry 0.
    return static_cast<std::size_t>(n < 0 ? 0 : n) + 1;
}

// Flag i of a table when it lies inside it.
void mark(std::vector<unsigned char>* flags, int i) {
    // Numbers outside the table are ignored, so a bad line or node number in a list only flags its
    // surface.
    if (i >= 0 && at(i) < flags->size()) (*flags)[at(i)] = 1;
}

bool flagged(const std::vector<unsigned char>& flags, int i) {
    return i >= 0 && at(i) < flags.size() && flags[at(i)] != 0;
}

bool lineFlagged(const ModelData& m, int l) {
    return l >= 1 && l <= m.numline && flagged(m.lineflag, l);
}

bool nodeFlagged(const ModelData& m, int n) {
    return n >= 1 && n <= m.numnode && flagged(m.nodeflag, n);
}

bool lineHasCurve(const ModelData& m, int l) {
    // Only the degree is tested here, not the control points or segments.
    return l >= 1 && l <= m.numline && at(l) < m.linecurve.size() && m.linecurve[at(l)].m != 0;
}

int lineNode(const ModelData& m, int l, int end) {
    // Returns 0, meaning no node, for a line outside the node table. end 0 selects the start node
    // and end 1 the end node.
    if (l < 0 || 2 * at(l) + 1 >= m.linenode.size()) return 0;
    return m.linenode[2 * at(l) + at(end)];
}

// The nodes an entry starts and ends at, from its line's ends and its sign.
void entryNodes(const ModelData& m, int line, int sign, int* s, int* e) {
    const int a = lineNode(m, line, 0), b = lineNode(m, line, 1);
    *s = sign >= 1 ? a : b;
    *e = sign >= 1 ? b : a;
}

// The number of usable entries of a list: its count, cut to its shortest array.
template <typename List>
int listLength(const List& l) {
    // For example, count 6 with a line array of 4 gives 4. This keeps every entry read below
    // inside all five arrays.
    std::size_t n = l.count > 0 ? at(l.count) : 0;
    for (const std::vector<int>* v : {&l.sign, &l.line, &l.snode, &l.bound, &l.ksurf})
        if (v->size() < n) n = v->size();
    return static_cast<int>(n);
}

void clearInfo(const ModelData& m, ModelInfo* info) {
    // Resizing and zeroing means flags from an earlier check never carry over.
    info->errsurf.assign(tableSize(m.numsurf), 0);
    info->errline.assign(tableSize(m.numline), 0);
    info->errnode.assign(tableSize(m.numnode), 0);
    info->errbound.assign(tableSize(m.numbound), 0);
}

// The existence tests of the geometric check on one list (ic < 0: the outer list).
template <typename List>
void checkRealList(const ModelData& m, int i, int ic, const List& list, ModelInfo* info) {
    const int n = listLength(list);
    // The identifying lines are logged before each failed test, so an entry that fails several
    // tests logs them several times.
    auto head = [&](int j) {
        traceInt("isurf=", i);
        if (ic >= 0) traceInt("ic=", ic);
        traceInt("icurve=", j);
    };
    for (int j = 0; j < n; j++) {
        const int l = list.line[at(j)], nd = list.snode[at(j)], k = list.ksurf[at(j)];
        if (!lineFlagged(m, l)) {
            head(j);
            traceInt("lost_newflg=", l);
            mark(&info->errsurf, i);
            mark(&info->errline, l);
        }
        if (!lineHasCurve(m, l)) {
            head(j);
            traceInt("lost_newcurve=", l);
            mark(&info->errsurf, i);
            mark(&info->errline, l);
        }
        if (!nodeFlagged(m, nd)) {
            head(j);
            traceInt("lost_nodflg=", nd);
            mark(&info->errsurf, i);
            mark(&info->errnode, nd);
        }
        // A ksurf of 0 or less means no neighbour and is not an error. A positive partner must be
        // a flagged surface in 1..numsurf, and a failure marks only this surface.
        if (k > 0 && !(k <= m.numsurf && flagged(m.surfflag, k))) {
            head(j);
            traceInt("lost_ksurf=", k);
            mark(&info->errsurf, i);
        }
    }
}

// The existence and chain tests of the topological check on one list.
template <typename List>
void checkTopoList(const ModelData& m, int i, const List& list, ModelInfo* info) {
    const int n = listLength(list);
    // An empty list returns here, because the chain test reads entry n - 1.
    if (n == 0) return;
    for (int j = 0; j < n; j++) {
        const int l = list.line[at(j)], nd = list.snode[at(j)];
        if (!lineFlagged(m, l)) {
            mark(&info->errsurf, i);
            mark(&info->errline, l);
        }
        if (!nodeFlagged(m, nd)) {
            mark(&info->errsurf, i);
            mark(&info->errnode, nd);
        }
    }
    // prev starts as the end node of the last entry, so the chain is tested cyclically. Nodes come
    // from lines and signs, not from snode. For example, A (2→5), B (5→9), C (9→2) give 3 matches
    // and pass. If C ends at 4 instead, A's start 2 does not match and the surface is marked.
    int s = 0, prev = 0;
    entryNodes(m, list.line[at(n - 1)], list.sign[at(n - 1)], &s, &prev);
    int chained = 0;
    for (int j = 0; j < n; j++) {
        int e = 0;
        entryNodes(m, list.line[at(j)], list.sign[at(j)], &s, &e);
        if (s == prev) chained++;
        prev = e;
    }
    // Only the surface is marked; the broken entry is not recorded.
    if (chained < n) mark(&info->errsurf, i);
}

bool surfaceInModel(const ModelData& m, int i) {
    return flagged(m.surfflag, i) && at(i) < m.faceblop.size();
}

// Logs the number of every flagged entry 1..n of flags under label; returns their count.
int logErrors(const char* label, const std::vector<unsigned char>& flags) {
    int n = 0;
    for (std::size_t i = 1; i < flags.size(); i++) {
        if (flags[i] == 0) continue;
        traceInt(label, static_cast<int>(i));
        n++;
    }
    return n;
}

int loopCurveCount(const Blop& b) {
    // The count is the smaller of n3d and the stored curves, floored at 0.
    const int n = b.n3d < static_cast<int>(b.tbcv.size()) ? b.n3d : static_cast<int>(b.tbcv.size());
    return n < 0 ? 0 : n;
}

// Copies of the model-space curves of a loop.
std::vector<Bcv> loopCurves(const Blop& b) {
    std::vector<Bcv> out(at(loopCurveCount(b)));
    for (std::size_t j = 0; j < out.size(); j++) out[j] = b.tbcv[j].bcv;
    return out;
}

// Closure test and distance of one loop; logs as the loop measure does.
void measureLoop(const Bsf& s, const Blop& b, const double tol[2], double* mean, double* maxd) {
    // The curves are copied into one contiguous array because the two tests take a pointer to Bcv.
    const std::vector<Bcv> curves = loopCurves(b);
    const int n = static_cast<int>(curves.size());
    int open = 0;
    double gap = 0.0;
    // The closure result is only logged; an open loop is still measured.
    srfit3CheckCloseBlop2(n, curves.data(), tol, &open, &gap);
    if (open != 0) traceInt("openflg=", open);
    srfit3CheckClosedBoundCurve(s, n, curves.data(), mean, maxd);
    const double err[2] = {*mean, *maxd};
    traceRealArray("bpxerror=", err, 2);
}

}  // namespace

int srfit3BrepCheckRealModel(const ModelData& model, ModelInfo* info) {
    TraceFrame frame(kTraceCheck, "srfit3BrepCheckRealModel");
    const ModelData& m = model;
    clearInfo(m, info);
    for (int i = 1; i <= m.numsurf; i++) {
        if (!surfaceInModel(m, i)) continue;
        const FaceBlop& fb = m.faceblop[at(i)];
        // A flagged surface without an outer list is marked, and its inner lists are not tested.
        if (fb.count == 0) {
            traceInt("lost_blop=", i);
            mark(&info->errsurf, i);
            continue;
        }
        checkRealList(m, i, -1, fb, info);
        for (int ic = 0; ic < fb.ninner && at(ic) < fb.inner.size(); ic++) {
            const BlopList& in = fb.inner[at(ic)];
            if (in.count == 0) {
                traceInt("lost_blop=", i);
                traceInt("ic=", ic);
                mark(&info->errsurf, i);
                continue;
            }
            checkRealList(m, i, ic, in, info);
        }
    }
    for (int l = 1; l <= m.numline; l++) {
        if (!flagged(m.lineflag, l)) continue;
        // A flagged line that no bound uses is marked, and its end nodes are not tested.
        if (at(l) >= m.lineuse.size() || m.lineuse[at(l)] == 0) {
            traceInt("lost_lineid=", l);
            mark(&info->errline, l);
            continue;
        }
        for (int end = 0; end < 2; end++) {
            const char* label = end == 0 ? "lost_snode=" : "lost_enode=";
            const int nd = lineNode(m, l, end);
            // Node 0 means no end node was recorded.
            if (nd == 0) {
                traceInt("lineid=", l);
                traceInt(label, 0);
                mark(&info->errline, l);
            } else if (!nodeFlagged(m, nd)) {
                traceInt("lineid=", l);
                traceInt(label, nd);
                mark(&info->errline, l);
                mark(&info->errnode, nd);
            }
        }
    }
    return 0;
}

int srfit3BrepCheckTopoModel(const ModelData& model, ModelInfo* info) {
    TraceFrame frame(kTraceCheck, "srfit3BrepCheckTopoModel");
    const ModelData& m = model;
    clearInfo(m, info);
    for (int i = 1; i <= m.numsurf; i++) {
        if (!surfaceInModel(m, i)) continue;
        const FaceBlop& fb = m.faceblop[at(i)];
        if (fb.count == 0) continue;
        checkTopoList(m, i, fb, info);
        for (int ic = 0; ic < fb.ninner && at(ic) < fb.inner.size(); ic++)
            checkTopoList(m, i, fb.inner[at(ic)], info);
    }
    return 0;
}

int srfit3EvalGeomModelData(const ModelData& model, ModelInfo* info, int* nerr) {
    TraceFrame frame(kTraceCheck, "srfit3EvalGeomModelData");
    const int st = srfit3BrepCheckRealModel(model, info);
    int n = logErrors("errsurf=", info->errsurf);
    n += logErrors("errline=", info->errline);
    n += logErrors("errnode=", info->errnode);
    // n counts the flags raised in all four tables; the check's own status is returned unchanged.
    n += logErrors("errbound=", info->errbound);
    traceInt("errnum=", n);
    *nerr = n;
    return st;
}

int srfit3EvalTopoModelData(const ModelData& model, ModelInfo* info, int* nerr) {
    TraceFrame frame(kTraceCheck, "srfit3EvalTopoModelData");
    const int st = srfit3BrepCheckTopoModel(model, info);
    int n = logErrors("errsurf=", info->errsurf);
    n += logErrors("errline=", info->errline);
    n += logErrors("errnode=", info->errnode);
    // Only three tables are counted here, since the topological check sets no bound flags.
    traceInt("errnum=", n);
    *nerr = n;
    return st;
}

int srfit3CalcQrate1(const Bsf& s, double* radius, double centroid[3]) {
    TraceFrame frame(kTraceQrate1, "srfit3CalcQrate1");
    centroid[0] = centroid[1] = centroid[2] = 0.0;
    *radius = 0.0;
    // The point count is ncpu × ncpv, cut to the number of whole xyz triples in cp. For example,
    // the corners of a unit square at z = 0 give centroid (0.5, 0.5, 0) and radius about 0.707.
    std::size_t n = s.ncpu > 0 && s.ncpv > 0 ? at(s.ncpu) * at(s.ncpv) : 0;
    if (s.cp.size() < 3 * n) n = s.cp.size() / 3;
    // With no points, the centroid and radius stay 0, which later gives a qrate of 0.
    if (n == 0) return 0;
    for (std::size_t p = 0; p < n; p++)
        for (int d = 0; d < 3; d++) centroid[d] += s.cp[3 * p + at(d)];
    for (int d = 0; d < 3; d++) centroid[d] /= static_cast<double>(n);
    for (std::size_t p = 0; p < n; p++) {
        const double r = mathDistPntPnt(centroid, &s.cp[3 * p]);
        if (r > *radius) *radius = r;
    }
    return 0;
}

int srfit3CalcQrate2(const Blop& loop, const double centroid[3], double* reach) {
    TraceFrame frame(kTraceQrate2, "srfit3CalcQrate2");
    *reach = 0.0;
    const int n = loopCurveCount(loop);
    for (int j = 0; j < n; j++) {
        const Bcv& c = loop.tbcv[at(j)].bcv;
        if (!hasPoints(c)) continue;
        // reach is the farthest control point of any curve of the loop from the centroid. Curves
        // that hasPoints rejects are skipped.
        for (int p = 0; p < c.ncp; p++) {
            const double r = mathDistPntPnt(centroid, &c.cp[3 * at(p)]);
            if (r > *reach) *reach = r;
        }
    }
    return 0;
}

int srfit3CheckCloseBlop2(int n, const Bcv* curves, const double tol[2], int* open,
                          double* maxgap) {
    TraceFrame frame(kTraceClose, "srfit3CheckCloseBlop2");
    *open = 0;
    *maxgap = 0.0;
    // Gaps are taken cyclically: prev starts at the end of the last curve, so the first gap joins
    // the last curve to the first. For example, with tol[0] = 0.01 and gaps 0, 0.003 and 0.02,
    // open is 1 and maxgap is 0.02. If the last curve has no points, open and maxgap stay 0.
    if (n <= 0 || !hasPoints(curves[n - 1])) return 0;
    const Bcv& last = curves[n - 1];
    const double* prev = &last.cp[3 * at(last.ncp - 1)];
    for (int j = 0; j < n; j++) {
        const Bcv& c = curves[j];
        if (!hasPoints(c)) continue;
        const double gap = mathDistPntPnt(prev, &c.cp[0]);
        if (gap > tol[0]) *open = 1;
        if (gap > *maxgap) *maxgap = gap;
        prev = &c.cp[3 * at(c.ncp - 1)];
    }
    return 0;
}

int srfit3CheckClosedBoundCurve(const Bsf& s, int n, const Bcv* curves, double* mean,
                                double* maxdist) {
    TraceFrame frame(kTraceDist, "srfit3CheckClosedBoundCurve");
    double sum = 0.0, big = 0.0;
    long long count = 0;
    for (int j = 0; j < n; j++) {
        const Bcv& c = curves[j];
        // Curves of degree 0, with no segments or with fewer than nsgm + 1 breakpoints are
        // skipped.
        if (c.m == 0 || c.nsgm < 1 || c.brk.size() < at(c.nsgm) + 1 || !hasPoints(c)) continue;
        const double a = c.brk[0], b = c.brk[at(c.nsgm)];
        // Eight samples are taken per segment, plus the end. For example, nsgm = 2 gives 17
        // parameters evenly spaced from brk[0] to brk[2].
        const int ns = 8 * c.nsgm;
        for (int k = 0; k <= ns; k++) {
            double p[3], uv[2], foot[3];
            // A sample whose evaluation or either projection call fails is left out of both the
            // mean and the maximum.
            if (cagdEvalBcv(c, a + k * (b - a) / ns, p) != 0) continue;
            if (cagdProjPntBsfInit(s, p, uv, foot) != 0) continue;
            if (cagdProjPntBsf(s, p, uv, foot) != 0) continue;
            const double d = mathDistPntPnt(p, foot);
            sum += d;
            if (d > big) big = d;
            count++;
        }
    }
    *mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
    *maxdist = big;
    return 0;
}

int srfit3EvalBlopSurface(int numsurf, const std::vector<unsigned char>& surfflags,
                          const std::vector<TrimSurface>& tbsf, int minnumcrv, const double tol[2],
                          std::vector<double>* ave, std::vector<double>* maxd) {
    TraceFrame frame(kTraceMeasure, "srfit3EvalBlopSurface");
    // Both tables are reset, so skipped or unflagged surfaces read 0.
    ave->assign(tableSize(numsurf), 0.0);
    maxd->assign(tableSize(numsurf), 0.0);
    for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < tbsf.size(); i++) {
        if (surfflags[at(i)] == 0) continue;
        traceInt("isurf=", i);
        const TrimSurface& t = tbsf[at(i)];
        const int nout = t.nouter > 0 ? loopCurveCount(t.outer) : 0;
        // A surface whose outer loop has fewer than minnumcrv curves is skipped entirely, inner
        // loops included. Inner loops below the limit are skipped one by one.
        if (nout < minnumcrv) continue;
        double mean = 0.0, big = 0.0;
        measureLoop(t.bsf, t.outer, tol, &mean, &big);
        (*ave)[at(i)] = mean;
        (*maxd)[at(i)] = big;
        for (int m = 0; m < t.ninner && at(m) < t.inner.size(); m++) {
            traceInt("ic=", m);
            const Blop& in = t.inner[at(m)];
            const int nc = loopCurveCount(in);
            if (nc < minnumcrv) continue;
            traceInt("numcv=", nc);
            measureLoop(t.bsf, in, tol, &mean, &big);
            // The surface keeps the largest mean and the largest maximum over its loops. For
            // example, an outer loop (0.01, 0.05) and an inner loop (0.02, 0.03) give 0.02 and
            // 0.05.
            if (mean > (*ave)[at(i)]) (*ave)[at(i)] = mean;
            if (big > (*maxd)[at(i)]) (*maxd)[at(i)] = big;
        }
    }
    return 0;
}

int srfit3EvalGeomData(int numsurf, const std::vector<unsigned char>& surfflags,
                       const std::vector<TrimSurface>& tbsf, int minnumcrv, const double tol[2],
                       GeomInfoData* geom) {
    TraceFrame frame(kTraceGeom, "srfit3EvalGeomData");
    const std::size_t ns = tableSize(numsurf);
    geom->qrate.assign(ns, 0.0);
    geom->avebperr.assign(ns, 0.0);
    geom->maxbperr.assign(ns, 0.0);
    {
        TraceFrame qframe(kTraceQrate, "srfit3CalcQrateSurface");
        for (int i = 1; i <= numsurf && at(i) < surfflags.size() && at(i) < tbsf.size(); i++) {
            if (surfflags[at(i)] == 0) continue;
            const TrimSurface& t = tbsf[at(i)];
            // q becomes the largest reach over the outer and inner loops.
            double r = 0.0, c[3], q = 0.0, reach = 0.0;
            srfit3CalcQrate1(t.bsf, &r, c);
            if (t.nouter > 0) {
                srfit3CalcQrate2(t.outer, c, &reach);
                if (reach > q) q = reach;
            }
            for (int m = 0; m < t.ninner && at(m) < t.inner.size(); m++) {
                srfit3CalcQrate2(t.inner[at(m)], c, &reach);
                if (reach > q) q = reach;
            }
            // For example, r = 2 and q = 3 give 1.5. An r of 1e-5 or less, such as a surface with
            // no points, gives 0 instead of a division by a near-zero radius.
            geom->qrate[at(i)] = r > 1e-5 ? q / r : 0.0;
        }
    }
    traceRealArray("qrate=", geom->qrate.data(), static_cast<int>(ns));
    const int st = srfit3EvalBlopSurface(numsurf, surfflags, tbsf, minnumcrv, tol, &geom->avebperr,
                                         &geom->maxbperr);
    if (st == 0) {
        traceRealArray("avebperr=", geom->avebperr.data(), static_cast<int>(ns));
        traceRealArray("maxbperr=", geom->maxbperr.data(), static_cast<int>(ns));
        // The sorted copy is only logged; maxbperr keeps its surface order.
        std::vector<double> sorted = geom->maxbperr;
        mathHeapSortReal(static_cast<int>(ns), sorted.data());
        traceRealArray("sorted_maxbperr=", sorted.data(), static_cast<int>(ns));
    }
    return st;
}
