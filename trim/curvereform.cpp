#include "trim/curvereform.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "numerics/index.h"
#include "runtime/trace.h"
#include "trim/crossing.h"
#include "trim/crossreform.h"
#include "trim/loopfair.h"

static constexpr int kPassTrace = 26337;
// The length tolerance the passes hand to the cutting method.
static constexpr double kCutLength = 1.0;
// Runs of srfit3ReformTrimCurve5 in pass 5.
static constexpr int kRepeatRuns = 3;

namespace {

// What a pass does: its reform method and whether the polygon test comes first.
struct PassPlan {
    int method = 31;
    bool polygon = true;            // false for pass 5: confirmed test only, loops marked 3
    const SimpleSurface* simple{};  // region frames (passes 1 to 4)
    const double* tol{};
    std::vector<int>* lineflags{};
    std::vector<int>* xblops{};
};

// The crossing tables of one pass, allocated once and reused for every loop.
struct PassTables {
    std::vector<CrossPair> pairs = std::vector<CrossPair>(at(kCrossTableSize));
    std::vector<double> xpara = std::vector<double>(2 * at(kCrossTableSize));
};

// The working set of one loop: in-use flags, the five attribute arrays, working copies of the
// curves.
struct WorkSet {
    std::vector<char> inuse;
    std::array<std::vector<int>, 5> attr;
    std::vector<Bcv> curves;
    ~WorkSet() {
        for (Bcv& c : curves) cagdFreBcv(&c);
    }
};

// Which loop of its surface a loop is: -1 the outer loop, else the inner loop's index.
struct LoopId {
    int isurf = 0;
    int inner = -1;
    int number = 0;  // running number
};

enum class Outcome { Done, Skipped, Failed };

}  // namespace

static std::vector<int> Blop::*const kAttr[5] = {&Blop::sense, &Blop::line, &Blop::node,
                                                 &Blop::bound, &Blop::partner};

static int markOf(const std::vector<int>& xblops, int number) {
    if (number < 1 || number >= static_cast<int>(xblops.size())) return 0;
    return xblops[at(number)];
}

static void setMark(std::vector<int>* xblops, int number, int mark) {
    if (number < 1 || number >= static_cast<int>(xblops->size())) {
        traceInt("xblops_outside=", number);
        return;
    }
    (*xblops)[at(number)] = mark;
}

static void markLine(std::vector<int>* lineflags, int line) {
    if (line < 1 || line >= static_cast<int>(lineflags->size())) {
        traceInt("lineflags_outside=", line);
        return;
    }
    (*lineflags)[at(line)] = -1;
}

static int loopsOf(const TrimSurface& t) {
    const int ninner = std::max(0, std::min(t.ninner, static_cast<int>(t.inner.size())));
    return (t.nouter > 0 ? 1 : 0) + ninner;
}

static int lastSurface(int nsurf, const std::vector<unsigned char>& flags,
                       const std::vector<TrimSurface>& tbsf) {
    return std::min({nsurf, static_cast<int>(flags.size()) - 1, static_cast<int>(tbsf.size()) - 1});
}

// Fills the working set from the stored loop. Returns false when a curve cannot be copied.
static bool buildWorkSet(const Blop& loop, int n, WorkSet* ws) {
    if (static_cast<int>(loop.tbcv.size()) < n) return false;
    ws->inuse.assign(at(n), 1);
    for (int a = 0; a < 5; a++) {
        const std::vector<int>& src = loop.*kAttr[a];
        ws->attr[at(a)].assign(at(n), 0);
        for (int k = 0; k < n && at(k) < src.size(); k++) ws->attr[at(a)][at(k)] = src[at(k)];
    }
    ws->curves.resize(at(n));
    for (int k = 0; k < n; k++) {
        if (cagdCopyBcv(loop.tbcv[at(k)].bcv, &ws->curves[at(k)]) != 0) return false;
    }
    return true;
}

// Closes the working curves when a joint is open. Returns false on a failure.
static bool closeWorkSet(int n, const double tol[2], std::vector<Bcv>* curves) {
    int open = 0;
    if (srfit3CheckCloseBlop1(n, curves->data(), tol, &open) != 0) return false;
    if (open == 0) return true;
    traceInt("openflg=", open);
    return srfit3SetCloseBlop(n, curves->data()) == 0;
}

// Writes the compacted curves (a of them, already closed) and attributes back into the stored
// loop: each slot with a copy of its curve and para = its breakpoint range, the surplus slots
// and the parameter-space curves released. Returns false (loop unchanged) when a copy fails.
static bool writeBack(const std::vector<Bcv>& kept, const std::array<std::vector<int>, 5>& attr,
                      Blop* loop) {
    const int a = static_cast<int>(kept.size());
    std::vector<LoopCurve> slots(at(a));
    for (int k = 0; k < a; k++) {
        const Bcv& c = kept[at(k)];
        if (cagdCopyBcv(c, &slots[at(k)].bcv) != 0) {
            for (LoopCurve& lc : slots) cagdFreLoopCurve(&lc);
            return false;
        }
        slots[at(k)].para[0] = c.brk[0];
        slots[at(k)].para[1] = c.brk[at(c.nsgm)];
    }
    for (LoopCurve& lc : loop->tbcv) cagdFreLoopCurve(&lc);
    loop->tbcv = std::move(slots);
    for (int i = 0; i < 5; i++) {
        std::vector<int>& dst = loop->*kAttr[i];
        if (!dst.empty()) dst = attr[at(i)];
    }
    loop->n3d = a;
    for (LoopCurve& lc : loop->uv) cagdFreLoopCurve(&lc);
    loop->uv.clear();
    loop->nuv = 0;
    return true;
}

// The reform of one crossing loop and what follows it: compaction, closing, write-back, re-check.
static Outcome reformAndStore(const PassPlan& plan, const Bsf& base, int numxrs4,
                              PassTables* tables, WorkSet* ws, const LoopId& id, Blop* loop) {
    const int n = static_cast<int>(ws->curves.size());
    int nreformed = 0;
    int st = 0;
    const CrossPair* pairs = tables->pairs.data();
    const double* xpara = tables->xpara.data();
    char* inuse = ws->inuse.data();
    Bcv* curves = ws->curves.data();
    switch (plan.method) {
        case 31:
            st = srfit3ReformBlopCurve31(base, numxrs4, pairs, xpara, kCutLength, plan.tol,
                                         &nreformed, n, inuse, curves);
            break;
        case 32:
            st = srfit3ReformBlopCurve32(base, numxrs4, pairs, xpara, kCutLength, plan.tol,
                                         &nreformed, n, inuse, curves);
            break;
        case 33:
            st = srfit3ReformBlopCurve33(base, numxrs4, pairs, xpara, kCutLength, plan.tol,
                                         &nreformed, n, inuse, curves);
            break;
        default:
            st = srfit3ReformBlopCurve34(base, numxrs4, pairs, xpara, kCutLength, plan.tol,
                                         &nreformed, n, inuse, curves);
            break;
    }
    if (st != 0) return Outcome::Failed;
    traceInt("numreform=", nreformed);
    if (nreformed == 0) return Outcome::Done;

    traceText("**compact=", "lines");
    traceInt("numcv=", n);
    std::vector<Bcv> kept;
    std::array<std::vector<int>, 5> attr;
    for (int k = 0; k < n; k++) {
        if (ws->inuse[at(k)] == 0) {
            markLine(plan.lineflags, ws->attr[1][at(k)]);
            continue;
        }
        kept.push_back(std::move(ws->curves[at(k)]));
        ws->curves[at(k)] = Bcv{};
        for (int i = 0; i < 5; i++) attr[at(i)].push_back(ws->attr[at(i)][at(k)]);
    }
    const int a = static_cast<int>(kept.size());
    traceInt("numnewcrv=", a);
    bool ok = a > 0 && srfit3SetCloseBlop(a, kept.data()) == 0 && writeBack(kept, attr, loop);
    int numxrs4again = 0;
    if (ok) {
        ok = srfit3CheckSelfInterBlop2(a, kept.data(), base, plan.tol, &numxrs4again,
                                       tables->pairs.data(), tables->xpara.data()) == 0;
        if (ok && numxrs4again == 0) setMark(plan.xblops, id.number, 2);
    }
    for (Bcv& c : kept) cagdFreBcv(&c);
    return ok ? Outcome::Done : Outcome::Failed;
}

// One loop with at least three curves: its closed working copy, the crossing checks (in the
// region's plane with a polygon pass, then on the base surface), and the reform of a loop that
// crosses itself on the surface.
static Outcome reformLoop(const PassPlan& plan, const TrimSurface& t, PassTables* tables,
                          const LoopId& id, Blop* loop) {
    const int n = loop->n3d;
    WorkSet ws;
    if (!buildWorkSet(*loop, n, &ws)) return Outcome::Failed;
    if (!closeWorkSet(n, plan.tol, &ws.curves)) return Outcome::Failed;

    int xnum = 0;
    if (plan.polygon) {
        const SimpleSurface& s = *plan.simple;
        if (id.isurf >= static_cast<int>(s.frames.size())) return Outcome::Failed;
        const RegionProp& f = s.frames[at(id.isurf)];
        if (srfit3CheckSelfInterBlop1(n, ws.curves.data(), f.origin, f.axisX, f.axisY, &xnum) != 0)
            return Outcome::Failed;
        if (xnum == 0) return Outcome::Done;
        setMark(plan.xblops, id.number, 1);
    }
    traceInt("*xross_surf=", id.isurf);
    if (id.inner < 0) {
        traceInt("outer_loop=", 0);
    } else {
        traceInt("inner_loop=", id.inner);
    }
    if (plan.polygon) traceInt("numxrs=", xnum);

    int numxrs4 = 0;
    if (srfit3CheckSelfInterBlop2(n, ws.curves.data(), t.bsf, plan.tol, &numxrs4,
                                  tables->pairs.data(), tables->xpara.data()) != 0)
        return Outcome::Failed;
    if (numxrs4 == 0) return Outcome::Done;
    setMark(plan.xblops, id.number, 3);
    traceInt("*reform_surf=", id.isurf);
    traceInt("numxrs4=", numxrs4);
    return reformAndStore(plan, t.bsf, numxrs4, tables, &ws, id, loop);
}

// One loop of a pass: whether it is taken, then its reform. Returns Skipped when the loop is not
// taken (too few curves, or in pass 5 not marked 3).
static Outcome handleLoop(const PassPlan& plan, TrimSurface* t, PassTables* tables,
                          const LoopId& id, Blop* loop) {
    if (loop->n3d < 3) return Outcome::Skipped;
    if (!plan.polygon && markOf(*plan.xblops, id.number) != 3) return Outcome::Skipped;
    return reformLoop(plan, *t, tables, id, loop);
}

// Walks the flagged surfaces and their loops in running-number order.
static void runPass(const PassPlan& plan, int nsurf, const std::vector<unsigned char>& flags,
                    std::vector<TrimSurface>* tbsf) {
    PassTables tables;
    const int last = lastSurface(nsurf, flags, *tbsf);
    int number = 0;
    for (int isurf = 1; isurf <= last; isurf++) {
        if (flags[at(isurf)] == 0) continue;
        TrimSurface& t = (*tbsf)[at(isurf)];
        const int first = number + 1;
        number += loopsOf(t);
        int next = first;
        if (t.nouter > 0) {
            const LoopId id{isurf, -1, next++};
            const Outcome o = handleLoop(plan, &t, &tables, id, &t.outer);
            // Passes 1 to 4 pass over the surface unless its outer loop was handled; pass 5 goes
            // on to the inner loops of a surface whose outer loop it did not take.
            if (o == Outcome::Failed || (plan.polygon && o == Outcome::Skipped)) continue;
        }
        for (int i = 0; next <= number; i++, next++) {
            const LoopId id{isurf, i, next};
            handleLoop(plan, &t, &tables, id, &t.inner[at(i)]);
        }
    }
}

// Counts the marks over the running loop numbers: above 0, 2 or more, exactly 3.
static void countMarks(int nsurf, const std::vector<unsigned char>& flags,
                       const std::vector<TrimSurface>& tbsf, const std::vector<int>& xblops,
                       bool log, int* cnum, int* znum, int* xnum) {
    *cnum = *znum = *xnum = 0;
    const int last = lastSurface(nsurf, flags, tbsf);
    int number = 0;
    for (int isurf = 1; isurf <= last; isurf++) {
        if (flags[at(isurf)] == 0) continue;
        const TrimSurface& t = tbsf[at(isurf)];
        const int nloop = loopsOf(t);
        for (int j = 0; j < nloop; j++) {
            const int mark = markOf(xblops, number + 1 + j);
            if (mark <= 0) continue;
            if (log) {
                traceInt("isurf=", isurf);
                if (t.nouter > 0 && j == 0) {
                    traceInt("outer=", 0);
                } else {
                    traceInt("inner=", t.nouter > 0 ? j - 1 : j);
                }
                traceInt("xblops=", mark);
            }
            *cnum += 1;
            if (mark >= 2) *znum += 1;
            if (mark == 3) *xnum += 1;
        }
        number += nloop;
    }
}

static void logCounts(int cnum, int znum, int xnum) {
    traceInt("*cnum=", cnum);
    traceInt("*znum=", znum);
    traceInt("*xnum=", xnum);
}

// Passes 1 to 4: one walk with the method, then the summary.
static int reformPass(int method, int nsurf, const std::vector<unsigned char>& flags,
                      std::vector<TrimSurface>* tbsf, const SimpleSurface& simple,
                      const double tol[2], std::vector<int>* lineflags, std::vector<int>* xblops) {
    if (tbsf == nullptr || tol == nullptr || lineflags == nullptr || xblops == nullptr) return 0;
    PassPlan plan;
    plan.method = method;
    plan.simple = &simple;
    plan.tol = tol;
    plan.lineflags = lineflags;
    plan.xblops = xblops;
    runPass(plan, nsurf, flags, tbsf);
    int cnum = 0, znum = 0, xnum = 0;
    countMarks(nsurf, flags, *tbsf, *xblops, true, &cnum, &znum, &xnum);
    logCounts(cnum, znum, xnum);
    return 0;
}

int superReformTrimCurve1(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const SimpleSurface& simple,
                          const double tol[2], std::vector<int>* lineflags,
                          std::vector<int>* xblops) {
    TraceFrame frame(kPassTrace, "superReformTrimCurve1");
    return reformPass(31, nsurf, flags, tbsf, simple, tol, lineflags, xblops);
}

int superReformTrimCurve2(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const SimpleSurface& simple,
                          const double tol[2], std::vector<int>* lineflags,
                          std::vector<int>* xblops) {
    TraceFrame frame(kPassTrace, "superReformTrimCurve2");
    return reformPass(32, nsurf, flags, tbsf, simple, tol, lineflags, xblops);
}

int superReformTrimCurve3(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const SimpleSurface& simple,
                          const double tol[2], std::vector<int>* lineflags,
                          std::vector<int>* xblops) {
    TraceFrame frame(kPassTrace, "superReformTrimCurve3");
    return reformPass(33, nsurf, flags, tbsf, simple, tol, lineflags, xblops);
}

int superReformTrimCurve4(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const SimpleSurface& simple,
                          const double tol[2], std::vector<int>* lineflags,
                          std::vector<int>* xblops) {
    TraceFrame frame(kPassTrace, "superReformTrimCurve4");
    return reformPass(34, nsurf, flags, tbsf, simple, tol, lineflags, xblops);
}

int srfit3ReformTrimCurve5(int nsurf, const std::vector<unsigned char>& flags,
                           std::vector<TrimSurface>* tbsf, const double tol[2],
                           std::vector<int>* lineflags, std::vector<int>* xblops) {
    TraceFrame frame(kPassTrace, "srfit3ReformTrimCurve5");
    if (tbsf == nullptr || tol == nullptr || lineflags == nullptr || xblops == nullptr) return 0;
    PassPlan plan;
    plan.method = 34;
    plan.polygon = false;
    plan.tol = tol;
    plan.lineflags = lineflags;
    plan.xblops = xblops;
    runPass(plan, nsurf, flags, tbsf);
    return 0;
}

int superReformTrimCurve5(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const double tol[2],
                          std::vector<int>* lineflags, std::vector<int>* xblops) {
    TraceFrame frame(kPassTrace, "superReformTrimCurve5");
    if (tbsf == nullptr || tol == nullptr || lineflags == nullptr || xblops == nullptr) return 0;
    int cnum = 0, znum = 0, xnum = 0;
    countMarks(nsurf, flags, *tbsf, *xblops, false, &cnum, &znum, &xnum);
    if (xnum == 0) return 0;
    for (int r = 0; r < kRepeatRuns; r++) {
        traceInt("loop=", r);
        if (srfit3ReformTrimCurve5(nsurf, flags, tbsf, tol, lineflags, xblops) != 0) continue;
        countMarks(nsurf, flags, *tbsf, *xblops, false, &cnum, &znum, &xnum);
        logCounts(cnum, znum, xnum);
        if (xnum == 0) break;
    }
    return 0;
}
